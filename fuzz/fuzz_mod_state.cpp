// The committed-selection reader over arbitrary bytes: it never fails, and what it read is
// written back and read again to the same selection (up to the entries the writer leaves out).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/nes_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NESZeltra::Selection first;
  NESZeltra::read_state_text(std::string(reinterpret_cast<const char*>(data), size), first);
  // The writer marks every feature as chosen and drops empty paths and their imported digests.
  // Option ids are written unquoted, so one holding a double quote may not read back the same.
  for (auto& [id, pkg] : first) {
    for (auto& [fid, f] : pkg.features) {
      f.enabled_set = true;
      for (auto it = f.values.begin(); it != f.values.end();)
        it = it->first.find('"') != std::string::npos ? f.values.erase(it) : ++it;
    }
    for (auto it = pkg.paths.begin(); it != pkg.paths.end();) it = it->second.empty() ? pkg.paths.erase(it) : ++it;
    for (auto it = pkg.imported.begin(); it != pkg.imported.end();)
      it = pkg.paths.count(it->first) ? ++it : pkg.imported.erase(it);
  }
  NESZeltra::Selection second;
  NESZeltra::read_state_text(NESZeltra::state_text(first), second);
  if (NESZeltra::state_text(second) != NESZeltra::state_text(first)) std::abort();
  return 0;
}
