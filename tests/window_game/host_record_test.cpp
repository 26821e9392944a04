// The window's menu host record and its "mod_feature" command over a real mod catalog: the
// reapply after a mod change tells whether the committed set differs from the one the plugins
// were last activated for, and the in-game menu over the same catalog sees the command's change.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu/zeltra_runtime_ui.h"
#include "window/game/cyc_sdl_state.h"

namespace cyc_win {
void cmd_mod_feature(int32_t id, const char* line);
}

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A catalog with one package for a made-up NROM image, opened by the session; the image's path.
fs::path open_catalog(const char* name) {
  const fs::path root = fs::path(::testing::TempDir()) / name;
  fs::remove_all(root);
  // An NROM image; the catalog's target is the CRC-32 of what follows its header.
  std::string image("NES\x1a\x02\x01", 6);
  image.resize(16, '\0');
  std::string body(0x8000 + 0x2000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
  image += body;
  const fs::path image_path = root / "game.nes";
  write(image_path, image);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())) & 0xFFFFFFFFul);
  write(root / "mods" / "packages" / "pk" / "1" / "manifest.toml",
        std::string("format_version = 1\nid = \"pk\"\nversion = \"1\"\nname = \"pk\"\n\n[[target]]\ngame_id = "
                    "\"gravenhall-usa\"\nrom_crc32 = \"") +
            crc + "\"\n\n[[feature]]\nid = \"hud\"\nname = \"hud\"\ndefault_enabled = true\n");

  cyc_session_mods_image(image_path.c_str());
  char message[600] = "";
  EXPECT_TRUE(cyc_session_mods_init((root / "mods").c_str(), message, sizeof message)) << message;
  return image_path;
}

TEST(HostRecord, StateModsChangedTellsWhetherTheCommittedSetChanged) {
  const fs::path image_path = open_catalog("window-host-record");
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->commit(p->user_data, image_path.c_str())) << (p->error ? p->error(p->user_data) : "");
  // As at window start: the set the session started with.
  cyc_win::s_applied_mods = cyc_win::committed_mods();
  ASSERT_FALSE(cyc_win::s_applied_mods.empty());
  const uint32_t revision = cyc_session_mods_revision;

  EXPECT_FALSE(cyc_win::state_mods_changed()) << "the same set again";
  EXPECT_EQ(cyc_session_mods_revision, revision + 1) << "the plugins were activated again all the same";
  ASSERT_TRUE(p->feature_enable(p->user_data, "pk", "hud", 0));
  ASSERT_TRUE(p->commit(p->user_data, image_path.c_str()));
  EXPECT_TRUE(cyc_win::state_mods_changed()) << "the feature went off";
  EXPECT_FALSE(cyc_win::state_mods_changed()) << "nothing changed since";
  ASSERT_TRUE(p->feature_enable(p->user_data, "pk", "hud", 1));
  ASSERT_TRUE(p->commit(p->user_data, image_path.c_str()));
  EXPECT_TRUE(cyc_win::state_mods_changed()) << "the feature came back on";
}

TEST(HostRecord, ModFeatureSwitchesAFeatureTheMenuSees) {
  const fs::path image_path = open_catalog("window-mod-feature");
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->commit(p->user_data, image_path.c_str()));
  cyc_win::s_image = image_path.string();
  cyc_settings settings;
  cyc_settings_default(&settings);
  cyc_ui_host host{};
  host.settings = &settings;
  host.mod_provider = p;
  host.image_path = cyc_win::s_image.c_str();
  const auto row = [&]() {
    ZeltraRuntimeUi* ui = cyc_ui_menu_create(&host);
    int32_t v = -1;
    for (uint64_t i = 0; ui && i < ui->desc.item_count; ++i)
      if (std::strcmp(ui->desc.items[i].id, "cyc.mod.0") == 0)
        ui->desc.get_value(ui->desc.user, &ui->desc.items[i], &v);
    cyc_ui_menu_destroy();
    return v;
  };
  EXPECT_EQ(row(), 1);
  cyc_win::cmd_mod_feature(1, R"({"cmd":"mod_feature","package":"pk","feature":"hud","enabled":false})");
  EXPECT_EQ(nes_mod_feature_selected("pk", "hud"), 0);
  EXPECT_EQ(row(), 0) << "the menu still shows the feature on";
  cyc_win::cmd_mod_feature(2, R"({"cmd":"mod_feature","package":"pk","feature":"hud","enabled":true})");
  EXPECT_EQ(nes_mod_feature_selected("pk", "hud"), 1);
  EXPECT_EQ(row(), 1) << "the menu still shows the feature off";
}

}  // namespace
