// The package manifest reader over arbitrary bytes: no crash, an accepted manifest keeps the
// invariants the catalog relies on, and a refusal's text shows file bytes escaped (no NUL, no
// control byte, valid UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/nes_runtime.h"
#include "mods/toml_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NESZeltra::Package p;
  std::string error;
  if (NESZeltra::read_manifest_text(std::string(reinterpret_cast<const char*>(data), size), p, &error)) {
    if (p.format_version != 1 || !NESZeltra::valid_id(p.id) || p.features.empty() || p.targets.empty()) std::abort();
    for (const NESZeltra::Option& o : p.options)
      if (!NESZeltra::find_feature(p, o.feature) || !NESZeltra::validate_option_value(o, o.default_, nullptr))
        std::abort();
  } else if (error.empty() || zeltra::mods::shown_text(error) != error) {
    std::abort();
  }
  return 0;
}
