// The picture unit's saved record: field table, hash, dump and time conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_test_board.h"

namespace {

void power_on_nrom() {
  load_chr_ram_board(1);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  hw.cycles = 0;
  hw.tick = 1;
  ppu_power_on();
}

std::string dump_text() {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  ppu_state_dump(f);
  std::fclose(f);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// The table covers the register part without overlap, leaving out only the two
// padding bytes and the earliest-deadline word, and ends with the native block.
TEST(PpuRecord, FieldTableCoversTheRegisterPart) {
  std::set<std::string> keys;
  uint8_t covered[sizeof(ppu_record)] = {};
  uint64_t last = 0;
  for (int r = 0; r < ppu_field_count; ++r) {
    const ppu_field& f = ppu_fields[r];
    EXPECT_TRUE(keys.insert(f.key).second) << f.key;
    EXPECT_GE(f.offset, last) << f.key << " out of order";
    last = f.offset + f.size;
    for (uint64_t i = f.offset; i < f.offset + f.size; ++i) {
      EXPECT_EQ(covered[i], 0) << f.key << " overlaps at " << i;
      covered[i] = 1;
    }
  }
  for (uint64_t i = 0; i < 272; ++i) {
    const bool gap = i == 31 || i == 219 || (i >= 128 && i < 136);
    EXPECT_EQ(covered[i], gap ? 0 : 1) << "byte " << i;
  }
  EXPECT_STREQ(ppu_fields[ppu_field_count - 1].key, "nat");
  EXPECT_EQ(ppu_fields[ppu_field_count - 1].offset, 4656u);
  EXPECT_EQ(ppu_fields[ppu_field_count - 1].size, 200u);
}

// The hash folds exactly the bytes the dump prints, in the dump's order.
TEST(PpuRecord, HashFoldsTheDumpedBytes) {
  power_on_nrom();
  ppu.v = 0x2345;
  ppu.bg_shift = 0x9999AAAAu;
  ppu.nat.predictor[3] = 0x77;
  std::istringstream lines(dump_text());
  std::string line;
  uint64_t h = 0;
  int rows = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, hex;
    words >> key;
    ASSERT_EQ(key.rfind("ppu.", 0), 0u) << line;
    while (words >> hex)
      for (size_t i = 0; i + 1 < hex.size(); i += 2) h = h * 131 + std::stoul(hex.substr(i, 2), nullptr, 16);
    ++rows;
  }
  EXPECT_EQ(rows, ppu_field_count);
  const uint64_t seed = 0x1234567890ABCDEFull;
  EXPECT_EQ(ppu_state_hash(seed), seed ^ ((seed << 6) + (seed >> 2) + 0x9E3779B97F4A7C15ull + h));
}

// Shift words are shown de-interleaved: even bits are the low plane, odd bits the high one.
TEST(PpuRecord, DumpPresentsShiftRegistersDeinterleaved) {
  power_on_nrom();
  ppu.bg_shift = 0x55555555u;    // low plane all ones, high plane zero
  ppu.attr_shift = 0xAAAA0000u;  // high plane 0xFF00
  const std::string text = dump_text();
  EXPECT_NE(text.find("ppu.bg_lo FFFF\n"), std::string::npos);
  EXPECT_NE(text.find("ppu.bg_hi 0000\n"), std::string::npos);
  EXPECT_NE(text.find("ppu.attr_lo 0000\n"), std::string::npos);
  EXPECT_NE(text.find("ppu.attr_hi 00FF\n"), std::string::npos);  // bytes in memory order
  EXPECT_NE(text.find("ppu.scanline 0000\nppu.dot 0000\nppu.odd_frame 01\n"), std::string::npos);
  // Long rows break into groups of 32 bytes.
  const std::string zeros32(64, '0');
  EXPECT_NE(text.find("ppu.io_decay_deadline " + zeros32 + " " + zeros32 + "\n"), std::string::npos);
}

TEST(PpuRecord, EqualStatesHashEqualAndAnyFieldChangesTheHash) {
  power_on_nrom();
  const uint64_t a = ppu_state_hash(7);
  power_on_nrom();
  EXPECT_EQ(ppu_state_hash(7), a);
  ppu.fine_x = 3;
  EXPECT_NE(ppu_state_hash(7), a);
}

TEST(PpuRecord, PowerOnState) {
  power_on_nrom();
  EXPECT_EQ(ppu_native_on, 1);
  EXPECT_STREQ(cyc_ppu_implementation(), "NATIVE");
  EXPECT_EQ(ppu.nat.clock, 1u);
  EXPECT_EQ(ppu.nat.active, 1);
  EXPECT_EQ(ppu.odd_frame, 1);
  for (uint64_t due : ppu.nat.due) EXPECT_EQ(due, ppu_none);
  const uint8_t palette[8] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(ppu.palette, palette, 8), 0);
  EXPECT_EQ(ppu.ciram[0], 0xFF);
  EXPECT_EQ(ppu.ciram[2], 0x00);
  EXPECT_EQ(ppu.ciram[16], 0x00);
  EXPECT_EQ(ppu.ciram[18], 0xFF);
}

