// The mod pages drawn headless: a ".nesmod" written by Python's zipfile installed through the
// built-in browser into the real NES runtime, rolled back through the version combo; Remove and the
// selection; links that may or may not be opened; the ROM patch row's empty state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../launcher_front/front_harness.h"
#include "../mods/mods_fixture.h"
#include "fake_provider.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "mods/nes_mod.h"

namespace {

using fronttest::has_label;
using fronttest::label_pos;
using modpages::FakeMods;

// Drives the mod pages without a window: a test draws a page for one frame, looks up a label's
// position, clicks there, and checks the model, the provider's records or the open file request.
// Page holds the headless context and the model, mostly over a FakeMods; NesPage adds the real NES
// runtime and archives built on the spot. The file picker, the URL opener and the native picker
// hooks are global, so the fixture resets them around each test. Positions come from the last
// frame drawn, so a frame must come before the first lookup.
int32_t no_native() { return 0; }
// The first hook answers 0 and the rest are null, which sends file requests to the built-in
// browser, where a test can answer them through g_picker.
const LngNativePickOps kNoNative = {no_native, nullptr, nullptr, nullptr};

// Gives the last match in drawing order, or (-1, -1) if there is none. With a modal open its
// button is drawn after the page's button of the same name, so this finds the modal's.
ImVec2 last_label_pos(const std::string& text) {
  ImVec2 at(-1, -1);
  for (const auto& l : fronttest::labels())
    if (l.text == text) at = l.pos;
  return at;
}

// Fixture for a page over any provider, or none. SetUp leaves the model null, so a test must call
// open before m(). info is declared before model and so outlives it, which matters because the
// model is built from its address.
struct Page : ::testing::Test {
  fronttest::Headless h;
  LauncherGameInfo info = lmtest::blank_info();
  std::unique_ptr<lmtest::Model> model;
  // Fields of info that a test changes must be set before this call. Calling it again replaces the
  // model, so pointers taken from m() earlier are no longer valid.
  void open(const ZeltraLauncherCModProvider* provider) {
    info.title = "Gravenhall";
    info.platform = "NINTENDO ENTERTAINMENT SYSTEM";
    info.theme_id = "nes";
    info.mod_provider = provider;
    model.reset(new lmtest::Model(&info));
  }
  LauncherModel* m() { return model->get(); }
  void SetUp() override {
    lng_set_native_pick_ops(&kNoNative);
    g_native_picker_failed = false;
    // Closes a request an earlier test may have left open, since g_picker is shared by all tests
    // in the process.
    builtin_picker_finish(nullptr);
  }
  void TearDown() override {
    builtin_picker_finish(nullptr);
    lng_set_native_pick_ops(nullptr);
    // The opener is global too; left in place, it would receive the clicks of later tests.
    lng_set_url_opener(nullptr);
  }
};

// Fixture over the real runtime. The base SetUp goes first, then the runtime starts on its own
// mods folder, and only then is the model opened on its provider. If initialize fails, the fatal
// assertion in SetUp keeps the test body from running.
struct NesPage : Page {
  modtest::ModsRoot root;
  testutil::ScratchDir scratch;
  void SetUp() override {
    Page::SetUp();
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
    open(nes_mod_runtime_launcher_provider_c());
  }
  // Builds a package whose single entry is manifest.toml, for the id "pkg" with one feature "f".
  // Manifest, script and archive are named after the argument, so each version needs its own name
  // to leave the earlier archive alone. It needs python3 on the path; a script that fails makes
  // the exit status non-zero and the expectation fail.
  std::string archive(const std::string& name, const std::string& version) {
    const std::string manifest = scratch.file(name + ".toml");
    testutil::write_file(manifest, modtest::manifest("pkg", version, modtest::feature("f")));
    const std::string out = scratch.file(name);
    const std::string py =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
        "z.write(sys.argv[2],'manifest.toml')\nz.close()\n";
    const std::string script = scratch.file(name + ".py");
    testutil::write_file(script, py);
    EXPECT_EQ(std::system(
                  ("python3 " + testutil::quote(script) + " " + testutil::quote(out) + " " + testutil::quote(manifest))
                      .c_str()),
              0);
    return out;
  }
  // Presses Install, then chooses the archive in the built-in browser.
  void install(const std::function<void()>& body, const std::string& path) {
    h.frame(body);
    ASSERT_TRUE(has_label("Install"));
    h.click_at(label_pos("Install"), body);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Install Mod Package");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.nesmod"}));
    // The path goes straight into the browser's selection instead of being clicked through
    // folders; confirming then runs the install on it.
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", path.c_str());
    builtin_picker_confirm();
    EXPECT_FALSE(g_picker.open);
  }
};

