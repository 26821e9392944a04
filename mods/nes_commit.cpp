// Commit: check the cartridge image against the target, validate with fresh resource checks,
// fix the owner-ROM paths, write state.toml (local play) and keep the plan for activation.
// Online commits leave local-only features out for the session instead of writing the file.
#include <cstdio>
#include <cstring>

#include "mods/nes_runtime.h"
#include "mods/state_file.h"
#include "mods/toml_subset.h"
#include "util/zeltra_digest.h"

namespace NESZeltra {

using zeltra::mods::quote_toml;

namespace {

// Limits the rounds in leave_out_local_only. Each round can uncover features that fail only
// because the round before it switched something off.
constexpr int kLeaveOutPasses = 8;

// Returns false so a caller can write return fail(...). The text goes to rt.last_error even when
// error is null, which is how the C entry points call the commit.
bool fail(Runtime& rt, std::string* error, const std::string& text) {
  rt.last_error = text;
  if (error) *error = text;
  return false;
}

// Switches one feature off for the session. The first call keeps a copy of the full selection and
// sets rt.temporary; later calls must not copy again, or the saved selection would already lack
// the features left out before. The summary grows as "Name (reason), Other (reason)", with the id
// standing in for an empty name.
void leave_one_out(Runtime& rt, const Package& package, const Feature& feature, const std::string& reason) {
  if (!rt.temporary) {
    rt.saved_selection = rt.selection;
    rt.temporary = true;
  }
  rt.left_out_features.insert({package.id, feature.id});
  FeatureSelection& f = package_selection(rt, package).features[feature.id];
  f.enabled = false;
  f.enabled_set = true;
  if (!rt.left_out.empty()) rt.left_out += ", ";
  rt.left_out += (feature.name.empty() ? feature.id : feature.name) + " (" + reason + ")";
}

// Works in two stages: first it drops enabled features that use a local-only plugin, then it
// validates repeatedly and drops features that fail because of it. If the first stage drops
// nothing, the second does not run, and ordinary conflicts are left for the commit to report.
void leave_out_local_only(Runtime& rt) {
  const auto& local = local_only_plugins();
  bool any = false;
  for (const Package* p : catalog_packages(rt))
    for (const Feature& f : p->features) {
      if (!feature_enabled(rt, *p, f)) continue;
      for (const PluginRef& ref : f.plugins) {
        const auto it = local.find(ref.id);
        if (it == local.end()) continue;
        leave_one_out(rt, *p, f, it->second);
        any = true;
        // One local-only plugin is enough; going on would list the same feature twice when it uses
        // two of them.
        break;
      }
    }
  // For example, if A needs B and B needs a dropped feature, one round may report only B and the
  // next one A. If errors remain after the last round, the validation in mod_runtime_commit_plan
  // refuses the commit.
  for (int pass = 0; any && pass < kLeaveOutPasses; ++pass) {
    const Validation v = validate(rt);
    if (v.ok) break;
    bool left = false;
    for (const Diagnostic& d : v.diagnostics) {
      const Package* p = selected_package(rt, d.package);
      const Feature* f = p ? find_feature(*p, d.feature) : nullptr;
      // Several diagnostics can name the same feature, so one already switched off in this round
      // is skipped. Diagnostics that match no known feature cannot be solved here.
      if (!f || !feature_enabled(rt, *p, *f)) continue;
      leave_one_out(rt, *p, *f, "needs a feature left out");
      left = true;
    }
    // Nothing changed in this round, so another validation would give the same diagnostics.
    if (!left) break;
  }
  if (!rt.left_out.empty())
    std::fprintf(stderr, "[Mods] left out of this online session (local only): %s\n", rt.left_out.c_str());
}

// Compares the CRC-32 of the image contents with the catalog target. A 16-byte iNES or FDS header
// is skipped first, so it has no part in the checksum; a disk image without a header is hashed
// from its first byte.
bool check_image(Runtime& rt, const fs::path& image, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string text;
  if (!read_file(image, bytes, text)) return fail(rt, error, text);
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();
  // The size must exceed 16, so a file that holds only a header is refused instead of being hashed
  // as zero bytes.
  const bool headered = size > 16 && (std::memcmp(data, "NES\x1a", 4) == 0 || std::memcmp(data, "FDS\x1a", 4) == 0);
  const bool bare_disk = size > 14 && std::memcmp(data, "\x01*NINTENDO-HVC*", 15) == 0;
  if (headered) {
    data += 16;
    size -= 16;
  } else if (!bare_disk) {
    return fail(rt, error, "selected image is not a valid iNES ROM or FDS disk image");
  }
  char hex[9];
  // The text has eight lowercase digits with leading zeros, so 0x1a2b becomes "00001a2b".
  // rt.rom_crc32 must have the same form, because the comparison is by exact text.
  std::snprintf(hex, sizeof hex, "%08x", crc32_compute(data, size));
  if (rt.rom_crc32 != hex) return fail(rt, error, "The selected ROM does not match this mod catalog target.");
  return true;
}

// Names the source of the HD pack as "package:version:feature", or gives an empty string when no
// resolved plugin is the HD pack plugin. A new version or another feature therefore counts as a
// different pack.
std::string hd_pack_key(Runtime& rt, const Validation& v) {
  std::string key;
  for (const ResolvedPlugin& r : v.plugins) {
    if (r.plugin_id != kHdPackPlugin) continue;
    if (const Package* p = selected_package(rt, r.package_id)) key = p->id + ":" + p->version + ":" + r.feature_id;
  }
  return key;
}

}  // namespace

// Writes the high half of each byte first, so 0xaf becomes "af" and 32 bytes give 64 characters.
std::string hex32(const uint8_t digest[32]) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 15]);
  }
  return out;
}

