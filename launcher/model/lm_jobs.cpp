// Background jobs: one job at a time on a detached worker thread, a progress callback the game's work
// calls, the poll the screens call each frame, and the starters and outcomes of every job kind.
#include <string.h>

#include <mutex>
#include <thread>

#include "launcher/model/launcher_model.h"
#include "mods/zeltra_launcher_cmod.h"

namespace {

// The worker reads only this record: the starter copies the callback, its inputs and the provider in,
// so a model that ends (the launcher window closing) while the job runs is never touched by the worker.
struct LauncherPrepJob {
  // The model that started the job; null means the record is free. It is compared with a model
  // pointer but not dereferenced through the record, so it may outlive the model it names.
  LauncherModel* owner;
  char job_path[512];
  char result_text[512];
  char error_text[640];
  char progress_text[256];
  char tool_arg[512];
  char package_id[96];
  char feature_id[96];
  char resource_id[96];
  char source_path[1024];
  // Stays at -1 until the callback reports a fraction. The poll copies values of zero or more, so
  // a negative one means "no figure".
  float progress;
  int32_t kind;
  int32_t tool_mode;
  int32_t success;
  // Set while an import has filled the record but its worker has not been launched; idle() treats
  // such a record as having no worker on it.
  int32_t start_pending;
  // The worker's last write, made under the lock. The poll reads success, result_text and
  // error_text after it has seen this set, which is why the worker can fill them without holding
  // the lock.
  int32_t done;
  int32_t progress_dirty;
  LauncherPrepareFn plain;
  LauncherPrepareProgressFn with_progress;
  int32_t (*toolchain_ensure)(int32_t, const char*, char*, int32_t, LauncherProgressFn, void*);
  int32_t (*bios_prepare)(const char*, char*, int32_t, LauncherProgressFn, void*);
  // Just the pointer is stored, so the provider and its user_data have to stay valid until the
  // import has finished, even if the model ends first.
  const ZeltraLauncherCModProvider* provider;
};

// The single record every job kind reuses. It has static storage, so a detached worker can keep
// writing to it after the model that started it is gone.
LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;  // constant-initialised: ready before any caller
// One-shot switch: the next start_thread() reports failure and clears it, so the start after that
// one runs normally.
bool g_fail_next_thread = false;

const char* or_default(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// No job may start while this model runs one, nor while a worker of an earlier model (one that ended
// with its job still running) is still at work on the shared record.
bool idle(const LauncherModel* m) {
  // A null model is reported as not idle, so starters that open with !idle(m) get their null check
  // from here.
  if (!m || m->prep_running) return false;
  std::lock_guard<std::mutex> lock(g_prep_lock);
  // Busy means an owner is set, its worker has been launched and done is still 0. A record
  // abandoned between filling and launch (owner set, start_pending 1) counts as free, otherwise a
  // model that ended at that point would block later jobs.
  return !(g_prep_job.owner && !g_prep_job.done && !g_prep_job.start_pending);
}

// Body of the worker thread. It picks the callback by kind, lets it fill the fixed buffers in the
// record and publishes the end through done. The numeric sizes passed along (512 and 640) must
// match the result_text and error_text arrays.
int prep_thread_main(LauncherPrepJob* job) {
  job->result_text[0] = 0;
  job->error_text[0] = 0;
  job->success = 0;
  auto missing = [&](const char* text) { safe_copy(job->error_text, sizeof job->error_text, text); };
  switch (job->kind) {
    case 1:
    case 3:
    case 4:
      // Kinds 1, 3 and 4 share one callback slot because start_job has already put the right
      // function for the kind into with_progress. Here kind just chooses the error text when the
      // slot is empty.
      if (job->with_progress)
        job->success =
            job->with_progress(job->job_path, job->result_text, 512, job->error_text, 640, prep_progress_cb, job);
      else
        missing(job->kind == 1   ? "No rebuild callback."
                : job->kind == 3 ? "No PGO optimize callback."
                                 : "No FMV timing optimize callback.");
      break;
    case 2:
      if (job->toolchain_ensure) {
        // An empty tool_arg is handed over as null, so the callback can tell "no zip given" from a
        // path.
        job->success = job->toolchain_ensure(job->tool_mode, job->tool_arg[0] ? job->tool_arg : nullptr,
                                             job->error_text, 640, prep_progress_cb, job);
        // This callback has no result buffer, so a fixed non-empty text stands in for one on
        // success.
        if (job->success) safe_copy(job->result_text, sizeof job->result_text, "ok");
      } else {
        missing("No toolchain ensure callback.");
      }
      break;
    case 5:
      if (job->bios_prepare) {
        job->success = job->bios_prepare(job->job_path, job->error_text, 640, prep_progress_cb, job);
        if (job->success) safe_copy(job->result_text, sizeof job->result_text, "ok");
      } else {
        missing("No BIOS prepare callback.");
      }
      break;
    case 6:
      // Called without a null check because launcher_model_import_mod_resource refuses to fill the
      // record when the provider or this function is absent. result_text stays empty for this
      // kind, and the poll does not demand one.
      job->success = job->provider->feature_resource_import(job->provider->user_data, job->package_id, job->feature_id,
                                                            job->resource_id, job->source_path, job->job_path,
                                                            prep_progress_cb, job, job->error_text, 640);
      break;
    default:
      // Kind 0 lands here. The callback with progress is preferred, and the plain one is used when
      // the game supplies no other.
      if (job->with_progress)
        job->success =
            job->with_progress(job->job_path, job->result_text, 512, job->error_text, 640, prep_progress_cb, job);
      else if (job->plain)
        job->success = job->plain(job->job_path, job->result_text, 512, job->error_text, 640);
      else
        missing("No prepare callback.");
  }
  // The buffers were filled by callbacks, so both are terminated by force before the poll copies
  // them and treats them as strings.
  job->result_text[sizeof job->result_text - 1] = 0;
  job->error_text[sizeof job->error_text - 1] = 0;
  // Taking the lock for done orders all earlier writes before it: a poll that sees done as 1 under
  // the same lock also sees the finished texts and success.
  std::lock_guard<std::mutex> lock(g_prep_lock);
  job->done = 1;
  return 0;
}

bool start_thread() {
  if (g_fail_next_thread) {
    g_fail_next_thread = false;
    return false;
  }
  // std::thread throws when the system cannot create a thread. Catching it here turns that into a
  // plain false, which launch_thread reports to the player.
  try {
    // Nobody joins the worker. Its end is noticed through done, and the record it gets is global,
    // so closing the window need not wait for it.
    std::thread(prep_thread_main, &g_prep_job).detach();
    return true;
  } catch (...) {
    return false;
  }
}

// Steps 1 to 6 of every start.
void start_job(LauncherModel* m, int32_t kind, const char* path, const char* title, const char* busy) {
  // Wipes the whole record, including owner, done and start_pending, so callers must first know
  // that no worker is using it. Anything specific to one kind has to be written after this call
  // and before launch_thread.
  memset(&g_prep_job, 0, sizeof g_prep_job);
  g_prep_job.owner = m;
  g_prep_job.progress = -1;
  g_prep_job.kind = kind;
  safe_copy(g_prep_job.job_path, sizeof g_prep_job.job_path, path);
  switch (kind) {
    case 0:
      g_prep_job.plain = m->disc_prepare;
      g_prep_job.with_progress = m->disc_prepare_progress;
      break;
    case 1:
      g_prep_job.with_progress = m->rebuild;
      break;
    case 2:
      g_prep_job.toolchain_ensure = m->toolchain_ensure;
      g_prep_job.tool_mode = 0;
      break;
    case 3:
      g_prep_job.with_progress = m->pgo_optimize;
      break;
    case 4:
      g_prep_job.with_progress = m->fmv_timing_optimize;
      break;
    case 5:
      g_prep_job.bios_prepare = m->bios_prepare;
      break;
    default:
      break;
  }
  // Set before the thread exists, so other starters are refused at once; launch_thread takes it
  // back if the thread cannot be created.
  m->prep_running = 1;
  m->prep_spinner = 0;
  m->prep_progress = -1;
  m->setup_error[0] = 0;
  safe_copy(m->prep_title, sizeof m->prep_title, title);
  safe_copy(m->status_message, sizeof m->status_message, busy);
  m->setup_error_seen[0] = 0;
  m->setup_error_reveals = 0;
}

// Starts the worker on a record that is already complete. On failure it undoes the running state
// and leaves a message in setup_error, so callers can test prep_running afterwards to learn
// whether the launch worked.
void launch_thread(LauncherModel* m) {
  if (start_thread()) return;
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // Clearing the owner lets idle() accept a new job; with it left set and done at 0, the record
    // would look busy for good.
    g_prep_job.owner = nullptr;  // nothing runs on the record
  }
  m->prep_running = 0;
  safe_copy(m->setup_error, sizeof m->setup_error, "Failed to start prepare thread.");
  m->status_message[0] = 0;
}

// Ends a failed job's messages: the busy text goes, and the callback's own error is shown unless
// it is null or empty, in which case the fallback is.
void fail(LauncherModel* m, const char* error, const char* fallback) {
  m->status_message[0] = 0;
  safe_copy(m->setup_error, sizeof m->setup_error, or_default(error, fallback));
}

// Makes a pending BIOS change final by forgetting the path to go back to, then saves. Without a
// pending change it does nothing, so success paths can call it freely.
void keep_bios(LauncherModel* m) {
  if (!m->bios_change_pending) return;
  m->bios_change_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_pending_path[0] = 0;
  lm_persist_setup_sidecars(m);
}

void restore_bios(LauncherModel* m) {
  if (m->bios_change_pending) launcher_model_bios_restore(m);
}

// Brings the setup screen back at step 1 when the job asked for it or setup is still required. The
// request flag is cleared either way, so it acts for one job.
void reopen_wizard(LauncherModel* m) {
  if (m->reopen_setup_after_job || m->setup_required) {
    m->setup_open = 1;
    m->setup_step = 1;
  }
  m->reopen_setup_after_job = 0;
}

// Has no idle check of its own. launcher_model_start_rebuild checks first, and outcome() gets here
// after the poll has already released the record and cleared prep_running.
void start_rebuild_now(LauncherModel* m) {
  start_job(m, 1, m->media_path, "", or_default(m->rebuild_busy_text, "Building game\xE2\x80\xA6"));
  launch_thread(m);
}

// Applies a finished job to the model on the polling thread, with g_prep_lock released. That
// matters because it can start another job, and launch_thread takes the same non-recursive lock
// when the start fails.
void outcome(LauncherModel* m, int32_t kind, bool ok, const char* result, const char* error) {
  switch (kind) {
    case 0:
      if (ok) {
        // Comes before the chained rebuild because start_rebuild_now builds from the model's
        // media_path rather than from the result text.
        launcher_model_set_rom(m, result);
        m->setup_error[0] = 0;
        if (m->rebuild_after_disc_prepare && m->rebuild) {
          // Returns before keep_bios, so a pending BIOS change stays pending and the rebuild's own
          // outcome decides whether it is kept or restored.
          start_rebuild_now(m);
          return;
        }
        keep_bios(m);
        m->reopen_setup_after_job = 0;
        m->setup_persisted = 1;
        safe_copy(m->status_message, sizeof m->status_message, or_default(m->disc_ready_text, "Disc ready."));
      } else {
        // Both values are read before run_verify below can change them; the last line of this
        // branch compares the state before and after.
        bool refused_before = m->disc_verification.state == 3;
        bool notice_before = m->keep_verify != 0;
        restore_bios(m);
        fail(m, error, "Disc prepare failed.");
        reopen_wizard(m);
        if (m->profile->disc_based) run_verify(m);
        // The notice is kept if the image ends in state 3 and either was not in that state before
        // or already had the notice. For example, state 3 before and after with keep_verify 0
        // gives 0, while a change from another state to 3 gives 1.
        m->keep_verify = m->disc_verification.state == 3 && (!refused_before || notice_before);
      }
      return;
    case 1:
    case 3:
    case 4: {
      static const char* const kDone[] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
      static const char* const kRestart[] = {"Build complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                             "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                             "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"};
      static const char* const kFailed[] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
      // Maps kinds 1, 3 and 4 to rows 0, 1 and 2 of the three text tables above, so those tables
      // must keep the same order.
      int i = kind == 1 ? 0 : kind == 3 ? 1 : 2;
      const char* own = kind == 1 ? m->build_complete_text : kind == 3 ? m->pgo_complete_text : m->fmv_complete_text;
      if (ok) {
        safe_copy(m->relaunch_exe, sizeof m->relaunch_exe, result);
        keep_bios(m);
        m->reopen_setup_after_job = 0;
        lm_persist_setup_sidecars(m);
        m->setup_persisted = 1;
        safe_copy(m->status_message, sizeof m->status_message, or_default(own, kDone[i]));
        m->setup_error[0] = 0;
        // With a restart requested, the restart text replaces even the game's own completion text,
        // and pending_action asks for the restart; relaunch_exe was filled above from the job's
        // result.
        if (m->restart_after_build) {
          safe_copy(m->status_message, sizeof m->status_message, kRestart[i]);
          m->pending_action = 3;
        }
      } else {
        restore_bios(m);
        fail(m, error, kFailed[i]);
        reopen_wizard(m);
      }
      return;
    }
    case 2:
      m->prep_title[0] = 0;
      if (ok) {
        m->toolchain_ok = 1;
        // Both flags are cleared together, so update_wanted() is false after a successful install
        // and the step can be left.
        m->toolchain_update_available = m->toolchain_update_skipped = 0;
        m->setup_step = 1;
        m->setup_error[0] = 0;
        safe_copy(m->status_message, sizeof m->status_message,
                  "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
      } else {
        fail(m, error, "Toolchain install failed.");
      }
      return;
    case 5:
      m->prep_title[0] = 0;
      if (ok) {
        keep_bios(m);
        launcher_model_refresh_bios_status(m);
        m->setup_error[0] = 0;
        safe_copy(m->status_message, sizeof m->status_message, or_default(m->bios_ready_text, "BIOS ready."));
      } else {
        restore_bios(m);
        fail(m, error, "BIOS prepare failed.");
      }
      // Runs after success as well as failure, unlike the build kinds, where a success just drops
      // the reopen request.
      reopen_wizard(m);
      return;
    case 6:
      m->prep_title[0] = 0;
      m->status_message[0] = 0;
      // An import reports through mods_status instead of setup_error, and neither keeps nor
      // restores a BIOS change.
      safe_copy(m->mods_status, sizeof m->mods_status,
                ok ? "Content imported. Changes apply on PLAY."
                   : or_default(error, "Content import failed; previous selection retained."));
      return;
    default:
      return;
  }
}

}  // namespace

void lm_jobs_fail_next_thread_for_test() { g_fail_next_thread = true; }

// Called by the game's work, on the worker thread, with the record as its opaque pointer. A null
// or empty text keeps the previous one, and a negative fraction leaves the shown progress alone,
// so a call with -1 and a text changes just the message.
void prep_progress_cb(void* job_pointer, float fraction, const char* text) {
  LauncherPrepJob* job = static_cast<LauncherPrepJob*>(job_pointer);
  if (!job) return;
  std::lock_guard<std::mutex> lock(g_prep_lock);
  job->progress = fraction;
  if (text && *text) safe_copy(job->progress_text, sizeof job->progress_text, text);
  job->progress_dirty = 1;
}

// Meant to be called once per frame. It moves the spinner, takes over the latest progress and,
// once the worker is done, releases the record and applies the outcome.
void launcher_model_poll_prepare_disc(LauncherModel* m) {
  if (!m || !m->prep_running) return;
  m->prep_spinner += 0.02f;
  // At 0.02 a call, the spinner goes round in about 50 polls.
  if (m->prep_spinner > 1.0f) m->prep_spinner = 0;
  int32_t kind;
  bool ok;
  char result[512], error[640];
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // The record may still belong to a worker started by an earlier model; its progress and result
    // must not reach this one.
    if (g_prep_job.owner != m) return;
    // Reports are not queued: if several arrive between two polls, the last fraction and the last
    // non-empty text are what the model sees.
    if (g_prep_job.progress_dirty) {
      if (g_prep_job.progress >= 0) m->prep_progress = g_prep_job.progress;
      if (g_prep_job.progress_text[0]) safe_copy(m->status_message, sizeof m->status_message, g_prep_job.progress_text);
      g_prep_job.progress_dirty = 0;
    }
    if (!g_prep_job.done) return;
    kind = g_prep_job.kind > 6 ? 0 : g_prep_job.kind;
    ok = g_prep_job.success != 0;
    // The texts are copied out because outcome() may call start_job, which zeroes the record while
    // the result is still needed.
    memcpy(result, g_prep_job.result_text, sizeof result);
    memcpy(error, g_prep_job.error_text, sizeof error);
    g_prep_job.owner = nullptr;
  }
  m->prep_running = 0;
  m->prep_progress = -1;
  // For these kinds the result is a path the model goes on to use, so a success without one is
  // turned into a failure. Kinds 2 and 5 write "ok" themselves and kind 6 returns no text.
  if (ok && (kind == 0 || kind == 1 || kind == 3 || kind == 4) && !result[0]) ok = false;
  outcome(m, kind, ok, result, error);
}

