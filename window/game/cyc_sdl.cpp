// The game window: its options and pre-launch step, start-up and shutdown. The frame loop,
// presentation, commands and glue live in the other cyc_sdl_*.cpp files.

#include "host/cyc_display.h"
#include "launcher/shell/launcher_services.h"
#include "util/atomic_file.h"
#include "window/game/cyc_sdl_state.h"

// Opens the launcher whatever the settings or the environment say. The pre-launch step clears it
// just before the launcher opens, so one request counts once.
bool cyc_sdl_force_launcher = false;

namespace {
int32_t s_launcher_option = 0;  // the launcher's own option: 1 show it, 2 skip it
}  // namespace

// Option 1 becomes a forced launcher at once. Option 2 is only remembered, and the pre-launch step
// weighs it against the saved skip setting.
int cyc_sdl_launcher_options(int* argc, char** argv) {
  s_launcher_option = zeltra_launcher_parse_cli_args(argc, argv);
  if (s_launcher_option == 1) cyc_sdl_force_launcher = true;
  return s_launcher_option;
}

namespace cyc_win {

// A message box blocks until somebody closes it. In a hidden run, or with a video driver that
// shows nothing, nobody could, and the program would hang.
bool boxes_allowed() {
  if (s_hidden) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0));
}

// Works before SDL_Init too, which the pre-launch step relies on for its mod errors. False means
// that no box was shown.
bool show_box(const char* title, const char* text) {
  if (!boxes_allowed()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

// The format must hold exactly one %s, which receives what. The message is cut to 511 characters,
// and the result 1 is passed on by cyc_sdl_main as its own.
int start_error(const char* format, const char* what) {
  char text[512];
  std::snprintf(text, sizeof text, format, what);
  cyc_diagnostics_error("%s\n", text);
  cyc_diagnostics_note("error title=%s text=%s", "Cannot start game", text);
  show_box("Cannot start game", text);
  return 1;
}

}  // namespace cyc_win

using namespace cyc_win;

// Stores one option for the later steps; unknown names are ignored. The virtual pad and mods paths
// are kept as pointers, so the argument strings must outlive the run, while the config path is
// copied. Numbers go through atol, so text that is no number reads as 0.
void cyc_sdl_option(const char* name, const char* value) {
  const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("--virtual-pad"))
    s_vpad_path = value;
  else if (is("--mods-root"))
    s_mods_root = value;
  else if (is("--exit-after"))
    s_exit_after = int32_t(std::atol(value));
  else if (is("--config"))
    s_set_path = value;
  else if (is("--tcp"))
    s_tcp_port = int32_t(std::atol(value));
  else if (is("--hidden")) {
    s_hidden = true;
    // SDL drops controller input while no window of the program has the focus, and a hidden window
    // does not get it.
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  } else if (is("--uncapped"))
    s_uncapped = true;
  else if (is("--pause-unfocused"))
    s_pause_unfocused = true;
  else if (is("--paused"))
    s_review_paused = true;
}

void cyc_sdl_image_path(const char* path) { s_image = path ? path : ""; }

// Prefix and interval are valid together or not at all: a prefix with an interval of 0 stores null
// and 0, which turns the output off.
void cyc_sdl_present_out(const char* prefix, int every) {
  s_present_out = prefix && every > 0 ? prefix : nullptr;
  s_present_every = prefix && every > 0 ? every : 0;
}

bool cyc_sdl_error_box(const char* title, const char* text) {
  cyc_diagnostics_note("error title=%s text=%s", title, text);
  return show_box(title, text);
}

