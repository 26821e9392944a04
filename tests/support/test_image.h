// Cartridge images for tests: read whole, and the header fix the $6000-report programs need.
#pragma once

#include <cstdint>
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
