// File, save and folder pickers through the desktop's dialog helper (zenity, else kdialog), run with an
// argument vector, never a shell. try forms: 1 picked, 0 cancelled or refused, -1 a bad output buffer or
// an answer longer than it, LAUNCHER_PICK_NO_DIALOG when no dialog helper could run (the built-in browser
// takes over on either failure).
#ifndef LAUNCHER_PICKERS_H
#define LAUNCHER_PICKERS_H

#include <stddef.h>
#include <stdint.h>

#define LAUNCHER_PICK_NO_DIALOG (-2)

int32_t launcher_try_pick_file(const char* title, const char* const* patterns, int32_t count, const char* filter_label,
                               char* out, size_t size);
int32_t launcher_pick_file(const char* title, const char* const* patterns, int32_t count, const char* filter_label,
                           char* out, size_t size);
int32_t launcher_try_pick_save_file(const char* title, const char* const* patterns, int32_t count,
                                    const char* filter_description, char* out, size_t size);
int32_t launcher_pick_save_file(const char* title, const char* const* patterns, int32_t count,
                                const char* filter_description, char* out, size_t size);
// A file dialog with several filters (label and space-separated patterns, in order), starting in a folder
// with a proposed name. 1 picked, 0 cancelled, -1 no dialog or an answer longer than the output (failure 0)
// or a dialog that failed (failure a nonzero code).
struct LauncherPickFilter {
  const char* label;
  const char* patterns;
};
int32_t launcher_try_pick_with_filters(int32_t save, const char* title, const LauncherPickFilter* filters,
                                       int32_t filter_count, const char* folder, const char* name, char* out,
                                       size_t size, int32_t* failure);
int32_t launcher_try_pick_folder_in(const char* title, const char* start_folder, char* out, size_t size);
int32_t launcher_try_pick_folder(const char* title, char* out, size_t size);
int32_t launcher_pick_folder(const char* title, char* out, size_t size);
int32_t launcher_pick_rom(char* out, size_t size);
int32_t launcher_native_file_picker_available();
int32_t launcher_file_picker_selftest();

// The extension list of a pattern list (".nes, .fds"), whether it also accepts any file, and the
// open dialog's description built from it and a label.
int32_t launcher_picker_extension_list(const char* const* patterns, int32_t count, char* out, size_t size);
void launcher_picker_filter_description(const char* const* patterns, int32_t count, const char* label, char* out,
                                        size_t size);
int32_t launcher_picker_extension_accepted(const char* path, const char* const* patterns, int32_t count);

// The helper programs: null restores /usr/bin/zenity and /usr/bin/kdialog.
void launcher_picker_set_helpers(const char* zenity, const char* kdialog);

#endif
