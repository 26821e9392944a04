// The game's mod features over the real mod runtime, from packages in a catalog folder, on the
// stand-in cartridge: what each selection turns on (policy, hooks, ROM read overrides, and the
// compare bytes the stand-in reads into RAM), each hook's effect on game RAM in a running frame,
// the refusals that end the program, the policy section against save states, and the content
// patch's power-on on the stand-in. A program of its own, since the mod catalog is process-wide.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/gh_mods.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_mod.h"
#include "host/cyc_session.h"
#include "host/cyc_state.h"
#include "host/mod_function_hooks.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"

namespace {

// These ids serve as manifest ids, as folder names under packages and as the package argument of
// select(), so the three have to agree.
const char kCheats[] = "gravenhall.cheats.game-genie";
const char kRestore[] = "gravenhall.content.prototype-restoration";
constexpr uint16_t kCopy = 0x0580;  // the stand-in's copy of the eight compare bytes

// default_enabled is false so that a test has nothing on but what it selects.
std::string feature(const std::string& id, const std::string& plugin) {
  return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id +
         "\"\ndefault_enabled = false\n\n[[plugin]]\nfeature = \"" + id + "\"\nid = \"" + plugin + "\"\n\n";
}

// values must not be empty: its first entry becomes the default. That is why one-hit with no
// option chosen acts on both kinds of target.
std::string choice(const std::string& feature, const std::string& id, const std::vector<std::string>& values) {
  std::string s = "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
                  "\"\ntype = \"choice\"\ndefault = \"" + values[0] + "\"\n";
  for (const std::string& v : values) s += "[[option.choice]]\nvalue = \"" + v + "\"\nlabel = \"" + v + "\"\n";
  return s + "\n";
}

// The catalog's target here is the stand-in's own CRC-32 (the bytes after its header).
std::string standin_crc() {
  const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc32(0, image.data() + 16, uInt(image.size() - 16)));
  return hex;
}

std::string manifest(const std::string& id, const std::string& body) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"1\"\nname = \"" + id +
         "\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\nrom_crc32 = \"" + standin_crc() + "\"\n\n" + body;
}

// The game's hook sites as its translation declares them (no code check: the stand-in's own bytes).
const cyc_native_hook_site* declared_sites(uint32_t* count) {
  // Built on the first call and kept for the life of the program, since callers get pointers into
  // both vectors.
  static std::vector<std::string> ids;
  static std::vector<cyc_native_hook_site> sites;
  if (sites.empty()) {
    std::istringstream in(testutil::slurp(CYC_TEST_SOURCE_DIR "/../game/gravenhall.toml"));
    std::string id;
    // Reads the file line by line, not as general TOML, so an id has to come before the address it
    // belongs to. The id's prefix is 6 characters and its closing quote 1, hence size - 7; the
    // address digits start after 12 characters and are four hex digits.
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("id = \"", 0) == 0) id = line.substr(6, line.size() - 7);
      if (line.rfind("address = \"$", 0) == 0) {
        ids.push_back(id);
        sites.push_back({nullptr, uint16_t(std::stoul(line.substr(12, 4), nullptr, 16)), 0, 0, 0});
      }
    }
    // The id pointers are filled in only now, because ids may move its strings while it grows and
    // pointers taken earlier would dangle.
    for (size_t i = 0; i < sites.size(); ++i) sites[i].id = ids[i].c_str();
  }
  *count = uint32_t(sites.size());
  return sites.data();
}

class GameMods : public ::testing::Test {
 protected:
  void SetUp() override {
    mods_ = scratch_.file("mods");
    const std::string cheats = mods_ + "/packages/" + kCheats + "/1";
    const std::string restore = mods_ + "/packages/" + kRestore + "/1";
    std::filesystem::create_directories(cheats);
    std::filesystem::create_directories(restore);
    std::string body;
    for (const char* f : {"invincibility", "one-hit", "endless-tobble", "energy", "round", "speed", "jump"})
      body += feature(f, std::string("gravenhall.cheats.") + f);
    body += choice("one-hit", "targets", {"both", "enemies", "guardians"});
    body += choice("energy", "amount", {"boosted", "super"});
    body += choice("speed", "amount", {"2", "4"});
    body += choice("jump", "height", {"high", "extra"});
    // The range is wider than the rounds the game accepts, so that 0 and 9 get past the catalog
    // and reach the game's own refusal in RefusalsEndTheProgram. The default of 1 changes nothing:
    // no policy bits and no override.
    body +=
        "[[option]]\nfeature = \"round\"\nid = \"number\"\nlabel = \"Round\"\ntype = \"integer\"\ndefault = 1\n"
        "min = 0\nmax = 99\n";
    ASSERT_TRUE(testutil::write_file(cheats + "/manifest.toml", manifest(kCheats, body)));
    ASSERT_TRUE(testutil::write_file(restore + "/manifest.toml",
                                     manifest(kRestore, feature("restoration", "gravenhall.prototype-restoration"))));
    load(read_test_image(CYC_STANDIN_NES));
    cyc_session_mods_image(CYC_STANDIN_NES);
    char message[600] = "";
    ASSERT_TRUE(cyc_session_mods_init(mods_.c_str(), message, sizeof message)) << message;
  }
  // The next test's catalog starts with nothing selected; what this one turned on goes with a reset.
  void TearDown() override { gh_mods_reset(); }

