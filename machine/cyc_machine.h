// The machine as hosts, the window, session services and plug-ins see it between frames:
// memories, controllers, light gun, region, console, extra scanlines, frame and audio output,
// the program hash, side-effect-free peeks, battery memory and the barcode input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

int cyc_load_fds();

uint8_t* cyc_cart_ram(uint64_t* size);
uint8_t* cyc_ppu_ciram(uint64_t* size);
uint8_t* cyc_ppu_palette();
uint8_t* cyc_ppu_oam();
uint8_t* cyc_chr_ram(uint64_t* size);
uint8_t* cyc_cpu_ram();

// FNV-1a 32 over the whole PRG image.
uint32_t cyc_prg_hash();
const char* cyc_hw_name();

// Reads a byte without side effects: 1 and the byte, or 0 where a read would have effects.
int cyc_debug_peek(uint16_t address, uint8_t* out);

void cyc_set_controller(int port, uint8_t state);
uint64_t cyc_cycle_count();

// 0 NTSC, 1 PAL; applies at the next power-on.
int cyc_set_region(uint32_t region);
uint32_t cyc_region();
// The region the next power-on applies.
uint32_t cyc_region_requested();
int cyc_cart_region();
double cyc_cpu_hz();
double cyc_frame_seconds();

bool cyc_extra_scanlines_supported();
int cyc_set_extra_scanlines(uint32_t lines);
uint32_t cyc_extra_scanlines();

struct cyc_zapper_info {
  uint32_t port;
  int32_t x;
  int32_t y;
  uint8_t trigger;
  uint8_t light;
  uint8_t reserved[2];
};
static_assert(sizeof(cyc_zapper_info) == 16);
static_assert(std::is_standard_layout_v<cyc_zapper_info> && std::is_trivially_copyable_v<cyc_zapper_info>);

int cyc_zapper_attach(uint32_t port);
void cyc_set_zapper(int32_t x, int32_t y, uint8_t trigger);
uint64_t cyc_zapper_state(cyc_zapper_info* out);
// Called by the picture unit for each output pixel while a light gun is attached.
void hw_zapper_pixel(int x, int y, uint16_t index);

const uint16_t* cyc_frame_index();
const uint32_t* cyc_frame_argb();

int cyc_audio_enable(int rate);
uint32_t cyc_audio_read(int16_t* buffer, uint32_t count);
void cyc_set_audio_synthesis(int mode);
int cyc_audio_synthesis();
void cyc_set_console(int console);
int cyc_console();
const char* cyc_console_name(int console);

uint64_t cyc_nvram_size(uint32_t region);
int cyc_nvram_export(uint32_t region, uint8_t* buffer, uint64_t size);
int cyc_nvram_import(uint32_t region, const uint8_t* buffer, uint64_t size);

// The Datach reader's input as cyc_scan_barcode leaves it in the board's barcode block:
// one module per byte (1 = bar), module i is seen from start_cycle + i * period on.
struct cyc_barcode_stream {
  uint64_t start_cycle;
  uint32_t period;
  uint32_t modules;
  uint8_t module[192];
};
static_assert(sizeof(cyc_barcode_stream) == 0xD0);

bool cyc_scan_barcode(const char* digits, uint32_t period);
// 1 when the digits are a well-formed 8-, 12- or 13-digit EAN/UPC code.
bool cyc_barcode_valid(const char* digits);
