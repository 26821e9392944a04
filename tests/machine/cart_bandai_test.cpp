// Bandai boards: banking, the shared cycle IRQ, the serial EEPROMs driven bit by bit through
// the control register, the battery memory export and import, and the Datach barcode lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/board_asic.h"
#include "machine/cyc_machine.h"
#include "tests/machine/cart_fixture.h"

using namespace cart_test;

namespace {

// The cycle counter moves on before the board is clocked, so the board sees the new cycle number
// during that clock.
void clock_cycles(int n) {
  for (int i = 0; i < n; ++i) {
    ++cart::cpu_cycles();
    hw_cart_cpu_clock();
  }
}

// Returns the 1-based number of the clock after which the IRQ line is up, or 0 when it stays down
// for the whole limit. A line that is already up before the call is reported as 1, since the check
// follows the first clock.
int clocks_to_irq(int limit) {
  for (int i = 1; i <= limit; ++i) {
    clock_cycles(1);
    if (hw_cart_irq()) return i;
  }
  return 0;
}

// A serial-bus master on the board's lines. The 24C02 and the X24C01 of boards 16/159 hang
// on $800D (bit 5 clock, bit 6 data); the Datach's X24C01 takes its clock from bit 3 of the
// CHR-register writes and its data from $800D bit 6.
struct Master {
  bool lsb_first = false;   // X24C01 bit order
  bool datach_x24 = false;  // clock through $8000 bit 3
  uint8_t scl = 1, sda = 1;

  // In Datach mode the data goes out first and the clock second, so data is already settled when
  // the clock rises. That $800D write carries bit 5 as 0, which holds the 24C02's clock low while
  // the two chips share the data bit.
  void set(int c, int d) {
    scl = uint8_t(c);
    sda = uint8_t(d);
    if (datach_x24) {
      write(0x800D, uint8_t(d << 6));
      write(0x8000, uint8_t(c << 3));
    } else {
      write(0x800D, uint8_t(c << 5 | d << 6));
    }
  }
  // The chip's output is bit 4 of a read at $6000. The read must return 1, meaning the board
  // answered.
  int line() {
    uint8_t v = 0;
    EXPECT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
    return (v >> 4) & 1;
  }
  // Data falls while the clock is high, which is the start condition. Raising data under a low
  // clock first keeps that preparation from looking like a stop when the line was low.
  void start() {
    set(0, 1);
    set(1, 1);
    set(1, 0);
    set(0, 0);
  }
  // Data rises while the clock is high, the stop condition. It is pulled low under a low clock
  // first, so the only edge under a high clock is the rising one.
  void stop() {
    set(0, 0);
    set(1, 0);
    set(1, 1);
  }
  // Data changes only while the clock is low; a change under a high clock would be taken as a
  // start or stop.
  void bit(int b) {
    set(0, b);
    set(1, b);
    set(0, b);
  }
  // Sends a byte; true when the chip acknowledged it.
  bool send(uint8_t byte) {
    for (int i = 0; i < 8; ++i) bit(lsb_first ? (byte >> i) & 1 : (byte >> (7 - i)) & 1);
    set(0, 1);
    set(1, 1);
    // On the ninth clock the master has released data to 1, so a 0 here can only come from the
    // chip pulling the line down.
    const bool ack = line() == 0;
    set(0, 1);
    return ack;
  }
  // Data is held at 1 while reading so that the chip can drive the line. The ninth bit is the
  // master's answer: 0 asks for another byte, 1 ends the read.
  uint8_t receive(bool ack) {
    uint8_t b = 0;
    for (int i = 0; i < 8; ++i) {
      set(0, 1);
      set(1, 1);
      const int v = line();
      set(0, 1);
      if (lsb_first)
        b = uint8_t(b | v << i);
      else
        b = uint8_t(b << 1 | v);
    }
    bit(ack ? 0 : 1);
    return b;
  }

