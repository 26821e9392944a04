/*
 * Turns registered session settings into a text of key=value lines under a fixed header, and
 * applies such a text back. Each key brings its own callbacks for describing, applying and,
 * optionally, restoring its value. Applying demands that every registered key is named in the
 * text, and only then runs the finalize callback. The wire form is the same text with semicolons
 * for newlines.
 */
#include "host/nes_session_config.h"

#include <cstdio>
#include <cstring>

namespace {

// One session key. offer and restore may be null; settled is used only while a text is being
// applied, to mark the keys it named.
struct Entry {
  char key[32];
  nes_session_describe_fn offer, describe;
  nes_session_apply_fn apply;
  nes_session_restore_fn restore;
  int settled;
};

Entry s_entries[nes_netplay_session_capacity];
int s_count = 0;
nes_session_finalize_fn s_finalize = nullptr;

constexpr const char* kHeader = "nes-session/1\n";
// Length of kHeader without its terminator: 13 characters and the newline.
constexpr size_t kHeaderLength = 14;

Entry* find(const char* key) {
  if (!key) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (std::strcmp(s_entries[i].key, key) == 0) return &s_entries[i];
  return nullptr;
}

// Appends as much of `piece` as fits; the answer counts what the whole text needs.
void append(char* buffer, size_t size, size_t* need, const char* piece) {
  const size_t n = std::strlen(piece);
  // Needs room for at least one character and the terminator. With size 8 and 5 already needed,
  // "abcd" has room for 2: "ab" is written, the terminator goes to index 7 and the need becomes 9.
  if (*need + 1 < size) {
    const size_t room = size - 1 - *need;
    std::memcpy(buffer + *need, piece, n < room ? n : room);
    buffer[*need + (n < room ? n : room)] = 0;
  }
  *need += n;
}

int describe(char* buffer, size_t size, bool offer) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  size_t need = 0;
  append(buffer, size, &need, kHeader);
  if (s_count && size > kHeaderLength) {
    // Stops once the text no longer fits, so a result of size or more means it was cut, but isn't
    // always the full length needed.
    for (int i = 0; i < s_count && need < size; ++i) {
      char value[96];
      std::memset(value, 0, sizeof value);
      // A key without an offer function describes its current value in an offer too.
      nes_session_describe_fn f = offer && s_entries[i].offer ? s_entries[i].offer : s_entries[i].describe;
      f(value, sizeof value);
      // Ends the value even if the callback filled all 96 bytes, since append measures it with
      // strlen.
      value[sizeof value - 1] = 0;
      append(buffer, size, &need, s_entries[i].key);
      append(buffer, size, &need, "=");
      append(buffer, size, &need, value);
      append(buffer, size, &need, "\n");
    }
  }
  return int(need);
}

void fail(char* message, size_t size, const char* format, const char* a, const char* b = nullptr) {
  if (message && size) std::snprintf(message, size, format, a, b);
}

// Replaces one character for another and cuts the text at size - 1 characters: "a=1\nb=2\n"
// becomes "a=1;b=2;". A null text gives an empty result.
void convert(const char* text, char* buffer, int size, char from, char to) {
  if (!buffer || size <= 0) return;
  int n = 0;
  if (text)
    for (; text[n] && n < size - 1; ++n) buffer[n] = text[n] == from ? to : text[n];
  buffer[n] = 0;
}

}  // namespace

int nes_netplay_session_register(const char* key, nes_session_describe_fn describe_fn, nes_session_apply_fn apply,
                                 nes_session_restore_fn restore) {
  if (!key || !*key || std::strlen(key) >= 32 || !describe_fn || !apply) return 0;
  // A known key keeps its place, and its offer function, while the other three callbacks are
  // replaced.
  if (Entry* e = find(key)) {
    e->describe = describe_fn;
    e->apply = apply;
    e->restore = restore;
    return 1;
  }
  if (s_count == nes_netplay_session_capacity) return 0;
  Entry& e = s_entries[s_count++];
  std::memset(&e, 0, sizeof e);
  std::strcpy(e.key, key);
  e.describe = describe_fn;
  e.apply = apply;
  e.restore = restore;
  return 1;
}

int nes_netplay_session_set_offer(const char* key, nes_session_describe_fn offer) {
  Entry* e = find(key);
  if (!e) return 0;
  e->offer = offer;
  return 1;
}

int nes_netplay_session_has(const char* key) { return find(key) ? 1 : 0; }
void nes_netplay_session_set_finalize(nes_session_finalize_fn finalize) { s_finalize = finalize; }
int nes_netplay_session_describe(char* buffer, size_t size) { return describe(buffer, size, false); }
int nes_netplay_session_describe_offer(char* buffer, size_t size) { return describe(buffer, size, true); }

int nes_netplay_session_apply(const char* text, char* message, size_t size) {
  if (message && size) message[0] = 0;
  if (!text || std::strncmp(text, kHeader, kHeaderLength) != 0)
    return fail(message, size, "%s", "not a nes-session/1 configuration"), 0;
  // Marks from an earlier call must go, or a key missing from this text would pass the check at
  // the end.
  for (int i = 0; i < s_count; ++i) s_entries[i].settled = 0;
  const char* p = text + kHeaderLength;
  while (*p) {
    // Holds the longest line describe can write: 31 characters of key, the equals sign and 95 of
    // value, 127 in all.
    char line[160];
    size_t n = 0;
    while (p[n] && p[n] != '\n' && n < sizeof line - 1) ++n;
    std::memcpy(line, p, n);
    line[n] = 0;
    p += n;
    if (*p == '\n') ++p;
    if (!n) continue;
    char* eq = std::strchr(line, '=');
    if (!eq) return fail(message, size, "malformed line '%s'", line), 0;
    *eq = 0;
    Entry* e = find(line);
    if (!e) return fail(message, size, "unknown session key '%s'", line), 0;
    // Values take effect line by line. If the third line is refused, the first two stay applied
    // and s_finalize isn't called.
    if (!e->apply(eq + 1)) return fail(message, size, "cannot apply %s=%s", line, eq + 1), 0;
    e->settled = 1;
  }
  // With keys a and b registered, a text holding only "a=1" applies a and is then refused, naming
  // b.
  for (int i = 0; i < s_count; ++i)
    if (!s_entries[i].settled) return fail(message, size, "host did not settle '%s'", s_entries[i].key), 0;
  if (s_finalize) s_finalize();
  return 1;
}

// Runs in registration order, whether or not a text was applied before; keys without a restore
// function are passed over.
void nes_netplay_session_restore() {
  for (int i = 0; i < s_count; ++i)
    if (s_entries[i].restore) s_entries[i].restore();
}

void nes_netplay_session_to_wire(const char* text, char* buffer, int size) { convert(text, buffer, size, '\n', ';'); }
void nes_netplay_session_from_wire(const char* text, char* buffer, int size) { convert(text, buffer, size, ';', '\n'); }

void nes_netplay_session_reset_for_tests() {
  std::memset(s_entries, 0, sizeof s_entries);
  s_count = 0;
  s_finalize = nullptr;
}
