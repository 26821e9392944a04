// The launcher's frame loop: the ImGui context and its SDL2 and OpenGL 3 back ends for one launcher
// run, textures and fonts, events, the Play step and the commit job, until an action is requested.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/chat/emoji_text.h"
#include "launcher/chat/zeltra_emoji.h"
#include "launcher/chat/zeltra_moderation.h"
#include "launcher/lobby/np_core.h"
#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_script.h"
#include "launcher/shell/launcher_services.h"

// Runs one launcher session: launcher_backend_run builds a Loop, and run_loop feeds events to the
// model and draws it until an action or a close request ends the session with a result number. A
// mod commit runs on a worker; meanwhile the loop draws a waiting panel, stops polling pads and
// puts off closing until collect_job has joined the thread. Loop owns the job, the ImGui context
// and its atlas, while textures, the pad list, the binding capture and the host hook are shared
// statics. zeltra_launcher_run_loading draws a single frame in a context of its own and refuses to
// run while another context exists.
const LauncherTheme* g_th = nullptr;
LauncherTexture g_boxart, g_brand, g_wordmark, g_pad, g_fixed_controller;

namespace {
LauncherTexture g_pad_analog, g_pad_digital, g_cart[5], g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none,
    g_memcard;
// Holds the last polled or injected pad list. Entries at g_pad_count and above are left over and
// must not be read.
LauncherPadInfo g_pads[8];
int32_t g_pad_count = 0;
// Goes up at the first joystick or controller button press of a run and is one input to the pad
// navigation test.
bool s_pad_nav_armed = false;

// While active is set the capture waits for input. A finished capture has active clear and a token
// such as "key:44", "mouse:1" or "wheel:up"; a cancelled one has an empty token.
struct ModBindingCapture {
  bool active = false;
  bool wheel = false;
  bool flipped = false;
  char token[32] = {};
};
ModBindingCapture s_mod_binding_capture;

// Called with 0 before a frame is built and with 1 after it is rendered, just before it is
// presented.
LauncherHostFrameHook s_host_frame = nullptr;
void* s_host_frame_context = nullptr;

const char* const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};
constexpr uint32_t kCloseEvent = 0x7FFFFFF0u;

// GL calls of the present step, looked up through SDL like the shell does.
struct Gl {
  // Each pointer stays null if the lookup fails, and the clear step is skipped unless all three
  // were found.
  void (*viewport)(int, int, int, int) = nullptr;
  void (*clear_color)(float, float, float, float) = nullptr;
  void (*clear)(unsigned int) = nullptr;
};

void mark(const char* label) { launcher_boot_timing_mark(label); }

void load_plain(LauncherTexture* t, const std::string& path) { launcher_texture_load(t, path.c_str()); }

