/*
 * Steps an NES sound unit one cycle at a time, along with the controller ports and the sprite and
 * sample DMA that share its read/write parity. apu_cycle_run is the reference step;
 * apu_constant_advance and silent_advance must leave the same state as that many single steps. In
 * deferred mode apu_native_interval_run only adds to a debt of cycles, which apu_operation_sync
 * later pays in order. Register writes, status reads and DMA steps therefore settle the debt
 * before they touch the shared `apu` record. set_deadline then works out how soon something the
 * processor could notice may happen.
 */
#include "hardware/hw_apu.h"

#include <cfenv>
#include <cstring>

#include "hardware/hw_audio.h"
#include "hardware/pending_cart.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"

apu_record apu;

uint8_t apu_operation_active;
// Cycles owed but not yet run. While this is non-zero the `apu` record lags behind the processor,
// so a direct read of it can be stale.
uint32_t apu_operation_pending;
// How many cycles may pass before the debt has to be paid; 1 means no useful delay. Code that
// changes the record from outside sets it to 1, because the distance computed earlier no longer
// holds.
int32_t apu_operation_deadline = 1;

// Counts the cycles that were stepped singly or crossed by silent_advance. Cycles covered by
// constant-output spans go to apu_native_event_cycles instead.
uint64_t hr_apu_calls;
uint64_t hr_apu_iv_cycles;
uint64_t hr_audio_cycles;
uint64_t apu_native_event_cycles;
uint64_t apu_native_event_spans;

// One list gives the hash/dump table and the layout checks, so they cannot drift.
// clang-format off
#define APU_FIELD_LIST(X)                                                                    \
  X(put, 0, 1) X(five_step, 1, 1) X(irq_inhibit, 2, 1) X(reset_delay, 3, 1) X(counter, 4, 2) \
  X(quarter, 6, 1) X(half, 7, 1) X(frame_irq, 8, 1) X(frame_irq_clear, 9, 1)                 \
  X(frame_irq_out, 10, 1) X(len, 11, 20) X(reg, 31, 16) X(dmc_irq_enable, 47, 1)             \
  X(dmc_loop, 48, 1) X(dmc_irq, 49, 1) X(dmc_rate, 50, 2) X(dmc_timer, 52, 2)                \
  X(dmc_level, 54, 1) X(dmc_sample_addr, 56, 2) X(dmc_sample_len, 58, 2) X(dmc_bytes, 60, 2) \
  X(dmc_addr, 62, 2) X(dmc_buffer, 64, 1) X(dmc_shifter, 68, 1) X(dmc_have_buffer, 67, 1)    \
  X(dmc_out_silent, 69, 1) X(dmc_bits, 65, 1) X(dmc_silent, 66, 1) X(dmc_playing, 70, 1)     \
  X(dmc_enable, 71, 1) X(dmc_enable_delay, 72, 1) X(dmc_start_delay, 73, 1)                  \
  X(dmc_dma_cooldown, 74, 1) X(implicit_abort, 75, 1) X(implicit_abort_armed, 76, 1)         \
  X(dmc_dma, 77, 1) X(dmc_dma_halt, 78, 1) X(oam_dma, 79, 1) X(oam_dma_first, 80, 1)         \
  X(oam_dma_halt, 81, 1) X(oam_dma_aligned, 82, 1) X(oam_dma_page, 83, 1)                    \
  X(oam_dma_index, 84, 1) X(oam_dma_value, 85, 1) X(strobe, 86, 1) X(strobed, 87, 1)         \
  X(shift, 88, 2) X(shift_delay, 90, 2) X(buttons, 92, 2)
// clang-format on

#define APU_FIELD_ROW(name, off, count) {#name, offsetof(apu_record, name), sizeof(apu_record::name)},
// The rows are hashed in list order, which is not offset order (dmc_shifter at 68 precedes
// dmc_have_buffer at 67), so moving a row changes every hash. The pulse, triangle and noise
// records have no rows and do not take part in the hash or the dump.
const cyc_unit_field apu_fields[49] = {APU_FIELD_LIST(APU_FIELD_ROW)};
#undef APU_FIELD_ROW

