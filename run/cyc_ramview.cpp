// RAM views and the RAM-code capture log. This program compiles no views, so lookups fail and
// RAM code runs on the interpreter; the capture log records that code for a later translation.
#include "run/cyc_ramview.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "util/atomic_file.h"
#include "util/hex_digit.h"

// Records the code that the interpreter executes from RAM and keeps it in a text log that grows
// across runs. Before an interpreted RAM instruction, the instruction's bytes and an image of the
// block around it go into the tables behind s_capture, which exist only once a capture has been
// started. Merging parses log text and feeds it through the same insert functions, so live and
// logged records with equal contents add up. Writing works on a copy of the tables: it merges the
// old file into the copy, formats everything and replaces the file.
uint64_t cyc_ramview_stats[7];
uint8_t cyc_ram_code_dirty;

namespace {

// Two blocks cover $0000-$07FF and 32 cover $6000-$DFFF; 0x800 is a multiple of 1024, so no block
// spans the gap between the ranges.
constexpr uint32_t kBlocks = cyc_ramview_capture_addresses / cyc_ramview_block_bytes;  // 34
constexpr uint32_t kNoSnapshot = 0xFFFFFFFF;

// One distinct encoding seen at an address. Bytes past length are not compared.
struct insn_record {
  uint8_t length;
  uint8_t bytes[3];
  uint32_t count;
};

// The image runs two bytes past the block, so a three-byte instruction starting at its last offset
// still has its operands. In pcs, bit n means an instruction started at block offset n.
struct snapshot {
  uint8_t bytes[cyc_ramview_snapshot_bytes];
  uint8_t pcs[cyc_ramview_block_bytes / 8];
  uint32_t count;
  uint32_t hash;
};

// One slot of an open-addressed hash table, keyed by address, value and image together. A zero in
// used marks a free slot, which is why tables come from calloc.
struct volatile_entry {
  uint32_t image;
  uint32_t count;
  uint16_t address;
  uint8_t value;
  uint8_t used;
};

// A malloc-owned array that add_insn grows with realloc; free_tables has to free it, since the
// struct has no destructor.
struct insn_list {
  insn_record* items;
  uint16_t size;
  uint16_t capacity;
};

struct capture_tables {
  insn_list insns[cyc_ramview_capture_addresses];
  std::vector<snapshot> blocks[kBlocks];
  uint32_t last[kBlocks];  // snapshot of the block that matched last
  // The slot count is 0 or a power of two, because probing wraps with slots - 1 as a mask.
  volatile_entry* volatiles;
  uint32_t volatile_slots;
  uint32_t volatile_used;
  uint32_t dropped;
};

// Null means not capturing. During a write it points at a temporary copy, so the helpers below
// work on whichever tables are current.
capture_tables* s_capture;

// Stops at the maximum instead of wrapping: 0xFFFFFFFE plus 5 gives 0xFFFFFFFF, because 5 exceeds
// the 1 that is left.
void saturating_add(uint32_t* counter, uint32_t n) {
  *counter = n > 0xFFFFFFFFu - *counter ? 0xFFFFFFFFu : *counter + n;
}

// Capture index of a CPU address, or -1 outside the watched RAM.
int32_t capture_index(uint32_t address) {
  if (address < 0x800) return static_cast<int32_t>(address);
  // Packs the second range right behind the first: $6000 becomes 0x800 and $DFFF becomes 0x87FF,
  // the last index.
  if (address >= 0x6000 && address < 0xE000) return static_cast<int32_t>(address - 0x5800);
  return -1;
}
// The inverse of capture_index; valid for indexes below cyc_ramview_capture_addresses.
uint16_t index_address(uint32_t index) { return static_cast<uint16_t>(index < 0x800 ? index : index + 0x5800); }

// Takes the length from the opcode's column, and for columns 9 and B from the row too: $A9 lies in
// an even row and has 2 bytes, $99 in an odd row and has 3. The result is 1 to 3, which callers
// rely on for their three-byte buffers.
uint8_t insn_length(uint8_t op) {
  const uint8_t low = op & 0x0F;
  const bool odd_row = (op >> 4) & 1;
  switch (low) {
    case 0x0:
      if (op == 0x20) return 3;
      return (op == 0x00 || op == 0x40 || op == 0x60) ? 1 : 2;
    case 0x2:
      return (op == 0xA2 || op == 0x82 || op == 0xC2 || op == 0xE2) ? 2 : 1;
    case 0x8:
    case 0xA:
      return 1;
    case 0x9:
    case 0xB:
      return odd_row ? 3 : 2;
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF:
      return 3;
    default:
      return 2;
  }
}

uint32_t fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Accepts null, which the first capture start and a failed copy both pass. The malloc blocks go
// first; delete then destroys the snapshot vectors.
void free_tables(capture_tables* t) {
  if (!t) return;
  for (insn_list& l : t->insns) std::free(l.items);
  std::free(t->volatiles);
  delete t;
}

// A deep copy, or null when memory runs out.
capture_tables* copy_tables(const capture_tables& from) {
  // Zero-initialised, so free_tables can run on a half-filled copy after any failure below.
  auto* t = new (std::nothrow) capture_tables{};
  if (!t) return nullptr;
  bool ok = true;
  for (uint32_t i = 0; i < cyc_ramview_capture_addresses && ok; ++i) {
    const insn_list& l = from.insns[i];
    t->insns[i] = insn_list{nullptr, 0, 0};
    // A list that never grew is skipped, because malloc of zero bytes may return null and would
    // look like a failure.
    if (!l.capacity) continue;
    t->insns[i].items = static_cast<insn_record*>(std::malloc(l.capacity * sizeof(insn_record)));
    ok = t->insns[i].items != nullptr;
    if (ok) {
      std::memcpy(t->insns[i].items, l.items, l.size * sizeof(insn_record));
      t->insns[i].size = l.size;
      t->insns[i].capacity = l.capacity;
    }
  }
  // Slots can be copied in place without rehashing because the copy has the same slot count, hence
  // the same mask.
  if (ok && from.volatile_slots) {
    t->volatiles = static_cast<volatile_entry*>(std::calloc(from.volatile_slots, sizeof(volatile_entry)));
    ok = t->volatiles != nullptr;
    if (ok) std::memcpy(t->volatiles, from.volatiles, from.volatile_slots * sizeof(volatile_entry));
  }
  if (!ok) {
    free_tables(t);
    return nullptr;
  }
  // Vector copies report lack of memory by throwing; it is turned into the same null result as a
  // failed malloc.
  try {
    for (uint32_t b = 0; b < kBlocks; ++b) t->blocks[b] = from.blocks[b];
  } catch (const std::bad_alloc&) {
    free_tables(t);
    return nullptr;
  }
  std::memcpy(t->last, from.last, sizeof t->last);
  t->volatile_slots = from.volatile_slots;
  t->volatile_used = from.volatile_used;
  t->dropped = from.dropped;
  return t;
}

// Adds to the count of an equal encoding or appends a new record. An address can hold several
// records, since RAM code may be replaced or modify itself.
void add_insn(uint32_t index, const uint8_t* bytes, uint8_t length, uint32_t count) {
  insn_list& l = s_capture->insns[index];
  for (uint16_t i = 0; i < l.size; ++i)
    if (l.items[i].length == length && std::memcmp(l.items[i].bytes, bytes, length) == 0) {
      saturating_add(&l.items[i].count, count);
      return;
    }
  if (l.size == l.capacity) {
    // Capacity goes 2, 4, 8 up to 16384, then is clamped to 32767, which still fits the 16-bit
    // fields. At that limit capacity no longer exceeds the old one, so nothing is allocated and
    // the record counts as dropped.
    const uint32_t grown = l.capacity ? uint32_t{l.capacity} * 2 : 2;
    const uint32_t capacity = grown > cyc_ramview_max_insns ? cyc_ramview_max_insns : grown;
    void* items = capacity > l.capacity ? std::realloc(l.items, capacity * sizeof(insn_record)) : nullptr;
    if (!items) {
      saturating_add(&s_capture->dropped, 1);
      return;
    }
    // Stored only after success: a failed realloc leaves the old array valid and still owned by
    // the list.
    l.items = static_cast<insn_record*>(items);
    l.capacity = static_cast<uint16_t>(capacity);
  }
  insn_record& r = l.items[l.size++];
  r = {length, {0, 0, 0}, count};
  std::memcpy(r.bytes, bytes, length);
}

// The snapshot of the block holding these bytes, added when new; kNoSnapshot when full.
uint32_t find_snapshot(uint32_t block, const uint8_t* bytes) {
  std::vector<snapshot>& list = s_capture->blocks[block];
  const uint32_t last = s_capture->last[block];
  // The usual case while code runs without changing its block: one compare and no hashing. The
  // size test covers an empty list, where last is still 0.
  if (last < list.size() && std::memcmp(list[last].bytes, bytes, cyc_ramview_snapshot_bytes) == 0) return last;
  const uint32_t hash = fnv1a(bytes, cyc_ramview_snapshot_bytes);
  // The hash only rules out candidates cheaply; the full compare keeps two images with the same
  // hash apart.
  for (uint32_t i = 0; i < list.size(); ++i)
    if (list[i].hash == hash && std::memcmp(list[i].bytes, bytes, cyc_ramview_snapshot_bytes) == 0)
      return s_capture->last[block] = i;
  if (list.size() >= cyc_ramview_max_snapshots) {
    saturating_add(&s_capture->dropped, 1);
    return kNoSnapshot;
  }
  try {
    list.emplace_back();
  } catch (const std::bad_alloc&) {
    saturating_add(&s_capture->dropped, 1);
    return kNoSnapshot;
  }
  snapshot& s = list.back();
  std::memcpy(s.bytes, bytes, cyc_ramview_snapshot_bytes);
  std::memset(s.pcs, 0, sizeof s.pcs);
  s.count = 0;
  s.hash = hash;
  // An index is returned rather than a pointer because later growth of the vector moves the
  // snapshots.
  return s_capture->last[block] = static_cast<uint32_t>(list.size() - 1);
}

// Doubles the table, starting at 1024 slots. The old table stays in place until the new one is
// filled, so a failed allocation loses no entries.
bool grow_volatiles() {
  const uint32_t slots = s_capture->volatile_slots ? s_capture->volatile_slots * 2 : 1024;
  auto* table = static_cast<volatile_entry*>(std::calloc(slots, sizeof(volatile_entry)));
  if (!table) return false;
  for (uint32_t i = 0; i < s_capture->volatile_slots; ++i) {
    const volatile_entry& e = s_capture->volatiles[i];
    if (!e.used) continue;
    // Has to match the hash in add_volatile, or entries could no longer be found after growth.
    // Address $0010, value 2, image 0 gives 2096 + 14 = 2110, slot 62 of 1024.
    uint32_t at = (e.address * 131u + e.value * 7u + e.image) & (slots - 1);
    while (table[at].used) at = (at + 1) & (slots - 1);
    table[at] = e;
  }
  std::free(s_capture->volatiles);
  s_capture->volatiles = table;
  s_capture->volatile_slots = slots;
  return true;
}

void add_volatile(uint16_t address, uint8_t value, uint32_t image, uint32_t count) {
  // Keeps the table at most half full: with 1024 slots, the 513th entry gives 1026 > 1024 and
  // forces growth. The zero-slot table also grows here on first use.
  if ((s_capture->volatile_used + 1) * 2 > s_capture->volatile_slots && !grow_volatiles()) {
    saturating_add(&s_capture->dropped, 1);
    return;
  }
  const uint32_t mask = s_capture->volatile_slots - 1;
  uint32_t at = (address * 131u + value * 7u + image) & mask;
  // Linear probing ends because at least half of the slots are free.
  for (;; at = (at + 1) & mask) {
    volatile_entry& e = s_capture->volatiles[at];
    if (!e.used) {
      e = {image, count, address, value, 1};
      ++s_capture->volatile_used;
      return;
    }
    if (e.address == address && e.value == value && e.image == image) {
      saturating_add(&e.count, count);
      return;
    }
  }
}

// Merge reader: whole tokens, hexadecimal or decimal, each refused when out of range.
class line_reader {
 public:
  line_reader(const char* p, const char* end) : p_(p), end_(end) {}
  // Matches a whole token, so "insn" does not match "insns". A mismatch consumes only leading
  // blanks, which lets the caller try one keyword after another on the same reader.
  bool word(const char* w) {
    skip();
    const size_t n = std::strlen(w);
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
    if (p_ + n < end_ && !space(p_[n])) return false;
    p_ += n;
    return true;
  }
  bool hex(uint32_t max, uint32_t* out) { return number(16, max, out); }
  bool dec(uint32_t* out) { return number(10, 0xFFFFFFFFu, out); }
  // A run of hex digit pairs, at most max bytes.
  bool hex_bytes(uint8_t* out, size_t max, size_t* length) {
    skip();
    const char* start = p_;
    while (p_ < end_ && !space(*p_) && *p_ != ',') ++p_;
    const size_t digits = static_cast<size_t>(p_ - start);
    // The length is checked before a byte is stored, so out needs room for max bytes only. "A9F"
    // is refused for its odd digit.
    if (digits == 0 || digits % 2 || digits / 2 > max) return false;
    for (size_t i = 0; i < digits / 2; ++i) {
      const int hi = digit(start[2 * i], 16), lo = digit(start[2 * i + 1], 16);
      if (hi < 0 || lo < 0) return false;
      out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    *length = digits / 2;
    return true;
  }
  // Does not skip blanks first, so a comma has to follow its number directly.
  bool comma() {
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      return true;
    }
    return false;
  }
  bool at_end() {
    skip();
    return p_ == end_;
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\t'; }
  static int digit(char c, int base) {
    const int v = util_hex_digit(c);
    return v < base ? v : -1;
  }
  void skip() {
    while (p_ < end_ && space(*p_)) ++p_;
  }
  // The limit is tested after each digit, so the 64-bit value cannot overflow however long the
  // token is. No digits, or a stray character right after them, also fails; callers then give up
  // the line.
  bool number(int base, uint32_t max, uint32_t* out) {
    skip();
    uint64_t v = 0;
    const char* start = p_;
    for (int d; p_ < end_ && (d = digit(*p_, base)) >= 0; ++p_) {
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      if (v > max) return false;
    }
    if (p_ == start || (p_ < end_ && !space(*p_) && *p_ != ',')) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }
  const char* p_;
  const char* end_;
};

// Parses the whole line before touching the tables, so a malformed one adds nothing. The
// instruction length is the number of hex pairs, not derived from the opcode.
void merge_insn(line_reader& r) {
  uint32_t address, count;
  uint8_t bytes[3];
  size_t length;
  if (!r.hex(0xFFFF, &address) || !r.hex_bytes(bytes, 3, &length) || !r.dec(&count) || !r.at_end()) return;
  const int32_t index = capture_index(address);
  if (index < 0) return;
  add_insn(static_cast<uint32_t>(index), bytes, static_cast<uint8_t>(length), count);
}

// The only caller of add_volatile: these records enter from merged text, not from
// cyc_ramview_interp.
void merge_volatile(line_reader& r) {
  uint32_t address, value, image, count;
  if (!r.hex(0xFFFF, &address) || !r.hex(0xFF, &value) || !r.hex(0xFFFFFFFF, &image) || !r.dec(&count) || !r.at_end() ||
      capture_index(address) < 0)
    return;
  add_volatile(static_cast<uint16_t>(address), static_cast<uint8_t>(value), image, count);
}

// A "code" line and its "data" line.
void merge_code(line_reader& head, line_reader& data) {
  // The hash is parsed but not used; find_snapshot computes its own from the data bytes.
  uint32_t address, hash, count;
  if (!head.hex(0xFFFF, &address) || !head.hex(0xFFFFFFFF, &hash) || !head.dec(&count)) return;
  const int32_t index = capture_index(address);
  // The address must be a block start: $6400 has index 0xC00 and is block 3, while $6401 is
  // refused.
  if (index < 0 || index % cyc_ramview_block_bytes) return;
  const uint32_t block = static_cast<uint32_t>(index) / cyc_ramview_block_bytes;
  uint8_t pcs[cyc_ramview_block_bytes / 8] = {};
  // An empty PC list is accepted. Otherwise each PC must lie inside the block: an offset of 10
  // sets bit 2 of byte 1.
  if (!head.at_end()) {
    do {
      uint32_t pc;
      if (!head.hex(0xFFFF, &pc) || pc < address || pc - address >= cyc_ramview_block_bytes) return;
      pcs[(pc - address) >> 3] |= static_cast<uint8_t>(1u << ((pc - address) & 7));
    } while (head.comma());
    if (!head.at_end()) return;
  }
  uint8_t bytes[cyc_ramview_snapshot_bytes];
  size_t length;
  if (!data.word("data") || !data.hex_bytes(bytes, sizeof bytes, &length) || length != sizeof bytes || !data.at_end())
    return;
  const uint32_t i = find_snapshot(block, bytes);
  if (i == kNoSnapshot) return;
  snapshot& s = s_capture->blocks[block][i];
  // When the image is already known, entry points are united and counts added, so merging does not
  // duplicate it.
  for (size_t k = 0; k < sizeof pcs; ++k) s.pcs[k] |= pcs[k];
  saturating_add(&s.count, count);
}

}  // namespace

void cyc_ramview_power_on() { cyc_ramview_revalidate(); }
void cyc_ramview_revalidate() { cyc_ram_code_dirty = 0; }
uint32_t cyc_ramview_count() { return 0; }
void cyc_ramview_run(int) {}
void cyc_ramview_frame_end() {}

void cyc_ramview_list(FILE* out) {
  if (out) std::fputs("# RAM views: index hash first-last entries folded-bytes runs state\n", out);
}

// The saved size is zero, so the get and set functions have no bytes to touch.
size_t cyc_ramview_validity_size() { return cyc_ramview_count(); }
void cyc_ramview_validity_get(uint8_t*) {}
void cyc_ramview_validity_set(const uint8_t*) {}

// Starting again discards everything captured so far. If the allocation fails, s_capture is null
// and capturing is off.
void cyc_ramview_capture_start() {
  free_tables(s_capture);
  s_capture = new (std::nothrow) capture_tables{};
}

bool cyc_ramview_capturing() { return s_capture != nullptr; }

uint32_t cyc_ramview_capture_dropped() { return s_capture ? s_capture->dropped : 0; }

void cyc_ramview_interp(uint16_t pc) {
  if (!s_capture) return;
  // Folds the RAM mirrors up to $1FFF onto $0000-$07FF, so $0A10 is recorded as $0210.
  const int32_t index = capture_index(pc < 0x2000 ? pc & 0x7FFu : pc);
  if (index < 0) return;
  uint8_t bytes[3] = {};
  // Without a readable opcode nothing is recorded; an unreadable operand or image byte is stored
  // as 0 instead.
  if (!cyc_debug_peek(pc, &bytes[0])) return;
  const uint8_t length = insn_length(bytes[0]);
  for (uint8_t i = 1; i < length; ++i)
    if (!cyc_debug_peek(static_cast<uint16_t>(pc + i), &bytes[i])) bytes[i] = 0;
  add_insn(static_cast<uint32_t>(index), bytes, length, 1);

  const uint32_t block = static_cast<uint32_t>(index) / cyc_ramview_block_bytes;
  const uint16_t base = index_address(block * cyc_ramview_block_bytes);
  uint8_t image[cyc_ramview_snapshot_bytes];
  if (base < 0x800) {
    // The two extra bytes of the block at $0400 wrap to $0000 and $0001, as the RAM mirror does.
    for (uint32_t i = 0; i < cyc_ramview_snapshot_bytes; ++i) image[i] = hw.ram[(base + i) & 0x7FF];
  } else {
    for (uint32_t i = 0; i < cyc_ramview_snapshot_bytes; ++i)
      if (!cyc_debug_peek(static_cast<uint16_t>(base + i), &image[i])) image[i] = 0;
  }
  const uint32_t s = find_snapshot(block, image);
  // With the block's snapshots full, the instruction record added above still stands; only the
  // image and its entry bit are missing.
  if (s == kNoSnapshot) return;
  snapshot& snap = s_capture->blocks[block][s];
  const uint32_t offset = static_cast<uint32_t>(index) % cyc_ramview_block_bytes;
  snap.pcs[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7));
  saturating_add(&snap.count, 1);
}

