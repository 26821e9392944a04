// Pieces the netplay lists share: the chat panel, the player menu on another player's name and the
// country flag beside a name.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"
#include "launcher/lobby/np_ui.h"
#include "launcher/model/launcher_model.h"

namespace {

// Draws the shared netplay pieces straight from caller data, keeping no state of its own: what
// must last between frames sits in the launcher model's np state or in the NpChatState passed in.
// The chat panel pulls fixed-size records through the ChatPanelIo callbacks, hides moderated
// players, hangs the player menu on each remaining name and sends the edit line through the same
// callbacks. The menu changes moderation levels at once, but for reports and the moderation list
// it only sets fields and open flags in the model. The flag helper turns a two-letter code into
// emoji text and falls back to a bracketed tag.
int32_t i32(const unsigned char* r, int off) {
  int32_t v;
  memcpy(&v, r + off, 4);
  return v;
}

// Strips spaces only, not tabs. "  hi " has a = 2 and b = 3, giving "hi"; a text of nothing but
// spaces comes back empty.
std::string trimmed(const char* text) {
  std::string s = text;
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

// Returns true only when the send callback reports 0, and only then clears the edit text, so a
// line that failed stays there for another try. Blank input returns false without touching the
// status; a null send callback counts as a failure.
bool np_chat_send(LauncherModel* m, const ChatPanelIo& io, const char* failure, NpChatState* chat) {
  std::string text = trimmed(chat->edit);
  if (text.empty()) return false;
  // The call below passes no buffer size, so plain must have room for whatever the edit text
  // expands to.
  char plain[1024];
  emoji_restore(text.c_str(), plain);
  if (io.send && io.send(io.user_data, plain) == 0) {
    chat->edit[0] = 0;
    return true;
  }
  np_set_status(m, "%s", T(failure));
  return false;
}

// The id scopes every widget below, so two panels can use the same "##" names without sharing
// scroll or edit state.
void draw_chat_panel(LauncherModel* m, const LauncherTheme* t, const ChatPanelIo& io, const char* id, const char* title,
                     const char* empty_text, const char* hint, const char* failure, NpChatState* chat) {
  ImGui::PushID(id);
  if (title && *title) {
    colored(t->accent2, title);
    ImGui::Spacing();
  }
  // Keeps one row back for the edit line. With 300 available and a frame height of 20, the row
  // takes 30 and the log 270; a very short region still gets a log of 80.
  float input_row = ImGui::GetFrameHeight() + 10;
  float log_h = ImGui::GetContentRegionAvail().y - input_row;
  if (log_h < 80) log_h = 80;
  ImGui::BeginChild("##chat_log", ImVec2(0, log_h), true);
  ImGui::PushTextWrapPos(0.0f);
  int count = io.count ? io.count(io.user_data) : 0;
  uint32_t last_marker = 0;
  if (count <= 0) colored(t->text_muted, empty_text);
  for (int i = 0; i < count; i++) {
    unsigned char line[kNpChatLineSize] = {};
    if (!io.get || !io.get(io.user_data, i, line)) continue;
    // Name, ref, key and message start at 0, 64, 104 and 144 and are read as C strings, so the
    // last byte of each field is forced to zero whatever the callback wrote.
    line[63] = line[103] = line[143] = line[399] = 0;
    // Read before the moderation check, so a new line from a hidden player still counts as the
    // newest one.
    memcpy(&last_marker, line + 408, 4);
    const char* name = reinterpret_cast<const char*>(line);
    const char* ref = reinterpret_cast<const char*>(line + 64);
    const char* key = reinterpret_cast<const char*>(line + 104);
    const char* message = reinterpret_cast<const char*>(line + 144);
    bool own = i32(line, 400) != 0, system = i32(line, 404) != 0;
    char shown[640];
    // Each line needs its own ID scope because the player menu uses one fixed popup name. The
    // continue above comes before this push, which keeps push and pop balanced.
    ImGui::PushID(i);
    // System lines get no name or menu. The player's own lines are drawn whatever their moderation
    // level, other people's only at level 0.
    if (system) {
      emoji_display(message, shown, sizeof shown);
      colored_plain(t->text_muted, shown);
    } else if (own || zeltra_moderation_level(key) == 0) {
      char who[128];
      emoji_display(*name ? name : "?", who, sizeof who);
      colored_plain(own ? t->good : t->accent, who);
      // The menu attaches to the last item drawn, so this call must directly follow the name.
      if (!own) np_player_menu(m, t, key, name, ref);
      ImGui::SameLine(0, 6);
      emoji_display(message, shown, sizeof shown);
      ImGui::TextUnformatted(shown);
    }
    ImGui::PopID();
  }
  // Scrolls to the end only when the newest marker changes, which lets a reader scroll back
  // between messages. It has to run before EndChild, while the log is still the current window.
  if (last_marker != chat->last_marker) {
    ImGui::SetScrollHereY(1.0f);
    chat->last_marker = last_marker;
  }
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  float width = ImGui::GetContentRegionAvail().x - 80;
  ImGui::SetNextItemWidth(width);
  // Enter takes the focus off the edit field, so the flag set then hands it back on the next
  // frame. The focus call acts on the next widget and must come before the input.
  if (chat->focus_again) {
    ImGui::SetKeyboardFocusHere();
    chat->focus_again = 0;
  }
  bool enter = ImGui::InputTextWithHint("##chat_edit", T(hint), chat->edit, sizeof chat->edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                        [](ImGuiInputTextCallbackData* d) { return emoji_input_callback(d); });
  if (enter) chat->focus_again = 1;
  ImGui::SameLine(0, 8);
  bool send = ImGui::Button(T("Send"), ImVec2(72, 0));
  if (enter || send) np_chat_send(m, io, failure, chat);
  ImGui::PopID();
}

// The panel needs all three callbacks; if one is missing, a short text replaces it. Compact drops
// the heading only when the panel itself is drawn.
void draw_lobby_chat(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCNetplayCallbacks* n, bool compact) {
  if (n && n->lobby_chat_send && n->lobby_chat_count && n->lobby_chat_get) {
    ChatPanelIo io{n->user_data, n->lobby_chat_send, n->lobby_chat_count, n->lobby_chat_get};
    draw_chat_panel(m, t, io, "lobby_chat", compact ? nullptr : "CHAT", "Say hello — everyone in the room sees this.",
                    "Message the lobby…", "Chat is not available in this room.", &m->np.room_chat);
    return;
  }
  colored(t->accent2, "CHAT");
  ImGui::Spacing();
  wrapped(t->text_muted, 0, "This build does not have lobby chat.");
}

// Level 0 is neither, 1 ignored, 2 blocked. Ignore swaps 0 and 1; Block takes 0 or 1 to 2, and 2
// back to 0, so unblocking does not bring back an earlier ignore.
int32_t np_menu_next_level(int32_t level, bool block) {
  if (block) return level == 2 ? 0 : 2;
  return level == 0 ? 1 : 0;
}

// Works on the item drawn just before the call, and only in online mode (2).
void np_player_menu(LauncherModel* m, const LauncherTheme* t, const char* key, const char* name,
                    const char* message_ref) {
  if (m->np.mode != 2) return;
  if (!ImGui::BeginPopupContextItem("##player_menu")) return;
  char shown[96];
  emoji_display(name && *name ? name : T("Player"), shown, sizeof shown);
  colored_plain(t->text_muted, shown);
  ImGui::Separator();
  // A key that could not be stored safely counts as no key: nothing can remember that player.
  if (np_key_storable(key)) {
    char label[64];
    np_clean_label(label, sizeof label, name);
    int32_t level = zeltra_moderation_level(key);
    bool blocked = level == 2;
    if (ImGui::MenuItem(T("Ignore Player"), nullptr, level != 0, !blocked))
      zeltra_moderation_set(key, label, np_menu_next_level(level, false));
    // A disabled item normally reports no hover, so without this flag the "Already blocked" text
    // would never show.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", T(blocked ? "Already blocked, which includes this"
                                        : "Hide their chat. They can still be in your lobby."));
    if (ImGui::MenuItem(T("Block Player"), nullptr, blocked))
      zeltra_moderation_set(key, label, np_menu_next_level(level, true));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", T("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
    const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
    if (message_ref && *message_ref && n && n->send_report) {
      ImGui::Separator();
      if (ImGui::MenuItem(T("Report Message..."))) {
        LauncherNetplayState& s = m->np;
        // The texts are copied because they can point into the chat panel's per-line buffer, which
        // is gone before the report dialog is drawn.
        np_copy_whole(s.report_ref, sizeof s.report_ref, message_ref);
        np_copy_whole(s.report_name, sizeof s.report_name, name && *name ? name : "Player");
        s.report_note[0] = 0;
        s.report_reason = 0;
        s.report_error[0] = 0;
        s.report_open = 1;
      }
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", T("Send this line to the server's moderation queue. The server records what IT "
                                  "relayed, not text from here."));
    }
    ImGui::Separator();
    if (ImGui::MenuItem(T("Moderation list..."))) m->np.moderation_open = 1;
  } else {
    colored(t->text_muted, "Signed-out players cannot be ignored:");
    colored(t->text_muted, "there is no account to remember.");
  }
  ImGui::EndPopup();
}