// Pins each listed field to a fixed offset and size, so a changed record layout stops the build
// rather than silently altering dumps and hashes.
#define APU_FIELD_CHECK(name, off, count)                    \
  static_assert(offsetof(apu_record, name) == (off), #name); \
  static_assert(sizeof(apu_record::name) == (count), #name);
APU_FIELD_LIST(APU_FIELD_CHECK)
#undef APU_FIELD_CHECK

namespace {

// Indexed by the top five bits of a length write: 0x08 >> 3 is 1, which loads 254.
constexpr uint8_t LENGTH_TABLE[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                      12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// One bit per sequencer step, highest bit first. 0x40 is high only at step 1, while 0x9F is high
// at step 0 and steps 3 to 7.
constexpr uint8_t DUTY[4] = {0x40, 0x60, 0x78, 0x9F};
// Periods in unit cycles. The noise timer reloads with period - 1 and spends one cycle at zero,
// which gives exactly the listed length.
constexpr uint16_t NOISE_NTSC[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
constexpr uint16_t NOISE_PAL[16] = {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778};
// Also in unit cycles, although the timer moves only on get cycles: it drops by two each time, so
// 428 takes 214 get cycles. Every entry is even, which keeps the timer on the path to its reload
// at 2.
constexpr uint16_t DMC_NTSC[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
constexpr uint16_t DMC_PAL[16] = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50};

// Frame-counter event counts per region: quarter 1, half 2, quarter 3, the three
// 4-step IRQ points (the last one ends the period), the 5-step clock and its end.
struct frame_table {
  // Values are compared with the counter after its increment. end4 and end5 set the counter back
  // to 0 and so are the period lengths.
  uint16_t q1, h2, q3, irq_a, irq_b, end4, clock5, end5;
};
constexpr frame_table FRAME_NTSC = {7457, 14913, 22371, 29828, 29829, 29830, 37281, 37282};
constexpr frame_table FRAME_PAL = {8313, 16627, 24939, 33252, 33253, 33254, 41565, 41566};

// Bulk runner's NTSC event list (the PAL table above serves both).
constexpr uint32_t FRAME_EVENTS[6] = {7457, 14913, 22371, 29828, 29829, 29830};
static_assert(FRAME_EVENTS[5] == FRAME_NTSC.end4);

uint8_t operation_eligible;
// Set while the debt is being paid, so a nested apu_operation_sync returns at once instead of
// starting a second loop over a half-updated record.
uint8_t operation_running;
const char* operation_decline = "not_powered";

inline bool region_pal() { return hw_region_timing.pal != 0; }
// Parity as 0/1 whatever byte a loaded record holds.
inline uint32_t put_bit() { return apu.put ? 1u : 0u; }
inline const frame_table& frames() { return region_pal() ? FRAME_PAL : FRAME_NTSC; }

inline void catch_up_if_due() { apu_catch_up_if_due(); }

// Only marks a load as pending. The count changes later in the cycle, where a length clock falling
// on the same cycle decides whether the load survives. A disabled channel ignores the write.
inline void length_load(int ch, uint8_t value) {
  apu_length_unit& l = apu.len[ch];
  if (l.enabled) {
    l.reload = 1;
    l.reload_value = LENGTH_TABLE[value >> 3];
  }
}

// Gives the period the sweep would move to; the result also mutes the channel when it passes 2047,
// even with the sweep switched off. With period 100 and shift 2 the change is 25: upward gives
// 125, downward gives 74 on channel 0 and 75 on channel 1. Channel 0 subtracts one more, so it
// needs the clamp to 0.
inline uint32_t pulse_target(int ch) {
  const apu_pulse& p = apu.pulse[ch];
  const uint8_t r = apu.reg[1 + 4 * ch];
  const uint32_t change = p.period >> (r & 7);
  if (r & 0x08) {
    if (ch == 0) return p.period >= change + 1 ? p.period - change - 1 : 0;
    return p.period - change;
  }
  return p.period + change;
}

inline uint8_t pulse_volume(int ch) {
  const uint8_t r = apu.reg[4 * ch];
  return (r & 0x10) ? (r & 15) : (apu.pulse[ch].env_decay & 15);  // masked: a loaded record may hold anything
}

inline uint8_t noise_volume() {
  const uint8_t r = apu.reg[12];
  return (r & 0x10) ? (r & 15) : (apu.noise.env_decay & 15);
}

// Steps 0 to 15 fall from 15 to 0 and steps 16 to 31 rise from 0 to 15, so 0 and 15 are each held
// for two steps.
inline uint8_t triangle_out_for(uint8_t step) { return step < 16 ? 15 - step : step - 16; }

// Tells whether a step of this pulse could alter the mix. The duty phase is ignored, so a true
// result may only shorten a span, not make one too long.
inline bool pulse_audible(int ch) {
  return apu.len[ch].count != 0 && apu.pulse[ch].period >= 8 && pulse_target(ch) < 2048 && pulse_volume(ch) != 0 &&
         !(audio_mute_mask & (1u << ch));
}

inline bool noise_sounding() { return apu.len[3].count != 0 && noise_volume() != 0 && !(audio_mute_mask & 8u); }

inline bool triangle_running() { return apu.len[2].count != 0 && apu.triangle.linear != 0; }

// A start flag restarts the decay at 15 and uses up this clock. Otherwise the divider passes
// through zero once every (reg & 15) + 1 clocks and lowers the decay by one; at 0 it stays there
// unless bit 5 asks for a loop back to 15.
inline void envelope_clock(uint8_t& start, uint8_t& divider, uint8_t& decay, uint8_t reg) {
  if (start) {
    start = 0;
    decay = 15;
    divider = reg & 15;
  } else if (divider == 0) {
    divider = reg & 15;
    if (decay)
      --decay;
    else if (reg & 0x20)
      decay = 15;
  } else {
    --divider;
  }
}

inline void quarter_clock() {
  envelope_clock(apu.pulse[0].env_start, apu.pulse[0].env_divider, apu.pulse[0].env_decay, apu.reg[0]);
  envelope_clock(apu.pulse[1].env_start, apu.pulse[1].env_divider, apu.pulse[1].env_decay, apu.reg[4]);
  envelope_clock(apu.noise.env_start, apu.noise.env_divider, apu.noise.env_decay, apu.reg[12]);
  apu_triangle& t = apu.triangle;
  if (t.linear_reload)
    t.linear = apu.reg[8] & 0x7F;
  else if (t.linear)
    --t.linear;
  // The reload flag is dropped after it has been used, and only while the control bit is clear.
  // With the bit set, the linear counter is reloaded on every quarter clock and does not run down.
  if (!(apu.reg[8] & 0x80)) t.linear_reload = 0;
}

inline void sweep_clock() {
  for (int ch = 0; ch < 2; ++ch) {
    apu_pulse& p = apu.pulse[ch];
    const uint8_t r = apu.reg[1 + 4 * ch];
    // The target is taken from the period before this clock changes it. The divider test below
    // likewise uses the old divider, so the period moves on the clock that finds zero and the
    // reload follows.
    const uint32_t target = pulse_target(ch);
    if (p.sweep_divider == 0 && (r & 0x80) && (r & 7) != 0 && p.period > 7 && target <= 2047)
      p.period = static_cast<uint16_t>(target);
    if (p.sweep_divider == 0 || p.sweep_reload) {
      p.sweep_divider = (r >> 4) & 7;
      p.sweep_reload = 0;
    } else {
      --p.sweep_divider;
    }
  }
}

inline void length_clock() {
  for (apu_length_unit& l : apu.len) {
    // A pending load meeting a length clock takes effect only on a counter at zero. There the flag
    // stays set, which also blocks the decrement below, and the next cycle writes the same value
    // again. On a running counter the load is lost and the count drops as usual.
    if (l.reload) {
      if (l.count == 0)
        l.count = l.reload_value;  // stays pending: applied again next cycle
      else
        l.reload = 0;  // the clock wins
    }
    if (l.enabled && l.count && !l.reload && !l.halt) --l.count;
    if (!l.enabled) l.count = 0;
  }
}

inline void refresh_halts() {
  apu.len[0].halt = (apu.reg[0] >> 5) & 1;
  apu.len[1].halt = (apu.reg[4] >> 5) & 1;
  // The triangle keeps its halt flag in bit 7; the other three channels use bit 5.
  apu.len[2].halt = (apu.reg[8] >> 7) & 1;
  apu.len[3].halt = (apu.reg[12] >> 5) & 1;
}

inline void noise_shift() {
  const uint16_t l = apu.noise.lfsr;
  // Feedback is bit 0 xor bit 1, or bit 6 in short mode, and enters at bit 14. From 1 in long mode
  // the next value is 0x4000. A register of zero would feed back zero forever, so it has to start
  // non-zero.
  const uint16_t fb = (l ^ (l >> ((apu.reg[14] & 0x80) ? 6 : 1))) & 1;
  apu.noise.lfsr = static_cast<uint16_t>((l >> 1) | (fb << 14));
}

inline void dmc_request_reload() {
  // apu_dmc_deliver sets the cooldown to 2 and dmc_output_get_cycle lowers it after calling here,
  // so only the first get cycle after a fetch loses its request.
  if (!apu.dmc_dma && apu.dmc_dma_cooldown == 2) {
    // Dropped: a fetch has only just completed.
  } else if (!apu.dmc_dma) {
    apu.dmc_dma = 1;
    apu.dmc_dma_halt = 1;
  }
  if (apu.implicit_abort_armed) {
    apu.implicit_abort = 1;
    apu.implicit_abort_armed = 0;
  }
}

inline void dmc_output_get_cycle() {
  // Runs on get cycles only, hence the step of two. The output clock is the exact match on 2; an
  // odd value skips past it and keeps wrapping.
  const uint16_t t = apu.dmc_timer;
  apu.dmc_timer = static_cast<uint16_t>(t - 2);
  if (t == 2) {
    apu.dmc_timer = apu.dmc_rate;
    if (!apu.dmc_out_silent) {
      if (apu.dmc_shifter & 1) {
        // The level moves by two within 0 to 127. 125 may rise to 127 but 126 stays, and 2 may
        // fall to 0 but 1 stays.
        if (apu.dmc_level <= 125) apu.dmc_level += 2;
      } else if (apu.dmc_level > 1) {
        apu.dmc_level -= 2;
      }
    }
    apu.dmc_shifter >>= 1;
    if (apu.dmc_bits == 1) {
      apu.dmc_bits = 8;
      // At the end of eight bits the buffered byte moves to the shifter and frees the buffer. An
      // empty buffer makes the next eight bits leave the level alone, though the bit counter keeps
      // running.
      apu.dmc_out_silent = apu.dmc_have_buffer ? 0 : 1;
      if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
      }
      // The request is made after the buffer has been emptied, so the fetched byte has a free
      // place to land.
      if (apu.dmc_bytes != 0 || apu.implicit_abort_armed) {
        dmc_request_reload();
        apu.dmc_silent = 0;
      } else {
        apu.dmc_silent = 1;
      }
    } else {
      --apu.dmc_bits;
    }
  }
  if (apu.dmc_dma_cooldown) apu.dmc_dma_cooldown = apu.dmc_dma_cooldown > 2 ? apu.dmc_dma_cooldown - 2 : 0;
}

inline bool length_reload_pending() {
  return apu.len[0].reload | apu.len[1].reload | apu.len[2].reload | apu.len[3].reload;
}

inline uint16_t period_end() { return apu.five_step ? frames().end5 : frames().end4; }

// Nothing will change in the next cycles except what a constant-output span
// advances arithmetically.
inline bool quiet_state() {
  // Each term is something apu_cycle_run would act on in the next cycle and a span would skip. The
  // counter test also protects timer_span: switching from five-step to four-step can leave the
  // counter beyond the shorter period, where no later event exists to measure to.
  return audio.enabled && !apu.dmc_enable_delay && !apu.dmc_start_delay && !apu.strobe && !apu.implicit_abort &&
         apu.dmc_level == audio.mixed_dmc_level && apu.reset_delay >= 128 && !apu.shift_delay[0] &&
         !apu.shift_delay[1] && !apu.quarter && !apu.half && !audio.level_dirty && !apu.strobed &&
         !apu.frame_irq_clear && !apu.dmc_dma_cooldown && !apu.dmc_dma && !apu.oam_dma && !length_reload_pending() &&
         apu.counter < period_end();
}

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Cycles (at most cap) before the frame counter's next event or the DMC timer's next output
// clock, whichever comes first.
uint32_t timer_span(uint32_t cap) {
  // Requires the counter to be below the period end, which quiet_state and silent_state check;
  // otherwise the subtraction below would wrap.
  const frame_table& f = frames();
  const uint16_t c = apu.counter;
  uint32_t next;
  if (c < f.q1)
    next = f.q1;
  else if (c < f.h2)
    next = f.h2;
  else if (c < f.q3)
    next = f.q3;
  else if (!apu.five_step)
    next = c < f.irq_a ? f.irq_a : (c < f.irq_b ? f.irq_b : f.end4);
  else
    next = c < f.clock5 ? f.clock5 : f.end5;
  // Stops one cycle short, leaving the event itself to apu_cycle_run. From counter 7000 the next
  // NTSC event is 7457, so the span is 456 and ends at 7456.
  uint32_t span = min_u32(cap, next - c - 1);

  if (!(apu.dmc_timer & 1)) {
    const uint32_t t = apu.dmc_timer ? apu.dmc_timer : 65536u;
    // The output clock is get cycle number t / 2. With a timer of 8 that is cycle 7 when the next
    // cycle is a get, and cycle 8 when it is a put, so the span may be 6 or 7. A timer of zero has
    // to wrap first and counts as 65536.
    span = min_u32(span, t - 2 + put_bit());
  }
  return span;
}

// Longest span (at most cap) over which the mixed level cannot change.
uint32_t constant_span(uint32_t cap, bool native) {
  // Each channel that can be heard limits the span to the cycles before its next step. Pulses step
  // on get cycles only, so a timer of 5 allows 10 cycles, or 11 if a put cycle comes first. Silent
  // channels set no limit, since their steps do not reach the mix.
  uint32_t span = timer_span(cap);
  for (int ch = 0; ch < 2; ++ch)
    if (pulse_audible(ch)) span = min_u32(span, put_bit() + 2u * apu.pulse[ch].timer);
  const apu_triangle& tri = apu.triangle;
  if (tri.period > 1) {
    // The output has fallen behind the step, so the very next cycle would change the level. With a
    // period of 0 or 1 the output is frozen and the triangle sets no limit.
    if (tri.out != triangle_out_for(tri.step)) return 0;
    if (triangle_running()) span = min_u32(span, tri.timer);
  }
  if (noise_sounding()) span = min_u32(span, apu.noise.timer);

  if (native && audio.synthesis != 1 && !audio.unobserved) {
    // Keep box-average spans short of the next sample boundary.
    const double left = audio.cycles_per_sample - audio.box_position;
    uint32_t k = 1;
    // k is the cycle that reaches the sample boundary. With 40.3 cycles left k is 41 and the span
    // may cover 40. The huge-value branch avoids an overflowing conversion to 32 bits.
    if (left > 1.0) k = left >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(__builtin_ceil(left));
    if (k < 3) return 0;
    span = min_u32(span, k - 1);
  }
  return span;
}

// With the audio off the channel timers stand still, so between frame-counter events and DMC
// output clocks a cycle only moves the frame counter, the DMC timer and the parity (and
// copies the halt flags, which one copy settles).
inline bool silent_state() {
  // Unlike quiet_state this ignores the mixing cache, because no samples are produced while audio
  // is off.
  return !audio.enabled && !apu.dmc_enable_delay && !apu.dmc_start_delay && !apu.strobe && !apu.implicit_abort &&
         apu.reset_delay >= 128 && !apu.shift_delay[0] && !apu.shift_delay[1] && !apu.quarter && !apu.half &&
         !apu.strobed && !apu.frame_irq_clear && !apu.dmc_dma_cooldown && !apu.dmc_dma && !apu.oam_dma &&
         !length_reload_pending() && apu.counter < period_end();
}

void silent_advance(uint32_t n) {
  // Counts the get cycles among the next n. Five cycles hold three gets when a get comes first and
  // two when a put does.
  const uint32_t gets = (n - put_bit() + 1) / 2;
  apu.dmc_timer = static_cast<uint16_t>(apu.dmc_timer - 2 * gets);
  apu.counter = static_cast<uint16_t>(apu.counter + n);
  refresh_halts();
  if (n & 1) apu.put = apu.put ? 0 : 1;
}

inline void count_cycles(uint64_t n) {
  hr_apu_calls += n;
  if (audio.enabled) hr_audio_cycles += n;
}

// Finds the first cycle at which the unit could raise an interrupt or ask for a sample byte, at
// most 32768 ahead. Short-lived states such as a running DMA or a pending delay give 1, so they
// are followed cycle by cycle.
inline void set_deadline() {
  if (apu.dmc_enable_delay || apu.dmc_start_delay || apu.dmc_dma_cooldown || apu.implicit_abort ||
      apu.implicit_abort_armed || apu.dmc_dma || apu.oam_dma || apu.frame_irq_clear || apu.reset_delay < 128) {
    apu_operation_deadline = 1;
    return;
  }
  int64_t d = 32768;
  if (!apu.five_step && !apu.irq_inhibit) {
    const uint16_t a = frames().irq_a;
    d = apu.counter >= a ? 1 : a - apu.counter;
  }
  if (apu.dmc_bytes && !(apu.dmc_timer & 1)) {
    int64_t e = 1;
    // The cycle on which the output unit finishes its eighth bit and requests a byte. With 8 bits
    // left, rate and timer both 428 and a get cycle next, that is 7 * 428 + 427 = 3423.
    if (apu.dmc_bits)
      e = static_cast<int64_t>(apu.dmc_bits - 1) * apu.dmc_rate + put_bit() + (apu.dmc_timer ? apu.dmc_timer : 65536) -
          1;
    if (e < 1) e = 1;
    if (e < d) d = e;
  }
  apu_operation_deadline = static_cast<int32_t>(d);
}

}  // namespace

double apu_mixed_level() {
  // The DMC level is compared separately because dmc_output_get_cycle changes it without setting
  // level_dirty.
  if (audio.level_dirty || apu.dmc_level != audio.mixed_dmc_level) {
    uint8_t l[5];
    apu_channel_levels(l);
    audio.cached_level = static_cast<double>(audio.pulse_table[l[0] + l[1]]) +
                         static_cast<double>(audio.tnd_table[3 * l[2] + 2 * l[3] + l[4]]);
    audio.level_dirty = 0;
    audio.mixed_dmc_level = apu.dmc_level;
  }
  double level = audio.cached_level;
  // Cartridge sound is added on each call and kept out of the cached value, which covers only the
  // five built-in channels.
  if (!voice_busy) level += hw_cart_audio_level();
  return level;
}

void apu_channel_levels(uint8_t out[5]) {
  for (int ch = 0; ch < 2; ++ch) {
    const apu_pulse& p = apu.pulse[ch];
    const uint8_t duty = DUTY[apu.reg[4 * ch] >> 6];
    const bool high = (duty >> (7 - (p.step & 7))) & 1;
    out[ch] = (high && apu.len[ch].count && p.period >= 8 && pulse_target(ch) < 2048) ? pulse_volume(ch) : 0;
  }
  // A stopped triangle holds its last output instead of falling to zero, so its length counter is
  // not consulted here.
  out[2] = apu.triangle.out & 15;
  out[3] = (apu.len[3].count && !(apu.noise.lfsr & 1)) ? noise_volume() : 0;
  out[4] = apu.dmc_level & 0x7F;
  for (int i = 0; i < 5; ++i)
    if (audio_mute_mask & (1u << i)) out[i] = 0;
}

void apu_power_on() {
  // The unobserved setting is the one part of the audio state that survives power-on.
  const uint32_t keep = audio.unobserved;
  std::memset(&audio, 0, sizeof audio);
  audio.unobserved = keep;
  apu_operation_pending = 0;
  apu_operation_deadline = 1;
  operation_running = 0;
  // Deferred running is allowed only with round-to-nearest arithmetic, NTSC timing and a board
  // that does not need clocking each cycle. The first failing test supplies the reported reason.
  if (std::fegetround() != FE_TONEAREST)
    operation_decline = "rounding_mode";
  else if (region_pal())
    operation_decline = "region";
  else if (apu_board_cycle_clocked())
    operation_decline = "board";
  else
    operation_decline = nullptr;
  operation_eligible = operation_decline == nullptr;
  apu_operation_active = operation_eligible;
  if (!operation_decline) operation_decline = "none";

  std::memset(&apu, 0, sizeof apu);
  audio.level_dirty = 1;
  apu.put = 1;
  // Values of 128 and above mean that no frame-counter reset is pending.
  apu.reset_delay = 255;
  // An even start value, so steps of two arrive exactly at the reload on 2.
  apu.dmc_timer = 1022;
  apu.dmc_rate = region_pal() ? 398 : 428;
  apu.dmc_addr = apu.dmc_sample_addr = 0xC000;
  apu.dmc_sample_len = 1;
  apu.dmc_bits = 8;
  apu.dmc_silent = 1;
  apu.dmc_out_silent = 1;
  apu.noise.lfsr = 1;
  apu.noise.period = 4;
  apu.triangle.out = 15;
  apu_native_event_cycles = 0;
  apu_native_event_spans = 0;
}

void apu_cycle() {
  // Owed cycles come before this one; running it first would put events out of order.
  if (apu_operation_pending) apu_operation_sync();
  count_cycles(1);
  apu_cycle_run();
}

// The order of the phases matters: halt flags are copied after the length clock, and the parity
// flips last so that every phase sees the same get/put state. The debt is not checked here, so
// callers must have settled it.
void apu_cycle_run() {
  const bool get = apu.put == 0;

  // 1. Controller ports.
  if (apu.strobe) {
    apu.shift_delay[0] = apu.shift_delay[1] = 0;
    // Buttons are latched on one get cycle while the strobe is high. A port read clears `strobed`,
    // so the next get cycle latches them again.
    if (get && !apu.strobed) {
      apu.shift[0] = apu.buttons[0];
      apu.shift[1] = apu.buttons[1];
      apu.strobed = 1;
    }
  } else {
    for (int p = 0; p < 2; ++p)
      if (apu.shift_delay[p] && --apu.shift_delay[p] == 0) apu.shift[p] = static_cast<uint8_t>((apu.shift[p] << 1) | 1);
    if (get) apu.strobed = 0;
  }

  // 2. Frame-IRQ acknowledge and DMC start delay on put cycles; DMC output on get cycles.
  if (!get) {
    // A status read only asks for the acknowledge; the flags fall on the next put cycle. A second
    // read before then still sees the interrupt.
    if (apu.frame_irq_clear) {
      apu.frame_irq_out = 0;
      apu.frame_irq = 0;
      apu.frame_irq_clear = 0;
    }
    // Counts put cycles only. The decrement happens before the dmc_dma test, so the delay also
    // runs out when a fetch is already pending, and that fetch then serves instead.
    if (apu.dmc_start_delay && --apu.dmc_start_delay == 0 && !apu.dmc_dma) {
      apu.dmc_silent = 0;
      apu.dmc_dma = 1;
      apu.dmc_dma_halt = 1;
    }
  } else {
    dmc_output_get_cycle();
  }

  // 3. DMC enable delay.
  if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
    apu.dmc_playing = apu.dmc_enable;
    if (!apu.dmc_enable) apu.dmc_bytes = 0;
  }

  // 4. Frame counter.
  bool q = apu.quarter, h = apu.half;
  // The counter keeps running until the delay is used up. A delay of 3 passes through 2, 1 and 0
  // on three cycles and sets the counter to 1 on the fourth.
  if (apu.reset_delay < 128 && apu.reset_delay-- == 0) {
    apu.counter = 1;  // reset_delay is now 255: idle
  } else {
    const frame_table& f = frames();
    const uint16_t c = ++apu.counter;
    if (c == f.q1 || c == f.q3) {
      q = true;
    } else if (c == f.h2) {
      q = h = true;
    } else if (!apu.five_step) {
      if (c == f.irq_a) {
        // The status flag rises one cycle before the interrupt line, and does so even when
        // inhibited. With inhibit set it is visible only until end4 clears it.
        apu.frame_irq = 1;
      } else if (c == f.irq_b) {
        apu.half = 1;
        apu.frame_irq = 1;
        if (!apu.irq_inhibit) apu.frame_irq_out = 1;
        q = h = true;
      } else if (c == f.end4) {
        apu.frame_irq = !apu.irq_inhibit;
        if (!apu.irq_inhibit) apu.frame_irq_out = 1;
        apu.counter = 0;
      }
    } else if (c == f.clock5) {
      q = h = true;
    } else if (c == f.end5) {
      apu.counter = 0;
    }
  }

  const bool on = audio.enabled != 0;
  // 5. Quarter clock.
  if (q) {
    // With audio off the envelopes, linear counter and sweeps stand still. Length counters below
    // still run, because the processor can read them through the status register.
    if (on) {
      quarter_clock();
      audio.level_dirty = 1;
    }
    apu.quarter = 0;
  }
  // 6. Half clock, or pending length reloads.
  if (h) {
    if (on) sweep_clock();
    length_clock();
    audio.level_dirty = 1;
  } else if (length_reload_pending()) {
    for (apu_length_unit& l : apu.len)
      if (l.reload) {
        // With no half clock in this cycle a pending load simply replaces the count, whatever its
        // old value.
        l.count = l.reload_value;
        l.reload = 0;
      }
    audio.level_dirty = 1;
  }
  // 7. Halt flags follow the registers one cycle late.
  refresh_halts();
  apu.half = 0;

  if (on) {
    // 8. Channel timers.
    if (get) {
      // Pulse timers move on get cycles only, so one duty step lasts 2 * (period + 1) cycles.
      for (apu_pulse& p : apu.pulse) {
        if (p.timer == 0) {
          p.timer = p.period;
          p.step = (p.step + 1) & 7;
          audio.level_dirty = 1;
        } else {
          --p.timer;
        }
      }
    }
    apu_noise& n = apu.noise;
    if (n.timer == 0) {
      n.timer = static_cast<uint16_t>(n.period - 1);
      noise_shift();
      audio.level_dirty = 1;
    } else {
      --n.timer;
    }
    apu_triangle& t = apu.triangle;
    if (t.timer == 0) {
      t.timer = t.period;
      // The timer keeps cycling while the triangle is stopped; only the step waits for both
      // counters to be non-zero.
      if (triangle_running()) t.step = (t.step + 1) & 31;
    } else {
      --t.timer;
    }
    if (t.period > 1) {
      const uint8_t o = triangle_out_for(t.step);
      if (o != t.out) {
        t.out = o;
        audio.level_dirty = 1;
      }
    }
    // 9. Output level.
    const double level = apu_mixed_level();
    if (audio.unobserved)
      ++unobserved_output_cycles;
    else
      audio_output_cycle(level);
  }

  // 10. Parity.
  apu.put = apu.put ? 0 : 1;
}

// Does n cycles of timer movement by arithmetic. The caller must pick n so that no frame event,
// DMC output clock or audible step falls inside, as constant_span does; nothing here checks it.
void apu_constant_advance(uint32_t n) {
  const uint32_t gets = (n - put_bit() + 1) / 2;
  for (apu_pulse& p : apu.pulse) {
    if (gets <= p.timer) {
      p.timer = static_cast<uint16_t>(p.timer - gets);
    } else {
      const uint32_t len = p.period + 1u;
      // r is what remains after the first reload. Timer 2, period 4 and 10 gets leave r = 7 with a
      // length of 5: the step moves by 2 and the timer ends at 2, as ten single gets would leave
      // it.
      const uint32_t r = gets - p.timer - 1;
      p.step = static_cast<uint8_t>((p.step + 1 + r / len) & 7);
      p.timer = static_cast<uint16_t>(p.period - r % len);
    }
  }
  apu_triangle& t = apu.triangle;
  if (n <= t.timer) {
    t.timer = static_cast<uint16_t>(t.timer - n);
  } else {
    const uint32_t len = t.period + 1u;
    const uint32_t r = n - t.timer - 1;
    if (triangle_running()) t.step = static_cast<uint8_t>((t.step + 1 + r / len) & 31);
    t.timer = static_cast<uint16_t>(t.period - r % len);
  }
  apu_noise& z = apu.noise;
  if (n <= z.timer) {
    z.timer = static_cast<uint16_t>(z.timer - n);
  } else {
    const uint32_t len = static_cast<uint16_t>(z.period - 1) + 1u;
    const uint32_t r = n - z.timer - 1;
    // The shift register has to be stepped one by one. In a span bounded by constant_span this
    // loop runs only while the noise is inaudible.
    for (uint32_t k = 1 + r / len; k; --k) noise_shift();
    z.timer = static_cast<uint16_t>(len - 1 - r % len);
  }
  apu.dmc_timer = static_cast<uint16_t>(apu.dmc_timer - 2 * gets);
  apu.counter = static_cast<uint16_t>(apu.counter + n);
  refresh_halts();
  if (n & 1) apu.put = apu.put ? 0 : 1;
  ++apu_native_event_spans;
  apu_native_event_cycles += n;
}

void apu_write(uint16_t address, uint8_t value) {
  apu_operation_sync();
  audio.level_dirty = 1;
  // Set after the sync, which ends by computing a deadline from the state before this write.
  apu_operation_deadline = 1;
  if (address >= 0x4000 && address <= 0x400F) apu.reg[address & 15] = value;
  const bool put = apu.put != 0;
  switch (address) {
    case 0x4001:
      apu.pulse[0].sweep_reload = 1;
      break;
    case 0x4005:
      apu.pulse[1].sweep_reload = 1;
      break;
    case 0x4002:
    case 0x4006: {
      // Address bit 2 picks the channel: 0x4002 gives 0 and 0x4006 gives 1.
      apu_pulse& p = apu.pulse[(address >> 2) & 1];
      p.period = static_cast<uint16_t>((p.period & 0x700) | value);
      break;
    }
    case 0x4003:
    case 0x4007: {
      const int ch = (address >> 2) & 1;
      apu_pulse& p = apu.pulse[ch];
      length_load(ch, value);
      p.period = static_cast<uint16_t>((p.period & 0xFF) | ((value & 7) << 8));
      // Restarts the duty sequence and the envelope but leaves the timer running, so the current
      // step still finishes at its old time.
      p.step = 0;
      p.env_start = 1;
      break;
    }
    case 0x400A:
      apu.triangle.period = static_cast<uint16_t>((apu.triangle.period & 0x700) | value);
      break;
    case 0x400B:
      length_load(2, value);
      apu.triangle.linear_reload = 1;
      apu.triangle.period = static_cast<uint16_t>((apu.triangle.period & 0xFF) | ((value & 7) << 8));
      break;
    case 0x400E:
      apu.noise.period = (region_pal() ? NOISE_PAL : NOISE_NTSC)[value & 15];
      break;
    case 0x400F:
      length_load(3, value);
      apu.noise.env_start = 1;
      break;
    case 0x4010:
      apu.dmc_irq_enable = value >> 7;
      apu.dmc_loop = (value >> 6) & 1;
      apu.dmc_rate = (region_pal() ? DMC_PAL : DMC_NTSC)[value & 15];
      // Turning the sample interrupt off also drops one already raised.
      if (!(value & 0x80)) apu.dmc_irq = 0;
      break;
    case 0x4011:
      apu.dmc_level = value & 0x7F;
      break;
    case 0x4012:
      // A value of 1 gives address 0xC040 and, in the length register, 17 bytes; 255 gives 0xFFC0
      // and 4081.
      apu.dmc_sample_addr = static_cast<uint16_t>(0xC000 + 64 * value);
      break;
    case 0x4013:
      apu.dmc_sample_len = static_cast<uint16_t>(16 * value + 1);
      break;
    case 0x4014:
      apu.oam_dma = 1;
      apu.oam_dma_first = 1;
      apu.oam_dma_page = value;
      apu.oam_dma_index = 0;
      break;
    case 0x4015: {
      apu.dmc_enable = (value >> 4) & 1;
      for (int ch = 0; ch < 4; ++ch) {
        // Disabling clears the length count at once, while the DMC part of this write waits for
        // dmc_enable_delay to run out.
        apu.len[ch].enabled = (value >> ch) & 1;
        if (!apu.len[ch].enabled) apu.len[ch].count = 0;
      }
      const uint16_t t = apu.dmc_timer;
      apu.dmc_enable_delay = put ? 3 : 4;
      if (!apu.dmc_enable) {
        apu.dmc_irq = 0;
        // A stop written right after an output clock (timer just reloaded) or right before one
        // (timer at 2) takes effect later than the usual 3 or 4 cycles.
        if (put && t == apu.dmc_rate) apu.dmc_enable_delay = 5;
        if (!put && t == 2) apu.dmc_enable_delay = 6;
      } else {
        // A sample still playing is not restarted; address and length are reloaded only when no
        // bytes remain. If the output unit is not idle, no start delay is set and its next byte
        // boundary makes the request.
        if (apu.dmc_bytes == 0) {
          apu.dmc_addr = apu.dmc_sample_addr;
          apu.dmc_bytes = apu.dmc_sample_len;
          if (apu.dmc_silent) apu.dmc_start_delay = 2;
        }
        apu.dmc_irq = 0;
        if ((put && t == 8) || (!put && t == 10)) apu.implicit_abort_armed = 1;
      }
      break;
    }
    case 0x4016:
      apu.strobe = value & 1;
      if (!apu.strobe) apu.strobed = 0;
      break;
    case 0x4017:
      apu.five_step = value >> 7;
      apu.irq_inhibit = (value >> 6) & 1;
      // Choosing five-step mode clocks the quarter and half units on the next cycle, without
      // waiting for the delayed counter reset.
      if (value & 0x80) apu.quarter = apu.half = 1;
      if (value & 0x40) apu.frame_irq_out = apu.frame_irq = 0;
      // Depends on parity, so the counter becomes 1 on the fourth cycle after a write in the put
      // state and on the fifth otherwise.
      apu.reset_delay = put ? 3 : 4;
      break;
    default:
      break;
  }
}

uint8_t apu_read_status() {
  apu_operation_sync();
  apu_operation_deadline = 1;
  // Bit 5 is not driven: it keeps what the processor's internal bus last held.
  uint8_t v = static_cast<uint8_t>((apu.frame_irq << 6) | (apu.dmc_irq << 7) | (hw.internal_bus & 0x20));
  // The playing bit needs both remaining bytes and the enable bit, so it drops at once on a
  // disable even though the bytes are cleared a few cycles later.
  if (apu.dmc_bytes && apu.dmc_enable) v |= 0x10;
  for (int ch = 0; ch < 4; ++ch)
    if (apu.len[ch].count) v |= static_cast<uint8_t>(1u << ch);
  apu.frame_irq_clear = 1;
  return v;
}

int apu_read_controller(int port) {
  apu_operation_sync();
  port &= 1;
  apu.strobed = 0;
  // The shift happens two cycles after the read. Another read before then restarts the delay, so
  // the two reads see the same bit and use up only one. Ones are shifted in, so after eight shifts
  // reads return 1.
  apu.shift_delay[port] = 2;
  return apu.shift[port] >> 7;
}

void hw_set_controller(int port, uint8_t buttons) {
  apu_operation_sync();
  apu.buttons[port & 1] = buttons;
}

bool apu_irq_output() {
  apu_operation_sync();
  return apu.frame_irq_out || apu.dmc_irq;
}

// Takes the byte of a finished fetch, moves on to the next address and ends the request. The
// address wraps from 0xFFFF to 0x8000. If the sample was stopped meanwhile, the byte count is
// already 0 and no end-of-sample action follows, but the byte is still buffered.
void apu_dmc_deliver(uint8_t byte) {
  apu.dmc_buffer = byte;
  apu.dmc_have_buffer = 1;
  apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : static_cast<uint16_t>(apu.dmc_addr + 1);
  if (apu.dmc_bytes && --apu.dmc_bytes == 0) {
    if (apu.dmc_loop) {
      apu.dmc_addr = apu.dmc_sample_addr;
      apu.dmc_bytes = apu.dmc_sample_len;
    } else {
      apu.dmc_playing = 0;
      if (apu.dmc_irq_enable) apu.dmc_irq = 1;
    }
  }
  apu.dmc_dma = 0;
  apu.oam_dma_aligned = 0;
  apu.dmc_dma_cooldown = 2;
  apu.dmc_dma_halt = 0;
  apu.oam_dma_halt = 0;
}

// Does one bus access for a halted processor. A ready sample fetch goes first, then a sprite read
// on even slots or a write on odd ones, and otherwise a dummy read. When a sample takes a sprite
// read slot the index stays put, so the transfer resumes at the same byte.
void dma_cycle() {
  apu_operation_sync();
  apu_operation_deadline = 1;
  // DMA reads fall on the cycles after which the next unit cycle is a get cycle. While an
  // extra scanline runs the unit is not clocked and `put` stands still, so the CPU cycle
  // count keeps the reads and writes alternating.
  const bool even = hw_extra_timing.active ? (hw.cycles & 1) == 0 : apu.put == 0;
  if (apu.dmc_dma && !apu.dmc_dma_halt && even) {
    if (cyc_trace_enabled) cyc_trace_dma(0);
    apu_dmc_deliver(hw_bus_read(apu.dmc_addr));
  } else if (apu.oam_dma && !apu.oam_dma_first && even && !apu.oam_dma_halt) {
    if (cyc_trace_enabled) cyc_trace_dma(0);
    // The processor is already halted: a sample request raised mid-transfer spends its halt
    // and dummy cycles on the transfer's own cycles, the first read slot it sees being the
    // last of them, and fetches in place of the next read.
    apu.dmc_dma_halt = 0;
    apu.oam_dma_value = hw_bus_read(static_cast<uint16_t>(apu.oam_dma_page * 256 + apu.oam_dma_index));
    apu.oam_dma_aligned = 1;
  } else if (apu.oam_dma && !even && apu.oam_dma_aligned) {
    if (cyc_trace_enabled) cyc_trace_dma(0);
    hw_bus_write(0x2004, apu.oam_dma_value);
    apu.oam_dma_aligned = 0;
    if (apu.oam_dma_index == 255)
      apu.oam_dma = 0;
    else
      ++apu.oam_dma_index;
  } else {
    const bool halt = apu.dmc_dma_halt || apu.oam_dma_halt || (apu.oam_dma && apu.oam_dma_first);
    if (cyc_trace_enabled) cyc_trace_dma(halt ? 1 : 0);
    hw_bus_read(hw.cpu_addr);
    // A DMC DMA that halts the processor itself needs one dummy cycle after the halt
    // before its fetch; inside a running DMA the halt cycle is enough.
    if (!(apu.dmc_dma_halt && hw_dma_stalls == 0 && !apu.oam_dma)) apu.dmc_dma_halt = 0;
    apu.oam_dma_halt = 0;
    // The first cycle is always a dummy. If it falls on an even slot one more is needed to line up
    // the reads, making 514 cycles in place of 513.
    if (apu.oam_dma && apu.oam_dma_first) {
      apu.oam_dma_first = 0;
      if (even) apu.oam_dma_halt = 1;
    }
  }
}

bool hw_oam_dma_active() {
  // A full sync is not needed: apu_cycle_run does not touch oam_dma, so owed cycles cannot change
  // the answer.
  catch_up_if_due();
  return apu.oam_dma != 0;
}

void* apu_state_ptr(uint64_t* size) {
  apu_operation_sync();
  // The caller may write through the returned pointer, so the cached level and the deadline are
  // given up in advance.
  audio.level_dirty = 1;
  apu_operation_deadline = 1;
  if (size) *size = sizeof apu;
  return &apu;
}

uint64_t apu_state_hash(uint64_t seed) {
  apu_operation_sync();
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&apu);
  uint64_t h = 0;
  for (const cyc_unit_field& f : apu_fields)
    for (uint64_t i = 0; i < f.count; ++i) h = h * 131 + base[f.offset + i];
  // Mixes the field hash into the seed, so results can be chained from one unit to the next, with
  // order mattering.
  return seed ^ ((seed >> 2) + (seed << 6) + h + 0x9E3779B97F4A7C15ull);
}

void apu_state_dump(FILE* file) {
  apu_operation_sync();
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&apu);
  for (const cyc_unit_field& f : apu_fields) {
    std::fprintf(file, "apu.%s", f.key);
    // Bytes are printed in memory order, so two-byte fields appear in the host's byte order. A
    // space opens each group of 32.
    for (uint64_t i = 0; i < f.count; ++i) std::fprintf(file, "%s%02X", (i % 32) == 0 ? " " : "", base[f.offset + i]);
    std::fputc('\n', file);
  }
}

