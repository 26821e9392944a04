// The router's four build confirmations (BIOS switch, BIOS at Play, the two optimisers) under a PSX
// game that hands over the prepare pipeline, and the System panel's refusals of the optimiser.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "front_harness.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;

// Atomic because a job stub may write it on another thread than the one where the test reads it.
std::atomic<int> g_jobs_run{0};
// Which stub ran last: -1 for none, 0 disc prepare, 3 PGO, 4 FMV timing, 5 BIOS prepare. Each stub
// stores its own number, so a check tells not only that a job ran but that it was the right one.
std::atomic<int> g_job_kind{-1};

// Judges a BIOS by its path text alone, so the tests pass names such as retail.bin without
// creating the files. An empty path, the built-in BIOS, counts as usable here.
int32_t verifier(void*, const char* bios, const char*, LauncherBiosCheck* c) {
  if (!*bios || strstr(bios, "good")) c->usable = 1;
  // A retail path gets only needs_regen and not usable; this is the state that raises the
  // confirmations.
  if (strstr(bios, "retail")) c->needs_regen = 1;
  return 1;
}
// Hands the disc path back as its result and reports success, so the prepare step ends without
// building anything.
int32_t disc_job(const char* path, char* result, int32_t size, char*, int32_t) {
  g_job_kind = 0;
  g_jobs_run++;
  snprintf(result, (size_t)size, "%s", path);
  return 1;
}
int32_t pgo_job(const char*, char* result, int32_t size, char*, int32_t, LauncherProgressFn, void*) {
  g_job_kind = 3;
  g_jobs_run++;
  snprintf(result, (size_t)size, "%s", "/tmp/none");
  return 1;
}
int32_t fmv_job(const char*, char* result, int32_t size, char*, int32_t, LauncherProgressFn, void*) {
  g_job_kind = 4;
  g_jobs_run++;
  snprintf(result, (size_t)size, "%s", "/tmp/none");
  return 1;
}

// first_index compares whole labels byte for byte, so this must equal the drawn text, including
// the UTF-8 bytes of the dash. The space after \x94 ends the hex escape.
const char* kSwitchText =
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and rebuild "
    "the game binary with your current disc and toolchain. OpenBIOS switches never need this \xE2\x80\x94 use Use "
    "OpenBIOS instead.";
// The same text without the OpenBIOS sentence, expected when the built-in BIOS is not on offer.
const char* kSwitchPlain =
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and rebuild "
    "the game binary with your current disc and toolchain.";
const char* kPlayText =
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and toolchain), "
    "switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.";
const char* kPlayPlain =
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and toolchain), "
    "or cancel and keep the current selection.";
const char* kPgoText =
    "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \xE2\x80\x94 "
    "do not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; "
    "the setup wizard is not run.";
const char* kFmvText =
    "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It does not "
    "disable load-delay and does not run PGO training.";
// Ends in a three-byte ellipsis. Only that tells it from the FMV dialog's button, which reads the
// same without it.
const char* kGenerate = "Generate & rebuild\xE2\x80\xA6";

