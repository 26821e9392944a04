// The replay recorder on the stand-in: real segments through the writer thread into a
// temporary folder, replayed from their checkpoints against their own hash lines.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/cyc_replay.h"
#include "host/cyc_session.h"
#include "host/cyc_state.h"
#include "host/cyc_video.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"

// The game table of the session tests (script_test.cpp): two options, one with a value.
void script_test_game_table(bool on);

namespace {

using testutil::slurp;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Looks at lines of the form "KEY value" up to BEGIN, so a body line can never pass for a header.
// The space after the key stops it matching a longer key. A missing key gives an empty string.
std::string header_value(const std::string& text, const std::string& key) {
  for (const std::string& l : lines_of(text))
    if (l.rfind(key + " ", 0) == 0)
      return l.substr(key.size() + 1);
    else if (l == "BEGIN")
      break;
  return "";
}

// Pads that change every few frames: the replay must feed them back.
uint8_t pad_of(uint32_t frame) { return uint8_t((frame / 7) * 37 + 1); }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    setenv("NESZELTRA_REPLAY_DIR", dir_.c_str(), 1);
    // A length or off switch set in the caller's shell would change the number of segments the
    // tests expect.
    unsetenv("NESZELTRA_REPLAY_SEGMENT_FRAMES");
    unsetenv("NESZELTRA_REPLAY_RECORD");
    config_ = dir_ + "/config.ini";
    // The unnamed stream is destroyed at the end of this statement, so the file is complete on
    // disk before the recorder learns its path.
    std::ofstream(config_) << "[Display]\nscale=3\n";
    cyc_replay_set_config_path(config_.c_str());
    cyc_video_reset_for_tests();
    const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    // Recorded frame numbers come from this counter, and the tests name them counted from 0.
    cyc_ring_frame = 0;
  }
  void TearDown() override {
    // Recording ends before the environment is reset and before scratch_, destroyed later with the
    // fixture, goes away.
    cyc_replay_shutdown();
    cyc_video_reset_for_tests();
    unsetenv("NESZELTRA_REPLAY_DIR");
    unsetenv("NESZELTRA_REPLAY_SEGMENT_FRAMES");
    cyc_zapper_attach(0);
  }

  // Runs one frame in the order the recorder needs: begin takes the input and the number of the
  // coming frame, the machine runs with that same input, and end closes the frame. The number is
  // read first because running the frame advances it.
  void frame() {
    const uint32_t f = cyc_ring_frame;
    const uint8_t first[2] = {pad_of(f), 0}, second[4] = {}, third[2] = {};
    cyc_replay_frame_begin(first, second, third);
    cyc_set_controller(0, pad_of(f));
    cyc_run_frame();
    cyc_replay_frame_end();
  }

  // Matches the end of the name, so ".cycreplay" leaves out sidecars such as "x.cycreplay.state".
  // readdir promises no order, so the paths are sorted, and the tests rely on that giving segment
  // order.
  std::vector<std::string> files(const std::string& suffix) const {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
          out.push_back(dir_ + "/" + n);
      }
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testutil::ScratchDir scratch_;
  std::string dir_, config_;
};

TEST_F(Replay, SegmentsCheckpointsAndSidecars) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(cyc_replay_init("Gravenhall Test!"));
  // At the default length of 600 frames this fills 0-599 and 600-1199 and leaves 1200-1299 for a
  // third segment.
  for (int i = 0; i < 1300; ++i) frame();
  // A writer thread produces the files, so they are read only after the shutdown has finished
  // them.
  cyc_replay_shutdown();
  const std::string out = testing::internal::GetCapturedStdout();
  // The space and the exclamation mark each become a dash, and the "-replay-" part adds its own,
  // hence the two dashes in a row.
  EXPECT_NE(out.find("[replay] recording to " + dir_ + "/Gravenhall-Test--replay-"), std::string::npos) << out;
  EXPECT_NE(out.find("[replay] 1300 frames in 3 segments (last 3)"), std::string::npos) << out;
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 3u);
  const char* whys[3] = {"start", "segment length", "segment length"};
  const char* firsts[3] = {"0", "600", "1200"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(segments[i]);
    const std::string text = slurp(segments[i]);
    EXPECT_EQ(text.rfind("CYCREPLAY 2\nSEGMENT " + std::to_string(i + 1) + "\n", 0), 0u);
    EXPECT_EQ(header_value(text, "WHY"), whys[i]);
    EXPECT_EQ(header_value(text, "FIRST_FRAME"), firsts[i]);
    // The fields are mode, width, window width and window height, the same four values that
    // cyc_video_restore takes.
    EXPECT_EQ(header_value(text, "VIDEO"), "0 256 0 0");
    EXPECT_EQ(header_value(text, "REGION"), "ntsc");
    EXPECT_FALSE(slurp(segments[i] + ".state").empty());
    EXPECT_EQ(slurp(segments[i] + ".config.ini"), slurp(config_));
  }
}

