// Read and write decode: RAM mirrors, open bus, the 2A03 register overlay, the board's page
// table, ROM-read overrides, the code watch and the isolated-run rules.
#include <gtest/gtest.h>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/hw_machine.h"
#include "machine/pending_units.h"
#include "tests/machine/recording_bus.h"

using recbus::Ev;

namespace {

// Keeps the matching events in the order they were logged, so a test can compare sequence as well
// as count. The order of `wanted` has no effect, but a kind listed twice would be counted twice.
std::vector<Ev> events_of(std::initializer_list<Ev> wanted) {
  std::vector<Ev> out;
  for (const recbus::Event& e : recbus::state().log)
    for (Ev w : wanted)
      if (e.ev == w) out.push_back(e.ev);
  return out;
}

// The access kind follows the address: 5 and 10 are the RAM read and write kinds, and another pair
// serves everything from $2000 up.
uint8_t cpu_read(uint16_t address) { return recbus::read_cycle(address, address < 0x2000 ? 5 : 25); }
void cpu_write(uint16_t address, uint8_t value) { recbus::write_cycle(address, value, address < 0x2000 ? 10 : 30); }

TEST(ReadDecode, RamIsMirroredEvery2KiB) {
  struct Case {
    uint16_t write, read;
  };
  // The low 11 bits select the byte, so $1234 and $0234 are the same cell. The first three cases
  // write the base address and read a mirror; the last two do the reverse.
  for (Case c :
       {Case{0x0005, 0x0805}, Case{0x0005, 0x1805}, Case{0x07FF, 0x1FFF}, Case{0x1234, 0x0234}, Case{0x0FFF, 0x07FF}}) {
    recbus::reset();
    cpu_write(c.write, 0xA7);
    EXPECT_EQ(cpu_read(c.read), 0xA7) << std::hex << c.write << " -> " << c.read;
    EXPECT_EQ(hw.data_driven, 1);
  }
}

TEST(ReadDecode, UndrivenAddressesReturnTheLastBusValue) {
  struct Case {
    uint16_t address;
    uint8_t cart_drives;
  };
  // Below $4020 the board is set to answer, which shows that its answer is ignored there. From
  // $4020 up it must decline for the read to be open bus.
  for (Case c : {Case{0x4000, 1}, Case{0x4014, 1}, Case{0x4018, 1}, Case{0x401F, 1}, Case{0x4020, 0}, Case{0x5000, 0},
                 Case{0x7FFF, 0}}) {
    recbus::reset();
    recbus::state().cart_drives = c.cart_drives;
    // A RAM read first leaves $5A on the bus; that stale byte is what the undriven read must
    // return.
    recbus::poke(0x0042, 0x5A);
    cpu_read(0x0042);
    EXPECT_EQ(hw.data_bus, 0x5A) << "a RAM read drives the data bus";
    EXPECT_EQ(cpu_read(c.address), 0x5A) << std::hex << c.address;
    EXPECT_EQ(hw.data_driven, 0);
  }
}

TEST(ReadDecode, BoardDrivesCartridgeSpaceWhenItAnswers) {
  recbus::reset();
  recbus::poke(0x6123, 0x3C);
  EXPECT_EQ(cpu_read(0x6123), 0x3C);
  EXPECT_EQ(hw.data_driven, 1);
  EXPECT_EQ(hw.data_bus, 0x3C);
  // A byte from the board reaches both buses, unlike a $4015 read, which changes just the internal
  // one.
  EXPECT_EQ(hw.internal_bus, 0x3C);
}

TEST(ReadDecode, PictureRegistersSetBothBuses) {
  recbus::reset();
  // The low three address bits pick the register: $3FFA & 7 = 2.
  recbus::state().ppu_regs[2] = 0x90;
  EXPECT_EQ(cpu_read(0x3FFA), 0x90) << "$2000-$3FFF mirrors eight registers";
  EXPECT_EQ(hw.data_bus, 0x90);
  EXPECT_EQ(hw.internal_bus, 0x90);
  EXPECT_EQ(hw.data_driven, 1);
}

TEST(ReadDecode, StatusReadSetsOnlyTheInternalBus) {
  recbus::reset();
  // Puts a known $77 on the external bus. The later $4000 read must return this and not the $40
  // from $4015, which proves that open bus comes from the external value.
  recbus::poke(0x0000, 0x77);
  cpu_read(0x0000);
  recbus::state().apu_status = 0x40;
  EXPECT_EQ(cpu_read(0x4015), 0x40);
  EXPECT_EQ(hw.data_bus, 0x77) << "nothing drives the external bus";
  EXPECT_EQ(hw.internal_bus, 0x40);
  EXPECT_EQ(cpu_read(0x4000), 0x77) << "open bus after it is the external value";
}

TEST(ReadDecode, ControllerPortsMergeOpenBusHighBits) {
  struct Case {
    uint16_t address;
    uint8_t port;
  };
  for (Case c : {Case{0x4016, 0}, Case{0x4017, 1}}) {
    recbus::reset();
    recbus::poke(0x0000, 0x5A);
    cpu_read(0x0000);
    recbus::state().controller_bit[c.port] = 1;
    // The top three bits come from the open bus and bit 0 from the controller: ($5A & $E0) | 1 =
    // $41. The single event below shows that one read clocks the controller once.
    EXPECT_EQ(cpu_read(c.address), 0x41) << std::hex << c.address;
    EXPECT_EQ(events_of({Ev::Controller}).size(), 1u);
  }
}

TEST(ReadDecode, LightGunReplacesItsPort) {
  struct Case {
    uint8_t sensed, trigger, expect;
  };
  // The top bits give $40 as for a controller. Bit 3 ($08) is set when no light is sensed and bit
  // 4 ($10) when the trigger is held, so darkness with the trigger gives $58.
  for (Case c : {Case{1, 0, 0x40}, Case{0, 0, 0x48}, Case{1, 1, 0x50}, Case{0, 1, 0x58}}) {
    recbus::reset();
    recbus::poke(0x0000, 0x5A);
    cpu_read(0x0000);
    hw_zapper.port = 2;
    hw_zapper.time_stamp = 100;
    // Light counts as sensed while the limit is above the time stamp: 101 against 100 is lit, 100
    // against 100 is already dark.
    hw_zapper.light_until = c.sensed ? 101 : 100;
    hw_zapper.trigger = c.trigger;
    // This bit would show as bit 0 of the result; no expected value has it, so the gun takes the
    // port over completely.
    recbus::state().controller_bit[1] = 1;
    EXPECT_EQ(cpu_read(0x4017), c.expect) << "sensed " << int(c.sensed) << " trigger " << int(c.trigger);
    EXPECT_EQ(cpu_read(0x4016) & 1, 0) << "port 1 has no controller bit set";
  }
}

TEST(ReadDecode, LightGunBringsTheNativeRendererUpToTheRead) {
  recbus::reset();
  hw_zapper.port = 1;
  ppu_native_on = 1;
  // A deadline that is never reached rules out the normal service, so a logged service must come
  // from the gun read itself.
  ppu_native_deadline = ~uint64_t(0);
  hw.cycles = 10;
  cpu_read(0x4016);
  int64_t t = -1;
  for (const recbus::Event& e : recbus::state().log)
    if (e.ev == Ev::NativeService) t = e.t;
  // Cycle 10 starts at master time 120 and its 12 ticks end at 132, the moment of the access. The
  // initial -1 makes the test fail if no service was logged.
  EXPECT_EQ(t, 10 * 12 + 12 + 0);
}

// The halted CPU keeps $4016 on its side of the bus while a DMA reads elsewhere: the register
// overlay answers by the low address bits of the DMA's read.
TEST(ReadDecode, DmaReadWhileHaltedOnController) {
  struct Case {
    uint16_t dma_addr;
    uint8_t oam_dma;
    uint8_t expect;
    size_t controller_reads;
  };
  // $0216 ends in $16 like $4016, so the DMA cycle also reads the controller, and the CPU's own
  // read makes two. Without OAM DMA the byte becomes ($C4 & $E0) | 1 = $C1; with it the RAM byte
  // stays. $0200 does not match, which leaves one controller read.
  for (Case c : {Case{0x0216, 1, 0xC4, 2}, Case{0x0216, 0, 0xC1, 2}, Case{0x0200, 1, 0xC4, 1}}) {
    recbus::reset();
    recbus::poke(0x0216, 0xC4);
    recbus::poke(0x0200, 0xC4);
    recbus::state().controller_bit[0] = 1;
    recbus::state().dma_pending = 1;
    recbus::state().dma_addr = c.dma_addr;
    recbus::state().oam_dma_active = c.oam_dma;
    cpu_read(0x4016);
    const std::vector<recbus::BusCycle> cs = recbus::cycles();
    // One stolen cycle, then the CPU's delayed read.
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].dma, 1);
    EXPECT_EQ(cs[0].value, c.expect) << std::hex << c.dma_addr << " oam " << int(c.oam_dma);
    EXPECT_EQ(events_of({Ev::Controller}).size(), c.controller_reads);
  }
}

