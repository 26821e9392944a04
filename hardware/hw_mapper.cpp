// Cartridge board framework: the table of boards, power-on, and the dispatch of every
// entry point on the iNES mapper number.
#include "hardware/hw_mapper.h"

#include <cstdlib>
#include <cstring>

#include "hardware/board_asic.h"
#include "hardware/board_common.h"
#include "hardware/exp_audio.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"

hw_cart_record hw_cart;

namespace {

// Feeds the last column of MAPPERS. Numbers not listed here are left to cart::asic_board, so a new
// ASIC board needs no case of its own.
constexpr bool is_built(int m) {
  switch (m) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 76:
    case 88:
    case 95:
    case 118:
    case 119:
    case 154:
    case 155:
    case 206:
      return true;
    // Latch and multicart boards
    case 11:
    case 13:
    case 31:
    case 34:
    case 40:
    case 41:
    case 66:
    case 70:
    case 71:
    case 72:
    case 77:
    case 78:
    case 79:
    case 86:
    case 87:
    case 89:
    case 92:
    case 93:
    case 94:
    case 96:
    case 97:
    case 101:
    case 113:
    case 140:
    case 144:
    case 146:
    case 148:
    case 152:
    case 180:
    case 184:
    case 185:
    case 228:
    case 232:
    // Konami VRC boards
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 73:
    case 75:
    case 85:
      return true;
    default:
      return cart::asic_board(m);
  }
}
#define B(m) (is_built(m) ? 1 : 0)

}  // namespace

// The last three columns are the address watch flag, the default 8 KiB of PRG RAM used when the
// header gives no sizes, and whether the board is built. Mapper 20 has no row, so hw_cart_supports
// refuses it although the entry points below dispatch it.
const hw_cart_board_row MAPPERS[79] = {
    {5, "MMC5", 0, 1, B(5)},
    {69, "Sunsoft FME-7 / 5B", 0, 1, B(69)},
    {19, "Namco 163", 0, 0, B(19)},
    {18, "Jaleco SS88006", 0, 0, B(18)},
    {64, "Tengen RAMBO-1", 1, 0, B(64)},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0, B(158)},
    {33, "Taito TC0190", 0, 0, B(33)},
    {32, "Irem G-101", 0, 0, B(32)},
    {65, "Irem H3001", 0, 0, B(65)},
    {80, "Taito X1-005", 0, 0, B(80)},
    {207, "Taito X1-005 (CHR mirroring)", 0, 0, B(207)},
    {82, "Taito X1-017", 0, 0, B(82)},
    {552, "Taito X1-017 (NES 2.0)", 0, 0, B(552)},
    {48, "Taito TC0690", 1, 0, B(48)},
    {210, "Namco 175 / 340", 0, 0, B(210)},
    {68, "Sunsoft-4", 0, 1, B(68)},
    {67, "Sunsoft-3", 0, 0, B(67)},
    {41, "Caltron 6-in-1", 0, 0, B(41)},
    {185, "CNROM + copy protection", 0, 0, B(185)},
    {228, "Active Enterprises", 0, 0, B(228)},
    {157, "Bandai Datach", 1, 0, B(157)},
    {153, "Bandai BA-JUMP2", 1, 1, B(153)},
    {16, "Bandai FCG / LZ93D50", 0, 0, B(16)},
    {159, "Bandai LZ93D50 / X24C01", 0, 0, B(159)},
    {85, "VRC7", 0, 1, B(85)},
    {24, "VRC6a", 0, 1, B(24)},
    {26, "VRC6b", 0, 1, B(26)},
    {21, "VRC4a/c", 0, 1, B(21)},
    {22, "VRC2a", 0, 0, B(22)},
    {23, "VRC2b / VRC4e/f", 0, 1, B(23)},
    {25, "VRC2c / VRC4b/d", 0, 1, B(25)},
    {73, "VRC3", 0, 1, B(73)},
    {31, "NSF cartridge", 0, 0, B(31)},
    {40, "NTDEC 2722", 0, 0, B(40)},
    {9, "MMC2", 0, 0, B(9)},
    {10, "MMC4", 0, 1, B(10)},
    {232, "Camerica Quattro", 0, 0, B(232)},
    {184, "Sunsoft-1", 0, 0, B(184)},
    {180, "Crazy Climber", 0, 0, B(180)},
    {70, "Bandai 74161/7432", 0, 0, B(70)},
    {78, "Irem 74HC161 / Jaleco JF-16", 0, 0, B(78)},
    {89, "Sunsoft-2 (Sunsoft-3 board)", 0, 0, B(89)},
    {93, "Sunsoft-2 (Sunsoft-3R board)", 0, 0, B(93)},
    {97, "Irem TAM-S1", 0, 0, B(97)},
    {72, "Jaleco JF-17", 0, 0, B(72)},
    {92, "Jaleco JF-19", 0, 0, B(92)},
    {86, "Jaleco JF-13", 0, 0, B(86)},
    {101, "Jaleco JF-10 (mapper 101)", 0, 0, B(101)},
    {77, "Irem LROG017", 0, 0, B(77)},
    {96, "Bandai Oeka Kids", 1, 0, B(96)},
    {144, "Color Dreams (Death Race)", 0, 0, B(144)},
    {146, "Sachen 3015 / SA-016", 0, 0, B(146)},
    {148, "Sachen SA-008-A / Tengen 800008", 0, 0, B(148)},
    {152, "Bandai 74161/7432 (one-screen)", 0, 0, B(152)},
    {140, "Jaleco JF-11/14", 0, 0, B(140)},
    {113, "HES", 0, 0, B(113)},
    {94, "UN1ROM", 0, 0, B(94)},
    {87, "J87", 0, 0, B(87)},
    {79, "NINA-003/006", 0, 0, B(79)},
    {76, "Namco 109", 0, 0, B(76)},
    {206, "DxROM", 0, 0, B(206)},
    {88, "Namco 118 (CHR A16 = PPU A12)", 0, 0, B(88)},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0, B(95)},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0, B(154)},
    {75, "VRC1", 0, 0, B(75)},
    {71, "Camerica", 0, 0, B(71)},
    {34, "BNROM / NINA-001", 0, 0, B(34)},
    {13, "CPROM", 0, 0, B(13)},
    {11, "Color Dreams", 0, 0, B(11)},
    {0, "NROM", 0, 0, B(0)},
    {1, "MMC1", 1, 1, B(1)},
    {155, "MMC1A", 1, 1, B(155)},
    {2, "UxROM", 0, 0, B(2)},
    {3, "CNROM", 0, 0, B(3)},
    {4, "MMC3", 1, 1, B(4)},
    {118, "TxSROM", 1, 1, B(118)},
    {119, "TQROM", 1, 0, B(119)},
    {7, "AxROM", 0, 0, B(7)},
    {66, "GxROM", 0, 0, B(66)},
};
#undef B

