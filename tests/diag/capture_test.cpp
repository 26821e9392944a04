// The session's in-memory capture: per-frame input records and a base state gathered in memory,
// turned into one file per capture by the caller's function on the writer thread.
#include <gtest/gtest.h>

#include <string>

#include "diag/diagnostic_session.h"
#include "tests/diag/diag_fixture.h"

namespace fs = std::filesystem;
using zeltra::diagnostics::DiagnosticSession;
using Bytes = DiagnosticSession::Bytes;

namespace {

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The captured file spells out what the finish function was given.
Bytes describe(const Bytes& base, const Bytes& inputs, std::uint64_t id, std::uint32_t frames, const Bytes& final) {
  std::string out = "id=" + std::to_string(id) + " frames=" + std::to_string(frames) +
                    " base=" + std::string(base.begin(), base.end()) + " inputs=";
  for (std::uint8_t b : inputs) out += b ? char(b) : '.';
  out += " final=" + std::string(final.begin(), final.end());
  return bytes(out);
}

class Capture : public ::testing::Test {
 protected:
  DiagnosticSession::Options options(std::uint32_t segment_frames) {
    auto o = DiagnosticSession::streaming_profile(dir.path(), "run");
    o.extension = ".cycreplay";
    o.segment_frames = segment_frames;
    return o;
  }
  // One frame: its input record, then its end.
  static void frame(DiagnosticSession& s, std::uint64_t id, const std::string& input, const std::string& final = "F") {
    s.capture_begin(
        id, bytes(input), [] { return bytes("B"); }, describe);
    s.capture_end([final] { return bytes(final); });
  }
  std::string file(std::uint32_t segment) const {
    return diagtest::slurp(dir.file("run-" + zeltra::diagnostics::number(segment, 6) + ".cycreplay"));
  }
  testutil::ScratchDir dir;
};

TEST_F(Capture, TheFrameLimitClosesACaptureIntoTheNextSegmentsFile) {
  DiagnosticSession s(options(3));
  frame(s, 7, "ab");
  frame(s, 7, "cd");
  EXPECT_TRUE(s.segment_open());
  EXPECT_EQ(s.segment(), 0u) << "no file before the capture closes";
  frame(s, 7, "ef", "end");
  EXPECT_FALSE(s.segment_open());
  EXPECT_EQ(s.segment(), 1u);
  EXPECT_EQ(s.epoch(), 7u) << "the capture's id is the accepted epoch";
  frame(s, 7, "gh");  // a new capture of the same id
  s.finish_blob([] { return bytes("last"); });
  s.drain();
  EXPECT_EQ(file(1), "id=7 frames=3 base=B inputs=abcdef final=end");
  EXPECT_EQ(file(2), "id=7 frames=1 base=B inputs=gh final=last");
  EXPECT_EQ(s.oldest_segment(), 1u);
  EXPECT_TRUE(s.recording());
  s.shutdown("");
}

TEST_F(Capture, AnotherIdOrAnOpenFrameCutsTheCaptureShort) {
  DiagnosticSession s(options(600));
  frame(s, 1, "ab");
  frame(s, 1, "cd");
  s.capture_begin(
      2, bytes("xy"), [] { return bytes("C"); }, describe);  // another id: the first closes without final bytes
  EXPECT_EQ(s.segment(), 1u);
  s.capture_end([] { return bytes("F"); });
  s.capture_begin(
      2, bytes("zw"), [] { return bytes("unused"); }, describe);
  s.finish_blob([] { return bytes("dropped"); });  // inside a frame: the open frame's input goes
  s.drain();
  EXPECT_EQ(file(1), "id=1 frames=2 base=B inputs=abcd final=");
  EXPECT_EQ(file(2), "id=2 frames=1 base=C inputs=xy final=");
  EXPECT_TRUE(s.recording());

  // A capture without a finished frame, or one still open at shutdown, leaves no file.
  s.capture_begin(
      3, bytes("ab"), [] { return bytes("B"); }, describe);
  s.finish_blob([] { return bytes("F"); });
  frame(s, 4, "ab");
  s.shutdown("");
  EXPECT_EQ(file(3), "");
  EXPECT_FALSE(fs::exists(dir.file("run-000003.cycreplay")));
}

TEST_F(Capture, BrokenBoundariesStopTheSession) {
  const struct {
    const char* name;
    void (*run)(DiagnosticSession&);
  } rows[] = {
      {"a record of another size",
       [](DiagnosticSession& s) {
         frame(s, 1, "ab");
         s.capture_begin(
             1, bytes("abc"), [] { return bytes("B"); }, describe);
       }},
      {"a second begin inside one frame",
       [](DiagnosticSession& s) {
         s.capture_begin(
             1, bytes("ab"), [] { return bytes("B"); }, describe);
         s.capture_begin(
             1, bytes("cd"), [] { return bytes("B"); }, describe);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testutil::ScratchDir folder;
    auto o = DiagnosticSession::streaming_profile(folder.path(), "run");
    DiagnosticSession s(o);
    testing::internal::CaptureStderr();
    r.run(s);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(s.recording());
    EXPECT_EQ(s.message(), "Diagnostics stopped: invalid diagnostic input boundary");
    s.shutdown("");
  }

  // A base maker that throws stops the session with its text.
  testutil::ScratchDir folder;
  DiagnosticSession s(DiagnosticSession::streaming_profile(folder.path(), "run"));
  testing::internal::CaptureStderr();
  s.capture_begin(
      1, bytes("ab"), []() -> Bytes { throw std::runtime_error("no base state"); }, describe);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(s.recording());
  EXPECT_EQ(s.message(), "Diagnostics stopped: no base state");
  s.shutdown("");
}

}  // namespace

namespace {

// A captured file counts against the history like a segment: past the count bound the oldest captured
// files go, and past the byte bound even the newest one (base, inputs and the per-file overhead counted).
TEST_F(Capture, CapturedFilesAreEvictedByTheHistoryBounds) {
  auto o = options(1);
  o.max_segments = 2;
  {
    DiagnosticSession s(o);
    for (const char* input : {"ab", "cd", "ef"}) frame(s, 5, input);
    s.drain();
    EXPECT_FALSE(fs::exists(dir.file("run-000001.cycreplay")));
    EXPECT_EQ(file(2), "id=5 frames=1 base=B inputs=cd final=F");
    EXPECT_EQ(file(3), "id=5 frames=1 base=B inputs=ef final=F");
    EXPECT_EQ(s.oldest_segment(), 2u);
    EXPECT_TRUE(s.recording());
    s.shutdown("");
  }
  testutil::ScratchDir other;
  auto b = DiagnosticSession::streaming_profile(other.path(), "run");
  b.extension = ".cycreplay";
  b.segment_frames = 1;
  b.blob_overhead = 10;
  b.history_bytes = 12;  // one capture counts 10 + 1 base byte + 2 input bytes
  DiagnosticSession s(b);
  frame(s, 5, "ab");
  s.drain();
  EXPECT_FALSE(fs::exists(other.file("run-000001.cycreplay")));
  EXPECT_TRUE(s.recording());
  s.shutdown("");
}

}  // namespace
