/*
 * Opens the launcher's SDL window with an OpenGL 3.3 core context and works out its size and
 * scale. Opening goes in two passes: a first size is fitted before the window exists, then the
 * real scale, display and borders are measured and the window is resized and placed. The two fit
 * functions and launcher_platform_compute_metrics work on plain numbers, apart from SDL. The
 * hidden setting must be made before opening, and the quit setting before closing or a failed
 * open, to have effect.
 */
#include "launcher/shell/launcher_platform.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_textures.h"

namespace {

int32_t g_hidden = 0;
// When 0, closing or a failed open leaves SDL running for the rest of the program.
int32_t g_quit_sdl = 1;

// "1280x720" yields 1280 and 720; when the text is absent or malformed, the outputs stay
// untouched.
bool forced_bounds(int32_t* w, int32_t* h) {
  const char* v = SDL_getenv("LNG_FORCE_USABLE_BOUNDS");
  int a = 0, b = 0;
  if (!v || sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0) return false;
  *w = a;
  *h = b;
  return true;
}

void quit_sdl() {
  if (g_quit_sdl) SDL_Quit();
}

}  // namespace

// Returns 0 for "not forced". Only values above 1 and up to 4 count, so "2" gives 2 while "1" and
// "5" give 0.
float launcher_platform_forced_scale() {
  const char* v = SDL_getenv("LNG_FORCE_SCALE");
  if (!v || !*v) return 0;
  float s = strtof(v, nullptr);
  return s > 1.0f && s <= 4.0f ? s : 0;
}

// Shrinks the wished size to the display, keeping proportions until the 820 by 600 floors apply. A
// wish of 1600x1400 in bounds of 1344x764 has room for 1280x700; the scale is 0.5, giving 800x700,
// and the width is then raised to 820. Unknown bounds or a wish that already fits leave the size
// alone.
void launcher_platform_first_fit(int32_t wish_w, int32_t wish_h, int32_t bounds_w, int32_t bounds_h, int32_t* out_w,
                                 int32_t* out_h) {
  *out_w = wish_w;
  *out_h = wish_h;
  if (wish_w <= 0 || wish_h <= 0 || bounds_w <= 0 || bounds_h <= 0) return;
  int32_t room_w = bounds_w - 64, room_h = bounds_h - 64;
  if (room_w <= 0 || room_h <= 0 || (wish_w <= room_w && wish_h <= room_h)) return;
  float sw = (float)room_w / (float)wish_w, sh = (float)room_h / (float)wish_h;
  float s = sw < sh ? sw : sh;
  if (!(s > 0.0f && s < 1.0f)) return;
  int32_t w = (int32_t)((float)wish_w * s), h = (int32_t)((float)wish_h * s);
  // A floor applies only where the room allows it, so the result never exceeds the room.
  if (w <= 819 && room_w >= 820) {
    *out_w = 820;
  } else {
    int32_t m = room_w < w ? room_w : w;
    *out_w = m > 0 ? m : wish_w;
  }
  if (room_h >= 600 && h <= 599) {
    *out_h = 600;
  } else {
    int32_t m = room_h < h ? room_h : h;
    *out_h = m > 0 ? m : wish_h;
  }
}

// Fits and centres the window including its borders. With f 1, bounds 1920x1080 at 0,0, a top
// border of 30 and a target of 1280x720, the result is x 320 and y 30 + (1080 - 750) / 2 = 195. A
// target too large on either axis is clipped to the room and marked for maximising.
LauncherPlacement launcher_platform_second_fit(int32_t target_w, int32_t target_h, float f, int32_t bx, int32_t by,
                                               int32_t bw, int32_t bh, int32_t top, int32_t left, int32_t bottom,
                                               int32_t right) {
  LauncherPlacement p = {target_w, target_h, 0, 0, 0};
  int32_t margin = 2 * (int32_t)(16.0f * f);
  int32_t room_w = bw - left - right - margin, room_h = bh - top - bottom - margin;
  if (!(room_w <= 0 || room_h <= 0 || (target_w <= room_w && target_h <= room_h))) {
    p.width = target_w < room_w ? target_w : room_w;
    p.height = target_h < room_h ? target_h : room_h;
    p.maximise = 1;
  }
  // Position is that of the area inside the borders, hence the added left and top.
  p.x = bx + left + (bw - (p.width + left + right)) / 2;
  p.y = by + top + (bh - (p.height + top + bottom)) / 2;
  // A window larger than the bounds would centre to a negative offset; this keeps its top and left
  // borders on the display.
  if (p.x < bx + left) p.x = bx + left;
  if (p.y < by + top) p.y = by + top;
  return p;
}