void load_textures(LauncherModel* m) {
  load_plain(&g_boxart, asset("assets/img/boxart.tga"));
  if (m->fixed_controller && m->fixed_controller->picture && m->fixed_controller->picture[0])
    load_plain(&g_fixed_controller, asset(m->fixed_controller->picture));
  const LauncherSystemProfile* prof = m->profile;
  std::string pad =
      asset((std::string("assets/img/") + (prof && prof->pad_picture ? prof->pad_picture : "pad.tga")).c_str());
  // A picture with its own transparency is loaded as it is, and another goes through the colour
  // key. A missing file also counts as not plain.
  if (lng_pad_picture_plain(pad.c_str()))
    load_plain(&g_pad, pad);
  else
    launcher_texture_load_colorkey(&g_pad, pad.c_str(), 24);
  if (prof && prof->pad_picture_analog)
    load_plain(&g_pad_analog, asset((std::string("assets/img/") + prof->pad_picture_analog).c_str()));
  if (prof && prof->pad_picture_digital)
    load_plain(&g_pad_digital, asset((std::string("assets/img/") + prof->pad_picture_digital).c_str()));
  load_plain(&g_brand, asset("assets/img/brand_game.tga"));
  // An id of 0 means the game brought no brand picture. A profile with a null brand_picture then
  // gets the general mark, one with an empty string gets none, and one with a name gets that file.
  if (!g_brand.id) {
    if (!prof || !prof->brand_picture)
      load_plain(&g_brand, asset("assets/img/brand_mark.tga"));
    else if (*prof->brand_picture)
      load_plain(&g_brand, asset((std::string("assets/img/") + prof->brand_picture).c_str()));
  }
  if (prof && prof->wordmark_picture && *prof->wordmark_picture)
    load_plain(&g_wordmark, asset((std::string("assets/img/") + prof->wordmark_picture).c_str()));
  // The cart pictures are loaded only for a model with pak ports; otherwise those textures keep
  // their initial state.
  if (launcher_model_pak_ports(m) > 0)
    for (int i = 0; i < 5; i++) load_plain(&g_cart[i], asset((std::string("assets/img/") + kCartFiles[i]).c_str()));
  load_plain(&g_verdict_ok, asset("assets/img/verdict_ok.tga"));
  load_plain(&g_verdict_warn, asset("assets/img/verdict_warn.tga"));
  load_plain(&g_verdict_bad, asset("assets/img/verdict_bad.tga"));
  load_plain(&g_verdict_none, asset("assets/img/verdict_none.tga"));
  load_plain(&g_memcard, asset("assets/img/memcard.tga"));
  if (!zeltra_emoji_flags_load(asset("assets/img/flags.png").c_str()))
    fprintf(stderr, "[zui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
  emoji_use_font(asset("assets/fonts/NotoColorEmoji.ttf").c_str());
}

void free_textures() {
  for (LauncherTexture* t : {&g_boxart, &g_fixed_controller, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand,
                             &g_wordmark, &g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard})
    launcher_texture_free(t);
  for (LauncherTexture& t : g_cart) launcher_texture_free(&t);
}

// Key releases that arrive in the same batch as their press wait for the next frame, so ImGui sees the
// key held for one frame.
struct KeyBatch {
  // Keys pressed during the current pump, by scancode. A release is held back only when its own
  // press is marked here.
  bool down[SDL_NUM_SCANCODES] = {};
  std::vector<SDL_Event> deferred;
};

struct Loop {
  LauncherPlatform* p;
  LauncherModel* m;
  const LauncherTheme* theme;
  // s_launch_commit borrows this object, so that pointer has to be cleared before the job is
  // destroyed.
  std::unique_ptr<LauncherModPreparation> prep;
  bool close_when_finished = false;
  int32_t smoke_limit = 0, smoke_count = 0;
  // Starts at 0 so that the first pass sees a different scale and builds the fonts.
  float built_scale = 0;
  bool first_frame = true;
  // Until a mouse event arrives, the position set by the SDL back end is left alone.
  bool have_mouse = false;
  ImVec2 mouse;
  KeyBatch keys;
  std::string fonts[4];
  Gl gl;
  bool imgui_ready = false, sdl_ready = false, gl_ready = false;
  // The context's font atlas: a context made over a given atlas leaves freeing it to its maker.
  std::unique_ptr<ImFontAtlas> atlas;

  bool job_running() const { return prep && prep->running.load(std::memory_order_acquire); }
};

// Passes an event to ImGui and notes the mouse position, which handle_event has already scaled.
// The position is noted even when the back end is not ready.
void to_imgui(Loop& L, const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN && e.key.keysym.scancode < SDL_NUM_SCANCODES) L.keys.down[e.key.keysym.scancode] = true;
  // If press and release of one key come in the same pump, the release goes into deferred and
  // pump_events sends it on the next pass. A release whose press came in an earlier pump goes
  // straight through.
  if (e.type == SDL_KEYUP && e.key.keysym.scancode < SDL_NUM_SCANCODES && L.keys.down[e.key.keysym.scancode]) {
    L.keys.deferred.push_back(e);
    return;
  }
  if (e.type == SDL_MOUSEMOTION) {
    L.mouse = ImVec2((float)e.motion.x, (float)e.motion.y);
    L.have_mouse = true;
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    L.mouse = ImVec2((float)e.button.x, (float)e.button.y);
    L.have_mouse = true;
  }
  if (L.sdl_ready) ImGui_ImplSDL2_ProcessEvent(&e);
}

// Returns true when the event was used up, so that a key or click meant as a binding does not also
// work the interface.
bool capture_binding(const SDL_Event& e) {
  ModBindingCapture& c = s_mod_binding_capture;
  if (!c.active) return false;
  if (e.type == SDL_KEYDOWN) {
    // Repeats of a key that was already held are swallowed without becoming the binding.
    if (e.key.repeat) return true;
    int sc = e.key.keysym.scancode;
    if (sc == SDL_SCANCODE_ESCAPE) {
      // Escape ends the capture with an empty token, so it cannot be bound itself.
      c = ModBindingCapture();
    } else if (sc >= 1 && sc <= 511) {
      snprintf(c.token, sizeof c.token, "key:%d", sc);
      c.active = false;
    }
    return true;
  }
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button >= 1 && e.button.button <= 5) {
    snprintf(c.token, sizeof c.token, "mouse:%d", e.button.button);
    c.active = false;
    return true;
  }
  if (e.type == SDL_MOUSEWHEEL && c.wheel && e.wheel.y != 0) {
    // With a flipped wheel the sign is turned back: y = 1 becomes -1 and is stored as "down".
    int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
    snprintf(c.token, sizeof c.token, "wheel:%s", y > 0 ? "up" : "down");
    c.active = false;
    return true;
  }
  // Releases are swallowed while the capture waits, such as that of the click which began it.
  // Other events go on to the next handler.
  return e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP;
}

