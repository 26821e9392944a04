#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/machine/bank_table.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;
using namespace bank_table;

namespace {

void run(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Write& w : k.writes) write(w.address, w.value);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

// 8 KiB banks at $8000, $A000, $C000, $E000 as 4 KiB page numbers.
std::vector<int> prg8(int a, int b, int c, int d) {
  return {a * 2, a * 2 + 1, b * 2, b * 2 + 1, c * 2, c * 2 + 1, d * 2, d * 2 + 1};
}

constexpr int H = HW_MIRROR_HORIZONTAL, V = HW_MIRROR_VERTICAL, L = HW_MIRROR_SCREEN_LOWER, U = HW_MIRROR_SCREEN_UPPER;

}  // namespace

TEST(CartVrc, Vrc24AddressLinesPerSubmapper) {
  const struct {
    int mapper, submapper;
    uint16_t address;
    unsigned index;
  } cases[] = {
      // VRC4a/c: A1/A2 and A6/A7
      {21, 0, 0x8002, 1},
      {21, 0, 0x8004, 2},
      {21, 0, 0x8040, 1},
      {21, 0, 0x8080, 2},
      {21, 0, 0x80C0, 3},
      {21, 0, 0x8042, 1},
      {21, 1, 0x8006, 3},
      {21, 1, 0x8040, 0},
      {21, 2, 0x8006, 0},
      {21, 2, 0x80C0, 3},
      // VRC4e/f and VRC2b: A0/A1 and A2/A3
      {23, 0, 0x8001, 1},
      {23, 0, 0x8004, 1},
      {23, 0, 0x8002, 2},
      {23, 0, 0x8008, 2},
      {23, 0, 0x800C, 3},
      {23, 1, 0x8003, 3},
      {23, 1, 0x8004, 0},
      {23, 2, 0x8001, 0},
      {23, 2, 0x8008, 2},
      {23, 3, 0x8001, 1},
      {23, 3, 0x8004, 0},
      // VRC4b/d and VRC2c: the same lines, exchanged within each pair
      {25, 0, 0x8001, 2},
      {25, 0, 0x8002, 1},
      {25, 0, 0x8004, 2},
      {25, 0, 0x8008, 1},
      {25, 1, 0x8004, 0},
      {25, 1, 0x8001, 2},
      {25, 2, 0x8008, 1},
      {25, 2, 0x8001, 0},
      {25, 3, 0x8002, 1},
      {25, 3, 0x8008, 0},
      // VRC2a: the exchanged low pair and nothing else
      {22, 0, 0x8001, 2},
      {22, 0, 0x8002, 1},
      {22, 0, 0x8003, 3},
      {22, 0, 0x800C, 0},
      {22, 0, 0x80C0, 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(cart::vrc24_index(k.mapper, k.submapper, k.address), k.index)
        << "mapper " << k.mapper << "." << k.submapper << " $" << std::hex << k.address;
  }
}

TEST(CartVrc, Vrc24Banking) {
  // 256 KiB PRG (32 banks of 8 KiB), 256 KiB CHR.
  const Board vrc4{23, 0, 256, 256};
  const Board vrc2b{23, 3, 256, 256};
  const Board vrc2a{22, 0, 256, 256};
  const Board vrc4a{21, 1, 256, 256};
  const Case cases[] = {
      {"VRC4 power-on", vrc4, {}, prg8(0, 1, 30, 31), {0, 0, 0, 0, 0, 0, 0, 0}, V},
      {"VRC4 PRG", vrc4, {{0x8000, 5}, {0xA000, 7}}, prg8(5, 7, 30, 31), {}, -1},
      {"VRC4 PRG masked to 5 bits", vrc4, {{0x8000, 0x25}}, prg8(5, 1, 30, 31), {}, -1},
      {"VRC4 swap mode", vrc4, {{0x9002, 2}, {0x8000, 5}}, prg8(30, 1, 5, 31), {}, -1},
      {"VRC4 swap off again", vrc4, {{0x9002, 2}, {0x8000, 5}, {0x9002, 0}}, prg8(5, 1, 30, 31), {}, -1},
      {"VRC4 $9001 and $9003 do nothing", vrc4, {{0x9001, 2}, {0x9003, 3}}, prg8(0, 1, 30, 31), {}, V},
      {"VRC4 CHR nibbles",
       vrc4,
       {{0xB000, 0x5}, {0xB001, 0x1}, {0xB002, 0x3}, {0xC000, 0x7}, {0xE003, 0x2}, {0xE002, 0x9}},
       {},
       {0x15, 3, 7, 0, 0, 0, 0, 0x29},
       -1},
      {"VRC4 mirroring H", vrc4, {{0x9000, 1}}, {}, {}, H},
      {"VRC4 mirroring lower", vrc4, {{0x9000, 2}}, {}, {}, L},
      {"VRC4 mirroring upper", vrc4, {{0x9000, 3}}, {}, {}, U},
      {"VRC4a decodes A1/A2", vrc4a, {{0xB000, 4}, {0xB002, 1}, {0xB004, 6}}, {}, {0x14, 6, 0, 0, 0, 0, 0, 0}, -1},
      {"VRC2b mirroring from bit 0 only", vrc2b, {{0x9000, 3}}, {}, {}, H},
      {"VRC2b: $9002 is mirroring too", vrc2b, {{0x9002, 2}, {0x8000, 5}}, prg8(5, 1, 30, 31), {}, V},
      {"VRC2a CHR value 5 is bank 2", vrc2a, {{0xB000, 5}}, {}, {2, 0, 0, 0, 0, 0, 0, 0}, -1},
      {"VRC2a high nibble at $B002", vrc2a, {{0xB000, 4}, {0xB002, 3}}, {}, {0x1A, 0, 0, 0, 0, 0, 0, 0}, -1},
  };
  run(cases, std::size(cases));
}

TEST(CartVrc, Vrc24ChrHighBitsAndPrgRam) {
  Cart four({23, 0, 256, 512, 0, 0x2000});
  write(0xB001, 0x1F);  // VRC4 keeps five high bits: 9-bit bank 0x1F0
  EXPECT_EQ(hw_cart.vrc_chr[0], 0x1F0);
  EXPECT_EQ(hw_cart.chr_off[0], 0x1F0u * 0x400);
  EXPECT_EQ(hw_cart.wram_writable, 0);
  write(0x9002, 1);
  EXPECT_EQ(hw_cart.wram_readable, 1);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  Cart two({23, 3, 256, 512, 0, 0x2000});
  write(0xB001, 0x1F);  // VRC2: four
  EXPECT_EQ(hw_cart.vrc_chr[0], 0x0F0);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  EXPECT_FALSE(hw_cart.cycle_clocked);
  write(0xF002, 2);  // no IRQ counter on a VRC2
  EXPECT_EQ(hw_cart.irq_enable, 0);
}

namespace {

// One board's IRQ registers.
struct IrqBoard {
  const char* name;
  Board board;
  std::function<void(uint8_t)> latch;
  uint16_t control, acknowledge;
};

std::vector<IrqBoard> irq_boards() {
  return {
      {"VRC4 (23)",
       {23, 0, 128, 128},
       [](uint8_t v) {
         write(0xF000, v & 0xF);
         write(0xF001, v >> 4);
       },
       0xF002,
       0xF003},
      {"VRC4a (21)",
       {21, 1, 128, 128},
       [](uint8_t v) {
         write(0xF000, v & 0xF);
         write(0xF002, v >> 4);
       },
       0xF004,
       0xF006},
      {"VRC6 (24)", {24, 0, 128, 128}, [](uint8_t v) { write(0xF000, v); }, 0xF001, 0xF002},
      {"VRC6b (26)", {26, 0, 128, 128}, [](uint8_t v) { write(0xF000, v); }, 0xF002, 0xF001},
      {"VRC7 (85)", {85, 0, 128, 128}, [](uint8_t v) { write(0xE010, v); }, 0xF000, 0xF010},
  };
}

// CPU cycles after a control write on cycle C until the IRQ asserts: the stamped cycle C + 1
// does not count; then one clock per cycle, or in scanline mode clock n on counted cycle
// ceil(341 n / 3). The IRQ comes on the (256 - latch)-th clock.
uint64_t closed_form(uint8_t latch, bool cycle_mode) {
  const uint64_t clocks = 256u - latch;
  return 1 + (cycle_mode ? clocks : (341 * clocks + 2) / 3);
}

// Runs the board clock cycle by cycle from the current cycle on; the cycle the IRQ asserts.
uint64_t run_to_irq(uint64_t limit) {
  uint64_t& cycles = cart::cpu_cycles();
  const uint64_t start = cycles;
  while (cycles - start < limit) {
    ++cycles;
    hw_cart_cpu_clock();
    if (hw_cart_irq()) return cycles - start;
  }
  return 0;
}

}  // namespace

TEST(CartVrc, IrqCounterMatchesTheClosedForms) {
  for (const IrqBoard& b : irq_boards()) {
    for (const bool cycle_mode : {false, true}) {
      for (const uint8_t latch : {0x00, 0x01, 0x80, 0xFD, 0xFE, 0xFF}) {
        SCOPED_TRACE(testing::Message() << b.name << (cycle_mode ? " cycle" : " scanline") << " latch " << int(latch));
        Cart cart(b.board);
        ASSERT_TRUE(hw_cart.cycle_clocked);
        b.latch(latch);
        write(b.control, cycle_mode ? 0x06 : 0x02);
        EXPECT_EQ(run_to_irq(100000), closed_form(latch, cycle_mode));
        EXPECT_EQ(hw_cart.irq_counter, latch);  // reloaded as it asserts
        // The line stays up until an acknowledge; with A clear the counter then stops.
        for (int k = 0; k < 400; ++k) hw_cart_cpu_clock();
        EXPECT_EQ(hw_cart_irq(), 1);
        write(b.acknowledge, 0);
        EXPECT_EQ(hw_cart_irq(), 0);
        EXPECT_EQ(hw_cart.irq_enable, 0);
        EXPECT_EQ(run_to_irq(closed_form(latch, cycle_mode) + 400), 0u);
      }
    }
  }
}

TEST(CartVrc, IrqAcknowledgeWithAKeepsCounting) {
  for (const IrqBoard& b : irq_boards()) {
    SCOPED_TRACE(b.name);
    Cart cart(b.board);
    b.latch(0xF0);
    write(b.control, 0x03);  // A and E, scanline mode
    const uint64_t first = run_to_irq(100000);
    ASSERT_EQ(first, closed_form(0xF0, false));
    // The prescaler is not reset by the acknowledge: the next 16 clocks follow on from here.
    const int16_t prescaler = hw_cart.irq_prescaler;
    write(b.acknowledge, 0);
    EXPECT_EQ(hw_cart.irq_enable, 1);
    EXPECT_EQ(hw_cart.irq_prescaler, prescaler);
    const uint64_t next = run_to_irq(100000);
    // The cycles the write helper stepped over clock nothing: the second IRQ comes on clock 32.
    EXPECT_EQ(first - 1 + next, (341u * 32 + 2) / 3);
  }
}

TEST(CartVrc, ControlWriteEdges) {
  Cart cart({23, 0, 128, 128});
  write(0xF000, 0x0);
  write(0xF001, 0xF);  // latch $F0
  write(0xF002, 0x06);
  uint64_t& cycles = cart::cpu_cycles();
  const uint64_t c = cycles;
  // The cycle after the write (the stamp) leaves the counter alone; the next one clocks it.
  cycles = c + 1;
  hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.irq_counter, 0xF0);
  cycles = c + 2;
  hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.irq_counter, 0xF1);
  // Scanline mode, part-way through the prescaler; a control write with E clear keeps the
  // counter, resets the prescaler and drops the line.
  write(0xF002, 0x02);
  for (int k = 0; k < 50; ++k) {
    ++cycles;
    hw_cart_cpu_clock();
  }
  EXPECT_LT(hw_cart.irq_prescaler, 341);
  const uint8_t counter = hw_cart.irq_counter;
  hw_cart.irq_out = 1;
  write(0xF002, 0x00);
  EXPECT_EQ(hw_cart.irq_counter, counter);
  EXPECT_EQ(hw_cart.irq_prescaler, 341);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(hw_cart_native_deadline(), 65535u);
}

