// ".nesmod" archives: installs from Info-ZIP's zip and Python's zipfile, hostile archives refused
// with the mods folder unchanged, received bytes with their digest, a killed installer, and the
// exact export bytes checked by unzip, zipfile and a Python writer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "mods/zeltra_launcher_cmod.h"
#include "mods_fixture.h"
#include "util/zeltra_digest.h"

namespace {

using namespace modtest;
namespace fs = std::filesystem;

// Names in byte order, whatever the machine's locale. It shows entries added or removed, not
// changed contents.
std::string listing(const std::string& root) {
  return testutil::run_capture("cd '" + root + "' && find . | LC_ALL=C sort");
}

std::string text_of(const std::string& path) {
  const auto v = testutil::read_file(path);
  return std::string(v.begin(), v.end());
}

// Gives each test its own mods root and a separate scratch folder. Archives are built in the
// scratch folder, so making one does not alter a listing of the root.
class Archive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c(); }

  const ZeltraLauncherCModProvider& t() { return *nes_mod_runtime_launcher_provider_c(); }

  // Python's zipfile over (name, text) pairs; deflated unless `stored`.
  std::string py_zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                     bool stored = false, const std::string& extra = "") {
    // Builds a small script and runs it. Names go into raw Python strings, which keeps a backslash
    // in an entry name as it is; a name holding the quotes themselves would break the script.
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w'," +
                         std::string(stored ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") + ")\n";
    // The content files are reused by the next call. That is fine because each archive is finished
    // before its path is returned.
    int n = 0;
    for (const auto& [entry, text] : files) {
      const std::string file = scratch.file("content-" + std::to_string(n++));
      testutil::write_file(file, text);
      script += "z.write(r'" + file + "', r'''" + entry + "''')\n";
    }
    // `extra` runs while the archive `z` is still open, so a test can add entries that z.write
    // would change; z.write, for one, strips a leading slash from the name.
    script += extra + "z.close()\n";
    const std::string py = scratch.file(name + ".py");
    testutil::write_file(py, script);
    const std::string out = scratch.file(name);
    // EXPECT and not ASSERT, since an ASSERT can only return from a function without a value.
    // After a failure the caller still gets the path.
    EXPECT_EQ(std::system(("python3 '" + py + "' '" + out + "'").c_str()), 0);
    return out;
  }

  // The version goes in as given, so a test can also ask for one such as "../../x".
  std::string good(const std::string& version) { return manifest("pkg", version, feature("f")); }

  ModsRoot root;
  testutil::ScratchDir scratch;
};

// Installing a version selects it: a stored value the new version's option refuses is dropped, as on a
// select.
TEST_F(Archive, InstallDropsAStoredValueTheNewVersionRefuses) {
  const auto option = [](int max) {
    return "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\ndefault = 1\nmin = 0\n"
           "max = " +
           std::to_string(max) + "\nstep = 1\n";
  };
  // The folder is added after SetUp has opened the root, so a second initialize is needed before
  // the provider knows the package.
  root.add("pkg", "1.0", manifest("pkg", "1.0", feature("f") + option(10)));
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  // 9 fits the range 0 to 10 of version 1.0 but not the 0 to 5 of version 2.0.
  ASSERT_EQ(t().feature_set_option(nullptr, "pkg", "f", "n", "9"), 1) << t().error(nullptr);
  const std::string two = py_zip("two.nesmod", {{"manifest.toml", manifest("pkg", "2.0", feature("f") + option(5))}});
  ASSERT_EQ(t().install(nullptr, two.c_str()), 1) << t().error(nullptr);
  EXPECT_EQ(NESZeltra::state().selection.at("pkg").version, "2.0");
  // The value is gone, neither clamped to 5 nor kept for a later return to 1.0.
  EXPECT_EQ(NESZeltra::state().selection.at("pkg").features.at("f").values.count("n"), 0u);
}

