// The artwork gallery's scan on real folders: order by rank then bytes, what is left out (links,
// folders, other types, files over 32 MiB), the key rule, and the pixel budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/pages/lng_mods.h"

namespace {

namespace fs = std::filesystem;

// Checks which pictures the launcher shows for a game key and in what order. The scan tests build
// real folders in a scratch directory and compare the file names that come back, which names()
// strips of their random directory. The rank and budget tests call their functions directly, with
// no files.
std::vector<std::string> names(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(fs::path(p).filename().string());
  return out;
}

TEST(ArtworkScan, OrdersByRankThenBytes) {
  testutil::ScratchDir dir;
  fs::create_directories(dir.file("SLUS-01234"));
  // Ranks are front 0, back 1, disc 2 and 3 for the rest, so alpha.png and zeta.jpeg tie and fall
  // back to byte order. "Back.PNG" shows that case matters neither in the word nor in the
  // extension.
  for (const char* n : {"Back.PNG", "front.jpg", "disc.tga", "zeta.jpeg", "alpha.png"})
    testutil::write_file(dir.file(std::string("SLUS-01234/") + n), "x");
  EXPECT_EQ(names(launcher_artwork::scan(dir.path(), "SLUS-01234")),
            (std::vector<std::string>{"front.jpg", "Back.PNG", "disc.tga", "alpha.png", "zeta.jpeg"}));
}

TEST(ArtworkScan, LeavesOutLinksFoldersOtherTypesAndLargeFiles) {
  testutil::ScratchDir dir;
  const std::string key = dir.file("K");
  // A folder with a picture's name, so the extension alone would let it in.
  fs::create_directories(key + "/x.png");
  testutil::write_file(key + "/kept.png", "x");
  testutil::write_file(key + "/anim.gif", "GIF89a");
  testutil::write_file(dir.file("outside.png"), "x");
  fs::create_symlink(dir.file("outside.png"), key + "/link.png");
  // 40 MiB without writing it.
  int fd = ::open((key + "/huge.png").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate sets a size of 41943040 bytes without writing any data; the limit is 33554432.
  ASSERT_EQ(::ftruncate(fd, 40 << 20), 0);
  ::close(fd);
  // Exactly the limit is kept.
  fd = ::open((key + "/limit.jpg").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 33554432), 0);
  ::close(fd);
  EXPECT_EQ(names(launcher_artwork::scan(dir.path(), "K")), (std::vector<std::string>{"kept.png", "limit.jpg"}));
}

TEST(ArtworkScan, RefusesKeysOutsideTheRule) {
  testutil::ScratchDir dir;
  // 64 characters is the longest key accepted, 65 the first one refused.
  const std::string long_key(65, 'a'), max_key(64, 'a');
  for (const std::string& k : {std::string("a b"), std::string("a.b"), max_key, long_key, std::string("a/b"),
                               std::string("."), std::string(".."), std::string(".hidden"), std::string("")}) {
    // The empty key gets a folder named "e", since "sub/" plus nothing is just sub.
    fs::create_directories(dir.file("sub/" + (k.empty() ? std::string("e") : k)));
  }
  testutil::write_file(dir.file("front.png"), "x");  // what ".." or "." would reach
  testutil::write_file(dir.file("sub/a.b/front.png"), "x");
  testutil::write_file(dir.file("sub/" + max_key + "/front.png"), "x");
  struct Case {
    std::string key;
    size_t found;
  } cases[] = {{"a.b", 1}, {max_key, 1}, {long_key, 0},  {"a b", 0}, {"a/b", 0},
               {".", 0},   {"..", 0},    {".hidden", 0}, {"", 0},    {"gone", 0}};
  // The scan starts in sub, so a ".." that got through would find the front.png one level up.
  // "gone" is a well-formed key without a folder and gives an empty list as well.
  for (const Case& c : cases) EXPECT_EQ(launcher_artwork::scan(dir.file("sub"), c.key).size(), c.found) << c.key;
}

TEST(ArtworkRank, FrontBeforeBackBeforeDiscAnywhereInTheName) {
  // With several words in a name the lowest rank wins: "back-front" is 0 and "discback" is 1. Only
  // the part after the last slash counts, so "/front/x.png" is 3.
  struct Case {
    const char* path;
    int rank;
  } cases[] = {{"/a/FRONT.png", 0}, {"/a/back-front.png", 0}, {"/a/Backside.jpg", 1},
               {"/a/disc.tga", 2},  {"/front/x.png", 3},      {"/a/", 3},
               {"x.discback", 1},   {"plain.png", 3}};
  for (const Case& c : cases) EXPECT_EQ(launcher_artwork::rank(c.path), c.rank) << c.path;
}

// Each 4096 x 4096 picture has 16777216 pixels, and two of them fill the budget of 33554432
// exactly, so even a 1 x 1 picture is too much. In the second list 4096 x 4097 would go over by
// 4096 pixels; it is skipped without using any budget, and the third picture still fits.
TEST(ArtworkBudget, TwoLargestPicturesFitAndThenNothingMore) {
  EXPECT_EQ(launcher_artwork_fit({{4096, 4096}, {4096, 4096}, {1, 1}}), (std::vector<bool>{true, true, false}));
  // A picture over the budget is left out; a later, smaller one may still fit.
  EXPECT_EQ(launcher_artwork_fit({{4096, 4096}, {4096, 4097}, {4096, 4096}}), (std::vector<bool>{true, false, true}));
}

}  // namespace
