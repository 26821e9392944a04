// The binding dispatcher: routing to recording fake stores, host-bindings mode on disk, labels and
// the [KeyMap] section.
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher_fixture.h"

using lmtest::Model;

namespace {

// Checks how binding edits and loads turn into store writes, key labels and lines of the config
// files. The Dispatch tests swap the stores for recorders that append text to g_calls, run one
// launcher_binds call on a model and compare the recorded writes in order. The remaining suites
// run without the recorders: they load, edit and read back files in a scratch directory, or call
// the label functions directly. The dispatcher keeps state between calls, such as the store table
// and the config path given at load, so tests install stores, load, and only then edit.
std::vector<std::string> g_calls;

void rec(const std::string& s) { g_calls.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }

// Every store entry records its name and arguments; getters answer 0.
LauncherBindStores recording_stores() {
  // Value initialisation leaves an entry that is not assigned below empty instead of holding a
  // random pointer.
  LauncherBindStores s{};
  s.nes_init = [](const char*) { rec("nes_init"); };
  // Getters answer without recording, so reads that a dispatcher call makes do not show up in the
  // expected lists; those hold writes only.
  s.nes_get = [](const char*, int32_t, int32_t) { return 0; };
  s.nes_set = [](const char*, int32_t p, int32_t b, int32_t c) { rec("nes_set " + n(p) + " " + n(b) + " " + n(c)); };
  s.nes_reset = [](const char*, int32_t p) { rec("nes_reset " + n(p)); };
  // Leaves both outputs as they were, so the caller sees whatever it put there before the call.
  s.nes_zapper_get = [](const char*, int32_t*, int32_t*) {};
  s.nes_zapper_set = [](const char*, int32_t m, int32_t c) { rec("nes_zapper_set " + n(m) + " " + n(c)); };
  s.nes_camera_get = [](const char*, int32_t) { return 0; };
  s.nes_camera_set = [](const char*, int32_t a, int32_t c) { rec("nes_camera_set " + n(a) + " " + n(c)); };
  s.nes_camera_reset = [](const char*) { rec("nes_camera_reset"); };
  s.kb_init = [](const char*) { rec("kb_init"); };
  s.kb_get = [](int32_t, int32_t) { return 0; };
  // The keyboard store takes no file path and counts players from 1, where the NES store counts
  // from 0. Player 1 therefore appears as "kb_set 1 ..." but player 2 on the NES as "nes_set 1
  // ...". The button number is the store's own: SNES button 11, 3DO button 10 and GBA button 9 all
  // arrive as 7.
  s.kb_set = [](int32_t p, int32_t b, int32_t c) { rec("kb_set " + n(p) + " " + n(b) + " " + n(c)); };
  s.kb_reset_player = [](int32_t p) { rec("kb_reset " + n(p)); };
  s.kb_save = [] { rec("kb_save"); };
  s.psx_get = [](const char*, int32_t, int32_t, int32_t) { return 0; };
  s.psx_set = [](const char*, int32_t p, int32_t b, int32_t sl, int32_t c) {
    rec("psx_set " + n(p) + " " + n(b) + " " + n(sl) + " " + n(c));
  };
  s.psx_reset = [](const char*, int32_t p) { rec("psx_reset " + n(p)); };
  // The one recorder that also writes down its file argument, so the ps2 row checks the name
  // input.ini along with the binding.
  s.psx_pad_set = [](const char* f, const char* g, int32_t b, int32_t t, int32_t i, int32_t d) {
    rec(std::string("psx_pad_set ") + f + " " + g + " " + n(b) + " " + n(t) + " " + n(i) + " " + n(d));
  };
  s.psx_pad_reset = [](const char*, const char* g) { rec(std::string("psx_pad_reset ") + g); };
  s.pad_remember = [](const char*, const char* g, const char* name) { rec(std::string("remember ") + g + " " + name); };
  // The first number is a device, not a player: 0 for the keyboard, 1 for the pad. A key set for
  // player 5 on input 17 gives "n64_set 0 17 0 1 4", that is device 0, input 17, slot 0, kind 1,
  // key 4. A pad axis in the minus direction arrives as kind 4 with the axis as value.
  s.n64_set = [](const char*, int32_t dev, int32_t in, int32_t sl, int32_t k, int32_t v) {
    rec("n64_set " + n(dev) + " " + n(in) + " " + n(sl) + " " + n(k) + " " + n(v));
  };
  s.n64_reset = [](const char*, int32_t dev) { rec("n64_reset " + n(dev)); };
  s.n64_pad_set = [](const char*, const char* g, int32_t in, int32_t t, int32_t i, int32_t d) {
    rec(std::string("n64_pad_set ") + g + " " + n(in) + " " + n(t) + " " + n(i) + " " + n(d));
  };
  s.n64_pad_reset = [](const char*, const char* g) { rec(std::string("n64_pad_reset ") + g); };
  s.n64_pad_remember = [](const char*, const char* g, const char*) { rec(std::string("n64_remember ") + g); };
  s.dz_set_key = [](const char*, int32_t p, int32_t b, int32_t c) {
    rec("dz_set_key " + n(p) + " " + n(b) + " " + n(c));
  };
  s.dz_set_pad = [](const char*, int32_t p, int32_t b, int32_t t, int32_t i, int32_t d) {
    rec("dz_set_pad " + n(p) + " " + n(b) + " " + n(t) + " " + n(i) + " " + n(d));
  };
  s.dz_reset = [](const char*, int32_t p) { rec("dz_reset " + n(p)); };
  s.gb_set = [](const char*, int32_t b, int32_t sl, int32_t c) { rec("gb_set " + n(b) + " " + n(sl) + " " + n(c)); };
  s.gb_reset = [](const char*) { rec("gb_reset"); };
  // The slot is folded into the input number here. A GBA slot holds ten inputs, 0 to 9, so input 3
  // in slot 1 is recorded as 1 * 10 + 3 = 13.
  s.gba_pad_set = [](const char*, const char* g, int32_t in, int32_t t, int32_t i, int32_t d) {
    rec(std::string("gba_pad_set ") + g + " " + n(in) + " " + n(t) + " " + n(i) + " " + n(d));
  };
  s.gba_pad_reset = [](const char*, const char* g) { rec(std::string("gba_pad_reset ") + g); };
  s.gba_pad_remember = [](const char*, const char* g, const char* name) {
    rec(std::string("gba_remember ") + g + " " + name);
  };
  return s;
}

// One row of the routing table: the profile id is looked up for each run, and op only names the
// row in a failure message.
struct Route {
  const char* profile;
  const char* op;
  std::function<void(LauncherModel*)> call;
  std::vector<std::string> calls;  // the store calls, in order; empty: refused
};

// Puts the call off until the loop has built the row's model, which the expression must refer to
// as m. The commas between the call's arguments do not split the macro argument because they sit
// inside the call's own parentheses.
#define CALL(expr) [](LauncherModel* m) { expr; }

class Dispatch : public ::testing::Test {
 protected:
  // The recorders go in before the load, so a write made while loading lands in g_calls and not in
  // a real file. Tests clear g_calls afterwards to drop such entries.
  void SetUp() override {
    stores = recording_stores();
    launcher_binds_set_stores(&stores);
    launcher_binds_load(nullptr, dir.file("config.ini").c_str(), nullptr);
  }
  // Takes the table out before the member it points to is destroyed. Later tests in the same
  // process expect real files to be read and written, which the recorders would prevent.
  void TearDown() override { launcher_binds_set_stores(nullptr); }
  LauncherBindStores stores;
  testutil::ScratchDir dir;
};

TEST_F(Dispatch, RoutesByProfile) {
  // Calls count players from 1. For the NES, player 2, button 6, code 40 must give "nes_set 1 6
  // 40", while button 8 and players 0 and 9 fall outside the ranges and must give nothing. Rows
  // just inside and just outside a limit stand together, such as camera 11 and 12 or N64 input 17
  // and 18, so a changed limit breaks one of them.
  const std::vector<Route> kRoutes = {
      {"nes", "set_button p2 start", CALL(launcher_binds_set_button(m, 2, 6, 40)), {"nes_set 1 6 40"}},
      {"nes", "set_button button 8", CALL(launcher_binds_set_button(m, 2, 8, 40)), {}},
      {"nes", "set_button player 9", CALL(launcher_binds_set_button(m, 9, 0, 40)), {}},
      {"nes", "set_button player 0", CALL(launcher_binds_set_button(m, 0, 0, 40)), {}},
      {"nes", "reset p3", CALL(launcher_binds_reset_player(m, 3)), {"nes_reset 2"}},
      {"nes", "camera", CALL(launcher_binds_set_camera(m, 11, 5)), {"nes_camera_set 11 5"}},
      {"nes", "camera 12", CALL(launcher_binds_set_camera(m, 12, 5)), {}},
      {"nes", "camera reset", CALL(launcher_binds_reset_camera(m)), {"nes_camera_reset"}},
      {"nes", "pad button", CALL(launcher_binds_set_pad_button(m, 1, 0, 1, 0, 0)), {}},
      {"nes", "slot 1", CALL(launcher_binds_set_pad_button_slot(m, 1, 0, 1, 1, 0, 0)), {}},
      {"snes", "set_button 11 is select", CALL(launcher_binds_set_button(m, 1, 11, 9)), {"kb_set 1 7 9", "kb_save"}},
      {"snes", "reset", CALL(launcher_binds_reset_player(m, 4)), {"kb_reset 4", "kb_save"}},
      // The slot and field routes serve other consoles; for the SNES they do nothing.
      {"snes", "key slot 0", CALL(launcher_binds_set_button_slot(m, 1, 11, 0, 9)), {}},
      {"snes", "key slot 1", CALL(launcher_binds_set_button_slot(m, 1, 11, 1, 9)), {}},
      {"snes", "field key", CALL(launcher_binds_set_field(m, 1, 11, 0, 1, 9)), {}},
      {"snes", "field clear", CALL(launcher_binds_set_field(m, 1, 11, 0, 0, -1)), {}},
      {"3do", "set_button 10 is select", CALL(launcher_binds_set_button(m, 1, 10, 9)), {"kb_set 1 7 9", "kb_save"}},
      {"3do", "set_button 11 refused", CALL(launcher_binds_set_button(m, 1, 11, 9)), {}},
      {"3do", "C is x", CALL(launcher_binds_set_button(m, 2, 6, 9)), {"kb_set 2 2 9", "kb_save"}},
      {"gba", "set_button 9", CALL(launcher_binds_set_button(m, 1, 9, 9)), {"kb_set 1 7 9", "kb_save"}},
      {"gba", "set_button 10", CALL(launcher_binds_set_button(m, 1, 10, 9)), {}},
      {"saturn", "generic", CALL(launcher_binds_set_button(m, 1, 0, 9)), {"kb_set 1 8 9", "kb_save"}},
      {"gba",
       "pad slot 1",
       CALL(launcher_binds_set_pad_button_slot(m, 1, 3, 1, 1, 11, 0)),
       {"gba_pad_set G1 13 1 11 0", "gba_remember G1 Pad One"}},
      {"gba", "pad player 2", CALL(launcher_binds_set_pad_button_slot(m, 2, 3, 0, 1, 11, 0)), {}},
      {"gba", "reset pad player", CALL(launcher_binds_reset_player(m, 1)), {"gba_pad_reset G1"}},
      {"gba", "reset keyboard player", CALL(launcher_binds_reset_player(m, 2)), {"kb_reset 2", "kb_save"}},
      {"psx", "key slot 1", CALL(launcher_binds_set_button_slot(m, 8, 23, 1, 4)), {"psx_set 7 23 1 4"}},
      {"psx", "key primary", CALL(launcher_binds_set_button(m, 1, 0, 4)), {"psx_set 0 0 0 4"}},
      {"psx", "button 24", CALL(launcher_binds_set_button(m, 1, 24, 4)), {}},
      {"ps2",
       "pad",
       CALL(launcher_binds_set_pad_button(m, 1, 2, 2, 1, -1)),
       {"psx_pad_set input.ini G1 2 2 1 -1", "remember G1 Pad One"}},
      {"psx", "pad without guid", CALL(launcher_binds_set_pad_button(m, 2, 2, 1, 1, 0)), {}},
      {"psx", "pad slot 1", CALL(launcher_binds_set_pad_button_slot(m, 1, 2, 1, 1, 1, 0)), {}},
      {"psx", "reset with guid", CALL(launcher_binds_reset_player(m, 1)), {"psx_pad_reset G1"}},
      {"psx", "reset without guid", CALL(launcher_binds_reset_player(m, 2)), {"psx_reset 1"}},
      {"n64", "key for player 5", CALL(launcher_binds_set_button(m, 5, 17, 4)), {"n64_set 0 17 0 1 4"}},
      {"n64", "input 18", CALL(launcher_binds_set_button(m, 5, 18, 4)), {}},
      {"n64",
       "pad axis minus",
       CALL(launcher_binds_set_pad_button(m, 1, 3, 2, 1, -1)),
       {"n64_pad_set G1 3 2 1 -1", "n64_remember G1", "n64_set 1 3 0 4 1"}},
      {"n64",
       "pad other type",
       CALL(launcher_binds_set_pad_button(m, 1, 3, 0, 1, 0)),
       {"n64_pad_set G1 3 0 1 0", "n64_remember G1", "n64_set 1 3 0 0 -1"}},
      {"n64", "field pad source", CALL(launcher_binds_set_field(m, 1, 4, 1, 2, 7)), {"n64_set 1 4 1 2 7"}},
      {"n64", "field key kind", CALL(launcher_binds_set_field(m, 1, 4, 1, 1, 7)), {"n64_set 0 4 1 1 7"}},
      {"n64", "field keyboard source", CALL(launcher_binds_set_field(m, 2, 4, 0, 2, 7)), {"n64_set 0 4 0 2 7"}},
      {"nes", "field not n64", CALL(launcher_binds_set_field(m, 1, 4, 0, 1, 7)), {}},
      {"n64", "reset pad player", CALL(launcher_binds_reset_player(m, 1)), {"n64_pad_reset G1", "n64_reset 1"}},
      {"n64", "reset keyboard player", CALL(launcher_binds_reset_player(m, 2)), {"n64_reset 0"}},
      {"daduzuv", "key p6", CALL(launcher_binds_set_button(m, 6, 11, 4)), {"dz_set_key 5 11 4"}},
      {"daduzuv", "key p7", CALL(launcher_binds_set_button(m, 7, 0, 4)), {}},
      {"daduzuv", "pad", CALL(launcher_binds_set_pad_button(m, 2, 1, 2, 0, -1)), {"dz_set_pad 1 1 2 0 -1"}},
      {"daduzuv", "reset p7", CALL(launcher_binds_reset_player(m, 7)), {}},
      {"gb", "key", CALL(launcher_binds_set_button(m, 1, 7, 4)), {"gb_set 7 0 4"}},
      {"gbc", "alt key", CALL(launcher_binds_set_button_slot(m, 1, 7, 1, 4)), {"gb_set 7 1 4"}},
      {"gb", "player 2", CALL(launcher_binds_set_button(m, 2, 0, 4)), {}},
      {"gb", "reset player 2", CALL(launcher_binds_reset_player(m, 2)), {}},
      {"gb", "reset player 1", CALL(launcher_binds_reset_player(m, 1)), {"gb_reset"}},
      {"snes", "camera off nes", CALL(launcher_binds_set_camera(m, 0, 5)), {}},
  };
  for (const Route& r : kRoutes) {
    SCOPED_TRACE(std::string(r.profile) + ": " + r.op);
    // A new info and model for each row keep a setting changed by one call from steering the next.
    LauncherGameInfo info = lmtest::blank_info();
    Model m(&info);
    m->profile = launcher_profile_by_id(r.profile);
    // Without this stop, an unknown profile id would pass a model with no profile to the call, and
    // a row that expects no writes could succeed for the wrong reason.
    ASSERT_NE(m->profile, nullptr);
    // Only the first player gets a pad id. The psx rows depend on that: resetting player 1 goes to
    // the pad store under G1, while player 2 falls back to "psx_reset 1", and a pad button for
    // player 2 is refused.
    snprintf(m->settings.player_pad_guid[0], 40, "G1");
    snprintf(m->pad_display_name[0], 64, "Pad One");
    // Source 2 is a pad and source 1 the keyboard. The gba and n64 resets choose by this value: on
    // the GBA player 1 gives "gba_pad_reset G1" and player 2 gives "kb_reset 2" followed by
    // "kb_save".
    m->settings.player_source[0] = 2;
    m->settings.player_source[1] = 1;
    g_calls.clear();
    r.call(m.get());
    // Compares the whole list, so an extra write, a missing one or a save that comes before its
    // set fails the row.
    EXPECT_EQ(g_calls, r.calls);
  }
  g_calls.clear();
  // A null model must be turned away before a store is touched.
  launcher_binds_set_button(nullptr, 1, 0, 4);
  EXPECT_TRUE(g_calls.empty());
}

// The same camera calls that reach the NES store in the routing table must write nothing when the
// host keeps the bindings.
TEST_F(Dispatch, HostModeCameraDoesNothing) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  g_calls.clear();
  launcher_binds_set_camera(m.get(), 0, 5);
  launcher_binds_reset_camera(m.get());
  launcher_binds_refresh_camera(m.get());
  EXPECT_TRUE(g_calls.empty());
}

