// Validation of the generic runtime: resource checks on disk against sha256sum-hashed fixtures,
// targets, requirements, plugin claims and their order, and the two edits.
#include <gtest/gtest.h>

#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;

// Nothing in the tests looks at these bodies. Each function supplies an address to register, and
// the checks tell plugins apart by the id given at registration.
void plugin_a() {}
void plugin_b() {}
void plugin_c() {}
void plugin_z() {}

// Flattens the findings so that one comparison covers their content and their order. A finding
// with no second party leaves the middle part as a bare slash, as in "user/f|/|requires:none/x|"
// followed by the message.
std::vector<std::string> describe(const ZeltraMod::Validation& v) {
  std::vector<std::string> out;
  for (const auto& d : v.diagnostics)
    out.push_back(d.package + "/" + d.feature + "|" + d.other_package + "/" + d.other_feature + "|" + d.code + "|" +
                  d.message);
  return out;
}

class ZmodValidate : public ZmodRoot {};

// The feature has two required resources, a file and a folder, and two optional ones. One runtime
// serves the whole table: a case overwrites the three paths left by the case before it, enables
// the feature again to get a fresh validation, and compares the complete list of findings.
TEST_F(ZmodValidate, ResourceChecksAgainstHashedFixtures) {
  const std::string good = scratch.file("good.bin");
  const std::string same_size = scratch.file("same-size.bin");
  const std::string shorter = scratch.file("short.bin");
  const std::string folder = scratch.file("folder");
  const std::string link = scratch.file("link.bin");
  testutil::write_file(good, std::string("the owner's resource bytes"));
  // This text has the same 26 bytes as the good file and differs in letter case alone. It
  // therefore gets past the size check, and the hash is what rejects it.
  testutil::write_file(same_size, std::string("the owner's resource BYTES"));
  testutil::write_file(shorter, std::string("short"));
  fs::create_directories(folder);
  // The last case selects the resource through this link and expects no finding, so a link to a
  // matching file counts as that file.
  fs::create_symlink(good, link);
  const std::string sha = sha256sum(good);
  add_package("pkg", "1",
              "[[feature]]\nid = \"core\"\nname = \"Core\"\ndefault_enabled = true\n"
              "[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\nsize = 26\nsha256 = \"" +
                  sha +
                  "\"\n"
                  "[[resource]]\nfeature = \"core\"\nid = \"art\"\nlabel = \"Art\"\nformat = \"folder\"\n"
                  "[[resource]]\nfeature = \"core\"\nid = \"extra\"\nlabel = \"Extra\"\nrequired = false\n"
                  "[[resource]]\nfeature = \"core\"\nid = \"any\"\nlabel = \"Any\"\nrequired = false\n"
                  "[[plugin]]\nfeature = \"core\"\nid = \"p.a\"\n");
  ASSERT_EQ(zmod_register_plugin(ctx, "p.a", nullptr, &plugin_a), 1);
  ASSERT_TRUE(open()) << error();

  struct Case {
    std::string disc, art, any;
    std::vector<std::string> messages;  // resource findings, in manifest order
  };
  // The rows also fix how far the checks go. A folder chosen for a file resource reads as "File
  // not found", and so does the reverse for "art". The short file yields the size message without
  // a hash message after it. An optional resource may stay empty, but once a path is set it has to
  // exist, as the "any" row shows.
  const std::vector<Case> cases = {
      {"", "", "", {"disc:Required: select a file", "art:Required: select a folder"}},
      {scratch.file("missing"), good, "", {"disc:File not found", "art:Folder not found"}},
      {folder, folder, "", {"disc:File not found"}},
      {shorter, folder, "", {"disc:File size does not match"}},
      {same_size, folder, "", {"disc:Resource SHA-256 does not match"}},
      {good, folder, scratch.file("missing"), {"any:File not found"}},
      {link, folder, good, {}},
  };
  for (const Case& c : cases) {
    // Writing out std::pair for the first entry sets the element type of the list, and the braces
    // after it convert to that type. "extra" is left out on purpose of this loop, so it stays
    // unset through the whole table.
    for (const auto& [id, path] : {std::pair{"disc", c.disc}, {"art", c.art}, {"any", c.any}})
      ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", id, path.c_str()), 1);
    ASSERT_EQ(zmod_enable(ctx, "pkg", "core", 1), 1);  // revalidates
    std::vector<std::string> got;
    // Dropping the first nine characters of the code leaves the resource id, which gives text such
    // as "disc:File not found". A code shorter than nine characters would make substr throw.
    for (const auto& d : rt().validation.diagnostics) got.push_back(d.code.substr(9) + ":" + d.message);
    EXPECT_EQ(got, c.messages) << c.disc << " " << c.art;
    EXPECT_EQ(rt().validation.ok, c.messages.empty());
    ASSERT_EQ(rt().validation.plugins.size(), 1u) << "failed resources still resolve the plugin";
    const auto& res = rt().validation.plugins[0].resources;
    EXPECT_EQ(res.at("extra"), "") << "an optional resource without a path passes with an empty path";
    // The path comes back as it was set, even when the resource failed its check. For the link
    // case this is the path of the link and not of its target.
    EXPECT_EQ(res.at("disc"), c.disc);
  }
  EXPECT_EQ(zmod_resource_set(ctx, "pkg", "core", "nope", "/x"), 0);
  EXPECT_EQ(error(), "Unknown feature resource");
  // The text checked next is the one left by the refusal above, because a null path writes none of
  // its own. The two calls have to stay in this order.
  EXPECT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", nullptr), 0);
  EXPECT_EQ(error(), "Unknown feature resource") << "a null path is a silent refusal";
}

