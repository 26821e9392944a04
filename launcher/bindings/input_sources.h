// Player input sources, pad modes, mouse, gyro and Zapper settings, and the binding capture state of
// the controller page. Players are 0..7 and clamped.
#ifndef LAUNCHER_BINDINGS_INPUT_SOURCES_H
#define LAUNCHER_BINDINGS_INPUT_SOURCES_H

#include <stdint.h>

// Declares the calls that change or query the controller page's input settings on a LauncherModel,
// which is passed by pointer so the header needs no more than its name. Queries take a const model
// and answer with int32_t, while setters and toggles take a mutable one. Capture is split into
// begin, set-captured and cancel calls, so its state has to live in the model between them. Seats
// count from 0 by the note above, but the page calls in kb_adapter.cpp accept players from 1, so
// add one before passing a seat there.
struct LauncherModel;

void launcher_model_set_source(LauncherModel* model, int32_t player, int32_t source, int32_t pad_instance,
                               const char* pad_name, const char* pad_guid);
// Takes the same source and pad arguments as launcher_model_set_source but no player, so the
// caller does not choose the seat.
void launcher_model_set_primary_source(LauncherModel* model, int32_t source, int32_t pad_instance, const char* pad_name,
                                       const char* pad_guid);
void launcher_model_cycle_player_src(LauncherModel* model, int32_t player);
void launcher_model_set_mouse_source(LauncherModel* model, int32_t on);
// Takes no model, so a source number can be tested before it is given to a player.
int32_t launcher_model_source_is_pointer(int32_t source);
int32_t launcher_model_mouse_source_available(const LauncherModel* model);
int32_t launcher_model_guncon_source_available(const LauncherModel* model);
int32_t launcher_model_negcon_mode_available(const LauncherModel* model);
int32_t launcher_model_mouse_pair_available(const LauncherModel* model);
int32_t launcher_model_mouse_pair_port(const LauncherModel* model);
int32_t launcher_model_mouse_pair_pad_seat(const LauncherModel* model);
void launcher_model_set_mouse_pair_port(LauncherModel* model, int32_t port);
void launcher_model_set_pad_mode(LauncherModel* model, int32_t player, int32_t mode);
int32_t launcher_model_active_button_count(const LauncherModel* model, int32_t player);
void launcher_model_set_deadzone(LauncherModel* model, int32_t player, int32_t percent);
// Returns a value like the queries but takes a mutable model, so do not treat it as read-only.
int32_t launcher_model_deadzone_delta(LauncherModel* model, int32_t player, int32_t delta);
void launcher_model_set_mouse_sensitivity(LauncherModel* model, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel* model);
void launcher_model_toggle_mouse_invert_y(LauncherModel* model);
void launcher_model_set_mouse_bind(LauncherModel* model, int32_t button, int32_t input);
void launcher_model_set_gyro_sensitivity(LauncherModel* model, float value);
void launcher_model_toggle_zapper_mouse(LauncherModel* model);
void launcher_model_toggle_zapper_crosshair(LauncherModel* model);
void swap_seats_0_1(LauncherModel* model);

int32_t launcher_model_begin_capture(LauncherModel* model, int32_t button);
// The extra slot matters where a button holds two keys, as with the gb, gbc and n64 adapters.
int32_t launcher_model_begin_capture_slot(LauncherModel* model, int32_t button, int32_t slot);
int32_t launcher_model_begin_pad_capture(LauncherModel* model, int32_t button);
void launcher_model_begin_map_all(LauncherModel* model);
void launcher_model_map_all_advance(LauncherModel* model);
void launcher_model_begin_assist_capture(LauncherModel* model, int32_t action, int32_t pad);
void launcher_model_begin_hk_capture(LauncherModel* model, int32_t hotkey);
void launcher_model_begin_camera_capture(LauncherModel* model, int32_t action);
void launcher_model_set_captured_key(LauncherModel* model, int32_t code);
void launcher_model_set_captured_pad(LauncherModel* model, int32_t code);
int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* model, int32_t action, int32_t button);
void launcher_model_cancel_capture(LauncherModel* model);
void launcher_model_cancel_hk_capture(LauncherModel* model);
void launcher_model_cancel_camera_capture(LauncherModel* model);
void launcher_model_reset_player_bindings(LauncherModel* model, int32_t player);
void launcher_model_reset_assist_bindings(LauncherModel* model);

#endif
