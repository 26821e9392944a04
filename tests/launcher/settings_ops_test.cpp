// The settings rows' operations, one table per family, and the label walk.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "launcher_fixture.h"
#include "mods/zeltra_launcher_cmod.h"

using lmtest::Model;

namespace {

// One table row: before prepares the settings, op runs on the model, and field picks the single
// value compared with expected.
struct Step {
  const char* name;
  std::function<void(LauncherSettings&)> before;
  std::function<void(LauncherModel*)> op;
  std::function<int32_t(const LauncherSettings&)> field;
  int32_t expected;
};

void run(LauncherModel* m, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Settings are saved and put back around each row, so rows don't depend on each other and can
    // be added or reordered freely. Only the settings are restored, not the rest of the model.
    LauncherSettings saved = m->settings;
    s.before(m->settings);
    s.op(m);
    EXPECT_EQ(s.field(m->settings), s.expected);
    m->settings = saved;
  }
}

// These lambdas capture nothing, so the macro arguments may use constants, as in
// player_deadzone[0], but not a test's local variables.
#define FIELD(f) [](const LauncherSettings& s) { return s.f; }
#define SET(f, v) [](LauncherSettings& s) { s.f = v; }

TEST(LauncherSettingsOps, WindowAndFilters) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  // Scale runs from 1 to 6; a 0 is brought to 1 by the cycle, and a set of 9 is clamped to 6.
  // Window size wraps from 1920 to 960, and the unlisted 1000 goes to 1280. Fullscreen blocks the
  // scale row, and run-ahead stays 0 because this game doesn't open it.
  run(m.get(),
      {
          {"scale 6 wraps", SET(window_scale, 6), launcher_model_cycle_scale, FIELD(window_scale), 1},
          {"scale 0 becomes 1", SET(window_scale, 0), launcher_model_cycle_scale, FIELD(window_scale), 1},
          {"scale 3 steps", SET(window_scale, 3), launcher_model_cycle_scale, FIELD(window_scale), 4},
          {"fullscreen locks the scale", [](LauncherSettings& s) { s.window_scale = 6, s.fullscreen = 1; },
           launcher_model_cycle_scale, FIELD(window_scale), 6},
          {"set clamps", SET(window_scale, 1), [](LauncherModel* m) { launcher_model_set_scale(m, 9); },
           FIELD(window_scale), 6},
          {"size 1920 wraps", SET(window_size, 1920), launcher_model_cycle_window_size, FIELD(window_size), 960},
          {"odd size", SET(window_size, 1000), launcher_model_cycle_window_size, FIELD(window_size), 1280},
          {"linear clears sharp", SET(sharp_filter, 1), launcher_model_toggle_filter, FIELD(sharp_filter), 0},
          {"nearest to linear", SET(linear_filtering, 0), launcher_model_cycle_scaling_filter, FIELD(linear_filtering),
           1},
          {"linear to sharp", SET(linear_filtering, 1), launcher_model_cycle_scaling_filter, FIELD(sharp_filter), 1},
          {"run-ahead closed", SET(run_ahead, 0), [](LauncherModel* m) { launcher_model_set_run_ahead(m, 3); },
           FIELD(run_ahead), 0},
      });
  m->settings.window_size = 1280;
  m->settings.display_aspect = 2;
  // Aspect 2 is 21:9, and the height is cut to a whole number: 1280 * 9 / 21 = 548.57 gives 548.
  EXPECT_STREQ(launcher_model_window_size_label(m.get()), "1280 \xC3\x97 548");
  m->settings.display_aspect = -3;
  m->settings.window_size = 0;
  // An unknown aspect counts as 4:3 and size 0 as 960, so the height is 960 * 3 / 4 = 720.
  EXPECT_STREQ(launcher_model_window_size_label(m.get()), "960 \xC3\x97 720");
  m->settings.sharp_filter = 1;
  EXPECT_STREQ(launcher_model_scaling_filter_label(m.get()), "Sharp fractional");
}

