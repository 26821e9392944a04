// The runtime menu model and its standard rows over a fake host: sections and folders, invalid
// paths, navigation, value texts, choices that wrap, two-press confirmations and the row masks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "menu/zeltra_runtime_ui.h"

namespace {

// Drives the runtime menu model through its C interface against a scripted host. desc_for ties the
// callbacks below to one FakeHost through the user pointer; a test creates a model, opens a
// section, feeds inputs, then compares the model's own fields with what the host recorded. The
// model reaches settings by item id through these callbacks, so a test plants a value in the
// host's maps before the step that reads it. Host and item arrays are held by address and stay
// alive until the model is destroyed.
struct FakeHost {
  std::map<std::string, int32_t> values;
  std::map<std::string, int> enabled;  // absent = enabled
  std::vector<std::string> actions;
  // One entry per visibility callback, 1 for open and 0 for close, so {1, 0} also proves that
  // neither was reported twice.
  std::vector<int> visibility;
  std::vector<std::string> texts_set;
  int saves = 0;
  // Makes get_value fail for every id, whatever values holds.
  bool refuse_get = false;
};

// An id without a value fails and leaves *out untouched. The count test has to come before the
// subscript, because operator[] on the map would insert a 0 and turn an unknown item into a known
// one.
int get_value(void* u, const ZeltraRuntimeUiItem* item, int32_t* out) {
  auto* h = static_cast<FakeHost*>(u);
  if (h->refuse_get || !h->values.count(item->id)) return 0;
  *out = h->values[item->id];
  return 1;
}
// Creates the entry when the id is new, so from then on get_value answers for it too.
int set_value(void* u, const ZeltraRuntimeUiItem* item, int32_t v) {
  static_cast<FakeHost*>(u)->values[item->id] = v;
  return 1;
}
int run_action(void* u, const ZeltraRuntimeUiItem* item) {
  static_cast<FakeHost*>(u)->actions.push_back(item->id);
  return 1;
}
// The count test keeps operator[] from inserting a 0, which would silently disable the row from
// its first query on.
int is_enabled(void* u, const ZeltraRuntimeUiItem* item) {
  auto* h = static_cast<FakeHost*>(u);
  return h->enabled.count(item->id) ? h->enabled[item->id] : 1;
}
void save(void* u) { ++static_cast<FakeHost*>(u)->saves; }
void visibility(void* u, int open) { static_cast<FakeHost*>(u)->visibility.push_back(open); }
int get_text(void*, const ZeltraRuntimeUiItem*, char* b, size_t n) {
  std::snprintf(b, n, "%s", "name");
  return 1;
}
// Keeps each committed text in order and accepts it, so a test sees both the wording and the
// number of commits.
int set_text(void* u, const ZeltraRuntimeUiItem*, const char* t) {
  static_cast<FakeHost*>(u)->texts_set.push_back(t);
  return 1;
}

// Value-initialised first, so options such as skip_disabled stay 0 until a test sets them on the
// returned copy. The items and the host are stored as pointers, not copied here.
ZeltraRuntimeUiDesc desc_for(FakeHost* h, const ZeltraRuntimeUiItem* items, size_t n) {
  ZeltraRuntimeUiDesc d{};
  d.items = items;
  d.item_count = n;
  d.user = h;
  d.get_value = get_value;
  d.set_value = set_value;
  d.run_action = run_action;
  d.is_enabled = is_enabled;
  d.save = save;
  d.visibility = visibility;
  d.get_text = get_text;
  d.set_text = set_text;
  return d;
}

// The id is passed as the label as well, so row_labels can be compared with ids. The item keeps
// the caller's pointers: strings built at run time, like the deep paths below, must outlive it.
ZeltraRuntimeUiItem toggle(const char* id, const char* section) {
  return {id, section, id, nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr};
}

// A folder row carries no item and gets a "+" in front, which keeps a folder apart from an item of
// the same name.
std::vector<std::string> row_labels(const ZeltraRuntimeUi* ui) {
  std::vector<std::string> out;
  for (size_t i = 0; i < zeltra_runtime_ui_view_row_count(ui); ++i) {
    ZeltraRuntimeUiRow r;
    zeltra_runtime_ui_view_row(ui, i, &r);
    out.push_back(std::string(r.item ? "" : "+") + r.label);
  }
  return out;
}

struct Paths : ::testing::Test {
  FakeHost host;
  // The order is part of the test. Under Display, a comes first, b opens the Advanced folder, d
  // follows, e falls into the existing Advanced, f opens Other and g adds no row: a, +Advanced, d,
  // +Other.
  std::vector<ZeltraRuntimeUiItem> items{
      toggle("a", "Display"),
      toggle("b", "Display/Advanced"),
      toggle("c", ""),
      toggle("d", "Display"),
      toggle("e", "Display/Advanced/X"),
      toggle("f", "Display/Other"),
      toggle("bad1", "A//B"),
      toggle("bad2", "/A"),
      toggle("bad3", "A/"),
      toggle("g", "Display/Advanced"),
  };
  ZeltraRuntimeUi* ui = nullptr;
  void SetUp() override {
    auto d = desc_for(&host, items.data(), items.size());
    ui = zeltra_runtime_ui_create(&d);
    ASSERT_NE(ui, nullptr);
  }
  // googletest runs this even after a fatal failure in SetUp; ui may then still be null, which
  // destroy accepts.
  void TearDown() override { zeltra_runtime_ui_destroy(ui); }
};

TEST_F(Paths, SectionsFoldersAndInvalidPaths) {
  // Sections appear in order of first use: a brings Display, and the empty path of c lands in
  // Settings. The assertion is fatal because the next two lines index the array.
  ASSERT_EQ(ui->section_count, 2u);  // A//B, /A and A/ make no section
  EXPECT_STREQ(ui->sections[0], "Display");
  EXPECT_STREQ(ui->sections[1], "Settings");
  zeltra_runtime_ui_open(ui);
  zeltra_runtime_ui_enter_section(ui, 0);
  // Direct items and one folder entry per next segment, placed at its first item.
  EXPECT_EQ(row_labels(ui), (std::vector<std::string>{"a", "+Advanced", "d", "+Other"}));
  ASSERT_EQ(zeltra_runtime_ui_enter_folder(ui, 1), 1);
  // One level down the same rule applies to the rest of the path: b and g are direct items, e
  // yields the folder X between them.
  EXPECT_EQ(row_labels(ui), (std::vector<std::string>{"b", "+X", "g"}));
  char title[64];
  zeltra_runtime_ui_page_title(ui, title, sizeof title);
  EXPECT_STREQ(title, "Display > Advanced");
  EXPECT_EQ(zeltra_runtime_ui_enter_folder(ui, 0), 0);  // an item entry is no folder
  ASSERT_EQ(zeltra_runtime_ui_enter_folder(ui, 1), 1);
  EXPECT_EQ(row_labels(ui), (std::vector<std::string>{"e"}));
  // Back climbs to the row the folder was entered from.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
  // X was row 1 of Advanced, and Advanced was row 1 of Display, so both steps back end on 1 and
  // not on the first row.
  EXPECT_EQ(ui->selected, 1);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
  EXPECT_EQ(ui->selected, 1);
  // An empty folder text means the top page of the section.
  EXPECT_EQ(ui->folder[0], 0);
  // At the top page back returns to the section list with the section kept; there it closes.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
  EXPECT_EQ(ui->in_page, 0);
  EXPECT_EQ(zeltra_runtime_ui_view_selected_row(ui), 0);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 1);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 0);
  EXPECT_EQ(host.visibility, (std::vector<int>{1, 0}));
}

