// One iteration of the frame loop: commands, holds, events, input, the frame, sound, present and
// the wait for the next slot.

#include "window/game/cyc_sdl_state.h"

namespace cyc_win {

// --- the frame loop --------------------------------------------------------------------------------


uint64_t clock_now(void*) { return counter(); }

// Sleeps relative to now; timer slack is set to 1 ns at start-up so the wake-up is close.
void clock_sleep(void*, uint64_t ticks) {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t ns = ticks * 1000000000ull / freq;
  timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}

// Menu navigation from keys and pad buttons; the menu shortcut's own key or button toggles instead.
void menu_nav(const SDL_Event& e) {
  const cyc_binding& menu = s_set.bindings.shortcuts[CYC_SHORTCUT_MENU];
  if (e.type == SDL_KEYDOWN) {
    const SDL_Scancode sc = e.key.keysym.scancode;
    int code = -1;
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER)
      code = 6;
    else if (sc == SDL_SCANCODE_ESCAPE && menu.key != SDL_SCANCODE_ESCAPE)
      code = 1;
    else if (sc == SDL_SCANCODE_BACKSPACE)
      code = 1;
    else if (sc == SDL_SCANCODE_UP)
      code = 2;
    else if (sc == SDL_SCANCODE_DOWN)
      code = 3;
    else if (sc == SDL_SCANCODE_LEFT)
      code = 4;
    else if (sc == SDL_SCANCODE_RIGHT)
      code = 5;
    if (code >= 0) cyc_ui_nav(code, e.key.repeat ? 1 : 0);
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN && int(e.cbutton.button) + 1 != menu.pad) {
    static const int codes[][2] = {{SDL_CONTROLLER_BUTTON_A, 6},         {SDL_CONTROLLER_BUTTON_B, 1},
                                   {SDL_CONTROLLER_BUTTON_DPAD_UP, 2},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3},
                                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 4}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5}};
    for (const auto& c : codes)
      if (e.cbutton.button == c[0]) cyc_ui_nav(c[1], 0);
  }
}

bool drop_enter(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
  const SDL_Scancode sc = e.key.keysym.scancode;
  if (sc != SDL_SCANCODE_RETURN && sc != SDL_SCANCODE_KP_ENTER) return false;
  const bool alt = (SDL_GetModState() & KMOD_ALT) || s_key_hold[SDL_SCANCODE_LALT] || s_key_hold[SDL_SCANCODE_RALT];
  return alt || s_fullscreen_chord;
}

