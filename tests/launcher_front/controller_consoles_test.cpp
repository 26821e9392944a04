// The controller page under other consoles' profiles: keyboard profiles on a temporary folder, the
// PlayStation tables, the named-pad rows, and the pak, mouse, motion and fast-forward blocks. The
// binding stores are the real ones over files in a scratch folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "front_harness.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/kb_adapter.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher/pages/lng_controller_extra.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;
namespace fs = std::filesystem;

const LauncherPadButton kPsxButtons[24] = {
    {"Up", 0},       {"Down", 1},      {"Left", 2},   {"Right", 3},    {"Triangle", 4}, {"Circle", 5},
    {"Cross", 6},    {"Square", 7},    {"L1", 8},     {"L2", 9},       {"R1", 10},      {"R2", 11},
    {"L3", 12},      {"R3", 13},       {"Start", 14}, {"Select", 15},  {"LS Up", 16},   {"LS Down", 17},
    {"LS Left", 18}, {"LS Right", 19}, {"RS Up", 20}, {"RS Down", 21}, {"RS Left", 22}, {"RS Right", 23}};

std::string read_all(const fs::path& dir) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

// Where a label was drawn last (the PlayStation tables measure every label before drawing it, and a
// dialog's button comes after the row's).
ImVec2 last_pos(const char* label) {
  ImVec2 at(-1, -1);
  for (const fronttest::Label& l : fronttest::labels())
    if (l.text == label) at = l.pos;
  return at;
}

struct Consoles : ::testing::Test {
  Headless h;
  testutil::ScratchDir dir;
  LauncherSystemProfile profile{};
  LauncherGameInfo g = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  LauncherPadInfo pad{};

  std::string old_cwd = fs::current_path().string();

  void SetUp() override {
    // The generic keyboard store of the other profiles lives in the working folder.
    fs::current_path(dir.path());
    setenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR", dir.file("profiles").c_str(), 1);
    forget();
    pad.instance_id = 3;
    snprintf(pad.name, sizeof pad.name, "%s", "Test Pad");
    snprintf(pad.guid, sizeof pad.guid, "%s", "030000005e0400008e02000010010000");
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    unsetenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR");
    lng_set_connected_pads(nullptr, 0);
    forget();
  }
  void forget() {
    kb_profiles_forget();
    zui_psx_binds_forget();
    zui_n64_binds_forget();
    zui_nes_binds_forget();
  }
  // A model of the console with a 24-action table (the PlayStation names) and its stores on files.
  void open(const char* id, bool table = false, bool hidden = false) {
    profile = *launcher_profile_by_id(id);
    profile.pad_buttons = kPsxButtons;
    profile.pad_button_count = strcmp(id, "n64") == 0 ? 18 : strcmp(id, "snes") == 0 ? 12 : 24;
    profile.bindings_table = table ? 1 : 0;
    profile.bindings_hidden = hidden ? 1 : 0;
    g.host_bindings = 0;
    model.reset(new lmtest::Model(&g));
    m = model->get();
    m->profile = &profile;
    launcher_binds_load(m, dir.file("config.ini").c_str(), dir.file("keybinds.ini").c_str());
  }
  void use_keyboard() { launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr); }
  void use_pad() {
    lng_set_connected_pads(&pad, 1);
    launcher_model_set_source(m, 0, 2, pad.instance_id, pad.name, pad.guid);
  }
  std::function<void()> page() {
    return [this] { draw_controller_config_view(m, &h.theme); };
  }
  void settle() {
    h.frame(page());
    h.frame(page());  // content-sized regions take their height from the frame before
  }
  void click(const char* label) {
    ImVec2 at = last_pos(label);
    ASSERT_GE(at.x, 0) << label;
    h.click_at(at, page());
    h.frame(page());
  }
  void press_key(ImGuiKey key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[300 + key] = true;
    h.frame(page());
    io.KeysDown[300 + key] = false;
    h.frame(page());
  }
  void type(const char* text) {
    for (const char* c = text; *c; c++) ImGui::GetIO().AddInputCharacter(*c);
    h.frame(page());
  }
  void erase(int n) {
    for (int i = 0; i < n; i++) press_key(ImGuiKey_Backspace);
  }
  int32_t psx_key(int32_t action, int32_t slot) {
    return zui_psx_binds_get_slot(dir.file("keybinds.ini").c_str(), 0, action, slot);
  }
};

