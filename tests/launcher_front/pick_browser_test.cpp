// The pick service through its native seam, and the built-in browser's listing, filters and buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "front_harness.h"
#include "launcher/pages/lng_pick.h"
#include "launcher/shell/launcher_pickers.h"

namespace {

// Stands in for the desktop's file dialogs. The signatures carry no user pointer, so all state is
// static and shared by the tests; each one sets result itself. A result of 1 writes a fixed path
// into out, and any other value leaves out untouched.
struct Native {
  static int result;
  static int calls;
  static std::vector<std::string> seen_patterns;
  static std::string seen_title;
  static int32_t available() { return 1; }
  // Copies the title and patterns into strings, because the pointers belong to the caller and the
  // checks run after it has returned. A null title is recorded as empty. A null entry among the
  // patterns could not be turned into a string, so nulls have to be dropped before this call.
  static int32_t pick(const char* title, const char* const* patterns, int32_t count, const char*, char* out,
                      size_t size) {
    calls++;
    seen_title = title ? title : "";
    seen_patterns.assign(patterns, patterns + count);
    if (result == 1) snprintf(out, size, "/picked/game.nes");
    return result;
  }
  static int32_t folder(const char*, const char*, char* out, size_t size) {
    calls++;
    if (result == 1) snprintf(out, size, "/picked");
    return result;
  }
};
int Native::result, Native::calls;
std::vector<std::string> Native::seen_patterns;
std::string Native::seen_title;
// Filled by position. The second and third slots share one function, so the recorded state does
// not show which of the two was called.
const LngNativePickOps kNative = {Native::available, Native::pick, Native::pick, Native::folder};

// Counts nulls apart from paths, since null is how a cancel reaches a pick callback. The callback
// captures this, so a Calls object must outlive its request: the tests finish or close the browser
// before the object goes out of scope.
struct Calls {
  std::vector<std::string> paths;
  int nulls = 0;
  std::function<void(const char*)> callback() {
    return [this](const char* p) {
      if (p)
        paths.push_back(p);
      else
        nulls++;
    };
  }
};

// The native answer decides the way: 1 reports the path, 0 reports one null, and anything else
// counts as a failed dialog and hands the request on.
TEST(LauncherPickService, NativeAnswersAndTheFallback) {
  lng_set_native_pick_ops(&kNative);
  g_native_picker_failed = false;
  // The 7 shows that failure is not tied to -1. The order matters too: the failed flag is not
  // reset between rounds, so 0 has to come before -1 for its EXPECT_FALSE to hold. Round 7 then
  // still expects one native call, which means that a set flag does not bypass the seam.
  for (int r : {1, 0, -1, 7}) {
    Native::result = r;
    Native::calls = 0;
    // g_picker is global, so each round starts by closing whatever an earlier test left open;
    // otherwise the checks on open would not speak about this request.
    builtin_picker_finish(nullptr);
    Calls c;
    ui_pick_file(nullptr, "Select ROM", {"*.nes", "*.zip"}, "NES ROM (.nes)", c.callback());
    EXPECT_EQ(Native::calls, 1);
    EXPECT_EQ(Native::seen_title, "Select ROM");
    EXPECT_EQ(Native::seen_patterns, (std::vector<std::string>{"*.nes", "*.zip"}));
    if (r == 1) {
      EXPECT_EQ(c.paths, std::vector<std::string>{"/picked/game.nes"});
      EXPECT_EQ(c.nulls, 0);
      EXPECT_FALSE(g_picker.open);
    } else if (r == 0) {
      EXPECT_TRUE(c.paths.empty());
      EXPECT_EQ(c.nulls, 1);
      EXPECT_FALSE(g_picker.open);
      EXPECT_FALSE(g_native_picker_failed);
    } else {
      // The same request goes to the built-in browser; nothing is called yet.
      EXPECT_TRUE(g_picker.open);
      EXPECT_STREQ(g_picker.title, "Select ROM");
      EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.nes", "*.zip"}));
      // The label is kept as given, with its own "(.nes)", and the list made from the patterns is
      // appended to it, so .nes appears twice.
      EXPECT_EQ(g_picker.filter_text, "NES ROM (.nes) (.nes, .zip)");
      EXPECT_TRUE(c.paths.empty());
      EXPECT_EQ(c.nulls, 0);
      EXPECT_TRUE(g_native_picker_failed);
      // Finishing with null reaches c, which proves that the callback travelled with the request
      // into the built-in browser.
      builtin_picker_finish(nullptr);
      EXPECT_EQ(c.nulls, 1);
    }
  }
  lng_set_native_pick_ops(nullptr);
  g_native_picker_failed = false;
}

// The desktop dialog answers a path longer than the pick buffer: nothing is reported as chosen, and the
// same request opens in the built-in browser.
TEST(LauncherPickService, OverLongNativeAnswerOpensTheBuiltInBrowser) {
  testutil::ScratchDir dir;
  std::string stub = dir.file("zenity");
  // printf pads the 0 to 700 digits, so the answer is 1 + 700 + 9 = 710 characters long. The
  // script still exits with success, so only the length can make the answer unusable.
  testutil::write_file(stub, "#!/bin/sh\nprintf '/%0700d/game.nes\\n' 0\n");
  chmod(stub.c_str(), 0755);
  // The second helper path names a file that is never created, so only the stub can answer and no
  // real dialog opens during the test.
  launcher_picker_set_helpers(stub.c_str(), dir.file("no-kdialog").c_str());
  lng_set_native_pick_ops(nullptr);
  g_native_picker_failed = false;
  // Open, save and folder requests each have to keep their kind and title on the way to the
  // browser.
  for (int kind : {0, 1, 2}) {
    Calls c;
    PickRequest r;
    r.kind = kind;
    r.title = "Select ROM";
    r.on_pick = c.callback();
    ui_pick(nullptr, std::move(r));
    EXPECT_TRUE(g_picker.open) << kind;
    EXPECT_EQ(g_picker.kind, kind);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_TRUE(c.paths.empty());
    EXPECT_EQ(c.nulls, 0);
    EXPECT_TRUE(g_native_picker_failed);
    builtin_picker_finish(nullptr);
    EXPECT_EQ(c.nulls, 1);
    // Cleared so that the check in the next round proves a new failure and not this one.
    g_native_picker_failed = false;
  }
  // The stub lives in dir, which ends with this test, so its path must not stay set for later
  // tests.
  launcher_picker_set_helpers(nullptr, nullptr);
}

// The hint is taken from the environment at each call and used only if it names an existing file.
// Null titles and null patterns are also covered here.
TEST(LauncherPickService, RomRequestStartsAtTheHint) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("hint.nes"), "x");
  // The null in the middle is skipped and does not end the list: a count of 3 gives the two
  // patterns "*.nes" and "*.zip".
  const char* pats[3] = {"*.nes", nullptr, "*.zip"};
  setenv("ZELTRA_DISC_HINT", dir.file("hint.nes").c_str(), 1);
  PickRequest r = rom_pick_request(nullptr, nullptr, pats, 3, "NES ROM (.nes)", false);
  EXPECT_EQ(r.title, "Select game file");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.nes", "*.zip"}));
  EXPECT_EQ(r.start_path, dir.file("hint.nes"));
  setenv("ZELTRA_DISC_HINT", dir.path().c_str(), 1);  // a folder is ignored
  EXPECT_EQ(rom_pick_request(nullptr, "", pats, 3, nullptr, false).start_path, "");
  setenv("ZELTRA_DISC_HINT", dir.file("missing.nes").c_str(), 1);
  EXPECT_EQ(rom_pick_request(nullptr, "T", pats, 0, nullptr, false).start_path, "");
  // Removed before the next request, whose start path is set by hand, so that later requests do
  // not pick up the hint.
  unsetenv("ZELTRA_DISC_HINT");
  // The browser opens in the hinted file's folder with the file selected.
  PickRequest open = rom_pick_request(nullptr, "T", pats, 1, nullptr, false);
  open.start_path = dir.file("hint.nes");
  open_builtin_picker(nullptr, std::move(open));
  EXPECT_STREQ(g_picker.folder, dir.path().c_str());
  EXPECT_STREQ(g_picker.selected, dir.file("hint.nes").c_str());
  builtin_picker_finish(nullptr);
}

