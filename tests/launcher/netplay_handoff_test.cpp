// The hand-off of a match negotiated elsewhere, with the status file read back by Python's json.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "launcher/lobby/netplay_callbacks.h"
#include "launcher_fixture.h"

namespace {

// Runs launcher_netplay_launch_handoff on a record file named by ZELTRA_NETPLAY_LAUNCH and checks
// what it leaves behind. The outcome is read from the return value, the environment variable, the
// settings block and a status file beside the record, whose name adds .status. Python parses that
// file, so malformed JSON fails the test too. Fake stands in for the game's callbacks and refuses
// a record whenever its refusal text is not empty.
std::string status_of(const std::string& record) {
  return testutil::run_capture(
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
      "print(d['ok'], d.get('why',''))\" '" +
      record + ".status'");
}

// The callbacks ignore their context pointer, so the refusal text is static and stays set between
// runs until a test clears it.
struct Fake {
  static std::string refusal;
  static int32_t accept(void*, const char*, char* reason, int size) {
    if (refusal.empty()) return 0;
    snprintf(reason, size, "%s", refusal.c_str());
    return 1;
  }
  static int session(void*, uint64_t s[31]) {
    s[0] = 0x0000000700000001ull;   // enabled, session 7
    s[17] = 0x0000000300000000ull;  // slot 3 in the 36th word
    s[30] = 0xABCDEF;
    return 1;
  }
};
std::string Fake::refusal;

TEST(LauncherNetplayHandoff, WithoutCallbacksFailsAndClearsTheVariable) {
  testutil::ScratchDir dir;
  std::string record = dir.file("match.rec");
  testutil::write_file(record, "record");
  setenv("ZELTRA_NETPLAY_LAUNCH", record.c_str(), 1);
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  EXPECT_EQ(launcher_netplay_launch_handoff(&g, nullptr, "/g.nes", nullptr, 0), 1);
  // The variable is emptied rather than removed: getenv must still return a string here.
  EXPECT_STREQ(getenv("ZELTRA_NETPLAY_LAUNCH"), "");
  EXPECT_EQ(status_of(record),
            "False this build of the game cannot start a match it did not negotiate itself; update the game");
}

TEST(LauncherNetplayHandoff, RecordLimitsEscapingAndSuccess) {
  testutil::ScratchDir dir;
  ZeltraLauncherCNetplayCallbacks n;
  memset(&n, 0, sizeof n);
  n.accept_launch_record = Fake::accept;
  n.session_info = Fake::session;
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  g.netplay = &n;
  LauncherSettings s;
  memset(&s, 0, sizeof s);
  std::string record = dir.file("match.rec");
  // Each run writes the record and sets the variable again, because a hand-off clears it.
  auto run = [&](size_t size) {
    testutil::write_file(record, std::string(size, 'r'));
    setenv("ZELTRA_NETPLAY_LAUNCH", record.c_str(), 1);
    char out[64] = "unchanged";
    int32_t r = launcher_netplay_launch_handoff(&g, &s, "/g.nes", out, sizeof out);
    return std::make_pair(r, std::string(out));
  };
  // One byte over 4 MiB (4194304) is refused; the same limit exactly is accepted further down.
  EXPECT_EQ(run(4194305).first, 1);
  EXPECT_EQ(status_of(record), "False the launch record " + record + " is empty or too large");
  Fake::refusal = "bad\tseat \"2\"";
  EXPECT_EQ(run(16).first, 1);
  // The tab in the refusal arrives as a space.
  EXPECT_EQ(status_of(record), "False bad seat \"2\"");
  // Parsing undoes the JSON escapes, so the backslashes before the quotes can be seen only in the
  // raw bytes.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(testutil::read_file(record + ".status").data()), 40)
                .find("bad seat \\\"2\\\""),
            std::string::npos);
  Fake::refusal.clear();
  auto ok = run(4194304);
  EXPECT_EQ(ok.first, 0);
  EXPECT_EQ(ok.second, "/g.nes");
  // The trailing space is print's separator before an empty reason.
  EXPECT_EQ(status_of(record), "True ");
  EXPECT_EQ(s.netplay_launch[0], 0x0000000700000001ull);
  EXPECT_EQ(s.netplay_launch[30], 0xABCDEFull);
}

}  // namespace
