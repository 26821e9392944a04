/*
 * Switches the wide picture on and off, computes where the console picture stands in the canvas,
 * and saves the plugin's state. The command-line option and the engine's switch both end in
 * enable, which turns the hooks, the video mode and the compositor together and clears the shared
 * ws block. While on, the hooks fill that block as the game runs, the compositor reads it, and the
 * end of each frame refreshes the bank caches and the spawn map. The TCP commands and the report
 * file expose the counters for testing.
 */
#include "game/gh_widescreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/gh_ws_internal.h"
#include "host/cyc_mod.h"
#include "host/cyc_output_status.h"
#include "host/cyc_render.h"
#include "host/cyc_session_links.h"
#include "host/cyc_video.h"
#include "host/mod_savestate.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "util/atomic_file.h"
#include "window/cyc_tcp.h"
#include "window/json_command.h"

const cyc_game_option gh_ws_options[] = {
    {"--widescreen", 1, "fit|16:9|21:9|32:9|off: adaptive widescreen (experimental)"},
    {"--widescreen-report", 1, "FILE: periodic widescreen diagnostics (JSON lines)"},
};
const uintptr_t gh_ws_option_count = sizeof gh_ws_options / sizeof gh_ws_options[0];

namespace gh_ws {

// One flat block so that it can be saved whole: the tag "GHW1", two counts and a flag, two lists
// of 256 six-byte pieces at 12 and 1548, and the spawn map at 3084, which ends at 3340.
uint8_t ws[gh_ws_section_size];
counters count;
int last_scene = 0, last_origin = 0;
int map_samples = 0, map_errors = 0;
bool enabled = false;

}  // namespace gh_ws

using namespace gh_ws;

