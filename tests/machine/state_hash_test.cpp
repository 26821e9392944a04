#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/cyc_state_hash.h"
#include "machine/cyc_trace.h"

namespace {

struct Buffers {
  std::vector<uint8_t> ram = std::vector<uint8_t>(2048), ciram = std::vector<uint8_t>(2048),
                       oam = std::vector<uint8_t>(256), palette = std::vector<uint8_t>(32),
                       chr = std::vector<uint8_t>(8192), wram = std::vector<uint8_t>(8192);
  std::vector<uint16_t> frame = std::vector<uint16_t>(256 * 240);
  Buffers() {
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i * 7);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint16_t(i % 0x1FF);
  }
  uint64_t hash(bool with_chr = true, bool with_wram = true) const {
    return cyc_mem_hash(99, ram.data(), ciram.data(), ciram.size(), oam.data(), palette.data(),
                        with_chr ? chr.data() : nullptr, chr.size(), with_wram ? wram.data() : nullptr, wram.size(),
                        frame.data());
  }
  std::string dump() const {
    FILE* f = std::tmpfile();
    cyc_mem_dump(f, 99, ram.data(), ciram.data(), ciram.size(), oam.data(), palette.data(), chr.data(), chr.size(),
                 nullptr, 0, frame.data());
    std::rewind(f);
    std::string s;
    char buf[2048];
    while (std::fgets(buf, sizeof buf, f)) s += buf;
    std::fclose(f);
    return s;
  }
};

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
  uint64_t x = poly(b.oam);
  for (uint8_t p : b.palette) x = x * 131 + (p & 0x3F);
  h = cyc_trace_mix(h, x);
  h = cyc_trace_mix(h, poly(b.chr));
  h = cyc_trace_mix(h, poly(b.wram));
  uint64_t f = 0;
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
  EXPECT_EQ(lines, 1u + 64 + 64 + 8 + 1 + 256 + 240);
}

}  // namespace
