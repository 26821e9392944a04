// The model's side of the controller page: who plays with what, and what the next input binds.
#include "launcher/bindings/input_sources.h"

#include <stdio.h>
#include <string.h>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"

namespace {

// Edits the launcher model for the controller page: each player's input source, pad mode and dead
// zone, the mouse and light-gun options, and the capture that the next input completes. Setting a
// source replaces choices the game does not offer, stores the pad's identity or clears it, and
// then lets the pad mode follow. A begin call sets the shared capture flags, and a set_captured
// call stores a code only while they match its kind. Storing does not end the capture; a cancel
// call or the end of the map-all run does.
const int32_t kMapAllOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// A player number out of range lands on the nearest seat instead of being refused: -1 becomes 0
// and 9 becomes 7.
int32_t clamp_player(int32_t p) { return p < 0 ? 0 : p > 7 ? 7 : p; }
bool is(const LauncherModel* m, const char* id) {
  return m && m->profile && m->profile->id && !strcmp(m->profile->id, id);
}
// Reads the model without a null test, so callers check m first.
bool mouse_offered_psx(const LauncherModel* m) { return m->ps1_mouse_offered && is(m, "psx"); }
bool guncon_offered_psx(const LauncherModel* m) { return m->guncon_offered && is(m, "psx"); }
// With a single player, seats 0 and 1 act as two ports for the same person: the mouse in one,
// another device in the other.
bool mouse_pair(const LauncherModel* m) { return m && mouse_offered_psx(m) && m->players == 1; }

// The limit for starting a capture. It ignores the player's pad mode, unlike button_limit, which
// decides whether a captured code is stored.
int32_t profile_buttons(const LauncherModel* m) {
  if (!m->profile) return 12;
  int32_t n = m->profile->pad_button_count;
  return n < 0 ? 0 : n > 24 ? 24 : n;
}

// The count of the player's current mode replaces the profile's count: a profile of 16 with a
// selected mode of 14 gives 14. The player must already be clamped, since it indexes the settings
// directly.
int32_t button_limit(const LauncherModel* m, int32_t player) {
  if (!m->profile) return 12;
  int32_t n = m->profile->pad_button_count;
  for (int32_t i = 0; m->profile->pad_modes && i < m->profile->pad_mode_count; ++i)
    if (m->profile->pad_modes[i].id == m->settings.player_pad_mode[player]) n = m->profile->pad_modes[i].button_count;
  return n < 0 ? 0 : n > 24 ? 24 : n;
}

bool has_mode_table(const LauncherModel* m) {
  return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// Source 1 forces mode 2 and source 2 forces mode 1; other sources keep the mode they had. Mode 3
// is an explicit choice and survives a source change, and a profile with its own mode table is
// left alone.
void auto_pad_mode(LauncherModel* m, int32_t p) {
  if (!m->pad_modes_offered || !m->multitap_analog_offered || has_mode_table(m)) return;
  if (m->settings.player_pad_mode[p] == 3) return;
  if (m->settings.player_source[p] == 1) m->settings.player_pad_mode[p] = 2;
  if (m->settings.player_source[p] == 2) m->settings.player_pad_mode[p] = 1;
}

void clear_pad(LauncherModel* m, int32_t p) {
  m->pad_instance[p] = 0;
  m->settings.player_pad_id[p] = 0;
  m->pad_display_name[p][0] = 0;
  m->settings.player_pad_guid[p][0] = 0;
}

// Steps 1-3 of setting a source, without the automatic pad mode.
void store_source(LauncherModel* m, int32_t p, int32_t source, int32_t pad_instance, const char* name,
                  const char* guid) {
  // A pointer source the game does not offer falls back to 0, as does a number outside 0..4.
  if (source == 3 && !mouse_offered_psx(m)) source = 0;
  if (source == 4 && !guncon_offered_psx(m)) source = 0;
  if (source < 0 || source > 4) source = 0;
  if (source == 2) {
    // For this profile one pad may sit in one seat only, so other seats holding the same pad are
    // emptied first. The nested call passes source 0 and therefore cannot come back into this
    // branch.
    if (is(m, "snes"))
      for (int32_t o = 0; o < 8; ++o)
        if (o != p && m->settings.player_source[o] == 2 && m->settings.player_pad_id[o] == pad_instance + 1)
          launcher_model_set_source(m, o, 0, 0, nullptr, nullptr);
    m->settings.player_source[p] = 2;
    m->pad_instance[p] = pad_instance;
    // Stored one higher than the instance, so instance 0 becomes 1 and 0 stays free to mean no
    // pad.
    m->settings.player_pad_id[p] = pad_instance + 1;
    // A null name shows as "Gamepad", but an empty one stays empty.
    snprintf(m->pad_display_name[p], sizeof m->pad_display_name[p], "%.63s", name ? name : "Gamepad");
    snprintf(m->settings.player_pad_guid[p], sizeof m->settings.player_pad_guid[p], "%.39s", guid ? guid : "");
  } else {
    m->settings.player_source[p] = source;
    clear_pad(m, p);
  }
}

// Clears the hotkey, camera and assist flags as well, so the next input has a single destination.
void start_capture(LauncherModel* m, int32_t button, int32_t alt, bool pad) {
  m->capturing = 1;
  m->capture_index = button;
  m->capture_alt_slot = alt;
  m->capture_mouse_ok = 1;
  m->capture_pad = pad ? 1 : 0;
  m->camera_capturing = 0;
  m->capture_assist = 0;
  m->hotkey_capturing = 0;
  m->capture_wait_release = 0;
}

// The mask covers actions 0..31 only; a higher action is fixed solely through the flag for all.
// The range test also keeps the shift below the width of the mask.
bool assist_fixed(const LauncherModel* m, int32_t action) {
  return m->assist_all_fixed || (action < 32 && (m->assist_fixed_mask >> action) & 1u);
}

// A shortcut row whose key is not the launcher's to set: fixed by the game, a controller-only table, or
// bound on the Hotkeys panel.
bool assist_key_refused(const LauncherModel* m, int32_t action) {
  return assist_fixed(m, action) || m->shortcuts_controller_only ||
         (action < 32 && (m->shortcut_hotkey_mask >> action) & 1u);
}

// One step of the all-buttons sequence: pad or keyboard by the player's current source.
void map_all_step(LauncherModel* m, int32_t button) {
  int32_t p = clamp_player(m->player_tab);
  // A pad without a GUID counts as keyboard here, so the step waits for a key.
  bool pad = m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0];
  m->map_all_pad = pad ? 1 : 0;
  if (button < profile_buttons(m)) {
    start_capture(m, button, 0, pad);
  } else if (pad && m->capturing) {
    m->capture_pad = 1;
  }
}

}  // namespace

