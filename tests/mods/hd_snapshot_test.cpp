// The committed HD pack: strict IPS records, the trainer bound, the folder path bound, the pack
// walk's refusals, and an identity that is stable and changes with one byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "mods_fixture.h"

namespace {

using namespace modtest;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds small IPS patches and HD pack folders in a scratch root, then checks what the strict
// patcher and the pack snapshot accept. A helper assembles the patch bytes, and the first test
// runs them against bare buffers without touching the runtime. The remaining tests use a fixture
// that registers one package with one pack, hands a ready-made plan to the snapshot call and reads
// the result back from the runtime record. They change files or package fields between calls, so
// the order of steps inside a test matters.
Bytes ips(std::initializer_list<Bytes> records, const Bytes& tail = {'E', 'O', 'F'}) {
  Bytes out = {'P', 'A', 'T', 'C', 'H'};
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A record is a three-byte offset, a two-byte length and the data, so {0, 0, 16, 0, 2, 0xAA, 0xBB}
// writes two bytes at 16. Length 0 marks a run: {0, 0, 20, 0, 0, 0, 4, 0x55} writes 0x55 four
// times from 20. Offsets count from the start of the file, header included.
TEST(StrictIps, RecordsOutsideTheDataOrMalformedAreRefused) {
  struct Case {
    const char* name;
    Bytes patch;
    bool ok;
  };
  const Case cases[] = {
      {"one record", ips({{0, 0, 16, 0, 2, 0xAA, 0xBB}}), true},
      {"run", ips({{0, 0, 20, 0, 0, 0, 4, 0x55}}), true},
      {"last byte", ips({{0, 0, 31, 0, 1, 0x11}}), true},
      {"EOF with the image length", ips({{0, 0, 16, 0, 1, 1}}, {'E', 'O', 'F', 0, 0, 32}), true},
      {"EOF with another length", ips({{0, 0, 16, 0, 1, 1}}, {'E', 'O', 'F', 0, 0, 33}), false},
      {"EOF with two bytes after", ips({{0, 0, 16, 0, 1, 1}}, {'E', 'O', 'F', 0, 0}), false},
      {"header byte", ips({{0, 0, 15, 0, 1, 1}}), false},
      {"past the end", ips({{0, 0, 31, 0, 2, 1, 2}}), false},
      {"run past the end", ips({{0, 0, 30, 0, 0, 0, 3, 9}}), false},
      {"run of count 0", ips({{0, 0, 20, 0, 0, 0, 0, 9}}), false},
      {"no EOF", ips({{0, 0, 16, 0, 1, 1}}, {}), false},
      {"short data", ips({}, {0, 0, 16, 0, 4, 1}), false},
      {"short", Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O'}, false},
      {"no magic", Bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}, false},
  };
  // The image is 32 bytes with data from 16, so offset 15 is refused, and so is a two-byte write
  // at 31, which would end at 33. The size must stay 32 whether or not the patch is taken.
  for (const Case& k : cases) {
    Bytes image(32, 0);
    EXPECT_EQ(NESZeltra::strict_ips_apply(image, 16, k.patch), k.ok) << k.name;
    EXPECT_EQ(image.size(), 32u);
  }
  Bytes image(32, 0);
  // A literal and a run in one patch: the run of two fills 20 and 21, and byte 22 must keep its
  // zero.
  ASSERT_TRUE(NESZeltra::strict_ips_apply(image, 16, ips({{0, 0, 16, 0, 2, 0xAA, 0xBB}, {0, 0, 20, 0, 0, 0, 2, 7}})));
  EXPECT_EQ(image[16], 0xAA);
  EXPECT_EQ(image[17], 0xBB);
  EXPECT_EQ(image[20], 7);
  EXPECT_EQ(image[21], 7);
  EXPECT_EQ(image[22], 0);
  // With a trainer the data starts at 16 + 512 = 528. The offset bytes {0, 2, 0} mean 512, which
  // is inside the file but still before the data.
  Bytes trainer(600, 0);
  EXPECT_FALSE(NESZeltra::strict_ips_apply(trainer, 528, ips({{0, 2, 0, 0, 1, 1}}))) << "the trainer is never patched";
}

class Snapshot : public ::testing::Test {
 protected:
  // The plan is filled by hand, so the tests reach the snapshot without resolving features first.
  // The pack directory is relative to the package directory.
  void SetUp() override {
    c.rt.root = root.path();
    NESZeltra::Package& p = c.package("pkg");
    c.feature("pkg", "hd");
    p.directory = root.package_dir("pkg", "1.0");
    fs::create_directories(p.directory / "pack" / "tiles");
    testutil::write_file((p.directory / "pack" / "hires.txt").string(), "<ver>106\n");
    testutil::write_file((p.directory / "pack" / "tiles" / "a.png").string(), "tile");
    NESZeltra::HdPack h;
    h.feature = "hd";
    h.directory = "pack";
    p.hd_packs.push_back(h);
    plan.plugins.push_back({NESZeltra::kHdPackPlugin, "pkg", "hd", nullptr});
  }
  NESZeltra::Package& pkg() { return c.rt.packages["pkg"]["1.0"]; }
  fs::path pack_dir() { return pkg().directory / "pack"; }
  bool snap(std::string& error, const std::string& image = "") {
    return NESZeltra::snapshot_hd_pack(c.rt, plan, image, error);
  }
  std::string identity() {
    // The 20 bytes are copied with an explicit length because a digest may contain zero bytes. A
    // failed snapshot is reported here, but the test goes on with whatever the record holds.
    std::string error;
    EXPECT_TRUE(snap(error)) << error;
    return std::string(reinterpret_cast<const char*>(c.rt.hd_pack.identity), 20);
  }
  std::string image(size_t size, bool trainer) {
    Bytes b(size, 0);
    std::memcpy(b.data(), "NES\x1A", 4);
    // Bit 0x04 of byte 6 is the iNES flag for a 512-byte trainer between header and data.
    if (trainer) b[6] = 0x04;
    const std::string path = root.file("game.nes");
    testutil::write_file(path, b.data(), b.size());
    return path;
  }
  void patch(const Bytes& bytes) {
    // The patch file lies beside the pack folder, not in it, so it does not count as a pack asset.
    // Calling this again replaces the earlier patch.
    pkg().hd_packs[0].patch = "fix.ips";
    testutil::write_file((pkg().directory / "fix.ips").string(), bytes.data(), bytes.size());
  }

  // Its constructor resets the runtime record, so a test does not inherit packages or a snapshot
  // from the one before.
  CatalogBuilder c;
  ModsRoot root;
  NESZeltra::Validation plan;
};

TEST_F(Snapshot, IdentityIsStableAndChangesWithOneByte) {
  const std::string first = identity();
  EXPECT_EQ(identity(), first);
  EXPECT_EQ(c.rt.hd_pack_source, "pkg:1.0:hd");
  EXPECT_STREQ(c.rt.hd_pack.directory, pack_dir().c_str());
  EXPECT_EQ(c.rt.hd_pack.image_size, 0u);
  EXPECT_EQ(c.rt.hd_pack.patched_image, nullptr);
  // Name and size stay the same and one content byte changes, so an identity made from names and
  // sizes alone would fail here.
  testutil::write_file((pack_dir() / "tiles" / "a.png").string(), "tilf");
  const std::string second = identity();
  EXPECT_NE(second, first);
  c.rt.rom_crc32 = "ffffffff";
  EXPECT_NE(identity(), second) << "the target is part of the identity";
}

TEST_F(Snapshot, TrainerBoundAndPatchedSpans) {
  // The offset bytes {0, 2, 16} mean 2 * 256 + 16 = 528, the first data byte after a trainer. An
  // image of 527 bytes ends before that point.
  patch(ips({{0, 2, 16, 0, 1, 0x42}}));
  std::string error;
  EXPECT_FALSE(snap(error, image(527, true)));
  EXPECT_EQ(error, "The original image has a truncated trainer");
  ASSERT_TRUE(snap(error, image(600, true))) << error;
  // The spans leave out header and trainer: 600 - 528 = 72 bytes. The unpatched span must still
  // show the old byte.
  ASSERT_EQ(c.rt.hd_pack.image_size, 600u - 528u);
  EXPECT_EQ(c.rt.hd_pack.patched_image[0], 0x42) << "data starts at byte 528";
  EXPECT_EQ(c.rt.hd_pack.unpatched_image[0], 0);
  // Offset 20 falls inside the trainer of this image, so the patch is refused. The same patch is
  // valid below for an image without a trainer.
  patch(ips({{0, 0, 20, 0, 1, 0x42}}));
  EXPECT_FALSE(snap(error, image(600, true)));
  EXPECT_EQ(error, "Invalid or incompatible HD pack IPS patch");
  patch(ips({{0, 0, 20, 0, 1, 0x42}}));
  EXPECT_FALSE(snap(error, ""));
  EXPECT_EQ(error, "HD overlay requires the verified original iNES image");
  pkg().hd_packs[0].patched_rom_crc32 = "00000000";
  // Here data starts at 16 and the patch applies, which leaves the declared checksum as the reason
  // for refusal.
  EXPECT_FALSE(snap(error, image(64, false)));
  EXPECT_EQ(error, "HD overlay does not match its declared CRC32");
}

TEST_F(Snapshot, FolderPathBoundAndWalkRefusals) {
  // A pack folder whose absolute path is exactly 511 and then 512 bytes.
  for (const size_t length : {size_t(511), size_t(512)}) {
    std::string dir = root.path();
    while (length - dir.size() > 201) dir += "/" + std::string(200, 'd');
    dir += "/" + std::string(length - dir.size() - 1, length == 511 ? 'e' : 'f');
    ASSERT_EQ(dir.size(), length);
    fs::create_directories(dir);
    testutil::write_file(dir + "/hires.txt", "<ver>1\n");
    pkg().directory = root.path();
    // The snapshot joins package and pack directories, so the package moves to the root and the
    // pack is named relative to it.
    pkg().hd_packs[0].directory = fs::path(dir).lexically_relative(root.path()).string();
    std::string error;
    EXPECT_EQ(snap(error), length == 511) << error;
    if (length == 512) {
      EXPECT_EQ(error, "HD pack directory path is too long for the renderer");
    }
  }
  pkg().directory = root.package_dir("pkg", "1.0");
  pkg().hd_packs[0].directory = "pack";
  // The link points to an ordinary file inside the pack, so it is refused for being a link, not
  // for where it leads.
  fs::create_symlink("hires.txt", pack_dir() / "link");
  std::string error;
  EXPECT_FALSE(snap(error));
  EXPECT_EQ(error, "HD pack assets must be ordinary files and directories");
  // The link must go first, because the depth check below expects the same error text and would
  // otherwise pass for the wrong reason.
  fs::remove(pack_dir() / "link");
  std::string deep = (pack_dir() / "d").string();
  for (int i = 0; i < 9; ++i) deep += "/d";
  fs::create_directories(deep);
  EXPECT_FALSE(snap(error));
  EXPECT_EQ(error, "HD pack assets must be ordinary files and directories") << "a folder nine levels deep";
}

// The walk's bounds: 4,096 entries and 256 MiB of files pass, one entry or one byte more does not.
// The big files are sparse, so no disk is used.
TEST_F(Snapshot, WalkBoundsOfEntriesAndBytes) {
  // hires.txt, tiles/ and tiles/a.png are three entries.
  fs::create_directories(pack_dir() / "many");
  // 4,092 empty files, the folder holding them and the three existing entries make 4,096.
  for (int i = 0; i < 4096 - 4; ++i) testutil::write_file((pack_dir() / "many" / std::to_string(i)).string(), "");
  std::string error;
  EXPECT_TRUE(snap(error)) << "4,096 entries: " << error;
  testutil::write_file((pack_dir() / "many" / "one-more").string(), "");
  EXPECT_FALSE(snap(error)) << "4,097 entries";
  EXPECT_EQ(error, "HD pack assets must be ordinary files and directories");
  // Brings the count back to three, so the byte limit is what the next part meets.
  fs::remove_all(pack_dir() / "many");

  // hires.txt is 9 bytes and a.png 4: the big file brings the total to exactly 256 MiB, then one over.
  const std::string big = (pack_dir() / "big.bin").string();
  for (const off_t extra : {off_t(0), off_t(1)}) {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 268435456 is 256 MiB, and 13 is the 9 + 4 bytes already there. Extending the file sets its
    // length without writing data.
    ASSERT_EQ(::ftruncate(fd, off_t(268435456) - 13 + extra), 0);
    ::close(fd);
    EXPECT_EQ(snap(error), extra == 0) << "256 MiB + " << extra << ": " << error;
    if (extra) {
      EXPECT_EQ(error, "HD pack exceeds package asset limits");
    }
  }
}

}  // namespace
