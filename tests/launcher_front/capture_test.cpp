// Binding capture over synthetic SDL events, with the binding service and pad state recorded by a
// fake, and the code texts of keys and pads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_harness.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/keybinds.h"
#include "launcher/panels/lng_settings.h"

namespace {

// What the fake binding service shares with the tests: calls holds one text per service call,
// while held_mask and rest are the answers given to capture code that asks about the pad. With
// rest at 1 the pad counts as released, so a test sets it to 0 to keep a wait going.
struct Recorder {
  std::vector<std::string> calls;
  uint32_t held_mask = 0;
  int32_t rest = 1;
};
// The operations are plain function pointers made from lambdas without captures, so a global is
// their way to the current test's recorder. It is null outside a running Capture test.
Recorder* g_rec = nullptr;

// Joins the name and the arguments with single spaces, so note("button", {1, 3, 20}) stores
// "button 1 3 20". Tests compare the whole text, which makes the argument order part of what they
// check.
void note(const char* what, std::initializer_list<int32_t> args) {
  std::string s = what;
  for (int32_t a : args) s += " " + std::to_string(a);
  g_rec->calls.push_back(s);
}

// Filled by position, so the lambdas must stay in the member order of LngCaptureOps. They drop the
// model pointer and change nothing in the model; what a test then sees in the settings was written
// by the capture code itself.
const LngCaptureOps kRecording = {
    [](int32_t) { return g_rec->held_mask; },
    [](int32_t) { return g_rec->rest; },
    [](LauncherModel*, int32_t p, int32_t b, int32_t c) {
      note("button", {p, b, c});
    },
    [](LauncherModel*, int32_t p, int32_t b, int32_t s, int32_t c) {
      note("button_slot", {p, b, s, c});
    },
    [](LauncherModel*, int32_t p, int32_t b, int32_t s, int32_t k, int32_t i, int32_t d) {
      note("pad_slot", {p, b, s, k, i, d});
    },
    [](LauncherModel*, int32_t p, int32_t in, int32_t s, int32_t k, int32_t c) {
      note("field", {p, in, s, k, c});
    },
    [](LauncherModel*, int32_t a, int32_t c) {
      note("camera", {a, c});
    },
    [](LauncherModel*, int32_t h, int32_t k, int32_t mod) {
      note("hotkey", {h, k, mod});
    },
    [](LauncherModel*, int32_t r, int32_t c) {
      note("assist_key", {r, c});
    },
};

// SDL's own key map needs its video set up; the keys these tests press are listed here.
SDL_Scancode scancode_of(SDL_Keycode sym) {
  // Letters run without a gap in both SDL numberings, so the offset carries over: Q is 16 after A,
  // and 4 + 16 gives scancode 20, the number in the expected call texts below.
  if (sym >= SDLK_a && sym <= SDLK_z) return (SDL_Scancode)(SDL_SCANCODE_A + (sym - SDLK_a));
  const std::pair<SDL_Keycode, SDL_Scancode> kKeys[] = {
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}, {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
      {SDLK_F5, SDL_SCANCODE_F5},         {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT}, {SDLK_LCTRL, SDL_SCANCODE_LCTRL},
      {SDLK_RALT, SDL_SCANCODE_RALT},     {SDLK_LGUI, SDL_SCANCODE_LGUI}};
  for (auto& k : kKeys)
    if (k.first == sym) return k.second;
  // SDL_SCANCODE_UNKNOWN is 0, the same number that stands for unbound. A test that presses
  // another key has to add it to the table first, or its binding would look like a cleared one.
  return SDL_SCANCODE_UNKNOWN;
}

// Fills both the keycode and the scancode because captures differ in which they store: hotkeys are
// recorded by keycode, button bindings by scancode.
SDL_Event key(SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode_of(sym);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
// The value is cast to the event's 16-bit field, so it must stay within -32768 to 32767 or the
// sign of the push may change.
SDL_Event axis(int32_t which, int axis_index, int value) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = (uint8_t)axis_index;
  e.caxis.value = (int16_t)value;
  return e;
}
SDL_Event pad_button(int32_t which, int button, bool down = true) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = which;
  e.cbutton.button = (uint8_t)button;
  return e;
}
// A which of 0 stands for an ordinary mouse; SDL_TOUCH_MOUSEID marks a click that SDL made from a
// touch.
SDL_Event mouse(int button, uint32_t which = 0) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = (uint8_t)button;
  e.button.which = which;
  return e;
}

