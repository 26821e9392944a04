// The memory-card manager's window in a headless ImGui over the test card service: the confirmation,
// details and unsaved-changes windows, the file buttons through the card picker and the pick service's
// native seam, the backup folders, and saves dragged from one card onto the other with the mouse.
#include <gtest/gtest.h>

#include <functional>

#include "../launcher_front/front_harness.h"
#include "cards_fixture.h"

namespace {

namespace cm = card_manager_ui;

// The desktop's dialogs as the pick service calls them: each call recorded as
// "open|title|patterns|label", "save|..." or "folder|title", answered with `answer` (1), a cancel (0)
// or a failure (-1).
struct Native {
  static int result;
  static std::string answer;
  static std::vector<std::string> calls;
  static int32_t available() { return 1; }
  static int32_t answer_with(const char* kind, const char* title, const char* const* patterns, int32_t count,
                             const char* label, char* out, size_t size) {
    std::string joined;
    for (int32_t i = 0; i < count; i++) joined += (i ? ";" : "") + std::string(patterns[i]);
    calls.push_back(std::string(kind) + "|" + (title ? title : "") + "|" + joined + "|" + (label ? label : ""));
    if (result == 1) snprintf(out, size, "%s", answer.c_str());
    return result;
  }
  static int32_t open(const char* t, const char* const* p, int32_t n, const char* l, char* out, size_t size) {
    return answer_with("open", t, p, n, l, out, size);
  }
  static int32_t save(const char* t, const char* const* p, int32_t n, const char* l, char* out, size_t size) {
    return answer_with("save", t, p, n, l, out, size);
  }
  // The card picker's own dialog: "open|title|label|patterns|label|patterns", its start in `starts`.
  static int32_t failure;  // with result -1: 0 no dialog could run, else the dialog's failure code
  static std::vector<std::string> starts;
  static int32_t card(int32_t save, const char* title, const LauncherPickFilter* filters, int32_t count,
                      const char* folder, const char* name, char* out, size_t size, int32_t* fail) {
    std::string record = std::string(save ? "save" : "open") + "|" + (title ? title : "");
    for (int32_t i = 0; i < count; i++) record += std::string("|") + filters[i].label + "|" + filters[i].patterns;
    calls.push_back(record);
    starts.push_back(std::string(folder) + "|" + name);
    *fail = result < 0 ? failure : 0;
    if (result == 1) snprintf(out, size, "%s", answer.c_str());
    return result;
  }
  static int32_t folder(const char* title, const char*, char* out, size_t size) {
    calls.push_back(std::string("folder|") + (title ? title : ""));
    if (result == 1) snprintf(out, size, "%s", answer.c_str());
    return result;
  }
};
int Native::result = 1;
int32_t Native::failure = 0;
std::string Native::answer;
std::vector<std::string> Native::calls, Native::starts;
const LngNativePickOps kNative = {Native::available, Native::open, Native::save, Native::folder};

const char* const kCardFilter = "PS1 memory cards|*.mcd *.mcr *.mc *.srm|All files|*.*";
const char* const kSaveFilter = "PS1 single saves|*.mcs|All files|*.*";

struct Window : cardtest::Cards {
  fronttest::Headless h{1280, 900};
  explicit Window(int saves_on_first = 2, bool open = true) : Cards(saves_on_first) {
    lng_set_native_pick_ops(&kNative);
    cardpicker::set_desktop_dialog(Native::card);
    Native::result = 1;
    Native::failure = 0;
    Native::calls.clear();
    Native::starts.clear();
    builtin_picker_finish(nullptr);
    if (open) {
      EXPECT_TRUE(cm::open(m.get()));
    }
  }
  ~Window() {
    builtin_picker_finish(nullptr);
    lng_set_native_pick_ops(nullptr);
    cardpicker::set_desktop_dialog(nullptr);
  }
  void body() { cm::draw(m.get(), &h.theme); }
  // One launcher frame: drawing, then the card dialog the frame asked for.
  void frames(int n = 1) {
    for (int i = 0; i < n; i++) {
      h.frame([&] { body(); }, true);
      cm::run_pending_pick(m.get());
    }
  }
  // Where the nth item drawn with this label starts (-1, -1 when it was not drawn).
  static ImVec2 at(const std::string& label, int nth = 0) {
    for (const fronttest::Label& l : fronttest::labels())
      if (l.text == label && nth-- == 0) return l.pos;
    return ImVec2(-1, -1);
  }
  bool click(const std::string& label, int nth = 0) {
    frames(2);
    ImVec2 p = at(label, nth);
    if (p.x < 0) return false;
    h.click_at(
        p, [&] { body(); }, true);
    cm::run_pending_pick(m.get());
    frames(1);
    return true;
  }
  void select_row(int nth) {
    frames(2);
    h.click_at(
        at("##save", nth), [&] { body(); }, true);
  }
  // Press on a point, move past the drag threshold to another point in small steps, release there.
  void drag(ImVec2 from, ImVec2 to, const std::function<void()>& midway = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(from.x + 8, from.y + 8);
    frames(1);
    io.MouseDown[0] = true;
    frames(1);
    for (int step = 1; step <= 6; step++) {
      float f = step / 6.0f;
      io.MousePos = ImVec2(from.x + 8 + (to.x - from.x) * f, from.y + 8 + (to.y - from.y) * f);
      frames(1);
      if (step == 3) dragging_preview = fronttest::has_label("Copy %zu block(s)");
    }
    if (midway) midway();
    frames(2);
    io.MouseDown[0] = false;
    frames(2);
  }
  bool dragging_preview = false;
  size_t calls() const { return fake.calls.size(); }
  const fakes::FakeCards::Call& last() const { return fake.calls.back(); }
};

TEST(CardManagerWindow, DeleteConfirmation) {
  Window w;
  w.select_row(1);
  ASSERT_EQ(cm::card(0).selected, 1);
  ASSERT_TRUE(w.click("Delete"));
  w.frames(2);
  for (const char* text : {"Delete save from draft", "Delete from Memory Card %d draft?", "%s\n%s",
                           "The disk file stays unchanged until Save Card.", "Cancel"})
    EXPECT_TRUE(fronttest::has_label(text)) << text;
  EXPECT_EQ(cm::delete_prompt().title, "BASLUS-00002BETA");
  EXPECT_EQ(cm::delete_prompt().file_name, "BASLUS-00002BETA");
  size_t before = w.calls();
  ASSERT_TRUE(w.click("Cancel"));
  EXPECT_FALSE(cm::delete_prompt().open);
  EXPECT_EQ(w.calls(), before);
  EXPECT_FALSE(fronttest::has_label("Delete from Memory Card %d draft?"));
  // The same from the row's right-click menu, then confirmed.
  w.frames(2);
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 row = Window::at("##save", 1);
  io.MousePos = ImVec2(row.x + 8, row.y + 8);
  w.frames(1);
  io.MouseDown[1] = true;
  w.frames(1);
  io.MouseDown[1] = false;
  w.frames(2);
  ASSERT_TRUE(fronttest::has_label("Delete from draft"));
  ASSERT_TRUE(w.click("Delete from draft"));
  ASSERT_TRUE(cm::delete_prompt().open);
  ASSERT_TRUE(w.click("Delete", 2));  // after the two panes' own "Delete" buttons
  EXPECT_FALSE(cm::delete_prompt().open);
  EXPECT_EQ(w.last().op, kCardDelete);
  EXPECT_EQ(w.last().value, 1u);
  EXPECT_EQ(w.last().flag, 1);
  ASSERT_EQ(cm::card(0).saves.size(), 1u);
  EXPECT_EQ(cm::notice(), "Save removed from the draft. Use Save Card to write changes.");
  EXPECT_TRUE(cm::card(0).dirty);
}

TEST(CardManagerWindow, SaveConfirmation) {
  Window w;
  cm::import_file(0, "a.mcs");
  ASSERT_TRUE(cm::card(0).dirty);
  ASSERT_TRUE(w.click("Save Card"));
  w.frames(2);
  ASSERT_TRUE(cm::save_prompt().open);
  for (const char* text : {"Save Card confirmation", "Save Memory Card %d?",
                           "Write this complete card draft after validation and verified backups? Existing Save As "
                           "targets are never overwritten."})
    EXPECT_TRUE(fronttest::has_label(text)) << text;
  ASSERT_TRUE(w.click("Save"));
  EXPECT_FALSE(cm::save_prompt().open);
  EXPECT_EQ(w.last().op, kCardSave);
  EXPECT_EQ(cm::notice(), "Memory Card 1 saved. Backups verified.");
  EXPECT_FALSE(cm::card(0).dirty);
}

// A read-only disk file: "Save Card" does nothing, "Save Card As" asks for a target.
TEST(CardManagerWindow, ReadOnlyCardSavesOnlyAs) {
  Window ro(2, false);
  ro.fake.drafts[0].writable = false;
  ASSERT_TRUE(cm::open(ro.m.get()));
  cm::import_file(0, "a.mcs");
  ro.frames(2);
  EXPECT_TRUE(fronttest::has_label("Disk file is read-only: use Save Card As."));
  ASSERT_TRUE(ro.click("Save Card"));
  EXPECT_FALSE(cm::save_prompt().open);
  Native::answer = ro.dir.file("elsewhere.mcd");
  ASSERT_TRUE(ro.click("Save Card As"));
  EXPECT_EQ(Native::calls.back(), std::string("save|Save Card As|") + kCardFilter);
  ASSERT_TRUE(cm::save_prompt().open);
  EXPECT_EQ(cm::save_prompt().target, ro.dir.file("elsewhere.mcd"));
  ro.frames(2);
  ASSERT_TRUE(ro.click("Save"));
  EXPECT_EQ(ro.last().op, kCardSaveAs);
  EXPECT_EQ(ro.last().path, ro.dir.file("elsewhere.mcd"));
}

TEST(CardManagerWindow, DetailsWindow) {
  Window w;
  w.select_row(0);
  ASSERT_TRUE(w.click("Details"));
  w.frames(2);
  for (const char* text :
       {"Save details", "Memory Card: %d", "Path: %s", "PS1 file: %s", "Game ID: %s", "Region: %s",
        "Size: %zu bytes | %zu blocks | %zu icon frames", "Structure: %s", "Valid chain and directory",
        "PS1 cards do not store per-save modification dates.", "Raw Shift-JIS title (unchanged)", "Close"})
    EXPECT_TRUE(fronttest::has_label(text)) << text;
  // Once the selection is gone only the button is left.
  cm::select(0, 5);
  w.frames(2);
  EXPECT_FALSE(fronttest::has_label("PS1 file: %s"));
  ASSERT_TRUE(w.click("Close"));
  EXPECT_FALSE(cm::details_open());
  EXPECT_FALSE(fronttest::has_label("Save details"));
}

TEST(CardManagerWindow, UnsavedChangesWindow) {
  Window w;
  cm::import_file(0, "a.mcs");
  Native::answer = w.card[1];
  ASSERT_TRUE(w.click("Open Card"));
  EXPECT_EQ(cm::guard_kind(), 1);
  w.frames(2);
  for (const char* text :
       {"Memory Card %d has unsaved changes.", "Save the draft before closing or opening another card?", "Keep Editing",
        "Discard Changes", "Save and Continue", "Save As and Continue"})
    EXPECT_TRUE(fronttest::has_label(text)) << text;
  // Save As and Continue: the draft goes to the chosen file, then the requested card opens.
  Native::answer = w.dir.file("kept.mcd");
  ASSERT_TRUE(w.click("Save As and Continue"));
  EXPECT_EQ(cm::notice(), "Memory Card 1 saved. Backups verified.");
  EXPECT_EQ(cm::guard_kind(), 0);
  EXPECT_EQ(cm::card(0).path, w.card[1]);
  ASSERT_GE(w.calls(), 2u);
  EXPECT_EQ(w.fake.calls[w.calls() - 2].op, kCardSaveAs);
  EXPECT_EQ(w.fake.calls[w.calls() - 2].path, w.dir.file("kept.mcd"));
  EXPECT_EQ(w.last().op, kCardOpen);
  // "   Refresh" on a clean card reads its own file again at once; on a dirty one it asks first, and
  // Discard Changes drops the draft before the file is read.
  ASSERT_TRUE(w.click("   Refresh", 1));
  EXPECT_EQ(w.last().op, kCardOpen);
  EXPECT_EQ(w.last().card, 1);
  EXPECT_EQ(w.last().path, w.card[1]);
  cm::import_file(1, "b.mcs");
  size_t before = w.calls();
  ASSERT_TRUE(w.click("   Refresh", 1));
  EXPECT_EQ(cm::guard_kind(), 2);
  EXPECT_EQ(w.calls(), before);
  ASSERT_TRUE(w.click("Discard Changes"));
  ASSERT_EQ(w.calls(), before + 2);
  EXPECT_EQ(w.fake.calls[before].op, kCardDiscard);
  EXPECT_EQ(w.fake.calls[before].flag, 1);
  EXPECT_EQ(w.last().op, kCardOpen);
  EXPECT_FALSE(cm::card(1).dirty);
  EXPECT_EQ(cm::guard_kind(), 0);
}

// The manager is a modal: a button drawn behind it (Play in the footer) takes no click while it is open,
// and takes one again once it closed. Its details window, over it, still works.
TEST(CardManagerWindow, TheManagerIsModal) {
  Window w;
  int pressed = 0;
  auto page = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 900));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(1180, 860));
    if (ImGui::Button("PLAY##behind", ImVec2(90, 30))) pressed++;
    ImGui::End();
    w.body();
  };
  for (int i = 0; i < 3; i++) w.h.frame(page, true);
  ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
  ASSERT_NE(modal, nullptr);
  EXPECT_STREQ(modal->Name, "Memory Card Manager");
  w.h.click_at(ImVec2(1190, 865), page, true);
  EXPECT_EQ(pressed, 0);
  cm::request_close();  // nothing unsaved: it closes
  ASSERT_FALSE(cm::is_open());
  for (int i = 0; i < 2; i++) w.h.frame(page, true);
  EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr);
  w.h.click_at(ImVec2(1190, 865), page, true);
  EXPECT_EQ(pressed, 1);
}

