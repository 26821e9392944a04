/*
 * Parses one-line cheat commands, keeps those meant for a later frame in an array, and applies
 * them to console memory. On each cyc_cheat_frame call the events that are due go through consume,
 * which either writes at once or edits the hold list, and then the whole hold list is applied.
 * After a jump to another frame, cyc_cheat_seek catches up without writing. The events and holds
 * are static to this file and shared by these calls, and add_hold keeps holds from overlapping.
 */
#include "host/cyc_cheat.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/cyc_mod_access.h"

void (*cyc_cheat_change_hook)(uint16_t, uint8_t) = nullptr;

namespace {

struct Event {
  int32_t frame;
  cyc_cheat cheat;
};

cyc_cheat s_holds[cyc_cheat_hold_capacity];
int s_hold_count = 0;
Event* s_events = nullptr;
// Entries before s_event_next are already consumed but stay in the array; from there on they are
// sorted by frame.
size_t s_event_count = 0, s_event_cap = 0, s_event_next = 0;

const struct {
  const char* word;
  int32_t kind;
} KEYWORDS[] = {{"POKE", 0}, {"HOLD_MAX", 2}, {"HOLD_MIN", 3}, {"HOLD", 1}, {"UNHOLD", 4}};

// Matched by prefix in this order, so the two-character operators come first; with "<" ahead, "<="
// would leave a stray "=". The codes index OPN and select the case in test_holds.
const struct {
  const char* text;
  int32_t code;
} OPS[] = {{"==", 0}, {"!=", 1}, {"<=", 3}, {">=", 5}, {"!&", 7}, {"<", 2}, {">", 4}, {"&", 6}};

const char* const OPN[8] = {"==", "!=", "<", "<=", ">", ">=", "&", "!&"};
const char* const NAMES[4] = {"poke", "hold", "hold_max", "hold_min"};

bool blank(char c) { return c == ' ' || c == '\t'; }
bool at_end(char c) { return c == 0 || c == '\n' || c == '\r' || c == '#'; }
void skip(const char*& p) {
  while (blank(*p)) ++p;
}

// A word of letters, digits and "_".
size_t word_length(const char* p) {
  size_t n = 0;
  while (std::isalnum(static_cast<unsigned char>(p[n])) || p[n] == '_') ++n;
  return n;
}

// Only the text is upper-cased, so the table words must be in capitals; the length check keeps
// HOLD from matching HOLD_MAX.
bool word_is(const char* p, size_t n, const char* w) {
  if (std::strlen(w) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(p[i])) != w[i]) return false;
  return true;
}

// A hexadecimal number with an optional "$" or "0x" prefix, at most `max`.
bool hex(const char*& p, unsigned long max, unsigned long* out) {
  const char* q = p;
  if (*q == '$')
    ++q;
  else if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))
    q += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*q))) return false;
  unsigned long v = 0;
  while (std::isxdigit(static_cast<unsigned char>(*q))) {
    const int c = std::tolower(static_cast<unsigned char>(*q));
    v = v * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
    // Checking after each digit keeps v from overflowing on a long number. A failure leaves both p
    // and *out as they were.
    if (v > max) return false;
    ++q;
  }
  *out = v;
  p = q;
  return true;
}

bool fail(char* error, size_t size, const char* text) {
  if (error && size) std::snprintf(error, size, "%s", text);
  return false;
}

bool test_holds(const cyc_cheat& c) {
  if (!c.has_if) return true;
  uint8_t v;
  // An unreadable test byte or an unknown operator counts as a failed test, so nothing is written.
  if (!cyc_mod_peek_ok(c.if_address, &v) || c.op < 0 || c.op > 7) return false;
  switch (c.op) {
    case 0:
      return v == c.if_value;
    case 1:
      return v != c.if_value;
    case 2:
      return v < c.if_value;
    case 3:
      return v <= c.if_value;
    case 4:
      return v > c.if_value;
    case 5:
      return v >= c.if_value;
    case 6:
      return (v & c.if_value) != 0;
    default:
      return (v & c.if_value) == 0;
  }
}

void write_range(const cyc_cheat& c) {
  // The counter is 32 bits wide so that a range ending at $FFFF can end; 16 bits would wrap to 0.
  for (uint32_t a = c.first; a <= c.last; ++a) {
    uint8_t now;
    if (!cyc_mod_peek_ok(uint16_t(a), &now)) continue;
    // A byte already in bounds is neither written nor reported: with HOLD_MAX 05, 09 becomes 05
    // and 03 stays.
    const bool due = c.kind == 2 ? now > c.value : c.kind == 3 ? now < c.value : now != c.value;
    if (due && cyc_mod_poke(uint16_t(a), c.value) && cyc_cheat_change_hook) cyc_cheat_change_hook(uint16_t(a), c.value);
  }
}

