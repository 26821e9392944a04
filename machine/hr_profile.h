// The run profile: where the machine spends its cycles, per context (main, NMI, IRQ), fully
// clocked or deferred in native intervals, by cycle site and refusal reason, and per program
// address. Cycle and instruction totals per context are booked by difference at sync points.
// The bus counts every fully clocked cycle in every run, with one increment at the cycle start
// where the access is already classified (`hr_raw`); the report folds those counters. Only
// the PC histogram (and with it the profile variants of the translated banks) waits for
// `HR_PCHIST`, through `hr_pc_active`.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t HR_PC_KEYS = 0x48000;  // $0000-$7FFF, then 256 KiB of PRG from $8000 on
constexpr int HR_SITES = 10;
constexpr int HR_REASONS = 21;  // the native-interval refusal codes
constexpr int HR_PPU_COLS = 8;  // the picture unit's seven reasons, then "not asked"
constexpr int HR_PPU_NONE = 7;  // column of a reason taken without asking the picture unit
constexpr int HR_CELLS = HR_REASONS * HR_PPU_COLS;
constexpr int HR_KINDS = 64;  // access kind = site x 4 + type
constexpr int HR_IO_READS = 10;
constexpr int HR_IO_WRITES = 21;
constexpr int HR_LEN_BUCKETS = 16;  // bit length of an interval's cycles, minus one
constexpr int HR_OAM_CAUSES = 2;

// What ended a native interval.
enum : uint8_t {
  HR_END_LIMIT = 0,     // its budget was spent
  HR_END_IO_READ = 1,   // a bus cycle of an I/O read
  HR_END_IO_WRITE = 2,  // a bus cycle of an I/O write
  HR_END_CS_OTHER = 3,  // a bus cycle of any other access
  HR_END_OTHER = 4,     // a flush, an end or a new prepare with budget left
  HR_END_COLUMNS = 5,
};

extern uint8_t hr_pc_active;  // the PC histogram is allocated and the profile tables run
extern uint64_t hr_frames;    // advanced by the run loop

extern const char* const hr_s_names[HR_SITES];
extern const char* const hr_ior_names[HR_IO_READS];
extern const char* const hr_iow_names[HR_IO_WRITES];
extern const char* const hr_oam_names[HR_OAM_CAUSES];

// Counters as the machine writes them while it runs; never reset.
struct hr_raw_counts {
  uint64_t cycle[HR_CELLS][HR_KINDS];  // fully clocked CPU cycles by reason cell and access kind
  uint64_t dma[HR_CELLS];              // cycles taken by DMA, by reason cell
  uint64_t dma_oam;                    // of them, sprite DMA
  // Sprite DMA by cause: intervals disabled in this run, or enabled and refused; of those the
  // cycles whose last refusal was the DMA itself. No path runs sprite DMA inside an interval,
  // so the native counters stay zero.
  uint64_t oam_full[HR_OAM_CAUSES], oam_refused[HR_OAM_CAUSES];
  uint64_t oam_native_cycles, oam_native_spans;
  uint64_t fetch_full;    // opcode fetches on the full path (counted where the fetch is made)
  uint64_t fetch_native;  // opcode fetches of settled native intervals
  uint64_t io_read[HR_IO_READS], io_write[HR_IO_WRITES];  // program-ROM reads not counted here
  uint64_t interval[HR_LEN_BUCKETS][HR_END_COLUMNS];      // settled intervals by length and ending
  // Native intervals of a disk-system image. That board is inert in this build (no provider),
  // so nothing counts here and the line honestly shows zeros.
  uint64_t fds_quiet, fds_events, fds_deadline0_asserted, fds_deadline0_timer, fds_deadline0_drive;
};
extern hr_raw_counts hr_raw;
// The row of hr_raw.cycle that fully clocked cycles count in now: the reason cell that applies
// (the last refusal while intervals are enabled, else the reason they are disabled). Kept by
// the native-interval code whenever one of those changes.
extern uint64_t* hr_row;

struct hr_context_counts {
  uint64_t instructions, cycles, full, interval;
};

// The report's view: contexts and interrupt entries as booked, the rest folded from `hr_raw`
// by hr_count_fold (the report and hr_clock_reasons fold first).
struct hr_counts {
  hr_context_counts ctx[3];
  uint64_t nmi, irq;
  uint64_t site[HR_SITES];              // fully clocked cycles by site
  uint64_t reason[HR_REASONS];          // sites 1-5 by refusal reason
  uint64_t x[HR_REASONS][HR_PPU_COLS];  // sites 1-5 by reason and picture-unit column
  uint64_t io_read[HR_IO_READS], io_write[HR_IO_WRITES];
  uint64_t dma, dma_oam;
  uint64_t fetch_full, fetch_native;
  uint64_t end[HR_END_COLUMNS];
  uint64_t len_log2[HR_LEN_BUCKETS];
};
extern hr_counts hr_count;
void hr_count_fold();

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
// Allocates the histogram and switches the profile tables on; false when out of memory.
bool hr_pchist_begin();
// Writes the histogram as text: a header line, then "key cycles fetches" in hex key order for
// every key that was fetched or charged. False when there is no histogram or the file fails.
bool hr_pchist_write(const char* path);
// Writes the PC histogram HR_PCHIST asked for, once (the exit then writes nothing more): the process
// entry calls it before it settles the status, since a failed output makes the status 2.
bool hr_pchist_finish();

// Out-of-line parts of the bus's counting: an I/O access by address class, a DMA cycle.
void hr_io_access(uint8_t kind, uint16_t address);
void hr_dma_cycle();

// Read and write address classes of the I/O counters (row indexes of hr_ior_names / hr_iow_names).
int hr_io_read_class(uint16_t address);
int hr_io_write_class(uint16_t address);

// Clock use for the path report: full-clock and DMA cycle totals and up to six reasons. Every
// fully clocked cycle (DMA included) is charged to one reason, so all reasons sum to the total.
struct cyc_clock_reasons {
  unsigned long long full_clock;
  unsigned long long dma;
  int count;
  const char* name[6];
  unsigned long long cycles[6];
};
void hr_clock_reasons(cyc_clock_reasons* out);
