// Binding capture: while the model is listening, one SDL event becomes a key, mouse, pad button,
// stick direction or chord code; and the texts of those codes.
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_settings.h"

namespace {

// Filled by position, so the entries must keep the order of the fields in LngCaptureOps. The
// capture code calls these functions through g_ops, which lets another table take their place.
const LngCaptureOps kRealOps = {
    launcher_input_gamepad_button_mask, launcher_input_gamepad_at_rest,     launcher_binds_set_button,
    launcher_binds_set_button_slot,     launcher_binds_set_pad_button_slot, launcher_binds_set_field,
    launcher_binds_set_camera,          launcher_binds_set_hotkey,          launcher_binds_set_assist_key,
};
const LngCaptureOps* g_ops = &kRealOps;
// Escape ends a capture before ImGui can see the key; the auto-map walk reads this to stop too.
bool g_escape_seen = false;

// About 61 percent of an SDL axis's full travel of 32767, so a resting stick's drift or a light
// touch binds nothing.
constexpr int32_t kStickThreshold = 20000;

bool is(const LauncherModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
// Keeps the tab within 0 to 7, as it indexes the per-player settings. The binding stores count
// players from 1, hence the p + 1 in the calls below.
int32_t player_of(const LauncherModel* m) { return m->player_tab < 0 ? 0 : m->player_tab > 7 ? 7 : m->player_tab; }
int32_t slots_of(const LauncherModel* m) { return launcher_binds_slots_per_action(m); }
// In host mode a code goes to the model as the captured key or pad code; otherwise it goes to the
// player's own store. The "psx" profile uses the player stores even when host bindings are on.
bool host_mode(const LauncherModel* m) { return m->host_bindings && !is(m, "psx"); }

// Called once the binding is stored: a map-all walk moves on to its next action, a single capture
// ends.
void finish(LauncherModel* m) {
  if (m->map_all)
    launcher_model_map_all_advance(m);
  else
    launcher_model_cancel_capture(m);
}

// Clears the waiting flag once the selected pad (or any, when none is needed) is back at rest.
void release_check(LauncherModel* m, int32_t event_instance) {
  if (!m->capture_wait_release) return;
  int32_t selected = selected_capture_pad_instance(m);
  bool needs_pad = is(m, "psx") || is(m, "n64") || is(m, "gba");
  // The selected pad is given as its instance ID plus 1, so that 0 can mean none. With none
  // selected, the three profiles that need a pad go on waiting, while the others accept any pad at
  // rest.
  bool ours = selected ? selected == event_instance + 1 : !needs_pad;
  if (ours && g_ops->at_rest(event_instance)) m->capture_wait_release = 0;
}

// The order of the checks matters: Escape and a fresh Backspace are commands and come before the
// branches that bind a key. After them a camera capture comes first, then a hotkey, then an
// action.
void key_down(LauncherModel* m, const SDL_KeyboardEvent& k) {
  int32_t p = player_of(m);
  int32_t i = m->capture_index;
  bool host = host_mode(m);
  // Ends all three kinds of capture and stores nothing.
  if (k.keysym.sym == SDLK_ESCAPE) {
    g_escape_seen = true;
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
    return;
  }
  // Clears the binding instead of binding Backspace. The branches mirror those that bind a key
  // further down, so each profile's binding is cleared in the same store that it is written to.
  if (k.keysym.sym == SDLK_BACKSPACE && !k.repeat) {
    if (m->camera_capturing) {
      g_ops->set_camera(m, m->camera_capture_index, 0);
      launcher_model_cancel_camera_capture(m);
      return;
    }
    if (m->hotkey_capturing) {
      g_ops->set_hotkey(m, m->hotkey_capture_index, 0, 0);
      launcher_model_cancel_hk_capture(m);
      return;
    }
    if (!m->capturing) return;
    if (!m->capture_pad) {
      if (host || m->capture_assist) {
        launcher_model_set_captured_key(m, 0);
        if (m->capture_assist) g_ops->set_assist_key(m, i, 0);
      } else if (slots_of(m) == 1) {
        g_ops->set_button(m, p + 1, i, 0);
      } else if (is(m, "n64")) {
        // The fifth argument is the kind of source: 0 with -1 clears the field, 1 with a scancode
        // binds a key.
        g_ops->set_field(m, p + 1, i, m->capture_alt_slot, 0, -1);
      } else {
        // The slot stores (PlayStation, Game Boy) clear a slot by storing 0 in it.
        g_ops->set_button_slot(m, p + 1, i, m->capture_alt_slot, 0);
      }
    } else if (host || m->capture_assist) {
      launcher_model_set_captured_pad(m, 0);
    } else {
      // Here kind 0 clears the slot. Kind 1 is a button with its number, and kind 2 an axis with
      // its number and a direction of 1 or -1.
      g_ops->set_pad_button_slot(m, p + 1, i, m->capture_alt_slot, 0, 0, 0);
    }
    finish(m);
    return;
  }
  // Actions and the camera store the scancode, the key's place on the keyboard. A hotkey stores
  // the keycode and the modifiers held with it.
  int32_t sc = (int32_t)k.keysym.scancode;
  if (m->camera_capturing) {
    g_ops->set_camera(m, m->camera_capture_index, sc);
    launcher_model_cancel_camera_capture(m);
    return;
  }
  if (m->hotkey_capturing && !m->capturing) {
    // This range holds the left and right Ctrl, Shift, Alt and GUI keys. Pressed alone they don't
    // end the capture, so Ctrl can be held until F5 arrives and completes Ctrl+F5.
    if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) return;
    g_ops->set_hotkey(m, m->hotkey_capture_index, (int32_t)k.keysym.sym, (int32_t)k.keysym.mod);
    launcher_model_cancel_hk_capture(m);
    return;
  }
  if (!m->capturing || m->capture_pad) return;
  // In a map-all walk a key that is held down would otherwise fill the next actions as well
  // through its repeats.
  if (k.repeat && m->map_all) return;
  if (host || m->capture_assist) {
    launcher_model_set_captured_key(m, sc);
    if (m->capture_assist) g_ops->set_assist_key(m, i, sc);
  } else if (slots_of(m) == 1) {
    g_ops->set_button(m, p + 1, i, sc);
  } else if (is(m, "n64")) {
    g_ops->set_field(m, p + 1, i, m->capture_alt_slot, 1, sc);
  } else {
    g_ops->set_button_slot(m, p + 1, i, m->capture_alt_slot, sc);
  }
  finish(m);
}

}  // namespace

