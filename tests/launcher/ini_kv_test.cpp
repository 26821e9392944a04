// The INI key writer: byte-exact edits, properties over generated files, and the crash-safe store.
#include <errno.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "util/atomic_file_seam.h"

namespace {

struct EditCase {
  const char* name;
  const char* before;  // null: no such file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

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
    {"first of two sections", "[S]\nk = 1\n[S]\nk = 2\n", "S", "k", "v", "[S]\nk = v\n[S]\nk = 2\n"},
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
    std::remove(path.c_str());
    if (c.before) testutil::write_file(path, c.before);
    launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
    std::vector<unsigned char> got = testutil::read_file(path);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.after);
  }
}

TEST(LauncherIniKv, EntryAndHeaderAreBounded) {
  std::string value(2000, 'x');
  std::string section(200, 's');
  std::string out = lb_ini_kv_apply("", false, section.c_str(), "k", value.c_str());
  std::vector<std::string> lines = split(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 95u);
  EXPECT_EQ(lines[1].size(), 767u);
}

// Generated files: the edit is idempotent, changes exactly one line (or appends one section) and
// keeps every other line in order, with line feeds only.
TEST(LauncherIniKv, GeneratedFilesKeepOtherLines) {
  std::mt19937 rng(1234);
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
      if (i + 1 < lines || rng() % 2) text += rng() % 3 ? "\n" : "\r\n";
    }
    const char* section = kSections[rng() % 4];
    const char* key = kKeys[rng() % 6];
    SCOPED_TRACE(text);
    std::string out = lb_ini_kv_apply(text, true, section, key, "new");
    ASSERT_EQ(lb_ini_kv_apply(out, true, section, key, "new"), out);
    ASSERT_EQ(out.find('\r'), std::string::npos);
    ASSERT_EQ(out.back(), '\n');
    std::string normalised;
    for (char ch : text)
      if (ch != '\r') normalised += ch;
    if (!normalised.empty() && normalised.back() != '\n') normalised += '\n';
    std::vector<std::string> before = split(normalised), after = split(out);
    std::string entry = std::string(key) + " = new";
    std::string header = std::string("[") + section + "]";
    if (after.size() == before.size()) {
      int changed = 0;
      for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
          ++changed;
          EXPECT_EQ(after[i], entry);
        }
      EXPECT_LE(changed, 1);
    } else if (after.size() == before.size() + 1) {
      size_t i = 0;
      while (i < before.size() && before[i] == after[i]) ++i;
      EXPECT_EQ(after[i], entry);
      EXPECT_TRUE(
          std::equal(before.begin() + static_cast<long>(i), before.end(), after.begin() + static_cast<long>(i) + 1));
    } else {
      ASSERT_GE(after.size(), before.size() + 2);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
      EXPECT_EQ(after.back(), entry);
      EXPECT_EQ(after[after.size() - 2], header);
      EXPECT_LE(after.size(), before.size() + 3);
    }
  }
}

int fail_rename(void*, zeltra_atomic_step step, const char*) { return step == ZELTRA_STEP_RENAME ? EIO : 0; }

TEST(LauncherIniKv, FailedWriteKeepsOldBytes) {
  testutil::ScratchDir dir;
  std::string path = dir.file("config.ini");
  testutil::write_file(path, "[KeyMap]\r\nTurbo = Tab\r\n");
  zeltra_atomic_file_set_fault_hook(fail_rename, nullptr);
  launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "F1");
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  std::vector<unsigned char> got = testutil::read_file(path);
  EXPECT_EQ(std::string(got.begin(), got.end()), "[KeyMap]\r\nTurbo = Tab\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.ini"});
}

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
