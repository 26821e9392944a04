// The BIOS status and its tentative change, and the background jobs on a real worker thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "launcher_fixture.h"
#include "mods/zeltra_launcher_cmod.h"

namespace {

using lmtest::Opened;

LauncherGameInfo bios_game() {
  LauncherGameInfo g = lmtest::blank_info();
  g.platform = "PLAYSTATION";
  g.bios_offered = 1;
  g.host_keeps_media = 1;
  return g;
}

// A verifier that accepts files named "good", asks preparation for "retail", refuses the rest.
int32_t verifier(void*, const char* bios, const char*, LauncherBiosCheck* c) {
  if (!*bios) {
    c->usable = 1;
    return 1;
  }
  if (strstr(bios, "good")) c->usable = 1, c->recognised = 1;
  if (strstr(bios, "retail")) c->needs_regen = 1;
  return 1;
}

TEST(LauncherBios, StatusWithoutAVerifier) {
  testutil::ScratchDir dir;
  LauncherGameInfo g = bios_game();
  Opened m(&g);
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_status, "Using OpenBIOS.");
  std::string present = dir.file("scph.bin");
  testutil::write_file(present, "bios");
  launcher_model_set_bios_path(m.get(), present.c_str());
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_status, "");
  launcher_model_set_bios_path(m.get(), dir.file("gone.bin").c_str());
  EXPECT_FALSE(m->bios_ok);
  EXPECT_STREQ(m->bios_status, "BIOS file not found.");
  // A named pipe is no BIOS file, and the check never waits on it.
  const std::string pipe = dir.file("pipe.bin");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  launcher_model_set_bios_path(m.get(), pipe.c_str());
  EXPECT_FALSE(m->bios_ok);
  EXPECT_STREQ(m->bios_status, "BIOS file not found.");
}

TEST(LauncherBios, RequestsWithAVerifier) {
  LauncherGameInfo g = bios_game();
  g.bios_verify = verifier;
  Opened m(&g);
  launcher_model_request_bios_path(m.get(), "/b/good.bin");
  EXPECT_STREQ(m->settings.bios_path, "/b/good.bin");
  EXPECT_TRUE(m->bios_ok);
  EXPECT_TRUE(m->bios_recognised);
  // The same file in another case changes nothing, not even the status.
  safe_copy(m->bios_status, sizeof m->bios_status, "marker");
  launcher_model_request_bios_path(m.get(), "/B/GOOD.BIN");
  EXPECT_STREQ(m->bios_status, "marker");
  launcher_model_request_bios_path(m.get(), "/b/junk.bin");
  EXPECT_TRUE(m->bios_refused);
  EXPECT_STREQ(m->bios_status, "That file is not a usable BIOS.");
  EXPECT_STREQ(m->settings.bios_path, "/b/good.bin");
  // Needs preparing outside the wizard: a confirmation; without a pipeline, confirming restores.
  launcher_model_request_bios_path(m.get(), "/b/retail.bin");
  EXPECT_TRUE(m->bios_confirm_open);
  launcher_model_bios_confirm_accept(m.get());
  EXPECT_STREQ(m->settings.bios_path, "/b/good.bin");
  EXPECT_FALSE(m->bios_change_pending);
  // Inside the wizard two picks keep the first previous path.
  m->setup_open = 1;
  launcher_model_request_bios_path(m.get(), "/b/retail1.bin");
  launcher_model_request_bios_path(m.get(), "/b/retail2.bin");
  EXPECT_STREQ(m->settings.bios_path, "/b/retail2.bin");
  EXPECT_STREQ(m->bios_previous_path, "/b/good.bin");
  launcher_model_bios_restore(m.get());
  EXPECT_STREQ(m->settings.bios_path, "/b/good.bin");
  // Clearing it falls back to the substitute.
  launcher_model_bios_play_use_openbios(m.get());
  EXPECT_STREQ(m->settings.bios_path, "");
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_status, "Using OpenBIOS.");
  g.bios_name = "SCPH";
  Opened named(&g);
  EXPECT_STREQ(named->bios_status, "");
}