// ---- Keyboard profiles

TEST(KbProfileNotes, EveryResultHasItsText) {
  struct Case {
    int32_t result;
    const char* text;
  };
  const Case cases[] = {{0, "Profile saved: Wasd"},
                        {1, "Not a profile name."},
                        {2, "Default is built in. It cannot be replaced, renamed or deleted."},
                        {3, "A profile of that name exists."},
                        {4, "That profile is no longer in the folder."},
                        {5, "That file holds no keys; keys unchanged."},
                        {6, "The profile could not be read or written."},
                        {-1, "The profile could not be read or written."}};
  for (const Case& c : cases) EXPECT_STREQ(kb_profile_note(c.result, "Profile saved", "Wasd"), c.text) << c.result;
}

TEST_F(Consoles, KeyboardProfileSaveLoadRenameDelete) {
  open("psx");
  use_keyboard();
  const fs::path folder = launcher_binds_kb_profiles_dir(m);
  launcher_binds_set_button_slot(m, 1, 6, 0, SDL_SCANCODE_J);
  settle();
  ASSERT_TRUE(has_label("Profile"));
  EXPECT_TRUE(has_label("Keys in use: not saved as a profile"));
  // Save as "Wasd".
  click("Save as...");
  EXPECT_TRUE(has_label("Save keyboard profile"));
  type("Wasd");
  click("Save");
  EXPECT_TRUE(fs::exists(folder / "Wasd.ini"));
  EXPECT_TRUE(has_label("Profile saved"));
  EXPECT_TRUE(has_label("Keys in use: %s"));
  // Another key: the keys no longer match; Load puts the saved ones back.
  launcher_binds_set_button_slot(m, 1, 6, 0, SDL_SCANCODE_K);
  settle();
  EXPECT_TRUE(has_label("Keys in use: not saved as a profile"));
  click("Load");
  EXPECT_EQ(psx_key(6, 0), SDL_SCANCODE_J);
  EXPECT_STREQ(m->key_labels[0][6], "J");
  EXPECT_TRUE(has_label("Profile loaded"));
  // Saving under an existing name offers "Replace" with the warning.
  click("Save as...");
  EXPECT_TRUE(has_label("Replace"));
  EXPECT_TRUE(has_label("A profile of that name exists. Saving replaces its keys."));
  click("Cancel");
  // Rename to "Arrows": the file follows.
  click("Rename");
  EXPECT_TRUE(has_label("Rename keyboard profile"));
  erase(4);
  type("Arrows");
  click("Rename");
  EXPECT_TRUE(fs::exists(folder / "Arrows.ini"));
  EXPECT_FALSE(fs::exists(folder / "Wasd.ini"));
  EXPECT_TRUE(has_label("Profile renamed"));
  // Delete it; the keys in use stay.
  click("Delete");
  EXPECT_TRUE(has_label("Delete keyboard profile?"));
  EXPECT_TRUE(has_label("The keys in use do not change."));
  click("Delete");
  EXPECT_FALSE(fs::exists(folder / "Arrows.ini"));
  EXPECT_TRUE(has_label("Profile deleted"));
  EXPECT_EQ(psx_key(6, 0), SDL_SCANCODE_J);
}

TEST_F(Consoles, KeyboardProfileNamesThatLeaveTheFolderAreRefused) {
  open("psx");
  use_keyboard();
  settle();
  const fs::path folder = launcher_binds_kb_profiles_dir(m);
  for (const char* name : {"../evil", "a/b", "..", "sub\\x", "Default"}) {
    click("Save as...");
    ASSERT_TRUE(has_label("Save keyboard profile")) << name;
    type(name);
    click(strcmp(name, "Default") == 0 ? "Replace" : "Save");  // disabled: nothing is written
    EXPECT_TRUE(has_label("Save keyboard profile")) << name;
    click("Cancel");
  }
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.ini"));
  EXPECT_FALSE(fs::exists(folder / "sub\\x.ini"));
  // "Default" is built in: no rename or delete dialog opens for it.
  click("Rename");
  EXPECT_FALSE(has_label("Rename keyboard profile"));
  click("Delete");
  EXPECT_FALSE(has_label("Delete keyboard profile?"));
}

