// Cartridge board ("mapper") record and the entry points the bus, the picture unit, native
// intervals and translated-code dispatch call. The record is saved raw in save states, so
// its layout is a file format: every offset below is pinned by a static_assert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

static_assert(sizeof(void*) == 8, "the cartridge record assumes x86-64");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cartridge record is little-endian");

// Mirroring codes of hw_cart.mirroring.
enum : uint8_t {
  HW_MIRROR_HORIZONTAL = 0,
  HW_MIRROR_VERTICAL = 1,
  HW_MIRROR_SCREEN_LOWER = 2,
  HW_MIRROR_SCREEN_UPPER = 3,
};

// prg_off entry flags: negative = PRG RAM (low 17 bits), bit 30 = open bus.
constexpr int32_t HW_PRG_OPEN_BUS = 0x40000000;
constexpr int32_t HW_PRG_RAM_FLAG = INT32_MIN;

// Header facts the loader copies in whole (48 bytes at 0x0078).
struct hw_cart_header_block {
  uint32_t ram_sizes_given;  // nonzero: the header stated RAM sizes
  uint32_t size_word1;       // second size word of the header
  uint32_t prg_ram_size;
  uint32_t prg_nvram_size;
  uint32_t chr_ram_size;
  uint32_t chr_nvram_size;
  uint16_t mapper;
  uint8_t submapper;
  uint8_t wiring;  // board wiring variant from the known-dump table
  uint8_t four_screen;
  uint8_t mirroring;  // 1 = vertical
  uint8_t battery;
  uint8_t reserved0;
  uint8_t loader[16];
};

// MMC5 registers and its expansion sound (110 bytes at 0x20820).
struct hw_cart_mmc5_pulse {
  uint16_t timer;
  uint8_t reg[4];
  uint8_t length;
  uint8_t step;
  uint8_t env_decay;
  uint8_t env_divider;
  uint8_t env_start;
  uint8_t reserved0;
};

struct hw_cart_mmc5_block {
  uint8_t prg_mode;      // $5100
  uint8_t chr_mode;      // $5101
  uint8_t ram_protect1;  // $5102
  uint8_t ram_protect2;  // $5103
  uint8_t exram_mode;    // $5104
  uint8_t nt_mapping;    // $5105
  uint8_t fill_tile;     // $5106
  uint8_t fill_attr;     // $5107
  uint8_t prg_reg[5];    // $5113-$5117
  uint8_t chr_upper;     // $5130
  uint16_t chr_reg[12];  // $5120-$512B with the upper bits at write time
  uint8_t last_chr_set;  // 0: sprite set written last, 1: background set
  uint8_t split_ctrl;    // $5200
  uint8_t split_scroll;  // $5201
  uint8_t split_bank;    // $5202
  uint8_t irq_compare;   // $5203
  uint8_t irq_enable;    // $5204 bit 7
  uint8_t irq_pending;
  uint8_t in_frame;
  uint8_t line_counter;
  uint8_t mul_a;        // $5205
  uint8_t mul_b;        // $5206
  uint8_t ppu_ctrl;     // last $2000 write (8x16 sprites)
  uint8_t ppu_mask;     // last $2001 write (rendering on)
  uint8_t fetch_seen;   // the PPU read during this CPU cycle
  uint8_t idle_cycles;  // CPU cycles without a PPU read
  uint8_t match_count;  // consecutive fetches of one nametable address
  uint16_t last_fetch_addr;
  uint8_t sprite_fetch;  // the picture unit is in its sprite fetches
  uint8_t ex_attr;       // ExRAM byte of the last nametable fetch (extended attributes)
  uint8_t split_tile;    // tile of the line the fetches are at, 0-33
  uint8_t split_y;       // line of the split region (its vertical scroll)
  uint8_t in_split;      // the current tile comes from the split region
  uint8_t fetch_y;       // split line of the current tile (the next line's for tiles 0-1)
  uint8_t lead_tile;     // the current tile is one of the first line's two, fetched before it
  uint8_t data_read;     // the next picture-memory read is the CPU's $2007 read
  uint8_t reserved0[14];
  hw_cart_mmc5_pulse pulse[2];
  uint8_t snd_enable;  // $5015
  uint8_t pcm_mode;    // $5010
  uint8_t pcm_level;   // $5011
  uint8_t pcm_zero;    // a zero was written in write mode
  uint16_t frame_divider;
  uint8_t pcm_irq_enable;
  uint8_t pcm_irq_pending;
};

