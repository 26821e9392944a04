// The netplay pages: the mode page (view 8), the sign-in page (view 9), the lobby list (view 3) with the
// players online and the server chat, and a small room page (view 7) with its members and chat.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"
#include "launcher/lobby/np_ui.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"

namespace {

// Draws the netplay pages anew each frame from the service's byte records and the shared state in
// m->np. The mode page leads to the lobby list, as mode 1 for LAN or 2 for online, or to the
// sign-in page, which moves on to the list once the sign-in state is 2. to_lobby_list clears
// list_requested, and that makes draw_netplay ask for a fresh list. The list and room pages poll
// the service first, then show its error and hand over a started match, so what they draw reflects
// the latest state. Text fields in the records are closed with a zero before use.
double default_clock() { return ImGui::GetTime(); }

// Set by the first draw of the lobby list, so the network settings file is read once per run and
// later edits in the model are not overwritten.
bool s_settings_read = false;
// Clock time at which the current wait for the browser began; 0 means no wait is running.
double s_signin_waiting_since = 0;

void view_size_combo(LauncherModel* m) {
  // With one mode or none there is nothing to choose, so the box is not drawn.
  if (m->netplay_mode_count <= 1 || !m->netplay_modes) return;
  int32_t& chosen = m->settings.netplay_mode;
  ImGui::SetNextItemWidth(200);
  // A saved index outside the list shows an empty preview and stays as it is until the player
  // picks an entry.
  const char* current = chosen >= 0 && chosen < m->netplay_mode_count ? m->netplay_modes[chosen] : "";
  if (ImGui::BeginCombo(T("Your display##netplay_view"), current ? current : "")) {
    for (int32_t i = 0; i < m->netplay_mode_count; i++)
      if (ImGui::Selectable(m->netplay_modes[i] ? m->netplay_modes[i] : "", i == chosen)) chosen = i;
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", T("Only changes your view. Other players can use a different size."));
  ImGui::Spacing();
}

// One choice card of the mode page; true when clicked.
bool np_mode_card(const LauncherTheme* t, const char* id, float width, const char* title, const char* body, bool online,
                  bool disabled) {
  // Both cards use the id "##card", so the pushed id is what keeps them apart.
  ImGui::PushID(id);
  ImVec2 p = ImGui::GetCursorScreenPos();
  if (disabled) ImGui::BeginDisabled();
  // The invisible button takes the clicks, the focus and the space; the visible card is painted
  // over the same rectangle through the draw list.
  bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
  bool hot = !disabled && (ImGui::IsItemHovered() || ImGui::IsItemFocused());
  if (disabled) ImGui::EndDisabled();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 q(p.x + width, p.y + 150);
  dl->AddRectFilled(p, q, lng_col(hot ? t->panel_hovered : t->panel), 10);
  dl->AddRect(p, q, lng_col(hot ? (online ? t->accent : t->focus_ring) : t->border), 10, 0, hot ? 2.0f : 1.0f);
  const char* title_text = T(title);
  dl->AddText(ImVec2(p.x + 20, p.y + 18), lng_col(online ? t->accent2 : t->text), title_text);
  const char* body_text = T(body);
  // The wrap width leaves margins on both sides: a 420 wide card wraps its text at 352.
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), lng_col(t->text_muted), body_text,
              nullptr, width - 48 - 20);
  ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 14));
  ImGui::PopID();
  return clicked && !disabled;
}

// Clearing list_requested is what makes draw_netplay send a new request. The status must begin
// with "Connecting", since draw_netplay looks for that word to clear or replace the line.
void to_lobby_list(LauncherModel* m, int32_t mode) {
  m->np.list_requested = 0;
  m->np.mode = mode;
  if (mode == 2)
    np_set_status(m, "%s", "Connecting to lobby server…");
  else
    m->np.status[0] = 0;
  launcher_model_set_view(m, 3);
}

}  // namespace

// A function pointer, so the time behind the sign-in waits can come from another source.
double (*g_np_clock)() = default_clock;

