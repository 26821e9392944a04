// The replay recorder: rolling "CYCREPLAY 2" segments of a window session, each backed by a
// save-state checkpoint, written through the diagnostics session's writer thread.
#include "host/cyc_replay.h"

#include "host/cyc_session.h"
#include "host/cyc_session_links.h"

namespace {

uint32_t s_mod_allows = 1;
bool s_plan = false;

void replay_plan_reset() { s_plan = false; }
void replay_plan_activate() { s_plan = true; }

struct PlanHooks {
  PlanHooks() {
    nes_mod_register_reset_callback(replay_plan_reset);
    nes_mod_register_activation_plugin("neszeltra.replay-capture", replay_plan_activate);
  }
} s_plan_hooks;

}  // namespace

bool cyc_replay_mods_applied() {
  if (cyc_session_mods_enabled() && nes_mod_feature_present("neszeltra.developer.replay", "replay-capture"))
    s_mod_allows = s_plan ? 1 : 0;
  else
    s_mod_allows = 1;
  return s_mod_allows != 0;
}
