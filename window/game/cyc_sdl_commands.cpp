// The window's control commands, run inside cyc_tcp_poll between frames.

#include "window/game/cyc_sdl_state.h"

namespace cyc_win {

// --- control commands ------------------------------------------------------------------------------

void reply_frame_paused(int32_t id) {
  // Replies in this namespace are JSON members without outer braces. The longest text here is 8 +
  // 20 + 10 + 5 characters plus the closing zero, 44 in all, so 64 bytes hold any frame count.
  char fields[64];
  std::snprintf(fields, sizeof fields, "\"frame\":%ld,\"paused\":%s", s_frames_done,
                s_review_paused ? "true" : "false");
  cyc_tcp_ok(id, fields);
}

// A step request is not answered when it arrives; its id waits in s_review_step_id, where -1 means
// that none waits. Dropping the step therefore has to send an error first, or its caller would
// never hear back. With nothing waiting, this only clears the counters.
void cancel_step() {
  if (s_review_step_id >= 0) cyc_tcp_err(s_review_step_id, "step cancelled by runtime control");
  s_review_step_id = -1;
  s_review_steps = 0;
}

void cmd_ping(int32_t id, const char*) {
  char fields[32];
  std::snprintf(fields, sizeof fields, "\"frame\":%ld", s_frames_done);
  cyc_tcp_ok(id, fields);
}

// Pausing while already paused is accepted, but it still cancels a waiting step. That step's error
// goes out before the reply to the pause itself.
void cmd_pause(int32_t id, const char*) {
  cancel_step();
  s_review_paused = true;
  if (s_audio_dev) {
    // The device is paused before the reset, so the reset does not happen while sound is still
    // being played.
    SDL_PauseAudioDevice(s_audio_dev, 1);
    audio_reset_if_fed();
  }
  reply_frame_paused(id);
}

// The waiting step is cancelled before the pause flag drops, because a step has meaning only while
// paused.
void cmd_resume(int32_t id, const char*) {
  cancel_step();
  s_review_paused = false;
  if (s_audio_dev) SDL_PauseAudioDevice(s_audio_dev, 0);
  reply_frame_paused(id);
}

// Success sends no reply here. The id is parked in s_review_step_id, which also blocks a second
// step until it returns to -1; pause and resume do that through cancel_step.
void cmd_step(int32_t id, const char* line) {
  // Stays 1 when the request has no frames, so a bare step advances a single frame.
  int32_t frames = 1;
  zeltra_json_long(line, "frames", &frames);
  if (frames < 1 || frames > 100000 || !s_review_paused || s_review_step_id >= 0) {
    cyc_tcp_err(id, "step: pause first; frames1..100000; one request at a time");
    return;
  }
  s_review_steps = frames;
  s_review_step_id = id;
}

// Shared by key, pad and action. Unlike step, a count out of range is not refused but pulled to
// the nearest limit: 0 becomes 1 and 50000 becomes 36000. Without the field the hold lasts 3
// frames.
int32_t hold_frames(const char* line) {
  int32_t frames = 3;
  zeltra_json_long(line, "frames", &frames);
  return frames < 1 ? 1 : frames > 36000 ? 36000 : frames;
}

void cmd_key(int32_t id, const char* line) {
  char name[64] = "";
  int32_t code = 0;
  // Scancode 0 is SDL's unknown key and 512 is its scancode count, so the accepted codes are 1 to
  // 511. The code indexes s_key_hold below, so this check must come first.
  if (!zeltra_json_str(line, "name", name, sizeof name) || !cyc_key_parse(name, &code) || code <= 0 || code >= 512) {
    cyc_tcp_err(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
    return;
  }
  const int32_t frames = hold_frames(line);
  // The key-down event is pushed only when the key is not already held. A second request for a
  // held key sends no second press; it just replaces the remaining count, which can shorten the
  // hold as well as extend it.
  if (s_key_hold[code] == 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_Scancode(code);
    // The key symbol is derived from the scancode through the current keyboard layout, so code
    // that reads either field sees the same key.
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(code));
    e.key.windowID = s_win ? SDL_GetWindowID(s_win) : 0;
    SDL_PushEvent(&e);
  }
  s_key_hold[code] = frames;
  // The answer confirms that the hold has begun; it does not wait for the frames to pass.
  cyc_tcp_ok(id, nullptr);
}

void cmd_pad(int32_t id, const char* line) {
  char buttons[128] = "";
  if (!zeltra_json_str(line, "buttons", buttons, sizeof buttons)) {
    cyc_tcp_err(id, "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")");
    return;
  }
  int32_t code = 0;
  uint32_t set = 0;
  // The parsed code has two forms. From 1 to 99 it is one button, stored as index plus 1; from
  // 1000 up it is a mask of several buttons plus 1000. With SDL's numbering, "a" as code 1 gives
  // bit 0, and "a+start" as code 1065 gives mask 65, which is bits 0 and 6.
  if (cyc_pad_parse(buttons, &code) && code >= 1 && code <= 99)
    set = 1u << (code - 1);
  else if (code >= 1000)
    set = uint32_t(code - 1000);
  // The mask 0x1FFFFF covers bits 0 to 20, the same 21 buttons the loop below walks. An empty set,
  // or one with a higher bit, is refused before a controller is attached.
  if (!set || (set & ~0x1FFFFFu)) {
    cyc_tcp_err(id, "pad: unknown button names");
    return;
  }
  // The virtual controller is attached by the first valid pad request and reused by later ones.
  if (!s_vpad_joy) {
    if (!vpad_attach()) {
      cyc_tcp_err(id, "pad: no virtual controller");
      return;
    }
    // SDL has to take note of the new device before open_pads looks for controllers, hence the
    // pump in between.
    SDL_PumpEvents();
    open_pads();
  }
  const int32_t frames = hold_frames(line);
  // Buttons that are not named keep their own counts, so overlapping requests add up instead of
  // replacing each other.
  for (int b = 0; b < 21; ++b) {
    if (!(set & (1u << b))) continue;
    s_pad_hold[b] = frames;
    SDL_JoystickSetVirtualButton(s_vpad_joy, b, 1);
  }
  cyc_tcp_ok(id, nullptr);
}

void cmd_action(int32_t id, const char* line) {
  char name[32] = "";
  if (!zeltra_json_str(line, "name", name, sizeof name)) {
    cyc_tcp_err(id, "action: name");
    return;
  }
  int32_t player = 1;
  zeltra_json_long(line, "player", &player);
  const int32_t frames = hold_frames(line);
  // Shortcuts are tried first and do not depend on player, so a shortcut works with any player
  // value, and it wins if a button has the same name.
  for (int i = 0; i < CYC_SHORTCUTS; ++i)
    if (std::strcmp(name, cyc_shortcut_key(i)) == 0) {
      s_sc_hold[i] = frames;
      cyc_tcp_ok(id, nullptr);
      return;
    }
  // Any other player number skips both button tables and ends in the error below. The check also
  // keeps the index arithmetic within two players.
  if (player == 1 || player == 2) {
    for (int i = 0; i < CYC_BUTTONS; ++i)
      if (std::strcmp(name, cyc_button_key(i)) == 0) {
        // Each player has a block of 8 slots: player 2 with button index 3 uses slot 8 + 3 = 11.
        s_act_hold[(player - 1) * 8 + i] = frames;
        cyc_tcp_ok(id, nullptr);
        return;
      }
    for (int i = 0; i < CYC_GAME_BUTTONS; ++i)
      if (std::strcmp(name, cyc_game_button_key(i)) == 0) {
        // The same layout with 2 slots per player: player 2 with index 1 uses slot 3.
        s_game_hold[(player - 1) * 2 + i] = frames;
        cyc_tcp_ok(id, nullptr);
        return;
      }
  }
  cyc_tcp_err(id, "action: a shortcut, NES button (a ... right), or game button (l, r)");
}

void cmd_state(int32_t id, const char*) {
  // The note's text is not consulted to decide visibility; only its end time counts. Once that has
  // passed, title and body are reported as empty strings even if the old text is still stored.
  const bool toast = SDL_GetTicks64() < s_note_until;
  char title[160], body[300];
  zeltra_json_quote(toast ? s_note_title : "", title, sizeof title);
  zeltra_json_quote(toast ? s_note_body : "", body, sizeof body);
  char hint[64] = "", hint_q[140];
  cyc_binding_hint(&s_set.bindings.shortcuts[CYC_SHORTCUT_DISK], hint, sizeof hint);
  zeltra_json_quote(hint, hint_q, sizeof hint_q);
  int w, h;
  // Only the size is needed here, so the returned pixels are ignored.
  current_picture(&w, &h);
  std::string text(4096, '\0');
  // Some members are constants in this reply: side is -1, sides is 0, motor, writing and dev_ui
  // are false, and hle and disk_save are empty. The text ends inside the open pads array, which is
  // closed after the loop.
  int n = std::snprintf(
      text.data(), text.size(),
      "\"frame\":%ld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":false,\"writing\":false,"
      "\"toast\":{\"visible\":%s,\"title\":%s,\"body\":%s},\"hle\":\"\",\"disk_save\":\"\",\"disk_binding\":%s,"
      "\"picture\":[%d,%d],\"dev_ui\":false,\"zeltra_ui\":true,\"native\":%s,\"vsync_requested\":%s,"
      "\"vsync_active\":%s,\"audio_synthesis\":\"%s\",\"native_cycles\":%llu,\"interpreted_rom_cycles\":%llu,"
      "\"interpreted_ram_cycles\":%llu,\"interpreted_prg_ram_cycles\":%llu,\"interpreted_other_cycles\":%llu,"
      "\"pads\":[",
      s_frames_done, cyc_ui_menu_open() ? "true" : "false", s_fds ? "true" : "false", -1, 0u, toast ? "true" : "false",
      title, body, hint_q, w, h, cyc_run_native ? "true" : "false", s_set.vsync ? "true" : "false",
      s_vsync_active ? "true" : "false", cyc_audio_synthesis() == 1 ? "band-limited" : "legacy",
      (unsigned long long)cyc_run_native_cycles, (unsigned long long)cyc_run_interp_rom_cycles,
      (unsigned long long)cyc_run_interp_ram_cycles, (unsigned long long)cyc_run_interp_prg_ram_cycles,
      (unsigned long long)cyc_run_interp_other_cycles);
  // Cuts the string to what was printed. Otherwise the pads would be appended behind the zero
  // filling, and c_str() would end before them.
  text.resize(size_t(n > 0 ? n : 0));
  // No further pad is added once the text has reached 4032 characters. With no pads the array is
  // simply empty.
  for (int p = 0; p < s_pad_count && text.size() < 4032; ++p) {
    uint32_t bits = 0;
    // Bit b stands for SDL button b, as in cmd_pad, so a held together with start reads as 65.
    for (int b = 0; b < 21; ++b)
      if (SDL_GameControllerGetButton(s_pads[p], SDL_GameControllerButton(b))) bits |= 1u << b;
    char item[400];
    std::snprintf(item, sizeof item, "%s{\"guid\":\"%s\",\"buttons\":%u}", p ? "," : "", s_pad_guid[p], bits);
    text += item;
  }
  text += "]";
  char states[320];
  // The extra members are added only when there are some, so that no comma is left dangling at the
  // end.
  if (cyc_state_ui_status(states, sizeof states) > 0) text += std::string(",") + states;
  cyc_tcp_ok(id, text.c_str());
}

void cmd_audio(int32_t id, const char*) {
  zab_stats st{};
  double queued = 0, correction = 0;
  bool fed = false;
  uint64_t stalls = 0;
  // Holding the device lock keeps SDL's audio callback from running while the values are copied,
  // so they all belong to one moment. Formatting and sending wait until after the unlock to keep
  // the hold short.
  if (s_audio_dev) SDL_LockAudioDevice(s_audio_dev);
  // Device and bridge are tested separately. Without a bridge the reply is still sent, with zeros
  // and fed false.
  if (s_audio_bridge) {
    audio_totals(&st);
    queued = zeltra_audio_fill_ms(s_audio_bridge);
    correction = st.correction;
    fed = s_audio_fed;
    stalls = s_audio_stall_silences;
  }
  if (s_audio_dev) SDL_UnlockAudioDevice(s_audio_dev);
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"device\":%s,\"rate\":%d,\"device_rate\":%d,\"queued_ms\":%.2f,\"fed\":%s,\"pushed\":%llu,"
                "\"pulled\":%llu,\"underruns\":%llu,\"overflow_drops\":%llu,\"concealed_events\":%llu,"
                "\"concealed_frames\":%llu,\"stall_silences\":%llu,\"correction\":%.6f",
                s_audio_dev ? "true" : "false", s_audio_rate, s_audio_device_rate, queued, fed ? "true" : "false",
                (unsigned long long)st.pushed, (unsigned long long)st.pulled, (unsigned long long)st.underruns,
                (unsigned long long)st.overflow_drops, (unsigned long long)st.concealed_stalls,
                (unsigned long long)st.concealed_frames, (unsigned long long)stalls, correction);
  cyc_tcp_ok(id, fields);
}

