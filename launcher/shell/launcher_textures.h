// Pictures for the launcher: image files through stb_image (PNG, JPEG, TGA) and GL textures.
#ifndef LAUNCHER_TEXTURES_H
#define LAUNCHER_TEXTURES_H

#include <stdint.h>

struct LauncherTexture {
  uint32_t id;  // 0: no texture
  int32_t width;
  int32_t height;
};

// The size rule applied to a picture's header before decoding: both sides at least 1, at most 16,777,216
// pixels, the larger side at most max_side (the GL texture limit).
int32_t launcher_image_size_ok(int32_t width, int32_t height, int32_t max_side);
unsigned char* launcher_image_load_rgba(const char* path, int32_t* width, int32_t* height);
void launcher_image_free(unsigned char* pixels);
LauncherTexture* launcher_texture_load(LauncherTexture* out, const char* path);
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int32_t tolerance);
LauncherTexture* launcher_texture_from_rgba(LauncherTexture* out, const unsigned char* pixels, int32_t width,
                                            int32_t height);
void launcher_texture_free(LauncherTexture* texture);

#endif
