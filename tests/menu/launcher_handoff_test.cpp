// The hand-off to the launcher against a scripted launcher: what goes in, what comes back with
// clamps, the slot order of the buttons, the assist rows, the names and the results.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <zlib.h>

#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/model/launcher_records.h"
#include "machine/cyc_disk.h"
#include "menu/cyc_ui.h"
#include "window/cyc_settings.h"

namespace {

struct Script {
  std::function<void(LauncherSettings*)> edit;
  int32_t result = 0;
  const char* choose = nullptr;
  LauncherSettings seen{};
  LauncherGameInfo info{};
  std::string title, image;
  int runs = 0;
};
Script* g_script = nullptr;

}  // namespace

// The launcher of this test: it records what it was given and plays its script.
int32_t zeltra_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherGameInfo* info,
                                   const char*, const char* image_path, char* out_path, size_t out_size) {
  Script& s = *g_script;
  ++s.runs;
  s.seen = *settings;
  s.info = *info;
  s.title = title;
  s.image = image_path;
  if (s.edit) s.edit(settings);
  if (s.choose) std::snprintf(out_path, out_size, "%s", s.choose);
  return s.result;
}
void zeltra_launcher_set_preserve_sdl(int32_t) {}

namespace {

struct Handoff : ::testing::Test {
  Script script;
  cyc_settings settings;
  cyc_bios_lookup bios{nullptr, nullptr, 0, 0};
  const char* image = "/roms/a.b.nes";
  void SetUp() override {
    g_script = &script;
    cyc_settings_default(&settings);
  }
  void TearDown() override { g_script = nullptr; }
  int run(const char* path = "/home/u/game/config.ini", bool fds = false) {
    return cyc_ui_launcher(&settings, path, nullptr, &image, fds, &bios, nullptr);
  }
};

TEST_F(Handoff, RewindAndVsyncSurviveAndClamp) {
  settings.rewind_depth = 100;
  settings.rewind_interval = 4;
  settings.vsync = 0;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script.seen.rewind_depth, 100);
  EXPECT_EQ(script.seen.rewind_interval, 4);
  EXPECT_EQ(script.seen.vsync, 2);
  EXPECT_EQ(settings.rewind_depth, 100);
  EXPECT_EQ(settings.rewind_interval, 4);
  EXPECT_EQ(settings.vsync, 0);
  settings.vsync = 1;
  run();
  EXPECT_EQ(script.seen.vsync, 1);
  EXPECT_EQ(settings.vsync, 1);
  // A launcher that ends without committing leaves the block: the copy back only clamps.
  settings.rewind_depth = 300;
  settings.rewind_interval = 0;
  settings.volume = 140;
  script.result = 4;
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(settings.rewind_depth, 240);
  EXPECT_EQ(settings.rewind_interval, 1);
  EXPECT_EQ(settings.volume, 100);
}

TEST_F(Handoff, ZapperFlagsGoInAsPlusOrMinusOne) {
  settings.zapper_mouse = 0;
  settings.zapper_crosshair = 1;
  run();
  EXPECT_EQ(script.seen.zapper_mouse, -1);
  EXPECT_EQ(script.seen.zapper_crosshair, 1);
  EXPECT_EQ(settings.zapper_mouse, 0);
  EXPECT_EQ(settings.zapper_crosshair, 1);
  script.edit = [](LauncherSettings* s) { s->zapper_mouse = 0; };
  run();
  EXPECT_EQ(settings.zapper_mouse, 1);
}

