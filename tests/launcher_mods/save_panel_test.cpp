// The "save" panel drawn headless: the battery save imported and cleared through its buttons (each
// backup compared with the old save by cmp), the memory-card button over a fake card service, and
// the quick mods at its end over a fake provider; the audio buffer's options; the Transfer Pak panel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../fakes/fake_cards.h"
#include "../launcher_front/front_harness.h"
#include "../util/scratch_dir.h"
#include "fake_provider.h"
#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_settings.h"

namespace {

using fronttest::has_label;
using fronttest::label_pos;
using modpages::FakeMods;

// Draws the panels headless and presses their controls by position: a frame is drawn, a label's
// place is looked up, and the click runs in further frames of the same panel. File choices come
// from g_pick through a picker table that is installed for the whole process, so the fixtures that
// install it remove it in TearDown. Outcomes are read from the model's status texts, from files in
// a scratch folder and from the fake provider's logs. Tests that change info build a new model
// before drawing again.
std::string g_pick;  // what the desktop picker answers

int32_t native_yes() { return 1; }
// An empty g_pick returns 0, which stands for a cancelled dialog; title, filters and start folder
// are ignored.
int32_t pick_file(const char*, const char* const*, int32_t, const char*, char* out, size_t size) {
  snprintf(out, size, "%s", g_pick.c_str());
  return g_pick.empty() ? 0 : 1;
}
const LngNativePickOps kPicker = {native_yes, pick_file, nullptr, nullptr};

// A missing file makes cmp fail, so it counts as different and not as an error of its own.
bool same_bytes(const std::string& a, const std::string& b) {
  return std::system(("cmp -s " + testutil::quote(a) + " " + testutil::quote(b)).c_str()) == 0;
}
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The order of the members matters: the three paths are made from dir, and info later points into
// the save string, so both come before the model.
struct SavePanel : ::testing::Test {
  fronttest::Headless h;
  testutil::ScratchDir dir;
  std::string save = dir.file("game.sav"), old_copy = dir.file("old.ref"), source = dir.file("other.srm");
  LauncherGameInfo info = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;