namespace {

constexpr const char* kSection = "gravenhall.widescreen.presentation";

int s_aspect = 4;
bool s_section_registered = false;
FILE* s_report = nullptr;
const char* s_report_path = nullptr;
bool s_report_failed = false;
uint64_t s_report_frame = 0;

void zero_ws() {
  std::memset(ws, 0, sizeof ws);
  std::memcpy(ws, "GHW1", 4);
}

// The section is registered at the first enable, and the flag stays false when that fails, so a
// later enable tries again. The state is cleared when switching either way, so old pieces and
// spawn marks are not carried over.
void enable(bool on) {
  if (on && !s_section_registered) {
    s_section_registered =
        nes_mod_register_presentation_savestate_hook(kSection, gh_ws_section_write, gh_ws_section_read) &&
        nes_mod_register_savestate_validator(kSection, gh_ws_section_validate);
    if (!s_section_registered) std::printf("[widescreen] cannot register the presentation state\n");
  }
  enabled = on;
  enable_hooks(on);
  cyc_video_set_mode(on ? s_aspect : 0);
  cyc_render_set_compositor(on ? render : nullptr, nullptr);
  zero_ws();
}

// Engine widescreen switch: the aspect comes from the mod option, every unknown value fits.
void apply_widescreen(void*, bool on, const char*) {
  if (!on) {
    enable(false);
    return;
  }
  char option[32] = "";
  // An option without a value becomes empty text, which gives mode 0 and so ends as fit.
  if (!nes_mod_option_value("neszeltra.widescreen", "widescreen", "aspect", option, sizeof option)) option[0] = 0;
  option[sizeof option - 1] = 0;
  char v[16];
  gh_ws_normalise(option, v);
  const int mode = gh_ws_aspect_mode(v);
  s_aspect = mode >= 1 && mode <= 3 ? mode : 4;
  enable(true);
}

const char* flag(bool on) { return on ? "true" : "false"; }

// Writes the members without the outer braces, since the report puts its frame number in front and
// adds the braces itself.
int diagnostics(char* out, size_t size) {
  const uint8_t* r = ram();
  const int scene = gh_ws_scene(r);
  cyc_mod_call_stats stats{};
  cyc_mod_stats(&stats);
  using ull = unsigned long long;
  return std::snprintf(
      out, size,
      "\"enabled\":%s,\"viewport\":%s,\"anchored\":%s,\"width\":%d,\"scene\":%d,\"camera\":%d,\"origin\":%d,"
      "\"area\":%d,\"page_offset\":%d,\"last_page\":%d,\"pieces\":%d,\"captures\":%llu,\"spawns\":%llu,"
      "\"retains\":%llu,\"culls\":%llu,\"suppressed\":%llu,\"overflow\":%llu,\"failures\":%llu,"
      "\"mod_failures\":%llu,\"terrain_samples\":%d,\"terrain_errors\":%d",
      flag(enabled), flag(enabled), flag(enabled), cyc_video_width(), scene, scene ? camera_now() : -1, last_origin,
      r[0x004F], r[0x0051], r[0x032E], int(get16(ws + kShownCount)), ull(count.captures), ull(count.spawns),
      ull(count.retains), ull(count.culls), ull(count.suppressed), ull(count.overflow), ull(count.failures),
      ull(stats.failed), map_samples, map_errors);
}

void cmd_ws_state(int32_t id, const char* line) {
  int32_t verify = 0;
  // Runs first so that the terrain counts in the answer belong to this request.
  if (zeltra_json_bool(line, "verify", &verify) && verify) verify_map();
  char text[1024];
  diagnostics(text, sizeof text);
  cyc_tcp_ok(id, text);
}

// A number field that may be left out (then the default); false when it is there but not a number.
bool field(const char* line, const char* key, int32_t fallback, int32_t* out) {
  *out = fallback;
  return !zeltra_json_value(line, key) || zeltra_json_long(line, key, out);
}

void cmd_ws_poke(int32_t id, const char* line) {
  int32_t addr = -1, value = -1;
  if (!zeltra_json_long(line, "addr", &addr) || !zeltra_json_long(line, "value", &value) || addr < 0 || addr > 2047 ||
      value < 0 || value > 255) {
    cyc_tcp_err(id, "ws_poke: CPU RAM addr and byte value");
    return;
  }
  cyc_mod_poke(uint16_t(addr), uint8_t(value));
  cyc_render_frame_done();
  cyc_tcp_ok(id, nullptr);
}

void cmd_ws_step(int32_t id, const char* line) {
  int32_t frames = 1, pad = 0;
  if (!field(line, "frames", 1, &frames) || !field(line, "pad", 0, &pad) || frames < 1 || frames > 600 || pad < 0 ||
      pad > 255) {
    cyc_tcp_err(id, "ws_step: frames 1..600, pad 0..255");
    return;
  }
  cyc_set_controller(0, uint8_t(pad));
  for (int32_t i = 0; i < frames; ++i) {
    cyc_session_frame_begin();
    cyc_run_frame();
    cyc_session_frame_end();
  }
  cyc_set_controller(0, 0);
  cyc_tcp_ok(id, nullptr);
}

void cmd_ws_packets(int32_t id, const char*) {
  static char text[16384];
  int at = std::snprintf(text, sizeof text, "\"origin\":%d,\"pieces\":[", last_origin);
  const int shown = std::min<int>(get16(ws + kShownCount), gh_ws_max_pieces);
  for (int i = 0; i < shown; ++i) {
    const uint8_t* p = ws + kShown + size_t(i) * 6;
    char piece[40];
    const int n =
        std::snprintf(piece, sizeof piece, "%s[%d,%u,%u,%u]", i ? "," : "", int(int16_t(get16(p))), p[2], p[3], p[4]);
    if (at + n >= 16320) break;
    std::memcpy(text + at, piece, size_t(n) + 1);
    at += n;
  }
  std::snprintf(text + at, sizeof text - size_t(at), "]");
  cyc_tcp_ok(id, text);
}

// Told once per report; opening a new report clears the flag.
void report_failed() {
  if (s_report_failed) return;
  s_report_failed = true;
  std::fprintf(stderr, "cannot write %s\n", s_report_path);
  cyc_host_output_failed();
}

// fclose writes out what is still buffered, so its failure counts as a failed report. Clearing the
// pointer lets the exit handler run after an earlier close.
void close_report() {
  if (s_report && std::fclose(s_report) != 0) report_failed();
  s_report = nullptr;
}

}  // namespace

