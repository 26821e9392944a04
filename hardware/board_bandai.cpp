// Bandai FCG / LZ93D50 (16), LZ93D50 with X24C01 (159), Datach (157) and BA-JUMP2 (153): one
// register set, one CPU-cycle IRQ counter, serial EEPROMs on the control register and the
// Datach barcode reader.
#include <cstring>

#include "hardware/board_asic.h"
#include "hardware/board_common.h"
#include "machine/cyc_machine.h"

namespace cart {

namespace {

constexpr uint8_t kMirror[4] = {HW_MIRROR_VERTICAL, HW_MIRROR_HORIZONTAL, HW_MIRROR_SCREEN_LOWER,
                                HW_MIRROR_SCREEN_UPPER};

// FCG-1/2 boards (16, submapper 4) answer at $6000-$7FFF and load the counter directly; the
// LZ93D50 (submapper 5 and the other boards) answers at $8000-$FFFF and reloads it from a latch.
// Submapper 0 does not say which, so it answers both ways.
inline bool fcg_only() { return hw_cart.mapper == 16 && hw_cart.header.submapper == 4; }
inline bool lz_only() { return hw_cart.mapper != 16 || hw_cart.header.submapper == 5; }

uint16_t eeprom0_size() {
  switch (hw_cart.mapper) {
    case 16: {
      if (hw_cart.header.submapper == 4) return 0;
      const uint32_t nv = hw_cart.header.prg_nvram_size;
      return nv >= 256 ? 256 : nv ? 128 : 0;
    }
    case 157:
      return 256;
    case 159:
      return 128;
    default:
      return 0;
  }
}

void reset_eeprom(eeprom_model& e, uint16_t size) {
  // The stored bytes are the battery's; only the line state starts afresh (lines high, idle).
  std::memset(reinterpret_cast<uint8_t*>(&e) + offsetof(eeprom_model, completion), 0,
              sizeof e - offsetof(eeprom_model, completion));
  e.size = size;
  e.scl = e.sda = 1;
}

void register_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  const int r = address & 0x0F;
  if (r < 8) {
    c.reg[r] = value;
    // Datach: bit 3 of these writes clocks the second EEPROM (the X24C01).
    if (c.mapper == 157) eeprom_lines(eeprom(1), (value >> 3) & 1, (c.ctrl >> 6) & 1, cpu_cycles());
    if (c.mapper == 16 || c.mapper == 159 || c.mapper == 153) bandai_apply();
    return;
  }
  switch (r) {
    case 8:
      c.prg = value;
      break;
    case 9:
      c.mirror_reg = value;
      break;
    case 0xA:
      c.irq_enable = value & 1;
      c.irq_out = 0;
      if (!fcg_only()) c.irq_counter16 = c.irq_latch16;
      // The counter does not move on the cycle after this write.
      c.last_write_cycle = cpu_cycles() + 1;
      return;
    case 0xB:
    case 0xC: {
      const int shift = r == 0xB ? 0 : 8;
      const uint16_t keep = static_cast<uint16_t>(0xFF00 >> shift);
      if (!fcg_only()) c.irq_latch16 = static_cast<uint16_t>((c.irq_latch16 & keep) | value << shift);
      if (!lz_only()) c.irq_counter16 = static_cast<uint16_t>((c.irq_counter16 & keep) | value << shift);
      return;
    }
    case 0xD: {
      c.ctrl = value;
      const uint64_t now = cpu_cycles();
      eeprom_lines(eeprom(0), (value >> 5) & 1, (value >> 6) & 1, now);
      if (c.mapper == 157) eeprom_lines(eeprom(1), eeprom(1).scl, (value >> 6) & 1, now);
      if (c.mapper != 153) return;
      break;
    }
    default:
      return;
  }
  bandai_apply();
}

}  // namespace

void bandai_apply() {
  hw_cart_record& c = hw_cart;
  c.mirroring = kMirror[c.mirror_reg & 3];
  if (c.mapper == 153) {
    const uint32_t outer = (c.reg[c.bank_select & 3] & 1u) << 4;
    map_prg16(0, (c.prg & 0x0Fu) | outer);
    map_prg16(1, outer | 0x0Fu);
    map_chr8(0);
    c.wram_readable = c.wram_writable = (c.ctrl >> 5) & 1;
    return;
  }
  map_prg16(0, c.prg & 0x0Fu);
  map_prg16(1, 0xFFFFFFFFu);
  if (c.mapper == 157) {
    map_chr8(0);
  } else {
    for (int i = 0; i < 8; ++i) map_chr1(i, c.reg[i]);
  }
}

// Every board's power-on resets both serial EEPROM models and the barcode reader, whether
// the board carries them or not (a board without them keeps them idle, sized 0).
void serial_lines_power_on() {
  hw_cart_record& c = hw_cart;
  reset_eeprom(eeprom(0), eeprom0_size());
  reset_eeprom(eeprom(1), c.mapper == 157 ? 128 : 0);
  std::memset(c.barcode, 0, sizeof c.barcode);
}

void bandai_reset() { bandai_apply(); }

int bandai_write_low(uint16_t address, uint8_t value) {
  if (address < 0x6000 || lz_only()) return 0;
  register_write(address, value);
  return 1;
}

void bandai_write(uint16_t address, uint8_t value) {
  if (fcg_only()) return;
  register_write(address, value);
}

uint8_t datach_lines(uint64_t now) {
  const hw_cart_record& c = hw_cart;
  const eeprom_model& e0 = eeprom(0);
  const eeprom_model& e1 = eeprom(1);
  const bool low = (e0.size && e0.out) || (e1.size && e1.out);
  uint8_t v = low ? 0 : 0x10;
  if (c.mapper == 157) {
    cyc_barcode_stream s;
    std::memcpy(&s, c.barcode, sizeof s);
    if (s.period && now >= s.start_cycle) {
      const uint64_t i = (now - s.start_cycle) / s.period;
      if (i < s.modules && i < sizeof s.module && s.module[i]) v |= 0x08;
    }
  }
  return v;
}

int bandai_read(uint16_t address, uint8_t* value) {
  if (address < 0x6000) return -1;
  if (fcg_only() || (!eeprom(0).size && !eeprom(1).size && hw_cart.mapper != 157)) return 0;
  *value = static_cast<uint8_t>((*value & 0xE7) | datach_lines(cpu_cycles()));
  return 1;
}

void bandai_clock() {
  hw_cart_record& c = hw_cart;
  const uint64_t now = cpu_cycles();
  if (c.mapper != 153) {
    eeprom_model& e0 = eeprom(0);
    if (e0.completion) eeprom_commit(e0, now);
    eeprom_model& e1 = eeprom(1);
    if (e1.completion) eeprom_commit(e1, now);
  }
  if (!c.irq_enable || now == c.last_write_cycle) return;
  if (c.irq_counter16-- == 0) c.irq_out = 1;
}

void bandai_watch(uint16_t address) {
  hw_cart_record& c = hw_cart;
  // BA-JUMP2: the CHR register that PPU A10-A11 select drives the outer PRG line.
  const uint8_t sel = (address >> 10) & 3;
  if (sel == (c.bank_select & 3)) return;
  const bool changes = ((c.reg[sel] ^ c.reg[c.bank_select & 3]) & 1) != 0;
  c.bank_select = sel;
  if (changes) bandai_apply();
}

}  // namespace cart