// The game's road: host-bindings NES load, captures and toggles create no file at all.
TEST(BindsHostMode, NesLoadAndCapturesCreateNoFile) {
  testutil::ScratchDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The load below gets a bare file name, so the working directory has to be the scratch directory
  // for a stray file to show up in its entries. The old directory is put back at the end for the
  // tests that follow.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The NES store remembers what it has read. Dropping that keeps bindings from an earlier test
  // out of this one.
  zui_nes_binds_forget();
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.zapper_offered = 1;
  Model m(&info);
  // These settings have three states: -1 is off, 1 is on, and 0 means no choice yet, which counts
  // as on for the crosshair. That is why the toggles further down take the mouse from -1 to 1 but
  // the crosshair from 0 to -1.
  m->settings.zapper_mouse = -1;
  m->settings.zapper_crosshair = 0;
  // Taken before the load, so a file created by loading is caught as well as one created by the
  // edits.
  std::vector<std::string> before = dir.entries();
  launcher_binds_load(m.get(), "config.ini", nullptr);
  EXPECT_EQ(m->zapper_mouse_on, 0);
  EXPECT_EQ(m->zapper_crosshair_on, 1);
  // There is no config.ini to read, so this is the built-in default. Player key labels stay empty,
  // since in host mode the NES store does not supply them.
  EXPECT_STREQ(m->hotkey_key_labels[0], "Alt+Return");
  EXPECT_STREQ(m->key_labels[0][0], "");
  launcher_binds_refresh(m.get());
  launcher_binds_refresh_camera(m.get());
  launcher_binds_set_camera(m.get(), 1, 4);
  // Captures go to the player of the open tab, so the key and pad codes below are expected at
  // index 1, not 0.
  launcher_model_set_player_tab(m.get(), 1);
  ASSERT_EQ(launcher_model_begin_capture(m.get(), 6), 1);
  launcher_model_set_captured_key(m.get(), 40);
  // The capture is already complete here, so cancelling must not take back key 40; the check on
  // player_key_codes below depends on it.
  launcher_model_cancel_capture(m.get());
  launcher_model_begin_pad_capture(m.get(), 4);
  launcher_model_set_captured_pad(m.get(), 1);
  launcher_model_toggle_zapper_mouse(m.get());
  launcher_model_toggle_zapper_crosshair(m.get());
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(m->settings.player_key_codes[1][6], 40);
  EXPECT_EQ(m->settings.player_pad_codes[1][4], 1);
  EXPECT_EQ(m->settings.zapper_mouse, 1);
  EXPECT_EQ(m->settings.zapper_crosshair, -1);
  ASSERT_EQ(chdir(old), 0);
}

