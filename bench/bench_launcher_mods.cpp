// The Mods page's two views, headless, over a provider of 200 packages and 1,000 features: each frame
// fetches every record, filters and sorts (the features view also looks up sibling features).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Times the package and feature views of the Mods page against an in-memory provider. Catalog
// fills its records once and exposes them through a table of C callbacks, with itself as
// user_data. Page ties a catalog to a model, a theme and a headless ImGui context, and draws one
// view per frame in a window covering the display. The run function builds the page and sets the
// search text outside the timed loop, so an iteration is one whole ImGui frame.
struct Catalog {
  std::vector<ZeltraLauncherCModPackage> packages;
  std::vector<ZeltraLauncherCModFeature> features;
  ZeltraLauncherCModProvider table{};
  Catalog() {
    static const char* const kGroups[] = {"Map", "Display", "Audio", "Advanced", "", "Combat", "Menus"};
    for (int i = 0; i < 200; i++) {
      ZeltraLauncherCModPackage p{};
      snprintf(p.id, sizeof p.id, "pkg.%03d", i);
      // 37 shares no factor with 200, so each number comes up once but out of order (0, 37, 74,
      // ...), which gives sorting real work.
      snprintf(p.name, sizeof p.name, "Package %03d", (i * 37) % 200);
      snprintf(p.version, sizeof p.version, "1.%d", i % 7);
      snprintf(p.author, sizeof p.author, "Author %d and Helper %d", i % 13, i % 5);
      snprintf(p.description, sizeof p.description,
               "A description of package %d that runs long enough to look like a real one, with some words.", i);
      p.removable = 1;
      packages.push_back(p);
      for (int k = 0; k < 5; k++) {
        // Value-initialised, so fields not set below are zero.
        ZeltraLauncherCModFeature f{};
        // Every package has "osd" beside "inputs", so each frame looks the sibling up.
        const std::string id = k == 0 ? "osd" : k == 1 ? "inputs" : "feature-" + std::to_string(k);
        snprintf(f.id, sizeof f.id, "%s", id.c_str());
        snprintf(f.package_id, sizeof f.package_id, "%s", p.id);
        snprintf(f.package_name, sizeof f.package_name, "%s", p.name);
        snprintf(f.name, sizeof f.name, "Feature %d of %03d", k, (i * 53) % 200);
        // The groups rotate with package and feature, and one of the seven is the empty name.
        snprintf(f.group, sizeof f.group, "%s", kGroups[(i + k) % 7]);
        snprintf(f.description, sizeof f.description, "What feature %d of package %d does, in a sentence.", k, i);
        f.enabled = (i + k) % 3 == 0;
        f.maturity = k == 4 ? 1 : 0;
        features.push_back(f);
      }
    }
    // The table points back at this object, so a Catalog must stay where it was built; a copy's
    // table would still refer to the first one.
    table.user_data = this;
    // The callbacks capture nothing, which is what lets a lambda convert to a plain function
    // pointer; they reach the records through user_data instead.
    table.package_count = [](void* u) { return (int)self(u).packages.size(); };
    table.package_get = [](void* u, int i, ZeltraLauncherCModPackage* out) {
      // An index out of range returns 0 and leaves out untouched.
      if (i < 0 || i >= (int)self(u).packages.size()) return 0;
      *out = self(u).packages[i];
      return 1;
    };
    table.version_count = [](void*, const char*) { return 1; };
    table.version_get = [](void*, const char*, int, ZeltraLauncherCModVersion* out) {
      snprintf(out->version, sizeof out->version, "1.0");
      out->selected = 1;
      return 1;
    };
    // select, feature_enable and feature_set_option report success without changing a record, so
    // every frame sees the same data.
    table.select = [](void*, const char*, const char*) { return 1; };
    table.install = [](void*, const char*) { return 0; };
    table.feature_count = [](void* u) { return (int)self(u).features.size(); };
    table.feature_get = [](void* u, int i, ZeltraLauncherCModFeature* out) {
      if (i < 0 || i >= (int)self(u).features.size()) return 0;
      *out = self(u).features[i];
      return 1;
    };
    table.feature_enable = [](void*, const char*, const char*, int) { return 1; };
    table.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    table.package_extension = ".nesmod";
    table.package_filter_label = "NESZeltra mod package (.nesmod)";
  }
  static Catalog& self(void* u) { return *static_cast<Catalog*>(u); }
};

// The catalog is a member, so the table the model points to lives as long as the model. The
// context is created before apply_scale, and the atlas is built before the first frame.
struct Page {
  Catalog catalog;
  LauncherTheme theme;
  std::unique_ptr<LauncherModel> model{new LauncherModel};
  Page() {
    // The model starts from zeroed memory instead of launcher_model_init; just the provider is
    // then set.
    memset(model.get(), 0, sizeof *model);
    model->mod_provider = &catalog.table;
    launcher_theme_for_game(&theme, "nes");
    g_th = &theme;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 880);
    const char* none[4] = {"", "", "", ""};
    apply_scale(&theme, 1.0f, none);
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~Page() {
    ImGui::DestroyContext();
    g_th = nullptr;
  }
  void frame(void (*draw)(LauncherModel*, const LauncherTheme*)) {
    // No platform backend sets the time step, and ImGui needs a positive one.
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 880));
    ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
    draw(model.get(), &theme);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
};

void run(benchmark::State& state, void (*draw)(LauncherModel*, const LauncherTheme*), const char* search) {
  Page page;
  // snprintf cuts the text to the size of the model's field and always terminates it.
  snprintf(page.model->mod_search, sizeof page.model->mod_search, "%s", search);
  for (auto _ : state) page.frame(draw);
}

void BM_ModPackagesFrame(benchmark::State& state) { run(state, draw_mod_packages, ""); }
// Written in capitals where the records say "Author 7", the author of the 15 packages whose index
// leaves 7 when divided by 13.
void BM_ModPackagesFrameSearch(benchmark::State& state) { run(state, draw_mod_packages, "AUTHOR 7"); }
void BM_ModFeaturesFrame(benchmark::State& state) { run(state, draw_mod_features, ""); }
// Appears, but for case, in the names "Feature 3 of ...", one feature of each package and so 200
// of the 1,000.
void BM_ModFeaturesFrameSearch(benchmark::State& state) { run(state, draw_mod_features, "feature 3"); }
BENCHMARK(BM_ModPackagesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModPackagesFrameSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModFeaturesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModFeaturesFrameSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
