// The "save" dashboard panel: the game's battery save (import and clear, each keeping a backup), the
// memory-card manager where the game has a card service, and the quick mods at its end.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/media/card_manager.h"
#include "launcher/media/memcard_block_strip.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void draw_battery_save(LauncherModel* m, const LauncherTheme* t) {
  const char* path = launcher_model_native_save_path(m);
  bool known = path && path[0];
  ImGui::TextColored(vec(t->text_muted), "%s", tr("Battery save"));
  if (known) {
    char shown[600];
    elide_left(path, std::max(40.0f, ImGui::GetContentRegionAvail().x), shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    long size = launcher_native_save_size(path);
    if (size >= 0)
      ImGui::TextColored(vec(t->text_muted), tr("%ld bytes"), size);
    else
      ImGui::TextColored(vec(t->text_muted), "%s", tr("No save yet"));
  } else {
    ImGui::TextColored(vec(t->text_muted), "%s", tr("(not set)"));
  }
  ImGui::BeginDisabled(!known);
  if (ImGui::Button(tr("Import Save..."))) {
    ui_pick_file(m, "Select a save file", {"*.sav", "*.srm", "*"}, "Save file", [m](const char* source) {
      if (source) launcher_model_import_sram(m, source);
    });
  }
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", tr("Copy another save over this one. The current save is kept as a .bak file."));
  ImGui::SameLine();
  long size = known ? launcher_native_save_size(path) : -1;
  ImGui::BeginDisabled(size < 0);
  if (ImGui::Button(tr("Clear Save"))) {
    launcher_model_clear_sram(m);
    // Clearing says nothing itself; an earlier import's outcome would now be stale.
    snprintf(m->save_status, sizeof m->save_status, "%s",
             launcher_native_save_size(path) < 0 ? tr("Save cleared; a backup was kept.")
                                                 : tr("Could not clear the save; it was kept."));
  }
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", tr("Start without a save. The current save is kept as a .bak file."));
  ImGui::EndDisabled();
  if (m->save_status[0]) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(vec(t->text_muted), "%s", m->save_status);
    ImGui::PopTextWrapPos();
  }
}

// Set when the button could not open the manager (the game's card service is not one it can use).
bool s_card_open_failed = false;

void draw_card_button(LauncherModel* m, const LauncherTheme* t) {
  ImGui::BeginDisabled(card_manager_ui::is_open());
  if (ImGui::Button(tr("Manage Memory Cards..."))) s_card_open_failed = !card_manager_ui::open(m);
  ImGui::EndDisabled();
  if (s_card_open_failed && !card_manager_ui::is_open()) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(vec(t->warn), "%s",
                       tr("The memory-card manager cannot open: the game's card service is not one this "
                          "launcher can use."));
    ImGui::PopTextWrapPos();
    return;
  }
  const std::string& notice = card_manager_ui::notice();
  if (!card_manager_ui::is_open() && !notice.empty()) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(vec(t->warn), "%s", notice.c_str());
    ImGui::PopTextWrapPos();
  }
}
}  // namespace

void draw_save_row(LauncherModel* m, const LauncherTheme* t) {
  if (!m) return;
  ImGui::PushID("save_row");
  if (m->native_save_offered) draw_battery_save(m, t);
  if (m->card_service) draw_card_button(m, t);
  // The chosen memory card's blocks (a host's own cards report none).
  if (m->profile && m->profile->card_kind == 2 && launcher_model_card_tabs(m) > 0)
    memcard_block_strip(t, launcher_model_memcard_blocks_used(m, launcher_model_card_tab(m)));
  ImGui::PopID();
}

// The quick-mod list takes the room left below it. A panel sized by its own content would leave it
// none, so there the list gets a region of its own; a panel filling its column gives it the rest.
constexpr float kQuickModsHeight = 160;

void panel_save_draw(LauncherModel* m, const LauncherTheme* t) {
  bool fill = g_save_fill_h;
  begin_container("save", ImVec2(0, fill ? std::max(80.0f, ImGui::GetContentRegionAvail().y) : 0), !fill);
  eyebrow_tracked("SAVE");
  draw_save_row(m, t);
  ImGui::Dummy(ImVec2(0, t->space_md));
  if (fill) {
    draw_quick_mods(m);
  } else {
    ImGui::BeginChild("quick_mods", ImVec2(0, kQuickModsHeight), false);
    draw_quick_mods(m);
    ImGui::EndChild();
  }
  end_container();
}
