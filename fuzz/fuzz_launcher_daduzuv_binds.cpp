// Daduzuv settings.ini: any file loads without a crash; set, load, set is stable.
#include "launcher/bindings/daduzuv_binds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("daduzuv_binds") + "/settings.ini";
  fuzzstore::check_stable(path, data, size, [] {
    zui_daduzuv_binds_init(path.c_str());
    zui_daduzuv_binds_set_pad(path.c_str(), 1, 3, 2, 1, -1);
  });
  return 0;
}
