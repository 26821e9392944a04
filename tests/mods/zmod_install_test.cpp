// ".zmod" installation from archives made by Info-ZIP's zip and Python's zipfile: the refusals
// with their texts, publishing, selection of the new version, and no staging folder left behind.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <unistd.h>

#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;

// Body for manifest() with one feature and nothing optional, the least that gives an installable
// package. It also fixes the feature count of 1 checked after the first install.
const char kFeature[] = "[[feature]]\nid = \"core\"\nname = \"Core\"\n";

class ZmodInstall : public ZmodRoot {
 protected:
  // The base SetUp has to run first because open() needs its context, root and image hash. Without
  // open() every install would be refused without a text, as the end of the refusal test shows.
  void SetUp() override {
    ZmodRoot::SetUp();
    ASSERT_TRUE(open()) << error();
  }

  // A folder with a manifest and a nested file, zipped by `zip -r` into `name`.
  std::string zip_package(const std::string& name, const std::string& id, const std::string& version,
                          const std::string& extra_args = "") {
    // The source folder carries the archive's name, so two packages in one test stay apart and a
    // test can find the folder again, as the diff against "src-a.zmod" does.
    const std::string src = scratch.file("src-" + name);
    fs::create_directories(src + "/data");
    testutil::write_file(src + "/manifest.toml", manifest(id, version, rom_sha, kFeature));
    // The prefix is 12 bytes and the version "1" adds one, which gives the 13 bytes that the tests
    // expect of the installed file.
    testutil::write_file(src + "/data/level.bin", std::string("level bytes ") + version);
    const std::string out = scratch.file(name);
    // Zipping "." from inside the folder puts manifest.toml at the archive's root, where the
    // installer looks for it. The check is EXPECT because gtest's ASSERT macros return without a
    // value and cannot be used in a function that returns a string.
    EXPECT_EQ(std::system(("cd '" + src + "' && zip -q -X -r " + extra_args + " '" + out + "' .").c_str()), 0);
    return out;
  }

  // An archive written by Python's zipfile from (name, text) pairs; stored when `stored`.
  std::string python_zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                         bool stored = false) {
    // The stored mode keeps a file's bytes unchanged inside the archive, so a test can find and
    // alter them there. The archive path reaches the script as sys.argv[1].
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w'," +
                         std::string(stored ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") + ")\n";
    for (const auto& [n, text] : files) {
      // The script grows with each pass, so its length gives every input of one archive its own
      // file name. A later call may reuse a name, but by then the earlier archive is already
      // written.
      const std::string file = scratch.file("py-" + std::to_string(script.size()));
      testutil::write_file(file, text);
      script += "z.write('" + file + "', '" + n + "')\n";
    }
    script += "z.close()\n";
    const std::string py = scratch.file(name + ".py");
    testutil::write_file(py, script);
    const std::string out = scratch.file(name);
    EXPECT_EQ(std::system(("python3 '" + py + "' '" + out + "'").c_str()), 0);
    return out;
  }

  // Names of the ".staging-" entries directly under the root. An empty result after an install,
  // refused or not, means that it cleaned up after itself. The iterator throws if the root does
  // not exist.
  std::vector<std::string> staging_left() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind(".staging-", 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }

  int install(const std::string& path) { return zmod_install(ctx, path.c_str()); }
};

// Version 1 comes from zip and version 2 from zipfile, so both writers' formats go through the
// same path and the second install has an older version to take over from.
TEST_F(ZmodInstall, ArchivesFromZipAndZipfileArePublishedAndSelected) {
  const std::string a = zip_package("a.zmod", "pkg", "1");
  ASSERT_EQ(install(a), 1) << error();
  EXPECT_EQ(error(), "");
  const std::string dir = root + "/packages/pkg/1";
  EXPECT_EQ(testutil::read_file(dir + "/data/level.bin").size(), 13u);
  // diff prints nothing for equal trees, so the output is the echoed word alone. Any changed, lost
  // or extra file adds a line or stops the echo.
  EXPECT_EQ(testutil::run_capture("cd '" + scratch.file("src-a.zmod") + "' && diff -r . '" + dir + "' && echo same"),
            "same");
  EXPECT_EQ(rt().selection.at("pkg").version, "1");
  EXPECT_EQ(zmod_feature_count(ctx), 1u);

  // zipfile writes no entries for "sub" and "sub/deep" here, so the installer has to create parent
  // folders from the file's path alone.
  const std::string b =
      python_zip("b.zmod", {{"manifest.toml", manifest("pkg", "2", rom_sha, kFeature)}, {"sub/deep/file.txt", "deep"}});
  ASSERT_EQ(install(b), 1) << error();
  EXPECT_EQ(rt().selection.at("pkg").version, "2") << "the new version becomes the selected one";
  // The older version stays in the catalog beside the new one; installing adds and does not
  // replace.
  EXPECT_EQ(rt().packages.at("pkg").size(), 2u);
  EXPECT_EQ(testutil::read_file(root + "/packages/pkg/2/sub/deep/file.txt").size(), 4u);
  EXPECT_TRUE(staging_left().empty());
  EXPECT_FALSE(fs::exists(root + "/state.toml")) << "nothing is written until a commit";
}

