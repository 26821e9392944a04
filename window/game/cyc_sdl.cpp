// The game window: options and pre-launch, start-up and shutdown, the frame loop with its pacing,
// presentation and screenshots, the control commands, the quick save-state slot and notes, the
// virtual controller script and the audio glue. Everything runs on the main thread except the
// audio callback, which touches the bridge only under SDL's audio device lock.
#include <SDL.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_cheat.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_display.h"
#include "host/cyc_input.h"
#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_replay.h"
#include "host/cyc_session.h"
#include "host/cyc_state.h"
#include "host/cyc_video.h"
#include "host/pending_machine.h"
#include "host/pending_session.h"
#include "host/zp_png.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_machine.h"
#include "machine/hr_profile.h"
#include "machine/hw_native.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"
#include "window/cyc_chat.h"
#include "window/cyc_input.h"
#include "window/cyc_settings.h"
#include "window/cyc_shader.h"
#include "window/cyc_tcp.h"
#include "window/cyc_window_rules.h"
#include "window/game/cyc_sdl_pending.h"
#include "window/json_command.h"
#include "window/zeltra_audio.h"
#include "window/zp_sdl2.h"

bool cyc_sdl_force_launcher = false;

namespace {

// Paths are kept whole; one longer than the system's own limit is refused.
constexpr size_t kMaxPath = 4095;

// Options.
const char* s_vpad_path = nullptr;
const char* s_mods_root = nullptr;
int32_t s_exit_after = -1;
std::string s_set_path;
int32_t s_tcp_port = 0;
bool s_hidden = false;
bool s_uncapped = false;
bool s_pause_unfocused = false;
bool s_review_paused = false;
std::string s_image;
const char* s_present_out = nullptr;
int32_t s_present_every = 0;
bool s_fds = false;
cyc_settings s_set;
bool s_set_ready = false;

// Window state.
bool s_running = true;
SDL_Window* s_win = nullptr;
SDL_Renderer* s_ren = nullptr;
zp_sdl2_presenter* s_pres = nullptr;
bool s_tex_ok = false;
int32_t s_tex_w = 256, s_tex_h = 240;
int32_t s_window_w = 0, s_window_h = 0;
bool s_vsync_supported = false, s_vsync_active = false;
long s_frames_done = 0;
char s_title[256] = "";

SDL_AudioDeviceID s_audio_dev = 0;
int32_t s_audio_rate = 0, s_audio_device_rate = 0;
zab_bridge* s_audio_bridge = nullptr;
bool s_audio_fed = false;
uint64_t s_audio_produced = 0, s_audio_queued = 0;  // samples read from the sound unit / pushed to the bridge
uint64_t s_audio_last_push = 0;
uint64_t s_audio_stall_silences = 0;
uint64_t s_audio_past[6] = {};

SDL_GameController* s_pads[CYC_MAX_PADS] = {};
char s_pad_guid[CYC_MAX_PADS][40] = {};
int32_t s_pad_count = 0;
cyc_vpad_step* s_vpad = nullptr;
int32_t s_vpad_count = 0, s_vpad_next = 0;
SDL_Joystick* s_vpad_joy = nullptr;
int s_vpad_index = -1;

int32_t s_key_hold[512] = {};
int32_t s_pad_hold[21] = {};
int32_t s_sc_hold[CYC_SHORTCUTS] = {};
int32_t s_act_hold[16] = {};
int32_t s_game_hold[4] = {};

int32_t s_review_steps = 0;
int32_t s_review_step_id = -1;
bool s_zapper_override = false;
bool s_zapper_release = false;
int32_t s_aim_x = -1, s_aim_y = -1;
std::string s_ui_shot;
int32_t s_ui_shot_id = -1;
bool s_fullscreen_chord = false;
uint8_t s_keys[512] = {};

char s_note_title[64] = "";
char s_note_body[128] = "";
uint64_t s_note_until = 0;
std::string s_quick_slot;
bool s_pointer_hidden = false;
cyc_shader* s_shader = nullptr;
bool s_shader_tried = false;
bool s_have_menu = false;
cyc_ui_host s_ui_host{};

const cyc_extras* s_extras = nullptr;  // the game's extension table, or none

// The game's own keys of config.ini go to its extension table.
void game_load(void*, const char* key, const char* value) {
  if (s_extras && s_extras->game_load) s_extras->game_load(s_extras->user_data, key, value);
}
void game_save(void*, FILE* out) {
  if (s_extras && s_extras->game_save) s_extras->game_save(s_extras->user_data, out);
}
const cyc_settings_game_hooks GAME_KEYS = {nullptr, game_load, game_save};

bool boxes_allowed() {
  if (s_hidden) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0));
}

bool show_box(const char* title, const char* text) {
  if (!boxes_allowed()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

// The text up to and including the last separator of the default settings path, with name after it.
std::string beside_settings(const char* name) {
  const std::string base = cyc_settings_default_path();
  const size_t sep = base.find_last_of("/\\");
  return sep == std::string::npos ? std::string(name) : base.substr(0, sep + 1) + name;
}

void save_settings() {
  if (!s_set_path.empty() && !cyc_settings_save(&s_set, s_set_path.c_str(), &GAME_KEYS))
    std::fprintf(stderr, "cannot write the settings file %s\n", s_set_path.c_str());
}

uint64_t counter() { return SDL_GetPerformanceCounter(); }

// --- audio glue ---------------------------------------------------------------------------------

void audio_reset_locked() {
  if (s_audio_bridge) {
    zab_stats st;
    zeltra_audio_stats(s_audio_bridge, &st);
    s_audio_past[0] += st.pushed;
    s_audio_past[1] += st.pulled;
    s_audio_past[2] += st.underruns;
    s_audio_past[3] += st.overflow_drops;
    s_audio_past[4] += st.concealed_stalls;
    s_audio_past[5] += st.concealed_frames;
    zeltra_audio_reset(s_audio_bridge);
  }
  s_audio_fed = false;
}

void audio_reset_if_fed() {
  if (!s_audio_dev) return;
  SDL_LockAudioDevice(s_audio_dev);
  if (s_audio_fed) audio_reset_locked();
  SDL_UnlockAudioDevice(s_audio_dev);
}

void audio_callback(void*, Uint8* stream, int bytes) {
  const int64_t n = bytes / 2;
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  if (!s_audio_bridge || !s_audio_fed) {
    std::memset(stream, 0, size_t(bytes));
    return;
  }
  zeltra_audio_pull(s_audio_bridge, out, n);
  const uint64_t freq = SDL_GetPerformanceFrequency();
  if (counter() - s_audio_last_push > freq * 25 / 250) {
    cyc_stall_fade(out, size_t(n));
    audio_reset_locked();
    ++s_audio_stall_silences;
  }
}

// Statistics with the totals carried over from earlier resets; the caller holds the lock.
void audio_totals(zab_stats* st) {
  *st = zab_stats{};
  if (s_audio_bridge) zeltra_audio_stats(s_audio_bridge, st);
  st->pushed += s_audio_past[0];
  st->pulled += s_audio_past[1];
  st->underruns += s_audio_past[2];
  st->overflow_drops += s_audio_past[3];
  st->concealed_stalls += s_audio_past[4];
  st->concealed_frames += s_audio_past[5];
}

// Audio starts apart from video: a machine without a sound device runs silent.
void audio_start() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    cyc_diagnostics_error("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return;
  }
  const int rate = cyc_session_audio_rate(48000);
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = audio_callback;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    cyc_diagnostics_error("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return;
  }
  zab_config config;
  zab_config_defaults(&config);
  config.channels = 1;
  config.in_rate = rate;
  config.out_rate = have.freq;
  zab_bridge* bridge = zeltra_audio_create(&config);
  if (!bridge) {
    cyc_diagnostics_error("audio bridge: cannot start for %d -> %d Hz (continuing without sound)\n", rate, have.freq);
    SDL_CloseAudioDevice(dev);
    return;
  }
  s_audio_dev = dev;
  s_audio_rate = rate;
  s_audio_device_rate = have.freq;
  s_audio_bridge = bridge;
  if (cyc_audio_enable(rate)) SDL_PauseAudioDevice(dev, s_review_paused ? 1 : 0);
}

// --- presentation -------------------------------------------------------------------------------

const uint32_t* current_picture(int* w, int* h) {
  if (s_extras && s_extras->picture) {
    int32_t pw = 0, ph = 0;
    const uint32_t* pixels = s_extras->picture(s_extras->user_data, &pw, &ph);
    if (pixels && pw >= 1 && pw <= 8192 && ph >= 1 && ph <= 8192) {
      *w = pw;
      *h = ph;
      return pixels;
    }
  }
  *w = 256;
  *h = 240;
  return cyc_frame_argb();
}

void apply_picture_scale() {
  if (!s_ren) return;
  int dw = 0, dh = 0;
  SDL_GetRendererOutputSize(s_ren, &dw, &dh);
  const SDL_bool want = (s_set.integer_scale && dw >= s_tex_w && dh >= s_tex_h) ? SDL_TRUE : SDL_FALSE;
  if (SDL_RenderGetIntegerScale(s_ren) != want) SDL_RenderSetIntegerScale(s_ren, want);
}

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
  usable.h -= 48;
  while (scale >= 2 && (scale * s_tex_w > usable.w || scale * s_tex_h > usable.h)) --scale;
  *w = scale * s_tex_w;
  *h = scale * s_tex_h;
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
    if (s_audio_dev && s_audio_rate) {
      cyc_audio_enable(s_audio_rate);
      audio_reset_if_fed();
    }
  }
  if (!s_win) return;
  const Uint32 flags = SDL_GetWindowFlags(s_win);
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
  SDL_RenderSetViewport(s_ren, nullptr);
  const bool ok = SDL_RenderReadPixels(s_ren, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(), *w * 4) == 0;
  SDL_RenderSetViewport(s_ren, &viewport);
  return ok;
}