// Unlike the page, which shows four rows for Display, these functions see neither folders nor the
// items inside them. An index past the last match gives null.
TEST_F(Paths, SectionItemsCountOnlyExactPaths) {
  EXPECT_EQ(zeltra_runtime_ui_section_item_count(ui, 0), 2u);  // a, d
  EXPECT_EQ(zeltra_runtime_ui_section_item_count(ui, 1), 0u);  // the empty path is not "Settings"
  EXPECT_STREQ(zeltra_runtime_ui_section_item(ui, 0, 1)->id, "d");
  EXPECT_EQ(zeltra_runtime_ui_section_item(ui, 0, 2), nullptr);
}

// Both limits are tested on one model: row 0 of S is the chain of nine f folders, row 1 the folder
// with the long name.
TEST_F(Paths, FolderDepthAndLengthLimits) {
  std::string deep = "S";
  for (int i = 0; i < 9; ++i) deep += "/f";
  std::string longp = "S/" + std::string(150, 'x') + "/" + std::string(60, 'y');
  std::vector<ZeltraRuntimeUiItem> v{toggle("deep", deep.c_str()), toggle("long", longp.c_str())};
  auto d = desc_for(&host, v.data(), v.size());
  ZeltraRuntimeUi* m = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_open_section(m, "S");
  // Nine levels exist, so without the limit this would reach 9: on the last page row 0 is the item
  // itself, which cannot be entered.
  int entered = 0;
  while (zeltra_runtime_ui_enter_folder(m, 0)) ++entered;
  EXPECT_EQ(entered, 8);  // a ninth level is refused
  // Opening the section again leaves the deep folder and returns to the top page, where row 1 is
  // the long folder.
  zeltra_runtime_ui_open_section(m, "S");
  ASSERT_EQ(zeltra_runtime_ui_enter_folder(m, 1), 1);  // 150 characters fit
  // The path below the section would be 150 + 1 for the slash + 60 = 211 characters.
  EXPECT_EQ(zeltra_runtime_ui_enter_folder(m, 0), 0);  // 211 do not
  zeltra_runtime_ui_destroy(m);
}