void launcher_model_set_source(LauncherModel* m, int32_t player, int32_t source, int32_t pad_instance,
                               const char* pad_name, const char* pad_guid) {
  if (!m) return;
  int32_t p = clamp_player(player);
  // The source is stored before the mode is adjusted, because auto_pad_mode reads the stored
  // value.
  store_source(m, p, source, pad_instance, pad_name, pad_guid);
  auto_pad_mode(m, p);
}

void launcher_model_set_primary_source(LauncherModel* m, int32_t s, int32_t pad_instance, const char* pad_name,
                                       const char* pad_guid) {
  LauncherSettings& st = m->settings;
  if (mouse_pair(m)) {
    // The mouse already sits in the second seat: choosing it again changes nothing, and choosing
    // another device takes the mouse away.
    if (st.player_source[1] == 3) {
      if (s == 3) return;
      launcher_model_set_source(m, 1, 0, 0, nullptr, nullptr);
    }
    if (s == 3) {
      if (st.player_source[0] == 3) return;
      // Moves the present device to the empty second seat so that the mouse does not overwrite it:
      // sources 2 and 0 become 0 and 2, then 3 and 2.
      if (st.player_source[1] == 0 && st.player_source[0] != 0) swap_seats_0_1(m);
      launcher_model_set_source(m, 0, 3, 0, nullptr, nullptr);
      return;
    }
    launcher_model_set_source(m, 0, s, pad_instance, pad_name, pad_guid);
    // The pad just given to seat 0 leaves seat 1 if it has the same GUID, so one pad does not fill
    // both ports.
    if (s == 2 && pad_guid && *pad_guid && st.player_source[1] == 2 && !strcmp(st.player_pad_guid[1], pad_guid))
      launcher_model_set_source(m, 1, 0, 0, nullptr, nullptr);
    return;
  }
  if (mouse_offered_psx(m) && (s == 3 || s == 4)) {
    st.player_source[0] = s == 3 || guncon_offered_psx(m) ? s : 0;
    clear_pad(m, 0);
    auto_pad_mode(m, 0);
    return;
  }
  // Reached when the PSX mouse is not offered: 3 always ends as 0, and 4 stays only if the light
  // gun is offered.
  if (s == 3 || s == 4) {
    st.player_source[0] = s == 4 && guncon_offered_psx(m) ? 4 : 0;
    clear_pad(m, 0);
    auto_pad_mode(m, 0);
    return;
  }
  launcher_model_set_source(m, 0, s < 0 ? 0 : s, pad_instance, pad_name, pad_guid);
}

