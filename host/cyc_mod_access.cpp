/*
 * Gives cheats and frame reports direct access to the live CPU registers and console memory,
 * outside the emulated bus. Register reads and writes convert between the CPU's separate flags and
 * one packed status byte. Pokes go through watched_store, so compiled code held in RAM learns of a
 * change before it happens.
 */
#include "host/cyc_mod_access.h"

#include "hardware/hw_mapper.h"
#include "machine/cpu6502.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"

void cyc_mod_regs(cyc_mod_registers* out) {
  if (!out) return;
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  out->p = uint8_t((cpu.n & 1) << 7 | (cpu.v & 1) << 6 | 0x20 | (cpu.d & 1) << 3 | (cpu.i & 1) << 2 | (cpu.z & 1) << 1 |
                   (cpu.c & 1));
  out->reserved = 0;
  out->pc = cpu.pc;
}

void cyc_mod_set_regs(const cyc_mod_registers* in) {
  if (!in) return;
  cpu.a = in->a;
  cpu.x = in->x;
  cpu.y = in->y;
  cpu.s = in->s;
  cpu.c = in->p & 1;
  cpu.z = (in->p >> 1) & 1;
  cpu.i = (in->p >> 2) & 1;
  cpu.d = (in->p >> 3) & 1;
  cpu.v = (in->p >> 6) & 1;
  cpu.n = (in->p >> 7) & 1;
}

uint8_t cyc_mod_peek(uint16_t address) {
  uint8_t v = 0;
  return cyc_debug_peek(address, &v) ? v : 0;
}

bool cyc_mod_peek_ok(uint16_t address, uint8_t* out) {
  uint8_t v = 0;
  const bool ok = cyc_debug_peek(address, &v) != 0;
  // Written even when the peek fails, so callers must test the result.
  if (out) *out = v;
  return ok;
}

namespace {

// A byte that a compiled RAM view holds as code is announced before it changes.
void watched_store(uint8_t* byte, uint32_t watch_index, uint8_t value) {
  if (watch_index < HW_CODE_WATCH_BYTES && hw_code_watch[watch_index] && *byte != value && hw_code_write)
    hw_code_write(watch_index, value);
  *byte = value;
}

}  // namespace

bool cyc_mod_poke(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    const uint32_t off = address & 0x7FF;
    watched_store(&hw.ram[off], off, value);
    return true;
  }
  hw_cart_record& c = hw_cart;
  if (c.mapper == 20) {
    if (address < 0x6000 || address > 0xDFFF) return false;
    const uint32_t off = address - 0x6000u;
    // $6000 maps to watch index 0x800, just after CPU RAM.
    watched_store(&c.prg_ram[off], address - 0x5800u, value);
    return true;
  }
  if (address < 0x6000 || address > 0x7FFF || !c.prg_ram_present || !c.prg_ram_size) return false;
  // Follows the current RAM bank: $6123 with bank offset 0x2000 and 0x8000 bytes of RAM gives
  // 0x2123, watched at 0x2923.
  const uint32_t off = uint32_t((uint64_t(address & 0x1FFF) + c.prg_ram_offset) % c.prg_ram_size);
  if (off <= 0x7FFF)
    watched_store(&c.prg_ram[off], 0x800 + off, value);
  else
    c.prg_ram[off] = value;
  return true;
}
