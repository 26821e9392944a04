// Opening a model for one launcher run (copy, derive, clamp and normalise what the host hands over,
// choose the image) and committing the settings working copy at the end.
#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <initializer_list>

#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/model/launcher_model.h"

namespace {

// The lower bound is tested first. Callers that derive hi from a count make sure the count is
// above zero, as 0 to -1 would be no range at all.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

bool one_of(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (v == x) return true;
  return false;
}

// Paths are bytes here; the warning only helps when the locale says the bytes are not UTF-8.
void warn_code_page_once() {
  // Limits the warning to one per process, however many models are opened.
  static bool done = false;
  if (done) return;
  done = true;
  const char* codeset = nl_langinfo(CODESET);
  // ANSI_X3.4-1968 is the name glibc gives for plain ASCII in the default "C" locale. A program
  // that never set a locale reports it, so it says nothing about the paths and is left out.
  if (codeset && *codeset && strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0)
    fprintf(stderr, "[launcher] process code set is %s, not UTF-8; paths with non-ASCII characters may not open\n",
            codeset);
}

const char* const kP1Defaults[] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "D", "C", "Enter", "RShift"};

// Brings saved settings into what this game offers. It reads the offered flags and counts in the
// model, so lm_copy_game_info has to run first.
void normalise_settings(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (s.netplay_mode < 0 || s.netplay_mode >= m->netplay_mode_count) s.netplay_mode = 0;
  // The saved disc number counts from 1 and the selection from 0. With three discs, 2 selects
  // index 1, 0 is raised to index 0 and 9 is lowered to index 2; with no discs the index is -1.
  m->selected_disc = m->disc_count == 0 ? -1 : clamp(s.disc_number - 1, 0, m->disc_count - 1);
  // A value outside the list is replaced, not rounded to a neighbour: 120 becomes 50.
  if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  // 30 is one of the interval row's own choices, so a saved 30 stays.
  if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30})) s.rewind_interval = 15;
  if (m->rom_patch_offered) {
    // A patch cannot stay enabled without a path. When patches are not offered at all, the branch
    // below drops the saved path too.
    if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
  } else {
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = 0;
  }
  // These three are emptied on every opening, even when the patch path itself is kept.
  s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
  s.controller_hint = s.controller_hint ? 1 : 0;
  // Anything below 1 counts as unset and takes the game's minimum; other values are clamped to the
  // game's range.
  s.fast_forward_speed = s.fast_forward_speed < 1
                             ? m->fast_forward_min
                             : clamp(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
  if (m->sharp_filter_offered) {
    s.linear_filtering = s.linear_filtering ? 1 : 0;
    // The two filters exclude each other, and linear wins when both were saved as on.
    if (s.linear_filtering) s.sharp_filter = 0;
  }
  if (m->frame_blend_offered) s.frame_blend = s.frame_blend ? 1 : 0;
  if (m->run_ahead_offered) s.run_ahead = clamp(s.run_ahead, 0, 4);
  s.start_sync = m->start_sync_offered && !m->host_owns_settings && s.start_sync > 0 ? 1 : 0;
  memset(s.netplay_launch, 0, sizeof s.netplay_launch);
  s.adaptive_view = m->adaptive_view_offered && s.adaptive_view ? 1 : 0;
  // Negative means off, while 0 and above mean on, so zeroed settings start with the cards
  // enabled.
  for (int32_t& e : s.memcard_enabled) e = e < 0 ? 0 : 1;
  safe_copy(m->lobby_ports, sizeof m->lobby_ports, "7777");
  safe_copy(m->public_address, sizeof m->public_address, "Detecting...");
  safe_copy(m->local_address, sizeof m->local_address, "127.0.0.1");
}

// The player's name from the netplay service when the settings have none, and the lobby's name from it.
void player_name(LauncherModel* m, const LauncherGameInfo* g) {
  LauncherSettings& s = m->settings;
  // A saved name takes priority over the account's. netplay_on is relied on here to mean that g
  // and its netplay table exist.
  if (!s.player_name[0] && m->netplay_on && g->netplay->account_name) {
    const char* name = g->netplay->account_name(g->netplay->user_data);
    safe_copy(s.player_name, sizeof s.player_name, name);
  }
  // "Ann" gives "Ann's Lobby"; with no name the lobby name is left as it was.
  if (s.player_name[0]) snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", s.player_name);
}

void assist_defaults(LauncherModel* m, const LauncherGameInfo* g) {
  LauncherSettings& s = m->settings;
  // Both tables are needed; with one alone the other branch is taken.
  if (g && g->assist_default_keys && g->assist_default_pads) {
    for (int32_t i = 0; i < m->assist_count; ++i) {
      m->assist_default_keys[i] = g->assist_default_keys[i];
      m->assist_default_pads[i] = g->assist_default_pads[i];
      // Code 0 counts as not set and takes the game's default, so a binding saved as 0 does not
      // survive reopening.
      if (s.assist_key_codes[i] == 0) s.assist_key_codes[i] = m->assist_default_keys[i];
      if (s.assist_pad_codes[i] == 0) s.assist_pad_codes[i] = m->assist_default_pads[i];
    }
  } else {
    // Without default tables from the game, the saved codes themselves serve as the defaults.
    memcpy(m->assist_default_keys, s.assist_key_codes, sizeof m->assist_default_keys);
    memcpy(m->assist_default_pads, s.assist_pad_codes, sizeof m->assist_default_pads);
  }
}

