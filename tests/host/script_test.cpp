// Input scripts, light-gun schedules, the "HOST" section, the session services' input fan-out
// and options, and the session configuration texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/cyc_cheat.h"
#include "host/cyc_disk_events.h"
#include "host/cyc_input.h"
#include "host/cyc_session.h"
#include "host/nes_session_config.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// Gives each test its own folder for scripts and clears the cheats, disk events and input steps,
// which live in the host modules rather than in this object and would otherwise carry over into
// the next test.
class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/script_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cyc_cheat_reset();
    cyc_disk_events_clear();
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
    cyc_host_input_clear();
    cyc_cheat_reset();
    cyc_disk_events_clear();
  }
  // Names count up (f1, f2, ...), so one test can write several scripts. The stream is a temporary
  // that is closed at the end of its statement, so the text is on disk before the path is
  // returned.
  std::string file(const std::string& text) {
    const std::string path = dir_ + "/f" + std::to_string(++n_);
    std::ofstream(path) << text;
    return path;
  }
  struct Frame {
    uint8_t seats[4], pads[4];
    uint32_t words[4];
  };
  // The frame starts zeroed, so whatever shows up in it was written by this call. Steps already
  // reached stay in force between calls: frame 350 in the first test has no step of its own and
  // still reports what frame 300 set. Call it with rising frames, as a session would.
  Frame at(long frame) {
    Frame f{};
    cyc_host_input_apply(frame, f.seats, f.words, f.pads);
    return f;
  }
  std::string dir_;
  int n_ = 0;
};

// The seven steps are the seven lines that start with a frame number. The comment, the blank line
// and "no frame here" are passed over without failing the load, and "start + bogus" still counts,
// with the unknown name ignored and the known one taken in lower case.
TEST_F(Script, StepsGivePadsSeatsAndWordsPerFrame) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(load_input(file("# a script\n"
                              "50 X1:L+R\n"
                              "100 A+B\n"
                              "  150\t2:START\n"
                              "200 -\n"
                              "300 L1:LEFT\n"
                              "400 L1:=\n"
                              "450 start + bogus\n"
                              "no frame here\n"
                              "\n")
                             .c_str()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("input: 7 steps, 0 disk events, 0 cheat commands from "), std::string::npos) << out;
  // A line without a prefix drives pad 1, and seat 1 follows it: A+B gives 0xC0 in both. "L1:LEFT"
  // then changes seat 1 alone, so at 300 pad 1 is 0 while the seat is 0x02. After "L1:=" the seat
  // follows the pad again, which is why START at 450 shows 0x10 in both. The X1 word keeps its 3
  // throughout.
  const struct {
    long frame;
    uint8_t pad1, pad2, seat1;
    uint32_t word1;
  } rows[] = {{0, 0, 0, 0, 0},           {50, 0, 0, 0, 3},        {100, 0xC0, 0, 0xC0, 3}, {150, 0xC0, 0x10, 0xC0, 3},
              {200, 0, 0x10, 0, 3},      {300, 0, 0x10, 0x02, 3}, {350, 0, 0x10, 0x02, 3}, {400, 0, 0x10, 0x00, 3},
              {450, 0x10, 0x10, 0x10, 3}};
  for (const auto& r : rows) {
    const Frame f = at(r.frame);
    EXPECT_EQ(f.pads[0], r.pad1) << r.frame;
    EXPECT_EQ(f.pads[1], r.pad2) << r.frame;
    EXPECT_EQ(f.seats[0], r.seat1) << r.frame;
    // No line addresses seat 2 by itself, so it must equal pad 2.
    EXPECT_EQ(f.seats[1], r.pad2) << r.frame;
    EXPECT_EQ(f.words[0], r.word1) << r.frame;
  }
}

