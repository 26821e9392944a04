/*
 * Replays scripted pad, game-word, Zapper and disk input by frame number, and drives the disk
 * actions. Loading turns a script into a list of steps, while its disk and cheat lines go to
 * queues kept elsewhere. Calls made per frame move a cursor over each list and apply every entry
 * whose frame has come, so frames must be asked for in rising order. Headless and window replay
 * share one step list and one cursor. The selected disk side and the disk action's values also go
 * in and out of save states here.
 */
#include "host/cyc_input.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/cyc_cheat.h"
#include "host/cyc_disk_events.h"
#include "host/cyc_saves.h"
#include "host/cyc_state.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

// Line buffers are kLine + 2 long: 255 characters, the newline and the terminating zero.
constexpr int kLine = 255;  // longest line of a script or schedule

// Kept in file order and not sorted: a step for frame 50 written after one for frame 100 waits
// until frame 100.
std::vector<cyc_input_step> s_steps;
size_t s_next = 0;
int s_cheats = 0;
// s_pads holds the plain steps. s_seat is a separate value for one seat that replaces its pad
// while s_seat_on is set.
uint8_t s_pads[4], s_seat[4], s_seat_on[4];
uint32_t s_word[4];
// Marks the words a script has set, so that a scripted 0 differs from no script at all.
uint8_t s_word_on[4];
bool s_window_active = false;

struct ZapperStep {
  int32_t frame, x, y, trigger;
};
std::vector<ZapperStep> s_zapper;
size_t s_zapper_next = 0;

size_t s_disk_next = 0;
// The side last ejected, inserted or selected, or -1 before that; an insert event that names no
// side uses it.
int32_t s_side = -1;
cyc_disk_action s_action;
bool s_action_ready = false;
long s_disk_frame = 0;
cyc_fds_hle_plan s_plan;
cyc_fds_hle_request s_request;
long s_state_frame = 0;

