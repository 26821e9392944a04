// Bindings: names and codes through SDL's tables, hints, controller assignment and the
// per-frame evaluation of synthetic samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "window/cyc_input.h"

namespace {

// A failed parse must leave code alone, which the -7 set before each call reveals; an empty text
// or "none" succeeds with 0. The codes are SDL scancodes: 40 is Return, 225 left Shift.
TEST(BindingNames, KeyParse) {
  const struct {
    const char* text;
    int ok;
    int32_t code;
  } cases[] = {
      {"Enter", 1, 40},  {"ESC", 1, 41},         {"LShift", 1, 225}, {"lshift", 1, 225},
      {"rctrl", 1, 228}, {"Return", 1, 40},      {"  \tZ", 1, 29},   {"", 1, 0},
      {"NONE", 1, 0},    {"left shift", 1, 225}, {"bogus", 0, -7},   {"enter2", 0, -7},
  };
  for (const auto& c : cases) {
    int32_t code = -7;
    EXPECT_EQ(cyc_key_parse(c.text, &code), c.ok) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

// A button is its SDL index plus one. An axis is 100 + 2 * index, plus one for the + side:
// righttrigger+ is 100 + 2 * 5 + 1 = 111. A chord is 1000 plus a mask of button indexes:
// back+leftstick is 1000 + (1 << 4) + (1 << 7) = 1144, and a+a has one bit, so it becomes plain
// button 1.
TEST(BindingNames, PadParse) {
  const struct {
    const char* text;
    int ok;
    int32_t code;
  } cases[] = {
      {"leftx-", 1, 100},
      {"leftx+", 1, 101},
      {"righttrigger+", 1, 111},
      {"a+b", 1, 1003},
      {"A+B ", 1, 1003},
      {"a+a", 1, 1},
      {"a+", 0, -7},  // an axis named "a"
      {"+a", 0, -7},
      {"a++b", 0, -7},
      {"a,b", 1, 1},
      {"lefty-, whatever", 1, 102},
      {" \tB", 1, 2},
      {"none", 1, 0},
      {"", 1, 0},
      {"back+leftstick", 1, 1144},
      {"back+rightstick", 1, 1272},
      {"touchpad", 1, 21},
      {"trigger", 0, -7},
  };
  for (const auto& c : cases) {
    int32_t code = -7;
    EXPECT_EQ(cyc_pad_parse(c.text, &code), c.ok) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

// One number has unrelated meanings as key and pad: 111 is both F20 and the right trigger. A code
// in the axis range without a known axis keeps its sign: 150 would be axis 25, giving "none-".
TEST(BindingNames, Texts) {
  const struct {
    int32_t code;
    const char* key;
    const char* pad;
  } cases[] = {
      {0, "None", "none"},
      {1, "None", "a"},
      {29, "Z", "none"},
      {-5, "None", "none"},
      {512, "None", "none-"},
      {100, "None", "leftx-"},
      {111, "F20", "righttrigger+"},
      {1000, "None", "none"},
      {1144, "None", "back+leftstick"},
      {22, "S", "none"},
      {150, "None", "none-"},
  };
  char buf[128];
  for (const auto& c : cases) {
    cyc_key_text(c.code, buf, sizeof buf);
    EXPECT_STREQ(buf, c.key) << c.code;
    cyc_pad_text(c.code, buf, sizeof buf);
    EXPECT_STREQ(buf, c.pad) << c.code;
  }
  cyc_pad_text(1003, buf, 4);
  EXPECT_STREQ(buf, "a+b");
  // Size 4 just fits "a+b" and its terminator; with 3 the text is cut but still terminated.
  cyc_pad_text(1003, buf, 3);
  EXPECT_STREQ(buf, "a+");
}

// Short names such as L3 are used for a lone button or trigger, while a chord spells its names
// out. A binding with neither key nor pad gives DISK.
TEST(BindingNames, Hints) {
  const struct {
    cyc_binding b;
    const char* hint;
  } cases[] = {
      {{65, 1272}, "F8 / BACK+RIGHTSTICK"},
      {{0, 0}, "DISK"},
      {{0, 10}, "LB"},
      {{0, 11}, "RB"},
      {{0, 8}, "L3"},
      {{0, 6}, "GUIDE"},
      {{0, 109}, "LT"},
      {{40, 111}, "RETURN / RT"},
      {{29, 0}, "Z"},
      {{0, 1144}, "BACK+LEFTSTICK"},
      {{0, 101}, "LEFTX+"},
  };
  char buf[96];
  for (const auto& c : cases) {
    cyc_binding_hint(&c.b, buf, sizeof buf);
    EXPECT_STREQ(buf, c.hint);
  }
}

TEST(BindingNames, TablesAndDefaults) {
  EXPECT_STREQ(cyc_button_key(3), "start");
  EXPECT_STREQ(cyc_button_label(7), "Right");
  // Index 8 is one past the last button; such lookups give an empty string, not null.
  EXPECT_STREQ(cyc_button_key(8), "");
  EXPECT_STREQ(cyc_shortcut_key(2), "fast_forward");
  EXPECT_STREQ(cyc_shortcut_label(0), "Disk (show / swap side)");
  EXPECT_STREQ(cyc_shortcut_label(7), "");
  EXPECT_STREQ(cyc_game_button_label(1), "Game R");
  EXPECT_STREQ(cyc_game_button_key(-1), "");
  cyc_bindings b;
  cyc_bindings_default(&b);
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_STATE_MENU].pad, 1144);
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_REWIND].key, 65);
  EXPECT_EQ(b.buttons[1][0].key, 0);
  EXPECT_EQ(b.buttons[1][3].pad, 7);
}

// s.keys points at the fixture's own array, so a key changed between calls is seen by the next
// eval. The sample persists within a test: pads sets the count and names but leaves buttons and
// axes as they were.
struct Eval : ::testing::Test {
  cyc_bindings b;
  uint8_t keys[512] = {};
  cyc_input_sample s = {};
  cyc_input_result r = {};
  void SetUp() override {
    cyc_bindings_default(&b);
    s.keys = keys;
    s.key_count = 512;
  }
  void pads(int n, const char* guid = "Pad") {
    s.pad_count = n;
    for (int i = 0; i < n; ++i) s.pad_guid[i] = guid;
  }
  void eval() { cyc_input_eval(&b, &s, &r); }
};

TEST_F(Eval, AltEnterHoldsFullscreenWithoutStart) {
  keys[40] = 1;
  eval();
  // The result bits are 0x80 A, 0x40 B, 0x20 Select, 0x10 Start, 0x08 Up, 0x04 Down, 0x02 Left and
  // 0x01 Right.
  EXPECT_EQ(r.pads[0], 0x10);
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_FULLSCREEN], 0);
  keys[226] = 1;
  eval();
  EXPECT_EQ(r.pads[0], 0);
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_FULLSCREEN], 1);
  keys[226] = 0;
  keys[230] = 1;  // right Alt
  eval();
  EXPECT_EQ(r.pads[0], 0);
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_FULLSCREEN], 1);
  // A count of 230 makes 229 the last readable index, so Enter is Start again.
  s.key_count = 230;  // right Alt beyond the state
  eval();
  EXPECT_EQ(r.pads[0], 0x10);
}

