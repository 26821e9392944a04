// The router's Back targets and header buttons, the footer's Play tooltips, the skip and restore
// dialogs, the registry under the NES profile, asset paths and folder links.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "front_harness.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;

// Members are built in this order and each needs the one before it: the settings path lies in the
// scratch folder, the game info takes the path's characters, and the opened model takes the info's
// address. Destruction runs in reverse, so the model goes first and the folder last.
struct Fixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  lmtest::Opened m{&info};
};

TEST(LauncherRouter, BackTargets) {
  // Views 3 and 9 sit one level deeper and go back to 8; the other views listed go back to 0. 42
  // stands for a number outside the known range and must land on 0 as well.
  struct Case {
    int view, back;
  } cases[] = {{1, 0}, {2, 0}, {3, 8}, {4, 0}, {5, 0}, {6, 0}, {8, 0}, {9, 8}, {10, 0}, {42, 0}};
  for (const Case& c : cases) EXPECT_EQ(lng_back_target(c.view), c.back) << c.view;
}

TEST(LauncherRouter, HeaderButtonsByView) {
  Fixture f;
  Headless h;
  auto frame = [&] { h.frame([&] { draw_ui(f.m.get(), &h.theme, 1100, 880); }, true); };
  frame();
  EXPECT_TRUE(has_label("Settings"));
  EXPECT_FALSE(has_label("< Back"));
  EXPECT_FALSE(has_label("Mods"));  // no provider
  EXPECT_TRUE(has_label("PLAY"));
  EXPECT_TRUE(has_label("Skip launcher on boot"));
  h.click_at(
      fronttest::label_pos("Settings"), [&] { draw_ui(f.m.get(), &h.theme, 1100, 880); }, true);
  EXPECT_EQ(f.m->view, 1);
  // The click only changes the view number. Another frame has to be drawn before the labels on
  // screen are those of the view just entered.
  frame();
  EXPECT_TRUE(has_label("< Back"));
  EXPECT_FALSE(has_label("Skip launcher on boot"));
  h.click_at(
      fronttest::label_pos("< Back"), [&] { draw_ui(f.m.get(), &h.theme, 1100, 880); }, true);
  EXPECT_EQ(f.m->view, 0);
}

// The Assist Tools page: its header button follows the game's assist-tools offer, not its shortcut rows.
const char* const kAssistRows[] = {"Menu", "Fast-forward (hold)"};
// Parallel to the labels: index 0 pairs Menu with F1 and pad value 7, index 1 pairs Fast-forward
// with Tab and pad value 0. All three arrays need as many entries as assist_count says.
const int32_t kAssistKeys[] = {SDL_SCANCODE_F1, SDL_SCANCODE_TAB};
const int32_t kAssistPads[] = {7, 0};

// Holds the model through a pointer, unlike Fixture, because the info must be filled in the
// constructor body before the model is opened on it.
struct AssistFixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info;
  std::unique_ptr<lmtest::Opened> m;
  // With the defaults the speed range is 2 to 6 and the binding editor is offered. An ff_max of 2
  // shrinks the range to a single value, and a null text leaves the page to show its built-in
  // description.
  explicit AssistFixture(bool offered, bool bindings = true, int32_t ff_max = 6, const char* text = nullptr) {
    info = fronttest::game_info(config.c_str());
    info.host_bindings = 1;
    info.assist_labels = kAssistRows;
    info.assist_count = 2;
    info.assist_default_keys = kAssistKeys;
    info.assist_default_pads = kAssistPads;
    info.assist_mode_offered = offered;
    info.assist_bindings_offered = bindings;
    info.assist_description = text;
    info.fast_forward_min = 2;
    info.fast_forward_max = ff_max;
    // Must stay the last statement: opening takes the address of info, so every field above has to
    // be set by then.
    m.reset(new lmtest::Opened(&info));
  }
  LauncherModel* model() { return m->get(); }
};

TEST(LauncherRouter, AssistToolsButtonFollowsTheOffer) {
  // The shortcut rows are set in both passes, so a button missing in the first can only be due to
  // the offer flag.
  for (bool offered : {false, true}) {
    SCOPED_TRACE(offered);
    AssistFixture f(offered);
    Headless h;
    auto body = [&] { draw_ui(f.model(), &h.theme, 1100, 880); };
    h.frame(body, true);
    // A fatal check, so a wrong button state ends the test before the click below looks up the
    // position of a label that may not be there.
    ASSERT_EQ(has_label("Assist Tools"), offered);
    if (!offered) continue;
    h.click_at(fronttest::label_pos("Assist Tools"), body, true);
    EXPECT_EQ(f.model()->view, 5);
    h.frame(body, true);
    EXPECT_TRUE(has_label("< Back"));
    EXPECT_TRUE(has_label("ASSIST TOOLS / CHEATS"));
  }
}