// assist_count is set by hand wherever this table is used, so adding a label means changing the 4
// there as well.
const char* const kShortcuts[] = {"Menu", "Pause", "Save state", "Load state"};

// The NES hand-off in host-bindings mode, with four shortcut rows, and the recorder in place.
struct Capture : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so calls starts empty and held_mask and rest
  // are back at their defaults.
  Recorder rec;
  std::unique_ptr<lmtest::Model> model;
  // Borrowed from model. A test that resets model must fetch this pointer again before using it.
  LauncherModel* m = nullptr;
  void SetUp() override {
    // Set before the operations go in, so that no recorded call can meet a null recorder.
    g_rec = &rec;
    lng_set_capture_ops(&kRecording);
    // The list of connected pads is not part of the model, so it has to be emptied both before and
    // after a test.
    lng_set_connected_pads(nullptr, 0);
    LauncherGameInfo g = fronttest::game_info(nullptr);
    g.host_bindings = 1;
    g.assist_labels = kShortcuts;
    g.assist_count = 4;
    model.reset(new lmtest::Model(&g));
    m = model->get();
  }
  void TearDown() override {
    // A null table puts the real binding service back. This comes before g_rec is cleared, since
    // the recording lambdas use that pointer unchecked.
    lng_set_capture_ops(nullptr);
    lng_set_connected_pads(nullptr, 0);
    g_rec = nullptr;
  }
  // Other consoles' profiles carry no action table here, so their captures are set up by hand.
  void listen(int32_t action, int32_t slot, bool pad) {
    // Writes the capture state directly instead of going through a begin call. The player is left
    // alone, so the first player is listening, which shows up as 1 in the recorded calls.
    m->capturing = 1;
    m->capture_index = action;
    m->capture_alt_slot = slot;
    m->capture_pad = pad ? 1 : 0;
    m->capture_assist = 0;
    m->capture_mouse_ok = 1;
  }
  // Swaps the profile and the host flag on the live model; settings, chosen source and a running
  // capture stay as they were.
  void use_profile(const char* id, bool host) {
    m->profile = launcher_profile_by_id(id);
    m->host_bindings = host ? 1 : 0;
  }
};

TEST_F(Capture, NothingListeningLeavesEveryEventAlone) {
  // Each of these could bind if a capture were running, the axis value being well past the
  // threshold. A false result tells the caller that the event was not taken.
  for (const SDL_Event& e : {key(SDLK_f), mouse(1), pad_button(0, 0), axis(0, 0, 30000)})
    EXPECT_FALSE(try_capture(m, e));
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Capture, StickNeedsTwentyThousand) {
  struct Case {
    int value;
    int32_t code;  // 0: nothing bound, still listening
  };
  // An axis code is 100 + 2 x axis, plus 1 for the positive direction: axis 1 gives 102 when
  // negative and 103 when positive. The threshold itself counts as a push, so 20000 binds and
  // 19999 does not.
  const Case cases[] = {{19999, 0}, {-19999, 0}, {20000, 100 + 2 * 1 + 1}, {-20000, 100 + 2 * 1}, {32767, 103}};
  for (const Case& c : cases) {
    // A value no case produces, so a push that binds nothing can be told from one that writes 0.
    m->settings.player_pad_codes[0][2] = 77;
    ASSERT_EQ(launcher_model_begin_pad_capture(m, 2), 1);
    // Even a push that is too weak is taken while a capture listens, so it does not reach the rest
    // of the interface.
    EXPECT_TRUE(try_capture(m, axis(5, 1, c.value)));
    EXPECT_EQ(m->settings.player_pad_codes[0][2], c.code ? c.code : 77) << c.value;
    EXPECT_EQ(m->capturing, c.code ? 0 : 1) << c.value;
    // The weak pushes leave the capture running; without the cancel it would carry over into the
    // next case.
    launcher_model_cancel_capture(m);
  }
  // A shortcut row takes the same threshold (the strict sign: zero is never a push).
  launcher_model_begin_assist_capture(m, 1, 1);
  try_capture(m, axis(5, 3, 19999));
  EXPECT_EQ(m->capturing, 1);
  try_capture(m, axis(5, 3, -20000));
  // Axis 3 pushed negative: 100 + 2 x 3 + 0 = 106.
  EXPECT_EQ(m->settings.assist_pad_codes[1], 100 + 6);
  EXPECT_EQ(m->capturing, 0);
}

