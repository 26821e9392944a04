// The "Memory Card Manager" window: two card panes with their save lists, the notice line and the
// confirmation, unsaved-changes and details windows.
#include <float.h>
#include <imgui.h>
#include <stdio.h>

#include <algorithm>
#include <string>

#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"

namespace card_manager_ui {
namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec4(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
float measure(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void pane(int k, const LauncherTheme* t, float width, float height) {
  const cardview::View& v = card(k);
  char id[16];
  snprintf(id, sizeof id, "card_pane_%d", k);
  ImGui::BeginChild(id, ImVec2(width, std::max(60.0f, height)), true);
  char title[64];
  snprintf(title, sizeof title, T("Memory Card %d%s"), k + 1, v.dirty ? T("  * Unsaved changes") : "");
  ImGui::TextUnformatted(title);
  std::string name = v.path.empty() ? T("No card selected") : base_name(v.path);
  ImGui::TextUnformatted(fit(name, ImGui::GetContentRegionAvail().x, measure).c_str());
  if (!v.path.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.path.c_str());
  ImGui::Button(T("Open Card"));
  ImGui::SameLine();
  if (ImGui::Button(T("   Refresh"))) request_refresh(k);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Read the card again. No backup is created."));
  ImGui::SameLine();
  bool can_save = v.loaded && v.dirty && v.editable && v.writable;
  if (!can_save) ImGui::BeginDisabled();
  if (ImGui::Button(T("Save Card"))) ask_save(k, "");
  if (!can_save) ImGui::EndDisabled();
  ImGui::SameLine();
  bool can_save_as = v.loaded && v.editable;
  if (!can_save_as) ImGui::BeginDisabled();
  ImGui::Button(T("Save Card As"));
  if (!can_save_as) ImGui::EndDisabled();
  if (!v.unavailable.empty()) {
    ImGui::Text(T("Unavailable: %s"), v.unavailable.c_str());
  } else if (v.loaded) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(v.valid ? t->good : t->warn));
    ImGui::Text(T("%s | %d / 15 blocks free"), T(v.valid ? "Valid card" : "Damaged card"), v.free_blocks);
    ImGui::PopStyleColor();
  }
  if (v.loaded && v.read_only) ImGui::TextUnformatted(T("Disk file is read-only: use Save Card As."));
  for (const std::string& e : v.errors) ImGui::TextWrapped("%s", e.c_str());
  for (const std::string& w : v.warnings) ImGui::TextWrapped("%s", w.c_str());
  float list_h = std::max(40.0f, ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing() - 4);
  if (v.saves.empty()) {
    ImGui::TextUnformatted(T("No saves. Drop a save from the other card here."));
  } else if (ImGui::BeginTable("saves", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, list_h))) {
    ImGui::TableSetupColumn(T("Icon"), ImGuiTableColumnFlags_WidthFixed, 24);
    ImGui::TableSetupColumn(T("Save / PS1 file"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("Blocks"), ImGuiTableColumnFlags_WidthFixed, 50);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < v.saves.size(); i++) {
      const cardview::Save& s = v.saves[i];
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow(0, 36);
      ImGui::TableSetColumnIndex(0);
      if (ImGui::Selectable("##save", v.selected == static_cast<int>(i),
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 36)))
        select(k, static_cast<int>(i));
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(s.title.c_str());
      ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->text_muted));
      ImGui::TextUnformatted(s.file_name.c_str());
      ImGui::PopStyleColor();
      ImGui::TableSetColumnIndex(2);
      ImGui::Text("%zu", s.blocks.size());
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  bool selected = v.selected >= 0;
  auto button = [](const char* label, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    bool pressed = ImGui::Button(T(label));
    if (!enabled) ImGui::EndDisabled();
    ImGui::SameLine();
    return pressed && enabled;
  };
  button("Export", selected);
  button("Import", v.loaded && v.editable);
  if (button(k == 0 ? "Copy to Card 2" : "Copy to Card 1", selected && v.editable)) copy_selected(k);
  if (button("Delete", selected && v.editable)) ask_delete(k);
  button("Details", selected);
  ImGui::NewLine();
  ImGui::EndChild();
}

// "Unsaved card changes": shown while a guard waits on a dirty card.
void guard_window() {
  int kind = guard_kind();
  if (kind == 0) return;
  int k = guard_card();
  const cardview::View& v = card(k);
  if (!v.dirty) return;
  const char* name = "Unsaved card changes";
  if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text(T("Memory Card %d has unsaved changes."), k + 1);
  ImGui::TextUnformatted(v.path.c_str());
  ImGui::TextUnformatted(T("Save the draft before closing or opening another card?"));
  if (ImGui::Button(T("Keep Editing"))) {
    keep_editing();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Discard Changes"))) {
    discard_and_continue();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  bool can_save = v.loaded && v.editable && v.writable;
  if (!can_save) ImGui::BeginDisabled();
  if (ImGui::Button(T("Save and Continue")) && save_now(k, "")) {
    continue_guard();
    ImGui::CloseCurrentPopup();
  }
  if (!can_save) ImGui::EndDisabled();
  ImGui::EndPopup();
}

}  // namespace

void draw(LauncherModel*, const LauncherTheme* t) {
  if (!is_open() || !t) return;
  ImGuiIO& io = ImGui::GetIO();
  float s = ImGui::GetFontSize() / 16.0f;
  ImVec2 room(io.DisplaySize.x - 24, io.DisplaySize.y - 24);
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(room.x, 620 * s), std::min(room.y, 330 * s)),
                                      ImVec2(FLT_MAX, FLT_MAX));
  ImGui::SetNextWindowSize(ImVec2(std::min(room.x, 1280 * s), std::min(room.y, 840 * s)), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool keep = true;
  if (!ImGui::Begin(T("Memory Card Manager"), &keep,
                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  ImGui::TextUnformatted(
      T("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
  ImGui::CollapsingHeader(T("Backup locations (required before Save)"));
  float spacing = ImGui::GetStyle().ItemSpacing.x;
  float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() - spacing);
  ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar);
  float content = std::max(ImGui::GetContentRegionAvail().x, 560 * s + spacing);
  float half = content / 2 - spacing;
  pane(0, t, half, canvas_h - 8);
  ImGui::SameLine();
  pane(1, t, half, canvas_h - 8);
  ImGui::EndChild();
  std::string line = fit(notice(), ImGui::GetContentRegionAvail().x, measure);
  ImGui::TextUnformatted(line.c_str());
  if (!notice().empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", notice().c_str());
  guard_window();
  ImGui::End();
  if (!keep) request_close();
}

}  // namespace card_manager_ui