void handle_event(Loop& L, SDL_Event& e) {
  float ratio = lng_pixel_ratio(L.p);
  // Scaling comes first, so every handler below sees the same units as the layout.
  if (ratio != 1.0f) lng_scale_mouse_event(&e, ratio);
  // Called during a job too, because the dropped path has to be freed even when the file is not
  // taken.
  if (e.type == SDL_DROPFILE) lng_drop_event(L.m, &e, !L.job_running());
  if (e.type == SDL_QUIT || e.type == kCloseEvent ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    // Closing during a job is only noted here; collect_job turns the note into close_requested
    // once the worker is done.
    if (L.job_running())
      L.close_when_finished = true;
    else
      L.p->close_requested = 1;
  }
  // During a job the captures are bypassed and ImGui alone gets the input, which keeps the Cancel
  // button working.
  if (L.job_running()) {
    to_imgui(L, e);
    return;
  }
  if (capture_binding(e)) return;
  if (try_capture(L.m, e)) return;
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
  to_imgui(L, e);
}

void pump_events(Loop& L) {
  std::vector<SDL_Event> held;
  // Takes the held releases out before new events are read, so a release deferred in this pump
  // waits for the next one.
  held.swap(L.keys.deferred);
  memset(L.keys.down, 0, sizeof L.keys.down);
  // Sent straight to the back end, not through to_imgui, and ahead of new events, so an old
  // release cannot undo a new press.
  for (SDL_Event& e : held)
    if (L.sdl_ready) ImGui_ImplSDL2_ProcessEvent(&e);
  SDL_Event e;
  // The wait of up to 16 ms keeps an idle loop from spinning. Once one event arrives, the rest of
  // the queue is drained without waiting.
  if (SDL_WaitEventTimeout(&e, 16)) {
    handle_event(L, e);
    while (SDL_PollEvent(&e)) handle_event(L, e);
  }
}

