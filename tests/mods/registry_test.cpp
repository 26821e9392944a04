// Plugin registries, activation order, local-only marks and the restart rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "mods_fixture.h"

nes_mod_callback registry_test_static_plugin();

namespace {

using namespace NESZeltra;
using modtest::CatalogBuilder;

void cb_a() {}
void cb_b() {}

std::vector<std::string> calls;
void r1() { calls.push_back("R1"); }
void r2() { calls.push_back("R2"); }
void plugin_a() { calls.push_back("A"); }
void plugin_b() {
  calls.push_back("B");
  nes_mod_set_local_only("marked-by-b", 1);
}

TEST(Registry, ActivationPluginsKeepTheirFirstCallback) {
  EXPECT_EQ(nes_mod_register_activation_plugin("test.r.widescreen", cb_a), 1);
  EXPECT_EQ(nes_mod_register_activation_plugin("test.r.widescreen", cb_a), 1);
  EXPECT_EQ(nes_mod_register_activation_plugin("test.r.widescreen", cb_b), 0);
  EXPECT_EQ(registered_plugins().at("test.r.widescreen").callback, cb_a);
  const std::string long_id(97, 'a');
  for (const char* id : {long_id.c_str(), "Upper", ".lead", "trail.", "a b", "a/b", ""}) {
    EXPECT_EQ(nes_mod_register_activation_plugin(id, cb_a), 0) << id;
    EXPECT_EQ(nes_mod_register_local_only_plugin(id, "x"), 0) << id;
  }
  EXPECT_EQ(nes_mod_register_activation_plugin(std::string(96, 'a').c_str(), cb_a), 1);
  EXPECT_EQ(nes_mod_register_activation_plugin(nullptr, cb_a), 0);
  EXPECT_EQ(nes_mod_register_activation_plugin("test.r.null", nullptr), 0);
  EXPECT_EQ(registered_plugins().count("test.r.null"), 0u);
}

TEST(Registry, ResetCallbacksAndLocalOnlyPlugins) {
  const size_t before = reset_callbacks().size();
  EXPECT_EQ(nes_mod_register_reset_callback(cb_b), 1);
  EXPECT_EQ(nes_mod_register_reset_callback(cb_b), 1);
  EXPECT_EQ(reset_callbacks().size(), before + 1);
  EXPECT_EQ(nes_mod_register_reset_callback(nullptr), 0);
  EXPECT_EQ(nes_mod_register_local_only_plugin("test.r.local", ""), 1);
  EXPECT_EQ(local_only_plugins().at("test.r.local"), "local play only");
  EXPECT_EQ(nes_mod_register_local_only_plugin("test.r.local", "uses the keyboard"), 1);
  EXPECT_EQ(local_only_plugins().at("test.r.local"), "uses the keyboard");
  EXPECT_EQ(nes_mod_register_local_only_plugin("test.r.local", nullptr), 1);
  EXPECT_EQ(local_only_plugins().at("test.r.local"), "local play only");
}

TEST(Registry, StaticConstructorRegisteredBeforeMain) {
  ASSERT_EQ(registered_plugins().count("test.r.static-plugin"), 1u);
  EXPECT_EQ(registered_plugins().at("test.r.static-plugin").callback, registry_test_static_plugin());
  EXPECT_FALSE(reset_callbacks().empty());
}

TEST(Registry, ArtworkProviders) {
  static const NESModHdArtworkProvider good{"test.r.art", "gravenhall-usa", "0123abcd",
                                            "0123456789abcdef0123456789abcdef01234567"};
  static const NESModHdArtworkProvider twin = good;
  static const NESModHdArtworkProvider upper{"test.r.art2", "gravenhall-usa", "0123ABCD", good.hires_sha1};
  static const NESModHdArtworkProvider short_crc{"test.r.art3", "gravenhall-usa", "0123abc", good.hires_sha1};
  static const NESModHdArtworkProvider null_field{"test.r.art4", nullptr, "0123abcd", good.hires_sha1};
  EXPECT_EQ(nes_mod_register_hd_artwork_provider(&good), 1);
  EXPECT_EQ(nes_mod_register_hd_artwork_provider(&good), 1);
  EXPECT_EQ(nes_mod_register_hd_artwork_provider(&twin), 0);  // another record under the same id
  for (const NESModHdArtworkProvider* p : {&upper, &short_crc, &null_field})
    EXPECT_EQ(nes_mod_register_hd_artwork_provider(p), 0) << p->id;
  EXPECT_EQ(nes_mod_register_hd_artwork_provider(nullptr), 0);
  EXPECT_EQ(registered_hd_artwork_providers().at("test.r.art"), &good);
}

TEST(Registry, ActivationRunsResetsThenThePlanInOrder) {
  ASSERT_EQ(nes_mod_register_reset_callback(r1), 1);
  ASSERT_EQ(nes_mod_register_reset_callback(r2), 1);
  CatalogBuilder c;
  c.rt.plan.plugins = {
      {"test.r.a", "pkg", "a", plugin_a}, {"test.r.null", "pkg", "n", nullptr}, {"test.r.b", "pkg", "b", plugin_b}};
  nes_mod_set_local_only("zeta", 1);
  nes_mod_set_local_only("alpha", 1);
  nes_mod_set_local_only("", 1);
  nes_mod_set_local_only(nullptr, 1);
  EXPECT_STREQ(nes_mod_local_only_reason(), "alpha");
  calls.clear();
  nes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(calls, (std::vector<std::string>{"R1", "R2", "A", "B"}));
  EXPECT_STREQ(nes_mod_local_only_reason(), "marked-by-b");  // the activation rebuilt the set
  nes_mod_set_local_only("marked-by-b", 0);
  EXPECT_EQ(nes_mod_local_only_reason(), nullptr);
  // A closed catalog activates nothing and leaves the marks alone.
  nes_mod_set_local_only("kept", 1);
  c.rt.loaded = false;
  calls.clear();
  nes_mod_runtime_activate_plugins_c();
  EXPECT_TRUE(calls.empty());
  EXPECT_STREQ(nes_mod_local_only_reason(), "kept");
  nes_mod_set_local_only("kept", 0);
}

TEST(Registry, RestartRule) {
  CatalogBuilder c;
  c.feature("hd", "pack").exclusive_group = "look";
  c.package("hd").hd_packs.push_back(HdPack{});
  c.package("hd").hd_packs.back().feature = "pack";
  c.feature("app", "rival").exclusive_groups = {"x", "look"};
  c.feature("app", "plain");
  c.feature("app", "other-group").exclusive_group = "sound";
  nes_mod_lock_feature("absent", "feature");
  nes_mod_lock_feature(nullptr, "feature");
  const struct {
    const char* pkg;
    const char* feature;
    int unlocked, hd_locked;
  } rows[] = {
      {"absent", "feature", 1, 1},  // a locked pair, installed or not
      {"hd", "pack", 0, 1},         // its package version has a pack for it
      {"app", "rival", 0, 1},       // shares a group with the committed pack's feature
      {"app", "plain", 0, 0},      {"app", "other-group", 0, 0}, {"app", "missing", 0, 0}, {"nowhere", "x", 0, 0},
  };
  c.rt.plan.plugins = {{kHdPackPlugin, "hd", "pack", modtest::nop_plugin}};
  for (const auto& r : rows) EXPECT_EQ(nes_mod_feature_requires_restart(r.pkg, r.feature), r.unlocked) << r.feature;
  nes_mod_lock_hd_pack();
  for (const auto& r : rows) EXPECT_EQ(nes_mod_feature_requires_restart(r.pkg, r.feature), r.hd_locked) << r.feature;
  EXPECT_EQ(nes_mod_feature_requires_restart(nullptr, "pack"), 0);
  EXPECT_EQ(nes_mod_feature_requires_restart("hd", nullptr), 0);
}

TEST(Registry, HdPackRecordOnlyAfterACommit) {
  CatalogBuilder c;
  static const char dir[] = "/packs/one";
  c.rt.hd_pack.directory = dir;
  EXPECT_EQ(nes_mod_hd_pack(), nullptr);
  c.rt.committed = true;
  EXPECT_EQ(nes_mod_hd_pack(), &c.rt.hd_pack);
  c.rt.hd_pack = NESModHdPack{};
  EXPECT_EQ(nes_mod_hd_pack(), nullptr);
}

}  // namespace
