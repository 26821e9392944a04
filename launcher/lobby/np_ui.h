// Small drawing helpers the netplay pages share.
#ifndef LAUNCHER_NP_UI_H
#define LAUNCHER_NP_UI_H

#include <imgui.h>

#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"

inline const char* T(const char* text) { return launcher_i18n_text(text); }
inline ImVec4 vec4(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A text that is not a label (a name, a status line) in a colour.
inline void colored_plain(const LngColor& c, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(c));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}
inline void colored(const LngColor& c, const char* label) { colored_plain(c, T(label)); }

// Wrapped at width from the cursor (0: the region's edge).
inline void wrapped_plain(const LngColor& c, float width, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(c));
  ImGui::PushTextWrapPos(width > 0 ? ImGui::GetCursorPosX() + width : 0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}
inline void wrapped(const LngColor& c, float width, const char* label) { wrapped_plain(c, width, T(label)); }

#endif