TEST(ReadDecode, PageTableEntries) {
  recbus::reset();
  recbus::poke(0x8123, 0x11);
  hw_cart.prg_ram[0x1123] = 0x22;
  // Each entry covers 4 KiB from $8000 up. The top bit selects PRG RAM and the rest is the offset,
  // so $9123 reads RAM at $1000 + $0123 = $1123.
  hw_cart.prg_off[1] = int32_t(0x80000000u | 0x1000u);  // $9000: PRG RAM from offset $1000
  hw_cart.prg_off[2] = 0x40000000;                      // $A000: open bus
  hw_cart.prg_off[3] = 0x9000;                          // $B000: past the 32 KiB image
  EXPECT_EQ(cpu_read(0x8123), 0x11);
  EXPECT_EQ(hw.data_driven, 1);
  EXPECT_EQ(cpu_read(0x9123), 0x22);
  EXPECT_EQ(hw.data_driven, 1);
  // Nothing drives this page or the next one, so both repeat the $22 left by the $9123 read.
  EXPECT_EQ(cpu_read(0xA123), 0x22);
  EXPECT_EQ(hw.data_driven, 0);
  EXPECT_EQ(cpu_read(0xB123), 0x22) << "a page past the image reads as open bus";
  EXPECT_EQ(hw.data_driven, 0);
  // The board sees every program-space read.
  EXPECT_EQ(events_of({Ev::CartSnoop}).size(), 4u);
}

