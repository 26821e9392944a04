// Cartridge images for tests: read whole, and the header fix the $6000-report programs need.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The file's bytes, or nothing when it cannot be read.
inline std::vector<uint8_t> read_test_image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The $6000 programs were made for a cartridge with RAM at $6000-$7FFF; NROM and CNROM
// images do not declare it, so they run from a copy whose iNES header does (8 KiB).
inline void declare_prg_ram(std::vector<uint8_t>& image) {
  if (image.size() < 16) return;
  const int mapper = (image[6] >> 4) | (image[7] & 0xF0);
  const bool nes2 = (image[7] & 0x0C) == 0x08;
  if (!nes2 && (mapper == 0 || mapper == 3) && image[8] == 0) image[8] = 1;
}

// NROM-128 image (16 KiB PRG, 8 KiB CHR): reset at $C000 runs `program`; NMI and IRQ point at
// an RTI at $FF00.
inline std::vector<uint8_t> nrom128_image(const std::vector<uint8_t>& program) {
  std::vector<uint8_t> image(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  std::memcpy(prg, program.data(), program.size() < 0x3F00 ? program.size() : 0x3F00);
  prg[0x3F00] = 0x40;
  const uint8_t vectors[6] = {0x00, 0xFF, 0x00, 0xC0, 0x00, 0xFF};
  std::memcpy(prg + 0x3FFA, vectors, 6);
  return image;
}
