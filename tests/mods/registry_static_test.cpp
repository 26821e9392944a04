// Registers from a static constructor in a file of its own, before main runs, so the registry
// test can check that registration works whatever the order of construction.
#include "mods/nes_mod.h"

namespace {

void static_plugin() {}
void static_reset() {}

struct StaticRegistration {
  StaticRegistration() {
    nes_mod_register_activation_plugin("test.r.static-plugin", static_plugin);
    nes_mod_register_reset_callback(static_reset);
  }
} registration;

}  // namespace

nes_mod_callback registry_test_static_plugin() { return static_plugin; }
