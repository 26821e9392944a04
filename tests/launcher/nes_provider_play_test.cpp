// Play over the NES mod runtime's provider: its commit runs on the launcher's own thread before Play
// returns, so the game that takes over from that thread reads a finished runtime (tools/test.sh runs
// this under ThreadSanitizer, which would see a worker still writing it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "../mods/mods_fixture.h"
#include "launcher/panels/lng_front.h"
#include "launcher_fixture.h"
#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"
#include "util/zeltra_digest.h"

namespace {

struct Outcome {
  bool play = false;
  int32_t pending = -1, view = -1;
  bool committed = false;
  std::string status;
};

class NesProviderPlay : public testing::Test {
 protected:
  void SetUp() override {
    NESZeltra::state() = NESZeltra::Runtime{};
    std::string payload;
    for (const unsigned char c : testutil::pseudo_random_bytes(16384, 41)) payload.push_back(char(c));
    image_ = root_.file("game.nes");
    testutil::write_file(image_, "NES\x1a\x01" + std::string(11, '\0') + payload);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x",
                  zeltraui_crc32_compute(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    crc_ = crc;
    payload[100] ^= 1;
    other_ = root_.file("other.nes");
    testutil::write_file(other_, "NES\x1a\x01" + std::string(11, '\0') + payload);
    root_.add("pkg", "1.0", modtest::manifest("pkg", "1.0", modtest::feature("feat"), crc_));
    ASSERT_EQ(root_.initialize(crc_.c_str()), 1) << nes_mod_runtime_last_error_c();
    NESZeltra::FeatureSelection& s = NESZeltra::state().selection["pkg"].features["feat"];
    s.enabled = true;
    s.enabled_set = true;
  }
  void TearDown() override {
    s_launch_commit = nullptr;
    NESZeltra::state() = NESZeltra::Runtime{};
  }

  // Play pressed on a launcher thread of its own, which then reads the runtime as the game would.
  Outcome play(const std::string& image) {
    static const uint8_t none[1][32] = {};
    LauncherGameInfo info = lmtest::nes_info(none);
    info.expected_sha256_count = 0;
    info.config_path = config_.c_str();
    Outcome o;
    std::thread launcher([&] {
      lmtest::Opened m(&info);
      launcher_model_set_rom(m.get(), image.c_str());
      m->mod_provider = nes_mod_runtime_launcher_provider_c();
      LauncherModPreparation prep;
      s_launch_commit = &prep;
      o.play = launch_play_now(m.get());
      o.committed = NESZeltra::state().committed;
      o.pending = m->pending_action;
      o.view = m->view;
      o.status = m->mods_status;
      EXPECT_FALSE(prep.worker.joinable()) << "the NES provider armed the commit job";
      EXPECT_FALSE(prep.running.load());
      s_launch_commit = nullptr;
    });
    launcher.join();
    return o;
  }

  modtest::ModsRoot root_;
  std::string config_ = root_.file("settings.ini");
  std::string image_, other_, crc_;
};

TEST_F(NesProviderPlay, CommitsOnTheLauncherThreadBeforePlayReturns) {
  struct Case {
    bool target;  // the image the catalog's packages target
    bool plays;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target ? "target image" : "other image");
    NESZeltra::state().committed = false;
    const bool had_state = root_.has_state();
    const Outcome o = play(c.target ? image_ : other_);
    EXPECT_EQ(o.play, c.plays);
    EXPECT_EQ(o.committed, c.plays);
    EXPECT_EQ(o.pending, c.plays ? 1 : 0);
    EXPECT_EQ(o.view, c.plays ? 0 : 4);  // a failed commit shows the mods page with its error
    EXPECT_EQ(o.status.empty(), c.plays) << o.status;
    if (c.plays) {
      EXPECT_NE(root_.state_text().find("id = \"feat\"\nenabled = true\n"), std::string::npos) << root_.state_text();
    } else {
      EXPECT_EQ(root_.has_state(), had_state);
    }
  }
}

}  // namespace
