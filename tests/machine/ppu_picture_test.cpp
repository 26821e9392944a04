// Whole frames from cartridges on NROM, MMC1 and UxROM: the native renderer's picture
// against the tile walk of the memory the program left, with a PNG for a look.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_tile_walk.h"
#include "tests/support/png_writer.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pattern memory as the picture unit sees it through the board's eight 1 KiB pages.
std::vector<uint8_t> pattern_space() {
  std::vector<uint8_t> chr(8192);
  for (int a = 0; a < 8192; ++a) chr[a] = hw_cart_chr_read(static_cast<uint16_t>(a));
  return chr;
}

void write_png(const std::string& name) {
  static uint32_t argb[240 * 256];
  for (int i = 0; i < 240 * 256; ++i) argb[i] = hw_palette_argb[(&hw_frame_index[0][0])[i] & 0x1FF];
  test_png::write_rgb(std::string(CYC_BINARY_DIR) + "/picture_" + name + ".png", argb, 256, 240);
}

// Compares the last frame with the tile walk for the scroll and registers in line 0's record.
int picture_mismatches(std::string* first) {
  const std::vector<uint8_t> chr = pattern_space();
  // Line 0 starts after the two tiles fetched at the end of the pre-render line.
  const hw_frame_line& r = hw_frame_lines[0];
  const int x_total = (((r.v & 31) + ((r.v >> 10) & 1) * 32) * 8 + r.fine_x - 16 + 512) % 512;
  const int sx = x_total % 256;
  const int sy = ((r.v >> 5) & 31) * 8 + (r.v >> 12);
  const int nt = (r.v >> 11 & 1) << 1 | x_total / 256;
  const bool bg_table = (r.ctrl >> 4) & 1;
  const bool left = (r.mask >> 1) & 1;
  int bad = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t want = walk_pixel(chr.data(), x, y, sx, sy, nt, hw_cart.mirroring, bg_table, left);
      const uint16_t got = hw_frame_index[y][x];
      if (got != want && bad++ == 0)
        *first = "x=" + std::to_string(x) + " y=" + std::to_string(y) + " got " + std::to_string(got) + " want " +
                 std::to_string(want);
    }
  return bad;
}

void run_and_compare(const std::string& name, std::vector<uint8_t> image, int frames) {
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << name;
  cyc_power_on(0);
  cyc_run_power_on();
  for (int f = 0; f < frames; ++f) cyc_run_frame();
  cyc_run_frame();
  write_png(name);
  EXPECT_TRUE(hw_frame_lines[0].mask & 0x08) << name << ": background is off";
  std::string first;
  EXPECT_EQ(picture_mismatches(&first), 0) << name << ": " << first;
}

struct cartridge_case {
  const char* name;
  const char* path;
  uint8_t mapper;
  int frames;
};

class CartridgePicture : public ::testing::TestWithParam<cartridge_case> {};