void launcher_model_cycle_player_src(LauncherModel* m, int32_t player) {
  if (!m) return;
  int32_t p = clamp_player(player);
  // The order of the tests matters: an unavailable 3 moves on to 4, and an unavailable 4 wraps to
  // 0. With neither offered, 2 goes to 0 in one step.
  int32_t next = (m->settings.player_source[p] + 1) % 5;
  if (next < 0) next = 0;
  if (next == 3 && !mouse_offered_psx(m)) next = 4;
  if (next == 4 && !guncon_offered_psx(m)) next = 0;
  m->settings.player_source[p] = next;
  auto_pad_mode(m, p);
}

// Player 0 gets source 1 whether the mouse is switched on or off; only mouse_enabled carries the
// choice. This is separate from pointer source 3.
void launcher_model_set_mouse_source(LauncherModel* m, int32_t on) {
  if (!m || !m->mouse_offered) return;
  m->settings.player_source[0] = 1;
  clear_pad(m, 0);
  auto_pad_mode(m, 0);
  m->settings.mouse_enabled = on ? 1 : 0;
}

int32_t launcher_model_source_is_pointer(int32_t source) { return source == 3 || source == 4; }
int32_t launcher_model_mouse_source_available(const LauncherModel* m) { return m && mouse_offered_psx(m); }
int32_t launcher_model_guncon_source_available(const LauncherModel* m) { return m && guncon_offered_psx(m); }
int32_t launcher_model_negcon_mode_available(const LauncherModel* m) { return m && m->negcon_offered && is(m, "psx"); }
int32_t launcher_model_mouse_pair_available(const LauncherModel* m) { return mouse_pair(m) ? 1 : 0; }

// Ports count from 1, with 0 for no mouse in either seat, whereas the pad seat below counts from
// 0. A mouse in seat 1 gives port 2 and pad seat 0.
int32_t launcher_model_mouse_pair_port(const LauncherModel* m) {
  if (!mouse_pair(m)) return 0;
  return m->settings.player_source[0] == 3 ? 1 : m->settings.player_source[1] == 3 ? 2 : 0;
}

int32_t launcher_model_mouse_pair_pad_seat(const LauncherModel* m) {
  if (!mouse_pair(m)) return -1;
  return m->settings.player_source[0] == 3 ? 1 : m->settings.player_source[1] == 3 ? 0 : -1;
}

void launcher_model_set_mouse_pair_port(LauncherModel* m, int32_t port) {
  int32_t current = launcher_model_mouse_pair_port(m);
  // With only two ports, moving the mouse to the other one is a swap of the seats. Nothing happens
  // when no mouse is seated.
  if (current == 0 || (port != 1 && port != 2) || port == current) return;
  swap_seats_0_1(m);
}

