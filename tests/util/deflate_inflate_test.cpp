/*
 * Tests a raw deflate decoder against zlib and against streams built by hand. Generated data is
 * compressed with zlib and decoded again, and damaged streams are compared with zlib's own reading
 * of them. A small bit writer and a dynamic block builder produce streams that zlib would not
 * write, to reach single format rules and the points where the decoder differs from zlib. The last
 * tests call the Huffman table builder and the symbol decoder directly. The decoder is always
 * given the expected output size, which is part of what is checked.
 */
#include "util/deflate_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// Window bits of -15 select raw deflate, without a zlib header or checksum. With flush_every at 0
// the data goes through in a single Z_FINISH call.
Bytes deflate_raw(const Bytes& data, int level, int strategy, std::size_t flush_every = 0) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // deflateBound does not count the sync flushes, so each chunk gets 8 more bytes: 200000 bytes
  // flushed every 1000 add 1600.
  Bytes out(deflateBound(&z, data.size()) + 64 + (flush_every ? data.size() / flush_every * 8 : 0));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t at = 0;
  for (;;) {
    // The last chunk may be shorter: 100000 bytes in steps of 777 make 128 full chunks and one of
    // 544.
    const std::size_t chunk = flush_every ? std::min(flush_every, data.size() - at) : data.size() - at;
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(chunk);
    at += chunk;
    // Empty data meets this condition on the first pass, so it still produces a proper final
    // block.
    const int flush = at == data.size() ? Z_FINISH : Z_SYNC_FLUSH;
    const int rc = deflate(&z, flush);
    if (flush == Z_FINISH) {
      EXPECT_EQ(rc, Z_STREAM_END);
      break;
    }
    EXPECT_EQ(rc, Z_OK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's reading of a raw stream: the whole output when the final block ends properly.
std::optional<Bytes> zlib_inflate(const Bytes& stream, std::size_t cap = 1 << 22) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out(cap);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The one call has all the input and all the room it will get. A stream that is cut short or
  // outgrows cap therefore does not reach Z_STREAM_END and gives nullopt.
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// size is the exact length the output must have, not just an upper limit.
bool ours(const Bytes& stream, std::size_t size, Bytes& out) {
  return zeltra::mods::inflate_deflate(stream, size, out);
}

// Test data shapes: incompressible, text with long matches, long runs, and a mix with far references.
Bytes sample(int kind, std::size_t size, unsigned seed) {
  Bytes v;
  v.reserve(size);
  const auto noise = testutil::pseudo_random_bytes(size, seed);
  switch (kind) {
    case 0:
      v.assign(noise.begin(), noise.end());
      break;
    case 1: {
      static const char* words[] = {"sprite ", "palette ", "bank ", "mapper ", "vblank ", "\n", "scroll ", "nmi "};
      // For size 0 the loop condition fails first, so the modulo by size is not evaluated. The
      // same holds for the runs below.
      for (std::size_t i = 0; v.size() < size; ++i) {
        for (const char* w = words[noise[i % size] % 8]; *w && v.size() < size; ++w) v.push_back(*w);
      }
      break;
    }
    case 2:
      // A run is 1 to 766 bytes long (1 + 255 * 3), clipped to the room left.
      for (std::size_t i = 0; v.size() < size; ++i)
        v.insert(v.end(), std::min<std::size_t>(size - v.size(), 1 + noise[i % size] * 3), noise[(i * 7) % size]);
      break;
    default:
      // Before index 40000 there is nothing to copy from, so smaller samples consist only of noise
      // masked to 64 values.
      for (std::size_t i = 0; i < size; ++i) {
        v.push_back(i >= 40000 && noise[i] < 200 ? v[i - 40000 + (noise[i] % 8)] : noise[i] & 0x3F);
      }
      break;
  }
  return v;
}

TEST(Inflate, DecodesWhatZlibWritesAtEveryLevelAndStrategy) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  // 258 is the longest match deflate can express, 32769 is one more than its window, and 70000
  // does not fit into one stored block, which holds at most 65535 bytes.
  const std::size_t sizes[] = {0, 1, 258, 32769, 70000};
  for (int kind = 0; kind < 4; ++kind) {
    for (std::size_t size : sizes) {
      const Bytes data = sample(kind, size, static_cast<unsigned>(kind * 31 + size));
      for (int level = 0; level <= 9; ++level) {
        for (int strategy : strategies) {
          const Bytes stream = deflate_raw(data, level, strategy);
          Bytes out;
          ASSERT_TRUE(ours(stream, data.size(), out))
              << "kind " << kind << " size " << size << " level " << level << " strategy " << strategy;
          ASSERT_EQ(out, data) << "kind " << kind << " size " << size << " level " << level;
        }
      }
    }
  }
}

TEST(Inflate, DecodesLargeAndFlushedStreams) {
  struct Case {
    int kind;
    std::size_t size;
    int level;
    int strategy;
    std::size_t flush_every;  // sync flushes put empty stored blocks between the blocks
  };
  const Case cases[] = {
      {3, 1 << 20, 6, Z_DEFAULT_STRATEGY, 0},   {1, 1 << 20, 9, Z_DEFAULT_STRATEGY, 0},
      {0, 1 << 20, 0, Z_DEFAULT_STRATEGY, 0},   {2, 1 << 20, 6, Z_FIXED, 0},
      {1, 200000, 6, Z_DEFAULT_STRATEGY, 1000}, {0, 100000, 1, Z_HUFFMAN_ONLY, 777},
      {3, 100000, 0, Z_DEFAULT_STRATEGY, 5000},
  };
  for (const Case& c : cases) {
    const Bytes data = sample(c.kind, c.size, 99);
    // The flushed cases also make the decoder realign to a byte boundary in mid-stream, since an
    // empty stored block follows each chunk but the last.
    const Bytes stream = deflate_raw(data, c.level, c.strategy, c.flush_every);
    Bytes out;
    ASSERT_TRUE(ours(stream, data.size(), out)) << c.kind << " " << c.size << " " << c.level;
    EXPECT_EQ(out, data);
  }
}

// Bit flips and cuts in real streams: whenever zlib still reads the stream, so must the inflater, to
// the same bytes.
TEST(Inflate, AgreesWithZlibOnDamagedStreams) {
  int zlib_accepted = 0;
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    // These 16 bytes decide the whole case: 0 to 3 the data and compressor settings, 4 the number
    // of flips, 5 to 10 their positions, 11 to 13 the bits, 14 and 15 the cut.
    const auto pick = testutil::pseudo_random_bytes(16, seed);
    const Bytes data = sample(pick[0] % 4, 64 + pick[1] * 8, seed);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
    Bytes stream = deflate_raw(data, pick[2] % 10, strategies[pick[3] % 4]);
    const int flips = 1 + pick[4] % 3;
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = (pick[5 + 2 * i] * 256u + pick[6 + 2 * i]) % stream.size();
      stream[at] ^= static_cast<std::uint8_t>(1u << (pick[11 + i] % 8));
    }
    // About one stream in eight is cut. The factor is at most 255/256, so a cut removes at least
    // one byte and can leave nothing.
    if (pick[15] < 32) stream.resize(stream.size() * pick[14] / 256);
    const auto expected = zlib_inflate(stream);
    // The comparison runs one way only: the inflater accepts incomplete codes that zlib refuses,
    // so a refusal by zlib proves nothing here.
    if (!expected) continue;
    ++zlib_accepted;
    Bytes out;
    ASSERT_TRUE(ours(stream, expected->size(), out)) << "seed " << seed;
    ASSERT_EQ(out, *expected) << "seed " << seed;
    // The size bound is exact in both directions.
    if (!expected->empty()) {
      EXPECT_FALSE(ours(stream, expected->size() - 1, out)) << "seed " << seed;
    }
    EXPECT_FALSE(ours(stream, expected->size() + 1, out)) << "seed " << seed;
  }
  // Without this the test would pass even if zlib had refused every stream and nothing had been
  // compared.
  EXPECT_GT(zlib_accepted, 100);
}

