// The SNES gamepad layout in the configuration file: [GamepadMap] token lines, the button route of
// the dispatcher, pad profiles in [Controller.<guid>] and matching remembered pads with connected ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher_fixture.h"

namespace {

using testutil::slurp;

struct SnesPad : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the generic keybinds store keeps its file here
    m->profile = launcher_profile_by_id("snes");
    m->players = 4;
    launcher_binds_load(m.get(), config.c_str(), nullptr);
  }
  void TearDown() override {
    lb_set_read_fault(0);
    ASSERT_EQ(chdir(old), 0);
  }
  std::vector<std::string> tokens(int32_t player) {
    char t[12][48];
    snes_gamepad_read_config_order(player, t);
    return std::vector<std::string>(t, t + 12);
  }
  void pad_player(int32_t p, const char* guid, int32_t pad_id) {
    m->settings.player_source[p] = 2;
    snprintf(m->settings.player_pad_guid[p], 40, "%s", guid);
    m->settings.player_pad_id[p] = pad_id;
  }
  char old[4096];
  testutil::ScratchDir dir;
  std::string config = dir.file("config.ini");
  LauncherGameInfo info = lmtest::blank_info();
  lmtest::Model m{&info};
};

const std::vector<std::string> kDefaults = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                            "B",      "A",        "Y",        "X",         "Lb",   "Rb"};

TEST_F(SnesPad, ReadingTokenLines) {
  EXPECT_EQ(tokens(0), kDefaults);  // no file
  testutil::write_file(config,
                       "[Other]\nControls = X, X\n[gamepadmap]\n  Controls =  Y , A,,B\t, Start # five\r\n"
                       "Controls = Lb\nControlsP3 = " +
                           std::string(60, 'Q') + "\n");
  std::vector<std::string> p1 = kDefaults;
  p1[0] = "Y";
  p1[1] = "A";
  p1[2] = "";
  p1[3] = "B";
  p1[4] = "Start";
  EXPECT_EQ(tokens(0), p1);
  EXPECT_EQ(tokens(1), kDefaults);  // player 2 reads only its own ControlsP2
  EXPECT_EQ(tokens(2)[0], std::string(47, 'Q'));
  lb_set_read_fault(5);
  EXPECT_EQ(tokens(0), kDefaults);
}