TEST_F(Consoles, KeyboardProfilesOnlyOutsideHostModeWithAKeyboardSource) {
  struct Case {
    const char* id;
    bool host;
    bool keyboard;
    bool shown;
  };
  const Case cases[] = {
      {"psx", false, true, true}, {"psx", false, false, false}, {"n64", false, true, true},
      {"nes", true, true, false}, {"nes", false, true, true},
  };
  for (const Case& c : cases) {
    open(c.id);
    m->host_bindings = c.host ? 1 : 0;
    if (c.keyboard)
      use_keyboard();
    else
      use_pad();
    settle();
    EXPECT_EQ(has_label("Profile"), c.shown) << c.id << c.host << c.keyboard;
    EXPECT_EQ(has_label("Load from file"), c.shown) << c.id << c.host << c.keyboard;
    lng_set_connected_pads(nullptr, 0);
    forget();
  }
}

TEST_F(Consoles, LoadFromFileReportsTheOutcome) {
  open("psx");
  use_keyboard();
  static std::string picked;
  static const LngNativePickOps kOps = {
      [] { return 1; },
      [](const char*, const char* const*, int32_t, const char*, char* out, size_t size) {
        snprintf(out, size, "%s", picked.c_str());
        return 1;
      },
      nullptr, nullptr};
  lng_set_native_pick_ops(&kOps);
  std::ofstream(dir.file("junk.ini")) << "not a keys file\n";
  picked = dir.file("junk.ini");
  settle();
  click("Load from file");
  settle();
  EXPECT_TRUE(has_label("Not a keybinds profile; keys unchanged."));
  // A profile written by the service loads.
  launcher_binds_set_button_slot(m, 1, 4, 0, SDL_SCANCODE_T);
  ASSERT_EQ(launcher_binds_kb_profile_save_as(m, 1, "Mine", 0), 0);
  launcher_binds_set_button_slot(m, 1, 4, 0, SDL_SCANCODE_Y);
  picked = (fs::path(launcher_binds_kb_profiles_dir(m)) / "Mine.ini").string();
  click("Load from file");
  settle();
  lng_set_native_pick_ops(nullptr);
  EXPECT_TRUE(has_label("Input Profile Loaded!"));
  EXPECT_EQ(psx_key(4, 0), SDL_SCANCODE_T);
}

// ---- PlayStation tables

TEST_F(Consoles, PageLayoutByProfile) {
  struct Case {
    const char* id;
    bool table;
    bool hidden;
    bool pad;
    const char* title;  // null: no binding table
    bool escape_note;
  };
  const Case cases[] = {
      {"psx", false, false, false, "KEYBOARD BINDINGS - PLAYER %d", false},
      {"psx", false, false, true, "GAMEPAD BINDINGS - PLAYER %d", false},
      {"ps2", false, false, false, "KEYBOARD BINDINGS - PLAYER %d", true},
      {"ps2", false, false, true, nullptr, false},
      {"ps2", true, false, true, "GAMEPAD BINDINGS - PLAYER %d", true},
      {"ps2", true, false, false, "KEYBOARD BINDINGS - PLAYER %d", true},
      {"psx", false, true, false, nullptr, false},
      {"snes", false, false, false, "KEYBOARD BINDINGS - PLAYER %d", false},
      {"snes", false, false, true, "KEYBOARD BINDINGS - PLAYER %d", false},
      {"snes", true, false, true, "INPUT BINDINGS - PLAYER %d", false},
  };
  for (const Case& c : cases) {
    open(c.id, c.table, c.hidden);
    if (c.pad)
      use_pad();
    else
      use_keyboard();
    settle();
    const char* titles[] = {"KEYBOARD BINDINGS - PLAYER %d", "GAMEPAD BINDINGS - PLAYER %d",
                            "INPUT BINDINGS - PLAYER %d"};
    for (const char* t : titles)
      EXPECT_EQ(has_label(t), c.title && strcmp(c.title, t) == 0) << c.id << c.table << c.pad << " " << t;
    EXPECT_EQ(has_label("Escape opens settings. While rebinding, Escape cancels and Backspace clears the binding."),
              c.escape_note)
        << c.id << c.table << c.pad;
    // The generic table binds the pad only under the table flag: its walk captures keys otherwise.
    if (strcmp(c.id, "snes") == 0 && c.pad) {
      click("Auto Map All");
      ASSERT_EQ(m->capturing, 1);
      EXPECT_EQ(m->capture_pad, c.table ? 1 : 0);
      click("Cancel Auto Map");
      EXPECT_EQ(m->capturing, 0);
    }
    lng_set_connected_pads(nullptr, 0);
  }
}

