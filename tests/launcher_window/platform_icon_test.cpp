// The launcher window's icon: a picture file becomes the X window's _NET_WM_ICON (read back with
// xprop), in the pixel order of the file; missing or unreadable pictures leave the window alone.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_platform.h"

// After the test headers: Xlib's macros (None, Bool...) would break them.
#include <SDL_syswm.h>

namespace {

std::string icon_property(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return "no X11 window";
  SDL_GL_SwapWindow(window);  // flush the requests before another client looks
  std::string cmd = "xprop -id " + std::to_string(static_cast<unsigned long>(wm.info.x11.window)) +
                    " -notype -f _NET_WM_ICON 32x _NET_WM_ICON 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "no xprop";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

TEST(LauncherPlatformIcon, PictureBecomesTheWindowIcon) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
  if (system("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "xprop (x11-utils) is not installed";
  testutil::ScratchDir dir;
  launcher_platform_set_hidden_window(1);
  LauncherPlatform platform{};
  ASSERT_TRUE(launcher_platform_open(&platform, "icon", 320, 240));
  // Missing, empty and non-picture paths do nothing.
  std::string junk = dir.file("junk.png");
  testutil::write_file(junk, "not a picture");
  launcher_platform_set_icon(&platform, dir.file("missing.png").c_str());
  launcher_platform_set_icon(&platform, "");
  launcher_platform_set_icon(&platform, nullptr);
  launcher_platform_set_icon(&platform, junk.c_str());
  launcher_platform_set_icon(nullptr, junk.c_str());
  std::string before = icon_property(platform.window);
  EXPECT_NE(before.find("_NET_WM_ICON"), std::string::npos) << before;
  EXPECT_EQ(before.find("0x"), std::string::npos) << before;

  // Two by one: red-ish opaque, then a half-transparent blue.
  const unsigned char rgba[8] = {0x11, 0x22, 0x33, 0xFF, 0x00, 0x00, 0xCC, 0x80};
  std::string path = dir.file("icon.png");
  ASSERT_NE(stbi_write_png(path.c_str(), 2, 1, 4, rgba, 8), 0);
  launcher_platform_set_icon(&platform, path.c_str());
  std::string prop = icon_property(platform.window);
  EXPECT_NE(prop.find("0x2, 0x1, 0xff112233, 0x800000cc"), std::string::npos) << prop;
  launcher_platform_close(&platform);
  launcher_platform_set_hidden_window(0);
}

}  // namespace
