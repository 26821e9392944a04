// The 64-bit hash of checkpoint blobs and frame parts in replay segment files: a single-lane mix
// with the xxHash primes, in a streaming and a one-shot form that agree for the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeltra::diagnostics {

class ReplayHash {
 public:
  void update(const void* data, std::size_t size);
  std::uint64_t finish() const;

 private:
  std::uint64_t acc_ = 0x9E3779B185EBCA87ull;
  std::uint64_t total_ = 0;
  std::uint8_t buffer_[8] = {};
  std::uint32_t buffered_ = 0;
};

std::uint64_t replay_hash(const void* data, std::size_t size);

// Standard 32-bit FNV-1a, the hash of the older segment formats.
std::uint32_t replay_fnv1a(const void* data, std::size_t size, std::uint32_t h = 0x811c9dc5u);

}  // namespace zeltra::diagnostics
