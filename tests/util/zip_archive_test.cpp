/*
 * Checks the ZIP reader in zeltra::mods against independent tools and against archives built to be
 * refused. One suite-wide folder holds all fixtures, made once by zip and a Python script, and the
 * tests read them from there and extract into subfolders with names of their own. Data goes from a
 * file into a byte vector, through parse_zip into a list of entries, and then with those same
 * bytes into extract_zip or read_zip_entry. Good archives are compared with Python's zipfile and
 * with unzip, while bad ones must fail with an exact message. Name and UTF-8 rules are also tested
 * directly, without an archive.
 */
#include "util/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace fs = std::filesystem;
using zeltra::mods::ZipEntry;

namespace {

// A file that cannot be read gives an empty vector, which the parser refuses as "not a ZIP
// archive". In the refusal tests a missing fixture therefore shows up through the message and not
// through the return value.
std::vector<std::uint8_t> bytes_of(const std::string& path) {
  const auto v = testutil::read_file(path);
  return std::vector<std::uint8_t>(v.begin(), v.end());
}

// Returns the raw status from std::system, not the exit code, so compare it only with 0, which
// means the shell ran and the command succeeded.
int sh(const std::string& command) { return std::system(command.c_str()); }

// Archives written once for the whole suite: Info-ZIP's own, and the crafted ones from the Python
// fixture writer.
class ZipArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testutil::ScratchDir();
    const std::string d = dir_->path();
    const std::string src = d + "/src";
    fs::create_directories(src + "/a/b");
    // An empty folder leaves no trace unless the archive has an entry for the folder itself, so
    // this one shows whether directory entries are extracted.
    fs::create_directories(src + "/a/empty");
    fs::create_directories(src + "/d");
    // Noise hardly compresses while the repeated text below shrinks a lot, so the deflate archives
    // cover both extremes. The fixed seed gives the same bytes on every run.
    const auto noise = testutil::pseudo_random_bytes(100000, 7);
    testutil::write_file(src + "/a/b/noise.bin", noise.data(), noise.size());
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the manifest\n";
    testutil::write_file(src + "/d/text.txt", text);
    testutil::write_file(src + "/top.txt", "top\n");
    // A file with no data checks that an entry with sizes of zero is still created.
    testutil::write_file(src + "/zero.bin", "");
    const std::string zip = "cd '" + src + "' && zip -q -X ";
    // The chain stops at the first command that fails and leaves ok_ false, which SetUp then
    // reports for each test. The order matters in one place: the symlink archive needs the lnk
    // folder and its link made first. With -y zip stores the link itself; without it, zip would
    // store the contents of top.txt and the refusal test would get a harmless archive.
    ok_ = sh(zip + "-r ../iz_deflate.zip .") == 0 && sh(zip + "-r -0 ../iz_stored.zip .") == 0 &&
          sh(zip + "-r -9 ../iz_best.zip .") == 0 &&
          sh("cd '" + src + "' && echo 'a comment' | zip -q -X -z ../iz_comment.zip top.txt") == 0 &&
          sh(zip + "-P secret ../iz_encrypted.zip top.txt") == 0 &&
          sh(zip + "-Z bzip2 ../iz_bzip2.zip d/text.txt") == 0 &&
          sh("cd '" + d +
             "' && mkdir lnk && ln -s ../src/top.txt lnk/link && cd lnk && zip -q -X -y ../iz_symlink.zip link") == 0 &&
          sh("python3 '" CYC_TEST_SOURCE_DIR "/util/tools/zip_fixtures.py' '" + d + "/py'") == 0;
  }
  // Deleting the ScratchDir removes the fixtures and everything the tests extracted. It is a
  // pointer so that the folder lives exactly as long as the suite, and it is reset so that a
  // repeated run starts from a new one.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so no test works on fixtures that
  // are only partly there.
  void SetUp() override { ASSERT_TRUE(ok_) << "could not build the fixture archives with zip and python3"; }

  static std::string path(const std::string& name) { return dir_->path() + "/" + name; }

  static testutil::ScratchDir* dir_;
  static bool ok_;
};
testutil::ScratchDir* ZipArchives::dir_ = nullptr;
bool ZipArchives::ok_ = false;

