// Stand-alone sound voices: the same samples as the live unit for the same writes, borrowing
// that leaves the live unit untouched, DMC fetches through the callback, argument checks, and
// the state blob's round trip and its refusal of damaged blobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "hardware/apu_voice.h"
#include "hardware/exp_audio.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Frees the voice on every way out of a test, including the early return of a failed ASSERT.
// unique_ptr skips the call when it holds null, as it does after a refused cyc_apu_voice_new.
struct VoiceDeleter {
  void operator()(cyc_apu_voice* v) const { cyc_apu_voice_free(v); }
};
using Voice = std::unique_ptr<cyc_apu_voice, VoiceDeleter>;

// With the default null fetch the voice suits only writes that never start a DMC sample. A refused
// rate gives an empty Voice, so callers test it before use.
Voice make_voice(uint32_t rate = 48000, cyc_apu_voice_fetch_fn fetch = nullptr, void* user = nullptr) {
  return Voice(cyc_apu_voice_new(rate, fetch, user));
}

// A tune over all four tone channels.
std::vector<cyc_apu_voice_write> tune() {
  // Stamps are cycles from the start of a run and must not descend. The last one is 30000, so a
  // single run of this tune needs more than 30000 cycles. $4015 gets 0x0F, which leaves the DMC
  // off, so no fetch callback is needed.
  return {{0, 0x4015, 0x0F},     {0, 0x4000, 0xBF},    {0, 0x4002, 0xFD},  {0, 0x4003, 0x08},    {3, 0x4004, 0x7A},
          {3, 0x4006, 0x40},     {3, 0x4007, 0x11},    {9, 0x4008, 0xFF},  {9, 0x400A, 0x80},    {9, 0x400B, 0x09},
          {20, 0x400C, 0x3C},    {20, 0x400E, 0x05},   {21, 0x400F, 0x30}, {4000, 0x4001, 0x9A}, {9000, 0x4017, 0x80},
          {20000, 0x4002, 0x20}, {30000, 0x4000, 0x3F}};
}

