/*
 * Passes replay records from one producer thread to one writer thread through a byte ring, so the
 * producer does no file I/O. Public calls pack a fixed-size header and a payload at `head` and
 * publish the new position; `run` takes records in order, gives them to `handle` and frees their
 * space by moving `tail`. A segment is a text file plus a state file, opened by begin and closed
 * by end. A full ring makes a call return false and can be retried, whereas the first stored error
 * is permanent and stops further records.
 */
#include "diag/replay_writer.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "diag/diag_files.h"
#include "diag/replay_hash.h"
#include "util/atomic_file.h"

namespace zeltra::diagnostics {
namespace {

enum RecordType : std::uint32_t {
  kBegin = 1,
  kSnapshot = 2,
  kLine = 3,
  kFrame = 4,
  kRemove = 5,
  kEnd = 6,
  kSnapshotRaw = 7,
  kClosure = 8,
};

constexpr std::uint64_t kHeader = ReplayWriter::kHeaderBytes;
constexpr std::size_t kStreamBuffer = 65536;

inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Record header as it lies in the ring, little-endian at fixed offsets. The size table starts at
// 32 and the mask sits at 128, which leaves room for 12 parts. The header takes 136 bytes, and
// literals elsewhere depend on that: 137 adds the ring byte kept free, 144 adds a closure address,
// 145 adds both.
struct Header {
  std::uint32_t type = 0;
  std::uint32_t part_count = 0;
  std::uint64_t payload_size = 0;
  std::uint64_t frame = 0;
  std::uint32_t kind = 0;
  std::uint64_t part_sizes[ReplayWriter::kMaxParts] = {};
  std::uint32_t unchanged_mask = 0;