// Python's zipfile reading of the same archive, one line per entry.
std::string zipfile_listing(const std::string& archive) {
  // The fields and their order must match our_listing, since the two texts are compared whole.
  // chr(92) stands for a backslash, which would otherwise need escaping for both C++ and the
  // shell's double quotes. If Python fails, the output is empty or cut short and the comparison
  // fails.
  return testutil::run_capture(
      "python3 -c \"import sys,zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  print(i.filename.replace(chr(92),'/'), i.compress_type, i.CRC, i.compress_size, i.file_size, "
      "i.header_offset, int(i.filename.replace(chr(92),'/').endswith('/')))\" '" +
      archive + "'");
}

std::string our_listing(const std::vector<ZipEntry>& entries) {
  std::ostringstream out;
  for (const ZipEntry& e : entries)
    out << e.name << ' ' << e.method << ' ' << e.crc32 << ' ' << e.compressed_size << ' ' << e.uncompressed_size << ' '
        << e.local_header_offset << ' ' << int(e.directory) << '\n';
  std::string s = out.str();
  // Drops the last newline because run_capture strips it from Python's output too.
  if (!s.empty()) s.pop_back();
  return s;
}

TEST_F(ZipArchives, ListsWhatZipfileListsAndExtractsWhatUnzipExtracts) {
  const char* names[] = {"iz_deflate.zip",       "iz_stored.zip",        "iz_best.zip", "iz_comment.zip",
                         "py/folders.zip",       "py/backslash_dir.zip", "py/many.zip", "py/levels.zip",
                         "py/allowed_names.zip", "py/comment_65535.zip"};
  // Numbers the output folders, ours0 and ref0 for the first archive, so that files from one
  // archive cannot hide a file missing from the next.
  int n = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string archive = path(name);
    const auto data = bytes_of(archive);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
    EXPECT_FALSE(entries.empty());
    EXPECT_EQ(our_listing(entries), zipfile_listing(archive));

    const std::string ours = path("ours" + std::to_string(n));
    const std::string ref = path("ref" + std::to_string(n));
    ++n;
    ASSERT_TRUE(zeltra::mods::extract_zip(data, entries, ours, &error)) << error;
    // The -o option overwrites without asking; a prompt would stall the test.
    ASSERT_EQ(sh("unzip -qq -o '" + archive + "' -d '" + ref + "' 2>/dev/null"), 0);
    // unzip keeps backslashes on Linux; the reader turns them into folders by design.
    if (std::string(name) == "py/backslash_dir.zip") {
      EXPECT_TRUE(fs::is_directory(ours + "/dir/sub"));
      EXPECT_EQ(testutil::read_file(ours + "/dir/sub/f.txt"), (std::vector<unsigned char>{'x'}));
      continue;
    }
    // diff -r also reports files and folders found on one side only, so a missing empty folder
    // fails here as well as differing contents.
    EXPECT_EQ(sh("diff -r '" + ref + "' '" + ours + "'"), 0);
  }
}

