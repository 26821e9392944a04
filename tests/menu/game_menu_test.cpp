// The game's in-game menu over fake window settings and a fake mod provider: the rows as a
// snapshot, the clamps of each setting, mod option texts and commits, the choice limits, the
// shortcut texts and the two-press quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_session.h"
#include "menu/cyc_ui.h"
#include "menu/zeltra_runtime_ui.h"
#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"
#include "window/cyc_settings.h"

namespace {

// Holds what the fake callbacks report and what they record. Tests change the clock, refuse and
// enabled to steer the menu, then read the counters and lists to see which callbacks ran and in
// what order.
struct World {
  cyc_settings settings;
  int applied = 0, saved = 0, quits = 0, mods_changed = 0;
  uint64_t now = 1000;
  // Takes feature switches as well as option values, so one list shows the order of both kinds of
  // change.
  std::vector<std::string> set_options;
  std::vector<std::string> commits;
  // When true, both set functions fail and error() gives an empty text.
  bool refuse = false;
  int enabled = 1;
};
// The host callbacks take no user pointer, so they reach the current test's World through this. It
// is valid from SetUp until the menu has been destroyed in TearDown.
World* w = nullptr;

void apply() { ++w->applied; }
void save_settings() { ++w->saved; }
void quit() { ++w->quits; }
uint64_t now_ms() { return w->now; }
bool mods_changed() {
  ++w->mods_changed;
  return true;
}

// Provider: one feature "HUD" of package "pk" with five options.
int feature_count(void*) { return 2; }
// Returns 0 for an index outside the two features. Index 1 is filled in and returns 1 although it
// is hidden, so leaving it out of the rows is the menu's work.
int feature_get(void*, int index, ZeltraLauncherCModFeature* out) {
  if (index < 0 || index > 1) return 0;
  // Zeroing leaves each field not set below empty or off. That is what makes "secret" an off
  // feature.
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->package_id, sizeof out->package_id, "pk");
  if (index == 1) {  // hidden and off: not listed
    std::snprintf(out->id, sizeof out->id, "secret");
    out->hidden = 1;
    return 1;
  }
  std::snprintf(out->id, sizeof out->id, "hud");
  std::snprintf(out->name, sizeof out->name, "HUD");
  std::snprintf(out->description, sizeof out->description, "A wider status bar.");
  // Read from the World at each call, so a test can switch the feature off without building the
  // menu again.
  out->enabled = w->enabled;
  return 1;
}
// Offers one option for each way the menu can treat them: a switch, a choice without choices, a
// choice with too many, a range and a type the menu has no row for. Only shadow, many and size get
// rows, and they are numbered without gaps: cyc.mod.1, cyc.mod.2 and cyc.mod.3.
int option_get(void*, const char*, const char*, int index, ZeltraLauncherCModOption* out) {
  struct Opt {
    const char* id;
    int type;
    const char* value;
    const char* description;
  };
  static const Opt opts[] = {{"shadow", 0, "true", "Drop shadow."},
                             {"none", 1, "", ""},
                             {"many", 1, "c3", "Many choices."},
                             {"size", 2, "12", ""},
                             {"odd", 7, "", ""}};
  if (index < 0 || index >= 5) return 0;
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->id, sizeof out->id, "%s", opts[index].id);
  std::snprintf(out->label, sizeof out->label, "Opt %s", opts[index].id);
  std::snprintf(out->value, sizeof out->value, "%s", opts[index].value);
  std::snprintf(out->description, sizeof out->description, "%s", opts[index].description);
  out->type = opts[index].type;
  // The limits are the same for all five options, but only the range row shows them: the switch
  // row has 0..1 and the choice row 0..15.
  out->min = 4;
  // The low half of 0x100000020 is 0x20, so the row's upper limit is 32.
  out->max = 0x100000020ll;  // the menu takes the low 32 bits
  out->step = 0;
  return 1;
}
int choice_get(void*, const char*, const char*, const char* option, int index, ZeltraLauncherCModChoice* out) {
  // Other options have no choices at all, which is why "none" gets no row.
  if (std::strcmp(option, "many") != 0 || index < 0 || index >= 17) return 0;
  // Choice 9 repeats the value of choice 3: the menu shows the first of them.
  std::snprintf(out->value, sizeof out->value, "c%d", index == 9 ? 3 : index);
  std::snprintf(out->label, sizeof out->label, "Choice %d", index);
  return 1;
}
// Logs the call before answering, so a refused change is still in the list. The text is on or off,
// unlike the true or false of an option, which tells the two paths apart.
int feature_enable(void*, const char*, const char* feature, int enable) {
  w->set_options.push_back(std::string(feature) + "=" + (enable ? "on" : "off"));
  return !w->refuse;
}
int set_option(void*, const char*, const char*, const char* option, const char* value) {
  w->set_options.push_back(std::string(option) + "=" + value);
  return !w->refuse;
}
// Records the image path, which shows that the menu passes on the host's image_path.
int commit(void*, const char* image) {
  w->commits.push_back(image);
  return 1;
}
// An empty text makes the menu fall back to its own message, while "bad" is shown as it is.
const char* error(void*) { return w->refuse ? "" : "bad"; }

