// The game window's in-game menu: the standard rows plus the game's own (scaling filter, vertical
// sync, sound synthesis, the shortcut list, one row per mod feature and option, the light gun,
// quit, save states and rewind) over the window's settings record and the mod provider.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cyc_input.h"
#include "host/cyc_session.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_machine.h"
#include "menu/cyc_ui.h"
#include "menu/zeltra_runtime_ui.h"
#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"
#include "window/cyc_input.h"
#include "window/cyc_settings.h"

namespace {

// Builds the in-game menu as one flat table of rows and answers the menu's callbacks by row id.
// cyc_ui_menu_create copies the host record, fills s_items and hands the table and callbacks to
// the runtime menu; the callbacks then route an id to a mod row, to the game's own operations or
// to a built-in setting. Text that changes sits in static buffers the rows point to, and refresh
// rewrites it there without rebuilding the table. Current mod values are not stored here but asked
// from the provider. The host record is a shallow copy, so what it points to must outlive the
// menu.
constexpr int kMaxItems = 128;
constexpr int kMaxMods = 48;
constexpr int kMaxChoices = 16;

// Storage behind one mod row. The menu row points into it, so an entry must stay in place while
// s_items is in use. package, feature and option are the key sent back to the provider.
struct ModRow {
  char id[24];
  char label[160];
  char help[512];
  char package[96];
  char feature[96];
  char option[96];
  int32_t kind;  // -1 the feature's on/off row, 0 boolean, 1 choice, 2 integer option
  char values[kMaxChoices][128];
  char labels[kMaxChoices][128];
  const char* label_ptrs[kMaxChoices];
  int32_t choice_count;
};

ZeltraRuntimeUiItem s_items[kMaxItems];
int s_item_count = 0;
ModRow s_mod[kMaxMods];
int s_mod_count = 0;
char s_shortcut_key[CYC_SHORTCUTS][24];
char s_shortcut_label[CYC_SHORTCUTS][96];
uint64_t s_quit_armed = 0;
constexpr int kMaxSides = 16;
char s_side_names[kMaxSides][24];
// One entry longer than the side names, because entry 0 is Empty and side i sits at i + 1.
const char* s_side_choices[kMaxSides + 1];
int32_t s_side_count = 0;
char s_drive_desc[128];
char s_eject_label[48];
ZeltraRuntimeUi* s_ui = nullptr;
cyc_ui_host s_host{};

const char* const s_scaling_filter_choices[] = {"Nearest", "Linear", "Sharp"};
const char* const s_synthesis_choices[] = {"Legacy (default)", "Band-limited"};
const char kRestartHelp[] = "Change this mod in the launcher, then restart the game.";

bool is(const ZeltraRuntimeUiItem* item, const char* id) { return item->id && std::strcmp(item->id, id) == 0; }
bool has_prefix(const char* id, const char* prefix) { return id && std::strncmp(id, prefix, std::strlen(prefix)) == 0; }
uint64_t now() { return s_host.now_ms ? s_host.now_ms() : 0; }

// A row past the 128th is dropped so that the table cannot overrun; the order of the calls in
// cyc_ui_menu_create decides which rows fit.
void add(const ZeltraRuntimeUiItem& item) {
  if (s_item_count < kMaxItems) s_items[s_item_count++] = item;
}

ZeltraRuntimeUiItem row(const char* id, const char* section, const char* label, const char* help, uint32_t kind,
                        int32_t min = 0, int32_t max = 0, int32_t step = 0, const char* const* choices = nullptr,
                        uint64_t count = 0) {
  return {id, section, label, help, kind, min, max, step, choices, count, nullptr};
}

const ZeltraLauncherCModProvider* provider() { return s_host.mod_provider; }

const char* provider_error() {
  const ZeltraLauncherCModProvider* p = provider();
  const char* e = p && p->error ? p->error(p->user_data) : nullptr;
  return e && e[0] ? e : "The mod setting was not applied";
}

// Adds an on/off row for a feature, then the rows for its options. A slot in s_mod is claimed by
// raising s_mod_count only once the row is known to be wanted. The id, cyc.mod.N, carries that
// slot, and mod_of turns it back into the record.
void add_mod_rows() {
  s_mod_count = 0;
  const ZeltraLauncherCModProvider* p = provider();
  if (!p || !p->feature_count || !p->feature_get || !p->feature_option_get) return;
  const int features = p->feature_count(p->user_data);
  for (int f = 0; f < features && s_mod_count < kMaxMods; ++f) {
    ZeltraLauncherCModFeature feat{};
    if (!p->feature_get(p->user_data, f, &feat)) continue;
    if (feat.hidden && !feat.enabled) continue;
    ModRow& m = s_mod[s_mod_count];
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.id, sizeof m.id, "cyc.mod.%d", s_mod_count);
    std::snprintf(m.label, sizeof m.label, "%s", feat.name);
    const bool restart = nes_mod_feature_requires_restart(feat.package_id, feat.id) != 0;
    std::snprintf(m.help, sizeof m.help, "%s", restart ? kRestartHelp : feat.description);
    std::snprintf(m.package, sizeof m.package, "%s", feat.package_id);
    std::snprintf(m.feature, sizeof m.feature, "%s", feat.id);
    m.kind = -1;
    ++s_mod_count;
    add(row(m.id, "Mods", m.label, m.help, ZRUI_TOGGLE, 0, 1, 1));
    for (int o = 0; s_mod_count < kMaxMods; ++o) {
      ZeltraLauncherCModOption opt{};
      // There is no option count to ask for: the index rises until the provider refuses one.
      if (!p->feature_option_get(p->user_data, feat.package_id, feat.id, o, &opt)) break;
      ModRow& r = s_mod[s_mod_count];
      std::memset(&r, 0, sizeof r);
      std::snprintf(r.id, sizeof r.id, "cyc.mod.%d", s_mod_count);
      std::snprintf(r.label, sizeof r.label, "%s", opt.label);
      if (opt.description[0])
        std::snprintf(r.help, sizeof r.help, "%s: %s", feat.name, opt.description);
      else
        std::snprintf(r.help, sizeof r.help, "%s", feat.name);
      std::snprintf(r.package, sizeof r.package, "%s", feat.package_id);
      std::snprintf(r.feature, sizeof r.feature, "%s", feat.id);
      std::snprintf(r.option, sizeof r.option, "%s", opt.id);
      r.kind = opt.type;
      if (opt.type == 0) {
        ++s_mod_count;
        add(row(r.id, "Mods", r.label, r.help, ZRUI_TOGGLE, 0, 1, 1));
      } else if (opt.type == 1) {
        for (int c = 0; c < kMaxChoices && p->feature_choice_get; ++c) {
          ZeltraLauncherCModChoice ch{};
          if (!p->feature_choice_get(p->user_data, feat.package_id, feat.id, opt.id, c, &ch)) break;
          std::snprintf(r.values[c], sizeof r.values[c], "%s", ch.value);
          std::snprintf(r.labels[c], sizeof r.labels[c], "%s", ch.label);
          // The row needs an array of pointers, so each one is aimed at the label kept in this
          // same record. Choices past the 16th are not offered.
          r.label_ptrs[c] = r.labels[c];
          r.choice_count = c + 1;
        }
        // No choices means no row: s_mod_count is unchanged, so the next option clears and reuses
        // this slot. An option type other than 0, 1 or 2 is passed over in the same way.
        if (r.choice_count == 0) continue;
        ++s_mod_count;
        add(row(r.id, "Mods", r.label, r.help, ZRUI_CHOICE, 0, r.choice_count - 1, 1, r.label_ptrs,
                uint64_t(r.choice_count)));
      } else if (opt.type == 2) {
        ++s_mod_count;
        // A step of 0 or below becomes 1, so the row can still move; a step of 5 stays 5.
        const int32_t step = int32_t(opt.step) > 1 ? int32_t(opt.step) : 1;
        add(row(r.id, "Mods", r.label, r.help, ZRUI_RANGE, int32_t(opt.min), int32_t(opt.max), step));
      }
    }
  }
}

