// The presenter on SDL's software renderer over a surface: no display is needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "window/zp_sdl2.h"

namespace {

// Runs the presenter against a renderer that draws into plain memory, then checks the resulting
// pixels and, where pixels cannot tell, the presenter's own fields. The fixture gives every test a
// fresh surface and renderer, while each test creates its own presenter and destroys it before
// TearDown takes away the renderer under it. Fields such as sharp and fallback_reported carry over
// from one copy to the next, so the order of copies and resizes within a test matters.
struct Presenter : ::testing::Test {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
  }
  // The renderer goes first because it draws into the surface and does not own it.
  void TearDown() override {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  uint32_t at(int x, int y) const {
    // The pitch is in bytes, so a quarter of it is the row step in pixels: with a pitch of 4096,
    // pixel (2, 1) is at index 1026. Alpha is forced to full so that comparisons depend on colour
    // alone.
    return static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] | 0xFF000000u;
  }
  // A picture of vertical stripes one pixel wide: a linear stretch would mix them.
  static std::vector<uint32_t> stripes(int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = (x & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    return px;
  }
};

TEST_F(Presenter, RefusesWhatCannotBeAPicture) {
  EXPECT_EQ(zp_sdl2_create(nullptr, SDL_PIXELFORMAT_ARGB8888, 256, 240, 0), nullptr);
  EXPECT_EQ(zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 0, 240, 0), nullptr);
  EXPECT_EQ(zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 256, -1, 0), nullptr);
  zp_sdl2_presenter* p = zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 4, 4, 0);
  ASSERT_NE(p, nullptr);
  const std::vector<uint32_t> px(16, 0xFF00FF00u);
  EXPECT_EQ(zp_sdl2_upload(p, px.data(), 0), 0);
  EXPECT_EQ(zp_sdl2_upload(p, nullptr, 16), 0);
  EXPECT_EQ(zp_sdl2_upload(nullptr, px.data(), 16), 0);
  // A row of 4 pixels takes 16 bytes. The upload succeeds on the same presenter that has just
  // refused two bad calls.
  EXPECT_EQ(zp_sdl2_upload(p, px.data(), 16), 1);
  EXPECT_EQ(zp_sdl2_resize(p, 0, 4), 0);
  EXPECT_EQ(zp_sdl2_copy(p, nullptr, nullptr, nullptr, 4, 4, 0), 0);
  EXPECT_EQ(zp_sdl2_reset_sharp(nullptr), nullptr);
  zp_sdl2_destroy(p);
  zp_sdl2_destroy(nullptr);
}

TEST_F(Presenter, SharpCopyEnlargesByTheWholeFactorThenStretches) {
  zp_sdl2_presenter* p = zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 256, 240, 0);
  ASSERT_NE(p, nullptr);
  const auto px = stripes(256, 240);
  ASSERT_EQ(zp_sdl2_upload(p, px.data(), 256 * 4), 1);
  // Three times 256 x 240, the same as the factor passed below, so the final stretch is one to
  // one.
  const SDL_Rect dest{0, 0, 768, 720};
  ASSERT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 256, 240, 3), 1);
  EXPECT_EQ(p->sharp_w, 768);
  EXPECT_EQ(p->sharp_h, 720);
  // Kept to compare addresses: a second copy at the same size must not build another target.
  SDL_Texture* target = p->sharp;
  // At exactly the factor the stretch adds nothing: three pixels of each source column.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(at(x, 100), ((x / 3) & 1) ? 0xFFFFFFFFu : 0xFF000000u) << x;
  // The target is reused at the same size and dropped with a resize.
  ASSERT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 256, 240, 3), 1);
  EXPECT_EQ(p->sharp, target);
  ASSERT_EQ(zp_sdl2_resize(p, 320, 240), 1);
  EXPECT_EQ(p->sharp, nullptr);
  EXPECT_EQ(p->sharp_w, 0);
  // Asking for the size it already has still counts as success.
  EXPECT_EQ(zp_sdl2_resize(p, 320, 240), 1);
  zp_sdl2_destroy(p);
}

TEST_F(Presenter, FactorOneOrLessCopiesDirectlyWithTheTexturesFilter) {
  zp_sdl2_presenter* p = zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 4, 1, 0);
  ASSERT_NE(p, nullptr);
  const auto px = stripes(4, 1);
  ASSERT_EQ(zp_sdl2_upload(p, px.data(), 16), 1);
  // Twice the picture each way, so output pixels 2 and 3 both come from source column 1, which is
  // white.
  const SDL_Rect dest{0, 0, 8, 2};
  for (int factor : {0, 1}) {
    ASSERT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 4, 1, factor), 1);
    EXPECT_EQ(p->sharp, nullptr);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 1), ((x / 2) & 1) ? 0xFFFFFFFFu : 0xFF000000u) << x;
  }
  zp_sdl2_destroy(p);
}

// The software renderer reports no limit: the query answers as a renderer with 1024x1024 textures.
int limited_info(SDL_Renderer* renderer, SDL_RendererInfo* info) {
  const int rc = SDL_GetRendererInfo(renderer, info);
  // The limits are overwritten only after a successful query; a failure passes through unchanged.
  if (rc == 0) info->max_texture_width = info->max_texture_height = 1024;
  return rc;
}

TEST_F(Presenter, TargetBeyondTheRendererLimitFallsBackWithOneMessage) {
  // The query pointer is global. A destructor puts it back even when an ASSERT leaves the test
  // early, so later tests do not inherit the small limit.
  struct Restore {
    ~Restore() { zp_sdl2_renderer_info = SDL_GetRendererInfo; }
  } restore;
  zp_sdl2_renderer_info = limited_info;
  SDL_RendererInfo info;
  ASSERT_EQ(zp_sdl2_renderer_info(renderer, &info), 0);
  ASSERT_EQ(info.max_texture_width, 1024);
  zp_sdl2_presenter* p = zp_sdl2_create(renderer, SDL_PIXELFORMAT_ARGB8888, 256, 240, 0);
  ASSERT_NE(p, nullptr);
  // The smallest whole factor whose width does not fit: 1024 / 256 + 1 = 5, and 5 * 256 = 1280.
  const int factor = info.max_texture_width / 256 + 1;
  const SDL_Rect dest{0, 0, 512, 480};
  testing::internal::CaptureStderr();
  // Falling back still returns 1, since the picture is drawn.
  EXPECT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 256, 240, factor), 1);
  EXPECT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 256, 240, factor), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Equal first and last positions mean at most one message, but they are also equal when there is
  // none, so the next check is needed too.
  EXPECT_EQ(err.find("exceeds renderer limit"), err.rfind("exceeds renderer limit"));
  EXPECT_NE(err.find("exceeds renderer limit"), std::string::npos);
  EXPECT_EQ(p->fallback_reported, 1);
  // A later sharp target that fits clears the mark.
  EXPECT_EQ(zp_sdl2_copy(p, zp_sdl2_texture(p), nullptr, &dest, 256, 240, 2), 1);
  EXPECT_EQ(p->fallback_reported, 0);
  zp_sdl2_destroy(p);
}

}  // namespace
