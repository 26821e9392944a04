/*
 * Connects a host to the game's extension table and to the mod runtime. Options recognised on the
 * command line are queued, then handed to the game before its power-on hook runs. Mods go through
 * opening the catalog, matching its target to the image, committing and activating plugins. During
 * play the remaining functions forward input, events, frames, state loads and audio to the table,
 * and do nothing or return a neutral value where the table or a slot is null. All state is
 * file-wide, so there is one session per process.
 */
#include "host/cyc_session.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_descriptor.h"
#include "host/cyc_mod_access.h"
#include "host/cyc_session_links.h"
#include "host/pending_session.h"
#include "machine/cyc_machine.h"
#include "mods/zeltra_launcher_cmod.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"
#include "util/zeltra_digest.h"

// The mods are made for the game's "USA" cartridge image.
const char* const cyc_session_game_id = "gravenhall-usa";

// Goes up after a committed mod start and after every reapply, so comparing it with a remembered
// value shows that either has happened.
uint32_t cyc_session_mods_revision = 0;

namespace {

const cyc_extras* s_extras = nullptr;
// Kept apart from the pointer because null is a valid answer; without it a game with no table
// would be asked again on every call.
bool s_looked_up = false;
// Owns copies of the strings. has_value separates a plain flag, delivered as null, from an option
// whose value is the empty string.
struct Taken {
  std::string name;
  bool has_value;
  std::string value;
};
std::vector<Taken> s_taken;
// True between delivery of the options and the end of the next start, so preparing early does not
// deliver them twice.
bool s_prepared = false;
bool s_mods = false;
std::string s_mods_root;
std::string s_mods_image;
char s_target[9] = "";
uint32_t g_game_input[4];
uint8_t g_logical_input[4];

}  // namespace

const cyc_extras* cyc_session_extras() {
  if (!s_looked_up) {
    s_extras = cyc_host_extras();
    s_looked_up = true;
  }
  return s_extras;
}

// Returns true when the argument is a game option, even if its value is missing, so the caller
// must look at missing_value as well. Names must match whole: "--name=5" does not match "--name".
bool cyc_session_take_option(int argc, char** argv, int* index, int* missing_value) {
  if (missing_value) *missing_value = 0;
  const cyc_extras* x = cyc_session_extras();
  if (!x || !x->options || !x->option_count || !index || *index < 0 || *index >= argc) return false;
  const char* arg = argv[*index];
  for (uintptr_t i = 0; i < x->option_count; ++i) {
    const cyc_game_option& o = x->options[i];
    if (!o.name || std::strcmp(o.name, arg) != 0) continue;
    Taken t{o.name, o.has_value != 0, ""};
    if (o.has_value) {
      if (*index + 1 >= argc) {
        if (missing_value) *missing_value = 1;
        return true;
      }
      // Leaves the index on the value, not after it: an option at 1 with its value at 2 ends with
      // 2, and the caller's own step moves on to 3.
      ++*index;
      t.value = argv[*index];
    }
    try {
      s_taken.push_back(std::move(t));
    } catch (...) {
      // Running out of memory is reported through the same flag as a missing value.
      if (missing_value) *missing_value = 1;
    }
    return true;
  }
  return false;
}

size_t cyc_session_taken_options(char* buffer, size_t size) {
  if (!buffer || !size) return 0;
  buffer[0] = 0;
  size_t used = 0;
  for (const Taken& t : s_taken) {
    const std::string line =
        "OPTION " + t.name + (t.has_value ? " " : "") + (t.has_value ? t.value : std::string()) + "\n";
    // The extra 1 is the terminator. "OPTION --fast" with its newline is 14 bytes and needs a
    // buffer of 15; the next line then overwrites that terminator, and the returned length leaves
    // it out.
    if (used + line.size() + 1 > size) continue;  // a line that does not fit; a later, shorter one may
    std::memcpy(buffer + used, line.c_str(), line.size() + 1);
    used += line.size();
  }
  return used;
}

void cyc_session_print_options(FILE* stream) {
  const cyc_extras* x = cyc_session_extras();
  if (!x || !x->options || !x->option_count) return;
  std::fputs("       game options:\n", stream);
  for (uintptr_t i = 0; i < x->option_count; ++i) {
    const cyc_game_option& o = x->options[i];
    std::fprintf(stream, "         %s%s  %s\n", o.name ? o.name : "", o.has_value ? " VALUE" : "",
                 o.help ? o.help : "");
  }
}

// A headered image of 24592 bytes is hashed over its last 24576. Null bytes give 0.
uint32_t cyc_session_image_crc32(const uint8_t* bytes, size_t size) {
  // As the commit reads it: a headered image counts from its 17th byte, a bare disk whole.
  if (bytes && size > 16 && (std::memcmp(bytes, "NES\x1a", 4) == 0 || std::memcmp(bytes, "FDS\x1a", 4) == 0))
    return crc32_compute(bytes + 16, size - 16);
  return bytes ? crc32_compute(bytes, size) : 0;
}

