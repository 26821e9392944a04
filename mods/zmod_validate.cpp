// Validation of the selection (targets, requirements, resources on disk, plugin claims), the
// file digest and the two edits.
#include <cstdio>
#include <memory>

#include "mods/zmod_runtime.h"
#include "util/zeltra_digest.h"

namespace ZeltraMod {

// Writes two lowercase digits per byte, high half first: 0xA5 gives "a5", and a 32-byte digest
// gives 64 characters.
std::string hex_digest(const std::uint8_t* digest, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// Hashes the file in pieces, so its size does not affect memory use. `out` is written only on
// success, and `error` may be null.
bool sha256_file(const fs::path& path, std::string& out, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (error) *error = "Cannot read original image or resource";
    return false;
  }
  zmod_sha256_ctx ctx;
  zmod_sha256_init(&ctx);
  std::vector<std::uint8_t> buffer(65536);
  while (true) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0) zmod_sha256_update(&ctx, buffer.data(), n);
    // A short read means end of file or an error; the test after the loop tells which. A file of
    // exactly 65536 bytes takes a second read that returns 0.
    if (n < buffer.size()) break;
  }
  // Without this test a read that broke off would yield the digest of a truncated file.
  if (std::ferror(file.get()) || !std::feof(file.get())) {
    if (error) *error = "Original image or resource read failed";
    return false;
  }
  std::uint8_t digest[32];
  zmod_sha256_final(&ctx, digest);
  out = hex_digest(digest, 32);
  return true;
}

// Creates the entry on first use and ties it to this package's version; a version already stored
// is kept. The reference survives later insertions, because map nodes do not move.
PackageSelection& package_selection(Runtime& rt, const Package& package) {
  PackageSelection& sel = rt.selection[package.id];
  if (sel.version.empty()) sel.version = package.version;
  return sel;
}

// Even a query adds an entry for the package and the feature, which is why the runtime cannot be
// const here.
FeatureSelection& feature_selection(Runtime& rt, const Package& package, const Feature& feature) {
  return package_selection(rt, package).features[feature.id];
}

bool feature_enabled(Runtime& rt, const Package& package, const Feature& feature) {
  // The local name hides the filesystem alias `fs` until the end of the function.
  FeatureSelection& fs = feature_selection(rt, package, feature);
  // The default is copied in without setting enabled_set, so it is read from the manifest again on
  // the next call and does not turn into an explicit choice.
  if (!fs.enabled_set) fs.enabled = feature.default_enabled;
  return fs.enabled;
}

std::string resource_path(Runtime& rt, const Package& package, const Feature& feature, const Resource& resource) {
  const FeatureSelection& fs = feature_selection(rt, package, feature);
  // Uses find() because operator[] would store an empty path for each resource that is merely
  // asked about.
  const auto found = fs.resources.find(resource.id);
  return found == fs.resources.end() ? std::string() : found->second;
}

namespace {

// The failure text of one resource, empty when it passes.
std::string check_resource(Runtime& rt, const Package& package, const Feature& feature, const Resource& r) {
  const std::string text = resource_path(rt, package, feature, r);
  const bool folder = resource_is_directory(r);
  if (text.empty()) {
    // An optional resource may be left out, but once a path is selected it has to pass the same
    // checks as a required one.
    if (!r.required) return {};
    return folder ? "Required: select a folder" : "Required: select a file";
  }
  // Text that is not UTF-8 throws here and leaves validate() as an exception, not as a diagnostic.
  const fs::path path = path_from_utf8(text);
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (folder) {
    if (ec || !fs::is_directory(st)) return "Folder not found";
  } else {
    if (ec || !fs::is_regular_file(st)) return "File not found";
    // The size is compared before the hash, so a file of the wrong length is turned down without
    // being read.
    if (r.size != 0) {
      const std::uintmax_t size = fs::file_size(path, ec);
      if (ec || size != static_cast<std::uintmax_t>(r.size)) return "File size does not match";
    }
  }
  if (!r.sha256.empty()) {
    std::string digest;
    // No error text is requested: an unreadable file and different content give the same message.
    if (!sha256_file(path, digest, nullptr) || digest != r.sha256) return "Resource SHA-256 does not match";
  }
  return {};
}

}  // namespace

