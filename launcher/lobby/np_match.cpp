// Starting a match from a room (automatic input delay and prediction), handing a started match over to
// the game, and turning the service's error codes into the lines the netplay pages show.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <exception>
#include <string>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_script.h"
#include "mods/zeltra_launcher_cmod.h"

// The room's start sequence, the handover of a started match and the status lines all work through
// a table of optional callbacks that np_service returns, or null while netplay is off. Functions
// therefore leave early without the table and test a callback before calling it. np_start_match
// settles rollback, delay and prediction, asks the service to start, and calls np_handover at once
// if the match is already up; otherwise the pages call it on a later frame. np_handover copies the
// session into the settings and sets pending_action. Refusals and service errors reach the player
// through np.status.
const ZeltraLauncherCNetplayCallbacks* np_service(const LauncherModel* m) {
  return m && m->netplay_on ? m->np.svc : nullptr;
}

// Passes size - 1 so the closing zero has room. A null source gives an empty text, and memmove
// allows source and out to overlap.
void np_copy_whole(char* out, size_t size, const char* source) {
  if (!out || size == 0) return;
  if (!source) source = "";
  size_t n = launcher_utf8_cut(source, size - 1);
  memmove(out, source, n);
  out[n] = 0;
}

// Formats into a local buffer first, so an argument may point into the status text that is about
// to be replaced.
void np_set_status(LauncherModel* m, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  np_copy_whole(m->np.status, sizeof m->np.status, text);
}

namespace {

// Uses memcpy because a field in a byte record need not be aligned for an int32_t.
int32_t read_i32(const unsigned char* record, int offset) {
  int32_t v;
  memcpy(&v, record + offset, 4);
  return v;
}

// A text field of a service record, forced to end inside its bytes.
std::string field(const unsigned char* record, int offset, int size) {
  return std::string(reinterpret_cast<const char*>(record + offset),
                     strnlen(reinterpret_cast<const char*>(record + offset), static_cast<size_t>(size)));
}

const char* text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace

// Returns 0 when no remote peer has a positive round trip, which np_auto_delay turns into its
// lowest delay.
int32_t np_largest_rtt(const LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->peer_count || !n->peer_get) return 0;
  int32_t best = 0;
  int count = n->peer_count(n->user_data);
  for (int i = 0; i < count; i++) {
    unsigned char peer[kNpPeerSize] = {};
    if (!n->peer_get(n->user_data, i, peer)) continue;
    if (read_i32(peer, 120)) continue;  // the local player
    int32_t rtt = read_i32(peer, 116);
    if (rtt > best) best = rtt;
  }
  return best;
}

// Round trip in milliseconds to delay in frames. With rollback it is a step table, so 100 gives 7;
// without it the delay must cover the trip itself, so the same 100 gives 9.
int32_t np_auto_delay(int32_t rtt, bool rollback) {
  if (rollback) {
    if (rtt < 50) return 4;
    if (rtt < 80) return 5;
    if (rtt < 120) return 7;
    if (rtt < 160) return 8;
    if (rtt < 200) return 9;
    return 10;
  }
  if (rtt <= 0) return 4;
  int64_t capped = rtt < 60000 ? rtt : 60000;
  // Trip time in 60 Hz frames, rounded up, plus 3: 100 ms gives 6999 / 1000 = 6, then 9. From 267
  // ms on the result stays at 20, so the cap on the input changes nothing but keeps the product
  // small.
  int64_t frames = (capped * 60 + 999) / 1000 + 3;
  return frames < 20 ? static_cast<int32_t>(frames) : 20;
}

// Four frames above the delay, with the delay counted as at least 2 and the result held to 16:
// delay 7 gives 11, delay 1 gives 6, delay 12 or more gives 16.
int32_t np_auto_prediction(int32_t delay) {
  int32_t p = (delay > 2 ? delay : 2) + 4;
  return p < 16 ? p : 16;
}

