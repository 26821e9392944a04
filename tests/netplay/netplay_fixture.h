// A launcher model opened with the test netplay service, in a scratch working folder, and the helpers
// that run a test again inside a private network namespace.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "../fakes/fake_netplay.h"
#include "../launcher_front/front_harness.h"
#include "../support/private_network.h"
#include "launcher/lobby/np_core.h"

namespace nptest {

// The working folder of one test (the network settings file lives under it).
struct WorkingFolder {
  char previous[4096] = {};
  explicit WorkingFolder(const std::string& path) {
    if (!getcwd(previous, sizeof previous)) previous[0] = 0;
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~WorkingFolder() {
    if (previous[0] && chdir(previous) != 0) ADD_FAILURE() << "cannot return to " << previous;
  }
};

struct Np {
  testutil::ScratchDir dir;
  WorkingFolder cwd{dir.path()};
  std::string config = dir.file("settings.ini");
  fakes::FakeNetplay fake;
  LauncherGameInfo info;
  std::unique_ptr<lmtest::Opened> opened;
  explicit Np(bool with_service = true) {
    info = fronttest::game_info(config.c_str());
    if (with_service) {
      info.netplay_offered = 1;
      info.netplay = &fake.cb;
    }
    opened.reset(new lmtest::Opened(&info));
    fake.calls.clear();
  }
  LauncherModel* m() { return opened->get(); }
};

using testnet::HeldPort;
using testnet::inside_private_network;

// Every text one frame drew (ImGui's own text log), names and messages included, in drawing order. The
// end of a popup or window ends the log, so a popup's texts are the last ones caught.
inline std::string drawn_text(fronttest::Headless& h, const std::function<void()>& body) {
  testutil::ScratchDir dir;
  std::string path = dir.file("drawn.txt");
  h.frame([&] {
    ImGui::LogToFile(-1, path.c_str());
    body();
  });
  if (GImGui->LogEnabled) ImGui::LogFinish();
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
  }
  return text;
}

// The colour of the first glyph drawn at a label's place in a window's draw list (0 when none).
inline ImU32 glyph_colour(const char* window, ImVec2 at) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return 0;
  float line = ImGui::GetTextLineHeight();
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.pos.x >= at.x && v.pos.x <= at.x + 40 && v.pos.y >= at.y && v.pos.y <= at.y + line) return v.col;
  return 0;
}

// Moves the pointer over a place and holds it there for two frames, so that tooltips show.
inline void hover(fronttest::Headless& h, ImVec2 at, const std::function<void()>& body) {
  ImGui::GetIO().MousePos = ImVec2(at.x + 4, at.y + 4);
  h.frame(body);
  h.frame(body);
}

// True when the text is well-formed UTF-8 (no character cut in two).
inline bool whole_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

}  // namespace nptest
