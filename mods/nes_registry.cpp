// The registries that built-in plugins fill before main, activation, and the locks that keep a
// feature fixed until restart. Registries are function-local statics, so a static constructor
// in any file may register whatever the order of construction.
#include "mods/nes_runtime.h"

namespace NESZeltra {

// Keeps the process-wide plugin registries and answers which features are fixed until restart.
// Registration functions check their arguments and fill the registries;
// mod_runtime_activate_plugins later runs the reset callbacks, then the callbacks of the runtime's
// plan. Each accessor returns a reference to one shared object, so a change made through it is
// seen by every other user. Locks live in the Runtime instead, and
// nes_mod_feature_requires_restart combines them with the selection and the plan.
std::map<std::string, RegisteredPlugin>& registered_plugins() {
  static std::map<std::string, RegisteredPlugin> registry;
  return registry;
}

std::vector<nes_mod_callback>& reset_callbacks() {
  static std::vector<nes_mod_callback> registry;
  return registry;
}

std::set<std::string>& local_only_features() {
  static std::set<std::string> registry;
  return registry;
}

std::map<std::string, std::string>& local_only_plugins() {
  static std::map<std::string, std::string> registry;
  return registry;
}

std::map<std::string, const NESModHdArtworkProvider*>& registered_hd_artwork_providers() {
  static std::map<std::string, const NESModHdArtworkProvider*> registry;
  return registry;
}

void mod_runtime_activate_plugins() {
  Runtime& rt = state();
  if (!rt.loaded) return;
  // Callbacks can set these flags again through nes_mod_set_local_only, so the old ones must go
  // before the first callback runs.
  local_only_features().clear();
  // This list and the plan's plugins are copied before looping, because a callback that registers
  // another or changes the plan could invalidate the iterators. A reset callback added during this
  // pass first runs in the next one.
  const std::vector<nes_mod_callback> resets = reset_callbacks();
  for (const nes_mod_callback cb : resets)
    if (cb) cb();
  const std::vector<ResolvedPlugin> plugins = rt.plan.plugins;
  for (const ResolvedPlugin& p : plugins)
    if (p.callback) p.callback();
}

namespace {

void exclusive_names(const Feature& f, std::set<std::string>& out) {
  out.insert(f.exclusive_groups.begin(), f.exclusive_groups.end());
  // An empty name means no group; inserting it would make two ungrouped features appear to share
  // one.
  if (!f.exclusive_group.empty()) out.insert(f.exclusive_group);
}

}  // namespace

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

int nes_mod_register_activation_plugin(const char* plugin_id, nes_mod_callback callback) {
  if (!plugin_id || !callback) return 0;
  try {
    if (!valid_id(plugin_id)) return 0;
    auto& reg = registered_plugins();
    const auto it = reg.find(plugin_id);
    // Repeating the same id and callback succeeds, while a different callback under a taken id is
    // refused and the first one stays.
    if (it != reg.end() && it->second.callback != callback) return 0;
    reg[plugin_id].callback = callback;
    return 1;
  } catch (...) {
    return 0;
  }
}

int nes_mod_register_reset_callback(nes_mod_callback callback) {
  if (!callback) return 0;
  try {
    auto& list = reset_callbacks();
    for (const nes_mod_callback cb : list)
      if (cb == callback) return 1;
    list.push_back(callback);
    return 1;
  } catch (...) {
    return 0;
  }
}

int nes_mod_register_local_only_plugin(const char* plugin_id, const char* reason) {
  if (!plugin_id) return 0;
  try {
    if (!valid_id(plugin_id)) return 0;
    // A later call for the same id replaces the stored reason.
    local_only_plugins()[plugin_id] = (reason && *reason) ? reason : "local play only";
    return 1;
  } catch (...) {
    return 0;
  }
}

void nes_mod_set_local_only(const char* feature_id, int flag) {
  if (!feature_id || !*feature_id) return;
  try {
    if (flag)
      local_only_features().insert(feature_id);
    else
      local_only_features().erase(feature_id);
  } catch (...) {}
}

// Returns the first flagged feature id in string order, or null when none is flagged. The pointer
// reaches into the set, so it lasts only until that entry is erased or activation clears the set.
const char* nes_mod_local_only_reason(void) {
  const auto& set = local_only_features();
  return set.empty() ? nullptr : set.begin()->c_str();
}

int nes_mod_register_hd_artwork_provider(const NESModHdArtworkProvider* provider) {
  if (!provider || !provider->id || !provider->game_id || !provider->rom_crc32 || !provider->hires_sha1) return 0;
  try {
    if (!valid_id(provider->id) || !valid_id(provider->game_id) || !lower_hex(provider->rom_crc32, 8) ||
        !lower_hex(provider->hires_sha1, 40))
      return 0;
    auto& reg = registered_hd_artwork_providers();
    const auto it = reg.find(provider->id);
    if (it != reg.end()) return it->second == provider ? 1 : 0;
    // The registry stores the caller's pointer, not a copy of the record, so the provider must
    // stay alive as long as the registry is used.
    reg.emplace(provider->id, provider);
    return 1;
  } catch (...) {
    return 0;
  }
}

void nes_mod_lock_feature(const char* package_id, const char* feature_id) {
  if (!package_id || !feature_id) return;
  try {
    state().locked_features.insert({package_id, feature_id});
  } catch (...) {}
}

void nes_mod_lock_hd_pack(void) { state().hd_pack_locked = true; }

// An exact package and feature lock answers 1 at once. Otherwise only a locked HD pack matters:
// the feature is fixed if it owns a pack in its package, or shares an exclusive group with a
// planned feature that uses kHdPackPlugin. Groups {video} and {video, hud} meet at video, giving
// 1.
int nes_mod_feature_requires_restart(const char* package_id, const char* feature_id) {
  if (!package_id || !feature_id) return 0;
  try {
    Runtime& rt = state();
    if (rt.locked_features.count({package_id, feature_id})) return 1;
    if (!rt.hd_pack_locked) return 0;
    const Package* p = selected_package(rt, package_id);
    if (!p) return 0;
    const Feature* f = find_feature(*p, feature_id);
    if (!f) return 0;
    for (const HdPack& h : p->hd_packs)
      if (h.feature == feature_id) return 1;
    std::set<std::string> asked;
    exclusive_names(*f, asked);
    for (const ResolvedPlugin& r : rt.plan.plugins) {
      if (r.plugin_id != kHdPackPlugin) continue;
      const Package* hp = selected_package(rt, r.package_id);
      const Feature* hf = hp ? find_feature(*hp, r.feature_id) : nullptr;
      if (!hf) continue;
      std::set<std::string> groups;
      exclusive_names(*hf, groups);
      for (const std::string& g : asked)
        if (groups.count(g)) return 1;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

// The result points at the runtime's own record, so the caller must not free it; it is null until
// a commit stands and a directory is set.
const NESModHdPack* nes_mod_hd_pack(void) {
  const Runtime& rt = state();
  return (rt.committed && rt.hd_pack.directory) ? &rt.hd_pack : nullptr;
}

const char* nes_mod_runtime_left_out_c(void) { return state().left_out.c_str(); }

void nes_mod_runtime_activate_plugins_c(void) {
  try {
    mod_runtime_activate_plugins();
  } catch (...) {}
}

}  // extern "C"