ModRow* mod_of(const ZeltraRuntimeUiItem* item) {
  if (!has_prefix(item->id, "cyc.mod.")) return nullptr;
  // The prefix is 8 characters long, so cyc.mod.12 yields 12. An index outside the filled part of
  // s_mod gives null.
  const int i = std::atoi(item->id + 8);
  return i >= 0 && i < s_mod_count ? &s_mod[i] : nullptr;
}

// Searches by package and feature id and not by a stored index, so the answer stays right if the
// provider's list changes order. When the result is false, out may hold another feature's data.
bool find_feature(const ModRow& m, ZeltraLauncherCModFeature* out) {
  const ZeltraLauncherCModProvider* p = provider();
  if (!p || !p->feature_count || !p->feature_get) return false;
  const int n = p->feature_count(p->user_data);
  for (int f = 0; f < n; ++f)
    if (p->feature_get(p->user_data, f, out) && std::strcmp(out->package_id, m.package) == 0 &&
        std::strcmp(out->id, m.feature) == 0)
      return true;
  return false;
}

bool find_option(const ModRow& m, ZeltraLauncherCModOption* out) {
  const ZeltraLauncherCModProvider* p = provider();
  if (!p || !p->feature_option_get) return false;
  for (int o = 0; p->feature_option_get(p->user_data, m.package, m.feature, o, out); ++o)
    if (std::strcmp(out->id, m.option) == 0) return true;
  return false;
}