// Steps are consumed in file order and a step waits for the one before it. B is due at 10 but
// stands behind A at 20, so frame 15 is still empty; at 20 A is set and then replaced by B,
// leaving 0x40.
TEST_F(Script, AStepAfterALaterOneIsAppliedLate) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(load_input(file("20 A\n10 B\n").c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(at(15).pads[0], 0);
  EXPECT_EQ(at(20).pads[0], 0x40);  // both applied at 20, in file order
}

TEST_F(Script, CheatAndDiskLinesAndRefusals) {
  testing::internal::CaptureStdout();
  // Cheat and disk lines are counted apart from input steps, so this script has none of the
  // latter. Command words are accepted in lower case too.
  ASSERT_TRUE(load_input(file("10 HOLD 0300 5\n20 unhold all\n30 DISK_INSERT 2B\n40 DISK_EJECT\n").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("input: 0 steps, 2 disk events, 2 cheat commands"),
            std::string::npos);
  EXPECT_EQ(cyc_host_input_cheat_count(), 2);
  ASSERT_EQ(cyc_disk_events().size(), 2u);
  // Sides are numbered from 0, two to a disk: 2B is (2 - 1) * 2 + 1 = 3.
  EXPECT_EQ(cyc_disk_events()[0].side, 3);

  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {"10 HOLD 2000 1\n", ": cheat: $2000-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF): HOLD 2000 1\n"},
      {"10 POKE 300\n", ": cheat: bad byte value: POKE 300\n"},
      {"10 DISK_SELECT\n", ": bad disk command: DISK_SELECT\n"},
      {"10 DISK_ACTION 1A\n", ": bad disk command: DISK_ACTION 1A\n"},
      {"10 A\n20 " + std::string(253, 'B') + "\n", ":2: line longer than 255 characters\n"},
  };
  for (const auto& b : bad) {
    const std::string path = file(b.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_input(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + b.error);
    // The last row has a good step before its bad line, and the script loaded at the top of the
    // test left two cheat commands; both counts must still come out as 0.
    EXPECT_EQ(cyc_host_input_step_count(), 0) << "a refused script keeps nothing";
    EXPECT_EQ(cyc_host_input_cheat_count(), 0);
  }
  // 255 characters are still a line.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(load_input(file("20 " + std::string(252, 'B') + "\n").c_str()));
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_input((dir_ + "/missing").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read " + dir_ + "/missing\n");
}

// A folder opens on Linux but cannot be read: refused as unreadable, not run as an empty script. A line
// ending in CR LF is measured without its CR.
TEST_F(Script, UnreadableScriptsAndCrLfLines) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_input(dir_.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read " + dir_ + "\n");
  const struct {
    std::string text;
    bool ok;
  } lines[] = {
      {"20 " + std::string(252, 'B') + "\r\n30 A\r\n", true},  // 255 characters, then CR LF
      {"20 " + std::string(252, 'B') + "\r", true},            // 255 characters, CR at the end of the file
      {"20 " + std::string(253, 'B') + "\r\n", false},         // 256 characters
      {"20 " + std::string(252, 'B') + "\rX\n", false},        // a CR inside a longer line
  };
  // The text check below makes sure a refusal comes from the line length and not from some other
  // cause.
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text.size());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_input(file(l.text).c_str()), l.ok);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("line longer than 255 characters") != std::string::npos, !l.ok) << err;
  }
  testing::internal::CaptureStdout();
  ASSERT_TRUE(load_input(file("20 " + std::string(252, 'B') + "\r\n30 A\r\n").c_str()));
  testing::internal::GetCapturedStdout();
  // The line of 252 letters names no known button yet still counts as a step, so both lines are
  // there.
  EXPECT_EQ(cyc_host_input_step_count(), 2);
}

// The same events as in a script, but given as separate words. A refused call must queue nothing,
// since the tick at the end expects one line of output for the single accepted event.
TEST_F(Script, DiskEventsOfTheCommandLine) {
  EXPECT_FALSE(add_disk_event(10, "select", nullptr));
  EXPECT_TRUE(add_disk_event(10, "insert", "2B"));
  EXPECT_EQ(cyc_disk_events().back().side, 3);
  EXPECT_FALSE(add_disk_event(10, "action", "1"));
  EXPECT_FALSE(add_disk_event(10, "spin", nullptr));
  // A disk number with a letter gives (9 - 1) * 2 + 1 = 17, and a letter alone means the first
  // disk. A bare number is taken as the side itself up to 255; -1 reports a bad side.
  EXPECT_EQ(parse_side("9b"), 17);
  EXPECT_EQ(parse_side("A"), 0);
  EXPECT_EQ(parse_side("255"), 255);
  EXPECT_EQ(parse_side("256"), -1);
  // The inert drive refuses and says so.
  testing::internal::CaptureStdout();
  disk_tick(10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[cyc disk] f=10 insert side 3 (refused: drive not empty or no such side)\n");
}

// Adds a loaded and powered-on machine to the script folder. The base SetUp has to run first
// because file() needs the folder, and TearDown undoes things in the opposite order.
class Zapper : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    const std::vector<uint8_t> image = nrom128_image({0x4C, 0x00, 0xC0});
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
  }
  void TearDown() override {
    cyc_host_zapper_clear();
    cyc_zapper_attach(0);
    Script::TearDown();
  }
};