void cmd_replay_report(int32_t id, const char* line) {
  std::string text(1024, '\0');
  // The result is ignored because the text is optional; without it the zero-filled buffer reads as
  // an empty string.
  zeltra_json_str(line, "text", text.data(), text.size());
  int w, h;
  const uint32_t* pixels = current_picture(&w, &h);
  char path[1400] = "";
  if (!cyc_replay_report(pixels, w, h, text.c_str(), path, sizeof path)) {
    cyc_tcp_err(id, "replay_report: replay recording is not running");
    return;
  }
  // Sized for a path in which every character needs a backslash: 2 * 1399 characters, two quotes
  // and the closing zero make 2801.
  char quoted[2900], fields[3000];
  zeltra_json_quote(path, quoted, sizeof quoted);
  std::snprintf(fields, sizeof fields, "\"path\":%s", quoted);
  cyc_tcp_ok(id, fields);
}

void cmd_video(int32_t id, const char* line) {
  char mode[16] = "";
  // Without a mode nothing is changed and the command only reports the current settings.
  if (zeltra_json_str(line, "mode", mode, sizeof mode)) {
    // Normalises the spelling before the lookup: letters become lower case, and x, minus or
    // underscore becomes a colon. So "16X9", "16-9" and "16_9" all match "16:9", and "FIT" matches
    // "fit". A name in the table must be in this form, since one with an x or a minus could never
    // match.
    for (char* c = mode; *c; ++c) {
      if (*c >= 'A' && *c <= 'Z' && *c != 'X') *c = char(*c - 'A' + 'a');
      if (*c == 'X' || *c == 'x' || *c == '-' || *c == '_') *c = ':';
    }
    const struct {
      const char* name;
      int mode;
    } names[] = {{"stock", 0}, {"off", 0},  {"0", 0},   {"4:3", 0},      {"16:9", 1},
                 {"21:9", 2},  {"32:9", 3}, {"fit", 4}, {"adaptive", 4}, {"auto", 4}};
    // Stays -1 when no name matches; the request is then refused with the mode untouched.
    int chosen = -1;
    for (const auto& n : names)
      if (std::strcmp(mode, n.name) == 0) chosen = n.mode;
    if (chosen < 0) {
      cyc_tcp_err(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
      return;
    }
    cyc_video_set_mode(chosen);
  }
  // Read after the mode has been set, so the reply describes the new state.
  int dw = 0, dh = 0;
  cyc_video_drawable_size(&dw, &dh);
  char fields[256];
  std::snprintf(fields, sizeof fields,
                "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
                cyc_video_mode_name(cyc_video_mode()), cyc_video_width(), cyc_video_native_x0(), dw, dh,
                cyc_render_has_compositor() ? "true" : "false");
  cyc_tcp_ok(id, fields);
}

void cmd_mod_stats(int32_t id, const char*) {
  // The three structures start zeroed and are filled one after another from the hooks, the mod
  // calls and the renderer.
  cyc_hook_stats hooks{};
  cyc_hooks_stats(-1, &hooks);
  cyc_mod_call_stats calls{};
  cyc_mod_stats(&calls);
  cyc_render_counters frames{};
  cyc_render_stats(&frames);
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,\"scopes\":%llu,"
                "\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,\"pillarboxed\":%llu,"
                "\"native\":%llu",
                unsigned(cyc_native_hook_site_count), cyc_hooks_armed ? "true" : "false",
                (unsigned long long)hooks.fired, (unsigned long long)hooks.handled,
                (unsigned long long)hooks.mismatched, (unsigned long long)calls.scopes, (unsigned long long)calls.calls,
                (unsigned long long)calls.cycles, (unsigned long long)calls.failed, (unsigned long long)frames.composed,
                (unsigned long long)frames.pillarboxed, (unsigned long long)frames.native);
  cyc_tcp_ok(id, fields);
}

