// A CHR-RAM NROM cartridge loaded through the real loader, for driving the picture
// unit directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hw_mapper.h"
#include "machine/cyc_load.h"

// Loads the board and returns its 8 KiB of CHR RAM.
inline uint8_t* load_chr_ram_board(uint8_t mirroring) {
  std::vector<uint8_t> image(16 + 16384, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 0, uint8_t(mirroring == 1 ? 1 : 0), 0,
                              0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  EXPECT_EQ(hw_cart.chr_is_ram, 1);
  EXPECT_GE(hw_cart.chr_len, 8192u);
  hw_cart.mirroring = mirroring;
  return hw_cart.chr_mem;
}