// Builds a menu over the fakes for each test and offers short helpers that find a row by id and
// call the menu's callbacks for it.
struct GameMenu : ::testing::Test {
  World world;
  // The braces zero the provider and the host, so callbacks that are not assigned below stay null.
  // The quit test needs the state callbacks to be absent.
  ZeltraLauncherCModProvider provider{};
  cyc_ui_host host{};
  ZeltraRuntimeUi* ui = nullptr;
  void SetUp() override {
    // Must come before the menu is created, because building the rows calls the provider, and
    // feature_get reads w.
    w = &world;
    cyc_settings_default(&world.settings);
    provider.feature_count = feature_count;
    provider.feature_get = feature_get;
    provider.feature_option_get = option_get;
    provider.feature_choice_get = choice_get;
    provider.feature_enable = feature_enable;
    provider.feature_set_option = set_option;
    provider.commit = commit;
    provider.error = error;
    host.settings = &world.settings;
    host.apply_settings = apply;
    host.save_settings = save_settings;
    host.request_quit = quit;
    host.now_ms = now_ms;
    host.title = "Gravenhall";
    host.mod_provider = &provider;
    host.image_path = "/games/g.nes";
    host.state_mods_changed = mods_changed;
    ui = cyc_ui_menu_create(&host);
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    // The menu goes first, while w still points at a live World for any callback.
    cyc_ui_menu_destroy();
    w = nullptr;
  }
  // Searches the rows of the current menu and gives null for an unknown id. The pointer belongs to
  // that menu, so look the row up again after a rebuild. set, get and act pass the result straight
  // on and need an id that exists.
  const ZeltraRuntimeUiItem* item(const char* id) {
    for (uint64_t i = 0; i < ui->desc.item_count; ++i)
      if (std::strcmp(ui->desc.items[i].id, id) == 0) return &ui->desc.items[i];
    return nullptr;
  }
  // Calls the row's callback directly and not through the menu model, so a set made here applies
  // the setting but does not save it.
  int set(const char* id, int32_t v) { return ui->desc.set_value(ui->desc.user, item(id), v); }
  int32_t get(const char* id) {
    // A start value that no test expects, so a callback that leaves the output alone is noticed.
    int32_t v = -99;
    EXPECT_EQ(ui->desc.get_value(ui->desc.user, item(id), &v), 1) << id;
    return v;
  }
  int act(const char* id) { return ui->desc.run_action(ui->desc.user, item(id)); }
};