TEST(CartVrc, LatchFfInCycleModeAssertsOnEveryClock) {
  Cart cart({24, 0, 128, 128});
  write(0xF000, 0xFF);
  write(0xF001, 0x07);
  uint64_t& cycles = cart::cpu_cycles();
  ++cycles;
  hw_cart_cpu_clock();  // the stamped cycle
  EXPECT_EQ(hw_cart_irq(), 0);
  for (int k = 0; k < 5; ++k) {
    ++cycles;
    hw_cart_cpu_clock();
    EXPECT_EQ(hw_cart_irq(), 1);
    EXPECT_EQ(hw_cart.irq_counter, 0xFF);
    write(0xF002, 0);  // A set: acknowledge keeps it running
    cycles -= 10;      // stay on consecutive cycles
  }
}

TEST(CartVrc, Vrc3Counter) {
  // 16-bit mode: latch $FFF0, 16 counted cycles to the IRQ.
  Cart cart({73, 0, 128, 0, 8, 0x2000});
  EXPECT_EQ(prg_pages(), (std::vector<int>{0, 1, 2, 3, 28, 29, 30, 31}));
  write(0xF000, 3);
  EXPECT_EQ(prg_pages(), (std::vector<int>{12, 13, 14, 15, 28, 29, 30, 31}));
  writes({{0x8000, 0x0}, {0x9000, 0xF}, {0xA000, 0xF}, {0xB000, 0xF}});
  EXPECT_EQ(hw_cart.irq_latch16, 0xFFF0);
  write(0xC000, 0x02);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFF0);
  EXPECT_EQ(hw_cart_native_deadline(), 0x000Fu);
  EXPECT_EQ(run_to_irq(1000), 1u + 16u);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFF0);
  write(0xD000, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(hw_cart.irq_enable, 0);

  // 8-bit mode at $12FF: asserts, keeps $12 and takes the latch's low byte.
  writes({{0x8000, 0xF}, {0x9000, 0xF}, {0xA000, 0x2}, {0xB000, 0x1}});
  write(0xC000, 0x06);
  writes({{0x8000, 0x0}, {0x9000, 0x8}});
  EXPECT_EQ(hw_cart.irq_latch16, 0x1280);
  EXPECT_EQ(run_to_irq(10), 1u);  // the stamp lies behind the two latch writes
  EXPECT_EQ(hw_cart.irq_counter16, 0x1280);
  // 8-bit mode counts the whole value: $12FE -> $12FF.
  hw_cart.irq_counter16 = 0x12FE;
  hw_cart.irq_out = 0;
  ++cart::cpu_cycles();
  hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.irq_counter16, 0x12FF);
  EXPECT_EQ(hw_cart_irq(), 0);
}

