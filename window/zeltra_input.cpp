#include "window/zeltra_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct zi_input {
  uint32_t player_count;
  uint32_t button_count;
  zi_change_hook hook;
  void* hook_user;
  zi_player players[ZI_MAX_PLAYERS];
  zi_device devices[ZI_MAX_DEVICES];
  uint32_t device_count;
  int32_t assigned[ZI_MAX_PLAYERS];
  int32_t connected[ZI_MAX_PLAYERS];
  uint8_t keyboard[ZI_KEYS];
  uint8_t capture[ZI_MAX_PLAYERS];
  int32_t blocked;
};

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void copy_text(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memmove(out, text, n);
  out[n] = '\0';
}

bool valid_record(const zi_input* zi, const zi_player& p) {
  if (p.mode > 3 || p.dead_zone > 100) return false;
  if (!terminated(p.guid, sizeof p.guid) || !terminated(p.path, sizeof p.path) || !terminated(p.name, sizeof p.name))
    return false;
  for (uint32_t i = 0; i < zi->button_count; ++i) {
    if (p.key_codes[i] > 511) return false;
    const int32_t c = p.pad_codes[i];
    if ((c >= 33 && c <= 99) || (c >= 112 && c <= 999)) return false;
  }
  return true;
}

const zi_device* find_device(const zi_input* zi, int32_t id) {
  for (uint32_t d = 0; d < zi->device_count; ++d)
    if (zi->devices[d].id == id) return &zi->devices[d];
  return nullptr;
}

// The player's remembered identity: its port path when it has one, else the model guid.
bool identity_matches(const zi_player& p, const zi_device& d) {
  if (p.path[0]) return std::strcmp(p.path, d.path) == 0;
  return std::strcmp(p.guid, d.guid) == 0;
}

void reconnect(zi_input* zi) {
  for (uint32_t i = 0; i < zi->player_count; ++i) {
    zi_player& p = zi->players[i];
    const bool pad_mode = (p.mode & 2) != 0;
    if (zi->connected[i]) {
      if (!pad_mode) {
        zi->connected[i] = 0;
        continue;
      }
      const zi_device* d = find_device(zi, zi->assigned[i]);
      if (d && identity_matches(p, *d)) continue;
    }
    if (!pad_mode) continue;
    zi->connected[i] = 0;
    zi->capture[i] = 0;
    if (!p.path[0] && !p.guid[0]) continue;
    const zi_device* match = nullptr;
    int matches = 0;
    for (uint32_t k = 0; k < zi->device_count; ++k) {
      const zi_device& d = zi->devices[k];
      bool taken = false;
      for (uint32_t o = 0; o < zi->player_count; ++o)
        if (o != i && zi->connected[o] && zi->assigned[o] == d.id) taken = true;
      if (taken || !identity_matches(p, d)) continue;
      match = &d;
      ++matches;
    }
    if (matches != 1) continue;  // several identical free controllers: do not guess
    zi->connected[i] = 1;
    zi->assigned[i] = match->id;
    if (!p.name_kept) copy_text(p.name, sizeof p.name, match->name[0] ? match->name : "Gamepad");
  }
}

bool player_ok(const zi_input* zi, uint32_t player) { return zi && player < zi->player_count; }

const zi_device* player_device(const zi_input* zi, uint32_t player) {
  if (!zi->connected[player]) return nullptr;
  return find_device(zi, zi->assigned[player]);
}

bool device_at_rest(const zi_device* d) {
  if (!d) return true;
  if (d->buttons) return false;
  for (int16_t a : d->axes)
    if (a < -7999 || a > 7999) return false;
  return true;
}

}  // namespace

