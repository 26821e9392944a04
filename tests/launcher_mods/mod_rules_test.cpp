// The mod pages' rules without a window: search, author links, which links may be opened, feature
// order and listing, switching all features off with a refusal, and the selection after a removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../launcher/launcher_fixture.h"
#include "fake_provider.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"

namespace {

using modpages::FakeMods;

// Calls the rule functions directly on packages, links and list items built by hand, then runs the
// listing and switching functions over a FakeMods table, mostly through a launcher model that has
// it as provider. Tests with the fake add features first, make the call, then read back the
// enabled flags, the ordered log of switch calls and the model's mods_status text. A refusal is
// arranged beforehand by naming a feature as "package/id" in refuse_off.
ZeltraLauncherCModPackage package(const char* name, const char* id, const char* author, const char* description) {
  ZeltraLauncherCModPackage p{};
  snprintf(p.name, sizeof p.name, "%s", name);
  snprintf(p.id, sizeof p.id, "%s", id);
  snprintf(p.author, sizeof p.author, "%s", author);
  snprintf(p.description, sizeof p.description, "%s", description);
  return p;
}

// The expectations fit a substring test on one lowered text: "wide screen wide.screen ada byte
// shows more of the map on either side". So "map either" fails because "on" stands between,
// "sides" fails because the text ends in "side", and an empty search matches.
TEST(ModSearch, MatchesTheLoweredTextAnywhereInNameIdAuthorAndDescription) {
  const ZeltraLauncherCModPackage p =
      package("Wide Screen", "wide.screen", "Ada Byte", "shows more of the map on either side");
  struct Case {
    const char* search;
    bool match;
  } cases[] = {
      {"", true},
      {"WIDE", true},             // capitals find lower case
      {"MAP ON", true},           // two words side by side with one blank
      {"map either", false},      // not side by side
      {"map  on", false},         // two blanks
      {"side map", false},        // no word splitting
      {"wide.screen ada", true},  // the id and the author joined by one blank
      {"wide.screenada", false},
      {"byte shows", true},  // author then description
      {"sides", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mod_text_matches(c.search, p), c.match) << c.search;
}

// Runs follow the author text from left to right, whatever the order of the links. In "Adams" both
// names start at 0, so the first link wins although the second is longer, and the search goes on
// after it, leaving "ms" plain. A link without a url does not split the text: "Ada and " stays one
// run.
TEST(ModAuthorLine, LinksEachNameAtItsEarliestPlaceAndKeepsTheRestPlain) {
  struct Case {
    const char* what;
    const char* author;
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::pair<std::string, std::string>> runs;  // (text, url)
  } cases[] = {
      {"reversed order",
       "Ada and Bob",
       {{"Bob", "https://b.example"}, {"Ada", "https://a.example"}},
       {{"Ada", "https://a.example"}, {" and ", ""}, {"Bob", "https://b.example"}}},
      {"empty url stays plain",
       "Ada and Bob",
       {{"Ada", ""}, {"Bob", "https://b"}},
       {{"Ada and ", ""}, {"Bob", "https://b"}}},
      {"empty name skipped", "Ada", {{"", "https://x"}}, {{"Ada", ""}}},
      {"no links", "Ada", {}, {{"Ada", ""}}},
      {"tie goes to the earlier link",
       "Adams",
       {{"Ada", "https://1"}, {"Adams", "https://2"}},
       {{"Ada", "https://1"}, {"ms", ""}}},
      {"repeated name linked twice",
       "Ada, Ada",
       {{"Ada", "https://a"}},
       {{"Ada", "https://a"}, {", ", ""}, {"Ada", "https://a"}}},
      {"name at the end", "by Ada", {{"Ada", "https://a"}}, {{"by ", ""}, {"Ada", "https://a"}}},
      {"empty author", "", {{"Ada", "https://a"}}, {}},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each case, so no name is carried over from the case before.
    ZeltraLauncherCModAuthorLink links[8] = {};
    for (size_t i = 0; i < c.links.size(); i++) {
      snprintf(links[i].name, sizeof links[i].name, "%s", c.links[i].first.c_str());
      snprintf(links[i].url, sizeof links[i].url, "%s", c.links[i].second.c_str());
    }
    std::vector<ModAuthorRun> got = mod_author_runs(c.author, links, (int)c.links.size());
    // Fatal on a mismatch, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(got.size(), c.runs.size()) << c.what;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].text, c.runs[i].first) << c.what;
      EXPECT_EQ(got[i].url, c.runs[i].second) << c.what;
    }
  }
}

// The one named link sits in the last slot, so holding the count to fewer than eight would lose
// the url, while believing 1000 would read past the array. The seven empty names before it are
// skipped.
TEST(ModAuthorLine, ACountAboveTheArrayIsHeldToEightLinks) {
  ZeltraLauncherCModAuthorLink links[8] = {};
  snprintf(links[7].name, sizeof links[7].name, "Ada");
  snprintf(links[7].url, sizeof links[7].url, "https://a");
  std::vector<ModAuthorRun> got = mod_author_runs("Ada", links, 1000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].url, "https://a");
}