// Has to be set before cyc_session_mods_init, which reads the file for its CRC.
void cyc_session_mods_image(const char* path) { s_mods_image = path ? path : ""; }

const char* cyc_session_mods_target() { return s_target; }

namespace {

// The file's CRC as the commit computes it; 0 when it cannot be read.
uint32_t file_crc32(const std::string& path) {
  if (path.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return cyc_session_image_crc32(bytes.data(), bytes.size());
}

// The generic host's catalog follows the image it plays: the launcher may commit another one.
bool retarget(const char* image_path, char* message, size_t size) {
  // A nonzero built-in CRC fixes the target, so a game build never retargets; an empty path leaves
  // the target as it was.
  if (cyc_native_image_crc32 || !image_path || !*image_path) return true;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(file_crc32(image_path)));
  if (std::strcmp(hex, s_target) == 0) return true;
  if (!nes_mod_runtime_set_target_c(hex)) {
    const char* error = nes_mod_runtime_last_error_c();
    if (message && size) std::snprintf(message, size, "mods: %s", error ? error : "");
    return false;
  }
  // Recorded only once the runtime has accepted it, so after a refusal the next attempt does not
  // mistake the new image for the current target.
  std::memcpy(s_target, hex, sizeof hex);
  cyc_diagnostics_note("mod catalog target_crc32=%s", s_target);
  return true;
}

const ZeltraLauncherCModProvider* s_runtime_provider = nullptr;
ZeltraLauncherCModProvider s_generic_provider;

// Stands in for the runtime's own commit: the catalog must point at the chosen image before the
// selection is committed. The callback has no message buffer, hence the null.
int generic_commit(void* user, const char* image_path) {
  return retarget(image_path, nullptr, 0) && s_runtime_provider->commit(user, image_path);
}

int generic_commit_netplay(void* user, const char* image_path) {
  return retarget(image_path, nullptr, 0) && s_runtime_provider->commit_netplay(user, image_path);
}

bool open_catalog(const char* root, uint32_t crc, char* message, size_t size) {
  std::snprintf(s_target, sizeof s_target, "%08x", unsigned(crc));
  if (!nes_mod_runtime_initialize_c(root, cyc_session_game_id, s_target)) {
    const char* error = nes_mod_runtime_last_error_c();
    if (message && size) std::snprintf(message, size, "cannot read the mod catalog %s: %s", root, error ? error : "");
    return false;
  }
  cyc_diagnostics_sync();
  cyc_diagnostics_note("mod catalog ready game=%s target_crc32=%s", cyc_session_game_id, s_target);
  return true;
}

}  // namespace

// A null root means play without mods and counts as success. The enabled flag is set only after
// the catalog has opened.
bool cyc_session_mods_init(const char* root, char* message, size_t size) {
  if (!root) return true;
  const uint32_t crc = cyc_native_image_crc32 ? cyc_native_image_crc32 : file_crc32(s_mods_image);
  if (!open_catalog(root, crc, message, size)) return false;
  s_mods = true;
  s_mods_root = root;
  return true;
}

bool cyc_session_mods_enabled() { return s_mods; }

const char* cyc_session_mods_root() { return s_mods ? s_mods_root.c_str() : ""; }

const ZeltraLauncherCModProvider* cyc_session_mods_provider() {
  if (!s_mods) return nullptr;
  const ZeltraLauncherCModProvider* p = nes_mod_runtime_launcher_provider_c();
  if (!p || cyc_native_image_crc32) return p;
  // The copy is rebuilt only when the runtime returns a different provider. Entries other than the
  // two commits stay the runtime's own, and a null commit stays null, so the wrappers never
  // forward to a null entry.
  if (p != s_runtime_provider) {
    s_runtime_provider = p;
    s_generic_provider = *p;
    if (p->commit) s_generic_provider.commit = generic_commit;
    if (p->commit_netplay) s_generic_provider.commit_netplay = generic_commit_netplay;
  }
  return &s_generic_provider;
}

// The order matters: retarget, commit, activate, then tell the recorder and raise the revision. A
// failure in the first two returns before any plugin is activated. With mods off it succeeds
// without committing.
bool cyc_session_mods_start(const char* image_path, int netplay, char* message, size_t size) {
  cyc_diagnostics_sync();
  cyc_diagnostics_note("starting selected mod plugins");
  if (!s_mods) return true;
  if (!retarget(image_path, message, size)) return false;
  const bool ok = netplay ? nes_mod_runtime_commit_netplay_c(image_path) : nes_mod_runtime_commit_c(image_path);
  if (!ok) {
    const char* error = nes_mod_runtime_last_error_c();
    if (message && size) std::snprintf(message, size, "mods: %s", error ? error : "");
    return false;
  }
  nes_mod_runtime_activate_plugins_c();
  cyc_replay_mods_applied();
  ++cyc_session_mods_revision;
  return true;
}

// Activates the plugins again without a new commit or retarget. The recorder call and the revision
// step happen even with mods off.
void cyc_session_mods_reapply() {
  cyc_diagnostics_sync();
  if (s_mods) nes_mod_runtime_activate_plugins_c();
  cyc_replay_mods_applied();
  ++cyc_session_mods_revision;
}

