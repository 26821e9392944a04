// The NES keyboard store: its default file, reading back, SDL name round trips and single-key edits.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "../util/scratch_dir.h"
#include "launcher/bindings/nes_binds.h"

namespace {

using testutil::slurp;

// Runs the NES keyboard store against a keybinds.ini in a scratch folder. Init reads the file,
// creates it with exactly the text below when it is missing, and appends a [camera] section to a
// file that lacks one. Setters edit the file in place, so tests compare its text right after a
// set, or call forget and init to prove that a value came back from disk. The store is shared by
// all tests here, so the fixtures that use it clear it on both sides.
const char kDefaultFile[] =
    "# NES Controller Keybinds\n"
    "# Edit key names to customize. Use SDL key names.\n"
    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
    "\n"
    "[player1]\n"
    "a = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n"
    "\n"
    "[player2]\n"
    "a = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n"
    "\n"
    "[zapper]\n"
    "# Mouse as the Zapper light gun (default on for Zapper games):\n"
    "# left click = trigger, mouse position = aim.  Set false to disable.\n"
    "mouse = true\n"
    "# Show a crosshair at the aim point (and hide the OS cursor).\n"
    "crosshair = true\n"
    "\n"
    "[camera]\n"
    "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
    "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n"
    "\n"
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
    "\n"
    "[gamepad1]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n"
    "\n"
    "[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n"
    "\n";

// Keypad scancodes in the order of kCamera; they must agree with the [camera] names in the default
// file, as in 96 for Keypad 8.
const int32_t kCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// The position is the button number passed to the store. It differs from the order in the default
// file, which starts with a and b.
const char* const kButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char* const kCamera[12] = {"look_up", "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
                                 "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};

class NesStore : public ::testing::Test {
 protected:
  void SetUp() override { zui_nes_binds_forget(); }
  void TearDown() override { zui_nes_binds_forget(); }
  // Some tests load several texts without a forget between them, so they rely on init reading the
  // file again each time.
  void load(const std::string& text) {
    testutil::write_file(path, text);
    zui_nes_binds_init(path.c_str());
  }
  testutil::ScratchDir dir;
  std::string path = dir.file("keybinds.ini");
};

TEST_F(NesStore, MissingFileGetsTheDefaultFileWhichLoadsAsTheDefaults) {
  zui_nes_binds_init(path.c_str());
  ASSERT_EQ(slurp(path), kDefaultFile);
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  // The second init finds a complete file and must leave every byte alone.
  EXPECT_EQ(slurp(path), kDefaultFile);  // nothing to fill in
  for (int p = 0; p < 4; ++p)
    for (int b = 0; b < 8; ++b) EXPECT_EQ(zui_nes_binds_get(path.c_str(), p, b), zui_nes_binds_default(p, b));
  for (int a = 0; a < 12; ++a) EXPECT_EQ(zui_nes_camera_bind_get(path.c_str(), a), kCameraDefaults[a]);
  int32_t mouse = 0, crosshair = 0;
  zui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(crosshair, 1);
}

// Every scancode, written as the store writes it and read back, gives what SDL's own name tables give.
TEST_F(NesStore, EveryScancodeRoundTripsAsSdlNamesIt) {
  std::string camera;
  // Naming all twelve camera keys leaves init none to fill in.
  for (int a = 0; a < 12; ++a) camera += std::string(kCamera[a]) + " = None\n";
  // Each file carries 32 codes, eight for each of four players: in the first round player index 3,
  // button 7 holds 1 + 3 * 8 + 7 = 32. The last round starts at 481 and runs one past the table,
  // so that spot is written as None and skipped when checking.
  for (int first = 1; first < SDL_NUM_SCANCODES; first += 32) {
    std::string text;
    for (int p = 0; p < 4; ++p) {
      text += "[player" + std::to_string(p + 1) + "]\n";
      for (int b = 0; b < 8; ++b) {
        int code = first + p * 8 + b;
        text += std::string(kButtons[b]) + " = " + lb_scancode_file_name(code < SDL_NUM_SCANCODES ? code : 0) + "\n";
      }
    }
    load(text + "[camera]\n" + camera);
    for (int p = 0; p < 4; ++p)
      for (int b = 0; b < 8; ++b) {
        int code = first + p * 8 + b;
        if (code >= SDL_NUM_SCANCODES) continue;
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        // The expected code goes through SDL's name and back, since two scancodes may share a name
        // and then only one can be recovered. A scancode without a name reads as 0.
        int32_t want = name && *name ? SDL_GetScancodeFromName(name) : 0;
        EXPECT_EQ(zui_nes_binds_get(path.c_str(), p, b), want) << "scancode " << code;
      }
  }
  EXPECT_STREQ(lb_scancode_file_name(0), "None");
  EXPECT_STREQ(lb_scancode_file_name(600), "None");
  // Through the store's own setter and a reload.
  zui_nes_binds_set(path.c_str(), 2, 6, 158);
  // Dropping the state first makes the next get prove what was written to disk.
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 2, 6), SDL_GetScancodeFromName(SDL_GetScancodeName(SDL_SCANCODE_RETURN2)));
}

