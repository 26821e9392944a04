// The sprite overflow flag on the native engine, read through $2002 on every CPU cycle
// of a frame: the line and dot at which it appears for OAM layouts where the chip's
// search after the eighth object tests the wrong bytes as Y coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/hw_machine.h"
#include "tests/machine/ppu_test_board.h"

namespace {

void power_on() {
  load_chr_ram_board(1);
  hw_isolated = 0;
  reset_picture_clock();
}

// Puts the machine in the middle of CPU cycle `cycle`, where its access happens.
void at(uint64_t cycle) {
  hw.cycles = cycle;
  hw.tick = 0;
}

// An object: Y, tile, attribute, X.
struct object {
  uint8_t index;
  uint8_t bytes[4];
};

struct overflow_case {
  const char* name;
  uint8_t tall;
  object objects[10];  // the rest of OAM holds F8 F8 E0 F8, never in range on a picture line
  uint8_t count;
  int16_t start_line;  // line on which $2003 gets `start_addr` before dot 65 (-1: never)
  uint8_t start_addr;
  int16_t line;  // line and dot on which the flag is raised, -1 when it stays clear
  uint16_t dot;
};

void PrintTo(const overflow_case& c, std::ostream* os) { *os << c.name; }

#define AT(i, y)               \
  object {                     \
    i, { y, 0xF8, 0xE0, 0xF8 } \
  }
#define EIGHT(y) AT(0, y), AT(1, y), AT(2, y), AT(3, y), AT(4, y), AT(5, y), AT(6, y), AT(7, y)
#define Y50(i) AT(i, 50)
#define EIGHT_AT_50 EIGHT(50)

// Eight objects found take dots 65-128 (8 dots each); the ninth object's Y is read on
// dot 129 and tested on dot 130; each miss after that moves on by 2 dots.
const overflow_case cases[] = {
    {"ninth_object_in_order", 0, {EIGHT_AT_50, Y50(8)}, 9, -1, 0, 50, 130},
    // A miss advances the byte index too: object 9's tile byte is tested as its Y.
    {"eight_then_tile_read_as_y", 0, {EIGHT_AT_50, object{9, {0xF8, 50, 0xE0, 0xF8}}}, 9, -1, 0, 50, 132},
    // Attribute $41 (bits 2-4 are not stored) covers lines 65-72 as a Y.
    {"eight_then_attribute_read_as_y", 0, {EIGHT(60), object{10, {0xF8, 0xF8, 0x41, 0xF8}}}, 9, -1, 0, 65, 134},
    {"exactly_eight_nothing_in_range", 0, {EIGHT_AT_50}, 8, -1, 0, -1, 0},
    // Objects 8-62 miss; object 63 is reached with byte index 3, its X.
    {"ninth_far_after_read_as_x", 0, {EIGHT_AT_50, object{63, {0xF8, 0xF8, 0xE0, 50}}}, 9, -1, 0, 50, 240},
    {"ninth_far_after_missed", 0, {EIGHT_AT_50, object{63, {50, 0xF8, 0xE0, 0xF8}}}, 9, -1, 0, -1, 0},
    {"top_line", 0, {EIGHT(0), AT(8, 0)}, 9, -1, 0, 0, 130},
    {"bottom_line_239", 0, {EIGHT(239), AT(8, 239)}, 9, -1, 0, 239, 130},
    {"below_the_picture_255", 0, {EIGHT(255), AT(8, 255)}, 9, -1, 0, -1, 0},
    // Object 8 starts on line 58: 8x16 objects 0-7 still cover it, 8x8 ones do not.
    {"tall_objects_overlap", 1, {EIGHT_AT_50, object{8, {58, 0xF8, 0xE0, 0xF8}}}, 9, -1, 0, 58, 130},
    {"small_objects_apart", 0, {EIGHT_AT_50, object{8, {58, 0xF8, 0xE0, 0xF8}}}, 9, -1, 0, -1, 0},
    // The scan starts where OAMADDR points: from object 1 line 50 finds only eight, the
    // address is back at 0 after dot 257, and line 51 finds all nine.
    {"search_from_object_1", 0, {EIGHT_AT_50, Y50(8)}, 9, 50, 4, 51, 130},
    {"search_from_object_1_ten_objects", 0, {EIGHT_AT_50, Y50(8), Y50(9)}, 10, 50, 4, 50, 130},
};

#undef EIGHT_AT_50
#undef Y50
#undef EIGHT
#undef AT

class SpriteOverflow : public ::testing::TestWithParam<overflow_case> {};

TEST_P(SpriteOverflow, FlagAppearsWhereTheSearchFindsTheNinth) {
  const overflow_case& c = GetParam();
  power_on();
  for (int i = 0; i < 64; ++i) {
    const uint8_t filler[4] = {0xF8, 0xF8, 0xE0, 0xF8};
    std::memcpy(&ppu.oam[i * 4], filler, 4);
  }
  for (uint8_t i = 0; i < c.count; ++i) std::memcpy(&ppu.oam[c.objects[i].index * 4], c.objects[i].bytes, 4);
  ppu.sprite16 = c.tall;
  set_rendering(0x18);
  const uint64_t origin = ppu.nat.frame_origin;

  uint64_t cycle = 0;
  for (at(cycle); ppu_access_dot() < origin; at(cycle)) ++cycle;
  if (c.start_line >= 0) {
    // A $2003 write on dot 10 or so of the line, after the previous line reset the address.
    const uint64_t target = origin + uint64_t(c.start_line) * 341 + 10;
    for (at(cycle); ppu_access_dot() < target; at(cycle)) ++cycle;
    ppu_write(0x2003, c.start_addr);
    ++cycle;
  }
  // Read $2002 on every cycle up to the end of the picture.
  const uint64_t end = origin + 240 * 341;
  int16_t seen_line = -1;
  uint16_t seen_dot = 0;
  for (; seen_line < 0; ++cycle) {
    at(cycle);
    const uint8_t value = ppu_read(0x2002);
    // The dot the read takes its flags at (the renderer may stay behind a read that nothing
    // on the way can change).
    const uint64_t landed = ppu_access_dot();
    if (landed >= end) break;
    if (value & 0x20) {
      seen_line = static_cast<int16_t>((landed - origin) / 341);
      seen_dot = static_cast<uint16_t>((landed - origin) % 341);
    }
  }
  if (c.line < 0) {
    EXPECT_EQ(seen_line, -1) << "flag seen on line " << seen_line << " dot " << seen_dot;
    return;
  }
  EXPECT_EQ(seen_line, c.line);
  // The flag is raised on the dot and read from the next one on; a read ends on one of
  // the three dots of its cycle.
  EXPECT_GE(seen_dot, c.dot + 2) << "line " << seen_line;
  EXPECT_LE(seen_dot, c.dot + 4) << "line " << seen_line;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpriteOverflow, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<overflow_case>& i) { return std::string(i.param.name); });

}  // namespace