TEST(ModLinks, OnlyHttpAndHttpsAreOpenedAndThroughTheOpener) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.org/mod", true}, {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},     {"https://", false},
      {"javascript:alert(1)", false},    {"file:///etc/passwd", false},
      {"ftp://example.org", false},      {"  https://example.org", false},
      {"httpsx://example.org", false},   {"", false},
  };
  // Static because the opener is a plain function pointer: its lambda can't capture a local.
  static std::vector<std::string> seen;
  lng_set_url_opener([](const char* url) {
    seen.push_back(url);
    return 1;
  });
  for (const Case& c : cases) {
    seen.clear();
    EXPECT_EQ(lng_open_url(c.url), c.opened) << c.url;
    // A refused url must not reach the opener at all; returning false after the call would not be
    // enough.
    EXPECT_EQ(seen.size(), c.opened ? 1u : 0u) << c.url;
  }
  EXPECT_FALSE(lng_open_url(nullptr));
  // The opener outlives this test unless it is taken out here.
  lng_set_url_opener(nullptr);
}

// The index plays no part in the expected order; it just tells the rows apart once they are
// sorted.
ModFeatureListItem item(int index, const char* group, const char* id, const char* name, const char* pkg) {
  ModFeatureListItem it{};
  it.index = index;
  snprintf(it.feature.group, sizeof it.feature.group, "%s", group);
  snprintf(it.feature.id, sizeof it.feature.id, "%s", id);
  snprintf(it.feature.name, sizeof it.feature.name, "%s", name);
  snprintf(it.feature.package_id, sizeof it.feature.package_id, "%s", pkg);
  return it;
}

TEST(ModFeatureOrder, AdvancedLastThenGroupDebugServerNamePackageId) {
  // Given in provider order; the expected order is by index.
  std::vector<ModFeatureListItem> rows = {
      item(7, "Advanced", "a", "A", "p"),  // last: "Advanced" after "Zeta"
      item(5, "Zeta", "z", "Z", "p"),
      item(2, "Display", "debug-server", "A", "p"),  // after the other features of its group
      item(0, "", "x", "X", "p"),                    // the empty group sorts first
      item(1, "Display", "n", "Same", "b.pkg"),
      item(3, "Display", "n", "Same", "c.pkg"),
      item(4, "Display", "m", "Same", "c.pkg"),  // same name and package: id m before n
      item(6, "Advanced", "debug-server", "A", "p"),
  };
  // Within "Display": "Same" b.pkg n, then c.pkg m, then c.pkg n, then debug-server.
  std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
  std::vector<int> got;
  for (const auto& r : rows) got.push_back(r.index);
  // Row 1 comes before row 4 although its id n is later than m, so the package is compared before
  // the id. Rows 7 and 6 share the name "A" and the package, and 6 goes last for its
  // "debug-server" id.
  EXPECT_EQ(got, (std::vector<int>{0, 1, 4, 3, 2, 5, 7, 6}));
}

// A model over an empty fake provider; tests add features after SetUp, through the table the model
// already points to. The fake is declared before the model and so is destroyed after it.
struct Features : ::testing::Test {
  FakeMods fake;
  LauncherGameInfo info = lmtest::blank_info();
  std::unique_ptr<lmtest::Model> model;
  void SetUp() override {
    info.title = "Gravenhall";
    info.platform = "NINTENDO ENTERTAINMENT SYSTEM";
    info.theme_id = "nes";
    // Has to be set before the next line, which builds the model from info.
    info.mod_provider = &fake.table;
    model.reset(new lmtest::Model(&info));
  }
  LauncherModel* m() { return model->get(); }
};

TEST_F(Features, ListingHidesOsdBesideInputsAndSearchesTheHaystack) {
  fake.add_feature("hud", "osd", "On-screen display");
  fake.add_feature("hud", "inputs", "Input display");
  fake.add_feature("solo", "osd", "Lone display");  // no "inputs" beside it
  fake.add_feature("psx.runtime.settings", "x", "Runtime settings");
  fake.add_feature("tools", "probe", "Probe", "Advanced").maturity = 2;
  ModFeatureRows all;
  // The third argument is the selected feature as a provider index, here 0 for hud/osd.
  mod_feature_rows(&fake.table, "", 0, all);
  std::vector<std::string> ids;
  for (const auto* r : all.rows) ids.push_back(std::string(r->feature.package_id) + "/" + r->feature.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"hud/inputs", "solo/osd", "tools/probe"}));
  // A provider index, not a row number: hud/inputs is row 0 of the listing but was added second.
  EXPECT_EQ(all.first_listed, 1);
  EXPECT_FALSE(all.selected_listed);  // index 0 is the hidden osd

  struct Case {
    const char* search;
    size_t rows;
  } cases[] = {{"DEVELOPER", 1}, {"developer", 1}, {"lone", 1}, {"solo package", 1}, {"display", 2}, {"nothing", 0}};
  for (const Case& c : cases) {
    // The same result object is filled again each time, so rows left from an earlier search would
    // show up as a wrong count. "display" gives 2, not 3, because the hidden osd row stays hidden
    // under a search too.
    mod_feature_rows(&fake.table, c.search, 1, all);
    EXPECT_EQ(all.rows.size(), c.rows) << c.search;
    EXPECT_TRUE(all.selected_listed) << c.search;  // listed even when the search hides it
  }
}

