/*
 * Drives the replay writer through its public calls and compares the files it leaves with expected
 * bytes. A call puts a record into a fixed-size ring and returns; a writer thread takes records
 * out in order, so true means queued, not written. File errors therefore show up later, and tests
 * call drain or shutdown before reading files. Status 1 is a lack of space that can pass, while 2
 * (bad call) and 3 (failed file or closure) stay. Two environment settings slow the writer thread
 * to make timing visible.
 */
#include "diag/replay_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cinttypes>
#include <map>
#include <random>

#include "diag/replay_hash.h"
#include "tests/diag/diag_fixture.h"

using zeltra::diagnostics::replay_hash;
using zeltra::diagnostics::ReplayWriter;
using Part = ReplayWriter::Part;

namespace {

std::string hex16(std::uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%016" PRIx64, v);
  return b;
}

// Counts how often a closure ran and how often its copies were destroyed.
struct Probe {
  // Atomic because closures run and die on the writer thread while the test thread reads the
  // counts.
  std::atomic<int> ran{0};
  std::atomic<int> alive{0};
};
// The declared copy constructor suppresses the implicit move, so a move inside the queue is a
// counted copy too. alive returns to 0 only when the caller's temporary and the stored copies are
// gone.
struct Counted {
  Probe* p;
  explicit Counted(Probe* probe) : p(probe) { ++p->alive; }
  Counted(const Counted& o) : p(o.p) { ++p->alive; }
  ~Counted() { --p->alive; }
  void operator()() const { ++p->ran; }
};

}  // namespace

TEST(ReplayWriter, CapacityLimits) {
  struct Row {
    std::uint64_t capacity;
    bool made;
    std::uint64_t free_when_empty;
  };
  // One byte of the ring stays unused: 137 leaves 136 free, 33554432 leaves 33554431. Both limits
  // are inclusive, and 0 selects the default, which for this format is the largest size.
  const Row rows[] = {{136, false, 0},      {137, true, 136},    {33554432, true, 33554431},
                      {33554433, false, 0}, {0, true, 33554431}, {1024, true, 1023}};
  for (const Row& r : rows) {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, r.capacity);
    EXPECT_EQ(bool(w), r.made) << r.capacity;
    if (w) {
      EXPECT_EQ(w->free_bytes(), r.free_when_empty) << r.capacity;
    }
  }
  auto w16 = ReplayWriter::create(ReplayWriter::kFormatFnv);
  ASSERT_TRUE(w16);
  EXPECT_EQ(w16->capacity(), 16777216u);
}

// With capacity 137 only header-only records fit: a begin is an oversized write, an empty removal is not.
TEST(ReplayWriter, SmallestRingHoldsOneHeader) {
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 137);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->remove(""));
  w->drain();
  EXPECT_EQ(w->status(), 0u);
  // Needs the 136-byte header plus at least the one-byte path, against 136 usable bytes. Waiting
  // could never help, so this is the lasting status 2 and not the passing status 1.
  EXPECT_FALSE(w->begin("x", "", {}, {}));
  EXPECT_EQ(w->status(), 2u);
  EXPECT_STREQ(w->error(), "invalid or oversized replay write");
}

