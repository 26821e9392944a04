// launcher-window.ini beside the game's settings file: the launcher window's size in logical units.
#ifndef LAUNCHER_WINDOW_INI_H
#define LAUNCHER_WINDOW_INI_H

#include <stddef.h>
#include <stdint.h>

// A size value in 200..16384, or 0.
int32_t launcher_window_dimension(const char* text);
// The file's path for a settings file's path; 0 when there is none.
int32_t launcher_window_ini_path(const char* config_path, char* out, size_t size);
// Both sizes from the file, else 1100 by 880.
void launcher_window_ini_read(const char* path, int32_t* width, int32_t* height);
// Writes both sizes when each lies in 200..16384; 1 written, 0 not.
int32_t launcher_window_ini_write(const char* path, int32_t width, int32_t height);

#endif
