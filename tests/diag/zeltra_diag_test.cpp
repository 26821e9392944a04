/*
 * Checks the C interface over a recording session, from creation to destroy, and the helpers for
 * environment values and folders. create gives a handle even for a refused session name, with the
 * reason in the error text; a folder that is not valid UTF-8 gives null. begin opens numbered
 * segments, which frame, line and snapshot calls fill in the background. destroy ends the handle
 * and returns the final error text, or null, so files are compared after it or waited for.
 */
#include "diag/zeltra_diag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "tests/diag/diag_fixture.h"

namespace {

// Extension and queue size are set after the profile call so that it cannot overwrite them. The
// caller owns the handle and must end it with destroy. The default queue is 1 MiB.
ZeltraDiagSession* open_session(const std::string& folder, uint64_t queue = 1 << 20) {
  ZeltraDiagSessionConfig c;
  zeltra_diag_session_streaming_profile(&c, folder.c_str(), "run");
  c.extension = ".cycreplay";
  c.queue_bytes = queue;
  return zeltra_diag_session_create(&c);
}

}  // namespace

// Each call accepts a null handle and answers false, 0 or null, except error, which returns a
// text. A caller whose create returned null can therefore go on without a check before each call.
TEST(ZeltraDiag, NullHandles) {
  char buf[16];
  EXPECT_FALSE(zeltra_diag_session_begin(nullptr, "h", nullptr, 0, nullptr, 0));
  EXPECT_FALSE(zeltra_diag_session_snapshot(nullptr, "a", 1, 'k'));
  EXPECT_FALSE(zeltra_diag_session_snapshot_raw(nullptr, "a", 1));
  EXPECT_FALSE(zeltra_diag_session_line(nullptr, "x"));
  EXPECT_FALSE(zeltra_diag_session_frame(nullptr, 0, nullptr, 0));
  EXPECT_FALSE(zeltra_diag_session_end(nullptr));
  EXPECT_FALSE(zeltra_diag_session_ready(nullptr));
  EXPECT_FALSE(zeltra_diag_session_needs_segment(nullptr, 0, 0));
  EXPECT_FALSE(zeltra_diag_session_recording(nullptr));
  EXPECT_FALSE(zeltra_diag_session_segment_open(nullptr));
  EXPECT_EQ(zeltra_diag_session_segment(nullptr), 0u);
  EXPECT_EQ(zeltra_diag_session_next_segment(nullptr), 0u);
  EXPECT_EQ(zeltra_diag_session_oldest_segment(nullptr), 0u);
  EXPECT_EQ(zeltra_diag_session_gaps(nullptr), 0u);
  EXPECT_FALSE(zeltra_diag_session_segment_path(nullptr, buf, sizeof buf));
  EXPECT_STREQ(zeltra_diag_session_error(nullptr), "no diagnostics session");
  EXPECT_FALSE(zeltra_diag_session_report(nullptr, nullptr, 0, nullptr, 0, 0, nullptr, buf, sizeof buf));
  EXPECT_EQ(zeltra_diag_session_destroy(nullptr), nullptr);
  zeltra_diag_session_completed_frame(nullptr);
  zeltra_diag_session_accept_epoch(nullptr, 1);
  zeltra_diag_session_stop(nullptr, nullptr);
  zeltra_diag_session_streaming_profile(nullptr, "a", "b");
}

