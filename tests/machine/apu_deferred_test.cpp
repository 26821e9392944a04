// Deferred operation and constant-output spans must leave exactly the state and
// samples that running the unit every cycle leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "apu_harness.h"

namespace {

// Replays seeded random register scripts against the sound unit with time advanced in different
// ways, and requires the results to match exactly. make_script builds the list of actions; run
// powers the unit on, waits out the gap before each action, performs it and gathers an Outcome;
// expect_same compares two of those. The unit and its settings are process globals, so runs go one
// after another and each begins with a power-on. The tests also check the span and pending
// counters, so a fast path that never engaged fails.
enum class Mode { direct, deferred };
enum class Gaps { cycles, intervals };

struct Action {
  uint32_t gap;  // idle read cycles before the access
  uint8_t kind;  // 0 write, 1 status read, 2 controller read, 3 buttons, 4 unobserved toggle, 5 mute
  uint16_t address;
  uint8_t value;
};

// A random but music-like register script: channels enabled, tones, sweeps, DMC
// samples, frame-counter mode changes, status and controller reads.
std::vector<Action> make_script(uint32_t seed, size_t count, bool inhibit_mostly, bool with_dma) {
  std::mt19937 rng(seed);
  // Yields 0 to n - 1; n must not be zero.
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<Action> s;
  s.push_back({1, 0, 0x4015, 0x1F});
  s.push_back({1, 0, 0x4017, static_cast<uint8_t>(inhibit_mostly ? 0x40 : 0x00)});
  for (size_t i = 0; i < count; ++i) {
    Action a{};
    const uint32_t r = pick(100);
    // About 30% of gaps are 0 to 3 cycles, 49% are 1 to 300 and 21% are 1 to 40000, so accesses
    // come both back to back and after long idle stretches.
    a.gap = pick(10) < 3 ? pick(4) : (pick(10) < 7 ? 1 + pick(300) : 1 + pick(40000));
    if (r < 50) {
      static const uint16_t regs[] = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007,
                                      0x4008, 0x400A, 0x400B, 0x400C, 0x400E, 0x400F, 0x4011};
      a.address = regs[pick(sizeof regs / sizeof regs[0])];
      a.value = static_cast<uint8_t>(rng());
      // Keeps the mode bit and the low period bits, then sets bit 2: 0x93 becomes 0x87, so the
      // period index ends up in 4-7 or 12-15.
      if (a.address == 0x400E && pick(2)) a.value &= 0x8F, a.value |= 0x04;  // mostly audible noise periods
      if ((a.address & 3) == 2 && pick(2)) a.value |= 0x40;                  // periods of 8 and up
    } else if (r < 58) {
      a.address = static_cast<uint16_t>(0x4010 + pick(4));
      a.value = static_cast<uint8_t>(rng());
      // Caps the sample at 7 * 16 + 1 = 113 bytes.
      if (a.address == 0x4013) a.value &= 0x07;
    } else if (r < 66) {
      a.address = 0x4015;
      a.value = static_cast<uint8_t>(rng() & 0x1F);
    } else if (r < 72) {
      a.address = 0x4017;
      // With inhibit_mostly, seven draws in eight force bit 6 and the eighth leaves it to chance,
      // so about 15 writes in 16 inhibit the frame interrupt.
      a.value = static_cast<uint8_t>((rng() & 0x80) | ((inhibit_mostly && pick(8)) ? 0x40 : (rng() & 0x40)));
    } else if (r < 78) {
      a.kind = 1;
      a.address = 0x4015;
    } else if (r < 84) {
      a.address = 0x4016;
      a.value = static_cast<uint8_t>(pick(2));
      // The value has two uses: for kind 0 it is the strobe written, for kind 2 its low bit picks
      // the port that run reads.
      if (pick(2)) a.kind = 2;
    } else if (r < 87) {
      a.kind = 3;
      // For buttons, address carries the controller number, not a bus address.
      a.address = static_cast<uint16_t>(pick(2));
      a.value = static_cast<uint8_t>(rng());
    } else if (r < 90) {
      a.kind = 4;
      a.value = static_cast<uint8_t>(pick(2));
    } else if (r < 93) {
      a.kind = 5;
      a.value = static_cast<uint8_t>(pick(4) == 0 ? rng() & 31 : 0);
    } else if (with_dma && r < 96) {
      // Copies page $0200, which run fills. Without with_dma, rolls 93 to 99 all fall through to
      // the full enable below.
      a.address = 0x4014;
      a.value = 0x02;
    } else {
      a.address = 0x4015;
      a.value = 0x1F;
    }
    s.push_back(a);
  }
  return s;
}

