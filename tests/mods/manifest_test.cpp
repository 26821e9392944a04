// The manifest reader: every refusal with its exact text and line, and one full manifest.
#include <gtest/gtest.h>

#include "mods_fixture.h"

namespace {

using namespace NESZeltra;
using modtest::feature;
using modtest::manifest;

// Writes manifest texts to a scratch file, reads them with the manifest reader and compares the
// outcome with the expected error or fields. Small text builders supply valid sections, and a case
// then spoils one detail, so the error can be traced to that detail. A table covers the refusals,
// a long manifest covers the fields that are read back, and the last test calls the option value
// check directly without a file. The expected line numbers depend on the exact line layout of the
// builders.
const std::string kSha1a = "0123456789abcdef0123456789abcdef01234567";
// A second well-formed digest, 40 lower-case hex digits, so that a list of two different digests
// can be read back in order.
const std::string kSha1b = "89abcdef0123456789abcdef0123456789abcdef";

// The fixed keys form a valid section for a declared feature, and extra follows them. A case can
// therefore give a key a second time, such as format = "zip" after format = "raw", and it expects
// the resource error rather than an error with a line number.
std::string rom(const std::string& feat, const std::string& id, const std::string& extra = "") {
  return "[[external_rom]]\nfeature = \"" + feat + "\"\nid = \"" + id +
         "\"\nlabel = \"Owner ROM\"\nformat = \"raw\"\nidentity = \"Game (USA)\"\nnormalized_sha1 = \"" + kSha1a +
         "\"\nsize = 1024\n" + extra + "\n";
}

// The outcome of one read, returned by value so that it can be examined after the scratch folder
// has gone out of scope.
struct Read {
  bool ok;
  std::string error;
  Package package;
};

Read read_text(const std::string& text) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("manifest.toml"), text);
  Read r;
  // The placeholder gives failure messages something to print when the manifest is accepted. It
  // also exposes a refusal that leaves the text unset, since no case expects it.
  r.error = "(none)";
  r.ok = read_manifest(dir.file("manifest.toml"), r.package, &r.error);
  return r;
}