void apply(const cyc_cheat& c) {
  // The test is read once, before the first write, so a range that covers its own test byte is not
  // cut short by it.
  if (test_holds(c)) write_range(c);
}

// The hold list with [first, last] taken out of every hold; the parts of a hold beside the range
// stay. False, leaving `out` unspecified, when a split would need more than the list holds.
bool without_range(uint16_t first, uint16_t last, cyc_cheat* out, int* count) {
  int n = 0;
  for (int i = 0; i < s_hold_count; ++i) {
    const cyc_cheat& h = s_holds[i];
    if (h.last < first || h.first > last) {
      if (n == cyc_cheat_hold_capacity) return false;
      out[n++] = h;
      continue;
    }
    // A hold on $0010-$001F with $0014-$0015 removed leaves $0010-$0013 and $0016-$001F. The
    // comparisons also keep first - 1 and last + 1 from wrapping.
    if (h.first < first) {
      if (n == cyc_cheat_hold_capacity) return false;
      out[n] = h;
      out[n++].last = uint16_t(first - 1);
    }
    if (h.last > last) {
      if (n == cyc_cheat_hold_capacity) return false;
      out[n] = h;
      out[n++].first = uint16_t(last + 1);
    }
  }
  *count = n;
  return true;
}

void too_many(uint16_t first) {
  std::fprintf(stderr, "cheat: more than %d holds; $%04X ignored\n", cyc_cheat_hold_capacity, first);
}

// A command that does not fit changes nothing.
void unhold(uint16_t first, uint16_t last) {
  cyc_cheat kept[cyc_cheat_hold_capacity];
  int n = 0;
  if (!without_range(first, last, kept, &n)) return too_many(first);
  std::memcpy(s_holds, kept, sizeof(cyc_cheat) * size_t(n));
  s_hold_count = n;
}

void add_hold(const cyc_cheat& c) {
  cyc_cheat kept[cyc_cheat_hold_capacity];
  int n = 0;
  // The old holds give up the new range first, so an address never has two holds; repeating a hold
  // on the same range needs no extra slot.
  if (!without_range(c.first, c.last, kept, &n) || n == cyc_cheat_hold_capacity) return too_many(c.first);
  std::memcpy(s_holds, kept, sizeof(cyc_cheat) * size_t(n));
  s_holds[n] = c;
  s_hold_count = n + 1;
}

// An event as the frame loop consumes it; pokes only when `pokes` is set.
void consume(const cyc_cheat& c, bool pokes) {
  switch (c.kind) {
    case 4:
      unhold(c.first, c.last);
      break;
    case 5:
      s_hold_count = 0;
      break;
    case 1:
    case 2:
    case 3:
      add_hold(c);
      break;
    default:
      if (pokes) apply(c);
      break;
  }
}

}  // namespace

bool cyc_cheat_parse(const char* text, cyc_cheat* out, char* error, size_t error_size) {
  std::memset(out, 0, sizeof *out);
  const char* p = text ? text : "";
  skip(p);
  const size_t n = word_length(p);
  int32_t kind = -1;
  for (const auto& k : KEYWORDS)
    if (word_is(p, n, k.word)) {
      kind = k.kind;
      break;
    }
  if (kind < 0) return fail(error, error_size, "unknown cheat command");
  p += n;
  skip(p);
  out->kind = kind;
  if (kind == 4) {
    const size_t m = word_length(p);
    // ALL is tried before the address because hex would take its A as a number.
    if (word_is(p, m, "ALL")) {
      p += m;
      out->kind = 5;
      out->first = 0;
      out->last = 0xFFFF;
      skip(p);
      return at_end(*p) ? true : fail(error, error_size, "cheat: trailing text");
    }
  }
  unsigned long first, last;
  if (!hex(p, 0xFFFF, &first)) return fail(error, error_size, "cheat: bad address");
  last = first;
  if (*p == '-') {
    ++p;
    if (!hex(p, 0xFFFF, &last) || last < first) return fail(error, error_size, "cheat: bad address range");
  }
  // A range must lie wholly in one of the two areas: $1F00-$6100 fails because its end is past
  // $1FFF while its start is below $6000.
  if (last > 0x1FFF && (first < 0x6000 || last > 0xDFFF)) {
    char text_[96];
    std::snprintf(text_, sizeof text_, "cheat: $%04lX-$%04lX is not RAM ($0000-$1FFF, $6000-$DFFF)", first, last);
    return fail(error, error_size, text_);
  }
  out->first = uint16_t(first);
  out->last = uint16_t(last);
  skip(p);
  if (kind == 4) return at_end(*p) ? true : fail(error, error_size, "cheat: trailing text");
  unsigned long value;
  if (!hex(p, 0xFF, &value)) return fail(error, error_size, "cheat: bad byte value");
  out->value = uint8_t(value);
  skip(p);
  if (!at_end(*p)) {
    const size_t m = word_length(p);
    if (word_is(p, m, "IF")) {
      p += m;
      skip(p);
      unsigned long address, byte;
      if (!hex(p, 0xFFFF, &address)) return fail(error, error_size, "cheat: bad IF address");
      skip(p);
      int32_t op = -1;
      for (const auto& o : OPS) {
        const size_t len = std::strlen(o.text);
        if (std::strncmp(p, o.text, len) == 0) {
          op = o.code;
          p += len;
          break;
        }
      }
      if (op < 0) return fail(error, error_size, "cheat: IF needs == != < <= > >= & !&");
      skip(p);
      if (!hex(p, 0xFF, &byte)) return fail(error, error_size, "cheat: bad IF byte");
      out->has_if = 1;
      out->op = op;
      out->if_address = uint16_t(address);
      out->if_value = uint8_t(byte);
      skip(p);
    }
  }
  // A word other than IF is left unread and ends up here as trailing text.
  return at_end(*p) ? true : fail(error, error_size, "cheat: trailing text");
}