// Reads until the voice reports no more samples. That empties its ring, so a later call returns
// only what was rendered in between.
std::vector<int16_t> drain_voice(cyc_apu_voice* v) {
  std::vector<int16_t> out;
  int16_t buf[1024];
  uint32_t n;
  while ((n = cyc_apu_voice_read(v, buf, 1024)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

std::vector<int16_t> drain_live() {
  std::vector<int16_t> out;
  int16_t buf[1024];
  uint32_t n;
  while ((n = apu_audio_read(buf, 1024)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

Board plain_board(int mapper = 0) {
  Board b;
  b.mapper = mapper;
  b.prg_kib = 128;
  b.chr_kib = 128;
  return b;
}

// Short DMC samples at the fastest rates, each stopped and started again once the sample buffer
// has run dry, so that the fetch of a start falls on every alignment to the output unit's byte
// and bit clock and to the get/put pair.
std::vector<cyc_apu_voice_write> dmc_tune(uint32_t cycles) {
  std::vector<cyc_apu_voice_write> w = {{0, 0x4011, 0x20}};
  // The fixed nonzero seed makes the tune the same on each run. Zero would not do, since xorshift
  // never leaves it.
  uint32_t x = 0x9E3779B9u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  // One pass moves c forward by at most 939 + 64 = 1003 cycles, so the margin of 2000 keeps each
  // stamp inside the run.
  for (uint32_t c = 10; c + 2000 < cycles;) {
    const uint32_t r = next();
    w.push_back({c, 0x4015, 0x00});
    // Three times in four this picks rate 15, otherwise rate 14, and about one time in eleven it
    // sets the loop bit.
    w.push_back({c, 0x4010, uint8_t((r & 3 ? 0x0F : 0x0E) | (r % 11 == 0 ? 0x40 : 0))});
    w.push_back({c, 0x4012, uint8_t(r >> 8)});
    // The length register counts 16 bytes a step plus one, so 1 gives 17 bytes and 0 gives a
    // single byte.
    w.push_back({c, 0x4013, uint8_t((r >> 16) % 4 == 0 ? 1 : 0)});
    // The start falls 460 to 939 cycles after the stop. At rate 15 a byte lasts 8 x 54 = 432
    // cycles, so the wait outlasts one byte and its 480 possible values cover each position within
    // the next.
    const uint32_t start = c + 460 + next() % 480;
    w.push_back({start, 0x4015, 0x10});
    c = start + 1 + next() % 64;
  }
  return w;
}

// A program ROM whose sample bytes change the DMC level both ways.
std::vector<uint8_t> sample_prg() {
  // 32 KiB fills $8000-$FFFF, so the voice's callback can index it with the address less $8000.
  std::vector<uint8_t> prg(0x8000);
  uint32_t x = 0x2545F491u;
  for (uint8_t& b : prg) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 11);
  }
  return prg;
}

// The live unit with its DMC fetches served the way the machine's clock serves them: a cycle that
// the DMA wants runs the DMA step (the fetch delivered, or a halt or alignment cycle) first and then
// the unit's cycle; any other cycle runs only the unit's cycle.
std::vector<int16_t> render_live(const std::vector<cyc_apu_voice_write>& w, uint32_t cycles) {
  hw.cpu_addr = 0;
  hw.cpu_reading = 1;
  hw_dma_stalls = 0;
  size_t next = 0;
  for (uint32_t c = 0; c < cycles; ++c) {
    // Writes stamped c reach the registers before cycle c runs, in list order when several share
    // the stamp. The voice has to place them the same way for the samples to match.
    while (next < w.size() && w[next].cycle == c) {
      apu_write(w[next].address, w[next].value);
      ++next;
    }
    // The answer is taken once, before the DMA step can change it, and is used again below for the
    // stall count.
    const bool dma = dma_wants_cycle();
    if (dma) dma_cycle();
    dma_end_of_cycle();
    apu_cycle();
    // Counts DMA cycles in a row; the first cycle without DMA sets it back to 0.
    hw_dma_stalls = dma ? hw_dma_stalls + 1 : 0;
  }
  return drain_live();
}

// The same writes through the voice, in as many runs as its limits on cycles and writes ask for.
bool render_voice(cyc_apu_voice* v, const std::vector<cyc_apu_voice_write>& w, uint32_t cycles) {
  size_t first = 0;
  for (uint32_t base = 0; base < cycles;) {
    uint32_t end = std::min<uint32_t>(cycles, base + CYC_APU_VOICE_MAX_CYCLES);
    size_t last = first;
    while (last < w.size() && w[last].cycle < end) ++last;
    // Too many writes for one run: the run ends at the cycle of the first write that does not fit.
    // That end is exclusive, so earlier writes with the same stamp move to the next run as well,
    // which keeps them together and in order.
    if (last - first > CYC_APU_VOICE_MAX_WRITES) {
      last = first + CYC_APU_VOICE_MAX_WRITES;
      end = w[last].cycle;
      while (last > first && w[last - 1].cycle == end) --last;
    }
    std::vector<cyc_apu_voice_write> run(w.begin() + long(first), w.begin() + long(last));
    // Stamps count from the start of their own run: with base 65536, a write at cycle 70000 is
    // passed as 4464.
    for (cyc_apu_voice_write& x : run) x.cycle -= base;
    if (!cyc_apu_voice_run(v, run.data(), static_cast<uint32_t>(run.size()), end - base, 31)) return false;
    first = last;
    base = end;
  }
  return true;
}

}  // namespace

TEST(ApuVoice, RendersTheSameSamplesAsTheLiveUnit) {
  const std::vector<uint8_t> prg = sample_prg();
  Cart cart(plain_board(), prg, std::vector<uint8_t>(0x2000));
  // Reads the same bytes the cartridge holds, so both sides play identical samples; $C040 maps to
  // index 0x4040.
  auto fetch = [](void* user, uint16_t address) -> uint8_t {
    return (*static_cast<const std::vector<uint8_t>*>(user))[(address - 0x8000u) & 0x7FFFu];
  };
  struct Tune {
    const char* what;
    std::vector<cyc_apu_voice_write> writes;
    uint32_t cycles;
  };
  // Both sides are drained once, at the end. The DMC tune makes about 1600000 / 37.29 = 42900
  // samples, more than the 32767 the ring keeps, so its comparison covers the newest part only.
  const Tune tunes[] = {{"tone channels", tune(), 60000}, {"DMC samples", dmc_tune(1600000), 1600000}};
  for (const Tune& t : tunes) {
    for (int synthesis : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << t.what << ", synthesis " << synthesis);
      // Set before audio is enabled and before the voice is made, so that both render with the
      // same synthesis.
      synthesis_request = synthesis;
      apu_power_on();
      apu_audio_enable(true, 48000);
      const std::vector<int16_t> live = render_live(t.writes, t.cycles);
      Voice v = make_voice(48000, fetch, const_cast<std::vector<uint8_t>*>(&prg));
      ASSERT_TRUE(v);
      ASSERT_TRUE(render_voice(v.get(), t.writes, t.cycles));
      const std::vector<int16_t> voice = drain_voice(v.get());
      // Guards against two empty or short results comparing equal. 60000 cycles give about 1609
      // samples at 48000 Hz, and some 32 fewer with band-limited synthesis, so both modes pass
      // 1500.
      ASSERT_GT(live.size(), 1500u);
      EXPECT_EQ(voice, live);
    }
  }
  // These are globals shared with the other tests, so they go back to their defaults.
  synthesis_request = 0;
  apu_audio_enable(false, 0);
}

TEST(ApuVoice, BorrowingLeavesTheLiveUnitUnchanged) {
  // The live unit plays a VRC6 board's sound; the voice never hears the board's level. (The
  // console is fixed: a Famicom-only board would pick the Famicom filter chain.)
  Cart cart(plain_board(24));
  apu_set_console(1);
  apu_power_on();
  apu_audio_enable(true, 44100);
  // Differs from the 0x1B passed to the voice below, so a mask left behind by the voice would
  // show.
  apu_set_audio_mute(0x04);
  apu_write(0x4015, 0x01);
  apu_write(0x4000, 0x9F);
  apu_write(0x4003, 0x10);
  exp_vrc6_write(0, 0x8F);
  exp_vrc6_write(2, 0x80);
  for (int i = 0; i < 5000; ++i) apu_cycle();
  // The hash leaves out the channel generators and the output state, so the audio struct is kept
  // as well and compared byte by byte.
  const uint64_t hash = apu_state_hash(0);
  std::vector<uint8_t> audio_before(sizeof audio);
  std::memcpy(audio_before.data(), &audio, sizeof audio);
  const uint8_t active = apu_operation_active;

  Voice v = make_voice(44100);
  const std::vector<cyc_apu_voice_write> w = tune();
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), w.data(), static_cast<uint32_t>(w.size()), 40000, 0x1B));
  const std::vector<int16_t> with_board = drain_voice(v.get());
  std::vector<uint8_t> blob(CYC_APU_VOICE_STATE_SIZE);
  // Reading and loading a state are part of the check too: neither may disturb the live unit.
  ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  ASSERT_TRUE(cyc_apu_voice_state_set(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));

  EXPECT_EQ(apu_state_hash(0), hash);
  EXPECT_EQ(std::memcmp(audio_before.data(), &audio, sizeof audio), 0);
  EXPECT_EQ(audio_mute_mask, 0x04u);
  EXPECT_EQ(apu_operation_active, active);
  EXPECT_EQ(voice_busy, 0);

  // The same writes again with a board that has no sound of its own. Equal samples show that the
  // VRC6 level did not reach the first voice.
  Cart quiet(plain_board());
  Voice u = make_voice(44100);
  ASSERT_TRUE(cyc_apu_voice_run(u.get(), w.data(), static_cast<uint32_t>(w.size()), 40000, 0x1B));
  EXPECT_EQ(drain_voice(u.get()), with_board);
  apu_audio_enable(false, 0);
}