  void store(std::uint8_t* out) const {
    std::memset(out, 0, kHeader);
    put32(out + 0, type);
    put32(out + 4, part_count);
    put64(out + 8, payload_size);
    put64(out + 16, frame);
    put32(out + 24, kind);
    for (std::uint32_t i = 0; i < ReplayWriter::kMaxParts; ++i) put64(out + 32 + 8 * i, part_sizes[i]);
    put32(out + 128, unchanged_mask);
  }
  void load(const std::uint8_t* in) {
    type = get32(in + 0);
    part_count = get32(in + 4);
    payload_size = get64(in + 8);
    frame = get64(in + 16);
    kind = get32(in + 24);
    for (std::uint32_t i = 0; i < ReplayWriter::kMaxParts; ++i) part_sizes[i] = get64(in + 32 + 8 * i);
    unchanged_mask = get32(in + 128);
  }
};

void append_string(std::vector<std::uint8_t>& out, std::string_view text) {
  std::uint8_t len[4];
  put32(len, std::uint32_t(text.size()));
  out.insert(out.end(), len, len + 4);
  out.insert(out.end(), text.begin(), text.end());
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  put32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Unset, empty, non-numeric, zero and negative values all give 0, meaning no delay; larger ones
// are capped at the 32-bit maximum.
long env_delay(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  long n = std::strtol(v, nullptr, 10);
  if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
  return n > 0 ? n : 0;
}

std::uint64_t now_ns() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// State of both threads. `head`, `wanted_bytes` and `segment_open` are plain fields because only
// the producer side touches them; the atomics carry what the threads share.
struct ReplayWriter::Impl {
  std::uint32_t format = 0;
  std::uint64_t capacity = 0;
  std::uint8_t* ring = nullptr;
  std::atomic<std::uint64_t> tail{0};
  std::atomic<std::uint64_t> published_head{0};
  std::atomic<std::uint32_t> error{0};
  // Ring bytes the last refused record needed; `status` reports a full queue while less than this
  // is free. A successful publish resets it to 0.
  std::uint64_t wanted_bytes = 0;
  bool segment_open = false;
  std::atomic<bool> stopping{false};
  std::uint64_t head = 0;
  std::thread thread;
  bool shut_down = false;

  // Writer thread only.
  std::FILE* text_file = nullptr;
  std::FILE* state_file = nullptr;
  char* text_buffer = nullptr;
  char* state_buffer = nullptr;
  std::uint64_t state_offset = 0;
  // Last hash printed for each frame part, reprinted when the producer marks that part unchanged.
  std::uint64_t previous[kMaxParts] = {};
  bool dirty = false;
  std::uint64_t last_flush = 0;
  long frame_delay_us = 0;

  // The writer thread reads the ring, so it must be joined before this runs; `~ReplayWriter` sees
  // to that through `shutdown`.
  ~Impl() { std::free(ring); }

  // Only the first error is kept: the exchange succeeds while the code is still 0, so a later
  // failure cannot hide the original cause.
  void set_error(std::uint32_t code) {
    std::uint32_t expected = 0;
    error.compare_exchange_strong(expected, code);
  }
  std::uint32_t err() const { return error.load(std::memory_order_acquire); }

  // One byte always stays unused, so that equal positions mean empty and not full. With capacity
  // 1000, head 900 and tail 100, the result is (999 - 900 + 100) % 1000 = 199.
  std::uint64_t free_space() const {
    std::uint64_t t = tail.load(std::memory_order_acquire);
    return (capacity - 1 - head + t) % capacity;
  }

  // Producer: copies bytes at ring position `pos` (split at the end of the buffer).
  void copy_in(std::uint64_t pos, const void* data, std::uint64_t size) {
    if (size == 0 || !data) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t first = std::min(size, capacity - pos);
    std::memcpy(ring + pos, p, first);
    if (size > first) std::memcpy(ring, p + first, size - first);
  }
  // Writer: calls fn(pointer, length) once or twice for the bytes at `pos`.
  template <class F>
  bool pieces(std::uint64_t pos, std::uint64_t size, F&& fn) const {
    // With capacity 1000, position 950 and size 100, `fn` gets 50 bytes at 950 and then 50 at the
    // start. A zero size makes no call and returns true.
    std::uint64_t first = std::min(size, capacity - pos);
    if (first && !fn(ring + pos, first)) return false;
    if (size > first && !fn(ring, size - first)) return false;
    return true;
  }
  void copy_out(std::uint64_t pos, void* out, std::uint64_t size) const {
    auto* o = static_cast<std::uint8_t*>(out);
    pieces(pos, size, [&](const std::uint8_t* p, std::uint64_t n) {
      std::memcpy(o, p, n);
      o += n;
      return true;
    });
  }
  // Reducing `n` first keeps the sum below twice the capacity. With capacity 1000, position 900
  // plus 136 wraps to 36.
  std::uint64_t advance(std::uint64_t pos, std::uint64_t n) const { return (pos + n % capacity) % capacity; }

  bool publish(const Header& h, const std::uint8_t* payload, const Part* parts = nullptr) {
    std::uint8_t raw[kHeader];
    h.store(raw);
    copy_in(head, raw, kHeader);
    std::uint64_t pos = advance(head, kHeader);
    if (parts) {
      for (std::uint32_t i = 0; i < h.part_count; ++i) {
        // Unchanged parts take no ring space, which matches `payload_size` and the way `handle`
        // steps through the parts.
        if (parts[i].unchanged) continue;
        copy_in(pos, parts[i].data, parts[i].size);
        pos = advance(pos, parts[i].size);
      }
    } else if (h.payload_size) {
      copy_in(pos, payload, h.payload_size);
    }
    head = advance(head, kHeader + h.payload_size);
    wanted_bytes = 0;
    // The release store comes after all copying, so a writer that sees the new head also sees the
    // complete record.
    published_head.store(head, std::memory_order_release);
    return true;
  }

  // Steps 2 to 7 of an enqueue once the record is known to be well formed.
  bool enqueue(const Header& h, const void* payload, const Part* parts = nullptr) {
    if (stopping.load(std::memory_order_acquire)) return false;
    if (err() != 0) return false;
    // Such a record could not fit even in an empty ring, so retrying is pointless and the error is
    // permanent. A capacity of 16777216 allows a payload of at most 16777079 bytes.
    if (h.payload_size > capacity - 137 || (h.payload_size && !payload && !parts)) {
      set_error(2);
      return false;
    }
    // Lack of space is not stored as an error: the caller may try again after the writer has
    // caught up.
    if (free_space() < kHeader + h.payload_size) {
      wanted_bytes = kHeader + h.payload_size;
      return false;
    }
    return publish(h, static_cast<const std::uint8_t*>(payload), parts);
  }

  // ---- writer thread ----
  void run();
  bool handle(const Header& h, std::uint64_t payload_pos);
  bool close_files();
  bool open_segment(const std::string& path);
  bool rotate(const std::string& path);
  void discard_from(std::uint64_t pos);
  bool write_ring(std::FILE* f, std::uint64_t pos, std::uint64_t size) const {
    return pieces(pos, size, [&](const std::uint8_t* p, std::uint64_t n) { return std::fwrite(p, 1, n, f) == n; });
  }
  bool flush_open() {
    bool ok = true;
    if (state_file && std::fflush(state_file) != 0) ok = false;
    if (text_file && std::fflush(text_file) != 0) ok = false;
    return ok;
  }
  // Hashes ring bytes in place. Both hashes accept input in pieces, so a wrap in the middle of the
  // data does not change the result. The FNV value is widened to 64 bits and printed with 8
  // digits.
  std::uint64_t hash_ring(std::uint64_t pos, std::uint64_t size) const {
    if (format == kFormatFnv) {
      std::uint32_t h = 0x811c9dc5u;
      pieces(pos, size, [&](const std::uint8_t* p, std::uint64_t n) {
        h = replay_fnv1a(p, n, h);
        return true;
      });
      return h;
    }
    ReplayHash rh;
    pieces(pos, size, [&](const std::uint8_t* p, std::uint64_t n) {
      rh.update(p, n);
      return true;
    });
    return rh.finish();
  }
};

// The pointers are cleared even when `fclose` fails, since a stream must not be closed twice. The
// result matters because `fclose` writes the last buffered bytes and may be the first to see a
// full disk.
bool ReplayWriter::Impl::close_files() {
  bool ok = true;
  if (state_file && std::fclose(state_file) != 0) ok = false;
  state_file = nullptr;
  if (text_file && std::fclose(text_file) != 0) ok = false;
  text_file = nullptr;
  return ok;
}

// Drops records from `pos` up to the published head without carrying them out. Closure records own
// a heap `Work`, which is deleted unrun; other records need no cleanup. `pos` must be the start of
// a record, as each header gives the distance to the next.
void ReplayWriter::Impl::discard_from(std::uint64_t pos) {
  std::uint64_t end = published_head.load(std::memory_order_acquire);
  while (pos != end) {
    std::uint8_t raw[kHeader];
    copy_out(pos, raw, kHeader);
    Header h;
    h.load(raw);
    if (h.type == kClosure && h.payload_size >= 8) {
      std::uint8_t addr[8];
      copy_out(advance(pos, kHeader), addr, 8);
      delete reinterpret_cast<Work*>(std::uintptr_t(get64(addr)));
    }
    pos = advance(pos, kHeader + h.payload_size);
    tail.store(pos, std::memory_order_release);
  }
}

// Shifts earlier segments and their companions by one step: `.previous-2` is deleted,
// `.previous-1` becomes `.previous-2`, and the current path becomes `.previous-1`. Going from
// oldest to newest frees each target name before it is needed. Missing files are skipped, and
// other failures stop the rotation.
bool ReplayWriter::Impl::rotate(const std::string& path) {
  static const char* const kSuffixes[] = {"", ".sav", ".config.ini", ".mods.toml", ".mods.txt"};
  auto level_name = [&](int level) { return level == 0 ? path : path + ".previous-" + std::to_string(level); };
  if (path.size() + 12 >= 1500) return false;  // the names must fit the classic 1500-byte buffers
  for (int level = 2; level >= 0; --level) {
    std::string name = level_name(level);
    // Only a regular file can be an earlier segment; a pipe or device of that name is never read.
    std::FILE* f = zeltra_input_open_regular(name.c_str(), "rb");
    if (!f) {
      if (errno == ENOENT) continue;
      return false;
    }
    char first[64] = {};
    // A file whose first line differs is not treated as a segment, so it is neither renamed nor
    // deleted; the begin fails instead.
    bool ours = std::fgets(first, sizeof first, f) && std::strcmp(first, "DADUZUVREPLAY 1\n") == 0;
    std::fclose(f);
    if (!ours) return false;
    for (const char* suffix : kSuffixes) {
      if (level == 2) {
        if (file_remove(name + suffix) != 0 && errno != ENOENT) return false;
      } else {
        std::string to = level_name(level + 1) + suffix;
        std::string from = name + suffix;
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return false;
      }
    }
    if (level == 0) break;
  }
  return true;
}

// `setvbuf` has to come before any other operation on the stream. The two buffers belong to the
// thread and are reused for each segment, so the previous files must be closed first. If the
// second open fails, `run` closes the text file on its way out.
bool ReplayWriter::Impl::open_segment(const std::string& path) {
  const char* suffix = format == kFormatState ? ".state" : ".sav";
  text_file = zeltra_output_open(path.c_str(), "wb");
  if (!text_file) return false;
  std::setvbuf(text_file, text_buffer, _IOFBF, kStreamBuffer);
  state_file = zeltra_output_open((path + suffix).c_str(), "wb");
  if (!state_file) return false;
  std::setvbuf(state_file, state_buffer, _IOFBF, kStreamBuffer);
  return true;
}

bool ReplayWriter::Impl::handle(const Header& h, std::uint64_t pos) {
  switch (h.type) {
    case kBegin: {
      std::vector<std::uint8_t> payload(h.payload_size);
      copy_out(pos, payload.data(), h.payload_size);
      std::size_t at = 0;
      bool bad = false;
      // Compares against the bytes left instead of adding to `at`, so a huge length cannot
      // overflow. Once `bad` is set, the loops below stop and no file is touched.
      auto u32 = [&]() -> std::uint32_t {
        if (payload.size() - at < 4) {
          bad = true;
          return 0;
        }
        std::uint32_t v = get32(payload.data() + at);
        at += 4;
        return v;
      };
      auto str = [&]() -> std::string {
        std::uint32_t n = u32();
        if (bad || payload.size() - at < n) {
          bad = true;
          return {};
        }
        std::string s(reinterpret_cast<const char*>(payload.data() + at), n);
        at += n;
        return s;
      };
      std::string path = str();
      std::string header = str();
      std::uint32_t ncopies = u32();
      std::uint32_t ntexts = u32();
      std::vector<Sidecar> copies, texts;
      for (std::uint32_t i = 0; i < ncopies && !bad; ++i) {
        Sidecar s;
        s.source = str();
        s.path = str();
        copies.push_back(std::move(s));
      }
      for (std::uint32_t i = 0; i < ntexts && !bad; ++i) {
        Sidecar s;
        s.source = str();
        s.path = str();
        texts.push_back(std::move(s));
      }
      // Part hashes do not carry over between segments; a part marked unchanged in the first frame
      // prints as zero.
      std::memset(previous, 0, sizeof previous);
      if (bad) return false;
      // Covers a begin that arrives without a preceding end: the old segment is closed before its
      // files are rotated or the new ones opened.
      if (!close_files()) return false;
      if (format == kFormatRotating && !rotate(path)) return false;
      if (!open_segment(path)) return false;
      // The header text ends at its first NUL, if it has one.
      std::size_t header_len = strnlen(header.data(), header.size());
      if (std::fwrite(header.data(), 1, header_len, text_file) != header_len) return false;
      for (const Sidecar& c : copies) {
        if (c.source.empty()) continue;
        std::FILE* in = zeltra_input_open_regular(c.source.c_str(), "rb");
        if (!in) {
          // A source that does not exist is simply left out; failure to open or copy an existing
          // one fails the whole record.
          if (errno == ENOENT) continue;
          return false;
        }
        std::FILE* out = zeltra_output_open(c.path.c_str(), "wb");
        if (!out) {
          std::fclose(in);
          return false;
        }
        char chunk[8192];
        bool ok = true;
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
          if (std::fwrite(chunk, 1, n, out) != n) {
            ok = false;
            break;
          }
        }
        if (std::ferror(in)) ok = false;
        std::fclose(in);
        if (std::fclose(out) != 0) ok = false;
        if (!ok) return false;
      }
      // For texts, `source` holds the content to write, not the name of a file.
      for (const Sidecar& t : texts) {
        std::FILE* out = zeltra_output_open(t.path.c_str(), "wb");
        if (!out) return false;
        bool ok = std::fwrite(t.source.data(), 1, t.source.size(), out) == t.source.size();
        if (std::fclose(out) != 0) ok = false;
        if (!ok) return false;
      }
      state_offset = 0;
      dirty = true;
      return true;
    }
    // Appends the blob to the state file and an S line with its offset, size and hash to the text
    // file. Blobs of 1000 and 500 bytes get offsets 0 and 1000. The ring bytes can be read again
    // for the hash because `tail` has not moved yet.
    case kSnapshot: {
      if (!state_file || !text_file) return false;
      if (!write_ring(state_file, pos, h.payload_size)) return false;
      std::uint64_t hash = format == kFormatState ? hash_ring(pos, h.payload_size) : 0;
      int printed;
      if (format == kFormatState) {
        printed = std::fprintf(text_file, "S %" PRIu64 " %" PRIu64 " %016" PRIx64 " %c\n", state_offset, h.payload_size,
                               hash, char(h.kind));
      } else {
        std::uint32_t f = 0x811c9dc5u;
        pieces(pos, h.payload_size, [&](const std::uint8_t* p, std::uint64_t n) {
          f = replay_fnv1a(p, n, f);
          return true;
        });
        printed = std::fprintf(text_file, "S %" PRIu64 " %" PRIu64 " %08x\n", state_offset, h.payload_size, f);
      }
      state_offset += h.payload_size;
      return printed >= 0;
    }
    // The text goes out as it is, so the caller supplies the newline.
    case kLine:
      if (!text_file) return false;
      return write_ring(text_file, pos, h.payload_size);
    case kFrame: {
      if (frame_delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(frame_delay_us));
      if (!text_file || h.part_count > kMaxParts) return false;
      if (std::fprintf(text_file, "H %" PRIu64, h.frame) < 0) return false;
      std::uint64_t at = pos;
      for (std::uint32_t i = 0; i < h.part_count; ++i) {
        // Only changed parts have bytes in the ring. With mask 2 and three parts, parts 0 and 2
        // are hashed from the payload and part 1 repeats its earlier hash.
        if (!(h.unchanged_mask & (1u << i))) {
          previous[i] = hash_ring(at, h.part_sizes[i]);
          at = advance(at, h.part_sizes[i]);
        }
        int printed = format == kFormatFnv ? std::fprintf(text_file, " %08x", unsigned(previous[i]))
                                           : std::fprintf(text_file, " %016" PRIx64, previous[i]);
        if (printed < 0) return false;
      }
      return std::fputc('\n', text_file) != EOF;
    }
    case kRemove: {
      std::string path(h.payload_size, '\0');
      copy_out(pos, path.data(), h.payload_size);
      // A file that is already gone counts as removed.
      return file_remove(path) == 0 || errno == ENOENT;
    }
    case kEnd:
      dirty = false;
      return close_files();
    // Adds bytes without an S line but still moves the offset: a 4096-byte snapshot followed by
    // 100 raw bytes puts the next snapshot at 4196.
    case kSnapshotRaw:
      if (!state_file) return false;
      if (!write_ring(state_file, pos, h.payload_size)) return false;
      state_offset += h.payload_size;
      return true;
    case kClosure: {
      if (h.payload_size < 8) return false;
      std::uint8_t addr[8];
      copy_out(pos, addr, 8);
      // Takes ownership before anything can fail, so the work is freed on each path out of this
      // case.
      std::unique_ptr<Work> work(reinterpret_cast<Work*>(std::uintptr_t(get64(addr))));
      // Flushed first so that work which reads the segment files finds the records queued ahead of
      // it.
      if (!flush_open()) return false;
      try {
        (*work)();
      } catch (...) {
        // An exception must not leave the thread function, as that would terminate the process; it
        // becomes error 3 instead.
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Thread body: handles records until shutdown finds the ring empty or an error occurs. After an
// error it discards the queue and exits, and the producer notices through `error`.
void ReplayWriter::Impl::run() {
  // An alternate signal stack, so that the crash handler can still run after a stack overflow here.
  stack_t alt{};
  alt.ss_size = 65536;
  alt.ss_sp = std::malloc(alt.ss_size);
  if (alt.ss_sp && sigaltstack(&alt, nullptr) != 0) {
    std::free(alt.ss_sp);
    alt.ss_sp = nullptr;
  }
  text_buffer = static_cast<char*>(std::malloc(kStreamBuffer));
  state_buffer = static_cast<char*>(std::malloc(kStreamBuffer));
  std::memset(previous, 0, sizeof previous);
  last_flush = now_ns();
  frame_delay_us = env_delay("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US");
  long start_delay = env_delay("ZELTRA_DIAGNOSTICS_TEST_WRITER_START_DELAY_US");
  if (start_delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(start_delay));

  bool failed = !text_buffer || !state_buffer;
  if (failed) {
    set_error(3);
    discard_from(tail.load(std::memory_order_relaxed));
  }
  while (!failed) {
    std::uint64_t t = tail.load(std::memory_order_relaxed);
    if (t == published_head.load(std::memory_order_acquire)) {
      // The head is read again after `stopping` is seen, because a record may have been published
      // since the first read. Leaving without this check could lose the last records before
      // shutdown.
      if (stopping.load(std::memory_order_acquire) && t == published_head.load(std::memory_order_acquire)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      std::uint8_t raw[kHeader];
      copy_out(t, raw, kHeader);
      Header h;
      h.load(raw);
      std::uint64_t next = advance(t, kHeader + h.payload_size);
      bool ok = h.payload_size <= capacity - 137 && handle(h, advance(t, kHeader));
      if (!ok) {
        set_error(3);
        // Moves past the failed record before discarding the rest. A failed closure was already
        // freed in `handle`, and visiting it again would delete it twice.
        tail.store(next, std::memory_order_release);
        discard_from(next);
        break;
      }
      if (text_file) dirty = true;
      // Only now may the producer overwrite these bytes; `handle` read them straight from the
      // ring.
      tail.store(next, std::memory_order_release);
    }
    // Flushes at most about every 100 ms, also while idle, so recent records reach the files
    // without a flush for each one.
    if (dirty && now_ns() - last_flush >= 100000000ull) {
      if (!flush_open()) {
        set_error(3);
        discard_from(tail.load(std::memory_order_relaxed));
        break;
      }
      last_flush = now_ns();
      dirty = false;
    }
  }
  // The streams still use the buffers, so closing comes before freeing them.
  if (!close_files()) set_error(3);
  std::free(text_buffer);
  std::free(state_buffer);
  text_buffer = state_buffer = nullptr;
  // The alternate stack is disabled before its memory is freed, so that no signal can be delivered
  // onto it.
  if (alt.ss_sp) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(alt.ss_sp);
  }
}

// ---- producer side ----

ReplayWriter::ReplayWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ReplayWriter::~ReplayWriter() {
  if (impl_) shutdown();
}

std::unique_ptr<ReplayWriter> ReplayWriter::create(std::uint32_t format) { return create_with_capacity(format, 0); }

// A capacity of 0 picks the default for the format. The minimum of 137 holds one record with an
// empty payload. Returns null for a bad format or capacity, a failed ring allocation or a thread
// that cannot start.
std::unique_ptr<ReplayWriter> ReplayWriter::create_with_capacity(std::uint32_t format, std::uint64_t capacity) {
  if (format > kFormatFnv) return nullptr;
  if (capacity == 0) capacity = format == kFormatState ? 33554432 : 16777216;
  if (capacity < 137 || capacity > kMaxCapacity) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->format = format;
  impl->capacity = capacity;
  impl->ring = static_cast<std::uint8_t*>(std::calloc(capacity, 1));
  if (!impl->ring) return nullptr;
  std::unique_ptr<ReplayWriter> writer(new ReplayWriter(std::move(impl)));
  try {
    // The thread keeps a raw pointer to the `Impl`, which stays valid because it lives on the heap
    // and the thread is joined before it is destroyed.
    Impl* p = writer->impl_.get();
    p->thread = std::thread([p] { p->run(); });
  } catch (...) {
    writer->shutdown();
    return nullptr;
  }
  return writer;
}

// Packs the path, header and sidecars into one record, each string behind a 4-byte length. Success
// means only that the record is queued; a failure to open the files shows up later as error 3.
bool ReplayWriter::begin(std::string_view path, std::string_view header, const std::vector<Sidecar>& copies,
                         const std::vector<Sidecar>& texts) {
  Impl& m = *impl_;
  const std::uint64_t room = m.capacity - 137;
  // The payload size, computed without overflow.
  std::uint64_t need = 0;
  bool fits = copies.size() <= 0xFFFFFFFFu && texts.size() <= 0xFFFFFFFFu;
  // `need` never exceeds `room`, so the subtraction cannot wrap. A 20-byte path and a 100-byte
  // header without sidecars need 24 + 104 + 8 = 136 bytes.
  auto add = [&](std::uint64_t n) {
    if (!fits || n > room - need) {
      fits = false;
      return;
    }
    need += n;
  };
  add(4 + std::uint64_t(path.size()));
  add(4 + std::uint64_t(header.size()));
  add(8);
  for (const auto* list : {&copies, &texts}) {
    for (const Sidecar& s : *list) {
      if (!fits) break;
      add(4 + std::uint64_t(s.source.size()));
      add(4 + std::uint64_t(s.path.size()));
    }
  }
  if (!fits) {
    m.set_error(2);
    return false;
  }
  if (m.stopping.load(std::memory_order_acquire) || m.err() != 0) return false;
  // Checked before the payload is built, so a full ring costs no allocation or copying.
  if (m.free_space() < kHeader + need) {
    m.wanted_bytes = kHeader + need;
    return false;
  }
  std::vector<std::uint8_t> payload;
  payload.reserve(need);
  append_string(payload, path);
  append_string(payload, header);
  append_u32(payload, std::uint32_t(copies.size()));
  append_u32(payload, std::uint32_t(texts.size()));
  for (const Sidecar& s : copies) {
    append_string(payload, s.source);
    append_string(payload, s.path);
  }
  for (const Sidecar& s : texts) {
    append_string(payload, s.source);
    append_string(payload, s.path);
  }
  Header h;
  h.type = kBegin;
  h.payload_size = payload.size();
  if (!m.enqueue(h, payload.data())) return false;
  m.segment_open = true;
  return true;
}

bool ReplayWriter::snapshot(const void* data, std::uint64_t size, char kind) {
  Impl& m = *impl_;
  if (!m.segment_open) {
    m.set_error(2);
    return false;
  }
  Header h;
  h.type = kSnapshot;
  h.payload_size = size;
  // The cast keeps a negative `char` from being sign-extended into the 32-bit field.
  h.kind = std::uint8_t(kind);
  return m.enqueue(h, data);
}

bool ReplayWriter::snapshot_raw(const void* data, std::uint64_t size) {
  Impl& m = *impl_;
  if (!m.segment_open) {
    m.set_error(2);
    return false;
  }
  Header h;
  h.type = kSnapshotRaw;
  h.payload_size = size;
  return m.enqueue(h, data);
}

bool ReplayWriter::line(std::string_view text) {
  Impl& m = *impl_;
  if (!m.segment_open) {
    m.set_error(2);
    return false;
  }
  Header h;
  h.type = kLine;
  h.payload_size = text.size();
  return m.enqueue(h, text.data());
}

// Queues one frame, copying the bytes of changed parts only; the writer does the hashing. Too many
// parts or too large a total sets error 2, while a full ring just returns false.
bool ReplayWriter::frame(std::uint64_t frame, const Part* parts, std::uint32_t count) {
  Impl& m = *impl_;
  if (!m.segment_open || count > kMaxParts || (count && !parts)) {
    m.set_error(2);
    return false;
  }
  Header h;
  h.type = kFrame;
  h.frame = frame;
  h.part_count = count;
  const std::uint64_t room = m.capacity - 137;
  std::uint64_t total = 0;
  bool null_part = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (parts[i].unchanged) {
      h.unchanged_mask |= 1u << i;
      continue;
    }
    if (parts[i].size > room - total) {
      m.set_error(2);
      return false;
    }
    // A null pointer is accepted for an empty part. The error is set only after the stop and error
    // checks below, so a writer that is stopping just returns false.
    if (parts[i].size && !parts[i].data) null_part = true;
    h.part_sizes[i] = parts[i].size;
    total += parts[i].size;
  }
  h.payload_size = total;
  if (m.stopping.load(std::memory_order_acquire) || m.err() != 0) return false;
  if (null_part) {
    m.set_error(2);
    return false;
  }
  return m.enqueue(h, nullptr, parts);
}

// Needs no open segment. The deletion keeps its place in the queue, so it happens after records
// queued earlier.
bool ReplayWriter::remove(std::string_view path) {
  Header h;
  h.type = kRemove;
  h.payload_size = path.size();
  return impl_->enqueue(h, path.data());
}

bool ReplayWriter::end() {
  Impl& m = *impl_;
  if (!m.segment_open) {
    m.set_error(2);
    return false;
  }
  Header h;
  h.type = kEnd;
  if (!m.enqueue(h, nullptr)) return false;
  // Cleared only once the record is queued, so an end refused by a full ring can be called again.
  m.segment_open = false;
  return true;
}

// Queues a callable to run on the writer thread. `cost` bytes of the ring are reserved but not
// filled, so memory held by the callable counts against the queue limit: a cost of 1000 occupies
// 1144 bytes.
bool ReplayWriter::post(Work work, std::uint64_t cost) {
  Impl& m = *impl_;
  if (!work || (m.capacity >= 145 && cost > m.capacity - 145) || cost > m.capacity) {
    // Free space is at most capacity - 1, so `status` shows a full queue until a later record is
    // accepted, but no permanent error is set.
    m.wanted_bytes = m.capacity;
    return false;
  }
  if (m.stopping.load(std::memory_order_acquire) || m.err() != 0) return false;
  if (m.free_space() < 144 + cost) {
    m.wanted_bytes = 144 + cost;
    return false;
  }
  // The ring carries only the address. Ownership passes to the writer, which runs and deletes the
  // item or deletes it while discarding.
  auto* item = new Work(std::move(work));
  std::uint8_t addr[8];
  put64(addr, std::uint64_t(reinterpret_cast<std::uintptr_t>(item)));
  Header h;
  h.type = kClosure;
  h.payload_size = cost + 8;
  std::uint8_t raw[kHeader];
  h.store(raw);
  m.copy_in(m.head, raw, kHeader);
  m.copy_in(m.advance(m.head, kHeader), addr, 8);
  m.head = m.advance(m.head, 144 + cost);
  m.wanted_bytes = 0;
  m.published_head.store(m.head, std::memory_order_release);
  return true;
}

// Returns when each published record has been handled or an error is set; handled data may still
// sit in stream buffers. Posted work must not call this, because its own record counts as pending
// until it returns.
void ReplayWriter::drain() {
  Impl& m = *impl_;
  while (m.tail.load(std::memory_order_acquire) != m.published_head.load(std::memory_order_acquire) && m.err() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Stored errors come first; 1 is worked out on each call and goes away by itself once enough space
// is free.
std::uint32_t ReplayWriter::status() const {
  std::uint32_t e = impl_->err();
  if (e == 2 || e == 3) return e;
  return impl_->free_space() < impl_->wanted_bytes ? 1 : 0;
}

// Reports lasting errors only, leaving out the passing full-queue state.
std::uint32_t ReplayWriter::failure() const {
  const std::uint32_t e = impl_->err();
  return e == 2 || e == 3 ? e : 0;
}

const char* ReplayWriter::error() const { return status_text(status()); }

const char* ReplayWriter::status_text(std::uint32_t status) {
  switch (status) {
    case 1:
      return "replay disk writer fell behind; bounded queue full";
    case 2:
      return "invalid or oversized replay write";
    case 3:
      return "replay file write failed";
    default:
      return nullptr;
  }
}

std::uint64_t ReplayWriter::free_bytes() const { return impl_->free_space(); }

std::uint64_t ReplayWriter::capacity() const { return impl_->capacity; }

// Lets the writer finish the queue, joins it and returns the lasting error text, or null if there
// is none. Repeated calls skip the work and return the same result.
const char* ReplayWriter::shutdown() {
  Impl& m = *impl_;
  if (!m.shut_down) {
    m.stopping.store(true, std::memory_order_release);
    if (m.thread.joinable()) m.thread.join();
    // After an error the thread may have left before the producer's last publish, so closures
    // still in the ring are freed here. This is only possible after the join, when no one else
    // moves `tail`.
    m.discard_from(m.tail.load(std::memory_order_acquire));
    m.shut_down = true;
  }
  std::uint32_t e = m.err();
  if (e == 2) return "invalid or oversized replay write";
  if (e == 3) return "replay file write failed";
  return nullptr;
}

}  // namespace zeltra::diagnostics
