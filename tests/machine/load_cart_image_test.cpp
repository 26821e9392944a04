/*
 * Builds cartridge images in memory, hands them to the header parser and compares the description
 * that comes back, field by field. The early tests pass an empty table of known dumps, so only the
 * header and the board rules decide; the later ones hash the data after the header and put that
 * CRC into rows, so that a lookup can change what the header said. The last tests use the compiled
 * table, first against its data file and then through the machine's loader, with images whose CRC
 * is forced to that of a real row. Rows and images are borrowed by pointer, so they must outlive
 * the call that reads them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/nes_cart_image.h"

namespace {

struct Header {
  uint8_t b[16] = {'N', 'E', 'S', 0x1A};
};

// Header bytes 4-15 given, followed by `data` bytes of a counting pattern.
std::vector<uint8_t> image(std::vector<uint8_t> bytes4_15, size_t data) {
  // List index 0 is header byte 4, so `{2, 1, 0x40}` means byte 4 = 2 (PRG units of 16 KiB), byte
  // 5 = 1 (CHR units of 8 KiB) and byte 6 = 0x40.
  std::vector<uint8_t> v = {'N', 'E', 'S', 0x1A};
  // A short list is padded with zeros to 12 entries, which keeps the header at 16 bytes and the
  // data at offset 16.
  bytes4_15.resize(12, 0);
  v.insert(v.end(), bytes4_15.begin(), bytes4_15.end());
  // Adding `i >> 8` makes neighbouring 256-byte blocks differ: i = 0 gives 0, while i = 256 gives
  // 1792 + 1, whose low byte is 1. With `i * 7` alone the pattern would repeat every 256 bytes.
  for (size_t i = 0; i < data; ++i) v.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
  return v;
}

// Value-initialised, so it has no rows and `has_257_fix` is 0: neither kind of repair can touch
// the result.
const nes_known_dump_table kNoRows{};

TEST(CartCrc32, MatchesTheStandardCheckValue) {
  const char* s = "123456789";
  EXPECT_EQ(nes_crc32(reinterpret_cast<const uint8_t*>(s), 9), 0xCBF43926u);
  // Continuing a running value gives the same as one pass.
  const uint32_t part = nes_crc32(reinterpret_cast<const uint8_t*>(s), 4);
  // The third argument is the finished CRC of the first 4 bytes, not a raw register, so a caller
  // can hash in pieces without undoing the final inversion itself.
  EXPECT_EQ(nes_crc32(reinterpret_cast<const uint8_t*>(s) + 4, 5, part), 0xCBF43926u);
  // No bytes leave the register at its start value, and the final inversion turns that into 0. The
  // null pointer is fine here because the length is 0.
  EXPECT_EQ(nes_crc32(nullptr, 0), 0u);
}

TEST(CartImage, RefusesWhatIsNotAnImage) {
  // Sizes are chosen to sit just past a limit. Two PRG units claim 32768 bytes and the file has
  // 32767. In NES 2.0 a size nibble of 0xF in byte 9 turns the size byte into exponent and
  // multiplier, 2^e x (2m + 1): 108 is e = 27, m = 0, or 128 MiB, and `(26 << 2) | 1` is 64 MiB x
  // 3. A size byte of 0 then means 2^0 = 1 byte of PRG, not an absent ROM.
  const struct {
    const char* name;
    std::vector<uint8_t> img;
  } cases[] = {
      {"15 bytes",
       [] {
         auto v = image({1, 1}, 0);
         // The signature is intact, so the length alone is the ground for refusal.
         v.resize(15);
         return v;
       }()},
      {"wrong fourth magic byte",
       [] {
         auto v = image({1, 0}, 16384);
         v[3] = 0x1B;
         return v;
       }()},
      {"lower-case magic",
       [] {
         auto v = image({1, 0}, 16384);
         v[0] = 'n';
         return v;
       }()},
      {"no PRG", image({0, 1}, 8192)},
      {"PRG shorter than claimed", image({2, 0}, 32767)},
      {"CHR shorter than claimed", image({1, 1}, 16384 + 8191)},
      {"trainer missing", image({1, 0, 0x04}, 100)},
      {"NES 2.0 PRG exponent 27", image({108, 0, 0, 0x08, 0, 0x0F}, 1 << 20)},
      {"NES 2.0 PRG over 64 MiB", image({(26 << 2) | 1, 0, 0, 0x08, 0, 0x0F}, 1 << 20)},
      {"NES 2.0 CHR exponent 27", image({1, 108, 0, 0x08, 0, 0xF0}, 1 << 20)},
      {"NES 2.0 PRG of one byte", image({0, 0, 0, 0x08, 0, 0x0F}, 16384)},
  };
  for (const auto& c : cases) {
    // The parser's answer is the only thing checked here; no field of `d` is read after a refusal.
    nes_cart_description d;
    EXPECT_FALSE(nes_cart_image_with(c.img.data(), c.img.size(), &d, kNoRows)) << c.name;
  }
  nes_cart_description d;
  // The size claims 100 bytes, so the pointer itself has to be checked before the header is read.
  EXPECT_FALSE(nes_cart_image(nullptr, 100, &d));
}

// Filled by position in the case table below, so the member order has to match the column comment
// there; swapping two members would shift values without a compile error. Sizes are in bytes.
// `data_offset` is 16, or 528 when a 512-byte trainer follows the header.
struct Expect {
  uint32_t prg_rom, chr_rom, prg_ram, prg_nvram, chr_ram, chr_nvram;
  uint16_t mapper;
  uint8_t submapper, nes2, four_screen, vertical, battery, trainer, timing, console_type;
  uint64_t data_offset;
};

// Uses EXPECT throughout, so one wrong field does not hide the others, and `name` tells which
// table case failed.
void expect_desc(const nes_cart_description& d, const Expect& e, const std::string& name) {
  EXPECT_EQ(d.prg_rom, e.prg_rom) << name;
  EXPECT_EQ(d.chr_rom, e.chr_rom) << name;
  EXPECT_EQ(d.prg_ram, e.prg_ram) << name;
  EXPECT_EQ(d.prg_nvram, e.prg_nvram) << name;
  EXPECT_EQ(d.chr_ram, e.chr_ram) << name;
  EXPECT_EQ(d.chr_nvram, e.chr_nvram) << name;
  EXPECT_EQ(d.mapper, e.mapper) << name;
  EXPECT_EQ(d.submapper, e.submapper) << name;
  EXPECT_EQ(d.nes2, e.nes2) << name;
  EXPECT_EQ(d.four_screen, e.four_screen) << name;
  EXPECT_EQ(d.vertical, e.vertical) << name;
  EXPECT_EQ(d.battery, e.battery) << name;
  EXPECT_EQ(d.trainer, e.trainer) << name;
  EXPECT_EQ(d.timing, e.timing) << name;
  EXPECT_EQ(d.console_type, e.console_type) << name;
  EXPECT_EQ(d.data_offset, e.data_offset) << name;
}

TEST(CartImage, ReadsHeadersAndBoardRules) {
  // Each case gives the header and the whole expected description, so a rule that changes a field
  // it should leave alone fails too.
  const struct {
    const char* name;
    // The board number is split over the header: its low nibble is the high nibble of byte 6, the
    // next one the high nibble of byte 7. Bytes 0x30, 0x10 give 3 + 16 = 19, and 0xF0, 0x90 give
    // 15 + 144 = 159. NES 2.0 adds the low nibble of byte 8, so 0x13, 0x28, 0x51 give 0x121, with
    // the high nibble 5 of byte 8 as submapper.
    std::vector<uint8_t> img;
    // For iNES headers the RAM sizes come from the board: MMC1 gets 8192 bytes, which move from
    // `prg_ram` to `prg_nvram` when the battery bit is set. NES 2.0 states sizes as shifts, 64 <<
    // n: nibble 7 is 8192 and nibble 9 is 32768. A CHR count of 0 gives iNES 8192 bytes of CHR RAM
    // on most boards here, while NES 2.0 with a zero RAM nibble gets none.
    Expect e;
  } cases[] = {
      // prg, chr, prg_ram, prg_nvram, chr_ram, chr_nvram, mapper, sub, nes2, 4scr, vert, batt, trainer, timing,
      // console, offset
      {"NROM vertical", image({2, 1, 0x01}, 40960), {32768, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 16}},
      {"NROM without CHR gets CHR RAM", image({1, 0}, 16384), {16384, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"trainer moves the data",
       image({1, 1, 0x04}, 512 + 16384 + 8192),
       {16384, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 528}},
      {"MMC1 default work RAM",
       image({8, 0, 0x10}, 131072),
       {131072, 0, 8192, 0, 8192, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"MMC1 battery work RAM",
       image({8, 0, 0x12}, 131072),
       {131072, 0, 0, 8192, 8192, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
      {"MMC1 512 KiB board has 32 KiB",
       image({32, 0, 0x10}, 524288),
       {524288, 0, 32768, 0, 8192, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"header byte 8 states work RAM",
       image({8, 0, 0x10, 0, 1}, 131072),
       {131072, 0, 8192, 0, 8192, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"MMC5", image({2, 1, 0x50}, 40960), {32768, 8192, 65536, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"MMC3 with four-screen",
       image({2, 1, 0x48}, 40960),
       {32768, 8192, 8192, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 16}},
      {"Namco 163 without battery",
       image({2, 1, 0x30, 0x10}, 40960),
       {32768, 8192, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"Namco 163 with battery",
       image({2, 1, 0x32, 0x10}, 40960),
       {32768, 8192, 0, 8192, 0, 0, 19, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
      {"NINA-001 small CHR",
       image({2, 1, 0x20, 0x20}, 40960),
       {32768, 8192, 0, 0, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"NINA-001 large CHR",
       image({2, 2, 0x20, 0x20}, 49152),
       {32768, 16384, 8192, 0, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"Bandai FCG with battery",
       image({2, 0, 0x02, 0x10}, 32768),
       {32768, 0, 0, 256, 8192, 0, 16, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
      {"Datach without battery",
       image({2, 1, 0xD0, 0x90}, 40960),
       {32768, 8192, 0, 0, 0, 0, 157, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"LZ93D50 X24C01",
       image({2, 1, 0xF0, 0x90}, 40960),
       {32768, 8192, 0, 128, 0, 0, 159, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"BA-JUMP2", image({2, 0, 0x90, 0x90}, 32768), {32768, 0, 0, 8192, 8192, 0, 153, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"X1-005 without battery",
       image({2, 1, 0x00, 0x50}, 40960),
       {32768, 8192, 128, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"X1-017 with battery",
       image({2, 1, 0x22, 0x50}, 40960),
       {32768, 8192, 0, 5120, 0, 0, 82, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
      {"Namco 175 without battery, no lookup match",
       image({2, 1, 0x20, 0xD0}, 40960),
       {32768, 8192, 0, 0, 0, 0, 210, 2, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"Namco 175 with battery, no lookup match",
       image({2, 1, 0x22, 0xD0}, 40960),
       {32768, 8192, 0, 8192, 0, 0, 210, 1, 0, 0, 0, 1, 0, 0, 0, 16}},
      {"TQROM always has CHR RAM",
       image({2, 1, 0x70, 0x70}, 40960),
       {32768, 8192, 0, 0, 8192, 0, 119, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"LROG017 is four-screen",
       image({2, 1, 0xD0, 0x40}, 40960),
       {32768, 8192, 0, 0, 8192, 0, 77, 0, 0, 1, 0, 0, 0, 0, 0, 16}},
      {"CPROM CHR RAM", image({2, 0, 0xD0}, 32768), {32768, 0, 0, 0, 16384, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"Oeka Kids CHR RAM",
       image({2, 0, 0x00, 0x60}, 32768),
       {32768, 0, 0, 0, 32768, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"iNES board 78 four-screen becomes submapper 3",
       image({2, 1, 0xE8, 0x40}, 40960),
       {32768, 8192, 0, 0, 0, 0, 78, 3, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"CHR count 0 but PRG fills the file",
       image({2, 0}, 32768),
       {32768, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      {"extra bytes after the data are allowed",
       image({1, 1}, 24576 + 100),
       {16384, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
      // NES 2.0: mapper high nibble, submapper, RAM nibbles, timing and console type.
      {"NES 2.0 sizes and RAM",
       image({2, 1, 0x13, 0x08 | 0x20, 0x51, 0x00, 0x77, 0x09, 0x01}, 40960),
       {32768, 8192, 8192, 8192, 32768, 0, 0x121, 5, 1, 0, 1, 1, 0, 1, 0, 16}},
      {"NES 2.0 large sizes in the nibbles",
       image({0x00, 0x00, 0x00, 0x08, 0, 0x11}, 4194304 + 2097152),
       {4194304, 2097152, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 exponent sizes",
       image({(12 << 2) | 1, (13 << 2) | 0, 0, 0x08, 0, 0xFF}, 12288 + 8192),
       {12288, 8192, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 trusts no CHR RAM",
       image({1, 0, 0x00, 0x08}, 16384),
       {16384, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 X1-005 without RAM gets 128 bytes",
       image({2, 1, 0x00, 0x58}, 40960),
       {32768, 8192, 128, 0, 0, 0, 80, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 X1-017 board 552 gets 5120 bytes",
       image({2, 1, 0x80, 0x28, 0x02}, 40960),
       {32768, 8192, 5120, 0, 0, 0, 552, 0, 1, 0, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 board 78 accepted as it is",
       image({2, 1, 0xE8, 0x48}, 40960),
       {32768, 8192, 0, 0, 0, 0, 78, 0, 1, 1, 0, 0, 0, 0, 0, 16}},
      {"NES 2.0 console type kept",
       image({1, 1, 0, 0x09}, 24576),
       {16384, 8192, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 16}},
  };
  for (const auto& c : cases) {
    nes_cart_description d;
    // Fatal on refusal, because the field comparison that follows has meaning only for an accepted
    // image.
    ASSERT_TRUE(nes_cart_image_with(c.img.data(), c.img.size(), &d, kNoRows)) << c.name;
    expect_desc(d, c.e, c.name);
  }
}

// 64 MiB is the limit itself and passes the size rule.
TEST(CartImage, Nes2ExponentSizeOfExactly64MiBIsAccepted) {
  // Exponent 26 with multiplier bits 0 is 2^26 x 1 = 67108864 bytes. The vector holds just the
  // header at first, so the first call can fail only for want of data.
  auto big = image({(26 << 2) | 0, 0, 0, 0x08, 0, 0x0F}, 0);
  nes_cart_description d;
  EXPECT_FALSE(nes_cart_image_with(big.data(), big.size(), &d, kNoRows)) << "data missing";
  // Growing the vector keeps the header bytes and fills the claimed 0x4000000 bytes with zeros;
  // the same header must now pass, which shows that the limit is inclusive.
  big.resize(16 + 0x4000000);
  ASSERT_TRUE(nes_cart_image_with(big.data(), big.size(), &d, kNoRows));
  EXPECT_EQ(d.prg_rom, 0x4000000u);
}

// Makes a row that states only its CRC, boards and ROM sizes. Fields left at 0 state nothing:
// mirroring 0 keeps the header's, and `ram_given` 0 switches the RAM sizes off.
nes_known_dump row(uint32_t crc, uint16_t mapper, uint16_t header_mapper, uint32_t prg, uint32_t chr) {
  nes_known_dump r;
  // Clears the reserved bytes and any padding as well. The data file test compares whole rows with
  // memcmp, so a stray byte there would count as a difference.
  std::memset(&r, 0, sizeof r);
  r.crc32 = crc;
  r.mapper = mapper;
  r.header_mapper = header_mapper;
  r.prg_rom = prg;
  r.chr_rom = chr;
  return r;
}

// The table only points into `rows`. The vector must stay alive and must not grow while the table
// is in use; changing fields of its elements in place is fine.
nes_known_dump_table table_of(const std::vector<nes_known_dump>& rows) {
  nes_known_dump_table t{};
  t.rows = rows.data();
  t.count = static_cast<uint32_t>(rows.size());
  return t;
}

// Hashes from `offset` to the end of the file, extra bytes included. With the default of 16 the
// header is left out, so editing a header byte does not change which row matches.
uint32_t data_crc(const std::vector<uint8_t>& img, size_t offset = 16) {
  return nes_crc32(img.data() + offset, img.size() - offset);
}

TEST(KnownDumps, WrongHeaderBoardIsRepairedFromTheRow) {
  // Namco 175 dump with a Namco 163 header, vertical in the header, horizontal in truth.
  const auto img = image({8, 16, 0x31, 0x10}, 131072 + 131072);
  // The header's nibbles 3 and 1 name board 19, which the row carries as `header_mapper`; the
  // repaired board is 210. Both ROM sizes agree with the header: 8 x 16 KiB and 16 x 8 KiB.
  std::vector<nes_known_dump> rows = {row(data_crc(img), 210, 19, 131072, 131072)};
  rows[0].submapper = 1;
  // 1 is horizontal and 2 is vertical. The header has its vertical bit set, so a result of 0 below
  // can only come from the row.
  rows[0].mirroring = 1;
  // Without this flag the NVRAM size in the next line would be ignored.
  rows[0].ram_given = 1;
  rows[0].prg_nvram = 8192;
  nes_cart_description d;
  ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, table_of(rows)));
  EXPECT_EQ(d.mapper, 210);
  EXPECT_EQ(d.submapper, 1);
  EXPECT_EQ(d.vertical, 0);
  EXPECT_EQ(d.prg_ram, 0u);
  EXPECT_EQ(d.prg_nvram, 8192u);
  // The battery bit of byte 6 (0x31) is clear; the flag follows from the row's nonzero NVRAM.
  EXPECT_EQ(d.battery, 1);
}

TEST(KnownDumps, LookupRules) {
  const auto img = image({2, 1, 0x40, 0x00}, 40960);  // board 4, horizontal
  // The CRC is shared by the cases, so each can break one part of the match on purpose, as with
  // `crc ^ 1`.
  const uint32_t crc = data_crc(img);
  // The header alone yields board 4, horizontal, 8192 bytes of work RAM and no battery. Cases that
  // expect exactly those values show that a row was not used or stated nothing.
  const struct {
    const char* name;
    // A row applies when its CRC matches and the header's board equals either `mapper` or
    // `header_mapper`. One of the two conditions is not enough, and the first row that meets both
    // is taken, so row order matters.
    std::vector<nes_known_dump> rows;
    uint16_t mapper;
    uint8_t submapper, vertical, four_screen, battery;
    uint32_t prg_ram, prg_nvram;
  } cases[] = {
      {"no row", {}, 4, 0, 0, 0, 0, 8192, 0},
      {"CRC matches, board differs", {row(crc, 1, 1, 32768, 8192)}, 4, 0, 0, 0, 0, 8192, 0},
      {"board matches, CRC differs", {row(crc ^ 1, 118, 4, 32768, 8192)}, 4, 0, 0, 0, 0, 8192, 0},
      {"header board field matches", {row(crc, 118, 4, 32768, 8192)}, 118, 0, 0, 0, 0, 8192, 0},
      {"first match wins", {row(crc, 118, 4, 0, 0), row(crc, 119, 4, 0, 0)}, 118, 0, 0, 0, 0, 8192, 0},
      {"vertical and four-screen from the row",
       {[&] {
         // Mirroring 2 sets `vertical` although the header is horizontal; `four_screen` is a
         // separate field and both can be set together.
         auto r = row(crc, 4, 4, 0, 0);
         r.mirroring = 2;
         r.four_screen = 1;
         r.submapper = 1;
         return r;
       }()},
       4,
       1,
       1,
       1,
       0,
       8192,
       0},
      {"RAM sizes from the row, battery from NVRAM",
       {[&] {
         auto r = row(crc, 4, 4, 0, 0);
         r.ram_given = 1;
         // An explicit 0 counts once `ram_given` is set: the board's default 8192 bytes of work
         // RAM disappear and the NVRAM takes their place.
         r.prg_ram = 0;
         r.prg_nvram = 8192;
         return r;
       }()},
       4,
       0,
       0,
       0,
       1,
       0,
       8192},
      {"RAM sizes without ram_given are ignored",
       {[&] {
         auto r = row(crc, 4, 4, 0, 0);
         // Same NVRAM as in the case before but with `ram_given` left at 0, so the default work
         // RAM stays and no battery appears.
         r.prg_nvram = 8192;
         return r;
       }()},
       4,
       0,
       0,
       0,
       0,
       8192,
       0},
  };
  for (const auto& c : cases) {
    nes_cart_description d;
    ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, table_of(c.rows))) << c.name;
    EXPECT_EQ(d.mapper, c.mapper) << c.name;
    EXPECT_EQ(d.submapper, c.submapper) << c.name;
    EXPECT_EQ(d.vertical, c.vertical) << c.name;
    EXPECT_EQ(d.four_screen, c.four_screen) << c.name;
    EXPECT_EQ(d.battery, c.battery) << c.name;
    EXPECT_EQ(d.prg_ram, c.prg_ram) << c.name;
    EXPECT_EQ(d.prg_nvram, c.prg_nvram) << c.name;
  }
}

TEST(KnownDumps, StatedWorkRamOfCommonBoardsIsKept) {
  const struct {
    // Bytes 6 and 7 of the header; 0xB0 and 0x90 give 11 + 144 = 155.
    uint8_t b6, b7;
    uint16_t mapper;
    // True where the header's own RAM statement beats the row. Board 3 is the counterexample,
    // where the row wins.
    bool kept;
  } cases[] = {{0x10, 0x00, 1, true},
               {0x20, 0x00, 2, true},
               {0x40, 0x00, 4, true},
               {0xB0, 0x90, 155, true},
               {0x30, 0x00, 3, false}};
  for (const auto& c : cases) {
    const auto img = image({2, 1, c.b6, c.b7, 2}, 40960);  // 16 KiB of work RAM stated
    std::vector<nes_known_dump> rows = {row(data_crc(img), c.mapper, c.mapper, 32768, 8192)};
    rows[0].ram_given = 1;
    // The row states NVRAM and no work RAM, the reverse of the header, so RAM, NVRAM and battery
    // each show which side won.
    rows[0].prg_nvram = 8192;
    nes_cart_description d;
    ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, table_of(rows))) << c.mapper;
    EXPECT_EQ(d.mapper, c.mapper);
    EXPECT_EQ(d.prg_ram, c.kept ? 16384u : 0u) << c.mapper;
    EXPECT_EQ(d.prg_nvram, c.kept ? 0u : 8192u) << c.mapper;
    EXPECT_EQ(d.battery, c.kept ? 0 : 1) << c.mapper;
  }
}

TEST(KnownDumps, ChrSizeIsRepairedOnlyFromAMatchingRow) {
  // The header claims 32 KiB of CHR; the file holds 16 KiB.
  const auto img = image({2, 4, 0x30}, 32768 + 16384);
  // Taken over the 49152 bytes that are really there, not over the 65536 the header claims.
  const uint32_t crc = data_crc(img);
  nes_cart_description d;
  // Without a row the 16 KiB shortfall is a plain refusal.
  EXPECT_FALSE(nes_cart_image_with(img.data(), img.size(), &d, kNoRows));
  const struct {
    const char* name;
    // To repair the CHR size a row must match by CRC and board, agree with the header's PRG size
    // and fill the file exactly. 32768 + 16384 = 49152 does. 16384 + 32768 has the same sum but
    // the wrong PRG size, and 32768 + 8192 = 40960 leaves bytes over.
    nes_known_dump r;
    bool ok;
  } cases[] = {
      {"matching row", row(crc, 3, 3, 32768, 16384), true},
      {"header board field", row(crc, 185, 3, 32768, 16384), true},
      {"PRG size differs", row(crc, 3, 3, 16384, 32768), false},
      {"sizes do not fill the file", row(crc, 3, 3, 32768, 8192), false},
      {"CRC differs", row(crc + 1, 3, 3, 32768, 16384), false},
      {"CHR RAM board", row(crc, 3, 3, 49152, 0), false},
  };
  for (const auto& c : cases) {
    const std::vector<nes_known_dump> rows = {c.r};
    // Fatal, since an unexpected refusal would leave nothing valid to compare below.
    ASSERT_EQ(nes_cart_image_with(img.data(), img.size(), &d, table_of(rows)), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(d.prg_rom, 32768u) << c.name;
      EXPECT_EQ(d.chr_rom, 16384u) << c.name;
      EXPECT_EQ(d.mapper, c.r.mapper) << c.name;
    }
  }
  // A header with no CHR banks is never given CHR from a row; the extra data is ignored.
  const auto no_chr = image({2, 0, 0x30}, 32768 + 8192);
  // This row matches in CRC, board and PRG size and would even fill the file with its 8 KiB of
  // CHR. The header's CHR count of 0 is what rules the repair out.
  const std::vector<nes_known_dump> rows = {row(data_crc(no_chr), 3, 3, 32768, 8192)};
  ASSERT_TRUE(nes_cart_image_with(no_chr.data(), no_chr.size(), &d, table_of(rows)));
  EXPECT_EQ(d.chr_rom, 0u);
  // The board is treated as a CHR RAM board and gets the default 8 KiB.
  EXPECT_EQ(d.chr_ram, 8192u);
  // Nor is an image with a trainer repaired.
  auto trainer = image({2, 4, 0x34}, 512 + 32768 + 16384);
  const std::vector<nes_known_dump> trows = {
      row(nes_crc32(trainer.data() + 16, trainer.size() - 16), 3, 3, 32768, 16384)};
  // The row's CRC covers the trainer too, since it is taken from byte 16, so the bytes match and
  // the trainer bit alone keeps the image refused.
  EXPECT_FALSE(nes_cart_image_with(trainer.data(), trainer.size(), &d, table_of(trows)));
}

TEST(KnownDumps, Nes2ImagesAreTrustedExceptForTheListedBoards) {
  const struct {
    const char* name;
    uint8_t b6, b7, b8;
    // `expect_mapper` also serves as the row's header board, so each row would match if it were
    // looked up. The first case would then turn into board 118.
    uint16_t row_mapper, expect_mapper;
  } cases[] = {
      {"NES 2.0 MMC3 skips the table", 0x40, 0x08, 0x00, 118, 4},
      {"NES 2.0 CNROM-protected submapper 0 is looked up", 0x90, 0xB8, 0x00, 185, 185},
      {"NES 2.0 Namco 175 submapper 0 is looked up", 0x20, 0xD8, 0x00, 210, 210},
      {"NES 2.0 Namco 175 submapper 1 is trusted", 0x20, 0xD8, 0x10, 210, 210},
  };
  for (const auto& c : cases) {
    const auto img = image({2, 1, c.b6, c.b7, c.b8}, 40960);
    std::vector<nes_known_dump> rows = {row(data_crc(img), c.row_mapper, c.expect_mapper, 0, 0)};
    // 7 marks a used row: none of the headers states it, so it can come only from the table.
    rows[0].submapper = 7;
    nes_cart_description d;
    ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, table_of(rows))) << c.name;
    EXPECT_EQ(d.mapper, c.expect_mapper) << c.name;
    // A lookup is expected for boards 185 and 210 with submapper 0. Otherwise the header's
    // submapper stands, for example 0x10 >> 4 = 1.
    const bool looked_up = c.row_mapper != 118 && c.b8 == 0;
    EXPECT_EQ(d.submapper, looked_up ? 7 : (c.b8 >> 4)) << c.name;
  }
}

TEST(KnownDumps, MislabelledBoard257DumpBecomesMmc1) {
  // 128 KiB PRG, 8 KiB battery PRG NVRAM, 32 KiB CHR RAM, nothing else.
  const auto img = image({8, 0, 0x12, 0x08, 0x01, 0, 0x70, 0x09}, 131072);
  nes_known_dump_table t{};
  // This repair has its own flag and CRC and needs no rows; the table's count stays 0.
  t.has_257_fix = 1;
  t.crc_257 = nes_crc32(img.data() + 16, 131072);
  nes_cart_description d;
  ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, t));
  EXPECT_EQ(d.mapper, 1);
  // Flipping one bit breaks the match, and the same XOR further down restores it.
  t.crc_257 ^= 1;
  ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, t));
  EXPECT_EQ(d.mapper, 257);
  // Any other difference keeps the board.
  t.crc_257 ^= 1;
  auto vertical = img;
  // Byte 6 is outside the hashed data, so the CRC still matches and only the header differs.
  vertical[6] |= 1;
  ASSERT_TRUE(nes_cart_image_with(vertical.data(), vertical.size(), &d, t));
  EXPECT_EQ(d.mapper, 257);
  auto longer = img;
  // One byte after the 128 KiB of PRG is enough to lose the repair.
  longer.push_back(0);
  ASSERT_TRUE(nes_cart_image_with(longer.data(), longer.size(), &d, t));
  EXPECT_EQ(d.mapper, 257);
}

// The compiled rows keep the grouping, the order inside a group and zero reserved bytes.
TEST(KnownDumps, CompiledTableIsWellFormed) {
  // This is the order in which the board groups must appear. Boards without rows may be listed,
  // because the scan steps over them.
  const uint16_t groups[] = {210, 48, 207, 185, 152, 154, 78, 16, 159, 157, 21, 23, 25, 1, 155, 2, 4};
  const nes_known_dump_table t = nes_known_dumps_table();
  ASSERT_EQ(t.count, nes_known_dump_count);
  // Moves forward only, and it is kept across rows. If a row of board 48 came after one of board
  // 207, the scan would start past 48, run off the end of the list and fail the assertion.
  size_t group = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    const nes_known_dump& r = t.rows[i];
    while (group < std::size(groups) && groups[group] != r.mapper) ++group;
    ASSERT_LT(group, std::size(groups)) << "row " << i << " board " << r.mapper << " out of group order";
    // Within one board the CRCs must not fall; equal ones are allowed.
    if (i > 0 && t.rows[i - 1].mapper == r.mapper) {
      EXPECT_LE(t.rows[i - 1].crc32, r.crc32) << i;
    }
    EXPECT_EQ(r.reserved0, 0) << i;
    EXPECT_EQ(r.reserved1[0] | r.reserved1[1] | r.reserved1[2], 0) << i;
    EXPECT_LE(r.mirroring, 2) << i;
    EXPECT_LE(r.ram_given, 1) << i;
  }
  // An empty table passes the loop with nothing checked, so the test is reported as skipped
  // instead of passed.
  if (t.count == 0) GTEST_SKIP() << "no known-dump rows are compiled in yet";
}

// The compiled table is the data file row for row (the file read here is the oracle of the
// build's generator), and the boards the data has no rows for have none.
TEST(KnownDumps, CompiledTableHoldsTheDataFile) {
  std::ifstream in(CYC_KNOWN_DUMPS_TSV);
  ASSERT_TRUE(in) << "data file missing: " << CYC_KNOWN_DUMPS_TSV;
  std::vector<nes_known_dump> rows;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' carry no row.
    if (line.empty() || line[0] == '#') continue;
    // The types follow the format string: `%x` and `%u` write an unsigned int, `%lu` an unsigned
    // long. The values are narrowed only when the row is built.
    unsigned crc, m, hm, sub, mir, given, pram, pnv, four;
    unsigned long prg, chr;
    ASSERT_EQ(std::sscanf(line.c_str(), "%x %u %u %u %u %u %u %u %u %lu %lu", &crc, &m, &hm, &sub, &mir, &given, &pram,
                          &pnv, &four, &prg, &chr),
              11)
        << line;
    // Going through `row` gives zeroed reserved bytes, which the byte comparison below relies on.
    nes_known_dump r = row(crc, uint16_t(m), uint16_t(hm), uint32_t(prg), uint32_t(chr));
    r.submapper = uint8_t(sub);
    r.mirroring = uint8_t(mir);
    r.ram_given = uint8_t(given);
    r.prg_ram = uint16_t(pram);
    r.prg_nvram = uint16_t(pnv);
    r.four_screen = uint8_t(four);
    rows.push_back(r);
  }
  // Guards against a data file that was cut short: a table generated from it would agree with it
  // row for row and pass the other checks.
  ASSERT_GT(rows.size(), 3000u);
  // Equal counts come first, so the loop below cannot read past either array.
  ASSERT_EQ(nes_known_dump_count, rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(std::memcmp(&nes_known_dumps[i], &rows[i], sizeof rows[i]), 0) << "row " << i;
  for (const uint16_t board : {48, 207, 185, 152, 154, 159, 157, 155})
    for (uint32_t i = 0; i < nes_known_dump_count; ++i) ASSERT_NE(nes_known_dumps[i].mapper, board);
}

// Sets the last four bytes of data[from, end) so that its CRC-32 becomes `crc`: the register
// before them is run forward, the one wanted after them backward through four zero bytes.
void force_crc(std::vector<uint8_t>& d, size_t from, uint32_t crc) {
  // Byte table of the reflected CRC-32, needed both for running forward and for stepping back.
  uint32_t t[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  uint32_t s = 0xFFFFFFFFu;
  // Stops before the last four bytes, which are replaced. Writing the test as `i + 4 < size`
  // avoids the wrap that `size - 4` would have on a short vector. At least four bytes must follow
  // `from`.
  for (size_t i = from; i + 4 < d.size(); ++i) s = t[(s ^ d[i]) & 0xFF] ^ (s >> 8);
  // The CRC is the inverted register, so inverting it gives the register wanted at the end.
  uint32_t r = ~crc;
  for (int k = 0; k < 4; ++k) {
    // A forward step with a zero byte is `t[old & 0xFF] ^ (old >> 8)`, so the top byte of the new
    // register comes from the table entry alone. The 256 entries have distinct top bytes, so the
    // search ends at exactly one index, and that index is the old low byte.
    uint32_t i = 0;
    while ((t[i] >> 24) != (r >> 24)) ++i;
    r = ((r ^ t[i]) << 8) | i;
  }
  // Feeding four bytes w into register s equals feeding four zeros into s ^ w, so the XOR of the
  // two registers is the patch itself.
  r ^= s;
  // Lowest byte first, the order in which a reflected CRC consumes them.
  for (int k = 0; k < 4; ++k) d[d.size() - 4 + size_t(k)] = uint8_t(r >> (8 * k));
}

// A row of the real table whose dump a test can build: MMC1, at most 256 KiB of PRG, with
// mirroring and battery RAM given, so that a wrong header shows in the repair.
const nes_known_dump* mmc1_row() {
  // Returns a pointer into the compiled table to the first row that fits, or null when there is
  // none; callers assert on that.
  for (uint32_t i = 0; i < nes_known_dump_count; ++i) {
    const nes_known_dump& r = nes_known_dumps[i];
    if (r.mapper == 1 && r.header_mapper == 1 && r.prg_rom <= 0x40000 && r.chr_rom <= 0x20000 && r.mirroring &&
        r.ram_given && r.prg_nvram && r.submapper == 0)
      return &r;
  }
  return nullptr;
}

// The dump of a table row with an iNES header that names `mapper`, the other mirroring and no
// battery, work RAM not stated.
std::vector<uint8_t> dump_of(const nes_known_dump& r, uint8_t mapper) {
  // Row mirroring 2 is vertical, so bit 0 is then left clear, and for 1 it is set: the header
  // always states the opposite of the row. The sizes must be whole units, for example 262144 /
  // 16384 = 16.
  auto img = image({uint8_t(r.prg_rom / 16384), uint8_t(r.chr_rom / 8192),
                    uint8_t((mapper & 0x0F) << 4 | (r.mirroring == 2 ? 0 : 1)), uint8_t(mapper & 0xF0)},
                   r.prg_rom + r.chr_rom);
  // Must come after the data is complete. It changes the last four data bytes, which lie in CHR if
  // the row has any and in PRG otherwise.
  force_crc(img, 16, r.crc32);
  return img;
}

// The machine's loader finds a dump by its CRC and program size, whatever board the header
// names; the host's normaliser by its CRC and the board (or header board) the header names.
TEST(KnownDumps, ImageBuiltFromARowIsRepaired) {
  const nes_known_dump* r = mmc1_row();
  ASSERT_NE(r, nullptr) << "no MMC1 row with mirroring and battery RAM";
  for (const uint8_t header_board : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(header_board);
    const auto img = dump_of(*r, header_board);
    // Checks the forced CRC first, so a fault in the helper is not mistaken for a failed lookup.
    ASSERT_EQ(nes_crc32(img.data() + 16, img.size() - 16), r->crc32);
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
    const nes_cart_description& d = cyc_loaded_description();
    EXPECT_EQ(d.mapper, r->mapper);
    // The header has the other mirroring and no battery, so these values prove that the row was
    // applied.
    EXPECT_EQ(d.vertical, r->mirroring == 2 ? 1 : 0);
    EXPECT_EQ(d.prg_ram, r->prg_ram);
    EXPECT_EQ(d.prg_nvram, r->prg_nvram);
    EXPECT_EQ(d.battery, 1);

    nes_cart_description host;
    ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &host));
    // With header board 0 the CRC still matches, but neither board of the row is 0, so the
    // header's description stands.
    EXPECT_EQ(host.mapper, header_board == 1 ? 1 : 0) << "the host's rule needs the board";
    EXPECT_EQ(host.battery, header_board == 1 ? 1 : 0);
  }
}

// The same dump from the real table: a header that states its work RAM (byte 8) keeps it on
// an MMC1 board, and an NES 2.0 header is trusted (no lookup for this board).
TEST(KnownDumps, StatedRamAndNes2HeadersAgainstTheRealTable) {
  const nes_known_dump* r = mmc1_row();
  ASSERT_NE(r, nullptr);
  auto stated = dump_of(*r, 1);
  stated[8] = 2;  // 16 KiB of work RAM, no battery
  ASSERT_EQ(cyc_load_ines(stated.data(), stated.size()), 1) << cyc_load_refusal();
  // Byte 8 counts 8 KiB units: 2 x 8192 = 16384.
  EXPECT_EQ(cyc_loaded_description().prg_ram, 16384u);
  EXPECT_EQ(cyc_loaded_description().prg_nvram, 0u);
  EXPECT_EQ(cyc_loaded_description().battery, 0);
  EXPECT_EQ(cyc_loaded_description().vertical, r->mirroring == 2 ? 1 : 0) << "the rest still comes from the row";

  auto nes2 = dump_of(*r, 1);
  // Sets the NES 2.0 mark in byte 7. The hash starts at byte 16, so the CRC still equals the row's
  // and only the header format keeps the row out.
  nes2[7] |= 0x08;
  ASSERT_EQ(cyc_load_ines(nes2.data(), nes2.size()), 1) << cyc_load_refusal();
  EXPECT_EQ(cyc_loaded_description().battery, 0);
  EXPECT_EQ(cyc_loaded_description().vertical, r->mirroring == 2 ? 0 : 1) << "the header's own mirroring";
}

// The two match rules side by side on one made-up row: CRC with program size, CRC with board.
TEST(KnownDumps, MatchRulesOfLoaderAndHost) {
  const auto img = image({2, 1, 0x00, 0x00}, 40960);  // header: NROM, 32 KiB + 8 KiB
  const uint32_t crc = data_crc(img);
  const struct {
    const char* name;
    nes_known_dump r;
    bool loader, host;
  } cases[] = {
      {"CRC and size, other board", row(crc, 3, 3, 32768, 8192), true, false},
      {"CRC and board, other size", row(crc, 0, 0, 16384, 8192), false, true},
      {"CRC, size and board", row(crc, 0, 3, 32768, 8192), true, true},
      {"CRC differs", row(crc ^ 1, 0, 0, 32768, 8192), false, false},
  };
  for (const auto& c : cases) {
    std::vector<nes_known_dump> rows = {c.r};
    // The header is horizontal, so `vertical` becomes 1 exactly when the row is applied.
    rows[0].mirroring = 2;
    const nes_known_dump_table t = table_of(rows);
    // The third argument depends on the rule: here it is the PRG size in bytes, in the next line
    // the header's board number, 0.
    EXPECT_EQ(nes_known_dump_find(t, crc, 32768, nes_dump_match::prg_size) != nullptr, c.loader) << c.name;
    EXPECT_EQ(nes_known_dump_find(t, crc, 0, nes_dump_match::board) != nullptr, c.host) << c.name;
    nes_cart_description d;
    ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, t, nullptr, nes_dump_match::prg_size));
    EXPECT_EQ(d.vertical, c.loader ? 1 : 0) << c.name;
    // Without the last argument the parser matches by board, the host's rule.
    ASSERT_TRUE(nes_cart_image_with(img.data(), img.size(), &d, t));
    EXPECT_EQ(d.vertical, c.host ? 1 : 0) << c.name;
  }
}

}  // namespace
