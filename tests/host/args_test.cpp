/*
 * Checks the host's command line by passing whole argument lists to the real parser and looking at
 * the status, the error text and the settings that come back. The lists go through parse(), which
 * first puts the globals that the parser writes back to known values, since some options land
 * there and not in the settings. A status of -1 means that the line was taken, 2 that it was
 * refused with a message. The disk side table and the usage text are checked by direct calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cyc_disk_events.h"
#include "host/cyc_host.h"
#include "machine/cyc_load.h"
#include "run/cyc_run.h"

namespace {

struct Parsed {
  int rc;
  std::string err;
  cyc_host_settings s;
};

// args is taken by value because argv points into these very strings: the program name has to go
// in before the loop, as a later insert could move them and leave the pointers dangling.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "cyc_interp");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Switches are written straight to these globals, so without the reset an option from an earlier
  // parse would still show in the next one.
  cyc_run_native = 1;
  cyc_ram_init = 0;
  cyc_host_replay_exact = 0;
  cyc_disk_events_clear();
  Parsed p{};
  FILE* err = std::tmpfile();
  p.rc = cyc_host_parse(int(args.size()), argv.data(), &p.s, err);
  std::rewind(err);
  char buf[512];
  while (std::fgets(buf, sizeof buf, err)) p.err += buf;
  std::fclose(err);
  return p;
}

struct Refusal {
  std::vector<std::string> args;
  // The complete error output, newline included, so a second message would fail the test.
  const char* line;
};

class ArgsRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ArgsRefused, PrintsItsLineAndEndsWithStatusTwo) {
  const Parsed p = parse(GetParam().args);
  EXPECT_EQ(p.rc, 2);
  EXPECT_EQ(p.err, GetParam().line);
}

// An option that runs out of values is reported as unknown, as with --spam, which needs two and
// gets one. Several number cases sit just outside a limit or carry a stray character: 263 is one
// past the 262 taken further down, and 5:4 ends before it starts. Names are case-sensitive, so
// NTSC is refused where ntsc is taken.
INSTANTIATE_TEST_SUITE_P(
    Args, ArgsRefused,
    ::testing::Values(
        Refusal{{"rom.nes", "--frames"}, "unknown argument: --frames\n"},  // value option at the very end
        Refusal{{"rom.nes", "--spam", "1"}, "unknown argument: --spam\n"},
        Refusal{{"--bogus"}, "unknown argument: --bogus\n"},
        Refusal{{"a.nes", "b.nes"}, "unknown argument: b.nes\n"},  // the second positional goes to game options
        Refusal{{"--ram-init", "random"}, "--ram-init: zeros, ones or pattern\n"},
        Refusal{{"--zapper-port", "10"}, "--zapper-port: 0, 1 or 2\n"},
        Refusal{{"--zapper-port", "3"}, "--zapper-port: 0, 1 or 2\n"},
        Refusal{{"--region", "NTSC"}, "--region: ntsc or pal\n"},
        Refusal{{"--extra-scanlines", "263"}, "--extra-scanlines: 0..262\n"},
        Refusal{{"--extra-scanlines", "5x"}, "--extra-scanlines: 0..262\n"},
        Refusal{{"--extra-scanlines", "-1"}, "--extra-scanlines: 0..262\n"},
        Refusal{{"--console", "snes"}, "--console: nes, famicom or default\n"},
        Refusal{{"--ring-out", "x"},
                "--ring-out: this is a player build without the event ring; use a development build\n"},
        Refusal{{"--frame-log-at", "end"}, "--frame-log-at: vblank or mesen\n"},
        Refusal{{"--frame-log-frames", "5:4"}, "--frame-log-frames: expected FIRST:LAST\n"},
        Refusal{{"--frame-log-frames", "-1:3"}, "--frame-log-frames: expected FIRST:LAST\n"},
        Refusal{{"--frame-log-frames", "5:"}, "--frame-log-frames: expected FIRST:LAST\n"},
        Refusal{{"--ring-frames", "1:2x"}, "--ring-frames: expected FIRST:LAST\n"},
        Refusal{{"--fds-boot-disk", "0C"}, "--fds-boot-disk: none or a side\n"},
        Refusal{{"--fds-event", "10"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        Refusal{{"--fds-event", "10:select"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        Refusal{{"--fds-event", "10:action=1"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        Refusal{{"--fds-event", "-1:eject"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
        Refusal{{"--fds-profile", "x"}, "--fds-profile: mesen, mesen2 or hardware\n"},
        Refusal{{"--fds-crc", "x"}, "--fds-crc: computed or mesen\n"},
        Refusal{{"--fds-write-at", "x"}, "--fds-write-at: head or mesen\n"},
        Refusal{{"--present-size", "0x240"}, "--present-size: WxH\n"},
        Refusal{{"--present-size", "256"}, "--present-size: WxH\n"},
        Refusal{{"--replay-video", "1,2,3"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        Refusal{{"--replay-video", "1,2,3,4x"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        Refusal{{"--replay-video", "-1,2,3,4"}, "--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n"},
        Refusal{{"--replay-view", "1x"}, "--replay-view: nonnegative view mode\n"},
        Refusal{{"--replay-view", "-2"}, "--replay-view: nonnegative view mode\n"},
        Refusal{{"--save-state", "100:"}, "--save-state: FRAME:FILE\n"},
        Refusal{{"--save-state", "x:file"}, "--save-state: FRAME:FILE\n"},
        Refusal{{"--save-state", "-5:file"}, "--save-state: FRAME:FILE\n"}));

TEST(Args, ValuesAreReadAndHeadlessOptionsMarkTheRun) {
  const Parsed p = parse({"game.nes",
                          "--frames",
                          "12",
                          "--hash-out",
                          "h.txt",
                          "--spam",
                          "3",
                          "4",
                          "--spam-seed",
                          "4000000000",
                          "--align",
                          "2junk",
                          "--region",
                          "pal",
                          "--console",
                          "famicom",
                          "--frame-log-frames",
                          "3:9",
                          "--save-state",
                          "5:a.state",
                          "--save-state",
                          "7:b:c",
                          "--zapper-port",
                          "2",
                          "--extra-scanlines",
                          "262",
                          "--present-size",
                          "640x480"});
  ASSERT_EQ(p.rc, -1) << p.err;
  const cyc_host_settings& s = p.s;
  EXPECT_EQ(s.image_path, "game.nes");
  // No --headless is on this line, so the other options must have marked the run.
  EXPECT_TRUE(s.headless);
  EXPECT_EQ(s.frames, 12);
  EXPECT_TRUE(s.frames_given);
  EXPECT_EQ(s.hash_out, "h.txt");
  EXPECT_EQ(s.spam_page, 3);
  EXPECT_EQ(s.spam_row, 4);
  // Above 2147483647, the top of a signed 32-bit int, so the seed has to be read as unsigned.
  EXPECT_EQ(s.spam_seed, 4000000000u);
  EXPECT_EQ(s.align, 2);  // trailing garbage ignored by the ordinary conversion
  EXPECT_EQ(s.region, 1);
  EXPECT_EQ(s.console, 2);
  EXPECT_TRUE(s.console_given);
  EXPECT_EQ(s.frame_log_first, 3);
  EXPECT_EQ(s.frame_log_last, 9);
  ASSERT_EQ(s.save_states.size(), 2u);  // accumulates
  EXPECT_EQ(s.save_states[1].frame, 7);
  // Only the first colon separates: 7:b:c is frame 7 and the path b:c.
  EXPECT_EQ(s.save_states[1].path, "b:c");
  EXPECT_EQ(s.zapper_port, 2);
  EXPECT_EQ(s.extra_scanlines, 262);
  EXPECT_EQ(s.present_width, 640);
  EXPECT_TRUE(s.saves);
}

// The ends of each number's range are taken; one past them is refused by the same helper.
TEST(Args, NumbersReadUpToTheEndsOfTheirRanges) {
  // Reading is not equally strict everywhere: the plus in +7 is taken and the junk after 1x1 is
  // ignored, while 5x for --extra-scanlines is refused in the table above. --align 4 stands before
  // --region pal here, so its limit cannot be settled until the region has been read.
  Parsed p =
      parse({"--frames", "2147483647", "--spam-seed", "4294967295", "--barcode-module-cycles", "+7", "--spam", "0", "0",
             "--align", "4", "--region", "pal", "--replay-video", "0,-5,1,1", "--present-size", "1x1junk"});
  ASSERT_EQ(p.rc, -1) << p.err;
  EXPECT_EQ(p.s.frames, 2147483647);
  EXPECT_EQ(p.s.spam_seed, 4294967295u);
  EXPECT_EQ(p.s.barcode_module_cycles, 7u);
  EXPECT_EQ(p.s.spam_page, 0);  // the first page, as the cartridge's RAM counts it
  EXPECT_EQ(p.s.spam_row, 0);
  EXPECT_EQ(p.s.align, 4);  // 4 only with PAL timing
  // A negative width is taken, a negative mode is not: the refusal table has -1,2,3,4.
  EXPECT_EQ(p.s.replay_video_width, -5);
  EXPECT_EQ(p.s.present_height, 1);
  p = parse({"--frames", "2147483648"});
  EXPECT_EQ(p.err, "--frames: 0..2147483647\n");
  // The alignment's range follows the region, wherever on the line the region is given.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } aligns[] = {
      {{"--align", "4"}, "--align: 0..3 for this region\n"},
      {{"--align", "4", "--region", "ntsc"}, "--align: 0..3 for this region\n"},
      {{"--align", "5", "--region", "pal"}, "--align: 0..4 for this region\n"},
      {{"--region", "pal", "--align", "-1"}, "--align: 0..4 for this region\n"},
      {{"--align", "x"}, "--align: 0..3 for this region\n"},
      {{"--align", "99999999999"}, "--align: 0..3 for this region\n"},
  };
  for (const auto& c : aligns) {
    p = parse(c.args);
    EXPECT_EQ(p.rc, 2) << c.args[1];
    EXPECT_EQ(p.err, c.err) << c.args[1];
  }
  p = parse({"--region", "pal", "--align", "4"});
  EXPECT_EQ(p.rc, -1) << p.err;
  // A sign without digits is not a number, though +7 passed above.
  p = parse({"--spam", "+", "1"});
  EXPECT_EQ(p.err, "--spam: PAGE ROW, a page and a row from 0\n");
  p = parse({"--spam", "-1", "0"});
  EXPECT_EQ(p.err, "--spam: PAGE ROW, a page and a row from 0\n");
}

TEST(Args, WindowOnlyOptionsLeaveTheRunAWindowRun) {
  // The pair to keep apart is --input, which makes the run headless, and --window-input, which
  // does not.
  struct Case {
    std::vector<std::string> args;
    bool headless;
  } cases[] = {
      {{}, false},
      {{"rom.nes"}, false},
      {{"rom.nes", "--present-out", "p.png"}, false},
      {{"rom.nes", "--window-input", "in.txt"}, false},
      {{"rom.nes", "--tcp", "4000", "--hidden", "--scale", "3"}, false},
      {{"rom.nes", "--input", "in.txt"}, true},
      {{"rom.nes", "--headless"}, true},
      {{"rom.nes", "--replay-exact"}, true},
      {{"rom.nes", "--realtime"}, true},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_EQ(p.rc, -1) << p.err;
    // back() has no element to return for the empty list, hence the fixed label.
    EXPECT_EQ(p.s.headless, c.headless) << (c.args.empty() ? "(none)" : c.args.back());
  }
}

TEST(Args, SwitchesAreWrittenWhileParsing) {
  Parsed p = parse({"--interp-only", "--ram-init", "ones", "--replay-exact", "--no-save"});
  ASSERT_EQ(p.rc, -1);
  // These three are read from the globals and hold only until the next parse(), which resets them.
  EXPECT_EQ(cyc_run_native, 0);
  EXPECT_EQ(cyc_ram_init, 2);
  EXPECT_EQ(cyc_host_replay_exact, 1);
  EXPECT_FALSE(p.s.saves);
  p = parse({"--ram-init", "zeros", "--ram-init", "pattern"});  // last value wins
  EXPECT_EQ(cyc_ram_init, 0);
}

TEST(Args, DiskEventsAreKeptInFrameOrder) {
  // Given for frames 20, 5, 20 and 0, and expected back as 0, 5, 20, 20.
  const Parsed p = parse({"--fds-event", "20:insert=1B", "--fds-event", "5:eject", "--fds-event", "20:select=3",
                          "--fds-event", "0:action", "--fds-boot-disk", "2a"});
  ASSERT_EQ(p.rc, -1) << p.err;
  // parse() clears this list at its start and not at its end, so the events outlast the call.
  const auto& e = cyc_disk_events();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, 'A');
  EXPECT_EQ(e[1].kind, 'E');
  EXPECT_EQ(e[2].kind, 'I');
  EXPECT_EQ(e[2].side, 1);
  EXPECT_EQ(e[3].kind, 'S');  // same frame: after the earlier one
  EXPECT_EQ(e[3].side, 3);
  EXPECT_EQ(p.s.disk.boot_side, 2);
}

// A number and a letter name a disk, counted from 1, and its side, giving (disk - 1) * 2 plus 1
// for B: 9B is 8 * 2 + 1 = 17. A letter alone means the first disk, in upper or lower case. Digits
// alone are the side index itself, 0 to 255, leading zeros allowed. -1 marks text that is not a
// side, such as 0A, which would be disk 0.
TEST(DiskSides, Table) {
  struct Case {
    const char* text;
    int side;
  } cases[] = {{"1A", 0}, {"1b", 1},    {"9B", 17},  {"A", 0},      {"b", 1},
               {"0", 0},  {"255", 255}, {"256", -1}, {"0A", -1},    {"1C", -1},
               {"", -1},  {"12x", -1},  {"-1", -1},  {"0255", 255}, {"99999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(parse_side(c.text), c.side) << c.text;
}

TEST(Args, UsageNamesTheProgram) {
  FILE* f = std::tmpfile();
  cyc_host_usage("./cyc_interp", f);
  std::rewind(f);
  char line[256];
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_STREQ(line, "usage: ./cyc_interp <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n");
  // Starts at 1 for the line already read above.
  int lines = 1;
  while (std::fgets(line, sizeof line, f)) ++lines;
  // A change that adds or drops a usage line has to change this count; a line too long for the
  // buffer would count more than once.
  EXPECT_EQ(lines, 22);
  std::fclose(f);
}

}  // namespace
