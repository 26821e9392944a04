// The replay writer: one producer appends records to a bounded byte ring and never blocks or
// touches a file; one writer thread, started with the writer, does all the file work of the
// diagnostics folder in queue order. Errors are sticky: after the first one every record is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeltra::diagnostics {

class ReplayWriter {
 public:
  // 0: ".state" checkpoints, 64-bit hashes with a kind character (the diagnostics session).
  // 1: ".sav" checkpoints, FNV-1a snapshot hashes, earlier files rotated before a segment opens.
  // 2: ".sav" checkpoints, FNV-1a hashes everywhere.
  enum Format : std::uint32_t { kFormatState = 0, kFormatRotating = 1, kFormatFnv = 2 };

  static constexpr std::uint64_t kHeaderBytes = 136;
  static constexpr std::uint32_t kMaxParts = 12;
  static constexpr std::uint64_t kMaxCapacity = 33554432;

  struct Part {
    const void* data = nullptr;
    std::uint64_t size = 0;
    bool unchanged = false;  // equals the previous frame's part of this index; not queued
  };
  struct Sidecar {
    std::string source;  // copies: a file to copy; texts: the text to write
    std::string path;    // destination
  };
  using Work = std::function<void()>;

  static std::unique_ptr<ReplayWriter> create(std::uint32_t format);
  // capacity 0: the default; otherwise 137..33554432, else no writer.
  static std::unique_ptr<ReplayWriter> create_with_capacity(std::uint32_t format, std::uint64_t capacity);
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  bool begin(std::string_view path, std::string_view header, const std::vector<Sidecar>& copies,
             const std::vector<Sidecar>& texts);
  bool snapshot(const void* data, std::uint64_t size, char kind);
  bool snapshot_raw(const void* data, std::uint64_t size);
  bool line(std::string_view text);
  bool frame(std::uint64_t frame, const Part* parts, std::uint32_t count);
  bool remove(std::string_view path);
  bool end();
  // Runs `work` on the writer thread after the open files are flushed; `cost` ring bytes are
  // reserved for it beyond its 8-byte address.
  bool post(Work work, std::uint64_t cost);

  void drain();
  // 0 ok, 1 queue full, 2 invalid or oversized write, 3 file write failed.
  std::uint32_t status() const;
  const char* error() const;
  // 2 or 3 once the writer failed for good, else 0; unlike `status`, safe on any thread.
  std::uint32_t failure() const;
  static const char* status_text(std::uint32_t status);
  std::uint64_t free_bytes() const;
  std::uint64_t capacity() const;
  // Drains, joins the thread, drops what is left; the error text or null. Idempotent.
  const char* shutdown();

  struct Impl;

 private:
  explicit ReplayWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeltra::diagnostics