  // 24C02 sequences.
  void write_24c02(uint8_t address, std::initializer_list<uint8_t> bytes, bool with_stop = true) {
    start();
    EXPECT_TRUE(send(0xA0));
    EXPECT_TRUE(send(address));
    for (uint8_t b : bytes) EXPECT_TRUE(send(b));
    if (with_stop) stop();
  }
  // The address is set by a write transfer without data; a second start then turns the bus round
  // with 0xA1 (read). Each byte except the last is acknowledged: for n = 3 the answers are true,
  // true, false.
  std::vector<uint8_t> read_24c02(uint8_t address, int n) {
    start();
    EXPECT_TRUE(send(0xA0));
    EXPECT_TRUE(send(address));
    start();
    EXPECT_TRUE(send(0xA1));
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(receive(i + 1 < n));
    stop();
    return v;
  }
  // X24C01 sequences: the first byte is the 7-bit address and the read bit (bit 7).
  void write_x24c01(uint8_t address, std::initializer_list<uint8_t> bytes) {
    start();
    EXPECT_TRUE(send(address & 0x7F));
    for (uint8_t b : bytes) EXPECT_TRUE(send(b));
    stop();
  }
  // Bit 7 set marks a read, so address 0x05 goes out as 0x85. No separate address write is needed,
  // unlike the 24C02 sequence.
  std::vector<uint8_t> read_x24c01(uint8_t address, int n) {
    start();
    EXPECT_TRUE(send(0x80 | address));
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(receive(i + 1 < n));
    stop();
    return v;
  }
};

// Mapper 16 on the LZ93D50 with a 24C02 (256 bytes of battery memory).
struct Lz93d50With24c02 {
  Cart cart{Board{16, 5, 256, 128}};
  // The header size is filled in before the power-on call, so the order of these two lines matters
  // to anything power-on derives from it.
  Lz93d50With24c02() {
    hw_cart.header.prg_nvram_size = 256;
    hw_cart_power_on();
  }
};

// Looks at the chip's array directly, without bus traffic, so a check does not disturb the serial
// state or complete a pending write.
const uint8_t* data_of(int chip) { return cart::eeprom(chip).data; }

}  // namespace

TEST(CartBandai, BankingTable) {
  const struct {
    const char* what;
    Board board;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Eight 4 KiB pages cover $8000-$FFFF. Bank value 5 selects 16 KiB, hence pages 20-23, and the
    // upper half stays on the last bank (60-63 of 64). On the 128 KiB board 0x13 wraps to bank 3,
    // giving pages 12-15.
    std::vector<int> prg;
    std::vector<int> chr;
    int mirroring;
  } cases[] = {
      {"LZ93D50 at $8000",
       {16, 5, 256, 256},
       {{0x8008, 5}, {0x8000, 0x12}, {0xFFF7, 0xFF}, {0x8009, 1}},
       {20, 21, 22, 23, 60, 61, 62, 63},
       {0x12, 0, 0, 0, 0, 0, 0, 0xFF},
       HW_MIRROR_HORIZONTAL},
      {"LZ93D50 ignores $6000", {16, 5, 256, 256}, {{0x6008, 5}}, {0, 1, 2, 3, 60, 61, 62, 63}, {}, -1},
      {"FCG at $6000",
       {16, 4, 256, 256},
       {{0x6008, 5}, {0x7FF9, 2}},
       {20, 21, 22, 23, 60, 61, 62, 63},
       {},
       HW_MIRROR_SCREEN_LOWER},
      {"FCG ignores $8000", {16, 4, 256, 256}, {{0x8008, 5}}, {0, 1, 2, 3, 60, 61, 62, 63}, {}, -1},
      {"submapper 0 answers both",
       {16, 0, 256, 256},
       {{0x6008, 5}, {0x8009, 3}},
       {20, 21, 22, 23, 60, 61, 62, 63},
       {},
       HW_MIRROR_SCREEN_UPPER},
      {"159",
       {159, 0, 128, 128},
       {{0x8008, 0x13}, {0x8003, 7}},
       {12, 13, 14, 15, 28, 29, 30, 31},
       {0, 0, 0, 7, 0, 0, 0, 0},
       HW_MIRROR_VERTICAL},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A new cart for each row keeps register values from one case out of the next.
    Cart cart(k.board);
    for (const auto& w : k.writes) write(w.first, w.second);
    expect_banks(k.prg, k.chr, k.mirroring);
  }
}