void run_iteration(Loop& L) {
  cyc_state_ui_configure(s_set.rewind, s_set.rewind_depth, s_set.rewind_interval);
  // Virtual controller script.
  if (s_vpad_joy && s_vpad_next < s_vpad_count && s_vpad[s_vpad_next].frame <= s_frames_done) {
    while (s_vpad_next < s_vpad_count && s_vpad[s_vpad_next].frame <= s_frames_done) {
      const cyc_vpad_step& st = s_vpad[s_vpad_next++];
      for (int b = 0; b < 21; ++b) SDL_JoystickSetVirtualButton(s_vpad_joy, b, (st.buttons >> b) & 1);
      for (int a = 0; a < 6; ++a) SDL_JoystickSetVirtualAxis(s_vpad_joy, a, st.axes[a]);
    }
    std::printf("[cyc input] f=%ld virtual controller step %d\n", s_frames_done, s_vpad_next);
    std::fflush(stdout);
  }
  cyc_tcp_poll();
  // Holds.
  for (int sc = 0; sc < 512; ++sc) {
    if (s_key_hold[sc] > 0 && --s_key_hold[sc] == 0) {
      SDL_Event e{};
      e.type = SDL_KEYUP;
      e.key.state = SDL_RELEASED;
      e.key.keysym.scancode = SDL_Scancode(sc);
      e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
      e.key.windowID = SDL_GetWindowID(s_win);
      SDL_PushEvent(&e);
    }
  }
  for (int b = 0; b < 21; ++b)
    if (s_pad_hold[b] > 0 && --s_pad_hold[b] == 0 && s_vpad_joy) SDL_JoystickSetVirtualButton(s_vpad_joy, b, 0);
  for (auto& h : s_act_hold)
    if (h > 0) --h;
  for (auto& h : s_game_hold)
    if (h > 0) --h;
  for (auto& h : s_sc_hold)
    if (h > 0) --h;

  // Events.
  const bool unfocused_pause = s_pause_unfocused && !s_hidden && !(SDL_GetWindowFlags(s_win) & SDL_WINDOW_INPUT_FOCUS);
  SDL_Event e;
  const bool menu_during_events = s_have_menu && cyc_ui_menu_open();
  while (SDL_PollEvent(&e)) {
    if (drop_enter(e)) continue;
    cyc_ui_process_event(&e);
    if (e.type == SDL_CONTROLLERDEVICEREMOVED)
      cyc_session_event(&e, -1);
    else if (s_have_menu && cyc_ui_menu_open())
      menu_nav(e);
    else if (!s_review_paused && !unfocused_pause)
      cyc_session_event(&e, -1);
    switch (e.type) {
      case SDL_QUIT:
        s_running = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          int w, h;
          SDL_GetRendererOutputSize(s_ren, &w, &h);
          apply_picture_scale();
          cyc_video_window_resized(w, h);
        } else if ((e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
                   s_pointer_hidden) {
          SDL_ShowCursor(SDL_ENABLE);
          s_pointer_hidden = false;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        open_pads();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        cyc_shader_destroy(s_shader, e.type == SDL_RENDER_DEVICE_RESET ? 1 : 0);
        s_shader = nullptr;
        s_shader_tried = false;
        break;
      default:
        break;
    }
  }

  cyc_input_sample sample;
  cyc_input_result in{};
  read_frame(&sample);
  cyc_input_eval(&s_set.bindings, &sample, &in);
  for (int i = 0; i < 16; ++i)
    if (s_act_hold[i] > 0) in.pads[i / 8] |= uint8_t(0x80 >> (i % 8));
  for (int i = 0; i < 4; ++i)
    if (s_game_hold[i] > 0) in.game_buttons[i / 2] |= 1 << (i % 2);
  for (int i = 0; i < CYC_SHORTCUTS; ++i)
    if (s_sc_hold[i] > 0) in.shortcuts[i] = 1;
  bool fired[CYC_SHORTCUTS];
  for (int i = 0; i < CYC_SHORTCUTS; ++i) {
    fired[i] = in.shortcuts[i] && !L.prev_shortcuts[i];
    L.prev_shortcuts[i] = in.shortcuts[i];
  }
  if (fired[CYC_SHORTCUT_DISK] && s_fds) cyc_host_disk_press(SDL_GetTicks64(), s_frames_done);
  if (s_have_menu && fired[CYC_SHORTCUT_MENU] && (!menu_during_events || cyc_ui_menu_open())) {
    cyc_ui_toggle_menu();
    std::printf("[cyc ui] f=%ld menu %s\n", s_frames_done, cyc_ui_menu_open() ? "open" : "closed");
    std::fflush(stdout);
  }
  if (fired[CYC_SHORTCUT_FULLSCREEN]) {
    s_set.fullscreen = s_set.fullscreen == 0 ? 1 : 0;
    apply_settings();
    save_settings();
  }
  if (s_have_menu && (fired[CYC_SHORTCUT_STATE_MENU] || fired[CYC_SHORTCUT_REWIND])) {
    int w, h;
    const uint32_t* pixels = current_picture(&w, &h);
    cyc_state_ui_picture(pixels, w, h);
    cyc_ui_open_states(fired[CYC_SHORTCUT_REWIND] ? 1 : 0);
  }
  if (fired[CYC_SHORTCUT_SCREENSHOT]) {
    char name[32];
    std::snprintf(name, sizeof name, "cyc_shot_%04u.png", L.shot_counter++);
    int w, h;
    const uint32_t* pixels = current_picture(&w, &h);
    if (write_png(name, pixels, w, h)) std::printf("saved %s\n", name);
  }
  const bool fast = in.shortcuts[CYC_SHORTCUT_FAST_FORWARD] != 0;
  const bool menu_open = cyc_ui_menu_open();
  if (L.menu_was_open && !menu_open) {
    s_zapper_release = true;
    L.suppress = true;
  }
  L.menu_was_open = menu_open;
  bool idle = menu_open || unfocused_pause;
  if (menu_open) audio_reset_if_fed();
  cyc_disk_toast disk_toast{};
  if (s_fds && cyc_disk_action_toast(cyc_host_disk_action(), SDL_GetTicks64(), &disk_toast)) {
    char title[64], body[256];
    cyc_disk_toast_text(cyc_host_disk_action(), &disk_toast, title, sizeof title, body, sizeof body);
    cyc_ui_set_toast(title, body);
  } else {
    cyc_ui_set_toast(SDL_GetTicks64() < s_note_until ? s_note_title : nullptr,
                     SDL_GetTicks64() < s_note_until ? s_note_body : nullptr);
  }

  const bool run = !idle && (!s_review_paused || s_review_steps > 0);
  bool push = false;
  if (run) {
    // A window input script ("--window-input") replaces the live input.
    cyc_host_window_replay(s_frames_done, in.pads, 2);
    uint32_t scripted[2] = {uint32_t(in.game_buttons[0]), uint32_t(in.game_buttons[1])};
    cyc_host_window_game_input(scripted, 2);
    in.game_buttons[0] = int32_t(scripted[0]);
    in.game_buttons[1] = int32_t(scripted[1]);
    if (L.suppress) {
      const bool any = in.pads[0] || in.pads[1] || in.game_buttons[0] || in.game_buttons[1];
      if (any) {
        in.pads[0] = in.pads[1] = 0;
        in.game_buttons[0] = in.game_buttons[1] = 0;
      } else {
        L.suppress = false;
      }
    }
    uint8_t pads[4] = {cyc_chat_frame(in.pads[0]), in.pads[1], 0, 0};
    pads[2] = pads[0];
    pads[3] = pads[1];
    const uint64_t now_ms = SDL_GetTicks64();
    cyc_host_disk_frame(now_ms, s_frames_done);
    const uint8_t live[2] = {pads[0], pads[1]};  // what the recorder calls the player's input
    cyc_session_logical_input(pads, 2);
    uint32_t words[2] = {uint32_t(in.game_buttons[0]), uint32_t(in.game_buttons[1])};
    cyc_session_game_input(words, 2);
    cyc_session_input(pads);
    cyc_set_controller(0, pads[0]);
    cyc_set_controller(1, pads[1]);
    // Light gun from the mouse unless a command steers it.
    cyc_zapper_info gun{};
    cyc_zapper_state(&gun);
    if (gun.port != 0 && !s_zapper_override) {
      int mx = 0, my = 0;
      const Uint32 mb = SDL_GetMouseState(&mx, &my);
      bool trigger = (mb & SDL_BUTTON_LMASK) != 0;
      if (s_zapper_release) {
        if (!trigger) s_zapper_release = false;
        trigger = false;
      }
      int x = -1, y = -1;
      if (!s_set.zapper_mouse || SDL_GetMouseFocus() != s_win) {
        trigger = false;
        s_aim_x = s_aim_y = -1;
      } else {
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(s_ren, mx, my, &lx, &ly);
        int w, h;
        current_picture(&w, &h);
        cyc_zapper_point(lx, ly, w, h, w / 2 - 128, &x, &y, &s_aim_x, &s_aim_y);
      }
      cyc_set_zapper(x, y, trigger ? 1 : 0);
    }
    cyc_cheat_frame(s_frames_done);
    cyc_replay_set_policy(s_extras && s_extras->view_mode ? uint32_t(s_extras->view_mode(s_extras->user_data)) : 0);
    cyc_replay_frame_begin(live, reinterpret_cast<const uint8_t*>(&gun), pads);
    cyc_audio_output_unobserved(1, s_set.audio && !s_review_paused ? false : !cyc_session_audio_consumers());
    L.frame_start = counter();
    cyc_picture_unobserved(1, 0);
    cyc_session_frame_begin();
    cyc_run_frame();
    L.emu_done = counter();
    cyc_session_frame_end();
    L.extras_done = counter();
    cyc_replay_frame_end();
    ++s_frames_done;
    cyc_host_frame_done();
    if (s_review_paused && s_review_steps > 0) --s_review_steps;
    if (s_have_menu) {
      if (cyc_state_ui_capture_due(int(s_frames_done))) {
        int w, h;
        const uint32_t* pixels = current_picture(&w, &h);
        cyc_state_ui_picture(pixels, w, h);
      }
      cyc_state_ui_frame(int(s_frames_done));
    }
    push = !fast && s_audio_dev && !s_review_paused && s_set.audio;
  }
  if (!run || !push) audio_reset_if_fed();
  // The sound unit's ring is drained whether or not the sound is heard.
  static int16_t block[4096];
  for (uint32_t n; (n = cyc_audio_read(block, 4096)) > 0;) {
    s_audio_produced += n;
    cyc_session_audio_mix(block, n, s_audio_rate);
    if (!push) continue;
    s_audio_queued += n;
    if (s_set.volume < 100)
      for (uint32_t i = 0; i < n; ++i) block[i] = int16_t(int32_t(block[i]) * s_set.volume / 100);
    SDL_LockAudioDevice(s_audio_dev);
    zeltra_audio_push(s_audio_bridge, block, n);
    s_audio_fed = true;
    s_audio_last_push = counter();
    SDL_UnlockAudioDevice(s_audio_dev);
  }
  if (s_review_step_id >= 0 && s_review_steps == 0) {
    reply_frame_paused(s_review_step_id);
    s_review_step_id = -1;
  }

  // Present.
  uint64_t now = counter();
  bool present = true;
  if (fast || s_uncapped) {
    if (s_vsync_active) {
      if (s_vsync_supported && SDL_RenderSetVSync(s_ren, 0) == 0)
        s_vsync_active = false;
      else
        present = false;
    }
  } else if (s_vsync_supported && bool(s_set.vsync) != s_vsync_active) {
    if (SDL_RenderSetVSync(s_ren, s_set.vsync ? 1 : 0) == 0) s_vsync_active = s_set.vsync != 0;
  }
  const uint64_t P = L.pacer.period;
  if (s_vsync_active && run && now >= L.pacer.anchor && now - L.pacer.anchor >= P && now - L.last_present < 6 * P)
    present = false;
  if (present) {
    const uint64_t start = counter();
    show();
    if (s_present_out && s_present_every > 0 && L.iteration % uint64_t(s_present_every) == 0) present_dump();
    SDL_RenderPresent(s_ren);
    L.last_present = counter();
    if (L.pacing_log) {
      const double f = double(SDL_GetPerformanceFrequency());
      const auto ms = [f](uint64_t from, uint64_t to) { return double(to - from) * 1000.0 / f; };
      std::fprintf(L.pacing_log,
                   "\n%ld frame: work %.2f present %.2f vsync %d (late %.2f emu+ib %.2f extras %.2f draw+hold %.2f) |",
                   s_frames_done, ms(L.pacer.anchor, start), ms(start, L.last_present), s_vsync_active ? 1 : 0,
                   ms(L.pacer.anchor, L.frame_start), ms(L.frame_start, L.emu_done), ms(L.emu_done, L.extras_done),
                   ms(L.extras_done, start));
      std::fflush(L.pacing_log);
    }
  }
  // A width change asked for during the frame takes effect now.
  cyc_video_apply_pending();
  ++L.iteration;
  if (s_exit_after >= 0 && s_frames_done >= s_exit_after) s_running = false;
  if (L.pacing_csv)
    std::fprintf(L.pacing_csv, "%ld,%llu,%llu\n", s_frames_done, (unsigned long long)counter(),
                 (unsigned long long)L.last_present);
  const cyc_pace_clock clock{nullptr, clock_now, clock_sleep};
  cyc_pacer_wait(&L.pacer, &clock, fast || s_uncapped);
}


}  // namespace cyc_win
