// The BIOS path, its check through the game's verifier, the status line, and the tentative change for a
// BIOS that is usable only after a prepare job.
#include <string.h>

#include <filesystem>

#include "launcher/model/launcher_model.h"

namespace {

// Keeps the chosen BIOS path and the flags and status line derived from it in step, all on the
// shared LauncherModel. A requested path is put through the host's verifier, then adopted at once,
// refused, or held as a tentative change until a prepare job can make it usable. While a change is
// tentative, the earlier path is kept so that a restore can bring it back. Adopting and restoring
// both end by recomputing the status and then persisting, in that order. The pipeline helper picks
// the next job, and the small queries near the end derive their answers from the stored flags
// without running the verifier again.
enum class Check { kRan, kFailed, kNoCallback };

// The verifier that takes the medium wins over the plain one. With neither, the result is
// kNoCallback and the check stays zeroed, so callers must branch on the result before trusting the
// fields. A zero return from the host becomes kFailed.
Check verify(LauncherModel* m, const char* bios_path, LauncherBiosCheck* check) {
  memset(check, 0, sizeof *check);
  const char* media = m->media_chosen ? m->media_path : "";
  int32_t ran;
  if (m->bios_verify)
    ran = m->bios_verify(m->bios_user, bios_path, media, check);
  else if (m->bios_verify_plain)
    ran = m->bios_verify_plain(bios_path, check);
  else
    return Check::kNoCallback;
  // The host fills this buffer, so the terminator is forced before anything here reads it as a
  // string, even after a failed run.
  check->message[sizeof check->message - 1] = 0;
  return ran ? Check::kRan : Check::kFailed;
}

void status(LauncherModel* m, const char* text) { safe_copy(m->bios_status, sizeof m->bios_status, text); }

// The full path as the launcher stores it: lexical, kept when 1..259 characters, else the text as given.
void absolute(const char* path, char out[512]) {
  // Null or empty input leaves an empty result, which the callers treat as "no BIOS file chosen".
  // The file need not exist: "/a/b/../c.bin" becomes "/a/c.bin" by text alone, and a result of 260
  // characters falls back to the path as given.
  out[0] = 0;
  if (!path || !*path) return;
  std::error_code ec;
  std::string full = std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal().string();
  safe_copy(out, 512, !ec && !full.empty() && full.size() <= 259 ? full.c_str() : path);
}

void clear_change(LauncherModel* m) {
  m->bios_pending_path[0] = 0;
  m->bios_change_pending = 0;
  m->bios_previous_path[0] = 0;
}

// Step 4 of the refresh: the chosen file itself.
void check_path(LauncherModel* m) {
  LauncherBiosCheck c;
  switch (verify(m, m->settings.bios_path, &c)) {
    case Check::kNoCallback: {
      // Without a verifier, being able to open the file is the whole test.
      FILE* f = lm_open_regular_utf8(m->settings.bios_path);
      if (f) {
        fclose(f);
        m->bios_ok = 1;
      } else {
        status(m, "BIOS file not found.");
      }
      return;
    }
    case Check::kFailed:
      status(m, "BIOS verification failed.");
      return;
    case Check::kRan:
      m->bios_not_needed = c.not_needed ? 1 : 0;
      // A medium that needs no BIOS counts as fine whatever the file is: usable 0 with not_needed
      // 1 still gives bios_ok 1.
      m->bios_ok = c.usable || c.not_needed;
      m->bios_recognised = c.recognised ? 1 : 0;
      m->bios_needs_regen = c.needs_regen ? 1 : 0;
      status(m, c.message);
      return;
  }
}

// Makes a path the settled choice. The pending fields are emptied too, so a later restore has no
// tentative change to undo.
void adopt(LauncherModel* m, const char* path) {
  safe_copy(m->settings.bios_path, sizeof m->settings.bios_path, path);
  m->bios_pending_path[0] = 0;
  m->bios_change_pending = 0;
  m->bios_previous_path[0] = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

bool has_disc_prepare(const LauncherModel* m) { return m->disc_prepare || m->disc_prepare_progress; }

// Tries the steps in order: a BIOS prepare job, the toolchain check, then disc preparation, and
// starts at most one job per call. If none can start, a tentative BIOS is rolled back and the
// wizard opens at step 1.
void continue_pipeline(LauncherModel* m, bool from_step_two) {
  if (!from_step_two && !m->prepare_offered) {
    if (m->bios_change_pending) launcher_model_bios_restore(m);
    m->reopen_setup_after_job = 0;
    return;
  }
  m->setup_open = m->bios_confirm_open = m->bios_play_prompt = 0;
  if (m->bios_prepare && m->settings.bios_path[0]) {
    launcher_model_begin_bios_prepare(m);
    return;
  }
  if (m->toolchain_offered) {
    // This only ever raises toolchain_ok; a toolchain already recorded as present is not withdrawn
    // here.
    if (m->toolchain_present && m->toolchain_present()) m->toolchain_ok = 1;
    if (!m->toolchain_ok) {
      // When the wizard reopens at step 0 the tentative BIOS stays in place, so the change can
      // still go on after the toolchain is dealt with.
      if (m->reopen_setup_after_job || m->setup_required) {
        m->setup_open = 1;
        m->setup_step = 0;
        m->reopen_setup_after_job = 0;
      } else if (!m->setup_open && m->bios_change_pending) {
        launcher_model_bios_restore(m);
      }
      return;
    }
  }
  if (m->media_chosen && m->media_path[0] && has_disc_prepare(m)) {
    lm_persist_setup_sidecars(m);
    char path[513];
    safe_copy(path, sizeof path, m->media_path);
    launcher_model_start_prepare_disc(m, path);
    return;
  }
  if (m->bios_change_pending) launcher_model_bios_restore(m);
  m->setup_open = 1;
  m->setup_step = 1;
  m->reopen_setup_after_job = 0;
}

}  // namespace

// Recomputes every BIOS flag from the settings. It may call the verifier twice: first with an
// empty path, to learn whether play is possible without a file, then with the chosen path.
void launcher_model_refresh_bios_status(LauncherModel* m) {
  if (!m) return;
  m->bios_status[0] = 0;
  m->bios_ok = m->bios_recognised = m->bios_needs_regen = m->bios_not_needed = m->bios_refused = 0;
  // The substitute counts as available until a verifier run says otherwise, so it stays 1 with no
  // verifier and also when the probe itself fails.
  m->substitute_bios_ok = 1;
  if (!m->bios_offered) {
    m->bios_ok = 1;
    return;
  }
  bool have_path = m->settings.bios_path[0] != 0;
  LauncherBiosCheck probe;
  switch (verify(m, "", &probe)) {
    case Check::kNoCallback:
      if (!have_path) {
        m->bios_ok = 1;
        status(m, "Using OpenBIOS.");
        return;
      }
      break;
    case Check::kFailed:
      if (!have_path) {
        status(m, "BIOS verification failed.");
        return;
      }
      break;
    case Check::kRan:
      m->substitute_bios_ok = probe.usable || probe.not_needed;
      if (!have_path) {
        m->bios_ok = m->substitute_bios_ok;
        m->bios_not_needed = probe.not_needed ? 1 : 0;
        m->bios_recognised = probe.recognised ? 1 : 0;
        // The verifier's own message comes first. The OpenBIOS text appears only if the substitute
        // is usable and the host gave no bios_name; otherwise the line stays blank.
        status(m, probe.message[0] ? probe.message : m->substitute_bios_ok && !m->bios_name ? "Using OpenBIOS." : "");
        return;
      }
      break;
  }
  check_path(m);
}

void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
  if (!m) return;
  char full[512];
  absolute(path, full);
  adopt(m, full);
}

