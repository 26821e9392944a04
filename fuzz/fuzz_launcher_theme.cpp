// theme_game.ini: any text parsed into overrides and applied to a palette chosen by the same bytes.
#include <string>

#include "launcher/shell/launcher_theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  LauncherThemeOverrides overrides;
  launcher_theme_overrides_parse(text.c_str(), &overrides);
  LauncherTheme theme;
  launcher_theme_for_game(&theme, text.substr(0, 12).c_str());
  launcher_theme_overrides_apply(&overrides, &theme);
  return 0;
}
