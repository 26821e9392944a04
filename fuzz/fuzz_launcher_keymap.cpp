// The [KeyMap] reader of the binding load: any configuration file, read for a PlayStation profile
// with four assist rows, leaves every label a terminated text of at most 31 characters.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("keymap") + "/config.ini";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  static LauncherBindStores none{};
  launcher_binds_set_stores(&none);
  std::unique_ptr<LauncherModel> m(new LauncherModel);
  memset(m.get(), 0, sizeof *m);
  m->profile = launcher_profile_by_id("psx");
  m->assist_count = 4;
  launcher_binds_load(m.get(), path.c_str(), path.c_str());
  for (const char* label : m->hotkey_key_labels)
    if (strnlen(label, 32) > 31) __builtin_trap();
  for (int i = 0; i < 4; ++i)
    if (m->settings.assist_key_codes[i] < 0) __builtin_trap();
  return 0;
}
