#include "game/gh_widescreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/mod_savestate.h"

const cyc_game_option gh_ws_options[] = {
    {"--widescreen", 1, "fit|16:9|21:9|32:9|off: adaptive widescreen (experimental)"},
    {"--widescreen-report", 1, "FILE: periodic widescreen diagnostics (JSON lines)"},
};
const uintptr_t gh_ws_option_count = sizeof gh_ws_options / sizeof gh_ws_options[0];

namespace {

constexpr const char* kSection = "gravenhall.widescreen.presentation";
constexpr size_t kCapturedCount = 4, kShownCount = 6, kCapturing = 8, kSpawnMap = 3084, kSpawnCells = 256;

bool s_enabled = false;
int s_aspect = 4;
bool s_section_registered = false;
uint8_t s_ws[gh_ws_section_size];
FILE* s_report = nullptr;
uint64_t s_report_frame = 0;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void zero_ws() {
  std::memset(s_ws, 0, sizeof s_ws);
  std::memcpy(s_ws, "GHW1", 4);
}

void enable(bool on) {
  if (on && !s_section_registered) {
    s_section_registered =
        nes_mod_register_presentation_savestate_hook(kSection, gh_ws_section_write, gh_ws_section_read) &&
        nes_mod_register_savestate_validator(kSection, gh_ws_section_validate);
    if (!s_section_registered) std::printf("[widescreen] cannot register the presentation state\n");
  }
  s_enabled = on;
  zero_ws();
}

void close_report() {
  if (s_report) std::fclose(s_report);
  s_report = nullptr;
}

}  // namespace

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
    FILE* f = std::fopen(value, "w");
    if (!f) return false;
    close_report();
    static bool registered = false;
    if (!registered) registered = std::atexit(close_report) == 0;
    s_report = f;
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
  if (!mode) return false;
  s_aspect = mode;
  enable(true);
  return true;
}

int gh_ws_scene(const uint8_t* ram) {
  if (!ram[0x0031] || !ram[0x0449]) return 0;
  for (int p = 0x60; p < 0x68; p += 2)
    if (!get16(ram + p)) return 0;
  return !ram[0x032E] || (ram[0x0052] & 0x80) ? 1 : 2;
}

int gh_ws_camera(int ram_x, int scroll_x) {
  const int d = ((scroll_x - ram_x + 256) % 512 + 512) % 512 - 256;
  return ram_x + d;
}

int gh_ws_margin_left(int width, int scene, int camera, int level_width) {
  if (width <= 256) return 0;
  const int half = width / 2 - 128;
  if (scene != 2) return half;
  if (width >= level_width) return camera + (width - level_width) / 2;
  return std::max(std::min(camera, half), width + camera - level_width);
}

int gh_ws_origin(int width, int scene, int camera, int level_width, int default_x0) {
  if (scene != 2) return default_x0;
  if (width < level_width) return std::max(std::min(camera, (width - 256) / 2), camera + width - level_width);
  return (width - level_width) / 2 + camera;
}

int gh_ws_section_write(uint8_t* buffer, size_t capacity) {
  if (!s_enabled) return 0;
  if (!buffer || capacity < gh_ws_section_size) return -1;
  std::memcpy(s_ws, "GHW1", 4);
  std::memcpy(buffer, s_ws, gh_ws_section_size);
  return int(gh_ws_section_size);
}

int gh_ws_section_validate(const uint8_t* data, size_t length) {
  if (length == 0) return 1;
  if (!data || length != gh_ws_section_size || std::memcmp(data, "GHW1", 4) != 0) return 0;
  if (get16(data + kCapturedCount) > gh_ws_max_pieces || get16(data + kShownCount) > gh_ws_max_pieces) return 0;
  if (data[kCapturing] > 1) return 0;
  for (size_t i = 0; i < kSpawnCells; ++i)
    if (data[kSpawnMap + i] > 1) return 0;
  return 1;
}

int gh_ws_section_read(const uint8_t* data, size_t length) {
  if (!gh_ws_section_validate(data, length)) return 0;
  zero_ws();
  if (length) std::memcpy(s_ws, data, gh_ws_section_size);
  return 1;
}

void gh_ws_power_on() {
  zero_ws();
  s_report_frame = 0;
}

void gh_ws_frame_end() { ++s_report_frame; }

void gh_ws_tcp_setup() {}

bool gh_ws_enabled() { return s_enabled; }
int gh_ws_aspect() { return s_aspect; }

void gh_ws_reset_for_tests() {
  close_report();
  s_enabled = false;
  s_aspect = 4;
  s_report_frame = 0;
  zero_ws();
}
