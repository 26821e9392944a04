// The game descriptor: constants emitted with the translation. The generic host links an empty
// one (no program name, so no identity check and no translated code).
#pragma once

#include <cstdint>

struct cyc_native_tables;

// A declared hook site: the plugins registered under its id run when the PC reaches it, as long as
// its code bytes still have the CRC-32 recorded here.
struct cyc_native_hook_site {
  const char* id;
  uint16_t address;
  uint8_t count;  // code bytes covered, at most 16
  uint8_t pad;
  uint32_t crc32;
};

extern const char* const cyc_native_program_name;  // null or empty: no identity check
extern const char* const cyc_native_display_name;
extern const uint8_t cyc_native_console;  // 1 NES, 2 Famicom; 0 = any
extern const uint32_t cyc_native_prg_hash;
extern const uint32_t cyc_native_cart_hash;
// CRC-32 of the translated image's bytes after its 16-byte header (what mods call the ROM CRC);
// 0 = none (the generic host).
extern const uint32_t cyc_native_image_crc32;
extern const uint32_t cyc_native_fds_bios_crc32;
// The disk image a disk program runs when the command line names no image; empty for a cartridge game.
extern const char* const cyc_native_fds_image_path;
// The SHA-256 of the image the translation was built from, after its 16-byte header, as 64
// hexadecimal digits: the one image the launcher accepts. Null or empty: any image.
extern const char* const cyc_native_image_sha256;
extern const uint32_t cyc_native_hook_site_count;
extern const cyc_native_hook_site* const cyc_native_hook_sites;
extern const uint32_t cyc_native_ram_view_count;               // this program compiles no RAM views
extern const uint32_t cyc_native_observed_read_count;          // nothing reads these
extern const cyc_native_tables* const cyc_native_game_tables;  // null = no translated banks