TEST_F(Archive, InstallFromZipAndZipfileThenRefuseTheSameVersion) {
  const std::string src = scratch.file("src");
  fs::create_directories(src + "/data");
  testutil::write_file(src + "/manifest.toml", good("1"));
  testutil::write_file(src + "/data/level.bin", "level");
  const std::string a = scratch.file("a.nesmod");
  // Zipping "." from inside the folder puts manifest.toml at the archive's root. With -r, zip also
  // writes an entry for the data folder itself, so folder entries have to be accepted too.
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q -X -r '" + a + "' .").c_str()), 0);
  ASSERT_EQ(t().install(nullptr, a.c_str()), 1) << t().error(nullptr);
  EXPECT_STREQ(t().error(nullptr), "");
  EXPECT_EQ(text_of(root.package_dir("pkg", "1") + "/data/level.bin"), "level");
  EXPECT_EQ(NESZeltra::state().selection.at("pkg").version, "1");

  // zipfile writes no entries for deep/ and deep/x/, so the installer has to create the parent
  // folders of a file by itself.
  const std::string b = py_zip("b.nesmod", {{"manifest.toml", good("2")}, {"deep/x/y.txt", "y"}});
  ASSERT_EQ(t().install(nullptr, b.c_str()), 1) << t().error(nullptr);
  EXPECT_EQ(NESZeltra::state().selection.at("pkg").version, "2");
  EXPECT_EQ(t().version_count(nullptr, "pkg"), 2);

  const std::string before = listing(root.path());
  // The same version with other contents: the refusal must go by id and version, and other.txt
  // must not end up in the installed folder.
  const std::string again = py_zip("again.nesmod", {{"manifest.toml", good("2")}, {"other.txt", "new"}});
  ASSERT_EQ(t().install(nullptr, again.c_str()), 0);
  EXPECT_STREQ(t().error(nullptr), "pkg 2 is already installed");
  EXPECT_EQ(listing(root.path()), before);
}