bool cyc_session_prepare_options() {
  if (s_prepared) return true;
  const cyc_extras* x = cyc_session_extras();
  for (const Taken& t : s_taken) {
    const char* value = t.has_value ? t.value.c_str() : nullptr;
    // Options go out in command-line order. The first refusal stops the loop with s_prepared still
    // false, so another call begins again from the first option. A game without a handler refuses
    // any queued option.
    if (!x || !x->option || !x->option(x->user_data, t.name.c_str(), value)) {
      std::fprintf(stderr, "%s: invalid value%s%s\n", t.name.c_str(), value ? " " : "", value ? value : "");
      return false;
    }
  }
  s_prepared = true;
  return true;
}

bool cyc_session_start() {
  if (!cyc_hooks_validate()) {
    std::fputs(
        "[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
        "[[mod_function_hook]] or the plugin\n",
        stderr);
    return false;
  }
  // Comes before power_on so that the game already has its options when that hook runs.
  if (!cyc_session_prepare_options()) return false;
  const cyc_extras* x = cyc_session_extras();
  if (x && x->power_on) x->power_on(x->user_data);
  // The queue itself is kept, so the next start delivers the same options again.
  s_prepared = false;
  cyc_render_frame_done();
  return true;
}

// Clears all four seats first, so a count of 2 leaves seats 3 and 4 at zero and null clears
// everything; entries past the fourth are ignored.
void cyc_session_logical_input(const uint8_t* seats, int count) {
  std::memset(g_logical_input, 0, sizeof g_logical_input);
  if (!seats) return;
  for (int i = 0; i < count && i < 4; ++i) g_logical_input[i] = seats[i];
}

void cyc_session_game_input(const uint32_t* words, int count) {
  std::memset(g_game_input, 0, sizeof g_game_input);
  if (!words) return;
  for (int i = 0; i < count && i < 4; ++i) g_game_input[i] = words[i];
}

// Needs at least two bytes. They are copied before the game's hook gets the writable array, so
// nes_input_seat reports the pads as they came in; seats 3 and 4 keep their last values.
void cyc_session_input(uint8_t* pads) {
  if (!pads) return;
  g_logical_input[0] = pads[0];
  g_logical_input[1] = pads[1];
  const cyc_extras* x = cyc_session_extras();
  if (x && x->input) x->input(x->user_data, pads);
}

int cyc_session_event(const void* events, int count) {
  const cyc_extras* x = cyc_session_extras();
  return x && x->event ? x->event(x->user_data, events, count) : 0;
}

// Seats count from 1: seat 1 reads entry 0, while 0 or 5 gives 0. The function below follows the
// same rule.
uint8_t nes_input_seat(int seat) { return seat >= 1 && seat <= 4 ? g_logical_input[seat - 1] : 0; }
uint32_t nes_input_game_buttons(int index) { return index >= 1 && index <= 4 ? g_game_input[index - 1] : 0; }

void cyc_session_frame_begin() {
  const cyc_extras* x = cyc_session_extras();
  if (x && x->frame_begin) x->frame_begin(x->user_data);
}

void cyc_session_frame_end() {
  // The registers are gathered only while diagnostics are active, and before the game's and the
  // mods' end-of-frame hooks run.
  if (cyc_diagnostics_active()) {
    cyc_mod_registers r;
    cyc_mod_regs(&r);
    cyc_diagnostics_frame(cyc_ring_frame, cyc_cycle_count(), r.pc);
  }
  cyc_render_frame_done();
  const cyc_extras* x = cyc_session_extras();
  if (x && x->frame_end) x->frame_end(x->user_data);
  cyc_mod_frame_end();
}

// Here the game's hook runs before cyc_render_frame_done, the reverse of the order at the end of a
// frame.
void cyc_session_state_loaded() {
  const cyc_extras* x = cyc_session_extras();
  if (x && x->state_loaded) x->state_loaded(x->user_data);
  cyc_render_frame_done();
}

int cyc_session_audio_rate(int fallback) {
  const cyc_extras* x = cyc_session_extras();
  // A rate of 0 in the table means no preference, so the host's fallback is used.
  return x && x->audio_rate ? x->audio_rate : fallback;
}

bool cyc_session_audio_consumers() {
  const cyc_extras* x = cyc_session_extras();
  return x && x->audio_mix;
}

// The rate is left unnamed because the game's hook takes only the samples and their count.
void cyc_session_audio_mix(int16_t* samples, size_t count, int) {
  const cyc_extras* x = cyc_session_extras();
  if (x && x->audio_mix) x->audio_mix(x->user_data, samples, count);
}

bool cyc_session_set_view_mode(int mode) {
  const cyc_extras* x = cyc_session_extras();
  return x && x->set_view_mode && x->set_view_mode(x->user_data, mode);
}

// Leaves the mod state and the stored input as they are.
void cyc_session_reset_for_tests() {
  s_taken.clear();
  s_prepared = false;
  s_looked_up = false;
  s_extras = nullptr;
}