// LSB-first bit writer for hand-made streams; Huffman codes go out most significant bit first.
struct BitWriter {
  Bytes bytes;
  // Next free position in the last byte; 0 means the next bit starts a new byte.
  std::uint32_t bit = 0;
  // Fields follow each other without gaps: put(1, 1) and then put(2, 2) give the byte 0b101.
  void put(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (bit == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << bit);
      bit = (bit + 1) % 8;
    }
  }
  // Sends the bits in reverse order to put: code(0b110, 3) writes 1, 1, 0, which leaves 0b011 in
  // the low bits of a fresh byte.
  void code(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) put((value >> i) & 1, 1);
  }
  // The unused bits of the current byte stay zero. On a byte boundary this changes nothing.
  void align() { bit = 0; }
};

// Fixed-code literal/length symbol.
void fixed_symbol(BitWriter& w, int sym) {
  // Each range has its own first code and width: 'a' (97) becomes 0x91 in 8 bits, 257 becomes 1 in
  // 7 bits, and 284 becomes 0xC4 in 8 bits. 286 and 287 can be written too, which the malformed
  // cases use.
  if (sym < 144) {
    w.code(0x30 + sym, 8);
  } else if (sym < 256) {
    w.code(0x190 + sym - 144, 9);
  } else if (sym < 280) {
    w.code(sym - 256, 7);
  } else {
    w.code(0xC0 + sym - 280, 8);
  }
}

