// The launcher's small shell services and the mod text-path registry with its listing rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_mod_text_paths.h"
#include "launcher/shell/launcher_services.h"

namespace {

// Checks the launcher's small C services through their public calls: option parsing, the assets
// folder, version and text lookups, boot timing, and the mod text-path registry with its listing
// rules. Each case compares a return code with what the call left in the caller's buffer. Two
// helpers carry most of the work: parse turns a vector into a C argument array and back, and
// timing_output runs this same binary again to collect its stderr. The version text and the
// registry live in the process, not in a test, so the order of calls inside those tests matters.
std::vector<std::string> parse(std::vector<std::string> args, int32_t* result) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = (int)args.size();
  *result = zeltra_launcher_parse_cli_args(&argc, argv.data());
  std::vector<std::string> out;
  for (int i = 0; i < argc; i++) out.push_back(argv[i]);
  EXPECT_EQ(argv[argc], nullptr);
  return out;
}

TEST(LauncherServices, CommandLineOptions) {
  using V = std::vector<std::string>;
  // The result is 2 for --no-launcher or --skip-launcher, 1 for --launcher and 0 for neither; with
  // both kinds present the later one wins. Recognised options are removed from the array, and "--"
  // ends the search but stays in place, so a --launcher after it is kept as an ordinary argument.
  struct Case {
    V in;
    int32_t result;
    V out;
  } const kCases[] = {
      {{"program", "--launcher", "game.nes", "--no-launcher"}, 2, {"program", "game.nes"}},
      {{"program", "--", "--no-launcher"}, 0, {"program", "--", "--no-launcher"}},
      {{"program", "--skip-launcher", "--launcher"}, 1, {"program"}},
      {{"program", "--launcher", "--", "--launcher"}, 1, {"program", "--", "--launcher"}},
      {{"program", "-launcher", "x"}, 0, {"program", "-launcher", "x"}},
      {{"program"}, 0, {"program"}},
  };
  for (const Case& c : kCases) {
    int32_t r = -1;
    EXPECT_EQ(parse(c.in, &r), c.out) << c.in.size();
    EXPECT_EQ(r, c.result);
  }
  int argc = 0;
  EXPECT_EQ(zeltra_launcher_parse_cli_args(&argc, nullptr), 0);
  EXPECT_EQ(zeltra_launcher_parse_cli_args(nullptr, nullptr), 0);
  // A null entry inside the counted range makes the parser answer 0 and leave the array as it was,
  // even though a real --launcher stands behind the gap.
  char a0[] = "p", a2[] = "--launcher";
  char* with_null[] = {a0, nullptr, a2, nullptr};
  argc = 3;
  EXPECT_EQ(zeltra_launcher_parse_cli_args(&argc, with_null), 0);
  EXPECT_EQ(argc, 3);
  EXPECT_EQ(with_null[2], a2);

  // The first argument uses the parser's codes: 2 skips and 1 shows the launcher whatever the
  // second flag says, and 0 leaves the choice to that flag.
  EXPECT_EQ(zeltra_launcher_cli_should_skip(2, 0), 1);
  EXPECT_EQ(zeltra_launcher_cli_should_skip(0, 1), 1);
  EXPECT_EQ(zeltra_launcher_cli_should_skip(1, 1), 0);
  EXPECT_EQ(zeltra_launcher_cli_should_skip(0, 0), 0);
}

