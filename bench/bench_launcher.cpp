// The launcher front end: one dashboard frame headless and in a real window, and one frame of the
// built-in browser over a folder of 10,000 entries (it lists the folder again every frame).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Times launcher frames: dashboard, Settings, Controller and the built-in browser, with the
// dashboard also drawn in a real window. Front owns a temporary folder, the game info and the
// model, and points the global g_th at its own theme while it lives, so one Front may exist at a
// time. A benchmark makes a Front first, then an ImGui context, then loads fonts into that
// context. Headless runs have no backend, so the code supplies display size, key map and frame
// time itself.
struct Front {
  LauncherTheme theme;
  std::unique_ptr<LauncherModel> model{new LauncherModel};
  std::string folder;
  LauncherGameInfo info;
  Front() {
    char tmpl[] = "/tmp/bench-launcher-XXXXXX";
    // mkdtemp rewrites the X characters in place, so the template has to be a writable array.
    folder = mkdtemp(tmpl);
    memset(&info, 0, sizeof info);
    info.title = "Gravenhall";
    info.platform = "NINTENDO ENTERTAINMENT SYSTEM";
    info.media_noun = "ROM";
    info.theme_id = "nes";
    info.players = 1;
    // info holds just a pointer to this text, so the string must outlive the constructor.
    static std::string config;
    config = folder + "/settings.ini";
    info.config_path = config.c_str();
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    launcher_theme_for_game(&theme, "nes");
    g_th = &theme;
    launcher_backend_set_assets_directory(CYC_BINARY_DIR);
  }
  ~Front() {
    g_th = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void fonts() {
    std::string paths[4];
    lng_font_paths(paths);
    // These pointers borrow from paths, which stays alive until apply_scale has returned.
    const char* p[4] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str()};
    apply_scale(&theme, 1.0f, p);
  }
};

void headless_context(Front& f) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1100, 880);
  for (int k = 0; k < ImGuiKey_COUNT; k++) io.KeyMap[k] = 300 + k;
  f.fonts();
  unsigned char* px;
  int w, h;
  // Asking for the pixels builds the font atlas, which ImGui requires before NewFrame. With no
  // renderer to do it, the call is made here and the pixels are ignored.
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}

// Whole launcher frames of the model's current view, headless, until the benchmark has its figure.
void time_frames(benchmark::State& state, Front& f) {
  for (auto _ : state) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    draw_ui(f.model.get(), &f.theme, 1100, 880);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  ImGui::DestroyContext();
}

void BM_DashboardFrameHeadless(benchmark::State& state) {
  Front f;
  headless_context(f);
  time_frames(state, f);
}
BENCHMARK(BM_DashboardFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_DashboardFrameWindow(benchmark::State& state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  Front f;
  LauncherPlatform p;
  // Has to come before the window is opened.
  launcher_platform_set_hidden_window(1);
  if (!launcher_platform_open(&p, "bench", 1100, 880)) {
    state.SkipWithError("no window");
    return;
  }
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(p.window, p.gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  f.fonts();
  // Uploads the atlas, so it follows the loading of the fonts.
  ImGui_ImplOpenGL3_CreateFontsTexture();
  // With vsync on, presenting would wait for the display and the figure would show its refresh
  // rate.
  SDL_GL_SetSwapInterval(0);
  for (auto _ : state) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    apply_logical_display(&p);
    ImGui::NewFrame();
    draw_ui(f.model.get(), &f.theme, 1100, 880);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    launcher_platform_present(&p);
  }
  // Torn down in reverse: the backends go before the ImGui context, and the GL context goes last
  // because the renderer's shutdown still needs it.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  launcher_platform_close(&p);
}
BENCHMARK(BM_DashboardFrameWindow)->Unit(benchmark::kMicrosecond);

void BM_BrowserFrame10000(benchmark::State& state) {
  Front f;
  for (int i = 0; i < 10000; i++) {
    char name[64];
    // Every third file is a .txt, which leaves 6666 names matching the *.nes pattern and 3334 to
    // be filtered out.
    snprintf(name, sizeof name, "%s/game-%05d.%s", f.folder.c_str(), i, i % 3 ? "nes" : "txt");
    if (FILE* file = fopen(name, "wb")) fclose(file);
  }
  headless_context(f);
  PickRequest r;
  r.patterns = {"*.nes"};
  r.start_path = f.folder;
  open_builtin_picker(f.model.get(), std::move(r));
  for (auto _ : state) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    // A height of 0 lets the window fit its contents.
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    ImGui::Begin("browser");
    draw_builtin_rom_picker_contents(f.model.get(), &f.theme, false);
    ImGui::End();
    ImGui::Render();
  }
  // Ends the pick request without a file, so that it doesn't outlast this Front.
  builtin_picker_finish(nullptr);
  ImGui::DestroyContext();
}
BENCHMARK(BM_BrowserFrame10000)->Unit(benchmark::kMillisecond);

// One Settings frame with the shader row over a folder of 200 presets in 20 subfolders (the row walks
// the folder every frame it is drawn), and one Controller frame.
void BM_SettingsFrame200Presets(benchmark::State& state) {
  Front f;
  f.info.shader_offered = 1;
  f.info.vsync_offered = 1;
  f.info.rewind_offered = 1;
  f.info.sharp_filter_offered = 1;
  f.info.integer_scale_offered = 1;
  // The constructor initialised the model before these flags were set, so it is initialised again
  // with them.
  launcher_model_init(f.model.get(), nullptr, &f.info, nullptr);
  std::string shaders = f.folder + "/shaders";
  for (int d = 0; d < 20; d++) {
    std::string sub = shaders + "/pack-" + std::to_string(d);
    std::filesystem::create_directories(sub);
    for (int i = 0; i < 10; i++) {
      FILE* out = fopen((sub + "/preset_" + std::to_string(i) + ".glslp").c_str(), "w");
      if (out) fclose(out);
    }
  }
  lng_set_shader_folder(shaders.c_str());
  headless_context(f);
  f.model->view = 1;
  time_frames(state, f);
  // The folder setting is global; clearing it keeps later benchmarks from listing a directory that
  // Front is about to remove.
  lng_set_shader_folder(nullptr);
}
BENCHMARK(BM_SettingsFrame200Presets)->Unit(benchmark::kMicrosecond);

void BM_ControllerFrame(benchmark::State& state) {
  Front f;
  f.info.host_bindings = 1;
  launcher_model_init(f.model.get(), nullptr, &f.info, nullptr);
  headless_context(f);
  f.model->view = 2;
  time_frames(state, f);
}
BENCHMARK(BM_ControllerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
