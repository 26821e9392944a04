// Sunsoft, Namco, Jaleco, Taito, Irem and Tengen boards: banking on signature images, the
// $6000 windows, the Namco 163 RAM port and nametable sources, and every IRQ counter clocked
// cycle by cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hardware/board_asic.h"
#include "hardware/hw_ppu.h"
#include "machine/hw_machine.h"
#include "tests/machine/cart_fixture.h"
#include "tests/machine/cpu_test_machine.h"

using namespace cart_test;

namespace {

// Checks cartridge boards by writing their registers and reading back what becomes visible: PRG
// and CHR pages, mirroring, RAM windows, nametables and the IRQ line. A test builds a Cart from a
// Board, sends the writes in order and compares; expected PRG is a list of 4 KiB pages, spelled in
// 8 or 16 KiB banks by the helpers here. Counters are clocked by hand, one call per CPU cycle, and
// the last test repeats some of them on the real bus, where the counts come out one lower.
std::vector<int> pages8(std::initializer_list<int> banks8) {
  std::vector<int> v;
  for (int b : banks8) {
    v.push_back(b * 2);
    v.push_back(b * 2 + 1);
  }
  return v;
}
// A 16 KiB bank n is the 8 KiB banks 2n and 2n + 1, so pages16(2, 7) is pages8({4, 5, 14, 15}), or
// 4 KiB pages 8 to 11 and 28 to 31.
std::vector<int> pages16(int lo, int hi) { return pages8({lo * 2, lo * 2 + 1, hi * 2, hi * 2 + 1}); }

struct Write {
  uint16_t address;
  uint8_t value;
};
// An empty prg or chr list leaves that part of a row unchecked, as -1 does for mirroring; rows
// about a single feature use this.
struct BankCase {
  const char* what;
  Board board;
  std::vector<Write> writes;
  std::vector<int> prg;
  std::vector<int> chr;
  int mirroring;
};

void run_bank_cases(const std::vector<BankCase>& cases) {
  for (const BankCase& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Write& w : k.writes) write(w.address, w.value);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

// One CPU cycle as the bus runs it: the count moves on, then the board's clock.
void clock_cycles(int n) {
  for (int i = 0; i < n; ++i) {
    ++cart::cpu_cycles();
    hw_cart_cpu_clock();
  }
}

// Clocks until the IRQ output rises; the number of the clock that raised it, or 0.
int clocks_to_irq(int limit) {
  for (int i = 1; i <= limit; ++i) {
    clock_cycles(1);
    // The line is looked at after each clock, so if it is already up before the call the answer is
    // 1, not a true count.
    if (hw_cart_irq()) return i;
  }
  return 0;
}

// A PPU A12 rise after a long low phase, stamped with the current CPU cycle.
void a12_rise() {
  const uint64_t now = cart::cpu_cycles();
  hw_cart_picture_addr(0x0000, now);
  // Ten cycles low pass the boards' filter; the short-low test further down has 2 cycles ignored
  // and 3 counted.
  hw_cart_picture_addr(0x1000, now + 10);
  // Moves the cycle count on without hw_cart_cpu_clock, so a delay armed by the last rise has not
  // begun to run when clocks_to_irq starts counting.
  cart::cpu_cycles() = now + 10;
}

// 256 KiB of PRG is 32 banks of 8 KiB, hence the fixed last bank 31 in the rows.
constexpr Board kFme7{69, 0, 256, 256};

}  // namespace

// Bank numbers wrap at the ROM size: on the FME-7, 0x47 is 71 and lands on bank 7 of 32, and 0x21
// is 33 and lands on bank 1. The Sunsoft-3 and Sunsoft-4 CHR registers count 2 KiB units, so 3
// shows pages 6 and 7, and 0x41, with 64 units in the ROM, wraps to 1, pages 2 and 3. The writes
// to $9FFF and $BFFF check that the FME-7 ports repeat through their 8 KiB ranges.
TEST(CartSunsoft, BankingTable) {
  run_bank_cases({
      {"FME-7 power-on", kFme7, {}, pages8({0, 0, 0, 31}), {0, 0, 0, 0, 0, 0, 0, 0}, HW_MIRROR_VERTICAL},
      {"FME-7 commands 0-12",
       kFme7,
       {{0x8000, 9},
        {0xA000, 5},
        {0x9FFF, 10},
        {0xA000, 0x47},
        {0x8000, 11},
        {0xBFFF, 0x21},
        {0x8000, 0},
        {0xA000, 0x12},
        {0x8000, 7},
        {0xA000, 0xFF},
        {0x8000, 12},
        {0xA000, 1}},
       pages8({5, 7, 1, 31}),
       {0x12, 0, 0, 0, 0, 0, 0, 0xFF},
       HW_MIRROR_HORIZONTAL},
      {"FME-7 one-screen lower", kFme7, {{0x8000, 12}, {0xA000, 2}}, {}, {}, HW_MIRROR_SCREEN_LOWER},
      {"FME-7 one-screen upper", kFme7, {{0x8000, 12}, {0xA000, 3}}, {}, {}, HW_MIRROR_SCREEN_UPPER},
      {"FME-7 sound ports change no bank",
       kFme7,
       {{0x8000, 9}, {0xC000, 3}, {0xE000, 7}},
       pages8({0, 0, 0, 31}),
       {},
       -1},
      {"Sunsoft-3 banks",
       {67, 0, 128, 128},
       {{0x8800, 3}, {0x9800, 5}, {0xA800, 0x41}, {0xB800, 7}, {0xF800, 2}, {0xE800, 1}},
       pages16(2, 7),
       {6, 7, 10, 11, 2, 3, 14, 15},
       HW_MIRROR_HORIZONTAL},
      {"Sunsoft-3 power-on, horizontal header",
       {67, 0, 128, 128},
       {},
       pages16(0, 7),
       {0, 1, 2, 3, 4, 5, 6, 7},
       HW_MIRROR_HORIZONTAL},
      {"Sunsoft-3 power-on, vertical header",
       {67, 0, 128, 128, 0, -1, 1},
       {},
       pages16(0, 7),
       {0, 1, 2, 3, 4, 5, 6, 7},
       HW_MIRROR_VERTICAL},
      {"Sunsoft-4 banks",
       {68, 0, 128, 256},
       {{0x8000, 1}, {0x9000, 2}, {0xA000, 3}, {0xB000, 0x84}, {0xF000, 0x13}, {0xE000, 3}},
       pages16(3, 7),
       {2, 3, 4, 5, 6, 7, 8, 9},
       HW_MIRROR_SCREEN_UPPER},
  });
}

// Command 8 selects the register for the $6000 window, and each later write to $A000 changes it
// again without a new command. Bit 6 picks RAM instead of ROM, bit 7 enables the RAM, and the low
// bits are the bank. The ROM signature is the 4 KiB page number, so 8 KiB bank 5 reads as 10 and
// 11.
TEST(CartSunsoft, Fme7WindowAt6000) {
  Cart cart({69, 0, 256, 8, 0, 32768});
  // ROM: bank 5 of the PRG (bits 6-7 clear).
  writes({{0x8000, 8}, {0xA000, 0x05}});
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
  EXPECT_EQ(v, 10);
  ASSERT_EQ(hw_cart_cpu_read(0x7FFF, &v), 1);
  EXPECT_EQ(v, 11);
  // RAM selected but not enabled: open bus, writes dropped.
  write(0xA000, 0x41);
  write(0x6000, 0x55);
  EXPECT_EQ(hw_cart_cpu_read(0x6000, &v), 0);
  // RAM bank 1 enabled: writes land 8 KiB into the RAM.
  write(0xA000, 0xC1);
  write(0x6001, 0x66);
  ASSERT_EQ(hw_cart_cpu_read(0x6001, &v), 1);
  EXPECT_EQ(v, 0x66);
  EXPECT_EQ(hw_cart.prg_ram[0x2001], 0x66);
  // Bank 5 wraps modulo the 32 KiB of RAM to bank 1.
  write(0xA000, 0xC5);
  ASSERT_EQ(hw_cart_cpu_read(0x6001, &v), 1);
  EXPECT_EQ(v, 0x66);
}

TEST(CartSunsoft, Sunsoft4NametablesFromChrRom) {
  Cart cart({68, 0, 128, 256});
  // The page registers get bit 7 forced on: 0x05 shows CHR page 0x85 and 0x06 page 0x86. In 0x11,
  // bit 4 takes the nametables from ROM and the low bits pair them horizontally, $2000 with $2400
  // and $2800 with $2C00.
  writes({{0xC000, 0x05}, {0xD000, 0x06}, {0xE000, 0x11}});
  uint8_t v = 0;
  const struct {
    uint16_t address;
    int bank;
  } rows[] = {{0x2000, 0x85}, {0x2400, 0x85}, {0x2800, 0x86}, {0x2FFF, 0x86}};
  for (const auto& r : rows) {
    ASSERT_EQ(hw_cart_nt_read(r.address, 1, &v), 1) << std::hex << r.address;
    EXPECT_EQ(v, r.bank) << std::hex << r.address;
  }
  // A write to a ROM nametable is taken and changes nothing.
  EXPECT_EQ(hw_cart_nt_write(0x2000, 0x12), 1);
  // Bit 4 clear: the nametable RAM again.
  write(0xE000, 0x01);
  EXPECT_EQ(hw_cart_nt_read(0x2000, 1, &v), 0);
}

// On the 163, 0xC2 in $E800 is PRG bank 2 with bits 6 and 7 set, so CHR values 0xE0 and 0xE1 stay
// ROM pages instead of showing nametable RAM. On the 340, 0x85 holds a bank and a mirroring code:
// the low bits give bank 5, and 0x85 >> 6 gives code 2.
TEST(CartNamco, BankingTable) {
  run_bank_cases({
      {"163 PRG and CHR, nametable RAM switched off in both halves",
       {19, 0, 128, 256},
       {{0xE000, 0x41}, {0xE800, 0xC2}, {0xF000, 3}, {0x8000, 0xE0}, {0x8800, 5}, {0xB800, 0xE1}},
       pages8({1, 2, 3, 15}),
       {0xE0, 5, 0, 0, 0, 0, 0, 0xE1},
       -1},
      {"340 mirroring from $E000 bits 6-7",
       {210, 2, 128, 256},
       {{0xE000, 0x85}, {0xE800, 6}, {0xF000, 7}, {0x8000, 9}, {0xB800, 0x44}},
       pages8({5, 6, 7, 15}),
       {9, 0, 0, 0, 0, 0, 0, 0x44},
       HW_MIRROR_SCREEN_UPPER},
      {"340 mirroring code 3", {210, 2, 128, 256}, {{0xE000, 0xC0}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"175 keeps the header mirroring", {210, 1, 128, 256, 0, -1, 1}, {{0xE000, 0xC0}}, {}, {}, HW_MIRROR_VERTICAL},
  });
}

TEST(CartNamco, N163NametableRamInPatternWindowsAndRomInNametables) {
  Cart cart({19, 0, 128, 256});
  // The same offset, 0x155, in each 1 KiB nametable page gets a different value, so a read tells
  // which page was shown.
  ppu.ciram[0x155] = 0xA0;
  ppu.ciram[0x555] = 0xA1;
  // Lower half: bit 6 of $E800 clear lets $E0-$FF show nametable RAM; upper half likewise bit 7.
  writes({{0xE800, 0x00}, {0x8000, 0xE1}, {0xB800, 0xE0}, {0x8800, 0xDF}});
  EXPECT_EQ(hw_cart_chr_read(0x0155), 0xA1);
  EXPECT_EQ(hw_cart_chr_read(0x1D55), 0xA0);
  EXPECT_EQ(hw_cart_chr_read(0x0555), 0xDF);
  // One bit per 1 KiB pattern window: 0x81 is windows 0 and 7. Window 1 holds 0xDF, just below the
  // range, and stays ROM.
  EXPECT_EQ(cart::namco().chr_ciram_mask, 0x81);
  EXPECT_EQ(hw_cart.chr_writable[0], 0);
  write(0xE800, 0x80);
  EXPECT_EQ(cart::namco().chr_ciram_mask, 0x01);
  EXPECT_EQ(hw_cart_chr_read(0x1D55), 0xE0);

  // Nametables: $E0-$FF pick a nametable RAM page, lower values a CHR ROM page.
  writes({{0xC000, 0xE1}, {0xC800, 0xE0}, {0xD000, 0x12}, {0xD800, 0xFF}});
  uint8_t v = 0;
  EXPECT_EQ(hw_cart_nt_read(0x2000, 1, &v), 0);
  // Bit 0 of the value picks the page: 0xE1 and 0xFF give A10 high, 0x400, and 0xE0 gives 0.
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0u);
  EXPECT_EQ(hw_cart_nt_a10(0x2C00), 0x400u);
  ASSERT_EQ(hw_cart_nt_read(0x2855, 1, &v), 1);
  EXPECT_EQ(v, 0x12);
}

TEST(CartNamco, N163RamPortAutoIncrementsAndWaveReadsStayInside) {
  Cart cart({19, 0, 128, 8});
  // Address $7E with auto-increment: the third byte wraps to address 0.
  writes({{0xF800, 0xFE}, {0x4800, 0x11}, {0x4FFF, 0x22}, {0x4800, 0x33}});
  EXPECT_EQ(hw_cart.exram[0x7E], 0x11);
  EXPECT_EQ(hw_cart.exram[0x7F], 0x22);
  EXPECT_EQ(hw_cart.exram[0x00], 0x33);
  // Both reads must return byte 0x7F; had the address moved, the second would give 0x33 from byte
  // 0.
  write(0xF800, 0x7F);  // no auto-increment
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x4800, &v), 1);
  ASSERT_EQ(hw_cart_cpu_read(0x4800, &v), 1);
  EXPECT_EQ(v, 0x22);
  // The wave player's nibble address is 8 bits: 255 + 255 reads byte $7F, not byte 255.
  hw_cart.exram[0x7F] = 0xC5;
  hw_cart.exram[0xFF] = 0x99;
  // 510 is 0x1FE, cut to 8 bits 0xFE: byte 0x7F, low half, 5. An odd address takes the high half,
  // so 0x1FF gives 0xC. The 0x99 would show up an address that was not cut.
  EXPECT_EQ(cart::namco163_wave_nibble(255 + 255), 0x5);
  EXPECT_EQ(cart::namco163_wave_nibble(0x1FF), 0xC);
  EXPECT_EQ(cart::namco163_wave_nibble(0x100), hw_cart.exram[0] & 0xF);
}

