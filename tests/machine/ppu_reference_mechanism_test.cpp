// The reference engine's signal-level mechanisms, each shown where the unit's behaviour
// depends on it: the pre-render line's object scan, the odd-dot OAM corruption, the $2001
// emphasis by region, rendering toggled mid-line by phase and region, the $2002 read race
// around vertical blank, the $2007 write through the rendering address latch, the palette
// corruption when v leaves palette space, the sprite-0 hit's chain and permission, and the
// OAM row copy's index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/reference_ppu.h"
#include "tests/machine/ppu_test_board.h"

namespace {

struct forced_reference {
  forced_reference() { ppu_test_force_reference = 1; }
  ~forced_reference() { ppu_test_force_reference = 0; }
};

// Runs dots (each after its half-dot) until the given line and dot have been run.
void run_to(uint16_t line, uint16_t dot) {
  for (int guard = 0; guard < 200000 && !(ppu.scanline == line && ppu.dot == dot); ++guard) half_and_dot();
}

// A board with rendering on, every object off the picture but the ones a test places.
void rendering_scene(uint8_t mask) {
  load_chr_ram_board(1);
  reset_picture_clock();
  ASSERT_EQ(ppu_native_on, 0);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(mask);
}

TEST(ReferenceMechanism, PreRenderLineScansOamButFindsNothing) {
  const forced_reference forced;
  rendering_scene(0x18);
  ppu.sprite16 = 1;
  const uint8_t object[4] = {230, 0x10, 0x00, 50};  // on line 239's next line: found by line 239
  std::memcpy(ppu.oam, object, 4);
  run_to(261, 0);
  ASSERT_EQ(ppu.oam_addr, 0);
  run_to(261, 64);
  // Secondary OAM is read back, not cleared: it still holds what line 239 found.
  EXPECT_EQ(std::memcmp(ppu.oam2, object, 4), 0);
  run_to(261, 128);
  // 32 Y bytes tested on the even dots 66-128, none in range: the address moved 4 each time.
  EXPECT_EQ(ppu.oam_addr, 128);
  EXPECT_EQ(ppu.overflow, 0);
  // The object fetches go out with line 239's objects: tile $10 of an 8x16 object is in the
  // table at $0000.
  run_to(261, 261);
  EXPECT_EQ(ppu.vbus & 0x1000, 0) << "vbus " << std::hex << ppu.vbus;
  run_to(261, 320);
  EXPECT_EQ(ppu.spr_lo[0] | ppu.spr_hi[0], 0) << "out of range on the pre-render line: empty pattern";
  EXPECT_EQ(ppu.oam_addr, 0);
}

}  // namespace

