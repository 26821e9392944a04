// Rules of the frame loop that need no window: how a run's result is settled, when the gamepad moves
// through the pages, the Saturn profile's pad matching and which dropped files reach a lobby room's
// cartridge library.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <exception>
#include <string>

#include "launcher/bindings/pad_profiles.h"
#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/lobby/np_core.h"
#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_services.h"

namespace {

bool ends_with_ci(const char* text, const char* tail) {
  size_t n = strlen(text), k = strlen(tail);
  return n >= k && strcasecmp(text + n - k, tail) == 0;
}

// A resumed game goes on whatever the commit says; a failure is only logged.
void commit_on_resume(LauncherModel* m) {
  bool ok = false;
  std::string why;
  try {
    ok = mod_commit_launch(m);
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "The mod operation raised an exception.";
  }
  if (ok) return;
  if (why.empty()) why = m->mods_status[0] ? m->mods_status : "The mod operation failed.";
  fprintf(stderr, "[launcher] resuming without the selected mods: %s\n", why.c_str());
}

}  // namespace

int32_t lng_settle_result(LauncherModel* m, bool close_requested) {
  int32_t result = m->pending_action;
  if (close_requested && result == 0) {
    if (m->resume_mode) {
      commit_on_resume(m);
      result = 1;
    } else {
      result = m->setup_open ? 0 : 2;
    }
  }
  if (m->setup_open) result = 0;
  return result;
}

bool lng_logical_display_due(const LauncherPlatform* p) {
  // At a ratio of 1 the SDL back end's own window and drawable sizes are already the logical display.
  return p && p->window && lng_pixel_ratio(p) != 1.0f && p->logical_width > 0 && p->logical_height > 0;
}

bool lng_pad_nav_allowed(const LauncherModel* m, bool job_running, bool armed) {
  return !job_running && !m->capturing && !m->hotkey_capturing && !m->camera_capturing &&
         !lng_controller_walk_active() && armed;
}

void lng_guard_card_exit(LauncherModel* m, uint8_t* close_requested, int32_t* held_action, bool job_idle) {
  const bool unsaved = card_manager_ui::is_open() && (card_manager_ui::card(0).dirty || card_manager_ui::card(1).dirty);
  if (job_idle && unsaved && (*close_requested || m->pending_action != 0)) {
    if (m->pending_action != 0) *held_action = m->pending_action;
    m->pending_action = 0;
    *close_requested = 0;
    card_manager_ui::request_exit();
  }
  if (card_manager_ui::exit_ready()) {
    if (*held_action != 0)
      m->pending_action = *held_action;
    else
      *close_requested = 1;
    *held_action = 0;
  } else if (*held_action != 0 && card_manager_ui::guard_kind() != 4) {
    *held_action = 0;  // "Keep Editing": the way out is dropped with the guard
  }
}

void lng_match_saturn_pads(LauncherModel* m, const LauncherPadInfo* pads, int32_t count) {
  const char* id = m && m->profile ? m->profile->id : nullptr;
  if (!id || (strcasecmp(id, "saturn") != 0 && strcasecmp(id, "sega saturn") != 0)) return;
  int32_t players = m->players < 1 ? 1 : m->players > 8 ? 8 : m->players;
  for (int32_t p = 0; p < players; p++) {
    if (m->settings.player_source[p] != 2) continue;
    const LauncherPadInfo* match = nullptr;
    for (int32_t i = 0; pads && i < count && !match; i++)
      if (pads[i].instance_id + 1 == m->settings.player_pad_id[p]) match = &pads[i];
    m->pad_instance[p] = match ? match->instance_id : 0;
    snprintf(m->pad_display_name[p], sizeof m->pad_display_name[p], "%.63s",
             match ? match->name : launcher_i18n_text("Gamepad disconnected"));
  }
}

bool lng_drop_to_library(LauncherModel* m, const char* path) {
  if (!m || !path || m->view != 7) return false;
  const LauncherCartLibrary* lib = m->cart_library;
  if (!lib || !lib->add_file) return false;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->in_lobby || n->in_lobby(n->user_data) == 0) return false;
  if (lib->refuses_drops && lib->refuses_drops(lib->user_data) != 0) return false;
  // Only battery saves: a short path is no exception.
  if (!ends_with_ci(path, ".sav") && !ends_with_ci(path, ".srm")) return false;
  lib->add_file(lib->user_data, path);
  return true;
}
