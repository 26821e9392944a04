/*
 * Exercises what the boards share: the board table, PRG RAM and open bus, power-on, the queries
 * for native execution, the state hash and dump, CHR fetches, and the hand-over to the disk stubs.
 * A test builds a Cart, which fills and powers on the global hw_cart, then drives it through
 * register writes or pokes its fields directly, and reads the result through the hw_cart_* entry
 * points. Fields poked after construction act at once or need another hw_cart_power_on(),
 * depending on whether power-on derives something from them. One test runs pseudo-random traffic
 * over every built board and checks that its page offsets stay in range.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "hardware/board_asic.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

TEST(CartBoardTable, HoldsEachBoardOnceWithItsName) {
  std::set<int> seen;
  for (const hw_cart_board_row& r : MAPPERS) {
    // insert() reports false in .second for a number already in the set, so a duplicate row is
    // named here; the size comparison after the loop confirms the same for the whole table.
    EXPECT_TRUE(seen.insert(r.mapper).second) << "mapper " << r.mapper << " listed twice";
    EXPECT_TRUE(hw_cart_supports(r.mapper));
    EXPECT_STREQ(hw_cart_mapper_name(r.mapper), r.name);
  }
  EXPECT_EQ(seen.size(), std::size(MAPPERS));
  EXPECT_FALSE(hw_cart_supports(28));
  EXPECT_FALSE(hw_cart_supports(20));
  EXPECT_STREQ(hw_cart_mapper_name(28), "unsupported");
  EXPECT_FALSE(hw_cart_board_built(28));
}

// Spot-checks rows by mapper number, not by position, so the table may be reordered freely. A
// changed watch, prg_ram or built flag on one of these boards has to be changed here too.
TEST(CartBoardTable, RowsCarryWatchAndRamFlags) {
  struct Row {
    int mapper;
    const char* name;
    int watch;
    int ram;
    int built;
  };
  const Row rows[] = {
      {0, "NROM", 0, 0, 1},
      {1, "MMC1", 1, 1, 1},
      {4, "MMC3", 1, 1, 1},
      {5, "MMC5", 0, 1, 1},
      {119, "TQROM", 1, 0, 1},
      {155, "MMC1A", 1, 1, 1},
      {206, "DxROM", 0, 0, 1},
      {7, "AxROM", 0, 0, 1},
      {10, "MMC4", 0, 1, 1},
      {69, "Sunsoft FME-7 / 5B", 0, 1, 1},
      {96, "Bandai Oeka Kids", 1, 0, 1},
      {85, "VRC7", 0, 1, 1},
      {22, "VRC2a", 0, 0, 1},
      {232, "Camerica Quattro", 0, 0, 1},
  };
  for (const Row& r : rows) {
    const hw_cart_board_row* found = nullptr;
    for (const hw_cart_board_row& m : MAPPERS)
      if (m.mapper == r.mapper) found = &m;
    // Has to be an ASSERT: the lines below dereference found, which stays null when no row carries
    // the number.
    ASSERT_NE(found, nullptr) << r.mapper;
    EXPECT_STREQ(found->name, r.name);
    EXPECT_EQ(found->watch, r.watch) << r.mapper;
    EXPECT_EQ(found->prg_ram, r.ram) << r.mapper;
    EXPECT_EQ(hw_cart_board_built(r.mapper), r.built != 0) << r.mapper;
  }
}

// A board with no PRG RAM whose registers enable the $6000 window must read open bus and
// drop writes instead of dividing by the zero RAM size.
TEST(CartPrgRam, ZeroSizedRamWithWindowEnabledIsOpenBus) {
  struct Case {
    const char* what;
    Board board;
  };
  const Case cases[] = {
      {"MMC3, header states 0 bytes", {4, 0, 128, 128, 0, 0}},
      {"TQROM, no RAM in its row", {119, 0, 128, 64, 8, -1}},
      {"MMC1, header states 0 bytes", {1, 0, 128, 0, 8, 0}},
      {"MMC5, header states 0 bytes", {5, 0, 128, 128, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    // On the MMC3 family bit 7 of $A001 enables the RAM window. MMC1 gets no enabling write in
    // this test.
    if (k.board.mapper == 4 || k.board.mapper == 119) write(0xA001, 0x80);
    // $5102 = 2 and $5103 = 1 together lift the MMC5 RAM write protection. $5114 with bit 7 clear
    // picks RAM for $8000, and $5100 = 3 sets 8 KiB PRG banks so that $5114 applies to that slot.
    if (k.board.mapper == 5) writes({{0x5102, 2}, {0x5103, 1}, {0x5114, 0x00}, {0x5100, 3}});
    write(0x6123, 0x5A);
    // The 0xEE marker shows that a read nobody answers returns 0 and leaves the caller's byte
    // untouched, which lets the bus keep its old value.
    uint8_t v = 0xEE;
    EXPECT_EQ(hw_cart_cpu_read(0x6123, &v), 0);
    EXPECT_EQ(v, 0xEE);
    if (k.board.mapper == 5) {
      // A RAM-selected ROM slot without RAM is open bus too.
      EXPECT_EQ(prg_page(0), OPEN);
      // Nothing is compared afterwards; the write merely has to return, without computing an
      // offset modulo a RAM size of zero.
      write(0x8000, 0x77);
    }
  }
}

// $6000 and $7FFF are the two ends of the 8 KiB window, so distinct bytes at both show that the
// full range is backed by separate RAM cells. A return value of 1 means the board drove the bus.
TEST(CartPrgRam, WindowReadsAndWritesStatedRam) {
  Cart cart({4, 0, 128, 128, 0, 8192});
  write(0xA001, 0x80);
  write(0x7FFF, 0x42);
  write(0x6000, 0x24);
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x7FFF, &v), 1);
  EXPECT_EQ(v, 0x42);
  ASSERT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
  EXPECT_EQ(v, 0x24);
  // Write-protect (bits 7-6 = 11) keeps the RAM readable but drops writes.
  write(0xA001, 0xC0);
  write(0x6000, 0x99);
  ASSERT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
  EXPECT_EQ(v, 0x24);
  // Disabled: open bus.
  write(0xA001, 0x00);
  EXPECT_EQ(hw_cart_cpu_read(0x6000, &v), 0);
}

// The header claims 1 MiB (1 << 20). The size in use is cut to the prg_ram array, so offsets
// wrapped by that size cannot leave it.
TEST(CartPrgRam, HeaderClaimLargerThanTheAreaStaysInside) {
  Cart cart({5, 0, 128, 128, 0, 1 << 20});
  EXPECT_EQ(hw_cart.prg_ram_size, sizeof hw_cart.prg_ram);
}

TEST(CartPrgRam, PowerOnKeepsBatteryBytesAndClearsTheRest) {
  Board s{1, 0, 128, 0, 8, 8192};
  Cart cart(s);
  // The constructor has already powered the board on, so the sizes and the battery flag set here
  // take effect through the explicit power-on below. Battery RAM comes first: with 0x2000 bytes of
  // it, offset 0x10 survives and 0x2010, in the volatile part, is cleared. The two parts add up to
  // 0x4000.
  hw_cart.header.prg_ram_size = 0x2000;
  hw_cart.header.prg_nvram_size = 0x2000;
  hw_cart.prg_ram[0x10] = 0xAB;
  hw_cart.prg_ram[0x2010] = 0xCD;
  hw_cart.exram[5] = 0x11;
  hw_cart.header.battery = 1;
  hw_cart_power_on();
  EXPECT_EQ(hw_cart.prg_ram[0x10], 0xAB);
  EXPECT_EQ(hw_cart.prg_ram[0x2010], 0);
  EXPECT_EQ(hw_cart.exram[5], 0x11);
  EXPECT_EQ(hw_cart.prg_ram_size, 0x4000u);
}

TEST(CartPrgTests, RomRamAndOpenBusPages) {
  Cart cart({5, 0, 128, 128, 0, 32768});
  // Mode 3: $8000 RAM bank 1, $A000 ROM bank 3, $C000 ROM, $E000 ROM.
  writes({{0x5100, 3}, {0x5114, 0x01}, {0x5115, 0x83}});
  EXPECT_FALSE(hw_prg_is_rom(0x7FFF));
  EXPECT_FALSE(hw_prg_is_rom(0x0000));
  EXPECT_FALSE(hw_prg_is_rom(0x8000));
  EXPECT_TRUE(hw_prg_is_rom(0xA000));
  EXPECT_TRUE(hw_prg_is_rom(0xFFFF));
  // Poking the page entry shows that hw_prg_is_rom() goes by prg_off and not by the address alone:
  // $F000 is page (0xF000 - 0x8000) >> 12 = 7.
  hw_cart.prg_off[7] = HW_PRG_OPEN_BUS;
  EXPECT_FALSE(hw_prg_is_rom(0xF000));
}

// A null reason means the board accepts native execution. The texts are compared literally, so
// rewording one in the board code breaks this test.
TEST(CartNative, DeclineReasons) {
  struct Case {
    int mapper;
    const char* reason;
  };
  const Case cases[] = {{0, nullptr},
                        {1, nullptr},
                        {4, nullptr},
                        {118, "mmc3_variant_a12_deadline_board4_only"},
                        {119, "mmc3_variant_a12_deadline_board4_only"},
                        {5, "mmc5_scanline_detector_samples_ppu_reads"}};
  for (const Case& k : cases) {
    Cart cart({k.mapper, 0, 128, 128, 0, -1});
    if (k.reason)
      EXPECT_STREQ(hw_cart_native_decline(), k.reason) << k.mapper;
    else
      EXPECT_EQ(hw_cart_native_decline(), nullptr) << k.mapper;
  }
}

// 65535 is the answer when no IRQ is in sight, which holds even for the IRQ-capable boards 4 and
// 118 fresh from power-on. Once irq_out is set the answer has to be 0, whichever board it is, so
// that the interrupt is taken without running further.
TEST(CartNative, DeadlineIsZeroWhileIrqIsOutAndNeverForUnclockedBoards) {
  for (int m : {0, 1, 2, 3, 4, 7, 9, 118, 206}) {
    Cart cart({m, 0, 128, 128, 0, -1});
    EXPECT_EQ(hw_cart_native_deadline(), 65535u) << m;
    hw_cart.irq_out = 1;
    EXPECT_EQ(hw_cart_native_deadline(), 0u) << m;
  }
}

TEST(CartNative, BankSwitchesRepointTheIntervalPages) {
  Cart cart({2, 0, 128, 8, 0, -1});
  write(0x8000, 5);
  for (int p = 0; p < 8; ++p) {
    ASSERT_NE(cart::native_page_pointer(p), nullptr);
    EXPECT_EQ(cart::native_page_pointer(p), hw_cart.prg_rom + hw_cart.prg_off[p]) << p;
  }
  // Bank 5 of 16 KiB starts at 4 KiB page 5 x 4 = 20, and the signature image stores that number
  // in its bytes.
  EXPECT_EQ(cart::native_page_pointer(0)[0], 20);
  Cart mmc5({5, 0, 128, 128, 0, 8192});
  writes({{0x5100, 3}, {0x5114, 0x00}});
  // For a RAM-mapped slot the pointer has to lead into prg_ram, not to an offset from prg_rom;
  // bank 0 is the start of the array.
  EXPECT_EQ(cart::native_page_pointer(0), hw_cart.prg_ram);
}

// Starting from the accepted 256 KiB board, the refused cases differ in PRG size (512 KiB), CHR
// ROM instead of RAM, 16 KiB of PRG RAM, submapper 1, or the mapper. With no RAM sizes in the
// header (-1) the layout is still accepted.
TEST(CartCodeRam, SupportedOnlyOnThePlainMmc1Layout) {
  struct Case {
    Board board;
    bool supported;
  };
  const Case cases[] = {
      {{1, 0, 256, 0, 8, 8192}, true},   {{1, 0, 512, 0, 8, 8192}, false}, {{1, 0, 128, 8, 0, 8192}, false},
      {{1, 0, 128, 0, 8, 16384}, false}, {{1, 1, 128, 0, 8, 8192}, false}, {{4, 0, 128, 0, 8, 8192}, false},
      {{1, 0, 128, 0, 8, -1}, true},
  };
  for (const Case& k : cases) {
    Cart cart(k.board);
    EXPECT_EQ(hw_cart_code_ram_supported(), k.supported) << k.board.mapper << " " << k.board.prg_kib;
  }
  // Support depends on the layout, readiness on the current registers. MMC1 takes its register
  // serially, lowest bit first, so the five writes 0, 0, 0, 0, 1 below load 0x10. write() spaces
  // them 10 cycles apart, which keeps them clear of the rule that drops back-to-back writes.
  Cart cart({1, 0, 128, 0, 8, 8192});
  EXPECT_TRUE(hw_cart_code_ram_ready());
  // CHR bit 4 on SNROM disables the RAM: not ready.
  for (int i = 0; i < 5; ++i) write(0xA000, i == 4 ? 1 : 0);
  EXPECT_FALSE(hw_cart_code_ram_ready());
}

TEST(CartStateHash, FollowsBankStateAndSeed) {
  Cart cart({4, 0, 128, 128, 0, -1});
  const uint64_t a = hw_cart_state_hash(1);
  EXPECT_NE(a, hw_cart_state_hash(2));
  EXPECT_EQ(a, hw_cart_state_hash(1));
  // $8000 = 6 selects MMC3 register 6 and $8001 = 3 loads it, which moves an 8 KiB PRG bank and so
  // has to change the hash.
  writes({{0x8000, 6}, {0x8001, 3}});
  const uint64_t b = hw_cart_state_hash(1);
  EXPECT_NE(a, b);
  hw_cart.prg_ram[0] = 0x55;  // RAM is memory, not board state
  EXPECT_EQ(b, hw_cart_state_hash(1));
}

// Independent fold of the fields in their stated order for a fresh NROM board.
TEST(CartStateHash, FoldsFieldsInOrder) {
  Cart cart({0, 0, 32, 8, 0, -1, 1});
  // Each field enters as h = h * 131 + value, so order and count both matter. Even the 26 zero
  // fields further down multiply h 26 times; adding a field to the hash, though it holds zero,
  // changes the result.
  uint64_t h = 0;
  for (int p = 0; p < 8; ++p) h = h * 131 + uint64_t(p) * 0x1000;
  for (int p = 0; p < 8; ++p) h = h * 131 + uint64_t(p) * 0x400;
  h = h * 131 + 1;  // mirroring vertical
  // wram flags, seven serial/mode bytes, eight registers, nine IRQ and latch bytes: all zero.
  for (int i = 0; i < 2 + 7 + 8 + 9; ++i) h = h * 131;
  const uint64_t seed = 77;
  // The seed is mixed in once, after the fold, so the same board state can be chained onto
  // different earlier hashes.
  const uint64_t want = seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
  EXPECT_EQ(hw_cart_state_hash(seed), want);
}

TEST(CartStateDump, WritesTheCartLines) {
  Cart cart({2, 0, 64, 8, 0, -1, 1});
  write(0x8000, 2);
  char buf[4096] = {};
  // One byte less than the buffer is offered to the stream, so the last byte stays zero and the
  // string built from buf always ends inside it.
  FILE* f = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(f, nullptr);
  hw_cart_state_dump(f);
  // Closing flushes the stream; until then buf may not hold the text.
  std::fclose(f);
  const std::string s(buf);
  // rfind(text, 0) can match at position 0 alone, so this tests a prefix. Offset 008000 is bank 2
  // x 0x4000, and page 4 shows 00C000, the fixed last bank of the 64 KiB image.
  EXPECT_EQ(s.rfind("cart.prg_off[0] 008000\ncart.prg_off[1] 009000\n", 0), 0u) << s;
  EXPECT_NE(s.find("cart.prg_off[4] 00C000\n"), std::string::npos);
  EXPECT_NE(s.find("cart.chr_off[7] 001C00\ncart.mirroring 01\ncart.wram_readable 00\n"), std::string::npos);
  EXPECT_NE(s.find("cart.reg[7] 00\ncart.mirror_reg 00\n"), std::string::npos);
  const std::string tail = "cart.a12 00\ncart.latch 02\n";
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(CartChrFetch, CopyProtectedCnromShowsAFakeByteUntilEnabled) {
  Cart cart({185, 0, 32, 8});
  for (int reads = 0; reads < 3; ++reads) {
    EXPECT_EQ(hw_cart_chr_read(0x0410), 0x11) << reads;  // address | 1
    hw_cart_ppu_data_read();
  }
  EXPECT_EQ(hw_cart_chr_read(0x0410), 1);
  // With the three reads above this makes 303. The count has to stop at 255: an 8-bit wrap would
  // pass through 0 and bring the fake byte back.
  for (int i = 0; i < 300; ++i) hw_cart_ppu_data_read();
  EXPECT_EQ(hw_cart.cnrom_reads, 255);
  struct Case {
    int submapper;
    uint8_t latch;
    bool enabled;
  };
  // Submapper s enables on latch value s - 4: 4-7 each on one value, 1-3 and 8-15 never.
  const Case cases[] = {{4, 0, true},   {4, 1, false},  {5, 1, true},   {6, 2, true},  {7, 3, true},
                        {7, 0, false},  {1, 1, false},  {3, 3, false},  {8, 0, false}, {9, 1, false},
                        {10, 2, false}, {11, 3, false}, {12, 0, false}, {15, 3, false}};
  for (const Case& k : cases) {
    Cart sub({185, k.submapper, 32, 8});
    hw_cart.latch = k.latch;
    // $0C20 lies in 1 KiB page 3, so an enabled chip returns 3; a disabled one returns the low
    // address byte with bit 0 set, 0x20 | 1 = 0x21.
    EXPECT_EQ(hw_cart_chr_read(0x0C20), k.enabled ? 3 : 0x21) << k.submapper << " " << int(k.latch);
  }
}

TEST(CartChrFetch, ChrRamWrapsAtItsSize) {
  Cart cart({0, 0, 32, 0, 8});
  // Shrinking the size after power-on leaves the page offsets spanning 8 KiB, so the wrap has to
  // happen on the fetch: 0x0923 and 0x1923 both reduce to 0x123 modulo 0x800.
  hw_cart.chr_ram_size = 0x800;  // a 2 KiB RAM behind an 8 KiB window
  cart.chr[0x123] = 0x77;
  EXPECT_EQ(hw_cart_chr_read(0x0923), 0x77);
  EXPECT_EQ(hw_cart_chr_read(0x1923), 0x77);
}

// Whatever the program writes, every page stays inside the image and its RAM.
TEST(CartPages, RandomRegisterTrafficNeverMapsOutsideTheImage) {
  struct Geometry {
    uint32_t prg_kib, chr_kib, chr_ram_kib;
    int32_t ram;
  };
  const Geometry shapes[] = {
      {16, 8, 0, -1}, {32, 0, 8, 8192}, {128, 128, 0, 0}, {512, 0, 8, 32768}, {256, 64, 8, 65536}};
  // A fixed nonzero start makes the xorshift sequence repeat from run to run (zero would stay
  // zero). The state runs on across boards, so adding or moving a table row changes the traffic
  // that later boards get.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (const hw_cart_board_row& row : MAPPERS) {
    if (!row.built) continue;
    for (const Geometry& g : shapes) {
      for (int sub : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "mapper " << row.mapper << " sub " << sub << " prg " << g.prg_kib);
        Cart cart({row.mapper, sub, g.prg_kib, g.chr_kib, g.chr_ram_kib, g.ram});
        for (int i = 0; i < 3000; ++i) {
          const uint64_t r = next();
          // Writes cover $4020-$FFFF and the reads below $4020-$7FFF; the modulus is the length of
          // each range, so neither can wrap past its end.
          const uint16_t a = static_cast<uint16_t>(0x4020 + (r % (0x10000 - 0x4020)));
          // Steps of 1 to 4 cycles include back-to-back writes, which write() with its fixed 10
          // cycles would not produce.
          cart::cpu_cycles() += 1 + ((r >> 20) & 3);
          hw_cart_cpu_write(a, static_cast<uint8_t>(r >> 32));
          uint8_t v = 0;
          hw_cart_cpu_read(static_cast<uint16_t>(0x4020 + ((r >> 40) % 0x3FE0)), &v);
          const uint16_t ppu_addr = static_cast<uint16_t>((r >> 48) & 0x3FFF);
          hw_cart_picture_addr(ppu_addr, cart::cpu_cycles());
          hw_cart_chr_read(ppu_addr & 0x1FFF);
          hw_cart_ppu_rd(static_cast<uint8_t>((r >> 8) & 1));
          hw_cart_nt_read(static_cast<uint16_t>(0x2000 | (ppu_addr & 0xFFF)), 1, &v);
          hw_cart_cpu_clock();
        }
        for (int p = 0; p < 8; ++p) {
          const int32_t e = hw_cart.prg_off[p];
          // Has to come before the sign test, as in prg_page(): an open-bus entry carries no
          // offset to check.
          if (e & HW_PRG_OPEN_BUS) continue;
          if (e < 0) {
            // A negative entry means PRG RAM, with the offset in its low 17 bits.
            EXPECT_LT(static_cast<uint32_t>(e) & 0x1FFFFu, hw_cart.prg_ram_size) << p;
          } else {
            // The full 4 KiB page has to fit: in a 16 KiB image the highest allowed offset is
            // 0x3000, since 0x3000 + 0x1000 = 0x4000.
            EXPECT_LE(static_cast<uint32_t>(e) + 0x1000, hw_cart.prg_len) << p;
          }
          EXPECT_EQ(cart::native_page_pointer(p) == nullptr, (e & HW_PRG_OPEN_BUS) != 0) << p;
        }
        for (int p = 0; p < 8; ++p) EXPECT_LE(hw_cart.chr_off[p] + 0x400, hw_cart.chr_len) << p;
        // A stride one short of 1 KiB probes near the end of every page: 0, 0x3FF, 0x7FE and so on
        // up to 0x1FF8 in page 7.
        for (uint32_t a = 0; a < 0x2000; a += 0x3FF)
          EXPECT_LT(hw_cart_mmc5_chr_index(static_cast<uint16_t>(a)), hw_cart.chr_len);
      }
    }
  }
}

// Power-on resets both serial EEPROM models (address 0, idle, lines high) and the barcode
// block on every board; the stored bytes stay, as a battery keeps them.
TEST(CartPowerOn, EveryBoardResetsBothEepromModelsAndTheBarcodeBlock) {
  for (int mapper : {0, 1, 4, 16, 69, 153, 157, 159}) {
    SCOPED_TRACE(mapper);
    Cart cart({mapper, 0, 128, 128});
    for (int chip = 0; chip < 2; ++chip) {
      cart::eeprom_model& e = cart::eeprom(chip);
      // Every field gets a value other than its reset value, so a field that power-on forgets
      // shows up below. Both chips are dirtied even on boards that have no EEPROM.
      e.data[3] = 0x5C;
      e.state = 3;
      e.address = 0x41;
      e.scl = e.sda = 0;
      e.out = 1;
      e.bits = 5;
    }
    std::memset(hw_cart.barcode, 0xAA, sizeof hw_cart.barcode);
    hw_cart_power_on();
    for (int chip = 0; chip < 2; ++chip) {
      const cart::eeprom_model& e = cart::eeprom(chip);
      EXPECT_EQ(e.state, 0) << chip;
      EXPECT_EQ(e.address, 0) << chip;
      EXPECT_EQ(e.scl, 1) << chip;
      EXPECT_EQ(e.sda, 1) << chip;
      EXPECT_EQ(e.out, 0) << chip;
      EXPECT_EQ(e.bits, 0) << chip;
      EXPECT_EQ(e.data[3], 0x5C) << chip;
    }
    const uint8_t zero[sizeof hw_cart.barcode] = {};
    EXPECT_EQ(std::memcmp(hw_cart.barcode, zero, sizeof zero), 0);
  }
}

// The disk system (mapper 20) is no board here: its entry points answer from the disk stubs.
TEST(CartDiskSystem, EntryPointsGoToTheDiskStubs) {
  Cart cart({20, 0, 32, 8});
  EXPECT_EQ(hw_cart.disk_system, 1);
  // irq_out is raised so that a board's own answer could differ from the stub's in the checks that
  // follow.
  hw_cart.irq_out = 1;
  EXPECT_EQ(hw_cart_irq(), fds_irq());
  EXPECT_STREQ(hw_cart_native_decline(), fds_native_decline());
  EXPECT_EQ(hw_cart_native_deadline(), fds_native_deadline());
  // The hash is the stub's, whatever the board registers hold.
  const uint64_t seed = 0x1234;
  const uint64_t h = hw_cart_state_hash(seed);
  hw_cart.reg[0] = 0x77;
  hw_cart.latch = 0x12;
  EXPECT_EQ(hw_cart_state_hash(seed), h);
  // The stub hash is taken with seed 0 and the caller's seed is mixed in afterwards, so both steps
  // have to stay in this order.
  EXPECT_EQ(h, cyc_trace_mix(seed, fds_state_hash(0)));
  hw_cart_cpu_clock_late();  // the stub's clock: nothing to see, nothing changed
  EXPECT_EQ(hw_cart.irq_out, 1);
  // Reads are the stub's too, even where a board would show its PRG RAM.
  hw_cart.prg_ram_size = 0x2000;
  hw_cart.wram_readable = 1;
  hw_cart.prg_ram[0x10] = 0xAB;
  // $4030 lies in the register area and $6010 in the RAM window, where the board path would return
  // the 0xAB stored at RAM offset 0x10.
  for (uint16_t address : {0x4030, 0x6010}) {
    uint8_t value = 0x5A;
    EXPECT_EQ(hw_cart_cpu_read(address, &value), 1) << address;
    EXPECT_EQ(value, fds_cpu_read(address)) << address;
  }
}
