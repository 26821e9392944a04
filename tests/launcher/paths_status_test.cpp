// Path helpers, remembered paths, the profile choice, and the media status texts and views.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/media/card_service.h"
#include "launcher_fixture.h"

using lmtest::Model;

namespace {

// Checks the launcher model and the helpers under it: profile choice, path and file functions, the
// remembered image, status texts and views. Many tests walk a table of inputs and expected
// answers; file tests work in a scratch folder, and model tests fill a LauncherGameInfo, build a
// Model from it and then read its fields or call functions on it. Checks that involve a named pipe
// run on a worker thread, so a blocked open becomes a failed expectation and not a hang. The
// netplay test records its callback in g_activity, which it clears before each phase.
TEST(LauncherProfiles, PlatformNamesChooseProfiles) {
  struct Row {
    const char* platform;
    int32_t offers_bios;
    const char* id;
  } rows[] = {{"famicom", 0, "nes"},        {"NINTENDO ENTERTAINMENT SYSTEM", 0, "nes"},
              {"PLAYSTATION 2", 0, "ps2"},  {"playstation", 0, "psx"},
              {"Sega Saturn", 0, "saturn"}, {"SEGA 32X", 0, "daduzuv"},
              {"Game Boy", 0, "gb"},        {"Commodore 64", 0, "snes"},
              {"Commodore 64", 1, "psx"},   {nullptr, 0, "snes"}};
  // Case does not matter, and "PLAYSTATION 2" must not be caught by the shorter "playstation". An
  // unknown platform falls back to snes, but the same "Commodore 64" becomes psx once a BIOS is
  // offered.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.platform ? r.platform : "(none)");
    LauncherGameInfo g = lmtest::blank_info();
    g.platform = r.platform;
    g.bios_offered = r.offers_bios;
    EXPECT_STREQ(launcher_profile_for(&g)->id, r.id);
  }
  EXPECT_STREQ(launcher_profile_for(nullptr)->id, "snes");
  const LauncherSystemProfile* nes = launcher_profile_by_id("nes");
  ASSERT_NE(nes, nullptr);
  EXPECT_EQ(nes->pad_button_count, 8);
  EXPECT_STREQ(nes->pad_buttons[6].name, "Start");
  EXPECT_STREQ(nes->file_type_label, "NES ROM (.nes)");
}

TEST(LauncherProfiles, GameInfoCopy) {
  LauncherGameInfo g = lmtest::blank_info();
  Model bare(&g);
  EXPECT_STREQ(bare->title, "Unknown Game");
  EXPECT_STREQ(bare->media_noun, "ROM");
  EXPECT_EQ(bare->players, 2);  // 0 means two
  g.platform = "PLAYSTATION";
  // Twelve players are cut to 8 in the model.
  g.players = 12;
  g.refresh_hz = 144;
  g.config_path = "/games/gh/config.ini";
  g.assist_count = 8;
  // With 8 assists, a slot of 9 gives the index -1.
  g.assist_pad_slot = 9;
  Model psx(&g);
  EXPECT_EQ(psx->players, 8);
  EXPECT_EQ(psx->refresh_class, 4);
  EXPECT_STREQ(psx->base_dir, "/games/gh/");
  EXPECT_EQ(psx->assist_pad_index, -1);
  struct HzRow {
    int32_t hz, cls;
  } hz[] = {{0, 6}, {60, 1}, {90, 2}, {119, 2}, {144, 4}, {165, 5}, {359, 6}, {360, 7}};
  // A class runs up to the next threshold: 119 stays with 90 in class 2, and 359 is still 6 while
  // 360 reaches 7. A rate of 0 answers 6, not the lowest class.
  for (const HzRow& r : hz) EXPECT_EQ(lm_refresh_class(r.hz), r.cls) << r.hz;
  // A config path without a folder makes the working folder the base, with a closing slash as in
  // "/games/gh/".
  g.config_path = "config.ini";
  Model here(&g);
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(here->base_dir), std::string(cwd) + "/");
}

