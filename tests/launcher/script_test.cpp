// The automation script's parser and stepper, driven against a recording stand-in for SDL and GL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/shell/launcher_script.h"
#include "launcher_fixture.h"
#include "mods/zeltra_launcher_cmod.h"

namespace {

// Events and other calls go into separate lists, so a test can check the order within each list
// but not between the two.
struct Recorder {
  std::vector<SDL_Event> events;
  std::vector<std::string> calls;
};
// The operations are plain functions with no user argument, so they find the current test's
// recorder through this pointer. It is valid only between SetUp and TearDown.
Recorder* g_rec = nullptr;

int rec_push(SDL_Event* e) {
  // The event is copied so that the test can inspect it after the step has returned. Returning 1
  // matches what SDL_PushEvent gives for an event that was queued.
  g_rec->events.push_back(*e);
  return 1;
}
void rec_warp(SDL_Window*, int x, int y) {
  g_rec->calls.push_back("warp " + std::to_string(x) + "," + std::to_string(y));
}
void rec_size(SDL_Window*, int w, int h) {
  g_rec->calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
}
void rec_metrics(LauncherPlatform*) { g_rec->calls.push_back("metrics"); }
int32_t rec_shot(const char* path, int32_t w, int32_t h) {
  g_rec->calls.push_back(std::string("shot ") + path + " " + std::to_string(w) + "x" + std::to_string(h));
  return 1;
}
// An arbitrary id that the tests look for in the windowID of mouse and text events.
uint32_t rec_id(SDL_Window*) { return 77; }
// The entries are matched by position, so their order must follow the fields of LauncherScriptOps.
const LauncherScriptOps kRecOps = {rec_push, rec_warp, rec_size, rec_metrics, rec_shot, rec_id};

// The script, its operations and the netplay handler live outside the fixture and outlast it, so
// SetUp installs them for each test and TearDown clears them.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec;
    launcher_debug_set_ops(&kRecOps);
    launcher_debug_set_netplay_handler(nullptr);
    memset(&platform, 0, sizeof platform);
    platform.drawable_width = 820;
    platform.drawable_height = 656;
  }
  void TearDown() override {
    // The script goes first and g_rec last, so that the recording functions never run without a
    // recorder while they are installed.
    launcher_debug_init_script(nullptr);
    launcher_debug_set_ops(nullptr);
    launcher_debug_set_netplay_handler(nullptr);
    g_rec = nullptr;
  }
  // Runs one command with the model and answers whether it asked to close.
  bool run(const char* script) {
    // Loading a script prints its command count. That output is captured and dropped here, so err
    // holds only what the step itself printed.
    testing::internal::CaptureStderr();
    launcher_debug_init_script(script);
    testing::internal::GetCapturedStderr();
    // A pending action left by an earlier run would hold the script, and the command would not be
    // carried out.
    model->pending_action = 0;
    testing::internal::CaptureStderr();
    // A single step carries out only the first command. A script that merely runs out asks to
    // close one step later, so a true result here comes from the command itself.
    launcher_debug_step(&platform, model.get());
    err = testing::internal::GetCapturedStderr();
    return model->pending_action == 2;
  }
  // Must stay declared before model, because members are initialised in order of declaration and
  // model is built from its address.
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  lmtest::Model model{&info};
  LauncherPlatform platform;
  Recorder rec;
  std::string err;  // what the last run's step printed
};

