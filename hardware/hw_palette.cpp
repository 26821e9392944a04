/*
 * Synthesises twelve samples of one colour cycle for each table index, demodulates them into luma
 * and two chroma sums, and converts those to clamped RGB. The table holds zeros until the init
 * function has run.
 */
#include "hardware/hw_palette.h"

#include <cmath>

uint32_t hw_palette_argb[512];

namespace {

// Signal voltages of a colour by luma row.
constexpr double level_high[4] = {1.094, 1.506, 1.962, 1.962};
constexpr double level_low[4] = {0.350, 0.518, 0.962, 1.550};

constexpr double kBlack = 0.518;
// Equals 1.962 - 0.518, so the highest level normalises to 1 and black to 0; level_low[0] falls
// below 0 and relies on the clamp in component.
constexpr double kWhiteSpan = 1.444;
constexpr double kEmphasisFactor = 0.746;

uint32_t component(double c) {
  if (c <= 0.0) return 0;
  if (c >= 1.0) return 255;
  return static_cast<uint32_t>(c * 255.0 + 0.5);
}

}  // namespace

void hw_palette_init() {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 512; ++i) {
    const int hue = i & 15;
    const int row = (i >> 4) & 3;
    const int emphasis = i >> 6;
    double high, low;
    if (hue >= 14) {
      high = low = kBlack;
    } else if (hue == 0) {
      // A flat level has no chroma, since the sine and cosine sums cancel over the cycle: index 48
      // gives y = 1, u = v = 0, hence white.
      high = low = level_high[row];
    } else if (hue == 13) {
      high = low = level_low[row];
    } else {
      high = level_high[row];
      low = level_low[row];
    }
    double y = 0, u = 0, v = 0;
    for (int p = 0; p < 12; ++p) {
      double s = (hue + p) % 12 < 6 ? high : low;
      // Each emphasis bit dims half the cycle: samples 0-5, 8-1 (wrapping) and 4-9. Overlapping
      // bits dim a sample only once, and even greys gain a tint.
      const bool attenuated = ((emphasis & 1) && p % 12 < 6) || ((emphasis & 2) && (p + 4) % 12 < 6) ||
                              ((emphasis & 4) && (p + 8) % 12 < 6);
      if (attenuated) s *= kEmphasisFactor;
      const double n = (s - kBlack) / kWhiteSpan;
      const double a = (p - 0.5) * pi / 6.0;
      y += n;
      u += n * std::cos(a);
      v += n * std::sin(a);
    }
    y /= 12.0;
    // Dividing by 6, not 12, recovers the amplitude, because a squared sine averages one half over
    // the cycle.
    u /= 6.0;
    v = -v / 6.0;
    const double r = y + 1.14 * v;
    const double g = y - 0.395 * u - 0.581 * v;
    const double b = y + 2.032 * u;
    hw_palette_argb[i] = 0xFF000000u | component(r) << 16 | component(g) << 8 | component(b);
  }
}
