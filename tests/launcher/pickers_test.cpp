// File pickers: filter texts and the extension check, and the dialog helper run by argument vector
// against a stub that records its arguments and answers as told.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_pickers.h"

namespace {

// Checks the file pickers without showing a real dialog. The filter texts and the extension check
// are plain table tests; the others use PickerStub, which puts a script in the place of zenity or
// kdialog. answer() sets the script's exit code and path in the environment and removes the old
// log, the picker then runs the script, and calls() returns the arguments it logged. answer()
// therefore comes before each exchange whose arguments are compared, or earlier calls would be in
// the text too.
TEST(LauncherPickers, FilterDescriptions) {
  struct Case {
    std::vector<const char*> patterns;
    const char* label;
    const char* description;
  } const kCases[] = {
      {{"*.nes", "*.NES"}, nullptr, ".nes"},
      {{"*.nes", "*"}, nullptr, ".nes (other filenames also shown)"},
      {{"*.nes", "*.fds"}, "NES images", "NES images (.nes, .fds)"},
      {{"nes", nullptr, ""}, nullptr, "nes"},
      {{"*.*"}, "Anything", "Anything (Any file)"},
      {{}, nullptr, "Any file"},
  };
  for (const Case& c : kCases) {
    char out[768];
    // Spellings that differ only in case are listed once, and null or empty patterns are skipped.
    // A "*" beside real extensions adds the note about other filenames, while "*.*" alone, or no
    // pattern, reads "Any file".
    launcher_picker_filter_description(c.patterns.data(), (int32_t)c.patterns.size(), c.label, out, sizeof out);
    EXPECT_STREQ(out, c.description);
  }
}

TEST(LauncherPickers, ExtensionCheck) {
  const char* nes[] = {"*.nes"};
  const char* any[] = {"*.nes", "*"};
  // Neither of these is a star, a dot and an extension, so they accept nothing, not even
  // "/g/game." with its bare dot.
  const char* bare[] = {"nes", "*."};
  struct Case {
    const char* path;
    const char* const* patterns;
    int32_t count;
    int32_t accepted;
  } const kCases[] = {
      {"/g/GAME.NES", nes, 1, 1},  {"/g/game.nes.bak", nes, 1, 0}, {"/g/game", nes, 1, 0},
      {"/g/game", any, 2, 1},      {"/g.nes/game", nes, 1, 0},     {"C:\\g\\x.nes", nes, 1, 1},
      {"/g/game.nes", bare, 2, 0}, {"/g/game.", bare, 2, 0},       {"/g/anything", nullptr, 0, 1},
  };
  // Only the last extension of the last path part counts: "game.nes.bak" and "/g.nes/game" are
  // both refused. Backslashes separate parts too, and an empty pattern list accepts any path.
  for (const Case& c : kCases)
    EXPECT_EQ(launcher_picker_extension_accepted(c.path, c.patterns, c.count), c.accepted) << c.path;
}

// Records each call's arguments one per line (a blank line between calls) and answers from the
// environment: PICKER_STUB_EXIT, and PICKER_STUB_PATH on standard output.
const char kStub[] = R"(#!/usr/bin/python3
import os, sys
with open(os.environ["PICKER_STUB_LOG"], "a") as log:
    log.write("\n".join(sys.argv[1:]) + "\n\n")
if "--warning" in sys.argv or "--sorry" in sys.argv:
    sys.exit(0)
sys.stdout.write(os.environ.get("PICKER_STUB_PATH", "") + "\n")
sys.exit(int(os.environ["PICKER_STUB_EXIT"]))
)";

