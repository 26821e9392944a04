/*
 * Checks how a frame number is worked into an output file name, then writes a short mono WAV to
 * the temporary folder and has the sox command judge its header.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cyc_host_outputs.h"

namespace {

// Frame numbers are padded to five digits but never cut, so 123456 keeps all six. Only the last
// extension moves behind the number, and .png is supplied when there is none.
TEST(NumberedPath, Table) {
  struct Case {
    const char* path;
    long frame;
    const char* name;
  } cases[] = {
      {"out.png", 10, "out_00010.png"},
      {"out", 0, "out_00000.png"},
      {"shots.v2/frame", 7, "shots.v2/frame_00007.png"},  // a dot in a folder name is no extension
      {"a/b.c.png", 123456, "a/b.c_123456.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(cyc_numbered_path(c.path, c.frame), c.name);
}

// sox reads the file back: the header must describe exactly the samples that follow.
TEST(Wav, HeaderRewrittenWithTheCountIsReadBySox) {
  const std::string path = std::string(::testing::TempDir()) + "wav_test.wav";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(wav_header(f, 48000, 0));
  std::vector<int16_t> samples(4800);
  // The unsigned subtraction wraps for small i, but the low 16 bits still give the ramp from
  // -15000 to 14700.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 100) * 300 - 15000);
  ASSERT_EQ(std::fwrite(samples.data(), 2, samples.size(), f), samples.size());
  // The file position is at the end here, so wav_header has to return to the start itself.
  ASSERT_TRUE(wav_header(f, 48000, uint32_t(samples.size())));
  std::fclose(f);
  FILE* p = popen(("sox --i '" + path + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("Channels       : 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Sample Rate    : 48000"), std::string::npos) << out;
  EXPECT_NE(out.find("4800 samples"), std::string::npos) << out;
  EXPECT_NE(out.find("16-bit"), std::string::npos) << out;
  std::remove(path.c_str());
}

}  // namespace