// Canonical codes for per-symbol lengths, as the format assigns them.
std::vector<std::uint32_t> canonical(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) count[l]++;
  // Symbols of length 0 are unused and must not shift the first codes.
  count[0] = 0;
  std::uint32_t next[16] = {}, code = 0;
  // For lengths {3, 0, 2, 1, 3} the first codes are 0 for one bit, 10 for two and 110 for three.
  // Symbols 0 and 4 then take 110 and 111 in symbol order.
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  }
  return codes;
}

// A dynamic block header: HLIT/HDIST from the vectors, all 19 code-length lengths sent, and each
// length written as a plain symbol 0..15 (or the raw code-length symbols given).
struct DynamicBlock {
  std::vector<int> literal_lengths;
  std::vector<int> distance_lengths;
  std::vector<int> length_symbols;  // when set, sent instead of the lengths (with their extra bits)

  DynamicBlock(std::vector<int> lit, std::vector<int> dist, std::vector<int> raw = {})
      : literal_lengths(std::move(lit)), distance_lengths(std::move(dist)), length_symbols(std::move(raw)) {}

  // Filled by write_header, so literal and distance may only be called after it.
  std::vector<std::uint32_t> lit_codes, dist_codes;

  void write_header(BitWriter& w, bool final_block) {
    w.put(final_block ? 1 : 0, 1);
    w.put(2, 2);
    // The field holds the count minus 257, so literal_lengths needs at least 257 entries;
    // distance_lengths needs at least one.
    w.put(static_cast<std::uint32_t>(literal_lengths.size() - 257), 5);
    w.put(static_cast<std::uint32_t>(distance_lengths.size() - 1), 5);
    // The field holds the count minus 4, so 15 announces all 19 lengths.
    w.put(15, 4);
    // A complete code-length code: 13 symbols of 4 bits, 6 of 5 bits.
    std::vector<int> cl(19);
    // 13/16 + 6/32 = 1, so no bit pattern is left over.
    for (int s = 0; s < 19; ++s) cl[s] = s < 13 ? 4 : 5;
    // The lengths go out in this fixed order of the format, while cl itself is indexed by symbol.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 19; ++i) w.put(static_cast<std::uint32_t>(cl[order[i]]), 3);
    const auto cl_codes = canonical(cl);
    if (!length_symbols.empty()) {
      // Entries come in pairs of symbol and extra value. For symbols 0 to 15 the second entry is
      // not sent.
      for (std::size_t i = 0; i < length_symbols.size(); i += 2) {
        const int s = length_symbols[i];
        w.code(cl_codes[s], cl[s]);
        if (s == 16) w.put(static_cast<std::uint32_t>(length_symbols[i + 1]), 2);
        if (s == 17) w.put(static_cast<std::uint32_t>(length_symbols[i + 1]), 3);
        if (s == 18) w.put(static_cast<std::uint32_t>(length_symbols[i + 1]), 7);
      }
    } else {
      for (int l : literal_lengths) w.code(cl_codes[l], cl[l]);
      for (int l : distance_lengths) w.code(cl_codes[l], cl[l]);
    }
    // The codes come from the length vectors even when raw symbols were sent, so both must
    // describe the same lengths if symbols are to follow.
    lit_codes = canonical(literal_lengths);
    dist_codes = canonical(distance_lengths);
  }
  void literal(BitWriter& w, int sym) { w.code(lit_codes[sym], literal_lengths[sym]); }
  void distance(BitWriter& w, int sym) { w.code(dist_codes[sym], distance_lengths[sym]); }
};