  // Also used in the middle of a test to swap in an altered cartridge, so it goes through the full
  // sequence: load, power-on, then the hook sites checked against the new image.
  void load(const std::vector<uint8_t>& image) {
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    uint32_t count = 0;
    const cyc_native_hook_site* sites = declared_sites(&count);
    ASSERT_TRUE(cyc_hooks_validate_sites(sites, count));
  }
  // The choice is applied by a following start(). Choices add up until a test switches the feature
  // off through the provider.
  void select(const char* package, const char* f, const std::map<std::string, std::string>& options = {}) {
    const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->feature_enable(p->user_data, package, f, 1), 1) << f;
    for (const auto& [id, value] : options)
      ASSERT_EQ(p->feature_set_option(p->user_data, package, f, id.c_str(), value.c_str()), 1) << f << " " << id;
  }
  // Applies the whole current selection, not just the latest change, so it also serves to take a
  // feature away after it was switched off.
  void start() {
    char message[600] = "";
    ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  }
  // Runs past the stand-in's start-up checks (signed at $6001, passed: $6000 = 0) to where its
  // frame code runs ($002D set).
  static bool ready() { return cyc_mod_peek(0x6001) == 0xDE && cyc_mod_peek(0x6000) == 0 && cyc_mod_peek(0x002D); }
  void settle() {
    // Stops early once ready; the limit of 120 frames is about two seconds of NES time. The two
    // checks after the loop tell failed start-up checks from a program that never got as far as
    // its frame code.
    for (int i = 0; i < 120 && !ready(); ++i) cyc_run_frame();
    ASSERT_EQ(cyc_mod_peek(0x6000), 0) << "the stand-in's start-up checks failed";
    ASSERT_NE(cyc_mod_peek(0x002D), 0) << "the stand-in never reached its frame code";
    cyc_run_frame();
  }

  testutil::ScratchDir scratch_;
  std::string mods_;
};

using Override = std::tuple<uint32_t, int, int>;

// Keeps the order of the runtime's table, so the expected lists in the tests depend on that order
// too.
std::vector<Override> live_overrides() {
  std::vector<Override> v;
  for (uint32_t i = 0; i < cyc_mod_rom_read_override_count(); ++i) {
    const cyc_rom_read_override& r = cyc_mod_rom_read_overrides[i];
    EXPECT_EQ(r.by_prg, 1);
    v.emplace_back(r.prg_pos, r.expected, r.value);
  }
  return v;
}

// The result follows the order of gh_cheat_hook_ids: invincibility, enemies, guardians, Tobble.
std::vector<int> hooks_on() {
  std::vector<int> v;
  for (const char* id : gh_cheat_hook_ids) v.push_back(nes_mod_function_hook_enabled(id));
  return v;
}

// What the program reads at the eight compare-byte offsets, as the stand-in copies them.
std::vector<int> copied_bytes() {
  std::vector<int> v;
  for (uint16_t i = 0; i < 8; ++i) v.push_back(cyc_mod_peek(uint16_t(kCopy + i)));
  return v;
}
// By position: two speed bytes (1 and 0xFF, which is -1), three for the jump, two for energy and
// one for the starting round, held as the round minus one.
const std::vector<int> kPlainBytes = {0x01, 0xFF, 0x04, 0x04, 0x04, 0x0C, 0x0C, 0x00};