TEST_F(Zapper, ScheduleRefusals) {
  testing::internal::CaptureStderr();
  // The line itself is well formed, so this refusal can only come from the missing port.
  EXPECT_FALSE(cyc_host_zapper_load(file("0 1 2 0\n").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--zapper-input needs a Zapper port\n");
  cyc_zapper_attach(2);
  // In order: a field short, a trigger other than 0 or 1, a field too many, frames going
  // backwards, a negative frame, a frame that is no number, and trailing text. They share one
  // message.
  const char* bad[] = {"0 1 2\n",    "0 1 2 3\n", "0 1 2 0 5\n",   "5 1 2 0\n4 1 2 0\n",
                       "-1 1 2 0\n", "x 1 2 0\n", "0 1 2 0 junk\n"};
  for (const char* text : bad) {
    const std::string path = file(text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_host_zapper_load(path.c_str())) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + ": Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n");
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_host_zapper_load((dir_ + "/missing").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read Zapper input " + dir_ + "/missing\n");
  // A folder opens but cannot be read.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_host_zapper_load(dir_.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read Zapper input " + dir_ + "\n");
}

TEST_F(Zapper, StepsAimAndPullTheTrigger) {
  cyc_zapper_attach(1);
  // A comment may follow a step, and -1 is accepted as a position though not as a frame.
  ASSERT_TRUE(cyc_host_zapper_load(file("# aim\n0 10 20 0\n\n5 100 120 1 # fire\n5 -1 -1 0\n9 30 40 1\n").c_str()));
  cyc_zapper_info z{};
  cyc_host_zapper_tick(0);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.x, 10);
  EXPECT_EQ(z.trigger, 0);
  // Two steps are due at frame 5. One tick runs both, so the later one decides and the aim ends at
  // -1, -1 instead of 100, 120.
  cyc_host_zapper_tick(5);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.x, -1);
  EXPECT_EQ(z.y, -1);
  // Skipping to 10 drops the step at 9, so the tick has nothing to apply and the aim of frame 5
  // remains.
  cyc_host_zapper_skip(10);
  cyc_host_zapper_tick(10);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.x, -1) << "steps before the start frame are passed over";
}

TEST(HostSection, ContinuesAtItsFrame) {
  uint8_t section[40];
  // The needed size is returned even for a null or short buffer, so a caller can ask first and
  // allocate afterwards.
  EXPECT_EQ(host_state_save(nullptr, 0), 40u);
  EXPECT_EQ(host_state_save(section, 39), 40u);
  cyc_ring_frame = 500;
  ASSERT_EQ(host_state_save(section, sizeof section), 40u);
  uint32_t version;
  // The layout is fixed: a 32-bit version at byte 0 and a 64-bit frame at byte 8. memcpy reads
  // them without relying on the alignment of the byte array.
  uint64_t frame;
  std::memcpy(&version, section, 4);
  std::memcpy(&frame, section + 8, 8);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(frame, 500u);
  // The tail of the section must be written as zeros, not left with whatever the buffer held.
  for (int i = 33; i < 40; ++i) EXPECT_EQ(section[i], 0);
  EXPECT_TRUE(host_state_load(section, 40, 0));
  EXPECT_FALSE(host_state_load(section, 39, 1));
  ASSERT_TRUE(host_state_load(section, 40, 1));
  EXPECT_EQ(cyc_host_state_frame(), 500);
}

// A game table with two options, to see the session services hand them over.
std::string g_applied;
// Logs the call before judging it, so a refused option still appears in g_applied. A null value,
// as passed for an option without one, is logged as "-".
bool take_option(void*, const char* name, const char* value) {
  g_applied += std::string(name) + "=" + (value ? value : "-") + ";";
  return !value || std::strcmp(value, "bad") != 0;
}
int g_power_ons = 0;
void power_on(void*) { ++g_power_ons; }
uint8_t g_pads_seen[2];
void input(void*, uint8_t* pads) { std::memcpy(g_pads_seen, pads, 2); }
// The number tells whether the option takes a value. The second entry has no help text, which must
// print as an empty string.
const cyc_game_option kOptions[] = {{"--gh-poke", 1, "poke a byte"}, {"--gh-fast", 0, nullptr}};
cyc_extras g_table = [] {
  cyc_extras x{};
  x.options = kOptions;
  x.option_count = 2;
  x.option = take_option;
  x.power_on = power_on;
  x.input = input;
  x.audio_rate = 44100;
  return x;
}();
bool g_has_table = false;

}  // namespace

