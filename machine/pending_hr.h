// Run-profile entry points the interpreter calls, declared here until the
// run-profile report lands; weak placeholders in pending_hr.cpp.
#pragma once

#include <cstdint>

extern uint8_t hr_pc_active;  // the PC histogram is collecting
void hr_fetch_pc(uint16_t pc);
void hr_int_leave();