namespace {

const hw_cart_board_row* find_row(int mapper) {
  for (const hw_cart_board_row& r : MAPPERS)
    if (r.mapper == mapper) return &r;
  return nullptr;
}

// Tells which boards count CPU cycles. Power-on stores the answer in cycle_clocked, and
// hw_cart_native_deadline reports a distant deadline for boards without it unless their IRQ is
// already raised.
bool is_cycle_clocked(int mapper, int submapper) {
  switch (mapper) {
    case 5:
    case 16:
    case 18:
    case 19:
    case 24:
    case 26:
    case 40:
    case 48:
    case 64:
    case 65:
    case 67:
    case 69:
    case 73:
    case 85:
    case 153:
    case 157:
    case 158:
    case 159:
    case 21:
      return true;
    case 23:
    case 25:
      return submapper != 3;  // submapper 3 is VRC2 wiring: no IRQ counter
    default:
      return false;
  }
}

// Used at power-on only: these boards start with bank 0 at $8000 and the last bank at $C000, while
// other simple boards map one 32 KiB bank.
bool is_uxrom_like(int mapper) {
  switch (mapper) {
    // 93 switches only $8000 like its twin 89, and 152 like its twin 70: both need the last
    // bank fixed at $C000 to boot.
    case 2:
    case 67:
    case 70:
    case 71:
    case 72:
    case 73:
    case 78:
    case 89:
    case 92:
    case 93:
    case 94:
    case 152:
      return true;
    default:
      return false;
  }
}

// Boards whose counter takes the time of an A12 change as an argument, so hw_cart_picture_addr can
// pass its stamp straight on.
inline bool is_mmc3_counter(int mapper) { return mapper == 4 || mapper == 48 || mapper == 118 || mapper == 119; }

}  // namespace

// A row is enough here; hw_cart_board_built also asks for the built flag.
bool hw_cart_supports(int mapper) { return find_row(mapper) != nullptr; }

const char* hw_cart_mapper_name(int mapper) {
  const hw_cart_board_row* r = find_row(mapper);
  return r ? r->name : "unsupported";
}

bool hw_cart_board_built(int mapper) {
  const hw_cart_board_row* r = find_row(mapper);
  return r && r->built;
}

