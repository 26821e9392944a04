/*
 * Collects what happens in one bus cycle in a scratch record, then closes the cycle by passing it
 * to the hook, the running hash and the optional text file. Accesses and DMA marks must arrive
 * before cyc_trace_cycle_end, which clears the scratch and advances the cycle number.
 */
#include "machine/cyc_trace.h"

uint8_t cyc_trace_enabled = 0;
FILE* cyc_trace_file = nullptr;
uint64_t cyc_trace_hash = 0;
uint32_t cyc_trace_cycle = 0;
cyc_trace_cycle_hook_fn cyc_trace_cycle_hook = nullptr;

namespace {

// Scratch of the cycle being traced.
struct cycle_scratch {
  uint16_t address;
  uint8_t value;
  uint8_t write;
  // Tells a real access to address 0 from a cycle with no access.
  uint8_t seen;
  uint8_t dma;
  uint8_t halt;
  uint8_t reserved;
};
cycle_scratch scratch{};

}  // namespace

uint64_t cyc_trace_mix(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
  // PC C000, A 01, X 02, Y 03, S FD pack to 0x0001C000010203FD; P is mixed separately.
  uint64_t v = (uint64_t(pc) << 32) | (uint64_t(a) << 24) | (uint64_t(x) << 16) | (uint64_t(y) << 8) | uint64_t(s) |
               (uint64_t(1) << 48);
  cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, v);
  cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, p);
  if (cyc_trace_file)
    std::fprintf(cyc_trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n", cyc_trace_cycle, unsigned(pc),
                 unsigned(a), unsigned(x), unsigned(y), unsigned(s), unsigned(p));
}

void cyc_trace_access(uint16_t address, uint8_t value, uint8_t write) {
  if (scratch.seen) return;
  scratch.seen = 1;
  scratch.address = address;
  scratch.value = value;
  scratch.write = write ? 1 : 0;
}

void cyc_trace_dma(int halt) {
  scratch.dma = 1;
  scratch.halt = halt ? 1 : 0;
}

void cyc_trace_cycle_end(uint8_t end, uint8_t data_bus) {
  const uint8_t cpu_letter = !scratch.seen ? '-' : scratch.write ? 'W' : 'R';
  // The hook runs before the hash and cycle number advance, and its record lives only for the
  // call.
  if (cyc_trace_cycle_hook) {
    cyc_trace_cycle_record r{};
    r.cycle = cyc_trace_cycle;
    r.address = scratch.address;
    r.value = scratch.value;
    r.data_bus = data_bus;
    r.letter = cpu_letter;
    r.dma = scratch.dma;
    r.halt = scratch.halt;
    r.end = end;
    cyc_trace_cycle_hook(&r);
  }
  // A halt cycle hashes as a fixed tag; its address reaches only the text.
  if (scratch.dma && scratch.halt) {
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, uint64_t(2) << 48);
    if (cyc_trace_file) std::fprintf(cyc_trace_file, "%u H (%04X)\n", cyc_trace_cycle, unsigned(scratch.address));
  } else {
    uint8_t letter = cpu_letter;
    if (scratch.dma) letter = !scratch.seen ? 'M' : scratch.write ? 'w' : 'r';
    // The end flag is dropped for DMA cycles, though the hook still receives it.
    const uint64_t e = scratch.dma ? 0 : end;
    uint64_t v = (uint64_t(scratch.address) << 16) | (uint64_t(scratch.value) << 8) | uint64_t(data_bus) |
                 (uint64_t(letter) << 40) | (e << 48);
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, v);
    if (cyc_trace_file)
      std::fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", cyc_trace_cycle, letter, unsigned(scratch.address),
                   unsigned(scratch.value), unsigned(data_bus), e ? " done" : "");
  }
  cyc_trace_cycle += 1;
  scratch = cycle_scratch{};
}