// Ids under these prefixes are reserved. A game row whose id starts with one of them is treated as
// built in and does not reach the game's menu_ops.
bool standard_id(const char* id) {
  static const char* const kPrefixes[] = {"cyc.", "display.", "graphics.", "audio.", "system."};
  for (const char* p : kPrefixes)
    if (has_prefix(id, p)) return true;
  return false;
}

// A row of the game's own table (any id outside the standard prefixes) and its operations.
const cyc_menu_ops* game_ops(const ZeltraRuntimeUiItem* item) {
  const cyc_extras* x = s_host.extras;
  if (!item->id || standard_id(item->id) || !x || !x->menu_ops) return nullptr;
  return x->menu_ops;
}

bool overlay_open() {
  const cyc_extras* x = s_host.extras;
  return x && x->menu_query && x->menu_query(x->user_data);
}

long frame_now() { return s_host.frames_done ? long(s_host.frames_done()) : 0; }

cyc_disk_toast disk_toast() {
  cyc_disk_toast t{};
  cyc_disk_action_toast(cyc_host_disk_action(), now(), &t);
  return t;
}

// A swap takes the side out and puts the next one in: the drive is empty meanwhile.
bool swapping(const cyc_disk_toast& t) { return t.action == 2 || t.action == 3; }

// Rewrites the drive text and the eject label in place. The order of the tests matters: a write in
// progress outranks a swap, and a swap outranks the empty drive, because the drive is empty during
// a swap too.
void refresh_disk() {
  if (!s_host.fds) return;
  const cyc_disk_toast t = disk_toast();
  const int side = cyc_fds_side();
  const char* save = cyc_host_disk_save_status();
  if (cyc_fds_writing())
    std::snprintf(s_drive_desc, sizeof s_drive_desc, "Waiting for the disk write to finish.");
  else if (swapping(t))
    std::snprintf(s_drive_desc, sizeof s_drive_desc, "Swapping: the drive is empty for a moment.");
  else if (side < 0)
    std::snprintf(s_drive_desc, sizeof s_drive_desc, "The drive is empty.");
  else
    std::snprintf(s_drive_desc, sizeof s_drive_desc, "Motor %s.%s%s", cyc_fds_motor_on() ? "on" : "off",
                  save && *save ? " Save: " : "", save && *save ? save : "");
  // The label stays on Eject during a swap; with the drive empty at that moment, a press cancels
  // the swap in run_action.
  if (side >= 0 || swapping(t)) {
    std::snprintf(s_eject_label, sizeof s_eject_label, "Eject the disk");
  } else {
    // The floor of 1 keeps the remainder defined when there are no sides; name 0 is then the empty
    // string set by add_disk_rows. A negative selection wraps round: with 2 sides, -1 % 2 is -1
    // and becomes 1.
    const int count = s_side_count > 0 ? s_side_count : 1;
    int selected = cyc_host_disk_selected() % count;
    if (selected < 0) selected += count;
    std::snprintf(s_eject_label, sizeof s_eject_label, "Insert %s", s_side_names[selected]);
  }
}