TEST_F(NesPage, ANesmodInstallsThroughTheBuiltInBrowserAndRollsBack) {
  const ZeltraLauncherCModProvider& t = *m()->mod_provider;
  m()->mods_tab = 1;
  auto body = [&] { draw_mod_packages(m(), &h.theme); };
  h.frame(body);
  EXPECT_TRUE(has_label("No matching packages."));

  install(body, archive("one.nesmod", "1"));
  EXPECT_STREQ(m()->mods_status, "Package installed. Changes apply when you press PLAY.");
  ASSERT_EQ(t.package_count(nullptr), 1);
  h.frame(body);
  EXPECT_FALSE(has_label("No matching packages."));
  EXPECT_TRUE(has_label("Remove"));  // the detail of the new row, selected as the first listed
  EXPECT_EQ(m()->mod_selected, 0);

  // Same id, new version: the package gains a second version instead of a second row, and the
  // newly installed one becomes current.
  install(body, archive("two.nesmod", "2"));
  ASSERT_EQ(t.version_count(nullptr, "pkg"), 2);
  ZeltraLauncherCModPackage p{};
  ASSERT_EQ(t.package_get(nullptr, 0, &p), 1);
  EXPECT_STREQ(p.version, "2");

  // The version combo sits left of Remove; its first entry is version 1.
  h.frame(body);
  ImVec2 remove = label_pos("Remove");
  ASSERT_GT(remove.x, 0);
  // With Remove at x = 600 and an item spacing of 8, the click goes to 600 - 8 - 170 + 10 = 432.
  // The first click opens the list, the second hits the entry right below the combo.
  const float combo_x = remove.x - ImGui::GetStyle().ItemSpacing.x - 170 + 10;
  h.click_at(ImVec2(combo_x, remove.y), body);
  const float frame_h = ImGui::GetFrameHeight();
  h.click_at(ImVec2(combo_x, remove.y + frame_h + ImGui::GetStyle().WindowPadding.y), body);
  ASSERT_EQ(t.package_get(nullptr, 0, &p), 1);
  EXPECT_STREQ(p.version, "1") << t.error(nullptr);
}

TEST_F(NesPage, AnArchiveTheRuntimeRefusesLeavesItsReason) {
  auto body = [&] { draw_mod_packages(m(), &h.theme); };
  const std::string bad = scratch.file("bad.nesmod");
  testutil::write_file(bad, "not a zip");
  install(body, bad);
  // Checked before the comparison with the provider's error, because two empty strings would also
  // be equal.
  EXPECT_GT(strlen(m()->mods_status), 0u);
  EXPECT_STRNE(m()->mods_status, "Package installed. Changes apply when you press PLAY.");
  EXPECT_STREQ(m()->mods_status, nes_mod_runtime_launcher_provider_c()->error(nullptr));
}

