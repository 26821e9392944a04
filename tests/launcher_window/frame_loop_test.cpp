// The launcher's frame loop in a real window with GL (run under Xvfb with Mesa: the window label).
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "../support/standin_game_info.h"
#include "launcher/shell/launcher_services.h"

#include "../launcher/launcher_fixture.h"
#include "../launcher_mods/fake_provider.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_script.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Runs the frame loop in a hidden window and checks its result, its cleanup and what reaches it
// from SDL events, mod providers and exceptions. A host frame hook plays the user: it pushes
// events, starts Play or sets flags, then asks for the close. Callbacks that carry no test state
// of their own report through file-level pointers, which have to be set before a run and cleared
// once it is over. In the commit tests the provider works on a job thread while the hook stays on
// the loop's, so what both touch during the run is atomic.
struct Seen {
  int frames = 0;
  // Both positions start outside the window, so an event that never arrived can't pass for one at
  // a real place.
  ImVec2 mouse{-1, -1};
  ImVec2 clicked{-1, -1};
  bool pushed = false;
  uint32_t window_id = 0;
};

class LauncherFrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
    unsetenv("LNG_SCRIPT");
    launcher_platform_set_hidden_window(1);
  }
  void TearDown() override {
    zeltra_launcher_set_host_frame_hook(nullptr, nullptr);
    // Test bodies set these and may leave them set; clearing them here keeps a frame limit or
    // scale out of the next test.
    unsetenv("LNG_SMOKE_FRAMES");
    unsetenv("LNG_FORCE_SCALE");
    if (platform.window) launcher_platform_close(&platform);
    launcher_platform_set_hidden_window(0);
  }
  // Leaves the window open, so a test can still read platform.ui_scale after the loop; TearDown
  // closes it.
  int32_t run() {
    LauncherGameInfo info = standin_game_info();
    std::string config = dir.file("settings.ini");
    info.config_path = config.c_str();
    model.reset(new LauncherModel);
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    launcher_theme_for_game(&theme, "nes");
    EXPECT_TRUE(launcher_platform_open(&platform, "loop", 1100, 880));
    // The id exists only once the window is open, and click_then_close stamps its events with it.
    seen.window_id = SDL_GetWindowID(platform.window);
    return launcher_backend_run(&platform, model.get(), &theme);
  }
  // One run of a small NES launcher whose mods go through `provider`, in a 640x480 window.
  int32_t run_with_provider(ZeltraLauncherCModProvider* provider, const char* window_name) {
    LauncherGameInfo info = lmtest::blank_info();
    info.title = "Gravenhall";
    info.media_noun = "ROM";
    info.theme_id = "nes";
    info.players = 1;
    info.mod_provider = provider;
    std::string config = dir.file("settings.ini");
    info.config_path = config.c_str();
    model.reset(new LauncherModel);
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    launcher_theme_for_game(&theme, "nes");
    if (!launcher_platform_open(&platform, window_name, 640, 480)) {
      // ASSERT macros need a void function, so the failure is recorded by hand and -1 returned,
      // which differs from the 1 and 2 the tests expect of the loop.
      ADD_FAILURE() << "the launcher window did not open";
      return -1;
    }
    const int32_t r = launcher_backend_run(&platform, model.get(), &theme);
    launcher_platform_close(&platform);
    // With the pointer cleared, TearDown won't close the window a second time.
    platform.window = nullptr;
    return r;
  }
  static void count_frames(void* ctx, LauncherModel*, LauncherPlatform*, int32_t phase) {
    if (phase == 1) static_cast<Seen*>(ctx)->frames++;
  }
  static void click_then_close(void* ctx, LauncherModel*, LauncherPlatform* p, int32_t phase) {
    Seen& s = *static_cast<Seen*>(ctx);
    // Pushed once: the flag stops later frames from sending the click again.
    if (phase == 0 && !s.pushed) {
      // A click at drawable (200, 100): SDL's window coordinates are drawable pixels under X11.
      SDL_Event e;
      memset(&e, 0, sizeof e);
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = s.window_id;
      e.motion.x = 200;
      e.motion.y = 100;
      SDL_PushEvent(&e);
      memset(&e, 0, sizeof e);
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.windowID = s.window_id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = SDL_PRESSED;
      e.button.x = 200;
      e.button.y = 100;
      SDL_PushEvent(&e);
      s.pushed = true;
      return;
    }
    if (phase != 1) return;
    ImGuiIO& io = ImGui::GetIO();
    // No release is ever pushed, so the button can stay down on later frames; MouseClickedPos
    // holds the place of the press in either case.
    if (io.MouseClicked[0] || io.MouseDown[0]) s.clicked = io.MouseClickedPos[0];
    s.mouse = io.MousePos;
    // Four frames leave time for the pushed events to pass through the loop before the close.
    if (++s.frames >= 4) p->close_requested = 1;
  }
  LauncherPlatform platform{};
  std::unique_ptr<LauncherModel> model;
  LauncherTheme theme;
  testutil::ScratchDir dir;
  Seen seen;
};

