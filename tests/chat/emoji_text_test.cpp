// The emoji text path: placeholders in text, their sprites, the input callback and the font atlas.
#include <gtest/gtest.h>
#include <imgui.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/chat/emoji_text.h"
#include "launcher/chat/zeltra_emoji.h"

namespace {

// Checks the path that swaps emoji for single placeholder characters and back again. Displaying a
// text renders each new sequence into a shared sprite list and writes a placeholder numbered by
// its position there; restoring looks the number up and puts the original bytes back. The list,
// the pixel size and the atlas flag are globals, so a text can be restored only while the sprites
// it refers to are still listed. The last tests follow the placeholders into an ImGui input field
// and the font atlas.
const std::string kFace = "\xF0\x9F\x98\x80";   // U+1F600
const std::string kThumb = "\xF0\x9F\x91\x8D";  // U+1F44D
const std::string kTone = "\xF0\x9F\x8F\xBD";   // U+1F3FD
const std::string kCopyright = "\xC2\xA9\xEF\xB8\x8F";

// Encodes the character for sprite number n as three UTF-8 bytes, the form for code points from
// U+0800 to U+FFFF. That makes it one byte shorter than a four-byte emoji, which matters for the
// cuts and cursor positions below.
std::string placeholder(size_t n) {
  uint32_t cp = kEmojiPuaBase + static_cast<uint32_t>(n);
  return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
}

std::string display(const std::string& s, size_t size = 1024) {
  // Filled with '#' so that the text's end has to come from the terminator emoji_display writes.
  // The call is told one byte less than the buffer holds.
  std::vector<char> out(size + 1, '#');
  emoji_display(s.c_str(), out.data(), size);
  return out.data();
}

std::string restore(const std::string& s) {
  // The call takes no size, so this buffer has to match its fixed limit of 1,023 bytes and a
  // terminator.
  char out[1024];
  return emoji_restore(s.c_str(), out);
}

class EmojiText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zeltra_emoji_backend_available())
      GTEST_SKIP() << "fonts-noto-color-emoji is not installed (bash tools/setup.sh install)";
    // An empty list makes numbering start at 0 in each test, which the expected placeholders rely
    // on.
    emoji_clear();
    g_emoji_px = 16;
  }
  void TearDown() override {
    emoji_clear();
    g_emoji_px = 0;
  }
};

TEST_F(EmojiText, OneSpritePerSequenceAndRoundTrips) {
  const std::string text = "hi " + kFace + " and " + kFace + kThumb + kTone + "!";
  const std::string shown = display(text);
  EXPECT_EQ(shown, "hi " + placeholder(0) + " and " + placeholder(0) + placeholder(1) + "!");
  ASSERT_EQ(g_emoji_sprites.size(), 2u) << "the same emoji twice is one sprite";
  // The skin tone belongs to the thumb's sequence, so both share one sprite, and its stored bytes
  // are what restoring writes back.
  EXPECT_EQ(g_emoji_sprites[1].bytes, kThumb + kTone);
  EXPECT_EQ(g_emoji_sprites[0].height, 16);
  EXPECT_EQ(g_emoji_sprite_bytes, g_emoji_sprites[0].pixels.size() + g_emoji_sprites[1].pixels.size());
  EXPECT_TRUE(g_emoji_atlas_dirty);
  const std::vector<std::string> corpus = {
      text,
      "",
      "plain ascii",
      "\xFF\xFE stray bytes \x80 and a cut \xF0\x9F\x98",
      kCopyright + " text-default with FE0F, \xC2\xA9 without",
      "\xE2\x9D\xA4\xE2\x80\x8D\xF0\x9F\x94\xA5",  // heart (no FE0F) + joiner + fire
      "#\xEF\xB8\x8F\xE2\x83\xA3 keycap, \xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 flag, \xF0\x9F\x87\xBA lone indicator",
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family, \xE2\x82\xAC euro",
  };
  // Sprites pile up over the corpus without a clear, so later texts also use numbers above 0.
  // Broken UTF-8 has to come back byte for byte.
  for (const std::string& s : corpus) EXPECT_EQ(restore(display(s)), s) << s;
}

TEST_F(EmojiText, SizeZeroPassesTextThrough) {
  g_emoji_px = 0;
  const std::string text = "a" + kFace + "b";
  EXPECT_EQ(display(text), text);
  EXPECT_TRUE(g_emoji_sprites.empty());
}

