// The quick slot's failures and the note's limits: a save that cannot be written says so on the toast
// with the writer's error and keeps nothing; a note's title and body are cut to their buffers, and the
// printed line carries the frame, the title and the whole text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"
#include "window/game/cyc_sdl_state.h"

namespace {

TEST(StateSlotFailures, SaveThatCannotBeWrittenAndNoteLimits) {
  const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  testutil::ScratchDir scratch;
  cyc_win::s_frames_done = 12;

  // The slot's folder is missing: nothing is written, the toast names the failure with the writer's text.
  cyc_win::s_quick_slot = scratch.file("missing/game.cycstate");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(cyc_win::save_state_slot());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(cyc_win::s_note_title, "STATE NOT SAVED");
  const std::string error = cyc_win::s_note_body;
  EXPECT_NE(error, "");
  EXPECT_EQ(out, "[cyc state] f=12 STATE NOT SAVED: " + error + "\n");
  struct stat st;
  EXPECT_NE(stat(scratch.file("missing").c_str(), &st), 0);

  // A folder at the slot's path is no slot either; a later good save replaces the failure's note.
  cyc_win::s_quick_slot = scratch.file("folder.cycstate");
  ASSERT_EQ(mkdir(cyc_win::s_quick_slot.c_str(), 0755), 0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(cyc_win::save_state_slot());
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(cyc_win::s_note_title, "STATE NOT SAVED");
  EXPECT_STRNE(cyc_win::s_note_body, "");
  cyc_win::s_quick_slot = scratch.file("game.cycstate");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cyc_win::save_state_slot());
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(cyc_win::s_note_title, "STATE SAVED");
  EXPECT_STREQ(cyc_win::s_note_body, "");

  // Title cut to 63 characters, body to 127; the printed line keeps both whole. An empty text has no ": ".
  const std::string title(80, 'T'), text(200, 'b');
  testing::internal::CaptureStdout();
  cyc_win::note(title.c_str(), text.c_str());
  cyc_win::note("EMPTY", "");
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[cyc state] f=12 " + title + ": " + text + "\n[cyc state] f=12 EMPTY\n");
  EXPECT_STREQ(cyc_win::s_note_title, "EMPTY");
  testing::internal::CaptureStdout();
  cyc_win::note(title.c_str(), text.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(cyc_win::s_note_title), title.substr(0, 63));
  EXPECT_EQ(std::string(cyc_win::s_note_body), text.substr(0, 127));
}

}  // namespace