bool apu_native_interval_ready() {
  catch_up_if_due();
  // Rejects states in which DMA or an interrupt is active or about to start. What remains must
  // also be unable to raise a frame interrupt, through inhibit or five-step mode.
  if (apu.oam_dma || apu.dmc_dma || apu.dmc_enable_delay || apu.dmc_start_delay || apu.implicit_abort ||
      apu.implicit_abort_armed || apu.frame_irq_out || apu.dmc_irq)
    return false;
  return apu.irq_inhibit || (apu.five_step && !apu.frame_irq);
}

bool apu_native_transfer_ready() {
  catch_up_if_due();
  // The same test as apu_native_interval_ready except that a running sprite transfer is allowed.
  if (apu.dmc_dma || apu.dmc_enable_delay || apu.dmc_start_delay || apu.implicit_abort || apu.implicit_abort_armed ||
      apu.frame_irq_out || apu.dmc_irq)
    return false;
  return apu.irq_inhibit || (apu.five_step && !apu.frame_irq);
}

bool apu_native_masked_irq_ready() {
  catch_up_if_due();
  // Accepts the opposite case: the frame interrupt is already raised and will stay so, and with no
  // sample bytes left nothing else can change the interrupt output.
  return apu.frame_irq && apu.frame_irq_out && !apu.irq_inhibit && !apu.five_step && !apu.frame_irq_clear &&
         apu.reset_delay >= 128 && !apu.dmc_bytes && !apu.dmc_irq && !apu.dmc_enable_delay && !apu.dmc_start_delay &&
         !apu.implicit_abort && !apu.implicit_abort_armed && !apu.dmc_dma && !apu.oam_dma;
}