TEST(LauncherSettingsOps, SoundRewindSyncAndSticks) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  // Unlisted values don't simply go to the next larger entry: interval 7 jumps to 30 and depth 120
  // drops to 100. Vsync 0 counts as 1 and so steps to 2, and 4 is refused while VRR isn't offered.
  // The deadzone row prepares player 0 but reads player 1, which shows that one change sets both.
  run(m.get(),
      {
          {"22050 to 32000", SET(audio_freq, 22050), [](LauncherModel* m) { launcher_model_cycle_freq(m); },
           FIELD(audio_freq), 32000},
          {"48000 to 32040", SET(audio_freq, 48000), [](LauncherModel* m) { launcher_model_cycle_freq(m); },
           FIELD(audio_freq), 32040},
          {"volume clamps", SET(volume, 95), [](LauncherModel* m) { launcher_model_volume_delta(m, 10); },
           FIELD(volume), 100},
          {"depth 200 wraps", SET(rewind_depth, 200), launcher_model_cycle_rewind_depth, FIELD(rewind_depth), 50},
          {"odd depth", SET(rewind_depth, 120), launcher_model_cycle_rewind_depth, FIELD(rewind_depth), 100},
          {"interval 30 wraps", SET(rewind_interval, 30), launcher_model_cycle_rewind_interval, FIELD(rewind_interval),
           1},
          {"odd interval", SET(rewind_interval, 7), launcher_model_cycle_rewind_interval, FIELD(rewind_interval), 30},
          {"vsync 3 wraps", SET(vsync, 3), launcher_model_cycle_vsync, FIELD(vsync), 1},
          {"vsync 0 counts as 1", SET(vsync, 0), launcher_model_cycle_vsync, FIELD(vsync), 2},
          {"vrr refused", SET(vsync, 1), [](LauncherModel* m) { launcher_model_set_vsync(m, 4); }, FIELD(vsync), 1},
          {"vsync toggle", SET(vsync, 3), launcher_model_toggle_vsync, FIELD(vsync), 2},
          {"deadzone 47 to 50", SET(player_deadzone[0], 47),
           [](LauncherModel* m) { launcher_model_cycle_deadzone_pct(m); }, FIELD(player_deadzone[1]), 50},
          {"deadzone 50 to 0", SET(player_deadzone[0], 50),
           [](LauncherModel* m) { launcher_model_cycle_deadzone_pct(m); }, FIELD(player_deadzone[0]), 0},
          {"fullscreen 2 wraps", SET(fullscreen, 2), [](LauncherModel* m) { launcher_model_cycle_fullscreen(m); },
           FIELD(fullscreen), 0},
          {"fullscreen negative", SET(fullscreen, -4), [](LauncherModel* m) { launcher_model_cycle_fullscreen(m); },
           FIELD(fullscreen), 1},
      });
  m->settings.rewind_interval = 30;
  EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "30");
  m->settings.rewind_interval = 15;
  EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "15");
  // A value outside the known modes still needs a label and reads as "On".
  m->settings.vsync = 7;
  EXPECT_STREQ(launcher_model_vsync_label(m.get()), "On");

  // The offer is set before the second model is built. It adds mode 4 to the cycle, which now runs
  // 3, 4, 1, and lets a direct set to 4 through.
  info.vsync_vrr_offered = 1;
  Model vrr(&info);
  vrr->settings.vsync = 3;
  launcher_model_cycle_vsync(vrr.get());
  EXPECT_EQ(vrr->settings.vsync, 4);
  launcher_model_cycle_vsync(vrr.get());
  EXPECT_EQ(vrr->settings.vsync, 1);
  launcher_model_set_vsync(vrr.get(), 4);
  EXPECT_EQ(vrr->settings.vsync, 4);
  EXPECT_STREQ(launcher_model_vsync_label(vrr.get()), "VRR");
}

TEST(LauncherSettingsOps, InterpolationFollowsTheRefreshClass) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.refresh_hz = 130;  // class 3: display, 90, 120
  Model m(&info);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    launcher_model_cycle_interp_fps(m.get());
    seen.push_back(m->settings.interp_fps);
  }
  // 0 stands for the display's own rate and is where the cycle starts, so the third step returns
  // to it and the fourth begins again at 90.
  EXPECT_EQ(seen, (std::vector<int32_t>{90, 120, 0, 90}));
  // 144 isn't offered at this refresh rate; cycling treats it like 0 and goes to 90.
  m->settings.interp_fps = 144;
  launcher_model_cycle_interp_fps(m.get());
  EXPECT_EQ(m->settings.interp_fps, 90);
  // At 60 Hz there is no higher rate to offer, so cycling stays at 0.
  info.refresh_hz = 60;
  Model slow(&info);
  launcher_model_cycle_interp_fps(slow.get());
  EXPECT_EQ(slow->settings.interp_fps, 0);
}

