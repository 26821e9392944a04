// Opening a large mod catalog and committing it: 1,000 packages of 3 versions each, with a
// state.toml that matches the catalog (written by a first commit).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/nes_runtime.h"
#include "util/zeltra_digest.h"

namespace {

namespace fs = std::filesystem;

// Builds a mod catalog in a temporary directory and times opening and committing it. The
// constructor writes the cartridge image and the manifests, opens the catalog, edits the selection
// and commits once. Both benchmarks share one instance through catalog(), and the runtime they
// drive is the global NESZeltra::state(). The destructor deletes the directory tree.
struct Catalog {
  std::string root;
  std::string image;
  std::string crc;

  Catalog() {
    // mkdtemp replaces the X's in place, so it needs a writable string, not a literal.
    std::string tmpl = (fs::temp_directory_path() / "bench-mods-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    std::string rom = "NES\x1a" + std::string(12, '\0');
    for (int i = 0; i < 40960; ++i) rom.push_back(char(i * 7));
    image = root + "/game.nes";
    std::ofstream(image, std::ios::binary) << rom;
    char hex[9];
    // The checksum skips the 16 header bytes (4 of signature, 12 zeros) and covers the 40,960 that
    // follow. Eight hex digits and the terminator exactly fill hex.
    std::snprintf(hex, sizeof hex, "%08x", crc32_compute(rom.data() + 16, rom.size() - 16));
    crc = hex;
    for (int p = 0; p < 1000; ++p) {
      char id[16];
      std::snprintf(id, sizeof id, "pkg%04d", p);
      // Registered once per package under the name that all three of its manifests give their
      // plugin, such as bench.pkg0010.
      nes_mod_register_activation_plugin((std::string("bench.") + id).c_str(), [] {});
      for (const char* version : {"1.0", "1.1", "1.2"}) {
        const fs::path dir = fs::path(root) / "packages" / id / version;
        fs::create_directories(dir);
        std::ofstream(dir / "manifest.toml")
            << "format_version = 1\nid = \"" << id << "\"\nversion = \"" << version << "\"\nname = \"Package " << id
            << "\"\nauthor = \"bench\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\nrom_crc32 = \"" << crc
            << "\"\n\n[[feature]]\nid = \"main\"\nname = \"Main\"\ndefault_enabled = true\n"
            << "\n[[feature]]\nid = \"extra\"\nname = \"Extra\"\nrequires = [\"" << id << "/main\"]\n"
            << "\n[[plugin]]\nfeature = \"extra\"\nid = \"bench." << id << "\"\n"
            << "\n[[option]]\nfeature = \"extra\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\n"
            << "min = 0\nmax = 10\ndefault = 3\n";
      }
    }
    // Every tenth package with its plugin feature on, so commit resolves plugins.
    open();
    for (int p = 0; p < 1000; p += 10) {
      char id[16];
      std::snprintf(id, sizeof id, "pkg%04d", p);
      NESZeltra::FeatureSelection& f = NESZeltra::state().selection[id].features["extra"];
      f.enabled = true;
      f.enabled_set = true;
      // Within the manifest's range of 0 to 10 and different from its default of 3.
      f.values["level"] = "5";
    }
    commit();
  }
  ~Catalog() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void open() {
    if (!nes_mod_runtime_initialize_c(root.c_str(), "gravenhall-usa", crc.c_str())) std::abort();
  }
  void commit() {
    if (!nes_mod_runtime_commit_c(image.c_str())) std::abort();
  }
};

// Built on the first call, which both benchmarks make before their timed loop, so writing the
// 3,000 manifests is never timed.
Catalog& catalog() {
  static Catalog c;
  return c;
}

void BM_InitializeCatalog(benchmark::State& state) {
  Catalog& c = catalog();
  for (auto _ : state) c.open();
  // Counts package ids, not versions: the map is keyed by id first, then by version.
  state.counters["packages"] = double(NESZeltra::state().packages.size());
}

void BM_Commit(benchmark::State& state) {
  Catalog& c = catalog();
  // Reopening starts the commits from a freshly loaded catalog, whichever benchmark ran before.
  c.open();
  for (auto _ : state) c.commit();
  state.counters["plugins"] = double(NESZeltra::state().plan.plugins.size());
}

BENCHMARK(BM_InitializeCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond);

}  // namespace