// Each case differs from an installable archive in one respect. All must return 0, give an error
// text and leave no entry behind, whichever stage refuses them.
TEST_F(Archive, HostileArchivesAreRefusedAndTheFolderIsUnchanged) {
  struct Case {
    const char* name;
    std::string path;
    const char* error;  // a prefix
  };
  std::string many = "for i in range(4097): z.writestr('f%d.txt' % i, '')\n";
  // A stored entry whose declared sizes run past 256 MiB.
  std::string huge_py =
      "import struct\n"
      "n=b'big.bin'\n"
      "lh=struct.pack('<IHHHHHIIIHH',0x04034b50,20,0,0,0,0,0,0x10000001,0x10000001,len(n),0)+n\n"
      "m=b'manifest.toml'\n"
      "cd=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,20,20,0,0,0,0,0,0x10000001,0x10000001,len(n),0,0,0,0,0,0)+n\n"
      "e=struct.pack('<IHHHHIIH',0x06054b50,0,0,1,1,len(cd),len(lh),0)\n"
      "open(sys.argv[1],'wb').write(lh+cd+e)\n";
  // The script writes headers alone, so the archive stays tiny while it claims 0x10000001 =
  // 268435457 bytes, one more than 256 MiB. The refusal has to come from the declared size.
  const std::string huge_script = scratch.file("huge.py");
  testutil::write_file(huge_script, "import sys\n" + huge_py);
  const std::string huge = scratch.file("huge.nesmod");
  ASSERT_EQ(std::system(("python3 '" + huge_script + "' '" + huge + "'").c_str()), 0);
  // A deflate stream that inflates to more than the entry declares.
  const std::string longer =
      py_zip("longer.nesmod", {{"manifest.toml", good("1")}, {"pad.bin", std::string(4000, 'z')}});
  {
    auto bytes = testutil::read_file(longer);
    // Lower the declared size of pad.bin in both headers.
    const std::string name = "pad.bin";
    // Looks for header signatures at each byte offset instead of walking the archive. The name
    // check below then limits the change to the headers of pad.bin.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
      // Little-endian. The cast on the fourth byte keeps the shift by 24 out of the sign bit of an
      // int.
      const uint32_t sig = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24;
      size_t size_at = 0, name_at = 0;
      // The uncompressed size and the name lie at offsets 22 and 30 of a local header, and at 24
      // and 46 of a central one. Both copies are changed so that they still agree.
      if (sig == 0x04034b50) size_at = i + 22, name_at = i + 30;
      if (sig == 0x02014b50) size_at = i + 24, name_at = i + 46;
      // size_at stays 0 when no signature matched; a real one is at least 22. The second test
      // stops the comparison from reading past the end.
      if (!size_at || name_at + name.size() > bytes.size()) continue;
      if (std::memcmp(&bytes[name_at], name.data(), name.size()) != 0) continue;
      // Declares 100 bytes, while the stream still inflates to 4000.
      bytes[size_at] = 100, bytes[size_at + 1] = 0, bytes[size_at + 2] = 0, bytes[size_at + 3] = 0;
    }
    testutil::write_file(longer, bytes.data(), bytes.size());
  }
  // The Unix mode sits in the upper 16 bits of external_attr, and 0o120777 marks a symbolic link
  // whose target is the entry's content.
  const std::string link = py_zip("link.nesmod", {{"manifest.toml", good("1")}}, true,
                                  "i=zipfile.ZipInfo('evil')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                                  "z.writestr(i,'/etc/passwd')\n");
  const std::string upper = py_zip("mod.NESMOD", {{"manifest.toml", good("1")}});
  // The archives are all built while this table is initialised, before the folder's listing is
  // taken.
  const Case cases[] = {
      {"version traversal", py_zip("trav.nesmod", {{"manifest.toml", good("../../x")}}),
       "package destination escapes the catalog"},
      {"version with a slash", py_zip("slash.nesmod", {{"manifest.toml", good("a/b")}}),
       "package destination escapes the catalog"},
      {"dot-dot name", py_zip("dots.nesmod", {{"manifest.toml", good("1")}, {"../out.txt", "x"}}), ""},
      {"absolute name",
       py_zip("abs.nesmod", {{"manifest.toml", good("1")}}, false, "z.writestr('/tmp/abs.txt', 'x')\n"), ""},
      {"backslash name", py_zip("bs.nesmod", {{"manifest.toml", good("1")}, {"..\\out.txt", "x"}}), ""},
      {"link entry", link, ""},
      {"4097 entries", py_zip("many.nesmod", {{"manifest.toml", good("1")}}, true, many), ""},
      {"declared size past 256 MiB", huge, ""},
      {"deflate longer than declared", longer, ""},
      {"no root manifest", py_zip("nested.nesmod", {{"sub/manifest.toml", good("1")}}),
       "archive has no root manifest.toml"},
      {"upper-case extension", upper, "NES mod archives must use the .nesmod extension"},
  };
  const std::string before = listing(root.path());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Cleared for each case, so that the text of the previous refusal cannot pass for this one's.
    NESZeltra::state().last_error.clear();
    EXPECT_EQ(t().install(nullptr, k.path.c_str()), 0);
    EXPECT_STRNE(t().error(nullptr), "");
    // rfind with position 0 is a starts-with test. An empty prefix matches whatever comes, so for
    // those cases the check that some text was given is the one that counts.
    EXPECT_EQ(std::string(t().error(nullptr)).rfind(k.error, 0), 0u) << t().error(nullptr);
    EXPECT_EQ(listing(root.path()), before);
  }
  // The listing covers the inside of the root alone; a version that climbed one level higher would
  // show up here.
  EXPECT_FALSE(fs::exists(fs::path(root.path()).parent_path() / "x"));
}

