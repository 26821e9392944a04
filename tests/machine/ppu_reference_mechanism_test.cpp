// The reference engine's signal-level mechanisms, each shown where the unit's behaviour
// depends on it: the pre-render line's object scan, the odd-dot OAM corruption, the $2001
// emphasis by region, rendering toggled mid-line by phase and region, the $2002 read race
// around vertical blank, the $2007 write through the rendering address latch, the $2007
// accesses' own bus cycles with rendering off, the palette corruption when v leaves
// palette space, the sprite-0 hit's chain and permission, and the OAM row copy's index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/ppu_scroll.h"
#include "hardware/reference_ppu.h"
#include "tests/machine/ppu_test_board.h"

namespace {

struct forced_reference {
  forced_reference() { ppu_test_force_reference = 1; }
  ~forced_reference() { ppu_test_force_reference = 0; }
};

// A board with rendering on (on PAL with `pal`), every object off the picture but the ones a
// test places.
void rendering_scene(uint8_t mask, uint8_t pal = 0) {
  load_chr_ram_board(1);
  reset_picture_clock();
  if (pal) {
    hw_region_timing.pal = 1;
    ppu_power_on();
  }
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
    rendering_scene(0x1E, r.pal);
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
  rendering_scene(0x18);
  uint8_t* chr = hw_cart.chr_mem;
  std::memset(chr, 0, 8192);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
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

// The same write with rendering off, mid-line: the strobe machine drives its own address
// latch cycle, so the octal latch takes v's low byte and the byte lands at v; v then steps by
// 1 or 32 and the bus shows it. The write is done within its own CPU cycle. Its strobe drives
// no read, even straight after a read's fetch left the read strobe driven: the bus access
// stores the byte the data lines carry.
TEST(ReferenceMechanism, DataWriteWithRenderingOffLatchesVAsTheAddress) {
  struct row {
    uint16_t v;
    uint8_t inc32;
    uint16_t next_v;
    bool after_read;  // a $2007 read in the same half-dot, just before
  };
  const row rows[] = {
      {0x3F0D, 0, 0x3F0E, false}, {0x2A6B, 1, 0x2A8B, false}, {0x2A6B, 0, 0x2A6C, true}, {0x0123, 0, 0x0124, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.v);
    SCOPED_TRACE(r.after_read);
    const forced_reference forced;
    rendering_scene(0x00);
    uint8_t* chr = hw_cart.chr_mem;
    std::memset(chr, 0, 8192);
    std::memset(ppu.ciram, 0, sizeof ppu.ciram);
    std::memset(ppu.palette, 0, sizeof ppu.palette);
    run_to(100, 100);
    if (r.after_read) {
      ppu_read(0x2007);
      ASSERT_EQ(ppu.rd, 1) << "the read's fetch drove the read strobe";
    }
    ppu.v = r.v;
    ppu.inc32 = r.inc32;
    ppu_write(0x2007, 0x21);
    EXPECT_EQ(ppu.octal_latch, r.v & 0xFF) << "the address latch cycle carried v";
    EXPECT_EQ(ppu.wr_sr, 0) << "served in the write's cycle";
    EXPECT_EQ(ppu.wr, 1);
    EXPECT_EQ(ppu.rd, 0) << "the write strobe drives no read";
    EXPECT_EQ(ppu.v, r.next_v);
    EXPECT_EQ(ppu.vbus, r.next_v & 0x3FFF);
    if (r.v >= 0x3F00)
      EXPECT_EQ(ppu.palette[r.v & 0x1F], 0x21);
    else if (r.v >= 0x2000)
      EXPECT_EQ(ppu.ciram[pn_nt_index(r.v)], 0x21);
    else
      EXPECT_EQ(chr[r.v], 0x21);
  }
}

}  // namespace

namespace {

// A $2007 read with rendering off, mid-line: the read strobe chain ends in a pending read
// fetch within the read's own cycle, on an address latch cycle of its own (the octal latch
// takes v's low byte); the buffer takes the byte at v, v steps by 1 or 32 and the bus shows
// it. The read itself returns the buffer's old byte.
TEST(ReferenceMechanism, DataReadWithRenderingOffFetchesThroughItsOwnAddressCycle) {
  struct row {
    uint16_t v;
    uint8_t inc32;
    uint16_t next_v;
  };
  const row rows[] = {{0x2A6B, 0, 0x2A6C}, {0x2C35, 1, 0x2C55}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.v);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    std::memset(ppu.ciram, 0, sizeof ppu.ciram);
    ppu.ciram[pn_nt_index(r.v)] = 0x5A;
    set_rendering(0x00);
    run_to(100, 100);
    ppu.v = r.v;
    ppu.inc32 = r.inc32;
    ppu.read_buffer = 0x11;
    EXPECT_EQ(ppu_read(0x2007), 0x11);
    EXPECT_EQ(ppu.octal_latch, r.v & 0xFF) << "the address latch cycle carried v";
    EXPECT_EQ(ppu.read_buffer, 0x5A);
    EXPECT_EQ(ppu.rd_sr | ppu.pd_rb, 0) << "served in the read's cycle";
    EXPECT_EQ(ppu.v, r.next_v);
    EXPECT_EQ(ppu.vbus, r.next_v & 0x3FFF);
  }
}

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
    rendering_scene(0x18, r.pal);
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

// An object's pattern reads go through the bus and the octal latch: the address dot puts the
// pattern address out and the latch keeps its low byte; the read dot reads at the bus's high
// byte and that latch, and the byte read stays on the bus and, on these dots, in the latch. A
// $2000 write between the address dot and the read changes neither the table nor the row the
// read uses (the native renderer reads with the new table).
TEST(ReferenceMechanism, ObjectPatternReadsGoThroughTheBusAndTheOctalLatch) {
  struct row {
    const char* what;
    bool table_change;  // the object table switched to $1000 after the address dot
  };
  const row rows[] = {{"plain", false}, {"table switched before the low-plane read", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    uint8_t* chr = load_chr_ram_board(1);
    reset_picture_clock();
    // Every pattern byte tells its address apart, in both tables.
    for (int i = 0; i < 8192; ++i) chr[i] = static_cast<uint8_t>(i * 13 + (i >> 8) * 7 + 1);
    std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
    set_rendering(0x18);
    const uint8_t object[4] = {97, 0x3B, 0x00, 50};  // found by line 99 on its row 2, slot 0
    std::memcpy(ppu.oam, object, 4);
    const uint16_t low = 0x3B << 4 | 2, high = low | 8;
    run_to(99, 261);
    EXPECT_EQ(ppu.vbus, low) << std::hex << ppu.vbus;
    EXPECT_EQ(ppu.octal_latch, uint8_t(low));
    const uint64_t unmatched = reference_ppu_unmatched;
    if (r.table_change) ppu.sprite_table = 1;  // as a $2000 write landing between the dots leaves it
    run_to(99, 262);
    EXPECT_EQ(ppu.vbus, (low & 0xFF00) | chr[low]) << std::hex << ppu.vbus;
    EXPECT_EQ(ppu.octal_latch, chr[low]) << "the byte read";
    EXPECT_EQ(ppu.spr_lo[0], chr[low]);
    run_to(99, 263);
    EXPECT_EQ(ppu.vbus, high) << std::hex << ppu.vbus;
    EXPECT_EQ(ppu.octal_latch, uint8_t(high));
    run_to(99, 264);
    EXPECT_EQ(ppu.vbus, (high & 0xFF00) | chr[high]) << std::hex << ppu.vbus;
    EXPECT_EQ(ppu.octal_latch, chr[high]);
    EXPECT_EQ(ppu.spr_hi[0], chr[high]);
    if (r.table_change) {
      EXPECT_GT(reference_ppu_unmatched, unmatched) << "counted as a mechanism the native renderer does not share";
    }
  }
}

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

constexpr uint8_t fetch_tile = 0xA7, fetch_attribute = 0xE4, fetch_low = 0x5A, fetch_high = 0xC3;

// Every nametable byte is tile $A7, every attribute byte $E4 (a different pair in each
// quadrant), and the tile's rows are $5A (low plane) and $C3 (high plane).
void fetch_scene() {
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  std::memset(chr, 0, 8192);
  for (int row = 0; row < 8; ++row) {
    chr[fetch_tile * 16 + row] = fetch_low;
    chr[fetch_tile * 16 + 8 + row] = fetch_high;
  }
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = (i & 0x3FF) >= 0x3C0 ? fetch_attribute : fetch_tile;
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x18);
}

inline uint8_t pair_at(uint16_t v) { return (fetch_attribute >> (((v >> 4) & 4) | (v & 2))) & 3; }

// A tile's eight fetch dots, each looked at after the dot and after its half-dot: the
// address-latch dots put the address on the bus and the octal latch keeps its low byte; the
// read dots read at the bus's high byte and that latch, the byte becomes the bus's low byte
// and the fetch's byte, and waits with its commit bit for the half-dot, which puts the tile
// number into the pattern address, picks the attribute pair and stores the low plane. The
// high plane's half-dot completes the tile: it stores the plane, latches the attribute pair
// and moves v on to the next tile; until then the read dot has left all three alone.
TEST(ReferenceMechanism, BackgroundFetchGoesThroughTheBusAndTheOctalLatch) {
  const forced_reference forced;
  fetch_scene();
  run_to(100, 96);
  ppu_half_dot();  // the half-dot of dot 96's high-plane read moves v on to the tile of dots 97-104
  const uint16_t v = ppu.v;
  const uint16_t nt = static_cast<uint16_t>(0x2000 | (v & 0x0FFF));
  const uint16_t at = static_cast<uint16_t>(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
  const uint16_t low = static_cast<uint16_t>(fetch_tile << 4 | (v >> 12 & 7)), high = low | 8;
  struct row {
    uint16_t vbus;
    uint8_t octal, commit;
    int data;  // the fetch's byte, -1 when the dot reads nothing
  };
  const row rows[8] = {
      {nt, uint8_t(nt), 0, -1},     {uint16_t((nt & 0xFF00) | fetch_tile), uint8_t(nt), 1, fetch_tile},
      {at, uint8_t(at), 0, -1},     {uint16_t((at & 0xFF00) | fetch_attribute), uint8_t(at), 2, fetch_attribute},
      {low, uint8_t(low), 0, -1},   {uint16_t((low & 0xFF00) | fetch_low), uint8_t(low), 4, fetch_low},
      {high, uint8_t(high), 0, -1}, {uint16_t((high & 0xFF00) | fetch_high), uint8_t(high), 8, fetch_high}};
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    // Every tile is the same: marks in the high plane and the attribute latch show when the
    // tile's own values arrive.
    if (p == 7) {
      ppu.hi_plane = 0;
      ppu.attr_latch = static_cast<uint8_t>((pair_at(v) + 1) & 3);
    }
    ppu_dot();
    ASSERT_EQ(ppu.dot, 97 + p);
    EXPECT_EQ(ppu.vbus, rows[p].vbus) << std::hex << ppu.vbus;
    EXPECT_EQ(ppu.octal_latch, rows[p].octal) << std::hex << int(ppu.octal_latch);
    EXPECT_EQ(ppu.commit, rows[p].commit);
    if (rows[p].data >= 0) {
      EXPECT_EQ(ppu.fetch_data, rows[p].data);
    }
    if (p == 7) {
      EXPECT_EQ(ppu.hi_plane, 0) << "the read dot leaves the high plane waiting";
      EXPECT_EQ(ppu.attr_latch, (pair_at(v) + 1) & 3) << "and the attribute latch";
      EXPECT_EQ(ppu.v, v) << "and v";
    }
    ppu_half_dot();
    EXPECT_EQ(ppu.commit, 0);
    if (p == 1) {
      EXPECT_EQ(ppu.par_chr & 0x0FF0, fetch_tile << 4);
    }
    if (p == 3) {
      EXPECT_EQ(ppu.attribute, pair_at(v));
    }
    if (p == 5) {
      EXPECT_EQ(ppu.lo_plane, fetch_low);
    }
  }
  EXPECT_EQ(ppu.hi_plane, fetch_high);
  EXPECT_EQ(ppu.attr_latch, pair_at(v));
  uint16_t next = v;
  ppu_scroll::increment_coarse_x(next);
  EXPECT_EQ(ppu.v, next);
}

}  // namespace

