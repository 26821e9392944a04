// The developer assists end to end: gravenhall on the stand-in, headless. The RAM log against the
// host's own memory dumps, the frame a scripted poke lands in, refused values and a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/util/scratch_dir.h"
namespace {

using testutil::quote;
using testutil::slurp;

const std::string kGame = CYC_BINARY_DIR "/gravenhall";
const std::string kStandIn = CYC_STANDIN_NES;

class GravenhallAssists : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/gh_assist_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    struct stat st;
    // Checked up front so that a missing binary is reported as such, not as an odd exit status
    // from the shell later on.
    ASSERT_EQ(stat(kGame.c_str(), &st), 0) << kGame << " was not built";
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }
  struct Result {
    int status;
    std::string out, err;
  };
  // Each argument is quoted, so the shell passes it on unchanged. Both output files are
  // overwritten by the next call, which is why their text is copied into the Result. A status of
  // -1 means the shell did not exit normally; it cannot be confused with an exit code, which is 0
  // to 255.
  Result run(const std::vector<std::string>& args) {
    std::string cmd = "cd " + quote(dir_) + " && " + quote(kGame) + " " + quote(kStandIn);
    for (const auto& a : args) cmd.append(" ").append(quote(a));
    cmd.append(" >out.txt 2>err.txt");
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ + "/out.txt"), slurp(dir_ + "/err.txt")};
  }
  // CPU RAM from a --mem-out dump ("ram 0000: 00 01 ..." lines).
  std::vector<uint8_t> dumped_ram(const std::string& file) {
    std::vector<uint8_t> ram;
    std::istringstream in(slurp(dir_ + "/" + file));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ram ", 0) != 0) continue;
      // Skips the nine characters of "ram 0000:", so the address is not read as data; the stream
      // then splits the hex bytes at the spaces.
      std::istringstream words(line.substr(9));
      for (std::string w; words >> w;) ram.push_back(uint8_t(std::stoul(w, nullptr, 16)));
    }
    return ram;
  }
  std::string dir_;
};

TEST_F(GravenhallAssists, RamLogRecordsEqualTheHostsMemoryDumps) {
  ASSERT_EQ(run({"--frames", "60", "--gh-ram-log", "ram.bin"}).status, 0);
  const std::string log = slurp(dir_ + "/ram.bin");
  // One record of 2048 bytes per frame, with no header: 60 * 2048 = 122880. Record 37 therefore
  // starts at byte 75776.
  ASSERT_EQ(log.size(), 122880u);
  bool any_differs = false;
  // Each dump comes from a fresh run, so the comparison also depends on the game playing the same
  // way every time.
  for (int k : {0, 1, 37, 59}) {
    ASSERT_EQ(run({"--frames", "60", "--mem-frame", std::to_string(k), "--mem-out", "mem.txt"}).status, 0);
    const std::vector<uint8_t> ram = dumped_ram("mem.txt");
    ASSERT_EQ(ram.size(), 2048u);
    EXPECT_EQ(std::string(ram.begin(), ram.end()), log.substr(size_t(k) * 2048, 2048)) << "record " << k;
    // Without this, a log that repeated one record could match dumps of RAM that never changes,
    // and the test would prove little.
    any_differs = any_differs || log.substr(size_t(k) * 2048, 2048) != log.substr(0, 2048);
  }
  EXPECT_TRUE(any_differs) << "the stand-in's RAM did not change over 60 frames";
}

