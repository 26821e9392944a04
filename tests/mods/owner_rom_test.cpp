// Owner-ROM checks against images that Python writes (tests/mods/tools/owner_rom_fixtures.py),
// with the expected digests from hashlib: every header and byte-order form of one payload
// verifies, every broken form gives its exact status; the cache and its invalidation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "mods_fixture.h"

namespace {

using namespace NESZeltra;
using modtest::CatalogBuilder;

// As a macro of string literal, the dash joins the texts around it at compile time, so each
// expected status is one literal that EXPECT_EQ compares byte for byte.
#define DASH "\xe2\x80\x94"

class OwnerRom : public testing::Test {
 protected:
  // Runs before each test on that test's own fixture object, so a test may overwrite or re-date
  // the images without disturbing the next one.
  void SetUp() override {
    const std::string text = testutil::run_capture(
        "python3 '" CYC_TEST_SOURCE_DIR "/mods/tools/owner_rom_fixtures.py' '" + dir_.path() + "'");
    std::istringstream in(text);
    // The script prints pairs of name and digest parted by white space. A name without a digest
    // ends the loop and is dropped, and a repeated name keeps its last digest.
    for (std::string name, digest; in >> name >> digest;) sha1_[name] = digest;
    // A fatal failure here makes gtest skip the test body, so rom() does not go on to throw from
    // sha1_.at() on a name that was not printed.
    ASSERT_EQ(sha1_.size(), 3u) << "python3 did not write the fixtures";
  }

  // Builds the ROM entry that the tests share. The format decides how a file is read, size is the
  // length after normalizing, and digest is a name in sha1_, not the digest itself; at() throws on
  // an unknown name.
  ExternalRom rom(const std::string& format, int64_t size, const std::string& digest) {
    ExternalRom r;
    r.feature = "f";
    r.id = "owner";
    r.label = "Owner";
    r.format = format;
    r.identity = "Other Game (USA)";
    r.size = size;
    // The digest that should match stands second, so a file verifies only if the check goes on
    // past the first entry of the list.
    r.normalized_sha1 = {"0000000000000000000000000000000000000000", sha1_.at(digest)};
    return r;
  }

  // Stores the path in the selection and runs the check. The selection keeps that path after the
  // call. The check is forced unless a caller says otherwise, so rows with the same package, ROM
  // id and digests cannot answer for one another out of the cache.
  CheckResult check(CatalogBuilder& c, const ExternalRom& r, const std::string& file, bool force = true) {
    Package& p = c.package("pkg");
    // The key must equal the id that rom() sets. An empty name is stored as an empty path, because
    // dir_.file("") would name something inside the scratch folder instead of "nothing chosen".
    c.rt.selection["pkg"].paths["owner"] = file.empty() ? "" : dir_.file(file);
    return verify_external_rom(c.rt, p, r, force);
  }