void add_disk_rows() {
  int count = cyc_fds_side_count();
  s_side_count = count < 0 ? 0 : count > kMaxSides ? kMaxSides : count;
  s_side_choices[0] = "Empty";
  for (int i = 0; i < s_side_count; ++i) {
    // Two sides make a disk: index 2 is Disk 2 Side A and index 3 is Disk 2 Side B.
    std::snprintf(s_side_names[i], sizeof s_side_names[i], "Disk %u Side %c", unsigned(i / 2 + 1), i % 2 ? 'B' : 'A');
    s_side_choices[i + 1] = s_side_names[i];
  }
  if (s_side_count == 0) s_side_names[0][0] = 0;
  // Values start at -1 for Empty, so there is one choice more than there are sides: 2 sides give
  // the range -1 to 1 and 3 choices.
  add(row("cyc.disk.side", "Disk Drive", "In the drive", s_drive_desc, ZRUI_CHOICE, -1, s_side_count - 1, 1,
          s_side_choices, uint64_t(s_side_count + 1)));
  add(row("cyc.disk.next", "Disk Drive", "Swap to the next side", "Eject, turn the disk over, insert.", ZRUI_ACTION));
  add(row("cyc.disk.eject", "Disk Drive", s_eject_label, "Take the disk out, or put the selected side in.",
          ZRUI_ACTION));
}

