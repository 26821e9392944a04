/*
 * Keeps the overlay's state in fixed-size statics that three sides share: command handlers parse a
 * JSON line and fill them, cyc_chat_frame applies effects to RAM and the pad, and cyc_chat_draw
 * paints them into a CPU canvas and uploads it as a texture. Lines, banner and poll expire by
 * millisecond ticks, while pad and RAM effects expire by counted calls of cyc_chat_frame. Commands
 * that show or change something in the game are refused until cyc_chat_activate sets s_enabled.
 * Since cyc_chat_reset clears that flag, activation has to come after the reset.
 */
#include "window/cyc_chat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cyc_mod_access.h"
#include "mods/nes_mod.h"
#include "util/hex_digit.h"
#include "window/cyc_chat_font.h"
#include "window/cyc_tcp.h"

// Runs a routine isolated and keeps its RAM effects (the mod call interface).
bool cyc_mod_call_commit(uint16_t address, cyc_mod_registers* regs);

namespace {

constexpr const char* kOff = "Enable Twitch chat and effects in Mods first";
constexpr int kLines = 48;
constexpr int kPadSlots = 8;
constexpr int kRamSlots = 16;
constexpr int kPollOptions = 5;

// Panel settings, changed only by cmd_config. They survive cyc_chat_reset and cmd_clear, which
// leave s_cfg alone.
struct ChatPanelConfig {
  uint8_t show = 1;
  uint8_t right = 0;
  uint8_t top = 0;
  int32_t lines = 8;
  // 0 lets cyc_chat_canvas_size derive the scale from the output height; 1 to 8 force it.
  int32_t scale = 0;
  // Distance from the top or bottom edge, in percent of the canvas height.
  int32_t offset = 3;
  uint32_t ms = 20000;
};

struct ChatMessage {
  char user[32];
  char text[256];
  uint32_t colour;
  uint32_t start;
  uint32_t duration;
};

struct ChatBanner {
  char text[96];
  uint32_t colour;
  uint32_t start;
  uint32_t duration;
};

// A count of 0 means no poll, whatever the other fields hold. winner is a zero-based option index
// or -1 for none, and y is a percentage of the canvas height.
struct ChatPoll {
  char title[32];
  char options[kPollOptions][24];
  int32_t votes[kPollOptions];
  int32_t count;
  int32_t winner;
  int32_t y;
  uint8_t countdown;
  uint32_t start;
  uint32_t duration;
};

struct ChatPadEffect {
  uint8_t active;
  int32_t mode;  // 0 press, 1 tap, 2 block, 3 invert
  uint8_t buttons;
  int32_t frames;
  char label[40];
};

// min and max bound only the add operation. A negative if_addr means the store is unconditional,
// and counter holds the frames run so far, from which every picks the frames that store.
struct ChatRamEffect {
  uint8_t active;
  uint16_t address;
  int32_t op;  // 0 set, 1 add, 2 or, 3 and
  int32_t value;
  int32_t min, max;
  int32_t frames;
  int32_t every;
  int32_t counter;
  int32_t if_addr;
  int32_t if_eq;
  char label[40];
};

uint8_t s_enabled = 0;
ChatPanelConfig s_cfg;
ChatMessage s_msg[kLines];
// Slot the next line goes into, so the newest line is one before it, modulo kLines. s_msg_count
// stops at kLines; from then on each new line replaces the oldest.
int32_t s_msg_next = 0;
int32_t s_msg_count = 0;
ChatBanner s_banner;
ChatPoll s_poll;
ChatPadEffect s_pad[kPadSlots];
ChatRamEffect s_ram[kRamSlots];

cyc_chat_reply_sink s_sink = nullptr;

void ok(int32_t id, const char* fields) {
  if (s_sink)
    s_sink(id, true, fields);
  else
    cyc_tcp_ok(id, fields);
}

void err(int32_t id, const char* message) {
  if (s_sink)
    s_sink(id, false, message);
  else
    cyc_tcp_err(id, message);
}

uint32_t now_ms() { return SDL_GetTicks(); }

// The unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now 0x10
// give 0x20, so 32 ms have passed. A duration of 0 is never live.
bool live(uint32_t start, uint32_t duration, uint32_t now) { return now - start < duration; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Replaces byte by byte whatever lies outside printable ASCII, the range the font lookup covers,
// so a character stored as two bytes becomes two question marks.
void clean(char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 || static_cast<unsigned char>(*s) > 0x7E) *s = '?';
}

// Reads a string field into out (cut to size - 1) and cleans it; false when absent.
bool text_field(const char* line, const char* key, char* out, size_t size) {
  if (!zeltra_json_str(line, key, out, size)) return false;
  clean(out);
  return true;
}

// Takes hex digits with an optional '#' and an optional 0x. Short input is read as a plain number,
// so "FF" is 0x0000FF; empty, non-hex or too large input gives the fallback.
uint32_t colour_field(const char* line, uint32_t fallback) {
  char text[64];
  if (!zeltra_json_str(line, "color", text, sizeof text)) return fallback;
  const char* p = text;
  if (*p == '#') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t v = 0;
  int digits = 0;
  for (; *p; ++p, ++digits) {
    const char c = *p;
    const int d = util_hex_digit(c);
    if (d < 0) return fallback;
    v = v * 16 + uint64_t(d);
    // Testing inside the loop ends it before v could overflow, however long the digit string is.
    if (v > 0xFFFFFF) return fallback;
  }
  return digits ? uint32_t(v) : fallback;
}

// Sends the error reply itself when the feature is off, so a caller must return without answering
// again.
bool need_feature(int32_t id) {
  if (s_enabled) return true;
  err(id, kOff);
  return false;
}

void clear_effects() {
  std::memset(s_pad, 0, sizeof s_pad);
  std::memset(s_ram, 0, sizeof s_ram);
}

// Same non-empty label among the active slots, else the lowest inactive one; -1 when none.
template <typename Slot>
int pick_slot(Slot* slots, int n, const char* label) {
  // Sending a label again therefore restarts that effect in its slot instead of stacking a second
  // one. Effects without a label always take a free slot.
  if (label[0])
    for (int i = 0; i < n; ++i)
      if (slots[i].active && std::strcmp(slots[i].label, label) == 0) return i;
  for (int i = 0; i < n; ++i)
    if (!slots[i].active) return i;
  return -1;
}

void ram_store(const ChatRamEffect& e) {
  // The condition is read anew at each store. When it fails, or its address can't be read, only
  // this write is skipped and the effect goes on counting down.
  if (e.if_addr >= 0) {
    uint8_t b = 0;
    if (!cyc_mod_peek_ok(uint16_t(e.if_addr), &b) || b != uint8_t(e.if_eq)) return;
  }
  const int cur = cyc_mod_peek(e.address);
  int v;
  switch (e.op) {
    case 0:
      // Negative values wrap to a byte here: -1 stores 0xFF.
      v = e.value & 0xFF;
      break;
    case 1:
      // Add saturates rather than wrapping: 250 + 10 with max 255 stores 255. A byte already
      // outside min..max is pulled into the range too. cmd_ram has checked that both bounds fit a
      // byte.
      v = clamp(cur + e.value, e.min, e.max);
      break;
    case 2:
      v = (cur | e.value) & 0xFF;
      break;
    default:
      v = (cur & e.value) & 0xFF;
      break;
  }
  cyc_mod_poke(e.address, uint8_t(v));
}

// --- commands ---

void cmd_chat(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  // Parsed into a local first, so a refused command leaves the ring untouched. Its size must equal
  // that of ChatMessage::text, because the whole array is copied.
  char text[256];
  if (!text_field(line, "text", text, sizeof text)) {
    err(id, "chat: user, text, color (RRGGBB), ms");
    return;
  }
  ChatMessage& m = s_msg[s_msg_next];
  // The slot may still hold an older line. Clearing it keeps that line's user from showing when
  // this command names none.
  std::memset(&m, 0, sizeof m);
  std::memcpy(m.text, text, sizeof text);
  text_field(line, "user", m.user, sizeof m.user);
  m.colour = colour_field(line, 0x9FA8FF);
  int32_t ms = int32_t(s_cfg.ms);
  zeltra_json_long(line, "ms", &ms);
  m.duration = uint32_t(clamp(ms, 500, 600000));
  m.start = now_ms();
  s_msg_next = (s_msg_next + 1) % kLines;
  if (s_msg_count < kLines) ++s_msg_count;
  ok(id, nullptr);
}

void cmd_banner(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  char text[96];
  if (!text_field(line, "text", text, sizeof text)) {
    err(id, "chat_banner: text, color (RRGGBB), ms");
    return;
  }
  std::memcpy(s_banner.text, text, sizeof text);
  s_banner.colour = colour_field(line, 0xFFD25A);
  int32_t ms = 3000;
  zeltra_json_long(line, "ms", &ms);
  s_banner.duration = uint32_t(clamp(ms, 500, 60000));
  s_banner.start = now_ms();
  ok(id, nullptr);
}

void cmd_poll(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  // Cleared before parsing, so a command with absent or empty options takes the poll down and is
  // answered as a success.
  s_poll.count = 0;
  char options[128];
  if (!zeltra_json_str(line, "options", options, sizeof options) || !options[0]) {
    ok(id, nullptr);
    return;
  }
  int count = 0;
  // Splits at '|' and stops after kPollOptions entries, ignoring the rest. "a||b" gives three
  // options, the middle one empty.
  for (const char* p = options; count < kPollOptions;) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar ? size_t(bar - p) : std::strlen(p);
    char* out = s_poll.options[count];
    // 23 characters plus the terminator fill one options entry; longer names are cut.
    const size_t keep = n < 23 ? n : 23;
    std::memcpy(out, p, keep);
    out[keep] = '\0';
    clean(out);
    ++count;
    if (!bar) break;
    p = bar + 1;
  }
  char votes[48] = "";
  zeltra_json_str(line, "votes", votes, sizeof votes);
  const char* p = votes;
  // Votes pair with options by position, and missing ones count as 0. For "3||5" the second strtol
  // converts nothing and leaves p on the bar, which is then skipped, giving 3, 0, 5. Other text
  // that isn't a number holds p in place, so the remaining options get 0.
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    s_poll.votes[i] = end != p ? int32_t(v < 0 ? 0 : v > 99999 ? 99999 : v) : 0;
    p = end;
    if (*p == '|') ++p;
  }
  if (!text_field(line, "title", s_poll.title, sizeof s_poll.title)) std::snprintf(s_poll.title, 32, "VOTE");
  int32_t ms = 10000, winner = -1, y = 20, countdown = 1;
  zeltra_json_long(line, "ms", &ms);
  zeltra_json_long(line, "winner", &winner);
  zeltra_json_long(line, "y", &y);
  zeltra_json_bool(line, "countdown", &countdown);
  s_poll.duration = uint32_t(clamp(ms, 500, 600000));
  // An index that names no option becomes -1, which draw_poll takes as no declared winner.
  s_poll.winner = winner < 0 || winner >= count ? -1 : winner;
  s_poll.y = clamp(y, 0, 90);
  s_poll.countdown = countdown ? 1 : 0;
  s_poll.start = now_ms();
  s_poll.count = count;
  ok(id, nullptr);
}

