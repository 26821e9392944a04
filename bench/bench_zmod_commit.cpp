// A commit of the generic mod runtime whose identity covers 4,096 files and 256 MiB: one package
// folder of 4,095 files of 64 KiB and its manifest, padded to 64 KiB by a comment. Dominated by
// hashing every file once.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/zmod.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  std::string dir, root, rom, rom_sha;
  Fixture() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/bench-zmod-XXXXXX";
    dir = ::mkdtemp(tmpl);
    root = dir + "/mods";
    rom = dir + "/game.rom";
    std::ofstream(rom, std::ios::binary) << "bench image";
    uint8_t digest[32];
    const std::string image = "bench image";
    zmod_sha256_bytes(image.data(), image.size(), digest);
    static const char hex[] = "0123456789abcdef";
    // Two lowercase digits per byte, high half first: 0xA7 appends "a7".
    for (uint8_t b : digest) rom_sha += {hex[b >> 4], hex[b & 15]};
    const std::string pkg = root + "/packages/big/1";
    fs::create_directories(pkg);
    std::string manifest =
        "format_version = 1\nid = \"big\"\nversion = \"1\"\nname = \"Big\"\n[[target]]\n"
        "game_id = \"bench\"\nrom_sha256 = \"" +
        rom_sha + "\"\n[[feature]]\nid = \"core\"\nname = \"Core\"\ndefault_enabled = true\n#";
    // The manifest text ends in an opening "#", so the dashes extend a comment. A 300-byte text
    // gets 65235 dashes and a newline, 65536 bytes in all. The text must stay below 65536 bytes,
    // or the unsigned subtraction wraps.
    manifest += std::string(65535 - manifest.size(), '-') + "\n";
    std::ofstream(pkg + "/manifest.toml") << manifest;
    std::vector<char> block(65536);
    for (int i = 0; i < 4095; ++i) {
      // Rewrites one byte in every 64, so neighbouring files differ. The cast keeps the low eight
      // bits, so contents repeat every 256 files: f0 equals f256.
      for (size_t j = 0; j < block.size(); j += 64) block[j] = static_cast<char>(i + j);
      std::ofstream(pkg + "/f" + std::to_string(i), std::ios::binary).write(block.data(), block.size());
    }
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(dir, ec);
  }
};

void BM_CommitIdentity4096Files256MiB(benchmark::State& state) {
  // Built on the first call, outside the timed loop, then shared by all repetitions and removed at
  // program exit.
  static Fixture fx;
  zmod_context ctx = zmod_create();
  if (zmod_initialize(ctx, fx.root.c_str(), "bench", fx.rom_sha.c_str()) != 1) {
    state.SkipWithError(zmod_error(ctx));
    zmod_destroy(ctx);
    return;
  }
  for (auto _ : state) {
    if (zmod_commit(ctx, fx.rom.c_str()) != 1) {
      state.SkipWithError(zmod_error(ctx));
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4095 * 65536);
  zmod_destroy(ctx);
}
BENCHMARK(BM_CommitIdentity4096Files256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

}  // namespace
