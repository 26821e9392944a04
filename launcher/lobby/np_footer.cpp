// The footer's netplay rows: the lobby list's actions (view 3) and the room's (view 7); the header's
// player-name button.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"
#include "launcher/lobby/np_ui.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"

namespace {

// Picks the word for the game media shown in button labels and picker titles: the model's own noun
// first, then the profile's, then "ROM". An empty string counts as missing at both steps, so the
// result is neither null nor empty.
const char* noun_of(const LauncherModel* m) {
  if (m->media_noun && *m->media_noun) return m->media_noun;
  if (m->profile && m->profile->media_noun && *m->profile->media_noun) return m->profile->media_noun;
  return "ROM";
}

// Applies to the item submitted just before the call, so it must directly follow its widget.
// AllowWhenDisabled lets a greyed-out button still explain itself, and the "%s" format keeps
// percent signs in the text from being read as conversions.
void tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", T(text));
}

// Loads the service's current server URL into the edit buffer before the dialog opens, so the
// player edits the address in use. A missing callback or a null URL leaves the field empty.
void open_network_settings(LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n) {
  const char* url = n->server_url ? n->server_url(n->user_data) : nullptr;
  np_copy_whole(m->np.lobby_server, sizeof m->np.lobby_server, url ? url : "");
  m->np.network_open = 1;
}

void refresh(LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n) {
  void* u = n->user_data;
  LauncherNetplayState& s = m->np;
  // In mode 1, discovery is switched on and the list kind chosen before the list is requested.
  // Other modes leave the whole sequence to np_connect_and_list.
  if (s.mode == 1) {
    if (n->set_lan_discovery) n->set_lan_discovery(u, 1);
    if (n->set_list_kind) n->set_list_kind(u, 1);
    if (n->request_lobby_list) n->request_lobby_list(u);
    s.list_requested = 1;
    s.status[0] = 0;
  } else {
    np_connect_and_list(m);
  }
  // The selection is an index that np_join_selected hands to lobby_get. A reloaded list may hold
  // another lobby at that index, so the selection is dropped in both modes.
  s.selected_lobby = -1;
}

void open_join_direct(LauncherModel* m) { m->np.join_direct_open = 1; }

// Resets the per-room state, tells the service, then returns to the list. Clearing in_room matters
// when the service has no in_lobby callback: np_room_sync then relies on this flag alone and would
// switch straight back to view 7 if it stayed set.
void leave_room(LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n) {
  LauncherNetplayState& s = m->np;
  s.room_once = 0;
  s.room_sheet = 0;
  s.lan_joined = 0;
  s.in_room = 0;
  s.lan_host = 0;
  s.player_limit = 0;
  if (n->leave_lobby) n->leave_lobby(n->user_data);
  launcher_model_set_view(m, 3);
}