namespace {

// A $2006 copy landing inside a tile's fetches. On the nametable address-latch dot the read
// that follows takes the new v's high address byte and the old low byte the octal latch kept;
// on the attribute read dot the read is at the old v, and the half-dot picks the pair by the
// new v. The native renderer reads the next fetch wholly at the new v, and picks that pair by
// the old v (the fetch on the copy's dot sees the address from before it).
TEST(ReferenceMechanism, AddressCopyInsideATileMixesOldAndNewAddress) {
  struct row {
    const char* what;
    uint16_t copy_dot;  // dot 97 latches the nametable address, dot 100 reads the attribute
  };
  const row rows[] = {{"copy on the nametable address-latch dot", 97}, {"copy on the attribute read dot", 100}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    fetch_scene();
    // Nametable bytes that tell their addresses apart.
    for (int i = 0; i < 2048; ++i)
      if ((i & 0x3FF) < 0x3C0) ppu.ciram[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 29);
    run_to(100, static_cast<uint16_t>(r.copy_dot - 4));
    // The new v: another nametable row and column, and bits 1 and 6 flipped.
    const uint16_t new_v = static_cast<uint16_t>((ppu.v ^ 0x0B42 ^ 0x0011) & 0x3FFF);
    const uint64_t unmatched = reference_ppu_unmatched;
    ppu_write(0x2006, static_cast<uint8_t>(new_v >> 8));
    ppu_write(0x2006, static_cast<uint8_t>(new_v));
    run_to(100, r.copy_dot);
    ASSERT_EQ(ppu.copy_v, 1) << "the copy lands on dot " << r.copy_dot;
    ASSERT_EQ(ppu.v, new_v);
    const uint16_t old_v = ppu.w2006_old_v;
    if (r.copy_dot == 97) {
      run_to(100, 98);
      // Vertical mirroring: nametable RAM index = address & 0x7FF.
      const uint16_t mixed = static_cast<uint16_t>((new_v & 0x0F00) | (old_v & 0xFF));
      EXPECT_EQ(ppu.fetch_data, ppu.ciram[mixed & 0x7FF]) << std::hex << "mixed address " << mixed;
      EXPECT_NE(ppu.fetch_data, ppu.ciram[new_v & 0x7FF]) << "not the new v's byte";
    } else {
      half_and_dot();  // the read's half-dot, then the next dot
      EXPECT_EQ(ppu.attribute, pair_at(new_v));
      EXPECT_NE(ppu.attribute, pair_at(old_v)) << "not the old v's pair";
    }
    EXPECT_GT(reference_ppu_unmatched, unmatched) << "counted as a mechanism the native renderer does not share";
  }
}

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