// A PSX game built on this machine: a BIOS verifier, the disc prepare step and both optimisers.
struct Fixture {
  // Declared before the strings built from it and destroyed after everything below, so the folder
  // outlives the model that uses its files.
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  std::string disc = dir.file("game.cue");
  // Kept as a member so a test can change a callback and open a second model from it.
  LauncherGameInfo info;
  // Owns the model; m only borrows it. After a reset, m has to be fetched again before anything
  // else uses it, the destructor included.
  std::unique_ptr<lmtest::Opened> opened;
  LauncherModel* m = nullptr;
  Headless h;
  // Fills in the game info before opening the model, then selects the disc. Without a project only
  // the disc_prepare callback is left out, and that is what makes Generate unavailable.
  explicit Fixture(bool with_disc = true, bool project = true) {
    info = fronttest::game_info(config.c_str());
    info.platform = "PLAYSTATION";
    info.theme_id = "psx";
    info.media_noun = "Disc";
    info.bios_offered = 1;
    info.bios_verify = verifier;
    info.prepare_offered = 1;
    if (project) info.disc_prepare = disc_job;
    info.pgo_optimize = pgo_job;
    info.fmv_timing_optimize = fmv_job;
    opened.reset(new lmtest::Opened(&info));
    m = opened->get();
    testutil::write_file(disc, "FILE \"game.bin\" BINARY\n");
    if (with_disc) launcher_model_set_rom(m, disc.c_str());
    m->setup_open = 0;  // the dialogs belong to the launcher outside its setup wizard
    // The counters are globals that outlive a fixture, so each one starts them afresh; otherwise a
    // case could pass on the job of the case before it.
    g_jobs_run = 0;
    g_job_kind = -1;
  }
  // Runs before the members are destroyed, so a job still going ends while the model and the
  // scratch folder exist.
  ~Fixture() { lmtest::wait_for_job(m); }
  void ui() { draw_ui(m, &h.theme, 1100, 880); }
  // Draws several frames because ImGui sizes an auto-fitting popup from its earlier frame; after
  // one frame a label's position may still change.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) h.frame([&] { ui(); }, true);
  }
  // Draws first so that the position comes from the current layout, then clicks there. A negative
  // x means that no such label was drawn. The assertion leaves this helper only, and the calling
  // test goes on to its checks.
  void click(const char* label) {
    frames();
    ImVec2 at = label_pos(label);
    ASSERT_GE(at.x, 0) << label;
    h.click_at(
        at, [&] { ui(); }, true);
  }
  // The tooltip of a (disabled) button: the labels of a frame with the mouse resting on it.
  void hover(const char* label) {
    frames();
    ImVec2 at = label_pos(label);
    ASSERT_GE(at.x, 0) << label;
    // The mouse goes 8 pixels right of and below the label's recorded position. The frames after
    // it are needed because ImGui works out what is hovered from windows already laid out.
    ImGui::GetIO().MousePos = ImVec2(at.x + 8, at.y + 8);
    frames(2);
  }
  // Only asks for the change: the path waits in bios_pending_path and the settings keep the old
  // BIOS until a button is pressed.
  void retail_switch() { launcher_model_request_bios_path(m, dir.file("retail.bin").c_str()); }
};

// Gives the place of the first label with exactly this text, in drawing order, or SIZE_MAX when
// there is none. Comparing two results therefore compares which was drawn first.
size_t first_index(const std::string& text) {
  const auto& v = fronttest::labels();
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].text == text) return i;
  return SIZE_MAX;
}

