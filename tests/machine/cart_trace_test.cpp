// The trace switches are read once per process, so each check runs in a fresh child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/cyc_trace.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// Runs `body` with the trace stream going to a memory buffer; exits 0 when the text matches.
template <class Body>
void expect_trace(const char* env, const char* want, Body body) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The switch must be set before the body first touches a cartridge. The stream gets one byte
  // less than the buffer so the text stays terminated, and it is closed before the comparison
  // because closing flushes it.
  EXPECT_EXIT(
      {
        setenv(env, "1", 1);
        char buf[512] = {};
        cyc_trace_file = fmemopen(buf, sizeof buf - 1, "w");
        body();
        std::fclose(cyc_trace_file);
        cyc_trace_file = nullptr;
        if (std::strcmp(buf, want) != 0) {
          // The child's stderr appears in the failure report, so the actual text can be seen
          // there.
          std::fprintf(stderr, "got [%s]", buf);
          std::exit(1);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(CartTrace, Mmc3ClockLines) {
  expect_trace("CYC_MMC3_TRACE",
               "MMC3 clk tc=0 sl=0 dot=0 ctr=05 out=0 vbus=0000\n"
               "MMC3 clk tc=0 sl=0 dot=0 ctr=04 out=0 vbus=0000\n",
               [] {
                 Cart cart({4, 0, 128, 128});
                 // The counter starts at zero, so the first rise of address bit 12 loads 5 and the
                 // next accepted one counts down to 4.
                 write(0xC000, 5);
                 hw_cart_picture_addr(0x1000, 100);
                 hw_cart_picture_addr(0x0000, 110);
                 hw_cart_picture_addr(0x1000, 111);  // filtered: no line
                 hw_cart_picture_addr(0x0000, 120);
                 // The address was low from 120 to 130, long enough to count; the rise at 111
                 // followed only one step low.
                 hw_cart_picture_addr(0x1000, 130);
               });
}

TEST(CartTrace, Mmc3SilentWithoutTheSwitch) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // Makes the same first rise that logs a line in the test above, after removing any inherited
  // switch. Success is an empty buffer.
  EXPECT_EXIT(
      {
        unsetenv("CYC_MMC3_TRACE");
        char buf[64] = {};
        cyc_trace_file = fmemopen(buf, sizeof buf - 1, "w");
        Cart cart({4, 0, 128, 128});
        hw_cart_picture_addr(0x1000, 100);
        std::fclose(cyc_trace_file);
        std::exit(buf[0] == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CartTrace, Mmc5DetectorEvents) {
  expect_trace("CYC_MMC5_TRACE",
               "MMC5 line 0 compare=1 pending=0 enable=0\n"
               "MMC5 line 1 compare=1 pending=1 enable=0\n"
               "MMC5 frame end (nmi vector) line=1\n",
               [] {
                 Cart cart({5, 0, 128, 128, 0, 8192});
                 write(0x5203, 1);
                 uint8_t v;
                 for (int n = 0; n < 2; ++n) {
                   for (int i = 0; i < 3; ++i) hw_cart_nt_read(0x2000, 1, &v);
                   hw_cart_nt_read(0x23C0, 1, &v);
                 }
                 hw_cart_cpu_read_snoop(0xFFFA, 0);
               });
}
