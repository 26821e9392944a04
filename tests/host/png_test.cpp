/*
 * Feeds generated pictures to the PNG writer and has a Python script decode the files, comparing
 * size, pixels and the layout of the stored blocks with values worked out here. The same pixel
 * array goes to the writer and to the expected RGB bytes, so neither side depends on the writer's
 * own idea of the picture. The remaining tests pass refused sizes, unwritable targets and injected
 * write faults, and check the return codes and that an earlier file survives unchanged. The fault
 * hook stays set until it is cleared, so it surrounds just the one write that must fail.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/zp_png.h"
#include "util/atomic_file_seam.h"

namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::pair<int, int>> blocks;  // final flag, length
  std::vector<uint8_t> rgb;
};

std::string temp_path(const std::string& name) { return std::string(::testing::TempDir()) + "png_test_" + name; }

// Python's zlib is the oracle: it checks every CRC and the Adler-32 and inflates the stream.
Decoded decode_with_python(const std::string& png) {
  // Pixels come back in a side file and the text results over the pipe, so binary data never mixes
  // with the numbers parsed below.
  const std::string rgb_path = png + ".rgb";
  const std::string cmd = "python3 " CYC_TEST_SOURCE_DIR "/host/png_decode.py '" + png + "' '" + rgb_path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  Decoded d;
  if (!p) return d;
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // The pipe is read to its end first, so a non-zero exit status is reported together with what
  // the script printed.
  EXPECT_EQ(pclose(p), 0) << out;
  std::istringstream in(out);
  in >> d.width >> d.height;
  // Width and height come first in the text; the flag and length pairs follow until extraction
  // fails at the end.
  int f, n;
  while (in >> f >> n) d.blocks.emplace_back(f, n);
  std::ifstream rgb(rgb_path, std::ios::binary);
  d.rgb.assign(std::istreambuf_iterator<char>(rgb), {});
  std::remove(rgb_path.c_str());
  return d;
}

std::vector<uint32_t> pattern(int w, int h, int stride) {
  std::vector<uint32_t> px(size_t(stride) * h);
  // Each channel is a different function of x and y, so swapped channels, rows or columns change
  // the result. Values over 255 spill into the next channel up, which the check tolerates because
  // expected_rgb reads the same words: at x = 40, y = 0 the red term is 280 = 0x118 and red reads
  // 0x18.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x)
      px[size_t(y) * stride + x] =
          x < w ? 0xAB000000u | uint32_t(x * 7 + y) << 16 | uint32_t(x ^ y) << 8 | uint32_t(x + 3 * y)
                : 0xDEADBEEFu;  // padding pixels must never show
  return px;
}

// Drops the alpha byte and the pixels between width and stride, and emits red, green, blue. The
// pattern pixel x = 1, y = 0 is 0xAB070101 and gives 07 01 01.
std::vector<uint8_t> expected_rgb(const std::vector<uint32_t>& px, int w, int h, int stride) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[size_t(y) * stride + x];
      rgb.push_back(uint8_t(p >> 16));
      rgb.push_back(uint8_t(p >> 8));
      rgb.push_back(uint8_t(p));
    }
  return rgb;
}

// The stride counts pixels, not bytes. The block lengths add up to height * (1 + 3 * width), one
// filter byte leading each row: wide_stride has 3 * (1 + 15) = 48 bytes, with its four padding
// pixels per row left out.
struct Shape {
  const char* name;
  int width, height, stride;
  std::vector<std::pair<int, int>> blocks;
};

// GoogleTest finds this by argument lookup and prints the name for a failing parameter instead of
// its raw bytes.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class PngShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PngShapes, DecodesToThePixelsInTheExpectedStoredBlocks) {
  const Shape& s = GetParam();
  const auto px = pattern(s.width, s.height, s.stride);
  const std::string path = temp_path(s.name);
  // A failed write ends the test here, since the decoder would have no file to read.
  ASSERT_EQ(zp_png_write_argb(path.c_str(), px.data(), s.width, s.height, s.stride), 0);
  const Decoded d = decode_with_python(path);
  std::remove(path.c_str());
  EXPECT_EQ(d.width, s.width);
  EXPECT_EQ(d.height, s.height);
  EXPECT_EQ(d.blocks, s.blocks);
  EXPECT_EQ(d.rgb, expected_rgb(px, s.width, s.height, s.stride));
}

INSTANTIATE_TEST_SUITE_P(Png, PngShapes,
                         ::testing::Values(
                             // 240 rows of 769 bytes = 184560: two full blocks and the rest.
                             Shape{"frame", 256, 240, 256, {{0, 65535}, {0, 65535}, {1, 53490}}},
                             Shape{"one_pixel", 1, 1, 1, {{1, 4}}},
                             // 15 rows of 4369 bytes is exactly one full block; one row of 65536 bytes needs two.
                             Shape{"exact_block", 1456, 15, 1456, {{1, 65535}}},
                             Shape{"block_plus_one", 21845, 1, 21845, {{0, 65535}, {1, 1}}},
                             Shape{"wide_stride", 5, 3, 9, {{1, 48}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Png, RefusesBadPicturesWithoutWriting) {
  const uint32_t px[4] = {};
  // The array behind px holds four pixels, so the huge sizes must be refused from the numbers
  // alone. The last case has 1431655700 * 3 + 1 = 4294967101 raw bytes, 194 below the 32-bit
  // maximum, and the five header bytes of each 65535-byte block push it over.
  struct Case {
    const uint32_t* pixels;
    int w, h, stride;
  } cases[] = {
      {nullptr, 1, 1, 1},
      {px, 0, 1, 1},
      {px, 1, 0, 1},
      {px, -1, 1, 1},
      {px, 2, 1, 1},
      // Raw data past what one chunk may hold: refused before anything is read or allocated.
      {px, 0x7FFFFFFF, 2, 0x7FFFFFFF},
      {px, 1431655700, 1, 1431655700},  // raw fits, stream with its block headers does not
  };
  const std::string path = temp_path("refused");
  for (const Case& c : cases) {
    std::remove(path.c_str());
    // The stream is new and at position 0, and ftell also counts buffered bytes, so 0 afterwards
    // shows that not even a signature was queued.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zp_png_write_argb_sink(f, c.pixels, c.w, c.h, c.stride), -1) << c.w << "x" << c.h;
    EXPECT_EQ(std::ftell(f), 0) << "nothing written for " << c.w << "x" << c.h;
    std::fclose(f);
  }
  std::remove(path.c_str());
}

TEST(Png, ReportsFilesThatCannotBeWritten) {
  // A valid picture, so the target alone can cause the -1.
  const uint32_t px[1] = {0xFF102030u};
  EXPECT_EQ(zp_png_write_argb("/nonexistent-folder/x.png", px, 1, 1, 1), -1);
  EXPECT_EQ(zp_png_write_argb(nullptr, px, 1, 1, 1), -1);
  // A full device: the short write must come back as a failure.
  EXPECT_EQ(zp_png_write_argb("/dev/full", px, 1, 1, 1), -1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in a folder that start with a prefix (the writer's temporary files sit beside the target).
std::vector<std::string> names_with_prefix(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// The hook receives this object through its user pointer and returns an errno value for the chosen
// step and 0 for the others, which lets them proceed. The object must live as long as the hook is
// set.
struct FailStep {
  zeltra_atomic_step step;
  static int hook(void* user, zeltra_atomic_step step, const char*) {
    return static_cast<FailStep*>(user)->step == step ? 28 /* ENOSPC */ : 0;
  }
};

