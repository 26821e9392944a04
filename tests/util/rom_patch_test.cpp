#include "util/rom_patch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

using Apply = int (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*);

// The applier's result, or nothing when it refuses; a refusal must leave the out-parameters alone.
std::optional<Bytes> apply(Apply fn, const Bytes& source, const Bytes& patch) {
  uint8_t* out = reinterpret_cast<uint8_t*>(0x1);
  size_t length = 12345;
  if (!fn(source.empty() ? nullptr : source.data(), source.size(), patch.data(), patch.size(), &out, &length)) {
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1));
    EXPECT_EQ(length, 12345u);
    return std::nullopt;
  }
  Bytes result(out, out + length);
  std::free(out);
  return result;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes v;
  for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

Bytes be(std::uint64_t value, int width) {
  Bytes v;
  for (int i = width - 1; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

// Random source/target pairs made into patches by the Python reference writer.
class PatchRoundTrip : public ::testing::Test {
 protected:
  Bytes make_patch(const char* kind, const Bytes& source, const Bytes& target) {
    const std::string s = dir_.file("source.bin"), t = dir_.file("target.bin"), p = dir_.file("patch.bin");
    testutil::write_file(s, source.data(), source.size());
    testutil::write_file(t, target.data(), target.size());
    const std::string cmd = std::string("python3 '" CYC_TEST_SOURCE_DIR "/util/tools/patch_writer.py' ") + kind + " '" +
                            s + "' '" + t + "' '" + p + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto v = testutil::read_file(p);
    return Bytes(v.begin(), v.end());
  }
  testutil::ScratchDir dir_;
};

// A target derived from the source: scattered edits, a run, a block moved from elsewhere, growth.
Bytes derive(const Bytes& source, std::size_t target_size, unsigned seed) {
  const auto noise = testutil::pseudo_random_bytes(target_size + 64, seed);
  Bytes t(target_size);
  for (std::size_t i = 0; i < target_size; ++i) t[i] = i < source.size() ? source[i] : noise[i];
  for (std::size_t i = 0; i + 1 < target_size; i += 97 + noise[i] % 300) t[i] ^= 0x5A;
  if (target_size > 600) std::fill(t.begin() + 300, t.begin() + 400, noise[1]);
  if (target_size > 3000 && source.size() > 3000)
    std::copy(source.begin() + 2000, source.begin() + 2600, t.begin() + 700);
  return t;
}

TEST_F(PatchRoundTrip, ReferencePatchesRebuildTheTarget) {
  struct Case {
    const char* kind;
    std::size_t source_size;
    std::size_t target_size;
  };
  const Case cases[] = {
      {"ips", 40960, 40960},   {"ips", 40960, 73000}, {"ips", 0, 5000},  {"ips", 1, 1},
      {"ips32", 40960, 40960}, {"ips32", 16, 70000},  {"ips32", 0, 300}, {"bps", 40960, 40960},
      {"bps", 40960, 20000},   {"bps", 10000, 90000}, {"bps", 0, 4000},  {"bps", 4000, 0},
      {"bps", 1, 1},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.source_size) + " -> " + std::to_string(c.target_size));
    const auto s = testutil::pseudo_random_bytes(c.source_size, seed++);
    const Bytes source(s.begin(), s.end());
    const Bytes target = derive(source, c.target_size, seed++);
    const Bytes patch = make_patch(c.kind, source, target);
    const int format = std::string(c.kind) == "ips" ? 1 : std::string(c.kind) == "ips32" ? 2 : 3;
    EXPECT_EQ(ips_detect_format(patch.data(), patch.size()), format);
    EXPECT_EQ(apply(rom_patch_apply, source, patch), target);
    EXPECT_EQ(apply(format == 3 ? bps_apply : ips_apply, source, patch), target);
    // Each applier refuses the other's format.
    EXPECT_FALSE(apply(format == 3 ? ips_apply : bps_apply, source, patch).has_value());
  }
}

