// The generic runtime's C interface: the C harness, plan binding, registries, activation, the
// plugin-side queries and their buffers, asset lookup and nested calls.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "tests/mods/zmod_fixture.h"

// Declared by hand, so it must be kept equal to the definition: C linkage carries no parameter
// types and the linker would not notice a difference.
extern "C" int zmod_c_harness(const char* root, const char* rom_path, const char* rom_sha256, const char* disc_path,
                              char* failure, size_t failure_size);

namespace {

using namespace zmodtest;

// The default of "word" is seven bytes long, so with its NUL it fills an 8-byte buffer exactly.
// The resource is optional, which lets a commit pass without a disc path. "demo.plugin" has to be
// registered by the test that wants it to run.
const char kDemo[] =
    "[[feature]]\nid = \"core\"\nname = \"Core\"\n"
    "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 9\n"
    "default = 1\n"
    "[[option]]\nfeature = \"core\"\nid = \"word\"\nlabel = \"Word\"\ntype = \"choice\"\ndefault = \"abcdefg\"\n"
    "[[option.choice]]\nvalue = \"abcdefg\"\nlabel = \"Seven\"\n"
    "[[resource]]\nfeature = \"core\"\nid = \"disc\"\nlabel = \"Disc\"\nrequired = false\n"
    "[[plugin]]\nfeature = \"core\"\nid = \"demo.plugin\"\n";

class ZmodInterface : public ZmodRoot {
 protected:
  // The package is written before any test calls open(), since initialization is what fills the
  // catalog. open() is left to the tests because some of them check the state before it or
  // register a plugin first.
  void SetUp() override {
    ZmodRoot::SetUp();
    pkg_dir = add_package("demo", "1", kDemo);
    fs::create_directories(pkg_dir + "/data/sub");
    testutil::write_file(pkg_dir + "/data/level.bin", std::string("level"));
    testutil::write_file(pkg_dir + "/data/sub/deep.bin", std::string("deep"));
    disc = scratch.file("disc.bin");
    testutil::write_file(disc, std::string("disc"));
  }
  std::string pkg_dir, disc;
};

TEST_F(ZmodInterface, CHarnessRunsTheWholeCallingOrder) {
  // Starts as an empty string so that it can be printed even if the harness leaves it alone.
  char failure[512] = "";
  EXPECT_EQ(zmod_c_harness(root.c_str(), rom.c_str(), rom_sha.c_str(), disc.c_str(), failure, sizeof failure), 1)
      << failure;
}

TEST_F(ZmodInterface, BindPlan) {
  // Sixty-four digits in which byte i has the value i, so the bytes read back later can be
  // compared with their index and a swapped or shifted byte shows.
  const std::string good = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  std::string upper = good;
  // Digit 21 is the low half of byte 10, "0a". The capital has the same value, so the refusal is
  // about the spelling: digits must be lower case.
  upper[21] = 'A';
  EXPECT_EQ(zmod_bind_plan(nullptr, "g", rom_sha.c_str(), good.c_str()), 0);
  // The rows after the capital are 63 digits, 65 digits, an empty game, a null game and a hash
  // that is not hexadecimal. All share one message, and none leaves a plan bound.
  for (const auto& [game, sha, id] :
       std::vector<std::tuple<const char*, std::string, std::string>>{{"g", rom_sha, upper},
                                                                      {"g", rom_sha, good.substr(1)},
                                                                      {"g", rom_sha, good + "0"},
                                                                      {"", rom_sha, good},
                                                                      {nullptr, rom_sha, good},
                                                                      {"g", "nothex", good}}) {
    EXPECT_EQ(zmod_bind_plan(ctx, game, sha.c_str(), id.c_str()), 0) << id;
    EXPECT_EQ(error(), "Invalid resolved-plan identity");
    EXPECT_FALSE(rt().plan_bound);
  }
  // The game name may differ from the fixture's, since binding happens before any catalog is open.
  // Success also clears the message of the refusals above.
  ASSERT_EQ(zmod_bind_plan(ctx, "other-game", rom_sha.c_str(), good.c_str()), 1);
  EXPECT_EQ(error(), "");
  std::uint8_t out[32];
  zmod_identity(ctx, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], i);
  EXPECT_EQ(rt().game_id, "other-game");
  EXPECT_EQ(zmod_activate(ctx), 1) << "bound but never initialized: nothing runs, and that is a success";
  // Initialization drops the bound plan: the identity goes back to zeros and activation is
  // refused. The other tests of this file activate after a commit that follows open().
  ASSERT_TRUE(open()) << error();
  zmod_identity(ctx, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 0);
  EXPECT_FALSE(rt().plan_bound);
  EXPECT_EQ(zmod_activate(ctx), 0);
}

