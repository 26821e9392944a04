// The NES keybinds reader: any file loads without a crash; after a reset of player 1 the file is
// stable (write, read, write gives the same bytes).
#include <string>

#include "launcher/bindings/nes_binds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("nes_binds") + "/keybinds.ini";
  fuzzstore::check_stable(path, data, size, [] {
    zui_nes_binds_forget();
    zui_nes_binds_init(path.c_str());
    zui_nes_binds_reset(path.c_str(), 0);
  });
  return 0;
}
