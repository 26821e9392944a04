#include "window/cyc_affinity.h"

// Threads stay where the scheduler puts them.
void cyc_affinity_pin(int) {}