void cmd_pad(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  static const char* const kModes[] = {"press", "tap", "block", "invert"};
  char mode_text[16] = "press", label[40] = "";
  zeltra_json_str(line, "mode", mode_text, sizeof mode_text);
  text_field(line, "label", label, sizeof label);
  int32_t frames = 60, buttons = 0;
  zeltra_json_long(line, "frames", &frames);
  const bool have_buttons = zeltra_json_long(line, "buttons", &buttons);
  int mode = -1;
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(mode_text, kModes[i]) == 0) mode = i;
  // An unknown mode leaves mode at -1 and is refused here, before any slot is touched. buttons has
  // no default, because an effect on no button would do nothing.
  if (mode < 0 || !have_buttons || buttons < 1 || buttons > 255 || frames <= 0) {
    err(id, "chat_pad: buttons (A = 0x80 ... Right = 0x01), mode press|tap|block|invert, frames, label");
    return;
  }
  const int slot = pick_slot(s_pad, kPadSlots, label);
  if (slot < 0) {
    err(id, "chat_pad: every input effect slot is busy");
    return;
  }
  ChatPadEffect& e = s_pad[slot];
  e.active = 1;
  e.mode = mode;
  e.buttons = uint8_t(buttons);
  // The cap equals 600 seconds by the 60 frames per second that draw_labels counts with.
  e.frames = frames > 36000 ? 36000 : frames;
  std::memcpy(e.label, label, sizeof label);
  char fields[32];
  std::snprintf(fields, sizeof fields, "\"slot\":%d", slot);
  ok(id, fields);
}