TEST(LauncherPaths, StemsKeysAndNames) {
  struct StemRow {
    const char* path;
    const char* stem;
  } stems[] = {{"/a/b/.hidden", ".hidden"}, {"C:\\Games\\My.Game.NES", "my.game"}, {"disc1.cue", "disc1"}, {"", ""}};
  // A leading dot starts a name, not an extension, so ".hidden" stays whole. Backslashes separate
  // folders too, only the last extension goes, and the rest is lowered: "My.Game.NES" gives
  // "my.game". The return value is the stem's length.
  for (const StemRow& r : stems) {
    char out[128];
    EXPECT_EQ(lm_path_stem(r.path, out), strlen(r.stem));
    EXPECT_STREQ(out, r.stem) << r.path;
  }
  char a[512], b[512];
  // The key evens out slashes, case and extension, so the .cue and the .bin of one disc share a
  // key.
  lm_path_key("C:\\Games\\Disc1.CUE", a);
  lm_path_key("c:/games/disc1.bin", b);
  EXPECT_STREQ(a, b);
  EXPECT_STREQ(a, "c:/games/disc1");
  // 512 characters and the NUL need 513 bytes, one more than the buffer has. The answer is 0, not
  // a shortened key, which could match another path.
  EXPECT_EQ(lm_path_key(std::string(512, 'x').c_str(), a), 0u);
  lm_path_key("/x/.cfg", a);
  EXPECT_STREQ(a, "/x/.cfg");

  EXPECT_TRUE(lm_same_cache_name("/a/ROM.NES", "c:\\b\\rom.nes"));
  // Both paths end in a slash and so have no file name; two empty names do not count as the same.
  EXPECT_FALSE(lm_same_cache_name("/a/", "/b/"));
  struct CandRow {
    const char* folder;
    const char* name;
    const char* out;
  } cands[] = {{"/exe", "rom.cfg", "/exe/rom.cfg"},
               {"/exe", "sub/rom.cfg", "sub/rom.cfg"},
               {"/exe", "C:x", "C:x"},
               {"/exe", "C:", "/exe/C:"},
               {"", "rom.cfg", "rom.cfg"}};
  // The folder is put in front only of a bare name. A name with a separator, or with a drive
  // prefix and something after it ("C:x"), is used as it stands, while "C:" alone is treated as a
  // bare name.
  for (const CandRow& r : cands) {
    char out[64];
    ASSERT_TRUE(lm_cache_candidate_path(r.folder, r.name, out, sizeof out));
    EXPECT_STREQ(out, r.out);
  }
  char small[8];
  // "/exe/rom.cfg" needs 13 bytes with its NUL and the buffer has 8, so the call fails.
  EXPECT_FALSE(lm_cache_candidate_path("/exe", "rom.cfg", small, sizeof small));
  EXPECT_FALSE(lm_cache_candidate_path("/exe", "", small, sizeof small));
  EXPECT_TRUE(lps_streq_ci("Famicom", "FAMICOM"));
  EXPECT_FALSE(lps_streq_ci("\xC3\xA9", "\xC3\x89"));  // only A..Z fold
}

