// Emoji sequences in UTF-8 text and the render dispatch (flag sheet first, then the colour font).
#include "launcher/chat/zeltra_emoji.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Finds emoji sequences in UTF-8 text and chooses what draws them. Scanning tries an element at
// each code point, using the two range tables to tell characters that are emoji alone from those
// that need U+FE0F, and then extends a match across zero-width joiners. Rendering is separate: it
// tries the flag sheet and otherwise goes to the FreeType back end, provided a trial render has
// worked. That trial runs once and its result is kept for the process, so fonts must be set up
// before the first render or back-end query.
struct Range {
  uint32_t first, last;
};

// Shown as emoji by themselves (default emoji presentation), regional indicators included.
const Range kDefaultEmoji[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Emoji only when U+FE0F follows (text presentation by default).
const Range kTextDefault[] = {
    {0xA9, 0xA9},       {0xAE, 0xAE},       {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23ED, 0x23EF}, {0x23F1, 0x23F2},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0}, {0x25FB, 0x25FC},
    {0x2600, 0x2604},   {0x260E, 0x260E},   {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623},   {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},   {0x269B, 0x269C}, {0x26A0, 0x26A0},
    {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},   {0x26CF, 0x26CF},   {0x26D1, 0x26D1}, {0x26D3, 0x26D3},
    {0x26E9, 0x26E9},   {0x26EB, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704}, {0x2708, 0x2709},
    {0x270C, 0x270D},   {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764}, {0x27A1, 0x27A1},
    {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297}, {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

// Both ends of a range are inclusive, so a single character is listed with first equal to last.
template <size_t N>
bool in(const Range (&table)[N], uint32_t cp) {
  for (const Range& r : table)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

// Larger than anything decode can assemble, as a four-byte form carries at most 21 bits. It
// therefore never equals a real code point.
constexpr uint32_t kBad = 0xFFFFFFFFu;

// One code point at p (n bytes left): its value, or kBad for a bad or cut sequence (length 1).
uint32_t decode(const unsigned char* p, size_t n, size_t* len) {
  *len = 1;
  // Reached when a joiner is the last thing in the text and element is called with no bytes left.
  if (n == 0) return kBad;
  unsigned char b = p[0];
  if (b < 0x80) return b;
  size_t need;
  uint32_t cp;
  if ((b & 0xE0) == 0xC0) {
    need = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    need = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    need = 3;
    cp = b & 0x07;
  } else {
    return kBad;
  }
  if (n < need + 1) return kBad;
  // Each continuation byte adds six bits: F0 9F 98 80 goes 0, 0x1F, 0x7D8, 0x1F600. *len stays 1
  // on a bad byte, so the scan resumes at the very next one.
  for (size_t i = 1; i <= need; i++) {
    if ((p[i] & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *len = need + 1;
  return cp;
}

bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool modifier(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }
// The closing tag U+E007F is left out on purpose of this range: element tests for it separately to
// know that a tag run is complete.
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }

// The code point at p + at (kBad past the end), with its length.
uint32_t peek(const unsigned char* p, size_t n, size_t at, size_t* len) {
  if (at >= n) {
    *len = 0;
    return kBad;
  }
  return decode(p + at, n - at, len);
}

// Length of one element starting at p, or 0.
size_t element(const unsigned char* p, size_t n) {
  size_t len = 0;
  uint32_t base = decode(p, n, &len);
  if (base == kBad) return 0;
  size_t at = len, l = 0;
  // Two regional indicators make one flag, so four in a row are found as two flags. A lone one
  // still counts as an element.
  if (regional(base)) {
    uint32_t next = peek(p, n, at, &l);
    return next != kBad && regional(next) ? at + l : at;
  }
  // Digits, '#' and '*' are ordinary text unless U+20E3 follows, with or without U+FE0F between.
  // "1" with both is 1 + 3 + 3 = 7 bytes.
  if (keycap_base(base)) {
    uint32_t next = peek(p, n, at, &l);
    if (next == 0xFE0F) {
      at += l;
      next = peek(p, n, at, &l);
    }
    return next == 0x20E3 ? at + l : 0;
  }
  if (in(kTextDefault, base)) {
    // Without the selector the character stays text: U+2764 alone gives 0, and with U+FE0F it
    // gives 3 + 3 = 6 bytes.
    if (peek(p, n, at, &l) != 0xFE0F) return 0;
    at += l;
    uint32_t next = peek(p, n, at, &l);
    if (next != kBad && modifier(next)) at += l;
    return at;
  }
  if (!in(kDefaultEmoji, base)) return 0;
  uint32_t next = peek(p, n, at, &l);
  if (next == 0xFE0F) {
    at += l;
    next = peek(p, n, at, &l);
  }
  if (next != kBad && modifier(next)) {
    // A skin tone standing alone as the base does not take a second one; the next starts its own
    // element.
    if (modifier(base)) return at;
    at += l;
    next = peek(p, n, at, &l);
  }
  if (next != kBad && tag(next)) {
    // The run is measured apart from at, which moves only if the closing tag is found. An
    // unfinished run is left outside the element, and the base still matches.
    size_t run = at;
    while (next != kBad && tag(next)) {
      run += l;
      next = peek(p, n, run, &l);
    }
    if (next == 0xE007F) at = run + l;
  }
  return at;
}

bool g_probed = false;
bool g_backend = false;

bool probe() {
  if (!g_probed) {
    // Set before the trial, so a failure is remembered as well and the back end is not tried
    // again.
    g_probed = true;
    ZeltraEmojiBitmap b = {};
    g_backend = zeltra_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &b) == 1;
    zeltra_emoji_free(&b);
  }
  return g_backend;
}

}  // namespace

int zeltra_emoji_scan(const char* text, size_t length, size_t start, uint64_t* out_offset, uint64_t* out_length) {
  if (!text || !out_offset || !out_length) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t at = start;
  while (at < length) {
    size_t len = element(p + at, length - at);
    if (len) {
      size_t end = at + len;
      for (;;) {
        size_t l = 0;
        // A joiner is taken only together with a valid element after it; a trailing one stays in
        // the text. Man, joiner, woman is 4 + 3 + 4 = 11 bytes, found as one sequence.
        if (peek(p, length, end, &l) != 0x200D) break;
        size_t more = element(p + end + l, length - end - l);
        if (!more) break;
        end += l + more;
      }
      *out_offset = at;
      *out_length = end - at;
      return 1;
    }
    // No element starts here, so one code point is skipped. decode reports at least 1 when bytes
    // remain, which keeps the loop moving over malformed input.
    decode(p + at, length - at, &len);
    at += len;
  }
  return 0;
}

int zeltra_emoji_render(const char* bytes, size_t length, int pixels, ZeltraEmojiBitmap* out) {
  // Cleared before the argument checks, so a rejected call leaves an empty bitmap that can still
  // be passed to zeltra_emoji_free.
  if (out) *out = ZeltraEmojiBitmap{};
  if (!bytes || length == 0 || pixels <= 0 || !out) return 0;
  char a = 0, b = 0;
  // Comes before the probe, so flags on the sheet are drawn even when no colour font works.
  if (zeltra_emoji_flags_code(bytes, length, &a, &b) && zeltra_emoji_flags_has(a, b))
    return zeltra_emoji_flags_render(a, b, pixels, out);
  if (!probe()) return 0;
  return zeltra_emoji_render_freetype(bytes, length, pixels, out);
}

// Uses free, so a back end has to allocate its pixels with malloc or a relative. The reset makes a
// second call on the same bitmap harmless.
void zeltra_emoji_free(ZeltraEmojiBitmap* bitmap) {
  if (!bitmap) return;
  free(bitmap->pixels);
  *bitmap = ZeltraEmojiBitmap{};
}

// May trigger the trial render, so asking for the name too early fixes the result before the fonts
// are set.
const char* zeltra_emoji_backend_name() { return probe() ? zeltra_emoji_freetype_name() : "none"; }

int zeltra_emoji_backend_available() { return probe() ? 1 : 0; }