std::vector<int> lengths_with(std::size_t n, std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> v(n, 0);
  for (auto [sym, len] : set) v[sym] = len;
  return v;
}

// Where the inflater deliberately parts from zlib: incomplete codes are accepted, a block without any
// distance code is refused.
TEST(Inflate, IncompleteLiteralCodeIsAcceptedThoughZlibRefusesIt) {
  BitWriter w;
  // The literal code fills only 1/2 + 1/4 of the code space, while the distance code is complete,
  // so the literal code alone decides the outcome.
  DynamicBlock b{lengths_with(257, {{'a', 1}, {256, 2}}), lengths_with(2, {{0, 1}, {1, 1}})};
  b.write_header(w, true);
  b.literal(w, 'a');
  b.literal(w, 'a');
  b.literal(w, 256);
  EXPECT_FALSE(zlib_inflate(w.bytes).has_value());
  Bytes out;
  ASSERT_TRUE(ours(w.bytes, 2, out));
  EXPECT_EQ(out, (Bytes{'a', 'a'}));
}

TEST(Inflate, BlockWithoutDistanceCodesIsRefusedThoughZlibReadsIt) {
  BitWriter w;
  // The single distance length is 0 and the literal code is complete. The block uses no matches,
  // so its data could be read without any distance code.
  DynamicBlock b{lengths_with(257, {{'a', 1}, {256, 1}}), lengths_with(1, {})};
  b.write_header(w, true);
  b.literal(w, 'a');
  b.literal(w, 256);
  ASSERT_EQ(zlib_inflate(w.bytes), (Bytes{'a'}));
  Bytes out;
  EXPECT_FALSE(ours(w.bytes, 1, out));
}