// A segment replayed from its checkpoint, with its own input lines, gives its hash lines.
TEST_F(Replay, ASegmentReplaysToItsHashLines) {
  setenv("NESZELTRA_REPLAY_SEGMENT_FRAMES", "50", 1);
  ASSERT_TRUE(cyc_replay_init("t"));
  for (int i = 0; i < 120; ++i) frame();
  cyc_replay_shutdown();
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 3u);
  // The middle segment covers frames 50 to 99. It starts from a checkpoint taken mid-run and has
  // the full length, unlike the last one with 20 frames.
  const std::string& seg = segments[1];
  char message[256] = "";
  ASSERT_TRUE(cyc_state_load_file((seg + ".state").c_str(), message, sizeof message)) << message;
  ASSERT_EQ(std::to_string(cyc_ring_frame), header_value(slurp(seg), "FIRST_FRAME"));
  int compared = 0;
  bool body = false;
  for (const std::string& l : lines_of(slurp(seg))) {
    if (!body) {
      body = l == "BEGIN";
      continue;
    }
    unsigned f = 0, b[8] = {};
    if (l[0] == 'I') {
      ASSERT_EQ(std::sscanf(l.c_str(), "I %u %x %x %x %x %x %x %x %x", &f, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                            &b[6], &b[7]),
                9);
      // Loading the checkpoint also set the frame counter, so each input line must name exactly
      // the frame about to run. A gap or a repeated line stops the test here.
      ASSERT_EQ(f, cyc_ring_frame);
      cyc_set_controller(0, uint8_t(b[0]));
      cyc_set_controller(1, uint8_t(b[1]));
      cyc_run_frame();
    } else if (l[0] == 'H') {
      cyc_cpu_state_record c;
      cyc_cpu_state(&c);
      char want[200];
      // The line is rebuilt as text and compared whole: frame, memory hash, hardware hash, the CPU
      // registers and the cycle count. Running the frame has already advanced the counter, hence
      // the - 1.
      std::snprintf(want, sizeof want, "H %u %016llX %016llX %04X %02X %02X %02X %02X %02X %llu", cyc_ring_frame - 1,
                    (unsigned long long)cyc_mem_state_hash(), (unsigned long long)cyc_hw_state_hash(), c.pc, c.a, c.x,
                    c.y, c.s, c.p, (unsigned long long)cyc_cycle_count());
      // Once one frame differs the later ones would most likely differ as well, so the first
      // mismatch ends the test.
      ASSERT_EQ(l, want);
      ++compared;
    }
  }
  // Guards against a segment without hash lines, where the loop would have compared nothing.
  EXPECT_EQ(compared, 50);
}

TEST_F(Replay, NewSegmentsForStateLoadsAndSettingsOnly) {
  ASSERT_TRUE(cyc_replay_init(nullptr));
  for (int i = 0; i < 20; ++i) frame();
  uint8_t* state = nullptr;
  size_t size = 0;
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save(&state, &size, message, sizeof message));
  // The counter stands at 20 here. The load below, made at frame 41, takes it back, so the second
  // segment must begin at 20 although the first one ran past that number.
  const uint32_t saved_at = cyc_ring_frame;
  for (int i = 0; i < 20; ++i) frame();
  // A paused window runs no frame (a frame end without a begun frame only counts time); running
  // on starts nothing new.
  for (int i = 0; i < 3; ++i) cyc_replay_frame_end();
  frame();
  ASSERT_TRUE(cyc_state_load(state, size, message, sizeof message)) << message;
  // cyc_state_save allocates the buffer and the caller frees it.
  std::free(state);
  for (int i = 0; i < 5; ++i) frame();
  cyc_video_set_mode(1);
  for (int i = 0; i < 5; ++i) frame();
  // The mode stays the same for these frames, so they must not open a fourth segment.
  for (int i = 0; i < 5; ++i) frame();
  cyc_replay_shutdown();
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(header_value(slurp(segments[0]), "WHY"), "start");
  EXPECT_EQ(header_value(slurp(segments[1]), "WHY"), "save state loaded");
  EXPECT_EQ(header_value(slurp(segments[1]), "FIRST_FRAME"), std::to_string(saved_at));
  EXPECT_EQ(header_value(slurp(segments[2]), "WHY"), "settings changed");
  EXPECT_EQ(header_value(slurp(segments[2]), "VIDEO"), "1 426 0 0");
}

