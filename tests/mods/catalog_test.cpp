// Opening the catalog on real folders: the scan, the tolerant state.toml reader, migration of
// old options into features and the settling of each feature's enabled state.
#include <gtest/gtest.h>

#include <unistd.h>

#include "mods_fixture.h"

namespace {

using namespace NESZeltra;
using modtest::feature;
using modtest::manifest;
using modtest::ModsRoot;

TEST(Catalog, EmptyRootOpens) {
  ModsRoot root;
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  EXPECT_TRUE(std::filesystem::is_directory(root.file("packages")));
  const Runtime& rt = state();
  EXPECT_TRUE(rt.loaded);
  EXPECT_TRUE(rt.packages.empty());
  EXPECT_TRUE(rt.selection.empty());
  EXPECT_TRUE(rt.validation.ok);
  EXPECT_TRUE(rt.validation.diagnostics.empty());
  EXPECT_STREQ(nes_mod_runtime_last_error_c(), "");
  EXPECT_FALSE(root.has_state());
}

TEST(Catalog, TargetIdentityIsChecked) {
  ModsRoot root;
  for (const char* crc : {"0123ABCD", "0123abc", "0123abcde", "", "0123abcg"}) {
    EXPECT_EQ(nes_mod_runtime_initialize_c(root.path().c_str(), modtest::kGame, crc), 0) << crc;
    EXPECT_STREQ(nes_mod_runtime_last_error_c(), "invalid NES mod target identity");
    EXPECT_FALSE(state().loaded);
  }
  EXPECT_EQ(nes_mod_runtime_initialize_c(root.path().c_str(), nullptr, modtest::kCrc), 0);
  EXPECT_FALSE(std::filesystem::exists(root.file("packages")));  // nothing scanned
}

// The generic host points an open catalog at the image the launcher picked: the packages that
// support it follow the new target, and a choice made since opening (not yet committed) survives.
TEST(Catalog, SetTargetKeepsTheSelectionInMemory) {
  ModsRoot root;
  root.add("mine", "1.0", manifest("mine", "1.0", feature("f")));
  root.add("other", "1.0", manifest("other", "1.0", feature("g"), "89abcdef"));
  ASSERT_EQ(root.initialize(), 1);
  const auto ids = [] {
    std::vector<std::string> out;
    for (const Package* p : catalog_packages(state()))
      if (target_matches(*p, state())) out.push_back(p->id);
    return out;
  };
  EXPECT_EQ(ids(), std::vector<std::string>{"mine"});
  FeatureSelection& f = state().selection["mine"].features["f"];
  f.enabled = true;
  f.enabled_set = true;

  for (const char* bad : {"89ABCDEF", "89abcde", "", "89abcdeg"}) {
    EXPECT_EQ(nes_mod_runtime_set_target_c(bad), 0) << bad;
    EXPECT_EQ(state().rom_crc32, modtest::kCrc);
  }
  EXPECT_EQ(nes_mod_runtime_set_target_c(nullptr), 0);
  ASSERT_EQ(nes_mod_runtime_set_target_c("89abcdef"), 1);
  EXPECT_EQ(ids(), std::vector<std::string>{"other"});
  ASSERT_EQ(nes_mod_runtime_set_target_c(modtest::kCrc), 1);
  EXPECT_EQ(ids(), std::vector<std::string>{"mine"});
  EXPECT_TRUE(state().selection["mine"].features["f"].enabled);
  EXPECT_FALSE(root.has_state());  // nothing written: the commit writes the selection

  state() = Runtime{};
  EXPECT_EQ(nes_mod_runtime_set_target_c(modtest::kCrc), 0);  // no catalog open
}

TEST(Catalog, ScanReadsMatchingFoldersOnly) {
  ModsRoot root;
  root.add("pkg", "1.0", manifest("pkg", "1.0", feature("a")));
  root.add("pkg", "1.1", manifest("pkg", "1.1", feature("a")));
  std::filesystem::create_directories(root.package_dir("pkg", "2.0-no-manifest"));
  std::filesystem::create_directories(root.package_dir("pkg", "3.0-folder-manifest") + "/manifest.toml");
  testutil::write_file(root.file("packages/stray-file"), "x");
  // A symbolic link to a package folder counts as a folder.
  ModsRoot elsewhere;
  elsewhere.add("linked", "1.0", manifest("linked", "1.0", feature("a")));
  ASSERT_EQ(::symlink((elsewhere.path() + "/packages/linked").c_str(), root.file("packages/linked").c_str()), 0);
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  const Runtime& rt = state();
  ASSERT_EQ(rt.packages.size(), 2u);
  EXPECT_EQ(rt.packages.at("pkg").size(), 2u);
  EXPECT_EQ(rt.packages.at("pkg").at("1.1").directory, root.package_dir("pkg", "1.1"));
  EXPECT_EQ(rt.packages.count("linked"), 1u);
  EXPECT_EQ(rt.selection.at("pkg").version, "1.1");  // settling fills the version in use
}

TEST(Catalog, FolderNamesMustMatchTheManifest) {
  const struct {
    const char* folder_id;
    const char* folder_version;
  } rows[] = {{"other", "1.0"}, {"pkg", "1.00"}};
  for (const auto& r : rows) {
    ModsRoot root;
    root.add(r.folder_id, r.folder_version, manifest("pkg", "1.0", feature("a")));
    EXPECT_EQ(root.initialize(), 0);
    EXPECT_EQ(std::string(nes_mod_runtime_last_error_c()),
              "package directory does not match manifest: " + root.package_dir(r.folder_id, r.folder_version) +
                  "/manifest.toml");
    EXPECT_FALSE(state().loaded);
  }
}

TEST(Catalog, BrokenManifestFailsAndCommitLeavesStateAlone) {
  ModsRoot root;
  root.add("good", "1.0", manifest("good", "1.0", feature("a")));
  root.add("bad", "1.0", manifest("bad", "1.0", feature("a", "colour = \"red\"")));
  const std::string before = "format_version = 1\n\n[[package]]\nid = \"good\"\nversion = \"1.0\"\n# kept as is\n";
  testutil::write_file(root.file("state.toml"), before);
  EXPECT_EQ(root.initialize(), 0);
  EXPECT_STREQ(nes_mod_runtime_last_error_c(), "invalid or unsupported manifest field 'colour' on line 13");
  EXPECT_FALSE(state().loaded);
  EXPECT_EQ(nes_mod_runtime_commit_c(nullptr), 1);  // a closed catalog commits nothing
  EXPECT_EQ(root.state_text(), before);
  EXPECT_FALSE(state().committed);
}

const char* const kState =
    "format_version = 1\n"
    "\n[[package]]\nid = \"pkg\"\nversion = \"9.9\"\n"
    "\n[[package]]\nid = \"gone\"\nversion = \"1.0\"\n"
    "\n[[feature]]\npackage_id = \"pkg\"\nid = \"a\"\nenabled = true\n"
    "\n[feature.values]\nspeed = \"3\"\nname = \"say \\\"hi\\\" # not a comment\"\n"
    "\n[[resource]]\npackage_id = \"pkg\"\nid = \"rom\"\npath = \"C:\\\\roms\\\\x.nes\"\n"
    "imported = \"0123456789abcdef0123456789abcdef01234567\"\n";

// The selection read from kState, whatever the file's line ends and first bytes.
void expect_state_read(const Runtime& rt) {
  ASSERT_EQ(rt.selection.count("pkg"), 1u);
  const PackageSelection& s = rt.selection.at("pkg");
  EXPECT_EQ(s.version, "9.9");  // kept, though 9.9 is not installed
  EXPECT_EQ(selected_package(rt, "pkg")->version, "1.0");
  ASSERT_EQ(s.features.count("a"), 1u);
  EXPECT_TRUE(s.features.at("a").enabled);
  EXPECT_TRUE(s.features.at("a").enabled_set);
  EXPECT_EQ(s.features.at("a").values.at("speed"), "3");
  EXPECT_EQ(s.features.at("a").values.at("name"), "say \"hi\" # not a comment");
  EXPECT_EQ(s.paths.at("rom"), "C:\\roms\\x.nes");
  EXPECT_EQ(s.imported.at("rom"), "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(rt.selection.at("gone").version, "1.0");
}

TEST(Catalog, StateFileReadsWithCrlfAndByteOrderMark) {
  std::string crlf;
  for (const char* p = kState; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  for (const std::string& text : {std::string(kState), crlf, "\xEF\xBB\xBF" + std::string(kState)}) {
    ModsRoot root;
    root.add("pkg", "1.0", manifest("pkg", "1.0", feature("a")));
    testutil::write_file(root.file("state.toml"), text);
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
    expect_state_read(state());
  }
}

TEST(Catalog, CorruptStateFileStillOpens) {
  const std::string texts[] = {
      std::string("\x00\xff garbage \x01\n[[package\n= = =\n", 22),
      "id = \"before any header\"\n[[package]]\nversion = \"no id yet\"\nid = unquoted\n"
      "[[feature]]\nid = \"orphan\"\nenabled = true\n"                  // no package id
      "[[feature]]\npackage_id = \"pkg\"\nid = \"a\"\nenabled = yes\n"  // value not a bool
      "[[unknown]]\nid = \"x\"\n[feature.values]\nk = \"v\"\n"
      "[[resource]]\npackage_id = \"pkg\"\npath = \"no id\"\nid = \"r\"\nimported = \"ABC\"\n",
  };
  for (const std::string& text : texts) {
    ModsRoot root;
    root.add("pkg", "1.0", manifest("pkg", "1.0", feature("a")));
    testutil::write_file(root.file("state.toml"), text);
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
    const PackageSelection& s = state().selection.at("pkg");
    EXPECT_EQ(s.version, "1.0");
    EXPECT_FALSE(s.features.at("a").enabled_set);  // the malformed "enabled" was ignored
    EXPECT_EQ(s.features.count("orphan"), 0u);
    EXPECT_TRUE(s.imported.empty());
  }
}

TEST(Catalog, MigrationFromAnOldOption) {
  const std::string sections = feature("new", "migrate_from_option = \"old/feat/turbo\"") +
                               "[[option]]\nfeature = \"new\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = "
                               "\"integer\"\nmin = 1\nmax = 5\ndefault = 1\n"
                               "[[option]]\nfeature = \"new\"\nid = \"level\"\nlabel = \"Level\"\ntype = "
                               "\"integer\"\nmin = 1\nmax = 5\ndefault = 1\n";
  const struct {
    const char* what;
    const char* old_enabled;
    const char* old_value;
    const char* new_feature;  // extra state text for the new feature
    bool enabled;
    bool enabled_set;
  } rows[] = {
      {"on and true", "true", "true", "", true, true},
      {"on and false", "true", "false", "", false, true},
      {"off and true", "false", "true", "", false, true},
      {"not a boolean", "true", "yes", "", false, false},
      {"already chosen", "true", "true", "\n[[feature]]\npackage_id = \"pkg\"\nid = \"new\"\nenabled = false\n", false,
       true},
  };
  for (const auto& r : rows) {
    ModsRoot root;
    root.add("pkg", "1.0", manifest("pkg", "1.0", sections));
    testutil::write_file(root.file("state.toml"),
                         std::string("[[feature]]\npackage_id = \"old\"\nid = \"feat\"\nenabled = ") + r.old_enabled +
                             "\n[feature.values]\nturbo = \"" + r.old_value + "\"\nspeed = \"4\"\nlevel = \"9\"\n" +
                             r.new_feature);
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
    const FeatureSelection& f = state().selection.at("pkg").features.at("new");
    EXPECT_EQ(f.enabled, r.enabled) << r.what;
    EXPECT_EQ(f.enabled_set, r.enabled_set) << r.what;
    const bool migrated = r.enabled_set && !*r.new_feature;
    // Valid old values come along; "9" is outside 1..5 and stays behind.
    EXPECT_EQ(f.values.count("speed"), migrated ? 1u : 0u) << r.what;
    EXPECT_EQ(f.values.count("level"), 0u) << r.what;
  }
}

TEST(Catalog, SettlingRecordsDefaultsAndSwitchesOffAMissingOwnerRom) {
  ModsRoot root;
  const std::string payload = "owner rom bytes";
  const std::string sha1 = sha1_hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  root.add("pkg", "1.0",
           manifest("pkg", "1.0",
                    feature("on", "default_enabled = true") + feature("rom") +
                        "[[external_rom]]\nfeature = \"rom\"\nid = \"owner\"\nlabel = \"Owner\"\nformat = "
                        "\"raw\"\nidentity = \"Other\"\nnormalized_sha1 = \"" +
                        sha1 + "\"\nsize = " + std::to_string(payload.size()) + "\n"));
  const std::string rom_path = root.file("owner.bin");
  testutil::write_file(rom_path, payload);
  testutil::write_file(root.file("state.toml"),
                       "[[feature]]\npackage_id = \"pkg\"\nid = \"rom\"\nenabled = true\n"
                       "[[resource]]\npackage_id = \"pkg\"\nid = \"owner\"\npath = \"" +
                           rom_path + "\"\n");
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  {
    const PackageSelection& s = state().selection.at("pkg");
    EXPECT_TRUE(s.features.at("on").enabled);
    EXPECT_FALSE(s.features.at("on").enabled_set);  // the default, not a choice
    EXPECT_TRUE(s.features.at("rom").enabled);
    EXPECT_TRUE(state().validation.ok);
  }
  ASSERT_EQ(::unlink(rom_path.c_str()), 0);
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  const FeatureSelection& f = state().selection.at("pkg").features.at("rom");
  EXPECT_FALSE(f.enabled);
  EXPECT_TRUE(f.enabled_set);
  EXPECT_TRUE(state().validation.ok);  // switched off before validation, so nothing to report
}

// Package "pkg" in versions 1.0 and 2.0, whose integer option "n" of feature "f" runs 0..10 and 0..5.
void two_option_ranges(ModsRoot& root) {
  const auto option = [](int max) {
    return "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\ndefault = 1\nmin = 0\n"
           "max = " +
           std::to_string(max) + "\nstep = 1\n";
  };
  root.add("pkg", "1.0", manifest("pkg", "1.0", feature("f") + option(10)));
  root.add("pkg", "2.0", manifest("pkg", "2.0", feature("f") + option(5)));
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
}

// A stored value that the newly selected version does not allow is dropped when the version changes, as
// when the catalog opens; the commit then hands the plugins the option's default.
TEST(Catalog, VersionChangeDropsAStoredValueOutsideTheNewRange) {
  ModsRoot root;
  ASSERT_NO_FATAL_FAILURE(two_option_ranges(root));
  const ZeltraLauncherCModProvider& p = *mod_runtime_launcher_provider();
  ASSERT_EQ(p.select(nullptr, "pkg", "1.0"), 1) << p.error(nullptr);
  ASSERT_EQ(p.feature_set_option(nullptr, "pkg", "f", "n", "9"), 1) << p.error(nullptr);
  EXPECT_EQ(state().selection.at("pkg").features.at("f").values.at("n"), "9");
  ASSERT_EQ(p.select(nullptr, "pkg", "2.0"), 1) << p.error(nullptr);
  EXPECT_EQ(state().selection.at("pkg").features.at("f").values.count("n"), 0u);
  // A value the new version allows stays.
  ASSERT_EQ(p.feature_set_option(nullptr, "pkg", "f", "n", "4"), 1) << p.error(nullptr);
  ASSERT_EQ(p.select(nullptr, "pkg", "1.0"), 1);
  EXPECT_EQ(state().selection.at("pkg").features.at("f").values.at("n"), "4");
}

// Removing the selected version shows another: the version in force changes, and a stored value its
// option does not allow is dropped as on a select.
TEST(Catalog, RemovalDropsAStoredValueTheVersionNowShownRefuses) {
  ModsRoot root;
  ASSERT_NO_FATAL_FAILURE(two_option_ranges(root));
  const ZeltraLauncherCModProvider& p = *mod_runtime_launcher_provider();
  ASSERT_EQ(p.select(nullptr, "pkg", "1.0"), 1) << p.error(nullptr);
  ASSERT_EQ(p.feature_set_option(nullptr, "pkg", "f", "n", "9"), 1) << p.error(nullptr);
  // Removal of the selected version: 2.0 is shown, and 9 is past its range.
  ASSERT_EQ(p.remove(nullptr, "pkg", "1.0"), 1) << p.error(nullptr);
  EXPECT_EQ(state().selection.at("pkg").features.at("f").values.count("n"), 0u);
}

const char* const kOptions =
    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"Count\"\ntype = \"integer\"\ndefault = 5\nmin = 0\n"
    "max = 10\nstep = 5\n\n"
    "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n\n"
    "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n\n[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n\n"
    "[[option]]\nfeature = \"f\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\ndefault = false\n";

// Stored values the manifest does not allow give way to the default; allowed ones and values of
// options the manifest no longer has stay as read.
TEST(Catalog, StoredOptionValuesAreCheckedAgainstTheManifest) {
  struct Case {
    const char* n;
    const char* mode;
    const char* on;
    int n_read;
    const char* mode_read;
    const char* on_read;
  };
  const Case cases[] = {
      {"99", "b", "true", 5, "b", "true"},  {"-5", "a", "yes", 5, "a", "false"},
      {"3", "c", "false", 5, "a", "false"}, {"10", "B", "TRUE", 10, "a", "false"},
      {" 5 ", "b", "true", 5, "b", "true"}, {"99999999999999999999", "", "", 5, "a", "false"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    ModsRoot root;
    root.add("pkg", "1.0", manifest("pkg", "1.0", feature("f", "default_enabled = true") + kOptions));
    testutil::write_file(root.file("state.toml"), std::string("[[feature]]\npackage_id = \"pkg\"\nid = \"f\"\n"
                                                              "[feature.values]\nn = \"") +
                                                      k.n + "\"\nmode = \"" + k.mode + "\"\non = \"" + k.on +
                                                      "\"\nold = \"kept\"\n");
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
    EXPECT_EQ(nes_mod_get_option_int("pkg", "f", "n", -1), k.n_read);
    char text[16];
    ASSERT_EQ(nes_mod_option_value("pkg", "f", "mode", text, sizeof text), 1);
    EXPECT_STREQ(text, k.mode_read);
    ASSERT_EQ(nes_mod_option_value("pkg", "f", "on", text, sizeof text), 1);
    EXPECT_STREQ(text, k.on_read);
    EXPECT_EQ(state().selection["pkg"].features["f"].values["old"], "kept");
  }
}

// The catch-all at the C entry tells a file error from anything else. Out of memory is made real
// in a child process by a cap on its address space.
TEST(Catalog, CaughtFailuresSayWhatFailed) {
#if CYC_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space cap does not work beside the sanitizer's shadow memory";
#else
  ModsRoot root;
  root.add("pkg", "1.0", manifest("pkg", "1.0", feature("a")));
  // 12 MiB of state: under the reader's limit, over what the capped child may allocate.
  testutil::write_file(root.file("state.toml"), "format_version = 1\n");
  ASSERT_EQ(::truncate(root.file("state.toml").c_str(), 12 << 20), 0);
  const modtest::ChildResult r = modtest::run_capped([&] { return root.initialize(); });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, "cannot open the mod catalog: out of memory");
#endif
}

}  // namespace