// Each button owns one bit, so names combine by OR: "A+RIGHT" is 0x80 | 0x01 = 0x81.
const struct {
  const char* name;
  uint8_t bit;
} kButtons[] = {{"A", 0x80},  {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
                {"UP", 0x08}, {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01}};

// Only `a` is folded to upper case, so b must be given in capitals. Comparing lengths first keeps
// "STAR" from matching "START".
bool same_word(const char* a, size_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// Reads one line of at most kLine characters; false at the end of the file. *too_long is set
// (and the rest of the line consumed) when it is longer.
bool read_line(FILE* f, char (&line)[kLine + 2], bool* too_long) {
  *too_long = false;
  if (!std::fgets(line, sizeof line, f)) return false;
  size_t n = std::strlen(line);
  // 256 characters without a newline mean the buffer is full: either the line is too long, or it
  // has 255 characters and a CR whose LF is still unread.
  if (n == kLine + 1 && line[n - 1] != '\n') {
    // A full line ending in CR LF: the CR is the line end, not a character of the line.
    int c = std::fgetc(f);
    if (line[n - 1] != '\r' || (c != '\n' && c != EOF)) {
      *too_long = true;
      while (c != EOF && c != '\n') c = std::fgetc(f);
    }
  }
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  return true;
}

// Button names separated by "+", blanks or tabs, ORed into a pad byte (unknown names ignored).
void parse_value(const char* p, uint8_t kind, uint8_t* pad, int32_t* word) {
  *pad = 0;
  *word = 0;
  while (*p) {
    while (*p == '+' || *p == ' ' || *p == '\t') ++p;
    const char* w = p;
    while (*p && *p != '+' && *p != ' ' && *p != '\t') ++p;
    const size_t n = size_t(p - w);
    // Empty only when separators end the text, and then the loop ends too.
    if (!n) continue;
    // Kind 3 fills the game word and leaves the pad at 0, so "L+R" gives 3; the other kinds fill
    // only the pad.
    if (kind == 3) {
      if (same_word(w, n, "L")) *word |= 1;
      if (same_word(w, n, "R")) *word |= 2;
    } else {
      for (const auto& b : kButtons)
        if (same_word(w, n, b.name)) *pad |= b.bit;
    }
  }
}

int drive_side() { return cyc_fds_side(); }
int drive_side_count() { return cyc_fds_side_count(); }
int drive_eject() {
  const int ok = cyc_fds_eject();
  // The drive callbacks are given no frame number, so whoever starts a disk action must set
  // s_disk_frame first for this line to be right.
  if (ok) std::printf("[cyc disk] f=%ld eject side %d (disk action)\n", s_disk_frame, s_side);
  return ok;
}
int drive_insert(int side) {
  const int ok = cyc_fds_insert(side);
  if (ok) std::printf("[cyc disk] f=%ld insert side %u (disk action)\n", s_disk_frame, unsigned(side));
  return ok;
}
int drive_writing() { return cyc_fds_writing(); }
int drive_motor() { return cyc_fds_motor_on(); }
const char* drive_save_status() { return ""; }
const cyc_disk_drive kDrive = {drive_side,    drive_side_count, drive_eject,      drive_insert,
                               drive_writing, drive_motor,      drive_save_status};

void action_ready() {
  // The action is set up on first use and only once; a second init would discard an action in
  // progress. Every function here that touches s_action calls this first.
  if (s_action_ready) return;
  cyc_disk_action_init(&s_action, &kDrive);
  s_action_ready = true;
}

const char* const kActionNames[] = {"none", "peek", "swap", "next side", "insert"};

const char* action_name(int code) { return code >= 0 && code < 5 ? kActionNames[code] : "none"; }

int press(uint64_t ms, long frame) {
  action_ready();
  // Set before the press, because the press may call the drive functions, which print this frame.
  s_disk_frame = frame;
  const int code = cyc_disk_action_press(&s_action, ms);
  cyc_disk_toast toast;
  cyc_disk_action_toast(&s_action, ms, &toast);
  std::printf("[cyc disk] f=%ld disk action: %s (side %d, target %d)\n", frame, action_name(code), toast.side,
              toast.target);
  std::fflush(stdout);
  return code;
}

// Script presses take their time from the frame number and not from a clock, so a replay repeats
// exactly. Frame 601 gives 10000 ms, the fraction being dropped.
uint64_t milliseconds_of(long frame) { return uint64_t(double(frame) * 1000.0 / 60.0988); }

}  // namespace

bool load_input(const char* path) {
  // Cleared before the file is opened, so a failed load does not leave the previous script active.
  cyc_host_input_clear();
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path ? path : "");
    return false;
  }
  char line[kLine + 2];
  bool too_long;
  int number = 0, disk_events = 0;
  bool ok = true;
  while (ok && read_line(f, line, &too_long)) {
    ++number;
    if (too_long) {
      std::fprintf(stderr, "%s:%d: line longer than %d characters\n", path, number, kLine);
      ok = false;
      break;
    }
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    // Only lines that begin with a digit are commands; the rest are skipped without a message.
    if (!*p || *p == '#' || !std::isdigit(static_cast<unsigned char>(*p))) continue;
    long frame = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      frame = frame * 10 + (*p++ - '0');
      // Held at INT32_MAX so that the casts to int32_t below stay in range.
      if (frame > INT32_MAX) frame = INT32_MAX;
    }
    while (*p == ' ' || *p == '\t') ++p;
    const char* command = p;
    size_t w = 0;
    while (std::isalpha(static_cast<unsigned char>(command[w])) || command[w] == '_') ++w;
    // The whole word is compared, underscore included, so HOLD_MAX is not taken for HOLD.
    if (same_word(command, w, "POKE") || same_word(command, w, "HOLD") || same_word(command, w, "HOLD_MAX") ||
        same_word(command, w, "HOLD_MIN") || same_word(command, w, "UNHOLD")) {
      cyc_cheat cheat;
      char message[160] = "";
      // A parse error fills message; if it is still empty, the scheduling step is what failed.
      if (!cyc_cheat_parse(command, &cheat, message, sizeof message) || !cyc_cheat_schedule(int32_t(frame), cheat)) {
        std::fprintf(stderr, "%s: %s: %s\n", path, message[0] ? message : "out of memory", command);
        ok = false;
        break;
      }
      ++s_cheats;
      continue;
    }
    if (std::strncmp(command, "DISK_", 5) == 0) {
      char action[32] = "", side[32] = "";
      // The side is optional: with one word read, n is 1 and null is passed. The width of 31
      // leaves room for the terminator.
      const int n = std::sscanf(command, "%31s %31s", action, side);
      if (!add_disk_event(int32_t(frame), action, n == 2 ? side : nullptr)) {
        std::fprintf(stderr, "%s: bad disk command: %s\n", path, command);
        ok = false;
        break;
      }
      ++disk_events;
      continue;
    }
    // Without a prefix the step drives the first pad: "120 A+START" stores value 0x90 at index 0.
    cyc_input_step step{int32_t(frame), 0, 0, 0, 0};
    const char* value = command;
    const char c0 = command[0];
    if ((c0 == 'X' || c0 == 'x') && command[1] >= '1' && command[1] <= '4' && command[2] == ':') {
      // "X2:L+R" becomes kind 3, index 1 and word 3.
      step.kind = 3;
      step.index = uint8_t(command[1] - '1');
      value = command + 3;
    } else if ((c0 == 'L' || c0 == 'l') && command[1] >= '1' && command[1] <= '4' && command[2] == ':') {
      step.index = uint8_t(command[1] - '1');
      // "L2:A" takes over the second seat, and "L2:=" gives it back to its pad.
      step.kind = command[3] == '=' ? 2 : 1;
      value = command + 3;
    } else if (c0 >= '1' && c0 <= '4' && command[1] == ':') {
      step.index = uint8_t(c0 - '1');
      value = command + 2;
    }
    while (*value == ' ' || *value == '\t') ++value;
    // "-" means nothing held, so value and word stay 0.
    if (step.kind != 2 && std::strcmp(value, "-") != 0) parse_value(value, step.kind, &step.value, &step.word);
    s_steps.push_back(step);
  }
  // A folder opens on Linux but cannot be read: that is no script, not an empty one.
  if (ok && std::ferror(f)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    ok = false;
  }
  std::fclose(f);
  if (!ok) {
    // Lines before the bad one may already have added steps, cheats and disk events; all three are
    // dropped so that no half-read script runs.
    cyc_host_input_clear();
    cyc_cheat_reset();
    cyc_disk_events_clear();
    return false;
  }
  std::printf("input: %d steps, %d disk events, %d cheat commands from %s\n", int(s_steps.size()), disk_events,
              s_cheats, path);
  return true;
}