TEST_F(SnesPad, ButtonRouteWritesTheTokenAndLabel) {
  testutil::write_file(config, "[Display]\nScale = 3\n");
  launcher_binds_set_pad_button(m.get(), 2, 8, 1, 9, 0);  // page L <- left shoulder
  EXPECT_EQ(slurp(config),
            "[Display]\nScale = 3\n\n[GamepadMap]\n"
            "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
  EXPECT_STREQ(m->pad_labels[1][8], "L1");
  launcher_binds_set_pad_button(m.get(), 2, 10, 2, 5, 1);  // page Start <- right trigger
  EXPECT_EQ(tokens(1)[5], "R2");
  EXPECT_STREQ(m->pad_labels[1][10], "R2");
  std::string before = slurp(config);
  launcher_binds_set_pad_button(m.get(), 2, 10, 2, 5, -1);  // the trigger's minus side: nothing
  launcher_binds_set_pad_button(m.get(), 2, 10, 2, 0, 1);   // a stick axis: nothing
  launcher_binds_set_pad_button(m.get(), 2, 10, 1, 15, 0);  // no token for button 15
  launcher_binds_set_pad_button(m.get(), 2, 12, 1, 0, 0);   // no page button 12
  launcher_binds_set_pad_button(m.get(), 9, 0, 1, 0, 0);
  EXPECT_EQ(slurp(config), before);
  EXPECT_STREQ(m->pad_labels[1][10], "R2");
  launcher_binds_set_pad_button(m.get(), 2, 11, 0, 0, 0);  // unbind Select
  EXPECT_EQ(tokens(1)[4], "");
  EXPECT_STREQ(m->pad_labels[1][11], "(unbound)");
  launcher_binds_refresh(m.get());
  EXPECT_STREQ(m->pad_labels[1][0], "D-Pad Up");
  EXPECT_STREQ(m->pad_labels[1][4], "B");
  EXPECT_STREQ(m->pad_labels[1][10], "R2");
  launcher_binds_reset_player(m.get(), 2);
  EXPECT_EQ(tokens(1), kDefaults);
  EXPECT_STREQ(m->pad_labels[1][11], "Back");
  EXPECT_NE(slurp(config).find("[Display]\nScale = 3\n"), std::string::npos);
}

TEST_F(SnesPad, PadProfiles) {
  pad_player(0, "03ab", 1);
  snprintf(m->pad_display_name[0], 64, "Pad One");
  m->settings.player_deadzone[0] = 140;
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);
  launcher_binds_set_pad_button(m.get(), 1, 4, 1, 0, 0);  // page A <- a
  launcher_binds_save_snes_gamepad(m.get(), 1);
  std::string text = slurp(config);
  EXPECT_NE(text.find("[Controller.03ab]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, A, Y, "
                      "X, Lb, Rb\nDeadzone = 100\nName = Pad One\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 1);
  char value[64];
  EXPECT_EQ(snes_profile_get("03AB", "deadzone", value, sizeof value), 1);
  EXPECT_STREQ(value, "100");
  EXPECT_EQ(snes_profile_get("", "Name", value, sizeof value), 0);

  launcher_binds_rename_snes_gamepad(m.get(), 1, "");
  EXPECT_STREQ(m->pad_display_name[0], "Pad One");
  launcher_binds_rename_snes_gamepad(m.get(), 1, "Couch pad");
  EXPECT_STREQ(m->pad_display_name[0], "Couch pad");
  EXPECT_EQ(snes_profile_get("03ab", "NameCustom", value, sizeof value), 1);
  EXPECT_STREQ(value, "1");

  // Applying to another player copies the tokens into its own line.
  pad_player(2, "03ab", 0);
  launcher_binds_apply_snes_pad_profile(m.get(), 3);
  EXPECT_EQ(tokens(2)[6], "A");
  EXPECT_EQ(m->settings.player_deadzone[2], 100);
  EXPECT_STREQ(m->pad_display_name[2], "Couch pad");
  EXPECT_STREQ(m->pad_labels[2][4], "A");
  launcher_ini_kv_write(config.c_str(), "Controller.03ab", "Deadzone", "250");
  launcher_binds_apply_snes_pad_profile(m.get(), 3);
  EXPECT_EQ(m->settings.player_deadzone[2], 100);

  launcher_binds_delete_snes_gamepad(m.get(), 1);
  text = slurp(config);
  EXPECT_NE(text.find("[Controller.03ab]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"), std::string::npos)
      << text;
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);
  m->settings.player_deadzone[2] = 55;
  launcher_binds_apply_snes_pad_profile(m.get(), 3);  // no deadzone left: 10
  EXPECT_EQ(m->settings.player_deadzone[2], 10);

  // Other profiles and players without a GUID are refused.
  std::string before = slurp(config);
  launcher_binds_save_snes_gamepad(m.get(), 2);
  m->profile = launcher_profile_by_id("psx");
  launcher_binds_save_snes_gamepad(m.get(), 1);
  EXPECT_EQ(slurp(config), before);
}

TEST_F(SnesPad, HydrateMatchesRememberedPads) {
  LauncherPadInfo pads[3] = {};
  const char* const guids[3] = {"aa", "bb", "aa"};
  const char* const names[3] = {"Pad A", "Pad B", ""};
  for (int i = 0; i < 3; ++i) {
    pads[i].instance_id = 10 + i;
    snprintf(pads[i].guid, sizeof pads[i].guid, "%s", guids[i]);
    snprintf(pads[i].name, sizeof pads[i].name, "%s", names[i]);
  }
  // Players 1 and 2 remembered on the same pad: the second takes the other free "aa" pad.
  pad_player(0, "aa", 11);
  pad_player(1, "aa", 11);
  pad_player(3, "bb", 5);  // stale instance: found again by its GUID
  launcher_ini_kv_write(config.c_str(), "Controller.bb", "Name", "Named B");
  launcher_binds_hydrate_snes_pad_names(m.get(), pads, 3);
  EXPECT_EQ(m->settings.player_pad_id[0], 11);
  EXPECT_EQ(m->pad_instance[0], 10);
  EXPECT_EQ(m->settings.player_pad_id[1], 13);
  EXPECT_EQ(m->pad_instance[1], 12);
  EXPECT_EQ(m->settings.player_pad_id[3], 12);
  EXPECT_STREQ(m->pad_display_name[0], "Pad A");
  EXPECT_STREQ(m->pad_display_name[3], "Named B");
  EXPECT_STREQ(m->pad_display_name[1], "");  // its pad has no name and no profile: unchanged
  // Unchanged pads: the same answer again.
  LauncherModel copy = *m.get();
  launcher_binds_hydrate_snes_pad_names(m.get(), pads, 3);
  EXPECT_EQ(memcmp(&copy, m.get(), sizeof copy), 0);
  // With only one "aa" pad connected, the second player gets none.
  launcher_binds_hydrate_snes_pad_names(m.get(), pads, 1);
  EXPECT_EQ(m->settings.player_pad_id[1], 0);
  EXPECT_EQ(m->pad_instance[1], 0);
  // A gamepad player without a GUID takes the first free pad through the model's source change.
  lmtest::Model fresh{&info};
  fresh->profile = launcher_profile_by_id("snes");
  fresh->players = 2;
  fresh->settings.player_source[1] = 2;
  launcher_binds_hydrate_snes_pad_names(fresh.get(), pads, 3);
  EXPECT_STREQ(fresh->settings.player_pad_guid[1], "aa");
  EXPECT_EQ(fresh->settings.player_pad_id[1], 11);
  EXPECT_EQ(fresh->settings.player_deadzone[1], 10);
  EXPECT_STREQ(fresh->pad_display_name[1], "Pad A");
}

}  // namespace
