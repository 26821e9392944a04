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

// The mod runtime's own entry points (catalog, commit, registries, package files).
#include "mods/nes_mod.h"

// Queries of the runtime that later parts of it answer.
extern "C" {
const ZeltraLauncherCModProvider* nes_mod_runtime_launcher_provider_c();
int nes_mod_feature_present(const char* package_id, const char* feature_id);
int nes_mod_feature_selected(const char* package_id, const char* feature_id);
int nes_mod_option_value(const char* package_id, const char* feature, const char* option, char* buffer, unsigned size);
int nes_mod_get_option_int(const char* package_id, const char* feature, const char* option, int fallback);
}