namespace {

// Red and green emphasis reach the very next pixel that leaves the colour pipeline (composed
// three dots before); greyscale and blue take two dots, as the output enables do. On PAL the
// red and green bits leave swapped.
TEST(ReferenceMechanism, MaskWriteMidLineEmphasisOnBothRegions) {
  struct row {
    const char* what;
    uint8_t pal;
    uint16_t red_out;  // emphasis bits of red in the frame buffer
  };
  const row rows[] = {{"NTSC", 0, 1}, {"PAL", 1, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    rendering_scene(0x1E);
    if (r.pal) {
      hw_region_timing.pal = 1;
      ppu_power_on();
      std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
      set_rendering(0x1E);
    }
    for (int i = 0; i < 32; ++i) ppu.palette[i] = 0x16;
    run_to(100, 100);
    ppu_write(0x2001, 0x1E | 0x20 | 0x01);  // red emphasis, greyscale
    for (int i = 0; i < 8; ++i) half_and_dot();
    // Dot 100 put out pixel 96; dot 101, the first after the write, pixel 97.
    EXPECT_EQ(hw_frame_index[100][96] >> 6, 0) << "out before the write";
    EXPECT_EQ(hw_frame_index[100][97] >> 6, r.red_out) << "the next pixel out has red emphasis";
    EXPECT_EQ(hw_frame_index[100][97] & 0x3F, 0x16) << "greyscale not yet";
    EXPECT_EQ(hw_frame_index[100][98] & 0x3F, 0x10) << "greyscale two dots after the write";
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  }
}

// Rendering switched off so that the evaluation copy goes off on an odd dot of the OAM scan:
// that dot moves the OAM address on by one more, and rendering off leaves it there.
TEST(ReferenceMechanism, RenderingOffOnAnOddScanDotMovesOamAddress) {
  const forced_reference forced;
  rendering_scene(0x18);
  run_to(100, 96);
  // Even dots 66-96 tested 16 Y bytes, none in range.
  ASSERT_EQ(ppu.oam_addr, 64);
  ppu_write(0x2001, 0x00);  // the evaluation copy goes off on dot 99
  run_to(100, 97);
  run_to(100, 110);
  EXPECT_EQ(ppu.oam_addr, 69) << "one more Y test on dot 98, then one on the odd dot 99";
  EXPECT_EQ(ppu.eval_odd_corrupt, 1);
}

}  // namespace

namespace {

// A $2007 write in the middle of a rendered line: the strobe lands on the fetches' next
// read dot, where the octal latch holds the written byte as the low address, so the byte
// goes to (pattern address high byte) | byte. v still steps as rendering steps it.
TEST(ReferenceMechanism, DataWriteMidLineGoesThroughTheAddressLatch) {
  const forced_reference forced;
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  std::memset(chr, 0, 8192);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x18);
  run_to(100, 100);  // dot 101 puts the next low-plane address on the bus, dot 102 reads it
  const uint16_t v = ppu.v;
  ppu_write(0x2007, 0x55);
  run_to(100, 101);
  const uint16_t high = ppu.vbus & 0x1F00;
  run_to(100, 110);
  EXPECT_EQ(chr[high | 0x55], 0x55) << "pattern address high byte " << std::hex << high;
  int stored = 0;
  for (int i = 0; i < 8192; ++i) stored += chr[i] == 0x55;
  for (int i = 0; i < 4096; ++i) stored += ppu.ciram[i] == 0x55;
  EXPECT_EQ(stored, 1) << "the byte lands once, not at v";
  EXPECT_EQ(ppu.wr_sr, 0);
  EXPECT_NE(ppu.v, v) << "v stepped";
}

}  // namespace

namespace {

// v leaves palette entry 5 for a nametable address while a visible line draws with rendering
// off, on a Famicom: the entry it left takes the OR of itself and its group's first entry.
TEST(ReferenceMechanism, PaletteCorruptionWhenVLeavesPaletteSpace) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  apu_set_console(2);
  set_rendering(0x00);
  std::memset(ppu.palette, 0, sizeof ppu.palette);
  ppu.palette[4] = 0x21;
  ppu.palette[5] = 0x02;
  ppu.v = 0x3F05;
  ppu.bg_shift = 0;
  run_to(100, 50);
  EXPECT_EQ(hw_frame_index[100][40] & 0x3F, 0x02) << "rendering off: the backdrop is the entry v points at";
  ppu_write(0x2006, 0x20);
  ppu_write(0x2006, 0x00);
  run_to(100, 60);
  EXPECT_EQ(ppu.v & 0x3FFF, 0x2000);
  EXPECT_EQ(ppu.palette[5], 0x23);
  EXPECT_EQ(ppu.palette[4], 0x21) << "only the entry v left";
  apu_set_console(0);
}

// One master tick of the clock, across cycle ends.
void clock_tick() {
  if (hw.tick >= 12) {
    hw.tick = 0;
    ++hw.cycles;
  }
  hw_clock_run_ticks(1);
}

