// The generic runtime's state file reader over arbitrary text: it never fails on content, and what
// it reads survives the writer: writing the selection and reading it back gives the same selection
// (apart from the explicit flag, which every written feature carries, and values under keys that are
// not ids, which the writer leaves unquoted).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mods/zmod_runtime.h"

namespace {

bool same(const ZeltraMod::Runtime& a, const ZeltraMod::Runtime& b) {
  if (a.selection.size() != b.selection.size()) return false;
  for (auto i = a.selection.begin(), j = b.selection.begin(); i != a.selection.end(); ++i, ++j) {
    if (i->first != j->first || i->second.version != j->second.version) return false;
    if (i->second.features.size() != j->second.features.size()) return false;
    for (auto f = i->second.features.begin(), g = j->second.features.begin(); f != i->second.features.end(); ++f, ++g) {
      // Option ids are written unquoted, so only keys of the id rule are expected to come back.
      auto ids = [](const std::map<std::string, std::string>& m) {
        std::map<std::string, std::string> out;
        for (const auto& [k, v] : m)
          if (ZeltraMod::valid_id(k)) out[k] = v;
        return out;
      };
      if (f->first != g->first || f->second.enabled != g->second.enabled ||
          ids(f->second.values) != ids(g->second.values))
        return false;
      // Empty paths are not written.
      auto filled = [](const std::map<std::string, std::string>& m) {
        std::map<std::string, std::string> out;
        for (const auto& [k, v] : m)
          if (!v.empty()) out[k] = v;
        return out;
      };
      if (filled(f->second.resources) != filled(g->second.resources)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ZeltraMod::Runtime first;
  ZeltraMod::read_state_stream(first, in);
  std::istringstream again(ZeltraMod::state_text(first));
  ZeltraMod::Runtime second;
  ZeltraMod::read_state_stream(second, again);
  if (!same(first, second)) std::abort();
  return 0;
}