struct hw_cart_record {
  uint8_t* prg_rom;    // 0x0000
  uint32_t prg_len;    // 0x0008
  uint32_t prg_pages;  // 0x000C: 4 KiB units
  uint8_t* chr_mem;    // 0x0010: ROM, then CHR RAM where present
  uint32_t chr_len;    // 0x0018
  uint32_t chr_pages;  // 0x001C: 1 KiB units
  uint8_t chr_is_ram;  // 0x0020
  uint8_t reserved0[3];
  uint32_t chr_ram_offset;  // 0x0024
  uint32_t chr_ram_size;    // 0x0028
  uint8_t chr_writable[8];  // 0x002C
  uint8_t scratch;          // 0x0034
  uint8_t reserved1[3];
  int32_t prg_off[8];           // 0x0038
  uint32_t chr_off[8];          // 0x0058
  hw_cart_header_block header;  // 0x0078
  uint8_t eeprom[2][0x120];     // 0x00A8
  uint8_t barcode[0xD0];        // 0x02E8
  uint8_t exram[1024];          // 0x03B8
  uint32_t prg_ram_size;        // 0x07B8
  uint32_t prg_ram_offset;      // 0x07BC
  uint16_t mapper;              // 0x07C0
  uint8_t mirroring;            // 0x07C2
  uint8_t watch;                // 0x07C3
  uint8_t cycle_clocked;        // 0x07C4
  uint8_t disk_system;          // 0x07C5
  uint8_t prg_ram[0x20000];     // 0x07C6
  uint8_t prg_ram_present;      // 0x207C6
  uint8_t wram_readable;        // 0x207C7
  uint8_t wram_writable;        // 0x207C8
  uint8_t reserved2[7];
  // Board register block, zeroed whole at power-on.
  uint8_t shift;  // 0x207D0
  uint8_t shift_count;
  uint8_t ctrl;
  uint8_t chr0;
  uint8_t chr1;
  uint8_t prg;
  uint8_t reserved3[2];
  uint64_t last_write_cycle;  // 0x207D8
  uint8_t bank_select;        // 0x207E0
  uint8_t reg[8];
  uint8_t mirror_reg;
  uint8_t ram_protect;
  uint8_t irq_latch;
  uint8_t irq_counter;
  uint8_t irq_reload;
  uint8_t irq_enable;
  uint8_t irq_out;
  uint8_t a12;  // 0x207F0
  uint8_t reserved4[7];
  uint64_t a12_low_stamp;  // 0x207F8
  uint8_t latch;           // 0x20800
  uint8_t cnrom_reads;
  uint8_t pattern_pending;
  uint8_t reserved5;
  uint16_t pattern_addr;   // 0x20804
  uint16_t vrc_chr[8];     // 0x20806
  uint16_t irq_latch16;    // 0x20816
  uint16_t irq_counter16;  // 0x20818
  int16_t irq_prescaler;   // 0x2081A
  uint8_t irq_mode;        // 0x2081C
  uint8_t reserved6[3];
  hw_cart_mmc5_block mmc5;  // 0x20820
  uint8_t reserved7[0xDE];
  uint8_t vrc6_sound[0x14];  // 0x2096C
  uint8_t namco[0x1A];       // 0x20980
  uint8_t jaleco[0x14];      // 0x2099A
  uint8_t rambo[0x10];       // 0x209AE
  uint8_t fme7[0x1E];        // 0x209BE
  uint8_t s5b_sound[0x24];   // 0x209DC
  uint8_t vrc7_sound[0x58];  // 0x20A00
};

extern hw_cart_record hw_cart;