uint32_t apu_native_interval_limit(uint32_t n) {
  if (apu.dmc_bytes == 0 || (apu.dmc_timer & 1)) return n;
  if (apu.dmc_bits == 0) return 0;
  // The number of cycles that can run before the one that requests a sample byte. With 1 bit left,
  // timer 10 and a get cycle next this is 8, the request falling on the ninth. Owed cycles are
  // then taken off, because these fields have not caught up with them.
  int64_t e =
      static_cast<int64_t>(apu.dmc_bits - 1) * apu.dmc_rate + put_bit() + (apu.dmc_timer ? apu.dmc_timer : 65536) - 2;
  if (apu_operation_active) e -= apu_operation_pending;
  if (e <= 0) return 0;
  return e < n ? static_cast<uint32_t>(e) : n;
}

void apu_native_interval_run(uint32_t n) {
  hr_apu_iv_cycles += n;
  // Deferred mode just adds to the debt; the cycles are run here only if the deadline has been
  // reached.
  if (apu_operation_active) {
    apu_operation_pending += n;
    catch_up_if_due();
    return;
  }
  uint32_t spanned = 0;
  const apu_triangle& t = apu.triangle;
  // The span search is skipped when a fast triangle or noise would keep every span short, and the
  // interval is stepped singly instead.
  const bool fast = n > 7 && audio.enabled && !apu.strobe && !apu_board_cycle_clocked() &&
                    !(triangle_running() && t.period >= 2 && t.period <= 7) &&
                    !(apu.len[3].count && apu.noise.period < 8);
  uint32_t left = n;
  if (fast) {
    while (left >= 4) {
      const uint32_t span = quiet_state() ? constant_span(left, true) : 0;
      if (span > 3) {
        constant_output_run(span);
        left -= span;
        spanned += span;
      } else {
        apu_cycle_run();
        --left;
      }
    }
  }
  for (; left; --left) apu_cycle_run();
  // Cycles in constant spans are left out, since apu_constant_advance already counts them.
  count_cycles(n - spanned);
}