// Letters go to lower case and X, x, - and _ become a colon, so "16_9" gives "16:9" and "FIT"
// gives "fit". Longer text is cut at 15 characters, and null gives empty text.
void gh_ws_normalise(const char* value, char out[16]) {
  size_t n = 0;
  for (; value && value[n] && n < 15; ++n) {
    char c = value[n];
    if (c == 'X' || c == 'x' || c == '-' || c == '_')
      c = ':';
    else if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    out[n] = c;
  }
  out[n] = 0;
}

int gh_ws_aspect_mode(const char* v) {
  if (!std::strcmp(v, "16:9")) return 1;
  if (!std::strcmp(v, "21:9")) return 2;
  if (!std::strcmp(v, "32:9")) return 3;
  if (!std::strcmp(v, "fit") || !std::strcmp(v, "adaptive") || !std::strcmp(v, "auto")) return 4;
  return 0;  // "stock", "4:3", "off", "0" and every other text
}

bool gh_ws_option(const char* name, const char* value) {
  if (!name || !value) return false;
  if (!std::strcmp(name, "--widescreen-report")) {
    FILE* f = zeltra_output_open(value, "w");  // a pipe nobody reads is refused, not waited on
    if (!f) return false;
    // The old report is closed after the new file has opened, so a refused path leaves it running,
    // and before s_report_path changes, so that a failure names the right file.
    close_report();
    static bool registered = false;
    if (!registered) registered = std::atexit(close_report) == 0;
    s_report = f;
    static char path[1024];
    std::snprintf(path, sizeof path, "%s", value);
    s_report_path = path;
    s_report_failed = false;
    return true;
  }
  if (std::strcmp(name, "--widescreen") != 0) return false;
  if (!std::strcmp(value, "off")) {
    enable(false);
    return true;
  }
  char v[16];
  gh_ws_normalise(value, v);
  const int mode = gh_ws_aspect_mode(v);
  // Unlike the mod option, an unknown aspect is refused here and changes nothing.
  if (!mode) return false;
  s_aspect = mode;
  enable(true);
  return true;
}

int gh_ws_scene(const uint8_t* ram) {
  if (!ram[0x0031] || !ram[0x0449]) return 0;
  for (int p = 0x60; p < 0x68; p += 2)
    if (!get16(ram + p)) return 0;
  // The level is ($032E + 1) pages wide, so 0 means 256 pixels, with nothing to show beside the
  // picture.
  return !ram[0x032E] || (ram[0x0052] & 0x80) ? 1 : 2;
}

// The scroll is known modulo 512, so the RAM value moves the shortest way, by -256 to 255, to a
// position with that scroll: 1030 with scroll 4 gives 1028. Adding 512 before the second modulo
// turns a negative remainder positive.
int gh_ws_camera(int ram_x, int scroll_x) {
  const int d = ((scroll_x - ram_x + 256) % 512 + 512) % 512 - 256;
  return ram_x + d;
}

// The picture is centred until a level end comes into view. With width 432 and a level of 1024,
// camera 0 gives 0, camera 300 gives 88 and camera 768 gives 176, which puts the level's right end
// at the canvas edge. A canvas at least as wide as the level centres the level instead.
int gh_ws_margin_left(int width, int scene, int camera, int level_width) {
  if (width <= 256) return 0;
  const int half = width / 2 - 128;
  if (scene != 2) return half;
  if (width >= level_width) return camera + (width - level_width) / 2;
  return std::max(std::min(camera, half), width + camera - level_width);
}