// Draws the room's footer from a snapshot taken anew on each call: leave and panel buttons on the
// left, and on the right the host's start button, the guest's game picker or a waiting text.
void room_row(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCNetplayCallbacks* n, float row_y,
              float row_h) {
  NpLobbySnapshot snap = np_lobby_snapshot(m);
  ImGui::SetCursorPosY(row_y);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  bool leave = ImGui::Button(T("Leave Lobby"), ImVec2(150, row_h));
  // The four colours are popped before the early return below, which keeps ImGui's style stack
  // balanced on both paths. After leaving, the rest of the row is skipped because the snapshot
  // describes the room just left.
  ImGui::PopStyleColor(4);
  if (leave) {
    leave_room(m, n);
    return;
  }
  // The room's two panels; a second press closes the one that is open.
  uint8_t& sheet = m->np.room_sheet;
  // Scopes the button IDs, since labels such as "Settings" or "Mods" could also occur elsewhere in
  // the same window and ImGui derives IDs from labels.
  ImGui::PushID("room_row");
  ImGui::SameLine(0, 10);
  // sheet is 0 for none, 1 for this panel and 2 for the mods panel. With 2 open, a press here sets
  // 1, so the panels replace each other and are not open together.
  if (ImGui::Button(T(snap.host ? "Settings" : "Room Info"), ImVec2(130, row_h))) sheet = sheet == 1 ? 0 : 1;
  tooltip(snap.host ? "Room address, match settings, and the mod plan"
                    : "Room address and the settings the host chose");
  if (m->mod_provider) {
    ImGui::SameLine(0, 10);
    if (ImGui::Button(T(snap.host ? "Mods" : "View Mods"), ImVec2(140, row_h))) sheet = sheet == 2 ? 0 : 2;
    tooltip(snap.host ? "Pick the mods everyone in this lobby will run"
                      : "See the mods the host has enabled for this lobby");
  }
  ImGui::PopID();
  float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPos(ImVec2(right - 210, row_y));
  if (snap.host) {
    // Holds the first thing that blocks the start, or null when nothing does. The order decides
    // the message: the host's own gaps come before those of others, so with two players, no game
    // chosen and one guest not ready, the host is told to select the game.
    const char* why = snap.players < 2              ? "Waiting for another player to join"
                      : !snap.game_chosen           ? "Select your copy of the game first"
                      : snap.files_missing > 0      ? "Select the files this lobby's mods need first"
                      : snap.not_ready > 0          ? "Waiting for every player to be ready (their copy of the game, "
                                                      "or this lobby's mods)"
                      : snap.peer_files_missing > 0 ? "Waiting for every player to select the files this lobby's mods "
                                                      "need"
                                                    : nullptr;
    if (neon_cta("##lobby_play", "PLAY", ImVec2(210, row_h), why == nullptr, true)) np_start_match(m);
    if (why) tooltip(why);
  } else if (!snap.game_chosen) {
    char label[64];
    snprintf(label, sizeof label, T("Select %s…"), noun_of(m));
    // snprintf may cut the text at 63 bytes, in the middle of a multi-byte character such as the
    // ellipsis. The terminator is therefore placed again at the index lng_utf8_cut returns.
    label[lng_utf8_cut(label, sizeof label - 1)] = 0;
    if (neon_cta("##lobby_select_rom", label, ImVec2(210, row_h), true, false)) {
      const char* const* patterns = nullptr;
      int32_t count = 0;
      const char* filter = nullptr;
      // Patterns, count and filter label are taken together or not at all. Without a usable
      // pattern list the picker gets null, 0 and null.
      if (m->profile && m->profile->patterns && m->profile->pattern_count > 0) {
        patterns = m->profile->patterns;
        count = m->profile->pattern_count;
        filter = m->profile->file_type_label;
      }
      char title[96];
      snprintf(title, sizeof title, "Select %s", noun_of(m));
      request_rom_picker(m, title, patterns, count, filter, false);
    }
    tooltip("The match cannot start until you select your copy of the game.");
  } else {
    // Centres the text line vertically against the buttons: with a row height of 40 and a line
    // height of 16 it starts 12 pixels below row_y.
    ImGui::SetCursorPosY(row_y + (row_h - ImGui::GetTextLineHeight()) / 2);
    colored(t->text_muted, "Waiting for the host to start…");
  }
}