bool lng_capture_click_binds(const LauncherModel* m) { return m->mouse_capture_offered && m->capture_mouse_ok; }

namespace {

void mouse_down(LauncherModel* m, const SDL_MouseButtonEvent& b) {
  if (!m->capturing || m->capture_pad || m->camera_capturing) return;
  bool one_slot = slots_of(m) == 1;
  // Mouse events that SDL makes from a touch are ignored, so a tap on the screen doesn't become a
  // binding.
  if (!lng_capture_click_binds(m) || b.which == SDL_TOUCH_MOUSEID) return;
  if (b.button < 1 || b.button > 5) return;
  // SDL's scancodes end below 512, so the mouse codes 513 to 517 can't collide with a key. The
  // right button, number 3, becomes 515 and is shown as "Mouse3".
  int32_t code = 512 + b.button;
  int32_t p = player_of(m);
  if (m->capture_assist) {
    launcher_model_set_captured_key(m, code);
    g_ops->set_assist_key(m, m->capture_index, code);
  } else if (host_mode(m)) {
    launcher_model_set_captured_key(m, code);
  } else if (!one_slot) {
    g_ops->set_button_slot(m, p + 1, m->capture_index, m->capture_alt_slot, code);
  } else {
    g_ops->set_button(m, p + 1, m->capture_index, code);
  }
  finish(m);
}

// Binds an assist action to a stick direction, a single button or a chord of held buttons. Each
// kind has its own range of codes, which settings_pad_label turns back into text.
void assist_pad(LauncherModel* m, const SDL_Event& e) {
  int32_t i = m->capture_index;
  if (e.type == SDL_CONTROLLERAXISMOTION) {
    int32_t v = e.caxis.value;
    if (v > -kStickThreshold && v < kStickThreshold) return;
    // Each axis takes two codes, the even one for negative and the odd one for positive. Axis 1
    // gives 102 or 103.
    launcher_model_set_captured_pad(m, 100 + 2 * e.caxis.axis + (v > 0 ? 1 : 0));
    launcher_model_cancel_capture(m);
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    int32_t button = e.cbutton.button;
    uint32_t mask = g_ops->button_mask((int32_t)e.cbutton.which);
    // Adds the button of this event in case the polled mask doesn't hold it yet. The test against
    // 32 keeps the shift within the mask's width.
    if (button < 32) mask |= 1u << button;
    if (__builtin_popcount(mask) >= 2) {
      // A chord is 1000 plus its mask: buttons 0 and 1 held together give 1000 + 3 = 1003.
      launcher_model_set_captured_pad(m, 1000 + (int32_t)mask);
      launcher_model_cancel_capture(m);
      return;
    }
    // Select alone is passed over for all but one assist action, so it can be held as the start of
    // a chord. Other buttons bind as soon as they are pressed alone.
    if (strcmp(settings_pad_button_label(button), "select") == 0 && i != m->assist_pad_index) return;
    launcher_model_set_captured_pad(m, launcher_model_assist_pad_button_capture_binding(m, i, button));
    launcher_model_cancel_capture(m);
  }
}

void action_pad(LauncherModel* m, const SDL_Event& e) {
  int32_t selected = selected_capture_pad_instance(m);
  int32_t which = e.type == SDL_CONTROLLERAXISMOTION ? (int32_t)e.caxis.which : (int32_t)e.cbutton.which;
  // With a pad selected, events from other pads are dropped. With none selected, these three
  // profiles bind nothing, while the rest listen to every pad.
  if (selected) {
    if (selected != which + 1) return;
  } else if (is(m, "psx") || is(m, "n64") || is(m, "gba")) {
    return;
  }
  int32_t p = player_of(m);
  int32_t i = m->capture_index;
  bool host = host_mode(m);
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    // A press during the wait is used only to see whether the pad is at rest, so a button still
    // held from before can't be bound to this action.
    if (m->capture_wait_release) {
      release_check(m, which);
      return;
    }
    int32_t b = e.cbutton.button;
    if (is(m, "psx")) {
      bool dpad = b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
      // The first four actions each accept only their own d-pad direction, and the later ones
      // refuse the d-pad. Action 2 takes button 11 + 2 = 13, which is left.
      if (i <= 3 ? b != SDL_CONTROLLER_BUTTON_DPAD_UP + i : dpad) return;
    }
    // The host code is the button number plus 1, because 0 means unbound. The slot store has a
    // kind argument for that and takes the number unchanged.
    if (host)
      launcher_model_set_captured_pad(m, b + 1);
    else
      g_ops->set_pad_button_slot(m, p + 1, i, m->capture_alt_slot, 1, b, 0);
    finish(m);
  } else if (e.type == SDL_CONTROLLERBUTTONUP) {
    release_check(m, which);
  } else if (e.type == SDL_CONTROLLERAXISMOTION) {
    if (m->capture_wait_release) {
      release_check(m, which);
      return;
    }
    int32_t v = e.caxis.value, axis = e.caxis.axis;
    if (v > -kStickThreshold && v < kStickThreshold) return;
    // Axes 0 to 3 are the two sticks, which this profile allows only for actions 16 to 23. The
    // triggers, axes 4 and 5, may be bound to any action.
    if (is(m, "psx") && axis <= 3 && (i < 16 || i > 23)) return;
    if (host)
      launcher_model_set_captured_pad(m, 100 + 2 * axis + (v >= 0 ? 1 : 0));
    else
      g_ops->set_pad_button_slot(m, p + 1, i, m->capture_alt_slot, 2, axis, v >= 0 ? 1 : -1);
    finish(m);
  }
}

}  // namespace