TEST_F(Consoles, PsxPadTableCapturesSavesAndMapsAll) {
  open("psx");
  use_pad();
  settle();
  // Eight rows of three in the PlayStation order.
  auto at = [](int32_t cell) { return last_pos(kPsxButtons[kPsxGamepadBindOrder[cell]].name); };
  for (int32_t cell = 0; cell < 24; cell++) {
    ASSERT_GE(at(cell).x, 0) << cell;
    EXPECT_FLOAT_EQ(at(cell).y, at(cell - cell % 3).y) << cell;
    if (cell % 3) EXPECT_GT(at(cell).x, at(cell - 1).x) << cell;
    if (cell >= 3) EXPECT_GT(at(cell).y, at(cell - 3).y) << cell;
  }
  // Cross's button begins a pad capture; the pad's south button binds it.
  ImVec2 cross = last_pos("Cross");
  h.click_at(ImVec2(cross.x + 100, cross.y), page());
  h.frame(page());
  ASSERT_EQ(m->capturing, 1);
  EXPECT_EQ(m->capture_pad, 1);
  EXPECT_EQ(m->capture_index, 6);
  EXPECT_TRUE(has_label("Map an input to %s (Esc cancels, Backspace unbinds)%s"));
  EXPECT_TRUE(has_label("[ press a button... ]"));
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = pad.instance_id;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  EXPECT_TRUE(try_capture(m, e));
  settle();
  EXPECT_EQ(m->capturing, 0);
  EXPECT_STRNE(m->pad_labels[0][6], "");
  EXPECT_STRNE(m->pad_labels[0][6], "(unbound)");
  // "Save Profile" remembers the pad under its GUID.
  click("Save Profile");
  EXPECT_TRUE(has_label("Input Profile Saved!"));
  EXPECT_NE(read_all(dir.path()).find(pad.guid), std::string::npos);
  // "Map All Bindings" walks the order from the d-pad, marked in the prompt.
  click("Map All Bindings");
  EXPECT_EQ(m->map_all, 1);
  EXPECT_EQ(m->capture_index, 0);
  EXPECT_TRUE(has_label(" \xE2\x80\x94 Map All"));
  launcher_model_cancel_capture(m);
}

// On the PlayStation the source list keeps saved pads and the player's own stored pad while unplugged.
TEST_F(Consoles, PsxSourceListKeepsSavedAndStoredPads) {
  open("psx");
  use_pad();
  launcher_binds_save_psx_gamepad(m, 1);  // "Test Pad" now has a saved profile
  lng_set_connected_pads(nullptr, 0);
  // Player 2 stored another pad that is not connected either.
  launcher_model_set_source(m, 1, 2, 7, "Old Pad", "0300000000000000000000000000beef");
  snprintf(m->pad_display_name[1], sizeof m->pad_display_name[1], "%s", "Old Pad");
  auto list = [&](int player) { h.frame([&] { draw_source_selectables(m, player); }); };
  list(0);
  EXPECT_TRUE(has_label("(disconnected)"));
  EXPECT_FALSE(has_label("(no gamepad connected)"));
  bool saved_listed = false;
  for (const fronttest::Label& l : fronttest::labels()) saved_listed |= l.text == "(disconnected)";
  EXPECT_TRUE(saved_listed);
  // Player 2's list: the saved pad first, then its own stored one, both unplugged; then a connected one.
  LauncherPadInfo other{};
  other.instance_id = 5;
  snprintf(other.name, sizeof other.name, "%s", "Gamepad");
  snprintf(other.guid, sizeof other.guid, "%s", "03000000aaaa0000bbbb0000cccc0000");
  lng_set_connected_pads(&other, 1);
  list(1);
  int disconnected = 0;
  for (const fronttest::Label& l : fronttest::labels()) disconnected += l.text == "(disconnected)";
  EXPECT_EQ(disconnected, 2);
  EXPECT_TRUE(has_label("Controller"));  // the connected pad named "Gamepad"
  lng_set_connected_pads(nullptr, 0);
}