  testutil::ScratchDir dir_;
  std::map<std::string, std::string> sha1_;
};

TEST_F(OwnerRom, EveryFormOfOnePayloadVerifies) {
  CatalogBuilder c;
  // Both sizes count the payload without a header, so the iNES and NES 2.0 files are longer on
  // disk than 24576 bytes and still match. 4098 is 1024 words of four bytes and two bytes more, so
  // the byte-order forms also cover a tail shorter than a word. The raw entry uses the same "nes"
  // digest, as a headerless file is already the payload.
  const ExternalRom nes = rom("nes", 24576, "nes"), n64 = rom("n64", 4098, "n64"), raw = rom("raw", 24576, "nes");
  const struct {
    const ExternalRom* rom;
    const char* file;
  } rows[] = {{&nes, "headerless.nes"}, {&nes, "ines.nes"},  {&nes, "nes2.nes"}, {&raw, "headerless.nes"},
              {&n64, "image.z64"},      {&n64, "image.v64"}, {&n64, "image.n64"}};
  for (const auto& r : rows) {
    const CheckResult result = check(c, *r.rom, r.file);
    EXPECT_TRUE(result.verified) << r.file << ": " << result.status;
    EXPECT_EQ(result.status, "Verified " DASH " Other Game (USA)") << r.file;
  }
}

// Each row expects the first test that fails, so the table also fixes the order of the checks. For
// example, ines.nes verifies as "nes" but has the wrong size as "raw", where its header counts as
// content.
TEST_F(OwnerRom, BrokenFormsGiveTheirStatus) {
  CatalogBuilder c;
  const ExternalRom nes = rom("nes", 24576, "nes"), n64 = rom("n64", 4098, "n64"), raw = rom("raw", 24576, "nes"),
                    tiny = rom("n64", 3, "tiny");
  ExternalRom optional = nes;
  // Only the text for an empty path is compared for this entry; it differs from the required one
  // in nothing else.
  optional.required = false;
  const struct {
    const ExternalRom* rom;
    const char* file;
    const char* status;
  } rows[] = {
      {&nes, "", "Not selected " DASH " required before enabling"},
      {&optional, "", "Not selected " DASH " optional"},
      {&nes, "missing.nes", "Cannot read selected file"},
      {&nes, ".", "Cannot read selected file"},
      {&nes, "trainer.nes", "Trainer-bearing NES ROMs are unsupported"},
      {&nes, "exponent-low.nes", "NES 2.0 exponent-sized ROMs are unsupported"},
      {&nes, "exponent-high.nes", "NES 2.0 exponent-sized ROMs are unsupported"},
      {&nes, "prg-257.nes", "Wrong normalized NES size " DASH " expected 24576 bytes"},
      {&nes, "headerless-short.nes", "Wrong normalized NES size " DASH " expected 24576 bytes"},
      {&nes, "appended.nes", "Malformed or truncated NES ROM image"},
      {&nes, "truncated.nes", "Malformed or truncated NES ROM image"},
      {&nes, "flipped.nes", "Checksum mismatch " DASH " unsupported ROM revision"},
      {&raw, "ines.nes", "Wrong size " DASH " expected 24576 bytes"},
      {&n64, "long.z64", "Wrong size " DASH " expected 4098 bytes"},
      {&n64, "unknown.z64", "Unrecognized N64 ROM byte order"},
      {&tiny, "tiny.n64", "Cannot read selected file"},
  };
  for (const auto& r : rows) {
    const CheckResult result = check(c, *r.rom, r.file);
    EXPECT_FALSE(result.verified) << r.file;
    EXPECT_EQ(result.status, r.status) << r.file;
  }
  ExternalRom none = raw;
  // With no accepted digest nothing can match: the file has the right size and content and still
  // ends as a checksum mismatch.
  none.normalized_sha1.clear();
  EXPECT_EQ(check(c, none, "headerless.nes").status, "Checksum mismatch " DASH " unsupported ROM revision");
}

// Sets access and write time alike, down to the nanosecond. A failed ASSERT leaves only this
// helper, so the calling test would run on with the failure recorded.
void set_mtime(const std::string& path, const timespec& t) {
  const timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The steps build on each other: each check reads or replaces the cache entry left by the one
// before, so their order cannot be changed.
TEST_F(OwnerRom, CacheHoldsUntilTheFileChanges) {
  CatalogBuilder c;
  const ExternalRom raw = rom("raw", 24576, "nes");
  const std::string path = dir_.file("headerless.nes");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_TRUE(check(c, raw, "headerless.nes", false).verified);
  // Other bytes of the same size under the old write time: the unforced check trusts the cache.
  const std::vector<unsigned char> original = testutil::read_file(path);
  // The length stays 24576, so after the write time is put back neither size nor time tells this
  // file from the first one.
  testutil::write_file(path, std::string(24576, 'x'));
  set_mtime(path, st.st_mtim);
  EXPECT_TRUE(check(c, raw, "headerless.nes", false).verified);
  EXPECT_FALSE(check(c, raw, "headerless.nes", true).verified);  // forced: read again
  // The original bytes back, still the old write time: the cached mismatch stands until touched.
  testutil::write_file(path, original.data(), original.size());
  set_mtime(path, st.st_mtim);
  EXPECT_FALSE(check(c, raw, "headerless.nes", false).verified);
  timespec later = st.st_mtim;
  // A step of whole seconds shows up even on a file system that keeps coarse time stamps.
  later.tv_sec += 10;
  set_mtime(path, later);
  EXPECT_TRUE(check(c, raw, "headerless.nes", false).verified);
  // A failed check is cached too, under a key without the feature.
  ASSERT_EQ(c.rt.resource_cache.size(), 1u);
  EXPECT_EQ(c.rt.resource_cache.begin()->first,
            "pkg:1.0:owner:0000000000000000000000000000000000000000:" + sha1_.at("nes"));
}

TEST_F(OwnerRom, MissingFilesList) {
  CatalogBuilder c;
  Package& p = c.package("pkg");
  for (const char* f : {"one", "two", "three"}) c.feature("pkg", f);
  // All three start as copies of one ROM; b and opt get ids of their own because chosen paths are
  // stored by id within the package.
  ExternalRom a = rom("raw", 24576, "nes"), b = a, opt = a;
  a.feature = "one";
  b.feature = "three";
  b.id = "second";
  opt.feature = "two";
  opt.id = "optional";
  opt.required = false;
  p.external_roms = {a, b, opt};
  char buffer[16] = "junk";
  // The result counts required ROMs without a usable file, and the buffer lists their features.
  // "two" has no file either, but its ROM is optional and stays out of both.
  EXPECT_EQ(nes_mod_runtime_missing_files_c("pkg", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "one,three");
  char small[9] = "junk";  // "one,three" needs 10 bytes
  EXPECT_EQ(nes_mod_runtime_missing_files_c("pkg", small, sizeof small), 2);
  // A list that does not fit is not cut to "one,thre": the buffer becomes empty while the count
  // stays 2.
  EXPECT_STREQ(small, "");
  // Without a buffer the call still counts.
  EXPECT_EQ(nes_mod_runtime_missing_files_c("pkg", nullptr, 0), 2);
  c.rt.selection["pkg"].paths["owner"] = dir_.file("headerless.nes");
  EXPECT_EQ(nes_mod_runtime_missing_files_c("pkg", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "three");
  EXPECT_EQ(nes_mod_runtime_missing_files_c("absent", buffer, sizeof buffer), 0);
  // Nothing committed yet: no path is handed out even for a verified file.
  EXPECT_EQ(nes_mod_external_rom_path("pkg", "one", "owner"), nullptr);
}

// Follows one chosen file from the plan through the snapshot to the two path getters, then breaks
// the choice, the feature and the package in turn.
TEST_F(OwnerRom, CommittedAndOnlinePaths) {
  ASSERT_EQ(nes_mod_register_activation_plugin("test.o.plugin", modtest::nop_plugin), 1);
  CatalogBuilder c;
  c.feature("pkg", "f").plugins = {{"test.o.plugin", "", ""}};
  c.package("pkg").external_roms = {rom("raw", 24576, "nes")};
  c.enable("pkg", "f");
  c.rt.selection["pkg"].paths["owner"] = dir_.file("headerless.nes");
  // The plan is made once and reused below, so the later snapshots meet a runtime that has moved
  // on from it.
  Validation plan = validate(c.rt);
  ASSERT_TRUE(plan.ok);
  std::string error;
  ASSERT_TRUE(snapshot_committed_external_rom_paths(c.rt, plan, error)) << error;
  // Committed paths are keyed by package, feature and ROM id.
  const std::map<std::string, std::string> fixed = {{"pkg:f:owner", dir_.file("headerless.nes")}};
  EXPECT_EQ(c.rt.committed_rom_paths, fixed);
  EXPECT_EQ(nes_mod_external_rom_path("pkg", "f", "owner"), nullptr);  // not committed
  c.rt.committed = true;
  EXPECT_STREQ(nes_mod_external_rom_path("pkg", "f", "owner"), dir_.file("headerless.nes").c_str());
  EXPECT_EQ(nes_mod_external_rom_path("pkg", "f", "other"), nullptr);
  EXPECT_STREQ(nes_mod_netplay_external_rom_path("pkg", "f", "owner"), dir_.file("headerless.nes").c_str());

  // Another file chosen: the snapshot fails with the check's text and keeps the earlier paths.
  c.rt.selection["pkg"].paths["owner"] = dir_.file("flipped.nes");
  EXPECT_FALSE(snapshot_committed_external_rom_paths(c.rt, plan, error));
  // The raw format compares the whole file length, so flipped.nes fails here on its size before
  // its digest matters.
  EXPECT_EQ(error, "Owner: Wrong size " DASH " expected 24576 bytes");
  EXPECT_EQ(c.rt.committed_rom_paths, fixed);
  EXPECT_EQ(nes_mod_netplay_external_rom_path("pkg", "f", "owner"), nullptr);
  // The snapshot wrote to the local error, so this text comes from the netplay getter, which
  // checked the newly chosen file itself instead of handing out the snapshot's path.
  EXPECT_EQ(c.rt.last_error, "Owner: Wrong size " DASH " expected 24576 bytes");
  c.rt.selection["pkg"].features["f"].enabled = false;
  EXPECT_FALSE(snapshot_committed_external_rom_paths(c.rt, plan, error));
  EXPECT_EQ(error, "Committed plugin feature is unavailable.");
  // The feature is still off at this point, so the new text shows that the package is looked up
  // before the feature.
  plan.plugins[0].package_id = "gone";
  EXPECT_FALSE(snapshot_committed_external_rom_paths(c.rt, plan, error));
  EXPECT_EQ(error, "Committed plugin package is unavailable.");
}

}  // namespace
