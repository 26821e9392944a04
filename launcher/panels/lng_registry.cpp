// The table of panels the launcher can compose, and the lookup by a profile's list of ids.
#include <string.h>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"

namespace {
// Keeps the fixed table of panels and answers lookups in it. Each row pairs an id with a draw
// function and an optional availability test on the model. The plain lookup walks the rows by id,
// while find_composed also requires the id to be on the caller's list and the panel to be
// available. The table is constant, so all changing state comes from the model or the host.
int32_t avail_identity(const LauncherModel* m) { return m->identity_offered ? 1 : 0; }
int32_t avail_save(const LauncherModel* m) { return m->native_save_offered || m->card_service ? 1 : 0; }
int32_t avail_tpak(const LauncherModel* m) { return launcher_model_pak_ports(m) > 0 ? 1 : 0; }
int32_t avail_solar(const LauncherModel* m) { return m->solar_offered ? 1 : 0; }
int32_t avail_input(const LauncherModel* m) {
  return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
                 launcher_model_virtual_stylus_available(m)
             ? 1
             : 0;
}
}  // namespace

// Host controls make the panel available whether or not a BIOS applies to the model.
static int32_t avail_system(const LauncherModel* m) {
  if (lng_host_controls()) return 1;
  return launcher_model_bios_applies(m) ? 1 : 0;
}

// The last row, with its null id, ends every walk, so new panels go before it and the array size
// grows with them. A null test means the panel is always available.
const LauncherPanel kPanelRegistry[13] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

const LauncherPanel* launcher_panels_all() { return kPanelRegistry; }

const LauncherPanel* launcher_panel_find(const char* id) {
  if (!id) return nullptr;
  for (const LauncherPanel* p = kPanelRegistry; p->id; p++)
    if (strcmp(p->id, id) == 0) return p;
  return nullptr;
}

bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model) {
  if (!panel) return false;
  if (!panel->available) return true;
  return panel->available(model) != 0;
}

// Returns null when the id is not listed, has no row in the table or fails its availability test,
// so one null check covers all three.
const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* model) {
  if (!list || !id) return nullptr;
  bool listed = false;
  for (const char* const* e = list; *e; e++)
    if (strcmp(*e, id) == 0) {
      listed = true;
      break;
    }
  if (!listed) return nullptr;
  const LauncherPanel* p = launcher_panel_find(id);
  if (!p || (p->available && p->available(model) == 0)) return nullptr;
  return p;
}