// A $2002 read whose first dot is line 241 dot 0, 1 or 2: the first returns the flag clear and
// the flag comes on the next dot; the second (the read reaches the set dot through the latch)
// returns it clear and keeps it clear for the frame; the third returns it set and clears it.
TEST(ReferenceMechanism, StatusReadAtEachDotAroundVerticalBlank) {
  struct row {
    uint16_t first_dot;
    uint8_t read, after;
  };
  const row rows[] = {{0, 0x00, 1}, {1, 0x00, 0}, {2, 0x80, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.first_dot);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    hw.tick = 0;
    // Stop right after the tick that ran the dot before the read's first dot.
    const uint16_t last_line = r.first_dot ? 241 : 240, last_dot = r.first_dot ? r.first_dot - 1 : 340;
    for (int guard = 0; guard < 2000000; ++guard) {
      const uint16_t before = ppu.dot;
      clock_tick();
      if (ppu.dot != before && ppu.scanline == last_line && ppu.dot == last_dot) break;
    }
    ASSERT_EQ(ppu.scanline, last_line);
    const uint8_t value = ppu_read(0x2002);
    for (int i = 0; i < 40; ++i) clock_tick();
    EXPECT_EQ(value & 0x80, r.read);
    EXPECT_EQ(ppu.vblank, r.after);
  }
}

}  // namespace

