// Whole test cartridges run three ways: the sound unit clocked every cycle, deferred with
// catch-up (which also takes constant-output spans), each with both synthesis modes. The
// sound state, the samples and the machine hash must agree at every frame end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// Entry f of states and of hashes belongs to the same frame end. A run that fails to load returns
// with everything empty.
struct run_result {
  std::vector<std::vector<uint8_t>> states;  // apu bytes per frame end
  std::vector<uint64_t> hashes;              // bus record, RAM and processor per frame end
  std::vector<int16_t> samples;
  uint64_t spans = 0;
};

run_result run_image(const std::string& rel, bool deferred, int synthesis, int frames) {
  run_result r;
  const std::string path = std::string(CYC_TESTROMS) + "/" + rel;
  std::vector<uint8_t> image = read_test_image(path);
  if (image.size() < 16) {
    ADD_FAILURE() << "test cartridge not found: " << path;
    return r;
  }
  declare_prg_ram(image);
  if (cyc_load_ines(image.data(), image.size()) != 1) {
    ADD_FAILURE() << "image refused: " << path;
    return r;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  EXPECT_TRUE(cyc_apu_operation_select(deferred));
  apu_set_audio_synthesis(synthesis);
  cyc_audio_enable(44100);
  int16_t buf[4096];
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    // Reads chunks until none are left, so a frame's samples are collected before the next frame
    // runs.
    uint32_t n;
    while ((n = cyc_audio_read(buf, 4096)) > 0) r.samples.insert(r.samples.end(), buf, buf + n);
    // FNV-1a over the whole of hw and then the first 20 bytes of cpu, in one running value; the
    // pointer comparison below picks the length for each.
    uint64_t h = 1469598103934665603ull;
    for (const uint8_t* b : {reinterpret_cast<const uint8_t*>(&hw), reinterpret_cast<const uint8_t*>(&cpu)})
      for (size_t i = 0; i < (b == reinterpret_cast<const uint8_t*>(&hw) ? sizeof hw : 20); ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    r.hashes.push_back(h);
    uint64_t size = 0;
    // apu_state_ptr fills in size, so it must run before p + size is formed. The bytes are copied
    // because the next frame changes the state.
    const uint8_t* p = static_cast<const uint8_t*>(apu_state_ptr(&size));
    r.states.emplace_back(p, p + size);
  }
  r.spans = apu_native_event_spans;
  return r;
}

}  // namespace

TEST(ApuEquivalence, DeferredEqualsEveryCycleOnTestCartridges) {
  const char* images[] = {"apu_test/apu_test.nes", "apu_test/rom_singles/7-dmc_basics.nes",
                          "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", "read_joy3/count_errors.nes",
                          "apu_reset/len_ctrs_enabled.nes"};
  for (const char* image : images)
    for (int synthesis : {0, 1}) {
      SCOPED_TRACE(testing::Message() << image << " synthesis " << synthesis);
      const run_result direct = run_image(image, false, synthesis, 150);
      const run_result deferred = run_image(image, true, synthesis, 150);
      // Guards the indexing below. Two failed loads also have equal sizes (0 and 0); the sample
      // count further down catches them.
      ASSERT_EQ(direct.states.size(), deferred.states.size());
      for (size_t f = 0; f < direct.states.size(); ++f) {
        ASSERT_EQ(direct.states[f], deferred.states[f]) << "frame " << f;
        ASSERT_EQ(direct.hashes[f], deferred.hashes[f]) << "frame " << f;
      }
      // 150 frames at about 60 per second are 2.5 seconds, or roughly 110,000 samples at 44100 Hz,
      // so 60000 leaves room and still rules out two empty streams.
      ASSERT_GT(direct.samples.size(), 60000u);
      EXPECT_TRUE(direct.samples == deferred.samples);
      // From the second pair on, a direct run follows a deferred one in the same process, so 0
      // holds only if the span count starts afresh for each run.
      EXPECT_EQ(direct.spans, 0u);
      EXPECT_GT(deferred.spans, 100u);
    }
}
