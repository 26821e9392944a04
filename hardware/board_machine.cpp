// The boards' view of the machine: its cycle counter and the native interval's page pointers.
// This file sees the machine's records but not the board record's header, so the two
// declarations of the board record never meet in one translation unit.
#include <cstdint>

#include "machine/hw_machine.h"
#include "machine/pending_units.h"

namespace cart {

uint64_t& cpu_cycles() { return hw.cycles; }
uint8_t*& native_page_pointer(int page) { return hw_native_interval.pages[page & 7]; }

}  // namespace cart
