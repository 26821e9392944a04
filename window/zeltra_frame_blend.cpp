#include "window/zeltra_frame_blend.h"

#include <cstdlib>
#include <cstring>

namespace {

// The mean of each byte, rounded down, alpha included.
uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F); }

uint32_t* row(uint32_t* pixels, int pitch, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(pitch) * y);
}

bool usable(const zeltra_frame_blend* b, const uint32_t* pixels, int width, int height, int pitch) {
  return b && pixels && width > 0 && height > 0 && int64_t(pitch) >= int64_t(width) * 4;
}

// A new size: room for it, and no stored picture yet.
bool resize(zeltra_frame_blend* b, int width, int height) {
  const uint64_t need = uint64_t(width) * uint64_t(height);
  if (b->capacity < need) {
    uint32_t* grown = static_cast<uint32_t*>(std::realloc(b->buffer, need * sizeof(uint32_t)));
    if (!grown) return false;
    b->buffer = grown;
    b->capacity = need;
  }
  b->width = width;
  b->height = height;
  b->valid = 0;
  return true;
}

}  // namespace

zeltra_frame_blend* zeltra_frame_blend_create() {
  return static_cast<zeltra_frame_blend*>(std::calloc(1, sizeof(zeltra_frame_blend)));
}

void zeltra_frame_blend_destroy(zeltra_frame_blend* b) {
  if (!b) return;
  std::free(b->buffer);
  std::free(b);
}

void zeltra_frame_blend_reset(zeltra_frame_blend* b) {
  if (b) b->valid = 0;
}

int zeltra_frame_blend_apply(zeltra_frame_blend* b, uint32_t* pixels, int width, int height, int pitch) {
  if (!usable(b, pixels, width, height, pitch)) return 0;
  if (b->buffer && b->width == width && b->height == height) {
    if (b->valid) {
      for (int y = 0; y < height; ++y) {
        uint32_t* p = row(pixels, pitch, y);
        uint32_t* s = b->buffer + int64_t(y) * width;
        for (int x = 0; x < width; ++x) {
          const uint32_t cur = p[x];
          p[x] = average(cur, s[x]);
          s[x] = cur;
        }
      }
      return 1;
    }
  } else if (!resize(b, width, height)) {
    return 0;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(b->buffer + int64_t(y) * width, row(pixels, pitch, y), size_t(width) * 4);
  b->valid = 1;
  return 0;
}

int zeltra_frame_blend_apply_holding(zeltra_frame_blend* b, uint32_t* pixels, int width, int height, int pitch) {
  if (!usable(b, pixels, width, height, pitch)) return 0;
  if (!b->buffer || b->width != width || b->height != height) {
    resize(b, width, height);
    return 0;
  }
  if (!b->valid) return 0;
  for (int y = 0; y < height; ++y) {
    uint32_t* p = row(pixels, pitch, y);
    const uint32_t* s = b->buffer + int64_t(y) * width;
    for (int x = 0; x < width; ++x) p[x] = average(p[x], s[x]);
  }
  return 1;
}
