// Entry points of later subsystems that the session services call: render composition, the
// mod call statistics, the process log, the replay recorder and the mod package runtime. Until
// those land, the weak definitions in cyc_session_links.cpp stand in (no composition, no log, no
// recorder, and a mod runtime whose catalog cannot be opened and which selects nothing).
#pragma once

#include <cstddef>
#include <cstdint>

void cyc_render_frame_done();
void cyc_mod_frame_end();

void cyc_diagnostics_sync();
bool cyc_diagnostics_active();
void cyc_diagnostics_frame(uint64_t frame, uint64_t cycles, uint32_t pc);

bool cyc_replay_mods_applied();

struct ZeltraLauncherCModProvider;

extern "C" {
bool nes_mod_runtime_initialize_c(const char* mods_root, const char* game_id, const char* target_crc32);
bool nes_mod_runtime_commit_c(const char* image_path);
bool nes_mod_runtime_commit_netplay_c(const char* image_path);
void nes_mod_runtime_activate_plugins_c();
const char* nes_mod_runtime_last_error_c();
const ZeltraLauncherCModProvider* nes_mod_runtime_launcher_provider_c();
void nes_mod_runtime_free_blob_c(void* buffer);
}

bool nes_mod_register_activation_plugin(const char* id, void (*callback)());
bool nes_mod_register_reset_callback(void (*callback)());
bool nes_mod_feature_present(const char* package_id, const char* feature_id);
bool nes_mod_feature_selected(const char* package_id, const char* feature_id);
bool nes_mod_option_value(const char* package_id, const char* feature, const char* option, char* buffer, size_t size);
int nes_mod_get_option_int(const char* package_id, const char* feature, const char* option, int fallback);
void nes_mod_lock_feature(const char* package_id, const char* feature);
void nes_mod_set_local_only(const char* feature, int flag);
bool nes_mod_read_package_file(const char* package_id, const char* file_name, uint8_t** data, size_t* size);