// Writes each row as section, id, kind, min..max and choice count in one string, so a change in
// order, range or kind shows up as a readable difference. Kinds are 0 for a switch, 1 for a range,
// 2 for a choice and 3 for an action.
TEST_F(GameMenu, RowsInModelOrder) {
  std::vector<std::string> rows;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
    const ZeltraRuntimeUiItem& it = ui->desc.items[i];
    rows.push_back(std::string(it.section) + "|" + it.id + "|" + std::to_string(it.kind) + "|" +
                   std::to_string(it.min) + ".." + std::to_string(it.max) + "|" + std::to_string(it.choice_count));
  }
  const std::vector<std::string> expected = {
      "Display|display.fullscreen|2|0..2|3",
      "Display|display.window_scale|1|1..8|0",
      "Graphics|graphics.integer_scale|0|0..1|0",
      "Audio|audio.enabled|0|0..1|0",
      "Audio|audio.volume|1|0..100|0",
      "System|system.resume|3|0..0|0",
      "Audio|audio.synthesis|2|0..1|2",
      "Graphics|cyc.scaling_filter|2|0..2|3",
      "Graphics|cyc.vsync|0|0..1|0",
      "Controls|cyc.shortcut.1|3|0..0|0",
      "Controls|cyc.shortcut.2|3|0..0|0",
      "Controls|cyc.shortcut.3|3|0..0|0",
      "Controls|cyc.shortcut.4|3|0..0|0",
      "Controls|cyc.shortcut.5|3|0..0|0",
      "Controls|cyc.shortcut.6|3|0..0|0",
      "Mods|cyc.mod.0|0|0..1|0",
      "Mods|cyc.mod.1|0|0..1|0",
      "Mods|cyc.mod.2|2|0..15|16",  // 17 choices offered, 16 kept; the empty choice option has no row
      "Mods|cyc.mod.3|1|4..32|0",
      "System|cyc.quit|3|0..0|0",
      "System|cyc.states|3|0..0|0",
      "System|cyc.rewind|3|0..0|0",
  };
  EXPECT_EQ(rows, expected);
  EXPECT_STREQ(ui->desc.subtitle, "NES");
  EXPECT_STREQ(ui->desc.title, "Gravenhall");
  EXPECT_STREQ(item("cyc.mod.0")->help, "A wider status bar.");
  // An option's help is the feature name, followed by the option's description if it has one. The
  // size option has none, so its help is just "HUD".
  EXPECT_STREQ(item("cyc.mod.1")->help, "HUD: Drop shadow.");
  EXPECT_STREQ(item("cyc.mod.3")->help, "HUD");
  EXPECT_EQ(ui->section_count, 6u);  // Display, Graphics, Audio, System, Controls, Mods
  // Compares the start only, since the rest of the label is the key bound at the time.
  EXPECT_EQ(std::string(item("cyc.shortcut.1")->label).rfind("Menu: ", 0), 0u);
  // Two zeros mean no key and no button. The label still holds the old text until the menu is
  // opened.
  world.settings.bindings.shortcuts[3] = {0, 0};
  zeltra_runtime_ui_open(ui);  // the texts refresh on opening
  EXPECT_STREQ(item("cyc.shortcut.3")->label, "Screenshot: unbound");
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.shortcut.3")), 0);
}

// Each case must succeed, store the clamped value and call apply exactly once, even when the input
// was out of range.
TEST_F(GameMenu, SettingsClampAndApply) {
  struct Case {
    const char* id;
    int32_t in, out;
  };
  const Case cases[] = {
      {"display.fullscreen", -3, 0},
      {"display.fullscreen", 7, 2},
      {"display.window_scale", 0, 1},
      {"display.window_scale", 9, 8},
      {"audio.volume", 150, 100},
      {"audio.volume", -5, 0},
      {"cyc.vsync", 5, 1},
      {"graphics.integer_scale", 0, 0},
      {"cyc.scaling_filter", 2, 2},
      {"cyc.scaling_filter", 1, 1},
      {"audio.synthesis", 1, 1},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so the check counts this one call and not the total.
    const int applied = world.applied;
    EXPECT_EQ(set(c.id, c.in), 1) << c.id;
    EXPECT_EQ(get(c.id), c.out) << c.id << " " << c.in;
    EXPECT_EQ(world.applied, applied + 1);
  }
  // Synthesis refuses an unknown value where the other rows clamp it, so the 1 set by the last
  // case stays.
  EXPECT_EQ(set("audio.synthesis", 2), 0);
  EXPECT_EQ(world.settings.synthesis, 1);
  set("cyc.scaling_filter", 2);
  // One filter row is stored in two settings: index 2 sets sharp and clears linear.
  EXPECT_EQ(world.settings.sharp, 1);
  EXPECT_EQ(world.settings.linear, 0);
  // Window scale only in windowed mode, through both the menu's and the model's test.
  set("display.fullscreen", 1);
  EXPECT_EQ(zeltra_runtime_ui_item_enabled(ui, item("display.window_scale")), 0);
  set("display.fullscreen", 0);
  EXPECT_EQ(zeltra_runtime_ui_item_enabled(ui, item("display.window_scale")), 1);
  // A change through the model saves the settings file.
  zeltra_runtime_ui_open_section(ui, "Audio");
  // The index counts within the Audio section, where audio.enabled is row 0.
  ui->selected = 1;  // Volume
  // Set directly to the upper limit, so one step to the left has a known result: 100 - 5 = 95.
  world.settings.volume = 100;
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_LEFT, 1, 0);
  EXPECT_EQ(world.settings.volume, 95);
  // A count of one also proves that the direct sets above saved nothing.
  EXPECT_EQ(world.saved, 1);
}