TEST(CartBandai, DatachChrIsFixedAndBaJump2OuterBankFollowsThePictureAddress) {
  {
    Cart cart({157, 0, 256, 0, 8, -1});
    writes({{0x8000, 5}, {0x8007, 3}, {0x8008, 2}});
    // The CHR writes of 5 and 3 above must leave the eight 1 KiB pages in plain order.
    for (int p = 0; p < 8; ++p) EXPECT_EQ(hw_cart.chr_off[p], uint32_t(p) << 10);
    EXPECT_EQ(prg_pages(), (std::vector<int>{8, 9, 10, 11, 60, 61, 62, 63}));
  }
  Cart cart({153, 0, 512, 0, 8, 8192});
  // reg[0] bit 0 is the outer 256 KiB bank while PPU A10-A11 select register 0.
  writes({{0x8000, 1}, {0x8001, 0}, {0x8008, 3}});
  // Outer bank 1 adds 16 banks of 16 KiB: (16 + 3) * 4 = 76 for the switchable half and (16 + 15)
  // * 4 = 124 for the fixed half, so both halves move.
  EXPECT_EQ(prg_pages(), (std::vector<int>{76, 77, 78, 79, 124, 125, 126, 127}));
  EXPECT_FALSE(hw_prg_is_stable());
  // Address 0x0400 has A10 set and selects register 1, which holds 0, so the outer bank drops to
  // 0. At 0x1000 both A10 and A11 are clear again and register 0 is back.
  hw_cart_ppu_addr_watched(0x0400);
  EXPECT_EQ(prg_pages(), (std::vector<int>{12, 13, 14, 15, 60, 61, 62, 63}));
  hw_cart_ppu_addr_watched(0x1000);
  EXPECT_EQ(prg_page(0), 76);
  // Registers 0 to 3 now all hold 1, so no picture address can change the PRG bank and the mapping
  // counts as stable.
  writes({{0x8001, 1}, {0x8002, 1}, {0x8003, 1}});
  EXPECT_TRUE(hw_prg_is_stable());
  // PRG RAM follows $800D bit 5.
  uint8_t v = 0;
  write(0x6000, 0x42);
  // With the enable bit clear the read returns 0, meaning the board does not answer.
  EXPECT_EQ(hw_cart_cpu_read(0x6000, &v), 0);
  writes({{0x800D, 0x20}, {0x6000, 0x42}});
  ASSERT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
  EXPECT_EQ(v, 0x42);
}