TEST(Inflate, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t size;
  };
  // Broken streams are collected here and checked at the end. Several groups also build a sound
  // twin, which must decode on the spot and shows that the refusal comes from the one changed
  // value.
  std::vector<Case> cases;
  {
    BitWriter w;  // reserved block type
    w.put(1, 1);
    w.put(3, 2);
    cases.push_back({"block type 3", w.bytes, 0});
  }
  // The complement of 3 is 0xFFFC. 0xFFFD is off by one bit, and 0x0003 repeats LEN without
  // inverting it.
  for (std::uint32_t nlen : {0xFFFCu, 0xFFFDu, 0x0003u}) {
    BitWriter w;  // NLEN must be the complement of LEN
    w.put(1, 1);
    w.put(0, 2);
    // The lengths of a stored block start on a byte boundary, so the 5 bits left after the block
    // header are skipped.
    w.align();
    w.put(3, 16);
    w.put(nlen, 16);
    w.put('x', 8);
    w.put('y', 8);
    w.put('z', 8);
    if (nlen == 0xFFFC) {
      Bytes out;
      ASSERT_TRUE(ours(w.bytes, 3, out));
      EXPECT_EQ(out, (Bytes{'x', 'y', 'z'}));
      continue;
    }
    cases.push_back({"stored NLEN mismatch", w.bytes, 3});
  }
  {
    BitWriter w;  // stored block longer than the declared size
    w.put(1, 1);
    w.put(0, 2);
    w.align();
    w.put(3, 16);
    w.put(0xFFFC, 16);
    w.put('x', 8);
    w.put('y', 8);
    w.put('z', 8);
    cases.push_back({"stored block past the limit", w.bytes, 2});
    cases.push_back({"stored block cut short", Bytes(w.bytes.begin(), w.bytes.end() - 1), 3});
  }
  // Symbol 0 means distance 1 and symbol 1 means distance 2. Only one byte has been written when
  // the match starts, so a match of 3 at distance 1 gives four times 'a'.
  for (std::uint32_t dsym : {0u, 1u}) {
    BitWriter w;  // distance 2 reaches before the output start, distance 1 does not
    w.put(1, 1);
    w.put(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 257);  // length 3
    w.code(dsym, 5);
    fixed_symbol(w, 256);
    if (dsym == 0) {
      Bytes out;
      ASSERT_TRUE(ours(w.bytes, 4, out));
      EXPECT_EQ(out, (Bytes{'a', 'a', 'a', 'a'}));
      continue;
    }
    cases.push_back({"distance before the start", w.bytes, 4});
  }
  // The fixed code has bit patterns for these two symbols, but the format gives them no length.
  // The distance and end symbols that follow are well formed.
  for (int sym : {286, 287}) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, sym);
    w.code(0, 5);
    fixed_symbol(w, 256);
    cases.push_back({"length symbol 286/287", w.bytes, 4});
  }
  // Fixed distance codes are plain 5-bit numbers, so 30 and 31 can be written although they stand
  // for no distance.
  for (int dsym : {30, 31}) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 257);
    w.code(static_cast<std::uint32_t>(dsym), 5);
    fixed_symbol(w, 256);
    cases.push_back({"distance symbol 30/31", w.bytes, 4});
  }
  for (int first : {16, 0}) {
    // The same lengths as symbols: 0 then 16 (repeat 0 three times) is sound, 16 first is not.
    std::vector<int> raw = {first, 0, first == 16 ? 0 : 16, 0, 18, 82, 1, 0, 18, 127, 17, 7, 17, 7, 1, 0, 1, 0, 1, 0};
    BitWriter w;
    // Both orders add up to the 259 lengths in the vectors: 4 + 93 zeros, a 1 for 'a' (97), 138 +
    // 10 + 10 zeros, a 1 for 256, and two 1s for the distances.
    DynamicBlock b{lengths_with(257, {{'a', 1}, {256, 1}}), lengths_with(2, {{0, 1}, {1, 1}}), raw};
    b.write_header(w, true);
    b.literal(w, 'a');
    b.literal(w, 256);
    if (first == 0) {
      Bytes out;
      ASSERT_TRUE(ours(w.bytes, 1, out));
      EXPECT_EQ(out, (Bytes{'a'}));
      continue;
    }
    cases.push_back({"repeat code 16 first", w.bytes, 1});
  }
  {
    BitWriter w;  // a zero run running past HLIT + HDIST
    // Each pair stands for 11 + 127 = 138 zeros, and 257 + 1 = 258 lengths are declared, so the
    // second run already goes past the end.
    DynamicBlock b{lengths_with(257, {}), lengths_with(1, {}), {18, 127, 18, 127, 18, 127}};
    b.write_header(w, true);
    cases.push_back({"repeat past the end of the lengths", w.bytes, 1});
  }
  {
    BitWriter w;  // three codes of length 1
    // Three codes of one bit would need 3/2 of the code space. The header alone is enough for the
    // refusal, so no symbols follow.
    DynamicBlock b{lengths_with(257, {{'a', 1}, {'b', 1}, {256, 1}}), lengths_with(1, {{0, 1}})};
    b.write_header(w, true);
    cases.push_back({"over-subscribed literal code", w.bytes, 1});
  }
  {
    BitWriter w;  // a non-final block with nothing after it
    w.put(0, 1);
    w.put(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 256);
    cases.push_back({"input ends before the final block", w.bytes, 1});
  }
  cases.push_back({"no input", Bytes{}, 0});
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(ours(c.stream, c.size, out)) << c.what;
  }
}