// For scene 2 this must agree with gh_ws_margin_left, which the hooks use, or objects would be
// kept and spawned for another view than the painted one.
int gh_ws_origin(int width, int scene, int camera, int level_width, int default_x0) {
  if (scene != 2) return default_x0;
  if (width < level_width) return std::max(std::min(camera, (width - 256) / 2), camera + width - level_width);
  return (width - level_width) / 2 + camera;
}

// Answers 0 while disabled, so the section is empty; the validator accepts that, and reading it
// clears the state.
int gh_ws_section_write(uint8_t* buffer, size_t capacity) {
  if (!enabled) return 0;
  if (!buffer || capacity < gh_ws_section_size) return -1;
  std::memcpy(ws, "GHW1", 4);
  std::memcpy(buffer, ws, gh_ws_section_size);
  return int(gh_ws_section_size);
}

int gh_ws_section_validate(const uint8_t* data, size_t length) {
  if (length == 0) return 1;
  if (!data || length != gh_ws_section_size || std::memcmp(data, "GHW1", 4) != 0) return 0;
  // The hook that publishes the pieces copies by the captured count, so a loaded value above 256
  // would run past its list.
  if (get16(data + kCapturedCount) > gh_ws_max_pieces || get16(data + kShownCount) > gh_ws_max_pieces) return 0;
  if (data[kCapturing] > 1) return 0;
  for (size_t i = 0; i < kSpawnCells; ++i)
    if (data[kSpawnMap + i] > 1) return 0;
  return 1;
}

int gh_ws_section_read(const uint8_t* data, size_t length) {
  if (!gh_ws_section_validate(data, length)) return 0;
  zero_ws();
  if (length) std::memcpy(ws, data, gh_ws_section_size);
  return 1;
}

// Scanline 80 lies in the playfield, well above the status bar that begins at row 192.
int gh_ws::camera_now() { return gh_ws_camera(ram_camera(), cyc_render_line_scroll_x(80)); }

void gh_ws_power_on() {
  zero_ws();
  caches_clear();
  s_report_frame = 0;
}

void gh_ws_frame_end() {
  ++s_report_frame;
  if (enabled) {
    const int scene = gh_ws_scene(ram());
    gh_level level;
    // Called for the caches it fills; the compositor uses level_cached, which cannot fill them.
    if (scene) level_now(&level);
    spawn_map_frame_end(scene);
  }
  if (s_report && s_report_frame % 60 == 0) {
    verify_map();
    char text[1024];
    diagnostics(text, sizeof text);
    if (std::fprintf(s_report, "{\"frame\":%llu,%s}\n", (unsigned long long)s_report_frame, text) < 0 ||
        std::fflush(s_report) != 0)
      report_failed();
  }
}

void gh_register_widescreen() {
  static const cyc_widescreen_plugin plugin{apply_widescreen, nullptr};
  cyc_widescreen_register(&plugin);
  register_hooks();
}

void gh_ws_tcp_setup() {
  cyc_tcp_register("ws_state", "widescreen diagnostics; verify:true checks the terrain decoder", cmd_ws_state);
  cyc_tcp_register("ws_poke", "test fixture: write a CPU RAM byte", cmd_ws_poke);
  cyc_tcp_register("ws_step", "test fixture: advance frames (frames, pad)", cmd_ws_step);
  cyc_tcp_register("ws_packets", "signed sprite pieces shown in the margins", cmd_ws_packets);
}

bool gh_ws_enabled() { return enabled; }
int gh_ws_aspect() { return s_aspect; }

void gh_ws_reset_for_tests() {
  close_report();
  enable(false);
  s_aspect = 4;
  count = {};
  last_scene = last_origin = map_samples = map_errors = 0;
  s_report_frame = 0;
  zero_ws();
}
