// The game window's one Dear ImGui context for its overlays (the runtime menu, the state browser,
// toasts and the game's own overlay), on SDL2's platform back end and the SDL_Renderer back end,
// drawn over the picture the window has already composed.
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>

#include "host/cyc_session.h"
#include "menu/cyc_ui.h"
#include "menu/zeltra_runtime_ui.h"

namespace {

// Feeds window events to one ImGui context and draws the overlays when at least one of them is
// visible. cyc_ui_init creates the runtime menu first, then ImGui with its two back ends, then the
// state browser; cyc_ui_shutdown takes them down in the opposite order. s_ready turns true only
// after all of these steps have succeeded, and the event and render functions return at once while
// it is false.
const cyc_extras* s_game_extras = nullptr;
bool s_ready = false;
SDL_Renderer* s_ren = nullptr;
ImGuiContext* s_ctx = nullptr;

bool game_overlay_open() {
  return s_game_extras && s_game_extras->menu_query && s_game_extras->menu_query(s_game_extras->user_data);
}

}  // namespace

bool cyc_ui_init(SDL_Window* window, SDL_Renderer* renderer, const cyc_ui_host* host) {
  s_game_extras = host ? host->extras : nullptr;
  // The menu comes before ImGui, so a later failure returns false with the menu still alive;
  // cyc_ui_shutdown destroys it whether or not s_ready was set.
  if (!cyc_ui_menu_create(host)) {
    std::fputs("cyc ui: the runtime menu could not be created\n", stderr);
    return false;
  }
  IMGUI_CHECKVERSION();
  s_ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(s_ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no settings or log file beside the program
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window)) {
    std::fputs("cyc ui: ImGui SDL2 platform initialization failed\n", stderr);
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    return false;
  }
  if (!ImGui_ImplSDLRenderer_Init(renderer)) {
    std::fputs("cyc ui: ImGui SDL_Renderer2 initialization failed\n", stderr);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    return false;
  }
  s_ren = renderer;
  cyc_state_ui_init(renderer, host);
  s_ready = true;
  return true;
}

void cyc_ui_shutdown() {
  if (s_ready) {
    cyc_state_ui_shutdown();
    ImGui::SetCurrentContext(s_ctx);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    s_ren = nullptr;
    s_ready = false;
  }
  cyc_ui_menu_destroy();
}

bool cyc_ui_process_event(const SDL_Event* event) {
  if (!s_ready || !event) return false;
  ImGui::SetCurrentContext(s_ctx);
  const bool used = ImGui_ImplSDL2_ProcessEvent(event);
  // The state browser sees the event whether or not ImGui used it; the result reports only ImGui's
  // answer.
  cyc_state_ui_event(event);
  return used;
}

void cyc_ui_render() {
  ZeltraRuntimeUi* ui = cyc_ui_runtime();
  if (!s_ready || !ui) return;
  const bool overlay = game_overlay_open();
  if (!zeltra_runtime_ui_is_open(ui) && !zeltra_runtime_ui_toast_visible(ui) && !cyc_state_ui_is_open() && !overlay)
    return;
  cyc_ui_menu_refresh();
  int logical_w = 0, logical_h = 0;
  SDL_RenderGetLogicalSize(s_ren, &logical_w, &logical_h);
  SDL_Rect viewport;
  SDL_RenderGetViewport(s_ren, &viewport);
  // With a logical size set, SDL scales and offsets what is drawn. ImGui lays out for the whole
  // window, so both settings are lifted for this pass and put back afterwards.
  SDL_RenderSetLogicalSize(s_ren, 0, 0);
  SDL_RenderSetViewport(s_ren, nullptr);
  ImGui::SetCurrentContext(s_ctx);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui's own navigation runs only for the game's overlay; the runtime menu gets its input
  // through cyc_ui_nav.
  if (overlay)
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  else
    io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  zeltra_runtime_ui_render_imgui(ui);
  cyc_state_ui_render();
  if (overlay && s_game_extras->menu_draw) s_game_extras->menu_draw(s_game_extras->user_data);
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  // The logical size goes back before the viewport, because setting it makes SDL recompute the
  // viewport and would overwrite the saved one.
  SDL_RenderSetLogicalSize(s_ren, logical_w, logical_h);
  SDL_RenderSetViewport(s_ren, &viewport);
  SDL_SetRenderDrawBlendMode(s_ren, SDL_BLENDMODE_NONE);
}
