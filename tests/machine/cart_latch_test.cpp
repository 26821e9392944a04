/*
 * Runs the discrete-logic boards, mostly ones with a single latch, through tables of register
 * writes, then tests the special cases on their own: telling NINA-001 from BNROM, mixed CHR ROM
 * and RAM, chip selects, CHR enables, PPU-address banking and a cycle-counting IRQ. The tables
 * pass through run(), which builds a fresh Cart per case over an image from conflict_prg(), so the
 * low address digits decide whether a bus conflict alters the value. Expected banks are read back
 * through the page numbers in the image; where those cannot tell banks apart, the tests compare
 * offsets in the global hw_cart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/cyc_load.h"
#include "tests/machine/bank_table.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;
using namespace bank_table;

namespace {

// PRG whose first byte of every 4 KiB page is the page number and every other byte $FF: a
// write at $x000 conflicts with the page number, a write anywhere else passes unchanged.
std::vector<uint8_t> conflict_prg(uint32_t kib) {
  std::vector<uint8_t> v(kib * 1024, 0xFF);
  // The number is cut to 8 bits, so it is unique up to 1 MiB (256 pages); in a 2 MiB image page
  // 256 reads as 0 again.
  for (size_t p = 0; p < v.size(); p += 4096) v[p] = static_cast<uint8_t>(p >> 12);
  return v;
}

// Takes the expected values from the case and builds the image from its sizes. CHR RAM starts as
// zeros and has no page numbers, so cases on CHR RAM boards mostly leave the CHR list empty, which
// skips that check.
void run(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.what);
    Cart cart(k.board, conflict_prg(k.board.prg_kib), Cart::signature_chr(k.board));
    for (const Write& w : k.writes) write(w.address, w.value);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

constexpr int H = HW_MIRROR_HORIZONTAL, V = HW_MIRROR_VERTICAL, L = HW_MIRROR_SCREEN_LOWER, U = HW_MIRROR_SCREEN_UPPER;

}  // namespace

// No writes are made, so the result is what hw_cart_power_on() set up. For mapper 40 the pages
// 8-11, 0-1, 14-15 are the 8 KiB banks 4, 5, 0 and 7.
TEST(CartLatch, PowerOnBanks) {
  // Boards with a fixed bank must start with it in place: the reset vector lives there.
  const Case cases[] = {
      {"93 Sunsoft-2: last bank at $C000", {93, 0, 128, 0, 8}, {}, prg16(0, 7), {}, -1},
      {"232 Quattro: inner bank 3 of block 0 at $C000", {232, 0, 256, 8}, {}, prg16(0, 3), chr8(0), -1},
      {"97 TAM-S1: last bank at $8000", {97, 0, 256, 8}, {}, prg16(15, 0), chr8(0), -1},
      {"180 Crazy Climber", {180, 0, 128, 0, 8}, {}, prg16(0, 1), {}, -1},
      {"31 NSF: last 4 KiB page on top", {31, 0, 64, 8}, {}, {0, 1, 2, 3, 4, 5, 6, 15}, chr8(0), -1},
      {"40 NTDEC 2722", {40, 0, 64, 8}, {}, {8, 9, 10, 11, 0, 1, 14, 15}, chr8(0), -1},
      {"152 one-screen Bandai: last bank at $C000", {152, 0, 256, 128}, {}, prg16(0, 15), chr8(0), -1},
      {"72 JF-17: UxROM form", {72, 0, 256, 128}, {}, prg16(0, 15), chr8(0), -1},
      {"13 CPROM: both halves bank 0", {13, 0, 32, 0, 16}, {}, prg32(0), {}, -1},
  };
  run(cases, std::size(cases));
}

// Conflicts AND the value with the page mapped at that moment. After 0x14 on mapper 94 bank 5 is
// in, so $8000 reads page 20 (0x14) and 0x0C & 0x14 = 0x04 selects bank 1. On mapper 41, $6004
// maps 32 KiB bank 4, whose first page is 32 (0x20), so 3 & 0x20 = 0 selects CHR bank 0. Mapper
// 144 takes bit 0 from the ROM alone: 0x52 over 0xFF acts as 0x53, bank 3.
TEST(CartLatch, BankingTable) {
  const Case cases[] = {
      {"11 Color Dreams", {11, 0, 128, 128}, {{0x8001, 0x52}}, prg32(2), chr8(5), -1},
      {"11 conflict with ROM byte 7", {11, 0, 128, 128}, {{0xF000, 0x56}}, prg32(2), chr8(0), -1},
      {"144 Death Race: bit 0 from the ROM", {144, 0, 128, 128}, {{0x8001, 0x52}}, prg32(3), chr8(5), -1},
      {"144 ROM bit 0 clear", {144, 0, 128, 128}, {{0xE000, 0x57}}, prg32(2), chr8(0), -1},  // 0x57 & 6
      {"13 CPROM upper 4 KiB", {13, 0, 32, 0, 16}, {{0x8001, 0x02}}, prg32(0), {}, -1},
      {"31 NSF 4 KiB pages",
       {31, 0, 64, 8},
       {{0x5000, 9}, {0x5FF7, 3}, {0x500A, 12}},
       {9, 1, 12, 3, 4, 5, 6, 3},
       chr8(0),
       -1},
      {"34 BNROM", {34, 0, 128, 0, 8}, {{0x8001, 0x02}}, prg32(2), {}, -1},
      {"34 BNROM conflict", {34, 0, 128, 0, 8}, {{0x8000, 0x03}}, prg32(0), {}, -1},
      {"34 NINA-001 (CHR over 8 KiB)",
       {34, 0, 64, 64},
       {{0x7FFD, 0x01}, {0x7FFE, 0x05}, {0x7FFF, 0x13}, {0x8001, 0x00}},
       prg32(1),
       chr4(5, 3),
       -1},
      {"41 Caltron outer, CHR inner writable", {41, 0, 256, 128}, {{0x6034, 0}, {0x8001, 0x03}}, prg32(4), chr8(11), H},
      {"41 Caltron inner locked", {41, 0, 256, 128}, {{0x6013, 0}, {0x8001, 0x03}}, prg32(3), chr8(8), V},
      {"41 Caltron inner conflict", {41, 0, 256, 128}, {{0x6004, 0}, {0x8000, 0x03}}, prg32(4), chr8(0), V},
      {"66 GxROM, no conflict", {66, 0, 128, 32}, {{0x8000, 0x21}}, prg32(2), chr8(1), -1},
      {"70 Bandai 74161", {70, 0, 256, 128}, {{0x8001, 0x95}}, prg16(9, 15), chr8(5), -1},
      {"152 one-screen upper", {152, 0, 256, 128}, {{0x8001, 0xA5}}, prg16(2, 15), chr8(5), U},
      {"152 one-screen lower", {152, 0, 256, 128}, {{0x8001, 0xA5}, {0x8001, 0x25}}, prg16(2, 15), chr8(5), L},
      {"70 conflict", {70, 0, 256, 128}, {{0xC000, 0x95}}, prg16(1, 15), chr8(4), -1},  // ROM byte 0x3C at $C000
      {"71 Camerica bank", {71, 0, 256, 8}, {{0xC000, 0x05}}, prg16(5, 15), {}, -1},
      {"71 mirroring at $9000", {71, 0, 256, 8}, {{0x9000, 0x10}}, {}, {}, U},
      {"71 $8000 is not mirroring", {71, 0, 256, 8}, {{0x8000, 0x10}}, {}, {}, H},
      {"71 Fire Hawk decodes $8000", {71, 1, 256, 8}, {{0x8000, 0x10}}, {}, {}, U},
      {"72 JF-17 PRG on rising bit 7", {72, 0, 256, 128}, {{0x8001, 0x85}}, prg16(5, 15), chr8(0), -1},
      {"72 bit 7 held: no switch", {72, 0, 256, 128}, {{0x8001, 0x85}, {0x8001, 0x86}}, prg16(5, 15), {}, -1},
      {"72 bit 7 rises again",
       {72, 0, 256, 128},
       {{0x8001, 0x85}, {0x8001, 0x06}, {0x8001, 0x87}},
       prg16(7, 15),
       {},
       -1},
      {"72 CHR on rising bit 6", {72, 0, 256, 128}, {{0x8001, 0x43}, {0x8001, 0x44}}, prg16(0, 15), chr8(3), -1},
      {"92 JF-19 switches $C000", {92, 0, 256, 128}, {{0x8001, 0x85}}, prg16(0, 5), {}, -1},
      {"77 LROG017", {77, 0, 128, 24, 8}, {{0x8001, 0x32}}, prg32(2), {6, 7, 0, 0, 0, 0, 0, 0}, -1},
      {"78 Holy Diver wiring", {78, 3, 128, 128}, {{0x8001, 0x5B}}, prg16(3, 7), chr8(5), V},
      {"78 JF-16 wiring", {78, 1, 128, 128}, {{0x8001, 0x5B}}, prg16(3, 7), chr8(5), U},
      {"79 NINA-003", {79, 0, 64, 64}, {{0x4100, 0x0D}}, prg32(1), chr8(5), -1},
      {"79 mirrored decode $5100", {79, 0, 64, 64}, {{0x5100, 0x0D}}, prg32(1), chr8(5), -1},
      {"79 $4200 is not the register", {79, 0, 64, 64}, {{0x4200, 0x0D}}, prg32(0), chr8(0), -1},
      {"146 Sachen 3015", {146, 0, 64, 64}, {{0x4100, 0x0E}}, prg32(1), chr8(6), -1},
      {"86 JF-13", {86, 0, 128, 64}, {{0x6000, 0x63}}, prg32(2), chr8(7), -1},
      {"86 $7000 ignored", {86, 0, 128, 64}, {{0x7000, 0x63}}, prg32(0), chr8(0), -1},
      {"87 J87 swaps the bits", {87, 0, 32, 32}, {{0x6000, 0x01}}, prg32(0), chr8(2), -1},
      {"87 the other bit", {87, 0, 32, 32}, {{0x7FFF, 0x02}}, prg32(0), chr8(1), -1},
      {"89 Sunsoft-2", {89, 0, 128, 128}, {{0x8001, 0xBD}}, prg16(3, 7), chr8(13), U},
      {"89 lower screen", {89, 0, 128, 128}, {{0x8001, 0x15}}, prg16(1, 7), chr8(5), L},
      {"93 Sunsoft-2, no CHR banking", {93, 0, 128, 0, 8}, {{0x8001, 0x31}}, prg16(3, 7), {}, -1},
      {"94 UN1ROM", {94, 0, 128, 0, 8}, {{0x8001, 0x14}}, prg16(5, 7), {}, -1},
      {"94 conflict", {94, 0, 128, 0, 8}, {{0x8001, 0x14}, {0x8000, 0x0C}}, prg16(1, 7), {}, -1},  // 0x0C & 0x14
      {"96 Oeka Kids outer half", {96, 0, 128, 0, 32}, {{0x8001, 0x07}}, prg32(3), {}, -1},
      {"97 TAM-S1", {97, 0, 256, 8}, {{0x8000, 0x85}}, prg16(15, 5), {}, V},
      {"97 $C000 is not the register", {97, 0, 256, 8}, {{0xC000, 0x83}}, prg16(15, 0), {}, H},
      {"101 JF-10", {101, 0, 32, 64}, {{0x6000, 0x05}}, prg32(0), chr8(5), -1},
      {"113 HES", {113, 0, 256, 128}, {{0x4100, 0xC5}}, prg32(0), chr8(13), V},
      {"113 PRG", {113, 0, 256, 128}, {{0x4100, 0x1A}}, prg32(3), chr8(2), H},
      {"140 JF-11/14", {140, 0, 128, 128}, {{0x6000, 0x35}}, prg32(3), chr8(5), -1},
      {"148 Sachen SA-008-A", {148, 0, 64, 64}, {{0x8001, 0x0D}}, prg32(1), chr8(5), -1},
      {"148 conflict", {148, 0, 64, 64}, {{0x8000, 0x0D}}, prg32(0), chr8(0), -1},
      {"180 Crazy Climber", {180, 0, 128, 0, 8}, {{0x8001, 0x05}}, prg16(0, 5), {}, -1},
      {"184 Sunsoft-1", {184, 0, 32, 32}, {{0x6000, 0x25}}, prg32(0), chr4(5, 6), -1},
      {"228 Active: chip 1, 16 KiB mode", {228, 0, 2048, 512}, {{0x8963, 0x02}}, prg16(37, 37), chr8(14), V},
      {"232 Quattro block and bank", {232, 0, 256, 8}, {{0x8000, 0x18}, {0xC000, 0x02}}, prg16(14, 15), {}, -1},
      {"232 block bits of submapper 1", {232, 1, 256, 8}, {{0x8000, 0x10}, {0xC000, 0x01}}, prg16(5, 7), {}, -1},
      {"232 block bits of submapper 0", {232, 0, 256, 8}, {{0x8000, 0x10}, {0xC000, 0x01}}, prg16(9, 11), {}, -1},
  };
  // Some cases carry data in the address. On mapper 41, $6034 gives PRG 4, outer CHR 2 and
  // horizontal mirroring, and the inner 3 makes CHR 2 x 4 + 3 = 11. On mapper 228, $8963 gives
  // chip 1, page 5 and 16 KiB mode, so bank 32 + 5 = 37; its low bits 3 with data 2 make CHR 3 x 4
  // + 2 = 14. Mapper 232 submapper 1 swaps the two block bits: 0x10 means block 1, not 2, so bank
  // 1 becomes 4 + 1 = 5.
  run(cases, std::size(cases));
}

TEST(CartLatch, Nina001Detection) {
  const struct {
    const char* what;
    int submapper;
    int32_t prg_ram;  // -1: the header states no RAM sizes
    uint32_t size_word1;
    uint32_t chr_kib;
    bool nina;
  } cases[] = {
      {"no RAM sizes, CHR 64 KiB", 0, -1, 0, 64, true},
      {"no RAM sizes, CHR 8 KiB", 0, -1, 0, 8, false},
      {"sizes given, submapper 1", 1, 0x2000, 0, 8, true},
      {"sizes given, submapper 2", 2, 0x2000, 0x10000, 64, false},
      {"sizes given, submapper 0, CHR word above 8 KiB", 0, 0x2000, 0x10000, 64, true},
      {"sizes given, submapper 0, CHR word 8 KiB", 0, 0x2000, 0x2000, 64, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Board b{34, k.submapper, 64, k.chr_kib};
    b.prg_ram_bytes = k.prg_ram;
    Cart cart(b, conflict_prg(64), Cart::signature_chr(b));
    // The fixture leaves this word alone, so it is set after construction; nina001() evaluates the
    // header when called and sees it.
    hw_cart.header.size_word1 = k.size_word1;
    EXPECT_EQ(cart::nina001(), k.nina);
    // The two writes separate the boards: NINA-001 takes bank 1 at $7FFD and ignores $8001, while
    // BNROM ignores $7FFD and takes bank 0 at $8001.
    write(0x7FFD, 1);
    write(0x8001, 0);
    EXPECT_EQ(prg_pages(), k.nina ? prg32(1) : prg32(0));
  }
}

TEST(CartLatch, LoaderGivesNinaTheChrSize) {
  // The loader states RAM sizes always; the CHR size word keeps NINA-001 apart from BNROM.
  std::vector<uint8_t> img = {'N', 'E', 'S', 0x1A, 4, 8, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0};
  // The header counts 4 x 16 KiB of PRG and 8 x 8 KiB of CHR, 64 KiB each, behind 16 header bytes.
  // The mapper nibbles 2 and 2 form 0x22 = 34.
  img.resize(16 + 65536 + 65536);
  ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1);
  EXPECT_TRUE(cart::nina001());
}

TEST(CartLatch, IremChrRomWindowIsReadOnlyAndTheRestIsRam) {
  Cart cart({77, 0, 128, 24, 8}, conflict_prg(128), Cart::signature_chr({77, 0, 128, 24}));
  // The high nibble selects a 2 KiB CHR ROM bank: 2 x 0x800 = 0x1000, the offset checked last for
  // page 0. The ROM window is pages 0-1, which therefore have to refuse writes.
  write(0x8001, 0x20);
  const uint8_t writable[8] = {0, 0, 1, 1, 1, 1, 1, 1};
  for (int p = 0; p < 8; ++p) EXPECT_EQ(hw_cart.chr_writable[p], writable[p]) << p;
  // Pages 2-7 are the six RAM pages after the 24 KiB of ROM.
  for (int p = 2; p < 8; ++p) EXPECT_EQ(hw_cart.chr_off[p], 0x6000u + (p - 2) * 0x400u) << p;
  EXPECT_EQ(hw_cart.chr_off[0], 4u * 0x400);
}

TEST(CartLatch, CpromSwitchesOnlyTheUpperFourKib) {
  Cart cart({13, 0, 32, 0, 16}, conflict_prg(32), {});
  write(0x8001, 0x02);
  EXPECT_EQ(hw_cart.chr_off[0], 0u);
  // Offsets are compared because the CHR RAM is all zeros and reads alike in every bank. Bank 2 of
  // 4 KiB sits at 0x2000, while the lower half stays at bank 0.
  EXPECT_EQ(hw_cart.chr_off[4], 2u * 0x1000);
  write(0x8000, 0x03);  // ROM byte 0 wins
  EXPECT_EQ(hw_cart.chr_off[4], 0u);
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);
}

TEST(CartLatch, ActiveEnterprisesChipSelectThreeIsTheThirdChip) {
  // 1.5 MiB as the loader lays it: chips 0, 1 and the third chip, rounded up to 2 MiB.
  Cart cart({228, 0, 2048, 512});
  write(0xB900, 0x00);  // chip 3, page 4, 32 KiB mode, horizontal
  EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[0]), 68u * 0x4000);
  EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[4]), 69u * 0x4000);
  EXPECT_EQ(hw_cart.mirroring, HW_MIRROR_HORIZONTAL);
  // The address packs chip 2, page 7 and the 16 KiB mode bit, so both halves show bank 64 + 7 =
  // 71. Data 1 with zero low address bits picks 8 KiB CHR bank 1.
  write(0x8000 | (2 << 11) | (7 << 6) | 0x20, 0x01);  // chip 2 answers as the third chip too
  EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[0]), (64u + 7) * 0x4000);
  EXPECT_EQ(static_cast<uint32_t>(hw_cart.prg_off[4]), (64u + 7) * 0x4000);
  EXPECT_EQ(hw_cart.chr_off[0], 1u * 0x2000);
}

TEST(CartLatch, CopyProtectedCnromShowsAFakeByteUntilEnabled) {
  {
    Cart cart({185, 0, 32, 8});
    for (int reads = 0; reads < 3; ++reads) {
      // The fake byte is the low address byte with bit 0 set: 0x54 | 1 = 0x55. $0154 lies in page
      // 0, so the real byte would be 0.
      EXPECT_EQ(hw_cart_chr_read(0x0154), 0x55) << reads;
      hw_cart_ppu_data_read();
    }
    EXPECT_EQ(hw_cart_chr_read(0x0554), 1);
  }
  for (int sub = 4; sub < 8; ++sub) {
    SCOPED_TRACE(sub);
    Cart cart({185, sub, 32, 8}, conflict_prg(32), Cart::signature_chr({185, sub, 32, 8}));
    for (uint8_t v = 0; v < 4; ++v) {
      // $8001 holds 0xFF, so the value arrives whole. The extra bit 0x10 shows that the comparison
      // uses the low two bits: submapper 6, for example, accepts 0x12.
      write(0x8001, static_cast<uint8_t>(0x10 | v));
      EXPECT_EQ(hw_cart_chr_read(0x0554), v == sub - 4 ? 1 : 0x55) << int(v);
    }
    // The latch takes the conflicted value: $8000 holds ROM byte 0.
    write(0x8000, static_cast<uint8_t>(sub - 4));
    EXPECT_EQ(hw_cart.latch, 0);
  }
}

TEST(CartLatch, Sunsoft2Board93ChrFollowsItsEnableBit) {
  Cart cart({93, 0, 128, 0, 8}, conflict_prg(128), {});
  EXPECT_EQ(hw_cart_chr_read(0x0155), 0x55);  // disabled: the low address byte
  // The byte goes straight into CHR memory; it differs from the disabled answer 0x55, so the
  // enable bit decides visibly between the two.
  hw_cart.chr_mem[0x0155] = 0xA7;
  write(0x8001, 0x01);
  EXPECT_EQ(hw_cart_chr_read(0x0155), 0xA7);
  write(0x8001, 0x00);
  EXPECT_EQ(hw_cart_chr_read(0x0155), 0x55);
}

TEST(CartLatch, OekaKidsChrFollowsTheNametableAddress) {
  Cart cart({96, 0, 128, 0, 32}, conflict_prg(128), {});
  const struct {
    uint16_t address;
    int lo, hi;  // 4 KiB CHR banks at $0000 and $1000 afterwards
  } steps[] = {
      {0x2000, 0, 3},  // entering $2000-$2FFF with bits 8-9 = 0
      {0x2200, 0, 3},  // still inside: the previous address held it
      {0x0010, 0, 3},  // a pattern address leaves the selection alone
      {0x2200, 2, 3},  // entering again selects bank 2
      {0x1000, 2, 3}, {0x2300, 3, 3},
  };
  for (const auto& s : steps) {
    // The steps depend on each other: the board compares each address with the previous one, and a
    // bank is latched from bits 8-9 only on the move into $2000-$2FFF. Shuffling the rows would
    // change the expected banks.
    hw_cart_ppu_addr_watched(s.address);
    EXPECT_EQ(hw_cart.chr_off[0], uint32_t(s.lo) * 0x1000) << std::hex << s.address;
    EXPECT_EQ(hw_cart.chr_off[4], uint32_t(s.hi) * 0x1000) << std::hex << s.address;
  }
  EXPECT_EQ(hw_cart.pattern_addr, 0x2300);
  // The new outer half applies at once, without another PPU address: inner bank 3 is still
  // latched, so $0000 shows 4 + 3 = 7, the same bank as the fixed upper half.
  write(0x8001, 0x04);  // outer half
  EXPECT_EQ(hw_cart.chr_off[0], 7u * 0x1000);
  EXPECT_EQ(hw_cart.chr_off[4], 7u * 0x1000);
  // The last address, $2300, was inside the nametables, so a pattern address has to come first for
  // $2100 to count as an entry. It then selects inner bank 1, giving 4 + 1 = 5.
  hw_cart_ppu_addr_watched(0x0000);
  hw_cart_ppu_addr_watched(0x2100);
  EXPECT_EQ(hw_cart.chr_off[0], 5u * 0x1000);
}

TEST(CartLatch, NtdecPrgAt6000AndIrqAfter4096Cycles) {
  Cart cart({40, 0, 64, 8});
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x6123, &v), 1);
  // $6000-$7FFF shows 8 KiB ROM bank 6, not RAM, so the read answers with the image byte at that
  // bank's offset.
  EXPECT_EQ(v, hw_cart.prg_rom[6 * 0x2000 + 0x123]);
  // Selects the 8 KiB bank at $C000: bank 3 is pages 6 and 7, and the other three slots stay as
  // power-on set them.
  write(0xE000, 3);
  EXPECT_EQ(prg_pages(), (std::vector<int>{8, 9, 10, 11, 6, 7, 14, 15}));

  ASSERT_TRUE(hw_cart.cycle_clocked);
  // A write in $A000-$BFFF starts the counter. Time counts in hw_cart_cpu_clock() calls here;
  // write() moves cpu_cycles but does not clock the board, so the count starts from zero.
  write(0xA000, 0);
  for (int k = 1; k < 4096; ++k) {
    hw_cart_cpu_clock();
    ASSERT_EQ(hw_cart_irq(), 0) << k;
  }
  // After 4095 clocks the next one raises the IRQ, so no cycles are left to run natively even
  // though the line is still low.
  EXPECT_EQ(hw_cart_native_deadline(), 0u);
  hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart_irq(), 1);
  write(0x8000, 0);  // acknowledge, stop and clear
  EXPECT_EQ(hw_cart_irq(), 0);
  // 5000 clocks exceed the full count of 4096, so a counter that was acknowledged but still
  // running would raise the IRQ again here.
  for (int k = 0; k < 5000; ++k) hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart_irq(), 0);
}