// Leaves the Zapper schedule and the window replay switch alone; those have their own calls.
void cyc_host_input_clear() {
  s_steps.clear();
  s_next = 0;
  s_cheats = 0;
  std::memset(s_pads, 0, sizeof s_pads);
  std::memset(s_seat, 0, sizeof s_seat);
  std::memset(s_seat_on, 0, sizeof s_seat_on);
  std::memset(s_word, 0, sizeof s_word);
  std::memset(s_word_on, 0, sizeof s_word_on);
}

int cyc_host_input_step_count() { return int(s_steps.size()); }
// The pointer holds only until the next load or clear.
const cyc_input_step* cyc_host_input_steps() { return s_steps.data(); }
int cyc_host_input_cheat_count() { return s_cheats; }

void cyc_host_input_apply(long frame, uint8_t seats[4], uint32_t words[4], uint8_t pads[4]) {
  // Catches up when frames were skipped. For steps on the same frame and index, the later one in
  // the file wins.
  while (s_next < s_steps.size() && s_steps[s_next].frame <= frame) {
    const cyc_input_step& st = s_steps[s_next++];
    switch (st.kind) {
      case 3:
        s_word[st.index] = uint32_t(st.word);
        s_word_on[st.index] = 1;
        break;
      case 0:
        s_pads[st.index] = st.value;
        break;
      default:
        s_seat[st.index] = st.value;
        // Kind 1 turns the seat's own value on and kind 2 turns it off.
        s_seat_on[st.index] = st.kind == 1;
        break;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // An active seat value wins even when it is 0, so "L1:-" holds the seat released while pads
    // still reports the plain script value.
    seats[i] = s_seat_on[i] ? s_seat[i] : s_pads[i];
    words[i] = s_word[i];
    pads[i] = s_pads[i];
  }
}

bool cyc_host_window_input_active(bool on) {
  s_window_active = on;
  return on;
}

bool cyc_host_window_replay(long frame, uint8_t* out, int count) {
  if (!s_window_active) return false;
  while (s_next < s_steps.size() && s_steps[s_next].frame <= frame) {
    const cyc_input_step& st = s_steps[s_next++];
    // Seat steps, kinds 1 and 2, are passed over here without effect.
    if (st.kind == 3) {
      s_word[st.index] = uint32_t(st.word);
      s_word_on[st.index] = 1;
    } else if (st.kind == 0) {
      s_pads[st.index] = st.value;
    }
  }
  for (int i = 0; i < count && i < 4; ++i) out[i] = s_pads[i];
  if (!cyc_disk_events().empty()) disk_tick(frame);
  return true;
}

void cyc_host_window_game_input(uint32_t* words, int count) {
  // Words the script has not set keep what the caller put there.
  for (int i = 0; i < count && i < 4; ++i)
    if (s_word_on[i]) words[i] = s_word[i];
}

bool cyc_host_zapper_load(const char* path) {
  cyc_host_zapper_clear();
  cyc_zapper_info info{};
  cyc_zapper_state(&info);
  // Checked before the file is opened, so the port has to be configured before this call.
  if (info.port == 0) {
    std::fputs("--zapper-input needs a Zapper port\n", stderr);
    return false;
  }
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "cannot read Zapper input %s\n", path);
    return false;
  }
  char line[kLine + 2];
  bool too_long, ok = true;
  long last = 0;
  while (ok && read_line(f, line, &too_long)) {
    if (too_long) {
      ok = false;
      break;
    }
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) continue;
    long frame;
    int x, y, trigger, end = -1;
    // %n is not counted in the result, so 4 is a full match. end stays -1 if the scan stops early,
    // and p[end] must be the terminator, which refuses a fifth value. Frames may repeat but not go
    // back.
    if (std::sscanf(p, "%ld %d %d %d %n", &frame, &x, &y, &trigger, &end) != 4 || end < 0 || p[end] != 0 ||
        frame < last || frame > INT32_MAX || (trigger != 0 && trigger != 1)) {
      ok = false;
      break;
    }
    last = frame;
    s_zapper.push_back(ZapperStep{int32_t(frame), x, y, trigger});
  }
  if (ok && std::ferror(f)) {
    std::fclose(f);
    cyc_host_zapper_clear();
    std::fprintf(stderr, "cannot read Zapper input %s\n", path);
    return false;
  }
  std::fclose(f);
  if (!ok) {
    cyc_host_zapper_clear();
    std::fprintf(stderr, "%s: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", path);
    return false;
  }
  return true;
}

