// The session's built-in mod plugins over the real mod runtime, from packages in a catalog folder:
// the replay recorder's gate (switched off, nothing is written; back on, a segment "recording
// resumed") and the engine widescreen switch (its aspect option read from the selection).
// A program of its own, since the session's mod catalog stays open for good.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cyc_replay.h"
#include "host/cyc_session.h"
#include "host/cyc_video.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "mods/zeltra_launcher_cmod.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"

namespace {

using testutil::slurp;

const char kPackage[] = "neszeltra.developer.replay";
const char kFeature[] = "replay-capture";

std::string header_value(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l) && l != "BEGIN";)
    if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
  return "";
}

size_t frame_lines(const std::string& text) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string l; std::getline(in, l);) n += l.rfind("I ", 0) == 0;
  return n;
}

class BuiltinPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    mods_ = scratch_.file("mods");
    replay_ = scratch_.file("replay");
    ASSERT_EQ(::mkdir(replay_.c_str(), 0700), 0);
    const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
    ASSERT_FALSE(image.empty());
    // The generic host's catalog targets the image it plays.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(cyc_session_image_crc32(image.data(), image.size())));
    target_ = hex;
    cyc_session_mods_image(CYC_STANDIN_NES);
    add_package(kPackage, kFeature, "neszeltra.replay-capture", "");
    add_package("neszeltra.widescreen", "widescreen", "neszeltra.widescreen",
                "[[option]]\nfeature = \"widescreen\"\nid = \"aspect\"\nlabel = \"Aspect\"\ntype = \"choice\"\n"
                "default = \"21-9\"\n[[option.choice]]\nvalue = \"16-9\"\nlabel = \"16:9\"\n"
                "[[option.choice]]\nvalue = \"21-9\"\nlabel = \"21:9\"\n");
    setenv("NESZELTRA_REPLAY_DIR", replay_.c_str(), 1);
    unsetenv("NESZELTRA_REPLAY_SEGMENT_FRAMES");
    unsetenv("NESZELTRA_REPLAY_RECORD");
    cyc_video_reset_for_tests();
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_ring_frame = 0;
  }
  void TearDown() override {
    cyc_replay_shutdown();
    unsetenv("NESZELTRA_REPLAY_DIR");
  }

  // One package with one feature, on by default, that runs one built-in plugin.
  void add_package(const std::string& id, const std::string& feature, const std::string& plugin,
                   const std::string& options) {
    const std::string folder = mods_ + "/packages/" + id + "/1";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(testutil::write_file(folder + "/manifest.toml",
                                     "format_version = 1\nid = \"" + id + "\"\nversion = \"1\"\nname = \"" + id +
                                         "\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\nrom_crc32 = \"" + target_ +
                                         "\"\n\n[[feature]]\nid = \"" + feature + "\"\nname = \"" + feature +
                                         "\"\ndefault_enabled = true\n\n" + options + "\n[[plugin]]\nfeature = \"" +
                                         feature + "\"\nid = \"" + plugin + "\"\n"));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t first[2] = {uint8_t(i), 0}, second[4] = {}, third[2] = {};
      cyc_replay_frame_begin(first, second, third);
      cyc_run_frame();
      cyc_replay_frame_end();
    }
  }
  // Switches a feature and starts the mods again, as the menu does after a change.
  void switch_feature(const char* package, const char* feature, int on) {
    const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->feature_enable(p->user_data, package, feature, on), 1);
    char message[512] = "";
    ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  }
  std::vector<std::string> segments() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(replay_)) {
      if (e.path().extension() == ".cycreplay") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testutil::ScratchDir scratch_;
  std::string mods_, replay_, target_;
};

TEST_F(BuiltinPlugins, SwitchedOffWritesNothingAndBackOnResumes) {
  char message[600] = "";
  ASSERT_TRUE(cyc_session_mods_init(mods_.c_str(), message, sizeof message)) << message;
  ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  ASSERT_TRUE(cyc_replay_init("gate"));
  frames(30);
  switch_feature(kPackage, kFeature, 0);
  EXPECT_FALSE(cyc_replay_active());
  frames(30);
  switch_feature(kPackage, kFeature, 1);
  frames(30);
  cyc_replay_shutdown();

  const std::vector<std::string> files = segments();
  ASSERT_EQ(files.size(), 2u);
  const std::string first = slurp(files[0]), second = slurp(files[1]);
  EXPECT_EQ(header_value(first, "WHY"), "start");
  EXPECT_EQ(header_value(first, "FIRST_FRAME"), "0");
  EXPECT_EQ(frame_lines(first), 30u);
  EXPECT_EQ(header_value(second, "WHY"), "recording resumed");
  EXPECT_EQ(header_value(second, "FIRST_FRAME"), "60");
  EXPECT_EQ(frame_lines(second), 30u);

  // The catalog lies in a folder of its own, not beside the program: each segment's mods
  // sidecar is that catalog's selection as it stood when the segment opened.
  const std::string state = slurp(mods_ + "/state.toml");
  ASSERT_NE(state.find(kPackage), std::string::npos) << state;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(header_value(slurp(f), "MODS"), "1");
    EXPECT_NE(slurp(f + ".mods.toml").find(kPackage), std::string::npos);
  }
  EXPECT_EQ(slurp(files[1] + ".mods.toml"), state);
}