TEST_F(PatchRoundTrip, BpsRefusesAnyChangedByteAndAnotherSource) {
  const auto s = testutil::pseudo_random_bytes(3000, 5);
  const Bytes source(s.begin(), s.end());
  const Bytes target = derive(source, 3500, 6);
  const Bytes patch = make_patch("bps", source, target);
  ASSERT_EQ(apply(bps_apply, source, patch), target);
  for (std::size_t i = 0; i < patch.size(); ++i) {
    Bytes damaged = patch;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(apply(bps_apply, source, damaged).has_value()) << "byte " << i;
  }
  Bytes other = source;
  other[1234] ^= 0x80;
  EXPECT_FALSE(apply(bps_apply, other, patch).has_value());
}

TEST(PatchFormat, DetectionByMagic) {
  struct Case {
    std::string bytes;
    int format;
  };
  const Case cases[] = {
      {"PATCH", 1}, {"PATCHEOF", 1}, {"IPS32", 2}, {"BPS1", 3}, {"BPS1xyz", 3},
      {"PATC", 0},  {"IPS3", 0},     {"BPS", 0},   {"", 0},     {"XPATCH", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.format) << c.bytes;
  }
  EXPECT_EQ(ips_detect_format(nullptr, 10), 0);
}

TEST(Ips, EdgeCases) {
  const Bytes source = text("ABCDEFGH");
  const Bytes eof = text("EOF");
  struct Case {
    const char* what;
    Bytes source;
    Bytes patch;
    std::optional<Bytes> result;
  };
  const Case cases[] = {
      {"only the end marker", source, text("PATCHEOF"), source},
      {"one record", source, cat({text("PATCH"), be(2, 3), be(2, 2), text("xy"), eof}), text("ABxyEFGH")},
      {"no end marker after the last record", source, cat({text("PATCH"), be(0, 3), be(1, 2), text("z")}),
       text("zBCDEFGH")},
      {"one stray byte at the end", source, cat({text("PATCH"), be(0, 3), be(1, 2), text("z"), text("E")}),
       text("zBCDEFGH")},
      {"two stray bytes at the end", source, cat({text("PATCH"), be(0, 3), be(1, 2), text("z"), text("EO")}),
       text("zBCDEFGH")},
      {"three bytes that are not the end marker", source,
       cat({text("PATCH"), be(0, 3), be(1, 2), text("z"), text("ABC")}), std::nullopt},
      {"bytes after the end marker are ignored", source, cat({text("PATCH"), eof, text("garbage")}), source},
      {"record past the end grows with zeros", source, cat({text("PATCH"), be(10, 3), be(2, 2), text("yz"), eof}),
       cat({source, Bytes{0, 0}, text("yz")})},
      {"run record", source, cat({text("PATCH"), be(1, 3), be(0, 2), be(3, 2), text("r"), eof}), text("ArrrEFGH")},
      {"empty run past the end still grows", source,
       cat({text("PATCH"), be(12, 3), be(0, 2), be(0, 2), text("r"), eof}), cat({source, Bytes(4, 0)})},
      {"empty source",
       {},
       cat({text("PATCH"), be(3, 3), be(1, 2), text("q"), be(1, 3), be(1, 2), text("p"), eof}),
       Bytes{0, 'p', 0, 'q'}},
      {"data cut short", source, cat({text("PATCH"), be(0, 3), be(4, 2), text("xy")}), std::nullopt},
      {"size field missing", source, cat({text("PATCH"), be(0, 3), Bytes{0}}), std::nullopt},
      {"run fields missing", source, cat({text("PATCH"), be(0, 3), be(0, 2), be(3, 2)}), std::nullopt},
      {"shorter than eight bytes", source, text("PATCHEO"), std::nullopt},
      {"wrong magic", source, text("PATCXEOF"), std::nullopt},
      {"IPS32 at offset 0x01000000", source, cat({text("IPS32"), be(0x01000000, 4), be(1, 2), text("w"), text("EEOF")}),
       std::nullopt /* filled below */},
      {"IPS32 end marker", source, cat({text("IPS32"), be(1, 4), be(1, 2), text("w"), text("EEOF"), text("xx")}),
       text("AwCDEFGH")},
      {"IPS32 shorter than nine bytes", source, text("IPS32EEO"), std::nullopt},
      {"IPS32 three-byte tail counts as the end", source,
       cat({text("IPS32"), be(0, 4), be(1, 2), text("k"), text("EEO")}), text("kBCDEFGH")},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "IPS32 at offset 0x01000000") {
      const auto out = apply(ips_apply, c.source, c.patch);
      ASSERT_TRUE(out.has_value());
      ASSERT_EQ(out->size(), 0x01000001u);
      EXPECT_EQ(out->back(), 'w');
      EXPECT_TRUE(std::equal(source.begin(), source.end(), out->begin()));
      EXPECT_EQ(std::count(out->begin(), out->end(), 0), 0x01000000 - 8);
      continue;
    }
    EXPECT_EQ(apply(ips_apply, c.source, c.patch), c.result) << c.what;
    EXPECT_EQ(apply(rom_patch_apply, c.source, c.patch), c.result) << c.what;
  }
}

