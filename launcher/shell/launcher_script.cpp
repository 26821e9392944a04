/*
 * Runs a semicolon-separated command script against the launcher, at most one command per step.
 * launcher_debug_init parses the script into g_script; launcher_debug_step or
 * launcher_debug_step_pending then go through step, which handles waits and ordering, to
 * run_command, which edits the model or pushes synthetic SDL events. Window, input and screenshot
 * effects go through the g_ops table, so they can be redirected. A command that has to wait moves
 * the index back and runs again on the next step. When the script ends or quits,
 * launcher_debug_step turns that into pending_action 2.
 */
#include "launcher/shell/launcher_script.h"

#include <SDL.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/model/launcher_model.h"
#include "mods/zeltra_launcher_cmod.h"

#include <stb/stb_image_write.h>
#include "launcher/shell/launcher_standins.h"

namespace {

constexpr int kMaxCommands = 64;
// Joystick instance id carried by the synthetic events of padbutton and padaxis.
constexpr int kPadInstance = 42;

// All script state, zeroed at start-up. The entries of commands point into copy, so copy must not
// change while a script is loaded. The next field indexes the command to run, wait counts steps
// still to skip, and resume makes one launcher_debug_init keep the current position. Loading a
// script leaves netplay and text as they were.
struct ScriptState {
  char copy[2048];
  const char* commands[kMaxCommands];
  int32_t count;
  int32_t next;
  int32_t wait;
  uint8_t active;
  uint8_t resume;
  LauncherNetplayHandler netplay;
  char text[256];
};

ScriptState g_script;

int sdl_push(SDL_Event* e) { return SDL_PushEvent(e); }
// The wrappers test the window because window_of gives null when there is no platform.
void sdl_warp(SDL_Window* w, int x, int y) {
  if (w) SDL_WarpMouseInWindow(w, x, y);
}
void sdl_size(SDL_Window* w, int width, int height) {
  if (w) SDL_SetWindowSize(w, width, height);
}
uint32_t sdl_window_id(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

const LauncherScriptOps kSdlOps = {
    sdl_push, sdl_warp, sdl_size, launcher_platform_refresh_metrics, launcher_capture_png, sdl_window_id};
// Is never null: launcher_debug_set_ops puts the default table back when it is given null. A
// replacement is held by pointer, so it must stay alive while it is installed.
const LauncherScriptOps* g_ops = &kSdlOps;

SDL_Window* window_of(LauncherPlatform* p) { return p ? p->window : nullptr; }

bool starts(const char* s, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(s, prefix, n) != 0) return false;
  *rest = s + n;
  return true;
}

// atoi without its overflow: out-of-range values saturate.
int32_t to_int(const char* s) {
  // Text without leading digits gives 0, and parsing stops at the first other character, so "3,1"
  // gives 3.
  long long v = strtoll(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int32_t)v;
}

// Two decimal integers joined by sep, read like "%d<sep>%d"; returns how many were read.
int two_ints(const char* s, char sep, long long* a, long long* b) {
  char* end = nullptr;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  if (!*s) return 0;
  *a = strtoll(s, &end, 10);
  if (end == s) return 0;
  if (*end != sep) return 1;
  const char* t = end + 1;
  while (*t == ' ' || (*t >= '\t' && *t <= '\r')) t++;
  if (!*t) return 1;
  *b = strtoll(t, &end, 10);
  return end == t ? 1 : 2;
}

// The position in this table is the view number passed to the model, so the order matters;
// "netplay" gives 3, which run_command tests for.
int32_t view_for(const char* name) {
  static const char* const kNames[] = {"dashboard",    "settings", "controller", "netplay",     "mods",
                                       "assist_tools", "credits",  "lobby",      "netplay_mode"};
  for (int32_t i = 0; i < 9; i++)
    if (strcmp(name, kNames[i]) == 0) return i;
  return -1;
}

// Lists the commands that may run without a model. Their branches in run_command never dereference
// the model, and anything added here must keep to that.
bool pending_allowed(const char* c) {
  static const char* const kPrefixes[] = {"size:", "click:", "key:", "text:", "wait:", "shot:"};
  for (const char* p : kPrefixes)
    if (strncmp(c, p, strlen(p)) == 0) return true;
  return strcmp(c, "quit") == 0;
}

void push(SDL_Event* e) { g_ops->push_event(e); }

// The memset leaves modifiers, repeat and window id at zero. The scancode is looked up from the
// key, so handlers reading either field see the same key.
void push_key(int32_t key, bool down) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  push(&e);
}