void draw_preparing(Loop& L) {
  LauncherModPreparation& job = *L.prep;
  // A close request also cancels the job when it offers that. Otherwise the panel stays up until
  // the commit ends.
  if ((L.p->close_requested || L.close_when_finished) && job.offers_cancel())
    job.cancel_requested.store(true, std::memory_order_release);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  const LngColor& bg = L.theme->background;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(bg.r, bg.g, bg.b, bg.a));
  ImGui::Begin("Preparing game##launch_commit", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
  float progress;
  char text[1024];
  {
    std::unique_lock<std::mutex> lock(job.progress_lock);  // a lock failure is raised and ends the loop
    // Both values are copied under one lock so they belong to the same report, and drawing happens
    // after it is released so the worker need not wait for it. The copy takes sizeof text bytes,
    // so progress_text must be at least that large.
    progress = job.progress;
    memcpy(text, job.progress_text, sizeof text);
  }
  if (progress < 0)  // this ImGui has no indeterminate bar: a filling sweep stands in
    ImGui::ProgressBar(fmodf((float)ImGui::GetTime(), 1.0f), ImVec2(-1, 0), "");
  else
    ImGui::ProgressBar(progress, ImVec2(-1, 0));
  if (text[0]) ImGui::TextWrapped("%s", text);
  ImGui::TextUnformatted(launcher_i18n_text(L.close_when_finished
                                                ? "Closing when preparation finishes."
                                                : "Checking and preparing your selected content. Please wait."));
  if (job.offers_cancel()) {
    // The button gives way to the notice as soon as the flag is set; the provider sees the request
    // at its next report call.
    if (!job.cancel_requested.load(std::memory_order_acquire)) {
      if (ImGui::Button(launcher_i18n_text("Cancel"))) job.cancel_requested.store(true, std::memory_order_release);
    } else {
      ImGui::TextUnformatted(launcher_i18n_text("Canceling preparation..."));
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
}

// The job-finished test; true leaves the loop.
bool collect_job(Loop& L, bool closing) {
  // Tests done and not running: running stays up until the thread has been joined here, which
  // keeps queue from reusing the job too early.
  LauncherModPreparation& job = *L.prep;
  if (!job.done.load(std::memory_order_acquire)) return false;
  if (job.worker.joinable()) job.worker.join();
  job.running.store(false, std::memory_order_release);
  LauncherModel* m = L.m;
  // When closing, the outcome no longer matters, so neither a launch nor an error message follows.
  if (closing) {
    L.p->close_requested = 1;
    return true;
  }
  // A Cancel that came after the provider finished its commit changes nothing: the commit stands.
  bool cancelled = job.cancel_requested.load(std::memory_order_acquire) && !job.result_ok;
  if (cancelled) snprintf(job.error, sizeof job.error, "Preparation canceled.");
  if (cancelled || !job.result_ok) {
    // A provider that failed without a text still leaves its last progress line to show. The
    // worker has been joined, so no lock is needed.
    lng_set_text(m->mods_status, sizeof m->mods_status, job.error[0] ? job.error : job.progress_text);
    launcher_model_launch_finish(m, false);
    launcher_model_set_view(m, 4);
  } else {
    m->mods_status[0] = 0;
    if (job.launch_after_commit) {
      m->pending_action = 1;
      return true;
    }
  }
  // A background preparation that succeeded ends here without a launch, and the loop goes on
  // unless a close or an action was already waiting.
  return L.p->close_requested || m->pending_action != 0;
}

// Asks the provider to prepare ahead of Play, at most once for each provider, path and revision it
// observes in a row. It is called again on each idle frame, so the stored observation is what
// stops repeated requests.
void auto_prepare(Loop& L) {
  LauncherModel* m = L.m;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->async_commit || !p->commit || !p->prepare || !p->revision || m->rom_fixed || m->resume_mode) return;
  const char* path = launcher_model_effective_rom_path(m);
  if (!path || !*path) return;
  LauncherModPreparation& prep = *L.prep;
  uint64_t rev = 0;
  bool have_rev = prep.read_revision(p->user_data, p->revision, &rev);
  // If revision 7 was observed and 7 is read again, nothing happens; a change to 8, or another
  // path, leads to a new request.
  if (have_rev && prep.observed && prep.observed_provider == p && prep.observed_rom_path == path &&
      prep.observed_revision == rev)
    return;
  // With the revision unreadable, the provider and path alone decide, so a failing callback does
  // not cause a request on every frame.
  if (!have_rev && prep.observed && prep.observed_provider == p && prep.observed_rom_path == path) return;
  // Starts as a failure so that an observe that fails is reported below without calling prepare. A
  // result of 2 needs nothing here, because the loop starts the queued job.
  int r = 3;
  if (prep.observe(p, path, rev)) r = prep.request(p, path, false);
  if (r == 1) {
    m->mods_status[0] = 0;
  } else if (r == 3) {
    lng_set_text(m->mods_status, sizeof m->mods_status,
                 prep.preparation_error[0] ? prep.preparation_error : prep.error);
    launcher_model_set_view(m, 4);
  }
}

// Back ends go before the context they are attached to, and the atlas goes last because the
// context refers to it. The flags make a second call do nothing.
void shutdown_backends(Loop& L) {
  if (L.gl_ready) ImGui_ImplOpenGL3_Shutdown();
  if (L.sdl_ready) ImGui_ImplSDL2_Shutdown();
  if (L.imgui_ready) ImGui::DestroyContext();
  L.atlas.reset();
  L.gl_ready = L.sdl_ready = L.imgui_ready = false;
}

// Each pass tests for the exit, takes events, draws, starts a queued job and presents. Without a
// window the back ends stay off but the model and the ImGui frame still run.
int32_t run_loop(Loop& L) {
  LauncherPlatform* p = L.p;
  LauncherModel* m = L.m;
  L.prep.reset(new LauncherModPreparation);
  // From here on launch_play_now uses the job instead of committing directly.
  s_launch_commit = L.prep.get();
  mark("zui:backend_run:begin");
  IMGUI_CHECKVERSION();
  L.atlas.reset(new ImFontAtlas);
  ImGui::CreateContext(L.atlas.get());
  L.imgui_ready = true;
  // Clears a capture left over from an earlier run, since this state is static.
  s_mod_binding_capture = ModBindingCapture();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  // One arrow press moves the focus once: this ImGui repeats a held navigation key after 0.72 of the key
  // repeat delay, 0.2 s with its default, sooner than a desktop's own repeat of about half a second.
  io.KeyRepeatDelay = 0.5f;
  // A steady caret: the launcher's pictures (automation screenshots) do not depend on frame timing.
  io.ConfigInputTextCursorBlink = false;
  s_pad_nav_armed = false;
  const char* nav = getenv("LNG_NAV_ALWAYS");
  bool nav_always = nav && nav[0] == '1';
  g_th = L.theme;
  if (p->window) {
    L.sdl_ready = ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
    L.gl_ready = ImGui_ImplOpenGL3_Init("#version 330");
  }
  mark("zui:imgui_gl_ready");
  L.gl.viewport = reinterpret_cast<void (*)(int, int, int, int)>(SDL_GL_GetProcAddress("glViewport"));
  L.gl.clear_color = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
  L.gl.clear = reinterpret_cast<void (*)(unsigned int)>(SDL_GL_GetProcAddress("glClear"));
  load_textures(m);
  if (m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0) cover_show(m);
  mark("zui:textures_loaded");
  lng_font_paths(L.fonts);
  launcher_debug_init();
  launcher_debug_set_netplay_handler(np_debug_lan_command);
  zeltra_moderation_load(asset("").c_str());
  const char* smoke = getenv("LNG_SMOKE_FRAMES");
  // Unset or non-numeric text gives 0, meaning no limit. With 3, passes 1 to 3 go through, and the
  // fourth raises the count to 4 and asks to close.
  L.smoke_limit = smoke ? atoi(smoke) : 0;

  // Lives outside the loop because the card guard may hold an action over many passes before
  // giving it back.
  int32_t held_action = 0;
  for (;;) {
    bool running = L.job_running();
    lng_guard_card_exit(m, &p->close_requested, &held_action, !running);
    // 1-2. Exit and job-finished tests.
    if (m->pending_action != 0 || p->close_requested) {
      // A running job has to be collected before the loop may end. Without one the loop leaves at
      // once, unless the setup wizard is open.
      if (running) {
        if (collect_job(L, L.close_when_finished || p->close_requested)) break;
      } else if (!m->setup_open) {
        break;
      }
    } else if (running) {
      if (collect_job(L, L.close_when_finished)) break;
    }
    // Read again because collect_job may just have cleared it.
    running = L.job_running();
    // 3. Smoke limit.
    if (L.smoke_limit > 0 && ++L.smoke_count > L.smoke_limit) {
      if (running) {
        L.close_when_finished = true;
      } else {
        p->close_requested = 1;
        if (!m->setup_open) break;
      }
    }
    // 4. Events.
    pump_events(L);
    // 5. Unsaved memory cards hold a close request (and any pending action) until the user resolves them.
    lng_guard_card_exit(m, &p->close_requested, &held_action, !L.job_running());
    // 6. Metrics and fonts.
    launcher_platform_refresh_metrics(p);
    // Fonts are rebuilt before NewFrame because ImGui locks the atlas while a frame is being
    // built.
    if (p->ui_scale != L.built_scale || g_emoji_atlas_dirty) {
      const char* paths[4] = {L.fonts[0].c_str(), L.fonts[1].c_str(), L.fonts[2].c_str(), L.fonts[3].c_str()};
      apply_scale(L.theme, p->ui_scale, paths);
      if (L.gl_ready) {
        // The texture still holds the old atlas picture, so it is replaced whenever the atlas was
        // rebuilt.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
      if (L.built_scale == 0) mark("zui:fonts_built");
      L.built_scale = p->ui_scale;
    }
    // 7. Input.
    running = L.job_running();
    // Polling and the pad updates that change the model wait while a commit is running.
    if (!running) {
      g_pad_count = launcher_input_poll(g_pads, 8, 0);
      // Both answer only their own console's profile; for the NES they do nothing.
      launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
      launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
      lng_match_saturn_pads(m, g_pads, g_pad_count);
      capture_psx_button_mask(m);
      launcher_model_poll_prepare_disc(m);
      if (s_host_frame && !m->setup_open) s_host_frame(s_host_frame_context, m, p, 0);
    }
    // 8.
    if (L.gl_ready) ImGui_ImplOpenGL3_NewFrame();
    if (lng_pad_nav_allowed(m, running, s_pad_nav_armed))
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
      io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    // 9. A launch the model made due.
    if (launcher_model_launch_due(m)) launcher_model_launch_finish(m, launch_play_now(m));
    // 10.
    if (L.sdl_ready) ImGui_ImplSDL2_NewFrame();
    // Comes after the SDL back end's new frame, which writes its own display size, and before
    // ImGui::NewFrame reads it.
    if (lng_logical_display_due(p)) apply_logical_display(p);
    // Replaces the position from the back end with the scaled one kept from the events.
    if (L.have_mouse) io.MousePos = L.mouse;
    lng_keyboard_before_frame();
    ImGui::NewFrame();
    // This ImGui has no always-visible navigation cursor; the highlight is kept on instead.
    if (nav_always) ImGui::GetCurrentContext()->NavDisableHighlight = false;
    // 11. A fixed controller whose card is not on screen.
    lng_fixed_controller_frame(m);
    // 12. Draw.
    if (!L.job_running()) {
      if (m->setup_open)
        draw_setup_wizard_modal(m, L.theme);
      else
        draw_ui(m, L.theme, (float)p->logical_width, (float)p->logical_height);
      card_manager_ui::draw(m, L.theme);
    } else {
      // A launch queued earlier in this pass lands here already, because queue sets running before
      // the thread starts.
      draw_preparing(L);
    }
    ImGui::Render();
    // 13. Preparation ahead of Play.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Waits for a quiet moment: no widget is active, no popup is open and no action is pending, so
    // the waiting panel does not cut into what the user is doing.
    if (!L.job_running() && m->pending_action == 0 && !p->close_requested && m->media_chosen && !m->setup_open &&
        m->view != 3 && m->view != 7 && m->view != 8 && m->view != 9 && g.ActiveId == 0 &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
      auto_prepare(L);
    // 14. Job start.
    if (L.prep->start_requested.load(std::memory_order_acquire)) {
      // A close that arrived in this same pass must not be lost: the job still runs, and the
      // launcher closes after it.
      if (p->close_requested) L.close_when_finished = true;
      L.prep->start_thread();
    }
    // 15. Present.
    if (L.gl.viewport && L.gl.clear_color && L.gl.clear && p->window) {
      // The viewport is in drawable pixels, unlike the layout, which uses logical units.
      L.gl.viewport(0, 0, p->drawable_width, p->drawable_height);
      const LngColor& c = L.theme->background;
      L.gl.clear_color(c.r, c.g, c.b, c.a);
      L.gl.clear(0x4000);
    }
    if (L.gl_ready) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (s_host_frame) s_host_frame(s_host_frame_context, m, p, 1);
    if (!L.job_running() && !m->setup_open) {
      launcher_debug_step(p, m);
    } else if (m->setup_open) {
      if (launcher_debug_step_pending(p)) p->close_requested = 1;
    } else if (launcher_debug_step_pending(p)) {
      L.close_when_finished = true;
    }
    launcher_model_start_pending_mod_import(m);
    launcher_platform_present(p);
    // 16. A memory-card file dialog, after presenting so it never opens in the middle of a frame.
    if (!L.job_running()) card_manager_ui::run_pending_pick(m);
    // Marked after the present call, so the timing covers the first picture handed to the window.
    if (L.first_frame) {
      mark("zui:first_swap");
      L.first_frame = false;
    }
  }

  mark("zui:action_requested");
  card_manager_ui::shutdown();
  launcher_input_shutdown();
  mark("zui:input_closed");
  free_textures();
  launcher_artwork_release();
  shutdown_backends(L);
  mark("zui:backend_closed");
  int32_t result = lng_settle_result(m, p->close_requested != 0);
  // Input is shut down by now, but g_pads still holds the list from the last poll.
  if (result == 1 || result == 3) launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
  return result;
}
}  // namespace

// Kinds 0 to 3 pick a picture; any other value, such as -1 or 7, gives the fourth one.
LauncherTexture* lng_verdict_icon(int32_t kind) {
  LauncherTexture* icons[4] = {&g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none};
  return icons[kind < 0 || kind > 3 ? 3 : kind];
}

// The pointer is to a static array that the next poll overwrites. Only the first count entries are
// valid.
const LauncherPadInfo* lng_connected_pads(int32_t* count) {
  if (count) *count = g_pad_count;
  return g_pads;
}

void lng_set_connected_pads(const LauncherPadInfo* pads, int32_t count) {
  // A null list or a count below 1 clears the pads, and a count of 12 is cut to the array's 8. In
  // a running loop the next poll replaces what is set here.
  g_pad_count = pads && count > 0 ? (count > 8 ? 8 : count) : 0;
  for (int32_t i = 0; i < g_pad_count; i++) g_pads[i] = pads[i];
}

// SDL hands the dropped path to the receiver, so it is copied, freed and set to null here. The
// null keeps a later handler of the same event from using or freeing it again.
void lng_drop_event(LauncherModel* m, SDL_Event* e, bool job_idle) {
  if (!e || e->type != SDL_DROPFILE || !e->drop.file) return;
  std::string path = e->drop.file;
  SDL_free(e->drop.file);
  e->drop.file = nullptr;
  // The file is ignored during a job or a binding capture, though its path has been freed all the
  // same.
  if (job_idle && !s_mod_binding_capture.active) lng_drop_to_library(m, path.c_str());
}

void lng_mod_binding_capture_start(bool wheel) {
  // The reset also clears the last token, so an old binding cannot be taken for the new one.
  s_mod_binding_capture = ModBindingCapture();
  s_mod_binding_capture.active = true;
  s_mod_binding_capture.wheel = wheel;
}

void lng_mod_binding_capture_cancel() { s_mod_binding_capture = ModBindingCapture(); }

bool lng_mod_binding_capture_active() { return s_mod_binding_capture.active; }

// Empty while waiting and after a cancel. The text stays in a static buffer until the next start
// or cancel, so copy it to keep it.
const char* lng_mod_binding_capture_token() { return s_mod_binding_capture.token; }

// A null platform or a scale of 0 gives 1, so callers can divide by the result.
float lng_pixel_ratio(const LauncherPlatform* p) { return p && p->window_scale > 0 ? p->window_scale : 1.0f; }

// Divides pixel positions into layout units, dropping the fraction: at ratio 2, x = 301 becomes
// 150. The first test also turns away NaN, and wheel events are left as they are.
void lng_scale_mouse_event(SDL_Event* e, float ratio) {
  if (!(ratio > 0) || ratio == 1.0f) return;
  if (e->type == SDL_MOUSEMOTION) {
    e->motion.x = (int32_t)(e->motion.x / ratio);
    e->motion.y = (int32_t)(e->motion.y / ratio);
    e->motion.xrel = (int32_t)(e->motion.xrel / ratio);
    e->motion.yrel = (int32_t)(e->motion.yrel / ratio);
  } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
    e->button.x = (int32_t)(e->button.x / ratio);
    e->button.y = (int32_t)(e->button.y / ratio);
  }
}

void apply_logical_display(const LauncherPlatform* p) {
  ImGuiIO& io = ImGui::GetIO();
  if (p->window && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED)) {
    // With a size of 0 the OpenGL back end has nothing to draw and returns early.
    io.DisplaySize = ImVec2(0, 0);
    return;
  }
  io.DisplaySize = ImVec2((float)p->logical_width, (float)p->logical_height);
  // ImGui multiplies the two for its framebuffer: 1280 x 720 logical units at 1.5 cover 1920 x
  // 1080 pixels.
  io.DisplayFramebufferScale = ImVec2(p->ui_scale, p->ui_scale);
}

