// Voices borrow the single sound unit: entering saves the live apu and audio records, the mute
// mask and the deferred-operation state and loads the voice's copies; leaving stores the voice's
// copies back and restores the machine's. While borrowed, the board's level is not mixed in.
#include "hardware/apu_voice.h"

#include <cstring>
#include <new>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"

struct cyc_apu_voice {
  apu_record apu;
  audio_record audio;
  uint32_t rate;
  cyc_apu_voice_fetch_fn fetch;
  void* user;
  uint32_t mute;
  uint32_t dma_stalls;
};

namespace {

constexpr uint32_t HEADER = 12;
static_assert(HEADER + sizeof(apu_record) + AUDIO_OUTPUT_STATE_SIZE == CYC_APU_VOICE_STATE_SIZE);

constexpr uint16_t NOISE_NTSC[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
constexpr uint16_t NOISE_PAL[16] = {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778};

struct saved_unit {
  apu_record apu;
  audio_record audio;
  uint32_t mute;
  uint8_t active;
  uint32_t pending;
  int32_t deadline;
};
saved_unit machine_unit;  // 68 KB: kept off the stack

bool refused() { return voice_busy || hw_isolated; }

void enter(cyc_apu_voice* v) {
  apu_operation_sync();
  machine_unit.apu = apu;
  machine_unit.audio = audio;
  machine_unit.mute = audio_mute_mask;
  machine_unit.active = apu_operation_active;
  machine_unit.pending = apu_operation_pending;
  machine_unit.deadline = apu_operation_deadline;
  apu = v->apu;
  audio = v->audio;
  audio_mute_mask = v->mute;
  apu_operation_active = 0;
  apu_operation_pending = 0;
  apu_operation_deadline = 1;
  voice_busy = 1;
}

void leave(cyc_apu_voice* v) {
  v->apu = apu;
  v->audio = audio;
  v->mute = audio_mute_mask;
  apu = machine_unit.apu;
  audio = machine_unit.audio;
  audio_mute_mask = machine_unit.mute;
  apu_operation_active = machine_unit.active;
  apu_operation_pending = machine_unit.pending;
  apu_operation_deadline = machine_unit.deadline;
  voice_busy = 0;
}

// One unit cycle with the DMC's sample DMA served through the callback: the cycles a fetch
// takes in the machine (halt, dummy, alignment to a get cycle) pass the same way here, and in the
// machine's order: the DMA step of a cycle comes before the unit's own cycle, so a byte fetched on
// a get cycle is already in the buffer when the output unit takes the next byte in that cycle.
void voice_cycle(cyc_apu_voice* v) {
  const bool dma = apu.dmc_dma && (apu.dmc_playing || apu.implicit_abort);
  if (dma && !apu.dmc_dma_halt && apu.put == 0) {
    apu_dmc_deliver(v->fetch ? v->fetch(v->user, apu.dmc_addr) : 0);
    v->dma_stalls = 0;
  } else if (dma) {
    if (!(apu.dmc_dma_halt && v->dma_stalls == 0)) apu.dmc_dma_halt = 0;
    ++v->dma_stalls;
  } else {
    v->dma_stalls = 0;
  }
  if (apu.dmc_dma) apu.implicit_abort = 0;
  apu_cycle_run();
}

inline bool flag(uint8_t b) { return b <= 1; }

bool in_table(uint16_t v, const uint16_t* t, int n) {
  for (int i = 0; i < n; ++i)
    if (t[i] == v) return true;
  return false;
}

// The sound-unit record of a blob: every flag 0 or 1, every counter, index and period in range.
bool apu_record_valid(const apu_record& a) {
  const uint8_t flags[] = {a.put,
                           a.five_step,
                           a.irq_inhibit,
                           a.quarter,
                           a.half,
                           a.frame_irq,
                           a.frame_irq_clear,
                           a.frame_irq_out,
                           a.dmc_irq_enable,
                           a.dmc_loop,
                           a.dmc_irq,
                           a.dmc_silent,
                           a.dmc_have_buffer,
                           a.dmc_out_silent,
                           a.dmc_playing,
                           a.dmc_enable,
                           a.implicit_abort,
                           a.implicit_abort_armed,
                           a.dmc_dma,
                           a.dmc_dma_halt,
                           a.oam_dma,
                           a.oam_dma_first,
                           a.oam_dma_halt,
                           a.oam_dma_aligned,
                           a.strobe,
                           a.strobed,
                           a.pulse[0].env_start,
                           a.pulse[0].sweep_reload,
                           a.pulse[1].env_start,
                           a.pulse[1].sweep_reload,
                           a.triangle.linear_reload,
                           a.noise.env_start};
  for (uint8_t f : flags)
    if (!flag(f)) return false;
  for (const apu_length_unit& l : a.len)
    if (!flag(l.halt) || !flag(l.reload) || !flag(l.enabled) || l.count > 254 || l.reload_value > 254) return false;
  if (a.reset_delay != 255 && a.reset_delay > 4) return false;
  if (a.counter > 41566) return false;
  const bool pal = hw_region_timing.pal != 0;
  const uint16_t rate_lo = pal ? 50 : 54, rate_hi = pal ? 398 : 428;
  if ((a.dmc_rate & 1) || a.dmc_rate < rate_lo || a.dmc_rate > rate_hi) return false;
  if ((a.dmc_timer & 1) || a.dmc_timer < 2 || a.dmc_timer > 1022) return false;
  if (a.dmc_bits < 1 || a.dmc_bits > 8 || a.dmc_level > 127) return false;
  if (a.dmc_sample_len > 4081 || a.dmc_bytes > 4081) return false;
  // The sample address starts at $C000 or above; a playing sample wraps from $FFFF to $8000.
  if (a.dmc_sample_addr < 0xC000 || a.dmc_addr < 0x8000) return false;
  if (a.dmc_enable_delay > 6 || a.dmc_start_delay > 2 || a.dmc_dma_cooldown > 2) return false;
  if (a.shift_delay[0] > 2 || a.shift_delay[1] > 2) return false;
  for (const apu_pulse& p : a.pulse)
    if (p.period > 2047 || p.timer > 2047 || p.step > 7 || p.env_divider > 15 || p.env_decay > 15 ||
        p.sweep_divider > 7)
      return false;
  const apu_triangle& t = a.triangle;
  if (t.period > 2047 || t.timer > 2047 || t.step > 31 || t.linear > 127 || t.out > 15) return false;
  const apu_noise& n = a.noise;
  // The timer may still count down from a longer period written before.
  if (!in_table(n.period, pal ? NOISE_PAL : NOISE_NTSC, 16) || n.timer >= NOISE_NTSC[15]) return false;
  if (n.lfsr > 0x7FFF || n.env_divider > 15 || n.env_decay > 15 || n.reserved_131 != 0) return false;
  if (a.reserved_55 != 0) return false;
  return true;
}

struct blob_header {
  uint32_t version;
  uint32_t rate;
  uint8_t mute;
  uint8_t zero[3];
};
static_assert(sizeof(blob_header) == HEADER);

// Checks a blob while the voice holds the unit (the output state is checked against it).
bool blob_valid(const cyc_apu_voice* v, const uint8_t* b, uint32_t size) {
  if (!b || size != CYC_APU_VOICE_STATE_SIZE) return false;
  blob_header h;
  std::memcpy(&h, b, sizeof h);
  if (h.version != 1 || h.rate != v->rate || h.mute > 31 || h.zero[0] || h.zero[1] || h.zero[2]) return false;
  apu_record a;
  std::memcpy(&a, b + HEADER, sizeof a);
  if (!apu_record_valid(a)) return false;
  const uint8_t* out = b + HEADER + sizeof(apu_record);
  double cps;
  std::memcpy(&cps, out + 24, sizeof cps);
  if (cps != cyc_cpu_hz() / v->rate) return false;
  return apu_output_load(out, AUDIO_OUTPUT_STATE_SIZE, false);
}

}  // namespace

cyc_apu_voice* cyc_apu_voice_new(uint32_t rate, cyc_apu_voice_fetch_fn fetch, void* user) {
  if (rate < 1 || rate > CYC_APU_VOICE_MAX_RATE || refused()) return nullptr;
  cyc_apu_voice* v = new (std::nothrow) cyc_apu_voice;
  if (!v) return nullptr;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->rate = rate;
  v->fetch = fetch;
  v->user = user;
  // A freshly powered unit, as at console power-on.
  apu_record& a = v->apu;
  a.put = 1;
  a.reset_delay = 255;
  a.dmc_timer = 1022;
  a.dmc_rate = hw_region_timing.pal ? 398 : 428;
  a.dmc_addr = a.dmc_sample_addr = 0xC000;
  a.dmc_sample_len = 1;
  a.dmc_bits = 8;
  a.dmc_silent = 1;
  a.dmc_out_silent = 1;
  a.noise.lfsr = 1;
  a.noise.period = 4;
  a.triangle.out = 15;
  v->audio.level_dirty = 1;
  enter(v);
  apu_audio_enable(true, static_cast<int>(rate));
  leave(v);
  return v;
}

void cyc_apu_voice_free(cyc_apu_voice* voice) {
  if (voice_busy) return;
  delete voice;
}

bool cyc_apu_voice_run(cyc_apu_voice* v, const cyc_apu_voice_write* writes, uint32_t count, uint32_t cycles,
                       uint32_t enable_mask) {
  if (!v || refused() || count > CYC_APU_VOICE_MAX_WRITES || (count && !writes)) return false;
  if (cycles < 1 || cycles > CYC_APU_VOICE_MAX_CYCLES || enable_mask > 31) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const cyc_apu_voice_write& w = writes[i];
    if (w.address < 0x4000 || w.address > 0x4017 || w.address == 0x4014 || w.address == 0x4016) return false;
    if (w.cycle >= cycles || (i && w.cycle < writes[i - 1].cycle)) return false;
  }
  enter(v);
  if (audio_mute_mask != (~enable_mask & 31u)) audio.level_dirty = 1;
  audio_mute_mask = ~enable_mask & 31u;
  uint32_t next = 0;
  for (uint32_t c = 0; c < cycles; ++c) {
    while (next < count && writes[next].cycle == c) {
      apu_write(writes[next].address, writes[next].value);
      ++next;
    }
    voice_cycle(v);
  }
  leave(v);
  return true;
}

