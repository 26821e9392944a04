// Loading shader sources: ".glsl" files as they are, and one-pass ".glslp" presets.
#include <gtest/gtest.h>

#include <SDL_opengl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "window/cyc_shader.h"

namespace {

class ShaderPreset : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cyc_shader_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/presets");
    write("presets/pass.glsl", "void main() {}\n");
    write("pass.glsl", "the wrong folder\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The source loaded for a preset text (or null), with its filter and wrap.
  std::string load(const std::string& preset, uint32_t* filter = nullptr, uint32_t* wrap = nullptr) {
    write("presets/p.glslp", preset);
    uint32_t f = 99, w = 99;
    char* s = cyc_shader_load_preset((dir_ + "/presets/p.glslp").c_str(), &f, &w);
    if (filter) *filter = f;
    if (wrap) *wrap = w;
    const std::string out = s ? s : "(refused)";
    std::free(s);
    return out;
  }

  std::string dir_;
};

TEST_F(ShaderPreset, Table) {
  const std::string ok = "void main() {}\n";
  const struct {
    const char* preset;
    bool usable;
    uint32_t filter, wrap;
  } cases[] = {
      {"shaders = 1\nshader0 = pass.glsl\n", true, 0, GL_CLAMP_TO_EDGE},
      {"shaders = 2\nshader0 = pass.glsl\n", false, 0, 0},
      {"shaders = 1\n", false, 0, 0},
      {"shaders = 1\nshader0 =\n", false, 0, 0},
      {"shader0 = pass.glsl\n", false, 0, 0},
      {"shaders = 2\nshaders = 1\nshader0 = pass.glsl\n", true, 0, GL_CLAMP_TO_EDGE},
      {"shaders = 1\nshaders = 2\nshader0 = pass.glsl\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nscale0 = 2.0\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nscale0 = 1.0\nscale0 = 1\nscale_type0 = viewport\n", true, 0,
       GL_CLAMP_TO_EDGE},
      {"shaders = 1\nshader0 = pass.glsl\nscale_type0 = source\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nfilter_linear0 = yes\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nfilter_linear0 = false\n", true, GL_NEAREST, GL_CLAMP_TO_EDGE},
      {"shaders = 1\nshader0 = pass.glsl\nfilter_linear0 = \"true\"\n", true, GL_LINEAR, GL_CLAMP_TO_EDGE},
      {"shaders = 1\nshader0 = pass.glsl\nwrap_mode0 = clamp_to_border\n", true, 0, GL_CLAMP_TO_BORDER},
      {"shaders = 1\nshader0 = pass.glsl\nwrap_mode0 = repeat\n", false, 0, 0},
      {"# a comment\r\n\r\n \t shaders\t=\t\"1\" \r\nshader0 = \"pass.glsl\"\r\n", true, 0, GL_CLAMP_TO_EDGE},
      {"shaders = 1\nshader0 = pass.glsl\nthis line has no equals sign\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nshader1 = pass.glsl\n", false, 0, 0},
      {"shaders = 1\nshader0 = pass.glsl\nSCALE0 = 1\n", false, 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t filter, wrap;
    const std::string got = load(c.preset, &filter, &wrap);
    EXPECT_EQ(got, c.usable ? ok : "(refused)") << c.preset;
    if (!c.usable) continue;
    EXPECT_EQ(filter, c.filter) << c.preset;
    EXPECT_EQ(wrap, c.wrap) << c.preset;
  }
}

TEST_F(ShaderPreset, FilesAndPaths) {
  // The shader file of a preset lies beside it, also behind a backslash or a further folder.
  std::filesystem::create_directories(dir_ + "/presets/sub");
  write("presets/sub/deep.glsl", "deep\n");
  EXPECT_EQ(load("shaders = 1\nshader0 = sub/deep.glsl\n"), "deep\n");
  // A backslash after the last slash separates folders as well (here inside a Linux file name).
  write("presets/a\\pass.glsl", "after the backslash\n");
  write("presets/a\\b.glslp", "shaders = 1\nshader0 = pass.glsl\n");
  char* s = cyc_shader_load_preset((dir_ + "/presets/a\\b.glslp").c_str(), nullptr, nullptr);
  EXPECT_STREQ(s, "after the backslash\n");
  std::free(s);
  // A missing shader file refuses the preset.
  EXPECT_EQ(load("shaders = 1\nshader0 = none.glsl\n"), "(refused)");

  // Sizes: 1 to 131072 bytes, for a ".glsl" file and for the preset's shader alike.
  const struct {
    size_t size;
    bool usable;
  } sizes[] = {{0, false}, {1, true}, {131072, true}, {131073, false}};
  for (const auto& c : sizes) {
    write("big.glsl", std::string(c.size, 'x'));
    char* t = cyc_shader_load_preset((dir_ + "/big.glsl").c_str(), nullptr, nullptr);
    EXPECT_EQ(t != nullptr, c.usable) << c.size;
    if (t) {
      EXPECT_EQ(std::string(t).size(), c.size);
    }
    std::free(t);
    write("presets/big.glsl", std::string(c.size, 'x'));
    EXPECT_EQ(load("shaders = 1\nshader0 = big.glsl\n") != "(refused)", c.usable) << c.size;
  }
  write("presets/long.glslp", "shaders = 1\nshader0 = pass.glsl\n" + std::string(131073, '#'));
  s = cyc_shader_load_preset((dir_ + "/presets/long.glslp").c_str(), nullptr, nullptr);
  EXPECT_EQ(s, nullptr);
  std::free(s);

  // Only the two extensions are read.
  for (const char* name : {"pass.txt", "pass", "pass.GLSL", "pass.glsl.bak"}) {
    write(name, "x");
    char* t = cyc_shader_load_preset((dir_ + "/" + name).c_str(), nullptr, nullptr);
    EXPECT_EQ(t, nullptr) << name;
    std::free(t);
  }
  EXPECT_EQ(cyc_shader_load_preset((dir_ + "/absent.glsl").c_str(), nullptr, nullptr), nullptr);
}

// A "shader0" value of 1,024 characters or more is refused, not cut to the 1,023 that name
// another file. The preset is read from the working folder, so no folder comes before the value.
TEST_F(ShaderPreset, ShaderNameAtTheLimitIsRefused) {
  write("sh.glsl", "the cut name\n");
  std::string name;
  for (int i = 0; i < 508; ++i) name += "./";
  name += "sh.glsl";
  ASSERT_EQ(name.size(), 1023u);
  write("at.glslp", "shaders = 1\nshader0 = " + name + "\n");
  write("over.glslp", "shaders = 1\nshader0 = " + name + "x\n");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  char* at = cyc_shader_load_preset("at.glslp", nullptr, nullptr);
  char* over = cyc_shader_load_preset("over.glslp", nullptr, nullptr);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_STREQ(at, "the cut name\n");
  EXPECT_EQ(over, nullptr) << over;
  std::free(at);
  std::free(over);
  char shader0[1024];
  const std::string over_text = "shaders = 1\nshader0 = " + name + "x\n";
  EXPECT_FALSE(cyc_shader_parse_preset(over_text.data(), over_text.size(), nullptr, nullptr, shader0, sizeof shader0));
}

TEST(ShaderCreate, NeedsTheOpenGlRenderer) {
  EXPECT_EQ(cyc_shader_available(), 1);
  EXPECT_EQ(cyc_shader_create(nullptr, "x.glsl"), nullptr);
  // A software renderer over a surface: no shader, the window keeps its plain copy.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(cyc_shader_create(r, "x.glsl"), nullptr);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
  cyc_shader_destroy(nullptr, 0);
}

}  // namespace
