// The generic keybinds.ini: any file loads without a crash; save, load, save is stable.
#include "launcher/bindings/keybinds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = fuzzstore::folder("keybinds");
  static std::string path = dir + "/keybinds.ini";
  static std::string sibling = dir + "/config.ini";
  fuzzstore::check_stable(path, data, size, [] {
    zeltraui_keybinds_forget();
    zeltraui_keybinds_init(sibling.c_str());
    zeltraui_keybinds_set_button(3, 2, 514);
    zeltraui_keybinds_save();
  });
  return 0;
}
