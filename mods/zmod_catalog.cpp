// Catalog opening: the scan of the packages folder (links refused at every level), the state
// file reader and the containment test.
#include <cstdint>
#include <limits>
#include <sstream>

#include "mods/nes_runtime.h"
#include "mods/toml_subset.h"
#include "mods/zmod_runtime.h"

namespace ZeltraMod {

using zeltra::mods::parse_bool;
using zeltra::mods::parse_string;
using zeltra::mods::toml_key_line;
using zeltra::mods::toml_line_text;

// True only for paths strictly below folder: for /m, the path /m/a/../b resolves to b and passes,
// while /m itself gives "." and /x gives "../x", and both fail. The folder must exist, but the
// path need not, because weakly_canonical resolves just the part that is there. Any resolution
// error counts as outside.
bool inside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  // Tests the whole first component, so a name that merely starts with two dots is still inside.
  return *rel.begin() != "..";
}

namespace {

bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// The entry's type without following links; a listing that cannot tell falls back to the file system.
bool entry_is_directory(const fs::directory_entry& entry) {
  std::error_code ec;
  const bool dir = entry.is_directory(ec);
  return !ec && dir;
}

}  // namespace

// Rebuilds rt.packages from the folder layout packages/<id>/<version>/manifest.toml. The map is
// emptied first and filled as it goes, so after a failure it may hold part of the catalog and must
// not be taken as complete.
bool scan(Runtime& rt, std::string& error) {
  rt.packages.clear();
  const fs::path catalog = rt.root / "packages";
  std::error_code ec;
  // The root has to exist before the containment test below, which cannot resolve a missing folder
  // and would report false.
  fs::create_directories(rt.root, ec);
  if (ec) return fail_with(error, "cannot create mods root: " + ec.message());
  // Runs before the catalog is created, so that no folder is made through a link leading out of
  // the root.
  if (is_link(catalog) || !inside(rt.root, catalog))
    return fail_with(error, "package catalog must be inside the mods directory");
  fs::create_directories(catalog, ec);
  if (ec) return fail_with(error, "cannot create mods directory: " + ec.message());

  fs::directory_iterator packages(catalog, ec);
  if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
  for (; packages != fs::directory_iterator(); packages.increment(ec)) {
    if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
    const fs::directory_entry& pkg = *packages;
    const fs::file_status pst = pkg.symlink_status(ec);
    if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
    if (fs::is_symlink(pst)) return fail_with(error, "package directories cannot be links");
    // A stray file beside the package folders is skipped, whereas a link ends the whole scan.
    if (!entry_is_directory(pkg)) continue;

    fs::directory_iterator versions(pkg.path(), ec);
    if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
    for (; versions != fs::directory_iterator(); versions.increment(ec)) {
      if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
      const fs::directory_entry& ver = *versions;
      const fs::file_status vst = ver.symlink_status(ec);
      if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
      if (fs::is_symlink(vst)) return fail_with(error, "package versions cannot be links");
      if (!entry_is_directory(ver)) continue;
      const fs::path manifest = ver.path() / "manifest.toml";
      const fs::file_status mst = fs::symlink_status(manifest, ec);
      if (fs::is_symlink(mst)) return fail_with(error, "manifest cannot be a link");
      // A version folder without a regular manifest.toml is passed over, and the error left by the
      // missing file is cleared so that it does not count as a scan failure.
      if (ec || !fs::is_regular_file(mst)) {
        ec.clear();
        continue;
      }
      Package package;
      if (!read_manifest(manifest, package, &error)) return false;
      // The folder names must repeat the id and version of the manifest. The maps are keyed by the
      // manifest's values, so this also keeps two folders from claiming the same entry.
      if (package.id != pkg.path().filename().string() || package.version != ver.path().filename().string())
        return fail_with(error, "package directory does not match manifest: " + path_to_utf8(manifest));
      package.directory = ver.path();
      // std::move is only a cast here; id and version are still intact when they index the maps,
      // and are emptied by the assignment afterwards.
      rt.packages[package.id][package.version] = std::move(package);
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop without
    // reaching the check in its body. Without this test a broken listing would pass for a short
    // one.
    if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
  }
  if (ec) return fail_with(error, "cannot scan mods directory: " + ec.message());
  return true;
}

// Merges the state file into rt.selection line by line. Unknown keys, values of the wrong type and
// lines that do not parse are skipped, so reading never fails. Key order matters: a line that
// needs an id is ignored until that id has been seen in the same table.
void read_state_stream(Runtime& rt, std::istream& in) {
  enum class Section { none, package, feature, values, resource };
  Section section = Section::none;
  std::string package_id, feature_id, resource_id;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string text = toml_line_text(raw);
    if (text.empty()) continue;
    // Forgetting the ids at each table header keeps a table that lacks its id from writing into
    // the entry of the one before.
    if (text == "[[package]]" || text == "[[feature]]" || text == "[[resource]]") {
      section = text == "[[package]]" ? Section::package : text == "[[feature]]" ? Section::feature : Section::resource;
      package_id.clear();
      feature_id.clear();
      resource_id.clear();
      continue;
    }
    // Keeps the ids, because this table continues the [[feature]] above it and names neither
    // package nor feature itself.
    if (text == "[feature.values]") {
      section = Section::values;
      continue;
    }
    std::string key, value, s;
    bool b = false;
    if (!toml_key_line(text, key, value)) continue;
    switch (section) {
      case Section::none:
        break;
      case Section::package:
        if (key == "id" && parse_string(value, s)) {
          package_id = s;
          // The bare lookup creates the entry, so a package listed without a version is still
          // recorded.
          rt.selection[package_id];
        } else if (key == "version" && !package_id.empty() && parse_string(value, s)) {
          rt.selection[package_id].version = s;
        }
        break;
      case Section::feature:
        if (key == "package_id" && parse_string(value, s)) {
          package_id = s;
          rt.selection[package_id];
        } else if (key == "id" && parse_string(value, s)) {
          feature_id = s;
          if (!package_id.empty()) rt.selection[package_id].features[feature_id];
        } else if (key == "enabled" && !package_id.empty() && !feature_id.empty() && parse_bool(value, b)) {
          FeatureSelection& fs = rt.selection[package_id].features[feature_id];
          fs.enabled = b;
          // Records that the file gave a value, which tells an explicit false apart from an entry
          // that was only created by lookup.
          fs.enabled_set = true;
        }
        break;
      case Section::values:
        if (!package_id.empty() && !feature_id.empty() && parse_string(value, s))
          rt.selection[package_id].features[feature_id].values[key] = s;
        break;
      case Section::resource:
        if (key == "package_id" && parse_string(value, s)) {
          package_id = s;
          rt.selection[package_id];
        } else if (key == "feature_id" && parse_string(value, s)) {
          feature_id = s;
          if (!package_id.empty()) rt.selection[package_id].features[feature_id];
        } else if (key == "id" && parse_string(value, s)) {
          resource_id = s;
          if (package_id.empty()) break;
          // An id that comes before or without feature_id is matched to the first feature of the
          // selected package that declares such a resource. This looks into rt.packages, so the
          // catalog has to be scanned before the state is read.
          if (feature_id.empty()) {
            const Package* p = selected_package(rt, package_id);
            if (p)
              for (const Feature& f : p->features) {
                bool declares = false;
                for (const Resource& r : p->resources) declares = declares || (r.feature == f.id && r.id == s);
                if (declares) {
                  feature_id = f.id;
                  break;
                }
              }
          }
          // Creates the entry with an empty path; a following path line fills it.
          if (!feature_id.empty()) rt.selection[package_id].features[feature_id].resources[resource_id];
        } else if (key == "path" && !package_id.empty() && !feature_id.empty() && !resource_id.empty() &&
                   parse_string(value, s)) {
          rt.selection[package_id].features[feature_id].resources[resource_id] = s;
        }
        break;
    }
  }
}