void cmd_ram(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  static const char* const kOps[] = {"set", "add", "or", "and"};
  constexpr const char* kUsage =
      "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label";
  ChatRamEffect e{};
  int32_t addr = -1, value = 0, min = 0, max = 255, frames = 0, every = 1, if_addr = -1, if_eq = 0;
  int op = -1;
  // The operation is named by its key, as in "add":5. If a command has several, the first in kOps
  // order wins.
  for (int i = 0; i < 4 && op < 0; ++i)
    if (zeltra_json_long(line, kOps[i], &value)) op = i;
  const bool have_if = zeltra_json_long(line, "if_addr", &if_addr);
  const bool have_eq = zeltra_json_long(line, "if_eq", &if_eq);
  zeltra_json_long(line, "addr", &addr);
  zeltra_json_long(line, "min", &min);
  zeltra_json_long(line, "max", &max);
  zeltra_json_long(line, "frames", &frames);
  zeltra_json_long(line, "every", &every);
  text_field(line, "label", e.label, sizeof e.label);
  uint8_t probe = 0;
  // The range tests come before the peek, so the cast to uint16_t can't fold a bad address onto a
  // valid one. every must be at least 1 because cyc_chat_frame divides by it.
  if (op < 0 || (have_if && !have_eq) || addr < 0 || addr > 65535 || value < -255 || value > 255 || min < 0 ||
      min > max || max > 255 || frames < 0 || every < 1 || if_addr < -1 || if_addr > 65535 ||
      !cyc_mod_peek_ok(uint16_t(addr), &probe)) {
    err(id, kUsage);
    return;
  }
  e.address = uint16_t(addr);
  e.op = op;
  e.value = value;
  e.min = min;
  e.max = max;
  e.every = every;
  e.if_addr = if_addr;
  e.if_eq = if_eq;
  // Zero frames means a single store right now, which takes no slot and so works even when all of
  // them are busy.
  if (frames == 0) {
    ram_store(e);
    ok(id, nullptr);
    return;
  }
  const int slot = pick_slot(s_ram, kRamSlots, e.label);
  if (slot < 0) {
    err(id, "chat_ram: every RAM effect slot is busy");
    return;
  }
  e.active = 1;
  e.frames = frames > 36000 ? 36000 : frames;
  // Starting from 0 makes the next cyc_chat_frame call store at once.
  e.counter = 0;
  s_ram[slot] = e;
  char fields[32];
  std::snprintf(fields, sizeof fields, "\"slot\":%d", slot);
  ok(id, fields);
}

