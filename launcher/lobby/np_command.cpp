// The automation script's "netplay:" commands: host, join, chat, wait for players, round trips or chat
// lines, and start the match, so two launchers can be driven through a match without a user.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_net.h"

namespace {

// Runs one scripted netplay command per call and answers 1 for done, 0 for not yet and -1 for
// refused, so a script can repeat a waiting command until it stops returning 0. The dispatcher
// polls the service first, then matches the text against fixed words and "name=" prefixes, with
// this helper handing back what follows the prefix. Hosting and joining change the shared netplay
// state only after the service has accepted the call. The waiting commands mostly read the
// service's live answers rather than keeping progress of their own.
bool arg(const char* c, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(c, prefix, n) != 0) return false;
  *rest = c + n;
  return true;
}

// A whole decimal number within lo..hi; false for anything else.
bool whole(const char* s, long lo, long hi, long* out) {
  if (!s || !*s) return false;
  long v = 0;
  for (const char* p = s; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Tested after every digit, so the value stays within hi before the next multiplication and a
    // long digit string cannot overflow. With hi 64, "650" stops at 65.
    if (v > hi) return false;
  }
  if (v < lo) return false;
  *out = v;
  return true;
}

// The service's own answer wins over the model's flag, which is used only when the service has no
// such slot.
bool in_room(const LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n) {
  return n->in_lobby ? n->in_lobby(n->user_data) != 0 : m->np.in_room != 0;
}

// Used in log lines only; -1 there means the service cannot tell its delay.
int backend_delay(const ZeltraLauncherCNetplayCallbacks* n) {
  return n->input_delay ? n->input_delay(n->user_data) : -1;
}

// Opens a LAN lobby on the given endpoint. The cheap checks come first, including that the UDP
// port is free, so a refusal by them changes nothing in the service.
int host(LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n, const char* endpoint) {
  void* u = n->user_data;
  if (!n->create_lobby || !launcher_model_netplay_disc_ok(m) || strlen(endpoint) > 95) return -1;
  if (!launcher_udp_port_available(launcher_endpoint_port(endpoint))) return -1;
  LauncherNetplayState& s = m->np;
  // Rollback, prediction and delay are handed over before the lobby exists, so it is created with
  // the model's current choices.
  if (n->set_rollback_enabled) n->set_rollback_enabled(u, s.rollback);
  if (n->set_input_prediction) n->set_input_prediction(u, s.input_prediction);
  if (n->set_input_delay) n->set_input_delay(u, s.input_delay);
  int32_t limit = s.player_limit < 2 ? 2 : s.player_limit > 8 ? 8 : s.player_limit;
  int32_t room = launcher_model_netplay_room_max_players(m, true);
  // The limit is first held to 2..8 and then to the room size: a limit of 6 in a room of 4 becomes
  // 4. A room size below 2 is ignored.
  if (room >= 2 && limit > room) limit = room;
  if (n->create_lobby(u, "Native LAN check", endpoint, "", &m->settings, 1, limit) != 0) return -1;
  s.player_limit = limit;
  s.in_room = 1;
  s.lan_host = 1;
  np_copy_whole(s.hosted_endpoint, sizeof s.hosted_endpoint, endpoint);
  fprintf(stderr, "[dbg] netplay-host seated=%d auto=%d\n", n->in_lobby ? n->in_lobby(u) : 0, s.manual_delay ? 0 : 1);
  return 1;
}

// Takes "address" or "address,bind". The text is split at the first comma, and without one the
// bind part is empty. The "lan:" prefix is added here, so the script leaves it out.
int join(LauncherModel* m, const ZeltraLauncherCNetplayCallbacks* n, const char* text) {
  if (!n->join_lobby || !launcher_model_netplay_disc_ok(m)) return -1;
  const char* comma = strchr(text, ',');
  std::string address = comma ? std::string(text, comma) : std::string(text);
  std::string bind = comma ? std::string(comma + 1) : std::string();
  if (address.empty() || address.size() > 95 || bind.size() > 63) return -1;
  if (n->join_lobby(n->user_data, ("lan:" + address).c_str(), "", bind.c_str()) != 0) return -1;
  LauncherNetplayState& s = m->np;
  s.in_room = 1;
  s.player_limit = launcher_model_netplay_room_max_players(m, true);  // a LAN lobby's room
  np_copy_whole(s.lan_host_address, sizeof s.lan_host_address, address.c_str());
  return 1;
}

}  // namespace

