// Pictures for the launcher: image files through stb_image (PNG, JPEG, TGA) and GL textures.
#ifndef LAUNCHER_TEXTURES_H
#define LAUNCHER_TEXTURES_H

#include <stdint.h>

struct LauncherTexture {
  uint32_t id;  // 0: no texture
  int32_t width;
  int32_t height;
};

unsigned char* launcher_image_load_rgba(const char* path, int32_t* width, int32_t* height);
void launcher_image_free(unsigned char* pixels);
LauncherTexture* launcher_texture_load(LauncherTexture* out, const char* path);
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int32_t tolerance);
LauncherTexture* launcher_texture_from_rgba(LauncherTexture* out, const unsigned char* pixels, int32_t width,
                                            int32_t height);
void launcher_texture_free(LauncherTexture* texture);

#endif