// Runs before cyc_sdl_main and prepares settings, mods and the image. 0 means go on, 2 is a
// refused argument or failed preparation, and another value is the launcher's own result.
// image_path may be changed by the launcher. The BIOS path handed out is null when none is set;
// otherwise it points into s_set and changes with it.
int cyc_sdl_prelaunch(const char** image_path, const char* fds_bios, int16_t* fds_mode, const char** fds_bios_out) {
  s_extras = cyc_session_extras();
  // Paths are kept whole; one the system could not open anyway is refused here.
  if (s_set_path.size() > kMaxPath) {
    std::fprintf(stderr, "--config: the path is longer than %zu characters\n", kMaxPath);
    return 2;
  }
  if (*image_path && std::strlen(*image_path) > kMaxPath) {
    std::fprintf(stderr, "the image path is longer than %zu characters\n", kMaxPath);
    return 2;
  }
  if (s_set_path.empty()) s_set_path = cyc_settings_default_path();
  const cyc_binding_profile* profile =
      s_extras ? static_cast<const cyc_binding_profile*>(s_extras->bindings_profile) : nullptr;
  // The sources are layered: plain defaults, then the game's bindings, then the settings file.
  cyc_settings_default(&s_set);
  cyc_bindings_profile(&s_set.bindings, profile);
  const bool loaded = cyc_settings_load(&s_set, s_set_path.c_str(), stderr, &GAME_KEYS) == 1;
  cyc_settings_profile(&s_set, profile);
  {
    // keybinds.ini is read into a separate copy, and only its two light-gun settings are taken
    // over, bit 1 for the mouse and bit 2 for the crosshair. The main file wins: if it gave 1 and
    // keybinds.ini gave 3, only the crosshair value is taken.
    cyc_settings scratch;
    cyc_settings_default(&scratch);
    if (cyc_settings_load(&scratch, cyc_settings_beside_program("keybinds.ini"), nullptr, nullptr) == 1) {
      if (!(s_set.zapper_given & 1) && (scratch.zapper_given & 1)) s_set.zapper_mouse = scratch.zapper_mouse;
      if (!(s_set.zapper_given & 2) && (scratch.zapper_given & 2)) s_set.zapper_crosshair = scratch.zapper_crosshair;
    }
  }
  // A first run writes its settings file here, after the light-gun values were merged, so that
  // they are part of it.
  if (!loaded) save_settings();
  // Tells cyc_sdl_main to keep these settings instead of starting again from the defaults.
  s_set_ready = true;
  s_fds = cyc_native_fds_bios_crc32 != 0 || cyc_fds_image_file(*image_path);
  std::string mods = s_mods_root ? std::string(s_mods_root) : std::string(cyc_settings_beside_program("mods"));
  if (s_mods_root && mods.size() >= 1100) {
    std::fputs("Mods catalog path is too long\n", stderr);
    return 2;
  }
  cyc_session_mods_image(*image_path);
  char mods_error[600] = "";
  if (!cyc_session_mods_init(mods.c_str(), mods_error, sizeof mods_error)) {
    std::fprintf(stderr, "%s\n", mods_error);
    cyc_diagnostics_note("error title=%s text=%s", "Mods", mods_error);
    show_box("Mods", mods_error);
    return 2;
  }
  if (cyc_launcher_wanted(cyc_sdl_force_launcher, std::getenv("NESZELTRA_NO_LAUNCHER"),
                          zeltra_launcher_cli_should_skip(s_launcher_option, s_set.skip_launcher))) {
    if (!cyc_host_display_ready()) return 2;
    cyc_sdl_force_launcher = false;
    const cyc_bios_lookup bios{fds_bios, nullptr, 0, cyc_native_fds_bios_crc32};
    const int result = cyc_ui_launcher(&s_set, s_set_path.c_str(), cyc_session_extras(), image_path, s_fds, &bios,
                                       cyc_session_mods_provider());
    cyc_diagnostics_note("launcher handoff result=%d", result);
    // Saved before the result is looked at, so changes made in the launcher survive even when the
    // player leaves without starting a game.
    save_settings();
    if (result != 0) return result;
    // The launcher may have picked another image, so the earlier answer about disk programs no
    // longer holds.
    s_fds = cyc_native_fds_bios_crc32 != 0 || cyc_fds_image_file(*image_path);
  }
  SDL_version v;
  SDL_GetVersion(&v);
  cyc_diagnostics_note(
      "settings scale=%d fullscreen=%d integer=%d linear=%d audio=%d volume=%d skip_launcher=%d view=%d SDL=%u.%u.%u "
      "platform=%s",
      s_set.scale, s_set.fullscreen, s_set.integer_scale, s_set.sharp ? 2 : s_set.linear, s_set.audio, s_set.volume,
      s_set.skip_launcher, s_set.view_mode, v.major, v.minor, v.patch, SDL_GetPlatform());
  // A view mode of 0 is not passed on; the game's callback runs only for another choice.
  if (s_extras && s_extras->set_view_mode && s_set.view_mode != 0)
    s_extras->set_view_mode(s_extras->user_data, s_set.view_mode);
  *fds_mode = s_set.fds_mode;
  *fds_bios_out = s_set.fds_bios[0] ? s_set.fds_bios : nullptr;
  return 0;
}

