// The widescreen presentation section's reader: whatever it takes, it writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/gh_widescreen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool enabled = gh_ws_option("--widescreen", "fit");
  if (!enabled) std::abort();
  const int ok = gh_ws_section_read(data, size);
  if (ok != gh_ws_section_validate(data, size)) std::abort();
  if (ok && size) {
    std::vector<std::uint8_t> back(gh_ws_section_size);
    if (gh_ws_section_write(back.data(), back.size()) != int(gh_ws_section_size)) std::abort();
    if (std::memcmp(back.data(), data, size) != 0) std::abort();
  }
  return 0;
}
