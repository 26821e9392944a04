// Saved output state: exact round trip, and refusal of damaged or mismatched states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "apu_harness.h"

namespace {

// Drives the APU through its registers, saves the output stage as bytes and checks what loading
// them does: continue the sound sample for sample, reset the output, or refuse and leave it alone.
// Samples build up in the global audio record while the bus idles, and the tests read that record
// back. The APU's own state is saved apart from the output state, so an exact resume needs both.
// The output must be enabled at the saved rate before a load can restore it.
void play_tone(ApuBus& bus) {
  bus.write(0x4015, 0x0F);
  bus.write(0x4000, 0xBF);
  bus.write(0x4002, 0xFD);
  bus.write(0x4003, 0x00);
  bus.write(0x4008, 0xFF);
  bus.write(0x400A, 0x80);
  bus.write(0x400B, 0x01);
  bus.write(0x400C, 0x3A);
  bus.write(0x400E, 0x05);
  bus.write(0x400F, 0x00);
}

std::vector<uint8_t> save_output() {
  // Called with no buffer, apu_output_save just returns the size it needs; the vector is sized
  // from that and filled by the second call.
  std::vector<uint8_t> buf(apu_output_save(nullptr, 0));
  EXPECT_EQ(apu_output_save(buf.data(), buf.size()), AUDIO_OUTPUT_STATE_SIZE);
  return buf;
}

// The explicit T sets how many bytes are replaced: put<uint32_t>(b, 4, 2) overwrites bytes 4 to 7.
// There is no bounds check, so offset plus sizeof value must stay within b.
template <class T>
void put(std::vector<uint8_t>& b, size_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

}  // namespace

TEST(AudioState, SavedMidToneContinuesExactly) {
  for (int synthesis : {0, 1}) {
    ApuBus bus;
    ApuBus::power(true);
    synthesis_request = synthesis;
    apu_audio_enable(true, 44100);
    play_tone(bus);
    bus.idle(60000);
    drain_audio();
    bus.idle(12345);  // leave unread samples and a part-built sample in the state
    uint64_t size = 0;
    // A copy, not the pointer: apu_state_ptr gives the live record, which the uninterrupted run
    // below goes on changing.
    const apu_record saved_apu = *static_cast<apu_record*>(apu_state_ptr(&size));
    const std::vector<uint8_t> saved = save_output();

    bus.idle(50000);
    const std::vector<int16_t> uninterrupted = drain_audio();
    const std::vector<uint8_t> end_output = save_output();

    ApuBus::power(true);
    synthesis_request = synthesis;
    // Same rate and synthesis as at the save; otherwise the load would refuse the state or reset
    // the output.
    apu_audio_enable(true, 44100);
    std::memcpy(apu_state_ptr(&size), &saved_apu, sizeof saved_apu);
    ASSERT_TRUE(apu_output_load(saved.data(), saved.size(), true));
    bus.idle(50000);
    const std::vector<int16_t> resumed = drain_audio();
    // Two empty runs would compare equal. At about 40.6 CPU cycles per sample, the 12345 + 50000
    // cycles since the last drain give some 1,536 samples.
    ASSERT_GT(uninterrupted.size(), 1000u);
    EXPECT_TRUE(resumed == uninterrupted) << "synthesis " << synthesis;
    EXPECT_TRUE(save_output() == end_output);
  }
}

TEST(AudioState, DamagedStatesAreRefusedAndChangeNothing) {
  struct Row {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // NaN compares false with every number, so a plain x < low || x > high check would let it
  // through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Offsets are byte positions in the saved layout; if a field moves, its row must move too, or it
  // damages a neighbour instead.
  const Row rows[] = {
      {"version", [](auto& b) { put<uint32_t>(b, 0, 1); }},
      {"enabled flag", [](auto& b) { put<uint32_t>(b, 4, 2); }},
      {"console", [](auto& b) { put<int32_t>(b, 8, 3); }},
      {"console automatic while enabled", [](auto& b) { put<int32_t>(b, 8, 0); }},
      {"box count", [](auto& b) { put<uint32_t>(b, 12, 1000); }},
      {"write index", [](auto& b) { put<uint32_t>(b, 16, 32768); }},
      {"read index", [](auto& b) { put<uint32_t>(b, 20, 0xFFFFFFFFu); }},
      {"cycles per sample", [=](auto& b) { put<double>(b, 24, nan); }},
      {"cycles per sample below one", [](auto& b) { put<double>(b, 24, 0.5); }},
      {"box position", [](auto& b) { put<double>(b, 32, 1e9); }},
      {"negative box position", [](auto& b) { put<double>(b, 32, -1.0); }},
      {"box sum", [](auto& b) { put<double>(b, 40, 1e12); }},
      {"filter state", [](auto& b) { put<double>(b, 56, 2e6); }},
      {"famicom filter", [=](auto& b) { put<double>(b, 96, inf); }},
      {"synthesis", [](auto& b) { put<int32_t>(b, 65640, 7); }},
      {"next sample index", [](auto& b) { put<int64_t>(b, 65656, -5); }},
      {"next sample far behind",
       [](auto& b) {
         // Two fields are set here, because the distance between them, 2^40, is what must be
         // refused.
         put<int64_t>(b, 65656, 0);
         put<uint64_t>(b, 65648, 1ull << 40);
       }},
      {"integrator", [=](auto& b) { put<double>(b, 65672, nan); }},
      {"band ring", [](auto& b) { put<double>(b, 65680 + 8 * 200, -3e6); }},
  };
  ApuBus bus;
  ApuBus::power(false);
  synthesis_request = 1;
  apu_audio_enable(true, 48000);
  play_tone(bus);
  bus.idle(30000);
  const std::vector<uint8_t> good = save_output();
  // If the undamaged state were refused as well, the refusals below would prove nothing.
  ASSERT_TRUE(apu_output_load(good.data(), good.size(), false));
  static audio_record before;
  before = audio;
  for (const Row& r : rows) {
    // A fresh copy, so that damage does not add up from row to row.
    std::vector<uint8_t> bad = good;
    r.damage(bad);
    EXPECT_FALSE(apu_output_load(bad.data(), bad.size(), false)) << r.what;
    EXPECT_FALSE(apu_output_load(bad.data(), bad.size(), true)) << r.what;
    EXPECT_EQ(std::memcmp(&before, &audio, sizeof audio), 0) << r.what;
  }
  EXPECT_FALSE(apu_output_load(nullptr, good.size(), true));
  EXPECT_FALSE(apu_output_load(good.data(), good.size() - 1, true));
  EXPECT_FALSE(apu_output_load(good.data(), good.size() + 1, true));
  EXPECT_EQ(std::memcmp(&before, &audio, sizeof audio), 0);
}

TEST(AudioState, RateMustMatchWhileBothEnabled) {
  ApuBus bus;
  ApuBus::power(false);
  apu_audio_enable(true, 44100);
  play_tone(bus);
  bus.idle(20000);
  const std::vector<uint8_t> at44 = save_output();

  apu_audio_enable(true, 48000);
  EXPECT_FALSE(apu_output_load(at44.data(), at44.size(), false));
  EXPECT_FALSE(apu_output_load(at44.data(), at44.size(), true));

  // With output off the state is accepted; applying it resets the output instead of restoring.
  apu_audio_enable(false, 0);
  EXPECT_TRUE(apu_output_load(at44.data(), at44.size(), true));
  EXPECT_EQ(audio.ring_write, 0u);
  EXPECT_EQ(audio.ring_read, 0u);
  EXPECT_EQ(audio.hp90, 0.0);

  // A synthesis mismatch is valid but resets as well.
  synthesis_request = 1;
  apu_audio_enable(true, 44100);
  // Some 123 samples go into the ring first, so a ring_write of 0 afterwards shows that the load
  // reset it.
  bus.idle(5000);
  EXPECT_TRUE(apu_output_load(at44.data(), at44.size(), true));
  EXPECT_EQ(audio.ring_write, 0u);
}

TEST(AudioState, SaveNeedsAFullBuffer) {
  ApuBus::power(false);
  // The fill value shows up any byte written: 100 bytes are too few, so the call must return the
  // full size and touch nothing.
  std::vector<uint8_t> small(100, 0xEE);
  EXPECT_EQ(apu_output_save(small.data(), small.size()), AUDIO_OUTPUT_STATE_SIZE);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0xEE));
  const std::vector<uint8_t> off = save_output();
  uint32_t version = 0;
  std::memcpy(&version, off.data(), 4);
  EXPECT_EQ(version, 2u);
  EXPECT_TRUE(apu_output_load(off.data(), off.size(), false));  // console 0 allowed while disabled
}