TEST(Ips, BadArgumentsAreRefused) {
  const Bytes patch = text("PATCHEOF");
  const Bytes source = text("abc");
  uint8_t* out = nullptr;
  size_t length = 0;
  EXPECT_EQ(ips_apply(source.data(), source.size(), patch.data(), patch.size(), nullptr, &length), 0);
  EXPECT_EQ(ips_apply(source.data(), source.size(), patch.data(), patch.size(), &out, nullptr), 0);
  EXPECT_EQ(ips_apply(nullptr, 3, patch.data(), patch.size(), &out, &length), 0);
  EXPECT_EQ(ips_apply(source.data(), source.size(), nullptr, 8, &out, &length), 0);
  EXPECT_EQ(rom_patch_apply(source.data(), source.size(), text("junk-patch").data(), 10, &out, &length), 0);
  EXPECT_EQ(out, nullptr);
}

// An IPS32 record can name an offset near 4 GiB; the output is capped instead of allocated.
TEST(Ips, OutputBeyondTheLimitIsRefused) {
  const Bytes source = text("ABCDEFGH");
  EXPECT_FALSE(apply(ips_apply, source, cat({text("IPS32"), be(0xFFFFFFF0u, 4), be(4, 2), text("wxyz"), text("EEOF")}))
                   .has_value());
  EXPECT_FALSE(apply(ips_apply, source,
                     cat({text("IPS32"), be(ROM_PATCH_MAX_OUTPUT, 4), be(0, 2), be(1, 2), text("r"), text("EEOF")}))
                   .has_value());
  const auto at_limit = apply(ips_apply, source,
                              cat({text("IPS32"), be(ROM_PATCH_MAX_OUTPUT - 1, 4), be(1, 2), text("e"), text("EEOF")}));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), ROM_PATCH_MAX_OUTPUT);
}

// Hand-assembled BPS patches with their CRCs from zlib, for the cases a sound encoder never writes.
struct Bps {
  Bytes bytes = text("BPS1");
  Bps& number(std::uint64_t n) {
    for (;;) {
      const std::uint8_t x = n & 0x7F;
      n >>= 7;
      if (n == 0) {
        bytes.push_back(0x80 | x);
        return *this;
      }
      bytes.push_back(x);
      n -= 1;
    }
  }
  Bps& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Bps& action(int kind, std::uint64_t length) { return number(((length - 1) << 2) | kind); }
  Bps& relative(std::int64_t delta) {
    return number((static_cast<std::uint64_t>(delta < 0 ? -delta : delta) << 1) | (delta < 0 ? 1 : 0));
  }
  static void le32(Bytes& v, uLong crc) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  }
  Bytes finish(const Bytes& source, const Bytes& target) const {
    Bytes v = bytes;
    le32(v, crc32(0, source.data(), static_cast<uInt>(source.size())));
    le32(v, crc32(0, target.data(), static_cast<uInt>(target.size())));
    le32(v, crc32(0, v.data(), static_cast<uInt>(v.size())));
    return v;
  }
};