TEST(CartVrc, Vrc1Banking) {
  const Board vrc1{75, 0, 128, 128};
  const Case cases[] = {
      {"power-on: last 8 KiB on top", vrc1, {}, prg8(0, 0, 0, 15), {0, 1, 2, 3, 0, 1, 2, 3}, -1},
      {"PRG slots", vrc1, {{0x8000, 3}, {0xA000, 4}, {0xC000, 0x15}}, prg8(3, 4, 5, 15), {}, -1},
      {"CHR with the high bits of $9000",
       vrc1,
       {{0xE000, 2}, {0xF000, 3}, {0x9000, 0x06}},
       {},
       {72, 73, 74, 75, 76, 77, 78, 79},
       V},
      {"mirroring H", vrc1, {{0x9000, 0x01}}, {}, {}, H},
      {"$B000 and $D000 do nothing", vrc1, {{0xB000, 3}, {0xD000, 3}}, prg8(0, 0, 0, 15), {0, 1, 2, 3, 0, 1, 2, 3}, -1},
  };
  // 128 KiB CHR has 128 pages: 72..79 need bit 4 of a 4 KiB bank number.
  run(cases, std::size(cases));
}

TEST(CartVrc, Vrc6Banking) {
  const Board a{24, 0, 256, 256, 0, 0x2000};
  const Board b{26, 0, 256, 256, 0, 0x2000};
  const std::vector<Write> regs = {{0xD000, 10}, {0xD001, 11}, {0xD002, 12}, {0xD003, 13},
                                   {0xE000, 14}, {0xE001, 15}, {0xE002, 16}, {0xE003, 17}};
  auto with = [&](std::vector<Write> w) {
    std::vector<Write> all = regs;
    all.insert(all.end(), w.begin(), w.end());
    return all;
  };
  const Case cases[] = {
      {"power-on", a, {}, {0, 1, 2, 3, 0, 1, 62, 63}, {0, 0, 0, 0, 0, 0, 0, 0}, -1},
      {"PRG 16 + 8 KiB", a, {{0x8000, 3}, {0xC000, 9}}, {12, 13, 14, 15, 18, 19, 62, 63}, {}, -1},
      {"$20: 1 KiB windows R0-R7", a, regs, {}, {10, 11, 12, 13, 14, 15, 16, 17}, -1},
      {"VRC6b exchanges A0/A1", b, regs, {}, {10, 12, 11, 13, 14, 16, 15, 17}, -1},
      {"mode 1 with bit 5: pairs", a, with({{0xB003, 0x21}}), {}, {10, 11, 10, 11, 12, 13, 12, 13}, -1},
      {"mode 1 without bit 5: doubled", a, with({{0xB003, 0x01}}), {}, {10, 10, 11, 11, 12, 12, 13, 13}, -1},
      {"mode 2: R4/R5 as 2 KiB", a, with({{0xB003, 0x22}}), {}, {10, 11, 12, 13, 14, 15, 14, 15}, -1},
      {"mode 3 without bit 5", a, with({{0xB003, 0x03}}), {}, {10, 11, 12, 13, 14, 14, 15, 15}, -1},
  };
  run(cases, std::size(cases));

  Cart cart(a);
  EXPECT_EQ(hw_cart.wram_writable, 0);
  write(0xB003, 0xA0);
  EXPECT_EQ(hw_cart.wram_readable, 1);
  EXPECT_EQ(hw_cart.wram_writable, 1);
}

