// The strict IPS applier over arbitrary patches: the image never changes size, and the header
// and trainer bytes are never written.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mods/nes_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t image_size = 16 + (static_cast<size_t>(data[0]) << 4);
  const size_t start = (data[1] & 1) && image_size > 528 ? 528 : 16;
  std::vector<uint8_t> image(image_size, 0xA5);
  const std::vector<uint8_t> patch(data + 2, data + size);
  NESZeltra::strict_ips_apply(image, start, patch);
  if (image.size() != image_size) std::abort();
  for (size_t i = 0; i < start; ++i)
    if (image[i] != 0xA5) std::abort();
  return 0;
}