TEST_F(GravenhallAssists, ScriptedPokeLandsBeforeTheFrameAfter120FrameEnds) {
  Result r = run({"--frames", "130", "--gh-poke", "75=09@+120", "--gh-ram-log", "ram.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("gh-assist: life=0 guardians=0 pokes=1 (developer coverage assistance)\n"), std::string::npos);
  EXPECT_NE(r.out.find("gh-assist: frame +120 poke $0075 00 -> 09\n"), std::string::npos) << r.out;
  const std::string log = slurp(dir_ + "/ram.bin");
  ASSERT_EQ(log.size(), 130u * 2048);
  // Records count from 0, so +120 first shows in record 120, the 121st: its byte for $0075 is at
  // 120 * 2048 + 117 = 245877. Records 0 to 119 must still hold 0.
  for (int k = 0; k < 130; ++k) ASSERT_EQ(uint8_t(log[size_t(k) * 2048 + 0x75]), k < 120 ? 0 : 9) << "frame " << k;
  // The host's dump of frames 119 and 120 (counted from 0) agrees.
  for (int f : {119, 120}) {
    ASSERT_EQ(
        run({"--frames", "130", "--gh-poke", "75=09@+120", "--mem-frame", std::to_string(f), "--mem-out", "mem.txt"})
            .status,
        0);
    EXPECT_EQ(dumped_ram("mem.txt").at(0x75), f < 120 ? 0 : 9) << "frame " << f;
  }
}

TEST_F(GravenhallAssists, LifeStaysFull) {
  Result r = run({"--frames", "30", "--gh-assist", "life", "--gh-ram-log", "ram.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("gh-assist: life=1 guardians=0 pokes=0"), std::string::npos);
  const std::string log = slurp(dir_ + "/ram.bin");
  ASSERT_EQ(log.size(), 30u * 2048);
  // The value must be 12 in record 0 too, so the assist has to act before the first frame is
  // logged.
  for (int k = 0; k < 30; ++k) EXPECT_EQ(uint8_t(log[size_t(k) * 2048 + 0x9E]), 12) << "frame " << k;
  // Names the words in the opposite order to the report line, showing that their order in the list
  // does not matter.
  r = run({"--frames", "5", "--gh-assist", "guardians,life"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("gh-assist: life=1 guardians=1 pokes=0"), std::string::npos) << r.out;
}

TEST_F(GravenhallAssists, RefusedValuesEndTheRunBeforeItsFirstFrame) {
  std::vector<std::string> many;
  // Fills the limit of 64 so that the next poke is the one refused. That one uses address 11, so
  // the error line can only refer to it.
  for (int i = 0; i < 64; ++i) many.insert(many.end(), {"--gh-poke", "10=" + std::to_string(i % 10)});
  many.insert(many.end(), {"--gh-poke", "11=1"});
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--gh-poke", "800=1"}, "--gh-poke: invalid value 800=1\n"},
      {{"--gh-poke", "75=100"}, "--gh-poke: invalid value 75=100\n"},
      {{"--gh-poke", "75=9@x"}, "--gh-poke: invalid value 75=9@x\n"},
      {many, "--gh-poke: invalid value 11=1\n"},
      {{"--gh-assist", "life,speed"}, "--gh-assist: invalid value life,speed\n"},
      {{"--gh-ram-log", "no-such-folder/ram.bin"}, "--gh-ram-log: invalid value no-such-folder/ram.bin\n"},
      {{"--widescreen", "OFF"}, "--widescreen: invalid value OFF\n"},
  };
  for (Case& c : cases) {
    c.args.insert(c.args.end(), {"--frames", "5", "--gh-ram-log", "ram.bin"});
    // The log option comes last: a refusal before it leaves it unopened, so no frame was logged.
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ + "/ram.bin").size(), 0u) << c.line;
    // Removes the log so that one case's file cannot affect the size check of the next.
    std::remove((dir_ + "/ram.bin").c_str());
  }
}

TEST_F(GravenhallAssists, AFullDiskEndsTheRunWithStatusTwo) {
  struct stat st;
  // Writes to /dev/full fail as if the disk had no space left. Systems without that device skip
  // the test.
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
  const Result r = run({"--frames", "10", "--gh-ram-log", "/dev/full"});
  EXPECT_EQ(r.status, 2);
  size_t count = 0;
  // Counts the message's occurrences; ++at steps past each match, or find would return the same
  // one forever. Exactly one is expected although ten frames were asked for, so the failure must
  // not be reported once per frame.
  for (size_t at = 0; (at = r.err.find("cannot write /dev/full\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << r.err;
}

}  // namespace

// The game's own mod catalog targets the image it was translated from, so a package for the stand-in
// reaches the game plugins in a headless run: restoration needs the USA cartridge's CHR ROM, and the
// stand-in has CHR RAM.
TEST_F(GravenhallAssists, RestorationSelectedForTheStandInEndsTheRunAtPowerOn) {
  const std::string crc = testutil::run_capture(
      "python3 -c \"import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()[16:]))\" " +
      quote(kStandIn));
  ASSERT_EQ(crc.size(), 8u);
  // The folder names repeat the id and version given in the manifest.
  const std::string package = dir_ + "/mods/packages/gravenhall.prototype-restoration/1";
  ASSERT_EQ(std::system(("mkdir -p " + quote(package)).c_str()), 0);
  ASSERT_TRUE(testutil::write_file(package + "/manifest.toml",
                                   "format_version = 1\nid = \"gravenhall.prototype-restoration\"\nversion = \"1\"\n"
                                   "name = \"Prototype Restoration\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\n"
                                   "rom_crc32 = \"" +
                                       crc +
                                       "\"\n\n[[feature]]\nid = \"restoration\"\nname = \"Restoration\"\n"
                                       "default_enabled = true\n\n[[plugin]]\nfeature = \"restoration\"\n"
                                       "id = \"gravenhall.prototype-restoration\"\n"));
  const Result r = run({"--mods-root", dir_ + "/mods", "--frames", "5"});
  // Status 1 here, unlike the status 2 that refused option values give.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("[Gravenhall mods] Prototype Restoration requires the original USA cartridge."),
            std::string::npos)
      << r.err;
  // Without the feature the same catalog plays.
  ASSERT_TRUE(testutil::write_file(dir_ + "/mods/state.toml",
                                   "format_version = 1\n\n[[package]]\nid = \"gravenhall.prototype-restoration\"\n"
                                   "version = \"1\"\n\n[[feature]]\npackage_id = \"gravenhall.prototype-restoration\"\n"
                                   "id = \"restoration\"\nenabled = false\n"));
  // The state file overrides the manifest's default_enabled = true. A clean exit now shows that
  // the feature caused the earlier stop, not the package's mere presence.
  EXPECT_EQ(run({"--mods-root", dir_ + "/mods", "--frames", "5"}).status, 0);
}

// The cheat policy travels in every state of the game, so a state made with a cheat and one made
// without are each refused by a fresh process of the other kind, and accepted by their own kind.
TEST_F(GravenhallAssists, StatesMadeWithOtherCheatsAreRefusedAcrossProcesses) {
  const std::string crc = testutil::run_capture(
      "python3 -c \"import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()[16:]))\" " +
      quote(kStandIn));
  ASSERT_EQ(crc.size(), 8u);
  const std::string package = dir_ + "/mods/packages/gravenhall.cheats.game-genie/1";
  ASSERT_EQ(std::system(("mkdir -p " + quote(package)).c_str()), 0);
  ASSERT_TRUE(testutil::write_file(package + "/manifest.toml",
                                   "format_version = 1\nid = \"gravenhall.cheats.game-genie\"\nversion = \"1\"\n"
                                   "name = \"Game Genie\"\n\n[[target]]\ngame_id = \"gravenhall-usa\"\n"
                                   "rom_crc32 = \"" +
                                       crc +
                                       "\"\n\n[[feature]]\nid = \"invincibility\"\nname = \"Invincibility\"\n"
                                       "default_enabled = true\n\n[[plugin]]\nfeature = \"invincibility\"\n"
                                       "id = \"gravenhall.cheats.invincibility\"\n"));
  const std::vector<std::string> cheats = {"--mods-root", dir_ + "/mods"};
  // Takes args by value, so adding the mods folder leaves the caller's list alone. A run without
  // cheats gets no --mods-root at all.
  auto with = [&](std::vector<std::string> args, bool cheat) {
    if (cheat) args.insert(args.end(), cheats.begin(), cheats.end());
    return run(args);
  };
  for (bool cheat : {true, false}) {
    // Frames count from 0, so 61 frames are just enough to reach frame 60, where the state is
    // saved. A run that loads it continues at frame 61.
    const Result r = with({"--frames", "61", "--save-state", cheat ? "60:cheat.state" : "60:plain.state"}, cheat);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Covers all four pairings of state and run. The two that load matter as much as the refusals:
  // without them, a build that refused every state would pass.
  const struct {
    const char* state;
    bool cheat;
    bool loads;
  } cases[] = {
      {"cheat.state", false, false},
      {"plain.state", true, false},
      {"cheat.state", true, true},
      {"plain.state", false, true},
  };
  for (const auto& c : cases) {
    const Result r = with({"--frames", "100", "--load-state", c.state}, c.cheat);
    const std::string what = std::string(c.state) + (c.cheat ? " into a run with cheats" : " into a run without");
    if (c.loads) {
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_NE(r.out.find(std::string("state: loaded ") + c.state + ", continuing at frame 61\n"), std::string::npos)
          << what;
    } else {
      EXPECT_EQ(r.status, 2) << what;
      // Compares the whole of stderr, not just a part, so any further message would fail the test.
      EXPECT_EQ(r.err, std::string("--load-state ") + c.state +
                           ": mod state 'gravenhall.cheats' is incompatible; nothing loaded\n")
          << what;
      EXPECT_EQ(r.out.find("mode="), std::string::npos) << what;
    }
  }
}
