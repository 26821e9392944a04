// The window's picture extras: chat painting per frame at a 1920 x 1080 output (a 640 x 360
// canvas), the frame blend and flash guard over the game picture, and under a display the
// shader pass against the plain copy in SDL's OpenGL renderer (llvmpipe under Xvfb).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/cyc_chat.h"
#include "window/cyc_shader.h"
#include "window/zeltra_flash_guard.h"
#include "window/zeltra_frame_blend.h"

namespace {

// Times the extras drawn on or applied to the game picture, in three groups. Chat benchmarks send
// JSON commands through the command table, then repaint the resulting overlay into a memory
// canvas. The blend and flash guard benchmarks feed pairs of generated pictures to one long-lived
// object. The present benchmarks need a display and an OpenGL renderer and are skipped with an
// error without them; both run the same loop, with or without the shader.
void quiet(int32_t, bool, const char*) {}

// Finds the handler by comparing names across the table; a name that is not there does nothing and
// reports nothing.
void send(const char* name, const char* line) {
  int n = 0;
  const cyc_chat_command* c = cyc_chat_commands(&n);
  for (int i = 0; i < n; ++i)
    if (std::string(c[i].name) == name) c[i].handler(1, line);
}

// A busy overlay: eight panel rows from long lines, three labels, a poll and a banner.
void fill_overlay(bool everything) {
  cyc_chat_set_reply_sink(quiet);
  // Clears what an earlier benchmark left, before activation and the new commands.
  cyc_chat_reset();
  cyc_chat_activate();
  for (int i = 0; i < 8; ++i)
    send(
        "chat",
        R"({"cmd":"chat","user":"viewer","text":"a message of some length that wraps onto a second row of the panel"})");
  if (!everything) return;
  send("chat_pad", R"({"cmd":"chat_pad","buttons":128,"frames":600,"label":"jump spam"})");
  send("chat_pad", R"({"cmd":"chat_pad","buttons":2,"mode":"invert","frames":600,"label":"mirror"})");
  send("chat_pad", R"({"cmd":"chat_pad","buttons":64,"mode":"tap","frames":600,"label":"b tap"})");
  // Votes pair with options by position: left has 12, right has 40.
  send("chat_poll", R"({"cmd":"chat_poll","title":"NEXT","options":"left|right|up|down|wait","votes":"12|40|3|0|7"})");
  send("chat_banner", R"({"cmd":"chat_banner","text":"SUBSCRIBER GOAL REACHED"})");
}

void chat_paint(benchmark::State& state, bool everything) {
  fill_overlay(everything);
  int s = 0, w = 0, h = 0;
  // Fills in the scale and canvas size, so it must run before the vector is allocated from w and
  // h.
  cyc_chat_canvas_size(1920, 1080, &s, &w, &h);
  std::vector<uint32_t> canvas(size_t(w) * size_t(h));
  for (auto _ : state) {
    // The clock is read on every pass, so the overlay is painted at advancing times.
    cyc_chat_paint(canvas.data(), w, h, SDL_GetTicks());
    benchmark::DoNotOptimize(canvas.data());
  }
  state.counters["canvas_w"] = w;
  state.counters["canvas_h"] = h;
  cyc_chat_reset();
}

void BM_ChatPaint1080_Panel(benchmark::State& state) { chat_paint(state, false); }
void BM_ChatPaint1080_Everything(benchmark::State& state) { chat_paint(state, true); }

std::vector<uint32_t> picture(uint32_t seed) {
  std::vector<uint32_t> px(256 * 240);
  // Multiplying the index scatters the colours, and the top byte keeps every pixel opaque. With
  // seed 1, pixel 0 is 0xFF000001 and pixel 1 is 0xFF3779B2. Two different small seeds differ at
  // every pixel.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t((i * 2654435761u + seed) & 0xFFFFFF);
  return px;
}

void BM_FrameBlend(benchmark::State& state) {
  zeltra_frame_blend* b = zeltra_frame_blend_create();
  auto a = picture(1), c = picture(2);
  for (auto _ : state) {
    // The last argument is the row length in bytes, 256 pixels of 4. Each iteration blends two
    // pictures, so the reported time covers both.
    zeltra_frame_blend_apply(b, a.data(), 256, 240, 1024);
    zeltra_frame_blend_apply(b, c.data(), 256, 240, 1024);
  }
  zeltra_frame_blend_destroy(b);
}

// Alternating black and white: every other picture limited.
void BM_FlashGuardAlternating(benchmark::State& state) {
  zeltra_flash_guard* g = zeltra_flash_guard_create();
  std::vector<uint32_t> black(256 * 240, 0xFF000000u), white(256 * 240, 0xFFFFFFFFu);
  for (auto _ : state) {
    // Fresh copies give the guard pure black and white each round, whatever it writes into the
    // buffers. The copying is part of the measured time.
    auto a = black, c = white;
    zeltra_flash_guard_apply(g, a.data(), 256, 240, 1024);
    zeltra_flash_guard_apply(g, c.data(), 256, 240, 1024);
  }
  zeltra_flash_guard_destroy(g);
}

// One source serves both stages, chosen by the macro defined when it is compiled. The vertex stage
// maps 0..1 to clip space -1..1, so 0.5 lands at the centre.
const char* kPass = R"(#if defined(VERTEX)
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

// One presented picture at 1024 x 960 (four times the game picture), finished on the device.
void present(benchmark::State& state, bool shader) {
  if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 1024, 960, SDL_WINDOW_HIDDEN);
  SDL_Renderer* ren = nullptr;
  // Takes the first driver named opengl that yields a renderer. Without a window the loop does not
  // run and ren stays null.
  for (int i = 0, n = SDL_GetNumRenderDrivers(); win && i < n && !ren; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "opengl")
      ren = SDL_CreateRenderer(win, i, SDL_RENDERER_ACCELERATED);
  }
  // Looked up after the renderer is created, since that loads the OpenGL library; a null result is
  // caught below.
  auto finish = reinterpret_cast<void(APIENTRY*)()>(SDL_GL_GetProcAddress("glFinish"));
  const std::string path = "/tmp/cyc_bench_pass.glsl";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(kPass, f);
    std::fclose(f);
  }
  cyc_shader* s = ren && shader ? cyc_shader_create(ren, path.c_str()) : nullptr;
  // A null shader is an error only when one was asked for. This branch does not return, so the
  // clean-up below still runs.
  if (!ren || !finish || (shader && !s)) {
    state.SkipWithError("no OpenGL 3.3 renderer");
  } else {
    SDL_RenderSetLogicalSize(ren, 256, 240);
    SDL_Texture* tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 240);
    const auto px = picture(3);
    const SDL_Rect rect{0, 0, 256, 240};
    for (auto _ : state) {
      SDL_UpdateTexture(tex, nullptr, px.data(), 1024);
      SDL_RenderClear(ren);
      // The plain benchmark has no shader and goes straight to the copy; the copy also runs when
      // the shader's draw returns false.
      if (!s || !cyc_shader_draw(s, win, ren, tex, &rect, 0)) SDL_RenderCopy(ren, tex, nullptr, &rect);
      // SDL batches its drawing, so the flush must come before glFinish, which then waits for the
      // device. Without the pair, the loop could time little more than queuing.
      SDL_RenderFlush(ren);
      finish();
    }
    SDL_DestroyTexture(tex);
  }
  // Released while the renderer it was created with still exists.
  cyc_shader_destroy(s, 0);
  std::remove(path.c_str());
  if (ren) SDL_DestroyRenderer(ren);
  if (win) SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_PresentPlainCopy(benchmark::State& state) { present(state, false); }
void BM_PresentShaderPass(benchmark::State& state) { present(state, true); }

}  // namespace

BENCHMARK(BM_ChatPaint1080_Panel);
BENCHMARK(BM_ChatPaint1080_Everything);
BENCHMARK(BM_FrameBlend);
BENCHMARK(BM_FlashGuardAlternating);
BENCHMARK(BM_PresentPlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentShaderPass)->Unit(benchmark::kMicrosecond);
