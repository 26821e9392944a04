// Palettes chosen by game id and theme_game.ini overrides.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Checks how a theme is put together: a game id picks a palette, then colour overrides read from
// text replace single entries. The overrides of the game file are shared by the whole process, and
// theme_of returns a theme with them already applied. Tests that want a bare palette therefore
// clear that shared set first. A mask records which colours were overridden, with bit n standing
// for colors[n].
LauncherTheme theme_of(const char* id) {
  LauncherTheme t;
  launcher_theme_for_game(&t, id);
  return t;
}

// Each palette told apart by its accent colour and switches.
struct PaletteCase {
  const char* id;
  float accent_r, accent_g, accent_b;
  int32_t style, scanlines;
  float radius_lg;
};

TEST(LauncherTheme, GameIdChoosesThePalette) {
  // Parsing null text empties the shared overrides, so nothing loaded earlier in the process can
  // tint the palettes compared here.
  launcher_theme_overrides_parse(nullptr, const_cast<LauncherThemeOverrides*>(launcher_theme_game_overrides()));
  const PaletteCase nes = {"", 0.898f, 0.196f, 0.153f, 0, 1, 14};
  const PaletteCase def = {"", 0.604f, 0.361f, 1.0f, 0, 1, 14};
  const PaletteCase n64 = {"", 0.878f, 0.227f, 0.184f, 0, 0, 14};
  const PaletteCase gb = {"", 0.545f, 0.675f, 0.059f, 0, 0, 14};
  const PaletteCase ps = {"", 0.18f, 0.49f, 1.0f, 0, 0, 14};
  const PaletteCase ps2 = {"", 0.26f, 0.58f, 1.0f, 1, 0, 14};
  const PaletteCase psp = {"", 0.72f, 0.9f, 1.0f, 2, 0, 16};
  const PaletteCase dc = {"", 1.0f, 0.365f, 0.145f, 3, 0, 16};
  const PaletteCase saturn = {"", 0.396f, 0.702f, 1.0f, 0, 0, 14};
  const PaletteCase gba = {"", 0.463f, 0.427f, 0.945f, 0, 0, 14};
  const PaletteCase gbc = {"", 0.859f, 0.239f, 0.616f, 0, 0, 14};
  const PaletteCase nds = {"", 0.078f, 0.788f, 0.886f, 0, 0, 14};
  const PaletteCase ge = {"", 0.09f, 0.635f, 0.902f, 0, 1, 14};
  const PaletteCase vb = {"", 0.918f, 0.114f, 0.153f, 0, 0, 14};
  const PaletteCase cdi = {"", 0.29f, 0.855f, 0.784f, 0, 0, 14};
  // Ids match by prefix for some systems and in chosen spellings for others. "nesx" and "gbx"
  // still find their palettes, but "gba" and "GBC" have their own. "PS2" gives the ps palette and
  // only "ps2" the ps2 one; "dreamcast" and "DREAMCAST" match while "Dreamcast" falls to the
  // default, as do null and the empty id.
  struct Row {
    const char* id;
    PaletteCase want;
  } const kRows[] = {
      {"NES", nes},    {"nes", nes},       {"nesx", nes}, {"n64dd", n64},    {"N64", n64},      {"gb", gb},
      {"gbx", gb},     {"GB", gb},         {"gba", gba},  {"GBC", gbc},      {"PS2", ps},       {"ps2", ps2},
      {"psx", ps},     {"PS1", ps},        {"ps", ps},    {"psp", psp},      {"PSPX", ps},      {"pc", def},
      {"Saturn", def}, {"saturn", saturn}, {"", def},     {"dreamcast", dc}, {"DREAMCAST", dc}, {"dc", dc},
      {"DC", def},     {"Dreamcast", def}, {"vb", vb},    {"VBX", def},      {"cdi", cdi},      {"CDi", cdi},
      {"nds", nds},    {"genesis", ge},    {"snes", def}, {"ne", def},       {nullptr, def},
  };
  for (const Row& r : kRows) {
    LauncherTheme t = theme_of(r.id);
    // Streaming a null char pointer into the message is not allowed, so the null row gets a
    // printable name.
    const char* id = r.id ? r.id : "(null)";
    EXPECT_EQ(t.accent.r, r.want.accent_r) << id;
    EXPECT_EQ(t.accent.g, r.want.accent_g) << id;
    EXPECT_EQ(t.accent.b, r.want.accent_b) << id;
    EXPECT_EQ(t.background_style, r.want.style) << id;
    EXPECT_EQ(t.scanlines, r.want.scanlines) << id;
    EXPECT_EQ(t.radius_lg, r.want.radius_lg) << id;
  }
}

TEST(LauncherTheme, NesPaletteAndSizes) {
  launcher_theme_overrides_parse(nullptr, const_cast<LauncherThemeOverrides*>(launcher_theme_game_overrides()));
  LauncherTheme t = theme_of("nes");
  // Exact float comparison works because theme and test hold the same literals, with no arithmetic
  // in between.
  EXPECT_EQ(t.background.r, 0.051f);
  EXPECT_EQ(t.focus_ring.b, 0.902f);
  EXPECT_EQ(t.scanline_color.a, 0.18f);
  EXPECT_EQ(t.font_size, 18.0f);
  EXPECT_EQ(t.focus_ring_width, 2.5f);
  LauncherTheme d = theme_of("dreamcast");
  EXPECT_EQ(d.panel.a, 0.91f);
  EXPECT_EQ(d.border.a, 0.43f);
  LauncherTheme p = theme_of("psp");
  EXPECT_EQ(p.border.a, 0.28f);
}

