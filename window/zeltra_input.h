// Shared input library: players attached to the keyboard and game controllers, reconnection of
// unplugged controllers by port path or model guid, per-frame button masks from binding codes,
// and the capture helpers of a binding editor. Knows nothing of the window library.
//
// Binding codes: 1..32 a button (code - 1 is its bit), 100..111 an axis direction (axis
// (code - 100) / 2, odd codes positive), above 1000 a chord (every bit of code - 1000 held);
// 0 unbound; 33..99 and 112..1000 are never held.
#ifndef ZELTRA_INPUT_H
#define ZELTRA_INPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZI_MAX_PLAYERS = 8, ZI_MAX_DEVICES = 8, ZI_MAX_BUTTONS = 24, ZI_KEYS = 512 };

typedef struct zi_device {
  int32_t id;
  uint32_t buttons;
  char name[64];
  char guid[40];
  char path[128];
  int16_t axes[6];
  uint8_t extra[8];
} zi_device;

typedef struct zi_player {
  uint32_t mode;  // bit 0 keyboard, bit 1 game controller
  uint32_t dead_zone;
  int32_t pad_codes[ZI_MAX_BUTTONS];
  uint16_t key_codes[ZI_MAX_BUTTONS];
  char guid[40];
  char path[128];
  char name[64];
  int32_t name_kept;
} zi_player;

typedef struct zi_input zi_input;

// Called with a proposed copy of all player records before assign or configure commits;
// returning 0 vetoes the change.
typedef int (*zi_change_hook)(void* user, const zi_player* proposed, uint32_t count);

zi_input* zi_create(uint32_t players, uint32_t buttons, zi_change_hook hook, void* user);
void zi_destroy(zi_input* zi);
void zi_update(zi_input* zi, const zi_device* devices, uint64_t count, const uint8_t* keyboard, uint64_t keyboard_len);
uint64_t zi_devices(const zi_input* zi, zi_device* out, uint64_t max);
int zi_device_label(const zi_input* zi, int32_t id, char* buf, uint64_t size);
int zi_assign(zi_input* zi, uint32_t player, uint32_t mode, int32_t device_id);
int zi_configure(zi_input* zi, uint32_t player, const zi_player* record);
int zi_get_player(const zi_input* zi, uint32_t player, zi_player* out);
int zi_restore(zi_input* zi, const zi_player* records, uint64_t count);
int zi_connected(const zi_input* zi, uint32_t player);
const char* zi_player_label(const zi_input* zi, uint32_t player);
int zi_binding_held(const zi_device* sample, uint32_t code, int32_t threshold);
uint32_t zi_sample(const zi_input* zi, uint32_t player);
void zi_gameplay_blocked(zi_input* zi, int32_t flag);
int zi_at_rest(const zi_input* zi, uint32_t player);
int zi_capture_begin(zi_input* zi, uint32_t player);
uint32_t zi_capture_poll(zi_input* zi, uint32_t player);

#ifdef __cplusplus
}
#endif

#endif
