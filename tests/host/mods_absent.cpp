// The host library is tested without the mod runtime: its queries answer as a build without
// mods would (no provider, nothing present or selected, no option values).
#include <cstddef>

struct ZeltraLauncherCModProvider;

extern "C" {
const ZeltraLauncherCModProvider* nes_mod_runtime_launcher_provider_c(void) { return nullptr; }
int nes_mod_feature_present(const char*, const char*) { return 0; }
int nes_mod_feature_selected(const char*, const char*) { return 0; }
int nes_mod_option_value(const char*, const char*, const char*, char* buffer, unsigned size) {
  if (buffer && size) buffer[0] = 0;
  return 0;
}
int nes_mod_get_option_int(const char*, const char*, const char*, int fallback) { return fallback; }
}