TEST(CartVrc, Vrc6NametablesFromTheControlRegister) {
  Cart cart({24, 0, 128, 128});
  const struct {
    uint8_t ctrl;
    int a10[4];  // CIRAM A10 for nametables 0-3
  } cases[] = {
      {0x20, {0, 1, 0, 1}},  // vertical
      {0x24, {0, 0, 1, 1}},  // horizontal
      {0x28, {0, 0, 0, 0}},  // one-screen lower
      {0x2C, {1, 1, 1, 1}},  // one-screen upper
  };
  for (const auto& k : cases) {
    write(0xB003, k.ctrl);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(hw_cart_nt_a10(static_cast<uint16_t>(0x2000 + n * 0x400)) >> 10, uint32_t(k.a10[n]))
          << std::hex << int(k.ctrl) << " nt " << n;
    }
    uint8_t v;
    EXPECT_EQ(hw_cart_nt_read(0x2000, 1, &v), 0);
  }
  // Bit 4: the nametables are CHR pages. $10 (k = 0): R6 for nametables 0-1, R7 for 2-3.
  writes({{0xE002, 40}, {0xE003, 41}, {0xB003, 0x10}});
  EXPECT_EQ(cart::vrc6_nt_bank(0), 40u);
  EXPECT_EQ(cart::vrc6_nt_bank(3), 41u);
  uint8_t v = 0;
  ASSERT_EQ(hw_cart_nt_read(0x2C15, 1, &v), 1);
  EXPECT_EQ(v, 41);
  EXPECT_EQ(hw_cart_nt_write(0x2C15, 7), 1);  // taken; CHR ROM keeps its byte
  ASSERT_EQ(hw_cart_nt_read(0x2C15, 1, &v), 1);
  EXPECT_EQ(v, 41);
  // k = 1: R4-R7 one per nametable.
  write(0xB003, 0x11);
  EXPECT_EQ(cart::vrc6_nt_bank(1), hw_cart.vrc_chr[5]);
}