class PickerStub : public ::testing::Test {
 protected:
  void SetUp() override {
    stub = dir.file("zenity");
    FILE* f = fopen(stub.c_str(), "wb");
    fputs(kStub, f);
    fclose(f);
    // The picker runs the stub as a program, so it needs the execute bit.
    chmod(stub.c_str(), 0755);
    log = dir.file("log");
    setenv("PICKER_STUB_LOG", log.c_str(), 1);
    // The kdialog path names a file that is not there, so only the zenity stub can answer.
    launcher_picker_set_helpers(stub.c_str(), dir.file("no-kdialog").c_str());
  }
  void TearDown() override {
    // The helper paths outlive a single test, while the scratch folder goes with the fixture, so
    // they are reset here.
    launcher_picker_set_helpers(nullptr, nullptr);
    for (const char* v : {"PICKER_STUB_LOG", "PICKER_STUB_EXIT", "PICKER_STUB_PATH"}) unsetenv(v);
  }
  void answer(int exit_code, const char* path) {
    setenv("PICKER_STUB_EXIT", std::to_string(exit_code).c_str(), 1);
    setenv("PICKER_STUB_PATH", path, 1);
    // The stub appends to its log, so removing it makes calls() return only what follows; an empty
    // text then means that no helper ran.
    remove(log.c_str());
  }
  std::string calls() {
    std::vector<unsigned char> b = testutil::read_file(log);
    return std::string(b.begin(), b.end());
  }
  testutil::ScratchDir dir;
  std::string stub, log;
};

TEST_F(PickerStub, OpenDialogResults) {
  const char* pats[] = {"*.nes", "*.NES"};
  char out[256];
  // A shell would expand or strip these characters. The log must show the title unchanged and as
  // one argument.
  const char* title = "Pick; $(touch pwned) `x` 'quote'";
  answer(0, "/games/Game.NES");
  EXPECT_EQ(launcher_try_pick_file(title, pats, 2, "NES images", out, sizeof out), 1);
  EXPECT_STREQ(out, "/games/Game.NES");
  EXPECT_EQ(calls(),
            std::string("--file-selection\n--title=") + title + "\n--file-filter=NES images (.nes) | *.nes *.NES\n\n");
  EXPECT_NE(access(dir.file("pwned").c_str(), F_OK), 0);

  answer(1, "");
  // Old text is planted to show that a cancelled dialog empties the output.
  strcpy(out, "old");
  EXPECT_EQ(launcher_try_pick_file(nullptr, pats, 2, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // The path printed along with exit code 5 is ignored. The try form tells this case apart,
  // whereas launcher_pick_file answers 0 as for a cancel.
  answer(5, "/games/x.nes");  // the helper failed: no dialog, which is not a bad buffer
  EXPECT_EQ(launcher_try_pick_file(nullptr, pats, 2, nullptr, out, sizeof out), LAUNCHER_PICK_NO_DIALOG);
  EXPECT_EQ(launcher_pick_file(nullptr, pats, 2, nullptr, out, sizeof out), 0);

  // A refused pick shows the warning through the helper, without markup, and empties the output.
  answer(0, "/games/game.nes.bak");
  EXPECT_EQ(launcher_try_pick_file("Choose <b>ROM</b>", pats, 2, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(calls(), std::string("--file-selection\n--title=Choose <b>ROM</b>\n--file-filter=.nes | *.nes *.NES\n\n") +
                         "--warning\n--no-markup\n--title=Choose <b>ROM</b>\n--text=This file type is not supported "
                         "here.\nChoose a file with one of these extensions: .nes\n\n");

  answer(0, "/x");
  // A size of 0 or a null buffer is turned away before any helper starts, which is why the log
  // stays empty.
  EXPECT_EQ(launcher_try_pick_file(nullptr, pats, 2, nullptr, out, 0), -1);
  EXPECT_EQ(launcher_pick_file(nullptr, pats, 2, nullptr, nullptr, 10), 0);
  EXPECT_EQ(calls(), "");
}

TEST_F(PickerStub, SaveFolderAndKdialog) {
  char out[256];
  answer(0, "/saves/card.mcd");
  const char* pats[] = {"*.mcd"};
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, pats, 1, "Memory card", out, sizeof out), 1);
  EXPECT_EQ(calls(),
            "--file-selection\n--title=Save file\n--save\n--confirm-overwrite\n--file-filter=Memory card | "
            "*.mcd\n\n");
  answer(0, "/mods");
  // The start folder is passed with a slash added, which makes zenity open that folder instead of
  // selecting it in its parent.
  EXPECT_EQ(launcher_try_pick_folder_in(nullptr, "/start", out, sizeof out), 1);
  EXPECT_STREQ(out, "/mods");
  EXPECT_EQ(calls(), "--file-selection\n--title=Select folder\n--directory\n--filename=/start/\n\n");

  // Without zenity, kdialog; without either, no native dialog.
  launcher_picker_set_helpers(dir.file("no-zenity").c_str(), stub.c_str());
  EXPECT_EQ(launcher_native_file_picker_available(), 1);
  answer(0, "/games/a.nes");
  EXPECT_EQ(launcher_pick_rom(out, sizeof out), 1);
  // kdialog takes the title as an argument of its own, unlike zenity's "--title=" form. The title
  // and the start folder "." come from launcher_pick_rom itself.
  EXPECT_EQ(calls(), "--title\nSelect game file\n--getopenfilename\n.\n\n");
  launcher_picker_set_helpers(dir.file("no-zenity").c_str(), dir.file("no-kdialog").c_str());
  EXPECT_EQ(launcher_native_file_picker_available(), 0);
  EXPECT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), LAUNCHER_PICK_NO_DIALOG);
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, pats, 1, nullptr, out, sizeof out), LAUNCHER_PICK_NO_DIALOG);
  // The buffer is judged first: even without a helper, size 0 answers -1 and not
  // LAUNCHER_PICK_NO_DIALOG.
  EXPECT_EQ(launcher_try_pick_folder(nullptr, out, 0), -1);
  EXPECT_EQ(launcher_pick_folder(nullptr, out, sizeof out), 0);
}

