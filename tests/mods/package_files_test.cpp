// Package files: the path rules, links refused at every level, and the size limits of the
// whole-file reader and of the plugin entry (sparse files, so no disk is used).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "mods_fixture.h"

namespace {

using namespace NESZeltra;
using modtest::CatalogBuilder;

// Two sets of rules are tested. Paths inside a package part only at "/", so a backslash is refused
// there. Archive names take both "/" and "\" as separators, which is why "a\b" passes and "a\.git"
// fails on its second part.
TEST(PackageFiles, PathRules) {
  for (const char* ok : {"a", "a/b.txt", "dir/sub/file", "a b/c", ".hidden"})
    EXPECT_TRUE(package_relative_path(ok)) << ok;
  for (const char* bad : {"", "../x", "a/../b", "a/./b", ".", "/abs", "C:x", "a\\b", "a/.."})
    EXPECT_FALSE(package_relative_path(bad)) << bad;
  // com10 and lpt0.txt are near misses: the reserved device names tested below carry one digit
  // from 1 to 9.
  for (const char* ok : {"a", "a/b", "a\\b", "x.git", "com10", "lpt0.txt", "my file"})
    EXPECT_TRUE(safe_archive_name(ok)) << ok;
  // One byte over the limit; the last line of the test shows that 512 bytes still pass.
  const std::string long_name(513, 'a');
  // Device names count in any letter case, in any folder and with an extension, as Com1, x/CON and
  // nul.txt show. A space or dot at the end is refused because Windows drops it, so two names
  // could mean one file.
  for (const std::string& bad : {std::string(""),
                                 long_name,
                                 std::string("/a"),
                                 std::string("\\a"),
                                 std::string("c:a"),
                                 std::string("a//b"),
                                 std::string("a/../b"),
                                 std::string("./a"),
                                 std::string(".git/config"),
                                 std::string("a\\.git"),
                                 std::string("a "),
                                 std::string("a."),
                                 std::string("a\x01"),
                                 std::string("a<b"),
                                 std::string("a|b"),
                                 std::string("a?"),
                                 std::string("a*"),
                                 std::string("a\"b"),
                                 std::string("x/CON"),
                                 std::string("nul.txt"),
                                 std::string("Com1"),
                                 std::string("lpt9.log"),
                                 std::string("aux")})
    EXPECT_FALSE(safe_archive_name(bad)) << bad;
  EXPECT_TRUE(safe_archive_name(std::string(512, 'a')));
}

// Sets up one package with a real folder and a plan that names it, which the package file reader
// needs before it hands out anything.
class PackageFileRead : public testing::Test {
 protected:
  void SetUp() override {
    pkg_dir_ = dir_.file("pkg");
    std::filesystem::create_directories(pkg_dir_ + "/sub");
    testutil::write_file(pkg_dir_ + "/sub/patch.ips", "PATCH");
    Package& p = c_.package("pkg");
    p.directory = pkg_dir_;
    // The plan is written by hand instead of coming from validate(), so each test can change just
    // one condition of the reader.
    c_.rt.committed = true;
    c_.rt.plan.plugins = {{"test.f.plugin", "pkg", "f", modtest::nop_plugin}};
  }

  // Reads through the C interface and also tests its contract: on failure both outputs are
  // cleared. On success the blob belongs to the caller, so it is copied into text and then
  // released.
  int read(const char* rel, std::string* text = nullptr) {
    // The pointer and the size start with junk, so a reader that returned 0 without writing them
    // would fail the checks below. The pointer is never followed.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 7;
    const int ok = nes_mod_read_package_file("pkg", rel, &data, &size);
    if (ok && text) text->assign(reinterpret_cast<char*>(data), size);
    if (!ok) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
    }
    nes_mod_runtime_free_blob_c(ok ? data : nullptr);
    return ok;
  }

  testutil::ScratchDir dir_;
  CatalogBuilder c_;
  std::string pkg_dir_;
};

