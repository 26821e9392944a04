// Validation over small in-memory catalogs: requirement chains and cycles, exclusive groups,
// plugin claims and conditions, and the activation order of the resolved plugins.
#include <gtest/gtest.h>

#include "mods_fixture.h"

namespace {

using namespace NESZeltra;
using modtest::CatalogBuilder;

// Builds small catalogs with CatalogBuilder, runs validate on the builder's runtime and compares
// diagnostics and resolved plugins as flat strings, so one comparison pins both content and order.
// validate also changes the selection it is given, by switching on required features, which is why
// tests read c.rt again afterwards. Plugin ids have to be registered before validate runs, since
// an unknown id is itself a diagnostic. Registration takes no catalog, and each id is registered
// by one test only.
std::string describe(const Diagnostic& d) {
  return d.package + "/" + d.feature + " <" + d.other_package + "/" + d.other_feature + "> " + d.code + ": " +
         d.message;
}

// Keeps the order of v.diagnostics, so expected lists fix the order of the reports too. A
// diagnostic without a second party prints its other side as </>.
std::vector<std::string> describe(const Validation& v) {
  std::vector<std::string> out;
  for (const Diagnostic& d : v.diagnostics) out.push_back(describe(d));
  return out;
}

std::vector<std::string> plugin_ids(const Validation& v) {
  std::vector<std::string> out;
  for (const ResolvedPlugin& p : v.plugins) out.push_back(p.plugin_id + "@" + p.package_id + "/" + p.feature_id);
  return out;
}

void register_plugins(std::initializer_list<const char*> ids) {
  // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its own
  // comparisons.
  for (const char* id : ids) ASSERT_EQ(nes_mod_register_activation_plugin(id, modtest::nop_plugin), 1) << id;
}

TEST(Validation, EmptySelectionIsValid) {
  CatalogBuilder c;
  // The feature is in the catalog but not enabled, so presence alone must yield neither a
  // diagnostic nor a plugin.
  c.feature("pkg", "a");
  const Validation v = validate(c.rt);
  EXPECT_TRUE(v.ok);
  EXPECT_TRUE(v.diagnostics.empty());
  EXPECT_TRUE(v.plugins.empty());
}

// Features f0 .. f(n-1) of one package, each requiring the next; f0 enabled.
void chain(CatalogBuilder& c, int n) {
  // For n = 3 this gives f0 to f1 to f2, with an empty list on the last. Both branches spell out
  // the vector type because a conditional cannot deduce one from bare braces.
  for (int i = 0; i < n; ++i)
    c.feature("pkg", "f" + std::to_string(i),
              i + 1 < n ? std::vector<std::string>{"pkg/f" + std::to_string(i + 1)} : std::vector<std::string>{});
  c.enable("pkg", "f0");
}

TEST(Validation, RequirementChainOf64PassesAnd65DoesNot) {
  {
    CatalogBuilder c;
    // The features are f0 to f63, so f63 is the 64th and last one allowed. With 65, the walk stops
    // at f64, and the report is filed under f0, the feature that was enabled.
    chain(c, 64);
    const Validation v = validate(c.rt);
    EXPECT_TRUE(v.ok) << testing::PrintToString(describe(v));
    const FeatureSelection& last = c.rt.selection.at("pkg").features.at("f63");
    EXPECT_TRUE(last.enabled && last.enabled_set);  // required features are switched on
  }
  CatalogBuilder c;
  chain(c, 65);
  const Validation v = validate(c.rt);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(describe(v),
            std::vector<std::string>{"pkg/f0 <pkg/f64> dependency: Mod dependency chain is too deep: pkg/f64"});
  EXPECT_FALSE(c.rt.selection.at("pkg").features.at("f1").enabled);  // a failed walk enables nothing
}

TEST(Validation, RequirementFailures) {
  {
    CatalogBuilder c;
    c.feature("pkg", "a", {"pkg/b"});
    c.feature("pkg", "b", {"pkg/a"});
    c.enable("pkg", "a");
    // The walk goes from a to b and back to a, so the same feature stands on both sides. There is
    // one report for the cycle, not one for each member.
    EXPECT_EQ(describe(validate(c.rt)),
              std::vector<std::string>{"pkg/a <pkg/a> dependency: Mod dependency cycle: pkg/a"});
  }
  {
    CatalogBuilder c;
    c.feature("pkg", "a", {"other/x"});
    c.feature("other", "x");
    // The required package exists but its only target does not match, and this gives the same
    // message as a package that is absent.
    c.package("other").targets = {{modtest::kGame, "ffffffff"}};
    c.enable("pkg", "a");
    EXPECT_EQ(describe(validate(c.rt)),
              std::vector<std::string>{
                  "pkg/a <other/x> dependency: Required mod is missing or does not support this game: other/x"});
  }
  {
    // A requirement in another package is switched on and checked like any other feature.
    CatalogBuilder c;
    c.feature("pkg", "a", {"base/core"});
    c.feature("base", "core").exclusive_group = "g";
    c.feature("base", "rival").exclusive_group = "g";
    // Nobody selects core directly. It comes on through the requirement and then collides with
    // rival, which shows that group checks see the features after requirements are resolved.
    c.enable("pkg", "a");
    c.enable("base", "rival");
    const Validation v = validate(c.rt);
    EXPECT_TRUE(c.rt.selection.at("base").features.at("core").enabled);
    EXPECT_EQ(describe(v), (std::vector<std::string>{
                               "base/rival <base/core> exclusive-group:g: Only one feature in this exclusive group "
                               "may be enabled.",
                               "base/core <base/rival> exclusive-group:g: Only one feature in this exclusive group "
                               "may be enabled."}));
  }
}

TEST(Validation, ThreeInOneGroupAndTheTarget) {
  CatalogBuilder c;
  c.feature("pkg", "a").exclusive_group = "g";
  Feature& b = c.feature("pkg", "b");
  b.exclusive_groups = {"g", "h"};
  // Writes through b end here, before the next feature is added, so the test does not depend on
  // earlier features staying at the same address.
  b.exclusive_group = "g";  // the same group twice counts once
  c.feature("pkg", "c").exclusive_groups = {"g"};
  for (const char* f : {"a", "b", "c"}) c.enable("pkg", f);
  c.feature("elsewhere", "x");
  c.package("elsewhere").targets.clear();
  c.enable("elsewhere", "x");
  const std::string m = " Only one feature in this exclusive group may be enabled.";
  // Conflicts pair each later member with the first holder, in both directions: b with a, then c
  // with a, but never b with c. Group h has one member and gives no report, so four group lines
  // follow the target line.
  EXPECT_EQ(describe(validate(c.rt)),
            (std::vector<std::string>{
                "elsewhere/x </> target:gravenhall-usa: This feature does not support the selected stock ROM.",
                "pkg/b <pkg/a> exclusive-group:g:" + m, "pkg/a <pkg/b> exclusive-group:g:" + m,
                "pkg/c <pkg/a> exclusive-group:g:" + m, "pkg/a <pkg/c> exclusive-group:g:" + m}));
}

TEST(Validation, PluginClaimsAndConditions) {
  register_plugins({"test.v.shared", "test.v.cond"});
  CatalogBuilder c;
  // The second and third fields are an option id and the value it must have; left empty, the
  // plugin applies whenever its feature is enabled.
  c.feature("pkg", "a").plugins = {{"test.v.shared", "", ""}};
  c.feature("pkg", "b").plugins = {{"test.v.shared", "", ""}, {"test.v.unknown", "", ""}};
  Feature& d = c.feature("pkg", "d");
  d.plugins = {{"test.v.cond", "mode", "easy"}};
  Option mode;
  mode.feature = "d";
  mode.id = "mode";
  mode.label = "Mode";
  mode.type = OptionType::choice;
  mode.default_ = "hard";
  mode.choices = {{"easy", "Easy"}, {"hard", "Hard"}};
  c.package("pkg").options = {mode};
  for (const char* f : {"a", "b", "d"}) c.enable("pkg", f);
  Validation v = validate(c.rt);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(describe(v), (std::vector<std::string>{
                             "pkg/b <pkg/a> plugin:test.v.shared: Two enabled features claim the same trusted plugin.",
                             "pkg/a <pkg/b> plugin:test.v.shared: Two enabled features claim the same trusted plugin.",
                             "pkg/b </> plugin:test.v.unknown: The executable does not provide this trusted plugin."}));
  // The claim stays with the first; the condition's option has its default, so no plugin.
  EXPECT_EQ(plugin_ids(v), std::vector<std::string>{"test.v.shared@pkg/a"});
  // A selected value overrides the default "hard", so the condition holds. Both plugins are now
  // listed in plugin-id order, cond before shared, although feature a was declared before d.
  c.rt.selection["pkg"].features["d"].values["mode"] = "easy";
  v = validate(c.rt);
  EXPECT_EQ(plugin_ids(v), (std::vector<std::string>{"test.v.cond@pkg/d", "test.v.shared@pkg/a"}));
}

TEST(Validation, PluginsRunRequiredFeaturesFirst) {
  register_plugins({"test.v.a-top", "test.v.m-top", "test.v.z-core", "test.v.b-free"});
  CatalogBuilder c;
  // m-top is declared before a-top but expected after it, so the order of declaration within a
  // feature does not decide the order of activation.
  c.feature("app", "top", {"base/core"}).plugins = {{"test.v.m-top", "", ""}, {"test.v.a-top", "", ""}};
  // z-core has the highest id of the four and is still expected first, so being required outweighs
  // the id.
  c.feature("base", "core").plugins = {{"test.v.z-core", "", ""}};
  c.feature("free", "x").plugins = {{"test.v.b-free", "", ""}};
  c.enable("app", "top");
  c.enable("free", "x");
  Validation v = validate(c.rt);
  ASSERT_TRUE(v.ok) << testing::PrintToString(describe(v));
  // core (rank 0) first; top and the unrelated feature keep plugin-id order among themselves.
  EXPECT_EQ(plugin_ids(v), (std::vector<std::string>{"test.v.z-core@base/core", "test.v.a-top@app/top",
                                                     "test.v.m-top@app/top", "test.v.b-free@free/x"}));
  // With no enabled feature that has requirements the list stays in plugin-id order.
  c.enable("app", "top", false);
  // With top off, core is a plain selection that nothing requires, and z-core falls behind b-free
  // again.
  c.enable("base", "core");
  v = validate(c.rt);
  EXPECT_EQ(plugin_ids(v), (std::vector<std::string>{"test.v.b-free@free/x", "test.v.z-core@base/core"}));
}

}  // namespace