TEST(RomReadOverrides, FirstMatchWins) {
  const cyc_rom_read_override table[] = {
      {0x8123, 0x99, 0, 0, {}, 0},          // by address
      {0x0000, 0x55, 0x11, 1, {}, 0x0123},  // by PRG position, expected byte matches
      {0x0000, 0x66, 0x12, 1, {}, 0x0456},  // expected byte does not match
      {0x8123, 0x77, 0, 0, {}, 0},          // shadowed by the first
  };
  struct Case {
    uint16_t address;
    uint32_t count;
    bool table_set;
    uint8_t expect;
  };
  // Three entries fit $8123, and the first one's $99 wins. A count of 0 or a null table turns the
  // overrides off. At $8456 the entry expects $12 but the ROM holds $11, so the ROM byte stays.
  for (Case c : {Case{0x8123, 4, true, 0x99}, Case{0x8123, 0, true, 0x11}, Case{0x8123, 4, false, 0x11},
                 Case{0x8123, 1, true, 0x99}, Case{0x8456, 4, true, 0x11}}) {
    recbus::reset();
    recbus::poke(0x8123, 0x11);
    recbus::poke(0x8456, 0x11);
    cyc_mod_rom_read_overrides = c.table_set ? table : nullptr;
    recbus::state().override_count = c.count;
    EXPECT_EQ(cpu_read(c.address), c.expect) << std::hex << c.address << " count " << c.count;
    EXPECT_EQ(hw.data_bus, 0x11) << "the external bus holds the ROM byte";
  }
  recbus::reset();
  recbus::poke(0x8123, 0x11);   // PRG position $0123
  hw_cart.prg_off[1] = 0x0000;  // $9000 shows PRG $0000: position $0123
  // Starting at the second entry with a count of 1 leaves just the entry matched by PRG position,
  // so the address match cannot hide the result.
  cyc_mod_rom_read_overrides = table + 1;
  recbus::state().override_count = 1;
  EXPECT_EQ(cpu_read(0x9123), 0x55) << "PRG positions follow the banking";
  // The table is local to this test, so the global pointer must not outlive it.
  cyc_mod_rom_read_overrides = nullptr;
}

TEST(RomReads, CompiledValueUnlessTheImageWasPatched) {
  recbus::reset();
  recbus::poke(0xC000, 0x4C);
  hw_cycle_start(0xC000, HW_KIND_FETCH_ROM);
  // The image holds $4C but the caller passes $EA as the compiled value. The unpatched read
  // returns the passed byte and drives the bus with it; once the modified flag is set, the image's
  // byte wins.
  EXPECT_EQ(hw_read_rom(0xC000, 0xEA), 0xEA);
  hw_cycle_finish(0);
  EXPECT_EQ(hw.data_driven, 1);
  EXPECT_EQ(hw.data_bus, 0xEA);
  hw_prg_data_modified = 1;
  hw_cycle_start(0xC000, HW_KIND_FETCH_ROM);
  EXPECT_EQ(hw_read_rom(0xC000, 0xEA), 0x4C);
  hw_cycle_finish(0);
  EXPECT_EQ(hw.internal_bus, 0x4C);
}

