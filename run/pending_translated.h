// Entry points of the RAM views and hook sites that the run loop calls. Until those
// units exist these are weak placeholders: no views, no hook sites.
#pragma once

#include <cstdint>

void cyc_ramview_power_on();
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int index);
void cyc_ramview_interp(uint16_t pc);
void cyc_ramview_frame_end();
extern uint64_t cyc_ramview_stats[];

bool cyc_hooks_due(uint16_t pc);
void cyc_hooks_fire(uint16_t pc);
void cyc_hooks_frame_end();
