// The launcher's provider table, driven through its pointers only: records, statuses, cuts,
// probing, and the edit sequences with the selection and error text they leave.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/zeltra_launcher_cmod.h"
#include "mods_fixture.h"

namespace {

using namespace modtest;
using NESZeltra::Runtime;

// Goes through the C++ accessor, which returns the table even while the runtime is not loaded; the
// C entry returns null then.
const ZeltraLauncherCModProvider& table() { return *NESZeltra::mod_runtime_launcher_provider(); }

// Fills a record with a byte pattern, so a query that writes to it, or leaves a field unset, can
// be noticed. memset restricts this to plain C records.
template <typename Record>
Record poisoned() {
  Record r;
  std::memset(&r, 0xAB, sizeof r);
  return r;
}

// Compares the whole record, not single fields, so a write to any field is seen.
template <typename Record>
bool untouched(const Record& r) {
  const Record p = poisoned<Record>();
  return std::memcmp(&r, &p, sizeof r) == 0;
}

// Finds a feature the way a launcher does, by asking for index 0, 1, 2 and so on until the table
// returns 0. A missing feature is recorded as a failure and gives a zeroed record, so the caller's
// comparisons still run on valid strings.
ZeltraLauncherCModFeature feature_record(const std::string& pkg, const std::string& id) {
  ZeltraLauncherCModFeature f{};
  for (int i = 0; table().feature_get(nullptr, i, &f); ++i)
    if (pkg == f.package_id && id == f.id) return f;
  ADD_FAILURE() << "no feature " << pkg << "/" << id;
  return {};
}

// Enabled state as the selection stores it: (enabled, enabled_set).
std::pair<bool, bool> stored(const std::string& pkg, const std::string& id) {
  // Looking up with [] creates missing entries, so asking for a feature that was never switched
  // gives (false, false) and leaves such an entry in the selection.
  const NESZeltra::FeatureSelection& s = NESZeltra::state().selection[pkg].features[id];
  return {s.enabled, s.enabled_set};
}

// The C entry gives out the table only while the runtime is loaded. The null and zero fields are
// part of the contract as well: a launcher can tell from them which optional abilities this
// provider lacks.
TEST(ProviderTable, HandedOutOnlyWhenLoadedAndSlotsInOrder) {
  CatalogBuilder c;
  c.rt.loaded = false;
  EXPECT_EQ(nes_mod_runtime_launcher_provider_c(), nullptr);
  ASSERT_NE(NESZeltra::mod_runtime_launcher_provider(), nullptr);
  c.rt.loaded = true;
  EXPECT_EQ(nes_mod_runtime_launcher_provider_c(), &table());
  const ZeltraLauncherCModProvider& t = table();
  EXPECT_EQ(t.user_data, nullptr);
  EXPECT_STREQ(t.package_extension, ".nesmod");
  EXPECT_STREQ(t.package_filter_label, "NESZeltra mod package (.nesmod)");
  EXPECT_EQ(t.failed_package_count, nullptr);
  EXPECT_EQ(t.failed_package_get, nullptr);
  EXPECT_EQ(t.conceal_hidden_features, 0);
  EXPECT_EQ(t.async_commit, 0);
  EXPECT_EQ(t.prepare, nullptr);
  EXPECT_EQ(t.revision, nullptr);
  EXPECT_EQ(t.feature_set_quick, nullptr);
  EXPECT_EQ(t.commit_with_progress, nullptr);
  EXPECT_EQ(t.feature_resource_import, nullptr);
  // The slots have different function types, so they are cast to one pointer type for the loop.
  for (auto* slot : {(void*)t.package_count,
                     (void*)t.package_get,
                     (void*)t.version_count,
                     (void*)t.version_get,
                     (void*)t.install,
                     (void*)t.remove,
                     (void*)t.enable,
                     (void*)t.select,
                     (void*)t.set_option,
                     (void*)t.commit,
                     (void*)t.error,
                     (void*)t.feature_count,
                     (void*)t.feature_get,
                     (void*)t.feature_option_get,
                     (void*)t.feature_choice_get,
                     (void*)t.feature_enable,
                     (void*)t.feature_set_option,
                     (void*)t.diagnostic_count,
                     (void*)t.diagnostic_get,
                     (void*)t.commit_netplay,
                     (void*)t.feature_resource_count,
                     (void*)t.feature_resource_get,
                     (void*)t.feature_resource_set_path})
    EXPECT_NE(slot, nullptr);
}

// On a closed catalog the commit slots succeed without a stale text; the C entries keep theirs.
TEST(ProviderTable, CommitOnAClosedCatalogEmptiesTheError) {
  ModsRoot root;
  // The refused identity leaves a text behind and no loaded catalog, which is the starting point
  // for both kinds of commit.
  EXPECT_EQ(root.initialize("BAD"), 0);
  ASSERT_STREQ(nes_mod_runtime_last_error_c(), "invalid NES mod target identity");
  EXPECT_EQ(nes_mod_runtime_commit_c(nullptr), 1);
  EXPECT_STREQ(nes_mod_runtime_last_error_c(), "invalid NES mod target identity");
  for (const bool online : {false, true}) {
    // Set again in each round, as the first commit slot has already emptied the text.
    NESZeltra::state().last_error = "left from before";
    EXPECT_EQ(online ? table().commit_netplay(nullptr, nullptr) : table().commit(nullptr, nullptr), 1);
    EXPECT_STREQ(table().error(nullptr), "");
  }
  EXPECT_FALSE(root.has_state());
}

// A text field keeps one byte for the closing zero. The 200 bytes of the package name become 127,
// while the description of 511 bytes fits whole.
TEST(ProviderQueries, TextsAreCutAtFieldSizeLessOne) {
  CatalogBuilder c;
  NESZeltra::Feature& f = c.feature("long", "f");
  f.name = std::string(128, 'x');
  NESZeltra::Package& p = c.package("long");
  p.name = std::string(200, 'n');
  p.description = std::string(511, 'd');
  // The text has 97 bytes and 95 of them are kept, so neither half of the two-byte character
  // reaches the launcher.
  p.author = std::string(95, 'a') + "\xC3\xA9";  // a two-byte sequence across the cut
  // The builder writes straight into the runtime, so the validation is brought up to date before
  // records are read.
  NESZeltra::refresh_validation();
  // Starting from the pattern makes the check of source_url meaningful: a field that the query
  // skipped would not read as empty.
  ZeltraLauncherCModPackage rec = poisoned<ZeltraLauncherCModPackage>();
  ASSERT_EQ(table().package_get(nullptr, 0, &rec), 1);
  EXPECT_EQ(std::string(rec.name), std::string(127, 'n'));
  EXPECT_EQ(std::string(rec.description), std::string(511, 'd'));
  EXPECT_EQ(std::string(rec.author), std::string(95, 'a'));
  EXPECT_EQ(rec.author_link_count, 0);
  EXPECT_EQ(rec.source_url[0], 0) << "unfilled fields read as empty";
  EXPECT_EQ(rec.removable, 1);
  EXPECT_EQ(std::string(feature_record("long", "f").name), std::string(127, 'x'));
}

// The table has no error channel for a bad index: a query past the end, below zero or with null
// arguments returns 0 and leaves the caller's record alone.
TEST(ProviderQueries, ProbingStopsAtZeroAndLeavesTheRecord) {
  CatalogBuilder c;
  c.feature("b", "one");
  c.feature("b", "two");
  c.feature("a", "zero");
  NESZeltra::refresh_validation();
  ASSERT_EQ(table().package_count(nullptr), 2);
  ASSERT_EQ(table().feature_count(nullptr), 3);
  std::vector<std::string> seen;
  ZeltraLauncherCModFeature f = poisoned<ZeltraLauncherCModFeature>();
  int i = 0;
  // i lives on after the loop and equals 3, the first index past the end, which is used again
  // below.
  for (; table().feature_get(nullptr, i, &f); ++i) seen.push_back(std::string(f.package_id) + "/" + f.id);
  EXPECT_EQ(seen, (std::vector<std::string>{"a/zero", "b/one", "b/two"}));
  // The loop has filled f with real features, so the pattern must be restored before untouched()
  // can say anything.
  f = poisoned<ZeltraLauncherCModFeature>();
  EXPECT_EQ(table().feature_get(nullptr, i, &f), 0);
  EXPECT_EQ(table().feature_get(nullptr, -1, &f), 0);
  EXPECT_TRUE(untouched(f));
  ZeltraLauncherCModPackage p = poisoned<ZeltraLauncherCModPackage>();
  // Two packages exist, so their indexes are 0 and 1, and 2 is the first one refused.
  EXPECT_EQ(table().package_get(nullptr, 2, &p), 0);
  EXPECT_TRUE(untouched(p));
  EXPECT_EQ(table().package_get(nullptr, 0, nullptr), 0);
  ZeltraLauncherCModOption o = poisoned<ZeltraLauncherCModOption>();
  ZeltraLauncherCModChoice ch = poisoned<ZeltraLauncherCModChoice>();
  EXPECT_EQ(table().option_get(nullptr, "a", 0, &o), 0);
  EXPECT_EQ(table().choice_get(nullptr, "a", "x", 0, &ch), 0);
  EXPECT_EQ(table().feature_option_get(nullptr, "a", "zero", 0, &o), 0);
  EXPECT_EQ(table().feature_option_get(nullptr, nullptr, "zero", 0, &o), 0);
  EXPECT_TRUE(untouched(o));
  EXPECT_TRUE(untouched(ch));
  EXPECT_EQ(table().version_count(nullptr, nullptr), 0);
  EXPECT_EQ(table().version_count(nullptr, "nobody"), 0);
  EXPECT_EQ(table().diagnostic_count(nullptr, nullptr, "x"), 0);
  EXPECT_EQ(table().feature_resource_count(nullptr, "a", "missing"), 0);
}

// Versions are ordered as text, not as numbers. "1.10" and "1.9" differ first at their third
// character, where '1' sorts before '9', so 1.9 counts as the greater one and is shown.
TEST(ProviderQueries, ShownVersionIsTheGreatestTextAndVersionFlags) {
  CatalogBuilder c;
  c.package("pkg", "1.10");
  // Only version 1.9 gets the feature, so switching it on later concerns the shown version alone.
  c.package("pkg", "1.9").features.push_back({});
  c.rt.packages["pkg"]["1.9"].features.back().id = "f";
  NESZeltra::refresh_validation();
  ZeltraLauncherCModPackage p{};
  ASSERT_EQ(table().package_get(nullptr, 0, &p), 1);
  EXPECT_STREQ(p.version, "1.9");
  ASSERT_EQ(table().version_count(nullptr, "pkg"), 2);
  ZeltraLauncherCModVersion v[2]{};
  ASSERT_EQ(table().version_get(nullptr, "pkg", 0, &v[0]), 1);
  ASSERT_EQ(table().version_get(nullptr, "pkg", 1, &v[1]), 1);
  EXPECT_STREQ(v[0].version, "1.10");
  EXPECT_STREQ(v[1].version, "1.9");
  // Nothing has been selected explicitly, yet 1.9 carries the flag: selected follows the shown
  // version, not a stored choice.
  EXPECT_EQ(v[0].selected, 0);
  EXPECT_EQ(v[1].selected, 1);
  EXPECT_EQ(v[1].removable, 1) << "no feature on";
  c.enable("pkg", "f");
  ASSERT_EQ(table().version_get(nullptr, "pkg", 1, &v[1]), 1);
  ASSERT_EQ(table().version_get(nullptr, "pkg", 0, &v[0]), 1);
  EXPECT_EQ(v[1].removable, 0) << "the shown version with a feature on";
  EXPECT_EQ(v[0].removable, 1);
  ZeltraLauncherCModVersion none = poisoned<ZeltraLauncherCModVersion>();
  EXPECT_EQ(table().version_get(nullptr, "pkg", 2, &none), 0);
  EXPECT_TRUE(untouched(none));

  // A stored version that is not installed is passed over and the greatest text is shown again,
  // while an installed one, set below, wins over 1.9.
  c.rt.selection["pkg"].version = "0.5";  // no longer installed
  ASSERT_EQ(table().package_get(nullptr, 0, &p), 1);
  EXPECT_STREQ(p.version, "1.9");
  c.rt.selection["pkg"].version = "1.10";
  ASSERT_EQ(table().package_get(nullptr, 0, &p), 1);
  EXPECT_STREQ(p.version, "1.10");
}

// Status texts come from the switches and the validation together, so refresh_validation() runs
// after each group of changes and before the records are read.
TEST(ProviderQueries, StatusesRequiredByAndNeedsAttention) {
  CatalogBuilder c;
  c.feature("app", "main", {"lib/core"}).name = "Main Thing";
  c.feature("lib", "core");
  c.feature("lib", "wide").exclusive_group = "video";
  c.feature("lib", "tall").exclusive_group = "video";
  c.feature("lib", "idle");
  c.enable("app", "main");
  c.enable("lib", "core");
  NESZeltra::refresh_validation();
  // lib/core is switched on itself, but the feature that needs it takes precedence in the text,
  // and is given by its name "Main Thing" rather than by its id.
  EXPECT_STREQ(feature_record("lib", "core").status, "Required by Main Thing");
  EXPECT_STREQ(feature_record("app", "main").status, "Enabled");
  EXPECT_STREQ(feature_record("lib", "idle").status, "Disabled");
  ZeltraLauncherCModPackage p{};
  // Packages are listed by id, so "app" has index 0 and "lib" index 1.
  ASSERT_EQ(table().package_get(nullptr, 1, &p), 1);
  EXPECT_STREQ(p.id, "lib");
  EXPECT_STREQ(p.status, "Enabled");
  EXPECT_EQ(p.enabled, 1);
  EXPECT_EQ(p.needs_attention, 0);

  // Two features of one exclusive group on together: a finding on each, naming the other.
  c.enable("lib", "wide");
  // enable() on the builder sets the switch directly. The table's feature_enable would turn the
  // rival off, and the conflict could not arise.
  c.enable("lib", "tall");
  NESZeltra::refresh_validation();
  ASSERT_FALSE(c.rt.validation.ok);
  const ZeltraLauncherCModFeature wide = feature_record("lib", "wide");
  EXPECT_STREQ(wide.status, "Needs attention");
  EXPECT_EQ(wide.needs_attention, 1);
  ASSERT_EQ(table().package_get(nullptr, 1, &p), 1);
  EXPECT_STREQ(p.status, "Needs attention");
  EXPECT_EQ(p.needs_attention, 1);
  // Other findings may stand beside it, so only a lower bound is asked for.
  ASSERT_GE(table().diagnostic_count(nullptr, "lib", "wide"), 1);
  ZeltraLauncherCModDiagnostic d{};
  ASSERT_EQ(table().diagnostic_get(nullptr, "lib", "wide", 0, &d), 1);
  EXPECT_EQ(d.severity, 2);
  // The finding is fetched for "wide", but package and feature name the other side of the
  // conflict, lib/tall.
  EXPECT_STREQ(d.package, "lib");
  EXPECT_STREQ(d.feature, "tall");
  // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
  // code is left open.
  EXPECT_EQ(std::string(d.code).rfind("exclusive-group:", 0), 0u) << d.code;
  ZeltraLauncherCModDiagnostic past = poisoned<ZeltraLauncherCModDiagnostic>();
  // The count itself is the first index past the end.
  EXPECT_EQ(table().diagnostic_get(nullptr, "lib", "wide", table().diagnostic_count(nullptr, "lib", "wide"), &past), 0);
  EXPECT_TRUE(untouched(past));
}

// Options, HD packs and ROMs are kept on the package and point to their feature by id, so f gets
// its option and its resource only through those feature fields.
TEST(ProviderQueries, OptionsChoicesAndResources) {
  CatalogBuilder c;
  NESZeltra::Package& p = c.package("pkg");
  c.feature("pkg", "f").experimental = true;
  NESZeltra::Option o;
  o.feature = "f";
  o.id = "speed";
  o.label = "Speed";
  o.type = NESZeltra::OptionType::choice;
  o.default_ = "slow";
  o.choices = {{"slow", "Slow"}, {"fast", "Fast"}};
  p.options.push_back(o);
  NESZeltra::HdPack other;
  other.feature = "f";
  other.source = "folder";
  other.resource_id = "pack";
  p.hd_packs.push_back(other);
  NESZeltra::ExternalRom rom;
  rom.feature = "f";
  rom.id = "donor";
  rom.label = "Donor";
  rom.format = "nes";
  rom.required = false;
  p.external_roms.push_back(rom);
  NESZeltra::refresh_validation();

  const ZeltraLauncherCModFeature f = feature_record("pkg", "f");
  EXPECT_EQ(f.maturity, 1);
  EXPECT_EQ(f.option_count, 1);
  ZeltraLauncherCModOption rec{};
  ASSERT_EQ(table().feature_option_get(nullptr, "pkg", "f", 0, &rec), 1);
  // No value has been stored for the option, so the record falls back to its default.
  EXPECT_STREQ(rec.value, "slow");
  EXPECT_EQ(rec.type, 1);
  EXPECT_EQ(rec.choice_count, 2);
  EXPECT_EQ(table().feature_option_get(nullptr, "pkg", "f", 1, &rec), 0);
  ZeltraLauncherCModChoice ch{};
  // Choices are indexed in the order they were declared: 0 is "slow", 1 is "fast" and 2 is
  // refused.
  ASSERT_EQ(table().feature_choice_get(nullptr, "pkg", "f", "speed", 1, &ch), 1);
  EXPECT_STREQ(ch.value, "fast");
  EXPECT_STREQ(ch.label, "Fast");
  EXPECT_EQ(table().feature_choice_get(nullptr, "pkg", "f", "speed", 2, &ch), 0);

  EXPECT_EQ(table().feature_resource_count(nullptr, "pkg", "f"), 1) << "a pack not from Mesen is no resource";
  ZeltraLauncherCModResource r{};
  // The ROM has index 0 although a pack is declared too, because entries that are not resources
  // take up no index.
  ASSERT_EQ(table().feature_resource_get(nullptr, "pkg", "f", 0, &r), 1);
  EXPECT_STREQ(r.id, "donor");
  // The file pattern and its label are derived from the ROM's format "nes"; the entry itself
  // stores neither.
  EXPECT_STREQ(r.file_patterns, "*.nes");
  EXPECT_STREQ(r.file_type_label, "Nintendo Entertainment System ROM images");
  EXPECT_EQ(r.required, 0);
  EXPECT_EQ(r.kind[0], 0);
  EXPECT_EQ(table().feature_resource_get(nullptr, "pkg", "f", 1, &r), 0);
}

// ---- edits

TEST(ProviderEdits, PackageLevelOptionsAndUnknownVersions) {
  // Each refused edit leaves its own text and the next successful edit empties it, so the error is
  // read right after the call it belongs to.
  CatalogBuilder c;
  c.feature("pkg", "f");
  EXPECT_EQ(table().set_option(nullptr, "pkg", "x", "1"), 0);
  EXPECT_STREQ(table().error(nullptr), "Package-level options are not used; edit the feature.");
  EXPECT_EQ(table().select(nullptr, "pkg", "9.9"), 0);
  EXPECT_STREQ(table().error(nullptr), "Unknown package version.");
  ASSERT_EQ(table().select(nullptr, "pkg", "1.0"), 1);
  EXPECT_STREQ(table().error(nullptr), "");
  EXPECT_EQ(c.rt.selection["pkg"].version, "1.0");
  c.rt.last_error = "kept";
  EXPECT_EQ(table().select(nullptr, nullptr, "1.0"), 0);
  EXPECT_STREQ(table().error(nullptr), "kept") << "a null argument leaves the previous text";
}

// An option edit is checked in full before anything is stored, so a refused value cannot replace a
// good one.
TEST(ProviderEdits, FeatureOptionRefusedValueKeepsTheStoredOne) {
  CatalogBuilder c;
  NESZeltra::Package& p = c.package("pkg");
  c.feature("pkg", "f");
  NESZeltra::Option o;
  o.feature = "f";
  o.id = "level";
  o.type = NESZeltra::OptionType::integer;
  o.default_ = "2";
  o.min = 0;
  o.max = 10;
  // From 0 in steps of 2 the allowed values are 0, 2, 4 and so on up to 10. So 4 is taken, while 5
  // lies in the range but off the steps and is refused.
  o.step = 2;
  p.options.push_back(o);
  ASSERT_EQ(table().feature_set_option(nullptr, "pkg", "f", "level", "4"), 1);
  EXPECT_EQ(table().feature_set_option(nullptr, "pkg", "f", "level", "5"), 0);
  EXPECT_STRNE(table().error(nullptr), "");
  EXPECT_EQ(c.rt.selection["pkg"].features["f"].values["level"], "4");
  EXPECT_EQ(stored("pkg", "f"), std::make_pair(false, false)) << "the enabled state is not touched";
  nes_mod_lock_feature("pkg", "f");
  // 6 fits the range and the step, so the lock is the only reason left for the refusal.
  EXPECT_EQ(table().feature_set_option(nullptr, "pkg", "f", "level", "6"), 0);
  EXPECT_STREQ(table().error(nullptr), "Change this mod in the launcher, then restart the game.");
}

// Switching a feature on through the table settles its exclusive group at once, so the rivals need
// not be switched off first.
TEST(ProviderEdits, ExclusiveSwitchOnTurnsEveryRivalOffExplicitly) {
  CatalogBuilder c;
  c.feature("pkg", "a").exclusive_group = "video";
  c.feature("pkg", "b").exclusive_group = "video";
  // Membership through the list exclusive_groups counts the same as through the single
  // exclusive_group.
  c.feature("pkg", "c").exclusive_groups = {"video"};
  c.feature("pkg", "d").exclusive_group = "audio";
  c.enable("pkg", "b");
  c.enable("pkg", "d");
  ASSERT_EQ(table().feature_enable(nullptr, "pkg", "a", 1), 1) << table().error(nullptr);
  EXPECT_EQ(stored("pkg", "a"), std::make_pair(true, true));
  EXPECT_EQ(stored("pkg", "b"), std::make_pair(false, true));
  EXPECT_EQ(stored("pkg", "c"), std::make_pair(false, true)) << "already off, switched off explicitly";
  EXPECT_EQ(stored("pkg", "d"), std::make_pair(true, true)) << "another group is left alone";

  // The lock is on a, not on b. Switching b on would have to turn a off, so the whole edit is
  // refused and both keep their state.
  nes_mod_lock_feature("pkg", "a");
  EXPECT_EQ(table().feature_enable(nullptr, "pkg", "b", 1), 0);
  EXPECT_STREQ(table().error(nullptr), "Change this mod in the launcher, then restart the game.");
  EXPECT_EQ(stored("pkg", "a"), std::make_pair(true, true));
  EXPECT_EQ(stored("pkg", "b"), std::make_pair(false, true));
}

// Switching a on must switch on b and c as well, because a needs b and b needs c. Each case
// expects either the whole chain on or nothing changed.
TEST(ProviderEdits, RequirementChainsSwitchTogetherOrNotAtAll) {
  struct Case {
    const char* name;
    bool lock_b;
    int result;
    bool a, b, c;
    const char* error;
  };
  for (const Case& k :
       {Case{"free", false, 1, true, true, true, ""},
        Case{"b locked", true, 0, false, false, false, "Change this mod in the launcher, then restart the game."}}) {
    SCOPED_TRACE(k.name);
    CatalogBuilder c;
    c.feature("pkg", "a", {"pkg/b"});
    c.feature("pkg", "b", {"pkg/c"});
    c.feature("pkg", "c");
    // The lock sits in the middle of the chain, so the refusal depends on a feature the caller
    // never named.
    if (k.lock_b) nes_mod_lock_feature("pkg", "b");
    EXPECT_EQ(table().feature_enable(nullptr, "pkg", "a", 1), k.result);
    EXPECT_STREQ(table().error(nullptr), k.error);
    // Asks for the effective state of a, which is features[0] because it was added first, where
    // the lines below read the stored switches.
    EXPECT_EQ(NESZeltra::feature_enabled(c.rt, c.rt.packages["pkg"]["1.0"], c.rt.packages["pkg"]["1.0"].features[0]),
              k.a);
    EXPECT_EQ(stored("pkg", "b").first, k.b);
    EXPECT_EQ(stored("pkg", "c").first, k.c);
    if (!k.result) {
      // at() does not create entries, but stored() has just made sure that this one exists.
      // enabled_set tells an undone edit from an explicit switch-off, which would leave it true.
      EXPECT_FALSE(c.rt.selection.at("pkg").features.at("c").enabled_set) << "snapshot put back";
    }
  }

  // Switching off the bottom of the chain takes its dependants with it.
  CatalogBuilder c;
  c.feature("pkg", "a", {"pkg/b"});
  c.feature("pkg", "b", {"pkg/c"});
  c.feature("pkg", "c");
  c.feature("pkg", "free");
  for (const char* f : {"a", "b", "c", "free"}) c.enable("pkg", f);
  // The walk goes against the requirements this time: b needs c and a needs b, so both go off with
  // c, while "free" needs nothing and stays on.
  ASSERT_EQ(table().feature_enable(nullptr, "pkg", "c", 0), 1) << table().error(nullptr);
  for (const char* f : {"a", "b", "c"}) EXPECT_EQ(stored("pkg", f), std::make_pair(false, true)) << f;
  EXPECT_EQ(stored("pkg", "free").first, true);
}

// With a and b needing each other there is no order to switch them in. The edit fails and leaves
// both as they were, without even an explicit "off".
TEST(ProviderEdits, RequirementCycleFailsWithTheWalkMessage) {
  CatalogBuilder c;
  c.feature("pkg", "a", {"pkg/b"});
  c.feature("pkg", "b", {"pkg/a"});
  EXPECT_EQ(table().feature_enable(nullptr, "pkg", "a", 1), 0);
  // Only the start of the message is fixed, so what follows it may change without breaking this
  // test.
  EXPECT_EQ(std::string(table().error(nullptr)).rfind("Mod dependency cycle", 0), 0u) << table().error(nullptr);
  EXPECT_FALSE(c.rt.selection["pkg"].features["a"].enabled_set);
  EXPECT_FALSE(c.rt.selection["pkg"].features["a"].enabled);
  EXPECT_FALSE(c.rt.selection["pkg"].features["b"].enabled);
}

// The package switch has two paths. When no feature has requirements it sets every switch
// directly, so the lock on b does not stop it; the second half takes the other path.
TEST(ProviderEdits, WholePackageSwitchWithoutRequirementsIgnoresLocks) {
  CatalogBuilder c;
  c.feature("pkg", "a");
  c.feature("pkg", "b");
  nes_mod_lock_feature("pkg", "b");
  ASSERT_EQ(table().enable(nullptr, "pkg", 1), 1) << table().error(nullptr);
  EXPECT_EQ(stored("pkg", "a"), std::make_pair(true, true));
  EXPECT_EQ(stored("pkg", "b"), std::make_pair(true, true));
  EXPECT_EQ(table().enable(nullptr, "nobody", 1), 0);

  // With requirements it goes feature by feature, and one locked feature undoes the rest.
  CatalogBuilder r;
  r.feature("pkg", "a");
  r.feature("pkg", "b", {"pkg/a"});
  nes_mod_lock_feature("pkg", "b");
  EXPECT_EQ(table().enable(nullptr, "pkg", 1), 0);
  EXPECT_STREQ(table().error(nullptr), "Change this mod in the launcher, then restart the game.");
  // a is neither locked nor dependent on anything, so it is off here only because the failure at b
  // undid the whole edit.
  EXPECT_FALSE(r.rt.selection["pkg"].features["a"].enabled);
}

// A feature with a required ROM can be switched on only after the file has been checked, and here
// no path has been chosen yet.
TEST(ProviderEdits, RequiredOwnerRomMustVerifyBeforeSwitchingOn) {
  CatalogBuilder c;
  NESZeltra::Package& p = c.package("pkg");
  c.feature("pkg", "f");
  NESZeltra::ExternalRom rom;
  rom.feature = "f";
  rom.id = "donor";
  rom.label = "Donor";
  rom.required = true;
  p.external_roms.push_back(rom);
  EXPECT_EQ(table().feature_enable(nullptr, "pkg", "f", 1), 0);
  // The ROM's label comes first in the message, so a user with several ROMs can see which one is
  // meant; only that part is compared.
  EXPECT_EQ(std::string(table().error(nullptr)).rfind("Donor: ", 0), 0u) << table().error(nullptr);
  EXPECT_FALSE(stored("pkg", "f").first);
  // Clearing the path of a required ROM fails, and the empty path stays stored.
  EXPECT_EQ(table().feature_resource_set_path(nullptr, "pkg", "f", "donor", ""), 0);
  EXPECT_EQ(std::string(table().error(nullptr)).rfind("Donor: ", 0), 0u);
  // The path is stored before the check and is not put back on failure, unlike the switches in the
  // enable edits. at() would throw if the entry had not been written.
  EXPECT_EQ(c.rt.selection["pkg"].paths.at("donor"), "");
  // Not required: clearing succeeds without a check.
  c.rt.packages["pkg"]["1.0"].external_roms[0].required = false;
  EXPECT_EQ(table().feature_resource_set_path(nullptr, "pkg", "f", "donor", ""), 1);
  // An empty path is no excuse for an unknown resource id: the id is looked up even when there is
  // nothing to check.
  EXPECT_EQ(table().feature_resource_set_path(nullptr, "pkg", "f", "nothing", ""), 0);
}

// Removing and selecting on a real mods folder.
TEST(ProviderEdits, RemoveShownVersionOnlyWhenItsFeaturesAreOff) {
  ModsRoot root;
  root.add("pkg", "1", manifest("pkg", "1", feature("f")));
  root.add("pkg", "2", manifest("pkg", "2", feature("f")));
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  const ZeltraLauncherCModProvider* t = nes_mod_runtime_launcher_provider_c();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->feature_enable(nullptr, "pkg", "f", 1), 1) << t->error(nullptr);
  // Version 2 is the shown one, being the greater text, so the feature that was just switched on
  // belongs to it and blocks its removal. Version 1 can go while the feature is on.
  EXPECT_EQ(t->remove(nullptr, "pkg", "2"), 0);
  EXPECT_STREQ(t->error(nullptr), "Disable this package's features before removing it.");
  EXPECT_TRUE(std::filesystem::exists(root.package_dir("pkg", "2")));
  ASSERT_EQ(t->remove(nullptr, "pkg", "1"), 1) << t->error(nullptr);
  EXPECT_FALSE(std::filesystem::exists(root.package_dir("pkg", "1")));
  // The count drops without a new initialize(), so the removal also updates the catalog in memory.
  EXPECT_EQ(t->version_count(nullptr, "pkg"), 1);
  EXPECT_EQ(t->remove(nullptr, "pkg", "1"), 0);
  EXPECT_STREQ(t->error(nullptr), "Cannot remove package version.");

