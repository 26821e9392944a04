// The netplay dialogs: Player Name, Network Settings, Host Lobby, Join Lobby (password), Join Direct,
// Automatch, Match found, Ignored & Blocked and Report Message. Each opens while its model flag is set.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"
#include "launcher/lobby/np_ui.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_net.h"

namespace {

// Draws the netplay dialogs each frame, directly over the fields of the shared netplay state. An
// open flag in that state decides whether a dialog shows; its buttons call the service, store any
// error text beside the edit fields, and clear the flag when the dialog is finished. The match
// offer is the exception: its popup follows the service's automatch state instead of a flag. A
// dialog function that gets past its opening test must reach EndPopup, and each BeginDisabled
// needs its EndDisabled. Service slots are optional, so they are tested before use.
struct Reason {
  const char *key, *label;
};
// The key goes to the service and the label is translated for the screen. The dialog's stored
// choice is an index into this table, so a change in its length must also reach the range check
// and the label array in report_dialog.
const Reason kReasons[7] = {{"harassment", "Harassment"},
                            {"hate_speech", "Hate speech"},
                            {"threats", "Threats"},
                            {"sexual_content", "Sexual content"},
                            {"spam", "Spam"},
                            {"cheating_claim", "Cheating claim"},
                            {"other", "Something else"}};

// ImGui drops a typed character when the filter returns nonzero: '5' gives 0 and stays, 'a' gives
// 1 and is discarded.
int digits_only(ImGuiInputTextCallbackData* d) { return d->EventChar < '0' || d->EventChar > '9'; }

void host_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!lng_flag_modal("Host Lobby", s.host_open != 0)) return;
  void* u = n ? n->user_data : nullptr;
  // Derived from the mode on every frame, before anything below reads it, since the room size, the
  // spectator option and the hint texts depend on it.
  s.lan_host = s.mode != 2;
  colored(t->text_muted, "Lobby name");
  ImGui::SetNextItemWidth(430);
  if (ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name))
    s.host_error[0] = 0;
  else if (s.host_error[0])
    wrapped_plain(t->warn, 430, s.host_error);
  // The lobby type is offered only when the service reports that linked consoles are possible;
  // otherwise link stays false and the player limit remains the user's choice.
  bool typed = n && n->link_offered && n->link_offered(u);
  bool link = typed && n->lobby_kind && n->lobby_kind(u) == 1;
  if (typed) {
    colored(t->text_muted, "Lobby Type");
    ImGui::SetNextItemWidth(220);
    const char* kinds[2] = {T("Standard — 1 console, 2 players"), T("PSX-Link — 2 consoles, 4 players")};
    int kind = link ? 1 : 0;
    if (ImGui::Combo("##host_lobby_kind", &kind, kinds, 2) && n->set_lobby_kind) n->set_lobby_kind(u, kind);
    // Taken from the combo at once, so the hint and the limit below match the new type in the same
    // frame instead of one frame late.
    link = kind == 1;
    if (link) {
      ImGui::SameLine();
      ImGui::TextUnformatted(T("P1/P2 on console A, P3/P4 on console B"));
    }
    // Rewritten on each frame while a type is offered, which is why the player combo further down
    // is disabled in that case.
    s.player_limit = link ? 4 : 2;
  }
  int32_t room = launcher_model_netplay_room_max_players(m, s.lan_host != 0);
  int32_t online_room = launcher_model_netplay_room_max_players(m, false);
  // The top of the range is the room size held to 2..8, and the stored limit is pulled into it: a
  // limit of 6 in a room of 4 becomes 4, and a room size of 1 still gives 2.
  int32_t top = room < 8 ? room : 8;
  if (top < 2) top = 2;
  if (s.player_limit < 2) s.player_limit = 2;
  if (s.player_limit > top) s.player_limit = top;
  colored(t->text_muted, "Max Players");
  // With a room below 3 the list would hold the single entry 2, so the combo is shown but cannot
  // be opened.
  bool fixed = room < 3 || typed;
  if (fixed) ImGui::BeginDisabled();
  ImGui::SetNextItemWidth(140);
  char shown[8];
  snprintf(shown, sizeof shown, "%d", s.player_limit);
  if (ImGui::BeginCombo("##host_max_players", shown)) {
    for (int32_t k = 2; k <= top; k++) {
      snprintf(shown, sizeof shown, "%d", k);
      if (ImGui::Selectable(shown, k == s.player_limit)) {
        s.player_limit = k;
        // Choosing another player count also resets rollback to the service's default for that
        // count. A negative answer, or no such slot, leaves the current rollback choice alone.
        int rb = n && n->rollback_default ? n->rollback_default(u, k) : -1;
        if (rb >= 0) s.rollback = rb ? 1 : 0;
      }
    }
    ImGui::EndCombo();
  }
  if (fixed) ImGui::EndDisabled();
  ImGui::SameLine();
  // Tells the user when hosting online would seat more: with a LAN room of 2 and an online room of
  // 4, the texts show 2 and then 4.
  if (s.lan_host && top < online_room) {
    ImGui::Text(T("(LAN / Direct IP rooms are %d-player)"), top);
    ImGui::Text(T("Host online for up to %d players."), online_room);
  } else if (fixed) {
    ImGui::TextUnformatted(T(!typed ? "(this game is 2-player)"
                             : link ? "(set by lobby type)"
                                    : "(one console seats 2)"));
  } else {
    ImGui::NewLine();
  }
  // Spectators are offered for online rooms only, and the value is read from the service each
  // frame rather than kept in the model.
  if (n && n->spectators_allowed && n->set_spectators_allowed && !s.lan_host) {
    bool on = n->spectators_allowed(u) != 0;
    if (ImGui::Checkbox(T("Allow Spectators"), &on)) n->set_spectators_allowed(u, on ? 1 : 0);
    ImGui::SameLine();
    ImGui::Text(T("up to %d, on top of the players"), 4);
  }
  if (ImGui::BeginTable("##host_lan_conn", 2)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(T("Advertised IP Address"));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(T("Port"));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1);
    // With no choice or a single one there is nothing to pick, so the address is shown as a field
    // that can be selected but not edited.
    if (s.choice_count < 2) {
      ImGui::InputText("##host_ip", m->public_address, sizeof m->public_address, ImGuiInputTextFlags_ReadOnly);
    } else {
      // When the stored address matches none of the choices, the preview shows the first one, but
      // the stored address changes only once the user picks an entry.
      int current = 0;
      for (int k = 0; k < s.choice_count; k++)
        if (strcmp(s.choices[k].address, m->public_address) == 0) current = k;
      auto item = [&](int k, char* out, size_t size) {
        if (s.choices[k].label[0])
          snprintf(out, size, "%s (%s)", s.choices[k].label, s.choices[k].address);
        else
          snprintf(out, size, "%s", s.choices[k].address);
      };
      char preview[160];
      item(current, preview, sizeof preview);
      if (ImGui::BeginCombo("##host_ip", preview)) {
        for (int k = 0; k < s.choice_count; k++) {
          char label[160];
          item(k, label, sizeof label);
          // Two choices may produce the same label, so the index is pushed to keep their ImGui ids
          // apart.
          ImGui::PushID(k);
          if (ImGui::Selectable(label, k == current)) {
            // The advertised and the local address are set together and saved at once; cancelling
            // the dialog does not undo the pick.
            np_copy_whole(m->public_address, sizeof m->public_address, s.choices[k].address);
            np_copy_whole(m->local_address, sizeof m->local_address, s.choices[k].address);
            np_write_network_settings(m);
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", m->lobby_ports, sizeof m->lobby_ports, ImGuiInputTextFlags_CallbackCharFilter,
                     digits_only);
    // Saved once, when the field is left after an edit, so that the file is not rewritten for each
    // digit typed.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_write_network_settings(m);
    ImGui::EndTable();
  }
  colored(t->text_muted, "Password (optional)");
  ImGui::SetNextItemWidth(430);
  ImGui::InputText("##host_password", s.host_password, sizeof s.host_password, ImGuiInputTextFlags_Password);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.host_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Kept in a variable because creating the lobby may change the answer; the second test must
  // match the first or the disabled state would be left unbalanced.
  bool can = np_host_can_create(m);
  if (!can) ImGui::BeginDisabled();
  if (ImGui::Button(T("Create Lobby"), ImVec2(150, 0))) np_host_create(m);
  if (!can) ImGui::EndDisabled();
  // The hover test refers to the last item drawn, the Create Lobby button, so no other item may
  // come between them. The flag is needed because a disabled item otherwise reports no hover.
  if (!launcher_model_netplay_disc_ok(m) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const char* why = m->disc_verification.note;
    ImGui::SetTooltip("%s", why[0] ? why : T("Mount the supported .cue dump for netplay."));
  }
  if (np_host_error_line()[0]) wrapped_plain(t->warn, 430, np_host_error_line());
  // Creating a lobby takes no popup action here; if the open flag is no longer set by this point,
  // the popup is closed to match it.
  if (!s.host_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Asks for a password and joins the lobby selected in the list. A failure keeps the dialog open
// with its reason, so the user can try again.
void join_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Join Lobby", s.join_password_open != 0)) return;
  ImGui::SetNextItemWidth(320);
  ImGui::InputText(T("Password"), s.join_password, sizeof s.join_password, ImGuiInputTextFlags_Password);
  if (s.join_error[0]) wrapped_plain(t->warn, 320, s.join_error);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.join_password_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (ImGui::Button(T("Join"), ImVec2(120, 0)) && n && n->lobby_get && n->join_lobby) {
    unsigned char lobby[kNpLobbySize] = {};
    // The record is fetched again at the moment of the press, so the join uses the service's
    // present entry for that index. The byte set next guarantees that the id ends inside its 40
    // bytes.
    if (s.selected_lobby >= 0 && n->lobby_get(n->user_data, s.selected_lobby, lobby)) {
      lobby[39] = 0;
      char bind[64];
      // A local UDP port is prepared first because the join call needs the bind text; without one
      // the service is not contacted.
      if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        np_copy_whole(s.join_error, sizeof s.join_error, "No free UDP port near 7778. Try again.");
      } else {
        const char* id = reinterpret_cast<const char*>(lobby);
        int r = n->join_lobby(n->user_data, id, s.join_password, bind);
        if (r != 0) {
          np_copy_whole(s.join_error, sizeof s.join_error,
                        r == -2   ? "Incorrect password."
                        : r == -3 ? "No LAN/Direct IP lobby at that address."
                                  : "Could not join lobby.");
        } else {
          int32_t limit;
          memcpy(&limit, lobby + 204, 4);
          // The kind of lobby is read from its id: "lan:" marks a LAN lobby, and what follows
          // those 4 characters is stored as the host's address. For other lobbies the stored
          // address is emptied.
          bool lan = strncmp(id, "lan:", 4) == 0;
          s.lan_joined = lan ? 1 : 0;
          np_copy_whole(s.lan_host_address, sizeof s.lan_host_address, lan ? id + 4 : "");
          // A limit of 0 or 1 in the record is not usable as a room size, so the model's own
          // maximum for that kind of room takes its place.
          s.player_limit = limit > 1 ? limit : launcher_model_netplay_room_max_players(m, lan);
          s.in_room = 1;
          s.join_error[0] = 0;
          s.join_password_open = 0;
          ImGui::CloseCurrentPopup();
        }
      }
    }
  }
  ImGui::EndPopup();
}

void network_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Network Settings", s.network_open != 0, 520)) return;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  colored(t->text_muted, "Lobby server URL");
  ImGui::SetNextItemWidth(440);
  bool enter = ImGui::InputText("##lobby_server_url", s.lobby_server, sizeof s.lobby_server,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    // The field edits the model's text directly, so cancelling has to put back the address the
    // service is using.
    const char* url = n && n->server_url ? n->server_url(n->user_data) : nullptr;
    np_copy_whole(s.lobby_server, sizeof s.lobby_server, url ? url : "");
    s.network_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  bool empty = !s.lobby_server[0];
  if (empty) ImGui::BeginDisabled();
  bool save = ImGui::Button(T("Save"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  if ((save || enter) && !empty) {
    // The service gets the new address before the list is requested, so that the connection made
    // two lines below goes to the server just entered.
    if (n && n->set_server_url) n->set_server_url(n->user_data, s.lobby_server);
    np_write_network_settings(m);
    np_connect_and_list(m);
    s.network_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void join_direct_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Join Direct", s.join_direct_open != 0)) return;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
  ImGui::TextUnformatted(
      T("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh — hosts announce via "
        "UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room open. Use "
        "their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. Online (Vardo) "
        "lobbies: join from the server list instead."));
  ImGui::PopTextWrapPos();
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Host IP"), s.direct_host, sizeof s.direct_host);
  ImGui::SetNextItemWidth(160);
  ImGui::InputText(T("Port"), s.direct_port, sizeof s.direct_port, ImGuiInputTextFlags_CallbackCharFilter, digits_only);
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Password (optional)"), s.join_password, sizeof s.join_password, ImGuiInputTextFlags_Password);
  if (s.join_error[0]) wrapped_plain(t->warn, 0, s.join_error);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.join_direct_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Computed once per frame from host and port, and reused after the button so that the disabled
  // state stays balanced even if the join changes those fields.
  bool can = lng_join_direct_ok(s.direct_host, s.direct_port);
  if (!can) ImGui::BeginDisabled();
  if (ImGui::Button(T("Join Direct"), ImVec2(140, 0))) {
    np_join_direct(m);
    // The join reports its result through the shared state: a cleared open flag closes the popup,
    // while a flag still set leaves the dialog up with any error text shown on the next frame.
    if (!s.join_direct_open) ImGui::CloseCurrentPopup();
  }
  if (!can) ImGui::EndDisabled();
  ImGui::EndPopup();
}

void moderation_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Ignored & Blocked", s.moderation_open != 0, 520)) return;
  if (zeltra_moderation_count() == 0) {
    ImGui::TextUnformatted(T("Nobody is ignored or blocked."));
    colored(t->text_muted, "Right-click a player's name to add one.");
  } else {
    wrapped(t->text, 0, "Names are only labels -- the list follows the account, so renaming does not escape it.");
    ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("##mod_list", 3, flags)) {
      ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn(T("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      // The count is read again on every pass, and an entry that cannot be fetched is skipped
      // without using up a table row.
      for (int i = 0; i < zeltra_moderation_count(); i++) {
        // The key buffer takes 39 characters and the NUL, the same length the in-memory list cuts
        // its keys to.
        char key[40], name[64];
        int32_t level = 0;
        if (!zeltra_moderation_get(i, key, sizeof key, name, sizeof name, &level)) continue;
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        char shown[96];
        emoji_display(name[0] ? name : T("(unknown)"), shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableSetColumnIndex(1);
        if (level == 2)
          colored(t->warn, "Blocked");
        else
          colored(t->text_muted, "Ignored");
        ImGui::TableSetColumnIndex(2);
        // Every row has a button with the same text, so the row index is what tells them apart for
        // ImGui.
        ImGui::PushID(i);
        bool remove = ImGui::Button(T("Remove"), ImVec2(84, 0));
        ImGui::PopID();
        if (remove) {
          // Level 0 takes the player off the list. The in-memory list fills the gap with its last
          // entry, so going on with the next index would miss that one; the remaining rows return
          // on the next frame.
          zeltra_moderation_set(key, name, 0);
          break;  // the table moved under us
        }
      }
      ImGui::EndTable();
    }
  }
  if ((ImGui::Button(T("Close"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.moderation_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Edits the player's name, with the sign-in controls above it when the service offers them. The
// sign-in state picks the upper part: 2 is signed in, 1 is waiting for the browser, and anything
// else shows the sign-in button.
void player_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Player Name", s.name_open != 0)) return;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  void* u = n ? n->user_data : nullptr;
  bool offered = n && n->signin_state && n->signin_available && n->signin_available(u);
  // Stays 0 without an offered sign-in, so a state of 2 further down also proves that the service
  // pointer is set.
  int state = offered ? n->signin_state(u) : 0;
  const char* field_label = "Player name";
  if (offered) {
    if (state == 2) {
      colored(t->text_muted, "Signed in as");
      ImGui::SameLine(0, 6);
      const char* who = n->signed_in_name ? n->signed_in_name(u) : nullptr;
      char shown[128];
      emoji_display(who && *who ? who : T("Signed in"), shown, sizeof shown);
      colored_plain(t->good, shown);
      const char* account = n->signed_in_account ? n->signed_in_account(u) : nullptr;
      if (account && *account) {
        ImGui::SameLine(0, 6);
        char at[96];
        snprintf(at, sizeof at, "@%s", account);
        colored_plain(t->text_muted, at);
      }
      if (ImGui::Button(T("Sign out"), ImVec2(120, 0))) {
        if (n->sign_out) n->sign_out(u);
        s.name_error[0] = 0;
      }
      field_label = "Display name (other players see this)";
    } else if (state == 1) {
      colored(t->accent2, "Waiting for Discord…");
      wrapped(t->text_muted, 360, "Finish signing in on the page that opened in your browser, then come back here.");
    } else {
      wrapped(
          t->text, 360,
          "Sign in with Discord so your name is yours across sessions. Online play requires sign-in; LAN does not.");
      if (ImGui::Button(T("Sign in with Discord"), ImVec2(200, 0)) && n->begin_signin) {
        if (n->begin_signin(u) != 0) {
          const char* why = n->signin_error ? n->signin_error(u) : nullptr;
          np_copy_whole(s.name_error, sizeof s.name_error, why && *why ? why : "Could not start the sign-in.");
        } else {
          s.name_error[0] = 0;
        }
      }
      // State 3 shows the service's reason on every frame, apart from the error kept in the model,
      // which covers a sign-in that could not be started.
      if (state == 3 && n->signin_error) {
        const char* why = n->signin_error(u);
        if (why && *why) wrapped_plain(t->warn, 360, why);
      }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
  }
  colored(t->text_muted, field_label);
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText("##player_name", s.name_edit, sizeof s.name_edit, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemEdited())
    s.name_error[0] = 0;
  else if (s.name_error[0])
    wrapped_plain(t->warn, 320, s.name_error);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    // Puts the name in use back into the edit field. If that is empty too, the user has no name to
    // play under, so the launcher goes back to view 0 and the asked mark is cleared.
    np_display_name(m, s.name_edit, sizeof s.name_edit);
    s.name_error[0] = 0;
    if (!s.name_edit[0]) {
      s.name_open = 0;
      s.name_asked = 0;
      launcher_model_set_view(m, 0);
    }
    s.name_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Read after the Cancel handling, which may have refilled the field. Both the button and the
  // Enter key obey it, since disabling the button does not stop Enter.
  bool empty = !s.name_edit[0];
  if (empty) ImGui::BeginDisabled();
  bool save = ImGui::Button(T("Save"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  if ((save || enter) && !empty) {
    // The name must first pass the service's own check. A signed-in player then has to claim it as
    // a display name as well, and either refusal leads to the same message.
    bool refused = n && n->name_rejected && n->name_rejected(u, s.name_edit);
    if (!refused && state == 2) {
      refused = n->claim_display_name && n->claim_display_name(u, s.name_edit);
      // A signed-in player's name goes to the service only; the name saved in the settings is left
      // as it was.
      if (!refused && n->set_player_name) n->set_player_name(u, s.name_edit);
    } else if (!refused) {
      // Built as Host Lobby builds it, from the whole name; 63 bytes of name always fit.
      char old_default[96];
      // Must be built before the settings name is overwritten, because it is compared with the
      // lobby name made from the old one.
      snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
      // A lobby name the user chose is kept. When the name changes from Ann to Bob, "Ann's Lobby"
      // or an empty name becomes "Bob's Lobby", but "Friday games" stays.
      bool follows = !m->lobby_name[0] || strcmp(m->lobby_name, old_default) == 0;
      np_copy_whole(m->settings.player_name, sizeof m->settings.player_name, s.name_edit);
      if (follows) {
        char display[64], lobby[96];
        snprintf(lobby, sizeof lobby, "%s's Lobby", np_display_name(m, display, sizeof display));
        np_copy_whole(m->lobby_name, sizeof m->lobby_name, lobby);
      }
      if (n && n->set_player_name) n->set_player_name(u, m->settings.player_name);
    }
    if (refused) {
      np_copy_whole(s.name_error, sizeof s.name_error, "That name can't be used. Please pick another one.");
    } else {
      s.name_open = 0;
      s.name_error[0] = 0;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

void report_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  if (!lng_flag_modal("Report Message", s.report_open != 0, 520)) return;
  colored(t->text_muted, "Reporting a message from");
  ImGui::SameLine(0, 5);
  char shown[96];
  emoji_display(s.report_name, shown, sizeof shown);
  ImGui::TextUnformatted(shown);
  // The stored choice indexes the reason table when the report is sent, so a value outside 0..6
  // falls back to the first reason.
  if (s.report_reason < 0 || s.report_reason > 6) s.report_reason = 0;
  colored(t->text_muted, "Reason");
  ImGui::SetNextItemWidth(260);
  const char* labels[7];
  for (int i = 0; i < 7; i++) labels[i] = T(kReasons[i].label);
  ImGui::Combo("##report_reason", &s.report_reason, labels, 7);
  colored(t->text_muted, "Anything to add (optional)");
  ImGui::SetNextItemWidth(460);
  ImGui::InputTextWithHint("##report_note", T("What happened, in a sentence"), s.report_note, sizeof s.report_note);
  wrapped(t->text_muted, 460,
          "The server already has the message and records its own copy, along with a little of the conversation "
          "around it. Nothing is sent from here except the reason and your note.");
  if (s.report_error[0]) colored_plain(t->warn, s.report_error);
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.report_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  // A report names its message by reference, so without one the button is disabled. That also
  // covers the press below, which uses the service pointer without another test.
  bool can = n && n->send_report && s.report_ref[0];
  if (!can) ImGui::BeginDisabled();
  if (ImGui::Button(T("Send Report"), ImVec2(150, 0))) {
    if (n->send_report(n->user_data, s.report_ref, kReasons[s.report_reason].key, s.report_note) != 0) {
      np_copy_whole(s.report_error, sizeof s.report_error, "Could not send the report. Are you still connected?");
    } else {
      s.report_open = 0;
      ImGui::CloseCurrentPopup();
      np_set_status(m, "%s", "Report sent to the moderation queue.");
    }
  }
  if (!can) ImGui::EndDisabled();
  ImGui::EndPopup();
}

void automatch_dialog(LauncherModel* m, const LauncherTheme* t) {
  LauncherNetplayState& s = m->np;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!lng_flag_modal("Automatch", s.automatch_open != 0)) return;
  void* u = n ? n->user_data : nullptr;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
  ImGui::TextUnformatted(
      T("Pick a queue. The server owns these settings for the whole match -- both players agreed to them by queueing "
        "here, so neither side can change them once a pair is found."));
  ImGui::PopTextWrapPos();
  int count = n && n->queue_count ? n->queue_count(u) : 0;
  if (count <= 0) ImGui::TextUnformatted(T("This server has no automatch queues."));
  // A positive count is possible only with a service, so the pointer can be used here without
  // testing it again.
  for (int i = 0; i < count && n->queue_get; i++) {
    unsigned char q[kNpQueueSize] = {};
    if (!n->queue_get(u, i, q)) continue;
    // Ends each text inside its own field whatever the service wrote: id from byte 0, label from
    // 48, description from 112 and release from 240, in a record of 292 bytes.
    q[47] = q[111] = q[239] = q[291] = 0;
    const char* id = reinterpret_cast<const char*>(q);
    const char* label = reinterpret_cast<const char*>(q + 48);
    ImGui::PushID(i);
    // A queue without a label shows its id; the join uses the id in both cases.
    if (ImGui::Button(*label ? label : id, ImVec2(280, 34))) {
      np_join_queue(m, id);
      s.automatch_open = 0;
      ImGui::CloseCurrentPopup();
    }
    const char* about = reinterpret_cast<const char*>(q + 112);
    const char* release = reinterpret_cast<const char*>(q + 240);
    if (*about) colored_plain(t->text_muted, about);
    if (*release) {
      char line[200];
      snprintf(line, sizeof line, T("Release %s"), release);
      np_copyable_readonly_input(t, "##queue_release", line);
    }
    ImGui::PopID();
  }
  if ((ImGui::Button(T("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
    s.automatch_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Shows an automatch offer. State 2 means that this player has still to answer, and state 3 that
// the other player's answer is awaited.
void match_found(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->automatch_state) return;
  LauncherNetplayState& s = m->np;
  void* u = n->user_data;
  int state = n->automatch_state(u);
  if (state != 2 && state != 3) {
    s.match_found_shown = 0;
    // ImGui closes a popup only from inside its own begin and end, so it is begun once more just
    // to be closed after the offer has gone.
    if (ImGui::IsPopupOpen("Match found")) {
      if (ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    return;
  }
  // The mark makes OpenPopup run once per offer instead of on every frame; it is cleared above
  // when the state leaves 2 and 3.
  if (!s.match_found_shown) {
    s.match_found_shown = 1;
    ImGui::OpenPopup("Match found");
  }
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  unsigned char o[kNpOfferSize] = {};
  // The buffer starts zeroed, so a failed fetch leaves empty texts and the popup falls back to its
  // general wording.
  bool offer = n->offer_get && n->offer_get(u, o);
  o[63] = o[127] = o[195] = 0;
  const char* who = reinterpret_cast<const char*>(o);
  if (offer) {
    // The country is two bytes without a terminator, so it is copied into a text of its own before
    // the flag is drawn.
    char country[3] = {static_cast<char>(o[128]), static_cast<char>(o[129]), 0};
    np_draw_country_flag(t, country);
    ImGui::TextUnformatted(*who ? who : T("Opponent"));
    const char* account = reinterpret_cast<const char*>(o + 64);
    if (*account) ImGui::Text("@%s", account);
    const char* queue = reinterpret_cast<const char*>(o + 132);
    if (*queue) ImGui::Text(T("Queue: %s"), queue);
    int32_t latency, left;
    // The latency sits at byte 196 and the seconds left at byte 200; a negative latency means it
    // is not known.
    memcpy(&latency, o + 196, 4);
    memcpy(&left, o + 200, 4);
    if (latency < 0)
      ImGui::TextUnformatted(T("Estimated latency: unknown"));
    else
      ImGui::Text(T("Estimated latency: ~%d ms"), latency);
    if (state == 2) {
      // The countdown turns to the warning colour for its last five seconds: 6 is drawn normally,
      // 5 as a warning.
      ImGui::PushStyleColor(ImGuiCol_Text, vec4(left > 5 ? t->text : t->warn));
      ImGui::Text(T("Auto-declines in %ds"), left);
      ImGui::PopStyleColor();
    }
  } else {
    ImGui::TextUnformatted(T("An opponent is ready."));
  }
  if (state == 3) {
    ImGui::Text(T("Waiting for %s to accept..."), offer && *who ? who : T("the other player"));
    // Once this player has accepted, the buttons are gone and the popup only waits for the service
    // to change state.
    ImGui::TextUnformatted(T("If they decline you go back to the front of the queue, not the back."));
  } else if (offer) {
    if (ImGui::Button(T("Accept"), ImVec2(140, 34)) && n->answer_offer) n->answer_offer(u, 1);
    ImGui::SameLine();
    if (ImGui::Button(T("Decline"), ImVec2(140, 34)) && n->answer_offer) n->answer_offer(u, 0);
    ImGui::TextUnformatted(T("Declining or letting this lapse puts you on a short queue cooldown."));
  }
  ImGui::EndPopup();
}

}  // namespace

// Called once per frame to draw whichever dialogs are open. The player name dialog comes before
// the service test, so a name can be set even when netplay has no service.
void draw_netplay_dialogs(LauncherModel* m, const LauncherTheme* t) {
  player_dialog(m, t);
  if (!np_service(m)) return;
  // Clears the old creation error while the host dialog is closed, so it does not reappear the
  // next time the dialog opens.
  if (!m->np.host_open) np_host_error_clear();
  network_dialog(m, t);
  host_dialog(m, t);
  join_dialog(m, t);
  join_direct_dialog(m, t);
  automatch_dialog(m, t);
  match_found(m, t);
  moderation_dialog(m, t);
  report_dialog(m, t);
}
