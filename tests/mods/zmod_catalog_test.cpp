// Catalog opening of the generic runtime: target identity, the scan and its refusals of links,
// the state reader and the containment test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;
using ZeltraMod::inside;

// The smallest feature table these tests use. It ends in a newline so that further tables can be
// appended, as StateRows does.
const char kFeature[] = "[[feature]]\nid = \"core\"\nname = \"Core\"\n";

class ZmodCatalog : public ZmodRoot {};

// Each case spoils one part of the identity: a digest of 63 digits, one of 65, one in upper case,
// and an empty game id. The refused texts are still kept on the runtime, so only loaded tells
// whether a catalog is open.
TEST_F(ZmodCatalog, TargetIdentityIsCheckedButStored) {
  const std::string upper = [&] {
    std::string s = rom_sha;
    // The cast to unsigned char is required because std::toupper is undefined for negative char
    // values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kGame, rom_sha.substr(0, 63)}, {kGame, rom_sha + "0"}, {kGame, upper}, {"", rom_sha}};
  for (const auto& [game, sha] : cases) {
    EXPECT_EQ(zmod_initialize(ctx, root.c_str(), game.c_str(), sha.c_str()), 0) << sha;
    EXPECT_EQ(error(), "Invalid mod target identity");
    EXPECT_EQ(rt().root, root);
    EXPECT_EQ(rt().game_id, game);
    EXPECT_EQ(rt().rom_sha256, sha);
    EXPECT_FALSE(rt().loaded);
  }
  EXPECT_FALSE(fs::exists(root)) << "nothing is created before the target is accepted";
}

TEST_F(ZmodCatalog, MissingRootIsCreatedAndEmptyCatalogOpens) {
  ASSERT_TRUE(open()) << error();
  EXPECT_TRUE(fs::is_directory(root + "/packages"));
  EXPECT_TRUE(rt().loaded);
  EXPECT_TRUE(rt().packages.empty());
  EXPECT_TRUE(rt().selection.empty());
  EXPECT_TRUE(rt().validation.ok);
  EXPECT_EQ(zmod_diagnostic_count(ctx), 0u);
  EXPECT_EQ(zmod_feature_count(ctx), 0u);
}

// Covers a version folder without a manifest, a file among the packages, a file among the
// versions, and a folder named manifest.toml. These are passed over in silence, whereas a manifest
// that can be read but is faulty fails the whole opening.
TEST_F(ZmodCatalog, StrayEntriesAreSkipped) {
  fs::create_directories(root + "/packages/pkg/1.0");
  testutil::write_file(root + "/packages/stray.txt", "x");
  testutil::write_file(root + "/packages/pkg/loose.txt", "x");
  fs::create_directories(root + "/packages/pkg/2.0/manifest.toml");  // a folder, not a manifest
  ASSERT_TRUE(open()) << error();
  EXPECT_TRUE(rt().packages.empty());
}

TEST_F(ZmodCatalog, FolderNamesMustMatchTheManifest) {
  add_package("pkg", "1.0", kFeature);
  const std::string dir = root + "/packages/pkg/1.0";
  // Overwrites the manifest made by add_package, so the folder says 1.0 while the manifest says
  // 1.1.
  testutil::write_file(dir + "/manifest.toml", manifest("pkg", "1.1", rom_sha, kFeature));
  EXPECT_FALSE(open());
  EXPECT_EQ(error(), "package directory does not match manifest: " + dir + "/manifest.toml");
  EXPECT_FALSE(rt().loaded);
}

TEST_F(ZmodCatalog, OneFaultyManifestFailsTheOpening) {
  add_package("good", "1", kFeature);
  // The capital letter makes the id "Core" invalid. The sound package beside it does not save the
  // opening.
  add_package("bad", "1", "[[feature]]\nid = \"Core\"\nname = \"C\"\n");
  EXPECT_FALSE(open());
  EXPECT_EQ(error(), "manifest has an invalid or duplicate feature");
}

TEST_F(ZmodCatalog, LinksAreRefusedAtEveryLevel) {
  const std::string elsewhere = scratch.file("elsewhere");
  struct Case {
    const char* link;    // below the root
    const char* target;  // folder the link names, made below `elsewhere`
    const char* message;
  };
  const Case cases[] = {
      {"packages", "", "package catalog must be inside the mods directory"},
      {"packages/pkg", "pkg", "package directories cannot be links"},
      {"packages/pkg/1.0", "pkg/1.0", "package versions cannot be links"},
      {"packages/pkg/1.0/manifest.toml", "pkg/1.0/manifest.toml", "manifest cannot be a link"},
  };
  // Both trees are rebuilt for each case so that exactly one path component is a link. remove_all
  // deletes a link itself and does not follow it.
  for (const Case& c : cases) {
    fs::remove_all(root);
    fs::remove_all(elsewhere);
    // A complete package outside the root, then the link in its place.
    const std::string outside = elsewhere + "/pkg/1.0";
    fs::create_directories(outside);
    testutil::write_file(outside + "/manifest.toml", manifest("pkg", "1.0", rom_sha, kFeature));
    const std::string link = root + "/" + c.link;
    // Only the parents of the link are real folders: for "packages" that is the root alone, for
    // the last case it is root/packages/pkg/1.0.
    fs::create_directories(fs::path(link).parent_path());
    // An empty target links to `elsewhere` itself without a trailing slash, while "pkg" gives
    // elsewhere/pkg.
    fs::create_symlink(elsewhere + (c.target[0] ? "/" : "") + c.target, link);
    EXPECT_FALSE(open()) << c.link;
    EXPECT_EQ(error(), c.message) << c.link;
  }
  // A link inside the root that stays inside is refused the same way.
  fs::remove_all(root);
  add_package("pkg", "1.0", kFeature);
  fs::create_directory_symlink(root + "/packages/pkg", root + "/packages/alias");
  EXPECT_FALSE(open());
  EXPECT_EQ(error(), "package directories cannot be links");
}

// Feeds the reader good, incomplete and unknown rows in one file. None of the bad rows fails the
// opening; they are dropped one at a time while the rows around them still count.
TEST_F(ZmodCatalog, StateRows) {
  add_package("pkg", "1.0",
              std::string(kFeature) +
                  "[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\nrequired = false\n"
                  "[[feature]]\nid = \"art\"\nname = \"Art\"\n"
                  "[[resource]]\nfeature = \"art\"\nid = \"pack\"\nlabel = \"Pack\"\nrequired = false\n");
  fs::create_directories(root);
  // The id before the first table and the [[mystery]] table have no effect, and the package row
  // without an id makes no entry. Under [feature.values] only quoted values are kept, so bare = 5
  // and flag = true vanish while speed = "5" stays. The resource "undeclared" is dropped because
  // no feature of the manifest declares it.
  testutil::write_file(root + "/state.toml",
                       "format_version = 1\nid = \"ignored\"\n"
                       "[[package]]\nid = \"pkg\"\nversion = \"1.0\"\n"
                       "[[package]]\nversion = \"lost\"\n"
                       "[[feature]]\npackage_id = \"pkg\"\nid = \"core\"\nenabled = true\n"
                       "[feature.values]\nspeed = \"5\"\nbare = 5\nflag = true\nquote = \"a\\\"b\\nc\"\n"
                       "[[ feature ]]\nnoise without equals\nunknown = \"x\"\n"
                       "[[feature]]\npackage_id = \"gone\"\nid = \"f\"\nenabled = maybe\n"
                       "[[feature]]\npackage_id = \"pkg\"\nid = \"art\"\n"
                       "[[resource]]\npackage_id = \"pkg\"\nid = \"pack\"\npath = \"/some/pack\"\n"
                       "[[resource]]\npackage_id = \"pkg\"\nfeature_id = \"core\"\nid = \"disc\"\npath = \"/d\"\n"
                       "[[resource]]\npackage_id = \"pkg\"\nid = \"undeclared\"\npath = \"/x\"\n"
                       "[[mystery]]\nid = \"x\"\n");
  ASSERT_TRUE(open()) << error();
  const auto& sel = rt().selection;
  ASSERT_TRUE(sel.count("pkg"));
  EXPECT_EQ(sel.at("pkg").version, "1.0");
  const auto& core = sel.at("pkg").features.at("core");
  EXPECT_TRUE(core.enabled_set);
  EXPECT_TRUE(core.enabled);
  // "[[ feature ]]" is no header, so the key after it still belongs to [feature.values].
  EXPECT_EQ(core.values, (std::map<std::string, std::string>{{"speed", "5"}, {"quote", "a\"b\nc"}, {"unknown", "x"}}));
  EXPECT_EQ(core.resources, (std::map<std::string, std::string>{{"disc", "/d"}}));
  const auto& art = sel.at("pkg").features.at("art");
  // The art row has no enabled key, which leaves enabled_set false. A missing value is thus kept
  // apart from an explicit false.
  EXPECT_FALSE(art.enabled_set);
  EXPECT_EQ(art.resources, (std::map<std::string, std::string>{{"pack", "/some/pack"}}))
      << "a resource without feature_id goes to the feature that declares it";
  // A selection is kept even though its package is not installed. Its "enabled = maybe" is neither
  // true nor false and counts as not set.
  ASSERT_TRUE(sel.count("gone"));
  EXPECT_TRUE(sel.at("gone").features.count("f"));
  EXPECT_FALSE(sel.at("gone").features.at("f").enabled_set);
  EXPECT_EQ(sel.size(), 2u);
}

TEST_F(ZmodCatalog, UnreadableStateFailsTheOpening) {
  fs::create_directories(root + "/state.toml");  // exists, but a folder cannot be read as a file
  EXPECT_FALSE(open());
  EXPECT_EQ(error(), "cannot read mod state");
}

// Only a regular file (or a link to one) is read as the state, and nothing waits on a pipe or a
// device: each opening runs in a child that an alarm ends should it block.
TEST_F(ZmodCatalog, StateThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string state = root + "/state.toml";
  const std::string real = scratch.file("real.toml");
  ASSERT_TRUE(testutil::write_file(real, std::string("[[feature]]\n")));
  // `make` puts the entry at the state path, and `status` is the exit code expected from the child
  // that then tries to open the catalog.
  const struct {
    const char* what;
    std::function<void()> make;
    int status;  // 0 opened, 1 refused with the message
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); }, 1},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", state); }, 1},
      {"a link to a named pipe",
       [&] {
         ASSERT_EQ(::mkfifo(scratch.file("pipe").c_str(), 0600), 0);
         fs::create_symlink(scratch.file("pipe"), state);
       },
       1},
      {"a link to a regular file", [&] { fs::create_symlink(real, state); }, 0},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root);
    // The pipe lies outside the root, so remove_all(root) does not reach it. Removing a missing
    // file is no error, which lets this run before every case.
    fs::remove(scratch.file("pipe"));
    c.make();
    // Empties the stdio buffers before the fork, so that the child does not inherit pending output
    // that could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      // _Exit ends the child without running destructors or exit handlers, so it cannot delete the
      // scratch folder the parent still uses. Status 3 marks a refusal with some other message.
      if (open()) std::_Exit(0);
      std::_Exit(error() == "cannot read mod state" ? 1 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the opening blocks, SIGALRM kills the child after ten seconds. It has then not exited
    // normally, and WEXITSTATUS would have no meaning, hence the guard below.
    EXPECT_TRUE(WIFEXITED(status)) << c.what << ": the opening blocked";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what;
    }
  }
}

