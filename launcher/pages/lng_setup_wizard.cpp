// The setup wizard: a modal over the launcher for games that offer prepare jobs. It lists the steps
// (build tools, BIOS, the game's files), runs them through the model's job runner, shows the running
// job, and closes when setup can finish, so the loop is never left running with nothing on screen.
#include <imgui.h>
#include <math.h>
#include <stdio.h>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_pick.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Draws the setup modal from the model's state once per frame and turns button clicks into model
// calls. The modal shows either the build tools step or the media step, chosen by setup_step, then
// the running job, the last error and an embedded file browser if one is open. No progress is kept
// here: jobs run behind launcher_model calls, and the next frame reads prep_running and the status
// fields again. Finish and Quit end the wizard through setup_open, which the frame loop also tests
// before it may leave.
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The model's noun wins over the profile's. Null and empty both fall through, so the result is
// never null and can go straight into a format string.
const char* noun_of(const LauncherModel* m) {
  if (m->media_noun && *m->media_noun) return m->media_noun;
  if (m->profile && m->profile->media_noun && *m->profile->media_noun) return m->profile->media_noun;
  return "ROM";
}

void step_mark(bool done, const LauncherTheme* t, const char* text) {
  state_mark(done, t, nullptr);
  ImGui::SameLine(0, 6);
  ImGui::TextUnformatted(tr(text));
}

void draw_job(const LauncherModel* m, const LauncherTheme* t) {
  ImGui::TextColored(vec(t->accent), "%s", m->prep_title[0] ? m->prep_title : tr("Working..."));
  float progress = m->prep_progress;
  // The sweep shows the fraction of the current second: at 12.25 s the bar is a quarter full.
  if (progress < 0)  // this ImGui has no indeterminate bar: a filling sweep stands in
    ImGui::ProgressBar(fmodf((float)ImGui::GetTime(), 1.0f), ImVec2(-1, 0), "");
  else
    ImGui::ProgressBar(progress, ImVec2(-1, 0));
  if (m->status_message[0]) ImGui::TextWrapped("%s", m->status_message);
}

void draw_toolchain_step(LauncherModel* m, const LauncherTheme* t) {
  step_mark(m->toolchain_ok != 0, t, "Build tools");
  // While a job runs the step shows its mark alone, so a second job cannot be started from here.
  if (m->prep_running) return;
  if (ImGui::Button(tr("Install build tools"), ImVec2(-1, 32))) launcher_model_start_ensure_toolchain(m);
  // Keeping the current tools is offered only when usable ones exist and an update is what holds
  // the step up.
  if (m->toolchain_ok && m->toolchain_update_available && ImGui::Button(tr("Keep current build tools"), ImVec2(-1, 28)))
    launcher_model_skip_toolchain_update(m);
}

void draw_media_step(LauncherModel* m, const LauncherTheme* t) {
  if (m->bios_offered) {
    char label[96];
    // A name longer than 95 bytes is cut to fit, with the terminator kept.
    snprintf(label, sizeof label, "%s", m->bios_name && *m->bios_name ? m->bios_name : "BIOS");
    step_mark(m->bios_ok != 0, t, label);
    ImGui::SameLine();
    ImGui::TextColored(vec(t->text_muted), "%s", m->settings.bios_path[0] ? m->settings.bios_path : tr("Not selected"));
    if (m->bios_status[0]) ImGui::TextColored(vec(t->text_muted), "%s", m->bios_status);
    if (!m->prep_running) {
      if (ImGui::Button(tr("Select BIOS..."), ImVec2(-1, 30))) request_bios_picker(m, nullptr, true);
      if (launcher_model_bios_prepare_available(m) &&
          ImGui::Button(launcher_model_bios_prepare_button(m), ImVec2(-1, 30)))
        launcher_model_begin_bios_prepare(m);
    }
  }
  char game[96];
  snprintf(game, sizeof game, "%s", noun_of(m));
  step_mark(m->media_chosen != 0, t, game);
  ImGui::SameLine();
  ImGui::TextColored(vec(t->text_muted), "%s", m->media_chosen ? m->media_file_name : tr("Not selected"));
  if (m->prep_running) return;
  char title[96];
  snprintf(title, sizeof title, "Select %s", noun_of(m));
  // The game's own patterns win over the system profile's. Count and label below must come from
  // the same source: with 2 game patterns and 5 profile patterns, the picker gets the game's
  // array, 2 and the game's label.
  const char* const* pats = m->game_patterns && m->game_pattern_count > 0 ? m->game_patterns
                            : m->profile && m->profile->pattern_count > 0 ? m->profile->patterns
                                                                          : nullptr;
  int32_t count = pats == m->game_patterns ? m->game_pattern_count : pats ? m->profile->pattern_count : 0;
  const char* label = pats == m->game_patterns ? m->game_file_label : pats ? m->profile->file_type_label : nullptr;
  char button[112];
  snprintf(button, sizeof button, "%s %s", tr("Browse For"), noun_of(m));
  if (ImGui::Button(button, ImVec2(-1, 30))) request_rom_picker(m, title, pats, count, label, true);
  // Either form of the disc callback is enough to offer the button, but a file must have been
  // chosen, since its path is what gets prepared.
  if ((m->disc_prepare || m->disc_prepare_progress) && m->media_chosen && ImGui::Button(tr("Prepare"), ImVec2(-1, 30)))
    launcher_model_start_prepare_disc(m, m->media_path);
}
}  // namespace

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* t) {
  if (!m || !t) return;
  const char* name = "Setup##setup_wizard";
  if (!m->setup_open) return;
  // ImGui can close a popup by itself, so it is opened again for as long as setup_open is set.
  if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(560, 0));
  // When this returns false there is no popup to end, so EndPopup must not be reached.
  if (!ImGui::BeginPopupModal(name, nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::TextUnformatted(tr("Set up your game"));
  ImGui::Separator();
  if (m->toolchain_offered && m->setup_step == 0)
    draw_toolchain_step(m, t);
  else
    draw_media_step(m, t);
  if (m->prep_running) {
    ImGui::Dummy(ImVec2(0, 6));
    draw_job(m, t);
  }
  if (m->setup_error[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
    ImGui::TextWrapped("%s", m->setup_error);
    ImGui::PopStyleColor();
  }
  // A built-in browser asked for by this wizard is drawn inside it.
  if (g_picker.open && g_picker.embedded) {
    ImGui::Separator();
    draw_builtin_rom_picker_contents(m, t, false);
  }
  ImGui::Dummy(ImVec2(0, 8));
  // Kept in a local because Finish may change the model between BeginDisabled and EndDisabled, and
  // the two have to stay paired.
  bool can_finish = launcher_model_can_finish_setup(m);
  if (!can_finish) ImGui::BeginDisabled();
  if (ImGui::Button(tr("Finish"), ImVec2(160, 34))) launcher_model_finish_setup(m);
  if (!can_finish) ImGui::EndDisabled();
  ImGui::SameLine();
  if (m->prep_running) ImGui::BeginDisabled();
  if (ImGui::Button(tr("Quit"), ImVec2(120, 34))) {
    // Both writes are needed: without a job the frame loop acts on pending_action only once
    // setup_open is clear.
    m->setup_open = 0;
    m->pending_action = 2;
  }
  if (m->prep_running) ImGui::EndDisabled();
  // Covers Quit as well as a Finish that cleared setup_open. It must run before EndPopup, while
  // this popup is still the current one.
  if (!m->setup_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