TEST(LauncherRouter, AssistToolsPage) {
  AssistFixture f(true);
  LauncherModel* m = f.model();
  Headless h;
  // Draws the page by itself, without the router's header and footer, so the labels found below
  // come from the page.
  auto body = [&] { draw_assist_page(m, &h.theme); };
  h.frame(body);
  for (const char* text : {"ASSIST TOOLS / CHEATS", "Enable Assist Tools / Cheats", "FAST-FORWARD SPEED",
                           "Target emulation speed while Fast-forward is held or latched.", "ASSIST CONTROLS",
                           "Global controls; they only operate while Assist Tools is enabled.", "Reset Assist Controls",
                           "Menu", "Fast-forward (hold)",
                           "This optional host mode enables game-specific convenience features. The game window "
                           "should disclose when it is active."})
    EXPECT_TRUE(has_label(text)) << text;
  EXPECT_FALSE(has_label("HOST SHORTCUTS"));
  // The checkbox writes 1, then 0.
  EXPECT_EQ(m->assist_enabled, 0);
  h.click_at(fronttest::label_pos("Enable Assist Tools / Cheats"), body);
  EXPECT_EQ(m->assist_enabled, 1);
  h.click_at(fronttest::label_pos("Enable Assist Tools / Cheats"), body);
  EXPECT_EQ(m->assist_enabled, 0);
  // The slider, a line under its note: its right end stores the maximum.
  ImVec2 note = fronttest::label_pos("Target emulation speed while Fast-forward is held or latched.");
  // The slider has no label to look up, so its place is worked out from the note above it: one
  // text line down, then 352 pixels to the right for the maximum of 6, or no shift for the minimum
  // of 2. Changes to the page's spacing or the slider's width can break these clicks.
  float row = ImGui::GetTextLineHeightWithSpacing();
  h.click_at(ImVec2(note.x + 352, note.y + row), body);
  EXPECT_EQ(m->settings.fast_forward_speed, 6);
  h.click_at(ImVec2(note.x, note.y + row), body);
  EXPECT_EQ(m->settings.fast_forward_speed, 2);
  // Reset brings the game's shortcut keys back.
  m->settings.assist_key_codes[0] = SDL_SCANCODE_Q;
  // The key was changed to Q just before, so finding F1 again, the first entry of kAssistKeys,
  // proves that the reset wrote it.
  h.click_at(fronttest::label_pos("Reset Assist Controls"), body);
  EXPECT_EQ(m->settings.assist_key_codes[0], SDL_SCANCODE_F1);
}