TEST_F(GameMods, EachSelectionTurnsOnItsHooksOverridesAndPolicy) {
  struct Case {
    const char* feature;
    std::map<std::string, std::string> options;
    // Bits by choice: 1 invincibility, 2 enemies, 4 guardians, 8 Tobble, 16 and 32 energy, 1024
    // and 2048 speed, 4096 and 8192 jump. The round sits between them from bit 6 as the round
    // minus one, so round 6 gives 5 << 6 = 320.
    uint32_t policy;
    std::vector<int> hooks;  // invincible, enemies, guardians, Tobble
    // Each entry is a PRG offset, the byte expected there and the byte read instead. Speed 4 turns
    // 0x01 into 0x04 and 0xFF into 0xFC, that is -1 into -4.
    std::vector<Override> overrides;
    std::vector<int> bytes;  // as the program reads them
  } cases[] = {
      {"invincibility", {}, 1, {1, 0, 0, 0}, {}, kPlainBytes},
      {"one-hit", {}, 6, {0, 1, 1, 0}, {}, kPlainBytes},
      {"one-hit", {{"targets", "enemies"}}, 2, {0, 1, 0, 0}, {}, kPlainBytes},
      {"one-hit", {{"targets", "guardians"}}, 4, {0, 0, 1, 0}, {}, kPlainBytes},
      {"endless-tobble", {}, 8, {0, 0, 0, 1}, {}, kPlainBytes},
      {"energy",
       {{"amount", "super"}},
       32,
       {0, 0, 0, 0},
       {{0x11532, 0x0C, 0x2C}, {0x114C6, 0x0C, 0x2C}},
       {0x01, 0xFF, 0x04, 0x04, 0x04, 0x2C, 0x2C, 0x00}},
      {"energy",
       {{"amount", "boosted"}},
       16,
       {0, 0, 0, 0},
       {{0x11532, 0x0C, 0x18}, {0x114C6, 0x0C, 0x18}},
       {0x01, 0xFF, 0x04, 0x04, 0x04, 0x18, 0x18, 0x00}},
      {"round", {}, 0, {0, 0, 0, 0}, {}, kPlainBytes},
      {"round",
       {{"number", "6"}},
       5 << 6,
       {0, 0, 0, 0},
       {{0x1154A, 0x00, 5}},
       {0x01, 0xFF, 0x04, 0x04, 0x04, 0x0C, 0x0C, 0x05}},
      {"speed",
       {{"amount", "4"}},
       2048,
       {0, 0, 0, 0},
       {{0x102CE, 0xFF, 0xFC}, {0x102B8, 0x01, 0x04}},
       {0x04, 0xFC, 0x04, 0x04, 0x04, 0x0C, 0x0C, 0x00}},
      {"speed",
       {{"amount", "2"}},
       1024,
       {0, 0, 0, 0},
       {{0x102CE, 0xFF, 0xFE}, {0x102B8, 0x01, 0x02}},
       {0x02, 0xFE, 0x04, 0x04, 0x04, 0x0C, 0x0C, 0x00}},
      {"jump",
       {{"height", "extra"}},
       8192,
       {0, 0, 0, 0},
       {{0x10555, 0x04, 0x20}, {0x10556, 0x04, 0x10}, {0x10557, 0x04, 0x08}},
       {0x01, 0xFF, 0x20, 0x10, 0x08, 0x0C, 0x0C, 0x00}},
      {"jump",
       {{"height", "high"}},
       4096,
       {0, 0, 0, 0},
       {{0x10555, 0x04, 0x10}, {0x10556, 0x04, 0x10}, {0x10557, 0x04, 0x08}},
       {0x01, 0xFF, 0x10, 0x10, 0x08, 0x0C, 0x0C, 0x00}},
  };
  settle();
  for (const Case& c : cases) {
    const std::string what = c.feature + (c.options.empty() ? "" : " " + c.options.begin()->second);
    select(kCheats, c.feature, c.options);
    start();
    EXPECT_EQ(gh_cheats_policy(), c.policy) << what;
    EXPECT_EQ(hooks_on(), c.hooks) << what;
    EXPECT_EQ(live_overrides(), c.overrides) << what;
    cyc_run_frame();
    EXPECT_EQ(copied_bytes(), c.bytes) << what;
    // Switched off again, the reset leaves nothing behind.
    const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
    ASSERT_EQ(p->feature_enable(p->user_data, kCheats, c.feature, 0), 1);
    start();
    EXPECT_EQ(gh_cheats_policy(), 0u) << what;
    EXPECT_EQ(hooks_on(), (std::vector<int>{0, 0, 0, 0})) << what;
    EXPECT_EQ(cyc_mod_rom_read_override_count(), 0u) << what;
    cyc_run_frame();
    EXPECT_EQ(copied_bytes(), kPlainBytes) << what;
  }
}

