// IPS, IPS32 and BPS patches against a small source. The first byte's low seven bits give the
// source length; when its high bit is set, a BPS patch gets its source and patch CRCs filled in so
// that the action reader behind those checks is reached. No crash, no leak, no output past the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/rom_patch.h"
#include "util/zeltra_digest.h"

namespace {

void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t source_length = data[0] & 0x7F;
  if (source_length > size - 1) source_length = size - 1;
  const std::uint8_t* source = data + 1;
  std::vector<std::uint8_t> patch(source + source_length, data + size);
  if ((data[0] & 0x80) && patch.size() > 18 && std::memcmp(patch.data(), "BPS1", 4) == 0) {
    put_le32(patch.data() + patch.size() - 12, zeltraui_crc32_compute(source, source_length));
    put_le32(patch.data() + patch.size() - 4, zeltraui_crc32_compute(patch.data(), patch.size() - 4));
  }
  std::uint8_t* out = nullptr;
  std::size_t out_length = 0;
  if (rom_patch_apply(source_length ? source : nullptr, source_length, patch.data(), patch.size(), &out, &out_length)) {
    if (!out || out_length > ROM_PATCH_MAX_OUTPUT) std::abort();
    std::free(out);
  } else if (out || out_length) {
    std::abort();
  }
  return 0;
}