// Reads each kind of mod row, then changes all four and checks the text sent to the provider, the
// commits and the status line.
TEST_F(GameMenu, ModRowsFormatTheirValuesAndCommit) {
  EXPECT_EQ(get("cyc.mod.0"), 1);
  EXPECT_EQ(get("cyc.mod.1"), 1);  // "true"
  EXPECT_EQ(get("cyc.mod.2"), 3);  // "c3", also the value of choice 9
  EXPECT_EQ(get("cyc.mod.3"), 12);
  EXPECT_EQ(set("cyc.mod.2", 15), 1);
  // Below the row's minimum of 4, yet it reaches the provider as -7: unlike the display and audio
  // settings, this callback does not clamp.
  EXPECT_EQ(set("cyc.mod.3", -7), 1);
  EXPECT_EQ(set("cyc.mod.1", 0), 1);
  EXPECT_EQ(set("cyc.mod.0", 0), 1);
  // The feature row goes through feature_enable, hence "hud=off". The other three go through the
  // option call.
  EXPECT_EQ(world.set_options, (std::vector<std::string>{"many=c15", "size=-7", "shadow=false", "hud=off"}));
  // One commit follows each accepted change, with the image path of the host.
  EXPECT_EQ(world.commits, std::vector<std::string>(4, "/games/g.nes"));
  EXPECT_EQ(world.mods_changed, 4);
  EXPECT_STREQ(ui->status, "Mod setting applied");
  // The row kept choices 0 to 15, so 16 fails although the provider offers it. The status then
  // shows the provider's error text.
  EXPECT_EQ(set("cyc.mod.2", 16), 0);  // no such choice
  EXPECT_STREQ(ui->status, "bad");
  world.refuse = true;
  EXPECT_EQ(set("cyc.mod.3", 5), 0);
  EXPECT_STREQ(ui->status, "The mod setting was not applied");
  // A refused change is not committed, so the count stays at four.
  EXPECT_EQ(world.commits.size(), 4u);
  // Options follow their feature's switch.
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.3")), 1);
  world.enabled = 0;
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.3")), 0);
  // The feature's own row must stay usable, or it could not be switched on again.
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.0")), 1);
}

TEST_F(GameMenu, RestartLockedModRowsShowTheHintAndStayDisabled) {
  // The runtime locks a feature whose change needs a new start; the menu is built after that.
  nes_mod_lock_feature("pk", "hud");
  // The help text is made when the menu is built, so the lock shows only in a new menu.
  cyc_ui_menu_destroy();
  ui = cyc_ui_menu_create(&host);
  ASSERT_NE(ui, nullptr);
  EXPECT_STREQ(item("cyc.mod.0")->help, "Change this mod in the launcher, then restart the game.");
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.0")), 0);
  // The lock covers the feature's options too, although the provider still reports the feature as
  // enabled.
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.3")), 0);
  // A fresh catalog forgets the lock.
  ASSERT_EQ(nes_mod_runtime_initialize_c((::testing::TempDir() + "menu-mods").c_str(), "gravenhall-usa", "5f3d2c71"),
            1);
  // The lock is kept by the mod runtime and not by the menu, so the catalog had to be replaced
  // before this rebuild.
  cyc_ui_menu_destroy();
  ui = cyc_ui_menu_create(&host);
  ASSERT_NE(ui, nullptr);
  EXPECT_STREQ(item("cyc.mod.0")->help, "A wider status bar.");
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.mod.0")), 1);
}

// The first press arms and returns 0, and a second one less than 3000 ms later quits and returns
// 1. The clock is the World's, so the limit is tested to the millisecond.
TEST_F(GameMenu, QuitTwiceWithinTheWindowQuitsOnce) {
  EXPECT_EQ(act("cyc.quit"), 0);
  EXPECT_STREQ(ui->status, "Press again to quit");
  // 180 sixtieths are 3 seconds, so the hint lasts as long as the press counts.
  EXPECT_EQ(ui->status_ttl, 180u);
  // The press at 1000 is followed by one at 3999, the last millisecond that still counts.
  world.now += 2999;
  EXPECT_EQ(act("cyc.quit"), 1);
  EXPECT_EQ(world.quits, 1);
  // Quitting used up the armed state, so this press is a first one again.
  EXPECT_EQ(act("cyc.quit"), 0);  // arms again
  // Exactly 3000 ms is already outside the limit.
  world.now += 3000;
  EXPECT_EQ(act("cyc.quit"), 0);  // too late: arms again
  EXPECT_EQ(world.quits, 1);
  // The press before this armed the row, and 10 ms later would be in time. Only the opening
  // explains why the next press does not quit.
  zeltra_runtime_ui_open(ui);  // opening disarms
  world.now += 10;
  EXPECT_EQ(act("cyc.quit"), 0);
  EXPECT_EQ(world.quits, 1);
  // Without state callbacks the browser rows are disabled and do nothing.
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.states")), 0);
  EXPECT_EQ(act("cyc.rewind"), 0);
}

}  // namespace