// The packages folder itself is a link to a place outside the root. Following it would install
// there, so the target folder has to stay empty as well.
TEST_F(Archive, LinkedPackagesFolderIsRefused) {
  testutil::ScratchDir outside;
  // The name must be free before the link can be made; remove_all accepts a folder that does not
  // exist.
  fs::remove_all(root.path() + "/packages");
  fs::create_directory_symlink(outside.path(), root.path() + "/packages");
  const std::string a = py_zip("a.nesmod", {{"manifest.toml", good("1")}});
  EXPECT_EQ(t().install(nullptr, a.c_str()), 0);
  EXPECT_STREQ(t().error(nullptr), "package destination escapes the catalog");
  EXPECT_TRUE(outside.entries().empty());
}

// A package folder that cannot be made (a file holds its name) fails the publishing step with the
// system's reason, and nothing is left behind.
TEST_F(Archive, PackageFolderThatCannotBeMadeFailsToPublish) {
  // Does nothing when the folder is already there, so the test does not depend on whether
  // initialize made it.
  fs::create_directories(root.path() + "/packages");
  testutil::write_file(root.path() + "/packages/pkg", "a file, not a folder");
  const std::string before = listing(root.path());
  const std::string a = py_zip("a.nesmod", {{"manifest.toml", good("1")}});
  EXPECT_EQ(t().install(nullptr, a.c_str()), 0);
  EXPECT_STREQ(t().error(nullptr), "cannot publish installed package: Not a directory");
  // An equal listing also means that the unpacked files waiting to be published were cleared away
  // after the failure.
  EXPECT_EQ(listing(root.path()), before);
}

TEST_F(Archive, InstallLeavesNoTransientEntries) {
  const std::string a = py_zip("a.nesmod", {{"manifest.toml", good("1")}});
  ASSERT_EQ(t().install(nullptr, a.c_str()), 1) << t().error(nullptr);
  for (const auto& e : fs::directory_iterator(root.path())) {
    const std::string n = e.path().filename().string();
    EXPECT_NE(n.rfind(".staging-", 0), 0u) << n;
    EXPECT_NE(n.rfind(".replaced-", 0), 0u) << n;
    EXPECT_NE(n.rfind(".incoming-", 0), 0u) << n;
  }
}

// Unlike an install from a path, this entry point takes bytes and their SHA-256 in hex, reports
// through the caller's buffers and replaces a version that is already there.
TEST_F(Archive, ReceivedBytesNeedTheirDigestAndReplace) {
  const std::string a = py_zip("a.nesmod", {{"manifest.toml", good("1")}, {"v.txt", "one"}});
  const auto bytes = testutil::read_file(a);
  uint8_t digest[32];
  zmod_sha256_compute(bytes.data(), bytes.size(), digest);
  std::string hex = NESZeltra::hex32(digest);
  char id[96], version[32], error[256];
  struct Case {
    const uint8_t* data;
    uint32_t size;
    const char* digest;
    const char* error;
  };
  // As long as a real digest, so the refusal comes from the comparison and not from the length.
  const std::string wrong(64, '0');
  // The first two cases separate the conditions: a null pointer with a size, then good bytes with
  // size 0. Either is enough for the same refusal.
  for (const Case& k :
       {Case{nullptr, 5, hex.c_str(), "nothing was received"},
        Case{bytes.data(), 0, hex.c_str(), "nothing was received"},
        Case{bytes.data(), uint32_t(bytes.size()), "", "refusing to install without a digest to check against"},
        Case{bytes.data(), uint32_t(bytes.size()), wrong.c_str(),
             "the package that arrived is not the one the host sent (digest mismatch); nothing was "
             "installed"}}) {
    EXPECT_EQ(nes_mod_runtime_install_blob_c(k.data, k.size, k.digest, id, sizeof id, version, sizeof version, error,
                                             sizeof error),
              0);
    EXPECT_STREQ(error, k.error);
  }
  // A marker to show that this entry point leaves the shared error text alone, even on success.
  NESZeltra::state().last_error = "untouched";
  // The digest is accepted in upper case too.
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  ASSERT_EQ(nes_mod_runtime_install_blob_c(bytes.data(), uint32_t(bytes.size()), upper.c_str(), id, sizeof id, version,
                                           sizeof version, error, sizeof error),
            1)
      << error;
  EXPECT_STREQ(id, "pkg");
  EXPECT_STREQ(version, "1");
  EXPECT_EQ(NESZeltra::state().last_error, "untouched");
  // The same version again replaces the folder.
  const std::string b = py_zip("b.nesmod", {{"manifest.toml", good("1")}, {"v.txt", "two"}});
  const auto b_bytes = testutil::read_file(b);
  zmod_sha256_compute(b_bytes.data(), b_bytes.size(), digest);
  hex = NESZeltra::hex32(digest);
  ASSERT_EQ(nes_mod_runtime_install_blob_c(b_bytes.data(), uint32_t(b_bytes.size()), hex.c_str(), id, sizeof id,
                                           version, sizeof version, error, sizeof error),
            1)
      << error;
  EXPECT_EQ(text_of(root.package_dir("pkg", "1") + "/v.txt"), "two");
  // Exactly room for "pkg" and its terminator. The same call passes null for the version and error
  // buffers, which must be allowed when their sizes are 0.
  char small[4];
  ASSERT_EQ(nes_mod_runtime_install_blob_c(b_bytes.data(), uint32_t(b_bytes.size()), hex.c_str(), small, sizeof small,
                                           nullptr, 0, nullptr, 0),
            1);
  EXPECT_STREQ(small, "pkg");
  // Replacing a version must leave no dot-named work folder at the top of the root.
  for (const auto& e : fs::directory_iterator(root.path()))
    EXPECT_NE(e.path().filename().string().rfind(".", 0), 0u) << e.path();
}