TEST_F(Replay, ASuspendResumesWithANewSegment) {
  ASSERT_TRUE(cyc_replay_init("suspend"));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(cyc_replay_active());
  testing::internal::CaptureStderr();
  // A null reason is reported as "unsupported mode". Recording stops at once, and the path is
  // empty until a new segment opens.
  cyc_replay_suspend(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[replay] recording paused: unsupported mode (it resumes with a new segment afterwards)\n");
  EXPECT_FALSE(cyc_replay_active());
  EXPECT_STREQ(cyc_replay_path(), "");
  // Nothing asks for recording to resume; the next begun frame does it. Frames 0 to 4 are in the
  // closed segment, so the new one starts at 5.
  for (int i = 0; i < 5; ++i) frame();
  cyc_replay_shutdown();
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(header_value(slurp(segments[1]), "WHY"), "recording resumed");
  EXPECT_EQ(header_value(slurp(segments[1]), "FIRST_FRAME"), "5");
  // The closed segment holds exactly its five frames.
  int hashes = 0;
  for (const std::string& l : lines_of(slurp(segments[0]))) hashes += l[0] == 'H';
  EXPECT_EQ(hashes, 5);
}

TEST_F(Replay, SegmentLengthFromTheEnvironment) {
  const struct {
    const char* value;
    int segments;  // after 12 frames
  } cases[] = {{"1", 1}, {"601", 1}, {"2", 6}, {"5x", 1}, {"4", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Segments of the previous case would be counted again, so the folder is emptied first. The
    // star stands outside the quotes for the shell to expand.
    std::system(("rm -f '" + dir_ + "'/*").c_str());
    setenv("NESZELTRA_REPLAY_SEGMENT_FRAMES", c.value, 1);
    ASSERT_TRUE(cyc_replay_init("env"));
    for (int i = 0; i < 12; ++i) frame();
    cyc_replay_shutdown();
    EXPECT_EQ(int(files(".cycreplay").size()), c.segments);
  }
}

TEST_F(Replay, SlugsAndTheOffSwitch) {
  const struct {
    const char* title;
    const char* slug;
  } cases[] = {{"Gravenhall Test!", "Gravenhall-Test-"}, {"", "game"}, {"a/b\\c", "a-b-c"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(cyc_replay_init(c.title));
    // The returned text is copied each time, because the path changes when the first frame opens a
    // segment.
    const std::string path = cyc_replay_path();
    frame();
    const std::string open_path = cyc_replay_path();
    cyc_replay_shutdown();
    EXPECT_EQ(path, "");  // no segment before the first frame
    EXPECT_NE(open_path.find(dir_ + "/" + c.slug + "-replay-"), std::string::npos) << open_path;
  }
  // A title is cut to 63 characters in the file name.
  const std::string long_title(100, 'x');
  ASSERT_TRUE(cyc_replay_init(long_title.c_str()));
  frame();
  EXPECT_NE(std::string(cyc_replay_path()).find("/" + std::string(63, 'x') + "-replay-"), std::string::npos);
  cyc_replay_shutdown();
  setenv("NESZELTRA_REPLAY_RECORD", "0", 1);
  EXPECT_FALSE(cyc_replay_init("off"));
  // The frame calls must also work while nothing is being recorded.
  frame();
  unsetenv("NESZELTRA_REPLAY_RECORD");
}

// The disk provider of this build never reports a drive change, so a fake one drives the hook: the
// lines land in the segment before the next frame's own lines, with the frame they happened in.
TEST_F(Replay, DriveChangesAreDiskLinesOfTheSegment) {
  EXPECT_EQ(cyc_fds_change_hook, nullptr);
  ASSERT_TRUE(cyc_replay_init("disk"));
  // Starting the recorder installs the hook and the shutdown takes it out again, so outside a
  // session it is null.
  ASSERT_NE(cyc_fds_change_hook, nullptr);
  cyc_fds_change_hook('E', 0);  // no segment open yet: nothing to add it to
  for (int i = 0; i < 3; ++i) frame();
  // Frames 0 to 2 are done, so both changes belong to frame 3 and must stand before its input
  // line. The number is written for 'I' but not for 'E'.
  cyc_fds_change_hook('E', 0);
  cyc_fds_change_hook('I', 1);
  frame();
  cyc_fds_change_hook('I', 0);
  frame();
  cyc_replay_shutdown();
  EXPECT_EQ(cyc_fds_change_hook, nullptr);
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 1u);
  std::vector<std::string> body;
  bool in_body = false;
  for (const std::string& l : lines_of(slurp(segments[0]))) {
    // Input lines are cut to three characters, enough for "I" and a one-digit frame number; disk
    // lines are kept whole.
    if (in_body && (l[0] == 'D' || l[0] == 'I')) body.push_back(l.substr(0, l[0] == 'I' ? 3 : l.size()));
    in_body = in_body || l == "BEGIN";
  }
  const std::vector<std::string> want = {"I 0", "I 1", "I 2", "D 3 E", "D 3 I 1", "I 3", "D 4 I 0", "I 4"};
  EXPECT_EQ(body, want);
}

// Only a frame that was begun counts: frame ends of a paused window add time, not frames.
TEST_F(Replay, OnlyBegunFramesAreCounted) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(cyc_replay_init("count"));
  cyc_replay_frame_end();
  for (int i = 0; i < 4; ++i) frame();
  for (int i = 0; i < 6; ++i) cyc_replay_frame_end();
  frame();
  cyc_replay_shutdown();
  const std::string out = testing::internal::GetCapturedStdout();
  // One begun frame for each of the 4 + 1 calls of frame(); the seven extra frame ends add none.
  EXPECT_NE(out.find("[replay] 5 frames in 1 segments (last 1)"), std::string::npos) << out;
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 1u);
  int hashes = 0;
  for (const std::string& l : lines_of(slurp(segments[0]))) hashes += l[0] == 'H';
  EXPECT_EQ(hashes, 5);
}

