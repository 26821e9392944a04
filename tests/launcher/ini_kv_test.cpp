// The INI key writer: byte-exact edits, properties over generated files, and the crash-safe store.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <strings.h>

#include <random>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "util/atomic_file_seam.h"

namespace {

// One edit: the file's bytes before, the call's arguments, and the bytes the whole file must hold
// afterwards. A null value is allowed as well as a null before; it is written as an empty value,
// so the entry becomes "k = " with its trailing blank.
struct EditCase {
  const char* name;
  const char* before;  // null: no such file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// The rows fix where an entry goes: over the first live line of the key, else over a commented
// default, else after the section's last non-blank line, else in a new section at the end. So
// "[S]\nx = 1\n\n\n[T]\n" takes "k = v" right after "x = 1", and both empty lines stay below it. A
// replaced line loses its indent, its spelling and its trailing comment: "  K = live # c" becomes
// "k = v".
const EditCase kEdits[] = {
    {"missing file", nullptr, "S", "k", "v", "[S]\nk = v\n"},
    {"empty file", "", "S", "k", "v", "[S]\nk = v\n"},
    {"no final line feed, new section", "a = 1", "S", "k", "v", "a = 1\n\n[S]\nk = v\n"},
    {"last line blanks is not empty", "a = 1\n  \n", "S", "k", "v", "a = 1\n  \n\n[S]\nk = v\n"},
    {"last line empty adds none", "a = 1\n\n", "S", "k", "v", "a = 1\n\n[S]\nk = v\n"},
    {"header in other case", "[keymap]\nx = 1\n", "KeyMap", "k", "v", "[keymap]\nx = 1\nk = v\n"},
    {"commented default replaced", "[S]\n# k = old\nx = 1\n", "S", "k", "v", "[S]\nk = v\nx = 1\n"},
    {"live wins over commented", "[S]\n#k=old\n  K = live # c\n", "S", "k", "v", "[S]\n#k=old\nk = v\n"},
    {"before trailing blanks", "[S]\nx = 1\n\n\n[T]\n", "S", "k", "v", "[S]\nx = 1\nk = v\n\n\n[T]\n"},
    {"all blank body", "[S]\n\n\t\n", "S", "k", "v", "[S]\nk = v\n\n\t\n"},
    {"empty body", "[S]\n[T]\nk = 1\n", "S", "k", "v", "[S]\nk = v\n[T]\nk = 1\n"},
    {"first of two sections", "[S]\nk = 1\n[S]\nk = 2\n", "S", "k", "v", "[S]\nk = v\n[S]\n"},
    {"repeated key in its section", "[S]\nk = 1\nx = 2\n K = 3\n#k = 4\n", "S", "k", "v",
     "[S]\nk = v\nx = 2\n#k = 4\n"},
    {"repeated key after a header in other case", "[s]\nk = 1\n[T]\nk = 5\n[S]\nk = 2\n", "S", "k", "v",
     "[s]\nk = v\n[T]\nk = 5\n[S]\n"},
    {"CRLF normalised", "[S]\r\nk = 1\r\nz = 2\r\n", "S", "k", "v", "[S]\nk = v\nz = 2\n"},
    {"trailing CR dropped", "[S]\nk = 1\r", "S", "k", "v", "[S]\nk = v\n"},
    {"doubled CR before LF", "a = 1\r\r\n[S]\n", "S", "k", "v", "a = 1\n[S]\nk = v\n"},
    {"inner CR kept", "a = 1\r2\n", "S", "k", "v", "a = 1\r2\n\n[S]\nk = v\n"},
    {"prefix is no match", "[S]\nControlsP1 = x\n", "S", "Controls", "v", "[S]\nControlsP1 = x\nControls = v\n"},
    {"blank inside brackets", "[S ]\nk = 1\n", "S", "k", "v", "[S ]\nk = 1\n\n[S]\nk = v\n"},
    {"header without bracket", "[S\nk = 1\n", "S", "k", "v", "[S\nk = v\n"},
    {"indented header", "  [S]\nk=1\n", "S", "k", "v", "  [S]\nk = v\n"},
    {"longer name no match", "[SS]\nk = 1\n", "S", "k", "v", "[SS]\nk = 1\n\n[S]\nk = v\n"},
    {"key needs equals", "[S]\nk\nkx = 1\n", "S", "k", "v", "[S]\nk\nkx = 1\nk = v\n"},
    {"only a line feed", "\n", "S", "k", "v", "\n[S]\nk = v\n"},
    {"null value", "", "S", "k", nullptr, "[S]\nk = \n"},
    {"comment after other key kept", "[S]\n; note\nk = 1 ; c\n", "S", "k", "2", "[S]\n; note\nk = 2\n"},
    {"control bytes dropped", "[S]\n", "S", "k\n[x]", "a\r\nb\x01", "[S]\nk[x] = ab\n"},
};

// Text must be empty or end with a line feed. Without one, find returns npos, lf + 1 wraps to 0
// and the loop starts over from the first line. Empty lines are kept: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

TEST(LauncherIniKv, ByteExactEdits) {
  testutil::ScratchDir dir;
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("t.ini");
    // All rows share one path, so the file of the row before has to go first; a row with a null
    // before depends on the path being absent. The result is ignored because the first row has
    // nothing to remove.
    std::remove(path.c_str());
    if (c.before) testutil::write_file(path, c.before);
    launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
    std::vector<unsigned char> got = testutil::read_file(path);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.after);
  }
}

