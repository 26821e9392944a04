// Expansion sound chips driven through their register interfaces and checked against closed
// forms: periods, duty cycles, volume tables, multiplexing, and state round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/exp_audio.h"
#include "hardware/fm_opll.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Levels of `n` CPU cycles of the board's clock.
std::vector<double> run_levels(uint32_t n) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) {
    hw_cart_cpu_clock();
    v[i] = hw_cart_audio_level();
  }
  return v;
}

// Lengths of the runs of equal values, ignoring the first (partial) run.
std::vector<uint32_t> runs(const std::vector<double>& v) {
  std::vector<uint32_t> r;
  size_t i = 1;
  while (i < v.size() && v[i] == v[0]) ++i;
  while (i < v.size()) {
    size_t j = i;
    while (j < v.size() && v[j] == v[i]) ++j;
    if (j < v.size()) r.push_back(static_cast<uint32_t>(j - i));
    i = j;
  }
  return r;
}

double max_of(const std::vector<double>& v) {
  double m = v[0];
  for (double x : v) m = x > m ? x : m;
  return m;
}
double min_of(const std::vector<double>& v) {
  double m = v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

std::unique_ptr<Cart> board(int mapper, int submapper = 0) {
  Board b;
  b.mapper = mapper;
  b.submapper = submapper;
  b.prg_kib = 128;
  b.chr_kib = 128;
  return std::make_unique<Cart>(b);
}

}  // namespace

TEST(ExpVrc6, PulseDutyAndVolume) {
  struct Case {
    uint8_t r0;
    uint16_t period;
  };
  const Case cases[] = {{0x0F, 10}, {0x37, 100}, {0x75, 33}, {0x49, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.r0);
    auto cart = board(24);
    exp_vrc6_write(0, k.r0);
    exp_vrc6_write(1, static_cast<uint8_t>(k.period));
    exp_vrc6_write(2, static_cast<uint8_t>(0x80 | (k.period >> 8)));
    const std::vector<double> v = run_levels(16 * (k.period + 1) * 6);
    const uint32_t duty = (k.r0 >> 4) & 7, volume = k.r0 & 15;
    // Sixteen steps of (period + 1) cycles; steps 0..duty of them high.
    const std::vector<uint32_t> r = runs(v);
    ASSERT_GE(r.size(), 4u);
    for (size_t i = 0; i + 1 < r.size(); i += 2) {
      const uint32_t a = r[i], b = r[i + 1];
      EXPECT_EQ(a + b, 16 * (k.period + 1u));
      EXPECT_TRUE(a == (duty + 1) * (k.period + 1u) || b == (duty + 1) * (k.period + 1u));
    }
    EXPECT_DOUBLE_EQ(min_of(v), -0.00992 * volume);
    EXPECT_DOUBLE_EQ(max_of(v), 0.0);
  }
  // Mode bit 7: a constant level.
  auto cart = board(26);
  exp_vrc6_write(3, 0x86);
  exp_vrc6_write(4, 20);
  exp_vrc6_write(5, 0x80);
  const std::vector<double> v = run_levels(2000);
  EXPECT_DOUBLE_EQ(min_of(v), max_of(v));
  EXPECT_DOUBLE_EQ(v[0], -0.00992 * 6);
}

TEST(ExpVrc6, SawAccumulatorSteps) {
  for (uint8_t rate : {0x08, 0x2A, 0x3F}) {
    SCOPED_TRACE(rate);
    auto cart = board(24);
    const uint32_t period = 40;
    exp_vrc6_write(6, rate);
    exp_vrc6_write(7, period);
    exp_vrc6_write(8, 0x80);
    // Every (period + 1) cycles one step; odd steps add the rate, step 14 returns to 0.
    std::vector<double> expect;
    uint8_t acc = 0;
    for (int step = 0; step < 14 * 3; ++step) {
      const int s = step % 14;
      if (s == 0)
        acc = 0;
      else if (s & 1)
        acc = static_cast<uint8_t>(acc + rate);
      expect.push_back((acc >> 3) * -0.00992);
    }
    hw_cart_cpu_clock();  // the first clock loads the timer and steps
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), expect[1]);
    for (size_t i = 1; i + 1 < expect.size(); ++i) {
      const std::vector<double> v = run_levels(period + 1);
      EXPECT_DOUBLE_EQ(v[0], expect[i]) << i;
      EXPECT_DOUBLE_EQ(v[period - 1], expect[i]) << i;
      EXPECT_DOUBLE_EQ(v[period], expect[i + 1]) << i;
    }
  }
}

