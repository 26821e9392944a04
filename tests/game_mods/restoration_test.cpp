// The content patch's power-on over the real mod runtime and a cartridge of the game's size
// (128 KiB PRG, 128 KiB CHR ROM) with made-up contents: its CRC-32s from zlib, its patch file in an
// installed package, and translated code marked in a made-up code map, so the data payload's
// refusal of code changes is the real one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/gh_mods.h"
#include "game/gh_patch.h"
#include "host/cyc_mod.h"
#include "host/cyc_session.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "mods/zeltra_launcher_cmod.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/util/scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kPackage[] = "gravenhall.content.prototype-restoration";
constexpr size_t kPrg = 128 * 1024, kSize = gh_patch_payload_size;
constexpr uint32_t kCodeStart = 0x3000, kCodeEnd = 0x3100;  // PRG bytes marked as translated code
const char kSafety[] = "Prototype Restoration failed its cartridge/code safety check.";

uint32_t crc_register(const Bytes& b) { return uint32_t(crc32(0, b.data(), uInt(b.size()))) ^ 0xFFFFFFFFu; }

// IPS records: {offset in the iNES file, bytes} or a run {offset, count, fill}.
struct Record {
  uint32_t offset;
  Bytes bytes;
  uint16_t run = 0;
  uint8_t fill = 0;
};

