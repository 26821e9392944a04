/*
 * Gives outside callers access to the running machine by reading and writing the shared globals
 * hw, hw_cart, ppu, hw_zapper and hw_extra_timing directly. The memory accessors hand out pointers
 * into the live arrays, while the ARGB frame is converted into a static buffer on request. Battery
 * memory export and import both ask cyc_nvram_size first and accept only a buffer of exactly that
 * length. A barcode scan checks the digits, encodes them as bars and leaves the stream in
 * hw_cart.barcode, stamped with the current cycle count. The cached program hash is tied to
 * cyc_load_count, so it follows cartridge loads.
 */
#include "machine/cyc_machine.h"

#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"

namespace {

// Only the request; cyc_region reads hw_region_timing, so the two can differ until the next
// power-on.
uint32_t region_request = 0;

uint32_t prg_hash_value = 0;
// Starts at a count no real load reaches, so the first cyc_prg_hash call computes the value even
// while cyc_load_count is still 0.
uint64_t prg_hash_load = ~0ull;  // load count the cached value belongs to

uint32_t frame_argb[240 * 256];

uint32_t fnv1a(const uint8_t* p, uint64_t n) {
  uint32_t h = 0x811C9DC5u;
  for (uint64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Battery-kept blocks of region 0, in export order.
struct nv_block {
  uint8_t* data;
  uint64_t size;
};

// Three entries are enough because the mapper 5 and mapper 19 blocks exclude each other. The order
// and sizes found here are the layout of the exported data, which has no headers, so changing
// either makes earlier exports unreadable.
int region0_blocks(nv_block out[3]) {
  int n = 0;
  const hw_cart_header_block& h = hw_cart.header;
  if (hw_cart.mapper == 16 || hw_cart.mapper == 157 || hw_cart.mapper == 159) return 0;
  if (h.prg_nvram_size) {
    // A header may declare more than the array holds, so the size is capped; the CHR block below
    // is instead left out entirely when the CHR RAM is smaller than declared.
    const uint64_t size = h.prg_nvram_size < sizeof hw_cart.prg_ram ? h.prg_nvram_size : sizeof hw_cart.prg_ram;
    out[n++] = {hw_cart.prg_ram, size};
  }
  if (h.chr_nvram_size && hw_cart.chr_mem && hw_cart.chr_ram_size >= h.chr_nvram_size) {
    out[n++] = {hw_cart.chr_mem + hw_cart.chr_ram_offset, h.chr_nvram_size};
  }
  if (hw_cart.mapper == 5 && (h.battery || h.prg_nvram_size)) out[n++] = {hw_cart.exram, sizeof hw_cart.exram};
  // The Namco 163 keeps its 128-byte internal RAM in the ExRAM area.
  if (hw_cart.mapper == 19 && (h.battery || h.prg_nvram_size)) out[n++] = {hw_cart.exram, 128};
  return n;
}

// Serial EEPROM data: the first bytes of each model block; 256 for a 24C02, 128 for an X24C01.
uint64_t eeprom_size(uint32_t region) {
  switch (hw_cart.mapper) {
    case 16:
      // Any nonzero size below 256 counts as the 128-byte part, and zero means there is nothing to
      // save.
      return region == 0 ? (hw_cart.header.prg_nvram_size >= 256 ? 256 : hw_cart.header.prg_nvram_size ? 128 : 0) : 0;
    case 159:
      return region == 0 ? 128 : 0;
    case 157:
      return region == 0 ? 256 : region == 1 ? 128 : 0;
    default:
      return 0;
  }
}

// EAN-13 encodings of the digits (left half odd parity, left half even parity, right half).
constexpr uint8_t kEanL[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr uint8_t kEanG[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr uint8_t kEanR[10] = {0x72, 0x66, 0x6C, 0x42, 0x5C, 0x4E, 0x50, 0x44, 0x48, 0x74};
// Parity of the six left digits by the first digit; bit 5 is the first left digit, 1 = even (G).
constexpr uint8_t kEanParity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
constexpr int kQuiet = 9;

struct module_writer {
  cyc_barcode_stream* s;
  void bits(uint32_t pattern, int count) {
    // Writes the highest bit first, so bits(0x5, 3) appends 1, 0, 1. There is no bounds check: the
    // longest code takes 9 + 3 + 42 + 5 + 42 + 3 + 9 = 113 of the 192 modules.
    for (int i = count - 1; i >= 0; --i) s->module[s->modules++] = (pattern >> i) & 1;
  }
  void quiet() {
    for (int i = 0; i < kQuiet; ++i) s->module[s->modules++] = 0;
  }
};

}  // namespace

int cyc_load_fds() { return 0; }

uint8_t* cyc_cart_ram(uint64_t* size) {
  const bool has = hw_cart.prg_ram_present && hw_cart.prg_ram_size;
  if (size) *size = has ? hw_cart.prg_ram_size : 0;
  return has ? hw_cart.prg_ram : nullptr;
}

uint8_t* cyc_ppu_ciram(uint64_t* size) {
  if (size) *size = hw_cart.header.four_screen ? 4096 : 2048;
  return ppu.ciram;
}

uint8_t* cyc_ppu_palette() { return ppu.palette; }
uint8_t* cyc_ppu_oam() { return ppu.oam; }

uint8_t* cyc_chr_ram(uint64_t* size) {
  const bool has = hw_cart.chr_mem && hw_cart.chr_ram_size;
  if (size) *size = has ? hw_cart.chr_ram_size : 0;
  return has ? hw_cart.chr_mem + hw_cart.chr_ram_offset : nullptr;
}

uint8_t* cyc_cpu_ram() { return hw.ram; }

uint32_t cyc_prg_hash() {
  const uint8_t* p = hw_cart.prg_rom;
  const uint64_t n = p ? hw_cart.prg_len : 0;
  // Patched program data is hashed anew on each call and the cache is left alone, since the load
  // count does not change when bytes are patched.
  if (hw_prg_modified || hw_prg_data_modified) return fnv1a(p, n);
  if (prg_hash_load != cyc_load_count) {
    prg_hash_value = fnv1a(p, n);
    prg_hash_load = cyc_load_count;
  }
  return prg_hash_value;
}

const char* cyc_hw_name() { return "neszeltra"; }

int cyc_debug_peek(uint16_t address, uint8_t* out) {
  if (!out) return 0;
  if (address < 0x2000) {
    *out = hw.ram[address & 0x7FF];
    return 1;
  }
  // 0x2000 to 0x5FFF is refused because reads of registers there can change machine state.
  if (address < 0x6000) return 0;
  if (address < 0x8000) {
    if (!hw_cart.prg_ram_present || !hw_cart.prg_ram_size) return 0;
    // The modulo mirrors small RAM: with 2048 bytes and offset 0, address 0x6800 gives 0x800 %
    // 0x800 = 0, the same byte as 0x6000.
    const uint64_t at = (static_cast<uint64_t>(address & 0x1FFF) + hw_cart.prg_ram_offset) % hw_cart.prg_ram_size;
    *out = hw_cart.prg_ram[at];
    return 1;
  }
  // One entry per 4 KiB slot from 0x8000 on: 0x8000 uses entry 0 and 0xF000 entry 7. A negative
  // entry selects PRG RAM, otherwise it is an offset into PRG ROM.
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  const int32_t offset = address & 0xFFF;
  if (e & HW_PRG_OPEN_BUS) return 0;
  if ((e | offset) < 0) {
    *out = hw_cart.prg_ram[(e | offset) & 0x1FFFF];
    return 1;
  }
  const uint32_t at = static_cast<uint32_t>(e | offset);
  if (!hw_cart.prg_rom || at >= hw_cart.prg_len) return 0;
  *out = hw_cart.prg_rom[at];
  return 1;
}

void cyc_set_controller(int port, uint8_t state) { hw_set_controller(port, state); }

uint64_t cyc_cycle_count() { return hw.cycles + hw_native_interval.used; }

int cyc_set_region(uint32_t region) {
  if (region > 1) return 0;
  if (region == 1 && cyc_is_fds()) return 0;
  region_request = region;
  return 1;
}

uint32_t cyc_region() { return hw_region_timing.pal ? 1 : 0; }
uint32_t cyc_region_requested() { return region_request; }

int cyc_cart_region() {
  const nes_cart_description& d = cyc_loaded_description();
  // Only an NES 2.0 header with timing 1 gives PAL; any other image reports 0.
  return d.nes2 && d.timing == 1 ? 1 : 0;
}

double cyc_cpu_hz() { return cyc_region() ? 1662607.03125 : 1789772.6666666667; }
// Equals 33247.5 CPU cycles for PAL and 29780.5 for NTSC at the rates above; extra scanlines are
// not included.
double cyc_frame_seconds() { return cyc_region() ? 0.019997208826311463 : 0.016639267339780495; }

bool cyc_extra_scanlines_supported() {
  const uint32_t m = hw_cart.mapper;
  return hw_cart.prg_rom && (m == 1 || m == 2 || m == 4);
}

int cyc_set_extra_scanlines(uint32_t lines) {
  if (lines > 262) return 0;
  // Zero passes on any board, so the feature can always be switched off.
  if (lines && !cyc_extra_scanlines_supported()) return 0;
  hw_extra_timing.scanlines = static_cast<uint16_t>(lines);
  hw_extra_timing.line = 0;
  hw_extra_timing.active = 0;
  return 1;
}

uint32_t cyc_extra_scanlines() { return hw_extra_timing.scanlines; }

int cyc_zapper_attach(uint32_t port) {
  if (port > 2) return 0;
  hw_zapper.port = static_cast<uint8_t>(port);
  // Attaching also resets the aim to off-screen and clears both time stamps, so light reads 0
  // until a bright pixel is seen.
  hw_zapper.x = -1;
  hw_zapper.y = -1;
  hw_zapper.trigger = 0;
  hw_zapper.time_stamp = 0;
  hw_zapper.light_until = 0;
  return 1;
}

void cyc_set_zapper(int32_t x, int32_t y, uint8_t trigger) {
  if (x < 0 || y < 0 || x >= 256 || y >= 240) {
    hw_zapper.x = -1;
    hw_zapper.y = -1;
  } else {
    hw_zapper.x = static_cast<int16_t>(x);
    hw_zapper.y = static_cast<int16_t>(y);
  }
  hw_zapper.trigger = trigger ? 1 : 0;
}

uint64_t cyc_zapper_state(cyc_zapper_info* out) {
  if (out) {
    std::memset(out, 0, sizeof *out);
    out->port = hw_zapper.port;
    out->x = hw_zapper.x;
    out->y = hw_zapper.y;
    out->trigger = hw_zapper.trigger;
    out->light = hw_zapper.time_stamp < hw_zapper.light_until;
  }
  return hw_zapper.light_until;
}

void hw_zapper_pixel(int x, int y, uint16_t index) {
  // The off-screen aim (-1, -1) sees nothing, not the pixels near the corner.
  if (!hw_zapper.port || hw_zapper.x < 0 || hw_zapper.y < 0) return;
  const int dx = x - hw_zapper.x, dy = y - hw_zapper.y;
  // The gun sees a 9 by 9 pixel square centred on the aim point.
  if (dx < -4 || dx > 4 || dy < -4 || dy > 4) return;
  const uint32_t c = hw_palette_argb[index & 0x1FF];
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Weighted brightness with weights summing to 256: grey level 85 gives 21760 and counts as
  // light, 84 gives 21504 and does not. Each bright pixel moves the end of the light period to
  // 6820 time-stamp units from now.
  if (g * 150 + r * 77 + b * 29 > 21759) hw_zapper.light_until = hw_zapper.time_stamp + 6820;
}

const uint16_t* cyc_frame_index() { return &hw_frame_index[0][0]; }

// Converts the current index frame on every call into one shared buffer, so the next call
// overwrites what an earlier pointer shows.
const uint32_t* cyc_frame_argb() {
  const uint16_t* src = &hw_frame_index[0][0];
  for (int i = 0; i < 240 * 256; ++i) frame_argb[i] = hw_palette_argb[src[i] & 0x1FF];
  return frame_argb;
}

int cyc_audio_enable(int rate) {
  apu_audio_enable(rate > 0, rate);
  return rate > 0 ? 1 : 0;
}

uint32_t cyc_audio_read(int16_t* buffer, uint32_t count) { return apu_audio_read(buffer, count); }
void cyc_set_audio_synthesis(int mode) { apu_set_audio_synthesis(mode); }
int cyc_audio_synthesis() { return apu_audio_synthesis(); }
void cyc_set_console(int console) { apu_set_console(console); }
int cyc_console() { return apu_console(); }

const char* cyc_console_name(int console) {
  if (console == 1) return "nes";
  if (console == 2) return "famicom";
  return "default";
}

uint64_t cyc_nvram_size(uint32_t region) {
  if (!hw_cart.prg_rom) return 0;
  // These boards keep their data in EEPROM and region0_blocks reports nothing for them, so they
  // must be answered here.
  if (hw_cart.mapper == 16 || hw_cart.mapper == 157 || hw_cart.mapper == 159) return eeprom_size(region);
  if (region != 0) return 0;
  nv_block p[3];
  uint64_t total = 0;
  for (int i = 0, n = region0_blocks(p); i < n; ++i) total += p[i].size;
  return total;
}

int cyc_nvram_export(uint32_t region, uint8_t* buffer, uint64_t size) {
  const uint64_t need = cyc_nvram_size(region);
  if (!buffer || need == 0 || size != need) return 0;
  // Nonzero only for the EEPROM boards, which also keeps the region index within 0 and 1.
  if (eeprom_size(region)) {
    std::memcpy(buffer, hw_cart.eeprom[region], need);
    return 1;
  }
  nv_block p[3];
  for (int i = 0, n = region0_blocks(p); i < n; ++i) {
    std::memcpy(buffer, p[i].data, p[i].size);
    buffer += p[i].size;
  }
  return 1;
}

int cyc_nvram_import(uint32_t region, const uint8_t* buffer, uint64_t size) {
  const uint64_t need = cyc_nvram_size(region);
  if (!buffer || need == 0 || size != need) return 0;
  if (eeprom_size(region)) {
    std::memcpy(hw_cart.eeprom[region], buffer, need);
    return 1;
  }
  nv_block p[3];
  // Must walk the blocks in the same order as the export, as the buffer is split by block size
  // alone.
  for (int i = 0, n = region0_blocks(p); i < n; ++i) {
    std::memcpy(p[i].data, buffer, p[i].size);
    buffer += p[i].size;
  }
  return 1;
}

bool cyc_barcode_valid(const char* digits) {
  if (!digits) return false;
  const size_t n = std::strlen(digits);
  if (n != 8 && n != 12 && n != 13) return false;
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = digits[n - 1 - i];
    if (c < '0' || c > '9') return false;
    // Weights alternate 1, 3 from the right, starting at the check digit. For 96385074 the sum is
    // 4 + 21 + 0 + 15 + 8 + 9 + 6 + 27 = 90, which ends in 0 and is accepted.
    sum += static_cast<uint32_t>(c - '0') * (i % 2 ? 3 : 1);
  }
  return sum % 10 == 0;
}

bool cyc_scan_barcode(const char* digits, uint32_t period) {
  if (!hw_cart.prg_rom || hw_cart.mapper != 157) return false;
  if (period < 1 || period > 1000000) return false;
  // The encoding below depends on this check: it guarantees digits that index the ten-entry tables
  // and a length that fits code.
  if (!cyc_barcode_valid(digits)) return false;
  char code[14] = {};
  const size_t n = std::strlen(digits);
  if (n == 12) {
    // A 12-digit code becomes a 13-digit one with a leading zero, which leaves the checksum
    // unchanged and selects parity 0x00, six odd-parity digits.
    code[0] = '0';
    std::memcpy(code + 1, digits, 12);
  } else {
    std::memcpy(code, digits, n);
  }
  const size_t len = std::strlen(code);

  cyc_barcode_stream s;
  std::memset(&s, 0, sizeof s);
  s.start_cycle = cyc_cycle_count();
  s.period = period;
  module_writer w{&s};
  w.quiet();
  w.bits(0x5, 3);
  if (len == 13) {
    const int first = code[0] - '0';
    for (int i = 0; i < 6; ++i) {
      const int d = code[1 + i] - '0';
      // The first digit is not drawn as bars but carried by the parity pattern: 4 gives 0x13,
      // binary 010011, so the left half uses L, G, L, L, G, G.
      w.bits((kEanParity[first] >> (5 - i)) & 1 ? kEanG[d] : kEanL[d], 7);
    }
    w.bits(0x0A, 5);
    for (int i = 0; i < 6; ++i) w.bits(kEanR[code[7 + i] - '0'], 7);
  } else {
    for (int i = 0; i < 4; ++i) w.bits(kEanL[code[i] - '0'], 7);
    w.bits(0x0A, 5);
    for (int i = 0; i < 4; ++i) w.bits(kEanR[code[4 + i] - '0'], 7);
  }
  w.bits(0x5, 3);
  w.quiet();
  // The board's block is replaced only once the stream is complete, so a refused scan leaves the
  // previous one in place.
  std::memcpy(hw_cart.barcode, &s, sizeof s);
  return true;
}