TEST(ExpVrc6, FrequencyControlHaltsAndShifts) {
  auto cart = board(24);
  exp_vrc6_write(0, 0x3F);
  exp_vrc6_write(1, 0x00);
  exp_vrc6_write(2, 0x81);  // period $100
  run_levels(100);
  // Halted: every channel keeps its level.
  exp_vrc6_write(9, 1);
  const double held = hw_cart_audio_level();
  const std::vector<double> frozen = run_levels(20000);
  EXPECT_DOUBLE_EQ(min_of(frozen), held);
  EXPECT_DOUBLE_EQ(max_of(frozen), held);
  // Bit 1: periods shifted right by 4, bit 2: by 8.
  for (const auto& [freq, step] : {std::pair<uint8_t, uint32_t>{2, 0x10 + 1}, {4, 0x01 + 1}, {6, 0x01 + 1}}) {
    exp_vrc6_write(9, freq);
    run_levels(64 * step);
    const std::vector<uint32_t> r = runs(run_levels(16 * step * 8));
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0] + r[1], 16 * step) << int(freq);
  }
}

TEST(ExpS5b, TonePeriodsAndVolumeTable) {
  auto cart = board(69);
  // The table: 31 is 1.0, 1.5 dB a step, the two lowest entries silent.
  EXPECT_EQ(s5b_amplitude[0], 0.0);
  EXPECT_EQ(s5b_amplitude[1], 0.0);
  EXPECT_DOUBLE_EQ(s5b_amplitude[31], 1.0);
  for (int n = 2; n < 31; ++n) EXPECT_NEAR(20 * std::log10(s5b_amplitude[n + 1] / s5b_amplitude[n]), 1.5, 1e-9);

  for (uint16_t period : {1, 2, 5, 300, 0xFFF}) {
    SCOPED_TRACE(period);
    exp_s5b_port_write(0xC000, 0);
    exp_s5b_port_write(0xE000, static_cast<uint8_t>(period));
    exp_s5b_port_write(0xC000, 1);
    exp_s5b_port_write(0xE000, static_cast<uint8_t>(period >> 8));
    exp_s5b_write(7, 0x3E);  // tone A only
    exp_s5b_write(8, 15);
    const std::vector<uint32_t> r = runs(run_levels(period * 16 * 2 * 4 + 64));
    ASSERT_GE(r.size(), 2u);
    for (uint32_t x : r) EXPECT_EQ(x, 16u * period);
  }
  // Period 0 counts as 1.
  exp_s5b_write(0, 0);
  exp_s5b_write(1, 0);
  const std::vector<uint32_t> r = runs(run_levels(200));
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], 16u);

  // Tone and noise disabled: the volume constantly, on the logarithmic scale.
  exp_s5b_write(7, 0x3F);
  exp_s5b_write(8, 0);
  for (int vol = 0; vol < 16; ++vol) {
    exp_s5b_write(9, static_cast<uint8_t>(vol));
    const std::vector<double> v = run_levels(500);
    const double want = vol ? 0.1488 * std::pow(10.0, (2 * vol + 1 - 31) * 1.5 / 20.0) : 0.0;
    EXPECT_DOUBLE_EQ(min_of(v), want) << vol;
    EXPECT_DOUBLE_EQ(max_of(v), want) << vol;
    exp_s5b_write(9, 0);
  }
}

TEST(ExpS5b, EnvelopeShapes) {
  struct Case {
    uint8_t shape;
    std::vector<int> levels;  // envelope level at each step; the last one repeats
  };
  std::vector<int> up, down;
  for (int i = 0; i < 32; ++i) up.push_back(i), down.push_back(31 - i);
  auto cat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {0x00, cat(down, {0, 0})},         // down, then 0
      {0x04, cat(up, {0, 0})},           // up, then 0
      {0x0B, cat(down, {31, 31})},       // down, then hold 31
      {0x0D, cat(up, {31, 31})},         // up, hold 31
      {0x08, cat(cat(down, down), {})},  // saw down, repeating
      {0x0E, cat(cat(up, down), {0})},   // triangle (each end twice)
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.shape));
    auto cart = board(69);
    exp_s5b_write(7, 0x3F);
    exp_s5b_write(8, 0x10);  // envelope volume
    exp_s5b_write(11, 3);
    exp_s5b_write(12, 0);
    exp_s5b_write(13, k.shape);
    for (size_t i = 0; i < k.levels.size(); ++i) {
      EXPECT_EQ(exp_s5b().env_level, k.levels[i]) << i;
      EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 0.1488 * s5b_amplitude[k.levels[i]]) << i;
      run_levels(16 * 3);
    }
  }
}