void refresh() {
  for (int i = 0; i < CYC_SHORTCUTS; ++i) {
    const cyc_binding* b = s_host.settings ? &s_host.settings->bindings.shortcuts[i] : nullptr;
    char hint[64] = "unbound";
    if (b && (b->key || b->pad)) {
      cyc_binding_hint(b, hint, sizeof hint);
      for (char* c = hint; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    }
    std::snprintf(s_shortcut_label[i], sizeof s_shortcut_label[i], "%s: %s", cyc_shortcut_label(i), hint);
  }
  refresh_disk();
}

void close_menu() { zeltra_runtime_ui_close(s_ui); }

// Returns 1 with the value in out, or 0 when the row has none to give. Mod rows are tried first,
// then the game's; the settings record is required only after both, so those rows work without it.
int get_value(void*, const ZeltraRuntimeUiItem* item, int32_t* out) {
  const cyc_settings* st = s_host.settings;
  if (ModRow* m = mod_of(item)) {
    ZeltraLauncherCModFeature feat{};
    if (!find_feature(*m, &feat)) return 0;
    if (m->kind == -1) {
      *out = feat.enabled ? 1 : 0;
      return 1;
    }
    ZeltraLauncherCModOption opt{};
    if (!find_option(*m, &opt)) return 0;
    // A stored value that matches none of the choices reads as choice 0.
    if (m->kind == 1) {
      *out = 0;
      for (int c = 0; c < m->choice_count; ++c)
        if (std::strcmp(m->values[c], opt.value) == 0) {
          *out = c;  // the first of equal values
          break;
        }
    } else if (m->kind == 2) {
      *out = int32_t(std::atol(opt.value));
    } else {
      *out = std::strcmp(opt.value, "true") == 0 || std::strcmp(opt.value, "1") == 0;
    }
    return 1;
  }
  if (const cyc_menu_ops* ops = game_ops(item)) return ops->get_value ? ops->get_value(ops->user_data, item, out) : 0;
  if (!st) return 0;
  struct Field {
    const char* id;
    const int32_t* value;
  };
  const Field fields[] = {
      {"display.fullscreen", &st->fullscreen},
      {"display.window_scale", &st->scale},
      {"graphics.integer_scale", &st->integer_scale},
      {"cyc.vsync", &st->vsync},
      {"audio.enabled", &st->audio},
      {"audio.volume", &st->volume},
      {"audio.synthesis", &st->synthesis},
      {"cyc.zapper.mouse", &st->zapper_mouse},
      {"cyc.zapper.crosshair", &st->zapper_crosshair},
  };
  for (const Field& f : fields)
    if (is(item, f.id)) {
      *out = *f.value;
      return 1;
    }
  // Two flags make one three-way choice. Sharp is tested first, so it wins if both are set.
  if (is(item, "cyc.scaling_filter")) {
    *out = st->sharp ? 2 : st->linear ? 1 : 0;
    return 1;
  }
  if (is(item, "display.view_mode")) {
    const cyc_extras* x = s_host.extras;
    *out = x && x->view_mode ? x->view_mode(x->user_data) : st->view_mode;
    return 1;
  }
  if (is(item, "cyc.disk.side")) {
    // During a swap the row shows the side that is on its way instead of an empty drive.
    const cyc_disk_toast t = disk_toast();
    *out = swapping(t) ? t.target : cyc_fds_side();
    return 1;
  }
  return 0;
}

void applied() {
  if (s_host.apply_settings) s_host.apply_settings();
}

// Returns 1 when the change was taken and 0 when it was refused. For built-in settings, switches
// are reduced to 0 or 1 and ranges are clamped, so a scale of 12 becomes 8, and applied() then
// tells the host. Mod, game and disk rows return earlier and do not go through applied().
int set_value(void*, const ZeltraRuntimeUiItem* item, int32_t v) {
  if (ModRow* m = mod_of(item)) {
    const ZeltraLauncherCModProvider* p = provider();
    int ok = 0;
    if (m->kind == -1) {
      ok = p && p->feature_enable && p->feature_enable(p->user_data, m->package, m->feature, v != 0);
    } else {
      char text[128];
      bool formatted = true;
      if (m->kind == 1) {
        // An index outside the choices must not be used on values. text then stays unset, and
        // formatted keeps it from reaching the provider.
        if (v < 0 || v >= m->choice_count)
          formatted = false;
        else
          std::snprintf(text, sizeof text, "%s", m->values[v]);
      } else if (m->kind == 2) {
        std::snprintf(text, sizeof text, "%d", v);
      } else {
        std::snprintf(text, sizeof text, "%s", v ? "true" : "false");
      }
      ok = formatted && p && p->feature_set_option &&
           p->feature_set_option(p->user_data, m->package, m->feature, m->option, text);
    }
    // A change counts only once the provider has committed it. A failed set skips the commit,
    // either failure shows the provider's error text, and state_mods_changed runs only after
    // success.
    if (ok) ok = p->commit && p->commit(p->user_data, s_host.image_path ? s_host.image_path : "");
    if (!ok) {
      zeltra_runtime_ui_set_status(s_ui, provider_error());
      return 0;
    }
    if (s_host.state_mods_changed) s_host.state_mods_changed();
    zeltra_runtime_ui_set_status(s_ui, "Mod setting applied");
    return 1;
  }
  if (const cyc_menu_ops* ops = game_ops(item)) return ops->set_value ? ops->set_value(ops->user_data, item, v) : 0;
  if (is(item, "cyc.disk.side")) {
    if (v < 0) return cyc_host_disk_eject(frame_now());
    return cyc_host_disk_choose(now(), frame_now(), v);
  }
  cyc_settings* st = s_host.settings;
  if (!st) return 0;
  if (is(item, "display.fullscreen")) {
    st->fullscreen = v < 0 ? 0 : v > 2 ? 2 : v;
  } else if (is(item, "display.window_scale")) {
    st->scale = v < 1 ? 1 : v > 8 ? 8 : v;
  } else if (is(item, "graphics.integer_scale")) {
    st->integer_scale = v != 0;
  } else if (is(item, "cyc.vsync")) {
    st->vsync = v != 0;
  } else if (is(item, "audio.enabled")) {
    st->audio = v != 0;
  } else if (is(item, "cyc.zapper.mouse")) {
    st->zapper_mouse = v != 0;
  } else if (is(item, "cyc.zapper.crosshair")) {
    st->zapper_crosshair = v != 0;
  } else if (is(item, "audio.volume")) {
    st->volume = v < 0 ? 0 : v > 100 ? 100 : v;
  } else if (is(item, "cyc.scaling_filter")) {
    // Both flags come from the one value, so they are never left on together; 0, Nearest, clears
    // both.
    st->linear = v == 1;
    st->sharp = v == 2;
  } else if (is(item, "audio.synthesis")) {
    if (v > 1) return 0;
    st->synthesis = v;
  } else if (is(item, "display.view_mode")) {
    const cyc_extras* x = s_host.extras;
    // The game must accept the mode first; a refusal leaves the saved view_mode as it was.
    if (!x || !x->set_view_mode || !x->set_view_mode(x->user_data, v)) return 0;
    st->view_mode = v;
  } else {
    return 0;
  }
  applied();
  return 1;
}

int run_action(void*, const ZeltraRuntimeUiItem* item) {
  if (is(item, "system.resume")) {
    close_menu();
    return 1;
  }
  if (is(item, "cyc.states") || is(item, "cyc.rewind")) {
    // The menu closes only after the state screen has opened, so a refusal leaves the player in
    // the menu.
    if (!cyc_state_ui_open(is(item, "cyc.rewind"))) return 0;
    close_menu();
    return 1;
  }
  if (is(item, "system.save_state") && s_host.save_state_slot) {
    const bool ok = s_host.save_state_slot();
    zeltra_runtime_ui_set_status(s_ui, ok ? "State saved" : "The state was not saved");
    return ok;
  }
  if (is(item, "system.load_state") && s_host.load_state_slot) {
    if (s_host.load_state_slot()) {
      zeltra_runtime_ui_set_status(s_ui, "State loaded");
      close_menu();
      return 1;
    }
    zeltra_runtime_ui_set_status(s_ui, "No state to load for this game");
    return 0;
  }
  if (is(item, "cyc.disk.eject")) {
    // One row has three jobs: with a side in the drive it ejects, during the empty part of a swap
    // it cancels the swap, and otherwise it inserts the selected side.
    if (cyc_fds_side() >= 0) return cyc_host_disk_eject(frame_now());
    if (swapping(disk_toast())) {
      cyc_disk_action_cancel(cyc_host_disk_action());
      return 1;
    }
    if (s_side_count <= 0) return 0;
    // The same wrap as in refresh_disk, so the side inserted is the one the label names.
    int side = cyc_host_disk_selected() % s_side_count;
    if (side < 0) side += s_side_count;
    return cyc_host_disk_insert(frame_now(), side);
  }
  if (is(item, "cyc.disk.next")) {
    // A press that finds nothing under way first wakes the action, then the counted press follows.
    if (disk_toast().action == 0) cyc_host_disk_press(now(), frame_now());
    return cyc_host_disk_press(now(), frame_now());
  }
  if (const cyc_menu_ops* ops = game_ops(item)) {
    if (!ops->run_action || !ops->run_action(ops->user_data, item)) return 0;
    if (overlay_open()) close_menu();  // the game's own overlay takes over
    return 1;
  }
  if (is(item, "cyc.quit")) {
    const uint64_t t = now();
    // The second press must come within 2999 ms of the first: armed at 5000, a press at 7999
    // quits, while one at 8000 arms the row again.
    if (s_quit_armed && t - s_quit_armed <= 2999) {
      s_quit_armed = 0;
      if (s_host.request_quit) s_host.request_quit();
      return 1;
    }
    // 0 in s_quit_armed means that no press is pending, so a clock reading of 0 is stored as 1.
    s_quit_armed = t ? t : 1;
    zeltra_runtime_ui_set_status(s_ui, "Press again to quit");
    return 0;
  }
  return 0;
}

int is_enabled(void*, const ZeltraRuntimeUiItem* item) {
  // Both the save and the load function are needed. states_available can then still say no, and
  // counts as yes when the host does not supply it.
  if (is(item, "cyc.states") || is(item, "cyc.rewind"))
    return s_host.save_state && s_host.load_state && (!s_host.states_available || s_host.states_available());
  // These rows only display the bindings; run_action has no case for them.
  if (has_prefix(item->id, "cyc.shortcut.")) return 0;
  if (is(item, "display.window_scale")) return s_host.settings && s_host.settings->fullscreen == 0;
  if (const cyc_menu_ops* ops = game_ops(item)) return ops->is_enabled ? ops->is_enabled(ops->user_data, item) : 1;
  if (ModRow* m = mod_of(item)) {
    // A feature that needs a restart keeps its rows and shows its values, but they cannot be
    // changed from this menu.
    if (nes_mod_feature_requires_restart(m->package, m->feature)) return 0;
    if (m->kind == -1) return 1;
    ZeltraLauncherCModFeature feat{};
    ZeltraLauncherCModOption opt{};
    return find_feature(*m, &feat) && feat.enabled && find_option(*m, &opt) && opt.read_only == 0;
  }
  return 1;
}

void save(void*) {
  if (s_host.save_settings) s_host.save_settings();
}

// Opening or closing the menu disarms Quit, so a press from before cannot count as the first of
// two. The labels are rebuilt on opening only.
void visibility(void*, int open) {
  s_quit_armed = 0;
  if (open) refresh();
}

}  // namespace