void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
  if (!m) return;
  char candidate[512];
  absolute(path, candidate);
  // Choosing the current path again, ignoring case, or clearing an already empty one changes
  // nothing and does not rerun the verifier.
  if ((m->settings.bios_path[0] && lps_streq_ci(m->settings.bios_path, candidate)) ||
      (!m->settings.bios_path[0] && !candidate[0]))
    return;
  LauncherBiosCheck c;
  Check ran = verify(m, candidate, &c);
  if (ran == Check::kNoCallback || !candidate[0]) {
    adopt(m, candidate);
    return;
  }
  // A failed run is recast as usable 0, needs_regen 1. That skips both the adopt and the refuse
  // branches below, so the file becomes a pending choice.
  if (ran == Check::kFailed) {
    c.usable = 0;
    c.needs_regen = 1;
    safe_copy(c.message, sizeof c.message, "BIOS verification failed.");
  }
  if (c.usable && !c.needs_regen) {
    adopt(m, candidate);
    return;
  }
  if (!c.usable && !c.needs_regen) {
    status(m, c.message[0] ? c.message : "That file is not a usable BIOS.");
    // The setting keeps its old path here; the flag lasts until the next refresh clears it.
    m->bios_refused = 1;
    return;
  }
  safe_copy(m->bios_pending_path, sizeof m->bios_pending_path, candidate);
  status(m, c.message[0] ? c.message
                         : "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or "
                           "Use OpenBIOS).");
  // With the wizard closed, only the pending path is recorded and the user is asked first. With it
  // open, the setting changes right away as a tentative choice.
  if (!m->setup_open) {
    m->bios_confirm_open = 1;
    return;
  }
  // Saved only for the first tentative pick. Going from A to B and then to C must still restore A,
  // not B.
  if (!m->bios_change_pending) safe_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
  safe_copy(m->settings.bios_path, sizeof m->settings.bios_path, candidate);
  m->bios_change_pending = 1;
  // The refresh wipes the status line, so the text explaining the pending choice is kept and put
  // back if the refresh leaves the line blank.
  char remembered[256];
  safe_copy(remembered, sizeof remembered, m->bios_status);
  launcher_model_refresh_bios_status(m);
  if (!m->bios_status[0]) status(m, remembered);
}