// Reads the first two characters only, in either case. On success out receives 8 bytes plus the
// terminator, so it needs room for 9; letters gets no terminator. On false, out is untouched.
bool np_flag_text(const char* country, char* out, char letters[2]) {
  if (!country || !country[0] || !country[1]) return false;
  for (int i = 0; i < 2; i++) {
    char c = country[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    letters[i] = c;
  }
  int o = 0;
  for (int i = 0; i < 2; i++) {
    // Maps A to Z onto the regional indicator symbols, four UTF-8 bytes each. 'U' is 20 past 'A',
    // giving 0x1F1FA and the bytes F0 9F 87 BA.
    uint32_t cp = 0x1F1E6u + static_cast<uint32_t>(letters[i] - 'A');
    out[o++] = static_cast<char>(0xF0 | (cp >> 18));
    out[o++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out[o] = 0;
  return true;
}

// A read-only input lets the text be selected and copied, which plain text does not. Without a
// positive width the field fits its text: 120 wide with a padding of 4 gives 130.
void np_copyable_readonly_input(const LauncherTheme* t, const char* id, const char* text, float width) {
  char buf[256];
  np_copy_whole(buf, sizeof buf, text ? text : "");
  const ImGuiStyle& style = ImGui::GetStyle();
  ImVec4 frame = style.Colors[ImGuiCol_FrameBg];
  frame.w *= 0.65f;
  ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->text_muted));
  ImGui::SetNextItemWidth(width > 0 ? width : ImGui::CalcTextSize(buf).x + 2 * style.FramePadding.x + 2);
  ImGui::InputText(id, buf, sizeof buf, ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_AutoSelectAll);
  ImGui::PopStyleColor(2);
}

// Ends on the same line so the name can follow. An invalid code draws nothing and leaves the
// cursor alone.
void np_draw_country_flag(const LauncherTheme* t, const char* country) {
  char pair[9], letters[2];
  if (!np_flag_text(country, pair, letters)) return;
  char shown[32];
  emoji_display(pair, shown, sizeof shown);
  if (strcmp(shown, pair) != 0) {
    // The emoji path drew the pair as one sprite.
    ImGui::TextUnformatted(shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", letters[0], letters[1]);
  } else {
    char tag[8];
    snprintf(tag, sizeof tag, "[%c%c]", letters[0], letters[1]);
    colored_plain(t->text_muted, tag);
  }
  ImGui::SameLine(0, 6);
}