// The first argument is the containing folder, the second the path tested. The folder itself does
// not count as inside, and ".." and links are resolved before comparing. The path may not exist
// yet, as with a/not-yet/deeper, but the containing folder must.
TEST_F(ZmodCatalog, InsideIsStrictAndCanonical) {
  const std::string a = scratch.file("a");
  fs::create_directories(a + "/child");
  fs::create_directories(scratch.file("b"));
  fs::create_directory_symlink(scratch.file("b"), a + "/out");
  EXPECT_FALSE(inside(a, a));
  EXPECT_FALSE(inside(a, a + "/."));
  EXPECT_TRUE(inside(a, a + "/child"));
  EXPECT_TRUE(inside(a, a + "/not-yet/deeper"));
  EXPECT_FALSE(inside(a, a + "/../b"));
  EXPECT_FALSE(inside(a, a + "/child/../../b"));
  EXPECT_FALSE(inside(a, a + "/out/x")) << "a link leading out is followed";
  EXPECT_FALSE(inside(scratch.file("missing"), scratch.file("missing/x")));
}

// The callbacks are plain functions without arguments, so the count has to live at namespace
// scope.
int g_resets = 0;
void count_reset() { ++g_resets; }
void frame_noop() {}
void plugin_noop() {}

TEST_F(ZmodCatalog, ReopeningKeepsRegistrationsAndRunsResets) {
  ASSERT_EQ(zmod_register_plugin(ctx, "p.one", nullptr, &plugin_noop), 1);
  // The registration calls below take no handle and act on the active runtime, so one must be
  // active; without it they return 0.
  ZeltraMod::ActiveScope scope(&rt());
  ASSERT_EQ(internal_mod_register_reset_callback(&count_reset), 1);
  ASSERT_EQ(internal_mod_register_frame_callback(&frame_noop), 1);
  // Set to zero after the registrations, so that the 1 expected below comes from open() alone.
  // Opening drops the frame callbacks but keeps plugins and reset callbacks, which can therefore
  // run again at the next opening.
  g_resets = 0;
  ASSERT_TRUE(open()) << error();
  EXPECT_EQ(g_resets, 1);
  EXPECT_TRUE(rt().frame_callbacks.empty());
  EXPECT_EQ(rt().registered_plugins.count("p.one"), 1u);
  EXPECT_EQ(rt().reset_callbacks.size(), 1u);
}