// Every text one frame drew, in drawing order (ImGui's own text log).
std::string drawn_text(Headless& h, const std::function<void()>& body) {
  testutil::ScratchDir log_dir;
  std::string path = log_dir.file("drawn.txt");
  h.frame([&] {
    ImGui::LogToFile(-1, path.c_str());
    body();
  });
  if (GImGui->LogEnabled) ImGui::LogFinish();
  std::vector<unsigned char> bytes = testutil::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// "PS1 Mouse" and "GunCon" are not offered to a player while another visible player has a pointer source;
// that player itself can still change between them.
TEST_F(Consoles, PointerSourcesWaitForTheOtherPlayersPointer) {
  open("psx");
  m->ps1_mouse_offered = 1;
  m->guncon_offered = 1;
  m->players = 2;
  ASSERT_EQ(launcher_model_visible_player_count(m), 2);
  launcher_model_set_source(m, 0, 4, 0, nullptr, nullptr);
  ASSERT_EQ(m->settings.player_source[0], 4);
  launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
  for (const char* item : {"PS1 Mouse", "GunCon"}) {
    auto list = [&] { draw_source_selectables(m, 1); };
    h.frame(list);
    ASSERT_TRUE(has_label(item));
    h.click_at(label_pos(item), list);
    EXPECT_EQ(m->settings.player_source[1], 1) << item;
  }
  // Player 1 holds the pointer: it may take the other one.
  auto own = [&] { draw_source_selectables(m, 0); };
  h.frame(own);
  h.click_at(label_pos("PS1 Mouse"), own);
  EXPECT_EQ(m->settings.player_source[0], 3);
  // Once no other player has one, player 2 may.
  launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
  auto second = [&] { draw_source_selectables(m, 1); };
  h.frame(second);
  h.click_at(label_pos("GunCon"), second);
  EXPECT_EQ(m->settings.player_source[1], 4);
}

// Two pads of the same name list outside the NES profile as that name and the name followed by its count,
// the second as 2.
TEST_F(Consoles, PadsSharingANameAreCountedFromTheSecond) {
  open("snes");
  LauncherPadInfo pads[3] = {pad, pad, pad};
  snprintf(pads[1].guid, sizeof pads[1].guid, "%s", "030000005e0400008e02000010010001");
  pads[1].instance_id = 4;
  snprintf(pads[2].name, sizeof pads[2].name, "%s", "Other Pad");
  snprintf(pads[2].guid, sizeof pads[2].guid, "%s", "030000005e0400008e02000010010002");
  pads[2].instance_id = 5;
  lng_set_connected_pads(pads, 3);
  std::string text = drawn_text(h, [&] { draw_source_selectables(m, 0); });
  EXPECT_NE(text.find("Test Pad (2)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Test Pad (1)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Test Pad (3)"), std::string::npos) << text;
  EXPECT_NE(text.find("Other Pad"), std::string::npos) << text;
  EXPECT_EQ(text.find("Other Pad ("), std::string::npos) << text;
  size_t first = text.find("Test Pad");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.compare(first, 10, "Test Pad ("), 0) << "the first keeps the bare name: " << text;
  lng_set_connected_pads(nullptr, 0);
}

TEST_F(Consoles, PsxPadCellWaitsForRelease) {
  open("psx");
  use_pad();
  settle();
  launcher_model_begin_pad_capture(m, 6);
  capture_wait_for_release(m, true);
  h.frame(page());
  EXPECT_TRUE(has_label("[ release button... ]"));
  EXPECT_TRUE(has_label("Release Button (Esc cancels, Backspace unbinds)%s"));
  launcher_model_cancel_capture(m);
}

