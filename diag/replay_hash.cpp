/*
 * Mixes bytes into a 64-bit hash eight at a time, then folds in up to seven leftover bytes and the
 * total length. The streaming class and the one-shot function share `block` and
 * `tail_and_avalanche`, and both start from the value of `kP1`, so they agree however the input
 * was split. That start value is repeated as a literal in the header and has to stay equal to
 * `kP1`.
 */
#include "diag/replay_hash.h"

#include <cstring>

namespace zeltra::diagnostics {
namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;

inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Assembles the word little-endian byte by byte, so neither alignment nor host byte order matters.
inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

inline std::uint64_t block(std::uint64_t acc, std::uint64_t w) { return rotl(acc + w * kP2, 31) * kP1; }

std::uint64_t tail_and_avalanche(std::uint64_t h, const std::uint8_t* rest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = rotl(h ^ (std::uint64_t(rest[i]) * kP3), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

}  // namespace

void ReplayHash::update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  total_ += size;
  // Completes a word left by the previous call: 5 bytes then 6 hash one word and leave 3 buffered.
  if (buffered_ != 0) {
    while (buffered_ < 8 && size != 0) {
      buffer_[buffered_++] = *p++;
      --size;
    }
    if (buffered_ < 8) return;
    acc_ = block(acc_, load64(buffer_));
    buffered_ = 0;
  }
  while (size >= 8) {
    acc_ = block(acc_, load64(p));
    p += 8;
    size -= 8;
  }
  std::memcpy(buffer_, p, size);
  buffered_ = std::uint32_t(size);
}

std::uint64_t ReplayHash::finish() const { return tail_and_avalanche((total_ * kP1) ^ acc_, buffer_, buffered_); }

std::uint64_t replay_hash(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint64_t acc = kP1;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) acc = block(acc, load64(p + i));
  return tail_and_avalanche((std::uint64_t(size) * kP1) ^ acc, p + i, size - i);
}

std::uint32_t replay_fnv1a(const void* data, std::size_t size, std::uint32_t h) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace zeltra::diagnostics