// Switching off is all or nothing. The feature that was off beforehand must stay off through the
// restore, and "c/three", which comes after the refusal, is never called.
TEST_F(Features, DisableAllWithARefusalRestoresEveryFeatureAndShowsTheRefusal) {
  fake.add_feature("a", "one", "One", "", true);
  fake.add_feature("b", "two", "Two", "", true);
  fake.add_feature("c", "three", "Three", "", true);
  fake.add_feature("d", "off", "Off", "", false);
  fake.refuse_off = "b/two";
  mod_disable_all(m());
  for (const auto& f : fake.features) EXPECT_EQ(f.enabled, strcmp(f.id, "off") != 0) << f.id;
  EXPECT_STREQ(m()->mods_status, "refused: b/two");
  // Off in order until the refusal, then the ones switched off back on.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=0", "b/two=0", "a/one=1"}));

  fake.refuse_off.clear();
  // A fresh log lets the second run be judged alone. That "a/one=0" appears in it again also shows
  // that the first run really switched it back on.
  fake.calls.clear();
  mod_disable_all(m());
  for (const auto& f : fake.features) EXPECT_EQ(f.enabled, 0) << f.id;
  EXPECT_STREQ(m()->mods_status, "All mod features disabled. Changes apply on PLAY.");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=0", "b/two=0", "c/three=0"}));
}

TEST_F(Features, DisableAllRefusalWithoutAReasonGivesTheDefaultNote) {
  fake.add_feature("a", "one", "One", "", true);
  fake.refuse_off = "a/one";
  // With no error function in the table there is no reason to ask for, yet the status must still
  // say something.
  fake.table.error = nullptr;
  mod_disable_all(m());
  EXPECT_STREQ(m()->mods_status, "The mod operation failed.");
}

// Nothing to switch off counts as success and gives the same note.
TEST_F(Features, DisableAllWithNoFeatures) {
  mod_disable_all(m());
  EXPECT_STREQ(m()->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(Features, ChangeModFeatureRefusesUnlistedAndBlockedSwitches) {
  ZeltraLauncherCModFeature& f = fake.add_feature("a", "one", "One");
  // A copy by value, so its ids can be altered below without touching the provider's own feature.
  ZeltraLauncherCModFeature copy = f;
  fake.error = "no";
  EXPECT_TRUE(change_mod_feature(m(), copy, true));
  EXPECT_EQ(fake.features[0].enabled, 1);
  snprintf(copy.package_id, sizeof copy.package_id, "psx.runtime.settings");  // not listed
  EXPECT_FALSE(change_mod_feature(m(), copy, false));
  EXPECT_STREQ(m()->mods_status, "no");
  // Back to ids that are listed, so that quit_requested is the one thing left to refuse the
  // switch.
  copy = fake.features[0];
  m()->quit_requested = 1;  // the Mods page may not open
  // Emptied because the status already reads "no" from the refusal above, which would hide a
  // missing message here.
  m()->mods_status[0] = 0;
  EXPECT_FALSE(change_mod_feature(m(), copy, false));
  EXPECT_STREQ(m()->mods_status, "no");
  EXPECT_EQ(fake.features[0].enabled, 1);
  // The one call is the first switch; neither refusal got as far as the provider.
  EXPECT_EQ(fake.calls.size(), 1u);
}

TEST(ModPackages, SelectionAfterRemovalAndFallbackTexts) {
  // The selection moves to the row before the removed one and stops at 0.
  EXPECT_EQ(mod_selection_after_remove(3), 2);
  EXPECT_EQ(mod_selection_after_remove(0), 0);
  FakeMods fake;
  EXPECT_STREQ(mod_package_extension(&fake.table), ".nesmod");
  // Empty texts fall back exactly as missing ones.
  fake.table.package_extension = "";
  fake.table.package_filter_label = "";
  // Copied into strings before the table changes, so the two fallbacks are compared by text.
  std::string empty_ext = mod_package_extension(&fake.table), empty_label = mod_package_filter_label(&fake.table);
  fake.table.package_extension = nullptr;
  fake.table.package_filter_label = nullptr;
  EXPECT_EQ(empty_ext, mod_package_extension(&fake.table));
  EXPECT_EQ(empty_label, mod_package_filter_label(&fake.table));
  // Without this, two empty answers would pass the comparisons above.
  EXPECT_FALSE(empty_ext.empty());
}

}  // namespace
