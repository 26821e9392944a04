// Test-only netplay service: fills the launcher's 125-slot netplay table over scripted state (lobbies,
// room members, chat, sign-in, error codes) and records every call in order. Never linked into a product.
#pragma once

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "launcher/lobby/netplay_callbacks.h"

namespace fakes {

// Stands in for the launcher's netplay service: a test sets the public fields, hands cb to the
// launcher and then checks the state and the calls list. The constructor fills the table with
// lambdas that capture nothing and find the object through user_data. Lists are read through a
// count and a get callback, where get returns 0 for an index out of range and otherwise writes a
// record as raw bytes at fixed offsets. Most actions are only logged; those that change state do
// so at once, with no network or thread behind them.
struct FakeNetplay {
  struct Lobby {
    std::string id, name;
    int players = 1, limit = 2, locked = 0, latency = -1, kind = 0, estimate = 0;
    std::string country;
  };
  struct Peer {
    int seat;
    std::string name;
    int rtt;
    bool local;
    int ready = 0;          // as relayed: 1 ready, 2 not ready, 0 not known
    int files_missing = 0;  // files this lobby's mods still need from the member
  };
  struct Line {
    // line_get() writes these fields out as a fixed-size record. marker is 1 for the first line
    // sent into an empty room chat.
    std::string name, ref, key, text;
    int own = 0, system = 0;
    uint32_t marker = 0;
  };
  struct Address {
    std::string address, label;
  };
  struct Queue {
    std::string id, label, about, release;
  };
  struct Offer {
    std::string name, account, country, queue;
    int latency = -1, seconds = 0;
  };

  ZeltraLauncherCNetplayCallbacks cb;
  // One entry per logged callback: its name, a space, then its arguments parted by '|', such as
  // "join_lobby id|password|bind". Plain getters and poll are not logged.
  std::vector<std::string> calls;
  std::string server = "lobby.example:9000";
  std::vector<Lobby> lobbies;
  std::vector<Peer> peers;
  std::vector<Line> room_chat, server_chat;
  std::deque<std::string> errors;
  std::vector<Address> addresses;
  std::string lan = "192.168.1.20";
  int signin = 0, signin_offered = 1;
  std::string signed_name, signin_error_text;
  bool connected = false, connecting = false, in_room = false, host = false, started = false;
  // 0 means success. Any other value is handed back to the launcher, and the callback then leaves
  // the room, match or chat state unchanged.
  int join_answer = 0, create_answer = 0, start_answer = 0, chat_answer = 0, report_answer = 0;
  int rollback_answer = -1;  // rollback_enabled's answer; -1 echoes what was set
  int rollback_set = 0, delay_set = -1, prediction_set = -1;
  int polls = 0;
  int peer_joins_after = -1;  // after that many polls of a hosted room a guest joins
  int guest_rtt = 40;
  uint64_t session[31] = {};
  std::vector<std::string> rejected_names;
  // Automatch: the state answers 1 queued, 2 a match found, 3 this player accepted.
  int automatch_on = 1, automatch = 0, wait_seconds = 0, queue_size = 0, automatch_join_answer = 0;
  std::string automatch_error_text;
  std::vector<Queue> queues;
  bool has_offer = false;
  Offer offer;