TEST_F(Capture, HotkeyIgnoresModifiersAloneAndKeepsThemWithAKey) {
  launcher_model_begin_hk_capture(m, 5);
  for (SDL_Keycode mod : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RALT, SDLK_LGUI}) {
    // A modifier alone is taken but ends nothing, which leaves the user time to add the real key.
    EXPECT_TRUE(try_capture(m, key(mod)));
    EXPECT_EQ(m->hotkey_capturing, 1);
  }
  EXPECT_TRUE(rec.calls.empty());
  try_capture(m, key(SDLK_F5, KMOD_LSHIFT));
  ASSERT_EQ(rec.calls.size(), 1u);
  // The hotkey is stored by keycode, with the modifier state from the same event as a separate
  // number.
  EXPECT_EQ(rec.calls[0], "hotkey 5 " + std::to_string(SDLK_F5) + " " + std::to_string(KMOD_LSHIFT));
  EXPECT_EQ(m->hotkey_capturing, 0);
}

TEST_F(Capture, HeldButtonAndASecondMakeAChordOnAShortcutRow) {
  struct Case {
    uint32_t held;
    int button;
    int32_t row;
    int32_t code;  // -1: ignored, still listening
  };
  // A chord is 1000 plus a mask with bit n for SDL button n, made from the buttons already held
  // and the one just pressed. A and X held with Y pressed gives 1000 + 1 + 4 + 8 = 1013. A single
  // button is stored as its number plus 1, which keeps 0 free for unbound.
  const Case cases[] = {
      {1u << 0, 1, 2, 1000 + 0b11},                              // A held, B pressed
      {(1u << 0) | (1u << 2), 3, 2, 1000 + 0b1101},              // three buttons
      {0, 1, 2, 2},                                              // B alone: button + 1
      {0, SDL_CONTROLLER_BUTTON_BACK, 2, -1},                    // Select alone waits for a chord
      {1u << 1, SDL_CONTROLLER_BUTTON_BACK, 2, 1000 + 0b10010},  // B held, then Select
  };
  for (const Case& c : cases) {
    // The held buttons come from the service's answer, not from earlier press events, so one event
    // is enough to make a chord.
    rec.held_mask = c.held;
    m->settings.assist_pad_codes[c.row] = 55;
    launcher_model_begin_assist_capture(m, c.row, 1);
    EXPECT_TRUE(try_capture(m, pad_button(9, c.button)));
    EXPECT_EQ(m->settings.assist_pad_codes[c.row], c.code < 0 ? 55 : c.code) << c.button;
    EXPECT_EQ(m->capturing, c.code < 0 ? 1 : 0);
    launcher_model_cancel_capture(m);
  }
  // The select-chord row takes Select alone, as its own bit.
  m->assist_pad_index = 3;
  // The last case left B held, which would turn the lone Select into a chord.
  rec.held_mask = 0;
  launcher_model_begin_assist_capture(m, 3, 1);
  try_capture(m, pad_button(9, SDL_CONTROLLER_BUTTON_BACK));
  // Select is SDL button 4, so the row stores 1000 + 16 = 1016 and not the single-button code 5.
  EXPECT_EQ(m->settings.assist_pad_codes[3], 1000 + (1 << SDL_CONTROLLER_BUTTON_BACK));
}