TEST(Model, MissingDescriptorPartsGiveNoModel) {
  EXPECT_EQ(zeltra_runtime_ui_create(nullptr), nullptr);
  ZeltraRuntimeUiItem it = toggle("a", "S");
  ZeltraRuntimeUiDesc d{};
  d.items = &it;
  EXPECT_EQ(zeltra_runtime_ui_create(&d), nullptr);  // count 0
  // The count is now valid, so the null items pointer alone must cause the refusal.
  d.item_count = 1;
  d.items = nullptr;
  EXPECT_EQ(zeltra_runtime_ui_create(&d), nullptr);
  // Every operation accepts a missing model.
  EXPECT_EQ(zeltra_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  zeltra_runtime_ui_adjust_current(nullptr, 1, 1, 0);
  zeltra_runtime_ui_destroy(nullptr);
}

// Value texts and the changes of each kind.
struct Values : ::testing::Test {
  FakeHost host;
  // Declared before items because members are initialised in this order and the items store the
  // addresses of both arrays.
  const char* const labels[3] = {"Lo", "Mid", "Hi"};
  const int32_t vals[3] = {10, 20, 40};
  // All share the section S without folders, so an item's index here is also its row number in
  // at() and value(). ChoiceV maps through vals, while ChoiceI has no value table and takes its
  // label at value - min: 1 is Lo, 3 is Hi.
  std::vector<ZeltraRuntimeUiItem> items{
      toggle("t", "S"),
      {"r", "S", "Range", nullptr, ZRUI_RANGE, 0, 100, 5, nullptr, 0, nullptr},
      {"cv", "S", "ChoiceV", nullptr, ZRUI_CHOICE, 0, 2, 1, labels, 3, vals},
      {"ci", "S", "ChoiceI", nullptr, ZRUI_CHOICE, 1, 3, 1, labels, 3, nullptr},
      {"act", "S", "Act", nullptr, ZRUI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
      {"txt", "S", "Txt", nullptr, ZRUI_TEXT, 0, 0, 0, nullptr, 0, nullptr},
      {"n", "S", "NoLabels", nullptr, ZRUI_CHOICE, -1, 1, 1, nullptr, 0, nullptr},
  };
  ZeltraRuntimeUi* ui = nullptr;
  void SetUp() override {
    auto d = desc_for(&host, items.data(), items.size());
    ui = zeltra_runtime_ui_create(&d);
    zeltra_runtime_ui_open_section(ui, "S");
  }
  void TearDown() override { zeltra_runtime_ui_destroy(ui); }
  // Asks the model anew on each call, so a value changed in the host shows up without any refresh.
  std::string value(int row) {
    ZeltraRuntimeUiRow r;
    zeltra_runtime_ui_view_row(ui, size_t(row), &r);
    return r.value;
  }
  // Writes the selection directly instead of moving to it, which lets a test land on a disabled
  // row too.
  void at(int row) { ui->selected = row; }
};

TEST_F(Values, ValueTexts) {
  struct Case {
    int row;
    const char* id;
    int32_t v;
    const char* text;
  };
  // Any nonzero toggle reads On, and a range shows the host's number even outside its limits. A
  // choice shows "?" when its value has no label: 30 is not in vals, and 0 and 4 lie outside 1..3.
  // Without labels the number itself is shown.
  const Case cases[] = {
      {0, "t", 0, "Off"}, {0, "t", 7, "On"},  {1, "r", -3, "-3"},    {2, "cv", 20, "Mid"},
      {2, "cv", 30, "?"}, {3, "ci", 1, "Lo"}, {3, "ci", 0, "?"},     {3, "ci", 4, "?"},
      {6, "n", -1, "-1"}, {4, "act", 0, ">"}, {5, "txt", 0, "name"},
  };
  for (const Case& c : cases) {
    host.values[c.id] = c.v;
    EXPECT_EQ(value(c.row), c.text) << c.id << " " << c.v;
  }
  // The toggle still has a stored value here; only the failed read makes the text "?".
  host.refuse_get = true;
  EXPECT_EQ(value(0), "?");
}

TEST_F(Values, ChangesWrapClampAndSave) {
  struct Case {
    int row;
    const char* id;
    int32_t from;
    int input;
    int32_t to;
  };
  // A toggle flips in either direction, and 5 counts as on. The range clamps: 98 + 5 = 103 becomes
  // 100, 3 - 5 = -2 becomes 0. Choices wrap: 40 is the last of 10, 20, 40, so right gives 10. The
  // unlisted 33 is taken as the first entry, so right gives the second, 20.
  const Case cases[] = {
      {0, "t", 0, ZRUI_IN_LEFT, 1},     {0, "t", 1, ZRUI_IN_RIGHT, 0},    {0, "t", 5, ZRUI_IN_ACCEPT, 0},
      {1, "r", 98, ZRUI_IN_RIGHT, 100}, {1, "r", 3, ZRUI_IN_LEFT, 0},     {2, "cv", 40, ZRUI_IN_RIGHT, 10},
      {2, "cv", 10, ZRUI_IN_LEFT, 40},  {2, "cv", 33, ZRUI_IN_RIGHT, 20},  // not a value: steps from the first
      {3, "ci", 3, ZRUI_IN_RIGHT, 1},   {3, "ci", 1, ZRUI_IN_LEFT, 3},    {6, "n", 1, ZRUI_IN_RIGHT, -1},
  };
  for (const Case& c : cases) {
    host.values[c.id] = c.from;
    at(c.row);
    // Taken anew for each case, so the check below demands exactly one save per change.
    const int saves = host.saves;
    // After the input code come the pressed flag and the repeat flag.
    zeltra_runtime_ui_handle_input(ui, c.input, 1, 0);
    EXPECT_EQ(host.values[c.id], c.to) << c.id << " from " << c.from;
    EXPECT_EQ(host.saves, saves + 1);
    EXPECT_STREQ(ui->status, "Saved");
    // The "Saved" notice lives half as long as a text given to zeltra_runtime_ui_set_status, which
    // gets 180.
    EXPECT_EQ(ui->status_ttl, 90u);
  }
  // No change, no save; a repeated toggle does nothing.
  host.values["r"] = 100;
  // 100 + 5 clamps back to 100, so the value equals the old one and nothing may be saved.
  at(1);
  const int saves = host.saves;
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_RIGHT, 1, 0);
  host.values["t"] = 0;
  at(0);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_RIGHT, 1, 1);
  EXPECT_EQ(host.values["t"], 0);
  EXPECT_EQ(host.saves, saves);
}

