/*
 * Reduces the machine's memory and its hardware registers to two separate 64-bit hashes, each with
 * a text dump for finding where two runs part. cyc_mem_hash and cyc_mem_dump work on buffers from
 * the caller; the cyc_mem_state_ pair feeds them the live globals and adds the board's extra
 * memories. Larger blocks are reduced by poly and chained through cyc_trace_mix, so the order of
 * steps is part of the result.
 */
#include "machine/cyc_state_hash.h"

#include <initializer_list>

#include "hardware/board_asic.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"

namespace {

// Polynomial hash modulo 2^64; overflow wraps. Byte order counts: {1, 2} gives 1 * 131 + 2 = 133,
// while {2, 1} gives 263. An empty range returns x.
uint64_t poly(const uint8_t* bytes, uint64_t n, uint64_t x = 0) {
  for (uint64_t i = 0; i < n; ++i) x = x * 131 + bytes[i];
  return x;
}

void dump_region(FILE* f, const char* name, const uint8_t* bytes, uint64_t n, bool palette = false) {
  for (uint64_t at = 0; at < n; at += 32) {
    std::fprintf(f, "%s %04X:", name, unsigned(at));
    // Palette entries are masked to six bits as in cyc_mem_hash, so a difference in the top two
    // bits shows in neither.
    for (uint64_t i = at; i < n && i < at + 32; ++i) std::fprintf(f, " %02X", palette ? bytes[i] & 0x3F : bytes[i]);
    std::fputc('\n', f);
  }
}

// The board's extra memories that are not mapped as cartridge or CHR RAM: the MMC5's ExRAM and
// the Namco 163's internal RAM (which lives in the same area).
const uint8_t* board_extra_ram(uint64_t* n) {
  // Each path sets *n, so callers may pass it uninitialised.
  if (hw_cart.mapper == 5) {
    *n = sizeof hw_cart.exram;
    return hw_cart.exram;
  }
  if (hw_cart.mapper == 19) {
    *n = 128;
    return hw_cart.exram;
  }
  *n = 0;
  return nullptr;
}

// The bytes a serial EEPROM holds: its chip's size as the model stores it (0 = no chip).
uint64_t eeprom_bytes(int i) {
  const cart::eeprom_model& e = cart::eeprom(i);
  // Clamped to the array, so a larger stored size cannot carry the callers' loops past the end of
  // data.
  return e.size <= sizeof e.data ? e.size : sizeof e.data;
}

// Lines of 32 bytes, "NAME XX XX ...", through "%s%02X%s" as the ExRAM lines are written.
void dump_bytes(FILE* file, const char* name, const uint8_t* bytes, uint64_t n) {
  // The separator depends on position: 40 bytes give a line of 32 and a line of 8, with the
  // closing newline after the last byte. With n = 0 not even the name is written.
  char first[32], later[33];
  std::snprintf(first, sizeof first, "%s ", name);
  std::snprintf(later, sizeof later, "\n%s ", name);
  for (uint64_t i = 0; i < n; ++i)
    std::fprintf(file, "%s%02X%s", i == 0 ? first : (i % 32 == 0 ? later : " "), bytes[i], i + 1 == n ? "\n" : "");
}

// Borrowed pointers and sizes of the live memories. Its constructor runs ppu_native_observe, so
// build it before reading hw or ppu for the same hash or dump.
struct Live {
  const uint8_t* ciram;
  uint64_t ciram_size;
  const uint8_t* chr;
  uint64_t chr_size;
  const uint8_t* wram;
  uint64_t wram_size;
  Live() {
    ppu_native_observe();
    ciram = cyc_ppu_ciram(&ciram_size);
    chr = cyc_chr_ram(&chr_size);
    wram = cyc_cart_ram(&wram_size);
  }
};

}  // namespace

uint64_t cyc_mem_hash(uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_size, const uint8_t* oam,
                      const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_size, const uint8_t* cart_ram,
                      uint64_t cart_ram_size, const uint16_t* frame) {
  uint64_t h = cyc_trace_mix(seed, poly(ram, 2048));
  h = cyc_trace_mix(h, poly(ciram, ciram_size));
  uint64_t x = poly(oam, 256);
  for (int i = 0; i < 32; ++i) x = x * 131 + (palette[i] & 0x3F);
  h = cyc_trace_mix(h, x);
  // A null pointer skips the step. A non-null one with size 0 still changes h, because
  // cyc_trace_mix adds a constant even to a zero value.
  if (chr_ram) h = cyc_trace_mix(h, poly(chr_ram, chr_size));
  if (cart_ram) h = cyc_trace_mix(h, poly(cart_ram, cart_ram_size));
  uint64_t f = 0;
  for (int i = 0; i < 256 * 240; ++i) f = f * 131 + frame[i];
  return cyc_trace_mix(h, f);
}

