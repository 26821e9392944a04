// Launcher textures in a real GL 3.3 context (run under Xvfb with Mesa: the window label).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_textures.h"

namespace {

// Loads pictures from scratch files into GL textures and checks which are refused and what pixels
// arrive. The fixture opens a hidden launcher window first, because texture calls and the GL
// functions looked up through SDL need its current context. A refused picture shows as a texture
// id of 0, and the colour-key test reads accepted pixels back from GL. Each test frees the
// textures it loaded while the window is still open.
class LauncherTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
    launcher_platform_set_hidden_window(1);
    ASSERT_TRUE(launcher_platform_open(&platform, "textures", 320, 240));
  }
  void TearDown() override {
    // TearDown also runs when SetUp skipped or failed to open the window, so there may be nothing
    // to close.
    if (platform.window) launcher_platform_close(&platform);
    launcher_platform_set_hidden_window(0);
  }
  std::string write_png(const char* name, int w, int h, const std::vector<unsigned char>& rgba) {
    std::string path = dir.file(name);
    // The last argument is the row stride: w pixels of 4 bytes, with no padding.
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
    return path;
  }
  LauncherPlatform platform{};
  testutil::ScratchDir dir;
};

TEST_F(LauncherTextures, SizeLimitsComeFromTheHeader) {
  // 4096 x 4096 is 16777216 pixels and must load; the 4097 x 4096 picture below is 4096 pixels
  // more and must not.
  std::vector<unsigned char> big((size_t)4096 * 4096 * 4, 0x40);
  LauncherTexture t;
  launcher_texture_load(&t, write_png("4096.png", 4096, 4096, big).c_str());
  EXPECT_NE(t.id, 0u);
  EXPECT_EQ(t.width, 4096);
  launcher_texture_free(&t);
  EXPECT_EQ(t.id, 0u);
  launcher_texture_free(&t);  // freeing twice deletes once

  big.resize((size_t)4097 * 4096 * 4, 0x40);
  launcher_texture_load(&t, write_png("4097.png", 4097, 4096, big).c_str());
  EXPECT_EQ(t.id, 0u);
  EXPECT_EQ(t.width, 0);

  // A header claiming 60000 x 60000 with no pixel data behind it.
  std::string claim = dir.file("claim.png");
  const unsigned char header[] = {0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                                  0,    0xEA, 0x60, 0,   0,    0xEA, 0x60, 8,    6, 0, 0, 0,  0,   0,   0,   0};
  FILE* f = fopen(claim.c_str(), "wb");
  fwrite(header, 1, sizeof header, f);
  fclose(f);
  launcher_texture_load(&t, claim.c_str());
  EXPECT_EQ(t.id, 0u);

  int max = 0;
  auto get = reinterpret_cast<void (*)(unsigned int, int*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
  get(0x0D33, &max);
  // The picture is one row high, so its pixel count is only max + 1. Keeping that within 16777216
  // means the refusal comes from GL's width limit and not from the pixel limit.
  if ((int64_t)(max + 1) <= 16777216) {
    std::vector<unsigned char> wide((size_t)(max + 1) * 4, 0x10);
    launcher_texture_load(&t, write_png("wide.png", max + 1, 1, wide).c_str());
    EXPECT_EQ(t.id, 0u) << "GL_MAX_TEXTURE_SIZE " << max;
  }

  // BMP is not compiled in.
  std::string bmp = dir.file("x.bmp");
  // Small enough to pass the size limits, so only the format can be the reason for the refusal.
  std::vector<unsigned char> small(64 * 64 * 4, 0x20);
  ASSERT_NE(stbi_write_bmp(bmp.c_str(), 64, 64, 4, small.data()), 0);
  launcher_texture_load(&t, bmp.c_str());
  EXPECT_EQ(t.id, 0u);
  // The -1 values show that a failed load leaves the output sizes untouched.
  int32_t w = -1, h = -1;
  EXPECT_EQ(launcher_image_load_rgba(bmp.c_str(), &w, &h), nullptr);
  EXPECT_EQ(w, -1);
}

// With tolerance 8 the second pixel is off by 8 and 5 and turns transparent, while the third is
// off by 9 in one channel and stays opaque. The channels are judged separately: the second pixel's
// differences add up to 13 and it still matches.
TEST_F(LauncherTextures, ColourKeyTolerance) {
  // Top-left colour, then pixels 8 and 9 away in one channel.
  std::vector<unsigned char> px = {100, 100, 100, 255, 108, 95, 100, 255, 109, 100, 100, 255, 0, 0, 0, 255};
  std::string path = write_png("key.png", 4, 1, px);
  LauncherTexture t;
  launcher_texture_load_colorkey(&t, path.c_str(), 8);
  ASSERT_NE(t.id, 0u);
  auto bind = reinterpret_cast<void (*)(unsigned int, unsigned int)>(SDL_GL_GetProcAddress("glBindTexture"));
  auto get_image = reinterpret_cast<void (*)(unsigned int, int, unsigned int, unsigned int, void*)>(
      SDL_GL_GetProcAddress("glGetTexImage"));
  auto store = reinterpret_cast<void (*)(unsigned int, int)>(SDL_GL_GetProcAddress("glPixelStorei"));
  unsigned char back[16] = {};
  bind(0x0DE1, t.id);
  // Rows are packed without padding, so the four RGBA pixels fill the 16 bytes of back exactly and
  // the alphas sit at 3, 7, 11 and 15.
  store(0x0D05, 1);
  get_image(0x0DE1, 0, 0x1908, 0x1401, back);
  EXPECT_EQ(back[3], 0);
  EXPECT_EQ(back[7], 0);
  EXPECT_EQ(back[11], 255);
  EXPECT_EQ(back[15], 255);
  // Keying clears only the alpha; the red value of the matched pixel survives.
  EXPECT_EQ(back[4], 108);
  launcher_texture_free(&t);

  launcher_texture_load_colorkey(&t, path.c_str(), -3);  // counts as 0: only the exact colour
  // The first texture was freed, so the new one has to be bound before it is read back.
  bind(0x0DE1, t.id);
  get_image(0x0DE1, 0, 0x1908, 0x1401, back);
  EXPECT_EQ(back[3], 0);
  EXPECT_EQ(back[7], 255);
  launcher_texture_free(&t);

  LauncherTexture none;
  launcher_texture_from_rgba(&none, nullptr, 4, 4);
  EXPECT_EQ(none.id, 0u);
  launcher_texture_load(&none, "");
  EXPECT_EQ(none.id, 0u);
}

}  // namespace
