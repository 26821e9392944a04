// Gamepad polling against SDL's virtual game controllers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "launcher/shell/launcher_pads.h"

namespace {

// Drives the launcher's pad polling with SDL virtual controllers in place of hardware. SetUp
// starts SDL's game controller subsystem, attach() adds a device and keeps its index, and TearDown
// shuts the launcher's input down before it detaches the devices and quits SDL. The test pumps SDL
// by hand after it changes a device, so that the next launcher query sees the new state.
class LauncherPads : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    launcher_input_shutdown();
    // Device indices close up when a lower one goes, so detaching runs from the top.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  // Attaches one virtual game controller; answers its device index.
  int attach() {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    attached.push_back(index);
    return index;
  }
  std::vector<int> attached;
};

TEST_F(LauncherPads, NinePadsGiveEightAndRestHasItsEdge) {
  for (int i = 0; i < 9; i++) attach();
  SDL_GameControllerUpdate();
  LauncherPadInfo pads[8];
  testing::internal::CaptureStderr();
  // The call claims room for 12 although the array holds 8, so the cap of eight must come from the
  // poll itself.
  EXPECT_EQ(launcher_input_poll(pads, 12, 0), 8);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[launcher] gamepad opened: id="), std::string::npos);
  std::set<int32_t> ids;
  for (const LauncherPadInfo& p : pads) {
    ids.insert(p.instance_id);
    EXPECT_STRNE(p.name, "");
    EXPECT_EQ(strlen(p.guid), 32u);
  }
  EXPECT_EQ(ids.size(), 8u);

  // Drive the first pad's stick through the virtual device.
  SDL_Joystick* js = SDL_JoystickFromInstanceID(pads[0].instance_id);
  ASSERT_NE(js, nullptr);
  struct Case {
    int16_t value;
    int32_t rest;
  } const kCases[] = {{7999, 1}, {-7999, 1}, {8000, 0}, {-8000, 0}, {0, 1}};
  // The last row centres the stick again, so the button alone breaks the rest state further down.
  for (const Case& c : kCases) {
    SDL_JoystickSetVirtualAxis(js, 0, c.value);
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_input_gamepad_at_rest(pads[0].instance_id), c.rest) << c.value;
  }
  SDL_JoystickSetVirtualButton(js, 3, 1);
  SDL_GameControllerUpdate();
  EXPECT_EQ(launcher_input_gamepad_button_mask(pads[0].instance_id), 1u << 3);
  EXPECT_EQ(launcher_input_gamepad_at_rest(pads[0].instance_id), 0);
  EXPECT_EQ(launcher_input_gamepad_button_mask(-5), 0u);
  EXPECT_EQ(launcher_input_gamepad_at_rest(-5), 1);

  // Unplugging releases the slot on the next poll.
  SDL_JoystickDetachVirtual(attached[0]);
  attached.erase(attached.begin());
  SDL_GameControllerUpdate();
  testing::internal::CaptureStderr();
  // Eight pads remain, so the ninth, which found no slot before, now fills the freed one.
  EXPECT_EQ(launcher_input_poll(pads, 8, 0), 8);
  testing::internal::GetCapturedStderr();
  for (const LauncherPadInfo& p : pads) EXPECT_NE(p.instance_id, *ids.begin());
  EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
  EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
}

}  // namespace
