// Weak placeholders: no run profile is collected.
#include "machine/pending_hr.h"

__attribute__((weak)) uint8_t hr_pc_active = 0;
__attribute__((weak)) void hr_fetch_pc(uint16_t) {}
__attribute__((weak)) void hr_int_leave() {}