TEST_F(Replay, ReportArchiveHoldsAStateThatLoads) {
  ASSERT_TRUE(cyc_replay_init("report"));
  for (int i = 0; i < 10; ++i) frame();
  // Taken at the moment of the report, as the value the archived state has to bring back.
  const uint64_t mem = cyc_mem_state_hash();
  std::vector<uint32_t> picture(256 * 240, 0xFF336699u);
  char path[1024] = "";
  ASSERT_EQ(cyc_replay_report(picture.data(), 256, 240, "a note", path, sizeof path), 1);
  cyc_replay_shutdown();
  ASSERT_NE(path[0], 0);
  const std::string out = dir_ + "/unzipped";
  ASSERT_EQ(std::system(("unzip -qq -o '" + std::string(path) + "' -d '" + out + "'").c_str()), 0) << path;
  EXPECT_EQ(slurp(out + "/report.txt").find("a note") != std::string::npos, true);
  // Running on moves the machine away from the reported state, so the matching hash at the end has
  // to come from the load.
  for (int i = 0; i < 5; ++i) cyc_run_frame();
  char message[256] = "";
  ASSERT_TRUE(cyc_state_load_file((out + "/current.state").c_str(), message, sizeof message)) << message;
  EXPECT_EQ(cyc_mem_state_hash(), mem);
}

}  // namespace

