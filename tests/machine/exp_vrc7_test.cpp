// The VRC7's FM core, measured from its output: pitch of every built-in instrument, envelope
// times against the rate tables, the user instrument, key-off, determinism and snapshots; and
// the board's side (36-cycle sample clock, register filter, sound-off bit, state reload).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/exp_audio.h"
#include "hardware/fm_opll.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

struct Core {
  OPLL* o;
  Core() : o(OPLL_new(3579545, 49716)) {
    OPLL_setChipType(o, 1);
    OPLL_reset(o);
    OPLL_resetPatch(o, 1);
    OPLL_setMask(o, 16320);
  }
  ~Core() { OPLL_delete(o); }
  void note(int ch, int inst, int vol, uint32_t fnum, uint32_t block, bool key = true, bool sus = false) {
    OPLL_writeReg(o, 0x30 + ch, static_cast<uint8_t>(inst << 4 | vol));
    OPLL_writeReg(o, 0x10 + ch, static_cast<uint8_t>(fnum));
    OPLL_writeReg(o, 0x20 + ch,
                  static_cast<uint8_t>((sus ? 0x20 : 0) | (key ? 0x10 : 0) | (block << 1) | ((fnum >> 8) & 1)));
  }
  std::vector<int16_t> run(size_t n) {
    std::vector<int16_t> v(n);
    for (int16_t& x : v) x = OPLL_calc(o);
    return v;
  }
};

// Period in samples of the window x[start .. start + w) by the normalised difference function,
// searched between lo and hi samples, refined by a parabola through the minimum.
double period_of(const std::vector<int16_t>& x, size_t start, size_t w, int lo, int hi) {
  std::vector<double> d(hi + 2, 0.0);
  for (int tau = 1; tau <= hi + 1; ++tau) {
    double s = 0;
    for (size_t j = 0; j < w; ++j) {
      const double e = double(x[start + j]) - double(x[start + j + tau]);
      s += e * e;
    }
    d[tau] = s;
  }
  std::vector<double> cm(hi + 2, 1.0);
  double run = 0;
  for (int tau = 1; tau <= hi + 1; ++tau) {
    run += d[tau];
    cm[tau] = run > 0 ? d[tau] * tau / run : 1.0;
  }
  int best = lo;
  for (int tau = lo; tau <= hi; ++tau) {
    if (cm[tau] < 0.2) {
      while (tau + 1 <= hi && cm[tau + 1] < cm[tau]) ++tau;
      best = tau;
      break;
    }
    if (cm[tau] < cm[best]) best = tau;
  }
  const double a = d[best - 1], b = d[best], c = d[best + 1];
  const double den = a - 2 * b + c;
  return best + (den > 0 ? 0.5 * (a - c) / den : 0.0);
}

// Mean frequency (cycles per sample) over one whole vibrato cycle (8,192 samples).
double measured_frequency(const std::vector<int16_t>& x, size_t from, double expect_period) {
  const int lo = static_cast<int>(expect_period / 1.6), hi = static_cast<int>(expect_period * 1.6) + 2;
  const size_t w = static_cast<size_t>(expect_period * 2) + 64;
  double sum = 0;
  const int windows = 16;
  for (int k = 0; k < windows; ++k) sum += 1.0 / period_of(x, from + k * 512, w, lo, hi);
  return sum / windows;
}

double rms(const std::vector<int16_t>& x, size_t from, size_t n) {
  double s = 0;
  for (size_t i = from; i < from + n; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / n);
}

uint64_t hash_of(const std::vector<int16_t>& v) {
  uint64_t h = 1469598103934665603ull;
  for (int16_t s : v) h = (h ^ static_cast<uint16_t>(s)) * 1099511628211ull;
  return h;
}

}  // namespace

TEST(Vrc7Fm, EveryInstrumentSoundsAtItsNotesFrequency) {
  struct Note {
    uint32_t fnum, block;
  };
  // 2^19 / (fnum x 2^block) samples a period: from about 110 Hz to 830 Hz.
  const Note notes[] = {{0x120, 3}, {0x1C5, 3}, {0x0B5, 5}, {0x156, 4}, {0x110, 6}};
  for (int inst = 1; inst <= 15; ++inst) {
    for (const Note& n : notes) {
      SCOPED_TRACE(testing::Message() << "instrument " << inst << " fnum " << n.fnum << " block " << n.block);
      Core core;
      core.note(0, inst, 0, n.fnum, n.block);
      const std::vector<int16_t> out = core.run(2048 + 8192 + 2048);
      const double period = 524288.0 / (n.fnum << n.block);
      ASSERT_GT(rms(out, 2048, 8192), 30.0);
      EXPECT_NEAR(measured_frequency(out, 2048, period) * period, 1.0, 0.01);
    }
  }
}

