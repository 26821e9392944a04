// The Play step and the commit job over a fake mod provider.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "front_harness.h"

namespace {

// Plays the mod provider behind the C function table. Its state is static, so tests must reset it,
// either through Fixture or by calling reset.
struct FakeProvider {
  static int commits;
  static int result;
  static const char* error;
  static std::thread::id commit_thread;
  static int mode;  // 0 return result, 1 throw runtime_error, 2 throw 42, 3 throw empty runtime_error
  // The count and the thread are noted before anything is thrown, so the tests can check them for
  // the throwing modes too.
  static int commit(void*, const char*) {
    commits++;
    commit_thread = std::this_thread::get_id();
    if (mode == 1) throw std::runtime_error("disk full");
    if (mode == 2) throw 42;
    if (mode == 3) throw std::runtime_error("");
    return result;
  }
  static const char* last_error(void*) { return error; }
  static void reset() {
    commits = 0;
    result = 1;
    error = nullptr;
    mode = 0;
  }
  // The zeroed table leaves unrequested slots null and async_commit at 0, which makes the provider
  // synchronous until a test sets it.
  static ZeltraLauncherCModProvider table(bool with_commit, bool with_error) {
    ZeltraLauncherCModProvider p;
    memset(&p, 0, sizeof p);
    if (with_commit) p.commit = commit;
    if (with_error) p.error = last_error;
    return p;
  }
};
int FakeProvider::commits, FakeProvider::result, FakeProvider::mode;
const char* FakeProvider::error;
std::thread::id FakeProvider::commit_thread;

// The member order matters: config is built from dir, info from config and m from info.
struct Fixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  lmtest::Opened m{&info};
  LauncherModPreparation prep;
  Fixture() {
    FakeProvider::reset();
    s_launch_commit = &prep;
  }
  // Runs before the members are destroyed, so the global pointer never refers to a dead prep.
  ~Fixture() { s_launch_commit = nullptr; }
};

// Without a commit function there is nothing to wait for: Play succeeds and sets pending_action to
// 1 in the same call.
TEST(LauncherPlay, NoCommitSlotPlaysAtOnce) {
  Fixture f;
  ZeltraLauncherCModProvider p = FakeProvider::table(false, false);
  f.m->mod_provider = &p;
  EXPECT_TRUE(launch_play_now(f.m.get()));
  EXPECT_EQ(f.m->pending_action, 1);
}

// A failed commit must not start the game: pending_action stays 0, the reason goes to mods_status
// and view becomes 4. A null or empty error text, from the provider or from an exception, is
// replaced by a fixed sentence.
TEST(LauncherPlay, DirectCommitOutcomes) {
  struct Case {
    int mode, result;
    const char* error;
    bool plays;
    const char* status;
  } cases[] = {
      {0, 1, nullptr, true, ""},
      {0, 0, "", false, "The mod operation failed."},
      {0, 0, nullptr, false, "The mod operation failed."},
      {0, 0, "Package broken", false, "Package broken"},
      {1, 0, nullptr, false, "disk full"},
      {2, 0, nullptr, false, "The mod operation raised an exception."},
      {3, 0, nullptr, false, "The mod operation failed."},
  };
  for (const Case& c : cases) {
    Fixture f;
    ZeltraLauncherCModProvider p = FakeProvider::table(true, true);
    f.m->mod_provider = &p;
    // Set after the Fixture is built, because its constructor resets these values.
    FakeProvider::mode = c.mode;
    FakeProvider::result = c.result;
    FakeProvider::error = c.error;
    bool r = launch_play_now(f.m.get());
    EXPECT_EQ(r, c.plays);
    EXPECT_EQ(f.m->pending_action, c.plays ? 1 : 0);
    EXPECT_STREQ(f.m->mods_status, c.status);
    EXPECT_EQ(f.m->view, c.plays ? 0 : 4);
    EXPECT_EQ(FakeProvider::commits, 1);
    // No worker thread for a synchronous provider: the commit ran here.
    EXPECT_EQ(FakeProvider::commit_thread, std::this_thread::get_id());
    EXPECT_FALSE(f.prep.worker.joinable());
  }
}

TEST(LauncherPlay, WithoutThePreparationTheDirectCommitNotesItsError) {
  Fixture f;
  // With no preparation registered, Play still commits directly and reports the failure in the
  // same way.
  s_launch_commit = nullptr;
  ZeltraLauncherCModProvider p = FakeProvider::table(true, true);
  f.m->mod_provider = &p;
  FakeProvider::result = 0;
  FakeProvider::error = "";
  EXPECT_FALSE(launch_play_now(f.m.get()));
  EXPECT_STREQ(f.m->mods_status, "The mod operation failed.");
  EXPECT_EQ(f.m->pending_action, 0);
}

TEST(LauncherPlay, ReportClampsAndStopsAfterCancel) {
  LauncherModCommitJob job;
  EXPECT_EQ(LauncherModCommitJob::report(&job, 1.5f, "half"), 1);
  // A fraction above 1 is stored as -1, not cut to 1; 0.25 below is kept as it is.
  EXPECT_EQ(job.progress, -1.0f);
  EXPECT_STREQ(job.progress_text, "half");
  EXPECT_EQ(LauncherModCommitJob::report(&job, 0.25f, nullptr), 1);
  EXPECT_EQ(job.progress, 0.25f);
  EXPECT_STREQ(job.progress_text, "");
  std::string long_text(1500, 'a');
  // The two bytes form one UTF-8 character at offsets 1022 and 1023, placed across the end of the
  // text buffer. Keeping only the first would leave invalid text, so just the 1022 letters before
  // it remain.
  long_text[1022] = '\xC3';
  long_text[1023] = '\xA9';
  LauncherModCommitJob::report(&job, 0.5f, long_text.c_str());
  EXPECT_EQ(strlen(job.progress_text), 1022u);  // the cut character is left out whole
  job.cancel_requested = true;
  // After a cancel the report returns 0, which tells the provider to stop, and stores nothing:
  // progress stays at the earlier 0.5.
  EXPECT_EQ(LauncherModCommitJob::report(&job, 0.75f, "later"), 0);
  EXPECT_EQ(job.progress, 0.5f);
}

