// Controls a host game hands the launcher instead of its own input and system settings: where
// player 1's input comes from, the systems the host can run, its sound switch; and the card of a
// controller port the game fixes.
#ifndef LNG_HOST_H
#define LNG_HOST_H

#include <stdint.h>

struct LauncherModel;
struct LauncherTheme;
struct LauncherFixedController;

// The host's input source record, exactly as the host stores it.
struct LauncherHostSource {
  int32_t kind;  // 1 keyboard, 3 none, 4 a named controller; 0 and 2 read as keyboard
  char pad_guid[33];
  char device_path[1025];
  char display_name[256];
  char reserved[6];  // the host's own
};
static_assert(sizeof(LauncherHostSource) == 1324, "the host's source record is 1,324 bytes");

// The record a host hands over; it stays valid until it is replaced or cleared.
struct LauncherHostControls {
  int32_t players;  // present only when above 0
  void* user;
  int32_t (*get_input)(void* user, LauncherHostSource* out);       // nonzero when filled
  int32_t (*set_input)(void* user, const LauncherHostSource* in);  // nonzero when accepted
  const char* note;                                                // optional, under the controller choice
  int32_t* sound_enabled;                                          // the host's sound switch; null = not offered
  int32_t system_count;
  const char* const* system_names;
  // Asks the host for a system's image; nonzero with a path in out when one was chosen.
  int32_t (*choose_system_image)(void* user, int32_t system, char* out, int32_t size);
};

void zeltra_launcher_set_host_controls(const void* record);
// The handed-over record when it is present (player count above 0), else null.
const LauncherHostControls* lng_host_controls();
// The same, only when both input callbacks are set.
const LauncherHostControls* lng_host_input_controls();
bool lng_host_lists_systems();

// The SDL game-controller path of a connected pad (by instance); tests replace the lookup, null
// restores SDL's.
typedef const char* (*LngPadPathFn)(int32_t instance);
void lng_set_pad_path_lookup(LngPadPathFn fn);

LauncherHostSource host_input();
const char* host_source_label();
bool host_selected_pad_live();
void draw_host_sources(LauncherModel* model);
void draw_host_controller_block(LauncherModel* model, const LauncherTheme* theme);
void draw_host_system(LauncherModel* model, const LauncherTheme* theme);
void draw_host_sound_row(const LauncherTheme* theme);

// Fixed controller card. What the record's state callback is told.
enum : int32_t {
  kFixedDeviceChosen = 0,  // value: the device index
  kFixedInputGain = 1,     // value: dB
  kFixedHidden = 2,        // the card is not on screen; value: the current device or 0
  kFixedMicTest = 3,       // value: 1 start, 0 stop
};
constexpr int32_t kFixedStateBytes = 648;
void draw_fixed_controller(const LauncherFixedController* record, const LauncherTheme* theme, float width);
// The frame loop's step for a card that is not on screen this frame.
void lng_fixed_controller_frame(const LauncherModel* model);
// Forgets the card's working state (a new record or a new run).
void lng_fixed_controller_reset();

#endif
