/*
 * Records a running machine into a size-limited folder of replay segments, with a session log and
 * bug-report archives, handing file work to a ReplayWriter once the session is up. Data comes
 * either as a streamed segment (begin_segment, then lines, frames and checkpoints, then end) or as
 * input records gathered in memory between capture_begin and capture_end and posted as one file.
 * Both routes feed one history that is evicted oldest first. Outside shutdown, queue requests pass
 * through Impl::accepted, which turns a refusal into a gap or a stop. Shutdown does not close a
 * pending capture, so finish_blob must come before it.
 */
#include "diag/diagnostic_session.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "diag/diag_files.h"
#include "util/atomic_file.h"
#include "util/zeltra_digest.h"
#include "util/zip_archive.h"

namespace fs = std::filesystem;

namespace zeltra::diagnostics {

// ---- folder routines ----

bool owned(const fs::directory_entry& entry, std::string_view prefix, std::string_view suffix) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a regular file is not counted as ours and
  // is never pruned or adopted.
  if (entry.symlink_status(ec).type() != fs::file_type::regular || ec) return false;
  std::string name;
  try {
    name = utf8(entry.path().filename());
  } catch (const std::exception&) {
    return false;
  }
  // The length test keeps prefix and suffix from overlapping: "session-" with ".log" needs at
  // least 12 characters.
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void prune_flat(const fs::path& folder, std::string_view prefix, std::string_view suffix, std::uint32_t keep) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (owned(entry, prefix, suffix)) found.push_back(entry.path());
  }
  // Directory order is unspecified, so names decide what goes: the lowest are removed first. With
  // 10 matches and keep 8, the passes see 10 and 9 and remove two, then stop at 8. The difference
  // cannot wrap, because it reaches zero before i passes the size.
  std::sort(found.begin(), found.end());
  for (std::size_t i = 0; found.size() - i > keep; ++i) fs::remove(found[i]);
}

std::vector<std::uint8_t> read(const fs::path& path) {
  std::FILE* f = file_open(path.string(), "rb");
  if (!f) throw std::runtime_error("diagnostics report input unavailable");
  std::vector<std::uint8_t> out;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // A failed seek or tell leaves the size negative and is rejected here too. The limit is 128 MiB,
  // the same as for one archive entry in Zip::put.
  if (size < 0 || std::uint64_t(size) > 134217728) {
    std::fclose(f);
    throw std::runtime_error("diagnostics report input too large");
  }
  out.resize(std::size_t(size));
  bool ok = std::fseek(f, 0, SEEK_SET) == 0 && (out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size());
  std::fclose(f);
  if (!ok) throw std::runtime_error("diagnostics report read failed");
  return out;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = file_open(path.string(), "wb");
  if (!f) throw std::runtime_error("diagnostics storage write failed");
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may only reach the disk on close, so a failing fclose counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) throw std::runtime_error("diagnostics storage write failed");
}

std::string utf8(const fs::path& path) {
  std::string s = path.native();
  if (!zeltra::mods::valid_utf8(s)) throw std::range_error("path is not valid UTF-8");
  return s;
}