// Works out the online card without drawing. quiet_since belongs to the caller and carries the
// start of a sign-in check from frame to frame; 0 means no check is running. Without a connect
// callback the card keeps its first text and stays disabled.
NpOnlineCard np_online_card(const LauncherModel* m, double now, double* quiet_since) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  void* u = n ? n->user_data : nullptr;
  NpOnlineCard c{"Online play is not available in this build.", true, false, false, 0};
  const char* find = "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
  const char* unavailable = "Online play requires Discord sign-in. Sign-in is currently unavailable.";
  // A service that can connect but has no sign-in state still gets an enabled card, whose text
  // says sign-in is unavailable.
  if (!n || !n->signin_state) {
    if (n && n->connect) c = {unavailable, false, false, false, 0};
    *quiet_since = 0;
    return c;
  }
  c.offered = n->begin_signin && n->signin_available && n->signin_available(u);
  c.state = n->signin_state(u);
  if (c.offered && c.state == 1) {
    c.checking = true;
    // Stored only on the first frame of the check; storing it each time would keep the wait at
    // zero.
    if (*quiet_since == 0) *quiet_since = now;
    if (n->connect) {
      // The card is held back for five seconds and then opens even if the check is still running:
      // begun at 100, it is disabled at 105 and enabled just after.
      bool waited = now - *quiet_since > 5;
      c.body = waited ? find : "Checking your saved sign-in…";
      c.disabled = !waited;
    }
    return c;
  }
  *quiet_since = 0;
  // Reached when no check is running; the card is then enabled, and only its text depends on
  // whether sign-in is offered.
  if (n->connect) {
    c.body = c.offered ? find : unavailable;
    c.disabled = false;
  }
  return c;
}

void draw_netplay_mode(LauncherModel* m, const LauncherTheme* t) {
  // Static, because the start of the check must outlive the frame.
  static double quiet_signin_since = 0;
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  void* u = n ? n->user_data : nullptr;
  view_size_combo(m);
  // Polled before the sign-in state is read, so the card shows this frame's state.
  if (n && n->poll) n->poll(u);
  colored(t->accent2, "NETPLAY");
  float region = ImGui::GetContentRegionAvail().x;
  wrapped(t->text_muted, std::min(760.0f, region),
          "How do you want to play? You can change this any time by coming back here.");
  ImGui::Dummy(ImVec2(0, 18));
  // A wide region gives fixed cards of 420; otherwise two cards share it, so 800 gives 385 each.
  float card_w = region > 900 ? 420 : (region - 30) / 2;
  float top = ImGui::GetCursorPosY();
  if (np_mode_card(t, "lan", card_w, "LAN / Direct IP",
                   "Play with someone on your network, or connect straight to an address they give you. No "
                   "account, no lobby server.",
                   false, false))
    to_lobby_list(m, 1);
  // The first card left the cursor below itself at its left edge, so the second goes back up to
  // the saved top and one card width to the right.
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + card_w + 24, top));
  double now = g_np_clock();
  NpOnlineCard card = np_online_card(m, now, &quiet_signin_since);
  const char* body = card.body;
  bool disabled = card.disabled, offered = card.offered, checking = card.checking;
  int state = card.state;
  if (np_mode_card(t, "online", card_w, "Online Netplay", body, true, disabled)) {
    // Only a finished sign-in goes straight to the list; any other state opens the sign-in page.
    if (n && n->signin_state && n->signin_state(u) == 2)
      to_lobby_list(m, 2);
    else
      launcher_model_set_view(m, 9);
  }
  // Measured from the cards' top: 150 of card height and 40 of space.
  ImGui::SetCursorPosY(top + 190);
  if (offered && state == 2) {
    colored(t->text_muted, "Signed in as");
    ImGui::SameLine(0, 6);
    char name[128];
    emoji_display(n->signed_in_name ? n->signed_in_name(u) : "", name, sizeof name);
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->good));
    ImGui::TextUnformatted(name);
    ImGui::PopStyleColor();
  } else if (checking) {
    // Uses the start time np_online_card has just kept, so this line changes in the same frame in
    // which the card opens.
    colored(t->text_muted, now - quiet_signin_since > 5
                               ? "Still checking your saved sign-in. Online play requires sign-in."
                               : "Checking your saved sign-in…");
  } else if (offered && state == 3) {
    const char* why = n->signin_error ? n->signin_error(u) : nullptr;
    char line[512];
    // With no reason from the service both inserts are empty and the line is just the translated
    // opening words.
    snprintf(line, sizeof line, T("Not signed in%s%s"), why && *why ? " — " : "", why && *why ? why : "");
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->warn));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760);
    ImGui::TextUnformatted(line);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
}