TEST(LauncherPaths, AppendAndCopyStopAtTheBuffer) {
  char buf[8] = "abc";
  // Three of the 8 bytes are taken and one is for the NUL, so four of the seven letters fit. The
  // answer is the resulting length 7, not the 10 that the uncut text would have.
  EXPECT_EQ(lm_appendf(buf, sizeof buf, "%s", "defghij"), 7);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(lm_appendf(buf, sizeof buf, "%s", "x"), 7);  // full: the current length
  EXPECT_STREQ(buf, "abcdefg");
  char dst[4];
  safe_copy(dst, sizeof dst, "hello");
  EXPECT_STREQ(dst, "hel");
  // A null source still writes the terminator, so the old "hel" does not survive.
  safe_copy(dst, sizeof dst, nullptr);
  EXPECT_STREQ(dst, "");
  errno = 0;
  EXPECT_EQ(lm_fopen_utf8("/tmp/x", "rb+x"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(lm_fopen_utf8("/tmp/\xFF", "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // The four bytes are U+1F600, beyond one UTF-16 unit. Less 0x10000 it is 0xF600: the upper ten
  // bits, 0x3D, give 0xD83D and the lower ten, 0x200, give 0xDE00.
  char16_t* wide = lm_native_save_path_wide("a\xF0\x9F\x98\x80");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], 0xD83D);
  EXPECT_EQ(wide[2], 0xDE00);
  // The converted path is heap memory that the caller frees.
  free(wide);
  EXPECT_EQ(lm_native_save_path_wide("\xC0\x80"), nullptr);  // overlong
}

TEST(LauncherPaths, FileHelpers) {
  testutil::ScratchDir dir;
  uint8_t* bytes = nullptr;
  // The size starts at 9, so the 0 expected for the empty file must have been written by the call.
  // An empty file is a success, unlike the missing one below.
  size_t size = 9;
  testutil::write_file(dir.file("empty"), "");
  ASSERT_TRUE(lm_read_whole_file(dir.file("empty").c_str(), &bytes, &size));
  EXPECT_EQ(size, 0u);
  free(bytes);
  EXPECT_FALSE(lm_read_whole_file(dir.file("nope").c_str(), &bytes, &size));
  auto data = testutil::pseudo_random_bytes(20000, 3);
  testutil::write_file(dir.file("src"), data.data(), data.size());
  // Neither stream is kept here, so closing both is left to the function. The comparison below
  // sees all 20000 bytes only once the target has been flushed.
  EXPECT_TRUE(lm_copy_open_files(fopen(dir.file("src").c_str(), "rb"), fopen(dir.file("dst").c_str(), "wb")));
  EXPECT_EQ(testutil::read_file(dir.file("dst")), data);
  // Linux fails writes to this device with ENOSPC, so the copy must report a write error. Where
  // the device cannot be opened, the step is skipped.
  FILE* full = fopen("/dev/full", "wb");
  if (full) {
    EXPECT_FALSE(lm_copy_open_files(fopen(dir.file("src").c_str(), "rb"), full));
  }
}

TEST(LauncherPaths, RememberedImage) {
  testutil::ScratchDir dir;
  std::string game = dir.file("game.nes");
  testutil::write_file(game, "NES");
  char out[1024];
  testutil::write_file(dir.file("crlf.cfg"), game + "\r\n");
  // Both the carriage return and the newline are stripped; a leftover "\r" would name a file that
  // does not exist.
  ASSERT_TRUE(lm_try_cached_rom_name(dir.file("crlf.cfg").c_str(), out));
  EXPECT_EQ(std::string(out), game);
  testutil::write_file(dir.file("stale.cfg"), dir.file("moved.nes") + "\n");
  // The line is well formed but its target does not exist, so the remembered path is refused.
  EXPECT_FALSE(lm_try_cached_rom_name(dir.file("stale.cfg").c_str(), out));
  testutil::write_file(dir.file("blank.cfg"), "\n");
  EXPECT_FALSE(lm_try_cached_rom_name(dir.file("blank.cfg").c_str(), out));
  auto junk = testutil::pseudo_random_bytes(3000, 11);
  testutil::write_file(dir.file("junk.cfg"), junk.data(), junk.size());
  EXPECT_FALSE(lm_try_cached_rom_name(dir.file("junk.cfg").c_str(), out));

  // A bare name is looked up in the working folder first.
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  testutil::write_file("rom.cfg", "game.nes\n");
  bool found = lm_try_cached_rom_name("rom.cfg", out);
  // The working folder belongs to the whole process, and a failed ASSERT leaves the test at once.
  // Going back before the result is checked keeps later tests out of the scratch folder.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(found);
  // The answer stays the bare name from the file; it is not turned into an absolute path.
  EXPECT_STREQ(out, "game.nes");
}

// Runs a check that must answer at once although a named pipe is involved. A check blocked on the pipe is
// released by opening its other end, and counts as a failure.
bool answers_without_blocking(const std::string& fifo, const std::function<void()>& check) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    check();
    done = true;
  });
  // Waits at most about 3 seconds, 300 steps of 10 ms, and stops early once the worker is done.
  for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken before the release loop, so a check that finishes only because the loop freed it still
  // counts as blocked.
  bool quick = done;
  while (!done) {
    // With O_NONBLOCK, opening a pipe for writing fails at once when nobody reads, so this loop
    // cannot hang itself. When the worker is waiting in its open, this one succeeds and frees it,
    // and the close then gives it end of file. The loop repeats because a check may open the pipe
    // more than once.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The worker uses done and check by reference, so it must end before this function returns.
  worker.join();
  return quick;
}

