/*
 * Builds the launcher's theme for a game id. palette_for turns the id into a built-in palette,
 * launcher_theme_for_game copies its sixteen colours, fills in sizes and background switches, and
 * lays the per-game colours on top. Those come from one process-wide record, g_overrides, which
 * launcher_theme_load_game_overrides fills by passing a file's text to
 * launcher_theme_overrides_parse. A finished theme is a plain copy, so load first, or apply the
 * overrides to it afterwards. A slot number means the same colour in the palettes, the names, the
 * mask and the theme's fields.
 */
#include "launcher/shell/launcher_theme.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "util/hex_digit.h"

namespace {

// One built-in look. A row's position in kPalettes is its PaletteId, and slots[i] is copied to
// theme slot i, so a colour moved within its row changes its role without any compile error.
struct Palette {
  const char* name;
  LngColor slots[16];
};

// Slot order: background, background2, panel, panel_hovered, control, control_hovered, border, accent,
// accent_dim, accent_text, accent2, text, text_muted, good, warn, focus_ring.
const Palette kPalettes[] = {
    {"NES",
     {
         {0.051f, 0.055f, 0.063f, 1.0f},
         {0.086f, 0.094f, 0.106f, 1.0f},
         {0.098f, 0.106f, 0.118f, 1.0f},
         {0.149f, 0.161f, 0.18f, 1.0f},
         {0.125f, 0.137f, 0.153f, 1.0f},
         {0.173f, 0.188f, 0.212f, 1.0f},
         {0.2f, 0.216f, 0.239f, 1.0f},
         {0.898f, 0.196f, 0.153f, 1.0f},
         {0.659f, 0.118f, 0.09f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.898f, 0.196f, 0.153f, 1.0f},
         {0.925f, 0.925f, 0.933f, 1.0f},
         {0.541f, 0.557f, 0.588f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"default",
     {
         {0.039f, 0.051f, 0.086f, 1.0f},
         {0.071f, 0.09f, 0.145f, 1.0f},
         {0.078f, 0.102f, 0.157f, 1.0f},
         {0.125f, 0.165f, 0.243f, 1.0f},
         {0.106f, 0.137f, 0.208f, 1.0f},
         {0.145f, 0.188f, 0.278f, 1.0f},
         {0.169f, 0.208f, 0.314f, 1.0f},
         {0.604f, 0.361f, 1.0f, 1.0f},
         {0.431f, 0.247f, 0.812f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.604f, 0.361f, 1.0f, 1.0f},
         {0.925f, 0.933f, 0.965f, 1.0f},
         {0.529f, 0.565f, 0.659f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"Saturn",
     {
         {0.031f, 0.051f, 0.106f, 1.0f},
         {0.077f, 0.111f, 0.218f, 1.0f},
         {0.068f, 0.092f, 0.166f, 1.0f},
         {0.116f, 0.151f, 0.254f, 1.0f},
         {0.095f, 0.126f, 0.208f, 1.0f},
         {0.145f, 0.191f, 0.306f, 1.0f},
         {0.202f, 0.262f, 0.407f, 1.0f},
         {0.396f, 0.702f, 1.0f, 1.0f},
         {0.22f, 0.482f, 0.871f, 1.0f},
         {0.02f, 0.07f, 0.145f, 1.0f},
         {0.745f, 0.663f, 1.0f, 1.0f},
         {0.925f, 0.949f, 0.984f, 1.0f},
         {0.612f, 0.67f, 0.788f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.745f, 0.663f, 1.0f, 1.0f},
     }},
    {"Dreamcast",
     {
         {0.055f, 0.064f, 0.08f, 1.0f},
         {0.145f, 0.155f, 0.18f, 1.0f},
         {0.115f, 0.13f, 0.155f, 0.91f},
         {0.19f, 0.21f, 0.245f, 0.96f},
         {0.195f, 0.215f, 0.25f, 0.95f},
         {0.265f, 0.285f, 0.325f, 1.0f},
         {0.52f, 0.555f, 0.61f, 0.43f},
         {1.0f, 0.365f, 0.145f, 1.0f},
         {0.9f, 0.29f, 0.08f, 1.0f},
         {0.075f, 0.025f, 0.015f, 1.0f},
         {1.0f, 0.69f, 0.48f, 1.0f},
         {0.96f, 0.965f, 0.98f, 1.0f},
         {0.68f, 0.72f, 0.785f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.5f, 0.8f, 1.0f, 1.0f},
     }},
    {"PS2",
     {
         {0.012f, 0.028f, 0.075f, 1.0f},
         {0.025f, 0.09f, 0.21f, 1.0f},
         {0.025f, 0.055f, 0.115f, 0.94f},
         {0.04f, 0.09f, 0.18f, 0.97f},
         {0.055f, 0.105f, 0.19f, 1.0f},
         {0.08f, 0.16f, 0.29f, 1.0f},
         {0.16f, 0.3f, 0.49f, 0.72f},
         {0.26f, 0.58f, 1.0f, 1.0f},
         {0.12f, 0.32f, 0.7f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.18f, 0.49f, 1.0f, 1.0f},
         {0.94f, 0.96f, 1.0f, 1.0f},
         {0.66f, 0.76f, 0.9f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"PSP",
     {
         {0.025f, 0.045f, 0.085f, 1.0f},
         {0.11f, 0.2f, 0.3f, 1.0f},
         {0.12f, 0.19f, 0.27f, 0.72f},
         {0.19f, 0.28f, 0.37f, 0.85f},
         {0.2f, 0.28f, 0.36f, 0.82f},
         {0.27f, 0.37f, 0.46f, 0.95f},
         {0.65f, 0.82f, 0.95f, 0.28f},
         {0.72f, 0.9f, 1.0f, 1.0f},
         {0.32f, 0.6f, 0.77f, 1.0f},
         {0.035f, 0.08f, 0.12f, 1.0f},
         {0.72f, 0.9f, 1.0f, 1.0f},
         {0.925f, 0.933f, 0.965f, 1.0f},
         {0.529f, 0.565f, 0.659f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.65f, 0.92f, 1.0f, 1.0f},
     }},
    {"PS",
     {
         {0.039f, 0.047f, 0.078f, 1.0f},
         {0.063f, 0.078f, 0.122f, 1.0f},
         {0.071f, 0.094f, 0.149f, 1.0f},
         {0.11f, 0.153f, 0.251f, 1.0f},
         {0.086f, 0.114f, 0.18f, 1.0f},
         {0.129f, 0.176f, 0.271f, 1.0f},
         {0.157f, 0.196f, 0.282f, 1.0f},
         {0.18f, 0.49f, 1.0f, 1.0f},
         {0.102f, 0.353f, 0.839f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.18f, 0.49f, 1.0f, 1.0f},
         {0.91f, 0.925f, 0.961f, 1.0f},
         {0.494f, 0.541f, 0.639f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"N64",
     {
         {0.075f, 0.078f, 0.086f, 1.0f},
         {0.106f, 0.11f, 0.122f, 1.0f},
         {0.098f, 0.102f, 0.114f, 1.0f},
         {0.145f, 0.153f, 0.169f, 1.0f},
         {0.125f, 0.129f, 0.145f, 1.0f},
         {0.176f, 0.184f, 0.204f, 1.0f},
         {0.204f, 0.212f, 0.235f, 1.0f},
         {0.878f, 0.227f, 0.184f, 1.0f},
         {0.686f, 0.145f, 0.114f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.204f, 0.451f, 0.878f, 1.0f},
         {0.929f, 0.933f, 0.945f, 1.0f},
         {0.541f, 0.557f, 0.596f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"GB",
     {
         {0.043f, 0.055f, 0.031f, 1.0f},
         {0.071f, 0.09f, 0.051f, 1.0f},
         {0.082f, 0.102f, 0.059f, 1.0f},
         {0.122f, 0.153f, 0.086f, 1.0f},
         {0.098f, 0.125f, 0.071f, 1.0f},
         {0.141f, 0.176f, 0.098f, 1.0f},
         {0.18f, 0.22f, 0.125f, 1.0f},
         {0.545f, 0.675f, 0.059f, 1.0f},
         {0.376f, 0.51f, 0.098f, 1.0f},
         {0.043f, 0.055f, 0.031f, 1.0f},
         {0.604f, 0.361f, 1.0f, 1.0f},
         {0.914f, 0.929f, 0.878f, 1.0f},
         {0.545f, 0.573f, 0.475f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"GBC",
     {
         {0.055f, 0.039f, 0.063f, 1.0f},
         {0.09f, 0.063f, 0.102f, 1.0f},
         {0.102f, 0.071f, 0.114f, 1.0f},
         {0.157f, 0.106f, 0.176f, 1.0f},
         {0.129f, 0.09f, 0.145f, 1.0f},
         {0.18f, 0.125f, 0.204f, 1.0f},
         {0.235f, 0.161f, 0.263f, 1.0f},
         {0.859f, 0.239f, 0.616f, 1.0f},
         {0.643f, 0.157f, 0.451f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.604f, 0.361f, 1.0f, 1.0f},
         {0.937f, 0.918f, 0.945f, 1.0f},
         {0.596f, 0.541f, 0.62f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"GBA",
     {
         {0.047f, 0.043f, 0.09f, 1.0f},
         {0.082f, 0.075f, 0.145f, 1.0f},
         {0.094f, 0.086f, 0.165f, 1.0f},
         {0.145f, 0.133f, 0.247f, 1.0f},
         {0.118f, 0.11f, 0.2f, 1.0f},
         {0.161f, 0.149f, 0.271f, 1.0f},
         {0.204f, 0.188f, 0.325f, 1.0f},
         {0.463f, 0.427f, 0.945f, 1.0f},
         {0.325f, 0.29f, 0.741f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.463f, 0.427f, 0.945f, 1.0f},
         {0.922f, 0.918f, 0.957f, 1.0f},
         {0.525f, 0.51f, 0.647f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"NDS",
     {
         {0.035f, 0.043f, 0.055f, 1.0f},
         {0.059f, 0.071f, 0.086f, 1.0f},
         {0.075f, 0.086f, 0.102f, 1.0f},
         {0.114f, 0.133f, 0.157f, 1.0f},
         {0.094f, 0.11f, 0.129f, 1.0f},
         {0.133f, 0.165f, 0.192f, 1.0f},
         {0.204f, 0.235f, 0.267f, 1.0f},
         {0.078f, 0.788f, 0.886f, 1.0f},
         {0.047f, 0.553f, 0.667f, 1.0f},
         {0.02f, 0.043f, 0.055f, 1.0f},
         {0.329f, 0.573f, 0.929f, 1.0f},
         {0.925f, 0.941f, 0.957f, 1.0f},
         {0.557f, 0.596f, 0.639f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"Daduzuv",
     {
         {0.035f, 0.047f, 0.075f, 1.0f},
         {0.059f, 0.082f, 0.129f, 1.0f},
         {0.067f, 0.094f, 0.149f, 1.0f},
         {0.106f, 0.153f, 0.235f, 1.0f},
         {0.082f, 0.114f, 0.176f, 1.0f},
         {0.122f, 0.173f, 0.263f, 1.0f},
         {0.149f, 0.204f, 0.298f, 1.0f},
         {0.09f, 0.635f, 0.902f, 1.0f},
         {0.055f, 0.451f, 0.702f, 1.0f},
         {1.0f, 1.0f, 1.0f, 1.0f},
         {0.09f, 0.635f, 0.902f, 1.0f},
         {0.914f, 0.929f, 0.961f, 1.0f},
         {0.498f, 0.545f, 0.643f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.22f, 0.882f, 0.902f, 1.0f},
     }},
    {"VB",
     {
         {0.025f, 0.02f, 0.024f, 1.0f},
         {0.075f, 0.027f, 0.035f, 1.0f},
         {0.08f, 0.067f, 0.075f, 1.0f},
         {0.145f, 0.098f, 0.11f, 1.0f},
         {0.137f, 0.11f, 0.122f, 1.0f},
         {0.204f, 0.137f, 0.153f, 1.0f},
         {0.29f, 0.153f, 0.173f, 1.0f},
         {0.918f, 0.114f, 0.153f, 1.0f},
         {0.584f, 0.059f, 0.086f, 1.0f},
         {1.0f, 0.965f, 0.969f, 1.0f},
         {1.0f, 0.267f, 0.294f, 1.0f},
         {0.957f, 0.929f, 0.937f, 1.0f},
         {0.663f, 0.588f, 0.608f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {1.0f, 0.443f, 0.471f, 1.0f},
     }},
    {"CDI",
     {
         {0.025f, 0.043f, 0.059f, 1.0f},
         {0.043f, 0.086f, 0.106f, 1.0f},
         {0.055f, 0.098f, 0.122f, 1.0f},
         {0.075f, 0.149f, 0.176f, 1.0f},
         {0.075f, 0.133f, 0.157f, 1.0f},
         {0.102f, 0.192f, 0.22f, 1.0f},
         {0.153f, 0.267f, 0.298f, 1.0f},
         {0.29f, 0.855f, 0.784f, 1.0f},
         {0.161f, 0.647f, 0.592f, 1.0f},
         {0.02f, 0.082f, 0.086f, 1.0f},
         {0.941f, 0.757f, 0.388f, 1.0f},
         {0.937f, 0.957f, 0.949f, 1.0f},
         {0.58f, 0.694f, 0.706f, 1.0f},
         {0.275f, 0.89f, 0.608f, 1.0f},
         {0.961f, 0.698f, 0.235f, 1.0f},
         {0.941f, 0.757f, 0.388f, 1.0f},
     }},
};

// Used directly as an index into kPalettes, so both lists must keep the same order: kPs2 is 4 and
// picks the fifth row. A new palette needs its row and its enumerator at the same position,
// otherwise the ones after it take each other's colours.
enum PaletteId {
  kNes,
  kDefault,
  kSaturn,
  kDreamcast,
  kPs2,
  kPsp,
  kPs,
  kN64,
  kGb,
  kGbc,
  kGba,
  kNds,
  kDaduzuv,
  kVb,
  kCdi,
};

// The keys accepted in the colour file, in the order of the colour fields of LauncherTheme.
// Renaming one makes existing files lose that colour, since slot_named wants an exact match;
// reordering them sends a file's colour to another field.
const char* const kSlotNames[16] = {"background",      "background2", "panel",      "panel_hovered", "control",
                                    "control_hovered", "border",      "accent",     "accent_dim",    "accent_text",
                                    "accent2",         "text",        "text_muted", "good",          "warn",
                                    "focus_ring"};

// Colours of the file loaded last. Static storage starts the mask at 0, so a theme built before
// the first load keeps its plain palette.
LauncherThemeOverrides g_overrides;
// Becomes 1 with the first load call, whether or not a file was found, and is not set back to 0.
int32_t g_loaded = 0;

// Changes ASCII letters only, whatever the locale; digits and the terminating zero pass through,
// which the id checks below rely on.
char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// Exactly the letters of upper (compared without regard to case), nothing more.
bool is_ci(const char* id, const char* upper) {
  size_t n = strlen(upper);
  // A shorter id fails here by itself, because its terminating zero differs from the letter in
  // upper, and nothing past it is read: "PS" against "PSP" stops at index 2.
  for (size_t i = 0; i < n; i++)
    if (up(id[i]) != upper[i]) return false;
  return id[n] == 0;
}

// The order of the tests matters: "PSP" and "ps2" have to come before the general PS prefix, which
// takes the rest, such as "PSX". Ids beginning with GB are split by their third character into
// kGba, kGbc and, for anything else, kGb. Null, an empty id and an id that matches nothing give
// kDefault.
PaletteId palette_for(const char* id) {
  if (!id) return kDefault;
  if (strcmp(id, "saturn") == 0) return kSaturn;
  if (is_ci(id, "VB")) return kVb;
  if (up(id[0]) == 'P') {
    if (is_ci(id, "PSP")) return kPsp;
    if (strcmp(id, "ps2") == 0) return kPs2;
    if (up(id[1]) == 'S') return kPs;
    return kDefault;
  }
  if (is_ci(id, "CDI")) return kCdi;
  if (strcmp(id, "dreamcast") == 0 || strcmp(id, "DREAMCAST") == 0 || strcmp(id, "dc") == 0) return kDreamcast;
  // The && chain keeps short ids in bounds: a character is read only after the one before it
  // matched a letter, so reading goes no further than the terminating zero. "GB" has that zero at
  // id[2] and ends up as kGb.
  if (up(id[0]) == 'G' && up(id[1]) == 'B') {
    if (up(id[2]) == 'A') return kGba;
    if (up(id[2]) == 'C') return kGbc;
    return kGb;
  }
  if (up(id[0]) == 'G' && up(id[1]) == 'E') return kDaduzuv;
  if (up(id[0]) == 'N') {
    if (up(id[1]) == 'D' && up(id[2]) == 'S') return kNds;
    if (id[1] == '6' && id[2] == '4') return kN64;
    if (up(id[1]) == 'E' && up(id[2]) == 'S') return kNes;
  }
  return kDefault;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Reads #rrggbb or #rrggbbaa. The text is a piece of a longer line, so n alone bounds it, and a
// failed parse leaves *out untouched. "#ff8000" gives the bytes 255, 128 and 0, hence 1.0, about
// 0.502 and 0.0, with alpha 1.0.
bool parse_color(const char* v, size_t n, LngColor* out) {
  if ((n != 7 && n != 9) || v[0] != '#') return false;
  // Alpha starts at 255, so the six-digit form, whose loop runs three times instead of four, is
  // opaque.
  uint8_t bytes[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < (n - 1) / 2; i++) {
    int hi = util_hex_digit(v[1 + 2 * i]), lo = util_hex_digit(v[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = (uint8_t)(hi * 16 + lo);
  }
  *out = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
  return true;
}

// Lengths are compared first because the key is not zero-terminated and because names share
// beginnings: "accent" must not match "accent2" or "accent_dim". The match is case-sensitive; an
// unknown or empty key gives -1.
int slot_named(const char* key, size_t n) {
  for (int i = 0; i < 16; i++)
    if (strlen(kSlotNames[i]) == n && memcmp(kSlotNames[i], key, n) == 0) return i;
  return -1;
}

}  // namespace

// Depends on LauncherTheme starting with its sixteen slot colours side by side: slot 7 lies seven
// colours past background, which is accent. A field inserted among them would shift the slots
// after it. A null theme or a slot outside 0..15 gives null.
LngColor* launcher_theme_slot(LauncherTheme* theme, int32_t slot) {
  if (!theme || slot < 0 || slot > 15) return nullptr;
  return &theme->background + slot;
}

// Outside 0..15 the name is an empty string rather than null, so the result can be printed without
// a check.
const char* launcher_theme_slot_name(int32_t slot) { return slot >= 0 && slot < 16 ? kSlotNames[slot] : ""; }

// Overrides go in last so that a file's colour wins over the palette's. They reach only the
// sixteen slots; the sizes, scanline_color and the background switches still follow the game id
// alone.
LauncherTheme* launcher_theme_for_game(LauncherTheme* out, const char* game_id) {
  if (!out) return out;
  PaletteId p = palette_for(game_id);
  memset(out, 0, sizeof *out);
  for (int i = 0; i < 16; i++) *launcher_theme_slot(out, i) = kPalettes[p].slots[i];
  out->scanline_color = {0.0f, 0.0f, 0.0f, 0.18f};
  out->space_xs = 4;
  out->space_sm = 8;
  out->space_md = 16;
  out->space_lg = 24;
  out->radius_sm = 6;
  out->radius_lg = (p == kPsp || p == kDreamcast) ? 16 : 14;
  out->row_height = 44;
  out->font_size = 18;
  out->metric_large = 34;
  out->metric_small = 13;
  out->focus_ring_width = 2.5f;
  out->background_style = p == kPs2 ? 1 : p == kPsp ? 2 : p == kDreamcast ? 3 : 0;
  out->scanlines = (p == kNes || p == kDaduzuv || p == kDefault) ? 1 : 0;
  launcher_theme_overrides_apply(&g_overrides, out);
  return out;
}

// Walks the text without copying or changing it: each line is trimmed to b..e, then split at its
// first '=' into the key b..ke and the value v..ve. The result counts accepted lines, so a slot
// given twice counts twice, while the later line supplies its colour. Null or empty text leaves an
// empty set.
int32_t launcher_theme_overrides_parse(const char* text, LauncherThemeOverrides* out) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  if (!text || !*text) return 0;
  int32_t accepted = 0;
  bool in_colors = false;
  const char* p = text;
  while (*p) {
    const char* eol = strchr(p, '\n');
    const char* end = eol ? eol : p + strlen(p);
    const char* b = p;
    const char* e = end;
    // Moves on before the line is examined, so every continue below reaches the next line instead
    // of repeating this one. Without a final newline, p lands on the terminating zero and the loop
    // ends.
    p = eol ? eol + 1 : end;
    while (b < e && is_space(*b)) b++;
    while (e > b && is_space(e[-1])) e--;
    size_t len = (size_t)(e - b);
    if (len == 0) continue;
    if (*b == '[') {
      // Entries count only inside the colors section: another header switches them off again, and
      // lines before the first header are passed over.
      in_colors = len == 8 && memcmp(b + 1, "colors", 6) == 0;
      continue;
    }
    if (*b == ';' || !in_colors) continue;
    const char* eq = (const char*)memchr(b, '=', len);
    if (!eq) continue;
    const char* ke = eq;
    while (ke > b && is_space(ke[-1])) ke--;
    const char* v = eq + 1;
    while (v < e && is_space(*v)) v++;
    const char* ve = v;
    // Steps over the value's first character before looking for a comment, because a colour's own
    // '#' after a blank would pass for one. In "accent = #ff8000 # warm" the scan starts at the
    // first f and stops at the second '#', and the trim leaves the seven characters of the colour.
    if (ve < e) ve++;
    while (ve < e && *ve != ';' && !(*ve == '#' && is_space(ve[-1]))) ve++;
    while (ve > v && is_space(ve[-1])) ve--;
    int slot = slot_named(b, (size_t)(ke - b));
    LngColor c;
    if (slot < 0 || !parse_color(v, (size_t)(ve - v), &c)) {
      // The precision len is needed because the line does not end in a zero of its own. A bad line
      // costs only itself; parsing goes on.
      fprintf(stderr, "zeltra-ui: theme_game.ini: skipped \"%.*s\"\n", (int)len, b);
      continue;
    }
    out->colors[slot] = c;
    // The mask is what makes the stored colour count when applied. accent is slot 7, so its line
    // sets 0x80.
    out->mask |= 1u << slot;
    accepted++;
  }
  return accepted;
}

// Each marked slot is replaced whole, alpha included: mask 0x180 overwrites slots 7 and 8, accent
// and accent_dim, and leaves the others alone. Applying the same set twice changes nothing more. A
// null argument gives 0.
uint32_t launcher_theme_overrides_apply(const LauncherThemeOverrides* overrides, LauncherTheme* theme) {
  if (!overrides || !theme) return 0;
  for (int i = 0; i < 16; i++)
    if (overrides->mask & (1u << i)) *launcher_theme_slot(theme, i) = overrides->colors[i];
  return overrides->mask;
}

// launcher_theme_for_game already does this; a separate call serves a theme that was built before
// the file was loaded or filled in some other way.
uint32_t launcher_theme_apply_game_overrides(LauncherTheme* theme) {
  return launcher_theme_overrides_apply(&g_overrides, theme);
}

// Old colours are cleared before anything can fail, so a game without a file does not inherit
// those of the game loaded earlier. A result of 0 can mean no path, no readable file or no
// accepted line.
int32_t launcher_theme_load_game_overrides(const char* path) {
  memset(&g_overrides, 0, sizeof g_overrides);
  g_loaded = 1;
  if (!path) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  constexpr size_t kCap = 65536;
  // One byte longer than the largest read, so that even a full 65536 bytes can be followed by the
  // zero at which the parser stops. Text beyond the cap is ignored.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCap + 1]);
  if (!buffer) {
    fclose(f);
    return 0;
  }
  size_t n = fread(buffer.get(), 1, kCap, f);
  fclose(f);
  buffer[n] = 0;
  return launcher_theme_overrides_parse(buffer.get(), &g_overrides);
}

int32_t launcher_theme_game_overrides_loaded() { return g_loaded; }
// Points at the live record, not at a copy, so the next load changes what the caller sees through
// it.
const LauncherThemeOverrides* launcher_theme_game_overrides() { return &g_overrides; }