namespace {

// Rendering switched off during the secondary-OAM clear and on again a few dots later: the
// OAM row the clear's index reached takes a copy of row 0, except on NTSC when rendering
// comes back at CPU/PPU phase 1 or 2, where the row is left as it was. PAL copies at any
// phase.
TEST(ReferenceMechanism, MaskToggledMidLineCopiesRowZeroByPhase) {
  struct row {
    const char* what;
    uint8_t pal, phase;
    bool copied;
  };
  const row rows[] = {{"NTSC phase 0", 0, 0, true},
                      {"NTSC phase 1", 0, 1, false},
                      {"NTSC phase 2", 0, 2, false},
                      {"NTSC phase 3", 0, 3, true},
                      {"PAL", 1, 1, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    rendering_scene(0x18);
    if (r.pal) {
      hw_region_timing.pal = 1;
      ppu_power_on();
      set_rendering(0x18);
    }
    for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(0xF0 | (i & 0x0F));
    for (int i = 0; i < 8; ++i) ppu.oam[i] = static_cast<uint8_t>(0xE0 + i);
    uint8_t before[256];
    std::memcpy(before, ppu.oam, sizeof before);
    hw.align = r.phase;
    run_to(100, 30);
    ppu_write(0x2001, 0x00);
    for (int i = 0; i < 6; ++i) half_and_dot();
    ppu_write(0x2001, 0x18);
    if (!r.copied) {
      EXPECT_EQ(ppu.oamc_reenabled, 1);
      EXPECT_EQ(ppu.w2001_oam_delay, 0) << "the write that calls the copy off arms nothing";
    }
    run_to(101, 0);
    int changed_rows = 0, copied_rows = 0;
    for (int k = 1; k < 32; ++k) {
      changed_rows += std::memcmp(&ppu.oam[8 * k], &before[8 * k], 8) != 0;
      copied_rows += std::memcmp(&ppu.oam[8 * k], ppu.oam, 8) == 0;
    }
    EXPECT_EQ(std::memcmp(ppu.oam, before, 8), 0) << "row 0 stays";
    EXPECT_EQ(changed_rows, r.copied ? 1 : 0);
    EXPECT_EQ(copied_rows, r.copied ? 1 : 0);
    hw.align = 0;
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  }
}

}  // namespace

namespace {

// Rendering off over the start of the first object slot's fetch and on again mid-slot: the
// dots with rendering off read OAM through its address, so the slot's first step with
// rendering on takes that byte (the attribute when it comes back on its fourth dot, the X on
// its fifth).
TEST(ReferenceMechanism, ObjectSlotFetchResumedMidSlotTakesTheOamByte) {
  struct row {
    const char* what;
    uint16_t on_write_dot;
    bool x;  // the byte lands in the X counter, else in the attribute
  };
  const row rows[] = {{"on again at the attribute", 257, false}, {"on again at the X", 258, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    rendering_scene(0x18);
    const uint8_t object[4] = {99, 0x01, 0x00, 50};  // found by line 99, fetched into slot 0
    std::memcpy(ppu.oam, object, 4);
    ppu.oam[0x80] = 0x77;
    run_to(99, 250);
    ppu_write(0x2001, 0x00);  // the evaluation copy goes off on dot 253
    run_to(99, 256);
    ppu_write(0x2003, 0x80);
    run_to(99, r.on_write_dot);
    ppu_write(0x2001, 0x18);  // and on again three dots later
    run_to(99, 264);
    EXPECT_EQ(r.x ? ppu.spr_x[0] : ppu.spr_attr[0], 0x77);
  }
}

}  // namespace

namespace {

// Rendering off over dots 340, 0 and 1 and on again at dot 2: dot 340 read OAM through its
// address (0 since the object fetches), so the secondary-OAM clear's first write, on dot 2,
// stores that byte; the clear's later writes store 0xFF from their own odd dots.
TEST(ReferenceMechanism, ClearResumedAtDotTwoWritesTheOamByteOfTheLineEnd) {
  const forced_reference forced;
  rendering_scene(0x18);
  ppu.oam[0] = 0x55;
  run_to(99, 337);
  ppu_write(0x2001, 0x00);  // the evaluation copy goes off on dot 340
  run_to(99, 340);
  ppu_write(0x2001, 0x18);  // and on again on line 100's dot 2
  run_to(100, 4);
  EXPECT_EQ(ppu.oam2[0], 0x55);
  EXPECT_EQ(ppu.oam2[1], 0xFF);
}

}  // namespace

namespace {

// An opaque background everywhere (tile 0, low plane all ones) and object 0 on line 100 at
// x 50, itself opaque: its first pixel raises the sprite-0 hit on dot 51.
void sprite_zero_scene() {
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  ASSERT_EQ(ppu_native_on, 0);
  std::memset(chr, 0, 8192);
  std::memset(chr, 0xFF, 8);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  const uint8_t zero[4] = {99, 0x00, 0x00, 50};
  std::memcpy(ppu.oam, zero, 4);
  set_rendering(0x1E);
}

// The hit passes two half-dot stages before the flag shows, and the status read's copy
// follows the flag a half-dot later.
TEST(ReferenceMechanism, SpriteZeroHitReachesTheFlagTwoHalfDotsAfterIt) {
  const forced_reference forced;
  sprite_zero_scene();
  run_to(261, 2);
  run_to(100, 50);
  ASSERT_EQ(ppu.s0hit_pending1, 0);
  ppu_half_dot();
  ppu_dot();
  ASSERT_EQ(ppu.s0hit_pending1, 1) << "raised by dot 51's pixel";
  EXPECT_EQ(ppu.can_s0hit, 0);
  ppu_half_dot();
  EXPECT_EQ(ppu.s0hit_pending2, 1);
  EXPECT_EQ(ppu.s0hit, 0) << "one stage still to go";
  ppu_dot();
  ppu_half_dot();
  EXPECT_EQ(ppu.s0hit, 1);
  EXPECT_EQ(ppu.s0hit_late, 0) << "the flag as it was before this half-dot";
  ppu_dot();
  ppu_half_dot();
  EXPECT_EQ(ppu.s0hit_late, 1);
}

// The hit needs the frame's permission, given at the pre-render line's dot 1 and taken by the
// hit: none in the partial frame after power-on, none after a reload of a record that had
// used it, and again after the next pre-render line.
TEST(ReferenceMechanism, SpriteZeroHitOnlyAfterThePreRenderLineAllowsIt) {
  struct row {
    const char* what;
    bool through_prerender, reload_spent;
    uint8_t hit;
  };
  const row rows[] = {{"power-on frame", false, false, 0},
                      {"after the pre-render line", true, false, 1},
                      {"reloaded record with the hit spent", true, true, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    sprite_zero_scene();
    if (r.through_prerender) run_to(261, 2);
    run_to(100, 0);
    if (r.reload_spent) {
      ppu.can_s0hit = 0;
      ppu_state_reloaded();
      ASSERT_EQ(ppu_native_on, 0);
    }
    run_to(101, 0);
    EXPECT_EQ(ppu.s0hit, r.hit);
  }
}

}  // namespace

namespace {

// Each Y tested while secondary OAM has room leaves the object's row: line - Y, kept as a
// 16-bit difference when the object lies below the line.
TEST(ReferenceMechanism, ScanKeepsTheRowOfEachTestedY) {
  const forced_reference forced;
  rendering_scene(0x18);
  const uint8_t objects[8] = {95, 0x01, 0x00, 50, 200, 0x01, 0x00, 60};
  std::memcpy(ppu.oam, objects, sizeof objects);
  struct row {
    uint16_t dot, sprite_row;
  };
  // Object 0's Y on dot 66, its other three bytes on 68-72, object 1's Y on dot 74.
  const row rows[] = {{66, 5}, {74, static_cast<uint16_t>(100 - 200)}};
  for (const row& r : rows) {
    run_to(100, r.dot);
    EXPECT_EQ(ppu.sprite_row, r.sprite_row) << "dot " << r.dot;
  }
}

}  // namespace

namespace {

struct mask_write {
  uint16_t line, dot;
  uint8_t value;
};

// Runs the $2001 writes in order (each after its dot), then to line 102, and answers the OAM
// rows 1-31 that took a copy of row 0 (each row's bytes are otherwise its own).
std::vector<int> rows_copied(const std::vector<mask_write>& writes) {
  rendering_scene(0x18);
  for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(0xF0 | (i >> 3));
  for (int i = 0; i < 8; ++i) ppu.oam[i] = static_cast<uint8_t>(0xE0 + i);
  for (const mask_write& w : writes) {
    run_to(w.line, w.dot);
    ppu_write(0x2001, w.value);
  }
  run_to(102, 0);
  std::vector<int> rows;
  for (int k = 1; k < 32; ++k)
    if (std::memcmp(&ppu.oam[8 * k], ppu.oam, 8) == 0) rows.push_back(k);
  return rows;
}

// Rendering switched off (and on again a few dots later) arms the copy of row 0 over the row
// that the secondary-OAM index points at as the arm is taken. An earlier stop on the same
// line holds the index back, since the clear and the object fetches only move it with
// rendering on; after the fetches it still points where they left it.
TEST(ReferenceMechanism, RowCopyFollowsTheSecondaryOamIndex) {
  struct row {
    const char* what;
    std::vector<mask_write> writes;
    std::vector<int> copied;
  };
  const row rows[] = {
      {"clear, the index moving with the dots", {{100, 30, 0}, {100, 36, 0x18}}, {16}},
      {"clear, the index held back by an earlier stop",
       {{100, 10, 0}, {100, 16, 0x18}, {100, 40, 0}, {100, 46, 0x18}},
       {6, 18}},
      {"after the fetches, the index held back by a stop in them",
       {{100, 262, 0}, {100, 272, 0x18}, {100, 325, 0}, {100, 331, 0x18}},
       {4, 26}},
      {"after the fetches, the index back at 0", {{100, 325, 0}, {100, 331, 0x18}}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    EXPECT_EQ(rows_copied(r.writes), r.copied);
  }
}

// Arms whose index copies nothing still leave the copy pending: on the pre-render line's scan
// (the index stays at 0 there), and on the last object's bytes of a full scan, where the
// index moving up to the next object overflows secondary OAM.
TEST(ReferenceMechanism, ArmWithNothingToCopy) {
  struct row {
    const char* what;
    uint16_t line;
    uint8_t objects_in_range, full;
  };
  // The write on dot 120 arms on dot 123, as object 7's Y has been taken.
  const row rows[] = {{"pre-render scan", 261, 0, 0}, {"last object of eight", 100, 8, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    rendering_scene(0x18);
    std::memset(ppu.oam, 95, 4 * r.objects_in_range);
    run_to(r.line, 120);
    ppu_write(0x2001, 0x00);
    run_to(r.line, 124);
    EXPECT_EQ(ppu.oamc_pending, 1);
    EXPECT_EQ(ppu.oamc_index, 0);
    EXPECT_EQ(ppu.oam2_full, r.full);
  }
}

}  // namespace
