// YM2413-family FM synthesis. Per channel a modulator phase-modulates a carrier; each operator
// has a phase generator (F-number x multiplier x 2^block), an envelope generator (attack, decay,
// sustain, release with key scaling) and reads a log-sine table turned back into amplitude by
// an exponent table. Modulator feedback, a 3.7 Hz amplitude LFO and a 6.1 Hz vibrato LFO.
#include "hardware/fm_opll.h"

#include <cmath>
#include <cstring>
#include <new>

// Instrument bytes as read from the VRC7's die (published hardware documentation); the same
// values as ../shared/data/vrc7-instruments.txt.
const uint8_t OPLL_VRC7_PATCHES[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27}, {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12}, {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28}, {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07}, {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01}, {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12}, {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02}, {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},
};

namespace {

// Multiplier x 2 (0 means one half).
constexpr uint32_t MULT2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale attenuation at block 7 in 0.375 dB steps (3 dB per octave below).
constexpr int KSL_BASE[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Vibrato: F-number offset (on twice the F-number) by its top three bits and the LFO step.
constexpr int PM_TABLE[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0},    {0, 0, 1, 0, 0, 0, -1, 0},   {0, 1, 2, 1, 0, -1, -2, -1},
                                {0, 1, 3, 1, 0, -1, -3, -1}, {0, 2, 4, 2, 0, -2, -4, -2}, {0, 2, 5, 2, 0, -2, -5, -2},
                                {0, 3, 6, 3, 0, -3, -6, -3}, {0, 3, 7, 3, 0, -3, -7, -3}};
// Envelope increments over eight ticks by the low two bits of the rate.
constexpr uint8_t EG_PATTERN[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr uint32_t AM_STEPS = 210;          // triangle of 0..13 over 210 steps
constexpr uint32_t AM_STEP_SAMPLES = 64;    // 13,440 samples a period: 3.7 Hz
constexpr uint32_t PM_STEP_SAMPLES = 1024;  // 8 steps, 8,192 samples: 6.1 Hz
constexpr int EG_MAX = 127;

struct tables {
  uint16_t logsin[256];  // -log2(sin) of the first quarter wave, 256 per factor of two
  uint16_t exp[256];     // 4096 x 2^(-i / 256)
  tables() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; ++i) {
      const double s = std::sin((i + 0.5) * pi / 512.0);
      logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
      exp[i] = static_cast<uint16_t>(std::lround(4096.0 * std::exp2(-i / 256.0)));
    }
  }
};

const tables& tab() {
  static const tables t;
  return t;
}

// One operator's output for a 10-bit phase index (wrapping) and an attenuation in envelope
// steps; a half-wave instrument is silent on the negative half.
inline int32_t operator_out(const tables& t, int32_t phase, uint32_t eg, bool half) {
  const uint32_t idx = static_cast<uint32_t>(phase) & 1023u;
  if (eg >= EG_MAX || (half && (idx & 512u))) return 0;  // fully attenuated: off
  uint32_t q = idx & 255u;
  if (idx & 256u) q = 255u - q;
  const uint32_t att = t.logsin[q] + (eg << 4);
  if (att >= 13u * 256u) return 0;
  const int32_t v = t.exp[att & 255u] >> (att >> 8);
  return (idx & 512u) ? -v : v;
}

struct channel_view {
  uint32_t fnum, block;
  const uint8_t* patch;
};

inline channel_view channel(const OPLL_BODY& s, int c) {
  channel_view v;
  v.fnum = s.reg[0x10 + c] | (uint32_t(s.reg[0x20 + c] & 1) << 8);
  v.block = (s.reg[0x20 + c] >> 1) & 7;
  v.patch = s.patch[s.reg[0x30 + c] >> 4];
  return v;
}

// Envelope rate (0-63) of a 4-bit rate value with key scaling.
inline uint32_t eg_rate(uint32_t r, const channel_view& ch, bool ksr) {
  if (r == 0) return 0;
  const uint32_t kr = (ch.block << 1) | (ch.fnum >> 8);
  const uint32_t rate = 4 * r + (ksr ? kr : kr >> 2);
  return rate > 63 ? 63 : rate;
}

// Envelope steps this sample at `rate`.
inline uint32_t eg_increment(uint32_t rate, uint32_t counter) {
  if (rate == 0) return 0;
  const uint32_t hi = rate >> 2, lo = rate & 3;
  if (hi < 12) {
    const uint32_t shift = 12 - hi;
    if (counter & ((1u << shift) - 1)) return 0;
    return EG_PATTERN[lo][(counter >> shift) & 7];
  }
  return uint32_t(EG_PATTERN[lo][counter & 7]) << (hi - 12);
}

