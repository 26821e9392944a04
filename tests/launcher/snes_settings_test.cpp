// The "SUPER NINTENDO" settings file: reading the table's keys and writing what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/snes_settings.h"
#include "launcher_fixture.h"

namespace {

using testutil::slurp;

// Runs the settings loader and saver against a real config.ini in a scratch folder. The fixture
// sets the platform, the path and which options are offered, and gives the settings known starting
// values, so a key that was ignored shows as an unchanged field. Loading changes only fields with
// an acceptable value; saving compares the settings with a backup and edits the file in place. The
// path is borrowed from the config string, which must stay unchanged while info is in use.
struct SnesSettings : ::testing::Test {
  void SetUp() override {
    info.platform = "super nintendo";
    info.config_path = config.c_str();
    info.vsync_offered = 1;
    info.shader_offered = 1;
    memset(&s, 0, sizeof s);
    s.volume = 50;
    s.vsync = 1;
  }
  testutil::ScratchDir dir;
  std::string config = dir.file("config.ini");
  LauncherGameInfo info = lmtest::blank_info();
  LauncherSettings s;
};

TEST_F(SnesSettings, ReadRows) {
  // The section "[ sound ]" and key "volume" show that case and inner spaces do not matter. Values
  // that fail, such as scale 9, "44100x" or volume 150, leave the field as it was, so volume keeps
  // the earlier 80.
  testutil::write_file(config,
                       "Volume = 10\n[Graphics]\nVSync = false\nShader = crt.glsl ; soft\n"
                       "OutputMethod = opengl\nWindowScale = 9\nDisplayAspect = 8:7\n[ sound ]\n"
                       "volume = 80 ; c\nAudioFreq = 44100x\n[Sound]\nVolume = 150\n[General]\n"
                       "SkipLauncher = TRUE\nRunAhead = 2\n[Controller]\nGuidP1 = abc\n");
  s.window_scale = 3;
  s.audio_freq = 48000;
  launcher_settings_load(&s, &info);
  // Off is stored as 2, not 0; the saver turns the same 2 into "VSync = 0".
  EXPECT_EQ(s.vsync, 2);
  // A path keeps everything after the equals sign, semicolon included, while the number in "80 ;
  // c" is read without its comment.
  EXPECT_STREQ(s.shader_path, "crt.glsl ; soft");
  EXPECT_EQ(s.output_method, 2);
  EXPECT_EQ(s.window_scale, 3);
  EXPECT_EQ(s.display_aspect, 0);  // not offered
  EXPECT_EQ(s.volume, 80);
  EXPECT_EQ(s.audio_freq, 48000);
  EXPECT_EQ(s.skip_launcher, 1);
  EXPECT_EQ(s.run_ahead, 0);  // not offered
  EXPECT_STREQ(s.player_pad_guid[0], "abc");
}

TEST_F(SnesSettings, LongLineSkippedWhole) {
  // Reading just the start of this line would give volume 7. It is dropped as a whole, and the
  // line after it is still read.
  testutil::write_file(config, "[Sound]\nVolume = 7" + std::string(2100, ' ') + "\nEnableAudio = 1\n");
  launcher_settings_load(&s, &info);
  EXPECT_EQ(s.volume, 50);
  EXPECT_EQ(s.audio_enabled, 1);
}

TEST_F(SnesSettings, WriteChangedKeysOnly) {
  testutil::write_file(config, "[Graphics]\n# Shader = old\nShader = a.glsl ; mine\n[Window]\nX = 1\n");
  LauncherSettings backup = s;
  s.vsync = 2;
  s.volume = 150;  // out of range: not written
  s.player_source[0] = 2;
  snprintf(s.shader_path, sizeof s.shader_path, "b.glsl");
  snprintf(s.renderer_id, sizeof s.renderer_id, "gl");  // not offered
  launcher_settings_save(&s, &backup, &info);
  // The commented Shader line stays and the live one is replaced along with its trailing comment.
  // VSync joins the end of its existing section, missing sections go to the end of the file, and
  // one changed player source writes two keys.
  EXPECT_EQ(slurp(config),
            "[Graphics]\n# Shader = old\nShader = b.glsl\nVSync = 0\n[Window]\nX = 1\n\n[Controller]\nSourceP1 = 2\n\n"
            "[GamepadMap]\nEnableGamepad1 = true\n");
  LauncherSettings read;
  memset(&read, 0, sizeof read);
  launcher_settings_load(&read, &info);
  EXPECT_EQ(read.vsync, 2);
  EXPECT_EQ(read.player_source[0], 2);
  EXPECT_STREQ(read.shader_path, "b.glsl");
  // Texts with a line break are never written.
  backup = s;
  // Written out, this value would plant a section header in the file.
  snprintf(s.shader_path, sizeof s.shader_path, "x\n[Graphics]");
  std::string before = slurp(config);
  launcher_settings_save(&s, &backup, &info);
  EXPECT_EQ(slurp(config), before);
}

TEST_F(SnesSettings, NesTouchesNoFile) {
  info.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  LauncherSettings backup = s;
  s.volume = 20;
  launcher_settings_save(&s, &backup, &info);
  launcher_settings_load(&s, &info);
  // The scratch folder stays empty, so neither the save nor the load created a file for this
  // platform.
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_EQ(launcher_settings_supported(&info), 0);
  EXPECT_EQ(launcher_settings_supported(nullptr), 0);
}

}  // namespace