namespace cart {

// Sets one 4 KiB page of $8000-$FFFF, both as a saved entry and as the direct pointer derived from
// it. A negative entry means PRG RAM with the offset in its low 17 bits, and any other is a byte
// offset into PRG ROM, which the caller must keep inside the image.
void set_prg_page(int page, int32_t entry) {
  page &= 7;
  hw_cart.prg_off[page] = entry;
  uint8_t* p = nullptr;
  // Tested before the sign, so an open-bus entry is never taken for RAM or ROM.
  if (entry & HW_PRG_OPEN_BUS) {
    p = nullptr;
  } else if (entry < 0) {
    p = hw_cart.prg_ram + (static_cast<uint32_t>(entry) & 0x1FFFFu);
  } else if (hw_cart.prg_rom) {
    p = hw_cart.prg_rom + entry;
  }
  native_page_pointer(page) = p;
}

// Maps 8 KiB of PRG RAM as two 4 KiB pages: slot 3 fills pages 6 and 7.
void map_prg_ram8(int slot, uint32_t ram_offset) {
  const int p = (slot & 3) * 2;
  if (hw_cart.prg_ram_size == 0) {
    set_prg_page(p, HW_PRG_OPEN_BUS);
    set_prg_page(p + 1, HW_PRG_OPEN_BUS);
    return;
  }
  for (int k = 0; k < 2; ++k) {
    // The modulo repeats a small RAM through the window and also avoids a division by zero only
    // because size 0 has returned above. With 0x2000 bytes, an offset of 0x3000 lands on 0x1000.
    const uint32_t off = (ram_offset + k * 0x1000u) % hw_cart.prg_ram_size;
    // The top bit makes the entry negative, which is how set_prg_page and prg_rom_byte recognise
    // RAM.
    set_prg_page(p + k, static_cast<int32_t>(0x80000000u | (off & 0x1FFFFu)));
  }
}

// Reads through the page entries, so it returns PRG RAM when RAM is mapped there. $C123 uses page
// 4 with offset 0x123; open bus and offsets past the image give 0xFF.
uint8_t prg_rom_byte(uint16_t address) {
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  const uint32_t off = address & 0xFFFu;
  if (e & HW_PRG_OPEN_BUS) return 0xFF;
  if (e < 0) return hw_cart.prg_ram[(static_cast<uint32_t>(e) | off) & 0x1FFFFu];
  // OR serves as addition because page entries are multiples of 4096.
  const uint32_t at = static_cast<uint32_t>(e) | off;
  return (hw_cart.prg_rom && at < hw_cart.prg_len) ? hw_cart.prg_rom[at] : 0xFF;
}

}  // namespace cart

// The direct pointers follow entirely from prg_off, so this rebuilds them after the entries have
// been replaced wholesale.
void hw_cart_sync_native_pages() {
  for (int p = 0; p < 8; ++p) cart::set_prg_page(p, hw_cart.prg_off[p]);
}

// Stores the pointers without copying, so both buffers must outlive the cartridge. The whole
// record is cleared, mapper and header included, so these have to be filled in after this call and
// before hw_cart_power_on reads them.
void hw_cart_attach(uint8_t* prg, uint32_t prg_len, uint8_t* chr, uint32_t chr_len, uint32_t chr_rom,
                    uint32_t chr_ram) {
  hw_cart_record& c = hw_cart;
  std::memset(&c, 0, sizeof c);
  c.prg_rom = prg;
  c.prg_len = prg_len;
  c.prg_pages = prg_len >> 12;
  c.chr_mem = chr;
  c.chr_len = chr_len;
  c.chr_pages = chr_len >> 10;
  // Only a cartridge with no CHR ROM at all counts as CHR RAM. With both kinds, the RAM follows
  // the ROM in the same buffer, starting at chr_ram_offset.
  c.chr_is_ram = chr_rom == 0 ? 1 : 0;
  c.chr_ram_offset = chr_rom;
  c.chr_ram_size = chr_ram;
}