TEST_F(Page, RemovingTheSelectedPackageMovesTheSelectionDownOne) {
  FakeMods fake;
  for (const char* id : {"a", "b", "c", "d"}) fake.add_package(id, id, "1.0");
  open(&fake.table);
  auto body = [&] { draw_mod_packages(m(), &h.theme); };
  // Both cases run on the same list. Removing "d" at index 3 leaves three packages and selection
  // 2; removing "a" at index 0 then leaves two, and the selection stays at 0 instead of going to
  // -1.
  struct Case {
    int selected, after;
  } cases[] = {{3, 2}, {0, 0}};
  for (const Case& c : cases) {
    m()->mod_selected = c.selected;
    int before = fake.removes;
    h.frame(body);
    h.click_at(label_pos("Remove"), body);
    ASSERT_TRUE(has_label("Cancel"));  // the modal is open
    h.frame(body);                     // the auto-sized modal settles
    // The page's own Remove is still among the labels, so the last one has to be taken: it is the
    // button that confirms.
    h.click_at(last_label_pos("Remove"), body);
    EXPECT_EQ(fake.removes, before + 1);
    EXPECT_EQ(m()->mod_selected, c.after);
  }
}

TEST_F(Page, OnlyHttpLinksFromAPackageReachTheOpener) {
  // The opener is a plain function pointer, so its lambda cannot capture; a static vector can be
  // used without that. It keeps its contents between runs, hence the clear.
  static std::vector<std::string> opened;
  opened.clear();
  lng_set_url_opener([](const char* url) {
    opened.push_back(url);
    return 1;
  });
  FakeMods fake;
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"https://example.org/mod", true}};
  for (const Case& c : cases) fake.add_package(c.url, "Pkg", "1.0").removable = 0;
  // Filled in after all the packages are added, when the vector no longer moves its elements.
  for (size_t i = 0; i < fake.packages.size(); i++)
    snprintf(fake.packages[i].source_url, sizeof fake.packages[i].source_url, "%s", cases[i].url);
  open(&fake.table);
  auto body = [&] { draw_mod_packages(m(), &h.theme); };
  for (size_t i = 0; i < fake.packages.size(); i++) {
    opened.clear();
    m()->mod_selected = (int)i;
    h.frame(body);
    // The button is drawn for the refused addresses as well; what is tested is that clicking it
    // hands them to no one.
    ASSERT_TRUE(has_label("Project page")) << cases[i].url;
    h.click_at(label_pos("Project page"), body);
    EXPECT_EQ(opened, cases[i].opens ? std::vector<std::string>{cases[i].url} : std::vector<std::string>{})
        << cases[i].url;
  }
}

TEST_F(Page, RomPatchRowWithoutAPatch) {
  info.rom_patch_offered = 1;
  open(nullptr);
  auto body = [&] { draw_rom_patch(m(), &h.theme); };
  h.frame(body);
  ASSERT_TRUE(has_label("No patch selected"));
  // The tick asks for a file first.
  h.click_at(label_pos("Enable ROM patch"), body);
  // The tick does not hold without a file: the setting is still 0 after the click, and the next
  // frame carries the reason in the status.
  EXPECT_EQ(m()->settings.rom_patch_enabled, 0);
  h.frame(body);
  EXPECT_STREQ(m()->rom_patch_status, "Select a patch file first.");
  // Browse asks for the three patch kinds.
  h.click_at(label_pos("Browse..."), body);
  ASSERT_TRUE(g_picker.open);
  EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
  builtin_picker_finish(nullptr);
  // A cancelled request leaves the patch path empty.
  EXPECT_FALSE(m()->settings.rom_patch_path[0]);
  info.rom_patch_offered = 0;
  open(nullptr);
  h.frame(body);
  EXPECT_FALSE(has_label("ROM PATCH"));
}

