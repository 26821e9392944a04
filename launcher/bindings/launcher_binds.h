// The binding dispatcher: the one door through which the controller page and the model change
// bindings. It routes by the profile id to the console's store, then rebuilds the label texts.
#ifndef LAUNCHER_BINDINGS_LAUNCHER_BINDS_H
#define LAUNCHER_BINDINGS_LAUNCHER_BINDS_H

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;

// The stores the dispatcher reaches. A null entry is a store this build does not carry: calls
// routed to it do nothing. Tests install recording fakes with launcher_binds_set_stores.
struct LauncherBindStores {
  // NES keyboard store.
  void (*nes_init)(const char* path);
  int32_t (*nes_get)(const char* path, int32_t player, int32_t button);
  void (*nes_set)(const char* path, int32_t player, int32_t button, int32_t code);
  void (*nes_reset)(const char* path, int32_t player);
  void (*nes_zapper_get)(const char* path, int32_t* mouse, int32_t* crosshair);
  void (*nes_zapper_set)(const char* path, int32_t mouse, int32_t crosshair);
  int32_t (*nes_camera_get)(const char* path, int32_t action);
  void (*nes_camera_set)(const char* path, int32_t action, int32_t code);
  void (*nes_camera_reset)(const char* path);
  // Generic keybinds store (generic button ids 0 a .. 11 right).
  void (*kb_init)(const char* path);
  int32_t (*kb_get)(int32_t player, int32_t button);
  void (*kb_set)(int32_t player, int32_t button, int32_t code);
  void (*kb_reset_player)(int32_t player);
  void (*kb_save)();
  // PlayStation keyboard store (players 0-based, slots 0 primary, 1 alternate).
  void (*psx_init)(const char* path);
  int32_t (*psx_get)(const char* path, int32_t player, int32_t button, int32_t slot);
  void (*psx_set)(const char* path, int32_t player, int32_t button, int32_t slot, int32_t code);
  void (*psx_reset)(const char* path, int32_t player);
  // PlayStation pad mapping in input.ini.
  void (*psx_pad_init)(const char* pad_path);
  void (*psx_pad_set)(const char* pad_path, const char* guid, int32_t button, int32_t type, int32_t index,
                      int32_t direction);
  void (*psx_pad_label)(const char* pad_path, const char* guid, int32_t button, char* out, size_t size);
  void (*psx_pad_reset)(const char* pad_path, const char* guid);
  void (*pad_remember)(const char* pad_path, const char* guid, const char* name);
  // N64 input.cfg (device 0 keyboard, 1 gamepad) and the N64 pad store.
  void (*n64_init)(const char* path);
  void (*n64_set)(const char* path, int32_t device, int32_t input, int32_t slot, int32_t kind, int32_t value);
  void (*n64_label)(const char* path, int32_t device, int32_t input, int32_t slot, char* out, size_t size);
  void (*n64_reset)(const char* path, int32_t device);
  void (*n64_pad_init)(const char* pad_path);
  void (*n64_pad_set)(const char* pad_path, const char* guid, int32_t input, int32_t type, int32_t index,
                      int32_t direction);
  void (*n64_pad_source)(const char* pad_path, const char* guid, int32_t input, char* out, size_t size);
  void (*n64_pad_reset)(const char* pad_path, const char* guid);
  void (*n64_pad_remember)(const char* pad_path, const char* guid, const char* name);
  void (*n64_pad_path)(const char* bindings_path, char* out, size_t size);
  // Daduzuv store (players 0-based).
  void (*dz_init)(const char* path);
  int32_t (*dz_get_key)(const char* path, int32_t player, int32_t button);
  void (*dz_set_key)(const char* path, int32_t player, int32_t button, int32_t code);
  void (*dz_get_pad)(const char* path, int32_t player, int32_t button, int32_t* type, int32_t* index,
                     int32_t* direction);
  void (*dz_set_pad)(const char* path, int32_t player, int32_t button, int32_t type, int32_t index, int32_t direction);
  void (*dz_reset)(const char* path, int32_t player);
  // Game Boy runtime_prefs.ini.
  void (*gb_init)(const char* path);
  int32_t (*gb_get)(const char* path, int32_t button, int32_t slot);
  void (*gb_set)(const char* path, int32_t button, int32_t slot, int32_t code);
  void (*gb_reset)(const char* path);
  // The gamepad mapping store with the GBA pad specification.
  void (*gba_pad_set)(const char* pad_path, const char* guid, int32_t input, int32_t type, int32_t index,
                      int32_t direction);
  void (*gba_pad_label)(const char* pad_path, const char* guid, int32_t input, char* out, size_t size);
  void (*gba_pad_reset)(const char* pad_path, const char* guid);
  void (*gba_pad_remember)(const char* pad_path, const char* guid, const char* name);
};

// The stores of this build, and a replacement table (null restores the built-in one).
const LauncherBindStores* launcher_binds_stores();
void launcher_binds_set_stores(const LauncherBindStores* stores);

// Loading (once per launcher run, after the model is opened).
void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);

// Keyboard binding slots per action of the model's console store (1 in host-bindings mode, where the
// settings record holds one code per action, and without a profile).
int32_t launcher_binds_slots_per_action(const LauncherModel* model);

// Routing (players 1..8).
void launcher_binds_set_button(LauncherModel* model, int32_t player, int32_t button, int32_t code);
void launcher_binds_set_button_slot(LauncherModel* model, int32_t player, int32_t button, int32_t slot, int32_t code);
void launcher_binds_set_pad_button(LauncherModel* model, int32_t player, int32_t button, int32_t type, int32_t index,
                                   int32_t direction);
void launcher_binds_set_pad_button_slot(LauncherModel* model, int32_t player, int32_t button, int32_t slot,
                                        int32_t type, int32_t index, int32_t direction);
void launcher_binds_set_field(LauncherModel* model, int32_t player, int32_t input, int32_t slot, int32_t kind,
                              int32_t code);
void launcher_binds_reset_player(LauncherModel* model, int32_t player);
void launcher_binds_refresh(LauncherModel* model);
void launcher_binds_set_zapper(int32_t mouse, int32_t crosshair);
void launcher_binds_set_camera(LauncherModel* model, int32_t action, int32_t code);
void launcher_binds_reset_camera(LauncherModel* model);
void launcher_binds_refresh_camera(LauncherModel* model);

// Labels, hotkeys and assist keys.
void reload_player_display(LauncherModel* model, int32_t player);
void launcher_binds_set_hotkey(LauncherModel* model, int32_t hotkey, int32_t key, int32_t modifiers);
void launcher_binds_set_assist_key(LauncherModel* model, int32_t row, int32_t code);

// Label texts: a key code ("(unbound)", "Mouse1".."Mouse5", SDL's scancode name) and a pad input.
void lb_key_label(int32_t code, char out[32]);
void lb_pad_label(int32_t type, int32_t index, int32_t direction, char out[32]);
void lb_snes_token_label(const char* token, char out[32]);

// The paths the dispatcher holds (the recorded ones, or the console's default file).
const char* launcher_binds_config_path();
const char* launcher_binds_bindings_path(const char* default_name);

extern const char* const kHotkeyKey[21];
extern const char* const kHotkeyDef[21];

#endif