TEST(ZeltraDiag, RecordingSession) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("cfg.ini"), "cfg");
  ZeltraDiagSession* h = open_session(dir.file("d"));
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(zeltra_diag_session_recording(h));
  EXPECT_EQ(zeltra_diag_session_error(h), nullptr);
  const std::string cfg = dir.file("cfg.ini");
  // Of the three copies only the middle one makes a file: an empty source and a null suffix are
  // both skipped and do not fail the begin.
  ZeltraReplaySidecar copies[] = {{"", ".skipped"}, {cfg.c_str(), ".config.ini"}, {cfg.c_str(), nullptr}};
  ZeltraReplaySidecar texts[] = {{"mods\n", ".mods.toml"}};
  EXPECT_FALSE(zeltra_diag_session_begin(h, "h\n", nullptr, 2, texts, 1));  // array missing: refused, no stop
  ASSERT_TRUE(zeltra_diag_session_begin(h, "CYCREPLAY 2\n", copies, 3, texts, 1));
  // Still number 1, because the begin refused above used up no segment number.
  EXPECT_EQ(zeltra_diag_session_segment(h), 1u);
  EXPECT_EQ(zeltra_diag_session_next_segment(h), 2u);
  ZeltraReplayPart parts[13] = {};
  parts[0] = {"abc", 3, 0};
  // The session turns down 13 parts without ending the recording, whereas the same frame given
  // straight to a ReplayWriter leaves it in its lasting status 2.
  EXPECT_FALSE(zeltra_diag_session_frame(h, 1, parts, 13));
  EXPECT_TRUE(zeltra_diag_session_recording(h));
  EXPECT_TRUE(zeltra_diag_session_frame(h, 1, parts, 1));
  EXPECT_FALSE(zeltra_diag_session_line(h, nullptr));
  EXPECT_TRUE(zeltra_diag_session_line(h, "I 1\n"));
  EXPECT_TRUE(zeltra_diag_session_snapshot_raw(h, "st", 2));

  const std::string path = dir.file("d/run-000001.cycreplay");
  std::vector<char> buf(path.size() + 1);
  // The size must count the closing zero byte, so path.size() is one short and the call refuses
  // instead of cutting the path.
  EXPECT_FALSE(zeltra_diag_session_segment_path(h, buf.data(), path.size()));
  ASSERT_TRUE(zeltra_diag_session_segment_path(h, buf.data(), buf.size()));
  EXPECT_EQ(std::string(buf.data()), path);

  char report[512];
  ASSERT_TRUE(zeltra_diag_session_report(h, "S", 1, nullptr, 0, 0, nullptr, report, sizeof report));
  // The report number has 12 digits, the segment number 6. The call below, with a null text of
  // size 5, is refused and leaves no second zip in the folder.
  EXPECT_EQ(std::string(report), dir.file("d/bug-report-run-000000000001.zip"));
  EXPECT_FALSE(zeltra_diag_session_report(h, nullptr, 5, nullptr, 0, 0, nullptr, report, sizeof report));
  EXPECT_EQ(zeltra_diag_session_destroy(h), nullptr);
  const std::vector<std::string> names = {"bug-report-run-000000000001.zip", "run-000001.cycreplay",
                                          "run-000001.cycreplay.config.ini", "run-000001.cycreplay.mods.toml",
                                          "run-000001.cycreplay.state"};
  testutil::ScratchDir check;
  std::vector<std::string> found;
  // Listed after destroy, when the background writing is over, and sorted because a directory
  // iterator has no fixed order.
  for (const auto& e : std::filesystem::directory_iterator(dir.file("d"))) found.push_back(e.path().filename());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, names);
  EXPECT_EQ(diagtest::slurp(dir.file("d/run-000001.cycreplay.config.ini")), "cfg");
}

TEST(ZeltraDiag, StopAndErrors) {
  testutil::ScratchDir dir;
  ZeltraDiagSession* h = open_session(dir.path());
  // A null reason becomes the text "stopped", which destroy then returns as well.
  zeltra_diag_session_stop(h, nullptr);
  EXPECT_FALSE(zeltra_diag_session_recording(h));
  EXPECT_STREQ(zeltra_diag_session_error(h), "stopped");
  EXPECT_FALSE(zeltra_diag_session_begin(h, "h", nullptr, 0, nullptr, 0));
  EXPECT_STREQ(zeltra_diag_session_destroy(h), "stopped");

  // A session that is not recording and has no error text says "recording stopped".
  h = open_session(dir.path());
  zeltra_diag_session_stop(h, "");
  EXPECT_FALSE(zeltra_diag_session_recording(h));
  EXPECT_STREQ(zeltra_diag_session_error(h), "recording stopped");
  zeltra_diag_session_destroy(h);

  // A session refused at its start says why.
  ZeltraDiagSessionConfig c;
  zeltra_diag_session_streaming_profile(&c, dir.path().c_str(), "bad/name");
  // The handle is not null even though nothing can be recorded, so the reason can be read from it.
  // It still has to be destroyed.
  h = zeltra_diag_session_create(&c);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(zeltra_diag_session_recording(h));
  EXPECT_STREQ(zeltra_diag_session_error(h), "invalid diagnostic session name");
  zeltra_diag_session_destroy(h);

  // A writer failure is the destroy text.
  h = open_session(dir.file("gone"));
  ASSERT_TRUE(zeltra_diag_session_begin(h, "h\n", nullptr, 0, nullptr, 0));
  // begin only queues its work. The folder may be removed only after the first segment's file
  // exists, or the first begin could already fail.
  ASSERT_TRUE(diagtest::eventually([&] { return std::filesystem::exists(dir.file("gone/run-000001.cycreplay")); }));
  std::filesystem::remove_all(dir.file("gone"));
  // The next segment cannot be opened in the folder that is gone.
  ASSERT_TRUE(zeltra_diag_session_begin(h, "h\n", nullptr, 0, nullptr, 0));
  // Lines are accepted until the writer thread has met the failed open, so the call is repeated
  // until it returns false.
  ASSERT_TRUE(diagtest::eventually([&] { return !zeltra_diag_session_line(h, "x\n"); }));
  EXPECT_STREQ(zeltra_diag_session_destroy(h), "replay file write failed");
  // Invalid UTF-8 in the folder builds nothing.
  zeltra_diag_session_streaming_profile(&c, "\xff\xfe", "run");
  EXPECT_EQ(zeltra_diag_session_create(&c), nullptr);
}