void cb_one() {}
void cb_two() {}
int g_resets = 0;
void count_reset() { ++g_resets; }

// A repeated registration succeeds if callback and exclusive name are the same as before, with
// null and "" counting as the same name. A repeat that differs is refused and the first one stays
// in force.
TEST_F(ZmodInterface, Registrations) {
  EXPECT_EQ(zmod_register_plugin(ctx, "p.x", nullptr, &cb_one), 1);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.x", "", &cb_one), 1);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.x", nullptr, &cb_two), 0);
  EXPECT_EQ(rt().registered_plugins.at("p.x").callback, &cb_one);
  EXPECT_EQ(zmod_register_plugin(ctx, "Bad", nullptr, &cb_one), 0);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.y", nullptr, nullptr), 0);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.e", "screen", &cb_one), 1);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.e", "audio", &cb_one), 0);
  EXPECT_EQ(rt().registered_plugins.at("p.e").exclusive, "screen");
  EXPECT_EQ(zmod_register_plugin(ctx, "p.e", "screen", &cb_one), 1);
  EXPECT_EQ(zmod_register_plugin(ctx, "p.z", "Not Valid", &cb_one), 0);
  EXPECT_EQ(rt().registered_plugins.count("p.z"), 0u);
  EXPECT_EQ(zmod_register_plugin(nullptr, "p.q", nullptr, &cb_one), 0);

  // The internal_ functions take no context and work on the calling thread's active runtime. The
  // scope lasts until the end of the test because the deactivation at the bottom needs it as well.
  ZeltraMod::ActiveScope scope(&rt());
  EXPECT_EQ(internal_mod_register_reset_callback(&count_reset), 1);
  // Adding the same reset callback again reports success but keeps a single entry, so each reset
  // calls it once.
  EXPECT_EQ(internal_mod_register_reset_callback(&count_reset), 1);
  EXPECT_EQ(internal_mod_register_reset_callback(nullptr), 0);
  EXPECT_EQ(rt().reset_callbacks.size(), 1u);
  EXPECT_EQ(internal_mod_register_frame_callback(nullptr), 0);
  ASSERT_EQ(zmod_bind_plan(ctx, kGame.c_str(), rom_sha.c_str(), rom_sha.c_str()), 1);
  ASSERT_TRUE(open());
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  // Zeroed after the commit, so the counts belong to activation and deactivation alone: the first
  // brings it to 1, the second to 2.
  g_resets = 0;
  EXPECT_EQ(zmod_activate(ctx), 1);
  EXPECT_EQ(g_resets, 1);
  internal_mod_runtime_deactivate();
  EXPECT_EQ(g_resets, 2);
}

// Plugin callbacks and what they saw.
zmod_context g_ctx = nullptr;
// Plugin callbacks take no arguments and return nothing, so they pass what they saw to the tests
// through globals, which each test resets before it activates.
std::vector<std::string> g_seen;
int g_frames = 0;
void on_frame() { ++g_frames; }
void query_plugin() {
  char buf[8];
  // The query is an argument, so it has filled buf before the body reads it. A success is recorded
  // as "what=value", a refusal as "what!" without touching the buffer's content.
  auto get = [&](int ok, const char* what) {
    g_seen.push_back(std::string(what) + (ok ? "=" + std::string(buf) : "!"));
  };
  std::memset(buf, '#', sizeof buf);
  get(internal_mod_option("speed", buf, 8), "speed");
  std::memset(buf, '#', sizeof buf);
  get(internal_mod_option("word", buf, 8), "word/8");  // seven bytes and the NUL fit
  std::memset(buf, '#', sizeof buf);
  // Seven bytes of capacity hold the text but not its NUL. The '#' fill shows that a refusal
  // writes nothing, not even a shortened value.
  const int refused = internal_mod_option("word", buf, 7);
  g_seen.push_back(std::string("word/7") + (refused ? "=" : "!") + (buf[0] == '#' ? "untouched" : "written"));
  get(internal_mod_resource("disc", buf, 8), "disc");
  get(internal_mod_option("none", buf, 8), "none");
  get(internal_mod_option("speed", buf, 0), "cap0");
  // Cleared so that no earlier answer can pass for this one. The next query goes through the
  // public function with the context, called while that same runtime is already running the
  // callback.
  std::memset(buf, 0, sizeof buf);
  get(zmod_option_get(g_ctx, "speed", buf, 8), "nested");
  internal_mod_register_frame_callback(&on_frame);
}
// Registers before it throws, so the test can see what is kept from a callback that got halfway.
void failing_plugin() {
  internal_mod_register_frame_callback(&on_frame);
  throw std::runtime_error("plugin broke");
}
std::vector<std::string> g_assets;
// The names cover a file, a nested file, a path with ".." that would end at an existing file, a
// folder, a missing file, a link leading outside, an absolute path and the manifest. The last
// query offers a buffer shorter than the resolved path.
void asset_plugin() {
  char buf[1024];
  for (const char* name : {"data/level.bin", "data/sub/deep.bin", "data/../data/level.bin", "data", "data/none.bin",
                           "data/escape.bin", "/etc/passwd", "manifest.toml"})
    g_assets.push_back(internal_mod_asset(name, buf, sizeof buf) ? std::string(buf) : std::string("refused"));
  g_assets.push_back(internal_mod_asset("data/level.bin", buf, 5) ? "fits" : "too small");
}