TEST(LauncherSettingsOps, TextureListAndGatedRows) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  // Values and labels are parallel lists that share one count, so "Five" belongs to value 5.
  const int32_t values[] = {2, 5};
  const char* const labels[] = {"Two", "Five"};
  info.texture_filter_values = values;
  info.texture_filter_labels = labels;
  info.texture_filter_count = 2;
  Model m(&info);
  // 3 isn't in the list. Its label is that of the first entry, and the first toggle lands on that
  // entry, 2, instead of stepping past it to 5.
  m->settings.texture_filter = 3;
  EXPECT_STREQ(launcher_model_texture_filter_label(m.get()), "Two");
  EXPECT_EQ(launcher_model_toggle_texture_filter(m.get()), 2);
  EXPECT_EQ(launcher_model_toggle_texture_filter(m.get()), 5);
  EXPECT_EQ(launcher_model_toggle_texture_filter(m.get()), 2);
  EXPECT_EQ(launcher_model_normalize_texture_filter(m.get(), 4), 2);
  // A count without a value list must not be read through.
  info.texture_filter_values = nullptr;
  Model broken(&info);
  EXPECT_EQ(broken->texture_filter_count, 0);  // the game's list is dropped whole
  // Building the model dropped the list, so the bad state is set up by hand: two labels, a count
  // of 2 and no values. Normalising must then do without the values and gives 1 for 4, while the
  // labels are still used.
  broken->texture_filter_labels = labels;
  broken->texture_filter_count = 2;
  EXPECT_EQ(launcher_model_normalize_texture_filter(broken.get(), 4), 1);
  EXPECT_STREQ(launcher_model_texture_filter_label(broken.get()), "Two");

  // This game closes the renderer, view-mode and scanline gates: those rows change nothing.
  Model nes(&info);
  LauncherSettings before = nes->settings;
  launcher_model_set_renderer(nes.get(), 1);
  launcher_model_toggle_widescreen(nes.get());
  launcher_model_toggle_scanlines(nes.get());
  launcher_model_cycle_fmv_filter(nes.get());
  launcher_model_toggle_frame_blend(nes.get());
  // Comparing the whole struct catches a change to any setting, not only to the five that were
  // tried.
  EXPECT_EQ(memcmp(&before, &nes->settings, sizeof before), 0);
  // Choosing a shader also settles how it is shown: output method 2 and renderer 1 hold
  // afterwards, although the renderer row itself is closed.
  launcher_model_set_shader_path(nes.get(), "crt.glslp");
  EXPECT_STREQ(nes->settings.shader_path, "crt.glslp");
  EXPECT_EQ(nes->settings.output_method, 2);
  EXPECT_EQ(nes->settings.renderer, 1);
  EXPECT_STREQ(launcher_model_view_mode_label(nes.get()), "Native");
  EXPECT_STREQ(launcher_model_renderer_label_at(nes.get(), 0), "Accelerated");
}

