// The launcher's way of listing 10,000 features (count, then one get per index), and importing a
// Mesen pack folder of 4,096 files and 256 MiB through the resource path edit.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mods/nes_runtime.h"
#include "mods/zeltra_launcher_cmod.h"

namespace {

namespace fs = std::filesystem;

// Times two launcher operations through the provider's function table: listing features and
// importing a resource folder. fill_features replaces the global runtime with generated packages
// held in memory, so no manifests are read. The listing benchmark then walks the provider's
// indices, while the import benchmark adds an HD pack entry to the generated package and points it
// at a folder on disk.
void fill_features(int packages, int per_package) {
  NESZeltra::Runtime& rt = NESZeltra::state();
  rt = NESZeltra::Runtime{};
  rt.game_id = "bench";
  rt.rom_crc32 = "00000000";
  rt.loaded = true;
  for (int p = 0; p < packages; ++p) {
    NESZeltra::Package& pkg = rt.packages["pkg" + std::to_string(p)]["1.0"];
    pkg.id = "pkg" + std::to_string(p);
    pkg.version = "1.0";
    pkg.name = pkg.id;
    // Repeats the game id and checksum set on the runtime above, so that the package targets the
    // current game.
    pkg.targets.push_back({"bench", "00000000"});
    for (int f = 0; f < per_package; ++f) {
      NESZeltra::Feature feature;
      feature.id = "f" + std::to_string(f);
      feature.name = feature.id;
      pkg.features.push_back(feature);
    }
  }
  // Comes last, after the packages have been put straight into the runtime's tables.
  NESZeltra::refresh_validation();
}

void BM_ListTenThousandFeatures(benchmark::State& state) {
  fill_features(100, 100);
  const ZeltraLauncherCModProvider& t = *NESZeltra::mod_runtime_launcher_provider();
  ZeltraLauncherCModFeature record;
  for (auto _ : state) {
    const int n = t.feature_count(nullptr);
    for (int i = 0; i < n; ++i) t.feature_get(nullptr, i, &record);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_ListTenThousandFeatures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportLargeMesenFolder(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "bench-mesen-XXXXXX").string();
  const fs::path root = mkdtemp(tmpl.data());
  const fs::path source = root / "download";
  fs::create_directories(source);
  std::ofstream(source / "hires.txt") << "<ver>106\n";
  const std::string block(65536, 'x');
  // 4,095 blocks of 64 KiB plus hires.txt make 4,096 files, one block short of 256 MiB before the
  // few bytes of text.
  for (int i = 0; i < 4095; ++i) {
    std::ofstream out(source / ("t" + std::to_string(i) + ".png"), std::ios::binary);
    out << block;
  }
  // Creates pkg0 with feature f0, the names that the HD pack entry and the import call below must
  // use.
  fill_features(1, 1);
  NESZeltra::Runtime& rt = NESZeltra::state();
  NESZeltra::Package& p = rt.packages["pkg0"]["1.0"];
  NESZeltra::HdPack h;
  h.feature = "f0";
  h.source = "mesen";
  h.resource_id = "pack";
  h.label = "Pack";
  p.hd_packs.push_back(h);
  const ZeltraLauncherCModProvider& t = *NESZeltra::mod_runtime_launcher_provider();
  for (auto _ : state) {
    state.PauseTiming();
    // The root lies inside the temporary directory, so the final remove_all also deletes what the
    // import writes there.
    rt.root = root / ("mods" + std::to_string(state.iterations()));
    state.ResumeTiming();
    if (!t.feature_resource_set_path(nullptr, "pkg0", "f0", "pack", source.c_str()))
      state.SkipWithError(t.error(nullptr));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}
// Fixed at one pass; otherwise the library would choose the number of imports itself.
BENCHMARK(BM_ImportLargeMesenFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