void pad_modes(LauncherModel* m) {
  if (!m->pad_modes_offered) return;
  LauncherSettings& s = m->settings;
  const LauncherSystemProfile* p = m->profile;
  for (int32_t i = 0; i < 8; ++i) {
    int32_t& mode = s.player_pad_mode[i];
    // Without this offer there is no choice per player, so all eight entries are overwritten with
    // the game's default mode.
    if (!m->multitap_analog_offered) {
      mode = m->default_pad_mode;
      continue;
    }
    // Mode 3 is valid just on the psx profile with negcon offered. It is turned into 1 before the
    // list check, which may still replace it.
    if (mode == 3 && !(strcmp(p->id, "psx") == 0 && m->negcon_offered)) mode = 1;
    if (p->pad_modes && p->pad_mode_count > 0) {
      bool known = false;
      for (int32_t k = 0; k < p->pad_mode_count; ++k) known |= p->pad_modes[k].id == mode;
      // A mode the profile does not list falls back to the first one listed, so the order of that
      // table matters.
      if (!known) mode = p->pad_modes[0].id;
    } else {
      if (mode == 0) mode = 1;
      // Comes last on purpose: source 1 forces mode 2 over whatever was saved or set just above.
      if (s.player_source[i] == 1) mode = 2;
    }
  }
}

void display_ranges(LauncherModel* m, const LauncherGameInfo* g) {
  LauncherSettings& s = m->settings;
  if (m->aspect_labels && m->aspect_count > 0) {
    s.display_aspect = clamp(s.display_aspect, 0, m->aspect_count - 1);
  } else if (m->aspect_modes) {
    // Bit v of aspect_modes says whether aspect v is allowed. With the mask at 2 (bit 1), a saved
    // 2 becomes 1; with the mask at 4, a saved 1 becomes 0 and a saved 2 stays.
    int32_t v = s.display_aspect;
    if (v < 1)
      s.display_aspect = 0;
    else if (v <= 2 && (m->aspect_modes & (1 << v)))
      s.display_aspect = v;
    else
      s.display_aspect = (m->aspect_modes & 2) && v != 1 ? 1 : 0;
  }
  s.display_layout = m->display_layout_count > 0 ? clamp(s.display_layout, 0, m->display_layout_count - 1) : 0;
  if (m->window_size_offered && !one_of(s.window_size, {960, 1280, 1600, 1920})) s.window_size = 960;
  if (m->internal_resolution_offered) s.supersampling = clamp(s.supersampling, 1, 4);
  launcher_model_apply_internal_resolution_settings(m);
  launcher_model_apply_renderer_settings(m);
  if (m->screen_kind_offered) s.screen_kind = clamp(s.screen_kind, 0, launcher_model_screen_kind_count(m) - 1);
  if (m->texture_filter_offered) s.texture_filter = launcher_model_normalize_texture_filter(m, s.texture_filter);
  // Out-of-range values go to 4, the top choice, and not to the nearest one.
  if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  if (m->interp_fps_offered) {
    static const int32_t kTargets[] = {90, 120, 144, 165, 240, 360};
    bool allowed = false;
    // Each step of refresh_class from 2 up admits one more target: class 2 allows 90, class 4
    // allows 90, 120 and 144. A saved rate above that is switched to 0.
    for (int32_t i = 0; i < 6 && i + 2 <= m->refresh_class; ++i) allowed |= s.interp_fps == kTargets[i];
    if (!allowed) s.interp_fps = 0;
  }
  // The fourth choice exists just when the VRR mode is offered; a saved 4 without it goes back to
  // 1.
  if (m->vsync_offered && (s.vsync < 1 || s.vsync > (m->vsync_vrr_offered ? 4 : 3))) s.vsync = 1;
  s.language = m->language_count > 0 ? clamp(s.language, 0, m->language_count - 1) : 0;
  if (m->deadzone_steps) {
    // Integer division rounds down to a multiple of 5 before clamping, so 23 becomes 20 and 70
    // becomes 50. The first player's value is then used for both.
    int32_t d = clamp(s.player_deadzone[0] / 5 * 5, 0, 50);
    s.player_deadzone[0] = s.player_deadzone[1] = d;
  }
  if (m->mouse_offered) {
    // Zero or less is read as "never set up" and fills in the whole mouse group, including the
    // first player's source. A positive value keeps the other mouse settings and has just its
    // range limited.
    if (s.mouse_sensitivity <= 0) {
      s.player_source[0] = 1;
      s.mouse_enabled = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_binds[0] = 0, s.mouse_binds[1] = 2, s.mouse_binds[2] = -1;
    } else {
      s.mouse_sensitivity = clampf(s.mouse_sensitivity, 0.01f, 0.5f);
    }
  }
  if (m->gyro_offered) s.gyro_sensitivity = s.gyro_sensitivity > 0 ? clampf(s.gyro_sensitivity, 0.25f, 4.0f) : 1.0f;
  // 0 stands for unset and gives 8, whereas other values are clamped, so -3 gives 1 and 20 gives
  // 16.
  if (m->profile->ws_cells_offered) s.ws_cells = s.ws_cells == 0 ? 8 : clamp(s.ws_cells, 1, 16);
  (void)g;
}