TEST(Vrc7Fm, EnvelopeTimesFollowTheRateTables) {
  // A pure carrier (modulator at total level 63), no key scaling, block 0 and F-number < 256:
  // the rate is 4 x R. Below rate 48 the envelope moves only on every 2^(12 - R) th sample,
  // by the pattern 0,1,0,1,... (one step every 2^(13 - R) samples).
  auto attack_time = [](int ar) {
    Core c;
    const uint8_t patch[8] = {0x00, 0x21, 0x3F, 0x00, 0x00, static_cast<uint8_t>(ar << 4 | 0), 0x00, 0x00};
    for (int r = 0; r < 8; ++r) OPLL_writeReg(c.o, r, patch[r]);
    c.note(0, 0, 0, 0x80, 0);
    const OPLL_SLOT& car = c.o->s.slot[1];
    uint32_t n = 0;
    while (car.eg_level != 0 && n < 50000000) {
      OPLL_calc(c.o);
      ++n;
    }
    return n;
  };
  auto release_time = [](int rr) {
    Core c;
    const uint8_t patch[8] = {0x00, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x00, static_cast<uint8_t>(rr)};
    for (int r = 0; r < 8; ++r) OPLL_writeReg(c.o, r, patch[r]);
    c.note(0, 0, 0, 0x80, 0);
    c.run(4096);
    const OPLL_SLOT& car = c.o->s.slot[1];
    EXPECT_EQ(car.eg_level, 0);
    c.note(0, 0, 0, 0x80, 0, false);
    uint32_t n = 0;
    while (car.eg_level < 127 && n < 50000000) {
      OPLL_calc(c.o);
      ++n;
    }
    return n;
  };
  // The attack curve: each envelope step multiplies the distance to full level by 7/8 (at
  // least one step), so from 127 it takes this many steps.
  int steps_up = 0;
  for (int level = 127; level > 0; ++steps_up) level += (~level * 1) >> 3;
  for (int r = 1; r <= 11; ++r) {
    SCOPED_TRACE(r);
    const double step = std::ldexp(1.0, 13 - r);  // samples per envelope step at rate 4r
    EXPECT_NEAR(release_time(r), 127 * step, step + 1);
    EXPECT_NEAR(attack_time(r), steps_up * step, step + 1);
  }
  // Rate 15 attacks at once; the fastest release takes 127 steps of the top rate.
  EXPECT_LE(attack_time(15), 1u);
  EXPECT_LT(release_time(15), 40u);
}

TEST(Vrc7Fm, KeyOffDecaysToSilenceAndRetriggers) {
  Core core;
  core.note(0, 3, 0, 0x150, 4);
  const std::vector<int16_t> on = core.run(8000);
  EXPECT_GT(rms(on, 4000, 4000), 300.0);
  core.note(0, 3, 0, 0x150, 4, false);
  const std::vector<int16_t> off = core.run(200000);
  // Falling: each quarter quieter than the one before, then exact silence.
  EXPECT_GT(rms(off, 0, 2000), rms(off, 6000, 2000));
  std::vector<int16_t> tail(off.end() - 20000, off.end());
  for (int16_t s : tail) ASSERT_EQ(s, 0);
  core.note(0, 3, 0, 0x150, 4, true);
  EXPECT_GT(rms(core.run(8000), 4000, 4000), 300.0);
  // The channel sustain bit makes the release slower.
  auto release_samples = [](bool sus) {
    Core c;
    c.note(0, 1, 0, 0x150, 4, true, sus);
    c.run(20000);
    c.note(0, 1, 0, 0x150, 4, false, sus);
    uint32_t n = 0;
    while (c.o->s.slot[1].eg_level < 127 && n < 5000000) {
      OPLL_calc(c.o);
      ++n;
    }
    return n;
  };
  EXPECT_GT(release_samples(true), release_samples(false));
}

