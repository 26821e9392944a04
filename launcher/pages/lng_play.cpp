// The Play step: last checks, the mod commit through the provider, and the background commit job for
// providers that commit asynchronously.
#include <stdio.h>
#include <string.h>

#include <exception>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"

// Takes a Play press from the blocking checks to a mod commit and records the outcome in the
// model. launch_play_now either commits on the calling thread or fills the job that
// s_launch_commit points to; queue only stores the request, start_thread runs run_body on a
// worker, and the frame loop joins that worker once done is set. The pointer is borrowed and is
// null outside a launcher run, in which case mod_commit_launch does the commit directly. Results
// travel in plain members published by done, while progress is shared under progress_lock.
LauncherModPreparation* s_launch_commit = nullptr;

namespace {
const char kFailed[] = "The mod operation failed.";

void set_text(char* out, size_t size, const char* text) { lng_set_text(out, size, text); }

const char* message_or_default(const char* what) { return what && *what ? what : kFailed; }

// A null provider, a missing error callback and null or empty text all end in kFailed, so the
// result is never null.
const char* provider_error(const ZeltraLauncherCModProvider* p) {
  const char* e = p && p->error ? p->error(p->user_data) : nullptr;
  return message_or_default(e);
}
}  // namespace

void mod_note_error(LauncherModel* m, const ZeltraLauncherCModProvider* p) {
  set_text(m->mods_status, sizeof m->mods_status, provider_error(p));
}

// Refuses while a job is running or when there is no commit function. rom_path is copied first
// because the copy can throw, and the rest of the job must not be half replaced then.
bool LauncherModCommitJob::queue(int (*commit_fn)(void*, const char*), const char* (*error_fn)(void*), void* user,
                                 const char* path,
                                 int (*with_progress)(void*, const char*, ZeltraLauncherCModProgress, void*)) {
  if (running.load(std::memory_order_acquire) || !commit_fn) return false;
  try {
    rom_path = path ? path : "";
  } catch (const std::exception& e) {
    set_text(error, sizeof error, message_or_default(e.what()));
    return false;
  }
  commit = commit_fn;
  error_text = error_fn;
  user_data = user;
  commit_with_progress = with_progress;
  cancel_requested.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(progress_lock);
    progress_text[0] = 0;
    progress = -1.0f;
  }
  error[0] = 0;
  result_ok = false;
  done.store(false, std::memory_order_release);
  // running goes up before any thread exists, so the loop already treats the job as busy in the
  // time before it acts on start_requested.
  running.store(true, std::memory_order_release);
  start_requested.store(true, std::memory_order_release);
  return true;
}

// The provider calls this on the worker: 0 tells it to stop, 1 to go on.
int LauncherModCommitJob::report(void* context, float fraction, const char* text) {
  auto* job = static_cast<LauncherModCommitJob*>(context);
  if (!job || job->cancel_requested.load(std::memory_order_acquire)) return 0;
  {
    std::lock_guard<std::mutex> lock(job->progress_lock);
    // A fraction of 1.5, or NaN, fails the range test and becomes -1, which draw_preparing shows
    // as a sweep.
    job->progress = (fraction >= 0.0f && fraction <= 1.0f) ? fraction : -1.0f;
    size_t n = lng_utf8_cut(text ? text : "", sizeof job->progress_text - 1);
    memcpy(job->progress_text, text ? text : "", n);
    job->progress_text[n] = 0;
  }
  // Read a second time so that a cancel made during the copy is answered now and not at the next
  // report.
  return job->cancel_requested.load(std::memory_order_acquire) ? 0 : 1;
}

// Exceptions become result_ok false plus a text, because one that leaves a std::thread function
// ends the process.
void LauncherModCommitJob::run_body() {
  try {
    int r = commit_with_progress ? commit_with_progress(user_data, rom_path.c_str(), report, this)
                                 : commit(user_data, rom_path.c_str());
    result_ok = r != 0;
    if (!result_ok) set_text(error, sizeof error, message_or_default(error_text ? error_text(user_data) : nullptr));
  } catch (const std::exception& e) {
    result_ok = false;
    set_text(error, sizeof error, message_or_default(e.what()));
  } catch (...) {
    result_ok = false;
    set_text(error, sizeof error, "The mod operation raised an exception.");
  }
  // Stored last, with release: collect_job loads it with acquire and may then read result_ok and
  // error without a lock.
  done.store(true, std::memory_order_release);
}

// worker must not be joinable here, since assigning over a joinable std::thread terminates the
// program. collect_job joins the old thread before it clears running.
void LauncherModCommitJob::start_thread() {
  start_requested.store(false, std::memory_order_release);
  worker = std::thread([this] { run_body(); });
}

// The worker uses this object, so it has to end first. A plain commit function is not handed the
// cancel flag, so the join then waits for it to return by itself.
LauncherModPreparation::~LauncherModPreparation() {
  if (worker.joinable()) {
    cancel_requested.store(true, std::memory_order_release);
    worker.join();
  }
}

bool LauncherModPreparation::read_revision(void* user, uint64_t (*revision)(void*), uint64_t* out) {
  try {
    *out = revision(user);
    return true;
  } catch (const std::exception& e) {
    set_text(preparation_error, sizeof preparation_error, message_or_default(e.what()));
  } catch (...) {
    set_text(preparation_error, sizeof preparation_error, "The mod preparation callback raised an exception.");
  }
  preparation_failed = true;
  return false;
}

