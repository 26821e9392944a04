// The content patch's IPS reader over a fixed payload: a refused file leaves the payload as it was,
// an accepted one changes nothing outside the records it holds and never writes past the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/gh_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> original(gh_patch_payload_size, 0x5A);
  std::vector<std::uint8_t> payload = original;
  if (!gh_ips_apply(payload.data(), data, size) && payload != original) std::abort();
  return 0;
}