bool write_png(const char* path, const uint32_t* pixels, int w, int h) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = zp_png_write_argb_sink(f, pixels, w, h, w) == 0;
  return std::fclose(f) == 0 && written;
}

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
  if (s_set.sharp && !SDL_RenderGetIntegerScale(s_ren)) {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(s_ren, &sx, &sy);
    prescale = cyc_sharp_prescale(sx, sy);
  }
  if (s_set.shader[0] && !s_shader_tried) {
    s_shader_tried = true;
    s_shader = cyc_shader_create(s_ren, s_set.shader);
    if (!s_shader) std::fputs("[Video shader] unavailable; using standard SDL output\n", stderr);
  }
  if (!s_shader || !cyc_shader_draw(s_shader, s_win, s_ren, zp_sdl2_texture(s_pres), &dst, s_set.linear ? 1 : 0))
    zp_sdl2_copy(s_pres, zp_sdl2_texture(s_pres), nullptr, &dst, w, h, prescale);
  // Light-gun crosshair.
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  const bool attached = gun.port != 0;
  bool drew = false;
  if (attached) {
    int ax = s_aim_x, ay = s_aim_y;
    if (s_zapper_override) {
      ax = gun.x + (w > 256 ? w / 2 - 128 : 0);
      ay = gun.y;
    }
    if (s_set.zapper_crosshair && ax >= 0 && ax < w && !(s_have_menu && cyc_ui_menu_open())) {
      const bool focus = (SDL_GetWindowFlags(s_win) & SDL_WINDOW_INPUT_FOCUS) != 0;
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
  if (s_ui_shot_id >= 0) {
    std::vector<uint32_t> back;
    int bw = 0, bh = 0;
    if (read_back_buffer(&back, &bw, &bh) && write_png(s_ui_shot.c_str(), back.data(), bw, bh)) {
      char quoted[2100], fields[2200];
      zeltra_json_quote(s_ui_shot.c_str(), quoted, sizeof quoted);
      std::snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", quoted, bw, bh);
      cyc_tcp_ok(s_ui_shot_id, fields);
    } else {
      const char* e = SDL_GetError();
      cyc_tcp_err(s_ui_shot_id, e && *e ? e : "cannot write the file");
    }
    s_ui_shot_id = -1;
  }
}

void present_dump() {
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  if (!read_back_buffer(&back, &w, &h)) return;
  const std::string name = cyc_present_name(s_present_out, s_frames_done);
  if (!write_png(name.c_str(), back.data(), w, h)) std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

// --- notes and the quick slot --------------------------------------------------------------------

void note(const char* title, const char* text) {
  std::snprintf(s_note_title, sizeof s_note_title, "%s", title);
  const char* sep = "";
  if (text) {
    std::snprintf(s_note_body, sizeof s_note_body, "%s", text);
    if (*text) sep = ": ";
  } else {
    s_note_body[0] = 0;
  }
  s_note_until = SDL_GetTicks64() + 2500;
  std::printf("[cyc state] f=%ld %s%s%s\n", s_frames_done, title, sep, text ? text : "");
  std::fflush(stdout);
}

std::string quick_slot_path() {
  std::string folder;
  if (char* base = SDL_GetBasePath()) {
    folder = std::string(base) + "saves";
    SDL_free(base);
  } else {
    folder = beside_settings("saves");
  }
  ::mkdir(folder.c_str(), 0777);
  // A folder beside the executable that cannot be written gives way to the user's data folder,
  // where the settings then live too.
  if (::access(folder.c_str(), W_OK) != 0) {
    folder = beside_settings("saves");
    ::mkdir(folder.c_str(), 0777);
  }
  return folder + "/" + cyc_quick_slot_file(s_image.c_str(), s_fds);
}

// After a state load the window's counter follows the machine and the sound restarts.
void state_loaded() {
  s_frames_done = long(cyc_ring_frame);
  cyc_session_state_loaded();
  cyc_state_ui_reset();
  audio_reset_if_fed();
}

bool save_state_slot() {
  char error[256] = "";
  const bool ok = cyc_state_save_file(s_quick_slot.c_str(), error, sizeof error);
  ok ? note("STATE SAVED", nullptr) : note("STATE NOT SAVED", error);
  return ok;
}

bool load_state_slot() {
  char error[256] = "";
  if (!cyc_state_load_file(s_quick_slot.c_str(), error, sizeof error)) {
    note("STATE NOT LOADED", error);
    return false;
  }
  state_loaded();
  note("STATE LOADED", nullptr);
  return true;
}

void request_quit() { s_running = false; }
long frames_done() { return s_frames_done; }
uint64_t now_ms() { return SDL_GetTicks64(); }
bool states_available() { return true; }
bool state_mods_changed() {
  cyc_state_ui_reset();
  cyc_session_mods_reapply();
  return true;
}
bool restore_state_blob(const uint8_t* bytes, size_t size, char* error, size_t error_size) {
  if (!cyc_state_load(bytes, size, error, error_size)) return false;
  s_frames_done = long(cyc_ring_frame);
  cyc_session_state_loaded();
  audio_reset_if_fed();
  return true;
}

// --- controllers ----------------------------------------------------------------------------------

void open_pads() {
  for (int i = 0; i < s_pad_count; ++i) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
  for (int j = 0; j < SDL_NumJoysticks() && s_pad_count < CYC_MAX_PADS; ++j) {
    if (!SDL_IsGameController(j)) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(j);
    if (!pad) continue;
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(j), s_pad_guid[s_pad_count], 40);
    std::printf("[cyc input] controller %d: %s (%s)\n", s_pad_count, SDL_GameControllerName(pad),
                s_pad_guid[s_pad_count]);
    s_pads[s_pad_count++] = pad;
  }
  std::fflush(stdout);
}

bool vpad_attach() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 21;
  desc.name = "NESZeltra virtual controller";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joy) {
    std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  s_vpad_joy = joy;
  s_vpad_index = index;
  std::printf("[cyc input] virtual controller attached (%d steps)\n", s_vpad_count);
  return true;
}

void vpad_load(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  std::string error;
  if (!cyc_vpad_read(text.data(), text.size(), path, &error, &s_vpad, &s_vpad_count)) {
    std::fputs(error.c_str(), stderr);
    return;
  }
  if (vpad_attach()) open_pads();
}

void read_frame(cyc_input_sample* sample) {
  *sample = cyc_input_sample{};
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int i = 0; i < 512; ++i) s_keys[i] = uint8_t((i < count && state[i]) || s_key_hold[i] > 0);
  const bool alt = s_keys[SDL_SCANCODE_LALT] || s_keys[SDL_SCANCODE_RALT];
  const bool enter = s_keys[SDL_SCANCODE_RETURN] || s_keys[SDL_SCANCODE_KP_ENTER];
  if (alt) {
    s_fullscreen_chord = enter;
  } else if (!enter) {
    s_fullscreen_chord = false;
  } else if (s_fullscreen_chord) {
    s_keys[SDL_SCANCODE_RETURN] = s_keys[SDL_SCANCODE_KP_ENTER] = 0;
  }
  sample->keys = s_keys;
  sample->key_count = 512;
  sample->pad_count = s_pad_count;
  for (int p = 0; p < s_pad_count; ++p) {
    uint32_t bits = 0;
    for (int b = 0; b < 21; ++b)
      if (SDL_GameControllerGetButton(s_pads[p], SDL_GameControllerButton(b))) bits |= 1u << b;
    sample->buttons[p] = bits;
    for (int a = 0; a < 6; ++a) sample->axes[p][a] = SDL_GameControllerGetAxis(s_pads[p], SDL_GameControllerAxis(a));
    sample->pad_guid[p] = s_pad_guid[p];
  }
}

// --- control commands ------------------------------------------------------------------------------

void reply_frame_paused(int32_t id) {
  char fields[64];
  std::snprintf(fields, sizeof fields, "\"frame\":%ld,\"paused\":%s", s_frames_done,
                s_review_paused ? "true" : "false");
  cyc_tcp_ok(id, fields);
}

void cancel_step() {
  if (s_review_step_id >= 0) cyc_tcp_err(s_review_step_id, "step cancelled by runtime control");
  s_review_step_id = -1;
  s_review_steps = 0;
}

void cmd_ping(int32_t id, const char*) {
  char fields[32];
  std::snprintf(fields, sizeof fields, "\"frame\":%ld", s_frames_done);
  cyc_tcp_ok(id, fields);
}

void cmd_pause(int32_t id, const char*) {
  cancel_step();
  s_review_paused = true;
  if (s_audio_dev) {
    SDL_PauseAudioDevice(s_audio_dev, 1);
    audio_reset_if_fed();
  }
  reply_frame_paused(id);
}