// The host-fixed flags are copied after the choice, so a fixed image is set like any other.
void choose_image(LauncherModel* m, const char* image_path, const LauncherGameInfo* g) {
  m->rom_fixed = 0;
  if (g && g->rom_fixed) {
    launcher_model_set_rom(m, image_path);
    return;
  }
  char remembered[1024] = "";
  const char* chosen = image_path;
  // An image that opens wins over any remembered one. Otherwise the game's own cache file is
  // tried, then rom.cfg, then disc.cfg, skipping a name already tried as its own; if none answers,
  // the original path is still set.
  if (!lm_opens_for_reading(image_path)) {
    const char* own = m->rom_cache_path ? m->rom_cache_path : "rom.cfg";
    if (lm_try_cached_rom_name(own, remembered) ||
        (!lm_same_cache_name(own, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", remembered)) ||
        (!lm_same_cache_name(own, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", remembered)))
      chosen = remembered;
  }
  launcher_model_set_rom(m, chosen);
}

}  // namespace

// Opens a model in a fixed order: game info first, since the later steps read its flags, then
// settings, ranges, image, cards and BIOS state, and last the decision whether to open setup.
void launcher_model_init(LauncherModel* m, const LauncherSettings* settings, const LauncherGameInfo* g,
                         const char* image_path) {
  if (!m) return;
  // Everything starts at zero, so with null settings the steps below work on zeroed values and
  // supply the defaults.
  memset(m, 0, sizeof *m);
  warn_code_page_once();
  lm_copy_game_info(m, g);
  if (settings) m->settings = *settings;
  normalise_settings(m);
  player_name(m, g);
  assist_defaults(m, g);
  // Players and the room size follow the profile (the copy already applied its limit).
  pad_modes(m);
  launcher_model_inspect_tpak_ports(m);
  display_ranges(m, g);
  choose_image(m, image_path, g);
  if (g) {
    m->rom_fixed = g->rom_fixed ? 1 : 0;
    m->rom_fixed_label = g->rom_fixed_label;
    m->rom_fixed_flag = g->rom_fixed_flag ? 1 : 0;
  }
  launcher_model_password_reload(m);
  // Saved card paths go through the setter again, which needs the game's inspect function to be of
  // use; empty slots are passed over.
  if (m->memcard_inspect)
    for (int32_t slot = 0; slot < 2; ++slot)
      if (m->settings.memcard_path[slot][0]) launcher_model_set_memcard_path(m, slot, m->settings.memcard_path[slot]);
  launcher_model_refresh_host_cards(m);
  // Set after the calls above, so messages or states they left behind do not show on the first
  // screen.
  m->view = 0;
  m->pending_action = 0;
  m->launch_state = 0;
  m->setup_open = 0;
  m->prep_progress = -1;
  m->message[0] = m->setup_error[0] = 0;
  // Runs after setup_error is cleared and before launcher_model_bios_missing is asked below.
  launcher_model_refresh_bios_status(m);
  if (m->netplay_autostart && m->netplay_on) {
    m->view = 3;
    m->netplay_view_active = 1;  // the game was told; the next netplay view does not tell it again
    if (m->netplay_started) m->netplay_started(1);
  }
  if (m->prepare_offered) {
    if (m->toolchain_present && m->toolchain_present()) m->toolchain_ok = 1;
    // Setup opens when any of these holds: no image chosen, an image whose size reads "--", a
    // missing BIOS, or a host that requires setup.
    bool needed = !m->media_chosen || strcmp(m->media_size_text, "--") == 0 || launcher_model_bios_missing(m) ||
                  m->setup_required;
    m->setup_open = needed ? 1 : 0;
  }
  // At most 24 slots are labelled, and none when the profile has no button table.
  int32_t slots = m->profile->pad_buttons ? (m->profile->pad_button_count < 24 ? m->profile->pad_button_count : 24) : 0;
  for (int32_t slot = 0; slot < slots; ++slot)
    for (int32_t row = 0; row < 4; ++row)
      safe_copy(m->bind_labels[slot][row], 32, slot < 12 ? kP1Defaults[slot] : "(unbound)");
}

// Hands the edited settings back at the end. out may be null, in which case the cart ROM is still
// persisted.
void launcher_model_commit(LauncherModel* m, LauncherSettings* out) {
  if (!m) return;
  if (out) *out = m->settings;
  lm_persist_cart_rom(m);
}
