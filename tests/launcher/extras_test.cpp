// Disc sets and sibling discs, transfer paks, native saves, the password record, the ROM patch cache,
// job outcomes and the model's labels.
#include <errno.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "launcher_fixture.h"
#include "util/atomic_file_seam.h"

namespace {

using lmtest::Opened;

TEST(LauncherDiscs, SiblingDiscsByTheirNumberedNames) {
  testutil::ScratchDir dir;
  std::string d1 = dir.file("Game (Disc 1).cue"), d2 = dir.file("Game (Disc 2).cue"),
              d3 = dir.file("Game (Disc 3).cue");
  for (const std::string& p : {d1, d2, d3}) testutil::write_file(p, "cue");
  std::string kept = dir.file("mine.cue");
  testutil::write_file(kept, "cue");
  LauncherDiscRecord discs[] = {
      {1, nullptr, d1.c_str()}, {2, nullptr, "missing2.cue"}, {3, nullptr, kept.c_str()}, {1, nullptr, "dup.cue"}};
  LauncherGameInfo g = lmtest::blank_info();
  g.platform = "PLAYSTATION";
  g.discs = discs;
  g.disc_count = 4;
  g.host_keeps_media = 1;
  Opened m(&g);
  // One path was filled in: that of disc 2, whose own file does not exist while "Game (Disc
  // 2).cue" stands beside disc 1.
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 1)), d2);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 2)), kept);  // an existing file is kept
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 3), "dup.cue");       // the anchor's own number is skipped

  // "Disc 10" is not disc 1; "Disc1" without a blank is, twice in one path.
  std::string ten = dir.file("Game Disc 10.bin"), one = dir.file("Disc1 Game Disc1.bin"),
              two = dir.file("Disc2 Game Disc2.bin");
  for (const std::string& p : {ten, one, two}) testutil::write_file(p, "bin");
  LauncherDiscRecord tens[] = {{1, nullptr, ten.c_str()}, {2, nullptr, "none.bin"}};
  g.discs = tens;
  g.disc_count = 2;
  Opened t(&g);
  // A plain text match would find "Disc 1" inside "Disc 10", so the digit that follows has to rule
  // it out.
  EXPECT_EQ(launcher_model_autofill_sibling_discs(t.get()), 0);
  LauncherDiscRecord ones[] = {{1, nullptr, one.c_str()}, {2, nullptr, "none.bin"}};
  g.discs = ones;
  Opened o(&g);
  // Both numbers in the name have to change together: "Disc1 Game Disc1.bin" leads to "Disc2 Game
  // Disc2.bin", while changing one of them would name a file that does not exist.
  EXPECT_EQ(launcher_model_autofill_sibling_discs(o.get()), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(o.get(), 1)), two);
  launcher_model_set_disc_path(o.get(), 1, "/x/track.SBI");  // no pairing callback: refused, old path kept
  EXPECT_EQ(std::string(launcher_model_disc_path(o.get(), 1)), two);
  EXPECT_STREQ(o->setup_error, "Select a supported disc first, then select its matching SBI file.");
}

TEST(LauncherDiscs, SelectingADiscDropsAStartEntryOfAnother) {
  LauncherDiscRecord discs[] = {{1, nullptr, "/d/1.cue"}, {2, nullptr, "/d/2.cue"}};
  LauncherGameInfo g = lmtest::blank_info();
  g.platform = "PLAYSTATION";
  g.discs = discs;
  g.disc_count = 2;
  Opened m(&g);
  m->start_list_offered = 1;
  // The first field is the disc number, counted from 1, whereas selected_disc and the select calls
  // use indexes from 0.
  LauncherStartEntry entries[2] = {{1, 3, 1, ""}, {2, 0, 0, "/r/replay"}};
  launcher_model_set_start_entries(m.get(), entries, 2, nullptr);
  // Set beforehand to show that choosing a start entry clears it.
  m->settings.start_sync = 1;
  launcher_model_select_start(m.get(), 0);
  EXPECT_EQ(m->start_selected, 0);
  EXPECT_EQ(m->selected_disc, 0);
  EXPECT_EQ(m->settings.start_sync, 0);
  // Index 1 is disc 2, but the chosen entry belongs to disc 1, so the choice falls back to -1,
  // meaning none.
  launcher_model_select_disc(m.get(), 1);
  EXPECT_EQ(m->start_selected, -1);
  EXPECT_STREQ(m->media_path, "/d/2.cue");
}

