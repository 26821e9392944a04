// The SUPER NINTENDO settings file: any file reads without a crash and leaves every number in its
// row's range; writing a changed block and reading it again keeps the numbers in range. (The writer
// edits the first line of a key and the reader keeps the last, so a file that names a key twice
// need not read back the written value.)
#include <string.h>

#include "launcher/bindings/snes_settings.h"
#include "launcher/model/launcher_records.h"
#include "launcher_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = fuzzstore::folder("snes_settings") + "/config.ini";
  fuzzstore::put(path, data, size);
  LauncherGameInfo info;
  memset(&info, 0, sizeof info);
  info.platform = "SUPER NINTENDO";
  info.config_path = path.c_str();
  info.vsync_offered = info.shader_offered = info.rewind_offered = 1;
  static LauncherSettings s, backup, again;
  memset(&s, 0, sizeof s);
  s.volume = 50;
  s.vsync = 1;
  launcher_settings_load(&s, &info);
  if (s.volume < 0 || s.volume > 100 || s.vsync < 1 || s.vsync > 3) __builtin_trap();
  if (!memchr(s.shader_path, 0, sizeof s.shader_path)) __builtin_trap();
  backup = s;
  s.volume = s.volume == 7 ? 8 : 7;
  s.vsync = s.vsync == 3 ? 2 : 3;
  launcher_settings_save(&s, &backup, &info);
  again = backup;
  launcher_settings_load(&again, &info);
  if (again.volume < 0 || again.volume > 100 || again.vsync < 1 || again.vsync > 3) __builtin_trap();
  return 0;
}
