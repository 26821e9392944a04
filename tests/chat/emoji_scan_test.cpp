// Finding emoji sequences in UTF-8 text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/chat/zeltra_emoji.h"

namespace {

// Checks how emoji sequences are found in UTF-8 text, given as code points and encoded here so
// that the tables stay readable. Expected results are byte offsets and byte lengths, not character
// counts. One loop calls the scanner again from the end of each match until it reports nothing, so
// a whole text is compared as a list. The last test walks the code points one by one to pin the
// size of the scanner's character classes.
std::string u8(std::initializer_list<uint32_t> cps) {
  std::string s;
  for (uint32_t c : cps) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

struct Found {
  uint64_t offset, length;
  bool operator==(const Found& o) const { return offset == o.offset && length == o.length; }
};

// Every sequence, scanning on from the end of each.
std::vector<Found> scan_all(const std::string& s, size_t start = 0) {
  std::vector<Found> out;
  uint64_t off = 0, len = 0;
  while (zeltra_emoji_scan(s.data(), s.size(), start, &off, &len)) {
    out.push_back({off, len});
    // Going on from the end of the match keeps matches from overlapping, and the loop ends only
    // because each match has a length above zero. Three regional indicators give {0, 8}, then a
    // scan from 8 gives {8, 4}.
    start = off + len;
  }
  return out;
}

std::string tags(const char* letters) {
  std::string s;
  // Tag characters mirror ASCII at an offset of E0000, so 'g' (67) becomes U+E0067. Each one takes
  // four bytes in UTF-8.
  for (const char* p = letters; *p; p++) s += u8({0xE0000u + static_cast<unsigned char>(*p)});
  return s;
}

TEST(EmojiScan, SequencesAsOneTable) {
  const std::string face = u8({0x1F600});
  // With the black flag before and the cancel tag after, these five tags make seven characters of
  // four bytes, the 28 expected below. Without the cancel tag only the flag's own four bytes
  // match.
  const std::string wales_tags = tags("gbwls");
  struct Case {
    const char* name;
    std::string text;
    size_t start;
    std::vector<Found> want;
  };
  // Lengths add up from the encoded sizes: the family is three 4-byte people and two 3-byte
  // joiners, 18 in all. The plain heart and its joiner take six bytes and are passed over, so the
  // fire is found at offset 6. A start inside a character moves on to the next whole one, hence
  // {4, 4} for a start of 1.
  const std::vector<Case> cases = {
      {"thumbs-up with a skin tone between letters", "a" + u8({0x1F44D, 0x1F3FD}) + "b", 0, {{1, 8}}},
      {"family of three joined by two joiners", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 0, {{0, 18}}},
      {"a joiner before a letter is left out", face + u8({0x200D}) + "z", 0, {{0, 4}}},
      {"copyright alone is text", u8({0xA9}), 0, {}},
      {"copyright with FE0F", u8({0xA9, 0xFE0F}), 0, {{0, 5}}},
      {"text-default heart needs FE0F, the fire alone", u8({0x2764, 0x200D, 0x1F525}), 0, {{6, 4}}},
      {"keycap with FE0F", u8({'#', 0xFE0F, 0x20E3}), 0, {{0, 7}}},
      {"keycap without FE0F", u8({'7', 0x20E3}), 0, {{0, 4}}},
      {"keycap base with FE0F alone", u8({'#', 0xFE0F}), 0, {}},
      {"three regional indicators: a pair, then one", u8({0x1F1FA, 0x1F1F8, 0x1F1EC}), 0, {{0, 8}, {8, 4}}},
      {"a flag pair takes no FE0F", u8({0x1F1FA, 0x1F1F8, 0xFE0F}), 0, {{0, 8}}},
      {"black flag with tags and the cancel tag", u8({0x1F3F4}) + wales_tags + u8({0xE007F}), 0, {{0, 28}}},
      {"black flag with a cut tag run", u8({0x1F3F4}) + wales_tags, 0, {{0, 4}}},
      {"a cancel tag alone does not attach", u8({0x1F3F4, 0xE007F}), 0, {{0, 4}}},
      {"two skin-tone modifiers are two sequences", u8({0x1F3FB, 0x1F3FC}), 0, {{0, 4}, {4, 4}}},
      {"FE0F after a modifier is not part", u8({0x1F44D, 0x1F3FD, 0xFE0F}), 0, {{0, 8}}},
      {"text-default with FE0F and a skin tone", u8({0x261D, 0xFE0F, 0x1F3FB}), 0, {{0, 10}}},
      {"a stray 0xFF before an emoji", "\xFF" + face, 0, {{1, 4}}},
      {"starting inside a four-byte character", face + face, 1, {{4, 4}}},
      {"text cut inside a four-byte emoji", face.substr(0, 3), 0, {}},
      {"plain text and unlisted symbols", "hello \xE2\x82\xAC 12#", 0, {}},
      {"default emoji among letters", "x" + u8({0x231A}) + "y" + u8({0x1FAF0}), 0, {{1, 3}, {5, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_all(c.text, c.start), c.want) << c.name;
}

TEST(EmojiScan, NullArgumentsAndEmptyText) {
  // Both outputs begin at a value no call here would produce, so the final checks can tell an
  // untouched output from one set to zero.
  uint64_t off = 77, len = 77;
  const std::string face = u8({0x1F600});
  EXPECT_EQ(zeltra_emoji_scan(nullptr, 4, 0, &off, &len), 0);
  EXPECT_EQ(zeltra_emoji_scan(face.data(), 4, 0, nullptr, &len), 0);
  EXPECT_EQ(zeltra_emoji_scan(face.data(), 4, 0, &off, nullptr), 0);
  EXPECT_EQ(zeltra_emoji_scan(face.data(), 0, 0, &off, &len), 0);
  // A start equal to the text's length is allowed and simply finds nothing.
  EXPECT_EQ(zeltra_emoji_scan(face.data(), 4, 4, &off, &len), 0);
  EXPECT_EQ(off, 77u);
  EXPECT_EQ(len, 77u) << "outputs untouched when nothing is found";
}

// The two classes hold 1,500 and 133 code points: each one alone (with FE0F for the second) is found.
TEST(EmojiScan, ClassSizes) {
  int by_itself = 0, with_fe0f = 0;
  for (uint32_t cp = 0x80; cp < 0x20000; cp++) {
    // Surrogates have no valid UTF-8 form, and the encoder above would not refuse them.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    uint64_t off = 0, len = 0;
    std::string alone = u8({cp});
    if (zeltra_emoji_scan(alone.data(), alone.size(), 0, &off, &len)) {
      by_itself++;
    } else {
      std::string v = u8({cp, 0xFE0F});
      // The match must cover the added FE0F as well. This branch runs only when the code point
      // failed alone, so none is counted in both classes.
      if (zeltra_emoji_scan(v.data(), v.size(), 0, &off, &len) && len == v.size()) with_fe0f++;
    }
  }
  // These are exact totals, so adding or removing a code point in the scanner's tables means
  // changing the number here.
  EXPECT_EQ(by_itself, 1500);
  EXPECT_EQ(with_fe0f, 133);
}

}  // namespace
