// Saved output states come from files: whatever is accepted must leave an output path
// that keeps producing samples in bounded time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool powered = false;
  if (!powered) {
    apu_power_on();
    powered = true;
  }
  const int rates[4] = {44100, 48000, 32000, 8000};
  const uint8_t mode = size ? data[0] : 0;
  apu_set_audio_synthesis(mode & 1);
  apu_audio_enable(true, rates[(mode >> 1) & 3]);
  // Short inputs are padded so the validator sees full-size states too.
  std::vector<uint8_t> state(AUDIO_OUTPUT_STATE_SIZE, 0);
  uint64_t template_size = apu_output_save(state.data(), state.size());
  if (size > 1) std::memcpy(state.data(), data + 1, size - 1 < template_size ? size - 1 : template_size);
  const uint64_t use = (mode & 0x80) ? state.size() : (size ? size - 1 : 0);
  if (apu_output_load(state.data(), use, true)) {
    for (int i = 0; i < 20000; ++i) apu_debug_synthesis_level((i / 50) & 1 ? 0.3 : 0.0);
    int16_t buf[4096];
    while (apu_audio_read(buf, 4096) == 4096) {}
  }
  return 0;
}