std::string skipped(const char* line) { return std::string("zeltra-ui: theme_game.ini: skipped \"") + line + "\"\n"; }

TEST(LauncherTheme, OverrideLines) {
  // Section and key names are case-sensitive. Lines outside [colors], comments and lines without
  // an equals sign pass silently, while a bad key or colour inside the section is reported. A
  // colour needs "#" with six or eight digits, the last two of eight being alpha: 80 gives
  // 128/255. In the final row accepted is 3 because it counts lines, but accent repeats, so the
  // mask has two bits and the later #0A0B0C stays.
  struct Case {
    const char* text;
    int32_t accepted;
    uint32_t mask;
    LngColor accent;
    std::string err;
  } const kCases[] = {
      {"[colors]\naccent = #FF0000 ; red\n", 1, 1u << 7, {1, 0, 0, 1}, ""},
      {"accent = #FF0000\n", 0, 0, {}, ""},
      {"[Colors]\naccent = #FF0000\n", 0, 0, {}, ""},
      {"[colors]\naccent=#FF000080\n", 1, 1u << 7, {1, 0, 0, 128 / 255.0f}, ""},
      {"[colors]\r\n  accent =   #00ff00 # green\r\n", 1, 1u << 7, {0, 1, 0, 1}, ""},
      {"[colors]\naccent = #F00\n", 0, 0, {}, skipped("accent = #F00")},
      {"[colors]\naccent = FF0000\n", 0, 0, {}, skipped("accent = FF0000")},
      {"[colors]\naccent = #FF00000\n", 0, 0, {}, skipped("accent = #FF00000")},
      {"[colors]\nAccent = #FF0000\n", 0, 0, {}, skipped("Accent = #FF0000")},
      {"[colors]\naccent = #00FF00#x\n", 0, 0, {}, skipped("accent = #00FF00#x")},
      {"[colors]\n; accent = #FF0000\nno equals\n[other]\naccent = #FF0000\n", 0, 0, {}, ""},
      {"[colors]\naccent = #010203\naccent = #0A0B0C\nfocus_ring = #123456\n",
       3,
       (1u << 7) | (1u << 15),
       {10 / 255.0f, 11 / 255.0f, 12 / 255.0f, 1},
       ""},
  };
  for (const Case& c : kCases) {
    // Left uninitialised on purpose of the check: the parser has to set the mask itself even when
    // it accepts nothing.
    LauncherThemeOverrides o;
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_theme_overrides_parse(c.text, &o), c.accepted) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.text;
    EXPECT_EQ(o.mask, c.mask) << c.text;
    // Without bit 7 the accent entry carries no meaning, so it is compared only when the mask has
    // it.
    if (c.mask & (1u << 7)) {
      EXPECT_EQ(o.colors[7].r, c.accent.r) << c.text;
      EXPECT_EQ(o.colors[7].g, c.accent.g) << c.text;
      EXPECT_EQ(o.colors[7].b, c.accent.b) << c.text;
      EXPECT_EQ(o.colors[7].a, c.accent.a) << c.text;
    }
  }
  LauncherThemeOverrides o;
  launcher_theme_overrides_parse("[colors]\nfocus_ring = #FFFFFF\n", &o);
  LauncherTheme t = theme_of("nes");
  // Apply returns the bits it used and changes just those colours: the focus ring turns white
  // while the accent keeps the palette's 0.898.
  EXPECT_EQ(launcher_theme_overrides_apply(&o, &t), 1u << 15);
  EXPECT_EQ(t.focus_ring.r, 1.0f);
  EXPECT_EQ(t.accent.r, 0.898f);
}

TEST(LauncherTheme, GameFileIsCappedAndFeedsEveryTheme) {
  testutil::ScratchDir dir;
  std::string path = dir.path() + "/theme_game.ini";
  // The accent line sits past the 65,536-byte cap; the panel line is cut there to "#0000".
  std::string text = "[colors]\n";
  std::string panel = "panel = #000080\n";
  // The newlines stop 12 bytes before the cap, so exactly "panel = #000" of the next line is read.
  // Three digits are no valid colour, which is why that cut text appears in the message below.
  text += std::string(65536 - text.size() - 12, '\n');
  text += panel;
  text += "accent = #FF0000\n";
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_theme_load_game_overrides(path.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), skipped("panel = #000"));
  // Loaded means that the file was read, not that any line in it was accepted.
  EXPECT_EQ(launcher_theme_game_overrides_loaded(), 1);

  f = fopen(path.c_str(), "wb");
  fputs("[colors]\naccent = #FF0000\n", f);
  fclose(f);
  EXPECT_EQ(launcher_theme_load_game_overrides(path.c_str()), 1);
  // No overrides are passed here; the theme takes them from the shared set, for this id and for
  // "nes" alike.
  EXPECT_EQ(theme_of("gb").accent.r, 1.0f);
  LauncherTheme t = theme_of("nes");
  EXPECT_EQ(t.accent.g, 0.0f);
  EXPECT_EQ(t.panel.r, 0.098f);

  // A failed load also clears what the previous file had set, and the palette's own accent
  // returns.
  EXPECT_EQ(launcher_theme_load_game_overrides((dir.path() + "/missing.ini").c_str()), 0);
  EXPECT_EQ(launcher_theme_game_overrides()->mask, 0u);
  EXPECT_EQ(theme_of("nes").accent.r, 0.898f);
}

}  // namespace