uint32_t cyc_apu_voice_read(cyc_apu_voice* v, int16_t* buffer, uint32_t count) {
  if (!v || !buffer || refused()) return 0;
  enter(v);
  const uint32_t n = apu_audio_read(buffer, count);
  leave(v);
  return n;
}

uint32_t cyc_apu_voice_state_size() { return CYC_APU_VOICE_STATE_SIZE; }

bool cyc_apu_voice_state_get(cyc_apu_voice* v, void* buffer, uint32_t size) {
  if (!v || !buffer || size != CYC_APU_VOICE_STATE_SIZE || refused()) return false;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  blob_header h{};
  h.version = 1;
  h.rate = v->rate;
  h.mute = static_cast<uint8_t>(v->mute & 31);
  std::memcpy(b, &h, sizeof h);
  std::memcpy(b + HEADER, &v->apu, sizeof v->apu);
  enter(v);
  apu_output_save(b + HEADER + sizeof(apu_record), AUDIO_OUTPUT_STATE_SIZE);
  leave(v);
  return true;
}

bool cyc_apu_voice_state_valid(cyc_apu_voice* v, const void* blob, uint32_t size) {
  if (!v || refused()) return false;
  enter(v);
  const bool ok = blob_valid(v, static_cast<const uint8_t*>(blob), size);
  leave(v);
  return ok;
}

bool cyc_apu_voice_state_set(cyc_apu_voice* v, const void* blob, uint32_t size) {
  if (!v || refused()) return false;
  const uint8_t* b = static_cast<const uint8_t*>(blob);
  enter(v);
  const bool ok = blob_valid(v, b, size);
  if (ok) {
    blob_header h;
    std::memcpy(&h, b, sizeof h);
    std::memcpy(&apu, b + HEADER, sizeof apu);
    audio_mute_mask = h.mute;
    apu_output_load(b + HEADER + sizeof(apu_record), AUDIO_OUTPUT_STATE_SIZE, true);
    audio.level_dirty = 1;
    v->dma_stalls = 0;
  }
  leave(v);
  return ok;
}