// Uncut, the header would be 202 bytes with its brackets and the entry 2004 with "k = ". Both
// limits count the line without its line feed, since split drops it.
TEST(LauncherIniKv, EntryAndHeaderAreBounded) {
  std::string value(2000, 'x');
  std::string section(200, 's');
  std::string out = lb_ini_kv_apply("", false, section.c_str(), "k", value.c_str());
  std::vector<std::string> lines = split(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 95u);
  EXPECT_EQ(lines[1].size(), 767u);
}

// The reader's view of a file: header lines start (after blanks and tabs) with "[", their name runs to
// "]" or the line's end and is compared without case; a live line of a key starts with it (any case),
// then blanks, then "=".
bool header_line(const std::string& l, std::string* name) {
  size_t i = l.find_first_not_of(" \t");
  // The npos test must come first, as a blank line has no l[i] to look at. On false, name is left
  // as it was.
  if (i == std::string::npos || l[i] != '[') return false;
  size_t end = l.find(']', i + 1);
  *name = l.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
  return true;
}
// The sizes are compared first because strncasecmp looks at a.size() bytes only: without that test
// "Key" would equal "KeyMap". It also keeps "KeyMap " apart from "KeyMap".
bool same_name(const std::string& a, const char* b) {
  return a.size() == strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}
bool live_key(const std::string& l, const char* key) {
  size_t i = l.find_first_not_of(" \t");
  size_t n = strlen(key);
  // The order matters: with i at npos the subtraction would wrap, so a blank line has to leave
  // before it.
  if (i == std::string::npos || l.size() - i < n || strncasecmp(l.c_str() + i, key, n) != 0) return false;
  // The next byte after the blanks decides, which is what rejects longer keys: for "Turbo", the
  // line "TurboToggle = a" stops at the second "T", not at "=".
  size_t j = l.find_first_not_of(" \t", i + n);
  return j != std::string::npos && l[j] == '=';
}
std::vector<std::string> filtered(const std::vector<std::string>& lines, const char* section, const char* key,
                                  bool keep_live) {
  std::vector<std::string> out;
  // Lines above the first header belong to no section, so a key there is never counted as live.
  bool inside = false;
  for (const std::string& l : lines) {
    std::string name;
    if (header_line(l, &name)) inside = same_name(name, section);
    // Comparing the two booleans makes the two filters exact complements: each line lands in
    // either live_lines or without_live, in file order. Headers and commented defaults fall on the
    // without_live side.
    if ((inside && live_key(l, key)) == keep_live) out.push_back(l);
  }
  return out;
}
std::vector<std::string> live_lines(const std::vector<std::string>& l, const char* s, const char* k) {
  return filtered(l, s, k, true);
}
std::vector<std::string> without_live(const std::vector<std::string>& l, const char* s, const char* k) {
  return filtered(l, s, k, false);
}

