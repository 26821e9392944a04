// MMC5 sound: two pulse channels like the 2A03's (no sweep) and an 8-bit PCM level.
#include "hardware/exp_audio.h"

namespace {

// Register writes fill hw_cart.mmc5, the clock function advances both pulses by one CPU cycle, and
// the level function turns that state into a sample without changing it. One shared divider ticks
// the length counters and envelopes of both pulses together, every 7456 cycles.
constexpr uint8_t LENGTH_TABLE[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                      12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// Bit `step` of the duty byte is the pulse's output.
constexpr uint8_t DUTY[4] = {0x02, 0x06, 0x1E, 0xF9};
constexpr uint16_t FRAME_PERIOD = 7456;

hw_cart_mmc5_block& mm() { return hw_cart.mmc5; }

// A register write only flags a restart, which takes effect here on the next frame tick. The
// volume nibble doubles as the divider period, so 3 lowers the decay every fourth tick.
void envelope_clock(hw_cart_mmc5_pulse& p) {
  if (p.env_start) {
    p.env_start = 0;
    p.env_decay = 15;
    p.env_divider = p.reg[0] & 15;
  } else if (p.env_divider == 0) {
    p.env_divider = p.reg[0] & 15;
    if (p.env_decay)
      --p.env_decay;
    else if (p.reg[0] & 0x20)
      p.env_decay = 15;
  } else {
    --p.env_divider;
  }
}

inline uint32_t pulse_out(const hw_cart_mmc5_pulse& p) {
  if (!p.length || !((DUTY[p.reg[0] >> 6] >> (p.step & 7)) & 1)) return 0;
  return (p.reg[0] & 0x10) ? (p.reg[0] & 15u) : (p.env_decay & 15u);
}

}  // namespace

void exp_mmc5_write(uint16_t address, uint8_t value) {
  hw_cart_mmc5_block& x = mm();
  if (address <= 0x5007) {
    hw_cart_mmc5_pulse& p = x.pulse[(address >> 2) & 1];
    const int r = address & 3;
    if (r == 1) return;  // no sweep unit
    p.reg[r] = value;
    if (r == 3) {
      // A disabled channel keeps length 0 and stays silent; when enabled, value 0x08 picks entry
      // 1, 254 ticks.
      if (x.snd_enable & (1u << ((address >> 2) & 1))) p.length = LENGTH_TABLE[value >> 3];
      p.step = 0;
      p.env_start = 1;
    }
  } else if (address == 0x5010) {
    x.pcm_mode = value & 1;
    x.pcm_irq_enable = value >> 7;
  } else if (address == 0x5011) {
    if (!(x.pcm_mode & 1)) {
      // Zero never reaches the level: it only sets pcm_zero, and the old level keeps sounding.
      if (value)
        x.pcm_level = value;
      else
        x.pcm_zero = 1;
    }
  } else if (address == 0x5015) {
    x.snd_enable = value & 3;
    for (int i = 0; i < 2; ++i)
      if (!(value & (1 << i))) x.pulse[i].length = 0;
  }
}

void exp_mmc5_clock() {
  hw_cart_mmc5_block& x = mm();
  for (hw_cart_mmc5_pulse& p : x.pulse) {
    if (p.timer == 0) {
      const uint32_t period = p.reg[2] | (uint32_t(p.reg[3] & 7) << 8);
      // The zero count takes a cycle too, so period 100 reloads 201 and steps the duty every 202
      // cycles.
      p.timer = static_cast<uint16_t>(2 * (period + 1) - 1);
      p.step = (p.step + 1) & 7;
    } else {
      --p.timer;
    }
  }
  if (++x.frame_divider >= FRAME_PERIOD) {
    x.frame_divider = 0;
    for (hw_cart_mmc5_pulse& p : x.pulse) {
      if (p.length && !(p.reg[0] & 0x20)) --p.length;
      envelope_clock(p);
    }
  }
}

double exp_mmc5_level() {
  const hw_cart_mmc5_block& x = mm();
  const uint32_t p = pulse_out(x.pulse[0]) + pulse_out(x.pulse[1]);
  return -(x.pcm_level * 0.004420049150665695 + p * 0.00992);
}
