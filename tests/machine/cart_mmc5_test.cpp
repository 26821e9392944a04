/*
 * Checks the MMC5 board from the register side: PRG and CHR banking, RAM protection, the
 * multiplier, ExRAM, nametable mapping, the scanline detector and PCM read mode. A test builds a
 * Cart, drives it with write() or the hw_cart_* calls, then compares the global hw_cart record or
 * the bytes those calls return. State carries over from step to step while one Cart lives, so the
 * order of writes is often the very thing under test. Tables whose rows must start from power-on
 * build a new Cart per row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Turns four 8 KiB bank numbers into the eight 4 KiB page numbers that prg_pages() reports: {2, 3,
// 10, 11} becomes {4, 5, 6, 7, 20, 21, 22, 23}. A negative entry is a marker such as RAM, not a
// bank, so it is repeated without doubling.
std::vector<int> pages8(std::initializer_list<int> banks8) {
  std::vector<int> v;
  for (int b : banks8) {
    if (b < 0) {
      v.push_back(b);
      v.push_back(b);
    } else {
      v.push_back(b * 2);
      v.push_back(b * 2 + 1);
    }
  }
  return v;
}
struct Write {
  uint16_t address;
  uint8_t value;
};

}  // namespace

// Bit 7 of $5114-$5116 picks ROM over RAM, and larger slots drop the low bank bits: in mode 0,
// 0x86 is bank 6 rounded down to 4, giving banks 4 to 7. A bank beyond the image wraps, so 0xA3 is
// bank 35, or 3 of 32.
TEST(CartMmc5, PrgModesTable) {
  struct Case {
    const char* what;
    std::vector<Write> writes;
    std::vector<int> prg;
    uint32_t ram0;
  };
  // 256 KiB PRG = 32 banks of 8 KiB, 64 KiB RAM = 8 banks.
  const Case cases[] = {
      {"power-on: mode 3, last bank everywhere", {}, pages8({31, 31, 31, 31}), 0},
      {"mode 0: 32 KiB from $5117", {{0x5100, 0}, {0x5117, 0x86}}, pages8({4, 5, 6, 7}), 0},
      {"mode 1: 16 KiB ROM + 16 KiB ROM", {{0x5100, 1}, {0x5115, 0x83}, {0x5117, 0x0B}}, pages8({2, 3, 10, 11}), 0},
      {"mode 1: RAM at $8000", {{0x5100, 1}, {0x5115, 0x03}}, pages8({RAM, RAM, 30, 31}), 0x4000},
      {"mode 2: 16 + 8 + 8", {{0x5100, 2}, {0x5115, 0x84}, {0x5116, 0x89}, {0x5117, 0x0C}}, pages8({4, 5, 9, 12}), 0},
      {"mode 3: four 8 KiB", {{0x5114, 0x81}, {0x5115, 0x82}, {0x5116, 0x83}, {0x5117, 0x04}}, pages8({1, 2, 3, 4}), 0},
      {"mode 3: $5117 is always ROM", {{0x5117, 0x05}}, pages8({31, 31, 31, 5}), 0},
      {"mode 3: RAM bank 6 at $A000", {{0x5115, 0x06}}, pages8({31, RAM, 31, 31}), 0x2000 * 6},
      {"ROM bank wraps to the image", {{0x5114, 0xA3}}, pages8({3, 31, 31, 31}), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Rows that never write $5100 depend on the power-on mode, so registers must not survive from
    // the row before.
    Cart cart({5, 0, 256, 256, 0, 65536});
    for (const Write& w : k.writes) write(w.address, w.value);
    EXPECT_EQ(prg_pages(), k.prg);
    // The first RAM page shows which RAM bank the slot holds.
    for (int p = 0; p < 8; ++p)
      if (k.prg[p] == RAM) {
        // Only the low 17 bits of the offset are compared. In the mode 1 row, 0x03 rounds down to
        // RAM bank 2, hence 2 * 0x2000 = 0x4000.
        EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[p]) & 0x1FFFFu, k.ram0) << p;
        break;
      }
  }
}

TEST(CartMmc5, PrgRamWindowBankAndProtect) {
  Cart cart({5, 0, 256, 256, 0, 65536});
  // Bank 2 in the $6000 window puts $6010 at 2 * 0x2000 + 0x10 = 0x4010 in RAM.
  writes({{0x5113, 2}, {0x6010, 0x11}});
  EXPECT_EQ(hw_cart.prg_ram[0x4010], 0) << "writes need both protect registers";
  writes({{0x5102, 2}, {0x5103, 1}, {0x6010, 0x22}});
  EXPECT_EQ(hw_cart.prg_ram[0x4010], 0x22);
  // The same RAM byte through a $8000 slot mapped to RAM bank 2.
  writes({{0x5114, 0x02}});
  ASSERT_EQ(prg_page(0), RAM);
  const uint32_t e = static_cast<uint32_t>(hw_cart.prg_off[0]);
  EXPECT_EQ(hw_cart.prg_ram[(e | 0x010) & 0x1FFFF], 0x22);
  write(0x8011, 0x33);
  EXPECT_EQ(hw_cart.prg_ram[0x4011], 0x33);
  // Clearing one protect register is enough to block writes, also through the $8000 slot. Reads
  // still work, as the $6011 check below shows by returning the byte stored through $8011.
  write(0x5102, 0);
  write(0x8012, 0x44);
  EXPECT_EQ(hw_cart.prg_ram[0x4012], 0);
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x6011, &v), 1);
  EXPECT_EQ(v, 0x33);
}

// The register set written last supplies the background banks. A bank number counts units of the
// mode's size: 1 KiB in mode 3, 2 in mode 2, 4 in mode 1 and 8 in mode 0, so value 3 in mode 1
// gives pages 12 to 15.
TEST(CartMmc5, ChrSetsAndModes) {
  struct Case {
    const char* what;
    std::vector<Write> writes;
    std::vector<int> chr;
  };
  const Case cases[] = {
      {"mode 3, set A written last",
       {{0x5101, 3},
        {0x5128, 0x70},
        {0x5120, 1},
        {0x5121, 2},
        {0x5122, 3},
        {0x5123, 4},
        {0x5124, 5},
        {0x5125, 6},
        {0x5126, 7},
        {0x5127, 8}},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"mode 3, set B written last repeats",
       {{0x5101, 3}, {0x5127, 8}, {0x5128, 0x10}, {0x5129, 0x11}, {0x512A, 0x12}, {0x512B, 0x13}},
       {0x10, 0x11, 0x12, 0x13, 0x10, 0x11, 0x12, 0x13}},
      {"mode 2, set A", {{0x5101, 2}, {0x5121, 1}, {0x5123, 2}, {0x5125, 3}, {0x5127, 4}}, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"mode 1, set A", {{0x5101, 1}, {0x5123, 3}, {0x5127, 5}}, {12, 13, 14, 15, 20, 21, 22, 23}},
      {"mode 0, set B", {{0x5101, 0}, {0x512B, 2}}, {16, 17, 18, 19, 20, 21, 22, 23}},
      {"upper bits from $5130",
       {{0x5101, 3}, {0x5130, 1}, {0x5120, 0x05}, {0x5130, 0}},
       {0x105 & 0xFF, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart({5, 0, 128, 512, 0, 8192});
    for (const Write& w : k.writes) write(w.address, w.value);
    EXPECT_EQ(chr_pages(), k.chr);
  }
  // The 10-bit register reaches past the first 256 KiB.
  Cart cart({5, 0, 128, 512, 0, 8192});
  writes({{0x5101, 3}, {0x5130, 1}, {0x5120, 0x05}});
  // $5130 supplies the bits above the low eight: 1 and 0x05 make bank 0x105. The table row
  // compares just the low byte, so the full index is checked here.
  EXPECT_EQ(hw_cart_mmc5_chr_index(0x0003), 0x105u * 0x400 + 3);
}

TEST(CartMmc5, TallSpritesFetchFromSetA) {
  Cart cart({5, 0, 128, 256, 0, 8192});
  // Bit 5 of $2000 selects 8x16 sprites. In 8 KiB mode, set A's bank 1 starts at page 8 and set
  // B's bank 2 at page 16, so the byte read tells which set served the fetch.
  writes({{0x5101, 0}, {0x5127, 1}, {0x512B, 2}, {0x2000, 0x20}});
  EXPECT_EQ(hw_cart_chr_read(0x0000), 16);  // background
  hw_cart.mmc5.sprite_fetch = 1;
  EXPECT_EQ(hw_cart_chr_read(0x0000), 8);  // sprites
  hw_cart.mmc5.sprite_fetch = 0;
  write(0x2000, 0x00);  // 8x8 sprites: the set written last serves all
  EXPECT_EQ(hw_cart_chr_read(0x0000), 16);
}

TEST(CartMmc5, MultiplierAndStatus) {
  struct Case {
    uint8_t a, b;
  };
  const Case cases[] = {{0, 0}, {3, 7}, {0xFF, 0xFF}, {0x80, 0x02}, {0x12, 0xEF}};
  Cart cart({5, 0, 128, 128, 0, 8192});
  for (const Case& k : cases) {
    writes({{0x5205, k.a}, {0x5206, k.b}});
    uint8_t lo = 0, hi = 0;
    ASSERT_EQ(hw_cart_cpu_read(0x5205, &lo), 1);
    ASSERT_EQ(hw_cart_cpu_read(0x5206, &hi), 1);
    // The factors' registers read back as the product, low byte first: 0xFF * 0xFF is 0xFE01, so
    // $5205 gives 0x01 and $5206 gives 0xFE.
    EXPECT_EQ(lo | (hi << 8), k.a * k.b) << int(k.a) << "*" << int(k.b);
  }
  uint8_t v = 0xEE;
  EXPECT_EQ(hw_cart_cpu_read(0x5207, &v), 0);
  // Expansion-port writes below $5000 reach no register.
  const hw_cart_record before = hw_cart;
  write(0x4020, 0x12);
  write(0x4FFF, 0x34);
  // Comparing the whole record also catches a change in a field that no single check would name.
  EXPECT_EQ(std::memcmp(&before, &hw_cart, sizeof before), 0);
}

// Modes 0 and 1 keep a CPU write only while in frame; mode 2 keeps it out of frame too, and mode 3
// ignores it. In modes 2 and 3 the nametable fetch is still answered by the cartridge, but with
// zero.
TEST(CartMmc5, ExramModes) {
  struct Case {
    uint8_t mode;
    uint8_t in_frame;
    int cpu_readable;
    uint8_t stored;
    uint8_t as_nametable;
  };
  // CPU writes 0x5A to ExRAM, then reads it and fetches it as a nametable byte.
  const Case cases[] = {
      {0, 1, 0, 0x5A, 0x5A}, {0, 0, 0, 0x00, 0x00}, {1, 1, 0, 0x5A, 0x5A}, {2, 0, 1, 0x5A, 0x00}, {3, 0, 1, 0x00, 0x00},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " in frame " << int(k.in_frame));
    Cart cart({5, 0, 128, 128, 0, 8192});
    writes({{0x5104, k.mode}, {0x5105, 0x02}});  // nametable 0 from ExRAM
    hw_cart.mmc5.in_frame = k.in_frame;
    write(0x5C42, 0x5A);
    EXPECT_EQ(hw_cart.exram[0x42], k.stored);
    uint8_t v = 0xEE;
    EXPECT_EQ(hw_cart_cpu_read(0x5C42, &v), k.cpu_readable);
    if (k.cpu_readable) {
      EXPECT_EQ(v, k.stored);
    }
    uint8_t nt = 0xEE;
    ASSERT_EQ(hw_cart_nt_read(0x2042, 0, &nt), 1);
    EXPECT_EQ(nt, k.as_nametable);
  }
}

TEST(CartMmc5, NametableMappingAndFill) {
  Cart cart({5, 0, 128, 128, 0, 8192});
  // Each nametable takes two bits, lowest first: 0xE4 is 11 10 01 00. The fill attribute 2 is
  // repeated for four quadrants, which makes 0xAA.
  writes({{0x5105, 0xE4}, {0x5106, 0x37}, {0x5107, 0x02}});  // 0: page 0, 1: page 1, 2: ExRAM, 3: fill
  uint8_t v = 0;
  EXPECT_EQ(hw_cart_nt_read(0x2005, 0, &v), 0);
  EXPECT_EQ(hw_cart_nt_read(0x2405, 0, &v), 0);
  EXPECT_EQ(hw_cart_nt_read(0x2C05, 0, &v), 1);
  EXPECT_EQ(v, 0x37);
  EXPECT_EQ(hw_cart_nt_read(0x2FC1, 0, &v), 1);
  EXPECT_EQ(v, 0xAA);
  EXPECT_EQ(hw_cart_nt_write(0x2805, 0x66), 1);
  EXPECT_EQ(hw_cart.exram[5], 0x66);
  EXPECT_EQ(hw_cart_nt_write(0x2405, 0x66), 0);
  struct M {
    uint8_t map;
    uint8_t mirroring;
  };
  const M modes[] = {{0x44, HW_MIRROR_VERTICAL},
                     {0x50, HW_MIRROR_HORIZONTAL},
                     {0x00, HW_MIRROR_SCREEN_LOWER},
                     {0x55, HW_MIRROR_SCREEN_UPPER},
                     {0xFF, HW_MIRROR_HORIZONTAL}};
  // 0xFF matches no ordinary mirroring and is expected to report horizontal. The 0x55 row before
  // it leaves upper, so a leftover value would fail.
  for (const M& m : modes) {
    write(0x5105, m.map);
    EXPECT_EQ(hw_cart.mirroring, m.mirroring) << std::hex << int(m.map);
  }
}

TEST(CartMmc5, ScanlineDetectorRaisesIrqAtCompare) {
  Cart cart({5, 0, 128, 128, 0, 8192});
  writes({{0x2001, 0x18}, {0x5203, 2}, {0x5204, 0x80}});
  // Three nametable reads of one address followed by a different one make a scanline. The PPU read
  // before each CPU clock keeps the idle count from ending the frame.
  auto line = [] {
    uint8_t v;
    for (int i = 0; i < 3; ++i) {
      hw_cart_ppu_rd(0);
      hw_cart_nt_read(0x2000, 1, &v);
      hw_cart_cpu_clock();
    }
    hw_cart_nt_read(0x23C0, 1, &v);
  };
  line();  // frame start
  EXPECT_EQ(hw_cart.mmc5.in_frame, 1);
  EXPECT_EQ(hw_cart_irq(), 0);
  line();
  EXPECT_EQ(hw_cart_irq(), 0);
  line();
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(hw_cart_native_deadline(), 0u);
  uint8_t status = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x5204, &status), 1);
  // Bit 7 is the pending IRQ and bit 6 the in-frame flag; reading the status also drops the IRQ
  // line.
  EXPECT_EQ(status, 0xC0);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Three CPU cycles without a PPU read end the frame.
  for (int i = 0; i < 3; ++i) hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.mmc5.in_frame, 0);
  line();
  EXPECT_EQ(hw_cart.mmc5.in_frame, 1);
  // A fetch of the NMI vector ends the frame at once, without the idle cycles.
  hw_cart_cpu_read_snoop(0xFFFA, 0);
  EXPECT_EQ(hw_cart.mmc5.in_frame, 0);
}

TEST(CartMmc5, PcmReadModeSnoopsReads) {
  Cart cart({5, 0, 128, 128, 0, 8192});
  // Bit 0 turns on read mode and bit 7 enables its IRQ. Reads from $8000-$BFFF then feed the
  // level, and a zero byte raises the IRQ; the zero at $C000 lies outside that range.
  write(0x5010, 0x81);
  hw_cart_cpu_read_snoop(0x9000, 0x40);
  EXPECT_EQ(hw_cart.mmc5.pcm_level, 0x40);
  EXPECT_EQ(hw_cart_irq(), 0);
  hw_cart_cpu_read_snoop(0xC000, 0x00);
  EXPECT_EQ(hw_cart_irq(), 0);
  hw_cart_cpu_read_snoop(0xA000, 0x00);
  EXPECT_EQ(hw_cart_irq(), 1);
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x5010, &v), 1);
  EXPECT_EQ(v, 0x81);
  EXPECT_EQ(hw_cart_irq(), 0);
}