// Patch fields of the modulator (op 0) or carrier (op 1).
inline bool p_am(const uint8_t* p, int op) { return (p[op] >> 7) & 1; }
inline bool p_vib(const uint8_t* p, int op) { return (p[op] >> 6) & 1; }
inline bool p_sustained(const uint8_t* p, int op) { return (p[op] >> 5) & 1; }
inline bool p_ksr(const uint8_t* p, int op) { return (p[op] >> 4) & 1; }
inline uint32_t p_mult(const uint8_t* p, int op) { return p[op] & 15; }
inline uint32_t p_ksl(const uint8_t* p, int op) { return p[2 + op] >> 6; }
inline uint32_t p_ar(const uint8_t* p, int op) { return p[4 + op] >> 4; }
inline uint32_t p_dr(const uint8_t* p, int op) { return p[4 + op] & 15; }
inline uint32_t p_sl(const uint8_t* p, int op) { return p[6 + op] >> 4; }
inline uint32_t p_rr(const uint8_t* p, int op) { return p[6 + op] & 15; }
inline bool p_half(const uint8_t* p, int op) { return (p[3] >> (3 + op)) & 1; }

inline uint32_t ksl_steps(const channel_view& ch, uint32_t ksl) {
  if (!ksl) return 0;
  const int base = KSL_BASE[ch.fnum >> 5] - 8 * (7 - int(ch.block));
  if (base <= 0) return 0;
  return static_cast<uint32_t>(base) << ksl >> 1;  // 1.5, 3 or 6 dB per octave
}

void key_on(OPLL_SLOT& sl, const channel_view& ch, int op) {
  sl.key = 1;
  sl.phase = 0;
  sl.eg_state = OPLL_EG_ATTACK;
  if (eg_rate(p_ar(ch.patch, op), ch, p_ksr(ch.patch, op)) >= 60) {
    sl.eg_level = 0;
    sl.eg_state = OPLL_EG_DECAY;
  }
}

void key_off(OPLL_SLOT& sl) {
  sl.key = 0;
  sl.eg_state = OPLL_EG_RELEASE;
}

void eg_step(OPLL_SLOT& sl, const channel_view& ch, int op, bool sus, uint32_t counter) {
  const uint8_t* p = ch.patch;
  const bool ksr = p_ksr(p, op);
  int level = sl.eg_level;
  switch (sl.eg_state) {
    case OPLL_EG_ATTACK: {
      const uint32_t rate = eg_rate(p_ar(p, op), ch, ksr);
      if (rate >= 60) {
        level = 0;
      } else if (const uint32_t inc = eg_increment(rate, counter)) {
        level += (~level * static_cast<int>(inc)) >> 3;  // exponential approach, at least one step
        if (level < 0) level = 0;
      }
      if (level == 0) sl.eg_state = OPLL_EG_DECAY;
      break;
    }
    case OPLL_EG_DECAY: {
      const int sl_level = static_cast<int>(p_sl(p, op)) * 8;
      if (level >= sl_level) {
        sl.eg_state = OPLL_EG_SUSTAIN;
        break;
      }
      level += static_cast<int>(eg_increment(eg_rate(p_dr(p, op), ch, ksr), counter));
      if (level >= sl_level) sl.eg_state = OPLL_EG_SUSTAIN;
      break;
    }
    case OPLL_EG_SUSTAIN:
      // A sustained tone holds; a percussive one keeps falling at its release rate.
      if (!p_sustained(p, op)) level += static_cast<int>(eg_increment(eg_rate(p_rr(p, op), ch, ksr), counter));
      break;
    default: {
      const uint32_t r = sus ? 5 : (p_sustained(p, op) ? p_rr(p, op) : 7);
      level += static_cast<int>(eg_increment(eg_rate(r, ch, ksr), counter));
      break;
    }
  }
  sl.eg_level = static_cast<uint16_t>(level > EG_MAX ? EG_MAX : level);
}

inline uint32_t phase_increment(const channel_view& ch, int op, uint32_t pm_step) {
  int32_t f2 = static_cast<int32_t>(ch.fnum * 2);
  if (p_vib(ch.patch, op)) f2 += PM_TABLE[ch.fnum >> 6][pm_step];
  return ((static_cast<uint32_t>(f2) * MULT2[p_mult(ch.patch, op)]) << ch.block) >> 2;
}

}  // namespace

OPLL* OPLL_new(uint32_t clk, uint32_t rate) {
  OPLL* o = new (std::nothrow) OPLL();
  if (!o) return nullptr;
  std::memset(o, 0, sizeof *o);
  o->s.clk = clk;
  o->s.rate = rate;
  OPLL_reset(o);
  return o;
}

void OPLL_delete(OPLL* opll) { delete opll; }

void OPLL_setChipType(OPLL* opll, uint32_t type) { opll->s.chip_type = type; }

void OPLL_reset(OPLL* opll) {
  OPLL_BODY& s = opll->s;
  s.counter = 0;
  s.am_step = 0;
  s.pm_step = 0;
  s.out[0] = s.out[1] = 0;
  std::memset(s.reg, 0, sizeof s.reg);
  std::memset(s.patch[0], 0, sizeof s.patch[0]);
  for (OPLL_SLOT& sl : s.slot) {
    std::memset(&sl, 0, sizeof sl);
    sl.eg_level = EG_MAX;
    sl.eg_state = OPLL_EG_RELEASE;
  }
}