#define HW_CART_AT(field, off) static_assert(offsetof(hw_cart_record, field) == (off), #field)
static_assert(sizeof(hw_cart_header_block) == 48);
static_assert(offsetof(hw_cart_header_block, mapper) == 0x18);
static_assert(offsetof(hw_cart_header_block, submapper) == 0x1A);
static_assert(offsetof(hw_cart_header_block, four_screen) == 0x1C);
static_assert(offsetof(hw_cart_header_block, mirroring) == 0x1D);
static_assert(offsetof(hw_cart_header_block, battery) == 0x1E);
static_assert(offsetof(hw_cart_header_block, loader) == 0x20);
static_assert(sizeof(hw_cart_mmc5_pulse) == 12);
static_assert(sizeof(hw_cart_mmc5_block) == 0x6E);
static_assert(sizeof(hw_cart_record) == 133720);
HW_CART_AT(prg_rom, 0x0000);
HW_CART_AT(prg_len, 0x0008);
HW_CART_AT(prg_pages, 0x000C);
HW_CART_AT(chr_mem, 0x0010);
HW_CART_AT(chr_len, 0x0018);
HW_CART_AT(chr_pages, 0x001C);
HW_CART_AT(chr_is_ram, 0x0020);
HW_CART_AT(chr_ram_offset, 0x0024);
HW_CART_AT(chr_ram_size, 0x0028);
HW_CART_AT(chr_writable, 0x002C);
HW_CART_AT(scratch, 0x0034);
HW_CART_AT(prg_off, 0x0038);
HW_CART_AT(chr_off, 0x0058);
HW_CART_AT(header, 0x0078);
HW_CART_AT(eeprom, 0x00A8);
HW_CART_AT(barcode, 0x02E8);
HW_CART_AT(exram, 0x03B8);
HW_CART_AT(prg_ram_size, 0x07B8);
HW_CART_AT(prg_ram_offset, 0x07BC);
HW_CART_AT(mapper, 0x07C0);
HW_CART_AT(mirroring, 0x07C2);
HW_CART_AT(watch, 0x07C3);
HW_CART_AT(cycle_clocked, 0x07C4);
HW_CART_AT(disk_system, 0x07C5);
HW_CART_AT(prg_ram, 0x07C6);
HW_CART_AT(prg_ram_present, 0x207C6);
HW_CART_AT(wram_readable, 0x207C7);
HW_CART_AT(wram_writable, 0x207C8);
HW_CART_AT(shift, 0x207D0);
HW_CART_AT(shift_count, 0x207D1);
HW_CART_AT(ctrl, 0x207D2);
HW_CART_AT(chr0, 0x207D3);
HW_CART_AT(chr1, 0x207D4);
HW_CART_AT(prg, 0x207D5);
HW_CART_AT(last_write_cycle, 0x207D8);
HW_CART_AT(bank_select, 0x207E0);
HW_CART_AT(reg, 0x207E1);
HW_CART_AT(mirror_reg, 0x207E9);
HW_CART_AT(ram_protect, 0x207EA);
HW_CART_AT(irq_latch, 0x207EB);
HW_CART_AT(irq_counter, 0x207EC);
HW_CART_AT(irq_reload, 0x207ED);
HW_CART_AT(irq_enable, 0x207EE);
HW_CART_AT(irq_out, 0x207EF);
HW_CART_AT(a12, 0x207F0);
HW_CART_AT(a12_low_stamp, 0x207F8);
HW_CART_AT(latch, 0x20800);
HW_CART_AT(cnrom_reads, 0x20801);
HW_CART_AT(pattern_pending, 0x20802);
HW_CART_AT(pattern_addr, 0x20804);
HW_CART_AT(vrc_chr, 0x20806);
HW_CART_AT(irq_latch16, 0x20816);
HW_CART_AT(irq_counter16, 0x20818);
HW_CART_AT(irq_prescaler, 0x2081A);
HW_CART_AT(irq_mode, 0x2081C);
HW_CART_AT(mmc5, 0x20820);
HW_CART_AT(vrc6_sound, 0x2096C);
HW_CART_AT(namco, 0x20980);
HW_CART_AT(jaleco, 0x2099A);
HW_CART_AT(rambo, 0x209AE);
HW_CART_AT(fme7, 0x209BE);
HW_CART_AT(s5b_sound, 0x209DC);
HW_CART_AT(vrc7_sound, 0x20A00);
#undef HW_CART_AT
static_assert(std::is_standard_layout_v<hw_cart_record>);
static_assert(std::is_trivially_copyable_v<hw_cart_record>);
// No hidden padding: every byte of the record belongs to a named member.
static_assert(std::has_unique_object_representations_v<hw_cart_record>);

// Start of the block that power-on zeroes.
constexpr size_t HW_CART_BOARD_BLOCK = offsetof(hw_cart_record, shift);
// Bytes of the MMC5 block that the state hash folds.
constexpr size_t HW_CART_MMC5_HASHED = 112;

// One row of the table of supported boards.
struct hw_cart_board_row {
  int32_t mapper;
  const char* name;
  uint8_t watch;
  uint8_t prg_ram;
  uint8_t built;  // 0: the board's register behaviour is not in this build yet
};
extern const hw_cart_board_row MAPPERS[79];

