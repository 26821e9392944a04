// Read-only questions of the session, the plugins and online play about the current selection:
// features, option values, package rows.
#include <cstring>

#include "mods/nes_runtime.h"
#include "mods/toml_subset.h"

// Answers C callers' questions about installed and selected packages from the shared Runtime that
// state() returns. Feature and option queries go through find, which turns ids into pointers to
// the selected version's records, then ask feature_enabled or option_value for the value in force.
// The row queries walk the package map and copy text into the caller's fixed-size records, whose
// layout these asserts pin so that a moved field stops the build. Exceptions end in a fallback
// answer and do not cross into C.
static_assert(sizeof(NESModPackageRow) == 384, "the row record is 384 bytes");
static_assert(offsetof(NESModPackageRow, version) == 96 && offsetof(NESModPackageRow, name) == 128 &&
                  offsetof(NESModPackageRow, features) == 192,
              "row field offsets");

namespace NESZeltra {

namespace {

struct Found {
  const Package* package = nullptr;
  const Feature* feature = nullptr;
  const Option* option = nullptr;
};

// A null option_id ends the lookup at the feature and succeeds with out.option still null, so a
// caller that dereferences the option must reject a null id first. On false, out may be partly
// filled.
bool find(Runtime& rt, const char* package_id, const char* feature_id, const char* option_id, Found& out) {
  if (!package_id || !feature_id) return false;
  out.package = selected_package(rt, package_id);
  out.feature = out.package ? find_feature(*out.package, feature_id) : nullptr;
  if (!out.feature) return false;
  if (!option_id) return true;
  out.option = find_option(*out.package, feature_id, option_id);
  return out.option != nullptr;
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  // One byte is kept for the terminator: with N = 8, a 10-character text is cut to 7 bytes and
  // field[7] becomes 0.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// False for a row left out: an id or version too long for its field is never cut.
bool fill_row(NESModPackageRow& row, const Package& p, const std::string& features) {
  if (p.id.size() >= sizeof row.id || p.version.size() >= sizeof row.version) return false;
  std::memset(&row, 0, sizeof row);
  put(row.id, p.id);
  put(row.version, p.version);
  put(row.name, p.name.empty() ? p.id : p.name);
  put(row.features, features);
  return true;
}

}  // namespace

bool mod_runtime_retarget_image(const fs::path&, std::string*) { return true; }

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

int nes_mod_feature_present(const char* package_id, const char* feature_id) {
  try {
    Runtime& rt = state();
    Found f;
    return rt.loaded && find(rt, package_id, feature_id, nullptr, f) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int nes_mod_feature_selected(const char* package_id, const char* feature_id) {
  try {
    Runtime& rt = state();
    Found f;
    return rt.loaded && find(rt, package_id, feature_id, nullptr, f) && feature_enabled(rt, *f.package, *f.feature) ? 1
                                                                                                                    : 0;
  } catch (...) {
    return 0;
  }
}

int nes_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                         unsigned size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (!option_id) return 0;
  try {
    Runtime& rt = state();
    Found f;
    if (!find(rt, package_id, feature_id, option_id, f)) return 0;
    const std::string value = option_value(rt, *f.package, *f.feature, *f.option);
    // The terminator must fit too: "true" needs size 5; with size 4 the call returns 0 and leaves
    // the empty string set above, not a cut value.
    if (value.size() + 1 > size) return 0;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
  } catch (...) {
    buffer[0] = 0;
    return 0;
  }
}

int nes_mod_get_option_int(const char* package_id, const char* feature_id, const char* option_id, int fallback) {
  if (!option_id) return fallback;
  try {
    Runtime& rt = state();
    Found f;
    if (!find(rt, package_id, feature_id, option_id, f)) return fallback;
    long long n = 0;
    if (!zeltra::mods::parse_int(option_value(rt, *f.package, *f.feature, *f.option), n)) return fallback;
    // 2147483648 fits long long but not int, so it gives the fallback instead of a changed number.
    if (n < -2147483648LL || n > 2147483647LL) return fallback;
    return static_cast<int>(n);
  } catch (...) {
    return fallback;
  }
}

int nes_mod_runtime_installed_rows_c(NESModPackageRow* rows, int capacity) {
  try {
    Runtime& rt = state();
    if (!rows || capacity <= 0 || !rt.loaded) return 0;
    int count = 0;
    for (const auto& [id, versions] : rt.packages)
      for (const auto& [version, package] : versions) {
        if (count >= capacity) return count;
        // count moves only when the row was accepted, so a refused package leaves no gap and the
        // next one takes its slot.
        if (fill_row(rows[count], package, "")) ++count;
      }
    return count;
  } catch (...) {
    return 0;
  }
}

// Reads the live selection, not rt.plan, and lists a package only if an enabled feature remains
// once local-only ones are dropped. With a, b and c enabled and b using a local-only plugin, the
// features text is "a,c".
int nes_mod_runtime_plan_rows_c(NESModPackageRow* rows, int capacity) {
  try {
    Runtime& rt = state();
    if (!rows || capacity <= 0 || !rt.loaded) return 0;
    const auto& local = local_only_plugins();
    int count = 0;
    for (const auto& entry : rt.packages) {
      if (count >= capacity) break;
      const Package* p = selected_package(rt, entry.first);
      if (!p) continue;
      std::string listed;
      bool any = false;
      for (const Feature& f : p->features) {
        if (!feature_enabled(rt, *p, f)) continue;
        bool local_only = false;
        // One local-only plugin drops the whole feature, whatever its when_option says, since that
        // condition is not read here.
        for (const PluginRef& ref : f.plugins) local_only = local_only || local.count(ref.id) > 0;
        if (local_only) continue;
        if (any) listed += ",";
        listed += f.id;
        any = true;
      }
      if (any && fill_row(rows[count], *p, listed)) ++count;
    }
    return count;
  } catch (...) {
    return 0;
  }
}

// Gives -1 for an unknown package or an exception, 0 when the package is there without that
// version, and 1 otherwise; a null or empty version asks about the package alone. The name is
// written before the version is checked, so a 0 answer still carries it.
int nes_mod_runtime_have_package_c(const char* package_id, const char* version, char* name, uint32_t size) {
  if (name && size) name[0] = 0;
  if (!package_id) return -1;
  try {
    const Runtime& rt = state();
    const auto it = rt.packages.find(package_id);
    if (it == rt.packages.end() || it->second.empty()) return -1;
    const Package& lowest = it->second.begin()->second;
    if (name && size) {
      const std::string& text = lowest.name.empty() ? lowest.id : lowest.name;
      const size_t n = std::min<size_t>(text.size(), size - 1);
      std::memcpy(name, text.data(), n);
      name[n] = 0;
    }
    if (!version || !*version) return 1;
    return it->second.count(version) ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

int nes_mod_runtime_retarget_c(const char* image_path) {
  try {
    mod_runtime_retarget_image(image_path ? fs::path(image_path) : fs::path(), nullptr);
  } catch (...) {}
  return 1;
}

}  // extern "C"
