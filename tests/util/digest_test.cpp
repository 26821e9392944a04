#include "util/zeltra_digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

std::string hex(const uint8_t* d, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

std::string crc_hex(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

struct Oracle {
  std::string sha1, sha256, crc32;
};

// Digests of a file as the system tools and Python's zlib compute them.
Oracle oracle_of(const std::string& path) {
  Oracle o;
  o.sha1 = testutil::run_capture("sha1sum '" + path + "'").substr(0, 40);
  o.sha256 = testutil::run_capture("sha256sum '" + path + "'").substr(0, 64);
  o.crc32 = testutil::run_capture(
      "python3 -c \"import sys,zlib; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))\" '" + path + "'");
  return o;
}

// Known answers, independent of any tool on the machine.
TEST(Digest, PublishedVectors) {
  struct Case {
    std::string input;
    const char* crc;
    const char* sha1;
    const char* sha256;
  };
  const Case cases[] = {
      {"", "00000000", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "352441c2", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"123456789", "cbf43926", "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
       "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "dc25bfbc", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20) + " (" + std::to_string(c.input.size()) + " bytes)");
    const void* p = c.input.data();
    size_t n = c.input.size();
    EXPECT_EQ(crc_hex(crc32_compute(p, n)), c.crc);
    EXPECT_EQ(crc_hex(zeltraui_crc32_compute(p, n)), c.crc);
    EXPECT_EQ(crc_hex(zmod_crc32_compute(p, n)), c.crc);
    uint8_t d[32];
    zeltraui_sha1_compute(p, n, d);
    EXPECT_EQ(hex(d, 20), c.sha1);
    znet_sha1(p, n, d);
    EXPECT_EQ(hex(d, 20), c.sha1);
    zmod_sha256_compute(p, n, d);
    EXPECT_EQ(hex(d, 32), c.sha256);
    zeltraui_sha256_compute(p, n, d);
    EXPECT_EQ(hex(d, 32), c.sha256);
  }
}

// Sizes around the one- and two-block padding boundaries and a few MiB, compared with
// sha1sum, sha256sum and zlib.crc32, computed whole and streamed in uneven pieces.
TEST(Digest, MatchesSystemToolsAcrossPaddingBoundaries) {
  testutil::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 3 * 1024 * 1024 + 17};
  const size_t pieces[] = {1, 7, 63, 64, 65, 4099, 65536};
  for (size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::vector<unsigned char> data = testutil::pseudo_random_bytes(size, size + 1);
    std::string path = dir.file("data.bin");
    ASSERT_TRUE(testutil::write_file(path, data.data(), data.size()));
    Oracle o = oracle_of(path);
    ASSERT_EQ(o.sha1.size(), 40u) << "sha1sum did not run";
    ASSERT_EQ(o.sha256.size(), 64u) << "sha256sum did not run";
    ASSERT_EQ(o.crc32.size(), 8u) << "python3 did not run";

    uint8_t d[32];
    char text[41];
    zeltraui_sha1_compute(data.data(), size, d);
    zeltraui_sha1_hex(d, text);
    EXPECT_EQ(std::string(text), o.sha1);
    znet_sha1(data.data(), size, d);
    EXPECT_EQ(hex(d, 20), o.sha1);
    zmod_sha256_compute(data.data(), size, d);
    EXPECT_EQ(hex(d, 32), o.sha256);
    zeltraui_sha256_compute(data.data(), size, d);
    EXPECT_EQ(hex(d, 32), o.sha256);
    EXPECT_EQ(crc_hex(crc32_compute(data.data(), size)), o.crc32);
    EXPECT_EQ(crc_hex(zeltraui_crc32_compute(data.data(), size)), o.crc32);
    EXPECT_EQ(crc_hex(zmod_crc32_compute(data.data(), size)), o.crc32);

    for (size_t piece : pieces) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      zmod_sha256_ctx ctx;
      zmod_sha256_init(&ctx);
      uint32_t crc;
      crc32_begin(&crc);
      // Alternate the piece with a one-byte feed so the buffered count takes many values.
      size_t off = 0;
      for (int turn = 0; off < size; ++turn) {
        size_t n = std::min(size - off, (turn & 1) ? size_t(1) : piece);
        zmod_sha256_update(&ctx, data.data() + off, n);
        crc32_update(&crc, data.data() + off, n);
        off += n;
        EXPECT_LT(ctx.buffered, 64u);
      }
      EXPECT_EQ(ctx.total, size);
      zmod_sha256_final(&ctx, d);
      EXPECT_EQ(hex(d, 32), o.sha256);
      EXPECT_EQ(crc_hex(crc32_end(&crc)), o.crc32);
    }
  }
}

TEST(Digest, StreamingEdgeRules) {
  // Every split of "123456789" into two pieces, with empty feeds between, gives the check value.
  const char* nine = "123456789";
  for (size_t cut = 0; cut <= 9; ++cut) {
    uint32_t v = 0;
    crc32_begin(&v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    crc32_update(&v, nine, cut);
    crc32_update(&v, nullptr, 0);
    crc32_update(&v, nine + cut, 9 - cut);
    uint32_t before = v;
    EXPECT_EQ(crc32_end(&v), 0xCBF43926u);
    EXPECT_EQ(v, before) << "end must not change the running value";
  }
  // No bytes: CRC 0 through the one-shot form, the empty digests through the streaming one.
  EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
  zmod_sha256_ctx ctx;
  std::memset(&ctx, 0xA5, sizeof ctx);
  zmod_sha256_init(&ctx);
  EXPECT_EQ(ctx.total, 0u);
  EXPECT_EQ(ctx.buffered, 0u);
  zmod_sha256_update(&ctx, nullptr, 0);
  uint8_t d[32];
  zmod_sha256_final(&ctx, d);
  EXPECT_EQ(hex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, Sha1HexIsFortyLowerCaseCharactersAndNul) {
  uint8_t digest[20];
  for (int i = 0; i < 20; ++i) digest[i] = uint8_t(0xF0 + (i % 16)) ^ uint8_t(i * 37);
  char out[48];
  std::memset(out, 'X', sizeof out);
  zeltraui_sha1_hex(digest, out);
  EXPECT_EQ(out[40], '\0');
  EXPECT_EQ(out[41], 'X') << "wrote past the 41-byte buffer";
  EXPECT_EQ(std::string(out), hex(digest, 20));
  const uint8_t ff[20] = {0xAB, 0xCD, 0xEF, 0x00, 0x09, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  zeltraui_sha1_hex(ff, out);
  EXPECT_STREQ(out, "abcdef0009ff0000000000000000000000000010");
}

}  // namespace