TEST_F(Eval, BackIsConsumedByItsChordOnThatControllerOnly) {
  pads(2);
  s.buttons[0] = (1u << 4) | (1u << 7);  // back + leftstick
  s.buttons[1] = 1u << 4;
  eval();
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_STATE_MENU], 1);
  EXPECT_EQ(r.pad_index[0], 0);
  EXPECT_EQ(r.pad_index[1], 1);
  EXPECT_EQ(r.pads[0], 0);
  EXPECT_EQ(r.pads[1], 0x20);
  s.buttons[0] = 1u << 4;
  eval();
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_STATE_MENU], 0);
  EXPECT_EQ(r.pads[0], 0x20);
}

TEST_F(Eval, DeadzoneThresholds) {
  pads(1);
  // The threshold is the percentage of 32767 with its fraction cut off, and reaching it is enough:
  // 30% is 9830.1, so 9830 acts and 9829 doesn't. Settings are limited to 5 to 95, so 0 acts as 5
  // and 100 as 95.
  const struct {
    int32_t deadzone;
    int16_t t;
  } cases[] = {{30, 9830}, {5, 1638}, {95, 31128}, {0, 1638}, {100, 31128}};
  b.buttons[0][0].pad = 101;  // A on leftx+
  for (const auto& c : cases) {
    b.deadzone[0] = c.deadzone;
    s.axes[0][0] = c.t;
    s.axes[0][1] = static_cast<int16_t>(-c.t);
    eval();
    EXPECT_EQ(r.pads[0], 0x80 | 0x01 | 0x08) << c.deadzone;
    s.axes[0][0] = static_cast<int16_t>(c.t - 1);
    s.axes[0][1] = static_cast<int16_t>(1 - c.t);
    eval();
    EXPECT_EQ(r.pads[0], 0) << c.deadzone;
  }
}