// Reading the flag also clears it, so one Escape is reported once, and only to the first caller
// that asks.
bool capture_escape_seen() {
  bool seen = g_escape_seen;
  g_escape_seen = false;
  return seen;
}

void capture_wait_for_release(LauncherModel* m, bool on) {
  if (m) m->capture_wait_release = on ? 1 : 0;
}
bool capture_waiting_for_release(const LauncherModel* m) { return m && m->capture_wait_release; }

// Null brings back the real functions. Only the pointer is kept, so the table must outlive its
// use.
void lng_set_capture_ops(const LngCaptureOps* ops) { g_ops = ops ? ops : &kRealOps; }

// Reads the pad's held buttons instead of waiting for an event, and completes a capture of the
// first four actions when the matching d-pad direction is down.
void capture_psx_button_mask(LauncherModel* m) {
  // The d-pad targets in the order of the PlayStation's first four actions.
  static const int32_t kExpect[4] = {11, 12, 13, 14};
  if (!m || !is(m, "psx") || !m->capturing || !m->capture_pad || m->capture_assist) return;
  int32_t pad = selected_capture_pad_instance(m);
  if (!pad) return;
  if (m->capture_wait_release) {
    // Without this wait, a direction still held from earlier could be taken for the new target.
    if (!g_ops->at_rest(pad - 1)) return;
    m->capture_wait_release = 0;
  }
  int32_t target = m->capture_index;
  if (target < 0 || target > 3) return;
  if (!(g_ops->button_mask(pad - 1) >> kExpect[target] & 1u)) return;
  g_ops->set_pad_button_slot(m, player_of(m) + 1, target, 0, 1, kExpect[target], 0);
  finish(m);
}

