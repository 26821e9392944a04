// The launcher's look: sixteen named colours with sizes and background switches, a built-in palette per
// console family, and the per-game colour file theme_game.ini.
#ifndef LAUNCHER_THEME_H
#define LAUNCHER_THEME_H

#include <stdint.h>

struct LngColor {
  float r, g, b, a;
};

struct LauncherTheme {
  LngColor background;
  LngColor background2;
  LngColor panel;
  LngColor panel_hovered;
  LngColor control;
  LngColor control_hovered;
  LngColor border;
  LngColor accent;
  LngColor accent_dim;
  LngColor accent_text;
  LngColor accent2;
  LngColor text;
  LngColor text_muted;
  LngColor good;
  LngColor warn;
  LngColor focus_ring;
  LngColor scanline_color;
  float space_xs;
  float space_sm;
  float space_md;
  float space_lg;
  float radius_sm;
  float radius_lg;
  float row_height;
  float font_size;
  float metric_large;
  float metric_small;
  float focus_ring_width;
  int32_t background_style;  // 0 plain, 1 PS2-style, 2 PSP-style, 3 Dreamcast-style
  int32_t scanlines;
};

struct LauncherThemeOverrides {
  uint32_t mask;  // bit i: slot i is overridden
  LngColor colors[16];
};

// Slot i of the theme (0..15, the order of the colour fields).
LngColor* launcher_theme_slot(LauncherTheme* theme, int32_t slot);
const char* launcher_theme_slot_name(int32_t slot);

LauncherTheme* launcher_theme_for_game(LauncherTheme* out, const char* game_id);
int32_t launcher_theme_load_game_overrides(const char* path);
int32_t launcher_theme_game_overrides_loaded();
const LauncherThemeOverrides* launcher_theme_game_overrides();
int32_t launcher_theme_overrides_parse(const char* text, LauncherThemeOverrides* out);
uint32_t launcher_theme_overrides_apply(const LauncherThemeOverrides* overrides, LauncherTheme* theme);
uint32_t launcher_theme_apply_game_overrides(LauncherTheme* theme);

#endif
