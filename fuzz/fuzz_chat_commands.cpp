// The chat overlay's commands fed arbitrary request lines through a recording reply sink: every
// request gets exactly one reply, and the frame step and the painting that follow stay sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_mod_access.h"
#include "window/cyc_chat.h"

namespace {
uint8_t g_mem[65536];
bool readable(uint16_t a) { return a < 0x2000 || (a >= 0x6000 && a < 0x8000); }
int g_replies;
void sink(int32_t, bool ok, const char* text) {
  ++g_replies;
  if (!ok && (!text || !*text)) std::abort();
}
}  // namespace

void cyc_mod_regs(cyc_mod_registers* out) { *out = cyc_mod_registers{}; }
uint8_t cyc_mod_peek(uint16_t a) { return readable(a) ? g_mem[a] : 0; }
bool cyc_mod_peek_ok(uint16_t a, uint8_t* out) {
  *out = readable(a) ? g_mem[a] : 0;
  return readable(a);
}
bool cyc_mod_poke(uint16_t a, uint8_t v) {
  if (!readable(a)) return false;
  g_mem[a] = v;
  return true;
}
bool cyc_mod_call_commit(uint16_t address, cyc_mod_registers*) { return address & 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  cyc_chat_set_reply_sink(sink);
  cyc_chat_reset();
  if (data[0] & 0x80) cyc_chat_activate();
  int n = 0;
  const cyc_chat_command* commands = cyc_chat_commands(&n);
  // Requests separated by line feeds; the first byte of each picks the command.
  std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t at = 0;
  while (at < all.size()) {
    size_t nl = all.find('\n', at);
    if (nl == std::string::npos) nl = all.size();
    std::string line = all.substr(at, nl - at);
    at = nl + 1;
    if (line.empty()) continue;
    const int pick = static_cast<unsigned char>(line[0]) % n;
    line = std::string(line.c_str() + 1);  // a request line holds no NUL byte
    g_replies = 0;
    commands[pick].handler(1, line.c_str());
    if (g_replies != 1) std::abort();
    cyc_chat_frame(static_cast<uint8_t>(line.size()));
  }
  static std::vector<uint32_t> canvas(size_t(96) * 64);
  const uint32_t now = SDL_GetTicks();
  if (cyc_chat_visible(now)) cyc_chat_paint(canvas.data(), 96, 64, now);
  cyc_chat_row rows[16];
  if (cyc_chat_panel_rows(now, 96, rows) > 16) std::abort();
  cyc_chat_set_reply_sink(nullptr);
  return 0;
}