void cmd_call(int32_t id, const char* line) {
  if (!need_feature(id)) return;
  int32_t addr = -1, a = 0, x = 0, y = 0;
  if (!zeltra_json_long(line, "addr", &addr) || addr < 0 || addr > 65535) {
    err(id, "chat_call: addr, a, x, y");
    return;
  }
  zeltra_json_long(line, "a", &a);
  zeltra_json_long(line, "x", &x);
  zeltra_json_long(line, "y", &y);
  cyc_mod_registers regs{};
  // Registers other than a, x and y keep what cyc_mod_regs filled in; those three come from the
  // command, as 0 when absent and cut to their low byte.
  cyc_mod_regs(&regs);
  regs.a = uint8_t(a);
  regs.x = uint8_t(x);
  regs.y = uint8_t(y);
  if (!cyc_mod_call_commit(uint16_t(addr), &regs)) {
    err(id, "chat_call: the routine did not return");
    return;
  }
  ok(id, nullptr);
}

// Works with the feature off as well. Only the fields present change, and the reply lists the full
// settings, so an empty command serves as a query.
void cmd_config(int32_t id, const char* line) {
  int32_t v;
  char text[16];
  if (zeltra_json_bool(line, "show", &v)) s_cfg.show = v ? 1 : 0;
  // Any side other than "right" means left; valign likewise treats all but "top" as bottom.
  if (zeltra_json_str(line, "side", text, sizeof text)) s_cfg.right = std::strcmp(text, "right") == 0;
  if (zeltra_json_str(line, "valign", text, sizeof text)) s_cfg.top = std::strcmp(text, "top") == 0;
  if (zeltra_json_long(line, "lines", &v)) s_cfg.lines = clamp(v, 1, 16);
  if (zeltra_json_long(line, "ms", &v)) s_cfg.ms = uint32_t(clamp(v, 500, 600000));
  if (zeltra_json_long(line, "scale", &v)) s_cfg.scale = clamp(v, 0, 8);
  if (zeltra_json_long(line, "offset", &v)) s_cfg.offset = clamp(v, 0, 80);
  char fields[200];
  std::snprintf(fields, sizeof fields,
                "\"show\":%s,\"side\":\"%s\",\"valign\":\"%s\",\"offset\":%d,\"lines\":%d,\"ms\":%u,\"scale\":%d",
                s_cfg.show ? "true" : "false", s_cfg.right ? "right" : "left", s_cfg.top ? "top" : "bottom",
                s_cfg.offset, s_cfg.lines, s_cfg.ms, s_cfg.scale);
  ok(id, fields);
}

// Resetting the counts is enough to drop the lines, since every reader of the ring stops at
// s_msg_count. A duration of 0 makes the banner not live.
void cmd_clear(int32_t id, const char*) {
  s_msg_next = s_msg_count = 0;
  s_banner.duration = 0;
  s_poll.count = 0;
  clear_effects();
  ok(id, nullptr);
}

void cmd_state(int32_t id, const char*) {
  const uint32_t now = now_ms();
  int messages = 0, pads = 0, rams = 0;
  // Expired lines stay in the ring until they are overwritten, so s_msg_count alone would report
  // too many.
  for (int i = 0; i < s_msg_count; ++i)
    if (live(s_msg[i].start, s_msg[i].duration, now)) ++messages;
  for (const ChatPadEffect& e : s_pad) pads += e.active ? 1 : 0;
  for (const ChatRamEffect& e : s_ram) rams += e.active ? 1 : 0;
  char fields[200];
  std::snprintf(fields, sizeof fields,
                "\"enabled\":%s,\"messages\":%d,\"banner\":%s,\"pad_effects\":%d,\"ram_effects\":%d,\"show\":%s",
                s_enabled ? "true" : "false", messages, live(s_banner.start, s_banner.duration, now) ? "true" : "false",
                pads, rams, s_cfg.show ? "true" : "false");
  ok(id, fields);
}

// Both cyc_chat_commands and cyc_chat_register_tcp walk this table, so an entry added here reaches
// both, in this order.
const cyc_chat_command kCommands[] = {
    {"chat", "a chat line over the game: user, text, color (RRGGBB), ms", cmd_chat},
    {"chat_banner", "a big line across the picture: text, color, ms", cmd_banner},
    {"chat_poll", "a poll over the game: title, options a|b|c, votes 1|0|2, ms, countdown, winner, y (%)", cmd_poll},
    {"chat_pad", "player 1 input effect: buttons, mode press|tap|block|invert, frames, label", cmd_pad},
    {"chat_ram", "RAM effect: addr, set|add|or|and, min, max, frames, every, if_addr, if_eq, label", cmd_ram},
    {"chat_call", "run a routine of the program now and keep its RAM effects: addr, a, x, y", cmd_call},
    {"chat_config", "the chat panel: show, side left|right, valign top|bottom, offset (% of height), lines, ms, scale",
     cmd_config},
    {"chat_clear", "drop chat lines, the banner and every chat effect", cmd_clear},
    {"chat_state", "chat lines up, banner, active effects", cmd_state},
};