// Resets the active runtime and loads catalog and state for one game. loaded turns true only at
// the end, so after any failure install and commit refuse to work. An unresolved mod conflict is
// not a failure here: it is stored as the validation result and stops the commit instead.
bool mod_runtime_initialize(const fs::path& root, const std::string& game_id, const std::string& rom_sha256,
                            std::string* error) {
  Runtime& rt = state();
  rt.frame_callbacks.clear();
  // Runs the callbacks while the old root, packages and selection are still in place. The index
  // and the repeated size() keep the loop valid if a callback registers another one and the vector
  // reallocates.
  for (std::size_t i = 0; i < rt.reset_callbacks.size(); ++i)
    if (rt.reset_callbacks[i]) rt.reset_callbacks[i]();
  rt.active_plugin = nullptr;

  rt.root.clear();
  rt.game_id.clear();
  rt.rom_sha256.clear();
  rt.packages.clear();
  rt.selection.clear();
  rt.validation = Validation{};
  rt.plan = Validation{};
  rt.last_error.clear();
  rt.loaded = false;
  rt.plan_bound = false;
  rt.identity.fill(0);

  rt.root = root;
  rt.game_id = game_id;
  rt.rom_sha256 = rom_sha256;
  auto failed = [&] {
    if (error) *error = rt.last_error;
    return false;
  };
  if (game_id.empty() || !lower_hex64(rom_sha256)) {
    rt.last_error = "Invalid mod target identity";
    return failed();
  }
  if (!scan(rt, rt.last_error)) return failed();
  rt.selection.clear();
  const fs::path state_path = root / "state.toml";
  std::error_code ec;
  // Looks at the entry itself, so a dangling link counts as present and goes to the reader instead
  // of passing for a missing state file. With no file the selection simply stays empty.
  if (fs::exists(fs::symlink_status(state_path, ec))) {
    // Regular files only, opened without waiting: a folder, a named pipe or a device is refused.
    std::string text;
    if (NESZeltra::read_text_file(state_path, std::numeric_limits<uint64_t>::max(), text) !=
        NESZeltra::ReadStatus::ok) {
      rt.last_error = "cannot read mod state";
      return failed();
    }
    std::istringstream in(text);
    read_state_stream(rt, in);
  }
  store_validation(rt, validate(rt));
  rt.loaded = true;
  rt.last_error.clear();
  return true;
}

}  // namespace ZeltraMod