void OPLL_resetPatch(OPLL* opll, uint32_t type) {
  // Only the VRC7's instrument set is known here; every type loads it.
  (void)type;
  std::memcpy(opll->s.patch[1], OPLL_VRC7_PATCHES, sizeof OPLL_VRC7_PATCHES);
}

void OPLL_setMask(OPLL* opll, uint32_t mask) { opll->s.mask = mask; }

void OPLL_setRate(OPLL* opll, uint32_t rate) { opll->s.rate = rate; }

void OPLL_writeReg(OPLL* opll, uint32_t reg, uint8_t value) {
  OPLL_BODY& s = opll->s;
  if (reg >= 0x40) return;
  const uint8_t old = s.reg[reg];
  s.reg[reg] = value;
  if (reg < 8) {
    s.patch[0][reg] = value;
    return;
  }
  if (reg >= 0x20 && reg <= 0x28) {
    const int c = static_cast<int>(reg - 0x20);
    const uint8_t was = old & 0x10, now = value & 0x10;
    if (was == now) return;
    const channel_view ch = channel(s, c);
    if (now) {
      key_on(s.slot[2 * c], ch, 0);
      key_on(s.slot[2 * c + 1], ch, 1);
    } else {
      key_off(s.slot[2 * c]);
      key_off(s.slot[2 * c + 1]);
    }
  }
}

int16_t OPLL_calc(OPLL* opll) {
  const tables& t = tab();
  OPLL_BODY& s = opll->s;
  const uint32_t counter = s.counter;
  const uint32_t am_tri = s.am_step < AM_STEPS / 2 ? s.am_step : AM_STEPS - 1 - s.am_step;
  const uint32_t am = am_tri >> 3;  // 0..13 steps of 0.375 dB: 4.8 dB deep
  int32_t mix = 0;
  for (int c = 0; c < 9; ++c) {
    if (s.mask & (1u << c)) continue;  // masked channels do not run
    const channel_view ch = channel(s, c);
    const uint8_t* p = ch.patch;
    const bool sus = (s.reg[0x20 + c] >> 5) & 1;
    OPLL_SLOT& mod = s.slot[2 * c];
    OPLL_SLOT& car = s.slot[2 * c + 1];
    eg_step(mod, ch, 0, sus, counter);
    eg_step(car, ch, 1, sus, counter);

    // Modulator: total level in 0.75 dB steps, feedback from its last two outputs.
    uint32_t eg_m = mod.eg_level + (uint32_t(p[2] & 0x3F) << 1) + ksl_steps(ch, p_ksl(p, 0)) + (p_am(p, 0) ? am : 0);
    if (eg_m > EG_MAX) eg_m = EG_MAX;
    const uint32_t fb = p[3] & 7;
    const int32_t fb_mod = fb ? (mod.out[0] + mod.out[1]) >> (9 - fb) : 0;
    const int32_t m = operator_out(t, static_cast<int32_t>(mod.phase >> 9) + fb_mod, eg_m, p_half(p, 0));
    mod.out[1] = mod.out[0];
    mod.out[0] = m;

    // Carrier: channel volume in 3 dB steps.
    uint32_t eg_c =
        car.eg_level + (uint32_t(s.reg[0x30 + c] & 15) << 3) + ksl_steps(ch, p_ksl(p, 1)) + (p_am(p, 1) ? am : 0);
    if (eg_c > EG_MAX) eg_c = EG_MAX;
    const int32_t o = operator_out(t, static_cast<int32_t>(car.phase >> 9) + m, eg_c, p_half(p, 1));
    car.out[1] = car.out[0];
    car.out[0] = o;
    mix += o;

    mod.phase = (mod.phase + phase_increment(ch, 0, s.pm_step)) & 0x7FFFFu;
    car.phase = (car.phase + phase_increment(ch, 1, s.pm_step)) & 0x7FFFFu;
  }
  ++s.counter;
  if ((s.counter % AM_STEP_SAMPLES) == 0) s.am_step = (s.am_step + 1) % AM_STEPS;
  if ((s.counter % PM_STEP_SAMPLES) == 0) s.pm_step = (s.pm_step + 1) & 7;

  if (mix > 32767) mix = 32767;
  if (mix < -32768) mix = -32768;
  // The output stage emits one sample late.
  const int32_t result = s.out[0];
  s.out[0] = s.out[1];
  s.out[1] = mix;
  return static_cast<int16_t>(result);
}

uint64_t OPLL_stateHash(const OPLL* opll, uint64_t h) {
  const OPLL_BODY& s = opll->s;
  for (const OPLL_SLOT& sl : s.slot) {
    h = h * 131u + sl.phase;
    h = h * 131u + sl.eg_state;
    h = h * 131u + sl.eg_level;
  }
  h = h * 131u + s.am_step;
  h = h * 131u + s.pm_step;
  return h;
}
