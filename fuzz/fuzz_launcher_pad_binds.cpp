// input.ini: any file opens, heals and rewrites without a crash; set, load, set is stable.
#include "launcher/bindings/pad_binds.h"
#include "launcher_store_fuzz.h"

namespace {
const char* const kTokens[] = {"up", "down", "left", "right", "a", "b"};
const char* const kDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "a", "b"};
const PadBindsSpec kSpec = {kTokens, kDefaults, 6, 4, 20, 0, "# pads\n", nullptr, 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("pad_binds") + "/input.ini";
  fuzzstore::check_stable(path, data, size, [] {
    zui_pad_binds_init(&kSpec, path.c_str());
    zui_pad_binds_set(&kSpec, path.c_str(), "0300abcd", 1, 2, 1, -1);
    char label[32];
    zui_pad_binds_label(&kSpec, path.c_str(), "0300abcd", 5, label, sizeof label);
  });
  return 0;
}