// Only a regular file (or a link to one) opens for reading or is read whole: a folder, a pipe and a device
// do not, and a pipe never blocks the question, whether it is asked directly or through a remembered path.
TEST(LauncherPaths, OnlyRegularFilesOpenAndPipesNeverBlock) {
  testutil::ScratchDir dir;
  std::string game = dir.file("game.nes"), fifo = dir.file("fifo.nes"), folder = dir.file("folder.nes");
  testutil::write_file(game, "NES");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(game.c_str(), dir.file("link.nes").c_str()), 0);
  struct Case {
    std::string path;
    bool opens;
  } const kCases[] = {{game, true},         {dir.file("link.nes"), true}, {fifo, false},         {folder, false},
                      {"/dev/null", false}, {dir.file("gone"), false},    {std::string(), false}};
  for (const Case& c : kCases) {
    // Starts as the opposite of the expected answer, so a check that never assigns it fails.
    bool opens = !c.opens;
    EXPECT_TRUE(answers_without_blocking(fifo, [&] { opens = lm_opens_for_reading(c.path.c_str()); })) << c.path;
    EXPECT_EQ(opens, c.opens) << c.path;
    long size = 0;
    EXPECT_TRUE(answers_without_blocking(fifo, [&] { size = launcher_native_save_size(c.path.c_str()); })) << c.path;
    // The game file holds the three bytes "NES", also when reached through the link; what does not
    // open answers -1, which keeps it apart from an empty file's 0.
    EXPECT_EQ(size, c.opens ? 3 : -1) << c.path;
    uint8_t* bytes = nullptr;
    size_t read = 0;
    // -1 is neither of the function's two expected answers, so it shows up if the call never ran.
    int whole = -1;
    EXPECT_TRUE(answers_without_blocking(fifo, [&] { whole = lm_read_whole_file(c.path.c_str(), &bytes, &read); }))
        << c.path;
    EXPECT_EQ(whole, c.opens ? 1 : 0) << c.path;
    EXPECT_EQ(read, c.opens ? 3u : 0u) << c.path;
    free(bytes);
  }
  // A remembered path naming the pipe or the folder, and a remembered-path file that is itself a pipe.
  char out[1024];
  // Both targets exist on disk, so existence alone must not be enough for a remembered path to be
  // accepted.
  for (const std::string& named : {fifo, folder}) {
    testutil::write_file(dir.file("rom.cfg"), named + "\n");
    int found = -1;
    EXPECT_TRUE(answers_without_blocking(fifo, [&] {
      found = lm_try_cached_rom_name(dir.file("rom.cfg").c_str(), out);
    })) << named;
    EXPECT_EQ(found, 0) << named;
  }
  int found = -1;
  EXPECT_TRUE(answers_without_blocking(fifo, [&] { found = lm_try_cached_rom_name(fifo.c_str(), out); }));
  EXPECT_EQ(found, 0);
}

TEST(LauncherPaths, HostKeptMediaWritesNoSidecar) {
  testutil::ScratchDir dir;
  std::string game = dir.file("game.nes");
  testutil::write_file(game, std::string(64, 'x'));
  uint8_t sha[1][32];
  // The accepted digest is that of the game file itself, so that choosing the file verifies it.
  lmtest::unhex(lmtest::tool_digest("sha256sum", game), sha[0]);
  LauncherGameInfo info = lmtest::nes_info(sha);
  std::string cfg = dir.file("rom.cfg");
  info.rom_cache_path = cfg.c_str();
  Model kept(&info);
  launcher_model_set_rom(kept.get(), game.c_str());
  // Without this, the missing sidecar below would prove nothing: an image that was not verified
  // might be left out for that reason alone.
  ASSERT_EQ(kept->verification, 1);
  lm_persist_cart_rom(kept.get());
  EXPECT_EQ(access(cfg.c_str(), F_OK), -1);
  lm_persist_setup_sidecars(kept.get());
  // The whole folder is compared, so a sidecar under any other name would show as well.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.nes"}));

  // Image and cache path stay the same and only this flag changes, so the file that now appears is
  // due to it.
  info.host_keeps_media = 0;
  Model written(&info);
  launcher_model_set_rom(written.get(), game.c_str());
  lm_persist_cart_rom(written.get());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(testutil::read_file(cfg).data()), game.size() + 1), game + "\n");
}

