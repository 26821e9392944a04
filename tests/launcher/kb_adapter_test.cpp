// The keyboard-profile adapter: unavailable in host-bindings mode, and the NES and generic adapters
// over their stores.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/kb_adapter.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher_fixture.h"

using lmtest::Model;

namespace {

// Points the profile folder at a scratch directory and forgets the NES store before and after each
// test, so that no test sees another's bindings. The directory is a member, so it exists before
// SetUp and is removed after TearDown.
struct Adapter : ::testing::Test {
  void SetUp() override {
    // setenv copies the string, so the temporary path may go away after the call.
    setenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR", dir.file("profiles").c_str(), 1);
    zui_nes_binds_forget();
  }
  void TearDown() override {
    unsetenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR");
    zui_nes_binds_forget();
  }
  testutil::ScratchDir dir;
  LauncherGameInfo info = lmtest::nes_info(nullptr);
};

TEST_F(Adapter, HostModeOffersNothingAndTouchesNoFile) {
  Model m(&info);
  // Taken after the model is built, so the comparison at the end covers the adapter calls alone.
  std::vector<std::string> before = dir.entries();
  char names[4][33];
  // Filled beforehand so that the empty string expected later proves the call cleared the buffer,
  // even though it returned 0.
  char text[33] = "x";
  EXPECT_EQ(kb_adapter(m.get(), nullptr), nullptr);
  EXPECT_EQ(launcher_binds_kb_profiles_supported(m.get(), 1), 0);
  EXPECT_STREQ(launcher_binds_kb_profiles_dir(m.get()), "");
  EXPECT_EQ(launcher_binds_kb_profile_list(m.get(), names, 4), 0);
  EXPECT_EQ(launcher_binds_kb_profile_in_use(m.get(), 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(launcher_binds_kb_keys_stamp(m.get(), 1), 0u);
  EXPECT_EQ(launcher_binds_kb_profile_save_as(m.get(), 1, "Mine", 1), 6);
  EXPECT_EQ(launcher_binds_kb_profile_load(m.get(), 1, "Default"), 6);
  EXPECT_EQ(launcher_binds_kb_profile_rename(m.get(), "a", "b"), 6);
  EXPECT_EQ(launcher_binds_kb_profile_delete(m.get(), "a"), 6);
  EXPECT_EQ(launcher_binds_load_keyboard_file(m.get(), 1, dir.file("x.ini").c_str()), 0);
  EXPECT_EQ(dir.entries(), before);
}

TEST_F(Adapter, NesProfilesOutsideHostMode) {
  // Has to be changed before the model is built from info.
  info.host_bindings = 0;
  Model m(&info);
  std::string keys = dir.file("keybinds.ini");
  launcher_binds_load(m.get(), dir.file("config.ini").c_str(), keys.c_str());
  EXPECT_EQ(launcher_binds_kb_profiles_supported(m.get(), 4), 1);
  EXPECT_EQ(launcher_binds_kb_profiles_supported(m.get(), 5), 0);
  EXPECT_EQ(std::string(launcher_binds_kb_profiles_dir(m.get())), dir.file("profiles") + "/nes");
  launcher_binds_set_button(m.get(), 1, 0, 26);
  ASSERT_EQ(launcher_binds_kb_profile_save_as(m.get(), 1, "Wasd", 0), 0);
  // Names match without case, so "wasd" finds "Wasd", and the name in use is reported as it was
  // saved. Ports count from 1 here, while the store and the labels count from 0: loading into port
  // 3 shows up at index 2.
  EXPECT_EQ(launcher_binds_kb_profile_load(m.get(), 3, "wasd"), 0);
  EXPECT_EQ(zui_nes_binds_get(keys.c_str(), 2, 0), 26);
  EXPECT_STREQ(m->key_labels[2][0], "W");
  char text[33];
  EXPECT_EQ(launcher_binds_kb_profile_in_use(m.get(), 3, text, sizeof text), 1);
  EXPECT_STREQ(text, "Wasd");
  // All-zero keys still hash their zero bytes.
  launcher_binds_kb_profile_load(m.get(), 4, "Default");
  EXPECT_NE(launcher_binds_kb_keys_stamp(m.get(), 4), 0x811C9DC5u);
  EXPECT_EQ(launcher_binds_kb_keys_stamp(m.get(), 4), launcher_binds_kb_keys_stamp(m.get(), 4));
  char names[4][33];
  EXPECT_EQ(launcher_binds_kb_profile_list(m.get(), names, 4), 2);
  EXPECT_EQ(launcher_binds_kb_profile_delete(m.get(), "WASD"), 0);
}

// Ids come from button names in lower case, with blanks and hyphens turned into underscores. An
// empty name falls back to "button" and its index, so entry 5 becomes "button5". Of the 20 buttons
// only 12 are taken.
TEST_F(Adapter, GenericAdapterNamesAndLimits) {
  static const LauncherPadButton kButtons[20] = {
      {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},  {"Button Two", 4}, {"", 5},   {"X-1", 6},
      {"Y", 7},  {"L", 8},    {"R", 9},    {"Start", 10}, {"Select", 11},    {"M", 12}, {"N", 13},
      {"O", 14}, {"P", 15},   {"Q", 16},   {"S", 17},     {"T", 18},         {"U", 19}};
  // A changed copy, so the shared "snes" profile stays intact for the lookup further down.
  static LauncherSystemProfile wide = *launcher_profile_by_id("snes");
  wide.pad_buttons = kButtons;
  wide.pad_button_count = 20;
  info.host_bindings = 0;
  Model m(&info);
  m->profile = &wide;
  const KbAdapter* a = kb_adapter(m.get(), nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->buttons, 12);
  EXPECT_STREQ(a->ids[4], "button_two");
  EXPECT_STREQ(a->ids[5], "button5");
  EXPECT_STREQ(a->ids[6], "x_1");
  // Copied after wide got its table, so it has the same 20 buttons; the id alone brings the limit
  // down to 11.
  static LauncherSystemProfile three = wide;
  three.id = "3do";
  m->profile = &three;
  EXPECT_EQ(kb_adapter(m.get(), nullptr)->buttons, 11);
  m->profile = launcher_profile_by_id("snes");
  EXPECT_EQ(kb_adapter(m.get(), nullptr)->buttons, 12);
  static LauncherSystemProfile bare = *launcher_profile_by_id("snes");
  bare.pad_buttons = nullptr;
  bare.pad_button_count = 0;
  m->profile = &bare;  // no buttons in its table: no adapter
  EXPECT_EQ(kb_adapter(m.get(), nullptr), nullptr);
}

}  // namespace
