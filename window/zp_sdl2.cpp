#include "window/zp_sdl2.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

int (*zp_sdl2_renderer_info)(SDL_Renderer* renderer, SDL_RendererInfo* info) = SDL_GetRendererInfo;

namespace {

void set_filter(SDL_Texture* t, int linear) {
  if (linear >= 0) SDL_SetTextureScaleMode(t, linear > 0 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

SDL_Texture* make_texture(zp_sdl2_presenter* p, int w, int h) {
  SDL_Texture* t = SDL_CreateTexture(p->renderer, p->format, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  set_filter(t, p->linear);
  return t;
}

void drop_sharp(zp_sdl2_presenter* p) {
  if (p->sharp) SDL_DestroyTexture(p->sharp);
  p->sharp = nullptr;
  p->sharp_w = p->sharp_h = 0;
}

// Replaces the picture texture; the sharp target belongs to the old one.
void replace_texture(zp_sdl2_presenter* p, SDL_Texture* t, int w, int h) {
  if (p->texture) SDL_DestroyTexture(p->texture);
  p->texture = t;
  p->width = w;
  p->height = h;
  drop_sharp(p);
}

int plain(zp_sdl2_presenter* p, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* dest) {
  return SDL_RenderCopy(p->renderer, texture, source, dest) == 0 ? 1 : 0;
}

int fallback(zp_sdl2_presenter* p, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* dest) {
  SDL_SetRenderTarget(p->renderer, nullptr);
  return plain(p, texture, source, dest);
}

}  // namespace

zp_sdl2_presenter* zp_sdl2_create(SDL_Renderer* renderer, uint32_t format, int width, int height, int linear) {
  if (!renderer || width <= 0 || height <= 0) return nullptr;
  auto* p = static_cast<zp_sdl2_presenter*>(std::calloc(1, sizeof(zp_sdl2_presenter)));
  if (!p) return nullptr;
  p->renderer = renderer;
  p->format = format;
  p->linear = linear;
  p->texture = make_texture(p, width, height);
  if (!p->texture) {
    std::free(p);
    return nullptr;
  }
  p->width = width;
  p->height = height;
  return p;
}

int zp_sdl2_resize(zp_sdl2_presenter* p, int width, int height) {
  if (!p || width <= 0 || height <= 0) return 0;
  if (p->texture && p->width == width && p->height == height) return 1;
  SDL_Texture* t = make_texture(p, width, height);
  if (!t) return 0;
  replace_texture(p, t, width, height);
  p->prepared_w = p->prepared_h = 0;
  return 1;
}

void zp_sdl2_destroy(zp_sdl2_presenter* p) {
  if (!p) return;
  drop_sharp(p);
  if (p->texture) SDL_DestroyTexture(p->texture);
  std::free(p);
}

SDL_Texture* zp_sdl2_texture(zp_sdl2_presenter* p) { return p ? p->texture : nullptr; }

void zp_sdl2_set_linear(zp_sdl2_presenter* p, int linear) {
  if (!p) return;
  p->linear = linear;
  if (p->texture) set_filter(p->texture, linear);
}

int zp_sdl2_upload(zp_sdl2_presenter* p, const void* pixels, int pitch) {
  if (!p || !p->texture || !pixels || pitch <= 0) return 0;
  return SDL_UpdateTexture(p->texture, nullptr, pixels, pitch) == 0 ? 1 : 0;
}

int zp_sdl2_copy(zp_sdl2_presenter* p, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* dest, int width,
                 int height, int factor) {
  if (!p || !texture) return 0;
  if (factor <= 1) return plain(p, texture, source, dest);
  if (width <= 0) return fallback(p, texture, source, dest);
  const int64_t largest = width > height ? width : height;
  if (height <= 0 || int64_t(factor) * largest > INT_MAX) return fallback(p, texture, source, dest);
  const int tw = width * factor, th = height * factor;
  if (!p->sharp || p->sharp_w != tw || p->sharp_h != th) {
    SDL_RendererInfo info;
    if (zp_sdl2_renderer_info(p->renderer, &info) == 0 &&
        ((info.max_texture_width > 0 && info.max_texture_width < tw) ||
         (info.max_texture_height > 0 && info.max_texture_height < th))) {
      if (!p->fallback_reported)
        std::fprintf(stderr,
                     "zeltra-presentation: sharp target %dx%d exceeds renderer limit %dx%d; using nearest fallback\n",
                     tw, th, info.max_texture_width, info.max_texture_height);
      p->fallback_reported = 1;
      drop_sharp(p);
      return fallback(p, texture, source, dest);
    }
    drop_sharp(p);
    p->sharp = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, tw, th);
    if (!p->sharp) {
      if (!p->fallback_reported)
        std::fprintf(stderr, "zeltra-presentation: sharp target creation failed: %s; using nearest fallback\n",
                     SDL_GetError());
      p->fallback_reported = 1;
      return fallback(p, texture, source, dest);
    }
    p->fallback_reported = 0;
    p->sharp_w = tw;
    p->sharp_h = th;
    SDL_SetTextureBlendMode(p->sharp, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(p->sharp, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(p->renderer, p->sharp) != 0 || SDL_RenderCopy(p->renderer, texture, source, nullptr) != 0 ||
      SDL_SetRenderTarget(p->renderer, nullptr) != 0)
    return fallback(p, texture, source, dest);
  if (SDL_RenderCopy(p->renderer, p->sharp, nullptr, dest) == 0) return 1;
  return plain(p, texture, source, dest);
}

int zp_sdl2_prepare_source(zp_sdl2_presenter* p, int width, int height, int fit, int* out_width, int* out_height) {
  if (!p || width <= 0 || height <= 0) return 0;
  if (width == p->prepared_w && height == p->prepared_h) {
    if (out_width) *out_width = p->width;
    if (out_height) *out_height = p->height;
    return 1;
  }
  SDL_RendererInfo info{};
  zp_sdl2_renderer_info(p->renderer, &info);
  const int max_w = info.max_texture_width, max_h = info.max_texture_height;
  int c = width, d = height;
  SDL_Texture* made = nullptr;
  if (fit) {
    while (max_w > 0 && max_w < c) {
      c /= 2;
      if (d != 1) d /= 2;
    }
    while (max_h > 0 && max_h < d) {
      d /= 2;
      if (c != 1) c /= 2;
    }
  }
  if (!(p->texture && p->width == c && p->height == d)) {
    for (;;) {
      made = make_texture(p, c, d);
      if (made || !fit) break;
      if (c == 1 && d == 1) return 0;
      if (c > 1) c /= 2;
      if (d > 1) d /= 2;
    }
    if (!made) return 0;
    replace_texture(p, made, c, d);
  }
  p->prepared_w = width;
  p->prepared_h = height;
  if (out_width) *out_width = p->width;
  if (out_height) *out_height = p->height;
  return 1;
}

zp_sdl2_presenter* zp_sdl2_reset_sharp(zp_sdl2_presenter* p) {
  if (p) drop_sharp(p);
  return p;
}