// The file holds a valid Reset line, yet label 1 must stay empty: for this profile a host-mode
// load ends before the [KeyMap] section is applied, unlike the NES load, which still fills the
// hotkey labels.
TEST(BindsHostMode, SaturnStopsBeforeLabels) {
  testutil::ScratchDir dir;
  LauncherGameInfo info = lmtest::blank_info();
  info.host_bindings = 1;
  Model m(&info);
  m->profile = launcher_profile_by_id("saturn");
  testutil::write_file(dir.file("config.ini"), "[KeyMap]\nReset = F2\n");
  launcher_binds_load(m.get(), dir.file("config.ini").c_str(), nullptr);
  EXPECT_STREQ(m->hotkey_key_labels[1], "");
  EXPECT_STREQ(m->key_labels[0][0], "");
}

// Outside host mode the NES page drives the real store.
TEST(BindsNesStore, LoadLabelsAndZapper) {
  testutil::ScratchDir dir;
  zui_nes_binds_forget();
  std::string keys = dir.file("keys.ini");
  // Names just one button and one zapper switch. Labels for what the file leaves out must come
  // from the defaults: Right Shift for player 2, unbound for player 3, and a crosshair that is on.
  testutil::write_file(keys, "[player1]\nup = W\n[zapper]\nmouse = false\n");
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.host_bindings = 0;
  info.zapper_offered = 1;
  Model m(&info);
  launcher_binds_load(m.get(), dir.file("config.ini").c_str(), keys.c_str());
  EXPECT_STREQ(m->key_labels[0][0], "W");
  EXPECT_STREQ(m->key_labels[1][7], "Right Shift");
  EXPECT_STREQ(m->key_labels[2][0], "(unbound)");
  EXPECT_STREQ(m->camera_labels[6], "Keypad +");
  EXPECT_EQ(m->zapper_mouse_on, 0);
  EXPECT_EQ(m->zapper_crosshair_on, 1);
  // Mouse buttons share the code range with keys, starting after 512, so 516 is 512 + 4 and reads
  // Mouse4.
  launcher_binds_set_button(m.get(), 1, 4, 516);
  EXPECT_STREQ(m->key_labels[0][4], "Mouse4");
  launcher_model_toggle_zapper_mouse(m.get());
  // Forgetting the cached bindings forces the next reads to go to keys.ini. They show that the
  // button edit kept the W line, whose scancode is 26, and that the toggle was saved and not just
  // held in memory.
  zui_nes_binds_forget();
  EXPECT_EQ(zui_nes_binds_get(keys.c_str(), 0, 0), 26);
  int32_t mouse = 0;
  // Either output may be null when the caller wants only the other value.
  zui_nes_zapper_get(keys.c_str(), &mouse, nullptr);
  EXPECT_EQ(mouse, 1);
  zui_nes_binds_forget();
}

