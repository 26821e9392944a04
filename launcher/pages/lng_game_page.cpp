// The game page: the cartridge's verdict, its cover, and the buttons that pick the image.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_pickers.h"
#include "launcher/shell/launcher_services.h"

namespace {
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* noun_of(const LauncherModel* m) {
  if (m->media_noun && *m->media_noun) return m->media_noun;
  if (m->profile && m->profile->media_noun && *m->profile->media_noun) return m->profile->media_noun;
  return "ROM";
}

// The patterns the pickers use: the game's own, else the profile's.
void pick_patterns(const LauncherModel* m, const char* const** patterns, int32_t* count, const char** label) {
  *patterns = nullptr;
  *count = 0;
  *label = nullptr;
  if (m->game_patterns && m->game_pattern_count > 0) {
    *patterns = m->game_patterns;
    *count = m->game_pattern_count;
    *label = m->game_file_label;
  } else if (m->profile && m->profile->patterns && m->profile->pattern_count > 0) {
    *patterns = m->profile->patterns;
    *count = m->profile->pattern_count;
    *label = m->profile->file_type_label;
  }
}

void draw_setup_error(const LauncherModel* m, const LauncherTheme* t) {
  if (!m->setup_error[0]) return;
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
  ImGui::TextWrapped("%s", m->setup_error);
  ImGui::PopStyleColor();
}

void end_game_panel(bool fill) {
  if (fill)
    ImGui::EndChild();
  else
    end_container();
}

bool disc_layout(const LauncherModel* m) { return m->profile && m->profile->disc_based == 1; }

// The drawn disc that stands in for a PS2 cover: body, rings and hub.
void draw_disc(const LauncherTheme* t, float cover_h, float width) {
  const float side = std::min(0.8f * width, cover_h);
  const float r = 0.48f * side;
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImVec2 c(p.x + width / 2, p.y + side / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(c, r, lng_col(t->control), 80);
  dl->AddCircle(c, r, lng_col(t->border), 80, 1.5f);
  dl->AddCircle(c, 0.4f * side, lng_col(t->accent_dim), 80, 1.5f);
  dl->AddCircleFilled(c, 0.07f * side, lng_col(t->panel), 32);
  dl->AddCircle(c, 0.07f * side, lng_col(t->border), 32, 1.5f);
  ImGui::Dummy(ImVec2(width, side));
}

// The PS2 layout's title, facts table and "Change Game...".
void draw_ps2_facts(LauncherModel* m, const LauncherTheme* t) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(m->title ? m->title : "");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  if (ImGui::BeginTable("ps2_game_facts", 3)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 84);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 1);
    for (const LngFactRow& row : lng_ps2_facts(m)) kv_row(row.key, row.value.c_str(), t, false, false, nullptr);
    ImGui::EndTable();
  }
  if (!m->rom_fixed && m->game_patterns && m->game_pattern_count > 0) {
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button(launcher_i18n_text("Change Game..."), ImVec2(-1, 0)))
      request_rom_picker(m, "Select game image", m->game_patterns, m->game_pattern_count, m->game_file_label, false);
  }
}
}  // namespace

std::vector<LngFactRow> lng_ps2_facts(const LauncherModel* m) {
  std::vector<LngFactRow> rows;
  rows.push_back({"Platform", m->platform && *m->platform ? m->platform : "PLAYSTATION 2"});
  if (m->region && *m->region) rows.push_back({"Region", m->region});
  if (m->media_chosen) rows.push_back({"Game ID", m->media_file_name});
  return rows;
}

float lng_game_cover_height(const LauncherModel* m, float visible_h, float pad_y, float note_h, float error_h) {
  const bool several = launcher_model_disc_count(m) > 1;
  float reserve = several ? 260.0f : 198.0f;
  if (disc_layout(m)) reserve = !several ? 372.0f : launcher_model_dashboard_tabbed(m) ? 464.0f : 434.0f;
  if (m->native_save_offered) reserve += 96;
  if (m->host_cards || m->card_service) reserve += 96;
  if (m->bios_name && *m->bios_name && launcher_model_bios_missing(m)) reserve += 110;
  if (m->msu1_offered && m->msu1_patch_pending) reserve += 198;
  if (g_native_picker_failed || !launcher_native_file_picker_available()) reserve += 84;
  if (m->setup_error[0]) reserve += error_h + ImGui::GetStyle().ItemSpacing.y;
  if (m->verification_text[0] && !disc_layout(m)) reserve += note_h + 40;
  return std::min(visible_h - 2 * pad_y - reserve, 368.0f);
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* t) { draw_game_panel(m, t, g_game_fill_h); }