  FakeNetplay() {
    // Slots that are not assigned below stay null.
    memset(&cb, 0, sizeof cb);
    cb.user_data = this;
    session[0] = 1 | (1ull << 32);
    int32_t delay = 5;
    // Byte 144 is the start of session[18], as 144 / 8 = 18. Only its first four bytes are
    // written.
    memcpy(reinterpret_cast<unsigned char*>(session) + 144, &delay, 4);
    cb.server_url = [](ZnUser u) { return me(u)->server.c_str(); };
    // The address is only logged; server_url goes on answering with the scripted server.
    cb.set_server_url = [](ZnUser u, const char* a) { me(u)->log("set_server_url " + std::string(a)); };
    cb.connect = [](ZnUser u) {
      me(u)->log("connect");
      // Nothing here ever completes the connection: the test itself sets connected and clears
      // connecting.
      me(u)->connecting = true;
    };
    cb.is_connected = [](ZnUser u) { return me(u)->connected ? 1 : 0; };
    cb.is_connecting = [](ZnUser u) { return me(u)->connecting ? 1 : 0; };
    cb.poll = [](ZnUser u) {
      FakeNetplay* f = me(u);
      f->polls++;
      // polls counts from construction, not from the room's creation. With peer_joins_after = 3
      // the guest joins on the third poll, or on the first poll after hosting if three have
      // already passed. The size check keeps it to one guest, and lets one join again if the test
      // removes the first.
      if (f->in_room && f->host && f->peer_joins_after >= 0 && f->polls >= f->peer_joins_after && f->peers.size() < 2)
        f->peers.push_back({1, "Guest", f->guest_rtt, false});
    };
    cb.set_player_name = [](ZnUser u, const char* n) { me(u)->log("set_player_name " + std::string(n)); };
    cb.account_name = [](ZnUser) { return "Account"; };
    cb.request_lobby_list = [](ZnUser u) { me(u)->log("request_lobby_list"); };
    cb.lobby_count = [](ZnUser u) { return static_cast<int>(me(u)->lobbies.size()); };
    cb.lobby_get = [](ZnUser u, int i, void* out) {
      FakeNetplay* f = me(u);
      if (i < 0 || i >= static_cast<int>(f->lobbies.size())) return 0;
      const Lobby& l = f->lobbies[i];
      unsigned char* r = static_cast<unsigned char*>(out);
      // The id field is 40 bytes, of which strncpy fills 39 and pads with zeros. Byte 39 is left
      // alone, so a long id is terminated only if the caller cleared the record; the name, ending
      // at byte 199, works the same way.
      strncpy(reinterpret_cast<char*>(r), l.id.c_str(), 39);
      strncpy(reinterpret_cast<char*>(r + 40), l.name.c_str(), 159);
      put(r, 200, l.players);
      put(r, 204, l.limit);
      put(r, 208, l.locked);
      put(r, 212, l.latency);
      put(r, 216, l.kind);
      // At most two letters are copied and no terminator is written. The length check keeps a
      // shorter country from being read past its end.
      memcpy(r + 220, l.country.c_str(), l.country.size() < 2 ? l.country.size() : 2);
      put(r, 236, l.estimate);
      return 1;
    };
    cb.lan_address = [](ZnUser u, char* text, int size) {
      // size must be at least 1, since 0 would wrap to a huge count. The last byte of text is not
      // written, so the caller has to clear it.
      strncpy(text, me(u)->lan.c_str(), static_cast<size_t>(size) - 1);
      return me(u)->lan.empty() ? 0 : 1;
    };
    cb.create_lobby = [](ZnUser u, const char* name, const char* endpoint, const char* password,
                         const struct LauncherSettings*, int lan, int limit) {
      FakeNetplay* f = me(u);
      f->log("create_lobby " + std::string(name) + "|" + endpoint + "|" + password + "|" + std::to_string(lan) + "|" +
             std::to_string(limit));
      if (f->create_answer == 0) {
        f->in_room = true;
        f->host = true;
        // Hosting replaces the whole member list, so peers scripted before the room was created
        // are dropped.
        f->peers = {{0, "Host", 0, true}};
      }
      return f->create_answer;
    };
    cb.join_lobby = [](ZnUser u, const char* id, const char* password, const char* bind) {
      FakeNetplay* f = me(u);
      f->log("join_lobby " + std::string(id) + "|" + password + "|" + bind);
      // Joining does not fill peers or touch host; the test scripts both.
      if (f->join_answer == 0) f->in_room = true;
      return f->join_answer;
    };
    cb.leave_lobby = [](ZnUser u) {
      me(u)->log("leave_lobby");
      // Only in_room changes. host, peers and started keep their values, so a test that goes on to
      // another room sets them itself.
      me(u)->in_room = false;
    };
    cb.in_lobby = [](ZnUser u) { return me(u)->in_room ? 1 : 0; };
    cb.is_host = [](ZnUser u) { return me(u)->host ? 1 : 0; };
    cb.peer_count = [](ZnUser u) { return static_cast<int>(me(u)->peers.size()); };
    cb.peer_get = [](ZnUser u, int i, void* out) {
      FakeNetplay* f = me(u);
      if (i < 0 || i >= static_cast<int>(f->peers.size())) return 0;
      unsigned char* r = static_cast<unsigned char*>(out);
      put(r, 0, f->peers[i].seat);
      // The copy can fill bytes 4 to 103 without a terminator. Bytes 104 to 115 are not written.
      strncpy(reinterpret_cast<char*>(r + 4), f->peers[i].name.c_str(), 100);
      put(r, 116, f->peers[i].rtt);
      put(r, 120, f->peers[i].local ? 1 : 0);
      put(r, 124, f->peers[i].ready);
      put(r, 128, f->peers[i].files_missing);
      return 1;
    };
    cb.set_plan_ready = [](ZnUser u, int r) { me(u)->log("set_plan_ready " + std::to_string(r)); };
    // The ready value of the local entry in peers does not follow this call.
    cb.set_local_ready = [](ZnUser u, int r) { me(u)->log("set_local_ready " + std::to_string(r)); };
    cb.start_match = [](ZnUser u, const struct LauncherSettings*) {
      FakeNetplay* f = me(u);
      f->log("start_match");
      if (f->start_answer == 0) f->started = true;
      return f->start_answer;
    };
    cb.match_started = [](ZnUser u) { return me(u)->started ? 1 : 0; };
    cb.launch_settled = [](ZnUser u) { me(u)->log("launch_settled"); };
    cb.session_info = [](ZnUser u, uint64_t out[31]) {
      // The size comes from the member array, 31 * 8 = 248 bytes; out is a pointer here, and its
      // sizeof would give only the pointer's size.
      memcpy(out, me(u)->session, sizeof me(u)->session);
      return 1;
    };
    cb.local_address = [](ZnUser u, int i, void* out) {
      FakeNetplay* f = me(u);
      if (i < 0 || i >= static_cast<int>(f->addresses.size())) return 0;
      char* r = static_cast<char*>(out);
      strncpy(r, f->addresses[i].address.c_str(), 64);  // may fill all 64 bytes: the caller terminates
      strncpy(r + 64, f->addresses[i].label.c_str(), 64);
      return 1;
    };
    // Errors are shown one at a time: the front one is repeated until clear_error removes it, and
    // its text is valid only until then. Null means that none is left.
    cb.last_error = [](ZnUser u) { return me(u)->errors.empty() ? nullptr : me(u)->errors.front().c_str(); };
    cb.clear_error = [](ZnUser u) {
      me(u)->log("clear_error");
      if (!me(u)->errors.empty()) me(u)->errors.pop_front();
    };
    cb.input_delay = [](ZnUser u) { return me(u)->delay_set; };
    cb.set_input_delay = [](ZnUser u, int d) {
      me(u)->delay_set = d;
      me(u)->log("set_input_delay " + std::to_string(d));
    };
    cb.rollback_enabled = [](ZnUser u) {
      // With rollback_answer = 0 the launcher can switch rollback on and still read back 0, as
      // from a service that does not accept the setting.
      return me(u)->rollback_answer >= 0 ? me(u)->rollback_answer : me(u)->rollback_set;
    };
    cb.set_rollback_enabled = [](ZnUser u, int on) {
      me(u)->rollback_set = on;
      me(u)->log("set_rollback_enabled " + std::to_string(on));
    };
    cb.input_prediction = [](ZnUser u) { return me(u)->prediction_set; };
    cb.set_input_prediction = [](ZnUser u, int p) {
      me(u)->prediction_set = p;
      me(u)->log("set_input_prediction " + std::to_string(p));
    };
    cb.lobby_chat_send = [](ZnUser u, const char* t) {
      FakeNetplay* f = me(u);
      f->log("lobby_chat_send " + std::string(t));
      // A sent line comes back at once as the player's own. The size is read before the push, so
      // the markers of sent lines run 1, 2, 3 from an empty chat.
      if (f->chat_answer == 0)
        f->room_chat.push_back({"Host", "", "", t, 1, 0, static_cast<uint32_t>(f->room_chat.size() + 1)});
      return f->chat_answer;
    };
    cb.lobby_chat_count = [](ZnUser u) { return static_cast<int>(me(u)->room_chat.size()); };
    cb.lobby_chat_get = [](ZnUser u, int i, void* out) { return line_get(me(u)->room_chat, i, out); };
    cb.server_chat_send = [](ZnUser u, const char* t) {
      me(u)->log("server_chat_send " + std::string(t));
      // Unlike room chat, the line is not added to server_chat; a test that wants it shown adds
      // it.
      return me(u)->chat_answer;
    };
    cb.server_chat_count = [](ZnUser u) { return static_cast<int>(me(u)->server_chat.size()); };
    cb.server_chat_get = [](ZnUser u, int i, void* out) { return line_get(me(u)->server_chat, i, out); };
    cb.name_rejected = [](ZnUser u, const char* n) {
      for (const std::string& r : me(u)->rejected_names)
        if (r == n) return 1;
      return 0;
    };
    cb.signin_available = [](ZnUser u) { return me(u)->signin_offered; };
    cb.begin_signin = [](ZnUser u) {
      me(u)->log("begin_signin");
      // Starting always succeeds and leaves signin as it is; the test moves the state on.
      return 0;
    };
    cb.signin_state = [](ZnUser u) { return me(u)->signin; };
    cb.signed_in_name = [](ZnUser u) { return me(u)->signed_name.c_str(); };
    cb.signin_error = [](ZnUser u) { return me(u)->signin_error_text.c_str(); };
    cb.send_report = [](ZnUser u, const char* ref, const char* reason, const char* note) {
      me(u)->log("send_report " + std::string(ref) + "|" + reason + "|" + note);
      return me(u)->report_answer;
    };
    cb.set_blocked_list = [](ZnUser u, const char* l) { me(u)->log("set_blocked_list " + std::string(l)); };
    cb.set_list_kind = [](ZnUser u, int k) { me(u)->log("set_list_kind " + std::to_string(k)); };
    cb.automatch_available = [](ZnUser u) { return me(u)->automatch_on; };
    cb.queue_count = [](ZnUser u) { return static_cast<int>(me(u)->queues.size()); };
    cb.queue_get = [](ZnUser u, int i, void* out) {
      FakeNetplay* f = me(u);
      if (i < 0 || i >= static_cast<int>(f->queues.size())) return 0;
      char* r = static_cast<char*>(out);
      strncpy(r, f->queues[i].id.c_str(), 47);
      strncpy(r + 48, f->queues[i].label.c_str(), 63);
      strncpy(r + 112, f->queues[i].about.c_str(), 127);
      // The fields start at 0, 48, 112 and 240, and the record ends at 240 + 52 = 292. Each copy
      // stops one byte short of its field, whose last byte is the caller's to clear.
      strncpy(r + 240, f->queues[i].release.c_str(), 51);
      return 1;
    };
    cb.automatch_join = [](ZnUser u, const char* id) {
      FakeNetplay* f = me(u);
      f->log("automatch_join " + std::string(id));
      // Any earlier state is overwritten by 1, but only when the join is accepted.
      if (f->automatch_join_answer == 0) f->automatch = 1;
      return f->automatch_join_answer;
    };
    cb.automatch_leave = [](ZnUser u) {
      me(u)->log("automatch_leave");
      me(u)->automatch = 0;
    };
    cb.automatch_state = [](ZnUser u) { return me(u)->automatch; };
    cb.automatch_wait = [](ZnUser u) { return me(u)->wait_seconds; };
    cb.automatch_queue_size = [](ZnUser u) { return me(u)->queue_size; };
    cb.offer_get = [](ZnUser u, void* out) {
      FakeNetplay* f = me(u);
      // Whether there is an offer depends on has_offer alone, not on the automatch state, so a
      // test that sets automatch to 2 sets this flag too.
      if (!f->has_offer) return 0;
      unsigned char* r = static_cast<unsigned char*>(out);
      strncpy(reinterpret_cast<char*>(r), f->offer.name.c_str(), 63);
      strncpy(reinterpret_cast<char*>(r + 64), f->offer.account.c_str(), 63);
      memcpy(r + 128, f->offer.country.c_str(), f->offer.country.size() < 2 ? f->offer.country.size() : 2);
      strncpy(reinterpret_cast<char*>(r + 132), f->offer.queue.c_str(), 63);
      put(r, 196, f->offer.latency);
      put(r, 200, f->offer.seconds);
      return 1;
    };
    cb.answer_offer = [](ZnUser u, int accept) {
      FakeNetplay* f = me(u);
      f->log("answer_offer " + std::to_string(accept));
      // Declining goes back to 0, out of the queue, rather than to 1. has_offer stays set, so
      // offer_get still returns the offer until the test clears it.
      f->automatch = accept ? 3 : 0;
    };
    cb.automatch_error = [](ZnUser u) { return me(u)->automatch_error_text.c_str(); };
    cb.set_lan_discovery = [](ZnUser u, int on) { me(u)->log("set_lan_discovery " + std::to_string(on)); };
    cb.set_direct_ip = [](ZnUser u, int on) { me(u)->log("set_direct_ip " + std::to_string(on)); };
  }
  // cb.user_data points at this object, so a copy's callbacks would act on the original.
  FakeNetplay(const FakeNetplay&) = delete;
  FakeNetplay& operator=(const FakeNetplay&) = delete;

