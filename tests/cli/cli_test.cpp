// The generic host run as a program, the way a user or a test script runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/nes_cart_image.h"
#include "run/cyc_run.h"
#include "tests/util/scratch_dir.h"

namespace {

using testutil::quote;
using testutil::slurp;

const std::string kInterp = CYC_BINARY_DIR "/cyc_interp";
const std::string kImage = CYC_TESTROMS "/other/nestest.nes";
const std::string kPictureImage = CYC_STANDIN_NES;  // our own cartridge: a moving picture with sound

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cli_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(exists(kInterp)) << kInterp << " was not built";
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }

  struct Result {
    int status;
    std::string out, err;
  };
  Result run(const std::vector<std::string>& args) {
    const std::string out = path(".out"), err = path(".err");
    // Bounded: a run that waits for ever (on a pipe, say) ends as status 124 instead of holding the suite.
    std::string cmd = "cd " + quote(dir_) + " && timeout 120 " + quote(kInterp);
    for (const auto& a : args) {
      cmd += ' ';
      cmd += quote(a);
    }
    cmd += " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    return r;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

void need_image(const std::string& image) { ASSERT_TRUE(exists(image)) << "test cartridge missing: " << image; }

struct BadLine {
  std::vector<std::string> args;
  std::string err;  // empty: the usage text
};

TEST_F(Cli, BadCommandLinesPrintTheirLineAndExitTwo) {
  need_image(kImage);
  const BadLine cases[] = {
      {{kImage, "--frames"}, "unknown argument: --frames\n"},
      {{kImage, "--zapper-port", "10"}, "--zapper-port: 0, 1 or 2\n"},
      {{kImage, "--extra-scanlines", "263"}, "--extra-scanlines: 0..262\n"},
      {{kImage, "--frame-log-frames", "5:4"}, "--frame-log-frames: expected FIRST:LAST\n"},
      {{kImage, "--save-state", "100:"}, "--save-state: FRAME:FILE\n"},
      {{kImage, kImage, "--frames", "1"}, "unknown argument: " + kImage + "\n"},
      {{kImage, "--frames", "1", "--align", "4"}, "--align: 0..3 for this region\n"},
      {{kImage, "--frames", "1", "--replay-view", "1"}, "--replay-view: unavailable view mode\n"},
      {{kImage, "--desktop-shortcut"}, "This launcher build does not provide shortcut creation.\n"},
      {{"--frames", "1"}, ""},  // no image: the usage text
      {{kImage, "--spam", "-1", "1"}, "--spam: PAGE ROW, a page and a row from 0\n"},
      {{kImage, "--spam", "1", "x"}, "--spam: PAGE ROW, a page and a row from 0\n"},
      {{kImage, "--spam", "1", "-1"}, "--spam: PAGE ROW, a page and a row from 0\n"},
      {{kImage, "--frames", "1", "--zapper-port", "1", "--zapper-input", "z.txt"}, "cannot read Zapper input z.txt\n"},
      {{kImage, "--frames", "1", "--zapper-input", "z.txt"}, "--zapper-input needs a Zapper port\n"},
      {{kImage, "--frames", "1", "--fds-event", "5:select"},
       "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
      {{kImage, "--present-size", "99999999999x2"}, "--present-size: WxH\n"},
      {{kImage, "--replay-video", "0,99999999999,1,1"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
      {{kImage, "--replay-view", "99999999999"}, "--replay-view: nonnegative view mode\n"},
  };
  std::vector<BadLine> all(std::begin(cases), std::end(cases));
  // Every numeric option refuses a negative, a non-numeric and an overflowing value alike.
  const struct {
    const char* option;
    const char* takes;
  } numeric[] = {
      {"--frames", "0..2147483647"},        {"--trace-frame", "0..2147483647"},
      {"--state-frame", "0..2147483647"},   {"--mem-frame", "0..2147483647"},
      {"--shot-every", "0..2147483647"},    {"--present-every", "0..2147483647"},
      {"--barcode-frame", "0..2147483647"}, {"--barcode-module-cycles", "0..4294967295"},
      {"--spam-seed", "0..4294967295"},     {"--scale", "0..2147483647"},
      {"--align", "0..3 for this region"},
  };
  for (const auto& n : numeric)
    for (const char* bad : {"-5", "abc", "", "99999999999999999999", "4294967296"})
      all.push_back({{kImage, n.option, bad}, std::string(n.option) + ": " + n.takes + "\n"});
  for (const BadLine& c : all) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[c.args.size() > 1 ? 1 : 0] << " " << c.args.back();
    if (!c.err.empty())
      EXPECT_EQ(r.err, c.err) << c.args.back();
    else
      EXPECT_EQ(r.err.rfind("usage: " + kInterp + " <rom.nes | disk.fds>", 0), 0u) << r.err;
  }
}

// An iNES header (bytes 4 to 7) followed by `data` zero bytes.
std::string ines(std::initializer_list<uint8_t> bytes4_7, size_t data) {
  std::string img = "NES\x1a";
  for (uint8_t b : bytes4_7) img += char(b);
  img.resize(16, '\0');
  return img + std::string(data, '\0');
}

TEST_F(Cli, RefusedImagesExitTwoWithTheMessageAndItsReason) {
  std::ofstream(path("empty.nes")).close();
  std::ofstream(path("text.nes")) << "this is not a cartridge image at all";
  std::ofstream(path("short.nes"), std::ios::binary) << ines({32, 0, 0, 0}, 80 * 1024);
  std::ofstream(path("board28.nes"), std::ios::binary) << ines({2, 1, 0xC0, 0x10}, 40960);
  ASSERT_EQ(mkdir(path("folder.nes").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(path("fifo.nes").c_str(), 0644), 0);
  // A good header on a sparse file one byte past header, trainer and two 64 MiB ROMs.
  std::ofstream(path("huge.nes"), std::ios::binary) << ines({2, 1, 0, 0}, 40960);
  ASSERT_EQ(truncate(path("huge.nes").c_str(), 16 + 512 + (off_t(128) << 20) + 1), 0);
  const struct {
    std::string image;
    const char* reason;
  } cases[] = {
      {path("empty.nes"), "shorter than a cartridge header"},
      {path("text.nes"), "no iNES signature"},
      {path("missing.nes"), "no such file"},
      {path("folder.nes"), "a folder, not a file"},
      {"/tmp", "a folder, not a file"},
      {path("fifo.nes"), "not a regular file (a pipe, device or socket)"},  // no writer: must not wait for one
      {"/dev/zero", "not a regular file (a pipe, device or socket)"},
      {path("short.nes"), "the header claims 512 KiB of program but the file holds 80 KiB"},
      {path("board28.nes"), "board 28 is not supported by this build"},
      {path("huge.nes"), "larger than any cartridge image can be (over 128 MiB)"},
  };
  for (const auto& c : cases) {
    const Result r = run({c.image, "--frames", "5"});
    EXPECT_EQ(r.status, 2) << c.image;
    EXPECT_EQ(r.err,
              "cannot load selected ROM (invalid or unsupported cartridge)\n  reason: " + std::string(c.reason) + "\n")
        << c.image;
    EXPECT_EQ(r.out.find("[path] report"), std::string::npos) << "a refused run prints no path report";
  }
}

TEST_F(Cli, UnreadableImageIsRefusedWithItsReason) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads a file whatever its mode bits";
  need_image(kImage);
  const std::string image = path("locked.nes");
  std::ofstream(image, std::ios::binary) << slurp(kImage);
  ASSERT_EQ(chmod(image.c_str(), 0), 0);
  const Result r = run({image, "--frames", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "cannot load selected ROM (invalid or unsupported cartridge)\n  reason: no permission to read the file\n");
}

// A sysfs attribute states a size of a page but yields fewer bytes: the same as a file that
// shrinks between the size check and the read.
TEST_F(Cli, ImageThatEndsBeforeItsSizeIsRefused) {
  std::string file;
  for (const char* f : {"/sys/kernel/profiling", "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
    struct stat st;
    if (stat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && slurp(f).size() < size_t(st.st_size)) {
      file = f;
      break;
    }
  }
  if (file.empty()) GTEST_SKIP() << "no sysfs attribute here that holds less than its stated size";
  const Result r = run({file, "--frames", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "cannot load selected ROM (invalid or unsupported cartridge)\n  reason: the file got shorter while it was "
            "read\n");
}

// A value with a suffix after its digits is read as the plain conversion reads it.
TEST_F(Cli, NumbersWithASuffixStillRun) {
  need_image(kImage);
  const Result r = run({kImage, "--frames", "3x", "--shot-every", "0junk"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" frames=3 "), std::string::npos) << r.out;
}

TEST_F(Cli, TwoRunsGiveIdenticalOutputs) {
  need_image(kPictureImage);
  std::string first[4];
  for (int i = 0; i < 2; ++i) {
    const std::string tag = std::to_string(i);
    const Result r = run({kPictureImage, "--frames", "40", "--hash-out", "h" + tag, "--wav-out", "a" + tag + ".wav",
                          "--state-frame", "39", "--state-out", "s" + tag, "--mem-frame", "20", "--mem-out", "m" + tag,
                          "--trace-frame", "5", "--trace-out", "t" + tag});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string now[4] = {slurp(path("h" + tag)), slurp(path("a" + tag + ".wav")), slurp(path("s" + tag)),
                                slurp(path("m" + tag))};
    EXPECT_FALSE(slurp(path("t" + tag)).empty());
    for (int k = 0; k < 4; ++k) {
      EXPECT_FALSE(now[k].empty()) << k;
      if (i == 1) {
        EXPECT_EQ(now[k], first[k]) << "output " << k << " differs between runs";
      }
      first[k] = now[k];
    }
  }
  // One hash line per frame, numbered from 0.
  std::istringstream lines(first[0]);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind(std::to_string(n) + " trace=", 0), 0u) << line;
    ++n;
  }
  EXPECT_EQ(n, 40);
}

TEST_F(Cli, ZeroFramesGiveThePowerOnPictureAndAnEmptyWav) {
  need_image(kPictureImage);
  const Result r = run({kPictureImage, "--frames", "0", "--wav-out", "a.wav", "--screenshot", "z.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("mode=native frames=0 cycles="), std::string::npos) << r.out;
  const size_t startup = r.out.find("[path] report startup\n"), exit = r.out.find("[path] report exit\n");
  ASSERT_NE(startup, std::string::npos) << r.out;
  ASSERT_NE(exit, std::string::npos) << r.out;
  EXPECT_LT(startup, r.out.find("mode=native"));
  EXPECT_GT(exit, r.out.find("mode=native"));
  const std::string wav = slurp(path("a.wav"));
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(wav.substr(40, 4), std::string(4, '\0'));
  EXPECT_TRUE(exists(path("z.png")));
}

TEST_F(Cli, PeriodicScreenshotsAreNumbered) {
  need_image(kPictureImage);
  const Result r = run({kPictureImage, "--frames", "25", "--screenshot", "out.png", "--shot-every", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"out_00000.png", "out_00010.png", "out_00020.png", "out.png"})
    EXPECT_TRUE(exists(path(name))) << name;
  EXPECT_FALSE(exists(path("out_00005.png")));
  EXPECT_FALSE(exists(path("out_00030.png")));
}

// sox reads the WAV back and agrees on rate, channels and length.
TEST_F(Cli, WavIsReadBySox) {
  need_image(kPictureImage);
  const Result r = run({kPictureImage, "--frames", "60", "--wav-out", "a.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = slurp(path("a.wav"));
  ASSERT_GT(wav.size(), 44u);
  const uint32_t data =
      uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 | uint32_t(uint8_t(wav[43])) << 24;
  EXPECT_EQ(data, wav.size() - 44);
  FILE* p =
      popen(("sox --i " + quote(path("a.wav")) + " 2>&1; sox " + quote(path("a.wav")) + " -n stat 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("Sample Rate    : 48000"), std::string::npos) << out;
  EXPECT_NE(out.find("Channels       : 1"), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string((wav.size() - 44) / 2) + " samples"), std::string::npos) << out;
  EXPECT_NE(out.find("Samples read:"), std::string::npos) << out;
}

TEST_F(Cli, OutputsThatCannotBeWrittenMakeTheStatusTwo) {
  need_image(kPictureImage);
  const std::string missing = path("no/such/folder/x");
  const char* options[] = {"--hash-out", "--wav-out", "--screenshot", "--frame-log", "--miss-log"};
  for (const char* option : options) {
    const Result r = run({kPictureImage, "--frames", "2", option, missing});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find("cannot write " + missing + "\n"), std::string::npos) << option << ": " << r.err;
  }
  // A later success does not hide an earlier failure.
  const Result r =
      run({kPictureImage, "--frames", "2", "--state-frame", "0", "--state-out", missing, "--screenshot", "fine.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(exists(path("fine.png")));
}

// An output tied to a frame the run never plays is reported and makes the status 2; the run's
// other outputs are still written.
TEST_F(Cli, OutputsOfFramesThatDidNotRunMakeTheStatusTwo) {
  need_image(kPictureImage);
  const struct {
    std::vector<std::string> args;
    std::string file, line;
  } cases[] = {
      {{"--save-state", "50:late.state"},
       "late.state",
       "--save-state late.state: frame 50 did not run (this run played frames 0 to 9); nothing written\n"},
      {{"--save-state", "10:edge.state"},
       "edge.state",
       "--save-state edge.state: frame 10 did not run (this run played frames 0 to 9); nothing written\n"},
      {{"--mem-frame", "12", "--mem-out", "mem.txt"},
       "mem.txt",
       "--mem-out mem.txt: frame 12 did not run (this run played frames 0 to 9); nothing written\n"},
      {{"--mem-out", "mem.txt"}, "mem.txt", "--mem-out mem.txt: no frame was given for it; nothing written\n"},
      {{"--state-frame", "99", "--state-out", "hw.txt"},
       "hw.txt",
       "--state-out hw.txt: frame 99 did not run (this run played frames 0 to 9); nothing written\n"},
      {{"--trace-out", "trace.txt"},
       "trace.txt",
       "--trace-out trace.txt: no frame was given for it; nothing written\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {kPictureImage, "--frames", "10", "--screenshot", "shot.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::remove(path("shot.png").c_str());
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, c.line);
    EXPECT_FALSE(exists(path(c.file))) << c.file;
    EXPECT_TRUE(exists(path("shot.png"))) << c.line;
  }
  // No frame at all: the same line says so.
  const Result r = run({kPictureImage, "--frames", "0", "--save-state", "0:zero.state"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "--save-state zero.state: frame 0 did not run (no frame ran); nothing written\n");
  // The last frame of the run is saved as usual.
  const Result last = run({kPictureImage, "--frames", "10", "--save-state", "9:last.state"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(exists(path("last.state")));
}

// Without a display neither the launcher nor the game window opens: one line, status 2, and no
// window left running where nobody can see it.
TEST_F(Cli, WithoutADisplayTheWindowAndTheLauncherSaySoAndStop) {
  need_image(kPictureImage);
  const std::string line =
      "no display for the launcher or the game window: set DISPLAY or WAYLAND_DISPLAY, or run headless with "
      "--frames N\n";
  const struct {
    std::string env;  // NESZELTRA_NO_LAUNCHER=1: straight to the game window
    std::vector<std::string> args;
  } runs[] = {
      {"NESZELTRA_NO_LAUNCHER=", {}},
      {"NESZELTRA_NO_LAUNCHER=", {kPictureImage}},
      {"NESZELTRA_NO_LAUNCHER=1", {kPictureImage}},
  };
  for (const std::string& display : {std::string(), std::string("DISPLAY=:1379 ")}) {
    for (const auto& r : runs) {
      std::string cmd = "cd " + quote(dir_) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR " +
                        "-u SDL_VIDEODRIVER " + r.env + " " + display + "timeout 20 " + quote(kInterp);
      for (const auto& a : r.args) cmd += " " + quote(a);
      cmd += " >" + quote(path("w.out")) + " 2>" + quote(path("w.err")) + " </dev/null";
      const int raw = std::system(cmd.c_str());
      const std::string what = display + r.env + " with " + std::to_string(r.args.size()) + " argument(s)";
      ASSERT_TRUE(WIFEXITED(raw)) << what;
      EXPECT_EQ(WEXITSTATUS(raw), 2) << what << " (124: it kept running)";
      EXPECT_EQ(slurp(path("w.err")), line) << what;
    }
  }
}

// The PNG decodes (Python's zlib checks every CRC and the Adler-32) to exactly the machine's own
// ARGB frame after the same number of frames.
TEST_F(Cli, ScreenshotMatchesTheFrameOfTheMachine) {
  need_image(kPictureImage);
  const Result r = run({kPictureImage, "--frames", "30", "--screenshot", "p.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cmd = "python3 " CYC_TEST_SOURCE_DIR "/host/png_decode.py " + quote(path("p.png")) + " " +
                          quote(path("p.rgb")) + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string rgb = slurp(path("p.rgb"));
  ASSERT_EQ(rgb.size(), 256u * 240 * 3);

  const std::string image = slurp(kPictureImage);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  ASSERT_TRUE(cyc_load_ines(bytes, image.size()));
  cyc_set_region(0);
  cyc_power_on(0);
  cyc_run_power_on();
  for (int f = 0; f < 30; ++f) cyc_run_frame();
  const uint32_t* argb = cyc_frame_argb();
  size_t mismatches = 0;
  for (size_t i = 0; i < 256u * 240; ++i) {
    const uint32_t p = argb[i];
    mismatches += uint8_t(rgb[3 * i]) != uint8_t(p >> 16) || uint8_t(rgb[3 * i + 1]) != uint8_t(p >> 8) ||
                  uint8_t(rgb[3 * i + 2]) != uint8_t(p);
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace

namespace {

const std::string kGame = CYC_BINARY_DIR "/gravenhall";
const std::string kStandIn = CYC_STANDIN_NES;

// The game build accepts only the image its translation was made from (here the stand-in).
TEST_F(Cli, GameBuildRefusesAnyOtherImage) {
  need_image(kStandIn);
  ASSERT_TRUE(exists(kGame)) << kGame << " was not built";
  const std::string original = slurp(kStandIn);
  auto variant = [&](const std::string& name, auto change) {
    std::string bytes = original;
    change(bytes);
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  };
  struct Case {
    std::string image;
    std::vector<std::string> extra;
    int status;
    std::string err;
  } cases[] = {
      {kStandIn, {}, 0, ""},
      {kStandIn, {"--region", "pal"}, 0, ""},  // an iNES header passes the timing gate
      {variant("prg.nes", [](std::string& b) { b[16 + 0x100] ^= 1; }), {}, 2, "PRG ROM does not match"},
      {variant("mirror.nes", [](std::string& b) { b[6] ^= 1; }),
       {},
       2,
       "Cartridge metadata differs from the compiled program; regenerate native code\n"},
      {variant("battery.nes", [](std::string& b) { b[6] ^= 2; }),
       {},
       2,
       "Cartridge metadata differs from the compiled program; regenerate native code\n"},
      // NES 2.0 header claiming PAL timing, asked to run NTSC: refused by the timing gate.
      {variant("pal2.nes",
               [](std::string& b) {
                 b[7] = char((b[7] & 0xF3) | 0x08);
                 b[8] = 0;      // no mapper bits above 7
                 b[10] = 0x07;  // 8 KiB PRG RAM
                 b[11] = 0x07;  // 8 KiB CHR RAM
                 b[12] = 1;
               }),
       {},
       2,
       "Cartridge metadata differs from the compiled program; regenerate native code\n"},
  };
  for (const Case& c : cases) {
    std::string cmd = "cd " + quote(dir_) + " && " + quote(kGame) + " " + quote(c.image) + " --frames 1";
    for (const auto& e : c.extra) cmd += " " + e;
    cmd += " >" + quote(path(".o")) + " 2>" + quote(path(".e"));
    const int raw = std::system(cmd.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string err = slurp(path(".e"));
    EXPECT_EQ(status, c.status) << c.image << ": " << err;
    if (c.err.empty()) continue;
    if (c.err.back() == '\n') {
      EXPECT_EQ(err, c.err) << c.image;
    } else {
      EXPECT_EQ(err.rfind("PRG ROM does not match the ROM 'game' was recompiled from (hash ", 0), 0u) << err;
      EXPECT_NE(err.find(", expected "), std::string::npos) << err;
    }
  }
}

// The miss log and the capture log are read back by the build, so their headers name the program
// as its descriptor does ("cyc_interp" for the generic host), not the path it was started by.
TEST_F(Cli, LogHeadersNameTheProgramNotItsPath) {
  need_image(kStandIn);
  ASSERT_TRUE(exists(kGame)) << kGame << " was not built";
  for (const auto& [binary, name] : {std::pair{kInterp, "cyc_interp"}, std::pair{kGame, "game"}}) {
    SCOPED_TRACE(name);
    const std::string cmd = "cd " + quote(dir_) + " && " + quote(binary) + " " + quote(kStandIn) +
                            " --frames 3 --miss-log miss.txt --capture-log capture.txt >/dev/null 2>" +
                            quote(path(".e"));
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(path(".e"));
    auto second_line = [&](const std::string& file) {
      std::istringstream in(slurp(path(file)));
      std::string line;
      std::getline(in, line);
      std::getline(in, line);
      return line;
    };
    EXPECT_EQ(second_line("miss.txt"), std::string("# Written by ") + name + " --miss-log (merged across runs).");
    EXPECT_EQ(second_line("capture.txt"), std::string("# Written by ") + name +
                                              " --capture-log (merged across runs); game.toml [game] "
                                              "cycle_capture_file.");
    std::remove(path("miss.txt").c_str());
    std::remove(path("capture.txt").c_str());
  }
}

// A descriptor that declares RAM views adds the summary's native split and the views' counters;
// one that declares none (the generic host, this game) prints neither line.
TEST_F(Cli, SummaryShowsRamViewLinesWhenTheDescriptorDeclaresViews) {
  need_image(kStandIn);
  const std::string with_views = CYC_BINARY_DIR "/tests/cyc_interp_ram_views";
  ASSERT_TRUE(exists(with_views)) << with_views << " was not built";
  const std::string cmd = "cd " + quote(dir_) + " && " + quote(with_views) + " " + quote(kStandIn) + " --frames 20 >" +
                          quote(path(".o")) + " 2>" + quote(path(".e"));
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(path(".e"));
  const std::string out = slurp(path(".o"));
  // No view is compiled into this build, so none runs and the RAM code all goes to the interpreter.
  EXPECT_NE(out.find("\n  native: ROM 0 (0.0%)  RAM views 0 (0.0%)\n"), std::string::npos) << out;
  const std::regex views(
      R"(\n  ram views: 2 compiled \(0 usable here\), 0 entries, 0 validated, 0 rejected, 0 invalidated by stores, )"
      R"(0 block exits after code stores, ([0-9]+) RAM instructions interpreted\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, views)) << out;
  EXPECT_GT(std::stoull(m[1]), 0u) << "the stand-in runs code from RAM";

  const Result plain = run({kStandIn, "--frames", "20"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("  native: "), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("  ram views: "), std::string::npos) << plain.out;
}

// "--acccoin" reads its test list from the cartridge: on any other cartridge it says so in one line
// before the first frame and before any output is touched, and the status is 2 (not a report of a
// garbled list).
TEST_F(Cli, AcccoinRefusesACartridgeThatIsNotTheTestCartridge) {
  need_image(kStandIn);
  need_image(kImage);
  for (const std::string& image : {kStandIn, kImage}) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--frames", "5"}, {"--spam", "0", "1"}, {"--hash-out", "h.txt"}}) {
      std::ofstream(path("h.txt")) << "an earlier run\n";
      std::vector<std::string> args = {image, "--acccoin"};
      args.insert(args.end(), extra.begin(), extra.end());
      const Result r = run(args);
      EXPECT_EQ(r.status, 2) << image;
      EXPECT_EQ(r.err,
                "--acccoin: the image is not the AccuracyCoin test cartridge (no test list in its program ROM)\n")
          << image;
      EXPECT_EQ(r.out.find("AccuracyCoin:"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("mode="), std::string::npos) << "no frame runs";
      EXPECT_EQ(slurp(path("h.txt")), "an earlier run\n") << "no output is touched";
    }
  }
}

}  // namespace

namespace {

std::string run_python(const std::string& script, const std::string& arg) {
  FILE* p = popen(("python3 " CYC_TEST_SOURCE_DIR "/cli/" + script + " " + quote(arg) + " 2>&1").c_str(), "r");
  std::string out;
  char buf[256];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) {
    EXPECT_EQ(pclose(p), 0) << out;
  }
  return out;
}

TEST_F(Cli, FrameLogRecordsTheFramesOfItsRange) {
  need_image(kPictureImage);
  for (const char* at : {"vblank", "mesen"}) {
    const Result r = run(
        {kPictureImage, "--frames", "6", "--frame-log", "f.bin", "--frame-log-frames", "1:3", "--frame-log-at", at});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream records(run_python("read_frame_log.py", path("f.bin")));
    long frame, ciram, wram, chr;
    unsigned long long cycles, last = 0;
    std::vector<long> frames;
    while (records >> frame >> cycles >> ciram >> wram >> chr) {
      frames.push_back(frame);
      EXPECT_GT(cycles, last);
      last = cycles;
      EXPECT_EQ(ciram, 2048);
    }
    EXPECT_EQ(frames, (std::vector<long>{1, 2, 3})) << at;
  }
}

TEST_F(Cli, MissLogMergesAcrossRuns) {
  need_image(kPictureImage);
  std::map<std::string, unsigned long> first;
  for (int run_index = 0; run_index < 2; ++run_index) {
    const Result r = run({kPictureImage, "--frames", "3", "--miss-log", "miss.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("miss-log: "), std::string::npos);
    std::istringstream in(slurp(path("miss.txt")));
    std::string line;
    std::map<std::string, unsigned long> counts;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t space = line.find(' ');
      ASSERT_EQ(line.rfind("4k:", 0), 0u) << line;
      const std::string key = line.substr(0, space);
      EXPECT_EQ(counts.count(key), 0u) << "duplicated line " << key;
      counts[key] = std::stoul(line.substr(space + 1));
    }
    ASSERT_FALSE(counts.empty());
    if (run_index == 0) {
      first = counts;
    } else {
      ASSERT_EQ(counts.size(), first.size());
      for (const auto& [key, n] : counts) EXPECT_EQ(n, 2 * first[key]) << key;
    }
  }
  // Older line forms are converted; addresses outside $8000-$FFFF are dropped; a missing count is 1.
  std::ofstream(path("old.txt")) << "# old file\n"
                                 << "4k:02:FFF0 5\n"
                                 << "1:9000 4\n"       // 8 KiB bank 1 at $9000: 4 KiB bank 3
                                 << "0:8000\n"         // no count: 1, 4 KiB bank 0
                                 << "4k:20:8000 6\n"   // a bank the image does not have
                                 << "4k:02:1234 9\n";  // not a ROM address
  const Result r = run({kPictureImage, "--frames", "3", "--miss-log", "old.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string merged = slurp(path("old.txt"));
  auto count_of = [&](const std::string& key) {
    const size_t at = merged.find(key + " ");
    return at == std::string::npos ? 0ul : std::stoul(merged.substr(at + key.size() + 1));
  };
  EXPECT_EQ(count_of("4k:02:FFF0"), first["4k:02:FFF0"] + 5);
  EXPECT_EQ(count_of("4k:03:9000"), first["4k:03:9000"] + 4);
  EXPECT_EQ(count_of("4k:00:8000"), first["4k:00:8000"] + 1);
  EXPECT_EQ(merged.find("1234"), std::string::npos);
  EXPECT_EQ(merged.find("4k:20:"), std::string::npos);
  EXPECT_EQ(merged.find("# old file"), std::string::npos);
}

// The capture log of the RAM code the stand-in runs, and the RAM-view list (no views here).
TEST_F(Cli, CaptureLogAndRamViewList) {
  need_image(kPictureImage);
  std::map<std::string, unsigned long> first;
  for (int run_index = 0; run_index < 2; ++run_index) {
    const Result r =
        run({kPictureImage, "--frames", "20", "--capture-log", "capture.txt", "--ram-view-list", "views.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, unsigned long> counts;
    std::istringstream in(slurp(path("capture.txt")));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("insn ", 0) != 0) continue;
      const size_t space = line.rfind(' ');
      EXPECT_EQ(counts.count(line.substr(0, space)), 0u) << "duplicated line " << line;
      counts[line.substr(0, space)] = std::stoul(line.substr(space + 1));
    }
    ASSERT_FALSE(counts.empty());
    EXPECT_NE(r.out.find(" instruction variants -> capture.txt\n"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(path("views.txt")), "# RAM views: index hash first-last entries folded-bytes runs state\n");
    if (run_index == 0) {
      first = counts;
    } else {
      ASSERT_EQ(counts.size(), first.size());
      for (const auto& [key, n] : counts) EXPECT_EQ(n, 2 * first[key]) << key;
    }
  }
}

// MMC1 with the battery bit: 8 KiB of battery RAM by the board default (128 KiB PRG).
TEST_F(Cli, BatterySavesRoundTripAndRefuseTheWrongSize) {
  const std::string base = CYC_TESTROMS "/MMC1_A12/mmc1_a12.nes";
  need_image(base);
  std::string bytes = slurp(base);
  bytes[6] = char(bytes[6] | 2);
  std::ofstream(path("bat.nes"), std::ios::binary) << bytes;
  Result r = run({path("bat.nes"), "--frames", "2", "--save-file", "game.sav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string saved = slurp(path("game.sav"));
  ASSERT_EQ(saved.size(), 8192u);

  // Loaded back and written again unchanged by a run that does not touch the RAM.
  std::string marked = saved;
  marked[0x123] = char(0x5A);
  std::ofstream(path("game.sav"), std::ios::binary) << marked;
  r = run({path("bat.nes"), "--frames", "1", "--save-file", "game.sav", "--mem-frame", "0", "--mem-out", "m.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(path("game.sav")), marked);

  // One byte too long: refused, nothing run, the file kept as it was.
  std::ofstream(path("game.sav"), std::ios::binary) << marked << 'x';
  r = run({path("bat.nes"), "--frames", "1", "--save-file", "game.sav"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "invalid save game.sav: expected exactly 8192 bytes\n");
  EXPECT_EQ(slurp(path("game.sav")), marked + "x");

  // --no-save: neither read nor written.
  r = run({path("bat.nes"), "--frames", "1", "--save-file", "other.sav", "--no-save"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(path("other.sav")));

  // The image itself, named with other case, is refused as a save file.
  r = run({path("bat.nes"), "--frames", "1", "--save-file", path("BAT.NES")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "save files must be different from the ROM image\n");

  // A cartridge without battery memory has no save region.
  need_image(kImage);
  r = run({kImage, "--frames", "1", "--save-file", "n.sav"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "save region 0 has no nonvolatile storage\n");
}

// A miss log or capture log that is there but cannot be read is kept as it is and the run says it cannot
// write it (status 2): replacing it would lose the counts of every earlier run. The run is not root (a
// root process reads any file), so as root it runs as nobody in a folder open to it.
TEST_F(Cli, LogsThatCannotBeReadAreKept) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  for (const char* option : {"--miss-log", "--capture-log"}) {
    SCOPED_TRACE(option);
    const std::string log = path("log.txt");
    std::ofstream(log) << "# earlier runs\n4k:00:8000 7\n";
    ASSERT_EQ(chmod(log.c_str(), 0), 0);
    const std::string cmd = "cd " + quote(dir_) + " && NESZELTRA_DIAGNOSTICS_DIR=" + quote(dir_) + " timeout 120 " +
                            (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") + quote(kInterp) + " " +
                            quote(kPictureImage) + " --frames 2 " + option + " log.txt >/dev/null 2>" +
                            quote(path("err.txt")) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_NE(slurp(path("err.txt")).find("cannot write log.txt\n"), std::string::npos) << slurp(path("err.txt"));
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    EXPECT_EQ(slurp(log), "# earlier runs\n4k:00:8000 7\n");
    unlink(log.c_str());
  }
}

// An input script or light-gun schedule that opens but cannot be read (a folder) stops the run.
TEST_F(Cli, UnreadableInputScriptsStopTheRun) {
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  Result r = run({kPictureImage, "--frames", "2", "--input", "d"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cannot read d\n");
  r = run({kPictureImage, "--frames", "2", "--zapper-port", "2", "--zapper-input", "d"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cannot read Zapper input d\n");
}

// A battery or Datach save that is a named pipe is refused at once with the read failure (never waited
// on); one that is a link is written through: the link stays, the file it names is rewritten.
TEST_F(Cli, BatterySavesThatArePipesOrLinks) {
  const std::string base = CYC_TESTROMS "/MMC1_A12/mmc1_a12.nes";
  need_image(base);
  const std::string bytes = slurp(base);
  std::string battery = bytes, datach = bytes;
  battery[6] = char(battery[6] | 2);
  datach[6] = char((datach[6] & 0x0F) | 0xD0);  // board 157, the Datach, with its shared EEPROM
  datach[7] = char((datach[7] & 0x0F) | 0x90);
  std::ofstream(path("bat.nes"), std::ios::binary) << battery;
  std::ofstream(path("datach.nes"), std::ios::binary) << datach;
  struct Case {
    const char* image;
    const char* option;
    size_t size;
  } cases[] = {{"bat.nes", "--save-file", 8192}, {"datach.nes", "--datach-save-file", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string fifo = path("fifo.sav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Result r = run({path(c.image), "--frames", "2", c.option, "fifo.sav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cannot read save fifo.sav: not a regular file\n");
    struct stat st;
    EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    unlink(fifo.c_str());

    const std::string real = path("real.sav"), link = path("link.sav");
    std::ofstream(real, std::ios::binary) << std::string(c.size, '\x5A');
    ASSERT_EQ(symlink("real.sav", link.c_str()), 0);
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    const ino_t before = st.st_ino;
    r = run({path(c.image), "--frames", "2", c.option, "link.sav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before) << "the file the link names was not rewritten";
    EXPECT_EQ(slurp(real).size(), c.size);
    unlink(link.c_str());
    unlink(real.c_str());
  }
}

}  // namespace

namespace {

// The run profile at exit: the HR_ lines on standard output after the run's own, the PC
// histogram in the file HR_PCHIST names; no idle wait was tried, so no wait line on stderr.
TEST_F(Cli, RunProfileAtExitWithThePcHistogram) {
  need_image(kImage);
  const std::string hist = path("pc.txt");
  const std::string cmd = "cd " + quote(dir_) + " && HR_PCHIST=" + quote(hist) + " NESZELTRA_WAIT_REPORT=1 " +
                          quote(kInterp) + " " + quote(kImage) + " --frames 20 >" + quote(path("o")) + " 2>" +
                          quote(path("e")) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << cmd;
  const std::string out = slurp(path("o")), err = slurp(path("e"));
  EXPECT_NE(out.find("HR_frames frames=20 "), std::string::npos) << out;
  const size_t guest = out.find("HR_guest instructions=");
  ASSERT_NE(guest, std::string::npos) << out;
  EXPECT_NE(out.find("HR_wait built=1 active=1 cycles=0 iterations=0 spans=0\n"), std::string::npos) << out;
  EXPECT_EQ(err.find("native_wait:"), std::string::npos) << err;

  // The histogram's fetches add up to the instructions the report counted.
  const unsigned long long instructions = std::strtoull(out.c_str() + guest + 22, nullptr, 10);
  std::ifstream in(hist);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no histogram written";
  EXPECT_EQ(line, "HR_pchist keys=294912");
  unsigned long long fetches = 0;
  while (std::getline(in, line)) {
    unsigned key = 0;
    unsigned long long cycles = 0;
    unsigned f = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%x %llu %u", &key, &cycles, &f), 3) << line;
    fetches += f;
  }
  EXPECT_GT(instructions, 0u);
  EXPECT_EQ(fetches, instructions);
}

// A PC histogram that cannot be written is an output that failed: its line on the error stream, status 2.
TEST_F(Cli, PcHistogramThatCannotBeWrittenGivesStatusTwo) {
  need_image(kImage);
  const std::string cmd = "cd " + quote(dir_) + " && HR_PCHIST=" + quote(path("no-such-folder/pc.txt")) +
                          " timeout 120 " + quote(kInterp) + " " + quote(kImage) + " --frames 2 >/dev/null 2>" +
                          quote(path("e")) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_NE(slurp(path("e")).find("[hr] cannot write the PC histogram to "), std::string::npos) << slurp(path("e"));
}

}  // namespace

namespace {

unsigned long long field(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? ~0ull : std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

// The run profile counts in every run, with no environment set: HR_guest's instructions grow
// from one frame to the next by the instruction lines the trace writes for that frame, a traced
// run (no native intervals) counts the same, and the path report's full-clock reasons are named
// and add up to its full-clock share.
TEST_F(Cli, RunProfileCountsEveryRun) {
  need_image(kPictureImage);
  ASSERT_TRUE(exists(CYC_BINARY_DIR "/gravenhall"));
  struct Case {
    std::string program;
    int frames;
  };
  for (const Case& c : {Case{CYC_BINARY_DIR "/cyc_interp", 60}, Case{CYC_BINARY_DIR "/gravenhall", 600}}) {
    auto run_of = [&](const std::string& extra) {
      const std::string cmd = "cd " + quote(dir_) + " && env -u HR_PCHIST " + quote(c.program) + " " +
                              quote(kPictureImage) + " " + extra + " >" + quote(path("o")) + " 2>/dev/null </dev/null";
      const int raw = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(raw)) << cmd;
      return slurp(path("o"));
    };
    const std::string n = std::to_string(c.frames), before = std::to_string(c.frames - 1);
    const std::string full = run_of("--frames " + n);
    const std::string shorter = run_of("--frames " + before);
    const std::string traced = run_of("--frames " + n + " --trace-frame " + before + " --trace-out t.txt");
    const unsigned long long guest = field(full, "HR_guest instructions=");
    const unsigned long long guest_short = field(shorter, "HR_guest instructions=");
    ASSERT_NE(guest, ~0ull) << full;
    ASSERT_GT(guest, guest_short) << c.program;
    unsigned long long lines = 0;
    std::istringstream trace(slurp(path("t.txt")));
    for (std::string l; std::getline(trace, l);) lines += l.find(" INSN ") != std::string::npos;
    EXPECT_GT(lines, 1000u) << c.program;
    EXPECT_EQ(guest - guest_short, lines) << c.program;
    EXPECT_EQ(field(traced, "HR_guest instructions="), guest) << c.program;

    // "[path] clock ... full_clock=X% dma=Y% full-clock reasons: a=P% b=Q% ..."
    const size_t at = full.find("[path] clock ");
    ASSERT_NE(at, std::string::npos) << full;
    const std::string line = full.substr(at, full.find('\n', at) - at);
    const size_t share = line.find("full_clock=");
    const size_t reasons = line.find("full-clock reasons:");
    ASSERT_NE(share, std::string::npos) << line;
    ASSERT_NE(reasons, std::string::npos) << line;
    const double clock = std::strtod(line.c_str() + share + 11, nullptr);
    EXPECT_EQ(line.find(" none", reasons), std::string::npos) << line;
    std::istringstream words(line.substr(reasons + 19));
    double sum = 0;
    int named = 0;
    for (std::string w; words >> w;) {
      const size_t eq = w.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      sum += std::strtod(w.c_str() + eq + 1, nullptr);
      ++named;
    }
    ASSERT_GT(named, 0) << line;
    // Each shown share is rounded to 0.1; fewer than six reasons means all of them are shown.
    if (named < 6) EXPECT_NEAR(sum, clock, 0.05 * (named + 1)) << line;
    EXPECT_LE(sum, clock + 0.05 * (named + 1)) << line;
  }
}

}  // namespace

// With no image on the command line the descriptor's disk image is taken; the generic host's
// descriptor names none, so it prints the usage text.
TEST_F(Cli, NoImageNamedTakesTheDescriptorsDiskImage) {
  need_image(kStandIn);
  const std::string with_path = CYC_BINARY_DIR "/tests/cyc_interp_disk_path";
  ASSERT_TRUE(exists(with_path)) << with_path << " was not built";
  const auto run_it = [&](const std::string& args) {
    const std::string cmd = "cd " + quote(dir_) + " && " + quote(with_path) + " " + args + " >" + quote(path(".o")) +
                            " 2>" + quote(path(".e")) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run_it("--frames 2"), 2);
  EXPECT_NE(slurp(path(".e")).find("cannot load selected ROM"), std::string::npos) << slurp(path(".e"));
  std::ofstream(path("descriptor-image.nes"), std::ios::binary) << slurp(kStandIn);
  EXPECT_EQ(run_it("--frames 2"), 0) << slurp(path(".e"));
  EXPECT_EQ(slurp(path(".e")).find("usage:"), std::string::npos);

  const Result plain = run({"--frames", "2"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err.rfind("usage: ", 0), 0u) << plain.err;
}