TEST(Vrc7Fm, UserInstrumentRegistersChangeTheTimbre) {
  // Energy outside the fundamental's DFT bin, relative to the whole.
  auto harmonic_share = [](const uint8_t patch[8]) {
    Core c;
    for (int r = 0; r < 8; ++r) OPLL_writeReg(c.o, r, patch[r]);
    c.note(0, 0, 0, 0x100, 4);  // period 128 samples
    const std::vector<int16_t> x = c.run(4096 + 128 * 32);
    double fund = 0, total = 0;
    for (int k = 1; k <= 16; ++k) {
      double re = 0, im = 0;
      for (int i = 0; i < 128 * 32; ++i) {
        const double a = 2 * M_PI * k * i / 128.0;
        re += x[4096 + i] * std::cos(a);
        im += x[4096 + i] * std::sin(a);
      }
      const double e = re * re + im * im;
      total += e;
      if (k == 1) fund = e;
    }
    return (total - fund) / total;
  };
  const uint8_t sine[8] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};    // modulator silent
  const uint8_t bright[8] = {0x21, 0x21, 0x00, 0x07, 0xF0, 0xF0, 0x0F, 0x0F};  // full modulation, feedback 7
  const uint8_t half[8] = {0x21, 0x21, 0x3F, 0x10, 0xF0, 0xF0, 0x0F, 0x0F};    // half-wave carrier
  EXPECT_LT(harmonic_share(sine), 0.01);
  EXPECT_GT(harmonic_share(bright), 0.3);
  EXPECT_GT(harmonic_share(half), 0.1);
  // The multiplier scales the pitch: carrier multiple 2 sounds an octave up.
  Core c;
  const uint8_t twice[8] = {0x21, 0x22, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
  for (int r = 0; r < 8; ++r) OPLL_writeReg(c.o, r, twice[r]);
  c.note(0, 0, 0, 0x100, 4);
  const std::vector<int16_t> x = c.run(2048 + 8192 + 2048);
  EXPECT_NEAR(measured_frequency(x, 2048, 64.0) * 64.0, 1.0, 0.01);
}

TEST(Vrc7Fm, VolumeStepsAreThreeDecibels) {
  double last = 0;
  for (int vol = 0; vol < 8; ++vol) {
    Core c;
    const uint8_t sine[8] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
    for (int r = 0; r < 8; ++r) OPLL_writeReg(c.o, r, sine[r]);
    c.note(0, 0, vol, 0x100, 4);
    const double level = rms(c.run(8192), 4096, 4096);
    if (vol) {
      EXPECT_NEAR(20 * std::log10(last / level), 3.0, 0.2) << vol;
    }
    last = level;
  }
}

TEST(Vrc7Fm, IdenticalWritesGiveIdenticalOutput) {
  auto play = [](int inst) {
    Core c;
    for (int ch = 0; ch < 6; ++ch) c.note(ch, (inst + ch) % 16, ch, 0x100 + 37 * ch, 3 + (ch & 1));
    std::vector<int16_t> v = c.run(30000);
    for (int ch = 0; ch < 6; ch += 2) c.note(ch, (inst + ch) % 16, ch, 0x100 + 37 * ch, 3, false);
    const std::vector<int16_t> w = c.run(30000);
    v.insert(v.end(), w.begin(), w.end());
    return hash_of(v);
  };
  EXPECT_EQ(play(1), play(1));
  EXPECT_NE(play(1), play(2));
  // Channels 6-8 are masked on the VRC7.
  Core c;
  c.note(7, 1, 0, 0x100, 4);
  for (int16_t s : c.run(5000)) ASSERT_EQ(s, 0);
}

TEST(Vrc7Fm, SnapshotMidNoteContinuesBitIdentically) {
  Core c;
  for (int ch = 0; ch < 6; ++ch) c.note(ch, 2 + ch, ch, 0x0C0 + 51 * ch, 4);
  c.run(12345);
  std::vector<uint8_t> snap(OPLL_OBJECT_SIZE);
  std::memcpy(snap.data(), c.o, OPLL_OBJECT_SIZE);
  const uint64_t state = OPLL_stateHash(c.o, 0);
  const std::vector<int16_t> first = c.run(40000);
  EXPECT_NE(OPLL_stateHash(c.o, 0), state);
  std::memcpy(static_cast<void*>(c.o), snap.data(), OPLL_OBJECT_SIZE);
  EXPECT_EQ(OPLL_stateHash(c.o, 0), state);
  EXPECT_EQ(c.run(40000), first);
}

namespace {

std::unique_ptr<Cart> vrc7_board(int submapper = 0) {
  Board b;
  b.mapper = 85;
  b.submapper = submapper;
  b.prg_kib = 128;
  b.chr_kib = 128;
  return std::make_unique<Cart>(b);
}

void fm_write(uint8_t reg, uint8_t value) {
  exp_vrc7_select(reg);
  exp_vrc7_data(value);
}

std::vector<double> cycles(uint32_t n) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) {
    hw_cart_cpu_clock();
    v[i] = hw_cart_audio_level();
  }
  return v;
}

}  // namespace