// Splits "id:rest" with an id of at most 95 characters.
bool split_id(const char* arg, char id[96], const char** rest) {
  const char* colon = strchr(arg, ':');
  // 95 characters and the terminator fill id exactly. Only the first colon splits, so a value may
  // hold more of them: "tex:C:/a.png" gives "tex" and "C:/a.png".
  if (!colon || colon - arg > 95) return false;
  memcpy(id, arg, (size_t)(colon - arg));
  id[colon - arg] = 0;
  *rest = colon + 1;
  return true;
}

// Fetches the feature at the model's selected index; false when there is no provider or it reports
// failure. Clearing f first means fields the provider does not fill read as zero.
bool selected_feature(LauncherModel* m, ZeltraLauncherCModFeature* f) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_get) return false;
  memset(f, 0, sizeof *f);
  return p->feature_get(p->user_data, m->mod_feature_selected, f) != 0;
}

// Runs one command; nonzero asks the launcher to close.
int32_t run_command(LauncherPlatform* p, LauncherModel* m, const char* c) {
  const char* a = nullptr;
  if (starts(c, "view:", &a)) {
    int32_t v = view_for(a);
    if (v < 0) return 0;
    // Opening the netplay view by script starts from page state 0.
    if (v == 3) m->netplay_page_state = 0;
    launcher_model_set_view(m, v);
    return 0;
  }
  if (starts(c, "netplay:", &a)) {
    // The handler's result steers the script: positive means done, 0 means try the same command
    // again on the next step, and negative, also used when no handler is set, ends the script.
    int r = g_script.netplay ? g_script.netplay(m, a) : -1;
    if (r == 0) {
      g_script.next--;
      return 0;
    }
    if (r > 0) return 0;
    fprintf(stderr, "[dbg] netplay command refused: %s\n", a);
    return 1;
  }
  if (starts(c, "mod-select:", &a)) {
    m->mod_feature_selected = to_int(a);
    return 0;
  }
  if (starts(c, "mod-option:", &a)) {
    char id[96];
    const char* value = nullptr;
    const ZeltraLauncherCModProvider* prov = m->mod_provider;
    if (!split_id(a, id, &value) || !prov || !prov->feature_set_option) return 0;
    ZeltraLauncherCModFeature f;
    if (!selected_feature(m, &f)) return 0;
    if (!prov->feature_set_option(prov->user_data, f.package_id, f.id, id, value))
      fprintf(stderr, "Launcher script: mod option rejected: %s\n", id);
    return 0;
  }
  if (starts(c, "resource-import:", &a)) {
    char id[96];
    const char* path = nullptr;
    if (!split_id(a, id, &path)) return 0;
    ZeltraLauncherCModFeature f;
    if (!selected_feature(m, &f)) return 0;
    launcher_model_import_mod_resource(m, f.package_id, f.id, id, path);
    return 0;
  }
  if (starts(c, "import-save:", &a)) {
    launcher_model_import_sram(m, a);
    return 0;
  }
  if (strcmp(c, "wait-ready") == 0) {
    // Repeats itself on each step until preparation has finished.
    if (m->prep_running) g_script.next--;
    return 0;
  }
  if (starts(c, "player:", &a)) {
    int32_t n = to_int(a);
    m->controller_player = n < 0 ? 0 : n > 7 ? 7 : n;
    return 0;
  }
  if (starts(c, "tab:", &a)) {
    launcher_model_set_player_tab(m, to_int(a));
    return 0;
  }
  if (starts(c, "start:", &a)) {
    launcher_model_select_start(m, to_int(a));
    return 0;
  }
  if (starts(c, "disc:", &a)) {
    launcher_model_select_disc(m, to_int(a));
    return 0;
  }
  if (starts(c, "cardtab:", &a)) {
    launcher_model_set_card_tab(m, to_int(a));
    return 0;
  }
  if (starts(c, "capbtn:", &a)) {
    launcher_model_begin_capture(m, to_int(a));
    return 0;
  }
  if (starts(c, "cappad:", &a)) {
    long long x = 0, y = 0;
    int got = two_ints(a, ',', &x, &y);
    if (got < 1) return 0;
    launcher_model_begin_pad_capture(m, to_int(a));
    // "cappad:3,1" captures binding 3 with the alternate slot set to 1; "cappad:3" or any second
    // number other than 1 sets it to 0.
    m->capture_alt_slot = got == 2 && y == 1 ? 1 : 0;
    return 0;
  }
  if (starts(c, "padbutton:", &a)) {
    int32_t n = to_int(a);
    if (n < 0 || n > 31) return 0;
    for (int down = 1; down >= 0; down--) {
      SDL_Event e;
      memset(&e, 0, sizeof e);
      e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
      e.cbutton.which = kPadInstance;
      e.cbutton.button = (uint8_t)n;
      push(&e);
    }
    return 0;
  }
  if (starts(c, "padaxis:", &a)) {
    long long axis = 0, value = 0;
    if (two_ints(a, ',', &axis, &value) != 2) return 0;
    // The limits are the six SDL controller axes and the signed 16-bit range, checked before the
    // casts below would wrap: 32768 would otherwise become -32768.
    if (axis < 0 || axis > 5 || value < -32768 || value > 32767) return 0;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = kPadInstance;
    e.caxis.axis = (uint8_t)axis;
    e.caxis.value = (int16_t)value;
    push(&e);
    return 0;
  }
  if (starts(c, "caphk:", &a)) {
    launcher_model_begin_hk_capture(m, to_int(a));
    return 0;
  }
  if (starts(c, "capassist:", &a)) {
    long long x = 0, y = 0;
    if (two_ints(a, ',', &x, &y) == 2) launcher_model_begin_assist_capture(m, to_int(a), y != 0);
    return 0;
  }
  if (starts(c, "size:", &a)) {
    long long w = 0, h = 0;
    if (two_ints(a, 'x', &w, &h) != 2 || w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return 0;
    g_ops->set_window_size(window_of(p), (int)w, (int)h);
    // Refreshing at once lets later commands, such as shot, use the new drawable size.
    g_ops->refresh_metrics(p);
    return 0;
  }
  if (starts(c, "click:", &a)) {
    float x = 0, y = 0;
    int button = 1;
    // The button is optional and stays 1, the left one, when absent. "click:100.7,50" becomes a
    // left click at 100,50 in window coordinates.
    int n = sscanf(a, "%f,%f,%d", &x, &y, &button);
    if (n < 2 || button < 1 || button > 5) return 0;
    // Converting a float outside the int range is undefined. The bound is the largest float below
    // 2^31, and the negated comparison also rejects NaN.
    if (!(fabsf(x) < 2147483520.0f) || !(fabsf(y) < 2147483520.0f)) return 0;
    int ix = (int)x, iy = (int)y;
    uint32_t id = g_ops->window_id(window_of(p));
    // Pushed events do not change SDL's own mouse state, so the cursor is moved as well. The
    // motion event then precedes the press, so that hover handling sees the position before the
    // button goes down.
    g_ops->warp_mouse(window_of(p), ix, iy);
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = ix;
    e.motion.y = iy;
    push(&e);
    for (int down = 1; down >= 0; down--) {
      memset(&e, 0, sizeof e);
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      e.button.button = (uint8_t)button;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = ix;
      e.button.y = iy;
      push(&e);
    }
    return 0;
  }
  if (starts(c, "key:", &a)) {
    SDL_Keycode key = strcmp(a, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(a);
    if (key == SDLK_UNKNOWN) {
      fprintf(stderr, "[dbg] unknown key: %s\n", a);
      return 0;
    }
    synth_key(p, key);
    return 0;
  }
  if (starts(c, "text:", &a)) {
    size_t n = strlen(a);
    // The script's buffer keeps up to 255 bytes, while the event below carries only the part that
    // fits its own array.
    if (n > 255) n = 255;
    memcpy(g_script.text, a, n);
    g_script.text[n] = 0;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = g_ops->window_id(window_of(p));
    // The event holds 31 bytes; a character that does not fit whole is left out.
    size_t cut = launcher_utf8_cut(g_script.text, sizeof e.text.text - 1);
    memcpy(e.text.text, g_script.text, cut);
    e.text.text[cut] = 0;
    push(&e);
    return 0;
  }
  if (starts(c, "wait:", &a)) {
    // "wait:3" makes the next three steps do nothing, and the fourth runs the following command.
    // Zero or a negative number does not wait.
    g_script.wait = to_int(a);
    return 0;
  }
  if (starts(c, "shot:", &a)) {
    // The result is ignored, so a failed screenshot does not stop the script.
    g_ops->capture_png(a, p ? p->drawable_width : 0, p ? p->drawable_height : 0);
    return 0;
  }
  if (strcmp(c, "quit") == 0) return 1;
  fprintf(stderr, "[dbg] unknown command: %s\n", c);
  return 0;
}

// Advances the script by one step; 1 means that it has ended or asked to close. A null model marks
// the pending phase, where a command that needs the model stays in place until a step supplies
// one.
int32_t step(LauncherPlatform* p, LauncherModel* m) {
  ScriptState& s = g_script;
  if (!s.active) return 0;
  // An action already chosen freezes the script, including its wait counter, so no command runs on
  // top of it.
  if (m && m->pending_action != 0) return 0;
  if (s.wait > 0) {
    s.wait--;
    return 0;
  }
  if (s.next >= s.count) return 1;
  const char* c = s.commands[s.next];
  if (!m && !pending_allowed(c)) return 0;
  // Has to come before run_command, whose retrying branches undo it.
  s.next++;
  return run_command(p, m, c);
}

}  // namespace

// Looking one byte past the limit tells whether the text was cut. If so, the cut moves back while
// the byte after it is a continuation byte: for 61 C3 A9 and limit 2, byte 2 is A9, so the length
// drops to 1 and the two-byte character is left out whole.
size_t launcher_utf8_cut(const char* text, size_t limit) {
  size_t n = strnlen(text, limit + 1);
  if (n <= limit) return n;
  n = limit;
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  return n;
}

// Replaces the loaded script; null or empty text leaves it inactive. The text is cut to 2047 bytes
// and split in place, dropping leading spaces and empty pieces: "view:mods; wait:2;;quit" gives
// three commands. Pieces beyond the 64th are ignored.
void launcher_debug_init_script(const char* text) {
  ScriptState& s = g_script;
  s.count = 0;
  s.next = 0;
  s.wait = 0;
  s.active = 0;
  s.resume = 0;
  s.copy[0] = 0;
  if (!text || !*text) return;
  size_t n = strnlen(text, sizeof s.copy - 1);
  memcpy(s.copy, text, n);
  s.copy[n] = 0;
  char* piece = s.copy;
  char* end = s.copy + n;
  while (piece < end) {
    char* semi = strchr(piece, ';');
    if (semi) *semi = 0;
    char* start = piece;
    while (*start == ' ') start++;
    if (*start) {
      if (s.count == kMaxCommands) break;
      s.commands[s.count++] = start;
    }
    if (!semi) break;
    piece = semi + 1;
  }
  if (s.count > 0) {
    s.active = 1;
    fprintf(stderr, "[dbg] script: %d commands\n", s.count);
  }
}

void launcher_debug_init() {
  // Set when the launcher was left with action 1. The flag is used up here, and the script goes on
  // where it stopped instead of being read again from LNG_SCRIPT.
  if (g_script.resume) {
    g_script.resume = 0;
    return;
  }
  launcher_debug_init_script(SDL_getenv("LNG_SCRIPT"));
}

int32_t launcher_debug_active() { return g_script.active; }

void launcher_debug_set_netplay_handler(LauncherNetplayHandler handler) { g_script.netplay = handler; }

// Runs after the screen has been drawn and before it is presented, so that shot reads the current
// frame.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
  if (!model) return;
  if (step(platform, model)) {
    model->pending_action = 2;
    return;
  }
  ScriptState& s = g_script;
  if (s.active && model->pending_action == 1) {
    // A retrying wait-start has stepped back to itself, and the action it waited for has now
    // arrived, so it is skipped and will not wait again after the resume.
    if (s.next < s.count && strcmp(s.commands[s.next], "netplay:wait-start") == 0) s.next++;
    s.resume = 1;
  }
}