// Leaves for the online list as soon as the state is 2, before anything of this page is drawn.
// Without a service the state stays 0 and the button does nothing.
void draw_netplay_signin(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  void* u = n ? n->user_data : nullptr;
  int state = 0;
  if (n) {
    if (n->poll) n->poll(u);
    if (n->signin_state) state = n->signin_state(u);
    if (state == 2) {
      to_lobby_list(m, 2);
      return;
    }
  }
  colored(t->accent2, "SIGN IN");
  wrapped(t->text, 640,
          "Signing in with Discord gives you a name that is yours across sessions and devices, on this server and any "
          "other that uses it.");
  wrapped(t->text_muted, 640,
          "Online play on this server needs an account. LAN and Direct IP do not — go back and pick those to play "
          "without signing in.");
  ImGui::Dummy(ImVec2(0, 16));
  double now = g_np_clock();
  if (state == 1) {
    if (s_signin_waiting_since == 0) s_signin_waiting_since = now;
    colored(t->accent2, "Waiting for Discord…");
    wrapped(t->text_muted, 640,
            "Finish signing in on the page that opened in your browser. This screen will move on by itself.");
    // A retry is offered after ten seconds, and pressing it restarts the count, so the offer
    // disappears again for another ten.
    if (now - s_signin_waiting_since > 10) {
      ImGui::TextUnformatted(T("Still waiting. If the browser never opened, or you closed the page, start again:"));
      // The button stands first in the condition, so it is drawn even when there is no callback to
      // run.
      if (ImGui::Button(T("Retry Discord Sign In"), ImVec2(240, 36)) && n->begin_signin) {
        s_signin_waiting_since = now;
        n->begin_signin(u);
      }
    }
  } else {
    // Any other state ends the wait, so the next attempt starts with its full ten seconds.
    s_signin_waiting_since = 0;
    if (ImGui::Button(T("Sign in with Discord"), ImVec2(240, 40)) && n && n->begin_signin) n->begin_signin(u);
    // No null test is needed here: state can be 3 only if it was read through n.
    if (state == 3 && n->signin_error) {
      const char* why = n->signin_error(u);
      if (why && *why) wrapped_plain(t->warn, 640, why);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (ImGui::Button(T("Back"), ImVec2(120, 34))) launcher_model_set_view(m, 8);
}

namespace {

// Copies the bytes because the record gives no alignment for an int32_t.
int32_t i32(const unsigned char* r, int off) {
  int32_t v;
  memcpy(&v, r + off, 4);
  return v;
}

// Draws one row per lobby the service can deliver. Row and selection use the service's index i,
// not the count of rows shown, because np_join_selected works from selected_lobby.
void lobby_table(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCNetplayCallbacks* n) {
  void* u = n->user_data;
  int count = n->lobby_count ? n->lobby_count(u) : 0;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(T("Lobby"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(T("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(T("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    int shown = 0;
    for (int i = 0; i < count; i++) {
      unsigned char r[kNpLobbySize] = {};
      if (!n->lobby_get || !n->lobby_get(u, i, r)) continue;
      // Closes two text fields; the second is the lobby name, which starts at 40.
      r[39] = r[199] = 0;
      shown++;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 32);
      ImGui::TableSetColumnIndex(0);
      // The selectable covers the whole row, and the overlap flag lets the Join button drawn over
      // it later still receive its clicks.
      if (ImGui::Selectable("##lobby_row", m->np.selected_lobby == i,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                ImGuiSelectableFlags_AllowItemOverlap,
                            ImVec2(0, 32))) {
        m->np.selected_lobby = i;
        m->np.status[0] = 0;
        // The selection above must already be set, since np_join_selected is given only the model.
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
      }
      // The cells' texts stand centred in the row's height, the Join button in its cell.
      const float row_y = ImGui::GetItemRectMin().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
      // Centres one line in the 32 high row: a line height of 16 starts 8 below the top.
      const float text_y = row_y + (32 - ImGui::GetTextLineHeight()) / 2;
      ImGui::SameLine();
      ImGui::SetCursorPosY(text_y);
      // The record holds two letters without an end, so a third byte closes them.
      char country[3] = {static_cast<char>(r[220]), static_cast<char>(r[221]), 0};
      np_draw_country_flag(t, country);
      const char* name = reinterpret_cast<const char*>(r + 40);
      bool link = i32(r, 216) == 1, locked = i32(r, 208) != 0;
      char line[256], title[96];
      snprintf(line, sizeof line, "%s%s", *name ? name : T("Unnamed lobby"),
               link && locked ? "  [PSX-Link] [locked]"
               : link         ? "  [PSX-Link]"
               : locked       ? "  [locked]"
                              : "");
      // A name of up to 159 bytes and the longest suffix of 21 fit into line, so the shortening
      // happens here, through np_copy_whole.
      np_copy_whole(title, sizeof title, line);
      ImGui::TextUnformatted(title);
      ImGui::TableSetColumnIndex(1);
      ImGui::SetCursorPosY(text_y);
      ImGui::Text("%d/%d", i32(r, 200), i32(r, 204));
      ImGui::TableSetColumnIndex(2);
      ImGui::SetCursorPosY(text_y);
      // Spectators are shown as present out of allowed, and only if they are enabled with a limit
      // above zero.
      if (i32(r, 224) && i32(r, 228) > 0)
        ImGui::Text("%d/%d", i32(r, 232), i32(r, 228));
      else
        ImGui::TextUnformatted(T("No"));
      ImGui::TableSetColumnIndex(3);
      ImGui::SetCursorPosY(text_y);
      int32_t latency = i32(r, 212);
      if (latency < 0)
        colored(t->text_muted, "—");
      else if (i32(r, 236)) {
        // A nonzero value at 236 marks the latency as approximate: 45 is shown as "~45 ms" in the
        // muted colour. A negative latency has already been drawn as a dash.
        ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->text_muted));
        ImGui::Text(T("~%d ms"), latency);
        ImGui::PopStyleColor();
      } else
        ImGui::Text(T("%d ms"), latency);
      ImGui::TableSetColumnIndex(4);
      // Centres the 64 by 24 button in its cell; the lower bound of 0 keeps it from moving left
      // out of a cell that is too narrow.
      ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - 64) / 2),
                                 row_y + (32 - 24) / 2));
      bool allowed = launcher_model_netplay_disc_ok(m);
      if (!allowed) ImGui::BeginDisabled();
      if (ImGui::Button(T("Join"), ImVec2(64, 24))) {
        m->np.selected_lobby = i;
        m->np.status[0] = 0;
        np_join_selected(m);
      }
      if (!allowed) {
        // The disabled block must be closed first, and the hover test needs its flag because a
        // disabled item otherwise reports no hover.
        ImGui::EndDisabled();
        // A press on the disabled button says why it cannot join.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(0))
          np_copy_whole(m->np.status, sizeof m->np.status,
                        m->disc_verification.note[0] ? m->disc_verification.note
                                                     : T("Mount the supported .cue dump before joining."));
      }
      ImGui::PopID();
    }
    // Counts rows actually drawn, so the hint also appears when the service reports lobbies but
    // delivers no record.
    if (shown == 0) {
      ImGui::TableNextRow(0, 32);
      ImGui::TableSetColumnIndex(0);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - ImGui::GetTextLineHeight()) / 2);
      ImGui::TextUnformatted(T("No lobbies yet - host one."));
    }
    ImGui::EndTable();
  }
  // Outside the if, because the style was pushed whether or not the table opened; EndTable belongs
  // only to a table that did.
  ImGui::PopStyleVar();
}