TEST_F(Page, FeaturesPageEmptyTextsAndDisableAllButton) {
  FakeMods fake;
  open(&fake.table);
  auto body = [&] { draw_mod_features(m(), &h.theme); };
  h.frame(body);
  EXPECT_TRUE(has_label("No mod features installed."));
  // Added after open, yet the next frame shows them: the page asks the provider again instead of
  // keeping a list from the start.
  fake.add_feature("a", "one", "One", "", true);
  fake.add_feature("b", "two", "Two", "Advanced", true);
  h.frame(body);
  EXPECT_FALSE(has_label("No mod features installed."));
  EXPECT_TRUE(has_label("General"));  // the header of the empty group
  snprintf(m()->mod_search, sizeof m()->mod_search, "zzz");
  h.frame(body);
  EXPECT_TRUE(has_label("No matching features."));
  m()->mod_search[0] = 0;
  // The position comes from the frame filtered by "zzz", so the button is there even when no
  // feature matches. The search is cleared before the click.
  h.click_at(label_pos("Disable all"), body);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=0", "b/two=0"}));
  EXPECT_STREQ(m()->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

// Switching on a feature that lacks several required resources asks for them one after the other: the
// next request opens only once the previous one answered (a cancel goes on to the next).
TEST_F(Page, MissingResourcesAreAskedOneAfterTheOther) {
  FakeMods fake;
  open(&fake.table);
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("donor.nes"), "x");
  testutil::write_file(dir.file("second.nes"), "y");
  // f points into fake.features and stays valid because no other feature is added in this test.
  ZeltraLauncherCModFeature& f = fake.add_feature("pkg", "f", "Feature", "", false);
  fake.add_resource("pkg/f", "first", "First donor", true, false);
  fake.add_resource("pkg/f", "had", "Already there", true, true);
  fake.add_resource("pkg/f", "optional", "Optional", false, false);
  fake.add_resource("pkg/f", "second", "Second donor", true, false);
  fake.add_resource("pkg/f", "third", "Third donor", true, false);
  // Only "first", "second" and "third" are both required and missing; "had" is already present and
  // "optional" is not required, so neither is asked for. The switch reports success while the
  // requests are still open.
  ASSERT_TRUE(change_mod_feature(m(), f, true));
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "First donor");
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", dir.file("donor.nes").c_str());
  builtin_picker_confirm();
  // Confirming stores the path through the provider and opens the next request in the same call,
  // with no frame between.
  EXPECT_EQ(fake.resource_sets, std::vector<std::string>{"pkg/f/first=" + dir.file("donor.nes")});
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Second donor");
  builtin_picker_finish(nullptr);  // cancelled: the next one is asked all the same
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Third donor");
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", dir.file("second.nes").c_str());
  builtin_picker_confirm();
  EXPECT_FALSE(g_picker.open);
  // The cancelled "second" leaves no record, and its turn does not shift the answers: second.nes
  // belongs to "third".
  EXPECT_EQ(fake.resource_sets, (std::vector<std::string>{"pkg/f/first=" + dir.file("donor.nes"),
                                                          "pkg/f/third=" + dir.file("second.nes")}));
}

// The check is installed as a plain function pointer, so its count has to live outside the test;
// the test sets it to 0 before use.
int g_bios_checks = 0;
int32_t count_bios_check(const char*, LauncherBiosCheck*) {
  g_bios_checks++;
  return 0;
}

// Switching a feature refreshes the BIOS status in every case, a refused switch as well.
TEST_F(Page, EverySwitchRefreshesTheBiosStatus) {
  FakeMods fake;
  open(&fake.table);
  m()->bios_offered = 1;
  m()->bios_verify_plain = count_bios_check;
  ZeltraLauncherCModFeature& f = fake.add_feature("pkg", "f", "Feature", "", true);
  fake.refuse_off = "pkg/f";
  g_bios_checks = 0;
  EXPECT_FALSE(change_mod_feature(m(), f, false));
  EXPECT_STREQ(m()->mods_status, "refused: pkg/f");
  // At least one, not exactly one: a refresh may run the check more than once.
  EXPECT_GE(g_bios_checks, 1) << "a refused switch";
  int before = g_bios_checks;
  fake.refuse_off.clear();
  // The refused call left the feature enabled in the provider, so this is again a real switch from
  // on to off.
  EXPECT_TRUE(change_mod_feature(m(), f, false));
  EXPECT_GT(g_bios_checks, before) << "a switch that went through";
}