// First half of an import: it checks the inputs, fills the record and shows the busy state, but
// starts no thread. launcher_model_start_pending_mod_import does that in a later call.
void launcher_model_import_mod_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                                        const char* resource_id, const char* source_path) {
  if (!idle(m) || !m->mod_provider || !m->mod_provider->feature_resource_import) return;
  const char* rom = launcher_model_effective_rom_path(m);
  if (!*rom) {
    safe_copy(m->mods_status, sizeof m->mods_status, "Select your game image before importing content.");
    return;
  }
  // The limits are the sizes of the record's arrays, and strict comparison leaves room for the
  // terminator: an id of 95 characters fits in 96 bytes, one of 96 is refused instead of being cut
  // to a different id.
  bool valid = package_id && feature_id && resource_id && source_path && *source_path && strlen(package_id) < 96 &&
               strlen(feature_id) < 96 && strlen(resource_id) < 96 && strlen(source_path) < 1024 && strlen(rom) < 512;
  if (!valid) {
    safe_copy(m->mods_status, sizeof m->mods_status, "The selected resource path is too long or invalid.");
    return;
  }
  memset(&g_prep_job, 0, sizeof g_prep_job);
  g_prep_job.owner = m;
  g_prep_job.progress = -1;
  g_prep_job.kind = 6;
  g_prep_job.provider = m->mod_provider;
  safe_copy(g_prep_job.job_path, sizeof g_prep_job.job_path, rom);
  safe_copy(g_prep_job.source_path, sizeof g_prep_job.source_path, source_path);
  safe_copy(g_prep_job.package_id, sizeof g_prep_job.package_id, package_id);
  safe_copy(g_prep_job.feature_id, sizeof g_prep_job.feature_id, feature_id);
  safe_copy(g_prep_job.resource_id, sizeof g_prep_job.resource_id, resource_id);
  m->prep_spinner = 0;
  m->prep_progress = -1;
  // The model counts as busy from here on, although no worker exists yet, so no other job can
  // overwrite the filled record.
  m->prep_running = 1;
  m->setup_error[0] = 0;
  safe_copy(m->prep_title, sizeof m->prep_title, "Importing game content");
  safe_copy(m->status_message, sizeof m->status_message, "Checking your files and preparing content...");
  g_prep_job.start_pending = 1;
}

