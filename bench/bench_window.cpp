// The window's per-callback and per-frame units: a 1,024-frame audio bridge pull (the device
// callback's work) and the binding evaluation of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "window/cyc_input.h"
#include "window/zeltra_audio.h"

namespace {

void bridge_pull(benchmark::State& state, double in_rate, double out_rate) {
  zab_config c;
  zab_config_defaults(&c);
  c.channels = 1;
  c.in_rate = in_rate;
  c.out_rate = out_rate;
  zab_bridge* b = zeltra_audio_create(&c);
  // Input frames that correspond to 1024 output frames, rounded to the nearest whole. Equal rates
  // give 1024; 48000 to 44100 gives 1114.56, so 1115 frames are pushed per pull.
  const size_t in_frames = static_cast<size_t>(std::lround(1024 * in_rate / out_rate));
  std::vector<int16_t> tone(in_frames);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.0654));
  std::vector<int16_t> out(1024);
  // Four blocks are queued before timing so that the first pulls do not start on an empty bridge.
  // From then on each pass pushes about as much as it pulls.
  for (int i = 0; i < 4; ++i) zeltra_audio_push(b, tone.data(), static_cast<int64_t>(tone.size()));
  for (auto _ : state) {
    zeltra_audio_push(b, tone.data(), static_cast<int64_t>(tone.size()));
    zeltra_audio_pull(b, out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  zab_stats s;
  zeltra_audio_stats(b, &s);
  // Reported so that a run in which pulls came up short can be told from one with steady supply.
  state.counters["underruns"] = static_cast<double>(s.underruns);
  state.SetItemsProcessed(state.iterations() * 1024);
  zeltra_audio_destroy(b);
}

// Push and pull of one device callback's worth at equal rates and resampling 48 to 44.1 kHz.
void BM_BridgePull1024(benchmark::State& state) { bridge_pull(state, 48000, 48000); }
void BM_BridgePull1024_48to44(benchmark::State& state) { bridge_pull(state, 48000, 44100); }

// The push alone, to separate its share.
void BM_BridgePush1024(benchmark::State& state) {
  zab_config c;
  zab_config_defaults(&c);
  c.channels = 1;
  zab_bridge* b = zeltra_audio_create(&c);
  std::vector<int16_t> in(1024, 1000);
  // Nothing pulls here, so after the first passes the time is that of pushing into a bridge that
  // is never drained.
  for (auto _ : state) zeltra_audio_push(b, in.data(), 1024);
  zeltra_audio_destroy(b);
}

void BM_InputEval(benchmark::State& state) {
  cyc_bindings b;
  cyc_bindings_default(&b);
  uint8_t keys[512] = {};
  keys[29] = keys[82] = 1;
  cyc_input_sample s = {};
  // The sample keeps a pointer to the local array, so keys has to stay alive for the whole loop.
  s.keys = keys;
  s.key_count = 512;
  s.pad_count = static_cast<int32_t>(state.range(0));
  // Each simulated pad holds a button and a deflected axis, so added pads bring active input. The
  // sample's arrays must have room for the largest Arg below, 8.
  for (int i = 0; i < s.pad_count; ++i) {
    s.buttons[i] = 1u << 0;
    s.axes[i][0] = 20000;
    s.pad_guid[i] = "030000005e0400008e02000014010000";
  }
  cyc_input_result r;
  for (auto _ : state) {
    cyc_input_eval(&b, &s, &r);
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(BM_BridgePull1024);
BENCHMARK(BM_BridgePull1024_48to44);
BENCHMARK(BM_BridgePush1024);
BENCHMARK(BM_InputEval)->Arg(0)->Arg(2)->Arg(8);