TEST_P(CartridgePicture, MatchesTheTileWalk) {
  const cartridge_case& c = GetParam();
  const std::string path = std::string(CYC_TESTROMS) + "/" + c.path;
  std::vector<uint8_t> image = read_file(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  if (c.mapper == 0) image[8] = 1;  // the $6000 report needs its RAM
  run_and_compare(c.name, image, c.frames);
  EXPECT_EQ(hw_cart.mapper, c.mapper);
}

INSTANTIATE_TEST_SUITE_P(Text, CartridgePicture,
                         ::testing::Values(cartridge_case{"nrom", "instr_test-v5/rom_singles/01-basics.nes", 0, 120},
                                           cartridge_case{"mmc1", "instr_misc/instr_misc.nes", 1, 1200}),
                         [](const ::testing::TestParamInfo<cartridge_case>& info) {
                           return std::string(info.param.name);
                         });

// A UxROM program: selects bank 2, copies it into CHR RAM through $2007, fills two
// nametables, loads the palette, scrolls to (37, 21) and turns the background on.
std::vector<uint8_t> uxrom_image() {
  const uint8_t code[] = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,                                      // sei, cld, ldx #$FF, txs
      0x2C, 0x02, 0x20,                                                  // bit $2002
      0x2C, 0x02, 0x20, 0x10, 0xFB,                                      // w1: bit $2002, bpl w1
      0x2C, 0x02, 0x20, 0x10, 0xFB,                                      // w2: bit $2002, bpl w2
      0xA9, 0x02, 0x8D, 0xF0, 0xC0,                                      // lda #2, sta $C0F0 (bank 2)
      0xA9, 0x00, 0x85, 0x00, 0xA9, 0x80, 0x85, 0x01,                    // ($00) = $8000
      0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,                    // $2006 = $0000
      0xA0, 0x00, 0xA2, 0x20,                                            // ldy #0, ldx #32
      0xB1, 0x00, 0x8D, 0x07, 0x20, 0xC8, 0xD0, 0xF8,                    // copy: lda ($00),y, sta $2007, iny, bne
      0xE6, 0x01, 0xCA, 0xD0, 0xF3,                                      // inc $01, dex, bne copy
      0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,        // $2006 = $2000
      0xA2, 0x08, 0xA0, 0x00,                                            // ldx #8, ldy #0
      0x98, 0x45, 0x02, 0x8D, 0x07, 0x20, 0xC8, 0xD0, 0xF7,              // fill: tya, eor $02, sta $2007, iny, bne
      0xE6, 0x02, 0xCA, 0xD0, 0xF2,                                      // inc $02, dex, bne fill
      0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,        // $2006 = $3F00
      0xA2, 0x00,                                                        // ldx #0
      0xBD, 0xC0, 0xC0, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x20, 0xD0, 0xF5,  // pal: lda $C0C0,x ...
      0xA9, 0x25, 0x8D, 0x05, 0x20, 0xA9, 0x15, 0x8D, 0x05, 0x20,        // scroll 37, 21
      0xA9, 0x00, 0x8D, 0x00, 0x20,                                      // $2000 = 0
      0x2C, 0x02, 0x20, 0x10, 0xFB,                                      // w3: bit $2002, bpl w3
      0xA9, 0x0A, 0x8D, 0x01, 0x20,                                      // $2001 = background on, left column shown
      0x4C, 0x84, 0xC0,                                                  // spin: jmp spin
  };
  static_assert(sizeof code == 0x87);
  std::vector<uint8_t> image(16 + 4 * 16384, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 4, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  uint8_t* bank2 = image.data() + 16 + 2 * 16384;
  uint32_t s = 12345;
  for (int i = 0; i < 8192; ++i) {
    s = s * 1103515245u + 12345u;
    bank2[i] = static_cast<uint8_t>(s >> 16);
  }
  uint8_t* fixed = image.data() + 16 + 3 * 16384;
  std::memcpy(fixed, code, sizeof code);
  for (int i = 0; i < 32; ++i) fixed[0xC0 + i] = static_cast<uint8_t>((i * 7 + 3) & 0x3F);
  fixed[0xF0] = 0x02;
  const uint16_t vectors[3] = {0xC084, 0xC000, 0xC084};  // NMI, reset, IRQ
  std::memcpy(fixed + 0x3FFA, vectors, sizeof vectors);
  return image;
}

TEST(UxromPicture, BankedChrCopyShowsAsTheTileWalk) {
  const std::vector<uint8_t> image = uxrom_image();
  run_and_compare("uxrom", image, 10);
  EXPECT_EQ(hw_cart.mapper, 2);
  EXPECT_EQ(std::memcmp(hw_cart.chr_mem, image.data() + 16 + 2 * 16384, 8192), 0) << "CHR RAM should hold bank 2";
  EXPECT_EQ(hw_frame_lines[0].fine_x, 37 & 7);
}

}  // namespace