TEST(Manifest, RefusalsCarryTheirTextAndLine) {
  // manifest() puts the package fields on lines 1-4, the target on 6-8 and sections from line 10.
  const std::string base = manifest("pkg", "1.0", "");
  // Cuts through the first newline, which removes format_version = 1 and leaves the other package
  // fields intact.
  const std::string no_version_line = base.substr(base.find('\n') + 1);
  const struct {
    const char* what;
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"plain", manifest("pkg", "1.0", feature("feat")), ""},
      {"resolver", "resolver = \"declarative\"\n" + manifest("pkg", "1.0", feature("feat")), ""},
      {"spaced header", manifest("pkg", "1.0", "[[  feature ]]\nid = \"feat\"\nname = \"F\"\n"), ""},
      {"no format_version", no_version_line + feature("feat"), "manifest is missing required package fields"},
      {"format 2", "format_version = 2\n", "invalid or unsupported manifest field 'format_version' on line 1"},
      {"other resolver", "resolver = \"other\"\n", "invalid or unsupported manifest field 'resolver' on line 1"},
      {"bare resolver", "\n\nresolver = declarative\n", "invalid or unsupported manifest field 'resolver' on line 3"},
      {"byte-order mark", "\xEF\xBB\xBF" + base,
       "invalid or unsupported manifest field '\xEF\xBB\xBF"
       "format_version' on line 1"},
      {"single brackets", manifest("pkg", "1.0", "[feature]\n"), "invalid manifest line 10"},
      {"no equals", manifest("pkg", "1.0", feature("feat") + "just words\n"), "invalid manifest line 14"},
      {"unknown section", manifest("pkg", "1.0", "[[unknown]]\n"), "unsupported manifest section [[unknown]]"},
      {"choice first", manifest("pkg", "1.0", "[[option.choice]]\n"), "option.choice appears before option"},
      {"unknown feature key", manifest("pkg", "1.0", feature("feat", "colour = \"red\"")),
       "invalid or unsupported manifest field 'colour' on line 13"},
      {"top-level key in a section", manifest("pkg", "1.0", feature("feat", "author = \"me\"")),
       "invalid or unsupported manifest field 'author' on line 13"},
      {"bool as string", manifest("pkg", "1.0", feature("feat", "default_enabled = \"true\"")),
       "invalid or unsupported manifest field 'default_enabled' on line 13"},
      {"size zero", manifest("pkg", "1.0", feature("feat") + "[[external_rom]]\nsize = 0\n"),
       "invalid or unsupported manifest field 'size' on line 15"},
      {"empty id", "format_version = 1\nid = \"\"\n", "manifest is missing required package fields"},
      {"no target", "format_version = 1\nid = \"pkg\"\nversion = \"1\"\nname = \"n\"\n" + feature("feat"),
       "manifest is missing required package fields"},
      {"no feature", base, "manifest is missing required package fields"},
      {"upper-case crc", manifest("pkg", "1.0", feature("feat"), "0123ABCD"), "manifest has an invalid target"},
      {"short crc", manifest("pkg", "1.0", feature("feat"), "0123abc"), "manifest has an invalid target"},
      {"duplicate feature", manifest("pkg", "1.0", feature("feat") + feature("feat")),
       "manifest has an invalid or duplicate feature"},
      {"requires without slash", manifest("pkg", "1.0", feature("feat", "requires = [\"other\"]")),
       "manifest has an invalid or duplicate feature"},
      {"requires with three parts", manifest("pkg", "1.0", feature("feat", "requires = [\"a/b/c\"]")),
       "manifest has an invalid or duplicate feature"},
      {"migrate with two parts", manifest("pkg", "1.0", feature("feat", "migrate_from_option = \"a/b\"")),
       "manifest has an invalid or duplicate feature"},
      {"bad group", manifest("pkg", "1.0", feature("feat", "exclusive_group = \"Big\"")),
       "manifest has an invalid or duplicate feature"},
      {"plugin above its feature",
       manifest("pkg", "1.0", "[[plugin]]\nfeature = \"feat\"\nid = \"p\"\n" + feature("feat")),
       "plugin has an invalid feature or id"},
      {"plugin bad id", manifest("pkg", "1.0", feature("feat") + "[[plugin]]\nfeature = \"feat\"\nid = \"P\"\n"),
       "plugin has an invalid feature or id"},
      {"plugin half condition",
       manifest("pkg", "1.0", feature("feat") + "[[plugin]]\nfeature = \"feat\"\nid = \"p\"\nwhen_option = \"o\"\n"),
       "plugin condition requires both when_option and when_value"},
      {"empty plugin section", manifest("pkg", "1.0", feature("feat") + "[[plugin]]\n"), ""},
      {"shared ROMs agree",
       manifest("pkg", "1.0",
                feature("a") + feature("b") + rom("a", "r", "shared = true") + rom("b", "r", "shared = true")),
       ""},
      {"shared ROMs differ in required",
       manifest("pkg", "1.0",
                feature("a") + feature("b") + rom("a", "r", "shared = true") +
                    rom("b", "r", "shared = true\nrequired = false")),
       "manifest has an invalid external ROM resource"},
      {"unshared ROM twice", manifest("pkg", "1.0", feature("a") + rom("a", "r") + rom("a", "r")),
       "manifest has an invalid external ROM resource"},
      {"ROM digest upper case",
       manifest("pkg", "1.0",
                feature("a") + rom("a", "r", "normalized_sha1 = [\"0123456789ABCDEF0123456789abcdef01234567\"]")),
       "manifest has an invalid external ROM resource"},
      {"ROM digest repeated",
       manifest("pkg", "1.0",
                feature("a") + rom("a", "r", "normalized_sha1 = [\"" + kSha1a + "\", \"" + kSha1a + "\"]")),
       "manifest has an invalid external ROM resource"},
      {"ROM format", manifest("pkg", "1.0", feature("a") + rom("a", "r", "format = \"zip\"")),
       "manifest has an invalid external ROM resource"},
      {"ROM of no feature", manifest("pkg", "1.0", feature("a") + rom("b", "r")),
       "manifest has an invalid external ROM resource"},
      {"mesen pack with directory",
       manifest("pkg", "1.0",
                feature("a") + "[[hd_pack]]\nfeature = \"a\"\nsource = \"mesen\"\nresource_id = \"pack\"\nlabel = "
                               "\"Pack\"\ndirectory = \"hd\"\n"),
       "manifest has an invalid HD pack descriptor"},
      {"mesen pack reuses a ROM id",
       manifest("pkg", "1.0",
                feature("a") + rom("a", "r") +
                    "[[hd_pack]]\nfeature = \"a\"\nsource = \"mesen\"\nresource_id = \"r\"\nlabel = \"Pack\"\n"),
       "manifest has an invalid HD pack descriptor"},
      {"package pack with crc, no patch",
       manifest("pkg", "1.0",
                feature("a") + "[[hd_pack]]\nfeature = \"a\"\ndirectory = \"hd\"\npatched_rom_crc32 = \"0123abcd\"\n"),
       "manifest has an invalid HD pack descriptor"},
      {"package pack escapes",
       manifest("pkg", "1.0", feature("a") + "[[hd_pack]]\nfeature = \"a\"\ndirectory = \"../hd\"\n"),
       "manifest has an invalid HD pack descriptor"},
      {"two packs on one feature",
       manifest("pkg", "1.0",
                feature("a") +
                    "[[hd_pack]]\nfeature = \"a\"\ndirectory = \"hd\"\n[[hd_pack]]\nfeature = \"a\"\ndirectory = "
                    "\"hd2\"\n"),
       "manifest has an invalid HD pack descriptor"},
      {"option of no feature",
       manifest("pkg", "1.0", feature("a") + "[[option]]\nfeature = \"b\"\nid = \"o\"\nlabel = \"O\"\n"),
       "manifest has an invalid option"},
      {"duplicate option",
       manifest("pkg", "1.0",
                feature("a") +
                    "[[option]]\nfeature = \"a\"\nid = \"o\"\nlabel = \"O\"\n[[option]]\nfeature = \"a\"\nid = "
                    "\"o\"\nlabel = \"O\"\n"),
       "manifest has an invalid option"},
      {"default out of range",
       manifest("pkg", "1.0",
                feature("a") +
                    "[[option]]\nfeature = \"a\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin "
                    "= 0\nmax = 10\nstep = 5\ndefault = 7\n"),
       "Speed is outside its allowed range"},
      {"bad option type", manifest("pkg", "1.0", feature("a") + "[[option]]\ntype = \"float\"\n"),
       "invalid or unsupported manifest field 'type' on line 15"},
      {"choice option without choices",
       manifest("pkg", "1.0",
                feature("a") + "[[option]]\nfeature = \"a\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"),
       "Mode has an unknown choice"},
      {"choice without label",
       manifest("pkg", "1.0",
                feature("a") +
                    "[[option]]\nfeature = \"a\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = "
                    "\"x\"\n[[option.choice]]\nvalue = \"x\"\n"),
       "choice option has no valid choices"},
      {"condition on another feature's option",
       manifest("pkg", "1.0",
                feature("a") + feature("b") +
                    "[[option]]\nfeature = \"b\"\nid = \"speed\"\nlabel = \"Speed\"\n[[plugin]]\nfeature = \"a\"\nid = "
                    "\"p\"\nwhen_option = \"speed\"\nwhen_value = \"true\"\n"),
       "plugin condition references unknown option 'speed'"},
      {"condition value",
       manifest("pkg", "1.0",
                feature("a") + "[[option]]\nfeature = \"a\"\nid = \"turbo\"\nlabel = \"Turbo\"\n[[plugin]]\nfeature = "
                               "\"a\"\nid = \"p\"\nwhen_option = \"turbo\"\nwhen_value = \"yes\"\n"),
       "Turbo must be true or false"},
  };
  // Some accepted or refused cases are easy to misread. A plugin placed above its feature is
  // refused, so sections depend on order, while a [[plugin]] header with no keys passes. Two ROM
  // entries may use one id when both are shared and agree, but a difference in required is enough
  // to refuse them. The option with min 0, max 10 and step 5 allows 0, 5 and 10, so its default of
  // 7 fails although it lies between the bounds.
  for (const auto& c : cases) {
    const Read r = read_text(c.text);
    // The reader's own text is printed as well, so a valid manifest that is wrongly refused shows
    // why.
    EXPECT_EQ(r.ok, c.error.empty()) << c.what << ": " << r.error;
    if (!c.error.empty()) {
      // The whole text is compared, so rewording an error in the reader means changing it here
      // too.
      EXPECT_EQ(r.error, c.error) << c.what;
    }
  }
  // A file that cannot be opened is an ordinary refusal, and its text carries the path as it was
  // passed in.
  Package p;
  std::string error;
  EXPECT_FALSE(read_manifest("/nonexistent/manifest.toml", p, &error));
  EXPECT_EQ(error, "cannot open manifest: /nonexistent/manifest.toml");
}

