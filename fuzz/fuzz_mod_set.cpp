// The set-text reader over arbitrary bytes: a text it accepts, written back line by line in the
// writer's form, reads again to the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/nes_runtime.h"

namespace {

bool clean(const std::string& s) {
  for (const char c : s)
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<NESZeltra::SetLine> first;
  if (!NESZeltra::parse_set(std::string(reinterpret_cast<const char*>(data), size), first)) return 0;
  std::string text;
  for (const NESZeltra::SetLine& l : first) {
    // A version holding "/" or a blank reads back differently by design; such lines are not replayed.
    if (l.version.find('/') != std::string::npos || !clean(l.version)) return 0;
    text += l.package_id + "@" + l.version + "/" + l.feature_id;
    for (const auto& [k, v] : l.values) text += " " + k + "=" + v;
    text += "\n";
  }
  std::vector<NESZeltra::SetLine> second;
  if (!NESZeltra::parse_set(text, second) || second.size() != first.size()) std::abort();
  for (size_t i = 0; i < first.size(); ++i)
    if (second[i].package_id != first[i].package_id || second[i].version != first[i].version ||
        second[i].feature_id != first[i].feature_id || second[i].values != first[i].values)
      std::abort();
  return 0;
}