TEST_F(ScriptTest, ParserSplitsAtSemicolonsSkipsLeadingBlanksAndKeeps64) {
  // Empty pieces are dropped, but only leading spaces are skipped: the tab before "key:a" and the
  // space after it stay part of the command.
  launcher_debug_init_script(";;  wait:1;;\tkey:a ; quit");
  ASSERT_EQ(launcher_debug_command_count(), 3);
  EXPECT_STREQ(launcher_debug_command(0), "wait:1");
  EXPECT_STREQ(launcher_debug_command(1), "\tkey:a ");
  EXPECT_STREQ(launcher_debug_command(2), "quit");
  EXPECT_EQ(launcher_debug_active(), 1);

  std::string seventy;
  for (int i = 0; i < 70; i++) seventy += "wait:" + std::to_string(i) + ";";
  testing::internal::CaptureStderr();
  // Of the 70 commands the first 64 are kept, so the last index is 63 and holds "wait:63". The
  // printed count is the number kept, not the number given.
  launcher_debug_init_script(seventy.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
  EXPECT_EQ(launcher_debug_command_count(), 64);
  EXPECT_STREQ(launcher_debug_command(63), "wait:63");

  // Null, empty and separators-only scripts all leave the stepper inactive, and stepping it then
  // is harmless and returns 0.
  for (const char* empty : {(const char*)nullptr, "", " ; ;;"}) {
    launcher_debug_init_script(empty);
    EXPECT_EQ(launcher_debug_active(), 0);
    EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
  }
}

TEST_F(ScriptTest, CopyIsCutAt2047Characters) {
  // "wait:1;" takes 7 characters and the run of x takes 2040, which makes exactly 2047. The x
  // command survives whole and ";quit" falls off.
  std::string s = "wait:1;" + std::string(2040, 'x') + ";quit";
  launcher_debug_init_script(s.c_str());
  ASSERT_EQ(launcher_debug_command_count(), 2);
  EXPECT_EQ(strlen(launcher_debug_command(1)), 2040u);
}

TEST_F(ScriptTest, WaitThenQuitClosesOnTheFifthStepAndTheEndClosesOneStepLater) {
  launcher_debug_init_script("wait:3;quit");
  // "wait:3" uses up the first four steps, so "quit" is reached on the fifth.
  for (int i = 1; i <= 4; i++) {
    launcher_debug_step(&platform, model.get());
    EXPECT_EQ(model->pending_action, 0) << "step " << i;
  }
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->pending_action, 2);

  // Without a "quit", the first step runs the only command and the second finds the list used up,
  // which also requests closing.
  launcher_debug_init_script("player:3");
  model->pending_action = 0;
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->pending_action, 0);
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->pending_action, 2);
}

TEST_F(ScriptTest, AnActionUnderWayHoldsTheScript) {
  launcher_debug_init_script("quit");
  // Any action under way must finish first: the step neither overwrites the 3 nor moves past
  // "quit".
  model->pending_action = 3;
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->pending_action, 3);
  EXPECT_EQ(launcher_debug_next_index(), 0);
}

TEST_F(ScriptTest, PendingStepsStallOnModelCommandsButRunWindowOnes) {
  // The pending stepper gets no model. It can carry out "size" but must stop at "view" however
  // often it is called, until a full step with the model takes that command.
  launcher_debug_init_script("size:800x600;view:mods;quit");
  EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"size 800x600", "metrics"}));
  for (int i = 0; i < 3; i++) EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
  EXPECT_EQ(launcher_debug_next_index(), 1);
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->view, 4);
  // Now "quit" is next. With no model to carry pending_action, the request to close comes back as
  // the return value.
  EXPECT_NE(launcher_debug_step_pending(&platform), 0);
}

TEST_F(ScriptTest, MalformedArgumentsDoNothingAndAreConsumed) {
  // Each entry breaks one rule: mouse buttons 0 and 6 don't exist, pad buttons run from 0 to 31
  // and axes from 0 to 5, 40000 doesn't fit a 16-bit axis value, a size needs two positive
  // numbers, and view and key need a usable name.
  const char* const kQuiet[] = {"click:5,5,6",   "click:5",         "click:5,5,0", "padbutton:-1", "padbutton:32",
                                "padaxis:6,100", "padaxis:0,40000", "padaxis:1",   "size:0x600",   "size:800",
                                "size:-5x10",    "view:nowhere",    "key:"};
  for (const char* c : kQuiet) {
    rec.events.clear();
    rec.calls.clear();
    EXPECT_FALSE(run(c)) << c;
    EXPECT_TRUE(rec.events.empty()) << c;
    EXPECT_TRUE(rec.calls.empty()) << c;
    // The index has moved on, so a malformed command can't stall the script.
    EXPECT_EQ(launcher_debug_next_index(), 1) << c;
  }
}