TEST(BindsLabels, KeyPadAndTokenTexts) {
  char out[32];
  struct KeyCase {
    int32_t code;
    const char* text;
  };
  // Covers both edges of the mouse range: 513 to 517 are buttons 1 to 5, while 512 and 518 are
  // unbound. Zero, negative codes and scancodes without a name get the same text.
  const KeyCase kKeys[] = {{0, "(unbound)"},     {513, "Mouse1"},    {515, "Mouse3"},   {517, "Mouse5"},
                           {518, "(unbound)"},   {512, "(unbound)"}, {-3, "(unbound)"}, {4, "A"},
                           {229, "Right Shift"}, {3, "(unbound)"}};
  for (const KeyCase& k : kKeys) {
    lb_key_label(k.code, out);
    EXPECT_STREQ(out, k.text) << k.code;
  }
  lb_pad_label(1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, out);
  EXPECT_STREQ(out, "dpup");
  lb_pad_label(1, 99, 0, out);
  EXPECT_STREQ(out, "(unbound)");
  // For an axis only a negative direction gives a minus sign; 0 counts as plus. An axis without a
  // name, such as 40, still gets a label from the word axis and its sign.
  lb_pad_label(2, 1, -1, out);
  EXPECT_STREQ(out, "lefty-");
  lb_pad_label(2, 1, 0, out);
  EXPECT_STREQ(out, "lefty+");
  lb_pad_label(2, 40, 5, out);
  EXPECT_STREQ(out, "axis+");
  lb_pad_label(3, 1, 0, out);
  EXPECT_STREQ(out, "(unbound)");
  // Tokens match in either letter case, an empty one reads as unbound, and an unknown one such as
  // Xyz is passed through unchanged.
  const char* const kTokens[][2] = {
      {"lb", "L1"},      {"RB", "R1"},  {"r2", "R2"}, {"guide", "Guide"}, {"dpadleft", "D-Pad Left"},
      {"", "(unbound)"}, {"Xyz", "Xyz"}};
  for (const auto& t : kTokens) {
    lb_snes_token_label(t[0], out);
    EXPECT_STREQ(out, t[1]) << t[0];
  }
}

