/*
 * Weak definitions that give way to strong ones at link time; a lookup answers -1 and no hook is
 * ever due, so callers find nothing to run.
 */
#include "run/pending_translated.h"

__attribute__((weak)) void cyc_ramview_power_on() {}
__attribute__((weak)) int cyc_ramview_find(uint16_t) { return -1; }
__attribute__((weak)) void cyc_ramview_run(int) {}
__attribute__((weak)) void cyc_ramview_interp(uint16_t) {}
__attribute__((weak)) void cyc_ramview_frame_end() {}
__attribute__((weak)) uint64_t cyc_ramview_stats[8];

__attribute__((weak)) bool cyc_hooks_due(uint16_t) { return false; }
__attribute__((weak)) void cyc_hooks_fire(uint16_t) {}
__attribute__((weak)) void cyc_hooks_frame_end() {}