// Every way out of the launcher waits for unsaved drafts: a pending Play and a close request are held
// while the guard asks; "Keep Editing" drops them, resolving the drafts lets them through.
TEST(CardManagerWindow, EveryWayOutGoesThroughTheUnsavedChangesGuard) {
  struct Case {
    int32_t action;
    uint8_t close;
    bool keep_editing;
  } const kCases[] = {{1, 0, false}, {1, 0, true}, {3, 0, false}, {0, 1, false}, {0, 1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.action * 10 + c.close + (c.keep_editing ? 100 : 0));
    Window w;
    cm::import_file(0, "a.mcs");
    ASSERT_TRUE(cm::card(0).dirty);
    uint8_t close = c.close;
    int32_t held = 0;
    w.m->pending_action = c.action;
    lng_guard_card_exit(w.m.get(), &close, &held, true);
    EXPECT_EQ(w.m->pending_action, 0);
    EXPECT_EQ(close, 0);
    EXPECT_EQ(cm::guard_kind(), 4);
    w.frames(2);
    EXPECT_TRUE(fronttest::has_label("Memory Card %d has unsaved changes."));
    if (c.keep_editing) {
      ASSERT_TRUE(w.click("Keep Editing"));
      lng_guard_card_exit(w.m.get(), &close, &held, true);
      EXPECT_EQ(w.m->pending_action, 0);
      EXPECT_EQ(close, 0);
      EXPECT_TRUE(cm::is_open());
      continue;
    }
    ASSERT_TRUE(w.click("Discard Changes"));
    lng_guard_card_exit(w.m.get(), &close, &held, true);
    EXPECT_EQ(w.m->pending_action, c.action);
    EXPECT_EQ(close, c.action == 0 ? 1 : 0);
    EXPECT_FALSE(cm::is_open());
  }
  // Nothing unsaved, or a job running: the way out is left alone.
  Window clean;
  uint8_t close = 0;
  int32_t held = 0;
  clean.m->pending_action = 1;
  lng_guard_card_exit(clean.m.get(), &close, &held, true);
  EXPECT_EQ(clean.m->pending_action, 1);
  cm::import_file(0, "a.mcs");
  lng_guard_card_exit(clean.m.get(), &close, &held, false);
  EXPECT_EQ(clean.m->pending_action, 1);
}