TEST_F(ZmodInstall, RefusalsLeaveNoStagingFolder) {
  const std::string good = zip_package("good.zmod", "pkg", "1");
  // A first good install gives the "already installed" case something to collide with, and creates
  // the packages folder that the link is put into later.
  ASSERT_EQ(install(good), 1) << error();

  const std::string empty = scratch.file("empty.zmod");
  testutil::write_file(empty, std::string());
  const std::string upper = scratch.file("pkg.ZMOD");
  const std::string bare = scratch.file(".zmod");
  const std::string other = scratch.file("pkg.zip");
  // The three copies have the content of an archive that installs, so their names alone can cause
  // the refusal: a capital extension, a name that is nothing but the extension, and a different
  // extension.
  for (const std::string& p : {upper, bare, other}) fs::copy_file(good, p);

  const std::string nested =
      python_zip("nested.zmod", {{"inner/manifest.toml", manifest("n", "1", rom_sha, kFeature)}});
  const std::string bad_manifest = python_zip("bad.zmod", {{"manifest.toml", "format_version = 2\n"}});
  // The archive itself is well formed. It is refused for its id "esc", because packages/esc
  // becomes a link before the install.
  const std::string escape_src =
      python_zip("escape.zmod", {{"manifest.toml", manifest("esc", "1", rom_sha, kFeature)}});
  const std::string corrupt = python_zip(
      "corrupt.zmod", {{"manifest.toml", manifest("c", "1", rom_sha, kFeature)}, {"z.bin", "ZZZZZZZZ"}}, true);
  {  // one byte of the stored data changed: the extraction's checksum fails after staging exists
    // The eight capitals occur just in the stored data, since the entry is named in lower case.
    // Changing one byte keeps all lengths and offsets valid while the recorded CRC still belongs
    // to the old data.
    auto bytes = testutil::read_file(corrupt);
    const std::string needle = "ZZZZZZZZ";
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    *at = 'Y';
    testutil::write_file(corrupt, bytes.data(), bytes.size());
  }
  // packages/esc is a link to a folder outside the root.
  fs::create_directories(scratch.file("outside"));
  fs::create_directory_symlink(scratch.file("outside"), root + "/packages/esc");

  // Every case expects its exact text. The escape case has to stay last, because the null path
  // check below expects its message to be still in place.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {upper, "Zeltra mod archives must use the .zmod extension"},
      {bare, "Zeltra mod archives must use the .zmod extension"},
      {other, "Zeltra mod archives must use the .zmod extension"},
      {scratch.file("missing.zmod"), "cannot open " + scratch.file("missing.zmod")},
      {empty, "not a ZIP archive"},
      {nested, "archive has no root manifest.toml"},
      {bad_manifest, "invalid or unsupported manifest field 'format_version' on line 1"},
      {corrupt, "ZIP entry checksum failed: z.bin"},
      {good, "pkg 1 is already installed"},
      {escape_src, "package destination escapes the catalog"},
  };
  for (const auto& [path, message] : cases) {
    EXPECT_EQ(install(path), 0) << path;
    EXPECT_EQ(error(), message) << path;
    EXPECT_TRUE(staging_left().empty()) << path;
  }
  // The refusal came before anything was written through the link.
  EXPECT_TRUE(fs::is_empty(scratch.file("outside")));
  EXPECT_EQ(testutil::read_file(root + "/packages/pkg/1/data/level.bin").size(), 13u) << "never replaced";

  // Refusals without a text: not loaded, or a null path.
  zmod_context fresh = zmod_create();
  // A context that was never initialized has no catalog to install into.
  EXPECT_EQ(zmod_install(fresh, good.c_str()), 0);
  EXPECT_STREQ(zmod_error(fresh), "");
  zmod_destroy(fresh);
  // A null path returns 0 and leaves the error text of the previous call, here that of the last
  // table row.
  EXPECT_EQ(zmod_install(ctx, nullptr), 0);
  EXPECT_EQ(error(), "package destination escapes the catalog");
  EXPECT_EQ(zmod_install(nullptr, good.c_str()), 0);
}

// The limit is inclusive: 256 * 1024 * 1024 = 268435456 bytes pass the length check and one byte
// more does not.
TEST_F(ZmodInstall, LengthLimitOn256MiB) {
  // Sparse files: the length check comes before any byte is read.
  const std::string exact = scratch.file("exact.zmod");
  const std::string over = scratch.file("over.zmod");
  for (const auto& [path, size] : {std::pair{exact, 268435456LL}, {over, 268435457LL}}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  EXPECT_EQ(install(over), 0);
  EXPECT_EQ(error(), "archive is too large");
  // The file of the exact size holds nothing but zeros, so it gets past the length check and then
  // fails as a ZIP archive. Either wording of that failure is accepted below.
  EXPECT_EQ(install(exact), 0);
  EXPECT_NE(error(), "archive is too large") << "exactly 256 MiB passes the length check";
  EXPECT_EQ(error().rfind("ZIP", 0) == 0 || error() == "not a ZIP archive", true) << error();
  EXPECT_TRUE(staging_left().empty());
}

}  // namespace