// The caller must have checked online_count and online_get, as draw_netplay does; both are called
// here without a test.
void online_panel(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCNetplayCallbacks* n) {
  void* u = n->user_data;
  int count = n->online_count(u);
  colored(t->accent2, "PLAYERS ONLINE");
  ImGui::SameLine();
  ImGui::Text("%d", count);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Players on the lobby server for this game."));
  if (count < 1) {
    colored(t->text_muted, "Nobody else is online for this game.");
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < count; i++) {
      unsigned char r[kNpOnlineSize] = {};
      if (!n->online_get(u, i, r)) continue;
      // Closes the player name at 0, the moderation key at 64 and the lobby name at 108.
      r[63] = r[103] = r[171] = 0;
      const char* key = reinterpret_cast<const char*>(r + 64);
      bool self = i32(r, 180) != 0;
      // Blocked players get no row but remain in the number above the table. The player's own row
      // is never hidden.
      if (!self && zeltra_moderation_is_blocked(key)) continue;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 26);
      ImGui::TableSetColumnIndex(0);
      char country[3] = {static_cast<char>(r[104]), static_cast<char>(r[105]), 0};
      np_draw_country_flag(t, country);
      char name[96];
      emoji_display(reinterpret_cast<const char*>(r), name, sizeof name);
      ImGui::TextUnformatted(name[0] ? name : T("Player"));
      if (self) {
        ImGui::SameLine(0, 4);
        ImGui::TextUnformatted(T("(you)"));
      } else {
        np_player_menu(m, t, key, reinterpret_cast<const char*>(r), nullptr);
        // Blocked players were skipped above, so a nonzero level here is a milder one and the row
        // stays, marked.
        if (zeltra_moderation_level(key) != 0) {
          ImGui::SameLine(0, 4);
          ImGui::TextUnformatted(T("(ignored)"));
        }
      }
      ImGui::TableSetColumnIndex(1);
      if (i32(r, 172)) {
        ImGui::TextUnformatted(T(i32(r, 176) ? "Hosting" : "In lobby"));
        const char* lobby = reinterpret_cast<const char*>(r + 108);
        // The lobby's name is only a tooltip on the word just drawn, so this test must directly
        // follow it.
        if (*lobby && ImGui::IsItemHovered()) {
          char shown[96];
          emoji_display(lobby, shown, sizeof shown);
          ImGui::SetTooltip("%s", shown);
        }
      } else {
        ImGui::TextUnformatted(T("Browsing"));
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// The order of steps matters: sign-in check, settings file, list request, poll, error, handover,
// and only then the drawing.
void draw_netplay(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  void* u = n->user_data;
  LauncherNetplayState& s = m->np;
  bool online = s.mode == 2;
  // Checked every frame, so losing the sign-in while the online list is open leads back to the
  // sign-in page.
  if (online && (!n->signin_state || n->signin_state(u) != 2)) {
    launcher_model_set_view(m, 9);
    return;
  }
  view_size_combo(m);
  // Comes before the list request below, because it gives the service the saved server address
  // that connecting should use.
  if (!s_settings_read) {
    s_settings_read = true;
    np_read_network_settings(m);
  }
  char display[64];
  // name_asked lets the dialog open by itself only once; closing it without a name does not bring
  // it back on the next frame.
  if (!np_display_name(m, display, sizeof display)[0] && !s.name_open && !s.name_asked) {
    s.name_open = 1;
    s.name_asked = 1;
    np_copy_whole(s.name_edit, sizeof s.name_edit, display);
    s.name_error[0] = 0;
  }
  if (!s.list_requested) {
    if (online) {
      np_connect_and_list(m);
    } else {
      if (n->set_list_kind) n->set_list_kind(u, 1);
      if (n->request_lobby_list) n->request_lobby_list(u);
      s.list_requested = 1;
      // The LAN list needs no connection, so no waiting message is left standing.
      s.status[0] = 0;
    }
    // The old index would point into a list that is being replaced.
    s.selected_lobby = -1;
  }
  if (n->poll) n->poll(u);
  np_check_error(m);
  // Repeated on later frames until the session is available, for a match that was not up yet when
  // it was requested.
  if (n->match_started && n->match_started(u)) np_handover(m);
  bool connected = n->is_connected && n->is_connected(u);
  bool connecting = n->is_connecting && n->is_connecting(u);
  // Compares the first ten letters of the status, so the wording of the connecting messages is
  // part of the logic: rewording them would leave the line standing after the connection is made
  // or has failed.
  bool connecting_text = strncmp(s.status, "Connecting", 10) == 0;
  if (connected && connecting_text)
    s.status[0] = 0;
  else if (!connected && !connecting && connecting_text && s.list_requested)
    np_set_status(m, "%s", "Could not reach lobby server.");
  ImVec2 region = ImGui::GetContentRegionAvail();
  // Below 880 the players' column is left out, so the lobby table keeps its width.
  bool side = online && n->online_count && n->online_get && region.x >= 880;
  bool chat = online && n->server_chat_send && n->server_chat_count && n->server_chat_get && connected;
  float gap = std::max(10.0f, ImGui::GetStyle().ItemSpacing.y * 2);
  // Reserves 230 for the chat: a height of 600 with a gap of 10 leaves 358 for the list. With 430
  // or less, or without chat, 0 lets the list take all the height that is left.
  float list_h = chat && region.y > 430 ? region.y - 230 - gap - 2 : 0;
  // Leaves 300 for the players' column and 20 between them, so 1000 gives the list 680; 0 means
  // the full width.
  float list_w = side ? region.x - 300 - 20 : 0;
  ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
  colored(t->accent2, "LOBBIES");
  if (s.status[0]) wrapped_plain(t->warn, 0, s.status);
  ImGui::Spacing();
  np_send_blocked_list(m);
  if (n->set_list_kind) n->set_list_kind(u, online ? 2 : 1);
  lobby_table(m, t, n);
  ImGui::EndChild();
  if (side) {
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("netplay_online", ImVec2(300, list_h), false);
    online_panel(m, t, n);
    ImGui::EndChild();
  }
  if (chat) {
    ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230), false);
    // The panel works through these four members, so it needs no knowledge of which chat it shows;
    // chat has already established that the callbacks exist.
    ChatPanelIo io{u, n->server_chat_send, n->server_chat_count, n->server_chat_get};
    draw_chat_panel(m, t, io, "server_chat", "SERVER CHAT",
                    "Everyone online for this game sees this — no history, only what is said while you are here.",
                    "Message everyone playing this game…", "Server chat is not available right now.", &s.server_chat);
    ImGui::EndChild();
  }
}