// Turns the pending path into a tentative setting, saving the old one first so that it can be
// restored. If the host offers no preparation, the change is undone at once.
void launcher_model_bios_confirm_accept(LauncherModel* m) {
  if (!m || m->prep_running) return;
  m->bios_confirm_open = 0;
  safe_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
  safe_copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
  m->bios_change_pending = 1;
  launcher_model_refresh_bios_status(m);
  if (!m->prepare_offered) {
    launcher_model_bios_restore(m);
    m->reopen_setup_after_job = 0;
    return;
  }
  continue_pipeline(m, false);
}

// The setting was not touched while the question was open, so dropping the pending path is enough.
// The refresh then replaces the status text written for the rejected file.
void launcher_model_bios_confirm_cancel(LauncherModel* m) {
  if (!m) return;
  m->bios_confirm_open = 0;
  m->bios_pending_path[0] = 0;
  if (m->reopen_setup_after_job) {
    m->reopen_setup_after_job = 0;
    m->setup_open = 1;
  }
  launcher_model_refresh_bios_status(m);
}

// Call this only while a change is pending: it copies bios_previous_path unconditionally, and an
// empty one clears the setting.
void launcher_model_bios_restore(LauncherModel* m) {
  if (!m) return;
  char previous[512];
  safe_copy(previous, sizeof previous, m->bios_previous_path);
  safe_copy(m->settings.bios_path, sizeof m->settings.bios_path, previous);
  clear_change(m);
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

void launcher_model_bios_play_prompt(LauncherModel* m) {
  if (m) m->bios_play_prompt = 1;
}

void launcher_model_bios_play_cancel(LauncherModel* m) {
  if (m) m->bios_play_prompt = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel* m) {
  if (!m) return;
  m->bios_play_prompt = 0;
  // Null becomes an empty path, which is adopted without a confirmation.
  launcher_model_request_bios_path(m, nullptr);
}

void launcher_model_bios_play_generate(LauncherModel* m) {
  if (!m || m->prep_running) return;
  m->bios_play_prompt = 0;
  continue_pipeline(m, false);
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel* m) {
  return m && m->prepare_offered && m->bios_offered && m->settings.bios_path[0] && m->bios_needs_regen;
}

// Null has two meanings: no regeneration is needed, or nothing stands in its way. Callers must
// pair it with launcher_model_setup_needs_bios_regen, as launcher_model_can_start_bios_regen does.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
  if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
  if (m->prep_running) return "Wait for the current job to finish";
  // A BIOS prepare job works from the BIOS file alone, so the disc conditions below do not apply.
  if (m->bios_prepare) return nullptr;
  if (!has_disc_prepare(m)) return "Generate is unavailable (project/SDK not found)";
  if (!m->media_chosen || !m->media_path[0] || strcmp(m->media_size_text, "--") == 0)
    return "Select a disc image first";
  // With three discs and two ready this blocks; a set of one skips the test.
  if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count)
    return "Locate every disc of the set first";
  if (m->profile->disc_based && (m->disc_verification.state == 0 || m->disc_verification.state == 3))
    return "Disc image not accepted";
  return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel* m) {
  return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel* m) {
  if (!launcher_model_can_start_bios_regen(m)) return;
  // Must be recorded before the pipeline runs, because the pipeline closes the wizard.
  if (m->setup_open) m->reopen_setup_after_job = 1;
  if (m->prep_running) return;
  continue_pipeline(m, true);
}