// The BIOS request: the game info's BIOS patterns and label, else "*.bin" / "*.rom"; it starts at the BIOS
// chosen so far, and the chosen file goes to the model's BIOS path.
TEST(LauncherPickService, BiosRequestUsesTheProfilesPatterns) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  // With a count of 4 the null at index 1 is skipped and three patterns remain in their order;
  // with a count of 1 only "*.rom" is read.
  const char* bios_pats[] = {"*.rom", nullptr, "*.bin", "*.*"};
  struct Case {
    const char* const* patterns;
    int32_t count;
    const char* label;
    std::vector<std::string> want;
    const char* want_label;
  } const kCases[] = {
      {nullptr, 0, nullptr, {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
      {bios_pats, 0, "FDS", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
      {bios_pats, 4, "Famicom Disk System BIOS", {"*.rom", "*.bin", "*.*"}, "Famicom Disk System BIOS"},
      {bios_pats, 1, nullptr, {"*.rom"}, "BIOS image"},
  };
  // With no patterns the defaults replace the label as well, so "FDS" is dropped in the second
  // case. In the last case patterns are given without a label, and the plain "BIOS image" is used,
  // without the extensions that belong to the default patterns.
  for (const Case& c : kCases) {
    info.bios_patterns = c.patterns;
    info.bios_pattern_count = c.count;
    info.bios_label = c.label;
    lmtest::Opened m{&info};
    PickRequest r = bios_pick_request(m.get(), nullptr, true);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.title, "Select BIOS file");
    EXPECT_EQ(r.patterns, c.want);
    EXPECT_EQ(r.filter_label, c.want_label);
    EXPECT_EQ(r.start_path, "");
    EXPECT_EQ(r.embedded, 1);
  }
  lmtest::Opened m{&info};
  snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/bios/disksys.rom");
  // The chosen path becomes the start as it stands; this test creates no such file. The ROM hint
  // differs, as it is dropped when its file is missing.
  EXPECT_EQ(bios_pick_request(m.get(), "Select FDS BIOS", false).start_path, "/bios/disksys.rom");
  EXPECT_EQ(bios_pick_request(m.get(), "Select FDS BIOS", false).title, "Select FDS BIOS");

  // Through the native seam: a cancel leaves the BIOS path alone, a pick reaches the model.
  lng_set_native_pick_ops(&kNative);
  Native::result = 0;
  // An empty title falls back to the default just as a null one does.
  request_bios_picker(m.get(), "", false);
  EXPECT_EQ(Native::seen_title, "Select BIOS file");
  EXPECT_STREQ(m->settings.bios_path, "/bios/disksys.rom");
  lng_set_native_pick_ops(nullptr);
}

// Both callbacks are made before either is used, so each must carry its own slot and cannot rely
// on a shared "current" one. Slots count from 0 while the records number from 1: slot 2 is "Disc
// 3".
TEST(LauncherPickService, DiscSlotCallbackKeepsItsSlot) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  LauncherDiscRecord discs[] = {{1, "Disc 1", "/g/d1.cue"}, {2, "Disc 2", "/g/d2.cue"}, {3, "Disc 3", "/g/d3.cue"}};
  info.discs = discs;
  info.disc_count = 3;
  lmtest::Opened m{&info};
  auto third = disc_slot_pick_callback(m.get(), 2);
  auto first = disc_slot_pick_callback(m.get(), 0);
  third(nullptr);  // a cancel changes nothing
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), "/g/d3.cue");
  third("/elsewhere/third.cue");
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), "/elsewhere/third.cue");
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 0), "/g/d1.cue");
  first("/elsewhere/first.cue");
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 0), "/elsewhere/first.cue");
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), "/elsewhere/third.cue");
}

