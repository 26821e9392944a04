// Averages each 32-bit ARGB picture with the one before it, for games that flicker sprites on
// alternate frames. Works in place; one reusable buffer per object.
#pragma once

#include <stdint.h>

struct zeltra_frame_blend {
  uint32_t* buffer;
  uint64_t capacity;  // pixels
  int32_t width, height;
  int32_t valid;
};

zeltra_frame_blend* zeltra_frame_blend_create();
void zeltra_frame_blend_destroy(zeltra_frame_blend* b);
void zeltra_frame_blend_reset(zeltra_frame_blend* b);
// Blends with the stored picture and stores the unblended one; 1 when it blended.
int zeltra_frame_blend_apply(zeltra_frame_blend* b, uint32_t* pixels, int width, int height, int pitch);
// Blends with the stored picture and keeps it; 1 when it blended.
int zeltra_frame_blend_apply_holding(zeltra_frame_blend* b, uint32_t* pixels, int width, int height, int pitch);