// Raises each dialog through the model in a fixture of its own and checks that its texts and
// buttons come in the listed order.
TEST(LauncherPrepDialogs, EachShowsItsTextsAndButtons) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> raise;
    std::vector<const char*> texts;
  } cases[] = {
      {"switch",
       [](Fixture& f) { f.retail_switch(); },
       {kSwitchText, "Selected:", kGenerate, "Use OpenBIOS", "Cancel"}},
      {"play",
       [](Fixture& f) {
         // The Play prompt is about the BIOS already selected, so the path is set directly instead
         // of requested.
         launcher_model_set_bios_path(f.m, f.dir.file("retail.bin").c_str());
         launcher_model_bios_play_prompt(f.m);
       },
       {kPlayText, "Current selection:", kGenerate, "Use OpenBIOS", "Cancel"}},
      {"pgo",
       [](Fixture& f) { launcher_model_request_pgo_optimize(f.m); },
       {kPgoText,
        "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
        "relaunches.",
        "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
        "Cancel"}},
      {"fmv",
       [](Fixture& f) { launcher_model_request_fmv_timing_optimize(f.m); },
       {kFmvText, "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
        "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild",
        "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.frames();
    // The leading text must be absent before the dialog is raised, or finding it later would prove
    // nothing.
    EXPECT_FALSE(has_label(c.texts[0]));
    c.raise(f);
    f.frames();
    // Index of the last text found. Texts at labels 40, 42 and 47 pass; one at 38 after one at 40
    // fails.
    size_t last = 0;
    for (const char* text : c.texts) {
      size_t at = first_index(text);
      EXPECT_NE(at, SIZE_MAX) << text;
      // A missing text must not become the new lower bound: SIZE_MAX there would fail every later
      // text as well.
      if (at == SIZE_MAX) continue;
      EXPECT_GE(at, last) << text;  // in the table's order
      last = at;
    }
  }
}

// With all four flags raised in one frame they are drawn in the router's order, after the page.
TEST(LauncherPrepDialogs, RouterOrder) {
  // Sets the flags directly, since only the BIOS switch needs a pending path from a request. A
  // single frame then shows the drawing order.
  Fixture f;
  f.retail_switch();
  f.m->bios_play_prompt = 1;
  f.m->pgo_confirm_open = 1;
  f.m->fmv_confirm_open = 1;
  f.m->skip_confirm_open = 1;
  f.frames(1);
  size_t play = first_index("PLAY");
  size_t a = first_index(kSwitchText), b = first_index(kPlayText), c = first_index(kPgoText), d = first_index(kFmvText);
  size_t skip = first_index(
      "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring it back.");
  // A missing label is SIZE_MAX, the largest value, so the last comparison would pass without the
  // skip text. Earlier gaps show by themselves: a missing first text would not be less than the
  // second.
  ASSERT_NE(d, SIZE_MAX);
  ASSERT_NE(skip, SIZE_MAX);
  EXPECT_LT(play, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_LT(d, skip);
}

// Raises a dialog, presses one button and checks what the model did with it: flags, settings and
// the kind of job started.
TEST(LauncherPrepDialogs, ButtonsActThroughTheModel) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> raise;
    const char* button;
    std::function<void(Fixture&)> check;
  } cases[] = {
      {"switch generate", [](Fixture& f) { f.retail_switch(); }, kGenerate,
       [](Fixture& f) {
         // The pipeline takes the change and prepares the chosen disc with it.
         EXPECT_FALSE(f.m->bios_confirm_open);
         EXPECT_EQ(f.m->settings.bios_path, f.dir.file("retail.bin"));
         // The settings change at once, but the job number is written by the job, so it can be
         // read only after waiting.
         lmtest::wait_for_job(f.m);
         EXPECT_EQ(g_job_kind.load(), 0);
         EXPECT_FALSE(f.m->bios_change_pending);
       }},
      {"switch openbios", [](Fixture& f) { f.retail_switch(); }, "Use OpenBIOS",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->bios_confirm_open);
         // An empty path is how the settings name OpenBIOS. Choosing it needs no build, hence no
         // job.
         EXPECT_STREQ(f.m->settings.bios_path, "");
         EXPECT_STREQ(f.m->bios_pending_path, "");
         EXPECT_EQ(g_jobs_run.load(), 0);
       }},
      {"switch cancel",
       [](Fixture& f) {
         // A chosen BIOS to fall back on: Cancel must keep good.bin, which an empty default could
         // not show.
         launcher_model_set_bios_path(f.m, f.dir.file("good.bin").c_str());
         f.retail_switch();
       },
       "Cancel",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->bios_confirm_open);
         EXPECT_EQ(f.m->settings.bios_path, f.dir.file("good.bin"));
         EXPECT_STREQ(f.m->bios_pending_path, "");
       }},
      {"play generate",
       [](Fixture& f) {
         launcher_model_set_bios_path(f.m, f.dir.file("retail.bin").c_str());
         launcher_model_bios_play_prompt(f.m);
       },
       kGenerate,
       [](Fixture& f) {
         EXPECT_FALSE(f.m->bios_play_prompt);
         lmtest::wait_for_job(f.m);
         EXPECT_EQ(g_job_kind.load(), 0);
       }},
      {"play openbios",
       [](Fixture& f) {
         launcher_model_set_bios_path(f.m, f.dir.file("retail.bin").c_str());
         launcher_model_bios_play_prompt(f.m);
       },
       "Use OpenBIOS",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->bios_play_prompt);
         EXPECT_STREQ(f.m->settings.bios_path, "");
         EXPECT_EQ(g_jobs_run.load(), 0);
       }},
      {"play cancel",
       [](Fixture& f) {
         launcher_model_set_bios_path(f.m, f.dir.file("retail.bin").c_str());
         launcher_model_bios_play_prompt(f.m);
       },
       "Cancel",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->bios_play_prompt);
         EXPECT_EQ(f.m->settings.bios_path, f.dir.file("retail.bin"));
         EXPECT_EQ(g_jobs_run.load(), 0);
       }},
      {"pgo start", [](Fixture& f) { launcher_model_request_pgo_optimize(f.m); }, "Start training",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->pgo_confirm_open);
         lmtest::wait_for_job(f.m);
         EXPECT_EQ(g_job_kind.load(), 3);
       }},
      {"pgo cancel", [](Fixture& f) { launcher_model_request_pgo_optimize(f.m); }, "Cancel",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->pgo_confirm_open);
         // Nothing is waited for here: Cancel must not have started a job at all.
         EXPECT_FALSE(f.m->prep_running);
       }},
      {"fmv start", [](Fixture& f) { launcher_model_request_fmv_timing_optimize(f.m); }, "Generate & rebuild",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->fmv_confirm_open);
         lmtest::wait_for_job(f.m);
         EXPECT_EQ(g_job_kind.load(), 4);
       }},
      {"fmv cancel", [](Fixture& f) { launcher_model_request_fmv_timing_optimize(f.m); }, "Cancel",
       [](Fixture& f) {
         EXPECT_FALSE(f.m->fmv_confirm_open);
         EXPECT_FALSE(f.m->prep_running);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.raise(f);
    f.click(c.button);
    c.check(f);
    // The dialog is gone once its flag is.
    f.frames();
    // A null name with the any-popup flag asks for whatever popup is open, so the check needs no
    // dialog names.
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
  }
}