namespace {

// The footer's "Settings" / "Room Info" panel: where the room is, who may join and how the match runs.
void draw_room_settings(LauncherModel* m, const LauncherTheme* t, int count) {
  const LauncherNetplayState& s = m->np;
  NpLobbySnapshot snap = np_lobby_snapshot(m);
  begin_container("room_settings", ImVec2(0, 0));
  colored(t->accent2, "ROOM SETTINGS");
  // Takes the first address that is set: the hosted endpoint, then the LAN address, then a dash.
  const char* address = s.hosted_endpoint[0] ? s.hosted_endpoint : s.lan_host_address[0] ? s.lan_host_address : "-";
  ImGui::Text("%s %s", T("Address:"), address);
  // A limit of 0 means none is known, and only the number of players is shown.
  if (s.player_limit > 0)
    ImGui::Text(T("Players: %d / %d"), count, s.player_limit);
  else
    ImGui::Text(T("Players: %d"), count);
  if (s.manual_delay)
    ImGui::Text(T("Input delay: %d frames"), s.input_delay);
  else
    ImGui::TextUnformatted(T("Input delay: automatic"));
  ImGui::TextUnformatted(T(s.rollback ? "Rollback: on" : "Rollback: off"));
  if (snap.files_missing > 0) ImGui::Text(T("Mod plan: %d file(s) still to select"), snap.files_missing);
  end_container();
}

// The footer's "Mods" / "View Mods" panel: the host picks the features, a guest sees them greyed.
void draw_room_mods(LauncherModel* m, const LauncherTheme* t, bool host) {
  ImGui::BeginChild("room_mods", ImVec2(0, 260), true);
  colored(t->accent2, "LOBBY MODS");
  // Guests get the same list as the host, but nothing in it can be changed.
  ImGui::BeginDisabled(!host);
  draw_mod_features(m, t);
  ImGui::EndDisabled();
  ImGui::EndChild();
}

}  // namespace