TEST(ReplayWriter, MisuseBeforeBeginIsSticky) {
  testutil::ScratchDir dir;
  const std::function<bool(ReplayWriter&)> misuses[] = {
      [](ReplayWriter& w) { return w.snapshot("ab", 2, 'k'); },
      [](ReplayWriter& w) { return w.snapshot_raw("ab", 2); },
      [](ReplayWriter& w) { return w.line("x\n"); },
      [](ReplayWriter& w) { return w.frame(1, nullptr, 0); },
      [](ReplayWriter& w) { return w.end(); },
  };
  for (const auto& misuse : misuses) {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
    ASSERT_TRUE(w);
    EXPECT_FALSE(misuse(*w));
    EXPECT_EQ(w->status(), 2u);
    // Correct calls are refused too once an error is set, so this begin creates no file and the
    // folder stays empty.
    EXPECT_FALSE(w->begin(dir.file("a.replay"), "h\n", {}, {}));
    EXPECT_FALSE(w->post([] {}, 0));
    EXPECT_STREQ(w->shutdown(), "invalid or oversized replay write");
    EXPECT_STREQ(w->shutdown(), "invalid or oversized replay write");
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST(ReplayWriter, FrameArgumentChecks) {
  testutil::ScratchDir dir;
  Part parts[13] = {};
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  ASSERT_TRUE(w->begin(dir.file("a.replay"), "", {}, {}));
  EXPECT_FALSE(w->frame(1, parts, 13));
  EXPECT_EQ(w->status(), 2u);
  // A second writer is needed because the 13-part frame has already left the first in status 2,
  // which would hide the result of the next check.
  auto w2 = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  ASSERT_TRUE(w2->begin(dir.file("b.replay"), "", {}, {}));
  parts[0] = {nullptr, 4, false};
  EXPECT_FALSE(w2->frame(1, parts, 1));
  EXPECT_EQ(w2->status(), 2u);
}

// A refused record reports a full queue only while the space it needed is missing; the writer
// freeing space clears it without a new call. An empty closure reports full with no error.
TEST(ReplayWriter, QueueFullClearsAsSpaceFrees) {
  testutil::ScratchDir dir;
  // Set before the writer is created, since the delay applies to the start of its thread. For 200
  // ms nothing leaves the ring.
  diagtest::EnvSetting hold("ZELTRA_DIAGNOSTICS_TEST_WRITER_START_DELAY_US", "200000");
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  ASSERT_TRUE(w->begin(dir.file("a.replay"), "", {}, {}));
  std::string big(2000, 'x');
  ASSERT_TRUE(w->line(big));
  // Two such lines need 2 x (136 + 2000) = 4272 bytes, more than the 4095 usable, so the second
  // has to wait for space even if begin has already left the ring.
  EXPECT_FALSE(w->line(big));
  EXPECT_EQ(w->status(), 1u);
  EXPECT_STREQ(w->error(), "replay disk writer fell behind; bounded queue full");
  EXPECT_TRUE(diagtest::eventually([&] { return w->status() == 0; }));
  EXPECT_EQ(w->error(), nullptr);
  EXPECT_FALSE(w->post(ReplayWriter::Work(), 0));
  EXPECT_EQ(w->status(), 1u);
  // An accepted record resets the status left by the empty closure. The refused line is absent
  // from the file, which holds the first 2000 bytes and this y.
  EXPECT_TRUE(w->line("y"));
  EXPECT_EQ(w->status(), 0u);
  EXPECT_EQ(w->shutdown(), nullptr);
  EXPECT_EQ(diagtest::slurp(dir.file("a.replay")), big + "y");
}

// Snapshots, frames, sidecars and lines land in the files; a blob wrapping the ring end is stored
// whole and hashed like the one-shot hash; an unchanged part repeats the last hash of its index.
TEST(ReplayWriter, SegmentFiles) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("cfg.ini"), "[Display]\n");
  ::mkdir(dir.file("adir").c_str(), 0755);
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  // Missing and empty sources are passed over without an error, so a.replay.missing and
  // a.replay.empty are absent from the name list at the end.
  std::vector<ReplayWriter::Sidecar> copies = {{dir.file("cfg.ini"), dir.file("a.replay.config.ini")},
                                               {dir.file("missing.ini"), dir.file("a.replay.missing")},
                                               {"", dir.file("a.replay.empty")}};
  std::vector<ReplayWriter::Sidecar> texts = {{"mods = []\n", dir.file("a.replay.mods.toml")}};
  // The header is 10 bytes with a zero byte at index 5. The file gets only what stands before it,
  // the five bytes of HEAD and its newline.
  ASSERT_TRUE(w->begin(dir.file("a.replay"), std::string("HEAD\n\0tail", 10), copies, texts));
  auto blob1 = testutil::pseudo_random_bytes(10, 1);
  auto blob2 = testutil::pseudo_random_bytes(3000, 2);  // wraps the 4 KiB ring end
  ASSERT_TRUE(w->snapshot(blob1.data(), blob1.size(), 'k'));
  // The next snapshot takes 136 + 3000 = 3136 of 4095 bytes and would be refused if more than 959
  // were still in use.
  w->drain();
  ASSERT_TRUE(w->snapshot(blob2.data(), blob2.size(), 'q'));
  // Index 1 is marked unchanged before it has any hash, so it prints as zero. In frame 8 the roles
  // swap: index 0 repeats the abc hash and index 1 gets a new one.
  Part p[2] = {{"abc", 3, false}, {"", 0, true}};
  ASSERT_TRUE(w->frame(7, p, 2));
  p[0].unchanged = true;
  p[1] = {"xyz", 3, false};
  ASSERT_TRUE(w->frame(8, p, 2));
  ASSERT_TRUE(w->line("L\n"));
  ASSERT_TRUE(w->end());
  w->drain();
  // A second segment starts its offsets and previous hashes anew.
  ASSERT_TRUE(w->begin(dir.file("b.replay"), "", {}, {}));
  // Raw bytes go to the state file without an S line in the text, but they still move the offset,
  // hence S 5 2 for the two bytes that follow.
  ASSERT_TRUE(w->snapshot_raw("12345", 5));
  ASSERT_TRUE(w->snapshot("ab", 2, 'z'));
  p[0] = {"", 0, true};
  ASSERT_TRUE(w->frame(9, p, 1));
  EXPECT_EQ(w->shutdown(), nullptr);

  std::string expect = "HEAD\n";
  expect += "S 0 10 " + hex16(replay_hash(blob1.data(), 10)) + " k\n";
  expect += "S 10 3000 " + hex16(replay_hash(blob2.data(), 3000)) + " q\n";
  expect += "H 7 " + hex16(replay_hash("abc", 3)) + " " + hex16(0) + "\n";
  expect += "H 8 " + hex16(replay_hash("abc", 3)) + " " + hex16(replay_hash("xyz", 3)) + "\n";
  expect += "L\n";
  EXPECT_EQ(diagtest::slurp(dir.file("a.replay")), expect);
  std::string state(blob1.begin(), blob1.end());
  state.append(blob2.begin(), blob2.end());
  EXPECT_EQ(diagtest::slurp(dir.file("a.replay.state")), state);
  EXPECT_EQ(diagtest::slurp(dir.file("a.replay.config.ini")), "[Display]\n");
  EXPECT_EQ(diagtest::slurp(dir.file("a.replay.mods.toml")), "mods = []\n");
  EXPECT_EQ(diagtest::slurp(dir.file("b.replay")),
            "S 5 2 " + hex16(replay_hash("ab", 2)) + " z\nH 9 " + hex16(0) + "\n");
  EXPECT_EQ(diagtest::slurp(dir.file("b.replay.state")), "12345ab");
  const std::vector<std::string> names = {
      "a.replay", "a.replay.config.ini", "a.replay.mods.toml", "a.replay.state", "adir", "b.replay", "b.replay.state",
      "cfg.ini"};
  EXPECT_EQ(dir.entries(), names);
}