  void SetUp() override {
    // Two fills of equal length but different bytes, so a mix-up of old and new shows in the
    // contents alone. The old bytes are written twice because the save itself gets replaced or
    // deleted.
    auto old_bytes = testutil::pseudo_random_bytes(8192, 11), new_bytes = testutil::pseudo_random_bytes(8192, 12);
    testutil::write_file(save, old_bytes.data(), old_bytes.size());
    testutil::write_file(old_copy, old_bytes.data(), old_bytes.size());
    testutil::write_file(source, new_bytes.data(), new_bytes.size());
    info.native_save_path = save.c_str();
    lng_set_native_pick_ops(&kPicker);
    g_pick = source;
    open();
  }
  void TearDown() override {
    lng_set_native_pick_ops(nullptr);
    // Runs after every test, whether or not it opened the card manager.
    card_manager_ui::shutdown();
  }
  // Builds a new model from info as it stands now. The old model is deleted, so m has to be set
  // again.
  void open() {
    model.reset(new lmtest::Model(&info));
    m = model->get();
  }
  void draw() {
    h.frame([&] { panel_save_draw(m, &h.theme); });
  }
  // Draws first because the label's position comes from the last frame. A missing label ends this
  // helper but not the test that called it.
  void click(const char* label) {
    draw();
    ASSERT_TRUE(has_label(label)) << label;
    h.click_at(label_pos(label), [&] { panel_save_draw(m, &h.theme); });
  }
};

TEST_F(SavePanel, ImportOverASaveKeepsTheOldOneAsBackup) {
  click("Import Save...");
  EXPECT_STREQ(m->save_status, "Imported 8192 native save bytes.");
  EXPECT_TRUE(same_bytes(save, source));
  EXPECT_TRUE(same_bytes(save + ".bak", old_copy));
  // The import's temporary file must not be left beside the save.
  EXPECT_FALSE(exists(save + ".import.tmp"));
}

TEST_F(SavePanel, RefusedImportsLeaveTheSave) {
  struct Case {
    const char* what;
    // With 0 here the refusals below give reasons other than size: the 8192-byte save is refused
    // for being the current one.
    size_t expected_size;
    std::string pick;
    const char* status;
  };
  std::string empty = dir.file("empty.srm");
  testutil::write_file(empty, "");
  const Case cases[] = {
      {"wrong size", 4096, source, "Save import rejected: 8192 bytes; expected 4096 native save bytes."},
      {"empty file", 0, empty, "Save import rejected: the file is empty or unreadable."},
      {"the save itself", 0, save, "That file is already the current save."},
      {"picker cancelled", 0, "", ""},
  };
  for (const Case& c : cases) {
    info.native_save_size = c.expected_size;
    // A new model starts with an empty status, so the cancelled case shows that cancelling writes
    // no message.
    open();
    g_pick = c.pick;
    click("Import Save...");
    EXPECT_STREQ(m->save_status, c.status) << c.what;
    EXPECT_TRUE(same_bytes(save, old_copy)) << c.what;
    // A refusal must come before the backup is made, or a useless copy would appear.
    EXPECT_FALSE(exists(save + ".bak")) << c.what;
  }
}

TEST_F(SavePanel, ClearKeepsABackupAndSaysSo) {
  // A status left by an import must not stand for the clear.
  click("Import Save...");
  // The save now holds the imported bytes, so the reference is rewritten to match them. The clear
  // must replace the backup left by the import, which still holds the first save.
  testutil::write_file(old_copy, testutil::read_file(save).data(), 8192);
  click("Clear Save");
  EXPECT_FALSE(exists(save));
  EXPECT_TRUE(same_bytes(save + ".bak", old_copy));
  EXPECT_STREQ(m->save_status, "Save cleared; a backup was kept.");
  // Nothing left to clear: the button does nothing and the backup stays.
  click("Clear Save");
  // A second clear that went ahead without a save could have overwritten the one good copy.
  EXPECT_TRUE(same_bytes(save + ".bak", old_copy));
  EXPECT_STREQ(m->save_status, "Save cleared; a backup was kept.");
  // The labels are from the last frame drawn, so draw once more to see the state after the click.
  draw();
  EXPECT_TRUE(has_label("No save yet"));
}

TEST_F(SavePanel, ClearThatCannotBackUpKeepsTheSaveAndSaysSo) {
  // A folder in the backup's place makes writing it fail. The save may be deleted only after its
  // backup exists.
  ASSERT_EQ(mkdir((save + ".bak").c_str(), 0700), 0);  // the backup cannot be written
  click("Clear Save");
  EXPECT_TRUE(same_bytes(save, old_copy));
  EXPECT_STREQ(m->save_status, "Could not clear the save; it was kept.");
}

TEST_F(SavePanel, RowsFollowWhatTheGameOffers) {
  draw();
  EXPECT_TRUE(has_label("Battery save"));
  // Labels are recorded before their numbers are filled in, so the format text itself is looked
  // up.
  EXPECT_TRUE(has_label("%ld bytes"));
  EXPECT_FALSE(has_label("No save yet"));
  EXPECT_FALSE(has_label("Manage Memory Cards..."));

  // A card service alone: the panel is composed and offers only the manager.
  fakes::FakeCards cards;
  info.native_save_path = nullptr;
  open();
  // The list of panel names ends with a null pointer.
  const char* const list[] = {"game", "save", nullptr};
  EXPECT_EQ(find_composed(list, "save", m), nullptr);
  // Set on the same model that was just refused: whether the panel is composed is decided at each
  // call.
  m->card_service = &cards.api;
  EXPECT_NE(find_composed(list, "save", m), nullptr);
  click("Manage Memory Cards...");
  EXPECT_FALSE(has_label("Battery save"));
  EXPECT_TRUE(card_manager_ui::is_open());
  card_manager_ui::shutdown();  // before the fake service goes
}

TEST_F(SavePanel, QuickModsCloseThePanel) {
  FakeMods fake;
  fake.add_feature("a", "one", "One").quick = 1;
  info.mod_provider = &fake.table;
  open();
  draw();
  ASSERT_TRUE(has_label("Quick Mods"));
  EXPECT_GT(label_pos("Quick Mods").y, label_pos("Clear Save").y);
  // Its row switches the feature as on the Mods page, in a panel sized by its rows and in one that
  // fills its column.
  for (bool fill : {false, true}) {
    // A global switch between the two layouts. It is set back after the loop so that later tests
    // get the usual one.
    g_save_fill_h = fill;
    // The layout has changed, so the heading's position must be taken again.
    draw();
    ImVec2 heading = label_pos("Quick Mods");
    // The row is found from the heading: one text line down, then 10 pixels into the row.
    h.click_at(ImVec2(heading.x, heading.y + ImGui::GetTextLineHeightWithSpacing() + 10),
               [&] { panel_save_draw(m, &h.theme); });
  }
  g_save_fill_h = false;
  // The first layout's click switches the feature on and the second's switches it off, so both
  // clicks reached the row.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"a/one=1", "a/one=0"}));
}

// The row depends on the save path here too: without one, the game page leaves it out.
TEST_F(SavePanel, GamePageCarriesTheSaveRow) {
  h.frame([&] { panel_game_draw(m, &h.theme); });
  EXPECT_TRUE(has_label("Battery save"));
  info.native_save_path = nullptr;
  open();
  h.frame([&] { panel_game_draw(m, &h.theme); });
  EXPECT_FALSE(has_label("Battery save"));
}

// The audio buffer through a provider that offers the low-latency feature.
struct AudioBuffer : ::testing::Test {
  fronttest::Headless h;
  FakeMods fake;
  LauncherGameInfo info = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  // Adds one feature with its options, then builds the model. The diagnostics option is there in
  // every case, the target only on request; calling it again replaces the model but keeps what the
  // fake already holds.
  void add(const char* pkg = "psx.audio.low-latency", bool enabled = true, bool target = true) {
    fake.add_feature(pkg, "low-latency-audio", "Low latency audio", "", enabled);
    if (target) {
      // The value 73 lies within 20 to 180 but not on a step of 5 from 20, where the neighbours
      // are 70 and 75.
      ZeltraLauncherCModOption& o = fake.add_option(pkg, "low-latency-audio", "target_ms", 2, "73");
      o.min = 20;
      o.max = 180;
      o.step = 5;
    }
    fake.add_option(pkg, "low-latency-audio", "diagnostics", 0, "false");
    info.mod_provider = &fake.table;
    model.reset(new lmtest::Model(&info));
    m = model->get();
  }
  void body() { draw_audio_buffer_setting(m, &h.theme); }
  // The diagnostics checkbox is the last row, just above the closing note.
  ImVec2 diagnostics() {
    // Needs a frame drawn beforehand, since the note's position is read from it.
    ImVec2 note = label_pos("Applies at next game start.");
    return ImVec2(note.x, note.y - ImGui::GetFrameHeightWithSpacing());
  }
};

TEST_F(AudioBuffer, DiagnosticsOptionReachesTheProvider) {
  add();
  h.frame([&] { body(); });
  ASSERT_TRUE(has_label("Audio Buffer"));
  EXPECT_TRUE(has_label("More reserve"));  // 73 ms
  h.click_at(diagnostics(), [&] { body(); });
  // The log reads package/feature/option=value; the click turned the stored "false" into "true".
  EXPECT_EQ(fake.option_sets, (std::vector<std::string>{"psx.audio.low-latency/low-latency-audio/diagnostics=true"}));
  EXPECT_STREQ(m->mods_status, "");

  fake.refuse_option = "diagnostics";
  h.click_at(diagnostics(), [&] { body(); });
  // The refused change is logged as well, so the panel did ask the provider and then showed its
  // reason.
  ASSERT_EQ(fake.option_sets.size(), 2u);
  EXPECT_STREQ(m->mods_status, "refused: diagnostics");
}

// Without a target option the slider's heading goes, but the group and its closing note remain.
TEST_F(AudioBuffer, DiagnosticsAloneStillDrawsTheGroup) {
  add("psx.audio.low-latency", true, false);
  h.frame([&] { body(); });
  EXPECT_FALSE(has_label("Audio Buffer"));
  ASSERT_TRUE(has_label("Applies at next game start."));
  h.click_at(diagnostics(), [&] { body(); });
  EXPECT_EQ(fake.option_sets.size(), 1u);
}

TEST_F(AudioBuffer, SwitchedOffOrForeignFeatureTakesNoChange) {
  add("psx.audio.low-latency", false);
  h.frame([&] { body(); });
  ASSERT_TRUE(has_label("Applies at next game start."));
  h.click_at(diagnostics(), [&] { body(); });
  // The group is still drawn for a feature that is off, but a click on it changes nothing.
  EXPECT_TRUE(fake.option_sets.empty());

  AudioBuffer::fake.features.clear();
  fake.options.clear();
  // The same feature id under another package: the package decides, so nothing is drawn. The
  // earlier feature had to be cleared first or it would still be found.
  add("other.audio");
  h.frame([&] { body(); });
  EXPECT_FALSE(has_label("Applies at next game start."));
}

// The Transfer Pak panel over a game that inspects the pair and checks the files.
struct TransferPak : ::testing::Test {
  fronttest::Headless h;
  testutil::ScratchDir dir;
  std::string rom = dir.file("poke.gb"), save = dir.file("poke.sav");
  LauncherGameInfo info = lmtest::blank_info();
  std::unique_ptr<lmtest::Opened> model;
  LauncherModel* m = nullptr;
  void SetUp() override {
    testutil::write_file(rom, "gb");
    testutil::write_file(save, "sv");
    info.platform = "NINTENDO 64";
    info.players = 2;
    info.pak_port_limit = 2;
    info.tpak_file_checks = 1;
    // Refuses a cartridge whose path contains "bad". The message is filled in for accepted files
    // too, so the flag alone tells them apart.
    info.tpak_inspect = [](const char* r, const char*, LauncherTpakInfo* out) -> int32_t {
      out->rom_refused = strstr(r, "bad") != nullptr;
      snprintf(out->message, sizeof out->message, "%s", "Not a Game Boy cartridge.");
      return 1;
    };
    model.reset(new lmtest::Opened(&info));
    m = model->get();
    lng_set_native_pick_ops(&kPicker);
  }
  void TearDown() override { lng_set_native_pick_ops(nullptr); }
  void body() { panel_tpak_draw(m, &h.theme); }
  // Both players' rows use the same texts, so nth picks one of the equal labels in the order they
  // were drawn.
  void click(const char* label, int nth = 0) {
    h.frame([&] { body(); });
    std::vector<ImVec2> at;
    for (const auto& l : fronttest::labels())
      if (l.text == label) at.push_back(l.pos);
    ASSERT_GT(at.size(), (size_t)nth) << label;
    h.click_at(at[nth], [&] { body(); });
  }
};

TEST_F(TransferPak, FilesChosenThroughThePanelUnblockPlay) {
  ASSERT_EQ(launcher_model_pak_ports(m), 2);
  click("Transfer Pak", 1);  // player 2's switch
  EXPECT_TRUE(launcher_model_tpak_enabled(m, 1));
  // Ports count from 0, so 1 is player 2; -1 further down means that nothing blocks.
  EXPECT_EQ(launcher_model_tpak_blocking_port(m), 1);
  h.frame([&] { body(); });
  EXPECT_TRUE(has_label("Select a cartridge and battery save for Player %d's Transfer Pak"));

  g_pick = dir.file("bad.gb");
  // The file exists, so the refusal comes from the inspection and not from a missing file.
  testutil::write_file(g_pick, "gb");
  click("Browse", 0);
  EXPECT_STREQ(m->settings.tpak_rom[1], "");
  EXPECT_STREQ(m->tpak_refusal[1], "Not a Game Boy cartridge.");

  g_pick = rom;
  click("Browse", 0);
  g_pick = save;
  // Player 1's pak is off and shows no file buttons, so the second "Browse" is player 2's battery
  // save.
  click("Browse", 1);
  EXPECT_EQ(std::string(m->settings.tpak_rom[1]), rom);
  EXPECT_EQ(std::string(m->settings.tpak_save[1]), save);
  EXPECT_EQ(launcher_model_tpak_blocking_port(m), -1);
  h.frame([&] { body(); });
  EXPECT_FALSE(has_label("Select a cartridge and battery save for Player %d's Transfer Pak"));

  // One press empties both the cartridge and the save.
  click("Clear");
  EXPECT_STREQ(m->settings.tpak_rom[1], "");
  EXPECT_STREQ(m->settings.tpak_save[1], "");
}

TEST_F(TransferPak, NoPakPortsDrawNothing) {
  // Two players remain, but with no pak ports the panel leaves out even its title.
  info.pak_port_limit = 0;
  model.reset(new lmtest::Opened(&info));
  m = model->get();
  h.frame([&] { body(); });
  EXPECT_FALSE(has_label("TRANSFER PAK"));
}

}  // namespace
