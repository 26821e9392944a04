// Voice state blobs come from outside: whatever the loader accepts must leave a voice that
// runs and produces samples in bounded time, and a refused blob must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hardware/apu_voice.h"

namespace {

uint8_t fetch(void*, uint16_t address) { return static_cast<uint8_t>(address * 7); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cyc_apu_voice* voice = cyc_apu_voice_new(48000, fetch, nullptr);
  static std::vector<uint8_t> base(CYC_APU_VOICE_STATE_SIZE);
  static bool ready = false;
  if (!voice) return 0;
  if (!ready) {
    const cyc_apu_voice_write w[] = {{0, 0x4015, 0x1F}, {0, 0x4000, 0xBF}, {0, 0x4003, 0x08},
                                     {0, 0x4010, 0x4F}, {0, 0x4013, 0x10}, {2, 0x4015, 0x1F}};
    cyc_apu_voice_run(voice, w, 6, 30000, 31);
    cyc_apu_voice_state_get(voice, base.data(), CYC_APU_VOICE_STATE_SIZE);
    ready = true;
  }
  // The input overwrites a valid blob from its start (first byte: where to start, x 256),
  // so damage lands in every part of it; a first byte with the top bit set keeps the size.
  std::vector<uint8_t> blob = base;
  const size_t at = size ? (data[0] & 0x7F) * 256u * 2u : 0;
  if (size > 1 && at < blob.size()) {
    const size_t n = size - 1 < blob.size() - at ? size - 1 : blob.size() - at;
    std::memcpy(blob.data() + at, data + 1, n);
  }
  const uint32_t use = (size && (data[0] & 0x80)) ? static_cast<uint32_t>(size) : CYC_APU_VOICE_STATE_SIZE;
  std::vector<uint8_t> before(CYC_APU_VOICE_STATE_SIZE), after(CYC_APU_VOICE_STATE_SIZE);
  cyc_apu_voice_state_get(voice, before.data(), CYC_APU_VOICE_STATE_SIZE);
  const bool valid = cyc_apu_voice_state_valid(voice, blob.data(), use);
  const bool loaded = cyc_apu_voice_state_set(voice, blob.data(), use);
  if (valid != loaded) __builtin_trap();
  if (!loaded) {
    cyc_apu_voice_state_get(voice, after.data(), CYC_APU_VOICE_STATE_SIZE);
    if (before != after) __builtin_trap();
    return 0;
  }
  cyc_apu_voice_run(voice, nullptr, 0, 3000, 31);
  int16_t buf[4096];
  for (int i = 0; i < 64 && cyc_apu_voice_read(voice, buf, 4096) == 4096; ++i) {}
  // Back to a known state for the next input.
  cyc_apu_voice_state_set(voice, base.data(), CYC_APU_VOICE_STATE_SIZE);
  return 0;
}