namespace {

// A test extension table: two rows of the game's own, their operations, view modes and an overlay.
struct Extras {
  int32_t mode = 0, value = 3;
  // accept_mode is the answer to a view mode change, and action_ok the answer to running the map
  // row.
  bool accept_mode = true, overlay = false, action_ok = true;
  std::vector<std::string> calls;
};
// These callbacks ignore their user pointer and find the test's Extras here.
Extras* g_x = nullptr;
const ZeltraRuntimeUiItem kGameRows[] = {
    {"game.speed", "Game", "Speed", "How fast.", ZRUI_RANGE, 1, 5, 1, nullptr, 0, nullptr},
    {"game.map", "Game", "Open the map", "The game's own map.", ZRUI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
};
int x_get(void*, const ZeltraRuntimeUiItem* item, int32_t* out) {
  g_x->calls.push_back(std::string("get ") + item->id);
  *out = g_x->value;
  return 1;
}
int x_set(void*, const ZeltraRuntimeUiItem* item, int32_t v) {
  g_x->calls.push_back(std::string("set ") + item->id + "=" + std::to_string(v));
  g_x->value = v;
  return 1;
}
// Opens the overlay only when the action succeeds, so a failed run leaves the menu nothing to give
// way to.
int x_action(void*, const ZeltraRuntimeUiItem* item) {
  g_x->calls.push_back(std::string("run ") + item->id);
  if (g_x->action_ok) g_x->overlay = true;
  return g_x->action_ok;
}
// Disables the map row while its overlay is up. It logs nothing, so the expected call lists hold
// just gets, sets and runs.
int x_enabled(void*, const ZeltraRuntimeUiItem* item) {
  return std::strcmp(item->id, "game.map") != 0 || !g_x->overlay;
}
const cyc_menu_ops kOps = {nullptr, x_get, x_set, x_action, x_enabled};

// The base SetUp builds a menu without the game's table. A test fills in extras and then calls
// rebuild, which attaches the table and takes the new menu.
struct ExtrasMenu : GameMenu {
  Extras ex;
  cyc_extras extras{};
  void SetUp() override {
    GameMenu::SetUp();
    g_x = &ex;
    extras.menu_items = kGameRows;
    extras.menu_item_count = 2;
    extras.menu_ops = &kOps;
    // Tells the menu code whether the game's overlay is open. cyc_ui_menu_open then counts it as a
    // menu.
    extras.menu_query = [](void*) { return g_x->overlay; };
  }
  void TearDown() override {
    // g_x is cleared after the base has destroyed the menu, so a callback made on the way still
    // finds it.
    GameMenu::TearDown();
    g_x = nullptr;
  }
  void rebuild() {
    host.extras = &extras;
    ui = cyc_ui_menu_create(&host);
    ASSERT_NE(ui, nullptr);
  }
};

TEST_F(ExtrasMenu, GameRowsGoToTheGamesOperations) {
  rebuild();
  ASSERT_NE(item("game.speed"), nullptr);
  // The game's rows come after the shortcuts and before the mod rows, copied unchanged.
  std::vector<std::string> order;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) order.push_back(ui->desc.items[i].id);
  // Gives the position of an id in the list, or the list's size if it is absent.
  auto at = [&](const char* id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  EXPECT_LT(at("cyc.shortcut.6"), at("game.speed"));
  EXPECT_LT(at("game.map"), at("cyc.mod.0"));
  EXPECT_STREQ(item("game.speed")->help, "How fast.");
  EXPECT_EQ(get("game.speed"), 3);
  EXPECT_EQ(set("game.speed", 4), 1);
  EXPECT_EQ(world.applied, 0);  // the game applies its own rows
  EXPECT_EQ(ex.value, 4);
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("game.map")), 1);
  // Opened first, so that the closing caused by the action can be seen.
  zeltra_runtime_ui_open(ui);
  EXPECT_EQ(act("game.map"), 1);
  EXPECT_FALSE(zeltra_runtime_ui_is_open(ui));  // the game's overlay opened: the menu closes
  EXPECT_TRUE(cyc_ui_menu_open());              // and the overlay counts as a menu
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("game.map")), 0);
  ex.overlay = false;
  // The same action now fails, and the menu has to stay open.
  ex.action_ok = false;
  zeltra_runtime_ui_open(ui);
  EXPECT_EQ(act("game.map"), 0);
  EXPECT_TRUE(zeltra_runtime_ui_is_open(ui));
  EXPECT_EQ(ex.calls, (std::vector<std::string>{"get game.speed", "set game.speed=4", "run game.map", "run game.map"}));
  // Standard ids never reach the game's operations.
  EXPECT_EQ(set("cyc.vsync", 0), 1);
  // Still four entries: the vsync change went to the standard settings and not to x_set.
  EXPECT_EQ(ex.calls.size(), 4u);
}

