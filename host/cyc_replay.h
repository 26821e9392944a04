// The replay recorder of window sessions.
#pragma once

#include <cstddef>
#include <cstdint>

// Declares one recorder as free functions without a handle, so callers share it;
// host/cyc_session.cpp calls cyc_replay_mods_applied after its plugin activation step, on a mod
// start and on a reapply.
bool cyc_replay_init(const char* title);
void cyc_replay_set_config_path(const char* path);
void cyc_replay_set_policy(uint32_t word);
bool cyc_replay_mods_applied();
void cyc_replay_frame_begin(const uint8_t* first, const uint8_t* second, const uint8_t* third);
void cyc_replay_frame_end();
int cyc_replay_report(const uint32_t* pixels, int width, int height, const char* note, char* path, size_t size);
void cyc_replay_suspend(const char* reason);
bool cyc_replay_active();
const char* cyc_replay_path();
void cyc_replay_shutdown();