// A binding option on the features page starts the capture from its button; a cancelled capture changes
// nothing, and Clear empties a bound value through the provider.
TEST_F(Page, BindingOptionStartsTheCaptureAndClears) {
  FakeMods fake;
  open(&fake.table);
  fake.add_feature("a", "one", "One", "", true);
  fake.add_option("a", "one", "fire", 4, "");
  auto body = [&] { draw_mod_features(m(), &h.theme); };
  h.frame(body);
  ASSERT_TRUE(has_label("(unbound)"));
  h.click_at(label_pos("(unbound)"), body);
  // The click starts the capture; the prompt is looked for in a frame drawn after it.
  h.frame(body);
  EXPECT_TRUE(lng_mod_binding_capture_active());
  EXPECT_TRUE(has_label("Press a key or mouse button (Esc cancels)"));
  lng_mod_binding_capture_cancel();  // Escape in the loop clears the record
  h.frame(body);
  h.frame(body);
  EXPECT_TRUE(has_label("(unbound)"));
  EXPECT_TRUE(fake.option_sets.empty());
  fake.options["a/one"][0].value[0] = 0;
  // Written directly into the option because the fake only records a set value and never stores
  // it.
  snprintf(fake.options["a/one"][0].value, sizeof fake.options["a/one"][0].value, "key:4");
  h.frame(body);
  EXPECT_FALSE(has_label("(unbound)"));
  h.click_at(label_pos("Clear"), body);
  // Clear sends an empty value for the option, so nothing follows the equals sign in the record.
  EXPECT_EQ(fake.option_sets, (std::vector<std::string>{"a/one/fire="}));
}

TEST_F(Page, QuickModsNameClickSwitchesAndIsInertWhileModsAreLocked) {
  FakeMods fake;
  // quick is set through the returned reference at once, before the next add_feature can move the
  // list.
  fake.add_feature("a", "one", "One").quick = 1;
  fake.add_feature("a", "two", "Two");  // not marked
  open(&fake.table);
  auto body = [&] { draw_quick_mods(m()); };
  h.frame(body);
  ASSERT_TRUE(has_label("Quick Mods"));
  // The row follows the heading: its checkbox, then the name.
  ImVec2 heading = label_pos("Quick Mods");
  const float row_y = heading.y + ImGui::GetTextLineHeightWithSpacing() + 10;
  // Skips the checkbox, a square one frame height wide, and the spacing after it, then goes 4
  // pixels into the name.
  const float name_x = heading.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x + 4;
  h.click_at(ImVec2(name_x, row_y), body);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=1"}));
  h.click_at(ImVec2(heading.x, row_y), body);  // the checkbox
  // The fake stored the first switch, so the page now sees the feature on and the checkbox asks
  // for 0.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=1", "a/one=0"}));
  m()->quit_requested = 1;  // mod changes are not allowed now
  h.click_at(ImVec2(name_x, row_y), body);
  h.click_at(ImVec2(heading.x, row_y), body);
  // Still the two calls from before the lock: neither the name nor the checkbox got through.
  EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(Page, QuickModsWithNothingMarkedDrawsOnlyTheHeading) {
  FakeMods fake;
  fake.add_feature("a", "one", "One");
  open(&fake.table);
  auto body = [&] { draw_quick_mods(m()); };
  h.frame(body);
  EXPECT_TRUE(has_label("Quick Mods"));
  ImVec2 heading = label_pos("Quick Mods");
  // Clicks where a first row would begin, so a row that was there without a visible label would
  // still be noticed.
  h.click_at(ImVec2(heading.x, heading.y + ImGui::GetTextLineHeightWithSpacing() + 2), body);
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