void cmd_resume(int32_t id, const char*) {
  cancel_step();
  s_review_paused = false;
  if (s_audio_dev) SDL_PauseAudioDevice(s_audio_dev, 0);
  reply_frame_paused(id);
}

void cmd_step(int32_t id, const char* line) {
  int32_t frames = 1;
  zeltra_json_long(line, "frames", &frames);
  if (frames < 1 || frames > 100000 || !s_review_paused || s_review_step_id >= 0) {
    cyc_tcp_err(id, "step: pause first; frames1..100000; one request at a time");
    return;
  }
  s_review_steps = frames;
  s_review_step_id = id;
}

int32_t hold_frames(const char* line) {
  int32_t frames = 3;
  zeltra_json_long(line, "frames", &frames);
  return frames < 1 ? 1 : frames > 36000 ? 36000 : frames;
}

void cmd_key(int32_t id, const char* line) {
  char name[64] = "";
  int32_t code = 0;
  if (!zeltra_json_str(line, "name", name, sizeof name) || !cyc_key_parse(name, &code) || code <= 0 || code >= 512) {
    cyc_tcp_err(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
    return;
  }
  const int32_t frames = hold_frames(line);
  if (s_key_hold[code] == 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_Scancode(code);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(code));
    e.key.windowID = s_win ? SDL_GetWindowID(s_win) : 0;
    SDL_PushEvent(&e);
  }
  s_key_hold[code] = frames;
  cyc_tcp_ok(id, nullptr);
}

void cmd_pad(int32_t id, const char* line) {
  char buttons[128] = "";
  if (!zeltra_json_str(line, "buttons", buttons, sizeof buttons)) {
    cyc_tcp_err(id, "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")");
    return;
  }
  int32_t code = 0;
  uint32_t set = 0;
  if (cyc_pad_parse(buttons, &code) && code >= 1 && code <= 99)
    set = 1u << (code - 1);
  else if (code >= 1000)
    set = uint32_t(code - 1000);
  if (!set || (set & ~0x1FFFFFu)) {
    cyc_tcp_err(id, "pad: unknown button names");
    return;
  }
  if (!s_vpad_joy) {
    if (!vpad_attach()) {
      cyc_tcp_err(id, "pad: no virtual controller");
      return;
    }
    SDL_PumpEvents();
    open_pads();
  }
  const int32_t frames = hold_frames(line);
  for (int b = 0; b < 21; ++b) {
    if (!(set & (1u << b))) continue;
    s_pad_hold[b] = frames;
    SDL_JoystickSetVirtualButton(s_vpad_joy, b, 1);
  }
  cyc_tcp_ok(id, nullptr);
}

void cmd_action(int32_t id, const char* line) {
  char name[32] = "";
  if (!zeltra_json_str(line, "name", name, sizeof name)) {
    cyc_tcp_err(id, "action: name");
    return;
  }
  int32_t player = 1;
  zeltra_json_long(line, "player", &player);
  const int32_t frames = hold_frames(line);
  for (int i = 0; i < CYC_SHORTCUTS; ++i)
    if (std::strcmp(name, cyc_shortcut_key(i)) == 0) {
      s_sc_hold[i] = frames;
      cyc_tcp_ok(id, nullptr);
      return;
    }
  if (player == 1 || player == 2) {
    for (int i = 0; i < CYC_BUTTONS; ++i)
      if (std::strcmp(name, cyc_button_key(i)) == 0) {
        s_act_hold[(player - 1) * 8 + i] = frames;
        cyc_tcp_ok(id, nullptr);
        return;
      }
    for (int i = 0; i < CYC_GAME_BUTTONS; ++i)
      if (std::strcmp(name, cyc_game_button_key(i)) == 0) {
        s_game_hold[(player - 1) * 2 + i] = frames;
        cyc_tcp_ok(id, nullptr);
        return;
      }
  }
  cyc_tcp_err(id, "action: a shortcut, NES button (a ... right), or game button (l, r)");
}

void cmd_state(int32_t id, const char*) {
  const bool toast = SDL_GetTicks64() < s_note_until;
  char title[160], body[300];
  zeltra_json_quote(toast ? s_note_title : "", title, sizeof title);
  zeltra_json_quote(toast ? s_note_body : "", body, sizeof body);
  char hint[64] = "", hint_q[140];
  cyc_binding_hint(&s_set.bindings.shortcuts[CYC_SHORTCUT_DISK], hint, sizeof hint);
  zeltra_json_quote(hint, hint_q, sizeof hint_q);
  int w, h;
  current_picture(&w, &h);
  std::string text(4096, '\0');
  int n = std::snprintf(
      text.data(), text.size(),
      "\"frame\":%ld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":false,\"writing\":false,"
      "\"toast\":{\"visible\":%s,\"title\":%s,\"body\":%s},\"hle\":\"\",\"disk_save\":\"\",\"disk_binding\":%s,"
      "\"picture\":[%d,%d],\"dev_ui\":false,\"zeltra_ui\":true,\"native\":%s,\"vsync_requested\":%s,"
      "\"vsync_active\":%s,\"audio_synthesis\":\"%s\",\"pads\":[",
      s_frames_done, cyc_ui_menu_open() ? "true" : "false", s_fds ? "true" : "false", -1, 0u, toast ? "true" : "false",
      title, body, hint_q, w, h, cyc_run_native ? "true" : "false", s_set.vsync ? "true" : "false",
      s_vsync_active ? "true" : "false", cyc_audio_synthesis() == 1 ? "band-limited" : "legacy");
  text.resize(size_t(n > 0 ? n : 0));
  for (int p = 0; p < s_pad_count && text.size() < 4032; ++p) {
    uint32_t bits = 0;
    for (int b = 0; b < 21; ++b)
      if (SDL_GameControllerGetButton(s_pads[p], SDL_GameControllerButton(b))) bits |= 1u << b;
    char item[400];
    std::snprintf(item, sizeof item, "%s{\"guid\":\"%s\",\"buttons\":%u}", p ? "," : "", s_pad_guid[p], bits);
    text += item;
  }
  text += "]";
  char states[320];
  if (cyc_state_ui_status(states, sizeof states) > 0) text += std::string(",") + states;
  cyc_tcp_ok(id, text.c_str());
}

void cmd_audio(int32_t id, const char*) {
  zab_stats st{};
  double queued = 0, correction = 0;
  bool fed = false;
  uint64_t stalls = 0;
  if (s_audio_dev) SDL_LockAudioDevice(s_audio_dev);
  if (s_audio_bridge) {
    audio_totals(&st);
    queued = zeltra_audio_fill_ms(s_audio_bridge);
    correction = st.correction;
    fed = s_audio_fed;
    stalls = s_audio_stall_silences;
  }
  if (s_audio_dev) SDL_UnlockAudioDevice(s_audio_dev);
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"device\":%s,\"rate\":%d,\"device_rate\":%d,\"queued_ms\":%.2f,\"fed\":%s,\"pushed\":%llu,"
                "\"pulled\":%llu,\"underruns\":%llu,\"overflow_drops\":%llu,\"concealed_events\":%llu,"
                "\"concealed_frames\":%llu,\"stall_silences\":%llu,\"correction\":%.6f",
                s_audio_dev ? "true" : "false", s_audio_rate, s_audio_device_rate, queued, fed ? "true" : "false",
                (unsigned long long)st.pushed, (unsigned long long)st.pulled, (unsigned long long)st.underruns,
                (unsigned long long)st.overflow_drops, (unsigned long long)st.concealed_stalls,
                (unsigned long long)st.concealed_frames, (unsigned long long)stalls, correction);
  cyc_tcp_ok(id, fields);
}

void cmd_replay_report(int32_t id, const char* line) {
  std::string text(1024, '\0');
  zeltra_json_str(line, "text", text.data(), text.size());
  int w, h;
  const uint32_t* pixels = current_picture(&w, &h);
  char path[1400] = "";
  if (!cyc_replay_report(pixels, w, h, text.c_str(), path, sizeof path)) {
    cyc_tcp_err(id, "replay_report: replay recording is not running");
    return;
  }
  char quoted[2900], fields[3000];
  zeltra_json_quote(path, quoted, sizeof quoted);
  std::snprintf(fields, sizeof fields, "\"path\":%s", quoted);
  cyc_tcp_ok(id, fields);
}