// File failures are error 3: a sidecar source that is a folder, a segment name that is a pipe nobody
// reads (refused at once, never waited on), a segment in a folder that does not exist.
TEST(ReplayWriter, FileFailuresAreErrorThree) {
  testutil::ScratchDir dir;
  ::mkdir(dir.file("adir").c_str(), 0755);
  // Opening a pipe for writing normally blocks until a reader comes, which would hang the writer
  // thread and, with it, drain.
  ASSERT_EQ(::mkfifo(dir.file("fifo.replay").c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::vector<ReplayWriter::Sidecar> copies;
  };
  const Row rows[] = {{dir.file("a.replay"), {{dir.file("adir"), dir.file("a.replay.x")}}},
                      {dir.file("fifo.replay"), {}},
                      {dir.file("nowhere/a.replay"), {}}};
  for (const Row& r : rows) {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
    ASSERT_TRUE(w->begin(r.path, "h\n", r.copies, {}));
    w->drain();
    EXPECT_EQ(w->status(), 3u) << r.path;
    EXPECT_FALSE(w->line("x"));
    EXPECT_STREQ(w->shutdown(), "replay file write failed");
  }
  struct stat st;
  EXPECT_TRUE(::lstat(dir.file("fifo.replay").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// A segment name that is a link to a file is written through the link, which stays.
TEST(ReplayWriter, ASegmentNameThatIsALinkIsWrittenThrough) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("target"), "old");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link.replay").c_str()), 0);
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  ASSERT_TRUE(w->begin(dir.file("link.replay"), "h\n", {}, {}));
  EXPECT_EQ(w->shutdown(), nullptr);
  struct stat st;
  // lstat looks at the name itself; stat would follow the link and could not show that it is still
  // there.
  EXPECT_TRUE(::lstat(dir.file("link.replay").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_EQ(diagtest::slurp(dir.file("target")), "h\n");
}

// Closures run on the writer thread in queue order; after an error the queued ones are destroyed unrun.
TEST(ReplayWriter, ClosuresAfterAnErrorAreDestroyedUnrun) {
  testutil::ScratchDir dir;
  Probe probe;
  {
    // Holds the writer for 100 ms so that all seven records are queued before begin fails.
    // Otherwise the failure could come first and the later posts would be refused.
    diagtest::EnvSetting hold("ZELTRA_DIAGNOSTICS_TEST_WRITER_START_DELAY_US", "100000");
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 65536);
    ASSERT_TRUE(w->post(Counted(&probe), 100));
    ASSERT_TRUE(w->begin(dir.file("nowhere/a.replay"), "", {}, {}));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(w->post(Counted(&probe), 100));
    EXPECT_STREQ(w->shutdown(), "replay file write failed");
    // Only the closure ahead of the failing begin ran. No copy is alive while w still exists, so
    // shutdown itself has to destroy the queued ones.
    EXPECT_EQ(probe.ran.load(), 1);
    EXPECT_EQ(probe.alive.load(), 0);
  }
  // A closure that throws fails its record.
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 65536);
  ASSERT_TRUE(w->post([] { throw std::runtime_error("no"); }, 0));
  w->drain();
  EXPECT_EQ(w->status(), 3u);
}

// 50,000 random records through a 4 KiB ring (many wraps) give files equal to a model. Records are
// mostly small: the writer polls every 2 ms when idle, so each refill of the ring costs that long.
TEST(ReplayWriter, RandomRecordsMatchModel) {
  testutil::ScratchDir dir;
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 4096);
  std::mt19937_64 rng(27);
  std::map<std::string, std::string> text, state;
  std::string current;
  std::uint64_t offset = 0;
  std::uint64_t prev[12] = {};
  int segments = 0;
  // Repeats one call until it is accepted, so a refused call must leave no trace, or the files
  // would hold extra records. Status 2 or 3 would never clear and ends the wait.
  auto retry = [&](const std::function<bool()>& call) {
    while (!call()) {
      ASSERT_LT(w->status(), 2u);  // only ever refused for space
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  };
  for (int i = 0; i < 50000; ++i) {
    int op = int(rng() % 100);
    // A begin may come while a segment is open and then closes it without an end. After an end,
    // current is empty, so the next step begins a segment.
    if (current.empty() || op < 1) {
      current = dir.file("s" + std::to_string(segments++) + ".replay");
      std::string header = "HEADER " + current + "\n";
      retry([&] { return w->begin(current, header, {}, {}); });
      text[current] = header;
      state[current].clear();
      offset = 0;
      std::fill(std::begin(prev), std::end(prev), 0);
    } else if (op < 2) {
      retry([&] { return w->end(); });
      current.clear();
    } else if (op < 35) {
      // A line is written by its length: zero bytes, a missing newline or no bytes at all are kept
      // as they are, unlike in the header.
      auto bytes = testutil::pseudo_random_bytes(rng() % 300, rng());
      std::string line(bytes.begin(), bytes.end());
      retry([&] { return w->line(line); });
      text[current] += line;
    } else if (op < 70) {
      std::uint32_t count = std::uint32_t(rng() % 13);
      std::vector<std::vector<unsigned char>> data(count);
      Part parts[12];
      std::string h = "H " + std::to_string(i);
      for (std::uint32_t k = 0; k < count; ++k) {
        data[k] = testutil::pseudo_random_bytes(rng() % 50, rng());
        parts[k] = {data[k].data(), data[k].size(), rng() % 3 == 0};
        // An unchanged part carries data here too, which the writer must ignore, so the model
        // keeps the old hash, or zero if the segment has none for that index.
        if (!parts[k].unchanged) prev[k] = replay_hash(data[k].data(), data[k].size());
        h += " " + hex16(prev[k]);
      }
      retry([&] { return w->frame(std::uint64_t(i), parts, count); });
      text[current] += h + "\n";
    } else {
      // The longest blob is 2999 bytes, 3135 with its header, and so fits into the 4095 usable
      // bytes. It can be refused for a while but never as oversized.
      auto blob = testutil::pseudo_random_bytes(rng() % (rng() % 10 == 0 ? 3000 : 300), rng());
      char kind = char('a' + rng() % 26);
      retry([&] { return w->snapshot(blob.data(), blob.size(), kind); });
      text[current] += "S " + std::to_string(offset) + " " + std::to_string(blob.size()) + " " +
                       hex16(replay_hash(blob.data(), blob.size())) + " " + kind + "\n";
      state[current].append(blob.begin(), blob.end());
      offset += blob.size();
    }
  }
  EXPECT_EQ(w->shutdown(), nullptr);
  for (const auto& [path, body] : text) {
    ASSERT_EQ(diagtest::slurp(path), body) << path;
    ASSERT_EQ(diagtest::slurp(path + ".state"), state[path]) << path;
  }
}

// The per-frame delay slows frame records but not lines.
TEST(ReplayWriter, FrameDelayAppliesToFramesOnly) {
  testutil::ScratchDir dir;
  diagtest::EnvSetting slow("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US", "20000");
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 65536);
  ASSERT_TRUE(w->begin(dir.file("a.replay"), "", {}, {}));
  // Waits until the segment is open, so that creating files does not count in the first
  // measurement.
  w->drain();
  auto t0 = std::chrono::steady_clock::now();
  // If lines were delayed too, 20 of them would take 20 x 20 = 400 ms and break the 100 ms limit.
  // Five frames take at least 5 x 20 = 100 ms.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(w->line("x"));
  w->drain();
  auto lines = std::chrono::steady_clock::now() - t0;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w->frame(std::uint64_t(i), nullptr, 0));
  w->drain();
  auto frames = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(frames, std::chrono::milliseconds(100));
  EXPECT_LT(lines, std::chrono::milliseconds(100));
  EXPECT_EQ(w->shutdown(), nullptr);
}