TEST_F(Handoff, ButtonsTakeTheLauncherSlotOrderBothWays) {
  // The window's order: a, b, select, start, up, down, left, right.
  for (int i = 0; i < 8; ++i) settings.bindings.buttons[0][i] = {10 + i, 20 + i};
  script.edit = [](LauncherSettings* s) {
    s->player_key_codes[0][4] = 99;  // A
    s->player_pad_codes[0][7] = 77;  // Select
  };
  run();
  const int32_t want_keys[8] = {14, 15, 16, 17, 10, 11, 13, 12};  // Up Down Left Right A B Start Select
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(script.seen.player_key_codes[0][slot], want_keys[slot]) << slot;
    EXPECT_EQ(script.seen.player_pad_codes[0][slot], want_keys[slot] + 10) << slot;
  }
  EXPECT_EQ(settings.bindings.buttons[0][0].key, 99);
  EXPECT_EQ(settings.bindings.buttons[0][2].pad, 77);
  EXPECT_EQ(settings.bindings.buttons[0][4].key, 14);
}

TEST_F(Handoff, AssistRowsNamesAndPaths) {
  run(nullptr);
  EXPECT_STREQ(script.info.rom_cache_path, "rom.cfg");
  ASSERT_EQ(script.info.assist_count, 8);
  EXPECT_STREQ(script.info.assist_labels[0], "Menu");
  EXPECT_STREQ(script.info.assist_labels[6], "Player 1: Game L");
  EXPECT_STREQ(script.info.assist_labels[7], "Player 1: Game R");
  EXPECT_EQ(script.info.assist_default_keys[0], 41);  // Escape opens the menu by default
  EXPECT_STREQ(script.info.title, "a.b");
  EXPECT_EQ(script.title, "a.b - Launcher");
  EXPECT_EQ(script.image, "/roms/a.b.nes");
  EXPECT_STREQ(script.info.platform, "NINTENDO ENTERTAINMENT SYSTEM");
  EXPECT_EQ(script.info.host_bindings, 1);
  EXPECT_EQ(script.info.bios_offered, 1);
  run("/home/u/game/config.ini", true);
  EXPECT_STREQ(script.info.rom_cache_path, "/home/u/game/rom.cfg");
  ASSERT_EQ(script.info.assist_count, 9);
  EXPECT_STREQ(script.info.assist_labels[0], "Disk (show / swap side)");
  EXPECT_STREQ(script.info.platform, "FAMICOM DISK SYSTEM");
  EXPECT_EQ(script.info.disk_pattern_count, 2);
}

TEST_F(Handoff, ResultsAndTheChosenImage) {
  const int want[5] = {0, 1, 2, 2, 2};
  for (int r = 0; r < 5; ++r) {
    script.result = r;
    EXPECT_EQ(run(), want[r]) << r;
  }
  script.result = 0;
  script.choose = "/roms/other.nes";
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(image, "/roms/other.nes");
  // A later refused run puts the caller's text back.
  script.choose = "/roms/third.nes";
  script.result = 1;
  EXPECT_EQ(run(), 1);
  EXPECT_STREQ(image, "/roms/other.nes");
}

TEST_F(Handoff, BiosVerifierNeedsNoBiosForACartridge) {
  LauncherBiosCheck check;
  std::memset(&check, 0x55, sizeof check);
  EXPECT_EQ(cyc_ui_bios_verify(&bios, "", "/roms/a.nes", &check), 1);
  EXPECT_EQ(check.usable, 1);
  EXPECT_EQ(check.not_needed, 1);
  EXPECT_EQ(check.recognised, 0);
  EXPECT_EQ(check.message[0], 0);
  EXPECT_EQ(cyc_ui_bios_verify(nullptr, "", "", &check), 0);
}

