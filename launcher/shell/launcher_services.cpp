/*
 * Holds the launcher's small process-wide helpers, each with its own static state. The assets
 * lookup keeps its last answer behind a mutex, the timing marks settle on the first call whether
 * they print, and the option parser edits argv in place and hands back a choice for the skip
 * decision. Screen texts pass through unchanged, with an optional observer seeing them first.
 */
#include "launcher/shell/launcher_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_assets_lock;
std::string g_assets_base;
std::string g_assets_result;
bool g_assets_cached = false;

char g_game_version[128];

int g_timing = -1;  // -1 undecided, 0 off, 1 on
double g_timing_start = 0;
double g_timing_prev = 0;

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

// Writes the assets folder to out and returns its length; failure gives 0 and an empty string,
// never a cut path. "/opt/game//" becomes "/opt/game/assets" if that is a directory, otherwise
// "/opt/game".
size_t launcher_assets_dir_resolve(const char* base, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!base || !*base) return 0;
  size_t len = strnlen(base, 4096);
  if (len > 4095) return 0;
  std::string result;
  {
    std::lock_guard<std::mutex> lock(g_assets_lock);
    // Only the last base is remembered, so an assets folder created later goes unnoticed until
    // another base has been asked for.
    if (g_assets_cached && g_assets_base == base) {
      result = g_assets_result;
    } else {
      std::string trimmed(base, len);
      while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
      result = trimmed;
      if (trimmed.size() + 8 <= 4095) {
        std::string assets = trimmed + "/assets";
        struct stat st;
        if (stat(assets.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) result = assets;
      }
      g_assets_base = base;
      g_assets_result = result;
      g_assets_cached = true;
    }
  }
  if (result.size() + 1 > size) return 0;
  memcpy(out, result.c_str(), result.size() + 1);
  return result.size();
}

void launcher_boot_timing_mark(const char* label) {
  // An unset or empty first variable falls back to the second; a value beginning with '0' turns
  // the marks off.
  if (g_timing < 0) {
    const char* v = getenv("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !*v) v = getenv("LNG_BOOT_TIMING");
    g_timing = (v && *v && v[0] != '0') ? 1 : 0;
    if (g_timing) {
      timespec res;
      if (clock_getres(CLOCK_MONOTONIC, &res) != 0) {
        g_timing = 0;
        return;
      }
      g_timing_start = g_timing_prev = now_ms();
    }
  }
  if (!g_timing) return;
  double t = now_ms();
  fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", t - g_timing_prev, t - g_timing_start,
          label && *label ? label : "?");
  fflush(stderr);
  g_timing_prev = t;
}

// Removes the launcher's own options and returns 2 for skip, 1 for show, 0 for neither; the last
// one wins. {"game", "--launcher", "x"} becomes {"game", "x"} with result 1. "--" and everything
// after it are kept.
int32_t zeltra_launcher_parse_cli_args(int* argc, char** argv) {
  if (!argc || !argv || *argc <= 0) return 0;
  int count = *argc;
  for (int i = 1; i < count; i++)
    if (!argv[i]) return 0;
  int32_t result = 0;
  int kept = 1;
  int i = 1;
  for (; i < count; i++) {
    const char* a = argv[i];
    if (strcmp(a, "--") == 0) break;
    if (strcmp(a, "--no-launcher") == 0 || strcmp(a, "--skip-launcher") == 0) {
      result = 2;
    } else if (strcmp(a, "--launcher") == 0) {
      result = 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  for (; i < count; i++) argv[kept++] = argv[i];
  // Needs the usual null slot after the last argument, since kept can equal the old count.
  argv[kept] = nullptr;
  *argc = kept;
  return result;
}

int32_t zeltra_launcher_cli_should_skip(int32_t option, int32_t skip_setting) {
  // An explicit option beats the setting: 2 skips, 1 shows, and 0 follows skip_setting.
  return option == 2 || (skip_setting && option != 1) ? 1 : 0;
}

void zeltra_launcher_set_game_version(const char* text) {
  if (!text) text = "";
  size_t n = strnlen(text, sizeof g_game_version - 1);
  memcpy(g_game_version, text, n);
  g_game_version[n] = 0;
}

const char* zeltra_launcher_get_game_version() { return g_game_version; }

const char* launcher_i18n_language() { return "en"; }

namespace {
void (*g_i18n_observer)(const char*) = nullptr;
}

void launcher_i18n_set_observer(void (*observer)(const char* text)) { g_i18n_observer = observer; }

const char* launcher_i18n_text(const char* text) {
  if (g_i18n_observer && text) g_i18n_observer(text);
  return text ? text : "";
}