TEST(LauncherSettingsOps, ViewModeCycles) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.widescreen_offered = 1;
  info.adaptive_view_offered = 1;
  Model plain(&info);
  std::vector<std::string> labels;
  for (int i = 0; i < 4; ++i) {
    // The label is read before each step, so the first entry is the starting mode and the fourth
    // shows the wrap.
    labels.push_back(launcher_model_view_mode_label(plain.get()));
    launcher_model_cycle_view_mode(plain.get());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Native", "16:9 fixed", "Adaptive", "Native"}));
  // The value is a bit mask in which bit n offers aspect n: 4 is 1 << 2, which is aspect 2. Aspect
  // 0 needs no bit.
  info.aspect_modes = 4;  // 4:3 and 21:9
  Model aspects(&info);
  labels.clear();
  for (int i = 0; i < 4; ++i) {
    labels.push_back(launcher_model_view_mode_label(aspects.get()));
    launcher_model_cycle_view_mode(aspects.get());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"4:3 (Native)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}));
  // Four labels also mean four steps, so the loop ends one past the last label, on 21:9. The
  // aspect cycle below relies on that start, hence the assert.
  ASSERT_EQ(aspects->settings.display_aspect, 2);
  launcher_model_cycle_aspect(aspects.get());  // 16:9 is not offered: back to 4:3
  EXPECT_EQ(aspects->settings.display_aspect, 0);
  launcher_model_cycle_aspect(aspects.get());
  EXPECT_EQ(aspects->settings.display_aspect, 2);
}

TEST(LauncherSettingsOps, RestoreDefaults) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  LauncherSettings defaults;
  memset(&defaults, 0, sizeof defaults);
  // Three of these defaults lie beyond what a restore accepts. They come back as interval 15,
  // depth 50 and run-ahead 4, while volume 70 passes unchanged.
  defaults.rewind_interval = 30;
  defaults.rewind_depth = 300;
  defaults.run_ahead = 9;
  defaults.volume = 70;
  info.defaults = &defaults;
  Model m(&info);
  m->settings.start_sync = 1;
  m->settings.volume = 10;
  // The request only raises restore_pending; the settings change when the restore itself runs,
  // which also clears the flag.
  launcher_model_request_restore_defaults(m.get());
  EXPECT_EQ(m->restore_pending, 1);
  launcher_model_restore_defaults(m.get());
  EXPECT_EQ(m->settings.volume, 70);
  // start_sync keeps its 1 although the defaults hold 0: a restore doesn't touch it.
  EXPECT_EQ(m->settings.start_sync, 1);
  EXPECT_EQ(m->settings.rewind_interval, 15);
  EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "15");
  EXPECT_EQ(m->settings.rewind_depth, 50);
  EXPECT_EQ(m->settings.run_ahead, 4);
  EXPECT_EQ(m->restore_pending, 0);
  info.defaults = nullptr;
  Model none(&info);
  // With no defaults to go back to, the request must not raise the flag.
  launcher_model_request_restore_defaults(none.get());
  EXPECT_EQ(none->restore_pending, 0);
}

TEST(LauncherSettingsOps, LabelWalkLeavesTheModelAlone) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  m->settings.fullscreen = 1;
  // A snapshot of the whole model from before the walk, for the byte comparison below.
  std::unique_ptr<LauncherModel> copy(new LauncherModel(*m.get()));
  std::vector<std::string> seen;
  // The walk reports the current mode first, then steps until it would repeat: 1, 2, 0 read as
  // Borderless, Exclusive, Off. The list travels through the user pointer, because the callbacks
  // are plain functions and can't capture it.
  int32_t n = launcher_model_each_cycle_label(
      m.get(), [](LauncherModel* x) { launcher_model_cycle_fullscreen(x); }, launcher_model_fullscreen_label,
      [](void* user, const char* label) { static_cast<std::vector<std::string>*>(user)->push_back(label); }, &seen);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"Borderless", "Exclusive", "Off"}));
  // The step function does change the model it is given, so this checks that no trace of the walk
  // is left in the caller's model.
  EXPECT_EQ(memcmp(copy.get(), m.get(), sizeof *copy), 0);
  // Without a step function there is nothing to walk: the answer is 0 and the null callback isn't
  // called.
  EXPECT_EQ(launcher_model_each_cycle_label(m.get(), nullptr, launcher_model_fullscreen_label, nullptr, nullptr), 0);
}

TEST(LauncherSettingsOps, VsyncForcedOffAsksEveryEnabledFeature) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  // Static, because the provider's callbacks are lambdas without captures and can't reach an
  // ordinary local.
  static int asked = 0;
  ZeltraLauncherCModProvider provider;
  memset(&provider, 0, sizeof provider);
  provider.feature_count = [](void*) { return 3; };
  provider.feature_get = [](void*, int i, ZeltraLauncherCModFeature* f) {
    ++asked;
    snprintf(f->id, sizeof f->id, "f%d", i);
    f->enabled = 1;
    return 1;
  };
  info.mod_provider = &provider;
  Model m(&info);
  EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
  // None of the three enabled features forces vsync off, so the search has to ask each one before
  // it can answer null. Stopping early would leave the count below 3.
  EXPECT_EQ(asked, 3);
  // A provider that can't describe its features must also give null, without a call through the
  // missing function.
  provider.feature_get = nullptr;
  EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
}

}  // namespace
