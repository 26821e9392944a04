// The developer assists' option values: what is refused, and the 64-poke limit.
#include <gtest/gtest.h>

#include <string>

#include "game/gh_assist.h"

namespace {

// Feeds option names and values to gh_assist_option and checks only whether each is accepted.
// Accepted pokes pile up in state behind that function, so the fixture resets it before and after
// each test; otherwise one test's pokes would count towards another's limit.
struct AssistOptions : ::testing::Test {
  void SetUp() override { gh_assist_reset_for_tests(); }
  void TearDown() override { gh_assist_reset_for_tests(); }
};

// Cases sit on both sides of each limit: 7FF passes and 800 fails, and four address digits pass
// while five fail although the address is still 75.
TEST_F(AssistOptions, PokeValues) {
  struct Case {
    const char* value;
    bool accepted;
  } cases[] = {
      {"75=09", true},       {"75=9@+120", true}, {"7FF=FF", true},     {"0=0@+0", true},
      {"7ff=ff", true},      {"800=1", false},    {"75=100", false},    {"75=9@x", false},
      {"75=9@120", false},   {"75=9@+", false},   {"75=9@+12x", false}, {"75=9@+4294967295", true},
      {"75", false},         {"=9", false},       {"75=", false},       {"g5=1", false},
      {"75=9@+1@+2", false}, {"0075=09", true},   {"00075=09", false},  {"75=9@+999999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(gh_assist_option("--gh-poke", c.value), c.accepted) << c.value;
}

TEST_F(AssistOptions, SixtyFifthPokeIsRefused) {
  // All 64 pokes use address 10, so repeats of one address still fill the list.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(gh_assist_option("--gh-poke", ("10=" + std::to_string(i % 10)).c_str()));
  EXPECT_FALSE(gh_assist_option("--gh-poke", "10=1"));
}

TEST_F(AssistOptions, AssistWordsAndOtherNames) {
  EXPECT_TRUE(gh_assist_option("--gh-assist", "life"));
  EXPECT_FALSE(gh_assist_option("--gh-assist", "life,speed"));
  EXPECT_FALSE(gh_assist_option("--gh-assist", "Life"));
  EXPECT_FALSE(gh_assist_option("--gh-assist", nullptr));
  EXPECT_FALSE(gh_assist_option("--gh-ram-log", "/nonexistent-folder/ram.bin"));
  EXPECT_FALSE(gh_assist_option("--gh-other", "x"));
  EXPECT_FALSE(gh_assist_option("--widescreen", "fit"));
}

}  // namespace
