// Cheats: the command grammar with its exact messages, holds split by unholds, the per-frame
// rules of HOLD_MAX and IF tests, scheduling and seeking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/cyc_cheat.h"
#include "host/cyc_mod_access.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// Takes cheats from text to memory: a command line is parsed into a cyc_cheat record, the record
// is applied at once or scheduled for a frame, and cyc_cheat_frame carries the holds into hw.ram,
// where the cases look. Frame numbers are passed in by hand and no case calls cyc_run_frame, so
// the game's code does not disturb the bytes under test. The hold list, the schedule and RAM are
// global, which is why the fixture resets them around each case. Refusals are checked by their
// exact text, on stderr or in the parser's error buffer.
std::string parse_error(const char* text, cyc_cheat* out = nullptr) {
  cyc_cheat c;
  char error[128] = "";
  const bool ok = cyc_cheat_parse(text, out ? out : &c, error, sizeof error);
  return ok ? "" : error;
}

TEST(CheatParse, MessagesOfTheGrammar) {
  // Numbers are hexadecimal with or without $ or 0x, so "POKE 300 100" fails because $100 exceeds
  // a byte. A single address is reported as a range of itself ($2000-$2000). 1F00-6000 starts and
  // ends in RAM but spans the gap between the two areas, and 6000-E000 runs one byte too far.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"poke $0300 5", ""},
      {"POKE 0x300 05", ""},
      {"POKE 300", "cheat: bad byte value"},
      {"POKE 300 100", "cheat: bad byte value"},
      {"POKES 300 1", "unknown cheat command"},
      {"", "unknown cheat command"},
      {"HOLD 0300-02FF 1", "cheat: bad address range"},
      {"HOLD 0300- 1", "cheat: bad address range"},
      {"HOLD 2000 1", "cheat: $2000-$2000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"HOLD 1F00-6000 1", "cheat: $1F00-$6000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"HOLD 6000-E000 1", "cheat: $6000-$E000 is not RAM ($0000-$1FFF, $6000-$DFFF)"},
      {"HOLD 6000-DFFF 0", ""},
      {"HOLD 10000 1", "cheat: bad address"},
      {"HOLD $ 1", "cheat: bad address"},
      {"UNHOLD all", ""},
      {"UNHOLD ALL now", "cheat: trailing text"},
      {"UNHOLD 0300 5", "cheat: trailing text"},
      {"UNHOLD 0300-0310", ""},
      {"HOLD 0300 1 IF 0301 => 4", "cheat: IF needs == != < <= > >= & !&"},
      {"HOLD 0300 1 IF 0301 !& 80", ""},
      {"HOLD 0300 1 IF 0301 >= 0x80", ""},
      {"HOLD 0300 1 IF zz == 1", "cheat: bad IF address"},
      {"HOLD 0300 1 IF 8000 == 100", "cheat: bad IF byte"},
      {"HOLD 0300 1 junk", "cheat: trailing text"},
      {"  hold_max 0300 10   # keep it low", ""},
      {"HOLD_MIN 0300 10\r\n", ""},
  };
  // The command is printed with a mismatch, since the line number is the same for every row.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;

  cyc_cheat c;
  ASSERT_EQ(parse_error("HOLD 0300 1 IF 0301 !& 80", &c), "");
  EXPECT_EQ(c.kind, 1);
  EXPECT_EQ(c.has_if, 1);
  // Operators are numbered from 0 in the order of the message "== != < <= > >= & !&", so !& is 7.
  EXPECT_EQ(c.op, 7);
  EXPECT_EQ(c.if_address, 0x301);
  EXPECT_EQ(c.if_value, 0x80);
  ASSERT_EQ(parse_error("unhold ALL", &c), "");
  EXPECT_EQ(c.kind, 5);
  // ALL is stored as the widest inclusive range. UNHOLD has no RAM check, or this range would be
  // refused like HOLD 2000.
  EXPECT_EQ(c.first, 0);
  EXPECT_EQ(c.last, 0xFFFF);
  ASSERT_EQ(parse_error("HOLD_MAX $6000-$6003 $7F", &c), "");
  EXPECT_EQ(c.kind, 2);
  EXPECT_EQ(c.first, 0x6000);
  EXPECT_EQ(c.last, 0x6003);
  EXPECT_EQ(c.value, 0x7F);
}