TEST(Bps, EdgeCases) {
  const Bytes source = text("0123456789");
  struct Case {
    const char* what;
    Bytes source;
    Bytes patch;
    std::optional<Bytes> result;
  };
  const Bytes rle = text("xyyyyyyy");
  const Case cases[] = {
      {"empty target without actions", source, Bps().number(10).number(0).number(0).finish(source, {}), Bytes{}},
      {"empty source",
       {},
       Bps().number(0).number(3).number(0).action(1, 3).raw(text("abc")).finish({}, text("abc")),
       text("abc")},
      {"target copy one behind repeats the last byte", source,
       Bps().number(10).number(8).number(0).action(1, 2).raw(text("xy")).action(3, 6).relative(1).finish(source, rle),
       rle},
      {"source copy backwards and forwards", source,
       Bps()
           .number(10)
           .number(6)
           .number(4)
           .raw(text("meta"))
           .action(2, 3)
           .relative(7)
           .action(2, 3)
           .relative(-10)
           .finish(source, text("789012")),
       text("789012")},
      {"source read", source, Bps().number(10).number(4).number(0).action(0, 4).finish(source, text("0123")),
       text("0123")},
      {"trailing bytes before the footer", source,
       Bps().number(10).number(4).number(0).action(0, 4).raw(Bytes{0x80}).finish(source, text("0123")), std::nullopt},
      {"wrong target CRC", source, Bps().number(10).number(4).number(0).action(0, 4).finish(source, text("0124")),
       std::nullopt},
      {"source size differs", source, Bps().number(9).number(4).number(0).action(0, 4).finish(source, text("0123")),
       std::nullopt},
      {"metadata reaching into the footer", source, Bps().number(10).number(0).number(2).finish(source, {}),
       std::nullopt},
      {"action longer than the target", source,
       Bps().number(10).number(4).number(0).action(0, 5).finish(source, text("0123")), std::nullopt},
      {"source read past the source", source,
       Bps().number(10).number(12).number(0).action(0, 12).finish(source, text("0123456789ab")), std::nullopt},
      {"target read into the footer", source,
       Bps().number(10).number(20).number(0).action(1, 20).raw(text("abc")).finish(source, text("abc")), std::nullopt},
      {"source cursor below zero", source,
       Bps().number(10).number(1).number(0).action(2, 1).relative(-1).finish(source, text("0")), std::nullopt},
      {"source copy past the source", source,
       Bps().number(10).number(3).number(0).action(2, 3).relative(8).finish(source, text("89")), std::nullopt},
      {"source copy at the source end", source,
       Bps().number(10).number(1).number(0).action(2, 1).relative(10).finish(source, text("x")), std::nullopt},
      {"target copy at the output position", source,
       Bps().number(10).number(2).number(0).action(1, 1).raw(text("a")).action(3, 1).relative(1).finish(source,
                                                                                                        text("aa")),
       std::nullopt},
      {"target cursor overflowing", source,
       Bps().number(10).number(2).number(0).action(1, 1).raw(text("a")).action(3, 1).relative(INT64_MAX).finish(
           source, text("aa")),
       std::nullopt},
      {"target larger than the limit", source,
       Bps().number(10).number(ROM_PATCH_MAX_OUTPUT + 1).number(0).finish(source, {}), std::nullopt},
      {"number of eleven bytes", source,
       Bps().raw(Bytes(10, 0x00)).raw(Bytes{0x80}).number(0).number(0).finish(source, {}), std::nullopt},
      {"number overflowing 64 bits", source,
       Bps().raw(Bytes(9, 0x7F)).raw(Bytes{0xFF}).number(0).number(0).finish(source, {}), std::nullopt},
      {"number reaching into the footer", source, Bps().raw(Bytes(3, 0x00)).finish(source, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply(bps_apply, c.source, c.patch), c.result) << c.what;
    EXPECT_EQ(apply(rom_patch_apply, c.source, c.patch), c.result) << c.what;
  }
  // 18 bytes or fewer can hold no patch.
  EXPECT_FALSE(apply(bps_apply, {}, text("BPS1..............")).has_value());
}

}  // namespace
