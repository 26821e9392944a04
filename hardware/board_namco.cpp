// Namco 163 (19) and Namco 175 / 340 (210).
#include "hardware/board_asic.h"
#include "hardware/board_common.h"
#include "hardware/hw_ppu.h"

namespace cart {

namespace {

// Writes at $8000 and above store bank numbers, and namco_apply turns them into PRG slots, CHR
// pages and RAM flags. Nametable registers are looked up at fetch time by namco_nt_read and
// namco_nt_a10, so changing them needs no rebuild. Below $6000, namco_write_low and namco_read
// share the internal-RAM data port and the interrupt counter that namco_clock advances. CHR pages
// that show nametable RAM are flagged in chr_is_ciram, because their chr_off then indexes CIRAM
// rather than CHR memory.
constexpr uint32_t kLast = 0xFFFFFFFFu;
// The 163's internal RAM lives in the ExRAM area (no other board of this family uses it);
// its address port is the board scratch byte: bits 0-6 address, bit 7 auto-increment.
constexpr uint32_t kRamSize = 128;

bool ram_write_allowed(uint16_t address) {
  // $F800: writes need $4x in the high nibble, and a clear bit for the 2 KiB quarter.
  const uint8_t p = namco().ram_enable;
  // With p = $41, $6000-$67FF is protected and the other three quarters accept writes.
  return (p & 0xF0) == 0x40 && !((p >> ((address - 0x6000) >> 11)) & 1);
}

}  // namespace

uint8_t* namco163_ram() { return hw_cart.exram; }

uint8_t namco163_wave_nibble(uint32_t nibble) {
  // The chip's nibble address is 8 bits: an address plus a phase past 255 wraps.
  const uint8_t n = static_cast<uint8_t>(nibble);
  const uint8_t b = hw_cart.exram[n >> 1];
  // The low nibble comes first: nibble 5 is the high half of byte 2.
  return (n & 1) ? (b >> 4) : (b & 0x0F);
}

void namco_apply() {
  hw_cart_record& c = hw_cart;
  namco_block& n = namco();
  for (int s = 0; s < 3; ++s) map_prg8(s, n.prg[s] & 0x3Fu);
  map_prg8(3, kLast);
  n.chr_ciram_mask = 0;
  if (c.mapper == 19) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t v = n.chr[i];
      // Bits 6 and 7 of the $E800 register turn CIRAM off for the lower and upper four pages;
      // values from $E0 then select ordinary CHR banks.
      const uint8_t off_bit = i < 4 ? 0x40 : 0x80;
      if (v >= 0xE0 && !(n.prg[1] & off_bit)) {
        // Bit 0 picks the CIRAM page, so $E3 gives offset $400.
        c.chr_off[i] = (v & 1u) * 1024u;
        n.chr_is_ciram[i] = 1;
        n.chr_ciram_mask = static_cast<uint8_t>(n.chr_ciram_mask | 1u << i);
        c.chr_writable[i] = 0;  // pattern-space writes to nametable RAM are not carried
      } else {
        map_chr1(i, v);
        n.chr_is_ciram[i] = 0;
        c.chr_writable[i] = c.chr_is_ram;
      }
    }
    c.wram_readable = c.prg_ram_present;
    // One flag cannot express protection per 2 KiB quarter, so namco_write_low checks and stores
    // the byte itself.
    c.wram_writable = 0;
    return;
  }
  for (int i = 0; i < 8; ++i) {
    map_chr1(i, n.chr[i]);
    n.chr_is_ciram[i] = 0;
  }
  if (c.header.submapper == 2) {
    constexpr uint8_t kMirror340[4] = {HW_MIRROR_SCREEN_LOWER, HW_MIRROR_VERTICAL, HW_MIRROR_SCREEN_UPPER,
                                       HW_MIRROR_HORIZONTAL};
    // The top two bits of the $E000 register select mirroring, $40 giving vertical; the PRG
    // mapping above masks them off.
    c.mirroring = kMirror340[n.prg[0] >> 6];
  }
  c.wram_readable = c.wram_writable = (c.prg_ram_present && (n.ram_enable & 1)) ? 1 : 0;
}

void namco_reset() { namco_apply(); }

