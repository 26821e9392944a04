// Limits how fast the mean brightness of the shown 32-bit ARGB picture may change from one
// picture to the next (a photosensitivity aid), with a flash count. Works in place.
#pragma once

#include <stdint.h>

struct zeltra_flash_guard {
  uint32_t* buffer;  // the last shown picture
  uint64_t capacity;
  int32_t width, height;
  int32_t valid;
  int32_t limit;  // 0..255; 0 switches the guard off
  int32_t shown_b, shown_g, shown_r;
  int32_t source_b, source_g, source_r;
  int32_t run;        // consecutive pictures limited
  int32_t direction;  // +1 brightened, -1 darkened, 0 before any large change
  int32_t hold;       // frames left in the flash window
  uint64_t frames, limited, flashes;
  int32_t largest_change;
};

struct zeltra_flash_guard_stats {
  uint64_t frames;
  uint64_t limited;
  uint64_t flashes;
  uint32_t largest_change;
  uint32_t active;
};

zeltra_flash_guard* zeltra_flash_guard_create();
void zeltra_flash_guard_destroy(zeltra_flash_guard* g);
void zeltra_flash_guard_set_limit(zeltra_flash_guard* g, int limit);
int zeltra_flash_guard_get_limit(const zeltra_flash_guard* g);
// Clears the reference and the flash state; the counters stay.
void zeltra_flash_guard_reset(zeltra_flash_guard* g);
// 1 when it changed the picture.
int zeltra_flash_guard_apply(zeltra_flash_guard* g, uint32_t* pixels, int width, int height, int pitch);
void zeltra_flash_guard_get_stats(const zeltra_flash_guard* g, zeltra_flash_guard_stats* stats);