TEST(CartBandai, CycleIrqLatchAndDirectCounter) {
  const struct {
    const char* what;
    Board board;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Expected clock number, 0 for no IRQ. When the control write comes last, a count of 3 gives
    // 5: one skipped cycle, three down to 0, and one more that wraps to 0xFFFF and raises the
    // line. A count of 0x100 likewise gives 0x102.
    int irq_at;
  } cases[] = {
      {"LZ93D50: the control write loads the latch and skips one cycle",
       {16, 5, 128, 128},
       {{0x800B, 3}, {0x800C, 0}, {0x800A, 1}},
       5},
      {"LZ93D50: latch writes after the control write do not reach the counter",
       {16, 5, 128, 128},
       {{0x800A, 1}, {0x800B, 3}},
       1},
      {"FCG: counter written directly", {16, 4, 128, 128}, {{0x600A, 1}, {0x600B, 3}}, 4},
      {"FCG: the control write keeps the counter", {16, 4, 128, 128}, {{0x600B, 3}, {0x600A, 1}}, 5},
      {"159", {159, 0, 128, 128}, {{0x800B, 0x00}, {0x800C, 0x01}, {0x800A, 1}}, 0x102},
      {"153", {153, 0, 256, 0, 8, 8192}, {{0x800B, 2}, {0x800A, 1}}, 4},
      {"157", {157, 0, 256, 0, 8, -1}, {{0x800B, 2}, {0x800A, 1}}, 4},
      {"disabled", {16, 5, 128, 128}, {{0x800B, 2}, {0x800A, 0}}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Cart cart(k.board);
    for (const auto& w : k.writes) write(w.first, w.second);
    // Taken before any clock runs, because it is compared with the distance to the IRQ from this
    // point. It must fall short of that clock: for an IRQ at 5 it may be at most 4.
    const uint32_t deadline = hw_cart_native_deadline();
    const int at = clocks_to_irq(1000);
    EXPECT_EQ(at, k.irq_at);
    if (at) {
      EXPECT_LT(deadline, uint32_t(at));
      EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF) << "wrapped";
      // Submapper 4 has its control register at $600A; the other boards in the table use $800A.
      write(k.board.mapper == 16 && k.board.submapper == 4 ? 0x600A : 0x800A, 0);
      EXPECT_EQ(hw_cart_irq(), 0) << "the control write acknowledges";
    }
  }
}

TEST(CartBandaiEeprom, PageWriteLandsOnlyAtTheCompletionCycle) {
  Lz93d50With24c02 board;
  Master m;
  m.write_24c02(0x10, {0xDE, 0xAD, 0xBE});
  EXPECT_EQ(data_of(0)[0x10], 0) << "received, not yet written";
  uint8_t nv[256];
  ASSERT_EQ(cyc_nvram_export(0, nv, sizeof nv), 1);
  // Exporting must not force the pending write through: the image still shows the old byte.
  EXPECT_EQ(nv[0x10], 0);
  clock_cycles(1);
  EXPECT_EQ(data_of(0)[0x10], 0xDE);
  EXPECT_EQ(data_of(0)[0x11], 0xAD);
  EXPECT_EQ(data_of(0)[0x12], 0xBE);
  EXPECT_EQ(data_of(0)[0x13], 0);
  EXPECT_EQ(m.read_24c02(0x10, 3), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));
  // Sequential reads run on across pages.
  EXPECT_EQ(m.read_24c02(0x12, 3), (std::vector<uint8_t>{0xBE, 0x00, 0x00}));
}

TEST(CartBandaiEeprom, PageAddressWrapsInsideFourBytes) {
  Lz93d50With24c02 board;
  Master m;
  // The page is 0x0C-0x0F. Bytes 1 and 2 go to 0x0E and 0x0F, 3 and 4 wrap to 0x0C and 0x0D, and 5
  // overwrites the 1 at 0x0E. Address 0x10 stays untouched.
  m.write_24c02(0x0E, {1, 2, 3, 4, 5});
  clock_cycles(1);
  EXPECT_EQ(data_of(0)[0x0C], 3);
  EXPECT_EQ(data_of(0)[0x0D], 4);
  EXPECT_EQ(data_of(0)[0x0E], 5);
  EXPECT_EQ(data_of(0)[0x0F], 2);
  EXPECT_EQ(data_of(0)[0x10], 0);
}

TEST(CartBandaiEeprom, StartConditionDropsBytesNotWritten) {
  Lz93d50With24c02 board;
  Master m;
  m.write_24c02(0x20, {0x77, 0x66}, false);
  m.start();
  m.stop();
  // Many clocks pass so that a write merely delayed, rather than dropped, would show up.
  clock_cycles(100);
  EXPECT_EQ(data_of(0)[0x20], 0);
  EXPECT_EQ(data_of(0)[0x21], 0);
  // After a stop the write is on its way and lands even if a start follows at once.
  m.write_24c02(0x20, {0x77});
  m.start();
  m.stop();
  // No clock_cycles call comes between the stop and this check, so the bus traffic of the
  // following start and stop has to be enough for the byte to land.
  EXPECT_EQ(data_of(0)[0x20], 0x77);
}