// The card picker's dialog: both filters in order, the start folder with the proposed name, and a
// helper that fails answers its code.
TEST_F(PickerStub, DialogWithFiltersStartAndFailureCode) {
  const LauncherPickFilter filters[2] = {{"PS1 single saves", "*.mcs"}, {"All files", "*.*"}};
  char out[256];
  // -7 is a value that no call here should leave behind, so the 0 below must have been written.
  int32_t failure = -7;
  answer(0, "/cards/BASLUS.mcs");
  // The first argument chooses between saving (1) and opening (0); only saving adds --save and
  // --confirm-overwrite. Folder and name are joined with a slash.
  EXPECT_EQ(launcher_try_pick_with_filters(1, "Export PS1 save", filters, 2, "/cards", "BASLUS.mcs", out, sizeof out,
                                           &failure),
            1);
  EXPECT_STREQ(out, "/cards/BASLUS.mcs");
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(calls(),
            "--file-selection\n--title=Export PS1 save\n--save\n--confirm-overwrite\n--filename=/cards/BASLUS.mcs\n"
            "--file-filter=PS1 single saves | *.mcs\n--file-filter=All files | *.*\n\n");
  answer(0, "/cards/odd.gme");
  // The folder already ends in a slash, so no second one is added, and with an empty name it is
  // passed alone.
  EXPECT_EQ(launcher_try_pick_with_filters(0, "Open Card", filters, 2, "/cards/", "", out, sizeof out, &failure), 1);
  EXPECT_EQ(calls(),
            "--file-selection\n--title=Open Card\n--filename=/cards/\n--file-filter=PS1 single saves | "
            "*.mcs\n--file-filter=All files | *.*\n\n");
  answer(1, "");
  EXPECT_EQ(launcher_try_pick_with_filters(0, "Open Card", filters, 2, "", "", out, sizeof out, &failure), 0);
  EXPECT_EQ(failure, 0);
  answer(5, "");
  // A failed helper and a missing one both answer -1. The code tells them apart: 5 is the helper's
  // exit code, and 0 means that none ran.
  EXPECT_EQ(launcher_try_pick_with_filters(0, "Open Card", filters, 2, "", "", out, sizeof out, &failure), -1);
  EXPECT_EQ(failure, 5);
  launcher_picker_set_helpers(dir.file("no-zenity").c_str(), dir.file("no-kdialog").c_str());
  failure = -7;
  EXPECT_EQ(launcher_try_pick_with_filters(0, "Open Card", filters, 2, "", "", out, sizeof out, &failure), -1);
  EXPECT_EQ(failure, 0);  // no dialog at all
}

