// The C interface: handles, registries, plan binding, activation and the queries.
#include <cstring>
#include <new>

#include "mods/zmod_runtime.h"
#include "util/zip_archive.h"

namespace ZeltraMod {

// Runs mod plugins through activation and reset, and exposes the runtime to C callers. Activation
// does nothing until the runtime is loaded and a plan is bound; it then runs the reset callbacks
// and calls the planned plugins in order, with active_plugin pointing at the entry being run. The
// zmod_ functions take a handle, and many forward to an internal_mod_ function that works on the
// active runtime. Option, resource and asset queries read through active_plugin, so they return 0
// while it is null. Deactivation drops the frame callbacks before it runs the reset callbacks.
void mod_runtime_deactivate() {
  Runtime& rt = state();
  rt.frame_callbacks.clear();
  // By index: a callback may register further callbacks.
  for (std::size_t i = 0; i < rt.reset_callbacks.size(); ++i)
    if (rt.reset_callbacks[i]) rt.reset_callbacks[i]();
  rt.active_plugin = nullptr;
}

void mod_runtime_activate_plugins() {
  Runtime& rt = state();
  if (!rt.loaded || !rt.plan_bound) return;
  // Frame callbacks last for one activation only, so a plugin has to register its own again from
  // its activation callback. The reset list is kept.
  rt.frame_callbacks.clear();
  for (std::size_t i = 0; i < rt.reset_callbacks.size(); ++i)
    if (rt.reset_callbacks[i]) rt.reset_callbacks[i]();
  // A callback may commit or initialize again through its own handle, which replaces the plan;
  // the list being run is a copy, so the active entry stays valid.
  const std::vector<ResolvedPlugin> plugins = rt.plan.plugins;
  // Clears active_plugin on every way out, including an exception from a callback. The pointer
  // refers to an element of the local list, so it must not outlive this function; being declared
  // after the list, the guard is destroyed before it.
  struct Clear {
    Runtime& rt;
    ~Clear() { rt.active_plugin = nullptr; }
  } clear{rt};
  for (const ResolvedPlugin& plugin : plugins) {
    // Set before the call so that lookups made inside the callback see this plugin's options,
    // resources and directory.
    rt.active_plugin = &plugin;
    if (plugin.callback) plugin.callback();
  }
}

}  // namespace ZeltraMod

using namespace ZeltraMod;

namespace {

// Registering the same id with the same callback again succeeds and changes nothing. A different
// callback for a known id is refused and the first one stays. The null test comes before valid_id
// because a string_view cannot be built from a null pointer.
int register_activation(Runtime& rt, const char* id, Callback callback) {
  if (!id || !callback || !valid_id(id)) return 0;
  auto [it, added] = rt.registered_plugins.try_emplace(id);
  if (added) {
    it->second.callback = callback;
    return 1;
  }
  return it->second.callback == callback ? 1 : 0;
}

// A duplicate counts as success but is not stored twice, so a callback runs once per pass however
// often it is registered.
int add_callback(std::vector<Callback>& list, Callback callback) {
  if (!callback) return 0;
  for (const Callback c : list)
    if (c == callback) return 1;
  list.push_back(callback);
  return 1;
}

// The text must fit together with its terminator: "abc" needs a capacity of 4, and with 3 the
// result is 0 and the buffer is left untouched. Nothing is ever truncated.
int copy_text(const std::string& text, char* buffer, uint32_t capacity) {
  if (text.size() >= capacity) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

int lookup(const char* id, char* buffer, uint32_t capacity, bool resource) {
  return on_active(0, [&](Runtime& rt) {
    if (!rt.active_plugin || !id || !buffer || capacity == 0) return 0;
    const auto& map = resource ? rt.active_plugin->resources : rt.active_plugin->options;
    const auto found = map.find(id);
    // An option set to an empty string is a valid answer, while an empty resource path counts as
    // not found.
    if (found == map.end() || (resource && found->second.empty())) return 0;
    return copy_text(found->second, buffer, capacity);
  });
}

// Expects a digit or a to f, as lower_hex64 guarantees for zmod_bind_plan. For example 'c' gives 2
// + 10 = 12.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return c - 'a' + 10;
}

}  // namespace

extern "C" {

zmod_context zmod_create(void) {
  Runtime* rt = new (std::nothrow) Runtime();
  return reinterpret_cast<zmod_context>(rt);
}

void zmod_destroy(zmod_context context) {
  Runtime* rt = reinterpret_cast<Runtime*>(context);
  if (!rt) return;
  // The active pointer must not be left on a deleted runtime. The slot is per thread, so this
  // resets the calling thread's one.
  if (active_runtime() == rt) active_runtime() = nullptr;
  delete rt;
}

// The returned text belongs to the runtime and is good only until last_error changes or the handle
// is destroyed.
const char* zmod_error(zmod_context context) {
  if (!context) return "Null mod context";
  return reinterpret_cast<Runtime*>(context)->last_error.c_str();
}

int zmod_initialize(zmod_context context, const char* root, const char* game_id, const char* rom_sha256) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_runtime_initialize_c(root, game_id, rom_sha256); });
}

