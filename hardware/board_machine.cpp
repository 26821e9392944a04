// The boards' view of the machine: its cycle counter and the native interval's page pointers.
#include <cstdint>

#include "hardware/board_common.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

namespace cart {

uint64_t& cpu_cycles() { return hw.cycles; }
uint8_t*& native_page_pointer(int page) { return hw_native_interval.pages[page & 7]; }

}  // namespace cart
