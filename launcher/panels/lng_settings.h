// The settings panels (video with its shader row, audio, system), the controller page, the player
// card, the shortcut editor and hotkeys, and the binding capture that turns SDL events into codes.
#ifndef LNG_SETTINGS_H
#define LNG_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "launcher/shell/launcher_pads.h"

struct LauncherModel;
struct LauncherTheme;
union SDL_Event;

// Connected pads as the frame loop polled them this frame; tests set their own list.
const LauncherPadInfo* lng_connected_pads(int32_t* count);
void lng_set_connected_pads(const LauncherPadInfo* pads, int32_t count);

// Binding capture. The binding-service and pad-state calls go through a table so tests can record
// them; null restores the real ones.
struct LngCaptureOps {
  uint32_t (*button_mask)(int32_t instance);
  int32_t (*at_rest)(int32_t instance);
  void (*set_button)(LauncherModel*, int32_t player, int32_t button, int32_t code);
  void (*set_button_slot)(LauncherModel*, int32_t player, int32_t button, int32_t slot, int32_t code);
  void (*set_pad_button_slot)(LauncherModel*, int32_t player, int32_t button, int32_t slot, int32_t kind, int32_t index,
                              int32_t direction);
  void (*set_field)(LauncherModel*, int32_t player, int32_t input, int32_t slot, int32_t kind, int32_t code);
  void (*set_camera)(LauncherModel*, int32_t action, int32_t code);
  void (*set_hotkey)(LauncherModel*, int32_t hotkey, int32_t key, int32_t modifiers);
  void (*set_assist_key)(LauncherModel*, int32_t row, int32_t code);
};
void lng_set_capture_ops(const LngCaptureOps* ops);
bool try_capture(LauncherModel* model, const SDL_Event& event);
int32_t selected_capture_pad_instance(const LauncherModel* model);
// The capture's waiting-for-release state (set when a capture starts while the pad is held).
void capture_wait_for_release(LauncherModel* model, bool on);
// Once a frame on the PlayStation profile: a d-pad target of a running pad capture takes its d-pad button
// when the chosen pad holds it (after the pad was released, when the capture waits for that).
void capture_psx_button_mask(LauncherModel* model);
bool capture_waiting_for_release(const LauncherModel* model);
// True once after Escape ended a capture (then cleared).
bool capture_escape_seen();

// Controller page, its source list and the shortcut editor.
void draw_controller_config_view(LauncherModel* model, const LauncherTheme* theme);
void draw_source_selectables(LauncherModel* model, int32_t player);
void draw_assist_pad_chord_hint(LauncherModel* model, const LauncherTheme* theme);
// The shortcut editor: assist controls, controller-only shortcuts or host shortcuts, by the model's flags.
void draw_assist_binding_editor(LauncherModel* model, const LauncherTheme* theme, const char* table_id);
void draw_input_controls(LauncherModel* model, const LauncherTheme* theme);
// Whether the video and audio panels show any of their optional rows (else the settings frame gives them
// fixed-height columns).
bool video_optional_rows(const LauncherModel* model);
bool audio_optional_rows(const LauncherModel* model);
// The audio panel's output devices; null names go back to the system's list (tests set their own).
void lng_set_audio_devices(const char* const* names, int32_t count);
// The Assist Tools page (view 5).
void draw_assist_page(LauncherModel* model, const LauncherTheme* theme);

// Code texts.
void settings_key_label(int32_t code, char* out, size_t size);
const char* settings_pad_button_label(int32_t button);
void settings_pad_label(int32_t code, char* out, size_t size);

// Pad modes of the player card's "Type" row.
struct PadModeOpt {
  int32_t id;
  const char* label;
};
int32_t pad_mode_options(const LauncherModel* model, PadModeOpt out[8]);
// Whether the card shows the "Type" row at all (only a profile's own list or the "psx" profile).
bool pad_mode_row_shown(const LauncherModel* model);

// The deadzone slider's upper end for a stored value.
int32_t deadzone_slider_max(int32_t stored);

// Hotkeys: for each visible hotkey, the first other visible one with the same non-empty label, or -1.
void hotkey_duplicates(const char (*labels)[32], const bool* visible, int32_t count, int32_t* first_other);
bool assist_pad_column_available(const LauncherModel* model);

// Shader presets.
struct ShaderPresetEntry {
  std::string name;
  std::string path;
};
extern std::vector<ShaderPresetEntry> g_shader_presets;
// The folder the presets are read from (resolved once; tests point it elsewhere).
const std::string& shader_folder();
void lng_set_shader_folder(const char* folder);
void refresh_shader_presets();
bool shader_path_matches(const std::string& preset, const char* stored);
// The display name of a path relative to the shader folder ("crt/royale-fast.glslp" → "Crt Royale Fast").
std::string shader_display_name(const std::string& relative);
// What the row stores for a chosen preset.
std::string shader_stored_path(const LauncherModel* model, const ShaderPresetEntry& preset);
void draw_shader_row(LauncherModel* model, const LauncherTheme* theme, float width);

// Audio buffer slider: the step for a value, and the caption's word.
int32_t audio_buffer_step(int32_t ms);
const char* audio_buffer_word(int32_t ms);
bool draw_audio_buffer_slider(const char* id, int32_t* ms);

// Video: the window scale label shown for a stored scale; the width of a cycling setting's button.
const char* video_scale_label(int32_t scale);
typedef void (*LauncherCycleOp)(LauncherModel* model);
typedef const char* (*LauncherLabelOp)(const LauncherModel* model);
float settings_cycle_w(LauncherModel* model, const char* label, const LauncherTheme* theme, LauncherCycleOp cycle,
                       LauncherLabelOp label_of);
void draw_display_controls(LauncherModel* model, const LauncherTheme* theme);
void draw_audio_controls(LauncherModel* model, const LauncherTheme* theme);
void draw_audio_buffer_setting(LauncherModel* model, const LauncherTheme* theme);

#endif
