// Players, controller tabs and ports, the multitap and stylus switches, and the two memory-card slots
// (card files the launcher formats and inspects itself, or host cards mounted by the game's service).
#include <string.h>

#include "launcher/model/launcher_model.h"

namespace {

bool is_psx(const LauncherModel* m) { return m->profile && strcmp(m->profile->id, "psx") == 0; }

int32_t card_kind(const LauncherModel* m) { return m->profile ? m->profile->card_kind : 0; }

// The gate before the host card service is used: after a true answer host_cards is not null,
// select can be called and slot_count is 1 or 2. The create and inspect callbacks are optional and
// tested where they are used.
bool service_usable(const LauncherModel* m) {
  const LauncherHostCardService* s = m ? m->host_cards : nullptr;
  return m && card_kind(m) == 3 && s && s->handle && s->select && (s->slot_count == 1 || s->slot_count == 2);
}

int32_t bit_count(uint32_t v) {
  int32_t n = 0;
  // v &= v - 1 clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
  // 1000 and 0, which counts 3.
  for (; v; v &= v - 1) ++n;
  return n;
}

// Indexes without a check, so the slot must already be known to be 0 or 1.
void set_status(LauncherModel* m, int32_t slot, const char* text) {
  safe_copy(m->memcard[slot].status, sizeof m->memcard[slot].status, text);
}

// The card-file path of a slot and what the game's inspector says of it.
void adopt_card_file(LauncherModel* m, int32_t slot, const char* path) {
  LauncherMemcardSlot& c = m->memcard[slot];
  safe_copy(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path);
  // Reset before the inspection, so that a missing or failing inspector leaves nothing claimed
  // from the previous card. The old block_mask may stay, because it is not reported while
  // inspected is 0.
  c.created = c.formatted = c.inspected = 0;
  if (!m->memcard_inspect || !m->settings.memcard_path[slot][0]) return;
  LauncherMemcardInspect r;
  memset(&r, 0, sizeof r);
  if (!m->memcard_inspect(m->settings.memcard_path[slot], &r)) return;
  c.block_mask = 0;
  // Bit i stands for blocks[i]: entries 0 and 3 in use give 0x0009.
  for (int i = 0; i < 15; ++i)
    if (r.blocks[i]) c.block_mask |= static_cast<uint16_t>(1u << i);
  c.inspected = 1;
  c.formatted = r.formatted ? 1 : 0;
}

}  // namespace

int32_t launcher_model_visible_player_count(const LauncherModel* m) {
  if (!m) return 1;
  if (m->players <= 1) {
    // A source value of 3 on either of the first two players opens a second row in a single-player
    // game, if the mouse is offered.
    bool mouse = m->settings.player_source[0] == 3 || m->settings.player_source[1] == 3;
    return m->ps1_mouse_offered && mouse ? 2 : 1;
  }
  if (m->players == 2) return 2;
  // A four-player "psx" game shows two players until the multitap is on, then four; other systems
  // show their own count at once, up to 8.
  if (is_psx(m) && !m->settings.multitap) return 2;
  return m->players < 8 ? m->players : 8;
}

int32_t launcher_model_player_tabs(const LauncherModel* m) {
  if (!m || m->player_tabs_hidden) return 0;
  int32_t n = m->player_tab_kind ? bit_count(m->player_tab_kind) : launcher_model_visible_player_count(m);
  // A single tab offers no choice, so it is reported as 0 and the row disappears.
  return n == 1 ? 0 : n;
}

int32_t launcher_model_player_tab(const LauncherModel* m) {
  int32_t n = launcher_model_player_tabs(m);
  if (n <= 0) return 0;
  // The stored tab is clamped only when read. With tab 3 of 4 chosen, switching the multitap off
  // gives tab 1 of 2, and switching it on again brings tab 3 back.
  return m->player_tab < 0 ? 0 : m->player_tab >= n ? n - 1 : m->player_tab;
}

void launcher_model_set_player_tab(LauncherModel* m, int32_t v) {
  // The bounds are the fixed range 0 to 7, not the present tab count; the reader above narrows it.
  if (m) m->player_tab = v < 0 ? 0 : v > 7 ? 7 : v;
}

