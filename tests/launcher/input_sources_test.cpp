// Player input sources and binding capture: one table of (state, call) -> fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/bindings/input_sources.h"
#include "launcher_fixture.h"

using lmtest::Model;

namespace {

// The Daduzuv profile's own table.
TEST(LauncherInputSources, DaduzuvPadModes) {
  // The rows for this system further down lean on these numbers: button 7 can be bound in mode 0,
  // which has 8 buttons, while button 11 needs mode 1 with its 12.
  const LauncherSystemProfile* dz = launcher_profile_by_id("daduzuv");
  ASSERT_NE(dz, nullptr);
  // The count is asserted before the entries are read, so a shorter table ends the test instead of
  // being indexed past its end.
  ASSERT_EQ(dz->pad_mode_count, 2);
  EXPECT_EQ(dz->pad_modes[0].id, 0);
  EXPECT_STREQ(dz->pad_modes[0].name, "3-Button");
  EXPECT_EQ(dz->pad_modes[0].button_count, 8);
  EXPECT_EQ(dz->pad_modes[1].id, 1);
  EXPECT_STREQ(dz->pad_modes[1].name, "6-Button");
  EXPECT_EQ(dz->pad_modes[1].button_count, 12);
}

// Works on a copy, so the 24 buttons needed by the map-all rows don't leak into the shared profile
// that other tests look up. The lookup result is dereferenced unchecked, so the "psx" id must
// exist.
LauncherSystemProfile psx_profile() {
  LauncherSystemProfile p = *launcher_profile_by_id("psx");
  p.pad_button_count = 24;
  return p;
}
// Lives at namespace scope because rows store its address in m->profile, and it has to outlast
// each model that points to it.
const LauncherSystemProfile kPsx = psx_profile();

// One row runs in three phases: offer changes the game info, run drives the model, and check looks
// at the fields that result. The phases are split because the model is built between offer and
// run.
struct Case {
  const char* name;
  // Runs before the model exists, so this is the place for whatever the game offers. Assist masks
  // are bit per assist: assist_fixed_mask = 2 sets bit 1, which makes assist 1 fixed and leaves
  // assist 2 free. A fixed assist refuses a key, and a captured pad code of 0 is stored for it as
  // -1.
  std::function<void(LauncherGameInfo&)> offer;
  // Does the calls in order. Captures come in pairs, a begin and then a set of the matching kind:
  // a key that arrives during a pad capture, or a pad code during a key capture, changes no
  // binding. A row may also put an EXPECT here when the value to test is a return value or holds
  // only midway.
  std::function<void(LauncherModel*)> run;
  // Takes the model as const, so a check can't alter what it inspects. Pad ids need care when
  // reading the rows: launcher_model_set_source is given 3 and player_pad_id holds 4, one more
  // than the argument, which leaves 0 to mean no pad in a cleared seat.
  std::function<void(const LauncherModel*)> check;
};

// The body is pasted into a lambda with no captures, so it can use m, namespace-scope names and
// its own locals or statics, but nothing else. It has to be a single macro argument: statements
// are parted by semicolons, and a comma is fine only inside parentheses. The last statement gets
// its semicolon from here.
#define RUN(body) [](LauncherModel* m) { body; }
#define CHECK(body) [](const LauncherModel* m) { body; }
// An empty body is valid and means that the row keeps the base game info as it is.
#define OFFER(body) [](LauncherGameInfo& g) { body; }

// Rows start from an NES game with four players and don't depend on each other, so they can be
// added or moved freely. Values out of range are handled in different ways, so look at the row
// before changing a setter: a deadzone of 140 is clamped to 100 and player 9 to index 7, but
// source 5 or 99 stores 0, not the nearest valid source. Mouse bind -7 is stored as -1. Features
// that the game doesn't offer leave the setting alone: without gyro_offered a sensitivity of 1
// stays 1, and with it 9 becomes 4.
const std::vector<Case> kCases = {
    {"player 2 Start", OFFER(),
     RUN(launcher_model_set_player_tab(m, 1); launcher_model_begin_capture(m, 6);
         launcher_model_set_captured_key(m, 40)),
     CHECK(EXPECT_EQ(m->settings.player_key_codes[1][6], 40); EXPECT_EQ(m->capture_mouse_ok, 1))},
    {"button 8 refused", OFFER(),
     RUN(EXPECT_EQ(launcher_model_begin_capture(m, 8), 8); launcher_model_set_captured_key(m, 40)),
     CHECK(EXPECT_EQ(m->capturing, 0); EXPECT_EQ(m->settings.player_key_codes[0][7], 0))},
    {"key during pad capture ignored", OFFER(),
     RUN(launcher_model_begin_pad_capture(m, 2); launcher_model_set_captured_key(m, 40)),
     CHECK(EXPECT_EQ(m->settings.player_key_codes[0][2], 0); EXPECT_EQ(m->capture_pad, 1))},
    {"pad during key capture ignored", OFFER(),
     RUN(launcher_model_begin_capture(m, 2); launcher_model_set_captured_pad(m, 5)),
     CHECK(EXPECT_EQ(m->settings.player_pad_codes[0][2], 0))},
    {"pad capture stores", OFFER(),
     RUN(launcher_model_begin_pad_capture(m, 2); launcher_model_set_captured_pad(m, 101)),
     CHECK(EXPECT_EQ(m->settings.player_pad_codes[0][2], 101))},
    {"fixed assist refuses key", OFFER(g.assist_count = 3; g.assist_fixed_mask = 2),
     RUN(launcher_model_begin_assist_capture(m, 1, 0); launcher_model_set_captured_key(m, 9)),
     CHECK(EXPECT_EQ(m->capturing, 0); EXPECT_EQ(m->settings.assist_key_codes[1], 0))},
    {"fixed assist pad 0 stores -1", OFFER(g.assist_count = 3; g.assist_fixed_mask = 2),
     RUN(launcher_model_begin_assist_capture(m, 1, 1); launcher_model_set_captured_pad(m, 0)),
     CHECK(EXPECT_EQ(m->settings.assist_pad_codes[1], -1))},
    {"free assist key", OFFER(g.assist_count = 3; g.assist_fixed_mask = 2),
     RUN(launcher_model_begin_assist_capture(m, 2, 0); launcher_model_set_captured_key(m, 9)),
     CHECK(EXPECT_EQ(m->settings.assist_key_codes[2], 9); EXPECT_EQ(m->capture_assist, 1))},
    {"all fixed refuses key", OFFER(g.assist_count = 3; g.assist_all_fixed = 1),
     RUN(launcher_model_begin_assist_capture(m, 0, 0)), CHECK(EXPECT_EQ(m->capturing, 0))},
    {"assist beyond count", OFFER(g.assist_count = 3), RUN(launcher_model_begin_assist_capture(m, 3, 1)),
     CHECK(EXPECT_EQ(m->capturing, 0))},
    {"assist pad slot code", OFFER(g.assist_count = 3; g.assist_pad_slot = 2), RUN(),
     CHECK(EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m, 1, 4), 1016);
           EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m, 0, 4), 5);
           EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m, 1, 32), 0))},
    {"cycle None Keyboard Gamepad None", OFFER(), RUN(launcher_model_cycle_player_src(m, 0)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 1))},
    {"cycle from Gamepad", OFFER(), RUN(m->settings.player_source[0] = 2; launcher_model_cycle_player_src(m, 9)),
     CHECK(EXPECT_EQ(m->settings.player_source[7], 1); EXPECT_EQ(m->settings.player_source[0], 2))},
    {"cycle Gamepad to None", OFFER(), RUN(m->settings.player_source[0] = 2; launcher_model_cycle_player_src(m, 0)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 0))},
    {"snes pad steal", OFFER(g.platform = "SUPER NINTENDO"; g.players = 4),
     RUN(launcher_model_set_source(m, 0, 2, 3, "Pad", "G"); launcher_model_set_source(m, 1, 2, 4, "Other", "H");
         launcher_model_set_source(m, 2, 2, 3, "Pad", "G")),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 0); EXPECT_EQ(m->settings.player_pad_id[0], 0);
           EXPECT_STREQ(m->settings.player_pad_guid[0], ""); EXPECT_EQ(m->settings.player_source[1], 2);
           EXPECT_EQ(m->settings.player_pad_id[2], 4); EXPECT_STREQ(m->pad_display_name[2], "Pad"))},
    {"no steal under nes", OFFER(),
     RUN(launcher_model_set_source(m, 0, 2, 3, nullptr, nullptr); launcher_model_set_source(m, 2, 2, 3, "Pad", "G")),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 2); EXPECT_STREQ(m->pad_display_name[0], "Gamepad"))},
    {"mouse source refused off psx", OFFER(g.ps1_mouse_offered = 1), RUN(launcher_model_set_source(m, 0, 3, 0, 0, 0)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 0))},
    {"psx mouse pair", OFFER(g.ps1_mouse_offered = 1; g.players = 1),
     RUN(m->profile = &kPsx; launcher_model_set_source(m, 0, 2, 1, "Pad", "G");
         launcher_model_set_primary_source(m, 3, 0, nullptr, nullptr)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 3); EXPECT_EQ(m->settings.player_source[1], 2);
           EXPECT_STREQ(m->settings.player_pad_guid[1], "G"); EXPECT_EQ(launcher_model_mouse_pair_port(m), 1);
           EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m), 1))},
    {"mouse pair port 2", OFFER(g.ps1_mouse_offered = 1; g.players = 1),
     RUN(m->profile = &kPsx; launcher_model_set_source(m, 0, 2, 1, "Pad", "G");
         launcher_model_set_primary_source(m, 3, 0, nullptr, nullptr); launcher_model_set_mouse_pair_port(m, 2)),
     CHECK(EXPECT_EQ(launcher_model_mouse_pair_port(m), 2); EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m), 0);
           EXPECT_STREQ(m->settings.player_pad_guid[0], "G"))},
    {"primary pad clears shared seat", OFFER(g.ps1_mouse_offered = 1; g.players = 1),
     RUN(m->profile = &kPsx; launcher_model_set_source(m, 1, 2, 1, "Pad", "G");
         launcher_model_set_primary_source(m, 2, 1, "Pad", "G")),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 2); EXPECT_EQ(m->settings.player_source[1], 0))},
    {"map-all 24 steps", OFFER(),
     RUN(m->profile = &kPsx; launcher_model_begin_map_all(m); std::vector<int32_t> order;
         for (int i = 0; i < 24 && m->map_all; ++i) {
           // Recorded before the advance, so the first entry is the button that
           // launcher_model_begin_map_all chose itself. The expected order isn't numeric: after 0
           // to 3 it jumps to 16 to 19. The limit of 24 stops a walk that never ends, while the
           // test of map_all stops an early one, whose shorter list then fails the comparison.
           order.push_back(m->capture_index);
           // The 24th advance has no button left and must end the walk, which is why the check
           // wants map_all, capturing and map_all_step all back at 0.
           launcher_model_map_all_advance(m);
         } EXPECT_EQ(order, (std::vector<int32_t>{0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                  20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13}))),
     CHECK(EXPECT_EQ(m->map_all, 0); EXPECT_EQ(m->capturing, 0); EXPECT_EQ(m->map_all_step, 0))},
    {"map-all pad player", OFFER(),
     RUN(m->profile = &kPsx; launcher_model_set_source(m, 0, 2, 0, "Pad", "G"); launcher_model_begin_map_all(m)),
     CHECK(EXPECT_EQ(m->capture_pad, 1); EXPECT_EQ(m->map_all_pad, 0); EXPECT_EQ(m->capturing, 1))},
    {"map-all pad player advance", OFFER(),
     RUN(m->profile = &kPsx; launcher_model_set_source(m, 0, 2, 0, "Pad", "G"); launcher_model_begin_map_all(m);
         launcher_model_map_all_advance(m)),
     CHECK(EXPECT_EQ(m->capture_pad, 1); EXPECT_EQ(m->map_all_pad, 1); EXPECT_EQ(m->capture_index, 1))},
    {"source above 4 stores none", OFFER(),
     RUN(launcher_model_set_source(m, 0, 1, 0, 0, 0); launcher_model_set_source(m, 0, 5, 0, 0, 0);
         launcher_model_set_source(m, 1, 1, 0, 0, 0); launcher_model_set_source(m, 1, 99, 0, 0, 0)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 0); EXPECT_EQ(m->settings.player_source[1], 0))},
    {"primary source above 4 stores none", OFFER(),
     RUN(launcher_model_set_primary_source(m, 1, 0, 0, 0); launcher_model_set_primary_source(m, 7, 0, 0, 0)),
     CHECK(EXPECT_EQ(m->settings.player_source[0], 0))},
    {"map-all only psx", OFFER(), RUN(launcher_model_begin_map_all(m)), CHECK(EXPECT_EQ(m->map_all, 0))},
    {"map-all ps2 needs the table flag", OFFER(),
     RUN(static LauncherSystemProfile ps2 = *launcher_profile_by_id("ps2"); ps2.pad_button_count = 24;
         m->profile = &ps2; launcher_model_begin_map_all(m); EXPECT_EQ(m->map_all, 0); ps2.bindings_table = 1;
         launcher_model_begin_map_all(m)),
     CHECK(EXPECT_EQ(m->map_all, 1); EXPECT_EQ(m->capture_index, 0); EXPECT_EQ(m->capturing, 1))},
    {"sensitivity low", OFFER(), RUN(launcher_model_set_mouse_sensitivity(m, 0.001f)),
     CHECK(EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.01f))},
    {"sensitivity high", OFFER(), RUN(launcher_model_set_mouse_sensitivity(m, 2.0f)),
     CHECK(EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f))},
    {"gyro needs offer", OFFER(), RUN(m->settings.gyro_sensitivity = 1; launcher_model_set_gyro_sensitivity(m, 9)),
     CHECK(EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 1.0f))},
    {"gyro clamps", OFFER(g.gyro_offered = 1), RUN(launcher_model_set_gyro_sensitivity(m, 9)),
     CHECK(EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 4.0f))},
    {"mouse bind", OFFER(), RUN(launcher_model_set_mouse_bind(m, 1, -7); launcher_model_set_mouse_bind(m, 3, 5)),
     CHECK(EXPECT_EQ(m->settings.mouse_binds[1], -1))},
    {"deadzone", OFFER(), RUN(launcher_model_set_deadzone(m, 2, 140); launcher_model_deadzone_delta(m, 3, -5)),
     CHECK(EXPECT_EQ(m->settings.player_deadzone[2], 100); EXPECT_EQ(m->settings.player_deadzone[3], 0))},
    {"zapper crosshair host mode", OFFER(g.zapper_offered = 1),
     RUN(m->zapper_crosshair_on = 1; launcher_model_toggle_zapper_crosshair(m)),
     CHECK(EXPECT_EQ(m->settings.zapper_crosshair, -1); EXPECT_EQ(m->zapper_crosshair_on, 0))},
    {"zapper needs offer", OFFER(), RUN(launcher_model_toggle_zapper_mouse(m)),
     CHECK(EXPECT_EQ(m->settings.zapper_mouse, 0))},
    {"hotkey capture ends key capture", OFFER(),
     RUN(launcher_model_begin_capture(m, 1); launcher_model_begin_hk_capture(m, 20)),
     CHECK(EXPECT_EQ(m->capturing, 0); EXPECT_EQ(m->hotkey_capturing, 1); EXPECT_EQ(m->hotkey_capture_index, 20))},
    {"camera capture ends hotkey", OFFER(),
     RUN(launcher_model_begin_hk_capture(m, 2); launcher_model_begin_camera_capture(m, 11);
         launcher_model_begin_camera_capture(m, 12)),
     CHECK(EXPECT_EQ(m->hotkey_capturing, 0); EXPECT_EQ(m->camera_capture_index, 11))},
    {"cancel leaves hotkey", OFFER(), RUN(launcher_model_begin_hk_capture(m, 2); launcher_model_cancel_capture(m)),
     CHECK(EXPECT_EQ(m->hotkey_capturing, 1))},
    {"pad mode keyboard only 2", OFFER(g.pad_modes_offered = 1; g.multitap_analog_offered = 1),
     RUN(launcher_model_set_source(m, 0, 1, 0, 0, 0); launcher_model_set_pad_mode(m, 0, 1)),
     CHECK(EXPECT_EQ(m->settings.player_pad_mode[0], 2))},
    {"pad mode clamps", OFFER(g.pad_modes_offered = 1; g.multitap_analog_offered = 1),
     RUN(launcher_model_set_source(m, 0, 2, 0, 0, 0); launcher_model_set_pad_mode(m, 0, 7)),
     CHECK(EXPECT_EQ(m->settings.player_pad_mode[0], 2))},
    {"daduzuv mode table limit", OFFER(g.pad_modes_offered = 1; g.multitap_analog_offered = 1),
     RUN(m->profile = launcher_profile_by_id("daduzuv"); launcher_model_set_pad_mode(m, 0, 1);
         launcher_model_set_pad_mode(m, 1, 5)),
     CHECK(EXPECT_EQ(launcher_model_active_button_count(m, 0), 12);
           EXPECT_EQ(launcher_model_active_button_count(m, 1), 8))},
    {"daduzuv 3-button binds Start", OFFER(),
     RUN(m->profile = launcher_profile_by_id("daduzuv"); EXPECT_EQ(launcher_model_begin_capture(m, 7), 1);
         launcher_model_set_captured_key(m, 40)),
     CHECK(EXPECT_EQ(m->settings.player_key_codes[0][7], 40))},
    {"daduzuv 6-button binds Mode", OFFER(g.pad_modes_offered = 1; g.multitap_analog_offered = 1),
     RUN(m->profile = launcher_profile_by_id("daduzuv"); launcher_model_set_pad_mode(m, 0, 1);
         EXPECT_EQ(launcher_model_begin_capture(m, 11), 1); launcher_model_set_captured_key(m, 40)),
     CHECK(EXPECT_EQ(m->settings.player_key_codes[0][11], 40))},
};