// Exceptions have to be caught inside the worker, as one leaving a thread function ends the
// process. They become the same texts as in a direct commit.
TEST(LauncherPlay, WorkerTextsForThrowsAndFailures) {
  struct Case {
    int mode, result;
    const char* error;
    bool ok;
    const char* text;
  } cases[] = {{0, 1, nullptr, true, ""},
               {0, 0, "", false, "The mod operation failed."},
               {1, 0, nullptr, false, "disk full"},
               {2, 0, nullptr, false, "The mod operation raised an exception."}};
  for (const Case& c : cases) {
    FakeProvider::reset();
    FakeProvider::mode = c.mode;
    FakeProvider::result = c.result;
    FakeProvider::error = c.error;
    LauncherModPreparation job;
    // Queueing only arms the job; the thread starts with start_thread.
    ASSERT_TRUE(job.queue(FakeProvider::commit, FakeProvider::last_error, nullptr, "/x.nes", nullptr));
    EXPECT_TRUE(job.start_requested);
    job.start_thread();
    // The join comes before the checks, so the worker has finished writing the results and the
    // fake's statics.
    job.worker.join();
    EXPECT_TRUE(job.done);
    EXPECT_EQ(job.result_ok, c.ok);
    EXPECT_STREQ(job.error, c.text);
    EXPECT_NE(FakeProvider::commit_thread, std::this_thread::get_id());
  }
}

// An asynchronous Play returns true with pending_action still 0: the job is armed, and the launch
// waits for the commit. The test never starts the thread, hence 0 commits.
TEST(LauncherPlay, SecondPlayWhileAJobRunsArmsNothing) {
  Fixture f;
  ZeltraLauncherCModProvider p = FakeProvider::table(true, true);
  p.async_commit = 1;
  f.m->mod_provider = &p;
  EXPECT_TRUE(launch_play_now(f.m.get()));
  EXPECT_TRUE(f.prep.running);
  EXPECT_TRUE(f.prep.start_requested);
  EXPECT_TRUE(f.prep.launch_after_commit);
  EXPECT_EQ(f.m->pending_action, 0);
  // Cleared by hand so that a second arming would show.
  f.prep.start_requested = false;
  EXPECT_TRUE(launch_play_now(f.m.get()));
  EXPECT_FALSE(f.prep.start_requested);  // not armed again
  EXPECT_FALSE(f.prep.queue(FakeProvider::commit, nullptr, nullptr, "", nullptr));
  EXPECT_EQ(FakeProvider::commits, 0);
}

// Holds copies of the paths, since the pointers need not outlive the call.
struct PrepareCall {
  std::string rom, image;
  int launch;
};
std::vector<PrepareCall> g_prepares;
int g_prepare_result = 0;
int fake_prepare(void*, const char* rom, const char* image, int launch) {
  g_prepares.push_back({rom, image, launch});
  return g_prepare_result;
}
uint64_t fake_revision(void*) { return 7; }

TEST(LauncherPlay, PreparationGetsBothPathsAndTheLaunchFlag) {
  struct Case {
    int prepare_result;
    bool armed;
    int pending;
  } const kCases[] = {{1, false, 1}, {0, true, 0}};
  // A prepare result of 1 means ready, so Play goes ahead at once; 0 means a commit is still
  // needed, so the job is armed and pending_action stays 0.
  for (const Case& c : kCases) {
    Fixture f;
    g_prepares.clear();
    g_prepare_result = c.prepare_result;
    ZeltraLauncherCModProvider p = FakeProvider::table(true, true);
    p.async_commit = 1;
    p.prepare = fake_prepare;
    p.revision = fake_revision;
    f.m->mod_provider = &p;
    EXPECT_TRUE(launch_play_now(f.m.get()));
    const char* rom = launcher_model_effective_rom_path(f.m.get());
    ASSERT_EQ(g_prepares.size(), 1u);
    // A missing ROM path reaches the provider as an empty string, not as null.
    EXPECT_EQ(g_prepares[0].rom, rom ? rom : "");
    EXPECT_EQ(g_prepares[0].image, rom ? rom : "");
    EXPECT_EQ(g_prepares[0].launch, 1);
    EXPECT_EQ(f.prep.running.load(), c.armed);
    EXPECT_EQ(f.m->pending_action, c.pending);
    EXPECT_EQ(f.prep.observed_revision, 7u);
    // Prepared ahead (not for Play): the flag arrives as 0 and the job will not launch.
    g_prepares.clear();
    // No worker ran to end the job, so running is cleared by hand; a job still marked as running
    // would refuse a new one.
    f.prep.running = false;
    // The request answers 1 when ready and 2 when it has armed a commit.
    EXPECT_EQ(f.prep.request(&p, "/g/x.nes", false), c.armed ? 2 : 1);
    ASSERT_EQ(g_prepares.size(), 1u);
    EXPECT_EQ(g_prepares[0].rom, "/g/x.nes");
    EXPECT_EQ(g_prepares[0].image, "/g/x.nes");
    EXPECT_EQ(g_prepares[0].launch, 0);
    if (c.armed) EXPECT_FALSE(f.prep.launch_after_commit);
  }
}

}  // namespace