TEST_F(Capture, OnlyThePlayersPadBindsWhenOneIsChosen) {
  LauncherPadInfo pads[2] = {};
  pads[0].instance_id = 3;
  snprintf(pads[0].guid, sizeof pads[0].guid, "%s", "03000000aaaa");
  pads[1].instance_id = 4;
  snprintf(pads[1].guid, sizeof pads[1].guid, "%s", "03000000bbbb");
  lng_set_connected_pads(pads, 2);
  launcher_model_set_source(m, 0, 2, 3, "Pad A", "03000000aaaa");
  // The result is the instance id plus 1, here 3 + 1. That keeps 0 free for no particular pad,
  // although 0 is also a valid instance id.
  EXPECT_EQ(selected_capture_pad_instance(m), 4);
  launcher_model_begin_pad_capture(m, 4);
  // The other pad's press is taken but not bound, and the capture goes on listening for the chosen
  // one.
  EXPECT_TRUE(try_capture(m, pad_button(4, 0)));  // the second pad
  EXPECT_EQ(m->settings.player_pad_codes[0][4], 0);
  EXPECT_EQ(m->capturing, 1);
  EXPECT_TRUE(try_capture(m, pad_button(3, 1)));
  EXPECT_EQ(m->settings.player_pad_codes[0][4], 2);
  EXPECT_EQ(m->capturing, 0);
  // Unplugged: no instance matches, the GUID finds nothing, so any pad may bind on NES.
  lng_set_connected_pads(pads + 1, 1);
  EXPECT_EQ(selected_capture_pad_instance(m), 0);
  launcher_model_begin_pad_capture(m, 5);
  try_capture(m, pad_button(4, 2));
  EXPECT_EQ(m->settings.player_pad_codes[0][5], 3);
  // Keys never reach a pad capture.
  launcher_model_begin_pad_capture(m, 6);
  try_capture(m, key(SDLK_f));
  EXPECT_EQ(m->capturing, 1);
  // The keyboard binding of the same action is checked too, so the key has not slipped into the
  // other table.
  EXPECT_EQ(m->settings.player_key_codes[0][6], 0);
}

// The flags are set together by hand to show that one Escape ends whichever captures are running,
// without telling the binding service anything.
TEST_F(Capture, EscapeCancelsAllThreeCaptures) {
  m->capturing = 1;
  m->hotkey_capturing = 1;
  m->camera_capturing = 1;
  EXPECT_TRUE(try_capture(m, key(SDLK_ESCAPE)));
  EXPECT_EQ(m->capturing, 0);
  EXPECT_EQ(m->hotkey_capturing, 0);
  EXPECT_EQ(m->camera_capturing, 0);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(capture_escape_seen());
  // Asking clears the mark: the first call reports the Escape and the second does not, so a caller
  // must act on the answer it gets.
  EXPECT_FALSE(capture_escape_seen());
}

TEST_F(Capture, MouseButtonsBindOnlyWhereTheGameOffersIt) {
  // This game info leaves capture_option unset: a click is no binding, in host mode or not.
  for (const char* id : {"nes", "snes", "psx"}) {
    use_profile(id, std::string(id) == "nes");
    // listen sets capture_mouse_ok to 1, so the refusal checked here does not come from that flag.
    listen(1, 0, false);
    m->settings.player_key_codes[0][1] = 9;
    try_capture(m, mouse(1));
    EXPECT_EQ(m->settings.player_key_codes[0][1], 9) << id;
    EXPECT_EQ(m->capturing, 1) << id;
    launcher_model_cancel_capture(m);
  }
  EXPECT_TRUE(rec.calls.empty());
  use_profile("nes", true);
  launcher_model_begin_assist_capture(m, 0, 0);
  // Read back instead of assumed, because a shortcut row may start with a default key.
  const int32_t kept = m->settings.assist_key_codes[0];
  try_capture(m, mouse(3));
  EXPECT_EQ(m->settings.assist_key_codes[0], kept);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Capture, MouseButtonsBindAs513To517WhenOffered) {
  LauncherGameInfo g = fronttest::game_info(nullptr);
  g.host_bindings = 1;
  g.assist_labels = kShortcuts;
  g.assist_count = 4;
  g.capture_option = 1;
  model.reset(new lmtest::Model(&g));
  // The reset destroyed the model that SetUp made, so the old pointer is dangling until this line.
  m = model->get();
  for (int b = 1; b <= 5; b++) {
    launcher_model_begin_capture(m, 1);
    EXPECT_TRUE(try_capture(m, mouse(b)));
    // Mouse button b is stored as 512 + b. SDL scancodes end below 512, so one number can hold
    // either a key or a mouse button.
    EXPECT_EQ(m->settings.player_key_codes[0][1], 512 + b);
    EXPECT_EQ(m->capturing, 0);
  }
  m->settings.player_key_codes[0][1] = 9;
  // Buttons 6 and 0 lie outside the 1 to 5 that have codes, and the third click comes from a
  // touch. All three are taken, yet the old binding stays and the capture goes on.
  for (const SDL_Event& e : {mouse(6), mouse(0), mouse(1, SDL_TOUCH_MOUSEID)}) {
    launcher_model_begin_capture(m, 1);
    EXPECT_TRUE(try_capture(m, e));
    EXPECT_EQ(m->settings.player_key_codes[0][1], 9);
    EXPECT_EQ(m->capturing, 1);
  }
  // A shortcut row's key takes a mouse button too, and the binding service hears of it.
  launcher_model_cancel_capture(m);
  launcher_model_begin_assist_capture(m, 0, 0);
  try_capture(m, mouse(3));
  EXPECT_EQ(m->settings.assist_key_codes[0], 515);
  // Unlike the action rows in host mode, a shortcut key is both written to the settings and passed
  // to the service.
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], "assist_key 0 515");
}

