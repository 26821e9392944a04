/*
 * Loads images into the machine's global cartridge record `hw_cart` and checks the buffers, sizes,
 * header block and write guard that result. The record, the guard epoch, the load counter and the
 * refusal text are shared by the whole program and survive from test to test, so the fixture loads
 * a known NROM cartridge before each of its tests. Expected bytes are taken from the image itself,
 * and where a ROM was rounded up to a power of two a small model of a two-chip board says which
 * image byte belongs at each offset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "machine/cyc_load.h"
#include "machine/nes_cart_image.h"

namespace {

// Header bytes 4-15, then `data` bytes where byte i holds a pattern that differs per 1 KiB page.
std::vector<uint8_t> image(std::vector<uint8_t> bytes4_15, size_t data) {
  std::vector<uint8_t> v = {'N', 'E', 'S', 0x1A};
  bytes4_15.resize(12, 0);
  v.insert(v.end(), bytes4_15.begin(), bytes4_15.end());
  // The page number times 13 separates the pages: offset 0 holds 1 and offset 1024 holds 14. As 13
  // is odd, 256 consecutive pages all start differently, so a bank copied from the wrong place
  // shows up in a comparison.
  for (size_t i = 0; i < data; ++i) v.push_back(static_cast<uint8_t>((i >> 10) * 13 + i + 1));
  return v;
}

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

const nes_known_dump_table kNoRows{};

// An empty range counts as zero, which suits buffers with no space after the ROM.
bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

struct LoadInes : ::testing::Test {
  // A loaded NROM cartridge that a refused image must leave alone.
  void SetUp() override {
    base = image({1, 1, 0x01}, 16384 + 8192);
    // A fatal failure here keeps the test body from running on an unknown cartridge.
    ASSERT_EQ(cyc_load_ines_with(base.data(), base.size(), kNoRows), 1);
  }
  // Kept for the whole test, so that later checks can compare the record with `base[16]`, its
  // first PRG byte.
  std::vector<uint8_t> base;
};

// Test boards and benches point the record at memory of their own and clear it. The loader then
// must neither release that memory (not its own) nor lose its own areas.
TEST_F(LoadInes, LoadsAfterTheRecordWasPointedElsewhere) {
  std::vector<uint8_t> board_prg(0x8000, 0xA5), board_chr(0x2000, 0x5A);
  uint8_t on_stack[0x1000] = {};
  // One pointer lies inside a heap block and the other on the stack. Releasing either would be an
  // error, so the loader has to know its own areas other than by what the record points at.
  for (uint8_t* prg : {board_prg.data() + 16, on_stack}) {
    // Wipes the loader's own pointers from the record as well; it must still find and release
    // those areas.
    std::memset(&hw_cart, 0, sizeof hw_cart);
    hw_cart.prg_rom = prg;
    hw_cart.prg_len = 0x1000;
    hw_cart.chr_mem = board_chr.data();
    hw_cart.chr_len = 0x2000;
    ASSERT_EQ(cyc_load_ines_with(base.data(), base.size(), kNoRows), 1);
    EXPECT_NE(hw_cart.prg_rom, prg);
    EXPECT_EQ(hw_cart.prg_rom[0], base[16]);
  }
  // The foreign buffers keep their fill, so the loader copied the new image into memory of its
  // own.
  EXPECT_EQ(board_prg[16], 0xA5);
  EXPECT_EQ(board_chr[0], 0x5A);
  // A cleared record between loads: the earlier load's areas are released by the next one.
  std::memset(&hw_cart, 0, sizeof hw_cart);
  ASSERT_EQ(cyc_load_ines_with(base.data(), base.size(), kNoRows), 1);
}

TEST_F(LoadInes, RefusalsLeaveTheLoadedCartridgeAlone) {
  const struct {
    const char* name;
    std::vector<uint8_t> img;
    // The text is compared exactly. For the short file, 2 x 16 KiB + 8 KiB make 40960 bytes and
    // the file holds 40959. Board 28 is 12 from byte 6 plus 16 from byte 7. PRG RAM nibble 0x0C is
    // 64 << 12 = 256 KiB, above the 128 KiB limit. The console type is the low two bits of byte 7.
    const char* reason;
  } cases[] = {
      {"15 bytes",
       [] {
         auto v = image({1, 0}, 0);
         v.resize(15);
         return v;
       }(),
       "shorter than a cartridge header"},
      {"wrong magic",
       [] {
         auto v = image({1, 0}, 16384);
         v[3] = 0x00;
         return v;
       }(),
       "no iNES signature"},
      {"shorter than the header claims", image({2, 1}, 32768 + 8191),
       "the header claims 32 KiB of program and 8 KiB of character ROM but the file holds 40959 bytes"},
      {"trainer cut short", image({1, 0, 0x04}, 300),
       "the header claims a 512-byte trainer but the file holds 300 bytes after the header"},
      {"no PRG", image({0, 1}, 8192), "less than 4 KiB of program ROM"},
      {"NES 2.0 PRG exponent 108", image({108, 0, 0, 0x08, 0, 0x0F}, 65536), "ROM size above 64 MiB"},
      {"unsupported board 28", image({2, 0, 0xC0, 0x10}, 32768), "board 28 is not supported by this build"},
      {"Vs. System console type", image({2, 1, 0x00, 0x01}, 40960), "not a plain NES or Famicom cartridge"},
      {"NES 2.0 PlayChoice console type", image({2, 1, 0x00, 0x0A}, 40960), "not a plain NES or Famicom cartridge"},
      {"MMC1 with 256 KiB CHR", image({2, 32, 0x10}, 32768 + 262144), "ROM larger than the board can address"},
      {"NROM with 64 KiB PRG", image({4, 1, 0x00}, 65536 + 8192), "ROM larger than the board can address"},
      {"NES 2.0 PRG RAM over 128 KiB", image({2, 0, 0x10, 0x08, 0, 0, 0x0C}, 32768), "PRG RAM above 128 KiB"},
      {"null image", {}, "shorter than a cartridge header"},
  };
  // Taken before the first refusal. The pointer, not just the bytes, must stay the same, so a
  // refusal may not even reload the old cartridge into a new buffer.
  uint8_t* const prg = hw_cart.prg_rom;
  const int64_t epoch = hw_prg_guard_epoch;
  const uint64_t loads = cyc_load_count;
  for (const auto& c : cases) {
    // The empty case passes a null pointer with size 0, which has to be reported as a short file.
    EXPECT_EQ(cyc_load_ines_with(c.img.empty() ? nullptr : c.img.data(), c.img.size(), kNoRows), 0) << c.name;
    EXPECT_STREQ(cyc_load_refusal(), c.reason) << c.name;
    EXPECT_EQ(hw_cart.prg_rom, prg) << c.name;
    EXPECT_EQ(hw_cart.mapper, 0) << c.name;
    EXPECT_EQ(hw_cart.prg_len, 16384u) << c.name;
    EXPECT_EQ(hw_cart.prg_rom[0], base[16]) << c.name;
    // Neither the epoch nor the load count may move, as nothing was loaded.
    EXPECT_EQ(hw_prg_guard_epoch, epoch) << c.name;
    EXPECT_EQ(cyc_load_count, loads) << c.name;
  }
  ASSERT_EQ(cyc_load_ines_with(base.data(), base.size(), kNoRows), 1);
  // A successful load clears the text of the refusals before it.
  EXPECT_EQ(cyc_load_refusal(), nullptr);
}

// A NES 2.0 image of `prg` and `chr` bytes (16 KiB and 8 KiB units) for any board number.
std::vector<uint8_t> nes2_image(int mapper, uint32_t prg, uint32_t chr) {
  // The counts are split into a low byte and a high nibble in byte 9. For 0x400000 bytes of PRG
  // the count is 256: byte 4 is 0 and the low nibble of byte 9 is 1. A high nibble of 0xF would be
  // read as the exponent form, so counts must stay below 0xF00. Mapper 552 (0x228) becomes 0x80,
  // 0x28 and 0x02 in bytes 6 to 8.
  const uint32_t pu = prg / 16384, cu = chr / 8192;
  return image({static_cast<uint8_t>(pu), static_cast<uint8_t>(cu), static_cast<uint8_t>((mapper & 15) << 4),
                static_cast<uint8_t>(0x08 | (mapper & 0xF0)), static_cast<uint8_t>((mapper >> 8) & 15),
                static_cast<uint8_t>((cu >> 8) << 4 | (pu >> 8))},
               prg + chr);
}

// The single-chip boards take what their bank registers reach, and a unit more is refused.
TEST_F(LoadInes, AsicBoardSizeLimits) {
  const struct {
    int mapper;
    // The largest accepted sizes in bytes. They are powers of two, so `prg_len` must equal `prg`
    // with no rounding.
    uint32_t prg, chr;
  } limits[] = {
      {69, 0x80000, 0x40000},  {67, 0x400000, 0x80000}, {68, 0x40000, 0x80000},  {19, 0x80000, 0x40000},
      {210, 0x80000, 0x40000}, {18, 0x80000, 0x40000},  {33, 0x80000, 0x80000},  {48, 0x80000, 0x80000},
      {80, 0x80000, 0x40000},  {207, 0x80000, 0x40000}, {82, 0x20000, 0x40000},  {552, 0x80000, 0x40000},
      {32, 0x40000, 0x40000},  {65, 0x80000, 0x40000},  {64, 0x200000, 0x40000}, {158, 0x200000, 0x40000},
      {16, 0x40000, 0x40000},  {159, 0x40000, 0x40000}, {157, 0x40000, 0x2000},  {153, 0x80000, 0x2000},
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(testing::Message() << "mapper " << l.mapper);
    const std::vector<uint8_t> exact = nes2_image(l.mapper, l.prg, l.chr);
    ASSERT_EQ(cyc_load_ines_with(exact.data(), exact.size(), kNoRows), 1) << cyc_load_refusal();
    EXPECT_EQ(hw_cart.mapper, l.mapper);
    EXPECT_EQ(hw_cart.prg_len, l.prg);
    // Each image exceeds one limit by its smallest unit, 16 KiB of PRG or 8 KiB of CHR, so both
    // limits are tested separately.
    for (const auto& over : {nes2_image(l.mapper, l.prg + 16384, l.chr), nes2_image(l.mapper, l.prg, l.chr + 8192)}) {
      EXPECT_EQ(cyc_load_ines_with(over.data(), over.size(), kNoRows), 0);
      EXPECT_STREQ(cyc_load_refusal(), "ROM larger than the board can address");
      // The cartridge left in place is the one of exactly the maximum size, loaded just above.
      EXPECT_EQ(hw_cart.mapper, l.mapper) << "the loaded cartridge stays";
    }
  }
}

TEST_F(LoadInes, BuffersArePowersOfTwo) {
  const struct {
    const char* name;
    std::vector<uint8_t> img;
    // The first two are buffer sizes, while `prg_rom` and `chr_rom` further down are the sizes in
    // the image. 24 KiB of PRG needs a 32 KiB buffer. CHR ROM and RAM share one buffer with the
    // RAM behind the ROM: 32768 + 8192 = 40960 bytes round up to 65536, with the RAM at offset
    // 32768.
    uint32_t prg_len, chr_len, chr_ram_offset, chr_ram_size;
    // Is 1 when there is no CHR ROM, even if the RAM size is 0; the buffer is then still 4096
    // bytes.
    uint8_t chr_is_ram;
    uint32_t prg_rom, chr_rom;
  } cases[] = {
      {"NROM 16K + 8K", image({1, 1}, 24576), 16384, 8192, 8192, 0, 0, 16384, 8192},
      {"iNES CHR 0 gets 8 KiB CHR RAM", image({1, 0}, 16384), 16384, 8192, 0, 8192, 1, 16384, 0},
      {"NES 2.0 without CHR at all", image({1, 0, 0, 0x08}, 16384), 16384, 4096, 0, 0, 1, 16384, 0},
      {"NES 2.0 24 KiB PRG by exponent", image({(13 << 2) | 1, 1, 0, 0x08, 0, 0x0F}, 24576 + 8192), 32768, 8192, 8192,
       0, 0, 24576, 8192},
      {"NES 2.0 2 KiB CHR RAM", image({1, 0, 0, 0x08, 0, 0, 0, 0x05}, 16384), 16384, 4096, 0, 2048, 1, 16384, 0},
      {"TQROM CHR ROM with CHR RAM after it", image({8, 4, 0x70, 0x70}, 131072 + 32768), 131072, 65536, 32768, 8192, 0,
       131072, 32768},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(cyc_load_ines_with(c.img.data(), c.img.size(), kNoRows), 1) << c.name;
    EXPECT_EQ(hw_cart.prg_len, c.prg_len) << c.name;
    // PRG pages are 4 KiB and CHR pages 1 KiB.
    EXPECT_EQ(hw_cart.prg_pages, c.prg_len / 4096) << c.name;
    EXPECT_EQ(hw_cart.chr_len, c.chr_len) << c.name;
    EXPECT_EQ(hw_cart.chr_pages, c.chr_len / 1024) << c.name;
    EXPECT_EQ(hw_cart.chr_is_ram, c.chr_is_ram) << c.name;
    EXPECT_EQ(hw_cart.chr_ram_offset, c.chr_ram_offset) << c.name;
    EXPECT_EQ(hw_cart.chr_ram_size, c.chr_ram_size) << c.name;
    EXPECT_EQ(std::memcmp(hw_cart.prg_rom, c.img.data() + 16, c.prg_rom), 0) << c.name;
    EXPECT_EQ(std::memcmp(hw_cart.chr_mem, c.img.data() + 16 + c.prg_rom, c.chr_rom), 0) << c.name;
    // CHR RAM (and the space after it) starts zeroed; ROM-only rounding is the repeat below.
    if (c.chr_is_ram || c.chr_ram_size) {
      // Covers everything behind the ROM part, the rounding space included; with no CHR ROM that
      // is the whole buffer.
      EXPECT_TRUE(all_zero(hw_cart.chr_mem + c.chr_rom, c.chr_len - c.chr_rom)) << c.name;
    }
  }
}

// Where a buffer was rounded up, what a two-chip board shows there: the image's trailing part,
// repeated. `i` is a buffer offset, `n` the image size; the result is an image offset.
uint64_t two_chip_offset(uint64_t i, uint64_t n) {
  // Becomes the largest power of two not above `n`, which must be at least 1.
  uint64_t h = 1;
  while (h * 2 <= n) h <<= 1;
  // A power of two is one chip that simply repeats. This also ends the recursion.
  if (h == n) return i % n;
  // The first chip holds h bytes; the chips after it answer the upper half of every 2h.
  i %= 2 * h;
  // The remainder is smaller than h and not 0, so the recursion stops. For n = 81920 and i =
  // 100000, h is 65536; 34464 is left for the 16 KiB chip, 34464 % 16384 = 1696, and the result is
  // 67232.
  return i < h ? i : h + two_chip_offset(i - h, n - h);
}

TEST_F(LoadInes, RoundedUpRomRepeatsTheTrailingPart) {
  // Each size on a board whose last bank is fixed: the bank the reset vector lives in must be
  // the image's last bank, and the guard's pristine copy must be the buffer.
  const struct {
    int mapper;
    uint32_t kib;
  } cases[] = {{1, 24}, {1, 40}, {1, 48}, {1, 80}, {1, 96}, {2, 24}, {2, 80}, {2, 96}, {4, 40}, {4, 384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mapper " << c.mapper << ", " << c.kib << " KiB");
    // None of these sizes is a power of two, so every case is rounded up; 40 KiB, for example, is
    // 32 + 8 and needs a 64 KiB buffer.
    const uint32_t n = c.kib * 1024;
    // NES 2.0 with the PRG size by exponent-multiplier (n = 2^e x (2m + 1)), CHR RAM 8 KiB.
    uint32_t e = 0, odd = n;
    // Divides out the factors of two. 80 KiB is 81920 = 2^14 x 5, so e = 14 and the multiplier
    // field is (5 - 1) / 2 = 2. That field has two bits, so the odd part may be at most 7.
    while ((odd & 1) == 0) {
      odd >>= 1;
      ++e;
    }
    const uint8_t mul = static_cast<uint8_t>((odd - 1) / 2);
    auto img = image({static_cast<uint8_t>((e << 2) | mul), 0, static_cast<uint8_t>((c.mapper & 15) << 4),
                      static_cast<uint8_t>(0x08 | (c.mapper & 0xF0)), 0, 0x0F, 0, 0x07},
                     n);
    ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1) << cyc_load_refusal();
    // A power of two shares no bit with the number just below it.
    ASSERT_EQ(hw_cart.prg_len & (hw_cart.prg_len - 1), 0u);
    ASSERT_GE(hw_cart.prg_len, n);
    const uint8_t* rom = img.data() + 16;
    // A step of 97 has no common factor with the page sizes, so the samples fall on varying
    // offsets inside the banks without testing each byte.
    for (uint32_t i = 0; i < hw_cart.prg_len; i += 97) {
      ASSERT_EQ(hw_cart.prg_rom[i], rom[two_chip_offset(i, n)]) << "buffer offset " << i;
    }
    // The last 8 KiB the board maps at $E000 is the image's last 8 KiB.
    ASSERT_GE(hw_cart.prg_off[6], 0);
    // `prg_off` holds a buffer offset per 4 KiB window. Entries 6 and 7 are $E000 and $F000 and
    // are compared separately, since nothing here requires them to be adjacent in the buffer.
    EXPECT_EQ(std::memcmp(hw_cart.prg_rom + hw_cart.prg_off[6], rom + n - 8192, 4096), 0);
    EXPECT_EQ(std::memcmp(hw_cart.prg_rom + hw_cart.prg_off[7], rom + n - 4096, 4096), 0);
    uint64_t ref_len = 0;
    const uint8_t* ref = hw_prg_guard_reference(&ref_len);
    ASSERT_EQ(ref_len, hw_cart.prg_len);
    EXPECT_EQ(std::memcmp(ref, hw_cart.prg_rom, ref_len), 0);
  }
}

TEST_F(LoadInes, EightyKibIsSixtyFourPlusSixteenRepeated) {
  // 80 KiB = 64 + 16: the 16 KiB chip answers all four 16 KiB banks of the upper 64 KiB.
  auto img = image({(14 << 2) | 2, 0, 0x10, 0x08, 0, 0x0F, 0, 0x07}, 80 * 1024);
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1) << cyc_load_refusal();
  ASSERT_EQ(hw_cart.prg_len, 128u * 1024);
  for (uint32_t k = 0; k < 4; ++k) {
    // The small chip starts at image offset 0x10000, after the 16-byte header, and must appear at
    // 0x10000, 0x14000, 0x18000 and 0x1C000 of the buffer.
    EXPECT_EQ(std::memcmp(hw_cart.prg_rom + 0x10000 + k * 0x4000, img.data() + 16 + 0x10000, 0x4000), 0) << k;
  }
  EXPECT_EQ(std::memcmp(hw_cart.prg_rom, img.data() + 16, 0x10000), 0);
}

TEST_F(LoadInes, RoundedUpChrRomRepeatsToo) {
  // CNROM, 32 KiB PRG, 24 KiB CHR ROM: CHR bank 3 is bank 2 again.
  auto img = image({2, 3, 0x30}, 32768 + 24576);
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1) << cyc_load_refusal();
  ASSERT_EQ(hw_cart.chr_len, 32768u);
  // 24 KiB is 16 + 8, so the last 8 KiB (bank 2, offset 0x4000) fills the gap at 0x6000 that
  // rounding up to 32 KiB leaves.
  EXPECT_EQ(std::memcmp(hw_cart.chr_mem + 0x6000, img.data() + 16 + 32768 + 0x4000, 0x2000), 0);
  EXPECT_EQ(std::memcmp(hw_cart.chr_mem, img.data() + 16 + 32768, 24576), 0);
}

TEST_F(LoadInes, TrainerIsSkipped) {
  auto img = image({1, 1, 0x04}, 512 + 24576);
  // A fill unlike the pattern, so that a loader starting at offset 16 instead of 528 would fail
  // the comparison.
  std::memset(img.data() + 16, 0xEE, 512);
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1);
  EXPECT_EQ(std::memcmp(hw_cart.prg_rom, img.data() + 528, 16384), 0);
  EXPECT_EQ(std::memcmp(hw_cart.chr_mem, img.data() + 528 + 16384, 8192), 0);
}

TEST_F(LoadInes, HeaderBlockAndBoardRam) {
  const struct {
    const char* name;
    std::vector<uint8_t> img;
    uint16_t mapper;
    uint8_t submapper, mirroring, battery, four_screen;
    // In these cases at most one of `prg_ram` and `prg_nvram` is nonzero, and `cart_ram`, the size
    // in the record itself, equals it. The NES 2.0 NVRAM case states nibble 7 in the high half of
    // byte 10: 64 << 7 = 8192.
    uint32_t prg_ram, prg_nvram, cart_ram;
  } cases[] = {
      {"NROM vertical has no work RAM", image({1, 1, 0x01}, 24576), 0, 0, 1, 0, 0, 0, 0, 0},
      {"MMC1 gets 8 KiB", image({8, 0, 0x10}, 131072), 1, 0, 0, 0, 0, 8192, 0, 8192},
      {"MMC1 with battery", image({8, 0, 0x12}, 131072), 1, 0, 0, 1, 0, 0, 8192, 8192},
      {"512 KiB MMC1 gets 32 KiB", image({32, 0, 0x10}, 524288), 1, 0, 0, 0, 0, 32768, 0, 32768},
      {"MMC1 header states 16 KiB", image({8, 0, 0x10, 0, 2}, 131072), 1, 0, 0, 0, 0, 16384, 0, 16384},
      {"MMC3 gets 8 KiB", image({2, 1, 0x40}, 40960), 4, 0, 0, 0, 0, 8192, 0, 8192},
      {"MMC3 four-screen", image({2, 1, 0x48}, 40960), 4, 0, 0, 0, 1, 8192, 0, 8192},
      {"MMC5 gets 64 KiB", image({2, 1, 0x50}, 40960), 5, 0, 0, 0, 0, 65536, 0, 65536},
      {"NES 2.0 MMC1 without RAM", image({2, 0, 0x10, 0x08}, 32768), 1, 0, 0, 0, 0, 0, 0, 0},
      {"NES 2.0 MMC3 submapper 1 with NVRAM", image({2, 1, 0x42, 0x08, 0x10, 0, 0x70}, 40960), 4, 1, 0, 1, 0, 0, 8192,
       8192},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(cyc_load_ines_with(c.img.data(), c.img.size(), kNoRows), 1) << c.name;
    const hw_cart_header_block& h = hw_cart.header;
    EXPECT_EQ(hw_cart.mapper, c.mapper) << c.name;
    EXPECT_EQ(h.mapper, c.mapper) << c.name;
    EXPECT_EQ(h.submapper, c.submapper) << c.name;
    EXPECT_EQ(h.mirroring, c.mirroring) << c.name;
    EXPECT_EQ(h.battery, c.battery) << c.name;
    EXPECT_EQ(h.four_screen, c.four_screen) << c.name;
    EXPECT_EQ(h.prg_ram_size, c.prg_ram) << c.name;
    EXPECT_EQ(h.prg_nvram_size, c.prg_nvram) << c.name;
    EXPECT_EQ(hw_cart.prg_ram_size, c.cart_ram) << c.name;
    // Stays 1 even in the cases with 0 bytes of work RAM, so this flag does not tell whether there
    // is any; the size does.
    EXPECT_EQ(hw_cart.prg_ram_present, 1) << c.name;
  }
}

TEST_F(LoadInes, ChrSizeRepairedThroughAKnownDump) {
  // The header claims 32 KiB of CNROM CHR; the file holds 16 KiB.
  const auto img = image({2, 4, 0x31}, 32768 + 16384);
  // 32 KiB of PRG and a claimed 32 KiB of CHR need 65536 bytes and only 49152 follow the header.
  EXPECT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 0);
  nes_known_dump r;
  std::memset(&r, 0, sizeof r);
  r.crc32 = nes_crc32(img.data() + 16, img.size() - 16);
  r.mapper = r.header_mapper = 3;
  r.prg_rom = 32768;
  // 32768 + 16384 fills the file exactly, which the repair requires.
  r.chr_rom = 16384;
  // Horizontal, against the vertical bit in the header (0x31), so the value checked below must
  // come from the row.
  r.mirroring = 1;
  nes_known_dump_table t{};
  t.rows = &r;
  t.count = 1;
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), t), 1);
  EXPECT_EQ(hw_cart.mapper, 3);
  EXPECT_EQ(hw_cart.chr_len, 16384u);
  EXPECT_EQ(hw_cart.header.mirroring, 0) << "mirroring from the row";
  EXPECT_EQ(std::memcmp(hw_cart.chr_mem, img.data() + 16 + 32768, 16384), 0);
}

TEST_F(LoadInes, PrgGuard) {
  const struct {
    uint8_t b6, b7;
    // Whether the guard hands out the live PRG image for this board. Of those listed, boards 0, 1
    // and 4 get it and 2, 3, 5 and 7 do not; the pristine reference exists for them all.
    bool image_given;
  } boards[] = {{0x00, 0x00, true},  {0x10, 0x00, true},  {0x40, 0x00, true}, {0x20, 0x00, false},
                {0x30, 0x00, false}, {0x70, 0x00, false}, {0x50, 0x00, false}};
  for (const auto& b : boards) {
    const auto img = image({2, 1, b.b6, b.b7}, 40960);
    const int64_t before = hw_prg_guard_epoch;
    ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1);
    // One step per successful load.
    EXPECT_EQ(hw_prg_guard_epoch, before + 1);
    uint64_t len = 0;
    const uint8_t* p = hw_prg_guard_image(&len);
    // The length is filled in even when the returned pointer is null.
    EXPECT_EQ(len, 32768u);
    EXPECT_EQ(p != nullptr, b.image_given) << "board " << int(hw_cart.mapper);
    const uint8_t* ref = hw_prg_guard_reference(&len);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(len, 32768u);
    EXPECT_NE(ref, hw_cart.prg_rom) << "the reference is a copy";
    EXPECT_EQ(std::memcmp(ref, img.data() + 16, 32768), 0);
  }
  const auto img = image({2, 1}, 40960);
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1);
  // Base value for the two steps below: the reported write moves the epoch to e + 1, and the guard
  // load to e + 2.
  const int64_t e = hw_prg_guard_epoch;
  hw_cart.prg_rom[0] ^= 0xFF;  // a patch: the reference keeps the loaded bytes
  EXPECT_EQ(hw_prg_guard_write(2), e + 1);
  EXPECT_EQ(prg_guard_untracked, 2);
  // After an untracked write the image is withheld until the guard is loaded again. A null length
  // pointer is accepted.
  EXPECT_EQ(hw_prg_guard_image(nullptr), nullptr);
  EXPECT_EQ(hw_prg_guard_reference(nullptr)[0], img[16]);
  EXPECT_EQ(hw_prg_guard_load(), e + 2);
  EXPECT_EQ(prg_guard_untracked, 0);
  EXPECT_EQ(hw_prg_guard_image(nullptr), hw_cart.prg_rom);
  // The program's own size, not the rounded-up buffer's: 80 KiB of PRG in a 128 KiB buffer.
  const auto odd = image({5, 1, 0x10}, 81920 + 8192);  // MMC1
  ASSERT_EQ(cyc_load_ines_with(odd.data(), odd.size(), kNoRows), 1);
  uint64_t odd_len = 0;
  EXPECT_NE(hw_prg_guard_image(&odd_len), nullptr);
  // 5 x 16 KiB = 81920 bytes are reported, although the buffer behind the pointer is 131072 bytes
  // long.
  EXPECT_EQ(odd_len, 81920u);
  EXPECT_EQ(hw_cart.prg_len, 131072u);
  ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), kNoRows), 1);
  // GxROM is the one board above 4 that keeps its image; its neighbours do not.
  for (const uint16_t m : {66, 65, 67, 2, 3}) {
    // Changes only the board number of the loaded record, so the guard must decide from it at the
    // time of the call. The record is left inconsistent, which the fixture's next load puts right.
    hw_cart.mapper = m;
    EXPECT_EQ(hw_prg_guard_image(nullptr) != nullptr, m == 66) << m;
  }
}

TEST(PrgGuardEpoch, ExhaustedEpochStaysAndRefusesTheImage) {
  const int64_t saved = hw_prg_guard_epoch;
  // One more step would overflow a signed 64-bit value, so the guard has to refuse with -1 instead
  // of counting on.
  hw_prg_guard_epoch = INT64_MAX;
  prg_guard_exhausted = 0;
  EXPECT_EQ(hw_prg_guard_load(), -1);
  EXPECT_EQ(prg_guard_exhausted, 1);
  // A second call gives the same answer: exhaustion lasts and the epoch does not wrap.
  EXPECT_EQ(hw_prg_guard_load(), -1);
  EXPECT_EQ(hw_prg_guard_image(nullptr), nullptr);
  // These are program-wide variables, so they are put back for the tests that follow.
  hw_prg_guard_epoch = saved;
  prg_guard_exhausted = 0;
}

TEST(RamInit, Patterns) {
  for (uint32_t a = 0; a < 0x800; ++a) {
    EXPECT_EQ(cyc_ram_init_byte(1, a), 0x00);
    EXPECT_EQ(cyc_ram_init_byte(2, a), 0xFF);
  }
  // Sixteen bytes of FF FF 00 00 repeated, then sixteen with the two pairs swapped: address 0
  // holds 0xFF and address 16 holds 0x00.
  const uint8_t first32[32] = {0xFF, 0xFF, 0,    0, 0xFF, 0xFF, 0,    0, 0xFF, 0xFF, 0,    0, 0xFF, 0xFF, 0,   0, 0,
                               0,    0xFF, 0xFF, 0, 0,    0xFF, 0xFF, 0, 0,    0xFF, 0xFF, 0, 0,    0xFF, 0xFF};
  // Values other than 1 and 2, negative ones included, give the same pattern as mode 0.
  for (int mode : {0, 3, -1}) {
    for (uint32_t a = 0; a < 32; ++a) EXPECT_EQ(cyc_ram_init_byte(mode, a), first32[a]) << mode << " " << a;
    // The pattern repeats every 32 bytes, so 0x7FF takes entry 31, which is 0xFF.
    for (uint32_t a = 32; a < 0x800; ++a) EXPECT_EQ(cyc_ram_init_byte(mode, a), first32[a & 31]) << a;
  }
}

struct PublicImage {
  const char* path;
  uint16_t mapper;
  const char* board;
  // Buffer lengths. With `chr_is_ram` set, `chr_len` is the size of the RAM and the file has no
  // CHR bytes to compare.
  uint32_t prg_len, chr_len;
  uint8_t chr_is_ram, vertical;
  uint32_t cart_ram;
};

TEST(LoadPublicImages, LoadWithTheirBoardAndSizes) {
  const PublicImage images[] = {
      {"other/nestest.nes", 0, "NROM", 16384, 8192, 0, 0, 0},
      {"MMC1_A12/mmc1_a12.nes", 1, "MMC1", 131072, 8192, 1, 0, 8192},
  };
  for (const auto& p : images) {
    const std::string path = std::string(CYC_TESTROMS) + "/" + p.path;
    const auto img = read_file(path);
    // A missing file reads as empty and stops here; anything longer than the 16-byte header goes
    // on to the loader.
    ASSERT_GT(img.size(), 16u) << "test cartridge missing: " << path;
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << path;
    EXPECT_EQ(hw_cart.mapper, p.mapper) << path;
    EXPECT_STREQ(hw_cart_mapper_name(hw_cart.mapper), p.board) << path;
    EXPECT_EQ(hw_cart.prg_len, p.prg_len) << path;
    EXPECT_EQ(hw_cart.chr_len, p.chr_len) << path;
    EXPECT_EQ(hw_cart.chr_is_ram, p.chr_is_ram) << path;
    EXPECT_EQ(hw_cart.header.mirroring, p.vertical) << path;
    EXPECT_EQ(hw_cart.prg_ram_size, p.cart_ram) << path;
    EXPECT_EQ(std::memcmp(hw_cart.prg_rom, img.data() + 16, p.prg_len), 0) << path;
    if (!p.chr_is_ram) {
      EXPECT_EQ(std::memcmp(hw_cart.chr_mem, img.data() + 16 + p.prg_len, p.chr_len), 0) << path;
    }
    // The reset vector sits in the last page the board maps at power-on.
    const int32_t top = hw_cart.prg_off[7];
    ASSERT_GE(top, 0);
    // $FFFC is offset 0xFFC in the $F000 window and must be the fourth byte from the end of the
    // PRG. For 16 KiB mapped with its last page at the top, 12288 + 4092 = 16380 = 16384 - 4.
    EXPECT_EQ(hw_cart.prg_rom[top + 0xFFC], img[16 + p.prg_len - 4]) << path;
    EXPECT_EQ(hw_cart.prg_rom[top + 0xFFD], img[16 + p.prg_len - 3]) << path;
  }
}

}  // namespace