void cyc_ramview_capture_merge(const char* text, size_t size) {
  if (!s_capture || !text) return;
  const char* p = text;
  const char* end = text + size;
  // One line, carriage returns left out of its end.
  auto next_line = [&](const char** start, const char** stop) {
    if (p >= end) return false;
    *start = p;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    *stop = nl ? nl : end;
    p = nl ? nl + 1 : end;
    while (*stop > *start && (*stop)[-1] == '\r') --*stop;
    return true;
  };
  const char *a, *b;
  bool have = next_line(&a, &b);
  while (have) {
    line_reader r(a, b);
    if (r.word("insn")) {
      merge_insn(r);
    } else if (r.word("volatile")) {
      merge_volatile(r);
    } else if (r.word("code")) {
      const char *c, *d;
      // A "code" line at the end of the text has no data line and is ignored.
      if (!next_line(&c, &d)) break;
      line_reader data(c, d);
      // Tested with a temporary reader, so data still stands at the start of its line when
      // merge_code checks the word itself.
      if (line_reader(c, d).word("data")) {
        merge_code(r, data);
      } else {
        a = c;  // not a snapshot's data: read it as a line of its own
        b = d;
        continue;
      }
    }
    have = next_line(&a, &b);
  }
}

namespace {

void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  va_list ap, again;
  va_start(ap, format);
  // The first vsnprintf only measures and uses up ap, so the second needs its own copy of the
  // arguments.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n > 0) {
    const size_t at = out->size();
    // One byte more than the text for the terminating NUL that vsnprintf writes; the second resize
    // removes it.
    out->resize(at + size_t(n) + 1);
    std::vsnprintf(out->data() + at, size_t(n) + 1, format, again);
    out->resize(at + size_t(n));
  }
  va_end(again);
}

