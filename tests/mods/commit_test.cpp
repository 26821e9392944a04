// Commit end to end on a real mods root: the image check against a CRC-32 from Python's zlib,
// the exact state.toml text, the round trip through opening, the failure rows (state.toml
// untouched), the online leave-out, and a writer killed at random moments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>

#include "mods_fixture.h"
#include "util/atomic_file_seam.h"

namespace {

using namespace NESZeltra;
using modtest::feature;
using modtest::manifest;
using modtest::ModsRoot;

// These are the exact bytes a commit must leave after choose(), blank lines included, because the
// tests compare the whole text. The four backslashes in the C++ literal are two in the file, which
// read back as the single one in C:\roms\x.z64. The resource has no imported line because choose()
// records no hash for it.
const char* const kGolden =
    "format_version = 1\n"
    "\n[[package]]\nid = \"pkg\"\nversion = \"1.0\"\n"
    "\n[[feature]]\npackage_id = \"pkg\"\nid = \"feat\"\nenabled = true\n"
    "\n[feature.values]\nopt = \"b\"\n"
    "\n[[resource]]\npackage_id = \"pkg\"\nid = \"rom\"\npath = \"C:\\\\roms\\\\x.z64\"\n";

// A plugin callback takes no arguments, so the count has to live outside the fixture. It carries
// over between tests in one process, so a test zeroes it before counting.
int plugin_calls = 0;
void counting_plugin() { ++plugin_calls; }

// Each test gets its own mods root with package pkg 1.0 and a set of images. SetUp leaves the
// catalog closed, so that a test can add more packages before open_catalog() scans the root.
class Commit : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};  // no catalog open from an earlier test
    // One payload behind three headers: iNES, FDS, and the bare disk image it already is.
    std::string payload = std::string("\x01*NINTENDO-HVC*", 15);
    // The payload is the 15-byte disk signature followed by 4096 generated bytes, 4111 in all.
    for (const unsigned char c : testutil::pseudo_random_bytes(4096, 106)) payload.push_back(char(c));
    image_ = root_.file("game.nes");
    // Four magic bytes and twelve more make a 16-byte header. The CRC-32 must leave it out for
    // game.nes, game.fds and disk.fds to count as the same image.
    testutil::write_file(image_, "NES\x1a" + std::string(12, '\x01') + payload);
    testutil::write_file(root_.file("game.fds"), "FDS\x1a" + std::string(12, '\0') + payload);
    testutil::write_file(root_.file("disk.fds"), payload);
    // One flipped bit, past the 15-byte signature and after the matching images are written, gives
    // other.nes a valid form but a different CRC-32.
    payload[20] ^= 1;
    testutil::write_file(root_.file("other.nes"), "NES\x1a" + std::string(12, '\x01') + payload);
    testutil::write_file(root_.file("short.nes"), "NES\x1a" + std::string(12, '\0'));
    // The expected checksum comes from outside the code under test. The slice [16:] skips the
    // header, and %08x gives eight lower-case digits with leading zeros, the form the target
    // identity check accepts.
    crc_ = testutil::run_capture(
        "python3 -c \"import sys,zlib; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()[16:]))\" '" + image_ +
        "'");
    // Without python3 the output does not have eight characters. A fatal failure in SetUp keeps
    // the test body from running, so the tests do not go on with a useless target.
    ASSERT_EQ(crc_.size(), 8u) << "python3 did not run";
    // SetUp runs before each test, so within one process the same id and function are registered
    // again, and that must also return 1.
    ASSERT_EQ(nes_mod_register_activation_plugin("test.c.feat", counting_plugin), 1);
    // The manifest names crc_ as its target, so the package applies to the generated image. The
    // choice option has default "a" and a second value "b", which lets tests make a visible change
    // to the selection.
    root_.add("pkg", "1.0",
              manifest("pkg", "1.0",
                       feature("feat", "[[plugin]]\nfeature = \"feat\"\nid = \"test.c.feat\"") +
                           "[[option]]\nfeature = \"feat\"\nid = \"opt\"\nlabel = \"Opt\"\ntype = "
                           "\"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
                           "[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n",
                       crc_));
  }

  // A failed ASSERT here returns from this helper, not from the calling test, which carries on
  // after the reported failure.
  void open_catalog() { ASSERT_EQ(root_.initialize(crc_.c_str()), 1) << nes_mod_runtime_last_error_c(); }

  // The selection of the golden text: the feature on with one value, one resource path.
  void choose() {
    // Call this after open_catalog(), since opening builds the selection anew from state.toml. The
    // version is not set here: opening has already filled in 1.0, the installed one.
    PackageSelection& s = state().selection["pkg"];
    s.features["feat"].enabled = true;
    s.features["feat"].enabled_set = true;
    s.features["feat"].values["opt"] = "b";
    s.paths["rom"] = "C:\\roms\\x.z64";
  }

  ModsRoot root_;
  std::string image_;
  // Eight lower-case hex digits, used both as the target in the manifests and as the identity the
  // catalog is opened with. The two must agree for a commit with image_ to pass.
  std::string crc_;
};

