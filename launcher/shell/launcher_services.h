// Small services of the launcher: its assets folder, start-up timing marks, its own command-line options,
// the game-version text of its header and the hook every screen text passes through.
#ifndef LAUNCHER_SERVICES_H
#define LAUNCHER_SERVICES_H

#include <stddef.h>
#include <stdint.h>

size_t launcher_assets_dir_resolve(const char* base, char* out, size_t size);
void launcher_boot_timing_mark(const char* label);
int32_t zeltra_launcher_parse_cli_args(int* argc, char** argv);
int32_t zeltra_launcher_cli_should_skip(int32_t option, int32_t skip_setting);
void zeltra_launcher_set_game_version(const char* text);
const char* zeltra_launcher_get_game_version();
const char* launcher_i18n_language();
const char* launcher_i18n_text(const char* text);
// Test seam: sees every text that passes through launcher_i18n_text (null removes it).
void launcher_i18n_set_observer(void (*observer)(const char* text));

#endif