TEST(LauncherInputSources, Table) {
  for (const Case& c : kCases) {
    // Puts the row's name into each failure message, since all rows fail from the same few lines.
    SCOPED_TRACE(c.name);
    // The info is made anew for each row, so one row's offer can't reach the next. It is declared
    // before the model and therefore outlives it.
    LauncherGameInfo info = lmtest::nes_info(nullptr);
    // Set before offer runs, so that a row can still override it, as the mouse pair rows do with
    // one player.
    info.players = 4;
    c.offer(info);
    // Must follow offer, because the model is built from the info as it stands here.
    Model m(&info);
    c.run(m.get());
    c.check(m.get());
  }
}

// Player bindings are restored from info.defaults, assist bindings from the default arrays in the
// model itself, so the test fills both sources with distinct values and can tell which one a
// result came from.
TEST(LauncherInputSources, ResetsFromDefaults) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  LauncherSettings defaults;
  // Clears the whole struct, so the two codes set below are the only non-zero defaults.
  memset(&defaults, 0, sizeof defaults);
  defaults.player_key_codes[2][5] = 27;
  defaults.player_pad_codes[2][5] = 3;
  // Only the address is handed over, so defaults has to stay alive while the resets may still read
  // it.
  info.defaults = &defaults;
  info.assist_count = 2;
  // Bit 0 is set, so assist 0 is fixed and assist 1 is free.
  info.assist_fixed_mask = 1;
  Model m(&info);
  // Changed after the model is built, so the 27 expected below can come only from the reset.
  m->settings.player_key_codes[2][5] = 99;
  m->assist_default_keys[0] = 7;
  m->assist_default_keys[1] = 8;
  // Slot 15 lies far beyond the assist_count of 2: the pad reset must cover such slots too.
  m->assist_default_pads[15] = 4;
  launcher_model_reset_player_bindings(m.get(), 2);
  launcher_model_reset_assist_bindings(m.get());
  EXPECT_EQ(m->settings.player_key_codes[2][5], 27);
  EXPECT_EQ(m->settings.player_pad_codes[2][5], 3);
  // The fixed assist gets no key even though its default is 7, whereas the free assist 1 below
  // takes its default of 8.
  EXPECT_EQ(m->settings.assist_key_codes[0], 0);
  EXPECT_EQ(m->settings.assist_key_codes[1], 8);
  EXPECT_EQ(m->settings.assist_pad_codes[15], 4);
}

}  // namespace
