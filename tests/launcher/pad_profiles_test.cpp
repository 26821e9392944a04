// Named pad profiles of the PSX and N64 profiles: save, rename, delete and apply through the pad
// mapping files, filling missing names, and keeping the PSX players' pads in step with the pads
// that are connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/console_pad_binds.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher_fixture.h"

namespace {

using testutil::slurp;

LauncherPadInfo pad(int32_t id, const char* guid, const char* name) {
  LauncherPadInfo p{};
  p.instance_id = id;
  snprintf(p.guid, sizeof p.guid, "%s", guid);
  snprintf(p.name, sizeof p.name, "%s", name);
  return p;
}

struct PadProfiles : ::testing::Test {
  void open(const char* id, const char* store) {
    zui_psx_binds_forget();
    m->profile = launcher_profile_by_id(id);
    m->players = 4;
    m->settings.multitap = 1;
    launcher_binds_load(m.get(), dir.file("config.ini").c_str(), dir.file(store).c_str());
  }
  void pad_player(int32_t p, const char* guid, const char* name) {
    m->settings.player_source[p] = 2;
    snprintf(m->settings.player_pad_guid[p], 40, "%s", guid);
    snprintf(m->pad_display_name[p], 64, "%s", name);
  }
  std::string stored_name(const char* guid) {
    char name[64] = {0};
    zui_psx_pad_binds_name(pads.c_str(), guid, name, sizeof name);
    return name;
  }
  void TearDown() override { zui_psx_binds_forget(); }
  testutil::ScratchDir dir;
  std::string pads = dir.file("input.ini");
  LauncherGameInfo info = lmtest::blank_info();
  lmtest::Model m{&info};
};

TEST_F(PadProfiles, FallbackNames) {
  char out[64];
  lb_pad_fallback_name("", out);
  EXPECT_STREQ(out, "Controller");
  lb_pad_fallback_name("1234567", out);
  EXPECT_STREQ(out, "Controller 1234567");
  lb_pad_fallback_name("030000005e040000ea02000000007801", out);
  EXPECT_STREQ(out,
               "Controller \xE2\x80\xA6"
               "00007801");
}

TEST_F(PadProfiles, PsxSaveRenameApplyDelete) {
  open("psx", "keybinds.ini");
  const char* guid = "030000005e040000ea02000000007801";
  pad_player(0, guid, "Gamepad");  // no real name: saved under the fallback
  m->settings.player_deadzone[0] = 130;
  launcher_binds_save_psx_gamepad(m.get(), 1);
  EXPECT_EQ(stored_name(guid),
            "Controller \xE2\x80\xA6"
            "00007801");
  EXPECT_STREQ(m->pad_display_name[0],
               "Controller \xE2\x80\xA6"
               "00007801");
  EXPECT_EQ(zui_psx_pad_binds_deadzone(pads.c_str(), guid), 100);
  EXPECT_EQ(launcher_binds_psx_known_count(), 1);
  char g[40], n[64];
  ASSERT_EQ(launcher_binds_psx_known_at(0, g, sizeof g, n, sizeof n), 1);
  EXPECT_STREQ(g, guid);
  EXPECT_EQ(launcher_binds_psx_name_is_custom(guid), 0);
  EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);

  launcher_binds_rename_psx_gamepad(m.get(), 1, "");
  EXPECT_EQ(stored_name(guid),
            "Controller \xE2\x80\xA6"
            "00007801");
  launcher_binds_rename_psx_gamepad(m.get(), 1, "Left hand");
  EXPECT_EQ(stored_name(guid), "Left hand");
  EXPECT_STREQ(m->pad_display_name[0], "Left hand");
  EXPECT_EQ(launcher_binds_psx_name_is_custom(guid), 1);

  // Index 9 acts on the eighth player.
  pad_player(7, guid, "");
  launcher_binds_apply_psx_pad_profile(m.get(), 9);
  EXPECT_STREQ(m->pad_display_name[7], "Left hand");
  EXPECT_EQ(m->settings.player_deadzone[7], 100);

  // Deleting player 1's pad moves every player on it to the keyboard.
  pad_player(2, guid, "Left hand");
  pad_player(3, "other", "Other");
  launcher_binds_delete_psx_gamepad(m.get(), 1);
  for (int32_t p : {0, 2, 7}) {
    EXPECT_EQ(m->settings.player_source[p], 1) << p;
    EXPECT_STREQ(m->settings.player_pad_guid[p], "") << p;
  }
  EXPECT_EQ(m->settings.player_source[3], 2);
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);

  // Another profile is refused.
  m->profile = launcher_profile_by_id("n64");
  std::string before = slurp(pads);
  launcher_binds_save_psx_gamepad(m.get(), 4);
  EXPECT_EQ(slurp(pads), before);
}

