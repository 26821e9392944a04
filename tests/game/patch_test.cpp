// The content patch: IPS files and their CRC-32s made by Python (zlib), the records a patch may
// hold, the gate between the two known images, and agreement with util's general IPS applier.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/gh_patch.h"
#include "util/rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so a missing output shows up
// later as a failed comparison.
Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ContentPatch : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and leaves its results in static members that
  // the tests share. Tests patch a copy of payload_, since a change to the original would reach
  // the tests after them.
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the six X characters, so the template has to be a
    // writable array.
    char tmpl[] = "/tmp/gh_patch_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string cmd = "python3 " CYC_TEST_SOURCE_DIR "/game/ips_cases.py " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Bytes text = slurp(dir_ + "/cases.txt");
    std::istringstream in(std::string(text.begin(), text.end()));
    // Rows come in two shapes: the word crc, a name and a hex value, or a case name and its
    // verdict. The loop reads two words, and only a crc row has a third to read.
    for (std::string a, b, c; in >> a >> b;) {
      if (a == "crc") {
        in >> c;
        crcs_[b] = uint32_t(std::stoul(c, nullptr, 16));
      } else {
        cases_[a] = b == "good";
      }
    }
    payload_ = slurp(dir_ + "/payload.bin");
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  static Bytes ips(const std::string& name) { return slurp(dir_ + "/" + name + ".ips"); }
  static Bytes out(const std::string& name) { return slurp(dir_ + "/" + name + ".out"); }

  static std::string dir_;
  static std::map<std::string, bool> cases_;
  static std::map<std::string, uint32_t> crcs_;
  static Bytes payload_;
};
std::string ContentPatch::dir_;
std::map<std::string, bool> ContentPatch::cases_;
std::map<std::string, uint32_t> ContentPatch::crcs_;
Bytes ContentPatch::payload_;

TEST_F(ContentPatch, CrcIsZlibsWithoutTheFinalInversion) {
  ASSERT_EQ(payload_.size(), gh_patch_payload_size);
  EXPECT_EQ(gh_patch_crc(payload_.data(), payload_.size()), crcs_.at("payload"));
  for (const auto& [name, good] : cases_) {
    if (!good) continue;
    const Bytes o = out(name);
    EXPECT_EQ(gh_patch_crc(o.data(), o.size()), crcs_.at(name)) << name;
  }
}

TEST_F(ContentPatch, RecordsAreAppliedOrRefusedWhole) {
  // Without a floor on the count, an empty cases.txt would let the loop below pass with nothing
  // tested.
  ASSERT_GE(cases_.size(), 15u);
  for (const auto& [name, good] : cases_) {
    Bytes work = payload_;
    const Bytes patch = ips(name);
    EXPECT_EQ(gh_ips_apply(work.data(), patch.data(), patch.size()), good) << name;
    // A refused patch must leave the buffer byte for byte as it was, even if records before the
    // bad one could have been applied.
    EXPECT_TRUE(work == (good ? out(name) : payload_)) << name;
  }
}

TEST_F(ContentPatch, GoodPatchesAgreeWithTheGeneralApplier) {
  // The general applier is given a whole iNES image, so the payload gets a 16-byte header: 8 PRG
  // banks of 16 KiB and 16 CHR banks of 8 KiB.
  Bytes image(16, 0);
  image[0] = 'N', image[1] = 'E', image[2] = 'S', image[3] = 0x1A, image[4] = 8, image[5] = 16;
  image.insert(image.end(), payload_.begin(), payload_.end());
  for (const auto& [name, good] : cases_) {
    if (!good) continue;
    const Bytes patch = ips(name);
    uint8_t* result = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ips_apply(image.data(), image.size(), patch.data(), patch.size(), &result, &length)) << name;
    ASSERT_EQ(length, image.size()) << name;
    Bytes mine = payload_;
    ASSERT_TRUE(gh_ips_apply(mine.data(), patch.data(), patch.size()));
    // Both appliers get the same patch bytes; skipping the header in result lines it up with the
    // bare payload.
    EXPECT_TRUE(std::equal(mine.begin(), mine.end(), result + 16)) << name;
    std::free(result);
  }
}

TEST_F(ContentPatch, GateAcceptsOnlyTheKnownImages) {
  const Bytes patch = ips("records");
  const uint32_t unpatched = crcs_.at("payload"), restored = crcs_.at("records");
  Bytes work = payload_;
  EXPECT_EQ(gh_restoration_gate(work.data(), patch.data(), patch.size(), unpatched, restored, true),
            gh_restore::patched);
  EXPECT_TRUE(work == out("records"));
  // Patched already: nothing to apply, whatever the patch file holds.
  const Bytes junk = ips("no_patch");
  EXPECT_EQ(gh_restoration_gate(work.data(), junk.data(), junk.size(), unpatched, restored, true),
            gh_restore::already_restored);
  EXPECT_TRUE(work == out("records"));

  // Each row departs from the accepted call above in one respect. The last has the right patch and
  // CRCs, so only the false flag can refuse it.
  struct Refused {
    const char* what;
    const char* patch;
    uint32_t unpatched, restored;
    bool known;
  } refused[] = {
      {"unknown cartridge", "records", unpatched ^ 1, restored, true},
      {"malformed patch", "after_eof", unpatched, restored, true},
      {"wrong result", "last_byte", unpatched, restored, true},
      {"no build constants", "records", unpatched, restored, false},
  };
  for (const Refused& r : refused) {
    Bytes w = payload_;
    const Bytes p = ips(r.patch);
    EXPECT_EQ(gh_restoration_gate(w.data(), p.data(), p.size(), r.unpatched, r.restored, r.known), gh_restore::unsafe)
        << r.what;
    EXPECT_TRUE(w == payload_) << r.what;
  }
}

}  // namespace
