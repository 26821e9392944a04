// The network settings file (lobby address, preferred host address and port), the lobby connection and
// the addresses under which this machine can host.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "util/atomic_file.h"

namespace {

// Keeps the lobby address, host address and ports as key=value lines, in the working folder or,
// failing that, under base_dir, and uses them to set up the connection. np_read_network_settings
// parses the file into the model, passes the server address to the service and then refreshes the
// host addresses. That order matters, because the refresh looks for the saved address among those
// the service reports. np_connect_and_list later connects if needed and requests the online list.
// Two small helpers at the end check keys and strip control characters from labels.
constexpr const char* kSettingsName = "saves/netplay/network settings";

// base is joined without a separator, so it must be empty or end in a slash. The parent comes
// first in the list because mkdir creates one level only; a folder that already exists is fine.
bool make_folders(const std::string& base) {
  for (const char* sub : {"saves", "saves/netplay"}) {
    std::string folder = base + sub;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A value as one line: the service's address texts may hold line breaks, which would add keys at the next read.
std::string one_line(const char* value) {
  std::string out;
  // Unsigned bytes keep UTF-8 text whole: values from 128 up pass, and only control characters are
  // dropped.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; p++)
    if (*p >= 32 && *p != 127) out += static_cast<char>(*p);
  return out;
}

std::string settings_text(const LauncherModel* m) {
  // The address chosen on this machine goes before the public one.
  const char* ip = m->local_address[0] ? m->local_address : m->public_address;
  return "lobby_url=" + one_line(m->np.lobby_server) + "\npreferred_ip=" + one_line(ip) +
         "\npreferred_port=" + one_line(m->lobby_ports) + "\n";
}

// The user folder's copy, used when the working folder cannot be written.
std::string fallback_path(const LauncherModel* m) {
  return m->base_dir[0] ? std::string(m->base_dir) + kSettingsName : std::string();
}

// Stops without an error once 1 MiB has been collected, so an oversized file yields only its
// beginning.
bool read_file(const std::string& path, std::string* out) {
  FILE* f = zeltra_input_open_regular(path.c_str(), "rb");
  if (!f) return false;
  char chunk[4096];
  size_t n;
  out->clear();
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && out->size() < (1u << 20)) out->append(chunk, n);
  fclose(f);
  return true;
}

}  // namespace

const char* np_settings_path() { return kSettingsName; }

void np_write_network_settings(LauncherModel* m) {
  std::string text = settings_text(m);
  // The user folder is tried only if the folders or the file cannot be written here, matching the
  // order in which reading looks for them.
  if (make_folders("") && zeltra_atomic_file_store_keep(kSettingsName, text.data(), text.size())) return;
  std::string base = m->base_dir;
  if (base.empty() || !make_folders(base)) return;  // unwritable everywhere: skipped without a message
  zeltra_atomic_file_store_keep(fallback_path(m).c_str(), text.data(), text.size());
}

// Splits at the first '=', so "lobby_url=a=b" gives the value "a=b". Lines without '=', empty
// values and unknown keys are skipped and leave the model's fields as they are.
void np_parse_network_settings(LauncherModel* m, const char* text) {
  const char* p = text;
  while (p && *p) {
    const char* end = strchr(p, '\n');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    std::string line(p, len < 319 ? len : 319);
    // Moves past the whole line even when only its first 319 bytes were kept, so the rest is not
    // read as another line.
    p = end ? end + 1 : p + len;
    size_t cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (value.empty()) continue;
    if (key == "lobby_url") {
      np_copy_whole(m->np.lobby_server, sizeof m->np.lobby_server, value.c_str());
    } else if (key == "preferred_ip") {
      // One saved address fills both fields, since np_refresh_host_addresses compares against
      // either of them.
      np_copy_whole(m->public_address, sizeof m->public_address, value.c_str());
      np_copy_whole(m->local_address, sizeof m->local_address, value.c_str());
    } else if (key == "preferred_port") {
      np_copy_whole(m->lobby_ports, sizeof m->lobby_ports, value.c_str());
    }
  }
}

void np_read_network_settings(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  std::string text;
  bool read = read_file(kSettingsName, &text);
  // The second file is opened only when the first cannot be; the two are never merged.
  if (!read && !fallback_path(m).empty()) read = read_file(fallback_path(m), &text);
  if (read) {
    np_parse_network_settings(m, text.c_str());
    if (n && n->set_server_url && m->np.lobby_server[0]) n->set_server_url(n->user_data, m->np.lobby_server);
  }
  if (n && n->set_direct_ip) n->set_direct_ip(n->user_data, 1);
  if (n && n->set_lan_discovery) n->set_lan_discovery(n->user_data, 1);
  np_refresh_host_addresses(m);
}

// Rebuilds the choices from nothing, then selects the address the model already holds if it is
// still offered, or else the first one.
void np_refresh_host_addresses(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  LauncherNetplayState& s = m->np;
  s.choice_count = 0;
  if (!n) return;
  void* u = n->user_data;
  if (n->local_address) {
    for (int i = 0; i < 8; i++) {
      unsigned char record[kNpAddressSize] = {};
      // The first index the service refuses ends the list.
      if (!n->local_address(u, i, record)) break;
      // The record is two 64-byte texts, address and label; each is closed before it is read as a
      // string.
      record[63] = record[127] = 0;
      const char* address = reinterpret_cast<const char*>(record);
      if (!*address) continue;
      bool listed = false;
      // An address that was already listed is dropped, so the first label given for it stays.
      for (int k = 0; k < s.choice_count; k++) listed |= strcmp(s.choices[k].address, address) == 0;
      if (listed) continue;
      np_copy_whole(s.choices[s.choice_count].address, 64, address);
      np_copy_whole(s.choices[s.choice_count].label, 64, reinterpret_cast<const char*>(record + 64));
      s.choice_count++;
    }
  }
  if (s.choice_count == 0) {
    if (!n->lan_address) {
      np_copy_whole(m->public_address, sizeof m->public_address, "Unavailable");
      return;
    }
    char address[64] = {};
    // The comma closes the buffer before its first byte is tested, so a text filling all 64 bytes
    // still ends.
    if (n->lan_address(u, address, sizeof address) && (address[63] = 0, address[0])) {
      np_copy_whole(s.choices[0].address, 64, address);
      np_copy_whole(s.choices[0].label, 64, "Local network");
      s.choice_count = 1;
    }
  }
  if (s.choice_count == 0) {
    np_copy_whole(m->public_address, sizeof m->public_address, "Unavailable");
    return;
  }
  // want points into the model fields overwritten below, so the search finishes and keeps only an
  // index before anything is copied.
  const char* want = m->local_address[0] ? m->local_address : m->public_address;
  int pick = 0;
  for (int k = 0; k < s.choice_count; k++)
    if (strcmp(s.choices[k].address, want) == 0) {
      pick = k;
      break;
    }
  np_copy_whole(m->public_address, sizeof m->public_address, s.choices[pick].address);
  np_copy_whole(m->local_address, sizeof m->local_address, s.choices[pick].address);
}

void np_connect_and_list(LauncherModel* m) {
  const ZeltraLauncherCNetplayCallbacks* n = np_service(m);
  if (!n) return;
  void* u = n->user_data;
  // The name is set before connecting, so it is in place when the connection opens.
  if (m->settings.player_name[0] && n->set_player_name) n->set_player_name(u, m->settings.player_name);
  bool connected = n->is_connected && n->is_connected(u);
  bool connecting = n->is_connecting && n->is_connecting(u);
  if (!connected && !connecting && n->connect) {
    n->connect(u);
    np_set_status(m, "%s", "Connecting to lobby server…");
  }
  // The online list: the kind goes with each request, so the first one never carries the LAN kind.
  if (n->set_list_kind) n->set_list_kind(u, 2);
  if (n->request_lobby_list) n->request_lobby_list(u);
  m->np.list_requested = 1;
}

// Refuses what would break a key=value line: '=' or a control character anywhere, and '[', '#' or
// ';' at the start. "a[1" passes, "[a" does not.
bool np_key_storable(const char* key) {
  if (!key || !*key || *key == '[' || *key == '#' || *key == ';') return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++)
    if (*p == '=' || *p < 32 || *p == 127) return false;
  return true;
}

// A null label gives an empty text; the cut to size comes after the control characters are gone,
// so they take up no room.
void np_clean_label(char* out, size_t size, const char* label) {
  std::string clean;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label ? label : ""); *p; p++)
    if (*p >= 32 && *p != 127) clean += static_cast<char>(*p);
  np_copy_whole(out, size, clean.c_str());
}