bool LauncherModPreparation::observe(const ZeltraLauncherCModProvider* provider, const char* path, uint64_t revision) {
  try {
    // Copied before the other fields change, so a copy that throws leaves the earlier observation
    // whole.
    observed_rom_path = path ? path : "";
  } catch (const std::exception& e) {
    set_text(preparation_error, sizeof preparation_error, message_or_default(e.what()));
    return false;
  }
  observed_provider = provider;
  observed_revision = revision;
  observed = true;
  preparation_failed = false;
  return true;
}

// Returns 1 when prepare answers 1 and no commit is needed, 2 when a commit was queued, and 3 on
// failure. An answer of 0 from prepare is the one that leads to queue.
int LauncherModPreparation::request(const ZeltraLauncherCModProvider* p, const char* path, bool launch) {
  preparation_error[0] = 0;
  int r = 0;
  try {
    r = p->prepare(p->user_data, path ? path : "", path ? path : "", launch ? 1 : 0);
  } catch (const std::exception& e) {
    set_text(preparation_error, sizeof preparation_error, message_or_default(e.what()));
    preparation_failed = true;
    return 3;
  } catch (...) {
    set_text(preparation_error, sizeof preparation_error, "The mod preparation callback raised an exception.");
    preparation_failed = true;
    return 3;
  }
  if (r == 1) return 1;
  if (r != 0) {
    set_text(preparation_error, sizeof preparation_error, provider_error(p));
    return 3;
  }
  launch_after_commit = launch;
  if (running.load(std::memory_order_acquire) || !p->commit) return 3;
  if (!queue(p->commit, p->error, p->user_data, path, p->commit_with_progress)) return 3;
  return 2;
}

bool mod_commit_launch(LauncherModel* m) {
  if (!m) return true;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (p && p->commit) {
    if (p->commit(p->user_data, launcher_model_effective_rom_path(m)) == 0) {
      mod_note_error(m, p);
      return false;
    }
  }
  if (m->bios_offered && (m->bios_verify || m->bios_verify_plain)) {
    // bios_ok may date from an earlier check, so it is refreshed before it decides.
    launcher_model_refresh_bios_status(m);
    if (!m->bios_ok) {
      set_text(m->mods_status, sizeof m->mods_status, m->bios_status);
      return false;
    }
  }
  return true;
}

// Shows the preparation's own error, or the job's when that is empty. The result is still true if
// a launch is already pending or a job is running.
static bool play_failed(LauncherModel* m, LauncherModPreparation* job) {
  set_text(m->mods_status, sizeof m->mods_status, job->preparation_error[0] ? job->preparation_error : job->error);
  launcher_model_set_view(m, 4);
  if (m->pending_action == 1) return true;
  return job->running.load(std::memory_order_acquire);
}

// True means that a launch is pending or a job is in progress, false that something blocked it.
// The loop passes the answer to launcher_model_launch_finish.
bool launch_play_now(LauncherModel* m) {
  launcher_model_refresh_tpak_files(m);
  if (launcher_model_tpak_blocking_port(m) >= 0) return false;
  launcher_model_refresh_host_cards(m);
  if (launcher_model_host_card_blocking_slot(m) >= 0) return false;
  if (!launcher_model_prepare_rom_patch(m)) {
    if (m->rom_patch_offered && m->settings.rom_patch_enabled) launcher_model_set_view(m, 4);
    return false;
  }
  LauncherModPreparation* job = s_launch_commit;
  if (!job) {
    if (!mod_commit_launch(m)) return false;
    m->pending_action = 1;
    return true;
  }
  if (job->running.load(std::memory_order_acquire)) return true;
  job->preparation_failed = false;
  job->preparation_error[0] = 0;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->commit) {
    m->mods_status[0] = 0;
    m->pending_action = 1;
    return true;
  }
  const char* path = launcher_model_effective_rom_path(m);
  if (!path) path = "";
  // A fixed ROM, or a provider with async_commit 0, is committed right here, and the frame waits
  // for it.
  if (m->rom_fixed || p->async_commit == 0) {
    int r = 0;
    try {
      r = p->commit(p->user_data, path);
    } catch (const std::exception& e) {
      set_text(job->preparation_error, sizeof job->preparation_error, message_or_default(e.what()));
      return play_failed(m, job);
    } catch (...) {
      set_text(job->preparation_error, sizeof job->preparation_error, "The mod operation raised an exception.");
      return play_failed(m, job);
    }
    if (r != 0) {
      m->mods_status[0] = 0;
      m->pending_action = 1;
      return true;
    }
    set_text(job->preparation_error, sizeof job->preparation_error, provider_error(p));
    return play_failed(m, job);
  }
  if (p->prepare && p->revision) {
    uint64_t rev = 0;
    // The observation is stored before the request, so auto_prepare later finds the same provider,
    // path and revision and does not ask again.
    if (!job->read_revision(p->user_data, p->revision, &rev) || !job->observe(p, path, rev)) return play_failed(m, job);
    int r = job->request(p, path, true);
    if (r == 1) {
      m->mods_status[0] = 0;
      m->pending_action = 1;
      return true;
    }
    if (r == 2) return true;
    return play_failed(m, job);
  }
  // Set before queue, because collect_job reads it to turn a successful commit into pending_action
  // 1.
  job->launch_after_commit = true;
  if (job->queue(p->commit, p->error, p->user_data, path, p->commit_with_progress)) return true;
  return play_failed(m, job);
}