// Play with a retail BIOS that still needs building asks instead of playing.
TEST(LauncherPrepDialogs, PlayWithABlockingBiosAsks) {
  Fixture f;
  launcher_model_set_bios_path(f.m, f.dir.file("retail.bin").c_str());
  ASSERT_TRUE(launcher_model_bios_blocks_play(f.m));
  f.click("PLAY");
  EXPECT_TRUE(f.m->bios_play_prompt);
  // Still zero, so the click raised the question without also passing Play on.
  EXPECT_EQ(f.m->pending_action, 0);
  f.frames();
  EXPECT_TRUE(has_label(kPlayText));
}

// Opens the switch dialog with the disc or the project missing, reads the tooltip, then clicks to
// see whether the button acts.
TEST(LauncherPrepDialogs, GenerateButtonStatesAndTooltips) {
  struct Case {
    const char* name;
    bool disc, project;
    const char* tooltip;  // null: enabled
  } cases[] = {
      {"no project", true, false,
       "Generate is unavailable (project/SDK not found).\nLaunch from Ombrel Launcher, or run the game from its "
       "source tree (src/current)."},
      {"no disc", false, true, "Select a disc image first"},
      {"ready", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.disc, c.project);
    f.retail_switch();
    ASSERT_TRUE(f.m->bios_confirm_open);
    f.hover(kGenerate);
    if (c.tooltip) {
      EXPECT_TRUE(has_label(c.tooltip));
      f.click(kGenerate);
      EXPECT_TRUE(f.m->bios_confirm_open);  // disabled: nothing happens
    } else {
      EXPECT_FALSE(has_label("Select a disc image first"));
      f.click(kGenerate);
      EXPECT_FALSE(f.m->bios_confirm_open);
    }
  }
}

// Takes no disc and fills no result, unlike the other stubs, so it can run for a fixture without a
// disc.
int32_t bios_prepare_job(const char*, char*, int32_t, LauncherProgressFn, void*) {
  g_job_kind = 5;
  g_jobs_run++;
  return 1;
}

