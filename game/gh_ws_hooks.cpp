// The widescreen plugin's hooks on the game's routines: sprite capture for objects in the
// margins, culling that keeps objects alive inside the wide view, and early spawning.
#include <algorithm>
#include <cstring>

#include "game/gh_ws_internal.h"
#include "host/cyc_mod.h"
#include "host/cyc_video.h"
#include "host/mod_function_hooks.h"
#include "machine/hw_machine.h"

namespace gh_ws {

namespace {

// Paired by index with kHookAddrs. The switch in hook names the same addresses, so a changed
// address must change in both places.
constexpr const char* kHookIds[6] = {
    "gravenhall.widescreen.draw",  "gravenhall.widescreen.oam-build", "gravenhall.widescreen.dma",
    "gravenhall.widescreen.spawn", "gravenhall.widescreen.cull16",    "gravenhall.widescreen.cull64",
};
constexpr uint16_t kHookAddrs[6] = {0xC699, 0xC728, 0xC20D, 0xDB4B, 0x82EF, 0x8306};

constexpr uint16_t kSpriteIndex = 0x0018, kCullObject = 0x003A, kSpawnRequest = 0x033A, kSpawnSide = 0x0521,
                   kSlots = 0x03C6, kSlotColumn = 0x0408;
constexpr int kObjects = 11;

int level_width() { return (ram()[0x032E] + 1) * 256; }

// Column code of a 16-pixel column: also its cell in the spawn map.
int column_code(int page, int column) { return ((page + ram()[0x0051]) & 15) * 16 + column; }
// 16 pages of 16 columns fill the 256 cells, so the codes repeat every 4096 level pixels.
uint8_t& spawn_cell(int code) { return ws[kSpawnMap + size_t(code & 255)]; }

// The x is stored as a signed 16-bit value, since a piece in the left margin has a negative x that
// a sprite's own byte cannot hold.
void append_piece(int x, uint8_t y, uint8_t tile, uint8_t attr) {
  const int n = get16(ws + kCapturedCount);
  if (n >= gh_ws_max_pieces) {
    ++count.overflow;
    return;
  }
  uint8_t* p = ws + kCaptured + size_t(n) * 6;
  put16(p, uint16_t(int16_t(x)));
  p[2] = y;
  p[3] = tile;
  p[4] = attr;
  p[5] = 0;
  put16(ws + kCapturedCount, unsigned(n + 1));
}

// Runs the game's draw routine with the object moved to x 128, where its sprites fit the one-byte
// sprite X, then shifts each one back: for an object at 300, a sprite drawn at 124 is stored as
// 296. The isolated scope keeps the move and the extra sprites out of the game's RAM.
void capture(int object) {
  const int x = object_x(object);
  if (x < -992 || x > 1247) return;
  if (!cyc_mod_isolate_begin()) {
    ++count.failures;
    return;
  }
  set_object_x(object, 128);
  const uint8_t before = ram()[kSpriteIndex];
  cyc_mod_registers regs{};
  cyc_mod_regs(&regs);
  if (cyc_mod_call(0xC699, &regs)) {
    // The sprite index is a byte that wraps: from $F8 to $08 is 16 bytes, so four sprites.
    const int sprites = std::min(((ram()[kSpriteIndex] - before) & 0xFF) / 4, 64);
    for (int k = 0; k < sprites; ++k) {
      const uint8_t* s = ram() + 0x200 + ((before + 4 * k) & 0xFF);
      if (s[0] <= 238) append_piece(x + s[3] - 128, s[0], s[1], s[2]);
    }
    ++count.captures;
  } else {
    ++count.failures;
  }
  cyc_mod_isolate_end();
}

bool wide_scene() { return cyc_video_width() > 256 && gh_ws_scene(ram()) == 2; }

// Answers 1, which skips the game's own routine, for an object within the wide view plus the
// margin: with width 432, 88 of it on the left, and margin 16, that is x from -104 to 359.
int cull(int margin, int game_limit) {
  if (!wide_scene()) return 0;
  const int i = ram()[kCullObject];
  if (i >= kObjects) return 0;
  const int w = cyc_video_width();
  const int m = gh_ws_margin_left(w, 2, ram_camera(), level_width());
  const int x = object_x(i);
  if (x >= -m - margin && x < margin + (w - m)) {
    if (x < -margin || x > game_limit) ++count.retains;
    return 1;
  }
  // 0x0180 is 384, past both game limits (271 and 319), so the game's routine, which runs next,
  // finds the object out of range.
  set_object_x(i, 0x0180);
  ++count.culls;
  return 0;
}

// One early spawn for the column at level x on a side (0 left, 1 right) of the view.
void spawn_early(int cx, int side, int camera) {
  const int code = column_code(cx / 256, (cx % 256) / 16);
  if (spawn_cell(code)) return;
  const uint16_t table = uint16_t(ram()[0x0071] | ram()[0x0072] << 8);
  if (!cyc_mod_peek(uint16_t(table + code))) return;
  // A slot in use for this column means that its object exists already; marking the cell stops a
  // second copy.
  for (int s = 0; s < 3; ++s) {
    if ((ram()[kSlots + s] & 0x80) && ram()[kSlotColumn + s] == code) {
      spawn_cell(code) = 1;
      return;
    }
  }
  // The camera at which this column stands at the game's own spawning edge, with the position
  // inside the column kept. For camera 300 and column 608 on the right it is 352 + 12 = 364.
  const int shifted = (side ? cx - 256 : cx) | (camera & 15);
  if (shifted < 0) return;
  uint8_t before[0x600];
  std::memcpy(before, ram() + 0x200, sizeof before);
  if (!cyc_mod_isolate_begin()) {
    ++count.failures;
    return;
  }
  cyc_mod_poke(0x0025, uint8_t(shifted));
  cyc_mod_poke(0x0050, uint8_t(shifted >> 8));
  cyc_mod_poke(kSpawnSide, uint8_t((ram()[kSpawnSide] & 0xFE) | side));
  cyc_mod_poke(kSpawnRequest, uint8_t(ram()[kSpawnRequest] | 0x80));
  cyc_mod_registers regs{};
  cyc_mod_regs(&regs);
  const bool ok = cyc_mod_call(0xDB4B, &regs);
  // ram() shows the scope's RAM until the scope ends, so the result is copied out first.
  uint8_t after[0x600];
  std::memcpy(after, ram() + 0x200, sizeof after);
  cyc_mod_isolate_end();
  if (!ok) {
    ++count.failures;
    return;
  }
  int fresh = -1;
  for (int s : {2, 1, 0}) {
    const size_t at = kSlots + size_t(s) - 0x200;
    if (!(before[at] & 0x80) && (after[at] & 0x80)) {
      fresh = s;
      break;
    }
  }
  // The request flag and the side are the plugin's own inputs to the call, not the game's state.
  for (size_t a = 0; a < sizeof after; ++a)
    if (after[a] != before[a] && a + 0x200 != kSpawnRequest && a + 0x200 != kSpawnSide)
      cyc_mod_poke(uint16_t(0x200 + a), after[a]);
  if (fresh < 0) return;
  const int object = 6 + fresh;  // slots 0-2 are objects 6-8
  // The new x is relative to the shifted camera; with 364 against 300 the object moves 64 to the
  // right.
  set_object_x(object, object_x(object) + shifted - camera);
  ++count.spawns;
  spawn_cell(code) = 1;
}

int spawn() {
  if (!wide_scene()) return 0;
  const int w = cyc_video_width();
  const int camera = ram_camera();
  const int width = level_width();
  const int m = gh_ws_margin_left(w, 2, camera, width);
  const int right_extra = w - m - 256;
  if (ram()[kSpawnRequest] & 0x80) {
    const int page = ram()[0x0050] + (ram()[kSpawnSide] & 1);
    // The game now asks for a column that was spawned early: the request is dropped and the
    // routine skipped, or the object would appear twice.
    if (spawn_cell(column_code(page, ram()[0x0025] / 16))) {
      cyc_mod_poke(kSpawnRequest, uint8_t(ram()[kSpawnRequest] & 0x7F));
      ++count.suppressed;
      return 1;
    }
  }
  if (ram()[0x0052] & 0x80) return 0;
  // With camera 300, width 432 and 88 on each side, the columns tried are 208 to 272 on the left
  // and 576 to 640 on the right.
  for (int cx = (camera - m) & ~15; cx <= (camera & ~15) - 16; cx += 16)
    if (cx >= 0 && cx < width) spawn_early(cx, 0, camera);
  for (int cx = (camera & ~15) + 288; cx < camera + right_extra + 256; cx += 16)
    if (cx >= 0 && cx < width) spawn_early(cx, 1, camera);
  return 0;
}

// In the capture cycle $C728 opens an empty list, each $C699 call adds pieces, and $C20D publishes
// the list. The shown list stays whole while the next one is gathered, and stays as it was if no
// capture was opened.
int hook(uint16_t site) {
  if (!enabled) return 0;
  switch (site) {
    case 0xC728:
      if (ram()[0x0449]) {
        ws[kCapturing] = 1;
        put16(ws + kCapturedCount, 0);
      }
      return 0;
    case 0xC699: {
      if (!ram()[0x0449]) return 0;
      cyc_mod_registers regs{};
      cyc_mod_regs(&regs);
      if (regs.y < kObjects) capture(regs.y);
      return 0;
    }
    case 0xC20D:
      if (ws[kCapturing]) {
        const int n = get16(ws + kCapturedCount);
        std::memcpy(ws + kShown, ws + kCaptured, size_t(n) * 6);
        put16(ws + kShownCount, unsigned(n));
        ws[kCapturing] = 0;
      }
      return 0;
    case 0xDB4B:
      return spawn();
    case 0x82EF:
      return cull(16, 271);
    case 0x8306:
      return cull(64, 319);
    default:
      return 0;
  }
}

}  // namespace

const uint8_t* ram() { return hw.ram; }
int ram_camera() { return ram()[0x0050] * 256 + ram()[0x0025]; }
int object_x(int i) { return int16_t(uint16_t(ram()[0x03D6 + i] | ram()[0x040D + i] << 8)); }
void set_object_x(int i, int x) {
  cyc_mod_poke(uint16_t(0x03D6 + i), uint8_t(x));
  cyc_mod_poke(uint16_t(0x040D + i), uint8_t(unsigned(x) >> 8));
}

void register_hooks() {
  for (int i = 0; i < 6; ++i) nes_mod_register_function_entry_plugin(kHookIds[i], kHookAddrs[i], hook);
}

void enable_hooks(bool on) {
  for (const char* id : kHookIds) nes_mod_set_function_hook_enabled(id, on);
}

// A column that leaves the view, widened by about one column on each side, loses its mark, so it
// can spawn again when the camera returns.
void spawn_map_frame_end(int scene) {
  if (scene != 2) {
    std::memset(ws + kSpawnMap, 0, kSpawnCells);
    return;
  }
  const int w = cyc_video_width();
  const int camera = ram_camera();
  const int m = gh_ws_margin_left(w, 2, camera, level_width());
  const int right_extra = w - m - 256;
  uint8_t keep[kSpawnCells] = {};
  for (int cx = (camera - m - 16) & ~15; cx <= camera + right_extra + 271; cx += 16)
    if (cx >= 0) keep[column_code(cx / 256, (cx % 256) / 16)] = 1;
  for (size_t i = 0; i < kSpawnCells; ++i)
    if (!keep[i]) ws[kSpawnMap + i] = 0;
}

}  // namespace gh_ws