TEST(CartNamco, N163RamWritesFollowTheProtectRegister) {
  Cart cart({19, 0, 128, 8, 0, 8192});
  uint8_t v = 0;
  write(0x6000, 0x11);
  EXPECT_EQ(hw_cart.prg_ram[0], 0);
  // $40 opens all four quarters; bit 1 set protects $6800-$6FFF.
  writes({{0xF800, 0x42}, {0x6000, 0x11}, {0x6800, 0x22}, {0x7FFF, 0x33}});
  EXPECT_EQ(hw_cart.prg_ram[0x0000], 0x11);
  EXPECT_EQ(hw_cart.prg_ram[0x0800], 0);
  EXPECT_EQ(hw_cart.prg_ram[0x1FFF], 0x33);
  ASSERT_EQ(hw_cart_cpu_read(0x7FFF, &v), 1);
  EXPECT_EQ(v, 0x33);
}

TEST(CartJaleco, BankingTable) {
  const Board b{18, 0, 512, 256};
  // Each bank register takes two writes, low nibble at the even address and high nibble at the odd
  // one: 5 and 1 make 0x15, bank 21, and 0xF and 3 make 0x3F, bank 63. The pair for the last CHR
  // window is written high nibble first, so the halves must be kept independently.
  run_bank_cases({
      {"nibble-wise PRG and CHR",
       b,
       {{0x8000, 5},
        {0x8001, 1},
        {0x8002, 0xF},
        {0x8003, 0x3},
        {0x9000, 2},
        {0x9001, 0},
        {0xA000, 4},
        {0xA001, 8},
        {0xD003, 0xF},
        {0xD002, 0x1},
        {0xF002, 1}},
       pages8({21, 63, 2, 63}),
       {0x84, 0, 0, 0, 0, 0, 0, 0xF1},
       HW_MIRROR_VERTICAL},
      {"mirroring code 0", b, {{0xF002, 0}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"mirroring code 3", b, {{0xF002, 3}}, {}, {}, HW_MIRROR_SCREEN_UPPER},
  });
  Cart cart({18, 0, 128, 128, 0, 8192});
  // Bit 0 of $9002 enables the RAM and bit 1 lets it be written, so 1 must drop the byte and 3
  // must store it.
  writes({{0x9002, 1}, {0x6000, 0x44}});
  EXPECT_EQ(hw_cart.prg_ram[0], 0) << "enabled for reading only";
  writes({{0x9002, 3}, {0x6000, 0x44}});
  EXPECT_EQ(hw_cart.prg_ram[0], 0x44);
}

TEST(CartTaito, BankingTable) {
  // For the TC0190, 0x45 is bank 5 plus bit 6 for horizontal mirroring, while the TC0690 takes
  // just the bank from it. CHR units differ too: 3 on the TC0190 means pages 6 and 7, but 5 on the
  // X1-005 means pages 4 and 5, bit 0 dropped. The X1-017 holds its PRG bank from bit 2 up, so
  // 0x0C is bank 3. On mapper 552 the order of six bits is turned round: 0x01 becomes 32 and 0x20
  // becomes 1.
  run_bank_cases({
      {"TC0190",
       {33, 0, 128, 256},
       {{0x8000, 0x45},
        {0x8001, 7},
        {0x8002, 3},
        {0x8003, 4},
        {0xA000, 0x10},
        {0xA001, 0x11},
        {0xA002, 0x12},
        {0xA003, 0x13}},
       pages8({5, 7, 14, 15}),
       {6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13},
       HW_MIRROR_HORIZONTAL},
      {"TC0690 mirroring at $E000 only",
       {48, 0, 128, 256},
       {{0x8000, 0x45}},
       pages8({5, 0, 14, 15}),
       {},
       HW_MIRROR_VERTICAL},
      {"TC0690 $E000 bit 6", {48, 0, 128, 256}, {{0xE000, 0x40}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"X1-005",
       {80, 0, 128, 128},
       {{0x7EF0, 5},
        {0x7EF1, 8},
        {0x7EF2, 0x10},
        {0x7EF3, 0x11},
        {0x7EF4, 0x12},
        {0x7EF5, 0x13},
        {0x7EFA, 1},
        {0x7EFD, 2},
        {0x7EFE, 3},
        {0x7EF6, 1}},
       pages8({1, 2, 3, 15}),
       {4, 5, 8, 9, 0x10, 0x11, 0x12, 0x13},
       HW_MIRROR_VERTICAL},
      {"X1-017 with the CHR halves exchanged",
       {82, 0, 128, 128},
       {{0x7EF0, 4},
        {0x7EF1, 6},
        {0x7EF2, 0x10},
        {0x7EF3, 0x11},
        {0x7EF4, 0x12},
        {0x7EF5, 0x13},
        {0x7EFA, 0x0C},
        {0x7EFB, 0x14},
        {0x7EFC, 0x08},
        {0x7EF6, 2}},
       pages8({3, 5, 2, 15}),
       {0x10, 0x11, 0x12, 0x13, 4, 5, 6, 7},
       HW_MIRROR_HORIZONTAL},
      {"552: PRG bits reversed", {552, 0, 512, 128}, {{0x7EFA, 0x01}, {0x7EFB, 0x20}}, pages8({32, 1, 0, 63}), {}, -1},
      {"207 keeps the header mirroring", {207, 0, 128, 128, 0, -1, 1}, {{0x7EF6, 0}}, {}, {}, HW_MIRROR_VERTICAL},
  });
  Cart cart({207, 0, 128, 128});
  // Bit 7 of a 2 KiB CHR register sets the nametable page for both 1 KiB halves it covers, so
  // $2000 and $2400 follow the first register and $2800 the second.
  writes({{0x7EF0, 0x80}, {0x7EF1, 0x00}});
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0u);
}

TEST(CartTaito, X1InternalRamNeedsItsKey) {
  {
    Cart cart({80, 0, 128, 128, 0, 128});
    uint8_t v = 0;
    write(0x7F00, 0x12);
    EXPECT_EQ(hw_cart_cpu_read(0x7F00, &v), 0);
    // 0xA3 in $7EF8 opens the RAM. $7F05 and $7F85 are 0x80 apart, the whole size of this RAM, so
    // they reach the same byte.
    writes({{0x7EF8, 0xA3}, {0x7F05, 0x12}});
    ASSERT_EQ(hw_cart_cpu_read(0x7F85, &v), 1) << "128 bytes seen twice";
    EXPECT_EQ(v, 0x12);
    EXPECT_EQ(hw_cart_cpu_read(0x7000, &v), 0);
  }
  {
    Cart cart({82, 0, 128, 128, 0, 5120});
    uint8_t v = 0;
    // 0x69 opens the range at $6800 alone, so the bytes for $6000 and $7000 are dropped. Once the
    // other keys are in, $73FF is the last byte of the 5 KiB and $7400 is open bus.
    writes({{0x7EF8, 0x69}, {0x6000, 0x01}, {0x6800, 0x02}, {0x7000, 0x03}});
    EXPECT_EQ(hw_cart.prg_ram[0x000], 0);
    EXPECT_EQ(hw_cart.prg_ram[0x800], 2);
    EXPECT_EQ(hw_cart.prg_ram[0x1000], 0);
    writes({{0x7EF7, 0xCA}, {0x7EF9, 0x84}, {0x6000, 0x01}, {0x73FF, 0x03}});
    ASSERT_EQ(hw_cart_cpu_read(0x73FF, &v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(hw_cart_cpu_read(0x7400, &v), 0);
  }
}

// Swapping moves the $8000 register to $C000 and puts the second-last bank, 14, at $8000. The
// G-101 does it with bit 1 of $9000, the H3001 with bit 7; with submapper 1 of the G-101 the same
// bit 1 must leave the banks alone. The vertical H3001 row sets one-screen first, so that its
// result cannot be a leftover of power-on.
TEST(CartIrem, BankingTable) {
  run_bank_cases({
      {"G-101 normal mode",
       {32, 0, 128, 128},
       {{0x8000, 5}, {0xA000, 6}, {0x9000, 0}, {0xB000, 9}, {0xB007, 0x7F}},
       pages8({5, 6, 14, 15}),
       {9, 0, 0, 0, 0, 0, 0, 0x7F},
       HW_MIRROR_VERTICAL},
      {"G-101 swapped",
       {32, 0, 128, 128},
       {{0x8000, 5}, {0xA000, 6}, {0x9000, 3}},
       pages8({14, 6, 5, 15}),
       {},
       HW_MIRROR_HORIZONTAL},
      {"G-101 submapper 1: no swap, one screen upper",
       {32, 1, 128, 128},
       {{0x8000, 5}, {0x9000, 2}},
       pages8({5, 0, 14, 15}),
       {},
       HW_MIRROR_SCREEN_UPPER},
      {"H3001 PRG mode bit 7",
       {65, 0, 128, 128},
       {{0x8000, 5}, {0xA000, 6}, {0x9000, 0x80}, {0xB003, 0x21}},
       pages8({14, 6, 5, 15}),
       {0, 0, 0, 0x21, 0, 0, 0, 0},
       -1},
      {"H3001 horizontal", {65, 0, 128, 128}, {{0x9001, 0x80}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"H3001 one screen", {65, 0, 128, 128}, {{0x9001, 0xC0}}, {}, {}, HW_MIRROR_SCREEN_LOWER},
      {"H3001 vertical", {65, 0, 128, 128}, {{0x9001, 0xC0}, {0x9001, 0x00}}, {}, {}, HW_MIRROR_VERTICAL},
  });
}

TEST(CartRambo, BankingTable) {
  const Board b{64, 0, 128, 256};
  // Pairs of register select and value, leaving R6 = 5, R7 = 6, R15 = 7, R0 = 0x10, R1 = 0x21, R2
  // to R5 = 0x30 to 0x33, R8 = 0x40 and R9 = 0x50. In 2 KiB mode bit 0 of R1 is dropped, so it
  // shows 0x20 and 0x21.
  const std::vector<Write> regs = {{0x8000, 6},    {0x8001, 5},    {0x8000, 7},    {0x8001, 6},    {0x8000, 15},
                                   {0x8001, 7},    {0x8000, 0},    {0x8001, 0x10}, {0x8000, 1},    {0x8001, 0x21},
                                   {0x8000, 2},    {0x8001, 0x30}, {0x8000, 3},    {0x8001, 0x31}, {0x8000, 4},
                                   {0x8001, 0x32}, {0x8000, 5},    {0x8001, 0x33}, {0x8000, 8},    {0x8001, 0x40},
                                   {0x8000, 9},    {0x8001, 0x50}};
  // The mode bits sit in the select register, so a row adds one select write after the setup: 0x40
  // swaps PRG, 0x20 splits the lower CHR pairs, 0x80 exchanges the CHR halves.
  auto with = [&](std::initializer_list<Write> tail) {
    std::vector<Write> v = regs;
    v.insert(v.end(), tail);
    return v;
  };
  run_bank_cases({
      {"2 KiB pairs", b, regs, pages8({5, 6, 7, 15}), {0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x32, 0x33}, -1},
      {"PRG swap: R15 at $8000", b, with({{0x8000, 0x40}}), pages8({7, 6, 5, 15}), {}, -1},
      {"1 KiB mode: R0, R8, R1, R9",
       b,
       with({{0x8000, 0x20}}),
       {},
       {0x10, 0x40, 0x21, 0x50, 0x30, 0x31, 0x32, 0x33},
       -1},
      {"CHR halves exchanged", b, with({{0x8000, 0xA0}}), {}, {0x30, 0x31, 0x32, 0x33, 0x10, 0x40, 0x21, 0x50}, -1},
      {"mirroring", b, {{0xA000, 1}}, {}, {}, HW_MIRROR_HORIZONTAL},
  });
  // 800037: bit 7 of each lower window's bank is its nametable's CIRAM A10.
  Cart cart({158, 0, 128, 256});
  writes({{0x8000, 0}, {0x8001, 0x80}, {0x8000, 1}, {0x8001, 0x02}, {0xA000, 1}});
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0u);
  // Select 0x80 exchanges the halves while naming R0, and 0x82 names R2. R2 in window 0 now gives
  // $2000 its bit; window 1 holds R3, not written here and without bit 7.
  writes({{0x8000, 0x80}, {0x8001, 0x00}, {0x8000, 0x82}, {0x8001, 0x80}});
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u) << "R2 now shows in window 0";
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0u);
}

// Zero bytes of PRG RAM behind a window the registers open: open bus, no division.
TEST(CartAsicPrgRam, ZeroSizedRamWindowIsOpenBus) {
  struct Case {
    const char* what;
    int mapper;
    int submapper;
    std::vector<Write> open;
  };
  const Case cases[] = {
      {"FME-7", 69, 0, {{0x8000, 8}, {0xA000, 0xC3}}},
      {"Sunsoft-4", 68, 0, {{0xF000, 0x10}}},
      {"Jaleco", 18, 0, {{0x9002, 3}}},
      {"Namco 175", 210, 1, {{0xC000, 1}}},
      {"Namco 163", 19, 0, {{0xF800, 0x40}}},
      {"X1-005", 80, 0, {{0x7EF8, 0xA3}}},
      {"X1-017", 82, 0, {{0x7EF7, 0xCA}, {0x7EF8, 0x69}, {0x7EF9, 0x84}}},
      {"BA-JUMP2", 153, 0, {{0x800D, 0x20}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart({k.mapper, k.submapper, 128, 128, 0, 0});
    for (const Write& w : k.open) write(w.address, w.value);
    for (uint16_t a : {0x6000, 0x6800, 0x7123, 0x7F00}) {
      write(a, 0x5A);
      uint8_t v = 0xEE;
      EXPECT_EQ(hw_cart_cpu_read(a, &v), 0) << std::hex << a;
    }
  }
}

// A row is carried out in the order writes, A12 rises, CPU clocks. Where irq_at is 0 the limit
// decides what the row proves: 70000 clocks outlast a full 16-bit count of 65536.
struct IrqCase {
  const char* what;
  Board board;
  std::vector<Write> writes;
  int a12_rises;  // PPU A12 rises after the writes
  int irq_at;     // clock that raises the IRQ (0 = none within the limit)
  int limit;
};

// A down-counter that fires on the wrap needs one clock more than its value: FME-7 5 fires on
// clock 6, Sunsoft-3 0x0102 on 0x103, and Jaleco 0x1002 in 12-bit width on 3, since just the low
// 12 bits count. The N163 counts up to 0x7FFF, so 0x7FFD takes 2. The H3001 fires on reaching 0,
// so 3 takes 3. The X1-017 runs (latch + 1) * 16 clocks: 16, 64 and 4096 for 0, 3 and 0xFF.
TEST(CartAsicIrq, CountersRaiseOnTheirCycle) {
  // On the A12-clocked boards the first rise loads the counter. The TC0690 with latch 1 needs two
  // rises to reach 0, then 22 clocks. The RAMBO loads 2 | 1 = 3, so it takes four rises, 3, 2, 1,
  // 0, and then 2 clocks. In its cycle mode, latch 1 loads on clock 4, reaches 0 on clock 8 and
  // fires on 9, while latch 0 fires on 5.
  const std::vector<IrqCase> cases = {
      {"FME-7: counter 5 wraps on the sixth cycle",
       kFme7,
       {{0x8000, 14}, {0xA000, 5}, {0x8000, 15}, {0xA000, 0}, {0x8000, 13}, {0xA000, 0x81}},
       0,
       6,
       100},
      {"FME-7: counter $0000 wraps at once", kFme7, {{0x8000, 13}, {0xA000, 0x81}}, 0, 1, 10},
      {"FME-7: counting without IRQ enable",
       kFme7,
       {{0x8000, 14}, {0xA000, 2}, {0x8000, 13}, {0xA000, 0x80}},
       0,
       0,
       70000},
      {"FME-7: IRQ enable without counting", kFme7, {{0x8000, 13}, {0xA000, 0x01}}, 0, 0, 70000},
      {"Sunsoft-3: high byte then low byte",
       {67, 0, 128, 128},
       {{0xC800, 0x01}, {0xC800, 0x02}, {0xD800, 0x10}},
       0,
       0x103,
       1000},
      {"N163: up-counter stops at $7FFF", {19, 0, 128, 8}, {{0x5000, 0xFD}, {0x5800, 0xFF}}, 0, 2, 10},
      {"N163: from zero", {19, 0, 128, 8}, {{0x5000, 0x00}, {0x5800, 0x80}}, 0, 0x7FFF, 40000},
      {"N163: disabled", {19, 0, 128, 8}, {{0x5000, 0xFD}, {0x5800, 0x7F}}, 0, 0, 100},
      {"Jaleco 16-bit",
       {18, 0, 128, 128},
       {{0xE000, 1}, {0xE001, 0}, {0xE002, 0}, {0xE003, 0}, {0xF000, 0}, {0xF001, 1}},
       0,
       2,
       100},
      {"Jaleco 12-bit: bits above the width do not count",
       {18, 0, 128, 128},
       {{0xE000, 2}, {0xE001, 0}, {0xE002, 0}, {0xE003, 1}, {0xF000, 0}, {0xF001, 3}},
       0,
       3,
       100},
      {"Jaleco 8-bit",
       {18, 0, 128, 128},
       {{0xE000, 3}, {0xE001, 0}, {0xE002, 2}, {0xE003, 1}, {0xF000, 0}, {0xF001, 5}},
       0,
       4,
       100},
      {"Jaleco 4-bit",
       {18, 0, 128, 128},
       {{0xE000, 5}, {0xE001, 3}, {0xE002, 2}, {0xE003, 1}, {0xF000, 0}, {0xF001, 9}},
       0,
       6,
       100},
      {"H3001: reload 3", {65, 0, 128, 128}, {{0x9005, 0}, {0x9006, 3}, {0x9004, 0}, {0x9003, 0x80}}, 0, 3, 100},
      {"H3001: disabled", {65, 0, 128, 128}, {{0x9006, 3}, {0x9004, 0}}, 0, 0, 100},
      {"TC0690: 22 cycles after the clock that reaches 0",
       {48, 0, 128, 128},
       {{0xC000, 1}, {0xC001, 0}, {0xC002, 0}},
       2,
       22,
       100},
      {"RAMBO A12 mode: reload takes latch | 1, then a 2-cycle delay",
       {64, 0, 128, 128},
       {{0xC000, 2}, {0xC001, 0}, {0xE001, 0}},
       4,
       2,
       100},
      {"RAMBO A12 mode: three rises leave the counter at 1",
       {64, 0, 128, 128},
       {{0xC000, 2}, {0xC001, 0}, {0xE001, 0}},
       3,
       0,
       100},
      {"RAMBO cycle mode: every 4th cycle, then a 1-cycle delay",
       {64, 0, 128, 128},
       {{0xC000, 1}, {0xC001, 1}, {0xE001, 0}},
       0,
       9,
       100},
      {"RAMBO cycle mode ignores A12", {64, 0, 128, 128}, {{0xC000, 0}, {0xC001, 1}, {0xE001, 0}}, 3, 5, 100},
      {"X1-017: latch 0 counts 16 cycles", {82, 0, 128, 128}, {{0x7EFD, 0}, {0x7EFE, 1}}, 0, 16, 100},
      {"X1-017: latch 3 counts 64 cycles", {552, 0, 128, 128}, {{0x7EFD, 3}, {0x7EFE, 1}}, 0, 64, 100},
      {"X1-017: latch $FF counts 4,096 cycles", {82, 0, 128, 128}, {{0x7EFD, 0xFF}, {0x7EFE, 1}}, 0, 4096, 5000},
      {"X1-017: the latch counts from the next control write",
       {82, 0, 128, 128},
       {{0x7EFE, 1}, {0x7EFD, 7}},
       0,
       16,
       200},
      {"X1-017: control bit 0 clear", {82, 0, 128, 128}, {{0x7EFD, 0}, {0x7EFE, 0x06}}, 0, 0, 5000},
  };
  for (const IrqCase& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Write& w : k.writes) write(w.address, w.value);
    for (int i = 0; i < k.a12_rises; ++i) a12_rise();
    // For the delayed boards this shows that the last rise alone does not raise the line, and
    // clocks_to_irq needs it low.
    ASSERT_EQ(hw_cart_irq(), 0);
    const uint32_t deadline = hw_cart_native_deadline();
    const int at = clocks_to_irq(k.limit);
    EXPECT_EQ(at, k.irq_at);
    // The native deadline never promises more quiet cycles than there are.
    if (at) {
      // A deadline of n says that n clocks pass with the line low, so an IRQ on clock 32 allows at
      // most 31. Once the line is up the deadline is 0.
      EXPECT_LT(deadline, uint32_t(at));
      EXPECT_EQ(hw_cart_native_deadline(), 0u);
    }
  }
}

TEST(CartAsicIrq, AcknowledgesAndAfterRise) {
  {
    Cart cart(kFme7);
    writes({{0x8000, 13}, {0xA000, 0x81}});
    clock_cycles(1);
    ASSERT_EQ(hw_cart_irq(), 1);
    EXPECT_EQ(cart::fme7().counter, 0xFFFF);
    writes({{0x8000, 13}, {0xA000, 0x81}});
    EXPECT_EQ(hw_cart_irq(), 0) << "a control write acknowledges";
    // From 0xFFFF it takes 65535 clocks to reach 0 and one more to wrap, so 65535 are quiet.
    EXPECT_EQ(hw_cart_native_deadline(), 0xFFFFu);
  }
  {
    Cart cart({67, 0, 128, 128});
    writes({{0xC800, 0}, {0xC800, 0}, {0xD800, 0x10}});
    clock_cycles(1);
    ASSERT_EQ(hw_cart_irq(), 1);
    EXPECT_EQ(hw_cart.irq_enable, 0) << "the wrap stops the counter";
    EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);
    write(0xD800, 0x10);
    EXPECT_EQ(hw_cart_irq(), 1) << "$D800 leaves the line";
    write(0x8000, 0);
    EXPECT_EQ(hw_cart_irq(), 0);
  }
  {
    Cart cart({18, 0, 128, 128});
    writes({{0xE000, 5}, {0xE001, 3}, {0xE002, 2}, {0xE003, 1}, {0xF000, 0}, {0xF001, 9}});
    clock_cycles(6);
    // The low digit of 0x1235 reaches 0 after five clocks and wraps to F on the sixth; a borrow
    // into the next digit would have given 0x122F.
    EXPECT_EQ(cart::jaleco().counter, 0x123F) << "4-bit width wraps and keeps the high bits";
    write(0xF000, 0);
    EXPECT_EQ(hw_cart_irq(), 0);
    EXPECT_EQ(cart::jaleco().counter, 0x1235);
  }
  {
    Cart cart({19, 0, 128, 8});
    writes({{0x5000, 0xFE}, {0x5800, 0xFF}});
    // One clock takes 0x7FFE to the end, and the other four must not move it. The value reads
    // 0xFFFF because bit 15 is the enable bit.
    clock_cycles(5);
    EXPECT_EQ(hw_cart_irq(), 1);
    EXPECT_EQ(cart::namco().irq, 0xFFFF);
    uint8_t v = 0;
    ASSERT_EQ(hw_cart_cpu_read(0x5000, &v), 1);
    EXPECT_EQ(v, 0xFF);
    write(0x5000, 0);
    EXPECT_EQ(hw_cart_irq(), 0);
  }
  {
    Cart cart({64, 0, 128, 128});
    writes({{0xC000, 0}, {0xC001, 1}, {0xE001, 0}});
    // With latch 0 the fourth clock arms the delay and the fifth would raise the line, so the
    // write to $E000 falls between the two.
    clock_cycles(4);
    EXPECT_EQ(cart::rambo().irq_delay, 1) << "delay armed";
    write(0xE000, 0);
    clock_cycles(10);
    EXPECT_EQ(hw_cart_irq(), 0) << "disabling drops the pending delay";
  }
}

// The X1-017 counter repeats from its latch; $7EFF acknowledges and a control write with bit 0
// clear stops it. The board is clocked only while the counter runs.
TEST(CartAsicIrq, X1017RepeatsAcknowledgesAndStops) {
  Cart cart({82, 0, 128, 128});
  EXPECT_EQ(hw_cart.cycle_clocked, 0);
  writes({{0x7EFD, 1}, {0x7EFE, 1}});
  EXPECT_EQ(hw_cart.cycle_clocked, 1);
  EXPECT_EQ(hw_cart_native_deadline(), 31u);
  ASSERT_EQ(clocks_to_irq(100), 32);
  write(0x7EFF, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(clocks_to_irq(100), 32) << "the counter reloaded itself";
  write(0x7EFE, 0);
  EXPECT_EQ(hw_cart_irq(), 0) << "disabling acknowledges";
  EXPECT_EQ(hw_cart.cycle_clocked, 0);
  EXPECT_EQ(hw_cart_native_deadline(), 65535u);
  EXPECT_EQ(clocks_to_irq(1000), 0);
  // The IRQ registers change no bank.
  EXPECT_EQ(prg_pages(), pages8({0, 0, 0, 15}));
}

// Sunsoft-4 on the dual-cartridge board (submapper 1): the second ROM (16 KiB banks 8-15)
// shows only while the licence that a $6000-$7FFF write starts runs; elsewhere bit 3 is a
// plain bank bit.
TEST(CartSunsoft, Sunsoft4LicenceGatesTheSecondRom) {
  const struct {
    const char* what;
    int submapper;
    std::vector<Write> writes;
    int bank;  // 16 KiB bank at $8000
  } cases[] = {
      {"no licence: bank 9 shows bank 1", 1, {{0xF000, 0x09}}, 1},
      {"licence, then the bank", 1, {{0x6000, 0}, {0xF000, 0x09}}, 9},
      {"the bank, then the licence", 1, {{0xF000, 0x19}, {0x7FFF, 0x55}}, 9},
      {"a $5000 write is no licence", 1, {{0x5000, 0}, {0xF000, 0x09}}, 1},
      {"banks 0-7 need none", 1, {{0xF000, 0x06}}, 6},
      {"plain board: bit 3 is a bank bit", 0, {{0xF000, 0x09}}, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart({68, k.submapper, 256, 128});
    for (const Write& w : k.writes) write(w.address, w.value);
    // Without the licence bank 9 loses its bit 3 and shows 9 - 8 = 1; $C000 holds the last 16 KiB
    // bank, 15, in all the rows.
    EXPECT_EQ(prg_pages(), pages16(k.bank, 15));
  }
  {
    SCOPED_TRACE("the licence runs out 107,520 cycles after the last write");
    Cart cart({68, 1, 256, 128, 0, 8192});
    writes({{0xF000, 0x19}, {0x6000, 0xA5}});
    EXPECT_EQ(hw_cart.prg_ram[0], 0xA5) << "the write reaches the PRG RAM";
    EXPECT_EQ(hw_cart.cycle_clocked, 1);
    // While the licence runs, PRG can change without a register write, so it must not be reported
    // as stable.
    EXPECT_FALSE(hw_prg_is_stable());
    clock_cycles(50000);
    write(0x6001, 0);  // restarts it
    const uint32_t deadline = hw_cart_native_deadline();
    int at = 0;
    for (int i = 1; i <= 200000 && !at; ++i) {
      clock_cycles(1);
      // Page 36 is the first of bank 9 (9 * 4); when the licence ends, bank 1 shows page 4.
      // Without the restart after 50000 cycles the change would come at 57520.
      if (prg_page(0) != 36) at = i;
    }
    EXPECT_EQ(at, 107520);
    EXPECT_LT(deadline, uint32_t(at));
    EXPECT_EQ(prg_pages(), pages16(1, 15));
    EXPECT_EQ(hw_cart.cycle_clocked, 0);
    EXPECT_TRUE(hw_prg_is_stable());
    EXPECT_EQ(hw_cart_native_deadline(), 65535u);
  }
}

TEST(CartAsicIrq, Tc0690AndRamboFilterShortA12Lows) {
  for (int m : {48, 64}) {
    Cart cart({m, 0, 128, 128});
    // A12 goes high once while IRQs are off; with latch 0 every later clock raises the IRQ.
    hw_cart_picture_addr(0x1000, cart::cpu_cycles());
    writes({{0xC000, 0}, {0xC001, 0}});
    if (m == 48)
      write(0xC002, 0);
    else
      write(0xE001, 0);
    const uint64_t t = cart::cpu_cycles();
    hw_cart_picture_addr(0x0000, t + 1);
    hw_cart_picture_addr(0x1000, t + 3);  // low for 2 cycles: filtered
    // 40 clocks outlast both delays, 22 for the TC0690 and 2 for the RAMBO, so a rise that had
    // been counted would show.
    clock_cycles(40);
    EXPECT_EQ(hw_cart_irq(), 0) << m;
    hw_cart_picture_addr(0x0000, cart::cpu_cycles());
    hw_cart_picture_addr(0x1000, cart::cpu_cycles() + 3);
    clock_cycles(40);
    EXPECT_EQ(hw_cart_irq(), 1) << m;
  }
}

TEST(CartAsic, DeclinesAndCycleClocking) {
  const struct {
    int mapper;
    const char* reason;
    int clocked;
  } rows[] = {{48, "tc0690_a12_counter_with_cpu_delay", 1},
              {64, "rambo1_a12_and_cpu_cycle_counter", 1},
              {158, "rambo1_a12_and_cpu_cycle_counter", 1},
              {69, nullptr, 1},
              {19, nullptr, 1},
              {33, nullptr, 0},
              {210, nullptr, 0}};
  for (const auto& r : rows) {
    Cart cart({r.mapper, 0, 128, 128});
    EXPECT_EQ(hw_cart.cycle_clocked, r.clocked) << r.mapper;
    if (r.reason)
      EXPECT_STREQ(hw_cart_native_decline(), r.reason) << r.mapper;
    else
      EXPECT_EQ(hw_cart_native_decline(), nullptr) << r.mapper;
    EXPECT_TRUE(hw_cart_board_built(r.mapper));
  }
}

TEST(CartAsic, Fme7StateDumpLines) {
  Cart cart(kFme7);
  // Leaves command 15 (F) selected, 0x44 in CHR register 3, bank 0x12 in the PRG register of
  // command 9 and 0xAB as the counter's high byte, hence AB00.
  writes({{0x8000, 3}, {0xA000, 0x44}, {0x8000, 9}, {0xA000, 0x12}, {0x8000, 15}, {0xA000, 0xAB}});
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  hw_cart_state_dump(f);
  // open_memstream brings buf and len up to date on a flush or close, so the file is closed before
  // text is built. The caller owns the buffer and must free it.
  std::fclose(f);
  const std::string text(buf, len);
  std::free(buf);
  // Finding the text at position 0 makes this a prefix check: the first lines are fixed in order,
  // and what follows them is left open.
  EXPECT_EQ(text.rfind("cart.fme7.command F\ncart.fme7.prg 00 12 00 00\ncart.fme7.mirror 0\n"
                       "cart.fme7.irq_ctrl 00\ncart.fme7.counter AB00\ncart.fme7.chr[0] 00\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("cart.fme7.chr[3] 44\n"), std::string::npos);
}

namespace {

// One full CPU cycle around the write. The board's next clock runs inside hw_cycle_finish, so
// leaving that call out would shift the counts below.
void bus_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, HW_KIND_IO_WRITE);
  hw_write(address, value);
  hw_cycle_finish(0);
}

// Bus cycles after the last write until the board's IRQ line is up.
int bus_cycles_to_irq(int limit) {
  // Reads of $0000, the console's own RAM, pass the time without touching a board register. As in
  // clocks_to_irq, 0 means that the limit was reached first.
  for (int i = 1; i <= limit; ++i) {
    hw_cycle_start(0x0000, HW_KIND_IO_READ);
    hw_bus_read(0x0000);
    hw_cycle_finish(0);
    if (hw_cart_irq()) return i;
  }
  return 0;
}

struct CartAsicBus : ::testing::Test {
  void SetUp() override { cpu_test::reset_machine(); }
};

}  // namespace

// The counters behind the real bus and clock count the same cycles as the tables above. The
// board's clock of a cycle is that cycle's first master tick, which the bus runs as it finishes
// the cycle before; so the first clock after a write runs with the write's own cycle, and the
// IRQ is up one bus cycle sooner than the table's clock number.
TEST_F(CartAsicBus, CycleCountersOnTheBus) {
  {
    Cart cart(kFme7);
    for (const Write& w :
         std::vector<Write>{{0x8000, 14}, {0xA000, 5}, {0x8000, 15}, {0xA000, 0}, {0x8000, 13}, {0xA000, 0x81}})
      bus_write(w.address, w.value);
    // The first number is the clock count of a hand-clocked board; the 1 taken off is the clock
    // that ran with the last write.
    EXPECT_EQ(bus_cycles_to_irq(100), 6 - 1);
  }
  {
    Cart cart({16, 5, 128, 128});
    bus_write(0x800B, 3);
    bus_write(0x800C, 0);
    bus_write(0x800A, 1);
    EXPECT_EQ(bus_cycles_to_irq(100), 5 - 1);
  }
  {
    Cart cart({19, 0, 128, 8});
    bus_write(0x5000, 0xFD);
    bus_write(0x5800, 0xFF);
    EXPECT_EQ(bus_cycles_to_irq(100), 2 - 1);
  }
  {
    // Clocked only while it counts: the bus must still clock it.
    Cart cart({82, 0, 128, 128});
    bus_write(0x7EFD, 2);
    bus_write(0x7EFE, 1);
    // Latch 2 gives (2 + 1) * 16 = 48 clocks by hand.
    EXPECT_EQ(bus_cycles_to_irq(100), 48 - 1);
  }
  {
    Cart cart({68, 1, 256, 128});
    bus_write(0xF000, 0x09);
    bus_write(0x6000, 0);
    ASSERT_EQ(prg_page(0), 36);
    int at = 0;
    // The event is a change of the page at $8000, not an IRQ, so bus_cycles_to_irq does not fit.
    // The limit of 110000 leaves some room past 107520.
    for (int i = 1; i <= 110000 && !at; ++i) {
      hw_cycle_start(0x0000, HW_KIND_IO_READ);
      hw_bus_read(0x0000);
      hw_cycle_finish(0);
      if (prg_page(0) != 36) at = i;
    }
    EXPECT_EQ(at, 107520 - 1);
  }
}