// Derives the drawing scale and the logical size. A 1280-wide window with a 2560 drawable gets
// ui_scale 2 and keeps 1280 logical units. A 1920 window with an equal drawable at 144 dpi gets
// 1.5, a logical width of 1280 and window_scale 1.5.
void launcher_platform_compute_metrics(LauncherPlatform* p, int32_t w, int32_t h, int32_t dw, int32_t dh, float dpi,
                                       float forced) {
  p->drawable_width = dw;
  p->drawable_height = dh;
  float s = 1.0f;
  if (w > 0 && dw > 0) {
    float r = (float)dw / (float)w;
    s = r;
    // DPI counts only if the drawable is not already larger than the window, so the same scaling
    // isn't applied twice.
    if (!(r > 1.001f) && dpi > 0 && dpi / 96.0f > s) s = dpi / 96.0f;
  } else if (dpi > 0 && dpi / 96.0f > s) {
    s = dpi / 96.0f;
  }
  if (forced > 0) s = forced;
  p->ui_scale = s;
  p->window_scale = 1.0f;
  p->logical_width = w;
  p->logical_height = h;
  // Division is needed when window units are still pixels or a scale is forced; otherwise the
  // window size is already logical.
  if (s > 1.0f && w > 0 && (w == dw || forced > 0)) {
    p->logical_width = (int32_t)((float)dw / s);
    p->logical_height = (int32_t)((float)dh / s);
    if (p->logical_width > 0) p->window_scale = (float)w / (float)p->logical_width;
  }
}

// Has to run again after a size change, since the metrics are stored and not followed. An
// unreadable DPI stays 0 and is ignored.
void launcher_platform_refresh_metrics(LauncherPlatform* p) {
  if (!p || !p->window) return;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &dw, &dh);
  float dpi = 0;
  int display = SDL_GetWindowDisplayIndex(p->window);
  float hdpi = 0;
  if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &hdpi, nullptr) == 0 && hdpi > 0) dpi = hdpi;
  launcher_platform_compute_metrics(p, w, h, dw, dh, dpi, launcher_platform_forced_scale());
}

void launcher_platform_set_hidden_window(int32_t hidden) { g_hidden = hidden ? 1 : 0; }
void launcher_platform_set_quit_sdl(int32_t quit) { g_quit_sdl = quit ? 1 : 0; }