TEST_F(ScriptTest, ClickTruncatesAndCarriesTheWindow) {
  // Fractions are cut off, not rounded: 10.9 becomes 10. The pointer is warped and a motion event
  // is sent as well, followed by press and release.
  run("click:10.9,20.2");
  ASSERT_EQ(rec.calls, std::vector<std::string>{"warp 10,20"});
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0].type, SDL_MOUSEMOTION);
  EXPECT_EQ(rec.events[0].motion.x, 10);
  EXPECT_EQ(rec.events[0].motion.y, 20);
  EXPECT_EQ(rec.events[0].motion.windowID, 77u);
  EXPECT_EQ(rec.events[1].type, SDL_MOUSEBUTTONDOWN);
  // With no third number the click uses button 1, the left one.
  EXPECT_EQ(rec.events[1].button.button, 1);
  EXPECT_EQ(rec.events[1].button.state, SDL_PRESSED);
  EXPECT_EQ(rec.events[1].button.clicks, 1);
  EXPECT_EQ(rec.events[2].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(rec.events[2].button.state, SDL_RELEASED);
  // The recorder gathers across runs, so it has to be emptied before events are counted again.
  rec.events.clear();
  run("click:1,2,3");
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[1].button.button, 3);
}

TEST_F(ScriptTest, KeysPadsAndAxes) {
  // Key names are matched without regard to case: "escape" and "Return" both find their key.
  run("key:escape");
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].type, SDL_KEYDOWN);
  EXPECT_EQ(rec.events[0].key.keysym.sym, SDLK_ESCAPE);
  EXPECT_EQ(rec.events[0].key.state, SDL_PRESSED);
  EXPECT_EQ(rec.events[1].type, SDL_KEYUP);
  EXPECT_EQ(rec.events[1].key.state, SDL_RELEASED);
  rec.events.clear();
  run("key:Return");
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].key.keysym.sym, SDLK_RETURN);
  rec.events.clear();
  run("key:NoSuchKey");
  // Unlike a malformed argument, an unknown key name is reported, yet it still sends no event.
  EXPECT_EQ(err, "[dbg] unknown key: NoSuchKey\n");
  EXPECT_TRUE(rec.events.empty());

  // 31 is the highest button accepted. The press and the release carry the same made-up controller
  // id, 42, as axis events do.
  run("padbutton:31");
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].type, SDL_CONTROLLERBUTTONDOWN);
  EXPECT_EQ(rec.events[0].cbutton.which, 42);
  EXPECT_EQ(rec.events[0].cbutton.button, 31);
  EXPECT_EQ(rec.events[1].type, SDL_CONTROLLERBUTTONUP);
  rec.events.clear();
  // The highest axis with the lowest 16-bit value. An axis sends one motion event and has no
  // release to follow it.
  run("padaxis:5,-32768");
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].type, SDL_CONTROLLERAXISMOTION);
  EXPECT_EQ(rec.events[0].caxis.which, 42);
  EXPECT_EQ(rec.events[0].caxis.axis, 5);
  EXPECT_EQ(rec.events[0].caxis.value, -32768);
}

TEST_F(ScriptTest, TextIsCutAtTheLastWholeCharacter) {
  // 30 ASCII bytes and a two-byte character straddling the 31-byte limit.
  std::string s = std::string(30, 'a') + "\xC3\xA9" + "z";
  // The 30 letters and the two-byte character make 32 bytes, one more than an SDL text event can
  // hold beside its terminator. A cut at 31 would split the character, so the event ends at 30.
  run(("text:" + s).c_str());
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].type, SDL_TEXTINPUT);
  EXPECT_EQ(rec.events[0].text.windowID, 77u);
  EXPECT_EQ(std::string(rec.events[0].text.text), std::string(30, 'a'));
  // The separate text buffer keeps the whole string; only the event is cut short.
  EXPECT_EQ(std::string(launcher_debug_text_buffer()), s);

  // Both numbers are bytes. With a limit of 31, 28 letters and a three-byte character fit exactly,
  // while 29 letters and the same character would need 32, so the cut falls back to 29. A
  // four-byte character under a limit of 2 leaves 0.
  struct Case {
    std::string text;
    size_t limit, cut;
  } const kCases[] = {{"abc", 31, 3},
                      {std::string(31, 'a'), 31, 31},
                      {std::string(29, 'a') + "\xE2\x82\xAC", 31, 29},
                      {std::string(28, 'a') + "\xE2\x82\xAC", 31, 31},
                      {std::string(28, 'a') + "\xF0\x9F\x98\x80", 31, 28},
                      {"\xF0\x9F\x98\x80", 2, 0}};
  for (const Case& c : kCases) EXPECT_EQ(launcher_utf8_cut(c.text.c_str(), c.limit), c.cut) << c.text;

  rec.events.clear();
  run(("text:" + std::string(300, 'q')).c_str());
  // The two limits differ: of 300 letters the buffer keeps 255 and the event 31.
  EXPECT_EQ(strlen(launcher_debug_text_buffer()), 255u);
  EXPECT_EQ(strlen(rec.events[0].text.text), 31u);
}

