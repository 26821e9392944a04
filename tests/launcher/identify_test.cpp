// Choosing a file and identifying it, against sha256sum / sha1sum / Python's zlib as oracles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "launcher_fixture.h"

using lmtest::Model;

namespace {

// Puts files on disk, passes them to launcher_model_set_rom and checks the verdict, message and
// digests left in the model. The fixture writes one body and has outside tools digest it, so the
// expected values do not come from the launcher's own hashing. Tests put a prefix before that body
// with write(), place sha256 in the game info, and build the model only once the info is complete.
// Verdicts run from 1 for a match, 2 for nothing to check against, 3 for an unsupported dump and 4
// for no match to 5 for an archive and 6 for an unreadable file.
struct Fixture {
  testutil::ScratchDir dir;
  std::vector<unsigned char> body = testutil::pseudo_random_bytes(40960, 7);
  // Members initialise in declaration order, so dir has to stay above this one.
  std::string body_path = dir.file("body.bin");
  // One row of 32 bytes, which decays to the pointer-to-row type that the digest tables here use.
  uint8_t sha256[1][32];
  std::string sha256_hex, sha1_hex, crc_hex;

  Fixture() {
    testutil::write_file(body_path, body.data(), body.size());
    sha256_hex = lmtest::tool_digest("sha256sum", body_path);
    sha1_hex = lmtest::tool_digest("sha1sum", body_path);
    // %08X gives eight upper-case digits with leading zeros; the model's text is compared as a
    // string, so case and padding count.
    crc_hex = testutil::run_capture(
        "python3 -c \"import sys,zlib; print('%08X' % zlib.crc32(open(sys.argv[1],'rb')"
        ".read()))\" '" +
        body_path + "'");
    lmtest::unhex(sha256_hex, sha256[0]);
  }
  std::string write(const std::string& name, const std::vector<unsigned char>& prefix) {
    std::vector<unsigned char> all(prefix);
    all.insert(all.end(), body.begin(), body.end());
    std::string p = dir.file(name);
    testutil::write_file(p, all.data(), all.size());
    return p;
  }
};

// A 16-byte iNES header. Byte 4 declares two 16 KiB program banks, 32768 bytes, while the body has
// 40960; the expected digests still cover the whole body.
std::vector<unsigned char> ines_header() {
  std::vector<unsigned char> h(16, 0);
  h[0] = 'N', h[1] = 'E', h[2] = 'S', h[3] = 0x1A, h[4] = 2;
  return h;
}

TEST(LauncherIdentify, HeadersAreStrippedBeforeHashing) {
  Fixture fx;
  // 32 bytes make 64 hex digits; any other length means sha256sum gave no usable oracle, and the
  // test stops here.
  ASSERT_EQ(fx.sha256_hex.size(), 64u);
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  struct Row {
    const char* name;
    // The same body sits behind 16, 512 or no extra bytes, so all three rows must give identical
    // digests.
    std::vector<unsigned char> prefix;
  } rows[] = {{"ines.nes", ines_header()}, {"copier.nes", std::vector<unsigned char>(512, 0xAA)}, {"bare.nes", {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Model m(&info);
    // The path string is a temporary that dies after this statement, so whatever the model shows
    // later must be its own copy.
    launcher_model_set_rom(m.get(), fx.write(r.name, r.prefix).c_str());
    EXPECT_EQ(m->verification, 1);
    EXPECT_EQ(std::string(m->sha256_hex), fx.sha256_hex);
    EXPECT_EQ(std::string(m->sha1_hex), fx.sha1_hex);
    EXPECT_EQ(std::string(m->crc32_hex), fx.crc_hex);
    EXPECT_EQ(std::string(m->media_file_name), r.name);
    // 40976 bytes are about 0.039 MB, shown as 0.04, and about 0.31 Mbit, shown as 0.
    if (r.prefix.size() == 16) {
      EXPECT_STREQ(m->media_size_text, "0.04 MB (0 Mbit)");
    }
    EXPECT_EQ(m->verification_text[0], 0);
  }
}

TEST(LauncherIdentify, SmallFilesAreHashedWhole) {
  testutil::ScratchDir dir;
  // Starts with the iNES magic but is only 16 bytes long, the unnamed ones being zero. Stripping a
  // header would leave nothing to hash, so the expected digest covers all 16.
  const unsigned char tiny[16] = {'N', 'E', 'S', 0x1A, 1, 2, 3};
  std::string p = dir.file("tiny.nes");
  testutil::write_file(p, tiny, sizeof tiny);
  LauncherGameInfo info = lmtest::blank_info();
  info.platform = "NES";
  Model m(&info);
  launcher_model_set_rom(m.get(), p.c_str());
  EXPECT_EQ(std::string(m->sha256_hex), lmtest::tool_digest("sha256sum", p));
  EXPECT_EQ(m->verification, 2);  // nothing to check against
}

TEST(LauncherIdentify, ArchivesAreNamed) {
  Fixture fx;
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  struct Row {
    // Only the signature is real, the random body follows it, and every row uses the name a.bin;
    // the kind must therefore come from the leading bytes. ZIP has two rows because an archive
    // without entries starts with its end record, 5 6, instead of a file header, 3 4.
    std::vector<unsigned char> magic;
    const char* kind;
  } rows[] = {{{0x50, 0x4B, 3, 4}, "ZIP"},
              {{0x50, 0x4B, 5, 6}, "ZIP"},
              {{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, "7-Zip"},
              {{'R', 'a', 'r', '!', 0x1A, 0x07}, "RAR"},
              {{0x1F, 0x8B}, "gzip"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Model m(&info);
    launcher_model_set_rom(m.get(), fx.write("a.bin", r.magic).c_str());
    EXPECT_EQ(m->verification, 5);
    EXPECT_EQ(std::string(m->verification_text), std::string("This is a ") + r.kind +
                                                     " archive, not a ROM. Extract it first, then select the ROM file "
                                                     "that was inside.");
  }
  // A real archive made by zip: the same verdict.
  std::string zip = fx.dir.file("game.zip");
  // Needs the zip tool on the path; a non-zero exit status ends the test before the model sees a
  // file that may not exist.
  ASSERT_EQ(system(("cd '" + fx.dir.path() + "' && zip -q game.zip body.bin").c_str()), 0);
  Model m(&info);
  launcher_model_set_rom(m.get(), zip.c_str());
  EXPECT_EQ(m->verification, 5);
}

TEST(LauncherIdentify, UnreadableFilesChangeNothingElse) {
  Fixture fx;
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  std::string empty = fx.dir.file("empty.nes");
  testutil::write_file(empty, "");
  struct Row {
    std::string path;
    const char* text;
  } rows[] = {{empty, "This file is empty."},
              {fx.dir.file("missing.nes"), "This file could not be opened. It may have been moved or deleted."},
              {fx.dir.path(), "This file could not be opened. It may have been moved or deleted."}};
  // Three different failures: no bytes, no such path, and a directory. The directory must read
  // like a missing file, not like an empty one.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    Model m(&info);
    // Taken after the model is built, so the byte comparison below shows only what choosing the
    // file did to the settings.
    LauncherSettings before = m->settings;
    launcher_model_set_rom(m.get(), r.path.c_str());
    EXPECT_EQ(m->verification, 6);
    EXPECT_STREQ(m->verification_text, r.text);
    EXPECT_EQ(std::string(m->media_path), r.path);  // kept so the page can show it
    EXPECT_STREQ(m->media_size_text, "--");
    EXPECT_EQ(memcmp(&before, &m->settings, sizeof before), 0);
  }
  // Root can read a file whatever its mode bits say, so removing them proves nothing there.
  if (geteuid() != 0) {
    std::string locked = fx.write("locked.nes", {});
    chmod(locked.c_str(), 0);
    Model m(&info);
    launcher_model_set_rom(m.get(), locked.c_str());
    EXPECT_EQ(m->verification, 6);
  }
}

TEST(LauncherIdentify, WrongFileNamesTheExpectedDigest) {
  Fixture fx;
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  // This note must come out as the last sentence of the message, after the digest.
  info.requirement_note = "Use your own cartridge.";
  Model m(&info);
  std::vector<unsigned char> other = testutil::pseudo_random_bytes(8192, 99);
  std::string p = fx.dir.file("other.nes");
  testutil::write_file(p, other.data(), other.size());
  launcher_model_set_rom(m.get(), p.c_str());
  EXPECT_EQ(m->verification, 4);
  EXPECT_EQ(std::string(m->verification_text),
            "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
            "dump. Gravenhall needs the ROM it was built from (SHA-256 " +
                fx.sha256_hex + "). Use your own cartridge.");
}

// The verdict with a known-dump list: (digests present?, digests pass?, matching dump supported?).
TEST(LauncherIdentify, KnownDumpMatrix) {
  Fixture fx;
  std::string p = fx.write("game.nes", ines_header());
  // 0xEE followed by 31 zero bytes: no file here hashes to it, and it explains the "ee" that ends
  // one expected text below.
  uint8_t wrong[1][32] = {{0xEE}};
  const std::string sha1_upper = [&] {
    // sha1sum prints lower case, so the upper-case copy makes the match depend on ignoring case.
    std::string s = fx.sha1_hex;
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
  }();
  // This dump is recognised by SHA-1 alone and the beta by CRC32 alone, so a single agreeing
  // digest has to be enough.
  LauncherKnownDump match_supported = {"Gravenhall (World)", "", sha1_upper.c_str(), "", 1, nullptr};
  LauncherKnownDump match_unsupported = {"Gravenhall (Beta)", "", "", fx.crc_hex.c_str(), 0, "Betas differ."};
  LauncherKnownDump other_supported = {"Gravenhall (Rev A)", std::string(64, 'a').c_str(), "", "", 1, nullptr};
  std::string other_sha(64, 'a');
  other_supported.sha256 = other_sha.c_str();
  struct Row {
    const char* name;
    // Null stands for a game that names no digest of its own.
    const uint8_t (*sha)[32];
    std::vector<LauncherKnownDump> dumps;
    // A passing digest wins even over an unsupported dump, and a supported dump passes even when
    // the digest fails. An unsupported dump gives 3 only if there is something else to ask for, a
    // digest or a supported dump; otherwise it gives 2.
    int verdict;
    const char* text;
  } rows[] = {
      {"digest passes", fx.sha256, {match_unsupported}, 1, ""},
      {"supported dump, digest fails", wrong, {match_supported}, 1, ""},
      {"unsupported dump, digest fails",
       wrong,
       {match_unsupported},
       3,
       "This is Gravenhall (Beta). Gravenhall needs the ROM it was built from (SHA-256 ee"},
      {"unsupported dump, no digests, another supported",
       nullptr,
       {match_unsupported, other_supported},
       3,
       "This is Gravenhall (Beta). Gravenhall needs Gravenhall (Rev A) (SHA-256 aaaa"},
      {"unsupported dump, nothing else", nullptr, {match_unsupported}, 2, ""},
      {"no match, a supported dump", nullptr, {other_supported}, 4, "This file matches no known dump"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LauncherGameInfo info = lmtest::nes_info(r.sha);
    // Without a digest table the count must be zero too, or it would promise rows behind a null
    // pointer.
    if (!r.sha) info.expected_sha256_count = 0;
    info.known_dumps = r.dumps.data();
    info.known_dump_count = static_cast<int32_t>(r.dumps.size());
    Model m(&info);
    launcher_model_set_rom(m.get(), p.c_str());
    EXPECT_EQ(m->verification, r.verdict);
    // Compares only as many characters as the row gives, which keeps full digests out of the
    // table; rows with an empty text check the verdict alone.
    EXPECT_EQ(std::string(m->verification_text).substr(0, strlen(r.text)), r.text);
  }
  // Repeats the third row's case to check the recorded dump name and that the dump's note follows
  // the requirement sentence.
  LauncherGameInfo info = lmtest::nes_info(wrong);
  LauncherKnownDump dumps[] = {match_unsupported};
  info.known_dumps = dumps;
  info.known_dump_count = 1;
  Model m(&info);
  launcher_model_set_rom(m.get(), p.c_str());
  EXPECT_EQ(std::string(m->matched_dump_name), "Gravenhall (Beta)");
  EXPECT_NE(std::string(m->verification_text).find(". Betas differ."), std::string::npos);
}

TEST(LauncherIdentify, FixedImageAndSubchannelFilesKeepTheMedia) {
  Fixture fx;
  std::string game = fx.write("game.nes", ines_header());
  std::string other = fx.write("other.nes", {});
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  info.rom_fixed = 1;
  Model fixed(&info);
  launcher_model_set_rom(fixed.get(), game.c_str());  // empty path before: differs, so ignored
  EXPECT_EQ(fixed->media_chosen, 0);
  // Sets the path directly, since a fixed image accepts only the path it already holds; choosing
  // that same path then identifies it.
  safe_copy(fixed->media_path, sizeof fixed->media_path, game.c_str());
  launcher_model_set_rom(fixed.get(), game.c_str());
  EXPECT_EQ(fixed->verification, 1);
  launcher_model_set_rom(fixed.get(), other.c_str());
  EXPECT_EQ(std::string(fixed->media_path), game);
  // A null path is ignored as well, so the verdict of 1 survives.
  launcher_model_set_rom(fixed.get(), nullptr);
  EXPECT_EQ(fixed->verification, 1);

  info.rom_fixed = 0;
  // Needs a new model, because the first was built while rom_fixed was 1.
  Model m(&info);
  launcher_model_set_rom(m.get(), game.c_str());
  // The file is never created: the extension, here in upper case, is enough to divert it from the
  // media, and the complaint goes to setup_error.
  launcher_model_set_rom(m.get(), fx.dir.file("track.SBI").c_str());
  EXPECT_EQ(std::string(m->media_path), game);
  EXPECT_EQ(m->verification, 1);
  EXPECT_STREQ(m->setup_error, "Select a supported disc first, then select its matching SBI file.");
}

TEST(LauncherIdentify, HostReadsAndMediaChangedHook) {
  Fixture fx;
  std::string game = fx.write("game.nes", ines_header());
  LauncherGameInfo info = lmtest::nes_info(fx.sha256);
  // Static, because lambdas that convert to plain function pointers cannot capture locals.
  static int released = 0;
  static std::vector<std::string> told;
  // Returns 1 with a heap buffer and its size, or 0 with a message of at most cap bytes in msg.
  info.media_read = [](void*, const char* path, uint8_t** data, size_t* size, char* msg, int32_t cap) -> int32_t {
    if (strstr(path, "refuse")) {
      snprintf(msg, cap, "The host says no.");
      return 0;
    }
    uint8_t* b = nullptr;
    size_t n = 0;
    lm_read_whole_file(path, &b, &n);
    *data = b, *size = n;
    return 1;
  };
  // Frees what media_read handed over; the count shows that one successful read leads to exactly
  // one release.
  info.media_release = [](void*, uint8_t* data) {
    ++released;
    free(data);
  };
  info.media_changed = [](const char* path) -> int32_t {
    told.push_back(path ? path : "(null)");
    return path && strstr(path, "game") ? 0 : 1;  // the host cannot read it again
  };
  Model m(&info);
  launcher_model_set_rom(m.get(), game.c_str());
  EXPECT_EQ(released, 1);
  EXPECT_EQ(m->verification, 6);
  EXPECT_STREQ(m->verification_text, "The selected file could not be read again.");
  // After the host turns the path down it is told again with null, and the verdict is 6 although
  // the contents match the expected digest.
  EXPECT_EQ(told, (std::vector<std::string>{game, "(null)"}));
  // This file does not exist either, yet the host's own words must appear, not the launcher's text
  // for a missing file.
  launcher_model_set_rom(m.get(), fx.dir.file("refuse.nes").c_str());
  EXPECT_STREQ(m->verification_text, "The host says no.");
}

TEST(LauncherIdentify, RequirementText) {
  // Two set bytes and 30 zero bytes print as "abcd" and 60 zeros, in lower case.
  uint8_t sha[1][32] = {{0xAB, 0xCD}};
  LauncherGameInfo info = lmtest::nes_info(sha);
  char out[640];
  Model a(&info);
  lm_rom_requirement(a.get(), out);
  EXPECT_EQ(std::string(out), "the ROM it was built from (SHA-256 abcd" + std::string(60, '0') + ")");
  info.expected_sha256_count = 0;
  // With no SHA-256 left, the requirement falls back to the CRC32, printed in upper case.
  info.has_expected_crc32 = 1;
  info.expected_crc32 = 0x1234ABCD;
  Model b(&info);
  lm_rom_requirement(b.get(), out);
  EXPECT_STREQ(out, "the ROM it was built from (CRC32 1234ABCD)");
  // The list takes precedence over the CRC32 still set in info. The nameless dump becomes "the
  // supported ROM", Rev B is joined with "or", and Beta is left out because its supported flag is
  // 0.
  LauncherKnownDump dumps[] = {
      {"", "", "", "0000FFFF", 1, nullptr}, {"Rev B", "", "ab", "", 1, nullptr}, {"Beta", "", "cd", "", 0, nullptr}};
  info.known_dumps = dumps;
  info.known_dump_count = 3;
  Model c(&info);
  lm_rom_requirement(c.get(), out);
  EXPECT_STREQ(out, "the supported ROM (CRC32 0000FFFF) or Rev B (SHA-1 ab)");
}

}  // namespace