// Maps a tab to a port by finding the set bit with that rank. With the mask 0101, tab 0 is port 0,
// tab 1 is port 2 and tab 2 gives -1. Without a mask, tab and port are the same number.
int32_t launcher_model_controller_port(const LauncherModel* m, int32_t tab) {
  if (!m || tab < 0) return -1;
  if (m->player_tab_kind) {
    int32_t seen = 0;
    for (int32_t port = 0; port < 8; ++port)
      if (m->player_tab_kind & (1u << port)) {
        if (seen == tab) return port;
        ++seen;
      }
    return -1;
  }
  return tab < launcher_model_visible_player_count(m) ? tab : -1;
}

const LauncherFixedController* launcher_model_fixed_controller(const LauncherModel* m, int32_t port) {
  const LauncherFixedController* f = m ? m->fixed_controller : nullptr;
  return f && f->port == port && f->name && f->name[0] ? f : nullptr;
}

// The game's own answer counts only when it is above 1; otherwise the player count decides. The
// result stays between 2 and 8.
int32_t launcher_model_netplay_room_max_players(const LauncherModel* m, bool hosting) {
  if (!m) return 2;
  if (m->netplay_on && m->netplay_room_size) {
    int32_t n = m->netplay_room_size(m->netplay_user, hosting ? 1 : 0);
    if (n > 1) return n < 8 ? n : 8;
  }
  if (m->players > 1) return m->players < 8 ? m->players : 8;
  return 2;
}

bool launcher_model_multitap_available(const LauncherModel* m) { return m && m->players > 2 && is_psx(m); }

bool launcher_model_multitap_enabled(const LauncherModel* m) {
  return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel* m) {
  if (!m || m->players < 3 || !is_psx(m)) return;
  m->settings.multitap = !m->settings.multitap;
  int32_t limit = m->settings.multitap ? (m->players < 8 ? m->players : 8) : 2;
  // Switching off can leave the selected controller beyond the last visible one: index 3 with a
  // limit of 2 is pulled back to 1.
  if (m->controller_player >= limit) m->controller_player = limit - 1;
}

bool launcher_model_multitap_analog_available(const LauncherModel* m) {
  // Withheld only when it is not offered and the default pad mode is 2; either condition alone
  // does not hide it.
  return m && m->players > 2 && is_psx(m) && !(m->multitap_analog_offered == 0 && m->default_pad_mode == 2);
}

bool launcher_model_multitap_analog_enabled(const LauncherModel* m) {
  return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m) {
  if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = !m->settings.multitap_analog;
}

bool launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->virtual_stylus_offered; }

bool launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
  // Negative means off, and zero counts as on, so a zeroed setting starts enabled. The toggle
  // writes only -1 or 1.
  return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
  if (launcher_model_virtual_stylus_available(m)) m->settings.virtual_stylus = m->settings.virtual_stylus >= 0 ? -1 : 1;
}

bool launcher_model_dashboard_tabbed(const LauncherModel* m) { return m && m->profile && m->profile->dashboard_tabs; }

int32_t launcher_model_card_tabs(const LauncherModel* m) {
  if (!launcher_model_dashboard_tabbed(m)) return 0;
  if (card_kind(m) == 3) return service_usable(m) ? m->host_cards->slot_count : 0;
  if (card_kind(m) == 2) {
    // A profile value other than 1 or 2 falls back to two slots; the model's own limit may then
    // lower it.
    int32_t slots = m->profile->card_slots == 1 || m->profile->card_slots == 2 ? m->profile->card_slots : 2;
    return launcher_model_memcard_slot_count(m, slots);
  }
  return 0;
}

int32_t launcher_model_card_tab(const LauncherModel* m) {
  int32_t n = launcher_model_card_tabs(m);
  // A null model gives a count of 0, so the first test also keeps m from being read.
  if (n <= 0 || m->card_tab < 0) return 0;
  return m->card_tab >= n ? n - 1 : m->card_tab;
}