// "Manage Memory Cards..." says so when the manager cannot open over the game's card service.
TEST(CardManagerWindow, ManageButtonSaysWhenTheManagerCannotOpen) {
  Window w(2, false);
  CardServiceApi other = *w.m->card_service;
  other.version = 2;
  w.m->card_service = &other;
  const char* kCannot =
      "The memory-card manager cannot open: the game's card service is not one this launcher can use.";
  auto panel = [&] { draw_save_row(w.m.get(), &w.h.theme); };
  w.h.frame(panel);
  ASSERT_TRUE(fronttest::has_label("Manage Memory Cards..."));
  EXPECT_FALSE(fronttest::has_label(kCannot));
  w.h.click_at(fronttest::label_pos("Manage Memory Cards..."), panel);
  EXPECT_FALSE(cm::is_open());
  w.h.frame(panel);
  EXPECT_TRUE(fronttest::has_label(kCannot));
  // A usable service opens it, and the line goes.
  w.m->card_service = &w.fake.api;
  w.h.click_at(fronttest::label_pos("Manage Memory Cards..."), panel);
  EXPECT_TRUE(cm::is_open());
  w.h.frame(panel);
  EXPECT_FALSE(fronttest::has_label(kCannot));
  cm::shutdown();
}

std::string folder_and_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return path.substr(0, slash) + "|" + path.substr(slash + 1);
}