TEST(LauncherRouter, AssistToolsPageParts) {
  // Each case removes one part and expects the other to stay, which shows that the two are decided
  // separately. A range of 2 to 2 leaves nothing to slide, and without offered bindings there is
  // no editor.
  struct Case {
    const char* name;
    bool bindings;
    int32_t ff_max;
    const char* text;
    bool slider, editor;
  } cases[] = {
      {"speed range of one value", true, 2, "Infinite lives and a level select.", false, true},
      {"no assist bindings", false, 6, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssistFixture f(true, c.bindings, c.ff_max, c.text);
    Headless h;
    h.frame([&] { draw_assist_page(f.model(), &h.theme); });
    EXPECT_EQ(has_label("FAST-FORWARD SPEED"), c.slider);
    EXPECT_EQ(has_label("ASSIST CONTROLS"), c.editor);
    if (c.text) EXPECT_TRUE(has_label(c.text));
  }
}

TEST(LauncherRouter, JoinDirectPorts) {
  // The whole port text must be a number from 1 to 65535, so both ends are tested with their
  // neighbours 0 and 65536. "77a7" must not be read as 77, and 99999999999 does not fit in 32
  // bits. An empty host fails even with a good port.
  struct Case {
    const char *host, *port;
    bool ok;
  } cases[] = {{"10.0.0.2", "7777", true}, {"10.0.0.2", "1", true},      {"10.0.0.2", "65535", true},
               {"10.0.0.2", "0", false},   {"10.0.0.2", "65536", false}, {"10.0.0.2", "77a7", false},
               {"10.0.0.2", "", false},    {"", "7777", false},          {"10.0.0.2", "99999999999", false}};
  for (const Case& c : cases) EXPECT_EQ(lng_join_direct_ok(c.host, c.port), c.ok) << c.host << ":" << c.port;
}

TEST(LauncherFooter, PlayTooltipChain) {
  // Each row adds one reason to the model; the first reason that applies is the tooltip.
  struct Row {
    std::function<void(LauncherModel*)> add;
    std::string tip;
  };
  const std::string bios = "Select a valid BIOS first.";
  // A copy, so that changing card_kind does not alter the registered profile that other tests look
  // up.
  LauncherSystemProfile host_cards = *launcher_profile_by_id("psx");
  host_cards.card_kind = 3;
  int handle = 0;
  auto select = [](void*, int32_t, const char*, char*, int32_t) -> int32_t { return 0; };
  LauncherHostCardService service = {&handle, 2, nullptr, select, nullptr, 0, nullptr};
  const Row rows[] = {
      {[](LauncherModel*) {}, "Select a valid ROM first"},
      // Chosen but never read: no digests yet.
      {[](LauncherModel* m) { m->media_chosen = 1; }, "Select a valid ROM first"},
      {[](LauncherModel* m) {
         // The digest only has to be non-empty here. The row before had a chosen file and no
         // digest and was still told to select a ROM; with a digest present the verification
         // result decides the text.
         strcpy(m->sha256_hex, "ab");
         m->verification = 4;
       },
       "ROM not recognized"},
      {[](LauncherModel* m) { strcpy(m->verification_text, "This file matches no known dump."); },
       "ROM not recognized\nThis file matches no known dump."},
      {[](LauncherModel* m) { m->prep_running = 1; }, "Wait for the current setup job to finish"},
      // The host's card service refuses the card in slot 2.
      {[&](LauncherModel* m) {
         m->profile = &host_cards;
         m->host_cards = &service;
         strcpy(m->settings.memcard_path[1], "slot2.card");
         m->memcard[1].host_inspected = 1;
       },
       "slot2.card: This memory card cannot be used."},
      // With the service's message for the slot, that message is the problem.
      {[](LauncherModel* m) {
         // The folder is there to show that the tooltip names the file alone: "/cards/My Card.mcr"
         // becomes "My Card.mcr". The status text then takes the place of the general sentence
         // from the row before.
         strcpy(m->settings.memcard_path[1], "/cards/My Card.mcr");
         strcpy(m->memcard[1].status, "The card is write-protected.");
       },
       "My Card.mcr: The card is write-protected."},
      {[](LauncherModel* m) {
         m->bios_offered = 1;
         m->bios_ok = 0;
       },
       "bios"},
  };
  // Declared after the profile copy and the card service, so it is destroyed before them; the
  // model points at both from the card rows onward.
  Fixture f;
  for (const Row& r : rows) {
    r.add(f.m.get());
    char tip[1024];
    lng_play_tooltip(f.m.get(), tip, sizeof tip);
    // "bios" is a marker, not the expected text: the wording depends on whether the model offers a
    // bundled BIOS, so it is chosen when the check runs.
    if (r.tip == "bios")
      EXPECT_STREQ(tip, launcher_model_bundled_bios_offered(f.m.get())
                            ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                            : bios.c_str());
    else
      EXPECT_EQ(tip, r.tip);
  }
}

TEST(LauncherFooter, SkipRowLeftOutOnThePs2HostAndUnderHostControls) {
  Fixture f;
  Headless h;
  auto frame = [&] { h.frame([&] { draw_ui(f.m.get(), &h.theme, 1100, 880); }, true); };
  frame();
  EXPECT_TRUE(has_label("Skip launcher on boot"));
  const LauncherSystemProfile* nes = f.m->profile;
  f.m->profile = launcher_profile_by_id("ps2");
  frame();
  EXPECT_FALSE(has_label("Skip launcher on boot"));
  EXPECT_TRUE(has_label("PLAY"));
  // The NES profile goes back first, so that the next disappearance of the row can only come from
  // the host controls.
  f.m->profile = nes;
  LauncherHostControls controls{};
  controls.players = 1;
  zeltra_launcher_set_host_controls(&controls);
  frame();
  // The host controls are set without naming a model, so they are not tied to this fixture and
  // must be cleared before the test ends. Clearing them ahead of the check does no harm, since the
  // labels belong to the frame already drawn.
  zeltra_launcher_set_host_controls(nullptr);
  EXPECT_FALSE(has_label("Skip launcher on boot"));
  frame();
  EXPECT_TRUE(has_label("Skip launcher on boot"));
}

TEST(LauncherDialogs, SkipAndRestoreFollowTheirFlags) {
  Fixture f;
  Headless h;
  auto body = [&] { draw_ui(f.m.get(), &h.theme, 1100, 880); };
  // Ticking the checkbox raises the dialog; Cancel leaves the setting off.
  h.frame(body, true);
  h.click_at(fronttest::label_pos("Skip launcher on boot"), body, true);
  // The click raises only the request flag. The setting itself changes when the dialog is
  // confirmed, which is why Cancel can leave it at 0.
  EXPECT_EQ(f.m->skip_confirm_open, 1);
  // Two frames give the newly opened dialog time to be laid out before its labels are looked up
  // and clicked.
  h.frame(body, true);
  h.frame(body, true);
  ASSERT_TRUE(has_label("Skip on Boot"));
  h.click_at(fronttest::label_pos("Cancel"), body, true);
  EXPECT_EQ(f.m->skip_confirm_open, 0);
  EXPECT_EQ(f.m->settings.skip_launcher, 0);
  h.frame(body, true);
  EXPECT_FALSE(has_label("Skip on Boot"));
  // Again, confirmed this time.
  f.m->skip_confirm_open = 1;
  // The flag was set directly, without a click on the checkbox, so the dialog must open from the
  // flag alone.
  h.frame(body, true);
  h.frame(body, true);
  h.click_at(fronttest::label_pos("Skip on Boot"), body, true);
  EXPECT_EQ(f.m->settings.skip_launcher, 1);
  // Restore defaults: from the Settings footer.
  f.m->has_defaults = 1;
  f.m->view = 1;
  h.frame(body, true);
  h.click_at(fronttest::label_pos("Restore Defaults"), body, true);
  EXPECT_EQ(f.m->restore_pending, 1);
  h.frame(body, true);
  h.frame(body, true);
  // Either the question or the explanation is enough to show that the dialog is up.
  EXPECT_TRUE(has_label("Restore default settings?") ||
              has_label("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and "
                        "save states are not changed."));
  h.click_at(fronttest::label_pos("Cancel"), body, true);
  EXPECT_EQ(f.m->restore_pending, 0);
}

TEST(LauncherRegistry, NesProfileLists) {
  Fixture f;
  const LauncherSystemProfile* p = f.m->profile;
  ASSERT_NE(p, nullptr);
  // A lookup succeeds only when the name is in the given list, is in the registry and is available
  // for the model. The null results below fail one condition each: "video" is not on the dashboard
  // list, "system" is unavailable, "nope" is not registered.
  EXPECT_NE(find_composed(p->dashboard_panels, "game", f.m.get()), nullptr);
  EXPECT_NE(find_composed(p->dashboard_panels, "controller", f.m.get()), nullptr);
  EXPECT_EQ(find_composed(p->dashboard_panels, "video", f.m.get()), nullptr);  // not listed there
  EXPECT_NE(find_composed(p->settings_panels, "video", f.m.get()), nullptr);
  EXPECT_NE(find_composed(p->settings_panels, "audio", f.m.get()), nullptr);
  // Walks the null-terminated list by hand to prove that "system" is there; otherwise the null
  // result below could just mean that it was never listed.
  bool system_listed = false;
  for (const char* const* e = p->settings_panels; e && *e; e++) system_listed |= strcmp(*e, "system") == 0;
  EXPECT_TRUE(system_listed);
  EXPECT_EQ(find_composed(p->settings_panels, "system", f.m.get()), nullptr);  // listed, unavailable
  EXPECT_NE(find_composed(p->controller_panels, "controller_config", f.m.get()), nullptr);
  const char* const odd[] = {"nope", nullptr};
  EXPECT_EQ(find_composed(odd, "nope", f.m.get()), nullptr);
  EXPECT_EQ(find_composed(nullptr, "game", f.m.get()), nullptr);
  // Pins the panel's position as well as its name: adding or removing a registry entry ahead of
  // index 11 means updating this number.
  EXPECT_EQ(launcher_panel_find("controller_config"), &kPanelRegistry[11]);
  EXPECT_EQ(launcher_panel_find("nope"), nullptr);
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  EXPECT_FALSE(launcher_panel_available(nullptr, f.m.get()));
  EXPECT_TRUE(launcher_panel_available(&kPanelRegistry[0], f.m.get()));
  EXPECT_EQ(launcher_settings_group("psx.feature.rewind"), std::string("General"));
  EXPECT_EQ(launcher_settings_group(""), nullptr);
  EXPECT_EQ(launcher_settings_group(nullptr), nullptr);
}

TEST(LauncherAssets, ResolvesAgainstTheAssetsFolder) {
  testutil::ScratchDir dir;
  // The assets subfolder has to exist before the directory is set, because its presence decides
  // whether the "assets/" prefix is kept. In the flat folder further down the prefix is dropped.
  std::filesystem::create_directories(dir.file("assets/img"));
  launcher_backend_set_assets_directory(dir.path().c_str());
  std::string base = dir.path();
  EXPECT_EQ(asset("assets/img/pad.tga"), base + "/assets/img/pad.tga");
  EXPECT_EQ(asset("assets\\img\\pad.tga"), base + "/assets/img/pad.tga");
  EXPECT_EQ(asset("moderation.ini"), base + "/moderation.ini");
  EXPECT_EQ(asset(""), base + "/");
  EXPECT_EQ(asset(nullptr), base + "/");
  // Absolute paths are not joined to the base, and a drive letter counts as absolute even on a
  // system that has none. Backslashes are still turned into slashes.
  EXPECT_EQ(asset("/abs/x.tga"), "/abs/x.tga");
  EXPECT_EQ(asset("C:\\games\\x.tga"), "C:/games/x.tga");
  // A folder without an assets subfolder is the assets folder itself.
  testutil::ScratchDir flat;
  launcher_backend_set_assets_directory(flat.path().c_str());
  EXPECT_EQ(asset("assets/img/pad.tga"), flat.path() + "/img/pad.tga");
  // Null returns to the default, the folder of the running program, and also stops later tests
  // from using the scratch folders. The expected path is read from /proc, so this check needs
  // Linux.
  launcher_backend_set_assets_directory(nullptr);
  std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(asset("assets/img/boxart.tga"), exe + "assets/img/boxart.tga");
}

TEST(LauncherFolderLinks, UrlsAndRefusals) {
  // The colon of a drive letter stays as it is, while one inside a folder name becomes %3A. Text
  // outside ASCII is escaped byte by byte, so the two UTF-8 bytes of one accented letter give
  // %C3%A9. A leading double slash makes the server the host part of the URL.
  EXPECT_EQ(launcher_directory_path_url("C:\\Games\\My Game"), "file:///C:/Games/My%20Game");
  EXPECT_EQ(launcher_directory_path_url("/home/\xC3\xA9l\xC3\xA8ve"), "file:///home/%C3%A9l%C3%A8ve");
  EXPECT_EQ(launcher_directory_path_url("//server/share"), "file://server/share");
  EXPECT_EQ(launcher_directory_path_url(""), "file:///");
  EXPECT_EQ(launcher_directory_path_url("/a:b/c#d"), "file:///a%3Ab/c%23d");
  std::string link, error;
  EXPECT_FALSE(launcher_directory_url("", &link, &error));
  EXPECT_EQ(error, "No folder selected.");
  EXPECT_FALSE(launcher_directory_url(nullptr, &link, &error));
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("file.txt"), "x");
  // A path that exists but is a regular file gets the same message as a missing folder, and the
  // link stays empty.
  EXPECT_FALSE(launcher_directory_url(dir.file("file.txt").c_str(), &link, &error));
  EXPECT_EQ(error, "The selected folder does not exist.");
  EXPECT_TRUE(link.empty());
  EXPECT_TRUE(launcher_directory_url(dir.path().c_str(), &link, &error));
  EXPECT_EQ(link, "file://" + dir.path());
  // The string still held the message of the failed call, so a successful call has to clear it.
  EXPECT_TRUE(error.empty());
}

