// Builds a cartridge from PRG/CHR byte arrays and a board number, the way the loader fills the
// board record, and reads back which bank each CPU and PPU page shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "hardware/board_common.h"
#include "hardware/hw_mapper.h"

namespace cart_test {

struct Board {
  int mapper = 0;
  int submapper = 0;
  uint32_t prg_kib = 32;
  uint32_t chr_kib = 8;        // CHR ROM; 0 = no CHR ROM
  uint32_t chr_ram_kib = 0;    // CHR RAM appended after the ROM
  int32_t prg_ram_bytes = -1;  // -1: the header states no RAM sizes
  uint8_t vertical = 0;
};

// A cartridge from given PRG and CHR bytes (CHR ROM first, then board.chr_ram_kib of RAM), or a
// signature image in which every 4 KiB PRG page and every 1 KiB CHR page holds its own number.
struct Cart {
  std::vector<uint8_t> prg, chr;

  explicit Cart(const Board& s) : Cart(s, signature_prg(s), signature_chr(s)) {}

  Cart(const Board& s, std::vector<uint8_t> prg_bytes, const std::vector<uint8_t>& chr_rom_bytes)
      : prg(std::move(prg_bytes)), chr(chr_rom_bytes.size() + s.chr_ram_kib * 1024u, 0) {
    const uint32_t chr_rom = static_cast<uint32_t>(chr_rom_bytes.size());
    std::copy(chr_rom_bytes.begin(), chr_rom_bytes.end(), chr.begin());
    hw_cart_attach(prg.data(), static_cast<uint32_t>(prg.size()), chr.data(), static_cast<uint32_t>(chr.size()),
                   chr_rom, s.chr_ram_kib * 1024);
    hw_cart_record& c = hw_cart;
    if (s.prg_ram_bytes >= 0) {
      c.header.ram_sizes_given = 1;
      c.header.prg_ram_size = static_cast<uint32_t>(s.prg_ram_bytes);
      c.header.chr_ram_size = c.chr_ram_size;
    }
    c.header.mapper = static_cast<uint16_t>(s.mapper);
    c.header.submapper = static_cast<uint8_t>(s.submapper);
    c.header.mirroring = s.vertical;
    c.mapper = static_cast<uint16_t>(s.mapper);
    cart::cpu_cycles() = 1000;
    hw_cart_power_on();
  }

  static std::vector<uint8_t> signature_prg(const Board& s) {
    std::vector<uint8_t> v(s.prg_kib * 1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i >> 12);
    return v;
  }
  static std::vector<uint8_t> signature_chr(const Board& s) {
    std::vector<uint8_t> v(s.chr_kib * 1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i >> 10);
    return v;
  }
  Cart(const Cart&) = delete;
  Cart& operator=(const Cart&) = delete;
  ~Cart() {
    hw_cart.prg_rom = nullptr;
    hw_cart.chr_mem = nullptr;
  }
};

// What a CPU read of $8000 + page x $1000 shows: the 4 KiB ROM page number, or
// RAM / OPEN for pages mapped to PRG RAM or open bus.
constexpr int RAM = -2;
constexpr int OPEN = -1;
inline int prg_page(int page) {
  const int32_t e = hw_cart.prg_off[page];
  if (e & HW_PRG_OPEN_BUS) return OPEN;
  if (e < 0) return RAM;
  return hw_cart.prg_rom[e];
}
inline std::vector<int> prg_pages() {
  std::vector<int> v;
  for (int p = 0; p < 8; ++p) v.push_back(prg_page(p));
  return v;
}
inline std::vector<int> chr_pages() {
  std::vector<int> v;
  for (int p = 0; p < 8; ++p) v.push_back(hw_cart_chr_read(static_cast<uint16_t>(p * 0x400 + 0x155)));
  return v;
}

// Each write lands on its own, well separated CPU cycle.
inline void write(uint16_t address, uint8_t value) {
  cart::cpu_cycles() += 10;
  hw_cart_cpu_write(address, value);
}
inline void writes(std::initializer_list<std::pair<uint16_t, uint8_t>> list) {
  for (const auto& w : list) write(w.first, w.second);
}

// The visible banks after a case's writes; an empty list or a negative mirroring is not checked.
inline void expect_banks(const std::vector<int>& prg, const std::vector<int>& chr, int mirroring) {
  if (!prg.empty()) {
    EXPECT_EQ(prg_pages(), prg);
  }
  if (!chr.empty()) {
    EXPECT_EQ(chr_pages(), chr);
  }
  if (mirroring >= 0) {
    EXPECT_EQ(hw_cart.mirroring, mirroring);
  }
}

}  // namespace cart_test
