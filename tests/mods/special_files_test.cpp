// Paths that outside input names, pointing at things that are not regular files: a named pipe,
// a device, a folder where a file is asked for. Every reader refuses them at once with its own
// unreadable-resource text; an alarm ends the test instead of letting it wait on a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include "mods/zeltra_launcher_cmod.h"
#include "mods_fixture.h"

namespace {

using namespace modtest;
namespace fs = std::filesystem;

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(20);
    pipe_ = scratch.file("pipe.nesmod");
    ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
    fs::create_directories(scratch.file("folder.nesmod"));
    fs::create_symlink(pipe_, scratch.file("link.nesmod"));
  }
  void TearDown() override { ::alarm(0); }
  std::vector<std::string> specials() const {
    return {pipe_, scratch.file("folder.nesmod"), scratch.file("link.nesmod"), "/dev/zero", "/dev/null"};
  }
  testutil::ScratchDir scratch;
  std::string pipe_;
};

TEST_F(SpecialFiles, WholeFileReaderRefusesAllButRegularFiles) {
  for (const std::string& path : specials()) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(NESZeltra::read_file(path, bytes, error));
    EXPECT_EQ(error, "cannot open " + path);
    EXPECT_TRUE(bytes.empty());
    std::string text = "x";
    EXPECT_EQ(NESZeltra::read_text_file(path, 1u << 20, text), NESZeltra::ReadStatus::cannot_open);
  }
  // A link to a regular file is still read.
  testutil::write_file(scratch.file("real.bin"), "abc");
  fs::create_symlink(scratch.file("real.bin"), scratch.file("to-real.bin"));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(NESZeltra::read_file(scratch.file("to-real.bin"), bytes, error)) << error;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(SpecialFiles, PickedPackageArchiveAndCommitImage) {
  ModsRoot root;
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  const std::vector<std::string> before = root.entries();
  for (const std::string& path : specials()) {
    if (fs::path(path).extension() != ".nesmod") continue;
    SCOPED_TRACE(path);
    EXPECT_EQ(t.install(nullptr, path.c_str()), 0);
    EXPECT_EQ(std::string(t.error(nullptr)), "cannot open " + path);
    EXPECT_EQ(root.entries(), before) << "no staging folder is made";
    // The commit's cartridge check reads the same way.
    EXPECT_EQ(nes_mod_runtime_commit_c(path.c_str()), 0);
    EXPECT_EQ(std::string(nes_mod_runtime_last_error_c()), "cannot open " + path);
  }
  EXPECT_FALSE(root.has_state());
}

TEST_F(SpecialFiles, OwnerRomAndPackageFile) {
  CatalogBuilder c;
  ModsRoot root;
  NESZeltra::Package& p = c.package("pkg");
  c.feature("pkg", "f");
  NESZeltra::ExternalRom rom;
  rom.feature = "f";
  rom.id = "rom";
  rom.label = "Owner ROM";
  rom.format = "raw";
  rom.size = 16;
  rom.normalized_sha1 = {std::string(40, '0')};
  p.external_roms.push_back(rom);
  for (const std::string& path : specials()) {
    SCOPED_TRACE(path);
    c.rt.selection["pkg"].paths["rom"] = path;
    const NESZeltra::CheckResult r = NESZeltra::verify_external_rom(c.rt, p, p.external_roms[0], true);
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(r.status, "Cannot read selected file");
  }

  // A pipe planted inside a committed package.
  p.directory = root.path();
  ASSERT_EQ(::mkfifo(root.file("patch.ips").c_str(), 0600), 0);
  c.rt.committed = true;
  c.rt.plan.plugins.push_back({"some.plugin", "pkg", "f", nullptr});
  uint8_t* data = nullptr;
  uint32_t size = 7;
  EXPECT_EQ(nes_mod_read_package_file("pkg", "patch.ips", &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(c.rt.last_error, "pkg: cannot read patch.ips");
}

}  // namespace