// Second half of an import. It does nothing unless this model owns a record that is still waiting,
// so repeated calls launch one worker.
void launcher_model_start_pending_mod_import(LauncherModel* m) {
  if (!m || !m->prep_running || g_prep_job.owner != m || !g_prep_job.start_pending) return;
  // Cleared before the launch, since idle() would otherwise see the record as free while the
  // worker is using it.
  g_prep_job.start_pending = 0;
  m->setup_error_seen[0] = 0;
  m->setup_error_reveals = 0;
  launch_thread(m);
  // launch_thread reports to setup_error; a failed start is copied to mods_status, where the other
  // import messages go.
  if (!m->prep_running) safe_copy(m->mods_status, sizeof m->mods_status, m->setup_error);
}

void launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
  if (!idle(m) || !(m->disc_prepare || m->disc_prepare_progress) || !path || !*path) return;
  // A path equal to the current one is not set again; a different one becomes the model's image
  // before the job begins, whatever the outcome.
  if (!m->media_path[0] || strcmp(m->media_path, path) != 0) launcher_model_set_rom(m, path);
  lm_persist_setup_sidecars(m);
  start_job(m, 0, path, "", or_default(m->disc_prepare_busy_text, "Preparing disc image\xE2\x80\xA6"));
  launch_thread(m);
}

