// Keyboard profile files: any file reads without a crash; a player loaded from it saves as a file
// that loads back to the same keys.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <string.h>

#include "launcher/bindings/kb_profiles.h"
#include "launcher_store_fuzz.h"

namespace {
const char* const kIds[4] = {"up", "down", "a", "b"};
int32_t g_keys[2][4][2];
int32_t get(const KbAdapter*, const char*, int32_t p, int32_t b, int32_t s) { return g_keys[p][b][s]; }
int32_t def(const KbAdapter*, int32_t, int32_t b, int32_t s) { return s ? 0 : 4 + b; }
void apply(const KbAdapter*, const char*, int32_t p, const int32_t* codes) {
  for (int b = 0; b < 4; ++b)
    for (int s = 0; s < 2; ++s) g_keys[p][b][s] = codes[b * 2 + s];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = fuzzstore::folder("kb_profiles");
  KbAdapter a{};
  a.id = "snes";
  a.players = 2;
  a.buttons = 4;
  a.slots = 2;
  a.ids = kIds;
  a.get = get;
  a.default_code = def;
  a.apply = apply;
  fuzzstore::put(dir + "/In.ini", data, size);
  memset(g_keys, 0, sizeof g_keys);
  if (zui_kbp_load(&a, dir.c_str(), "in", nullptr, 1) != 0) return 0;
  if (zui_kbp_save_as(&a, dir.c_str(), "Out", nullptr, 1, 1) != 0) __builtin_trap();
  int32_t saved[4][2];
  memcpy(saved, g_keys[1], sizeof saved);
  if (zui_kbp_load(&a, dir.c_str(), "Out", nullptr, 0) != 0) __builtin_trap();
  // Codes come back as SDL's lookup of their written name gives them.
  for (int b = 0; b < 4; ++b)
    for (int s = 0; s < 2; ++s) {
      int32_t c = saved[b][s], want = 0;
      if (c >= 1 && c <= 511) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(c));
        want = name && *name ? SDL_GetScancodeFromName(name) : 0;
      } else if (c >= 513 && c <= 517) {
        want = c;
      }
      if (g_keys[0][b][s] != want) __builtin_trap();
    }
  char answer[33];
  zui_kbp_in_use(&a, dir.c_str(), nullptr, 0, answer, sizeof answer);
  return 0;
}