TEST_F(Capture, KeysAndBackspaceInHostMode) {
  launcher_model_begin_capture(m, 6);
  try_capture(m, key(SDLK_f));
  EXPECT_EQ(m->settings.player_key_codes[0][6], SDL_SCANCODE_F);
  EXPECT_EQ(m->capturing, 0);
  // A repeat of a Backspace held since before the capture is an ordinary key, not the unbind.
  launcher_model_begin_capture(m, 6);
  // The last argument sets the repeat flag, the one difference from the Backspace that unbinds
  // below.
  try_capture(m, key(SDLK_BACKSPACE, 0, true));
  EXPECT_EQ(m->settings.player_key_codes[0][6], SDL_SCANCODE_BACKSPACE);
  launcher_model_begin_capture(m, 6);
  try_capture(m, key(SDLK_BACKSPACE));
  EXPECT_EQ(m->settings.player_key_codes[0][6], 0);
  EXPECT_EQ(m->capturing, 0);
  // In host mode an action's key goes straight into the settings, so the service hears nothing.
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Capture, OtherProfilesGoThroughTheBindingService) {
  struct Case {
    const char* profile;
    bool pad;
    SDL_Event event;
    const char* call;
  };
  // The numbers start with player 1, action 3 and, where the call has one, slot 1. A pad_slot call
  // goes on with kind, index and direction: 1 7 0 is button 7, 2 2 -1 is axis 2 pushed negative,
  // and 0 0 0 clears. Clearing a key is 0 for button and button_slot, but kind 0 with code -1 for
  // field.
  const Case cases[] = {
      {"snes", false, key(SDLK_q), "button 1 3 20"},
      {"n64", false, key(SDLK_q), "field 1 3 1 1 20"},
      {"gba", false, key(SDLK_q), "button 1 3 20"},
      {"gb", false, key(SDLK_q), "button_slot 1 3 1 20"},
      {"snes", false, key(SDLK_BACKSPACE), "button 1 3 0"},
      {"n64", false, key(SDLK_BACKSPACE), "field 1 3 1 0 -1"},
      {"psx", false, key(SDLK_BACKSPACE), "button_slot 1 3 1 0"},
      {"gb", false, key(SDLK_BACKSPACE), "button_slot 1 3 1 0"},
      {"snes", true, axis(0, 2, -25000), "pad_slot 1 3 1 2 2 -1"},
      {"snes", true, pad_button(0, 7), "pad_slot 1 3 1 1 7 0"},
      {"snes", true, key(SDLK_BACKSPACE), "pad_slot 1 3 1 0 0 0"},
  };
  for (const Case& c : cases) {
    // One recorder serves all the cases, so the previous call must go before the count of one
    // means anything.
    rec.calls.clear();
    use_profile(c.profile, false);
    listen(3, 1, c.pad);
    try_capture(m, c.event);
    ASSERT_EQ(rec.calls.size(), 1u) << c.profile << " " << c.call;
    EXPECT_EQ(rec.calls[0], c.call);
    EXPECT_EQ(m->capturing, 0);
  }
}

