// The window's rules without a display: pacing on a fake counter, names, the launcher and port
// decisions, light-gun pointing, the stall fade and the virtual controller script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window/cyc_window_rules.h"

namespace {

// A counter that moves when the pacer sleeps and by the cost of each read.
struct FakeClock {
  uint64_t now = 0;
  // Must stay above zero: the pacer spins by reading the counter, and with free reads the time
  // would stand still and the loop would not end.
  uint64_t read_cost = 1;
  std::vector<uint64_t> sleeps;
  // The lambdas capture nothing, so they convert to plain function pointers and find their state
  // through the first member. The FakeClock must therefore outlive the returned clock and stay at
  // its address.
  cyc_pace_clock clock() {
    return {this,
            [](void* u) {
              auto* c = static_cast<FakeClock*>(u);
              const uint64_t t = c->now;
              // Charged after the value is taken: a read at 5000 returns 5000 and leaves the
              // counter at 5001.
              c->now += c->read_cost;
              return t;
            },
            [](void* u, uint64_t ticks) {
              auto* c = static_cast<FakeClock*>(u);
              c->sleeps.push_back(ticks);
              c->now += ticks;
            }};
  }
};

constexpr uint64_t kFreq = 1000000;  // one tick per microsecond
// Frame time in seconds; at kFreq it is 16639.27 ticks, held as a whole period of 16639.
constexpr double kFrame = 0.016639267339780495;

struct Pacing : ::testing::Test {
  FakeClock fake;
  cyc_pacer p{};
  cyc_pace_clock clock{};
  void SetUp() override {
    clock = fake.clock();
    // The cadence is anchored at tick 0, so the first deadline is 16639.
    cyc_pacer_init(&p, kFreq, kFrame, 0);
  }
};

TEST_F(Pacing, OnTimeFramesWaitUntilTheNextSlotAndSpinTheLastFiftyMicroseconds) {
  EXPECT_EQ(p.period, 16639u);
  EXPECT_EQ(p.spin, 50u);
  fake.now = 5000;  // the frame's work took 5 ms
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_EQ(p.anchor, 16639u);
  EXPECT_EQ(fake.now, 16640u);  // the sleep stops short; the rest is spun up to the deadline
  ASSERT_EQ(fake.sleeps.size(), 1u);
  // The sleep is worked out from the second read, which returns 5001: 16639 - 5001 - 50 = 11588.
  // It ends at 16590, and reads of one tick spin until one returns 16639, leaving the counter at
  // 16640.
  EXPECT_EQ(fake.sleeps[0], 16639u - 5001u - 50u);
}

TEST_F(Pacing, SpinningReachesTheDeadlineWithoutOversleeping) {
  fake.read_cost = 7;
  fake.now = 16639 - 40;  // inside the spin threshold: no sleep at all
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_TRUE(fake.sleeps.empty());
  // Reads in steps of seven do not hit the deadline exactly: from 16599 they return 16634, still
  // short, then 16641.
  EXPECT_GE(fake.now, 16639u);
  EXPECT_EQ(p.anchor, 16639u);
}

TEST_F(Pacing, HundredMillisecondsLateKeepsTheCadence) {
  fake.now = 16639 + 100000;
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_TRUE(fake.sleeps.empty());
  EXPECT_EQ(p.anchor, 16639u);  // the missed slot: the next deadline is one period after it
  // The following frames run back to back until the cadence is caught up, then wait again.
  int waits = 0;
  for (int i = 0; i < 10; ++i) {
    fake.sleeps.clear();
    cyc_pacer_wait(&p, &clock, false);
    if (!fake.sleeps.empty()) ++waits;
    // The anchor moves one period per call, late or not. The counter stands near 116,640, so the
    // slots up to 7 * 16639 = 116,473 pass without sleeping, and the calls from 133,112 on wait.
    EXPECT_EQ(p.anchor, 16639u * uint64_t(i + 2));
  }
  EXPECT_GE(waits, 3);
  EXPECT_EQ(p.anchor % 16639u, 0u);
}

TEST_F(Pacing, ThreeHundredMillisecondsLateRestartsTheCadenceFromNow) {
  fake.now = 16639 + 300000;
  cyc_pacer_wait(&p, &clock, false);
  // Beyond a quarter second the missed slots are dropped and the anchor becomes the current time,
  // so no burst of catch-up frames follows.
  EXPECT_EQ(p.anchor, 16639u + 300000u);
  fake.sleeps.clear();
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_EQ(p.anchor, 16639u + 300000u + 16639u);
  EXPECT_FALSE(fake.sleeps.empty());
}

TEST_F(Pacing, QuarterSecondIsTheLastDelayThatKeepsTheCadence) {
  fake.now = 16639 + kFreq / 4;
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_EQ(p.anchor, 16639u);
  // 250,001 ticks past the next slot, one more than the delay that still kept the cadence above.
  const uint64_t later = p.anchor + 16639 + kFreq / 4 + 1;
  fake.now = later;
  cyc_pacer_wait(&p, &clock, false);
  EXPECT_EQ(p.anchor, later);
}

TEST_F(Pacing, FastForwardNeverWaits) {
  for (uint64_t t : {100u, 200u, 90000u}) {
    fake.now = t;
    cyc_pacer_wait(&p, &clock, true);
    // The anchor follows the counter even without waiting, so normal pacing would resume from the
    // latest frame rather than from an old slot.
    EXPECT_EQ(p.anchor, t);
  }
  EXPECT_TRUE(fake.sleeps.empty());
}

// In-between pictures move the anchor to the last present; the wait still ends at the slot
// taken before the move, and the next slot follows it.
TEST_F(Pacing, AnExplicitDeadlineIsTheSlotEvenWhenTheAnchorMovedAfterIt) {
  // Taken before the anchor moves: 16639. Worked out afterwards it would be 9000 + 16639 = 25639,
  // a slot too late.
  const uint64_t deadline = p.anchor + p.period;
  p.anchor = 9000;  // the last present
  fake.now = 12000;
  cyc_pacer_wait_until(&p, &clock, deadline);
  EXPECT_EQ(p.anchor, deadline);
  EXPECT_GE(fake.now, deadline);
  fake.now = deadline + 40000;  // late by 40 ms: the cadence stays
  cyc_pacer_wait_until(&p, &clock, p.anchor + p.period);
  EXPECT_EQ(p.anchor, 2 * p.period);
}

TEST(WindowTitle, FolderAndExtensionGoBareNamesStay) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/roms/Some Game.nes", "Some Game"},
      {"C:\\roms\\game.v2.nes", "game.v2"},
      {"a/b\\c.nes", "c"},
      {"Gravenhall.nes", "Gravenhall.nes"},
      {"/roms/.hidden", ".hidden"},
      {"Gravenhall", "Gravenhall"},
      {"", ""},
  };
  // Just the last extension goes, and either kind of slash ends the folder. A leading dot does not
  // start an extension, and a name without a folder is left whole.
  for (const Case& c : cases) {
    char out[256];
    cyc_window_title(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(PresentName, FrameNumberGoesBeforeTheExtension) {
  EXPECT_EQ(cyc_present_name("out/shot.png", 42), "out/shot_00042.png");
  EXPECT_EQ(cyc_present_name("out/shot", 42), "out/shot_00042.png");
  // Five digits are a minimum width, so longer frame numbers are not cut.
  EXPECT_EQ(cyc_present_name("shot.png", 1234567), "shot_1234567.png");
}

TEST(SharpPrescale, WholePartOfTheSmallerScaleAboveOne) {
  EXPECT_EQ(cyc_sharp_prescale(3.7f, 3.7f), 3);
  // A whole part of 1 would enlarge nothing and is reported as 0, meaning no prescale.
  EXPECT_EQ(cyc_sharp_prescale(1.2f, 1.2f), 0);
  EXPECT_EQ(cyc_sharp_prescale(4.5f, 2.9f), 2);
  EXPECT_EQ(cyc_sharp_prescale(1.0f, 5.0f), 0);
  EXPECT_EQ(cyc_sharp_prescale(0.5f, 0.5f), 0);
}

TEST(QuickSlot, NamesByImageAndProgramKind) {
  EXPECT_EQ(cyc_quick_slot_file("/roms/Gravenhall.nes", false), "Gravenhall.cycstate");
  EXPECT_EQ(cyc_quick_slot_file("/roms/Quest.fds", true), "Quest.state");
  EXPECT_EQ(cyc_quick_slot_file("C:\\roms\\a.b.nes", false), "a.b.cycstate");
  EXPECT_EQ(cyc_quick_slot_file("/roms/.hidden", false), ".hidden.cycstate");
  // An empty path, a null one and a path ending in a slash leave no name, so "game" stands in. The
  // flag still picks the extension.
  EXPECT_EQ(cyc_quick_slot_file("", false), "game.cycstate");
  EXPECT_EQ(cyc_quick_slot_file(nullptr, true), "game.state");
  EXPECT_EQ(cyc_quick_slot_file("/roms/", false), "game.cycstate");
}

TEST(Launcher, EnvironmentAndSettingsDecide) {
  struct Case {
    bool forced;
    const char* env;
    int skip;
    bool run;
  } cases[] = {
      {false, nullptr, 0, true}, {false, "", 0, true},       {false, "0", 0, true},
      {false, "0no", 0, true},   {false, "1", 0, false},     {false, "yes", 0, false},
      {false, " 0", 0, false},   {false, nullptr, 1, false}, {true, "1", 1, true},
  };
  // The first character of the variable decides: unset, empty or starting with '0' keeps the
  // launcher, so "0no" does too, while " 0" starts with a space and skips it. The forced flag
  // overrides both the variable and the setting.
  for (const Case& c : cases)
    EXPECT_EQ(cyc_launcher_wanted(c.forced, c.env, c.skip), c.run) << (c.env ? c.env : "(unset)") << " skip=" << c.skip;
}

TEST(ControlPort, OptionThenEnvironmentThenDebugIni) {
  EXPECT_EQ(cyc_control_port(5000, "6000", true), 5000);
  EXPECT_EQ(cyc_control_port(-1, "6000", true), -1);  // negative: no server, even with debug.ini
  // Zero means no option was given, so the environment is asked next. An empty variable counts as
  // unset and falls through to debug.ini.
  EXPECT_EQ(cyc_control_port(0, "6000", true), 6000);
  EXPECT_EQ(cyc_control_port(0, "", true), 4370);
  EXPECT_EQ(cyc_control_port(0, nullptr, true), 4370);
  EXPECT_EQ(cyc_control_port(0, nullptr, false), 0);
  EXPECT_EQ(cyc_control_port(0, "-3", true), -3);
}

TEST(PreferredWidth, ClampedEvenThenScaledToThePictureHeight) {
  struct Case {
    int preferred, height, want;
  } cases[] = {
      {426, 240, 426},  {427, 240, 426}, {100, 240, 256},
      {2000, 240, 864}, {426, 224, 398},  // 426 * 224 / 240 = 397.6, rounded to nearest
      {256, 480, 512},  {865, 240, 864},
  };
  // The width is first clamped to 256..864 and made even by rounding down, then scaled by height /
  // 240. So 427 becomes 426, and 100 at height 240 gives 256.
  for (const Case& c : cases)
    EXPECT_EQ(cyc_preferred_window_width(c.preferred, c.height), c.want) << c.preferred << " at " << c.height;
}

TEST(ZapperPoint, WidePictureSubtractsTheNativeOrigin) {
  int x, y, ax, ay;
  // Two results come from one point: x and y count from the native origin, 40 - 32 = 8, while ax
  // and ay stay in the wide picture at 40.
  cyc_zapper_point(40.5f, 100.f, 320, 240, 32, &x, &y, &ax, &ay);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(ax, 40);
  EXPECT_EQ(ay, 100);
  cyc_zapper_point(20.f, 100.f, 320, 240, 32, &x, &y, &ax, &ay);  // in the margin: aimed, but off the native picture
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(ax, 20);
  cyc_zapper_point(-1.f, 10.f, 256, 240, 0, &x, &y, &ax, &ay);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(ax, -1);
  // Fractions are cut, so 255.9 is still the last column. Null is accepted for the aim outputs.
  cyc_zapper_point(255.9f, 239.9f, 256, 240, 0, &x, &y, nullptr, nullptr);
  EXPECT_EQ(x, 255);
  EXPECT_EQ(y, 239);
  // Row 240 is one past the last, so both results report -1.
  cyc_zapper_point(10.f, 240.f, 256, 240, 0, &x, &y, &ax, &ay);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(ay, -1);
}

TEST(StallFade, OneBlockFadesLinearlyToSilence) {
  std::vector<int16_t> block(4, 1000);
  cyc_stall_fade(block.data(), block.size());
  // Sample i of n is scaled by (n - 1 - i) / n: 1000 * 3/4 = 750 first and 0 last. In the longer
  // block the first sample becomes -32768 * 1023/1024 = -32736.
  EXPECT_EQ(block, (std::vector<int16_t>{750, 500, 250, 0}));
  std::vector<int16_t> low(1024, -32768);
  cyc_stall_fade(low.data(), low.size());
  EXPECT_EQ(low.front(), -32736);
  EXPECT_EQ(low.back(), 0);
}

// Runs the reader on a text and owns the steps it allocates, which are released with free. The
// count starts at -1, so a value left unwritten shows up.
struct Script {
  cyc_vpad_step* steps = nullptr;
  int32_t count = -1;
  std::string error;
  bool ok = false;
  explicit Script(const std::string& text) {
    ok = cyc_vpad_read(text.data(), text.size(), "pad.txt", &error, &steps, &count);
  }
  ~Script() { std::free(steps); }
};

TEST(VpadScript, StepsPressAndReleaseWithCommentsAndEndMarker) {
  // SDL controller buttons: a 0, b 1, start 6; axis leftx 0.
  Script s("# a comment\n  120 a start\n\t130\n150 - b\n160 leftx+ rightshoulder\r\n170 a+b\nnot a frame\n\n");
  // A bare frame number and "-" both make a step with nothing pressed, while the comment, the
  // blank line and "not a frame" make none. That leaves five steps from the text.
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.count, 5);
  EXPECT_EQ(s.steps[0].frame, 120);
  EXPECT_EQ(s.steps[0].buttons, (1u << 0) | (1u << 6));
  EXPECT_EQ(s.steps[1].frame, 130);
  EXPECT_EQ(s.steps[1].buttons, 0u);
  EXPECT_EQ(s.steps[2].frame, 150);
  EXPECT_EQ(s.steps[2].buttons, 0u);
  EXPECT_EQ(s.steps[3].axes[0], 32767);
  EXPECT_EQ(s.steps[3].buttons, 1u << 10);
  // A step holds the whole controller state, not a change: the shoulder button from frame 160 is
  // gone here, and "a+b" sets bits 0 and 1.
  EXPECT_EQ(s.steps[4].buttons, 3u);
}

TEST(VpadScript, UnknownTokenAttachesNothingEvenForEarlierLines) {
  Script s("10 a\n20 b\n30 jump\n40 a\n");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "pad.txt: unknown controller input jump\n");
  // The first two lines were valid by themselves, yet no partial script is handed out.
  EXPECT_EQ(s.steps, nullptr);
}

TEST(VpadScript, AxisEndsByDirection) {
  Script s("1 lefty- lefttrigger+\n");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.steps[0].axes[1], -32768);
  EXPECT_EQ(s.steps[0].axes[4], 32767);
}

}  // namespace