class Cheats : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> image = nrom128_image({0x4C, 0x00, 0xC0});  // JMP $C000
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_cheat_reset();
    // Cleared after power-on, so that a 0 expected in an untouched byte does not depend on what
    // power-on left there.
    std::memset(hw.ram, 0, sizeof hw.ram);
  }
  void TearDown() override { cyc_cheat_reset(); }
  cyc_cheat parsed(const char* text) {
    cyc_cheat c{};
    char error[128] = "";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failed parse the case goes on with the record as it stands.
    EXPECT_TRUE(cyc_cheat_parse(text, &c, error, sizeof error)) << text << ": " << error;
    return c;
  }
  // An entry such as "hold 0300-0304 01, " takes 19 characters, so 1024 bytes have room for about
  // 53 of them. Cases with a full list therefore check cyc_cheat_hold_count as well.
  std::string described() {
    char text[1024];
    cyc_cheat_describe(text, sizeof text);
    return text;
  }
};

TEST_F(Cheats, UnholdSplitsAHold) {
  cyc_cheat_apply_now(parsed("HOLD 0300-030F 1"));
  // Ranges are inclusive. Taking $0305 out of $0300-$030F leaves $0300-$0304 and $0306-$030F, so
  // one record becomes two.
  cyc_cheat_apply_now(parsed("UNHOLD 0305"));
  EXPECT_EQ(cyc_cheat_hold_count(), 2);
  EXPECT_EQ(described(), "hold 0300-0304 01, hold 0306-030F 01");
  cyc_cheat_frame(0);
  EXPECT_EQ(hw.ram[0x304], 1);
  // Still 0 although the first HOLD covered it: applying a hold only records it, and the bytes are
  // written by cyc_cheat_frame.
  EXPECT_EQ(hw.ram[0x305], 0);
  EXPECT_EQ(hw.ram[0x306], 1);
  cyc_cheat_apply_now(parsed("UNHOLD ALL"));
  EXPECT_EQ(cyc_cheat_hold_count(), 0);
  EXPECT_EQ(described(), "");
}

TEST_F(Cheats, HoldMaxAndHoldMinEveryFrame) {
  cyc_cheat_apply_now(parsed("HOLD_MAX 0300 10"));
  cyc_cheat_apply_now(parsed("HOLD_MIN 0301 10"));
  // $08 is under the ceiling of $10 and $20 is above the floor of $10, so the first frame must
  // change neither. The values are then swapped, and both are pulled to $10.
  hw.ram[0x300] = 0x08;
  hw.ram[0x301] = 0x20;
  cyc_cheat_frame(0);
  EXPECT_EQ(hw.ram[0x300], 0x08);
  EXPECT_EQ(hw.ram[0x301], 0x20);
  hw.ram[0x300] = 0x20;
  hw.ram[0x301] = 0x08;
  cyc_cheat_frame(1);
  EXPECT_EQ(hw.ram[0x300], 0x10);
  EXPECT_EQ(hw.ram[0x301], 0x10);
  // A hold on a mirror address writes console RAM.
  cyc_cheat_apply_now(parsed("HOLD 0F00 7"));
  cyc_cheat_frame(2);
  // Console RAM is 2 KB repeated up to $1FFF, so $0F00 - $0800 = $0700.
  EXPECT_EQ(hw.ram[0x700], 7);
}

TEST_F(Cheats, IfTestGatesAHold) {
  cyc_cheat_apply_now(parsed("HOLD 0300 1 IF 0301 !& 80"));
  EXPECT_EQ(described(), "hold 0300-0300 01 if 0301 !& 80");
  // !& holds when the two bytes share no bit: $80 & $80 is $80, so the first frame writes nothing,
  // while $7F & $80 is 0 and lets the next frame write. The test is made anew at each frame, not
  // when the command is applied.
  hw.ram[0x301] = 0x80;
  cyc_cheat_frame(0);
  EXPECT_EQ(hw.ram[0x300], 0);
  hw.ram[0x301] = 0x7F;
  cyc_cheat_frame(1);
  EXPECT_EQ(hw.ram[0x300], 1);
  // An IF address that cannot be read never holds.
  cyc_cheat_apply_now(parsed("POKE 0302 9 IF 2002 == 0"));
  EXPECT_EQ(hw.ram[0x302], 0);
}

