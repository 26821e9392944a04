/*
 * Computes CRC-32, SHA-1 and SHA-256 with portable integer code, behind C entry points that
 * forward to shared helpers. One-shot CRC and SHA-1 calls work directly on the caller's bytes,
 * while SHA-256 has a streaming context that its one-shot form also uses. A streamed digest needs
 * init, then updates in data order, then final; the streamed CRC follows the same begin, update,
 * end pattern with a single word as its state. Both hashes compress 64-byte blocks and finish with
 * a padded tail of one or two blocks.
 */
#include "util/zeltra_digest.h"

#include <array>
#include <cstring>
#include <type_traits>

// 32 bytes of state, two 8-byte counters and a 64-byte block give 112 with no padding. Code
// compiled against the header allocates this struct itself, so a layout change affects it too.
static_assert(sizeof(zmod_sha256_ctx) == 112, "SHA-256 context layout");
static_assert(offsetof(zmod_sha256_ctx, total) == 32);
static_assert(offsetof(zmod_sha256_ctx, buffered) == 40);
static_assert(offsetof(zmod_sha256_ctx, block) == 48);
static_assert(std::is_standard_layout_v<zmod_sha256_ctx> && std::is_trivially_copyable_v<zmod_sha256_ctx>);

namespace {

// Built at compile time: same values as a table filled on first use, without the
// unlocked first-use race.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // This is the reflected form of the CRC: bits leave at the low end, so the polynomial is
    // bit-reversed and the shift goes right. Eight steps account for one input byte.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();
// Spot-checks two entries during compilation, so a mistake in the generator breaks the build
// rather than the checksums.
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

// Works on the raw register; the inversions before and after belong to the callers. That lets a
// stream be split at any point with the same result.
inline uint32_t crc_feed(uint32_t value, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) value = (value >> 8) ^ kCrcTable[(value ^ p[i]) & 0xFFu];
  return value;
}

inline uint32_t crc_whole(const void* data, size_t length) {
  // Gives the value the full calculation would give, 0xFFFFFFFF ^ 0xFFFFFFFF, without using the
  // pointer, so data may be null here.
  if (length == 0) return 0;
  return crc_feed(0xFFFFFFFFu, static_cast<const uint8_t*>(data), length) ^ 0xFFFFFFFFu;
}

// For both rotations n must stay within 1..31, since a shift by 0 would make the opposite shift
// 32, which is undefined for a 32-bit value.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Assembling the word from single bytes makes the result independent of host byte order and of the
// pointer's alignment.
inline uint32_t load_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void store_be64(uint8_t* p, uint64_t v) {
  store_be32(p, uint32_t(v >> 32));
  store_be32(p + 4, uint32_t(v));
}

// ---- SHA-1 ----

void sha1_block(uint32_t h[5], const uint8_t* blk) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(blk + 4 * i);
  // Expands the 16 message words to 80, each built from four earlier ones, so the loop has to run
  // upwards.
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  // Shifts the five working variables along by one. The argument f is evaluated before the body
  // runs, so it sees b, c and d from the previous round.
  auto round = [&](uint32_t f, uint32_t k, uint32_t wi) {
    uint32_t t = rotl(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) round((b & c) | (~b & d), 0x5A827999u, w[i]);
  for (int i = 20; i < 40; ++i) round(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
  for (int i = 40; i < 60; ++i) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
  for (int i = 60; i < 80; ++i) round(b ^ c ^ d, 0xCA62C1D6u, w[i]);
  // Adding the working variables to the old state, rather than replacing it, is what chains one
  // block to the next.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void sha1_whole(const void* data, size_t length, uint8_t out[20]) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Rounds down to a multiple of 64: a length of 130 gives 128 here and leaves 2 bytes for the
  // tail.
  size_t whole = length & ~size_t(63);
  for (size_t off = 0; off < whole; off += 64) sha1_block(h, p + off);
  uint8_t tail[128] = {};
  size_t rest = length - whole;
  if (rest) std::memcpy(tail, p + whole, rest);
  tail[rest] = 0x80;
  // The tail needs the remaining bytes, one 0x80 byte and an 8-byte length. With 55 left that is
  // exactly 64; with 56 it is 65, so a second block is used.
  size_t end = rest <= 55 ? 64 : 128;
  // The length is stored in bits, big-endian, in the last 8 bytes: a 3-byte message puts 24 there.
  // The zeroed array supplies the padding between.
  store_be64(tail + end - 8, uint64_t(length) * 8u);
  sha1_block(h, tail);
  if (end == 128) sha1_block(h, tail + 64);
  for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, h[i]);
}