TEST_F(Commit, WritesTheSelectionAndReadsItBack) {
  EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1);  // not opened yet: success, nothing written
  EXPECT_FALSE(root_.has_state());
  open_catalog();
  choose();
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  EXPECT_EQ(root_.state_text(), kGolden);
  const Runtime& rt = state();
  EXPECT_TRUE(rt.committed);
  // The summary names package, version and feature, then the option values, one feature to a line.
  // Later tests compare it to see which set is in force.
  EXPECT_EQ(rt.committed_set, "pkg@1.0/feat opt=b\n");
  ASSERT_EQ(rt.plan.plugins.size(), 1u);
  // Zeroed directly before activation, so the expected 1 counts the planned plugin's call and
  // nothing from an earlier test.
  plugin_calls = 0;
  nes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(plugin_calls, 1);

  // This has to be a copy: rt refers to the global runtime, which the next open_catalog() fills
  // again from the file.
  const Selection before = rt.selection;
  open_catalog();
  ASSERT_EQ(state().selection.size(), before.size());
  const PackageSelection& s = state().selection.at("pkg");
  EXPECT_EQ(s.version, "1.0");
  EXPECT_TRUE(s.features.at("feat").enabled && s.features.at("feat").enabled_set);
  EXPECT_EQ(s.features.at("feat").values, before.at("pkg").features.at("feat").values);
  EXPECT_EQ(s.paths, before.at("pkg").paths);
  EXPECT_FALSE(state().committed);                  // opening again drops the commit
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1);  // no image: the check is skipped
  // Writing what was just read gives the same bytes, so the escaping of the path and its reading
  // are exact inverses here.
  EXPECT_EQ(root_.state_text(), kGolden);
}

TEST_F(Commit, LayoutOfSeveralPackagesAndResources) {
  // The feature x is on by default and not by choice, yet the file records it as enabled = true.
  root_.add("another", "2", manifest("another", "2", feature("x", "default_enabled = true"), crc_));
  open_catalog();
  choose();
  PackageSelection& s = state().selection["pkg"];
  // An empty path drops the whole resource from the file, even with an imported hash beside it.
  // That is why the expected text has pack and rom but no entry for "empty".
  s.paths["empty"] = "";
  s.imported["empty"] = "0123456789abcdef0123456789abcdef01234567";
  s.paths["pack"] = "/downloads/pack.zip";
  s.imported["pack"] = "89abcdef0123456789abcdef0123456789abcdef";
  // The entry is still written, with its empty version. The expected text groups packages,
  // features and resources, each in id order, whatever order they were added in: rom was set
  // before pack but comes after it.
  state().selection["stale"].version = "";  // a package that is no longer installed
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1) << nes_mod_runtime_last_error_c();
  EXPECT_EQ(root_.state_text(),
            "format_version = 1\n"
            "\n[[package]]\nid = \"another\"\nversion = \"2\"\n"
            "\n[[package]]\nid = \"pkg\"\nversion = \"1.0\"\n"
            "\n[[package]]\nid = \"stale\"\nversion = \"\"\n"
            "\n[[feature]]\npackage_id = \"another\"\nid = \"x\"\nenabled = true\n"
            "\n[[feature]]\npackage_id = \"pkg\"\nid = \"feat\"\nenabled = true\n"
            "\n[feature.values]\nopt = \"b\"\n"
            "\n[[resource]]\npackage_id = \"pkg\"\nid = \"pack\"\npath = \"/downloads/pack.zip\"\n"
            "imported = \"89abcdef0123456789abcdef0123456789abcdef\"\n"
            "\n[[resource]]\npackage_id = \"pkg\"\nid = \"rom\"\npath = \"C:\\\\roms\\\\x.z64\"\n");
}