// Serializes the selection as TOML. The order of the lines matters: [feature.values] belongs to
// the latest [[feature]], so it must follow that feature's own keys and come before the next
// table. Resources with an empty path are not written, and neither is their import digest.
std::string state_text(const Selection& selection) {
  std::string out = "format_version = 1\n";
  for (const auto& [id, pkg] : selection)
    out += "\n[[package]]\nid = " + quote_toml(id) + "\nversion = " + quote_toml(pkg.version) + "\n";
  for (const auto& [id, pkg] : selection) {
    for (const auto& [fid, f] : pkg.features) {
      out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(fid) +
             "\nenabled = " + (f.enabled ? "true" : "false") + "\n";
      if (f.values.empty()) continue;
      out += "\n[feature.values]\n";
      for (const auto& [oid, value] : f.values) out += oid + " = " + quote_toml(value) + "\n";
    }
    for (const auto& [rid, path] : pkg.paths) {
      if (path.empty()) continue;
      out += "\n[[resource]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(rid) +
             "\npath = " + quote_toml(path) + "\n";
      const auto imp = pkg.imported.find(rid);
      if (imp != pkg.imported.end()) out += "imported = " + quote_toml(imp->second) + "\n";
    }
  }
  return out;
}

std::string effective_set_text(Runtime& rt) {
  const auto& local = local_only_plugins();
  std::string out;
  for (const Package* p : catalog_packages(rt))
    for (const Feature& f : p->features) {
      if (!feature_enabled(rt, *p, f)) continue;
      bool local_only = false;
      for (const PluginRef& ref : f.plugins) local_only = local_only || local.count(ref.id);
      if (local_only) continue;
      // The map sorts options by id, so the order in which a package declares them does not change
      // the text.
      std::map<std::string, const Option*> options;
      for (const Option& o : p->options)
        if (o.feature == f.id) options.emplace(o.id, &o);
      out += p->id + "@" + p->version + "/" + f.id;
      for (const auto& [oid, o] : options) out += " " + oid + "=" + option_value(rt, *p, f, *o);
      out += "\n";
    }
  return out.empty() ? "(none)\n" : out;
}

// Returns from the session's reduced selection to the saved one.
void end_temporary(Runtime& rt) {
  if (!rt.temporary) return;
  // Paths set during the session are copied over before the saved selection replaces the current
  // one; otherwise they would be lost with it.
  for (const auto& [id, pkg] : rt.selection) rt.saved_selection[id].paths = pkg.paths;
  rt.selection = std::move(rt.saved_selection);
  rt.saved_selection.clear();
  rt.temporary = false;
  rt.left_out_features.clear();
  // The last validation described the reduced selection, so it is redone for the restored one.
  rt.validation = validate(rt);
}