TEST_F(GameMods, AllCheatsTogether) {
  settle();  // the stand-in's start-up checks call the hook sites, so they run without cheats
  select(kCheats, "invincibility");
  select(kCheats, "one-hit");
  select(kCheats, "endless-tobble");
  select(kCheats, "energy", {{"amount", "super"}});
  select(kCheats, "round", {{"number", "8"}});
  select(kCheats, "speed", {{"amount", "2"}});
  select(kCheats, "jump", {{"height", "extra"}});
  start();
  // Round 8 gives 7 << 6 = 448, and the whole sum is 9711. One-hit, with no option given, brings
  // both 2 and 4.
  EXPECT_EQ(gh_cheats_policy(), 1u | 2 | 4 | 8 | 32 | (7u << 6) | 1024 | 8192);
  EXPECT_EQ(hooks_on(), (std::vector<int>{1, 1, 1, 1}));
  // Two for energy, one for the round, two for speed and three for the jump: one for each copied
  // byte, so none of the eight keeps its plain value.
  EXPECT_EQ(cyc_mod_rom_read_override_count(), 8u);
  cyc_run_frame();
  EXPECT_EQ(copied_bytes(), (std::vector<int>{0x02, 0xFE, 0x20, 0x10, 0x08, 0x2C, 0x2C, 0x07}));
}

// Each hook's effect in a running frame: the stand-in's routines hit each of the twelve objects,
// run Tobble's timer down and take waiting damage off the player's life.
TEST_F(GameMods, HooksChangeGameRamInARunningFrame) {
  // The Tobble rows mark the edge of the hook's condition: with $5E at $80 the timer at $54 ends
  // at 0, with $7F it counts from 40 to 39 as usual.
  struct Case {
    const char* feature;
    std::map<std::string, std::string> options;
    std::vector<std::pair<uint16_t, uint8_t>> pokes;
    // In the first row 12 life less 3 waiting damage leaves 9 and 0, and the cheat keeps both as
    // they were. One-hit takes a counter to 0 where a plain hit takes off 1. Index 12 lies just
    // past the twelve objects and must stay at 7 either way.
    std::vector<std::pair<uint16_t, uint8_t>> plain, cheat;  // RAM after one frame
  } cases[] = {
      {"invincibility", {}, {{0x9E, 12}, {0x9F, 3}}, {{0x9E, 9}, {0x9F, 0}}, {{0x9E, 12}, {0x9F, 3}}},
      {"one-hit",
       {},
       {{0x03A8 + 3, 5}, {0x03A8 + 11, 2}, {0x0360 + 4, 9}},
       {{0x03A8 + 3, 4}, {0x03A8 + 11, 1}, {0x0360 + 4, 8}},
       {{0x03A8 + 3, 0}, {0x03A8 + 11, 0}, {0x0360 + 4, 0}}},
      {"one-hit",
       {{"targets", "guardians"}},
       {{0x03A8 + 3, 5}, {0x0360 + 4, 9}, {0x03A8 + 12, 7}, {0x0360 + 12, 7}},
       {{0x03A8 + 3, 4}, {0x0360 + 4, 8}, {0x03A8 + 12, 7}, {0x0360 + 12, 7}},
       {{0x03A8 + 3, 4}, {0x0360 + 4, 0}, {0x03A8 + 12, 7}, {0x0360 + 12, 7}}},
      {"endless-tobble", {}, {{0x5E, 0x80}, {0x54, 40}}, {{0x54, 39}}, {{0x54, 0}}},
      {"endless-tobble", {}, {{0x5E, 0x7F}, {0x54, 40}}, {{0x54, 39}}, {{0x54, 39}}},
  };
  settle();
  for (const Case& c : cases) {
    const std::string what = c.feature + (c.options.empty() ? "" : " " + c.options.begin()->second);
    for (bool on : {false, true}) {
      if (on) {
        select(kCheats, c.feature, c.options);
        start();
      }
      for (const auto& [a, v] : c.pokes) ASSERT_TRUE(cyc_mod_poke(a, v));
      cyc_run_frame();
      for (const auto& [a, v] : on ? c.cheat : c.plain)
        EXPECT_EQ(cyc_mod_peek(a), v) << what << (on ? " on" : " off") << " $" << std::hex << a;
      // Zeroes the poked addresses so that leftovers from this pass are not hit or counted down in
      // the next.
      for (const auto& [a, v] : c.pokes) cyc_mod_poke(a, 0);
    }
    const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
    ASSERT_EQ(p->feature_enable(p->user_data, kCheats, c.feature, 0), 1);
    start();
  }
}