extern "C" {

zi_input* zi_create(uint32_t players, uint32_t buttons, zi_change_hook hook, void* user) {
  if (players < 1 || players > ZI_MAX_PLAYERS || buttons < 1 || buttons > ZI_MAX_BUTTONS) return nullptr;
  zi_input* zi = static_cast<zi_input*>(std::calloc(1, sizeof(zi_input)));
  if (!zi) return nullptr;
  zi->player_count = players;
  zi->button_count = buttons;
  zi->hook = hook;
  zi->hook_user = user;
  for (zi_player& p : zi->players) p.dead_zone = 25;
  return zi;
}

void zi_destroy(zi_input* zi) { std::free(zi); }

void zi_update(zi_input* zi, const zi_device* devices, uint64_t count, const uint8_t* keyboard, uint64_t keyboard_len) {
  if (!zi) return;
  zi->device_count = 0;
  for (uint64_t k = 0; devices && k < count && zi->device_count < ZI_MAX_DEVICES; ++k) {
    const zi_device& d = devices[k];
    if (!terminated(d.name, sizeof d.name) || !terminated(d.guid, sizeof d.guid) || !terminated(d.path, sizeof d.path))
      continue;
    if (find_device(zi, d.id)) continue;
    zi->devices[zi->device_count++] = d;
  }
  std::memset(zi->keyboard, 0, sizeof zi->keyboard);
  if (keyboard)
    std::memcpy(zi->keyboard, keyboard, keyboard_len < uint64_t{ZI_KEYS} ? keyboard_len : uint64_t{ZI_KEYS});
  reconnect(zi);
}

uint64_t zi_devices(const zi_input* zi, zi_device* out, uint64_t max) {
  if (!zi || !out) return 0;
  uint64_t n = zi->device_count < max ? zi->device_count : max;
  std::memcpy(out, zi->devices, n * sizeof(zi_device));
  return n;
}

int zi_device_label(const zi_input* zi, int32_t id, char* buf, uint64_t size) {
  if (buf && size) buf[0] = '\0';
  if (!zi) return 0;
  const zi_device* d = find_device(zi, id);
  if (!d) return 0;
  unsigned same = 0, position = 0;
  for (uint32_t k = 0; k < zi->device_count; ++k) {
    if (std::strcmp(zi->devices[k].name, d->name) != 0) continue;
    ++same;
    if (&zi->devices[k] == d) position = same;
  }
  const char* name = d->name[0] ? d->name : "Gamepad";
  if (buf && size) {
    if (same >= 2)
      std::snprintf(buf, size, "%s (%u)", name, position);
    else
      std::snprintf(buf, size, "%s", name);
  }
  return 1;
}

int zi_assign(zi_input* zi, uint32_t player, uint32_t mode, int32_t device_id) {
  if (!player_ok(zi, player) || mode > 3) return 0;
  zi_player copy[ZI_MAX_PLAYERS];
  std::memcpy(copy, zi->players, sizeof copy);
  zi_player& p = copy[player];
  const bool pad_mode = (mode & 2) != 0;
  if (pad_mode) {
    const zi_device* d = find_device(zi, device_id);
    if (!d) return 0;
    p.mode = mode;
    for (uint32_t o = 0; o < zi->player_count; ++o) {
      if (o == player || !zi->connected[o] || zi->assigned[o] != device_id) continue;
      copy[o].mode &= ~2u;  // the device moves to this player
      copy[o].guid[0] = copy[o].path[0] = copy[o].name[0] = '\0';
    }
    const bool name_stays = p.name_kept && identity_matches(p, *d);
    copy_text(p.guid, sizeof p.guid, d->guid);
    copy_text(p.path, sizeof p.path, d->path);
    if (!name_stays) {
      copy_text(p.name, sizeof p.name, d->name[0] ? d->name : "Gamepad");
      p.name_kept = 0;
    }
  } else {
    p.mode = mode;
    p.guid[0] = p.path[0] = p.name[0] = '\0';
  }
  if (zi->hook && !zi->hook(zi->hook_user, copy, zi->player_count)) return 0;
  std::memcpy(zi->players, copy, sizeof copy);
  for (uint32_t o = 0; o < zi->player_count; ++o)
    if (!(zi->players[o].mode & 2)) zi->connected[o] = 0;
  zi->connected[player] = pad_mode ? 1 : 0;
  if (pad_mode) zi->assigned[player] = device_id;
  zi->capture[player] = 0;
  return 1;
}

int zi_configure(zi_input* zi, uint32_t player, const zi_player* record) {
  if (!player_ok(zi, player) || !record || !valid_record(zi, *record)) return 0;
  zi_player copy[ZI_MAX_PLAYERS];
  std::memcpy(copy, zi->players, sizeof copy);
  const zi_player& old = zi->players[player];
  const bool same_identity = std::strcmp(record->guid, old.guid) == 0 && std::strcmp(record->path, old.path) == 0;
  copy[player] = *record;
  if (zi->hook && !zi->hook(zi->hook_user, copy, zi->player_count)) return 0;
  std::memcpy(zi->players, copy, sizeof copy);
  if (!(same_identity && (record->mode & 2))) zi->connected[player] = 0;
  zi->capture[player] = 0;
  reconnect(zi);
  return 1;
}

int zi_get_player(const zi_input* zi, uint32_t player, zi_player* out) {
  if (!player_ok(zi, player) || !out) return 0;
  *out = zi->players[player];
  return 1;
}

int zi_restore(zi_input* zi, const zi_player* records, uint64_t count) {
  if (!zi || !records || count != zi->player_count) return 0;
  for (uint64_t i = 0; i < count; ++i)
    if (!valid_record(zi, records[i])) return 0;
  std::memcpy(zi->players, records, count * sizeof(zi_player));
  std::memset(zi->connected, 0, sizeof zi->connected);
  std::memset(zi->capture, 0, sizeof zi->capture);
  reconnect(zi);
  return 1;
}

int zi_connected(const zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player)) return 0;
  return (zi->players[player].mode & 1) || zi->connected[player] ? 1 : 0;
}

