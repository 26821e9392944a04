// The TOML subset's line reading and value helpers, against the cases its readers rely on.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "mods/toml_subset.h"

namespace {

using namespace zeltra::mods;

// Checks comment cutting, key splitting, the value parsers, quoting and shown text in two ways:
// against fixed tables, and against Python's tomllib run as a child process. For the comparison,
// lines go to a scratch file as hex, verdicts come back one per line, and each is matched by index
// with what read_line makes of the same line. The random inputs come from generators with fixed
// seeds, so one build sees the same inputs on every run.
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
  // The escaped-quote row is the hard one: a scanner that took \" for the end of the string would
  // see the # as outside quotes and cut the value there.
  for (const auto& c : cases) EXPECT_EQ(toml_line_text(c.line), c.text) << c.line;
  std::string key, value;
  // The split is at the first equals sign, so a value may hold more of them. Key and value both
  // come back without the blanks around that sign.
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
  // Only the outermost quotes bound a string, so a bare quote inside is accepted, while a last
  // quote that is escaped leaves the string open and is refused.
  for (const auto& c : cases) {
    // The junk start value makes the empty-string row count: parse_string has to replace old
    // content, not merely return true. After a refusal the content of out is not checked.
    std::string out = "junk";
    EXPECT_EQ(parse_string(c.value, out), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.value;
    }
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
  // The two extreme rows pin the exact range of a 64-bit integer. The lowest value is spelled as a
  // subtraction because 9223372036854775808 does not fit a long long literal.
  for (const auto& c : cases) {
    // No accepted row expects -99, so a parse that returned true without storing a number would
    // show.
    long long n = -99;
    EXPECT_EQ(parse_int(c.value, n), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(n, c.out) << c.value;
    }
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
    // The stale element proves that the list is replaced, not appended to: two strings must give
    // two elements, not three.
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(parse_string_array(c.value, out), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.value;
    }
  }
}

TEST(TomlSubset, QuotingRoundTrips) {
  for (const std::string& text : {std::string("tab\there"), std::string("line\nfeed\r"), std::string("q\"b\\"),
                                  std::string(""), std::string("\x01\xC3\xA9 #")}) {
    const std::string quoted = quote_toml(text);
    std::string back;
    ASSERT_TRUE(parse_string(quoted, back)) << quoted;
    EXPECT_EQ(back, text);
  }
  // A round trip alone would pass with any spelling that parse_string can undo, so this line pins
  // the escapes themselves for tab, quote and backslash.
  EXPECT_EQ(quote_toml("a\tb\"c\\"), "\"a\\tb\\\"c\\\\\"");
}

TEST(TomlSubset, QuotingRoundTripsRandomBytes) {
  std::mt19937 rng(29);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 47 and bytes take any value, so zero bytes and broken UTF-8 must
    // survive quoting as well.
    std::string text(rng() % 48, '\0');
    for (char& c : text) c = static_cast<char>(rng() & 0xFF);
    std::string back;
    ASSERT_TRUE(parse_string(quote_toml(text), back));
    ASSERT_EQ(back, text);
  }
}

