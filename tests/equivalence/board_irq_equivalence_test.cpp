// Cycle-counted IRQ boards under native intervals: an image per board whose IRQ handler
// re-arms the counter with a new period each time runs the same, cycle for cycle, whether
// the interpreter clocks every cycle or intervals skip ahead to the board's deadline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/cyc_machine.h"
#include "machine/hw_native.h"
#include "tests/equivalence/native_driver.h"
#include "tests/harness/run_compare.h"

namespace {

using run_compare::options;
using run_compare::outcome;
using run_compare::setting;

setting interpreter() {
  return {"interpreter", [] { native_driver_set(0); }, nullptr};
}
setting chunks(int n) {
  return {"chunks of " + std::to_string(n), [n] { native_driver_set(n); }, [] { native_driver_set(0); }};
}

// A few 6502 instructions, assembled by hand into the last 8 KiB ($E000).
struct Code {
  std::vector<uint8_t> b;
  uint16_t here() const { return static_cast<uint16_t>(0xE000 + b.size()); }
  void op(std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
  }
  void lda(int v) { op({0xA9, v}); }
  void sta(uint16_t a) { op({0x8D, a & 0xFF, a >> 8}); }
  void lda_x(uint16_t a) { op({0xBD, a & 0xFF, a >> 8}); }
  void lsr4() { op({0x4A, 0x4A, 0x4A, 0x4A}); }
};

// Counter periods the handler cycles through, in CPU cycles.
constexpr uint16_t kPeriods[8] = {300, 1234, 5000, 29780, 100, 7777, 15000, 2500};
constexpr uint16_t kLo = 0xF000, kHi = 0xF008;  // value tables

// Arms the board's counter with the value at table index X.
void arm(Code& c, int mapper) {
  switch (mapper) {
    case 69:
      c.lda(13), c.sta(0x8000), c.lda(0), c.sta(0xA000);
      c.lda(14), c.sta(0x8000), c.lda_x(kLo), c.sta(0xA000);
      c.lda(15), c.sta(0x8000), c.lda_x(kHi), c.sta(0xA000);
      c.lda(13), c.sta(0x8000), c.lda(0x81), c.sta(0xA000);
      break;
    case 19:
      c.lda_x(kLo), c.sta(0x5000), c.lda_x(kHi), c.op({0x09, 0x80}), c.sta(0x5800);
      break;
    case 18:
      c.lda_x(kLo), c.sta(0xE000), c.lsr4(), c.sta(0xE001);
      c.lda_x(kHi), c.sta(0xE002), c.lsr4(), c.sta(0xE003);
      c.sta(0xF000), c.lda(1), c.sta(0xF001);
      break;
    case 16:
    case 159:
      c.lda(0), c.sta(0x800A), c.lda_x(kLo), c.sta(0x800B), c.lda_x(kHi), c.sta(0x800C), c.lda(1), c.sta(0x800A);
      break;
    case 65:
      c.lda(0), c.sta(0x9003), c.lda_x(kHi), c.sta(0x9005), c.lda_x(kLo), c.sta(0x9006), c.sta(0x9004);
      c.lda(0x80), c.sta(0x9003);
      break;
    case 67:
      c.sta(0x8000), c.lda(0), c.sta(0xD800), c.lda_x(kHi), c.sta(0xC800), c.lda_x(kLo), c.sta(0xC800);
      c.lda(0x10), c.sta(0xD800);
      break;
    default:
      break;
  }
}

std::vector<uint8_t> irq_image(int mapper) {
  Code c;
  // reset: SEI, CLD, stack, frame IRQ off, count = 0, arm, CLI, then count loop passes in $00/$01.
  c.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x40, 0x8D, 0x17, 0x40, 0xA9, 0x00, 0x85, 0x02});
  const size_t arm_call = c.b.size();
  c.op({0x20, 0, 0, 0x58});
  const uint16_t loop = c.here();
  c.op({0xE6, 0x00, 0xD0, 0xFC, 0xE6, 0x01, 0x4C, loop & 0xFF, loop >> 8});
  // irq: save A and X, record the loop count, count the IRQ, re-arm, return.
  const uint16_t irq = c.here();
  c.op({0x48, 0x8A, 0x48, 0xA6, 0x02, 0xA5, 0x00, 0x9D, 0x00, 0x03, 0xE6, 0x02});
  const size_t arm_call2 = c.b.size();
  c.op({0x20, 0, 0, 0x68, 0xAA, 0x68, 0x40});
  // arm: X = count & 7, then the board's writes.
  const uint16_t arm_at = c.here();
  c.op({0xA5, 0x02, 0x29, 0x07, 0xAA});
  arm(c, mapper);
  c.op({0x60});
  const uint16_t rti = c.here();
  c.op({0x40});
  for (size_t at : {arm_call, arm_call2}) {
    c.b[at + 1] = arm_at & 0xFF;
    c.b[at + 2] = arm_at >> 8;
  }

  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((mapper & 0x0F) << 4), uint8_t(mapper & 0xF0)};
  std::memcpy(image.data(), header, 16);
  uint8_t* last8 = image.data() + 16 + 0x6000;
  std::memcpy(last8, c.b.data(), c.b.size());
  for (int i = 0; i < 8; ++i) {
    // The Namco 163 counts up to $7FFF; the others count down to 0.
    const uint16_t v = mapper == 19 ? uint16_t(0x7FFF - kPeriods[i]) : kPeriods[i];
    last8[kLo - 0xE000 + i] = v & 0xFF;
    last8[kHi - 0xE000 + i] = v >> 8;
  }
  const uint16_t vectors[3] = {rti, 0xE000, irq};
  std::memcpy(last8 + 0x1FFA, vectors, sizeof vectors);
  return image;
}

class BoardIrqEquivalence : public ::testing::TestWithParam<int> {};

TEST_P(BoardIrqEquivalence, IntervalsRaiseTheIrqOnTheSameCycle) {
  options o;
  o.image = irq_image(GetParam());
  o.frames = 20;
  o.audio_rate = 0;
  run_compare::run_record rec;
  std::string error;
  ASSERT_TRUE(run_compare::run(o, interpreter(), &rec, &error)) << error;
  // The handler ran through the period table many times.
  EXPECT_GT(cyc_cpu_ram()[2], 40) << "IRQs taken";
  for (int n : {1, 9, 200}) {
    SCOPED_TRACE("chunk length " + std::to_string(n));
    const outcome r = run_compare::compare(o, interpreter(), chunks(n));
    EXPECT_TRUE(r.same) << r.difference;
    // Most cycles of the count loop run inside intervals.
    EXPECT_GT(r.b.native_cycles * 2, r.b.points.back().cycles) << "intervals opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardIrqEquivalence, ::testing::Values(69, 19, 18, 16, 159, 65, 67),
                         [](const ::testing::TestParamInfo<int>& i) { return "mapper" + std::to_string(i.param); });

}  // namespace
