// Entry points of subsystems that are not in this build yet: diagnostics, video modes and the
// game window.
// Their weak definitions in pending_session.cpp do the least a run needs and are replaced by the
// real ones as those subsystems land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/cyc_path_report.h"

void cyc_diagnostics_startup();
void cyc_diagnostics_exit(int status);
void cyc_diagnostics_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cyc_diagnostics_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

void cyc_video_window_resized(int width, int height);
bool cyc_video_restore(int mode, int width, int drawable_width, int drawable_height);

// Takes the launcher's own options (--launcher, --no-launcher, --skip-launcher) out of the arguments.
int cyc_sdl_launcher_options(int* argc, char** argv);
int cyc_sdl_prelaunch(const char** image_path, const char* fds_bios, int16_t* fds_mode, const char** fds_bios_out);
int cyc_sdl_main(const char* title, int scale);
bool cyc_sdl_error_box(const char* title, const char* text);
void cyc_sdl_present_out(const char* path, int every);
void cyc_sdl_image_path(const char* path);
