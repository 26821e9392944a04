// The footer and header in the modes a game info can ask for: resume mode, credits, the setup wizard's
// request, a profile that wants a verified medium, and the gamepad's first press landing on Play.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "front_harness.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;

// Member order matters, since C++ initializes members in declaration order: config takes its path
// from dir, and info is built from config's character pointer. The model is opened on info's
// address, so info is declared before m and outlives it.
struct Fixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info;
  std::unique_ptr<lmtest::Opened> m;
  // The tweak runs on info before the model is opened, so a test can alter what the game offers
  // and have the model start from it. A change made to info after construction would come too late
  // for the opening.
  explicit Fixture(const std::function<void(LauncherGameInfo&)>& tweak = nullptr)
      : info(fronttest::game_info(config.c_str())) {
    if (tweak) tweak(info);
    m.reset(new lmtest::Opened(&info));
  }
  LauncherModel* model() { return m->get(); }
  // A chosen image the game takes: Play is enabled.
  void playable() {
    // Sets the media fields directly, without choosing a file. The assertion confirms that these
    // fields are enough for a launch; on failure it returns from this helper only, and the calling
    // test carries on.
    LauncherModel* lm = model();
    lm->media_chosen = 1;
    strcpy(lm->media_path, "/roms/game.nes");
    strcpy(lm->media_size_text, "256 KB");
    ASSERT_TRUE(launcher_model_can_launch(lm));
  }
};

TEST(LauncherFooterModes, ResumeModeOffersQuitGameAndResume) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume);
    Fixture f([&](LauncherGameInfo& g) { g.resume_mode = resume; });
    Headless h;
    auto body = [&] { draw_ui(f.model(), &h.theme, 1100, 880); };
    h.frame(body, true);
    EXPECT_EQ(has_label("QUIT GAME"), resume);
    EXPECT_EQ(has_label("RESUME"), resume);
    EXPECT_EQ(has_label("PLAY"), !resume);
    // The ordinary mode has no QUIT GAME button to click, so its round ends with the label checks.
    if (!resume) continue;
    h.click_at(label_pos("QUIT GAME"), body, true);
    EXPECT_EQ(f.model()->pending_action, 2);
    // The quit request keeps its value 2 when the result is settled with false as the second
    // argument.
    EXPECT_EQ(lng_settle_result(f.model(), false), 2);
  }
}

TEST(LauncherFooterModes, CreditsButtonAndPage) {
  {
    Fixture f;
    Headless h;
    h.frame([&] { draw_ui(f.model(), &h.theme, 1100, 880); }, true);
    EXPECT_FALSE(has_label("Credits"));
    f.model()->view = 6;  // reached by the automation script's "view:credits"
    h.frame([&] { draw_ui(f.model(), &h.theme, 1100, 880); }, true);
    EXPECT_TRUE(has_label("CREDITS"));
    EXPECT_TRUE(has_label("Credits have not been supplied for this title."));
  }
  {
    Fixture empty([](LauncherGameInfo& g) { g.credits_text = ""; });
    Headless h;
    h.frame([&] { draw_ui(empty.model(), &h.theme, 1100, 880); }, true);
    EXPECT_FALSE(has_label("Credits"));
  }
  // The provider and the label array are declared before the fixture because the game info holds
  // bare pointers to them, so they must outlive the model that is opened on it.
  ZeltraLauncherCModProvider provider;
  memset(&provider, 0, sizeof provider);
  static const char* const kAssist[] = {"Infinite lives"};
  Fixture f([&](LauncherGameInfo& g) {
    g.credits_text = "Music: A. Composer";
    g.mod_provider = &provider;
    g.assist_count = 1;
    g.assist_labels = kAssist;
    g.assist_mode_offered = 1;
  });
  Headless h;
  auto body = [&] { draw_ui(f.model(), &h.theme, 1100, 880); };
  h.frame(body, true);
  ASSERT_TRUE(has_label("Credits"));
  // Four buttons in one right-aligned row of 110-wide buttons 6 apart, Credits last.
  const char* row[] = {"Settings", "Mods", "Assist Tools", "Credits"};
  // Neighbouring left edges differ by a button's width plus the gap: 110 + 6 = 116.
  for (int i = 1; i < 4; i++) EXPECT_FLOAT_EQ(label_pos(row[i]).x - label_pos(row[i - 1]).x, 116.0f) << row[i];
  ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
  ASSERT_NE(w, nullptr);
  // Left edge plus width gives the last button's right edge, which must meet the right edge of the
  // window's content region.
  EXPECT_FLOAT_EQ(label_pos("Credits").x + 110, w->ContentRegionRect.Max.x);
  h.click_at(label_pos("Credits"), body, true);
  EXPECT_EQ(f.model()->view, 6);
  // The click changes the view; this extra frame draws the page for that view before its labels
  // are read.
  h.frame(body, true);
  EXPECT_TRUE(has_label("CREDITS"));
  EXPECT_FALSE(has_label("Credits have not been supplied for this title."));
  EXPECT_TRUE(has_label("< Back"));
}