// Pads with zeros on the left and never truncates: 7 at width 4 gives "0007", 12345 stays "12345".
// Equal widths make name order match number order, which sorting by path relies on.
std::string number(std::uint64_t value, std::uint32_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// ---- the session ----

struct DiagnosticSession::Impl {
  // One recorded segment in the history: the bytes charged against the limit and every file that
  // must be deleted along with it.
  struct Entry {
    fs::path path;
    std::uint64_t bytes = 0;
    std::vector<fs::path> files;
    std::uint32_t segment = 0;
  };
  // A capture in progress: the starting state plus fixed-size input records, one per frame. The
  // frames field counts completed frames only, so inputs may hold one more record while in_frame
  // is set.
  struct Blob {
    Bytes base;
    Bytes inputs;
    std::uint64_t id = 0;
    std::uint32_t frames = 0;
    std::uint64_t record_size = 0;
    bool in_frame = false;
    Finish finish;
  };

  Options options;
  std::unique_ptr<ReplayWriter> writer;
  std::deque<Entry> history;
  std::uint64_t history_total = 0;
  std::uint64_t segment_checkpoints = 0;
  std::uint32_t segment = 0;
  std::uint32_t segment_frame_count = 0;
  std::uint64_t epoch = 0;
  std::uint64_t gaps = 0;
  std::uint64_t reports = 0;
  // Whether the current segment may still take data. It can be false while writer_segment is true:
  // after a gap the writer's segment still has to be ended.
  bool segment_open = false;
  bool writer_segment = false;
  bool has_gap = false;
  // Set when a gap fell inside a writer segment, which is then owed a "G" line before recording
  // resumes.
  bool gap_marker = false;
  bool recording = false;
  std::string error;
  std::unique_ptr<Blob> blob;
  fs::path log_path;
  std::uint64_t log_bytes = 0;
  // Guards message alone, which is written both by fail and by the report job and read by
  // message().
  mutable std::mutex message_lock;
  std::string message;

  fs::path path_of(std::uint32_t n) const {
    if (options.flat_layout)
      return options.folder / ("segment-" + options.name + "-" + number(n, options.digits) + ".replay");
    return options.folder / (options.name + "-" + number(n, options.digits) + options.extension);
  }

  // Ends recording for good; nothing in the session turns it back on. writer_segment is left as it
  // is, so that shutdown still closes the segment.
  void fail(const std::string& reason) {
    recording = segment_open = has_gap = false;
    error = reason;
    std::lock_guard<std::mutex> lock(message_lock);
    message = "Diagnostics stopped: " + reason;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }

  // Common outcome of a queue request. Writer status 2 or 3, or a missing writer, stops the
  // session. Any other refusal counts as a full queue: with stop_when_full it also stops the
  // session, otherwise it records a gap and closes the segment to new data until ready() clears
  // the gap.
  bool accepted(bool ok) {
    if (ok) return true;
    if (!writer) {
      fail("storage worker unavailable");
      return false;
    }
    std::uint32_t st = writer->status();
    if (st == 3 || st == 2) {
      const char* e = writer->error();
      fail(e ? e : "storage worker unavailable");
      return false;
    }
    if (options.stop_when_full) {
      fail("background writer queue is full.");
      return false;
    }
    ++gaps;
    has_gap = true;
    gap_marker = gap_marker || writer_segment;
    segment_open = false;
    return false;
  }

  // Queues a job with its estimated memory cost. With force it also runs after recording has
  // stopped, which log lines and bug reports use. A job larger than the whole queue could never
  // fit, so it is treated as refused without asking the writer.
  bool post(ReplayWriter::Work job, std::uint64_t cost, bool force) {
    if (!writer) return false;
    if (!recording && !force) return false;
    if (cost > options.queue_bytes) return accepted(false);
    return accepted(writer->post(std::move(job), cost));
  }

  // Drops the oldest segments until both the count and the byte limit hold. keep_newest protects
  // the segment still being written.
  bool evict(bool keep_newest) {
    const std::size_t keep = keep_newest ? 1 : 0;
    while (history.size() > keep && (history.size() > options.max_segments || history_total > options.history_bytes)) {
      Entry& front = history.front();
      while (!front.files.empty()) {
        if (!accepted(writer->remove(utf8(front.files.front())))) return false;
        // Each file leaves the list only once its removal is queued. If the queue refuses midway,
        // the entry stays in the history with its bytes and the next call goes on from the
        // remaining files.
        front.files.erase(front.files.begin());
      }
      history_total -= front.bytes;
      history.pop_front();
    }
    return true;
  }

  // Shared path of both snapshot kinds. A checkpoint must be smaller than half the queue; with a
  // 16 MiB queue, one of 8 MiB already stops the session.
  bool checkpoint(std::uint64_t size, const std::function<bool()>& queue) {
    if (!writer || !recording || !segment_open || history.empty()) return false;
    if (size >= options.queue_bytes / 2) {
      fail("machine checkpoint exceeds the replay queue");
      return false;
    }
    // Charged before eviction so that room is made for the new size as well. evict(true) never
    // removes the last entry, so the subtraction below undoes the charge on the same segment when
    // queueing fails.
    history.back().bytes += size;
    history_total += size;
    if (evict(true)) {
      if (accepted(queue())) {
        segment_checkpoints += size;
        return true;
      }
    }
    history.back().bytes -= size;
    history_total -= size;
    return false;
  }

  // Takes over segments that earlier sessions left in a flat folder, so they count towards the
  // limits. It runs before the writer exists, which is why surplus files are removed directly
  // here.
  void adopt() {
    std::vector<Entry> found;
    for (const auto& entry : fs::directory_iterator(options.folder)) {
      if (!owned(entry, "segment-", ".replay")) continue;
      Entry e;
      e.path = entry.path();
      e.bytes = fs::file_size(entry.path());
      e.files = {entry.path()};
      found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (Entry& e : found) {
      history_total += e.bytes;
      history.push_back(std::move(e));
    }
    while ((history.size() > options.max_segments || history_total > options.history_bytes) && !history.empty()) {
      history_total -= history.front().bytes;
      fs::remove(history.front().path);
      history.pop_front();
    }
  }

  void close_blob(Bytes final_bytes);
};

DiagnosticSession::Options DiagnosticSession::gba_profile(const fs::path& folder, const std::string& name) {
  Options o;
  o.folder = folder;
  o.name = name;
  return o;
}

DiagnosticSession::Options DiagnosticSession::streaming_profile(const fs::path& folder, const std::string& name) {
  Options o = gba_profile(folder, name);
  o.queue_bytes = 16777216;
  o.stop_when_full = 1;
  return o;
}

// Flat layout: segments, logs and reports share a folder and are told apart by prefix, as in
// "segment-NAME-000000000000.replay". Numbering starts at 0, the queue holds 16 MiB and the
// history 64 MiB, and a full queue ends recording.
DiagnosticSession::Options DiagnosticSession::gb_profile(const fs::path& folder, const std::string& name) {
  Options o = gba_profile(folder, name);
  o.digits = 12;
  o.first_segment = 0;
  o.queue_bytes = 16777216;
  o.history_bytes = 67108864;
  o.stop_when_full = 1;
  o.flat_layout = true;
  return o;
}

// Does not report failure to the caller by throwing from the setup steps: problems go through
// fail, leaving a session that does not record and whose error() tells why.
DiagnosticSession::DiagnosticSession(Options options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = std::move(options);
  m.message = "Local diagnostics ready.";
  m.options.segment_frames = std::clamp<std::uint32_t>(m.options.segment_frames, 1, 600);
  // One below the first number, since each new segment adds one before use. For a first segment of
  // 0 the unsigned value wraps to 4294967295, and the next increment brings it back to 0.
  m.segment = m.options.first_segment - 1;
  try {
    const std::string& name = m.options.name;
    // A name that contains a directory part differs from its own filename and is rejected, because
    // it becomes part of every file name.
    if (name.empty() || fs::path(name).filename().native() != name) {
      m.fail("invalid diagnostic session name");
      return;
    }
    fs::create_directories(m.options.folder);
    if (m.options.flat_layout) {
      m.adopt();
      m.log_path = m.options.folder / ("session-" + name + ".log");
      // Written before pruning, so the new log is among the matches of which eight are kept.
      // Reusing a session name starts its log afresh.
      write(m.log_path, Bytes(m.options.log_header.begin(), m.options.log_header.end()));
      prune_flat(m.options.folder, "session-", ".log", 8);
    }
    m.writer = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState,
                                                  std::max<std::uint64_t>(m.options.queue_bytes, 1024));
    if (!m.writer) {
      m.fail("diagnostic storage worker unavailable");
      return;
    }
    m.recording = m.options.record;
  } catch (const std::exception& e) {
    m.fail(e.what());
  }
}

DiagnosticSession::~DiagnosticSession() {
  try {
    shutdown("");
  } catch (...) {}
}

// Asks whether a segment may begin, and also ends a gap. Waiting until half the queue is free
// avoids resuming into a queue that would refuse again at once. The "G" line goes into the
// writer's old segment, before begin_segment ends it.
bool DiagnosticSession::ready() {
  Impl& m = *impl_;
  if (!m.recording || !m.writer) return false;
  std::uint32_t st = m.writer->status();
  if (st == 3 || st == 2) return false;
  if (m.has_gap) {
    if (m.writer->free_bytes() < m.options.queue_bytes / 2) return false;
    if (m.gap_marker) {
      if (!m.accepted(m.writer->line("G\n"))) return false;
      m.gap_marker = false;
    }
    m.has_gap = false;
  }
  return true;
}

// Starts a streamed segment after ending the previous one. Sidecar paths are suffixes: the path
// ".x" becomes the segment's own path followed by ".x".
bool DiagnosticSession::begin_segment(const HeaderMaker& header, const std::vector<ReplayWriter::Sidecar>& copies,
                                      const std::vector<ReplayWriter::Sidecar>& texts) {
  Impl& m = *impl_;
  if (!ready()) return false;
  if (m.writer_segment && !end()) return false;
  std::uint32_t n = m.segment + 1;
  fs::path p = m.path_of(n);
  std::string base = utf8(p);
  Impl::Entry entry;
  entry.path = p;
  entry.segment = n;
  entry.files = {p, fs::path(base + ".state")};
  std::vector<ReplayWriter::Sidecar> c, t;
  for (const auto& s : copies) {
    c.push_back({s.source, base + s.path});
    entry.files.push_back(fs::path(base + s.path));
  }
  for (const auto& s : texts) {
    t.push_back({s.source, base + s.path});
    entry.files.push_back(fs::path(base + s.path));
  }
  std::string text = header(n);
  // Number, counters and history change only after the writer accepts, so a refused start leaves
  // the number free for the next attempt. The entry begins at zero bytes and grows with its
  // checkpoints; lines and frames are not charged.
  if (!m.accepted(m.writer->begin(base, text, c, t))) return false;
  m.segment_checkpoints = 0;
  m.segment_open = m.writer_segment = true;
  m.segment = n;
  m.segment_frame_count = 0;
  m.history.push_back(std::move(entry));
  return m.evict(true);
}

// Does nothing and succeeds when no writer segment is open. On refusal writer_segment stays set,
// so the call can be repeated.
bool DiagnosticSession::end() {
  Impl& m = *impl_;
  if (!m.writer_segment) return true;
  bool ok = m.accepted(m.writer->end());
  if (ok) m.segment_open = m.writer_segment = false;
  return ok;
}

bool DiagnosticSession::line(std::string_view text) {
  Impl& m = *impl_;
  if (!m.writer || !m.recording || !m.segment_open) return false;
  return m.accepted(m.writer->line(text));
}

bool DiagnosticSession::frame(std::uint64_t frame, const ReplayWriter::Part* parts, std::uint32_t count) {
  Impl& m = *impl_;
  if (!m.writer || !m.recording || !m.segment_open) return false;
  return m.accepted(m.writer->frame(frame, parts, count));
}

// Counted by the caller's request: frame() does not advance the count that needs_segment compares
// with the limit.
void DiagnosticSession::completed_frame() { ++impl_->segment_frame_count; }

// Tells the caller when to start a new segment: none open, frame limit reached, or, on a changed
// epoch, too little room for a checkpoint of pending bytes.
bool DiagnosticSession::needs_segment(std::uint64_t epoch, std::uint64_t pending) const {
  const Impl& m = *impl_;
  if (!m.segment_open) return true;
  if (m.segment_frame_count >= m.options.segment_frames) return true;
  if (epoch == m.epoch) return false;
  std::uint64_t budget = std::min(m.options.segment_bytes, m.options.history_bytes);
  // Checked first so that the subtraction below cannot wrap. With a budget of 100, 30 pending and
  // 80 already stored, 70 is less than 80 and a new segment is needed.
  if (pending > budget) return true;
  return budget - pending < m.segment_checkpoints;
}

bool DiagnosticSession::discontinuity(std::uint64_t epoch) const {
  return impl_->segment_open && epoch != impl_->epoch;
}
void DiagnosticSession::accept_epoch(std::uint64_t epoch) { impl_->epoch = epoch; }
std::uint64_t DiagnosticSession::epoch() const { return impl_->epoch; }
bool DiagnosticSession::segment_open() const { return impl_->segment_open; }
std::uint32_t DiagnosticSession::segment() const { return impl_->segment; }
std::uint32_t DiagnosticSession::oldest_segment() const {
  return impl_->history.empty() ? impl_->segment : impl_->history.front().segment;
}
std::string DiagnosticSession::segment_path() const { return utf8(impl_->path_of(impl_->segment)); }
std::uint64_t DiagnosticSession::gaps() const { return impl_->gaps; }
bool DiagnosticSession::has_gap() const { return impl_->has_gap; }

bool DiagnosticSession::recording() const {
  const Impl& m = *impl_;
  if (!m.recording || !m.writer) return false;
  std::uint32_t st = m.writer->status();
  return st != 2 && st != 3;
}

int DiagnosticSession::status() const {
  const Impl& m = *impl_;
  if (!m.error.empty() || !m.writer) return 3;
  return int(m.writer->status());
}

std::string DiagnosticSession::error() const {
  const Impl& m = *impl_;
  if (!m.error.empty()) return m.error;
  if (!m.writer) return "storage worker unavailable";
  const char* e = m.writer->error();
  return e ? e : "";
}

std::string DiagnosticSession::message() const {
  const Impl& m = *impl_;
  // Only the writer's atomic error code: the queue's positions belong to the producer's thread.
  if (m.writer) {
    const std::uint32_t st = m.writer->failure();
    if (st) return std::string("Diagnostics stopped: ") + ReplayWriter::status_text(st);
  }
  std::lock_guard<std::mutex> lock(m.message_lock);
  return m.message;
}

std::uint64_t DiagnosticSession::free_bytes() const { return impl_->writer ? impl_->writer->free_bytes() : 0; }

void DiagnosticSession::drain() {
  if (impl_->writer) impl_->writer->drain();
}

void DiagnosticSession::stop(const std::string& reason) {
  try {
    impl_->recording = false;
    impl_->fail(reason);
  } catch (...) {}
}

std::optional<std::string> DiagnosticSession::shutdown(const std::string& final_line) {
  Impl& m = *impl_;
  if (!m.writer) return m.error.empty() ? std::string("storage worker unavailable") : m.error;
  // Calls the writer directly instead of through accepted, so a full queue is waited out and not
  // counted as a gap. Only status 1 is retried; any other status ends the wait.
  auto retry = [&](const std::function<bool()>& call) {
    while (!call() && m.writer->status() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  if (m.writer_segment) {
    if (m.gap_marker) {
      retry([&] { return m.writer->line("G\n"); });
      m.gap_marker = false;
    }
    if (!final_line.empty()) retry([&] { return m.writer->line(final_line); });
    retry([&] { return m.writer->end(); });
    m.segment_open = m.writer_segment = false;
  }
  m.recording = false;
  // A null result means success and becomes nullopt; otherwise the writer's error text is
  // returned.
  const char* text = m.writer->shutdown();
  if (text) return std::string(text);
  return std::nullopt;
}

// ---- checkpoints and captures ----

bool DiagnosticSession::snapshot(const void* data, std::uint64_t size, char kind) {
  Impl& m = *impl_;
  return m.checkpoint(size, [&] { return m.writer->snapshot(data, size, kind); });
}

bool DiagnosticSession::snapshot_raw(const void* data, std::uint64_t size) {
  Impl& m = *impl_;
  return m.checkpoint(size, [&] { return m.writer->snapshot_raw(data, size); });
}

// Adds one frame's input to the capture; base is called only when a new capture starts. A changed
// id closes the old capture first, without a final state. Calls must alternate with capture_end,
// and every record of a capture must have the same size; a breach stops the session.
void DiagnosticSession::capture_begin(std::uint64_t id, const Bytes& input, const BytesMaker& base, Finish finish) {
  Impl& m = *impl_;
  try {
    if (!recording()) return;
    if (m.blob && m.blob->id != id) m.close_blob({});
    // Closing the previous capture may have stopped the session, so the state is checked again.
    if (!recording()) return;
    if (!m.blob) {
      auto b = std::make_unique<Impl::Blob>();
      b->base = base();
      b->id = id;
      b->finish = std::move(finish);
      b->record_size = input.size();
      m.blob = std::move(b);
      m.segment_frame_count = 0;
      m.segment_open = true;
    } else if (input.size() != m.blob->record_size) {
      throw std::runtime_error("invalid diagnostic input boundary");
    }
    if (m.blob->in_frame) throw std::runtime_error("invalid diagnostic input boundary");
    m.blob->in_frame = true;
    m.blob->inputs.insert(m.blob->inputs.end(), input.begin(), input.end());
    m.epoch = id;
  } catch (const std::exception& e) {
    m.fail(e.what());
  }
}

// Completes the frame and calls final_bytes only when the frame limit is reached, which spares
// making a state on every frame.
void DiagnosticSession::capture_end(const BytesMaker& final_bytes) {
  Impl& m = *impl_;
  try {
    if (!m.blob || !recording()) return;
    ++m.blob->frames;
    m.blob->in_frame = false;
    ++m.segment_frame_count;
    if (m.blob->frames >= m.options.segment_frames) m.close_blob(final_bytes());
  } catch (const std::exception& e) {
    m.fail(e.what());
  }
}

void DiagnosticSession::finish_blob(const BytesMaker& final_bytes) {
  Impl& m = *impl_;
  try {
    if (!m.blob) return;
    m.close_blob(final_bytes());
  } catch (const std::exception& e) {
    m.fail(e.what());
  }
}

void DiagnosticSession::Impl::close_blob(Bytes final_bytes) {
  // Ownership leaves the session here, so the next capture_begin starts a new capture. The posted
  // job shares it until the file is written.
  std::shared_ptr<Blob> b(blob.release());
  if (b->frames == 0) return;
  // An unfinished frame means that the final state would not match the last complete record, so it
  // is dropped.
  if (b->in_frame) final_bytes.clear();
  ++segment;
  fs::path p = path_of(segment);
  std::uint64_t captured = b->inputs.size();
  std::uint64_t expected = std::uint64_t(b->frames) * b->record_size;
  // Cuts off the record of an unfinished frame: 3 completed frames of 10 bytes plus one begun hold
  // 40 bytes, and 30 remain.
  b->inputs.resize(expected, 0);
  std::uint64_t cost = options.blob_overhead + final_bytes.size() + b->base.size() + captured + 1024;
  auto fin = std::make_shared<Bytes>(std::move(final_bytes));
  bool ok = post(
      [b, fin, p] {
        Bytes file = b->finish(b->base, b->inputs, b->id, b->frames, *fin);
        write(p, file);
      },
      cost, false);
  if (!ok) return;
  Entry e;
  e.path = p;
  // An estimate, as the real size is known only after the job has run finish.
  e.bytes = options.blob_overhead + b->base.size() + expected;
  e.files = {p};
  e.segment = segment;
  history_total += e.bytes;
  history.push_back(std::move(e));
  // The file is already a complete queued job, so unlike in a streamed segment even the newest
  // entry may be evicted.
  evict(false);
  segment_open = false;
  segment_frame_count = 0;
}

// ---- session log ----

void DiagnosticSession::log(std::string_view message) {
  Impl& m = *impl_;
  if (m.log_path.empty()) return;
  try {
    std::string_view text = message.substr(0, 4096);
    auto now = std::chrono::system_clock::now();
    std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t seconds = std::time_t(micros / 1000000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // The stamp is UTC followed by the microseconds since the epoch: 1500000 microseconds gives
    // "19700101-000001-1500000 ".
    std::string line = std::string(stamp) + "-" + std::to_string(micros) + " " + std::string(text) + "\n";
    // The job holds a bare pointer, so Impl must outlive the jobs posted to the writer.
    Impl* self = &m;
    std::uint64_t cost = line.size();
    m.post(
        [self, line = std::move(line)] {
          // Tested before the write, so the last line may pass 1 MiB; later lines are silently
          // dropped. Only this job touches log_bytes.
          if (self->log_bytes > 1048576) return;
          std::FILE* f = file_open(self->log_path.string(), "ab");
          if (!f) throw std::runtime_error("session log write failed");
          bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
          if (std::fclose(f) != 0) ok = false;
          if (!ok) throw std::runtime_error("session log write failed");
          self->log_bytes += line.size();
        },
        cost, true);
  } catch (const std::exception& e) {
    m.fail(e.what());
  }
}

// ---- bug reports ----

namespace {

// Streams an uncompressed ZIP to an atomic file. Each put writes an entry and collects its
// directory record in memory; finish, called once after the last put, appends that directory.
class Zip {
 public:
  explicit Zip(zeltra_atomic_file* out) : out_(out) {}

  void put(std::string_view name, const std::vector<std::uint8_t>& data) {
    // The format's 16-bit and 32-bit fields set these limits. Checking before anything is written
    // also keeps count_ and offset_ from wrapping.
    if (data.size() > 134217728 || name.size() > 65535 || count_ == 65535 ||
        std::uint64_t(offset_) + 30 + name.size() + data.size() > 4294967295ull) {
      throw std::runtime_error("diagnostic entry too large");
    }
    std::uint32_t crc = data.empty() ? 0 : crc32_compute(data.data(), data.size());
    std::vector<std::uint8_t> local;
    u32(local, 0x04034B50);
    u16(local, 20);
    u16(local, 0);
    u16(local, 0);
    u16(local, 0);
    u16(local, 0);
    u32(local, crc);
    u32(local, std::uint32_t(data.size()));
    u32(local, std::uint32_t(data.size()));
    u16(local, std::uint16_t(name.size()));
    u16(local, 0);
    local.insert(local.end(), name.begin(), name.end());
    if (!zeltra_atomic_file_write(out_, local.data(), local.size()) ||
        !zeltra_atomic_file_write(out_, data.data(), data.size())) {
      throw std::runtime_error("diagnostic ZIP write failed");
    }
    u32(central_, 0x02014B50);
    u16(central_, 20);
    u16(central_, 20);
    u16(central_, 0);
    u16(central_, 0);
    u16(central_, 0);
    u16(central_, 0);
    u32(central_, crc);
    u32(central_, std::uint32_t(data.size()));
    u32(central_, std::uint32_t(data.size()));
    u16(central_, std::uint16_t(name.size()));
    u16(central_, 0);
    u16(central_, 0);
    u16(central_, 0);
    u16(central_, 0);
    u32(central_, 0);
    // Must be the offset of this entry's local header, so offset_ advances only afterwards. A
    // 10-character name with 100 data bytes moves it by 30 + 10 + 100 = 140.
    u32(central_, offset_);
    central_.insert(central_.end(), name.begin(), name.end());
    offset_ += std::uint32_t(30 + name.size() + data.size());
    ++count_;
  }

  void finish() {
    std::vector<std::uint8_t> end;
    u32(end, 0x06054B50);
    u16(end, 0);
    u16(end, 0);
    u16(end, count_);
    u16(end, count_);
    u32(end, std::uint32_t(central_.size()));
    // After the last entry offset_ is where the directory begins.
    u32(end, offset_);
    u16(end, 0);
    if (!zeltra_atomic_file_write(out_, central_.data(), central_.size()) ||
        !zeltra_atomic_file_write(out_, end.data(), end.size())) {
      throw std::runtime_error("diagnostic ZIP finalization failed");
    }
  }

 private:
  static void u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
  }
  // Lowest byte first, as ZIP requires: 0x04034B50 is written as 50 4B 03 04.
  static void u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
  }

  zeltra_atomic_file* out_;
  std::vector<std::uint8_t> central_;
  std::uint32_t offset_ = 0;
  std::uint16_t count_ = 0;
};

}  // namespace

// Queues a bug report and returns its path once the job is accepted, which can be before the
// archive exists. An empty path means that it was refused. It also works after recording has
// stopped.
fs::path DiagnosticSession::report(Bytes state, const std::uint32_t* pixels, std::uint64_t count, std::uint32_t width,
                                   std::uint32_t height, std::string note) {
  Impl& m = *impl_;
  try {
    Bytes shot;
    // A missing or mismatched picture only leaves out the screenshot; the report is still made.
    if (width >= 1 && width <= 4096 && height >= 1 && height <= 4096 && pixels &&
        count == std::uint64_t(width) * height) {
      std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
      shot.reserve(head.size() + 3 * count);
      shot.insert(shot.end(), head.begin(), head.end());
      for (std::uint64_t i = 0; i < count; ++i) {
        // Red, green and blue come from bits 16, 8 and 0, and the top byte is ignored: 0x00FF8040
        // becomes FF 80 40. A 256 by 240 picture takes 15 header bytes and 184320 pixel bytes.
        shot.push_back(std::uint8_t(pixels[i] >> 16));
        shot.push_back(std::uint8_t(pixels[i] >> 8));
        shot.push_back(std::uint8_t(pixels[i]));
      }
    }
    ++m.reports;
    fs::path archive = m.options.folder / ("bug-report-" + m.options.name + "-" + number(m.reports, 12) + ".zip");
    std::vector<fs::path> files;
    // The newest report_segments entries are chosen here, on the calling thread, because the job
    // must not read the history while the session changes it.
    std::size_t first = m.history.size() > m.options.report_segments ? m.history.size() - m.options.report_segments : 0;
    for (std::size_t i = first; i < m.history.size(); ++i) {
      files.push_back(m.history[i].path);
      if (!m.options.flat_layout) files.push_back(fs::path(utf8(m.history[i].path) + ".state"));
    }
    std::uint64_t cost = state.size() + note.size() + shot.size() + 4096;
    Impl* self = &m;
    auto job = [self, archive, state = std::make_shared<Bytes>(std::move(state)),
                shot = std::make_shared<Bytes>(std::move(shot)), note = std::make_shared<std::string>(std::move(note)),
                files] {
      std::string target = utf8(archive);
      // Written beside the archive as "<archive>.partial" and published by one rename, so no torn archive
      // ever has its name.
      zeltra_atomic_file* out = zeltra_atomic_file_begin_output_as(target.c_str(), ".partial", UINT64_MAX, 0);
      if (!out) throw std::runtime_error("cannot create diagnostic report");
      try {
        Zip zip(out);
        zip.put("report.txt", Bytes(note->begin(), note->end()));
        if (!state->empty()) zip.put("current.state", *state);
        if (!shot->empty()) zip.put("screenshot.ppm", *shot);
        if (!self->log_path.empty()) {
          // Opening for reading does not itself refuse a link at the final name, so links are
          // rejected here before their target could be packed.
          if (fs::is_symlink(self->log_path)) throw std::runtime_error("diagnostic log is a symlink");
          zip.put("session.log", read(self->log_path));
        }
        for (const fs::path& f : files) {
          if (fs::is_symlink(f)) throw std::runtime_error("diagnostic history is a symlink");
          zip.put("replays/" + utf8(f.filename()), read(f));
        }
        zip.finish();
      } catch (...) {
        zeltra_atomic_file_abort(out);
        throw;
      }
      if (!zeltra_atomic_file_commit(out)) throw std::runtime_error("diagnostic ZIP finalization failed");
      // Runs after the commit, so the new archive is among the matches of which two are kept.
      prune_flat(self->options.folder, "bug-report-", ".zip", 2);
      std::lock_guard<std::mutex> lock(self->message_lock);
      self->message = "Saved bug report: " + utf8(archive.filename());
    };
    if (m.post(std::move(job), cost, true)) return archive;
    return {};
  } catch (const std::exception& e) {
    m.fail(e.what());
    return {};
  }
}

}  // namespace zeltra::diagnostics