// Static registration: on ELF this runs in link order, and nothing depends on its place.
struct RegisterTwitchChat {
  RegisterTwitchChat() {
    nes_mod_register_reset_callback(cyc_chat_reset);
    nes_mod_register_activation_plugin("neszeltra.twitch-chat", cyc_chat_activate);
  }
} register_twitch_chat;

}  // namespace

// Leaves s_cfg and the reply sink as they are; lines, banner, poll and effects go, and the feature
// is off until it is activated again.
void cyc_chat_reset() {
  std::memset(&s_banner, 0, sizeof s_banner);
  std::memset(&s_poll, 0, sizeof s_poll);
  clear_effects();
  s_msg_next = s_msg_count = 0;
  s_enabled = 0;
}

void cyc_chat_activate() { s_enabled = 1; }

const cyc_chat_command* cyc_chat_commands(int* count) {
  if (count) *count = int(sizeof kCommands / sizeof kCommands[0]);
  return kCommands;
}

void cyc_chat_set_reply_sink(cyc_chat_reply_sink sink) { s_sink = sink; }

int cyc_chat_register_tcp() {
  int result = 0;
  for (const cyc_chat_command& c : kCommands) result = cyc_tcp_register(c.name, c.help, c.handler);
  return result;
}

// Each call uses up one frame of every active effect, so it must run once per emulated frame. Pad
// effects apply in slot order, each on the result of the one before: a block in a later slot beats
// a press in an earlier one.
uint8_t cyc_chat_frame(uint8_t pad) {
  if (!s_enabled) {
    // Dropping the effects while the feature is off keeps old ones from resuming after the next
    // activation.
    clear_effects();
    return pad;
  }
  for (ChatRamEffect& e : s_ram) {
    if (!e.active) continue;
    const int32_t c = e.counter++;
    // With every = 3 and frames = 7 the stores fall on c = 0, 3 and 6.
    if (c % e.every == 0) ram_store(e);
    if (--e.frames <= 0) e.active = 0;
  }
  for (ChatPadEffect& e : s_pad) {
    if (!e.active) continue;
    switch (e.mode) {
      case 0:
        pad |= e.buttons;
        break;
      case 1:
        // Bit 3 of the falling frame count alternates eight frames up and eight down. Starting
        // from 60, the button is up for 60 to 56, down for 55 to 48, up for 47 to 40, and down for
        // the last seven.
        if (!(e.frames & 8)) pad |= e.buttons;
        break;
      case 2:
        pad &= uint8_t(~e.buttons);
        break;
      default:
        // Swaps the two bits of a direction pair, so 0x01 becomes 0x02 and the reverse. Naming
        // either bit of a pair swaps both; buttons outside the two pairs have no effect in this
        // mode.
        if (e.buttons & 0x03) pad = uint8_t((pad & ~0x03) | (pad & 0x01) << 1 | (pad & 0x02) >> 1);
        if (e.buttons & 0x0C) pad = uint8_t((pad & ~0x0C) | (pad & 0x04) << 1 | (pad & 0x08) >> 1);
        break;
    }
    if (--e.frames <= 0) e.active = 0;
  }
  return pad;
}

// --- drawing ---

namespace {

constexpr uint32_t kPanel = 0x0C0C14;
constexpr uint32_t kLabelBox = 0x241A04;
constexpr uint32_t kGold = 0xFFD25A;
constexpr uint32_t kMessage = 0xF0F0F0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0xB4B4C8;
constexpr uint32_t kBar = 0x2A3A6A;
constexpr uint32_t kWinner = 0x3C8C3C;

// Texture and pixel buffer are kept between draws. The texture is remade when the canvas size
// changes, while the buffer only grows.
SDL_Texture* s_tex = nullptr;
int s_tex_w = 0, s_tex_h = 0;
uint32_t* s_px = nullptr;
size_t s_px_len = 0;

struct Canvas {
  uint32_t* px;
  int w, h;
};

// 255 while a second or more is left, then falling to 0; 0 also when not live.
int fade(uint32_t start, uint32_t duration, uint32_t now) {
  if (!live(start, duration, now)) return 0;
  const uint32_t r = duration - (now - start);
  if (r >= 1000) return 255;
  // With 250 ms left this gives 63. In the last 3 ms it rounds down to 0, which callers treat as
  // gone.
  return int(r * 255 / 1000);
}

const uint8_t* glyph_of(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return CHAT_FONT[(c < 32 || c > 126 ? '?' : c) - 32];
}

// Both corners are inclusive. Clipping them here keeps the loops within the canvas even for
// far-off coordinates, and a box wholly outside draws nothing.
void fill(const Canvas& cv, int x0, int y0, int x1, int y1, uint32_t rgb, int a) {
  if (a <= 0) return;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= cv.w) x1 = cv.w - 1;
  if (y1 >= cv.h) y1 = cv.h - 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) cyc_chat_blend(cv.px, cv.w, cv.h, x, y, rgb, a);
}