TEST(Manifest, FullManifestReadsBack) {
  // One text gathers forms that the table above does not accept anywhere: a comment line, a CRLF
  // line end, a # inside quotes, an escaped newline, a signed number with leading zeros and a list
  // of two digests. Plugins, options, ROMs and packs come after the features they name, as the
  // reader requires for plugins.
  const std::string text =
      "# a package\n"
      "format_version = 1\r\n"
      "id = \"gravenhall.extras\"\n"
      "version = \"2.0\"\n"
      "name = \"Extras # not a comment\" # a comment\n"
      "author = \"Someone\"\n"
      "description = \"Line\\nbreak\"\n"
      "license = \"MIT\"\n"
      "resolver = \"declarative\"\n"
      "save_compatibility = \"any\"\n"
      "[[target]]\ngame_id = \"gravenhall-usa\"\nrom_crc32 = \"89abcdef\"\n"
      "[[feature]]\nid = \"cheats\"\nname = \"Cheats\"\ngroup = \"Fun\"\nexclusive_group = \"play\"\n"
      "exclusive_groups = [\"x\", \"y\"]\nrequires = [\"base/core\"]\nmigrate_from_option = \"old/feat/opt\"\n"
      "default_enabled = true\nexperimental = true\ncamera_controls = true\n"
      "[[feature]]\nid = \"art\"\nname = \"Art\"\n"
      "[[option]]\nfeature = \"cheats\"\nid = \"lives\"\nlabel = \"Lives\"\ntype = \"integer\"\nmin = 1\nmax = 9\n"
      "step = 2\ndefault = +005\n"
      "[[option]]\nfeature = \"cheats\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"hard\"\n"
      "[[option.choice]]\nvalue = \"easy\"\nlabel = \"Easy\"\n[[option.choice]]\nvalue = \"hard\"\nlabel = \"Hard\"\n"
      "[[plugin]]\nfeature = \"cheats\"\nid = \"gravenhall.cheats.one\"\nwhen_option = \"mode\"\nwhen_value = "
      "\"easy\"\n"
      "[[plugin]]\nfeature = \"art\"\nid = \"gravenhall.art\"\n"
      "[[external_rom]]\nfeature = \"art\"\nid = \"other-game\"\nlabel = \"Other\"\ndescription = \"d\"\n"
      "format = \"nes\"\nidentity = \"Other (USA)\"\nnormalized_sha1 = [\"" +
      kSha1a + "\", \"" + kSha1b +
      "\"]\nsize = 40960\nrequired = false\nshared = true\n"
      "[[hd_pack]]\nfeature = \"art\"\ndirectory = \"hd/pack\"\npatch = \"hd/p.ips\"\npatched_rom_crc32 = "
      "\"00ff00ff\"\n"
      "label = \"HD\"\ndescription = \"pack\"\n";
  const Read r = read_text(text);
  // Stops the test on a refusal, because the checks below index into vectors that might then be
  // empty.
  ASSERT_TRUE(r.ok) << r.error;
  // Refers into r, which lives until the end of the test, so the references taken from it below
  // stay valid.
  const Package& p = r.package;
  EXPECT_EQ(p.format_version, 1);
  EXPECT_EQ(p.id, "gravenhall.extras");
  EXPECT_EQ(p.version, "2.0");
  // The # inside the quotes belongs to the value, and the one after the closing quote starts a
  // comment that is dropped.
  EXPECT_EQ(p.name, "Extras # not a comment");
  EXPECT_EQ(p.author, "Someone");
  // The file holds a backslash and an n, and the reader turns them into one newline character.
  EXPECT_EQ(p.description, "Line\nbreak");
  EXPECT_EQ(p.license, "MIT");
  ASSERT_EQ(p.targets.size(), 1u);
  EXPECT_EQ(p.targets[0].rom_crc32, "89abcdef");
  ASSERT_EQ(p.features.size(), 2u);
  const Feature& c = p.features[0];
  EXPECT_EQ(c.group, "Fun");
  EXPECT_EQ(c.exclusive_group, "play");
  // The single exclusive_group and the list stay separate: "play" is not added to the list.
  EXPECT_EQ(c.exclusive_groups, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(c.requires_, (std::vector<std::string>{"base/core"}));
  EXPECT_EQ(c.migrate_from_option, "old/feat/opt");
  EXPECT_TRUE(c.default_enabled && c.experimental && c.camera_controls);
  // Plugins are stored under the feature they name, so the other feature's plugin must not show up
  // here.
  ASSERT_EQ(c.plugins.size(), 1u);
  EXPECT_EQ(c.plugins[0].id, "gravenhall.cheats.one");
  EXPECT_EQ(c.plugins[0].when_option, "mode");
  EXPECT_EQ(c.plugins[0].when_value, "easy");
  const Feature& a = p.features[1];
  // This feature gives no group, so the default name is filled in.
  EXPECT_EQ(a.group, "General");
  EXPECT_FALSE(a.default_enabled);
  ASSERT_EQ(a.plugins.size(), 2u);  // its own plugin, then the pack's
  EXPECT_EQ(a.plugins[0].id, "gravenhall.art");
  // No [[plugin]] section names this id. The [[hd_pack]] section adds it to the pack's feature,
  // which is how enabling the feature brings the pack into a plan.
  EXPECT_EQ(a.plugins[1].id, "neszeltra.hd-pack");
  ASSERT_EQ(p.options.size(), 2u);
  EXPECT_EQ(p.options[0].type, OptionType::integer);
  // The default is written as +005 and stored in its plain form, 5. It is a legal value because 1
  // + 2 * 2 = 5 lies on the step within 1 to 9.
  EXPECT_EQ(p.options[0].default_, "5");
  EXPECT_EQ(p.options[0].min, 1);
  EXPECT_EQ(p.options[0].max, 9);
  EXPECT_EQ(p.options[0].step, 2);
  EXPECT_EQ(p.options[1].type, OptionType::choice);
  // An [[option.choice]] names no option and belongs to the option above it. File order is kept,
  // so index 1 is the second choice, "Hard".
  ASSERT_EQ(p.options[1].choices.size(), 2u);
  EXPECT_EQ(p.options[1].choices[1].label, "Hard");
  ASSERT_EQ(p.external_roms.size(), 1u);
  const ExternalRom& e = p.external_roms[0];
  EXPECT_EQ(e.format, "nes");
  EXPECT_EQ(e.identity, "Other (USA)");
  // The digests stay in file order. A key given as a single string, as in the ROM builder, is
  // accepted too.
  EXPECT_EQ(e.normalized_sha1, (std::vector<std::string>{kSha1a, kSha1b}));
  EXPECT_EQ(e.size, 40960);
  // Written out as false in the text. The ROM builder omits the key, and the table shows that
  // omitting it is not the same as false, because such a pair does not agree.
  EXPECT_FALSE(e.required);
  EXPECT_TRUE(e.shared);
  ASSERT_EQ(p.hd_packs.size(), 1u);
  EXPECT_EQ(p.hd_packs[0].directory, "hd/pack");
  EXPECT_EQ(p.hd_packs[0].patch, "hd/p.ips");
  EXPECT_EQ(p.hd_packs[0].patched_rom_crc32, "00ff00ff");
  // The reader does not record where the manifest was found, so its caller has to set the
  // directory before package files can be located.
  EXPECT_TRUE(p.directory.empty());
}

// Calls the check that an option's default and a plugin's condition value also have to pass,
// judging by the same error texts in the table.
TEST(Manifest, OptionValueRule) {
  Option o;
  o.label = "N";
  o.type = OptionType::integer;
  o.min = 0;
  o.max = 10;
  o.step = 5;
  std::string message;
  // A plus sign and leading zeros are allowed, so "+5" and "005" count as 5.
  for (const char* ok : {"0", "5", "10", "+5", "005"}) EXPECT_TRUE(validate_option_value(o, ok, &message)) << ok;
  // 3 is off the step, 11 is above max, and -5 is a multiple of 5 but below min. The last two are
  // not numbers at all, yet they give the same text.
  for (const char* bad : {"3", "11", "-5", "five", ""}) {
    // Without clearing, the text from the previous value would satisfy the comparison even if this
    // call wrote nothing.
    message.clear();
    EXPECT_FALSE(validate_option_value(o, bad, &message)) << bad;
    EXPECT_EQ(message, "N is outside its allowed range");
  }
  // With a step of 0 even min itself is refused. The null argument shows that the message is
  // optional.
  o.step = 0;
  EXPECT_FALSE(validate_option_value(o, "0", nullptr));
  // A range wider than the signed type: the distance from min is taken unsigned.
  o.min = INT64_MIN + 1;
  o.max = INT64_MAX;
  o.step = 3;
  // The distance from min is 2^64 - 4 (a multiple of 3) for ...805; signed arithmetic would overflow.
  EXPECT_TRUE(validate_option_value(o, "9223372036854775805", nullptr));
  // The distances are now 2^64 - 3 and 2^64 - 2, which leave remainders 1 and 2 when divided by 3.
  // Both values are within max, so the step alone rules them out.
  EXPECT_FALSE(validate_option_value(o, "9223372036854775806", nullptr));
  EXPECT_FALSE(validate_option_value(o, "9223372036854775807", nullptr));
  // With step 1 any distance fits, so the largest signed value must be parsed and accepted without
  // wrapping.
  o.step = 1;
  EXPECT_TRUE(validate_option_value(o, "9223372036854775807", nullptr));
  // The numeric bounds set above stay in place and must not affect a boolean option.
  o.type = OptionType::boolean;
  EXPECT_TRUE(validate_option_value(o, "false", nullptr));
  // The spelling is exact: a capital letter is enough for a refusal.
  EXPECT_FALSE(validate_option_value(o, "True", &message));
  EXPECT_EQ(message, "N must be true or false");
}

}  // namespace