TEST_F(Values, ActionsTextsAndDisabledRows) {
  at(4);
  // Left and right change values; an action runs on accept alone, and a held key must not run it
  // again and again.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_RIGHT, 1, 0);   // not an activation
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 1);  // a repeat
  EXPECT_TRUE(host.actions.empty());
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(host.actions, std::vector<std::string>{"act"});
  EXPECT_STREQ(ui->status, "Done");
  at(5);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  // Accept on a text row starts text entry and fills the edit buffer through get_text; the host's
  // text changes only at the commit below.
  EXPECT_EQ(zeltra_runtime_ui_wants_text_input(ui), 1);
  EXPECT_STREQ(ui->text, "name");
  EXPECT_EQ(zeltra_runtime_ui_commit_text(ui, &items[5], "new"), 1);
  EXPECT_EQ(host.texts_set, std::vector<std::string>{"new"});
  zeltra_runtime_ui_close(ui);
  EXPECT_EQ(zeltra_runtime_ui_wants_text_input(ui), 0);
  // Closing left the page, so the section has to be opened again before a row can be selected.
  zeltra_runtime_ui_open_section(ui, "S");
  host.enabled["act"] = 0;
  at(4);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  // Still the one action from before: accept on a disabled row does not reach the host.
  EXPECT_EQ(host.actions.size(), 1u);
}

