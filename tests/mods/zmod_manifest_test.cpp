// The generic dialect: id rule, option values, version choice and the manifest reader's messages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mods/zmod_runtime.h"

namespace {

using namespace ZeltraMod;

// Sixty-four lower-case hexadecimal digits, the form a target's hash must have. It stands above
// kHead because kHead is built from it during static initialization.
const std::string kSha(64, 'a');

// Lines 1-12; a body appended by a case starts on line 13.
const std::string kHead =
    "format_version = 1\nid = \"pkg\"\nversion = \"1.0\"\nname = \"Pkg\"\n\n[[target]]\ngame_id = \"g\"\n"
    "rom_sha256 = \"" +
    kSha + "\"\n\n[[feature]]\nid = \"core\"\nname = \"Core\"\n";

// Reads a manifest from memory, so the cases need no files and line numbers count from the start
// of the text.
bool read(const std::string& text, Package& p, std::string& error) {
  std::istringstream in(text);
  return read_manifest_stream(in, p, &error);
}

TEST(ZmodIds, DeviceStemsAndCharacters) {
  // Names that come close to device names but are allowed: com and lpt need exactly one digit from
  // 1 to 9 to be reserved, and "nul_x" is a different stem.
  for (const char* ok : {"a", "x.y-z_9", "com0", "com10", "console", "lpt", "nul_x"}) EXPECT_TRUE(valid_id(ok)) << ok;
  // The part before the first dot decides, so "nul.pack" and "lpt9.x" are refused like the bare
  // names. Capitals, slashes, an empty id and a dot at either end are refused as well.
  for (const char* bad : {"", "A", ".a", "a.", "a/b", "nul", "nul.pack", "com3", "lpt9.x", "con", "aux.b", "prn"})
    EXPECT_FALSE(valid_id(bad)) << bad;
  // The longest accepted id has 96 characters.
  EXPECT_TRUE(valid_id(std::string(96, 'a')));
  EXPECT_FALSE(valid_id(std::string(97, 'a')));
}

TEST(ZmodOptions, ValueCheckByType) {
  // Accepts 0, 5 and 10: the value must lie within the bounds and be a whole number of steps away
  // from min.
  Option integer;
  integer.label = "Speed";
  integer.type = OptionType::integer;
  integer.min = 0;
  integer.max = 10;
  integer.step = 5;
  std::string error;
  // Blanks and tabs around an integer are ignored.
  EXPECT_TRUE(validate_option_value(integer, " 5 ", &error));
  EXPECT_TRUE(validate_option_value(integer, "10\t", &error));
  // 3 lies in the range but off the step, 15 and -5 fit the step but lie outside, and the other
  // two are not numbers. All give the same message, and the text is cleared each time so that an
  // old one cannot pass.
  for (const char* bad : {"3", "15", "ten", "", "-5"}) {
    error.clear();
    EXPECT_FALSE(validate_option_value(integer, bad, &error)) << bad;
    EXPECT_EQ(error, "Speed is outside its allowed range");
  }
  // Extreme bounds: the step test must not overflow.
  integer.min = INT64_MIN;
  integer.max = INT64_MAX;
  integer.step = 3;
  EXPECT_TRUE(validate_option_value(integer, "9223372036854775807", &error));  // 2^64-1 = 3 * 6148914691236517205
  // One less than the maximum is 2^64-2 away from min, which leaves a remainder of 2 when divided
  // by 3.
  EXPECT_FALSE(validate_option_value(integer, "9223372036854775806", &error));
  // A step of 0 must give a refusal and not a division by zero.
  integer.step = 0;
  EXPECT_FALSE(validate_option_value(integer, "0", &error));

  // No type is set here: a fresh Option is a true/false option.
  Option flag;
  flag.label = "Flag";
  EXPECT_TRUE(validate_option_value(flag, "true", &error));
  // Unlike integers, true/false values are compared without trimming.
  EXPECT_FALSE(validate_option_value(flag, " true", &error));
  EXPECT_EQ(error, "Flag must be true or false");

  Option choice;
  choice.label = "Mode";
  choice.type = OptionType::choice;
  choice.choices = {{"fast", "Fast"}};
  EXPECT_TRUE(validate_option_value(choice, "fast", &error));
  // "Fast" is the label of the choice; a value has to match the stored value "fast", with the same
  // case.
  EXPECT_FALSE(validate_option_value(choice, "Fast", &error));
  EXPECT_EQ(error, "Mode has an unknown choice");
}

// Versions are compared as text and not as numbers, so "9" is greater than "10". A selected
// version wins if it is installed; the missing "11" falls back to the greatest.
TEST(ZmodVersions, GreatestByteOrderUnlessSelected) {
  Runtime rt;
  rt.packages["p"]["9"].version = "9";
  rt.packages["p"]["10"].version = "10";
  EXPECT_EQ(selected_package(rt, "p")->version, "9");
  rt.selection["p"].version = "10";
  EXPECT_EQ(selected_package(rt, "p")->version, "10");
  rt.selection["p"].version = "11";
  EXPECT_EQ(selected_package(rt, "p")->version, "9");
  EXPECT_EQ(selected_package(rt, "q"), nullptr);
  // The lookup alone creates package "e" with no versions, which must give null just like an
  // unknown package.
  rt.packages["e"];
  EXPECT_EQ(selected_package(rt, "e"), nullptr);
}

// One manifest text and the exact message it must give; the name is there to identify a failing
// row.
struct ManifestCase {
  const char* name;
  std::string text;
  std::string error;  // empty: accepted
};

TEST(ZmodManifest, MessagesTable) {
  const std::string opt = "\n[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"Speed\"\n";
  const std::string res = "\n[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\n";
  // Lacks the format_version line; the package version itself is there.
  const std::string no_version =
      "id = \"pkg\"\nversion = \"1.0\"\nname = \"Pkg\"\n[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + kSha +
      "\"\n[[feature]]\nid = \"core\"\nname = \"Core\"\n";
  const std::vector<ManifestCase> cases = {
      {"accepted", kHead, ""},
      {"format 2", "format_version = 2\n" + kHead.substr(kHead.find('\n') + 1),
       "invalid or unsupported manifest field 'format_version' on line 1"},
      {"no format", no_version, "manifest is missing required package fields"},
      {"target without feature", kHead.substr(0, kHead.find("[[feature]]")),
       "manifest is missing required package fields"},
      {"feature without target",
       "format_version = 1\nid = \"pkg\"\nversion = \"1.0\"\nname = \"Pkg\"\n[[feature]]\nid = \"c\"\nname = \"C\"\n",
       "manifest is missing required package fields"},
      {"device stem version",
       "format_version = 1\nid = \"pkg\"\nversion = \"com3\"\nname = \"P\"\n" + kHead.substr(kHead.find("[[target]]")),
       "manifest is missing required package fields"},
      {"requires two items", kHead + "requires = \"base/core, extra/more\"\n", ""},
      {"requires empty last", kHead + "requires = \"base/core,\"\n",
       "invalid or unsupported manifest field 'requires' on line 13"},
      {"requires no slash", kHead + "requires = \"core\"\n",
       "invalid or unsupported manifest field 'requires' on line 13"},
      {"requires two slashes", kHead + "requires = \"a/b/c\"\n",
       "invalid or unsupported manifest field 'requires' on line 13"},
      {"requires leading slash", kHead + "requires = \"/b\"\n",
       "invalid or unsupported manifest field 'requires' on line 13"},
      {"channel developer", kHead + "channel = \"developer\"\n", ""},
      {"channel beta", kHead + "channel = \"beta\"\n", "invalid or unsupported manifest field 'channel' on line 13"},
      {"resolver", "resolver = \"other\"\n" + kHead, "invalid or unsupported manifest field 'resolver' on line 1"},
      {"unknown key", kHead + "colour = \"red\"\n", "invalid or unsupported manifest field 'colour' on line 13"},
      {"wrong form", kHead + "default_enabled = \"true\"\n",
       "invalid or unsupported manifest field 'default_enabled' on line 13"},
      {"choice before option", kHead + "[[option.choice]]\nvalue = \"a\"\n", "option.choice appears before option"},
      {"integer without default", kHead + opt + "type = \"integer\"\nmin = 0\nmax = 10\n",
       "Speed is outside its allowed range"},
      {"integer 007", kHead + opt + "type = \"integer\"\nmin = 0\nmax = 10\ndefault = 007\n", ""},
      {"choice empty label",
       kHead + opt +
           "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
           "[[option.choice]]\nvalue = \"b\"\nlabel = \"\"\n",
       "choice option has no valid choices"},
      {"choice without choices", kHead + opt + "type = \"choice\"\ndefault = \"a\"\n", "Speed has an unknown choice"},
      {"option unknown feature", kHead + "[[option]]\nfeature = \"none\"\nid = \"x\"\nlabel = \"X\"\n",
       "manifest has an invalid option"},
      {"option duplicate pair", kHead + opt + opt, "manifest has an invalid option"},
      {"plugin before feature", kHead + "[[plugin]]\nfeature = \"late\"\nid = \"p\"\n[[feature]]\nid = \"late\"\n",
       "plugin has an invalid feature or id"},
      {"plugin bad id", kHead + "[[plugin]]\nfeature = \"core\"\nid = \"Bad\"\n",
       "plugin has an invalid feature or id"},
      {"plugin empty", kHead + "[[plugin]]\n", ""},
      {"resource format zip", kHead + res + "format = \"zip\"\n", "resource format must be file or directory"},
      {"folder with hash", kHead + res + "format = \"folder\"\nsha256 = \"" + kSha + "\"\n",
       "directory resources cannot declare a file hash"},
      {"resource capital hash", kHead + res + "sha256 = \"" + std::string(64, 'A') + "\"\n",
       "manifest has an invalid resource sha256"},
      {"resource size 0", kHead + res + "size = 0\n", "invalid or unsupported manifest field 'size' on line 18"},
      {"resource duplicate", kHead + res + "[[external_rom]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"D\"\n",
       "manifest has an invalid resource"},
      {"resource unknown feature", kHead + "[[resource]]\nfeature = \"x\"\nid = \"d\"\nlabel = \"D\"\n",
       "manifest has an invalid resource"},
      {"target capitals",
       kHead.substr(0, kHead.find(kSha)) + std::string(64, 'A') + kHead.substr(kHead.find(kSha) + 64),
       "manifest has an invalid target"},
      {"duplicate feature", kHead + "[[feature]]\nid = \"core\"\nname = \"Again\"\n",
       "manifest has an invalid or duplicate feature"},
      {"single bracket", kHead + "# comment\n\n[feature]\n", "invalid manifest line 15"},
      {"no equals", kHead + "just words\n", "invalid manifest line 13"},
      {"unsupported section", kHead + "[[hd_pack]]\n", "unsupported manifest section [[hd_pack]]"},
      {"byte-order mark", "\xEF\xBB\xBF" + kHead,
       "invalid or unsupported manifest field '\xEF\xBB\xBF"
       "format_version' on line 1"},
  };
  for (const ManifestCase& c : cases) {
    // A fresh package and message for each case, so nothing read by one can satisfy the next.
    Package p;
    std::string error;
    const bool ok = read(c.text, p, error);
    // An accepted text must also leave the message empty, which the second check confirms with the
    // same field.
    EXPECT_EQ(ok, c.error.empty()) << c.name << ": " << error;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ZmodManifest, FieldsReadBack) {
  // Sets some fields and leaves others out, so that the checks cover both the values read and the
  // defaults filled in.
  const std::string text = kHead +
                           "description = \"a # kept\" # cut\nrequires = \"base/core, extra/more\"\n"
                           "default_enabled = true\n[[plugin]]\nfeature = \"core\"\nid = \"p.one\"\n"
                           "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\n"
                           "min = 0\nmax = 10\ndefault = 007\n"
                           "[[external_rom]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\nrequired = false\n"
                           "[[resource]]\nfeature = \"core\"\nid = \"art\"\nlabel = \"Art\"\nformat = \"directory\"\n";
  Package p;
  std::string error;
  ASSERT_TRUE(read(text, p, error)) << error;
  ASSERT_EQ(p.features.size(), 1u);
  const Feature& f = p.features[0];
  // A # inside the quotes belongs to the value; the one after the closing quote starts a comment.
  EXPECT_EQ(f.description, "a # kept");
  // The list is split at the comma and the blank after it is dropped.
  EXPECT_EQ(f.requires_, (std::vector<std::string>{"base/core", "extra/more"}));
  // The plugin has a section of its own, but its id is stored with the feature that it names.
  EXPECT_EQ(f.plugins, (std::vector<std::string>{"p.one"}));
  // Neither group nor channel is in the text, so these are the reader's defaults.
  EXPECT_EQ(f.group, "General");
  EXPECT_EQ(f.channel, "stable");
  EXPECT_TRUE(f.default_enabled);
  ASSERT_EQ(p.options.size(), 1u);
  // The default written as 007 is kept as the plain decimal text of its number.
  EXPECT_EQ(p.options[0].default_value, "7");
  // external_rom and resource sections go into one list in the order of the text: the disc is
  // entry 0 and the art folder entry 1.
  ASSERT_EQ(p.resources.size(), 2u);
  EXPECT_FALSE(p.resources[0].required);
  // A file resource without patterns gets "*" and a standard description; for the directory below
  // the pattern stays empty.
  EXPECT_EQ(p.resources[0].file_patterns, "*");
  EXPECT_EQ(p.resources[0].file_description, "Owner resource");
  EXPECT_TRUE(resource_is_directory(p.resources[1]));
  EXPECT_EQ(p.resources[1].file_patterns, "");
}

}  // namespace
