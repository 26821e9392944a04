/*
 * Keeps the launcher's window size in a small text file. launcher_window_ini_path derives the
 * file's place from the settings path, and reading and writing hold sizes to the same limits
 * through in_range. Reading yields a usable size even when the file is missing or holds bad
 * values.
 */
#include "launcher/shell/launcher_window_ini.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/atomic_file.h"

namespace {

bool in_range(long long v) { return v >= 200 && v <= 16384; }

}  // namespace

int32_t launcher_window_dimension(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so an ERANGE left
  // from earlier would reject a good number.
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return 0;
  // strtoll accepts leading white space of every kind; only blanks may come before the number.
  for (const char* p = text; p < end && !(*p >= '0' && *p <= '9') && *p != '+' && *p != '-'; p++)
    if (*p != ' ' && *p != '\t') return 0;
  for (const char* p = end; *p; p++)
    if (*p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') return 0;
  return in_range(v) ? (int32_t)v : 0;
}

int32_t launcher_window_ini_path(const char* config_path, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!config_path || !*config_path) return 0;
  const char* slash = strrchr(config_path, '/');
  const char* back = strrchr(config_path, '\\');
  const char* sep = slash > back ? slash : back;
  // The separator is kept: "cfg/game.ini" gives 4 and the path "cfg/launcher-window.ini", while a
  // bare file name gives 0.
  size_t folder = sep ? (size_t)(sep - config_path + 1) : 0;
  if (folder > 1004) return 0;
  int n = snprintf(out, size, "%.*slauncher-window.ini", (int)folder, config_path);
  if (n < 0 || (size_t)n >= size) {
    // A cut-off path could name another file, so it is emptied.
    out[0] = 0;
    return 0;
  }
  return 1;
}

void launcher_window_ini_read(const char* path, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  // Only a regular file (or a link to one): a pipe there would hold the launcher's start waiting for a writer.
  FILE* f = path && *path ? zeltra_input_open_regular(path, "rb") : nullptr;
  if (f) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      if (strncmp(line, "logical_width=", 14) == 0) w = launcher_window_dimension(line + 14);
      if (strncmp(line, "logical_height=", 15) == 0) h = launcher_window_dimension(line + 15);
    }
    fclose(f);
  }
  // One missing or bad size discards both, so a stored width is not paired with a default height.
  if (w == 0 || h == 0) {
    w = 1100;
    h = 880;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32_t launcher_window_ini_write(const char* path, int32_t width, int32_t height) {
  if (!path || !*path || !in_range(width) || !in_range(height)) return 0;
  char text[128];
  int n = snprintf(text, sizeof text,
                   "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", width, height);
  return zeltra_atomic_file_store_output(path, text, (uint64_t)n, 0) ? 1 : 0;
}
