// Tengen RAMBO-1 (64) and 800037 (158): MMC3-like registers with sixteen bank registers and an
// IRQ counter clocked by PPU A12 or by every fourth CPU cycle, raised after a short delay.
#include "hardware/board_asic.h"
#include "hardware/board_common.h"

namespace cart {

namespace {

// Every CHR window change goes through here so that chr_a17 always holds bit 7 of the bank now
// mapped in that window.
void chr_window(int w, uint8_t bank) {
  map_chr1(w, bank);
  rambo().chr_a17[w & 7] = bank >> 7;
}

void counter_clock() {
  hw_cart_record& c = hw_cart;
  rambo_block& r = rambo();
  // A forced reload sets bit 0 of a nonzero latch, so latch 4 loads 5, while the ordinary reload
  // at zero loads 4 unchanged.
  if (c.irq_reload)
    c.irq_counter = c.irq_latch ? static_cast<uint8_t>(c.irq_latch | 1) : 0;
  else if (c.irq_counter == 0)
    c.irq_counter = c.irq_latch;
  else
    --c.irq_counter;
  c.irq_reload = 0;
  // The interrupt is only scheduled here; rambo_clock counts the delay down and raises irq_out. A
  // pending delay is not restarted.
  if (c.irq_counter == 0 && !c.irq_out && c.irq_enable && !r.irq_delay) r.irq_delay = r.cycle_mode ? 1 : 2;
}

}  // namespace

void rambo_apply() {
  hw_cart_record& c = hw_cart;
  const rambo_block& r = rambo();
  const bool swap = (c.bank_select & 0x40) != 0;
  map_prg8(swap ? 2 : 0, r.reg[6]);
  map_prg8(swap ? 0 : 2, r.reg[15]);
  map_prg8(1, r.reg[7]);
  map_prg8(3, 0xFFFFFFFFu);
  const int k = (c.bank_select & 0x80) ? 4 : 0;
  // With bit 5 set, registers 8 and 9 give the odd windows their own banks. Otherwise registers 0
  // and 1 select even/odd pairs: 5 maps banks 4 and 5.
  if (c.bank_select & 0x20) {
    chr_window(k, r.reg[0]);
    chr_window(k + 1, r.reg[8]);
    chr_window(k + 2, r.reg[1]);
    chr_window(k + 3, r.reg[9]);
  } else {
    chr_window(k, r.reg[0] & 0xFE);
    chr_window(k + 1, r.reg[0] | 1);
    chr_window(k + 2, r.reg[1] & 0xFE);
    chr_window(k + 3, r.reg[1] | 1);
  }
  for (int i = 0; i < 4; ++i) chr_window((k ^ 4) + i, r.reg[2 + i]);
}

void rambo_reset() { rambo_apply(); }

void rambo_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  rambo_block& r = rambo();
  switch (address & 0xE001) {
    case 0x8000:
      c.bank_select = value;
      break;
    case 0x8001:
      r.reg[c.bank_select & 0x0F] = value;
      break;
    case 0xA000:
      c.mirror_reg = value;
      if (c.mapper == 64) c.mirroring = (value & 1) ? HW_MIRROR_HORIZONTAL : HW_MIRROR_VERTICAL;
      return;
    case 0xC000:
      c.irq_latch = value;
      return;
    case 0xC001:
      r.cycle_mode = value & 1;
      // Clearing the prescaler puts the next cycle-mode count on the fourth rambo_clock call from
      // here.
      r.prescaler = 0;
      c.irq_reload = 1;
      return;
    case 0xE000:
      c.irq_enable = 0;
      c.irq_out = 0;
      // A pending delay must be dropped too, or rambo_clock would raise the interrupt after it was
      // acknowledged.
      r.irq_delay = 0;
      return;
    case 0xE001:
      c.irq_enable = 1;
      return;
    default:
      return;
  }
  rambo_apply();
}

void rambo_a12(uint16_t address, uint64_t stamp) {
  hw_cart_record& c = hw_cart;
  if (!(address & 0x1000)) {
    if (c.a12) {
      c.a12 = 0;
      c.a12_low_stamp = stamp;
    }
    return;
  }
  if (c.a12) return;
  c.a12 = 1;
  // A rise counts only after A12 was low for more than 2 stamp units. The edge state above is
  // tracked in cycle mode as well.
  if (rambo().cycle_mode || stamp - c.a12_low_stamp <= 2) return;
  counter_clock();
}

void rambo_clock() {
  rambo_block& r = rambo();
  // The delay runs before the counter, so a delay of 1 set below expires on the next call, not
  // this one.
  if (r.irq_delay && --r.irq_delay == 0) hw_cart.irq_out = 1;
  if (r.cycle_mode) {
    r.prescaler = (r.prescaler + 1) & 3;
    if (r.prescaler == 0) counter_clock();
  }
}

}  // namespace cart
