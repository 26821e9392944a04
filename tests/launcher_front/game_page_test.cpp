// The game page: its verdict lines and "Copy details", whose digests match well-kept tools.
#include <gtest/gtest.h>

#include "front_harness.h"
#include "launcher/shell/launcher_pickers.h"

namespace {

// Takes what follows the first match of key up to the line end: from "CRC32: 0A1B\n" the key
// "CRC32: " gives "0A1B". On a last line without a newline, end is npos and substr clamps the huge
// count to the rest of the text. A missing key gives "".
std::string line_value(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at);
  return text.substr(at + key.size(), end - at - key.size());
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, so a char above 127 has to pass through unsigned
  // char first.
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

TEST(LauncherGamePage, CopyDetailsMatchesTheTools) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  static const uint8_t other[1][32] = {{1}};  // another image's digest, so the page explains itself
  info.expected_sha256 = other;
  info.expected_sha256_count = 1;
  lmtest::Opened m(&info);
  fronttest::Headless h;
  auto body = [&] { draw_game_panel(m.get(), &h.theme, true); };
  h.frame(body);
  EXPECT_TRUE(fronttest::has_label("No ROM loaded"));
  EXPECT_FALSE(fronttest::has_label("Copy details"));
  launcher_model_set_rom(m.get(), CYC_STANDIN_NES);
  h.frame(body);
  ASSERT_TRUE(fronttest::has_label("Copy details"));
  // Emptied first, so that whatever is read back below was put there by the click.
  ImGui::SetClipboardText("");
  h.click_at(fronttest::label_pos("Copy details"), body);
  std::string copied = ImGui::GetClipboardText();
  // The digests cover the image after its 16-byte header.
  std::string body_of = std::string("tail -c +17 '") + CYC_STANDIN_NES + "' | ";
  std::string sha256 = testutil::run_capture(body_of + "sha256sum | cut -d' ' -f1");
  std::string sha1 = testutil::run_capture(body_of + "sha1sum | cut -d' ' -f1");
  // The slice [16:] drops the same header as tail does. %08X pads to eight upper-case digits,
  // which is why the CRC is compared without lower(): the page has to write it in exactly that
  // form.
  std::string crc = testutil::run_capture(
      "python3 -c \"import sys,zlib; print('%08X' % zlib.crc32(open(sys.argv[1],'rb').read()[16:]))\" '" +
      std::string(CYC_STANDIN_NES) + "'");
  // The shell tools end their output with a newline, which line_value has already left out of the
  // copied side.
  auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  };
  EXPECT_EQ(lower(line_value(copied, "SHA-256: ")), trim(sha256));
  EXPECT_EQ(lower(line_value(copied, "SHA-1: ")), trim(sha1));
  EXPECT_EQ(line_value(copied, "CRC32: "), trim(crc));
  EXPECT_EQ(line_value(copied, "File: "), CYC_STANDIN_NES);
  // 11 is the length of "Gravenhall:", so the copied text has to begin with it.
  EXPECT_EQ(copied.compare(0, 11, "Gravenhall:"), 0);
  EXPECT_LT(copied.size(), 2048u);
}

TEST(LauncherGamePage, BrowseButtonsFollowThePicker) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  lmtest::Opened m(&info);
  fronttest::Headless h;
  g_native_picker_failed = false;
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  bool native = launcher_native_file_picker_available() != 0;
  // Holds on machines with and without a native picker: the built-in suffix has to show exactly
  // when none is available.
  EXPECT_EQ(fronttest::has_label(" (built-in)"), !native);
  g_native_picker_failed = true;
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_TRUE(fronttest::has_label("The desktop file picker could not run."));
  EXPECT_TRUE(fronttest::has_label(" (built-in)"));
  // The flag is a global that outlives this test, so it is put back for the tests that run after
  // it.
  g_native_picker_failed = false;
}

}  // namespace