TEST_F(Commit, ImageHeaders) {
  open_catalog();
  // The three files share one payload, so each must give the same CRC-32. disk.fds starts with the
  // payload itself: dropping 16 bytes from it regardless would make it fail.
  for (const char* name : {"game.nes", "game.fds", "disk.fds"})
    EXPECT_EQ(nes_mod_runtime_commit_c(root_.file(name).c_str()), 1) << name << ": " << nes_mod_runtime_last_error_c();
}

// The user pointer holds a step and an errno value. The hook returns that value at the matching
// step and 0 at the others, which lets them proceed. The pair must outlive the commit, as the
// table rows do.
int fail_step(void* user, zeltra_atomic_step step, const char*) {
  const auto* want = static_cast<const std::pair<zeltra_atomic_step, int>*>(user);
  return step == want->first ? want->second : 0;
}

TEST_F(Commit, EveryFailureLeavesStateUntouched) {
  ASSERT_EQ(nes_mod_register_activation_plugin("neszeltra.hd-pack", modtest::nop_plugin), 1);
  root_.add("hd", "1.0",
            manifest("hd", "1.0", feature("pack") + "[[hd_pack]]\nfeature = \"pack\"\ndirectory = \"hd\"\n", crc_));
  std::filesystem::create_directories(root_.package_dir("hd", "1.0") + "/hd");
  testutil::write_file(root_.package_dir("hd", "1.0") + "/hd/hires.txt", "<ver>106\n");
  open_catalog();
  choose();
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  // The text of one good commit is the baseline for the rows. Each of them tries to commit a
  // different selection, so a write that slipped through would show.
  const std::string before = root_.state_text();
  const auto nothing = [] {};
  // Marking the feature as chosen in both directions keeps it explicitly off after the row, so its
  // pack does not affect later rows.
  const auto hd_on = [](bool on) {
    state().selection["hd"].features["pack"].enabled = on;
    state().selection["hd"].features["pack"].enabled_set = true;
  };
  // This edits the manifest already parsed in memory, so no package on disk changes. The new
  // feature asks for a plugin id that no test registers, and that is what makes the commit report
  // a conflict.
  const auto unknown_plugin = [](bool on) {
    std::vector<Feature>& features = state().packages["pkg"]["1.0"].features;
    if (on) {
      Feature& f = features.emplace_back();
      f.id = "unknown";
      f.name = "Unknown";
      f.plugins = {{"test.c.never-registered", "", ""}};
      state().selection["pkg"].features["unknown"].enabled = true;
      state().selection["pkg"].features["unknown"].enabled_set = true;
    } else {
      // pop_back() removes the right feature because the added one is still last. The selection
      // entry goes too, so the next rows see neither.
      features.pop_back();
      state().selection["pkg"].features.erase("unknown");
    }
  };
  // An errno value of 0 means that no hook is installed for the row, so the step in this pair is
  // not compared with anything.
  const std::pair<zeltra_atomic_step, int> no_fault{ZELTRA_STEP_COUNT, 0};
  // The rows go roughly in the order of the work: the image, the resolving of features, the pack
  // files, then the steps of writing state.toml. The log field is what must appear on stderr,
  // empty for all rows but the conflict.
  const struct {
    const char* what;
    std::string image;
    std::function<void()> arrange, undo;
    std::pair<zeltra_atomic_step, int> fault;
    std::string error, log;
  } rows[] = {
      {"unreadable image", root_.file("absent.nes"), nothing, nothing, no_fault,
       "cannot open " + root_.file("absent.nes"), ""},
      {"16-byte header only", root_.file("short.nes"), nothing, nothing, no_fault,
       "selected image is not a valid iNES ROM or FDS disk image", ""},
      {"other image", root_.file("other.nes"), nothing, nothing, no_fault,
       "The selected ROM does not match this mod catalog target.", ""},
      {"conflicts", image_, [&] { unknown_plugin(true); }, [&] { unknown_plugin(false); }, no_fault,
       "Resolve the highlighted mod conflicts before Play.",
       "[Mods] pkg/unknown: The executable does not provide this trusted plugin. (plugin:test.c.never-registered)\n"},
      {"HD pack with a link inside", image_,
       [&] {
         hd_on(true);
         // The link points at an ordinary file that exists beside it, so the refusal is due to the
         // link itself and not to a missing target.
         std::filesystem::create_symlink("hires.txt", root_.package_dir("hd", "1.0") + "/hd/link.txt");
       },
       [&] {
         // remove() deletes the link and not its target, so hires.txt stays in the pack.
         std::filesystem::remove(root_.package_dir("hd", "1.0") + "/hd/link.txt");
         hd_on(false);
       },
       no_fault, "HD pack assets must be ordinary files and directories", ""},
      {"temporary file", image_, nothing, nothing, {ZELTRA_STEP_OPEN, EACCES}, "cannot write mod state", ""},
      {"write", image_, nothing, nothing, {ZELTRA_STEP_WRITE, ENOSPC}, "cannot finish writing mod state", ""},
      {"close", image_, nothing, nothing, {ZELTRA_STEP_CLOSE, EIO}, "cannot finish writing mod state", ""},
      {"forcing to disk",
       image_,
       nothing,
       nothing,
       {ZELTRA_STEP_FSYNC, EIO},
       std::string("cannot publish mod state: ") + strerror(EIO),
       ""},
      {"rename",
       image_,
       nothing,
       nothing,
       {ZELTRA_STEP_RENAME, EXDEV},
       std::string("cannot publish mod state: ") + strerror(EXDEV),
       ""},
  };
  for (const auto& r : rows) {
    state().selection["pkg"].features["feat"].values["opt"] = "a";  // something that differs from the file
    r.arrange();
    // The hook takes a plain void pointer, hence the const_cast; fail_step only reads through it.
    zeltra_atomic_file_set_fault_hook(r.fault.second ? fail_step : nullptr,
                                      const_cast<std::pair<zeltra_atomic_step, int>*>(&r.fault));
    testing::internal::CaptureStderr();
    EXPECT_EQ(nes_mod_runtime_commit_c(r.image.c_str()), 0) << r.what;
    const std::string log = testing::internal::GetCapturedStderr();
    // The hook is global, so it is taken out at once. Left in place, it would make the next commit
    // fail at the same step.
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    r.undo();
    EXPECT_EQ(std::string(nes_mod_runtime_last_error_c()), r.error) << r.what;
    EXPECT_EQ(log, r.log) << r.what;
    // The commit before the loop succeeded, so a failing one has to clear the flag and the plan. A
    // refusal over a locked HD pack, tested below, keeps both.
    EXPECT_FALSE(state().committed) << r.what;
    EXPECT_TRUE(state().plan.plugins.empty()) << r.what;
    EXPECT_EQ(root_.state_text(), before) << r.what;
    // The search matches the name with any suffix, so a temporary file left behind after a failed
    // write, close or rename is caught whatever it is called.
    for (const std::string& name : root_.entries())
      EXPECT_EQ(name.find("state.toml.tmp"), std::string::npos) << r.what << ": " << name;
  }
  // With the faults undone, the same change of opt commits and alters the file. This shows that
  // the rows failed for their own causes and not because of the selection they shared.
  state().selection["pkg"].features["feat"].values["opt"] = "a";
  EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  EXPECT_NE(root_.state_text(), before);
}

