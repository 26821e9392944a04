#include "diag/replay_hash.h"

#include <gtest/gtest.h>

#include "tests/util/scratch_dir.h"

using zeltra::diagnostics::replay_fnv1a;
using zeltra::diagnostics::replay_hash;
using zeltra::diagnostics::ReplayHash;

TEST(ReplayHash, KnownValues) {
  EXPECT_EQ(replay_hash("", 0), 0xB8CB396DE59EAB6Aull);
  EXPECT_EQ(replay_hash("abc", 3), 0x4D406D7A5EB2181Bull);
  ReplayHash empty;
  EXPECT_EQ(empty.finish(), 0xB8CB396DE59EAB6Aull);
  EXPECT_EQ(replay_fnv1a("", 0), 0x811c9dc5u);
  EXPECT_EQ(replay_fnv1a("a", 1), 0xe40c292cu);  // published FNV-1a test vector
}

// Every split of random inputs of 0 to 64 bytes, in two and in three pieces, gives the one-shot value,
// and finish leaves the state alone.
TEST(ReplayHash, EverySplitMatchesOneShot) {
  for (size_t n = 0; n <= 64; ++n) {
    auto bytes = testutil::pseudo_random_bytes(n, 1000 + n);
    const std::uint64_t whole = replay_hash(bytes.data(), n);
    for (size_t a = 0; a <= n; ++a) {
      for (size_t b = a; b <= n; ++b) {
        ReplayHash h;
        h.update(bytes.data(), a);
        h.update(bytes.data() + a, b - a);
        std::uint64_t mid = h.finish();
        EXPECT_EQ(mid, h.finish());
        h.update(bytes.data() + b, n - b);
        ASSERT_EQ(h.finish(), whole) << "n=" << n << " split " << a << "," << b;
      }
    }
  }
}

// An 8-byte input is one block without a trailing step; one more byte adds exactly one trailing step.
TEST(ReplayHash, BlockAndTrailingByteDiffer) {
  const char data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_NE(replay_hash(data, 8), replay_hash(data, 9));
  const char zeros[16] = {};
  EXPECT_NE(replay_hash(zeros, 8), replay_hash(zeros, 16));  // the length enters the value
}
