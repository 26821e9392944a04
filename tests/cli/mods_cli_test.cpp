// A mods folder that a user has damaged, fed to the headless host as `--mods-root`: special
// files, state files that are folders or too big, manifest keys with odd bytes, stored option
// values the manifest no longer allows. Each run ends at once with one clear line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cyc_session.h"
#include "tests/util/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testutil::quote;
using testutil::slurp;

const std::string kInterp = CYC_BINARY_DIR "/cyc_interp";
const std::string kStandIn = CYC_STANDIN_NES;
constexpr uint64_t kTextLimit = 16u << 20;  // the reader's stated size for manifest.toml and state.toml

class ModsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    struct stat st;
    ASSERT_EQ(stat(kInterp.c_str(), &st), 0) << kInterp << " was not built";
    const std::vector<unsigned char> image = testutil::read_file(kStandIn);
    ASSERT_FALSE(image.empty()) << kStandIn;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(cyc_session_image_crc32(image.data(), image.size())));
    crc_ = hex;
    fs::create_directories(root() + "/packages");
  }
  std::string root() const { return dir_.file("mods"); }
  std::string manifest(const std::string& id, const std::string& sections) const {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"1\"\nname = \"" + id +
           "\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\nrom_crc32 = \"" + crc_ + "\"\n\n" + sections;
  }
  void add(const std::string& id, const std::string& text) const {
    const std::string folder = root() + "/packages/" + id + "/1";
    fs::create_directories(folder);
    ASSERT_TRUE(testutil::write_file(folder + "/manifest.toml", text));
  }
  void state(const std::string& text) const { ASSERT_TRUE(testutil::write_file(root() + "/state.toml", text)); }
  struct Result {
    int status;
    std::string err;
  };
  // Bounded: a run that waits on a file is killed, and shows as status 124.
  Result run() const {
    const std::string err = dir_.file("run.err");
    const std::string cmd = "cd " + quote(dir_.path()) + " && timeout -k 2 20 " + quote(kInterp) + " " +
                            quote(kStandIn) + " --frames 1 --mods-root " + quote(root()) + " >/dev/null 2>" +
                            quote(err) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err)};
  }
  // What `find` lists under the mods root whose name starts with the prefix.
  std::string found(const std::string& prefix) const {
    return testutil::run_capture("find " + quote(root()) + " -name " + quote(prefix + "*"));
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  testutil::ScratchDir dir_;
  std::string crc_;
};

const char* kHdFeature =
    "[[feature]]\nid = \"pack\"\nname = \"Pack\"\n\n[[hd_pack]]\nfeature = \"pack\"\nsource = \"mesen\"\n"
    "resource_id = \"dl\"\nlabel = \"HD download\"\n";

std::string enabled_with_path(const std::string& path) {
  return "format_version = 1\n\n[[package]]\nid = \"hd\"\nversion = \"1\"\n\n[[feature]]\npackage_id = \"hd\"\n"
         "id = \"pack\"\nenabled = true\n\n[[resource]]\npackage_id = \"hd\"\nid = \"dl\"\npath = \"" +
         path + "\"\n";
}

// A named pipe and a device as the HD-pack download: neither is opened in a way that waits, the
// feature is switched off with the reader's message, and no staging is left.
TEST_F(ModsCli, SpecialFilesAsAnHdPackDownloadEndTheRunAtOnce) {
  add("hd", manifest("hd", kHdFeature));
  const std::string pipe = dir_.file("pack.zip");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {pipe, "[Mods] hd/pack: HD download: cannot open " + pipe + " (hd-pack:source); switched off\n"},
      {"/dev/zero", "[Mods] hd/pack: HD download: cannot open /dev/zero (hd-pack:source); switched off\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    state(enabled_with_path(k.path));
    const Result r = run();
    ASSERT_NE(r.status, 124) << "the run waited on the download";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(found(".importing-"), "");
    // Switched off explicitly, so the next start does not try again.
    EXPECT_NE(slurp(root() + "/state.toml").find("id = \"pack\"\nenabled = false\n"), std::string::npos);
  }
}