TEST(RomReads, RefreshFollowsPatchAndOverrides) {
  const cyc_rom_read_override one{0x8000, 1, 0, 0, {}, 0};
  for (int patched = 0; patched <= 1; ++patched) {
    for (int table = 0; table <= 1; ++table) {
      hw_prg_data_modified = uint8_t(patched);
      cyc_mod_rom_read_overrides = table ? &one : nullptr;
      hw_rom_reads_refresh();
      // Either source alone turns live reads on; of the four combinations just the one with no
      // patch and no table gives 0.
      EXPECT_EQ(hw_rom_reads_live, patched || table);
    }
  }
  hw_prg_data_modified = 0;
  // `one` is a local too, so the pointer is cleared before it goes out of scope.
  cyc_mod_rom_read_overrides = nullptr;
}

TEST(PrgBank, PageTableEntryAsBankNumbers) {
  recbus::reset();
  // Offset $6000 is bank 6 in 4 KiB units and bank 3 in 8 KiB units. $A000 and $AFFF share this
  // entry.
  hw_cart.prg_off[2] = 0x6000;
  EXPECT_EQ(hw_prg_bank4(0xA000), 6u);
  EXPECT_EQ(hw_prg_bank(0xAFFF), 3u);
}

TEST(WriteDecode, CodeWatchSeesOnlyChangedBytes) {
  struct Case {
    uint8_t watched, old_value, new_value;
    size_t calls;
  };
  for (Case c : {Case{1, 0x10, 0x20, 1}, Case{1, 0x10, 0x10, 0}, Case{0, 0x10, 0x20, 0}}) {
    recbus::reset();
    hw_code_watch[0x0345] = c.watched;
    hw.ram[0x0345] = c.old_value;
    // $0B45 mirrors $0345. The watch table and RAM are both indexed by the base address, so a
    // write through a mirror must still be noticed. Storing the value already there makes no call.
    cpu_write(0x0B45, c.new_value);
    EXPECT_EQ(events_of({Ev::CodeWrite}).size(), c.calls);
    EXPECT_EQ(hw.ram[0x0345], c.new_value);
  }
}

TEST(WriteDecode, Routing) {
  struct Case {
    uint16_t address;
    uint16_t mapper;
    std::vector<Ev> expect;
  };
  // Mapper 5 also sees RAM and picture-register writes, ahead of the register itself. A write to
  // $8000 reaches the board once for either mapper, between two brackets, while $4018-$401F reach
  // no unit.
  const std::vector<Case> cases = {
      {0x0100, 0, {}},
      {0x0100, 5, {Ev::CartWrite}},
      {0x2006, 0, {Ev::PpuWrite}},
      {0x2006, 5, {Ev::CartWrite, Ev::PpuWrite}},
      {0x4003, 0, {Ev::ApuWrite}},
      {0x4017, 0, {Ev::ApuWrite}},
      {0x4018, 0, {}},
      {0x401F, 0, {}},
      {0x4020, 0, {Ev::CartBracket, Ev::CartWrite, Ev::CartBracket}},
      {0x8000, 0, {Ev::CartBracket, Ev::CartWrite, Ev::CartBracket}},
      {0x8000, 5, {Ev::CartBracket, Ev::CartWrite, Ev::CartBracket}},
  };
  for (const Case& c : cases) {
    recbus::reset();
    hw_cart.mapper = c.mapper;
    // Preset to 1 so that a write which cleared the flag would show.
    hw.data_driven = 1;
    cpu_write(c.address, 0x3E);
    EXPECT_EQ(events_of({Ev::CartWrite, Ev::PpuWrite, Ev::ApuWrite, Ev::CartBracket}), c.expect)
        << std::hex << c.address << " mapper " << std::dec << c.mapper;
    EXPECT_EQ(hw.data_bus, 0x3E);
    EXPECT_EQ(hw.internal_bus, 0x3E);
    EXPECT_EQ(hw.data_driven, 1) << "a write leaves the driven flag alone";
  }
  recbus::reset();
  cpu_write(0x8000, 0x3E);
  const auto& log = recbus::state().log;
  std::vector<uint8_t> brackets;
  for (const recbus::Event& e : log)
    if (e.ev == Ev::CartBracket) brackets.push_back(e.value);
  // The bracket before the board write carries 0 and the one after it carries 1.
  EXPECT_EQ(brackets, (std::vector<uint8_t>{0, 1}));
}

