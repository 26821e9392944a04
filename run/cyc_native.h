// The front door to translated banks: per PC and PRG mapping, is there translated code that
// may run, which variant, and is it still valid over a patched image. The tables are generated
// with the chunks (cyc_gen); the generic host has none, so nothing here ever runs code there.
#pragma once

#include <cstdint>

typedef void (*cyc_native_chunk)();

// One (bank, CPU slot) page: entry bitmap (bit n = page offset n is an instruction start that
// translated code may be entered at) and one chunk per 1 KiB block, null where there is none.
struct cyc_native_view {
  const uint8_t* bitmap;  // 512 bytes; null = no translation of this bank in this slot
  const cyc_native_chunk* chunks;
};

// An instruction at page offset $FFE/$FFF whose operand bytes lie in the next page.
struct cyc_native_cross {
  int32_t position;   // PRG position of the bytes in the next page
  uint8_t count;      // 0 = no record
  uint8_t next_page;  // the next CPU slot must hold bank + 1
  uint8_t expected[2];
};
static_assert(sizeof(cyc_native_cross) == 8);

// Everything one translation supplies. Views are indexed by 4 KiB bank x 8 + slot.
struct cyc_native_tables {
  const cyc_native_view* views;                  // 256, plain chunks
  const cyc_native_view* checked_views;          // 256, operands read from the live image
  const cyc_native_view* profile_views;          // 256, with the PC histogram
  const cyc_native_view* checked_profile_views;  // 256
  const cyc_native_cross* cross;                 // 256 x 2 (offsets $FFE, $FFF)
  const uint8_t* code_bytes;                     // 16,384 bytes: bit p = PRG byte p compiled in
  const uint64_t* guard_hash;                    // 128 blocks of 1 KiB
};

// The translation in force: the game build's own, set by the host at start-up; null = none.
extern const cyc_native_tables* cyc_native_active;

bool cyc_native_has(uint16_t address);
void cyc_native_run();
bool cyc_native_prg_guard_available();
bool cyc_native_prg_code_byte(uint32_t prg_offset);

// FNV-1a 64 over the code bytes of one 1 KiB PRG block (plus the two bytes after it, inside the
// bank), as the guard computes it; the generator records these values.
uint64_t cyc_native_block_hash(const uint8_t* prg, uint32_t prg_len, const uint8_t* code_bytes, uint32_t block);
