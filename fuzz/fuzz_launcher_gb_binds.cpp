// Game Boy runtime_prefs.ini: any file loads without a crash; set, load, set is stable.
#include "launcher/bindings/gb_binds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("gb_binds") + "/runtime_prefs.ini";
  fuzzstore::check_stable(path, data, size, [] {
    zui_gb_binds_init(path.c_str());
    zui_gb_binds_set_slot(path.c_str(), 3, 1, 44);
  });
  return 0;
}