TEST(CartBandaiEeprom, OtherDeviceAddressesAreNotServed) {
  Lz93d50With24c02 board;
  // A value other than 0xFF, so a chip that wrongly answered would pull the line low and be
  // noticed.
  hw_cart.eeprom[0][0] = 0x5A;
  Master m;
  m.start();
  m.send(0xA4);
  // No read state follows: the line stays released.
  EXPECT_EQ(m.receive(false), 0xFF);
  m.stop();
  // The same chip must still respond to its own address after ignoring the foreign one.
  EXPECT_EQ(m.read_24c02(0x00, 1), (std::vector<uint8_t>{0x5A}));
}

TEST(CartBandaiEeprom, X24c01OnBoard159) {
  Cart cart({159, 0, 128, 128});
  Master m;
  m.lsb_first = true;
  m.write_x24c01(0x05, {0x12, 0x34});
  clock_cycles(1);
  EXPECT_EQ(data_of(0)[0x05], 0x12);
  EXPECT_EQ(data_of(0)[0x06], 0x34);
  EXPECT_EQ(m.read_x24c01(0x05, 2), (std::vector<uint8_t>{0x12, 0x34}));
  // The address is seven bits: reading on from $7F wraps to 0.
  hw_cart.eeprom[0][0x7F] = 0xAB;
  hw_cart.eeprom[0][0x00] = 0xCD;
  EXPECT_EQ(m.read_x24c01(0x7F, 2), (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST(CartBandaiEeprom, DatachTwoChipsOnTheirOwnClocks) {
  Cart cart({157, 0, 256, 0, 8, -1});
  Master big;
  big.write_24c02(0x40, {0x11});
  Master small;
  small.lsb_first = true;
  small.datach_x24 = true;
  // The 24C02's write is still pending while this traffic runs, and both chips use address 0x40
  // with different data, so a byte reaching the wrong chip would show.
  small.write_x24c01(0x40, {0x22});
  clock_cycles(1);
  EXPECT_EQ(data_of(0)[0x40], 0x11);
  EXPECT_EQ(data_of(1)[0x40], 0x22);
  EXPECT_EQ(data_of(1)[0x00], 0);
  EXPECT_EQ(data_of(0)[0x00], 0);
  EXPECT_EQ(small.read_x24c01(0x40, 1), (std::vector<uint8_t>{0x22}));
  EXPECT_EQ(big.read_24c02(0x40, 1), (std::vector<uint8_t>{0x11}));
}

TEST(CartBandaiNvram, ExportImportRoundTrip) {
  {
    Cart cart({159, 0, 128, 128});
    EXPECT_EQ(cyc_nvram_size(0), 128u);
    EXPECT_EQ(cyc_nvram_size(1), 0u);
    uint8_t in[128], out[128];
    // Multiplying by an odd number makes all 128 bytes differ, so a shifted or swapped image
    // cannot compare equal.
    for (int i = 0; i < 128; ++i) in[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(cyc_nvram_import(0, in, sizeof in), 1);
    Master m;
    m.lsb_first = true;
    EXPECT_EQ(m.read_x24c01(0x10, 2), (std::vector<uint8_t>{in[0x10], in[0x11]}));
    m.write_x24c01(0x20, {0xEE});
    clock_cycles(1);
    // The expected image follows the byte just written over the bus, so the export has to hold
    // both the import and that write.
    in[0x20] = 0xEE;
    ASSERT_EQ(cyc_nvram_export(0, out, sizeof out), 1);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    // Power-on keeps the battery memory.
    hw_cart_power_on();
    ASSERT_EQ(cyc_nvram_export(0, out, sizeof out), 1);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  }
  {
    Cart cart({157, 0, 256, 0, 8, -1});
    std::vector<uint8_t> a(256), b(128), x(256), y(128);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(255 - i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i ^ 0x5A);
    ASSERT_EQ(cyc_nvram_import(0, a.data(), a.size()), 1);
    ASSERT_EQ(cyc_nvram_import(1, b.data(), b.size()), 1);
    // Chip 1 takes 128 bytes and is offered 256. The later comparison of y with b also shows that
    // the refused import left its contents alone.
    EXPECT_EQ(cyc_nvram_import(1, a.data(), a.size()), 0) << "exact size only";
    ASSERT_EQ(cyc_nvram_export(0, x.data(), x.size()), 1);
    ASSERT_EQ(cyc_nvram_export(1, y.data(), y.size()), 1);
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, b);
  }
  {
    Cart cart({19, 0, 128, 128});
    hw_cart.header.battery = 1;
    EXPECT_EQ(cyc_nvram_size(0), 128u);
    std::vector<uint8_t> a(128), x(128);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i + 3);
    ASSERT_EQ(cyc_nvram_import(0, a.data(), a.size()), 1);
    // Sets the internal RAM address to 5; the read at $4800 then returns the imported a[5] = 5 + 3
    // = 8.
    write(0xF800, 0x05);
    uint8_t v = 0;
    ASSERT_EQ(hw_cart_cpu_read(0x4800, &v), 1);
    EXPECT_EQ(v, 8);
    ASSERT_EQ(cyc_nvram_export(0, x.data(), x.size()), 1);
    EXPECT_EQ(x, a);
  }
}

TEST(CartBandaiBarcode, DigitsBecomeTheReaderLine) {
  Cart cart({157, 0, 256, 0, 8, -1});
  auto bar = [] {
    uint8_t v = 0;
    EXPECT_EQ(hw_cart_cpu_read(0x6000, &v), 1);
    return (v >> 3) & 1;
  };
  // A wrong check digit, a bad length or period, and letters are refused and change nothing.
  EXPECT_FALSE(cyc_scan_barcode("4901234567895", 100));
  EXPECT_FALSE(cyc_scan_barcode("4901234567", 100));
  EXPECT_FALSE(cyc_scan_barcode("4901234567894", 0));
  EXPECT_FALSE(cyc_scan_barcode("49012345678A4", 100));
  uint8_t zero[sizeof hw_cart.barcode] = {};
  EXPECT_EQ(std::memcmp(hw_cart.barcode, zero, sizeof zero), 0);

  ASSERT_TRUE(cyc_scan_barcode("4901234567894", 100));
  cyc_barcode_stream s;
  // The stream is kept as raw bytes in the cart state, so it is copied into a typed struct before
  // its fields are read.
  std::memcpy(&s, hw_cart.barcode, sizeof s);
  ASSERT_GT(s.modules, 95u);
  int bars = 0;
  for (uint32_t i = 0; i < s.modules; ++i) {
    // Samples the middle of each 100-cycle module, away from its edges: module 2 is read at start
    // + 250.
    cart::cpu_cycles() = s.start_cycle + uint64_t(i) * 100 + 50;
    EXPECT_EQ(bar(), s.module[i]) << i;
    bars += s.module[i];
  }
  // Guards against a stream of nothing but blanks, which would pass the comparison in the loop.
  EXPECT_GT(bars, 20);
  cart::cpu_cycles() = s.start_cycle + uint64_t(s.modules) * 100;
  EXPECT_EQ(bar(), 0) << "past the code";
  // The 8-digit form is accepted too; other boards have no reader.
  EXPECT_TRUE(cyc_scan_barcode("96385074", 1));
  Cart other({16, 5, 128, 128});
  // This code was accepted on the Datach board above, so the refusal here comes from the board and
  // not from the digits.
  EXPECT_FALSE(cyc_scan_barcode("4901234567894", 100));
}