// A refused picture or a write that fails part-way leaves the previous picture as it was, and
// no temporary file beside it.
TEST(Png, AFailedWriteKeepsThePreviousPicture) {
  const std::string dir = std::string(::testing::TempDir()) + "png_keep_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> tmpl(dir.begin(), dir.end());
  tmpl.push_back('\0');
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string folder = tmpl.data();
  const std::string path = folder + "/shot.png";
  const auto old_px = pattern(4, 3, 4);
  ASSERT_EQ(zp_png_write_argb(path.c_str(), old_px.data(), 4, 3, 4), 0);
  const std::string before = read_file(path);
  // read_file returns an empty string for a file it cannot open; without this check the
  // comparisons below could pass by comparing empty with empty.
  ASSERT_FALSE(before.empty());

  const uint32_t px[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
  EXPECT_EQ(zp_png_write_argb(path.c_str(), px, 0, 1, 1), -1);
  EXPECT_EQ(zp_png_write_argb(path.c_str(), nullptr, 1, 1, 1), -1);
  EXPECT_EQ(zp_png_write_argb(path.c_str(), px, 2, 2, 1), -1);
  EXPECT_EQ(read_file(path), before) << "a refused picture must not touch the file";

  for (zeltra_atomic_step step : {ZELTRA_STEP_WRITE, ZELTRA_STEP_FSYNC, ZELTRA_STEP_RENAME}) {
    SCOPED_TRACE(int(step));
    FailStep fail{step};
    zeltra_atomic_file_set_fault_hook(FailStep::hook, &fail);
    EXPECT_EQ(zp_png_write_argb(path.c_str(), px, 2, 2, 2), -1);
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(read_file(path), before);
    // The final dot in the prefix leaves out shot.png itself and matches just names that extend
    // it.
    EXPECT_EQ(names_with_prefix(folder, "shot.png.").size(), 0u);
  }

  // The next good write replaces it whole.
  ASSERT_EQ(zp_png_write_argb(path.c_str(), px, 2, 2, 2), 0);
  const Decoded d = decode_with_python(path);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.rgb, expected_rgb(std::vector<uint32_t>(px, px + 4), 2, 2, 2));
  EXPECT_EQ(names_with_prefix(folder, "shot.png.").size(), 0u);
  std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(Png, CrcMatchesTheCheckValue) {
  const char* s = "123456789";
  // The function takes and returns the raw running register, so the caller supplies the all-ones
  // start value and the final inversion.
  EXPECT_EQ(zp_png_crc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(s), 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

}  // namespace