TEST(LauncherServices, AssetsFolder) {
  testutil::ScratchDir dir;
  std::string base = dir.path() + "/games\\";
  std::string plain = dir.path() + "/plain";
  mkdir(plain.c_str(), 0755);
  mkdir((plain + "/assets").c_str(), 0755);
  char out[4200];
  std::string want = plain + "/assets";
  // Trailing separators of both kinds are trimmed before the folder name is joined, so "plain//\"
  // gives "plain/assets" with one slash. The return value is the length without the terminator.
  EXPECT_EQ(launcher_assets_dir_resolve((plain + "//\\").c_str(), out, sizeof out), want.size());
  EXPECT_EQ(std::string(out), want);
  // Without an assets folder: the trimmed base.
  std::string games = dir.path() + "/games";
  EXPECT_EQ(launcher_assets_dir_resolve(base.c_str(), out, sizeof out), games.size());
  EXPECT_EQ(std::string(out), games);
  // Too small an output, too long or empty bases.
  strcpy(out, "x");
  // A buffer of exactly want.size() bytes has no room for the terminator. The trimmed base alone
  // would fit, but the call does not fall back to it: it returns 0 and empties the output.
  EXPECT_EQ(launcher_assets_dir_resolve((plain + "/").c_str(), out, want.size()), 0u);
  EXPECT_STREQ(out, "");
  // The output could hold this result, 4096 characters plus "/assets" in 4200 bytes, so it is the
  // length of the base that is refused here.
  EXPECT_EQ(launcher_assets_dir_resolve(std::string(4096, 'a').c_str(), out, sizeof out), 0u);
  EXPECT_EQ(launcher_assets_dir_resolve("", out, sizeof out), 0u);
  EXPECT_EQ(launcher_assets_dir_resolve(nullptr, out, sizeof out), 0u);
  strcpy(out, "kept");
  // With a size of 0 not even a terminator may be written, so the old text has to survive.
  EXPECT_EQ(launcher_assets_dir_resolve("/", out, 0), 0u);
  EXPECT_STREQ(out, "kept");
  // Trimming stops at a lone "/", since an empty string would no longer name the root.
  EXPECT_EQ(launcher_assets_dir_resolve("/", out, sizeof out), 1u);
  EXPECT_STREQ(out, "/");
}

TEST(LauncherServices, GameVersionAndTexts) {
  // Overlong versions are cut, not refused: 127 of the 200 characters remain. Null clears the
  // stored text, and the getter then returns "" and not a null pointer.
  zeltra_launcher_set_game_version(std::string(200, 'v').c_str());
  EXPECT_EQ(std::string(zeltra_launcher_get_game_version()), std::string(127, 'v'));
  zeltra_launcher_set_game_version(nullptr);
  EXPECT_STREQ(zeltra_launcher_get_game_version(), "");
  EXPECT_STREQ(launcher_i18n_language(), "en");
  EXPECT_STREQ(launcher_i18n_text(nullptr), "");
  // The text asked for comes back unchanged here, and a null request gives an empty string.
  EXPECT_STREQ(launcher_i18n_text("Play"), "Play");
}

