#include "host/cyc_session_links.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#define CYC_WEAK __attribute__((weak))

CYC_WEAK void cyc_diagnostics_sync() {}
CYC_WEAK bool cyc_diagnostics_active() { return false; }
CYC_WEAK void cyc_diagnostics_frame(uint64_t, uint64_t, uint32_t) {}

namespace {

struct Activation {
  const char* id;
  void (*callback)();
};

// Built on first use: the registering constructors may run in any order.
std::vector<Activation>& activations() {
  static std::vector<Activation> list;
  return list;
}
std::vector<void (*)()>& resets() {
  static std::vector<void (*)()> list;
  return list;
}

}  // namespace

// Without the runtime: the catalog cannot be opened, nothing is selected, registrations are kept in
// order. The signatures are the runtime's own (mods/nes_mod.h), so its definitions replace these.
extern "C" {
CYC_WEAK int nes_mod_runtime_initialize_c(const char*, const char*, const char*) { return 0; }
CYC_WEAK int nes_mod_runtime_set_target_c(const char*) { return 0; }
CYC_WEAK int nes_mod_runtime_commit_c(const char*) { return 0; }
CYC_WEAK int nes_mod_runtime_commit_netplay_c(const char*) { return 0; }
// Nothing is selected, so only the reset callbacks run.
CYC_WEAK void nes_mod_runtime_activate_plugins_c() {
  for (void (*reset)() : resets()) reset();
}
CYC_WEAK const char* nes_mod_runtime_last_error_c() { return "mods are not available in this build"; }
CYC_WEAK void nes_mod_runtime_free_blob_c(uint8_t* buffer) { std::free(buffer); }

CYC_WEAK int nes_mod_register_activation_plugin(const char* id, nes_mod_callback callback) {
  if (!id || !callback) return 0;
  for (const Activation& a : activations())
    if (std::strcmp(a.id, id) == 0) return a.callback == callback;
  activations().push_back(Activation{id, callback});
  return 1;
}

CYC_WEAK int nes_mod_register_reset_callback(nes_mod_callback callback) {
  if (!callback) return 0;
  for (void (*r)() : resets())
    if (r == callback) return 1;
  resets().push_back(callback);
  return 1;
}

CYC_WEAK void nes_mod_lock_feature(const char*, const char*) {}
CYC_WEAK void nes_mod_set_local_only(const char*, int) {}
CYC_WEAK int nes_mod_read_package_file(const char*, const char*, uint8_t** data, uint32_t* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  return 0;
}
}
