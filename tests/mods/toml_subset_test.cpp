// The TOML subset's line reading and value helpers, against the cases its readers rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/toml_subset.h"

namespace {

using namespace zeltra::mods;

TEST(TomlSubset, CommentsAreCutOutsideQuotesOnly) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"key = \"a # b\" # comment", "key = \"a # b\""},
      {"key = \"say \\\"#\\\" here\" # c", "key = \"say \\\"#\\\" here\""},
      {"   # only a comment", ""},
      {" \t \r", ""},
      {"key = 5\r", "key = 5"},
      {"# \"quoted\" comment", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_line_text(c.line), c.text) << c.line;
  std::string key, value;
  ASSERT_TRUE(toml_key_line("a = b = c", key, value));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value, "b = c");
  EXPECT_FALSE(toml_key_line("no equals sign", key, value));
}

TEST(TomlSubset, Strings) {
  const struct {
    const char* value;
    bool ok;
    const char* out;
  } cases[] = {
      {"\"plain\"", true, "plain"},
      {"  \"trimmed\"  ", true, "trimmed"},
      {"\"\"", true, ""},
      {"\"esc \\\" \\\\ \\n \\r \\t\"", true, "esc \" \\ \n \r \t"},
      {"\"inner \" quote\"", true, "inner \" quote"},
      {"\"\\u0041\"", false, ""},
      {"\"ends in \\\"", false, ""},
      {"unquoted", false, ""},
      {"\"", false, ""},
      {"'single'", false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(parse_string(c.value, out), c.ok) << c.value;
    if (c.ok) EXPECT_EQ(out, c.out) << c.value;
  }
}

TEST(TomlSubset, BooleansAndIntegers) {
  bool b = false;
  EXPECT_TRUE(parse_bool(" true ", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(parse_bool("false", b));
  EXPECT_FALSE(b);
  for (const char* bad : {"True", "\"true\"", "1", "", "yes"}) EXPECT_FALSE(parse_bool(bad, b)) << bad;

  const struct {
    const char* value;
    bool ok;
    long long out;
  } cases[] = {
      {"0", true, 0},
      {"+5", true, 5},
      {"-0", true, 0},
      {"007", true, 7},
      {" 42 ", true, 42},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"-9223372036854775808", true, -9223372036854775807LL - 1},
      {"9223372036854775808", false, 0},
      {"0x10", false, 0},
      {"1_000", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"", false, 0},
      {"1 2", false, 0},
      {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    long long n = -99;
    EXPECT_EQ(parse_int(c.value, n), c.ok) << c.value;
    if (c.ok) EXPECT_EQ(n, c.out) << c.value;
  }
}

TEST(TomlSubset, StringArrays) {
  const struct {
    const char* value;
    bool ok;
    std::vector<std::string> out;
  } cases[] = {
      {"[\"a\", \"b\"]", true, {"a", "b"}},
      {"[ \"only\" ]", true, {"only"}},
      {"[\"has, comma\",\"x\"]", true, {"has, comma", "x"}},
      {"[\"esc \\\" , q\"]", true, {"esc \" , q"}},
      {"[\"a\",]", false, {}},
      {"[a]", false, {}},
      {"[]", false, {}},
      {"[  ]", false, {}},
      {"[\"open]", false, {}},
      {"\"a\"", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(parse_string_array(c.value, out), c.ok) << c.value;
    if (c.ok) EXPECT_EQ(out, c.out) << c.value;
  }
}

TEST(TomlSubset, QuotingRoundTrips) {
  for (const std::string text : {std::string("tab\there"), std::string("line\nfeed\r"), std::string("q\"b\\"),
                                 std::string(""), std::string("\x01\xC3\xA9 #")}) {
    const std::string quoted = quote_toml(text);
    std::string back;
    ASSERT_TRUE(parse_string(quoted, back)) << quoted;
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(quote_toml("a\tb\"c\\"), "\"a\\tb\\\"c\\\\\"");
}

}  // namespace
