#include "util/deflate_inflate.h"

#include <algorithm>
#include <cstring>

namespace zeltra::mods {
namespace {

constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Largest expansion a DEFLATE stream allows: one 258-byte match per bit pair, generously rounded.
constexpr std::size_t kMaxExpansion = 1032;

bool need(DeflateBits& bits, std::uint32_t n) {
  while (bits.count < n) {
    if (bits.next == bits.end) return false;
    bits.buffer |= static_cast<std::uint64_t>(*bits.next++) << bits.count;
    bits.count += 8;
  }
  return true;
}

bool read_bits(DeflateBits& bits, std::uint32_t n, std::uint32_t& value) {
  if (n == 0) {
    value = 0;
    return true;
  }
  if (!need(bits, n)) return false;
  value = static_cast<std::uint32_t>(bits.buffer & ((std::uint64_t{1} << n) - 1));
  bits.buffer >>= n;
  bits.count -= n;
  return true;
}

bool stored_block(DeflateBits& bits, std::size_t limit, std::vector<std::uint8_t>& out) {
  // Drop the rest of the current byte; whole bytes never wait in the buffer at this point.
  bits.buffer >>= bits.count % 8;
  bits.count -= bits.count % 8;
  std::uint32_t len = 0, nlen = 0;
  if (!read_bits(bits, 16, len) || !read_bits(bits, 16, nlen)) return false;
  if ((len ^ 0xFFFFu) != nlen) return false;
  if (len > limit - out.size()) return false;
  // Any bytes still buffered come first (none with the lazy reader, kept for safety).
  while (len > 0 && bits.count >= 8) {
    out.push_back(static_cast<std::uint8_t>(bits.buffer & 0xFF));
    bits.buffer >>= 8;
    bits.count -= 8;
    --len;
  }
  if (static_cast<std::size_t>(bits.end - bits.next) < len) return false;
  out.insert(out.end(), bits.next, bits.next + len);
  bits.next += len;
  return true;
}

bool dynamic_codes(DeflateBits& bits, DeflateHuffman& literals, DeflateHuffman& distances) {
  std::uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!read_bits(bits, 5, hlit) || !read_bits(bits, 5, hdist) || !read_bits(bits, 4, hclen)) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;

  std::uint8_t length_lengths[19] = {};
  for (std::uint32_t i = 0; i < hclen; ++i) {
    std::uint32_t v = 0;
    if (!read_bits(bits, 3, v)) return false;
    length_lengths[kOrder[i]] = static_cast<std::uint8_t>(v);
  }
  DeflateHuffman length_code;
  if (!build_huffman(length_lengths, length_code)) return false;