struct WsCalls {
  int count = 0;
  bool on = false;
  std::string aspect;
};
void ws_hook(void* user, bool on, const char* aspect) {
  auto* c = static_cast<WsCalls*>(user);
  ++c->count;
  c->on = on;
  c->aspect = aspect ? aspect : "";
}

TEST_F(BuiltinPlugins, WidescreenTakesItsAspectFromTheSelection) {
  static WsCalls calls;  // the hook stays registered after the test
  const cyc_widescreen_plugin hook{ws_hook, &calls};
  ASSERT_TRUE(cyc_widescreen_register(&hook));
  char message[600] = "";
  ASSERT_TRUE(cyc_session_mods_init(mods_.c_str(), message, sizeof message)) << message;
  ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  EXPECT_EQ(cyc_video_width(), 560);  // "21-9", the option's default
  EXPECT_TRUE(calls.on);
  EXPECT_EQ(calls.aspect, "21-9");
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->feature_set_option(p->user_data, "neszeltra.widescreen", "widescreen", "aspect", "16-9"), 1);
  ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  EXPECT_EQ(cyc_video_mode(), 1);
  EXPECT_EQ(calls.aspect, "16-9");
  switch_feature("neszeltra.widescreen", "widescreen", 0);
  EXPECT_EQ(cyc_video_mode(), 0);
  EXPECT_FALSE(calls.on);
  cyc_video_reset_for_tests();
}

TEST(ImageCrc, HeaderedImagesCountFromTheirSeventeenthByte) {
  // CRC-32 of "123456789" is the check value CBF43926.
  const std::string check = "123456789", pad(12, '\x5a');
  struct Case {
    std::string bytes;
    uint32_t want;
  } cases[] = {
      {"NES\x1a" + pad + check, 0xCBF43926u},
      {"FDS\x1a" + pad + check, 0xCBF43926u},
      {check, 0xCBF43926u},   // a bare image counts whole
      {"1234", 0x9BE3E0A3u},  // CRC-32 of "1234"
  };
  for (const Case& c : cases)
    EXPECT_EQ(cyc_session_image_crc32(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.want)
        << c.bytes.size();
}

TEST_F(BuiltinPlugins, TheGenericHostTargetsTheImageItPlays) {
  char message[600] = "";
  ASSERT_TRUE(cyc_session_mods_init(mods_.c_str(), message, sizeof message)) << message;
  EXPECT_EQ(cyc_session_mods_target(), target_);
  ASSERT_TRUE(cyc_session_mods_start(CYC_STANDIN_NES, 0, message, sizeof message)) << message;
  EXPECT_EQ(cyc_session_mods_target(), target_);
  // Another image (the launcher's choice): the catalog follows it; the features selected for the
  // stand-in do not support it, so the commit refuses them (never the image itself).
  const std::vector<uint8_t> other = read_test_image(CYC_MMC5_PICTURE_NES);
  ASSERT_FALSE(other.empty());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(cyc_session_image_crc32(other.data(), other.size())));
  ASSERT_NE(std::string(hex), target_);
  EXPECT_FALSE(cyc_session_mods_start(CYC_MMC5_PICTURE_NES, 0, message, sizeof message));
  EXPECT_STREQ(message, "mods: Resolve the highlighted mod conflicts before Play.");
  EXPECT_STREQ(cyc_session_mods_target(), hex);
  // Switched off, nothing stands in the way.
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->feature_enable(p->user_data, kPackage, kFeature, 0), 1);
  ASSERT_EQ(p->feature_enable(p->user_data, "neszeltra.widescreen", "widescreen", 0), 1);
  EXPECT_TRUE(cyc_session_mods_start(CYC_MMC5_PICTURE_NES, 0, message, sizeof message)) << message;
}

}  // namespace