TEST_F(ScriptTest, ShotUsesTheDrawableSize) {
  run("shot:s.png");
  EXPECT_EQ(rec.calls, std::vector<std::string>{"shot s.png 820x656"});
  platform.drawable_width = 0;
  platform.drawable_height = 0;
  // The recorder is taken out and the capture function is called directly. A zero size must answer
  // 0 without printing anything.
  launcher_debug_set_ops(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_capture_png("x.png", 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ScriptTest, ModelCommands) {
  struct Case {
    const char* command;
    int32_t player;
  } const kPlayers[] = {{"player:12", 7}, {"player:-3", 0}, {"player:4", 4}};
  // The player number is clamped to 0..7 rather than refused: 12 becomes 7 and -3 becomes 0.
  for (const Case& c : kPlayers) {
    run(c.command);
    EXPECT_EQ(model->controller_player, c.player) << c.command;
  }
  // A leftover sub-page state must not survive the command: opening the netplay view sets it back
  // to 0.
  model->netplay_page_state = 5;
  run("view:netplay");
  EXPECT_EQ(model->netplay_page_state, 0);
  run("view:settings");
  EXPECT_EQ(model->view, 1);

  // The mods page's own selection, so the page shows the feature the script works on.
  run("mod-select:3");
  EXPECT_EQ(model->mod_feature_selected, 3);

  // "wait-ready" repeats at index 0 while preparation runs. The step that finds it finished moves
  // to index 1 but leaves "quit" for the next step.
  model->prep_running = 1;
  launcher_debug_init_script("wait-ready;quit");
  for (int i = 0; i < 3; i++) launcher_debug_step(&platform, model.get());
  EXPECT_EQ(launcher_debug_next_index(), 0);
  model->prep_running = 0;
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(launcher_debug_next_index(), 1);

  run("frobnicate");
  EXPECT_EQ(err, "[dbg] unknown command: frobnicate\n");
}

TEST_F(ScriptTest, PadCaptureTakesTheSlotFromTheSecondNumber) {
  // Only a second number of exactly 1 picks the alternate slot; a missing, empty or other value
  // gives 0. In "cappad:x,1" the index can't be read, so nothing starts and the preset -1 and 1
  // remain.
  struct Case {
    const char* command;
    int32_t capturing, index, alt;
  } const kCases[] = {{"cappad:3,1", 1, 3, 1}, {"cappad:4", 1, 4, 0},    {"cappad:5,2", 1, 5, 0},
                      {"cappad:6,", 1, 6, 0},  {"cappad:x,1", 0, -1, 1}, {"cappad:2,0", 1, 2, 0}};
  for (const Case& c : kCases) {
    // The presets differ from what most rows expect, so a field the command failed to write shows
    // up. The alternate slot starts at 1 because most rows must bring it to 0.
    model->capturing = 0;
    model->capture_index = -1;
    model->capture_alt_slot = 1;
    run(c.command);
    EXPECT_EQ(model->capturing, c.capturing) << c.command;
    EXPECT_EQ(model->capture_index, c.index) << c.command;
    EXPECT_EQ(model->capture_alt_slot, c.alt) << c.command;
    if (c.capturing) EXPECT_EQ(model->capture_pad, 1) << c.command;
  }
}

// Points at the running test's local list, through which fake_set_option reports its calls.
std::vector<std::string>* g_options = nullptr;
int fake_feature_get(void*, int index, ZeltraLauncherCModFeature* out) {
  // Feature 1 is the only one that exists; any other index answers 0.
  if (index != 1) return 0;
  strcpy(out->package_id, "pkg");
  strcpy(out->id, "feat");
  return 1;
}
int fake_set_option(void*, const char* pkg, const char* feat, const char* option, const char* value) {
  // The call is recorded before the verdict, so a rejected option still appears in the list.
  g_options->push_back(std::string(pkg) + "/" + feat + "/" + option + "=" + value);
  return strcmp(option, "bad") != 0;
}

TEST_F(ScriptTest, ModOptionGoesToTheSelectedFeature) {
  std::vector<std::string> options;
  g_options = &options;
  ZeltraLauncherCModProvider provider;
  memset(&provider, 0, sizeof provider);
  provider.feature_get = fake_feature_get;
  provider.feature_set_option = fake_set_option;
  model->mod_provider = &provider;
  run("mod-select:1");
  // Only the first colon after the command separates option from value, so the value here is
  // "a:b".
  run("mod-option:speed:a:b");
  run("mod-option:bad:1");
  EXPECT_EQ(err, "Launcher script: mod option rejected: bad\n");
  // A 96-character option name is too long and must not reach the provider. The next command is
  // dropped too, as feature 0 doesn't exist. Neither shows up in the expected list.
  run(("mod-option:" + std::string(96, 'o') + ":1").c_str());
  run("mod-select:0");
  run("mod-option:speed:2");
  EXPECT_EQ(options, (std::vector<std::string>{"pkg/feat/speed=a:b", "pkg/feat/bad=1"}));
  // The provider and the list are locals of this test, while the model lives until the fixture is
  // destroyed, so both pointers are cleared before they dangle.
  model->mod_provider = nullptr;
  g_options = nullptr;
}

// A handler answers zero for "not finished, ask again next step", a positive number for "done, go
// on" and a negative one for "refused", which ends the script.
int g_handler_calls = 0;
int handler_zero(LauncherModel*, const char*) { return g_handler_calls++, 0; }
int handler_negative(LauncherModel*, const char*) { return -1; }
int handler_positive(LauncherModel*, const char*) { return 1; }

TEST_F(ScriptTest, NetplayHandlerResults) {
  launcher_debug_set_netplay_handler(handler_zero);
  launcher_debug_init_script("netplay:host;quit");
  // Ten steps make ten calls, and the script stays on the same command throughout.
  for (int i = 0; i < 10; i++) launcher_debug_step(&platform, model.get());
  EXPECT_EQ(g_handler_calls, 10);
  EXPECT_EQ(model->pending_action, 0);
  EXPECT_EQ(launcher_debug_next_index(), 0);

  launcher_debug_set_netplay_handler(handler_positive);
  // The script loaded above is still waiting at index 0, so swapping the handler is enough to let
  // it move on.
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(launcher_debug_next_index(), 1);

  launcher_debug_set_netplay_handler(handler_negative);
  // A refusal closes at once, even with "wait:5" still to come. Having no handler counts as a
  // refusal too, with the same message.
  EXPECT_TRUE(run("netplay:join;wait:5"));
  EXPECT_EQ(err, "[dbg] netplay command refused: join\n");
  launcher_debug_set_netplay_handler(nullptr);
  EXPECT_TRUE(run("netplay:x"));
  EXPECT_EQ(err, "[dbg] netplay command refused: x\n");
}

TEST_F(ScriptTest, ALaunchSuspendsTheScriptAndTheNextRunResumes) {
  launcher_debug_init_script("player:1;netplay:wait-start;player:5;quit");
  launcher_debug_step(&platform, model.get());
  model->pending_action = 1;  // the page started the game this frame
  // No handler is installed, so it is the pending launch itself that completes
  // "netplay:wait-start". The index moves to 2, and "player:5" is left for the next run.
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(launcher_debug_next_index(), 2);
  // The next launcher run keeps the script.
  setenv("LNG_SCRIPT", "quit", 1);
  launcher_debug_init();
  model->pending_action = 0;
  launcher_debug_step(&platform, model.get());
  EXPECT_EQ(model->controller_player, 5);
  // Without a launch, a new run loads LNG_SCRIPT afresh.
  launcher_debug_init();
  EXPECT_EQ(launcher_debug_command_count(), 1);
  EXPECT_STREQ(launcher_debug_command(0), "quit");
  // The environment belongs to the whole process, so a later test would otherwise see this script.
  unsetenv("LNG_SCRIPT");
}

}  // namespace