// Once the game has taken its HD pack, a commit that would use another pack (or none, or a
// different version of it) is refused and the earlier commit stands; the same pack commits.
TEST_F(Commit, LockedHdPackRefusesAnotherPack) {
  ASSERT_EQ(nes_mod_register_activation_plugin("neszeltra.hd-pack", modtest::nop_plugin), 1);
  // Both features use the same directory, so a switch from pack to other differs in the feature id
  // alone and must still count as another pack.
  const std::string packs = feature("pack") + "[[hd_pack]]\nfeature = \"pack\"\ndirectory = \"hd\"\n" +
                            feature("other") + "[[hd_pack]]\nfeature = \"other\"\ndirectory = \"hd\"\n";
  // The two versions hold identical files. The second is refused by its identity, hd:2.0:pack
  // against hd:1.0:pack, not by its content.
  for (const char* version : {"1.0", "2.0"}) {
    root_.add("hd", version, manifest("hd", version, packs, crc_));
    std::filesystem::create_directories(root_.package_dir("hd", version) + "/hd");
    testutil::write_file(root_.package_dir("hd", version) + "/hd/hires.txt", "<ver>106\n");
  }
  // A null feature name turns both packs off; the test of the pointer before strcmp is what allows
  // it.
  const auto choose_pack = [](const char* version, const char* on) {
    PackageSelection& s = state().selection["hd"];
    s.version = version;
    for (const char* f : {"pack", "other"}) {
      s.features[f].enabled = on && std::strcmp(f, on) == 0;
      s.features[f].enabled_set = true;
    }
  };
  const struct {
    const char* what;
    const char* locked;  // the pack committed before the lock, or none
    const char* version;
    const char* pack;  // the pack chosen after it
    bool refused;
  } rows[] = {
      {"the same pack", "pack", "1.0", "pack", false},
      {"another feature", "pack", "1.0", "other", true},
      {"another version", "pack", "2.0", "pack", true},
      {"no pack", "pack", "1.0", nullptr, true},
      {"a pack where none was locked", nullptr, "1.0", "pack", true},
      {"still none", nullptr, "1.0", nullptr, false},
  };
  for (const auto& r : rows) {
    // Each row must start without the previous row's lock. The fifth row, for one, commits no pack
    // right after the fourth locked one, and that commit has to succeed.
    state() = Runtime{};
    open_catalog();
    // Opening reads back the state.toml of the previous row, so these two calls set the option,
    // the version and both pack features again.
    choose();
    choose_pack("1.0", r.locked);
    ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << r.what << ": " << nes_mod_runtime_last_error_c();
    const std::string source = state().hd_pack_source;
    EXPECT_EQ(source, r.locked ? std::string("hd:1.0:") + r.locked : "") << r.what;
    // Copies are taken before the second commit, which replaces these values in the runtime when
    // it is accepted.
    const std::string set = state().committed_set, text = root_.state_text();
    const size_t plugins = state().plan.plugins.size();
    // The lock comes after the first commit, so it holds whichever pack that commit put in force,
    // or none.
    nes_mod_lock_hd_pack();
    choose_pack(r.version, r.pack);
    state().selection["pkg"].features["feat"].values["opt"] = "a";  // something that differs from the file
    EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), r.refused ? 0 : 1) << r.what;
    EXPECT_EQ(std::string(nes_mod_runtime_last_error_c()),
              r.refused ? "Change the HD pack in the launcher, then restart the game." : "")
        << r.what;
    EXPECT_TRUE(state().committed) << r.what;
    EXPECT_EQ(state().hd_pack_source, source) << r.what;
    if (r.refused) {
      EXPECT_EQ(state().committed_set, set) << r.what;
      EXPECT_EQ(state().plan.plugins.size(), plugins) << r.what;
      EXPECT_EQ(root_.state_text(), text) << r.what;
    } else {
      // The option went from "b" to "a", so the text differs only if the second commit really
      // wrote. For the row with the same pack, that is the proof that a lock does not block other
      // changes.
      EXPECT_NE(root_.state_text(), text) << r.what;
    }
  }
}