// Adds export helpers to the archive fixture; the tests place package folders on disk and rescan
// before exporting.
class Export : public Archive {
 protected:
  // Returns a copy of the exported bytes, or an empty vector on refusal, with the text in `error`.
  // digest_size is what the runtime is told, while the real buffer holds 80 bytes, so a test can
  // claim a smaller one without risking an overrun.
  std::vector<uint8_t> exported(const char* id, const char* version, std::string& error, std::string* digest = nullptr,
                                uint32_t digest_size = 65) {
    void* data = nullptr;
    uint32_t size = 0;
    char d[80] = {}, e[256] = {};
    std::vector<uint8_t> out;
    if (nes_mod_runtime_export_package_c(id, version, &data, &size, digest ? d : nullptr, digest_size, e, sizeof e)) {
      out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      // The block belongs to the runtime and goes back through its own free function, after the
      // bytes are copied.
      nes_mod_runtime_free_blob_c(static_cast<uint8_t*>(data));
    }
    error = e;
    if (digest) *digest = d;
    return out;
  }

  // Packages written straight to disk are unknown to the catalog until it is scanned. A failed
  // ASSERT here ends this helper, not the test that called it.
  void rescan() {
    std::string e;
    ASSERT_TRUE(NESZeltra::scan(NESZeltra::state(), e)) << e;
  }
};