// Returns 1 once the service has accepted the start, even if the match is not up yet or
// np_handover then refuses the launch. The order matters: the delay depends on rollback, and the
// prediction on the delay.
int np_start_match(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return 0;
  LauncherNetplayState& s = m->np;
  void* u = n->user_data;
  if (n->set_rollback_enabled) n->set_rollback_enabled(u, s.rollback);
  // Reads the setting back, so the delay below is chosen for the mode the service really runs.
  if (n->rollback_enabled) s.rollback = n->rollback_enabled(u) ? 1 : 0;
  int32_t rtt = np_largest_rtt(m);
  if (!s.manual_delay && n->set_input_delay) {
    s.input_delay = np_auto_delay(rtt, s.rollback != 0);
    n->set_input_delay(u, s.input_delay);
  }
  // Prediction is only set with rollback on. It builds on s.input_delay, whether that was just
  // computed or set by hand.
  if (s.rollback && !s.manual_prediction && n->set_input_prediction) {
    s.input_prediction = np_auto_prediction(s.input_delay);
    n->set_input_prediction(u, s.input_prediction);
  }
  // A service without the counter is treated as having nothing unavailable, so the plan counts as
  // ready.
  if (n->set_plan_ready) n->set_plan_ready(u, !n->plan_unavailable_count || n->plan_unavailable_count(u) == 0 ? 1 : 0);
  // Here 0 means success, unlike match_started or session_info, where nonzero does.
  if (!n->start_match || n->start_match(u, &m->settings) != 0) {
    np_set_status(m, "%s", "Could not start lobby (need at least two players, or server rejected start).");
    return 0;
  }
  // Cleared before the handover, because np_handover may write its own reason and that must stay
  // visible.
  s.status[0] = 0;
  if (n->match_started && n->match_started(u))
    np_handover(m);
  else
    np_set_status(m, "%s", "Starting match…");
  return 1;
}

// Can be called every frame while a match is started: it does nothing until session_info delivers
// a block whose first word is nonzero.
void np_handover(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->session_info) return;
  void* u = n->user_data;
  uint64_t session[31] = {};
  if (!n->session_info(u, session) || session[0] == 0) return;
  if (!launcher_model_can_launch(m)) {
    const char* noun = text_or(m->media_noun, "ROM");
    fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
    np_set_status(m, "Cannot start: select your %s first.", noun);
    // The service is told about this refusal too, not only about a launch that goes ahead.
    if (n->launch_settled) n->launch_settled(u);
    return;
  }
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  // Without a provider or this hook there is no mod step and the launch goes on. An exception
  // derived from std::exception counts as a refusal, the same as a zero return.
  if (p && p->commit_netplay) {
    bool ok = false;
    try {
      ok = p->commit_netplay(p->user_data, launcher_model_rom_path(m)) != 0;
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      const char* why = p->error ? p->error(p->user_data) : nullptr;
      // why may be null: the copy then empties mods_status, while text_or supplies a general line
      // for the status.
      np_copy_whole(m->mods_status, sizeof m->mods_status, why);
      np_set_status(m, "Cannot start: %s", text_or(why, "this lobby's mods could not be applied on this machine."));
      return;
    }
  }
  // Copied only after every check has passed, so a refused launch leaves the settings as they
  // were. netplay_launch must hold all 31 words, 248 bytes.
  memcpy(m->settings.netplay_launch, session, sizeof session);
  if (launcher_debug_active()) {
    int32_t delay;
    memcpy(&delay, reinterpret_cast<const unsigned char*>(session) + 144, 4);
    fprintf(stderr, "[dbg] netplay-launch delay=%d slot=%d enabled=%d\n", delay,
            static_cast<int>(static_cast<uint32_t>(session[0] >> 32)),
            static_cast<int>(static_cast<uint32_t>(session[0])));
  }
  if (n->launch_settled) n->launch_settled(u);
  // Set last, when the settings already hold the session.
  m->pending_action = 1;
}