TEST(LauncherStatus, HeadlineAndReport) {
  // Only the first byte is set and the other 31 are zero, which gives "11" and 62 zeros in the
  // report.
  uint8_t sha[1][32] = {{0x11}};
  LauncherGameInfo info = lmtest::nes_info(sha);
  Model m(&info);
  char text[2048];
  launcher_model_rom_headline(m.get(), text, sizeof text);
  EXPECT_STREQ(text, "No ROM loaded");
  launcher_model_rom_report(m.get(), text, sizeof text);
  EXPECT_EQ(std::string(text),
            "Gravenhall: No ROM loaded\nFile: (none)\nRequired: the ROM it was built from (SHA-256 11" +
                std::string(62, '0') + ")\n");
  m->media_chosen = 1;
  safe_copy(m->media_path, sizeof m->media_path, "/x/g.nes");
  launcher_model_rom_headline(m.get(), text, sizeof text);
  // An image is chosen but no verification state is set yet; this reads the same as state 4 in the
  // table below.
  EXPECT_STREQ(text, "ROM not recognized");
  const char* heads[] = {"ROM verified",       "ROM not verified",   "Wrong ROM",
                         "ROM not recognized", "Archive, not a ROM", "ROM unreadable"};
  for (int v = 1; v <= 6; ++v) {
    m->verification = v;
    launcher_model_rom_headline(m.get(), text, sizeof text);
    EXPECT_STREQ(text, heads[v - 1]);
  }
  safe_copy(m->sha256_hex, sizeof m->sha256_hex, "aa");
  safe_copy(m->matched_dump_name, sizeof m->matched_dump_name, "Gravenhall (World)");
  safe_copy(m->verification_text, sizeof m->verification_text, "Because.");
  int n = launcher_model_rom_report(m.get(), text, 60);
  EXPECT_EQ(n, 59);  // cut at the buffer's end
  launcher_model_rom_report(m.get(), text, sizeof text);
  // Digests that are not known keep their lines with nothing after the colon.
  EXPECT_NE(std::string(text).find("SHA-256: aa\nSHA-1: \nCRC32: \nIdentified as: Gravenhall (World)\n"),
            std::string::npos);
  EXPECT_EQ(std::string(text).substr(strlen(text) - 9), "Because.\n");
  // The SHA-256 alone is enough here, since SHA-1 and CRC32 are still empty.
  EXPECT_TRUE(launcher_model_rom_has_fingerprint(m.get()));
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), "/x/g.nes");
  EXPECT_STREQ(launcher_model_effective_rom_path(nullptr), "");
  // The headline answers the length it wrote, also when the buffer cuts it.
  m->verification = 5;
  // "Archive, not a ROM" has 18 characters. A buffer of 8 keeps 7 and the NUL, and a buffer of 1
  // has room for the NUL only.
  EXPECT_EQ(launcher_model_rom_headline(m.get(), text, sizeof text), 18);
  EXPECT_EQ(launcher_model_rom_headline(m.get(), text, 8), 7);
  EXPECT_STREQ(text, "Archive");
  EXPECT_EQ(launcher_model_rom_headline(m.get(), text, 1), 0);
  EXPECT_STREQ(text, "");
}

// The callback lambda captures nothing, so its calls are recorded at namespace scope, in order.
std::vector<int32_t> g_activity;

