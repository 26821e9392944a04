// The boards' expansion sound: the level mixed into the sound unit, the per-cycle clock, the
// power-on of every chip, and the VRC7 board's side of its FM core.
#include "hardware/exp_audio.h"

#include <cstdlib>
#include <cstring>

#include "hardware/fm_opll.h"
#include "machine/cyc_services.h"

// Owned here and created or deleted only by vrc7_sound_reset(1). It is null unless mapper 85 is
// powered on, so users test it first.
OPLL* vrc7_opll;

namespace {

// Sample clock of the FM core: 39,374,995 / 1,417,500,000 of a sample per CPU cycle (one
// sample every 36.0000046 cycles).
constexpr uint64_t VRC7_STEP = 39374995;
constexpr uint64_t VRC7_LIMIT = 1417499999;
// The modulus 1,417,500,000 less one step: subtracting it adds the step and wraps in one
// operation. It runs only when phase is at least this large, so the unsigned value cannot
// underflow.
constexpr uint64_t VRC7_WRAP = 1378125005;

bool s5b_table_built;

// Accepts just the register addresses passed to the FM core. The highest is $35, which also keeps
// writes inside the 64-byte shadow.
bool vrc7_register(uint8_t r) {
  return r <= 0x07 || (r >= 0x0F && r <= 0x15) || (r >= 0x20 && r <= 0x25) || (r >= 0x30 && r <= 0x35);
}

}  // namespace

double hw_cart_audio_level() {
  switch (hw_cart.mapper) {
    case 5:
      return exp_mmc5_level();
    case 19:
      return exp_n163_level();
    case 20:
      return fds_audio_level();
    case 24:
    case 26:
      return exp_vrc6_level();
    case 69:
      return exp_s5b_level();
    case 85:
      return exp_vrc7_level();
    default:
      return 0.0;
  }
}

bool hw_cart_famicom_only() {
  switch (hw_cart.mapper) {
    case 19:
    case 20:
    case 24:
    case 26:
    case 85:
      return true;
    default:
      return false;
  }
}

void exp_audio_power_on() {
  // The board register block (every chip's registers) is already zeroed.
  exp_n163().channel = 7;
  if (hw_cart.mapper == 24 || hw_cart.mapper == 26) exp_vrc6_power_on();
  const uint32_t one = 1;
  std::memcpy(&exp_s5b().noise, &one, sizeof one);
  vrc7_sound_reset(1);
  // The table does not depend on the cartridge, so it is built once and kept across later
  // power-ons.
  if (!s5b_table_built) {
    exp_s5b_build_table();
    s5b_table_built = true;
  }
}

void exp_audio_clock() {
  switch (hw_cart.mapper) {
    case 5:
      exp_mmc5_clock();
      break;
    case 19:
      exp_n163_clock();
      break;
    case 24:
    case 26:
      exp_vrc6_clock();
      break;
    case 69:
      exp_s5b_clock();
      break;
    case 85:
      exp_vrc7_clock();
      break;
    default:
      break;
  }
}

// --- VRC7 ---

exp_vrc7_state& exp_vrc7() { return *reinterpret_cast<exp_vrc7_state*>(hw_cart.vrc7_sound); }

void vrc7_sound_reset(int create) {
  // Power-on replaces the core, freeing the old one first, and a cartridge other than mapper 85
  // ends with none. A call with 0 only re-primes the existing core.
  if (create) {
    OPLL_delete(vrc7_opll);
    vrc7_opll = nullptr;
    if (hw_cart.mapper == 85) {
      vrc7_opll = OPLL_new(3579545, 49716);
      if (!vrc7_opll) {
        std::fputs("Unable to allocate VRC7 sound core\n", stderr);
        std::exit(1);
      }
    }
  }
  if (vrc7_opll) {
    // The sample counter that paces envelopes and LFOs survives a re-prime.
    const uint32_t counter = vrc7_opll->s.counter;
    OPLL_setChipType(vrc7_opll, 1);
    OPLL_reset(vrc7_opll);
    OPLL_resetPatch(vrc7_opll, 1);
    OPLL_setMask(vrc7_opll, 16320);
    // Integer division gives 49715, replacing the 49716 passed to OPLL_new. Snapshots are compared
    // against this rate, so changing it makes older ones invalid.
    OPLL_setRate(vrc7_opll, 3579545 / 72);
    if (!create) vrc7_opll->s.counter = counter;
  }
  exp_vrc7_state& v = exp_vrc7();
  // The phase is deliberately absent from this list: a reset leaves the spacing of samples
  // undisturbed.
  v.address = 0;
  v.output = 0;
  std::memset(v.reg, 0, sizeof v.reg);
}

void exp_vrc7_control(uint8_t old_ctrl, uint8_t ctrl) {
  if ((ctrl & 0x40) && !(old_ctrl & 0x40)) vrc7_sound_reset(0);
}

void exp_vrc7_select(uint8_t value) {
  if (hw_cart.ctrl & 0x40) return;
  exp_vrc7().address = value;
}

void exp_vrc7_data(uint8_t value) {
  if (hw_cart.ctrl & 0x40) return;
  exp_vrc7_state& v = exp_vrc7();
  if (!vrc7_register(v.address)) return;
  v.reg[v.address] = value;
  if (vrc7_opll) OPLL_writeReg(vrc7_opll, v.address, value);
}