bool launcher_platform_open(LauncherPlatform* p, const char* title, int32_t width, int32_t height) {
  if (!p) return false;
  // Clears the struct without releasing anything, so a platform that is still open must be closed
  // first.
  memset(p, 0, sizeof *p);
  launcher_boot_timing_mark("zui:platform_open:begin");
  SDL_SetMainReady();
  // Hints come before SDL_Init, because the subsystems read them as they start.
  SDL_SetHintWithPriority("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2", SDL_HINT_NORMAL);
  SDL_SetHintWithPriority("SDL_WINDOWS_DPI_SCALING", "0", SDL_HINT_NORMAL);
  // Default priority: the environment, or a program that set one first, decides instead.
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
    fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  // Context attributes must be set before the window is created to apply to it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  int32_t cw = width, ch = height;
  if (width > 0 && height > 0) {
    int32_t bw = 0, bh = 0;
    SDL_Rect r;
    // The window has no display yet, so the first one is used; if its bounds are unknown they stay
    // 0 and the fit keeps the wish.
    if (!forced_bounds(&bw, &bh) && SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
      bw = r.w;
      bh = r.h;
    }
    launcher_platform_first_fit(width, height, bw, bh, &cw, &ch);
  }
  // A forced scale discards the first fit and multiplies the original wish: 1280x720 at 1.5 asks
  // for 1920x1080.
  float forced = launcher_platform_forced_scale();
  if (forced > 0) {
    cw = (int32_t)((float)width * forced);
    ch = (int32_t)((float)height * forced);
  }
  bool test_hidden = SDL_getenv("LNG_SCRIPT") && SDL_getenv("LNG_TEST_HIDDEN");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (test_hidden || g_hidden) flags |= SDL_WINDOW_HIDDEN;
  p->window =
      SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw, ch, flags);
  if (!p->window) {
    fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    quit_sdl();
    return false;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    quit_sdl();
    return false;
  }
  SDL_GL_MakeCurrent(p->window, p->gl_context);
  SDL_GL_SetSwapInterval(1);
  if (!test_hidden) SDL_RaiseWindow(p->window);
  launcher_platform_refresh_metrics(p);
  if (width > 0 && height > 0) {
    float f = p->window_scale > 0 ? p->window_scale : 1.0f;
    // The second pass starts from the caller's size, not the fitted one, so a shrink on the first
    // display doesn't carry over.
    int32_t tw = (int32_t)((float)width * f), th = (int32_t)((float)height * f);
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    SDL_Rect r;
    int display = SDL_GetWindowDisplayIndex(p->window);
    // Forced bounds have no origin, so they start at 0,0.
    if (forced_bounds(&bw, &bh)) {
    } else if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0 && r.w > 0 && r.h > 0) {
      bx = r.x;
      by = r.y;
      bw = r.w;
      bh = r.h;
    }
    // Without bounds there is nothing to fit to; the window is only resized and centred if scaling
    // changed its size.
    if (bw <= 0) {
      if (f != 1.0f) {
        SDL_SetWindowSize(p->window, tw, th);
        // Centred on the window's own display, not on the first one.
        int on = display >= 0 ? display : 0;
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED_DISPLAY(on), SDL_WINDOWPOS_CENTERED_DISPLAY(on));
        launcher_platform_refresh_metrics(p);
      }
    } else {
      int top = 0, left = 0, bottom = 0, right = 0;
      // Border sizes are not available everywhere; on failure they count as zero.
      if (SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
      LauncherPlacement pl = launcher_platform_second_fit(tw, th, f, bx, by, bw, bh, top, left, bottom, right);
      SDL_SetWindowSize(p->window, pl.width, pl.height);
      SDL_SetWindowPosition(p->window, pl.x, pl.y);
      if (pl.maximise) SDL_MaximizeWindow(p->window);
      launcher_platform_refresh_metrics(p);
    }
  }
  launcher_boot_timing_mark("zui:platform_open:window+gl_ready");
  return true;
}

void launcher_platform_present(LauncherPlatform* p) {
  if (p && p->window) SDL_GL_SwapWindow(p->window);
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* path) {
  if (!p || !p->window || !path || !*path) return;
  int32_t w = 0, h = 0;
  unsigned char* pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels) return;
  // The surface borrows these pixels, so they may be freed only after it. The masks put red in the
  // lowest byte, matching RGBA order on little-endian machines.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, 4 * w, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
  if (surface) {
    SDL_SetWindowIcon(p->window, surface);
    SDL_FreeSurface(surface);
  }
  launcher_image_free(pixels);
}

void launcher_platform_close(LauncherPlatform* p) {
  if (!p) return;
  // The context goes before its window, and cleared pointers let a second close skip both.
  if (p->gl_context) {
    SDL_GL_DeleteContext(p->gl_context);
    p->gl_context = nullptr;
  }
  if (p->window) {
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
  }
  // Keeps the 3.3 core settings from carrying over to a later window when SDL is left running.
  SDL_GL_ResetAttributes();
  quit_sdl();
}