// Handles one error per call. The lookup order is the two name codes, kStatus, the relay texts,
// kLater, cooldown, and last the bare code.
void np_check_error(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->last_error) return;
  void* u = n->user_data;
  const char* got = n->last_error(u);
  if (!got || !*got) return;
  char code[512];
  np_copy_whole(code, sizeof code, got);  // the service's text is read at once, never kept
  LauncherNetplayState& s = m->np;
  // Two tables because the relay lookup stands between them: a row here wins over a relay text,
  // while a kLater row is used only if the relay lookup has none.
  static const struct {
    const char *code, *text;
  } kStatus[] = {
      {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
      {"need_players", "Need two players before starting."},
      {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play."},
  };
  static const struct {
    const char *code, *text;
  } kLater[] = {
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_host", "Only the host can start the match."},
      {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy zeltra-net-server main."},
      {"connect_timeout_ice",
       "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
      {"connect_timeout_lan",
       "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
      {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
      {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
      {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
      {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
      {"version_mismatch", "Game version does not match the lobby."},
      {"game_mismatch", "This lobby is for a different game."},
      {"peer_needs_mods",
       "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
      {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
      {"local_not_ready", "Cannot start yet: select your copy of the game first."},
      {"peer_needs_files",
       "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
      {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
      {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
  };
  // Run on each path that has shown an error, so the same one is not shown again on the next call.
  // It comes last because the cooldown branch still asks the service for its reason.
  auto done = [&] {
    if (n->clear_error) n->clear_error(u);
  };
  if (strcmp(code, "name_rejected") == 0) {
    np_copy_whole(s.name_error, sizeof s.name_error, "That name can't be used. Please pick another one.");
    // An empty name is not sent by np_connect_and_list, so the rejected one is not offered again
    // while the name dialog is open.
    m->settings.player_name[0] = 0;
    s.name_open = 1;
    s.name_error_shown = 1;
    return done();
  }
  if (strcmp(code, "lobby_name_rejected") == 0) {
    np_copy_whole(s.host_error, sizeof s.host_error, "That lobby name can't be used. Please rename the lobby.");
    s.host_open = 1;
    return done();
  }
  for (const auto& row : kStatus)
    if (strcmp(code, row.code) == 0) {
      np_set_status(m, "%s", row.text);
      return done();
    }
  const char* relay = launcher_model_relay_error_text(code, n->relay_in_use ? n->relay_in_use(u) : 0);
  if (relay) {
    np_set_status(m, "%s", relay);
    return done();
  }
  for (const auto& row : kLater)
    if (strcmp(code, row.code) == 0) {
      np_set_status(m, "%s", row.text);
      return done();
    }
  if (strcmp(code, "cooldown") == 0) {
    const char* why = n->automatch_error ? n->automatch_error(u) : nullptr;
    np_set_status(m, "Matchmaking: %s", text_or(why, "Cooldown For Declining"));
    return done();
  }
  np_set_status(m, "Lobby error: %s", code);
  done();
}

// A signed-in name (state 2) goes before the saved one unless it is empty. Returns buffer, so a
// caller can test the result in the same expression.
const char* np_display_name(const LauncherModel* m, char* buffer, size_t size) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  const char* name = m->settings.player_name;
  if (n && n->signin_state && n->signin_state(n->user_data) == 2 && n->signed_in_name) {
    const char* signed_in = n->signed_in_name(n->user_data);
    if (signed_in && *signed_in) name = signed_in;
  }
  np_copy_whole(buffer, size, name);
  return buffer;
}

// The local in_room flag counts only when the service cannot answer for itself.
bool np_in_match(const LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return false;
  return n->in_lobby ? n->in_lobby(n->user_data) != 0 : m->np.in_room != 0;
}

// Looks first for the peer marked as local, then for one with this player's name. A result of 0
// can mean the first seat or that no peer matched.
int32_t np_local_seat(const LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->peer_count || !n->peer_get) return 0;
  void* u = n->user_data;
  int count = n->peer_count(u);
  auto seat_of = [](const unsigned char* peer, int index) {
    int32_t seat = read_i32(peer, 0);
    // A negative seat means none is assigned, so the place in the list stands in: seat -1 at index
    // 2 gives 2.
    return seat < 0 ? index : seat;
  };
  for (int i = 0; i < count; i++) {
    unsigned char peer[kNpPeerSize] = {};
    if (n->peer_get(u, i, peer) && read_i32(peer, 120)) return seat_of(peer, i);
  }
  std::string want = m->settings.player_name;
  if (want.empty() && n->account_name) want = text_or(n->account_name(u), "");
  for (int i = 0; i < count; i++) {
    unsigned char peer[kNpPeerSize] = {};
    if (n->peer_get(u, i, peer) && field(peer, 4, 112) == want) return seat_of(peer, i);
  }
  return 0;
}

// automatch_join returns 0 on success, which clears the old status line; otherwise the service's
// reason is shown, or a general line if it gives none.
void np_join_queue(LauncherModel* m, const char* queue_id) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n || !n->automatch_join) return;
  if (n->automatch_join(n->user_data, queue_id) == 0) {
    m->np.status[0] = 0;
    return;
  }
  const char* why = n->automatch_error ? n->automatch_error(n->user_data) : nullptr;
  np_set_status(m, "%s", text_or(why, "Could not join the automatch queue."));
}

// Cheap enough for every frame: the list goes out only when it has changed or the connection is
// new.
void np_send_blocked_list(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  LauncherNetplayState& s = m->np;
  if (!n->is_connected || !n->is_connected(n->user_data)) {
    // Forgetting the last send makes the next connection receive the list even if it is unchanged.
    s.blocked_sent = 0;
    return;
  }
  // Sized like blocked_last, so the memcpy below fits exactly.
  char list[sizeof s.blocked_last];
  zeltra_moderation_blocked_list(list, sizeof list);
  if (s.blocked_sent && strcmp(list, s.blocked_last) == 0) return;
  if (n->set_blocked_list) n->set_blocked_list(n->user_data, list);
  memcpy(s.blocked_last, list, sizeof list);
  s.blocked_sent = 1;
}