TEST(ApuVoice, DmcFetchesGoThroughTheCallback) {
  struct Fetches {
    std::vector<uint16_t> addresses;
  } f;
  auto fetch = [](void* user, uint16_t address) -> uint8_t {
    static_cast<Fetches*>(user)->addresses.push_back(address);
    return 0xFF;  // every bit raises the level
  };
  Cart cart(plain_board());
  Voice v = make_voice(48000, fetch, &f);
  // Rate 15 (54 cycles a bit), sample at $C040 of 17 bytes, level from 0.
  const std::vector<cyc_apu_voice_write> w = {
      {0, 0x4010, 0x0F}, {0, 0x4011, 0x00}, {0, 0x4012, 0x01}, {0, 0x4013, 0x01}, {1, 0x4015, 0x10}};
  // The whole sample takes 17 x 8 x 54 = 7344 cycles, so 20000 leave time for it to end. Without
  // the loop bit, a further fetch would be an error.
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), w.data(), static_cast<uint32_t>(w.size()), 20000, 31));
  ASSERT_EQ(f.addresses.size(), 17u);
  for (size_t i = 0; i < f.addresses.size(); ++i) EXPECT_EQ(f.addresses[i], 0xC040 + i);
  // 17 x 8 bits of +2 each, clamped at 127 (126 + 1 step up is refused above 125).
  std::vector<uint8_t> blob(CYC_APU_VOICE_STATE_SIZE);
  ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  apu_record a;
  // The apu record follows a 12-byte header in the blob. It is copied out because the byte buffer
  // need not be aligned for it.
  std::memcpy(&a, blob.data() + 12, sizeof a);
  EXPECT_EQ(a.dmc_level, 126);
  EXPECT_EQ(a.dmc_playing, 0);
}