// The packages cover three separate reasons to fail: an image that does not match, required
// features that are off or absent, and a plugin id that was not registered.
TEST_F(ZmodValidate, TargetsRequirementsAndPlugins) {
  // "off" has no default_enabled and so starts disabled, while "on" starts enabled. The
  // requirement on base/on is thereby met and must leave no finding.
  add_package("base", "1",
              "[[feature]]\nid = \"off\"\nname = \"Off\"\n"
              "[[feature]]\nid = \"on\"\nname = \"On\"\ndefault_enabled = true\n");
  add_package("user", "1",
              "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\nrequires = \"base/off, base/on, "
              "none/x\"\n[[plugin]]\nfeature = \"f\"\nid = \"missing.plugin\"\n");
  // Right game id, other image: no target, and nothing else of the feature is checked.
  const std::string dir = root + "/packages/other/1";
  // The package is written by hand because it needs an image hash of its own. Its requirement a/b
  // is not met either, so the absence of a "requires:a/b" finding shows that a failed target ends
  // the checks for that feature.
  fs::create_directories(dir);
  testutil::write_file(dir + "/manifest.toml",
                       manifest("other", "1", std::string(64, '0'),
                                "[[feature]]\nid = \"g\"\nname = \"G\"\ndefault_enabled = true\nrequires = \"a/b\"\n"));
  ASSERT_TRUE(open()) << error();
  // "other" is reported ahead of "user" although it was added later. Within a feature the unmet
  // requirements come first, in the order in which the manifest lists them, and the plugins
  // follow.
  EXPECT_EQ(describe(rt().validation),
            (std::vector<std::string>{
                "other/g|/|target:test-game|This feature does not support the selected stock ROM.",
                "user/f|/|requires:base/off|Required feature is not enabled.",
                "user/f|/|requires:none/x|Required feature is not enabled.",
                "user/f|/|plugin:missing.plugin|The executable does not provide this trusted plugin.",
            }));
  EXPECT_FALSE(rt().validation.ok);
  // Validation records the defaults it used without making them explicit.
  const auto& off = rt().selection.at("base").features.at("off");
  EXPECT_FALSE(off.enabled_set);
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(rt().selection.at("base").version, "1");
  // The value 2 checks that a nonzero number other than 1 also switches the feature on.
  ASSERT_EQ(zmod_enable(ctx, "base", "off", 2), 1);
  EXPECT_TRUE(rt().selection.at("base").features.at("off").enabled);
  // Turning on base/off removes one of the four findings above. The target, none/x and the plugin
  // remain.
  EXPECT_EQ(rt().validation.diagnostics.size(), 3u);
}

