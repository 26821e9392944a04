// The boards' view of the machine: its cycle counter and the native interval's page pointers.
#include "hardware/board_common.h"

namespace cart {

namespace {
uint64_t machine_cycles;
uint8_t* native_pages[8];
}  // namespace

uint64_t& cpu_cycles() { return machine_cycles; }
uint8_t*& native_page_pointer(int page) { return native_pages[page & 7]; }

}  // namespace cart
