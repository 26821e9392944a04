// Machine state hashes and text dumps, compared across runs to find desyncs.
#pragma once

#include <cstdint>
#include <cstdio>

uint64_t cyc_mem_hash(uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_size, const uint8_t* oam,
                      const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_size, const uint8_t* cart_ram,
                      uint64_t cart_ram_size, const uint16_t* frame);
void cyc_mem_dump(FILE* file, uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_size,
                  const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_size,
                  const uint8_t* cart_ram, uint64_t cart_ram_size, const uint16_t* frame);

// Guest memory of the live machine.
uint64_t cyc_mem_state_hash();
void cyc_mem_state_dump(FILE* file);

// Hardware registers of the live machine (no cycle count, no RAM).
uint64_t cyc_hw_state_hash();
void cyc_hw_state_dump(FILE* file);
