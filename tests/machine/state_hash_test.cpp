/*
 * Checks the memory hash against a second computation of the same fold and checks the layout of
 * the text dump. The first tests pass their own buffers to cyc_mem_hash and cyc_mem_dump, so they
 * need no cartridge. The last one reads the live machine through cyc_mem_state_hash and
 * cyc_mem_state_dump, so it loads an image and powers on before each comparison. Sensitivity is
 * tested by flipping single bytes or pixels and comparing with an earlier hash.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "machine/cyc_load.h"
#include "machine/cyc_state_hash.h"
#include "machine/cyc_trace.h"

namespace {

// Owns one copy of each region. Copying the struct copies the vectors, so a test can alter one
// byte of a copy and still compare with the untouched base.
struct Buffers {
  std::vector<uint8_t> ram = std::vector<uint8_t>(2048), ciram = std::vector<uint8_t>(2048),
                       oam = std::vector<uint8_t>(256), palette = std::vector<uint8_t>(32),
                       chr = std::vector<uint8_t>(8192), wram = std::vector<uint8_t>(8192);
  std::vector<uint16_t> frame = std::vector<uint16_t>(256 * 240);
  // RAM and frame get patterns and the other regions stay zero. Frame values run from 0 to 510 and
  // then restart, so some need nine bits and a fold that kept only the low byte would give another
  // hash.
  Buffers() {
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i * 7);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint16_t(i % 0x1FF);
  }
  // Absence is signalled by the null pointer alone; the size passed stays 8192.
  uint64_t hash(bool with_chr = true, bool with_wram = true) const {
    return cyc_mem_hash(99, ram.data(), ciram.data(), ciram.size(), oam.data(), palette.data(),
                        with_chr ? chr.data() : nullptr, chr.size(), with_wram ? wram.data() : nullptr, wram.size(),
                        frame.data());
  }
  std::string dump() const {
    FILE* f = std::tmpfile();
    cyc_mem_dump(f, 99, ram.data(), ciram.data(), ciram.size(), oam.data(), palette.data(), chr.data(), chr.size(),
                 nullptr, 0, frame.data());
    // The stream was just written, so it must be repositioned before it can be read.
    std::rewind(f);
    std::string s;
    char buf[2048];
    while (std::fgets(buf, sizeof buf, f)) s += buf;
    std::fclose(f);
    return s;
  }
};

// Folds in base 131, wrapping modulo 2^64. Order matters: bytes 1, 2 give 133 and bytes 2, 1 give
// 263. An all-zero region folds to 0 whatever its length.
uint64_t poly(const std::vector<uint8_t>& v) {
  uint64_t x = 0;
  for (uint8_t b : v) x = x * 131 + b;
  return x;
}

TEST(MemoryHash, FollowsTheFoldOrder) {
  const Buffers b;
  // Recomputed step by step from the definition.
  uint64_t h = cyc_trace_mix(99, poly(b.ram));
  h = cyc_trace_mix(h, poly(b.ciram));
  // Sprite memory and palette share one fold: the palette continues from x, and the result is
  // mixed in once.
  uint64_t x = poly(b.oam);
  for (uint8_t p : b.palette) x = x * 131 + (p & 0x3F);
  h = cyc_trace_mix(h, x);
  h = cyc_trace_mix(h, poly(b.chr));
  h = cyc_trace_mix(h, poly(b.wram));
  uint64_t f = 0;
  // Each pixel enters the fold as one 16-bit value, not as two bytes.
  for (uint16_t v : b.frame) f = f * 131 + v;
  EXPECT_EQ(b.hash(), cyc_trace_mix(h, f));
}

TEST(MemoryHash, SeesEveryRegionButOnlyTheLowSixPaletteBits) {
  const Buffers base;
  const uint64_t h = base.hash();
  Buffers b = base;
  b.palette[3] |= 0xC0;
  EXPECT_EQ(b.hash(), h) << "the palette's top bits are not stored by the console";
  b.palette[3] ^= 0x01;
  EXPECT_NE(b.hash(), h);
  b = base;
  b.ram[2047] ^= 1;
  EXPECT_NE(b.hash(), h);
  b = base;
  b.frame[256 * 240 - 1] ^= 1;
  EXPECT_NE(b.hash(), h);
  // A missing CHR RAM or cart RAM is not mixed at all, unlike an empty one.
  EXPECT_NE(base.hash(false, true), h);
  // CHR and cart RAM are all zero here and fold to 0, so only the extra mixing step can make these
  // hashes differ.
  EXPECT_NE(base.hash(true, false), h);
}

TEST(MemoryDump, LineLayout) {
  Buffers b;
  b.palette[0] = 0xFF;
  const std::string d = b.dump();
  EXPECT_EQ(d.rfind("cycles 99\nram 0000:", 0), 0u);
  EXPECT_NE(d.find("\nram 07E0:"), std::string::npos);
  EXPECT_EQ(d.find("\nram 0800:"), std::string::npos);
  EXPECT_NE(d.find("\npalette 0000: 3F 00"), std::string::npos);  // masked to six bits
  EXPECT_NE(d.find("\nchr_ram 1FE0:"), std::string::npos);
  EXPECT_EQ(d.find("wram"), std::string::npos);  // absent regions are not dumped
  EXPECT_NE(d.find("\nframe   0: 000 001 002"), std::string::npos);
  EXPECT_NE(d.find("\nframe 239:"), std::string::npos);
  size_t lines = 0;
  for (char c : d) lines += c == '\n';
  // The cycles line, then 32 bytes a row: 64 rows each for RAM and CIRAM, 8 for OAM, 1 for the
  // palette and 256 for CHR RAM, then one row per picture line.
  EXPECT_EQ(lines, 1u + 64 + 64 + 8 + 1 + 256 + 240);
}

// The live machine's memory hash and dump also cover the boards' own memories: the Namco 163's
// 128 bytes of internal RAM ("exram" lines) and the serial EEPROMs of the Bandai boards, each
// as many bytes as its chip holds.
std::string live_dump() {
  FILE* f = std::tmpfile();
  cyc_mem_state_dump(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) s += buf;
  std::fclose(f);
  return s;
}

// Counts lines starting with the prefix. The newline is part of the match, so the very first line
// of the text is not counted.
size_t count_lines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\n" + prefix, at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(MemoryHash, BoardMemoriesOfTheLiveMachine) {
  struct memory {
    uint8_t* bytes;
    size_t size;    // bytes the hash and dump cover
    size_t beyond;  // a byte of the same area outside them, or 0
  };
  // These pointers are taken before any image is loaded, so the memories must keep their addresses
  // across loads.
  const struct {
    const char* name;
    // iNES header bytes 6 and 7, whose high nibbles hold the low and high half of the mapper
    // number: 0x30 and 0x10 give 0x13, which is 19.
    uint8_t b6, b7;
    const char* line;  // the dump's line name for the first memory
    std::vector<memory> memories;
  } boards[] = {
      {"Namco 163", 0x30, 0x10, "exram ", {{hw_cart.exram, 128, 128}}},
      {"LZ93D50 with X24C01", 0xF0, 0x90, "eeprom0 ", {{hw_cart.eeprom[0], 128, 200}}},
      {"Datach", 0xD0, 0x90, "eeprom0 ", {{hw_cart.eeprom[0], 256, 0}, {hw_cart.eeprom[1], 128, 130}}},
      {"NROM", 0x00, 0x00, nullptr, {}},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(b.name);
    std::vector<uint8_t> img = {'N', 'E', 'S', 0x1A, 2, 1, b.b6, b.b7, 0, 0, 0, 0, 0, 0, 0, 0};
    // The header announces two 16 KiB program banks and one 8 KiB CHR bank, which sets this size.
    // Only the bytes added after the header get the fill value.
    img.resize(16 + 32768 + 8192, 0xEA);
    ASSERT_EQ(cyc_load_ines_with(img.data(), img.size(), nes_known_dump_table{}), 1) << cyc_load_refusal();
    cyc_power_on(0);
    const std::string dump = live_dump();
    if (!b.line) {
      EXPECT_EQ(dump.find("exram"), std::string::npos);
      EXPECT_EQ(dump.find("eeprom"), std::string::npos);
    } else {
      // Rows hold 32 bytes, rounded up: 128 bytes make 4 lines and 256 make 8.
      EXPECT_EQ(count_lines(dump, b.line), (b.memories[0].size + 31) / 32) << dump.substr(dump.size() - 600);
      EXPECT_NE(dump.find(std::string("\n") + b.line + "00 00"), std::string::npos);
    }
    if (b.memories.size() > 1) EXPECT_EQ(count_lines(dump, "eeprom1 "), 4u);
    for (const memory& m : b.memories) {
      const uint64_t before = cyc_mem_state_hash();
      // The byte is expected to be 0 after power-on, so the XOR makes it read 5A in the dump.
      // Applying the same XOR again restores it, which the following hash comparison needs.
      m.bytes[m.size - 1] ^= 0x5A;  // the last byte covered
      const uint64_t changed = cyc_mem_state_hash();
      EXPECT_NE(changed, before);
      const std::string seen = live_dump();
      EXPECT_NE(seen.find(" 5A\n"), std::string::npos) << "the changed byte ends its line";
      m.bytes[m.size - 1] ^= 0x5A;
      EXPECT_EQ(cyc_mem_state_hash(), before);
      if (m.beyond) {
        m.bytes[m.beyond] ^= 0x5A;
        EXPECT_EQ(cyc_mem_state_hash(), before) << "a byte the chip does not hold";
        m.bytes[m.beyond] ^= 0x5A;
      }
    }
  }
}

}  // namespace
