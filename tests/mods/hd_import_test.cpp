// Mesen HD pack downloads (written by tests/mods/tools/mesen_fixtures.py with zipfile) chosen
// through the launcher's path edit: discovery, nesting, budgets, the imports layout and the cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mods/zeltra_launcher_cmod.h"
#include "mods_fixture.h"

namespace {

using namespace modtest;
namespace fs = std::filesystem;

// Drives the imports through the launcher's function table, as the launcher would, then compares
// what it reports with the runtime's selection, its import records and the files on disk. The
// downloads are made once for the whole suite, while each test gets its own catalog and mods root.
class HdImport : public ::testing::Test {
 protected:
  // The downloads are shared by all tests here, so a test that renames one has to put it back
  // before it ends.
  static void SetUpTestSuite() {
    fixtures_ = new testutil::ScratchDir;
    ASSERT_EQ(
        std::system(
            ("python3 '" CYC_TEST_SOURCE_DIR "/mods/tools/mesen_fixtures.py' '" + fixtures_->path() + "'").c_str()),
        0);
  }
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }
  // The catalog gets one package with one feature and one pack resource. The ids pkg, hd and pack
  // are the ones the helpers below pass, so they must change together.
  void SetUp() override {
    c.rt.root = root.path();
    NESZeltra::Package& p = c.package("pkg");
    c.feature("pkg", "hd");
    NESZeltra::HdPack h;
    h.feature = "hd";
    h.source = "mesen";
    h.resource_id = "pack";
    // The label comes back as the prefix of the launcher's error text, as in "HD pack: cannot open
    // ...", while the status text carries no prefix.
    h.label = "HD pack";
    p.hd_packs.push_back(h);
  }
  static std::string fixture(const std::string& name) { return fixtures_->file(name); }
  const ZeltraLauncherCModProvider& t() { return *NESZeltra::mod_runtime_launcher_provider(); }
  // Returns 1 when the pack was imported and 0 when it was refused. Success also records the
  // import's digest in the selection.
  int choose(const std::string& path) {
    return t().feature_resource_set_path(nullptr, "pkg", "hd", "pack", path.c_str());
  }
  std::string status() {
    ZeltraLauncherCModResource r{};
    EXPECT_EQ(t().feature_resource_get(nullptr, "pkg", "hd", 0, &r), 1);
    return r.status;
  }
  // The error_code form makes a missing imports folder an empty list instead of an exception.
  // Sorting is needed because directory order is unspecified.
  std::vector<std::string> imports() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root.path() + "/imports", ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Twenty times "ab" gives the 40 digits of a SHA-1. It has to equal the supported ROM that the
  // generated packs declare.
  static std::string rom() {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "ab";
    return s;
  }
  // The subscript adds an empty entry when nothing was imported, so tests that expect no import
  // use count() and don't call this first.
  std::string digest() { return c.rt.selection["pkg"].imported["pack"]; }

  static testutil::ScratchDir* fixtures_;
  CatalogBuilder c;
  ModsRoot root;
};

testutil::ScratchDir* HdImport::fixtures_ = nullptr;

TEST_F(HdImport, DownloadsThatImport) {
  // Zips, a plain folder and the hires.txt inside that folder must all end in the same layout,
  // with hires.txt directly under pack.
  for (const char* name : {"flat.zip", "rooted.zip", "three.zip", "inner.zip", "folder", "folder/hires.txt"}) {
    SCOPED_TRACE(name);
    // Drops the previous row's digest, so that the one checked below can only come from this
    // choice.
    c.rt.selection["pkg"].imported.clear();
    ASSERT_EQ(choose(fixture(name)), 1) << t().error(nullptr);
    EXPECT_EQ(status(), "Imported and ready");
    ASSERT_TRUE(NESZeltra::lower_hex(digest(), 40)) << digest();
    const std::string pack = root.path() + "/imports/" + digest() + "/pack";
    EXPECT_TRUE(fs::is_regular_file(pack + "/hires.txt"));
    EXPECT_TRUE(fs::is_regular_file(pack + "/tiles/a.png"));
    // Checked before the subscript below, which would itself create a missing record.
    ASSERT_EQ(c.rt.imported_hd_packs.count(NESZeltra::external_rom_key("pkg", "hd", "pack")), 1u);
    EXPECT_EQ(c.rt.imported_hd_packs[NESZeltra::external_rom_key("pkg", "hd", "pack")].supported_roms,
              std::vector<std::string>{rom()});
  }
  // rfind with position 0 is a starts-with test: no working folder may remain beside the finished
  // imports.
  for (const std::string& e : imports()) EXPECT_NE(e.rfind(".importing-", 0), 0u) << e;
}