// Three plugins share the exclusive key "screen" and two packages name the same plugin, which
// gives one conflict of each kind. The package names fix who claims first.
TEST_F(ZmodValidate, ClaimsConflictAndOrderByKey) {
  ASSERT_EQ(zmod_register_plugin(ctx, "a.plug", "screen", &plugin_a), 1);
  ASSERT_EQ(zmod_register_plugin(ctx, "b.plug", "screen", &plugin_b), 1);
  ASSERT_EQ(zmod_register_plugin(ctx, "c.plug", "screen", &plugin_c), 1);
  // An empty key means that the plugin has no exclusive claim, so z.plug can collide only through
  // its own id.
  ASSERT_EQ(zmod_register_plugin(ctx, "z.plug", "", &plugin_z), 1);
  // Builds a manifest with one enabled feature and a plugin entry for each name in a
  // comma-separated list. An empty list gives a feature without plugins.
  auto feature = [](const std::string& plugins) {
    std::string s = "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n";
    size_t at = 0;
    while (at < plugins.size()) {
      // Without a further comma, find returns npos and the length npos - at lets substr take the
      // rest. For "a,b" the first round takes "a" and moves to 2, and the second takes "b" and
      // ends the loop.
      const size_t comma = plugins.find(',', at);
      s += "[[plugin]]\nfeature = \"f\"\nid = \"" + plugins.substr(at, comma - at) + "\"\n";
      at = comma == std::string::npos ? plugins.size() : comma + 1;
    }
    return s;
  };
  add_package("p1", "1", feature("z.plug"));
  add_package("p2", "1", feature("a.plug"));
  add_package("p3", "1", feature("b.plug"));
  add_package("p4", "1", feature("c.plug"));
  add_package("p5", "1", feature("z.plug"));
  ASSERT_TRUE(open()) << error();
  const std::string m = "Two enabled features claim the same plugin or exclusive resource.";
  // A conflict is reported twice, once from either side, with the later claimant first. Later
  // claimants are compared with the first holder of the key: p3 and p4 are both set against p2,
  // and there is no finding between p3 and p4.
  EXPECT_EQ(describe(rt().validation), (std::vector<std::string>{
                                           "p3/f|p2/f|exclusive:screen|" + m,
                                           "p2/f|p3/f|exclusive:screen|" + m,
                                           "p4/f|p2/f|exclusive:screen|" + m,
                                           "p2/f|p4/f|exclusive:screen|" + m,
                                           "p5/f|p1/f|plugin:z.plug|" + m,
                                           "p1/f|p5/f|plugin:z.plug|" + m,
                                       }));
  // Of five claims two survive, one for each contested key. The first claimant keeps its plugin,
  // and p3, p4 and p5 get no entry.
  ASSERT_EQ(rt().validation.plugins.size(), 2u);
  EXPECT_EQ(rt().validation.plugins[0].plugin_id, "a.plug") << "exclusive claims come before plugin claims";
  EXPECT_EQ(rt().validation.plugins[0].package_id, "p2");
  EXPECT_EQ(rt().validation.plugins[1].plugin_id, "z.plug");
  EXPECT_EQ(rt().validation.plugins[1].package_id, "p1");
}

// Both claims come from the same feature, so the two sides of the conflict read alike and the
// finding appears twice with identical text. One plugin entry still results.
TEST_F(ZmodValidate, SamePluginTwiceConflictsWithItself) {
  ASSERT_EQ(zmod_register_plugin(ctx, "z.plug", nullptr, &plugin_z), 1);
  add_package("p", "1",
              "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"f\"\nid = "
              "\"z.plug\"\n[[plugin]]\nfeature = \"f\"\nid = \"z.plug\"\n");
  ASSERT_TRUE(open()) << error();
  const std::string m = "Two enabled features claim the same plugin or exclusive resource.";
  EXPECT_EQ(describe(rt().validation),
            (std::vector<std::string>{"p/f|p/f|plugin:z.plug|" + m, "p/f|p/f|plugin:z.plug|" + m}));
  EXPECT_EQ(rt().validation.plugins.size(), 1u);
}

