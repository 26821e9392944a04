// input.cfg: any file loads without a crash; set, load, set is stable.
#include "launcher/bindings/n64_binds.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("n64_binds") + "/input.cfg";
  fuzzstore::check_stable(path, data, size, [] {
    zui_n64_binds_init(path.c_str());
    zui_n64_binds_set(path.c_str(), 0, 2, 1, 0, -1);
  });
  return 0;
}