TEST(ApuVoice, ArgumentsAreChecked) {
  Cart cart(plain_board());
  EXPECT_EQ(cyc_apu_voice_new(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(cyc_apu_voice_new(384001, nullptr, nullptr), nullptr);
  Voice edge = make_voice(384000);
  EXPECT_TRUE(edge);
  Voice one = make_voice(1);
  EXPECT_TRUE(one);
  Voice v = make_voice();
  ASSERT_TRUE(v);
  const cyc_apu_voice_write ok = {0, 0x4000, 0x30};
  struct Case {
    const char* what;
    std::vector<cyc_apu_voice_write> writes;
    uint32_t cycles;
    uint32_t mask;
    bool accepted;
  };
  // Pairs of cases sit on either side of a limit: 65536 cycles pass and 65537 do not, and in a run
  // of 100 cycles stamp 99 passes and 100 does not.
  const Case cases[] = {
      {"plain", {ok}, 100, 31, true},
      {"no writes", {}, 65536, 0, true},
      {"no cycles", {ok}, 0, 31, false},
      {"too many cycles", {ok}, 65537, 31, false},
      {"mask above five bits", {ok}, 100, 32, false},
      {"below $4000", {{0, 0x3FFF, 0}}, 100, 31, false},
      {"above $4017", {{0, 0x4018, 0}}, 100, 31, false},
      {"sprite DMA", {{0, 0x4014, 0}}, 100, 31, false},
      {"controller strobe", {{0, 0x4016, 1}}, 100, 31, false},
      {"frame counter", {{0, 0x4017, 0x40}}, 100, 31, true},
      {"stamps equal", {{5, 0x4000, 1}, {5, 0x4001, 2}}, 100, 31, true},
      {"stamps descending", {{6, 0x4000, 1}, {5, 0x4001, 2}}, 100, 31, false},
      {"stamp on the last cycle", {{99, 0x4000, 1}}, 100, 31, true},
      {"stamp past the run", {{100, 0x4000, 1}}, 100, 31, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The one voice serves all cases and accepted runs move it on, so its state is taken afresh
    // before each case. A refused run must leave that state byte for byte the same.
    std::vector<uint8_t> before(CYC_APU_VOICE_STATE_SIZE), after(CYC_APU_VOICE_STATE_SIZE);
    ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), before.data(), CYC_APU_VOICE_STATE_SIZE));
    EXPECT_EQ(cyc_apu_voice_run(v.get(), k.writes.data(), static_cast<uint32_t>(k.writes.size()), k.cycles, k.mask),
              k.accepted);
    ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), after.data(), CYC_APU_VOICE_STATE_SIZE));
    if (!k.accepted) {
      EXPECT_EQ(before, after);
    }
  }
  std::vector<cyc_apu_voice_write> many(513, ok);
  EXPECT_FALSE(cyc_apu_voice_run(v.get(), many.data(), 513, 100, 31));
  many.resize(512);
  EXPECT_TRUE(cyc_apu_voice_run(v.get(), many.data(), 512, 100, 31));
  // Refused while a voice holds the unit or the machine runs an isolated call.
  voice_busy = 1;
  EXPECT_EQ(cyc_apu_voice_new(48000, nullptr, nullptr), nullptr);
  EXPECT_FALSE(cyc_apu_voice_run(v.get(), &ok, 1, 10, 31));
  voice_busy = 0;
  hw_isolated = 1;
  EXPECT_EQ(cyc_apu_voice_new(48000, nullptr, nullptr), nullptr);
  EXPECT_FALSE(cyc_apu_voice_run(v.get(), &ok, 1, 10, 31));
  hw_isolated = 0;
  // Pins the blob size. Of it, 12 bytes are the header and 132 the apu record, so a change to
  // either or to the output state shows here.
  EXPECT_EQ(cyc_apu_voice_state_size(), 67872u);
}

