// Whether the launcher may start the game, the PLAY request carried through the frames until the hand
// over, and the completion checks of the setup wizard.
#include <string.h>

#include "launcher/model/launcher_model.h"

namespace {

// set_rom writes "--" whenever it could not get a size, so this also tells whether the medium
// could be opened.
bool size_known(const LauncherModel* m) { return strcmp(m->media_size_text, "--") != 0; }

bool disc_based(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

// Any state other than 0 and 3 passes here, while the mods and netplay checks below insist on
// state 1.
bool disc_accepted(const LauncherModel* m) {
  return m->disc_verification.state != 0 && m->disc_verification.state != 3;
}

// The upper half of the disc check's further word.
bool disc_check_extra(const LauncherModel* m) { return m->disc_verification.numbers[1] != 0; }

}  // namespace

void launcher_model_launch_request(LauncherModel* m) {
  // Only state 0 takes a request, so pressing PLAY again cannot restart one under way.
  if (m && m->launch_state == 0) m->launch_state = 1;
}

bool launcher_model_launch_announced(const LauncherModel* m) { return m && m->launch_state != 0; }

// Meant to be polled. The first call after a request only moves 1 to 2, so launch_announced holds
// for a pass before the launch. A later call returns true once, as soon as no action is pending,
// and state 3 then keeps it false.
bool launcher_model_launch_due(LauncherModel* m) {
  if (!m) return false;
  if (m->launch_state == 1) {
    m->launch_state = 2;
    return false;
  }
  if (m->launch_state == 2 && m->pending_action == 0) {
    m->launch_state = 3;
    return true;
  }
  return false;
}

void launcher_model_launch_finish(LauncherModel* m, bool ok) {
  // A failed launch returns to 0 so that PLAY can be requested again; after success, state 3
  // blocks further requests.
  if (m) m->launch_state = ok ? 3 : 0;
}

bool launcher_model_can_launch(const LauncherModel* m) {
  if (!m || !m->media_chosen || !size_known(m)) return false;
  // An enabled patch without a file blocks the launch instead of being ignored.
  if (m->rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
  if (disc_based(m)) {
    if (!disc_accepted(m)) return false;
  } else if (launcher_model_rom_has_fingerprint(m) && m->verification != 1) {
    return false;
  }
  if (m->bios_offered && !m->bios_ok) return false;
  if (m->prep_running) return false;
  // During an active netplay session the transfer pak ports are not consulted; the card service
  // must be ready if it can be asked, and no host card slot may block.
  if (m->card_service && m->netplay_on && m->netplay_session_active &&
      m->netplay_session_active(m->netplay_user, const_cast<LauncherModel*>(m))) {
    if (m->card_service_ready && !m->card_service_ready(m->card_service_user, const_cast<LauncherModel*>(m)))
      return false;
    return launcher_model_host_card_blocking_slot(m) == -1;
  }
  return launcher_model_tpak_blocking_port(m) == -1 && launcher_model_host_card_blocking_slot(m) == -1;
}

bool launcher_model_can_finish_setup(const LauncherModel* m) {
  if (!m || m->prep_running || !m->media_chosen || !m->media_path[0]) return false;
  if (m->bios_offered && !m->bios_ok) return false;
  // A set of several discs must be ready in full, whichever disc is selected.
  if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count) return false;
  if (m->setup_required && !m->setup_persisted) return false;
  // Netplay also needs the extra part of the disc check. A cartridge ROM's verification is not
  // looked at here; can_launch does that.
  if (disc_based(m) && (!disc_accepted(m) || (m->netplay_on && !disc_check_extra(m)))) return false;
  return true;
}

void launcher_model_finish_setup(LauncherModel* m) {
  // The conditions are tested again, so a call made too early leaves the wizard open and writes
  // nothing.
  if (!launcher_model_can_finish_setup(m)) return;
  lm_persist_setup_sidecars(m);
  m->setup_open = 0;
  m->status_message[0] = 0;
  m->setup_error[0] = 0;
}

bool launcher_model_can_open_mods(const LauncherModel* m) {
  if (!m || m->quit_requested || m->prep_running) return false;
  if (!disc_based(m)) return true;
  return m->media_chosen && m->media_path[0] && m->disc_verification.state == 1;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
  if (!m || !m->netplay_on) return false;
  if (!disc_based(m)) return true;
  return m->media_chosen && m->disc_verification.state == 1 && disc_check_extra(m) && m->disc_verification.hash[0];
}

// A new message gives true on two calls: the first stores the text and sets the counter to 1, the
// second uses that up, and the third returns false. Clearing setup_error resets both, so the same
// text can be revealed again later.
bool launcher_model_setup_error_reveal(LauncherModel* m) {
  if (!m) return false;
  if (!m->setup_error[0]) {
    m->setup_error_seen[0] = 0;
    m->setup_error_reveals = 0;
    return false;
  }
  if (strcmp(m->setup_error, m->setup_error_seen) == 0) {
    if (m->setup_error_reveals > 0) {
      --m->setup_error_reveals;
      return true;
    }
    return false;
  }
  safe_copy(m->setup_error_seen, sizeof m->setup_error_seen, m->setup_error);
  m->setup_error_reveals = 1;
  return true;
}