TEST_F(Consoles, KeyLabelBoundTwiceNamesTheOtherActions) {
  open("psx");
  use_keyboard();
  for (int32_t a = 0; a < 24; a++) {
    snprintf(m->key_labels[0][a], 32, "K%d", a);
    snprintf(m->alt_key_labels[0][a], 32, "%s", a % 2 ? "(unbound)" : "");
  }
  snprintf(m->key_labels[0][6], 32, "%s", "W");      // Cross
  snprintf(m->alt_key_labels[0][0], 32, "%s", "W");  // Up's alternate
  snprintf(m->key_labels[0][14], 32, "%s", "W");     // Start
  snprintf(m->key_labels[0][1], 32, "%s", "(unbound)");
  snprintf(m->key_labels[0][3], 32, "%s", "(unbound)");
  struct Case {
    int32_t action, slot;
    bool dup;
    const char* others;
  };
  const Case cases[] = {{6, 0, true, "Up, Start"},  {0, 1, true, "Cross, Start"},
                        {14, 0, true, "Up, Cross"}, {0, 0, false, ""},
                        {1, 0, false, ""},          {1, 1, false, ""},
                        {2, 1, false, ""}};
  for (const Case& c : cases) {
    char out[160];
    EXPECT_EQ(psx_key_also_bound(m, 0, c.action, c.slot, out, sizeof out), c.dup) << c.action << c.slot;
    EXPECT_STREQ(out, c.others) << c.action << c.slot;
  }
  // The joined list stops at 159 characters.
  static LauncherPadButton longs[24];
  static char names[24][40];
  for (int32_t a = 0; a < 24; a++) {
    snprintf(names[a], sizeof names[a], "Action number %02d long", a);
    longs[a] = {names[a], a};
    snprintf(m->key_labels[0][a], 32, "%s", "Q");
  }
  profile.pad_buttons = longs;
  char out[400];
  EXPECT_TRUE(psx_key_also_bound(m, 0, 0, 0, out, sizeof out));
  EXPECT_EQ(strlen(out), 159u);
}

TEST_F(Consoles, PsxKeyTableRebindsAndRightClickClears) {
  open("psx");
  use_keyboard();
  launcher_binds_set_button_slot(m, 1, 6, 1, SDL_SCANCODE_M);
  settle();
  EXPECT_TRUE(has_label("  (click to rebind, right-click to clear; yellow = bound more than once)"));
  ImVec2 cross = last_pos("Cross");
  ASSERT_GE(cross.x, 0);
  float label_w = 90;
  for (const LauncherPadButton& b : kPsxButtons) label_w = std::max(label_w, ImGui::CalcTextSize(b.name).x);
  // The primary button starts after the label column; the alternate after it and a 6-pixel gap.
  ImVec2 primary(cross.x + label_w + 8 + 10, cross.y);
  ImVec2 alt(primary.x + 112 + 6, cross.y);
  // Right-click on the bound alternate clears it.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(alt.x + 4, alt.y + 4);
  h.frame(page());
  io.MouseDown[1] = true;
  h.frame(page());
  io.MouseDown[1] = false;
  h.frame(page());
  EXPECT_EQ(psx_key(6, 1), 0);
  // A left click on the primary begins that slot's capture; the prompt names the action.
  h.click_at(primary, page());
  h.frame(page());
  ASSERT_EQ(m->capturing, 1);
  EXPECT_EQ(m->capture_pad, 0);
  EXPECT_EQ(m->capture_index, 6);
  EXPECT_EQ(m->capture_alt_slot, 0);
  EXPECT_TRUE(has_label("Map %s to %s (Esc cancels, Backspace unbinds)%s"));
  EXPECT_TRUE(has_label("a key"));
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_U;
  EXPECT_TRUE(try_capture(m, e));
  settle();
  EXPECT_EQ(psx_key(6, 0), SDL_SCANCODE_U);
  EXPECT_STREQ(m->key_labels[0][6], "U");
}

// ---- Named pad rows