TEST_F(Commit, OnlineCommitLeavesLocalOnlyFeaturesOut) {
  for (const char* id : {"test.c.local", "test.c.dep", "test.c.other"})
    ASSERT_EQ(nes_mod_register_activation_plugin(id, modtest::nop_plugin), 1);
  // The reason given here comes back word for word in the list of features left out, in brackets
  // after the feature's name.
  ASSERT_EQ(nes_mod_register_local_only_plugin("test.c.local", "needs the keyboard"), 1);
  // dep has an ordinary plugin but requires net/local. It must drop out along with local, while
  // other, which depends on neither, stays.
  root_.add("net", "1.0",
            manifest("net", "1.0",
                     "[[feature]]\nid = \"local\"\nname = \"Local\"\n[[plugin]]\nfeature = \"local\"\nid = "
                     "\"test.c.local\"\n"
                     "[[feature]]\nid = \"dep\"\nname = \"Dep\"\nrequires = [\"net/local\"]\n[[plugin]]\nfeature = "
                     "\"dep\"\nid = \"test.c.dep\"\n"
                     "[[feature]]\nid = \"other\"\nname = \"Other\"\n[[plugin]]\nfeature = \"other\"\nid = "
                     "\"test.c.other\"\n",
                     crc_));
  open_catalog();
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1);
  for (const char* f : {"local", "dep", "other"}) {
    state().selection["net"].features[f].enabled = true;
    state().selection["net"].features[f].enabled_set = true;
  }
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1) << nes_mod_runtime_last_error_c();
  // This is the user's own selection with all three features on, against which the file is
  // compared after the online commit.
  const std::string local_state = root_.state_text();

  testing::internal::CaptureStderr();
  ASSERT_EQ(nes_mod_runtime_commit_netplay_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  const std::string err = testing::internal::GetCapturedStderr();
  const Runtime& rt = state();
  EXPECT_STREQ(nes_mod_runtime_left_out_c(), "Local (needs the keyboard), Dep (needs a feature left out)");
  EXPECT_EQ(err,
            "[Mods] left out of this online session (local only): Local (needs the keyboard), Dep (needs a "
            "feature left out)\n");
  EXPECT_TRUE(rt.temporary);
  // The feature is switched off in the live selection, not just missing from the plan. The next
  // local commit therefore has to bring the user's choice back.
  EXPECT_FALSE(rt.selection.at("net").features.at("local").enabled);
  std::vector<std::string> plugins;
  for (const ResolvedPlugin& p : rt.plan.plugins) plugins.push_back(p.plugin_id);
  EXPECT_EQ(plugins, (std::vector<std::string>{"test.c.other"}));
  EXPECT_EQ(rt.committed_set, "net@1.0/other\n");
  EXPECT_EQ(root_.state_text(), local_state);  // never written online

  // A file located during the session is kept when the user's own selection comes back.
  state().selection["net"].paths["found-online"] = "/roms/found.nes";
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  EXPECT_EQ(state().selection.at("net").paths.at("found-online"), "/roms/found.nes");
  EXPECT_FALSE(state().temporary);
  // The test does not enable local again, so this shows the earlier selection restored. The plan
  // is back to three plugins, and the path found online is now in the file as well.
  EXPECT_TRUE(state().selection.at("net").features.at("local").enabled);
  EXPECT_STREQ(nes_mod_runtime_left_out_c(), "");
  EXPECT_EQ(state().plan.plugins.size(), 3u);
  EXPECT_NE(root_.state_text().find("path = \"/roms/found.nes\""), std::string::npos);
}