TEST_F(HdImport, NoticesAndTheImportsLayout) {
  ASSERT_EQ(choose(fixture("flat.zip")), 1) << t().error(nullptr);
  const std::string d = digest();
  EXPECT_EQ(imports(), std::vector<std::string>{d});
  // The import folder of a zip is named by the SHA-1 of the zip file itself; cut drops the file
  // name after the 40 digits.
  EXPECT_EQ(d, testutil::run_capture("sha1sum '" + fixture("flat.zip") + "' | cut -c1-40"));
  std::vector<std::string> notices;
  for (const auto& e : fs::directory_iterator(root.path() + "/imports/" + d + "/notices"))
    notices.push_back(e.path().filename());
  std::sort(notices.begin(), notices.end());
  // A notice is stored with a number before its name, here 0 and 1.
  EXPECT_EQ(notices, (std::vector<std::string>{"0-notes.txt", "1-readme.txt"}));
  // This reference points into the map that is cleared further down, so it must not be used after
  // that.
  const auto& rec = c.rt.imported_hd_packs[NESZeltra::external_rom_key("pkg", "hd", "pack")];
  EXPECT_EQ(rec.supported_roms, std::vector<std::string>{rom()});

  // The folder and its hires.txt give one digest and so one import.
  ASSERT_EQ(choose(fixture("folder")), 1);
  const std::string folder_digest = digest();
  ASSERT_EQ(choose(fixture("folder/hires.txt")), 1);
  EXPECT_EQ(digest(), folder_digest);
  // Three choices so far, but two imports: one for flat.zip and one shared by the folder and its
  // hires.txt.
  EXPECT_EQ(imports().size(), 2u);

  // Chosen again after a restart: the recorded import is found, nothing copied.
  const auto stamp = fs::last_write_time(root.path() + "/imports/" + d);
  c.rt.resource_cache.clear();
  c.rt.imported_hd_packs.clear();
  // Path and digest in the selection are all that is carried over the pretended restart; the cache
  // and the import records have to be rebuilt from them.
  c.rt.selection["pkg"].paths["pack"] = fixture("flat.zip");
  c.rt.selection["pkg"].imported["pack"] = d;
  // The download itself is not needed any more.
  fs::rename(fixture("flat.zip"), fixture("flat.moved"));
  EXPECT_EQ(status(), "Imported and ready");
  fs::rename(fixture("flat.moved"), fixture("flat.zip"));
  // Adding or removing an entry changes a directory's time, so an equal stamp shows the import
  // folder was not filled again.
  EXPECT_EQ(fs::last_write_time(root.path() + "/imports/" + d), stamp);
  EXPECT_EQ(imports().size(), 2u);
}

