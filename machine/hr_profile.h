// The run profile: where the machine spends its cycles, per context (main, NMI, IRQ), fully
// clocked or deferred in native intervals, by cycle site and refusal reason, and per program
// address. Cycle totals per context are booked by difference at sync points and cost nothing
// per cycle; the per-cycle and per-instruction counters run only while `hr_pc_active` is set,
// which also selects the profile variants of the translated banks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t HR_PC_KEYS = 0x48000;  // $0000-$7FFF, then 256 KiB of PRG from $8000 on
constexpr int HR_SITES = 10;
constexpr int HR_IO_READS = 7;
constexpr int HR_IO_WRITES = 12;
constexpr int HR_LEN_BUCKETS = 17;

extern uint8_t hr_pc_active;  // the profile counters (and the PC histogram, when allocated) are collecting
extern uint64_t hr_frames;    // advanced by the run loop

extern const char* const hr_s_names[HR_SITES];
extern const char* const hr_ior_names[HR_IO_READS];
extern const char* const hr_iow_names[HR_IO_WRITES];

struct hr_context_counts {
  uint64_t instructions, cycles, full, interval;
};

// Counters, never reset (the report and the tests read them).
struct hr_counts {
  hr_context_counts ctx[3];
  uint64_t nmi, irq;
  uint64_t site[HR_SITES];  // full-clock cycles by site
  uint64_t reason[21];      // full-clock cycles by native-interval refusal code
  uint64_t io_read[HR_IO_READS], io_write[HR_IO_WRITES];
  uint64_t dma, dma_oam;  // cycles taken by DMA (all, sprite DMA)
  uint64_t end_limit, end_io_read, end_io_write, end_other;
  uint64_t len_log2[HR_LEN_BUCKETS];
};
extern hr_counts hr_count;

// The PC histogram (null until allocated).
extern uint64_t* hr_pc_cycles;
extern uint32_t* hr_pc_fetches;

void hr_start();
void hr_context_sync();
void hr_int_enter(int16_t vector);
void hr_int_leave();
void hr_fetch_pc(uint16_t pc);
void hr_clock_cut();
void hr_clock_resume();
void hr_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
uint64_t hr_report(char* buffer, uint64_t size);
void hr_dump();

// Histogram key of a PC under the current mapping.
uint32_t hr_pc_key(uint16_t pc);
// Allocates the histogram and switches the profile on; false when out of memory.
bool hr_pchist_begin();
// Writes the histogram as text: a header line, then "key cycles fetches" in hex key order for
// every key that was fetched or charged. False when there is no histogram or the file fails.
bool hr_pchist_write(const char* path);

// Bus hooks, called only while hr_pc_active is set (and an interval's end, once per interval).
void hr_full_cycle(uint8_t kind, uint16_t address);
void hr_dma_cycle();
void hr_interval_end(uint8_t kind);
void hr_interval_settled(uint32_t used, bool spent);

// Clock use for the path report: full-clock and DMA cycle totals and up to six reasons.
struct cyc_clock_reasons {
  unsigned long long full_clock;
  unsigned long long dma;
  int count;
  const char* name[6];
  unsigned long long cycles[6];
};
void hr_clock_reasons(cyc_clock_reasons* out);