TEST(LauncherFooterModes, PlaySetsTheWizardRequestOnlyWhenTheGameOffersIt) {
  for (bool offered : {false, true}) {
    SCOPED_TRACE(offered);
    Fixture f([&](LauncherGameInfo& g) { g.setup_wizard_offered = offered; });
    f.playable();
    Headless h;
    auto body = [&] { draw_ui(f.model(), &h.theme, 1100, 880); };
    h.frame(body, true);
    // Drawing the footer must not raise the request by itself; without this check, a flag set
    // before the click would look like the click's work.
    EXPECT_EQ(f.model()->setup_wizard_requested, 0);
    h.click_at(label_pos("PLAY"), body, true);
    EXPECT_EQ(f.model()->setup_wizard_requested, offered ? 1 : 0);
    EXPECT_EQ(f.model()->pending_action, 1);
  }
}

TEST(LauncherFooterModes, VerifiedMediumTooltip) {
  // Each row pairs a profile and a verdict with the exact tooltip. The same verdict reads
  // differently depending on the requirement: for nes, verdict 3 gives "Select a verified ROM
  // first" when verification is required and "Wrong ROM" when it is not.
  struct Case {
    const char* profile;
    bool required;
    int32_t verdict;
    const char* tip;
  } cases[] = {
      {"nes", true, 0, "Select a verified ROM first"},
      {"nes", true, 3, "Select a verified ROM first"},
      {"nes", true, 4, "ROM not recognized"},
      {"nes", true, 2, "ROM not verified"},
      {"nes", false, 3, "Wrong ROM"},
      {"nes", false, 0, "ROM not recognized"},
      {"psx", true, 3, "Select a verified Disc first"},
      {"psx", true, 0, "Select a verified Disc first"},
      {"psx", true, 2, "Disc not verified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " requires " << c.required << " verdict " << c.verdict);
    Fixture f;
    // A copy is edited, so the requirement set for one row does not leak into the profile that the
    // lookup returns to later rows or tests.
    LauncherSystemProfile profile = *launcher_profile_by_id(c.profile);
    profile.requires_verification = c.required;
    LauncherModel* m = f.model();
    m->profile = &profile;
    m->media_noun = profile.media_noun;
    m->media_chosen = 1;
    strcpy(m->sha256_hex, "ab");
    m->verification = c.verdict;
    // The verdict goes into both the general field and the disc's own, so one table can drive the
    // nes and psx rows alike.
    m->disc_verification.state = c.verdict;
    char tip[1024];
    lng_play_tooltip(m, tip, sizeof tip);
    EXPECT_STREQ(tip, c.tip);
  }
}

// Gamepad navigation in the headless harness: the pad is a nav input held for one frame.
struct PadNav {
  Fixture f;
  Headless h;
  PadNav() {
    f.playable();
    ImGuiIO& io = ImGui::GetIO();
    // ImGui takes gamepad navigation input only when the config flag enables it and the backend
    // flag reports a pad, so both are set.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  }
  void frame() {
    h.frame([&] { draw_ui(f.model(), &h.theme, 1100, 880); }, true);
  }
  // Holds the input for one frame and then releases it, so the next call counts as a new press.
  // The three further frames let ImGui finish the move, because a navigation request is resolved
  // in a later frame than the one that raised it.
  void press(ImGuiNavInput n) {
    ImGuiIO& io = ImGui::GetIO();
    io.NavInputs[n] = 1.0f;
    frame();
    io.NavInputs[n] = 0.0f;
    for (int i = 0; i < 3; i++) frame();
  }
  // Widget ids are hashed with the window's id as seed, so the lookup goes through the window. It
  // returns 0 before the window exists; tests rule that out first, as 0 would also equal an empty
  // nav id.
  ImGuiID play_id() {
    ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
    return w ? w->GetID("##play") : 0;
  }
  ImGuiID nav_id() { return ImGui::GetCurrentContext()->NavId; }
};

TEST(LauncherPadFocus, PlayHasTheDefaultFocus) {
  PadNav n;
  for (int i = 0; i < 3; i++) n.frame();
  ASSERT_NE(n.play_id(), 0u);
  EXPECT_EQ(n.nav_id(), n.play_id());
}

TEST(LauncherPadFocus, FirstPressLandsOnPlayAndTheNextMovesOn) {
  // Down, right and stick up show that the landing depends neither on the direction nor on whether
  // the pad or the stick was used.
  const ImGuiNavInput first_presses[] = {ImGuiNavInput_DpadDown, ImGuiNavInput_DpadRight, ImGuiNavInput_LStickUp};
  for (ImGuiNavInput first : first_presses) {
    SCOPED_TRACE(first);
    // A new harness for each direction, so that its press really is the first.
    PadNav n;
    for (int i = 0; i < 3; i++) n.frame();
    ASSERT_NE(n.play_id(), 0u);
    n.press(first);
    EXPECT_EQ(n.nav_id(), n.play_id());
    EXPECT_FALSE(ImGui::GetCurrentContext()->NavDisableHighlight);
    // From Play, a press navigates like any other: left reaches the checkbox row beside it.
    n.press(ImGuiNavInput_DpadLeft);
    EXPECT_NE(n.nav_id(), n.play_id());
    // An id of 0 would also differ from Play's, so this rules out that the focus was simply lost.
    EXPECT_NE(n.nav_id(), 0u);
    n.press(ImGuiNavInput_DpadUp);
    EXPECT_NE(n.nav_id(), n.play_id()) << "a later press must not jump back";
  }
}

TEST(LauncherPadFocus, AfterTheMouseTheNextPressJumpsAgain) {
  PadNav n;
  for (int i = 0; i < 3; i++) n.frame();
  n.press(ImGuiNavInput_DpadDown);
  n.press(ImGuiNavInput_DpadLeft);
  // The first press landed on Play and the second left it. Had the cursor stayed there, the final
  // check would pass without any jump.
  ASSERT_NE(n.nav_id(), n.play_id());
  // A click on the header's Settings button hides the cursor; the view changes, so go back first.
  n.h.click_at(
      label_pos("Settings"), [&] { draw_ui(n.f.model(), &n.h.theme, 1100, 880); }, true);
  ASSERT_EQ(n.f.model()->view, 1);
  launcher_model_set_view(n.f.model(), 0);
  n.frame();
  // The hidden highlight is the state the next press depends on, so it is confirmed before
  // pressing.
  EXPECT_TRUE(ImGui::GetCurrentContext()->NavDisableHighlight);
  n.press(ImGuiNavInput_DpadUp);
  EXPECT_EQ(n.nav_id(), n.play_id());
}

TEST(LauncherPadFocus, KeyboardArrowsDoNotJump) {
  PadNav n;
  for (int i = 0; i < 3; i++) n.frame();
  // Play holds the default focus; the pad moves the cursor off it, then the cursor is hidden as a
  // mouse move hides it, so the next gamepad press would jump.
  n.press(ImGuiNavInput_DpadDown);
  n.press(ImGuiNavInput_DpadLeft);
  ImGuiID away = n.nav_id();
  ASSERT_NE(away, n.play_id());
  ImGui::GetCurrentContext()->NavDisableHighlight = true;
  // The keyboard's arrows are no gamepad keys.
  ImGuiIO& io = ImGui::GetIO();
  // KeysDown is indexed by the backend's own key codes, and KeyMap translates ImGui's arrow key
  // into that index.
  io.KeysDown[io.KeyMap[ImGuiKey_DownArrow]] = true;
  n.frame();
  io.KeysDown[io.KeyMap[ImGuiKey_DownArrow]] = false;
  for (int i = 0; i < 3; i++) n.frame();
  // Comparing with the remembered id catches both a jump to Play and a move to some other widget.
  EXPECT_EQ(n.nav_id(), away);
}

}  // namespace
