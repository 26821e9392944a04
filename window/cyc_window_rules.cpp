/*
 * Holds the window's small rules: frame pacing, titles and file names, scaling, launcher and port
 * choice, pointer mapping, audio fade and the input script reader. Nothing is kept between calls
 * except in the caller's pacer record, whose anchor is the time the next deadline is counted from.
 * The pacer reaches time and sleep only through callbacks.
 */
#include "window/cyc_window_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "window/cyc_input.h"

void cyc_pacer_init(cyc_pacer* p, uint64_t frequency, double frame_seconds, uint64_t now) {
  p->frequency = frequency;
  p->period = uint64_t(frame_seconds * double(frequency));
  // One 20000th of a second, 50 microseconds: a frequency of 10000000 gives 500 ticks.
  p->spin = frequency / 20000;
  p->anchor = now;
}

void cyc_pacer_wait(cyc_pacer* p, const cyc_pace_clock* clock, bool fast) {
  if (fast) {
    // The anchor follows the clock, so leaving fast mode does not start with a backlog of missed
    // frames.
    p->anchor = clock->now(clock->user);
    return;
  }
  cyc_pacer_wait_until(p, clock, p->anchor + p->period);
}

// Sleeps until about spin ticks remain, then polls the clock, since a sleep may end late. On time,
// the anchor becomes the deadline and not the actual time, so small overshoots do not add up. At
// frequency 1000, arriving 250 ticks late keeps the cadence and 251 restarts it.
void cyc_pacer_wait_until(cyc_pacer* p, const cyc_pace_clock* clock, uint64_t deadline) {
  uint64_t now = clock->now(clock->user);
  if (now < deadline) {
    for (;;) {
      now = clock->now(clock->user);
      if (now >= deadline) break;
      const uint64_t left = deadline - now;
      if (left > p->spin) clock->sleep(clock->user, left - p->spin);
    }
    p->anchor = deadline;
    return;
  }
  // Short delays keep the cadence (the next frames catch up); long ones start a new one.
  p->anchor = now - deadline <= p->frequency / 4 ? deadline : now;
}

namespace {

// Null means no separator at all; a trailing separator gives an empty name instead.
const char* after_separator(const char* text) {
  const char* slash = std::strrchr(text, '/');
  const char* back = std::strrchr(text, '\\');
  const char* sep = slash > back ? slash : back;
  return sep ? sep + 1 : nullptr;
}

}  // namespace

void cyc_window_title(const char* argument, char* out, size_t size) {
  if (size == 0) return;
  const char* text = argument ? argument : "";
  const char* name = after_separator(text);
  const bool had_separator = name != nullptr;
  if (!name) name = text;
  std::snprintf(out, size, "%s", name);
  // The extension is cut only from a path: "roms/a.nes" gives "a", while a bare "a.nes" stays
  // whole. A name's leading dot is never cut.
  if (had_separator) {
    char* dot = std::strrchr(out, '.');
    if (dot && dot != out) *dot = 0;
  }
}

// "shot.png" with frame 7 gives "shot_00007.png"; without a dot, ".png" is added.
std::string cyc_present_name(const char* prefix, long frame) {
  const char* dot = std::strrchr(prefix, '.');
  const size_t stem = dot ? size_t(dot - prefix) : std::strlen(prefix);
  char number[32];
  std::snprintf(number, sizeof number, "_%05ld", frame);
  return std::string(prefix, stem) + number + (dot ? dot : ".png");
}

int cyc_sharp_prescale(float scale_x, float scale_y) {
  const float s = scale_x < scale_y ? scale_x : scale_y;
  // Written as a negation so that NaN is refused too. Scales of 2.9 and 3.5 give 2, and 1.5 gives
  // 0.
  if (!(s > 1.0f)) return 0;
  const int whole = int(s);
  return whole <= 1 ? 0 : whole;
}

// Unlike the title, the extension goes even without a separator; an empty name becomes "game".
std::string cyc_quick_slot_file(const char* image, bool disk) {
  const char* text = image ? image : "";
  const char* name = after_separator(text);
  if (!name) name = text;
  std::string stem = *name ? name : "game";
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot != 0) stem.resize(dot);
  return stem + (disk ? ".state" : ".cycstate");
}