TEST(ExpS5b, NoiseRegisterAndGate) {
  auto cart = board(69);
  EXPECT_EQ(exp_s5b().noise, 1u);
  exp_s5b_write(6, 2);
  exp_s5b_write(7, 0x37);  // noise on channel A only
  exp_s5b_write(8, 15);
  // The register moves once every 2 x 16 x period cycles.
  uint32_t r = 1;
  for (int k = 0; k < 40; ++k) {
    run_levels(16 * 2 * 2);
    r = (((r ^ (r >> 3)) & 1) << 16) | (r >> 1);
    EXPECT_EQ(exp_s5b().noise, r) << k;
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), (r & 1) ? 0.1488 : 0.0) << k;
  }
}

namespace {

// A Namco 163 channel: frequency, wave length (samples), wave address (nibbles), volume.
void n163_channel(int ch, uint32_t freq, uint32_t length, uint8_t address, uint8_t volume) {
  uint8_t* r = exp_n163_ram() + 0x40 + 8 * ch;
  r[0] = static_cast<uint8_t>(freq);
  r[2] = static_cast<uint8_t>(freq >> 8);
  r[4] = static_cast<uint8_t>(((256 - length) & 0xFC) | ((freq >> 16) & 3));
  r[1] = r[3] = r[5] = 0;
  r[6] = address;
  r[7] = static_cast<uint8_t>((r[7] & 0xF0) | volume);
}

uint32_t n163_phase(int ch) {
  const uint8_t* r = exp_n163_ram() + 0x40 + 8 * ch;
  return r[1] | (uint32_t(r[3]) << 8) | (uint32_t(r[5]) << 16);
}

}  // namespace

TEST(ExpN163, ChannelMultiplexing) {
  for (uint32_t active = 1; active <= 8; ++active) {
    SCOPED_TRACE(active);
    auto cart = board(19);
    uint8_t* ram = exp_n163_ram();
    // A wave that reads 15 everywhere except 0 at position 0: channel c plays volume c + 1.
    for (int i = 0; i < 0x40; ++i) ram[i] = 0xFF;
    for (int ch = 0; ch < 8; ++ch) n163_channel(ch, 0x100 * (ch + 1), 16, 0x20, static_cast<uint8_t>(ch + 1));
    ram[0x7F] = static_cast<uint8_t>(((active - 1) << 4) | (ram[0x7F] & 15));
    // One channel every 15 cycles, 7 down to 8 - N: each channel once per 15 N cycles.
    const uint32_t rounds = 5;
    std::vector<int> order;
    for (uint32_t i = 0; i < 15 * active * rounds; ++i) {
      hw_cart_cpu_clock();
      if (exp_n163().prescaler == 0) order.push_back(exp_n163().output / 7);  // (15 - 8) x volume
    }
    ASSERT_EQ(order.size(), active * rounds);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], 8 - static_cast<int>(i % active)) << i;
    for (uint32_t ch = 8 - active; ch < 8; ++ch) EXPECT_EQ(n163_phase(ch), 0x100 * (ch + 1) * rounds) << ch;
    for (uint32_t ch = 0; ch < 8 - active; ++ch) EXPECT_EQ(n163_phase(ch), 0u) << ch;
  }
}