// Mode, dead zone and pad identity travel with the source. The key and pad codes are not exchanged
// and stay with their seat.
void swap_seats_0_1(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  auto swap_i = [](int32_t& a, int32_t& b) {
    int32_t t = a;
    a = b;
    b = t;
  };
  swap_i(s.player_source[0], s.player_source[1]);
  swap_i(s.player_pad_mode[0], s.player_pad_mode[1]);
  swap_i(s.player_deadzone[0], s.player_deadzone[1]);
  swap_i(m->pad_instance[0], m->pad_instance[1]);
  swap_i(s.player_pad_id[0], s.player_pad_id[1]);
  // These sizes set how much each memcpy moves; they match the 39 and 63 characters plus
  // terminator that store_source writes.
  char guid[40], name[64];
  memcpy(guid, s.player_pad_guid[0], sizeof guid);
  memcpy(s.player_pad_guid[0], s.player_pad_guid[1], sizeof guid);
  memcpy(s.player_pad_guid[1], guid, sizeof guid);
  memcpy(name, m->pad_display_name[0], sizeof name);
  memcpy(m->pad_display_name[0], m->pad_display_name[1], sizeof name);
  memcpy(m->pad_display_name[1], name, sizeof name);
}

void launcher_model_set_pad_mode(LauncherModel* m, int32_t player, int32_t mode) {
  if (!m || !m->pad_modes_offered || !m->multitap_analog_offered) return;
  int32_t p = clamp_player(player);
  // Mode 3 is tested before the mode table, so it can be chosen where offered even if the table
  // does not list it.
  if (mode == 3 && m->negcon_offered && is(m, "psx")) {
    m->settings.player_pad_mode[p] = 3;
    return;
  }
  // With a table, only an id it lists is accepted; an unknown mode leaves the setting unchanged.
  if (has_mode_table(m)) {
    for (int32_t i = 0; i < m->profile->pad_mode_count; ++i)
      if (m->profile->pad_modes[i].id == mode) m->settings.player_pad_mode[p] = mode;
    return;
  }
  if (mode == 3) return;
  // Source 1 accepts mode 2 only, the same mode auto_pad_mode gives it.
  if (m->settings.player_source[p] == 1) {
    if (mode == 2) m->settings.player_pad_mode[p] = 2;
    return;
  }
  m->settings.player_pad_mode[p] = mode < 1 ? 1 : mode > 2 ? 2 : mode;
}

int32_t launcher_model_active_button_count(const LauncherModel* m, int32_t player) {
  return m ? button_limit(m, clamp_player(player)) : 0;
}

void launcher_model_set_deadzone(LauncherModel* m, int32_t player, int32_t percent) {
  if (!m) return;
  m->settings.player_deadzone[clamp_player(player)] = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

int32_t launcher_model_deadzone_delta(LauncherModel* m, int32_t player, int32_t delta) {
  if (!m) return 0;
  // The sum is taken in 64 bits so a huge delta cannot overflow: 15 + 2147483647 ends as 100. The
  // result is always 0, not the new dead zone.
  int64_t v = static_cast<int64_t>(m->settings.player_deadzone[clamp_player(player)]) + delta;
  launcher_model_set_deadzone(m, player, v < 0 ? 0 : v > 100 ? 100 : static_cast<int32_t>(v));
  return 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float v) {
  if (!m) return;
  // The negated comparison also catches NaN, which fails every ordering test and so becomes 0.01.
  m->settings.mouse_sensitivity = !(v >= 0.01f) ? 0.01f : v > 0.5f ? 0.5f : v;
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
  if (m) m->settings.mouse_invert_x = !m->settings.mouse_invert_x;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
  if (m) m->settings.mouse_invert_y = !m->settings.mouse_invert_y;
}

void launcher_model_set_mouse_bind(LauncherModel* m, int32_t button, int32_t input) {
  if (!m || button < 0 || button > 2) return;
  // Negative inputs collapse to -1, leaving one stored value for them all.
  m->settings.mouse_binds[button] = input < 0 ? -1 : input;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float v) {
  if (!m || !m->gyro_offered) return;
  m->settings.gyro_sensitivity = !(v >= 0.25f) ? 0.25f : v > 4.0f ? 4.0f : v;
}

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
  if (!m || !m->zapper_offered) return;
  m->zapper_mouse_on = !m->zapper_mouse_on;
  // With host bindings the state goes into the settings as 1 or -1; otherwise it goes to the
  // binding store, whose call takes both zapper flags together.
  if (m->host_bindings)
    m->settings.zapper_mouse = m->zapper_mouse_on ? 1 : -1;
  else
    launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
  if (!m || !m->zapper_offered) return;
  m->zapper_crosshair_on = !m->zapper_crosshair_on;
  if (m->host_bindings)
    m->settings.zapper_crosshair = m->zapper_crosshair_on ? 1 : -1;
  else
    launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on);
}