// The return value tells whether the menu took the input. Closed, it takes nothing but a fresh
// press of the menu key; open, it takes everything, even the unknown code 7 and releases.
TEST_F(Values, InputWhileClosedAndReleases) {
  zeltra_runtime_ui_close(ui);
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0), 0);
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 1, 1), 0);  // repeated
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 0, 0), 0);  // released
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 0);
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 1, 0), 1);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 1);
  // Opened by key, the menu starts at the section list, although the fixture had been inside a
  // page.
  EXPECT_EQ(ui->in_page, 0);
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, 7, 1, 0), 1);
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 0, 0), 1);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 1);
  // A repeat is taken but does not close the menu, otherwise holding the key would open and close
  // it in turn.
  EXPECT_EQ(zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 1, 1), 1);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 1);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_MENU, 1, 0);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 0);
}

TEST(Model, SkipDisabledStepsOverDisabledRows) {
  FakeHost host;
  // The page rows are a, b, the folder F and d, so the only rows that can be selected are 2 and 3.
  std::vector<ZeltraRuntimeUiItem> v{toggle("a", "S"), toggle("b", "S"), toggle("c", "S/F"), toggle("d", "S")};
  host.enabled["a"] = 0;
  host.enabled["b"] = 0;
  auto d = desc_for(&host, v.data(), v.size());
  d.skip_disabled = 1;
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_open_section(ui, "S");
  EXPECT_EQ(ui->selected, 2);  // the folder is the first entry that qualifies
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  EXPECT_EQ(ui->selected, 3);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  EXPECT_EQ(ui->selected, 2);  // wraps past a and b
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_UP, 1, 0);
  EXPECT_EQ(ui->selected, 3);
  zeltra_runtime_ui_destroy(ui);
  // Every entry disabled: first row 0, and moves leave it.
  host.enabled["c"] = host.enabled["d"] = 0;
  std::vector<ZeltraRuntimeUiItem> w{toggle("a", "S"), toggle("b", "S")};
  d = desc_for(&host, w.data(), w.size());
  // desc_for returned a fresh descriptor, so the option has to be set again.
  d.skip_disabled = 1;
  ui = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_open_section(ui, "S");
  EXPECT_EQ(ui->selected, 0);
  // With no enabled row to find, the search has to end after one round and keep the selection.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  EXPECT_EQ(ui->selected, 0);
  zeltra_runtime_ui_destroy(ui);
}

