// The consoles' gamepad mapping wrappers: their specs, separate stores and the SNES extras.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/console_pad_binds.h"

namespace {

using testutil::slurp;

// Drives the C wrappers for three consoles. The PlayStation and N64 calls take the path of an ini
// file in a throwaway folder: init writes or upgrades that file, and later calls change or read
// it, so the tests compare its exact text and the answers. The SNES functions checked here are
// plain lookups that need no file.
TEST(ConsolePadBinds, NewFilesAndSeparateStores) {
  testutil::ScratchDir dir;
  std::string psx = dir.file("psx.ini"), n64 = dir.file("n64.ini");
  zui_psx_pad_binds_init(psx.c_str());
  zui_n64_pad_binds_init(n64.c_str());
  std::string p = slurp(psx), n = slurp(n64);
  EXPECT_NE(p.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\nup        = dpup\n"),
            std::string::npos);
  EXPECT_NE(p.find("rs_right  = rightx+\n"), std::string::npos);
  EXPECT_NE(n.find("[mapping]\na           = a\n"), std::string::npos);
  EXPECT_NE(n.find("stick_right = leftx+\n"), std::string::npos);
  // Changes slot 6 in the PlayStation file alone; slot 6 of the N64 file must still read dpleft
  // below.
  zui_psx_pad_binds_set(psx.c_str(), "g", 6, 1, 3, 0);
  char label[32];
  zui_psx_pad_binds_label(psx.c_str(), "g", 6, label, sizeof label);
  EXPECT_STREQ(label, "y");
  zui_n64_pad_binds_source(n64.c_str(), "g", 6, label, sizeof label);
  EXPECT_STREQ(label, "dpleft");
  EXPECT_EQ(zui_psx_pad_binds_known_count(psx.c_str()), 1);
  // Asking the N64 file for a source did not enrol pad "g", so its count stays 0.
  EXPECT_EQ(zui_n64_pad_binds_known_count(n64.c_str()), 0);
  EXPECT_EQ(zui_n64_pad_binds_deadzone(n64.c_str(), "g"), 15);
  char path[64];
  zui_n64_pad_binds_path("roms/input.cfg", path, sizeof path);
  EXPECT_STREQ(path, "roms/input.ini");
}

TEST(ConsolePadBinds, PsxOldFormatIsRewritten) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  testutil::write_file(path, "[mapping]\nup = dpup\ncross = a\n");
  zui_psx_pad_binds_init(path.c_str());
  EXPECT_NE(slurp(path).find("ls_up     = lefty-\n"), std::string::npos);
  // A file that already has an ls_up line, even behind a leading blank, is left byte for byte as
  // it was.
  testutil::write_file(path, "[mapping]\nup = dpup\n ls_up = lefty-\n");
  zui_psx_pad_binds_init(path.c_str());
  EXPECT_EQ(slurp(path), "[mapping]\nup = dpup\n ls_up = lefty-\n");
}

TEST(ConsolePadBinds, SnesExtras) {
  EXPECT_STREQ(zui_snes_pad_binds_legacy_token("LB"), "leftshoulder");
  EXPECT_STREQ(zui_snes_pad_binds_legacy_token("rb"), "rightshoulder");
  EXPECT_STREQ(zui_snes_pad_binds_legacy_token("DPadUp"), "dpup");
  EXPECT_EQ(zui_snes_pad_binds_legacy_token("select"), nullptr);
  // A name of 24 characters is answered with null, just like an unknown or an empty one.
  EXPECT_EQ(zui_snes_pad_binds_legacy_token(std::string(24, 'a').c_str()), nullptr);
  EXPECT_EQ(zui_snes_pad_binds_legacy_token(""), nullptr);
  EXPECT_EQ(zui_snes_pad_binds_index_from_ui(10), 5);
  EXPECT_EQ(zui_snes_pad_binds_index_from_ui(11), 4);
  EXPECT_EQ(zui_snes_pad_binds_index_from_ui(4), 6);
  EXPECT_EQ(zui_snes_pad_binds_index_from_ui(12), -1);
  EXPECT_EQ(zui_snes_pad_binds_index_from_ui(-1), -1);
}

}  // namespace