TEST_F(Eval, OppositesCancel) {
  keys[82] = keys[81] = 1;  // Up and Down
  keys[80] = 1;             // Left
  eval();
  EXPECT_EQ(r.pads[0], 0x02);
  keys[79] = 1;
  eval();
  EXPECT_EQ(r.pads[0], 0);
  std::memset(keys, 0, sizeof keys);
  pads(1);
  s.axes[0][0] = -20000;
  s.axes[0][1] = 20000;  // down and left
  eval();
  EXPECT_EQ(r.pads[0], 0x04 | 0x02);
  s.buttons[0] = 1u << 11;  // dpup against the stick's Down
  eval();
  // Opposites cancel after d-pad and stick are merged, so Up from one and Down from the other
  // leave just Left.
  EXPECT_EQ(r.pads[0], 0x02);
}

TEST_F(Eval, Assignment) {
  // Two controllers of one name: player 1 gets the first, player 2 the second.
  b.source[0] = b.source[1] = 2;
  std::snprintf(b.device[0], 40, "Pad");
  std::snprintf(b.device[1], 40, "Pad");
  pads(2);
  eval();
  EXPECT_EQ(r.pad_index[0], 0);
  EXPECT_EQ(r.pad_index[1], 1);
  // A named match is taken before player 1 falls back to the lowest free one.
  std::snprintf(b.device[0], 40, "Other");
  s.pad_guid[0] = "Mine";
  std::snprintf(b.device[1], 40, "Mine");
  eval();
  // Controller 0 is the lower one, but player 2 has claimed it by name before player 1 falls back.
  EXPECT_EQ(r.pad_index[0], 1);
  EXPECT_EQ(r.pad_index[1], 0);
  // Player 2 on the keyboard never gets a controller, even a free one.
  b.source[1] = 1;
  b.buttons[1][0].key = 4;
  keys[4] = 1;
  pads(3);
  eval();
  EXPECT_EQ(r.pad_index[0], 0);
  EXPECT_EQ(r.pad_index[1], -1);
  EXPECT_EQ(r.pads[1], 0x80);
  // Without controllers nobody gets one; player 1 off reads nothing.
  pads(0);
  b.source[0] = 0;
  keys[29] = 1;
  eval();
  EXPECT_EQ(r.pad_index[0], -1);
  EXPECT_EQ(r.pads[0], 0);
}

TEST_F(Eval, ShortcutsConsumeKeysAndAxes) {
  pads(1);
  b.buttons[0][1].key = 41;   // B on Escape, the menu key
  b.buttons[0][0].pad = 111;  // A on the right trigger, the fast-forward axis
  b.buttons[0][2].pad = 109;  // Select on the left trigger
  keys[41] = 1;
  s.axes[0][5] = 20000;
  s.axes[0][4] = 20000;
  eval();
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_MENU], 1);
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_FAST_FORWARD], 1);
  // Shortcuts use up Escape and the right trigger, so B and A stay off; the left trigger serves no
  // shortcut here and still gives Select.
  EXPECT_EQ(r.pads[0], 0x20);
  // A disabled shortcut consumes nothing.
  b.disabled_shortcuts = 1u << CYC_SHORTCUT_MENU;
  eval();
  EXPECT_EQ(r.shortcuts[CYC_SHORTCUT_MENU], 0);
  EXPECT_EQ(r.pads[0], 0x40 | 0x20);
}

TEST_F(Eval, GameButtons) {
  pads(1);
  b.game_buttons[0][0] = {20, 0};  // L on Q
  b.game_buttons[0][1] = {0, 4};   // R on y
  keys[20] = 1;
  s.buttons[0] = 1u << 3;
  s.axes[0][0] = 30000;  // the stick does not act on game buttons
  eval();
  // L is bit 0 and R is bit 1, so both together give 3.
  EXPECT_EQ(r.game_buttons[0], 3);
  EXPECT_EQ(r.pads[0], 0x01);
  b.source[0] = 2;  // a controller player reads no keys
  eval();
  EXPECT_EQ(r.game_buttons[0], 2);
}

}  // namespace
