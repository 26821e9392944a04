// Hook sites: declared routine entries of the game at which function-entry plugins run
// instead of (or before) the routine, after the routine's code bytes are checked.
#pragma once

#include <cstdint>

struct cyc_native_hook_site;

struct cyc_hook_stats {
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

constexpr int cyc_hooks_max_plugins = 8;  // plugins bound to one site

// Binds every registered plugin to the descriptor's sites (host side); false on a conflict,
// which disarms every site.
bool cyc_hooks_validate();
// The same against a given site table, which stays in use until the next validation.
bool cyc_hooks_validate_sites(const cyc_native_hook_site* sites, uint32_t count);

bool cyc_hooks_due(uint16_t pc);
// A declared site starts at pc (whether or not it is due now).
bool cyc_hooks_site_at(uint16_t pc);
void cyc_hooks_fire(uint16_t pc);
void cyc_hooks_suspend(bool suspended);
void cyc_hooks_frame_end();
// index < 0: the totals; a site index: that site; otherwise zeros.
void cyc_hooks_stats(int index, cyc_hook_stats* out);
