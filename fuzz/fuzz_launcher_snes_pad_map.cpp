// The SNES [GamepadMap] and [Controller.<guid>] readers: any configuration file gives every player's
// tokens and a pad profile without a crash; after one button edit the file is stable.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("snes_pad_map") + "/config.ini";
  static LauncherModel* m = [] {
    LauncherModel* model = new LauncherModel;
    memset(model, 0, sizeof *model);
    model->profile = launcher_profile_by_id("snes");
    model->players = 2;
    return model;
  }();
  launcher_binds_load(nullptr, path.c_str(), nullptr);
  fuzzstore::put(path, data, size);
  char tokens[12][48];
  for (int32_t p = 0; p < 8; ++p) snes_gamepad_read_config_order(p, tokens);
  char value[64];
  snes_profile_get("03ab", "Name", value, sizeof value);
  LauncherPadInfo pads[1] = {};
  snprintf(pads[0].guid, sizeof pads[0].guid, "03ab");
  m->settings.player_source[1] = 2;
  m->settings.player_pad_guid[1][0] = 0;
  launcher_binds_hydrate_snes_pad_names(m, pads, 1);
  fuzzstore::check_stable(path, data, size, [] { snes_gamepad_set_button(m, 1, 8, 1, 9, 0); });
  return 0;
}
