// Drives the sound unit the way the bus does: the unit cycle at tick 0, the IRQ
// sample at tick 7, DMA stealing read cycles before the access, and the
// end-of-cycle call after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "machine/hw_machine.h"

struct ApuBus {
  uint64_t cycles = 0;
  uint64_t stalls = 0;
  bool last_irq = false;
  bool record_dma = false;
  std::string dma;  // one letter per stolen cycle: R OAM read, W OAM write, D DMC fetch, - other

  // No cartridge: fetches above $8000 read open bus, and the unit sees board 0, whatever an
  // earlier test loaded.
  static void power(bool deferred) {
    std::memset(&hw_cart, 0, sizeof hw_cart);
    hw.cpu_addr = 0;
    hw.cpu_reading = 1;
    hw.data_bus = 0;
    hw.irq_line = 0;
    std::memset(hw.ram, 0, sizeof hw.ram);
    hw_region_timing.pal = 0;
    audio_mute_mask = 0;
    console_request = 0;
    synthesis_request = 0;
    voice_busy = 0;
    apu_power_on();
    cyc_audio_output_unobserved(~0u, false);  // the mask outlives power-on
    cyc_apu_operation_select(deferred);
  }

  void tick0() {
    if (apu_operation_active)
      ++apu_operation_pending;
    else
      apu_cycle();
  }

  void steal() {
    hw_dma_stalls = 0;
    while (dma_wants_cycle()) {
      const uint8_t index = apu.oam_dma_index, aligned = apu.oam_dma_aligned, oam = apu.oam_dma;
      const uint8_t cooldown = apu.dmc_dma_cooldown, dmc = apu.dmc_dma;
      dma_cycle();
      if (record_dma) {
        char c = '-';
        if (dmc && !apu.dmc_dma && apu.dmc_dma_cooldown == 2 && cooldown != 2)
          c = 'D';
        else if (oam && (apu.oam_dma_index != index || !apu.oam_dma) && aligned)
          c = 'W';
        else if (!aligned && apu.oam_dma_aligned)
          c = 'R';
        dma += c;
      }
      dma_end_of_cycle();
      ++cycles;
      tick0();
      last_irq = apu_sample_irq();
      ++stalls;
      ++hw_dma_stalls;
    }
  }

  // One CPU bus cycle; returns the value read.
  uint8_t cycle(uint16_t address, bool read, uint8_t value = 0) {
    hw.cpu_addr = address;
    hw.cpu_reading = read ? 1 : 0;
    last_irq = apu_sample_irq();
    steal();
    uint8_t result = 0;
    if (read) {
      if (address == 0x4015)
        result = apu_read_status();
      else if (address == 0x4016 || address == 0x4017)
        result = static_cast<uint8_t>((hw.data_bus & 0xE0) | apu_read_controller(address - 0x4016));
      else
        result = hw_bus_read(address);
    } else {
      if (address >= 0x4000 && address <= 0x4017)
        apu_write(address, value);
      else
        hw_bus_write(address, value);
      hw.data_bus = value;
    }
    dma_end_of_cycle();
    ++cycles;
    tick0();
    return result;
  }

  uint8_t read(uint16_t address) { return cycle(address, true); }
  void write(uint16_t address, uint8_t value) { cycle(address, false, value); }
  void idle(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) cycle(0x0000, true);
  }
};

// Sound settings are process globals: put them back after every test so that tests of
// other units see the power-on defaults.
class ApuSettingsRestorer : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    synthesis_request = 0;
    console_request = 0;
    voice_busy = 0;
    apu_set_audio_mute(0);
    cyc_audio_output_unobserved(~0u, false);
    hw_region_timing.pal = 0;
  }
};
inline const bool apu_settings_restorer_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApuSettingsRestorer);
  return true;
}();

inline std::vector<int16_t> drain_audio() {
  std::vector<int16_t> out;
  int16_t buf[4096];
  for (;;) {
    const uint32_t n = apu_audio_read(buf, 4096);
    out.insert(out.end(), buf, buf + n);
    if (n < 4096) break;
  }
  return out;
}
