// Opening the catalog: scan the installed manifests, read the committed selection tolerantly,
// migrate old options into features, settle every feature's enabled state and validate.
#include <cstdio>
#include <ios>
#include <new>

#include "mods/nes_runtime.h"
#include "mods/toml_subset.h"

namespace NESZeltra {

namespace {

bool fail(Runtime& rt, std::string* error, const std::string& text) {
  rt.last_error = text;
  if (error) *error = text;
  return false;
}

void migrate(Runtime& rt) {
  std::vector<std::string> parts;
  for (const Package* p : catalog_packages(rt))
    for (const Feature& f : p->features) {
      if (f.migrate_from_option.empty() || !reference_parts(f.migrate_from_option, 3, parts)) continue;
      const auto old_pkg = rt.selection.find(parts[0]);
      if (old_pkg == rt.selection.end()) continue;
      const auto old_feat = old_pkg->second.features.find(parts[1]);
      if (old_feat == old_pkg->second.features.end()) continue;
      const auto old_value = old_feat->second.values.find(parts[2]);
      if (old_value == old_feat->second.values.end()) continue;
      const std::string value = old_value->second;
      if (value != "true" && value != "false") continue;
      const bool old_enabled = old_feat->second.enabled;
      const std::map<std::string, std::string> old_values = old_feat->second.values;
      FeatureSelection& now = package_selection(rt, *p).features[f.id];
      if (now.enabled_set) continue;
      now.enabled = old_enabled && value == "true";
      now.enabled_set = true;
      for (const Option& o : p->options) {
        if (o.feature != f.id || now.values.count(o.id)) continue;
        const auto v = old_values.find(o.id);
        if (v != old_values.end() && validate_option_value(o, v->second, nullptr)) now.values[o.id] = v->second;
      }
    }
}

// A stored value the manifest no longer allows would reach the plugins unchecked: the option's
// default stands in, and the user is told which option it was.
void drop_refused_values(Runtime& rt) {
  using zeltra::mods::shown_text;
  for (const Package* p : catalog_packages(rt)) {
    const auto sel = rt.selection.find(p->id);
    if (sel == rt.selection.end()) continue;
    for (const Option& o : p->options) {
      const auto feat = sel->second.features.find(o.feature);
      if (feat == sel->second.features.end()) continue;
      const auto value = feat->second.values.find(o.id);
      std::string why;
      if (value == feat->second.values.end() || validate_option_value(o, value->second, &why)) continue;
      std::fprintf(stderr,
                   "[Mods] %s/%s: option %s: the stored value \"%s\" is not allowed (%s); the default \"%s\" is used\n",
                   p->id.c_str(), o.feature.c_str(), shown_text(o.id).c_str(), shown_text(value->second).c_str(),
                   shown_text(why).c_str(), shown_text(o.default_).c_str());
      feat->second.values.erase(value);
    }
  }
}

void settle(Runtime& rt) {
  for (const Package* p : catalog_packages(rt))
    for (const Feature& f : p->features) {
      FeatureSelection& sel = package_selection(rt, *p).features[f.id];
      if (!sel.enabled_set) sel.enabled = f.default_enabled;
      // A feature whose owner ROM or pack no longer verifies is switched off explicitly, and the
      // user is told why.
      std::vector<Diagnostic> why;
      if (sel.enabled && !feature_resources_valid(rt, *p, f, true, &why)) {
        FeatureSelection& again = package_selection(rt, *p).features[f.id];
        again.enabled = false;
        again.enabled_set = true;
        for (const Diagnostic& d : why)
          std::fprintf(stderr, "[Mods] %s/%s: %s (%s); switched off\n", d.package.c_str(), d.feature.c_str(),
                       zeltra::mods::shown_text(d.message).c_str(), d.code.c_str());
      }
    }
}

}  // namespace

void catalog_drop_refused_values(Runtime& rt) { drop_refused_values(rt); }

// The text of an exception caught at the C boundary: file errors keep the caller's own text,
// anything else says what failed.
std::string caught_text(const char* file_text, const char* action) {
  try {
    throw;
  } catch (const fs::filesystem_error&) {
    return file_text;
  } catch (const std::ios_base::failure&) {
    return file_text;
  } catch (const std::bad_alloc&) {
    return std::string(action) + ": out of memory";
  } catch (const std::exception& e) {
    return std::string(action) + ": " + e.what();
  } catch (...) {
    return std::string(action) + ": unexpected error";
  }
}

void read_state_text(const std::string& text, Selection& selection) {
  enum class Section { none, package, feature, values, resource } section = Section::none;
  std::string pkg, feat, res, key, value, s;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = zeltra::mods::toml_line_text(text.substr(pos, end - pos));
    pos = end + 1;
    if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]") {
      section = line == "[[package]]" ? Section::package : line == "[[feature]]" ? Section::feature : Section::resource;
      pkg.clear();
      feat.clear();
      res.clear();
      continue;
    }
    if (line == "[feature.values]") {
      section = Section::values;
      continue;
    }
    if (!zeltra::mods::toml_key_line(line, key, value)) continue;
    switch (section) {
      case Section::none:
        break;
      case Section::package:
        if (key == "id" && zeltra::mods::parse_string(value, s)) {
          pkg = s;
          selection[pkg];
        } else if (key == "version" && !pkg.empty() && zeltra::mods::parse_string(value, s)) {
          selection[pkg].version = s;
        }
        break;
      case Section::feature:
        if (key == "package_id" && zeltra::mods::parse_string(value, s)) {
          pkg = s;
          selection[pkg];
        } else if (key == "id" && zeltra::mods::parse_string(value, s)) {
          feat = s;
          if (!pkg.empty()) selection[pkg].features[feat];
        } else if (key == "enabled" && !pkg.empty() && !feat.empty()) {
          bool b = false;
          if (zeltra::mods::parse_bool(value, b)) {
            FeatureSelection& f = selection[pkg].features[feat];
            f.enabled = b;
            f.enabled_set = true;
          }
        }
        break;
      case Section::values:
        if (!pkg.empty() && !feat.empty() && zeltra::mods::parse_string(value, s))
          selection[pkg].features[feat].values[key] = s;
        break;
      case Section::resource:
        if (key == "package_id" && zeltra::mods::parse_string(value, s)) {
          pkg = s;
          selection[pkg];
        } else if (key == "id" && !pkg.empty() && zeltra::mods::parse_string(value, s)) {
          res = s;
          selection[pkg].paths[res];
        } else if (key == "path" && !pkg.empty() && !res.empty() && zeltra::mods::parse_string(value, s)) {
          selection[pkg].paths[res] = s;
        } else if (key == "imported" && !pkg.empty() && !res.empty() && zeltra::mods::parse_string(value, s) &&
                   lower_hex(s, 40)) {
          selection[pkg].imported[res] = s;
        }
        break;
    }
  }
}