// Returns 1 once the capture has started. A refused button returns the profile's button count
// instead, and a null model 0.
int32_t launcher_model_begin_capture(LauncherModel* m, int32_t button) {
  if (!m) return 0;
  int32_t limit = profile_buttons(m);
  if (button < 0 || button >= limit) return limit;
  start_capture(m, button, 0, false);
  return 1;
}

int32_t launcher_model_begin_capture_slot(LauncherModel* m, int32_t button, int32_t slot) {
  if (!m) return 0;
  int32_t limit = profile_buttons(m);
  if (button < 0 || button >= limit) return limit;
  // Any slot other than 1 is taken as the primary slot 0.
  start_capture(m, button, slot == 1 ? 1 : 0, false);
  return 1;
}

int32_t launcher_model_begin_pad_capture(LauncherModel* m, int32_t button) {
  if (!m) return 0;
  int32_t limit = profile_buttons(m);
  if (button < 0 || button >= limit) {
    // Even for a refused button, a capture already running switches to waiting for a pad; its
    // button stays the same.
    if (m->capturing) m->capture_pad = 1;
    return limit;
  }
  start_capture(m, button, 0, true);
  return 1;
}

void launcher_model_begin_map_all(LauncherModel* m) {
  if (!m || !(is(m, "psx") || (is(m, "ps2") && m->profile->bindings_table))) return;
  m->map_all = 1;
  m->map_all_pad = 0;
  m->map_all_step = 0;
  if (profile_buttons(m) == 0) return;
  map_all_step(m, kMapAllOrder[0]);
  m->map_all_pad = 0;  // the start leaves it clear; each advance sets it for its own step
}

void launcher_model_map_all_advance(LauncherModel* m) {
  if (!m || !m->map_all) return;
  // Steps run from 0 to 23, one for each entry of the order table, and the advance after step 23
  // ends the run and its capture.
  m->map_all_step += 1;
  if (m->map_all_step > 23) {
    m->map_all = 0;
    m->map_all_pad = 0;
    m->map_all_step = 0;
    m->capturing = 0;
    m->capture_pad = 0;
    return;
  }
  // The table turns a step into a button: step 3 maps button 3, but step 4 maps button 16. If the
  // profile has only 16 buttons, that step starts no new capture.
  map_all_step(m, kMapAllOrder[m->map_all_step]);
}

void launcher_model_begin_assist_capture(LauncherModel* m, int32_t action, int32_t pad) {
  if (!m || action < 0 || action >= m->assist_count) return;
  // Only key capture is refused for such a row; a pad button can still be captured for it.
  if (!pad && assist_key_refused(m, action)) return;
  m->capturing = 1;
  m->capture_assist = 1;
  m->capture_mouse_ok = 1;
  m->capture_pad = pad ? 1 : 0;
  m->capture_index = action;
  m->capture_alt_slot = 0;
  m->hotkey_capturing = 0;
  m->capture_wait_release = 0;
}

