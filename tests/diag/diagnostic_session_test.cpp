/*
 * Drives real sessions in scratch folders and judges them by their return values and by the files
 * left on disk. A test takes a profile's options, changes the few limits it is about, opens a
 * segment where it needs one, and feeds in frames, checkpoints or log lines, which pass through a
 * bounded queue to a writer thread. Because of that thread, stored contents are read after drain
 * or shutdown, and a slowed writer is arranged before the session is built. The case that limits
 * file sizes runs in a forked child, since the limit holds for the whole process.
 */
#include "diag/diagnostic_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/diag/diag_fixture.h"

namespace fs = std::filesystem;
using zeltra::diagnostics::DiagnosticSession;
using zeltra::diagnostics::ReplayWriter;

namespace {

// Changes just the extension of the streaming profile, so a test keeps the profile's own queue,
// history and full-queue behaviour unless it sets them before constructing the session.
DiagnosticSession::Options options_in(const std::string& folder, const std::string& name = "run") {
  auto o = DiagnosticSession::streaming_profile(folder, name);
  o.extension = ".cycreplay";
  return o;
}

// The maker ignores the number it is called with and returns the same text for each segment. The
// text is captured by value, so the maker does not depend on the caller's string.
DiagnosticSession::HeaderMaker header(const std::string& text = "CYCREPLAY 2\n") {
  return [text](std::uint32_t) { return text; };
}

}  // namespace

TEST(DiagnosticSession, SegmentNames) {
  struct Row {
    std::uint32_t first;
    std::uint32_t digits;
    bool flat;
    const char* name;
  };
  // The digit count is a minimum width: 1 at six digits gives 000001, 1234567 keeps its seven
  // digits, and a width of 0 still prints 0. The flat layout brings its own prefix and ending, so
  // the .cycreplay set by options_in does not show in that row.
  const Row rows[] = {{1, 6, false, "run-000001.cycreplay"},
                      {0, 6, false, "run-000000.cycreplay"},
                      {1234567, 6, false, "run-1234567.cycreplay"},
                      {0, 12, true, "segment-run-000000000000.replay"},
                      {0, 0, false, "run-0.cycreplay"}};
  for (const Row& r : rows) {
    testutil::ScratchDir dir;
    auto o = options_in(dir.path());
    o.first_segment = r.first;
    o.digits = r.digits;
    o.flat_layout = r.flat;
    DiagnosticSession s(o);
    ASSERT_TRUE(s.begin_segment(header(), {}, {}));
    EXPECT_EQ(fs::path(s.segment_path()).filename().string(), r.name);
    EXPECT_EQ(s.segment(), r.first);
    s.shutdown("");
    // The files are looked for after shutdown, when the writer is done with them. The .state file
    // exists although no snapshot was taken.
    EXPECT_TRUE(fs::exists(dir.file(r.name)));
    EXPECT_TRUE(fs::exists(dir.file(std::string(r.name) + ".state")));
  }
  EXPECT_EQ(zeltra::diagnostics::number(7, 6), "000007");
  EXPECT_EQ(zeltra::diagnostics::number(1234567, 6), "1234567");
  EXPECT_EQ(zeltra::diagnostics::number(1, 12), "000000000001");
}

TEST(DiagnosticSession, SegmentFramesAreClamped) {
  // Pairs of the requested and the effective length: requests are held to 1..600, so 0 becomes 1
  // and 1000 becomes 600.
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 1}, {1, 1}, {599, 599}, {1000, 600}};
  for (auto [asked, used] : rows) {
    testutil::ScratchDir dir;
    auto o = options_in(dir.path());
    o.segment_frames = asked;
    DiagnosticSession s(o);
    ASSERT_TRUE(s.begin_segment(header(), {}, {}));
    // Stops one frame short of the limit. With used = 1 the loop runs zero times, and the single
    // frame after it fills the segment.
    for (std::uint32_t i = 0; i + 1 < used; ++i) s.completed_frame();
    EXPECT_FALSE(s.needs_segment(0, 0)) << asked;
    s.completed_frame();
    EXPECT_TRUE(s.needs_segment(0, 0)) << asked;
  }
}

