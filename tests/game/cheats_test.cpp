// The cheat features over a fake selection: policy bits, hooks and ROM read overrides for each
// choice, the hooks' effect on game RAM, and the policy section that refuses states made with
// other cheats.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/gh_mods.h"
#include "host/cyc_mod_access.h"
#include "host/mod_function_hooks.h"

namespace {

// Checks the cheats in three stages: the plan made from a selection, the hooks' effect on game
// RAM, and the policy bytes stored with a state. FakeSelection stands in for the player's choices,
// and its static callbacks find their instance through the user pointer that plan() passes. Game
// RAM, the hook registry and the current policy are shared by the whole process, so CheatHooks
// clears RAM before each of its tests and the section test ends by setting the policy back to 0.
struct FakeSelection {
  std::set<std::string> features;
  std::map<std::string, std::string> options;  // "feature/option" -> text

  static bool selected(void* u, const char* feature) {
    return static_cast<FakeSelection*>(u)->features.count(feature) != 0;
  }
  // Returns false and leaves the buffer untouched when the option has no text, so the code under
  // test has to supply its own default. Longer text is cut to fit and still terminated.
  static bool option(void* u, const char* feature, const char* name, char* buffer, size_t size) {
    auto& o = static_cast<FakeSelection*>(u)->options;
    auto it = o.find(std::string(feature) + "/" + name);
    if (it == o.end()) return false;
    std::snprintf(buffer, size, "%s", it->second.c_str());
    return true;
  }
  // std::stoi throws on text without a leading number, so cases read through this callback need
  // numeric options.
  static int option_int(void* u, const char* feature, const char* name, int fallback) {
    auto& o = static_cast<FakeSelection*>(u)->options;
    auto it = o.find(std::string(feature) + "/" + name);
    return it == o.end() ? fallback : std::stoi(it->second);
  }
  gh_cheat_plan plan() { return gh_cheats_plan({this, selected, option, option_int}); }
};

using Override = std::tuple<uint32_t, int, int>;

// Turns the counted C array into a vector of tuples, so one EXPECT_EQ compares number, order and
// contents of the overrides.
std::vector<Override> overrides(const gh_cheat_plan& p) {
  std::vector<Override> v;
  for (int i = 0; i < p.override_count; ++i)
    v.emplace_back(p.overrides[i].prg_offset, p.overrides[i].compare, p.overrides[i].value);
  return v;
}

// The policy packs each choice into its own bits: 1 invincible, 2 enemies, 4 guardians, 8 tobble,
// 16 or 32 for energy, the round less one from bit 6, 1024 or 2048 for speed, 4096 or 8192 for
// jump. Round 8 gives 7 << 6 = 448 and an override value of 7. Unknown words are not treated
// alike: one-hit falls back to both targets, while energy gives no bit and no override.
TEST(CheatPlan, EachSelectionGivesItsBitsHooksAndOverrides) {
  struct Case {
    std::set<std::string> features;
    std::map<std::string, std::string> options;
    uint32_t policy;
    bool invincible, enemies, guardians, tobble;
    std::vector<Override> overrides;
  } cases[] = {
      {{}, {}, 0, false, false, false, false, {}},
      {{"invincibility"}, {}, 1, true, false, false, false, {}},
      {{"one-hit"}, {}, 6, false, true, true, false, {}},
      {{"one-hit"}, {{"one-hit/targets", "both-or-anything"}}, 6, false, true, true, false, {}},
      {{"one-hit"}, {{"one-hit/targets", "guardians"}}, 4, false, false, true, false, {}},
      {{"one-hit"}, {{"one-hit/targets", "enemies"}}, 2, false, true, false, false, {}},
      {{"endless-tobble"}, {}, 8, false, false, false, true, {}},
      {{"energy"},
       {{"energy/amount", "super"}},
       32,
       false,
       false,
       false,
       false,
       {{0x11532, 0x0C, 0x2C}, {0x114C6, 0x0C, 0x2C}}},
      {{"energy"},
       {{"energy/amount", "boosted"}},
       16,
       false,
       false,
       false,
       false,
       {{0x11532, 0x0C, 0x18}, {0x114C6, 0x0C, 0x18}}},
      {{"energy"}, {{"energy/amount", "superb"}}, 0, false, false, false, false, {}},
      {{"round"}, {}, 0, false, false, false, false, {}},
      {{"round"}, {{"round/number", "1"}}, 0, false, false, false, false, {}},
      {{"round"}, {{"round/number", "2"}}, 1 << 6, false, false, false, false, {{0x1154A, 0x00, 1}}},
      {{"round"}, {{"round/number", "8"}}, 7 << 6, false, false, false, false, {{0x1154A, 0x00, 7}}},
      {{"speed"},
       {{"speed/amount", "4"}},
       2048,
       false,
       false,
       false,
       false,
       {{0x102CE, 0xFF, 0xFC}, {0x102B8, 0x01, 0x04}}},
      {{"speed"},
       {{"speed/amount", "2"}},
       1024,
       false,
       false,
       false,
       false,
       {{0x102CE, 0xFF, 0xFE}, {0x102B8, 0x01, 0x02}}},
      {{"speed"}, {{"speed/amount", "3"}}, 0, false, false, false, false, {}},
      {{"jump"},
       {{"jump/height", "extra"}},
       8192,
       false,
       false,
       false,
       false,
       {{0x10555, 0x04, 0x20}, {0x10556, 0x04, 0x10}, {0x10557, 0x04, 0x08}}},
      {{"jump"},
       {{"jump/height", "high"}},
       4096,
       false,
       false,
       false,
       false,
       {{0x10555, 0x04, 0x10}, {0x10556, 0x04, 0x10}, {0x10557, 0x04, 0x08}}},
      // An option of a feature that is not selected changes nothing.
      {{"invincibility"}, {{"energy/amount", "super"}}, 1, true, false, false, false, {}},
  };
  for (const Case& c : cases) {
    FakeSelection s{c.features, c.options};
    const gh_cheat_plan p = s.plan();
    // The label shows the first feature in set order and the first option's text; the empty check
    // is needed because begin() of an empty set must not be dereferenced.
    const std::string what = (c.features.empty() ? std::string("none") : *c.features.begin()) +
                             (c.options.empty() ? "" : " " + c.options.begin()->second);
    EXPECT_EQ(p.error, nullptr) << what;
    EXPECT_EQ(p.policy, c.policy) << what;
    EXPECT_EQ(p.invincible, c.invincible) << what;
    EXPECT_EQ(p.enemies, c.enemies) << what;
    EXPECT_EQ(p.guardians, c.guardians) << what;
    EXPECT_EQ(p.tobble, c.tobble) << what;
    EXPECT_EQ(overrides(p), c.overrides) << what;
  }
}

TEST(CheatPlan, EverythingTogetherAndABadRound) {
  FakeSelection all{
      {"invincibility", "one-hit", "endless-tobble", "energy", "round", "speed", "jump"},
      {{"energy/amount", "super"}, {"round/number", "5"}, {"speed/amount", "2"}, {"jump/height", "high"}}};
  const gh_cheat_plan p = all.plan();
  // The fields must not overlap, so the bits simply add up: 1 + 2 + 4 + 8 + 32 + 256 + 1024 + 4096
  // = 5423, where round 5 contributes 4 << 6 = 256. The eight overrides are two for energy, one
  // for the round, two for speed and three for the jump.
  EXPECT_EQ(p.policy, 1u | 2 | 4 | 8 | 32 | (4u << 6) | 1024 | 4096);
  EXPECT_EQ(p.override_count, 8);
  // 0 and 9 lie just outside the valid rounds 1 to 8. The valid invincibility choice beside them
  // does not hide the error.
  for (const char* round : {"0", "9", "-1"}) {
    FakeSelection s{{"round", "invincibility"}, {{"round/number", round}}};
    const gh_cheat_plan bad = s.plan();
    ASSERT_NE(bad.error, nullptr) << round;
    EXPECT_STREQ(bad.error, "Invalid starting round.") << round;
  }
}

struct CheatHooks : ::testing::Test {
  void SetUp() override {
    // Clears all 2 KB of CPU RAM, so a value left by an earlier test cannot pass for a hook's
    // write.
    for (uint16_t a = 0; a < 0x800; ++a) cyc_mod_poke(a, 0);
  }
};

TEST_F(CheatHooks, HooksChangeTheObjectBeingProcessed) {
  // The byte at $0038 is the index of the object being processed. Slots 3 and 4 both start at 5,
  // so the checks show that the hook lowers slot 3 to 1 and leaves its neighbour alone.
  cyc_mod_poke(0x0038, 3);
  cyc_mod_poke(0x03A8 + 3, 5);
  cyc_mod_poke(0x03A8 + 4, 5);
  EXPECT_EQ(gh_cheat_enemy_hit(0x8502), 0);
  EXPECT_EQ(cyc_mod_peek(0x03A8 + 3), 1);
  EXPECT_EQ(cyc_mod_peek(0x03A8 + 4), 5);

  cyc_mod_poke(0x0360 + 3, 9);
  EXPECT_EQ(gh_cheat_guardian_hit(0x8D22), 0);
  EXPECT_EQ(cyc_mod_peek(0x0360 + 3), 1);
  cyc_mod_poke(0x0360 + 3, 0);  // a finished guardian stays finished
  gh_cheat_guardian_hit(0x8D22);
  EXPECT_EQ(cyc_mod_peek(0x0360 + 3), 0);

  cyc_mod_poke(0x0038, 12);  // no object: nothing written past the tables
  // The 7 matters: the guardian hook leaves a zero alone even in a valid slot, so a zero here
  // would pass whether or not the index was checked.
  cyc_mod_poke(0x03A8 + 12, 7);
  cyc_mod_poke(0x0360 + 12, 7);
  gh_cheat_enemy_hit(0x8502);
  gh_cheat_guardian_hit(0x8D22);
  EXPECT_EQ(cyc_mod_peek(0x03A8 + 12), 7);
  EXPECT_EQ(cyc_mod_peek(0x0360 + 12), 7);

  cyc_mod_poke(0x0054, 40);
  // 0x7F and 0x80 lie on either side of bit 7. With the bit clear the timer at $0054 keeps its 40;
  // with it set the hook clears the timer.
  cyc_mod_poke(0x005E, 0x7F);
  EXPECT_EQ(gh_cheat_tobble_timer(0x804A), 0);
  EXPECT_EQ(cyc_mod_peek(0x0054), 40);
  cyc_mod_poke(0x005E, 0x80);
  gh_cheat_tobble_timer(0x804A);
  EXPECT_EQ(cyc_mod_peek(0x0054), 0);

  EXPECT_EQ(gh_cheat_invincible(0x879A), 1);  // the damage routine is skipped
}

TEST(CheatHookRegistry, FourHooksRegisteredDisabledCheatBeforeAssistAtTheGuardianSite) {
  std::vector<std::string> at_guardian_site;
  for (int i = 0; i < nes_mod_function_hook_count(); ++i) {
    const char* id = nullptr;
    uint16_t address = 0;
    uint32_t enabled = 1;
    nes_mod_function_hook_fn callback = nullptr;
    ASSERT_TRUE(nes_mod_function_hook_at(i, &id, &address, &enabled, &callback));
    if (address == 0x8D22) at_guardian_site.push_back(id);
  }
  // Two hooks share address $8D22, and comparing the whole list pins their order as well as their
  // number: a swap or a third hook there fails.
  EXPECT_EQ(at_guardian_site,
            (std::vector<std::string>{"gravenhall.cheat.guardians", "gravenhall.assist.guardian-hit"}));
  for (const char* id : gh_cheat_hook_ids) EXPECT_EQ(nes_mod_function_hook_enabled(id), 0) << id;
}

// The game's eleven hooks in registration order: the four cheats, the six widescreen hooks, the assist.
TEST(CheatHookRegistry, CheatsThenWidescreenThenAssist) {
  std::vector<std::string> game;
  for (int i = 0; i < nes_mod_function_hook_count(); ++i) {
    const char* id = nullptr;
    ASSERT_TRUE(nes_mod_function_hook_at(i, &id, nullptr, nullptr, nullptr));
    // rfind with position 0 matches only at the start of the string, so hooks with other prefixes
    // may be registered in between without upsetting the expected order.
    if (std::string(id).rfind("gravenhall.", 0) == 0) game.push_back(id);
  }
  const std::vector<std::string> want = {
      "gravenhall.cheat.invincible",  "gravenhall.cheat.enemies",       "gravenhall.cheat.guardians",
      "gravenhall.cheat.tobble",      "gravenhall.widescreen.draw",     "gravenhall.widescreen.oam-build",
      "gravenhall.widescreen.dma",    "gravenhall.widescreen.spawn",    "gravenhall.widescreen.cull16",
      "gravenhall.widescreen.cull64", "gravenhall.assist.guardian-hit",
  };
  EXPECT_EQ(game, want);
}

// Policy 0 is stored as no bytes at all, so an empty section means no cheats; a nonzero policy
// takes four bytes, lowest first. Here 1 | (3 << 6) = 193, which is 0xC1 followed by zeros.
// Validation needs both the length and the value to match: five bytes are refused although the
// first four are right.
TEST(CheatSection, StatesMadeWithOtherCheatsAreRefused) {
  uint8_t buffer[8] = {};
  gh_cheats_set_policy(0);
  EXPECT_EQ(gh_cheats_section_write(buffer, sizeof buffer), 0);
  EXPECT_EQ(gh_cheats_section_validate(nullptr, 0), 1);
  const uint8_t invincible[4] = {1, 0, 0, 0};
  EXPECT_EQ(gh_cheats_section_validate(invincible, 4), 0);  // saved with invincibility, loaded without
  gh_cheats_set_policy(1 | (3u << 6));
  // A buffer one byte too small gives -1, which a caller can tell apart from the 0 that means
  // nothing to store.
  EXPECT_EQ(gh_cheats_section_write(buffer, 3), -1);
  ASSERT_EQ(gh_cheats_section_write(buffer, sizeof buffer), 4);
  EXPECT_EQ(buffer[0], 0xC1);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(gh_cheats_section_validate(buffer, 4), 1);
  EXPECT_EQ(gh_cheats_section_read(buffer, 4), 1);
  EXPECT_EQ(gh_cheats_section_validate(nullptr, 0), 0);  // saved without cheats, loaded with
  EXPECT_EQ(gh_cheats_section_validate(invincible, 4), 0);
  EXPECT_EQ(gh_cheats_section_validate(buffer, 5), 0);
  // The policy outlives the test, so it goes back to 0 for whatever runs next in this process.
  gh_cheats_set_policy(0);
}

}  // namespace
