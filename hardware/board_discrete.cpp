// Latch boards: NROM, UxROM, CNROM, AxROM.
#include "hardware/board_common.h"

namespace cart {

void discrete_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  // Submapper 2 marks boards whose ROM drives the bus during the write.
  const bool conflict = c.header.submapper == 2;
  const uint8_t v = conflict ? static_cast<uint8_t>(value & prg_rom_byte(address)) : value;
  switch (c.mapper) {
    case 2:
      c.latch = v;
      map_prg16(0, v);
      break;
    case 3:
      c.latch = v;
      map_chr8(v);
      break;
    case 7:
      if (conflict) c.latch = v;
      map_prg32(v & 7u);
      c.mirroring = (v & 0x10) ? HW_MIRROR_SCREEN_UPPER : HW_MIRROR_SCREEN_LOWER;
      break;
    default:
      break;
  }
}

}  // namespace cart