TEST(DiagnosticSession, ConstructionRefusals) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("file"), "x");
  struct Row {
    std::string folder;
    std::string name;
    std::uint64_t queue;
    const char* error;  // null: the file-system failure's own text
  };
  // The first two names are refused as empty and as holding a path separator. 33554433 is one byte
  // over 32 MiB. The last folder would lie below a regular file, so it cannot be created.
  const Row rows[] = {{dir.path(), "", 1 << 20, "invalid diagnostic session name"},
                      {dir.path(), "a/b", 1 << 20, "invalid diagnostic session name"},
                      {dir.path(), "run", 33554433, "diagnostic storage worker unavailable"},
                      {dir.file("file/sub"), "run", 1 << 20, nullptr}};
  for (const Row& r : rows) {
    auto o = options_in(r.folder, r.name);
    o.queue_bytes = r.queue;
    DiagnosticSession s(o);
    EXPECT_FALSE(s.recording());
    EXPECT_EQ(s.status(), 3);
    if (r.error) {
      EXPECT_EQ(s.error(), r.error);
    }
    EXPECT_FALSE(s.error().empty());
    EXPECT_EQ(s.message(), "Diagnostics stopped: " + s.error());
    // A refused construction throws nothing: the object still answers queries, and work given to
    // it returns false.
    EXPECT_FALSE(s.begin_segment(header(), {}, {}));
  }
  // A queue of 0 asks the writer for 1024 bytes.
  auto o = options_in(dir.path());
  o.queue_bytes = 0;
  DiagnosticSession s(o);
  EXPECT_TRUE(s.recording());
  // An empty queue of 1024 bytes reports 1023 free, one less than its size.
  EXPECT_EQ(s.free_bytes(), 1023u);
}

// With 360 segments kept, beginning the 361st removes the oldest one's files, sidecars included.
TEST(DiagnosticSession, OldestSegmentEvicted) {
  testutil::ScratchDir dir;
  DiagnosticSession s(options_in(dir.path()));
  for (int i = 0; i < 361; ++i) {
    // The pair describes a sidecar: its text, then the suffix added to the segment's file name.
    ASSERT_TRUE(s.begin_segment(header(), {}, {{"[cfg]\n", ".config.ini"}}));
    // Numbering starts at 1, so i = 359 opens segment 360 and evicts nothing, while i = 360 opens
    // segment 361 and moves the oldest to 2.
    EXPECT_EQ(s.oldest_segment(), i < 360 ? 1u : 2u);
  }
  s.drain();
  for (const char* suffix : {"", ".state", ".config.ini"}) {
    EXPECT_FALSE(fs::exists(dir.file(std::string("run-000001.cycreplay") + suffix))) << suffix;
    EXPECT_TRUE(fs::exists(dir.file(std::string("run-000002.cycreplay") + suffix))) << suffix;
  }
  // Three files for each kept segment, 1080 in all. The exact count also catches stray files that
  // the name checks above would miss.
  EXPECT_EQ(dir.entries().size(), 360u * 3);
}

// Checkpoint bytes push out the oldest segments; the newest stays even when it alone passes the bound.
TEST(DiagnosticSession, CheckpointsChargeTheHistory) {
  testutil::ScratchDir dir;
  auto o = options_in(dir.path());
  o.queue_bytes = 65536;
  // Two checkpoints of 600 bytes make 1200, over this bound, so segment 2 pushes out segment 1 and
  // segment 3 pushes out segment 2.
  o.history_bytes = 1000;
  DiagnosticSession s(o);
  EXPECT_FALSE(s.snapshot_raw("x", 1));  // no segment open
  std::vector<char> blob(600, 's');
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.begin_segment(header(), {}, {}));
    ASSERT_TRUE(s.snapshot_raw(blob.data(), blob.size()));
  }
  EXPECT_EQ(s.oldest_segment(), 3u);
  std::vector<char> big(5000, 'b');
  ASSERT_TRUE(s.snapshot(big.data(), big.size(), 'k'));
  EXPECT_EQ(s.oldest_segment(), 3u);
  // A checkpoint of exactly half the queue stops the session.
  std::vector<char> half(32768, 'h');
  // Half of 65536 is 32768, so 32767 bytes is the largest checkpoint accepted here. The refusal
  // that follows costs more than one checkpoint: recording ends.
  EXPECT_TRUE(s.snapshot_raw(half.data(), half.size() - 1));
  EXPECT_FALSE(s.snapshot_raw(half.data(), half.size()));
  EXPECT_FALSE(s.recording());
  EXPECT_EQ(s.error(), "machine checkpoint exceeds the replay queue");
  s.shutdown("");
  EXPECT_FALSE(fs::exists(dir.file("run-000002.cycreplay.state")));
  // The size is the plain sum of the accepted checkpoints, 38367 bytes: neither snapshot call adds
  // framing to the file, and the refused one left nothing in it.
  EXPECT_EQ(fs::file_size(dir.file("run-000003.cycreplay.state")), 600u + 5000u + 32767u);
}