  // A version folder that is a link (which the scan lists) is removed as the link alone: the
  // folder it names and its files stay.
  ASSERT_EQ(t->feature_enable(nullptr, "pkg", "f", 0), 1);
  testutil::ScratchDir outside;
  // The real folder moves out of the mods folder and a link takes its place. rename() works only
  // within one file system and throws otherwise.
  std::filesystem::rename(root.package_dir("pkg", "2"), outside.file("v2"));
  testutil::write_file(outside.file("v2/keep.txt"), "keep");
  std::filesystem::create_directory_symlink(outside.file("v2"), root.package_dir("pkg", "2"));
  // The folder was changed behind the runtime's back, so it is scanned again before the link can
  // be removed as a version.
  ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  ASSERT_EQ(t->version_count(nullptr, "pkg"), 1);
  EXPECT_EQ(t->remove(nullptr, "pkg", "2"), 1) << t->error(nullptr);
  // symlink_status looks at the link itself. A plain exists() follows it, and would also say
  // "gone" for a link left behind whose target is missing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root.package_dir("pkg", "2"))));
  EXPECT_TRUE(std::filesystem::exists(outside.file("v2/keep.txt")));
  EXPECT_TRUE(std::filesystem::exists(outside.file("v2/manifest.toml")));
  EXPECT_EQ(t->version_count(nullptr, "pkg"), 0);
  // Nothing of either removal is left beside packages/.
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().rfind(".removing-", 0), std::string::npos) << e.path();
}

}  // namespace
