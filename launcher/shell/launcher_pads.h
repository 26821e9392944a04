// Up to eight SDL game controllers kept open for the launcher, reported once a frame.
#ifndef LAUNCHER_PADS_H
#define LAUNCHER_PADS_H

#include <stdint.h>

struct LauncherPadInfo {
  int32_t instance_id;
  char name[64];
  char guid[40];
  int32_t gyro_valid;
  float gyro_rate;
};

int32_t launcher_input_poll(LauncherPadInfo* pads, int32_t capacity, int32_t read_gyro);
uint32_t launcher_input_gamepad_button_mask(int32_t instance_id);
int32_t launcher_input_gamepad_at_rest(int32_t instance_id);
void launcher_input_shutdown();

#endif