// Brings the board to its start state in a fixed order: clear, derive flags from mapper and
// header, size the PRG RAM, then let the board's reset map its banks. The resets come last because
// they build on the fields set before them.
void hw_cart_power_on() {
  hw_cart_record& c = hw_cart;
  // Clears from the board block to the end of the record. Fields in front of it, such as the page
  // entries, are reset one by one below.
  std::memset(reinterpret_cast<uint8_t*>(&c) + HW_CART_BOARD_BLOCK, 0, sizeof(c) - HW_CART_BOARD_BLOCK);
  // Extension RAM survives a power cycle when the header declares a battery or non-volatile RAM.
  if (!c.header.battery && !c.header.prg_nvram_size) std::memset(c.exram, 0, sizeof c.exram);

  c.scratch = 0;
  std::memset(c.prg_off, 0, sizeof c.prg_off);
  std::memset(c.chr_off, 0, sizeof c.chr_off);
  std::memset(c.chr_writable, c.chr_is_ram ? 1 : 0, sizeof c.chr_writable);

  const hw_cart_board_row* row = find_row(c.mapper);
  c.watch = row ? row->watch : 0;
  c.cycle_clocked = is_cycle_clocked(c.mapper, c.header.submapper) ? 1 : 0;
  c.prg_ram_offset = 0;
  c.mirroring = c.header.mirroring == 1 ? HW_MIRROR_VERTICAL : HW_MIRROR_HORIZONTAL;

  if (c.header.ram_sizes_given) {
    // Added in 64 bits, so two large header values cannot wrap round to a small size.
    uint64_t size = uint64_t(c.header.prg_ram_size) + c.header.prg_nvram_size;
    // The area is 128 KiB; a header that claims more must not address past it.
    if (size > sizeof c.prg_ram) size = sizeof c.prg_ram;
    c.prg_ram_size = static_cast<uint32_t>(size);
    c.prg_ram_present = 1;
    // A header that gives sizes of zero leaves the RAM neither readable nor writable.
    c.wram_readable = c.wram_writable = c.prg_ram_size ? 1 : 0;
    if (c.header.prg_nvram_size) {
      // Battery-backed bytes come first and survive; only the plain RAM after them is cleared.
      const uint32_t keep =
          c.header.prg_nvram_size < sizeof c.prg_ram ? c.header.prg_nvram_size : uint32_t(sizeof c.prg_ram);
      std::memset(c.prg_ram + keep, 0, sizeof c.prg_ram - keep);
    } else {
      std::memset(c.prg_ram, 0, sizeof c.prg_ram);
    }
  } else {
    bool ram = row && row->prg_ram;
    // Mapper 34 covers two boards; more than 8 KiB of CHR picks the one with PRG RAM.
    if (c.mapper == 34 && c.chr_len > 0x2000) ram = true;
    c.prg_ram_size = ram ? 0x2000 : 0;
    c.prg_ram_present = ram ? 1 : 0;
    c.wram_readable = c.wram_writable = ram ? 1 : 0;
    std::memset(c.prg_ram, 0, sizeof c.prg_ram);
  }
  // Overrides header and table alike: these boards get no plain RAM at $6000. Mapper 153 is left
  // out and keeps its RAM.
  if (c.mapper == 16 || c.mapper == 157 || c.mapper == 159) {
    c.prg_ram_size = 0;
    c.prg_ram_present = 0;
    c.wram_readable = c.wram_writable = 0;
  }
  cart::serial_lines_power_on();
  // The 5B sound block keeps a u32 that starts at 1.
  const uint32_t one = 1;
  // Has to follow the clearing above, which could otherwise wipe the value. The block is bytes,
  // hence the copy.
  std::memcpy(c.s5b_sound + 0x20, &one, sizeof one);
  exp_audio_power_on();
  c.disk_system = c.mapper == 20 ? 1 : 0;

  switch (c.mapper) {
    case 1:
    case 155:
      cart::mmc1_reset();
      break;
    case 9:
    case 10:
      cart::mmc2_reset();
      break;
    case 4:
    case 118:
    case 119:
    case 206:
    case 76:
    case 88:
    case 95:
    case 154:
      cart::mmc3_reset();
      break;
    case 5:
      cart::mmc5_reset();
      break;
    case 7:
      cart::map_prg32(0);
      cart::map_chr8(0);
      c.mirroring = HW_MIRROR_SCREEN_LOWER;
      break;
    case 21:
    case 22:
    case 23:
    case 25:
      cart::vrc24_reset();
      break;
    case 24:
    case 26:
      cart::vrc6_reset();
      break;
    case 75:
      cart::vrc1_apply();
      break;
    case 85:
      cart::vrc7_reset();
      break;
    default:
      // Asked before the generic mapping, so a number that is also in is_uxrom_like still gets its
      // ASIC reset.
      if (cart::asic_board(c.mapper)) {
        cart::asic_reset();
        break;
      }
      if (is_uxrom_like(c.mapper)) {
        cart::map_prg16(0, 0);
        // The all-ones bank number selects the last 16 KiB bank.
        cart::map_prg16(1, 0xFFFFFFFFu);
      } else {
        cart::map_prg32(0);
      }
      cart::map_chr8(0);
      cart::latch_reset();
      break;
  }
}

// MMC5 sees every address, because its registers and RAM lie below $8000 as well. For the others,
// writes below $8000 go to low registers and PRG RAM, and writes from $8000 go to the board's
// registers.
void hw_cart_cpu_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (c.mapper == 5) {
    cart::mmc5_write(address, value);
    return;
  }
  if (c.mapper == 20) return;
  if (address < 0x8000) {
    if (cart::asic_board(c.mapper)) {
      // A true result means the board consumed the write, so it must not reach PRG RAM too.
      if (cart::asic_write_low(address, value)) return;
    } else {
      // Latch boards have no such veto: a write at $6000-$7FFF can set a register and still be
      // stored in RAM.
      cart::latch_low_write(address, value);
    }
    // The modulo mirrors small RAM: with 0x800 bytes and no bank offset, $7234 writes byte 0x234.
    if (address >= 0x6000 && c.wram_writable && c.prg_ram_size)
      c.prg_ram[((address & 0x1FFFu) + c.prg_ram_offset) % c.prg_ram_size] = value;
    return;
  }
  switch (c.mapper) {
    case 1:
    case 155:
      cart::mmc1_write(address, value);
      break;
    case 9:
    case 10:
      cart::mmc2_write(address, value);
      break;
    case 4:
    case 118:
    case 119:
      cart::mmc3_write(address, value);
      break;
    // These boards share the MMC3 reset but have their own register writes.
    case 206:
    case 76:
    case 88:
    case 95:
    case 154:
      cart::namco108_write(address, value);
      break;
    case 0:
    case 2:
    case 3:
    case 7:
      cart::discrete_write(address, value);
      break;
    case 21:
    case 22:
    case 23:
    case 25:
      cart::vrc24_write(address, value);
      break;
    case 24:
    case 26:
      cart::vrc6_write(address, value);
      break;
    case 73:
      cart::vrc3_write(address, value);
      break;
    case 75:
      cart::vrc1_write(address, value);
      break;
    case 85:
      cart::vrc7_write(address, value);
      break;
    default:
      if (cart::asic_board(c.mapper))
        cart::asic_write(address, value);
      else
        cart::latch_write(address, value);
      break;
  }
}