// With the writer slowed and stop_when_full 0, a refused frame is a gap: the segment is closed for
// records, recording resumes only when half the queue is free, and the interrupted segment ends with "G".
TEST(DiagnosticSession, GapAndResume) {
  testutil::ScratchDir dir;
  // Has to stand before the session is constructed, because the writer thread reads the variable
  // as it starts. The delay lets the producer outrun the writer.
  diagtest::EnvSetting slow("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US", "3000");
  auto o = options_in(dir.path());
  o.queue_bytes = 65536;
  o.stop_when_full = 0;
  DiagnosticSession s(o);
  ASSERT_TRUE(s.begin_segment(header(), {}, {}));
  std::vector<char> part(4000, 'p');
  ReplayWriter::Part p = {part.data(), part.size(), false};
  int accepted = 0;
  while (s.frame(std::uint64_t(accepted), &p, 1)) ++accepted;
  // Sixteen parts of 4000 bytes come to 64000, so a 65536-byte queue has room for more than ten
  // before it refuses one.
  EXPECT_GT(accepted, 10);
  EXPECT_EQ(s.gaps(), 1u);
  EXPECT_TRUE(s.has_gap());
  EXPECT_TRUE(s.recording());
  // The refused frame alone asks for a new segment, although completed_frame was not called. Until
  // one is begun, line is refused as well.
  EXPECT_TRUE(s.needs_segment(0, 0));
  EXPECT_FALSE(s.line("x\n"));
  EXPECT_FALSE(s.ready());
  // ready turns true as the writer works the queue off, so it is polled instead of checked once.
  EXPECT_TRUE(diagtest::eventually([&] { return s.ready(); }));
  EXPECT_GE(s.free_bytes(), 32768u);
  ASSERT_TRUE(s.begin_segment(header(), {}, {}));
  EXPECT_EQ(s.segment(), 2u);
  EXPECT_EQ(s.shutdown(""), std::nullopt);
  std::string first = diagtest::slurp(dir.file("run-000001.cycreplay"));
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first.substr(first.size() - 2), "G\n");
  // An accepted frame leaves one H in the file. Neither the header text nor the payload of p bytes
  // holds an H, so the count must match exactly, with nothing for the refused frame.
  EXPECT_EQ(std::count(first.begin(), first.end(), 'H'), accepted);
}

TEST(DiagnosticSession, FullQueueStopsStreamingSession) {
  testutil::ScratchDir dir;
  diagtest::EnvSetting slow("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US", "3000");
  auto o = options_in(dir.path());
  o.queue_bytes = 65536;
  // stop_when_full keeps the streaming profile's value, which is what sets this apart from the gap
  // test: the same overrun now ends recording and counts no gap.
  DiagnosticSession s(o);
  ASSERT_TRUE(s.begin_segment(header(), {}, {}));
  std::vector<char> part(4000, 'p');
  ReplayWriter::Part p = {part.data(), part.size(), false};
  for (int i = 0; s.frame(std::uint64_t(i), &p, 1); ++i) {}
  EXPECT_FALSE(s.recording());
  EXPECT_EQ(s.gaps(), 0u);
  EXPECT_EQ(s.error(), "background writer queue is full.");
  EXPECT_EQ(s.message(), "Diagnostics stopped: background writer queue is full.");
  EXPECT_FALSE(s.ready());
}