TEST_F(Cheats, ChangeHookSeesEveryWrite) {
  // Static, so that the lambda can reach it without a capture. It keeps its value if the test is
  // repeated in one process, hence the reset below.
  static int writes;
  writes = 0;
  cyc_cheat_change_hook = [](uint16_t, uint8_t) { ++writes; };
  cyc_cheat_apply_now(parsed("HOLD 0300-0303 5"));
  cyc_cheat_frame(0);
  cyc_cheat_frame(1);  // nothing differs any more
  // TearDown does not clear this hook, so the case must do it. The four writes are the four bytes
  // going from 0 to 5 in the first frame.
  cyc_cheat_change_hook = nullptr;
  EXPECT_EQ(writes, 4);
}

TEST_F(Cheats, ScheduledEventsAndSeek) {
  // The events are scheduled out of frame order (10, 5, 20, 30) to show that the frame decides
  // when they run, not the order of the calls. The seek's answer of 3 counts the events at 5, 10
  // and 20, the skipped poke included.
  ASSERT_TRUE(cyc_cheat_schedule(10, parsed("HOLD 0300 1")));
  ASSERT_TRUE(cyc_cheat_schedule(5, parsed("POKE 0301 2")));
  ASSERT_TRUE(cyc_cheat_schedule(20, parsed("UNHOLD 0300")));
  ASSERT_TRUE(cyc_cheat_schedule(30, parsed("HOLD 0302 3")));
  // Seeking to 25 replays the holds and unholds before it and skips the poke.
  EXPECT_EQ(cyc_cheat_seek(25), 3u);
  EXPECT_EQ(hw.ram[0x301], 0);
  // The hold of frame 10 was replayed and then removed by the unhold of frame 20.
  EXPECT_EQ(cyc_cheat_hold_count(), 0);
  // An event for a frame already passed is consumed at the next frame.
  ASSERT_TRUE(cyc_cheat_schedule(1, parsed("POKE 0303 4")));
  cyc_cheat_frame(26);
  EXPECT_EQ(hw.ram[0x303], 4);
  cyc_cheat_frame(30);
  // The hold due at frame 30 is taken up and written within the same call.
  EXPECT_EQ(hw.ram[0x302], 3);
}

