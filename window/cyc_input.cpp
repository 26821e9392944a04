/*
 * Translates key and controller codes to SDL names and back, and turns one sample of keyboard and
 * controller state into controller bytes, shortcut flags and game-button bits. The evaluation runs
 * in a fixed order: shortcuts first, noting the inputs they used up in a local eval_state, then
 * the controller assignment, then each player's bindings, which skip what was used up. Nothing is
 * remembered between calls, so the flags report what is held now and a caller that wants a single
 * press must compare samples itself. The text functions cut their output to the given buffer, and
 * the parsers accept the names those functions print for bound and unbound codes.
 */
#include "window/cyc_input.h"

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "window/zeltra_input.h"

namespace {

// The index is shared with the labels, the default tables and cyc_bindings::buttons, and it also
// picks the result bit (0x80 >> i). These texts are the key names in the settings file, so
// renaming one orphans existing entries.
const char* const kButtonKeys[CYC_BUTTONS] = {"a", "b", "select", "start", "up", "down", "left", "right"};
const char* const kButtonLabels[CYC_BUTTONS] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
// In the order of the CYC_SHORTCUT_ enumerators; the order also fixes the bit of each shortcut in
// disabled_shortcuts.
const char* const kShortcutKeys[CYC_SHORTCUTS] = {"disk",       "menu",       "fast_forward", "screenshot",
                                                  "fullscreen", "state_menu", "rewind"};
const char* const kShortcutLabels[CYC_SHORTCUTS] = {
    "Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save-state menu", "Rewind"};

struct alias {
  const char* name;
  int32_t code;
};
// Extra spellings, tried only after SDL's own names have failed; the codes are SDL scancodes, such
// as 40 for Return.
const alias kKeyAliases[] = {{"enter", 40},   {"esc", 41},    {"lshift", 225},
                             {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}};

// Half of the positive axis range (32767 / 2), so shortcuts on a stick or trigger ignore the
// players' deadzone settings.
constexpr int32_t kShortcutThreshold = 16383;
constexpr int kKeyStates = 512;

const char* button_name(int button) {
  // The range is checked before the cast; a null result lets each caller print its own
  // placeholder.
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return nullptr;
  return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
}

const char* axis_name(int axis) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return nullptr;
  return SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
}

const char* skip_blanks(const char* t) {
  while (*t == ' ' || *t == '\t') ++t;
  return t;
}

// The buttons a code needs: its own bit for a button code, the chord's set for a chord.
uint32_t code_buttons(int32_t code) {
  // Code 5 gives bit 4 (0x10). Chord 1144 gives 144 = 0x90, bits 4 and 7. Axis codes fall through
  // to 0 and so never collide with a consumed button.
  if (code >= 1 && code <= 32) return 1u << (code - 1);
  if (code >= 1000) return static_cast<uint32_t>(code - 1000);
  return 0;
}

bool is_axis_code(int32_t code) { return code >= 100 && code <= 999; }

bool key_down(const cyc_input_sample* s, int32_t key) {
  // The kKeyStates bound matters beyond the read itself: callers index consumed_keys with the same
  // code once this returns true. Code 0, unbound, is never held.
  return s->keys && key > 0 && key < s->key_count && key < kKeyStates && s->keys[key];
}

// Working copy for one cyc_input_eval call. The consumed members are filled by the shortcut pass
// and read by binding_held; 0 in shortcut_axis means no axis, as no axis code is 0.
struct eval_state {
  zi_device pads[CYC_MAX_PADS];
  int pad_count;
  uint8_t consumed_keys[kKeyStates];
  uint32_t consumed_buttons[CYC_MAX_PADS];
  int32_t shortcut_axis[CYC_MAX_PADS];
};

