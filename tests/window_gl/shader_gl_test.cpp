// The shader pass inside SDL's OpenGL renderer on a real display (Xvfb with Mesa): what it draws,
// that it equals the plain copy for a nearest pass-through, and that it leaves the renderer's
// state as it found it. Skipped without a display or an OpenGL 3.3 renderer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "window/cyc_chat.h"
#include "window/cyc_shader.h"

namespace {

constexpr int kW = 256, kH = 240;  // the picture
constexpr int kOutW = 512, kOutH = 480;

const char* kPassThrough = R"(#if defined(VERTEX)
in vec2 VertexCoord;
in vec2 TexCoord;
out vec2 uv;
void main() { uv = TexCoord; gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
uniform sampler2D Texture;
in vec2 uv;
void main() { gl_FragColor = texture2D(Texture, uv); }
#endif
)";

// Compiles only as GLSL 1.30: the version line put in front when the file has none.
const char* kConstant = R"(#if __VERSION__ != 130
#error not 130
#endif
#if defined(VERTEX)
in vec2 VertexCoord;
void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";

// Compiles only with its own 3.30 core version line kept (explicit output locations).
const char* kCore = R"(#version 330 core
#if defined(VERTEX)
layout(location = 0) in vec2 VertexCoord;
void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); }
#elif defined(FRAGMENT)
layout(location = 0) out vec4 colour;
uniform vec2 OutputSize;
void main() { colour = vec4(0.0, OutputSize.x == 256.0 ? 1.0 : 0.5, 0.0, 1.0); }
#endif
)";

class ShaderGl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    win_ = SDL_CreateWindow("shader", 0, 0, kOutW, kOutH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win_, nullptr) << SDL_GetError();
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !ren_; ++i) {
      SDL_RendererInfo info;
      if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "opengl")
        ren_ = SDL_CreateRenderer(win_, i, SDL_RENDERER_ACCELERATED);
    }
    if (!ren_) GTEST_SKIP() << "no OpenGL renderer";
    SDL_RenderSetLogicalSize(ren_, kW, kH);
    tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
    ASSERT_NE(tex_, nullptr);
    SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(tex_, SDL_ScaleModeNearest);
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        px[size_t(y) * kW + size_t(x)] =
            0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x * 7 + y * 3) & 0xFF);
    SDL_UpdateTexture(tex_, nullptr, px.data(), kW * 4);
    char tmpl[] = "/tmp/cyc_shader_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (shader_) cyc_shader_destroy(shader_, 0);
    if (tex_) SDL_DestroyTexture(tex_);
    if (ren_) SDL_DestroyRenderer(ren_);
    if (win_) SDL_DestroyWindow(win_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::string file(const char* name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  cyc_shader* make(const char* name, const std::string& text) {
    shader_ = cyc_shader_create(ren_, file(name, text).c_str());
    return shader_;
  }
  void clear() {
    SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
    SDL_RenderClear(ren_);
  }
  std::vector<uint32_t> read() {
    std::vector<uint32_t> px(size_t(kOutW) * kOutH);
    EXPECT_EQ(SDL_RenderReadPixels(ren_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), kOutW * 4), 0) << SDL_GetError();
    return px;
  }

  SDL_Window* win_ = nullptr;
  SDL_Renderer* ren_ = nullptr;
  SDL_Texture* tex_ = nullptr;
  cyc_shader* shader_ = nullptr;
  std::string dir_;
};

TEST_F(ShaderGl, ConstantColourFillsExactlyTheRectangle) {
  ASSERT_NE(make("constant.glsl", kConstant), nullptr);
  clear();
  const SDL_Rect rect{64, 60, 128, 120};  // output pixels 128..383 x 120..359 at twice the size
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 1);
  const auto px = read();
  int wrong = 0;
  for (int y = 0; y < kOutH; ++y)
    for (int x = 0; x < kOutW; ++x) {
      const bool inside = x >= 128 && x < 384 && y >= 120 && y < 360;
      wrong += px[size_t(y) * kOutW + size_t(x)] != (inside ? 0xFFFF00FFu : 0xFF000000u);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ShaderGl, NearestPassThroughEqualsThePlainCopy) {
  const SDL_Rect rect{0, 0, kW, kH};
  clear();
  ASSERT_EQ(SDL_RenderCopy(ren_, tex_, nullptr, &rect), 0);
  const auto plain = read();
  // With the preset's nearest filter the window's linear setting does not matter.
  file("pass.glsl", kPassThrough);
  shader_ =
      cyc_shader_create(ren_, file("pass.glslp", "shaders = 1\nshader0 = pass.glsl\nfilter_linear0 = false\n").c_str());
  ASSERT_NE(shader_, nullptr);
  clear();
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 1), 1);
  const auto pass = read();
  EXPECT_EQ(plain, pass);
  // Following the window's setting, linear sampling blends neighbours: no longer the same.
  cyc_shader_destroy(shader_, 0);
  ASSERT_NE(shader_ = cyc_shader_create(ren_, (dir_ + "/pass.glsl").c_str()), nullptr);
  clear();
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 1), 1);
  EXPECT_NE(read(), plain);
  clear();
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 1);
  EXPECT_EQ(read(), plain);
}

