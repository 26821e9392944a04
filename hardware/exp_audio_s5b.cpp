// Sunsoft 5B sound: three square tones, a noise generator and an envelope (a YM2149 core)
// with a logarithmic volume of 1.5 dB per step.
#include <cmath>

#include "hardware/exp_audio.h"

// Port writes select and fill sixteen registers, the clock function divides CPU cycles by 16 to
// advance tones, envelope and noise, and the level function gates and sums three channels. All of
// them share the state in hw_cart.s5b_sound. The amplitude table has to be built before levels are
// read, as it starts out all zero.
double s5b_amplitude[32];

exp_s5b_state& exp_s5b() { return *reinterpret_cast<exp_s5b_state*>(hw_cart.s5b_sound); }

void exp_s5b_build_table() {
  s5b_amplitude[0] = s5b_amplitude[1] = 0.0;
  for (int n = 2; n < 32; ++n) s5b_amplitude[n] = std::pow(10.0, (n - 31) * 1.5 / 20.0);
}

namespace {

inline uint32_t or_one(uint32_t v) { return v ? v : 1; }

void envelope_restart(exp_s5b_state& s) {
  const bool attack = (s.reg[13] >> 2) & 1;
  s.env_up = attack ? 1 : 0;
  s.env_level = attack ? 0 : 31;
  s.env_hold = 0;
  s.env_count = 0;
}

// The ramp has run out: register 13 decides what follows.
void envelope_end(exp_s5b_state& s) {
  const uint8_t shape = s.reg[13];
  const bool cont = shape & 8, attack = shape & 4, alternate = shape & 2, hold = shape & 1;
  if (!cont) {
    s.env_level = 0;
    s.env_hold = 1;
  } else if (hold) {
    // The final level is high when exactly one of attack and alternate is set: shape 13 holds 31,
    // shape 15 holds 0.
    s.env_level = attack != alternate ? 31 : 0;
    s.env_hold = 1;
  } else if (alternate) {
    // Only the direction flips, so the end level lasts one extra step: 30, 31, 31, 30.
    s.env_up ^= 1;
  } else {
    s.env_level = s.env_up ? 0 : 31;
  }
}

void envelope_step(exp_s5b_state& s) {
  if (s.env_hold) return;
  if (s.env_up) {
    if (s.env_level < 31)
      ++s.env_level;
    else
      envelope_end(s);
  } else if (s.env_level > 0) {
    --s.env_level;
  } else {
    envelope_end(s);
  }
}

void chip_tick(exp_s5b_state& s) {
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t period = or_one(s.reg[2 * ch] | (uint32_t(s.reg[2 * ch + 1] & 15) << 8));
    // Comparing with >= lets a period shortened below the running count take effect on the next
    // tick.
    if (++s.tone[ch] >= period) {
      s.tone[ch] = 0;
      s.square ^= static_cast<uint8_t>(1u << ch);
    }
  }
  const uint32_t env_period = or_one(s.reg[11] | (uint32_t(s.reg[12]) << 8));
  if (++s.env_count >= env_period) {
    s.env_count = 0;
    envelope_step(s);
  }
  s.noise_half ^= 1;
  if (!s.noise_half) {
    if (++s.noise_div >= or_one(s.reg[6] & 0x1F)) {
      s.noise_div = 0;
      const uint32_t r = s.noise;
      // Bits 0 and 3 feed bit 16. An all-zero register would stay zero, hence the nonzero start
      // value.
      s.noise = (((r ^ (r >> 3)) & 1) << 16) | (r >> 1);
    }
  }
}

}  // namespace

void exp_s5b_write(uint8_t reg, uint8_t value) {
  exp_s5b_state& s = exp_s5b();
  if (reg > 15) return;
  s.reg[reg] = value;
  // Any write to register 13 restarts the ramp, even one repeating the same value.
  if (reg == 13) envelope_restart(s);
}

void exp_s5b_port_write(uint16_t address, uint8_t value) {
  exp_s5b_state& s = exp_s5b();
  if (address >= 0xC000 && address < 0xE000)
    s.address = value;
  else if (address >= 0xE000)
    exp_s5b_write(s.address, value);
}

void exp_s5b_clock() {
  exp_s5b_state& s = exp_s5b();
  if (++s.prescaler < 16) return;
  s.prescaler = 0;
  chip_tick(s);
}

double exp_s5b_level() {
  const exp_s5b_state& s = exp_s5b();
  double sum = 0.0;
  for (int ch = 0; ch < 3; ++ch) {
    // A set bit removes that source from the gate; with both removed, the channel outputs its
    // volume as a constant level.
    const bool tone_off = (s.reg[7] >> ch) & 1, noise_off = (s.reg[7] >> (3 + ch)) & 1;
    if (!(tone_off || ((s.square >> ch) & 1))) continue;
    if (!(noise_off || (s.noise & 1))) continue;
    const uint8_t v = s.reg[8 + ch];
    // Four-bit volumes land on the odd entries of the 32-step table: 15 gives 31, 1 gives 3, and 0
    // is silent.
    const uint32_t index = (v & 0x10) ? (s.env_level & 31u) : ((v & 15) ? 2u * (v & 15) + 1 : 0u);
    sum += s5b_amplitude[index];
  }
  return 0.1488 * sum;
}