TEST_F(EmojiText, CutsFallOnWholeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t size;
    std::string want;
  };
  // The size includes the terminator. A face after "a" needs 1 + 3 + 1 = 5 bytes, because the
  // placeholder's three bytes count and not the emoji's four.
  const std::vector<Case> cases = {
      {"a two-byte character that does not fit", "ab\xC3\xA9", 4, "ab"},
      {"a two-byte character that fits", "ab\xC3\xA9", 5, "ab\xC3\xA9"},
      {"a placeholder that does not fit", "a" + kFace, 3, "a"},
      {"a placeholder that fits", "a" + kFace, 5, "a" + placeholder(0)},
      {"size 1 is an empty text", "abc", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.text, c.size), c.want) << c.name;
  // The sprites from the cases above stay listed after this, and the last restore below needs
  // number 0 among them.
  g_emoji_px = 0;
  EXPECT_EQ(display("x" + kFace, 4), "x") << "an unrendered sequence is cut at a whole character too";

  // Restoring stops at the last whole character (or whole sequence) within 1,023 bytes.
  EXPECT_EQ(restore(std::string(1022, 'x') + "\xC3\xA9"), std::string(1022, 'x'));
  EXPECT_EQ(restore(std::string(1021, 'x') + "\xC3\xA9"), std::string(1021, 'x') + "\xC3\xA9");
  // Restoring can lengthen a text: the input is 1,023 bytes, but the face takes four where its
  // placeholder took three.
  EXPECT_EQ(restore(std::string(1020, 'x') + placeholder(0)), std::string(1020, 'x'))
      << "the face's four bytes do not fit in three";
}

TEST_F(EmojiText, InputCallbackKeepsTheFieldDisplayed) {
  ImGuiContext* ctx = ImGui::CreateContext();
  char buf[64];
  const std::string typed = "hi " + kFace + "!";
  snprintf(buf, sizeof buf, "%s", typed.c_str());
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufSize = sizeof buf;
  d.BufTextLen = static_cast<int>(strlen(buf));
  // Three bytes of "hi " and four of the face. Once the face is a three-byte placeholder, the same
  // place in the text is 3 + 3 = 6.
  d.CursorPos = 7;  // after the face
  EXPECT_EQ(emoji_input_callback(&d), 0);
  EXPECT_EQ(std::string(buf), "hi " + placeholder(0) + "!");
  EXPECT_EQ(d.CursorPos, 6);
  EXPECT_EQ(d.SelectionStart, 6);
  EXPECT_EQ(d.SelectionEnd, 6);
  EXPECT_TRUE(d.BufDirty);
  d.BufDirty = false;
  // Any position that differs from the first result will do; it must survive a call that has
  // nothing to replace.
  d.CursorPos = 2;
  EXPECT_EQ(emoji_input_callback(&d), 0);
  EXPECT_FALSE(d.BufDirty) << "an already displayed field is left alone";
  EXPECT_EQ(d.CursorPos, 2);
  ImGui::DestroyContext(ctx);
}

TEST_F(EmojiText, SpritesBecomeColouredGlyphsOfTheAtlas) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Renders both sprites at the fixture's size of 16, so that the font size of 20 below forces
  // them to be drawn again.
  display(kFace + kThumb);
  ASSERT_EQ(g_emoji_sprites.size(), 2u);
  ImFont* font = io.Fonts->AddFontDefault();
  // Adding has to come before Build, which lays out the atlas, and uploading after it, since the
  // glyphs have no place in the texture until then.
  emoji_fonts_add(io.Fonts, font, 20);
  EXPECT_FALSE(g_emoji_atlas_dirty);
  EXPECT_EQ(g_emoji_px, 20);
  EXPECT_EQ(g_emoji_sprites[1].height, 20) << "sprites are drawn again at the font's size";
  ASSERT_TRUE(io.Fonts->Build());
  emoji_fonts_upload(io.Fonts, font);
  unsigned char* tex = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
  for (size_t n = 0; n < 2; n++) {
    // The lookup without fallback returns null for a missing glyph, where the ordinary one would
    // hand back a substitute and hide the failure.
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(kEmojiPuaBase + n));
    ASSERT_NE(g, nullptr) << n;
    // ImGui draws a coloured glyph with its own colours and does not tint it with the text colour.
    EXPECT_TRUE(g->Colored);
    const EmojiSprite& s = g_emoji_sprites[n];
    EXPECT_FLOAT_EQ(g->X1 - g->X0, static_cast<float>(s.width));
    // The sprite's middle row sits in the texture where the glyph's coordinates point.
    int x = static_cast<int>(g->U0 * tw + 0.5f), y = static_cast<int>(g->V0 * th + 0.5f) + s.height / 2;
    EXPECT_EQ(memcmp(tex + (static_cast<size_t>(y) * tw + x) * 4, s.pixels.data() + s.height / 2 * s.width * 4,
                     static_cast<size_t>(s.width) * 4),
              0)
        << n;
  }
  // Two sprites use numbers 0 and 1, so the next placeholder must have no glyph.
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(kEmojiPuaBase + 2)), nullptr);
  ImGui::DestroyContext(ctx);
}

}  // namespace