// One binding of a player: key first with source 1, then the controller code on the player's
// controller, skipping codes whose buttons a shortcut consumed.
bool binding_held(const eval_state& st, const cyc_input_sample* s, const cyc_binding& b, int32_t source, int pad,
                  int32_t threshold) {
  // key_down comes first because it proves that b.key is a valid index into consumed_keys. A miss
  // falls through, so a keyboard player can also use an assigned controller.
  if (source == 1 && key_down(s, b.key) && !st.consumed_keys[b.key]) return true;
  if (pad < 0 || source == 0 || b.pad <= 0) return false;
  // An axis is blocked by exact code, direction included: a shortcut on 111 hides a binding on 111
  // but leaves 110, the other direction of that axis, usable.
  if (b.pad >= 33 && b.pad <= 999) {
    if (!zi_binding_held(&st.pads[pad], static_cast<uint32_t>(b.pad), threshold)) return false;
    return b.pad != st.shortcut_axis[pad];
  }
  // One shared button is enough to drop a whole chord binding.
  if (code_buttons(b.pad) & st.consumed_buttons[pad]) return false;
  return zi_binding_held(&st.pads[pad], static_cast<uint32_t>(b.pad), threshold) != 0;
}

}  // namespace

// An index out of range yields an empty text rather than null, so the result can go straight into
// a comparison or a print.
const char* cyc_button_key(int i) { return i >= 0 && i < CYC_BUTTONS ? kButtonKeys[i] : ""; }
const char* cyc_button_label(int i) { return i >= 0 && i < CYC_BUTTONS ? kButtonLabels[i] : ""; }
const char* cyc_shortcut_key(int i) { return i >= 0 && i < CYC_SHORTCUTS ? kShortcutKeys[i] : ""; }
const char* cyc_shortcut_label(int i) { return i >= 0 && i < CYC_SHORTCUTS ? kShortcutLabels[i] : ""; }
const char* cyc_game_button_key(int i) { return i == 0 ? "l" : i == 1 ? "r" : ""; }
const char* cyc_game_button_label(int i) { return i == 0 ? "Game L" : i == 1 ? "Game R" : ""; }

void cyc_bindings_default(cyc_bindings* b) {
  // Clearing first leaves the device names empty, the game buttons unbound and every shortcut
  // enabled.
  std::memset(b, 0, sizeof *b);
  // Scancodes in button order: Z, X, backslash, Return, then the arrow keys up, down, left, right.
  static const int32_t keys[CYC_BUTTONS] = {29, 27, 49, 40, 82, 81, 80, 79};
  // SDL button number plus 1: A, X, Back, Start, then the directional pad.
  static const int32_t pads[CYC_BUTTONS] = {1, 3, 5, 7, 12, 13, 14, 15};
  for (int i = 0; i < CYC_BUTTONS; ++i) {
    b->buttons[0][i] = {keys[i], pads[i]};
    // Player two starts without keys; key code 0 is never reported as held.
    b->buttons[1][i] = {0, pads[i]};
  }
  // Pairs of key and controller code. 111 is axis 5 in its positive direction (100 + 2 * 5 + 1);
  // 1144 is Back with the left stick button, 1272 Back with the right one.
  static const cyc_binding shortcuts[CYC_SHORTCUTS] = {{7, 10}, {41, 11},   {43, 111}, {69, 0},
                                                       {68, 0}, {64, 1144}, {65, 1272}};
  for (int k = 0; k < CYC_SHORTCUTS; ++k) b->shortcuts[k] = shortcuts[k];
  b->source[0] = 1;
  b->source[1] = 2;
  b->deadzone[0] = b->deadzone[1] = 30;
}

void cyc_key_text(int32_t code, char* buf, size_t size) {
  if (!buf || !size) return;
  const char* name = nullptr;
  if (code >= 1 && code <= 511) name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  // SDL gives an empty name for a scancode it has no name for, which prints as "None" too;
  // cyc_key_parse reads that back as 0.
  std::snprintf(buf, size, "%s", name && *name ? name : "None");
}

void cyc_pad_text(int32_t code, char* buf, size_t size) {
  if (!buf || !size) return;
  if (code >= 1 && code <= 99) {
    const char* name = button_name(code - 1);
    std::snprintf(buf, size, "%s", name ? name : "none");
  } else if (code >= 100 && code <= 999) {
    // Integer division drops the direction bit: 110 and 111 both give 55 - 50 = axis 5, and the
    // odd code gets the plus sign.
    const char* name = axis_name(code / 2 - 50);
    std::snprintf(buf, size, "%s%s", name ? name : "none", (code & 1) ? "+" : "-");
  } else if (code >= 1000) {
    // Names are joined from the lowest bit up: 1144 leaves 144, bits 4 and 7, and prints
    // "back+leftstick".
    const uint32_t set = static_cast<uint32_t>(code - 1000);
    size_t len = 0;
    buf[0] = '\0';
    bool any = false;
    for (int b = 0; b <= 20 && len < size; ++b) {
      if (!(set & (1u << b))) continue;
      const char* name = button_name(b);
      std::snprintf(buf + len, size - len, "%s%s", any ? "+" : "", name ? name : "?");
      // The length is measured again because snprintf returns the length it wanted to write, which
      // would run past the buffer after a cut.
      len = std::strlen(buf);
      any = true;
    }
    if (!any) std::snprintf(buf, size, "none");
  } else {
    std::snprintf(buf, size, "none");
  }
}

