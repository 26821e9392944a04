// The runtime record, the identifier rule and the selection lookups every other file uses.
#include "mods/nes_runtime.h"

namespace NESZeltra {

// Built on the first call and handed out by reference, so an edit made through one entry point is
// what the next one reads.
Runtime& state() {
  static Runtime runtime;
  return runtime;
}

// A slash is not among the accepted characters, so an id can stand as one part of
// "package/feature". Dots at either end are refused too: "a.b" passes, while "..", ".a" and "A"
// fail.
bool valid_id(const std::string& text) {
  if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool lower_hex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

const Feature* find_feature(const Package& package, const std::string& feature_id) {
  for (const Feature& f : package.features)
    if (f.id == feature_id) return &f;
  return nullptr;
}

const Option* find_option(const Package& package, const std::string& feature_id, const std::string& option_id) {
  for (const Option& o : package.options)
    if (o.feature == feature_id && o.id == option_id) return &o;
  return nullptr;
}

// Id and CRC must match within the same target; a package without targets matches nothing.
bool target_matches(const Package& package, const Runtime& runtime) {
  for (const Target& t : package.targets)
    if (t.game_id == runtime.game_id && t.rom_crc32 == runtime.rom_crc32) return true;
  return false;
}

// Takes the pinned version while it is installed; with no pin, or a pin whose version is gone, it
// takes the last key of the version map. The result points into runtime.packages and lasts no
// longer than that entry.
const Package* selected_package(const Runtime& runtime, const std::string& package_id) {
  const auto p = runtime.packages.find(package_id);
  if (p == runtime.packages.end() || p->second.empty()) return nullptr;
  const auto s = runtime.selection.find(package_id);
  if (s != runtime.selection.end() && !s->second.version.empty()) {
    const auto v = p->second.find(s->second.version);
    if (v != p->second.end()) return &v->second;
  }
  // Plain byte order of the version texts: "1.9" is greater than "1.10".
  return &p->second.rbegin()->second;
}

std::vector<const Package*> catalog_packages(const Runtime& runtime) {
  std::vector<const Package*> out;
  out.reserve(runtime.packages.size());
  for (const auto& entry : runtime.packages)
    if (const Package* p = selected_package(runtime, entry.first)) out.push_back(p);
  return out;
}

std::vector<const Package*> selected_packages(const Runtime& runtime) { return catalog_packages(runtime); }

std::vector<std::pair<const Package*, const Feature*>> selected_features(const Runtime& runtime) {
  std::vector<std::pair<const Package*, const Feature*>> out;
  for (const Package* p : selected_packages(runtime))
    for (const Feature& f : p->features) out.emplace_back(p, &f);
  return out;
}

bool catalog_has_requirements(const Runtime& runtime) {
  for (const Package* p : catalog_packages(runtime))
    for (const Feature& f : p->features)
      if (!f.requires_.empty()) return true;
  return false;
}

// Creates the record on first use, so even a query may write to the selection. The version is
// pinned at that moment, and a higher version added to the catalog does not displace it by itself.
PackageSelection& package_selection(Runtime& runtime, const Package& package) {
  PackageSelection& s = runtime.selection[package.id];
  if (s.version.empty()) s.version = package.version;
  return s;
}

bool feature_enabled(Runtime& runtime, const Package& package, const Feature& feature) {
  FeatureSelection& f = package_selection(runtime, package).features[feature.id];
  if (f.enabled_set) return f.enabled;
  // enabled_set stays false here, so the manifest's default is applied afresh on the next call
  // instead of being frozen as a choice.
  f.enabled = feature.default_enabled;
  return f.enabled;
}

std::string option_value(Runtime& runtime, const Package& package, const Feature& feature, const Option& option) {
  const FeatureSelection& f = package_selection(runtime, package).features[feature.id];
  const auto v = f.values.find(option.id);
  return v != f.values.end() ? v->second : option.default_;
}

// Splits at slashes and needs exactly count valid ids: with count 2, "a/b" gives "a" and "b",
// while "a/" gives an empty second part and fails. On failure parts still holds the pieces.
bool reference_parts(const std::string& text, size_t count, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() != count) return false;
  for (const std::string& p : parts)
    if (!valid_id(p)) return false;
  return true;
}

}  // namespace NESZeltra