int namco_write_low(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  namco_block& n = namco();
  if (address >= 0x6000) {
    if (c.prg_ram_size && ram_write_allowed(address))
      c.prg_ram[((address & 0x1FFFu) + c.prg_ram_offset) % c.prg_ram_size] = value;
    // A write to protected or absent RAM is still reported as handled.
    return 1;
  }
  switch (address & 0xF800) {
    case 0x4800: {
      const uint8_t a = c.scratch;
      c.exram[a & 0x7F] = value;
      // The address wraps within 7 bits and keeps the increment flag: $FF is followed by $80.
      if (a & 0x80) c.scratch = static_cast<uint8_t>(0x80 | ((a + 1) & 0x7F));
      return 1;
    }
    case 0x5000:
      n.irq = static_cast<uint16_t>((n.irq & 0xFF00) | value);
      c.irq_out = 0;
      return 1;
    case 0x5800:
      n.irq = static_cast<uint16_t>((n.irq & 0x00FF) | value << 8);
      c.irq_out = 0;
      return 1;
    default:
      return 0;
  }
}

void namco_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  namco_block& n = namco();
  const uint16_t a = address & 0xF800;
  if (a < 0xC000) {
    // Each 2 KiB step selects one page register: $9800 sets page 3.
    n.chr[(address - 0x8000) >> 11] = value;
  } else if (a < 0xE000) {
    if (c.mapper == 19) {
      n.nt[(address >> 11) & 3] = value;
      return;
    }
    if (a == 0xC000) n.ram_enable = value;  // 175: PRG-RAM enable
  } else if (a == 0xE000) {
    n.prg[0] = value;  // 163: bit 6 mutes the sound
  } else if (a == 0xE800) {
    n.prg[1] = value;
  } else if (a == 0xF000) {
    n.prg[2] = value;
  } else {
    // $F800: PRG-RAM write protect on the 163, and its internal-RAM address port.
    if (c.mapper == 19) {
      n.ram_enable = value;
      c.scratch = value;
    }
    // Neither value affects the 163's mapping, so no rebuild is needed.
    return;
  }
  namco_apply();
}

int namco_read(uint16_t address, uint8_t* value) {
  hw_cart_record& c = hw_cart;
  const namco_block& n = namco();
  if (address >= 0x6000) return -1;
  switch (address & 0xF800) {
    case 0x4800: {
      const uint8_t a = c.scratch;
      *value = c.exram[a & 0x7F];
      // Reads advance the same port address as writes, so mixing them moves through RAM together.
      if (a & 0x80) c.scratch = static_cast<uint8_t>(0x80 | ((a + 1) & 0x7F));
      return 1;
    }
    case 0x5000:
      *value = static_cast<uint8_t>(n.irq);
      return 1;
    case 0x5800:
      *value = static_cast<uint8_t>(n.irq >> 8);
      return 1;
    default:
      return 0;
  }
}

void namco_clock() {
  namco_block& n = namco();
  // Bit 15 enables counting and the low 15 bits count up, stopping at $7FFF so that no carry
  // reaches the enable bit. From $FFFD, two clocks reach $FFFF and raise the interrupt, which
  // stays up until $5000 or $5800 is written.
  if (!(n.irq & 0x8000) || (n.irq & 0x7FFF) == 0x7FFF) return;
  ++n.irq;
  if ((n.irq & 0x7FFF) == 0x7FFF) hw_cart.irq_out = 1;
}

uint32_t namco_nt_a10(uint16_t address) { return uint32_t(namco().nt[(address >> 10) & 3] & 1) << 10; }

int namco_nt_read(uint16_t address, uint8_t* out) {
  const hw_cart_record& c = hw_cart;
  const uint8_t v = namco().nt[(address >> 10) & 3];
  // Entries from $E0 mean CIRAM, so 0 is returned and namco_nt_a10 supplies the page; lower
  // entries read a 1 KiB CHR page.
  if (v >= 0xE0 || !c.chr_mem) return 0;
  const uint32_t off = ((v & chr_mask()) << 10) | (address & 0x3FFu);
  *out = off < c.chr_len ? c.chr_mem[off] : 0;
  return 1;
}

uint8_t namco163_ciram_read(uint16_t address) {
  // The result is meaningful only for pages namco_apply flagged as CIRAM, since other chr_off
  // values point into CHR memory.
  return ppu.ciram[(hw_cart.chr_off[(address >> 10) & 7] | (address & 0x3FFu)) & 0x7FFu];
}

}  // namespace cart