// The result tells whether the board supplied the byte: 0 means it did not, and the plain PRG RAM
// path then leaves value untouched.
int hw_cart_cpu_read(uint16_t address, uint8_t* value) {
  const hw_cart_record& c = hw_cart;
  // The disk system answers its own reads, RAM and registers alike.
  if (c.mapper == 20) {
    *value = fds_cpu_read(address);
    return 1;
  }
  if (c.mapper == 5 && address < 0x6000) return cart::mmc5_read(address, value);
  if (c.mapper == 40) return cart::latch_low_read(address, value);
  if (cart::asic_board(c.mapper)) {
    const int r = cart::asic_read(address, value);
    // A negative result means the ASIC has no say at this address, and the read goes on to PRG
    // RAM.
    if (r >= 0) return r;
  }
  if (address >= 0x6000 && address < 0x8000 && c.wram_readable && c.prg_ram_size) {
    *value = c.prg_ram[((address & 0x1FFFu) + c.prg_ram_offset) % c.prg_ram_size];
    return 1;
  }
  return 0;
}

// Boards with plain paging leave at once. The rest may replace the byte, find it in another
// memory, or note the address for a later bank switch.
uint8_t hw_cart_chr_read(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  if (hw_cart_chr_reads_paged(c.mapper)) return hw_cart_chr_read_paged(address);
  if (c.mapper == 185) {
    // Copy protection: a fake byte until the board is enabled.
    const uint8_t sub = c.header.submapper;
    // Submappers 4-7 name the latch value that enables; the others never match it.
    const bool enabled = sub == 0 ? c.cnrom_reads >= 3 : int(c.latch & 3) == int(sub) - 4;
    // Submapper 5 enables on latch value 1. With submapper 0 the board opens after three reads
    // counted by hw_cart_ppu_data_read, and until then $0010 reads as 0x11.
    if (!enabled) return static_cast<uint8_t>(address | 1);
  } else if (c.mapper == 93 && !c.ctrl) {
    return static_cast<uint8_t>(address);
  }
  uint8_t v;
  if (c.mapper == 5) {
    const uint32_t off = cart::mmc5_chr_index(address);
    v = (c.chr_mem && off < c.chr_len) ? c.chr_mem[off] : 0;
  } else if (c.mapper == 19 && (cart::namco().chr_ciram_mask >> ((address >> 10) & 7) & 1)) {
    // Namco 163 windows that show nametable RAM.
    return cart::namco163_ciram_read(address);
  } else {
    v = hw_cart_chr_read_paged(address);
  }
  // Keeps the first address only: further reads do not replace it while it is pending.
  if ((c.mapper == 9 || c.mapper == 10) && !c.pattern_pending) {
    hw_cart.pattern_pending = 1;
    hw_cart.pattern_addr = address & 0x3FFF;
  }
  return v;
}

void hw_cart_ppu_data_read() {
  // Stops at 255, since wrapping to 0 would lock the mapper 185 protection again.
  if (hw_cart.mapper == 185 && hw_cart.cnrom_reads < 255) ++hw_cart.cnrom_reads;
  if (hw_cart.mapper == 5) hw_cart.mmc5.data_read = 1;
}

// MMC2 and MMC4 act only when the level goes to 0, while MMC5 is told on either level.
void hw_cart_ppu_rd(uint8_t level) {
  switch (hw_cart.mapper) {
    case 9:
    case 10:
      if (level == 0) cart::mmc2_strobe();
      break;
    case 5:
      cart::mmc5_ppu_read();
      break;
    default:
      break;
  }
}

// Uses the current CPU cycle count as the time of the address change; for a change at another
// time, hw_cart_picture_addr sets that count first.
void hw_cart_ppu_addr_watched(uint16_t address) {
  switch (hw_cart.mapper) {
    case 1:
    case 155:
      cart::mmc1_watch(address);
      break;
    case 4:
    case 48:
    case 118:
    case 119:
      cart::mmc3_a12(address, cart::cpu_cycles());
      break;
    case 96:
      cart::oeka_watch(address);
      break;
    default:
      cart::asic_watch(address);
      break;
  }
}