// Each file button: the dialog it asks for and what the chosen file does.
TEST(CardManagerWindow, FileButtonsThroughThePicker) {
  struct Case {
    const char* button;
    int pane;
    const char* dialog;  // "kind|title|" + filter
    const char* filter;
    const char* answer;                         // a file in the scratch folder
    int32_t op;                                 // the service call that follows, -1 for none
    const char* sent;                           // the path it carries (the file in the scratch folder)
    std::function<std::string(Window&)> start;  // "folder|proposed name" the dialog starts with
  } cases[] = {
      {"Open Card", 1, "open|Open Card|", kCardFilter, "three.mcd", kCardOpen, "three.mcd",
       [](Window& w) { return folder_and_name(w.card[1]); }},
      {"Save Card As", 0, "save|Save Card As|", kCardFilter, "copy", -1, nullptr,
       [](Window& w) { return folder_and_name(w.card[0]); }},
      {"Export", 0, "save|Export PS1 save|", kSaveFilter, "out", kCardExport, "out.mcs",
       [](Window& w) {
         return folder_and_name(w.card[0]).substr(0, folder_and_name(w.card[0]).find('|') + 1) +
                cm::card(0).saves[(size_t)cm::card(0).selected].file_name + ".mcs";
       }},
      {"Import", 1, "open|Import PS1 save|", kSaveFilter, "in.mcs", kCardImport, "in.mcs",
       [](Window& w) { return folder_and_name(w.card[1]).substr(0, folder_and_name(w.card[1]).find('|') + 1); }},
  };
  for (const Case& c : cases) {
    Window w;
    ASSERT_EQ(zeltraui_memcard_format_file(w.dir.file("three.mcd").c_str()), 0);
    w.select_row(1);
    uint64_t revision = cm::card(c.pane).revision;
    Native::answer = w.dir.file(c.answer);
    size_t before = w.calls();
    ASSERT_TRUE(w.click(c.button, c.pane)) << c.button;
    ASSERT_FALSE(Native::calls.empty()) << c.button;
    EXPECT_EQ(Native::calls.back(), std::string(c.dialog) + c.filter) << c.button;
    EXPECT_EQ(Native::starts.back(), c.start(w)) << c.button;
    if (c.op < 0) {
      // Save As opens the confirmation for the chosen target, with the default extension.
      EXPECT_EQ(w.calls(), before);
      EXPECT_TRUE(cm::save_prompt().open);
      EXPECT_EQ(cm::save_prompt().target, w.dir.file("copy.mcd"));
      continue;
    }
    ASSERT_EQ(w.calls(), before + 1) << c.button;
    EXPECT_EQ(w.last().op, c.op) << c.button;
    EXPECT_EQ(w.last().card, c.pane) << c.button;
    EXPECT_EQ(w.last().path, w.dir.file(c.sent)) << c.button;
    EXPECT_EQ(w.last().revision, revision) << c.button;
    if (c.op == kCardExport) {
      EXPECT_EQ(w.last().value, 1u);
      EXPECT_EQ(cm::notice(), "MCS exported. No card changed and no backup created.");
    }
  }
}