// The timing decision holds for the process, so each case runs this test again in a fresh process,
// which only makes two marks.
std::string timing_output(const char* value) {
  char self[4096] = {};
  // readlink writes no terminator; the zeroed array and the size less one guarantee it.
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no self";
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    // The child's stderr becomes the pipe, while its stdout goes to /dev/null so that gtest's
    // progress lines are not mixed into the captured text.
    dup2(fds[1], 2);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    // This variable sends the new process into the marking branch of BootTiming; without it the
    // child would fork children of its own.
    setenv("CYC_TIMING_CHILD", "1", 1);
    unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    if (value)
      setenv("LNG_BOOT_TIMING", value, 1);
    else
      unsetenv("LNG_BOOT_TIMING");
    execl(self, self, "--gtest_filter=LauncherServices.BootTiming", (char*)nullptr);
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read loop would never see the end of
  // the stream.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fds[0]);
  // The wait comes after the pipe is drained, because a child blocked on a full pipe could not
  // exit.
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(LauncherServices, BootTiming) {
  if (getenv("CYC_TIMING_CHILD")) {
    launcher_boot_timing_mark("first");
    launcher_boot_timing_mark(nullptr);
    return;
  }
  // "0", an unset variable and an empty one all keep the marks silent; "yes" turns them on.
  EXPECT_EQ(timing_output("0"), "");
  EXPECT_EQ(timing_output(nullptr), "");
  EXPECT_EQ(timing_output(""), "");
  std::string on = timing_output("yes");
  // The first mark's step is its total; how long the process took to reach it is the machine's business.
  std::smatch first;
  ASSERT_TRUE(std::regex_search(
      on, first, std::regex(R"(^\[boot-timing\] \+ +([0-9]+\.[0-9]) ms  total +([0-9]+\.[0-9]) ms  first\n)")))
      << on;
  EXPECT_EQ(first[1], first[2]) << on;
  // A mark with a null name is still printed, with "?" in place of the name.
  EXPECT_NE(on.find("ms  ?\n"), std::string::npos) << on;
}

ZeltraLauncherModTextPath decl(const char* label, std::vector<const char*> patterns) {
  ZeltraLauncherModTextPath d;
  // Zeroing the whole struct leaves the unused pattern slots empty and ends every copied string.
  // Labels and patterns must fit their arrays, as strcpy does not check.
  memset(&d, 0, sizeof d);
  strcpy(d.label, label);
  d.pattern_count = (int32_t)patterns.size();
  for (size_t i = 0; i < patterns.size() && i < 8; i++) strcpy(d.patterns[i], patterns[i]);
  return d;
}

TEST(LauncherModTextPaths, Registry) {
  // Both providers hold the same zeroed contents, so the registry can tell them apart only by
  // address. An entry is keyed by provider, package, feature and option, with a null feature equal
  // to an empty one.
  ZeltraLauncherCModProvider p1{}, p2{};
  ZeltraLauncherModTextPath a = decl("Image", {"*.nes"}), b = decl("Other", {"*.png", "*.bmp"}), got;
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", nullptr, "opt", &a), 1);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", "", "opt", &b), 1);  // same entry
  ASSERT_EQ(zeltra_launcher_get_mod_text_path_v1(&p1, "pkg", nullptr, "opt", &got), 1);
  EXPECT_STREQ(got.label, "Other");
  EXPECT_EQ(got.pattern_count, 2);
  EXPECT_EQ(zeltra_launcher_get_mod_text_path_v1(&p2, "pkg", "", "opt", &got), 0);
  // A failed lookup also clears the output, which still held "Other" from the call before.
  EXPECT_STREQ(got.label, "");

  // Three declarations that must be refused: a count one above the eight patterns given, an empty
  // pattern within the count, and a label with no terminator in its array.
  ZeltraLauncherModTextPath nine = decl("x", {"a", "b", "c", "d", "e", "f", "g", "h"});
  nine.pattern_count = 9;
  ZeltraLauncherModTextPath empty_pattern = decl("x", {"*.a", ""});
  ZeltraLauncherModTextPath unterminated = decl("x", {});
  memset(unterminated.label, 'l', sizeof unterminated.label);
  for (const ZeltraLauncherModTextPath* bad : {&nine, &empty_pattern, &unterminated})
    EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", "f", "o", bad), 0);
  std::string long_key(96, 'k');
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, long_key.c_str(), "", "o", &a), 0);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", "", "", &a), 0);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", long_key.c_str(), "o", &a), 0);

  // The entry of p1 is still registered, so these 127 fill the table to 128. The table is shared
  // by all providers: the next new key is refused until p1 gives its slot back below.
  for (int i = 1; i < 128; i++)
    EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p2, "pkg", "", std::to_string(i).c_str(), &a), 1) << i;
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p2, "pkg", "", "129th", &a), 0);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p2, "pkg", "", "5", &b), 1);  // replacing still works
  // A null declaration removes the entry, and removing one that is already gone also succeeds. The
  // lookup after it passes no output and just asks whether the entry exists.
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", "", "opt", nullptr), 1);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p1, "pkg", "", "opt", nullptr), 1);
  EXPECT_EQ(zeltra_launcher_get_mod_text_path_v1(&p1, "pkg", "", "opt", nullptr), 0);
  EXPECT_EQ(zeltra_launcher_register_mod_text_path_v1(&p2, "pkg", "", "129th", &a), 1);
  // Drops all the entries of p2 in one call. The provider is a local variable, so its address must
  // not stay in a registry that outlives this test.
  zeltra_launcher_unregister_mod_text_paths(&p2);
  EXPECT_EQ(zeltra_launcher_get_mod_text_path_v1(&p2, "pkg", "", "5", nullptr), 0);
}