void glyph(const Canvas& cv, int x, int y, char ch, uint32_t rgb, int a, int g = 1) {
  const uint8_t* rows = glyph_of(ch);
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b) {
      // Bit 0 of a row is its leftmost pixel.
      if (!(rows[r] >> b & 1)) continue;
      if (g == 1)
        cyc_chat_blend(cv.px, cv.w, cv.h, x + b, y + r, rgb, a);
      else
        fill(cv, x + b * g, y + r * g, x + b * g + g - 1, y + r * g + g - 1, rgb, a);
    }
}

// Each character with its shadow, in colour 'split' from index cut on (cut < 0: all in rgb).
void text(const Canvas& cv, int x, int y, const char* s, int n, uint32_t rgb, int a, int cut = -1, uint32_t rest = 0) {
  for (int i = 0; i < n; ++i, x += 8) {
    // The shadow goes down first, one pixel right and down, so the character itself covers it.
    glyph(cv, x + 1, y + 1, s[i], 0, a * 3 / 4);
    glyph(cv, x, y, s[i], cut >= 0 && i >= cut ? rest : rgb, a);
  }
}

void draw_panel(const Canvas& cv, uint32_t now) {
  // cyc_chat_panel_rows can return as many rows as s_cfg.lines, which cmd_config clamps to 16.
  // Raising that limit needs a larger array here.
  cyc_chat_row rows[16];
  const int n = cyc_chat_panel_rows(now, cv.w, rows);
  if (!n) return;
  // Must match the column count in cyc_chat_panel_rows, or a right-hand panel would be misplaced.
  // A width of 640 gives 32 columns and x = 640 - 256 - 10 = 374.
  const int c = cv.w < 320 ? 16 : cv.w >= 980 ? 48 : cv.w / 20;
  const int x = s_cfg.right ? cv.w - 8 * c - 10 : 6;
  const int base = cv.h * s_cfg.offset / 100 + 2;
  int y = s_cfg.top ? base : cv.h - base - 10 * n;
  for (int i = 0; i < n; ++i, y += 10) {
    const cyc_chat_row& r = rows[i];
    const ChatMessage& m = s_msg[r.slot];
    char line[300];
    cyc_chat_line_text(r.slot, line, sizeof line);
    // The test skips the box when its scaled alpha would round down to 0.
    if (r.alpha * 150 > 254) fill(cv, x - 2, y - 1, x + 8 * r.length + 1, y + 8, kPanel, r.alpha * 150 / 255);
    // Counts the colon as part of the name. For user "ann" u is 4, so a row starting at 0 shows
    // "ann:" in the user's colour, and a row starting at 20 gets cut 0 and is all kMessage.
    // Without a user the whole line takes the message's own colour.
    const int u = m.user[0] ? int(std::strlen(m.user)) + 1 : -1;
    // The split in row coordinates: characters before it are the user's colour.
    const int cut = u < 0 ? -1 : u - r.start < 0 ? 0 : u - r.start;
    text(cv, x, y, line + r.start, r.length, m.colour, r.alpha, cut, kMessage);
  }
}

void draw_labels(const Canvas& cv) {
  int y = 4;
  auto one = [&](const char* label, int32_t frames) {
    char s[64];
    // Rounds up, so 61 frames read 2s and the last 60 read 1s.
    std::snprintf(s, sizeof s, "%s %lds", label, long((frames + 59) / 60));
    const int n = int(std::strlen(s));
    const int x = cv.w - 6 - 8 * n;
    fill(cv, x - 3, y - 2, cv.w - 4, y + 9, kLabelBox, 190);
    text(cv, x, y, s, n, kGold, 255);
    y += 13;
  };
  for (const ChatPadEffect& e : s_pad)
    if (e.active && e.label[0]) one(e.label, e.frames);
  for (const ChatRamEffect& e : s_ram)
    if (e.active && e.label[0]) one(e.label, e.frames);
}

void draw_poll(const Canvas& cv, uint32_t now) {
  const int f = fade(s_poll.start, s_poll.duration, now);
  if (!f || s_poll.count <= 0) return;
  int64_t total = 0;
  int top = 0;
  for (int i = 0; i < s_poll.count; ++i) {
    total += s_poll.votes[i];
    if (s_poll.votes[i] > top) top = s_poll.votes[i];
  }
  const int x0 = (cv.w - 248) / 2;
  const int y0 = cv.h * s_poll.y / 100;
  if (f * 190 > 254) fill(cv, x0, y0, x0 + 247, y0 + 12 * s_poll.count + 17, kPanel, f * 190 / 255);
  char s[64];
  if (s_poll.countdown)
    std::snprintf(s, sizeof s, "%.22s %us", s_poll.title, (s_poll.start + s_poll.duration + 999 - now) / 1000);
  else
    std::snprintf(s, sizeof s, "%.29s", s_poll.title);
  // Thirty characters of 8 pixels are 240, which leaves a margin of 4 on each side of the
  // 248-pixel panel.
  s[30] = '\0';
  text(cv, x0 + 4, y0 + 3, s, int(std::strlen(s)), kGold, f);
  for (int i = 1; i <= s_poll.count; ++i) {
    const int b = y0 + 24 + 12 * (i - 1);
    const int votes = s_poll.votes[i - 1];
    const bool winner = s_poll.winner == i - 1;
    if (total > 0) {
      // The bar is the option's share of all votes, not of the leader's: 3 of 4 votes give 180 of
      // the 240 pixels.
      const int len = int(int64_t(votes) * 240 / total);
      if (len > 0 && f * 220 > 254)
        fill(cv, x0 + 4, b - 10, x0 + 3 + len, b - 1, winner ? kWinner : kBar, f * 220 / 255);
    }
    std::snprintf(s, sizeof s, "%d %-20.20s %4d", i, s_poll.options[i - 1], votes);
    s[30] = '\0';
    // With no declared winner every option tied for the lead is white; once there is one, only
    // that option is.
    const bool white = winner || (s_poll.winner < 0 && top > 0 && votes == top);
    text(cv, x0 + 4, b - 9, s, int(std::strlen(s)), white ? kWhite : kGrey, f);
  }
}