TEST_F(GameMods, RefusalsEndTheProgram) {
  // Round 8 is accepted in AllCheatsTogether, so 9 is the first one too high.
  struct Case {
    const char* feature;
    std::map<std::string, std::string> options;
    uint32_t corrupt;  // PRG offset whose byte the cartridge holds otherwise, or 0
    const char* line;
  } cases[] = {
      {"round", {{"number", "9"}}, 0, "\\[Gravenhall mods\\] Invalid starting round\\.\n"},
      {"round", {{"number", "0"}}, 0, "\\[Gravenhall mods\\] Invalid starting round\\.\n"},
      {"round", {{"number", "3"}}, 0x1154A, "\\[Gravenhall mods\\] Cheat does not match this cartridge\\.\n"},
      {"speed", {{"amount", "4"}}, 0x102B8, "\\[Gravenhall mods\\] Cheat does not match this cartridge\\.\n"},
      {"jump", {{"height", "high"}}, 0x10557, "\\[Gravenhall mods\\] Cheat does not match this cartridge\\.\n"},
  };
  for (const Case& c : cases) {
    if (c.corrupt) {
      std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
      // The PRG offset is counted after the 16-byte header. Flipping the low bit is enough to
      // break the match with the expected byte: at 0x102B8, 0x01 becomes 0x00.
      image.at(16 + c.corrupt) ^= 0x01;
      // The catalog stays as SetUp opened it for the unaltered image, so the refusal comes from
      // the byte comparison and not from the package's target CRC.
      load(image);
    }
    select(kCheats, c.feature, c.options);
    // The death test runs start() in a child process, so the exit ends only the child. The
    // selection was made in this process and has to be switched off below before the next case.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), c.line) << c.feature;
    const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
    ASSERT_EQ(p->feature_enable(p->user_data, kCheats, c.feature, 0), 1);
    if (c.corrupt) load(read_test_image(CYC_STANDIN_NES));
  }
}

TEST_F(GameMods, StatesMadeWithOtherCheatsAreRefused) {
  settle();
  auto save = [] {
    uint8_t* data = nullptr;
    size_t length = 0;
    char message[256] = "";
    EXPECT_TRUE(cyc_state_save(&data, &length, message, sizeof message)) << message;
    std::vector<uint8_t> bytes(data, data + length);
    std::free(data);
    return bytes;
  };
  auto load_state = [](const std::vector<uint8_t>& s, std::string* why) {
    char message[256] = "";
    const bool ok = cyc_state_load(s.data(), s.size(), message, sizeof message);
    *why = message;
    return ok;
  };
  const std::string refused = "mod state 'gravenhall.cheats' is incompatible; nothing loaded";
  select(kCheats, "invincibility");
  start();
  const std::vector<uint8_t> with = save();
  std::string why;
  // The control: a state loads under the selection it was saved with, so the later refusals come
  // from the change of policy.
  EXPECT_TRUE(load_state(with, &why)) << why;

  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_EQ(p->feature_enable(p->user_data, kCheats, "invincibility", 0), 1);
  start();
  const std::vector<uint8_t> without = save();
  EXPECT_FALSE(load_state(with, &why));
  EXPECT_EQ(why, refused);
  EXPECT_TRUE(load_state(without, &why)) << why;

  select(kCheats, "invincibility");
  start();
  EXPECT_FALSE(load_state(without, &why));
  EXPECT_EQ(why, refused);
  // Invincibility is still on, so the policy becomes 1 | 6 = 7. Sharing one cheat with the saved
  // state is not enough.
  select(kCheats, "one-hit");  // other cheats on top: other policy
  start();
  EXPECT_FALSE(load_state(with, &why));
  EXPECT_EQ(why, refused);
}

TEST_F(GameMods, RestorationOnTheStandInEndsAtPowerOn) {
  select(kRestore, "restoration");
  // start() accepts the restoration on this cartridge; the refusal comes only when the session's
  // power_on callback runs.
  start();
  EXPECT_TRUE(gh_mods_restoration_requested());
  const cyc_extras* x = cyc_session_extras();
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->power_on, nullptr);
  EXPECT_EXIT(x->power_on(x->user_data), ::testing::ExitedWithCode(1),
              "\\[Gravenhall mods\\] Prototype Restoration requires the original USA cartridge\\.\n");
}

TEST_F(GameMods, PowerOnWithoutTheRestorationLocksIt) {
  start();
  EXPECT_FALSE(gh_mods_restoration_requested());
  // Before power-on the restoration can still be chosen without a restart; once the machine has
  // been powered on without it, the answer turns to 1.
  EXPECT_EQ(nes_mod_feature_requires_restart(kRestore, "restoration"), 0);
  gh_mods_power_on();
  EXPECT_EQ(nes_mod_feature_requires_restart(kRestore, "restoration"), 1);
}

}  // namespace