// Polls, shows errors and hands over a started match before testing whether the player is still in
// the room, so a start is passed on even if the room has just closed.
void draw_lobby(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  void* u = n->user_data;
  LauncherNetplayState& s = m->np;
  if (n->poll) n->poll(u);
  np_check_error(m);
  if (n->match_started && n->match_started(u)) np_handover(m);
  bool here = n->in_lobby ? n->in_lobby(u) != 0 : s.in_room != 0;
  if (!here) {
    // Brings the local flag into line with the service before going back to the list.
    s.in_room = 0;
    launcher_model_set_view(m, 3);
    return;
  }
  colored(t->accent2, "ROOM");
  if (s.hosted_endpoint[0]) {
    ImGui::SameLine(0, 12);
    np_copyable_readonly_input(t, "##room_endpoint", s.hosted_endpoint);
  }
  if (s.status[0]) wrapped_plain(t->warn, 0, s.status);
  // The service relays this to the other members, whose start gates read it.
  if (n->set_local_ready) n->set_local_ready(u, launcher_model_can_launch(m) ? 1 : 0);
  int count = n->peer_count ? n->peer_count(u) : 0;
  for (int i = 0; i < count && n->peer_get; i++) {
    unsigned char r[kNpPeerSize] = {};
    if (!n->peer_get(u, i, r)) continue;
    // The name takes bytes 4 to 115, directly before the ping at 116, so its last byte is forced
    // to zero.
    r[115] = 0;
    char name[96];
    emoji_display(reinterpret_cast<const char*>(r + 4), name, sizeof name);
    // An unassigned seat falls back to the list index, as in np_local_seat. Seats count from 0 but
    // are shown from 1: seat -1 at index 1 reads "Seat 2".
    int32_t seat = i32(r, 0) < 0 ? i : i32(r, 0);
    ImGui::Text(T("Seat %d: %s"), seat + 1, name);
    if (i32(r, 120)) {
      ImGui::SameLine(0, 4);
      ImGui::TextUnformatted(T("(you)"));
    } else if (i32(r, 116) > 0) {
      // Reached only for other players with a ping above zero; without a measurement nothing is
      // shown.
      ImGui::SameLine(0, 8);
      ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->text_muted));
      ImGui::Text(T("%d ms"), i32(r, 116));
      ImGui::PopStyleColor();
    }
  }
  // Leave Lobby and PLAY stand in the footer's room row, with the buttons of these two panels.
  ImGui::Spacing();
  // Any other value of room_sheet leaves both panels closed, and the mods panel also needs a
  // provider.
  if (s.room_sheet == 1)
    draw_room_settings(m, t, count);
  else if (s.room_sheet == 2 && m->mod_provider)
    draw_room_mods(m, t, np_lobby_snapshot(m).host);
  // A size of 0 takes all the space that is left, so the chat has to come last.
  ImGui::BeginChild("lobby_chat_region", ImVec2(0, 0), false);
  draw_lobby_chat(m, t, n, false);
  ImGui::EndChild();
}
