#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/cyc_acccoin.h"

namespace {

// A 32 KiB program ROM holding a test list in the cartridge's layout.
struct TestList {
  std::vector<uint8_t> prg = std::vector<uint8_t>(0x8000, 0xEA);
  uint32_t put = 0;

  void text(const std::string& s) {
    for (char c : s) prg[put++] = uint8_t(c);
    prg[put++] = 0xFF;
  }
  void row(const std::string& name, uint16_t addr) {
    text(name);
    prg[put++] = uint8_t(addr);
    prg[put++] = uint8_t(addr >> 8);
    prg[put++] = 0;
    prg[put++] = 0;
  }
  // The pages follow the pointer table, so the first pointer also marks the table's end.
  void pages(int n) { put = 0x100 + 2 * uint32_t(n); }
  void page(int index, const std::string& title) {
    prg[0x100 + 2 * index] = uint8_t((0x8000 + put) & 0xFF);
    prg[0x101 + 2 * index] = uint8_t((0x8000 + put) >> 8);
    text(title);
  }
  void end_page() { prg[put++] = 0xFF; }
};

TestList two_pages() {
  TestList t;
  t.pages(2);
  t.page(0, "CPU Behavior");
  t.row("Unofficial Instructions", 0x0400);
  t.row("Menu scratch", 0x0305);  // $0300-$03FF rows are not tests
  t.row("Dummy Reads", 0x0401);
  t.end_page();
  t.page(1, "PPU \x01Timing");
  t.row("VBlank End", 0x0402);
  t.row("NMI Timing", 0x0403);
  t.row("Sprite 0 Hit", 0x0404);
  t.end_page();
  return t;
}

std::string run_report(const TestList& t, const std::vector<uint8_t>& ram, bool verbose, acccoin_results* r) {
  FILE* f = std::tmpfile();
  acccoin_report(r, t.prg.data(), uint32_t(t.prg.size()), ram.data(), f, verbose);
  std::rewind(f);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  return out;
}

TEST(AccuracyCoinReport, ClassifiesResultBytes) {
  const TestList t = two_pages();
  std::vector<uint8_t> ram(0x800, 0);
  ram[0x400] = 0x01;  // passed
  ram[0x401] = 0x0A;  // failed, error 2
  ram[0x402] = 0xFF;  // skipped
  ram[0x403] = 0x00;  // not run
  ram[0x404] = 0x29;  // passed with code A (0x29 >> 2 = 10)
  acccoin_results r{};
  const std::string out = run_report(t, ram, false, &r);
  EXPECT_EQ(r.tests, 5u);
  EXPECT_EQ(r.passed, 2u);
  EXPECT_EQ(r.failed, 1u);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(r.not_run, 1u);
  EXPECT_EQ(out,
            "  [FAIL] Dummy Reads                  $401=0A (error 2)\n"
            "  [----] NMI Timing                   $403=00\n"
            "AccuracyCoin: 2/5 passed, 1 failed, 1 skipped, 1 not run\n");
}

TEST(AccuracyCoinReport, VerboseListsEveryPageAndRow) {
  const TestList t = two_pages();
  std::vector<uint8_t> ram(0x800, 0x01);
  ram[0x404] = 0x29;
  const std::string out = run_report(t, ram, true, nullptr);
  EXPECT_EQ(out,
            "Page 1: CPU Behavior\n"
            "  [PASS] Unofficial Instructions      $400=01\n"
            "  [PASS] Dummy Reads                  $401=01\n"
            "Page 2: PPU ?Timing\n"
            "  [PASS] VBlank End                   $402=01\n"
            "  [PASS] NMI Timing                   $403=01\n"
            "  [PASS] Sprite 0 Hit                 $404=29 (code A)\n"
            "AccuracyCoin: 5/5 passed, 0 failed, 0 skipped, 0 not run\n");
}

TEST(AccuracyCoinReport, RowsAndPagesOutOfRange) {
  const TestList t = two_pages();
  const auto* p = t.prg.data();
  const uint32_t n = uint32_t(t.prg.size());
  EXPECT_EQ(entry_result(p, n, 0, 0), 0x0400);
  EXPECT_EQ(entry_result(p, n, 0, 2), 0x0401);
  EXPECT_EQ(entry_result(p, n, 1, 2), 0x0404);
  EXPECT_EQ(entry_result(p, n, 1, 3), 0);  // the page has fewer rows
  EXPECT_EQ(entry_result(p, n, 2, 0), 0);
  TestList empty;  // first pointer below $8102: no pages at all
  empty.prg[0x100] = 0x00;
  empty.prg[0x101] = 0x81;
  acccoin_results r{};
  run_report(empty, std::vector<uint8_t>(0x800), false, &r);
  EXPECT_EQ(r.tests, 0u);
}

// Feeds the driver a menu that appears, starts running on START, then settles.
TEST(AccuracyCoinDriver, WalksTheMenuToDone) {
  acccoin_driver_state s;
  acccoin_driver_init(&s);
  std::vector<uint8_t> ram(0x800, 0);
  int frame = 0, starts = 0, done_at = -1;
  for (; frame < 5000 && !s.done; ++frame) {
    ram[0xEC] = frame >= 10 ? 0x20 : 0;  // menu drawn from frame 10
    const uint8_t pad = acccoin_driver_tick(&s, ram.data());
    if (pad == 0x10) ++starts;
    ram[0x35] = (starts > 0 && frame < 400) ? 1 : 0;  // the tests run for a while after START
    if (s.done) done_at = frame;
  }
  EXPECT_TRUE(s.done);
  EXPECT_FALSE(s.timed_out);
  EXPECT_EQ(starts, 4);  // phase 1 presses for four frames
  EXPECT_GT(done_at, 400 + 60 + 120);
}

TEST(AccuracyCoinDriver, GivesUpWhenTheMenuNeverAppears) {
  acccoin_driver_state s;
  acccoin_driver_init(&s);
  std::vector<uint8_t> ram(0x800, 0);
  int frames = 0;
  while (!s.done && frames < 10000) {
    EXPECT_EQ(acccoin_driver_tick(&s, ram.data()), 0);
    ++frames;
  }
  EXPECT_EQ(frames, 3601);
  EXPECT_TRUE(s.timed_out);
}

// A menu-like byte but no test run ever starting: some other cartridge. The driver must give up
// after its START tries, and one that answers late must still be driven on.
TEST(AccuracyCoinDriver, GivesUpWhenStartIsNeverAnswered) {
  for (const int answer_on : {-1, int(kAcccoinStartTries) - 1}) {
    acccoin_driver_state s;
    acccoin_driver_init(&s);
    std::vector<uint8_t> ram(0x800, 0);
    ram[0xEC] = 0x20;
    int frames = 0, presses = 0, runs = 0;
    bool was_pressed = false;
    while (!s.done && frames < 200000) {
      const bool pressed = acccoin_driver_tick(&s, ram.data()) == 0x10;
      if (pressed && !was_pressed) ++presses;
      was_pressed = pressed;
      ram[0x35] = (answer_on >= 0 && presses > answer_on && runs++ < 50) ? 1 : 0;
      ++frames;
    }
    ASSERT_TRUE(s.done) << answer_on;
    if (answer_on < 0) {
      EXPECT_TRUE(s.no_answer);
      EXPECT_EQ(presses, int(kAcccoinStartTries));
      EXPECT_LT(frames, 31 + int(kAcccoinStartTries) * 130);  // about a minute of the console's time
    } else {
      EXPECT_FALSE(s.no_answer);  // the last try answered: the run went on to the results
      EXPECT_FALSE(s.timed_out);
      EXPECT_EQ(presses, int(kAcccoinStartTries));
    }
  }
}

TEST(AccuracyCoinSpam, CountsResultsOfTheWatchedRows) {
  const TestList t = two_pages();
  acccoin_spam_state s;
  acccoin_spam_init(&s, t.prg.data(), uint32_t(t.prg.size()), 1, 1, 0, true);
  EXPECT_EQ(s.random, 1u);  // seed 0 counts as 1
  EXPECT_EQ(s.result_addr, 0x0403);
  EXPECT_EQ(s.next_result_addr, 0x0404);
  std::vector<uint8_t> ram(0x800, 0);
  ram[0xEC] = 0x20;
  ram[0x14] = 1;
  ram[0x16] = 1;
  for (int i = 0; i < 40; ++i) acccoin_spam_tick(&s, ram.data(), nullptr);
  ASSERT_EQ(s.phase, 4u);
  FILE* f = std::tmpfile();
  const uint8_t sequence[][2] = {{3, 3}, {1, 3}, {3, 0x06}, {3, 3}, {5, 3}};
  for (const auto& v : sequence) {
    ram[0x403] = v[0];
    ram[0x404] = v[1];
    acccoin_spam_tick(&s, ram.data(), f);
  }
  EXPECT_EQ(s.results, 3);
  EXPECT_EQ(s.passed, 2);
  std::rewind(f);
  char line[256] = "";
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_STREQ(line, "frame 43: row 2 FAIL error 1 ($404=06) after 2 results\n");
  std::fclose(f);
}

// The program ROM of a cartridge image file (iNES header, no trainer).
std::vector<uint8_t> prg_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  if (file.size() < 16) return {};
  const size_t size = size_t(file[4]) * 16384;
  if (file.size() < 16 + size) return {};
  return std::vector<uint8_t>(file.begin() + 16, file.begin() + 16 + long(size));
}