TEST_F(ZipArchives, EmptyArchiveHasNoEntries) {
  const auto data = bytes_of(path("py/empty.zip"));
  // 22 bytes is the length of a ZIP end record without a comment, so the archive consists of
  // nothing else.
  ASSERT_EQ(data.size(), 22u);
  std::vector<ZipEntry> entries;
  std::string error;
  EXPECT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  EXPECT_TRUE(entries.empty());
  // The parent folder does not exist either, so extraction has to create the whole path even with
  // no entries to write.
  const std::string folder = path("empty_out/inner");
  EXPECT_TRUE(zeltra::mods::extract_zip(data, entries, folder, &error)) << error;
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ZipArchives, EntryFieldsAndNameForms) {
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(zeltra::mods::parse_zip(bytes_of(path("py/backslash_dir.zip")), entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  // The trailing slash that marks a folder appears only after backslashes are turned into slashes,
  // so the directory flag has to be judged on the turned name.
  EXPECT_EQ(entries[0].name, "dir/sub/");
  EXPECT_TRUE(entries[0].directory);
  EXPECT_EQ(entries[1].name, "dir/sub/f.txt");
  EXPECT_FALSE(entries[1].directory);

  entries.clear();
  ASSERT_TRUE(zeltra::mods::parse_zip(bytes_of(path("py/count_4096.zip")), entries, &error)) << error;
  // The largest accepted count; the fixture with 4097 entries is refused in the next test.
  EXPECT_EQ(entries.size(), 4096u);
  entries.clear();
  ASSERT_TRUE(zeltra::mods::parse_zip(bytes_of(path("py/size_two_halves.zip")), entries, &error)) << error;
  entries.clear();
  ASSERT_TRUE(zeltra::mods::parse_zip(bytes_of(path("py/safe_long.zip")), entries, &error)) << error;
  // The longest accepted name. One more character, 513, is refused as an unsafe path below.
  EXPECT_EQ(entries.at(0).name.size(), 512u);
}

TEST_F(ZipArchives, RefusalsCarryTheirMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  // Several rows sit one step past a limit that another test accepts: 21 bytes against 22, 4097
  // entries against 4096, and a comment of 65536 bytes against 65535, the most its 16-bit length
  // field can state. Parsing must fail for all of them, before anything is extracted.
  const Case cases[] = {
      {"py/short_21.bin", "not a ZIP archive"},
      {"py/end_missing.zip", "ZIP end record is missing"},
      {"py/comment_65536.zip", "ZIP end record is missing"},
      {"py/count_4097.zip", "ZIP central directory is invalid"},
      {"py/cd_past_end.zip", "ZIP central directory is invalid"},
      {"py/bad_signature.zip", "ZIP entry record is invalid"},
      {"py/name_truncated.zip", "ZIP entry name is truncated"},
      {"py/size_over.zip", "expanded archive exceeds the size limit"},
      {"iz_encrypted.zip", "encrypted ZIP entries are not supported"},
      {"py/encrypted_stored.zip", "encrypted ZIP entries are not supported"},
      {"iz_bzip2.zip", "ZIP compression method is not supported"},
      {"py/method_12_forged.zip", "ZIP compression method is not supported"},
      {"iz_symlink.zip", "unsafe ZIP path: link"},
      {"py/symlink_attr.zip", "unsafe ZIP path: l"},
      {"py/reparse.zip", "unsafe ZIP path: r.txt"},
      {"py/duplicate.zip", "duplicate ZIP path: data/a.BIN"},
      {"py/duplicate_dir_file.zip", "duplicate ZIP path: x"},
      {"py/not_utf8.zip", "ZIP entry name is not valid UTF-8"},
      {"py/overlong_utf8.zip", "ZIP entry name is not valid UTF-8"},
      {"py/unsafe_long.zip", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<ZipEntry> entries;
    std::string error;
    EXPECT_FALSE(zeltra::mods::parse_zip(bytes_of(path(c.file)), entries, &error));
    // A null message marks the row whose expected text is built at run time, because it repeats a
    // name of 513 characters.
    if (c.message) {
      EXPECT_EQ(error, c.message);
    } else {
      EXPECT_EQ(error, "unsafe ZIP path: " + std::string(513, 'n'));
    }
    // A null error text is allowed and drops the message.
    entries.clear();
    EXPECT_FALSE(zeltra::mods::parse_zip(bytes_of(path(c.file)), entries, nullptr));
  }
}

TEST_F(ZipArchives, UnsafeNamesAreRefusedWithTheTurnedName) {
  // The position in this table is the number in the fixture's file name, so a row added or moved
  // here needs the same change in the fixture writer. Rows may repeat, since different stored
  // names can turn into the same one. The name with the control byte is split into two literals
  // because the b would otherwise be read as part of the hex escape, giving the single byte 0x1B.
  const char* turned[] = {"../x",
                          "a/../b",
                          "/abs",
                          "/abs",
                          "C:x",
                          "a:b",
                          "a/aux.txt",
                          "a/AUX",
                          "nul.txt",
                          "a/com1",
                          "a/lpt9.txt",
                          "a/x.",
                          "a/x ",
                          "a//b",
                          "a/./b",
                          ".",
                          "a*b",
                          "a?b",
                          "a<b",
                          "a>b",
                          "a|b",
                          "a\"b",
                          "a\x01"
                          "b",
                          "/",
                          "/",
                          "a/../b"};
  for (std::size_t i = 0; i < std::size(turned); ++i) {
    char file[32];
    // Pads to two digits, so index 7 opens py/unsafe_07.zip.
    std::snprintf(file, sizeof file, "py/unsafe_%02zu.zip", i);
    SCOPED_TRACE(file);
    std::vector<ZipEntry> entries;
    std::string error;
    EXPECT_FALSE(zeltra::mods::parse_zip(bytes_of(path(file)), entries, &error));
    EXPECT_EQ(error, std::string("unsafe ZIP path: ") + turned[i]);
  }
}

TEST(ZipNames, SafeArchiveNameRule) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Windows device names are refused in any folder level, in any letter case and with any
  // extension: con.d/x, x/CoN and Lpt3.txt all fail. Only the digits 1 to 9 make a device, so
  // com0, com10 and comx pass. One trailing slash is fine, but a// contains an empty part. A
  // trailing space is refused and a leading one is not, and 0x7F passes although a tab does not.
  const Case cases[] = {
      {"a", true},           {"a/b/c.txt", true}, {"dir/", true},   {"a/com10", true},   {"a/comx", true},
      {"a/com0", true},      {"con.d/x", false},  {"x/CoN", false}, {"Lpt3.txt", false}, {"prn", false},
      {"a.b/c", true},       {".hidden", true},   {"a/..b", true},  {"..", false},       {"a/", true},
      {"a//", false},        {"", false},         {"/", false},     {"1:x", false},      {"z:", false},
      {"caf\xc3\xa9", true}, {"a\tb", false},     {"a\x7f", true},  {"a/b ", false},     {" a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(zeltra::mods::safe_archive_name(c.name), c.safe) << c.name;
}

TEST(ZipNames, StrictUtf8) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The valid rows cover one to four bytes and end at U+10FFFF, the highest code point; the next
  // row encodes 0x110000, one past it. The other refusals are a surrogate, two overlong forms (C1
  // BF for 0x7F and E0 9F BF for 0x7FF), cut-off sequences, a stray continuation byte, a five-byte
  // form and a lead byte followed by an ordinary character.
  const Case cases[] = {
      {"plain", true},
      {"\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},
      {"\xf4\x90\x80\x80", false},
      {"\xed\xa0\x80", false},
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},
      {"\xc3", false},
      {"\x80", false},
      {"\xf8\x88\x80\x80\x80", false},
      {"\xe2\x82", false},
      {"a\xc3\x28", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zeltra::mods::valid_utf8(c.text), c.valid) << c.text;
}

TEST(ZipEndRecord, ShortestInputs) {
  // The end record signature followed by 18 zero bytes states no entries, no directory and no
  // comment, which makes it a valid empty archive. Taking one byte away leaves the signature
  // intact, so the refusal that follows comes from the length alone.
  std::vector<std::uint8_t> data(22, 0);
  data[0] = 'P';
  data[1] = 'K';
  data[2] = 5;
  data[3] = 6;
  std::vector<ZipEntry> entries;
  std::string error;
  EXPECT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  data.pop_back();
  EXPECT_FALSE(zeltra::mods::parse_zip(data, entries, &error));
  EXPECT_EQ(error, "not a ZIP archive");
  EXPECT_FALSE(zeltra::mods::parse_zip({}, entries, &error));
  EXPECT_EQ(error, "not a ZIP archive");
}

TEST_F(ZipArchives, ExtractionFailuresCarryTheirMessage) {
  struct Case {
    const char* file;
    const char* message;
    // Path below the output folder that must not exist after the failure, so bad data does not
    // leave a file that looks extracted.
    const char* not_written;
  };
  const Case cases[] = {
      {"py/stored_size_mismatch.zip", "stored ZIP entry has inconsistent size", "s.bin"},
      {"py/deflate_one_more.zip", "cannot inflate ZIP entry: dir/d.bin", "dir/d.bin"},
      {"py/deflate_one_short.zip", "cannot inflate ZIP entry: dir/d.bin", "dir/d.bin"},
      {"py/bad_crc.zip", "ZIP entry checksum failed: sub/bad.bin", "sub/bad.bin"},
      {"py/local_offset_bad.zip", "ZIP local entry is invalid", "s.bin"},
      {"py/payload_past_end.zip", "ZIP entry payload is invalid", "s.bin"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto data = bytes_of(path(c.file));
    std::vector<ZipEntry> entries;
    std::string error;
    // Parsing has to succeed: these faults come to light only when the entry's data is read.
    ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
    const std::string out = path("fail" + std::to_string(n++));
    EXPECT_FALSE(zeltra::mods::extract_zip(data, entries, out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(fs::exists(out + "/" + c.not_written));
    // The walk stops at the first failure; what came before stays for the caller to remove.
    if (std::string(c.file) == "py/bad_crc.zip") {
      EXPECT_TRUE(fs::exists(out + "/first.txt"));
    }
  }
}

TEST_F(ZipArchives, ExtractionCreatesFoldersAndReplacesFiles) {
  const auto data = bytes_of(path("py/folders.zip"));
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  const std::string out = path("replace");
  fs::create_directories(out);
  // Much longer than the 4 bytes that replace it, so the exact comparison below would show any old
  // content left at the end.
  testutil::write_file(out + "/top.txt", std::string(10000, 'o'));
  ASSERT_TRUE(zeltra::mods::extract_zip(data, entries, out, &error)) << error;
  EXPECT_EQ(testutil::read_file(out + "/top.txt"), (std::vector<unsigned char>{'t', 'o', 'p', '\n'}));
  EXPECT_TRUE(fs::is_directory(out + "/a/empty"));
  EXPECT_TRUE(fs::is_empty(out + "/a/empty"));
  EXPECT_TRUE(fs::is_regular_file(out + "/d/e.txt"));
}

TEST_F(ZipArchives, ExtractionDoesNotFollowALinkLeftInTheFolder) {
  const auto data = bytes_of(path("py/folders.zip"));
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  const std::string out = path("linked");
  const std::string victim = path("victim.txt");
  testutil::write_file(victim, "keep");
  fs::create_directories(out);
  // The link sits where the entry top.txt belongs. Following it would overwrite a file outside the
  // output folder, so the extraction must fail and the target must keep its text.
  fs::create_symlink(victim, out + "/top.txt");
  EXPECT_FALSE(zeltra::mods::extract_zip(data, entries, out, &error));
  EXPECT_EQ(error, "cannot extract archive entry: top.txt");
  EXPECT_EQ(testutil::read_file(victim), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
}

TEST_F(ZipArchives, HandMadeEntryListsCannotEscapeTheFolder) {
  const auto data = bytes_of(path("py/folders.zip"));
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"../escape.txt", "unsafe ZIP path: ../escape.txt"},
      {"/tmp/escape.txt", "unsafe ZIP path: /tmp/escape.txt"},
      {"caf\xe9.txt", "ZIP entry name is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Starts from a parsed entry and changes nothing but the name. This shows that extract_zip
    // checks names itself and does not rely on the list having come straight from parse_zip.
    std::vector<ZipEntry> forged = {entries[0]};
    forged[0].name = c.name;
    EXPECT_FALSE(zeltra::mods::extract_zip(data, forged, path("handmade"), &error));
    EXPECT_EQ(error, c.message);
  }
  // From the handmade folder, ../escape.txt would land exactly here.
  EXPECT_FALSE(fs::exists(path("escape.txt")));
}

TEST_F(ZipArchives, StagingFolderThatCannotBeCreated) {
  const std::string blocker = path("blocker");
  // A regular file where a parent folder is needed makes creating the inner folder fail, whatever
  // the user's permissions.
  testutil::write_file(blocker, "file");
  std::string error;
  EXPECT_FALSE(zeltra::mods::extract_zip(bytes_of(path("py/empty.zip")), {}, blocker + "/inner", &error));
  // Only the start of the message is compared; the detail after it is left open.
  EXPECT_TRUE(error.starts_with("cannot create staging directory: ")) << error;
}

TEST_F(ZipArchives, ReadEntryChecksDataInMemory) {
  const auto data = bytes_of(path("py/levels.zip"));
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(zeltra::mods::parse_zip(data, entries, &error)) << error;
  ASSERT_EQ(entries.size(), 10u);
  for (const ZipEntry& e : entries) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(zeltra::mods::read_zip_entry(data, e, out, &error)) << e.name << ": " << error;
    // Confirms the length only. The contents of this same archive are compared with unzip's in the
    // first test.
    EXPECT_EQ(out.size(), e.uncompressed_size);
  }
}

}  // namespace