// Runs the whole commit for both kinds of play. With no catalog loaded there is nothing to commit
// and it reports success. Once the old plan has been cleared, a refusal leaves rt.committed false,
// so the earlier plan does not come back.
bool mod_runtime_commit_plan(const fs::path& image, std::string* error, bool local) {
  Runtime& rt = state();
  if (!rt.loaded) return true;
  // Must come first, so that validation and state.toml use the player's full selection and not the
  // one reduced for an online session.
  if (local && rt.temporary) end_temporary(rt);
  // A locked HD pack cannot be swapped. This check comes before the old plan is cleared, so
  // refusing the change leaves that plan in force.
  if (rt.hd_pack_locked) {
    const Validation scratch = validate(rt);
    if (hd_pack_key(rt, scratch) != rt.hd_pack_source)
      return fail(rt, error, "Change the HD pack in the launcher, then restart the game.");
  }
  rt.plan = Validation{};
  rt.committed_set.clear();
  rt.committed_rom_paths.clear();
  if (!rt.hd_pack_locked) {
    rt.hd_pack_source.clear();
    rt.hd_pack_directory.clear();
    rt.hd_pack_patch.clear();
    rt.hd_pack_extra.clear();
    rt.hd_pack = NESModHdPack{};
  }
  rt.committed = false;
  rt.left_out.clear();
  rt.left_out_features.clear();

  // Must run before the validation below, so that the plan is built from the reduced selection.
  if (!local) leave_out_local_only(rt);
  // An empty image path skips the check.
  if (!image.empty() && !check_image(rt, image, error)) return false;
  // Without this, validation could reuse stored results, such as those verify_hd_source keeps, for
  // files that have changed since.
  rt.resource_cache.clear();
  rt.validation = validate(rt);
  if (!rt.validation.ok) {
    for (const Diagnostic& d : rt.validation.diagnostics)
      std::fprintf(stderr, "[Mods] %s/%s: %s (%s)\n", d.package.c_str(), d.feature.c_str(), d.message.c_str(),
                   d.code.c_str());
    return fail(rt, error, "Resolve the highlighted mod conflicts before Play.");
  }
  std::string text;
  if (!snapshot_committed_external_rom_paths(rt, rt.validation, text)) return fail(rt, error, text);
  if (!rt.hd_pack_locked) {
    bool has_pack = false;
    for (const ResolvedPlugin& r : rt.validation.plugins) has_pack = has_pack || r.plugin_id == kHdPackPlugin;
    if (has_pack && !snapshot_hd_pack(rt, rt.validation, image, text)) {
      // The ROM paths were already fixed above, so they are dropped again along with the failed
      // commit.
      rt.committed_rom_paths.clear();
      return fail(rt, error, text);
    }
  }
  if (local) {
    std::error_code ec;
    fs::create_directories(rt.root, ec);  // a failure shows as the writer's own refusal
    const std::string content = state_text(rt.selection);
    // A file over the reader's limit would keep the catalog from opening next time.
    if (content.size() > kTextFileLimit) text = "cannot write mod state: the selection is larger than 16 MiB";
    // The size is tested again so that an oversized selection never reaches the writer and the
    // message set above is kept.
    if (content.size() > kTextFileLimit ||
        !zeltra::mods::write_state_file((rt.root / "state.toml").string(), content, text)) {
      rt.committed_rom_paths.clear();
      rt.hd_pack = NESModHdPack{};
      return fail(rt, error, text);
    }
  }
  // The plan is published only after every step that can refuse, including the file write, has
  // succeeded.
  rt.plan = rt.validation;
  rt.committed_set = effective_set_text(rt);
  rt.committed = true;
  rt.last_error.clear();
  return true;
}

bool mod_runtime_commit(const fs::path& image, std::string* error) {
  return mod_runtime_commit_plan(image, error, true);
}

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

// Exceptions are turned into 0 and rt.last_error here, because they must not cross into C callers.
// A null path becomes an empty one, which skips the image check.
int nes_mod_runtime_commit_c(const char* image_path) {
  try {
    return mod_runtime_commit_plan(image_path ? fs::path(image_path) : fs::path(), nullptr, true) ? 1 : 0;
  } catch (...) {
    state().last_error = caught_text("cannot write mod state", "cannot commit the mod selection");
    return 0;
  }
}

// Same contract as nes_mod_runtime_commit_c, but local is false: local-only features are left out
// and state.toml is not written.
int nes_mod_runtime_commit_netplay_c(const char* image_path) {
  try {
    return mod_runtime_commit_plan(image_path ? fs::path(image_path) : fs::path(), nullptr, false) ? 1 : 0;
  } catch (...) {
    state().last_error = caught_text("cannot write mod state", "cannot commit the mod selection");
    return 0;
  }
}

}  // extern "C"
