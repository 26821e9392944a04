// One iteration of the frame loop: commands, holds, events, input, the frame, sound, present and
// the wait for the next slot.

#include "window/game/cyc_sdl_state.h"

// Null turns the in-between log off; ib_present checks it before writing.
FILE* cyc_pacing_log_file = nullptr;

namespace cyc_win {

// Matches the callback shape of cyc_pace_clock; the context pointer is unused.
uint64_t clock_now(void*) { return counter(); }

// Sleeps relative to now; timer slack is set to 1 ns at start-up so the wake-up is close.
void clock_sleep(void*, uint64_t ticks) {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  // At a 1 GHz counter, 1,500,000,000 ticks become 1 s and 500,000,000 ns. The product fits 64
  // bits up to about 18.4 billion ticks, roughly 18 s at that rate, so this is for short waits.
  const uint64_t ns = ticks * 1000000000ull / freq;
  timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  // The remaining time is written back into ts, so a sleep cut short by a signal resumes for what
  // is left instead of starting over.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}

// Sleeps (SDL's delay, one millisecond short) and spins until the counter reaches due.
void sleep_until(uint64_t due) {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  uint64_t now = counter();
  if (now >= due) return;
  // With 5.4 ms left, ms is 5, the delay asks for 4 ms and the loop spins through the rest. Below
  // 2 ms it spins for the whole wait, since a delay could overshoot.
  const uint64_t ms = (due - now) * 1000 / freq;
  if (ms > 1) SDL_Delay(Uint32(ms - 1));
  while (counter() < due) {}
}

// Signed input lets the log show a moment before the slot's start as a negative offset.
double ticks_ms(int64_t ticks) { return double(ticks) * 1000.0 / double(SDL_GetPerformanceFrequency()); }

// Shows the pictures still queued in s_ib, each at start + index * step. It runs twice for a slot
// at most: run_iteration calls it with the slot's deadline, and run_frame_on_thread finishes what
// was put off. Returning at the deadline keeps s_ib for that second call, while leaving the loop
// clears it.
void ib_present(uint64_t deadline) {
  while (s_ib.step != 0) {
    const uint64_t offset = s_ib.index * s_ib.step;
    // No picture falls in the last half step, where it would crowd the next regular one. With a
    // period of 16.6 ms and a step of 4.17 ms, pictures 1 to 3 are shown at 4.17, 8.33 and 12.5
    // ms, and picture 4 ends the loop.
    if (offset + s_ib.step / 2 >= s_ib.period) break;
    uint64_t due = s_ib.start + offset;
    // Starts early by the measured drawing cost, so the picture appears near its due time. The
    // comparison keeps the unsigned value from wrapping.
    if (s_ib.cost < due) due -= s_ib.cost;
    const uint64_t now = counter();
    // A picture already late would start now rather than at due, so the later of the two is held
    // against the deadline.
    if ((now > due ? now : due) >= deadline) {
      if (cyc_pacing_log_file) std::fprintf(cyc_pacing_log_file, " [%llu later]", (unsigned long long)s_ib.index);
      return;
    }
    sleep_until(due);
    // The game gets the position within the period as a fraction, such as 0.25 for 4 ms of 16 ms,
    // before show() fetches and draws the picture.
    s_extras->between_picture(s_extras->user_data, double(offset) / double(s_ib.period));
    const uint64_t begin = counter();
    show();
    SDL_RenderPresent(s_ren);
    const uint64_t end = counter();
    if (cyc_pacing_log_file)
      std::fprintf(cyc_pacing_log_file, " [%llu at %+.2f shown %+.2f]", (unsigned long long)s_ib.index,
                   ticks_ms(int64_t(due - s_ib.start)), ticks_ms(int64_t(end - s_ib.start)));
    ++s_ib.index;
    // The sample is capped at half a step, so one slow present cannot drag the estimate far. The
    // first sample is taken whole and later ones weigh an eighth: a cost of 800 and a sample of
    // 1600 give (1600 + 5600) / 8 = 900.
    const uint64_t sample = end - begin < s_ib.step / 2 ? end - begin : s_ib.step / 2;
    s_ib.cost = s_ib.cost == 0 ? sample : (sample + 7 * s_ib.cost) / 8;
    if (!s_ib.active) break;
  }
  s_ib = InBetween{};
}

// The game offers in-between pictures (the wait runs them).
bool between_offered() { return s_extras && s_extras->between_picture && s_extras->between_count > 0; }

// Runs one frame for each post of s_emu_go and answers with s_emu_done. The quit flag is read
// after waking, so stopping needs a post as well.
int emu_main(void*) {
  cyc_affinity_pin(1);
  for (;;) {
    SDL_SemWait(s_emu_go);
    if (SDL_AtomicGet(&s_emu_quit)) return 0;
    cyc_run_frame();
    SDL_SemPost(s_emu_done);
  }
}

// Runs the frame on the emulation thread while the main thread presents the rest of the
// in-between pictures; false when the thread cannot be had (the caller runs the frame itself).
bool run_frame_on_thread() {
  // Copied while no frame is running, because show() draws the crosshair during the frame and must
  // not read the gun's live state then.
  cyc_zapper_state(&s_present_zapper);
  if (!s_emu_thread) {
    // A failed set-up is remembered, so it is not tried again for later frames.
    if (s_emu_failed) return false;
    s_emu_go = SDL_CreateSemaphore(0);
    s_emu_done = SDL_CreateSemaphore(0);
    if (s_emu_go && s_emu_done) {
      cyc_affinity_pin(0);
      SDL_AtomicSet(&s_emu_quit, 0);
      s_emu_thread = SDL_CreateThread(emu_main, "nes-emulation", nullptr);
    }
    if (!s_emu_thread) {
      if (s_emu_go) SDL_DestroySemaphore(s_emu_go);
      if (s_emu_done) SDL_DestroySemaphore(s_emu_done);
      s_emu_go = s_emu_done = nullptr;
      s_emu_failed = true;
      return false;
    }
  }
  // From this post until s_emu_done is taken, the machine belongs to the other thread.
  // s_emu_frame_active tells show() to use the gun snapshot meanwhile. The deadline of ~0 means no
  // leftover picture is put off again, and the final wait makes the call return only after the
  // frame is complete.
  SDL_SemPost(s_emu_go);
  s_emu_frame_active = true;
  ib_present(~0ull);
  SDL_SemWait(s_emu_done);
  s_emu_frame_active = false;
  return true;
}

// The flag is set before the post, so the woken thread sees it and returns. A frame still in
// progress finishes first. The semaphores are destroyed only after the join, and the cleared
// handles let run_frame_on_thread start a new thread later.
void stop_emulation_thread() {
  if (!s_emu_thread) return;
  SDL_AtomicSet(&s_emu_quit, 1);
  SDL_SemPost(s_emu_go);
  SDL_WaitThread(s_emu_thread, nullptr);
  s_emu_thread = nullptr;
  SDL_DestroySemaphore(s_emu_go);
  SDL_DestroySemaphore(s_emu_done);
  s_emu_go = s_emu_done = nullptr;
}

// The player (0 or 1) whose controller sent a controller-axis event; -1 when none.
int axis_player(const SDL_Event& e) {
  // Evaluates the bindings afresh to learn which pad each player currently uses. The event carries
  // a joystick instance ID, not an index into s_pads, so the IDs have to be compared.
  cyc_input_sample sample;
  cyc_input_result in{};
  read_frame(&sample);
  cyc_input_eval(&s_set.bindings, &sample, &in);
  for (int p = 0; p < 2; ++p) {
    const int pad = in.pad_index[p];
    if (pad < 0 || pad >= s_pad_count) continue;
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s_pads[pad])) == e.caxis.which) return p;
  }
  return -1;
}