// Returns 1 with 0 in *out for empty text or "none", which unbinds. Unknown text returns 0 and
// leaves *out untouched, so a caller may use its value only after a 1.
int cyc_key_parse(const char* text, int32_t* out) {
  if (!text || !out) return 0;
  text = skip_blanks(text);
  if (!*text || strcasecmp(text, "none") == 0) {
    *out = 0;
    return 1;
  }
  const SDL_Scancode sc = SDL_GetScancodeFromName(text);
  if (sc != SDL_SCANCODE_UNKNOWN) {
    *out = sc;
    return 1;
  }
  for (const alias& a : kKeyAliases)
    if (strcasecmp(text, a.name) == 0) {
      *out = a.code;
      return 1;
    }
  return 0;
}

int cyc_pad_parse(const char* text, int32_t* out) {
  if (!text || !out) return 0;
  text = skip_blanks(text);
  // A local copy, since the steps below cut the text at commas, signs and trailing blanks while
  // the caller's text stays constant.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s", text);
  // Only the part before the first comma counts: "a, b" is read as "a", code 1.
  if (char* comma = std::strchr(buf, ',')) *comma = '\0';
  size_t len = std::strlen(buf);
  while (len && (buf[len - 1] == ' ' || buf[len - 1] == '\t')) buf[--len] = '\0';
  for (size_t i = 0; i < len; ++i) buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buf[i])));
  if (!len || std::strcmp(buf, "none") == 0) {
    *out = 0;
    return 1;
  }
  // A sign at the very end marks an axis, while a plus between names joins a chord.
  // "righttrigger+" is axis 5 and becomes 100 + 10 + 1 = 111.
  if (buf[len - 1] == '+' || buf[len - 1] == '-') {
    const bool positive = buf[len - 1] == '+';
    buf[len - 1] = '\0';
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(buf);
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return 0;
    *out = 100 + 2 * axis + (positive ? 1 : 0);
    return 1;
  }
  uint32_t set = 0;
  int distinct = 0, first = -1;
  for (char* part = buf;;) {
    char* plus = std::strchr(part, '+');
    if (plus) *plus = '\0';
    const SDL_GameControllerButton button =
        *part ? SDL_GameControllerGetButtonFromString(part) : SDL_CONTROLLER_BUTTON_INVALID;
    // One unknown or empty part refuses the whole text, so "a++b" does not turn into a smaller
    // chord.
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return 0;
    // Repeats count once: "a+a" has one distinct button and becomes the plain code 1, not a chord.
    // "back+leftstick" sets bits 4 and 7 and becomes 1000 + 144.
    if (!(set & (1u << button))) {
      set |= 1u << button;
      ++distinct;
      if (first < 0) first = button;
    }
    if (!plus) break;
    part = plus + 1;
  }
  *out = distinct == 1 ? first + 1 : static_cast<int32_t>(1000 + set);
  return 1;
}

// Overlays a game's profile on existing bindings. Absent or unreadable texts leave a binding as it
// was; L and R keys go to player one only, their controller codes to both players, and shortcuts
// change only their controller half.
void cyc_bindings_profile(cyc_bindings* b, const cyc_binding_profile* profile) {
  if (!b || !profile) return;
  int32_t code;
  if (profile->l_key && cyc_key_parse(profile->l_key, &code)) b->game_buttons[0][0].key = code;
  if (profile->l_pad && cyc_pad_parse(profile->l_pad, &code))
    b->game_buttons[0][0].pad = b->game_buttons[1][0].pad = code;
  if (profile->r_key && cyc_key_parse(profile->r_key, &code)) b->game_buttons[0][1].key = code;
  if (profile->r_pad && cyc_pad_parse(profile->r_pad, &code))
    b->game_buttons[0][1].pad = b->game_buttons[1][1].pad = code;
  for (int k = 0; k < CYC_SHORTCUTS; ++k)
    if (profile->shortcut_pads[k] && cyc_pad_parse(profile->shortcut_pads[k], &code)) b->shortcuts[k].pad = code;
}