bool hw_cart_watches_address_lines() {
  switch (hw_cart.mapper) {
    case 96:   // the CHR bank latches A8-A9 as the bus enters nametable space
    case 153:  // A10-A11 pick the CHR register that drives the outer PRG line
      // The flag comes from the table at power-on, so the answer is false before that.
      return hw_cart.watch != 0;
    default:
      return false;
  }
}

// Reports an address that was on the bus at cycle stamp, which may differ from the current CPU
// cycle.
void hw_cart_picture_addr(uint16_t address, uint64_t stamp) {
  if (is_mmc3_counter(hw_cart.mapper)) {
    cart::mmc3_a12(address, stamp);
    return;
  }
  if (!hw_cart.watch) return;
  uint64_t& cycles = cart::cpu_cycles();
  const uint64_t saved = cycles;
  // Board code reads the time from the shared cycle counter, so it is set to stamp for this call
  // and put back afterwards.
  cycles = stamp;
  hw_cart_ppu_addr_watched(address);
  cycles = saved;
}

// Advances the board by one CPU cycle. Expansion sound is clocked last, for every mapper, after
// the IRQ counter has moved.
void hw_cart_cpu_clock() {
  switch (hw_cart.mapper) {
    case 5:
      cart::mmc5_clock();
      break;
    case 21:
    case 23:
    case 24:
    case 25:
    case 26:
    case 85:
      cart::vrc_irq_clock();
      break;
    case 73:
      cart::vrc3_clock();
      break;
    case 40:
      cart::ntdec_clock();
      break;
    default:
      if (cart::asic_board(hw_cart.mapper)) cart::asic_clock();
      break;
  }
  exp_audio_clock();
}

// The disk system (mapper 20) is not modelled on the board: its entry points go to the disk stubs.
void hw_cart_cpu_clock_late() {
  if (hw_cart.mapper == 20) fds_cpu_clock();
}

// Names the reason why native runs are declined for this board; null means the board has no
// objection.
const char* hw_cart_native_decline() {
  switch (hw_cart.mapper) {
    case 20:
      return fds_native_decline();
    case 5:
      return "mmc5_scanline_detector_samples_ppu_reads";
    case 48:
      return "tc0690_a12_counter_with_cpu_delay";
    case 64:
    case 158:
      return "rambo1_a12_and_cpu_cycle_counter";
    case 118:
    case 119:
      return "mmc3_variant_a12_deadline_board4_only";
    case 153:
    case 157:
      return "bandai_ppu_address_selects_prg";
    default:
      return hw_cart.disk_system ? "clocked_before_cpu_access" : nullptr;
  }
}

// Gives the number of CPU cycles that may pass before the board's IRQ needs attention: 0 means
// now, and 65535 that none is in sight.
uint32_t hw_cart_native_deadline() {
  const hw_cart_record& c = hw_cart;
  if (c.mapper == 20) return fds_native_deadline();
  if (c.mapper == 5) {
    if (cart::mmc5_irq()) return 0;
    return c.cycle_clocked ? 0 : 65535;
  }
  if (c.irq_out) return 0;
  if (!c.cycle_clocked) return 65535;
  switch (c.mapper) {
    case 16:
    case 67:
    case 153:
    case 157:
    case 159:
      return c.irq_enable ? c.irq_counter16 : 65535;
    case 65:
      // This counter stops at zero, so zero means no IRQ is coming rather than one that is due.
      if (!c.irq_enable || c.irq_counter16 == 0) return 65535;
      return c.irq_counter16 - 1u;
    case 73: {
      if (!c.irq_enable) return 65535;
      const uint32_t mask = (c.irq_mode & 4) ? 0xFFu : 0xFFFFu;
      // The counter runs upward, so its complement is the distance to the top: 0xFFF0 leaves 15
      // cycles. In 8-bit mode only the low byte counts, and 0x12F0 also leaves 15.
      return ~static_cast<uint32_t>(c.irq_counter16) & mask;
    }
    case 40:
      if (!c.irq_enable) return 65535;
      // The count runs up to 4096: at 4000 there are 95 cycles to go, and from 4096 on the answer
      // is 0.
      return c.irq_counter16 < 4096 ? 4095u - c.irq_counter16 : 0;
    case 18:
    case 19:
    case 69:
    case 48:
    case 64:
    case 158:
    case 68:
    case 82:
    case 552:
      return cart::asic_native_deadline();
    default: {
      if (!c.irq_enable) return 65535;
      // In cycle mode the counter steps on every CPU cycle, so 250 leaves 5.
      if (c.irq_mode & 4) return 255u - c.irq_counter;
      const int32_t p = c.irq_prescaler;
      if (p <= 0) return 0;
      // In scanline mode the prescaler falls by 3 per cycle from 341, so a count takes 113 or 114
      // cycles. Taking 113 keeps the estimate from being late. Prescaler 341 and counter 253 give
      // 114 - 28589 + 28814 = 339; the unsigned subtraction may wrap in between, and the final
      // addition brings it back.
      return static_cast<uint32_t>((p + 2) / 3) - uint32_t(c.irq_counter) * 113u + 28814u;
    }
  }
}

