// The PS2 profile's start-up background: one frame of the scene at 1100x880 (columns, blocks, glow,
// the back-to-front sort and the clipping), drawn into a draw list as the frame loop does.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "launcher/panels/lng_front.h"

namespace {

void BM_Ps2BackgroundFrame(benchmark::State& state) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1100, 880);
  unsigned char* px;
  int w, h;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  ImGui::NewFrame();
  ImDrawList list(ImGui::GetDrawListSharedData());
  float time = 0;
  for (auto _ : state) {
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    draw_ps2_startup_background(&list, ImVec2(0, 0), ImVec2(1100, 880), time);
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
    time += 1.0f / 60;
  }
  state.counters["vertices"] = list.VtxBuffer.Size;
  ImGui::EndFrame();
  ImGui::DestroyContext();
}
BENCHMARK(BM_Ps2BackgroundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