TEST(PpuRecord, ReferenceBoardsKeepTheReferenceEngineAndSaySoOnce) {
  struct row {
    uint16_t mapper;
    const char* reason;
  };
  for (const row r : {row{5, "mmc5_ppu_reads"}, row{96, "nametable_fetch_latch"}, row{153, "ppu_address_prg_lines"},
                      row{157, "ppu_address_prg_lines"}}) {
    load_chr_ram_board(1);
    hw_cart.mapper = r.mapper;
    const uint64_t before = pn_hr_fallback_powerons;
    ::testing::internal::CaptureStderr();
    ppu_power_on();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[ppu native] mapper " + std::to_string(r.mapper) + ": reference picture for this cartridge (" +
                       r.reason + "); counted on HR_ppu_native\n");
    EXPECT_EQ(ppu_native_on, 0);
    EXPECT_EQ(ppu_native_deadline, ppu_none);
    EXPECT_EQ(pn_hr_fallback_powerons, before + 1);
    EXPECT_STREQ(cyc_ppu_implementation(), "NATIVE");
  }
}

// Dot M is reached at exactly the master tick the inverse conversion gives.
TEST(PpuTime, InverseConversionIsTheFirstTickThatReachesTheDot) {
  for (int pal = 0; pal < 2; ++pal)
    for (int phase = 0; phase < (pal ? 5 : 4); ++phase) {
      std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
      hw_region_timing.pal = static_cast<uint8_t>(pal);
      hw.align = pal ? 0 : static_cast<uint8_t>(phase);
      ppu.nat.pal_phase = pal ? static_cast<uint8_t>(phase) : 0;
      for (uint64_t m = 2; m < 5000; m += 7) {
        const uint64_t t = ppu_dot_tick(m);
        EXPECT_EQ(ppu_target_dot(t), m + 1) << "pal " << pal << " phase " << phase << " dot " << m;
        EXPECT_EQ(ppu_target_dot(t - 1), m) << "pal " << pal << " phase " << phase << " dot " << m;
      }
      EXPECT_EQ(ppu_target_dot(0), 1u);
    }
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  hw.align = 0;
}

// Three dots per CPU cycle on NTSC, 3.2 on PAL.
TEST(PpuTime, DotsPerCycle) {
  hw.align = 1;
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  EXPECT_EQ(ppu_target_dot(12 * 1000 + 1) - ppu_target_dot(1), 3000u);
  hw_region_timing.pal = 1;
  ppu.nat.pal_phase = 2;
  EXPECT_EQ(ppu_target_dot(16 * 1000 + 1) - ppu_target_dot(1), 3200u);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  hw.align = 0;
}

}  // namespace

namespace {

// A damaged state must not steer the renderer outside the record.
TEST(PpuRecord, ReloadedStateIsBroughtIntoRange) {
  power_on_nrom();
  ppu.fine_x = 0xFF;
  ppu.nat.pal_phase = 200;
  ppu.oam2_addr = 0xFF;
  ppu.nat.predictor[0] = 0xFF;
  ppu.nat.extra_lines = 60000;
  ppu.nat.frame_origin = ppu.nat.clock + 1000000;
  ppu_state_reloaded();
  EXPECT_LT(ppu.fine_x, 8);
  EXPECT_LT(ppu.nat.pal_phase, 5);
  EXPECT_LE(ppu.oam2_addr, 32);
  EXPECT_LE(ppu.nat.predictor[0], 8);
  EXPECT_LE(ppu.nat.extra_lines, 262);
  EXPECT_LE(ppu.nat.frame_origin, ppu.nat.clock);
  ppu.show_bg = ppu.eval_bg = ppu.show_spr = ppu.eval_spr = 1;
  pn_sync(ppu.nat.clock + 3 * 89342);  // runs clean under the sanitizers
  EXPECT_EQ(ppu_native_on, 1);
}

}  // namespace

namespace {

// A state saved and loaded together with its raster record keeps line capture; a
// record from another moment turns it off.
TEST(PpuRecord, ReloadKeepsRasterCaptureOnlyForAMatchingRecord) {
  for (int matching = 0; matching < 2; ++matching) {
    power_on_nrom();
    ASSERT_EQ(hw_ppu_raster.capture, 1);
    pn_sync(ppu.nat.clock + 5000);
    if (!matching) hw_ppu_raster.clock += 1;
    ppu_state_reloaded();
    EXPECT_EQ(hw_ppu_raster.capture, matching) << "matching " << matching;
    EXPECT_EQ(ppu_native_deadline, 0u);
  }
}

}  // namespace

namespace {

// The boards that keep the reference engine still see frames end and vertical blank.
TEST(PpuRecord, ReferenceEngineBoardsStillEndFrames) {
  load_chr_ram_board(1);
  hw_cart.mapper = 5;
  ::testing::internal::CaptureStderr();
  ppu_power_on();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
  hw_frame_end_hit = 0;
  // At alignment 0 the first dot of the master clock is the one before line 0, dot 0.
  const int before = ppu.dot == 0xFFFF ? 1 : 0;
  for (int i = 0; i < 241 * 341 + 1 + before; ++i) half_and_dot();
  EXPECT_EQ(ppu.scanline, 241);
  EXPECT_EQ(ppu.dot, 1);
  EXPECT_EQ(hw_frame_end_hit, 1);
  EXPECT_EQ(ppu.vblank, 1);
  for (int i = 0; i < 20 * 341; ++i) half_and_dot();
  EXPECT_EQ(ppu.vblank, 0);
  EXPECT_EQ(ppu_native_on, 0) << "the native renderer is not wanted on this board";
  hw_frame_end_hit = 0;
  hw_frame_done = 0;
}

}  // namespace
