// The window's save-state callbacks of the menu host record on the stand-in: the quick slot's
// save and load with their notes, the in-memory restore that rewind uses, and the notes themselves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/cyc_state.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "menu/cyc_ui.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"
#include "window/game/cyc_sdl_state.h"

namespace {

class StateCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_ring_frame = 0;
    cyc_win::s_quick_slot = scratch.file("game.cycstate");
    host.save_state = cyc_state_save;
    host.load_state = cyc_win::restore_state_blob;
    host.frames_done = cyc_win::frames_done;
    host.frame_seconds = 1.0 / 60.0;
    cyc_state_ui_configure(1, 50, 1);
    cyc_state_ui_init(nullptr, &host);
  }
  void TearDown() override { cyc_state_ui_shutdown(); }

  // Frames with the rewind history capturing each one, as the frame loop does.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      cyc_run_frame();
      ++cyc_win::s_frames_done;
      cyc_state_ui_frame(int(cyc_win::s_frames_done));
    }
  }
  std::string title() const { return cyc_win::s_note_title; }
  std::string body() const { return cyc_win::s_note_body; }

  testutil::ScratchDir scratch;
  cyc_ui_host host{};
};

TEST_F(StateCallbacks, QuickSlotNotesAndWhatEachLoadDoesToRewind) {
  frames(5);
  ASSERT_EQ(cyc_state_ui_history_size(), 5u);

  // Nothing saved yet: the reader's own error on the toast, the history untouched.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(cyc_win::load_state_slot());
  EXPECT_EQ(title(), "STATE NOT LOADED");
  EXPECT_EQ(body(), "no save state there");
  EXPECT_EQ(cyc_state_ui_history_size(), 5u);

  EXPECT_TRUE(cyc_win::save_state_slot());
  EXPECT_EQ(title(), "STATE SAVED");
  EXPECT_EQ(body(), "");
  const uint64_t saved_cycles = cyc_cycle_count();
  const uint32_t saved_frame = cyc_ring_frame;

  // A quick load goes back to the slot's frame and empties the rewind history.
  frames(4);
  ASSERT_EQ(cyc_state_ui_history_size(), 9u);
  EXPECT_TRUE(cyc_win::load_state_slot());
  EXPECT_EQ(title(), "STATE LOADED");
  EXPECT_EQ(cyc_cycle_count(), saved_cycles);
  EXPECT_EQ(cyc_win::s_frames_done, long(saved_frame));
  EXPECT_EQ(cyc_state_ui_history_size(), 0u);

  // Restoring a blob (what rewind does) keeps the history and posts no note.
  frames(3);
  uint8_t* blob = nullptr;
  size_t size = 0;
  char error[256] = "";
  ASSERT_TRUE(cyc_state_save(&blob, &size, error, sizeof error)) << error;
  const uint32_t blob_frame = cyc_ring_frame;
  frames(2);
  ASSERT_EQ(cyc_state_ui_history_size(), 5u);
  cyc_win::note("FIRST", "kept until the next note");
  EXPECT_TRUE(cyc_win::restore_state_blob(blob, size, error, sizeof error)) << error;
  std::free(blob);
  EXPECT_EQ(cyc_win::s_frames_done, long(blob_frame));
  EXPECT_EQ(cyc_state_ui_history_size(), 5u);
  EXPECT_EQ(title(), "FIRST");

  // A blob that is not a state is refused with the reader's text and nothing changes.
  const uint8_t junk[8] = {'C', 'Y', 'C', 'S', 'T', 'A', 'T', 'X'};
  EXPECT_FALSE(cyc_win::restore_state_blob(junk, sizeof junk, error, sizeof error));
  EXPECT_STRNE(error, "");
  EXPECT_EQ(cyc_win::s_frames_done, long(blob_frame));

  // A second note replaces the first whole, body and all, and shows for 2.5 s from its own time: the
  // first one, still shown for another second, does not keep its end.
  const uint64_t before = SDL_GetTicks64();
  cyc_win::s_note_until = before + 1000;
  cyc_win::note("SECOND", nullptr);
  const uint64_t after = SDL_GetTicks64();
  EXPECT_EQ(title(), "SECOND");
  EXPECT_EQ(body(), "");
  EXPECT_GE(cyc_win::s_note_until, before + 2500);
  EXPECT_LE(cyc_win::s_note_until, after + 2500);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" STATE NOT LOADED: no save state there\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" SECOND\n"), std::string::npos) << out;
}

}  // namespace
