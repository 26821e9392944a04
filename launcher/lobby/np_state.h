// What the netplay screens keep in the launcher model between frames: the service record, the status
// and dialog texts, the room's match settings and the addresses the host dialog offers.
#ifndef LAUNCHER_NP_STATE_H
#define LAUNCHER_NP_STATE_H

#include <stdint.h>

struct ZeltraLauncherCNetplayCallbacks;

struct NpAddressChoice {
  char address[64];
  char label[64];
};

struct NpChatState {
  char edit[256];
  uint32_t last_marker;
  uint8_t focus_again;
};

struct LauncherNetplayState {
  const ZeltraLauncherCNetplayCallbacks* svc;  // null without a service
  int32_t mode;                                // 1 local network or address, 2 online
  char status[160];
  // Player-name dialog.
  uint8_t name_open, name_asked, name_error_shown;
  char name_error[128];
  char name_edit[64];
  // Host dialog.
  uint8_t host_open;
  char host_error[128];
  char host_password[64];
  // Room.
  uint8_t in_room, lan_host, lan_joined;
  int32_t player_limit;
  char hosted_endpoint[96];
  char lan_host_address[96];
  int32_t room_panel;  // 0 cartridges, 1 chat
  uint8_t room_once;
  uint8_t room_sheet;  // opened from the footer: 0 none, 1 room settings, 2 the room's mods
  // Match settings.
  int32_t input_delay, input_prediction;
  uint8_t rollback, manual_delay, manual_prediction;
  // Lobby server and addresses.
  char lobby_server[256];
  NpAddressChoice choices[8];
  int32_t choice_count;
  uint8_t list_requested;
  int32_t selected_lobby;
  uint8_t join_password_open;
  char join_password[64];
  NpChatState server_chat, room_chat;
  // Report dialog.
  uint8_t report_open;
  char report_ref[40];
  char report_name[64];
  int32_t report_reason;
  char report_note[512];
  char report_error[160];
  uint8_t moderation_open;
  // Automatch.
  uint8_t automatch_open, match_found_shown;
  // Blocked list last sent (valid when sent is set).
  uint8_t blocked_sent;
  char blocked_last[10496];
  // Join Lobby and Join Direct dialogs, and the Network Settings dialog.
  char join_error[160];
  uint8_t join_direct_open, network_open;
  char direct_host[64];
  char direct_port[16];
};

#endif
