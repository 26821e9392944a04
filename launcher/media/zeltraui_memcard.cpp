// A new, empty PlayStation memory-card image: 16 blocks of 8 KiB, only the directory block formatted.
#include <stdlib.h>
#include <string.h>

#include "launcher/model/launcher_model.h"
#include "util/atomic_file.h"

namespace {

constexpr size_t kCardSize = 131072;
constexpr size_t kFrame = 128;

void checksum(uint8_t* frame) {
  uint8_t x = 0;
  for (size_t i = 0; i < kFrame - 1; ++i) x ^= frame[i];
  frame[kFrame - 1] = x;
}

}  // namespace

// Published with the crash-safe create mode: an existing file is never touched, and a failed write leaves
// no partial card behind that would also block the next attempt.
extern "C" int32_t zeltraui_memcard_format_file(const char* path) {
  if (!path || !*path) return -1;
  uint8_t* card = static_cast<uint8_t*>(malloc(kCardSize));
  if (!card) return -1;
  memset(card, 0xFF, kCardSize);
  memset(card, 0, 8192);
  uint8_t* f = card;
  f[0] = 'M', f[1] = 'C';
  checksum(f);
  for (size_t n = 1; n <= 15; ++n) {
    f = card + n * kFrame;
    f[0] = 0xA0;
    f[8] = f[9] = 0xFF;
    checksum(f);
  }
  for (size_t n = 16; n <= 35; ++n) {
    f = card + n * kFrame;
    memset(f, 0xFF, 4);
    f[8] = f[9] = 0xFF;
    checksum(f);
  }
  memcpy(card + 63 * kFrame, card, kFrame);
  int ok = zeltra_atomic_file_create_private(path, card, kCardSize);
  free(card);
  return ok ? 0 : -1;
}