  int count(const std::string& prefix) const {
    int n = 0;
    // The comparison adds 1 for a match. A prefix can take in several callbacks: "automatch_"
    // counts joins and leaves together, while "set_direct_ip 1" counts only the calls that switch
    // it on.
    for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // The calls that begin with one of the prefixes, in order.
  std::vector<std::string> only(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      for (const std::string& p : prefixes)
        if (c.compare(0, p.size(), p) == 0) {
          out.push_back(c);
          // Without the break, a call that matches two prefixes would be listed twice.
          break;
        }
    return out;
  }

 private:
  static FakeNetplay* me(ZnUser u) { return static_cast<FakeNetplay*>(u); }
  void log(const std::string& call) { calls.push_back(call); }
  // memcpy works at any offset, whatever the alignment of the caller's buffer, and writes the four
  // bytes in the machine's own order.
  static void put(unsigned char* r, int off, int32_t v) { memcpy(r + off, &v, 4); }
  // Shared by room and server chat, whose records have the same layout: four texts at 0, 64, 104
  // and 144, then three 32-bit values from 400, for 412 bytes in all.
  static int line_get(const std::vector<Line>& lines, int i, void* out) {
    if (i < 0 || i >= static_cast<int>(lines.size())) return 0;
    const Line& l = lines[i];
    unsigned char* r = static_cast<unsigned char*>(out);
    strncpy(reinterpret_cast<char*>(r), l.name.c_str(), 63);
    strncpy(reinterpret_cast<char*>(r + 64), l.ref.c_str(), 39);
    strncpy(reinterpret_cast<char*>(r + 104), l.key.c_str(), 39);
    strncpy(reinterpret_cast<char*>(r + 144), l.text.c_str(), 255);
    put(r, 400, l.own);
    put(r, 404, l.system);
    memcpy(r + 408, &l.marker, 4);
    return 1;
  }
};

}  // namespace fakes
