// Commit of the generic runtime: the identity against a Python hashlib reference, the folder
// limits, the state file's exact text, and the refusals that leave disk and plan unchanged.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/mods/zmod_fixture.h"
#include "util/atomic_file_seam.h"

namespace {

using namespace zmodtest;

// Expects 32 bytes at d and gives 64 hex digits, the form in which the reference is compared.
std::string hex(const std::uint8_t* d) { return ZeltraMod::hex_digest(d, 32); }

std::string identity_of(zmod_context ctx) {
  std::uint8_t id[32];
  zmod_identity(ctx, id);
  return hex(id);
}

// The Python reference over the given fields ("t:" text, "c:" content of a path).
std::string reference(const std::vector<std::string>& fields) {
  std::string cmd = "python3 '" + std::string(CYC_TEST_SOURCE_DIR) + "/mods/tools/zmod_identity.py'";
  // Each field is wrapped in single quotes for the shell, so no field, paths included, may contain
  // a single quote.
  for (const std::string& f : fields) cmd += " '" + f + "'";
  return testutil::run_capture(cmd);
}

// Leaves the catalog open with a selection that can be committed as it stands. Tests then change
// one thing and commit again.
class ZmodCommit : public ZmodRoot {
 protected:
  void SetUp() override {
    // Must come first: the scratch folder, the root and the handle used below belong to the base
    // fixture.
    ZmodRoot::SetUp();
    disc = scratch.file("disc.bin");
    art = scratch.file("art");
    testutil::write_file(disc, std::string("disc bytes"));
    fs::create_directories(art + "/b/c");
    testutil::write_file(art + "/b/c/z.png", std::string("zz"));
    testutil::write_file(art + "/a.png", std::string("aa"));
    // "B.png" sorts before "a.png" by bytes but after it when case is ignored, so the reference
    // comparison would notice a different file order.
    testutil::write_file(art + "/B.png", std::string("upper first in byte order"));
    // Feature core is on by default and off is not. The resource opt is optional and never
    // selected, which gives the identity and the state file a gap to handle.
    pkg_dir = add_package(
        "pkg", "1",
        "[[feature]]\nid = \"core\"\nname = \"Core\"\ndefault_enabled = true\n"
        "[[feature]]\nid = \"off\"\nname = \"Off\"\n"
        "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 9\n"
        "default = 3\n"
        "[[option]]\nfeature = \"core\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"fast\"\n"
        "[[option.choice]]\nvalue = \"fast\"\nlabel = \"Fast\"\n"
        "[[option]]\nfeature = \"off\"\nid = \"flag\"\nlabel = \"Flag\"\n"
        "[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\n"
        "[[resource]]\nfeature = \"core\"\nid = \"art\"\nlabel = \"Art\"\nformat = \"directory\"\n"
        "[[resource]]\nfeature = \"core\"\nid = \"opt\"\nlabel = \"Optional\"\nrequired = false\n");
    testutil::write_file(pkg_dir + "/data.bin", std::string("package data"));
    // A package with no enabled feature: it gets rows in the state file but adds nothing to the
    // identity, so fields() leaves it out.
    add_package("idle", "1", "[[feature]]\nid = \"x\"\nname = \"X\"\n");
    ASSERT_TRUE(open()) << error();
    // Differs from the default of 3, so the identity must use the chosen value. Option mode is
    // left unset, so its "fast" in fields() is the manifest's default.
    ASSERT_EQ(zmod_option_set(ctx, "pkg", "core", "speed", "5"), 1);
    ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", disc.c_str()), 1);
    ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "art", art.c_str()), 1);
  }

  // The exact sequence that the identity hashes for the fixture's selection. Options and resources
  // stand in manifest order (speed before mode, disc before art), unlike the sorted state file.
  // Disabled features are absent, and an optional resource without a path appears as "unselected".
  // FolderEntryLimit replaces entry 20, the content of art, by index, so adding or moving entries
  // here must be matched there.
  std::vector<std::string> fields() const {
    return {"t:vb-active-mods-v1",
            "t:" + kGame,
            "t:" + rom_sha,
            "t:package",
            "t:pkg",
            "t:1",
            "c:" + pkg_dir,
            "t:feature",
            "t:core",
            "t:option",
            "t:speed",
            "t:5",
            "t:option",
            "t:mode",
            "t:fast",
            "t:resource",
            "t:disc",
            "c:" + disc,
            "t:resource",
            "t:art",
            "c:" + art,
            "t:resource",
            "t:opt",
            "t:unselected"};
  }

  std::string disc, art, pkg_dir;
};

