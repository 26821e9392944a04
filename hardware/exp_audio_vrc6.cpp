// VRC6 sound: two pulses with eight duty settings and a sawtooth built from an accumulator.
#include "hardware/exp_audio.h"

// Register writes and the per-cycle clock update the state in hw_cart.vrc6_sound, and the level
// function sums both pulses with the top five bits of the saw accumulator. Power-on sets just the
// pulse steps and leaves the other fields alone.
exp_vrc6_state& exp_vrc6() { return *reinterpret_cast<exp_vrc6_state*>(hw_cart.vrc6_sound); }

void exp_vrc6_power_on() {
  exp_vrc6_state& v = exp_vrc6();
  v.step[0] = v.step[1] = 15;
}

void exp_vrc6_write(int index, uint8_t value) {
  exp_vrc6_state& v = exp_vrc6();
  if (index == 9) {
    v.freq = value & 7;
    return;
  }
  if (index < 0 || index > 8) return;
  v.reg[index] = value;
  // Clearing a channel's enable bit restarts its waveform.
  if (index % 3 == 2 && !(value & 0x80)) {
    if (index == 8) {
      v.saw_step = 0;
      v.saw_acc = 0;
    } else {
      // Step 15 lies above every duty setting, so a re-enabled pulse begins in its low part.
      v.step[index / 3] = 15;
    }
  }
}

void exp_vrc6_clock() {
  exp_vrc6_state& v = exp_vrc6();
  if (v.freq & 1) return;  // halted: every channel keeps its level
  const uint32_t shift = (v.freq & 4) ? 8 : ((v.freq & 2) ? 4 : 0);
  for (int ch = 0; ch < 3; ++ch) {
    if (v.timer[ch]) {
      --v.timer[ch];
      continue;
    }
    const uint8_t* r = v.reg + 3 * ch;
    // The timer reloads even for a disabled channel. A reload of N lasts N + 1 cycles; with shift
    // 4, period 0x123 becomes 0x12.
    v.timer[ch] = static_cast<uint16_t>((r[1] | (uint32_t(r[2] & 15) << 8)) >> shift);
    if (!(r[2] & 0x80)) continue;
    if (ch < 2) {
      v.step[ch] = (v.step[ch] - 1) & 15;
    } else if (++v.saw_step == 14) {
      v.saw_step = 0;
      v.saw_acc = 0;
    } else if (v.saw_step & 1) {
      v.saw_acc = static_cast<uint8_t>(v.saw_acc + (v.reg[6] & 0x3F));
    }
  }
}

double exp_vrc6_level() {
  const exp_vrc6_state& v = exp_vrc6();
  uint32_t sum = v.saw_acc >> 3;
  for (int ch = 0; ch < 2; ++ch) {
    const uint8_t r0 = v.reg[3 * ch], r2 = v.reg[3 * ch + 2];
    if (!(r2 & 0x80)) continue;
    // Duty d is high on steps 0 to d, so 7 gives 8 of 16; bit 7 forces a constant level.
    if ((r0 & 0x80) || (v.step[ch] & 15) <= ((r0 >> 4) & 7)) sum += r0 & 15;
  }
  return sum * -0.00992;
}