// Lists the boards that choose the nametable page for each address themselves; hw_cart_nt_a10 then
// supplies the bit.
bool hw_cart_nt_a10_board(uint16_t mapper) {
  switch (mapper) {
    case 19:
    case 24:
    case 26:
    case 95:
    case 118:
    case 158:
    case 207:
      return true;
    default:
      return false;
  }
}

uint32_t hw_cart_nt_a10(uint16_t address) {
  switch (hw_cart.mapper) {
    case 118:
    case 95:
      return cart::mmc3_nt_a10(address);
    case 24:
    case 26:
      return cart::vrc6_nt_a10(address);
    default:
      break;
  }
  return cart::asic_nt_a10(address);
}

// MMC5 alone also receives the kind of fetch, as its answer can depend on it.
int hw_cart_nt_read(uint16_t address, uint8_t fetch, uint8_t* out) {
  if (hw_cart.mapper == 5) return cart::mmc5_nt_read(address, fetch, out);
  if (hw_cart.mapper == 24 || hw_cart.mapper == 26) return cart::vrc6_nt_read(address, out);
  return cart::asic_nt_read(address, out);
}

int hw_cart_nt_write(uint16_t address, uint8_t value) {
  if (hw_cart.mapper == 5) return cart::mmc5_nt_write(address, value);
  if (hw_cart.mapper == 24 || hw_cart.mapper == 26) return cart::vrc6_nt_write(address, value);
  return cart::asic_nt_write(address, value);
}

// Covers the fixed conditions only. Larger PRG, larger CHR or another RAM size are left out
// because such MMC1 boards use CHR register bits for further banking.
bool hw_cart_code_ram_supported() {
  const hw_cart_record& c = hw_cart;
  return c.mapper == 1 && c.header.submapper == 0 && c.prg_ram_present && c.prg_ram_size == 8192 && c.chr_is_ram &&
         c.chr_len <= 0x2000 && c.prg_len <= 0x40000;
}

// Adds the conditions that register writes can change, so it has to be asked again after them. Bit
// 4 of prg switches the RAM off.
bool hw_cart_code_ram_ready() {
  const hw_cart_record& c = hw_cart;
  if (!hw_cart_code_ram_supported() || !c.wram_readable || (c.prg & 0x10)) return false;
  // In 4 KiB CHR mode either register can be in effect, so both must leave bit 4 clear. With chr0
  // = 0x02 and chr1 = 0x10 the RAM is ready in 8 KiB mode but not in 4 KiB mode.
  const uint8_t chr = (c.ctrl & 0x10) ? (c.chr0 | c.chr1) : c.chr0;
  return (chr & 0x10) == 0;
}

uint32_t hw_cart_mmc5_chr_index(uint16_t address) { return cart::mmc5_chr_index(address); }

bool hw_cart_cpu_follows_a12() { return (hw_cart.mapper == 1 || hw_cart.mapper == 155) && cart::mmc1_split_by_a12(); }

bool hw_cart_irq_counts_cpu_cycles() {
  return (hw_cart.mapper == 64 || hw_cart.mapper == 158) && cart::rambo().cycle_mode != 0;
}

// False when the PRG banks seen by the CPU could change without a register write.
bool hw_prg_is_stable() {
  const hw_cart_record& c = hw_cart;
  switch (c.mapper) {
    case 1:
    case 155:
      // Above 256 KiB, bit 4 of the CHR register in effect picks the PRG half, and in 4 KiB mode
      // the picture address picks the register. Values 0x10 and 0x13 agree in that bit, so the
      // mapping holds still.
      if (c.prg_len > 0x40000 && (c.ctrl & 0x10)) return ((c.chr0 ^ c.chr1) & 0x10) == 0;
      return true;
    case 153:
      if (c.prg_len > 0x40000) {
        const uint8_t b = c.reg[0] & 1;
        // Four registers can drive the outer PRG bit, so it is fixed only when all four agree on
        // it.
        return (c.reg[1] & 1) == b && (c.reg[2] & 1) == b && (c.reg[3] & 1) == b;
      }
      return true;
    case 68:
      // The dual-cartridge board's second ROM drops out when the licence runs out.
      return !(c.header.submapper == 1 && (c.prg & 8) && cart::sunsoft4_licence());
    default:
      return true;
  }
}