// Drops steps before the frame without sending them; a step on the frame itself is left for the
// tick.
void cyc_host_zapper_skip(long frame) {
  while (s_zapper_next < s_zapper.size() && s_zapper[s_zapper_next].frame < frame) ++s_zapper_next;
}

void cyc_host_zapper_tick(long frame) {
  while (s_zapper_next < s_zapper.size() && s_zapper[s_zapper_next].frame <= frame) {
    const ZapperStep& z = s_zapper[s_zapper_next++];
    // Each step due is sent in turn, so a press and a release reached in one call are both
    // delivered.
    cyc_set_zapper(z.x, z.y, uint8_t(z.trigger));
  }
}

void cyc_host_zapper_clear() {
  s_zapper.clear();
  s_zapper_next = 0;
}

void disk_tick(long frame) {
  const std::vector<cyc_disk_event>& events = cyc_disk_events();
  while (s_disk_next < events.size() && events[s_disk_next].frame <= frame) {
    const cyc_disk_event& e = events[s_disk_next++];
    s_disk_frame = frame;
    switch (e.kind) {
      case 'E': {
        // Read before the eject, since an empty drive no longer reports a side.
        const int side = cyc_fds_side();
        const bool ok = cyc_fds_eject() != 0;
        if (ok) s_side = side;
        std::printf("[cyc disk] f=%ld eject%s\n", frame, ok ? "" : " (drive already empty)");
        break;
      }
      case 'A':
        press(milliseconds_of(frame), frame);
        break;
      case 'S': {
        // Needs an empty drive and only records the side; the disk goes in with a later insert.
        const bool ok = cyc_fds_side() < 0 && e.side < cyc_fds_side_count();
        if (ok) s_side = e.side;
        std::printf("[cyc disk] f=%ld select side %d%s\n", frame, e.side,
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
      default: {
        // A side named in the event wins over the remembered one.
        const int side = e.side >= 0 ? e.side : s_side;
        const bool ok = cyc_fds_insert(side) != 0;
        if (ok) s_side = side;
        std::printf("[cyc disk] f=%ld insert side %u%s\n", frame, unsigned(side),
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
    }
    std::fflush(stdout);
  }
}

// Events before the frame are dropped without acting, and those on it are left for disk_tick.
void disk_skip(long frame) {
  const std::vector<cyc_disk_event>& events = cyc_disk_events();
  while (s_disk_next < events.size() && events[s_disk_next].frame < frame) ++s_disk_next;
}

// True as soon as the list holds events, including ones that have already run.
bool disk_events_pending() { return !cyc_disk_events().empty(); }

cyc_disk_action* cyc_host_disk_action() {
  action_ready();
  return &s_action;
}

int cyc_host_disk_press(uint64_t milliseconds, long frame) { return press(milliseconds, frame); }

int cyc_host_disk_choose(uint64_t milliseconds, long frame, int side) {
  action_ready();
  s_disk_frame = frame;
  return cyc_disk_action_choose(&s_action, milliseconds, side);
}

int cyc_host_disk_frame(uint64_t milliseconds, long frame) {
  action_ready();
  s_disk_frame = frame;
  // Without a disk system the action is not advanced.
  if (!cyc_is_fds()) return 0;
  return cyc_disk_action_frame(&s_action, milliseconds);
}

int cyc_host_disk_eject(long frame) {
  action_ready();
  s_disk_frame = frame;
  // A disk action in progress is cancelled first, so that it does not carry on after the manual
  // eject.
  cyc_disk_action_cancel(&s_action);
  const int side = cyc_fds_side();
  const int ok = cyc_fds_eject();
  if (ok) {
    s_side = side;
    std::printf("[cyc disk] f=%ld eject side %d\n", frame, side);
  }
  return ok;
}

int cyc_host_disk_insert(long frame, int side) {
  action_ready();
  s_disk_frame = frame;
  cyc_disk_action_cancel(&s_action);
  const int ok = cyc_fds_insert(side);
  if (ok) {
    s_side = side;
    std::printf("[cyc disk] f=%ld insert side %u\n", frame, unsigned(side));
  }
  return ok;
}

int cyc_host_disk_selected() { return s_side; }

int cyc_host_disk_select(int side) {
  const int count = cyc_fds_side_count();
  // A side out of range changes nothing, yet the count is still returned, so passing -1 simply
  // asks for the count.
  if (side >= 0 && side < count) s_side = side;
  return count;
}

void cyc_host_disk_ejected() {}
const char* cyc_host_disk_save_status() { return ""; }
const cyc_fds_hle_plan* cyc_host_hle_plan() { return &s_plan; }
const cyc_fds_hle_request* cyc_host_hle_request() { return &s_request; }
const char* cyc_host_hle_text() { return ""; }
const char* cyc_host_hle_toggle() { return ""; }
void cyc_host_hle_user_set() {}
double cyc_host_frame_seconds() { return cyc_frame_seconds(); }
bool cyc_host_frame_unpaced() { return false; }
void cyc_host_frame_done() {}

uint64_t host_state_save(uint8_t* buffer, uint64_t capacity) {
  // A null or short buffer is left untouched and the needed size returned, so a caller can ask for
  // it first.
  if (!buffer || capacity < 40) return 40;
  action_ready();
  // Bytes 33 to 39 carry nothing; clearing them keeps equal states byte for byte equal.
  std::memset(buffer, 0, 40);
  const uint32_t version = 1;
  const uint64_t frame = cyc_ring_frame;
  // Stored as 64 bits at offset 16 and narrowed back to 32 on loading.
  const int64_t a = s_action.value_a;
  std::memcpy(buffer, &version, 4);
  std::memcpy(buffer + 4, &s_side, 4);
  std::memcpy(buffer + 8, &frame, 8);
  std::memcpy(buffer + 16, &a, 8);
  std::memcpy(buffer + 24, &s_action.value_b, 4);
  std::memcpy(buffer + 28, &s_action.value_c, 4);
  buffer[32] = s_action.flag;
  return 40;
}

bool host_state_load(const uint8_t* data, uint64_t size, int apply) {
  if (!data || size != 40) return false;
  uint32_t version;
  int64_t frame, a;
  std::memcpy(&version, data, 4);
  std::memcpy(&frame, data + 8, 8);
  if (version != 1 || frame < 0) return false;
  // With apply at 0 the block is only checked and no state changes.
  if (!apply) return true;
  action_ready();
  // Only recorded for cyc_host_state_frame; the script cursors are not moved here.
  s_state_frame = long(frame);
  std::memcpy(&s_side, data + 4, 4);
  std::memcpy(&a, data + 16, 8);
  s_action.value_a = int32_t(a);
  std::memcpy(&s_action.value_b, data + 24, 4);
  std::memcpy(&s_action.value_c, data + 28, 4);
  s_action.flag = data[32];
  return true;
}

long cyc_host_state_frame() { return s_state_frame; }

void cyc_host_state_register() {
  // Static so that the pointer handed over stays valid after this returns.
  static const cyc_state_host_ops ops{host_state_save, host_state_load};
  cyc_state_set_host(&ops);
}