int np_debug_lan_command(LauncherModel* m, const char* c) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !c) return -1;
  void* u = n->user_data;
  LauncherNetplayState& s = m->np;
  // Polled before any command is looked at, so the waits below see the service's current state.
  if (n->poll) n->poll(u);
  const char* a = nullptr;
  long v = 0;
  if (arg(c, "panel=", &a)) {
    if (!m->cart_library) return -1;
    if (strcmp(a, "cartridges") == 0)
      s.room_panel = 0;
    else if (strcmp(a, "chat") == 0)
      s.room_panel = 1;
    else
      return -1;
    return 1;
  }
  if (arg(c, "chat=", &a)) return s.in_room && n->lobby_chat_send && n->lobby_chat_send(u, a) == 0 ? 1 : -1;
  if (arg(c, "wait-chat=", &a)) {
    if (!whole(a, 1, 64, &v) || !n->lobby_chat_count) return -1;
    return n->lobby_chat_count(u) >= v ? 1 : 0;
  }
  if (strcmp(c, "leave") == 0) {
    if (!in_room(m, n)) return -1;
    s.room_once = 0;
    s.in_room = 0;
    s.player_limit = 0;
    if (n->leave_lobby) n->leave_lobby(u);
    launcher_model_set_view(m, 3);
    s.list_requested = 0;
    return 1;
  }
  if (arg(c, "host=", &a)) return host(m, n, a);
  if (arg(c, "join=", &a)) return join(m, n, a);
  if (arg(c, "wait-players=", &a)) {
    if (!whole(a, 2, 4, &v)) return -1;
    if (!in_room(m, n) || !n->peer_count) return 0;
    // Needs the exact number: with three players present, a wait for two is still not done.
    return n->peer_count(u) == v ? 1 : 0;
  }
  if (arg(c, "wait-rtt=", &a)) {
    if (!whole(a, 0, 60000, &v)) return -1;
    if (!in_room(m, n) || !n->peer_count) return 0;
    int members = n->peer_count(u), others = 0;
    int32_t rtt = 0;
    for (int i = 0; i < members && n->peer_get; i++) {
      unsigned char peer[kNpPeerSize] = {};
      if (!n->peer_get(u, i, peer)) continue;
      // The record is a plain byte buffer, so its integers are copied out: the round trip from
      // byte 116 and the local mark from byte 120.
      int32_t local, r;
      memcpy(&local, peer + 120, 4);
      memcpy(&r, peer + 116, 4);
      if (local) continue;
      others++;
      if (r > rtt) rtt = r;
    }
    // The largest round trip among the other members decides. A threshold of 0 still waits until
    // at least one other member is listed.
    if (others == 0 || rtt < v) return 0;
    fprintf(stderr, "[dbg] netplay-room peers=%d rtt_ms=%d auto=%d delay=%d backend_delay=%d\n", members, rtt,
            s.manual_delay ? 0 : 1, s.input_delay, backend_delay(n));
    return 1;
  }
  if (strcmp(c, "play") == 0) {
    if (!in_room(m, n)) return 0;
    // The same checks the footer's PLAY waits on.
    NpLobbySnapshot snap = np_lobby_snapshot(m);
    // A guest is refused outright because waiting would not make it the host; the conditions below
    // can still come true, so they answer 0.
    if (!snap.host) return -1;
    if (snap.players < 2 || !snap.game_chosen || snap.files_missing > 0 || snap.not_ready > 0 ||
        snap.peer_files_missing > 0)
      return 0;
    if (!np_start_match(m)) return -1;
    fprintf(stderr, "[dbg] netplay-start rtt_ms=%d auto=%d delay=%d backend_delay=%d rollback=%d\n", np_largest_rtt(m),
            s.manual_delay ? 0 : 1, s.input_delay, backend_delay(n), s.rollback);
    return 1;
  }
  if (strcmp(c, "wait-start") == 0) return 0;
  return -1;
}
