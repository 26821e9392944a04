// A picture file as the launcher's texture loader sees it: stb's header query, the size rule, and a
// decode only of what the rule lets through (at most 1024 on a side here, to keep each run short).
#include <stddef.h>
#include <stdint.h>

#include <stb/stb_image.h>

#include "launcher/shell/launcher_textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp)) return 0;
  if (!launcher_image_size_ok(w, h, 1024)) return 0;
  unsigned char* pixels = stbi_load_from_memory(data, (int)size, &w, &h, &comp, 4);
  if (pixels) stbi_image_free(pixels);
  return 0;
}