TEST(ExpN163, PhaseWrapsAtWaveLengthAndGain) {
  auto cart = board(19, 0);
  uint8_t* ram = exp_n163_ram();
  ram[0x7F] = 0x00;                                                                       // one channel: 7
  for (int i = 0; i < 8; ++i) ram[i] = static_cast<uint8_t>((2 * i + 1) << 4 | (2 * i));  // nibbles 0..15
  const uint32_t freq = 0x8000;                                                           // half a sample a step
  n163_channel(7, freq, 16, 0x00, 15);
  std::vector<int> samples;
  for (int i = 0; i < 15 * 64; ++i) {
    hw_cart_cpu_clock();
    if (exp_n163().prescaler == 0) samples.push_back(exp_n163().output / 15 + 8);
  }
  ASSERT_EQ(samples.size(), 64u);
  for (size_t k = 0; k < samples.size(); ++k) EXPECT_EQ(samples[k], static_cast<int>(((k + 1) / 2) % 16)) << k;
  // Level: 10^(dB / 20) x 0.1488 / 225 x output, by submapper; 2 is silent.
  for (int sub = 0; sub < 8; ++sub) {
    hw_cart.header.submapper = static_cast<uint8_t>(sub);
    const double g = (sub == 2 || sub > 5) ? 0.0 : std::pow(10.0, n163_db[sub] / 20.0) * 0.1488 / 225.0;
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), g * exp_n163().output) << sub;
  }
  hw_cart.header.submapper = 5;
  EXPECT_NEAR(20 * std::log10(hw_cart_audio_level() / (0.1488 / 225.0 * exp_n163().output)), 18.75, 1e-9);
  // $E000 bit 6 mutes and stops the channels.
  hw_cart.namco[12] = 0x40;
  const uint32_t phase = n163_phase(7);
  run_levels(300);
  EXPECT_EQ(hw_cart_audio_level(), 0.0);
  EXPECT_EQ(n163_phase(7), phase);
}

TEST(ExpN163, WaveAddressWrapsInsideTheRam) {
  // Address + position past nibble 255 wraps to the start of the 128-byte RAM, never past it.
  auto cart = board(19);
  uint8_t* ram = exp_n163_ram();
  std::memset(ram, 0x00, 0x80);
  ram[0] = 0x0C;    // nibbles 0 (C) and 1 (0)
  ram[128] = 0xEE;  // outside the chip's RAM
  // Channel 7 (the only one): wave at nibble 254, a full 256-sample wave, one sample a step.
  // Its volume byte is RAM[$7F], which also holds nibbles 254 and 255.
  n163_channel(7, 0x10000, 256, 0xFE, 15);
  ASSERT_EQ(ram[0x7F], 0x0F);
  std::vector<int> samples;
  for (int i = 0; i < 15 * 4; ++i) {
    hw_cart_cpu_clock();
    if (exp_n163().prescaler == 0) samples.push_back(exp_n163().output / 15 + 8);
  }
  // Positions 1-4: nibbles 255, 256 -> 0, 257 -> 1, 258 -> 2.
  EXPECT_EQ(samples, (std::vector<int>{0, 12, 0, 0}));
  EXPECT_EQ(exp_n163_nibble(0x1FE), exp_n163_nibble(0xFE));
  for (uint32_t n = 0; n < 1024; ++n) {
    const uint8_t b = ram[(n & 0xFF) >> 1];
    EXPECT_EQ(exp_n163_nibble(n), (n & 1) ? b >> 4 : b & 15) << n;
  }
}

