// Presentation: the current picture, the texture and display settings, the drawing of one picture
// with the crosshair, chat and menu over it, screenshots and presentation dumps.

#include "window/game/cyc_sdl_state.h"

namespace cyc_win {

// --- presentation -------------------------------------------------------------------------------

const uint32_t* current_picture(int* w, int* h) {
  // The game's own picture is used when it is non-null and both sides lie within 1 to 8192;
  // otherwise the built-in renderer supplies one. The flag records which it was, for
  // picture_origin.
  s_picture_rendered = false;
  if (s_extras && s_extras->picture) {
    int32_t pw = 0, ph = 0;
    const uint32_t* pixels = s_extras->picture(s_extras->user_data, &pw, &ph);
    if (pixels && pw >= 1 && pw <= 8192 && ph >= 1 && ph <= 8192) {
      *w = pw;
      *h = ph;
      return pixels;
    }
  }
  const uint32_t* pixels = cyc_render_present(w, h);
  s_picture_rendered = true;
  return pixels;
}

// Gives the column where the 256-wide console picture begins inside a wider one. For a game
// picture 400 wide that is 200 - 128 = 72. It is valid for the picture last fetched by
// current_picture.
int picture_origin(int w) {
  if (w <= 256) return 0;
  return s_picture_rendered ? cyc_render_native_origin(w) : w / 2 - 128;
}

void apply_picture_scale() {
  if (!s_ren) return;
  int dw = 0, dh = 0;
  SDL_GetRendererOutputSize(s_ren, &dw, &dh);
  // Whole-number scaling cannot shrink, so a drawable smaller than the picture falls back to
  // fractional scaling.
  const SDL_bool want = (s_set.integer_scale && dw >= s_tex_w && dh >= s_tex_h) ? SDL_TRUE : SDL_FALSE;
  if (SDL_RenderGetIntegerScale(s_ren) != want) SDL_RenderSetIntegerScale(s_ren, want);
}

// Resizes only when the size changed or the last attempt failed, so a failure is retried on the
// next picture. The logical size follows the picture, which lets show() draw in picture pixels.
bool ensure_texture(int w, int h) {
  if (s_pres) {
    if (s_tex_ok && s_tex_w == w && s_tex_h == h) return true;
    s_tex_ok = zp_sdl2_resize(s_pres, w, h) == 1;
  } else {
    s_pres = zp_sdl2_create(s_ren, SDL_PIXELFORMAT_ARGB8888, w, h, s_set.linear && !s_set.sharp ? 1 : 0);
    s_tex_ok = s_pres != nullptr;
  }
  s_tex_w = w;
  s_tex_h = h;
  SDL_RenderSetLogicalSize(s_ren, w, h);
  apply_picture_scale();
  return s_tex_ok;
}

void window_size(int display, int* w, int* h) {
  int scale = s_set.scale;
  *w = scale * s_tex_w;
  *h = scale * s_tex_h;
  if (display < 0) return;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  // Holds back 48 rows of the usable area. A 256x240 picture at scale 4 needs 1024x960; on a
  // usable 1366x768, 720 rows remain and scale 3 fits exactly at 768x720.
  usable.h -= 48;
  while (scale >= 2 && (scale * s_tex_w > usable.w || scale * s_tex_h > usable.h)) --scale;
  *w = scale * s_tex_w;
  *h = scale * s_tex_h;
  // Even scale 1 is too large here, so one factor shrinks both sides and keeps the proportions.
  if (*w > usable.w || *h > usable.h) {
    const double f = std::min(double(usable.w) / *w, double(usable.h) / *h);
    *w = int(*w * f);
    *h = int(*h * f);
  }
}

void apply_settings() {
  const int wanted = s_set.synthesis == 1 ? 1 : 0;
  if (cyc_audio_synthesis() != wanted) {
    cyc_set_audio_synthesis(wanted);
    // The sound unit is enabled again at the same rate, and sound queued from the previous
    // synthesis is dropped.
    if (s_audio_dev && s_audio_rate) {
      cyc_audio_enable(s_audio_rate);
      audio_reset_if_fed();
    }
  }
  if (!s_win) return;
  const Uint32 flags = SDL_GetWindowFlags(s_win);
  // The desktop flag contains the plain fullscreen bit, so the whole mask is compared; testing for
  // a nonzero result would take exclusive mode for desktop mode.
  const bool desktop = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  const bool exclusive = (flags & SDL_WINDOW_FULLSCREEN) && !desktop;
  if (s_set.fullscreen == 1) {
    if (!desktop) SDL_SetWindowFullscreen(s_win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    const bool want_exclusive = s_set.fullscreen == 2;
    const bool windowed = !desktop && !exclusive;
    if (want_exclusive ? !exclusive : !windowed) {
      SDL_SetWindowFullscreen(s_win, want_exclusive ? SDL_WINDOW_FULLSCREEN : 0);
      if (!want_exclusive) {
        window_size(SDL_GetWindowDisplayIndex(s_win), &s_window_w, &s_window_h);
        SDL_SetWindowSize(s_win, s_window_w, s_window_h);
      }
    } else if (windowed) {
      int w, h;
      window_size(SDL_GetWindowDisplayIndex(s_win), &w, &h);
      // Compares with the last size set here, not the window's real one, so a window resized by
      // hand keeps its size when unrelated settings are applied.
      if (w != s_window_w || h != s_window_h) {
        s_window_w = w;
        s_window_h = h;
        SDL_SetWindowSize(s_win, w, h);
      }
    }
  }
  SDL_RenderSetLogicalSize(s_ren, s_tex_w, s_tex_h);
  apply_picture_scale();
  zp_sdl2_set_linear(s_pres, s_set.linear && !s_set.sharp ? 1 : 0);
}

// Reads the back buffer (the full drawable) as ARGB; false with SDL's error set when it fails.
bool read_back_buffer(std::vector<uint32_t>* pixels, int* w, int* h) {
  if (SDL_GetRendererOutputSize(s_ren, w, h) != 0 || *w <= 0 || *h <= 0) return false;
  pixels->assign(size_t(*w) * size_t(*h), 0);
  SDL_Rect viewport;
  SDL_RenderGetViewport(s_ren, &viewport);
  // A null rectangle reads the current viewport, so the viewport is widened to the full drawable
  // first and put back afterwards, even when the read fails.
  SDL_RenderSetViewport(s_ren, nullptr);
  const bool ok = SDL_RenderReadPixels(s_ren, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(), *w * 4) == 0;
  SDL_RenderSetViewport(s_ren, &viewport);
  return ok;
}

// Checked and encoded first, then replaced crash-safely: a failed shot keeps the previous file whole.
bool write_png(const char* path, const uint32_t* pixels, int w, int h) {
  return zp_png_write_argb(path, pixels, w, h, w) == 0;
}

// Draws into the back buffer without presenting it; the callers do that, which leaves room to read
// the finished picture first. If no texture can be had it returns early, and a pending screenshot
// request waits for a later call.
void show() {
  int w, h;
  const uint32_t* pixels = current_picture(&w, &h);
  if (s_have_menu && cyc_ui_menu_open()) cyc_state_ui_picture(pixels, w, h);
  if (!ensure_texture(w, h)) return;
  zp_sdl2_upload(s_pres, pixels, w * 4);
  SDL_SetRenderDrawColor(s_ren, 0, 0, 0, 255);
  SDL_RenderClear(s_ren);
  const SDL_Rect dst{0, 0, w, h};
  int prescale = 0;
  // Prescaling is worked out only for fractional scales, as whole-number scaling is already sharp.
  if (s_set.sharp && !SDL_RenderGetIntegerScale(s_ren)) {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(s_ren, &sx, &sy);
    prescale = cyc_sharp_prescale(sx, sy);
  }
  // One attempt is made until a render reset clears the flag, so a failing shader does not repeat
  // its message for each picture.
  if (s_set.shader[0] && !s_shader_tried) {
    s_shader_tried = true;
    s_shader = cyc_shader_create(s_ren, s_set.shader);
    if (!s_shader) std::fputs("[Video shader] unavailable; using standard SDL output\n", stderr);
  }
  // A missing shader or a failed shader draw falls back to the plain copy, so the picture is still
  // drawn.
  if (!s_shader || !cyc_shader_draw(s_shader, s_win, s_ren, zp_sdl2_texture(s_pres), &dst, s_set.linear ? 1 : 0))
    zp_sdl2_copy(s_pres, zp_sdl2_texture(s_pres), nullptr, &dst, w, h, prescale);
  // Light-gun crosshair.
  cyc_zapper_info gun{};
  // The emulation thread may be changing the live gun state, so the copy made before the frame is
  // used.
  if (s_emu_frame_active)
    gun = s_present_zapper;
  else
    cyc_zapper_state(&gun);
  const bool attached = gun.port != 0;
  bool drew = false;
  if (attached) {
    int ax = s_aim_x, ay = s_aim_y;
    if (s_zapper_override) {
      // A gun aimed off the console picture (-1) has no crosshair, not one in the margin.
      ax = gun.x >= 0 ? gun.x + picture_origin(w) : -1;
      ay = gun.y;
    }
    if (s_set.zapper_crosshair && ax >= 0 && ax < w && !(s_have_menu && cyc_ui_menu_open())) {
      const bool focus = (SDL_GetWindowFlags(s_win) & SDL_WINDOW_INPUT_FOCUS) != 0;
      // The cursor call is made only when the state changes, not for each picture.
      if (focus != s_pointer_hidden) {
        SDL_ShowCursor(focus ? SDL_DISABLE : SDL_ENABLE);
        s_pointer_hidden = focus;
      }
      const SDL_Rect bars[2] = {{ax - 5, ay - 1, 11, 3}, {ax - 1, ay - 5, 3, 11}};
      SDL_SetRenderDrawColor(s_ren, 0, 0, 0, 255);
      SDL_RenderFillRects(s_ren, bars, 2);
      SDL_SetRenderDrawColor(s_ren, 255, 255, 255, 255);
      SDL_RenderDrawLine(s_ren, ax - 4, ay, ax + 4, ay);
      SDL_RenderDrawLine(s_ren, ax, ay - 4, ax, ay + 4);
      drew = true;
    }
  }
  if (!drew && s_pointer_hidden) {
    SDL_ShowCursor(SDL_ENABLE);
    s_pointer_hidden = false;
  }
  cyc_chat_draw(s_ren);
  cyc_ui_render();
  // Comes after the chat and menu are drawn, so the shot includes them. Success or failure is
  // answered once, and -1 then marks that no request is waiting.
  if (s_ui_shot_id >= 0) {
    std::vector<uint32_t> back;
    int bw = 0, bh = 0;
    // SDL's error text is its last one, from whatever failed before: only a failed read-back
    // is SDL's to explain; a file that cannot be written says so.
    SDL_ClearError();
    if (!read_back_buffer(&back, &bw, &bh)) {
      const char* e = SDL_GetError();
      cyc_tcp_err(s_ui_shot_id, e && *e ? e : "screenshot: cannot read the window's picture");
    } else if (!write_png(s_ui_shot.c_str(), back.data(), bw, bh)) {
      cyc_tcp_err(s_ui_shot_id, "cannot write the file");
    } else {
      char quoted[2100], fields[2200];
      zeltra_json_quote(s_ui_shot.c_str(), quoted, sizeof quoted);
      std::snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", quoted, bw, bh);
      cyc_tcp_ok(s_ui_shot_id, fields);
    }
    s_ui_shot_id = -1;
  }
}

// Must run after show() and before the present. A failed read skips the dump without a message,
// while a failed write is reported.
void present_dump() {
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  if (!read_back_buffer(&back, &w, &h)) return;
  const std::string name = cyc_present_name(s_present_out, s_frames_done);
  if (!write_png(name.c_str(), back.data(), w, h)) std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

}  // namespace cyc_win
