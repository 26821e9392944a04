// Shared pieces of the generic mod runtime tests: a mods root in a scratch folder, manifests,
// a target image hashed by sha256sum, and a handle that is destroyed with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mods/zmod.h"
#include "mods/zmod_runtime.h"
#include "tests/util/scratch_dir.h"

namespace zmodtest {

namespace fs = std::filesystem;

inline const std::string kGame = "test-game";

// sha256sum of a file: the oracle for every digest the runtime compares against.
inline std::string sha256sum(const std::string& path) {
  const std::string out = testutil::run_capture("sha256sum '" + path + "'");
  return out.substr(0, 64);
}

// A manifest with one target and the given body after it (sections of features and so on).
inline std::string manifest(const std::string& id, const std::string& version, const std::string& rom_sha,
                            const std::string& body) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id +
         "\"\n\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha256 = \"" + rom_sha + "\"\n\n" + body;
}

class ZmodRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.file("mods");
    rom = scratch.file("game.rom");
    ASSERT_TRUE(testutil::write_file(rom, std::string("a game image\n")));
    rom_sha = sha256sum(rom);
    ASSERT_EQ(rom_sha.size(), 64u);
    ctx = zmod_create();
    ASSERT_NE(ctx, nullptr);
  }
  void TearDown() override { zmod_destroy(ctx); }

  // Writes packages/<id>/<version>/manifest.toml (and returns the version folder).
  std::string add_package(const std::string& id, const std::string& version, const std::string& body) {
    const std::string dir = root + "/packages/" + id + "/" + version;
    fs::create_directories(dir);
    testutil::write_file(dir + "/manifest.toml", manifest(id, version, rom_sha, body));
    return dir;
  }

  bool open() { return zmod_initialize(ctx, root.c_str(), kGame.c_str(), rom_sha.c_str()) == 1; }
  ZeltraMod::Runtime& rt() { return *reinterpret_cast<ZeltraMod::Runtime*>(ctx); }
  std::string error() const { return zmod_error(ctx); }

  testutil::ScratchDir scratch;
  std::string root;
  std::string rom;
  std::string rom_sha;
  zmod_context ctx = nullptr;
};

}  // namespace zmodtest