void launcher_model_start_rebuild(LauncherModel* m) {
  if (!idle(m) || !m->rebuild) return;
  if (!m->media_path[0]) {
    safe_copy(m->setup_error, sizeof m->setup_error, "Select a ROM before rebuilding.");
    return;
  }
  start_rebuild_now(m);
}

void launcher_model_request_pgo_optimize(LauncherModel* m) {
  // Just opens the question; the work starts from the accept call.
  if (m && !m->prep_running && m->pgo_optimize) m->pgo_confirm_open = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
  if (m) m->pgo_confirm_open = 0;
}

void launcher_model_pgo_confirm_accept(LauncherModel* m) {
  // Checked again because a job may have started since the question was opened. In that case the
  // call returns before the flag is cleared, and the question stays open.
  if (!idle(m) || !m->pgo_optimize) return;
  m->pgo_confirm_open = 0;
  if (!m->media_path[0]) {
    safe_copy(m->setup_error, sizeof m->setup_error, "Select a disc image before optimizing FMV.");
    return;
  }
  start_job(
      m, 3, m->media_path, "Optimize FMV Playback",
      or_default(m->pgo_busy_text, "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
  launch_thread(m);
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
  if (m && !m->prep_running && m->fmv_timing_optimize) m->fmv_confirm_open = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
  if (m) m->fmv_confirm_open = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
  // Same order as the FMV optimize accept: a busy model leaves the question open, while a missing
  // image closes it and sets an error.
  if (!idle(m) || !m->fmv_timing_optimize) return;
  m->fmv_confirm_open = 0;
  if (!m->media_path[0]) {
    safe_copy(m->setup_error, sizeof m->setup_error, "Select a disc image before applying FMV timing.");
    return;
  }
  start_job(m, 4, m->media_path, "Apply FMV Timing Opt",
            or_default(m->fmv_busy_text, "Regenerating sources and rebuilding\xE2\x80\xA6"));
  launch_thread(m);
}

namespace {
bool update_wanted(const LauncherModel* m) { return m->toolchain_update_available && !m->toolchain_update_skipped; }
}  // namespace

// Tells whether the toolchain step can be left or acted on. With tools present but an unskipped
// update, no automatic download and no zip, the answer is false until the player picks a zip or
// skips the update.
bool launcher_model_can_advance_toolchain(const LauncherModel* m) {
  if (!m) return false;
  if (!m->toolchain_offered) return true;
  if (m->prep_running) return false;
  if (m->toolchain_ok && !update_wanted(m)) return true;
  return m->toolchain_auto_download || m->toolchain_zip_path[0];
}

void launcher_model_skip_toolchain_update(LauncherModel* m) {
  if (!m || !m->toolchain_offered || !m->toolchain_ok || !m->toolchain_update_available) return;
  m->toolchain_update_skipped = 1;
  m->setup_step = 1;
  m->setup_error[0] = 0;
  safe_copy(m->status_message, sizeof m->status_message,
            "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
}

void launcher_model_start_ensure_toolchain(LauncherModel* m) {
  if (!idle(m)) return;
  if (!m->toolchain_offered) {
    m->toolchain_ok = 1;
    m->setup_step = 1;
    return;
  }
  bool update = update_wanted(m);
  // The host's probe is called when no update is wanted and the tools are not already marked
  // ready. A wanted update passes over this shortcut, since existing tools are then not enough.
  if (!update && (m->toolchain_ok || (m->toolchain_present && m->toolchain_present()))) {
    m->toolchain_ok = 1;
    m->setup_step = 1;
    m->setup_error[0] = 0;
    safe_copy(m->status_message, sizeof m->status_message,
              m->toolchain_use_system ? "Using existing build tools." : "Using existing portable toolchain.");
    return;
  }
  if (!m->toolchain_ensure) {
    safe_copy(m->setup_error, sizeof m->setup_error, "Toolchain install is not available in this build.");
    return;
  }
  // Without automatic download the zip is the one source left, so the job is refused here before
  // the record is touched.
  if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
    safe_copy(m->setup_error, sizeof m->setup_error,
              "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  const char* title = m->toolchain_use_system ? "Checking build tools\xE2\x80\xA6"
                      : update                ? "Updating build tools\xE2\x80\xA6"
                                              : "Installing build tools\xE2\x80\xA6";
  const char* busy = m->toolchain_use_system       ? "Checking for CMake, Ninja, Python 3 and Clang or GCC\xE2\x80\xA6"
                     : !m->toolchain_auto_download ? "Installing toolchain from zip\xE2\x80\xA6"
                     : update                      ? "Downloading toolchain update\xE2\x80\xA6"
                                                   : "Downloading portable cmake/clang\xE2\x80\xA6";
  start_job(m, 2, "", title, busy);
  // Must sit between start_job, which zeroes the record, and launch_thread, after which the worker
  // reads it. Automatic download gives 1 for a first install and 2 for an update; system tools or
  // a zip give 0.
  g_prep_job.tool_mode = m->toolchain_auto_download && !m->toolchain_use_system ? (update ? 2 : 1) : 0;
  // The zip path is passed just for the manual case; otherwise tool_arg stays empty and the worker
  // hands null to the callback.
  if (!m->toolchain_auto_download) safe_copy(g_prep_job.tool_arg, sizeof g_prep_job.tool_arg, m->toolchain_zip_path);
  launch_thread(m);
}

void launcher_model_begin_bios_prepare(LauncherModel* m) {
  // Works on the BIOS path in the settings. If that path is a pending change, the outcome makes it
  // final on success and goes back to the previous one on failure.
  if (!idle(m) || !m->bios_prepare || !m->settings.bios_path[0]) return;
  start_job(m, 5, m->settings.bios_path, or_default(m->bios_prepare_title, "Prepare this BIOS"),
            or_default(m->bios_prepare_busy_text, "Compiling your BIOS for this build\xE2\x80\xA6"));
  launch_thread(m);
}