// Decides from the file's first 18 bytes, the length of a TGA header. A file that is missing or
// shorter gives false.
bool lng_pad_picture_plain(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  unsigned char h[18];
  size_t n = fread(h, 1, sizeof h, f);
  fclose(f);
  if (n != sizeof h) return false;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Either a PNG signature, or 32 in the TGA header's bits-per-pixel byte, which leaves room for
  // an alpha channel.
  return memcmp(h, kPng, 8) == 0 || h[16] == 32;
}

// The order is fixed: apply_scale uses entry 0 as the base font and pairs entries 1 to 3 with its
// kana, symbol and emoji ranges.
void lng_font_paths(std::string out[4]) {
  out[0] = asset("assets/fonts/LatoLatin-Regular.ttf");
  out[1] = asset("assets/fonts/NotoSansJP-Subset.ttf");
  out[2] = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
  out[3] = asset("assets/fonts/OpenMoji-black-glyf.ttf");
}

// Rebuilds the whole atlas for a scale. ImFont pointers taken before this call are no longer
// valid, and a texture made from the old atlas has to be created again by the caller.
void apply_scale(const LauncherTheme* theme, float scale, const char* const fonts[4]) {
  // The range tables are static because ImGui keeps the pointers until the atlas is built and does
  // not copy them.
  static const ImWchar kLatin[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0};
  static const ImWchar kKana[] = {0x3000, 0x30FF, 0xFF00, 0xFFEF, 0};
  static const ImWchar kSymbols[] = {0x2190, 0x21FF, 0x2300, 0x23FF, 0x25A0, 0x25FF, 0x2B00, 0x2BFF, 0};
  static const ImWchar kEmoji[] = {0x2600, 0x27BF, 0};
  // Catches 0, negative values and NaN before the division further down.
  if (!(scale > 0)) scale = 1.0f;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  float size = (theme && theme->font_size > 0 ? theme->font_size : 16.0f) * scale;
  // Tried first because ImGui asserts on a font file it cannot open.
  auto usable = [](const char* path) {
    FILE* f = path && *path ? fopen(path, "rb") : nullptr;
    if (f) fclose(f);
    return f != nullptr;
  };
  ImFont* base = nullptr;
  if (usable(fonts[0])) base = io.Fonts->AddFontFromFileTTF(fonts[0], size, nullptr, kLatin);
  if (!base) {
    ImFontConfig c;
    c.SizePixels = size;
    // A base font must exist before the loop below, since merged fonts are added to the one before
    // them.
    io.Fonts->AddFontDefault(&c);
  }
  const ImWchar* ranges[3] = {kKana, kSymbols, kEmoji};
  for (int i = 1; i < 4; i++) {
    if (!usable(fonts[i])) continue;
    ImFontConfig c;
    c.MergeMode = true;
    c.OversampleH = 1;
    io.Fonts->AddFontFromFileTTF(fonts[i], size, &c, ranges[i - 1]);
  }
  // Glyphs are drawn large and scaled back: 16 at scale 1.5 is rasterized at 24 pixels and still
  // measures 16 logical units.
  io.FontGlobalScale = 1.0f / scale;
  ImFont* text_font = io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0] : nullptr;
  emoji_fonts_add(io.Fonts, text_font, static_cast<int>(lroundf(size)));
  // Keep this between the two emoji calls: fonts have to be added before the atlas is built, and
  // the upload works on the built one. Building here also lets NewFrame run without an OpenGL back
  // end.
  io.Fonts->Build();
  emoji_fonts_upload(io.Fonts, text_font);
  static bool s_emoji_logged = false;
  // Fonts are rebuilt at each scale change, so the line is logged only the first time.
  if (!s_emoji_logged) {
    s_emoji_logged = true;
    fprintf(stderr, "[zui] emoji back end: %s; flags from %s\n", zeltra_emoji_backend_name(),
            zeltra_emoji_flags_available() ? "the flag sheet" : "the emoji font");
  }
}