bool cyc_cheat_schedule(int32_t frame, const cyc_cheat& cheat) {
  if (s_event_count == s_event_cap) {
    const size_t cap = s_event_cap ? s_event_cap * 2 : 64;
    auto* grown = static_cast<Event*>(std::realloc(s_events, cap * sizeof(Event)));
    // A failed realloc leaves the old array valid, so the events already queued are kept.
    if (!grown) return false;
    s_events = grown;
    s_event_cap = cap;
  }
  // Inserting after equal frames keeps the order of scheduling. An event for a frame already
  // passed goes in at s_event_next at the earliest, so it runs at the next cyc_cheat_frame call.
  size_t at = s_event_count;
  while (at > s_event_next && s_events[at - 1].frame > frame) --at;
  std::memmove(s_events + at + 1, s_events + at, (s_event_count - at) * sizeof(Event));
  s_events[at] = Event{frame, cheat};
  ++s_event_count;
  return true;
}

bool cyc_cheat_apply_now(const cyc_cheat& cheat) {
  consume(cheat, true);
  return true;
}

void cyc_cheat_frame(long frame) {
  // Events come before holds, so a hold that starts on this frame works at once and has the last
  // word over a poke to the same byte.
  while (s_event_next < s_event_count && s_events[s_event_next].frame <= frame)
    consume(s_events[s_event_next++].cheat, true);
  for (int i = 0; i < s_hold_count; ++i) apply(s_holds[i]);
}

size_t cyc_cheat_seek(long frame) {
  // Events of the frame itself stay queued for cyc_cheat_frame; earlier holds are rebuilt and
  // earlier pokes skipped.
  while (s_event_next < s_event_count && s_events[s_event_next].frame < frame)
    consume(s_events[s_event_next++].cheat, false);
  return s_event_next;
}

int cyc_cheat_hold_count() { return s_hold_count; }

void cyc_cheat_describe(char* buffer, size_t size) {
  if (!buffer || !size) return;
  buffer[0] = 0;
  size_t used = 0;
  for (int i = 0; i < s_hold_count; ++i) {
    // Checked per entry so that the list ends between holds: the longest, ", hold_max 0000-1FFF
    // 05", takes 23 characters.
    if (size - used < 48) break;
    const cyc_cheat& h = s_holds[i];
    int n = std::snprintf(buffer + used, size - used, "%s%s %04X-%04X %02X", i ? ", " : "", NAMES[h.kind & 3], h.first,
                          h.last, h.value);
    if (n < 0) break;
    // snprintf returns the length it wanted, not what it wrote; the clamp keeps used below size.
    used += size_t(n) < size - used ? size_t(n) : size - used - 1;
    if (h.has_if && size - used >= 24) {
      n = std::snprintf(buffer + used, size - used, " if %04X %s %02X", h.if_address, OPN[h.op & 7], h.if_value);
      if (n < 0) break;
      used += size_t(n) < size - used ? size_t(n) : size - used - 1;
    }
  }
}

void cyc_cheat_reset() {
  std::free(s_events);
  s_events = nullptr;
  s_event_count = s_event_cap = s_event_next = 0;
  s_hold_count = 0;
}