// An answer that does not fit the output is a failure, never a cut path reported as chosen: each dialog
// form, and the card picker's, says so with -1 and leaves the output empty.
TEST_F(PickerStub, AnswerLongerThanTheBufferFails) {
  std::string longer = "/" + std::string(700, 'd') + "/game.nes";
  std::string fits = "/" + std::string(500, 'd') + ".nes";  // 505 bytes and its NUL fit in 512
  const char* pats[] = {"*.nes"};
  const LauncherPickFilter filters[1] = {{"Cards", "*.mcd"}};
  for (const std::string& path : {longer, fits}) {
    // The path must be shorter than 512 to leave a byte for the NUL; the longer one has 710
    // characters.
    bool ok = path.size() < 512;
    answer(0, path.c_str());
    char out[512];
    int32_t failure = -7;
    EXPECT_EQ(launcher_try_pick_file(nullptr, pats, 1, nullptr, out, sizeof out), ok ? 1 : -1);
    EXPECT_EQ(std::string(out), ok ? path : "");
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, pats, 1, nullptr, out, sizeof out), ok ? 1 : -1);
    EXPECT_EQ(std::string(out), ok ? path : "");
    EXPECT_EQ(launcher_try_pick_folder_in(nullptr, nullptr, out, sizeof out), ok ? 1 : -1);
    EXPECT_EQ(std::string(out), ok ? path : "");
    // The path that fits ends in .nes although the only filter is *.mcd, and it is still accepted:
    // this form does not hold the answer to its filters.
    EXPECT_EQ(launcher_try_pick_with_filters(0, "Open Card", filters, 1, "", "", out, sizeof out, &failure),
              ok ? 1 : -1);
    EXPECT_EQ(failure, 0);  // the card picker then opens its built-in browser
    // The plain form has no -1 and folds the failure into 0.
    EXPECT_EQ(launcher_pick_file(nullptr, pats, 1, nullptr, out, sizeof out), ok ? 1 : 0);
  }
}

TEST_F(PickerStub, SelfTest) {
  unsetenv("ZELTRA_UI_PICKER_SELFTEST");
  EXPECT_EQ(launcher_file_picker_selftest(), 0);
  // The text "false" counts as off, the same as an unset variable.
  setenv("ZELTRA_UI_PICKER_SELFTEST", "false", 1);
  EXPECT_EQ(launcher_file_picker_selftest(), 0);
  setenv("ZELTRA_UI_PICKER_SELFTEST", "1", 1);
  answer(0, "/games/a.nes");
  testing::internal::CaptureStdout();
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] helper_available=1\n"
            "[picker-selftest] result=1 path=[/games/a.nes]\n[picker-selftest] builtin_fallback=no\n");
  // Without a helper the availability line says so; the other lines stay as they are.
  launcher_picker_set_helpers(dir.file("no-zenity").c_str(), dir.file("no-kdialog").c_str());
  testing::internal::CaptureStdout();
  // The 1 says that the self-test ran, not that a file was picked: the result it prints is -2,
  // with an empty path.
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] helper_available=0\n"
            "[picker-selftest] result=-2 path=[]\n[picker-selftest] builtin_fallback=no\n");
  // TearDown clears only the stub's variables, so this one is removed here.
  unsetenv("ZELTRA_UI_PICKER_SELFTEST");
}

}  // namespace