TEST_F(Consoles, PadRowsNeedAGamepadWithAGuid) {
  struct Case {
    const char* id;
    const char* rename;
    const char* dialog;
    const char* remove;
  };
  const Case cases[] = {{"snes", "Rename", "Display name for this controller:", "Delete Profile"},
                        {"n64", "Rename Gamepad", "Display name for this gamepad:", "Delete Gamepad"},
                        {"psx", "Rename Gamepad", "Display name for this gamepad:", "Delete Gamepad"}};
  for (const Case& c : cases) {
    open(c.id);
    use_keyboard();
    settle();
    ASSERT_TRUE(has_label(c.rename)) << c.id;
    click(c.rename);  // disabled without a pad
    EXPECT_FALSE(has_label(c.dialog)) << c.id;
    use_pad();
    settle();
    click(c.rename);
    ASSERT_TRUE(has_label(c.dialog)) << c.id;
    erase(12);
    type("Test Pad Blue");
    press_key(ImGuiKey_Enter);
    h.frame(page());
    EXPECT_FALSE(has_label(c.dialog)) << c.id;
    EXPECT_STREQ(m->pad_display_name[0], "Test Pad Blue") << c.id;
    EXPECT_NE(read_all(dir.path()).find("Test Pad Blue"), std::string::npos) << c.id;
    if (strcmp(c.id, "psx") != 0) {
      click("Save Profile");
      EXPECT_EQ(has_label("Input Profile Saved!"), strcmp(c.id, "n64") == 0) << c.id;
    }
    // Forgetting the pad's profile removes the stored name.
    click(c.remove);
    EXPECT_EQ(read_all(dir.path()).find("Test Pad Blue"), std::string::npos) << c.id;
    lng_set_connected_pads(nullptr, 0);
    forget();
  }
}

// ---- Pak, mouse, motion, fast forward

// The dashboard's player panel: a Transfer Pak port puts its pak card beside the panel when wide, below
// when narrow; a PlayStation mouse pair adds the port combo.
TEST_F(Consoles, PlayerPanelPakCardAndMousePort) {
  g.players = 2;
  g.pak_port_limit = 1;
  open("n64");
  use_keyboard();
  auto card = [&] { panel_controller_draw(m, &h.theme); };
  h.frame(card);
  EXPECT_FALSE(has_label("TRANSFER PAK"));
  launcher_model_set_n64_pak_kind(m, 0, 1);
  h.frame(card);
  h.frame(card);
  ASSERT_TRUE(has_label("TRANSFER PAK"));
  ImVec2 pak = label_pos("TRANSFER PAK"), input = label_pos("Input");
  EXPECT_GT(pak.x, input.x + 400);  // beside, in the right half
  EXPECT_LT(pak.y, input.y + 40);
  // Narrow: below the panel.
  h.frame([&] {
    ImGui::BeginChild("narrow", ImVec2(500, 0));
    card();
    ImGui::EndChild();
  });
  h.frame([&] {
    ImGui::BeginChild("narrow", ImVec2(500, 0));
    card();
    ImGui::EndChild();
  });
  EXPECT_LT(label_pos("TRANSFER PAK").x, label_pos("Input").x + 40);
  EXPECT_GT(label_pos("TRANSFER PAK").y, label_pos("Input").y);
  // Player 2 has no pak port: no card.
  launcher_model_set_player_tab(m, 1);
  h.frame(card);
  EXPECT_FALSE(has_label("TRANSFER PAK"));
  // The PlayStation mouse pair: "Mouse in port 1" while player 1 holds the mouse.
  g.players = 1;
  g.ps1_mouse_offered = 1;
  open("psx");
  launcher_model_set_source(m, 0, 3, 0, nullptr, nullptr);
  h.frame(card);
  EXPECT_TRUE(has_label("Mouse in port 1"));
}

TEST_F(Consoles, PakBlockPicksTheKindForPortsWithPaks) {
  g.players = 2;
  g.pak_port_limit = 1;
  open("n64");
  use_keyboard();
  settle();
  ASSERT_TRUE(has_label("CONTROLLER PAK"));
  ImVec2 at = label_pos("Pak");
  h.click_at(ImVec2(at.x + ImGui::CalcTextSize("Pak").x + h.theme.space_md + 20, at.y), page());
  h.frame(page());
  ASSERT_TRUE(has_label("Transfer Pak"));
  h.click_at(label_pos("Transfer Pak"), page());
  EXPECT_EQ(launcher_model_n64_pak_kind(m, 0), 1);
  // Player 3 has no pak port.
  m->controller_player = 2;
  settle();
  EXPECT_FALSE(has_label("CONTROLLER PAK"));
}