TEST(AccuracyCoinList, TellsTheTestCartridgeFromOtherImages) {
  const TestList good = two_pages();
  EXPECT_TRUE(acccoin_test_list_present(good.prg.data(), uint32_t(good.prg.size())));

  struct Damage {
    const char* what;
    void (*apply)(TestList&);
  } cases[] = {
      {"no pages", [](TestList& t) { t.prg[0x100] = 0x00, t.prg[0x101] = 0x81; }},
      {"a table that does not end where its pages begin", [](TestList& t) { t.prg[0x100] += 1; }},
      {"a page pointer inside the table", [](TestList& t) { t.prg[0x102] = 0x00, t.prg[0x103] = 0x81; }},
      // The high byte of the first row's result: $0800.
      {"a result outside CPU RAM", [](TestList& t) { t.prg[0x104 + 13 + 24 + 1] = 0x08; }},
      {"a name that never ends", [](TestList& t) { std::fill(t.prg.begin() + 0x104, t.prg.end(), uint8_t(0x41)); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    TestList t = two_pages();
    d.apply(t);
    EXPECT_FALSE(acccoin_test_list_present(t.prg.data(), uint32_t(t.prg.size())));
  }
  TestList menu_only;  // rows whose results are menu state, not tests
  menu_only.pages(1);
  menu_only.page(0, "Menu");
  menu_only.row("Scratch", 0x0300);
  menu_only.end_page();
  EXPECT_FALSE(acccoin_test_list_present(menu_only.prg.data(), uint32_t(menu_only.prg.size())));
  EXPECT_FALSE(acccoin_test_list_present(nullptr, 0));

  // The real cartridges: the test cartridge itself, and two that are not.
  const std::vector<uint8_t> real = prg_of(CYC_TESTROMS "/AccuracyCoin/AccuracyCoin.nes");
  ASSERT_FALSE(real.empty()) << "test cartridge missing";
  EXPECT_TRUE(acccoin_test_list_present(real.data(), uint32_t(real.size())));
  for (const std::string other : {std::string(CYC_STANDIN_NES), std::string(CYC_TESTROMS "/other/nestest.nes")}) {
    const std::vector<uint8_t> prg = prg_of(other);
    ASSERT_FALSE(prg.empty()) << other;
    EXPECT_FALSE(acccoin_test_list_present(prg.data(), uint32_t(prg.size()))) << other;
  }
}

}  // namespace