int internal_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_sha256) {
  return on_active(0, [&](Runtime&) {
    // A null root selects the relative folder "mods"; a null game id or hash is passed on as an
    // empty string.
    const fs::path path = root ? path_from_utf8(root) : fs::path("mods");
    return mod_runtime_initialize(path, game_id ? game_id : "", rom_sha256 ? rom_sha256 : "", nullptr) ? 1 : 0;
  });
}

void zmod_identity(zmod_context context, uint8_t out[32]) {
  if (!context || !out) return;
  std::memcpy(out, reinterpret_cast<Runtime*>(context)->identity.data(), 32);
}

// Counts features of the selected version of each package only. zmod_feature_at walks the same
// packages in the same order, so indexes below this count are valid until the packages or the
// selection change.
uint64_t zmod_feature_count(zmod_context context) {
  return on_handle(context, uint64_t{0}, [&](Runtime& rt) {
    uint64_t count = 0;
    for (const auto& [id, versions] : rt.packages) {
      const Package* p = selected_package(rt, id);
      if (p) count += p->features.size();
    }
    return count;
  });
}

int zmod_feature_at(zmod_context context, uint64_t index, zmod_feature_info* out) {
  return on_handle(context, 0, [&](Runtime& rt) {
    if (!out) return 0;
    for (const auto& [id, versions] : rt.packages) {
      const Package* p = selected_package(rt, id);
      if (!p) continue;
      for (const Feature& f : p->features) {
        // The index counts down across packages. With packages of 2 and 3 features, index 3 skips
        // both features of the first and one of the second, then matches the second package's
        // second feature.
        if (index-- != 0) continue;
        out->enabled = feature_enabled(rt, *p, f) ? 1 : 0;
        // These pointers borrow from the stored package, so the caller must copy any text it wants
        // to keep beyond a change to the packages.
        out->package_id = p->id.c_str();
        out->feature_id = f.id.c_str();
        out->name = f.name.c_str();
        out->description = f.description.c_str();
        return 1;
      }
    }
    return 0;
  });
}

uint64_t zmod_diagnostic_count(zmod_context context) {
  return context ? reinterpret_cast<Runtime*>(context)->validation.diagnostics.size() : 0;
}

int zmod_diagnostic_at(zmod_context context, uint64_t index, zmod_diagnostic_info* out) {
  if (!context || !out) return 0;
  const auto& list = reinterpret_cast<Runtime*>(context)->validation.diagnostics;
  // Checked in 64 bits before the cast, so a large index cannot shrink into range where size_t is
  // narrower.
  if (index >= list.size()) return 0;
  const Diagnostic& d = list[static_cast<std::size_t>(index)];
  *out = {d.package.c_str(),       d.feature.c_str(), d.other_package.c_str(),
          d.other_feature.c_str(), d.code.c_str(),    d.message.c_str()};
  return 1;
}

int zmod_enable(zmod_context context, const char* package_id, const char* feature_id, int enabled) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_enable(package_id, feature_id, enabled); });
}

int zmod_option_set(zmod_context context, const char* package_id, const char* feature_id, const char* option_id,
                    const char* value) {
  return on_handle(context, 0,
                   [&](Runtime&) { return internal_mod_set_option(package_id, feature_id, option_id, value); });
}

int zmod_resource_set(zmod_context context, const char* package_id, const char* feature_id, const char* resource_id,
                      const char* path) {
  return on_handle(context, 0, [&](Runtime& rt) {
    if (!package_id || !feature_id || !resource_id || !path) return 0;
    const Package* p = selected_package(rt, package_id);
    if (!p) return 0;
    const Resource* resource = nullptr;
    for (const Resource& r : p->resources)
      if (r.feature == feature_id && r.id == resource_id) {
        resource = &r;
        break;
      }
    if (!resource) {
      rt.last_error = "Unknown feature resource";
      return 0;
    }
    // Indexing creates missing entries, which is why the resource must be found in the manifest
    // first. The path is only recorded here; nothing opens it.
    package_selection(rt, *p).features[feature_id].resources[resource_id] = path;
    rt.last_error.clear();
    return 1;
  });
}

int zmod_bind_plan(zmod_context context, const char* game_id, const char* rom_sha256, const char* identity_hex) {
  return on_handle(context, 0, [&](Runtime& rt) {
    if (!game_id || !*game_id || !rom_sha256 || !identity_hex || !lower_hex64(rom_sha256) ||
        !lower_hex64(identity_hex)) {
      rt.last_error = "Invalid resolved-plan identity";
      return 0;
    }
    // All arguments have been checked by now, so a refused call leaves an earlier binding as it
    // was.
    rt.game_id = game_id;
    rt.rom_sha256 = rom_sha256;
    rt.plan_bound = true;
    // Each pair of digits makes one byte, high digit first: "3f" becomes 3 << 4 | 15 = 63, and 64
    // digits fill the 32 bytes.
    for (int i = 0; i < 32; ++i)
      rt.identity[i] = static_cast<uint8_t>(hex_value(identity_hex[2 * i]) << 4 | hex_value(identity_hex[2 * i + 1]));
    rt.last_error.clear();
    return 1;
  });
}