void apu_operation_sync() {
  if (operation_running || apu_operation_pending == 0) return;
  operation_running = 1;
  const uint32_t owed = apu_operation_pending;
  // Cleared before the loop so that the debt is not paid twice. The total lives in `owed` from
  // here on.
  apu_operation_pending = 0;
  uint32_t left = owed, spanned = 0;
  while (left) {
    // Tries the constant-output shortcut, then the silent one, then a single step. After each one
    // the state is tested again, since an event may have opened or closed the way to a shortcut.
    const uint32_t span = quiet_state() ? constant_span(left, false) : 0;
    if (span >= 2) {
      constant_output_run(span);
      left -= span;
      spanned += span;
    } else if (const uint32_t quiet = silent_state() ? timer_span(left) : 0; quiet >= 2) {
      silent_advance(quiet);  // counted as cycles run, as one by one
      left -= quiet;
    } else {
      apu_cycle_run();
      --left;
    }
  }
  count_cycles(owed - spanned);
  operation_running = 0;
  set_deadline();
}

bool cyc_apu_operation_available() { return operation_eligible != 0; }

bool cyc_apu_operation_select(bool on) {
  if (on && !operation_eligible) return false;
  // The debt is paid before the mode changes; otherwise direct running would go ahead of cycles
  // still owed.
  apu_operation_sync();
  apu_operation_deadline = 1;
  apu_operation_active = on ? 1 : 0;
  return true;
}