struct Outcome {
  std::vector<uint8_t> state;
  std::vector<uint64_t> hashes;
  std::vector<uint8_t> reads;
  std::vector<int16_t> samples;
  std::vector<uint8_t> irq;
  uint64_t stalls = 0;
  // spans and max_pending depend on the mode, so expect_same leaves them out and the tests check
  // them separately.
  uint64_t spans = 0;
  uint64_t max_pending = 0;
};

struct Setup {
  int rate;       // 0 = audio off
  int synthesis;  // 1 band-limited, 0 box
  bool probe;     // hash after every action (extra catch-ups)
  Gaps gaps;
};

// `stepped`: each bulk span is advanced cycle by cycle instead, the per-cycle reference for the
// same interval decisions.
Outcome run(const std::vector<Action>& script, Mode mode, const Setup& setup, bool stepped = false) {
  ApuBus bus;
  ApuBus::power(mode == Mode::deferred);
  // Must follow power(), which resets synthesis_request to 0.
  synthesis_request = setup.synthesis;
  if (setup.rate) apu_audio_enable(true, setup.rate);
  // Also has to come after power(), which clears RAM. As 7 is odd, the 256 bytes are all
  // different.
  for (int i = 0; i < 256; ++i) hw.ram[0x200 + i] = static_cast<uint8_t>(i * 7);
  Outcome o;
  auto gap = [&](uint32_t n) {
    if (setup.gaps == Gaps::cycles) {
      for (uint32_t i = 0; i < n; ++i) {
        bus.idle(1);
        if (apu_operation_pending > o.max_pending) o.max_pending = apu_operation_pending;
        o.irq.push_back(bus.last_irq);
      }
      return;
    }
    // Bulk advances where the unit allows them, single cycles elsewhere (as the interval machinery does).
    while (n) {
      // k stays 0 when the unit is not ready or allows no cycles; the single bus cycle taken then
      // keeps the loop moving.
      uint32_t k = 0;
      if (apu_native_interval_ready()) k = apu_native_interval_limit(n);
      if (k == 0) {
        bus.idle(1);
        o.irq.push_back(bus.last_irq);
        --n;
        continue;
      }
      if (stepped) {
        for (uint32_t i = 0; i < k; ++i) {
          apu_cycle();
          apu_sample_irq();
        }
      } else {
        apu_native_interval_run(k);
      }
      // One entry per span, stepped or not, so the IRQ lists line up as long as both runs chose
      // the same spans.
      o.irq.push_back(apu_sample_irq());
      // Neither bulk path goes through ApuBus::cycle, so the bus counter is moved by hand.
      bus.cycles += k;
      n -= k;
    }
  };
  for (const Action& a : script) {
    gap(a.gap);
    switch (a.kind) {
      case 0:
        bus.write(a.address, a.value);
        break;
      case 1:
        o.reads.push_back(bus.read(0x4015));
        break;
      case 2:
        o.reads.push_back(bus.read(static_cast<uint16_t>(0x4016 + (a.value & 1))));
        break;
      case 3:
        hw_set_controller(a.address, a.value);
        break;
      case 4:
        cyc_audio_output_unobserved(1, a.value != 0);
        break;
      case 5:
        apu_set_audio_mute(a.value);
        break;
    }
    // The first differing hash index points at the action after which two runs parted.
    if (setup.probe) o.hashes.push_back(apu_state_hash(0));
    // The mask gives the fill level across a wrap: write 100 and read 32000 give 868. Draining
    // above 20000 leaves ample room for the longest gap, which makes about 1,100 samples at 48
    // kHz.
    if (audio.ring_read != audio.ring_write && ((audio.ring_write - audio.ring_read) & 32767) > 20000) {
      const std::vector<int16_t> part = drain_audio();
      o.samples.insert(o.samples.end(), part.begin(), part.end());
    }
  }
  // Lets the last actions take effect in the samples and state before they are collected.
  gap(5000);
  const std::vector<int16_t> part = drain_audio();
  o.samples.insert(o.samples.end(), part.begin(), part.end());
  uint64_t size = 0;
  const uint8_t* p = static_cast<const uint8_t*>(apu_state_ptr(&size));
  o.state.assign(p, p + size);
  o.stalls = bus.stalls;
  o.spans = apu_native_event_spans;
  return o;
}