void cmd_video(int32_t id, const char* line) {
  char mode[16] = "";
  if (zeltra_json_str(line, "mode", mode, sizeof mode)) {
    for (char* c = mode; *c; ++c) {
      if (*c >= 'A' && *c <= 'Z' && *c != 'X') *c = char(*c - 'A' + 'a');
      if (*c == 'X' || *c == 'x' || *c == '-' || *c == '_') *c = ':';
    }
    const struct {
      const char* name;
      int mode;
    } names[] = {{"stock", 0}, {"off", 0},  {"0", 0},   {"4:3", 0},      {"16:9", 1},
                 {"21:9", 2},  {"32:9", 3}, {"fit", 4}, {"adaptive", 4}, {"auto", 4}};
    int chosen = -1;
    for (const auto& n : names)
      if (std::strcmp(mode, n.name) == 0) chosen = n.mode;
    if (chosen < 0) {
      cyc_tcp_err(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
      return;
    }
    cyc_video_set_mode(chosen);
  }
  int dw = 0, dh = 0;
  cyc_video_drawable_size(&dw, &dh);
  char fields[256];
  std::snprintf(fields, sizeof fields,
                "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
                cyc_video_mode_name(cyc_video_mode()), cyc_video_width(), cyc_video_native_x0(), dw, dh,
                cyc_render_has_compositor() ? "true" : "false");
  cyc_tcp_ok(id, fields);
}

void cmd_mod_stats(int32_t id, const char*) {
  cyc_hook_stats hooks{};
  cyc_hooks_stats(-1, &hooks);
  cyc_mod_call_stats calls{};
  cyc_mod_stats(&calls);
  cyc_render_counters frames{};
  cyc_render_stats(&frames);
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,\"scopes\":%llu,"
                "\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,\"pillarboxed\":%llu,"
                "\"native\":%llu",
                unsigned(cyc_native_hook_site_count), cyc_hooks_armed ? "true" : "false",
                (unsigned long long)hooks.fired, (unsigned long long)hooks.handled,
                (unsigned long long)hooks.mismatched, (unsigned long long)calls.scopes, (unsigned long long)calls.calls,
                (unsigned long long)calls.cycles, (unsigned long long)calls.failed, (unsigned long long)frames.composed,
                (unsigned long long)frames.pillarboxed, (unsigned long long)frames.native);
  cyc_tcp_ok(id, fields);
}