TEST(CardManagerWindow, PickerCancelFailureAndPending) {
  Window w;
  std::string notice = cm::notice();
  Native::result = 0;  // cancelled
  size_t before = w.calls();
  ASSERT_TRUE(w.click("Import"));
  EXPECT_EQ(Native::calls.size(), 1u);
  EXPECT_EQ(w.calls(), before);
  EXPECT_EQ(cm::notice(), notice);
  EXPECT_FALSE(g_picker.open);
  // A dialog that ran and failed: the failure text in the notice, no built-in browser, nothing changed.
  Native::result = -1;
  Native::failure = 5;
  ASSERT_TRUE(w.click("Open Card", 1));
  EXPECT_FALSE(g_picker.open);
  EXPECT_EQ(cm::notice(), "The file dialog failed (code 5). No card was changed.");
  EXPECT_EQ(w.calls(), before);
  // No desktop dialog at all: the same request in the built-in browser, which also offers every file.
  Native::failure = 0;
  ASSERT_TRUE(w.click("Open Card", 1));
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Open Card");
  EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.mcd", "*.mcr", "*.mc", "*.srm", "*.*"}));
  EXPECT_TRUE(builtin_picker_matches("/cards/card1.gme"));
  EXPECT_EQ(w.calls(), before);
  builtin_picker_finish(w.card[0].c_str());
  EXPECT_EQ(w.last().op, kCardOpen);
  EXPECT_EQ(w.last().card, 1);
  EXPECT_EQ(w.last().path, w.card[0]);
  // One request at a time; the flows report the refusal in the notice.
  cm::pick(cardpicker::kOpenCard, "", nullptr);
  EXPECT_THROW(cm::pick(cardpicker::kImportSave, "", nullptr), std::runtime_error);
  cm::press_import(0);
  EXPECT_EQ(cm::notice(), "A file selection is already pending");
  // A dialog failure reaches the notice and changes nothing.
  before = w.calls();
  cm::run_pick([](const cardpicker::Dialog&, std::string*) { return false; },
               [](const cardpicker::Dialog&, std::string*) { return false; }, [] { return 12290u; });
  EXPECT_EQ(cm::notice(), "The file dialog failed (code 12290). No card was changed.");
  EXPECT_EQ(w.calls(), before);
  EXPECT_FALSE(cm::pick_pending());
}

