// The frame blend and the flash guard over small solid and patterned pictures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "window/zeltra_flash_guard.h"
#include "window/zeltra_frame_blend.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

struct BlendFree {
  void operator()(zeltra_frame_blend* b) const { zeltra_frame_blend_destroy(b); }
};
struct GuardFree {
  void operator()(zeltra_flash_guard* g) const { zeltra_flash_guard_destroy(g); }
};

std::vector<uint32_t> solid(uint32_t c, int w = 16, int h = 8) { return std::vector<uint32_t>(size_t(w) * h, c); }

TEST(FrameBlend, AveragesWithThePictureBefore) {
  std::unique_ptr<zeltra_frame_blend, BlendFree> b(zeltra_frame_blend_create());
  ASSERT_TRUE(b);
  auto white = solid(kWhite), black = solid(kBlack);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), white.data(), 16, 8, 64), 0);
  EXPECT_EQ(white[0], kWhite);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), black.data(), 16, 8, 64), 1);
  for (uint32_t p : black) ASSERT_EQ(p, 0xFF7F7F7Fu);
  // The stored picture is the unblended black: a third, white, blends with black again.
  auto again = solid(kWhite);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), again.data(), 16, 8, 64), 1);
  EXPECT_EQ(again[5], 0xFF7F7F7Fu);
  // Per byte, alpha too, rounded down.
  auto a = solid(0x00010203), c = solid(0xFF040506);
  zeltra_frame_blend_reset(b.get());
  zeltra_frame_blend_apply(b.get(), a.data(), 16, 8, 64);
  zeltra_frame_blend_apply(b.get(), c.data(), 16, 8, 64);
  EXPECT_EQ(c[0], 0x7F020304u);
}

TEST(FrameBlend, HoldingKeepsTheStoredPictureAndSizeChangesRestart) {
  std::unique_ptr<zeltra_frame_blend, BlendFree> b(zeltra_frame_blend_create());
  auto white = solid(kWhite), black = solid(kBlack);
  EXPECT_EQ(zeltra_frame_blend_apply_holding(b.get(), black.data(), 16, 8, 64), 0);
  EXPECT_EQ(black[0], kBlack);
  zeltra_frame_blend_apply(b.get(), white.data(), 16, 8, 64);
  for (int i = 0; i < 2; ++i) {
    auto pic = solid(kBlack);
    EXPECT_EQ(zeltra_frame_blend_apply_holding(b.get(), pic.data(), 16, 8, 64), 1);
    EXPECT_EQ(pic[0], 0xFF7F7F7Fu);
  }
  // A new size passes unchanged and becomes the reference; a padded pitch is honoured.
  std::vector<uint32_t> wide(size_t(10) * 4, kBlack);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), wide.data(), 8, 4, 40), 0);
  EXPECT_EQ(wide[0], kBlack);
  std::vector<uint32_t> next(size_t(10) * 4, kWhite);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), next.data(), 8, 4, 40), 1);
  EXPECT_EQ(next[7], 0xFF7F7F7Fu);
  EXPECT_EQ(next[8], kWhite);  // padding untouched
  // Refusals: no pixels, empty sizes, a pitch below the width.
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), nullptr, 8, 4, 40), 0);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), next.data(), 0, 4, 40), 0);
  EXPECT_EQ(zeltra_frame_blend_apply(b.get(), next.data(), 8, 4, 31), 0);
  EXPECT_EQ(zeltra_frame_blend_apply(nullptr, next.data(), 8, 4, 40), 0);
  zeltra_frame_blend_destroy(nullptr);
}

TEST(FlashGuard, SoftensOneJumpForTwoFrames) {
  std::unique_ptr<zeltra_flash_guard, GuardFree> g(zeltra_flash_guard_create());
  ASSERT_EQ(zeltra_flash_guard_get_limit(g.get()), 12);
  auto black = solid(kBlack);
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), black.data(), 16, 8, 64), 0);
  const uint32_t want[] = {0xFF0B0B0B, 0xFF161616, kWhite};
  const int changed[] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    auto white = solid(kWhite);
    EXPECT_EQ(zeltra_flash_guard_apply(g.get(), white.data(), 16, 8, 64), changed[i]) << i;
    for (uint32_t p : white) ASSERT_EQ(p, want[i]) << i;
  }
  zeltra_flash_guard_stats s;
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.frames, 4u);
  EXPECT_EQ(s.limited, 2u);
  EXPECT_EQ(s.flashes, 0u);
  EXPECT_EQ(s.largest_change, 255u);
  EXPECT_EQ(s.active, 0u);
}