// A disk-system stand-in over real files: check compares the file's CRC-32 (zlib) with the expected one and
// answers nonzero with a reason; locate looks at the run's BIOS, else at the path in the media slot.
std::string g_bios_calls;
int check_file(const char* path, const void* expected, cyc_fds_bios_result* result) {
  std::memset(result, 0, sizeof *result);
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back((unsigned char)c);
    std::fclose(f);
  } else {
    std::snprintf(result->path, sizeof result->path, "Cannot open %s", path);
    return 2;
  }
  uint32_t crc = (uint32_t)crc32(0L, bytes.data(), (uInt)bytes.size());
  if (crc != *static_cast<const uint32_t*>(expected)) {
    std::snprintf(result->path, sizeof result->path, "Wrong BIOS (CRC %08X)", crc);
    return 3;
  }
  result->found_valid = 1;
  result->crc32 = crc;
  std::snprintf(result->path, sizeof result->path, "%s", path);
  return 0;
}
int fake_bios_check(const char* path, const void* expected, const void*, cyc_fds_bios_result* result) {
  g_bios_calls += std::string("check ") + path + ";";
  return check_file(path, expected, result);
}
int fake_bios_locate(const void* search, const void* options, cyc_fds_bios_result* result) {
  const cyc_bios_lookup* l = static_cast<const cyc_bios_lookup*>(search);
  const char* where = l->bios_path ? l->bios_path : l->media_path;
  g_bios_calls += std::string("locate ") + (where ? where : "-") + ";";
  if (!where || !*where) {
    std::memset(result, 0, sizeof *result);
    std::snprintf(result->path, sizeof result->path, "No BIOS found");
    return 1;
  }
  (void)options;
  return check_file(where, &l->bios_crc32, result);
}

TEST_F(Handoff, BiosVerifierChecksTheRunsBiosThenLocates) {
  testutil::ScratchDir dir;
  std::string good = dir.file("disksys.rom"), bad = dir.file("other.rom");
  std::vector<unsigned char> bios(8192);
  for (size_t i = 0; i < bios.size(); i++) bios[i] = (unsigned char)(i * 7 + 3);
  testutil::write_file(good, bios.data(), bios.size());
  testutil::write_file(bad, "not a bios");
  const uint32_t crc = (uint32_t)crc32(0L, bios.data(), (uInt)bios.size());
  const cyc_fds_bios_ops ops = {fake_bios_check, fake_bios_locate};
  cyc_ui_set_fds_bios_ops(&ops);
  struct Case {
    const char* run_bios;  // --fds-bios of this run, or null
    std::string chosen;    // the launcher's BIOS path
    int32_t usable;
    std::string message, calls;
  } const kCases[] = {
      // The run's BIOS: a chosen file that fails its check is the answer; else the run's BIOS is located.
      {good.c_str(), bad, 0, "Wrong BIOS (CRC", "check " + bad + ";"},
      {good.c_str(), good, 1, good + " (--fds-bios, this run)", "check " + good + ";locate " + good + ";"},
      {good.c_str(), "", 1, good + " (--fds-bios, this run)", "locate " + good + ";"},
      {bad.c_str(), "", 0, "Wrong BIOS (CRC", "locate " + bad + ";"},
      // No BIOS for this run: the chosen path is where the locate step looks.
      {nullptr, good, 1, good, "locate " + good + ";"},
      {nullptr, bad, 0, "Wrong BIOS (CRC", "locate " + bad + ";"},
      {nullptr, "", 0, "No BIOS found", "locate ;"},
  };
  for (const Case& c : kCases) {
    cyc_bios_lookup lookup{c.run_bios, "/roms/a.nes", 0, crc};
    g_bios_calls.clear();
    LauncherBiosCheck check;
    std::memset(&check, 0x55, sizeof check);
    EXPECT_EQ(cyc_ui_bios_verify(&lookup, c.chosen.c_str(), "/roms/a.fds", &check), 1);
    EXPECT_EQ(check.usable, c.usable) << c.calls;
    EXPECT_EQ(std::string(check.message).rfind(c.message, 0), 0u) << check.message;
    EXPECT_EQ(check.not_needed, 0);
    EXPECT_EQ(check.recognised, 0);
    EXPECT_EQ(g_bios_calls, c.calls);
  }
  cyc_ui_set_fds_bios_ops(nullptr);
  // The machine's own disk-system steps find nothing in this program.
  cyc_bios_lookup lookup{good.c_str(), nullptr, 0, crc};
  LauncherBiosCheck check;
  EXPECT_EQ(cyc_ui_bios_verify(&lookup, good.c_str(), "/roms/a.fds", &check), 1);
  EXPECT_EQ(check.usable, 0);
}

}  // namespace
