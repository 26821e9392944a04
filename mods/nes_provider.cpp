// The launcher's function table: queries that copy catalog records into fixed C records, and
// the edits of the selection (versions, features, options, resource files).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/nes_runtime.h"
#include "mods/zeltra_launcher_cmod.h"

namespace NESZeltra {

namespace {

using Node = std::pair<std::string, std::string>;

constexpr const char* kLockedMessage = "Change this mod in the launcher, then restart the game.";
// Fallback for resources_ready, used when the check fails without giving a finding.
constexpr const char* kOwnerRomMessage = "Select and verify this feature's required owner ROM.";

// Bounded copy: cut at the field size less one, even inside a UTF-8 sequence.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
  // N is deduced from the array, so the bound follows the field: a 10-byte text in a field of 8
  // keeps 7 bytes and the final zero. Bytes after that zero are not touched, which is why the
  // callers clear the whole record first.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// A null feature_id asks about the package as a whole. Only the package and feature a finding is
// filed under are compared; the other side it may name is not marked by it.
bool finding_names(const Runtime& rt, const std::string& package_id, const std::string* feature_id) {
  for (const Diagnostic& d : rt.validation.diagnostics)
    if (d.package == package_id && (!feature_id || d.feature == *feature_id)) return true;
  return false;
}

int32_t feature_option_count(const Package& p, const std::string& feature_id) {
  int32_t n = 0;
  for (const Option& o : p.options) n += o.feature == feature_id;
  return n;
}

// Only an answer of exactly 1 counts as locked; whatever else the call returns lets the edit go
// on.
bool locked(const std::string& package_id, const std::string& feature_id) {
  return nes_mod_feature_requires_restart(package_id.c_str(), feature_id.c_str()) == 1;
}

// Setting enabled_set turns the state into a choice, so feature_enabled stops applying the
// manifest's default. Without it, switching off a feature that is on by default would be undone at
// the next query.
void switch_explicitly(Runtime& rt, const Package& p, const std::string& feature_id, bool on) {
  FeatureSelection& f = package_selection(rt, p).features[feature_id];
  f.enabled = on;
  f.enabled_set = true;
}

// Edit slots end through succeed or refuse, which keeps the 1 or 0 they return in step with
// last_error. A path that returns a bare 0 leaves the earlier text standing.
int succeed(Runtime& rt) {
  rt.last_error.clear();
  return 1;
}

int refuse(Runtime& rt, const std::string& text) {
  rt.last_error = text;
  return 0;
}

// The validation result has to go with the selection, so putting a snapshot back is followed by a
// refresh.
void restore(Runtime& rt, Selection snapshot) {
  rt.selection = std::move(snapshot);
  refresh_validation();
}

void fill_package(Runtime& rt, const Package& p, ZeltraLauncherCModPackage& out) {
  std::memset(&out, 0, sizeof out);
  put(out.id, p.id);
  put(out.version, p.version);
  put(out.name, p.name);
  put(out.author, p.author);
  put(out.description, p.description);
  put(out.license, p.license);
  bool enabled = false;
  int32_t options = 0;
  for (const Feature& f : p.features) {
    // Being switched on is not enough: the feature's resources must be valid too. One such feature
    // is enough to show the package as enabled.
    if (feature_enabled(rt, p, f) && feature_resources_valid(rt, p, f, false, nullptr)) enabled = true;
    // Options are summed through the features, so one that names a feature the package does not
    // have is left out of the total.
    options += feature_option_count(p, f.id);
  }
  out.enabled = enabled;
  out.option_count = options;
  out.removable = 1;
  out.needs_attention = finding_names(rt, p.id, nullptr);
  // A finding outranks the enabled state, so a package that is on but has a finding reads "Needs
  // attention".
  put(out.status, out.needs_attention ? "Needs attention" : enabled ? "Enabled" : "Installed");
}

// The record is built locally and copied out as the last step, so an exception on the way leaves
// the caller's record as it was.
void fill_feature(Runtime& rt, const Package& p, const Feature& f, ZeltraLauncherCModFeature& out) {
  ZeltraLauncherCModFeature record;
  std::memset(&record, 0, sizeof record);
  put(record.id, f.id);
  put(record.package_id, p.id);
  put(record.package_version, p.version);
  put(record.package_name, p.name);
  put(record.name, f.name);
  put(record.author, p.author);
  put(record.description, f.description);
  put(record.group, f.group);
  const bool on = feature_enabled(rt, p, f);
  // enabled reports what takes effect: a feature that is switched on but lacks a valid file is
  // shown as "Disabled", unless a finding changes the text.
  record.enabled = on && feature_resources_valid(rt, p, f, false, nullptr);
  record.option_count = feature_option_count(p, f.id);
  record.needs_attention = finding_names(rt, p.id, &f.id);
  record.camera_controls = f.camera_controls;
  record.maturity = f.experimental ? 1 : 0;
  std::string status = record.needs_attention ? "Needs attention" : record.enabled ? "Enabled" : "Disabled";
  // Tells the user why switching this feature off would affect another. The first enabled feature
  // that lists "package/feature" among its requirements gives its name; further ones are not
  // mentioned.
  if (record.enabled && !record.needs_attention) {
    const std::string reference = p.id + "/" + f.id;
    for (const auto& [op, of] : selected_features(rt)) {
      if (!feature_enabled(rt, *op, *of)) continue;
      if (std::find(of->requires_.begin(), of->requires_.end(), reference) == of->requires_.end()) continue;
      status = "Required by " + of->name;
      break;
    }
  }
  put(record.status, status);
  out = record;
}

void fill_option(Runtime& rt, const Package& p, const Feature& f, const Option& o, ZeltraLauncherCModOption& out) {
  std::memset(&out, 0, sizeof out);
  put(out.id, o.id);
  put(out.label, o.label);
  put(out.description, o.description);
  put(out.group, o.group);
  put(out.value, option_value(rt, p, f, o));
  put(out.default_value, o.default_);
  out.type = static_cast<int32_t>(o.type);
  out.min = o.min;
  out.max = o.max;
  out.step = o.step;
  // Only the number of choices travels in this record; their values and labels are fetched one by
  // one through provider_feature_choice_get.
  out.choice_count = static_cast<int32_t>(o.choices.size());
}

// The shown package and one of its features, or null.
bool shown_feature(Runtime& rt, const char* package_id, const char* feature_id, const Package*& p, const Feature*& f) {
  if (!package_id || !feature_id) return false;
  p = selected_package(rt, package_id);
  f = p ? find_feature(*p, feature_id) : nullptr;
  return f != nullptr;
}

// Owner ROMs of the feature in manifest order, then its Mesen packs.
struct Resources {
  std::vector<const ExternalRom*> roms;
  std::vector<const HdPack*> packs;
  size_t size() const { return roms.size() + packs.size(); }
};

// The order is part of the interface: provider_feature_resource_count and
// provider_feature_resource_get both rely on it to give an index the same meaning. Packs with a
// source other than "mesen" are not listed. The pointers lead into the package.
Resources feature_resources(const Package& p, const std::string& feature_id) {
  Resources r;
  for (const ExternalRom& rom : p.external_roms)
    if (rom.feature == feature_id) r.roms.push_back(&rom);
  for (const HdPack& h : p.hd_packs)
    if (h.feature == feature_id && h.source == "mesen") r.packs.push_back(&h);
  return r;
}

// Gives a copy, with an empty string standing for no choice, so the result can go straight into a
// record field.
std::string chosen_path(Runtime& rt, const Package& p, const std::string& resource_id) {
  const PackageSelection& s = package_selection(rt, p);
  const auto it = s.paths.find(resource_id);
  return it == s.paths.end() ? std::string() : it->second;
}

// ---- query slots

int provider_package_count(void*) {
  try {
    return static_cast<int>(selected_packages(state()).size());
  } catch (...) {
    return 0;
  }
}

// The index refers to the list as it is now, rebuilt on each call, so an edit of the catalog
// between two calls can shift it. The catch keeps exceptions from crossing the launcher's function
// table.
int provider_package_get(void*, int index, ZeltraLauncherCModPackage* out) {
  try {
    Runtime& rt = state();
    const std::vector<const Package*> list = selected_packages(rt);
    if (!out || index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
    ZeltraLauncherCModPackage record;
    fill_package(rt, *list[static_cast<size_t>(index)], record);
    *out = record;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Options belong to features here, so the package-level slots report nothing;
// provider_feature_option_get and provider_feature_choice_get do the work.
int provider_option_get(void*, const char*, int, ZeltraLauncherCModOption*) { return 0; }
int provider_choice_get(void*, const char*, const char*, int, ZeltraLauncherCModChoice*) { return 0; }

int provider_version_count(void*, const char* package_id) {
  if (!package_id) return 0;
  try {
    const Runtime& rt = state();
    const auto it = rt.packages.find(package_id);
    return it == rt.packages.end() ? 0 : static_cast<int>(it->second.size());
  } catch (...) {
    return 0;
  }
}

int provider_version_get(void*, const char* package_id, int index, ZeltraLauncherCModVersion* out) {
  if (!package_id || !out || index < 0) return 0;
  try {
    Runtime& rt = state();
    const auto it = rt.packages.find(package_id);
    if (it == rt.packages.end() || static_cast<size_t>(index) >= it->second.size()) return 0;
    // Versions are numbered in the map's byte order, so index 0 is the lowest text and not the
    // newest or the selected one.
    auto v = it->second.begin();
    std::advance(v, index);
    const Package* shown = selected_package(rt, package_id);
    ZeltraLauncherCModVersion record;
    std::memset(&record, 0, sizeof record);
    put(record.version, v->first);
    record.removable = 1;
    // The same rule as in provider_remove: the shown version cannot go while one of its features
    // is switched on. Versions that are not shown stay removable.
    if (shown && shown->version == v->first) {
      record.selected = 1;
      for (const Feature& f : shown->features)
        if (feature_enabled(rt, *shown, f)) record.removable = 0;
    }
    *out = record;
    return 1;
  } catch (...) {
    return 0;
  }
}

// The pointer leads into last_error itself, so the text has to be copied before another operation
// changes it.
const char* provider_error(void*) { return state().last_error.c_str(); }

int provider_feature_count(void*) {
  try {
    size_t n = 0;
    for (const Package* p : selected_packages(state())) n += p->features.size();
    return static_cast<int>(n);
  } catch (...) {
    return 0;
  }
}

int provider_feature_get(void*, int index, ZeltraLauncherCModFeature* out) {
  try {
    Runtime& rt = state();
    if (!out || index < 0) return 0;
    // The index-th entry of selected_features, found per package so a listing stays linear in packages.
    size_t i = static_cast<size_t>(index);
    for (const Package* p : selected_packages(rt)) {
      if (i < p->features.size()) {
        fill_feature(rt, *p, p->features[i], *out);
        return 1;
      }
      // With packages of 2 and 3 features, index 3 leaves 1 after the first package and so names
      // the second feature of the second package.
      i -= p->features.size();
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

int provider_feature_option_get(void*, const char* package_id, const char* feature_id, int index,
                                ZeltraLauncherCModOption* out) {
  try {
    Runtime& rt = state();
    const Package* p;
    const Feature* f;
    if (!out || index < 0 || !shown_feature(rt, package_id, feature_id, p, f)) return 0;
    int n = 0;
    for (const Option& o : p->options) {
      if (o.feature != f->id) continue;
      // Only this feature's options advance the count. If the package lists options for a, b, a in
      // that order, index 1 for feature a gives the third entry.
      if (n++ == index) {
        ZeltraLauncherCModOption record;
        fill_option(rt, *p, *f, o, record);
        *out = record;
        return 1;
      }
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

int provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id, int index,
                                ZeltraLauncherCModChoice* out) {
  try {
    if (!package_id || !feature_id || !option_id || !out || index < 0) return 0;
    const Package* p = selected_package(state(), package_id);
    const Option* o = p ? find_option(*p, feature_id, option_id) : nullptr;
    if (!o || static_cast<size_t>(index) >= o->choices.size()) return 0;
    ZeltraLauncherCModChoice record;
    std::memset(&record, 0, sizeof record);
    put(record.value, o->choices[static_cast<size_t>(index)].value);
    put(record.label, o->choices[static_cast<size_t>(index)].label);
    *out = record;
    return 1;
  } catch (...) {
    return 0;
  }
}

// The pointers lead into the current validation result, so the list must be used before the next
// refresh_validation; both callers finish with it at once.
std::vector<const Diagnostic*> findings_of(const char* package_id, const char* feature_id) {
  std::vector<const Diagnostic*> out;
  for (const Diagnostic& d : state().validation.diagnostics)
    if (d.package == package_id && d.feature == feature_id) out.push_back(&d);
  return out;
}

int provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
  if (!package_id || !feature_id) return 0;
  try {
    return static_cast<int>(findings_of(package_id, feature_id).size());
  } catch (...) {
    return 0;
  }
}

int provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int index,
                            ZeltraLauncherCModDiagnostic* out) {
  if (!package_id || !feature_id || !out || index < 0) return 0;
  try {
    const auto list = findings_of(package_id, feature_id);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const Diagnostic& d = *list[static_cast<size_t>(index)];
    ZeltraLauncherCModDiagnostic record;
    std::memset(&record, 0, sizeof record);
    record.severity = 2;
    put(record.code, d.code);
    put(record.message, d.message);
    // The caller already knows whose finding it asked for, so these two fields carry the other
    // party instead.
    put(record.package, d.other_package);
    put(record.feature, d.other_feature);
    *out = record;
    return 1;
  } catch (...) {
    return 0;
  }
}

int provider_feature_resource_count(void*, const char* package_id, const char* feature_id) {
  try {
    Runtime& rt = state();
    const Package* p;
    const Feature* f;
    if (!shown_feature(rt, package_id, feature_id, p, f)) return 0;
    return static_cast<int>(feature_resources(*p, f->id).size());
  } catch (...) {
    return 0;
  }
}

int provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int index,
                                  ZeltraLauncherCModResource* out) {
  try {
    Runtime& rt = state();
    const Package* p;
    const Feature* f;
    if (!out || index < 0 || !shown_feature(rt, package_id, feature_id, p, f)) return 0;
    const Resources list = feature_resources(*p, f->id);
    const size_t i = static_cast<size_t>(index);
    if (i >= list.size()) return 0;
    ZeltraLauncherCModResource record;
    std::memset(&record, 0, sizeof record);
    if (i < list.roms.size()) {
      const ExternalRom& rom = *list.roms[i];
      put(record.id, rom.id);
      put(record.label, rom.label);
      put(record.description, rom.description);
      put(record.path, chosen_path(rt, *p, rom.id));
      // A listing accepts the cached result, so an unchanged ROM is not read and hashed again each
      // time it is shown.
      const CheckResult c = verify_external_rom(rt, *p, rom, false);
      put(record.status, c.status);
      record.ok = c.verified;
      record.required = rom.required;
      if (rom.format == "n64") {
        put(record.file_patterns, "*.z64,*.v64,*.n64");
        put(record.file_type_label, "Nintendo 64 ROM images");
      } else if (rom.format == "nes") {
        put(record.file_patterns, "*.nes");
        put(record.file_type_label, "Nintendo Entertainment System ROM images");
      } else {
        put(record.file_patterns, "*.*");
        put(record.file_type_label, "ROM images");
      }
    } else {
      // Packs follow the ROMs: with 2 ROMs, index 2 is the first pack.
      const HdPack& pack = *list.packs[i - list.roms.size()];
      put(record.id, pack.resource_id);
      put(record.label, pack.label);
      put(record.description, pack.description);
      put(record.path, chosen_path(rt, *p, pack.resource_id));
      const CheckResult c = verify_hd_source(rt, *p, pack, false);
      put(record.status, c.status);
      record.ok = c.verified;
      // A pack is reported as required without exception, while a ROM carries the flag from its
      // manifest.
      record.required = 1;
      put(record.file_patterns, "*.zip,hires.txt");
      put(record.file_type_label, "Mesen HD pack downloads");
    }
    *out = record;
    return 1;
  } catch (...) {
    return 0;
  }
}

// ---- edit slots

int provider_install(void*, const char* archive_path) {
  if (!archive_path) return 0;
  // Taken outside the try block so that the handler can still record the refusal.
  Runtime& rt = state();
  try {
    std::string id, version, error;
    if (!install_archive(rt, archive_path, id, version, error, false)) return refuse(rt, error);
    // The catalog must be read again before the new version is selected, because the steps below
    // look it up there. If the scan fails, the selection is left as it was.
    if (!scan(rt, error)) return refuse(rt, error);
    rt.selection[id].version = version;
    // The installed version becomes the selected one: its options decide which stored values stand.
    catalog_drop_refused_values(rt);
    refresh_validation();
    return succeed(rt);
  } catch (...) {
    return refuse(rt, "the package could not be installed");
  }
}

int provider_remove(void*, const char* package_id, const char* version) {
  if (!package_id || !version) return 0;
  Runtime& rt = state();
  try {
    // Only the shown version is tested, since the enabled state is asked of the selected package;
    // another installed version can be removed while features are on.
    const Package* shown = selected_package(rt, package_id);
    if (shown && shown->version == version)
      for (const Feature& f : shown->features)
        if (feature_enabled(rt, *shown, f)) return refuse(rt, "Disable this package's features before removing it.");
    const auto pkg = rt.packages.find(package_id);
    // Both texts must name a catalog entry before they become parts of a path, so an unknown name
    // is refused without touching the disk.
    if (pkg == rt.packages.end() || !pkg->second.count(version)) return refuse(rt, "Cannot remove package version.");
    const fs::path folder = rt.root / "packages" / package_id / version;
    // lstat looks at the link itself. With stat, a linked version would appear as the folder it
    // points to, and the choice between unlink and remove_all below would go wrong.
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
      return refuse(rt, "Cannot remove package version.");
    // Out of packages/ first, in one rename: a removal cut short leaves nothing the next opening
    // lists. A linked version moves as the link itself and only the link is deleted.
    fs::path doomed;
    uint64_t number = clock_number();
    if (!move_aside(folder, rt.root, ".removing-", number, doomed)) return refuse(rt, "Cannot remove package version.");
    std::error_code ec;
    // Both branches give a count: unlink yields 1 or 0, and remove_all yields the number of
    // entries deleted, or the largest value on error. That lets one test below cover links and
    // folders.
    const auto removed =
        S_ISLNK(st.st_mode) ? std::uintmax_t(::unlink(doomed.c_str()) == 0 ? 1 : 0) : fs::remove_all(doomed, ec);
    std::string error;
    // The scan runs even if the deletion failed, because the version has already left packages/
    // and the catalog must stop listing it.
    const bool scanned = scan(rt, error);
    // A package whose selected version went now shows another one, whose options decide.
    if (scanned) catalog_drop_refused_values(rt);
    refresh_validation();
    // A failed deletion is reported only here, after catalog, stored values and validation have
    // been brought up to date, so the refusal does not leave them describing the removed version.
    if (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1))
      return refuse(rt, "Cannot remove package version.");
    if (!scanned) return refuse(rt, error);
    return succeed(rt);
  } catch (...) {
    return refuse(rt, "Cannot remove package version.");
  }
}

int provider_select(void*, const char* package_id, const char* version) {
  if (!package_id || !version) return 0;
  Runtime& rt = state();
  try {
    const auto pkg = rt.packages.find(package_id);
    // A version missing from the catalog is refused instead of stored; selected_package would
    // otherwise pass over it and show the highest one.
    if (pkg == rt.packages.end() || !pkg->second.count(version)) return refuse(rt, "Unknown package version.");
    rt.selection[package_id].version = version;
    // Stored option values were accepted under the previous version's rules, so they are sifted
    // against the new one before validation looks at them.
    catalog_drop_refused_values(rt);
    refresh_validation();
    return succeed(rt);
  } catch (...) {
    return refuse(rt, "Unknown package version.");
  }
}

int provider_set_option(void*, const char*, const char*, const char*) {
  return refuse(state(), "Package-level options are not used; edit the feature.");
}

// The value is checked before it is stored, so a refused text leaves the earlier value in place.
// An unknown feature or option returns 0 without setting a message.
int provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                const char* value) {
  if (!package_id || !feature_id || !option_id || !value) return 0;
  Runtime& rt = state();
  try {
    if (locked(package_id, feature_id)) return refuse(rt, kLockedMessage);
    const Package* p;
    const Feature* f;
    if (!shown_feature(rt, package_id, feature_id, p, f)) return 0;
    const Option* o = find_option(*p, feature_id, option_id);
    if (!o) return 0;
    std::string message;
    if (!validate_option_value(*o, value, &message)) return refuse(rt, message);
    // Stored even when it equals the default; from then on option_value returns this text,
    // whatever default a manifest gives.
    package_selection(rt, *p).features[f->id].values[o->id] = value;
    refresh_validation();
    return succeed(rt);
  } catch (...) {
    return refuse(rt, "The mod operation failed.");
  }
}

// Resources must verify (with findings) before a feature goes on.
bool resources_ready(Runtime& rt, const Package& p, const Feature& f) {
  std::vector<Diagnostic> findings;
  // Forced: a cached "Imported and ready" must not hide an import deleted since.
  if (feature_resources_valid(rt, p, f, true, &findings)) return true;
  rt.last_error = findings.empty() ? kOwnerRomMessage : findings.front().message;
  return false;
}

// Switches one feature and, when turning it on, switches off those that share an exclusive group
// with it. Resources and locks are tested before the first change, so a refusal leaves the
// selection's switches as they were.
int feature_enable_one(Runtime& rt, const char* package_id, const char* feature_id, bool on) {
  if (!package_id || !feature_id) return 0;
  if (locked(package_id, feature_id)) return refuse(rt, kLockedMessage);
  const Package* p;
  const Feature* f;
  if (!shown_feature(rt, package_id, feature_id, p, f)) return 0;
  if (on) {
    if (!resources_ready(rt, *p, *f)) return 0;
    std::set<std::string> groups(f->exclusive_groups.begin(), f->exclusive_groups.end());
    // An empty name means no group. Adding it would make rivals of features that merely have no
    // group either.
    if (!f->exclusive_group.empty()) groups.insert(f->exclusive_group);
    std::vector<std::pair<const Package*, const Feature*>> rivals;
    if (!groups.empty())
      for (const auto& [op, of] : selected_features(rt)) {
        // A feature shares its own groups, so without this line it would be listed as its own
        // rival.
        if (op->id == p->id && of->id == f->id) continue;
        bool rival = groups.count(of->exclusive_group) > 0;
        for (const std::string& g : of->exclusive_groups) rival = rival || groups.count(g) > 0;
        if (!rival) continue;
        if (locked(op->id, of->id)) return refuse(rt, kLockedMessage);
        // Rivals are gathered first and switched afterwards; a locked one found late in the loop
        // then leaves none of the earlier ones changed.
        rivals.emplace_back(op, of);
      }
    // The explicit switch matters for rivals that are on by default, which have no stored choice
    // yet.
    for (const auto& [op, of] : rivals) switch_explicitly(rt, *op, of->id, false);
  }
  switch_explicitly(rt, *p, f->id, on);
  refresh_validation();
  return succeed(rt);
}

// Turning on brings the required features along; turning off takes the dependent ones down.
// Turning on is all or nothing: the snapshot returns if one step is refused or the end result does
// not validate.
int feature_enable_with_requirements(Runtime& rt, const char* package_id, const char* feature_id, bool on) {
  if (!package_id || !feature_id) return 0;
  Selection snapshot = rt.selection;
  const auto fail_restoring = [&](const std::string& text) {
    restore(rt, snapshot);
    return refuse(rt, text);
  };
  if (on) {
    std::vector<Node> order;
    std::vector<Diagnostic> findings;
    if (!requirement_walk(rt, {package_id, feature_id}, order, findings))
      return fail_restoring(findings.empty() ? std::string("The mod operation failed.") : findings.front().message);
    for (const Node& n : order) {
      // A requirement that is already on is skipped, but the asked feature is put through the
      // switch regardless, so its resources are checked again and its state becomes an explicit
      // choice.
      const bool asked = n.first == package_id && n.second == feature_id;
      if (!asked) {
        const Package* p = selected_package(rt, n.first);
        const Feature* f = p ? find_feature(*p, n.second) : nullptr;
        if (p && f && feature_enabled(rt, *p, *f)) continue;
      }
      if (!feature_enable_one(rt, n.first.c_str(), n.second.c_str(), true)) return fail_restoring(rt.last_error);
    }
    // Switching features one at a time may have turned rivals off, so the final combination is
    // judged as a whole and not by its last step.
    if (!rt.validation.ok)
      return fail_restoring(rt.validation.diagnostics.empty() ? std::string("The mod operation failed.")
                                                              : rt.validation.diagnostics.front().message);
    return succeed(rt);
  }
  const Package* p;
  const Feature* f;
  if (!shown_feature(rt, package_id, feature_id, p, f)) return 0;
  std::set<Node> off{{package_id, feature_id}};
  std::vector<std::string> parts;
  // Repeats until a pass adds nothing. Say c requires b, b requires a, and a goes off: if c is
  // visited before b, the first pass adds b, the second adds c and the third ends the loop. The
  // set only grows, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [op, of] : selected_features(rt)) {
      // Features that are already off are passed over, so they do not gain an explicit choice they
      // never had.
      if (of->requires_.empty() || !feature_enabled(rt, *op, *of)) continue;
      const Node self{op->id, of->id};
      if (off.count(self)) continue;
      for (const std::string& r : of->requires_)
        if (reference_parts(r, 2, parts) && off.count({parts[0], parts[1]})) {
          off.insert(self);
          grew = true;
          break;
        }
    }
  }
  // Locks are tested for the whole set before the first switch; otherwise a locked dependent could
  // stay on after its requirement had gone off.
  for (const Node& n : off)
    if (locked(n.first, n.second)) return fail_restoring(kLockedMessage);
  for (const Node& n : off)
    if (const Package* sp = selected_package(rt, n.first)) switch_explicitly(rt, *sp, n.second, false);
  refresh_validation();
  return succeed(rt);
}

int provider_feature_enable(void*, const char* package_id, const char* feature_id, int enable) {
  Runtime& rt = state();
  try {
    // Without requirements in the catalog there is no chain to follow, so the single switch is
    // enough and needs no snapshot.
    if (!catalog_has_requirements(rt)) return feature_enable_one(rt, package_id, feature_id, enable != 0);
    return feature_enable_with_requirements(rt, package_id, feature_id, enable != 0);
  } catch (...) {
    return refuse(rt, "The mod operation failed.");
  }
}

int provider_enable(void*, const char* package_id, int enable) {
  if (!package_id) return 0;
  Runtime& rt = state();
  try {
    const Package* p = selected_package(rt, package_id);
    if (!p) return 0;
    const bool on = enable != 0;
    if (catalog_has_requirements(rt)) {
      // This snapshot covers the whole package. The one taken inside each feature's switch undoes
      // that feature alone, not the ones switched before it.
      Selection snapshot = rt.selection;
      // Copies: a failing switch restores the selection, but the catalog stays as it is.
      std::vector<std::string> ids;
      for (const Feature& f : p->features) ids.push_back(f.id);
      for (const std::string& id : ids)
        if (!feature_enable_with_requirements(rt, package_id, id.c_str(), on)) {
          // The message is copied before the selection is restored, because restoring refreshes
          // the same runtime record that holds it.
          const std::string kept = rt.last_error;
          restore(rt, snapshot);
          return refuse(rt, kept);
        }
      return succeed(rt);
    }
    // Resources are checked for the whole package before the first feature is switched, so one
    // missing file leaves the package as it was. Turning off needs no files and skips the check.
    if (on)
      for (const Feature& f : p->features)
        if (!resources_ready(rt, *p, f)) return 0;
    for (const Feature& f : p->features) switch_explicitly(rt, *p, f.id, on);
    refresh_validation();
    return succeed(rt);
  } catch (...) {
    return refuse(rt, "The mod operation failed.");
  }
}

int provider_feature_resource_set_path(void*, const char* package_id, const char* feature_id, const char* resource_id,
                                       const char* path) {
  if (!package_id || !feature_id || !resource_id || !path) return 0;
  Runtime& rt = state();
  try {
    const Package* p;
    const Feature* f;
    if (!shown_feature(rt, package_id, feature_id, p, f)) return 0;
    for (const HdPack& h : p->hd_packs) {
      if (h.source != "mesen" || h.feature != feature_id || h.resource_id != resource_id) continue;
      if (locked(package_id, feature_id))
        return refuse(rt, "Choose the HD pack in the launcher, then restart the game.");
      PackageSelection& s = package_selection(rt, *p);
      // The path is kept even when the check below refuses the file, so the launcher can show it
      // with its status and the user can correct it.
      s.paths[resource_id] = path;
      // An import made from the previous choice must not pass for the new one, so both records of
      // it go before the check.
      s.imported.erase(resource_id);
      rt.resource_cache.clear();
      rt.imported_hd_packs.erase(external_rom_key(package_id, feature_id, resource_id));
      const CheckResult c = verify_hd_source(rt, *p, h, true);
      refresh_validation();
      if (!c.verified) return refuse(rt, h.label + ": " + c.status);
      return succeed(rt);
    }
    for (const ExternalRom& r : p->external_roms) {
      if (r.feature != feature_id || r.id != resource_id) continue;
      package_selection(rt, *p).paths[resource_id] = path;
      rt.resource_cache.clear();
      // An empty path withdraws an optional ROM and counts as success. For a required one it goes
      // on to the check, which answers "Not selected" and is refused.
      if (!*path && !r.required) {
        refresh_validation();
        return succeed(rt);
      }
      const CheckResult c = verify_external_rom(rt, *p, r, true);
      refresh_validation();
      if (!c.verified) return refuse(rt, r.label + ": " + c.status);
      return succeed(rt);
    }
    return 0;
  } catch (...) {
    return refuse(rt, "The mod operation failed.");
  }
}

// Unlike the C entries, the launcher's slots leave no stale text behind on a closed catalog.
int provider_commit(void*, const char* image_path) {
  // A closed catalog has nothing to commit, which counts as success.
  if (!state().loaded) return succeed(state());
  return nes_mod_runtime_commit_c(image_path);
}
int provider_commit_netplay(void*, const char* image_path) {
  if (!state().loaded) return succeed(state());
  return nes_mod_runtime_commit_netplay_c(image_path);
}

// Entries are matched to the struct's members by position. Slots with the same signature, such as
// the package count and the feature count, could be swapped without a compile error, so a change
// must keep the order. The functions ignore their first argument and reach their data through
// state().
const ZeltraLauncherCModProvider provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".nesmod",
    "NESZeltra mod package (.nesmod)",
    provider_commit_netplay,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Hands out the table whether or not a catalog is loaded; the C entry below makes that test.
const ZeltraLauncherCModProvider* mod_runtime_launcher_provider() { return &provider; }

}  // namespace NESZeltra

// Null until the runtime is loaded, so a caller must test the result before using a slot.
extern "C" const ZeltraLauncherCModProvider* nes_mod_runtime_launcher_provider_c(void) {
  return NESZeltra::state().loaded ? &NESZeltra::provider : nullptr;
}