const char* apu_operation_decline() {
  if (!operation_eligible) return operation_decline;
  // An eligible unit that has been switched off reports a policy reason, not a missing capability.
  return apu_operation_active ? "none" : "session_policy";
}

int hr_apu_block_reason() {
  // Gives the first cause that applies: 1 for a sprite transfer, 2 for sample activity, 3 for the
  // frame interrupt, 4 for none of these. It does not sync, so the answer describes the last
  // settled state.
  if (apu.oam_dma) return 1;
  if (apu.dmc_dma || apu.dmc_enable_delay || apu.dmc_start_delay || apu.implicit_abort || apu.implicit_abort_armed ||
      apu.dmc_irq)
    return 2;
  if (apu.frame_irq_out) return 3;
  if (apu.irq_inhibit) return 4;
  if (apu.five_step) return apu.frame_irq ? 3 : 4;
  return 3;
}

void hr_apu_print() {
  hr_print(
      "HR_apu apu_cycle_calls=%llu interval_cycles=%llu constant_skipped_cycles=%llu constant_spans=%llu "
      "audio_on_cycles=%llu irq_inhibit=%u five_step=%u dmc_playing=%u\n",
      static_cast<unsigned long long>(hr_apu_calls), static_cast<unsigned long long>(hr_apu_iv_cycles),
      static_cast<unsigned long long>(apu_native_event_cycles), static_cast<unsigned long long>(apu_native_event_spans),
      static_cast<unsigned long long>(hr_audio_cycles), apu.irq_inhibit, apu.five_step, apu.dmc_playing);
  hr_print("HR_apu_operation built=1 eligible=%u active=%u decline=%s board=%u\n", operation_eligible,
           apu_operation_active, apu_operation_decline(), apu_board_mapper());
  hr_print("HR_unobserved audio_output_cycles=%llu spans=%llu now=%u picture=produced\n",
           static_cast<unsigned long long>(unobserved_output_cycles), static_cast<unsigned long long>(unobserved_spans),
           audio.unobserved);
}

