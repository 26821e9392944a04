// The presenter of the game picture: a streaming texture and its copy to the window, nearest,
// linear or sharp (a whole-number nearest enlargement into a target, then one linear stretch).
#pragma once

#include <SDL.h>
#include <stdint.h>

struct zp_sdl2_presenter {
  SDL_Renderer* renderer;  // not owned
  SDL_Texture* texture;
  SDL_Texture* sharp;
  uint32_t format;
  int32_t width, height;
  int32_t sharp_w, sharp_h;
  int32_t linear;  // < 0 leaves the filter alone, 0 nearest, > 0 linear
  int32_t fallback_reported;
  int32_t prepared_w, prepared_h;
};

// The renderer query behind the texture limits (SDL_GetRendererInfo); a test points it at a
// renderer that has a limit, which the software renderer does not report.
extern int (*zp_sdl2_renderer_info)(SDL_Renderer* renderer, SDL_RendererInfo* info);

zp_sdl2_presenter* zp_sdl2_create(SDL_Renderer* renderer, uint32_t format, int width, int height, int linear);
int zp_sdl2_resize(zp_sdl2_presenter* p, int width, int height);
void zp_sdl2_destroy(zp_sdl2_presenter* p);
SDL_Texture* zp_sdl2_texture(zp_sdl2_presenter* p);
void zp_sdl2_set_linear(zp_sdl2_presenter* p, int linear);
int zp_sdl2_upload(zp_sdl2_presenter* p, const void* pixels, int pitch);
int zp_sdl2_copy(zp_sdl2_presenter* p, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* dest, int width,
                 int height, int factor);
int zp_sdl2_prepare_source(zp_sdl2_presenter* p, int width, int height, int fit, int* out_width, int* out_height);
zp_sdl2_presenter* zp_sdl2_reset_sharp(zp_sdl2_presenter* p);