int zmod_register_plugin(zmod_context context, const char* plugin_id, const char* exclusive, zmod_callback callback) {
  return on_handle(context, 0, [&](Runtime&) {
    if (exclusive && *exclusive) return internal_mod_register_exclusive_plugin(plugin_id, exclusive, callback);
    return internal_mod_register_activation_plugin(plugin_id, callback);
  });
}

// A result of 1 means that a plan was bound, not that a plugin ran: activation also returns
// quietly when the runtime is not loaded.
int zmod_activate(zmod_context context) {
  return on_handle(context, 0, [&](Runtime& rt) {
    if (!rt.plan_bound) return 0;
    mod_runtime_activate_plugins();
    return 1;
  });
}

int zmod_option_get(zmod_context context, const char* option_id, char* buffer, uint32_t capacity) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_option(option_id, buffer, capacity); });
}

int zmod_resource_get(zmod_context context, const char* resource_id, char* buffer, uint32_t capacity) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_resource(resource_id, buffer, capacity); });
}

int zmod_asset_get(zmod_context context, const char* asset_name, char* buffer, uint32_t capacity) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_asset(asset_name, buffer, capacity); });
}

int internal_mod_register_activation_plugin(const char* plugin_id, zmod_callback callback) {
  return on_active(0, [&](Runtime& rt) { return register_activation(rt, plugin_id, callback); });
}

// A plugin already registered with the same callback can gain an exclusive name later. Once set,
// the name can be repeated but not replaced.
int internal_mod_register_exclusive_plugin(const char* plugin_id, const char* exclusive, zmod_callback callback) {
  return on_active(0, [&](Runtime& rt) {
    if (!exclusive || !valid_id(exclusive)) return 0;
    if (!register_activation(rt, plugin_id, callback)) return 0;
    RegisteredPlugin& entry = rt.registered_plugins[plugin_id];
    if (!entry.exclusive.empty() && entry.exclusive != exclusive) return 0;
    entry.exclusive = exclusive;
    return 1;
  });
}

int internal_mod_register_reset_callback(zmod_callback callback) {
  return on_active(0, [&](Runtime& rt) { return add_callback(rt.reset_callbacks, callback); });
}

int internal_mod_register_frame_callback(zmod_callback callback) {
  return on_active(0, [&](Runtime& rt) { return add_callback(rt.frame_callbacks, callback); });
}

int internal_mod_option(const char* option_id, char* buffer, uint32_t capacity) {
  return lookup(option_id, buffer, capacity, false);
}

int internal_mod_resource(const char* resource_id, char* buffer, uint32_t capacity) {
  return lookup(resource_id, buffer, capacity, true);
}

int internal_mod_asset(const char* asset_name, char* buffer, uint32_t capacity) {
  return on_active(0, [&](Runtime& rt) {
    if (!rt.active_plugin || !asset_name || !buffer || capacity == 0) return 0;
    if (!zeltra::mods::safe_archive_name(asset_name)) return 0;
    std::error_code ec;
    // Both paths are made canonical, which resolves links, so the comparison below works on real
    // locations. This also fails for a missing folder or file.
    const fs::path folder = fs::canonical(rt.active_plugin->directory, ec);
    if (ec) return 0;
    const fs::path file = fs::canonical(folder / path_from_utf8(asset_name), ec);
    if (ec || !fs::is_regular_file(file, ec) || ec) return 0;
    const fs::path rel = file.lexically_relative(folder);
    // A file outside the folder has a relative path that starts with "..": from /m/a, the file
    // /m/b/x gives ../b/x. The whole first component is compared, so a name such as "..x" inside
    // the folder still passes.
    if (rel.empty() || *rel.begin() == "..") return 0;
    return copy_text(path_to_utf8(file), buffer, capacity);
  });
}

void internal_mod_runtime_identity_c(uint8_t out[32]) {
  on_active(0, [&](Runtime& rt) {
    if (out) std::memcpy(out, rt.identity.data(), 32);
    return 0;
  });
}

// Reads the slot directly instead of through state(), so having no active runtime gives null and
// not an exception. An empty string means that no error is recorded.
const char* internal_mod_runtime_last_error_c(void) {
  Runtime* rt = active_runtime();
  return rt ? rt->last_error.c_str() : nullptr;
}

void internal_mod_runtime_activate_plugins_c(void) {
  on_active(0, [&](Runtime&) {
    mod_runtime_activate_plugins();
    return 0;
  });
}

void internal_mod_runtime_deactivate(void) {
  on_active(0, [&](Runtime&) {
    mod_runtime_deactivate();
    return 0;
  });
}

void internal_mod_runtime_frame_tick_c(void) {
  on_active(0, [&](Runtime& rt) {
    // The size is read again on each pass: a callback added during the tick still runs in it, and
    // one that deactivates the runtime empties the list and ends the loop.
    for (std::size_t i = 0; i < rt.frame_callbacks.size(); ++i)
      if (rt.frame_callbacks[i]) rt.frame_callbacks[i]();
    return 0;
  });
}

}  // extern "C"