TEST_F(HdImport, DownloadsThatAreRefused) {
  testutil::ScratchDir linked;
  fs::create_directories(linked.path() + "/p");
  testutil::write_file(linked.path() + "/p/hires.txt", "<ver>1\n");
  // The link leads out of the pack folder, so following it would bring in a file that is not part
  // of the pack.
  fs::create_symlink("/etc/hostname", linked.path() + "/p/escape.png");
  // A named pipe is looked at, never waited on; the alarm ends a run that would wait.
  const std::string pipe = linked.file("pack.zip");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::alarm(20);
  struct Case {
    std::string path;
    std::string status;
  };
  // The rows cover archives with wrong contents, a folder with a link, a directory that is no
  // pack, an empty path, and two special files. The special files must fail at opening, with the
  // path in the message.
  const Case cases[] = {
      {fixture("two.zip"), "Download contains multiple HD packs; select the desired inner pack ZIP"},
      {fixture("deeper.zip"), "Download contains multiple HD packs; select the desired inner pack ZIP"},
      {fixture("four.zip"), "Mesen download has too many nested ZIP levels"},
      {fixture("many.zip"), "Nested Mesen download exceeds the total size/file limit"},
      {fixture("nover.zip"), "Selected download is not a Mesen HD pack"},
      {fixture("twopatch.zip"), "The Mesen pack must declare one valid IPS patch"},
      {linked.path() + "/p", "Mesen pack has links, unsupported files or too many directory entries"},
      {"/", "Select one Mesen pack download"},
      {"", "Choose your original Mesen pack download"},
      {pipe, "cannot open " + pipe},
      {"/dev/zero", "cannot open /dev/zero"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(choose(k.path), 0);
    EXPECT_EQ(status(), k.status);
    // For the empty path only the return value and the status are checked, not the error text.
    if (!k.path.empty()) {
      EXPECT_EQ(std::string(t().error(nullptr)), std::string("HD pack: ") + k.status);
    }
    // count() rather than digest(), which would insert the entry whose absence is being tested.
    EXPECT_EQ(c.rt.selection["pkg"].imported.count("pack"), 0u);
    EXPECT_EQ(c.rt.imported_hd_packs.size(), 0u);
    for (const std::string& e : imports()) EXPECT_NE(e.rfind(".importing-", 0), 0u) << e;
  }
  // Stronger than the check in the loop: no finished digest folder may exist either. An imports
  // folder that was never created also passes.
  EXPECT_TRUE(imports().empty()) << "no failure publishes anything";
  ::alarm(0);
}

// Switching on checks the pack afresh: an import deleted since the launcher's last look is not
// taken from the cached "Imported and ready".
TEST_F(HdImport, SwitchingOnChecksTheImportAgain) {
  const std::string download = fixture("inner.zip"), moved = fixture("inner.moved");
  ASSERT_EQ(choose(download), 1) << t().error(nullptr);
  EXPECT_EQ(status(), "Imported and ready");
  fs::remove_all(root.path() + "/imports/" + digest());
  // With the import deleted and the download moved away, a fresh check has nothing to fall back on
  // and must fail. Were the download still there, it could simply be imported again.
  fs::rename(download, moved);
  EXPECT_EQ(status(), "Imported and ready") << "the query answers from the cache";
  // Switching on the single feature and switching on the whole package are separate launcher
  // calls, and both have to make the fresh check.
  for (const bool whole_package : {false, true}) {
    SCOPED_TRACE(whole_package);
    EXPECT_EQ(whole_package ? t().enable(nullptr, "pkg", 1) : t().feature_enable(nullptr, "pkg", "hd", 1), 0);
    EXPECT_EQ(std::string(t().error(nullptr)), "HD pack: cannot open " + download);
    // A failed switch-on must leave the feature off, not merely return 0.
    EXPECT_FALSE(c.rt.selection["pkg"].features["hd"].enabled);
  }
  // With the download back, switching on imports it again.
  fs::rename(moved, download);
  EXPECT_EQ(t().feature_enable(nullptr, "pkg", "hd", 1), 1) << t().error(nullptr);
  EXPECT_TRUE(fs::is_regular_file(root.path() + "/imports/" + digest() + "/pack/hires.txt"));
}

// A digest folder that lost its files does not block choosing the same download again: it is set
// aside and the import runs anew, leaving only the fresh copy.
TEST_F(HdImport, DamagedImportIsReplaced) {
  ASSERT_EQ(choose(fixture("flat.zip")), 1) << t().error(nullptr);
  const std::string d = digest(), pack = root.path() + "/imports/" + d + "/pack";
  // The kinds of damage run one after another on the same import. Each round ends with a repaired
  // pack, which is the starting point of the next.
  for (const char* damage : {"hires.txt missing", "hires.txt a pipe", "digest a file"}) {
    SCOPED_TRACE(damage);
    ::alarm(20);
    // Made a std::string so that the comparisons below look at the text and not at pointers.
    const std::string what = damage;
    if (what == "digest a file") {
      // The directory has to go first, since a plain file cannot be written under a name that a
      // directory holds.
      fs::remove_all(root.path() + "/imports/" + d);
      testutil::write_file(root.path() + "/imports/" + d, "junk");
    } else {
      fs::remove(pack + "/hires.txt");
      // mkfifo fails on an existing name, hence the removal before it. Opening a pipe without a
      // writer would block, and the alarm then ends the run.
      if (what == "hires.txt a pipe") ASSERT_EQ(::mkfifo((pack + "/hires.txt").c_str(), 0600), 0);
    }
    ASSERT_EQ(choose(fixture("flat.zip")), 1) << t().error(nullptr);
    EXPECT_EQ(status(), "Imported and ready");
    EXPECT_EQ(digest(), d);
    EXPECT_TRUE(fs::is_regular_file(pack + "/hires.txt"));
    EXPECT_TRUE(fs::is_regular_file(pack + "/tiles/a.png"));
    EXPECT_EQ(imports(), std::vector<std::string>{d}) << "nothing set aside is left";
    ::alarm(0);
  }
}

TEST_F(HdImport, PatchRulesAndLock) {
  ASSERT_EQ(choose(fixture("patch.zip")), 1) << t().error(nullptr);
  const auto& rec = c.rt.imported_hd_packs[NESZeltra::external_rom_key("pkg", "hd", "pack")];
  EXPECT_EQ(rec.patch_file, "a.ips");
  EXPECT_EQ(rec.patch_sha1.size(), 40u);
  EXPECT_EQ(rec.patch_sha1.substr(0, 4), "abab") << "the digest is turned to lower case";
  // Changes the catalog entry after the first import, so the same resource now demands a patch and
  // inner.zip, which imports in other tests, is refused.
  c.rt.packages["pkg"]["1.0"].hd_packs[0].require_patch = true;
  EXPECT_EQ(choose(fixture("inner.zip")), 0);
  EXPECT_EQ(status(), "The selected Mesen pack is missing its required IPS patch");
  // The import of patch.zip had been recorded before, so this shows that a refused choice also
  // clears the earlier one.
  EXPECT_EQ(c.rt.selection["pkg"].imported.count("pack"), 0u);
  // Once the feature is locked, even patch.zip, accepted at the start of this test, is turned down
  // with the advice to restart.
  nes_mod_lock_feature("pkg", "hd");
  EXPECT_EQ(choose(fixture("patch.zip")), 0);
  EXPECT_STREQ(t().error(nullptr), "Choose the HD pack in the launcher, then restart the game.");
}

// The snapshot's two checks of the game image against a Mesen pack: the supported ROM list
// (without a patch) and the patch's original-ROM digest, both against sha1sum of the image file.
TEST_F(HdImport, SnapshotChecksTheImageAgainstTheMesenPack) {
  testutil::ScratchDir dl;
  // Writes an 80-byte image: a 16-byte iNES header (4 bytes of magic and 12 zeros) and 64 fill
  // bytes. The two images differ only in the fill, which is enough to give them different digests.
  const auto image = [&](const std::string& name, char fill) {
    const std::string path = dl.file(name);
    testutil::write_file(path, "NES\x1a" + std::string(12, '\0') + std::string(64, fill));
    return path;
  };
  const std::string good = image("good.nes", 'g'), other = image("other.nes", 'o');
  const std::string sha = testutil::run_capture("sha1sum '" + good + "' | cut -c1-40");
  ASSERT_EQ(sha.size(), 40u);
  // Each pack names the digest of good.nes in one place only, as a supported ROM or as the patch's
  // original, so each row exercises one check.
  const struct {
    const char* what;
    std::string hires;
    const char* refusal;
  } rows[] = {
      {"supported ROM", "<ver>106\n<supportedRom>" + sha + "\n",
       "The selected Mesen pack does not support this original ROM revision"},
      {"patch digest", "<ver>106\n<patch>a.ips," + sha + "\n",
       "The selected Mesen pack requires a different original ROM revision"},
  };
  NESZeltra::Validation plan;
  // The plan is built by hand with a single entry, which names the HD pack plugin and the package
  // and feature whose pack is to be used.
  plan.plugins.push_back({NESZeltra::kHdPackPlugin, "pkg", "hd", nullptr});
  int n = 0;
  for (const auto& r : rows) {
    // Every row gets its own folder, pack0 and then pack1, so no file of one row ends up in the
    // next.
    const std::string folder = dl.file("pack" + std::to_string(n++));
    fs::create_directories(folder);
    testutil::write_file(folder + "/hires.txt", r.hires);
    // The smallest IPS file: the PATCH header followed directly by the EOF marker, with no changes
    // between. The first row has the file too but does not declare it in hires.txt.
    testutil::write_file(folder + "/a.ips", "PATCHEOF");
    c.rt.selection["pkg"].imported.clear();
    ASSERT_EQ(choose(folder), 1) << r.what << ": " << t().error(nullptr);
    ASSERT_EQ(status(), "Imported and ready") << r.what;
    std::string error;
    EXPECT_TRUE(NESZeltra::snapshot_hd_pack(c.rt, plan, good, error)) << r.what << ": " << error;
    // The source is written as package, version and feature, joined by colons.
    EXPECT_EQ(c.rt.hd_pack_source, "pkg:1.0:hd") << r.what;
    // Two images to refuse: one with another digest, and an empty path, which stands for no image
    // at all.
    for (const std::string& refused : {other, std::string()}) {
      error.clear();
      EXPECT_FALSE(NESZeltra::snapshot_hd_pack(c.rt, plan, refused, error)) << r.what << " " << refused;
      // Only a pack with a patch has a separate message for the empty path. For the supported ROM
      // list, a missing image and a wrong one give the same refusal.
      const std::string want = refused.empty() && std::string(r.what) == "patch digest"
                                   ? "HD overlay requires the verified original iNES image"
                                   : r.refusal;
      EXPECT_EQ(error, want) << r.what << " " << refused;
    }
  }
}

}  // namespace