void cyc_mem_dump(FILE* file, uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_size,
                  const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_size,
                  const uint8_t* cart_ram, uint64_t cart_ram_size, const uint16_t* frame) {
  std::fprintf(file, "cycles %llu\n", (unsigned long long)seed);
  dump_region(file, "ram", ram, 2048);
  dump_region(file, "ciram", ciram, ciram_size);
  dump_region(file, "oam", oam, 256);
  dump_region(file, "palette", palette, 32, true);
  if (chr_ram && chr_size) dump_region(file, "chr_ram", chr_ram, chr_size);
  if (cart_ram && cart_ram_size) dump_region(file, "wram", cart_ram, cart_ram_size);
  for (int line = 0; line < 240; ++line) {
    std::fprintf(file, "frame %3d:", line);
    for (int x = 0; x < 256; ++x) std::fprintf(file, " %03X", frame[line * 256 + x]);
    std::fputc('\n', file);
  }
}

uint64_t cyc_mem_state_hash() {
  const Live m;
  uint64_t h = cyc_mem_hash(hw.cycles, hw.ram, m.ciram, m.ciram_size, ppu.oam, ppu.palette, m.chr, m.chr_size, m.wram,
                            m.wram_size, &hw_frame_index[0][0]);
  for (int e = 0; e < 2; ++e) {
    const uint64_t bytes = eeprom_bytes(e);
    // Mixed byte by byte, not through poly; a chip of size 0 leaves h as it was.
    for (uint64_t i = 0; i < bytes; ++i) h = cyc_trace_mix(h, cart::eeprom(e).data[i]);
  }
  uint64_t n;
  if (const uint8_t* extra = board_extra_ram(&n))
    for (uint64_t i = 0; i < n; ++i) h = cyc_trace_mix(h, extra[i]);
  if (hw_cart.mapper == 20) h = fds_media_hash(h);
  return h;
}

void cyc_mem_state_dump(FILE* file) {
  const Live m;
  cyc_mem_dump(file, hw.cycles, hw.ram, m.ciram, m.ciram_size, ppu.oam, ppu.palette, m.chr, m.chr_size, m.wram,
               m.wram_size, &hw_frame_index[0][0]);
  uint64_t n;
  if (const uint8_t* extra = board_extra_ram(&n)) dump_bytes(file, "exram", extra, n);
  // The EEPROMs are in the memory hash; their lines let a dump show where two hashes part.
  dump_bytes(file, "eeprom0", cart::eeprom(0).data, eeprom_bytes(0));
  dump_bytes(file, "eeprom1", cart::eeprom(1).data, eeprom_bytes(1));
}

uint64_t cyc_hw_state_hash() {
  ppu_native_observe();
  // The fields are widened before the shifts, since 32 and 40 would overrun a 32-bit type.
  // Scanline 2, dot 5, tick 1 and align 0 give 0x100050002.
  const uint64_t seed =
      uint64_t(ppu.scanline) | uint64_t(ppu.dot) << 16 | uint64_t(hw.tick) << 32 | uint64_t(hw.align) << 40;
  uint64_t v = hw.cpu_addr;
  for (uint8_t term : {hw.cpu_reading, hw.data_bus, hw.internal_bus, hw.data_driven, hw.irq_line}) v = v * 131 + term;
  uint64_t h = cyc_trace_mix(seed, v);
  // Optional features are mixed in only while in use, so a machine without them hashes as if these
  // terms did not exist.
  if (hw_extra_timing.scanlines || hw_extra_timing.active)
    h = cyc_trace_mix(h, uint64_t(hw_extra_timing.scanlines) | uint64_t(hw_extra_timing.line) << 16 |
                             uint64_t(hw_extra_timing.active) << 32);
  if (hw_zapper.port) {
    h = cyc_trace_mix(h, hw_zapper.time_stamp);
    h = cyc_trace_mix(h, hw_zapper.light_until);
    // Going through uint16_t confines each coordinate to its 16 bits: -1 becomes 0xFFFF instead of
    // sign-extending over port and trigger.
    h = cyc_trace_mix(h, uint64_t(uint16_t(hw_zapper.x)) | uint64_t(uint16_t(hw_zapper.y)) << 16 |
                             uint64_t(hw_zapper.port) << 32 | uint64_t(hw_zapper.trigger) << 40);
  }
  if (hw_region_timing.pal) h = cyc_trace_mix(h, uint64_t(hw_region_timing.phase) << 8 | 1);
  h = hw_cart_state_hash(h);
  h = ppu_state_hash(h);
  return apu_state_hash(h);
}

void cyc_hw_state_dump(FILE* file) {
  ppu_native_observe();
  // hw.cycles is printed although cyc_hw_state_hash leaves it out, so two dumps can differ in that
  // line while the hashes agree.
  std::fprintf(file,
               "hw.tick %02X\nhw.align %02X\nhw.cycles %llu\nhw.cpu_addr %04X\nhw.cpu_reading %02X\nhw.data_bus %02X\n"
               "hw.internal_bus %02X\nhw.data_driven %02X\nhw.irq_line %02X\n",
               hw.tick, hw.align, (unsigned long long)hw.cycles, hw.cpu_addr, hw.cpu_reading, hw.data_bus,
               hw.internal_bus, hw.data_driven, hw.irq_line);
  if (hw_region_timing.pal) std::fprintf(file, "region.pal 1\nregion.phase %u\n", hw_region_timing.phase);
  hw_cart_state_dump(file);
  std::fprintf(file, "extra.scanlines %u\nextra.line %u\nextra.active %u\n", hw_extra_timing.scanlines,
               hw_extra_timing.line, hw_extra_timing.active);
  ppu_state_dump(file);
  apu_state_dump(file);
}