// The text lists extensions without the star. "*.bin" and "*.BIN" differ only in case and appear
// once, a full name such as hires.txt stays whole, and an empty pattern adds nothing. A bare "*"
// beside others adds the note on other filenames; without any real pattern the text is "Any file".
TEST(LauncherBrowser, FilterTexts) {
  struct Case {
    std::vector<std::string> patterns;
    const char* label;
    const char* want;
  } cases[] = {
      {{"*.nes", "*"}, "", ".nes (other filenames also shown)"},
      {{"*.bin", "*.BIN"}, "BIOS image", "BIOS image (.bin)"},
      {{}, "", "Any file"},
      {{"*", ""}, "", "Any file"},
      {{"hires.txt", "*.zip"}, "", "hires.txt, .zip"},
  };
  for (const Case& c : cases) {
    PickRequest r;
    r.patterns = c.patterns;
    r.filter_label = c.label;
    open_builtin_picker(nullptr, std::move(r));
    // The text is ready as soon as the browser opens, so no frame has to be drawn.
    EXPECT_EQ(g_picker.filter_text, c.want);
    builtin_picker_finish(nullptr);
  }
}

// The patterns filter files but not folders, and they match without regard to case: b.NES passes
// "*.nes" while readme.txt is left out.
TEST(LauncherBrowser, FoldersFirstThenNamesWithoutCase) {
  testutil::ScratchDir dir;
  for (const char* d : {"zeta", "Alpha", "beta"}) std::filesystem::create_directory(dir.file(d));
  for (const char* f : {"b.NES", "a.nes", "readme.txt", "ab.nes"}) testutil::write_file(dir.file(f), "x");
  PickRequest r;
  r.patterns = {"*.nes"};
  // The listing call takes no patterns; it uses those of the open request, so the browser must be
  // opened first.
  open_builtin_picker(nullptr, std::move(r));
  bool opened = false;
  std::vector<PickerEntry> list = builtin_picker_list(dir.path().c_str(), 0, &opened);
  ASSERT_TRUE(opened);
  std::vector<std::string> names;
  // The slash marks folder entries, so one comparison checks the names, their order and the folder
  // flag.
  for (auto& e : list) names.push_back(std::filesystem::path(e.path).filename().string() + (e.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha/", "beta/", "zeta/", "a.nes", "ab.nes", "b.NES"}));
  // Kind 2 asks for folders, so the three files drop out and 3 entries remain of 6.
  list = builtin_picker_list(dir.path().c_str(), 2, &opened);
  EXPECT_EQ(list.size(), 3u);
  // The opened flag tells a folder that cannot be read from one that is merely empty, since both
  // give an empty list.
  list = builtin_picker_list(dir.file("nowhere").c_str(), 0, &opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(list.empty());
  builtin_picker_finish(nullptr);
}

TEST(LauncherBrowser, SaveNeedsASecondPressToOverwrite) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("slot.sav"), "old");
  Calls c;
  PickRequest r;
  r.kind = 1;
  r.start_path = dir.path();
  r.on_pick = c.callback();
  open_builtin_picker(nullptr, std::move(r));
  fronttest::Headless h;
  auto body = [&] { draw_builtin_rom_picker_contents(nullptr, &h.theme, false); };
  h.frame(body);
  EXPECT_TRUE(fronttest::has_label("Save here"));
  // A bare name stands for a file in the current folder. Since slot.sav exists there, the first
  // confirm only sets the message and arms the overwrite.
  snprintf(g_picker.selected, sizeof g_picker.selected, "slot.sav");
  builtin_picker_confirm();
  EXPECT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");
  // The button text changes when the browser is next drawn, so a frame is needed before its label
  // can be looked up and clicked.
  h.frame(body);
  ASSERT_TRUE(fronttest::has_label("Overwrite"));
  h.click_at(fronttest::label_pos("Overwrite"), body);
  EXPECT_FALSE(g_picker.open);
  EXPECT_EQ(c.paths, std::vector<std::string>{dir.file("slot.sav")});
  // A new name is joined to the folder and taken at once.
  Calls d;
  PickRequest s;
  s.kind = 1;
  s.start_path = dir.path();
  s.on_pick = d.callback();
  open_builtin_picker(nullptr, std::move(s));
  snprintf(g_picker.selected, sizeof g_picker.selected, "new.sav");
  builtin_picker_confirm();
  EXPECT_EQ(d.paths, std::vector<std::string>{dir.file("new.sav")});
}

// The overwrite confirmation of a save ends whenever the target changes: another file clicked, a folder
// entered, Up or Home. After another file is clicked, one press never returns it unwarned.
TEST(LauncherBrowser, OverwriteConfirmationEndsWhenTheTargetChanges) {
  testutil::ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  testutil::write_file(dir.file("a.sav"), "a");
  testutil::write_file(dir.file("b.sav"), "b");
  // Copied into a string because setenv may invalidate the pointer from getenv; a null cannot
  // initialise a string and becomes an empty one.
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  // Points Home at sub, so that pressing it really leaves the folder shown.
  setenv("HOME", dir.file("sub").c_str(), 1);
  fronttest::Headless h;
  auto body = [&] { draw_builtin_rom_picker_contents(nullptr, &h.theme, false); };
  enum Action { kOtherFile, kEnterFolder, kUp, kHome };
  for (Action action : {kOtherFile, kEnterFolder, kUp, kHome}) {
    SCOPED_TRACE(action);
    Calls c;
    PickRequest r;
    r.kind = 1;
    // Up starts in sub so that it leads to dir, the parent. The armed file is given by its full
    // path and is therefore the same in either folder.
    r.start_path = action == kUp ? dir.file("sub") : dir.path();
    r.on_pick = c.callback();
    open_builtin_picker(nullptr, std::move(r));
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", dir.file("a.sav").c_str());
    builtin_picker_confirm();
    ASSERT_EQ(g_picker.confirm_overwrite, 1);
    h.frame(body);
    ASSERT_TRUE(fronttest::has_label("Overwrite"));
    // Rows: the folder first ("[Folder] " is drawn where its row starts), then a.sav and b.sav.
    ImVec2 folder_row = fronttest::label_pos("[Folder] ");
    // The folder is row 0, a.sav row 1 and b.sav row 2, hence two line heights down. For Up the
    // browser stands in the empty sub, and neither row position is used.
    ImVec2 other_row(folder_row.x, folder_row.y + 2 * ImGui::GetTextLineHeightWithSpacing());
    ImVec2 at = action == kOtherFile     ? other_row
                : action == kEnterFolder ? folder_row
                : action == kUp          ? fronttest::label_pos("Up")
                                         : fronttest::label_pos("Home");
    if (action == kUp) ASSERT_TRUE(fronttest::has_label("Up"));
    h.click_at(at, body);
    EXPECT_EQ(g_picker.confirm_overwrite, 0);
    EXPECT_TRUE(fronttest::has_label("Save here"));
    if (action == kOtherFile) {
      EXPECT_STREQ(g_picker.selected, dir.file("b.sav").c_str());
      // The arming belonged to a.sav, so this press on b.sav must warn again and return nothing.
      builtin_picker_confirm();
      EXPECT_TRUE(g_picker.open);
      EXPECT_TRUE(c.paths.empty());
      EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");
    }
    builtin_picker_finish(nullptr);
  }
  setenv("HOME", old_home.c_str(), 1);
}

// Up on a folder text that ends in "/" goes to the parent at once; a start file given by a relative path
// is selected by its full path, the path of its listed row.
TEST(LauncherBrowser, UpOnATrailingSlashAndARelativeStartFile) {
  testutil::ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  testutil::write_file(dir.file("game.nes"), "x");
  fronttest::Headless h;
  auto body = [&] { draw_builtin_rom_picker_contents(nullptr, &h.theme, false); };
  PickRequest r;
  open_builtin_picker(nullptr, std::move(r));
  // Written straight into the state, as typed text would be. The parent of a path ending in a
  // slash is, taken literally, the same folder without the slash, which would cost a second press.
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s/", dir.file("sub").c_str());
  h.frame(body);
  h.click_at(fronttest::label_pos("Up"), body);
  EXPECT_STREQ(g_picker.folder, dir.path().c_str());
  builtin_picker_finish(nullptr);

  char cwd[1024];
  // The working directory belongs to the whole process, so it is saved here and put back right
  // after the request opens. The checks then run from elsewhere and pass only if the relative name
  // was already made full.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PickRequest rel;
  rel.patterns = {"*.nes"};
  rel.start_path = "game.nes";
  open_builtin_picker(nullptr, std::move(rel));
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_STREQ(g_picker.folder, dir.path().c_str());
  bool opened = false;
  std::vector<PickerEntry> rows = builtin_picker_list(g_picker.folder, 0, &opened);
  // Folders come first, so row 0 is sub and row 1 is game.nes.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].path, g_picker.selected);
  builtin_picker_finish(nullptr);
}

// A confirm that finishes closes the browser's popup before the callback runs, as Cancel does: the
// callback may open the next request, whose popup must not be the one closed.
TEST(LauncherBrowser, ConfirmClosesThePopupBeforeTheCallback) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("game.nes"), "x");
  fronttest::Headless h;
  // Opens the popup only when the browser is open and the popup is not, as a page hosting the
  // browser would; opening it in every frame would restart it.
  auto body = [&] {
    if (g_picker.open && !ImGui::IsPopupOpen("##picker")) ImGui::OpenPopup("##picker");
    if (ImGui::BeginPopupModal("##picker", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      draw_builtin_rom_picker_contents(nullptr, &h.theme, true);
      ImGui::EndPopup();
    }
  };
  struct Case {
    int32_t kind;
    const char* button;
  };
  for (const Case& k :
       {Case{0, "Use selected file"}, Case{1, "Save here"}, Case{2, "Use this folder"}, Case{0, "Cancel"}}) {
    SCOPED_TRACE(k.button);
    // Stays at -1 if the callback never runs, so the expected 0 proves both the call and an empty
    // popup stack.
    int open_at_call = -1;
    PickRequest r;
    r.kind = k.kind;
    r.start_path = k.kind == 2 ? dir.path() : dir.file("game.nes");
    r.on_pick = [&](const char*) { open_at_call = ImGui::GetCurrentContext()->OpenPopupStack.Size; };
    open_builtin_picker(nullptr, std::move(r));
    // game.nes exists and would bring up the overwrite warning, so the save case uses a new name
    // that one click accepts.
    if (k.kind == 1) snprintf(g_picker.selected, sizeof g_picker.selected, "new.sav");
    // The first frame opens the popup, and ImGui needs another to settle the size of an
    // auto-resized window; label positions are read after that.
    h.frame(body);
    h.frame(body);
    ASSERT_TRUE(fronttest::has_label(k.button));
    h.click_at(fronttest::label_pos(k.button), body);
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(open_at_call, 0);
  }
}