// The host asks this function for the game table. It stands outside the unnamed namespace so that
// the linker can see it, and returning null stands for a build without a game.
const cyc_extras* cyc_host_extras() { return g_has_table ? &g_table : nullptr; }

// The same table for the replay recorder's tests, in another file of this program.
void script_test_game_table(bool on) {
  // The flag changes first and the reset follows, as in the tests below, so the session starts
  // over with the new answer.
  g_has_table = on;
  cyc_session_reset_for_tests();
}

namespace {

class Session : public ::testing::Test {
 protected:
  void TearDown() override {
    g_has_table = false;
    cyc_session_reset_for_tests();
  }
};

TEST_F(Session, WithoutAGameTableNothingIsAGameOption) {
  cyc_session_reset_for_tests();
  char a0[] = "x", a1[] = "--gh-fast";
  char* argv[] = {a0, a1};
  // missing starts at 1 to show that the call itself sets it to 0.
  int index = 1, missing = 1;
  EXPECT_FALSE(cyc_session_take_option(2, argv, &index, &missing));
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(cyc_session_audio_rate(48000), 48000);
  EXPECT_TRUE(cyc_session_start());
}

TEST_F(Session, OptionsAreTakenPrintedAndApplied) {
  g_has_table = true;
  cyc_session_reset_for_tests();
  char a0[] = "x", a1[] = "--gh-poke", a2[] = "0300=5", a3[] = "--gh-fast", a4[] = "--gh-poke";
  char* argv[] = {a0, a1, a2, a3, a4};
  int index = 1, missing = 0;
  // The index is left on the last argument used: it moves from 1 to 2 for an option with a value
  // and stays at 3 for one without. The caller's own loop then steps past it.
  ASSERT_TRUE(cyc_session_take_option(5, argv, &index, &missing));
  EXPECT_EQ(index, 2);
  index = 3;
  ASSERT_TRUE(cyc_session_take_option(5, argv, &index, &missing));
  EXPECT_EQ(index, 3);
  index = 4;
  // Still true, because the option was recognised; the absent value is reported through missing.
  // It is not added to the taken options, as the header below shows.
  ASSERT_TRUE(cyc_session_take_option(5, argv, &index, &missing));
  EXPECT_EQ(missing, 1) << "a value option as the last argument";
  char header[64];
  EXPECT_EQ(cyc_session_taken_options(header, sizeof header), 41u);
  EXPECT_STREQ(header, "OPTION --gh-poke 0300=5\nOPTION --gh-fast\n");
  // The lines are 24 and 17 characters, 41 together. Thirty bytes hold the first with its
  // terminator but not both, so the second is left out whole and the length written is returned.
  EXPECT_EQ(cyc_session_taken_options(header, 30), 24u) << "whole lines only";
  EXPECT_STREQ(header, "OPTION --gh-poke 0300=5\n");
  char text[256] = "";
  // The text reaches the array for certain only once the stream is closed, so it is compared after
  // fclose.
  FILE* f = fmemopen(text, sizeof text, "w");
  cyc_session_print_options(f);
  std::fclose(f);
  EXPECT_STREQ(text, "       game options:\n         --gh-poke VALUE  poke a byte\n         --gh-fast  \n");
  g_applied.clear();
  g_power_ons = 0;
  ASSERT_TRUE(cyc_session_start());
  ASSERT_TRUE(cyc_session_start()) << "a second start applies the options again";
  EXPECT_EQ(g_applied, "--gh-poke=0300=5;--gh-fast=-;--gh-poke=0300=5;--gh-fast=-;");
  EXPECT_EQ(g_power_ons, 2);
  // The rate in the game table wins over the one asked for.
  EXPECT_EQ(cyc_session_audio_rate(48000), 44100);
}

TEST_F(Session, ARefusedOptionStopsTheStart) {
  g_has_table = true;
  cyc_session_reset_for_tests();
  char a0[] = "x", a1[] = "--gh-poke", a2[] = "bad", a3[] = "--gh-fast";
  char* argv[] = {a0, a1, a2, a3};
  int index = 1, missing = 0;
  ASSERT_TRUE(cyc_session_take_option(4, argv, &index, &missing));
  index = 3;
  ASSERT_TRUE(cyc_session_take_option(4, argv, &index, &missing));
  g_applied.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_session_start());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--gh-poke: invalid value bad\n");
  // Options are applied in the order given and the first refusal ends it, so --gh-fast is never
  // tried.
  EXPECT_EQ(g_applied, "--gh-poke=bad;");
}