// Runs the loop and cleans up after an exception derived from std::exception, which is logged and
// gives result 2.
int32_t launcher_backend_run(LauncherPlatform* p, LauncherModel* model, const LauncherTheme* theme) {
  Loop L;
  L.p = p;
  L.m = model;
  L.theme = theme;
  int32_t result = 2;
  try {
    result = run_loop(L);
  } catch (const std::exception& e) {
    fprintf(stderr, "[launcher] %s\n", e.what());
    // Without a context the failure came before any texture was loaded or back end started.
    if (L.imgui_ready) {
      free_textures();
      shutdown_backends(L);
    }
    result = 2;
  }
  // The shared pointer is cleared before the job goes. Destroying the job cancels and joins a
  // worker that an exception left running.
  s_launch_commit = nullptr;
  L.prep.reset();
  g_th = nullptr;
  return result;
}

const char* launcher_backend_name() { return "Dear ImGui"; }

// Shows one frame with the starting text and takes its context down again. Returns 1 if the frame
// was drawn, or 0 without a window, with another context alive or when a back end fails.
int32_t zeltra_launcher_run_loading(LauncherPlatform* p, const LauncherTheme* theme) {
  if (!p || !p->window || ImGui::GetCurrentContext()) return 0;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  bool sdl = ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  bool gl = sdl && ImGui_ImplOpenGL3_Init("#version 330");
  if (gl) {
    launcher_platform_refresh_metrics(p);
    std::string fonts[4];
    lng_font_paths(fonts);
    const char* paths[4] = {fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str()};
    apply_scale(theme, p->ui_scale, paths);
    // Pumps without reading, which keeps the window responsive and leaves the events in the queue.
    SDL_PumpEvents();
    // There is no model at this point, so a hook has to accept null for it in both calls.
    if (s_host_frame) s_host_frame(s_host_frame_context, nullptr, p, 0);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    apply_logical_display(p);
    ImGui::NewFrame();
    ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    // The escaped bytes are the UTF-8 ellipsis, U+2026, which lies inside the base font's 0x2000
    // to 0x206F range.
    const char* text = launcher_i18n_text("Starting game\xE2\x80\xA6");
    ImVec2 size = ImGui::CalcTextSize(text);
    ImGui::GetForegroundDrawList()->AddText(
        ImVec2(vp->Pos.x + (vp->Size.x - size.x) * 0.5f, vp->Pos.y + (vp->Size.y - size.y) * 0.5f),
        theme ? lng_col(theme->text) : IM_COL32_WHITE, text);
    ImGui::Render();
    Gl g;
    g.viewport = reinterpret_cast<void (*)(int, int, int, int)>(SDL_GL_GetProcAddress("glViewport"));
    g.clear_color = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    g.clear = reinterpret_cast<void (*)(unsigned int)>(SDL_GL_GetProcAddress("glClear"));
    if (g.viewport && g.clear_color && g.clear) {
      g.viewport(0, 0, p->drawable_width, p->drawable_height);
      LngColor c = theme ? theme->background : LngColor{0, 0, 0, 1};
      g.clear_color(c.r, c.g, c.b, c.a);
      g.clear(0x4000);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (s_host_frame) s_host_frame(s_host_frame_context, nullptr, p, 1);
    launcher_platform_present(p);
  }
  // Only the back ends that started are shut down, and both go before the context.
  if (gl) ImGui_ImplOpenGL3_Shutdown();
  if (sdl) ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  return gl ? 1 : 0;
}

// The hook stays set across launcher runs until it is replaced, so context must remain valid that
// long. A null hook turns the calls off.
void zeltra_launcher_set_host_frame_hook(LauncherHostFrameHook hook, void* context) {
  s_host_frame = hook;
  s_host_frame_context = context;
}
