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
