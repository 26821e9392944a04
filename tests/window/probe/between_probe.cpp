// A game extension table that offers in-between pictures, for the window's emulation thread and
// pacing checks: the whole program (as cyc_interp) with this table in place of none.
//
// BETWEEN_PROBE_COUNT: in-between pictures per second (240 by default).
// BETWEEN_PROBE_WORK_MS: extra work at every frame's end, so that the pictures of a period spill
// into the next frame and that frame runs on the emulation thread.
//
// Its binding profile gives the game buttons the keys Q and W and the menu the guide button.
// The control command "probe" reports what the table saw: in-between pictures, their last
// fractions, controller-axis events with the player the window gave them, and whether a thread
// named "nes-emulation" exists.
#include <SDL.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_session.h"
#include "machine/cyc_machine.h"
#include "window/cyc_input.h"
#include "window/cyc_tcp.h"

namespace {

uint32_t g_frame[256 * 240];
uint32_t g_shown[256 * 240];
double g_fraction = 0;
std::vector<double> g_fractions;
unsigned long long g_between = 0, g_axis_events = 0;
int g_axis_player = -2;
int g_work_ms = 0;

// The last frame with a bar whose length tells the fraction: every in-between picture differs.
const uint32_t* picture(void*, int32_t* width, int32_t* height) {
  std::memcpy(g_shown, g_frame, sizeof g_shown);
  const int bar = int(g_fraction * 256);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < bar; ++x) g_shown[y * 256 + x] = 0xFFFFFFFF;
  *width = 256;
  *height = 240;
  return g_shown;
}

void between_picture(void*, double fraction) {
  g_fraction = fraction;
  g_fractions.push_back(fraction);
  ++g_between;
}

void frame_end(void*) {
  std::memcpy(g_frame, cyc_frame_argb(), sizeof g_frame);
  g_fraction = 0;
  if (g_work_ms > 0) SDL_Delay(Uint32(g_work_ms));
}

int event(void*, const void* events, int player) {
  const SDL_Event* e = static_cast<const SDL_Event*>(events);
  if (e && e->type == SDL_CONTROLLERAXISMOTION) {
    ++g_axis_events;
    g_axis_player = player;
  }
  return 0;
}

bool emulation_thread_exists() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return false;
  bool found = false;
  while (dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + d->d_name + "/comm";
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char name[64] = "";
      if (std::fgets(name, sizeof name, f) && std::strncmp(name, "nes-emulation", 13) == 0) found = true;
      std::fclose(f);
    }
  }
  closedir(dir);
  return found;
}

void cmd_probe(int32_t id, const char*) {
  std::string last = "[";
  const size_t from = g_fractions.size() > 8 ? g_fractions.size() - 8 : 0;
  for (size_t i = from; i < g_fractions.size(); ++i) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%.4f", i > from ? "," : "", g_fractions[i]);
    last += item;
  }
  last += "]";
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"between\":%llu,\"fractions\":%s,\"axis_events\":%llu,\"axis_player\":%d,\"thread\":%s", g_between,
                last.c_str(), g_axis_events, g_axis_player, emulation_thread_exists() ? "true" : "false");
  cyc_tcp_ok(id, fields);
}

void tcp_setup(void*) {
  cyc_tcp_register("probe", "in-between pictures, axis events, the emulation thread", cmd_probe);
}

// The game's own keys for its two game buttons and a controller button for the menu.
cyc_binding_profile make_profile() {
  cyc_binding_profile p{};
  p.name = "between-probe";
  p.title = "Between probe";
  p.l_key = "Q";
  p.r_key = "W";
  p.shortcut_pads[CYC_SHORTCUT_MENU] = "guide";
  return p;
}

cyc_extras make_table() {
  static const cyc_binding_profile profile = make_profile();
  cyc_extras x{};
  x.bindings_profile = &profile;
  x.picture = picture;
  x.frame_end = frame_end;
  x.event = event;
  x.tcp_setup = tcp_setup;
  const char* count = std::getenv("BETWEEN_PROBE_COUNT");
  x.between_count = count && *count ? int32_t(std::atoi(count)) : 240;
  x.between_picture = between_picture;
  x.between_enabled = 1;
  const char* work = std::getenv("BETWEEN_PROBE_WORK_MS");
  g_work_ms = work && *work ? std::atoi(work) : 0;
  return x;
}

}  // namespace

const cyc_extras* cyc_host_extras() {
  static const cyc_extras table = make_table();
  return &table;
}
