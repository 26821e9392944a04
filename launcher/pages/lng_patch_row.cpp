// The ROM patch row: an IPS or BPS file the model applies to a copy of the image before play.
#include <imgui.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Draws the patch row from the model's settings and passes each click to a launcher_model
// function, keeping no state of its own. Browse goes through the shared pick service, whose answer
// may come on a later frame.
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return launcher_i18n_text(s); }
}  // namespace

void draw_rom_patch(LauncherModel* m, const LauncherTheme* t) {
  if (!m || !m->rom_patch_offered) return;
  ImGui::BeginChild("##rom_patch", ImVec2(0, 170), true);
  eyebrow_tracked("ROM PATCH");
  // The checkbox works on a copy; the toggle call is what changes the setting.
  bool on = m->settings.rom_patch_enabled != 0;
  if (ImGui::Checkbox(tr("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
  // Reserves 173 for Browse, Clear and the gap, which right-aligns them: a content edge at 600
  // puts Browse at 427.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - (95 + 70 + 8)));
  if (ImGui::Button(tr("Browse..."), ImVec2(95, 28))) {
    ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, tr("ROM patches"), [m](const char* path) {
      // A cancelled pick leaves the current patch in place.
      if (path) launcher_model_set_rom_patch(m, path);
    });
  }
  ImGui::SameLine(0, 8);
  const char* path = m->settings.rom_patch_path;
  ImGui::BeginDisabled(!path[0]);
  if (ImGui::Button(tr("Clear"), ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
  ImGui::EndDisabled();
  char shown[384];
  // The path is shortened to the width left on the row, so the tooltip below carries it in full.
  elide_left(path[0] ? path : tr("No patch selected"), ImGui::GetContentRegionAvail().x, shown, sizeof shown);
  ImGui::TextColored(vec(t->text_muted), "%s", shown);
  if (path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
  if (m->rom_patch_note && m->rom_patch_note[0]) ImGui::TextWrapped("%s", m->rom_patch_note);
  if (m->rom_patch_status[0]) ImGui::TextColored(vec(t->accent), "%s", m->rom_patch_status);
  ImGui::EndChild();
}
