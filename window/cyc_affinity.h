// Thread-affinity hook: the main thread calls it with 0, the emulation thread with 1.
#pragma once

void cyc_affinity_pin(int which);
