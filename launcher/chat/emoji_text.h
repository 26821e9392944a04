// Emoji in the launcher's text: each emoji sequence becomes one private-use character whose glyph in
// the font atlas is the sequence's rendered sprite. The font has 16-bit characters, so the
// placeholders are U+EC00 + n (n below 1,024), three bytes each in UTF-8.
#ifndef LAUNCHER_EMOJI_TEXT_H
#define LAUNCHER_EMOJI_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;
struct ImGuiInputTextCallbackData;

constexpr uint32_t kEmojiPuaBase = 0xEC00;
constexpr size_t kEmojiMaxSprites = 1024;
constexpr size_t kEmojiMaxSpriteBytes = 0x7FFFFF;

struct EmojiSprite {
  std::string bytes;  // the sequence's UTF-8
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // straight RGBA
};

extern std::vector<EmojiSprite> g_emoji_sprites;
extern int g_emoji_px;  // sprite height; 0: emoji are not rendered
extern size_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty;

// Text with each sequence replaced by its placeholder, at most size - 1 bytes cut at a whole character.
char* emoji_display(const char* text, char* out, size_t size);
// The reverse, at most 1,023 bytes, ending at the last whole character (or sequence) that fits.
char* emoji_restore(const char* text, char out[1024]);
// ImGui input callback (edit events): keeps the field in the displayed form.
int emoji_input_callback(ImGuiInputTextCallbackData* data);

// Font set-up: the colour font tried first (the assets' copy), then the system's.
void emoji_use_font(const char* asset_font);
// Before the atlas is built: re-renders the sprites at `pixels` and reserves one glyph each in `font`.
void emoji_fonts_add(ImFontAtlas* atlas, ImFont* font, int pixels);
// After the build: copies the sprites into the atlas texture and marks their glyphs coloured.
void emoji_fonts_upload(ImFontAtlas* atlas, ImFont* font);
// Forgets every sprite (a new set of placeholders).
void emoji_clear();

#endif