void cmd_screenshot(int32_t id, const char* line) {
  char layer[16] = "picture";
  std::string path(1024, '\0');
  zeltra_json_str(line, "layer", layer, sizeof layer);
  if (!zeltra_json_str(line, "path", path.data(), path.size()) || !path[0]) {
    cyc_tcp_err(id, "screenshot: path");
    return;
  }
  path.resize(std::strlen(path.c_str()));
  if (std::strcmp(layer, "ui") == 0) {
    // A newer request replaces a waiting one; the replaced one still gets its answer.
    if (s_ui_shot_id >= 0) cyc_tcp_err(s_ui_shot_id, "screenshot: replaced by a newer ui request");
    s_ui_shot = path;
    s_ui_shot_id = id;
    return;
  }
  if (std::strcmp(layer, "picture") != 0) {
    cyc_tcp_err(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
    return;
  }
  int w, h;
  const uint32_t* pixels = current_picture(&w, &h);
  if (!write_png(path.c_str(), pixels, w, h)) {
    cyc_tcp_err(id, "cannot write the file");
    return;
  }
  char quoted[2100], fields[2200];
  zeltra_json_quote(path.c_str(), quoted, sizeof quoted);
  std::snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", quoted, w, h);
  cyc_tcp_ok(id, fields);
}

void cmd_read_ram(int32_t id, const char* line) {
  int32_t addr = 0, len = 1;
  zeltra_json_long(line, "addr", &addr);
  zeltra_json_long(line, "len", &len);
  if (len < 1 || len > 4096 || addr < 0 || int64_t(addr) + len > 65536) {
    cyc_tcp_err(id, "read_ram: addr, len (<= 4096)");
    return;
  }
  // A fixed buffer: the reply never depends on an allocation.
  static char fields[8 + 2 * 4096 + 2];
  int at = std::snprintf(fields, sizeof fields, "\"hex\":\"");
  for (int32_t i = 0; i < len; ++i) {
    uint8_t b = 0;
    cyc_debug_peek(uint16_t(addr + i), &b);
    static const char kHex[] = "0123456789ABCDEF";
    fields[at++] = kHex[b >> 4];
    fields[at++] = kHex[b & 15];
  }
  fields[at++] = '"';
  fields[at] = 0;
  cyc_tcp_ok(id, fields);
}

void cheat_reply(int32_t id) {
  std::string described(1025, '\0');
  cyc_cheat_describe(described.data(), described.size());
  std::string quoted(2 * 1025 + 8, '\0');
  zeltra_json_quote(described.c_str(), quoted.data(), quoted.size());
  char head[48];
  std::snprintf(head, sizeof head, "\"holds\":%u,\"active\":", cyc_cheat_hold_count());
  cyc_tcp_ok(id, (std::string(head) + quoted.c_str()).c_str());
}

void cmd_write_ram(int32_t id, const char* line) {
  int32_t addr = -1, val = -1;
  const bool given = zeltra_json_long(line, "addr", &addr) && zeltra_json_long(line, "val", &val);
  const bool place = (addr >= 0 && addr <= 0x1FFF) || (addr >= 0x6000 && addr <= 0xDFFF);
  if (!given || !place || val < 0 || val > 255) {
    cyc_tcp_err(id, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255");
    return;
  }
  cyc_cheat c{};
  c.kind = 0;
  c.first = c.last = uint16_t(addr);
  c.value = uint8_t(val);
  if (!cyc_cheat_apply_now(c)) {
    cyc_tcp_err(id, "write_ram: cheats are not available in this build");
    return;
  }
  cheat_reply(id);
}

void cmd_cheat(int32_t id, const char* line) {
  char text[128] = "";
  if (zeltra_json_str(line, "text", text, sizeof text) && text[0]) {
    cyc_cheat c{};
    char error[97] = "";
    if (!cyc_cheat_parse(text, &c, error, sizeof error)) {
      cyc_tcp_err(id, error);
      return;
    }
    if (!cyc_cheat_apply_now(c)) {
      cyc_tcp_err(id, "cheat: cheats are not available in this build");
      return;
    }
  }
  cheat_reply(id);
}

void zapper_reply(int32_t id) {
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  int w, h;
  current_picture(&w, &h);
  const int origin = w > 256 ? w / 2 - 128 : 0;
  char fields[320];
  std::snprintf(fields, sizeof fields,
                "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
                "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
                gun.port, gun.x, gun.y, gun.trigger ? "true" : "false", gun.light ? "true" : "false",
                s_zapper_override ? "false" : "true", s_set.zapper_mouse ? "true" : "false",
                s_set.zapper_crosshair ? "true" : "false", w, origin);
  cyc_tcp_ok(id, fields);
}

void cmd_zapper(int32_t id, const char* line) {
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  if (gun.port == 0) {
    cyc_tcp_err(id, "no Zapper attached");
    return;
  }
  int32_t x = gun.x, y = gun.y, trigger = gun.trigger, wx = 0, wy = 0, mouse = 0;
  const bool gx = zeltra_json_long(line, "x", &x), gy = zeltra_json_long(line, "y", &y);
  const bool gt = zeltra_json_bool(line, "trigger", &trigger);
  const bool gwx = zeltra_json_long(line, "window_x", &wx), gwy = zeltra_json_long(line, "window_y", &wy);
  if (gwx && gwy) {
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(s_ren, wx, wy, &lx, &ly);
    int w, h;
    current_picture(&w, &h);
    cyc_zapper_point(lx, ly, w, h, w / 2 - 128, &x, &y, nullptr, nullptr);
    s_zapper_override = true;
    cyc_set_zapper(x, y, trigger ? 1 : 0);
  } else if (gx || gy || gt) {
    s_zapper_override = true;
    cyc_set_zapper(x, y, trigger ? 1 : 0);
  }
  if (zeltra_json_bool(line, "mouse", &mouse)) s_zapper_override = !mouse;
  zapper_reply(id);
}

void cmd_headroom(int32_t id, const char*) {
  std::vector<char> report(16384, 0);
  hr_report(report.data(), report.size());
  std::vector<char> quoted(32760, 0);
  zeltra_json_quote(report.data(), quoted.data(), quoted.size());
  cyc_tcp_ok(id, (std::string("\"report\":") + quoted.data()).c_str());
}

void cmd_disk(int32_t id, const char*) { cyc_tcp_err(id, "disk: not a disk program"); }

void cmd_menu(int32_t id, const char* line) {
  if (!s_have_menu) {
    cyc_tcp_err(id, "menu: this window has no runtime menu");
    return;
  }
  static const char* const kNav[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
  char nav[16] = "";
  int nav_code = -1;
  if (zeltra_json_str(line, "nav", nav, sizeof nav)) {
    for (int i = 0; i < 7; ++i)
      if (std::strcmp(nav, kNav[i]) == 0) nav_code = i;
    if (nav_code < 0) {
      cyc_tcp_err(id, "menu: nav is toggle, back, up, down, left, right or accept");
      return;
    }
  }
  int32_t open = 0;
  if (zeltra_json_bool(line, "open", &open) && bool(open) != cyc_ui_menu_open()) cyc_ui_toggle_menu();
  if (nav_code >= 0) cyc_ui_nav(nav_code, 0);
  cyc_tcp_ok(id, cyc_ui_menu_open() ? "\"open\":true" : "\"open\":false");
}

void cmd_hle(int32_t id, const char* line) {
  char axis[32] = "", value[16] = "";
  const bool both =
      zeltra_json_str(line, "axis", axis, sizeof axis) && zeltra_json_str(line, "value", value, sizeof value);
  cyc_tcp_err(id, both ? "hle: unknown axis" : "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
}

void cmd_mod_feature(int32_t id, const char*) { cyc_tcp_err(id, "mod_feature: this program has no mod catalog"); }

void cmd_save_state(int32_t id, const char* line) {
  char path[1024] = "";
  if (!zeltra_json_str(line, "path", path, sizeof path) || !path[0]) {
    cyc_tcp_err(id, "save_state: path");
    return;
  }
  char error[256] = "";
  if (!cyc_state_save_file(path, error, sizeof error)) {
    cyc_tcp_err(id, error);
    return;
  }
  cmd_ping(id, line);
}

void cmd_load_state(int32_t id, const char* line) {
  char path[1024] = "";
  if (!zeltra_json_str(line, "path", path, sizeof path) || !path[0]) {
    cyc_tcp_err(id, "load_state: path");
    return;
  }
  char error[256] = "";
  if (!cyc_state_load_file(path, error, sizeof error)) {
    cyc_tcp_err(id, error);
    return;
  }
  state_loaded();
  cmd_ping(id, line);
}

void cmd_window_size(int32_t id, const char* line) {
  int32_t w = 0, h = 0;
  if (!zeltra_json_long(line, "w", &w) || !zeltra_json_long(line, "h", &h) || w < 64 || w > 8192 || h < 60 ||
      h > 8192) {
    cyc_tcp_err(id, "window_size: w, h");
    return;
  }
  if (s_win) SDL_SetWindowSize(s_win, w, h);
  cyc_tcp_ok(id, nullptr);
}

void cmd_quit(int32_t id, const char*) {
  cyc_tcp_ok(id, nullptr);
  s_running = false;
}

void register_commands() {
  cyc_tcp_register("ping", "liveness; the frame counter", cmd_ping);
  cyc_tcp_register("pause", "pause simulation/audio without opening a menu (offline)", cmd_pause);
  cyc_tcp_register("resume", "resume simulation/audio (offline)", cmd_resume);
  cyc_tcp_register("step", "advance a paused runtime by frames (offline)", cmd_step);
  cyc_tcp_register("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", cmd_zapper);
  cyc_tcp_register("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cmd_state);
  cyc_tcp_register("headroom", "cumulative device and guest cost counters", cmd_headroom);
  cyc_tcp_register("replay_report",
                   "one bug-report ZIP: the newest replay segments, the machine now, the picture; text (optional)",
                   cmd_replay_report);
  cyc_tcp_register("audio",
                   "the audio bridge: queued_ms, rates, pushed/pulled frames, underruns, overflow drops, concealed "
                   "stalls",
                   cmd_audio);
  cyc_tcp_register("key", "hold an SDL key through the bindings: name, frames", cmd_key);
  cyc_tcp_register("pad", "hold virtual game controller buttons: buttons (a+start), frames", cmd_pad);
  cyc_tcp_register("action", "hold an action: name (a..right, disk, menu, ...), player, frames", cmd_action);
  cyc_tcp_register("disk", "the drive: do press|choose|eject|insert, side", cmd_disk);
  cyc_tcp_register("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cmd_menu);
  cyc_tcp_register("hle", "an HLE axis as the menu sets it: axis, value on|off|default", cmd_hle);
  cyc_tcp_register("screenshot", "layer picture (the game) | ui (what the window presents), path", cmd_screenshot);
  cyc_tcp_register("read_ram", "CPU address space bytes: addr, len", cmd_read_ram);
  cyc_tcp_register("write_ram", "QA poke one RAM byte: addr, val", cmd_write_ram);
  cyc_tcp_register("cheat",
                   "QA cheat: text \"POKE|HOLD|HOLD_MAX|HOLD_MIN addr[-last] byte [IF addr op byte]\" or \"UNHOLD "
                   "addr|ALL\"; no text lists holds",
                   cmd_cheat);
  cyc_tcp_register("save_state", "write a save state (cyc_state): path", cmd_save_state);
  cyc_tcp_register("load_state", "load a save state: path", cmd_load_state);
  cyc_tcp_register("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cmd_video);
  cyc_tcp_register("window_size", "resize the window (Fit follows its drawable): w, h", cmd_window_size);
  cyc_tcp_register("mod_stats", "hook sites, isolated calls, compositor counts", cmd_mod_stats);
  cyc_tcp_register("mod_feature", "a Mods feature on/off as the menu does: package, feature, enabled", cmd_mod_feature);
  cyc_tcp_register("quit", "close the window (the disk save is written first)", cmd_quit);
}

// --- the frame loop --------------------------------------------------------------------------------

struct Loop {
  cyc_pacer pacer;
  uint64_t last_present = 0;
  uint64_t iteration = 0;
  uint32_t shot_counter = 0;
  uint8_t prev_shortcuts[CYC_SHORTCUTS] = {};
  bool menu_was_open = false;
  bool suppress = false;
  FILE* pacing_log = nullptr;  // CYC_PACING_LOG: one text line per presented frame
  FILE* pacing_csv = nullptr;  // NESZELTRA_PACING_LOG: frame, counter, last present
  uint64_t frame_start = 0, emu_done = 0, extras_done = 0;
};

uint64_t clock_now(void*) { return counter(); }

// Sleeps relative to now; timer slack is set to 1 ns at start-up so the wake-up is close.
void clock_sleep(void*, uint64_t ticks) {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t ns = ticks * 1000000000ull / freq;
  timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}

// Menu navigation from keys and pad buttons; the menu shortcut's own key or button toggles instead.
void menu_nav(const SDL_Event& e) {
  const cyc_binding& menu = s_set.bindings.shortcuts[CYC_SHORTCUT_MENU];
  if (e.type == SDL_KEYDOWN) {
    const SDL_Scancode sc = e.key.keysym.scancode;
    int code = -1;
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER)
      code = 6;
    else if (sc == SDL_SCANCODE_ESCAPE && menu.key != SDL_SCANCODE_ESCAPE)
      code = 1;
    else if (sc == SDL_SCANCODE_BACKSPACE)
      code = 1;
    else if (sc == SDL_SCANCODE_UP)
      code = 2;
    else if (sc == SDL_SCANCODE_DOWN)
      code = 3;
    else if (sc == SDL_SCANCODE_LEFT)
      code = 4;
    else if (sc == SDL_SCANCODE_RIGHT)
      code = 5;
    if (code >= 0) cyc_ui_nav(code, e.key.repeat ? 1 : 0);
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN && int(e.cbutton.button) + 1 != menu.pad) {
    static const int codes[][2] = {{SDL_CONTROLLER_BUTTON_A, 6},         {SDL_CONTROLLER_BUTTON_B, 1},
                                   {SDL_CONTROLLER_BUTTON_DPAD_UP, 2},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3},
                                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 4}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5}};
    for (const auto& c : codes)
      if (e.cbutton.button == c[0]) cyc_ui_nav(c[1], 0);
  }
}

bool drop_enter(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
  const SDL_Scancode sc = e.key.keysym.scancode;
  if (sc != SDL_SCANCODE_RETURN && sc != SDL_SCANCODE_KP_ENTER) return false;
  const bool alt = (SDL_GetModState() & KMOD_ALT) || s_key_hold[SDL_SCANCODE_LALT] || s_key_hold[SDL_SCANCODE_RALT];
  return alt || s_fullscreen_chord;
}

void run_iteration(Loop& L) {
  cyc_state_ui_configure(s_set.rewind, s_set.rewind_depth, s_set.rewind_interval);
  // Virtual controller script.
  if (s_vpad_joy && s_vpad_next < s_vpad_count && s_vpad[s_vpad_next].frame <= s_frames_done) {
    while (s_vpad_next < s_vpad_count && s_vpad[s_vpad_next].frame <= s_frames_done) {
      const cyc_vpad_step& st = s_vpad[s_vpad_next++];
      for (int b = 0; b < 21; ++b) SDL_JoystickSetVirtualButton(s_vpad_joy, b, (st.buttons >> b) & 1);
      for (int a = 0; a < 6; ++a) SDL_JoystickSetVirtualAxis(s_vpad_joy, a, st.axes[a]);
    }
    std::printf("[cyc input] f=%ld virtual controller step %d\n", s_frames_done, s_vpad_next);
    std::fflush(stdout);
  }
  cyc_tcp_poll();
  // Holds.
  for (int sc = 0; sc < 512; ++sc) {
    if (s_key_hold[sc] > 0 && --s_key_hold[sc] == 0) {
      SDL_Event e{};
      e.type = SDL_KEYUP;
      e.key.state = SDL_RELEASED;
      e.key.keysym.scancode = SDL_Scancode(sc);
      e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
      e.key.windowID = SDL_GetWindowID(s_win);
      SDL_PushEvent(&e);
    }
  }
  for (int b = 0; b < 21; ++b)
    if (s_pad_hold[b] > 0 && --s_pad_hold[b] == 0 && s_vpad_joy) SDL_JoystickSetVirtualButton(s_vpad_joy, b, 0);
  for (auto& h : s_act_hold)
    if (h > 0) --h;
  for (auto& h : s_game_hold)
    if (h > 0) --h;
  for (auto& h : s_sc_hold)
    if (h > 0) --h;

  // Events.
  const bool unfocused_pause = s_pause_unfocused && !s_hidden && !(SDL_GetWindowFlags(s_win) & SDL_WINDOW_INPUT_FOCUS);
  SDL_Event e;
  const bool menu_during_events = s_have_menu && cyc_ui_menu_open();
  while (SDL_PollEvent(&e)) {
    if (drop_enter(e)) continue;
    cyc_ui_process_event(&e);
    if (e.type == SDL_CONTROLLERDEVICEREMOVED)
      cyc_session_event(&e, -1);
    else if (s_have_menu && cyc_ui_menu_open())
      menu_nav(e);
    else if (!s_review_paused && !unfocused_pause)
      cyc_session_event(&e, -1);
    switch (e.type) {
      case SDL_QUIT:
        s_running = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          int w, h;
          SDL_GetRendererOutputSize(s_ren, &w, &h);
          apply_picture_scale();
          cyc_video_window_resized(w, h);
        } else if ((e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
                   s_pointer_hidden) {
          SDL_ShowCursor(SDL_ENABLE);
          s_pointer_hidden = false;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        open_pads();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        cyc_shader_destroy(s_shader, e.type == SDL_RENDER_DEVICE_RESET ? 1 : 0);
        s_shader = nullptr;
        s_shader_tried = false;
        break;
      default:
        break;
    }
  }

  cyc_input_sample sample;
  cyc_input_result in{};
  read_frame(&sample);
  cyc_input_eval(&s_set.bindings, &sample, &in);
  for (int i = 0; i < 16; ++i)
    if (s_act_hold[i] > 0) in.pads[i / 8] |= uint8_t(0x80 >> (i % 8));
  for (int i = 0; i < 4; ++i)
    if (s_game_hold[i] > 0) in.game_buttons[i / 2] |= 1 << (i % 2);
  for (int i = 0; i < CYC_SHORTCUTS; ++i)
    if (s_sc_hold[i] > 0) in.shortcuts[i] = 1;
  bool fired[CYC_SHORTCUTS];
  for (int i = 0; i < CYC_SHORTCUTS; ++i) {
    fired[i] = in.shortcuts[i] && !L.prev_shortcuts[i];
    L.prev_shortcuts[i] = in.shortcuts[i];
  }
  if (fired[CYC_SHORTCUT_DISK] && s_fds) cyc_host_disk_press(SDL_GetTicks64(), s_frames_done);
  if (s_have_menu && fired[CYC_SHORTCUT_MENU] && (!menu_during_events || cyc_ui_menu_open())) {
    cyc_ui_toggle_menu();
    std::printf("[cyc ui] f=%ld menu %s\n", s_frames_done, cyc_ui_menu_open() ? "open" : "closed");
    std::fflush(stdout);
  }
  if (fired[CYC_SHORTCUT_FULLSCREEN]) {
    s_set.fullscreen = s_set.fullscreen == 0 ? 1 : 0;
    apply_settings();
    save_settings();
  }
  if (s_have_menu && (fired[CYC_SHORTCUT_STATE_MENU] || fired[CYC_SHORTCUT_REWIND])) {
    int w, h;
    const uint32_t* pixels = current_picture(&w, &h);
    cyc_state_ui_picture(pixels, w, h);
    cyc_ui_open_states(fired[CYC_SHORTCUT_REWIND] ? 1 : 0);
  }
  if (fired[CYC_SHORTCUT_SCREENSHOT]) {
    char name[32];
    std::snprintf(name, sizeof name, "cyc_shot_%04u.png", L.shot_counter++);
    int w, h;
    const uint32_t* pixels = current_picture(&w, &h);
    if (write_png(name, pixels, w, h)) std::printf("saved %s\n", name);
  }
  const bool fast = in.shortcuts[CYC_SHORTCUT_FAST_FORWARD] != 0;
  const bool menu_open = cyc_ui_menu_open();
  if (L.menu_was_open && !menu_open) {
    s_zapper_release = true;
    L.suppress = true;
  }
  L.menu_was_open = menu_open;
  bool idle = menu_open || unfocused_pause;
  if (menu_open) audio_reset_if_fed();
  cyc_disk_toast disk_toast{};
  if (s_fds && cyc_disk_action_toast(cyc_host_disk_action(), SDL_GetTicks64(), &disk_toast)) {
    char title[64], body[256];
    cyc_disk_toast_text(cyc_host_disk_action(), &disk_toast, title, sizeof title, body, sizeof body);
    cyc_ui_set_toast(title, body);
  } else {
    cyc_ui_set_toast(SDL_GetTicks64() < s_note_until ? s_note_title : nullptr,
                     SDL_GetTicks64() < s_note_until ? s_note_body : nullptr);
  }

  const bool run = !idle && (!s_review_paused || s_review_steps > 0);
  bool push = false;
  if (run) {
    // A window input script ("--window-input") replaces the live input.
    cyc_host_window_replay(s_frames_done, in.pads, 2);
    uint32_t scripted[2] = {uint32_t(in.game_buttons[0]), uint32_t(in.game_buttons[1])};
    cyc_host_window_game_input(scripted, 2);
    in.game_buttons[0] = int32_t(scripted[0]);
    in.game_buttons[1] = int32_t(scripted[1]);
    if (L.suppress) {
      const bool any = in.pads[0] || in.pads[1] || in.game_buttons[0] || in.game_buttons[1];
      if (any) {
        in.pads[0] = in.pads[1] = 0;
        in.game_buttons[0] = in.game_buttons[1] = 0;
      } else {
        L.suppress = false;
      }
    }
    uint8_t pads[4] = {cyc_chat_frame(in.pads[0]), in.pads[1], 0, 0};
    pads[2] = pads[0];
    pads[3] = pads[1];
    const uint64_t now_ms = SDL_GetTicks64();
    cyc_host_disk_frame(now_ms, s_frames_done);
    const uint8_t live[2] = {pads[0], pads[1]};  // what the recorder calls the player's input
    cyc_session_logical_input(pads, 2);
    uint32_t words[2] = {uint32_t(in.game_buttons[0]), uint32_t(in.game_buttons[1])};
    cyc_session_game_input(words, 2);
    cyc_session_input(pads);
    cyc_set_controller(0, pads[0]);
    cyc_set_controller(1, pads[1]);
    // Light gun from the mouse unless a command steers it.
    cyc_zapper_info gun{};
    cyc_zapper_state(&gun);
    if (gun.port != 0 && !s_zapper_override) {
      int mx = 0, my = 0;
      const Uint32 mb = SDL_GetMouseState(&mx, &my);
      bool trigger = (mb & SDL_BUTTON_LMASK) != 0;
      if (s_zapper_release) {
        if (!trigger) s_zapper_release = false;
        trigger = false;
      }
      int x = -1, y = -1;
      if (!s_set.zapper_mouse || SDL_GetMouseFocus() != s_win) {
        trigger = false;
        s_aim_x = s_aim_y = -1;
      } else {
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(s_ren, mx, my, &lx, &ly);
        int w, h;
        current_picture(&w, &h);
        cyc_zapper_point(lx, ly, w, h, w / 2 - 128, &x, &y, &s_aim_x, &s_aim_y);
      }
      cyc_set_zapper(x, y, trigger ? 1 : 0);
    }
    cyc_cheat_frame(s_frames_done);
    cyc_replay_set_policy(s_extras && s_extras->view_mode ? uint32_t(s_extras->view_mode(s_extras->user_data)) : 0);
    cyc_replay_frame_begin(live, reinterpret_cast<const uint8_t*>(&gun), pads);
    cyc_audio_output_unobserved(1, s_set.audio && !s_review_paused ? false : !cyc_session_audio_consumers());
    L.frame_start = counter();
    cyc_picture_unobserved(1, 0);
    cyc_session_frame_begin();
    cyc_run_frame();
    L.emu_done = counter();
    cyc_session_frame_end();
    L.extras_done = counter();
    cyc_replay_frame_end();
    ++s_frames_done;
    cyc_host_frame_done();
    if (s_review_paused && s_review_steps > 0) --s_review_steps;
    if (s_have_menu) {
      if (cyc_state_ui_capture_due(int(s_frames_done))) {
        int w, h;
        const uint32_t* pixels = current_picture(&w, &h);
        cyc_state_ui_picture(pixels, w, h);
      }
      cyc_state_ui_frame(int(s_frames_done));
    }
    push = !fast && s_audio_dev && !s_review_paused && s_set.audio;
  }
  if (!run || !push) audio_reset_if_fed();
  // The sound unit's ring is drained whether or not the sound is heard.
  static int16_t block[4096];
  for (uint32_t n; (n = cyc_audio_read(block, 4096)) > 0;) {
    s_audio_produced += n;
    cyc_session_audio_mix(block, n, s_audio_rate);
    if (!push) continue;
    s_audio_queued += n;
    if (s_set.volume < 100)
      for (uint32_t i = 0; i < n; ++i) block[i] = int16_t(int32_t(block[i]) * s_set.volume / 100);
    SDL_LockAudioDevice(s_audio_dev);
    zeltra_audio_push(s_audio_bridge, block, n);
    s_audio_fed = true;
    s_audio_last_push = counter();
    SDL_UnlockAudioDevice(s_audio_dev);
  }
  if (s_review_step_id >= 0 && s_review_steps == 0) {
    reply_frame_paused(s_review_step_id);
    s_review_step_id = -1;
  }

  // Present.
  uint64_t now = counter();
  bool present = true;
  if (fast || s_uncapped) {
    if (s_vsync_active) {
      if (s_vsync_supported && SDL_RenderSetVSync(s_ren, 0) == 0)
        s_vsync_active = false;
      else
        present = false;
    }
  } else if (s_vsync_supported && bool(s_set.vsync) != s_vsync_active) {
    if (SDL_RenderSetVSync(s_ren, s_set.vsync ? 1 : 0) == 0) s_vsync_active = s_set.vsync != 0;
  }
  const uint64_t P = L.pacer.period;
  if (s_vsync_active && run && now >= L.pacer.anchor && now - L.pacer.anchor >= P && now - L.last_present < 6 * P)
    present = false;
  if (present) {
    const uint64_t start = counter();
    show();
    if (s_present_out && s_present_every > 0 && L.iteration % uint64_t(s_present_every) == 0) present_dump();
    SDL_RenderPresent(s_ren);
    L.last_present = counter();
    if (L.pacing_log) {
      const double f = double(SDL_GetPerformanceFrequency());
      const auto ms = [f](uint64_t from, uint64_t to) { return double(to - from) * 1000.0 / f; };
      std::fprintf(L.pacing_log,
                   "\n%ld frame: work %.2f present %.2f vsync %d (late %.2f emu+ib %.2f extras %.2f draw+hold %.2f) |",
                   s_frames_done, ms(L.pacer.anchor, start), ms(start, L.last_present), s_vsync_active ? 1 : 0,
                   ms(L.pacer.anchor, L.frame_start), ms(L.frame_start, L.emu_done), ms(L.emu_done, L.extras_done),
                   ms(L.extras_done, start));
      std::fflush(L.pacing_log);
    }
  }
  // A width change asked for during the frame takes effect now.
  cyc_video_apply_pending();
  ++L.iteration;
  if (s_exit_after >= 0 && s_frames_done >= s_exit_after) s_running = false;
  if (L.pacing_csv)
    std::fprintf(L.pacing_csv, "%ld,%llu,%llu\n", s_frames_done, (unsigned long long)counter(),
                 (unsigned long long)L.last_present);
  const cyc_pace_clock clock{nullptr, clock_now, clock_sleep};
  cyc_pacer_wait(&L.pacer, &clock, fast || s_uncapped);
}

int start_error(const char* format, const char* what) {
  char text[512];
  std::snprintf(text, sizeof text, format, what);
  cyc_diagnostics_error("%s\n", text);
  cyc_diagnostics_note("error title=%s text=%s", "Cannot start game", text);
  show_box("Cannot start game", text);
  return 1;
}

}  // namespace

void cyc_sdl_option(const char* name, const char* value) {
  const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("--virtual-pad"))
    s_vpad_path = value;
  else if (is("--mods-root"))
    s_mods_root = value;
  else if (is("--exit-after"))
    s_exit_after = int32_t(std::atol(value));
  else if (is("--config"))
    s_set_path = value;
  else if (is("--tcp"))
    s_tcp_port = int32_t(std::atol(value));
  else if (is("--hidden")) {
    s_hidden = true;
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  } else if (is("--uncapped"))
    s_uncapped = true;
  else if (is("--pause-unfocused"))
    s_pause_unfocused = true;
  else if (is("--paused"))
    s_review_paused = true;
}

void cyc_sdl_image_path(const char* path) { s_image = path ? path : ""; }

void cyc_sdl_present_out(const char* prefix, int every) {
  s_present_out = prefix && every > 0 ? prefix : nullptr;
  s_present_every = prefix && every > 0 ? every : 0;
}

bool cyc_sdl_error_box(const char* title, const char* text) {
  cyc_diagnostics_note("error title=%s text=%s", title, text);
  return show_box(title, text);
}

int cyc_sdl_prelaunch(const char** image_path, const char* fds_bios, int16_t* fds_mode, const char** fds_bios_out) {
  s_extras = cyc_session_extras();
  // Paths are kept whole; one the system could not open anyway is refused here.
  if (s_set_path.size() > kMaxPath) {
    std::fprintf(stderr, "--config: the path is longer than %zu characters\n", kMaxPath);
    return 2;
  }
  if (*image_path && std::strlen(*image_path) > kMaxPath) {
    std::fprintf(stderr, "the image path is longer than %zu characters\n", kMaxPath);
    return 2;
  }
  if (s_set_path.empty()) s_set_path = cyc_settings_default_path();
  cyc_settings_default(&s_set);
  const bool loaded = cyc_settings_load(&s_set, s_set_path.c_str(), stderr, &GAME_KEYS) == 1;
  {
    cyc_settings scratch;
    cyc_settings_default(&scratch);
    if (cyc_settings_load(&scratch, beside_settings("keybinds.ini").c_str(), nullptr, nullptr) == 1) {
      if (!(s_set.zapper_given & 1) && (scratch.zapper_given & 1)) s_set.zapper_mouse = scratch.zapper_mouse;
      if (!(s_set.zapper_given & 2) && (scratch.zapper_given & 2)) s_set.zapper_crosshair = scratch.zapper_crosshair;
    }
  }
  if (!loaded) save_settings();
  s_set_ready = true;
  s_fds = cyc_fds_image_file(*image_path);
  std::string mods = s_mods_root ? std::string(s_mods_root) : beside_settings("mods");
  if (s_mods_root && mods.size() >= 1100) {
    std::fputs("Mods catalog path is too long\n", stderr);
    return 2;
  }
  cyc_session_mods_image(*image_path);
  char mods_error[600] = "";
  if (!cyc_session_mods_init(mods.c_str(), mods_error, sizeof mods_error)) {
    std::fprintf(stderr, "%s\n", mods_error);
    cyc_diagnostics_note("error title=%s text=%s", "Mods", mods_error);
    show_box("Mods", mods_error);
    return 2;
  }
  if (cyc_launcher_wanted(cyc_sdl_force_launcher, std::getenv("NESZELTRA_NO_LAUNCHER"), s_set.skip_launcher)) {
    if (!cyc_host_display_ready()) return 2;
    cyc_sdl_force_launcher = false;
    const cyc_bios_lookup bios{fds_bios, nullptr, 0, cyc_native_fds_bios_crc32};
    const int result = cyc_ui_launcher(&s_set, s_set_path.c_str(), cyc_session_extras(), image_path, s_fds, &bios,
                                       cyc_session_mods_provider());
    cyc_diagnostics_note("launcher handoff result=%d", result);
    save_settings();
    if (result != 0) return result;
    s_fds = cyc_fds_image_file(*image_path);
  }
  SDL_version v;
  SDL_GetVersion(&v);
  cyc_diagnostics_note(
      "settings scale=%d fullscreen=%d integer=%d linear=%d audio=%d volume=%d skip_launcher=%d view=%d SDL=%u.%u.%u "
      "platform=%s",
      s_set.scale, s_set.fullscreen, s_set.integer_scale, s_set.sharp ? 2 : s_set.linear, s_set.audio, s_set.volume,
      s_set.skip_launcher, s_set.view_mode, v.major, v.minor, v.patch, SDL_GetPlatform());
  if (s_extras && s_extras->set_view_mode && s_set.view_mode != 0)
    s_extras->set_view_mode(s_extras->user_data, s_set.view_mode);
  *fds_mode = s_set.fds_mode;
  *fds_bios_out = s_set.fds_bios[0] ? s_set.fds_bios : nullptr;
  return 0;
}

int cyc_sdl_main(const char* title, int scale) {
  if (s_uncapped && s_exit_after <= 0) {
    std::fputs("--uncapped requires a positive --exit-after frame limit\n", stderr);
    return 2;
  }
  if (!cyc_host_display_ready()) return 2;
  s_running = true;
  s_frames_done = long(cyc_ring_frame);
  cyc_window_title(title, s_title, sizeof s_title);
  SDL_SetMainReady();
  if (s_hidden) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  cyc_diagnostics_note("initializing SDL video/controllers/audio");
  // Audio starts on its own below: without a sound device the game still plays, silent.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
    return start_error("SDL initialization failed: %s", SDL_GetError());
  if (!s_set_ready) cyc_settings_default(&s_set);
  if (!s_extras) s_extras = cyc_session_extras();
  if (scale > 0) s_set.scale = scale;
  s_fds = cyc_is_fds();
  s_set.bindings.disabled_shortcuts = s_fds ? 0 : 1;
  current_picture(&s_tex_w, &s_tex_h);
  window_size(0, &s_window_w, &s_window_h);
  s_win = SDL_CreateWindow(s_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s_window_w, s_window_h,
                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (s_hidden ? SDL_WINDOW_HIDDEN : 0));
  if (s_win) {
    // SDL would present a software renderer's surface through a second, OpenGL renderer (llvmpipe on a
    // machine without a GPU): the picture is then drawn twice. Hand the surface to the window system
    // instead; the environment can still ask for the other way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A shader needs the OpenGL renderer, unless the environment picks one.
    if (cyc_shader_available() && s_set.shader[0] && !std::getenv("SDL_RENDER_DRIVER")) {
      SDL_RendererInfo info;
      for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !s_ren; ++i)
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "opengl") == 0)
          s_ren = SDL_CreateRenderer(s_win, i, SDL_RENDERER_ACCELERATED);
    }
    if (!s_ren) s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_ACCELERATED);
    if (!s_ren) s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s_ren && s_set.vsync) {
    if (SDL_RenderSetVSync(s_ren, 1) == 0) {
      if (SDL_RenderSetVSync(s_ren, 0) == 0) s_vsync_supported = true;
    }
    const bool want = s_set.vsync && !s_uncapped;
    if (s_vsync_supported && want != s_vsync_active && SDL_RenderSetVSync(s_ren, want ? 1 : 0) == 0)
      s_vsync_active = want;
  }
  if (!s_win || !s_ren || !ensure_texture(s_tex_w, s_tex_h)) {
    const int rc = start_error("Could not create the game window or renderer: %s", SDL_GetError());
    if (s_ren) SDL_DestroyRenderer(s_ren);
    if (s_win) SDL_DestroyWindow(s_win);
    s_ren = nullptr;
    s_win = nullptr;
    SDL_Quit();
    return rc;
  }
  if (s_set.vsync)
    std::fprintf(stderr, "vsync %s\n",
                 s_vsync_supported ? "available: disabled while fast-forwarding or uncapped"
                                   : "unavailable: presenting without synchronization");
  apply_settings();
  // A game that prefers a wider picture in "fit" mode gets a window of that shape.
  if (s_set.fullscreen == 0 && cyc_video_mode() == 4 && s_extras && s_extras->preferred_width > 0) {
    const int w = cyc_preferred_window_width(s_extras->preferred_width, s_tex_h);
    SDL_SetWindowSize(s_win, w * s_set.scale, s_tex_h * s_set.scale);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(s_ren, &info);
  cyc_diagnostics_note("game window ready driver=%s renderer=%s flags=%u texture=%dx%d displays=%d",
                       SDL_GetCurrentVideoDriver(), info.name ? info.name : "unknown", info.flags, s_tex_w, s_tex_h,
                       SDL_GetNumVideoDisplays());
  cyc_video_window_ready();
  {
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(s_ren, &dw, &dh);
    cyc_video_window_resized(dw, dh);
  }
  s_quick_slot = quick_slot_path();
  s_ui_host = cyc_ui_host{};
  s_ui_host.settings = &s_set;
  s_ui_host.extras = const_cast<cyc_extras*>(s_extras);
  s_ui_host.fds = s_fds;
  s_ui_host.apply_settings = apply_settings;
  s_ui_host.save_settings = save_settings;
  s_ui_host.request_quit = request_quit;
  s_ui_host.frames_done = frames_done;
  s_ui_host.now_ms = now_ms;
  s_ui_host.title = s_title;
  s_ui_host.extras = cyc_session_extras();
  s_ui_host.save_state_slot = save_state_slot;
  s_ui_host.load_state_slot = load_state_slot;
  s_ui_host.mod_provider = cyc_session_mods_provider();
  s_ui_host.image_path = s_image.c_str();
  s_ui_host.state_mods_changed = state_mods_changed;
  s_ui_host.quick_slot_path = s_quick_slot.c_str();
  s_ui_host.save_state = cyc_state_save;
  s_ui_host.load_state = restore_state_blob;
  s_ui_host.states_available = states_available;
  s_ui_host.frame_seconds = cyc_frame_seconds();
  cyc_state_ui_configure(s_set.rewind, s_set.rewind_depth, s_set.rewind_interval);
  s_have_menu = cyc_ui_init(s_win, s_ren, &s_ui_host);
  audio_start();
  cyc_diagnostics_note("audio device=%u driver=%s rate=%d device_rate=%d bridge=zeltra-audio-core game_controllers=%d",
                       s_audio_dev, SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none", s_audio_rate,
                       s_audio_device_rate, SDL_NumJoysticks());
  if (s_vpad_path) vpad_load(s_vpad_path);
  {
    FILE* ini = std::fopen(beside_settings("debug.ini").c_str(), "r");
    if (ini) std::fclose(ini);
    const int port = cyc_control_port(s_tcp_port, std::getenv("NESZELTRA_CYC_TCP"), ini != nullptr);
    if (port > 0) {
      register_commands();
      cyc_chat_register_tcp();
      if (s_extras && s_extras->tcp_setup) s_extras->tcp_setup(s_extras->user_data);
      if (cyc_tcp_start(port))
        std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
      else
        std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
      std::fflush(stdout);
    }
  }
  open_pads();
  cyc_replay_set_config_path(s_set_path.c_str());
  cyc_replay_init(s_title);
  prctl(PR_SET_TIMERSLACK, 1UL);

  Loop loop;
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const double frame_seconds = cyc_frame_seconds();
  if (const char* path = std::getenv("CYC_PACING_LOG"); path && *path) loop.pacing_log = std::fopen(path, "w");
  static char csv_buffer[65536];
  if (const char* path = std::getenv("NESZELTRA_PACING_LOG"); path && *path) {
    loop.pacing_csv = std::fopen(path, "wb");
    if (loop.pacing_csv) {
      std::setvbuf(loop.pacing_csv, csv_buffer, _IOFBF, sizeof csv_buffer);
      std::fprintf(loop.pacing_csv, "frequency,%llu,seconds,%.12f\n", (unsigned long long)freq, frame_seconds);
    }
  }
  const uint64_t start = counter();
  const long start_frames = s_frames_done;
  cyc_pacer_init(&loop.pacer, freq, frame_seconds, start);
  SDL_SetWindowTitle(s_win, s_title);
  while (s_running) run_iteration(loop);

  if (loop.pacing_log) std::fclose(loop.pacing_log);
  if (loop.pacing_csv) std::fclose(loop.pacing_csv);
  if (s_uncapped) {
    const double seconds = double(counter() - start) / double(freq);
    const long frames = s_frames_done - start_frames;
    SDL_RendererInfo ri{};
    SDL_GetRendererInfo(s_ren, &ri);
    int ww, wh, dw, dh;
    SDL_GetWindowSize(s_win, &ww, &wh);
    SDL_GetRendererOutputSize(s_ren, &dw, &dh);
    const char* adrv = SDL_GetCurrentAudioDriver();
    std::printf(
        "window_backend: video_driver=%s renderer=%s flags=%u window_w=%d window_h=%d drawable_w=%d drawable_h=%d "
        "audio_driver=%s\n",
        SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none", ri.name ? ri.name : "unknown", ri.flags, ww,
        wh, dw, dh, adrv ? adrv : "none");
    std::printf(
        "window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu audio_device=%u "
        "audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
        cyc_ppu_implementation(), frames, seconds, seconds > 0 ? double(frames) / seconds : 0.0,
        (unsigned long long)cyc_cycle_count(), (unsigned long long)cyc_run_native_cycles, s_audio_dev ? 1u : 0u,
        s_set.audio ? 1u : 0u, (unsigned long long)s_audio_produced, (unsigned long long)s_audio_queued);
    std::printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)hw_native_interval_cycles,
                (unsigned long long)hw_native_interval_spans);
  }
  cyc_diagnostics_note("game loop ended; releasing SDL resources");
  save_settings();
  if (s_ui_shot_id >= 0) cyc_tcp_err(s_ui_shot_id, "screenshot: the window closed");
  if (s_review_step_id >= 0) cancel_step();
  s_ui_shot_id = -1;
  cyc_tcp_stop();
  cyc_replay_shutdown();
  if (s_have_menu) cyc_ui_shutdown();
  s_have_menu = false;
  if (s_audio_dev) {
    SDL_LockAudioDevice(s_audio_dev);
    zab_stats st;
    audio_totals(&st);
    SDL_UnlockAudioDevice(s_audio_dev);
    cyc_diagnostics_note(
        "audio bridge: pushed=%llu pulled=%llu underruns=%llu overflow_drops=%llu concealed=%llu/%llu "
        "stall_silences=%llu",
        (unsigned long long)st.pushed, (unsigned long long)st.pulled, (unsigned long long)st.underruns,
        (unsigned long long)st.overflow_drops, (unsigned long long)st.concealed_stalls,
        (unsigned long long)st.concealed_frames, (unsigned long long)s_audio_stall_silences);
    SDL_CloseAudioDevice(s_audio_dev);
  }
  if (s_audio_bridge) zeltra_audio_destroy(s_audio_bridge);
  s_audio_bridge = nullptr;
  s_audio_dev = 0;
  s_audio_fed = false;
  for (int i = 0; i < s_pad_count; ++i) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
  if (s_vpad_joy) {
    SDL_JoystickClose(s_vpad_joy);
    SDL_JoystickDetachVirtual(s_vpad_index);
    s_vpad_joy = nullptr;
  }
  std::free(s_vpad);
  s_vpad = nullptr;
  s_vpad_count = s_vpad_next = 0;
  cyc_shader_destroy(s_shader, 0);
  s_shader = nullptr;
  if (s_pointer_hidden) SDL_ShowCursor(SDL_ENABLE);
  zp_sdl2_destroy(s_pres);
  s_pres = nullptr;
  s_tex_ok = false;
  SDL_DestroyRenderer(s_ren);
  SDL_DestroyWindow(s_win);
  s_ren = nullptr;
  s_win = nullptr;
  SDL_Quit();
  return 0;
}
