// The per-frame hashes, the sound and the last picture of whole runs, against digests taken
// from a known-good build: a change meant to leave the machine as it is (a faster path, say)
// must leave these files byte for byte the same. sha256sum is the oracle. The stand-in runs
// both translated and interpreted, to the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct digest_case {
  const char* name;
  const char* program;  // in the build tree
  const char* image;
  const char* args;
  const char* hashes;  // SHA-256 of the --hash-out, --wav-out and --screenshot files
  const char* sound;
  const char* picture;
};

std::string run_output(const std::string& command, int* status) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string sha256(const std::string& path) {
  int status = -1;
  const std::string out = run_output("sha256sum '" + path + "'", &status);
  return status == 0 ? out.substr(0, 64) : "sha256sum failed: " + out;
}

class OutputDigests : public ::testing::TestWithParam<digest_case> {};

TEST_P(OutputDigests, SameFilesAsTheKnownGoodBuild) {
  const digest_case& c = GetParam();
#ifndef CYC_GRAVENHALL_IS_STANDIN
  if (std::string(c.program) == "gravenhall")
    GTEST_SKIP() << "gravenhall is built from another image than the stand-in";
#endif
  const std::string program = std::string(CYC_BINARY_DIR) + "/" + c.program;
  struct stat st;
  ASSERT_EQ(stat(program.c_str(), &st), 0) << "program not built: " << program;
  ASSERT_EQ(stat(c.image, &st), 0) << "cartridge missing: " << c.image;
  char dir_template[] = "/tmp/cyc_digests_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string hashes = dir + "/run.hash", sound = dir + "/run.wav", picture = dir + "/run.png";
  int status = -1;
  const std::string out = run_output("'" + program + "' '" + c.image + "' " + c.args + " --hash-out '" + hashes +
                                         "' --wav-out '" + sound + "' --screenshot '" + picture + "' 2>&1",
                                     &status);
  EXPECT_NE(status, -1) << out;
  EXPECT_EQ(sha256(hashes), c.hashes) << out;
  EXPECT_EQ(sha256(sound), c.sound);
  EXPECT_EQ(sha256(picture), c.picture);
  for (const std::string& f : {hashes, sound, picture}) std::remove(f.c_str());
  rmdir(dir.c_str());
}

constexpr const char* kStandInHashes = "02a1a41f54302e95a1128ac6f6acaaa07c87871125e677d9693421d2e28007d4";
constexpr const char* kStandInSound = "8dcde9fdbd5b56fa10063ec52c96968fe1733599a9532fd475acfc98c7fca51a";
constexpr const char* kStandInPicture = "74cbb7cb1056a50209481554760ecb8b3f5202b44b0c77b6bc0855bc5288eb53";

INSTANTIATE_TEST_SUITE_P(
    Runs, OutputDigests,
    ::testing::Values(digest_case{"standin_translated", "gravenhall", CYC_STANDIN_NES, "--frames 600", kStandInHashes,
                                  kStandInSound, kStandInPicture},
                      digest_case{"standin_interpreted", "cyc_interp", CYC_STANDIN_NES, "--frames 600", kStandInHashes,
                                  kStandInSound, kStandInPicture},
                      // The whole test suite driven through its menu. All three moved when a $4015
                      // read began to set the internal bus: the hash lines hold that bus, "Internal
                      // Data Bus" now passes (its passing path runs a cycle shorter) and the last
                      // picture reads 141 / 141.
                      digest_case{"accuracycoin", "cyc_interp", CYC_TESTROMS "/AccuracyCoin/AccuracyCoin.nes",
                                  "--acccoin", "8fa00d8b1cc181ab181dee6f40648298ff4055a6b382955926c1d5d69761453d",
                                  "1116b61a13e6a76f788e398e6ef79904e60f641767cc50eca96a866dab016250",
                                  "8bb1496062c20e44eab9c5003edd8b6ab30ac6dc2c4bb95933e983c90607b683"}),
    [](const ::testing::TestParamInfo<digest_case>& info) { return std::string(info.param.name); });

}  // namespace