// A job callback that waits until the test lets it go.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void arm() {
    std::lock_guard<std::mutex> l(mu);
    open = false;
  }
  void release() {
    std::lock_guard<std::mutex> l(mu);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return open; });
  }
};

Latch* g_latch;
Latch* g_latch2;
std::atomic<int> g_stage;
const char* g_result;

// Reports a quarter, stage 1, waits for the first latch, reports "Half way", stage 2, waits for
// the second latch (when set), then answers g_result.
int32_t slow_prepare(const char*, char* result, int32_t size, char*, int32_t, LauncherProgressFn progress, void* job) {
  progress(job, 0.25f, "");
  g_stage = 1;
  g_latch->wait();
  progress(job, -1.0f, "Half way");
  g_stage = 2;
  if (g_latch2) g_latch2->wait();
  snprintf(result, size, "%s", g_result);
  return 1;
}

// Jobs whose worker runs slow_prepare under two latches. They live as long as the program, so a
// worker that a failed test left waiting is let go at the test's end and never waits on freed memory.
Latch first_latch, second_latch;

class SlowJob : public ::testing::Test {
 protected:
  void SetUp() override {
    first_latch.arm();
    second_latch.arm();
    g_latch = &first_latch;
    g_latch2 = nullptr;
    g_stage = 0;
    g_result = "/out/disc.cue";
  }
  void TearDown() override {
    first_latch.release();
    second_latch.release();
  }
  // A disc game whose preparation is slow_prepare.
  static LauncherGameInfo disc_game() {
    LauncherGameInfo g = lmtest::blank_info();
    g.platform = "PLAYSTATION";
    g.prepare_offered = 1;
    g.disc_prepare_progress = slow_prepare;
    g.host_keeps_media = 1;
    return g;
  }
  static void hold_at_stage_two() { g_latch2 = &second_latch; }
  // Until the worker has reached `stage`.
  static void reach(int stage) {
    for (int i = 0; i < 10000 && g_stage != stage; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_stage, stage) << "the worker did not get there";
  }
  // Lets the worker finish and polls until the model has collected the job.
  static void run_until_collected(LauncherModel* m) {
    first_latch.release();
    second_latch.release();
    lmtest::wait_for_job(m);
    EXPECT_FALSE(m->prep_running) << "the job was not collected";
  }
};

TEST_F(SlowJob, ProgressAndCompletion) {
  hold_at_stage_two();
  LauncherGameInfo g = disc_game();
  Opened m(&g);
  launcher_model_start_prepare_disc(m.get(), "/in/disc.cue");
  ASSERT_TRUE(m->prep_running);
  EXPECT_STREQ(m->status_message, "Preparing disc image\xE2\x80\xA6");
  reach(1);
  launcher_model_poll_prepare_disc(m.get());
  EXPECT_FLOAT_EQ(m->prep_progress, 0.25f);
  EXPECT_STREQ(m->status_message, "Preparing disc image\xE2\x80\xA6");  // an empty text moves only the bar
  EXPECT_FLOAT_EQ(m->prep_spinner, 0.02f);
  first_latch.release();
  reach(2);
  launcher_model_poll_prepare_disc(m.get());
  EXPECT_FLOAT_EQ(m->prep_progress, 0.25f);  // a negative fraction leaves the bar alone
  EXPECT_STREQ(m->status_message, "Half way");
  // A second start is refused while the first runs.
  launcher_model_start_prepare_disc(m.get(), "/in/other.cue");
  run_until_collected(m.get());
  EXPECT_STREQ(m->media_path, "/out/disc.cue");
  EXPECT_STREQ(m->status_message, "Disc ready.");
  EXPECT_TRUE(m->setup_persisted);
}

TEST_F(SlowJob, SuccessWithoutAResultFails) {
  g_result = "";
  LauncherGameInfo g = disc_game();
  g.disc_prepare_progress = nullptr;
  g.rebuild = slow_prepare;
  Opened m(&g, "/in/disc.cue");
  launcher_model_start_rebuild(m.get());
  run_until_collected(m.get());
  EXPECT_STREQ(m->setup_error, "Rebuild failed.");
  EXPECT_STREQ(m->status_message, "");
  EXPECT_EQ(m->pending_action, 0);
}

