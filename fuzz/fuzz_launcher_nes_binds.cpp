// The NES keybinds reader: any file loads without a crash; after a reset of player 1 the file is
// stable (write, read, write gives the same bytes).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "launcher/bindings/nes_binds.h"
#include "launcher_store_fuzz.h"

namespace {

std::string slurp(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("nes_binds") + "/keybinds.ini";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  zui_nes_binds_reset(path.c_str(), 0);
  std::string first = slurp(path);
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  zui_nes_binds_reset(path.c_str(), 0);
  if (slurp(path) != first) __builtin_trap();
  return 0;
}
