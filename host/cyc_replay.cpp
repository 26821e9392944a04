// The replay recorder: rolling "CYCREPLAY 2" segments of a window session, each backed by a
// save-state checkpoint, written through the diagnostics session's writer thread. Every
// failure ends recording with one message; the game keeps running.
#include "host/cyc_replay.h"

#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/zeltra_diag.h"
#include "host/cyc_cheat.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_input.h"
#include "host/cyc_process_log.h"
#include "host/cyc_session.h"
#include "host/cyc_session_links.h"
#include "host/cyc_state.h"
#include "host/cyc_video.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/cyc_state_hash.h"
#include "run/cyc_run.h"

// The window's settings file; absent in programs without the window.
const char* cyc_settings_default_path() __attribute__((weak));

// Compared at each frame begin with the value stored at the last segment start; a difference opens
// a new segment with the reason "settings changed".
uint32_t cyc_host_settings_revision = 0;

namespace {

constexpr size_t kEventBytes = 262144;

// Everything that belongs to one recording, cleared as a whole by cyc_replay_init. "started" means
// that the session exists, "segment_open" that lines can go into it, and "stopped" is final until
// the next init. "resume_pending" and "paused_by_mods" are two separate pauses; leaving either one
// opens a new segment.
struct Recorder {
  bool enabled, stopped, started, resume_pending, paused_by_mods, segment_open, frame_begun;
  ZeltraDiagSession* session;
  char base[1302];  // folder, slash and name
  char name[201];
  char folder[1101];
  char slug[64];
  char segment_path[1401];
  uint32_t oldest;
  uint32_t segment_frames;
  uint64_t history_bytes;
  uint32_t load_count, settings_revision, mods_revision, policy_at_start;
  int32_t video_mode, video_width, draw_w, draw_h;
  // The frame number and cycle count that the next frame has to begin with, stored at the end of a
  // recorded frame. A mismatch means that the machine did not simply run on.
  uint32_t expected_frame;
  uint64_t expected_cycles;
  uint32_t policy;
  bool gun_written, gun_force;
  int32_t gun_x, gun_y, gun_trigger;
  char* events;
  uint64_t event_length;
  bool event_overflow;
  uint32_t begun_frame;
  // Nanoseconds. t_open is also contained in t_begin, because segments are opened during a frame
  // begin.
  uint64_t t_begin, t_end, t_open, t_open_worst, frames, openings;
};

Recorder r{};
// Kept outside r, like s_config_path, so the reset in cyc_replay_init does not lose a choice made
// before it.
uint32_t s_mod_allows = 1;
char s_config_path[1100] = "";
bool s_plan = false;

// The monotonic clock does not jump when the time of day is changed, so differences are never
// negative.
uint64_t ticks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

void copy_text(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_line(const char* format, ...) {
  char text[1600];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The error line already goes to standard error as well as to the session log.
  cyc_diagnostics_error("%s\n", text);
}

// Only the first message is shown; later calls return at once. The session itself stays allocated
// until cyc_replay_shutdown.
void stop_with(const char* message) {
  if (r.stopped) return;
  r.stopped = true;
  r.segment_open = false;
  error_line("[replay] recording stopped: %s", message);
}

// Tells whether lines may still be written. It is also called after a refused line, to turn the
// session's own error into the one stop message.
bool check_writer() {
  if (zeltra_diag_session_recording(r.session)) return !r.stopped;
  if (!r.stopped) {
    const char* e = zeltra_diag_session_error(r.session);
    stop_with(e && *e ? e : "the replay session stopped");
  }
  return false;
}

// A decimal number taken whole inside [lo, hi]; otherwise the fallback.
uint64_t env_number(const char* name, uint64_t lo, uint64_t hi, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  uint64_t n = 0;
  for (const char* p = v; *p; ++p) {
    // Testing n against hi before the next digit is added keeps n small, so a very long number
    // cannot overflow. With limits 2 to 600, "12x", "1" and "700" all give the fallback.
    if (*p < '0' || *p > '9' || n > hi) return fallback;
    n = n * 10 + uint64_t(*p - '0');
  }
  return n >= lo && n <= hi ? n : fallback;
}

std::string base_folder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length it returned is used. The result keeps its last
  // slash: "/opt/game/run" gives "/opt/game/".
  std::string exe(buf, size_t(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// Takes the values that frame_begin_impl compares. It runs again after each opening, or the change
// that caused a segment would cause another one on the next frame.
void store_watched() {
  r.load_count = cyc_state_load_count;
  r.settings_revision = cyc_host_settings_revision;
  r.mods_revision = cyc_session_mods_revision;
  r.policy_at_start = r.policy;
}

void ev_append(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Collects events in memory between frames; frame_begin_impl writes them out ahead of the next
// input lines.
void ev_append(const char* format, ...) {
  if (!r.events || r.event_overflow) return;
  char line[96];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // A length of 96 or more means that the line was cut, so it is dropped whole.
  if (n < 1 || n > 95) return;
  if (r.event_length + uint64_t(n) > kEventBytes) {
    // From here on all events are dropped. The next frame begin then opens a segment with a fresh
    // checkpoint and an empty event list.
    r.event_overflow = true;
    return;
  }
  std::memcpy(r.events + r.event_length, line, size_t(n));
  r.event_length += uint64_t(n);
}

// Changes made while no segment is open are not noted, since recording can only go on from a new
// checkpoint.
void on_cheat(uint16_t address, uint8_t value) {
  if (r.segment_open) ev_append("P %u %04X %02X\n", cyc_ring_frame, address, value);
}

void on_drive(int kind, int side) {
  if (!r.segment_open) return;
  if (kind == 'E')
    ev_append("D %u E\n", cyc_ring_frame);
  else
    ev_append("D %u I %u\n", cyc_ring_frame, unsigned(side));
}

bool start_recorder() {
  char env[1301];
  bool have = false;
  // This folder has no substitute: when it is given but cannot be prepared, recording goes off.
  // Otherwise the diagnostics folder is tried, then one beside the program, then one under the
  // user's data folder, and the first that can be prepared wins.
  if (zeltra_diag_getenv("NESZELTRA_REPLAY_DIR", env, sizeof env)) {
    have = zeltra_diag_prepare_folder(env, r.folder, sizeof r.folder);
  } else {
    if (zeltra_diag_getenv("NESZELTRA_DIAGNOSTICS_DIR", env, sizeof env))
      have = zeltra_diag_prepare_folder(env, r.folder, sizeof r.folder);
    if (!have) {
      // Without its last slash the folder can take "/diagnostics". For a program in the root
      // folder nothing is left, and this candidate is skipped.
      std::string b = base_folder();
      while (!b.empty() && (b.back() == '/' || b.back() == '\\')) b.pop_back();
      const std::string d = b + "/diagnostics";
      if (!b.empty() && d.size() < 1300) have = zeltra_diag_prepare_folder(d.c_str(), r.folder, sizeof r.folder);
    }
    if (!have) {
      const char* xdg = std::getenv("XDG_DATA_HOME");
      const char* home = std::getenv("HOME");
      std::string d = xdg && *xdg ? std::string(xdg) : home && *home ? std::string(home) + "/.local/share" : "";
      if (!d.empty()) {
        d += "/NESZeltra/diagnostics";
        if (d.size() < 1300) have = zeltra_diag_prepare_folder(d.c_str(), r.folder, sizeof r.folder);
      }
    }
  }
  if (!have) {
    error_line("[replay] no writable diagnostics folder; replay recording is off");
    r.enabled = false;
    return false;
  }
  char stamp[32] = "session";
  const time_t now = time(nullptr);
  struct tm tm;
  // A failed strftime leaves the buffer's content undefined, so the fallback word is written
  // again.
  if (!localtime_r(&now, &tm) || !strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm))
    copy_text(stamp, sizeof stamp, "session");
  // The process id keeps two runs apart that start within the same second.
  std::snprintf(r.name, sizeof r.name, "%s-replay-%s-%ld", r.slug, stamp, long(getpid()));
  std::snprintf(r.base, sizeof r.base, "%s/%s", r.folder, r.name);

  ZeltraDiagSessionConfig c{};
  zeltra_diag_session_streaming_profile(&c, r.folder, r.name);
  // With 600 frames in a segment this is 216000 frames, an hour at 60 frames a second. Shorter
  // segments cover less time.
  c.max_segments = 360;
  c.extension = ".cycreplay";
  c.segment_frames = r.segment_frames;
  c.queue_bytes = 16777216;
  c.history_bytes = r.history_bytes;
  // The extra byte holds the terminator that frame_begin_impl puts after a completely full buffer.
  r.events = static_cast<char*>(std::malloc(kEventBytes + 1));
  r.session = r.events ? zeltra_diag_session_create(&c) : nullptr;
  // Releases whatever was created and clears "enabled", so that the following frames do not try to
  // start again.
  if (!r.events || !r.session || !zeltra_diag_session_recording(r.session)) {
    const char* e = r.session ? zeltra_diag_session_error(r.session) : nullptr;
    cyc_diagnostics_error("[replay] could not start the replay session: %s\n", !r.events || !r.session ? "out of memory"
                                                                               : e && *e               ? e
                                                                                         : "unknown error");
    std::free(r.events);
    r.events = nullptr;
    if (r.session) zeltra_diag_session_destroy(r.session);
    r.session = nullptr;
    r.enabled = false;
    return false;
  }
  r.oldest = 1;
  r.started = true;
  // Set only once the session and the event buffer exist, as the callbacks append to that buffer.
  cyc_cheat_change_hook = on_cheat;
  cyc_fds_change_hook = on_drive;
  store_watched();
  std::printf(
      "[replay] recording to %s-NNNNNN.cycreplay (background writer; one hour or %u MiB of checkpoints; attach every "
      "segment and sidecar, or ask for one bug-report file: TCP replay_report)\n",
      r.base, unsigned(r.history_bytes >> 20));
  std::fflush(stdout);
  cyc_diagnostics_note(
      "[replay] recording to %s-NNNNNN.cycreplay (background writer; one hour or %u MiB of checkpoints; attach every "
      "segment and sidecar, or ask for one bug-report file: TCP replay_report)",
      r.base, unsigned(r.history_bytes >> 20));
  return true;
}

// Appends one header piece when it fits whole.
void piece(std::string& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void piece(std::string& h, const char* format, ...) {
  char line[1600];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // A piece that was cut or does not fit is left out whole, so the header never contains half a
  // line.
  if (n < 0 || size_t(n) >= sizeof line || h.size() + size_t(n) > 6144) return;
  h += line;
}

std::string make_header(const char* why, uint32_t first_frame) {
  std::string h;
  h.reserve(6144);
  piece(h, "CYCREPLAY 2\n");
  piece(h, "SEGMENT %u\n", zeltra_diag_session_next_segment(r.session));
  piece(h, "SESSION %s\n", r.base);
  piece(h, "FIRST_FRAME %u\n", first_frame);
  piece(h, "WHY %s\n", why);
  piece(h, "PROGRAM %s prg=%08X cart=%08X\n", cyc_native_program_name ? cyc_native_program_name : "",
        cyc_native_prg_hash, cyc_native_cart_hash);
  piece(h, "REGION %s\n", cyc_region() == 1 ? "pal" : "ntsc");
  piece(h, "FDS %d\n", cyc_is_fds() ? 1 : 0);
  piece(h, "EXTRA_SCANLINES %u\n", cyc_extra_scanlines());
  piece(h, "NATIVE %d\n", cyc_run_native ? 1 : 0);
  if (cyc_is_fds()) {
    const cyc_fds_hle_plan* plan = cyc_host_hle_plan();
    // The plan is read as bytes: the first is auto_swap and the second fast_load. Without a plan
    // both are written as 0.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(plan);
    piece(h, "HLE auto_swap=%d fast_load=%d\n", plan ? b[0] : 0, plan ? b[1] : 0);
  }
  piece(h, "POLICY %08X\n", r.policy);
  piece(h, "MODS %d\n", cyc_session_mods_enabled() ? 1 : 0);
  int dw = 0, dh = 0;
  cyc_video_drawable_size(&dw, &dh);
  piece(h, "VIDEO %d %d %d %d\n", cyc_video_mode(), cyc_video_width(), dw, dh);
  const cyc_extras* x = cyc_session_extras();
  if (x && x->view_mode) piece(h, "VIEW_MODE %d\n", x->view_mode(x->user_data));
  // Each option line is a piece of its own: those that fit are kept, and "BEGIN" keeps its room,
  // since a header without its end would not be a header.
  char options[6145];
  const size_t n = cyc_session_taken_options(options, sizeof options);
  for (size_t at = 0; at < n;) {
    const char* end = static_cast<const char*>(std::memchr(options + at, '\n', n - at));
    const size_t line = end ? size_t(end - options) + 1 - at : n - at;
    // The 6 is the length of "BEGIN" with its line end. A header of 6100 bytes still takes an
    // option line of 38, and a longer one is skipped while later, shorter ones may fit.
    if (h.size() + line + 6 <= 6144) h.append(options + at, line);
    at += line;
  }
  piece(h, "BEGIN\n");
  return h;
}

// Closes the open segment, saves the machine, then begins the new segment with header and sidecars
// and adds the checkpoint. segment_open is set only after all of this worked, so no line lands in
// a segment without a checkpoint. Any failure ends recording through stop_with.
bool open_segment_impl(const char* why, uint32_t first_frame) {
  if (r.segment_open) zeltra_diag_session_end(r.session);
  r.segment_open = false;
  uint8_t* state = nullptr;
  size_t state_size = 0;
  char message[256] = "";
  if (!cyc_state_save(&state, &state_size, message, sizeof message)) {
    char text[320];
    std::snprintf(text, sizeof text, "cannot serialize the machine checkpoint: %s", message);
    stop_with(text);
    return false;
  }
  // Checked before the session begins the segment, so a checkpoint that is too large leaves no new
  // segment behind.
  if (state_size + 1352 > 8388607) {
    std::free(state);
    stop_with("the machine checkpoint is larger than the bounded writer queue allows");
    return false;
  }
  std::string settings = s_config_path;
  // The function is a weak symbol and its address is null when no program part defines it, so it
  // is tested before the call. A path from cyc_replay_set_config_path comes first.
  if (settings.empty() && cyc_settings_default_path) {
    const char* d = cyc_settings_default_path();
    settings = d ? d : "";
  }
  // The selection of the catalog in force, wherever "--mods-root" or the settings put it.
  const std::string mods = cyc_session_mods_enabled() ? std::string(cyc_session_mods_root()) + "/state.toml" : "";
  const std::string header = make_header(why, first_frame);
  const ZeltraReplaySidecar copies[2] = {{settings.c_str(), ".config.ini"}, {mods.c_str(), ".mods.toml"}};
  bool ok = zeltra_diag_session_begin(r.session, header.c_str(), copies, 2, nullptr, 0);
  if (ok) ok = zeltra_diag_session_snapshot_raw(r.session, state, state_size);
  std::free(state);
  const uint32_t oldest = zeltra_diag_session_oldest_segment(r.session);
  if (oldest > r.oldest) r.oldest = oldest;
  if (ok && check_writer()) {
    if (!zeltra_diag_session_segment_path(r.session, r.segment_path, sizeof r.segment_path)) r.segment_path[0] = 0;
    r.segment_open = true;
    r.video_mode = cyc_video_mode();
    r.video_width = cyc_video_width();
    cyc_video_drawable_size(&r.draw_w, &r.draw_h);
    // Events still waiting happened before the checkpoint just saved, so they are not carried into
    // this segment.
    r.event_length = 0;
    r.event_overflow = false;
    r.gun_written = false;
    // Makes the first frame write the gun's position even if it did not change, so that a segment
    // can be read without the one before it.
    r.gun_force = true;
    store_watched();
    return true;
  }
  // If check_writer already reported a more exact error, this call does nothing.
  stop_with("the replay session refused a write");
  return false;
}

// Failed openings are counted and timed as well.
bool open_timed(const char* why, uint32_t f) {
  const uint64_t t0 = ticks();
  const bool ok = open_segment_impl(why, f);
  const uint64_t t = ticks() - t0;
  r.t_open += t;
  if (t > r.t_open_worst) r.t_open_worst = t;
  ++r.openings;
  return ok;
}

// Runs before the machine plays a frame. It decides whether a new segment is needed and for what
// reason, writes the waiting events, then the gun, button and input lines. frame_begun becomes
// true only if those lines were accepted, and cyc_replay_frame_end writes nothing without it.
void frame_begin_impl(const uint8_t* first, const uint8_t* second, const uint8_t* third) {
  r.frame_begun = false;
  if (!r.enabled || r.stopped) return;
  if (!s_mod_allows) {
    // The flag makes the closing and its message happen once, not on every frame while the mod is
    // off.
    if (!r.paused_by_mods) {
      r.paused_by_mods = true;
      uint32_t segment = 0;
      if (r.started) {
        segment = zeltra_diag_session_segment(r.session);
        if (r.segment_open) zeltra_diag_session_end(r.session);
        r.segment_open = false;
      }
      std::fprintf(stderr, "[replay] recording stopped (Mods: Replay capture disabled); segment %u closed\n", segment);
      cyc_diagnostics_note("[replay] recording stopped (Mods: Replay capture disabled); segment %u closed", segment);
    }
    return;
  }
  // Covers a recorder that waited at init because the mod setting was off.
  if (!r.started && !start_recorder()) return;
  if (!check_writer()) return;
  const uint32_t f = cyc_ring_frame;
  const char* why = nullptr;
  int dw = 0, dh = 0;
  cyc_video_drawable_size(&dw, &dh);
  if (r.paused_by_mods) {
    r.paused_by_mods = false;
    // The segment number is still 0 if the mod setting held recording back from the beginning, and
    // then this is a start, not a resumption.
    const bool resumed = zeltra_diag_session_segment(r.session) > 0;
    why = resumed ? "recording resumed" : "start";
    std::fprintf(stderr, "[replay] recording %s (Mods: Replay capture enabled)\n", resumed ? "resumed" : "started");
    cyc_diagnostics_note("[replay] recording %s (Mods: Replay capture enabled)", resumed ? "resumed" : "started");
    if (r.resume_pending) {
      r.resume_pending = false;
      why = "recording resumed";
    }
  } else if (r.resume_pending) {
    r.resume_pending = false;
    why = "recording resumed";
  } else if (!r.segment_open) {
    why = "start";
  } else if (zeltra_diag_session_needs_segment(r.session, 0, 0)) {
    why = "segment length";
  } else if (cyc_state_load_count != r.load_count) {
    why = "save state loaded";
  } else if (cyc_host_settings_revision != r.settings_revision || cyc_session_mods_revision != r.mods_revision ||
             r.policy != r.policy_at_start || cyc_video_mode() != r.video_mode || cyc_video_width() != r.video_width ||
             dw != r.draw_w || dh != r.draw_h) {
    why = "settings changed";
  } else if (f != r.expected_frame || cyc_cycle_count() != r.expected_cycles) {
    // Tested last, because loading a state or changing settings can shift these counters too, and
    // the more exact reason should be written.
    why = "frames skipped or machine replaced";
  }
  if (why && !open_timed(why, f)) return;
  // An opening just above has already cleared the overflow flag, so two segments are never opened
  // for one frame.
  if (r.event_overflow && !open_timed("settings changed", f)) return;
  if (r.event_length) {
    // The events keep the frame number at which they happened and go out before this frame's
    // input.
    r.events[r.event_length] = 0;
    if (!zeltra_diag_session_line(r.session, r.events)) {
      check_writer();
      return;
    }
    r.event_length = 0;
  }
  char text[512];
  int n = 0;
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  // The gun line is written only on a change or at the start of a segment. Otherwise n stays 0 and
  // the text begins with the "E" line.
  if (gun.port &&
      (r.gun_force || !r.gun_written || gun.x != r.gun_x || gun.y != r.gun_y || gun.trigger != r.gun_trigger)) {
    n += std::snprintf(text + n, sizeof text - size_t(n), "Z %u %d %d %d\n", f, gun.x, gun.y, gun.trigger);
    r.gun_written = true;
    r.gun_x = gun.x;
    r.gun_y = gun.y;
    r.gun_trigger = gun.trigger;
  }
  n += std::snprintf(text + n, sizeof text - size_t(n), "E %u %08X %08X %08X %08X\n", f, nes_input_game_buttons(1),
                     nes_input_game_buttons(2), nes_input_game_buttons(3), nes_input_game_buttons(4));
  // A missing buffer is recorded as zeros. Those given must hold at least 2, 4 and 2 bytes, in the
  // order of the parameters.
  const uint8_t zero[4] = {};
  const uint8_t* a = first ? first : zero;
  const uint8_t* b = second ? second : zero;
  const uint8_t* c = third ? third : zero;
  std::snprintf(text + n, sizeof text - size_t(n), "I %u %02X %02X %02X %02X %02X %02X %02X %02X\n", f, a[0], a[1],
                b[0], b[1], b[2], b[3], c[0], c[1]);
  if (zeltra_diag_session_line(r.session, text)) {
    // Cleared only after the session took the text; after a refusal the gun line is still due.
    r.gun_force = false;
    r.frame_begun = true;
    r.begun_frame = f;
  } else {
    check_writer();
  }
}

void replay_plan_reset() { s_plan = false; }
void replay_plan_activate() { s_plan = true; }

// The constructor registers both callbacks before main runs: a reset clears s_plan and an
// activation sets it. s_plan has a constant initial value, so it is ready before this object is
// built.
struct PlanHooks {
  PlanHooks() {
    nes_mod_register_reset_callback(replay_plan_reset);
    nes_mod_register_activation_plugin("neszeltra.replay-capture", replay_plan_activate);
  }
} s_plan_hooks;

}  // namespace

// Returns true only if recording has started. False can also mean that it waits for the mod
// setting, in which case cyc_replay_frame_begin starts it later.
bool cyc_replay_init(const char* title) {
  const char* off = std::getenv("NESZELTRA_REPLAY_RECORD");
  // Only the first character counts, so "01" turns recording off as well. r is left unchanged
  // then.
  if (off && off[0] == '0') {
    cyc_diagnostics_note("[replay] recording off (NESZELTRA_REPLAY_RECORD=0)");
    return false;
  }
  // Drops the session and buffer pointers without freeing them, so a recording in progress has to
  // go through cyc_replay_shutdown first.
  r = Recorder{};
  r.oldest = 1;
  r.segment_frames = uint32_t(env_number("NESZELTRA_REPLAY_SEGMENT_FRAMES", 2, 600, 600));
  // The shift turns MiB into bytes: 256 becomes 268435456.
  r.history_bytes = env_number("NESZELTRA_REPLAY_HISTORY_MIB", 2, 256, 256) << 20;
  if (!title || !*title) {
    copy_text(r.slug, sizeof r.slug, "game");
  } else {
    size_t i = 0;
    // Takes at most 63 bytes and leaves one for the terminator. "Game: 2" becomes "Game--2", and
    // each byte of a non-ASCII character becomes a dash of its own.
    for (; title[i] && i < 63; ++i) {
      const char ch = title[i];
      const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
      r.slug[i] = keep ? ch : '-';
    }
    r.slug[i] = 0;
  }
  r.enabled = true;
  if (s_mod_allows) return start_recorder();
  r.paused_by_mods = true;
  cyc_diagnostics_note("[replay] recording off (Mods: Replay capture is disabled; enable it in Mods to record)");
  return false;
}

void cyc_replay_set_config_path(const char* path) { copy_text(s_config_path, sizeof s_config_path, path); }
// The word lies in r, so it has to be set after cyc_replay_init, which clears it. A new value
// opens another segment at the next frame begin.
void cyc_replay_set_policy(uint32_t word) { r.policy = word; }

// Has to run after the mod callbacks, as it reads the s_plan they leave behind. Without mods, or
// without the replay feature among them, recording is allowed.
bool cyc_replay_mods_applied() {
  if (cyc_session_mods_enabled() && nes_mod_feature_present("neszeltra.developer.replay", "replay-capture"))
    s_mod_allows = s_plan ? 1 : 0;
  else
    s_mod_allows = 1;
  return s_mod_allows != 0;
}

void cyc_replay_frame_begin(const uint8_t* first, const uint8_t* second, const uint8_t* third) {
  if (!r.enabled) return;
  const uint64_t t0 = ticks();
  frame_begin_impl(first, second, third);
  r.t_begin += ticks() - t0;
}

void cyc_replay_frame_end() {
  if (!r.enabled) return;
  const uint64_t t0 = ticks();
  // A frame end without a begun frame (a paused window) only counts its time.
  const bool begun = r.frame_begun;
  r.frame_begun = false;
  if (begun && !r.stopped && r.segment_open) {
    cyc_cpu_state_record c;
    cyc_cpu_state(&c);
    char line[200];
    // Hashes and processor registers as they are after the frame, under the number it began with,
    // so a playback can be compared frame by frame.
    std::snprintf(line, sizeof line, "H %u %016llX %016llX %04X %02X %02X %02X %02X %02X %llu\n", r.begun_frame,
                  (unsigned long long)cyc_mem_state_hash(), (unsigned long long)cyc_hw_state_hash(), c.pc, c.a, c.x,
                  c.y, c.s, c.p, (unsigned long long)cyc_cycle_count());
    if (zeltra_diag_session_line(r.session, line)) {
      zeltra_diag_session_completed_frame(r.session);
      // Updated only for an accepted line. The cycle count is part of the test because a replaced
      // machine could happen to have the right frame number.
      r.expected_frame = r.begun_frame + 1;
      r.expected_cycles = cyc_cycle_count();
    } else {
      check_writer();
    }
  }
  if (begun) ++r.frames;
  r.t_end += ticks() - t0;
}

int cyc_replay_report(const uint32_t* pixels, int width, int height, const char* note, char* path, size_t size) {
  if (!r.started || !zeltra_diag_session_recording(r.session)) return 0;
  uint8_t* state = nullptr;
  size_t state_size = 0;
  char message[256];
  // A failed save does not prevent the report; it is then made without a state, and freeing the
  // null pointer does nothing.
  if (!cyc_state_save(&state, &state_size, message, sizeof message)) {
    state = nullptr;
    state_size = 0;
  }
  const bool ok = zeltra_diag_session_report(r.session, state, state_size, pixels, uint32_t(width < 0 ? 0 : width),
                                             uint32_t(height < 0 ? 0 : height), note ? note : "", path, size);
  std::free(state);
  return ok ? 1 : 0;
}

// There is no matching resume call: the next cyc_replay_frame_begin clears the flag and opens a
// segment. Calling this again before that has no effect.
void cyc_replay_suspend(const char* reason) {
  if (!r.enabled || r.stopped || r.resume_pending) return;
  if (r.segment_open) zeltra_diag_session_end(r.session);
  r.segment_open = false;
  r.resume_pending = true;
  const char* why = reason ? reason : "unsupported mode";
  std::fprintf(stderr, "[replay] recording paused: %s (it resumes with a new segment afterwards)\n", why);
  cyc_diagnostics_note("[replay] recording paused: %s (it resumes with a new segment afterwards)", why);
}

// False during either kind of pause, even though the session still exists.
bool cyc_replay_active() { return r.segment_open && !r.stopped && !r.resume_pending && s_mod_allows; }
const char* cyc_replay_path() { return r.segment_open ? r.segment_path : ""; }

// Does nothing when recording never started or was already shut down. The hooks go first, since
// they write to the buffer that is freed at the end.
void cyc_replay_shutdown() {
  if (!r.started) return;
  r.started = false;
  // Removed only if it is still this one, so a hook that someone else has set stays.
  if (cyc_cheat_change_hook == on_cheat) cyc_cheat_change_hook = nullptr;
  if (cyc_fds_change_hook == on_drive) cyc_fds_change_hook = nullptr;
  if (r.segment_open) zeltra_diag_session_end(r.session);
  r.segment_open = false;
  uint32_t last = 0;
  const char* error = nullptr;
  std::string error_text;
  if (r.session) {
    last = zeltra_diag_session_segment(r.session);
    error = zeltra_diag_session_destroy(r.session);
    if (error) error_text = error;
    r.session = nullptr;
  }
  // With no frames the averages become 0 instead of a division by zero. For example, 3000000 ns
  // over 100 frames give 30.0 us per frame.
  const double per = r.frames ? 1.0 / double(r.frames) : 0.0;
  const double us = 1e-3;
  char summary[400];
  std::snprintf(summary, sizeof summary,
                "[replay] %llu frames in %llu segments (last %u); recording cost per frame: %.1f us total (begin %.1f, "
                "hashes %.1f; checkpoints are %.1f of begin); %llu checkpoints, mean %.2f ms, worst %.2f ms",
                (unsigned long long)r.frames, (unsigned long long)r.openings, last,
                double(r.t_begin + r.t_end) * us * per, double(r.t_begin) * us * per, double(r.t_end) * us * per,
                double(r.t_open) * us * per, (unsigned long long)r.openings,
                r.openings ? double(r.t_open) * 1e-6 / double(r.openings) : 0.0, double(r.t_open_worst) * 1e-6);
  std::printf("%s\n", summary);
  std::fflush(stdout);
  cyc_diagnostics_note("%s", summary);
  // Left out after stop_with, which has already given its one message.
  if (!error_text.empty() && !r.stopped) error_line("[replay] %s; the last frames may be missing", error_text.c_str());
  std::free(r.events);
  r.events = nullptr;
  r.segment_open = false;
  r.enabled = false;
}
