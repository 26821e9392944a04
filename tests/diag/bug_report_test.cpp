/*
 * Checks the bug-report archives a diagnostic session writes, by opening a session in a scratch
 * folder, asking for a report and then inspecting the zip or the folder. A report call returns the
 * archive's path at once, while failures show up in the session's status, so the tests drain the
 * session before they look at results. Archive contents are judged by outside tools, unzip and
 * Python, rather than by the code that wrote them. The last test instead runs the session in a
 * child process and kills it.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "diag/diagnostic_session.h"
#include "tests/diag/diag_fixture.h"
#include "util/atomic_file_seam.h"

namespace fs = std::filesystem;
using zeltra::diagnostics::DiagnosticSession;

namespace {

// The trailing space lets a path be appended directly. It goes to the shell unquoted, so the path
// must hold no spaces. The script prints one "name size crc" line per entry.
const std::string kCheckZip = std::string("python3 ") + CYC_TEST_SOURCE_DIR + "/diag/check_zip.py ";

// For a one-digit segment number the text is 10 bytes ("SEGMENT 2\n"), the size expected of the
// .replay entries below.
DiagnosticSession::HeaderMaker header() {
  return [](std::uint32_t n) { return "SEGMENT " + std::to_string(n) + "\n"; };
}

bool unzip_ok(const std::string& path) {
  return std::system(("unzip -tq '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// The archive is written as "<archive>.partial" and moved to its name when complete; nothing of that name
// stays behind.
TEST(BugReport, WrittenUnderThePartialName) {
  testutil::ScratchDir dir;
  DiagnosticSession s(DiagnosticSession::streaming_profile(dir.path(), "run"));
  // Static because the hook is a plain function pointer, so its lambda cannot capture a local;
  // cleared because it outlives one run of the test.
  static std::vector<std::string> opened;
  opened.clear();
  zeltra_atomic_file_set_fault_hook(
      [](void*, zeltra_atomic_step step, const char* path) {
        if (step == ZELTRA_STEP_OPEN) opened.push_back(path);
        return 0;
      },
      nullptr);
  fs::path archive = s.report({1, 2, 3}, nullptr, 0, 0, 0, "note");
  // Drain while the hook is still installed, or the archive's opening could go unrecorded.
  s.drain();
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  ASSERT_EQ(s.status(), 0) << s.error();
  EXPECT_EQ(opened, std::vector<std::string>{archive.string() + ".partial"});
  EXPECT_TRUE(fs::is_regular_file(archive));
  EXPECT_FALSE(fs::exists(archive.string() + ".partial"));
}

// The archive passes unzip -t and zipfile; entries in order, with the PPM picture and the newest segments.
TEST(BugReport, ArchiveContents) {
  testutil::ScratchDir dir;
  auto o = DiagnosticSession::streaming_profile(dir.path(), "run");
  // Three segments are begun below, so run-000001 must be missing from the archive.
  o.report_segments = 2;
  DiagnosticSession s(o);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.begin_segment(header(), {}, {}));
    ASSERT_TRUE(s.snapshot_raw("state", 5));
  }
  std::vector<std::uint32_t> pixels(256 * 240);
  // The multiplication varies the colours from pixel to pixel, and the OR keeps the top byte at
  // FF. Pixel 0 comes out as FF000000, so its three picture bytes are 00 00 00.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
  DiagnosticSession::Bytes state = {1, 2, 3};
  fs::path archive = s.report(state, pixels.data(), pixels.size(), 256, 240, "it broke");
  ASSERT_EQ(archive, fs::path(dir.file("bug-report-run-000000000001.zip")));
  s.drain();
  ASSERT_EQ(s.status(), 0) << s.error();
  EXPECT_EQ(s.message(), "Saved bug report: bug-report-run-000000000001.zip");
  EXPECT_TRUE(unzip_ok(archive));
  const std::string listing = testutil::run_capture(kCheckZip + archive.string());
  const std::string expect =
      "report.txt 8 " +
      testutil::run_capture(
          "printf 'it broke' | python3 -c 'import sys,zlib;print(\"%08x\"%zlib.crc32(sys.stdin.buffer.read()))'") +
      "\n";
  EXPECT_EQ(listing.substr(0, expect.size()), expect);
  std::vector<std::string> names;
  std::istringstream in(listing);
  // Keeps the name and size and drops the CRC after the last space.
  for (std::string line; std::getline(in, line);)
    names.push_back(line.substr(0, line.find(' ')) + " " +
                    line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1));
  // The picture's size is 15 header bytes plus 256 * 240 * 3 = 184320.
  const std::vector<std::string> want = {"report.txt 8",
                                         "current.state 3",
                                         "screenshot.ppm 184335",
                                         "replays/run-000002.replay 10",
                                         "replays/run-000002.replay.state 5",
                                         "replays/run-000003.replay 10",
                                         "replays/run-000003.replay.state 5"};
  EXPECT_EQ(names, want);
  // The picture: a 15-byte header, then red, green and blue of each pixel.
  std::string ppm =
      testutil::run_capture("unzip -p '" + archive.string() + "' screenshot.ppm | head -c 18 | od -An -tx1 -w32");
  char expect_ppm[64];
  std::snprintf(expect_ppm, sizeof expect_ppm, " 50 36 0a 32 35 36 20 32 34 30 0a 32 35 35 0a %02x %02x %02x",
                unsigned(pixels[0] >> 16 & 0xFF), unsigned(pixels[0] >> 8 & 0xFF), unsigned(pixels[0] & 0xFF));
  EXPECT_EQ(ppm, expect_ppm);
}

// A picture that fails the checks is left out; an empty note and state still make an archive.
TEST(BugReport, EmptyReportAndPruning) {
  testutil::ScratchDir dir;
  DiagnosticSession s(DiagnosticSession::streaming_profile(dir.path(), "run"));
  std::uint32_t pixel = 0;
  // One pixel cannot fill 4097x1 or 2x1, so no round yields a picture.
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(s.report({}, &pixel, 1, i == 0 ? 4097 : 2, 1, "").empty());
    s.drain();
  }
  EXPECT_EQ(s.status(), 0) << s.error();
  // Of three reports the oldest is deleted and two remain.
  const std::vector<std::string> names = {"bug-report-run-000000000002.zip", "bug-report-run-000000000003.zip"};
  EXPECT_EQ(dir.entries(), names);
  EXPECT_EQ(testutil::run_capture(kCheckZip + dir.file(names[1])), "report.txt 0 00000000");
}

// A history file that is a link fails the job: no archive, no temporary file, recording stops.
TEST(BugReport, SymlinkedHistoryLeavesNoArchive) {
  testutil::ScratchDir dir;
  DiagnosticSession s(DiagnosticSession::streaming_profile(dir.file("d"), "run"));
  ASSERT_TRUE(s.begin_segment(header(), {}, {}));
  s.drain();
  testutil::write_file(dir.file("secret"), "secret");
  fs::remove(dir.file("d/run-000001.replay.state"));
  fs::create_symlink(dir.file("secret"), dir.file("d/run-000001.replay.state"));
  // The call still returns a path; the failure appears only after the drain.
  ASSERT_FALSE(s.report({}, nullptr, 0, 0, 0, "n").empty());
  s.drain();
  EXPECT_EQ(s.status(), 3);
  EXPECT_FALSE(s.line("x\n"));
  EXPECT_FALSE(s.recording());
  for (const auto& e : fs::directory_iterator(dir.file("d"))) {
    EXPECT_EQ(e.path().filename().string().find("bug-report"), std::string::npos) << e.path();
  }
}

// A process killed while it writes reports never leaves a torn archive under a final name.
TEST(BugReport, KilledWhileReportingLeavesNoTornArchive) {
  for (int delay_ms : {30, 120, 400}) {
    testutil::ScratchDir dir;
    const std::string folder = dir.file("d");
    // Empties the stdio buffers so the child does not inherit unwritten output and print it twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      DiagnosticSession s(DiagnosticSession::streaming_profile(folder, "run"));
      // Six segments of 4 MiB each give the reports enough data for a kill to land in mid-write.
      std::vector<char> blob(4 << 20, 'x');
      for (int i = 0; i < 6; ++i) {
        s.begin_segment(header(), {}, {});
        s.snapshot_raw(blob.data(), blob.size());
      }
      // Never ends, so the child cannot fall through into the parent's checks.
      for (;;) {
        s.report({}, nullptr, 0, 0, 0, "loop");
        s.drain();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    // Reaping the child ensures it has stopped writing before the folder is read.
    int st;
    ::waitpid(pid, &st, 0);
    if (!fs::exists(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      // Leftover ".zip.partial" files do not end in ".zip" and are allowed to be incomplete.
      if (name.rfind("bug-report-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".zip") {
        EXPECT_TRUE(unzip_ok(e.path())) << name << " after " << delay_ms << " ms";
      }
    }
  }
}