TEST_F(LauncherFrameLoop, SmokeLimitClosesAfterTheThirdFrame) {
  setenv("LNG_SMOKE_FRAMES", "3", 1);
  zeltra_launcher_set_host_frame_hook(count_frames, &seen);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(seen.frames, 3);
  // No commit job may be left behind when the loop returns.
  EXPECT_EQ(s_launch_commit, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// ImGui's own allocations, counted: what a run allocates through ImGui it frees by the time it returns
// (the context's font atlas, with its fonts and pixels, included).
struct ImAllocs {
  // Blocks handed out and not yet freed: two allocations and one release leave 1, and a run
  // without leaks ends at 0.
  long live = 0;
  static void* alloc(size_t n, void* user) {
    static_cast<ImAllocs*>(user)->live++;
    return malloc(n);
  }
  static void release(void* ptr, void* user) {
    // Freeing null is legal but matches no counted allocation, so it must not lower the count.
    if (ptr) static_cast<ImAllocs*>(user)->live--;
    free(ptr);
  }
};

TEST_F(LauncherFrameLoop, ARunFreesWhatItsContextAllocated) {
  ImGuiMemAllocFunc old_alloc;
  ImGuiMemFreeFunc old_free;
  void* old_user;
  // ImGui's allocator functions are global and outlive a context, so the old ones are kept to be
  // put back.
  ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
  ImAllocs counted;
  ImGui::SetAllocatorFunctions(ImAllocs::alloc, ImAllocs::release, &counted);
  setenv("LNG_SMOKE_FRAMES", "2", 1);
  int32_t result = run();
  // Restored before the checks, since counted lives on this stack frame and later ImGui calls must
  // not reach it.
  ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(counted.live, 0);
}

TEST_F(LauncherFrameLoop, ClosingWithoutActionGivesTwo) {
  zeltra_launcher_set_host_frame_hook(click_then_close, &seen);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(model->pending_action, 0);
}

// The click goes in at drawable (200, 100); at scale 2 ImGui must see 200 / 2 = 100 and 100 / 2 =
// 50, for the pointer as well as for the stored click position.
TEST_F(LauncherFrameLoop, ScaledClickReachesLogicalCoordinates) {
  setenv("LNG_FORCE_SCALE", "2", 1);
  zeltra_launcher_set_host_frame_hook(click_then_close, &seen);
  EXPECT_EQ(run(), 2);
  EXPECT_FLOAT_EQ(platform.ui_scale, 2.0f);
  EXPECT_FLOAT_EQ(seen.mouse.x, 100.0f);
  EXPECT_FLOAT_EQ(seen.mouse.y, 50.0f);
  EXPECT_FLOAT_EQ(seen.clicked.x, 100.0f);
  EXPECT_FLOAT_EQ(seen.clicked.y, 50.0f);
}

struct KeySeen {
  int frame = 0;
  int held_frames = 0;
  bool released = false;
};

void key_press(void* ctx, LauncherModel*, LauncherPlatform* p, int32_t phase) {
  KeySeen& k = *static_cast<KeySeen*>(ctx);
  // The count advances in phase 1, so a value of 1 here means that one frame has passed without
  // the key.
  if (phase == 0 && k.frame == 1) {
    // Press and release in one batch, as the automation script sends them.
    for (int down = 1; down >= 0; down--) {
      SDL_Event e;
      memset(&e, 0, sizeof e);
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_SCANCODE_A;
      e.key.keysym.sym = SDLK_a;
      SDL_PushEvent(&e);
    }
  }
  if (phase != 1) return;
  if (ImGui::GetIO().KeysDown[SDL_SCANCODE_A])
    k.held_frames++;
  else if (k.held_frames > 0)
    k.released = true;
  if (++k.frame >= 6) p->close_requested = 1;
}

// Thrown from inside the hook, so the exception starts in the middle of a frame, with the ImGui
// context alive.
void throw_from_the_loop(void*, LauncherModel*, LauncherPlatform*, int32_t phase) {
  if (phase == 1) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
}

// Applied together, press and release would cancel out and ImGui would never see the key. The loop
// has to show it down for exactly one frame and up on a later one.
TEST_F(LauncherFrameLoop, KeyReleasedWithItsPressIsSeenForOneFrame) {
  KeySeen k;
  zeltra_launcher_set_host_frame_hook(key_press, &k);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(k.held_frames, 1);
  EXPECT_TRUE(k.released);
}

TEST_F(LauncherFrameLoop, AnExceptionEndsTheRunClosedWithoutPlay) {
  zeltra_launcher_set_host_frame_hook(throw_from_the_loop, nullptr);
  testing::internal::CaptureStderr();
  int32_t r = run();
  // The capture is ended before any check, so that failure messages go to the real stderr.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 2);
  EXPECT_NE(err.find("[launcher] "), std::string::npos) << err;
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(s_launch_commit, nullptr);
}

struct JobRun {
  int frame = 0;
  int result = 1;
  bool saw_preparing = false;
  std::thread::id commit_thread;
};
// The commit callback ignores its context argument and the text observer has none, so both find
// the current run here.
JobRun* g_job_run = nullptr;

int slow_commit(void*, const char*) {
  g_job_run->commit_thread = std::this_thread::get_id();
  // Keeps the job running over several frames, so the loop has time to draw the preparing text
  // that seen_text looks for.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return g_job_run->result;
}
const char* job_error(void*) { return "The package failed its check."; }
void seen_text(const char* text) {
  if (g_job_run && strcmp(text, "Preparing your game...") == 0) g_job_run->saw_preparing = true;
}

void play_then_wait(void*, LauncherModel* m, LauncherPlatform* p, int32_t phase) {
  if (phase != 1) return;
  JobRun& j = *g_job_run;
  if (++j.frame == 2) {
    EXPECT_TRUE(launch_play_now(m));
  }
  // A cap, so a job that never ends fails the test instead of hanging it.
  if (j.frame > 200) p->close_requested = 1;
  // A successful commit ends the loop by itself with 1. After a failed one the loop stays open on
  // view 4, so the hook has to close it, which gives 2.
  if (j.result == 0 && m->view == 4) p->close_requested = 1;
}

TEST_F(LauncherFrameLoop, AsynchronousCommitRunsAsAJob) {
  // The same run with a commit that succeeds and one that fails; j is new each time, so no counter
  // carries over.
  for (int result : {1, 0}) {
    JobRun j;
    j.result = result;
    g_job_run = &j;
    ZeltraLauncherCModProvider provider;
    memset(&provider, 0, sizeof provider);
    provider.commit = slow_commit;
    provider.error = job_error;
    provider.async_commit = 1;
    zeltra_launcher_set_host_frame_hook(play_then_wait, nullptr);
    launcher_i18n_set_observer(seen_text);
    const int32_t r = run_with_provider(&provider, "job");
    launcher_i18n_set_observer(nullptr);
    g_job_run = nullptr;
    EXPECT_TRUE(j.saw_preparing);
    EXPECT_NE(j.commit_thread, std::this_thread::get_id());
    if (result) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(model->pending_action, 1);
    } else {
      EXPECT_EQ(r, 2);
      EXPECT_STREQ(model->mods_status, "The package failed its check.");
      EXPECT_EQ(model->view, 4);
    }
  }
}

// A provider that commits in steps on the job's thread, asking the launcher after each whether to go on.
struct SteppedCommit {
  // The job's thread writes these while the hook reads steps on the loop's thread, so they are
  // atomic. The plain fields are set before the run or touched by the hook alone.
  std::atomic<int> steps{0};
  std::atomic<bool> committed{false};
  std::atomic<bool> stopped{false};
  int step_limit = 40;  // with a Cancel pressed early, the provider stops long before this
  bool cancel_after_done = false;
  int frame = 0;
};
SteppedCommit* g_stepped = nullptr;

// Asks before each step, so a Cancel stops the work before the next step is counted. The fraction
// is that of the steps already done: 10 of 40 reports 0.25. A full run takes at least 400 ms.
int stepped_commit_progress(void*, const char*, ZeltraLauncherCModProgress progress, void* context) {
  SteppedCommit& s = *g_stepped;
  for (int i = 0; i < s.step_limit; i++) {
    if (!progress(context, (float)i / (float)s.step_limit, "Copying")) {
      s.stopped = true;
      return 0;
    }
    s.steps++;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  s.committed = true;
  // The user presses Cancel just as the last step finished: nothing asks the provider again.
  if (s.cancel_after_done) s_launch_commit->cancel_requested = true;
  return 1;
}
// Fails on purpose: if the launcher took the plain commit although one with progress is present,
// the late-cancel case could not return 1.
int never_plain(void*, const char*) { return 0; }

void cancel_hook(void*, LauncherModel* m, LauncherPlatform* p, int32_t phase) {
  if (phase != 1) return;
  SteppedCommit& s = *g_stepped;
  if (++s.frame == 2) EXPECT_TRUE(launch_play_now(m));
  LauncherModPreparation* job = s_launch_commit;
  // The job pointer is null when no commit is under way, so it is tested before its flags are
  // read.
  if (job && job->running) {
    // Waiting for two steps puts the Cancel in the middle of the work, well short of the limit of
    // 40.
    if (!s.cancel_after_done && s.steps >= 2) job->cancel_requested = true;  // the Cancel button's flag
  }
  if (s.frame > 400) p->close_requested = 1;
  // A canceled commit returns to view 4 and leaves the loop running, so the hook ends it.
  if (m->view == 4) p->close_requested = 1;
}

TEST_F(LauncherFrameLoop, CancelReachesTheProviderAndALateCancelKeepsTheCommit) {
  // First a Cancel during the steps, which must stop the provider and leave nothing committed;
  // then one set after the last progress call, which must not undo a finished commit.
  for (bool after_done : {false, true}) {
    SteppedCommit s;
    s.cancel_after_done = after_done;
    g_stepped = &s;
    ZeltraLauncherCModProvider provider;
    memset(&provider, 0, sizeof provider);
    provider.commit = never_plain;
    provider.commit_with_progress = stepped_commit_progress;
    provider.error = job_error;
    provider.async_commit = 1;
    zeltra_launcher_set_host_frame_hook(cancel_hook, nullptr);
    const int32_t r = run_with_provider(&provider, "cancel");
    g_stepped = nullptr;
    if (!after_done) {
      EXPECT_TRUE(s.stopped) << "the provider never heard of the Cancel";
      EXPECT_FALSE(s.committed);
      EXPECT_LT(s.steps.load(), s.step_limit);
      EXPECT_EQ(r, 2);
      EXPECT_STREQ(model->mods_status, "Preparation canceled.");
      EXPECT_EQ(model->view, 4);
    } else {
      EXPECT_TRUE(s.committed);
      EXPECT_FALSE(s.stopped);
      EXPECT_EQ(r, 1);
      EXPECT_EQ(model->pending_action, 1);
      // A late Cancel must not leave the canceled message behind either.
      EXPECT_STREQ(model->mods_status, "");
    }
  }
}

// A binding option on the Mods page, captured through the loop's own event path: a real click on its
// button, then a key press, and the provider gets the key's token.
struct BindingRun {
  modpages::FakeMods fake;
  // A negative x means the button's text has not been seen yet, and binding_hook won't click until
  // it has.
  ImVec2 button{-1, -1};
  int frame = 0, clicked_at = 0;
  bool keyed = false;
};
BindingRun* g_binding = nullptr;

void binding_seen(const char* text) {
  // The observer runs while the page is being laid out, so ImGui's cursor at that moment is taken
  // as the button's corner.
  if (g_binding && strcmp(text, "(unbound)") == 0) g_binding->button = ImGui::GetCursorScreenPos();
}

// Sends the motion first, so the pointer is already over the target when the press arrives, then
// press and release as one full click.
void push_click(LauncherPlatform* p, ImVec2 at) {
  uint32_t id = SDL_GetWindowID(p->window);
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = (int)at.x;
  e.motion.y = (int)at.y;
  SDL_PushEvent(&e);
  for (int down = 1; down >= 0; down--) {
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = (int)at.x;
    e.button.y = (int)at.y;
    SDL_PushEvent(&e);
  }
}

void binding_hook(void*, LauncherModel* m, LauncherPlatform* p, int32_t phase) {
  if (phase != 1) return;
  BindingRun& b = *g_binding;
  b.frame++;
  if (b.frame == 1) launcher_model_set_view(m, 4);
  // Waits a few frames for the page to settle. The click goes 6 pixels in from the corner, to land
  // inside the button and not on its edge; clicked_at being 0 means not clicked yet.
  if (b.frame > 5 && !b.clicked_at && b.button.x >= 0) {
    push_click(p, ImVec2(b.button.x + 6, b.button.y + 6));
    b.clicked_at = b.frame;
  }
  // The key is sent only once the capture is listening, and only once; an earlier press would not
  // be taken as the binding.
  if (!b.keyed && lng_mod_binding_capture_active()) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(p->window);
    e.key.keysym.scancode = SDL_SCANCODE_A;
    e.key.keysym.sym = SDLK_a;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    b.keyed = true;
  }
  // Ends as soon as the provider was given a value, or after 300 frames if any link in the chain
  // is broken.
  if (!b.fake.option_sets.empty() || b.frame > 300) p->close_requested = 1;
}

TEST_F(LauncherFrameLoop, BindingOptionCapturesAKeyThroughTheLoop) {
  BindingRun b;
  g_binding = &b;
  b.fake.add_feature("pkg", "turbo", "Turbo", "", true);
  b.fake.add_option("pkg", "turbo", "fire", 4, "");
  zeltra_launcher_set_host_frame_hook(binding_hook, nullptr);
  launcher_i18n_set_observer(binding_seen);
  LauncherGameInfo info = lmtest::blank_info();
  info.title = "Gravenhall";
  info.media_noun = "ROM";
  info.theme_id = "nes";
  info.players = 1;
  info.mod_provider = &b.fake.table;
  std::string config = dir.file("settings.ini");
  info.config_path = config.c_str();
  model.reset(new LauncherModel);
  launcher_model_init(model.get(), nullptr, &info, nullptr);
  launcher_theme_for_game(&theme, "nes");
  ASSERT_TRUE(launcher_platform_open(&platform, "binding", 1100, 880));
  launcher_backend_run(&platform, model.get(), &theme);
  launcher_platform_close(&platform);
  platform.window = nullptr;
  launcher_i18n_set_observer(nullptr);
  g_binding = nullptr;
  EXPECT_GT(b.clicked_at, 0) << "the binding button was never drawn";
  EXPECT_TRUE(b.keyed) << "the click did not start the capture";
  // The token carries the SDL scancode, and SDL_SCANCODE_A is 4. Comparing the whole list also
  // shows that the option was set exactly once.
  EXPECT_EQ(b.fake.option_sets, (std::vector<std::string>{"pkg/turbo/fire=key:4"}));
}

}  // namespace