// Copy with no draft in the other slot: a card file is opened there first, then the copy follows.
TEST(CardManagerWindow, CopyOpensTheOtherCardFirst) {
  Window w(2, false);
  w.m->settings.memcard_path[1][0] = 0;
  ASSERT_TRUE(cm::open(w.m.get()));
  ASSERT_FALSE(cm::card(1).loaded);
  w.select_row(0);
  uint64_t picked = cm::card(0).revision;
  Native::answer = w.card[1];
  ASSERT_TRUE(w.click("Copy to Card 2"));
  EXPECT_EQ(Native::calls.back(), std::string("open|Open Card|") + kCardFilter);
  ASSERT_GE(w.calls(), 2u);
  EXPECT_EQ(w.fake.calls[w.calls() - 2].op, kCardOpen);
  EXPECT_EQ(w.fake.calls[w.calls() - 2].card, 1);
  EXPECT_EQ(w.last().op, kCardCopy);
  EXPECT_EQ(w.last().revision, picked);
  EXPECT_EQ(cm::card(1).saves.size(), 1u);
  EXPECT_EQ(cm::notice(), "Save copied to the other card draft. Use Save Card to write it.");
}

TEST(CardManagerWindow, BackupFolders) {
  Window w;
  ASSERT_TRUE(w.click("Backup locations (required before Save)"));
  w.frames(1);
  EXPECT_TRUE(fronttest::has_label("Not configured"));
  EXPECT_EQ(cm::backup_folder(1), "");
  Native::answer = w.dir.file("backup-b");
  uint64_t own = cm::card(0).revision;
  ASSERT_TRUE(w.click("Choose backup folder", 1));
  EXPECT_EQ(Native::calls.back(), "folder|Memory card backup folder");
  EXPECT_EQ(w.last().op, kCardBackupSecondary);
  EXPECT_EQ(w.last().card, 0);
  EXPECT_EQ(w.last().path, w.dir.file("backup-b"));
  EXPECT_EQ(w.last().revision, own);
  EXPECT_EQ(cm::backup_folder(1), w.dir.file("backup-b"));
  EXPECT_EQ(cm::backup_folder(0), "");
  // A refused folder leaves its text in the notice.
  w.fake.fail_text = "Backup folders must be on distinct volumes";
  ASSERT_TRUE(w.click("Choose backup folder", 0));
  EXPECT_EQ(cm::notice(), "Backup folders must be on distinct volumes");
  EXPECT_EQ(cm::backup_folder(0), "");
  // A cancelled folder choice sends nothing.
  Native::result = 0;
  size_t before = w.calls();
  ASSERT_TRUE(w.click("Choose backup folder", 0));
  EXPECT_EQ(w.calls(), before);
}