TEST(LauncherPaks, NesHasNoPortsAndN64PortsBlock) {
  LauncherGameInfo nes = lmtest::nes_info(nullptr);
  Opened m(&nes);
  EXPECT_EQ(launcher_model_pak_ports(m.get()), 0);
  // Without ports the call changes nothing, and -1 below means that no port blocks the start.
  launcher_model_set_tpak_rom(m.get(), 0, "/x.gb");
  EXPECT_STREQ(m->settings.tpak_rom[0], "");
  EXPECT_EQ(launcher_model_tpak_blocking_port(m.get()), -1);

  testutil::ScratchDir dir;
  std::string rom = dir.file("poke.gb"), save = dir.file("poke.sav");
  testutil::write_file(rom, "gb");
  testutil::write_file(save, "sv");
  LauncherGameInfo g = lmtest::blank_info();
  g.platform = "NINTENDO 64";
  g.players = 2;
  // The smaller number wins: 2 players with a limit of 4 give 2 ports.
  g.pak_port_limit = 4;
  g.tpak_file_checks = 1;
  // Stands in for the host's cartridge check and refuses any path containing "bad". The verdict
  // travels in rom_refused, while the return value stays 1. The lambda captures nothing, so it
  // converts to the plain function pointer needed here.
  g.tpak_inspect = [](const char* r, const char*, LauncherTpakInfo* info) -> int32_t {
    info->rom_refused = strstr(r, "bad") != nullptr;
    return 1;
  };
  Opened n(&g);
  ASSERT_EQ(launcher_model_pak_ports(n.get()), 2);
  launcher_model_set_n64_pak_kind(n.get(), 1, 1);
  EXPECT_EQ(launcher_model_tpak_blocking_port(n.get()), 1);  // on without files
  launcher_model_set_tpak_rom(n.get(), 1, rom.c_str());
  launcher_model_set_tpak_save(n.get(), 1, save.c_str());
  EXPECT_EQ(launcher_model_tpak_blocking_port(n.get()), -1);
  // A named pipe is no readable save, and the check never waits on it.
  const std::string pipe = dir.file("pipe.sav");
  // Opening a pipe for reading blocks until someone opens it for writing, so a check that simply
  // opened the save would hang here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  launcher_model_set_tpak_save(n.get(), 1, pipe.c_str());
  EXPECT_EQ(launcher_model_tpak_blocking_port(n.get()), 1);
  // Puts a readable save back, so that the next call is about the cartridge alone.
  launcher_model_set_tpak_save(n.get(), 1, save.c_str());
  launcher_model_set_tpak_rom(n.get(), 1, "/bad.gb");
  // A refused cartridge leaves the earlier one in place and explains itself in the port's refusal
  // text.
  EXPECT_EQ(std::string(n->settings.tpak_rom[1]), rom);
  EXPECT_STREQ(n->tpak_refusal[1], "This file cannot be used here.");
  std::string other = dir.file("other.gb");
  testutil::write_file(other, "gb");
  launcher_model_set_tpak_rom(n.get(), 1, other.c_str());
  EXPECT_STREQ(n->settings.tpak_save[1], "");  // a new cartridge drops the old save
}

// A game whose save lives in its own folder. The members are built in order, folder, path, then
// description, and the description keeps a pointer into the path's text. The object must therefore
// outlive the models opened on it, and save must not be changed or the object copied.
struct SaveGame {
  testutil::ScratchDir dir;
  std::string save = dir.file("game.sav");
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  SaveGame() { g.native_save_path = save.c_str(); }
};

TEST(LauncherSaves, ImportKeepsABackupAndNoTemporaryFile) {
  SaveGame s;
  // The two seeds give two different saves of the same size, so a mix-up of backup and save shows.
  auto old_bytes = testutil::pseudo_random_bytes(8192, 1), new_bytes = testutil::pseudo_random_bytes(8192, 2);
  testutil::write_file(s.save, old_bytes.data(), old_bytes.size());
  std::string src = s.dir.file("import.srm");
  testutil::write_file(src, new_bytes.data(), new_bytes.size());
  Opened m(&s.g);
  launcher_model_import_sram(m.get(), src.c_str());
  EXPECT_STREQ(m->save_status, "Imported 8192 native save bytes.");
  EXPECT_EQ(testutil::read_file(s.save), new_bytes);
  EXPECT_EQ(testutil::read_file(s.save + ".bak"), old_bytes);
  // The import writes under this name first and renames it over the save, so it must be gone
  // afterwards.
  EXPECT_EQ(access((s.save + ".import.tmp").c_str(), F_OK), -1);

  std::string empty = s.dir.file("empty.srm");
  testutil::write_file(empty, "");
  launcher_model_import_sram(m.get(), empty.c_str());
  EXPECT_STREQ(m->save_status, "Save import rejected: the file is empty or unreadable.");
  // Importing the save onto itself is recognised and refused, instead of being reported as a
  // successful import.
  launcher_model_import_sram(m.get(), s.save.c_str());
  EXPECT_STREQ(m->save_status, "That file is already the current save.");
  // With an expected size set, any other size is refused before the save is touched. The
  // description is changed first and a new model is opened on it.
  s.g.native_save_size = 4096;
  Opened sized(&s.g);
  launcher_model_import_sram(sized.get(), src.c_str());
  EXPECT_STREQ(sized->save_status, "Save import rejected: 8192 bytes; expected 4096 native save bytes.");
  EXPECT_EQ(testutil::read_file(s.save), new_bytes);
}

