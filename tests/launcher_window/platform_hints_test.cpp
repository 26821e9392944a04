// The launcher window's controller hints: set at default priority, so the environment and a hint the
// program set before keep their values; unset, they take the launcher's.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "launcher/shell/launcher_platform.h"

namespace {

TEST(LauncherPlatformHints, ControllerHintsGiveWayToTheEnvironmentAndEarlierHints) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
  setenv("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "0", 1);
  SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "1");  // as the host program would
  launcher_platform_set_hidden_window(1);
  LauncherPlatform platform{};
  ASSERT_TRUE(launcher_platform_open(&platform, "hints", 320, 240));
  auto hint = [](const char* name) {
    const char* v = SDL_GetHint(name);
    return std::string(v ? v : "(unset)");
  };
  EXPECT_EQ(hint("SDL_JOYSTICK_HIDAPI_PS5"), "1");
  EXPECT_EQ(hint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE"), "0");
  EXPECT_EQ(hint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS"), "1");
  launcher_platform_close(&platform);
  launcher_platform_set_hidden_window(0);
  unsetenv("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE");
  SDL_ResetHints();
}

}  // namespace
