// The generic runtime's manifest dialect over arbitrary text: no crash, a refusal always has its
// message, and an accepted package holds what the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mods/zmod_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ZeltraMod::Package package;
  std::string error;
  if (!ZeltraMod::read_manifest_stream(in, package, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!error.empty() || package.format_version != 1 || !ZeltraMod::valid_id(package.id) ||
      !ZeltraMod::valid_id(package.version) || package.targets.empty() || package.features.empty())
    std::abort();
  for (const auto& t : package.targets)
    if (!ZeltraMod::lower_hex64(t.rom_sha256)) std::abort();
  for (const auto& o : package.options)
    if (!ZeltraMod::validate_option_value(o, o.default_value, nullptr)) std::abort();
  for (const auto& r : package.resources)
    if (ZeltraMod::resource_is_directory(r) ? !r.sha256.empty() : r.file_patterns.empty()) std::abort();
  return 0;
}
