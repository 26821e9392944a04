/*
 * Checks disk events and keeps them in one list sorted by frame. add_disk_event maps the action to
 * a kind, checks the side with parse_side, and inserts only when both are good, so a refused event
 * leaves the list as it was. cyc_disk_events returns the list itself, not a copy, so later
 * additions and clearing show through the reference.
 */
#include "host/cyc_disk_events.h"

#include <cctype>
#include <cstring>

namespace {
std::vector<cyc_disk_event> g_events;
}

int parse_side(const char* text) {
  if (!text || !*text) return -1;
  const size_t n = std::strlen(text);
  if (n == 2 && text[0] >= '1' && text[0] <= '9') {
    const int c = std::toupper(static_cast<unsigned char>(text[1]));
    // "2B" gives (2 - 1) * 2 + 1 = 3; "12" falls through and is read as a decimal.
    if (c == 'A' || c == 'B') return (text[0] - '1') * 2 + (c == 'B');
  }
  if (n == 1) {
    const int c = std::toupper(static_cast<unsigned char>(text[0]));
    if (c == 'A') return 0;
    if (c == 'B') return 1;
  }
  int value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
    // Stopping above 255 also keeps long digit strings from overflowing.
    if (value > 255) return -1;
  }
  return value;
}

bool add_disk_event(int32_t frame, const char* action, const char* side) {
  if (!action) return false;
  auto is = [action](const char* a, const char* b) { return !std::strcmp(action, a) || !std::strcmp(action, b); };
  uint8_t kind;
  // Eject and insert keep these defaults: a side may be given but need not be.
  bool side_required = false, side_allowed = true;
  if (is("eject", "DISK_EJECT")) {
    kind = 'E';
  } else if (is("insert", "DISK_INSERT")) {
    kind = 'I';
  } else if (is("select", "DISK_SELECT")) {
    kind = 'S';
    side_required = true;
  } else if (is("action", "DISK_ACTION")) {
    kind = 'A';
    side_allowed = false;
  } else {
    return false;
  }
  int32_t s = -1;
  if (side) {
    if (!side_allowed) return false;
    s = parse_side(side);
    if (s < 0) return false;
  } else if (side_required) {
    return false;
  }
  auto at = g_events.begin();
  while (at != g_events.end() && at->frame <= frame) ++at;
  g_events.insert(at, cyc_disk_event{frame, kind, s});
  return true;
}

const std::vector<cyc_disk_event>& cyc_disk_events() { return g_events; }
void cyc_disk_events_clear() { g_events.clear(); }
