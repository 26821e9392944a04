// Save states, input scripts, light-gun schedules and cheats through the command line: a run that
// saves and a run that loads agree byte for byte, a state file survives its writer being killed,
// and bad scripts end the run before its first frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/util/scratch_dir.h"
namespace {

using testutil::quote;
using testutil::slurp;

const std::string kInterp = CYC_BINARY_DIR "/cyc_interp";
const std::string kStandIn = CYC_STANDIN_NES;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class SessionCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/session_cli_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    struct stat st;
    ASSERT_EQ(stat(kInterp.c_str(), &st), 0) << kInterp << " was not built";
    ASSERT_EQ(stat(kStandIn.c_str(), &st), 0) << kStandIn << " was not built";
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }
  struct Result {
    int status;
    std::string out, err;
  };
  Result run(const std::vector<std::string>& args) { return run_on(kStandIn, args); }
  Result run_on(const std::string& image, const std::vector<std::string>& args) {
    std::string cmd = "cd " + quote(dir_) + " && " + quote(kInterp) + " " + quote(image);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(path("run.out")) + " 2>" + quote(path("run.err")) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(path("run.out")), slurp(path("run.err"))};
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
  std::string dir_;
};

const char* kScript =
    "# pads, a seat override, a hold\n"
    "20 START\n"
    "40 2:A+B\n"
    "50 HOLD 0010-0012 5A\n"
    "60 L1:UP+LEFT\n"
    "90 -\n"
    "130 L1:=\n"
    "140 X1:L\n"
    "150 UNHOLD 0011\n"
    "170 RIGHT\n";