ZeltraRuntimeUi* cyc_ui_menu_create(const cyc_ui_host* host) {
  // The previous menu goes first, before the rows and text buffers it was built on are rewritten.
  cyc_ui_menu_destroy();
  // This must come before the rows, since the disk, shortcut, game and mod rows are chosen from
  // s_host.
  s_host = host ? *host : cyc_ui_host{};
  s_item_count = 0;
  s_quit_armed = 0;
  add(row("audio.synthesis", "Audio", "Audio synthesis", "Applies immediately. Legacy keeps the current sound.",
          ZRUI_CHOICE, 0, 1, 1, s_synthesis_choices, 2));
  add(row("cyc.scaling_filter", "Graphics", "Scaling filter",
          "Nearest: hard pixels. Linear: smooth. Sharp: whole-pixel blocks, then a light smoothing of the rest.",
          ZRUI_CHOICE, 0, 2, 1, s_scaling_filter_choices, 3));
  add(row("cyc.vsync", "Graphics", "VSync",
          "Wait for the display before each picture: no tearing. Not needed with FreeSync / G-Sync below the "
          "monitor's top rate. Never slows the game (fast-forward skips it).",
          ZRUI_TOGGLE, 0, 1, 1));
  if (s_host.fds) add_disk_rows();
  // The disk shortcut (0) belongs to disk-system images.
  for (int i = s_host.fds ? 0 : 1; i < CYC_SHORTCUTS; ++i) {
    std::snprintf(s_shortcut_key[i], sizeof s_shortcut_key[i], "cyc.shortcut.%d", i);
    add(row(s_shortcut_key[i], "Controls", s_shortcut_label[i], "Change bindings in the launcher's Controls page.",
            ZRUI_ACTION));
  }
  // The row records are copied, but their strings and choice arrays remain the game's and must
  // outlive the menu.
  if (const cyc_extras* x = s_host.extras; x && x->menu_items)
    for (uintptr_t i = 0; i < x->menu_item_count; ++i) add(x->menu_items[i]);
  add_mod_rows();
  cyc_zapper_info gun{};
  cyc_zapper_state(&gun);
  // The port is read once, at creation, so a later change of port neither adds nor removes the
  // Zapper rows.
  if (gun.port != 0) {
    add(row("cyc.zapper.mouse", "Zapper", "Mouse aiming", "Aim with the mouse and fire with the left button.",
            ZRUI_TOGGLE, 0, 1, 1));
    add(row("cyc.zapper.crosshair", "Zapper", "Crosshair", "Show the aiming marker.", ZRUI_TOGGLE, 0, 1, 1));
  }
  add(row("cyc.quit", "System", "Quit", "Close the game (the disk save is written first).", ZRUI_ACTION));
  add(row("cyc.states", "System", "Save states", "Browse twelve save slots with thumbnails (F7).", ZRUI_ACTION));
  add(row("cyc.rewind", "System", "Rewind", "Choose an earlier moment and resume there (F8).", ZRUI_ACTION));
  refresh();

  ZeltraRuntimeUiStandard config{};
  config.desc.title = s_host.title;
  config.desc.subtitle = s_host.fds ? "FAMICOM DISK SYSTEM" : "NES";
  config.desc.theme_game_id = "nes";
  config.desc.accept_hint = "Enter / A";
  config.desc.back_hint = "Backspace / B";
  config.desc.get_value = get_value;
  config.desc.set_value = set_value;
  config.desc.run_action = run_action;
  config.desc.is_enabled = is_enabled;
  config.desc.save = save;
  config.desc.visibility = visibility;
  config.rows = 0x1C13;
  // View mode needs the setter as well as the offers: without set_view_mode, set_value would
  // refuse every choice.
  if (const cyc_extras* x = s_host.extras; x && x->view_mode_offers && x->set_view_mode) {
    config.rows = 0x1C17;
    config.view_modes = x->view_mode_offers;
  }
  config.extra = s_items;
  config.extra_count = uint64_t(s_item_count);
  s_ui = zeltra_runtime_ui_create_standard(&config);
  return s_ui;
}