TEST_F(PadProfiles, LoadFillsMissingNames) {
  zui_psx_pad_binds_save_profile(pads.c_str(), "abc", "Stored", 1, 20);
  pad_player(0, "abc", "");
  pad_player(1, "unknown-guid-0001", "Gamepad");
  pad_player(2, "abc", "Mine");
  open("ps2", "keybinds.ini");
  EXPECT_STREQ(m->pad_display_name[0], "Stored");
  EXPECT_STREQ(m->pad_display_name[1],
               "Controller \xE2\x80\xA6"
               "uid-0001");
  EXPECT_STREQ(m->pad_display_name[2], "Mine");
}

TEST_F(PadProfiles, SyncKeepsPlayersWithConnectedPads) {
  open("psx", "keybinds.ini");
  m->settings.player_source[0] = 2;
  m->settings.player_source[1] = 2;
  LauncherPadInfo one[1] = {pad(4, "g-one", "Pad One")};
  // One pad, two players without a GUID: the first takes it, the second gets the first pad too.
  launcher_binds_sync_psx_pad_sources(m.get(), one, 1);
  EXPECT_STREQ(m->settings.player_pad_guid[0], "g-one");
  EXPECT_STREQ(m->settings.player_pad_guid[1], "g-one");
  EXPECT_EQ(m->pad_instance[1], 4);
  // The pad's own name reaches the store when it changes.
  LauncherPadInfo renamed[1] = {pad(4, "g-one", "Pad Renamed")};
  launcher_binds_sync_psx_pad_sources(m.get(), renamed, 1);
  EXPECT_STREQ(m->pad_display_name[0], "Pad Renamed");
  EXPECT_EQ(stored_name("g-one"), "Pad Renamed");
  // A name the user chose wins over the pad's.
  launcher_binds_rename_psx_gamepad(m.get(), 1, "Chosen");
  launcher_binds_sync_psx_pad_sources(m.get(), renamed, 1);
  EXPECT_STREQ(m->pad_display_name[0], "Chosen");
  // Unplugged: the stored name stays and the instance is gone.
  launcher_binds_sync_psx_pad_sources(m.get(), nullptr, 0);
  EXPECT_STREQ(m->pad_display_name[1], "Chosen");
  EXPECT_EQ(m->pad_instance[0], 0);
  // No pad connected: a player without a GUID takes a remembered pad.
  zui_psx_pad_binds_save_profile(pads.c_str(), "g-two", "Gamepad", 0, 15);
  launcher_model_set_source(m.get(), 1, 2, 0, nullptr, nullptr);
  m->settings.player_pad_guid[1][0] = 0;
  launcher_binds_sync_psx_pad_sources(m.get(), nullptr, 0);
  EXPECT_STREQ(m->settings.player_pad_guid[1], "g-two");
  EXPECT_STREQ(m->pad_display_name[1], "Controller");  // the store names a short GUID so
  // The PlayStation 2 profile is not synced.
  m->profile = launcher_profile_by_id("ps2");
  m->settings.player_pad_guid[1][0] = 0;
  launcher_binds_sync_psx_pad_sources(m.get(), one, 1);
  EXPECT_STREQ(m->settings.player_pad_guid[1], "");
}

TEST_F(PadProfiles, PrepareLaunchSavesEveryGamepadPlayer) {
  open("psx", "keybinds.ini");
  m->settings.player_source[0] = 2;
  m->settings.player_source[2] = 2;
  m->settings.player_deadzone[2] = 33;
  LauncherPadInfo two[2] = {pad(1, "g-a", "Pad A"), pad(2, "g-b", "")};
  launcher_binds_prepare_psx_launch(m.get(), two, 2);
  EXPECT_STREQ(m->settings.player_pad_guid[0], "g-a");
  EXPECT_STREQ(m->settings.player_pad_guid[2], "g-b");  // not an earlier player's pad
  EXPECT_EQ(stored_name("g-a"), "Pad A");
  EXPECT_EQ(stored_name("g-b"), "Controller g-b");
  EXPECT_EQ(zui_psx_pad_binds_deadzone(pads.c_str(), "g-b"), 33);
  EXPECT_EQ(launcher_binds_psx_known_count(), 2);
}

TEST_F(PadProfiles, N64Twins) {
  open("n64", "input.cfg");
  char file[1024];
  zui_n64_pad_binds_path(dir.file("input.cfg").c_str(), file, sizeof file);
  pad_player(1, "n64-pad", "");
  launcher_binds_save_n64_gamepad(m.get(), 2);
  char name[64] = {0};
  zui_n64_pad_binds_name(file, "n64-pad", name, sizeof name);
  EXPECT_STREQ(name, "Controller n64-pad");
  launcher_binds_rename_n64_gamepad(m.get(), 2, "Kart");
  zui_n64_pad_binds_name(file, "n64-pad", name, sizeof name);
  EXPECT_STREQ(name, "Kart");
  EXPECT_EQ(zui_n64_pad_binds_known_count(file), 1);
  launcher_binds_delete_n64_gamepad(m.get(), 2);
  EXPECT_EQ(m->settings.player_source[1], 1);
  EXPECT_EQ(zui_n64_pad_binds_known_count(file), 0);
}

}  // namespace
