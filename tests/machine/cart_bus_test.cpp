// The boards behind the machine's real bus and clock.
#include <gtest/gtest.h>

#include "machine/hw_machine.h"
#include "tests/machine/cart_fixture.h"
#include "tests/machine/cpu_test_machine.h"

using namespace cart_test;

namespace {

void bus_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, HW_KIND_IO_WRITE);
  hw_write(address, value);
  hw_cycle_finish(0);
}
uint8_t bus_read(uint16_t address) {
  hw_cycle_start(address, HW_KIND_IO_READ);
  const uint8_t v = hw_bus_read(address);
  hw_cycle_finish(0);
  return v;
}

// The bus and clock as power-on leaves them (no DMA pending, no watches), whatever ran before.
struct CartBus : ::testing::Test {
  void SetUp() override { cpu_test::reset_machine(); }
};

}  // namespace

TEST_F(CartBus, BankSwitchIsVisibleToBusReads) {
  Cart cart({2, 0, 128, 0, 8});
  EXPECT_EQ(bus_read(0x8000), 0);
  EXPECT_EQ(bus_read(0xFFFF), 31);
  bus_write(0x8000, 6);
  EXPECT_EQ(bus_read(0x8000), 24);
  EXPECT_EQ(bus_read(0xBFFF), 27);
  EXPECT_EQ(hw_prg_bank4(0x9000), 25u);
}

TEST_F(CartBus, Mmc1IgnoresTheSecondWriteOfReadModifyWrite) {
  Cart cart({1, 0, 256, 0, 8});
  // A read-modify-write instruction writes the old value, then the new one, on back-to-back cycles.
  const uint8_t bits[5] = {1, 0, 1, 0, 0};
  for (uint8_t b : bits) {
    bus_write(0xE000, b);
    bus_write(0xE000, 1);  // next cycle: dropped
    bus_read(0x0000);
  }
  EXPECT_EQ(hw_cart.prg, 0x05);
  EXPECT_EQ(bus_read(0x8000), 20);
}

TEST_F(CartBus, RamWindowWithoutRamReadsOpenBus) {
  Cart cart({4, 0, 128, 128, 0, 0});
  bus_write(0xA001, 0x80);
  bus_write(0x6000, 0x12);
  hw.data_bus = 0x5A;
  hw_cycle_start(0x6000, HW_KIND_IO_READ);
  EXPECT_EQ(hw_bus_read(0x6000), 0x5A);
  EXPECT_EQ(hw.data_driven, 0);
  hw_cycle_finish(0);
}