TEST(ApuVoice, StateRoundTripMidNote) {
  Cart cart(plain_board());
  Voice v = make_voice(44100);
  const std::vector<cyc_apu_voice_write> w = tune();
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), w.data(), static_cast<uint32_t>(w.size()), 35000, 0x1D));
  std::vector<uint8_t> blob(CYC_APU_VOICE_STATE_SIZE);
  ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  // Stamps restart with each run: 100 here is cycle 35100 of the voice's life.
  const cyc_apu_voice_write more[] = {{100, 0x4002, 0x77}, {3000, 0x400E, 0x83}};
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), more, 2, 30000, 31));
  const std::vector<int16_t> first = drain_voice(v.get());
  ASSERT_TRUE(cyc_apu_voice_state_valid(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  ASSERT_TRUE(cyc_apu_voice_state_set(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), more, 2, 30000, 31));
  const std::vector<int16_t> second = drain_voice(v.get());
  // The blob carries the unread samples too: the second drain holds them again.
  ASSERT_GE(second.size(), first.size());
  // Compared from the end backwards, so that all of the first drain must match the newest samples
  // of the second, even if the second is longer.
  EXPECT_TRUE(std::equal(first.rbegin(), first.rend(), second.rbegin()));
  // A blob of another rate is refused.
  Voice other = make_voice(48000);
  EXPECT_FALSE(cyc_apu_voice_state_valid(other.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
}

TEST(ApuVoice, DamagedBlobIsRefusedAndChangesNothing) {
  Cart cart(plain_board());
  Voice v = make_voice();
  const std::vector<cyc_apu_voice_write> w = tune();
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), w.data(), static_cast<uint32_t>(w.size()), 35000, 31));
  std::vector<uint8_t> good(CYC_APU_VOICE_STATE_SIZE);
  ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), good.data(), CYC_APU_VOICE_STATE_SIZE));
  ASSERT_TRUE(cyc_apu_voice_state_valid(v.get(), good.data(), CYC_APU_VOICE_STATE_SIZE));

  const size_t A = 12;  // the apu record's offset in the blob
  // The output state comes right after the record, at 12 + 132 = 144.
  const size_t O = 12 + sizeof(apu_record);
  // Uses memcpy because a field's place in the byte vector need not be aligned for a 16-bit store.
  auto u16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"version", [](auto& b) { b[0] = 2; }},
      {"rate", [](auto& b) { b[4] ^= 1; }},
      {"mute mask", [](auto& b) { b[8] = 32; }},
      {"header padding", [](auto& b) { b[10] = 1; }},
      {"flag byte", [&](auto& b) { b[A + offsetof(apu_record, five_step)] = 2; }},
      {"length flag", [&](auto& b) { b[A + offsetof(apu_record, len) + 2] = 7; }},
      {"frame counter", [&](auto& b) { u16(b, A + offsetof(apu_record, counter), 41567); }},
      {"dmc bits 0", [&](auto& b) { b[A + offsetof(apu_record, dmc_bits)] = 0; }},
      {"dmc bits 9", [&](auto& b) { b[A + offsetof(apu_record, dmc_bits)] = 9; }},
      {"dmc rate odd", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_rate), 427); }},
      {"dmc rate below the table", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_rate), 52); }},
      {"dmc timer 0", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_timer), 0); }},
      {"dmc timer 1024", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_timer), 1024); }},
      {"dmc length", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_bytes), 4082); }},
      {"dmc sample address", [&](auto& b) { u16(b, A + offsetof(apu_record, dmc_sample_addr), 0xBFC0); }},
      {"pulse period", [&](auto& b) { u16(b, A + offsetof(apu_record, pulse), 2048); }},
      {"pulse step", [&](auto& b) { b[A + offsetof(apu_record, pulse) + 4] = 8; }},
      {"triangle step", [&](auto& b) { b[A + offsetof(apu_record, triangle) + 4] = 32; }},
      {"noise period", [&](auto& b) { u16(b, A + offsetof(apu_record, noise), 5); }},
      {"noise register", [&](auto& b) { u16(b, A + offsetof(apu_record, noise) + 4, 0x8000); }},
      {"output version", [&](auto& b) { b[O] = 3; }},
      {"output ring index", [&](auto& b) { b[O + 16] = 0xFF, b[O + 17] = 0xFF, b[O + 18] = 0xFF; }},
      {"cycles per sample", [&](auto& b) { b[O + 24] ^= 1; }},
  };
  // The voice's output after a refused set must equal a twin's that never saw the blob.
  auto run_and_drain = [&](cyc_apu_voice* x) {
    const cyc_apu_voice_write m[] = {{10, 0x4000, 0x7C}, {10, 0x4003, 0x20}};
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void and
    // this lambda returns the samples.
    EXPECT_TRUE(cyc_apu_voice_run(x, m, 2, 5000, 31));
    return drain_voice(x);
  };
  std::vector<uint8_t> twin_state = good;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case damages its own copy, so exactly one fault is tested at a time.
    std::vector<uint8_t> bad = good;
    k.damage(bad);
    EXPECT_FALSE(cyc_apu_voice_state_valid(v.get(), bad.data(), CYC_APU_VOICE_STATE_SIZE));
    EXPECT_FALSE(cyc_apu_voice_state_set(v.get(), bad.data(), CYC_APU_VOICE_STATE_SIZE));
    std::vector<uint8_t> now(CYC_APU_VOICE_STATE_SIZE);
    ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), now.data(), CYC_APU_VOICE_STATE_SIZE));
    // The voice was in the good state before the refused set, so its state must still equal that
    // blob.
    EXPECT_EQ(now, good);
  }
  // The size must match exactly: even an intact blob is refused when given one byte short.
  EXPECT_FALSE(cyc_apu_voice_state_set(v.get(), good.data(), CYC_APU_VOICE_STATE_SIZE - 1));
  EXPECT_FALSE(cyc_apu_voice_state_set(v.get(), nullptr, CYC_APU_VOICE_STATE_SIZE));
  Voice twin = make_voice();
  ASSERT_TRUE(cyc_apu_voice_state_set(twin.get(), twin_state.data(), CYC_APU_VOICE_STATE_SIZE));
  // Also compares the samples still unread from the first 35000 cycles, since the twin received
  // them with the blob.
  EXPECT_EQ(run_and_drain(v.get()), run_and_drain(twin.get()));
}

