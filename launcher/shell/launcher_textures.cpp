/*
 * Decodes picture files to RGBA with stb_image and uploads them as GL textures. Both texture
 * loaders go through load, which checks the header against the size limits, optionally keys out a
 * colour and passes the pixels to launcher_texture_from_rgba. A failed load leaves an empty
 * texture with id 0. Uploading and freeing need the GL context that owns the textures to be
 * current.
 */
#include "launcher/shell/launcher_textures.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>

namespace {

// GL entry points through SDL, so the library needs no GL link of its own.
constexpr unsigned int kTexture2D = 0x0DE1, kUnpackAlignment = 0x0CF5, kMinFilter = 0x2801, kMagFilter = 0x2800,
                       kLinear = 0x2601, kWrapS = 0x2802, kWrapT = 0x2803, kClampToEdge = 0x812F, kRgba = 0x1908,
                       kRgba8 = 0x8058, kUnsignedByte = 0x1401, kMaxTextureSize = 0x0D33;

// The cast is unchecked, so F must match the GL function's signature; the result can be null and
// callers test it.
template <typename F>
F gl(const char* name) {
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

int32_t max_texture_size() {
  auto get = gl<void (*)(unsigned int, int*)>("glGetIntegerv");
  int v = 0;
  // Without a context the limit stays 0, which makes launcher_image_size_ok refuse every picture
  // before decoding.
  if (get && SDL_GL_GetCurrentContext()) get(kMaxTextureSize, &v);
  return v;
}

LauncherTexture* empty(LauncherTexture* out) {
  out->id = 0;
  out->width = 0;
  out->height = 0;
  return out;
}

// When keyed, every pixel close to the top-left one becomes transparent.
LauncherTexture* load(LauncherTexture* out, const char* path, int32_t tolerance, bool keyed) {
  if (!out) return out;
  empty(out);
  if (!path || !*path) return out;
  FILE* f = fopen(path, "rb");
  if (!f) return out;
  int w = 0, h = 0, comp = 0;
  // The header alone decides: oversized pictures are refused before any pixel is decoded.
  if (!stbi_info_from_file(f, &w, &h, &comp) || !launcher_image_size_ok(w, h, max_texture_size())) {
    fclose(f);
    return out;
  }
  unsigned char* pixels = stbi_load_from_file(f, &w, &h, &comp, 4);
  fclose(f);
  if (!pixels) return out;
  if (keyed) {
    if (tolerance < 0) tolerance = 0;
    // Copied before the loop, which compares each pixel's largest channel difference with the
    // tolerance. With key (255,0,255), pixel (250,4,255) differs by 5: transparent at tolerance 5,
    // opaque at 4. A negative tolerance acts as 0, an exact match.
    int r = pixels[0], g = pixels[1], b = pixels[2];
    size_t n = (size_t)w * (size_t)h;
    for (size_t i = 0; i < n; i++) {
      unsigned char* p = pixels + i * 4;
      int d = abs(p[0] - r);
      if (abs(p[1] - g) > d) d = abs(p[1] - g);
      if (abs(p[2] - b) > d) d = abs(p[2] - b);
      if (d <= tolerance) p[3] = 0;
    }
  }
  launcher_texture_from_rgba(out, pixels, w, h);
  stbi_image_free(pixels);
  return out;
}

}  // namespace

int32_t launcher_image_size_ok(int32_t width, int32_t height, int32_t max_side) {
  // The product is taken in 64 bits so that large sides cannot overflow. 4096x4096 just meets the
  // pixel limit, while 8192x4096 exceeds it.
  return width >= 1 && height >= 1 && (int64_t)width * height <= 16777216 &&
                 (width > height ? width : height) <= max_side
             ? 1
             : 0;
}

// The caller owns the returned pixels and releases them with launcher_image_free. Width and height
// are written only on success.
unsigned char* launcher_image_load_rgba(const char* path, int32_t* width, int32_t* height) {
  if (!path || !*path) return nullptr;
  int w = 0, h = 0, comp = 0;
  unsigned char* pixels = stbi_load(path, &w, &h, &comp, 4);
  if (!pixels) return nullptr;
  if (w < 1 || h < 1) {
    stbi_image_free(pixels);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

void launcher_image_free(unsigned char* pixels) {
  if (pixels) stbi_image_free(pixels);
}

LauncherTexture* launcher_texture_load(LauncherTexture* out, const char* path) { return load(out, path, 0, false); }

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int32_t tolerance) {
  return load(out, path, tolerance, true);
}

LauncherTexture* launcher_texture_from_rgba(LauncherTexture* out, const unsigned char* pixels, int32_t width,
                                            int32_t height) {
  if (!out) return out;
  // Overwrites any earlier id without deleting it, so a texture in use must go through
  // launcher_texture_free first.
  empty(out);
  if (!pixels || width <= 0 || height <= 0) return out;
  auto gen = gl<void (*)(int, unsigned int*)>("glGenTextures");
  auto bind = gl<void (*)(unsigned int, unsigned int)>("glBindTexture");
  auto store = gl<void (*)(unsigned int, int)>("glPixelStorei");
  auto param = gl<void (*)(unsigned int, unsigned int, int)>("glTexParameteri");
  auto image =
      gl<void (*)(unsigned int, int, int, int, int, int, unsigned int, unsigned int, const void*)>("glTexImage2D");
  if (!gen || !bind || !store || !param || !image || !SDL_GL_GetCurrentContext()) return out;
  unsigned int id = 0;
  gen(1, &id);
  bind(kTexture2D, id);
  store(kUnpackAlignment, 1);
  // Only level 0 is uploaded; GL's default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  param(kTexture2D, kMinFilter, kLinear);
  param(kTexture2D, kMagFilter, kLinear);
  param(kTexture2D, kWrapS, kClampToEdge);
  param(kTexture2D, kWrapT, kClampToEdge);
  image(kTexture2D, 0, kRgba8, width, height, 0, kRgba, kUnsignedByte, pixels);
  bind(kTexture2D, 0);
  out->id = id;
  out->width = width;
  out->height = height;
  return out;
}

void launcher_texture_free(LauncherTexture* texture) {
  if (!texture || texture->id == 0) return;
  auto del = gl<void (*)(int, const unsigned int*)>("glDeleteTextures");
  if (del) del(1, &texture->id);
  // Clearing the id makes a second call do nothing.
  texture->id = 0;
}