void launcher_model_set_card_tab(LauncherModel* m, int32_t v) {
  if (m) m->card_tab = v <= 0 ? 0 : 1;
}

int32_t launcher_model_memcard_slot_count(const LauncherModel* m, int32_t n) {
  // The model's limit can only lower n: with n of 2, a limit of 1 gives 1, while 0 or 5 leaves 2.
  return m && m->memcard_slots > 0 && m->memcard_slots < n ? m->memcard_slots : n;
}

void launcher_model_toggle_memcard(LauncherModel* m, int32_t slot) {
  if (m && (slot == 0 || slot == 1)) m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] ? 0 : 1;
}

void launcher_model_set_memcard_path(LauncherModel* m, int32_t slot, const char* path) {
  if (!m) return;
  // Cards of kind 3 belong to the host, which may refuse the path; for other kinds the path is
  // stored directly.
  if (card_kind(m) == 3) {
    launcher_model_select_card_path(m, slot, path, false);
    return;
  }
  if (slot == 0 || slot == 1) adopt_card_file(m, slot, path);
}

void launcher_model_new_memcard(LauncherModel* m, int32_t slot, const char* path) {
  if (!m) return;
  if (card_kind(m) == 3) {
    launcher_model_select_card_path(m, slot, path, true);
    return;
  }
  if ((slot != 0 && slot != 1) || !path || !*path) return;
  // If formatting fails, the slot keeps its former path and state.
  if (zeltraui_memcard_format_file(path) != 0) return;
  adopt_card_file(m, slot, path);
  // Must follow adopt_card_file, which clears the flag.
  m->memcard[slot].created = 1;
}

// Without any inspection, a slot reports no blocks: nothing is known of the card.
uint16_t launcher_model_memcard_blocks_used(LauncherModel* m, int32_t slot) {
  if (!m || slot < 0 || slot > 1) return 0;
  LauncherMemcardSlot& c = m->memcard[slot];
  if (c.inspected) return c.block_mask;
  // A card just created, or one the inspector could not read, reports no blocks; the profile's
  // probe is asked only when there is no inspector.
  if (c.created || m->memcard_inspect) return 0;
  uint16_t mask = 0;
  if (m->profile && m->profile->card_probe && m->profile->card_probe(m, slot, &mask)) {
    // The mask is stored but the slot is not marked as inspected, so each call asks the probe
    // again.
    c.block_mask = mask;
    return mask;
  }
  return 0;
}

int32_t launcher_model_host_card_slot_count(const LauncherModel* m) {
  return service_usable(m) ? m->host_cards->slot_count : 0;
}

bool launcher_model_host_card_has_switch(const LauncherModel* m) {
  return service_usable(m) && m->host_cards->switches;
}

bool launcher_model_host_card_enabled(const LauncherModel* m, int32_t slot) {
  if (slot > 1) return false;
  // Without a usable service there is no switch to consult, so the slot counts as enabled.
  if (!m || !m->profile || !service_usable(m)) return true;
  return !m->host_cards->switches || (slot >= 0 && m->settings.memcard_enabled[slot] > 0);
}

void launcher_model_toggle_host_card(LauncherModel* m, int32_t slot) {
  // The first test also proves the service usable, so host_cards can be read in the tests after
  // it.
  if (!launcher_model_host_card_has_switch(m) || slot < 0 || slot >= m->host_cards->slot_count || m->host_owns_settings)
    return;
  int32_t& e = m->settings.memcard_enabled[slot];
  // Zero and negative values both count as off and become 1.
  e = e < 1 ? 1 : 0;
}