TEST_F(ModsCli, StateFileThatIsNotARegularFileIsRefused) {
  add("plain", manifest("plain", "[[feature]]\nid = \"f\"\nname = \"F\"\n"));
  fs::create_directories(root() + "/state.toml");
  Result r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read the mod catalog " + root() + ": cannot read mod state\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_directory(root() + "/state.toml")) << "nothing on disk changes";

  fs::remove(root() + "/state.toml");
  ASSERT_EQ(::mkfifo((root() + "/state.toml").c_str(), 0600), 0);
  r = run();
  ASSERT_NE(r.status, 124) << "the run waited on state.toml";
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": cannot read mod state\n"), std::string::npos) << r.err;
}

TEST_F(ModsCli, ManifestKeysShowOddBytesEscaped) {
  struct Case {
    std::string line, shown;
  };
  const Case cases[] = {
      {std::string("na\0me = \"x\"", 11), "invalid or unsupported manifest field 'na\\x00me' on line 10"},
      {"k\xff\xfe = 1", "invalid or unsupported manifest field 'k\\xff\\xfe' on line 10"},
      {"caf\xc3\xa9\x01 = 1", "invalid or unsupported manifest field 'caf\xc3\xa9\\x01' on line 10"},
      {"[[sec\xc0\xaf]]", "unsupported manifest section [[sec\\xc0\\xaf]]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    add("odd", manifest("odd", k.line + "\n"));
    const Result r = run();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(": " + k.shown + "\n"), std::string::npos) << r.err;
  }
}

TEST_F(ModsCli, OversizedManifestAndStateAreRefusedWithTheLimit) {
  add("big", manifest("big", "[[feature]]\nid = \"f\"\nname = \"F\"\n"));
  const std::string manifest_path = root() + "/packages/big/1/manifest.toml";
  // Sparse: the size is what counts, nothing is written.
  ASSERT_EQ(::truncate(manifest_path.c_str(), off_t(kTextLimit + 1)), 0);
  Result r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": manifest is larger than 16 MiB: " + manifest_path + "\n"), std::string::npos) << r.err;

  add("big", manifest("big", "[[feature]]\nid = \"f\"\nname = \"F\"\n"));
  state("format_version = 1\n");
  ASSERT_EQ(::truncate((root() + "/state.toml").c_str(), off_t(kTextLimit + 1)), 0);
  r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": cannot read mod state: state.toml is larger than 16 MiB\n"), std::string::npos) << r.err;

  // Exactly at the limit is read (the zero bytes after the text are one ignored line).
  ASSERT_EQ(::truncate((root() + "/state.toml").c_str(), off_t(kTextLimit)), 0);
  r = run();
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ModsCli, StoredOptionValuesOutsideTheManifestTakeTheDefault) {
  add("opt",
      manifest("opt",
               "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n\n"
               "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"Count\"\ntype = \"integer\"\n"
               "default = 5\nmin = 0\nmax = 10\n\n"
               "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
               "default = \"a\"\n\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n\n"
               "[[option]]\nfeature = \"f\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\ndefault = true\n"));
  state(
      "format_version = 1\n\n[[feature]]\npackage_id = \"opt\"\nid = \"f\"\nenabled = true\n\n[feature.values]\n"
      "n = \"99\"\nmode = \"gone\"\non = \"true\"\nold = \"kept\"\n");
  const Result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.err, "[Mods] "), 2u) << r.err;
  EXPECT_NE(r.err.find("[Mods] opt/f: option n: the stored value \"99\" is not allowed (Count is outside its "
                       "allowed range); the default \"5\" is used\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[Mods] opt/f: option mode: the stored value \"gone\" is not allowed (Mode has an unknown "
                       "choice); the default \"a\" is used\n"),
            std::string::npos)
      << r.err;
  // The commit wrote the selection back without the refused values; the rest stays as read.
  const std::string after = slurp(root() + "/state.toml");
  EXPECT_EQ(after.find("99"), std::string::npos) << after;
  EXPECT_EQ(after.find("gone"), std::string::npos) << after;
  EXPECT_NE(after.find("on = \"true\"\n"), std::string::npos) << after;
  EXPECT_NE(after.find("old = \"kept\"\n"), std::string::npos) << after;
}

}  // namespace
