// Entry points and records of units that the bus and the processor sequences call, declared
// here until their own headers land (run profile, native intervals). Weak placeholders in
// pending_units.cpp do the least their units allow; the units' real definitions replace them
// at link time.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- run profile ----
void hr_start();
void hr_int_enter(int16_t vector);

// ---- native intervals ----
struct pending_native_interval {
  uint8_t* ram;
  uint8_t* prg_ram;
  uint8_t* code_watch;
  uint16_t window_size;  // bytes from $6000 on served directly
  uint16_t used;         // cycles run in the open interval; nonzero = open
  int32_t budget;
  uint16_t fetches;
  uint16_t last_addr;
  uint8_t last_data;
  uint8_t last_kind;     // 1 read, 2 write, 3 opcode fetch
  uint8_t last_driven;
  uint8_t enabled;
  uint8_t* gate;         // null, or the interrupt-disable flag while the IRQ line is up
  uint8_t* pages[8];
  uint8_t checked_rom;
};
extern pending_native_interval hw_native_interval;
bool hw_native_prepare();
void hw_native_flush();
void hw_native_end();
