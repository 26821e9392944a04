// Run-loop state that power-on clears, until the run loop lands; its definition replaces
// the weak placeholder in pending_run.cpp.
#pragma once

#include <cstdint>

extern uint32_t cyc_ring_frame;  // frames run since power-on
