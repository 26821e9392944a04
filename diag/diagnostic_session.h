// One diagnostics folder for one run: rolling replay segments with their checkpoint and sidecar
// files, a bounded history of them, bug-report archives and (flat layout) a session log. After
// construction every file operation goes through the session's writer thread; the producer only
// keeps the book and never blocks on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/replay_writer.h"

namespace zeltra::diagnostics {

class DiagnosticSession {
 public:
  struct Options {
    std::filesystem::path folder;
    std::string name;
    std::uint32_t digits = 6;
    std::uint32_t first_segment = 1;
    std::uint32_t segment_frames = 600;
    std::uint32_t max_segments = 360;
    std::uint32_t report_segments = 6;
    std::uint64_t queue_bytes = 33554432;
    std::uint64_t history_bytes = 268435456;
    std::uint64_t segment_bytes = 16777216;
    std::uint32_t stop_when_full = 0;
    bool flat_layout = false;
    bool record = true;
    std::uint64_t blob_overhead = 0;
    std::string log_header;
    std::string extension = ".replay";
  };

  using HeaderMaker = std::function<std::string(std::uint32_t segment)>;
  using Bytes = std::vector<std::uint8_t>;
  using BytesMaker = std::function<Bytes()>;
  using Finish = std::function<Bytes(const Bytes& base, const Bytes& inputs, std::uint64_t id, std::uint32_t frames,
                                     const Bytes& final_bytes)>;

  static Options streaming_profile(const std::filesystem::path& folder, const std::string& name);
  static Options gb_profile(const std::filesystem::path& folder, const std::string& name);
  static Options gba_profile(const std::filesystem::path& folder, const std::string& name);

  explicit DiagnosticSession(Options options);
  ~DiagnosticSession();
  DiagnosticSession(const DiagnosticSession&) = delete;
  DiagnosticSession& operator=(const DiagnosticSession&) = delete;

  // Segments. Each sidecar's `path` is a suffix appended to the new segment's path.
  bool begin_segment(const HeaderMaker& header, const std::vector<ReplayWriter::Sidecar>& copies,
                     const std::vector<ReplayWriter::Sidecar>& texts);
  bool end();
  bool line(std::string_view text);
  bool frame(std::uint64_t frame, const ReplayWriter::Part* parts, std::uint32_t count);
  void completed_frame();
  bool needs_segment(std::uint64_t epoch, std::uint64_t pending_checkpoint_bytes) const;
  bool discontinuity(std::uint64_t epoch) const;
  void accept_epoch(std::uint64_t epoch);
  std::uint64_t epoch() const;
  bool segment_open() const;
  std::uint32_t segment() const;
  std::uint32_t oldest_segment() const;
  std::string segment_path() const;
  std::uint64_t gaps() const;
  bool has_gap() const;

  // State.
  bool ready();
  bool recording() const;
  int status() const;
  std::string error() const;  // empty: none
  std::string message() const;
  std::uint64_t free_bytes() const;
  void drain();
  void stop(const std::string& reason);
  std::optional<std::string> shutdown(const std::string& final_line);

  // Checkpoints and captures.
  bool snapshot(const void* data, std::uint64_t size, char kind);
  bool snapshot_raw(const void* data, std::uint64_t size);
  void capture_begin(std::uint64_t id, const Bytes& input, const BytesMaker& base, Finish finish);
  void capture_end(const BytesMaker& final_bytes);
  void finish_blob(const BytesMaker& final_bytes);

  // Session log (flat layout only).
  void log(std::string_view message);

  // Bug report: the archive path once its job is queued, else empty.
  std::filesystem::path report(Bytes state, const std::uint32_t* pixels, std::uint64_t count, std::uint32_t width,
                               std::uint32_t height, std::string note);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Folder routines shared by the session, its history and its reports.
bool owned(const std::filesystem::directory_entry& entry, std::string_view prefix, std::string_view suffix);
void prune_flat(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                std::uint32_t keep);
std::vector<std::uint8_t> read(const std::filesystem::path& path);
void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::string utf8(const std::filesystem::path& path);
std::string number(std::uint64_t value, std::uint32_t width);

}  // namespace zeltra::diagnostics