TEST(CartVrc, Vrc7DecodePerSubmapper) {
  const Case cases[] = {
      {"power-on", {85, 0, 256, 256}, {}, prg8(0, 1, 2, 31), {0, 0, 0, 0, 0, 0, 0, 0}, V},
      {"sub 0: $8008 and $8010 both reach $A000",
       {85, 0, 256, 256},
       {{0x8000, 4}, {0x8008, 5}, {0x9000, 6}},
       prg8(4, 5, 6, 31),
       {},
       -1},
      {"sub 0: $8010", {85, 0, 256, 256}, {{0x8010, 7}}, prg8(0, 7, 2, 31), {}, -1},
      {"sub 1: A3 selects", {85, 1, 256, 256}, {{0x8010, 7}, {0x8008, 9}}, prg8(7, 9, 2, 31), {}, -1},
      {"sub 2: A4 selects", {85, 2, 256, 256}, {{0x8008, 7}, {0x8010, 9}}, prg8(7, 9, 2, 31), {}, -1},
      {"PRG 6 bits", {85, 0, 256, 256}, {{0x8000, 0x45}}, prg8(5, 1, 2, 31), {}, -1},
      {"CHR registers",
       {85, 0, 256, 256},
       {{0xA000, 10}, {0xA010, 11}, {0xB000, 12}, {0xB008, 13}, {0xC000, 14}, {0xC010, 15}, {0xD000, 16}, {0xD010, 17}},
       {},
       {10, 11, 12, 13, 14, 15, 16, 17},
       -1},
      {"A5 set: ignored outside $9000",
       {85, 0, 256, 256},
       {{0x8020, 9}, {0xA030, 9}},
       prg8(0, 1, 2, 31),
       {0, 0, 0, 0, 0, 0, 0, 0},
       -1},
      {"mirroring H", {85, 0, 256, 256}, {{0xE000, 1}}, {}, {}, H},
      {"mirroring upper", {85, 0, 256, 256}, {{0xE000, 3}}, {}, {}, U},
  };
  run(cases, std::size(cases));

  Cart cart({85, 0, 256, 256, 0, 0x2000});
  EXPECT_EQ(hw_cart.wram_writable, 0);
  write(0xE000, 0x80);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  write(0xE010, 0x42);
  EXPECT_EQ(hw_cart.irq_latch, 0x42);
  EXPECT_EQ(hw_cart.ctrl, 0x80);
}

