// The emoji text path: placeholders, sprites and their glyphs in the font atlas.
#include "launcher/chat/emoji_text.h"

#include <imgui.h>
#include <string.h>

#include <unordered_map>

#include "launcher/chat/zeltra_emoji.h"

// Swaps emoji sequences in text for single placeholder characters and keeps the sprites that the
// font atlas draws for them. A sprite's index in this list is its identity: emoji_display turns it
// into a placeholder, emoji_restore turns it back, and the atlas glyphs are numbered by it, so
// entries are appended and never reordered until emoji_clear. A new sprite marks the atlas dirty;
// emoji_fonts_add then reserves the glyphs before the atlas build, and emoji_fonts_upload copies
// the pixels in after it.
std::vector<EmojiSprite> g_emoji_sprites;
int g_emoji_px = 0;
// Sum of pixels.size() over all sprites, checked against kEmojiMaxSpriteBytes. Code that replaces
// or drops a sprite has to adjust it.
size_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

namespace {

// Maps a sequence's UTF-8 to its index in g_emoji_sprites; the two must change together.
std::unordered_map<std::string, size_t> g_emoji_lookup;
std::vector<int> g_rects;  // atlas rectangle per sprite, for the upload after the build

// Length of the UTF-8 character at p (1 for a bad or cut byte), as the scanner decodes.
size_t char_length(const unsigned char* p, size_t n) {
  unsigned char b = p[0];
  // 99 marks a byte that cannot start a character. Returning 1 for it lets callers copy it
  // unchanged and still move forward.
  size_t need = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 99;
  if (need == 99 || n < need + 1) return 1;
  for (size_t i = 1; i <= need; i++)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return need + 1;
}

// Appends [p, p + n) character by character; false once a character does not fit.
bool put_chars(char* out, size_t& o, size_t limit, const char* p, size_t n) {
  size_t at = 0;
  while (at < n) {
    size_t l = char_length(reinterpret_cast<const unsigned char*>(p + at), n - at);
    if (o + l > limit) return false;
    memcpy(out + o, p + at, l);
    o += l;
    at += l;
  }
  return true;
}

// Copies the pixels into the sprite's own vector, so the bitmap can be freed at once. On failure
// the sprite is unchanged.
bool render_sprite(EmojiSprite& s, int pixels) {
  ZeltraEmojiBitmap b = {};
  if (!zeltra_emoji_render(s.bytes.data(), s.bytes.size(), pixels, &b)) return false;
  s.width = b.width;
  s.height = b.height;
  s.pixels.assign(b.pixels, b.pixels + static_cast<size_t>(b.width) * b.height * 4);
  zeltra_emoji_free(&b);
  return true;
}

// The sprite index for a sequence, rendering a new one while the limits allow; -1 otherwise.
long sprite_for(const char* bytes, size_t n) {
  std::string key(bytes, n);
  auto it = g_emoji_lookup.find(key);
  if (it != g_emoji_lookup.end()) return static_cast<long>(it->second);
  // This limit keeps placeholders within U+EC00 to U+EFFF, so they fit ImGui's 16-bit characters
  // and stay three bytes long.
  if (g_emoji_sprites.size() >= kEmojiMaxSprites) return -1;
  EmojiSprite s;
  s.bytes = key;
  if (!render_sprite(s, g_emoji_px)) return -1;
  // Checked before anything is stored, so a refused sprite leaves list, map and total as they
  // were, and the caller shows the original bytes.
  if (g_emoji_sprite_bytes + s.pixels.size() > kEmojiMaxSpriteBytes) return -1;
  g_emoji_sprite_bytes += s.pixels.size();
  g_emoji_sprites.push_back(std::move(s));
  g_emoji_lookup.emplace(std::move(key), g_emoji_sprites.size() - 1);
  g_emoji_atlas_dirty = true;
  return static_cast<long>(g_emoji_sprites.size() - 1);
}

}  // namespace