// The model knows these two ids itself: while the fullscreen value is nonzero, window scale is off
// even though the host calls it enabled. With fullscreen at 0 the host's answer decides.
TEST(Model, FullscreenDisablesWindowScale) {
  FakeHost host;
  std::vector<ZeltraRuntimeUiItem> v{toggle("display.window_scale", "D"), toggle("display.fullscreen", "D")};
  auto d = desc_for(&host, v.data(), v.size());
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create(&d);
  host.values["display.fullscreen"] = 2;
  EXPECT_EQ(zeltra_runtime_ui_item_enabled(ui, &v[0]), 0);
  host.values["display.fullscreen"] = 0;
  EXPECT_EQ(zeltra_runtime_ui_item_enabled(ui, &v[0]), 1);
  host.enabled["display.window_scale"] = 0;
  EXPECT_EQ(zeltra_runtime_ui_item_enabled(ui, &v[0]), 0);
  zeltra_runtime_ui_destroy(ui);
}

TEST(Model, StatusConfirmAndToastTexts) {
  FakeHost host;
  ZeltraRuntimeUiItem it = toggle("a", "S");
  auto d = desc_for(&host, &it, 1);
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_set_status(ui, std::string(80, 'x').c_str());
  // 80 characters are cut to 47, plus the terminator.
  EXPECT_EQ(std::string(ui->status).size(), 47u);
  EXPECT_EQ(ui->status_ttl, 180u);
  zeltra_runtime_ui_set_status(ui, nullptr);
  EXPECT_EQ(ui->status_ttl, 0u);
  // The first call only arms the item and shows the prompt, a default one for null; the second
  // confirms and disarms, so the third starts over.
  EXPECT_EQ(zeltra_runtime_ui_confirm(ui, &it, nullptr), 0);
  EXPECT_STREQ(ui->status, "Press again to confirm");
  EXPECT_EQ(zeltra_runtime_ui_confirm(ui, &it, nullptr), 1);
  EXPECT_EQ(zeltra_runtime_ui_confirm(ui, &it, "Sure?"), 0);
  ui->status_ttl = 0;  // ran out
  EXPECT_EQ(zeltra_runtime_ui_confirm(ui, &it, "Sure?"), 0);
  EXPECT_EQ(zeltra_runtime_ui_toast_visible(ui), 0);
  // A toast without a title is still visible, and its body is cut to 319 characters.
  zeltra_runtime_ui_set_toast(ui, nullptr, std::string(400, 'b').c_str());
  EXPECT_EQ(zeltra_runtime_ui_toast_visible(ui), 1);
  EXPECT_EQ(std::string(ui->toast_body).size(), 319u);
  // Both values are clamped to 0..1.
  zeltra_runtime_ui_set_backdrop(ui, -1, 2);
  EXPECT_EQ(ui->dim, 0.0f);
  EXPECT_EQ(ui->opacity, 1.0f);
  zeltra_runtime_ui_destroy(ui);
}

// The standard rows.
ZeltraRuntimeUiStandard standard(FakeHost* h, uint64_t rows) {
  ZeltraRuntimeUiStandard s{};
  // No items are given, since the standard rows come from the mask and a game's own rows from
  // extra.
  s.desc = desc_for(h, nullptr, 0);
  s.rows = rows;
  return s;
}

// Reads the descriptor inside the model, which holds the list built from the mask and not the
// empty one passed in.
std::vector<std::string> ids(const ZeltraRuntimeUi* ui) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) out.push_back(ui->desc.items[i].id);
  return out;
}