uint16_t apu_noise_lfsr() {
  apu_operation_sync();
  return apu.noise.lfsr;
}

void apu_debug_set_dmc_timer(uint16_t timer) {
  apu_operation_sync();
  apu.dmc_timer = timer;
  // The old deadline was based on the replaced timer and could lie past the new sample request.
  apu_operation_deadline = 1;
}

void apu_debug_set_noise(uint16_t lfsr, uint16_t timer) {
  apu_operation_sync();
  apu.noise.lfsr = lfsr;
  apu.noise.timer = timer;
  audio.level_dirty = 1;
}

void apu_debug_dmc(apu_dmc_debug* out) {
  apu_operation_sync();
  std::memset(out, 0, sizeof *out);
  out->dmc_addr = apu.dmc_addr;
  out->dmc_bytes = apu.dmc_bytes;
  out->dmc_timer = apu.dmc_timer;
  const uint8_t b[8] = {apu.dmc_buffer,     apu.dmc_have_buffer, apu.dmc_shifter, apu.dmc_bits,
                        apu.dmc_out_silent, apu.dmc_playing,     apu.dmc_enable,  apu.dmc_dma};
  // Packs the bytes from the low end: the sample buffer is in bits 0 to 7 and the DMA flag in bits
  // 56 to 63.
  for (int i = 0; i < 8; ++i) out->packed |= static_cast<uint64_t>(b[i]) << (8 * i);
}