TEST_F(ShaderGl, VersionLineKeptOrSupplied) {
  ASSERT_NE(make("core.glsl", kCore), nullptr);
  clear();
  const SDL_Rect rect{0, 0, kW / 2, kH / 2};  // a 256 x 240 viewport
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 1);
  EXPECT_EQ(read()[size_t(10) * kOutW + 10], 0xFF00FF00u);
  cyc_shader_destroy(shader_, 0);
  shader_ = nullptr;
  // A 3.30 shader without its version line does not compile under the supplied 1.30 one.
  const std::string stripped = std::string(kCore).substr(std::string(kCore).find('\n') + 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(make("stripped.glsl", stripped), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[Video shader] compile: "), std::string::npos);
}

// Both stages are compiled even when the first fails, so each one's log reaches the user.
TEST_F(ShaderGl, BothStagesReportTheirCompileErrors) {
  const struct {
    const char* what;
    std::string text;
    size_t messages;
  } cases[] = {
      {"both broken", "#version 330 core\nnot a shader;\n", 2},
      {"vertex broken",
       "#version 330 core\n#ifdef VERTEX\nnot a shader;\n#else\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
       1},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(make("broken.glsl", c.text), nullptr) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    size_t n = 0;
    for (size_t at = err.find("[Video shader] compile: "); at != std::string::npos;
         at = err.find("[Video shader] compile: ", at + 1))
      ++n;
    EXPECT_EQ(n, c.messages) << c.what << "\n" << err;
  }
}

TEST_F(ShaderGl, LeavesTheRendererStateAsFound) {
  ASSERT_NE(make("constant.glsl", kConstant), nullptr);
  auto get = reinterpret_cast<void(APIENTRY*)(GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto enabled = reinterpret_cast<GLboolean(APIENTRY*)(GLenum)>(SDL_GL_GetProcAddress("glIsEnabled"));
  ASSERT_TRUE(get && enabled);
  // Something drawn first, so the renderer has its own state in place.
  clear();
  SDL_RenderFlush(ren_);
  const GLenum ids[] = {GL_CURRENT_PROGRAM,    GL_VERTEX_ARRAY_BINDING, GL_ACTIVE_TEXTURE,
                        GL_TEXTURE_BINDING_2D, GL_SAMPLER_BINDING,      GL_ARRAY_BUFFER_BINDING};
  auto snapshot = [&] {
    std::vector<GLint> v;
    for (GLenum id : ids) {
      GLint x = -1;
      get(id, &x);
      v.push_back(x);
    }
    GLint vp[4];
    get(GL_VIEWPORT, vp);
    v.insert(v.end(), vp, vp + 4);
    v.push_back(enabled(GL_BLEND));
    v.push_back(enabled(GL_SCISSOR_TEST));
    v.push_back(enabled(GL_TEXTURE_2D));
    return v;
  };
  const auto before = snapshot();
  const SDL_Rect rect{0, 0, kW, kH};
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 1);
  EXPECT_EQ(snapshot(), before);
  // A plain copy after the pass draws as it would alone.
  clear();
  SDL_RenderCopy(ren_, tex_, nullptr, &rect);
  const auto alone = read();
  clear();
  cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0);
  SDL_RenderCopy(ren_, tex_, nullptr, &rect);
  EXPECT_EQ(read(), alone);
  // A render target or a clip makes the pass refuse without drawing.
  SDL_RenderSetClipRect(ren_, &rect);
  EXPECT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 0);
  SDL_RenderSetClipRect(ren_, nullptr);
}

TEST_F(ShaderGl, OverlayDrawsAfterAPassAndTouchesOnlyItsBoxes) {
  ASSERT_NE(make("constant.glsl", kConstant), nullptr);
  cyc_chat_reset();
  cyc_chat_activate();
  int n = 0;
  const cyc_chat_command* c = cyc_chat_commands(&n);
  cyc_chat_set_reply_sink([](int32_t, bool, const char*) {});
  for (int i = 0; i < n; ++i)
    if (std::string(c[i].name) == "chat_banner")
      c[i].handler(1, R"({"cmd":"chat_banner","text":"HELLO","color":"#00FF00"})");
  clear();
  const SDL_Rect rect{0, 0, kW, kH};
  ASSERT_EQ(cyc_shader_draw(shader_, win_, ren_, tex_, &rect, 0), 1);
  cyc_chat_draw(ren_);
  const auto px = read();
  int green = 0, magenta = 0;
  for (uint32_t p : px) {
    green += p == 0xFF00FF00u;
    magenta += p == 0xFFFF00FFu;
  }
  EXPECT_GT(green, 100);
  EXPECT_GT(magenta, kOutW * kOutH / 2);
  // The logical size the picture uses is back after the overlay.
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(ren_, &lw, &lh);
  EXPECT_EQ(lw, kW);
  EXPECT_EQ(lh, kH);

  // Over a plain copy, a chat line's panel changes only its own box. (One test: the overlay keeps
  // its texture for the renderer it first drew on, and each test here makes a new renderer.)
  clear();
  SDL_RenderCopy(ren_, tex_, nullptr, &rect);
  const auto plain = read();
  cyc_chat_reset();
  cyc_chat_activate();
  for (int i = 0; i < n; ++i)
    if (std::string(c[i].name) == "chat") c[i].handler(1, R"({"cmd":"chat","user":"bob","text":"hello"})");
  clear();
  SDL_RenderCopy(ren_, tex_, nullptr, &rect);
  cyc_chat_draw(ren_);
  const auto shown = read();
  // A 512 x 480 output is a canvas of scale 1; the one row "bob: hello" (10 characters) sits at
  // y = 480 - (14 + 2) - 10 with its box from x 4 to 6 + 80 + 1 and y - 1 to y + 8.
  const int y = 480 - 16 - 10;
  int inside = 0, outside = 0;
  for (int py = 0; py < kOutH; ++py)
    for (int qx = 0; qx < kOutW; ++qx) {
      if (shown[size_t(py) * kOutW + size_t(qx)] == plain[size_t(py) * kOutW + size_t(qx)]) continue;
      const bool in_box = qx >= 4 && qx <= 6 + 80 + 1 && py >= y - 1 && py <= y + 8;
      (in_box ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
  cyc_chat_reset();
  cyc_chat_set_reply_sink(nullptr);
}

}  // namespace