// Generated files: the edit is idempotent, reads back as the value written, and keeps every other line
// in order (repeated live lines of the key go), with line feeds only.
TEST(LauncherIniKv, GeneratedFilesKeepOtherLines) {
  // The fixed seed lets a failing round come back on the next run of the same build.
  std::mt19937 rng(1234);
  // The order counts: the section to edit is drawn from the first four names only, so "KeyMap "
  // and "camera" appear just as neighbours that must not be touched. "KeyMap" and "keymap" are one
  // section to the writer.
  const char* const kSections[] = {"KeyMap", "keymap", "player1", "Other", "KeyMap ", "camera"};
  const char* const kKeys[] = {"Turbo", "turbo", "TurboToggle", "up", "x", "Reset"};
  const char* const kValues[] = {"a", "", "Ctrl+R", "1 # c"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int lines = static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
      switch (rng() % 6) {
        case 0:
          text += std::string("[") + kSections[rng() % 6] + "]";
          break;
        case 1:
          text += std::string(rng() % 2 ? "  " : "") + kKeys[rng() % 6] + " = " + kValues[rng() % 4];
          break;
        case 2:
          text += std::string("# ") + kKeys[rng() % 6] + " = old";
          break;
        case 3:
          text += rng() % 2 ? "" : " \t";
          break;
        case 4:
          text += "; comment";
          break;
        default:
          text += std::string(kKeys[rng() % 6]) + "=" + kValues[rng() % 4];
          break;
      }
      // The last line goes without an ending about half the time, and about one ending in three is
      // CRLF, so both kinds mix within a file.
      if (i + 1 < lines || rng() % 2) text += rng() % 3 ? "\n" : "\r\n";
    }
    const char* section = kSections[rng() % 4];
    const char* key = kKeys[rng() % 6];
    SCOPED_TRACE(text);
    // No generated line has the value "new", so finding it below proves that this call wrote it.
    std::string out = lb_ini_kv_apply(text, true, section, key, "new");
    ASSERT_EQ(lb_ini_kv_apply(out, true, section, key, "new"), out);
    ASSERT_EQ(out.find('\r'), std::string::npos);
    ASSERT_EQ(out.back(), '\n');
    // Dropping every CR is right only because the generator puts them just before a line feed; the
    // writer itself keeps a CR inside a line. The final line feed added below is also what split
    // needs.
    std::string normalised;
    for (char ch : text)
      if (ch != '\r') normalised += ch;
    if (!normalised.empty() && normalised.back() != '\n') normalised += '\n';
    std::vector<std::string> before = split(normalised), after = split(out);
    std::string entry = std::string(key) + " = new";
    std::string header = std::string("[") + section + "]";
    // Reading back gives the new value: one live line of the key in the sections of that name, the entry.
    std::vector<std::string> live = live_lines(after, section, key);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], entry);
    // Every other line stays in order; only live lines of the key in those sections go, and at most one
    // commented default is replaced, or a new section is appended.
    std::vector<std::string> b = without_live(before, section, key), a = without_live(after, section, key);
    // Same count: the entry took the place of a live line or was added to an existing section.
    // Both sides are compared without live lines, so the entry itself doesn't show.
    if (a.size() == b.size()) {
      EXPECT_EQ(a, b);
    } else if (a.size() + 1 == b.size()) {
      // One line fewer: a commented default became the entry. For "[KeyMap]\n# Turbo = old\n" b
      // has two lines and a has one, so i stops at 1. It stays a valid index into b even when a is
      // a plain prefix, as b is longer.
      size_t i = 0;
      while (i < a.size() && a[i] == b[i]) ++i;
      EXPECT_EQ(b[i][b[i].find_first_not_of(" \t")], '#');
      EXPECT_TRUE(std::equal(a.begin() + static_cast<long>(i), a.end(), b.begin() + static_cast<long>(i) + 1));
    } else {
      // A new section adds its header, plus an empty line before it when the old text didn't end
      // in one, hence one or two more lines. This has to be an ASSERT because std::equal below
      // reads b.size() elements of a.
      ASSERT_GE(a.size(), b.size() + 1);
      EXPECT_LE(a.size(), b.size() + 2);
      EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
      EXPECT_EQ(a.back(), header);
    }
  }
}

// Only the rename step fails, so the work before it goes ahead and leaves something to clean up.
int fail_rename(void*, zeltra_atomic_step step, const char*) { return step == ZELTRA_STEP_RENAME ? EIO : 0; }

TEST(LauncherIniKv, FailedWriteKeepsOldBytes) {
  testutil::ScratchDir dir;
  std::string path = dir.file("config.ini");
  // The CRLF endings make any rewrite visible, since a successful edit would turn them into plain
  // line feeds.
  testutil::write_file(path, "[KeyMap]\r\nTurbo = Tab\r\n");
  zeltra_atomic_file_set_fault_hook(fail_rename, nullptr);
  launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "F1");
  // The hook stays set until it is cleared, and later tests write files too.
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  std::vector<unsigned char> got = testutil::read_file(path);
  EXPECT_EQ(std::string(got.begin(), got.end()), "[KeyMap]\r\nTurbo = Tab\r\n");
  // The directory must hold the old file alone: a failed write leaves no temporary file behind.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.ini"});
}

// If a read error were taken for a missing file, the writer would start from empty text and
// replace the file with just "[KeyMap]", losing "[Video]".
TEST(LauncherIniKv, UnreadableFileIsNeverReplaced) {
  testutil::ScratchDir dir;
  std::string path = dir.file("config.ini");
  testutil::write_file(path, "[Video]\nScale = 3\n");
  lb_set_read_fault(EIO);
  launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "F1");
  lb_set_read_fault(0);
  std::vector<unsigned char> got = testutil::read_file(path);
  EXPECT_EQ(std::string(got.begin(), got.end()), "[Video]\nScale = 3\n");
  // A folder in the file's place reads as unreadable, not as missing.
  std::string text;
  EXPECT_EQ(lb_read_file(dir.path().c_str(), &text), -1);
  EXPECT_EQ(lb_read_file(dir.file("absent.ini").c_str(), &text), 0);
}

}  // namespace