TEST(ZeltraDiag, Getenv) {
  // Six bytes hold five characters and the closing zero: abcde fits exactly, while abcdef needs
  // seven and is refused, not cut. An empty value counts as unset.
  char buf[6];
  diagtest::EnvSetting empty("ZELTRA_DIAG_TEST_EMPTY", "");
  diagtest::EnvSetting exact("ZELTRA_DIAG_TEST_EXACT", "abcde");
  diagtest::EnvSetting longer("ZELTRA_DIAG_TEST_LONG", "abcdef");
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_EMPTY", buf, sizeof buf));
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_UNSET_27", buf, sizeof buf));
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_LONG", buf, sizeof buf));
  ASSERT_TRUE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_EXACT", buf, sizeof buf));
  EXPECT_STREQ(buf, "abcde");
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_EXACT", buf, 0));
  EXPECT_FALSE(zeltra_diag_getenv(nullptr, buf, sizeof buf));
  // The name is checked as UTF-8 too, as the value is.
  diagtest::EnvSetting bad_name("ZELTRA_DIAG_TEST_\xff", "abc");
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_\xff", buf, sizeof buf));
  diagtest::EnvSetting bad_value("ZELTRA_DIAG_TEST_BAD_VALUE", "\xff");
  EXPECT_FALSE(zeltra_diag_getenv("ZELTRA_DIAG_TEST_BAD_VALUE", buf, sizeof buf));
}

TEST(ZeltraDiag, PrepareFolder) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("file"), "x");
  char buf[1024];
  // Missing folders are created and the cleaned path is returned: the trailing slash goes, and the
  // dot steps below are resolved, so both spellings give the same text.
  ASSERT_TRUE(zeltra_diag_prepare_folder((dir.path() + "/new/sub/").c_str(), buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir.path() + "/new/sub");
  ASSERT_TRUE(zeltra_diag_prepare_folder((dir.path() + "/new/./sub/../sub").c_str(), buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir.path() + "/new/sub");
  EXPECT_FALSE(zeltra_diag_prepare_folder(dir.file("file").c_str(), buf, sizeof buf));
  EXPECT_FALSE(zeltra_diag_prepare_folder("", buf, sizeof buf));
  EXPECT_FALSE(zeltra_diag_prepare_folder(dir.path().c_str(), nullptr, 0));
  // A buffer of just the path's length has no room for the closing zero byte.
  EXPECT_FALSE(zeltra_diag_prepare_folder(dir.path().c_str(), buf, dir.path().size()));
  // A slash after a colon stays (the form of a drive root); other trailing slashes go.
  ASSERT_TRUE(zeltra_diag_prepare_folder((dir.path() + "/c:/").c_str(), buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir.path() + "/c:/");
  // Both spellings name one folder on disk, which is why c: stands once in the list below, but the
  // returned text keeps the difference.
  ASSERT_TRUE(zeltra_diag_prepare_folder((dir.path() + "/c:").c_str(), buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir.path() + "/c:");
  // No probe file is left behind.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c:", "file", "new"}));
}