// ---- SHA-256 ----

constexpr uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

void sha256_block(uint32_t s[8], const uint8_t* blk) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(blk + 4 * i);
  // Extends the schedule from 16 to 64 words; each new word depends on those 2, 7, 15 and 16
  // places back.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The assignments run from h up to a so that each variable is copied before it is overwritten;
    // t1 and t2 were taken from the old values beforehand.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
  s[4] += e;
  s[5] += f;
  s[6] += g;
  s[7] += h;
}

}  // namespace

extern "C" {

uint32_t crc32_compute(const void* data, size_t length) { return crc_whole(data, length); }
uint32_t zeltraui_crc32_compute(const void* data, size_t length) { return crc_whole(data, length); }
uint32_t zmod_crc32_compute(const void* data, size_t length) { return crc_whole(data, length); }

void crc32_begin(uint32_t* value) {
  if (value) *value = 0xFFFFFFFFu;
}

void crc32_update(uint32_t* value, const void* data, size_t length) {
  if (!value || length == 0) return;
  *value = crc_feed(*value, static_cast<const uint8_t*>(data), length);
}

// Reads the register without changing it, so a running checksum can be taken and further updates
// may follow.
uint32_t crc32_end(const uint32_t* value) { return value ? *value ^ 0xFFFFFFFFu : 0; }

void zeltraui_sha1_compute(const void* data, size_t length, uint8_t out[20]) { sha1_whole(data, length, out); }
void znet_sha1(const void* data, size_t length, uint8_t out[20]) { sha1_whole(data, length, out); }

void zeltraui_sha1_hex(const uint8_t digest[20], char out[41]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 20; ++i) {
    // The high half of the byte comes first: 0xA7 becomes "a7".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  out[40] = '\0';
}

// Leaves the block bytes unset, because buffered says how many of them count and it starts at 0.
void zmod_sha256_init(zmod_sha256_ctx* ctx) {
  static const uint32_t kInit[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  std::memcpy(ctx->state, kInit, sizeof kInit);
  ctx->total = 0;
  ctx->buffered = 0;
}

void zmod_sha256_update(zmod_sha256_ctx* ctx, const void* data, size_t length) {
  if (length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ctx->total += length;
  if (ctx->buffered != 0) {
    // Tops up a partial block first. With 60 bytes waiting and 100 arriving, 4 complete the block,
    // 64 are hashed directly and 32 are kept.
    size_t take = 64 - size_t(ctx->buffered);
    if (take > length) take = length;
    std::memcpy(ctx->block + ctx->buffered, p, take);
    ctx->buffered += take;
    p += take;
    length -= take;
    if (ctx->buffered < 64) return;
    sha256_block(ctx->state, ctx->block);
    ctx->buffered = 0;
  }
  // Whole blocks straight from the caller's bytes.
  for (; length >= 64; p += 64, length -= 64) sha256_block(ctx->state, p);
  // The block is empty at this point, either from the start or after the flush above, so the
  // leftover goes to its beginning and buffered is set, not added to.
  if (length) std::memcpy(ctx->block, p, length);
  ctx->buffered = length;
}

// Hashes the padding into the context's own state but leaves total and buffered as they were, so a
// second call would not repeat the digest.
void zmod_sha256_final(zmod_sha256_ctx* ctx, uint8_t out[32]) {
  uint8_t tail[128] = {};
  // Update leaves at most 63 bytes waiting, which keeps the 0x80 marker within the first block.
  size_t rest = size_t(ctx->buffered);
  if (rest) std::memcpy(tail, ctx->block, rest);
  tail[rest] = 0x80;
  size_t end = rest <= 55 ? 64 : 128;
  store_be64(tail + end - 8, ctx->total * 8u);
  sha256_block(ctx->state, tail);
  if (end == 128) sha256_block(ctx->state, tail + 64);
  for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, ctx->state[i]);
}

void zmod_sha256_compute(const void* data, size_t length, uint8_t out[32]) {
  zmod_sha256_ctx ctx;
  zmod_sha256_init(&ctx);
  zmod_sha256_update(&ctx, data, length);
  zmod_sha256_final(&ctx, out);
}

void zeltraui_sha256_compute(const void* data, size_t length, uint8_t out[32]) {
  zmod_sha256_compute(data, length, out);
}

}  // extern "C"
