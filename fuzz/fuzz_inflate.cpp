// Raw DEFLATE streams: the first four bytes give the declared size, the rest is the stream. The
// inflater must never crash and never hand out anything but exactly the declared size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/deflate_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Up to 1 MiB declared, so a slow stream cannot stall the run.
  const std::size_t declared = (data[0] | (data[1] << 8) | (std::size_t{data[2]} << 16)) & 0xFFFFF;
  const std::span<const std::uint8_t> stream(data + 4, size - 4);
  std::vector<std::uint8_t> out;
  if (zeltra::mods::inflate_deflate(stream, declared, out) && out.size() != declared) std::abort();
  if (out.size() > declared) std::abort();
  return 0;
}
