// Irem G-101 (32) and H3001 (65). CHR registers are vrc_chr[0..7].
#include "hardware/board_asic.h"
#include "hardware/board_common.h"

namespace cart {

namespace {
// Oversized bank numbers rely on map_prg4 masking with prg_pages - 1. With 32 pages, kLast doubles
// to pages 30 and 31, and kSecondLast to 28 and 29, whatever the image size, provided the page
// count is a power of two.
constexpr uint32_t kLast = 0xFFFFFFFFu;
constexpr uint32_t kSecondLast = 0xFFFFFFFEu;
}  // namespace

void irem_g101_apply() {
  hw_cart_record& c = hw_cart;
  const bool sub1 = c.header.submapper == 1;
  // Submapper 1 ignores ctrl altogether: the PRG layout stays unswapped and mirroring stays
  // one-screen. Otherwise bit 1 trades the reg[0] bank at $8000 with the second-last bank at
  // $C000.
  const bool swap = (c.ctrl & 2) && !sub1;
  map_prg8(swap ? 2 : 0, c.reg[0] & 0x1Fu);
  map_prg8(swap ? 0 : 2, kSecondLast);
  map_prg8(1, c.reg[1] & 0x1Fu);
  map_prg8(3, kLast);
  for (int i = 0; i < 8; ++i) map_chr1(i, c.vrc_chr[i]);
  c.mirroring = sub1 ? HW_MIRROR_SCREEN_UPPER : ((c.ctrl & 1) ? HW_MIRROR_HORIZONTAL : HW_MIRROR_VERTICAL);
}

void irem_h3001_apply() {
  hw_cart_record& c = hw_cart;
  const bool high = (c.ctrl & 0x80) != 0;
  map_prg8(high ? 2 : 0, c.reg[0]);
  map_prg8(high ? 0 : 2, kSecondLast);
  map_prg8(1, c.reg[1]);
  map_prg8(3, kLast);
  for (int i = 0; i < 8; ++i) map_chr1(i, c.vrc_chr[i]);
  constexpr uint8_t kMirror[4] = {HW_MIRROR_VERTICAL, HW_MIRROR_SCREEN_LOWER, HW_MIRROR_HORIZONTAL,
                                  HW_MIRROR_SCREEN_LOWER};
  // Only the top two bits count: $80 gives index 2, horizontal, while $40 and $C0 both give the
  // lower screen.
  c.mirroring = kMirror[(c.mirror_reg >> 6) & 3];
}

void irem_reset() {
  if (hw_cart.mapper == 32) {
    irem_g101_apply();
    return;
  }
  irem_h3001_apply();
}

void irem_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (c.mapper == 32) {
    switch (address & 0xF000) {
      case 0x8000:
        c.reg[0] = value;
        break;
      case 0x9000:
        c.ctrl = value;
        break;
      case 0xA000:
        c.reg[1] = value;
        break;
      case 0xB000:
        c.vrc_chr[address & 7] = value;
        break;
      default:
        return;
    }
    irem_g101_apply();
    return;
  }
  switch (address & 0xF000) {
    case 0x8000:
      c.reg[0] = value;
      break;
    case 0xA000:
      c.reg[1] = value;
      break;
    case 0xB000:
      c.vrc_chr[address & 7] = value;
      break;
    case 0x9000:
      // $9000 PRG mode, $9001 mirroring, $9003 enable, $9004 reload, $9005/6 reload value.
      switch (address & 7) {
        case 0:
          c.ctrl = value;
          break;
        case 1:
          c.mirror_reg = value;
          break;
        case 3:
          // Enabling or disabling leaves the count where it stands but drops a pending IRQ. The
          // IRQ cases return early because they change no mapping.
          c.irq_enable = value >> 7;
          c.irq_out = 0;
          return;
        case 4:
          c.irq_counter16 = c.irq_latch16;
          c.irq_out = 0;
          return;
        case 5:
          // Latch writes never disturb a running count; only $9004 copies the latch over.
          c.irq_latch16 = static_cast<uint16_t>((c.irq_latch16 & 0x00FF) | value << 8);
          return;
        case 6:
          c.irq_latch16 = static_cast<uint16_t>((c.irq_latch16 & 0xFF00) | value);
          return;
        default:
          return;
      }
      break;
    default:
      return;
  }
  irem_h3001_apply();
}

void irem_h3001_clock() {
  hw_cart_record& c = hw_cart;
  // Zero is a resting state, so a reload of N raises the IRQ on the Nth enabled clock, once, and a
  // reload of 0 raises none.
  if (!c.irq_enable || c.irq_counter16 == 0) return;
  if (--c.irq_counter16 == 0) c.irq_out = 1;
}

}  // namespace cart
