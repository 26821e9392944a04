// The netplay service's function table, handed over by a host game that has one (this program has
// none): the user data, then 125 slots in a fixed order. A null slot means "not offered". Records the
// slots fill are passed as untyped pointers where the pages that read them define their fields.
#ifndef LAUNCHER_NETPLAY_CALLBACKS_H
#define LAUNCHER_NETPLAY_CALLBACKS_H

#include <stdint.h>

// Fixes the binary layout through which the launcher calls a host's netplay service. Host and
// launcher agree on it by position alone: one pointer of user data, then pointers whose order must
// not change. Each function slot takes the user data as its first argument, and a caller must test
// a slot for null before calling it. Settings cross only as a pointer, so this declaration is
// enough and the header needs no definition of them. The types stay plain C, so that C and C++
// code can share the table.
struct LauncherSettings;

#ifdef __cplusplus
extern "C" {
#endif

// An untyped pointer lets the host pass any object of its own; code on this side can only hand it
// back.
typedef void* ZnUser;

// With 8-byte pointers slot n lies at byte 8 * n, so slot 27 is at 216. Adding or removing a
// member in the middle moves each later slot, and a host built with the old order would then have
// the wrong functions called.
typedef struct ZeltraLauncherCNetplayCallbacks {
  ZnUser user_data;
  // The text is const, so a caller may only read it. The signature does not tell how long it stays
  // valid.
  const char* (*server_url)(ZnUser);                    // 1
  void (*set_server_url)(ZnUser, const char* address);  // 2
  // Returns nothing, so the call itself cannot tell the outcome; is_connected, is_connecting in
  // slot 45 and last_error in slot 30 are the slots that give an answer.
  void (*connect)(ZnUser);                              // 3
  // Yes or no answers are int rather than bool, which keeps the table usable from plain C.
  int (*is_connected)(ZnUser);                          // 4
  void (*poll)(ZnUser);                                 // 5
  void (*set_player_name)(ZnUser, const char* name);    // 6
  const char* (*account_name)(ZnUser);                  // 7
  void (*request_lobby_list)(ZnUser);                   // 8
  int (*lobby_count)(ZnUser);                           // 9
  // The record is a void pointer, so the compiler accepts a pointer to any type here. Both sides
  // must agree on its fields and size, since the host writes through it. The same holds for the
  // other slots that fill a record.
  int (*lobby_get)(ZnUser, int index, void* lobby);     // 10
  // The caller supplies the buffer and its size in bytes, so no ownership of memory passes between
  // the two sides.
  int (*lan_address)(ZnUser, char* text, int size);     // 11
  int (*public_address)(ZnUser, char* text, int size);  // 12
  // The settings are const: the host reads them through the pointer and is not meant to change the
  // caller's copy.
  int (*create_lobby)(ZnUser, const char* name, const char* endpoint, const char* password,
                      const struct LauncherSettings* settings, int lan, int player_limit);          // 13
  int (*join_lobby)(ZnUser, const char* lobby_id, const char* password, const char* bind_address);  // 14
  void (*leave_lobby)(ZnUser);                                                                      // 15
  int (*in_lobby)(ZnUser);                                                                          // 16
  int (*is_host)(ZnUser);                                                                           // 17
  int (*peer_count)(ZnUser);                                                                        // 18
  int (*peer_get)(ZnUser, int index, void* peer);                                                   // 19
  int (*request_seat)(ZnUser, int seat);                                                            // 20
  // A placeholder has the size of a function pointer, so set_plan_ready stays slot 23 at byte 184.
  // It has no signature to call it by.
  void* reserved_21;
  void* reserved_22;
  void (*set_plan_ready)(ZnUser, int ready);                            // 23
  int (*start_match)(ZnUser, const struct LauncherSettings* settings);  // 24
  int (*match_started)(ZnUser);                                         // 25
  void (*launch_settled)(ZnUser);                                       // 26
  // As a parameter the array is only a pointer, and the 31 is not checked by the compiler. The
  // caller must provide room for 31 values of 8 bytes, 248 in all.
  int (*session_info)(ZnUser, uint64_t session[31]);                    // 27
  int (*local_address)(ZnUser, int index, void* address);               // 28
  void (*kick_seat)(ZnUser, int seat);                                  // 29
  const char* (*last_error)(ZnUser);                                    // 30
  void (*clear_error)(ZnUser);                                          // 31
  int (*input_delay)(ZnUser);                                           // 32
  void (*set_input_delay)(ZnUser, int frames);                          // 33
  int (*host_delay_switch)(ZnUser);                                     // 34
  void* reserved_35;
  int (*room_seat_count)(ZnUser);         // 36
  int (*host_prediction_switch)(ZnUser);  // 37
  void* reserved_38;
  int (*rollback_enabled)(ZnUser);                   // 39
  void (*set_rollback_enabled)(ZnUser, int on);      // 40
  int (*input_prediction)(ZnUser);                   // 41
  void (*set_input_prediction)(ZnUser, int frames);  // 42
  int (*multitap_analog)(ZnUser);                    // 43
  void (*set_multitap_analog)(ZnUser, int on);       // 44
  int (*is_connecting)(ZnUser);                      // 45
  // These four placeholders keep cancel_transfer at slot 50, byte 400; dropping one would move it
  // and all slots after it by 8 bytes.
  void* reserved_46;
  void* reserved_47;
  void* reserved_48;
  void* reserved_49;
  void (*cancel_transfer)(ZnUser);                      // 50
  int (*active_transfer)(ZnUser);                       // 51
  int (*transfer_error)(ZnUser, char* text, int size);  // 52
  int (*link_offered)(ZnUser);                          // 53
  int (*lobby_kind)(ZnUser);                            // 54
  void (*set_lobby_kind)(ZnUser, int kind);             // 55
  void (*refresh_plan)(ZnUser);                         // 56
  int (*plan_count)(ZnUser);                            // 57
  int (*plan_get)(ZnUser, int index, void* entry);      // 58
  int (*plan_unavailable_count)(ZnUser);                // 59
  int (*download_all)(ZnUser);                          // 60
  int (*can_download)(ZnUser);                          // 61
  int (*download_entry)(ZnUser, int index);             // 62
  int (*entry_progress)(ZnUser, int index);             // 63
  int (*move_to_seat)(ZnUser, int seat);                // 64
  int (*ask_swap)(ZnUser, int seat);                    // 65
  // Takes no index, unlike plan_get, so a call can ask for one record only.
  int (*required_rom_get)(ZnUser, void* record);        // 66
  void (*answer_swap)(ZnUser, int accept);              // 67
  int (*swap_state)(ZnUser);                            // 68
  void (*clear_swap_state)(ZnUser);                     // 69
  int (*spectators_allowed)(ZnUser);                    // 70
  void (*set_spectators_allowed)(ZnUser, int on);       // 71
  int (*spectators_enabled)(ZnUser);                    // 72
  int (*spectator_count)(ZnUser);                       // 73
  void* reserved_74;
  void* reserved_75;
  int (*first_spectator_seat)(ZnUser, int zero);                                          // 76
  void (*set_guest_cards)(ZnUser, int on, int minus_one);                                 // 77
  int (*guest_cards_allowed)(ZnUser);                                                     // 78
  void (*set_p2_card_allowed)(ZnUser, int on);                                            // 79
  int (*lobby_chat_send)(ZnUser, const char* text);                                       // 80
  int (*lobby_chat_count)(ZnUser);                                                        // 81
  int (*lobby_chat_get)(ZnUser, int index, void* line);                                   // 82
  int (*host_may_spectate)(ZnUser);                                                       // 83
  int (*online_count)(ZnUser);                                                            // 84
  int (*online_get)(ZnUser, int index, void* player);                                     // 85
  int (*server_chat_send)(ZnUser, const char* text);                                      // 86
  int (*server_chat_count)(ZnUser);                                                       // 87
  int (*server_chat_get)(ZnUser, int index, void* line);                                  // 88
  int (*name_rejected)(ZnUser, const char* name);                                         // 89
  int (*signin_available)(ZnUser);                                                        // 90
  int (*begin_signin)(ZnUser);                                                            // 91
  int (*signin_state)(ZnUser);                                                            // 92
  const char* (*signed_in_name)(ZnUser);                                                  // 93
  const char* (*signed_in_account)(ZnUser);                                               // 94
  const char* (*signin_error)(ZnUser);                                                    // 95
  void (*sign_out)(ZnUser);                                                               // 96
  int (*claim_display_name)(ZnUser, const char* name);                                    // 97
  int (*send_report)(ZnUser, const char* message, const char* reason, const char* note);  // 98
  // The whole list travels as one text without a count, so the separator is part of the agreement
  // with the host. zeltra_moderation_blocked_list joins its keys with ";".
  void (*set_blocked_list)(ZnUser, const char* list);                                     // 99
  void (*set_list_kind)(ZnUser, int kind);                                                // 100
  int (*automatch_available)(ZnUser);                                                     // 101
  int (*queue_count)(ZnUser);                                                             // 102
  int (*queue_get)(ZnUser, int index, void* queue);                                       // 103
  int (*automatch_join)(ZnUser, const char* queue_id);                                    // 104
  void (*automatch_leave)(ZnUser);                                                        // 105
  int (*automatch_state)(ZnUser);                                                         // 106
  int (*automatch_wait)(ZnUser);                                                          // 107
  int (*automatch_queue_size)(ZnUser);                                                    // 108
  int (*offer_get)(ZnUser, void* offer);                                                  // 109
  void (*answer_offer)(ZnUser, int accept);                                               // 110
  const char* (*automatch_error)(ZnUser);                                                 // 111
  int (*connection_type_count)(ZnUser);                                                   // 112
  // Gives two results, the text as return value and a number through id. That id, not the index,
  // is what set_connection_type takes.
  const char* (*connection_type_get)(ZnUser, int index, int* id);                         // 113
  int (*connection_type)(ZnUser);                                                         // 114
  void (*set_connection_type)(ZnUser, int id);                                            // 115
  int (*room_max_players)(ZnUser, int hosting);                                           // 116
  int (*rollback_default)(ZnUser, int players);                                           // 117
  // The record goes in as const text, while reason is a buffer of size bytes that the host can
  // write to.
  int (*accept_launch_record)(ZnUser, const char* record, char* reason, int size);        // 118
  void* reserved_119;
  void (*set_lan_discovery)(ZnUser, int on);        // 120
  int (*relay_text)(ZnUser, char* text, int size);  // 121
  void (*set_local_ready)(ZnUser, int ready);       // 122
  int (*relay_in_use)(ZnUser);                      // 123
  void (*set_direct_ip)(ZnUser, int on);            // 124
  // The last slot starts at byte 1000 and ends the table at 1008. A slot added after it also needs
  // the count in the size check raised.
  const char* (*connection_type_text)(ZnUser);      // 125
} ZeltraLauncherCNetplayCallbacks;

#ifdef __cplusplus
}
// Holds only with 8-byte pointers: with 4-byte ones the table takes 504 bytes and the build stops.
// It catches an added or lost slot but not two swapped ones, whose size is the same. Plain C code
// skips this check, as it stands in the C++ part.
static_assert(sizeof(ZeltraLauncherCNetplayCallbacks) == 8 * 126, "user data and 125 slots");
#endif

#endif
