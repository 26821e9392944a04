/*
 * Checks the MMC3 family, its Namco 108 relatives and the MMC2 and MMC4 latch boards through
 * register writes, PPU addresses and read strobes. Banking tables go through run_cases, which
 * builds a Cart per row and compares only what the row specifies. The IRQ tests instead feed A12
 * changes with explicit cycle stamps, because the counter's clocking depends on how long A12
 * stayed low. Results are read from the global hw_cart, so a Cart has to be constructed before any
 * write or fetch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Expands 8 KiB banks into the 4 KiB pages that prg_pages reports: bank 5 becomes pages 10 and 11.
std::vector<int> pages8(std::initializer_list<int> banks8) {
  std::vector<int> v;
  for (int b : banks8) {
    v.push_back(b * 2);
    v.push_back(b * 2 + 1);
  }
  return v;
}
struct Write {
  uint16_t address;
  uint8_t value;
};
struct Case {
  const char* what;
  Board board;
  std::vector<Write> writes;
  std::vector<int> prg;
  std::vector<int> chr;
  int mirroring;
};

// Takes a pointer range so that each test can pass a local array. An empty page list or a negative
// mirroring value means the row does not check that aspect.
void run_cases(const Case* begin, const Case* end) {
  for (const Case* k = begin; k != end; ++k) {
    SCOPED_TRACE(k->what);
    Cart cart(k->board);
    for (const Write& w : k->writes) write(w.address, w.value);
    if (!k->prg.empty()) {
      EXPECT_EQ(prg_pages(), k->prg);
    }
    if (!k->chr.empty()) {
      EXPECT_EQ(chr_pages(), k->chr);
    }
    if (k->mirroring >= 0) {
      EXPECT_EQ(hw_cart.mirroring, k->mirroring);
    }
  }
}

}  // namespace

// A write to $8000 picks the target register in its low three bits, and $8001 supplies the value.
// PRG value 0x13 wraps in sixteen banks to 3. R0 and R1 map 2 KiB pairs and drop the low bit, so
// 0x21 gives pages 0x20 and 0x21. The layout follows the latest $8000 write, which is why the
// inversion row keeps bit 7 set in every select: a final select without it would put the halves
// back.
TEST(CartMmc3, BankingTable) {
  // 128 KiB PRG = sixteen 8 KiB banks; 256 KiB CHR.
  const Case cases[] = {
      {"power-on", {4, 0, 128, 256}, {}, pages8({0, 1, 14, 15}), {0, 1, 0, 1, 0, 0, 0, 0}, HW_MIRROR_VERTICAL},
      {"R6 and R7",
       {4, 0, 128, 256},
       {{0x8000, 6}, {0x8001, 5}, {0x8000, 7}, {0x8001, 9}},
       pages8({5, 9, 14, 15}),
       {},
       -1},
      {"PRG swap bit 6", {4, 0, 128, 256}, {{0x8000, 0x46}, {0x8001, 5}}, pages8({14, 1, 5, 15}), {}, -1},
      {"PRG bank wraps", {4, 0, 128, 256}, {{0x8000, 6}, {0x8001, 0x13}}, pages8({3, 1, 14, 15}), {}, -1},
      {"CHR registers",
       {4, 0, 128, 256},
       {{0x8000, 0},
        {0x8001, 0x21},
        {0x8000, 1},
        {0x8001, 0x84},
        {0x8000, 2},
        {0x8001, 0xF0},
        {0x8000, 3},
        {0x8001, 0x11},
        {0x8000, 4},
        {0x8001, 0x12},
        {0x8000, 5},
        {0x8001, 0x13}},
       {},
       {0x20, 0x21, 0x84, 0x85, 0xF0, 0x11, 0x12, 0x13},
       -1},
      {"CHR inversion bit 7",
       {4, 0, 128, 256},
       {{0x8000, 0x80},
        {0x8001, 0x20},
        {0x8000, 0x81},
        {0x8001, 0x84},
        {0x8000, 0x82},
        {0x8001, 0xF0},
        {0x8000, 0x83},
        {0x8001, 0x11},
        {0x8000, 0x84},
        {0x8001, 0x12},
        {0x8000, 0x85},
        {0x8001, 0x13}},
       {},
       {0xF0, 0x11, 0x12, 0x13, 0x20, 0x21, 0x84, 0x85},
       -1},
      {"mirroring register", {4, 0, 128, 256}, {{0xA000, 1}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"mirrored register addresses",
       {4, 0, 128, 256},
       {{0x9FFE, 6}, {0x9FFF, 4}, {0xBFFE, 1}},
       pages8({4, 1, 14, 15}),
       {},
       HW_MIRROR_HORIZONTAL},
      {"TxSROM ignores $A000 mirroring", {118, 0, 128, 128}, {{0xA000, 1}}, {}, {}, HW_MIRROR_VERTICAL},
  };
  run_cases(std::begin(cases), std::end(cases));
}

// The narrower registers mask their values: on DxROM 0xFF becomes 0x3F and yields the pair
// 0x3E/0x3F, 0x45 becomes 5, and PRG 0x1B becomes 11. Mapper 88 adds 0x40 to the 1 KiB registers,
// so an untouched one shows page 0x40 and 0x3F shows 0x7F. On 154 the data write 0x05 has bit 6
// clear and so returns the screen to lower. Mapper 76 doubles its bank numbers: 0x3F covers pages
// 126 and 127.
TEST(CartMmc3, Namco108FamilyBanking) {
  const Case cases[] = {
      {"DxROM: six-bit CHR, four-bit PRG",
       {206, 0, 128, 64},
       {{0x8000, 0},
        {0x8001, 0xFF},
        {0x8000, 2},
        {0x8001, 0x45},
        {0x8000, 6},
        {0x8001, 0x1B},
        {0x8000, 7},
        {0x8001, 2}},
       pages8({11, 2, 14, 15}),
       {0x3E, 0x3F, 0, 1, 5, 0, 0, 0},
       -1},
      {"DxROM ignores mode bits and $A000+",
       {206, 0, 128, 64, 0, -1, 1},
       {{0x8000, 0xC6}, {0x8001, 3}, {0xA000, 0}, {0xE001, 0}},
       pages8({3, 1, 14, 15}),
       {},
       HW_MIRROR_VERTICAL},
      {"DxROM submapper 1: 32 KiB fixed", {206, 1, 32, 64}, {{0x8000, 6}, {0x8001, 1}}, pages8({0, 1, 2, 3}), {}, -1},
      {"88: 1 KiB registers in the upper 64 KiB",
       {88, 0, 128, 128},
       {{0x8000, 0}, {0x8001, 0x3F}, {0x8000, 2}, {0x8001, 0x01}, {0x8000, 5}, {0x8001, 0x3F}},
       {},
       {0x3E, 0x3F, 0, 1, 0x41, 0x40, 0x40, 0x7F},
       -1},
      {"154: one-screen from bit 6 of every write",
       {154, 0, 128, 128},
       {{0x8000, 0x40}},
       {},
       {},
       HW_MIRROR_SCREEN_UPPER},
      {"154: back to lower", {154, 0, 128, 128}, {{0x8000, 0x40}, {0x8001, 0x05}}, {}, {}, HW_MIRROR_SCREEN_LOWER},
      {"76: four 2 KiB banks",
       {76, 0, 128, 128},
       {{0x8000, 2}, {0x8001, 3}, {0x8000, 3}, {0x8001, 4}, {0x8000, 4}, {0x8001, 5}, {0x8000, 5}, {0x8001, 0x3F}},
       {},
       {6, 7, 8, 9, 10, 11, 126, 127},
       -1},
  };
  run_cases(std::begin(cases), std::end(cases));
}

TEST(CartMmc3, RamProtectRegister) {
  struct Case {
    uint8_t value;
    int readable;
    int writable;
  };
  // Bit 7 enables the RAM and bit 6 blocks writes only. 0x40 therefore gives no access at all, and
  // 0xBF shows that the low six bits have no effect.
  const Case cases[] = {{0x00, 0, 0}, {0x80, 1, 1}, {0xC0, 1, 0}, {0x40, 0, 0}, {0xBF, 1, 1}};
  for (const Case& k : cases) {
    Cart cart({4, 0, 128, 128, 0, 8192});
    write(0xA001, k.value);
    EXPECT_EQ(hw_cart.wram_readable, k.readable) << int(k.value);
    EXPECT_EQ(hw_cart.wram_writable, k.writable) << int(k.value);
  }
}

namespace {

// One A12 rise preceded by a fall long enough to count.
uint64_t stamp = 0;
// Each call clocks the counter once: A12 stays low for 10 cycles, above the 3 that a rise needs to
// count. Stamps have to keep growing, so the function advances the shared variable.
void scanline() {
  stamp += 10;
  hw_cart_picture_addr(0x0000, stamp);
  stamp += 10;
  hw_cart_picture_addr(0x1000, stamp);
}

}  // namespace

TEST(CartMmc3, IrqCounterTable) {
  // W writes a register, LINE runs one scanline, and ACK writes $E000.
  enum Op { W, LINE, ACK };
  struct Step {
    Op op;
    uint16_t address;
    uint8_t value;
    // Expected counter and IRQ output after the step has run, not before it.
    uint8_t counter;
    uint8_t out;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // A clock that finds the counter at 0 reloads it from the latch; any other clock decrements it.
  // With latch 2 the counter therefore goes 2, 1, 0, and the IRQ rises on that 0 if enabled. The
  // output then stays at 1 through the next reload, until $E000 clears it. $C001 only zeroes the
  // counter, leaving the reload to the next clock. Enabling while the counter already sits at 0
  // raises nothing, because the output is set by a clock, not by the level.
  const Case cases[] = {
      {"reload then count down to the IRQ",
       {{W, 0xC000, 2, 0, 0},
        {W, 0xC001, 0, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 2, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 1},
        {LINE, 0, 0, 2, 1}}},
      {"$C001 loads the latch on the next clock",
       {{W, 0xC000, 5, 0, 0},
        {LINE, 0, 0, 5, 0},
        {LINE, 0, 0, 4, 0},
        {W, 0xC000, 9, 4, 0},
        {W, 0xC001, 0, 0, 0},
        {LINE, 0, 0, 9, 0}}},
      {"latch change takes effect at the next reload only",
       {{W, 0xC000, 3, 0, 0},
        {LINE, 0, 0, 3, 0},
        {W, 0xC000, 7, 3, 0},
        {LINE, 0, 0, 2, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 0},
        {LINE, 0, 0, 7, 0}}},
      {"latch 0 raises the IRQ on every clock",
       {{W, 0xC000, 0, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 0, 1},
        {ACK, 0, 0, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 0, 1}}},
      {"$E000 acknowledges and disables",
       {{W, 0xC000, 1, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 1},
        {W, 0xE000, 0, 0, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 0}}},
      {"disabled counter still counts",
       {{W, 0xC000, 2, 0, 0},
        {LINE, 0, 0, 2, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 2, 0}}},
      {"enabling after reaching 0 waits for the next zero",
       {{W, 0xC000, 1, 0, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 0},
        {W, 0xE001, 0, 0, 0},
        {LINE, 0, 0, 1, 0},
        {LINE, 0, 0, 0, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart({4, 0, 128, 128});
    // Restarts the shared time so that a row's stamps do not depend on the rows before it.
    stamp = 100;
    for (size_t i = 0; i < k.steps.size(); ++i) {
      const Step& s = k.steps[i];
      if (s.op == W) write(s.address, s.value);
      if (s.op == LINE) scanline();
      if (s.op == ACK) write(0xE000, 0);
      EXPECT_EQ(hw_cart.irq_counter, s.counter) << "step " << i;
      EXPECT_EQ(hw_cart.irq_out, s.out) << "step " << i;
      // The query function has to agree with the stored output flag at every step.
      EXPECT_EQ(hw_cart_irq(), s.out) << "step " << i;
    }
  }
}

TEST(CartMmc3, A12RisesAfterShortLowPhasesDoNotClock) {
  struct Case {
    uint64_t low_cycles;
    int clocks;
  };
  // Three low cycles are the shortest phase that clocks; two are still filtered out.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {40, 1}};
  for (const Case& k : cases) {
    Cart cart({4, 0, 128, 128});
    write(0xC000, 5);
    hw_cart_picture_addr(0x1000, 50);  // first rise: counter loads 5
    ASSERT_EQ(hw_cart.irq_counter, 5);
    hw_cart_picture_addr(0x0FF0, 100);
    // If this second low address renewed the stamp, the measured low phase would be 0 and the 3
    // and 40 rows would not clock.
    hw_cart_picture_addr(0x0FF8, 100 + k.low_cycles);  // staying low keeps the first fall's stamp
    // For 3 low cycles the rise comes at 103 against a fall at 100, so the counter drops from 5 to
    // 4.
    hw_cart_picture_addr(0x1FF0, 100 + k.low_cycles);
    EXPECT_EQ(hw_cart.irq_counter, 5 - k.clocks) << k.low_cycles;
    // Repeated high addresses are no further rise.
    hw_cart_picture_addr(0x1FF8, 500);
    EXPECT_EQ(hw_cart.irq_counter, 5 - k.clocks) << k.low_cycles;
  }
}

// The watched entry point takes no stamp, so the test moves the cycle counter before each call.
// The first rise loads 3.
TEST(CartMmc3, WatchedAddressesUseTheMachineCycleCounter) {
  Cart cart({4, 0, 128, 128});
  write(0xC000, 3);
  cart::cpu_cycles() = 1990;
  hw_cart_ppu_addr_watched(0x1000);
  cart::cpu_cycles() = 2000;
  hw_cart_ppu_addr_watched(0x0000);
  cart::cpu_cycles() = 2002;
  hw_cart_ppu_addr_watched(0x1000);
  // Low from 2000 to 2002 is only two cycles, so the counter keeps its value.
  EXPECT_EQ(hw_cart.irq_counter, 3);
  cart::cpu_cycles() = 2010;
  hw_cart_ppu_addr_watched(0x0000);
  cart::cpu_cycles() = 2013;
  hw_cart_ppu_addr_watched(0x1000);
  // Low from 2010 to 2013 is three cycles, enough for one clock.
  EXPECT_EQ(hw_cart.irq_counter, 2);
  EXPECT_EQ(hw_cart.a12_low_stamp, 2010u);
}

// Bit 6 of a CHR value selects RAM instead of ROM. RAM follows the 64 KiB of ROM in the same
// buffer, hence the 0x10000 base. R0 is a 2 KiB register, so 0x43 gives RAM banks 2 and 3.
TEST(CartMmc3, TqromMixesChrRomAndRam) {
  Cart cart({119, 0, 128, 64, 8});
  writes({{0x8000, 0},
          {0x8001, 0x43},
          {0x8000, 2},
          {0x8001, 0x05},
          {0x8000, 3},
          {0x8001, 0x47},
          {0x8000, 1},
          {0x8001, 0x3F}});
  // Page 0/1 from CHR RAM banks 2/3, page 2/3 from ROM 0x3E/0x3F, page 4 ROM 5, page 5 RAM 7.
  const std::vector<uint32_t> want = {0x10000 + 2 * 0x400, 0x10000 + 3 * 0x400, 0x3E * 0x400,
                                      0x3F * 0x400,        5 * 0x400,           0x10000 + 7 * 0x400};
  // Stops at page 5 because R4 and R5, which map the last two pages, are not written here.
  for (int p = 0; p < 6; ++p) EXPECT_EQ(hw_cart.chr_off[p], want[p]) << p;
  // Only the pages backed by RAM accept writes.
  const std::vector<uint8_t> writable = {1, 1, 0, 0, 0, 1};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(hw_cart.chr_writable[p], writable[p]) << p;
  // Address 0x1403 is page 5, offset 3, which maps to RAM bank 7; the byte is placed in the buffer
  // directly so that the read proves the mapping.
  cart.chr[0x10000 + 7 * 0x400 + 3] = 0x99;
  EXPECT_EQ(hw_cart_chr_read(0x1403), 0x99);
}

TEST(CartMmc3, TxsromNametablesFollowChrBit7) {
  Cart cart({118, 0, 128, 128});
  writes({{0x8000, 0},
          {0x8001, 0x80},
          {0x8000, 1},
          {0x8001, 0x00},
          {0x8000, 2},
          {0x8001, 0x00},
          {0x8000, 3},
          {0x8001, 0x80},
          {0x8000, 4},
          {0x8001, 0x80},
          {0x8000, 5},
          {0x8001, 0x00}});
  // R0 covers the first two nametables and R1 the last two. R0 holds 0x80, so its pair uses the
  // second 1 KiB, at 0x400.
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0u);
  EXPECT_EQ(hw_cart_nt_a10(0x2C00), 0u);
  // With CHR inversion the 1 KiB registers R2-R5 drive the four nametables.
  write(0x8000, 0x80);
  // R2 to R5 hold 0x00, 0x80, 0x80, 0x00, which gives one result per nametable in that order.
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2C00), 0u);
}

TEST(CartMmc3, Namco95NametablesFollowR0R1Bit5) {
  Cart cart({95, 0, 128, 64});
  writes({{0x8000, 0}, {0x8001, 0x20}, {0x8000, 1}, {0x8001, 0x00}});
  // Value 0x20 has bit 5 set. R0 governs everything up to 0x27FF and R1 takes over at 0x2800.
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x27FF), 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0u);
}

// On mapper 9 the lower latch reacts to the exact address 0x0FE8, while mapper 10 accepts 0x0FE8
// to 0x0FEF; the upper latch accepts the whole eight-byte range on both. Rows expecting 1 and 3
// end with both latches on their $FD banks, which is also where they start.
TEST(CartMmc2, LatchesSwitchAfterTheTriggeringFetch) {
  struct Case {
    int mapper;
    uint16_t fetch;
    int lower;
    int upper;
  };
  // reg: $FD/$FE lower = 4 KiB banks 1/2, upper = 3/4.
  const Case cases[] = {
      {9, 0x0FE8, 2, 3},  {9, 0x0FD8, 1, 3},  {9, 0x0FE9, 1, 3},  {9, 0x0FEF, 1, 3},
      {10, 0x0FE8, 2, 3}, {10, 0x0FEF, 2, 3}, {10, 0x0FE0, 1, 3}, {9, 0x1FE8, 1, 4},
      {9, 0x1FEF, 1, 4},  {10, 0x1FE8, 1, 4}, {9, 0x1FF0, 1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mapper << " fetch " << std::hex << k.fetch);
    Cart cart({k.mapper, 0, 128, 32});
    writes({{0xB000, 1}, {0xC000, 2}, {0xD000, 3}, {0xE000, 4}});
    // Pages are 1 KiB, so 4 KiB bank 1 starts at page 4 and bank 3 at page 12.
    EXPECT_EQ(chr_pages()[0], 4);
    EXPECT_EQ(chr_pages()[4], 12);
    hw_cart_ppu_rd(0);  // those reads were ordinary fetches; their strobe has fallen
    // Raises the strobe for the fetch under test, so that the later drop to 0 is a real falling
    // edge.
    hw_cart_ppu_rd(1);
    hw_cart_chr_read(k.fetch);
    // Still the old bank until the strobe falls.
    EXPECT_EQ(hw_cart.chr_off[0] >> 12, 1u);
    hw_cart_ppu_rd(0);
    // Shifting the byte offset right by 12 gives the 4 KiB bank number; entry 0 belongs to the
    // lower half and entry 4 to the upper.
    EXPECT_EQ(hw_cart.chr_off[0] >> 12, uint32_t(k.lower));
    EXPECT_EQ(hw_cart.chr_off[4] >> 12, uint32_t(k.upper));
  }
}

// MMC2 keeps four bits of the bank, so 0x17 selects 7. MMC4 switches 16 KiB, so bank 3 becomes 8
// KiB banks 6 and 7. The vertical row sets horizontal first, so the result must come from the
// second write and not from the starting state.
TEST(CartMmc2, PrgAndMirroring) {
  const Case cases[] = {
      {"MMC2 power-on: last three 8 KiB fixed", {9, 0, 128, 32}, {}, pages8({0, 13, 14, 15}), {}, -1},
      {"MMC2 8 KiB bank at $8000", {9, 0, 128, 32}, {{0xA000, 0x17}}, pages8({7, 13, 14, 15}), {}, -1},
      {"MMC4 16 KiB bank at $8000", {10, 0, 128, 32}, {{0xA000, 3}}, pages8({6, 7, 14, 15}), {}, -1},
      {"mirroring bit 0", {9, 0, 128, 32}, {{0xF000, 1}}, {}, {}, HW_MIRROR_HORIZONTAL},
      {"mirroring vertical", {9, 0, 128, 32}, {{0xF000, 1}, {0xF000, 0}}, {}, {}, HW_MIRROR_VERTICAL},
  };
  run_cases(std::begin(cases), std::end(cases));
}