// A failure that ends recording is said once: the error line reaches standard error and the
// session log through one call.
TEST_F(Replay, FailureLinesPrintOnce) {
  // A regular file in place of the folder makes every attempt to create something inside it fail.
  const std::string file = dir_ + "/not-a-folder";
  std::ofstream(file) << "x";
  setenv("NESZELTRA_REPLAY_DIR", file.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_replay_init("once"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[replay] no writable diagnostics folder; replay recording is off\n"), 1u) << err;

  // The folder goes away under a running session: the next segment cannot be written.
  const std::string gone = dir_ + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
  setenv("NESZELTRA_REPLAY_DIR", gone.c_str(), 1);
  // With two frames to a segment, the 40 frames below reach many segment starts, yet the error may
  // be printed only once.
  setenv("NESZELTRA_REPLAY_SEGMENT_FRAMES", "2", 1);
  ASSERT_TRUE(cyc_replay_init("once"));
  frame();
  std::system(("rm -rf '" + gone + "'").c_str());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 40; ++i) frame();
  // The shutdown comes before the capture is read, so that an error reported late by the writer
  // thread is still included.
  cyc_replay_shutdown();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[replay] recording stopped: "), 1u) << err;
}

// With a light gun attached, "Z" lines come on the first frame of every segment and whenever the
// aim or the trigger changes; without one, never.
TEST_F(Replay, LightGunLinesOnSegmentStartsAndChanges) {
  setenv("NESZELTRA_REPLAY_SEGMENT_FRAMES", "10", 1);
  ASSERT_TRUE(cyc_replay_init("gun"));
  for (int i = 0; i < 3; ++i) frame();
  cyc_replay_shutdown();
  for (const std::string& s : files(".cycreplay")) EXPECT_EQ(slurp(s).find("\nZ "), std::string::npos) << s;
  // The first half's files would otherwise be read again by the search for "Z" lines below.
  std::system(("rm -f '" + dir_ + "'/*.cycreplay*").c_str());

  ASSERT_EQ(cyc_zapper_attach(2), 1);
  cyc_set_zapper(100, 50, 0);
  // The first half advanced the counter by three frames, while the expected lines count from 0.
  cyc_ring_frame = 0;
  ASSERT_TRUE(cyc_replay_init("gun"));
  // With ten frames to a segment, 25 frames start segments at 0, 10 and 20, which each repeat the
  // current aim. The changes at 5, 7 and 13 add one line each, and the repeated call at 8 adds
  // none.
  for (uint32_t f = 0; f < 25; ++f) {
    if (f == 5) cyc_set_zapper(101, 50, 0);
    if (f == 7) cyc_set_zapper(101, 50, 1);
    if (f == 8) cyc_set_zapper(101, 50, 1);  // the same again: no line
    if (f == 13) cyc_set_zapper(20, 200, 0);
    frame();
  }
  cyc_replay_shutdown();
  std::vector<std::string> z;
  for (const std::string& s : files(".cycreplay"))
    for (const std::string& l : lines_of(slurp(s)))
      if (l.rfind("Z ", 0) == 0) z.push_back(l);
  // The fields are frame, x, y and trigger.
  const std::vector<std::string> want = {"Z 0 100 50 0",  "Z 5 101 50 0",  "Z 7 101 50 1",
                                         "Z 10 101 50 1", "Z 13 20 200 0", "Z 20 20 200 0"};
  EXPECT_EQ(z, want);
}

// The mods sidecar copies nothing while the mods are off, and the header lists every taken game
// option that fits, whatever the options' total length.
TEST_F(Replay, OptionLinesThatFitAreKept) {
  script_test_game_table(true);
  // A line with one of these values takes 17 + 2500 + 1 = 2518 bytes. Two make 5036 and fit in the
  // 6144-byte header; a third would make 7554.
  const std::string a(2500, 'a'), b(2500, 'b'), c(2500, 'c');
  std::vector<std::string> args = {"x", "--gh-poke", a, "--gh-poke", b, "--gh-fast", "--gh-poke", c, "--gh-poke", "07"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change while argv is in use.
  for (std::string& s : args) argv.push_back(s.data());
  for (int i = 1; i < int(argv.size()); ++i) {
    int missing = 0;
    // The index is passed by address because an option with a value moves it on to that value; the
    // loop's own increment then reaches the next option.
    ASSERT_TRUE(cyc_session_take_option(int(argv.size()), argv.data(), &i, &missing)) << i;
  }
  ASSERT_TRUE(cyc_replay_init("options"));
  frame();
  cyc_replay_shutdown();
  // The table is global, so it is switched off before the checks below, some of which can end the
  // test early.
  script_test_game_table(false);
  const std::vector<std::string> segments = files(".cycreplay");
  ASSERT_EQ(segments.size(), 1u);
  const std::string text = slurp(segments[0]);
  const size_t begin = text.find("\nBEGIN\n");
  ASSERT_NE(begin, std::string::npos) << "the header keeps its end";
  // The marker "\nBEGIN\n" is seven characters long, so this is the size of the header with its
  // BEGIN line.
  EXPECT_LE(begin + 7, 6144u);
  // The newline before BEGIN is kept, so the last option line still ends in one and can be matched
  // whole.
  const std::string header = text.substr(0, begin + 1);
  EXPECT_NE(header.find("\nOPTION --gh-poke " + a + "\n"), std::string::npos);
  EXPECT_NE(header.find("\nOPTION --gh-poke " + b + "\n"), std::string::npos);
  EXPECT_NE(header.find("\nOPTION --gh-fast\n"), std::string::npos);
  // An option that does not fit is left out by itself; the list does not stop there, as the short
  // line after it shows.
  EXPECT_EQ(header.find(c), std::string::npos) << "the third long line does not fit";
  EXPECT_NE(header.find("\nOPTION --gh-poke 07\n"), std::string::npos) << "a short line after it still fits";
  EXPECT_EQ(header_value(text, "MODS"), "0");
}