bool launcher_model_bios_applies(const LauncherModel* m) { return m && m->bios_offered && !m->bios_not_needed; }

bool launcher_model_bundled_bios_offered(const LauncherModel* m) { return m && m->substitute_bios_ok; }

// A BIOS that merely needs regenerating does not block, since generating is what makes it usable.
bool launcher_model_setup_bios_blocks_generate(const LauncherModel* m) {
  return m && m->bios_offered && !m->substitute_bios_ok && !m->bios_ok && !m->bios_needs_regen;
}

bool launcher_model_bios_missing(const LauncherModel* m) {
  return m && m->bios_offered && !m->bios_not_needed && !m->bios_ok;
}

// True only when the BIOS is the obstacle. A running job, an absent medium or an unaccepted disc
// gives false, so false alone does not mean that play can start.
bool launcher_model_bios_blocks_play(const LauncherModel* m) {
  if (!m || !m->bios_offered || m->prep_running || !m->media_chosen || strcmp(m->media_size_text, "--") == 0)
    return false;
  if (m->profile->disc_based && (m->disc_verification.state == 0 || m->disc_verification.state == 3)) return false;
  if (!m->settings.bios_path[0]) return false;
  // When the host names its BIOS, a file that is not ok does not block here unless it needs
  // regenerating.
  return m->bios_needs_regen || (!m->bios_name && !m->bios_ok);
}

bool launcher_model_setup_media_confirm_only(const LauncherModel* m) {
  return m && m->prepare_offered && !m->setup_required && has_disc_prepare(m);
}

bool launcher_model_bios_prepare_available(const LauncherModel* m) {
  return m && m->prepare_offered && m->bios_prepare;
}

// A null or empty host text selects the built-in one, as in the two functions below. The result is
// borrowed and must not be freed.
const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
  return m && m->bios_prepare_title && *m->bios_prepare_title ? m->bios_prepare_title : "Prepare this BIOS";
}

const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
  return m && m->bios_prepare_note && *m->bios_prepare_note
             ? m->bios_prepare_note
             : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
               "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
  return m && m->bios_prepare_button && *m->bios_prepare_button ? m->bios_prepare_button : "Prepare BIOS";
}
