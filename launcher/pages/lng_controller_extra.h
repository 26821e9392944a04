// The controller page's blocks for other consoles' profiles: named pad profiles, pak, mouse and
// motion, the PlayStation binding tables, keyboard profiles and the fast-forward rows.
#ifndef LNG_CONTROLLER_EXTRA_H
#define LNG_CONTROLLER_EXTRA_H

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherTheme;

// "psx", or "ps2" when its profile asks for the PlayStation tables.
bool psx_tables_apply(const LauncherModel* model);

// The source block's rows that save, rename and forget the chosen pad ("snes", "n64", "psx").
void draw_pad_profile_rows(LauncherModel* model, const LauncherTheme* theme, int32_t player);
void draw_pak_block(LauncherModel* model, const LauncherTheme* theme, int32_t player);
void draw_mouse_block(LauncherModel* model, const LauncherTheme* theme, int32_t player);
void draw_motion_block(LauncherModel* model, const LauncherTheme* theme, int32_t player);
// The motion meter's output for a sensor rate (rad/s) and the sensitivity.
float gyro_output(float rate, float sensitivity);

// The PlayStation gamepad table (Gamepad source with a GUID) or keyboard table.
void draw_psx_binds_block(LauncherModel* model, const LauncherTheme* theme, int32_t player);
extern const int32_t kPsxGamepadBindOrder[24];
const char* psx_action_label(const LauncherModel* model, int32_t action);
// Whether the key label of (action, slot) is used by another of the player's 48 slots; the other
// actions' labels are joined by ", " into out (at most 159 characters).
bool psx_key_also_bound(const LauncherModel* model, int32_t player, int32_t action, int32_t slot, char* out,
                        size_t size);

// Keyboard profiles.
void draw_kb_profile_row(LauncherModel* model, const LauncherTheme* theme, int32_t player);
void draw_kb_load_file_button(LauncherModel* model, int32_t player);
void draw_kb_profile_notes(const LauncherTheme* theme);
// Sets the note for a service result and returns its text.
const char* kb_profile_note(int32_t result, const char* done_text, const char* name);
void kb_profile_read(LauncherModel* model, int32_t player);
// Forgets the page's profile state, open dialogs and notes (a new launcher run, tests).
void kb_profiles_forget();

// The fast-forward rows of the shortcut block, when the speed divisor is above 1.
void draw_fast_forward_rows(LauncherModel* model, const LauncherTheme* theme);
// The stored speed for a typed value: clamped to the game's range, times the divisor, rounded.
int32_t ff_speed_for(const LauncherModel* model, double value);

#endif