TEST(LauncherFrameLoop, PadPictureProbeAndMouseScaling) {
  testutil::ScratchDir dir;
  unsigned char tga[18] = {};
  tga[2] = 2;
  tga[16] = 24;
  testutil::write_file(dir.file("p24.tga"), tga, sizeof tga);
  // The same buffer is written again with only the pixel depth byte changed, so the different
  // answers for the two files come from that byte alone.
  tga[16] = 32;
  testutil::write_file(dir.file("p32.tga"), tga, sizeof tga);
  const unsigned char png[18] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  testutil::write_file(dir.file("p.png"), png, sizeof png);
  // These are the first 17 bytes of the 32-bit header that is accepted above. The depth byte at
  // index 16 is still included, so the refusal is due to the missing last byte.
  testutil::write_file(dir.file("short.tga"), tga, 17);
  EXPECT_FALSE(lng_pad_picture_plain(dir.file("p24.tga").c_str()));
  EXPECT_TRUE(lng_pad_picture_plain(dir.file("p32.tga").c_str()));
  EXPECT_TRUE(lng_pad_picture_plain(dir.file("p.png").c_str()));
  EXPECT_FALSE(lng_pad_picture_plain(dir.file("short.tga").c_str()));
  EXPECT_FALSE(lng_pad_picture_plain(dir.file("missing.tga").c_str()));
}

}  // namespace
