// The session's and plugins' questions: features, option texts with their buffer bound, integer
// options clamped to int, and the package rows of online play.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "mods_fixture.h"

namespace {

using namespace modtest;

// Plugins built against the C header pass the buffer size as an unsigned int.
static_assert(
    std::is_same_v<decltype(&nes_mod_option_value), int (*)(const char*, const char*, const char*, char*, unsigned)>);

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    NESZeltra::Package& p = c.package("pkg");
    c.feature("pkg", "f").default_enabled = true;
    c.feature("pkg", "g");
    NESZeltra::Option o;
    o.feature = "f";
    o.id = "n";
    o.type = NESZeltra::OptionType::integer;
    o.default_ = "7";
    p.options.push_back(o);
  }
  void value(const std::string& text) { c.rt.selection["pkg"].features["f"].values["n"] = text; }
  CatalogBuilder c;
};

TEST_F(Queries, PresentAndSelected) {
  EXPECT_EQ(nes_mod_feature_present("pkg", "f"), 1);
  EXPECT_EQ(nes_mod_feature_present("pkg", "nope"), 0);
  EXPECT_EQ(nes_mod_feature_present(nullptr, "f"), 0);
  EXPECT_EQ(nes_mod_feature_selected("pkg", "f"), 1) << "enabled by default, never touched";
  EXPECT_FALSE(c.rt.selection["pkg"].features["f"].enabled_set);
  EXPECT_EQ(nes_mod_feature_selected("pkg", "g"), 0);
  c.enable("pkg", "g");
  EXPECT_EQ(nes_mod_feature_selected("pkg", "g"), 1);
  c.rt.loaded = false;
  EXPECT_EQ(nes_mod_feature_present("pkg", "f"), 0);
  EXPECT_EQ(nes_mod_feature_selected("pkg", "g"), 0);
}

TEST_F(Queries, OptionTextNeedsRoomForItsTerminator) {
  value("12345");
  char buffer[8];
  struct Case {
    size_t size;
    int result;
    const char* text;
  };
  for (const Case& k : {Case{5, 0, ""}, Case{6, 1, "12345"}, Case{8, 1, "12345"}}) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(nes_mod_option_value("pkg", "f", "n", buffer, k.size), k.result) << k.size;
    EXPECT_STREQ(buffer, k.text) << k.size;
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(nes_mod_option_value("pkg", "f", "n", buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x') << "nothing is written for a size of 0";
  EXPECT_EQ(nes_mod_option_value("pkg", "f", "n", nullptr, 8), 0);
  EXPECT_EQ(nes_mod_option_value("pkg", "f", "missing", buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(nes_mod_option_value("pkg", "g", "n", buffer, 8), 0) << "the option belongs to another feature";
  c.rt.selection["pkg"].features["f"].values.clear();
  EXPECT_EQ(nes_mod_option_value("pkg", "f", "n", buffer, 8), 1);
  EXPECT_STREQ(buffer, "7") << "the manifest default";
}

TEST_F(Queries, IntegerOptionsWithinIntOrTheDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  for (const Case& k : {Case{" 42 ", 42}, Case{"-2147483648", -2147483648}, Case{"2147483647", 2147483647},
                        Case{"42abc", -1}, Case{"", -1}, Case{"4294967296", -1}, Case{"-2147483649", -1},
                        Case{"99999999999999999999", -1}, Case{"+5", 5}}) {
    value(k.text);
    EXPECT_EQ(nes_mod_get_option_int("pkg", "f", "n", -1), k.expected) << '"' << k.text << '"';
  }
  EXPECT_EQ(nes_mod_get_option_int("pkg", "f", nullptr, 9), 9);
  EXPECT_EQ(nes_mod_get_option_int("other", "f", "n", 9), 9);
}

TEST_F(Queries, InstalledAndPlanRows) {
  NESZeltra::Package& two = c.package("pkg", "2.0");
  two.name = "";
  two.features.push_back(c.rt.packages["pkg"]["1.0"].features[0]);
  c.rt.packages["pkg"]["1.0"].name = "package one";
  const std::string long_id(96, 'x');
  c.package(long_id);
  c.feature(long_id, "f").default_enabled = true;
  c.feature("loc", "only").plugins.push_back({"local.plugin", "", ""});
  c.enable("loc", "only");
  nes_mod_register_local_only_plugin("local.plugin", "offline");
  NESModPackageRow rows[8];
  std::memset(rows, 0xAB, sizeof rows);
  ASSERT_EQ(nes_mod_runtime_installed_rows_c(rows, 8), 3) << "the 96-character id yields no row";
  EXPECT_STREQ(rows[0].id, "loc");
  EXPECT_STREQ(rows[1].version, "1.0");
  EXPECT_STREQ(rows[1].name, "package one");
  EXPECT_STREQ(rows[2].version, "2.0");
  EXPECT_STREQ(rows[2].name, "pkg") << "an empty name reads as the id";
  EXPECT_EQ(rows[1].features[0], 0);
  ASSERT_EQ(nes_mod_runtime_installed_rows_c(rows + 4, 1), 1);
  EXPECT_STREQ(rows[4].id, "loc");
  EXPECT_EQ(nes_mod_runtime_installed_rows_c(rows, 0), 0);
  EXPECT_EQ(nes_mod_runtime_installed_rows_c(nullptr, 4), 0);

  c.enable("pkg", "g");
  ASSERT_EQ(nes_mod_runtime_plan_rows_c(rows, 8), 1) << "local-only features are never listed";
  EXPECT_STREQ(rows[0].id, "pkg");
  EXPECT_STREQ(rows[0].version, "2.0");
  EXPECT_STREQ(rows[0].features, "f");
  c.rt.selection["pkg"].version = "1.0";
  ASSERT_EQ(nes_mod_runtime_plan_rows_c(rows, 8), 1);
  EXPECT_STREQ(rows[0].features, "f,g");

  char name[4];
  EXPECT_EQ(nes_mod_runtime_have_package_c("pkg", nullptr, name, sizeof name), 1);
  EXPECT_STREQ(name, "pac") << "the lowest version's name, cut to the buffer";
  EXPECT_EQ(nes_mod_runtime_have_package_c("pkg", "2.0", nullptr, 0), 1);
  EXPECT_EQ(nes_mod_runtime_have_package_c("pkg", "3.0", name, sizeof name), 0);
  EXPECT_EQ(nes_mod_runtime_have_package_c("nobody", nullptr, name, sizeof name), -1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(nes_mod_runtime_retarget_c(nullptr), 1);
  c.rt.loaded = false;
  EXPECT_EQ(nes_mod_runtime_plan_rows_c(rows, 8), 0);
}

}  // namespace