TEST_F(ZmodInterface, PluginQueriesInsideActivation) {
  g_ctx = ctx;
  // The callback is known before open() and enable. Otherwise the feature would get the
  // "plugin:demo.plugin" diagnostic and the commit would be refused.
  ASSERT_EQ(zmod_register_plugin(ctx, "demo.plugin", nullptr, &query_plugin), 1);
  ASSERT_TRUE(open());
  ASSERT_EQ(zmod_enable(ctx, "demo", "core", 1), 1);
  ASSERT_EQ(zmod_option_set(ctx, "demo", "core", "speed", "4"), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  g_seen.clear();
  g_frames = 0;
  ASSERT_EQ(zmod_activate(ctx), 1) << error();
  // The set value 4 replaces the default 1, while "word" keeps its default. The disc is refused
  // because no path was set for it.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"speed=4", "word/8=abcdefg", "word/7!untouched", "disc!", "none!",
                                              "cap0!", "nested=4"}));
  EXPECT_EQ(rt().active_plugin, nullptr);
  char buf[8];
  EXPECT_EQ(zmod_option_get(ctx, "speed", buf, sizeof buf), 0) << "no active plugin after activation";
  {
    // The frame tick takes no context either, so it needs an active runtime. Two ticks with one
    // registered callback give g_frames = 2.
    ZeltraMod::ActiveScope scope(&rt());
    internal_mod_runtime_frame_tick_c();
    internal_mod_runtime_frame_tick_c();
  }
  EXPECT_EQ(g_frames, 2);
  ASSERT_EQ(zmod_activate(ctx), 1);
  EXPECT_EQ(rt().frame_callbacks.size(), 1u) << "activation starts from an empty frame list";
  {
    ZeltraMod::ActiveScope scope(&rt());
    // The tick after the deactivation finds an empty list, so the count stays at 2.
    internal_mod_runtime_deactivate();
    internal_mod_runtime_frame_tick_c();
  }
  EXPECT_TRUE(rt().frame_callbacks.empty()) << "deactivation empties the frame list";
  EXPECT_EQ(g_frames, 2);
}

