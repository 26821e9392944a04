// Helpers shared by the board files: page-table writes and the per-board entry points
// the framework's dispatch calls.
#pragma once

#include <cstdint>

#include "hardware/hw_mapper.h"

namespace cart {

// The machine's CPU cycle counter (read by MMC1's write filter, swapped by picture_addr).
uint64_t& cpu_cycles();
// The open native interval's page pointer for CPU page `page` ($8000 + page x $1000).
uint8_t*& native_page_pointer(int page);

// Writes one CPU page entry and the matching native-interval page pointer.
void set_prg_page(int page, int32_t entry);

inline uint32_t prg_mask() { return hw_cart.prg_pages ? hw_cart.prg_pages - 1 : 0; }
inline uint32_t chr_mask() { return hw_cart.chr_pages ? hw_cart.chr_pages - 1 : 0; }

// 4 KiB ROM page `bank` at CPU page `page` (0-7 for $8000-$FFFF).
inline void map_prg4(int page, uint32_t bank) { set_prg_page(page, static_cast<int32_t>((bank & prg_mask()) << 12)); }
// 8 KiB bank into 8 KiB slot (slot & 3) of $8000-$FFFF.
inline void map_prg8(int slot, uint32_t bank) {
  const int p = (slot & 3) * 2;
  map_prg4(p, bank * 2);
  map_prg4(p + 1, bank * 2 + 1);
}
// 16 KiB bank at $8000 (half 0) or $C000 (half 1).
inline void map_prg16(int half, uint32_t bank) {
  map_prg8(half * 2, bank * 2);
  map_prg8(half * 2 + 1, bank * 2 + 1);
}
inline void map_prg32(uint32_t bank) {
  map_prg16(0, bank * 2);
  map_prg16(1, bank * 2 + 1);
}
// 8 KiB of PRG RAM at byte offset `ram_offset` into 8 KiB slot (slot & 3).
void map_prg_ram8(int slot, uint32_t ram_offset);

// 1 KiB CHR page `bank` at PPU page `page` (0-7).
inline void map_chr1(int page, uint32_t bank) { hw_cart.chr_off[page & 7] = (bank & chr_mask()) << 10; }
inline void map_chr2(int page, uint32_t bank) {
  map_chr1(page, bank * 2);
  map_chr1(page + 1, bank * 2 + 1);
}
inline void map_chr4(int page, uint32_t bank) {
  map_chr2(page, bank * 2);
  map_chr2(page + 2, bank * 2 + 1);
}
inline void map_chr8(uint32_t bank) {
  map_chr4(0, bank * 2);
  map_chr4(4, bank * 2 + 1);
}

// Bus conflict: the value the ROM drives at the written address, ANDed in.
uint8_t prg_rom_byte(uint16_t address);

// MMC1 / MMC1A (1, 155)
void mmc1_reset();
void mmc1_apply();
void mmc1_write(uint16_t address, uint8_t value);
void mmc1_watch(uint16_t address);
// 4 KiB CHR mode with CHR registers that differ in the bits reaching PRG and PRG RAM:
// the mapping then follows PPU A12.
bool mmc1_split_by_a12();

// MMC2 / MMC4 (9, 10)
void mmc2_reset();
void mmc2_write(uint16_t address, uint8_t value);
void mmc2_strobe();

// MMC3 family (4, 118, 119) and the Namco 108 family (206, 76, 88, 95, 154)
void mmc3_reset();
void mmc3_apply();
void mmc3_write(uint16_t address, uint8_t value);
void namco108_write(uint16_t address, uint8_t value);
void mmc3_a12(uint16_t address, uint64_t stamp);
uint32_t mmc3_nt_a10(uint16_t address);

// MMC5 (5)
void mmc5_reset();
void mmc5_write(uint16_t address, uint8_t value);
int mmc5_read(uint16_t address, uint8_t* value);
void mmc5_snoop(uint16_t address, uint8_t value);
void mmc5_clock();
void mmc5_ppu_read();
int mmc5_nt_read(uint16_t address, uint8_t fetch, uint8_t* out);
int mmc5_nt_write(uint16_t address, uint8_t value);
uint32_t mmc5_chr_index(uint16_t address);
uint8_t mmc5_irq();

// Discrete boards (0, 2, 3, 7)
void discrete_write(uint16_t address, uint8_t value);

// The other latch and multicart boards (board_latch.cpp)
void latch_reset();
void latch_write(uint16_t address, uint8_t value);
void latch_low_write(uint16_t address, uint8_t value);  // $4020-$7FFF registers
int latch_low_read(uint16_t address, uint8_t* value);
void oeka_watch(uint16_t address);
void ntdec_clock();
// BNROM images that are really NINA-001 (mapper 34).
bool nina001();

// Konami VRC boards (board_vrc.cpp)
unsigned vrc24_index(int mapper, int submapper, uint16_t address);  // register index 0-3 from the address lines
void vrc24_reset();
void vrc24_apply();
void vrc24_write(uint16_t address, uint8_t value);
void vrc1_apply();
void vrc1_write(uint16_t address, uint8_t value);
void vrc3_write(uint16_t address, uint8_t value);
void vrc3_clock();
void vrc6_reset();
void vrc6_apply();
void vrc6_write(uint16_t address, uint8_t value);
uint32_t vrc6_nt_bank(unsigned n);
uint32_t vrc6_nt_a10(uint16_t address);
int vrc6_nt_read(uint16_t address, uint8_t* out);
int vrc6_nt_write(uint16_t address, uint8_t value);
void vrc7_reset();
void vrc7_apply();
void vrc7_write(uint16_t address, uint8_t value);
// Expansion-sound register writes decoded by VRC6 ($9000-$B002) and VRC7 ($9010/$9030, $E000
// bit 6 rising), passed on to the expansion sound.
void vrc6_sound_write(unsigned group, unsigned r, uint8_t value);
void vrc7_sound_write(unsigned r, uint8_t value);
void vrc7_sound_reset();
// The common VRC IRQ counter, one CPU cycle (VRC4, VRC6, VRC7 and boards sharing it).
void vrc_irq_clock();

}  // namespace cart