  std::uint8_t lengths[288 + 32] = {};
  const std::uint32_t total = hlit + hdist;
  std::uint32_t n = 0;
  while (n < total) {
    std::uint16_t sym = 0;
    if (!decode_symbol(bits, length_code, sym)) return false;
    if (sym < 16) {
      lengths[n++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat = 0;
    if (sym == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      if (!read_bits(bits, 2, repeat)) return false;
      repeat += 3;
    } else if (sym == 17) {
      if (!read_bits(bits, 3, repeat)) return false;
      repeat += 3;
    } else if (sym == 18) {
      if (!read_bits(bits, 7, repeat)) return false;
      repeat += 11;
    } else {
      return false;
    }
    if (repeat > total - n) return false;
    std::memset(lengths + n, value, repeat);
    n += repeat;
  }
  return build_huffman(std::span<const std::uint8_t>(lengths, hlit), literals) &&
         build_huffman(std::span<const std::uint8_t>(lengths + hlit, hdist), distances);
}

void fixed_codes(DeflateHuffman& literals, DeflateHuffman& distances) {
  std::uint8_t lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  build_huffman(lengths, literals);
  std::uint8_t dist[32];
  std::memset(dist, 5, sizeof dist);
  build_huffman(dist, distances);
}

bool huffman_block(DeflateBits& bits, const DeflateHuffman& literals, const DeflateHuffman& distances,
                   std::size_t limit, std::vector<std::uint8_t>& out) {
  for (;;) {
    std::uint16_t sym = 0;
    if (!decode_symbol(bits, literals, sym)) return false;
    if (sym < 256) {
      if (out.size() >= limit) return false;
      out.push_back(static_cast<std::uint8_t>(sym));
      continue;
    }
    if (sym == 256) return true;
    if (sym > 285) return false;
    std::uint32_t extra = 0;
    if (!read_bits(bits, kLengthExtra[sym - 257], extra)) return false;
    const std::size_t length = kLengthBase[sym - 257] + extra;

    std::uint16_t dsym = 0;
    if (!decode_symbol(bits, distances, dsym)) return false;
    if (dsym > 29) return false;
    if (!read_bits(bits, kDistanceExtra[dsym], extra)) return false;
    const std::size_t distance = kDistanceBase[dsym] + extra;

    if (distance > out.size()) return false;
    if (length > limit - out.size()) return false;
    // Byte by byte: an overlapping copy repeats its own output.
    std::size_t from = out.size() - distance;
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
  }
}

}  // namespace

bool build_huffman(std::span<const std::uint8_t> lengths, DeflateHuffman& out) {
  out = DeflateHuffman{};
  if (lengths.size() > sizeof out.symbols / sizeof out.symbols[0]) return false;
  for (std::uint8_t len : lengths) {
    if (len > 15) return false;
    ++out.counts[len];
  }
  if (out.counts[0] == lengths.size()) return false;

  std::int32_t left = 1;
  for (int len = 1; len <= 15; ++len) {
    left = left * 2 - out.counts[len];
    if (left < 0) return false;
  }

  std::uint16_t offsets[16] = {};
  for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + out.counts[len];
  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    if (lengths[sym] != 0) out.symbols[offsets[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
  }
  out.symbol_count = static_cast<std::uint16_t>(lengths.size() - out.counts[0]);
  return true;
}

bool decode_symbol(DeflateBits& bits, const DeflateHuffman& code, std::uint16_t& symbol) {
  std::uint32_t value = 0, first = 0, index = 0;
  for (int len = 1; len <= 15; ++len) {
    std::uint32_t bit = 0;
    if (!read_bits(bits, 1, bit)) return false;
    value |= bit;
    const std::uint32_t count = code.counts[len];
    if (value < first + count) {
      const std::uint32_t at = index + value - first;
      if (at >= code.symbol_count) return false;
      symbol = code.symbols[at];
      return true;
    }
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return false;
}

bool inflate_deflate(std::span<const std::uint8_t> input, std::size_t expected_size, std::vector<std::uint8_t>& out) {
  out.clear();
  // The declared size comes from the archive; never reserve more than the payload can expand to.
  const std::size_t reachable =
      input.size() > (SIZE_MAX - 258) / kMaxExpansion ? SIZE_MAX : input.size() * kMaxExpansion + 258;
  out.reserve(std::min(expected_size, reachable));

  DeflateBits bits;
  bits.next = input.data();
  bits.end = input.data() + input.size();
  DeflateHuffman literals, distances;
  std::uint32_t final_block = 0;
  do {
    std::uint32_t type = 0;
    if (!read_bits(bits, 1, final_block) || !read_bits(bits, 2, type)) return false;
    bool ok = false;
    if (type == 0) {
      ok = stored_block(bits, expected_size, out);
    } else if (type == 1) {
      fixed_codes(literals, distances);
      ok = huffman_block(bits, literals, distances, expected_size, out);
    } else if (type == 2) {
      ok = dynamic_codes(bits, literals, distances) && huffman_block(bits, literals, distances, expected_size, out);
    }
    if (!ok) return false;
  } while (final_block == 0);
  return out.size() == expected_size;
}

}  // namespace zeltra::mods
