/*
 * Drives the cyc_ machine interface with cartridge images built in memory and compares the results
 * with the machine's own globals. A typical test builds an image, hands it to the load helper,
 * which also powers the machine on, then calls the interface and checks return values, hw,
 * hw_cart, ppu or hw_zapper. Those globals outlive a test, so tests that change settings such as
 * extra scanlines, the light gun or the RAM fill mode put them back before they end. Bus-level
 * tests step the clock one cycle at a time through bus_read, bus_write and idle, while others
 * write state straight into the globals to reach a case quickly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "tests/machine/cpu_test_machine.h"

namespace {

// Builds a 16-byte iNES header followed by patterned data; the first argument starts at header
// byte 4, so its element 2 is byte 6. The i >> 12 term keeps 4 KiB pages apart: i * 3 repeats
// every 256 bytes, so without it all pages would be identical and a wrong bank would go unseen.
// Page 0 starts with 5, page 1 with 29 + 5 = 34.
std::vector<uint8_t> image(std::vector<uint8_t> bytes4_15, size_t data) {
  std::vector<uint8_t> v = {'N', 'E', 'S', 0x1A};
  // Short lists are padded with zeros to 12 bytes; anything beyond 12 would be cut off.
  bytes4_15.resize(12, 0);
  v.insert(v.end(), bytes4_15.begin(), bytes4_15.end());
  for (size_t i = 0; i < data; ++i) v.push_back(static_cast<uint8_t>((i >> 12) * 29 + i * 3 + 5));
  return v;
}

// A failed ASSERT here leaves only this helper: the calling test carries on, with the failure
// recorded. Every load also powers on with argument 0, so state set by hand must be written after
// it.
void load(const std::vector<uint8_t>& img) {
  ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1);
  cyc_power_on(0);
}

// Two 16 KiB PRG units and one 8 KiB CHR unit: 32768 + 8192 = 40960 data bytes.
std::vector<uint8_t> nrom() { return image({2, 1}, 40960); }
// 32 KiB of battery RAM, stated in header byte 8.
std::vector<uint8_t> mmc1_battery() { return image({8, 0, 0x12, 0, 4}, 131072); }

// Each refused call must return 0 and leave the region, extra lines, light gun and cartridge RAM
// as they were.
TEST(CycMachine, Refusals) {
  load(mmc1_battery());
  ASSERT_EQ(cyc_set_region(0), 1);
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and each makes its own buffer.
    int (*call)();
  } cases[] = {
      {"region 2", [] { return cyc_set_region(2); }},
      {"region all ones", [] { return cyc_set_region(0xFFFFFFFFu); }},
      {"263 extra scanlines", [] { return cyc_set_extra_scanlines(263); }},
      {"light gun port 3", [] { return cyc_zapper_attach(3); }},
      {"barcode on a board without a reader", [] { return int(cyc_scan_barcode("4901234567894", 100)); }},
      {"NVRAM export of region 1",
       [] {
         uint8_t b[16];
         return cyc_nvram_export(1, b, sizeof b);
       }},
      {"NVRAM export one byte short",
       [] {
         // The battery RAM is 32768 bytes; the size must match exactly, so one less is refused
         // here and one more in the import below.
         std::vector<uint8_t> b(32767);
         return cyc_nvram_export(0, b.data(), b.size());
       }},
      {"NVRAM import one byte long",
       [] {
         // The 0xAA fill would show up in prg_ram[0], expected to be 0, if a refused import copied
         // anything.
         std::vector<uint8_t> b(32769, 0xAA);
         return cyc_nvram_import(0, b.data(), b.size());
       }},
  };
  // Values other than the defaults, so a refused call that reset a setting would be noticed.
  ASSERT_EQ(cyc_set_extra_scanlines(20), 1);
  ASSERT_EQ(cyc_zapper_attach(1), 1);
  cyc_set_zapper(10, 20, 1);
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(cyc_region_requested(), 0u) << c.name;
    EXPECT_EQ(cyc_extra_scanlines(), 20u) << c.name;
    EXPECT_EQ(hw_zapper.port, 1) << c.name;
    EXPECT_EQ(hw_zapper.x, 10) << c.name;
    EXPECT_EQ(hw_cart.prg_ram[0], 0) << c.name;
  }
  // 262 is the largest count accepted, against 263 refused in the table.
  EXPECT_EQ(cyc_set_extra_scanlines(262), 1);
  EXPECT_EQ(cyc_set_extra_scanlines(0), 1);
  EXPECT_EQ(cyc_zapper_attach(0), 1);
}

// The high four bits of header byte 6 carry the low bits of the board number, so 0x40 selects
// board 4.
TEST(CycMachine, ExtraScanlinesOnlyOnBoardsOneTwoAndFour) {
  const struct {
    uint8_t b6;
    uint16_t mapper;
    bool supported;
  } cases[] = {{0x00, 0, false}, {0x10, 1, true}, {0x20, 2, true}, {0x30, 3, false}, {0x40, 4, true}};
  for (const auto& c : cases) {
    load(image({2, 1, c.b6}, 40960));
    ASSERT_EQ(hw_cart.mapper, c.mapper);
    EXPECT_EQ(cyc_extra_scanlines_supported(), c.supported) << c.mapper;
    EXPECT_EQ(cyc_set_extra_scanlines(8), c.supported ? 1 : 0) << c.mapper;
    // Zero extra lines is accepted even on boards that do not support the feature.
    EXPECT_EQ(cyc_set_extra_scanlines(0), 1) << c.mapper;
  }
  load(mmc1_battery());
  // Pretends the machine is in the middle of an extra line; changing the count must drop that
  // progress.
  hw_extra_timing.line = 5;
  hw_extra_timing.active = 1;
  ASSERT_EQ(cyc_set_extra_scanlines(10), 1);
  EXPECT_EQ(hw_extra_timing.line, 0);
  EXPECT_EQ(hw_extra_timing.active, 0);
  cyc_set_extra_scanlines(0);
}

TEST(CycMachine, SpriteDmaDuringAnExtraScanlineTakesItsUsualLength) {
  // The sound unit stands still on extra lines; the transfer must still alternate its reads
  // and writes rather than wait for the lines to end.
  for (bool during_extra : {false, true}) {
    load(image({2, 1, 0x40}, 40960));  // MMC3
    ASSERT_EQ(cyc_set_extra_scanlines(20), 1);
    cyc_power_on(0);
    // Fills page 2, the source of the transfer. Since 7 is odd, all 256 values differ and a
    // shifted or repeated byte is caught.
    for (int i = 0; i < 256; ++i) hw.ram[0x200 + i] = uint8_t(i * 7 + 1);
    // Steps the clock until the extra lines begin. The guard spans several frames of roughly 29781
    // cycles, so a machine that never gets there fails the assertion below instead of hanging.
    for (int guard = 0; guard < 200000 && !hw_extra_timing.active; ++guard) cpu_test::bus_read(0x0000);
    ASSERT_EQ(hw_extra_timing.active, 1);
    if (!during_extra)
      for (int guard = 0; guard < 200000 && hw_extra_timing.active; ++guard) cpu_test::bus_read(0x0000);
    ASSERT_EQ(hw_extra_timing.active, during_extra ? 1 : 0);
    // The count covers the $4014 write, the transfer and the read it holds up: 1 + 513 + 1 = 515,
    // or 516 when the transfer needs one more cycle to align.
    const uint64_t start = hw.cycles;
    cpu_test::bus_write(0x4014, 0x02);
    cpu_test::bus_read(0x0000);
    const uint64_t spent = hw.cycles - start;
    EXPECT_GE(spent, 515u) << "during extra lines " << during_extra;
    EXPECT_LE(spent, 516u) << "during extra lines " << during_extra;
    EXPECT_EQ(hw_oam_dma_active(), false);
    // Every fourth byte, from offset 2, is a sprite attribute whose bits 2 to 4 are not stored,
    // hence the 0xE3 mask: for i = 2, 15 ($0F) is kept as $03.
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(ppu.oam[i], (i & 3) == 2 ? uint8_t(i * 7 + 1) & 0xE3 : uint8_t(i * 7 + 1)) << i;
    cyc_set_extra_scanlines(0);
  }
}

TEST(CycMachine, RegionAppliesAtPowerOn) {
  load(nrom());
  // The request is only recorded; the region in force and the clock rate stay as they are until
  // cyc_power_on.
  ASSERT_EQ(cyc_set_region(1), 1);
  EXPECT_EQ(cyc_region(), 0u) << "not before the next power-on";
  EXPECT_DOUBLE_EQ(cyc_cpu_hz(), 1789772.6666666667);
  cyc_power_on(7);
  EXPECT_EQ(cyc_region(), 1u);
  EXPECT_EQ(hw_region_timing.phase, 2) << "7 mod 5";
  EXPECT_DOUBLE_EQ(cyc_cpu_hz(), 1662607.03125);
  // 312 lines of 341 dots at 3.2 dots per cycle make 33247.5 cycles, divided by 1662607.03125
  // cycles per second.
  EXPECT_DOUBLE_EQ(cyc_frame_seconds(), 0.019997208826311463);
  ASSERT_EQ(cyc_set_region(0), 1);
  cyc_power_on(7);
  EXPECT_EQ(cyc_region(), 0u);
  EXPECT_EQ(hw.align, 3) << "7 and 3";
  EXPECT_DOUBLE_EQ(cyc_frame_seconds(), 0.016639267339780495);
}

TEST(CycMachine, PowerOnFillsRamByTheInitMode) {
  load(nrom());
  // The fill mode is a global that later power-ons read, so it is saved here and restored after
  // the checks.
  const int32_t saved = cyc_ram_init;
  for (int32_t mode : {0, 1, 2, 7}) {
    // Marks the RAM first, so a byte that power-on failed to fill does not pass on an old value.
    std::memset(hw.ram, 0x5A, sizeof hw.ram);
    cyc_ram_init = mode;
    cyc_power_on(0);
    for (uint32_t a = 0; a < 0x800; ++a) ASSERT_EQ(hw.ram[a], cyc_ram_init_byte(mode, a)) << mode << " " << a;
    EXPECT_EQ(cyc_cpu_ram(), hw.ram);
  }
  // The loop above takes its expected bytes from cyc_ram_init_byte; these fixed values also pin
  // down what modes 1 and 2 produce.
  cyc_ram_init = 1;
  cyc_power_on(0);
  EXPECT_EQ(hw.ram[0], 0x00);
  cyc_ram_init = 2;
  cyc_power_on(0);
  EXPECT_EQ(hw.ram[0x7FF], 0xFF);
  cyc_ram_init = saved;
  EXPECT_EQ(cyc_powered, 1);
  EXPECT_EQ(hw_frame_done, 0);
  EXPECT_EQ(hw_palette_argb[0x20], 0xFFFFFFFFu) << "power-on builds the palette";
}

TEST(CycMachine, DebugPeekReadsWithoutSideEffects) {
  load(image({8, 0, 0x10, 0, 4}, 131072));  // MMC1, 32 KiB PRG RAM, CHR RAM
  hw.ram[0x123] = 0x42;
  hw_cart.prg_ram[0x0456] = 0x99;
  hw_cart.prg_ram[0x2456] = 0x77;
  uint8_t v = 0;
  const struct {
    uint16_t address;
    int ok;
    uint8_t value;
  } cases[] = {
      {0x0123, 1, 0x42}, {0x1923, 1, 0x42},  // RAM and its mirror
      {0x2002, 0, 0},    {0x4015, 0, 0},    {0x4016, 0, 0}, {0x5FFF, 0, 0}, {0x6456, 1, 0x99},
  };
  // The bus value, vblank flag and picture hash are recorded before any peek and compared at the
  // end. The flag is set before hashing, so both hashes describe the same state.
  const uint8_t bus = hw.data_bus;
  ppu.vblank = 1;
  const uint64_t picture = ppu_state_hash(0);
  for (const auto& c : cases) {
    // Reset for each case, because the first two expect the same 0x42 and a leftover could
    // otherwise pass.
    v = 0xEE;
    EXPECT_EQ(cyc_debug_peek(c.address, &v), c.ok) << std::hex << c.address;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << std::hex << c.address;
    }
  }
  // The board's RAM bank offset moves the $6000 window.
  hw_cart.prg_ram_offset = 0x2000;
  // $6456 is $456 into the window, and the offset of $2000 moves it to RAM byte $2456, which holds
  // 0x77.
  ASSERT_EQ(cyc_debug_peek(0x6456, &v), 1);
  EXPECT_EQ(v, 0x77);
  hw_cart.prg_ram_offset = 0;
  // ROM through the page table: the last 16 KiB sit at $C000 after power-on.
  const auto img = image({8, 0, 0x10}, 131072);
  ASSERT_EQ(cyc_debug_peek(0xFFFC, &v), 1);
  // The data pattern depends only on position, so this image matches the loaded one although their
  // headers differ. $FFFC is four bytes before the end of PRG, after the 16 header bytes.
  EXPECT_EQ(v, img[16 + 131072 - 4]);
  // An open-bus page and a PRG-RAM page.
  const int32_t saved = hw_cart.prg_off[0];
  hw_cart.prg_off[0] = HW_PRG_OPEN_BUS;
  EXPECT_EQ(cyc_debug_peek(0x8000, &v), 0);
  hw_cart.prg_off[0] = HW_PRG_RAM_FLAG | 0x1000;
  hw_cart.prg_ram[0x1010] = 0x31;
  // Entry 0 covers $8000-$8FFF, so $8010 is $10 into that page: RAM byte $1000 + $10 = $1010.
  ASSERT_EQ(cyc_debug_peek(0x8010, &v), 1);
  EXPECT_EQ(v, 0x31);
  hw_cart.prg_off[0] = saved;
  EXPECT_EQ(hw.data_bus, bus) << "a peek leaves the bus alone";
  EXPECT_EQ(ppu.vblank, 1) << "peeking $2002 must not clear vblank";
  EXPECT_EQ(ppu_state_hash(0), picture);
  // No PRG RAM: $6000 fails.
  load(nrom());
  EXPECT_EQ(cyc_debug_peek(0x6000, &v), 0);
  EXPECT_EQ(cyc_debug_peek(0x6000, nullptr), 0);
}

TEST(CycMachine, MemoryAccessors) {
  load(nrom());
  // Starts at 1 so that the zeros expected below must really be written by the calls.
  uint64_t size = 1;
  EXPECT_EQ(cyc_cart_ram(&size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(cyc_chr_ram(&size), nullptr) << "CHR ROM only";
  EXPECT_EQ(size, 0u);
  EXPECT_NE(cyc_ppu_ciram(&size), nullptr);
  EXPECT_EQ(size, 2048u);
  // Sprite memory (256 bytes), palette (32 bytes) and nametable RAM lie back to back in this
  // order; moving one of them in the state breaks these checks.
  EXPECT_EQ(cyc_ppu_oam() + 256, cyc_ppu_palette());
  EXPECT_EQ(cyc_ppu_palette() + 32, cyc_ppu_ciram(nullptr));
  load(image({2, 0, 0x48}, 32768));  // four-screen MMC3 with CHR RAM
  EXPECT_EQ(cyc_cart_ram(&size), hw_cart.prg_ram);
  EXPECT_EQ(size, 8192u);
  EXPECT_EQ(cyc_chr_ram(&size), hw_cart.chr_mem);
  EXPECT_EQ(size, 8192u);
  cyc_ppu_ciram(&size);
  // Four-screen boards have four 1 KiB nametables instead of the two seen above.
  EXPECT_EQ(size, 4096u);
  EXPECT_STREQ(cyc_hw_name(), "neszeltra");
  EXPECT_EQ(cyc_load_fds(), 0);
}

TEST(CycMachine, PrgHashIsFnv1aAndCachedUntilPatched) {
  // FNV-1a 32 of 16384 zero bytes and of nestest's PRG, worked out with Python.
  load(image({1, 0}, 0 + 16384));
  // Changes PRG behind the loader's back, so the flag on the next line is needed to have the hash
  // worked out from the present bytes.
  std::memset(hw_cart.prg_rom, 0, hw_cart.prg_len);
  hw_prg_modified = 1;
  EXPECT_EQ(cyc_prg_hash(), 0x38699DC5u);
  hw_prg_modified = 0;
  std::ifstream f(std::string(CYC_TESTROMS) + "/other/nestest.nes", std::ios::binary);
  const std::vector<uint8_t> nes(std::istreambuf_iterator<char>(f), {});
  ASSERT_GT(nes.size(), 16u) << "nestest.nes missing";
  load(nes);
  const uint32_t h = cyc_prg_hash();
  EXPECT_EQ(h, 0xDD29ED2Fu);
  // First changed without a flag, to show that the cached hash is returned. The same XOR further
  // down restores the byte, and the fresh hash must then equal the first one.
  hw_cart.prg_rom[0] ^= 1;
  EXPECT_EQ(cyc_prg_hash(), h) << "cached while no patch flag is set";
  hw_prg_data_modified = 1;
  // A single changed byte cannot collide here: each FNV-1a step is reversible for a given byte, so
  // the difference lasts to the end.
  EXPECT_NE(cyc_prg_hash(), h) << "worked out afresh while patched";
  hw_cart.prg_rom[0] ^= 1;
  EXPECT_EQ(cyc_prg_hash(), h);
  hw_prg_data_modified = 0;
  load(nrom());
  EXPECT_NE(cyc_prg_hash(), h) << "a new image is hashed anew";
}

TEST(CycMachine, NvramRoundTrip) {
  load(mmc1_battery());
  ASSERT_EQ(cyc_nvram_size(0), 32768u);
  EXPECT_EQ(cyc_nvram_size(1), 0u);
  std::vector<uint8_t> out(32768);
  for (size_t i = 0; i < out.size(); ++i) hw_cart.prg_ram[i] = static_cast<uint8_t>(i * 31);
  ASSERT_EQ(cyc_nvram_export(0, out.data(), out.size()), 1);
  EXPECT_EQ(std::memcmp(out.data(), hw_cart.prg_ram, out.size()), 0);
  // Cleared so that the bytes checked after the import can only have come from it; byte 1000 is
  // 31000 mod 256 = 24.
  std::memset(hw_cart.prg_ram, 0, sizeof hw_cart.prg_ram);
  ASSERT_EQ(cyc_nvram_import(0, out.data(), out.size()), 1);
  EXPECT_EQ(hw_cart.prg_ram[1000], static_cast<uint8_t>(1000 * 31));
  // NES 2.0 MMC5 with PRG NVRAM and CHR NVRAM: the blob joins PRG NVRAM, CHR NVRAM and ExRAM.
  load(image({2, 0, 0x52, 0x08, 0, 0, 0x70, 0x70}, 32768));
  // A size code of 7 means 64 << 7 = 8192 bytes, for PRG and CHR alike; with 1024 bytes of ExRAM
  // the blob is 17408 bytes.
  ASSERT_EQ(cyc_nvram_size(0), 8192u + 8192u + 1024u);
  std::vector<uint8_t> blob(cyc_nvram_size(0));
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(cyc_nvram_import(0, blob.data(), blob.size()), 1);
  // These three look at the seams: last PRG byte, first CHR byte and last ExRAM byte. A wrong
  // order or length of the parts would move at least one.
  EXPECT_EQ(hw_cart.prg_ram[8191], blob[8191]);
  EXPECT_EQ(hw_cart.chr_mem[hw_cart.chr_ram_offset], blob[8192]);
  EXPECT_EQ(hw_cart.exram[1023], blob.back());
  std::vector<uint8_t> back(blob.size());
  ASSERT_EQ(cyc_nvram_export(0, back.data(), back.size()), 1);
  EXPECT_EQ(back, blob);
  // Without a battery there is nothing to keep.
  load(nrom());
  EXPECT_EQ(cyc_nvram_size(0), 0u);
  uint8_t one = 0;
  // The length 0 matches the size 0, yet an export with nothing to keep still reports failure.
  EXPECT_EQ(cyc_nvram_export(0, &one, 0), 0);
}

TEST(CycMachine, LightGun) {
  load(nrom());
  hw_palette_init();
  ASSERT_EQ(cyc_zapper_attach(2), 1);
  cyc_zapper_info z;
  EXPECT_EQ(cyc_zapper_state(&z), 0u);
  EXPECT_EQ(z.port, 2u);
  EXPECT_EQ(z.x, -1);
  EXPECT_EQ(z.y, -1);
  EXPECT_EQ(z.light, 0);
  const uint16_t white = 0x30, dark = 0x0F, mid_blue = 0x02;
  // Off-screen aim sees nothing, not even the corner pixels.
  hw_zapper.time_stamp = 1000;
  hw_zapper_pixel(0, 0, white);
  hw_zapper_pixel(3, 3, white);
  EXPECT_EQ(cyc_zapper_state(&z), 0u);
  const struct {
    int32_t aim_x, aim_y;
    int px, py;
    uint16_t colour;
    bool lit;
  } cases[] = {
      {100, 100, 100, 100, white, true}, {100, 100, 104, 96, white, true},  {100, 100, 105, 100, white, false},
      {100, 100, 100, 95, white, false}, {100, 100, 100, 100, dark, false}, {100, 100, 100, 100, mid_blue, false},
      {300, 50, 255, 50, white, false},  {0, 0, 0, 0, white, true},
  };
  // Pixels up to 4 away from the aim on each axis count, 5 does not: (104, 96) lights the gun
  // aimed at (100, 100), (105, 100) does not. The colour must also be bright enough.
  for (const auto& c : cases) {
    // Cleared so that light from an earlier case cannot carry over.
    hw_zapper.light_until = 0;
    cyc_set_zapper(c.aim_x, c.aim_y, 1);
    hw_zapper_pixel(c.px, c.py, c.colour);
    const uint64_t until = cyc_zapper_state(&z);
    // Light lasts 20 lines of 341 dots, 6820, counted from the time stamp 1000: it ends at 7820.
    EXPECT_EQ(until, c.lit ? 1000u + 6820u : 0u) << c.aim_x << "," << c.aim_y << " " << c.px << "," << c.py;
    EXPECT_EQ(z.light, c.lit ? 1 : 0);
    EXPECT_EQ(z.trigger, 1);
  }
  cyc_set_zapper(100, 100, 0);
  hw_zapper_pixel(100, 100, white);
  // Set exactly to the end time, which already counts as dark.
  hw_zapper.time_stamp = 1000 + 6820;
  cyc_zapper_state(&z);
  EXPECT_EQ(z.light, 0) << "the light lasts 20 lines";
  cyc_zapper_attach(0);
  hw_zapper_pixel(100, 100, white);
  // A lit pixel had stored an end time just before, so zero also shows that the old one is gone.
  EXPECT_EQ(hw_zapper.light_until, 0u) << "no gun, no light";
}

TEST(CycMachine, FrameConvertsThroughThePalette) {
  load(nrom());
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x) hw_frame_index[y][x] = static_cast<uint16_t>((y * 256 + x) * 5);
  EXPECT_EQ(cyc_frame_index(), &hw_frame_index[0][0]);
  const uint32_t* argb = cyc_frame_argb();
  // The stored indices run past the 512 palette entries, and only their low 9 bits may count:
  // pixel 103 holds 515 and uses entry 3. Wrapping to 16 bits does no harm, as 65536 is a multiple
  // of 512.
  for (int i = 0; i < 240 * 256; ++i) ASSERT_EQ(argb[i], hw_palette_argb[(i * 5) & 0x1FF]) << i;
}

// Numbers outside the known consoles, negative ones included, fall back to "default".
TEST(CycMachine, ConsoleNames) {
  const struct {
    int console;
    const char* name;
  } cases[] = {{0, "default"}, {1, "nes"}, {2, "famicom"}, {3, "default"}, {-1, "default"}};
  for (const auto& c : cases) EXPECT_STREQ(cyc_console_name(c.console), c.name) << c.console;
}

TEST(CycMachine, CartRegionFromNes2Timing) {
  // The ninth value lands in header byte 12, and the 0x08 in byte 7 marks the header as NES 2.0.
  // Without that mark, as in the last case, byte 12 must be ignored.
  load(image({1, 1, 0, 0x08, 0, 0, 0, 0, 1}, 24576));
  EXPECT_EQ(cyc_cart_region(), 1);
  load(image({1, 1, 0, 0x08, 0, 0, 0, 0, 2}, 24576));
  EXPECT_EQ(cyc_cart_region(), 0);
  load(image({1, 1, 0, 0x00, 0, 0, 0, 0, 1}, 24576));
  EXPECT_EQ(cyc_cart_region(), 0) << "iNES byte 12 is not timing";
}

TEST(CycMachine, AudioConsoleAndCycleCountPassThrough) {
  load(nrom());
  // The host may have stopped sample production; power-on keeps that mask.
  cyc_audio_output_unobserved(0xFFFFFFFFu, false);
  cyc_set_audio_synthesis(0);  // box average: one sample per 1789773 / 48000 cycles, no kernel delay
  EXPECT_EQ(cyc_audio_enable(0), 0);
  EXPECT_EQ(cyc_audio_enable(-5), 0);
  ASSERT_EQ(cyc_audio_enable(48000), 1);
  // 17897 cycles at about 37.3 cycles per sample give close to 480 samples; the limits below leave
  // ten either way.
  for (int i = 0; i < 1789773 / 100; ++i) apu_cycle();  // 10 ms of CPU cycles
  int16_t buf[1024];
  const uint32_t got = cyc_audio_read(buf, 1024);
  EXPECT_GE(got, 470u);
  EXPECT_LE(got, 490u);
  EXPECT_EQ(cyc_audio_read(buf, 1024), 0u) << "the ring was drained";
  cyc_audio_enable(0);
  // Request 0 resolves to console 1. It comes after 2, so a request that was simply ignored would
  // leave 2 and fail.
  const struct { int request, in_force; } consoles[] = {{1, 1}, {2, 2}, {0, 1}};
  for (const auto& c : consoles) {
    cyc_set_console(c.request);
    EXPECT_EQ(cyc_console(), c.in_force) << c.request;
  }
  cyc_set_audio_synthesis(1);
  EXPECT_EQ(cyc_audio_synthesis(), 1);
  cyc_set_audio_synthesis(0);
  EXPECT_EQ(cyc_audio_synthesis(), 0);
  hw.cycles = 1000;
  hw_native_interval.used = 7;
  EXPECT_EQ(cyc_cycle_count(), 1007u) << "cycles already used inside an open interval count";
  hw_native_interval.used = 0;
  EXPECT_EQ(cyc_cycle_count(), 1000u);
  hw.cycles = 0;
}

using cpu_test::bus_read;
using cpu_test::bus_write;

// Lets n cycles pass without a read or write, so that port accesses do not fall on neighbouring
// cycles.
void idle(int n) {
  for (int i = 0; i < n; ++i) {
    hw_cycle_start(0x8000, HW_KIND_IDLE);
    hw_cycle_finish(0);
  }
}

// The pad state reaches the program through the $4016/$4017 shift registers, A first.
TEST(CycMachine, ControllersReadBackThroughThePorts) {
  load(nrom());
  const struct {
    int port;
    uint8_t buttons;
  } cases[] = {{0, 0x81}, {1, 0x5A}, {0, 0x00}, {1, 0xFF}};
  for (const auto& c : cases) {
    cyc_set_controller(c.port, c.buttons);
    // Writing 1 and then 0 latches the buttons and readies them for shifting out, so this pair
    // must come before the reads.
    bus_write(0x4016, 1);
    idle(4);
    bus_write(0x4016, 0);
    idle(4);
    uint8_t got = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // The first bit read ends up as bit 7, so 0x81 arrives as 1, six zeros, 1.
      got = static_cast<uint8_t>(got << 1 | (bus_read(static_cast<uint16_t>(0x4016 + c.port)) & 1));
      idle(4);
    }
    EXPECT_EQ(got, c.buttons) << "port " << c.port;
    EXPECT_EQ(bus_read(static_cast<uint16_t>(0x4016 + c.port)) & 1, 1) << "ones after the eighth bit";
  }
}

TEST(CycMachine, LightGunReadsOnItsPort) {
  load(nrom());
  ASSERT_EQ(cyc_zapper_attach(2), 1);
  cyc_set_zapper(50, 60, 1);
  // Bit 4 is the held trigger; bit 3 is inverted and reads 1 while no light is seen.
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x18) << "no light, trigger held";
  cyc_set_zapper(50, 60, 0);
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x08);
  // Sets the end of the light by hand, far enough ahead to outlast the single read that follows.
  hw_zapper.light_until = hw_zapper.time_stamp + 100;
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x00) << "light sensed";
  cyc_zapper_attach(0);
}

TEST(Barcode, CheckDigitAndLength) {
  const struct {
    const char* digits;
    bool ok;
  } cases[] = {
      {"4901234567894", true},  {"036000291452", true},
      {"96385074", true},       {"4901234567890", false},
      {"12345678", false},      {"0360002914525", false},
      {"490123456789", false},  {"49012345678944", false},
      {"4901234S67894", false}, {"", false},
      {nullptr, false},
  };
  // Digits are weighted 1 and 3 alternately, with 3 next to the check digit: 490123456789 sums to
  // 126, so the check digit is 4. The 12-digit code is treated like a 13-digit one with a leading
  // 0.
  for (const auto& c : cases) EXPECT_EQ(cyc_barcode_valid(c.digits), c.ok) << (c.digits ? c.digits : "null");
}

// Reads the digit patterns back out of the module stream: every EAN digit is 7 modules with
// exactly two bars, left digits start with a space and right digits with a bar.
TEST(Barcode, StreamCarriesGuardsAndDigits) {
  load(nrom());
  hw_cart.mapper = 157;  // the Datach board itself is not built yet; the input side is the same
  const struct {
    const char* digits;
    uint32_t modules, digits_per_half;
  } cases[] = {{"4901234567894", 113, 6}, {"036000291452", 113, 6}, {"96385074", 85, 4}};
  for (const auto& c : cases) {
    // Filled with a marker, so modules left from the previous code cannot pass for new ones.
    std::memset(hw_cart.barcode, 0xCC, sizeof hw_cart.barcode);
    hw.cycles = 5000;
    ASSERT_TRUE(cyc_scan_barcode(c.digits, 250)) << c.digits;
    cyc_barcode_stream s;
    // The cartridge keeps the stream as raw bytes; copying it into the struct avoids alignment and
    // aliasing trouble.
    std::memcpy(&s, hw_cart.barcode, sizeof s);
    EXPECT_EQ(s.start_cycle, 5000u);
    EXPECT_EQ(s.period, 250u);
    // Quiet zone, guards and digits add up: 9 + 3 + 42 + 5 + 42 + 3 + 9 = 113, or with halves of
    // 28 modules, 85.
    ASSERT_EQ(s.modules, c.modules) << c.digits;
    const uint8_t* m = s.module;
    auto expect_run = [&](uint32_t at, std::vector<uint8_t> want, const char* what) {
      for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(m[at + i], want[i]) << c.digits << " " << what << " " << i;
    };
    const uint32_t q = 9, half = c.digits_per_half * 7;
    expect_run(0, std::vector<uint8_t>(q, 0), "quiet");
    expect_run(q, {1, 0, 1}, "start");
    expect_run(q + 3 + half, {0, 1, 0, 1, 0}, "centre");
    expect_run(q + 3 + half + 5 + half, {1, 0, 1}, "end");
    expect_run(c.modules - q, std::vector<uint8_t>(q, 0), "quiet");
    // A 13-digit code has only 12 digits drawn as modules; its first digit shows only in the
    // choice of patterns for the left half, so it is not looked for here.
    for (uint32_t d = 0; d < 2 * c.digits_per_half; ++d) {
      const bool right = d >= c.digits_per_half;
      // Right-hand digits lie past the 5-module centre guard: digit 6 starts at 9 + 3 + 42 + 5 =
      // 59.
      const uint32_t at = q + 3 + d * 7 + (right ? 5 : 0);
      int bars = 0;
      // Counts the places where a bar begins. At k = 0 the module before belongs to a neighbour
      // and is not looked at.
      for (int k = 0; k < 7; ++k) bars += m[at + k] && (k == 0 || !m[at + k - 1]);
      EXPECT_EQ(bars, 2) << c.digits << " digit " << d;
      EXPECT_EQ(m[at], right ? 1 : 0) << c.digits << " digit " << d;
      EXPECT_EQ(m[at + 6], right ? 0 : 1) << c.digits << " digit " << d;
    }
  }
  const uint8_t before = hw_cart.barcode[20];
  EXPECT_FALSE(cyc_scan_barcode("4901234567894", 0));
  EXPECT_FALSE(cyc_scan_barcode("4901234567894", 1000001));
  EXPECT_FALSE(cyc_scan_barcode("4901234567890", 100));
  EXPECT_EQ(hw_cart.barcode[20], before) << "a refusal changes nothing";
  // The largest period accepted; one more was refused above.
  EXPECT_TRUE(cyc_scan_barcode("4901234567894", 1000000));
  hw.cycles = 0;
}

}  // namespace
