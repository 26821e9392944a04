// Creating a room from the host dialog and joining the selected lobby of the list.
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_net.h"

namespace {

// Last error of np_host_create, kept outside the model and empty when there is none. A rejected
// lobby name is the exception and goes to the model's host_error.
char g_host_error_line[160];

// Accepts plain decimal digits only, so signs and spaces fail. The limit of five characters keeps
// v at 99999 or less, which can't overflow, and the final range test then refuses 0 and 65536.
bool port_text_ok(const char* port) {
  if (!port || !*port || strlen(port) > 5) return false;
  long v = 0;
  for (const char* p = port; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  return v >= 1 && v <= 65535;
}

const char* disc_message(const LauncherModel* m, const char* fallback) {
  const char* t = m->disc_verification.note;
  return t && *t ? t : fallback;
}

// Forces the limit into 2 to 8 first and then under the model's own maximum. A limit of 12 with a
// maximum of 4 goes to 8, then 4. A maximum below 2 is ignored, so the result is at least 2.
int32_t clamp_limit(const LauncherModel* m, int32_t limit) {
  int32_t room = launcher_model_netplay_room_max_players(m, m->np.lan_host != 0);
  if (limit < 2) limit = 2;
  if (limit > 8) limit = 8;
  if (room >= 2 && limit > room) limit = room;
  return limit;
}

}  // namespace

const char* np_host_error_line() { return g_host_error_line; }
void np_host_error_clear() { g_host_error_line[0] = 0; }

// The address field can also hold the status texts "Unavailable" and "Detecting...". They are
// matched exactly, so a change to their wording must be made here as well.
bool np_host_can_create(const LauncherModel* m) {
  const char* adv = m->public_address;
  return port_text_ok(m->lobby_ports) && adv[0] && strcmp(adv, "Unavailable") != 0 &&
         strcmp(adv, "Detecting...") != 0 && launcher_model_netplay_disc_ok(m);
}

// Creates the room from the dialog's fields. Each failure returns before host_open is cleared, so
// the dialog stays open; success closes it and sets in_room.
void np_host_create(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  LauncherNetplayState& s = m->np;
  if (n && n->name_rejected && m->lobby_name[0] && n->name_rejected(n->user_data, m->lobby_name)) {
    np_copy_whole(s.host_error, sizeof s.host_error, "That lobby name can't be used. Please rename the lobby.");
    return;
  }
  if (!launcher_model_netplay_disc_ok(m)) {
    np_copy_whole(g_host_error_line, sizeof g_host_error_line, disc_message(m, "Disc TOC not valid for netplay."));
    return;
  }
  if (!n || !n->create_lobby) return;
  void* u = n->user_data;
  if (!s.lan_host) np_connect_and_list(m);
  const char* port_text = m->lobby_ports[0] ? m->lobby_ports : "7777";
  char endpoint[96];
  std::string joined = std::string(m->public_address[0] ? m->public_address : "127.0.0.1") + ":" + port_text;
  np_copy_whole(endpoint, sizeof endpoint, joined.c_str());
  int32_t port = launcher_endpoint_port(endpoint);
  char line[256];
  // An internet room may move to another free port, and the endpoint is rewritten to match: if
  // 7777 is taken and the search returns 7778, the endpoint ends in ":7778". A LAN room gets no
  // substitute, so a busy port is an error.
  if (!s.lan_host) {
    int32_t free_port = launcher_udp_find_free_port(port, 32);
    if (free_port <= 0 ||
        (free_port != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
      snprintf(line, sizeof line, "No free UDP port near %s. Try again.", port_text);
      np_copy_whole(g_host_error_line, sizeof g_host_error_line, line);
      return;
    }
  } else if (!launcher_udp_port_available(port)) {
    snprintf(line, sizeof line, "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
    np_copy_whole(g_host_error_line, sizeof g_host_error_line, line);
    return;
  }
  const char* name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
  // The clamped value is stored back, so the model shows the same limit the service receives.
  s.player_limit = clamp_limit(m, s.player_limit);
  // These optional settings go to the service before create_lobby, so they are in place when the
  // room is made.
  if (n->set_rollback_enabled) n->set_rollback_enabled(u, s.rollback);
  if (n->set_input_prediction) n->set_input_prediction(u, s.input_prediction);
  if (n->set_input_delay) n->set_input_delay(u, s.input_delay);
  int r = n->create_lobby(u, name, endpoint, s.host_password, &m->settings, s.lan_host, s.player_limit);
  // The port can still be lost between the check above and the creation. Result -4 therefore
  // repeats the port messages of those checks.
  if (r == -4) {
    if (s.lan_host)
      snprintf(line, sizeof line, "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
    else
      snprintf(line, sizeof line, "No free UDP port near %s. Try again.", port_text);
    np_copy_whole(g_host_error_line, sizeof g_host_error_line, line);
    return;
  }
  if (r != 0) {
    np_copy_whole(g_host_error_line, sizeof g_host_error_line, "Could not create lobby.");
    return;
  }
  // The port actually used is taken from after the last colon and stored back, as it may differ
  // from the one typed. This has to happen before np_write_network_settings.
  const char* colon = strrchr(endpoint, ':');
  np_copy_whole(m->lobby_ports, sizeof m->lobby_ports, colon ? colon + 1 : port_text);
  np_copy_whole(s.hosted_endpoint, sizeof s.hosted_endpoint, endpoint);
  np_copy_whole(m->local_address, sizeof m->local_address, m->public_address);
  np_write_network_settings(m);
  g_host_error_line[0] = 0;
  s.host_open = 0;
  s.in_room = 1;
}

void np_join_selected(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  LauncherNetplayState& s = m->np;
  void* u = n->user_data;
  // A refresh sets the index to -1, so a lobby must be selected again after each one.
  if (s.selected_lobby < 0) {
    np_set_status(m, "%s", "Select a lobby from the server list.");
    return;
  }
  unsigned char lobby[kNpLobbySize] = {};
  if (!n->lobby_get || !n->lobby_get(u, s.selected_lobby, lobby)) {
    np_set_status(m, "%s", "Selected lobby is no longer available.");
    return;
  }
  // Ends the text at bytes 39 and 199 whatever the service wrote there. The id is read from offset
  // 0 as a C string and depends on the first of these.
  lobby[39] = lobby[199] = 0;
  int32_t locked, limit;
  memcpy(&locked, lobby + 208, 4);
  memcpy(&limit, lobby + 204, 4);
  // A locked lobby only opens the password dialog here; no join is attempted and in_room stays as
  // it was.
  if (locked) {
    s.join_password[0] = 0;
    s.join_password_open = 1;
    return;
  }
  if (!n->join_lobby) return;
  char bind[64];
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    np_set_status(m, "%s", "No free UDP port near 7778. Try again.");
    return;
  }
  const char* id = reinterpret_cast<const char*>(lobby);
  int r = n->join_lobby(u, id, "", bind);
  if (r == -3) {
    np_set_status(m, "%s", "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    return;
  }
  if (r != 0) {
    np_set_status(m, "%s", "Could not join lobby.");
    return;
  }
  // The "lan:" prefix marks a direct lobby, and the rest of the id is its address:
  // "lan:myhost:7777" gives "myhost:7777". For other lobbies the stored address is emptied.
  bool lan = strncmp(id, "lan:", 4) == 0;
  s.lan_joined = lan ? 1 : 0;
  np_copy_whole(s.lan_host_address, sizeof s.lan_host_address, lan ? id + 4 : "");
  // A limit of 0 or 1 in the record is not usable for a room, so the model's maximum takes its
  // place.
  s.player_limit = limit > 1 ? limit : launcher_model_netplay_room_max_players(m, lan);
  s.in_room = 1;
}

// Builds the same "lan:host:port" id that np_join_selected recognises and joins with the typed
// password. On failure the dialog stays open with the reason in join_error.
void np_join_direct(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  LauncherNetplayState& s = m->np;
  if (!n || !n->join_lobby || !lng_join_direct_ok(s.direct_host, s.direct_port)) return;
  const char* host = s.direct_host[0] ? s.direct_host : "127.0.0.1";
  const char* port = s.direct_port[0] ? s.direct_port : "7777";
  char id[96];
  snprintf(id, sizeof id, "lan:%s:%s", host, port);
  // A long host name may be cut at 95 bytes, so the terminator is set where lng_utf8_cut puts it.
  id[lng_utf8_cut(id, 95)] = 0;
  char bind[64];
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    np_copy_whole(s.join_error, sizeof s.join_error, "No free UDP port near 7778. Try again.");
    return;
  }
  int r = n->join_lobby(n->user_data, id, s.join_password, bind);
  if (r != 0) {
    np_copy_whole(s.join_error, sizeof s.join_error,
                  r == -2   ? "Incorrect password."
                  : r == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                              "forwarded, and the firewall allows the game port."
                            : "Could not join (lobby full, already started, or game/version mismatch).");
    return;
  }
  s.lan_joined = 1;
  char address[96];
  snprintf(address, sizeof address, "%s:%s", host, port);
  np_copy_whole(s.lan_host_address, sizeof s.lan_host_address, address);
  s.player_limit = launcher_model_netplay_room_max_players(m, true);
  s.in_room = 1;
  s.join_error[0] = 0;
  s.join_direct_open = 0;
}

// Brings the view in line with room membership. It acts only when the two disagree, so repeated
// calls change nothing more.
void np_room_sync(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  // The service's answer wins when it offers in_lobby; the model's in_room flag is only the
  // fallback.
  bool here = n->in_lobby ? n->in_lobby(n->user_data) != 0 : m->np.in_room != 0;
  if (here) {
    if (m->view != 7) {
      m->np.room_once = 0;
      launcher_model_set_view(m, 7);
    }
  } else if (m->view == 7) {
    // Reached when membership ended while the room was still showing. The flags are cleared before
    // the list returns, so no state of the old room carries over in them.
    m->np.in_room = 0;
    m->np.lan_joined = 0;
    m->np.room_once = 0;
    launcher_model_set_view(m, 3);
  }
}
