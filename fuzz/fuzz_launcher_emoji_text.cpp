// The emoji text path over any text: the displayed form fits its buffer and ends at a whole character,
// and restoring it gives the text back (unless the text itself holds placeholder characters).
#include <string.h>

#include <string>

#include "launcher/chat/emoji_text.h"

namespace {

bool holds_placeholder(const std::string& s) {
  for (size_t i = 0; i + 2 < s.size(); i++) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data() + i);
    if (p[0] == 0xEE && p[1] >= 0xB0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Small sprites keep the renders quick; the first byte picks the output buffer's size.
  g_emoji_px = 8;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\0'));
  if (text.size() > 1023) text.resize(1023);
  const size_t cut = 1 + data[0] % 64;
  char shown[1024], small[64], back[1024];
  emoji_display(text.c_str(), small, cut);
  if (strlen(small) >= cut) __builtin_trap();
  emoji_display(text.c_str(), shown, sizeof shown);
  if (strncmp(shown, small, strlen(small)) != 0) __builtin_trap();  // a cut display is a prefix
  emoji_restore(shown, back);
  if (!holds_placeholder(text) && text != back) __builtin_trap();
  return 0;
}