TEST(CardManagerWindow, DragASaveOntoTheOtherCard) {
  Window w;
  w.frames(2);
  uint64_t picked = cm::card(0).revision;
  w.drag(Window::at("##save", 1), Window::at("Memory Card %d%s", 1));
  EXPECT_TRUE(w.dragging_preview);
  ASSERT_EQ(w.last().op, kCardCopy);
  EXPECT_EQ(w.last().card, 0);
  EXPECT_EQ(w.last().val, 1);
  EXPECT_EQ(w.last().value, 1u);
  EXPECT_EQ(w.last().revision, picked);
  ASSERT_EQ(cm::card(1).saves.size(), 1u);
  EXPECT_EQ(cm::card(1).saves[0].title, "BASLUS-00002BETA");
  EXPECT_EQ(cm::notice(), "Save copied to the other card draft. Use Save Card to write it.");

  // Dropped back on its own card: nothing happens.
  size_t before = w.calls();
  w.frames(2);
  w.drag(Window::at("##save", 0), Window::at("Memory Card %d%s", 0));
  EXPECT_EQ(w.calls(), before);

  // The source card changes while the save is dragged: the drop carries the old revision and the
  // service refuses it; neither card changes.
  w.frames(2);
  w.drag(Window::at("##save", 0), Window::at("Memory Card %d%s", 1), [&] { cm::import_file(0, "x.mcs"); });
  ASSERT_EQ(w.last().op, kCardCopy);
  EXPECT_EQ(w.last().revision, picked);
  EXPECT_NE(w.last().revision, cm::card(0).revision);
  EXPECT_EQ(cm::notice(), "Card changed since the save was chosen");
  EXPECT_EQ(cm::card(1).saves.size(), 1u);
}

TEST(CardManagerWindow, OnlyLoadedEditableCardsTakePartInDrags) {
  {
    // A target slot with no draft takes no drop.
    Window w(2, false);
    w.m->settings.memcard_path[1][0] = 0;
    ASSERT_TRUE(cm::open(w.m.get()));
    w.frames(2);
    size_t before = w.calls();
    w.drag(Window::at("##save", 0), Window::at("Memory Card %d%s", 1));
    EXPECT_TRUE(w.dragging_preview);
    EXPECT_EQ(w.calls(), before);
  }
  // A card the service does not let us edit is neither a source nor a target.
  for (int locked : {0, 1}) {
    Window l(2, false);
    l.fake.drafts[locked].locked = true;
    ASSERT_TRUE(cm::open(l.m.get()));
    ASSERT_FALSE(cm::card(locked).editable);
    l.frames(2);
    size_t before = l.calls();
    l.drag(Window::at("##save", 0), Window::at("Memory Card %d%s", 1));
    EXPECT_EQ(l.dragging_preview, locked == 1) << locked;
    EXPECT_EQ(l.calls(), before) << locked;
    EXPECT_TRUE(cm::card(1).saves.empty()) << locked;
  }
}

}  // namespace