TEST(FlashGuard, AlternationCountsOneFlashPerReversalOutsideTheWindow) {
  std::unique_ptr<zeltra_flash_guard, GuardFree> g(zeltra_flash_guard_create());
  // Each brightening is limited to 11; each darkening back to black is then a change of 11,
  // within the limit, and passes.
  for (int i = 0; i < 10; ++i) {
    auto pic = solid(i % 2 ? kWhite : kBlack);
    EXPECT_EQ(zeltra_flash_guard_apply(g.get(), pic.data(), 16, 8, 64), i % 2) << i;
    EXPECT_EQ(pic[3], i % 2 ? 0xFF0B0B0B : kBlack) << i;
  }
  zeltra_flash_guard_stats s;
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.flashes, 1u);  // the first reversal opens the window; the rest fall inside it
  EXPECT_EQ(s.limited, 5u);
  EXPECT_EQ(s.active, 1u);
  // The darkening reversal reopens the window; 44 frames without one close it, and the next
  // reversal counts again.
  for (int i = 0; i < 45; ++i) {
    auto pic = solid(kBlack);
    zeltra_flash_guard_apply(g.get(), pic.data(), 16, 8, 64);
  }
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.active, 0u);
  auto white = solid(kWhite);
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), white.data(), 16, 8, 64), 1);
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.flashes, 2u);
  EXPECT_EQ(s.active, 1u);
  // Reset keeps the counters.
  zeltra_flash_guard_reset(g.get());
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.flashes, 2u);
  EXPECT_EQ(s.active, 0u);
}

TEST(FlashGuard, LimitClampsAndZeroSwitchesOff) {
  std::unique_ptr<zeltra_flash_guard, GuardFree> g(zeltra_flash_guard_create());
  zeltra_flash_guard_set_limit(g.get(), 300);
  EXPECT_EQ(zeltra_flash_guard_get_limit(g.get()), 255);
  zeltra_flash_guard_set_limit(g.get(), -5);
  EXPECT_EQ(zeltra_flash_guard_get_limit(g.get()), 0);
  auto black = solid(kBlack), white = solid(kWhite);
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), black.data(), 16, 8, 64), 0);
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), white.data(), 16, 8, 64), 0);
  EXPECT_EQ(white[0], kWhite);
  zeltra_flash_guard_stats s;
  zeltra_flash_guard_get_stats(g.get(), &s);
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(zeltra_flash_guard_get_limit(nullptr), 0);
  zeltra_flash_guard_get_stats(nullptr, &s);
  EXPECT_EQ(s.frames, 0u);
}

TEST(FlashGuard, SizeChangeRestartsAndMeansSampleOnePixelInEight) {
  std::unique_ptr<zeltra_flash_guard, GuardFree> g(zeltra_flash_guard_create());
  auto black = solid(kBlack);
  zeltra_flash_guard_apply(g.get(), black.data(), 16, 8, 64);
  // Another size is a new reference, passed unchanged.
  auto white = solid(kWhite, 8, 8);
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), white.data(), 8, 8, 32), 0);
  EXPECT_EQ(white[0], kWhite);
  // White only in pixels the means never sample (odd rows, and columns not a multiple of 4):
  // no change is seen, so nothing is limited.
  auto dark = solid(kBlack, 8, 8);
  zeltra_flash_guard_reset(g.get());
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), dark.data(), 8, 8, 32), 0);
  auto hidden = solid(kWhite, 8, 8);
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 8; x += 4) hidden[size_t(y) * 8 + size_t(x)] = kBlack;
  EXPECT_EQ(zeltra_flash_guard_apply(g.get(), hidden.data(), 8, 8, 32), 0);
  EXPECT_EQ(hidden[1], kWhite);
}

}  // namespace