TEST_F(SessionCli, LoadedRunContinuesByteForByte) {
  write("script.txt", kScript);
  const Result a = run({"--frames", "200", "--input", "script.txt", "--hash-out", "a.txt", "--save-state", "100:s"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("input: 7 steps, 0 disk events, 2 cheat commands from script.txt\n"), std::string::npos);
  EXPECT_NE(a.out.find("state: saved s after frame 100\n"), std::string::npos);
  const Result b = run({"--frames", "200", "--input", "script.txt", "--hash-out", "b.txt", "--load-state", "s"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.out.find("state: loaded s, continuing at frame 101\n"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("frames=200 "), std::string::npos);
  const std::vector<std::string> la = lines(slurp(path("a.txt"))), lb = lines(slurp(path("b.txt")));
  ASSERT_EQ(la.size(), 200u);
  ASSERT_EQ(lb.size(), 99u);
  EXPECT_EQ(lb.front().rfind("101 ", 0), 0u) << lb.front();
  for (size_t i = 0; i < lb.size(); ++i) ASSERT_EQ(lb[i], la[101 + i]) << "frame " << 101 + i;
  // The hold is live in the loaded run as well: $0010 stays 5A (mem hash agrees), and a run
  // without the hold differs from the one with it.
  write("nohold.txt", "20 START\n40 2:A+B\n60 L1:UP+LEFT\n90 -\n130 L1:=\n140 X1:L\n170 RIGHT\n");
  const Result c = run({"--frames", "200", "--input", "nohold.txt", "--hash-out", "c.txt"});
  ASSERT_EQ(c.status, 0);
  EXPECT_NE(slurp(path("c.txt")), slurp(path("a.txt")));
}

TEST_F(SessionCli, RefusedInputsEndTheRunBeforeItsFirstFrame) {
  write("bad.txt", "10 A\n20 HOLD 4000 1\n");
  write("long.txt", "10 " + std::string(300, 'A') + "\n");
  write("gun.txt", "0 10 10 2\n");
  write("state", "CYCSTATE but not really");
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--frames", "5", "--input", "bad.txt"},
       "bad.txt: cheat: $4000-$4000 is not RAM ($0000-$1FFF, $6000-$DFFF): HOLD 4000 1\n"},
      {{"--frames", "5", "--input", "long.txt"}, "long.txt:1: line longer than 255 characters\n"},
      {{"--frames", "5", "--input", "none.txt"}, "cannot read none.txt\n"},
      {{"--frames", "5", "--zapper-port", "2", "--zapper-input", "gun.txt"},
       "gun.txt: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
      {{"--frames", "5", "--load-state", "state"}, "--load-state state: not a save state\n"},
      {{"--frames", "5", "--load-state", "none"}, "--load-state none: no save state there\n"},
      {{"--frames", "5", "--load-state", "folder"}, "--load-state folder: cannot read the save state file\n"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[2];
    EXPECT_EQ(r.out.find("mode="), std::string::npos) << "no frame may run: " << c.args[2];
  }
}

// --frames counts from power-on: a run that would end at or before the state's frame plays nothing
// and says why; one frame more plays exactly that frame.
TEST_F(SessionCli, AStateBeyondTheRunsLastFrameIsRefused) {
  ASSERT_EQ(run({"--frames", "101", "--save-state", "100:s.state"}).status, 0);
  for (const char* frames : {"100", "101", "20"}) {
    const Result r = run({"--frames", frames, "--load-state", "s.state", "--hash-out", "h.txt"});
    EXPECT_EQ(r.status, 2) << frames;
    EXPECT_EQ(r.err, "--load-state s.state: --frames " + std::string(frames) + " ends the run before frame " + frames +
                         " (it counts from power-on, not from the state), and the state continues at frame 101; "
                         "nothing ran\n");
    EXPECT_EQ(r.out.find("mode="), std::string::npos) << frames;
  }
  const Result r = run({"--frames", "102", "--load-state", "s.state", "--hash-out", "h.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> hashes = lines(slurp(path("h.txt")));
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].rfind("101 ", 0), 0u) << hashes[0];
}

// A run refused before its first frame (a bad script, a state it cannot take or that lies beyond
// its last frame) leaves every output file as it was: earlier outputs keep their bytes, and
// outputs that did not exist are not created.
TEST_F(SessionCli, RefusalsBeforeTheFirstFrameLeaveTheOutputFilesAsTheyWere) {
  ASSERT_EQ(run({"--frames", "101", "--save-state", "100:s.state"}).status, 0);
  write("bad.txt", "10 A\n20 HOLD 4000 1\n");
  write("junk.state", "CYCSTATE but not really");
  const std::vector<std::string> kept = {"h.txt", "t.txt", "w.wav", "f.log"};
  const std::vector<std::vector<std::string>> refusals = {
      {"--frames", "100", "--load-state", "s.state"},
      {"--frames", "5", "--input", "bad.txt"},
      {"--frames", "5", "--load-state", "junk.state"},
  };
  for (const auto& refusal : refusals) {
    for (const std::string& name : kept) write(name, "earlier run of " + name + "\n");
    std::remove(path("new.txt").c_str());
    std::vector<std::string> args = refusal;
    for (const std::string& a : {"--hash-out", "h.txt", "--trace-out", "t.txt", "--trace-frame", "2", "--wav-out",
                                 "w.wav", "--frame-log", "f.log", "--mem-out", "new.txt"})
      args.push_back(a);
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << refusal[3];
    for (const std::string& name : kept)
      EXPECT_EQ(slurp(path(name)), "earlier run of " + name + "\n") << refusal[3] << " " << name;
    struct stat st;
    EXPECT_NE(stat(path("new.txt").c_str(), &st), 0) << refusal[3];
  }
}

TEST_F(SessionCli, AFailedSaveKeepsTheOldFileAndGivesStatusTwo) {
  ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
  const Result r = run({"--frames", "3", "--save-state", "1:dir", "--save-state", "1:no/such/file"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--save-state dir: cannot write the save state file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--save-state no/such/file: cannot write the save state file\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(path("dir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SessionCli, LightGunScheduleAndPortRoundTrip) {
  write("gun.txt", "# frame x y trigger\n0 -1 -1 0\n30 128 100 1\n31 128 100 0\n");
  const Result a = run({"--frames", "60", "--zapper-port", "2", "--zapper-input", "gun.txt", "--hash-out", "a.txt",
                        "--save-state", "40:g"});
  ASSERT_EQ(a.status, 0) << a.err;
  // The state restores the gun on a run started without one.
  const Result b = run({"--frames", "60", "--hash-out", "b.txt", "--load-state", "g"});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<std::string> la = lines(slurp(path("a.txt"))), lb = lines(slurp(path("b.txt")));
  ASSERT_EQ(lb.size(), 19u);
  for (size_t i = 0; i < lb.size(); ++i) EXPECT_EQ(lb[i], la[41 + i]);
}

// A child saves states over one file in a loop and is killed at a random moment: the file always
// holds a whole state of one of the saved frames.
TEST_F(SessionCli, StateFileSurvivesItsWriterBeingKilled) {
  std::vector<std::string> args = {kInterp, kStandIn, "--frames", "400"};
  std::set<long> saved;
  for (long f = 5; f < 400; f += 5) {
    args.push_back("--save-state");
    args.push_back(std::to_string(f) + ":" + path("s"));
    saved.insert(f + 1);
  }
  unsigned seed = 12345;
  int checked = 0;
  for (int round = 0; round < 6; ++round) {
    unlink(path("s").c_str());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kInterp.c_str(), argv.data());
      _exit(127);
    }
    // Wait until the first state exists, then a little longer.
    struct stat st;
    for (int i = 0; i < 2000 && stat(path("s").c_str(), &st) != 0; ++i) usleep(1000);
    seed = seed * 1103515245 + 12345;
    usleep(useconds_t(2000 + (seed >> 8) % 60000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (stat(path("s").c_str(), &st) != 0) continue;  // killed before the first save
    const Result r = run({"--frames", "401", "--load-state", "s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("continuing at frame ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const long frame = std::strtol(r.out.c_str() + at + 20, nullptr, 10);
    EXPECT_TRUE(saved.count(frame)) << "frame " << frame;
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

// The headless loop reports each frame to the process log, which keeps a heartbeat at frame 1 and
// every 300th.
TEST_F(SessionCli, HeadlessRunLogsHeartbeats) {
  const std::string folder = path("diagnostics");
  const char* before = std::getenv("NESZELTRA_DIAGNOSTICS_DIR");
  const std::string saved = before ? before : "";
  setenv("NESZELTRA_DIAGNOSTICS_DIR", folder.c_str(), 1);
  const Result r = run({"--frames", "601"});
  if (before)
    setenv("NESZELTRA_DIAGNOSTICS_DIR", saved.c_str(), 1);
  else
    unsetenv("NESZELTRA_DIAGNOSTICS_DIR");
  ASSERT_EQ(r.status, 0) << r.err;
  FILE* ls = popen(("ls " + quote(folder)).c_str(), "r");
  ASSERT_NE(ls, nullptr);
  char name[256];
  std::vector<std::string> files;
  while (fgets(name, sizeof name, ls)) files.push_back(std::string(name, strcspn(name, "\n")));
  pclose(ls);
  ASSERT_EQ(files.size(), 1u) << "one process log";
  EXPECT_EQ(files[0].rfind("neszeltra-", 0), 0u) << files[0];
  std::vector<std::string> beats;
  for (const std::string& l : lines(slurp(folder + "/" + files[0])))
    if (l.rfind("[diagnostics] heartbeat frame=", 0) == 0) beats.push_back(l.substr(30, l.find(' ', 30) - 30));
  EXPECT_EQ(beats, (std::vector<std::string>{"1", "300", "600"}));
}

// The 16-bit samples of a WAV file the host wrote.
std::vector<int16_t> wav_samples(const std::string& bytes) {
  const size_t at = bytes.find("data");
  if (at == std::string::npos || at + 8 > bytes.size()) return {};
  std::vector<int16_t> out((bytes.size() - at - 8) / 2);
  std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 2);
  return out;
}

// A VRC7 cartridge (mapper 85, 32 KiB PRG, CHR RAM) that keys two FM channels on with different
// instruments and pitches, then waits: the operators' phases and envelopes run on from there.
std::string fm_image() {
  std::string image("NES\x1A\x02\x00\x50\x50", 8);
  image.append(8, '\0');
  std::string page(8192, char(0xEA));
  std::string code = {char(0x78), char(0xD8), char(0xA2), char(0xFF), char(0x9A)};  // SEI CLD LDX #$FF TXS
  const uint8_t writes[][2] = {{0x30, 0x10}, {0x10, 0x80}, {0x20, 0x18}, {0x31, 0x30}, {0x11, 0xC0}, {0x21, 0x1B}};
  for (const auto& w : writes) {
    // LDA #reg STA $9010 LDA #value STA $9030
    const char bytes[] = {char(0xA9), char(w[0]), char(0x8D), 0x10, char(0x90),
                          char(0xA9), char(w[1]), char(0x8D), 0x30, char(0x90)};
    code.append(bytes, sizeof bytes);
  }
  const uint16_t loop = uint16_t(0xE000 + code.size());
  code += {char(0x4C), char(loop & 0xFF), char(loop >> 8)};  // JMP loop
  page.replace(0, code.size(), code);
  page[0x1FF0] = char(0x40);  // RTI
  const char vectors[6] = {char(0xF0), char(0xFF), 0x00, char(0xE0), char(0xF0), char(0xFF)};
  page.replace(0x1FFA, 6, vectors, 6);
  for (int i = 0; i < 4; ++i) image += page;
  return image;
}

// A VRC7 state carries the FM core: the loaded run's hash lines and sound are the saved run's.
TEST_F(SessionCli, VrcSevenStateResumesTheFmOperators) {
  write("fm.nes", fm_image());
  const Result a =
      run_on(path("fm.nes"), {"--frames", "120", "--hash-out", "a.txt", "--wav-out", "a.wav", "--save-state", "60:s"});
  ASSERT_EQ(a.status, 0) << a.err;
  const Result b =
      run_on(path("fm.nes"), {"--frames", "120", "--hash-out", "b.txt", "--wav-out", "b.wav", "--load-state", "s"});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<std::string> la = lines(slurp(path("a.txt"))), lb = lines(slurp(path("b.txt")));
  ASSERT_EQ(la.size(), 120u);
  ASSERT_EQ(lb.size(), 59u);
  for (size_t i = 0; i < lb.size(); ++i) ASSERT_EQ(lb[i], la[61 + i]) << "frame " << 61 + i;
  const std::vector<int16_t> wa = wav_samples(slurp(path("a.wav"))), wb = wav_samples(slurp(path("b.wav")));
  ASSERT_GT(wb.size(), 40000u);
  ASSERT_GT(wa.size(), wb.size());
  // The channels sound: the samples are not all one value.
  EXPECT_NE(*std::min_element(wb.begin(), wb.end()), *std::max_element(wb.begin(), wb.end()));
  size_t differ = 0;
  for (size_t i = 0; i < wb.size(); ++i) differ += wb[i] != wa[wa.size() - wb.size() + i];
  EXPECT_EQ(differ, 0u) << "of " << wb.size() << " samples";
}

// A script that fills the hold list and then splits one of its holds: the split is refused with
// the full-list message and the run ends normally (no stack overflow, no endless frame).
TEST_F(SessionCli, ASplitOfAFullHoldListIsRefused) {
  std::string fill = "1 HOLD 0300-030F 1\n";
  for (int a = 0x400; a <= 0x4FE; ++a) {
    char line[32];
    std::snprintf(line, sizeof line, "1 HOLD %04X 2\n", a);
    fill += line;
  }
  for (const char* last : {"2 UNHOLD 0305\n", "2 HOLD 0305 9\n"}) {
    write("s2.txt", fill + last);
    const Result r = run({"--frames", "10", "--input", "s2.txt"});
    EXPECT_EQ(r.status, 0) << last << r.err;
    EXPECT_EQ(r.err, "cheat: more than 256 holds; $0305 ignored\n") << last;
    EXPECT_NE(r.out.find("input: 0 steps, 0 disk events, 257 cheat commands from s2.txt\n"), std::string::npos)
        << r.out;
  }
}

}  // namespace
