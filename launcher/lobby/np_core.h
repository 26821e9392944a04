// The netplay screens: match start and hand-over, service error texts, the network settings file, the
// pages and dialogs, and the automation script's netplay command. Every entry tests the model's service
// pointer and each slot before calling it; without a service they stay idle.
#ifndef LAUNCHER_NP_CORE_H
#define LAUNCHER_NP_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/lobby/netplay_callbacks.h"

struct LauncherModel;
struct LauncherTheme;

// Record sizes and the fields the screens read.
// Fields of a member record beyond seat, name, round trip and the local mark: see np_lobby_snapshot.
constexpr int kNpPeerReady = 124, kNpPeerFilesMissing = 128;
constexpr int kNpPeerSize = 424, kNpLobbySize = 240, kNpChatLineSize = 412, kNpOnlineSize = 184, kNpQueueSize = 292,
              kNpOfferSize = 204, kNpAddressSize = 128;

// The service, when netplay is on and one was handed over; else null.
const ZeltraLauncherCNetplayCallbacks* np_service(const LauncherModel* model);

// Copies source into out (size bytes with the NUL), cut before a character that would not fit whole.
void np_copy_whole(char* out, size_t size, const char* source);
// The netplay status line, cut on whole characters.
void np_set_status(LauncherModel* model, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Match start.
int32_t np_largest_rtt(const LauncherModel* model);
int32_t np_auto_delay(int32_t rtt_ms, bool rollback);
int32_t np_auto_prediction(int32_t delay);
int np_start_match(LauncherModel* model);  // 1 the start went out, 0 failed
void np_handover(LauncherModel* model);
// Turns the service's pending error code into its message (after poll).
void np_check_error(LauncherModel* model);
const char* np_display_name(const LauncherModel* model, char* buffer, size_t size);
int32_t np_local_seat(const LauncherModel* model);
// A match is on while this machine sits in a lobby room (the service's answer, else the model's room flag).
bool np_in_match(const LauncherModel* model);
void np_join_queue(LauncherModel* model, const char* queue_id);
void np_send_blocked_list(LauncherModel* model);

// Network settings file and lobby connection.
// The file's path under the working folder, and its fallback in the user folder.
const char* np_settings_path();
void np_write_network_settings(LauncherModel* model);
void np_read_network_settings(LauncherModel* model);
// Applies the file's text (lines as the file holds them); true when any line was read.
void np_parse_network_settings(LauncherModel* model, const char* text);
void np_refresh_host_addresses(LauncherModel* model);
void np_connect_and_list(LauncherModel* model);

// Whether a moderation key from the server may be stored (no "=", no control characters, no leading "[",
// "#" or ";"), and a label with CR, LF and other control characters removed.
bool np_key_storable(const char* key);
void np_clean_label(char* out, size_t size, const char* label);

// Hosting and joining.
bool np_host_can_create(const LauncherModel* model);
void np_host_create(LauncherModel* model);  // the host dialog's Create Lobby
const char* np_host_error_line();
void np_host_error_clear();
// The router's room sync: a room the service reports shows view 7; leaving it returns to the list.
void np_room_sync(LauncherModel* model);
void np_join_selected(LauncherModel* model);

// Pages (views 3, 7, 8, 9) and dialogs.
void draw_netplay(LauncherModel* model, const LauncherTheme* theme);
void draw_lobby(LauncherModel* model, const LauncherTheme* theme);
void draw_netplay_mode(LauncherModel* model, const LauncherTheme* theme);
// The mode page's online card at a time: its body text and whether it is disabled; quiet_since is the
// time a saved sign-in was first seen being checked (0 none).
struct NpOnlineCard {
  const char* body;
  bool disabled, offered, checking;
  int state;
};
NpOnlineCard np_online_card(const LauncherModel* model, double now, double* quiet_since);
void draw_netplay_signin(LauncherModel* model, const LauncherTheme* theme);
void draw_netplay_dialogs(LauncherModel* model, const LauncherTheme* theme);
void np_player_menu(LauncherModel* model, const LauncherTheme* theme, const char* key, const char* name,
                    const char* message_ref);
// The level the player menu gives a player after choosing Ignore (block false) or Block.
int32_t np_menu_next_level(int32_t level, bool block);
void np_draw_country_flag(const LauncherTheme* theme, const char* country);
// A read-only field whose text can be selected and copied (an address, a release); width 0 fits the text.
void np_copyable_readonly_input(const LauncherTheme* theme, const char* id, const char* text, float width = 0);
// The regional-indicator pair of a two-letter country text into out (at least 9 bytes); false when the text
// is not two letters.
bool np_flag_text(const char* country, char* out, char letters[2]);

struct ChatPanelIo {
  void* user_data;
  int (*send)(void* user, const char* text);
  int (*count)(void* user);
  int (*get)(void* user, int index, void* line);
};
void draw_chat_panel(LauncherModel* model, const LauncherTheme* theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* failure,
                     struct NpChatState* chat);
void draw_lobby_chat(LauncherModel* model, const LauncherTheme* theme, const ZeltraLauncherCNetplayCallbacks* svc,
                     bool compact);
// Sends the chat edit text (trimmed, restored from display form); true when it went out.
bool np_chat_send(LauncherModel* model, const ChatPanelIo& io, const char* failure, struct NpChatState* chat);

// The footer's netplay rows: the lobby list's actions in view 3, the room's in view 7.
void np_draw_footer_row(LauncherModel* model, const LauncherTheme* theme, float row_y, float row_h);
// The header's player-name button of the lobby list and the mode page.
void np_header_name_button(LauncherModel* model, float width, float height);
// The lobby list's Host Lobby: checks the media and the name, then opens the host dialog.
void np_host_action(LauncherModel* model);
// What the room row's start gate reads.
struct NpLobbySnapshot {
  bool host, game_chosen;
  int32_t players, files_missing, not_ready, peer_files_missing;
};
NpLobbySnapshot np_lobby_snapshot(const LauncherModel* model);
// The footer's automatch button: whether it can be pressed, its tooltip and the queue it shows.
struct NpAutomatchButton {
  bool enabled, queued;
  int32_t queue_size, seconds;
  const char* tooltip;
};
NpAutomatchButton np_automatch_button(const LauncherModel* model);
void np_automatch_label(const LauncherModel* model, char* out, size_t size);
void np_automatch_press(LauncherModel* model);
// The direct join of the "Join Direct" dialog (host and port as typed).
void np_join_direct(LauncherModel* model);

// The automation script's "netplay:" command: 1 done, 0 not yet, -1 refused.
int np_debug_lan_command(LauncherModel* model, const char* command);

// The page clock (seconds); tests replace it.
extern double (*g_np_clock)();

#endif