TEST(WriteDecode, RamViewWriteDrivesTheBusWithoutStoring) {
  for (uint16_t mapper : {0, 5}) {
    recbus::reset();
    hw_cart.mapper = mapper;
    hw.ram[0x10] = 0x01;
    hw_cycle_start(0x0010, HW_KIND_RAM_WRITE);
    // The write cycle looks normal to the buses and to a mapper 5 board, yet the RAM byte keeps
    // its old $01; storing it is not part of this call.
    hw_write_ram_view(0x0010, 0x02);
    hw_cycle_finish(1);
    EXPECT_EQ(hw.ram[0x10], 0x01);
    EXPECT_EQ(hw.data_bus, 0x02);
    EXPECT_EQ(hw.internal_bus, 0x02);
    EXPECT_EQ(events_of({Ev::CartWrite}).size(), mapper == 5 ? 1u : 0u);
  }
}

uint16_t g_hook_addr;
uint64_t g_hook_cycles;
int g_hook_calls;
// Records the call in globals. The test resets just the counter for each case, so the address and
// cycle values mean something only when a call was expected.
void hook(uint16_t address, uint8_t, uint64_t cycles) {
  g_hook_addr = address;
  g_hook_cycles = cycles;
  ++g_hook_calls;
}

TEST(IsolatedWrites, SoundHookAndIoCount) {
  struct Case {
    uint16_t address;
    uint8_t isolated;
    uint8_t disk;
    int hook_calls;
    uint64_t io_writes;
  };
  // The hook fires for sound registers, not for $4014 or $4016, and only in an isolated run.
  // Writes to RAM and to $6000-$7FFF are not counted as I/O. On the disk system $8000-$DFFF is
  // exempt too, while $E000 still counts.
  for (Case c : {Case{0x4000, 1, 0, 1, 1}, Case{0x4015, 1, 0, 1, 1}, Case{0x4014, 1, 0, 0, 1}, Case{0x4016, 1, 0, 0, 1},
                 Case{0x4000, 0, 0, 0, 0}, Case{0x0000, 1, 0, 0, 0}, Case{0x1FFF, 1, 0, 0, 0}, Case{0x2000, 1, 0, 0, 1},
                 Case{0x5FFF, 1, 0, 0, 1}, Case{0x6000, 1, 0, 0, 0}, Case{0x7FFF, 1, 0, 0, 0}, Case{0x8000, 1, 0, 0, 1},
                 Case{0x8000, 1, 1, 0, 0}, Case{0xDFFF, 1, 1, 0, 0}, Case{0xE000, 1, 1, 0, 1}}) {
    recbus::reset();
    hw_cart.disk_system = c.disk;
    hw_isolated = c.isolated;
    hw_isolated_budget = 100;
    // The cycle start adds one before the write happens, so the hook sees 7. The budget of 100 is
    // far enough away not to end the run.
    hw_isolated_cycles = 6;
    cyc_mod_apu_write_hook = hook;
    g_hook_calls = 0;
    cpu_write(c.address, 0x0F);
    EXPECT_EQ(g_hook_calls, c.hook_calls) << std::hex << c.address;
    EXPECT_EQ(hw_isolated_io_writes, c.io_writes) << std::hex << c.address << " disk " << int(c.disk);
    if (c.hook_calls) {
      EXPECT_EQ(g_hook_addr, c.address);
      EXPECT_EQ(g_hook_cycles, 7u) << "counted by this cycle's start";
    }
  }
  cyc_mod_apu_write_hook = nullptr;
  hw_isolated = 0;
}

TEST(BusWrite, DmaWriteIsNotCountedAsAnIsolatedWrite) {
  recbus::reset();
  hw_isolated = 1;
  // Calls the bus directly without a CPU write cycle. The register still receives the byte, but
  // the isolated count stays at 0.
  hw_bus_write(0x2004, 0x12);
  EXPECT_EQ(hw_isolated_io_writes, 0u);
  EXPECT_EQ(events_of({Ev::PpuWrite}).size(), 1u);
  hw_isolated = 0;
}

}  // namespace