TEST(CartVrc, NativeDeadlineNeverPassesTheIrq) {
  // At every cycle the deadline must not be later than the cycle the IRQ really rises on.
  const struct {
    const char* what;
    Board board;
    std::vector<Write> setup;  // latch and control
    Write acknowledge;
  } cases[] = {
      {"VRC4 scanline", {23, 0, 128, 128}, {{0xF000, 0xA}, {0xF001, 0xF}, {0xF002, 0x03}}, {0xF003, 0}},
      {"VRC4 cycle", {23, 0, 128, 128}, {{0xF000, 0x0}, {0xF001, 0x0}, {0xF002, 0x07}}, {0xF003, 0}},
      {"VRC6 scanline", {24, 0, 128, 128}, {{0xF000, 0xFC}, {0xF001, 0x03}}, {0xF002, 0}},
      {"VRC7 cycle", {85, 0, 128, 128}, {{0xE010, 0x40}, {0xF000, 0x07}}, {0xF010, 0}},
      {"VRC3 16-bit",
       {73, 0, 128, 0, 8},
       {{0x8000, 0}, {0x9000, 0xC}, {0xA000, 0xF}, {0xB000, 0xF}, {0xC000, 0x03}},
       {0xD000, 0}},
      {"VRC3 8-bit", {73, 0, 128, 0, 8}, {{0x8000, 0}, {0x9000, 0x8}, {0xC000, 0x07}}, {0xD000, 0}},
      {"NTDEC 2722", {40, 0, 64, 8}, {{0xA000, 0}}, {0x8000, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const Write& w : k.setup) write(w.address, w.value);
    uint64_t& cycles = cart::cpu_cycles();
    for (int irq = 0; irq < 3; ++irq) {
      std::vector<uint32_t> deadlines;
      while (!hw_cart_irq()) {
        ASSERT_LT(deadlines.size(), 200000u);
        deadlines.push_back(hw_cart_native_deadline());
        ++cycles;
        hw_cart_cpu_clock();
      }
      const size_t rise = deadlines.size();  // clocks from the first sample to the rising one
      for (size_t t = 0; t < rise; ++t) ASSERT_LE(deadlines[t], rise - t - 1) << "sample " << t << " of " << rise;
      EXPECT_EQ(hw_cart_native_deadline(), 0u);
      write(k.acknowledge.address, k.acknowledge.value);
      if (k.board.mapper == 40) write(0xA000, 0);  // NTDEC: the acknowledge also stops it
      if (k.board.mapper == 73 || k.board.mapper == 40) {
        // Their acknowledge leaves the counter where it wrapped; start the next round anew.
        for (const Write& w : k.setup) write(w.address, w.value);
      }
    }
  }
}
