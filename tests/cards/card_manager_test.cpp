// The memory-card manager over the test card service: two cards made by the launcher's own empty-card
// writer, the revision rules, the unsaved-changes guard, the service's error texts and the picker's kinds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "cards_fixture.h"

namespace {

namespace cm = card_manager_ui;
using cardtest::Cards;

// Runs the card manager against a fake card service that records each call, so the tests check
// both what was sent and the notice the user sees. A Cards fixture holds the fake, the launcher
// model, two card files and a scratch folder, and cm::open() has to succeed before a test can work
// on the drafts. Revisions tie the steps together: changing a draft gives it a new one, which is
// how outdated confirmations are caught. The picker test needs no service and scripts its dialogs
// through the s_ variables.
TEST(CardManager, OpensOnlyVersionOne) {
  Cards c;
  c.fake.api.version = 2;
  EXPECT_FALSE(cm::open(c.m.get()));
  // The version is checked before a service is created, so a refusal leaves nothing to destroy.
  EXPECT_EQ(c.fake.creates, 0);
  EXPECT_FALSE(cm::is_open());
  c.fake.api.version = 1;
  ASSERT_TRUE(cm::open(c.m.get()));
  EXPECT_EQ(c.fake.creates, 1);
  ASSERT_EQ(c.fake.calls.size(), 2u);
  EXPECT_EQ(c.fake.calls[0].op, kCardOpen);
  EXPECT_EQ(c.fake.calls[1].path, c.card[1]);
  // The empty card from the launcher's writer: 15 free blocks; the first card holds two saves.
  EXPECT_EQ(cm::card(1).free_blocks, 15);
  EXPECT_TRUE(cm::card(1).saves.empty());
  // The two saves take one block each, blocks 0 and 1, which leaves 15 - 2 = 13 free.
  EXPECT_EQ(cm::card(0).free_blocks, 13);
  ASSERT_EQ(cm::card(0).saves.size(), 2u);
  EXPECT_EQ(cm::card(0).saves[1].title, "BASLUS-00002BETA");
  EXPECT_TRUE(cm::card(0).block_used[0] && cm::card(0).block_used[1] && !cm::card(0).block_used[2]);
  cm::shutdown();
  EXPECT_EQ(c.fake.destroys, 1);
  EXPECT_FALSE(cm::is_open());
}

TEST(CardManager, OwnRevisionAndPickedRevision) {
  Cards c;
  ASSERT_TRUE(cm::open(c.m.get()));
  // Read before the import, because the import itself moves the card on to a new revision.
  uint64_t before = cm::card(1).revision;
  cm::import_file(1, c.dir.file("x.mcs"));
  EXPECT_EQ(c.fake.calls.back().revision, before);  // "own": the revision last read for that card
  EXPECT_EQ(cm::notice(), "Save imported into the draft. Use Save Card to write changes.");
  cm::select(0, 1);
  uint64_t picked = cm::card(0).revision;
  cm::copy_selected(0);
  // This reference points into the recorded call list, so it holds only until another call is
  // added.
  const fakes::FakeCards::Call& copy = c.fake.calls.back();
  EXPECT_EQ(copy.op, kCardCopy);
  EXPECT_EQ(copy.card, 0);
  // Here val is the target card and value is the index of the save on the source card.
  EXPECT_EQ(copy.val, 1);
  EXPECT_EQ(copy.value, 1u);
  EXPECT_EQ(copy.revision, picked);
  // One save came from the import and one from the copy.
  EXPECT_EQ(cm::card(1).saves.size(), 2u);
  EXPECT_TRUE(cm::card(1).dirty);
  EXPECT_EQ(cm::notice(), "Save copied to the other card draft. Use Save Card to write it.");
}

TEST(CardManager, StaleConfirmationsAreRefused) {
  Cards c;
  ASSERT_TRUE(cm::open(c.m.get()));
  cm::select(0, 0);
  cm::ask_delete(0);
  cm::import_file(0, c.dir.file("x.mcs"));  // the draft changes under the open confirmation
  // Counted after the import, so the later check shows that the refused confirmation sent nothing
  // to the service.
  size_t calls = c.fake.calls.size();
  cm::confirm_delete();
  EXPECT_EQ(cm::notice(), "Save selection changed; select it again");
  EXPECT_EQ(c.fake.calls.size(), calls);
  cm::ask_save(0, "");
  cm::import_file(0, c.dir.file("y.mcs"));
  calls = c.fake.calls.size();
  cm::confirm_save();
  EXPECT_EQ(cm::notice(), "Draft changed after confirmation was opened; review and save again.");
  EXPECT_EQ(c.fake.calls.size(), calls);
  // Asking again ties the confirmation to the draft as it is now, so this one goes through.
  cm::ask_save(0, "");
  cm::confirm_save();
  EXPECT_EQ(cm::notice(), "Memory Card 1 saved. Backups verified.");
  EXPECT_FALSE(cm::card(0).dirty);
}

TEST(CardManager, UnsavedChangesGuard) {
  Cards c;
  ASSERT_TRUE(cm::open(c.m.get()));
  cm::import_file(0, "a.mcs");
  ASSERT_TRUE(cm::card(0).dirty);
  size_t calls = c.fake.calls.size();
  cm::request_open(0, c.card[1]);
  // The guard kind tells which request is on hold: 1 is opening another file, 3 is closing the
  // manager and 0 is none.
  EXPECT_EQ(cm::guard_kind(), 1);
  EXPECT_EQ(c.fake.calls.size(), calls);  // nothing opened yet
  cm::keep_editing();
  EXPECT_EQ(cm::guard_kind(), 0);
  EXPECT_TRUE(cm::card(0).dirty);
  EXPECT_EQ(cm::card(0).path, c.card[0]);
  // Closing with both cards dirty resolves card 1 first, then card 2.
  cm::import_file(1, "b.mcs");
  cm::request_close();
  EXPECT_EQ(cm::guard_kind(), 3);
  EXPECT_EQ(cm::guard_card(), 0);
  cm::discard_and_continue();
  // Discarding the first draft moves the guard on to the second, and the manager stays open until
  // that one is settled too.
  EXPECT_EQ(cm::guard_card(), 1);
  EXPECT_TRUE(cm::is_open());
  cm::discard_and_continue();
  EXPECT_EQ(cm::guard_kind(), 0);
  EXPECT_FALSE(cm::is_open());
  // Closing the manager does not by itself allow the launcher to exit; only request_exit() further
  // down does.
  EXPECT_FALSE(cm::exit_ready());
  // A clean card opens another file at once; a failed open keeps the path with its reason.
  ASSERT_TRUE(cm::open(c.m.get()));
  std::string bad = c.dir.file("bad.mcd");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // manager opens the file.
  std::ofstream(bad) << "not a card";
  cm::request_open(1, bad);
  EXPECT_EQ(cm::notice(), "Not a memory card: " + bad);
  EXPECT_EQ(cm::card(1).path, c.card[1]);  // the slot still holds its loaded draft
  cm::request_exit();
  EXPECT_TRUE(cm::exit_ready());
}

// The service's error text is outside input: one that fills the whole buffer without an end is read
// only up to the buffer's last byte.
TEST(CardManager, ServiceErrorTexts) {
  Cards c;
  ASSERT_TRUE(cm::open(c.m.get()));
  c.fake.fail_unterminated = true;
  cm::import_file(0, "x.mcs");
  // The text is 1023 characters long because the last byte of a 1024-byte buffer is kept for the
  // terminator.
  EXPECT_EQ(cm::notice(), std::string(1023, 'E'));
  c.fake.fail_text = "Backup folder missing";
  EXPECT_FALSE(cm::save_now(0, ""));
  EXPECT_EQ(cm::notice(), "Backup folder missing");
  cm::shutdown();
  try {
    cm::command(kCardSave, 0, 0, 0, "", 1, cm::kOwnRevision);
    // Without this line the test would pass silently if the command did not throw.
    ADD_FAILURE() << "a command without a service went through";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No card service");
  }
}

std::string s_picked;
uint32_t s_code = 0;
std::vector<cardpicker::Dialog> s_shown;
// Plays both the open and the save dialog. An empty s_picked means nothing was chosen, and code()
// then decides whether that was a cancel (0) or a failure.
bool answer(const cardpicker::Dialog& d, std::string* path) {
  s_shown.push_back(d);
  if (s_picked.empty()) return false;
  *path = s_picked;
  return true;
}
uint32_t code() { return s_code; }

TEST(CardPicker, Kinds) {
  testutil::ScratchDir dir;
  struct Case {
    cardpicker::Kind kind;
    const char *title, *label, *pattern, *ext;
    bool save;
  } cases[] = {
      {cardpicker::kOpenCard, "Open Card", "PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm", "mcd", false},
      {cardpicker::kSaveCardAs, "Save Card As", "PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm", "mcd", true},
      {cardpicker::kExportSave, "Export PS1 save", "PS1 single saves", "*.mcs", "mcs", true},
      {cardpicker::kImportSave, "Import PS1 save", "PS1 single saves", "*.mcs", "mcs", false},
  };
  for (const Case& c : cases) {
    // The starting path is split at its last slash: the dialog opens in "cards" with "old.mcd"
    // proposed as the name.
    cardpicker::Dialog d = cardpicker::dialog_for({c.kind, dir.file("cards/old.mcd")});
    EXPECT_STREQ(d.title, c.title);
    EXPECT_STREQ(d.filter_label, c.label);
    EXPECT_STREQ(d.filter_pattern, c.pattern);
    EXPECT_STREQ(d.all_label, "All files");
    EXPECT_STREQ(d.all_pattern, "*.*");
    EXPECT_STREQ(d.default_extension, c.ext);
    EXPECT_EQ(d.save, c.save);
    // Opening needs a file that exists, while saving may name a new one and asks before replacing
    // an old one.
    EXPECT_EQ(d.must_exist, !c.save);
    EXPECT_EQ(d.confirm_overwrite, c.save);
    EXPECT_EQ(d.folder, dir.file("cards"));
    EXPECT_EQ(d.file_name, "old.mcd");
  }
  // A path that is itself a folder becomes the starting folder, and no file name is proposed.
  cardpicker::Dialog in_folder = cardpicker::dialog_for({cardpicker::kOpenCard, dir.path()});
  EXPECT_EQ(in_folder.folder, dir.path());
  EXPECT_EQ(in_folder.file_name, "");
  s_picked = "/x/y.mcd";
  cardpicker::Result r = cardpicker::choose({cardpicker::kSaveCardAs, ""}, answer, answer, code);
  EXPECT_EQ(r.path, "/x/y.mcd");
  EXPECT_EQ(r.error, "");
  s_picked.clear();
  r = cardpicker::choose({cardpicker::kOpenCard, ""}, answer, answer, code);
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.error, "");  // cancelled
  // The dialog still returns no path, but a non-zero code turns the same outcome from a quiet
  // cancel into an error.
  s_code = 12290;
  r = cardpicker::choose({cardpicker::kOpenCard, ""}, answer, answer, code);
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.error, "The file dialog failed (code 12290). No card was changed.");
}

TEST(CardManager, FitCutsWholeCharacters) {
  // Counts one unit of width per byte, so the expected cuts can be worked out by hand.
  auto bytes = [](const std::string& s) { return static_cast<float>(s.size()); };
  EXPECT_EQ(cm::fit("short", 10, bytes), "short");
  // The dots take 3 of the 8 units, which leaves room for 5 letters.
  EXPECT_EQ(cm::fit("abcdefghij", 8, bytes), "abcde...");
  std::string jp = "\xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA";  // three 3-byte characters
  // The text is 9 bytes wide. With the dots, one character makes 6 and two would make 9, so only
  // one fits in 8; cutting by bytes would have split the second.
  EXPECT_EQ(cm::fit(jp, 8, bytes), "\xE3\x83\xA1...");
  // The dots are returned even when they are wider than the limit.
  EXPECT_EQ(cm::fit(jp, 2, bytes), "...");
}

}  // namespace