void list_row(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCNetplayCallbacks* n, float row_y,
              float row_h) {
  NpAutomatchButton am = np_automatch_button(m);
  char label[80];
  np_automatch_label(m, label, sizeof label);
  bool direct = m->np.mode == 1;
  float width = ImGui::GetContentRegionAvail().x;
  // The four wide buttons take 190 + 170 + 120 + 190 = 670 pixels, so 708 leaves 38 for the gaps
  // between them. Anything narrower gets the same actions in a popup menu.
  if (width < 708) {
    ImGui::SetCursorPosY(row_y);
    if (ImGui::Button(T("Actions##np_footer"), ImVec2(160, row_h))) ImGui::OpenPopup("##netplay_footer_menu");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
      // The fixed-size child scrolls when the entries don't fit. EndChild must run whatever
      // BeginChild returns, whereas EndPopup belongs only to a BeginPopup that returned true.
      ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false);
      if (ImGui::Selectable(T("Host Lobby"))) np_host_action(m);
      if (ImGui::Selectable(T("Network Settings"))) open_network_settings(m, n);
      if (ImGui::Selectable(T("Refresh"))) refresh(m, n);
      if (direct) {
        if (ImGui::Selectable(T("Join Direct"))) open_join_direct(m);
      } else if (ImGui::Selectable(label, false, am.enabled ? 0 : ImGuiSelectableFlags_Disabled)) {
        np_automatch_press(m);
      }
      ImGui::EndChild();
      ImGui::EndPopup();
    }
    return;
  }
  ImGui::SetCursorPosY(row_y);
  if (neon_cta("##np_host", "Host Lobby", ImVec2(190, row_h), true, false)) np_host_action(m);
  ImGui::SameLine();
  if (ImGui::Button(T("Network Settings"), ImVec2(170, row_h))) open_network_settings(m, n);
  ImGui::SameLine();
  if (ImGui::Button(T("Refresh"), ImVec2(120, row_h))) refresh(m, n);
  tooltip("Reload server lobbies and rescan LAN/Direct IP");
  float right = ImGui::GetWindowContentRegionMax().x;
  // Right-aligns the last button, whose width is the same 190. Mode 1 puts Join Direct in this
  // place and returns before automatch is drawn.
  ImGui::SetCursorPos(ImVec2(right - 190, row_y));
  if (direct) {
    if (ImGui::Button(T("Join Direct"), ImVec2(190, row_h))) open_join_direct(m);
    return;
  }
  if (neon_cta("##np_automatch", label, ImVec2(190, row_h), am.enabled, false)) np_automatch_press(m);
  tooltip(am.tooltip);
  if (am.queued) {
    char waiting[32];
    snprintf(waiting, sizeof waiting, T("%d waiting"), am.queue_size);
    // right - 95 is the middle of the 190-pixel button. Taking off half the text width centres the
    // count on it, so a 60-pixel text starts at right - 125.
    ImGui::SetCursorPosX(right - 95 - ImGui::CalcTextSize(waiting).x / 2);
    colored_plain(t->text_muted, waiting);
  }
}

}  // namespace

// Gathers what room_row needs to decide whether a match can start. Without a service it stays
// zeroed, and missing callbacks count as zero or false.
NpLobbySnapshot np_lobby_snapshot(const LauncherModel* m) {
  NpLobbySnapshot s{};
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return s;
  void* u = n->user_data;
  s.host = n->is_host && n->is_host(u);
  s.players = n->peer_count ? n->peer_count(u) : 0;
  s.game_chosen = launcher_model_can_launch(m);
  // The plan's missing entries are the local ones.
  s.files_missing = n->plan_unavailable_count ? n->plan_unavailable_count(u) : 0;
  // Every other member's record carries what the service relays of that member: its readiness
  // (int32 at kNpPeerReady: 1 ready, 2 not ready, 0 not known, which blocks nothing) and how many of
  // the files this lobby's mods need it still lacks (int32 at kNpPeerFilesMissing).
  for (int i = 0; i < s.players && n->peer_get; i++) {
    // The record is raw bytes, so fields are copied out with memcpy instead of through a cast
    // pointer, which avoids alignment trouble. The buffer is zeroed for each member, and a slot
    // the service can't deliver is skipped.
    unsigned char r[kNpPeerSize] = {};
    if (!n->peer_get(u, i, r)) continue;
    int32_t local, ready, missing;
    memcpy(&local, r + 120, 4);
    memcpy(&ready, r + kNpPeerReady, 4);
    memcpy(&missing, r + kNpPeerFilesMissing, 4);
    // The local player is left out here because game_chosen and files_missing already cover this
    // side.
    if (local) continue;
    if (ready == 2) ++s.not_ready;
    if (missing > 0) ++s.peer_files_missing;
  }
  return s;
}

// Works out the automatch button from the service's state. The result starts out disabled, so each
// early return only has to supply the tooltip that gives the reason.
NpAutomatchButton np_automatch_button(const LauncherModel* m) {
  NpAutomatchButton b{};
  b.tooltip = "This build has no automatch support yet";
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->automatch_available || !n->automatch_join || !n->automatch_state) return b;
  void* u = n->user_data;
  if (!n->automatch_available(u)) {
    b.tooltip = "This lobby server does not offer automatch";
    return b;
  }
  int state = n->automatch_state(u);
  // In states 2 and 3 a match offer is waiting for an answer, so the button stays disabled and can
  // neither join nor leave the queue.
  if (state == 2 || state == 3) {
    b.tooltip = "Answer the match offer to continue";
    return b;
  }
  b.enabled = true;
  b.queued = state == 1;
  b.queue_size = n->automatch_queue_size ? n->automatch_queue_size(u) : 0;
  // The wait time is read only while queued, and a negative value becomes 0 so that the minutes
  // and seconds in the label stay non-negative.
  b.seconds = b.queued && n->automatch_wait ? n->automatch_wait(u) : 0;
  if (b.seconds < 0) b.seconds = 0;
  // The queue's size counts this player too.
  b.tooltip = !b.queued           ? "Queue for a match against anyone else waiting"
              : b.queue_size <= 1 ? "Nobody else is waiting yet - click to leave"
                                  : "Others are waiting in this queue - click to leave";
  return b;
}

