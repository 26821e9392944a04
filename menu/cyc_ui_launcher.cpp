// The game's hand-off to the launcher: the window's settings become a launcher settings block,
// the game is described in a game-info record (NES profile, host bindings), the launcher runs once
// on this thread, and the edited settings come back with clamps.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/cyc_descriptor.h"
#include "host/cyc_process_log.h"
#include "host/cyc_session.h"
#include "launcher/model/launcher_records.h"
#include "launcher/shell/launcher_entry.h"
#include "machine/cyc_disk.h"
#include "menu/cyc_ui.h"
#include "util/hex_digit.h"
#include "window/cyc_input.h"
#include "window/cyc_settings.h"
#include "window/cyc_shader.h"

// Converts the window's settings to the launcher's block and back around one launcher run, and
// answers the launcher's BIOS checks. cyc_ui_launcher fills the static records, runs the window,
// writes the edited block into the caller's settings and reduces the launcher's result to 0, 1 or
// 2. to_launcher and from_launcher must mirror each other and get the same ids and n within a run.
// The game-info record and the caller's image pointer refer to static buffers here, so only one
// run at a time may use them and the next one overwrites them.
bool cyc_fds_image_file(const char* path);

namespace {

LauncherSettings io;
LauncherSettings defaults;
LauncherGameInfo gi;
const cyc_fds_bios_ops kDiskBiosOps = {cyc_fds_bios_check, cyc_fds_bios_locate};
cyc_fds_bios_ops g_bios_ops = kDiskBiosOps;
char name[256];
char rom_cache[1100];
uint8_t sha[1][32];
cyc_bios_lookup bios_lookup;
const char* shortcut_labels[16];
char game_labels[2][96];
int32_t default_key[16], default_pad[16];
char in_rom[1024], out_rom[1024];

const char* const kDiskPatterns[] = {"*.fds", "*.qd"};
const char* const kBiosPatterns[] = {"*.rom", "*.bin", "*.*"};

// Launcher NES slots Up, Down, Left, Right, A, B, Start, Select from the window's a, b, select,
// start, up, down, left, right.
constexpr int kSlotButton[8] = {4, 5, 6, 7, 0, 1, 3, 2};

// Cuts text that is too long, still terminates it, and turns a null pointer into an empty string.
// With a size of 512, at most 511 characters survive.
void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// ids maps the launcher's assist slots to shortcut indices: slots 0 to n-1 are shortcuts, and the
// two after them are the first player's game buttons. Without the disk shortcut ids holds 1 to 6,
// so slot 0 is shortcut 1 and slots 6 and 7 are the game buttons.
void to_launcher(const cyc_settings& s, const int* ids, int n, LauncherSettings* out) {
  out->window_scale = s.scale;
  out->fullscreen = s.fullscreen;
  out->integer_scale = s.integer_scale;
  out->linear_filtering = s.linear;
  out->sharp_filter = s.sharp;
  copy_text(out->shader_path, 512, s.shader);
  // The launcher block has 2 for off and 1 for on. On the way back from_launcher takes 1 and 3 as
  // on and other values as off.
  out->vsync = s.vsync == 0 ? 2 : 1;
  out->audio_enabled = s.audio;
  out->volume = s.volume;
  out->skip_launcher = s.skip_launcher;
  out->rewind_enabled = s.rewind;
  out->rewind_depth = s.rewind_depth;
  out->rewind_interval = s.rewind_interval;
  copy_text(out->player_name, 64, s.player_name);
  // Off is stored as -1 and not as 0, because from_launcher reads anything from 0 up as on.
  out->zapper_mouse = s.zapper_mouse ? 1 : -1;
  out->zapper_crosshair = s.zapper_crosshair ? 1 : -1;
  out->hdpack_enabled = s.hd_pack;
  copy_text(out->hdpack_dir, 512, s.hd_pack_dir);
  copy_text(out->bios_path, 512, s.fds_bios);
  for (int p = 0; p < 2; ++p) {
    out->player_source[p] = s.bindings.source[p];
    out->player_deadzone[p] = s.bindings.deadzone[p];
    copy_text(out->player_pad_guid[p], 40, s.bindings.device[p]);
    for (int slot = 0; slot < 8; ++slot) {
      // The two sides order their buttons differently: launcher slot 6 (Start) is the window's
      // button 3, and slot 7 (Select) is button 2.
      out->player_key_codes[p][slot] = s.bindings.buttons[p][kSlotButton[slot]].key;
      out->player_pad_codes[p][slot] = s.bindings.buttons[p][kSlotButton[slot]].pad;
    }
  }
  for (int j = 0; j < n; ++j) {
    out->assist_key_codes[j] = s.bindings.shortcuts[ids[j]].key;
    out->assist_pad_codes[j] = s.bindings.shortcuts[ids[j]].pad;
  }
  for (int k = 0; k < 2; ++k) {
    out->assist_key_codes[n + k] = s.bindings.game_buttons[0][k].key;
    out->assist_pad_codes[n + k] = s.bindings.game_buttons[0][k].pad;
  }
}

// Writes only the fields the launcher block carries; others, such as synthesis and view_mode, keep
// the caller's values. Numbers are clamped, so a window_scale of 12 comes back as 8 and a
// rewind_depth of 0 as 4.
void from_launcher(const LauncherSettings& in, const int* ids, int n, cyc_settings* s) {
  s->scale = std::clamp(in.window_scale, 1, 8);
  s->fullscreen = std::clamp(in.fullscreen, 0, 2);
  s->integer_scale = in.integer_scale != 0;
  // Sharp wins when the launcher reports both filters, so linear and sharp are never both set
  // after a run.
  s->linear = in.linear_filtering != 0 && in.sharp_filter == 0;
  s->sharp = in.sharp_filter != 0;
  copy_text(s->shader, sizeof s->shader, in.shader_path);
  s->vsync = in.vsync == 1 || in.vsync == 3;
  s->audio = in.audio_enabled != 0;
  s->volume = std::clamp(in.volume, 0, 100);
  s->skip_launcher = in.skip_launcher != 0;
  s->rewind = in.rewind_enabled != 0;
  s->rewind_depth = std::clamp(in.rewind_depth, 4, 240);
  s->rewind_interval = std::clamp(in.rewind_interval, 1, 60);
  copy_text(s->player_name, sizeof s->player_name, in.player_name);
  s->zapper_mouse = in.zapper_mouse >= 0;
  s->zapper_crosshair = in.zapper_crosshair >= 0;
  s->hd_pack = in.hdpack_enabled != 0;
  copy_text(s->hd_pack_dir, sizeof s->hd_pack_dir, in.hdpack_dir);
  copy_text(s->fds_bios, sizeof s->fds_bios, in.bios_path);
  for (int p = 0; p < 2; ++p) {
    s->bindings.source[p] = std::clamp(in.player_source[p], 0, 2);
    s->bindings.deadzone[p] = std::clamp(in.player_deadzone[p], 0, 100);
    // The precision stops the read after 39 characters, so a 40-byte field without a terminator is
    // not read past its end.
    std::snprintf(s->bindings.device[p], sizeof s->bindings.device[p], "%.39s", in.player_pad_guid[p]);
    for (int slot = 0; slot < 8; ++slot) {
      s->bindings.buttons[p][kSlotButton[slot]].key = in.player_key_codes[p][slot];
      s->bindings.buttons[p][kSlotButton[slot]].pad = in.player_pad_codes[p][slot];
    }
  }
  for (int j = 0; j < n; ++j) {
    s->bindings.shortcuts[ids[j]].key = in.assist_key_codes[j];
    s->bindings.shortcuts[ids[j]].pad = in.assist_pad_codes[j];
  }
  for (int k = 0; k < 2; ++k) {
    s->bindings.game_buttons[0][k].key = in.assist_key_codes[n + k];
    s->bindings.game_buttons[0][k].pad = in.assist_pad_codes[n + k];
  }
}

// The game's title: the descriptor's names, else the image's file name without its last extension.
void make_title(const char* image) {
  const char* text = cyc_native_display_name && cyc_native_display_name[0]   ? cyc_native_display_name
                     : cyc_native_program_name && cyc_native_program_name[0] ? cyc_native_program_name
                                                                             : nullptr;
  if (text) {
    copy_text(name, sizeof name, text);
    return;
  }
  const char* base = image ? image : "";
  // Both kinds of separator count, and base ends just after the last one. For roms/Game.v2.nes the
  // title becomes Game.v2, while a bare .nes leaves a length of 0 and falls back to NES.
  for (const char* p = base; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  const size_t len = dot ? size_t(dot - base) : std::strlen(base);
  if (len == 0) {
    copy_text(name, sizeof name, "NES");
    return;
  }
  std::snprintf(name, sizeof name, "%.*s", int(std::min<size_t>(len, 255)), base);
}

int32_t bios_verify(void* user, const char* bios_path, const char* media_path, LauncherBiosCheck* check) {
  return cyc_ui_bios_verify(static_cast<const cyc_bios_lookup*>(user), bios_path, media_path, check);
}

}  // namespace

// Returns 1 when check has been filled in, whatever the verdict, and 0 only when lookup or check
// is null. The verdict itself is in usable.
int32_t cyc_ui_bios_verify(const cyc_bios_lookup* lookup, const char* bios_path, const char* media_path,
                           LauncherBiosCheck* check) {
  if (check) std::memset(check, 0, sizeof *check);
  if (!lookup || !check) return 0;
  // With no fixed checksum in the lookup and media that is not a disk image, no BIOS is required,
  // so the check passes without a search.
  if (lookup->bios_crc32 == 0 && !cyc_fds_image_file(media_path)) {
    check->usable = 1;
    check->not_needed = 1;
    return 1;
  }
  cyc_fds_bios_result found;
  std::memset(&found, 0, sizeof found);
  found.path[sizeof found.path - 1] = 0;
  if (lookup->bios_path) {
    // The BIOS given for this run: a chosen file is checked first, and a failed check is the answer.
    if (bios_path && *bios_path && g_bios_ops.check(bios_path, &lookup->bios_crc32, nullptr, &found) != 0) {
      std::snprintf(check->message, sizeof check->message, "%.*s", (int)sizeof found.path, found.path);
      return 1;
    }
    std::memset(&found, 0, sizeof found);
    check->usable = g_bios_ops.locate(lookup, nullptr, &found) == 0 ? 1 : 0;
    std::snprintf(check->message, sizeof check->message, "%.*s (--fds-bios, this run)", (int)sizeof found.path - 1,
                  found.path);
    return 1;
  }
  cyc_bios_lookup search = *lookup;
  search.media_path = bios_path;
  check->usable = g_bios_ops.locate(&search, nullptr, &found) == 0 ? 1 : 0;
  std::snprintf(check->message, sizeof check->message, "%.*s", (int)sizeof found.path - 1, found.path);
  return 1;
}

void cyc_ui_set_fds_bios_ops(const cyc_fds_bios_ops* ops) { g_bios_ops = ops ? *ops : kDiskBiosOps; }

int cyc_ui_launcher(cyc_settings* settings, const char* settings_path, const cyc_extras* extras,
                    const char** image_path, bool fds, const cyc_bios_lookup* bios,
                    const ZeltraLauncherCModProvider* provider) {
  int ids[7], n = 0;
  for (int i = fds ? 0 : 1; i < 7; ++i) ids[n++] = i;
  std::memset(&io, 0, sizeof io);
  to_launcher(*settings, ids, n, &io);
  cyc_settings base;
  cyc_settings_default(&base);
  const auto* profile = extras ? static_cast<const cyc_binding_profile*>(extras->bindings_profile) : nullptr;
  // The game's profile goes over the built-in defaults before they are converted, so the defaults
  // block and the default_key and default_pad tables agree.
  if (profile) cyc_bindings_profile(&base.bindings, profile);
  std::memset(&defaults, 0, sizeof defaults);
  to_launcher(base, ids, n, &defaults);
  for (int j = 0; j < n; ++j) {
    shortcut_labels[j] = cyc_shortcut_label(ids[j]);
    default_key[j] = base.bindings.shortcuts[ids[j]].key;
    default_pad[j] = base.bindings.shortcuts[ids[j]].pad;
  }
  for (int k = 0; k < 2; ++k) {
    // The binding profile names keys only, so the labels are the window's own.
    std::snprintf(game_labels[k], sizeof game_labels[k], "Player %d: %s", 1, cyc_game_button_label(k));
    shortcut_labels[n + k] = game_labels[k];
    default_key[n + k] = base.bindings.game_buttons[0][k].key;
    default_pad[n + k] = base.bindings.game_buttons[0][k].pad;
  }

  std::memset(&gi, 0, sizeof gi);
  gi.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  gi.theme_id = "nes";
  gi.media_noun = "ROM";
  gi.players = 1;
  gi.integer_scale_offered = 1;
  gi.sharp_filter_offered = 1;
  gi.rewind_offered = 1;
  gi.vsync_offered = 1;
  gi.shader_offered = cyc_shader_available() ? 1 : 0;
  gi.config_path = settings_path;
  gi.host_bindings = 1;
  gi.assist_labels = shortcut_labels;
  gi.assist_count = n + 2;
  gi.assist_default_keys = default_key;
  gi.assist_default_pads = default_pad;
  gi.defaults = &defaults;
  gi.mod_provider = provider ? cyc_diagnostics_provider(const_cast<ZeltraLauncherCModProvider*>(provider)) : nullptr;
  make_title(image_path ? *image_path : nullptr);
  gi.title = name;
  {
    const char* path = settings_path ? settings_path : "config.ini";
    const char* sep = nullptr;
    for (const char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') sep = p;
    // Keeps the directory with its separator: settings at saves/config.ini give saves/rom.cfg. The
    // limit of 1092 leaves room for the 7 characters of rom.cfg and the terminator in 1100 bytes.
    if (sep)
      std::snprintf(rom_cache, sizeof rom_cache, "%.*srom.cfg", int(std::min<size_t>(size_t(sep - path) + 1, 1092)),
                    path);
    else
      copy_text(rom_cache, sizeof rom_cache, "rom.cfg");
    gi.rom_cache_path = rom_cache;
  }
  if (fds) {
    gi.platform = "FAMICOM DISK SYSTEM";
    gi.media_noun = "Disk";
    gi.disk_patterns = kDiskPatterns;
    gi.disk_pattern_count = 2;
    gi.disk_type_label = "Famicom Disk System image (.fds, .qd)";
  }
  if (bios) {
    // This is a copy, so media_path can be cleared without touching the caller's lookup. Its
    // address comes back to bios_verify as user.
    bios_lookup = *bios;
    bios_lookup.media_path = nullptr;
    gi.bios_offered = 1;
    gi.bios_name = "FDS BIOS";
    gi.bios_patterns = kBiosPatterns;
    gi.bios_pattern_count = 3;
    gi.bios_label = "Famicom Disk System BIOS";
    gi.bios_verify = bios_verify;
    gi.bios_user = &bios_lookup;
    gi.host_keeps_media = 1;
  }
  // The image the translation was built from; the generic host knows none and checks no digest.
  const char* expected = cyc_native_image_sha256 ? cyc_native_image_sha256 : "";
  // Only a string of 64 digits is parsed, two digits to a byte: a3 gives 10 << 4 | 3, which is
  // 163. One bad digit ends the loop, and the digest is then not handed to the launcher.
  if (std::strlen(expected) == 64) {
    bool ok = true;
    for (int i = 0; i < 32 && ok; ++i) {
      const int hi = util_hex_digit(expected[2 * i]), lo = util_hex_digit(expected[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      sha[0][i] = uint8_t(hi << 4 | lo);
    }
    if (ok) {
      gi.expected_sha256 = sha;
      gi.expected_sha256_count = 1;
    }
  }
  char window_title[300];
  std::snprintf(window_title, sizeof window_title, "%s - Launcher", name);
  zeltra_launcher_set_preserve_sdl(1);
  // image_path may still point at out_rom from an earlier run, so the path is saved in in_rom
  // before out_rom is emptied.
  copy_text(in_rom, sizeof in_rom, image_path && *image_path ? *image_path : "");
  out_rom[0] = 0;
  cyc_diagnostics_note("entering launcher");
  char* base_path = SDL_GetBasePath();
  const int32_t result =
      zeltra_launcher_run_window(window_title, &io, &gi, base_path ? base_path : ".", in_rom, out_rom, sizeof out_rom);
  if (base_path) SDL_free(base_path);
  cyc_diagnostics_note("launcher returned action=%d", result);
  // Done before result is looked at, so the edited settings reach the caller for every outcome.
  from_launcher(io, ids, n, settings);
  if (result != 0) {
    // The caller's pointer aims at out_rom, which was emptied for this run; putting the old text
    // back keeps that path usable after a non-zero result.
    if (image_path && *image_path == out_rom) copy_text(out_rom, sizeof out_rom, in_rom);
    return result == 1 ? 1 : 2;
  }
  if (out_rom[0]) {
    // The caller gets a pointer to static storage, so the text behind it can change with the next
    // run.
    if (image_path) *image_path = out_rom;
  } else if (image_path && *image_path == out_rom) {
    copy_text(out_rom, sizeof out_rom, in_rom);
  }
  return 0;
}
