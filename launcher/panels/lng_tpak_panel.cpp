// The "tpak" dashboard panel: per pak port, the Transfer Pak switch and its Game Boy cartridge and
// battery save, with the reason a chosen file was refused and whether the pair blocks PLAY.
#include <imgui.h>
#include <stdio.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Draws the Transfer Pak controls of a port, either as a card for one port or as a panel listing
// every port. Both ways lead to tpak_port_rows, which draws the switch and, while it is on, one
// file_row for the cartridge and one for the save. Paths, refusals and readability come from
// arrays in the model indexed by port, so callers must keep the port below
// launcher_model_pak_ports.
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void file_row(LauncherModel* m, const LauncherTheme* t, int32_t port, bool rom) {
  const char* path = rom ? m->settings.tpak_rom[port] : m->settings.tpak_save[port];
  ImGui::TextColored(vec(t->text_muted), "%s", tr(rom ? "Cartridge" : "Battery save"));
  ImGui::SameLine(0, t->space_md);
  float right = ImGui::GetWindowContentRegionMax().x - 78;
  char shown[600];
  // The path gets the room up to the 78 pixel button, and at least 40 pixels in a narrow window.
  elide_left(path[0] ? path : tr("(not set)"), std::max(40.0f, right - ImGui::GetCursorPosX() - t->space_sm), shown,
             sizeof shown);
  ImGui::TextUnformatted(shown);
  ImGui::SameLine(right);
  // Both rows of a port have a "Browse" button; this ID keeps them apart, as the port pushed by
  // the caller does between ports.
  ImGui::PushID(rom ? "rom" : "save");
  // The save belongs to a cartridge; without one there is nothing to pair it with.
  ImGui::BeginDisabled(!rom && !m->settings.tpak_rom[port][0]);
  if (ImGui::Button(tr("Browse"), ImVec2(78, 0))) {
    if (rom)
      ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc", "*"}, "Game Boy cartridge (.gb, .gbc)",
                   [m, port](const char* p) {
                     // The callback holds copies of m and port, so it does not depend on this
                     // call's locals. A null path leaves the setting as it was.
                     if (p) launcher_model_set_tpak_rom(m, port, p);
                   });
    else
      ui_pick_file(m, "Select battery save", {"*.sav", "*"}, "Battery save (.sav)", [m, port](const char* p) {
        if (p) launcher_model_set_tpak_save(m, port, p);
      });
  }
  ImGui::EndDisabled();
  ImGui::PopID();
  bool readable = rom ? m->tpak_rom_readable[port] : m->tpak_save_readable[port];
  // The warning needs the checks to be switched on and a path to be set; an empty row is not
  // reported as unreadable.
  if (m->tpak_file_checks && path[0] && !readable)
    ImGui::TextColored(vec(t->warn), "%s", tr("This file cannot be read."));
}

// One port's Transfer Pak: its switch, cartridge and battery save, and why they do not serve yet.
void tpak_port_rows(LauncherModel* m, const LauncherTheme* t, int32_t port, int32_t blocking) {
  bool on = launcher_model_tpak_enabled(m, port);
  if (ImGui::Checkbox(tr("Transfer Pak"), &on)) launcher_model_toggle_tpak(m, port);
  // Asks the model again instead of using on, so the rows follow what the toggle really did.
  if (launcher_model_tpak_enabled(m, port)) {
    file_row(m, t, port, true);
    file_row(m, t, port, false);
    if (m->settings.tpak_rom[port][0] || m->settings.tpak_save[port][0]) {
      if (ImGui::SmallButton(tr("Clear"))) launcher_model_clear_tpak(m, port);
    }
  }
  ImGui::PushTextWrapPos(0);
  // Stands outside the switch's block, so a refusal is shown even while the pak is off.
  if (m->tpak_refusal[port][0]) ImGui::TextColored(vec(t->warn), "%s", m->tpak_refusal[port]);
  // Ports count from 0 and players from 1, so port 0 reads "Player 1". The translated text serves
  // as the format and must keep its single %d.
  if (port == blocking)
    ImGui::TextColored(vec(t->warn), tr("Select a cartridge and battery save for Player %d's Transfer Pak"), port + 1);
  ImGui::PopTextWrapPos();
}
}  // namespace

void draw_tpak_card(LauncherModel* m, const LauncherTheme* t, int32_t port, float width) {
  // Leaves before anything is pushed or opened, so a port out of range draws nothing and keeps
  // ImGui's stacks balanced.
  if (port < 0 || port >= launcher_model_pak_ports(m)) return;
  ImGui::PushID(port);
  begin_container("pak_card", ImVec2(width, 0));
  eyebrow_tracked("TRANSFER PAK");
  tpak_port_rows(m, t, port, launcher_model_tpak_blocking_port(m));
  end_container();
  ImGui::PopID();
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme* t) {
  int32_t ports = launcher_model_pak_ports(m);
  if (ports <= 0) return;
  begin_container("tpak", ImVec2(0, 0));
  eyebrow_tracked("TRANSFER PAK");
  // Asked once for all ports; the one port that matches gets the message about PLAY.
  int32_t blocking = launcher_model_tpak_blocking_port(m);
  for (int32_t port = 0; port < ports; port++) {
    ImGui::PushID(port);
    ImGui::TextColored(vec(t->accent2), "%s %d", tr("Player"), port + 1);
    tpak_port_rows(m, t, port, blocking);
    ImGui::PopID();
  }
  end_container();
}