TEST(Inflate, OverlappingCopiesAndTrailingBytes) {
  BitWriter w;
  w.put(1, 1);
  w.put(1, 2);
  fixed_symbol(w, 'a');
  fixed_symbol(w, 'b');
  // The match is longer than its distance, so the copy must read bytes it has just written itself.
  // Two literals and 258 copied bytes make the 260 expected below.
  fixed_symbol(w, 284);  // length 227 + 5 extra bits
  w.put(31, 5);          // 258 - 227 = 31: length 258 (the slow way)
  w.code(1, 5);          // distance 2: repeats "ab"
  fixed_symbol(w, 256);
  Bytes stream = w.bytes;
  stream.insert(stream.end(), {0xDE, 0xAD});  // bytes after the final block are ignored
  Bytes expected;
  for (int i = 0; i < 260; ++i) expected.push_back(i % 2 ? 'b' : 'a');
  ASSERT_EQ(zlib_inflate(stream), expected);
  Bytes out;
  ASSERT_TRUE(ours(stream, expected.size(), out));
  EXPECT_EQ(out, expected);
}

TEST(Huffman, BuildRules) {
  using zeltra::mods::DeflateHuffman;
  struct Case {
    std::vector<std::uint8_t> lengths;
    bool ok;
  };
  // The last row uses every length from 1 to 15: 1/2 + 1/4 + ... + 1/2^14 plus two codes of 1/2^15
  // add up to exactly 1.
  const Case cases[] = {
      {{1, 1}, true},      // complete
      {{1}, true},         // incomplete, one code
      {{2, 0, 3}, true},   // incomplete
      {{1, 1, 1}, false},  // over-subscribed
      {{0, 0, 0}, false},  // no codes at all
      {{16, 1}, false},    // length above 15
      {{15, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, true},
  };
  for (const Case& c : cases) {
    DeflateHuffman h;
    EXPECT_EQ(zeltra::mods::build_huffman(c.lengths, h), c.ok) << c.lengths.size();
  }
  DeflateHuffman h;
  ASSERT_TRUE(zeltra::mods::build_huffman(std::vector<std::uint8_t>{3, 0, 2, 1, 3}, h));
  // Symbol 1 has length 0 and is not counted.
  EXPECT_EQ(h.symbol_count, 4);
  // Ordered by length, then symbol: 3 (1 bit), 2 (2 bits), 0 and 4 (3 bits).
  EXPECT_EQ((std::vector<std::uint16_t>(h.symbols, h.symbols + 4)), (std::vector<std::uint16_t>{3, 2, 0, 4}));
}

TEST(Huffman, DecodeSymbolBitByBit) {
  using zeltra::mods::DeflateBits;
  using zeltra::mods::DeflateHuffman;
  DeflateHuffman h;
  ASSERT_TRUE(zeltra::mods::build_huffman(std::vector<std::uint8_t>{3, 0, 2, 1, 3}, h));
  // Codes: 3 -> 0, 2 -> 10, 0 -> 110, 4 -> 111.
  BitWriter w;
  // The four codes take 3 + 1 + 3 + 2 = 9 bits, so the last of them crosses into the second byte.
  w.code(0b110, 3);
  w.code(0b0, 1);
  w.code(0b111, 3);
  w.code(0b10, 2);
  DeflateBits bits;
  bits.next = w.bytes.data();
  bits.end = w.bytes.data() + w.bytes.size();
  std::vector<std::uint16_t> got;
  std::uint16_t s = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(zeltra::mods::decode_symbol(bits, h, s));
    got.push_back(s);
  }
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 3, 4, 2}));
  // Seven bits are left in the second byte (all zero), then the input ends.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(zeltra::mods::decode_symbol(bits, h, s));
  EXPECT_FALSE(zeltra::mods::decode_symbol(bits, h, s));

  // An incomplete code: the unused bit pattern never matches.
  ASSERT_TRUE(zeltra::mods::build_huffman(std::vector<std::uint8_t>{1}, h));
  // The only code is a single 0 bit, so a run of ones cannot match at any length.
  const std::uint8_t ones[2] = {0xFF, 0xFF};
  bits.next = ones;
  bits.end = ones + 2;
  // The reader is used again for new input, so bits buffered from the old input must not be
  // decoded first.
  bits.buffer = 0;
  bits.count = 0;
  EXPECT_FALSE(zeltra::mods::decode_symbol(bits, h, s));
}

}  // namespace