int apu_oam_transfer_status(uint8_t* page) {
  apu_operation_sync();
  if (page) *page = apu.oam_dma_page;
  // Returns 0 when idle, 1 before the first byte is read, 3 when that byte is held but not yet
  // written, and 2 once a byte has been written or a sample fetch is pending.
  if (!apu.oam_dma) return 0;
  if (apu.dmc_dma || apu.oam_dma_index > 0) return 2;
  if (!apu.oam_dma_first && !apu.oam_dma_halt && apu.oam_dma_aligned) return 3;
  return 1;
}

uint32_t apu_oam_transfer_run(uint32_t count, const uint8_t* ram, uint8_t* buffer, uint32_t* bytes, uint32_t* first,
                              uint8_t* last_value, uint8_t* last_was_read) {
  apu_operation_sync();
  uint32_t copied = 0, cycles = 0;
  // A local copy of the parity; apu.put itself does not move here, so the returned cycles still
  // have to be run on the unit. `ram` and `buffer` must be valid, and `buffer` needs room for 256
  // bytes because it is indexed by sprite position.
  uint8_t parity = static_cast<uint8_t>(put_bit());
  if (first) *first = apu.oam_dma_index;
  // Reads on parity 0 and writes on parity 1. Five cycles from index 0 on a read slot give three
  // reads and two writes: the index ends at 2 with the third byte held for the next call.
  for (; cycles < count && apu.oam_dma; ++cycles, parity ^= 1) {
    if (parity == 0 && !apu.oam_dma_aligned) {
      // The mask folds the source into 2 KB of RAM, so page 0x0A reads the same bytes as page
      // 0x02.
      apu.oam_dma_value = ram[(apu.oam_dma_page * 256 + apu.oam_dma_index) & 0x7FF];
      apu.oam_dma_aligned = 1;
      if (last_value) *last_value = apu.oam_dma_value;
      if (last_was_read) *last_was_read = 1;
    } else if (parity == 1 && apu.oam_dma_aligned) {
      buffer[apu.oam_dma_index] = apu.oam_dma_value;
      apu.oam_dma_aligned = 0;
      ++copied;
      if (last_value) *last_value = apu.oam_dma_value;
      if (last_was_read) *last_was_read = 0;
      if (apu.oam_dma_index == 255)
        apu.oam_dma = 0;
      else
        ++apu.oam_dma_index;
    }
  }
  if (bytes) *bytes = copied;
  return cycles;
}

// The counters a loaded record may hold: each lies where the unit's own steps can take it, so
// no timer waits a wrap-around for an event (an odd DMC timer never reaches its output clock).
bool apu_state_reachable(const apu_record& a, bool pal) {
  const frame_table& f = pal ? FRAME_PAL : FRAME_NTSC;
  if (a.counter >= (a.five_step ? f.end5 : f.end4)) return false;
  // 4 is the longest delay apu_write sets, and 255 is the idle value.
  if (a.reset_delay != 255 && a.reset_delay > 4) return false;
  for (const apu_pulse& p : a.pulse)
    if (p.period > 0x7FF || p.timer > 0x7FF) return false;
  if (a.triangle.period > 0x7FF || a.triangle.timer > 0x7FF) return false;
  const uint16_t* noise = pal ? NOISE_PAL : NOISE_NTSC;
  const uint16_t* dmc = pal ? DMC_PAL : DMC_NTSC;
  bool noise_rate = false, dmc_rate = false;
  for (int i = 0; i < 16; ++i) {
    noise_rate = noise_rate || a.noise.period == noise[i];
    dmc_rate = dmc_rate || a.dmc_rate == dmc[i];
  }
  // The timer is checked against the longest period, not the current one, because a write can
  // shorten the period while an older, longer count is still running.
  if (!noise_rate || a.noise.timer >= noise[15]) return false;
  // The timer starts at 1022 and steps down by two to its reload at 2.
  if (!dmc_rate || (a.dmc_timer & 1) || a.dmc_timer < 2 || a.dmc_timer > 1022) return false;
  return true;
}
