/*
 * Checks which PRG pages, CHR pages and mirroring the NROM, UxROM, CNROM and AxROM boards show
 * after register writes, with and without bus conflicts. Building a Cart attaches its image to the
 * global hw_cart and powers the board on; write() then steps the clock and hits the register, and
 * the page numbers stored in the image tell which bank landed where. As hw_cart is shared,
 * expectations speak of the Cart built last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/machine/bank_table.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;
using namespace bank_table;

namespace {}  // namespace

// 128 KiB is eight 16 KiB banks, so UxROM value 0x0B (11) wraps to bank 3. With submapper 2, 0x25
// written at $C000 meets page 28 (0x1C): 0x25 & 0x1C = 0x04, bank 4 instead of 5.
TEST(CartDiscrete, BankingTable) {
  // $C000-$FFFF of a 128 KiB image holds pages 28-31, $8000 page 0, so a write whose value
  // differs from the ROM byte under it shows whether the board ANDs the two.
  const Case cases[] = {
      {"NROM 32 KiB", {0, 0, 32, 8}, {{0x8000, 0xFF}}, {0, 1, 2, 3, 4, 5, 6, 7}, chr8(0), -1},
      {"NROM 16 KiB mirrored", {0, 0, 16, 8}, {}, {0, 1, 2, 3, 0, 1, 2, 3}, chr8(0), -1},
      {"NROM keeps header mirroring", {0, 0, 32, 8, 0, -1, 1}, {}, prg32(0), chr8(0), HW_MIRROR_VERTICAL},
      {"UxROM power-on", {2, 0, 128, 0, 8}, {}, prg16(0, 7), {}, -1},
      {"UxROM bank 5", {2, 0, 128, 0, 8}, {{0xC000, 0x25}}, prg16(5, 7), {}, -1},
      {"UxROM bank wraps to image", {2, 0, 128, 0, 8}, {{0x8000, 0x0B}}, prg16(3, 7), {}, -1},
      {"UxROM submapper 2 ANDs ROM byte 0x1C", {2, 2, 128, 0, 8}, {{0xC000, 0x25}}, prg16(4, 7), {}, -1},
      {"UxROM submapper 2 ROM byte 0x1F", {2, 2, 128, 0, 8}, {{0xF000, 0x07}}, prg16(7, 7), {}, -1},
      {"UxROM submapper 2 over ROM byte 0", {2, 2, 128, 0, 8}, {{0xC000, 0x06}, {0x8000, 0x03}}, prg16(0, 7), {}, -1},
      {"CNROM bank 3", {3, 0, 32, 32}, {{0x8000, 3}}, prg32(0), chr8(3), -1},
      {"CNROM bank wraps", {3, 0, 32, 32}, {{0x8000, 6}}, prg32(0), chr8(2), -1},
      {"CNROM without submapper 2", {3, 0, 32, 32}, {{0xE000, 0x05}}, prg32(0), chr8(1), -1},
      {"CNROM submapper 2 ANDs", {3, 2, 32, 32}, {{0xE000, 0x05}}, prg32(0), chr8(0), -1},         // page 6: 5 & 6 = 4
      {"CNROM submapper 2 over page 4", {3, 2, 32, 32}, {{0xC000, 0x03}}, prg32(0), chr8(0), -1},  // 3 & 4
      {"AxROM power-on", {7, 0, 128, 0, 8}, {}, prg32(0), {}, HW_MIRROR_SCREEN_LOWER},
      {"AxROM bank 3 upper screen", {7, 0, 128, 0, 8}, {{0x8000, 0x13}}, prg32(3), {}, HW_MIRROR_SCREEN_UPPER},
      {"AxROM back to lower",
       {7, 0, 128, 0, 8},
       {{0x8000, 0x13}, {0x9000, 0x01}},
       prg32(1),
       {},
       HW_MIRROR_SCREEN_LOWER},
      {"AxROM submapper 2 ANDs", {7, 2, 128, 0, 8}, {{0xF000, 0x1E}}, {}, {}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Write& w : k.writes) write(w.address, w.value);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

TEST(CartDiscrete, AxromBusConflictAndsBankAndScreenBits) {
  // $F000 of bank 0 holds 0x07: 0x1E & 0x07 = 0x06 -> bank 6 & 3, lower screen.
  Cart plain({7, 0, 128, 0, 8});
  // 0x1E has bit 4 set, so without a conflict the upper screen is chosen. The AND with 0x07 clears
  // that bit but leaves the same 32 KiB bank, so mirroring is what tells the two boards apart.
  write(0xF000, 0x1E);
  EXPECT_EQ(prg_pages(), prg32(6 & 3));
  EXPECT_EQ(hw_cart.mirroring, HW_MIRROR_SCREEN_UPPER);
  Cart conflict({7, 2, 128, 0, 8});
  write(0xF000, 0x1E);
  EXPECT_EQ(hw_cart.latch, 0x06);
  EXPECT_EQ(prg_pages(), prg32(6 & 3));
  EXPECT_EQ(hw_cart.mirroring, HW_MIRROR_SCREEN_LOWER);
}

TEST(CartDiscrete, LatchKeepsTheValueUsed) {
  Cart ux({2, 2, 128, 0, 8});
  write(0xC000, 0x25);
  EXPECT_EQ(hw_cart.latch, 0x04);
  Cart cn({3, 0, 32, 32});
  write(0xC000, 0x03);
  EXPECT_EQ(hw_cart.latch, 0x03);
}

TEST(CartDiscrete, ChrRamIsWritableOnlyWhenTheBoardHasIt) {
  Cart ram({2, 0, 128, 0, 8});
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);
  // This Cart replaces the RAM board in hw_cart, so the loop above has to run before it is built.
  Cart rom({3, 0, 32, 32});
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 0);
}

TEST(CartDiscrete, UxromBusConflictWithGivenRomBytes) {
  // A board that relies on the conflict keeps a bank table in ROM: the CPU writes the table byte.
  std::vector<uint8_t> prg(128 * 1024, 0xFF);
  prg[0x1C010] = 0x03;  // $C010 in the fixed bank
  // prg_kib may be 0 because this constructor takes the ROM size from the vector. 0x1C010 is bank
  // 7 x 0x4000 + 0x10, and 0xFF & 0x03 leaves bank 3.
  Cart cart({2, 2, 0, 0, 8}, prg, {});
  write(0xC010, 0xFF);
  EXPECT_EQ(hw_cart.latch, 0x03);
  EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[0]), 3u * 0x4000);
}
