// The PlayStation keybinds reader: any file loads as the store's file (with or without host
// defaults, chosen by the first byte) and as a profile; after one edit the file is stable.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "launcher/bindings/psx_binds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder = fuzzstore::folder("psx_binds");
  static std::string path = folder + "/keybinds.ini";
  static std::string profile = folder + "/profile.ini";
  int32_t rows[2][24] = {};
  for (int32_t i = 0; i < 24; ++i) rows[0][i] = rows[1][i] = i * 5 + 4;
  zui_psx_binds_forget();
  zui_psx_binds_host_defaults(rows, size > 0 && (data[0] & 1) ? 2 : 0);
  fuzzstore::put(profile, data, size);
  zui_psx_binds_load_profile(path.c_str(), 1, profile.c_str());
  zui_psx_binds_matches_profile(path.c_str(), 3, profile.c_str());
  fuzzstore::check_stable(path, data, size, [&] {
    zui_psx_binds_host_defaults(rows, size > 0 && (data[0] & 1) ? 2 : 0);
    zui_psx_binds_init(path.c_str());
    zui_psx_binds_set_slot(path.c_str(), 0, 6, 1, 44);
    zui_psx_binds_check_saved(path.c_str());
  });
  return 0;
}
