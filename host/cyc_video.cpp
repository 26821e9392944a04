/*
 * Works out the output width from a chosen mode, a fixed override or a direct request. The setters
 * hand their result to take_target, which applies it at once until a window is reported ready and
 * afterwards parks it for cyc_video_apply_pending. Restoring a saved state bypasses that step and
 * drops a parked width.
 */
#include "host/cyc_video.h"

#include <cstring>

namespace {

constexpr int kModeWidth[4] = {256, 426, 560, 854};

int s_mode = 0;
int s_override = 0;
int s_draw_w = 0, s_draw_h = 0;
bool s_window = false;
int s_width = 256;
int s_pending_width = 256;
bool s_pending = false;

int clamp_even(int w) {
  if (w < 256) w = 256;
  if (w > 864) w = 864;
  return w & ~1;
}

int mode_width() { return s_mode == 4 ? cyc_video_fit_width(s_draw_w, s_draw_h) : kModeWidth[s_mode]; }

// With a window, asking for the width already in force cancels a parked one: at 256, requests for
// 426 and then 256 leave nothing to apply.
void take_target(int target) {
  if (s_window) {
    s_pending_width = target;
    s_pending = target != s_width;
  } else {
    s_width = target;
    s_pending = false;
  }
}

}  // namespace

int cyc_video_fit_width(int w, int h) {
  if (w <= 0 || h <= 0) return 256;
  const double a = double(w) / double(h);
  if (a < 1.0666666666666667) return 256;
  if (a > 3.5555555555555554) return 854;
  // Rounds to the nearest even width for 240 lines: 1920x1080 gives 426.67, whose half rounds to
  // 213, hence 426.
  const int even = int(a * 240.0 * 0.5 + 0.5) * 2;
  return even < 256 ? 256 : even > 864 ? 864 : even;
}

const char* cyc_video_mode_name(int mode) {
  static const char* const names[5] = {"stock", "16:9", "21:9", "32:9", "fit"};
  return mode >= 0 && mode <= 4 ? names[mode] : "?";
}

void cyc_video_set_mode(int mode) {
  if (mode < 0 || mode > 4) return;
  s_mode = mode;
  // Under an override the mode is only stored; it decides the width once the override is dropped.
  take_target(s_override ? s_override : mode_width());
}

int cyc_video_mode() { return s_mode; }

int cyc_video_request_width(int width) {
  const int before = s_width;
  s_override = 0;
  s_mode = 0;
  take_target(clamp_even(width));
  return before;
}

void cyc_video_override_width(int width) {
  if (width < 0) return;
  if (width > 0) {
    s_override = clamp_even(width);
    take_target(s_override);
  } else {
    s_override = 0;
    take_target(mode_width());
  }
}

int cyc_video_width() { return s_width; }
int cyc_video_native_x0() { return (s_width - 256) / 2; }
void cyc_video_window_ready() { s_window = true; }

void cyc_video_window_resized(int w, int h) {
  // Stored in every mode, so a later switch to mode 4 can fit the current size.
  s_draw_w = w;
  s_draw_h = h;
  if (s_override)
    take_target(s_override);
  else if (s_mode == 4)
    take_target(cyc_video_fit_width(w, h));
}

void cyc_video_drawable_size(int* w, int* h) {
  if (w) *w = s_draw_w;
  if (h) *h = s_draw_h;
}

bool cyc_video_restore(int mode, int width, int dw, int dh) {
  // The drawable sizes must be both zero or both positive. All checks come before the first write,
  // so a refusal changes nothing.
  if (mode < 0 || mode > 4 || width < 256 || width > 864 || (width & 1) || dw < 0 || dh < 0 || (!dw != !dh))
    return false;
  s_mode = mode;
  s_draw_w = dw;
  s_draw_h = dh;
  s_pending = false;
  s_pending_width = width;
  s_width = width;
  return true;
}

bool cyc_video_apply_pending() {
  if (!s_pending) return false;
  s_pending = false;
  if (s_pending_width == s_width) return false;
  s_width = s_pending_width;
  return true;
}

void cyc_video_reset_for_tests() {
  s_mode = 0;
  s_override = 0;
  s_draw_w = s_draw_h = 0;
  s_window = false;
  s_width = s_pending_width = 256;
  s_pending = false;
}