// Builds an upper-case prompt such as "D / LB" from key 7 and code 10. With only one half bound
// that half stands alone, and a null or wholly unbound binding gives "DISK".
void cyc_binding_hint(const cyc_binding* binding, char* buf, size_t size) {
  if (!buf || !size) return;
  char key[32] = "", pad[48] = "";
  if (binding && binding->key) cyc_key_text(binding->key, key, sizeof key);
  if (binding && binding->pad) {
    // Short names for common codes; anything else uses the SDL name, so 1144 becomes
    // "BACK+LEFTSTICK" after the upper-casing below.
    switch (binding->pad) {
      case 10:
        std::snprintf(pad, sizeof pad, "LB");
        break;
      case 11:
        std::snprintf(pad, sizeof pad, "RB");
        break;
      case 8:
        std::snprintf(pad, sizeof pad, "L3");
        break;
      case 9:
        std::snprintf(pad, sizeof pad, "R3");
        break;
      case 5:
        std::snprintf(pad, sizeof pad, "BACK");
        break;
      case 7:
        std::snprintf(pad, sizeof pad, "START");
        break;
      case 6:
        std::snprintf(pad, sizeof pad, "GUIDE");
        break;
      case 109:
        std::snprintf(pad, sizeof pad, "LT");
        break;
      case 111:
        std::snprintf(pad, sizeof pad, "RT");
        break;
      default:
        cyc_pad_text(binding->pad, pad, sizeof pad);
    }
  }
  if (key[0] && pad[0])
    std::snprintf(buf, size, "%s / %s", key, pad);
  else if (key[0] || pad[0])
    std::snprintf(buf, size, "%s", key[0] ? key : pad);
  else
    std::snprintf(buf, size, "DISK");
  for (char* c = buf; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

void cyc_input_assign(const cyc_bindings* b, const cyc_input_sample* sample, int32_t out[CYC_PLAYERS]) {
  // Set before the early returns, so a caller always gets -1 for a player without a controller.
  out[0] = out[1] = -1;
  if (!b || !sample) return;
  int n = sample->pad_count;
  if (n > CYC_MAX_PADS) n = CYC_MAX_PADS;
  if (n <= 0) return;
  bool taken[CYC_MAX_PADS] = {};
  bool matched[CYC_PLAYERS] = {};
  // First pass: players who named a device get it before anyone is handed a spare one, so player
  // one cannot take the controller player two asked for.
  for (int p = 0; p < CYC_PLAYERS; ++p) {
    if (b->source[p] != 2 || !b->device[p][0]) continue;
    for (int i = 0; i < n; ++i) {
      // The taken check lets two controllers with the same GUID serve two players: player one gets
      // the lower index, player two the next.
      if (taken[i] || !sample->pad_guid[i] || std::strncmp(sample->pad_guid[i], b->device[p], sizeof b->device[p]) != 0)
        continue;
      out[p] = i;
      taken[i] = matched[p] = true;
      break;
    }
  }
  auto lowest_free = [&]() {
    for (int i = 0; i < n; ++i)
      if (!taken[i]) {
        taken[i] = true;
        return i;
      }
    return -1;
  };
  // Player one picks first, even when playing on the keyboard. With the default sources and a
  // single controller, player one gets index 0 and player two -1. A named device that is not
  // connected falls back to a free one.
  if (b->source[0] == 1 || (b->source[0] == 2 && !matched[0])) out[0] = lowest_free();
  if (b->source[1] == 2 && !matched[1]) out[1] = lowest_free();
}

// All three pointers must be valid; none is checked. The result is cleared first, so anything not
// held reads as 0.
void cyc_input_eval(const cyc_bindings* b, const cyc_input_sample* s, cyc_input_result* r) {
  std::memset(r, 0, sizeof *r);
  eval_state st;
  st.pad_count = s->pad_count < 0 ? 0 : s->pad_count > CYC_MAX_PADS ? CYC_MAX_PADS : s->pad_count;
  for (int i = 0; i < st.pad_count; ++i) {
    st.pads[i].buttons = s->buttons[i];
    std::memcpy(st.pads[i].axes, s->axes[i], sizeof st.pads[i].axes);
  }
  std::memset(st.consumed_keys, 0, sizeof st.consumed_keys);
  std::memset(st.consumed_buttons, 0, sizeof st.consumed_buttons);
  std::memset(st.shortcut_axis, 0, sizeof st.shortcut_axis);

  // Alt+Enter toggles fullscreen and must not reach Start on Return.
  if (s->keys && s->key_count > 226) {
    const bool alt = s->keys[226] || (s->key_count > 230 && s->keys[230]);
    if (alt && (s->keys[40] || s->keys[88])) {
      r->shortcuts[CYC_SHORTCUT_FULLSCREEN] = 1;
      st.consumed_keys[40] = st.consumed_keys[88] = st.consumed_keys[226] = st.consumed_keys[230] = 1;
    }
  }

  for (int k = 0; k < CYC_SHORTCUTS; ++k) {
    // A disabled shortcut neither fires nor consumes, so its key and buttons reach the players'
    // bindings.
    if (b->disabled_shortcuts & (1u << k)) continue;
    const cyc_binding& sc = b->shortcuts[k];
    if (key_down(s, sc.key)) {
      r->shortcuts[k] = 1;
      st.consumed_keys[sc.key] = 1;
    }
    if (sc.pad <= 0) continue;
    // Any connected controller can fire a shortcut, assigned to a player or not, but the input is
    // consumed only on the controller that held it.
    for (int i = 0; i < st.pad_count; ++i) {
      if (!zi_binding_held(&st.pads[i], static_cast<uint32_t>(sc.pad), kShortcutThreshold)) continue;
      r->shortcuts[k] = 1;
      // While chord 1144 is held, 0x90 is consumed; a Select binding on code 5 needs 0x10 and
      // stays silent.
      st.consumed_buttons[i] |= code_buttons(sc.pad);
      if (is_axis_code(sc.pad)) st.shortcut_axis[i] = sc.pad;
    }
  }

  // Must come before the player loop, which reads each player's controller from pad_index.
  cyc_input_assign(b, s, r->pad_index);

  for (int p = 0; p < CYC_PLAYERS; ++p) {
    int32_t dz = b->deadzone[p] < 5 ? 5 : b->deadzone[p] > 95 ? 95 : b->deadzone[p];
    // Fixed-point percent of 32767: the factor over 2^37 is about 327.67, so 30 gives 9830. The
    // product needs 64 bits.
    const int32_t t = static_cast<int32_t>((static_cast<int64_t>(dz) * 45034621893345LL) >> 37);
    const int32_t source = b->source[p];
    const int pad = r->pad_index[p];
    uint8_t bits = 0;
    // Index 0 (A) sets 0x80, index 3 (Start) 0x10 and index 7 (Right) 0x01.
    for (int i = 0; i < CYC_BUTTONS; ++i)
      if (binding_held(st, s, b->buttons[p][i], source, pad, t - 1)) bits |= static_cast<uint8_t>(0x80 >> i);
    if (pad >= 0 && source != 0) {
      const int16_t x = st.pads[pad].axes[0], y = st.pads[pad].axes[1];
      // SDL's vertical axis grows downward, so a negative value means up. The left stick steers in
      // addition to the direction bindings.
      if (y <= -t)
        bits |= 0x08;
      else if (y >= t)
        bits |= 0x04;
      if (x >= t)
        bits |= 0x01;
      else if (x <= -t)
        bits |= 0x02;
    }
    // Opposite directions cancel out: 0x8C becomes 0x80. This has to follow the stick, since a key
    // and the stick can disagree.
    if ((bits & 0x0C) == 0x0C) bits &= ~0x0C;
    if ((bits & 0x03) == 0x03) bits &= ~0x03;
    r->pads[p] = bits;
    for (int g = 0; g < CYC_GAME_BUTTONS; ++g)
      if (binding_held(st, s, b->game_buttons[p][g], source, pad, t - 1)) r->game_buttons[p] |= 1 << g;
  }
}
