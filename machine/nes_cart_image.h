// Cartridge image normaliser: reads an iNES / NES 2.0 header into one cartridge description,
// with the per-board RAM rules of iNES images and repairs from the table of known dumps.
// The machine's loader and the host's identity check both go through it, so both see the
// same description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct nes_cart_description {
  uint32_t prg_rom;    // program ROM bytes
  uint32_t chr_rom;    // character ROM bytes
  uint32_t prg_ram;    // volatile work RAM
  uint32_t prg_nvram;  // battery-backed work RAM or EEPROM
  uint32_t chr_ram;    // volatile character RAM
  uint32_t chr_nvram;  // battery-backed character RAM
  uint16_t mapper;     // board number
  uint8_t submapper;
  uint8_t nes2;  // header is in NES 2.0 form
  uint8_t four_screen;
  uint8_t vertical;  // vertical mirroring
  uint8_t battery;
  uint8_t trainer;       // a 512-byte trainer follows the header
  uint8_t timing;        // NES 2.0 timing: 0 NTSC, 1 PAL, 2 multiple regions, 3 other
  uint8_t console_type;  // header console type 0-3
  uint8_t reserved[6];
  uint64_t data_offset;  // 16, or 528 with a trainer
};
static_assert(sizeof(nes_cart_description) == 48);
static_assert(offsetof(nes_cart_description, mapper) == 24);
static_assert(offsetof(nes_cart_description, data_offset) == 40);
static_assert(std::is_standard_layout_v<nes_cart_description> && std::is_trivially_copyable_v<nes_cart_description>);

// One known dump, 28 bytes little-endian.
struct nes_known_dump {
  uint32_t crc32;          // CRC-32 of PRG followed by CHR
  uint16_t mapper;         // board to use
  uint16_t header_mapper;  // header board number also accepted
  uint8_t submapper;
  uint8_t mirroring;  // 0 keep the header's, 1 horizontal, 2 vertical
  uint8_t ram_given;  // 1: the RAM sizes below hold
  uint8_t reserved0;
  uint16_t prg_ram;
  uint16_t prg_nvram;
  uint8_t four_screen;
  uint8_t reserved1[3];
  uint32_t prg_rom;
  uint32_t chr_rom;  // 0 for boards with CHR RAM
};
static_assert(sizeof(nes_known_dump) == 28);
static_assert(offsetof(nes_known_dump, mapper) == 4);
static_assert(offsetof(nes_known_dump, header_mapper) == 6);
static_assert(offsetof(nes_known_dump, submapper) == 8);
static_assert(offsetof(nes_known_dump, mirroring) == 9);
static_assert(offsetof(nes_known_dump, ram_given) == 10);
static_assert(offsetof(nes_known_dump, prg_ram) == 12);
static_assert(offsetof(nes_known_dump, prg_nvram) == 14);
static_assert(offsetof(nes_known_dump, four_screen) == 16);
static_assert(offsetof(nes_known_dump, prg_rom) == 20);
static_assert(offsetof(nes_known_dump, chr_rom) == 24);
static_assert(std::is_standard_layout_v<nes_known_dump> && std::is_trivially_copyable_v<nes_known_dump>);

// A view of a known-dump table together with the one mislabelled NES 2.0 board-257 dump
// that is turned into an MMC1 image (its PRG CRC-32, used only when has_257_fix is 1).
struct nes_known_dump_table {
  const nes_known_dump* rows;
  uint32_t count;
  uint32_t crc_257;
  uint8_t has_257_fix;
  uint8_t reserved[7];
};

// The table compiled into the program (machine/nes_known_dumps.inc).
extern const nes_known_dump* const nes_known_dumps;
extern const uint32_t nes_known_dump_count;
nes_known_dump_table nes_known_dumps_table();

// CRC-32, reflected polynomial 0xEDB88320 (the one zlib uses); `crc` continues a running value.
uint32_t nes_crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// How a known dump is matched besides its CRC: the host's identity check by board (the row's
// board or header board equals the header's), the machine's loader by program size.
enum class nes_dump_match : uint8_t { board = 0, prg_size = 1 };

// First row whose CRC equals `crc` and that matches `key` by `rule` (a board number, or a program
// size in bytes); null when none.
const nes_known_dump* nes_known_dump_find(const nes_known_dump_table& table, uint32_t crc, uint32_t key,
                                          nes_dump_match rule = nes_dump_match::board);

// True when `image` is a usable iNES or NES 2.0 image; `out` is then filled. Never prints.
bool nes_cart_image(const uint8_t* image, size_t size, nes_cart_description* out);
// The same against an explicit known-dump table; on a refusal `reason` (when given) gets a
// short fixed text saying why.
bool nes_cart_image_with(const uint8_t* image, size_t size, nes_cart_description* out,
                         const nes_known_dump_table& table, const char** reason = nullptr,
                         nes_dump_match rule = nes_dump_match::board);