// Asks the host to create the card if wanted and then to select it. The stored path changes only
// after the host has accepted, so a refusal keeps the former card and leaves a reason in the
// slot's status.
bool launcher_model_select_card_path(LauncherModel* m, int32_t slot, const char* path, bool creating) {
  if (!m || slot < 0 || slot > 1) return false;
  // Emptied first, so that any text found after a refusal is the host's own and not left from an
  // earlier try.
  m->memcard[slot].status[0] = 0;
  if (!service_usable(m) || slot >= m->host_cards->slot_count) {
    set_status(m, slot, "Host memory-card paths are unavailable.");
    return false;
  }
  if (m->host_owns_settings) {
    set_status(m, slot, "Close the game before changing memory cards.");
    return false;
  }
  if (!path) path = "";
  if (strlen(path) >= 512) {
    set_status(m, slot, "The memory-card path is too long.");
    return false;
  }
  const LauncherHostCardService* s = m->host_cards;
  // The host writes its message straight into the slot's status; the last byte is zeroed after
  // each call in case the text fills the buffer.
  char* status = m->memcard[slot].status;
  bool rejected = false;
  if (creating) {
    if (!s->create || !*path) {
      set_status(m, slot, "Creating memory cards is unavailable.");
      return false;
    }
    // Zero means accepted. A refused creation skips the selection.
    rejected = s->create(s->user, slot, path, status, 256) != 0;
    status[255] = 0;
  }
  if (!rejected) {
    rejected = s->select(s->user, slot, path, status, 256) != 0;
    status[255] = 0;
  }
  if (rejected) {
    if (!status[0]) set_status(m, slot, "The host rejected this memory card.");
    return false;
  }
  safe_copy(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path);
  status[0] = 0;
  // Reads the path back from the settings, so it must come after the copy above.
  lm_inspect_host_card(m, slot);
  return true;
}

// Gives the first enabled slot whose chosen card was inspected and found absent, or -1 when
// nothing blocks. A card that could not be inspected does not block.
int32_t launcher_model_host_card_blocking_slot(const LauncherModel* m) {
  if (!m || m->host_owns_settings || !m->profile || card_kind(m) != 3 || !service_usable(m)) return -1;
  const LauncherHostCardService* s = m->host_cards;
  auto blocks = [&](int32_t slot) {
    const LauncherMemcardSlot& c = m->memcard[slot];
    return m->settings.memcard_path[slot][0] && c.host_inspected && !c.host_info.present;
  };
  bool slot0_on = !s->switches || m->settings.memcard_enabled[0] > 0;
  if (slot0_on && blocks(0)) return 0;
  // The second slot is considered only if it exists and, where the service has switches, is turned
  // on.
  if (s->slot_count == 1 || (s->switches && m->settings.memcard_enabled[1] <= 0)) return -1;
  return blocks(1) ? 1 : -1;
}

void lm_inspect_host_card(LauncherModel* m, int32_t slot) {
  if (!m || slot < 0 || slot > 1) return;
  LauncherMemcardSlot& c = m->memcard[slot];
  memset(&c.host_info, 0, sizeof c.host_info);
  // Cleared before the checks, so each early return leaves the slot marked as unknown and not with
  // the result of an earlier card.
  c.host_inspected = 0;
  const LauncherHostCardService* s = m->host_cards;
  if (!service_usable(m) || !s->inspect || slot >= s->slot_count || !m->settings.memcard_path[slot][0]) return;
  LauncherHostCardInfo info;
  memset(&info, 0, sizeof info);
  if (s->inspect(s->user, slot, m->settings.memcard_path[slot], &info) != 0) return;
  info.present = info.present ? 1 : 0;
  if (info.capacity < 0) info.capacity = 0;
  // The capacity is raised to at least 0 first, because it is the upper bound here: 20 used of 15
  // becomes 15, and 3 used of -1 becomes 0.
  info.used = info.used < 0 ? 0 : info.used > info.capacity ? info.capacity : info.used;
  info.data[sizeof info.data - 1] = 0;
  c.host_info = info;
  c.host_inspected = 1;
}

void launcher_model_refresh_host_cards(LauncherModel* m) {
  // While the host owns the settings, the last results are kept and the service is not called.
  if (!m || m->host_owns_settings) return;
  for (LauncherMemcardSlot& c : m->memcard) {
    memset(&c.host_info, 0, sizeof c.host_info);
    c.host_inspected = 0;
  }
  lm_inspect_host_card(m, 0);
  // Only null is tested here, because lm_inspect_host_card checks the service and the slot itself.
  if (m->host_cards && m->host_cards->slot_count == 2) lm_inspect_host_card(m, 1);
}