// Stands behind the provider's callbacks through user_data: features is what they list, writes
// logs each option they were told to set, in call order.
struct FakeMods {
  std::vector<ZeltraLauncherCModFeature> features;
  std::vector<std::string> writes;
};
int fm_count(void* u) { return (int)static_cast<FakeMods*>(u)->features.size(); }
int fm_get(void* u, int i, ZeltraLauncherCModFeature* out) {
  auto* m = static_cast<FakeMods*>(u);
  // Returning 0 for an index out of range leaves the output untouched.
  if (i < 0 || i >= (int)m->features.size()) return 0;
  *out = m->features[(size_t)i];
  return 1;
}
int fm_set(void* u, const char* pkg, const char* opt, const char* value) {
  static_cast<FakeMods*>(u)->writes.push_back(std::string(pkg) + ":" + opt + "=" + value);
  return 1;
}
int fm_fset(void* u, const char* pkg, const char* feat, const char* opt, const char* value) {
  // The "/" before the feature distinguishes this entry from one by fm_set, so the log shows which
  // callback was chosen.
  static_cast<FakeMods*>(u)->writes.push_back(std::string(pkg) + "/" + feat + ":" + opt + "=" + value);
  return 1;
}
ZeltraLauncherCModFeature feature(const char* pkg, int hidden, int enabled) {
  ZeltraLauncherCModFeature f;
  memset(&f, 0, sizeof f);
  strcpy(f.package_id, pkg);
  f.hidden = hidden;
  f.enabled = enabled;
  return f;
}

TEST(LauncherModTextPaths, ListingRulesAndWriteBack) {
  FakeMods mods;
  // The checks below use positions 0 and 3, so the order matters: a hidden enabled feature, a
  // hidden disabled one, a plain one, and one whose package id alone keeps it off the list.
  mods.features = {feature("a", 1, 1), feature("a", 1, 0), feature("b", 0, 0), feature("psx.runtime.settings", 0, 1)};
  ZeltraLauncherCModProvider p{};
  p.user_data = &mods;
  p.feature_count = fm_count;
  p.feature_get = fm_get;
  p.set_option = fm_set;
  p.feature_set_option = fm_fset;

  EXPECT_EQ(launcher_mod_feature_listed(&p, &mods.features[3]), 0);
  EXPECT_EQ(launcher_mod_feature_listed(&p, nullptr), 0);
  EXPECT_EQ(launcher_mod_listed_feature_count(&p), 2);  // the enabled hidden one and b
  EXPECT_EQ(launcher_mod_package_listed(&p, "a"), 1);
  EXPECT_EQ(launcher_mod_feature_concealed(&p, &mods.features[0]), 0);
  // With this switch on, being enabled no longer brings a hidden feature onto the list. The count
  // falls from 2 to 1, and package "a", which has nothing but hidden features, disappears with it.
  p.conceal_hidden_features = 1;
  EXPECT_EQ(launcher_mod_feature_concealed(&p, &mods.features[0]), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(&p), 1);
  EXPECT_EQ(launcher_mod_package_listed(&p, "a"), 0);
  EXPECT_EQ(launcher_mod_package_listed(&p, "b"), 1);
  // A package without a single feature counts as listed; only one whose features are all left out
  // is not.
  EXPECT_EQ(launcher_mod_package_listed(&p, "none"), 1);
  EXPECT_EQ(launcher_mod_feature_listed(nullptr, &mods.features[0]), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);

  // A feature name selects feature_set_option, a null one set_option. The 128-character value is
  // refused before either callback runs, so the log holds two entries.
  EXPECT_EQ(launcher_mod_text_path_set(&p, "pkg", "feat", "path", "/x.nes"), 1);
  EXPECT_EQ(launcher_mod_text_path_set(&p, "pkg", nullptr, "path", "/y.nes"), 1);
  EXPECT_EQ(launcher_mod_text_path_set(&p, "pkg", "", "path", std::string(128, 'v').c_str()), 0);
  EXPECT_EQ(mods.writes, (std::vector<std::string>{"pkg/feat:path=/x.nes", "pkg:path=/y.nes"}));
  // Without the matching callback the write fails, and the feature callback is not used in its
  // place.
  p.set_option = nullptr;
  EXPECT_EQ(launcher_mod_text_path_set(&p, "pkg", "", "path", "/z"), 0);
}

}  // namespace
