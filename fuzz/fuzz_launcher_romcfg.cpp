// The remembered-image file: any bytes as "rom.cfg" must give a path that opens, or nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "launcher/model/launcher_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process: the folder and its empty game.nes stay for later inputs, so a rom.cfg
  // can name an image that exists.
  static std::string folder = [] {
    char tmpl[] = "/tmp/fuzz_romcfg_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) abort();
    std::string f = d;
    FILE* target = fopen((f + "/game.nes").c_str(), "wb");
    if (target) fclose(target);
    return f;
  }();
  std::string cfg = folder + "/rom.cfg";
  FILE* f = fopen(cfg.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  char out[1024];
  // The nonzero fill holds no terminator, so strnlen below returns 1024, and traps, unless the
  // call wrote one itself.
  memset(out, 0x55, sizeof out);
  if (lm_try_cached_rom_name(cfg.c_str(), out)) {
    size_t n = strnlen(out, sizeof out);
    if (n == 0 || n == sizeof out) __builtin_trap();
    FILE* opened = fopen(out, "rb");
    if (!opened) __builtin_trap();
    fclose(opened);
  }
  return 0;
}
