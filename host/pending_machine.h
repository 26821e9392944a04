// Machine-wide switches and session entry points the command line writes or calls; their owners
// define them, the weak definitions in pending_machine.cpp stand in until then.
#pragma once

#include <cstdint>
#include <cstdio>

extern uint8_t cyc_run_native;  // 0: every instruction on the interpreter
extern int cyc_ram_init;        // power-on RAM fill: 1 zeros, 2 ones, else the pattern

void cyc_sdl_option(const char* name, const char* value);
bool cyc_session_take_option(int argc, char** argv, int* index, int* missing_value);
void cyc_session_print_options(FILE* stream);

// Save regions: 0 the cartridge's battery RAM or EEPROM, 1 the Datach shared EEPROM.
uint32_t cyc_nvram_size(uint32_t region);
bool cyc_nvram_export(uint32_t region, uint8_t* buffer, uint32_t size);
bool cyc_nvram_import(uint32_t region, const uint8_t* bytes, uint32_t size);
