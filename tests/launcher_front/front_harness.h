// A headless ImGui for the launcher's pages: a context with a built font atlas and no GL, frames
// driven by hand, and every label that passes through launcher_i18n_text recorded with the place
// where the next item starts.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../launcher/launcher_fixture.h"
#include "../support/standin_game_info.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"

namespace fronttest {

struct Label {
  std::string text;
  ImVec2 pos;
};

inline std::vector<Label>& labels() {
  static std::vector<Label> v;
  return v;
}

inline void record_label(const char* text) {
  ImVec2 pos(-1, -1);
  if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->CurrentWindow) pos = ImGui::GetCursorScreenPos();
  labels().push_back({text, pos});
}

struct Headless {
  LauncherTheme theme;
  explicit Headless(float width = 1100, float height = 880) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    for (int k = 0; k < ImGuiKey_COUNT; k++) io.KeyMap[k] = 300 + k;
    launcher_theme_for_game(&theme, "nes");
    g_th = &theme;
    const char* none[4] = {"", "", "", ""};
    apply_scale(&theme, 1.0f, none);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    launcher_i18n_set_observer(record_label);
  }
  ~Headless() {
    launcher_i18n_set_observer(nullptr);
    g_th = nullptr;
    ImGui::DestroyContext();
  }
  // One frame; body runs inside a full-size window unless bare is set.
  void frame(const std::function<void()>& body, bool bare = false) {
    labels().clear();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    if (bare) {
      body();
    } else {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("harness", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
    }
    ImGui::Render();
  }
  // A click on the place a label was recorded at: press in one frame, release in the next.
  void click_at(ImVec2 p, const std::function<void()>& body, bool bare = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(p.x + 4, p.y + 4);
    frame(body, bare);
    io.MouseDown[0] = true;
    frame(body, bare);
    io.MouseDown[0] = false;
    frame(body, bare);
  }
};

inline bool has_label(const std::string& text) {
  for (const Label& l : labels())
    if (l.text == text) return true;
  return false;
}

inline ImVec2 label_pos(const std::string& text) {
  for (const Label& l : labels())
    if (l.text == text) return l.pos;
  return ImVec2(-1, -1);
}

// The game's hand-off without a BIOS, as this program's game offers it.
inline LauncherGameInfo game_info(const char* config_path) {
  LauncherGameInfo g = standin_game_info();
  g.host_keeps_media = 1;
  g.config_path = config_path;
  return g;
}

}  // namespace fronttest