// A disk that fills (a file-size limit in a child) stops the session with the writer's text.
TEST(DiagnosticSession, WriteFailureStopsSession) {
  testutil::ScratchDir dir;
  const std::string err = dir.file("stderr.txt");
  const std::string folder = dir.file("diag");
  int code = diagtest::run_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Four checkpoints of 100000 bytes need twice this limit in one state file. With SIGXFSZ
        // ignored, the write past it fails with an error instead of killing the child.
        rlimit lim = {200000, 200000};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        DiagnosticSession s(options_in(folder));
        if (!s.begin_segment(header(), {}, {})) return 10;
        std::vector<char> blob(100000, 'b');
        for (int i = 0; i < 4; ++i) s.snapshot_raw(blob.data(), blob.size());
        // The write fails on the writer thread, so the checks wait for it here; without the drain,
        // line could still be accepted.
        s.drain();
        if (s.line("x\n")) return 11;
        if (s.recording()) return 12;
        auto text = s.shutdown("");
        // Shutdown hands back the failure text, where a session that ended well gives nullopt. The
        // codes 10 to 13 tell the parent which step went wrong.
        return text && *text == "replay file write failed" ? 0 : 13;
      },
      err);
  EXPECT_EQ(code, 0);
  EXPECT_NE(diagtest::slurp(err).find("Diagnostics stopped: replay file write failed\n"), std::string::npos);
}

TEST(DiagnosticSession, FlatLayoutLogAndPruning) {
  testutil::ScratchDir dir;
  for (int i = 0; i < 9; ++i) testutil::write_file(dir.file("session-old" + std::to_string(i) + ".log"), "x");
  ::mkdir(dir.file("session-dir.log").c_str(), 0755);
  ::symlink(dir.file("session-old0.log").c_str(), dir.file("session-link.log").c_str());
  testutil::write_file(dir.file("segment-zz-000000000009.replay"), std::string(10, 'a'));
  auto o = DiagnosticSession::gb_profile(dir.path(), "zz");
  o.log_header = "HEADER\n";
  DiagnosticSession s(o);
  ASSERT_TRUE(s.recording());
  // Ten logs (nine old and the new one): the first two in name order go.
  EXPECT_FALSE(fs::exists(dir.file("session-old0.log")));
  EXPECT_FALSE(fs::exists(dir.file("session-old1.log")));
  EXPECT_TRUE(fs::exists(dir.file("session-old2.log")));
  // The folder and the link carry log names too but are not regular files, so they stay. The
  // link's target session-old0.log is gone by now, hence is_symlink: exists would follow the link
  // and report false.
  EXPECT_TRUE(fs::is_directory(dir.file("session-dir.log")));
  EXPECT_TRUE(fs::is_symlink(dir.file("session-link.log")));
  s.log(std::string(5000, 'm'));
  s.log("second");
  s.drain();
  std::string log = diagtest::slurp(dir.file("session-zz.log"));
  ASSERT_EQ(log.substr(0, 7), "HEADER\n");
  // Offset 7 skips the header line. The first space ends the line's prefix and the message holds
  // none, so the rest is the message: 5000 bytes went in and 4096 were kept.
  auto first_end = log.find('\n', 7);
  std::string first = log.substr(7, first_end - 7);
  EXPECT_EQ(first.size() - first.find(' ') - 1, 4096u);
  EXPECT_NE(log.find(" second\n"), std::string::npos);
  EXPECT_EQ(s.oldest_segment(), 0u);  // the adopted segment
}