int cyc_sdl_main(const char* title, int scale) {
  // Refused before SDL starts, so nothing has to be released yet.
  if (s_uncapped && s_exit_after <= 0) {
    std::fputs("--uncapped requires a positive --exit-after frame limit\n", stderr);
    return 2;
  }
  if (!cyc_host_display_ready()) return 2;
  s_running = true;
  // The count can start above zero, which is why the benchmark further down subtracts its value at
  // the start of the loop.
  s_frames_done = long(cyc_ring_frame);
  cyc_window_title(title, s_title, sizeof s_title);
  // SDL expects this call before SDL_Init in a program that does not enter through SDL's own main.
  SDL_SetMainReady();
  if (s_hidden) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  cyc_diagnostics_note("initializing SDL video/controllers/audio");
  // Audio starts on its own below: without a sound device the game still plays, silent.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
    return start_error("SDL initialization failed: %s", SDL_GetError());
  if (!s_extras) s_extras = cyc_session_extras();
  if (!s_set_ready) {
    // No pre-launch step ran: defaults with the game's profiles, and no file read.
    const cyc_binding_profile* profile =
        s_extras ? static_cast<const cyc_binding_profile*>(s_extras->bindings_profile) : nullptr;
    cyc_settings_default(&s_set);
    cyc_bindings_profile(&s_set.bindings, profile);
    cyc_settings_profile(&s_set, profile);
  }
  // A positive scale from the caller overrides the stored one, and 0 or less leaves the setting
  // alone.
  if (scale > 0) s_set.scale = scale;
  s_fds = cyc_is_fds();
  s_set.bindings.disabled_shortcuts = s_fds ? 0 : 1;
  current_picture(&s_tex_w, &s_tex_h);
  window_size(0, &s_window_w, &s_window_h);
  s_win = SDL_CreateWindow(s_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s_window_w, s_window_h,
                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (s_hidden ? SDL_WINDOW_HIDDEN : 0));
  if (s_win) {
    // SDL would present a software renderer's surface through a second, OpenGL renderer (llvmpipe on a
    // machine without a GPU): the picture is then drawn twice. Hand the surface to the window system
    // instead; the environment can still ask for the other way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A shader needs the OpenGL renderer, unless the environment picks one.
    if (cyc_shader_available() && s_set.shader[0] && !std::getenv("SDL_RENDER_DRIVER")) {
      // SDL picks a renderer by index, so the list is searched for the name "opengl". If there is
      // none or creating it fails, s_ren stays null and the general choices below follow: any
      // accelerated renderer, then software.
      SDL_RendererInfo info;
      for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !s_ren; ++i)
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "opengl") == 0)
          s_ren = SDL_CreateRenderer(s_win, i, SDL_RENDERER_ACCELERATED);
    }
    if (!s_ren) s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_ACCELERATED);
    if (!s_ren) s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s_ren && s_set.vsync) {
    // Vertical sync counts as supported only if it can be switched on and off again. After this
    // test it is off, and the code below turns it on if it is wanted.
    if (SDL_RenderSetVSync(s_ren, 1) == 0) {
      if (SDL_RenderSetVSync(s_ren, 0) == 0) {
        s_vsync_supported = true;
      } else {
        // Vertical sync that cannot be switched off again would hold fast-forward to the
        // display: a new renderer, presenting without it.
        SDL_DestroyRenderer(s_ren);
        s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_ACCELERATED);
        if (!s_ren) s_ren = SDL_CreateRenderer(s_win, -1, SDL_RENDERER_SOFTWARE);
      }
    }
    const bool want = s_set.vsync && !s_uncapped;
    if (s_vsync_supported && want != s_vsync_active && SDL_RenderSetVSync(s_ren, want ? 1 : 0) == 0)
      s_vsync_active = want;
  }
  // The order of the tests matters: the texture is tried only once both window and renderer exist.
  if (!s_win || !s_ren || !ensure_texture(s_tex_w, s_tex_h)) {
    // The error text is read before the clean-up, since later SDL calls could replace it.
    const int rc = start_error("Could not create the game window or renderer: %s", SDL_GetError());
    if (s_ren) SDL_DestroyRenderer(s_ren);
    if (s_win) SDL_DestroyWindow(s_win);
    s_ren = nullptr;
    s_win = nullptr;
    SDL_Quit();
    return rc;
  }
  if (s_set.vsync)
    std::fprintf(stderr, "vsync %s\n",
                 s_vsync_supported ? "available: disabled while fast-forwarding or uncapped"
                                   : "unavailable: presenting without synchronization");
  apply_settings();
  // A game that prefers a wider picture in "fit" mode gets a window of that shape.
  if (s_set.fullscreen == 0 && cyc_video_mode() == 4 && s_extras && s_extras->preferred_width > 0) {
    // A preferred width of 341 is made even, 340, and stays so for a picture 240 lines high; at
    // scale 3 the window becomes 1020 x 720.
    const int w = cyc_preferred_window_width(s_extras->preferred_width, s_tex_h);
    SDL_SetWindowSize(s_win, w * s_set.scale, s_tex_h * s_set.scale);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(s_ren, &info);
  cyc_diagnostics_note("game window ready driver=%s renderer=%s flags=%u texture=%dx%d displays=%d",
                       SDL_GetCurrentVideoDriver(), info.name ? info.name : "unknown", info.flags, s_tex_w, s_tex_h,
                       SDL_GetNumVideoDisplays());
  cyc_video_window_ready();
  {
    // Asks for the renderer's size in pixels, which can exceed the window's size on a high-density
    // display.
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(s_ren, &dw, &dh);
    cyc_video_window_resized(dw, dh);
  }
  s_quick_slot = quick_slot_path();
  s_applied_mods = committed_mods();
  // The menu gets pointers, not copies: they lead into s_set, s_title, s_image and s_quick_slot.
  // Whoever assigns one of those strings anew while the menu exists must set its pointer here
  // again.
  s_ui_host = cyc_ui_host{};
  s_ui_host.settings = &s_set;
  s_ui_host.extras = const_cast<cyc_extras*>(s_extras);
  s_ui_host.fds = s_fds;
  s_ui_host.apply_settings = apply_settings;
  s_ui_host.save_settings = save_settings;
  s_ui_host.request_quit = request_quit;
  s_ui_host.frames_done = frames_done;
  s_ui_host.now_ms = now_ms;
  s_ui_host.title = s_title;
  s_ui_host.extras = cyc_session_extras();
  s_ui_host.save_state_slot = save_state_slot;
  s_ui_host.load_state_slot = load_state_slot;
  s_ui_host.mod_provider = cyc_session_mods_provider();
  s_ui_host.image_path = s_image.c_str();
  s_ui_host.state_mods_changed = state_mods_changed;
  s_ui_host.quick_slot_path = s_quick_slot.c_str();
  s_ui_host.save_state = cyc_state_save;
  s_ui_host.load_state = restore_state_blob;
  s_ui_host.states_available = states_available;
  s_ui_host.frame_seconds = cyc_frame_seconds();
  cyc_state_ui_configure(s_set.rewind, s_set.rewind_depth, s_set.rewind_interval);
  // The game also runs without a menu, so a failure is only remembered, and the shutdown below
  // skips the menu then.
  s_have_menu = cyc_ui_init(s_win, s_ren, &s_ui_host);
  audio_start();
  cyc_diagnostics_note("audio device=%u driver=%s rate=%d device_rate=%d bridge=zeltra-audio-core game_controllers=%d",
                       s_audio_dev, SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none", s_audio_rate,
                       s_audio_device_rate, SDL_NumJoysticks());
  if (s_vpad_path) vpad_load(s_vpad_path);
  {
    // Only the existence of debug.ini counts, not its content. With no option given and the
    // environment variable unset or empty, it opens port 4370.
    FILE* ini = std::fopen(cyc_settings_beside_program("debug.ini"), "r");
    if (ini) std::fclose(ini);
    const int port = cyc_control_port(s_tcp_port, std::getenv("NESZELTRA_CYC_TCP"), ini != nullptr);
    if (port > 0) {
      // Commands are registered before listening starts, so that the first client already finds
      // them.
      register_commands();
      cyc_chat_register_tcp();
      if (s_extras && s_extras->tcp_setup) s_extras->tcp_setup(s_extras->user_data);
      if (cyc_tcp_start(port))
        std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
      else
        std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
      // Standard output is buffered when it goes to a pipe; without the flush, a program waiting
      // for the "listening" line would not see it yet.
      std::fflush(stdout);
    }
  }
  open_pads();
  cyc_replay_set_config_path(s_set_path.c_str());
  cyc_replay_init(s_title);
  // Lets the kernel delay this thread's timers by 1 nanosecond instead of the usual 50
  // microseconds, so the pacer's sleeps end closer to the frame's slot.
  prctl(PR_SET_TIMERSLACK, 1UL);

  Loop loop;
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const double frame_seconds = cyc_frame_seconds();
  // Opened as every streamed output is: a pipe nobody reads is refused, not waited on.
  if (const char* path = std::getenv("CYC_PACING_LOG"); path && *path) loop.pacing_log = zeltra_output_open(path, "w");
  cyc_pacing_log_file = loop.pacing_log;
  static char csv_buffer[65536];
  if (const char* path = std::getenv("NESZELTRA_PACING_LOG"); path && *path) {
    loop.pacing_csv = zeltra_output_open(path, "wb");
    if (loop.pacing_csv) {
      // The buffer must outlive the stream, hence static, and must be set before the first write.
      // A large one keeps most frames from waiting for a file write.
      std::setvbuf(loop.pacing_csv, csv_buffer, _IOFBF, sizeof csv_buffer);
      std::fprintf(loop.pacing_csv, "frequency,%llu,seconds,%.12f\n", (unsigned long long)freq, frame_seconds);
    }
  }
  // Taken after all set-up, so start-up time counts neither in the first frame's slot nor in the
  // benchmark.
  const uint64_t start = counter();
  const long start_frames = s_frames_done;
  cyc_pacer_init(&loop.pacer, freq, frame_seconds, start);
  SDL_SetWindowTitle(s_win, s_title);
  while (s_running) run_iteration(loop);

  // Cleared before the file is closed, so nothing writes through the shared pointer to a closed
  // stream.
  cyc_pacing_log_file = nullptr;
  if (loop.pacing_log) std::fclose(loop.pacing_log);
  if (loop.pacing_csv) std::fclose(loop.pacing_csv);
  if (s_uncapped) {
    // The figures cover this loop only: 6000 frames in 12.5 seconds print as 480 fps. They are
    // gathered here because the window and renderer they describe are destroyed below.
    const double seconds = double(counter() - start) / double(freq);
    const long frames = s_frames_done - start_frames;
    SDL_RendererInfo ri{};
    SDL_GetRendererInfo(s_ren, &ri);
    int ww, wh, dw, dh;
    SDL_GetWindowSize(s_win, &ww, &wh);
    SDL_GetRendererOutputSize(s_ren, &dw, &dh);
    const char* adrv = SDL_GetCurrentAudioDriver();
    std::printf(
        "window_backend: video_driver=%s renderer=%s flags=%u window_w=%d window_h=%d drawable_w=%d drawable_h=%d "
        "audio_driver=%s\n",
        SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none", ri.name ? ri.name : "unknown", ri.flags, ww,
        wh, dw, dh, adrv ? adrv : "none");
    std::printf(
        "window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu audio_device=%u "
        "audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
        cyc_ppu_implementation(), frames, seconds, seconds > 0 ? double(frames) / seconds : 0.0,
        (unsigned long long)cyc_cycle_count(), (unsigned long long)cyc_run_native_cycles, s_audio_dev ? 1u : 0u,
        s_set.audio ? 1u : 0u, (unsigned long long)s_audio_produced, (unsigned long long)s_audio_queued);
    std::printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)hw_native_interval_cycles,
                (unsigned long long)hw_native_interval_spans);
  }
  // Comes first, before the state and devices that emulation could still use are released.
  stop_emulation_thread();
  cyc_diagnostics_note("game loop ended; releasing SDL resources");
  save_settings();
  // A screenshot or step request still open is answered before the server stops; otherwise its
  // client would wait for a reply that cannot come.
  if (s_ui_shot_id >= 0) cyc_tcp_err(s_ui_shot_id, "screenshot: the window closed");
  if (s_review_step_id >= 0) cancel_step();
  s_ui_shot_id = -1;
  cyc_tcp_stop();
  cyc_replay_shutdown();
  if (s_have_menu) cyc_ui_shutdown();
  s_have_menu = false;
  if (s_audio_dev) {
    // The audio callback runs on its own thread; the lock keeps it out while the totals are read.
    SDL_LockAudioDevice(s_audio_dev);
    zab_stats st;
    audio_totals(&st);
    SDL_UnlockAudioDevice(s_audio_dev);
    cyc_diagnostics_note(
        "audio bridge: pushed=%llu pulled=%llu underruns=%llu overflow_drops=%llu concealed=%llu/%llu "
        "stall_silences=%llu",
        (unsigned long long)st.pushed, (unsigned long long)st.pulled, (unsigned long long)st.underruns,
        (unsigned long long)st.overflow_drops, (unsigned long long)st.concealed_stalls,
        (unsigned long long)st.concealed_frames, (unsigned long long)s_audio_stall_silences);
    // Closing the device ends the callback, so the bridge can be destroyed only after this.
    SDL_CloseAudioDevice(s_audio_dev);
  }
  if (s_audio_bridge) zeltra_audio_destroy(s_audio_bridge);
  s_audio_bridge = nullptr;
  s_audio_dev = 0;
  s_audio_fed = false;
  for (int i = 0; i < s_pad_count; ++i) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
  if (s_vpad_joy) {
    // The virtual pad is closed before it is detached, and its script is freed last.
    SDL_JoystickClose(s_vpad_joy);
    SDL_JoystickDetachVirtual(s_vpad_index);
    s_vpad_joy = nullptr;
  }
  std::free(s_vpad);
  s_vpad = nullptr;
  s_vpad_count = s_vpad_next = 0;
  // The shader depends on the OpenGL renderer, so it is released while that still exists.
  cyc_shader_destroy(s_shader, 0);
  s_shader = nullptr;
  if (s_pointer_hidden) SDL_ShowCursor(SDL_ENABLE);
  zp_sdl2_destroy(s_pres);
  s_pres = nullptr;
  s_tex_ok = false;
  // The renderer goes before the window it draws to, and both before SDL_Quit.
  SDL_DestroyRenderer(s_ren);
  SDL_DestroyWindow(s_win);
  s_ren = nullptr;
  s_win = nullptr;
  SDL_Quit();
  return 0;
}
