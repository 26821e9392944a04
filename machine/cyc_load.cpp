#include "machine/cyc_load.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu_native_wait.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"

int64_t hw_prg_guard_epoch = 0;
uint8_t prg_guard_exhausted = 0;
uint8_t prg_guard_untracked = 0;
uint8_t* prg_guard_reference = nullptr;
uint64_t prg_guard_reference_len = 0;

int32_t cyc_ram_init = 0;
uint8_t cyc_powered = 0;
uint64_t cyc_load_count = 0;

namespace {

nes_cart_description loaded{};
const char* refusal = nullptr;
char refusal_text[256];
// The ROM areas this loader allocated. The board record may since have been pointed at other
// memory (a test board, a bench image), so only these are ever released.
uint8_t* owned_prg = nullptr;
uint8_t* owned_chr = nullptr;
// The program size of the loaded image (its buffer may be rounded up past it).
uint32_t owned_prg_size = 0;

// The text is copied: the normaliser's own texts may be rewritten by its next call.
int refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int refuse(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(refusal_text, sizeof refusal_text, format, ap);
  va_end(ap);
  refusal = refusal_text;
  return 0;
}

constexpr uint32_t kMaxRom = 0x4000000;

// Limits set by the width of each board's bank registers.
constexpr cyc_board_limit kLimits[] = {
    {0, {}, 0x8000, 0x2000},    // NROM: no banking at all
    {1, {}, 0x80000, 0x20000},  // MMC1: 5-bit 4 KiB CHR banks, 512 KiB PRG with the outer bank
    {155, {}, 0x80000, 0x20000}, {4, {}, 0x80000, 0x40000},  // MMC3: 6-bit 8 KiB PRG, 8-bit 1 KiB CHR banks
    {118, {}, 0x80000, 0x20000},                             // TxSROM: CHR A17 drives the nametables
    {119, {}, 0x80000, 0x10000},                             // TQROM: CHR bank bit 6 selects the RAM
    {9, {}, 0x20000, 0x20000},                               // MMC2
    {10, {}, 0x40000, 0x20000},                              // MMC4
    {5, {}, 0x100000, 0x100000},                             // MMC5
};

// The single-chip boards: what their bank registers reach.
constexpr cyc_board_limit kAsicLimits[] = {
    {69, {}, 0x80000, 0x40000},    // FME-7: 6-bit 8 KiB PRG, 8-bit 1 KiB CHR
    {67, {}, 0x400000, 0x80000},   // Sunsoft-3: 8-bit 16 KiB PRG, 8-bit 2 KiB CHR
    {68, {}, 0x40000, 0x80000},    // Sunsoft-4: 4-bit 16 KiB PRG, 8-bit 2 KiB CHR
    {19, {}, 0x80000, 0x40000},    // Namco 163: 6-bit 8 KiB PRG, 8-bit 1 KiB CHR
    {210, {}, 0x80000, 0x40000},   // Namco 175/340
    {18, {}, 0x80000, 0x40000},    // Jaleco SS88006: 6-bit 8 KiB PRG, two nibbles of 1 KiB CHR
    {33, {}, 0x80000, 0x80000},    // TC0190: 6-bit 8 KiB PRG, 8-bit 2 KiB CHR
    {48, {}, 0x80000, 0x80000},    // TC0690
    {80, {}, 0x80000, 0x40000},    // X1-005: 6-bit 8 KiB PRG, 8-bit 1 KiB CHR
    {207, {}, 0x80000, 0x40000},   // X1-005 with nametable select
    {82, {}, 0x20000, 0x40000},    // X1-017: PRG bits 2-5 of 8 KiB
    {552, {}, 0x80000, 0x40000},   // X1-017, six reversed PRG bits
    {32, {}, 0x40000, 0x40000},    // G-101: 5-bit 8 KiB PRG, 8-bit 1 KiB CHR
    {65, {}, 0x80000, 0x40000},    // H3001: its fixed banks are 4 KiB pages $7C-$7F, 8-bit 1 KiB CHR
    {64, {}, 0x200000, 0x40000},   // RAMBO-1: 8-bit 8 KiB PRG, 8-bit 1 KiB CHR
    {158, {}, 0x200000, 0x40000},  // 800037
    {16, {}, 0x40000, 0x40000},    // Bandai FCG/LZ93D50: 4-bit 16 KiB PRG, 8-bit 1 KiB CHR
    {159, {}, 0x40000, 0x40000},   // LZ93D50 with X24C01
    {157, {}, 0x40000, 0x2000},    // Datach: fixed 8 KiB CHR
    {153, {}, 0x80000, 0x2000},    // BA-JUMP2: the outer bit makes 512 KiB; fixed 8 KiB CHR
};

uint64_t pow2_at_least(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A board built from two ROM chips (64 + 16 KiB, say) decodes the rounded-up space by repeating
// the smaller chip: fill [n, region) so every bank of the buffer reads what that board shows.
void mirror_fill(uint8_t* buf, uint64_t n, uint64_t region) {
  if (n == 0 || n >= region) return;
  uint64_t h = 1;
  while (h * 2 <= n) h <<= 1;
  uint64_t filled = h;
  if (h != n) {
    mirror_fill(buf + h, n - h, h);
    filled = h * 2;
  }
  for (uint64_t at = filled; at < region; at += filled) std::memcpy(buf + at, buf, filled);
}

void guard_advance() {
  if (hw_prg_guard_epoch == -1) {
    prg_guard_exhausted = 1;
  } else if (hw_prg_guard_epoch == INT64_MAX) {
    hw_prg_guard_epoch = -1;
    prg_guard_exhausted = 1;
  } else {
    ++hw_prg_guard_epoch;
  }
}

}  // namespace

const cyc_board_limit* cyc_board_limit_of(uint32_t mapper) {
  for (const cyc_board_limit& l : kLimits)
    if (l.mapper == mapper) return &l;
  for (const cyc_board_limit& l : kAsicLimits)
    if (l.mapper == mapper) return &l;
  return nullptr;
}

const nes_cart_description& cyc_loaded_description() { return loaded; }
const char* cyc_load_refusal() { return refusal; }

int cyc_load_ines(const uint8_t* data, size_t length) {
  return cyc_load_ines_with(data, length, nes_known_dumps_table());
}

int cyc_load_ines_with(const uint8_t* data, size_t length, const nes_known_dump_table& table) {
  nes_cart_description d;
  const char* why = nullptr;
  // The loader's own match rule: a known dump by its CRC and program size.
  if (!nes_cart_image_with(data, length, &d, table, &why, nes_dump_match::prg_size)) return refuse("%s", why);
  // Vs. System, PlayChoice and other console types are not this machine.
  if (d.console_type != 0) return refuse("not a plain NES or Famicom cartridge");
  if (!hw_cart_supports(d.mapper)) return refuse("board %u is not supported by this build", unsigned(d.mapper));
  if (!hw_cart_board_built(d.mapper)) return refuse("board %u is not built yet", unsigned(d.mapper));
  if (d.prg_rom > kMaxRom || d.chr_rom > kMaxRom) return refuse("ROM size above 64 MiB");
  if (const cyc_board_limit* l = cyc_board_limit_of(d.mapper)) {
    if ((l->max_prg && d.prg_rom > l->max_prg) || (l->max_chr && d.chr_rom > l->max_chr)) {
      return refuse("ROM larger than the board can address");
    }
  }
  // The board's PRG-RAM area is 128 KiB.
  if (static_cast<uint64_t>(d.prg_ram) + d.prg_nvram > sizeof hw_cart.prg_ram) {
    return refuse("PRG RAM above 128 KiB");
  }

  const uint64_t chr_ram = static_cast<uint64_t>(d.chr_ram) + d.chr_nvram;
  const uint64_t prg_len = pow2_at_least(d.prg_rom);
  uint64_t chr_need = d.chr_rom + chr_ram;
  if (chr_need < 4096) chr_need = 4096;
  const uint64_t chr_len = pow2_at_least(chr_need);
  if (prg_len > UINT32_MAX || chr_len > UINT32_MAX) return refuse("ROM size above 64 MiB");

  // Everything is allocated before the old cartridge is touched.
  uint8_t* prg = static_cast<uint8_t*>(std::calloc(prg_len, 1));
  uint8_t* chr = static_cast<uint8_t*>(std::calloc(chr_len, 1));
  uint8_t* reference = static_cast<uint8_t*>(std::malloc(prg_len));
  if (!prg || !chr || !reference) {
    std::free(prg);
    std::free(chr);
    std::free(reference);
    return refuse("out of memory");
  }
  const uint8_t* rom = data + d.data_offset;
  std::memcpy(prg, rom, d.prg_rom);
  std::memcpy(chr, rom + d.prg_rom, d.chr_rom);
  mirror_fill(prg, d.prg_rom, prg_len);
  // CHR RAM after the ROM keeps its own space; only a ROM-only buffer repeats.
  if (chr_ram == 0) mirror_fill(chr, d.chr_rom, chr_len);
  std::memcpy(reference, prg, prg_len);

  std::free(owned_prg);
  std::free(owned_chr);
  std::free(prg_guard_reference);
  owned_prg = prg;
  owned_chr = chr;
  owned_prg_size = d.prg_rom;
  // PRG is at least 4 KiB.
  hw_cart_attach(prg, static_cast<uint32_t>(prg_len), chr, static_cast<uint32_t>(chr_len), d.chr_rom,
                 static_cast<uint32_t>(chr_ram));

  hw_cart_header_block& h = hw_cart.header;
  // The normaliser always settles the RAM sizes, so the board takes them as given.
  h.ram_sizes_given = 1;
  // The second size word is the CHR-ROM size (NINA-001 is told from BNROM by it).
  h.size_word1 = d.chr_rom;
  h.prg_ram_size = d.prg_ram;
  h.prg_nvram_size = d.prg_nvram;
  h.chr_ram_size = d.chr_ram;
  h.chr_nvram_size = d.chr_nvram;
  h.mapper = d.mapper;
  h.submapper = d.submapper;
  h.four_screen = d.four_screen;
  h.mirroring = d.vertical;
  h.battery = d.battery;
  h.loader[0] = d.nes2;
  h.loader[1] = d.timing;
  h.loader[2] = d.console_type;
  h.loader[3] = d.trainer;
  hw_cart.mapper = d.mapper;
  loaded = d;

  guard_advance();
  prg_guard_reference = reference;
  prg_guard_reference_len = prg_len;

  ++cyc_load_count;
  refusal = nullptr;
  hw_cart_power_on();
  return 1;
}

int64_t hw_prg_guard_write(uint8_t mask) {
  prg_guard_untracked |= mask;
  guard_advance();
  return hw_prg_guard_epoch;
}

int64_t hw_prg_guard_load() {
  prg_guard_untracked = 0;
  guard_advance();
  return hw_prg_guard_epoch;
}

const uint8_t* hw_prg_guard_reference(uint64_t* length) {
  if (length) *length = prg_guard_reference_len;
  return prg_guard_reference;
}

const uint8_t* hw_prg_guard_image(uint64_t* length) {
  // The program's own size, not the rounded-up buffer's (a board pointed at other memory by a
  // test or a bench has no loaded size: its buffer is all of it).
  if (length) *length = hw_cart.prg_rom == owned_prg && owned_prg ? owned_prg_size : hw_cart.prg_len;
  if (hw_prg_guard_epoch == 0 || prg_guard_untracked || prg_guard_exhausted) return nullptr;
  const uint32_t m = hw_cart.mapper;
  if (m >= 2 && m != 4 && m != 66) return nullptr;
  return hw_cart.prg_rom;
}

uint8_t cyc_ram_init_byte(int32_t mode, uint32_t address) {
  if (mode == 1) return 0x00;
  if (mode == 2) return 0xFF;
  return ((address >> 1) & 1) == ((address >> 4) & 1) ? 0xFF : 0x00;
}

int cyc_power_on(uint32_t alignment) {
  static bool palette_built = false;
  if (!palette_built) {
    hw_palette_init();
    palette_built = true;
  }
  hw_native_interval_cycles = 0;
  hw_native_interval_spans = 0;
  // The idle-loop wait's spans are totals of this power-on: they clear here, while its
  // attempts, entries and declines count for the whole process.
  wait_spans = 0;
  wait_iterations = 0;
  wait_cycles = 0;
  // Light-until 0, not all ones: with all ones a gun attached across a power-on would see
  // light until its first bright pixel.
  hw_zapper.time_stamp = 0;
  hw_zapper.light_until = 0;
  cyc_ring_frame = 0;

  std::memset(&hw, 0, sizeof hw);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  hw_region_timing.pal = cyc_region_requested() ? 1 : 0;
  const uint32_t align = hw_region_timing.pal ? alignment % 5 : alignment & 3;
  if (hw_region_timing.pal)
    hw_region_timing.phase = static_cast<uint8_t>(align);
  else
    hw.align = static_cast<uint8_t>(align);
  for (uint32_t i = 0; i < sizeof hw.ram; ++i) hw.ram[i] = cyc_ram_init_byte(cyc_ram_init, i);

  hw_cart_power_on();
  ppu_power_on();
  apu_power_on();
  hw_frame_done = 0;
  hw_dma_stalls = 0;
  if (align == 2) ppu_half_dot();
  apu_cycle();
  cyc_powered = 1;
  return 0;
}