// The real binding service: an SNES key capture lands in the generic keybinds file, and Backspace clears it.
TEST_F(Capture, SnesKeysLandInTheKeybindsFile) {
  lng_set_capture_ops(nullptr);
  testutil::ScratchDir dir;
  use_profile("snes", false);
  m->settings.player_source[0] = 1;
  // Drops whatever store an earlier test left in memory, so that init starts from this scratch
  // folder.
  zeltraui_keybinds_forget();
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  std::string file = dir.file("keybinds.ini");
  listen(3, 0, false);  // Right
  try_capture(m, key(SDLK_q));
  EXPECT_EQ(m->capturing, 0);
  EXPECT_NE(testutil::slurp(file).find("right   = Q\n"), std::string::npos) << testutil::slurp(file);
  // The label on the model is refreshed by the same capture, without a separate reload.
  EXPECT_STREQ(m->key_labels[0][3], "Q");
  // Forgetting and initialising again makes the next read come from the file and not from memory.
  // The store has its own button numbers: action 3 is read back as button 11.
  zeltraui_keybinds_forget();
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 11), SDL_SCANCODE_Q);
  listen(3, 0, false);
  try_capture(m, key(SDLK_BACKSPACE));
  EXPECT_NE(testutil::slurp(file).find("right   = None\n"), std::string::npos) << testutil::slurp(file);
  EXPECT_STREQ(m->key_labels[0][3], "(unbound)");
  // The scratch folder goes away with this test, so the store must not stay loaded for later ones.
  zeltraui_keybinds_forget();
}

TEST_F(Capture, PlayStationPadRules) {
  use_profile("psx", false);
  // The d-pad actions take only their own d-pad button; other actions refuse the d-pad.
  struct Case {
    int32_t action;
    SDL_Event event;
    bool binds;
  };
  LauncherPadInfo pad = {};
  pad.instance_id = 0;
  snprintf(pad.guid, sizeof pad.guid, "%s", "psxpad");
  lng_set_connected_pads(&pad, 1);
  // Player 1 takes this pad as the source, with instance id 0. The last case sends the same button
  // from instance 1 and must be refused.
  launcher_model_set_source(m, 0, 2, 0, "Pad", "psxpad");
  const Case cases[] = {
      {0, pad_button(0, SDL_CONTROLLER_BUTTON_DPAD_UP), true},
      {0, pad_button(0, SDL_CONTROLLER_BUTTON_DPAD_DOWN), false},
      {2, pad_button(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT), true},
      {5, pad_button(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT), false},
      {5, pad_button(0, SDL_CONTROLLER_BUTTON_A), true},
      {5, axis(0, 0, 30000), false},                       // a stick axis off the stick directions
      {17, axis(0, 1, 30000), true},                       // a stick direction
      {5, axis(0, 4, 30000), true},                        // a trigger
      {5, pad_button(1, SDL_CONTROLLER_BUTTON_A), false},  // another pad
  };
  for (const Case& c : cases) {
    rec.calls.clear();
    listen(c.action, 0, true);
    try_capture(m, c.event);
    // A refused input makes no service call at all; the capture keeps listening until the cancel
    // below.
    EXPECT_EQ(rec.calls.size(), c.binds ? 1u : 0u) << c.action;
    launcher_model_cancel_capture(m);
  }
}