TEST_F(Session, InputFanOut) {
  g_has_table = true;
  cyc_session_reset_for_tests();
  const uint8_t seats[4] = {1, 2, 3, 4};
  cyc_session_logical_input(seats, 4);
  EXPECT_EQ(nes_input_seat(4), 4);
  // Seats are numbered from 1. A call with two seats clears the rest, so seat 3 drops from 3 to 0;
  // a null array clears them too, and a number outside the range reads as 0.
  cyc_session_logical_input(seats, 2);
  EXPECT_EQ(nes_input_seat(2), 2);
  EXPECT_EQ(nes_input_seat(3), 0);
  cyc_session_logical_input(nullptr, 4);
  EXPECT_EQ(nes_input_seat(1), 0);
  EXPECT_EQ(nes_input_seat(5), 0);
  // Game words are kept apart from the seats but are also numbered from 1, so index 0 reads as 0.
  const uint32_t words[4] = {3, 0, 0, 9};
  cyc_session_game_input(words, 4);
  EXPECT_EQ(nes_input_game_buttons(1), 3u);
  EXPECT_EQ(nes_input_game_buttons(4), 9u);
  EXPECT_EQ(nes_input_game_buttons(0), 0u);
  uint8_t pads[4] = {0x80, 0x40, 0, 0};
  // One call feeds both sides: the pads become the seats, and the game table's input hook sees the
  // same bytes.
  cyc_session_input(pads);
  EXPECT_EQ(nes_input_seat(1), 0x80);
  EXPECT_EQ(nes_input_seat(2), 0x40);
  EXPECT_EQ(g_pads_seen[0], 0x80);
}

// No catalog at all is a success, while naming one fails with a message. Starting without mods
// must also succeed and leave the revision alone, since nothing has changed.
TEST(SessionMods, NoRuntimeInThisBuild) {
  char message[256] = "";
  EXPECT_TRUE(cyc_session_mods_init(nullptr, message, sizeof message));
  EXPECT_FALSE(cyc_session_mods_init("mods", message, sizeof message));
  EXPECT_STREQ(message, "cannot read the mod catalog mods: mods are not available in this build");
  EXPECT_FALSE(cyc_session_mods_enabled());
  EXPECT_EQ(cyc_session_mods_provider(), nullptr);
  const uint32_t revision = cyc_session_mods_revision;
  EXPECT_TRUE(cyc_session_mods_start("image.nes", 0, message, sizeof message));
  EXPECT_EQ(cyc_session_mods_revision, revision);
}

// Session configuration.
std::string g_speed = "1", g_log;
void describe_speed(char* buffer, size_t size) { std::snprintf(buffer, size, "%s", g_speed.c_str()); }
// Differs from what describe_speed writes, so a test can tell which of the two was called.
void offer_speed(char* buffer, size_t size) { std::snprintf(buffer, size, "offered"); }
// Refuses "x" before touching g_speed, so a failed value leaves the old one in place.
int apply_speed(const char* value) {
  if (std::strcmp(value, "x") == 0) return 0;
  g_speed = value;
  return 1;
}
void describe_region(char* buffer, size_t size) { std::snprintf(buffer, size, "ntsc"); }
int apply_region(const char*) { return 1; }
void restore_speed() { g_log += "restore;"; }
void finalize() { g_log += "finalize;"; }

class SessionConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    nes_netplay_session_reset_for_tests();
    g_log.clear();
    g_speed = "1";
    // Set after the reset, which starts the registry afresh; the keys themselves are registered by
    // the tests that need them.
    nes_netplay_session_set_finalize(finalize);
  }
  void TearDown() override { nes_netplay_session_reset_for_tests(); }
  // Folds the result into one string. A refusal that wrote no message would show up as "?".
  std::string apply(const char* text) {
    char message[128] = "?";
    return nes_netplay_session_apply(text, message, sizeof message) ? "ok" : message;
  }
};