void exp_vrc7_clock() {
  // On submapper 1 neither the phase nor the output ever advances.
  if (hw_cart.header.submapper == 1) return;
  exp_vrc7_state& v = exp_vrc7();
  // From phase 0, 36 steps reach 1,417,499,820, still within the limit, so the first sample falls
  // on call 37 and leaves 39,374,815. Later gaps are normally 36 calls.
  if (v.phase + VRC7_STEP <= VRC7_LIMIT) {
    v.phase += VRC7_STEP;
    return;
  }
  v.phase -= VRC7_WRAP;
  if (!vrc7_opll) return;
  // While sound is off the core still runs, so its internal timing moves on, but the result is
  // discarded.
  if (hw_cart.ctrl & 0x40) {
    vrc7_opll->s.out[0] = vrc7_opll->s.out[1] = 0;
    OPLL_calc(vrc7_opll);
    v.output = 0;
    return;
  }
  v.output = OPLL_calc(vrc7_opll);
}

// The factor is negative, so the wave is inverted as well as scaled: -32768 becomes 1.0.
double exp_vrc7_level() { return exp_vrc7().output * (-1.0 / 32768.0); }

int hw_cart_sound_snapshot_size() { return vrc7_opll ? OPLL_OBJECT_SIZE : 0; }

void hw_cart_sound_snapshot(void* buffer) {
  if (vrc7_opll) std::memcpy(buffer, vrc7_opll, OPLL_OBJECT_SIZE);
}

// Copies the bytes without checking them, so hw_cart_sound_snapshot_valid has to accept the buffer
// first.
void hw_cart_sound_restore(const void* buffer) {
  if (vrc7_opll) std::memcpy(static_cast<void*>(vrc7_opll), buffer, OPLL_OBJECT_SIZE);
}

bool hw_cart_sound_snapshot_valid(const void* buffer, uint64_t size) {
  if (!vrc7_opll || !buffer || size != OPLL_OBJECT_SIZE) return false;
  // Being static, this copy is shared between calls, so the function must not run on two threads
  // at once.
  static OPLL saved;  // 3.6 KB: kept off the stack
  std::memcpy(static_cast<void*>(&saved), buffer, sizeof saved);
  const OPLL_BODY& s = saved.s;
  const OPLL_BODY& live = vrc7_opll->s;
  // Fixed when the core was made.
  if (s.clk != live.clk || s.rate != live.rate || s.chip_type != live.chip_type || s.mask != live.mask) return false;
  // Patch 0 is left out because it is the user-defined instrument; it must instead match the first
  // register bytes, checked next.
  if (std::memcmp(s.patch[1], live.patch[1], sizeof s.patch - sizeof s.patch[0]) != 0) return false;
  if (std::memcmp(s.patch[0], s.reg, sizeof s.patch[0]) != 0) return false;
  // The low-frequency steps index their tables.
  if (s.am_step > 209 || s.pm_step > 7) return false;
  for (const OPLL_SLOT& sl : s.slot)
    if (sl.phase > 0x7FFFF || sl.eg_level > 127 || sl.eg_state > OPLL_EG_RELEASE || sl.key > 1 || sl.out[0] < -4096 ||
        sl.out[0] > 4096 || sl.out[1] < -4096 || sl.out[1] > 4096)
      return false;
  // Samples must fit 16 bits, the width of the output field they end up in.
  for (int32_t o : s.out)
    if (o < -32768 || o > 32767) return false;
  for (uint8_t b : saved.reserved)
    if (b) return false;
  return true;
}

// Rebuilds the core from the register shadow. The address, output and shadow are saved first
// because vrc7_sound_reset clears them. Replaying registers restores settings, not the progress of
// notes already sounding.
void hw_cart_sound_reloaded() {
  if (!vrc7_opll) return;
  exp_vrc7_state& v = exp_vrc7();
  const uint8_t address = v.address;
  const int16_t output = v.output;
  uint8_t shadow[64];
  std::memcpy(shadow, v.reg, sizeof shadow);
  vrc7_sound_reset(0);
  v.address = address;
  v.output = output;
  std::memcpy(v.reg, shadow, sizeof shadow);
  for (uint8_t r = 0; r < 64; ++r)
    if (vrc7_register(r)) OPLL_writeReg(vrc7_opll, r, shadow[r]);
}

uint64_t exp_audio_hash(uint64_t h) {
  // Without a VRC7 core the hash passes through unchanged.
  if (hw_cart.mapper == 85 && vrc7_opll) h = OPLL_stateHash(vrc7_opll, h);
  return h;
}

void exp_audio_dump(FILE* f) {
  const int m = hw_cart.mapper;
  if (m == 69) {
    const exp_s5b_state& s = exp_s5b();
    std::fprintf(f, "cart.5b.address %02X\n", s.address);
    std::fprintf(f, "cart.5b.env %u up=%u hold=%u count=%u\n", s.env_level, s.env_up, s.env_hold, s.env_count);
    std::fprintf(f, "cart.5b.lfsr %05X\n", s.noise);
    for (int i = 0; i < 16; ++i) std::fprintf(f, "cart.5b.reg%X %02X\n", i, s.reg[i]);
  } else if (m == 85) {
    const exp_vrc7_state& v = exp_vrc7();
    std::fprintf(f, "cart.vrc7.address %02X\n", v.address);
    std::fprintf(f, "cart.vrc7.phase %llu\n", static_cast<unsigned long long>(v.phase));
    std::fprintf(f, "cart.vrc7.output %d\n", v.output);
    for (int i = 0; i < 64; ++i) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, v.reg[i]);
  } else if (m == 24 || m == 26) {
    const exp_vrc6_state& v = exp_vrc6();
    std::fprintf(f, "cart.vrc6.control %u\n", v.freq);
    std::fprintf(f, "cart.vrc6.accumulator %u\n", v.saw_acc);
    // The third channel is the sawtooth, whose step is held in saw_step instead of the step array.
    for (int ch = 0; ch < 3; ++ch)
      std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, v.reg[3 * ch], v.reg[3 * ch + 1],
                   v.reg[3 * ch + 2], v.timer[ch], ch < 2 ? v.step[ch] : v.saw_step);
  }
}