TEST(ExpMmc5, PulsesAndPcm) {
  Board b;
  b.mapper = 5;
  b.prg_kib = 128;
  b.chr_kib = 128;
  Cart cart(b);
  hw_cart_cpu_write(0x5015, 0x03);
  hw_cart_cpu_write(0x5000, 0xB8);  // duty 2, halt, constant volume 8
  hw_cart_cpu_write(0x5002, 50);
  hw_cart_cpu_write(0x5003, 0x08);
  // Eight steps of 2 (period + 1) cycles; duty $1E: four of them high.
  const std::vector<double> v = run_levels(16 * 51 * 6);
  const std::vector<uint32_t> r = runs(v);
  ASSERT_GE(r.size(), 4u);
  for (uint32_t x : r) EXPECT_EQ(x, 4u * 2 * 51);
  EXPECT_DOUBLE_EQ(min_of(v), -0.00992 * 8);
  EXPECT_DOUBLE_EQ(max_of(v), 0.0);
  // Both pulses add; the status read sees their length counters.
  hw_cart_cpu_write(0x5004, 0xB5);
  hw_cart_cpu_write(0x5006, 50);
  hw_cart_cpu_write(0x5007, 0x08);
  hw_cart_cpu_write(0x5003, 0x08);  // restart pulse 1 in phase
  EXPECT_DOUBLE_EQ(min_of(run_levels(16 * 51 * 2)), -0.00992 * 13);
  uint8_t status = 0;
  ASSERT_EQ(hw_cart_cpu_read(0x5015, &status), 1);
  EXPECT_EQ(status, 3);
  // Length counting at the 7456-cycle frame: index 3 is 2 frames; disabled clears it.
  hw_cart_cpu_write(0x5000, 0x98);
  hw_cart_cpu_write(0x5003, 0x18);
  run_levels(7456 * 2 + 10);
  ASSERT_EQ(hw_cart_cpu_read(0x5015, &status), 1);
  EXPECT_EQ(status, 2);
  hw_cart_cpu_write(0x5015, 0x00);
  ASSERT_EQ(hw_cart_cpu_read(0x5015, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(max_of(run_levels(2000)), 0.0);
  // PCM in write mode: a nonzero value is the level, a zero only raises the flag.
  hw_cart_cpu_write(0x5011, 0x80);
  EXPECT_DOUBLE_EQ(hw_cart_audio_level(), -0x80 * 0.004420049150665695);
  hw_cart_cpu_write(0x5011, 0x00);
  EXPECT_DOUBLE_EQ(hw_cart_audio_level(), -0x80 * 0.004420049150665695);
  EXPECT_EQ(hw_cart.mmc5.pcm_zero, 1);
  // Read mode ignores writes.
  hw_cart_cpu_write(0x5010, 0x01);
  hw_cart_cpu_write(0x5011, 0x10);
  EXPECT_DOUBLE_EQ(hw_cart_audio_level(), -0x80 * 0.004420049150665695);
}

TEST(ExpMmc5, EnvelopeDecays) {
  Board b;
  b.mapper = 5;
  b.prg_kib = 128;
  b.chr_kib = 128;
  Cart cart(b);
  hw_cart_cpu_write(0x5015, 0x01);
  hw_cart_cpu_write(0x5000, 0xE1);  // duty 3, halt (loop), envelope period 1
  hw_cart_cpu_write(0x5002, 0x10);
  hw_cart_cpu_write(0x5003, 0x00);
  // Each envelope step takes two frames; the level's lowest value follows the decay.
  run_levels(7456 - 1);
  for (int decay = 15; decay >= 0; --decay) {
    EXPECT_DOUBLE_EQ(min_of(run_levels(7456 * 2)), -0.00992 * decay) << decay;
  }
}

TEST(ExpAudio, FamicomOnlyBoardsAndTheMix) {
  struct Case {
    int mapper;
    bool famicom;
  };
  const Case cases[] = {{0, false}, {1, false}, {4, false}, {5, false}, {69, false},
                        {19, true}, {20, true}, {24, true}, {26, true}, {85, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mapper);
    auto cart = board(k.mapper);
    EXPECT_EQ(hw_cart_famicom_only(), k.famicom);
    // The automatic console choice follows the rule; a request overrides it.
    console_request = 0;
    EXPECT_EQ(apu_console(), k.famicom ? 2 : 1);
    apu_set_console(1);
    EXPECT_EQ(apu_console(), 1);
    apu_set_console(2);
    EXPECT_EQ(apu_console(), 2);
    apu_set_console(0);
  }
  // The board's level reaches the sound unit's mix (not while a voice borrows the unit).
  auto cart = board(24);
  apu_power_on();
  apu_audio_enable(true, 48000);
  const double base = apu_mixed_level();
  exp_vrc6_write(0, 0x8F);
  exp_vrc6_write(2, 0x80);
  EXPECT_DOUBLE_EQ(apu_mixed_level() - base, -0.00992 * 15);
  voice_busy = 1;
  EXPECT_DOUBLE_EQ(apu_mixed_level(), base);
  voice_busy = 0;
  // The disk system's level comes from its provider, which this build lacks.
  auto fds = board(20);
  EXPECT_EQ(hw_cart_audio_level(), 0.0);
  apu_audio_enable(false, 0);
}

TEST(ExpAudio, StateCopyRoundTripMidNote) {
  struct Case {
    int mapper;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {5,
       [] {
         hw_cart_cpu_write(0x5015, 0x03);
         hw_cart_cpu_write(0x5000, 0x4F);
         hw_cart_cpu_write(0x5002, 0x33);
         hw_cart_cpu_write(0x5003, 0x40);
         hw_cart_cpu_write(0x5004, 0x83);
         hw_cart_cpu_write(0x5006, 0x91);
         hw_cart_cpu_write(0x5007, 0x40);
       }},
      {24,
       [] {
         const uint8_t regs[9] = {0x3F, 0x40, 0x81, 0x2A, 0x77, 0x80, 0x25, 0x90, 0x80};
         for (int i = 0; i < 9; ++i) exp_vrc6_write(i, regs[i]);
       }},
      {69,
       [] {
         const uint8_t regs[14] = {0x40, 0x01, 0x77, 0x00, 0x33, 0x02, 0x05, 0x30, 0x0F, 0x10, 0x08, 0x40, 0x00, 0x0E};
         for (int i = 0; i < 14; ++i) exp_s5b_write(static_cast<uint8_t>(i), regs[i]);
       }},
      {19,
       [] {
         uint8_t* ram = exp_n163_ram();
         for (int i = 0; i < 0x40; ++i) ram[i] = static_cast<uint8_t>(i * 37);
         for (int ch = 0; ch < 8; ++ch) n163_channel(ch, 0x1234 * (ch + 1), 32, 8 * ch, 15);
         ram[0x7F] = 0x30;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mapper);
    auto cart = board(k.mapper);
    k.setup();
    run_levels(12345);
    std::vector<uint8_t> saved(sizeof hw_cart);
    std::memcpy(saved.data(), &hw_cart, sizeof hw_cart);
    const std::vector<double> first = run_levels(40000);
    std::memcpy(static_cast<void*>(&hw_cart), saved.data(), sizeof hw_cart);
    EXPECT_EQ(run_levels(40000), first);
    EXPECT_NE(min_of(first), max_of(first));
  }
}

TEST(ExpBoards, VrcPortsReachTheSoundChips) {
  // VRC6a and VRC6b (address lines 0 and 1 exchanged).
  for (int mapper : {24, 26}) {
    SCOPED_TRACE(mapper);
    auto cart = board(mapper);
    const uint16_t r1 = mapper == 24 ? 1 : 2, r2 = mapper == 24 ? 2 : 1;
    hw_cart_cpu_write(0x9000, 0x3A);
    hw_cart_cpu_write(0xA000 | r1, 0x55);
    hw_cart_cpu_write(0xB000 | r2, 0x8C);
    hw_cart_cpu_write(0x9003, 0x06);
    EXPECT_EQ(exp_vrc6().reg[0], 0x3A);
    EXPECT_EQ(exp_vrc6().reg[4], 0x55);
    EXPECT_EQ(exp_vrc6().reg[8], 0x8C);
    EXPECT_EQ(exp_vrc6().freq, 6);
    EXPECT_EQ(exp_vrc6().step[0], 15);
  }
  // VRC7: register select at $9010, data at $9030, sound off at $E000 bit 6.
  auto cart = board(85);
  hw_cart_cpu_write(0x9010, 0x30);
  hw_cart_cpu_write(0x9030, 0x40);
  hw_cart_cpu_write(0x9010, 0x20);
  hw_cart_cpu_write(0x9030, 0x1A);
  EXPECT_EQ(exp_vrc7().reg[0x30], 0x40);
  EXPECT_EQ(exp_vrc7().reg[0x20], 0x1A);
  bool sound = false;
  for (double l : run_levels(36 * 3000)) sound |= l != 0.0;
  EXPECT_TRUE(sound);
  hw_cart_cpu_write(0xE000, 0x40);
  EXPECT_EQ(exp_vrc7().reg[0x20], 0x00);
  hw_cart_cpu_write(0x9010, 0x21);
  hw_cart_cpu_write(0x9030, 0x1A);
  EXPECT_EQ(exp_vrc7().reg[0x21], 0x00);
  EXPECT_DOUBLE_EQ(max_of(run_levels(36 * 100)), 0.0);
  EXPECT_DOUBLE_EQ(min_of(run_levels(36 * 100)), 0.0);
}

TEST(ExpBoards, SunsoftAndNamcoPortsReachTheSoundChips) {
  auto s5b = board(69);
  hw_cart_cpu_write(0xC000, 0x08);
  hw_cart_cpu_write(0xE000, 0x0C);
  hw_cart_cpu_write(0xC000, 0x07);
  hw_cart_cpu_write(0xFFFF, 0x3F);
  EXPECT_EQ(exp_s5b().reg[8], 0x0C);
  EXPECT_EQ(exp_s5b().reg[7], 0x3F);
  EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 0.1488 * s5b_amplitude[25]);

  // Namco 163: the internal-RAM port ($F800 address with auto-increment, $4800 data) stays
  // inside the 128 bytes when the address wraps; $E000 bit 6 mutes.
  auto n163 = board(19);
  hw_cart.exram[0x80] = 0x99;
  hw_cart_cpu_write(0xF800, 0xFF);  // address $7F, auto-increment
  hw_cart_cpu_write(0x4800, 0x07);  // $7F: one channel, volume 7
  hw_cart_cpu_write(0x4800, 0xFF);  // wraps to $00
  EXPECT_EQ(exp_n163_ram()[0x7F], 0x07);
  EXPECT_EQ(exp_n163_ram()[0x00], 0xFF);
  EXPECT_EQ(hw_cart.exram[0x80], 0x99);
  hw_cart_cpu_write(0xF800, 0xF8);  // channel 7's registers at $78
  const uint8_t regs[7] = {0x00, 0x00, 0x10, 0x00, 0xFC, 0x00, 0x00};
  for (uint8_t r : regs) hw_cart_cpu_write(0x4800, r);
  bool sound = false;
  for (double l : run_levels(15 * 64)) sound |= l != 0.0;
  EXPECT_TRUE(sound);
  hw_cart_cpu_write(0xE000, 0x40);
  EXPECT_DOUBLE_EQ(max_of(run_levels(300)), 0.0);
  EXPECT_DOUBLE_EQ(min_of(run_levels(300)), 0.0);
}

namespace {

std::string dump_text() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  hw_cart_state_dump(f);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

}  // namespace

TEST(ExpAudio, BoardHashAndDumpCarryTheSound) {
  struct Case {
    int mapper;
    std::function<void()> change;
    std::vector<std::string> lines;  // in this order
  };
  const Case cases[] = {
      {24,
       [] { exp_vrc6_write(7, 0x12); },
       {"cart.vrc6.control 0\n", "cart.vrc6.accumulator 0\n", "cart.vrc6.ch2 00 12 00 timer=0 step=0\n",
        "cart.vrc_chr[0]"}},
      {69,
       [] { exp_s5b_port_write(0xC000, 0x0D), exp_s5b_port_write(0xE000, 0x0E); },
       {"cart.fme7.chr[7]", "cart.5b.address 0D\n", "cart.5b.env 0 up=1 hold=0 count=0\n", "cart.5b.lfsr 00001\n",
        "cart.5b.regD 0E\n"}},
      {85,
       [] { exp_vrc7_select(0x30), exp_vrc7_data(0x47); },
       {"cart.vrc7.address 30\n", "cart.vrc7.phase 0\n", "cart.vrc7.output 0\n", "cart.vrc7.reg30 47\n",
        "cart.vrc_chr[0]"}},
      {85, [] { hw_cart_cpu_clock(); }, {"cart.vrc7.phase 39374995\n"}},
      {5, [] { hw_cart_cpu_write(0x5011, 0x33); }, {"cart.prg_off[0]"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mapper);
    auto cart = board(k.mapper);
    const uint64_t before = hw_cart_state_hash(7);
    k.change();
    EXPECT_NE(hw_cart_state_hash(7), before);
    const std::string text = dump_text();
    size_t at = 0;
    for (const std::string& line : k.lines) {
      const size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << line;
      if (found != std::string::npos) at = found + line.size();
    }
  }
  // The FM core's operators are part of the hash: a key-on changes it before any register
  // outside the core does.
  auto cart = board(85);
  exp_vrc7_select(0x20);
  exp_vrc7_data(0x10);
  for (int i = 0; i < 36 * 10; ++i) hw_cart_cpu_clock();
  const uint64_t h = hw_cart_state_hash(0);
  const OPLL_SLOT saved = vrc7_opll->s.slot[1];
  vrc7_opll->s.slot[1].eg_level ^= 1;
  EXPECT_NE(hw_cart_state_hash(0), h);
  vrc7_opll->s.slot[1] = saved;
  EXPECT_EQ(hw_cart_state_hash(0), h);
}
