// The session-configuration reader on a peer's arbitrary text (and its wire form): it applies
// whole lines up to the first bad one and reports that line; nothing reads past the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/nes_session_config.h"

namespace {
char g_value[3][96];
void describe0(char* b, size_t n) { std::snprintf(b, n, "%s", g_value[0]); }
void describe1(char* b, size_t n) { std::snprintf(b, n, "%s", g_value[1]); }
int apply0(const char* v) { return std::snprintf(g_value[0], sizeof g_value[0], "%s", v) >= 0; }
int apply1(const char* v) { return std::strlen(v) < 8 && std::snprintf(g_value[1], sizeof g_value[1], "%s", v) >= 0; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nes_netplay_session_register("speed", describe0, apply0, nullptr);
  nes_netplay_session_register("region", describe1, apply1, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char message[128];
  nes_netplay_session_apply(text.c_str(), message, sizeof message);
  std::vector<char> wire(size + 1);
  nes_netplay_session_from_wire(text.c_str(), wire.data(), int(wire.size()));
  nes_netplay_session_apply(wire.data(), message, sizeof message);
  char described[64];
  nes_netplay_session_describe(described, sizeof described);
  if (std::strlen(described) >= sizeof described) __builtin_trap();
  return 0;
}