int32_t launcher_debug_step_pending(LauncherPlatform* platform) { return step(platform, nullptr); }

void synth_key(LauncherPlatform* platform, int32_t key) {
  (void)platform;
  push_key(key, true);
  push_key(key, false);
}

void launcher_debug_set_ops(const LauncherScriptOps* ops) { g_ops = ops ? ops : &kSdlOps; }
int32_t launcher_debug_command_count() { return g_script.count; }
int32_t launcher_debug_next_index() { return g_script.next; }
const char* launcher_debug_command(int32_t i) { return i >= 0 && i < g_script.count ? g_script.commands[i] : nullptr; }
const char* launcher_debug_text_buffer() { return g_script.text; }

// Reads the framebuffer of the current GL context and writes it as an RGB PNG; returns 1 on
// success. It must be called before the buffer swap, after which the back buffer's contents are
// undefined.
int32_t launcher_capture_png(const char* path, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  using PixelStore = void (*)(unsigned int, int);
  using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
  auto pixel_store = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
  auto read_pixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
  const char* shown = path ? path : "";
  size_t row = (size_t)width * 4;
  unsigned char* pixels = path && pixel_store && read_pixels && SDL_GL_GetCurrentContext()
                              ? static_cast<unsigned char*>(malloc(row * (size_t)height))
                              : nullptr;
  if (!pixels) {
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return 0;
  }
  constexpr unsigned int kPackAlignment = 0x0D05, kRgba = 0x1908, kUnsignedByte = 0x1401;
  // A pack alignment of 8 would pad rows of odd width: 3 pixels take 12 bytes but would occupy 16
  // and overrun the buffer.
  pixel_store(kPackAlignment, 1);
  read_pixels(0, 0, width, height, kRgba, kUnsignedByte, pixels);
  size_t n = (size_t)width * (size_t)height;
  // Drops alpha in place. The target 3i never passes the source 4i, so unread pixels survive, but
  // the two ranges overlap for small i, which calls for memmove.
  for (size_t i = 0; i < n; i++) memmove(pixels + i * 3, pixels + i * 4, 3);
  size_t rgb_row = (size_t)width * 3;
  if (unsigned char* tmp = static_cast<unsigned char*>(malloc(rgb_row))) {
    // GL delivers the bottom row first and PNG wants the top row first, so rows are swapped in
    // pairs; the middle row of an odd height stays put.
    for (int32_t y = 0; y < height / 2; y++) {
      unsigned char* a = pixels + (size_t)y * rgb_row;
      unsigned char* b = pixels + (size_t)(height - 1 - y) * rgb_row;
      memcpy(tmp, a, rgb_row);
      memcpy(a, b, rgb_row);
      memcpy(b, tmp, rgb_row);
    }
    free(tmp);
  }
  int ok = stbi_write_png(path, width, height, 3, pixels, (int)rgb_row);
  free(pixels);
  if (!ok) {
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return 0;
  }
  fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", shown, width, height);
  return 1;
}
