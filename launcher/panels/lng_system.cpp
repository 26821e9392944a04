// The "system" settings panel (a required system file such as a BIOS), the "identity" dashboard panel
// (the name other players see) and the "solar" panel (the light level of a cartridge's sensor).
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_pick.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Draws three panels: the system file, the online name and the light sensor. The system panel
// takes one of three forms: the host's own list, a single row for a system file the model names,
// or general BIOS controls with extras for some consoles. Changes to the BIOS go out as requests
// to the model, where a null path means no chosen file, and the next frame draws whatever the
// model then holds. The name field edits the model's buffer in place, while the sensor's values go
// through setters. Text being edited for the sensor is kept in static buffers between frames.
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A model without a profile, or a profile without an id, matches no console.
bool is(const LauncherModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

void pick_bios(LauncherModel* m, const char* title) { request_bios_picker(m, title, false); }

void draw_named_system_file(LauncherModel* m, const LauncherTheme* t) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  const char* name = m->bios_name;
  const char* path = m->settings.bios_path;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t->text_muted), "%s", tr("BIOS"));
  ImGui::SameLine(0, t->space_md);
  // Keeps 120 pixels at the right for the button. With a content edge at 500, a cursor at 60 and a
  // gap of 8, right is 380 and the path gets 312 pixels; in a narrow window it still gets 20.
  float right = ImGui::GetWindowContentRegionMax().x - 120;
  float room = std::max(20.0f, right - ImGui::GetCursorPosX() - t->space_sm);
  if (path[0]) {
    char shown[600];
    // Shortens the path to the free room, so that a long one does not run under the button.
    elide_left(path, room, shown, sizeof shown);
    ImGui::TextColored(vec(t->text), "%s", shown);
  } else {
    ImGui::TextColored(vec(t->text_muted), "%s", tr(m->bios_ok ? "Found automatically" : "Not selected"));
  }
  ImGui::SameLine(right);
  if (ImGui::Button(tr("Select BIOS..."), ImVec2(120, 34))) pick_bios(m, (std::string("Select ") + name).c_str());
  ImGui::PushTextWrapPos(0);
  // A status text from the model replaces the composed line; without one the row reads the file's
  // name followed by "OK" or "required". The colour follows bios_ok in both cases.
  if (m->bios_status[0])
    ImGui::TextColored(vec(m->bios_ok ? t->good : t->warn), "%s", m->bios_status);
  else
    ImGui::TextColored(vec(m->bios_ok ? t->good : t->warn), "%s %s", name, tr(m->bios_ok ? "OK" : "required"));
  ImGui::PopTextWrapPos();
  if (path[0]) {
    // Drawn only while a file is chosen, because the null request does nothing but drop that
    // choice and return to the automatic search.
    if (ImGui::Button(tr("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, nullptr);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(tr("Forget this file and look for %s automatically (beside the game, then in bios/)."), name);
  }
  ImGui::PopStyleVar();
}

void draw_system_controls(LauncherModel* m, const LauncherTheme* t) {
  bool gba = is(m, "gba");
  const char* path = m->settings.bios_path;
  row_label("BIOS", t);
  ImGui::TextUnformatted(path[0] ? path : tr("(none selected)"));
  if (ImGui::Button(tr("Browse")))
    pick_bios(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file");
  ImGui::SameLine();
  // With no chosen file there is nothing to clear. The button stays in place but greyed, so the
  // row does not change its shape.
  ImGui::BeginDisabled(!path[0]);
  if (ImGui::Button(tr("Clear"))) launcher_model_request_bios_path(m, nullptr);
  ImGui::EndDisabled();
  // A disabled item does not normally report hovering; the flag lets the tooltip explain the
  // requirement while the button is greyed, which is when no file is chosen.
  if (gba && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", tr("Remove this selection. A retail GBA BIOS is required before the game can launch."));
  if (gba && !path[0]) ImGui::TextColored(vec(t->warn), "%s", tr("Retail GBA BIOS required"));
  if (launcher_model_bundled_bios_offered(m)) {
    // No chosen file means the bundled one.
    bool open_bios = !path[0];
    if (ImGui::Button(tr("Use OpenBIOS"))) launcher_model_request_bios_path(m, nullptr);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        tr(open_bios ? "OpenBIOS is already selected." : "Switch to bundled OpenBIOS (no rebuild)."));
  }
  if (m->pgo_optimize) {
    // The request itself opens nothing while a job runs or without a disc; the panel says why.
    static const char* s_refusal = nullptr;
    // Worked out anew each frame, with a running job taking precedence over an absent disc. Null
    // means the request may go ahead.
    const char* reason = m->prep_running     ? "A build job is already running."
                         : !m->media_path[0] ? "Select a disc image first."
                                             : nullptr;
    if (ImGui::Button(tr("Optimize FMV Playback"))) {
      // Remembers why this click was refused, or null when it went through. The test below
      // compares pointers: a click during a job stores the job message, and once the job ends the
      // reason is another one or null, so the message goes away.
      s_refusal = reason;
      if (!reason) launcher_model_request_pgo_optimize(m);
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                                 "for rollback netplay — each peer may optimize independently."));
    ImGui::TextColored(vec(t->text_muted), "%s",
                       tr("Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup "
                          "wizard)."));
    // A refusal stays shown while its reason lasts.
    if (s_refusal && s_refusal == reason)
      ImGui::TextColored(vec(t->warn), "%s", tr(s_refusal));
    else
      s_refusal = nullptr;
  }
}
}  // namespace

void panel_system_draw(LauncherModel* m, const LauncherTheme* t) {
  begin_container("system", ImVec2(0, 0));
  // The host's list takes precedence over a system file named by the model. The container is
  // opened before the choice and closed after it, so every form is drawn inside the same pair.
  if (lng_host_lists_systems()) {
    draw_host_system(m, t);
  } else {
    eyebrow_tracked("SYSTEM");
    if (m->bios_name && m->bios_name[0])
      draw_named_system_file(m, t);
    else
      draw_system_controls(m, t);
  }
  end_container();
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme* t) {
  begin_container("identity", ImVec2(0, 0));
  eyebrow_tracked("ONLINE");
  ImGui::TextUnformatted(tr("Player name"));
  ImGui::SetNextItemWidth(-1);
  // Writes straight into the model's buffer, with its size as the limit, and calls no setter. Code
  // that must react to a new name has to read the field itself.
  ImGui::InputTextWithHint("##identity_name", tr("console default"), m->settings.player_name,
                           sizeof m->settings.player_name);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      tr("The name other players see online (the console nickname). Leave empty for the default."));
  if (m->identity_label && m->identity_label[0]) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t->text_muted.r, t->text_muted.g, t->text_muted.b, t->text_muted.a));
    ImGui::TextWrapped("%s", tr(m->identity_label));
    ImGui::PopStyleColor();
  }
  end_container();
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme* t) {
  begin_container("solar", ImVec2(0, 0));
  eyebrow_tracked("SOLAR SENSOR");
  LauncherSettings& s = m->settings;
  row_label("Light source", t);
  if (ImGui::Button(s.solar_source == 0 ? tr("Live ✓") : tr("Live"))) launcher_model_set_solar_source(m, 0);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Read the current sunlight where you are."));
  ImGui::SameLine();
  if (ImGui::Button(s.solar_source == 1 ? tr("Fixed ✓") : tr("Fixed"))) launcher_model_set_solar_source(m, 1);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Hold a chosen level. Makes no network request."));
  if (s.solar_source == 1) {
    row_label("Level", t);
    // The slider works on a copy, and the setter runs only on a frame in which it moved, so the
    // stored level changes through the model alone.
    int32_t v = s.solar_manual_step;
    if (ImGui::SliderInt("##solarlevel", &v, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, v);
  } else {
    // ImGui draws everything anew each frame, so an open edit and its text must outlive the call.
    // Being static, they also survive a switch to the fixed source and back: the unfinished edit
    // is still there.
    static bool s_zip_edit = false, s_cc_edit = false;
    static char s_zip[16], s_cc[8];
    row_label("Postal code", t);
    if (!s_zip_edit) {
      ImGui::TextUnformatted(s.solar_zip[0] ? s.solar_zip : tr("(not set — sensor stays dark)"));
      ImGui::SameLine();
      if (ImGui::Button(tr("Edit"))) {
        s_zip_edit = true;
        // Starts the edit from the stored value. The buffer holds 15 characters and the
        // terminator; a longer value is cut.
        snprintf(s_zip, sizeof s_zip, "%s", s.solar_zip);
      }
    } else {
      bool enter = ImGui::InputText("##solarzip", s_zip, sizeof s_zip, ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::SameLine();
      // The button stands before "|| enter" on purpose: the other way round, pressing Enter would
      // skip the call and the Save button would not be drawn in that frame.
      if (ImGui::Button(tr("Save"), ImVec2(78, 28)) || enter) {
        launcher_model_set_solar_zip(m, s_zip);
        s_zip_edit = false;
      }
      ImGui::SameLine();
      // Closes the edit without calling the setter; the next Edit copies the stored code over the
      // abandoned text.
      if (ImGui::Button(tr("Cancel"), ImVec2(78, 28))) s_zip_edit = false;
    }
    row_label("Country", t);
    if (!s_cc_edit) {
      ImGui::TextUnformatted(s.solar_country);
      ImGui::SameLine();
      // ImGui hides what follows "##" but counts it in the ID, which keeps this button apart from
      // the postal code's Edit in the same container. The suffix passes through the translation
      // too, so a translated text has to keep it.
      if (ImGui::Button(tr("Edit##cc"))) {
        s_cc_edit = true;
        snprintf(s_cc, sizeof s_cc, "%s", s.solar_country);
      }
    } else {
      bool enter = ImGui::InputText("##solarcc", s_cc, sizeof s_cc, ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::SameLine();
      if (ImGui::Button(tr("Save##cc"), ImVec2(78, 28)) || enter) {
        launcher_model_set_solar_country(m, s_cc);
        s_cc_edit = false;
      }
      ImGui::SameLine();
      if (ImGui::Button(tr("Cancel##cc"), ImVec2(78, 28))) s_cc_edit = false;
    }
    row_label("Full sun", t);
    int32_t v = s.solar_full_sun;
    if (ImGui::SliderInt("##solarfullsun", &v, 300, 1200, "%d W/m²")) launcher_model_set_solar_full_sun(m, v);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
  }
  end_container();
}