TEST(Vrc7Board, SampleClockScalingAndRegisterFilter) {
  auto cart = vrc7_board();
  ASSERT_NE(vrc7_opll, nullptr);
  EXPECT_EQ(hw_cart_sound_snapshot_size(), OPLL_OBJECT_SIZE);
  fm_write(0x30, 0x10);
  fm_write(0x10, 0x80);
  fm_write(0x20, 0x19);
  // One FM sample per 36.0000046 CPU cycles; the level is the sample x -1/32768, held.
  uint32_t samples = 0;
  int16_t last = 0;
  for (uint32_t i = 0; i < 36 * 100000; ++i) {
    const uint64_t before = exp_vrc7().phase;
    hw_cart_cpu_clock();
    if (exp_vrc7().phase < before) ++samples;
    if (exp_vrc7().output != last) last = exp_vrc7().output;
    ASSERT_EQ(hw_cart_audio_level(), exp_vrc7().output * (-1.0 / 32768.0));
  }
  EXPECT_EQ(samples, 99999u);
  EXPECT_NE(last, 0);
  // Only the registers the chip has are stored and passed on.
  for (int r = 0; r < 0x40; ++r) {
    fm_write(static_cast<uint8_t>(r), 0x5A);
    const bool kept = r <= 7 || (r >= 0x0F && r <= 0x15) || (r >= 0x20 && r <= 0x25) || (r >= 0x30 && r <= 0x35);
    EXPECT_EQ(exp_vrc7().reg[r], kept ? 0x5A : 0x00) << r;
    EXPECT_EQ(vrc7_opll->s.reg[r], kept ? 0x5A : 0x00) << r;
  }
  // Submapper 1 has no sound.
  auto quiet = vrc7_board(1);
  fm_write(0x30, 0x10);
  fm_write(0x20, 0x19);
  cycles(10000);
  EXPECT_EQ(exp_vrc7().phase, 0u);
  EXPECT_EQ(hw_cart_audio_level(), 0.0);
}

TEST(Vrc7Board, SoundOffBitSilencesAndReprimes) {
  auto cart = vrc7_board();
  fm_write(0x30, 0x30);
  fm_write(0x10, 0xA0);
  fm_write(0x20, 0x17);
  cycles(36 * 2000);
  exp_vrc7_control(hw_cart.ctrl, 0x40);
  hw_cart.ctrl = 0x40;
  // Re-primed: registers and the shadow cleared; writes ignored while the bit is set.
  for (int r = 0; r < 64; ++r) EXPECT_EQ(vrc7_opll->s.reg[r], 0) << r;
  fm_write(0x20, 0x17);
  EXPECT_EQ(exp_vrc7().reg[0x20], 0);
  for (double l : cycles(36 * 500)) ASSERT_EQ(l, 0.0);
  exp_vrc7_control(hw_cart.ctrl, 0x00);
  hw_cart.ctrl = 0x00;
  fm_write(0x30, 0x30);
  fm_write(0x10, 0xA0);
  fm_write(0x20, 0x17);
  bool sound = false;
  for (double l : cycles(36 * 2000)) sound |= l != 0.0;
  EXPECT_TRUE(sound);
}

TEST(Vrc7Board, StateRoundTripAndReload) {
  auto cart = vrc7_board();
  fm_write(0x30, 0x52);
  fm_write(0x10, 0x71);
  fm_write(0x20, 0x15);
  fm_write(0x31, 0x90);
  fm_write(0x11, 0xC3);
  fm_write(0x21, 0x17);
  cycles(36 * 3000 + 17);
  // Save state: the board record raw plus the core snapshot.
  std::vector<uint8_t> rec(sizeof hw_cart), core(hw_cart_sound_snapshot_size());
  std::memcpy(rec.data(), &hw_cart, sizeof hw_cart);
  hw_cart_sound_snapshot(core.data());
  const uint64_t hash = hw_cart_state_hash(0);
  const std::vector<double> first = cycles(36 * 5000);
  EXPECT_NE(hw_cart_state_hash(0), hash);
  std::memcpy(static_cast<void*>(&hw_cart), rec.data(), sizeof hw_cart);
  hw_cart_sound_restore(core.data());
  EXPECT_EQ(hw_cart_state_hash(0), hash);
  EXPECT_EQ(cycles(36 * 5000), first);
  // A load without the core: the shadow registers are replayed into a re-primed core, so the
  // notes keep sounding.
  std::memcpy(static_cast<void*>(&hw_cart), rec.data(), sizeof hw_cart);
  hw_cart_sound_reloaded();
  EXPECT_EQ(vrc7_opll->s.reg[0x21], 0x17);
  EXPECT_EQ(vrc7_opll->s.reg[0x30], 0x52);
  EXPECT_EQ(exp_vrc7().output,
            reinterpret_cast<const exp_vrc7_state*>(rec.data() + offsetof(hw_cart_record, vrc7_sound))->output);
  double peak = 0;
  for (double l : cycles(36 * 5000)) peak = std::fmax(peak, std::fabs(l));
  EXPECT_GT(peak, 0.01);
}
