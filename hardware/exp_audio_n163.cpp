// Namco 163 sound: up to eight wavetable channels in the chip's 128-byte internal RAM, one
// channel updated every 15 CPU cycles; the output follows the channel updated last.
#include <cmath>

#include "hardware/exp_audio.h"

const double n163_db[6] = {12.0, 12.0, 0.0, 12.0, 16.5, 18.75};

exp_n163_state& exp_n163() {
  return *reinterpret_cast<exp_n163_state*>(reinterpret_cast<uint8_t*>(&hw_cart) + EXP_N163_OFFSET);
}

uint8_t* exp_n163_ram() { return hw_cart.exram; }

uint8_t exp_n163_nibble(uint32_t n) {
  const uint8_t a = static_cast<uint8_t>(n);  // the chip's nibble address is 8 bits
  const uint8_t b = exp_n163_ram()[a >> 1];
  return (a & 1) ? (b >> 4) : (b & 15);
}

// $E000 is the first of the three PRG values in the Namco block; its bit 6 disables sound.
bool exp_n163_enabled() { return !(hw_cart.namco[12] & 0x40); }

void exp_n163_clock() {
  if (!exp_n163_enabled()) return;
  exp_n163_state& s = exp_n163();
  if (++s.prescaler < 15) return;
  s.prescaler = 0;
  uint8_t* ram = exp_n163_ram();
  const uint32_t ch = s.channel & 7;
  uint8_t* r = ram + 0x40 + 8 * ch;
  const uint32_t freq = r[0] | (uint32_t(r[2]) << 8) | (uint32_t(r[4] & 3) << 16);
  uint32_t phase = r[1] | (uint32_t(r[3]) << 8) | (uint32_t(r[5]) << 16);
  const uint32_t length = 256u - (r[4] & 0xFCu);
  phase = (phase + freq) % (length << 16);
  r[1] = static_cast<uint8_t>(phase);
  r[3] = static_cast<uint8_t>(phase >> 8);
  r[5] = static_cast<uint8_t>(phase >> 16);
  const int32_t sample = exp_n163_nibble(r[6] + (phase >> 16));
  s.output = static_cast<int16_t>((sample - 8) * (r[7] & 15));
  const uint32_t active = ((ram[0x7F] >> 4) & 7) + 1;
  s.channel = static_cast<uint8_t>(ch <= 8 - active ? 7 : ch - 1);
}

double exp_n163_level() {
  if (!exp_n163_enabled()) return 0.0;
  const uint8_t sub = hw_cart.header.submapper;
  if (sub == 2 || sub > 5) return 0.0;
  static double gain[6];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < 6; ++i) gain[i] = std::pow(10.0, n163_db[i] / 20.0) * 0.1488 / 225.0;
    ready = true;
  }
  return gain[sub] * exp_n163().output;
}
