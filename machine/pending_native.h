// Native-interval counters that power-on clears, until native intervals land; their
// definitions replace the weak placeholders in pending_native.cpp.
#pragma once

#include <cstdint>

// The open native interval, as the machine core's placeholder lays it out.
struct pending_native_interval {
  uint8_t* ram;
  uint8_t* prg_ram;
  uint8_t* code_watch;
  uint16_t window_size;
  uint16_t used;  // cycles run in the open interval; nonzero = open
  int32_t budget;
  uint16_t fetches;
  uint16_t last_addr;
  uint8_t last_data;
  uint8_t last_kind;
  uint8_t last_driven;
  uint8_t enabled;
  uint8_t* gate;
  uint8_t* pages[8];
  uint8_t checked_rom;
};
extern pending_native_interval hw_native_interval;

extern uint64_t hw_native_interval_cycles;  // cycles run in intervals
extern uint64_t hw_native_interval_spans;   // intervals settled