TEST(LauncherStatus, NetplayViewsTellTheGameOnceEachWay) {
  g_activity.clear();
  static const ZeltraLauncherCNetplayCallbacks netplay{};
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.netplay_offered = 1;
  info.netplay = &netplay;
  info.netplay_started = [](int32_t on) { g_activity.push_back(on); };
  Model m(&info);
  // Only crossings count: 3 reports 1, then 7, 4 and 8 stay within netplay; 0 reports 0, then 1
  // and 0 stay outside; 9 reports 1 again.
  for (int32_t view : {3, 7, 4, 8, 0, 1, 0, 9}) launcher_model_set_view(m.get(), view);
  EXPECT_EQ(g_activity, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(m->card_service_start, 0);
  // Opening on the Netplay view tells the game there; the next netplay view does not tell it again.
  g_activity.clear();
  info.netplay_autostart = 1;
  static const CardServiceApi cards{};
  info.card_service = &cards;
  // Opening alone moves to view 3 and reports the 1. View 7 adds nothing and view 0 reports the 0.
  lmtest::Opened autostart(&info);
  EXPECT_EQ(autostart->view, 3);
  EXPECT_EQ(autostart->card_service_start, 1);
  launcher_model_set_view(autostart.get(), 7);
  launcher_model_set_view(autostart.get(), 0);
  EXPECT_EQ(g_activity, (std::vector<int32_t>{1, 0}));
  // Without netplay on offer, no view tells the game anything.
  g_activity.clear();
  info.netplay_offered = 0;
  info.netplay_autostart = 0;
  info.card_service = nullptr;
  Model none(&info);
  launcher_model_set_view(none.get(), 3);
  launcher_model_set_view(none.get(), 0);
  EXPECT_TRUE(g_activity.empty());
}

TEST(LauncherStatus, ViewsAndDiscs) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  launcher_model_set_view(m.get(), 3);
  // A page state is planted so that its reset can be seen. View 10 is refused and leaves view 3 in
  // place; the accepted move to view 4 sets the state back to 0.
  m->netplay_page_state = 5;
  launcher_model_set_view(m.get(), 10);
  EXPECT_EQ(m->view, 3);
  launcher_model_set_view(m.get(), 4);
  EXPECT_EQ(m->view, 4);
  EXPECT_EQ(m->netplay_page_state, 0);
  // Player 9 is cut to 7, the highest index for eight players.
  launcher_model_open_config(m.get(), 9);
  EXPECT_EQ(m->view, 2);
  EXPECT_EQ(m->controller_player, 7);
  EXPECT_EQ(launcher_model_disc_count(m.get()), 0);
  EXPECT_EQ(launcher_model_disc_selected(m.get()), -1);
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 0), "");

  LauncherDiscRecord discs[] = {{1, "First", "C:\\games\\disc1.cue"}, {0, nullptr, "a/b\\c.bin"}, {0, "", "d.cue"}};
  info.discs = discs;
  info.disc_count = 3;
  Model d(&info);
  // An empty label is replaced by the position counted from one, and a number of 0 is replaced in
  // the same way: index 1 answers 2.
  EXPECT_STREQ(launcher_model_disc_label(d.get(), 2), "Disc 3");
  EXPECT_STREQ(launcher_model_disc_suggested_name(d.get(), 0), "disc1.cue");
  EXPECT_STREQ(launcher_model_disc_suggested_name(d.get(), 1), "c.bin");
  EXPECT_EQ(launcher_model_disc_number(d.get(), 0), 1);
  EXPECT_EQ(launcher_model_disc_number(d.get(), 1), 2);
  // The result is the distance to scroll, with a margin of 10. The bottom 120 plus 10 is 20 past
  // the edge 110; in the next call the top 5 less 10 is 15 above the edge 10, hence -15. An item
  // already in view needs 0.
  EXPECT_FLOAT_EQ(launcher_model_scroll_into_view(100, 120, 0, 110, 10), 20);
  EXPECT_FLOAT_EQ(launcher_model_scroll_into_view(5, 20, 10, 110, 10), -15);
  EXPECT_FLOAT_EQ(launcher_model_scroll_into_view(50, 60, 0, 110, 10), 0);
}

}  // namespace