TEST_F(Cheats, HoldListIsBounded) {
  for (int i = 0; i < 256; ++i) {
    cyc_cheat c = parsed("HOLD 0000 1");
    // Every second address, from $0000 to $01FE, so that no two holds overlap or touch and each
    // needs its own record. $0601 below lies outside them all and would need record 257.
    c.first = c.last = uint16_t(i * 2);
    cyc_cheat_apply_now(c);
  }
  EXPECT_EQ(cyc_cheat_hold_count(), 256);
  testing::internal::CaptureStderr();
  cyc_cheat_apply_now(parsed("HOLD 0601 1"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cheat: more than 256 holds; $0601 ignored\n");
  EXPECT_EQ(cyc_cheat_hold_count(), 256);
}

// A split that would take the list past 256 records is refused whole: the list never grows past
// its room and stays as it was.
TEST_F(Cheats, SplitOfAFullListIsRefused) {
  // A command inside a hold costs extra records. HOLD 0305 9 turns one record into three, so 254
  // records grow to 256 and fit, while 255 would need 257 and are refused. UNHOLD 0305 adds one,
  // and so does HOLD_MIN 0300-0301, which cuts at the front. Covering the whole range removes or
  // replaces the record, which works even when the list is full.
  const struct {
    int fillers;  // single holds after HOLD 0300-030F 1
    const char* command;
    int count;
    uint8_t at_0305;  // after a frame
    const char* error;
  } cases[] = {
      {255, "UNHOLD 0305", 256, 1, "cheat: more than 256 holds; $0305 ignored\n"},
      {255, "HOLD 0305 9", 256, 1, "cheat: more than 256 holds; $0305 ignored\n"},
      {255, "HOLD_MIN 0300-0301 9", 256, 1, "cheat: more than 256 holds; $0300 ignored\n"},
      {254, "UNHOLD 0305", 256, 0, ""},
      {254, "HOLD 0305 9", 255, 1, "cheat: more than 256 holds; $0305 ignored\n"},
      {253, "HOLD 0305 9", 256, 9, ""},
      {255, "UNHOLD 0300-030F", 255, 0, ""},
      {255, "HOLD 0300-030F 2", 256, 2, ""},
  };
  for (const auto& c : cases) {
    cyc_cheat_reset();
    std::memset(hw.ram, 0, sizeof hw.ram);
    cyc_cheat_apply_now(parsed("HOLD 0300-030F 1"));
    for (int i = 0; i < c.fillers; ++i) {
      cyc_cheat h = parsed("HOLD 0400 2");
      // The fillers run from $0400 to $05FC at most, clear of the range under test and within
      // console RAM.
      h.first = h.last = uint16_t(0x400 + i * 2);
      cyc_cheat_apply_now(h);
    }
    ASSERT_EQ(cyc_cheat_hold_count(), 1 + c.fillers);
    const std::string before = described();
    testing::internal::CaptureStderr();
    cyc_cheat_apply_now(parsed(c.command));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.fillers << " " << c.command;
    EXPECT_EQ(cyc_cheat_hold_count(), c.count) << c.fillers << " " << c.command;
    // Only a refused command must leave the list as it was; the accepted ones change its text.
    if (c.error[0]) {
      EXPECT_EQ(described(), before) << c.fillers << " " << c.command;
    }
    cyc_cheat_frame(0);
    EXPECT_EQ(hw.ram[0x305], c.at_0305) << c.fillers << " " << c.command;
    // The last filler is still held, so a command on the first record did not push out the end of
    // the list.
    EXPECT_EQ(hw.ram[0x400 + (c.fillers - 1) * 2], 2) << c.fillers << " " << c.command;
  }
  // Scheduled commands take the same way.
  cyc_cheat_reset();
  ASSERT_TRUE(cyc_cheat_schedule(1, parsed("HOLD 0300-030F 1")));
  for (int i = 0; i < 255; ++i) {
    cyc_cheat h = parsed("HOLD 0400 2");
    h.first = h.last = uint16_t(0x400 + i * 2);
    ASSERT_TRUE(cyc_cheat_schedule(1, h));
  }
  ASSERT_TRUE(cyc_cheat_schedule(2, parsed("UNHOLD 0305")));
  testing::internal::CaptureStderr();
  cyc_cheat_frame(1);
  // 257 events lie before frame 3: the long hold, 255 fillers and the unhold. The list is full at
  // 256 records, so the unhold's split is refused, and the message must appear once over both
  // calls.
  EXPECT_EQ(cyc_cheat_seek(3), 257u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cheat: more than 256 holds; $0305 ignored\n");
  EXPECT_EQ(cyc_cheat_hold_count(), 256);
}

TEST_F(Cheats, PokeReachesRamAndCartRamOnly) {
  EXPECT_TRUE(cyc_mod_poke(0x0800, 0x42));
  EXPECT_EQ(hw.ram[0], 0x42);
  EXPECT_FALSE(cyc_mod_poke(0x2000, 1));
  EXPECT_FALSE(cyc_mod_poke(0x4016, 1));
  EXPECT_FALSE(cyc_mod_poke(0x8000, 1));
  EXPECT_FALSE(cyc_mod_poke(0x6000, 1));  // this cartridge has no RAM at $6000
  // Starts at 1, so that the 0 checked below proves that a refused peek writes its output.
  uint8_t v = 1;
  EXPECT_FALSE(cyc_mod_peek_ok(0x2002, &v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cyc_mod_peek(0x0800), 0x42);
  cyc_mod_registers r{};
  r.a = 1;
  r.x = 2;
  r.y = 3;
  r.s = 0x80;
  r.p = 0xC3;
  cyc_mod_set_regs(&r);
  cyc_mod_registers back;
  cyc_mod_regs(&back);
  EXPECT_EQ(back.a, 1);
  EXPECT_EQ(back.s, 0x80);
  // $C3 with bit 5 ($20) added is $E3.
  EXPECT_EQ(back.p, 0xE3);  // bit 5 set, bit 4 clear
}

}  // namespace
