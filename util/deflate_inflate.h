// Raw DEFLATE decoding for ZIP extraction: a small canonical-Huffman inflater that reads one bit at a
// time and never writes past the size the archive declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zeltra::mods {

// Base values and extra-bit counts of the length and distance codes (the format's own tables).
inline constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bit reader over the payload: least significant bit first; a byte is fetched only when a read needs
// more bits than the buffer holds.
struct DeflateBits {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::uint64_t buffer = 0;
  std::uint32_t count = 0;
};

// One canonical code: how many codes have each length 0..15, and the symbols of non-zero length
// ordered by (length, symbol).
struct DeflateHuffman {
  std::uint16_t counts[16] = {};
  std::uint16_t symbols[320] = {};
  std::uint16_t symbol_count = 0;
};

// Builds the code from per-symbol lengths. Fails on a length above 15, on all lengths zero and on an
// over-subscribed code; an incomplete code is accepted.
bool build_huffman(std::span<const std::uint8_t> lengths, DeflateHuffman& out);

// Decodes one symbol, one input bit at a time. Fails when no code matches within 15 bits or the input
// runs out.
bool decode_symbol(DeflateBits& bits, const DeflateHuffman& code, std::uint16_t& symbol);

// Inflates a raw DEFLATE stream whose output must be exactly `expected_size` bytes. `out` is replaced
// by the output; on failure its contents are unspecified.
bool inflate_deflate(std::span<const std::uint8_t> input, std::size_t expected_size, std::vector<std::uint8_t>& out);

}  // namespace zeltra::mods