// The old writer opened a fixed "state.toml.tmp" and followed whatever was planted there.
TEST_F(Commit, PlantedLinksAreNotFollowed) {
  open_catalog();
  testutil::write_file(root_.file("victim"), "untouched");
  // The link sits at the fixed temporary name and leads to the victim. A writer that opened that
  // name and followed it would replace "untouched" with the new state.
  ASSERT_EQ(::symlink(root_.file("victim").c_str(), root_.file("state.toml.tmp").c_str()), 0);
  choose();
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  EXPECT_EQ(root_.state_text(), kGolden);
  const std::vector<unsigned char> victim = testutil::read_file(root_.file("victim"));
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "untouched");
  // A link the user put in place of state.toml itself is written through and stays a link, as every
  // output a user names; a pipe there is refused, never renamed over.
  ASSERT_EQ(::unlink(root_.file("state.toml").c_str()), 0);
  ASSERT_EQ(::symlink(root_.file("victim").c_str(), root_.file("state.toml").c_str()), 0);
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  EXPECT_TRUE(std::filesystem::is_symlink(root_.file("state.toml")));
  EXPECT_EQ(root_.state_text(), kGolden);
  // The victim now holds the golden text: with state.toml itself a link, the commit replaces the
  // contents of its target and leaves the link in place.
  const std::vector<unsigned char> after = testutil::read_file(root_.file("victim"));
  EXPECT_EQ(std::string(after.begin(), after.end()), kGolden);
  ASSERT_EQ(::unlink(root_.file("state.toml").c_str()), 0);
  ASSERT_EQ(::mkfifo(root_.file("state.toml").c_str(), 0600), 0);
  // Nothing reads this pipe, so an ordinary blocking open for writing would hang here. The test
  // looks at the file type afterwards and not at the contents, since reading the pipe could block
  // too.
  EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 0);
  EXPECT_EQ(std::filesystem::status(root_.file("state.toml")).type(), std::filesystem::file_type::fifo);
}