TEST(ApuVoice, StatesTheUnitReachesAreAccepted) {
  // A noise timer still counting down from a longer period, and a sample address that has
  // wrapped from $FFFF to $8000, are states of a running unit: their blobs load.
  auto fetch = [](void*, uint16_t) -> uint8_t { return 0x55; };
  Cart cart(plain_board());
  Voice v = make_voice(48000, fetch, nullptr);
  // The sample starts at $C000 + 0xFF x 64 = $FFC0 and is 4 x 16 + 1 = 65 bytes long, so the
  // address wraps after 64 fetches. At 432 cycles a byte that takes about 27650 cycles, within the
  // run of 30000. The noise period drops to its shortest 500 cycles before the end, while the
  // timer still holds a count from the longer one.
  const std::vector<cyc_apu_voice_write> w = {
      {0, 0x400C, 0x3F}, {0, 0x400E, 0x0F}, {0, 0x400F, 0x08}, {0, 0x4015, 0x08},     {0, 0x4010, 0x0F},
      {0, 0x4012, 0xFF}, {0, 0x4013, 0x04}, {2, 0x4015, 0x18}, {29000, 0x400E, 0x0F}, {29500, 0x400E, 0x00}};
  ASSERT_TRUE(cyc_apu_voice_run(v.get(), w.data(), static_cast<uint32_t>(w.size()), 30000, 31));
  std::vector<uint8_t> blob(CYC_APU_VOICE_STATE_SIZE);
  ASSERT_TRUE(cyc_apu_voice_state_get(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  apu_record a;
  std::memcpy(&a, blob.data() + 12, sizeof a);
  // These three make sure the run really reached both states; otherwise accepting the blob would
  // prove nothing.
  ASSERT_EQ(a.noise.period, 4);
  ASSERT_GE(a.noise.timer, a.noise.period);
  ASSERT_LT(a.dmc_addr, 0xC000);
  EXPECT_TRUE(cyc_apu_voice_state_valid(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
  EXPECT_TRUE(cyc_apu_voice_state_set(v.get(), blob.data(), CYC_APU_VOICE_STATE_SIZE));
}
