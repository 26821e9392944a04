// A stand-in for translated code in the run loop: every instruction in program ROM runs
// as a translated chunk would run it, between hw_native_begin_checked_rom and
// hw_native_end, with the opcode and operand bytes compiled in and served through the
// native direct path, data in RAM deferred, everything else clocked.
#pragma once

#include <cstdint>

// Instructions per chunk call (0 = no translated code: the interpreter runs everything).
void native_driver_set(int instructions_per_chunk);

// Instead of chunks, every step (RAM code included) is one interpreted instruction wrapped
// in an interval: the interpreter's own direct paths for RAM and the stack.
void native_driver_interpret(bool on);