// A child commits two selections in turn and is killed at a random moment, many times over:
// state.toml always holds one of the two, whole.
TEST_F(Commit, KilledWriterLeavesOneWholeSelection) {
  open_catalog();
  choose();
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1);
  const std::string first = root_.state_text();
  state().selection["pkg"].features["feat"].values["opt"] = "a";
  ASSERT_EQ(nes_mod_runtime_commit_c(nullptr), 1);
  const std::string second = root_.state_text();
  ASSERT_NE(first, second);
  // A fixed seed repeats the same pauses on each run, though the moment the kill lands still
  // depends on scheduling.
  std::mt19937 rng(106);
  int seen_first = 0, seen_second = 0;
  for (int round = 0; round < 1000; ++round) {
    // The child reports each finished commit. Every tenth round waits for the first report, so the
    // kill falls among later commits in flight; the others kill at any moment from the start.
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(done[0]);
      // Odd rounds begin with "b" and even ones with "a", so an early kill can leave either text.
      // The loop ends only through the kill or through _exit with 3 or 4, which skips the exit
      // handlers inherited from the test process.
      for (bool flip = round & 1;; flip = !flip) {
        state().selection["pkg"].features["feat"].values["opt"] = flip ? "b" : "a";
        if (!mod_runtime_commit_plan("", nullptr, true)) ::_exit(3);
        if (::write(done[1], "x", 1) != 1) ::_exit(4);
      }
    }
    ::close(done[1]);
    char byte = 0;
    if (round % 10 == 0) {
      // The parent has closed its own write end, so if the child dies first the read returns 0 and
      // the assertion fails instead of waiting forever.
      ASSERT_EQ(::read(done[0], &byte, 1), 1) << "the child could not commit";
    }
    // The pause runs from 0 to 2999 microseconds; the factor 1000 turns it into nanoseconds.
    const timespec pause{0, long(rng() % 3000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    int status = 0;
    // The child must be gone before the file is read; otherwise a commit still running could
    // change it between the checks.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(done[0]);  // only now, so the child never meets a closed pipe
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself";
    const std::string text = root_.state_text();
    ASSERT_TRUE(text == first || text == second) << "round " << round << ":\n" << text;
    (text == first ? seen_first : seen_second)++;
    // A killed child cannot remove its own temporary file, so such files are expected here and
    // cleared to keep them from piling up over 1000 rounds.
    for (const std::string& name : root_.entries())
      if (name.rfind("state.toml.tmp", 0) == 0) std::filesystem::remove(root_.file(name));
  }
  // Both texts must turn up. The loop starts with the second one on disk, so children that never
  // replaced the file would pass each round yet leave this count at 0.
  EXPECT_GT(seen_first, 0);
  EXPECT_GT(seen_second, 0);
}

// The writer keeps to the reader's limit: a selection too large to be read back is refused and
// the file stays as it was, so the next start can still open the catalog.
TEST_F(Commit, SelectionOverTheReadersLimitIsNotWritten) {
  open_catalog();
  choose();
  ASSERT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1) << nes_mod_runtime_last_error_c();
  const std::string before = root_.state_text();
  // The path alone is as long as the limit, so the keys and entries around it push the text past
  // it.
  state().selection["pkg"].paths["huge"] = std::string(kTextFileLimit, 'x');
  EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 0);
  EXPECT_STREQ(nes_mod_runtime_last_error_c(), "cannot write mod state: the selection is larger than 16 MiB");
  EXPECT_EQ(root_.state_text(), before);
  // With the long path gone the same catalog commits again, so the refusal leaves nothing behind
  // that blocks later commits.
  state().selection["pkg"].paths.erase("huge");
  EXPECT_EQ(nes_mod_runtime_commit_c(image_.c_str()), 1);
}

TEST_F(Commit, CaughtFailuresSayWhatFailed) {
#if CYC_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space cap does not work beside the sanitizer's shadow memory";
#else
  open_catalog();
  const std::string big = root_.file("big.nes");
  testutil::write_file(big, "NES\x1a");
  // truncate extends the file to 24 MiB without writing the data, and the first four bytes still
  // mark it as an NES image. Reading it whole is what exceeds the child's memory.
  ASSERT_EQ(::truncate(big.c_str(), 24 << 20), 0);
  // The local and the online commit are separate C entries, and both must turn the failed
  // allocation into this message and a 0 result.
  for (const bool local : {true, false}) {
    const modtest::ChildResult r = modtest::run_capped(
        [&] { return local ? nes_mod_runtime_commit_c(big.c_str()) : nes_mod_runtime_commit_netplay_c(big.c_str()); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, "cannot commit the mod selection: out of memory");
  }
  // The commits ran in child processes but on the same folder, so a state file written by either
  // would be visible here.
  EXPECT_FALSE(root_.has_state());
#endif
}

}  // namespace
