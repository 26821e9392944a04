// The engine widescreen switch: the built-in plugin "neszeltra.widescreen" turns the width mode
// on from the mod selection and tells the game's widescreen plugin.
#include <cstdio>
#include <cstring>

#include "host/cyc_session_links.h"
#include "host/cyc_video.h"

namespace {

// A copy of the registered hook; fn stays null until cyc_widescreen_register succeeds, and a later
// registration replaces it.
cyc_widescreen_plugin s_ws{};

void widescreen_reset() {
  cyc_video_set_mode(0);
  if (s_ws.fn) s_ws.fn(s_ws.user, false, nullptr);
}

void widescreen_activate() {
  char aspect[16] = "";
  // If the option can't be read, the text is emptied, matches none of the three ratios and so
  // selects the fitting mode, 4.
  if (!nes_mod_option_value("neszeltra.widescreen", "widescreen", "aspect", aspect, sizeof aspect)) aspect[0] = 0;
  aspect[sizeof aspect - 1] = 0;
  cyc_widescreen_apply(aspect);
}

// The constructor of the static object below registers both callbacks during static
// initialisation, without a call from elsewhere.
struct Registration {
  Registration() {
    if (!nes_mod_register_reset_callback(widescreen_reset) ||
        !nes_mod_register_activation_plugin("neszeltra.widescreen", widescreen_activate))
      std::fputs("[Mods] Failed to register the engine Widescreen plugin\n", stderr);
  }
} s_registration;

}  // namespace

void cyc_widescreen_apply(const char* aspect) {
  // The mode is set before the hook runs, so a hook that calls cyc_video_mode() already sees the
  // new one.
  cyc_video_set_mode(cyc_widescreen_mode(aspect));
  if (s_ws.fn)
    s_ws.fn(s_ws.user, true, aspect);
  else
    std::fputs("[Mods] Widescreen is on but this program registered no widescreen hook\n", stderr);
}

bool cyc_widescreen_register(const cyc_widescreen_plugin* plugin) {
  if (!plugin || !plugin->fn) return false;
  s_ws = *plugin;
  return true;
}

int cyc_widescreen_mode(const char* aspect) {
  if (!aspect) return 4;
  if (std::strcmp(aspect, "16-9") == 0) return 1;
  if (std::strcmp(aspect, "21-9") == 0) return 2;
  if (std::strcmp(aspect, "32-9") == 0) return 3;
  return 4;
}
