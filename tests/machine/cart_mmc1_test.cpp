/*
 * Tests mapper 1 and 155 boards by loading their registers one bit at a time and comparing the
 * resulting banks, RAM state and mirroring with hand-worked tables. A table row builds its own
 * Cart, sends its writes, then checks the global hw_cart or the page lists taken from it. mmc1_reg
 * serves the tests that need whole register values, while the serial port test sets the cycle
 * counter itself because write spacing is what it checks. PRG is counted in 4 KiB pages and CHR in
 * 1 KiB pages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Five serial writes, low bit first, on well separated cycles.
void mmc1_reg(uint16_t address, uint8_t value) {
  // The fifth write commits the value to the register its address picks. Value 5 goes out as 1, 0,
  // 1, 0, 0; bits above the fifth are dropped.
  for (int i = 0; i < 5; ++i) write(address, (value >> i) & 1);
}

// A 16 KiB PRG bank is four pages, so bank 5 is run(20, 4); a 4 KiB CHR bank is four pages too.
std::vector<int> run(uint32_t first_page, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int>(first_page + i));
  return v;
}
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Reg {
  uint16_t address;
  uint8_t value;
};
struct Case {
  const char* what;
  Board board;
  std::vector<Reg> regs;
  std::vector<int> prg;
  std::vector<int> chr;
  int mirroring;
};

}  // namespace

TEST(CartMmc1, BankingTable) {
  // Outer bank row: 0x10 in CHR 0 selects the second 256 KiB, which starts at page 64, so bank 2
  // lands on 64 + 8 and the fixed bank on 64 + 60. On mapper 155, bit 3 of the PRG value chooses
  // the 128 KiB half that holds the fixed bank: 0x12 has it clear and fixes pages 28-31, while
  // 0x1A in mode 2 has it set and fixes page 32, the first of the upper half.
  const Case cases[] = {
      {"power-on: mode 3, last bank fixed",
       {1, 0, 128, 128},
       {},
       cat(run(0, 4), run(28, 4)),
       run(0, 8),
       HW_MIRROR_SCREEN_LOWER},
      {"mode 3 bank 5", {1, 0, 128, 128}, {{0xE000, 5}}, cat(run(20, 4), run(28, 4)), run(0, 8), -1},
      {"mode 2: first fixed, bank 5 at $C000",
       {1, 0, 128, 128},
       {{0x8000, 0x0A}, {0xE000, 5}},
       cat(run(0, 4), run(20, 4)),
       {},
       HW_MIRROR_VERTICAL},
      {"32 KiB mode ignores bit 0",
       {1, 0, 128, 128},
       {{0x8000, 0x03}, {0xE000, 5}},
       run(16, 8),
       {},
       HW_MIRROR_HORIZONTAL},
      {"8 KiB CHR ignores bit 0",
       {1, 0, 128, 128},
       {{0x8000, 0x0D}, {0xA000, 0x05}},
       {},
       run(16, 8),
       HW_MIRROR_SCREEN_UPPER},
      {"4 KiB CHR halves",
       {1, 0, 128, 128},
       {{0x8000, 0x1C}, {0xA000, 0x05}, {0xC000, 0x0A}},
       {},
       cat(run(20, 4), run(40, 4)),
       -1},
      {"512 KiB: outer bank from CHR 0 bit 4",
       {1, 0, 512, 0, 8},
       {{0xA000, 0x10}, {0xE000, 2}},
       cat(run(64 + 8, 4), run(64 + 60, 4)),
       {},
       -1},
      {"submapper 5 fixes 32 KiB", {1, 5, 64, 8}, {{0x8000, 0x0C}, {0xE000, 3}}, run(0, 8), {}, -1},
      {"submapper 7 keeps header mirroring", {1, 7, 128, 8, 0, -1, 1}, {{0x8000, 0x0C}}, {}, {}, HW_MIRROR_VERTICAL},
      {"MMC1A bit 4 confines fixed bank", {155, 0, 256, 8}, {{0xE000, 0x12}}, cat(run(8, 4), run(28, 4)), {}, -1},
      {"MMC1 bit 4 does not", {1, 0, 256, 8}, {{0xE000, 0x12}}, cat(run(8, 4), run(60, 4)), {}, -1},
      {"MMC1A mode 2 first of its half",
       {155, 0, 256, 8},
       {{0x8000, 0x0B}, {0xE000, 0x1A}},
       cat(run(32, 4), run(40, 4)),
       {},
       -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Reg& r : k.regs) mmc1_reg(r.address, r.value);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

TEST(CartMmc1, SerialPort) {
  struct Step {
    uint64_t cycle;
    uint16_t address;
    uint8_t value;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint8_t prg;
    uint8_t ctrl;
    uint8_t count;
  };
  // The first row sends 1, 0, 1, 1, 0, which is 0x0D with the low bit first. In the next-cycle row
  // the 0 at cycle 11 is dropped, so the bits are 1, 0, 0, 0, 1, or 0x11. In the window row cycle
  // 12 is measured from the accepted write at 10, not from the ignored one at 11, giving a count
  // of 2. The OR row first loads control with 0x02, and the reset then makes it 0x02 | 0x0C =
  // 0x0E.
  const Case cases[] = {
      {"five bits low first",
       {{10, 0xE000, 1}, {20, 0xE000, 0}, {30, 0xE000, 1}, {40, 0xE000, 1}, {50, 0xE000, 0}},
       0x0D,
       0x0C,
       0},
      {"four bits are only shifted", {{10, 0xE000, 1}, {20, 0xE000, 1}, {30, 0xE000, 1}, {40, 0xE000, 1}}, 0, 0x0C, 4},
      {"write on the next cycle ignored",
       {{10, 0xE000, 1}, {11, 0xE000, 0}, {20, 0xE000, 0}, {30, 0xE000, 0}, {40, 0xE000, 0}, {50, 0xE000, 1}},
       0x11,
       0x0C,
       0},
      {"two cycles apart accepted",
       {{10, 0xE000, 1}, {12, 0xE000, 1}, {14, 0xE000, 1}, {16, 0xE000, 1}, {18, 0xE000, 1}},
       0x1F,
       0x0C,
       0},
      {"an ignored write still does not restart the window",
       {{10, 0xE000, 1}, {11, 0xE000, 1}, {12, 0xE000, 1}},
       0,
       0x0C,
       2},
      {"reset bit clears the shift and sets mode 3",
       {{5, 0x8000, 0}, {10, 0x8000, 0}, {20, 0xE000, 1}, {30, 0xE000, 1}, {40, 0x8000, 0x80}},
       0,
       0x0C,
       0},
      {"reset bit ORs into control",
       {{10, 0x8000, 0}, {20, 0x8000, 1}, {30, 0x8000, 0}, {40, 0x8000, 0}, {50, 0x8000, 0}, {60, 0x9FFF, 0x80}},
       0,
       0x0E,
       0},
      {"the last bit's address picks the register",
       {{10, 0x8000, 1}, {20, 0x8000, 1}, {30, 0xA000, 1}, {40, 0xC000, 1}, {50, 0xFFFF, 0}},
       0x0F,
       0x0C,
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Rows depend on starting from power-on state: the four-bit row ends with a count of 4, which
    // would otherwise complete a register on the next row's first write.
    Cart cart({1, 0, 256, 8});
    for (const Step& s : k.steps) {
      // The clock must be set before the write, since the port judges the write by its distance
      // from the previous one.
      cart::cpu_cycles() = s.cycle;
      hw_cart_cpu_write(s.address, s.value);
    }
    EXPECT_EQ(hw_cart.prg, k.prg);
    EXPECT_EQ(hw_cart.ctrl, k.ctrl);
    EXPECT_EQ(hw_cart.shift_count, k.count);
  }
}

TEST(CartMmc1, OuterBankFollowsPpuA12InFourKibChrMode) {
  Cart cart({1, 0, 512, 0, 8});
  mmc1_reg(0x8000, 0x1C);  // 4 KiB CHR, PRG mode 3
  mmc1_reg(0xA000, 0x00);  // CHR 0: outer bank 0
  mmc1_reg(0xC000, 0x10);  // CHR 1: outer bank 1
  mmc1_reg(0xE000, 0x01);
  EXPECT_EQ(prg_pages(), cat(run(4, 4), run(60, 4)));
  // CHR 0 and CHR 1 disagree in bit 4, so a change of A12 alone can move PRG.
  EXPECT_FALSE(hw_prg_is_stable());
  hw_cart_ppu_addr_watched(0x1000);
  EXPECT_EQ(hw_cart.a12, 1);
  // With A12 high, CHR 1 supplies the outer bank and both halves move up 64 pages, the fixed one
  // included.
  EXPECT_EQ(prg_pages(), cat(run(64 + 4, 4), run(64 + 60, 4)));
  hw_cart_picture_addr(0x0FF0, 5000);
  EXPECT_EQ(prg_pages(), cat(run(4, 4), run(60, 4)));
  // The stamp stands in for the cycle counter only during the call.
  EXPECT_NE(cart::cpu_cycles(), 5000u);
  // Both CHR registers now have bit 4 clear, so A12 no longer affects PRG.
  mmc1_reg(0xC000, 0x00);
  EXPECT_TRUE(hw_prg_is_stable());
}

TEST(CartMmc1, PrgRamBankingAndEnable) {
  struct Case {
    const char* what;
    Board board;
    std::vector<Reg> regs;
    uint32_t offset;
    int enabled;
  };
  // Offsets are the bank times 0x2000: 0x0C holds 3 in bits 2-3, giving 0x6000. The bank is still
  // tracked while RAM is disabled, as the 0x4000 row expects.
  const Case cases[] = {
      {"8 KiB RAM enabled", {1, 0, 128, 0, 8, 8192}, {}, 0, 1},
      {"PRG bit 4 disables", {1, 0, 128, 0, 8, 8192}, {{0xE000, 0x10}}, 0, 0},
      {"MMC1A ignores PRG bit 4", {155, 0, 128, 0, 8, 8192}, {{0xE000, 0x10}}, 0, 1},
      {"SNROM: CHR bit 4 disables", {1, 0, 128, 0, 8, 8192}, {{0xA000, 0x10}}, 0, 0},
      {"SUROM: CHR bit 4 is the outer PRG bank", {1, 0, 512, 0, 8, 8192}, {{0xA000, 0x10}}, 0, 1},
      {"SXROM 32 KiB: bank from CHR bits 2-3", {1, 0, 512, 0, 8, 32768}, {{0xA000, 0x0C}}, 0x6000, 1},
      {"SXROM PRG bit 4 disables", {1, 0, 512, 0, 8, 32768}, {{0xA000, 0x08}, {0xE000, 0x10}}, 0x4000, 0},
      {"16 KiB RAM with CHR ROM: bank from bit 4", {1, 0, 128, 128, 0, 16384}, {{0xA000, 0x10}}, 0x2000, 1},
      {"16 KiB RAM, CHR RAM: bank from bit 3", {1, 0, 128, 0, 8, 16384}, {{0xA000, 0x08}}, 0x2000, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Reg& r : k.regs) mmc1_reg(r.address, r.value);
    EXPECT_EQ(hw_cart.prg_ram_offset, k.offset);
    EXPECT_EQ(hw_cart.wram_readable, k.enabled);
    EXPECT_EQ(hw_cart.wram_writable, k.enabled);
  }
}

TEST(CartMmc1, RamBankSelectsDistinctBytes) {
  Cart cart({1, 0, 512, 0, 8, 32768});
  // All four banks are written before any is read back; if they shared one byte, the last value,
  // 0xA3, would show up in every bank.
  for (uint8_t bank = 0; bank < 4; ++bank) {
    // Shifting by 2 puts the bank in bits 2-3 and leaves bit 4, the outer PRG bank, clear.
    mmc1_reg(0xA000, static_cast<uint8_t>(bank << 2));
    write(0x6010, static_cast<uint8_t>(0xA0 + bank));
  }
  for (uint8_t bank = 0; bank < 4; ++bank) {
    mmc1_reg(0xA000, static_cast<uint8_t>(bank << 2));
    uint8_t v = 0;
    ASSERT_EQ(hw_cart_cpu_read(0x6010, &v), 1);
    EXPECT_EQ(v, 0xA0 + bank);
    EXPECT_EQ(hw_cart.prg_ram[bank * 0x2000 + 0x10], 0xA0 + bank);
  }
}
