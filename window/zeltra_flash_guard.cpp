#include "window/zeltra_flash_guard.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kFlashWindow = 44;

uint32_t* row(uint32_t* pixels, int pitch, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(pitch) * y);
}

struct Means {
  int32_t b, g, r;
};

// One pixel in eight: every fourth column of every second row.
Means means(uint32_t* pixels, int width, int height, int pitch) {
  int64_t sb = 0, sg = 0, sr = 0, n = 0;
  for (int y = 0; y < height; y += 2) {
    const uint32_t* p = row(pixels, pitch, y);
    for (int x = 0; x < width; x += 4) {
      sb += p[x] & 0xFF;
      sg += (p[x] >> 8) & 0xFF;
      sr += (p[x] >> 16) & 0xFF;
      ++n;
    }
  }
  if (n < 1) n = 1;
  return {int32_t(sb / n), int32_t(sg / n), int32_t(sr / n)};
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

int32_t largest(int32_t a, int32_t b, int32_t c) {
  const int32_t m = magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
  return m > magnitude(c) ? m : magnitude(c);
}

void keep(zeltra_flash_guard* g, uint32_t* pixels, int pitch) {
  for (int y = 0; y < g->height; ++y)
    std::memcpy(g->buffer + int64_t(y) * g->width, row(pixels, pitch, y), size_t(g->width) * 4);
}

void count_down(zeltra_flash_guard* g) {
  if (g->hold > 0) --g->hold;
}

}  // namespace

zeltra_flash_guard* zeltra_flash_guard_create() {
  auto* g = static_cast<zeltra_flash_guard*>(std::calloc(1, sizeof(zeltra_flash_guard)));
  if (g) g->limit = 12;
  return g;
}

void zeltra_flash_guard_destroy(zeltra_flash_guard* g) {
  if (!g) return;
  std::free(g->buffer);
  std::free(g);
}

void zeltra_flash_guard_set_limit(zeltra_flash_guard* g, int limit) {
  if (g) g->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

int zeltra_flash_guard_get_limit(const zeltra_flash_guard* g) { return g ? g->limit : 0; }

void zeltra_flash_guard_reset(zeltra_flash_guard* g) {
  if (!g) return;
  g->valid = g->run = g->direction = g->hold = 0;
}

int zeltra_flash_guard_apply(zeltra_flash_guard* g, uint32_t* pixels, int width, int height, int pitch) {
  if (!g || !pixels || width <= 0 || height <= 0 || int64_t(pitch) < int64_t(width) * 4 || g->limit == 0) return 0;
  const int32_t L = g->limit;
  if (!g->buffer || g->width != width || g->height != height) {
    const uint64_t need = uint64_t(width) * uint64_t(height);
    if (g->capacity < need) {
      uint32_t* grown = static_cast<uint32_t*>(std::realloc(g->buffer, need * sizeof(uint32_t)));
      if (!grown) return 0;
      g->buffer = grown;
      g->capacity = need;
    }
    g->width = width;
    g->height = height;
    g->valid = g->run = g->direction = g->hold = 0;
  }
  ++g->frames;
  const Means S = means(pixels, width, height, pitch);
  if (!g->valid) {
    count_down(g);
    g->source_b = g->shown_b = S.b;
    g->source_g = g->shown_g = S.g;
    g->source_r = g->shown_r = S.r;
    keep(g, pixels, pitch);
    g->valid = 1;
    g->run = 0;
    return 0;
  }
  // A large change of the source against the one before; a reversal of direction is a flash.
  const int32_t db = S.b - g->source_b, dg = S.g - g->source_g, dr = S.r - g->source_r;
  const int32_t sum = db + dg + dr, m = largest(db, dg, dr);
  if (m > g->largest_change) g->largest_change = m;
  if (m >= L && sum != 0) {
    const int32_t dir = sum > 0 ? 1 : -1;
    if (g->direction == 0 || g->direction == dir) {
      g->direction = dir;
      count_down(g);
    } else {
      if (g->hold <= 0) ++g->flashes;
      g->direction = dir;
      g->hold = kFlashWindow;
    }
  } else {
    count_down(g);
  }
  g->source_b = S.b;
  g->source_g = S.g;
  g->source_r = S.r;

  const int32_t t = largest(S.b - g->shown_b, S.g - g->shown_g, S.r - g->shown_r);
  if (!(t > L && (g->run < 2 || g->hold > 0))) {
    g->run = 0;
    keep(g, pixels, pitch);
    g->shown_b = S.b;
    g->shown_g = S.g;
    g->shown_r = S.r;
    return 0;
  }
  int32_t k = 256 * L / t;
  k = k < 1 ? 1 : k > 255 ? 255 : k;
  for (int y = 0; y < height; ++y) {
    uint32_t* p = row(pixels, pitch, y);
    uint32_t* s = g->buffer + int64_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint32_t cur = p[x], prev = s[x];
      uint32_t out = cur & 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t c = int32_t((cur >> shift) & 0xFF), q = int32_t((prev >> shift) & 0xFF);
        out |= uint32_t(q + (((c - q) * k) >> 8)) << shift;
      }
      p[x] = s[x] = out;
    }
  }
  const Means R = means(pixels, width, height, pitch);
  g->shown_b = R.b;
  g->shown_g = R.g;
  g->shown_r = R.r;
  ++g->run;
  ++g->limited;
  return 1;
}

void zeltra_flash_guard_get_stats(const zeltra_flash_guard* g, zeltra_flash_guard_stats* stats) {
  if (!stats) return;
  *stats = zeltra_flash_guard_stats{};
  if (!g) return;
  stats->frames = g->frames;
  stats->limited = g->limited;
  stats->flashes = g->flashes;
  stats->largest_change = uint32_t(g->largest_change);
  stats->active = g->hold > 0 ? 1 : 0;
}