void cmd_screenshot(int32_t id, const char* line) {
  // The default layer, kept when the request names none.
  char layer[16] = "picture";
  std::string path(1024, '\0');
  zeltra_json_str(line, "layer", layer, sizeof layer);
  if (!zeltra_json_str(line, "path", path.data(), path.size()) || !path[0]) {
    cyc_tcp_err(id, "screenshot: path");
    return;
  }
  // Drops the zero filling, so that the copy kept for a ui request holds just the path.
  path.resize(std::strlen(path.c_str()));
  if (std::strcmp(layer, "ui") == 0) {
    // A newer request replaces a waiting one; the replaced one still gets its answer.
    if (s_ui_shot_id >= 0) cyc_tcp_err(s_ui_shot_id, "screenshot: replaced by a newer ui request");
    // A ui request is parked, not answered: path and id are stored together and the reply is owed
    // later. There is a single slot, with a negative id meaning empty. The picture layer below is
    // written and answered at once.
    s_ui_shot = path;
    s_ui_shot_id = id;
    return;
  }
  if (std::strcmp(layer, "picture") != 0) {
    cyc_tcp_err(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
    return;
  }
  int w, h;
  const uint32_t* pixels = current_picture(&w, &h);
  if (!write_png(path.c_str(), pixels, w, h)) {
    cyc_tcp_err(id, "cannot write the file");
    return;
  }
  // The path has at most 1023 characters, so even with each one escaped the quoted form takes 2049
  // bytes.
  char quoted[2100], fields[2200];
  zeltra_json_quote(path.c_str(), quoted, sizeof quoted);
  std::snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", quoted, w, h);
  cyc_tcp_ok(id, fields);
}

void cmd_read_ram(int32_t id, const char* line) {
  int32_t addr = 0, len = 1;
  zeltra_json_long(line, "addr", &addr);
  zeltra_json_long(line, "len", &len);
  // The sum is made in 64 bits because a large addr plus len could overflow 32. The range may end
  // exactly at the top: 65535 with len 1 passes, with len 2 it is refused. The test also
  // guarantees that the cast to uint16_t below never wraps.
  if (len < 1 || len > 4096 || addr < 0 || int64_t(addr) + len > 65536) {
    cyc_tcp_err(id, "read_ram: addr, len (<= 4096)");
    return;
  }
  // A fixed buffer: the reply never depends on an allocation.
  static char fields[8 + 2 * 4096 + 2];
  // The prefix is 7 characters, so a full read needs 7 + 8192 + 1 + 1 = 8201 of the 8202 bytes.
  // The buffer is static and shared by successive calls, so its content must be sent before the
  // next one.
  int at = std::snprintf(fields, sizeof fields, "\"hex\":\"");
  for (int32_t i = 0; i < len; ++i) {
    // Set to zero for each byte, so an address for which the peek stores nothing reads as 00 and
    // not as its neighbour's value.
    uint8_t b = 0;
    cyc_debug_peek(uint16_t(addr + i), &b);
    static const char kHex[] = "0123456789ABCDEF";
    // High digit first: 0x3C is written as 3, then C.
    fields[at++] = kHex[b >> 4];
    fields[at++] = kHex[b & 15];
  }
  fields[at++] = '"';
  fields[at] = 0;
  cyc_tcp_ok(id, fields);
}

void cheat_reply(int32_t id) {
  std::string described(1025, '\0');
  cyc_cheat_describe(described.data(), described.size());
  std::string quoted(2 * 1025 + 8, '\0');
  zeltra_json_quote(described.c_str(), quoted.data(), quoted.size());
  char head[48];
  std::snprintf(head, sizeof head, "\"holds\":%u,\"active\":", cyc_cheat_hold_count());
  // Taking quoted through c_str() stops at its first zero; adding the string itself would carry
  // its filling along.
  cyc_tcp_ok(id, (std::string(head) + quoted.c_str()).c_str());
}

void cmd_write_ram(int32_t id, const char* line) {
  // Both start outside their valid ranges, though a request lacking either one is already refused
  // through given.
  int32_t addr = -1, val = -1;
  const bool given = zeltra_json_long(line, "addr", &addr) && zeltra_json_long(line, "val", &val);
  // Only these two ranges can be written, while cmd_read_ram accepts the whole 64 KB. Both ends
  // count: $1FFF passes and $2000 does not.
  const bool place = (addr >= 0 && addr <= 0x1FFF) || (addr >= 0x6000 && addr <= 0xDFFF);
  if (!given || !place || val < 0 || val > 255) {
    cyc_tcp_err(id, "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255");
    return;
  }
  // The write is expressed as a cheat over a range of one byte and takes the same route as
  // cmd_cheat, so its reply lists the current holds too.
  cyc_cheat c{};
  c.kind = 0;
  c.first = c.last = uint16_t(addr);
  c.value = uint8_t(val);
  if (!cyc_cheat_apply_now(c)) {
    cyc_tcp_err(id, "write_ram: cheats are not available in this build");
    return;
  }
  cheat_reply(id);
}

void cmd_cheat(int32_t id, const char* line) {
  char text[128] = "";
  // Missing or empty text is not an error: it skips to the reply, which lists the holds.
  if (zeltra_json_str(line, "text", text, sizeof text) && text[0]) {
    cyc_cheat c{};
    char error[97] = "";
    // The parser's own message becomes the reply, and nothing is applied.
    if (!cyc_cheat_parse(text, &c, error, sizeof error)) {
      cyc_tcp_err(id, error);
      return;
    }
    if (!cyc_cheat_apply_now(c)) {
      cyc_tcp_err(id, "cheat: cheats are not available in this build");
      return;
    }
  }
  cheat_reply(id);
}

void zapper_reply(int32_t id) {
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  int w, h;
  current_picture(&w, &h);
  // The origin depends on the width of the current picture, so the picture is asked for first.
  const int origin = picture_origin(w);
  char fields[320];
  std::snprintf(fields, sizeof fields,
                "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
                "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
                gun.port, gun.x, gun.y, gun.trigger ? "true" : "false", gun.light ? "true" : "false",
                s_zapper_override ? "false" : "true", s_set.zapper_mouse ? "true" : "false",
                s_set.zapper_crosshair ? "true" : "false", w, origin);
  cyc_tcp_ok(id, fields);
}

void cmd_zapper(int32_t id, const char* line) {
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  if (gun.port == 0) {
    cyc_tcp_err(id, "no Zapper attached");
    return;
  }
  // Starts from the current state, so fields left out keep their values: a request with only
  // trigger fires or releases without moving the aim.
  int32_t x = gun.x, y = gun.y, trigger = gun.trigger, wx = 0, wy = 0, mouse = 0;
  const bool gx = zeltra_json_long(line, "x", &x), gy = zeltra_json_long(line, "y", &y);
  const bool gt = zeltra_json_bool(line, "trigger", &trigger);
  const bool gwx = zeltra_json_long(line, "window_x", &wx), gwy = zeltra_json_long(line, "window_y", &wy);
  // A window position counts only when both coordinates are given, and it then takes precedence
  // over x and y. SDL converts it to the renderer's logical coordinates first, and
  // cyc_zapper_point then turns those into the aim.
  if (gwx && gwy) {
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(s_ren, wx, wy, &lx, &ly);
    int w, h;
    current_picture(&w, &h);
    cyc_zapper_point(lx, ly, w, h, picture_origin(w), &x, &y, nullptr, nullptr);
    s_zapper_override = true;
    cyc_set_zapper(x, y, trigger ? 1 : 0);
  } else if (gx || gy || gt) {
    s_zapper_override = true;
    cyc_set_zapper(x, y, trigger ? 1 : 0);
  }
  // Handled last, so it has the final word on the override. A request with x, y and mouse true
  // sets the aim and then hands control back to the mouse; mouse false alone takes control without
  // moving the aim.
  if (zeltra_json_bool(line, "mouse", &mouse)) s_zapper_override = !mouse;
  zapper_reply(id);
}

// A failed allocation is an answer like any other: nothing may throw out of the command poll.
void cmd_headroom(int32_t id, const char*) {
  // kPrefix is the length of "report": with its quotes and colon, 1 + 6 + 1 + 1 = 9. It must
  // change together with that text.
  constexpr size_t kReport = 16384, kQuoted = 32760, kPrefix = 9;  // "report":
  char* report = static_cast<char*>(s_report_calloc(kReport, 1));
  char* reply = static_cast<char*>(s_report_calloc(kPrefix + kQuoted, 1));
  if (report && reply) {
    hr_report(report, kReport);
    // Copies no closing zero; the quoted report is written directly behind the prefix and ends the
    // string.
    std::memcpy(reply, "\"report\":", kPrefix);
    zeltra_json_quote(report, reply + kPrefix, kQuoted);
    cyc_tcp_ok(id, reply);
  } else {
    cyc_tcp_err(id, "measurement report allocation failed");
  }
  // Reached on both outcomes. If just one allocation succeeded it is released here, and std::free
  // ignores a null pointer. s_report_calloc must therefore return memory that std::free accepts.
  std::free(report);
  std::free(reply);
}

// Refuses every request whatever its arguments, so a caller gets a clear answer instead of
// silence.
void cmd_disk(int32_t id, const char*) { cyc_tcp_err(id, "disk: not a disk program"); }

void cmd_menu(int32_t id, const char* line) {
  if (!s_have_menu) {
    cyc_tcp_err(id, "menu: this window has no runtime menu");
    return;
  }
  // The position in this list is the code handed to cyc_ui_nav, for example 5 for "right", so the
  // order must not change on its own. The loop below has the length 7 written out.
  static const char* const kNav[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
  char nav[16] = "";
  int nav_code = -1;
  if (zeltra_json_str(line, "nav", nav, sizeof nav)) {
    for (int i = 0; i < 7; ++i)
      if (std::strcmp(nav, kNav[i]) == 0) nav_code = i;
    // An unknown nav is refused before open is looked at, so a bad request leaves the menu as it
    // was.
    if (nav_code < 0) {
      cyc_tcp_err(id, "menu: nav is toggle, back, up, down, left, right or accept");
      return;
    }
  }
  int32_t open = 0;
  // The request states the wanted condition but the menu can only be toggled, so it is toggled
  // only when the two differ. Sending open true twice leaves it open.
  if (zeltra_json_bool(line, "open", &open) && bool(open) != cyc_ui_menu_open()) cyc_ui_toggle_menu();
  // Runs after the open step, so one request can open the menu and move within it.
  if (nav_code >= 0) cyc_ui_nav(nav_code, 0);
  cyc_tcp_ok(id, cyc_ui_menu_open() ? "\"open\":true" : "\"open\":false");
}

// Never changes a setting; the arguments only decide which of the two errors is sent.
void cmd_hle(int32_t id, const char* line) {
  char axis[32] = "", value[16] = "";
  const bool both =
      zeltra_json_str(line, "axis", axis, sizeof axis) && zeltra_json_str(line, "value", value, sizeof value);
  cyc_tcp_err(id, both ? "hle: unknown axis" : "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
}

// A feature switched as the menu's mod page does: through the session's provider, committed for
// the image that plays, then the plugins are activated again.
void cmd_mod_feature(int32_t id, const char* line) {
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  // Both functions are called below and so must exist; the provider's error function is optional
  // and is tested where it is used.
  if (!p || !p->feature_enable || !p->commit) {
    cyc_tcp_err(id, "mod_feature: this program has no mod catalog");
    return;
  }
  char package[96] = "", feature[96] = "";
  int32_t enabled = 0;
  if (!zeltra_json_str(line, "package", package, sizeof package) ||
      !zeltra_json_str(line, "feature", feature, sizeof feature) || !zeltra_json_bool(line, "enabled", &enabled)) {
    cyc_tcp_err(id, "mod_feature: package, feature, enabled (true|false)");
    return;
  }
  // The commit runs only if the feature switch succeeded. When either fails, the reply is an error
  // and state_mods_changed is not reached.
  if (!p->feature_enable(p->user_data, package, feature, enabled ? 1 : 0) ||
      !p->commit(p->user_data, s_image.c_str())) {
    const char* error = p->error ? p->error(p->user_data) : nullptr;
    // Falls back to a general text when the provider gives no message or an empty one.
    cyc_tcp_err(id, error && *error ? error : "mod_feature: not applied");
    return;
  }
  state_mods_changed();
  cyc_tcp_ok(id, nullptr);
}

// Both state commands take one "path"; on success they answer as "ping" does, so the caller sees the frame.
bool state_file_command(int32_t id, const char* line, const char* name, bool (*apply)(const char*, char*, size_t)) {
  // The result tells the caller who answers. False means the error has already been sent for this
  // id, and nothing more may be sent; true means no reply has gone out and the caller owes one.
  char path[1024] = "";
  if (!zeltra_json_str(line, "path", path, sizeof path) || !path[0]) {
    cyc_tcp_err(id, (std::string(name) + ": path").c_str());
    return false;
  }
  char error[256] = "";
  if (!apply(path, error, sizeof error)) {
    cyc_tcp_err(id, error);
    return false;
  }
  return true;
}

void cmd_save_state(int32_t id, const char* line) {
  if (state_file_command(id, line, "save_state", cyc_state_save_file)) cmd_ping(id, line);
}

void cmd_load_state(int32_t id, const char* line) {
  if (!state_file_command(id, line, "load_state", cyc_state_load_file)) return;
  // Runs only after a successful load, and before the reply, so the frame number is read once the
  // follow-up work is done.
  state_loaded();
  cmd_ping(id, line);
}

void cmd_window_size(int32_t id, const char* line) {
  int32_t w = 0, h = 0;
  // Both sizes are required, and values outside the limits are refused, not clamped as in
  // hold_frames.
  if (!zeltra_json_long(line, "w", &w) || !zeltra_json_long(line, "h", &h) || w < 64 || w > 8192 || h < 60 ||
      h > 8192) {
    cyc_tcp_err(id, "window_size: w, h");
    return;
  }
  // Without a window there is nothing to resize, yet the request still succeeds.
  if (s_win) SDL_SetWindowSize(s_win, w, h);
  cyc_tcp_ok(id, nullptr);
}

void cmd_quit(int32_t id, const char*) {
  // Answered before the flag is cleared. Nothing is torn down here; clearing s_running only asks
  // the program to stop.
  cyc_tcp_ok(id, nullptr);
  s_running = false;
}

// Ties each command name to its handler and a help text. All handlers share one signature, so
// those without arguments leave the line unnamed. Every id is owed an answer: most handlers give
// it before returning, while step and the ui screenshot keep the id for later. A new command has
// to follow the same rule.
void register_commands() {
  cyc_tcp_register("ping", "liveness; the frame counter", cmd_ping);
  cyc_tcp_register("pause", "pause simulation/audio without opening a menu (offline)", cmd_pause);
  cyc_tcp_register("resume", "resume simulation/audio (offline)", cmd_resume);
  cyc_tcp_register("step", "advance a paused runtime by frames (offline)", cmd_step);
  cyc_tcp_register("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", cmd_zapper);
  cyc_tcp_register("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cmd_state);
  cyc_tcp_register("headroom", "cumulative device and guest cost counters", cmd_headroom);
  cyc_tcp_register("replay_report",
                   "one bug-report ZIP: the newest replay segments, the machine now, the picture; text (optional)",
                   cmd_replay_report);
  cyc_tcp_register("audio",
                   "the audio bridge: queued_ms, rates, pushed/pulled frames, underruns, overflow drops, concealed "
                   "stalls",
                   cmd_audio);
  cyc_tcp_register("key", "hold an SDL key through the bindings: name, frames", cmd_key);
  cyc_tcp_register("pad", "hold virtual game controller buttons: buttons (a+start), frames", cmd_pad);
  cyc_tcp_register("action", "hold an action: name (a..right, disk, menu, ...), player, frames", cmd_action);
  cyc_tcp_register("disk", "the drive: do press|choose|eject|insert, side", cmd_disk);
  cyc_tcp_register("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cmd_menu);
  cyc_tcp_register("hle", "an HLE axis as the menu sets it: axis, value on|off|default", cmd_hle);
  cyc_tcp_register("screenshot", "layer picture (the game) | ui (what the window presents), path", cmd_screenshot);
  cyc_tcp_register("read_ram", "CPU address space bytes: addr, len", cmd_read_ram);
  cyc_tcp_register("write_ram", "QA poke one RAM byte: addr, val", cmd_write_ram);
  cyc_tcp_register("cheat",
                   "QA cheat: text \"POKE|HOLD|HOLD_MAX|HOLD_MIN addr[-last] byte [IF addr op byte]\" or \"UNHOLD "
                   "addr|ALL\"; no text lists holds",
                   cmd_cheat);
  cyc_tcp_register("save_state", "write a save state (cyc_state): path", cmd_save_state);
  cyc_tcp_register("load_state", "load a save state: path", cmd_load_state);
  cyc_tcp_register("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cmd_video);
  cyc_tcp_register("window_size", "resize the window (Fit follows its drawable): w, h", cmd_window_size);
  cyc_tcp_register("mod_stats", "hook sites, isolated calls, compositor counts", cmd_mod_stats);
  cyc_tcp_register("mod_feature", "a Mods feature on/off as the menu does: package, feature, enabled", cmd_mod_feature);
  cyc_tcp_register("quit", "close the window (the disk save is written first)", cmd_quit);
}

}  // namespace cyc_win