void draw_banner(const Canvas& cv, uint32_t now) {
  const int f = fade(s_banner.start, s_banner.duration, now);
  if (!f) return;
  int n = int(std::strlen(s_banner.text));
  int g;
  // Double size if the text fits with a small margin, else single size, cut if need be. A canvas
  // of 640 doubles up to 39 characters, shows 40 to 79 at single size and cuts longer text to 79.
  if (16 * n < cv.w - 7) {
    g = 2;
    if (n == 0) return;
  } else {
    g = 1;
    if (8 * n >= cv.w - 7) n = (cv.w - 8) / 8;
  }
  int x = (cv.w - 8 * g * n) / 2;
  const int y = cv.h / 3 - 4 * g;
  for (int i = 0; i < n; ++i, x += 8 * g) {
    // Eight black copies around the position form an outline, drawn before the coloured character
    // so that it stays on top.
    for (int dy = -g; dy <= g; dy += g)
      for (int dx = -g; dx <= g; dx += g)
        if (dx || dy) glyph(cv, x + dx, y + dy, s_banner.text[i], 0, f, g);
    glyph(cv, x, y, s_banner.text[i], s_banner.colour, f, g);
  }
}

}  // namespace

void cyc_chat_blend(uint32_t* canvas, int w, int h, int x, int y, uint32_t rgb, int a) {
  if (a <= 0 || x < 0 || y < 0 || x >= w || y >= h) return;
  uint32_t& p = canvas[size_t(y) * size_t(w) + size_t(x)];
  const uint32_t d = p >> 24;
  // An opaque source or an empty pixel needs no mixing. Storing the colour directly also keeps the
  // transparent black of a cleared canvas from darkening it.
  if (a >= 255 || d == 0) {
    p = uint32_t(a > 255 ? 255 : a) << 24 | (rgb & 0xFFFFFF);
    return;
  }
  const uint32_t ua = uint32_t(a);
  const uint32_t wgt = (255 - ua) * d;
  // With a = 128 over an opaque pixel, wgt is 127 * 255 = 32385 and A is 128 + 127 = 255, so a
  // channel of 200 over 0 becomes 200 * 128 / 255 = 100. A is at least 1 here, as a is, so the
  // division below is defined.
  const uint32_t A = ua + wgt / 255;
  uint32_t out = A << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t dc = (p >> shift) & 0xFF, cc = (rgb >> shift) & 0xFF;
    out |= ((dc * wgt / 255 + cc * ua) / A) << shift;
  }
  p = out;
}

// Cuts the text to size - 1 and terminates it; bad arguments return 0 and write nothing. The
// longest line is 31 + 2 + 255 = 288 characters, which fits the 300-byte buffers of both callers
// in this file.
int cyc_chat_line_text(int slot, char* out, int size) {
  if (slot < 0 || slot >= kLines || !out || size <= 0) return 0;
  const ChatMessage& m = s_msg[slot];
  int n = 0;
  auto put = [&](const char* s) {
    for (; *s && n + 1 < size; ++s) out[n++] = *s;
  };
  if (m.user[0]) {
    put(m.user);
    put(": ");
  }
  put(m.text);
  out[n] = '\0';
  return n;
}