// Member order matters: config is built from dir, and the model from the address of info, so each
// must be declared after what it uses. The model is then also destroyed before info.
struct KeyMapFixture : ::testing::Test {
  testutil::ScratchDir dir;
  std::string config = dir.file("config.ini");
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m{&info};
  std::string slurp() {
    std::vector<unsigned char> b = testutil::read_file(config);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(KeyMapFixture, ReadRules) {
  // Section and key names ignore case, indentation and a trailing # comment are dropped, and the
  // last of two equal keys wins, so QuickSave ends as F2. "[KeyMap ]" with its inner space is
  // another section, so its Fullscreen line is ignored and the default stays, but "[KEYMAP"
  // without the closing bracket still counts. A line without an equals sign leaves the default in
  // place, whereas an empty value unbinds.
  testutil::write_file(config,
                       "[Video]\nPause = X\n[keymap]\n Reset = NONE\n\tPause = Ctrl+P   # mine\nTurbo=\nBogus = Q\n"
                       "QuickSave = F1\nquicksave = F2\nscreenshot = (Unbound)\n[KeyMap ]\nFullscreen = F11\n"
                       "[KEYMAP\nVolumeUp = Up\nVolumeDown\n");
  launcher_binds_load(m.get(), config.c_str(), nullptr);
  EXPECT_STREQ(m->hotkey_key_labels[0], "Alt+Return");
  EXPECT_STREQ(m->hotkey_key_labels[1], "(unbound)");
  EXPECT_STREQ(m->hotkey_key_labels[2], "Ctrl+P");
  EXPECT_STREQ(m->hotkey_key_labels[4], "(unbound)");
  EXPECT_STREQ(m->hotkey_key_labels[7], "Up");
  EXPECT_STREQ(m->hotkey_key_labels[8], "Keypad -");
  EXPECT_STREQ(m->hotkey_key_labels[18], "F2");
  EXPECT_STREQ(m->hotkey_key_labels[20], "(unbound)");
  // An empty label is a different state from "(unbound)", which stands for an explicit unbinding.
  EXPECT_STREQ(m->hotkey_key_labels[5], "");
}

TEST_F(KeyMapFixture, HotkeyWriteAndReadBack) {
  testutil::write_file(config, "[Video]\nScale = 3\n");
  launcher_binds_load(m.get(), config.c_str(), nullptr);
  // No path is passed, so the edit goes to the file named in the load above. The modifiers are SDL
  // bits: 0x3 is both Shift keys and 0x40 left Ctrl. Both Shifts collapse into one word and Ctrl
  // is written first.
  launcher_binds_set_hotkey(m.get(), 1, SDLK_r, 0x3 | 0x40);
  EXPECT_STREQ(m->hotkey_key_labels[1], "Ctrl+Shift+R");
  launcher_binds_set_hotkey(m.get(), 0, SDLK_RETURN, 0x200);
  launcher_binds_set_hotkey(m.get(), 4, 0x40000000, 0x40);  // no name: stored as None, not "Ctrl+"
  EXPECT_STREQ(m->hotkey_key_labels[4], "(unbound)");
  // Actions run from 0 to 20, so 21 must leave no line in the file.
  launcher_binds_set_hotkey(m.get(), 21, SDLK_a, 0);
  // The missing section is appended after a blank line, its keys follow in the order they were
  // set, and the existing [Video] text stays as it was.
  EXPECT_EQ(slurp(), "[Video]\nScale = 3\n\n[KeyMap]\nReset = Ctrl+Shift+R\nFullscreen = Alt+Return\nTurbo = None\n");
  Model again(&info);
  launcher_binds_load(again.get(), config.c_str(), nullptr);
  // A second model sees only the file, so equal labels show that each written text parses back to
  // the same binding and that untouched actions keep their defaults.
  for (int h = 0; h < 21; ++h) EXPECT_STREQ(again->hotkey_key_labels[h], m->hotkey_key_labels[h]) << h;
}

TEST_F(KeyMapFixture, PsxAssistKeys) {
  Model p(&info);
  p->profile = launcher_profile_by_id("psx");
  // The fixture's info is set up for host mode, so the model is switched out of it here to make
  // the load read assist keys from the file.
  p->host_bindings = 0;
  p->assist_count = 3;
  testutil::write_file(config, "[KeyMap]\nTurbo = Ctrl+T\nrewind = F1\nSaveStateMenu = Nonsense\nTurboToggle = F3\n");
  launcher_binds_load(p.get(), config.c_str(), dir.file("keybinds.ini").c_str());
  // Assist keys live in the same section as the hotkeys but are stored as scancodes. An unknown
  // key name such as Nonsense gives 0, and so does an action without a line; its default is kept
  // apart in assist_default_keys.
  EXPECT_EQ(p->settings.assist_key_codes[0], SDL_SCANCODE_F1);
  EXPECT_EQ(p->settings.assist_key_codes[1], 0);
  EXPECT_EQ(p->settings.assist_key_codes[2], 0);
  EXPECT_EQ(p->settings.assist_key_codes[3], 0);  // beyond the assist count
  EXPECT_EQ(p->assist_default_keys[2], 43);
  EXPECT_STREQ(p->hotkey_key_labels[4], "Ctrl+T");
  launcher_binds_set_assist_key(p.get(), 1, SDL_SCANCODE_F6);
  EXPECT_EQ(p->settings.assist_key_codes[1], SDL_SCANCODE_F6);
  launcher_binds_set_assist_key(p.get(), 3, SDL_SCANCODE_F6);  // not below the assist count
  // The edit replaces the unreadable value on the SaveStateMenu line, while TurboToggle, at index
  // 3 with a count of 3, must not receive F6.
  EXPECT_NE(slurp().find("SaveStateMenu = F6\n"), std::string::npos);
  EXPECT_EQ(slurp().find("TurboToggle = F6"), std::string::npos);
  // An assist key on a NES profile changes nothing.
  std::string before = slurp();
  // Raised so that index 0 is within the count; the profile is then what stops the write.
  m->assist_count = 4;
  launcher_binds_set_assist_key(m.get(), 0, SDL_SCANCODE_F6);
  EXPECT_EQ(slurp(), before);
  EXPECT_EQ(m->settings.assist_key_codes[0], 0);
}

}  // namespace