std::string hex(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable keeps both indexes within 0 to 15; a negative char would index
  // before the table. Byte 0xC3 gives d[12] and d[3], hence "c3".
  for (const unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// What Python's tomllib makes of each line "k = <value>" (tests/mods/tools/toml_oracle.py).
std::vector<std::string> tomllib_verdicts(const std::vector<std::string>& lines) {
  testutil::ScratchDir dir;
  {
    // The inner block closes the stream, so the file is complete on disk before the Python process
    // opens it.
    std::ofstream out(dir.file("cases.hex"));
    // As hex, a case with a newline inside it still takes one line of the file, which keeps cases
    // and verdicts in step.
    for (const std::string& l : lines) out << hex(l) << "\n";
  }
  const std::string text = testutil::run_capture("python3 '" CYC_TEST_SOURCE_DIR "/mods/tools/toml_oracle.py' '" +
                                                 dir.file("cases.hex") + "'");
  std::vector<std::string> verdicts;
  std::istringstream in(text);
  // Empty verdict lines are kept, since callers match verdicts to cases by index. They compare the
  // two counts first, which also catches a script that did not run.
  for (std::string v; std::getline(in, v);) verdicts.push_back(v);
  return verdicts;
}

// Our reading of one line, in the oracle's notation; several helpers may accept one value.
struct Ours {
  bool s = false, b = false, i = false, a = false;
  std::string text;
  bool flag = false;
  long long number = 0;
  std::vector<std::string> list;
};

Ours read_line(const std::string& line) {
  Ours o;
  std::string key, value;
  // Comments are cut before the key is split off. A line that has no key, or another key than k,
  // returns with all four flags false.
  if (!toml_key_line(toml_line_text(line), key, value) || key != "k") return o;
  // All four parsers see the same value and none stops the others, so a value taken by a parser of
  // the wrong type shows up as an extra flag.
  o.s = parse_string(value, o.text);
  o.b = parse_bool(value, o.flag);
  o.i = parse_int(value, o.number);
  o.a = parse_string_array(value, o.list);
  return o;
}

std::vector<std::string> random_values(size_t count) {
  static const char* const pieces[] = {"\"", "\\", "a",    "z",    "0",   "7",   "9",        "-",    "+",    " ",
                                       "#",  ",",  "[",    "]",    "\t",  "n",   "t",        "u",    "e",    "_",
                                       ".",  "x",  "\\\"", "\\\\", "\\n", "\\u", "\xc3\xa9", "\x01", "true", "false"};
  const size_t n = sizeof pieces / sizeof pieces[0];
  std::mt19937 rng(2029);
  auto run = [&](size_t len) {
    std::string s;
    for (size_t k = 0; k < len; ++k) s += pieces[rng() % n];
    return s;
  };
  auto digits = [&]() {
    std::string s = (rng() % 4 == 0) ? "-" : (rng() % 6 == 0) ? "+" : "";
    // Up to 20 digits are drawn while the largest long long has 19, so values on both sides of the
    // range limit occur.
    const size_t len = 1 + rng() % 20;
    for (size_t k = 0; k < len; ++k) s.push_back(char('0' + rng() % 10));
    return s;
  };
  std::vector<std::string> out;
  // Every branch of the switch adds exactly one value, so the loop ends at count values and
  // out.back() below is valid.
  while (out.size() < count) {
    switch (rng() % 6) {
      case 0:
      case 1:
        out.push_back("\"" + run(rng() % 6) + "\"");
        break;
      case 2:
        out.push_back(digits());
        break;
      case 3: {
        std::string a = "[";
        const size_t items = 1 + rng() % 3;
        for (size_t k = 0; k < items; ++k)
          a += std::string(rng() % 2, ' ') + "\"" + run(rng() % 3) + "\"" + (k + 1 < items ? "," : "");
        out.push_back(a + std::string(rng() % 2, ' ') + "]");
        break;
      }
      case 4:
        out.push_back(rng() % 2 ? "true" : "false");
        break;
      default:
        out.push_back(run(1 + rng() % 5));
    }
    if (rng() % 5 == 0) out.back() += " # " + run(2);
  }
  return out;
}

// A text with n separators gives n + 1 parts, so empty text gives one empty part. That is how an
// array holding a single empty string comes back as one element and not none.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  for (const char c : text) {
    if (c == sep) {
      out.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  out.push_back(part);
  return out;
}

std::string unhex(const std::string& h) {
  std::string out;
  for (size_t k = 0; k + 1 < h.size(); k += 2) out.push_back(char(std::stoi(h.substr(k, 2), nullptr, 16)));
  return out;
}

// Where tomllib and our helpers both accept a value, they agree on its type and on its value.
TEST(TomlSubset, AgreesWithTomllibWhereBothAccept) {
  std::vector<std::string> lines;
  for (const std::string& v : random_values(4000)) lines.push_back("k = " + v);
  const std::vector<std::string> verdicts = tomllib_verdicts(lines);
  ASSERT_EQ(verdicts.size(), lines.size()) << "python3 with tomllib did not run";
  // Counts comparisons where both readers took the value. The bound at the end asks for more than
  // 400 of the 4000 lines, so a run in which one side refuses nearly everything cannot pass.
  size_t agreed = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const Ours o = read_line(lines[n]);
    const std::string& v = verdicts[n];
    const char kind = v.empty() ? 'X' : v[0];
    // The payload starts at the third character, after the kind letter and a separator. A shorter
    // verdict has an empty payload, as for an empty string.
    const std::string rest = v.size() > 2 ? v.substr(2) : "";
    SCOPED_TRACE(lines[n] + " -> " + v);
    if (kind == 'X') continue;  // refused by tomllib: our leniencies are the rows of the next test
    // These checks go one way only: what a helper accepts must have that type in tomllib, but a
    // helper may refuse more. The integer 1_000, for example, is legal TOML and refused here.
    EXPECT_TRUE(!o.s || kind == 'S');
    EXPECT_TRUE(!o.b || kind == 'B');
    EXPECT_TRUE(!o.i || kind == 'I');
    EXPECT_TRUE(!o.a || kind == 'A');
    if (kind == 'S' && o.s) {
      EXPECT_EQ(hex(o.text), rest), ++agreed;
    }
    if (kind == 'B' && o.b) {
      EXPECT_EQ(o.flag ? "1" : "0", rest), ++agreed;
    }
    if (kind == 'I' && o.i) {
      EXPECT_EQ(std::to_string(o.number), rest), ++agreed;
    }
    if (kind == 'A' && o.a) {
      std::vector<std::string> expected;
      for (const std::string& h : split(rest, ',')) expected.push_back(unhex(h));
      EXPECT_EQ(o.list, expected);
      ++agreed;
    }
  }
  // The generator must reach values both readers take, of every kind.
  EXPECT_GT(agreed, lines.size() / 10);
}

// What this subset takes that TOML refuses: each row is accepted here and refused by tomllib.
TEST(TomlSubset, LeniencesBeyondToml) {
  const struct {
    const char* what;
    std::string line;
    std::string value;
  } rows[] = {
      {"leading zeros", "k = 007", "7"},
      {"unescaped inner quote", "k = \"a\"b\"", "a\"b"},
      {"two strings read as one", "k = \"a\" \"b\"", "a\" \"b"},
      {"raw control byte", "k = \"a\x01b\"", "a\x01b"},
      {"bytes that are not UTF-8", "k = \"\xff\xfe\"", "\xff\xfe"},
  };
  std::vector<std::string> lines;
  for (const auto& r : rows) lines.push_back(r.line);
  // This case has no row, so verdicts is one longer than rows. The loop below stops at the row
  // count and the last verdict is checked by itself.
  lines.push_back("k = 1\nk = 2");  // a repeated key: the reader keeps the later value
  const std::vector<std::string> verdicts = tomllib_verdicts(lines);
  ASSERT_EQ(verdicts.size(), lines.size()) << "python3 with tomllib did not run";
  for (size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
    const Ours o = read_line(rows[n].line);
    EXPECT_EQ(verdicts[n], "X") << rows[n].what;
    EXPECT_TRUE(o.s || o.i) << rows[n].what;
    EXPECT_EQ(o.s ? o.text : std::to_string(o.number), rows[n].value) << rows[n].what;
  }
  EXPECT_EQ(verdicts.back(), "X");
}

TEST(TomlSubset, ShownTextEscapesControlAndBrokenUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain key", "plain key"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\x7f", "tab\\x09here\\x7f"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"cut \xe2\x80", "cut \\xe2\\x80"},            // a sequence cut short at the end
      {"back\\slash", "back\\slash"},
  };
  // The backslash row stays unescaped, so the result is meant for display and cannot be turned
  // back into the original bytes with certainty.
  for (const auto& k : cases) EXPECT_EQ(shown_text(k.in), k.out) << k.out;
}

}  // namespace
