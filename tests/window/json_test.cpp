// The control protocol's field readers, reply builders and command table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "window/json_command.h"

namespace {

// Takes ownership of a malloc'd reply and frees it. A null reply becomes "(null)", so a comparison
// fails with readable text instead of crashing.
std::string take(char* text) {
  std::string s = text ? text : "(null)";
  std::free(text);
  return s;
}

// A line without a string "cmd" is itself the command name: trailing blanks and carriage returns
// go, leading blanks stay. Ids may be quoted and follow C notation, so 0x1F is 31 and 010 is 8.
// Too large a number stops at INT32_MAX and an unreadable one gives 0.
TEST(JsonReaders, Ids) {
  const struct {
    const char* line;
    int32_t id;
    const char* name;
  } cases[] = {
      {"help", 0, "help"},
      {"  help  \r\r", 0, "  help"},
      {"{\"cmd\":\"ping\",\"id\":3}", 3, "ping"},
      {"{\"cmd\":\"ping\",\"id\":\"12\"}", 12, "ping"},
      {"{\"cmd\":\"ping\",\"id\":0x1F}", 31, "ping"},
      {"{\"cmd\":\"ping\",\"id\":010}", 8, "ping"},
      {"{\"cmd\":\"ping\" , \"id\" \t:  -7 }", -7, "ping"},
      {"{\"cmd\":\"ping\",\"id\":x}", 0, "ping"},
      {"{\"cmd\":\"ping\",\"id\":99999999999}", INT32_MAX, "ping"},
      {"{\"id\":5}", 5, "{\"id\":5}"},
      {"{\"cmd\":7,\"id\":5}", 5, "{\"cmd\":7,\"id\":5}"},
      {"{\"cmd\":\""
       "0123456789012345678901234567890123456789012345678901234567890123456789\"}",
       0, "012345678901234567890123456789012345678901234567890123456789012"},
  };
  for (const auto& c : cases) {
    char line[256];
    std::snprintf(line, sizeof line, "%s", c.line);
    char name[64];
    // Starting from -1 shows that an id of 0 was written and not left over.
    int32_t id = -1;
    ASSERT_EQ(zeltra_json_request(line, name, sizeof name, &id), 1) << c.line;
    EXPECT_EQ(id, c.id) << c.line;
    EXPECT_STREQ(name, c.name) << c.line;
  }
  // A line of nothing but blanks and a carriage return holds no request.
  char blank[] = "   \r";
  char name[64];
  int32_t id;
  EXPECT_EQ(zeltra_json_request(blank, name, sizeof name, &id), 0);
}

// In a string value \n becomes a newline, while a backslash before another character just yields
// that character, so \t comes out as the letter t. Numbers may be quoted; switches may not, and
// they are matched by their beginning, so truex reads as true.
TEST(JsonReaders, Fields) {
  const char* line = R"({"cmd":"x","s":"a\"b\tc\nd\\","n":"-0x10","t":truex,"f":0,"q":"1","o":"x","k":"v"})";
  char buf[64];
  ASSERT_EQ(zeltra_json_str(line, "s", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "a\"btc\nd\\");
  // Four bytes hold three characters and the terminator. A cut value still counts as found.
  ASSERT_EQ(zeltra_json_str(line, "s", buf, 4), 1);
  EXPECT_STREQ(buf, "a\"b");
  EXPECT_EQ(zeltra_json_str(line, "s", buf, 0), 0);
  EXPECT_EQ(zeltra_json_str(line, "f", buf, sizeof buf), 0);  // not a string
  EXPECT_EQ(zeltra_json_str(line, "missing", buf, sizeof buf), 0);
  int32_t v = 0;
  ASSERT_EQ(zeltra_json_long(line, "n", &v), 1);
  EXPECT_EQ(v, -16);
  EXPECT_EQ(zeltra_json_long(line, "o", &v), 0);
  ASSERT_EQ(zeltra_json_bool(line, "t", &v), 1);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(zeltra_json_bool(line, "f", &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(zeltra_json_bool(line, "q", &v), 0);  // a quoted value is no switch
  // The scan does not follow structure: a key of a nested object wins when it comes first.
  EXPECT_STREQ(zeltra_json_value(R"({"a":{"k":1},"k":2})", "k"), "1},\"k\":2}");
  // The key must match with both its quotes, so "k" is not found inside "kk".
  EXPECT_EQ(zeltra_json_value(R"({"kk":1})", "k"), nullptr);
  // The first "k" has no colon after it and is passed over; the blank after the colon is skipped
  // too.
  EXPECT_STREQ(zeltra_json_value(R"({"k" "k": 3})", "k"), "3}");
  // A backslash at the very end is copied.
  ASSERT_EQ(zeltra_json_str(R"({"s":"ab\)", "s", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "ab\\");
}

// Quotes, backslashes and control characters are escaped, and bytes above 0x7F pass through
// unchanged. Null or empty fields add no comma to an ok reply.
TEST(JsonReplies, QuoteOkErr) {
  char q[64];
  zeltra_json_quote("a\"b\\c\nd\te\x01\xe9", q, sizeof q);
  EXPECT_STREQ(q, "\"a\\\"b\\\\c\\nd\\u0009e\\u0001\xe9\"");
  zeltra_json_quote(nullptr, q, sizeof q);
  EXPECT_STREQ(q, "\"\"");
  // Two bytes cannot hold even an empty quoted string with its terminator, so the result is empty.
  zeltra_json_quote("abc", q, 2);
  EXPECT_STREQ(q, "");
  // Eight bytes are the longest escape, six, plus the closing quote and the terminator. After the
  // opening quote 9 of the 10 bytes remain, after a 8, after b 7, and the copy stops.
  zeltra_json_quote("abcdefgh", q, 10);  // stops while fewer than 8 bytes would remain
  EXPECT_STREQ(q, "\"ab\"");
  EXPECT_EQ(take(zeltra_json_ok(3, "\"frame\":120")), "{\"id\":3,\"ok\":true,\"frame\":120}");
  EXPECT_EQ(take(zeltra_json_ok(-1, "")), "{\"id\":-1,\"ok\":true}");
  EXPECT_EQ(take(zeltra_json_ok(0, nullptr)), "{\"id\":0,\"ok\":true}");
  EXPECT_EQ(take(zeltra_json_err(7, "unknown command (try help)")),
            "{\"id\":7,\"ok\":false,\"err\":\"unknown command (try help)\"}");
  // Escaped, the 2000 quotes would take 4000 bytes. The message is cut so that the reply stays
  // below 600 bytes and still closes its string and object.
  const std::string err = take(zeltra_json_err(INT32_MIN, std::string(2000, '"').c_str()));
  EXPECT_LE(err.size(), 599u);
  EXPECT_EQ(err.substr(0, 36), "{\"id\":-2147483648,\"ok\":false,\"err\":\"");
  EXPECT_EQ(err.substr(err.size() - 2), "\"}");
}

// Registering needs a handler that is not null; the tests here never call it.
void noop(int32_t, const char*) {}

// The table has room for three. The two refused calls in between must not use up a slot, or "help"
// would no longer fit. Lookup compares case and returns the first of two equal names, and a null
// summary is stored as an empty text.
TEST(JsonTable, RegisterFindHelp) {
  zeltra_json_command items[3];
  zeltra_json_table t = {items, 0, 3};
  EXPECT_EQ(take(zeltra_json_help_fields(&t)), "\"commands\":[]");
  EXPECT_TRUE(zeltra_json_register(&t, "ping", "answer \"pong\"\t", noop));
  EXPECT_TRUE(zeltra_json_register(&t, "ping", nullptr, noop));  // duplicates are not checked
  EXPECT_FALSE(zeltra_json_register(&t, nullptr, "x", noop));
  EXPECT_FALSE(zeltra_json_register(&t, "x", "x", nullptr));
  EXPECT_TRUE(zeltra_json_register(&t, "help", "list the commands", noop));
  EXPECT_FALSE(zeltra_json_register(&t, "full", "", noop));
  zeltra_json_table none = {nullptr, 0, 3};
  EXPECT_FALSE(zeltra_json_register(&none, "x", "", noop));
  EXPECT_EQ(zeltra_json_find(&t, "ping"), &items[0]);
  EXPECT_EQ(zeltra_json_find(&t, "Ping"), nullptr);
  EXPECT_STREQ(items[1].summary, "");
  EXPECT_EQ(take(zeltra_json_help_fields(&t)),
            "\"commands\":[{\"name\":\"ping\",\"summary\":\"answer \\\"pong\\\"\\u0009\"},"
            "{\"name\":\"ping\",\"summary\":\"\"},{\"name\":\"help\",\"summary\":\"list the commands\"}]");
  // Summaries of control characters grow sixfold when escaped.
  zeltra_json_command one[1];
  zeltra_json_table u = {one, 0, 1};
  const std::string tabs(200, '\t');
  ASSERT_TRUE(zeltra_json_register(&u, "t", tabs.c_str(), noop));
  const std::string help = take(zeltra_json_help_fields(&u));
  EXPECT_EQ(help.substr(help.size() - 9), "\\u0009\"}]");
}

}  // namespace
