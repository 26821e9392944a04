// A bare machine for processor tests: console RAM, a flat 32 KiB program
// area at $8000-$FFFF reached through the board page table, and no other unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/pending_units.h"

namespace cpu_test {

inline std::vector<uint8_t>& prg() {
    static std::vector<uint8_t> image(0x8000, 0);
    return image;
}

// Clears the machine and maps `image` (16 or 32 KiB) at $8000, a 16 KiB image twice.
inline void reset_machine(const std::vector<uint8_t>& image = std::vector<uint8_t>(0x8000, 0)) {
    std::memset(&hw, 0, sizeof hw);
    hw.tick = 1;  // steady state between cycles
    std::memset(&cpu, 0, sizeof cpu);
    std::memset(hw_code_watch, 0, sizeof hw_code_watch);
    std::memset(&hw_native_interval, 0, sizeof hw_native_interval);
    hw_dma_stalls = 0;
    cyc_trace_enabled = 0;
    cyc_trace_file = nullptr;
    cyc_trace_cycle_hook = nullptr;
    cyc_cpu_ram_read_policy = nullptr;
    cyc_cpu_ram_write_policy = nullptr;
    cyc_cpu_rts_observer = nullptr;
    prg() = image;
    hw_cart.prg = prg().data();
    hw_cart.prg_len = uint32_t(prg().size());
    for (int k = 0; k < 8; ++k) hw_cart.prg_off[k] = int32_t((k * 0x1000) % prg().size());
}

// Byte at a CPU address: RAM (with mirrors) or the program area.
inline uint8_t& mem(uint16_t address) {
    if (address >= 0x8000) return prg()[(address - 0x8000) % prg().size()];
    return hw.ram[address & 0x7FF];
}

}  // namespace cpu_test
