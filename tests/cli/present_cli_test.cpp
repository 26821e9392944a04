// Presentation pictures of a headless run at a restored wide width: each is the console picture
// pillarboxed into the output width, equal to that frame's screenshot in the middle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The RGB bytes of a PNG (decoded by Python's zlib, every CRC checked), with its size.
bool decode(const std::string& png, int* w, int* h, std::string* rgb) {
  const std::string out = png + ".rgb";
  const std::string cmd = "python3 " CYC_TEST_SOURCE_DIR "/host/png_decode.py " + quote(png) + " " + quote(out);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%d %d", w, h);
  char sink[256];
  while (std::fgets(sink, sizeof sink, p)) {}
  if (pclose(p) != 0 || n != 2) return false;
  *rgb = slurp(out);
  return true;
}

TEST(PresentCli, WidePicturesArePillarboxedScreenshots) {
  char tmpl[] = "/tmp/present_cli_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string cmd = "cd " + quote(dir) + " && " + quote(CYC_BINARY_DIR "/cyc_interp") + " " +
                          quote(CYC_STANDIN_NES) +
                          " --frames 181 --replay-exact --replay-video 4,426,1920,1080 --present-out p.png "
                          "--present-every 60 --screenshot s.png --shot-every 60 >out.txt 2>err.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(dir + "/err.txt");
  const std::string out = slurp(dir + "/out.txt");
  // Frames 0, 60, 120 and 180 (the final picture repeats the last frame and is written after the line).
  EXPECT_NE(out.find("present: width 426 (fit), 0 composed, 4 pillarboxed, 0 native\n"), std::string::npos) << out;
  for (const char* frame : {"00000", "00060", "00120", "00180"}) {
    SCOPED_TRACE(frame);
    int pw = 0, ph = 0, sw = 0, sh = 0;
    std::string picture, shot;
    ASSERT_TRUE(decode(dir + "/p_" + frame + ".png", &pw, &ph, &picture));
    ASSERT_TRUE(decode(dir + "/s_" + frame + ".png", &sw, &sh, &shot));
    ASSERT_EQ(pw, 426);
    ASSERT_EQ(ph, 240);
    ASSERT_EQ(sw, 256);
    ASSERT_EQ(picture.size(), 426u * 240 * 3);
    ASSERT_EQ(shot.size(), 256u * 240 * 3);
    size_t middle = 0, sides = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 426; ++x) {
        const char* p = picture.data() + (y * 426 + x) * 3;
        if (x >= 85 && x <= 340) {
          middle += std::string(p, 3) != shot.substr(size_t(y * 256 + x - 85) * 3, 3);
        } else {
          sides += p[0] || p[1] || p[2];
        }
      }
    EXPECT_EQ(middle, 0u);
    EXPECT_EQ(sides, 0u);
  }
  std::system(("rm -rf " + quote(dir)).c_str());
}

// The game build declares hook sites, so it prints the hook line; at the stock width the picture is
// the console frame itself.
TEST(PresentCli, GameBuildPrintsItsHookLineAndStockPictures) {
  char tmpl[] = "/tmp/present_cli_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string cmd = "cd " + quote(dir) + " && " + quote(CYC_BINARY_DIR "/gravenhall") + " " +
                          quote(CYC_STANDIN_NES) +
                          " --frames 30 --present-out p.png --screenshot s.png >out.txt 2>err.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(dir + "/err.txt");
  const std::string out = slurp(dir + "/out.txt");
  EXPECT_NE(out.find("\nmod hooks: 11 sites, 0 callbacks run, 0 handled, 0 content mismatches; isolated calls: 0 in 0 "
                     "scopes, 0 cycles, 0 failed\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\npresent: width 256 (stock), 0 composed, 0 pillarboxed, 0 native\n"), std::string::npos) << out;
  int pw = 0, ph = 0, sw = 0, sh = 0;
  std::string picture, shot;
  ASSERT_TRUE(decode(dir + "/p.png", &pw, &ph, &picture));
  ASSERT_TRUE(decode(dir + "/s.png", &sw, &sh, &shot));
  EXPECT_EQ(pw, 256);
  EXPECT_EQ(ph, 240);
  EXPECT_TRUE(picture == shot);
  std::system(("rm -rf " + quote(dir)).c_str());
}

}  // namespace
