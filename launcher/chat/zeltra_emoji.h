// The chat's emoji library: finding emoji sequences in UTF-8 text, drawing one sequence into an RGBA
// bitmap (the flag sheet first, then the colour emoji font through FreeType and HarfBuzz), and the
// flag sheet itself. All calls come from the launcher's UI thread; results are 1 or 0.
#ifndef ZELTRA_EMOJI_H
#define ZELTRA_EMOJI_H

#include <stddef.h>
#include <stdint.h>

// Straight-alpha RGBA, rows top to bottom without padding; the pixels belong to the caller once a
// render succeeds and go back through zeltra_emoji_free.
struct ZeltraEmojiBitmap {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

// The first sequence at or after `start`; 1 with offset and length set, 0 when none (outputs untouched).
int zeltra_emoji_scan(const char* text, size_t length, size_t start, uint64_t* out_offset, uint64_t* out_length);
int zeltra_emoji_render(const char* bytes, size_t length, int pixels, ZeltraEmojiBitmap* out);
void zeltra_emoji_free(ZeltraEmojiBitmap* bitmap);
// "freetype" when the colour font draws U+1F600 (tried once per process), else "none".
const char* zeltra_emoji_backend_name();
int zeltra_emoji_backend_available();

// The FreeType and HarfBuzz back end: shapes the text with the colour emoji font, fails on any glyph the
// font lacks, composes the glyphs and scales them to a height of `pixels`.
int zeltra_emoji_render_freetype(const char* bytes, size_t length, int pixels, ZeltraEmojiBitmap* out);
const char* zeltra_emoji_freetype_name();
// The font files tried in order at the back end's one-time set-up (later calls change nothing).
// By default only the system's Noto Color Emoji.
void zeltra_emoji_freetype_font_search(const char* const* paths, size_t count);
// Premultiplied BGRA to straight RGBA in place.
void zeltra_emoji_straight_rgba(uint8_t* pixels, size_t count);

// The flag sheet: 26 by 26 cells, row = first letter, column = second letter.
int zeltra_emoji_flags_load(const char* path);
int zeltra_emoji_flags_available();
int zeltra_emoji_flags_has(char first, char second);
int zeltra_emoji_flags_code(const char* bytes, size_t length, char* first, char* second);
int zeltra_emoji_flags_render(char first, char second, int height, ZeltraEmojiBitmap* out);

#endif