TEST_F(ZmodInterface, FailingCallbackEndsActivation) {
  ASSERT_EQ(zmod_register_plugin(ctx, "demo.plugin", nullptr, &failing_plugin), 1);
  ASSERT_TRUE(open());
  ASSERT_EQ(zmod_enable(ctx, "demo", "core", 1), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  // The exception must not cross the C interface: activation turns it into a 0 and its text into
  // the error.
  EXPECT_EQ(zmod_activate(ctx), 0);
  EXPECT_EQ(error(), "plugin broke");
  EXPECT_EQ(rt().active_plugin, nullptr);
  // The frame callback added before the throw is still listed, while the active plugin and the
  // thread's active runtime are both cleared.
  EXPECT_EQ(rt().frame_callbacks.size(), 1u);
  EXPECT_EQ(ZeltraMod::active_runtime(), nullptr);
}

TEST_F(ZmodInterface, AssetLookupStaysInsideThePackage) {
  ASSERT_EQ(zmod_register_plugin(ctx, "demo.plugin", nullptr, &asset_plugin), 1);
  ASSERT_TRUE(open());
  ASSERT_EQ(zmod_enable(ctx, "demo", "core", 1), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  // After the commit (whose identity refuses links in the package): a link that leads outside.
  testutil::write_file(scratch.file("secret.bin"), std::string("outside"));
  fs::create_symlink(scratch.file("secret.bin"), pkg_dir + "/data/escape.bin");
  g_assets.clear();
  ASSERT_EQ(zmod_activate(ctx), 1) << error();
  // Answers are resolved paths, so the expected ones are built from the canonical folder. A link
  // in the path of the scratch folder would otherwise make them differ.
  const std::string canon = fs::canonical(pkg_dir).string();
  EXPECT_EQ(g_assets,
            (std::vector<std::string>{canon + "/data/level.bin", canon + "/data/sub/deep.bin", "refused", "refused",
                                      "refused", "refused", "refused", canon + "/manifest.toml", "too small"}));
}

// The active runtime is per thread: inside a callback, another thread sees none.
int g_other_thread_option = -1;
// Starts as a text and the option results as -1, so a null or 0 found later was really stored by
// the callback.
const char* g_other_thread_error = "unset";
int g_this_thread_option = -1;
void threaded_plugin() {
  // The second thread runs while this one is still inside the callback with its runtime active.
  // The join makes its results visible and ends it before activation returns.
  std::thread other([] {
    char buf[8];
    g_other_thread_option = internal_mod_option("speed", buf, sizeof buf);
    g_other_thread_error = internal_mod_runtime_last_error_c();
  });
  other.join();
  char buf[8];
  g_this_thread_option = internal_mod_option("speed", buf, sizeof buf);
}

TEST_F(ZmodInterface, ActiveRuntimeIsPerThread) {
  ASSERT_EQ(zmod_register_plugin(ctx, "demo.plugin", nullptr, &threaded_plugin), 1);
  ASSERT_TRUE(open());
  ASSERT_EQ(zmod_enable(ctx, "demo", "core", 1), 1);
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  ASSERT_EQ(zmod_activate(ctx), 1) << error();
  EXPECT_EQ(g_this_thread_option, 1);
  EXPECT_EQ(g_other_thread_option, 0);
  EXPECT_EQ(g_other_thread_error, nullptr);
}

TEST_F(ZmodInterface, FeatureAndDiagnosticEnumeration) {
  EXPECT_EQ(zmod_feature_count(ctx), 0u);
  zmod_feature_info info;
  EXPECT_EQ(zmod_feature_at(ctx, 0, &info), 0);
  // The package exists on disk, but the catalog is not read until open().
  EXPECT_EQ(zmod_resource_set(ctx, "demo", "core", "disc", "/x"), 0);
  EXPECT_EQ(error(), "") << "before initialization the catalog is empty: a silent refusal";
  ASSERT_TRUE(open());
  // Enabling succeeds although the plugin is missing. The problem is recorded as a diagnostic, and
  // it is the commit at the end that refuses to go on.
  ASSERT_EQ(zmod_enable(ctx, "demo", "core", 1), 1);  // the plugin is not registered
  ASSERT_EQ(zmod_diagnostic_count(ctx), 1u);
  zmod_diagnostic_info d;
  ASSERT_EQ(zmod_diagnostic_at(ctx, 0, &d), 1);
  EXPECT_STREQ(d.package, "demo");
  EXPECT_STREQ(d.feature, "core");
  EXPECT_STREQ(d.other_package, "");
  EXPECT_STREQ(d.code, "plugin:demo.plugin");
  EXPECT_STREQ(d.message, "The executable does not provide this trusted plugin.");
  // With one diagnostic, index 1 is the first one past the end. That and a null output both give
  // 0, and a null context counts as empty.
  EXPECT_EQ(zmod_diagnostic_at(ctx, 1, &d), 0);
  EXPECT_EQ(zmod_diagnostic_at(ctx, 0, nullptr), 0);
  EXPECT_EQ(zmod_diagnostic_count(nullptr), 0u);
  EXPECT_EQ(zmod_feature_count(nullptr), 0u);
  EXPECT_EQ(zmod_feature_at(ctx, 1, &info), 0);
  ASSERT_EQ(zmod_feature_at(ctx, 0, &info), 1);
  EXPECT_EQ(info.enabled, 1);
  EXPECT_STREQ(info.name, "Core");
  EXPECT_EQ(zmod_commit(ctx, rom.c_str()), 0);
  EXPECT_EQ(error(), "Resolve the highlighted mod conflicts before Play.");
}

}  // namespace