int cyc_chat_panel_rows(uint32_t now, int canvas_w, cyc_chat_row* rows) {
  const int c = canvas_w < 320 ? 16 : canvas_w >= 980 ? 48 : canvas_w / 20;
  int count = 0;
  // Goes from the newest line back and puts each line's rows in front of those already gathered,
  // which leaves the oldest on top. Expired lines are skipped rather than ending the walk, because
  // durations differ and an older line may outlive a newer one.
  for (int k = 0; k < s_msg_count && count < s_cfg.lines; ++k) {
    // Adding kLines keeps the operand from going negative: with s_msg_next 0, the newest slot is
    // 47.
    const int slot = (s_msg_next - 1 - k + kLines) % kLines;
    const ChatMessage& m = s_msg[slot];
    const int a = fade(m.start, m.duration, now);
    if (!a) continue;
    char s[300];
    const int L = cyc_chat_line_text(slot, s, sizeof s);
    // Enough for any line: at the narrowest, 16 columns, each wrapped row uses at least 9 of at
    // most 288 characters, which makes 32 rows.
    cyc_chat_row mine[40];
    int n = 0, i = 0;
    bool ended = false;
    while (L - i > c && n < 40) {
      int m_len = 0;
      // Looks for a space from column c back to just past the middle; with c = 16 that is 16 down
      // to 9. If there is none, the row is cut hard at c, so one early space can't leave a very
      // short row.
      for (int j = c; j >= c / 2 + 1; --j)
        if (s[i + j] == ' ') {
          m_len = j;
          break;
        }
      const int len = m_len ? m_len : c;
      mine[n++] = {slot, i, len, a};
      i += len;
      while (i < L && s[i] == ' ') ++i;
      if (i >= L) {
        ended = true;
        break;
      }
    }
    if (!ended && n < 40) mine[n++] = {slot, i, L - i, a};
    const int room = s_cfg.lines - count;
    // When the line doesn't fit in the rows left, its first rows stay and its end is dropped.
    if (n > room) n = room;
    std::memmove(rows + n, rows, sizeof(cyc_chat_row) * size_t(count));
    std::memcpy(rows, mine, sizeof(cyc_chat_row) * size_t(n));
    count += n;
  }
  return count;
}

// Must cover what cyc_chat_paint can show, since cyc_chat_draw returns early on false. Effects
// without a label draw nothing and so don't count.
bool cyc_chat_visible(uint32_t now) {
  if (!s_enabled) return false;
  if (live(s_banner.start, s_banner.duration, now)) return true;
  if (s_poll.count > 0 && live(s_poll.start, s_poll.duration, now)) return true;
  for (const ChatPadEffect& e : s_pad)
    if (e.active && e.label[0]) return true;
  for (const ChatRamEffect& e : s_ram)
    if (e.active && e.label[0]) return true;
  if (s_cfg.show)
    for (int i = 0; i < s_msg_count; ++i)
      if (live(s_msg[i].start, s_msg[i].duration, now)) return true;
  return false;
}

bool cyc_chat_canvas_size(int out_w, int out_h, int* scale, int* canvas_w, int* canvas_h) {
  // Rounds to the nearest multiple of 360 lines: 1080 gives 3 and a 640 x 360 canvas from 1920 x
  // 1080, and 720 gives 2.
  int s = s_cfg.scale ? s_cfg.scale : (out_h + 180) / 360;
  if (s < 1) s = 1;
  *scale = s;
  *canvas_w = out_w / s;
  *canvas_h = out_h / s;
  return *canvas_w >= 64 && *canvas_h >= 64;
}

void cyc_chat_paint(uint32_t* canvas, int w, int h, uint32_t now) {
  if (!canvas || w <= 0 || h <= 0) return;
  std::memset(canvas, 0, sizeof(uint32_t) * size_t(w) * size_t(h));
  const Canvas cv{canvas, w, h};
  // Later calls paint over earlier ones, so the banner ends up on top.
  if (s_cfg.show) draw_panel(cv, now);
  draw_labels(cv);
  draw_poll(cv, now);
  draw_banner(cv, now);
}

void cyc_chat_draw(SDL_Renderer* renderer) {
  const uint32_t now = now_ms();
  if (!renderer || !cyc_chat_visible(now)) return;
  int ow = 0, oh = 0, s = 1, cw = 0, ch = 0;
  if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
  if (!cyc_chat_canvas_size(ow, oh, &s, &cw, &ch)) return;
  if (!s_tex || s_tex_w != cw || s_tex_h != ch) {
    if (s_tex) SDL_DestroyTexture(s_tex);
    s_tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, cw, ch);
    // Stays 0 if creation fails, and with s_tex null the next draw tries again.
    s_tex_w = s_tex_h = 0;
    if (!s_tex) return;
    SDL_SetTextureBlendMode(s_tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(s_tex, SDL_ScaleModeNearest);
    s_tex_w = cw;
    s_tex_h = ch;
  }
  const size_t need = size_t(cw) * size_t(ch);
  if (s_px_len < need) {
    // Freed and allocated anew instead of resized, because cyc_chat_paint clears and redraws the
    // entire canvas anyway.
    std::free(s_px);
    s_px = static_cast<uint32_t*>(std::malloc(need * sizeof(uint32_t)));
    s_px_len = s_px ? need : 0;
    if (!s_px) return;
  }
  cyc_chat_paint(s_px, cw, ch, now);
  SDL_UpdateTexture(s_tex, nullptr, s_px, cw * 4);
  // The logical size and integer scaling are read before being overridden, as they are put back
  // after the copy. With them off, dst is in real output pixels and each canvas pixel covers
  // exactly s x s of them.
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(renderer, &lw, &lh);
  const SDL_bool integer = SDL_RenderGetIntegerScale(renderer);
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  SDL_RenderSetViewport(renderer, nullptr);
  SDL_RenderSetScale(renderer, 1.0f, 1.0f);
  const SDL_Rect dst{0, 0, cw * s, ch * s};
  SDL_RenderCopy(renderer, s_tex, nullptr, &dst);
  SDL_RenderSetLogicalSize(renderer, lw, lh);
  SDL_RenderSetIntegerScale(renderer, integer);
}