TEST_F(Export, TwoFilesMatchAPythonWriterAndPassUnzipAndZipfile) {
  root.add("pkg", "1", good("1"));
  fs::create_directories(root.package_dir("pkg", "1") + "/a");
  // The explicit length is needed because the content begins with a zero byte; as a plain C string
  // it would be empty.
  testutil::write_file(root.package_dir("pkg", "1") + "/a/x.bin", std::string("\x00\x01\x02", 3));
  testutil::write_file(root.package_dir("pkg", "1") + "/b.txt", "bee");
  rescan();
  std::string error, digest;
  const auto bytes = exported("pkg", "1", error, &digest);
  ASSERT_FALSE(bytes.empty()) << error;
  const std::string file = scratch.file("out.zip");
  testutil::write_file(file, bytes.data(), bytes.size());
  EXPECT_EQ(testutil::run_capture("unzip -t '" + file + "' >/dev/null && echo ok"), "ok");
  // testzip gives None when each entry's checksum holds. The set with a single date shows that all
  // entries carry the same zeroed stamp, so file times do not leak into the exported bytes.
  EXPECT_EQ(testutil::run_capture("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                  "print(z.testzip(), [i.filename for i in z.infolist()], "
                                  "set(i.date_time for i in z.infolist()))\" '" +
                                  file + "'"),
            "None ['a/x.bin', 'b.txt', 'manifest.toml'] {(1980, 0, 0, 0, 0, 0)}");
  // An independent writer of the same layout.
  const std::string oracle = testutil::run_capture(
      "python3 -c \"\nimport struct,zlib,sys,os,hashlib\nroot=sys.argv[1]\nfiles=[]\n"
      "for d,_,fs in os.walk(root):\n  for f in fs: files.append(os.path.relpath(os.path.join(d,f),root))\n"
      "files.sort(key=lambda p:p.split('/'))\nout=b''\ncd=b''\n"
      "for n in files:\n  b=open(os.path.join(root,n),'rb').read(); c=zlib.crc32(b); nb=n.encode()\n"
      "  cd+=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,20,20,0,0,0,0,c,len(b),len(b),len(nb),0,0,0,0,0,len(out))+nb\n"
      "  out+=struct.pack('<IHHHHHIIIHH',0x04034b50,20,0,0,0,0,c,len(b),len(b),len(nb),0)+nb+b\n"
      "out+=cd+struct.pack('<IHHHHIIH',0x06054b50,0,0,len(files),len(files),len(cd),len(out),0)\n"
      "print(hashlib.sha256(out).hexdigest(), len(out))\n\" '" +
      root.package_dir("pkg", "1") + "'");
  // The writer sorts by path components, stores the files uncompressed and prints the SHA-256 and
  // length. Equal text therefore means equal bytes, and checks the returned digest at the same
  // time.
  EXPECT_EQ(oracle, digest + " " + std::to_string(bytes.size()));
  // The end record counts two plus the manifest.
  EXPECT_EQ(bytes[bytes.size() - 22 + 8], 3);
  // The end record is the last 22 bytes, as the archive has no comment. Offsets 8 and 10 hold the
  // low bytes of its two entry counts.
  EXPECT_EQ(bytes[bytes.size() - 22 + 10], 3);

  // Export, then install into a fresh root: identical files.
  ModsRoot fresh;
  // Makes the new root the active one, so the install below goes there while the exported package
  // stays in the first root for the comparison.
  ASSERT_EQ(fresh.initialize(), 1);
  uint8_t d[32];
  zmod_sha256_compute(bytes.data(), bytes.size(), d);
  char id[96], ver[32], e[256];
  ASSERT_EQ(nes_mod_runtime_install_blob_c(bytes.data(), uint32_t(bytes.size()), NESZeltra::hex32(d).c_str(), id,
                                           sizeof id, ver, sizeof ver, e, sizeof e),
            1)
      << e;
  // diff prints nothing for identical trees, so "same" is the whole output; any difference would
  // add text or skip the echo.
  EXPECT_EQ(testutil::run_capture("diff -r '" + root.package_dir("pkg", "1") + "' '" + fresh.package_dir("pkg", "1") +
                                  "' && echo same"),
            "same");
}

TEST_F(Export, RefusalsWithTheirTexts) {
  root.add("pkg", "1", good("1"));
  root.add("pkg", "2", good("2"));
  root.add("pkg", "3", good("3"));
  root.add("pkg", "4", good("4"));
  // "aux" is a reserved device name on Windows even with an extension, so it is refused on other
  // systems too.
  testutil::write_file(root.package_dir("pkg", "1") + "/aux.txt", "x");
  fs::create_directories(root.package_dir("pkg", "2") + "/.git");
  testutil::write_file(root.package_dir("pkg", "2") + "/.git/HEAD", "x");
  testutil::ScratchDir outside;
  testutil::write_file(outside.file("secret"), "secret");
  // The link leads to a readable regular file outside the package. Following it would put that
  // file's content into the export.
  fs::create_symlink(outside.file("secret"), root.package_dir("pkg", "3") + "/secret");
  // 4096 files and the manifest make 4097, one too many. Taking away f0 below leaves 4096, which
  // still pack.
  for (int i = 0; i < 4096; ++i) testutil::write_file(root.package_dir("pkg", "4") + "/f" + std::to_string(i), "");
  rescan();
  std::string error;
  struct Case {
    const char* id;
    const char* version;
    const char* error;
  };
  for (const Case& k :
       {Case{"nobody", "1", "not installed: nobody"}, Case{"pkg", "9", "pkg is not installed at version 9"},
        Case{"pkg", "1", "unsafe path in package: aux.txt"}, Case{"pkg", "2", "unsafe path in package: .git/HEAD"},
        Case{"pkg", "3", "Package file is missing or is a link: secret"},
        Case{"pkg", "4", "package has too many files"}}) {
    EXPECT_TRUE(exported(k.id, k.version, error).empty()) << k.version;
    EXPECT_EQ(error, k.error);
  }
  // No rescan follows, so the export has to look at the folder as it is now and not at an earlier
  // list of files.
  fs::remove(root.package_dir("pkg", "4") + "/f0");
  EXPECT_FALSE(exported("pkg", "4", error).empty()) << "4096 files pack: " << error;
  std::string digest;
  fs::remove(root.package_dir("pkg", "3") + "/secret");
  // 64 bytes hold the hex digits but not the terminator, so 65 is the smallest size accepted.
  EXPECT_TRUE(exported("pkg", "3", error, &digest, 64).empty());
  EXPECT_EQ(error, "digest buffer too small");
  EXPECT_FALSE(exported("pkg", "3", error, &digest, 65).empty());
  EXPECT_EQ(digest.size(), 64u);
  // Starts as a non-null value so that the check below proves the pointer is cleared on refusal; a
  // caller that frees it regardless then gets null.
  void* data = reinterpret_cast<void*>(1);
  char e[64];
  EXPECT_EQ(nes_mod_runtime_export_package_c("pkg", nullptr, &data, nullptr, nullptr, 0, e, sizeof e), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_STREQ(e, "bad arguments");
}

// Regular files under a folder, counted while another process may be deleting them.
size_t files_under(const fs::path& folder) {
  size_t n = 0;
  // With an error code, a folder that vanishes during the walk ends the count instead of throwing.
  // The result is then a momentary, possibly low number.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) ++n;
  }
  return n;
}

// A child installing or removing a version is killed once the version's files are half written or
// half deleted, watched from here so that the kill lands inside the operation however loaded the
// machine is. The version's folder under packages/ is then absent or whole, and the catalog opens
// with every version it lists whole.
TEST_F(Archive, KilledInstallerLeavesTheCatalogOpenable) {
  constexpr int kFiles = 600;
  constexpr int kVersions = 6;
  std::vector<std::string> archives;
  for (int v = 0; v < kVersions; ++v) {
    std::vector<std::pair<std::string, std::string>> files = {{"manifest.toml", good(std::to_string(v))}};
    // The version is part of each file name, and each version has the same number of files, so
    // totals can be reckoned as multiples of `whole`.
    for (int i = 0; i < kFiles; ++i) files.push_back({"data/v" + std::to_string(v) + "-" + std::to_string(i), "x"});
    archives.push_back(py_zip("v" + std::to_string(v) + ".nesmod", files, true));
  }
  // 600 data files and the manifest: 601.
  const size_t whole = kFiles + 1;
  int killed = 0;
  // Kills the child once `reached` says so (or it ends by itself); true when it was killed.
  const auto kill_when = [&](const std::function<void()>& work, const std::function<bool(size_t)>& reached) {
    // Empties the stdio buffers before the fork, so the child does not start with a copy of output
    // still waiting to be written.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      work();
      ::_exit(0);
    }
    int status = 0;
    // Polls without sleeping, since the half-way point may last only briefly. If the child ends
    // first, this call collects it and the loop stops with an ordinary exit status.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (reached(files_under(root.path()))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
    }
    // Also false when the child finished between the count and the signal, so a late kill is not
    // counted.
    return WIFSIGNALED(status);
  };
  const auto check = [&](int v, const char* stage) {
    const fs::path folder = root.package_dir("pkg", std::to_string(v));
    // symlink_status does not follow links, so even a dangling link at this name would count as
    // present and fail the file count.
    if (fs::exists(fs::symlink_status(folder))) {
      EXPECT_EQ(files_under(folder), whole) << stage << " " << v;
    }
    // The child changed the disk, not this process's memory, so the catalog is opened again from
    // what the kill left behind.
    ASSERT_EQ(root.initialize(), 1) << stage << " " << v << ": " << nes_mod_runtime_last_error_c();
    for (const auto& [version, package] : NESZeltra::state().packages["pkg"])
      EXPECT_EQ(files_under(package.directory), whole) << stage << " " << v << ": version " << version;
    // The next round counts only its own files.
    for (const auto& e : fs::directory_iterator(root.path()))
      for (const char* transient : {".staging-", ".removing-", ".replaced-", ".incoming-"})
        if (e.path().filename().string().rfind(transient, 0) == 0) fs::remove_all(e.path());
  };
  // Round v starts with v whole versions on disk. An install is interrupted, checked and
  // completed; then a removal likewise; then the version is installed again for the next round.
  for (int v = 0; v < kVersions; ++v) {
    const std::string version = std::to_string(v);
    // In round 2 the kill comes at 601 * 2 + 300 = 1502 files or more. The removal below starts
    // from 1803 and is killed at 1502 or fewer.
    killed += kill_when([&] { t().install(nullptr, archives[size_t(v)].c_str()); },
                        [&](size_t n) { return n >= whole * size_t(v) + whole / 2; });
    check(v, "install");
    // The kill may have landed after the version was in place; a second install would then be
    // refused as already installed.
    if (!NESZeltra::state().packages["pkg"].count(version))
      ASSERT_EQ(t().install(nullptr, archives[size_t(v)].c_str()), 1) << t().error(nullptr);
    // An exact count: leftovers of the interrupted install would push it too high and spoil the
    // thresholds that follow.
    ASSERT_EQ(files_under(root.path()), whole * size_t(v + 1));
    killed += kill_when([&] { t().remove(nullptr, "pkg", version.c_str()); },
                        [&](size_t n) { return n <= whole * size_t(v) + whole / 2; });
    check(v, "remove");
    if (NESZeltra::state().packages["pkg"].count(version)) {
      ASSERT_EQ(t().remove(nullptr, "pkg", version.c_str()), 1) << t().error(nullptr);
    }
    // Keep one whole version beside the next ones.
    ASSERT_EQ(t().install(nullptr, archives[size_t(v)].c_str()), 1) << t().error(nullptr);
  }
  RecordProperty("killed_inside", killed);
  // There are twelve attempts. If the child finished first in all of them, nothing was tested, and
  // the run fails instead of passing emptily.
  EXPECT_GT(killed, 0) << "no kill landed inside an operation";
}

}  // namespace

namespace {

// A leftover folder or a planted link at the next transient name is stepped over, never reused.
TEST(TransientNames, TakenNamesAreSteppedOver) {
  testutil::ScratchDir root, outside;
  fs::create_directory(root.file(".staging-100"));
  // The link leads to a real folder, so code that accepts an existing directory would take it and
  // work outside the root.
  fs::create_directory_symlink(outside.path(), root.file(".staging-101"));
  // Passed in as the first number to try and left at the one that was used: 100 and 101 are taken,
  // so it ends at 102.
  uint64_t number = 100;
  fs::path made;
  ASSERT_TRUE(NESZeltra::make_fresh_folder(root.path(), ".staging-", number, made));
  EXPECT_EQ(made, fs::path(root.file(".staging-102")));
  EXPECT_EQ(number, 102u);
  EXPECT_TRUE(outside.entries().empty());
}

}  // namespace
