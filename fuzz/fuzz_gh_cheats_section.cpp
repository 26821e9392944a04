// The cheat policy section's reader and validator under any active policy: they agree, and they
// take exactly the bytes the writer gives for that policy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/gh_mods.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t policy;
  std::memcpy(&policy, data, 4);
  gh_cheats_set_policy(policy);
  const int ok = gh_cheats_section_read(data + 4, size - 4);
  if (ok != gh_cheats_section_validate(data + 4, size - 4)) std::abort();
  std::uint8_t mine[8];
  const int n = gh_cheats_section_write(mine, sizeof mine);
  const bool same = n >= 0 && std::size_t(n) == size - 4 && std::memcmp(mine, data + 4, size - 4) == 0;
  if (bool(ok) != same) std::abort();
  return 0;
}
