// The window library links on its own in its tests, probes and fuzz targets; a program with the
// host and the mod runtime links their real definitions over these.
#include "host/cyc_mod_access.h"
#include "mods/nes_mod.h"

#define CHAT_WEAK __attribute__((weak))

CHAT_WEAK int nes_mod_register_activation_plugin(const char*, nes_mod_callback) { return 0; }
CHAT_WEAK int nes_mod_register_reset_callback(nes_mod_callback) { return 0; }

CHAT_WEAK void cyc_mod_regs(cyc_mod_registers* out) {
  if (out) *out = cyc_mod_registers{};
}
CHAT_WEAK uint8_t cyc_mod_peek(uint16_t) { return 0; }
CHAT_WEAK bool cyc_mod_peek_ok(uint16_t, uint8_t* out) {
  if (out) *out = 0;
  return false;
}
CHAT_WEAK bool cyc_mod_poke(uint16_t, uint8_t) { return false; }
// Without the host no routine can run: every call answers that it did not return.
CHAT_WEAK bool cyc_mod_call_commit(uint16_t, cyc_mod_registers*) { return false; }
