/*
 * Keeps SDL controllers open in a fixed table of eight slots, keyed by joystick instance id. Each
 * poll lists the connected pads, opens new ones, switches their gyro on or off and closes those no
 * longer listed. The button and rest queries only look in that table, so a pad must have been
 * opened by a poll before they can read it.
 */
#include "launcher/shell/launcher_pads.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>

namespace {

// A slot is free when controller is null; gyro is 1 only while this code has the sensor switched
// on.
struct Slot {
  int32_t instance_id;
  SDL_GameController* controller;
  int32_t gyro;
};
Slot g_slots[8];

Slot* slot_of(int32_t id) {
  for (Slot& s : g_slots)
    if (s.controller && s.instance_id == id) return &s;
  return nullptr;
}

void release(Slot& s) {
  if (s.gyro) SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(s.controller);
  s = Slot{};
}

}  // namespace

int32_t launcher_input_poll(LauncherPadInfo* pads, int32_t capacity, int32_t read_gyro) {
  if (!pads || capacity < 1) return 0;
  if (capacity > 8) capacity = 8;
  memset(pads, 0, sizeof *pads * (size_t)capacity);
  int32_t count = 0;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n && count < capacity; i++) {
    if (!SDL_IsGameController(i)) continue;
    // The loop index shifts as devices come and go, so slots are matched by the instance id, which
    // stays fixed while a pad is connected.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0) continue;
    LauncherPadInfo& p = pads[count];
    p.instance_id = id;
    const char* name = SDL_GameControllerNameForIndex(i);
    snprintf(p.name, sizeof p.name, "%s", name && *name ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), p.guid, sizeof p.guid);
    Slot* s = slot_of(id);
    // With no free slot or a failed open, s stays null and the pad is still reported, without gyro
    // data; a later poll tries again.
    if (!s) {
      for (Slot& free_slot : g_slots)
        if (!free_slot.controller) {
          s = &free_slot;
          break;
        }
      if (s) {
        s->controller = SDL_GameControllerOpen(i);
        s->instance_id = id;
        s->gyro = 0;
        if (s->controller) {
          char* mapping = SDL_GameControllerMapping(s->controller);
          fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", (unsigned)id,
                  p.name[0] ? p.name : "Gamepad", p.guid[0] ? p.guid : "unknown", mapping ? mapping : "");
          SDL_free(mapping);
        } else {
          s = nullptr;
        }
      }
    }
    if (s && read_gyro) {
      if (!s->gyro) {
        if (SDL_GameControllerHasSensor(s->controller, SDL_SENSOR_GYRO) &&
            SDL_GameControllerSetSensorEnabled(s->controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
          s->gyro = 1;
      }
      float data[3];
      if (s->gyro && SDL_GameControllerGetSensorData(s->controller, SDL_SENSOR_GYRO, data, 3) == 0) {
        p.gyro_valid = 1;
        p.gyro_rate = data[2];
      }
    } else if (s && s->gyro) {
      SDL_GameControllerSetSensorEnabled(s->controller, SDL_SENSOR_GYRO, SDL_FALSE);
      s->gyro = 0;
    }
    count++;
  }
  // Anything open but absent from this poll's list is closed, including a connected pad that a
  // small capacity left out.
  for (Slot& s : g_slots) {
    if (!s.controller) continue;
    bool seen = false;
    for (int32_t k = 0; k < count; k++) seen = seen || pads[k].instance_id == s.instance_id;
    if (!seen) release(s);
  }
  return count;
}

// Bit b stands for SDL button b, so B (1) with Start (6) gives 2 + 64 = 66.
uint32_t launcher_input_gamepad_button_mask(int32_t id) {
  Slot* s = slot_of(id);
  if (!s) return 0;
  uint32_t mask = 0;
  for (int b = 0; b <= 20; b++)
    if (SDL_GameControllerGetButton(s->controller, (SDL_GameControllerButton)b)) mask |= 1u << b;
  return mask;
}

// An id without an open slot counts as at rest; otherwise a held button or one of six axes beyond
// 7999 either way denies it.
int32_t launcher_input_gamepad_at_rest(int32_t id) {
  Slot* s = slot_of(id);
  if (!s) return 1;
  if (launcher_input_gamepad_button_mask(id)) return 0;
  for (int a = 0; a < 6; a++) {
    int v = SDL_GameControllerGetAxis(s->controller, (SDL_GameControllerAxis)a);
    if (v < -7999 || v > 7999) return 0;
  }
  return 1;
}

void launcher_input_shutdown() {
  for (Slot& s : g_slots)
    if (s.controller) release(s);
}