void launcher_model_begin_hk_capture(LauncherModel* m, int32_t hotkey) {
  if (!m || hotkey < 0 || hotkey > 20) return;
  // Dropping the button capture makes the set_captured calls ignore input meant for the hotkey.
  m->capturing = 0;
  m->camera_capturing = 0;
  m->hotkey_capturing = 1;
  m->hotkey_capture_index = hotkey;
}

void launcher_model_begin_camera_capture(LauncherModel* m, int32_t action) {
  if (!m || action < 0 || action > 11) return;
  m->capturing = 0;
  m->capture_pad = 0;
  m->hotkey_capturing = 0;
  m->camera_capturing = 1;
  m->camera_capture_index = action;
}

void launcher_model_set_captured_key(LauncherModel* m, int32_t code) {
  // A key arriving during a pad capture is ignored, and launcher_model_set_captured_pad ignores
  // codes during a key capture.
  if (!m || !m->capturing || m->capture_pad) return;
  int32_t i = m->capture_index;
  if (m->capture_assist) {
    // Refusal is tested again here, since the model's flags may have changed after the capture
    // began.
    if (i >= 0 && i < m->assist_count && !assist_key_refused(m, i)) m->settings.assist_key_codes[i] = code;
    return;
  }
  // The player is taken from the tab open when the code arrives, not from when the capture
  // started.
  int32_t p = clamp_player(m->player_tab);
  if (i >= 0 && i < button_limit(m, p)) m->settings.player_key_codes[p][i] = code;
}

void launcher_model_set_captured_pad(LauncherModel* m, int32_t code) {
  if (!m || !m->capturing || !m->capture_pad) return;
  int32_t i = m->capture_index;
  if (m->capture_assist) {
    if (i >= 0 && i < m->assist_count)
      m->settings.assist_pad_codes[i] = code == 0 && assist_key_refused(m, i) ? -1 : code;
    return;
  }
  int32_t p = clamp_player(m->player_tab);
  if (i >= 0 && i < button_limit(m, p)) m->settings.player_pad_codes[p][i] = code;
}

int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int32_t action, int32_t button) {
  if (!m || button < 0 || button >= 32) return 0;
  // One action takes a bit mask offset by 1000, the others a button number from 1: button 3 gives
  // 1000 + 8 = 1008 or 4. A button outside 0..31 gives 0.
  if (action == m->assist_pad_index) return 1000 + static_cast<int32_t>(1u << button);
  return button + 1;
}

// Ends a map-all run too. Hotkey and camera captures are left running, as they have their own
// cancel calls.
void launcher_model_cancel_capture(LauncherModel* m) {
  if (!m) return;
  m->capture_wait_release = 0;
  m->capturing = 0;
  m->capture_assist = 0;
  m->capture_pad = 0;
  m->map_all = 0;
  m->map_all_pad = 0;
  m->map_all_step = 0;
}

void launcher_model_cancel_hk_capture(LauncherModel* m) {
  if (m) m->hotkey_capturing = 0;
}

void launcher_model_cancel_camera_capture(LauncherModel* m) {
  if (m) m->camera_capturing = 0;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int32_t player) {
  // Does nothing unless the host holds the bindings and defaults are present to copy from.
  if (!m || !m->host_bindings || !m->has_defaults) return;
  int32_t p = clamp_player(player);
  memcpy(m->settings.player_key_codes[p], m->defaults.player_key_codes[p], sizeof m->settings.player_key_codes[p]);
  memcpy(m->settings.player_pad_codes[p], m->defaults.player_pad_codes[p], sizeof m->settings.player_pad_codes[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
  if (!m) return;
  // Fixed rows keep their keys, but the pad codes below are restored for every row, fixed or not.
  if (!m->assist_all_fixed)
    for (int32_t i = 0; i < m->assist_count; ++i)
      if (!assist_fixed(m, i)) m->settings.assist_key_codes[i] = m->assist_default_keys[i];
  memcpy(m->settings.assist_pad_codes, m->assist_default_pads, sizeof m->settings.assist_pad_codes);
}
