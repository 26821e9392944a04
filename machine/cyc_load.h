// Cartridge image loading, machine power-on and the PRG guard that tells translated code
// whether the program data was patched since load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/nes_cart_image.h"

// Loads an iNES / NES 2.0 image from memory and powers the board on: 1 on success, 0 when the
// image is refused (the previous cartridge then stays as it was). Prints nothing.
int cyc_load_ines(const uint8_t* data, size_t length);
// The same against an explicit known-dump table.
int cyc_load_ines_with(const uint8_t* data, size_t length, const nes_known_dump_table& table);

// Why the last refused load was refused (a short fixed text), or null after a success.
const char* cyc_load_refusal();

// The description of the image loaded last (valid after a successful load).
const nes_cart_description& cyc_loaded_description();

// Per-board ROM size limits beyond the common 64 MiB; 0 = no limit of its own.
struct cyc_board_limit {
  uint16_t mapper;
  uint8_t reserved[2];
  uint32_t max_prg;
  uint32_t max_chr;
};
const cyc_board_limit* cyc_board_limit_of(uint32_t mapper);

// PRG guard. The epoch is -1 once exhausted.
extern int64_t hw_prg_guard_epoch;
extern uint8_t prg_guard_exhausted;
extern uint8_t prg_guard_untracked;  // mask of patch kinds not tracked by the guard
extern uint8_t* prg_guard_reference;
extern uint64_t prg_guard_reference_len;

int64_t hw_prg_guard_write(uint8_t mask);
int64_t hw_prg_guard_load();
const uint8_t* hw_prg_guard_reference(uint64_t* length);
const uint8_t* hw_prg_guard_image(uint64_t* length);

// Power-on fill of the 2 KiB console RAM: 1 all 0x00, 2 all 0xFF, else the striped pattern.
extern int32_t cyc_ram_init;
// Counts successful loads, so values derived from the image know when it changed.
extern uint64_t cyc_load_count;
// Set once the machine has been powered on.
extern uint8_t cyc_powered;

// The byte that power-on puts at RAM address i for a given cyc_ram_init value.
uint8_t cyc_ram_init_byte(int32_t mode, uint32_t address);

// Powers the whole machine on; returns the result of the first sound-unit cycle.
int cyc_power_on(uint32_t alignment);