TEST(LauncherSaves, FailedBackupAndPlantedLinkKeepTheSave) {
  SaveGame s;
  auto old_bytes = testutil::pseudo_random_bytes(2048, 3);
  testutil::write_file(s.save, old_bytes.data(), old_bytes.size());
  std::string src = s.dir.file("import.srm");
  testutil::write_file(src, "new save");
  Opened m(&s.g);
  // Fails each atomic write at its write step with an I/O error; the other steps return 0 and go
  // on.
  zeltra_atomic_file_set_fault_hook(
      [](void*, zeltra_atomic_step st, const char*) { return st == ZELTRA_STEP_WRITE ? EIO : 0; }, nullptr);
  launcher_model_import_sram(m.get(), src.c_str());
  // The hook is global, so it comes off before anything else is written, and before a check could
  // end the test with it still in place.
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  EXPECT_STREQ(m->save_status, "Could not import the save; the existing save was kept.");
  EXPECT_EQ(testutil::read_file(s.save), old_bytes);
  EXPECT_EQ(access((s.save + ".import.tmp").c_str(), F_OK), -1);

  std::string victim = s.dir.file("victim");
  testutil::write_file(victim, "precious");
  // A link at the temporary name would lead the new save into the victim file if the import opened
  // whatever stands there.
  ASSERT_EQ(symlink(victim.c_str(), (s.save + ".import.tmp").c_str()), 0);
  launcher_model_import_sram(m.get(), src.c_str());
  EXPECT_STREQ(m->save_status, "Imported 8 native save bytes.");
  EXPECT_EQ(testutil::read_file(victim), std::vector<unsigned char>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  struct stat st;
  // lstat, because stat would follow a link: had the planted link itself been renamed over the
  // save, this shows it.
  ASSERT_EQ(lstat(s.save.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save path that holds a pipe or a device is neither read back nor renamed over: the import is
// refused at once and the node stays (a pipe nobody writes would hold the read-back for ever). The
// device (the same as /dev/null) is made in the test's own folder.
TEST(LauncherSaves, ImportOverAPipeOrADeviceIsRefused) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "device");
    SaveGame s;
    // Device 1,3 is the null device on Linux. Making a device node needs root, so the assertion
    // stops the test where that is not allowed.
    ASSERT_EQ(pipe ? mkfifo(s.save.c_str(), 0600) : mknod(s.save.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    std::string src = s.dir.file("import.srm");
    testutil::write_file(src, "new save");
    Opened m(&s.g);
    // The import runs in a child because a hang in this process would stop the whole test program.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);  // a read-back that waits on the pipe ends the child here
      // Exit status 0 stands for a refused import. _exit leaves without running the parent's
      // cleanup, such as removing the folder, a second time.
      _exit(lm_import_file_atomic(src.c_str(), s.save.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by the alarm did not exit normally, so a hang fails here as surely as an
    // import that went through.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st;
    ASSERT_EQ(lstat(s.save.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, pipe ? S_IFIFO : S_IFCHR);
    // Neither a temporary file nor a backup exists, so the refusal came before either was left
    // behind.
    EXPECT_EQ(access((s.save + ".import.tmp").c_str(), F_OK), -1);
    EXPECT_EQ(access((s.save + ".bak").c_str(), F_OK), -1);
  }
}

// Clearing the save: it goes only once its backup is written. A backup that fails (a write error, a folder
// in the backup's place) leaves the save as it was; a good one holds the save's bytes.
TEST(LauncherSaves, ClearKeepsTheSaveWhenItsBackupFails) {
  auto bytes = testutil::pseudo_random_bytes(8192, 9);
  {
    SaveGame s;
    testutil::write_file(s.save, bytes.data(), bytes.size());
    Opened m(&s.g);
    zeltra_atomic_file_set_fault_hook(
        [](void*, zeltra_atomic_step st, const char*) { return st == ZELTRA_STEP_WRITE ? EIO : 0; }, nullptr);
    launcher_model_clear_sram(m.get());
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    // The write error hit the backup, so the save still has its bytes and no half-written backup
    // stays.
    EXPECT_EQ(testutil::read_file(s.save), bytes);
    EXPECT_EQ(access((s.save + ".bak").c_str(), F_OK), -1);
  }
  {
    SaveGame s;
    testutil::write_file(s.save, bytes.data(), bytes.size());
    // A folder at the backup's name cannot be replaced by a file, which makes the backup fail
    // without any hook.
    ASSERT_EQ(mkdir((s.save + ".bak").c_str(), 0700), 0);
    Opened m(&s.g);
    launcher_model_clear_sram(m.get());
    EXPECT_EQ(testutil::read_file(s.save), bytes);
  }
  SaveGame s;
  testutil::write_file(s.save, bytes.data(), bytes.size());
  Opened m(&s.g);
  launcher_model_clear_sram(m.get());
  EXPECT_EQ(access(s.save.c_str(), F_OK), -1);
  EXPECT_EQ(testutil::read_file(s.save + ".bak"), bytes);
}

// A save whose size says more than a read gives (here a link to a kernel file that reports 4096 bytes
// and reads a few): the import reads it to its end and backs that up before replacing it.
TEST(LauncherSaves, SaveShorterThanItsSizeIsStillBackedUp) {
  // Lists the processors that are online, for example "0-7". The kernel reports a fixed size for
  // such files, more than a read returns.
  const char* shrinking = "/sys/devices/system/cpu/online";
  struct stat kernel_file;
  if (stat(shrinking, &kernel_file) != 0 || access(shrinking, R_OK) != 0) GTEST_SKIP() << "no " << shrinking;
  const std::vector<unsigned char> content = testutil::read_file(shrinking);
  // The test needs the difference between size and content. Where the file is empty or as long as
  // it claims, there is nothing to show, so it is skipped.
  if (content.empty() || off_t(content.size()) >= kernel_file.st_size) GTEST_SKIP() << shrinking << " reads whole";
  SaveGame s;
  ASSERT_EQ(symlink(shrinking, s.save.c_str()), 0);
  std::string src = s.dir.file("import.srm");
  testutil::write_file(src, "new save");
  Opened m(&s.g);
  launcher_model_import_sram(m.get(), src.c_str());
  EXPECT_STREQ(m->save_status, "Imported 8 native save bytes.");
  // The backup holds the bytes actually read, neither padded to the reported size nor refused as a
  // short read.
  EXPECT_EQ(testutil::read_file(s.save + ".bak"), content);
  // The rename replaced the link itself, so the new save is an ordinary file; the kernel file is
  // not written.
  EXPECT_EQ(testutil::read_file(s.save), std::vector<unsigned char>({'n', 'e', 'w', ' ', 's', 'a', 'v', 'e'}));

  // No save yet: nothing to back up, the new one is created.
  SaveGame fresh;
  Opened f(&fresh.g);
  launcher_model_import_sram(f.get(), src.c_str());
  EXPECT_STREQ(f->save_status, "Imported 8 native save bytes.");
  EXPECT_EQ(access((fresh.save + ".bak").c_str(), F_OK), -1);
  EXPECT_EQ(testutil::read_file(fresh.save).size(), 8u);

  // A save that exists but does not open (a folder in its place) is kept, and the import fails.
  SaveGame blocked;
  // A folder is something other than a missing save: it must not be taken for "nothing to back
  // up".
  ASSERT_EQ(mkdir(blocked.save.c_str(), 0700), 0);
  Opened b(&blocked.g);
  launcher_model_import_sram(b.get(), src.c_str());
  EXPECT_STREQ(b->save_status, "Could not import the save; the existing save was kept.");
  EXPECT_EQ(access((blocked.save + ".import.tmp").c_str(), F_OK), -1);
}

// A child importing one of two saves over and over, killed at a random moment: the save is always
// one of the two, whole.
TEST(LauncherSaves, KilledImportLeavesAWholeSave) {
  SaveGame s;
  auto a = testutil::pseudo_random_bytes(65536, 4), b = testutil::pseudo_random_bytes(65536, 5);
  std::string pa = s.dir.file("a.srm"), pb = s.dir.file("b.srm");
  testutil::write_file(pa, a.data(), a.size());
  testutil::write_file(pb, b.data(), b.size());
  testutil::write_file(s.save, a.data(), a.size());
  for (int round = 0; round < 40; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Never ends by itself, so the child cannot fall through into the test below. It starts with
      // the second save because the first one is already in place.
      for (int i = 0;; ++i) lm_import_file_atomic(i % 2 ? pa.c_str() : pb.c_str(), s.save.c_str());
    }
    // The delay grows from 500 to 4283 microseconds over the 40 rounds, so the kill lands at
    // different points of an import.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + round * 97));
    kill(child, SIGKILL);
    // Once the child is collected nothing writes any more, and the read below sees the final
    // state.
    waitpid(child, nullptr, 0);
    auto now = testutil::read_file(s.save);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST(LauncherSaves, PasswordRecord) {
  testutil::ScratchDir dir;
  std::string rec = dir.file("save.dat");
  // A regular file of 10 bytes, too short for a record; the commit below replaces it with a full
  // one of 2048 bytes.
  testutil::write_file(rec, std::string(10, 'x'));
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  g.password_record_path = rec.c_str();
  Opened m(&g);
  launcher_model_password_commit(m.get(), "1234-5678-1234");  // 12 digits
  EXPECT_STREQ(m->password_text, "1234-5678-1234");
  auto bytes = testutil::read_file(rec);
  EXPECT_EQ(bytes.size(), 2048u);
  // Marks the record as holding a password; the damage table below shows that a 2 here makes it
  // read as none.
  EXPECT_EQ(bytes[8], 1);
  // One digit short, a 9, a 0 and letters are refused, while the accepted password uses 1 to 8. A
  // refusal keeps the password that was there.
  for (const char* refused : {"1234-5678-123", "1234-5678-1239", "1234-5678-1230", "abcd"}) {
    launcher_model_password_commit(m.get(), refused);
    EXPECT_STREQ(m->password_text, "1234-5678-1234") << refused;
  }
  // A record file that exists but reads short is not rewritten, whatever errno was left before.
  const char* shrinking = "/sys/devices/system/cpu/online";
  std::string linked = dir.file("linked.dat");
  if (access(shrinking, R_OK) == 0 && symlink(shrinking, linked.c_str()) == 0) {
    LauncherGameInfo lg = g;
    lg.password_record_path = linked.c_str();
    Opened lm(&lg);
    // A short read need not set errno. With ENOENT left over from elsewhere, careless code would
    // take the record for missing and create a new one.
    errno = ENOENT;
    launcher_model_password_commit(lm.get(), "1234-5678-1234");
    struct stat st;
    // Looks at the name itself: the link is still there, so no new file was put in its place.
    ASSERT_EQ(lstat(linked.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  // Damaged records read back as no password.
  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {{9, 9}, {10, 0}, {21, 0}, {8, 2}};
  for (const Damage& d : damages) {
    auto copy = bytes;
    // Byte 21 gets its lowest bit flipped instead of a fixed value, so it is sure to differ from
    // the stored one. The other rows write their value as it stands.
    copy[d.at] = d.value == 0 && d.at == 21 ? static_cast<uint8_t>(copy[21] ^ 1) : d.value;
    testutil::write_file(rec, copy.data(), copy.size());
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_text, "") << d.at;
  }
}

TEST(LauncherPatch, CacheNamesAndResults) {
  testutil::ScratchDir dir;
  std::string src = dir.file("game.nes"), target = dir.file("target.nes"), bps = dir.file("fix.bps"),
              other = dir.file("other.nes"), wrong = dir.file("wrong.bps");
  // Three images of one size: the chosen one, the same with bytes 100 to 199 changed, and an
  // unrelated one.
  auto body = testutil::pseudo_random_bytes(32768, 6), patched = body,
       foreign = testutil::pseudo_random_bytes(32768, 8);
  for (size_t i = 100; i < 200; ++i) patched[i] ^= 0x5A;
  testutil::write_file(src, body.data(), body.size());
  testutil::write_file(target, patched.data(), patched.size());
  testutil::write_file(other, foreign.data(), foreign.size());
  std::string tool = "python3 '" CYC_TEST_SOURCE_DIR "/util/tools/patch_writer.py' bps ";
  ASSERT_EQ(system((tool + "'" + src + "' '" + target + "' '" + bps + "'").c_str()), 0);
  // Built from the unrelated image. A BPS patch carries a checksum of its source, so this one
  // cannot apply to the chosen image.
  ASSERT_EQ(system((tool + "'" + other + "' '" + target + "' '" + wrong + "'").c_str()), 0);
  uint8_t sha[1][32];
  // Lists the image's own digest as the known one, which is what makes the model's verification
  // come out as 1.
  lmtest::unhex(lmtest::tool_digest("sha256sum", src), sha[0]);
  LauncherGameInfo g = lmtest::nes_info(sha);
  // A folder text ending in a backslash gets no separator of its own; here the backslash is an ordinary
  // character, so the cache file lands beside the others with the backslash in its name.
  std::string cache = dir.path() + "/cache\\";
  g.rom_patch_offered = 1;
  g.rom_patch_cache_dir = cache.c_str();
  Opened m(&g, src.c_str());
  ASSERT_EQ(m->verification, 1);
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);  // patching off: the plain image
  EXPECT_EQ(std::string(m->settings.rom_patch_source), src);
  launcher_model_toggle_rom_patch(m.get());
  // Switching patching on without a file gives a hint instead of turning it on.
  EXPECT_STREQ(m->rom_patch_status, "Select a patch file first.");
  launcher_model_set_rom_patch(m.get(), wrong.c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
  EXPECT_STREQ(m->rom_patch_status, "Patch rejected: wrong source, invalid data, or checksum failure.");
  launcher_model_set_rom_patch(m.get(), bps.c_str());
  ASSERT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);
  // The name joins the digests of the image and of the patch, so another image or another patch
  // gets a cache file of its own.
  std::string expected = cache + m->sha1_hex + "-" + lmtest::tool_digest("sha1sum", bps) + ".nes";
  EXPECT_EQ(std::string(m->rom_patch_cache_path), expected);
  EXPECT_EQ(std::string(launcher_model_effective_rom_path(m.get())), expected);
  EXPECT_EQ(std::string(m->settings.rom_patch_sha1), lmtest::tool_digest("sha1sum", target));
  EXPECT_EQ(lmtest::tool_digest("sha1sum", expected), lmtest::tool_digest("sha1sum", target));

  // The cache file keeps a short extension of the image's own name, else ".rom".
  struct NameRow {
    // Eleven letters after the dot are still kept, thirteen give ".rom". In the last row the dot
    // belongs to the folder, so the image counts as having no extension.
    const char* name;
    const char* extension;
  } names[] = {{"plain", ".rom"},
               {"long.abcdefghijklm", ".rom"},
               {"short.abcdefghijk", ".abcdefghijk"},
               {"dir.d/noext", ".rom"}};
  ASSERT_EQ(mkdir(dir.file("dir.d").c_str(), 0700), 0);
  for (const NameRow& r : names) {
    std::string copy = dir.file(r.name);
    testutil::write_file(copy, body.data(), body.size());
    Opened c(&g, copy.c_str());
    // Choosing a patch is enough to switch patching on; there is no toggle call here.
    launcher_model_set_rom_patch(c.get(), bps.c_str());
    ASSERT_EQ(launcher_model_prepare_rom_patch(c.get()), 1) << r.name;
    std::string path = c->rom_patch_cache_path;
    EXPECT_EQ(path.substr(path.size() - strlen(r.extension)), r.extension) << r.name;
    // 41 characters before the extension are the dash and the 40 hex digits of the patch's SHA-1,
    // so this finds the dash exactly where the extension begins after them.
    EXPECT_EQ(path.substr(path.size() - strlen(r.extension) - 41, 1), "-") << r.name;
  }
}

// -1 matches no step, so nothing fails until a test sets this. The hook below reads it as a
// global.
int g_fail_step = -1;
int fail_one_step(void*, zeltra_atomic_step step, const char*) { return (int)step == g_fail_step ? EIO : 0; }

// A cache that cannot be written and one that cannot be published say which; neither leaves a file.
TEST(LauncherPatch, WriteAndPublishFailuresKeepTheirTexts) {
  testutil::ScratchDir dir;
  std::string src = dir.file("game.nes"), target = dir.file("target.nes"), bps = dir.file("fix.bps");
  auto body = testutil::pseudo_random_bytes(32768, 6), patched = body;
  for (size_t i = 10; i < 20; ++i) patched[i] ^= 0x33;
  testutil::write_file(src, body.data(), body.size());
  testutil::write_file(target, patched.data(), patched.size());
  std::string tool = "python3 '" CYC_TEST_SOURCE_DIR "/util/tools/patch_writer.py' bps ";
  ASSERT_EQ(system((tool + "'" + src + "' '" + target + "' '" + bps + "'").c_str()), 0);
  uint8_t sha[1][32];
  lmtest::unhex(lmtest::tool_digest("sha256sum", src), sha[0]);
  LauncherGameInfo g = lmtest::nes_info(sha);
  std::string cache = dir.path() + "/cache";
  // The folder exists before the failures, so the check that it is empty afterwards is about files
  // left by the write.
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  g.rom_patch_offered = 1;
  g.rom_patch_cache_dir = cache.c_str();
  struct Case {
    zeltra_atomic_step step;
    const char* status;
  } const kCases[] = {
      {ZELTRA_STEP_OPEN, "Could not write the patched-ROM cache."},
      {ZELTRA_STEP_WRITE, "Could not write the patched-ROM cache."},
      {ZELTRA_STEP_RENAME, "Could not publish the patched-ROM cache."},
  };
  for (const Case& c : kCases) {
    // A new model for each step, so a status or cache path from an earlier row cannot satisfy the
    // checks.
    Opened m(&g, src.c_str());
    launcher_model_toggle_rom_patch(m.get());
    launcher_model_set_rom_patch(m.get(), bps.c_str());
    // Chosen before the hook goes in. Open and write failures share one text, and a failed rename
    // has its own, because by then the file was complete.
    g_fail_step = (int)c.step;
    zeltra_atomic_file_set_fault_hook(fail_one_step, nullptr);
    EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0) << c.step;
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    EXPECT_STREQ(m->rom_patch_status, c.status) << c.step;
    EXPECT_STREQ(m->rom_patch_cache_path, "") << c.step;
    // Counts temporary files as well as the cache file, so a leftover under any name fails here.
    EXPECT_TRUE(std::filesystem::is_empty(cache)) << c.step;
  }
}

// The two patched images the launcher writes (the cache file and the MSU-1 image beside the chosen one),
// against what may already stand at their names: a link is written through and stays; a pipe or a device
// is refused and stays, and nothing waits on it. The device is a node made in the test folder.
TEST(LauncherPatch, PatchedImagesAgainstAPipeADeviceAndALink) {
  enum Node { kLink, kDevice, kPipe };
  for (bool msu1 : {false, true}) {
    for (Node node : {kLink, kDevice, kPipe}) {
      SCOPED_TRACE(std::string(msu1 ? "MSU-1 image" : "patch cache") + " node " + std::to_string(node));
      testutil::ScratchDir dir;
      std::string src = dir.file("game.nes"), target_image = dir.file("target.nes"), bps = dir.file("fix.bps"),
                  ips = dir.file("msu1.ips"), cache = dir.file("cache");
      auto body = testutil::pseudo_random_bytes(32768, 6), patched = body;
      // Bytes 100 to 103 become "ABCD", the same change that the IPS patch below makes, so both
      // ways are compared with one expected image.
      for (size_t i = 100; i < 104; ++i) patched[i] = uint8_t('A' + i - 100);
      testutil::write_file(src, body.data(), body.size());
      testutil::write_file(target_image, patched.data(), patched.size());
      std::string tool = "python3 '" CYC_TEST_SOURCE_DIR "/util/tools/patch_writer.py' bps ";
      ASSERT_EQ(system((tool + "'" + src + "' '" + target_image + "' '" + bps + "'").c_str()), 0);
      // An IPS record is a 3-byte offset, a 2-byte length and the data: 00 00 64 is 100 and 00 04
      // is 4. The literal is split because "\x04" would otherwise take the letters ABCD as further
      // hex digits.
      static const char kIps[] =
          "PATCH\x00\x00\x64\x00\x04"
          "ABCD"
          "EOF";  // 4 bytes at offset 100
      // sizeof counts the zero bytes inside the patch, which strlen would stop at; the 1 removes
      // the closing terminator.
      testutil::write_file(ips, kIps, sizeof kIps - 1);
      ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
      uint8_t sha[1][32];
      lmtest::unhex(lmtest::tool_digest("sha256sum", src), sha[0]);
      LauncherGameInfo g = lmtest::nes_info(sha);
      g.rom_patch_offered = 1;
      g.rom_patch_cache_dir = cache.c_str();
      g.msu1_offered = 1;
      g.msu1_patch_path = ips.c_str();
      Opened m(&g, src.c_str());
      ASSERT_EQ(m->verification, 1);
      std::string out;
      if (msu1) {
        m->msu1_patch_pending = 1;
        // The MSU-1 image stands beside the chosen one, with ".msu1" put before the extension.
        out = dir.file("game.msu1.nes");
      } else {
        launcher_model_set_rom_patch(m.get(), bps.c_str());
        out = cache + "/" + m->sha1_hex + "-" + lmtest::tool_digest("sha1sum", bps) + ".nes";
      }
      const std::string real = dir.file("cache/real");
      if (node == kLink) {
        testutil::write_file(real, std::string("old"));
        // A relative link is resolved from the folder that holds it. The MSU-1 link lies one level
        // above the cache folder and the patch link inside it, yet both lead to the same file.
        ASSERT_EQ(symlink(msu1 ? "cache/real" : "real", out.c_str()), 0);
      } else if (node == kDevice) {
        ASSERT_EQ(mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0) << "not root, or a nodev mount";
      } else {
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
      }
      bool wrote;
      if (msu1) {
        launcher_model_apply_msu1_patch(m.get());
        // Success here means two things: the done flag is set and the model now points at the new
        // image.
        wrote = m->msu1_patch_done == 1 && std::string(m->media_path) == out;
      } else {
        wrote = launcher_model_prepare_rom_patch(m.get()) == 1;
      }
      struct stat st;
      ASSERT_EQ(lstat(out.c_str(), &st), 0);
      const mode_t kind = st.st_mode & S_IFMT;
      if (node == kLink) {
        EXPECT_TRUE(wrote);
        EXPECT_EQ(kind, mode_t(S_IFLNK));
        // The new image went through the link into the file behind it, replacing the text "old".
        EXPECT_EQ(testutil::read_file(real), patched);
      } else {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(kind, mode_t(node == kDevice ? S_IFCHR : S_IFIFO));
        if (!msu1) EXPECT_STREQ(m->rom_patch_status, "Could not write the patched-ROM cache.");
      }
      // No temporary file is left beside the cache file.
      size_t left = 0;
      // The output and the link's target may stay; anything else in the cache folder counts as
      // left over.
      for (const auto& e : std::filesystem::directory_iterator(cache)) left += e.path() != out && e.path() != real;
      EXPECT_EQ(left, 0u);
    }
  }
}

TEST(LauncherLabels, TablesAndTexts) {
  LauncherGameInfo g = lmtest::nes_info(nullptr);
  Opened m(&g);
  // A scale of 0 is shown as the smallest one rather than as "0x".
  m->settings.window_scale = 0;
  EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
  EXPECT_STREQ(launcher_hotkey_name(20), "Screenshot");
  // One past the last name, so the lookup must answer with a placeholder and not read beyond its
  // table.
  EXPECT_STREQ(launcher_hotkey_name(21), "?");
  EXPECT_STREQ(launcher_button_name(11), "Select");
  EXPECT_STREQ(launcher_view_name(7), "Lobby");
  m->settings.player_source[0] = 2;
  safe_copy(m->settings.player_pad_guid[0], 40, "03000000deadbeef");
  // No name is known for this pad, so its identifier serves as the label.
  EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "03000000deadbeef");
  m->settings.player_source[1] = 4;
  EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "None");
  EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
  EXPECT_NE(std::string(launcher_model_relay_error_text("relay_unavailable", 0x100)).find("port forwarding"),
            std::string::npos);
  // Switching the skip on asks first and changes nothing until the confirmation. Switching it off
  // again, further down, takes effect at once.
  launcher_model_request_skip_toggle(m.get());
  EXPECT_TRUE(m->skip_confirm_open);
  EXPECT_EQ(m->settings.skip_launcher, 0);
  launcher_model_skip_confirm(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 1);
  launcher_model_request_skip_toggle(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 0);
  launcher_model_set_solar_zip(m.get(), "  12345\t");  // not offered here
  EXPECT_STREQ(m->settings.solar_zip, "");
  g.solar_offered = 1;
  Opened solar(&g);
  launcher_model_set_solar_zip(solar.get(), "  12345\t");
  // The blanks and the tab around the code are trimmed.
  EXPECT_STREQ(solar->settings.solar_zip, "12345");
  launcher_model_set_solar_full_sun(solar.get(), 100);
  // A value of 100 is raised to 300.
  EXPECT_EQ(solar->settings.solar_full_sun, 300);
}

// A build that succeeds with a restart asks the launcher to leave; a failed one restores the BIOS.
TEST(LauncherJobOutcomes, BuildRestartAndBiosRestore) {
  LauncherGameInfo g = lmtest::blank_info();
  g.platform = "PLAYSTATION";
  g.prepare_offered = 1;
  g.restart_after_build = 1;
  g.host_keeps_media = 1;
  // Stands in for a build: it writes the path of the new program into the result buffer and
  // returns 1 for success.
  g.rebuild = [](const char*, char* result, int32_t size, char*, int32_t, LauncherProgressFn, void*) -> int32_t {
    snprintf(result, size, "/build/game-new");
    return 1;
  };
  Opened m(&g, "/d/disc.cue");
  // Sets up a BIOS change that waits for the build's outcome: the new path is already in the
  // settings, and the old one is kept for going back.
  m->bios_change_pending = 1;
  safe_copy(m->settings.bios_path, sizeof m->settings.bios_path, "/b/new.bin");
  safe_copy(m->bios_previous_path, sizeof m->bios_previous_path, "/b/old.bin");
  launcher_model_start_rebuild(m.get());
  // The build runs as a job, so its results may be read after this wait.
  lmtest::wait_for_job(m.get());
  EXPECT_STREQ(m->relaunch_exe, "/build/game-new");
  // 3 is the relaunch action, which goes together with the program path in relaunch_exe.
  EXPECT_EQ(m->pending_action, 3);
  EXPECT_STREQ(m->status_message, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6");
  EXPECT_STREQ(m->settings.bios_path, "/b/new.bin");  // kept
  EXPECT_FALSE(m->bios_change_pending);

  // The failing counterpart: it fills the error buffer and returns 0. It is swapped in once the
  // first model's job is over.
  g.rebuild = [](const char*, char*, int32_t, char* error, int32_t size, LauncherProgressFn, void*) -> int32_t {
    snprintf(error, size, "compiler missing");
    return 0;
  };
  Opened f(&g, "/d/disc.cue");
  f->bios_change_pending = 1;
  safe_copy(f->settings.bios_path, sizeof f->settings.bios_path, "/b/new.bin");
  safe_copy(f->bios_previous_path, sizeof f->bios_previous_path, "/b/old.bin");
  launcher_model_start_rebuild(f.get());
  lmtest::wait_for_job(f.get());
  EXPECT_STREQ(f->setup_error, "compiler missing");
  EXPECT_STREQ(f->settings.bios_path, "/b/old.bin");  // restored
  // A failed build must not make the launcher leave, so no action is pending and the error stays
  // readable.
  EXPECT_EQ(f->pending_action, 0);
}

}  // namespace