// Format 2 prints FNV-1a everywhere into ".sav" checkpoints; format 1 rotates earlier replays
// (only files that carry its first line) and refuses to touch anything else.
TEST(ReplayWriter, OlderFormats) {
  testutil::ScratchDir dir;
  {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatFnv, 4096);
    ASSERT_TRUE(w->begin(dir.file("f.rep"), "", {}, {}));
    // This format drops the kind character, so the S line ends after the hash. Both hashes cover
    // the single byte a and have 8 digits, not 16.
    ASSERT_TRUE(w->snapshot("a", 1, 'k'));
    Part p = {"a", 1, false};
    ASSERT_TRUE(w->frame(3, &p, 1));
    EXPECT_EQ(w->shutdown(), nullptr);
    EXPECT_EQ(diagtest::slurp(dir.file("f.rep")), "S 0 1 e40c292c\nH 3 e40c292c\n");
    EXPECT_EQ(diagtest::slurp(dir.file("f.rep.sav")), "a");
  }
  const std::string magic = "DADUZUVREPLAY 1\n";
  // Each run moves the earlier files up one number: after three runs the plain name holds run 2,
  // previous-1 run 1 and previous-2 run 0. The checkpoint moves with its text.
  for (int run = 0; run < 3; ++run) {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatRotating, 4096);
    ASSERT_TRUE(w->begin(dir.file("r.rep"), magic + "run " + std::to_string(run) + "\n", {}, {}));
    ASSERT_TRUE(w->snapshot("s", 1, 'k'));
    EXPECT_EQ(w->shutdown(), nullptr);
  }
  EXPECT_EQ(diagtest::slurp(dir.file("r.rep")), magic + "run 2\nS 0 1 f60c4582\n");
  // The 22 bytes are the 16-byte first line plus the 6 bytes of the run line; the S line is left
  // out.
  EXPECT_EQ(diagtest::slurp(dir.file("r.rep.previous-1")).substr(0, 22), magic + "run 1\n");
  EXPECT_EQ(diagtest::slurp(dir.file("r.rep.previous-2")).substr(0, 22), magic + "run 0\n");
  EXPECT_EQ(diagtest::slurp(dir.file("r.rep.previous-2.sav")), "s");
  testutil::write_file(dir.file("other.rep"), "not a replay\n");
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatRotating, 4096);
  // The header is valid; what fails is the existing file's first line. The writer thread finds
  // that out, so begin still returns true.
  ASSERT_TRUE(w->begin(dir.file("other.rep"), magic, {}, {}));
  EXPECT_STREQ(w->shutdown(), "replay file write failed");
  EXPECT_EQ(diagtest::slurp(dir.file("other.rep")), "not a replay\n");
}