void append_hex(std::string* out, uint8_t v) {
  static const char digits[] = "0123456789ABCDEF";
  out->push_back(digits[v >> 4]);
  out->push_back(digits[v & 15]);
}

}  // namespace

namespace {
uint32_t write_capture(const char* path, const char* program_name);
}

uint32_t cyc_ramview_capture_write(const char* path, const char* program_name) {
  if (!s_capture || !path) return 0xFFFFFFFF;
  // The log's counts are merged into a copy, never into this run's own: a failed write followed by another
  // write to the same log does not count the file twice.
  capture_tables* live = s_capture;
  // The merge and the formatting reach the tables through s_capture, so it is pointed at the copy
  // and restored below on success and failure alike.
  s_capture = copy_tables(*live);
  uint32_t lines = 0xFFFFFFFF;
  if (s_capture) lines = write_capture(path, program_name);
  free_tables(s_capture);
  s_capture = live;
  return lines;
}

namespace {
uint32_t write_capture(const char* path, const char* program_name) {
  // Only a regular file holds earlier captures; a pipe or device is written without a merge.
  if (FILE* in = zeltra_input_open_regular(path, "rb")) {
    std::string text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
    // Read before fclose, after which the stream may no longer be queried.
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    // A log that exists but cannot be read whole is kept as it is, not replaced by a partial merge.
    if (!read_ok) return 0xFFFFFFFF;
    cyc_ramview_capture_merge(text.data(), text.size());
  } else if (errno != ENOENT && errno != EINVAL) {
    // Any other error, such as missing permission, may hide an existing log, so nothing is written
    // over it.
    return 0xFFFFFFFF;
  }
  std::string out;
  appendf(&out,
          "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
          "# Written by %s --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
          "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE "
          "IMAGE COUNT\n",
          program_name && *program_name ? program_name : "cyc_interp");
  // Counts instruction lines only, not code or volatile lines.
  uint32_t lines = 0;
  for (uint32_t i = 0; i < cyc_ramview_capture_addresses; ++i) {
    const insn_list& l = s_capture->insns[i];
    for (uint16_t k = 0; k < l.size; ++k) {
      appendf(&out, "insn %04X ", index_address(i));
      for (uint8_t j = 0; j < l.items[k].length; ++j) append_hex(&out, l.items[k].bytes[j]);
      appendf(&out, " %u\n", l.items[k].count);
      ++lines;
    }
  }
  for (uint32_t b = 0; b < kBlocks; ++b) {
    const uint16_t base = index_address(b * cyc_ramview_block_bytes);
    for (const snapshot& s : s_capture->blocks[b]) {
      appendf(&out, "code %04X %08X %u ", base, s.hash, s.count);
      bool first = true;
      for (uint32_t o = 0; o < cyc_ramview_block_bytes; ++o)
        if (s.pcs[o >> 3] >> (o & 7) & 1) {
          // Commas without blanks, the form line_reader::comma accepts when the log is merged
          // again.
          appendf(&out, first ? "%04X" : ",%04X", base + o);
          first = false;
        }
      out += "\ndata ";
      for (uint8_t v : s.bytes) append_hex(&out, v);
      out += '\n';
    }
  }
  // Written in hash-slot order, so these lines are not sorted by address.
  for (uint32_t i = 0; i < s_capture->volatile_slots; ++i) {
    const volatile_entry& e = s_capture->volatiles[i];
    if (e.used) appendf(&out, "volatile %04X %02X %08X %u\n", e.address, e.value, e.image, e.count);
  }
  // Starts with #, so the next merge ignores it and the count covers this write's tables only.
  if (s_capture->dropped)
    appendf(&out, "# %u captures dropped (too many snapshots of one chunk)\n", s_capture->dropped);
  // Replaced whole or not at all: a failed write leaves the accumulated log as it was.
  if (zeltra_atomic_file_store_output(path, out.data(), out.size(), 1) != 1) return 0xFFFFFFFF;
  return lines;
}
}  // namespace