Bytes ips(const std::vector<Record>& records, const std::string& tail = "EOF") {
  Bytes out = {'P', 'A', 'T', 'C', 'H'};
  for (const Record& r : records) {
    out.insert(out.end(), {uint8_t(r.offset >> 16), uint8_t(r.offset >> 8), uint8_t(r.offset)});
    const size_t n = r.run ? 0 : r.bytes.size();
    out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
    if (r.run)
      out.insert(out.end(), {uint8_t(r.run >> 8), uint8_t(r.run), r.fill});
    else
      out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// What the records make of the payload, written independently of the reader.
Bytes patched(Bytes payload, const std::vector<Record>& records) {
  for (const Record& r : records) {
    if (r.offset < 16) continue;
    for (size_t i = 0; i < (r.run ? r.run : r.bytes.size()); ++i)
      payload.at(r.offset - 16 + i) = r.run ? r.fill : r.bytes[i];
  }
  return payload;
}

Bytes live_payload() {
  Bytes b(kSize);
  EXPECT_EQ(cyc_mod_copy_cart_payload(b.data(), b.size()), kSize);
  return b;
}

class Restoration : public ::testing::Test {
 protected:
  void SetUp() override {
    // MMC1, 8 x 16 KiB PRG, 16 x 8 KiB CHR ROM; contents from a fixed LCG.
    image_ = {'N', 'E', 'S', 0x1A, 8, 16, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t x = 12345;
    for (size_t i = 0; i < kSize; ++i) {
      x = x * 1103515245u + 12345u;
      image_.push_back(uint8_t(x >> 16));
    }
    // The catalog targets the image the generic host was given: its own CRC-32 after the header.
    const std::string image_path = scratch_.file("restore.nes");
    ASSERT_TRUE(testutil::write_file(image_path, std::string(image_.begin(), image_.end())));
    cyc_session_mods_image(image_path.c_str());
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc32(0, image_.data() + 16, uInt(image_.size() - 16)));
    const std::string crc = hex;
    folder_ = scratch_.file("mods") + "/packages/" + kPackage + "/1";
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(testutil::write_file(folder_ + "/manifest.toml",
                                     std::string("format_version = 1\nid = \"") + kPackage +
                                         "\"\nversion = \"1\"\nname = \"Prototype Restoration\"\n\n[[target]]\n"
                                         "game_id = \"gravenhall-usa\"\nrom_crc32 = \"" +
                                         crc +
                                         "\"\n\n[[feature]]\n"
                                         "id = \"restoration\"\nname = \"Restoration\"\ndefault_enabled = true\n\n"
                                         "[[plugin]]\nfeature = \"restoration\"\n"
                                         "id = \"gravenhall.prototype-restoration\"\n"));
    ASSERT_EQ(cyc_load_ines(image_.data(), image_.size()), 1);
    cyc_power_on(0);
    original_ = live_payload();
    ASSERT_EQ(original_, Bytes(image_.begin() + 16, image_.end()));
    for (uint32_t p = kCodeStart; p < kCodeEnd; ++p) code_[p >> 3] |= uint8_t(1u << (p & 7));
    tables_.code_bytes = code_;
    cyc_native_active = &tables_;
    char message[600] = "";
    ASSERT_TRUE(cyc_session_mods_init(scratch_.file("mods").c_str(), message, sizeof message)) << message;
    ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
    ASSERT_TRUE(gh_mods_restoration_requested());
  }
  void TearDown() override {
    cyc_native_active = nullptr;
    gh_mods_reset();
  }
  void install(const Bytes& patch) {
    ASSERT_TRUE(testutil::write_file(folder_ + "/restoration.ips", patch.data(), patch.size()));
  }

  testutil::ScratchDir scratch_;
  std::string folder_;
  Bytes image_, original_;
  uint8_t code_[16384] = {};
  cyc_native_tables tables_{};
};

// Data bytes of the program, a run in the character data, and the header record that is skipped.
const std::vector<Record> kGood = {
    {7, Bytes(9, 0)},
    {16 + 0x2000, {0xDE, 0xAD, 0xBE, 0xEF}},
    {16 + kPrg + 0x1000, {}, 32, 0x5A},
    {16 + kSize - 2, {0x11, 0x22}},
};

TEST_F(Restoration, AGoodPatchRestoresTheCartridgeOnce) {
  const Bytes restored = patched(original_, kGood);
  install(ips(kGood));
  EXPECT_EQ(gh_restoration_power_on(crc_register(original_), crc_register(restored), true), nullptr);
  EXPECT_TRUE(live_payload() == restored);
  // Already restored: nothing more to apply, and the patch file is not needed any more.
  std::filesystem::remove(folder_ + "/restoration.ips");
  EXPECT_EQ(gh_restoration_power_on(crc_register(original_), crc_register(restored), true), nullptr);
  EXPECT_TRUE(live_payload() == restored);
}

TEST_F(Restoration, EveryUnsafeCaseLeavesTheCartridgeAlone) {
  const Bytes restored = patched(original_, kGood);
  const std::vector<Record> touches_code = {{16 + 0x2000, {1}}, {16 + kCodeStart + 0x80, {0xEA}}};
  const Bytes code_result = patched(original_, touches_code);
  struct Case {
    const char* what;
    Bytes patch;
    uint32_t unpatched, restored;
    bool known;
  } cases[] = {
      {"a record touching translated code", ips(touches_code), crc_register(original_), crc_register(code_result),
       true},
      {"an unknown cartridge", ips(kGood), crc_register(original_) ^ 1, crc_register(restored), true},
      {"a wrong result", ips(kGood), crc_register(original_), crc_register(restored) ^ 1, true},
      {"bytes after EOF", ips(kGood, "EOFx"), crc_register(original_), crc_register(restored), true},
      {"a record past the character data", ips({{16 + kSize - 1, {1, 2}}}), crc_register(original_),
       crc_register(restored), true},
      {"no known images in this build", ips(kGood), 0, 0, false},
  };
  for (const Case& c : cases) {
    install(c.patch);
    const char* failure = gh_restoration_power_on(c.unpatched, c.restored, c.known);
    ASSERT_NE(failure, nullptr) << c.what;
    EXPECT_STREQ(failure, kSafety) << c.what;
    EXPECT_TRUE(live_payload() == original_) << c.what;
  }
}

TEST_F(Restoration, AMissingPatchFileSaysWhy) {
  auto run = [this] {
    ::testing::internal::CaptureStderr();
    const char* failure = gh_restoration_power_on(crc_register(original_), 1, true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(failure, "Prototype Restoration's patch file is missing from its package.");
    EXPECT_TRUE(live_payload() == original_);
    return err;
  };
  // The runtime's own reason, else a plain one when the runtime gives none (here: the package is
  // not in the plan, so the runtime is not asked to read its files at all).
  EXPECT_EQ(run(),
            std::string("[Gravenhall mods] ") + kPackage + ": Package file is missing or is a link: restoration.ips\n");
  const ZeltraLauncherCModProvider* p = cyc_session_mods_provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->feature_enable(p->user_data, kPackage, "restoration", 0), 1);
  char message[600] = "";
  ASSERT_TRUE(cyc_session_mods_start("", 0, message, sizeof message)) << message;
  EXPECT_EQ(run(), "[Gravenhall mods] restoration.ips is not installed\n");
}

TEST_F(Restoration, ThisBuildsPowerOnRefusesWithoutKnownImages) {
  uint32_t unpatched = 0, restored = 0;
  if (gh_restoration_crcs(&unpatched, &restored))
    GTEST_SKIP() << "this build names the restoration's images; its own cartridge is its test";
  install(ips(kGood));
  EXPECT_EXIT(gh_mods_power_on(), ::testing::ExitedWithCode(1),
              "\\[Gravenhall mods\\] Prototype Restoration failed its cartridge/code safety check\\.\n");
}

}  // namespace