TEST_F(PackageFileRead, ReadsAFileOfTheCommittedPlan) {
  std::string text;
  ASSERT_EQ(read("sub/patch.ips", &text), 1) << nes_mod_runtime_last_error_c();
  EXPECT_EQ(text, "PATCH");
  testutil::write_file(pkg_dir_ + "/empty", "");
  // An empty file is a success with size 0, not a failure. text still held "PATCH", so the
  // comparison below also shows that it was replaced.
  EXPECT_EQ(read("empty", &text), 1);
  EXPECT_EQ(text, "");
  c_.rt.last_error = "earlier";
  c_.rt.plan.plugins[0].package_id = "other";  // no plugin of this package in the plan: no text
  EXPECT_EQ(read("sub/patch.ips"), 0);
  EXPECT_EQ(c_.rt.last_error, "earlier");
  c_.rt.plan.plugins[0].package_id = "pkg";
  // The package now names another target, and the reader refuses it as silently as a package that
  // is absent from the plan.
  c_.package("pkg").targets = {{modtest::kGame, "ffffffff"}};
  EXPECT_EQ(read("sub/patch.ips"), 0);
  EXPECT_EQ(c_.rt.last_error, "earlier");
  uint8_t* data = nullptr;
  // Both output pointers are needed; with either one null the call returns 0.
  EXPECT_EQ(nes_mod_read_package_file("pkg", "x", &data, nullptr), 0);
  EXPECT_EQ(nes_mod_read_package_file("pkg", "x", nullptr, nullptr), 0);
}

// Each row changes the folder and then reads paths[i]. The changes add up from row to row, and the
// last one moves the whole package folder, so it has to stay last.
TEST_F(PackageFileRead, LinksAreRefusedAtEveryLevel) {
  testutil::ScratchDir outside;
  std::filesystem::create_directories(outside.file("sub"));
  testutil::write_file(outside.file("sub/patch.ips"), "OUTSIDE");
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  } rows[] = {
      {"the file", [&] { ::symlink(outside.file("sub/patch.ips").c_str(), (pkg_dir_ + "/link.ips").c_str()); },
       "pkg: Package file is missing or is a link: link.ips"},
      {"a folder on the way", [&] { ::symlink(outside.file("sub").c_str(), (pkg_dir_ + "/linked").c_str()); },
       "pkg: Package file is missing or is a link: linked/patch.ips"},
      {"missing", [] {}, "pkg: Package file is missing or is a link: sub/absent"},
      {"not relative", [] {}, "pkg: Package file path must be relative to its package"},
      {"the version folder",
       [&] {
         // The path of the package still leads to the same files afterwards, so only the link in
         // its place can cause the refusal.
         std::filesystem::rename(pkg_dir_, dir_.file("real"));
         ::symlink(dir_.file("real").c_str(), pkg_dir_.c_str());
       },
       "pkg: Package file root is missing or is a link"},
  };
  // Goes with rows by index. The fourth path leads back to an existing file of this very package,
  // so it is refused for its form and not for being absent.
  const char* paths[] = {"link.ips", "linked/patch.ips", "sub/absent", "../pkg/sub/patch.ips", "sub/patch.ips"};
  for (size_t i = 0; i < std::size(rows); ++i) {
    rows[i].arrange();
    EXPECT_EQ(read(paths[i]), 0) << rows[i].what;
    EXPECT_EQ(c_.rt.last_error, rows[i].error) << rows[i].what;
  }
  fs::path out;
  std::string error;
  // The package folder is still the link made by the last row. The HD pack lookup refuses it too,
  // with a text of its own.
  EXPECT_FALSE(hd_asset_path(c_.package("pkg"), "sub/patch.ips", out, error));
  EXPECT_EQ(error, "HD pack asset root is missing or is a link");
}

// Makes a file of the given length without writing data: the part added by ftruncate reads as
// zeros. O_TRUNC drops earlier content, so one path can be used for several sizes.
void sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST_F(PackageFileRead, SizeLimits) {
  // 67108864 bytes are 64 MiB, the largest file the plugin entry hands out; one byte more fails
  // below.
  sparse(pkg_dir_ + "/exact", 67108864);
  sparse(pkg_dir_ + "/over", 67108865);
  std::string text;
  EXPECT_EQ(read("exact", &text), 1);
  EXPECT_EQ(text.size(), 67108864u);
  EXPECT_EQ(read("over"), 0);
  EXPECT_EQ(c_.rt.last_error, "pkg: cannot read over");
  EXPECT_EQ(read("sub"), 0);  // a folder
  EXPECT_EQ(c_.rt.last_error, "pkg: cannot read sub");

  const std::string big = dir_.file("big");
  // The whole-file reader has its own limit of 256 MiB, again tested at the limit and one byte
  // above it.
  sparse(big, 268435456);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(read_file(big, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), 268435456u);
  bytes = {};
  sparse(big, 268435457);
  EXPECT_FALSE(read_file(big, bytes, error));
  EXPECT_EQ(error, "archive is too large");
  EXPECT_FALSE(read_file(dir_.file("absent"), bytes, error));
  EXPECT_EQ(error, "cannot open " + dir_.file("absent"));
}

}  // namespace