// The frame loop's d-pad pass on the PlayStation profile: a d-pad target held on the chosen pad binds.
TEST_F(Capture, PlayStationDpadTargetsFromTheHeldButtons) {
  use_profile("psx", false);
  LauncherPadInfo pad = {};
  pad.instance_id = 2;
  snprintf(pad.guid, sizeof pad.guid, "%s", "psxpad");
  lng_set_connected_pads(&pad, 1);
  launcher_model_set_source(m, 0, 2, 2, "Pad", "psxpad");
  struct Case {
    const char* name;
    int32_t target;
    uint32_t held;
    const char* call;  // null: nothing binds and the capture goes on
  } cases[] = {
      {"up held", 0, 1u << 11, "pad_slot 1 0 0 1 11 0"},
      {"right held with others", 3, 1u << 14 | 1u << 0, "pad_slot 1 3 0 1 14 0"},
      {"another d-pad button", 1, 1u << 11, nullptr},
      {"not a d-pad target", 5, 1u << 11, nullptr},
      {"nothing held", 2, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.calls.clear();
    rec.held_mask = c.held;
    listen(c.target, 0, true);
    // No SDL event is involved here: the function asks the service for the held buttons and binds
    // from that mask.
    capture_psx_button_mask(m);
    if (c.call) {
      ASSERT_EQ(rec.calls.size(), 1u);
      EXPECT_EQ(rec.calls[0], c.call);
      EXPECT_EQ(m->capturing, 0);
    } else {
      EXPECT_TRUE(rec.calls.empty());
      EXPECT_EQ(m->capturing, 1);
    }
  }
  // A capture that waits for the release binds nothing until the pad rests.
  rec.calls.clear();
  rec.held_mask = 1u << 12;
  listen(1, 0, true);
  capture_wait_for_release(m, true);
  rec.rest = 0;
  capture_psx_button_mask(m);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(capture_waiting_for_release(m));
  rec.rest = 1;
  // The mask still has bit 12 set, so this one call both ends the wait and binds target 1.
  capture_psx_button_mask(m);
  EXPECT_FALSE(capture_waiting_for_release(m));
  EXPECT_EQ(rec.calls.size(), 1u);
  // Without a chosen pad, or on another profile, nothing.
  for (const char* id : {"psx", "snes"}) {
    rec.calls.clear();
    use_profile(id, false);
    if (strcmp(id, "psx") == 0) lng_set_connected_pads(nullptr, 0);
    listen(0, 0, true);
    rec.held_mask = 1u << 11;
    capture_psx_button_mask(m);
    EXPECT_TRUE(rec.calls.empty()) << id;
  }
}

TEST_F(Capture, WaitingForReleaseBindsNothingUntilThePadRests) {
  use_profile("snes", false);
  listen(0, 0, true);
  capture_wait_for_release(m, true);
  rec.rest = 0;
  try_capture(m, pad_button(0, 1));
  // While the pad is not at rest, neither the press nor the release binds or ends the wait.
  try_capture(m, pad_button(0, 1, false));
  EXPECT_TRUE(capture_waiting_for_release(m));
  rec.rest = 1;
  // The event that ends the wait is used up by it; binding takes a fresh press, as the next lines
  // show.
  try_capture(m, pad_button(0, 1, false));
  EXPECT_FALSE(capture_waiting_for_release(m));
  EXPECT_TRUE(rec.calls.empty());
  try_capture(m, pad_button(0, 1));
  EXPECT_EQ(rec.calls.size(), 1u);
  // The wait belongs to one capture: ending it, or starting another, clears it.
  listen(0, 0, true);
  capture_wait_for_release(m, true);
  launcher_model_cancel_capture(m);
  EXPECT_FALSE(capture_waiting_for_release(m));
  // Set again after the cancel, so the check below shows that beginning another capture clears the
  // wait by itself.
  capture_wait_for_release(m, true);
  launcher_model_begin_assist_capture(m, 0, 1);
  EXPECT_FALSE(capture_waiting_for_release(m));
}

TEST(CaptureLabels, PadAndKeyTexts) {
  struct Case {
    int32_t code;
    const char* pad;
  };
  // Covers the three ranges of a pad code: button number plus 1, 100 and up for axis directions,
  // 1000 and up for chord masks. An empty mask, 0 and negative codes all read as unbound; 103 is
  // axis 1 in the positive direction, lefty+.
  const Case pads[] = {
      {1000 + 0b11, "a + b"},
      {1000, "(unbound)"},
      {0, "(unbound)"},
      {-4, "(unbound)"},
      {1, "a"},
      {SDL_CONTROLLER_BUTTON_BACK + 1, "select"},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK + 1, "l3"},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER + 1, "r1"},
      {100, "leftx-"},
      {103, "lefty+"},
      {1000 + (1 << 4) + (1 << 6), "select + start"},
  };
  for (const Case& c : pads) {
    char out[96];
    settings_pad_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.pad) << c.code;
  }
  // Every button at once stays within 95 characters and ends on a whole name.
  char all[200];
  settings_pad_label(1000 + 0x7FFFFFFF, all, sizeof all);
  EXPECT_LE(strlen(all), 95u);
  EXPECT_NE(std::string(all).substr(strlen(all) - 2), " +");
  struct Key {
    int32_t code;
    const char* text;
  };
  // 513 to 517 are the mouse buttons; 518 lies just past them and falls back to the unbound text,
  // as 0 and negative codes do.
  const Key keys[] = {{0, "(unbound)"},      {-1, "(unbound)"},       {513, "Mouse1"},   {517, "Mouse5"},
                      {SDL_SCANCODE_F, "F"}, {SDL_SCANCODE_F5, "F5"}, {518, "(unbound)"}};
  for (const Key& k : keys) {
    char out[64];
    settings_key_label(k.code, out, sizeof out);
    EXPECT_STREQ(out, k.text) << k.code;
  }
}

}  // namespace
