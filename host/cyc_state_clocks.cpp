// The clocks of a save state against its cycle count. A state is taken between frames with every
// unit caught up, so the picture unit's dot clock is the dot of the saved master time, the frame
// origin lies less than a frame behind it, and every time stamp lies at or behind the clock (or a
// few dots ahead, for the register effects still in flight). Nothing here changes the machine.
#include "host/cyc_state_clocks.h"

#include <cstring>

#include "hardware/board_asic.h"
#include "hardware/exp_audio.h"
#include "hardware/ppu_native.h"

namespace {

// Cycle counts beyond this are no run's (centuries of running); below it no time
// conversion overflows.
constexpr uint64_t kMaxCycles = uint64_t{1} << 56;
// Slack around the dot of the saved master time: the half-dot of alignment 2 and the
// reference engine's dot before dot 0.
constexpr uint64_t kDotSlack = 3;
// The latest register effect lands this many dots after its write.
constexpr uint64_t kEffectDots = 8;
// The light gun senses light for this many dots after a bright pixel.
constexpr uint64_t kLightDots = 6820;

// The dot the picture unit reaches at master time T (the loader's copy of the engine's
// conversion, over the saved records).
uint64_t dot_at(const cyc_state_clock_view& v) {
  const bool pal = v.region->pal != 0;
  const uint64_t T = v.hw->cycles * (pal ? 16 : 12) + v.hw->tick;
  const uint64_t d = pal ? 5u - v.ppu->nat.pal_phase : 4u - v.hw->align;
  const uint64_t step = pal ? 5 : 4;
  return T <= d ? 1 : (T - d - 1) / step + 2;
}

uint64_t frame_dots(bool pal, uint16_t extra) { return (uint64_t{pal ? 312u : 262u} + extra) * pn_line_dots; }

// Line and dot of `clock` in the saved frame, as the native renderer places them.
void native_position(const ppu_native_block& n, bool pal, uint64_t clock, uint16_t* line, uint16_t* dot) {
  uint64_t p = clock >= n.frame_origin ? clock - n.frame_origin : 0;
  const uint64_t length = frame_dots(pal, n.extra_lines);
  if (p >= length) p -= length;
  if (p >= pn_vblank_line_pos) {
    if (p < pn_vblank_line_pos + uint64_t{n.extra_lines} * pn_line_dots) {
      *line = 240;
      *dot = uint16_t((p - pn_vblank_line_pos) % pn_line_dots);
      return;
    }
    p -= uint64_t{n.extra_lines} * pn_line_dots;
  }
  *line = uint16_t(p / pn_line_dots);
  *dot = uint16_t(p % pn_line_dots);
}

bool picture_clocks_agree(const cyc_state_clock_view& v) {
  const ppu_record& p = *v.ppu;
  const ppu_native_block& n = p.nat;
  const bool pal = v.region->pal != 0;
  const uint64_t clock = n.clock;
  const uint64_t expected = dot_at(v);
  if (clock + kDotSlack < expected || clock > expected + kDotSlack) return false;
  if (n.extra_lines > 262 || n.wanted > 1 || n.active > n.wanted) return false;
  // A machine whose board needs the reference engine never runs the native one.
  if (n.active && !ppu.nat.wanted) return false;
  if (n.active) {
    if (n.frame_origin > clock || clock - n.frame_origin > frame_dots(pal, n.extra_lines) + 1) return false;
    uint16_t line, dot;
    native_position(n, pal, clock - 1, &line, &dot);
    if (p.scanline != line || p.dot != dot) return false;
    if (v.timing->active && !(line == 240 && v.timing->line <= n.extra_lines)) return false;
  } else if (v.timing->active && p.scanline != 240) {
    return false;
  }
  for (uint64_t due : n.due)
    if (due != ppu_none && due > clock + kEffectDots) return false;
  // Predictions fall inside the frame they were made for.
  const uint64_t horizon = clock + frame_dots(pal, 262);
  if ((n.s0_dot != ppu_none && n.s0_dot > horizon) || (n.overflow_dot != ppu_none && n.overflow_dot > horizon))
    return false;
  if (n.copy_dot > clock + kEffectDots || n.w2000_dot > clock) return false;
  // The open bus decays on its own clock in the reference engine and on the dot clock in the
  // native one; a deadline is set one decay time after the clock it was refreshed at.
  if (p.io_decay_clock > clock + 1) return false;
  const uint64_t io_clock = n.active ? clock : p.io_decay_clock;
  const uint64_t latest = (io_clock > clock ? io_clock : clock) + ppu_io_decay_dots + 1;
  for (int b = 0; b < 8; ++b)
    if (((p.io_bus >> b) & 1) && p.io_decay_deadline[b] > latest) return false;
  if (p.io_decay_next != ppu_none && p.io_decay_next > latest) return false;
  return true;
}

bool board_clocks_agree(const cyc_state_clock_view& v) {
  const hw_cart_record& c = *v.cart;
  const uint64_t now = v.hw->cycles;
  // A write stamps its own cycle or the next one; an A12 edge the cycle its dot falls in. The
  // Sunsoft-4 keeps its licence's remaining cycles in the write stamp's place instead.
  if (c.mapper == 68 ? c.last_write_cycle > cart::kSunsoft4LicenceCycles : c.last_write_cycle > now + 1) return false;
  if (c.a12_low_stamp > now + 2) return false;
  // The VRC prescaler counts 341 down by three; other boards leave it at zero.
  if (c.irq_prescaler < 0 || c.irq_prescaler > 341) return false;
  if (c.mapper == 85) {
    exp_vrc7_state s;
    std::memcpy(&s, c.vrc7_sound, sizeof s);
    if (s.phase > 1417499999u) return false;
  }
  return true;
}

}  // namespace

const char* cyc_state_clocks_refusal(const cyc_state_clock_view& v) {
  if (v.hw->cycles >= kMaxCycles) return "HW  ";
  if (!picture_clocks_agree(v)) return "PPU ";
  if (v.raster->clock > v.ppu->nat.clock) return "PICR";
  if (!apu_state_reachable(*v.apu, v.region->pal != 0)) return "APU ";
  if (!board_clocks_agree(v)) return "CART";
  if (v.zapper && v.zapper->port) {
    const hw_zapper_record& z = *v.zapper;
    if (z.time_stamp > v.ppu->nat.clock || z.light_until > v.ppu->nat.clock + kLightDots) return "ZAPP";
  }
  if (v.voice && !hw_cart_sound_snapshot_valid(v.voice, v.voice_size)) return "OPLL";
  return nullptr;
}
