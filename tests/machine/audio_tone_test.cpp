// Register-driven tones written to WAV files and measured by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "apu_harness.h"

namespace {

// Renders APU register writes to PCM and measures the sound: pitch, level and offset with sox on a
// WAV file, alias noise with a Fourier transform computed here. render powers up, applies the
// settings and the writes, and collects samples block by block; write_wav and sox_stat carry them
// to sox and bring one number back, NaN if none came. Both tests run with synthesis 0 and 1, and
// the second compares the two.
void write_wav(const std::string& path, const std::vector<int16_t>& s, int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk and
  // 8 of the data header make 36, plus the samples.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(s.data(), 2, s.size(), f);
  std::fclose(f);
}

// Runs sox's "stat" effect, after an optional band-pass, and returns the named value (NaN when absent).
double sox_stat(const std::string& path, const std::string& key, double lo = 0, double hi = 0) {
  std::string cmd = "sox '" + path + "' -n ";
  if (hi > 0) cmd += "sinc " + std::to_string(static_cast<int>(lo)) + "-" + std::to_string(static_cast<int>(hi)) + " ";
  // The stat effect prints its figures on stderr, while popen reads stdout, so the two are joined.
  cmd += "stat 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return NAN;
  char line[256];
  double value = NAN;
  while (std::fgets(line, sizeof line, p)) {
    const std::string l(line);
    // A match at position 0 makes this a prefix test, so key must copy sox's padding, as in "Rough
    // frequency". If several lines match, the last one counts.
    if (l.rfind(key, 0) == 0) value = std::atof(l.substr(l.find(':') + 1).c_str());
  }
  pclose(p);
  return value;
}

std::vector<int16_t> render(const std::vector<std::pair<uint16_t, uint8_t>>& writes, int rate, int synthesis,
                            uint64_t cycles, int console = 1) {
  ApuBus bus;
  ApuBus::power(true);
  synthesis_request = synthesis;
  apu_set_console(console);
  apu_audio_enable(true, rate);
  for (const auto& w : writes) bus.write(w.first, w.second);
  std::vector<int16_t> out;
  // Time runs in whole blocks, so cycles is rounded up: 1789773 gives 18 blocks, or 1,800,000
  // cycles. Draining after each keeps the unread samples few, about 2,680 per block at 48 kHz.
  for (uint64_t done = 0; done < cycles; done += 100000) {
    bus.idle(100000);
    const std::vector<int16_t> part = drain_audio();
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace

TEST(AudioTones, PitchMeasuredBySox) {
  const double cpu = 1789772.6666666667;
  struct Row {
    const char* name;
    int console;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    double expected_hz;
  };
  // A pulse repeats after 16 * (timer + 1) CPU cycles, the triangle after 32 * (timer + 1). Pulse
  // 1 has timer 0xFD, 253, so cpu / (16 * 254) is 440.4 Hz; pulse 2 takes bit 8 from $4007, giving
  // 0x13F, 319, and 349.6 Hz.
  const Row rows[] = {
      {"pulse1", 1, {{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, 0xFD}, {0x4003, 0x08}}, cpu / (16 * 254.0)},
      {"pulse2", 2, {{0x4015, 0x02}, {0x4004, 0xBF}, {0x4006, 0x3F}, {0x4007, 0x09}}, cpu / (16 * 320.0)},
      {"pulse1_high", 1, {{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, 0x30}, {0x4003, 0x08}}, cpu / (16 * 49.0)},
      {"triangle", 1, {{0x4015, 0x04}, {0x4008, 0xFF}, {0x400A, 0xC7}, {0x400B, 0x08}}, cpu / (32 * 200.0)},
      {"triangle_famicom", 2, {{0x4015, 0x04}, {0x4008, 0xFF}, {0x400A, 0x40}, {0x400B, 0x08}}, cpu / (32 * 65.0)},
  };
  for (const Row& r : rows)
    for (int synthesis : {0, 1}) {
      const std::vector<int16_t> s = render(r.writes, 48000, synthesis, 1789773, r.console);
      const std::string path =
          std::string(CYC_BINARY_DIR) + "/audio_tone_" + r.name + "_" + std::to_string(synthesis) + ".wav";
      // Leaves out the first 0.1 s, so that the start-up transient does not enter the figures.
      write_wav(path, std::vector<int16_t>(s.begin() + 4800, s.end()), 48000);
      // sox's rough frequency assumes a sine: keep the fundamental only.
      const double hz = sox_stat(path, "Rough   frequency", 0.7 * r.expected_hz, 1.4 * r.expected_hz);
      ASSERT_FALSE(std::isnan(hz)) << "sox did not report a frequency for " << path;
      // The margin is half a percent; at period 49 a timer off by one would shift the pitch by 2
      // percent.
      EXPECT_NEAR(hz / r.expected_hz, 1.0, 0.005) << r.name << " synthesis " << synthesis;
      EXPECT_GT(sox_stat(path, "RMS     amplitude"), 0.02) << r.name;
      EXPECT_LT(std::fabs(sox_stat(path, "Mean    amplitude")), 0.01) << r.name;
    }
}

TEST(AudioTones, BandLimitedStepsKeepAliasesDown) {
  // A 5 kHz-range square: energy away from its harmonics is alias noise.
  const std::vector<std::pair<uint16_t, uint8_t>> writes = {
      {0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, 0x15}, {0x4003, 0x08}};
  const double f0 = 1789772.6666666667 / (16 * 22.0);
  double alias_db[2];
  for (int synthesis : {0, 1}) {
    const std::vector<int16_t> s = render(writes, 48000, synthesis, 600000);
    const size_t n = 4096, start = s.size() - n;
    double harmonic = 0, other = 0;
    for (size_t bin = 1; bin < n / 2; ++bin) {
      std::complex<double> acc = 0;
      for (size_t i = 0; i < n; ++i) {
        const double x = 2 * M_PI * i / (n - 1);  // Blackman-Harris window: leakage far below the aliases
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        acc += w * s[start + i] * std::polar(1.0, -2 * M_PI * double(bin) * i / n);
      }
      // Bins are 48000 / 4096 = 11.7 Hz apart, so the margin of 6 bins below accepts 70 Hz on each
      // side of a harmonic of the 5,085 Hz tone. Below f0 / 2, k rounds to 0 and the bin counts as
      // noise.
      const double f = bin * 48000.0 / n;
      const double p = std::norm(acc);
      const double k = std::round(f / f0);
      // Below 16 kHz the kernel passes everything, so what lies between harmonics there is folded back.
      if (k >= 1 && std::fabs(f - k * f0) < 6 * 48000.0 / n)
        harmonic += p;
      else if (f < 16000)
        other += p;
    }
    alias_db[synthesis] = 10 * std::log10(other / harmonic);
  }
  RecordProperty("alias_db_box", std::to_string(alias_db[0]));
  RecordProperty("alias_db_band", std::to_string(alias_db[1]));
  // A drop of 30 dB means less than a thousandth of the box method's alias share.
  EXPECT_LT(alias_db[1], alias_db[0] - 30) << "box " << alias_db[0] << " dB, band-limited " << alias_db[1] << " dB";
}