TEST_F(ZmodValidate, EditsAndTheirRefusals) {
  add_package("p", "1",
              "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n"
              "[[option]]\nfeature = \"g\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\n"
              "max = 10\ndefault = 1\n");
  ASSERT_TRUE(open()) << error();
  // A refused edit returns 0 and leaves its reason in the error text. The null call that follows
  // sets no text, so it has to come after a refusal whose text is known.
  EXPECT_EQ(zmod_enable(ctx, "p", "nope", 1), 0);
  EXPECT_EQ(error(), "Unknown package feature.");
  EXPECT_EQ(zmod_enable(ctx, "p", nullptr, 1), 0);
  EXPECT_EQ(error(), "Unknown package feature.") << "null arguments leave the text";
  EXPECT_EQ(zmod_option_set(ctx, "p", "f", "speed", "3"), 0);
  EXPECT_EQ(error(), "Unknown feature option.") << "the option belongs to another feature";
  EXPECT_EQ(zmod_option_set(ctx, "p", "g", "speed", "11"), 0);
  // The message names the option by its label, "Speed", and not by its id.
  EXPECT_EQ(error(), "Speed is outside its allowed range");
  // The refused 11 must not reach the selection. This has to be checked before the next edit
  // stores a value under the same key.
  EXPECT_FALSE(rt().selection.at("p").features.at("g").values.count("speed"));
  // The number is accepted with spaces around it, and success clears the text that the refusal
  // left behind.
  EXPECT_EQ(zmod_option_set(ctx, "p", "g", "speed", " 4 "), 1);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(rt().selection.at("p").features.at("g").values.at("speed"), " 4 ") << "stored exactly as given";
  // Setting an option does not count as choosing whether the feature is on, so its enabled state
  // remains a default.
  EXPECT_FALSE(rt().selection.at("p").features.at("g").enabled_set);
  EXPECT_EQ(zmod_option_set(nullptr, "p", "g", "speed", "4"), 0);
}

// A path that cannot be converted ends the edit's validation with the wrapper's text: the edit
// itself stays in the selection and the stored validation is the one from before.
TEST_F(ZmodValidate, ConversionFailureKeepsTheEditAndTheEarlierValidation) {
  add_package("pkg", "1",
              "[[feature]]\nid = \"core\"\nname = \"Core\"\ndefault_enabled = true\n"
              "[[feature]]\nid = \"extra\"\nname = \"Extra\"\n"
              "[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\n");
  ASSERT_TRUE(open()) << error();
  // The feature is on by default already. The call makes that choice explicit and runs a
  // validation whose result serves as the reference below.
  ASSERT_EQ(zmod_enable(ctx, "pkg", "core", 1), 1);
  const std::vector<std::string> before = describe(rt().validation);
  ASSERT_EQ(before.size(), 1u) << "the disc is required";
  // The bytes 0xff and 0xfe cannot occur in UTF-8. Setting the path still returns 1, and the
  // failure surfaces in the next edit that validates.
  ASSERT_EQ(zmod_resource_set(ctx, "pkg", "core", "disc", "/tmp/\xff\xfe.bin"), 1);
  // The edit concerns a different feature from the one with the bad path, yet it fails because
  // validation covers the whole selection. A return of 0 therefore does not mean that nothing
  // changed.
  EXPECT_EQ(zmod_enable(ctx, "pkg", "extra", 1), 0);
  EXPECT_EQ(error(), "Mod path text is not valid UTF-8");
  const auto& extra = rt().selection.at("pkg").features.at("extra");
  EXPECT_TRUE(extra.enabled_set);
  EXPECT_TRUE(extra.enabled);
  EXPECT_EQ(describe(rt().validation), before);
}

// An empty file is valid input and has a hash. The two failing inputs differ in their message, and
// the output string is filled again beforehand so that a stray write by the missing-file call
// would show.
TEST(ZmodSha256File, EmptyAndMissingFiles) {
  testutil::ScratchDir dir;
  const std::string empty = dir.file("empty");
  testutil::write_file(empty, std::string());
  std::string out = "unchanged", error;
  ASSERT_TRUE(ZeltraMod::sha256_file(empty, out, &error));
  EXPECT_EQ(out, sha256sum(empty));
  out = "unchanged";
  EXPECT_FALSE(ZeltraMod::sha256_file(dir.file("missing"), out, &error));
  EXPECT_EQ(error, "Cannot read original image or resource");
  EXPECT_EQ(out, "unchanged");
  // A folder exists, so it gets past the point where the missing file fails and is refused when it
  // is read.
  fs::create_directories(dir.file("folder"));
  EXPECT_FALSE(ZeltraMod::sha256_file(dir.file("folder"), out, &error));
  EXPECT_EQ(error, "Original image or resource read failed");
}

}  // namespace