bool hw_cart_supports(int mapper);
const char* hw_cart_mapper_name(int mapper);
// True when the board's banking and registers exist; the loader refuses the rest.
bool hw_cart_board_built(int mapper);

// Clears the board record and points it at a cartridge's buffers: `prg_len` bytes of PRG
// (a power of two, at least 4 KiB) and `chr_len` bytes of CHR that hold `chr_rom` bytes of
// ROM followed by `chr_ram` bytes of RAM.
void hw_cart_attach(uint8_t* prg, uint32_t prg_len, uint8_t* chr, uint32_t chr_len, uint32_t chr_rom, uint32_t chr_ram);
void hw_cart_power_on();
void hw_cart_cpu_write(uint16_t address, uint8_t value);
int hw_cart_cpu_read(uint16_t address, uint8_t* value);
namespace cart {
void mmc5_snoop(uint16_t address, uint8_t value);
uint8_t mmc5_irq();
}  // namespace cart
// Every ROM read and every IRQ sample asks the board, so the product has these inline; the bus
// tests build the bus against a recording stand-in of the snoop (CYC_BUS_PROBE).
#ifdef CYC_BUS_PROBE
void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value);
#else
inline void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value) {
  if (hw_cart.mapper == 5) cart::mmc5_snoop(address, value);
}
#endif
uint8_t hw_cart_chr_read(uint16_t address);
// Boards whose pattern reads have no hook of their own: hw_cart_chr_read is then
// hw_cart_chr_read_paged, which the renderer calls directly.
inline bool hw_cart_chr_reads_paged(uint16_t mapper) {
  return !(mapper == 5 || mapper == 9 || mapper == 10 || mapper == 19 || mapper == 93 || mapper == 185);
}
// A pattern byte straight through the CHR page table.
inline uint8_t hw_cart_chr_read_paged(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  uint32_t off = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_ram_size) {
    const uint32_t size = c.chr_ram_size;
    off = (size & (size - 1)) == 0 ? off & (size - 1) : off % size;
  }
  return (c.chr_mem && off < c.chr_len) ? c.chr_mem[off] : 0;
}
void hw_cart_ppu_data_read();
void hw_cart_ppu_rd(uint8_t level);
void hw_cart_ppu_addr_watched(uint16_t address);
void hw_cart_picture_addr(uint16_t address, uint64_t stamp);
// The board's watch decodes picture address lines other than A12, so it must see every
// address the bus carries, not only A12's changes.
bool hw_cart_watches_address_lines();
uint8_t fds_irq();  // the disk system's line (machine/cyc_services.h)
inline uint8_t hw_cart_irq() {
  if (hw_cart.mapper == 5) return cart::mmc5_irq();
  return hw_cart.mapper == 20 ? fds_irq() : hw_cart.irq_out;
}
void hw_cart_cpu_clock();
void hw_cart_cpu_clock_late();
const char* hw_cart_native_decline();
uint32_t hw_cart_native_deadline();
// Boards that pick the nametable page themselves; hw_cart_nt_a10 gives its bit 10 (0 or 0x400).
bool hw_cart_nt_a10_board(uint16_t mapper);
uint32_t hw_cart_nt_a10(uint16_t address);
int hw_cart_nt_read(uint16_t address, uint8_t fetch, uint8_t* out);
int hw_cart_nt_write(uint16_t address, uint8_t value);
bool hw_cart_code_ram_supported();
bool hw_cart_code_ram_ready();
uint32_t hw_cart_mmc5_chr_index(uint16_t address);
bool hw_prg_is_stable();
// True while what the CPU sees at $6000-$FFFF changes with PPU A12 (MMC1 in 4 KiB CHR
// mode with CHR registers that differ in the bits that reach PRG and PRG RAM).
bool hw_cart_cpu_follows_a12();
// True while a RAMBO-1 board (64, 158) clocks its IRQ counter from CPU cycles, not A12.
bool hw_cart_irq_counts_cpu_cycles();
// The run loop asks this before every interpreted instruction: inline.
inline bool hw_prg_is_rom(uint16_t address) {
  if (address < 0x8000) return false;
  const uint32_t e = static_cast<uint32_t>(hw_cart.prg_off[(address >> 12) & 7]);
  return (e >> 24) < 0x40;
}
uint64_t hw_cart_state_hash(uint64_t seed);
void hw_cart_state_dump(FILE* stream);

// Re-points the open native interval's eight PRG page pointers at the current page table.
void hw_cart_sync_native_pages();