TEST_F(ZmodCatalog, EntryPointsNeverThrowAndRestoreTheActiveRuntime) {
  EXPECT_EQ(zmod_initialize(nullptr, root.c_str(), kGame.c_str(), rom_sha.c_str()), 0);
  // A second runtime, made active around a failing call on ctx. It must be active again
  // afterwards, and the error must land on ctx and not on it.
  ZeltraMod::Runtime outer;
  {
    ZeltraMod::ActiveScope scope(&outer);
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this path text cannot be converted.
    const char bad_root[] = "/tmp/\xff\xfe";
    EXPECT_EQ(zmod_initialize(ctx, bad_root, kGame.c_str(), rom_sha.c_str()), 0);
    EXPECT_EQ(error(), "Mod path text is not valid UTF-8");
    EXPECT_EQ(ZeltraMod::active_runtime(), &outer);
    EXPECT_TRUE(outer.last_error.empty());
  }
  // An ASSERT, because everything below is meant to run with no active runtime.
  ASSERT_EQ(ZeltraMod::active_runtime(), nullptr);
  // Plugin-side entries with no active runtime: 0 or nothing, no exception.
  EXPECT_EQ(internal_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), rom_sha.c_str()), 0);
  EXPECT_EQ(internal_mod_runtime_commit_c(rom.c_str()), 0);
  EXPECT_EQ(internal_mod_enable("a", "b", 1), 0);
  EXPECT_EQ(internal_mod_register_reset_callback(&count_reset), 0);
  EXPECT_EQ(internal_mod_runtime_last_error_c(), nullptr);
  internal_mod_runtime_deactivate();
  internal_mod_runtime_frame_tick_c();
  internal_mod_runtime_activate_plugins_c();
  // The marker byte shows that the identity call leaves the caller's buffer untouched when no
  // runtime is active.
  std::uint8_t id[32] = {1};
  internal_mod_runtime_identity_c(id);
  EXPECT_EQ(id[0], 1);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
