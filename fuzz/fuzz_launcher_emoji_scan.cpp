// The emoji scanner over any bytes from any start: it never reads past the length, every sequence lies
// inside the text at or after the start, and scanning always moves on.
#include <stdlib.h>
#include <string.h>

#include "launcher/chat/zeltra_emoji.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A copy of exactly the text's length, so reading past it is caught.
  const size_t n = size - 1;
  char* text = static_cast<char*>(malloc(n ? n : 1));
  memcpy(text, data + 1, n);
  size_t start = n ? data[0] % (n + 1) : 0;
  uint64_t off = 0, len = 0;
  while (zeltra_emoji_scan(text, n, start, &off, &len)) {
    if (off < start || len == 0 || off + len > n) __builtin_trap();
    start = static_cast<size_t>(off + len);
  }
  free(text);
  return 0;
}