// Shows the waiting time as minutes and padded seconds: 125 seconds gives 125 / 60 = 2 and 125 %
// 60 = 5, shown as 2:05. Minutes run on past 59.
void np_automatch_label(const LauncherModel* m, char* out, size_t size) {
  NpAutomatchButton b = np_automatch_button(m);
  char text[96];
  if (b.queued)
    snprintf(text, sizeof text, "⚡ %s %d:%02d", T("Queued"), b.seconds / 60, b.seconds % 60);
  else
    snprintf(text, sizeof text, "⚡ %s", T("Automatch"));
  emoji_display(text, out, size);
}

// Reads the state again instead of relying on what was drawn, so a press that no longer applies
// does nothing. An enabled button implies a service, which is why n is used without a null check.
void np_automatch_press(LauncherModel* m) {
  NpAutomatchButton b = np_automatch_button(m);
  if (!b.enabled) return;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  void* u = n->user_data;
  if (b.queued) {
    if (n->automatch_leave) n->automatch_leave(u);
  } else if (n->queue_count && n->queue_count(u) > 1) {
    m->np.automatch_open = 1;
  } else {
    np_join_queue(m, "");
  }
}

// Checks the disc and the player name before opening the host dialog. The room itself is made
// later by np_host_create.
void np_host_action(LauncherModel* m) {
  LauncherNetplayState& s = m->np;
  if (!launcher_model_netplay_disc_ok(m)) {
    const char* why = m->disc_verification.note;
    np_copy_whole(s.join_error, sizeof s.join_error, why[0] ? why : "Mount the supported .cue dump before hosting.");
    return;
  }
  char name[64];
  // Without a player name the name dialog opens instead. The host request is not remembered, so
  // the player has to press Host Lobby again afterwards.
  if (!np_display_name(m, name, sizeof name)[0]) {
    np_copy_whole(s.name_edit, sizeof s.name_edit, name);
    s.name_error[0] = 0;
    s.name_open = 1;
    return;
  }
  if (s.mode == 1)
    s.lan_host = 1;
  else
    np_connect_and_list(m);
  np_refresh_host_addresses(m);
  // A default such as "Ann's Lobby" is filled in only when the field is empty, so a name entered
  // earlier survives. The password, in contrast, is cleared each time.
  if (!m->lobby_name[0]) {
    char lobby[96];
    snprintf(lobby, sizeof lobby, "%s's Lobby", name);
    np_copy_whole(m->lobby_name, sizeof m->lobby_name, lobby);
  }
  s.host_password[0] = 0;
  s.host_open = 1;
}

void np_header_name_button(LauncherModel* m, float width, float height) {
  if (!np_service(m)) return;
  LauncherNetplayState& s = m->np;
  char name[64], shown[96];
  np_display_name(m, name, sizeof name);
  // Only the button text goes through emoji_display. The edit field below receives the unconverted
  // name, so the display form doesn't end up in what the player edits.
  emoji_display(name[0] ? name : T("Set player name"), shown, sizeof shown);
  ImGui::PushID("np_name");
  bool pressed = ImGui::Button(shown, ImVec2(width, height));
  ImGui::PopID();
  if (!pressed) return;
  np_copy_whole(s.name_edit, sizeof s.name_edit, name);
  s.name_error[0] = 0;
  s.name_error_shown = 0;
  s.name_open = 1;
}

// The null check here covers both rows, which use n without testing it again. Views other than 3
// and 7 draw nothing.
void np_draw_footer_row(LauncherModel* m, const LauncherTheme* t, float row_y, float row_h) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  if (m->view == 7)
    room_row(m, t, n, row_y, row_h);
  else if (m->view == 3)
    list_row(m, t, n, row_y, row_h);
}