bool scan(Runtime& rt, std::string& error) {
  rt.packages.clear();
  rt.digest_cache.clear();
  const fs::path packages = rt.root / "packages";
  std::error_code ec;
  fs::create_directories(packages, ec);
  if (ec) {
    error = "cannot create mods directory: " + ec.message();
    return false;
  }
  const auto scan_error = [&](const std::error_code& e) {
    error = "cannot scan mods directory: " + e.message();
    return false;
  };
  fs::directory_iterator outer(packages, ec);
  if (ec) return scan_error(ec);
  for (; outer != fs::directory_iterator(); outer.increment(ec)) {
    if (ec) return scan_error(ec);
    std::error_code type_ec;
    if (!outer->is_directory(type_ec)) continue;
    fs::directory_iterator inner(outer->path(), ec);
    if (ec) return scan_error(ec);
    for (; inner != fs::directory_iterator(); inner.increment(ec)) {
      if (ec) return scan_error(ec);
      if (!inner->is_directory(type_ec)) continue;
      const fs::path manifest = inner->path() / "manifest.toml";
      if (!fs::is_regular_file(manifest, type_ec)) continue;
      Package package;
      if (!read_manifest(manifest, package, &error)) return false;
      if (outer->path().filename().string() != package.id || inner->path().filename().string() != package.version) {
        error = "package directory does not match manifest: " + manifest.string();
        return false;
      }
      package.directory = inner->path();
      rt.packages[package.id][package.version] = std::move(package);
    }
    if (ec) return scan_error(ec);
  }
  if (ec) return scan_error(ec);
  return true;
}

bool mod_runtime_initialize(const fs::path& root, const std::string& game_id, const std::string& rom_crc32,
                            std::string* error) {
  Runtime& rt = state();
  rt = Runtime{};
  rt.root = root;
  rt.game_id = game_id;
  rt.rom_crc32 = rom_crc32;
  if (game_id.empty() || !lower_hex(rom_crc32, 8)) return fail(rt, error, "invalid NES mod target identity");
  std::string text;
  if (!scan(rt, text)) return fail(rt, error, text);
  rt.selection.clear();
  const fs::path state_path = rt.root / "state.toml";
  std::error_code ec;
  const fs::file_status st = fs::status(state_path, ec);
  if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::unknown &&
      st.type() != fs::file_type::none) {
    // A folder, a pipe or a device in its place is refused: the commit could never replace it.
    std::string content;
    const ReadStatus read = read_text_file(state_path, kTextFileLimit, content);
    if (read == ReadStatus::too_large)
      return fail(rt, error, "cannot read mod state: state.toml is larger than 16 MiB");
    if (read != ReadStatus::ok) return fail(rt, error, "cannot read mod state");
    read_state_text(content, rt.selection);
  }
  migrate(rt);
  drop_refused_values(rt);
  settle(rt);
  rt.validation = validate(rt);
  rt.loaded = true;
  rt.last_error.clear();
  return true;
}

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

int nes_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_crc32) {
  try {
    return mod_runtime_initialize(root ? fs::path(root) : fs::path("mods"), game_id ? game_id : "",
                                  rom_crc32 ? rom_crc32 : "", nullptr)
               ? 1
               : 0;
  } catch (...) {
    state().last_error = caught_text("cannot read mod state", "cannot open the mod catalog");
    return 0;
  }
}

int nes_mod_runtime_set_target_c(const char* rom_crc32) {
  try {
    Runtime& rt = state();
    const std::string crc = rom_crc32 ? rom_crc32 : "";
    if (!rt.loaded || !lower_hex(crc, 8)) {
      rt.last_error = "invalid NES mod target identity";
      return 0;
    }
    rt.rom_crc32 = crc;
    settle(rt);
    rt.validation = validate(rt);
    rt.last_error.clear();
    return 1;
  } catch (...) {
    state().last_error = caught_text("cannot read mod state", "cannot retarget the mod catalog");
    return 0;
  }
}

const char* nes_mod_runtime_last_error_c(void) { return state().last_error.c_str(); }

}  // extern "C"