namespace {

// Depends on order: folding 1 then 2 gives 133, and 2 then 1 gives 263. Moving a fold in
// hw_cart_state_hash therefore changes the hash of an unchanged state.
inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

// Boards that share the vrc_chr and 16-bit IRQ fields, several of them not VRC chips. The hash and
// the dump both use this list.
bool vrc_group(int m) {
  switch (m) {
    case 16:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 40:
    case 65:
    case 67:
    case 73:
    case 85:
    case 153:
    case 157:
    case 159:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Folds the common registers for every board, then the extra blocks only for the mappers that use
// them, and mixes in the caller's seed last.
uint64_t hw_cart_state_hash(uint64_t seed) {
  const hw_cart_record& c = hw_cart;
  uint64_t h = 0;
  // The cast prevents sign extension of RAM entries, which are negative.
  for (int32_t e : c.prg_off) h = fold(h, static_cast<uint32_t>(e));
  for (uint32_t e : c.chr_off) h = fold(h, e);
  const uint8_t bytes[] = {c.mirroring, c.wram_readable, c.wram_writable, c.shift, c.shift_count,
                           c.ctrl,      c.chr0,          c.chr1,          c.prg,   c.bank_select};
  for (uint8_t b : bytes) h = fold(h, b);
  for (uint8_t r : c.reg) h = fold(h, r);
  const uint8_t tail[] = {c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload,
                          c.irq_enable, c.irq_out,     c.a12,       c.latch};
  for (uint8_t b : tail) h = fold(h, b);

  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
  auto fold_bytes = [&](size_t off, size_t n) {
    for (size_t i = 0; i < n; ++i) h = fold(h, raw[off + i]);
  };
  const int m = c.mapper;
  if (m == 9 || m == 10 || m == 96) {
    h = fold(h, c.pattern_pending);
    h = fold(h, c.pattern_addr);
  }
  if (m == 5) fold_bytes(offsetof(hw_cart_record, mmc5), HW_CART_MMC5_HASHED);
  if (m == 20) h = fds_state_hash(h);
  if (m == 19 || m == 210) {
    fold_bytes(offsetof(hw_cart_record, namco), sizeof c.namco);
    h = fold(h, c.scratch);
  }
  if (vrc_group(m) || m == 207 || m == 552) {
    for (uint16_t v : c.vrc_chr) h = fold(h, v);
    h = fold(h, c.irq_latch16);
    h = fold(h, c.irq_counter16);
    // Widened as a signed value first, so a negative prescaler always folds to the same 64-bit
    // pattern.
    h = fold(h, static_cast<uint64_t>(static_cast<int64_t>(c.irq_prescaler)));
    h = fold(h, c.irq_mode);
    h = fold(h, c.last_write_cycle);
    if (m == 24 || m == 26) fold_bytes(offsetof(hw_cart_record, vrc6_sound), sizeof c.vrc6_sound);
    if (m == 85) {
      fold_bytes(offsetof(hw_cart_record, vrc7_sound), sizeof c.vrc7_sound);
      h = exp_audio_hash(h);
    }
  }
  // The length is a literal, so a field placed beyond the first 20 bytes would not enter the hash;
  // the same goes for the counts 27, 18 and 208 below.
  if (m == 18) fold_bytes(offsetof(hw_cart_record, jaleco), 20);
  if (m == 64 || m == 158) fold_bytes(offsetof(hw_cart_record, rambo), 27);
  if (m == 69) {
    fold_bytes(offsetof(hw_cart_record, fme7), 18);
    fold_bytes(offsetof(hw_cart_record, s5b_sound), sizeof c.s5b_sound);
  }
  if (m == 16 || m == 153 || m == 157 || m == 159) {
    fold_bytes(offsetof(hw_cart_record, eeprom), sizeof c.eeprom);
    if (m == 157) fold_bytes(offsetof(hw_cart_record, barcode), 208);
  }
  return cyc_trace_mix(seed, h);
}

// Writes one "name value" pair per line, so two dumps can be compared as text.
void hw_cart_state_dump(FILE* f) {
  const hw_cart_record& c = hw_cart;
  const int m = c.mapper;
  if (m == 20) {
    fds_state_dump(f);
    fds_audio_state_dump(f);
  }
  cart::asic_state_dump(f);
  exp_audio_dump(f);
  if (vrc_group(m)) {
    for (int i = 0; i < 8; ++i) std::fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
    std::fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                 c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
  }
  if (m == 9 || m == 10)
    std::fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending, c.pattern_addr);
  // ROM offsets print as six digits, while a RAM entry shows its top bit and prints as eight, such
  // as 80001000.
  for (int i = 0; i < 8; ++i) std::fprintf(f, "cart.prg_off[%d] %06X\n", i, static_cast<uint32_t>(c.prg_off[i]));
  for (int i = 0; i < 8; ++i) std::fprintf(f, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
  std::fprintf(f,
               "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\ncart.shift %02X\n"
               "cart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n"
               "cart.bank_select %02X\n",
               c.mirroring, c.wram_readable, c.wram_writable, c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg,
               c.bank_select);
  for (int i = 0; i < 8; ++i) std::fprintf(f, "cart.reg[%d] %02X\n", i, c.reg[i]);
  std::fprintf(f,
               "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
               "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
               c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out, c.a12,
               c.latch);
}