// Menu navigation from keys and pad buttons; the menu shortcut's own key or button toggles instead.
void menu_nav(const SDL_Event& e) {
  // Codes 2 to 5 are up, down, left and right; 6 comes from Return, Space and A, and 1 from
  // Escape, Backspace and B. Escape is left out when it is the menu shortcut, since run_iteration
  // toggles the menu for it and one press would act twice.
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

// Keeps the Enter of an Alt+Enter chord away from the menu and the session. Timed holds of Alt
// count too, and s_fullscreen_chord covers the release of Enter after Alt has already been lifted.
bool drop_enter(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
  const SDL_Scancode sc = e.key.keysym.scancode;
  if (sc != SDL_SCANCODE_RETURN && sc != SDL_SCANCODE_KP_ENTER) return false;
  const bool alt = (SDL_GetModState() & KMOD_ALT) || s_key_hold[SDL_SCANCODE_LALT] || s_key_hold[SDL_SCANCODE_RALT];
  return alt || s_fullscreen_chord;
}

// L carries what must survive between iterations: earlier shortcut states, input suppression, the
// pacer and timestamps. Events, drawing and waiting go on while the menu is open or the game is
// paused; only the frame itself is skipped.
void run_iteration(Loop& L) {
  cyc_state_ui_configure(s_set.rewind, s_set.rewind_depth, s_set.rewind_interval);
  // Virtual controller script.
  if (s_vpad_joy && s_vpad_next < s_vpad_count && s_vpad[s_vpad_next].frame <= s_frames_done) {
    // Steps that are due are applied in order, so the last one stands. At frame 120, steps for
    // frames 100 and 118 leave the controller as step 118 describes.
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
    // Holds count down before input is sampled: a value of 3 is seen as down at 2 and at 1, then
    // released at 0. The pushed KEYUP is handled by the event loop below in this same iteration.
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
  // Taken before events are handled, so the shortcut code can tell whether an event has just
  // closed the menu.
  const bool menu_during_events = s_have_menu && cyc_ui_menu_open();
  while (SDL_PollEvent(&e)) {
    if (drop_enter(e)) continue;
    cyc_ui_process_event(&e);
    // Removals reach the session even with the menu open or the game paused. Other events go
    // either to the menu or to the running game, and are withheld from both during a pause.
    if (e.type == SDL_CONTROLLERDEVICEREMOVED)
      cyc_session_event(&e, -1);
    else if (s_have_menu && cyc_ui_menu_open())
      menu_nav(e);
    else if (!s_review_paused && !unfocused_pause)
      cyc_session_event(&e, e.type == SDL_CONTROLLERAXISMOTION ? axis_player(e) : -1);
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
        // Clearing s_shader_tried makes show() build the shader again; without that it would stay
        // off for the rest of the run.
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
  // The first eight holds belong to player 0 and the next eight to player 1, highest bit first:
  // hold 9 sets 0x40 in pads[1].
  for (int i = 0; i < 16; ++i)
    if (s_act_hold[i] > 0) in.pads[i / 8] |= uint8_t(0x80 >> (i % 8));
  for (int i = 0; i < 4; ++i)
    if (s_game_hold[i] > 0) in.game_buttons[i / 2] |= 1 << (i % 2);
  for (int i = 0; i < CYC_SHORTCUTS; ++i)
    if (s_sc_hold[i] > 0) in.shortcuts[i] = 1;
  bool fired[CYC_SHORTCUTS];
  for (int i = 0; i < CYC_SHORTCUTS; ++i) {
    // A shortcut fires on the iteration where it goes down and not again until it has been
    // released. Fast-forward below reads the held state instead.
    fired[i] = in.shortcuts[i] && !L.prev_shortcuts[i];
    L.prev_shortcuts[i] = in.shortcuts[i];
  }
  if (fired[CYC_SHORTCUT_DISK] && s_fds) cyc_host_disk_press(SDL_GetTicks64(), s_frames_done);
  // If an event closed the menu during this iteration, the same press must not open it again. A
  // menu that is still open, or that was closed before the events, is toggled normally.
  if (s_have_menu && fired[CYC_SHORTCUT_MENU] && (!menu_during_events || cyc_ui_menu_open())) {
    cyc_ui_toggle_menu();
    std::printf("[cyc ui] f=%ld menu %s\n", s_frames_done, cyc_ui_menu_open() ? "open" : "closed");
    std::fflush(stdout);
  }
  if (fired[CYC_SHORTCUT_FULLSCREEN]) {
    // Either fullscreen mode, 1 or 2, goes back to windowed; windowed goes to mode 1.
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
    if (write_png(name, pixels, w, h)) {
      std::printf("saved %s\n", name);
      std::fflush(stdout);
    }
  }
  const bool fast = in.shortcuts[CYC_SHORTCUT_FAST_FORWARD] != 0;
  const bool menu_open = cyc_ui_menu_open();
  // The button or trigger that closed the menu may still be down, so both are ignored until they
  // have been let go.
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

  // During a review pause a frame runs only while steps are left.
  const bool run = !idle && (!s_review_paused || s_review_steps > 0);
  bool push = false;
  bool unpaced = false;
  if (run) {
    // A window input script ("--window-input") replaces the live input.
    cyc_host_window_replay(s_frames_done, in.pads, 2);
    uint32_t scripted[2] = {uint32_t(in.game_buttons[0]), uint32_t(in.game_buttons[1])};
    cyc_host_window_game_input(scripted, 2);
    in.game_buttons[0] = int32_t(scripted[0]);
    in.game_buttons[1] = int32_t(scripted[1]);
    // Input stays blank until one frame finds it fully released, scripted input included, since
    // that has already been merged in.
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
    // The session gets the pads before the controllers are set, so anything it writes there is
    // what the machine receives.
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
        // An aim of -1 also keeps show() from drawing a crosshair.
        s_aim_x = s_aim_y = -1;
      } else {
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(s_ren, mx, my, &lx, &ly);
        int w, h;
        // Must precede picture_origin, which depends on the picture source that current_picture
        // records.
        current_picture(&w, &h);
        cyc_zapper_point(lx, ly, w, h, picture_origin(w), &x, &y, &s_aim_x, &s_aim_y);
      }
      cyc_set_zapper(x, y, trigger ? 1 : 0);
    }
    cyc_cheat_frame(s_frames_done);
    cyc_replay_set_policy(s_extras && s_extras->view_mode ? uint32_t(s_extras->view_mode(s_extras->user_data)) : 0);
    cyc_replay_frame_begin(live, reinterpret_cast<const uint8_t*>(&gun), pads);
    // Sound is reported as unobserved only when it is switched off or paused and the session has
    // no consumer for it either.
    cyc_audio_output_unobserved(1, s_set.audio && !s_review_paused ? false : !cyc_session_audio_consumers());
    L.frame_start = counter();
    cyc_picture_unobserved(1, 0);
    cyc_session_frame_begin();
    // In-between pictures left over from the last wait are shown while the frame runs.
    const bool threaded = s_ib.active && s_extras && s_extras->picture && s_extras->between_picture &&
                          s_extras->between_count > 0 && s_extras->between_enabled && !fast && !s_uncapped;
    // The short circuit runs the frame exactly once: on the thread when leftovers are waiting and
    // a thread can be had, otherwise here.
    if (!threaded || !run_frame_on_thread()) cyc_run_frame();
    s_ib = InBetween{};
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
    if (s_fds) unpaced = cyc_host_frame_unpaced();
    push = !fast && !unpaced && s_audio_dev && !s_review_paused && s_set.audio;
  }
  // Queued sound is dropped as soon as pushing stops, so stale samples are not heard on resuming.
  if (!run || !push) audio_reset_if_fed();
  // The sound unit's ring is drained whether or not the sound is heard.
  static int16_t block[4096];
  for (uint32_t n; (n = cyc_audio_read(block, 4096)) > 0;) {
    s_audio_produced += n;
    // The session gets the samples before the volume is applied, so the volume setting affects
    // only the speakers.
    cyc_session_audio_mix(block, n, s_audio_rate);
    if (!push) continue;
    s_audio_queued += n;
    // The product is formed in 32 bits, where -32768 at volume 50 gives -1638400 and then -16384;
    // 16 bits could not hold it.
    if (s_set.volume < 100)
      for (uint32_t i = 0; i < n; ++i) block[i] = int16_t(int32_t(block[i]) * s_set.volume / 100);
    // Samples, s_audio_fed and the push time change under one lock, so the callback cannot see new
    // samples with an old time and report a stall.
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
  // A disk-system frame that runs unpaced counts as fast-forwarded.
  const bool quick = fast || unpaced;
  uint64_t now = counter();
  bool present = true;
  // A synchronized present would hold a fast-forwarded loop to the display's rate, so sync is
  // switched off, or the picture is skipped when that cannot be done.
  if (quick || s_uncapped) {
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
  const uint64_t A = L.pacer.anchor;
  const uint64_t freq = L.pacer.frequency;
  // A frame a full period late skips its picture to catch up, but not once six periods have gone
  // by without one. With a 16 ms period, the picture is forced from 96 ms on. The first comparison
  // guards the unsigned subtraction.
  if (s_vsync_active && run && now >= A && now - A >= P && now - L.last_present < 6 * P) present = false;
  // Unpaced frames show at most one picture per period.
  if (unpaced && now - L.last_present < P) present = false;
  if (present) {
    const uint64_t start = counter();
    show();
    // The dump reads the back buffer, whose contents are undefined after a present, so it has to
    // come between show() and SDL_RenderPresent.
    if (s_present_out && s_present_every > 0 && L.iteration % uint64_t(s_present_every) == 0) present_dump();
    // The hold may not reach past four fifths of the slot, 13.3 ms of a 16.6 ms period, which
    // leaves time for the in-between pictures and the wait.
    const uint64_t lead = A + P * 4 / 5;
    if (s_pic_due > lead) s_pic_due = lead;
    if (s_extras && s_extras->between_enabled && s_extras->between_count > 0 && !s_vsync_active && !quick && !idle) {
      // The regular picture keeps its distance from the last in-between one.
      const uint64_t t = counter();
      if (s_pic_due && s_pic_due < A + P && t < s_pic_due && s_pic_due - t < P / 2) sleep_until(s_pic_due);
      const uint64_t before = counter();
      SDL_RenderPresent(s_ren);
      L.last_present = counter();
      // The next regular picture is due one period later, less a five-thousandth of a second (0.2
      // ms).
      s_pic_due = before + (P - freq / 5000);
    } else {
      SDL_RenderPresent(s_ren);
      L.last_present = counter();
      s_pic_due = 0;
    }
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
  if (quick || s_uncapped) {
    cyc_pacer_wait(&L.pacer, &clock, true);
    return;
  }
  s_ib = InBetween{};
  // Fixed before the anchor may move below, so shifting the start does not lengthen the slot.
  const uint64_t deadline = L.pacer.anchor + P;
  if (between_offered() && !idle && !unpaced && counter() < deadline) {
    // With vertical sync the pictures run from the slot's start; without it from the last
    // present, when that lies within the slot.
    bool start = true;
    if (!s_vsync_active) {
      start = L.pacer.anchor <= L.last_present;
      if (start) L.pacer.anchor = L.last_present;
    }
    if (start) {
      // Index 1 is the first in-between picture, as the regular one stands at offset 0. With a
      // frequency of 1,000,000,000 and a count of 240 the step is 4,166,666 ticks; between_offered
      // has ruled out a count of zero.
      s_ib = InBetween{true, L.pacer.anchor, freq / uint64_t(s_extras->between_count), P, 1, 0};
      ib_present(deadline);
    }
  }
  cyc_pacer_wait_until(&L.pacer, &clock, deadline);
}

}  // namespace cyc_win
