// Machine snapshots: an in-memory copy of everything running 6502 code can change, taken and put
// back within the process (isolated mod calls, rewind). Unlike a save state a snapshot keeps the
// live pointers of the cartridge record and the run loop's flags, so a restore resumes exactly.
#pragma once

#include <cstddef>
#include <cstdint>

struct cyc_snapshot;

// Sized for the cartridge loaded now; null when an allocation fails.
cyc_snapshot* cyc_snapshot_new();
void cyc_snapshot_free(cyc_snapshot* snapshot);
void cyc_snapshot_take(cyc_snapshot* snapshot);
// May copy only the used part of the 128 KiB PRG-RAM area (boards 0, 1, 4 and 66).
void cyc_snapshot_take_isolated(cyc_snapshot* snapshot);
void cyc_snapshot_restore(cyc_snapshot* snapshot);
uint8_t* cyc_snapshot_cpu_ram(cyc_snapshot* snapshot);
uint8_t* cyc_snapshot_cart_ram(cyc_snapshot* snapshot, uint64_t* length);
// The PRG-RAM bytes the snapshot holds: 131072 after a full take.
uint64_t cyc_snapshot_prg_ram_bytes(const cyc_snapshot* snapshot);