void cyc_ui_menu_destroy() {
  zeltra_runtime_ui_destroy(s_ui);
  s_ui = nullptr;
}

void cyc_ui_menu_refresh() {
  if (s_ui) refresh();
}

ZeltraRuntimeUi* cyc_ui_runtime() { return s_ui; }

// True while the runtime menu, the state browser or the game's own overlay is up. A visible toast
// does not count, although cyc_ui_render draws for it.
bool cyc_ui_menu_open() {
  if (zeltra_runtime_ui_is_open(s_ui)) return true;
  if (cyc_state_ui_is_open()) return true;
  const cyc_extras* x = s_host.extras;
  return x && x->menu_query && x->menu_query(x->user_data);
}

// One call deals with one screen: an open state browser is closed and the runtime menu is left
// alone. The game's own overlay is not considered here.
void cyc_ui_toggle_menu() {
  if (cyc_state_ui_is_open()) {
    cyc_state_ui_close();
  } else if (zeltra_runtime_ui_is_open(s_ui)) {
    zeltra_runtime_ui_close(s_ui);
  } else {
    zeltra_runtime_ui_open(s_ui);
  }
}

bool cyc_ui_open_states(int rewind) {
  const bool ok = cyc_state_ui_open(rewind != 0);
  if (ok) zeltra_runtime_ui_close(s_ui);
  return ok;
}

// Input is dropped while the game's overlay or the state browser is open, so the runtime menu does
// not react to the same press.
void cyc_ui_nav(int code, int repeat) {
  const cyc_extras* x = s_host.extras;
  if ((x && x->menu_query && x->menu_query(x->user_data)) || cyc_state_ui_is_open()) return;
  zeltra_runtime_ui_handle_input(s_ui, code, 1, repeat);
}

void cyc_ui_set_toast(const char* title, const char* body) { zeltra_runtime_ui_set_toast(s_ui, title, body); }
