// State the widescreen plugin's parts share: the presentation state, the counters, the bank
// caches and the level, the compositor and the hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/gh_level.h"
#include "game/gh_widescreen.h"

namespace gh_ws {

// Offsets in the presentation state.
constexpr size_t kCapturedCount = 4, kShownCount = 6, kCapturing = 8, kCaptured = 12, kShown = 1548, kSpawnMap = 3084,
                 kSpawnCells = 256;

struct counters {
  uint64_t captures, spawns, retains, culls, suppressed, overflow, failures;
};

extern uint8_t ws[gh_ws_section_size];
extern counters count;
extern int last_scene, last_origin;
extern int map_samples, map_errors;
extern bool enabled;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void put16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// CPU RAM as the game sees it now (inside an isolated scope: the scope's RAM).
const uint8_t* ram();
int ram_camera();  // $0050 x 256 + $0025
int camera_now();  // followed to the scroll of scanline 80
int object_x(int i);
void set_object_x(int i, int x);

// Bank caches, filled by isolated calls of the game's bank routines; kept until power-on.
void caches_clear();
// The level descriptor with every cache it needs filled; false: level data unavailable.
bool level_now(gh_level* out);
// The same without filling caches (the compositor and the verification use it).
bool level_cached(gh_level* out);
const gh_level_caches& caches();

int render(uint32_t* canvas, int width, int height, int x0, const uint32_t* native, void* user);
void verify_map();

void register_hooks();
void enable_hooks(bool on);
// Frame end: spawn-map cells outside the view are forgotten.
void spawn_map_frame_end(int scene);

}  // namespace gh_ws