TEST(LauncherJobs, MissingCallbackAndThreadFailure) {
  LauncherGameInfo g = bios_game();
  g.prepare_offered = 1;
  g.toolchain_offered = 1;
  g.toolchain_ensure = nullptr;
  Opened m(&g);
  launcher_model_start_ensure_toolchain(m.get());
  EXPECT_STREQ(m->setup_error, "Toolchain install is not available in this build.");
  g.bios_prepare = [](const char*, char*, int32_t, LauncherProgressFn, void*) -> int32_t { return 1; };
  Opened b(&g);
  safe_copy(b->settings.bios_path, sizeof b->settings.bios_path, "/b/x.bin");
  lm_jobs_fail_next_thread_for_test();
  launcher_model_begin_bios_prepare(b.get());
  EXPECT_FALSE(b->prep_running);
  EXPECT_STREQ(b->setup_error, "Failed to start prepare thread.");
  launcher_model_begin_bios_prepare(b.get());
  lmtest::wait_for_job(b.get());
  EXPECT_STREQ(b->status_message, "BIOS ready.");
}

// The worker reads only the job record: the model may end before the job does (the window closed).
TEST_F(SlowJob, ModelGoneBeforeTheWorkerRuns) {
  g_result = "/out/x";
  LauncherGameInfo g = disc_game();
  {
    Opened m(&g);
    launcher_model_start_prepare_disc(m.get(), "/in/a.cue");
    ASSERT_TRUE(m->prep_running);
  }
  reach(1);
  Opened next(&g);
  launcher_model_start_prepare_disc(next.get(), "/in/b.cue");  // the old worker still holds the record
  EXPECT_FALSE(next->prep_running);
  first_latch.release();
  for (int i = 0; i < 2000; ++i) {
    launcher_model_start_prepare_disc(next.get(), "/in/b.cue");
    if (next->prep_running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(next->prep_running);  // the released latch lets this worker through too
  run_until_collected(next.get());
  EXPECT_STREQ(next->status_message, "Disc ready.");
}

TEST(LauncherJobs, ModResourceImportQueue) {
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  ZeltraLauncherCModProvider provider;
  memset(&provider, 0, sizeof provider);
  g.mod_provider = &provider;
  Opened m(&g);
  launcher_model_import_mod_resource(m.get(), "p", "f", "r", "/src");  // the slot is empty: nothing at all
  EXPECT_STREQ(m->mods_status, "");
  EXPECT_FALSE(m->prep_running);
  provider.feature_resource_import = [](void*, const char*, const char*, const char*, const char* source,
                                        const char* image, ZeltraLauncherCModImportProgress progress, void* job,
                                        char* error, int size) -> int {
    progress(job, 0.5f, "copying");
    if (strstr(source, "bad")) {
      snprintf(error, size, "Not a pack.");
      return 0;
    }
    return strcmp(image, "/g/game.nes") == 0;
  };
  launcher_model_import_mod_resource(m.get(), "p", "f", "r", "/src");
  EXPECT_STREQ(m->mods_status, "Select your game image before importing content.");
  safe_copy(m->media_path, sizeof m->media_path, "/g/game.nes");
  std::string id95(95, 'p'), id96(96, 'p');
  launcher_model_import_mod_resource(m.get(), id96.c_str(), "f", "r", "/src");
  EXPECT_STREQ(m->mods_status, "The selected resource path is too long or invalid.");
  EXPECT_FALSE(m->prep_running);
  launcher_model_import_mod_resource(m.get(), id95.c_str(), "f", "r", "/src");
  ASSERT_TRUE(m->prep_running);
  EXPECT_STREQ(m->prep_title, "Importing game content");
  launcher_model_start_pending_mod_import(m.get());
  lmtest::wait_for_job(m.get());
  EXPECT_STREQ(m->mods_status, "Content imported. Changes apply on PLAY.");
  launcher_model_import_mod_resource(m.get(), "p", "f", "r", "/bad");
  launcher_model_start_pending_mod_import(m.get());
  lmtest::wait_for_job(m.get());
  EXPECT_STREQ(m->mods_status, "Not a pack.");
}

}  // namespace