TEST(LauncherBrowser, OpenRulesAndCancel) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("game.NES"), "x");
  testutil::write_file(dir.file("notes.txt"), "x");
  Calls c;
  PickRequest r;
  r.patterns = {"*.nes"};
  r.start_path = dir.path();
  r.on_pick = c.callback();
  open_builtin_picker(nullptr, std::move(r));
  // The file exists but does not match "*.nes", so existence alone is not enough for an open
  // request. game.NES later passes because case is ignored.
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", dir.file("notes.txt").c_str());
  builtin_picker_confirm();
  EXPECT_STREQ(g_picker.message, "Select an existing file matching: .nes");
  fronttest::Headless h;
  auto body = [&] { draw_builtin_rom_picker_contents(nullptr, &h.theme, false); };
  h.frame(body);
  // A click on the listed file selects it; the confirm button then finishes with it.
  h.click_at(fronttest::label_pos("Use selected file"), body);
  EXPECT_TRUE(g_picker.open);
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", dir.file("game.NES").c_str());
  h.frame(body);
  h.click_at(fronttest::label_pos("Use selected file"), body);
  EXPECT_EQ(c.paths, std::vector<std::string>{dir.file("game.NES")});
  // Cancel: one null, the state closed before the call.
  bool closed_at_call = false;
  int nulls = 0;
  PickRequest k;
  k.on_pick = [&](const char* p) {
    // Read inside the callback, since after the click the browser would look closed in either
    // order.
    closed_at_call = !g_picker.open;
    nulls += p == nullptr;
  };
  open_builtin_picker(nullptr, std::move(k));
  h.frame(body);
  h.click_at(fronttest::label_pos("Cancel"), body);
  EXPECT_EQ(nulls, 1);
  EXPECT_TRUE(closed_at_call);
  // The request had no title, so the default was used, and it can still be read after the browser
  // has closed.
  EXPECT_STREQ(g_picker.title, "Select file");
  // Folder kind.
  std::string got;
  PickRequest f;
  f.kind = 2;
  f.start_path = dir.path();
  // A null becomes a visible text, so a cancel cannot be mistaken for an empty path.
  f.on_pick = [&](const char* p) { got = p ? p : "(null)"; };
  open_builtin_picker(nullptr, std::move(f));
  // A folder request returns the folder being shown and not the selected entry, so this field is
  // what the confirm checks. The folder "gone" was never created.
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.file("gone").c_str());
  builtin_picker_confirm();
  EXPECT_STREQ(g_picker.message, "Open an existing folder first.");
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.path().c_str());
  builtin_picker_confirm();
  EXPECT_EQ(got, dir.path());
}

}  // namespace