TEST(Standard, MasksPickRowsInTableOrder) {
  FakeHost host;
  struct Case {
    uint64_t rows;
    std::vector<std::string> ids;
  };
  // 0x1C13 sets bits 0, 1, 4, 10, 11 and 12, one row each; 0x1C17 adds bit 2, the view mode. Bit
  // 19 alone brings two rows. The last mask shows that order follows the table and not the bit
  // number: the state slot, bit 21, comes before save state.
  const Case cases[] = {
      {0x1C13,
       {"display.fullscreen", "display.window_scale", "graphics.integer_scale", "audio.enabled", "audio.volume",
        "system.resume"}},
      {0x1C17,
       {"display.fullscreen", "display.window_scale", "display.view_mode", "graphics.integer_scale", "audio.enabled",
        "audio.volume", "system.resume"}},
      {1ull << 19, {"display.menu_dim", "display.menu_opacity"}},
      {(1ull << 21) | (1ull << 13) | (1ull << 16) | (1ull << 7),
       {"graphics.fmv_filter", "graphics.resolution_scale", "system.state_slot", "system.save_state"}},
  };
  for (const Case& c : cases) {
    auto s = standard(&host, c.rows);
    ZeltraRuntimeUi* ui = zeltra_runtime_ui_create_standard(&s);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids(ui), c.ids);
    zeltra_runtime_ui_destroy(ui);
  }
  // An empty mask without extra rows leaves nothing to show, so there is no model; a single extra
  // row is enough to get one.
  auto none = standard(&host, 0);
  EXPECT_EQ(zeltra_runtime_ui_create_standard(&none), nullptr);
  ZeltraRuntimeUiItem extra = toggle("game.x", "Game");
  none.extra = &extra;
  none.extra_count = 1;
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create_standard(&none);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ids(ui), std::vector<std::string>{"game.x"});
  zeltra_runtime_ui_destroy(ui);
}

TEST(Standard, RangesAndViewModes) {
  FakeHost host;
  auto s = standard(&host, (1ull << 1) | (1ull << 2) | (1ull << 21));
  // Limits of 0 or below fall back to defaults, here 8 for the window scale and 10 for the state
  // slot.
  s.window_scale_max = 0;
  s.state_slot_max = -1;
  // 4 is bit 2, the mode with value 2. Native is offered although its bit is not set.
  s.view_modes = 4;
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create_standard(&s);
  const ZeltraRuntimeUiItem* items = ui->desc.items;
  EXPECT_EQ(items[0].min, 1);
  EXPECT_EQ(items[0].max, 8);
  EXPECT_EQ(items[2].min, 1);
  EXPECT_EQ(items[2].max, 10);
  ASSERT_EQ(items[1].choice_count, 2u);
  EXPECT_STREQ(items[1].choices[0], "Native");
  EXPECT_STREQ(items[1].choices[1], "Adaptive");
  EXPECT_EQ(items[1].choice_values[1], 2);
  host.values["display.view_mode"] = 0;
  zeltra_runtime_ui_open_section(ui, "Display");
  ui->selected = 1;
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_RIGHT, 1, 0);
  // The step goes from the first choice to the second through choice_values, so 0 becomes 2 and
  // the mode 1, which is not offered, is skipped.
  EXPECT_EQ(host.values["display.view_mode"], 2);
  zeltra_runtime_ui_destroy(ui);
}

TEST(Standard, QuitNeedsTwoPressesWithinTheStatusLife) {
  FakeHost host;
  auto s = standard(&host, 1ull << 18);
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create_standard(&s);
  zeltra_runtime_ui_open_section(ui, "System");
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  EXPECT_STREQ(ui->status, "Press again to quit");
  EXPECT_EQ(ui->status_ttl, 180u);
  EXPECT_TRUE(host.actions.empty());
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(host.actions, std::vector<std::string>{"system.quit"});
  // After the status ran out the next press arms again.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  ui->status_ttl = 0;
  // This press would have confirmed the one before it; with the status gone it only arms, so the
  // action count stays at 1. It also leaves a confirmation pending for the close below to clear.
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(host.actions.size(), 1u);
  // Closing the menu clears a pending confirmation.
  zeltra_runtime_ui_close(ui);
  EXPECT_EQ(ui->status_ttl, 0u);
  EXPECT_EQ(ui->pending, nullptr);
  zeltra_runtime_ui_destroy(ui);
}

}  // namespace