char* emoji_display(const char* text, char* out, size_t size) {
  if (!out || size == 0) return out;
  size_t o = 0;
  const size_t limit = size - 1;
  const size_t n = text ? strlen(text) : 0;
  size_t at = 0;
  while (at < n) {
    uint64_t off = 0, len = 0;
    bool found = zeltra_emoji_scan(text, n, at, &off, &len) == 1;
    size_t plain_end = found ? static_cast<size_t>(off) : n;
    if (!put_chars(out, o, limit, text + at, plain_end - at) || !found) break;
    long index = g_emoji_px > 0 ? sprite_for(text + off, static_cast<size_t>(len)) : -1;
    if (index >= 0) {
      // Index 5 gives U+EC05, written as the bytes EE B0 85.
      uint32_t cp = kEmojiPuaBase + static_cast<uint32_t>(index);
      if (o + 3 > limit) break;
      out[o++] = static_cast<char>(0xE0 | (cp >> 12));
      out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (!put_chars(out, o, limit, text + off, static_cast<size_t>(len))) {
      break;
    }
    at = static_cast<size_t>(off + len);
  }
  out[o] = 0;
  return out;
}

char* emoji_restore(const char* text, char out[1024]) {
  size_t o = 0;
  const size_t limit = 1023;
  const size_t n = text ? strlen(text) : 0;
  size_t at = 0;
  while (at < n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text + at);
    size_t l = char_length(p, n - at);
    const char* piece = text + at;
    size_t piece_len = l;
    if (l == 3) {
      // The reverse of the encoding in emoji_display: EE B0 85 gives U+EC05, so index 5. A
      // private-use character beyond the current sprites is copied as ordinary text.
      uint32_t cp = (static_cast<uint32_t>(p[0] & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (cp >= kEmojiPuaBase && cp - kEmojiPuaBase < g_emoji_sprites.size()) {
        const std::string& seq = g_emoji_sprites[cp - kEmojiPuaBase].bytes;
        piece = seq.data();
        piece_len = seq.size();
      }
    }
    if (o + piece_len > limit) break;
    memcpy(out + o, piece, piece_len);
    o += piece_len;
    at += l;
  }
  out[o] = 0;
  return out;
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
  if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !data->Buf) return 0;
  char restored[1024];
  // A displayed text is never longer than the restored text it comes from.
  char shown[1024];
  // Restoring first lets the scan see old and new input together: a skin tone typed after a hand's
  // placeholder joins it into one longer sequence.
  emoji_restore(data->Buf, restored);
  emoji_display(restored, shown, sizeof shown);
  // Leaving an unchanged field alone also preserves its cursor and selection.
  if (strcmp(shown, data->Buf) == 0) return 0;
  const int shown_len = static_cast<int>(strlen(shown));
  if (shown_len + 1 > data->BufSize) return 0;
  int cursor = data->CursorPos;
  if (cursor < 0) cursor = 0;
  if (cursor > 1023) cursor = 1023;
  if (cursor > data->BufTextLen) cursor = data->BufTextLen;
  // The new cursor is the length of the converted text before it. With a four-byte emoji at the
  // start and the cursor at 4, the prefix shrinks to three bytes and the cursor moves to 3.
  std::string prefix(data->Buf, static_cast<size_t>(cursor));
  char prefix_restored[1024], prefix_shown[1024];
  emoji_restore(prefix.c_str(), prefix_restored);
  emoji_display(prefix_restored, prefix_shown, sizeof prefix_shown);
  int at = static_cast<int>(strlen(prefix_shown));
  if (at > shown_len) at = shown_len;
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, shown);
  // Set last, because DeleteChars and InsertChars move the cursor themselves.
  data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
  return 0;
}

void emoji_use_font(const char* asset_font) {
  const char* paths[2] = {asset_font, "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};
  zeltra_emoji_freetype_font_search(paths, 2);
}

void emoji_fonts_add(ImFontAtlas* atlas, ImFont* font, int pixels) {
  g_emoji_atlas_dirty = false;
  g_rects.clear();
  g_emoji_px = pixels > 0 ? pixels : 0;
  // With g_rects already emptied, returning here also turns the later upload into a no-op.
  if (!atlas || !font || g_emoji_px == 0) return;
  for (EmojiSprite& s : g_emoji_sprites) {
    if (s.height == g_emoji_px) continue;
    size_t before = s.pixels.size();
    // Works on a copy, so a failed or over-budget render keeps the old sprite at its old size. The
    // total swaps one size for the other: 10000 - 1600 + 4096 = 12496.
    EmojiSprite again = s;
    if (render_sprite(again, g_emoji_px) &&
        g_emoji_sprite_bytes - before + again.pixels.size() <= kEmojiMaxSpriteBytes) {
      g_emoji_sprite_bytes = g_emoji_sprite_bytes - before + again.pixels.size();
      s = std::move(again);
    }
  }
  for (size_t n = 0; n < g_emoji_sprites.size(); n++) {
    const EmojiSprite& s = g_emoji_sprites[n];
    // Rectangles are added in sprite order, so g_rects[n] belongs to sprite n. The advance is one
    // pixel wider than the sprite.
    g_rects.push_back(atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(kEmojiPuaBase + n), s.width, s.height,
                                                    static_cast<float>(s.width + 1), ImVec2(0, 0)));
  }
}

void emoji_fonts_upload(ImFontAtlas* atlas, ImFont* font) {
  if (!atlas || !font || g_rects.empty()) return;
  unsigned char* tex = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
  if (!tex) return;
  for (size_t n = 0; n < g_rects.size() && n < g_emoji_sprites.size(); n++) {
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(g_rects[n]);
    const EmojiSprite& s = g_emoji_sprites[n];
    // X is 0xFFFF for a rectangle ImGui could not pack. The size test skips a sprite that no
    // longer matches its reserved space, which keeps the row copies below inside the rectangle.
    if (!r || r->X == 0xFFFF || r->Width != s.width || r->Height != s.height) continue;
    for (int y = 0; y < s.height && r->Y + y < th; y++)
      memcpy(tex + (static_cast<size_t>(r->Y + y) * tw + r->X) * 4,
             s.pixels.data() + static_cast<size_t>(y) * s.width * 4, static_cast<size_t>(s.width) * 4);
    // The lookup without fallback returns null for a missing glyph, so the font's fallback glyph
    // is not marked coloured by mistake.
    if (const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(kEmojiPuaBase + n)))
      const_cast<ImFontGlyph*>(g)->Colored = 1;  // drawn as is, not tinted by the text colour
  }
}

// Placeholders made earlier lose their meaning here, since new sprites count from 0 again. Text
// held in displayed form has to go through emoji_restore first.
void emoji_clear() {
  g_emoji_sprites.clear();
  g_emoji_lookup.clear();
  g_rects.clear();
  g_emoji_sprite_bytes = 0;
  g_emoji_atlas_dirty = true;
}
