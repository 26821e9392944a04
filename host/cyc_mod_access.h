// The register and memory accessors of the mod call interface that cheats and frame reports use:
// the live CPU registers, side-effect-free peeks and direct pokes of console memory.
#pragma once

#include <cstdint>

struct cyc_mod_registers {
  uint8_t a, x, y, s;
  uint8_t p;  // 6502 bit order; on output bit 5 set, bit 4 clear
  uint8_t reserved;
  uint16_t pc;  // output only
};

void cyc_mod_regs(cyc_mod_registers* out);
// A, X, Y, S and the flags; PC is not changed.
void cyc_mod_set_regs(const cyc_mod_registers* in);

uint8_t cyc_mod_peek(uint16_t address);
bool cyc_mod_peek_ok(uint16_t address, uint8_t* out);
// CPU RAM (mirrored), and cartridge RAM at $6000-$7FFF ($6000-$DFFF on the disk system's board).
bool cyc_mod_poke(uint16_t address, uint8_t value);