// `message` may be asked from any thread while the producer queues frames (a status display on
// another thread): it reads only what the writer publishes for every thread.
TEST(DiagnosticSession, MessageFromAnotherThreadWhileFramesAreQueued) {
  testutil::ScratchDir dir;
  DiagnosticSession s(options_in(dir.path()));
  ASSERT_TRUE(s.begin_segment(header(), {}, {}));
  std::atomic<bool> done{false};
  std::atomic<int> asked{0};
  std::thread reader([&] {
    while (!done.load()) {
      EXPECT_EQ(s.message().rfind("Diagnostics stopped", 0), std::string::npos);
      asked.fetch_add(1);
    }
  });
  std::vector<char> part(256, 'p');
  ReplayWriter::Part p = {part.data(), part.size(), false};
  // Queues at least 2000 frames, and goes on until the reader has asked ten times, so the two
  // threads overlap even if the reader starts late.
  for (int i = 0; i < 2000 || asked.load() < 10; ++i) ASSERT_TRUE(s.frame(std::uint64_t(i), &p, 1));
  done.store(true);
  reader.join();
  EXPECT_TRUE(s.recording());
  s.shutdown("");
}

// The session log is a regular file of the folder's own: a pipe (read or not), a device or a link
// planted at its name, before the session starts or while it runs, is refused at once (the writer
// stops with its status 3) and stays as it was; neither the producer nor the writer thread waits on it. The device is a
// node made in the test folder.
TEST(DiagnosticSession, SessionLogOtherThanARegularFileIsRefused) {
  enum Node { kPipe, kReadPipe, kDevice, kLink };
  for (bool before_start : {false, true}) {
    for (Node node : {kPipe, kReadPipe, kDevice, kLink}) {
      SCOPED_TRACE(std::string(before_start ? "before the start" : "while running") + ", node " + std::to_string(node));
      testutil::ScratchDir dir;
      const std::string log = dir.file("session-zz.log"), real = dir.file("real");
      // Puts the node in place of whatever has the log's name and tells whether that worked. It
      // unlinks first because symlink, mknod and mkfifo fail on an existing name, which in the
      // running case is the session's own log.
      auto plant = [&] {
        ::unlink(log.c_str());
        if (node == kLink) {
          testutil::write_file(real, "old");
          // The relative target is resolved in the log's folder, so the link points at the file
          // just written.
          return ::symlink("real", log.c_str()) == 0;
        }
        if (node == kDevice) return ::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        return ::mkfifo(log.c_str(), 0600) == 0;
      };
      int reader = -1;
      if (before_start) ASSERT_TRUE(plant()) << "a device node needs root and a folder without nodev";
      // O_NONBLOCK lets the read end open with no writer present. The reader matters: a
      // nonblocking open for writing fails by itself on an unread pipe but succeeds on a read one,
      // so there the refusal has to come from the file's kind.
      if (before_start && node == kReadPipe) reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      auto o = DiagnosticSession::gb_profile(dir.path(), "zz");
      o.log_header = "HEADER\n";
      DiagnosticSession s(o);
      if (!before_start) {
        // Here the session first starts well with a regular log; the node then takes the name, and
        // the next line is what meets it.
        ASSERT_TRUE(s.recording());
        ASSERT_TRUE(plant()) << "a device node needs root and a folder without nodev";
        if (node == kReadPipe) reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        s.log("line");
        s.drain();
        EXPECT_EQ(s.status(), 3) << "the log job did not fail";
        EXPECT_TRUE(s.shutdown("").has_value());
      } else {
        EXPECT_FALSE(s.recording());
        EXPECT_EQ(s.message(), "Diagnostics stopped: diagnostics storage write failed");
      }
      if (node == kReadPipe) {
        ASSERT_GE(reader, 0);
        char got[16];
        // A result of 0 means no writer holds the pipe and -1 that nothing could be read; a
        // positive count would be bytes of the log.
        EXPECT_LE(::read(reader, got, sizeof got), 0) << "a line went into the pipe";
        ::close(reader);
      }
      struct stat st;
      // lstat looks at the name itself, where stat would follow the link and see a regular file.
      ASSERT_EQ(::lstat(log.c_str(), &st), 0);
      // Indexed by Node, so the order must follow the enum; both pipe cases expect a FIFO.
      const mode_t kinds[] = {S_IFIFO, S_IFIFO, S_IFCHR, S_IFLNK};
      EXPECT_EQ(st.st_mode & S_IFMT, kinds[node]);
      if (node == kLink) EXPECT_EQ(diagtest::slurp(real), "old");
    }
  }
}