// Computes the result from scratch and leaves rt.validation alone; callers pass the result to
// store_validation(). The selection can still gain entries through the helpers used here.
Validation validate(Runtime& rt) {
  Validation result;
  // One holder per claim key. The first feature to reach a key keeps it, in order of package id
  // and then manifest order.
  std::map<std::string, ResolvedPlugin> claims;
  auto add = [&](const Package& p, const Feature& f, std::string code, std::string message) {
    result.diagnostics.push_back({p.id, f.id, {}, {}, std::move(code), std::move(message)});
  };
  for (const auto& [package_id, versions] : rt.packages) {
    const Package* package = selected_package(rt, package_id);
    if (!package || package->features.empty()) continue;
    const Package& p = *package;
    for (const Feature& f : p.features) {
      if (!feature_enabled(rt, p, f)) continue;
      bool target = false;
      // A package that lists no targets supports no ROM, since `target` starts out false.
      for (const Target& t : p.targets) target = target || (t.game_id == rt.game_id && t.rom_sha256 == rt.rom_sha256);
      if (!target) {
        add(p, f, "target:" + rt.game_id, "This feature does not support the selected stock ROM.");
        // With the wrong ROM the other checks are skipped, so the feature yields this one
        // diagnostic and claims no plugins.
        continue;
      }
      for (const std::string& req : f.requires_) {
        // "core/map" splits into package "core" and feature "map". Without a slash the whole text
        // is the package id and the feature id is empty.
        const std::size_t slash = req.find('/');
        const std::string other_id = req.substr(0, slash);
        const std::string other_feature = slash == std::string::npos ? std::string() : req.substr(slash + 1);
        const Package* other = selected_package(rt, other_id);
        const Feature* of = other ? find_feature(*other, other_feature) : nullptr;
        // Only the enabled state of the other feature counts here; its own problems are reported
        // when the loop reaches it. Nothing is followed further, so features that require each
        // other cause no endless loop.
        if (!of || !feature_enabled(rt, *other, *of)) add(p, f, "requires:" + req, "Required feature is not enabled.");
      }
      for (const Resource& r : p.resources) {
        if (r.feature != f.id) continue;
        std::string failure = check_resource(rt, p, f, r);
        if (!failure.empty()) add(p, f, "resource:" + r.id, std::move(failure));
      }
      for (const std::string& plugin_id : f.plugins) {
        const auto reg = rt.registered_plugins.find(plugin_id);
        if (reg == rt.registered_plugins.end() || !reg->second.callback) {
          add(p, f, "plugin:" + plugin_id, "The executable does not provide this trusted plugin.");
          continue;
        }
        ResolvedPlugin rp;
        rp.plugin_id = plugin_id;
        rp.package_id = p.id;
        rp.feature_id = f.id;
        rp.callback = reg->second.callback;
        const FeatureSelection& fs = feature_selection(rt, p, f);
        for (const Option& o : p.options) {
          if (o.feature != f.id) continue;
          const auto v = fs.values.find(o.id);
          // A stored choice wins over the manifest's default, so the callback's options hold a
          // value for each option of the feature.
          rp.options[o.id] = v == fs.values.end() ? o.default_value : v->second;
        }
        rp.directory = p.directory;
        for (const Resource& r : p.resources)
          if (r.feature == f.id) rp.resources[r.id] = resource_path(rt, p, f, r);
        // Two plugins with the exclusive text "hud" both get "exclusive:hud" and collide. The
        // prefixes keep a plugin whose id is "hud" apart from that text.
        const std::string key =
            reg->second.exclusive.empty() ? "plugin:" + plugin_id : "exclusive:" + reg->second.exclusive;
        const auto held = claims.find(key);
        if (held != claims.end()) {
          const std::string message = "Two enabled features claim the same plugin or exclusive resource.";
          // The conflict is reported twice with the sides swapped, so each feature shows it under
          // its own name. The later claim is then dropped and the first stays.
          result.diagnostics.push_back({p.id, f.id, held->second.package_id, held->second.feature_id, key, message});
          result.diagnostics.push_back({held->second.package_id, held->second.feature_id, p.id, f.id, key, message});
          continue;
        }
        claims.emplace(key, std::move(rp));
      }
    }
  }
  result.ok = result.diagnostics.empty();
  // The map hands the plugins over sorted by key, so those with an "exclusive:" key come before
  // those with a "plugin:" key.
  for (auto& [key, rp] : claims) result.plugins.push_back(std::move(rp));
  return result;
}

// The old plugins and diagnostics are destroyed here, so pointers into them must not be kept
// across an edit.
void store_validation(Runtime& rt, Validation result) { rt.validation = std::move(result); }

}  // namespace ZeltraMod

using namespace ZeltraMod;

// Returns 1 once the choice is stored, even if validation then reports problems; those are in
// rt.validation.
extern "C" int internal_mod_enable(const char* package_id, const char* feature_id, int enabled) {
  return on_active(0, [&](Runtime& rt) {
    if (!package_id || !feature_id) return 0;
    const Package* p = selected_package(rt, package_id);
    const Feature* f = p ? find_feature(*p, feature_id) : nullptr;
    if (!f) {
      rt.last_error = "Unknown package feature.";
      return 0;
    }
    FeatureSelection& fs = feature_selection(rt, *p, *f);
    // Marks switching off as a choice too; otherwise a feature enabled by default would come back
    // on at the next query.
    fs.enabled_set = true;
    fs.enabled = enabled != 0;
    // Runs over the whole selection, because one switch can affect requirements and claims of
    // other features. This hashes selected files again where a digest is declared.
    store_validation(rt, validate(rt));
    rt.last_error.clear();
    return 1;
  });
}

extern "C" int internal_mod_set_option(const char* package_id, const char* feature_id, const char* option_id,
                                       const char* value) {
  return on_active(0, [&](Runtime& rt) {
    if (!package_id || !feature_id || !option_id || !value) return 0;
    const Package* p = selected_package(rt, package_id);
    const Option* option = nullptr;
    if (p)
      for (const Option& o : p->options)
        if (o.feature == feature_id && o.id == option_id) {
          option = &o;
          break;
        }
    if (!option) {
      rt.last_error = "Unknown feature option.";
      return 0;
    }
    // Checked before the selection is touched, so a refused value leaves no new entry behind.
    if (!validate_option_value(*option, value, &rt.last_error)) return 0;
    PackageSelection& ps = package_selection(rt, *p);
    ps.features[feature_id].values[option_id] = value;
    store_validation(rt, validate(rt));
    rt.last_error.clear();
    return 1;
  });
}
