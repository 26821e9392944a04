// CPU-visible registers of the picture unit on the native engine, placed on exact
// CPU cycles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_test_board.h"

namespace {

uint8_t* chr;

void power_on(uint8_t align) {
  chr = load_chr_ram_board(1);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  hw_isolated = 0;
  hw.align = align;
  hw.cycles = 0;
  hw.tick = 1;
  ppu_power_on();
}

// Puts the machine in the middle of CPU cycle `cycle`, where its access happens.
void at(uint64_t cycle) {
  hw.cycles = cycle;
  hw.tick = 0;
}

void write_at(uint64_t cycle, uint16_t reg, uint8_t value) {
  at(cycle);
  ppu_write(static_cast<uint16_t>(0x2000 + reg), value);
}

uint8_t read_at(uint64_t cycle, uint16_t reg) {
  at(cycle);
  return ppu_read(static_cast<uint16_t>(0x2000 + reg));
}

TEST(PpuRegisters, OamAttributeBytesKeepOnlyTheirWiredBits) {
  power_on(0);
  write_at(100, 3, 0x02);
  write_at(101, 4, 0xFF);
  EXPECT_EQ(ppu.oam[2], 0xE3);
  EXPECT_EQ(ppu.oam_addr, 3);
  write_at(102, 4, 0xFF);
  EXPECT_EQ(ppu.oam[3], 0xFF);
  write_at(103, 3, 0x02);
  EXPECT_EQ(read_at(104, 4), 0xE3);
  EXPECT_EQ(ppu.oam_addr, 2) << "reads do not advance the address";
}

// $2005 and $2006 share one toggle; a $2002 read resets it.
TEST(PpuRegisters, ScrollAndAddressShareTheToggle) {
  struct row {
    bool read_2002;
    uint16_t expected_v;
  };
  for (const row r : {row{true, 0x2108}, row{false, 0x0021}}) {
    power_on(0);
    write_at(100, 5, 0x00);
    if (r.read_2002) read_at(101, 2);
    write_at(102, 6, 0x21);
    write_at(103, 6, 0x08);
    at(120);
    ppu_native_observe();
    if (r.read_2002)
      EXPECT_EQ(ppu.v, r.expected_v);
    else
      EXPECT_EQ(ppu.t & 0xFF, r.expected_v) << "the first $2006 write acted as a second write";
  }
}

TEST(PpuRegisters, SecondAddressWriteReachesVFourDotsLater) {
  for (uint8_t align = 0; align < 4; ++align) {
    power_on(align);
    write_at(100, 6, 0x23);
    write_at(101, 6, 0x45);
    const uint64_t d = ppu.nat.clock;
    const uint64_t delay = align == 2 ? 5 : 4;
    pn_sync(d + delay - 2);
    EXPECT_NE(ppu.v, 0x2345) << "align " << int(align);
    pn_sync(d + delay - 1);
    EXPECT_EQ(ppu.v, 0x2345) << "align " << int(align);
  }
}

TEST(PpuRegisters, OpenBusDecaysAfterItsTime) {
  power_on(0);
  write_at(1000, 3, 0x1F);
  EXPECT_EQ(read_at(1001, 0), 0x1F);
  EXPECT_EQ(read_at(1002, 2) & 0x1F, 0x1F);  // refreshes bits 7-5 only
  const uint64_t decay_cycles = ppu_io_decay_dots / 3;
  EXPECT_EQ(read_at(1000 + decay_cycles - 10, 0), 0x1F);
  EXPECT_EQ(read_at(1000 + decay_cycles + 10, 0), 0x00);
}

TEST(PpuRegisters, PaletteReadIsImmediateAndLoadsTheNametableBelow) {
  power_on(0);
  ppu.palette[5] = 0x2A;
  ppu.ciram[0x705] = 0x55;
  write_at(100, 6, 0x3F);
  write_at(101, 6, 0x05);
  EXPECT_EQ(read_at(110, 7), 0x2A);
  EXPECT_EQ(ppu.read_buffer, 0x55);
  EXPECT_EQ(ppu.v, 0x3F06);
}

TEST(PpuRegisters, DataReadsGoThroughTheBuffer) {
  power_on(0);
  write_at(100, 6, 0x21);
  write_at(101, 6, 0x00);
  write_at(110, 7, 0x11);
  write_at(111, 7, 0x22);
  write_at(120, 6, 0x21);
  write_at(121, 6, 0x00);
  read_at(130, 7);  // stale buffer
  EXPECT_EQ(read_at(131, 7), 0x11);
  EXPECT_EQ(read_at(132, 7), 0x22);
  write_at(140, 0, 0x04);  // increment 32
  write_at(141, 6, 0x00);
  write_at(142, 6, 0x00);
  write_at(143, 7, 0xAB);
  EXPECT_EQ(ppu.v, 0x0020);
  EXPECT_EQ(chr[0], 0xAB);
}

// A $2002 read whose dot is the vblank-set dot sees the flag clear and keeps it clear
// for the frame; earlier reads see it set later, later reads see it set and clear it.
TEST(PpuRegisters, ReadOnTheSetDotSuppressesVblank) {
  int exact = 0;
  for (uint8_t align = 0; align < 4; ++align)
    for (uint64_t frame = 0; frame < 3; ++frame) {
      power_on(align);
      // With rendering off every frame is 89342 dots long.
      const uint64_t set = frame * 89342 + 241 * 341 + 1;
      uint64_t c = 0;
      for (at(c + 1); ppu_access_dot() <= set; at(c + 1)) ++c;
      // Cycle c is the last whose access lands at or before the set dot.
      for (int offset = -1; offset <= 1; ++offset) {
        power_on(align);
        const uint64_t cycle = c + offset;
        at(cycle);
        const uint64_t dot = ppu_access_dot();
        const uint8_t value = read_at(cycle, 2);
        at(cycle + 20);
        ppu_native_observe();
        if (dot < set) {
          EXPECT_EQ(value & 0x80, 0);
          EXPECT_EQ(ppu.vblank, 1) << "align " << int(align);
        } else if (dot == set) {
          EXPECT_EQ(value & 0x80, 0) << "align " << int(align);
          EXPECT_EQ(ppu.vblank, 0) << "align " << int(align);
          EXPECT_EQ(ppu.nat.vblank_suppressed, 1);
          ++exact;
        } else {
          EXPECT_EQ(value & 0x80, 0x80) << "align " << int(align);
          EXPECT_EQ(ppu.vblank, 0);
        }
      }
    }
  EXPECT_GE(exact, 4) << "reads should land on the set dot in some frame for every alignment";
}

// Turning rendering off mid-line reaches output one dot before the fetch logic.
TEST(PpuRegisters, MaskWriteReachesOutputBeforeEvaluation) {
  for (uint8_t align = 0; align < 4; ++align) {
    power_on(align);
    ppu.show_bg = ppu.eval_bg = 1;
    write_at(5000, 1, 0x00);
    const uint64_t d = ppu.nat.clock;
    const uint64_t delay = 2;
    pn_sync(d + delay - 2);
    EXPECT_EQ(ppu.show_bg, 1);
    pn_sync(d + delay - 1);
    EXPECT_EQ(ppu.show_bg, 0) << "align " << int(align);
    EXPECT_EQ(ppu.eval_bg, 1) << "align " << int(align);
    pn_sync(d + delay);
    EXPECT_EQ(ppu.eval_bg, 0) << "align " << int(align);
  }
}

TEST(PpuRegisters, WritesDuringRenderingOnlyBumpTheOamAddress) {
  power_on(0);
  ppu.eval_bg = ppu.show_bg = 1;
  // Line 10 is a visible line.
  uint64_t c = 0;
  for (at(c); ppu_access_dot() < ppu.nat.frame_origin + 10 * 341 + 100; at(c)) ++c;
  write_at(c, 3, 0x05);
  write_at(c + 1, 4, 0x99);
  EXPECT_EQ(ppu.oam_addr, 0x08);
  EXPECT_EQ(ppu.oam[5], 0x00);
}

TEST(PpuRegisters, ContentHookSeesAddressAndDataWrites) {
  struct seen {
    int reg;
    uint16_t address;
    uint8_t value;
    int increment;
  };
  static seen log[4];
  static int count;
  count = 0;
  power_on(0);
  cyc_mod_set_ppu_write_hook([](int reg, uint16_t address, uint8_t value, int increment) {
    if (count < 4) log[count++] = {reg, address, value, increment};
  });
  write_at(100, 6, 0x3F);
  write_at(101, 6, 0x01);
  write_at(110, 7, 0x30);
  cyc_mod_set_ppu_write_hook(nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(log[0].reg, 6);
  EXPECT_EQ(log[0].address, 0x3F01);
  EXPECT_EQ(log[1].reg, 7);
  EXPECT_EQ(log[1].address, 0x3F01);
  EXPECT_EQ(log[1].value, 0x30);
  EXPECT_EQ(log[1].increment, 1);
  EXPECT_EQ(ppu.palette[1], 0x30);
}

}  // namespace

namespace {

TEST(PpuOamStore, WindowCountsTheCyclesLeftInVerticalBlank) {
  power_on(0);
  struct row {
    uint16_t line, dot;
    uint32_t cycles;
  };
  for (const row r :
       {row{100, 5, 0}, row{240, 0, (21 * 341) / 3 - 1}, row{260, 339, 0}, row{260, 335, 1}, row{261, 0, 0}}) {
    // Put the native clock on the dot after (line, dot).
    ppu.nat.clock = ppu.nat.frame_origin + uint64_t{r.line} * 341 + r.dot + 1;
    hw.cycles = 0;
    hw.tick = 1;
    ppu_native_deadline = ppu_none;
    EXPECT_EQ(ppu_oam_store_window(), r.cycles) << "line " << r.line << " dot " << r.dot;
  }
}

TEST(PpuOamStore, CommitStoresFromTheAddressAndDrivesTheBus) {
  power_on(0);
  ppu.oam_addr = 0xFE;
  ppu_oam_store_begin();
  const uint8_t data[4] = {0x11, 0x22, 0xFF, 0x44};
  ppu_oam_store_commit(data, 4, 2, 2 + 6 * 3 + 1);
  EXPECT_EQ(ppu.oam[0xFE], 0x11 & 0xE3) << "index & 3 = 2 keeps bits 7-5 and 1-0";
  EXPECT_EQ(ppu.oam[0xFF], 0x22);
  EXPECT_EQ(ppu.oam[0x00], 0xFF);
  EXPECT_EQ(ppu.oam[0x01], 0x44);
  EXPECT_EQ(ppu.oam_addr, 0x02);
  EXPECT_EQ(ppu.io_bus, 0x44);
}

TEST(PpuInterval, LimitStopsShortOfTheDeadline) {
  power_on(0);
  hw.cycles = 1000;
  struct row {
    uint64_t deadline;
    uint16_t limit;
  };
  for (const row r :
       {row{1000 * 12 + 13, 0}, row{1000 * 12 + 14, 1}, row{1000 * 12 + 2 + 12 * 40, 40}, row{ppu_none, 65535}}) {
    ppu_native_deadline = r.deadline;
    EXPECT_EQ(ppu_native_interval_limit(), r.limit) << r.deadline;
  }
}

TEST(PpuProfile, ReportLinesKeepTheirForm) {
  power_on(0);
  ::testing::internal::CaptureStdout();
  hr_ppu_print();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("HR_ppu_frame calls=0 dots=0 rows=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("HR_ppu_fullclock_dots unknown="), std::string::npos);
  EXPECT_NE(out.find("HR_ppu_interval_dots calls="), std::string::npos);
  EXPECT_NE(out.find("HR_ppu_native on=1 fallback=none fallback_powerons="), std::string::npos);
  EXPECT_NE(out.find(" hdpack_frames_unserved=0 pipe_approx="), std::string::npos);
}

}  // namespace

namespace {

// $2004 reads while rendering follow the evaluation: 0xFF while secondary OAM is
// cleared, its bytes during the sprite fetches, OAM itself outside rendering.
TEST(PpuRegisters, OamReadsDuringRenderingFollowTheEvaluation) {
  struct row {
    uint16_t dot;  // dot the read lands on, line 20
    bool rendering;
    uint8_t value;
  };
  const row rows[] = {
      {30, true, 0xFF},
      {70, true, 0},  // dots 65-256: the byte the sprite scan reads (below)
      {100, true, 0},
      {200, true, 0},
      {230, true, 0},  // past the scan's end: OAM and secondary OAM by turns
      {233, true, 0},
      {257 + 8 + 1, true, 0xA5},  // slot 1, byte 1
      {257 + 8 + 6, true, 0xA7},  // slot 1, last four dots give byte 3
      {330, true, 0xA0},
      {30, false, 0x10},
  };
  for (const row& r : rows) {
    power_on(0);
    for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(i);
    ppu.oam_addr = 0x10;
    ppu.eval_bg = ppu.show_bg = r.rendering ? 1 : 0;
    uint64_t c = 0;
    const uint64_t target = ppu.nat.frame_origin + 20 * 341 + r.dot;
    for (at(c); ppu_access_dot() < target; at(c)) ++c;
    pn_sync(ppu_access_dot() - 5);
    for (int i = 0; i < 32; ++i) ppu.oam2[i] = static_cast<uint8_t>(0xA0 + i);
    ppu.oam_addr = 0x10;
    at(c);
    const uint16_t landed = static_cast<uint16_t>((ppu_access_dot() - ppu.nat.frame_origin) % 341);
    // The read syncs a further 7 ticks; it reports the last dot run by then.
    const uint8_t value = ppu_read(0x2004);
    uint16_t line, dot;
    uint8_t extra;
    pn_position(ppu.nat.clock - 1, &line, &dot, &extra);
    if (r.rendering && r.dot >= 65 && r.dot <= 256) {
      // OAM[i] = i: the scan of line 20 started at 0 (line 19's fetches held the address
      // there), tests one object per dot pair and copies objects 4 and 5 (Y 16 and 20)
      // in four; the value read is the address it has reached. Past object 63 the address
      // steps on by 4 a pair, and every even dot reads back secondary OAM at index 8.
      int pairs = (dot - 65) / 2, address = -1;
      for (int object = 0; object < 64; ++object) {
        const int y = object * 4;
        const int cost = (20 >= y && 20 - y < 8) ? 4 : 1;
        if (pairs < cost) {
          address = object * 4 + pairs;
          break;
        }
        pairs -= cost;
      }
      if (address >= 0)
        EXPECT_EQ(value, address) << "dot " << dot << " landed " << landed;
      else if (dot & 1)
        EXPECT_EQ(value, (4 * pairs) & 0xFF) << "dot " << dot << " landed " << landed;
      else
        EXPECT_EQ(value, 0xA8) << "dot " << dot << " landed " << landed;
    } else if (r.dot == 257 + 8 + 1 || r.dot == 257 + 8 + 6) {
      const int slot = (dot - 257) / 8, k = (dot - 257) % 8;
      EXPECT_EQ(value, 0xA0 + slot * 4 + (k < 4 ? k : 3)) << "dot " << dot << " landed " << landed;
    } else {
      EXPECT_EQ(value, r.value) << "dot " << dot << " landed " << landed;
    }
  }
}

}  // namespace

namespace {

// A $2007 read while the background is fetched: the buffer takes the byte the fetch on
// the read's bus dot reads. On a fetch's address-latch dot the read latches the last data
// byte as the low address of the fetch that follows, and the buffer gets that byte.
// Line 20, scroll 0, rendering on since the frame began: tile column cx is fetched at
// dots 8 (cx - 2) + 1 to + 8, from nametable row 2 and pattern row 4.
uint8_t fetched_on_dot(uint16_t dot) {
  const int cx = (dot - 1) / 8 + 2;
  auto nt_of = [](int x) { return ppu.ciram[0x40 + x]; };
  const uint8_t nt = nt_of(cx), attr = ppu.ciram[0x3C0 + (cx >> 2)];
  const uint16_t lo_at = static_cast<uint16_t>(nt * 16 + 4), hi_at = static_cast<uint16_t>(lo_at + 8);
  switch ((dot - 1) & 7) {
    case 0:
      return ppu.ciram[chr[nt_of(cx - 1) * 16 + 12]];  // last byte: previous tile's high plane
    case 1:
      return nt;
    case 2:
      return ppu.ciram[0x300 | nt];  // attribute fetch at $23xx | tile
    case 3:
      return attr;
    case 4:
      return chr[(lo_at & 0xFF00) | attr];
    case 5:
      return chr[lo_at];
    case 6:
      return chr[(hi_at & 0xFF00) | chr[lo_at]];
    default:
      return chr[hi_at];
  }
}

}  // namespace

TEST(PpuRegisters, DataReadDuringRenderingTakesTheFetchOfItsBusDot) {
  for (uint64_t step = 0; step < 16; ++step) {
    power_on(0);
    for (int i = 0; i < 8192; ++i) chr[i] = static_cast<uint8_t>(i * 13 + 5 + (i >> 8));
    for (int i = 0; i < 2048; ++i) ppu.ciram[i] = static_cast<uint8_t>(i * 7 + 3);
    ppu.eval_bg = ppu.show_bg = ppu.instant_bg = 1;
    ppu.t = 0;
    const uint64_t frame = ppu.nat.frame_origin;
    pn_sync(frame + 89342 + 10);  // a whole frame rendered from scroll 0
    const uint64_t origin = ppu.nat.frame_origin;
    uint64_t c = 0;
    for (at(c); ppu_access_dot() < origin + 20 * 341 + 40 + 3 * step; at(c)) ++c;
    ppu_read(0x2007);
    const uint64_t bus_dot = ppu.nat.clock + 2;
    const uint16_t dot = static_cast<uint16_t>((bus_dot - origin) % 341);
    ASSERT_EQ((bus_dot - origin) / 341, 20u);
    const uint8_t want = fetched_on_dot(dot);
    pn_sync(bus_dot + 2);
    EXPECT_EQ(ppu.read_buffer, want) << "bus dot " << dot;
    // On an address-latch dot the fetch that follows reads the same byte.
    switch ((dot - 1) & 7) {
      case 0:
        EXPECT_EQ(ppu.fetch_data, want) << "bus dot " << dot;
        break;
      case 4:
        EXPECT_EQ(ppu.lo_plane, want) << "bus dot " << dot;
        break;
      case 6:
        EXPECT_EQ(ppu.hi_plane, want) << "bus dot " << dot;
        break;
      default:
        break;
    }
    // The read moves v on by one fine row as well: later in the line, past the copy of
    // the horizontal bits, fine Y is 6 instead of 5.
    pn_sync(origin + 20 * 341 + 300);
    EXPECT_EQ(ppu.v >> 12, 6) << "bus dot " << dot;
  }
}