const char* zi_player_label(const zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player)) return "None";
  const zi_player& p = zi->players[player];
  if (p.mode & 2) {
    if (zi->connected[player]) return p.name[0] ? p.name : "Gamepad";
    if (p.mode & 1) return "Keyboard";
    return "Disconnected gamepad";
  }
  return (p.mode & 1) ? "Keyboard" : "None";
}

int zi_binding_held(const zi_device* sample, uint32_t code, int32_t threshold) {
  if (!sample) return 0;
  if (code >= 1 && code <= 32) return (sample->buttons >> (code - 1)) & 1u;
  if (code >= 100 && code <= 111) {
    const int32_t v = sample->axes[(code - 100) / 2];
    return (code & 1) ? v > threshold : v < -threshold;
  }
  if (code > 1000) {
    const uint32_t set = code - 1000;
    return (set & sample->buttons) == set;
  }
  return 0;
}

uint32_t zi_sample(const zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player) || zi->blocked) return 0;
  const zi_player& p = zi->players[player];
  const zi_device* d = player_device(zi, player);
  const int32_t threshold = static_cast<int32_t>(p.dead_zone * 32767u / 100u);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < zi->button_count; ++i) {
    if ((p.mode & 1) && p.key_codes[i] && p.key_codes[i] < ZI_KEYS && zi->keyboard[p.key_codes[i]]) mask |= 1u << i;
    if ((p.mode & 2) && d && p.pad_codes[i] && zi_binding_held(d, static_cast<uint32_t>(p.pad_codes[i]), threshold))
      mask |= 1u << i;
  }
  return mask;
}

void zi_gameplay_blocked(zi_input* zi, int32_t flag) {
  if (zi) zi->blocked = flag;
}

int zi_at_rest(const zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player)) return 0;
  return device_at_rest(player_device(zi, player)) ? 1 : 0;
}

int zi_capture_begin(zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player)) return 0;
  zi->capture[player] = 1;
  return 1;
}

uint32_t zi_capture_poll(zi_input* zi, uint32_t player) {
  if (!player_ok(zi, player)) return 0;
  const zi_device* d = player_device(zi, player);
  if (zi->capture[player] == 1) {
    if (device_at_rest(d)) zi->capture[player] = 2;
    return 0;
  }
  if (zi->capture[player] != 2 || !d) return 0;
  for (uint32_t b = 0; b < 32; ++b)
    if (d->buttons & (1u << b)) {
      zi->capture[player] = 0;
      return b + 1;
    }
  for (uint32_t k = 0; k < 6; ++k)
    if (d->axes[k] > 20000 || d->axes[k] < -20000) {
      zi->capture[player] = 0;
      return 100 + 2 * k + (d->axes[k] > 0 ? 1 : 0);
    }
  return 0;
}

}  // extern "C"
