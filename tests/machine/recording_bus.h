// Recording test bus: the real bus, clock and processor sequences (machine/hw_machine.cpp,
// machine/cpu6502.cpp, machine/cyc_services.cpp, compiled with CYC_BUS_PROBE) linked against
// recording stand-ins of the picture unit, the sound unit, the board, the trace, the run
// profile and native intervals (tests/bus/recording_bus.cpp). Every bus cycle, every access
// and every unit call is logged with the CPU cycle number and master tick it happened on.
//
// Memory seen by the CPU: console RAM ($0000-$1FFF, mirrored), picture registers from
// `ppu_regs`, sound/IO registers as the stand-ins answer them, and a flat 64 KiB `cart`
// array behind $4020-$FFFF ($8000-$FFFF through the page table, mapped 1:1).
//
// Use only in the bus_tests program (tests/bus/): its stand-ins are strong definitions of the
// units' entry points and cannot be linked together with the real units.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace recbus {

enum class Ev : uint8_t {
  CycleStart,   // hw_cycle_start: addr, kind
  Read,         // an access read: addr, value
  Write,        // an access wrote: addr, value
  CycleFinish,  // hw_cycle_finish: value = end flag
  NmiSample,    // NMI input sampled (before the level is given)
  IrqSample,    // apu_sample_irq: value = line afterwards
  Dot,
  HalfDot,
  Apu,            // apu_cycle
  Board,          // hw_cart_cpu_clock
  BoardLate,      // hw_cart_cpu_clock_late
  NativeService,  // ppu_native_service: t = master time
  DmaCycle,       // dma_cycle (the stolen cycle's access follows as Read)
  PpuRead,
  PpuWrite,
  ApuWrite,
  ApuStatus,
  Controller,  // apu_read_controller: value = port
  CartWrite,
  CartSnoop,
  CartBracket,  // ppu_native_cart_write: value = after flag
  CodeWrite,    // hw_code_write: addr = offset
  ApuHook,      // cyc_mod_apu_write_hook: t = isolated cycles
  IntEnter,     // hr_int_enter: t = vector (sign-extended)
  NativeFlush,
  NativeEnd,
  TraceAccess,    // cyc_trace_access: addr, value, kind = write flag
  TraceCycleEnd,  // cyc_trace_cycle_end: value = end flag, kind = data bus
};

struct Event {
  Ev ev;
  uint8_t tick;    // hw.tick when it happened
  uint64_t cycle;  // hw.cycles when it happened
  uint16_t addr;
  uint8_t value;
  uint8_t kind;
  int64_t t;
};

// One CPU or DMA bus cycle, collapsed from the log.
struct BusCycle {
  uint64_t cycle;
  uint16_t addr;  // address given to hw_cycle_start (DMA: the address it read)
  char rw;        // 'R', 'W' or '-' (no access)
  uint8_t value;
  uint8_t kind;
  uint8_t end;
  uint8_t dma;  // 1 for a cycle stolen by DMA
  bool operator==(const BusCycle&) const = default;
};
void PrintTo(const BusCycle& c, std::ostream* os);

// Compact form for tables: "R 01FD 00 k5", "W 01FD 80 k10 end", DMA cycles "dma R 0200 11".
std::string brief(const BusCycle& c);
std::vector<std::string> brief(const std::vector<BusCycle>& cs);

struct State {
  std::vector<Event> log;
  uint8_t cart[0x10000];    // $4020-$FFFF
  uint8_t cart_drives = 1;  // $4020-$7FFF reads driven by the board
  uint8_t ppu_regs[8];
  uint8_t apu_status = 0;
  uint8_t controller_bit[2] = {0, 0};
  int dma_pending = 0;  // stolen cycles still wanted (taken only on read cycles)
  int dma_addr = -1;    // address a stolen cycle reads; -1 = the CPU's current address
  uint8_t oam_dma_active = 0;
  uint64_t native_step = ~uint64_t(0);            // next deadline = T + step after a service
  std::function<uint64_t(uint64_t)> native_next;  // if set: next deadline after a service at T
  int32_t native_grant = 0;                       // budget hw_native_prepare grants (0 = refuse)
  uint32_t override_count = 0;                    // cyc_mod_rom_read_override_count
  // Level functions of the CPU cycle number, sampled at the NMI and IRQ ticks; unset = the
  // picture unit's nmi_enable/vblank and hw.irq_line are left as the test set them.
  std::function<uint8_t(uint64_t)> nmi;
  std::function<uint8_t(uint64_t)> irq;
};
State& state();

// Clears the machine records, the stand-ins and the log; NTSC, align 0, tick 1 (steady state
// between cycles), native renderer off, PRG mapped 1:1 onto `cart`.
void reset();
void poke(uint16_t address, uint8_t value);
void set_vector(uint16_t vector, uint16_t target);

std::vector<BusCycle> cycles();  // bus cycles of the log so far
void clear_log();

// One plain CPU cycle: start, access, finish.
uint8_t read_cycle(uint16_t address, uint8_t kind, uint8_t end = 0);
void write_cycle(uint16_t address, uint8_t value, uint8_t kind, uint8_t end = 0);

}  // namespace recbus