bool cyc_launcher_wanted(bool forced, const char* no_launcher_env, int skip_launcher) {
  if (forced) return true;
  // Unset, empty or starting with "0" all allow the launcher.
  const bool env_allows = !no_launcher_env || !*no_launcher_env || no_launcher_env[0] == '0';
  return env_allows && skip_launcher == 0;
}

// The first source that is set wins: option, environment, then debug_ini. The range is not checked
// here; cyc_tcp_start does that.
int cyc_control_port(int option, const char* env, bool debug_ini) {
  if (option != 0) return option;
  if (env && *env) return int(std::strtol(env, nullptr, 10));
  return debug_ini ? 4370 : 0;
}

int cyc_preferred_window_width(int preferred, int picture_height) {
  // Clamped and made even, then scaled by height / 240 with rounding: 301 at height 480 becomes
  // 300, then 600.
  int w = preferred < 256 ? 256 : preferred > 864 ? 864 : preferred;
  w &= ~1;
  return (w * picture_height + 120) / 240;
}

// The aim is in picture coordinates, while x and y are in the 256 by 240 area that starts at
// origin in a wider picture: with width 320 and origin 32, lx 40 gives aim 40 and x 8.
void cyc_zapper_point(float lx, float ly, int width, int height, int origin, int* x, int* y, int* aim_x, int* aim_y) {
  const bool inside = lx >= 0 && lx < float(width) && ly >= 0 && ly < float(height);
  if (aim_x) *aim_x = inside ? int(lx) : -1;
  if (aim_y) *aim_y = inside ? int(ly) : -1;
  if (width > 256) lx -= float(origin);
  if (lx < 0 || lx >= 256 || ly < 0 || ly >= 240) {
    *x = -1;
    *y = -1;
  } else {
    *x = int(lx);
    *y = int(ly);
  }
}

// Linear ramp ending in silence: four samples of 1000 become 750, 500, 250 and 0.
void cyc_stall_fade(int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i)
    samples[i] = int16_t(int64_t(samples[i]) * int64_t(count - i - 1) / int64_t(count));
}

// Each step is a frame number followed by input names, with "-" ending the list. An unknown name
// leaves steps and count untouched.
bool cyc_vpad_read(const char* text, size_t size, const char* path, std::string* error, cyc_vpad_step** steps,
                   int32_t* count) {
  std::vector<cyc_vpad_step> out;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    // Lines longer than 255 characters are read in pieces, as a line reader of that size would.
    std::string line(text + at, (end - at) > 255 ? 255 : end - at);
    at = (end - at) > 255 ? at + 255 : end + 1;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#' || line[i] == '\r') continue;
    char* after = nullptr;
    const long frame = std::strtol(line.c_str() + i, &after, 10);
    // No number at the start, so the line is skipped.
    if (after == line.c_str() + i) continue;
    cyc_vpad_step step{};
    step.frame = int32_t(frame);
    std::string rest(after);
    char* save = nullptr;
    for (char* token = strtok_r(rest.data(), " \t\r\n", &save); token; token = strtok_r(nullptr, " \t\r\n", &save)) {
      if (std::strcmp(token, "-") == 0) break;
      int32_t code = 0;
      if (!cyc_pad_parse(token, &code)) {
        if (error) *error = std::string(path) + ": unknown controller input " + token + "\n";
        return false;
      }
      if (code == 0) continue;
      // Codes 1 to 21 set bits 0 to 20, three-digit codes push an axis to its end, and from 1000
      // on the remainder is a mask of the same 21 buttons.
      if (code < 100) {
        if (code - 1 < 21) step.buttons |= 1u << (code - 1);
      } else if (code < 1000) {
        // Two codes per axis: 102 is axis 1 at its minimum, 103 the same axis at its maximum.
        const int axis = code / 2 - 50;
        if (axis >= 0 && axis < 6) step.axes[axis] = (code % 2) ? 32767 : -32768;
      } else {
        step.buttons |= uint32_t(code - 1000) & 0x1FFFFFu;
      }
    }
    out.push_back(step);
  }
  *count = int32_t(out.size());
  *steps = nullptr;
  // No steps is a success with a null array; otherwise the caller owns a malloc block.
  if (!out.empty()) {
    *steps = static_cast<cyc_vpad_step*>(std::malloc(out.size() * sizeof(cyc_vpad_step)));
    if (!*steps) return false;
    std::memcpy(*steps, out.data(), out.size() * sizeof(cyc_vpad_step));
  }
  return true;
}