TEST_F(SessionConfig, WithoutKeys) {
  EXPECT_EQ(apply("nes-session/1\n"), "ok");
  // With no keys registered the header alone is a complete configuration, and a successful apply
  // ends by calling the finalize hook.
  EXPECT_EQ(g_log, "finalize;");
  EXPECT_EQ(apply("nes-session/1\nspeed=2\n"), "unknown session key 'speed'");
  EXPECT_EQ(apply("nes-session/2\n"), "not a nes-session/1 configuration");
  EXPECT_EQ(apply(nullptr), "not a nes-session/1 configuration");
}

TEST_F(SessionConfig, TextsOfAPeer) {
  ASSERT_EQ(nes_netplay_session_register("speed", describe_speed, apply_speed, restore_speed), 1);
  ASSERT_EQ(nes_netplay_session_register("region", describe_region, apply_region, nullptr), 1);
  // A key may have at most 31 characters, and a describe function is required. The accepted long
  // key shares the functions of speed, so it reads and writes the same g_speed.
  EXPECT_EQ(nes_netplay_session_register(std::string(32, 'k').c_str(), describe_speed, apply_speed, nullptr), 0);
  EXPECT_EQ(nes_netplay_session_register(std::string(31, 'k').c_str(), describe_speed, apply_speed, nullptr), 1);
  EXPECT_EQ(nes_netplay_session_register("x", nullptr, apply_speed, nullptr), 0);
  // Each registered key must be given a value. With several absent, the first in order of
  // registration is named: region if only speed is given, speed if there is nothing but the
  // header.
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"nes-session/1\nspeed=2\nregion=ntsc\n"
       "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk=1\n",
       "ok"},
      {"nes-session/1\nspeed 2\nregion=ntsc\n", "malformed line 'speed 2'"},
      {"nes-session/1\nspeed=x\nregion=ntsc\n", "cannot apply speed=x"},
      {"nes-session/1\nspeed=3\n", "host did not settle 'region'"},
      {"nes-session/1\n", "host did not settle 'speed'"},
      {"nes-session/1\nspeed=4\ncolour=1\nregion=ntsc\n", "unknown session key 'colour'"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.text), c.result) << c.text;
  EXPECT_EQ(g_speed, "4") << "values applied before the bad line stay applied";
  g_speed = "2";
  char text[256];
  nes_netplay_session_describe(text, sizeof text);
  EXPECT_STREQ(text, "nes-session/1\nspeed=2\nregion=ntsc\nkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk=2\n");
  ASSERT_EQ(nes_netplay_session_set_offer("speed", offer_speed), 1);
  EXPECT_EQ(nes_netplay_session_set_offer("none", offer_speed), 0);
  // Keys without an offer fall back to their describe function. The long key shows 2 and not
  // "offered" because the offer belongs to the name speed, not to the shared function.
  nes_netplay_session_describe_offer(text, sizeof text);
  EXPECT_STREQ(text, "nes-session/1\nspeed=offered\nregion=ntsc\nkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk=2\n");
  // The header is 14 characters with its newline, so a buffer of 14 keeps 13 and the terminator.
  EXPECT_EQ(nes_netplay_session_describe(text, 14), 14);
  EXPECT_STREQ(text, "nes-session/1") << "the header cut by one character";
  // The header's 14 plus 8 for "speed=2" and its newline make 22, which passes 20, so the later
  // keys are not counted. A result at or above the size means the text was cut; it is not the
  // length of the full text.
  EXPECT_EQ(nes_netplay_session_describe(text, 20), 22) << "the pieces written until the text reached the size";
  nes_netplay_session_restore();
  // Searched for rather than compared, since the earlier successful apply has already logged its
  // finalize.
  EXPECT_NE(g_log.find("restore;"), std::string::npos);
}

// On the wire each newline becomes a semicolon, and the way back restores it, so the text survives
// the round trip. Null gives an empty string, and a buffer of 4 keeps three characters and the
// terminator.
TEST_F(SessionConfig, WireForm) {
  char wire[64], back[64];
  nes_netplay_session_to_wire("nes-session/1\nspeed=2\n", wire, sizeof wire);
  EXPECT_STREQ(wire, "nes-session/1;speed=2;");
  nes_netplay_session_from_wire(wire, back, sizeof back);
  EXPECT_STREQ(back, "nes-session/1\nspeed=2\n");
  nes_netplay_session_to_wire(nullptr, wire, sizeof wire);
  EXPECT_STREQ(wire, "");
  nes_netplay_session_to_wire("abcdef", wire, 4);
  EXPECT_STREQ(wire, "abc");
}

}  // namespace