// The row needs both a nonzero offer and a callback to change the mode. Either one alone gives no
// row.
TEST_F(ExtrasMenu, ViewModeRowOnlyWithOffersAndAChangeCallback) {
  struct Case {
    uint32_t offers;
    bool change;
    bool row;
  } const kCases[] = {{0, true, false}, {6, false, false}, {2, true, true}, {6, true, true}};
  for (const Case& c : kCases) {
    extras.view_mode_offers = c.offers;
    // Stores the mode only if it is accepted: && skips the comma expression otherwise, and the
    // result is false.
    bool (*change)(void*, int32_t) = [](void*, int32_t m) { return g_x->accept_mode && (g_x->mode = m, true); };
    extras.set_view_mode = c.change ? change : nullptr;
    extras.view_mode = [](void*) { return g_x->mode; };
    // The rows are chosen when the menu is built, so each case needs a new one.
    rebuild();
    EXPECT_EQ(item("display.view_mode") != nullptr, c.row) << c.offers << c.change;
    if (!c.row) continue;
    EXPECT_EQ(set("display.view_mode", 1), 1);
    EXPECT_EQ(world.settings.view_mode, 1);
    EXPECT_EQ(get("display.view_mode"), 1);
    ex.accept_mode = false;
    EXPECT_EQ(set("display.view_mode", 2), 0);  // refused: the settings keep their mode
    EXPECT_EQ(world.settings.view_mode, 1);
    // Put back for the next case, whose first change must be accepted.
    ex.accept_mode = true;
  }
}

// A disk-system image gets the Disk Drive rows and the disk shortcut; this program's disk services have no
// disk, so the drive shows empty and nothing can be inserted.
TEST_F(GameMenu, DiskDriveRowsForADiskSystemImage) {
  // The menu from SetUp was built without the disk flag, so it has none of these rows.
  EXPECT_EQ(item("cyc.disk.side"), nullptr);
  EXPECT_EQ(item("cyc.shortcut.0"), nullptr);
  host.fds = true;
  ui = cyc_ui_menu_create(&host);
  ASSERT_NE(ui, nullptr);
  EXPECT_STREQ(ui->desc.subtitle, "FAMICOM DISK SYSTEM");
  std::vector<std::string> rows;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i)
    if (std::string(ui->desc.items[i].section) == "Disk Drive" || std::string(ui->desc.items[i].id) == "cyc.shortcut.0")
      rows.push_back(std::string(ui->desc.items[i].id) + "|" + ui->desc.items[i].label);
  // "Insert " ends in a space because there is no side whose name could follow it.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"cyc.disk.side|In the drive", "cyc.disk.next|Swap to the next side",
                                      "cyc.disk.eject|Insert ", "cyc.shortcut.0|Disk (show / swap side): D / LB"}))
      << (rows.size() > 3 ? rows[3] : "");
  const ZeltraRuntimeUiItem* side = item("cyc.disk.side");
  // The value -1 stands for the empty drive. Choices are counted from the minimum, so value -1
  // shows choices[0], which is "Empty".
  EXPECT_EQ(side->min, -1);
  EXPECT_EQ(side->choice_count, 1u);
  EXPECT_STREQ(side->choices[0], "Empty");
  EXPECT_STREQ(side->help, "The drive is empty.");
  EXPECT_STREQ(item("cyc.disk.next")->help, "Eject, turn the disk over, insert.");
  EXPECT_STREQ(item("cyc.disk.eject")->help, "Take the disk out, or put the selected side in.");
  EXPECT_EQ(get("cyc.disk.side"), -1);
  EXPECT_EQ(act("cyc.disk.eject"), 0);  // no sides to insert
  EXPECT_EQ(ui->desc.is_enabled(ui->desc.user, item("cyc.shortcut.0")), 0);
}

}  // namespace