// A game that compiles the BIOS itself: its own note and button label, the job it starts.
TEST(LauncherPrepDialogs, BiosPrepareReplacesGenerate) {
  // Neither disc nor project, the two things Generate asks for, so the button must work without
  // them.
  Fixture f(false, false);
  f.info.bios_prepare = bios_prepare_job;
  f.info.bios_prepare_button = "Compile BIOS";
  f.info.bios_prepare_note = "Compiles your BIOS once.";
  // The new model is opened before reset destroys the old one. Everything the constructor set on
  // the old model, such as setup_open, must be set again.
  f.opened.reset(new lmtest::Opened(&f.info));
  f.m = f.opened->get();
  f.m->setup_open = 0;
  f.retail_switch();
  f.frames();
  EXPECT_TRUE(has_label("Compiles your BIOS once."));
  EXPECT_FALSE(has_label(kGenerate));
  f.click("Compile BIOS");
  lmtest::wait_for_job(f.m);
  EXPECT_EQ(g_job_kind.load(), 5);
}

// Without the built-in BIOS allowed there is no "Use OpenBIOS" and the texts say so; an empty
// selection names OpenBIOS.
int32_t strict_verifier(void*, const char* bios, const char*, LauncherBiosCheck* c) {
  // Unlike verifier it does not accept an empty path, and so the built-in BIOS is not offered.
  if (strstr(bios, "good")) c->usable = 1;
  if (strstr(bios, "retail")) c->needs_regen = 1;
  return 1;
}

TEST(LauncherPrepDialogs, WithoutTheBundledBios) {
  Fixture f;
  f.info.bios_verify = strict_verifier;
  f.opened.reset(new lmtest::Opened(&f.info));
  f.m = f.opened->get();
  launcher_model_set_rom(f.m, f.disc.c_str());
  f.m->setup_open = 0;
  ASSERT_FALSE(launcher_model_bundled_bios_offered(f.m));
  f.retail_switch();
  f.frames();
  EXPECT_TRUE(has_label(kSwitchPlain));
  EXPECT_FALSE(has_label("Use OpenBIOS"));
  // Closes the switch dialog first, so that the labels checked next belong to the Play prompt
  // alone.
  launcher_model_bios_confirm_cancel(f.m);
  f.m->bios_play_prompt = 1;
  f.frames();
  EXPECT_TRUE(has_label(kPlayPlain));
  EXPECT_TRUE(has_label("Current selection: OpenBIOS"));
  EXPECT_FALSE(has_label("Use OpenBIOS"));
}

// The System panel's optimiser button refuses while a job runs and without a disc; else it asks.
TEST(LauncherPrepDialogs, SystemPanelRefusals) {
  struct Case {
    const char* name;
    bool disc, running;
    const char* refusal;
  } cases[] = {
      {"no disc", false, false, "Select a disc image first."},
      {"job running", true, true, "A build job is already running."},
      {"asks", true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.disc);
    // Only the flag is set and no job stands behind it, so the test has to clear it again itself.
    f.m->prep_running = c.running;
    // Draws the panel alone, without the router that shows the dialogs; the confirmation is
    // therefore read from its flag.
    auto body = [&] { panel_system_draw(f.m, &f.h.theme); };
    f.h.frame(body);
    ImVec2 at = label_pos("Optimize FMV Playback");
    ASSERT_GE(at.x, 0);
    f.h.click_at(at, body);
    // The click changes state during its frame; one more frame draws the refusal.
    f.h.frame(body);
    if (c.refusal) {
      EXPECT_TRUE(has_label(c.refusal));
      EXPECT_FALSE(f.m->pgo_confirm_open);
    } else {
      EXPECT_FALSE(has_label("Select a disc image first."));
      EXPECT_FALSE(has_label("A build job is already running."));
      // The button labelled for FMV playback raises the PGO confirmation, not the FMV timing one.
      EXPECT_TRUE(f.m->pgo_confirm_open);
    }
    f.m->prep_running = 0;
    // The refusal goes once its reason has.
    if (c.running) {
      f.h.frame(body);
      EXPECT_FALSE(has_label(c.refusal));
    }
  }
}

}  // namespace
