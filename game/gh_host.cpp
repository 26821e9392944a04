// The game's extension table: its options, power-on and per-frame steps, its control commands.
#include <cstring>

#include "game/gh_assist.h"
#include "game/gh_mods.h"
#include "game/gh_widescreen.h"
#include "host/cyc_session.h"

namespace {

constexpr uintptr_t kAssistOptions = 3;
cyc_game_option s_options[kAssistOptions + 8];
cyc_extras s_table;

void power_on(void*) {
  gh_mods_power_on();
  gh_assist_power_on();
  gh_ws_power_on();
}

void frame_begin(void*) { gh_assist_frame_begin(); }

void frame_end(void*) {
  gh_assist_frame_end();
  gh_ws_frame_end();
}

bool option(void*, const char* name, const char* value) {
  if (name && std::strncmp(name, "--widescreen", 12) == 0) return gh_ws_option(name, value);
  return gh_assist_option(name, value);
}

void tcp_setup(void*) { gh_ws_tcp_setup(); }

// One registration in a fixed order, whatever the link order: the cheats, the widescreen renderer,
// then the assist, so at $8D22 the cheat's guardian hook runs before the assist's.
__attribute__((constructor)) void register_hooks() {
  gh_mods_register();
  gh_register_widescreen();
  gh_assist_register();
}

}  // namespace

const cyc_extras* cyc_host_extras() {
  if (s_table.option_count) return &s_table;
  s_options[0] = {"--gh-assist", 1,
                  "life,guardians: developer coverage assistance (refill life / guardians fall to the next hit)"};
  s_options[1] = {"--gh-ram-log", 1, "FILE: CPU RAM after every frame (2 KiB records), developer exploration"};
  s_options[2] = {"--gh-poke", 1, "ADDR=VAL[@+FRAMES]: developer RAM fixture write before a frame (repeatable)"};
  uintptr_t n = kAssistOptions;
  for (uintptr_t i = 0; i < gh_ws_option_count && n < sizeof s_options / sizeof s_options[0]; ++i)
    s_options[n++] = gh_ws_options[i];
  s_table.power_on = power_on;
  s_table.frame_begin = frame_begin;
  s_table.frame_end = frame_end;
  s_table.options = s_options;
  s_table.option = option;
  s_table.tcp_setup = tcp_setup;
  s_table.option_count = n;  // set last: marks the table as built
  return &s_table;
}