TEST_F(NesStore, ReaderRules) {
  // Section names are matched exactly, while input and key names ignore case and leading blanks. A
  // line without an equals sign does no harm, and both comment signs hide a line.
  load(
      "[Player1]\nup = Q\n"
      "[player1]\n  UP = w\nstart = Return\nselect = Enter\nb = enter\na = Bogus Key\nleft\n"
      "[gamepad1]\nright = dpright\ndown = S\n"
      "[player2]\n; up = Q\n# up = Q\nup = Left Shift\nup = Tab\n"
      "[zapper]\nmouse = YES\ncrosshair = on\n");
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 0), 26);  // W
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 6), 40);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 7), 40);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 5), 40);
  // An unknown key name unbinds the input; it does not fall back to the default, 29.
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 4), 0);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 1), 81);  // the gamepad section's "down" is not a key
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 3), 79);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 1, 0), 43);  // the later line wins
  // The starting values are the opposite of the expected ones, so a getter that wrote nothing
  // would be noticed. YES counts as true and on does not.
  int32_t mouse = 0, crosshair = 1;
  zui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(crosshair, 0);
  load("[zapper]\nmouse = 1\ncrosshair = true\n");
  zui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(crosshair, 1);
}

// The writer edits the section the reader reads: "[Player1]" is not player 1's section, so a set goes
// into "[player1]" and leaves the other section's lines alone.
TEST_F(NesStore, WritesGoToTheSectionTheReaderReads) {
  load("[Player1]\nup = Q\n[player1]\nUP = w\n");
  // The section has no down line, so one is added at its end, before the next section.
  zui_nes_binds_set(path.c_str(), 0, 1, 22);  // down = S
  // Setting the value already held still rewrites the line in the store's own spelling, turning UP
  // = w into up = W.
  zui_nes_binds_set(path.c_str(), 0, 0, 26);  // up = W again
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 1), 22);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 0), 26);
  std::string text = slurp(path);
  // A search from the end limited to position 0 is a starts-with test; whatever init appended
  // further down is left out of the comparison.
  EXPECT_EQ(text.rfind("[Player1]\nup = Q\n[player1]\nup = W\ndown = S\n", 0), 0u) << text;
}

// The light-gun and camera writes too: "[Zapper]" and "[Camera]" are not the sections the reader reads.
TEST_F(NesStore, ZapperAndCameraWritesGoToTheSectionTheReaderReads) {
  load("[Zapper]\nmouse = false\n[zapper]\nmouse = false\ncrosshair = true\n");
  // One call writes both switches, so mouse and crosshair change together in the lower-case
  // section.
  zui_nes_zapper_set(path.c_str(), 1, 0);
  std::string text = slurp(path);
  EXPECT_NE(text.find("[Zapper]\nmouse = false\n[zapper]\nmouse = true\ncrosshair = false\n"), std::string::npos)
      << text;

  zui_nes_binds_forget();
  load("[Camera]\nlook_up = Q\n[camera]\nlook_up = W\n");
  zui_nes_camera_bind_set(path.c_str(), 0, SDL_SCANCODE_E);
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  EXPECT_EQ(zui_nes_camera_bind_get(path.c_str(), 0), SDL_SCANCODE_E);
  text = slurp(path);
  EXPECT_EQ(text.rfind("[Camera]\nlook_up = Q\n[camera]\nlook_up = E\n", 0), 0u) << text;

  // The reset puts the default name on the existing line of [camera] and leaves the [Camera]
  // section as it was.
  zui_nes_camera_bind_reset(path.c_str());
  text = slurp(path);
  EXPECT_EQ(text.rfind("[Camera]\nlook_up = Q\n[camera]\nlook_up = Keypad 8\n", 0), 0u) << text;
}