void draw_game_panel(LauncherModel* m, const LauncherTheme* t, bool fill) {
  ImVec2 size(0, fill ? 0.0f : 0.0f);
  bool open = fill ? ImGui::BeginChild("game", size, true, ImGuiWindowFlags_NavFlattened)
                   : begin_container("game", ImVec2(0, 0));
  if (!fill) {
    // The bordered look of the content-sized child.
    ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + s.x, p.y + s.y), lng_col(t->border), t->radius_sm);
  }
  if (open) {
    float w = ImGui::GetContentRegionAvail().x;
    const char* noun = noun_of(m);
    float note_h = m->verification_text[0] ? ImGui::CalcTextSize(m->verification_text, nullptr, false, w).y : 0;
    float err_h = m->setup_error[0] ? ImGui::CalcTextSize(m->setup_error, nullptr, false, w).y : 0;
    float cover = lng_game_cover_height(m, g_game_visible_h, ImGui::GetStyle().WindowPadding.y, note_h, err_h);
    const bool ps2 = m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0;
    if (cover >= 96) {
      // PS2 without a cover shows a drawn disc; disc profiles, and PS2 with a cover, the gallery.
      if (ps2 && !g_boxart.id)
        draw_disc(t, cover, w);
      else if (ps2 || disc_layout(m))
        draw_artwork_gallery(m, t, cover, w);
      else
        hero_boxart_centered(g_boxart, cover, w);
      ImGui::Dummy(ImVec2(0, 10));
    }
    if (ps2) {
      draw_ps2_facts(m, t);
      draw_setup_error(m, t);
      end_game_panel(fill);
      return;
    }
    bool ok = launcher_model_rom_verified(m);
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    const char* shown = launcher_i18n_text(headline);
    float line = ImGui::GetTextLineHeight() + 6 + ImGui::CalcTextSize(shown).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - line) / 2));
    state_mark(ok, t, nullptr);
    ImGui::SameLine(0, 6);
    ImGui::TextColored(vec(ok ? t->good : t->warn), "%s", shown);
    if (m->verification_text[0]) {
      ImGui::Dummy(ImVec2(0, 4));
      ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
      ImGui::TextUnformatted(m->verification_text);
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      if (ImGui::SmallButton(launcher_i18n_text("Copy details"))) {
        char report[2048];
        launcher_model_rom_report(m, report, sizeof report);
        ImGui::SetClipboardText(report);
      }
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", launcher_i18n_text("Copy this file's checksums and the required ROM"));
    }
    ImGui::Dummy(ImVec2(0, 10));
    if (ImGui::BeginTable("meta", 3)) {
      ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
      ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 1);
      if (m->region && *m->region) kv_row("Region", m->region, t, false, false, nullptr);
      kv_row("File", m->media_file_name, t, false, false, nullptr);
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 12));
    const char* const* pats;
    int32_t count;
    const char* label;
    pick_patterns(m, &pats, &count, &label);
    if (m->rom_fixed) {
      ImGui::BeginDisabled();
      ImGui::TextWrapped(
          "%s",
          launcher_i18n_text("This disc was chosen before the game started. To change it, quit and start again."));
      ImGui::EndDisabled();
    } else {
      char text[48];
      snprintf(text, sizeof text, "%s %s", launcher_i18n_text("Browse For"), noun);
      text[lng_utf8_cut(text, 47)] = 0;
      char title[96];
      snprintf(title, sizeof title, "Select %s", noun);
      if (ImGui::Button(text, ImVec2(-1, 34))) request_rom_picker(m, title, pats, count, label, false);
      bool failed = g_native_picker_failed;
      bool missing = !launcher_native_file_picker_available();
      if (failed || missing) {
        ImGui::TextColored(vec(t->text_muted), "%s",
                           launcher_i18n_text(failed ? "The desktop file picker could not run."
                                                     : "No desktop file picker (zenity/kdialog) found."));
        char builtin[64];
        snprintf(builtin, sizeof builtin, "%s %s%s", launcher_i18n_text("Browse For"), noun,
                 launcher_i18n_text(" (built-in)"));
        builtin[lng_utf8_cut(builtin, 63)] = 0;
        if (ImGui::Button(builtin, ImVec2(-1, 28))) {
          PickRequest r = rom_pick_request(m, title, pats, count, label, false);
          r.on_pick = [m](const char* path) {
            if (path) launcher_model_set_rom(m, path);
          };
          open_builtin_picker(m, std::move(r));
        }
      }
    }
    draw_setup_error(m, t);
    if (m->native_save_offered || m->host_cards || m->card_service) {
      ImGui::Dummy(ImVec2(0, 8));
      ImGui::PushStyleColor(ImGuiCol_Separator, vec(t->border));
      ImGui::Separator();
      ImGui::PopStyleColor();
      ImGui::Dummy(ImVec2(0, 6));
      draw_save_row(m, t);
    }
  }
  end_game_panel(fill);
}