// The length comes first as eight bytes, lowest first: "file" gives 4 and seven zeros, then the
// letters. The prefix keeps neighbouring texts apart, as "ab" then "c" would otherwise hash like
// "a" then "bc". A null input is accepted only with length 0, and a null output is refused.
TEST(ZmodIdentityText, LittleEndianLengthPrefix) {
  std::vector<std::uint8_t> data;
  ZeltraMod::identity_text(data, "file");
  EXPECT_EQ(data, (std::vector<std::uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 'f', 'i', 'l', 'e'}));
  std::uint8_t out[32];
  EXPECT_EQ(zmod_sha256_bytes(nullptr, 0, out), 1);
  EXPECT_EQ(hex(out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(zmod_sha256_bytes(nullptr, 1, out), 0);
  EXPECT_EQ(zmod_sha256_bytes("abc", 3, nullptr), 0);
}

TEST_F(ZmodCommit, IdentityMatchesTheReference) {
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  EXPECT_EQ(error(), "");
  const std::string golden = reference(fields());
  // Stops here if the script failed or printed anything besides a digest of 64 digits, before the
  // value is used for comparison.
  ASSERT_EQ(golden.size(), 64u);
  EXPECT_EQ(identity_of(ctx), golden);
  EXPECT_TRUE(rt().plan_bound);

  // Another file with the same bytes keeps the identity; renaming a file in the folder changes it.
  const std::string copy = scratch.file("copy-of-disc");
  fs::copy_file(disc, copy);
  // fields() still names the original disc file, which remains valid because only the bytes of a
  // resource count, not its path.
  ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", copy.c_str()), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  EXPECT_EQ(identity_of(ctx), golden);
  // The selection does not change here, so the new identity shows that a commit reads the folder
  // again and that file names are part of the hash.
  fs::rename(art + "/a.png", art + "/a2.png");
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  EXPECT_NE(identity_of(ctx), golden);
  EXPECT_EQ(identity_of(ctx), reference(fields()));
}

TEST_F(ZmodCommit, StateFileText) {
  ASSERT_EQ(zmod_option_set(ctx, "pkg", "core", "mode", "fast"), 1);
  // Put straight into the selection, without zmod_option_set, because the option is declared as an
  // integer. The text holds a quote, a newline and a backslash, the three characters whose escapes
  // are checked.
  rt().selection["pkg"].features["core"].values["speed"] = "say \"hi\"\nnow\\";
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  const auto bytes = testutil::read_file(root + "/state.toml");
  const std::string text(bytes.begin(), bytes.end());
  // All packages come first, then the features sorted by package and feature id, each followed by
  // its values and its resources. Values and resources are sorted by key as well, so mode precedes
  // speed and art precedes disc. The unselected resource opt gets no row.
  EXPECT_EQ(text,
            "format_version = 1\n"
            "\n[[package]]\nid = \"idle\"\nversion = \"1\"\n"
            "\n[[package]]\nid = \"pkg\"\nversion = \"1\"\n"
            "\n[[feature]]\npackage_id = \"idle\"\nid = \"x\"\nenabled = false\n"
            "\n[[feature]]\npackage_id = \"pkg\"\nid = \"core\"\nenabled = true\n"
            "\n[feature.values]\nmode = \"fast\"\nspeed = \"say \\\"hi\\\"\\nnow\\\\\"\n"
            "\n[[resource]]\npackage_id = \"pkg\"\nfeature_id = \"core\"\nid = \"art\"\npath = \"" +
                art +
                "\"\n"
                "\n[[resource]]\npackage_id = \"pkg\"\nfeature_id = \"core\"\nid = \"disc\"\npath = \"" +
                disc +
                "\"\n"
                "\n[[feature]]\npackage_id = \"pkg\"\nid = \"off\"\nenabled = false\n");
  // Read back by a new opening: the same values, every enabled now explicit.
  zmod_context again = zmod_create();
  ASSERT_EQ(zmod_initialize(again, root.c_str(), kGame.c_str(), rom_sha.c_str()), 1) << zmod_error(again);
  // The handle is the address of the Runtime, so the cast gives the tests access to its fields.
  const auto& sel = reinterpret_cast<ZeltraMod::Runtime*>(again)->selection;
  EXPECT_EQ(sel.at("pkg").features.at("core").values.at("speed"), "say \"hi\"\nnow\\");
  // Nobody set this feature, but the commit wrote "enabled = false" for it, which reads back as an
  // explicit choice.
  EXPECT_TRUE(sel.at("idle").features.at("x").enabled_set);
  EXPECT_EQ(sel.at("pkg").features.at("core").resources.size(), 2u);
  zmod_destroy(again);
}

TEST_F(ZmodCommit, RefusalsKeepDiskAndPlan) {
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  const std::string identity = identity_of(ctx);
  const auto state = testutil::read_file(root + "/state.toml");
  const std::string other_rom = scratch.file("other.rom");
  testutil::write_file(other_rom, std::string("another image"));
  // Makes the pending selection differ from the committed one. A commit that wrongly went through
  // would then change the state file, so unchanged bytes do prove a refusal.
  ASSERT_EQ(zmod_enable(ctx, "pkg", "off", 1), 1);

  struct Case {
    std::function<void()> setup;
    std::string rom;
    std::string message;
  };
  // The order matters, as the setups build on each other: the fifth case repairs the disc path
  // broken by the fourth, and the sixth removes the link planted by the fifth. Each failure must
  // be the only one present, or another message would appear.
  const std::vector<Case> cases = {
      {[] {}, "", "A verified original ROM is required before activating mods."},
      {[] {}, scratch.file("missing.rom"), "Cannot read original image or resource"},
      {[] {}, other_rom, "The selected ROM does not match this mod catalog target."},
      {[&] { ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", "/no/such/file"), 1); }, rom,
       "Resolve the highlighted mod conflicts before Play."},
      {[&] {
         ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", disc.c_str()), 1);
         fs::create_symlink(disc, art + "/linked.png");
       },
       rom, "Active mod contents are linked, unsupported, unreadable or exceed package limits"},
      {[&] {
         fs::remove(art + "/linked.png");
         fs::create_symlink(scratch.file("anything"), root + "/state.toml.tmp");
       },
       rom, "Mod state paths cannot be links"},
  };
  for (const Case& c : cases) {
    c.setup();
    EXPECT_EQ(zmod_commit(ctx, c.rom.c_str()), 0) << c.message;
    EXPECT_EQ(error(), c.message);
    EXPECT_EQ(identity_of(ctx), identity);
    EXPECT_TRUE(rt().plan_bound);
    // The plan of the last successful commit stays bound and valid, even while the selection has
    // already moved on.
    EXPECT_TRUE(rt().plan.ok);
    EXPECT_EQ(testutil::read_file(root + "/state.toml"), state) << c.message;
    if (c.message == "Resolve the highlighted mod conflicts before Play.") {
      EXPECT_EQ(zmod_diagnostic_count(ctx), 1u) << "the refused commit leaves the new validation";
    }
  }
  // Takes away the last case's link, so that it cannot be the cause of the refusals below.
  fs::remove(root + "/state.toml.tmp");
  EXPECT_EQ(zmod_commit(ctx, nullptr), 0);
  EXPECT_EQ(error(), "A verified original ROM is required before activating mods.");
  // This handle was never initialized, so it is refused even with a good ROM path, and with the
  // same message as a missing ROM.
  zmod_context fresh = zmod_create();
  EXPECT_EQ(zmod_commit(fresh, rom.c_str()), 0);
  EXPECT_STREQ(zmod_error(fresh), "A verified original ROM is required before activating mods.");
  zmod_destroy(fresh);
}

// A failed close is a write that did not finish; a failed move publishes nothing. Either way the
// old state file stays.
TEST_F(ZmodCommit, CloseAndMoveFailuresAreToldApart) {
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  const auto state = testutil::read_file(root + "/state.toml");
  ASSERT_EQ(zmod_enable(ctx, "pkg", "off", 1), 1);
  // Pairs the step that fails with the errno it reports. The message for the move includes the
  // system's text for that errno, the one for the close does not.
  const std::pair<zeltra_atomic_step, int> cases[] = {{ZELTRA_STEP_CLOSE, EIO}, {ZELTRA_STEP_RENAME, EXDEV}};
  for (const auto& c : cases) {
    // A lambda without captures converts to the plain function pointer the hook takes, so the
    // wanted case travels through `user`. The hook returns the errno at the matching step and 0
    // elsewhere, which lets the other steps proceed. The const_cast only serves the void pointer;
    // the case is not modified.
    zeltra_atomic_file_set_fault_hook(
        [](void* user, zeltra_atomic_step step, const char*) {
          const auto* want = static_cast<const std::pair<zeltra_atomic_step, int>*>(user);
          return step == want->first ? want->second : 0;
        },
        const_cast<std::pair<zeltra_atomic_step, int>*>(&c));
    EXPECT_EQ(zmod_commit(ctx, rom.c_str()), 0);
    // The hook is global, so it is removed straight after the commit; left in place, it would also
    // make later writes fail.
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(error(), c.first == ZELTRA_STEP_CLOSE ? std::string("cannot finish writing mod state")
                                                    : std::string("cannot publish mod state: ") + strerror(EXDEV));
    EXPECT_EQ(testutil::read_file(root + "/state.toml"), state);
  }
}

TEST_F(ZmodCommit, FolderEntryLimit) {
  const std::string big = scratch.file("big");
  fs::create_directories(big);
  // Each file holds one byte, the low eight bits of i, so contents repeat every 256 files while
  // the names stay distinct.
  for (int i = 0; i < 4095; ++i) testutil::write_file(big + "/f" + std::to_string(i), std::string(1, char(i)));
  fs::create_directories(big + "/sub");  // folders count as entries too: 4,096 in all
  ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "art", big.c_str()), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  auto f = fields();
  // Entry 20 of fields() is the content of art, which now comes from the big folder.
  f[20] = "c:" + big;
  EXPECT_EQ(identity_of(ctx), reference(f));
  // Entry 4,097. It lies in the subfolder, so the limit covers the whole tree and not each folder
  // by itself.
  testutil::write_file(big + "/sub/one-more", std::string("x"));
  EXPECT_EQ(zmod_commit(ctx, rom.c_str()), 0);
  EXPECT_EQ(error(), "Active mod contents are linked, unsupported, unreadable or exceed package limits");
}

TEST(ZmodIdentityContent, DepthAndRootRefusals) {
  testutil::ScratchDir dir;
  std::string deep = dir.file("d");
  // Makes 17 nested folders, l0 to l16. With l0 at depth 0 the last one is at depth 16, and adding
  // l17 goes one too deep.
  for (int i = 0; i <= 16; ++i) deep += "/l" + std::to_string(i);
  fs::create_directories(deep);
  std::vector<std::uint8_t> data;
  std::string error;
  EXPECT_TRUE(ZeltraMod::identity_content(dir.file("d"), data, &error)) << "depth 16 is the deepest allowed";
  fs::create_directories(deep + "/l17");
  EXPECT_FALSE(ZeltraMod::identity_content(dir.file("d"), data, &error));
  EXPECT_EQ(error, "Active mod contents are linked, unsupported, unreadable or exceed package limits");
  // Clears the text left by the depth refusal, so that the message checked at the end must come
  // from the three calls below. They cover the file system root, an empty path and a path that
  // does not exist.
  error.clear();
  EXPECT_FALSE(ZeltraMod::identity_content("/", data, &error));
  EXPECT_FALSE(ZeltraMod::identity_content("", data, &error));
  EXPECT_FALSE(ZeltraMod::identity_content(dir.file("missing"), data, &error));
  EXPECT_EQ(error, "Active mod contents are linked, unsupported, unreadable or exceed package limits");
}

}  // namespace