// Returns the instance ID plus 1, or 0 if the player has no connected pad. For player source 2 the
// stored pad ID is tried first, and only counts while that pad is connected; after that the stored
// GUID decides. Pads that share a GUID can't be told apart this way, so the first in the list
// wins.
int32_t selected_capture_pad_instance(const LauncherModel* m) {
  if (!m) return 0;
  int32_t p = player_of(m);
  int32_t count = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&count);
  if (m->settings.player_source[p] == 2) {
    int32_t stored = m->settings.player_pad_id[p];
    for (int32_t k = 0; stored > 0 && k < count; k++)
      if (pads[k].instance_id + 1 == stored) return stored;
  }
  const char* guid = m->settings.player_pad_guid[p];
  for (int32_t k = 0; guid[0] && k < count; k++)
    if (strcmp(pads[k].guid, guid) == 0) return pads[k].instance_id + 1;
  return 0;
}

// Hands the event to the handler for its type. While any capture is active the result is true even
// for events that bind nothing, so it doesn't mean that a binding was made.
bool try_capture(LauncherModel* m, const SDL_Event& e) {
  if (!m || (!m->capturing && !m->hotkey_capturing && !m->camera_capturing)) return false;
  switch (e.type) {
    case SDL_KEYDOWN:
      key_down(m, e.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_down(m, e.button);
      break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (!m->capturing || !m->capture_pad) break;
      if (m->capture_assist)
        assist_pad(m, e);
      else
        action_pad(m, e);
      break;
    default:
      break;
  }
  return true;
}

void settings_key_label(int32_t code, char* out, size_t size) {
  if (!out || !size) return;
  if (code < 1) {
    snprintf(out, size, "(unbound)");
  } else if (code >= 513 && code <= 517) {
    snprintf(out, size, "Mouse%d", code - 512);
  } else {
    // Codes past the mouse range, and scancodes that SDL has no name for, end up as "(unbound)".
    const char* name = code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : "";
    snprintf(out, size, "%s", name && name[0] ? name : "(unbound)");
  }
}

// Gives some of SDL's button names their PlayStation form. assist_pad compares the result with
// "select", so changing that word here also changes which button it passes over.
const char* settings_pad_button_label(int32_t button) {
  const char* s = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
  if (!s) return "button";
  static const char* const kRenames[][2] = {
      {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
  for (auto& r : kRenames)
    if (strcmp(s, r[0]) == 0) return r[1];
  return s;
}

void settings_pad_label(int32_t code, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (code >= 1 && code <= 99) {
    snprintf(out, size, "%s", settings_pad_button_label(code - 1));
  } else if (code >= 100 && code <= 999) {
    // Undoes the axis code: 103 / 2 - 50 is axis 1, and an odd code means positive, so the text is
    // "lefty+".
    const char* axis = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)(code / 2 - 50));
    snprintf(out, size, "%s%s", axis ? axis : "axis", code % 2 ? "+" : "-");
  } else if (code >= 1000) {
    // At most 95 characters of names, cut between names.
    size_t cap = size < 96 ? size : 96;
    uint32_t bits = (uint32_t)(code - 1000);
    size_t n = 0;
    for (int b = 0; b < 32; b++) {
      if (!(bits >> b & 1u)) continue;
      const char* name = settings_pad_button_label(b);
      // Every name after the first also needs the three characters of " + ". The check below adds
      // one for the terminator, so a name goes in whole or not at all.
      size_t need = strlen(name) + (n ? 3 : 0);
      if (n + need + 1 > cap) break;
      n += (size_t)snprintf(out + n, cap - n, "%s%s", n ? " + " : "", name);
    }
    // Reached when the mask has no bits, as with code 1000, or when not even the first name fits.
    if (!n) snprintf(out, size, "(unbound)");
  } else {
    snprintf(out, size, "(unbound)");
  }
}