Setup intervals(Setup s) {
  s.gaps = Gaps::intervals;
  return s;
}

void expect_same(const Outcome& a, const Outcome& b, const char* what) {
  EXPECT_EQ(a.state, b.state) << what;
  EXPECT_EQ(a.hashes, b.hashes) << what;
  EXPECT_EQ(a.reads, b.reads) << what;
  EXPECT_EQ(a.irq, b.irq) << what;
  EXPECT_EQ(a.stalls, b.stalls) << what;
  // A length mismatch returns from this helper alone; the calling test goes on with its other
  // checks.
  ASSERT_EQ(a.samples.size(), b.samples.size()) << what;
  // Compared as a bool, so a failure does not print thousands of samples.
  EXPECT_TRUE(a.samples == b.samples) << what;
}

struct Case {
  uint32_t seed;
  Setup setup;
  bool inhibit_mostly;
  bool dma;
};

const Case kCases[] = {
    {1, {48000, 1, false, Gaps::cycles}, false, true}, {2, {44100, 0, false, Gaps::cycles}, false, true},
    {3, {32040, 1, true, Gaps::cycles}, true, true},   {4, {0, 0, false, Gaps::cycles}, false, true},
    {5, {48000, 0, true, Gaps::cycles}, true, false},  {6, {8000, 1, false, Gaps::cycles}, true, false},
};

}  // namespace

TEST(ApuDeferred, SameStateSamplesAndIrqAsEveryCycle) {
  for (const Case& c : kCases) {
    const std::vector<Action> script = make_script(c.seed, 400, c.inhibit_mostly, c.dma);
    const Outcome direct = run(script, Mode::direct, c.setup);
    const Outcome deferred = run(script, Mode::deferred, c.setup);
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " rate " << c.setup.rate);
    expect_same(direct, deferred, "deferred");
    // The run must really have deferred and skipped, or the comparison shows nothing.
    EXPECT_GT(deferred.max_pending, 1000u);
    // With audio off (seed 4) there are no samples to expect, so just the pending count is
    // required.
    if (c.setup.rate) {
      EXPECT_GT(deferred.spans, 20u);
      EXPECT_GT(direct.samples.size(), 1000u);
    }
    // The reference must not have skipped anything itself.
    EXPECT_EQ(direct.spans, 0u);
  }
}

TEST(ApuConstantOutput, IntervalSpansEqualCycleByCycle) {
  // The frame interrupt is mostly inhibited here because the unit refuses intervals while one is
  // possible.
  const Case cases[] = {
      {11, {48000, 1, false, Gaps::intervals}, true, false},
      {12, {44100, 0, false, Gaps::intervals}, true, false},
      {13, {48000, 1, true, Gaps::intervals}, true, false},
      {14, {32000, 0, true, Gaps::intervals}, true, false},
  };
  for (const Case& c : cases) {
    const std::vector<Action> script = make_script(c.seed, 300, c.inhibit_mostly, c.dma);
    // The reference makes the same interval decisions but steps through them, which keeps its IRQ
    // list comparable with the other two.
    const Outcome slow = run(script, Mode::direct, intervals(c.setup), true);
    const Outcome fast = run(script, Mode::direct, c.setup);
    const Outcome deferred = run(script, Mode::deferred, c.setup);
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " rate " << c.setup.rate);
    expect_same(slow, fast, "constant-output spans");
    expect_same(slow, deferred, "deferred intervals");
    EXPECT_EQ(slow.spans, 0u);
    EXPECT_GT(fast.spans, 20u);
  }
}