TEST_F(NesStore, OlderFileGainsCameraAndKeepsForeignLines) {
  const std::string old = "# mine\n[player1]\nup = W\n[gamepad1]\na = a,b\n[other]\nx = 1\n";
  // Loading alone changes the file here: the missing camera section is appended, while the old
  // text must remain as an unbroken prefix.
  load(old);
  std::string text = slurp(path);
  ASSERT_EQ(text.rfind(old, 0), 0u);
  std::string camera = "\n[camera]\n";
  for (int a = 0; a < 12; ++a)
    camera +=
        std::string(kCamera[a]) + " = " + SDL_GetScancodeName(static_cast<SDL_Scancode>(kCameraDefaults[a])) + "\n";
  EXPECT_EQ(text, old + camera);
  // Edits keep the foreign sections in place.
  zui_nes_binds_set(path.c_str(), 0, 0, 82);
  // Clearing a camera key writes None, so the reload sees it as chosen and does not put the
  // default 98 back.
  zui_nes_camera_bind_set(path.c_str(), 11, 0);
  text = slurp(path);
  EXPECT_NE(text.find("[player1]\nup = Up\n[gamepad1]\na = a,b\n[other]\nx = 1\n"), std::string::npos);
  EXPECT_NE(text.find("toggle = None\n"), std::string::npos);
  zui_nes_binds_forget();
  zui_nes_binds_init(path.c_str());
  EXPECT_EQ(zui_nes_camera_bind_get(path.c_str(), 11), 0);
}

TEST_F(NesStore, OutOfRangeChangesNothing) {
  zui_nes_binds_init(path.c_str());
  std::string before = slurp(path);
  // Each call is just outside a range: players run from 0 to 3, buttons from 0 to 7 and camera
  // actions from 0 to 11. The file must stay identical, and reads outside the range give 0.
  zui_nes_binds_set(path.c_str(), 4, 0, 4);
  zui_nes_binds_set(path.c_str(), 0, 8, 4);
  zui_nes_binds_set(path.c_str(), -1, 0, 4);
  zui_nes_camera_bind_set(path.c_str(), 12, 4);
  zui_nes_binds_reset(path.c_str(), 4);
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 4, 0), 0);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 8), 0);
  EXPECT_EQ(zui_nes_binds_default(1, 6), 49);
  EXPECT_EQ(zui_nes_binds_default(2, 0), 0);
}

TEST_F(NesStore, ResetWritesEveryKeyAndUnknownNamesBecomeNone) {
  load("[player3]\nup = Bogus\n");
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 2, 0), 0);
  // Player index 2 has no default keys, so the reset writes None for all eight buttons, replacing
  // the up line and adding the seven others in kButtons order.
  zui_nes_binds_reset(path.c_str(), 2);
  EXPECT_EQ(slurp(path).rfind("[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\nb = None\n"
                              "start = None\nselect = None\n",
                              0),
            0u);
}

TEST_F(NesStore, ZapperFirstOnMissingFile) {
  // Setting the zapper before any init creates a file with just that section, and any non-zero
  // value, here 5, is stored as true.
  zui_nes_zapper_set(path.c_str(), 0, 5);
  EXPECT_EQ(slurp(path), "[zapper]\nmouse = false\ncrosshair = true\n");
  zui_nes_binds_forget();
  // The file now exists, so init adds only the camera section and not the full default text.
  // Player 1 still has the default keys in memory, although no [player1] section is present.
  zui_nes_binds_init(path.c_str());
  int32_t mouse = 1, crosshair = 0;
  zui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 0);
  EXPECT_EQ(crosshair, 1);
  EXPECT_EQ(zui_nes_binds_get(path.c_str(), 0, 0), 82);
  std::string text = slurp(path);
  EXPECT_EQ(text.rfind("[zapper]\nmouse = false\ncrosshair = true\n\n[camera]\nlook_up = Keypad 8\n", 0), 0u);
  EXPECT_EQ(text.find("# NES Controller Keybinds"), std::string::npos);
}

TEST(NesStoreNames, Aliases) {
  EXPECT_EQ(nes_kb_name_to_scancode("Return"), 40);
  EXPECT_EQ(nes_kb_name_to_scancode("enter"), 40);
  EXPECT_EQ(nes_kb_name_to_scancode("ESC"), 41);
  EXPECT_EQ(nes_kb_name_to_scancode("lshift"), 225);
  EXPECT_EQ(nes_kb_name_to_scancode("rctrl"), 228);
  EXPECT_EQ(nes_kb_name_to_scancode(""), 0);
  EXPECT_EQ(nes_kb_name_to_scancode("None"), 0);
  // An alias must match as a whole word; a known name with something after it is unknown and gives
  // 0.
  EXPECT_EQ(nes_kb_name_to_scancode("enterx"), 0);
}

}  // namespace