TEST_F(Consoles, MouseBlockNeedsTheOfferAndAKeyboardSource) {
  struct Case {
    bool offered;
    bool keyboard;
    bool shown;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    g.mouse_offered = c.offered ? 1 : 0;
    open("snes");
    if (c.keyboard)
      use_keyboard();
    else
      use_pad();
    settle();
    EXPECT_EQ(has_label("MOUSE"), c.shown);
    EXPECT_EQ(has_label("Middle click"), c.shown);
    lng_set_connected_pads(nullptr, 0);
  }
  // A row's combo binds an action, "None" unbinds it.
  g.mouse_offered = 1;
  open("snes");
  use_keyboard();
  m->settings.mouse_binds[1] = -1;
  settle();
  ImVec2 at = label_pos("Right click");
  h.click_at(ImVec2(at.x + ImGui::CalcTextSize("Right click").x + h.theme.space_md + 20, at.y), page());
  h.frame(page());
  ASSERT_TRUE(has_label("Cross"));
  h.click_at(label_pos("Cross"), page());
  EXPECT_EQ(m->settings.mouse_binds[1], 6);
}

TEST(GyroOutput, ScaledNegatedAndClamped) {
  struct Case {
    float rate, sensitivity, out;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, -128}, {-2, 0.5f, 128}, {20, 4, -1536}, {-20, 4, 1536}, {12, 1, -1536}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(gyro_output(c.rate, c.sensitivity), c.out) << c.rate;
}

TEST_F(Consoles, MotionBlockNamesThePadAndItsSensor) {
  g.gyro_offered = 1;
  open("snes");
  use_keyboard();
  settle();
  EXPECT_TRUE(has_label("MOTION"));
  EXPECT_TRUE(has_label("No gyro controller detected"));
  use_pad();
  settle();
  EXPECT_TRUE(has_label("Selected controller has no gyro sensor"));
  pad.gyro_valid = 1;
  pad.gyro_rate = 1.5f;
  lng_set_connected_pads(&pad, 1);
  settle();
  EXPECT_FALSE(has_label("Selected controller has no gyro sensor"));
  EXPECT_TRUE(has_label("Output %+.0f / 1536   Sensor %+.2f rad/s"));
  // Player 2 has no motion block.
  m->controller_player = 1;
  settle();
  EXPECT_FALSE(has_label("MOTION"));
}

const char* const kShortcuts[] = {"Menu", "Fast-forward"};

// The speed field reads its text with "%lf": "1e999" arrives as infinity and must clamp too.
TEST_F(Consoles, FastForwardValuesClampToTheRange) {
  g.fast_forward_scale = 10;
  g.fast_forward_min = 10;
  g.fast_forward_max = 30;
  open("snes");
  struct Case {
    double typed;
    int32_t stored;
  };
  const Case cases[] = {{7.3, 30}, {3.0, 30}, {0.5, 10}, {2.26, 23}, {1.04, 10}, {INFINITY, 30}, {-INFINITY, 10}};
  for (const Case& c : cases) EXPECT_EQ(ff_speed_for(m, c.typed), c.stored) << c.typed;
}

TEST_F(Consoles, FastForwardRowsStoreTypedAndPresetSpeeds) {
  g.fast_forward_scale = 10;
  g.fast_forward_min = 10;
  g.fast_forward_max = 50;
  g.assist_labels = kShortcuts;
  g.assist_count = 2;
  open("snes");
  use_keyboard();
  m->settings.fast_forward_speed = 20;
  settle();
  ASSERT_TRUE(has_label("FAST FORWARD"));
  click("3x");
  EXPECT_EQ(m->settings.fast_forward_speed, 30);
  // A value typed above the maximum is stored as the maximum.
  ImVec2 at = label_pos("Speed");
  h.click_at(ImVec2(at.x + ImGui::CalcTextSize("Speed").x + h.theme.space_md + 10, at.y), page());
  type("9");
  press_key(ImGuiKey_Enter);
  EXPECT_EQ(m->settings.fast_forward_speed, 50);
  // A number too large for a double reads as minus infinity and is stored as the minimum.
  h.click_at(ImVec2(at.x + ImGui::CalcTextSize("Speed").x + h.theme.space_md + 10, at.y), page());
  type("-1e999");
  press_key(ImGuiKey_Enter);
  EXPECT_EQ(m->settings.fast_forward_speed, 10);
  // The preset above a smaller maximum stops at it.
  g.fast_forward_max = 40;
  open("snes");
  use_keyboard();
  settle();
  click("5x");
  EXPECT_EQ(m->settings.fast_forward_speed, 40);
  // Without a divisor there are no rows.
  g.fast_forward_scale = 1;
  open("snes");
  settle();
  EXPECT_FALSE(has_label("FAST FORWARD"));
}

}  // namespace
