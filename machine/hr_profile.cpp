/*
 * Turns raw cycle counters into a profile report, an optional histogram per program address and a
 * short ranking of reasons. Two kinds of data meet here: hr_raw is only incremented and is folded
 * into hr_count on demand, while the per-context totals are booked by difference between sync
 * points. Every change of context therefore syncs first, so that the elapsed stretch goes to the
 * context that ran it. hr_start sets the baseline, hr_clock_cut and hr_clock_resume bracket a
 * stretch that must not be booked, and the reporting functions sync and fold before they read.
 */
#include "machine/hr_profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "util/atomic_file.h"

uint8_t hr_pc_active = 0;
hr_counts hr_count;
hr_raw_counts hr_raw;
// Starts at reason 0, column "not asked"; a cell is reason * HR_PPU_COLS + column.
uint64_t* hr_row = hr_raw.cycle[HR_PPU_NONE];
uint64_t* hr_pc_cycles = nullptr;
uint32_t* hr_pc_fetches = nullptr;

static_assert(HR_REASONS == HW_NATIVE_REFUSAL_CODES);
// Ties the column count to the range of picture-unit codes: the first columns are those codes in
// order, and HR_PPU_NONE is the one after them.
static_assert(HR_PPU_NONE == HW_NATIVE_PPU_LIMIT_NONZERO - HW_NATIVE_PPU_BLANK + 1);
static_assert(HR_CELLS <= 256, "a reason cell fits a byte");
// An access kind indexes a row of hr_raw.cycle directly, so the highest named kind must stay below
// the row length.
static_assert(HW_KIND_FETCH_INTERP < HR_KINDS);

// Indexed by kind >> 2, so the order must follow the site numbers of the access kinds.
const char* const hr_s_names[HR_SITES] = {"none",     "ram_r", "ram_w", "rom_fold", "fetch_rom",
                                          "code_ram", "io_r",  "io_w",  "watch_w",  "fetch_interp"};
const char* const hr_ior_names[HR_IO_READS] = {"ram",    "2002",         "2007",      "ppu_other", "4015",
                                               "4016_7", "apu_io_other", "4020_5fff", "6000_7fff", "rom_8000"};
const char* const hr_iow_names[HR_IO_WRITES] = {"2000", "2001", "2002", "2003",     "2004",      "2005",      "2006",
                                                "2007", "4014", "4016", "apu_regs", "4018_5fff", "6000_7fff", "8000",
                                                "8001", "a000", "a001", "c000",     "c001",      "e000",      "e001"};
const char* const hr_oam_names[HR_OAM_CAUSES] = {"intervals_off", "intervals_on"};

void hr_wait_print();

namespace {

bool g_started = false;
// Index into hr_count.ctx: 0 main, 1 NMI, 2 IRQ. g_stack holds the interrupted contexts for
// hr_int_leave.
int g_ctx = 0;
int g_depth = 0;
int g_stack[16];
// While set, hr_context_sync and hr_fetch_pc return without booking.
bool g_cut = false;
uint64_t g_sync_cycles = 0;
uint64_t g_sync_interval = 0;
uint64_t g_sync_fetches = 0;

bool g_have_fetch = false;
// The key that the cycles up to the next fetch will be charged to.
uint32_t g_last_key = 0;
uint64_t g_last_fetch = 0;

char* g_buffer = nullptr;  // during hr_report
uint64_t g_size = 0;
uint64_t g_len = 0;

// The pointer getenv returned, not a copy; null when no histogram was asked for or once
// hr_pchist_finish has taken it.
const char* g_pchist_path = nullptr;

// Cycles so far, the open interval's included.
inline uint64_t now_cycles() { return hw.cycles + hw_native_interval.used; }
inline uint64_t now_interval() { return hw_native_interval_cycles + hw_native_interval.used; }
// Instructions so far: every one starts with an opcode fetch, full or deferred.
inline uint64_t now_fetches() { return hr_raw.fetch_full + hr_raw.fetch_native + hw_native_interval.fetches; }

// Moves the baseline to now without booking the cycles since the last one.
void take_sync_point() {
  g_sync_cycles = now_cycles();
  g_sync_interval = now_interval();
  g_sync_fetches = now_fetches();
}

}  // namespace

int hr_io_read_class(uint16_t a) {
  if (a < 0x2000) return 0;
  if (a < 0x4000) {
    // The picture unit's eight registers repeat through $3FFF, so $3FFA counts like $2002.
    const int r = a & 7;
    return r == 2 ? 1 : r == 7 ? 2 : 3;
  }
  if (a == 0x4015) return 4;
  if (a == 0x4016 || a == 0x4017) return 5;
  if (a < 0x4020) return 6;
  if (a < 0x6000) return 7;
  if (a < 0x8000) return 8;
  return 9;
}

int hr_io_write_class(uint16_t a) {
  if (a < 0x2000) return -1;  // console RAM is never written as I/O: no class
  if (a < 0x4000) return a & 7;
  if (a == 0x4014) return 8;
  if (a == 0x4016) return 9;
  // $4014 and $4016 were taken above, so this class gets the rest of $4000-$4017, with $4015 and
  // $4017 among them.
  if (a < 0x4018) return 10;
  if (a < 0x6000) return 11;
  if (a < 0x8000) return 12;
  // Bits 13-14 pick the 8 KiB block and bit 0 the even or odd register: $C001 gives 13 + (2 << 1 |
  // 1) = 18, the "c001" entry.
  return 13 + (((a >> 13) & 3) << 1 | (a & 1));
}

void hr_io_access(uint8_t kind, uint16_t address) {
  if (kind == HW_KIND_IO_READ)
    ++hr_raw.io_read[hr_io_read_class(address)];
  else if (kind == HW_KIND_IO_WRITE)
    if (const int w = hr_io_write_class(address); w >= 0) ++hr_raw.io_write[w];
}

void hr_dma_cycle() {
  const bool on = hw_native_interval.enabled != 0;
  // Recovers the reason cell from the row pointer: an offset of 960 counters over 64 kinds is cell
  // 15. hr_row must therefore point at the start of a row in hr_raw.cycle.
  ++hr_raw.dma[(hr_row - hr_raw.cycle[0]) / HR_KINDS];
  if (hw_oam_dma_active()) {
    ++hr_raw.dma_oam;
    ++hr_raw.oam_full[on];
    if (on && hr_refusal == HW_NATIVE_APU_OAMDMA) ++hr_raw.oam_refused[on];
  }
}

// Rebuilds the folded fields from zero, so it can run any number of times without counting twice.
// ctx, nmi and irq are left alone because they are booked directly and have no raw counterpart.
void hr_count_fold() {
  hr_counts& c = hr_count;
  const hr_raw_counts& r = hr_raw;
  std::memset(c.site, 0, sizeof c.site);
  std::memset(c.reason, 0, sizeof c.reason);
  std::memset(c.x, 0, sizeof c.x);
  c.fetch_full = r.fetch_full;
  c.fetch_native = r.fetch_native;
  for (int cell = 0; cell < HR_CELLS; ++cell) {
    const uint64_t* row = r.cycle[cell];
    for (int kind = 0; kind < HR_KINDS; ++kind) {
      const uint64_t n = row[kind];
      if (!n) continue;
      // The low two bits are the access type: kind 22 is site 5, type 2.
      const int site = kind >> 2;
      if (site < HR_SITES) c.site[site] += n;
      // Reasons are kept for the sites of the direct path only.
      if (site >= 1 && site <= 5) {
        // Splits the cell again: cell 29 is reason 3, column 5.
        c.reason[cell / HR_PPU_COLS] += n;
        c.x[cell / HR_PPU_COLS][cell % HR_PPU_COLS] += n;
      }
    }
  }
  std::memcpy(c.io_read, r.io_read, sizeof c.io_read);
  // Program-ROM reads of the I/O site are those no other class took.
  uint64_t io_reads = 0, classed = 0;
  for (int cell = 0; cell < HR_CELLS; ++cell) io_reads += r.cycle[cell][HW_KIND_IO_READ];
  for (int i = 0; i < HR_IO_READS; ++i) classed += r.io_read[i];
  // With 1000 reads at the I/O site and 900 of them classed, 100 go to program ROM. The comparison
  // keeps the unsigned difference from wrapping.
  c.io_read[9] = io_reads > classed ? io_reads - classed : 0;
  std::memcpy(c.io_write, r.io_write, sizeof c.io_write);
  c.dma = 0;
  for (int cell = 0; cell < HR_CELLS; ++cell) c.dma += r.dma[cell];
  c.dma_oam = r.dma_oam;
  std::memset(c.end, 0, sizeof c.end);
  std::memset(c.len_log2, 0, sizeof c.len_log2);
  for (int b = 0; b < HR_LEN_BUCKETS; ++b)
    for (int e = 0; e < HR_END_COLUMNS; ++e) {
      // Each settled interval is counted once by how it ended and once by its length, so both sets
      // of totals have the same sum.
      c.end[e] += r.interval[b][e];
      c.len_log2[b] += r.interval[b][e];
    }
}

void hr_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (g_buffer) {
    // Truncate at the caller's size; the text stays terminated.
    if (g_len + 1 < g_size) {
      const int n = std::vsnprintf(g_buffer + g_len, size_t(g_size - g_len), fmt, ap);
      // vsnprintf returns the length the full text would have had. With size 100 and 90 used, a
      // 25-character text advances g_len to 99, not 115, and later calls then write nothing.
      if (n > 0) g_len += uint64_t(n) < g_size - g_len ? uint64_t(n) : g_size - g_len - 1;
    }
  } else {
    std::vprintf(fmt, ap);
  }
  va_end(ap);
}

// Below $8000 the PC is its own key. Above, the 4 KiB slot's offset replaces the upper bits: PC
// $C123 in a slot at 0x1C000 gives 0x1C123 + 0x8000 = 0x24123. The mask keeps keys below
// HR_PC_KEYS, so offsets 256 KiB apart share keys.
uint32_t hr_pc_key(uint16_t pc) {
  if (pc < 0x8000) return pc;
  const uint32_t e = uint32_t(hw_cart.prg_off[(pc >> 12) & 7]);
  return ((e & 0x3F000u) | (pc & 0xFFFu)) + 0x8000u;
}

bool hr_pchist_begin() {
  // Allocated only when null, so a second call keeps the counts gathered so far.
  if (!hr_pc_cycles) hr_pc_cycles = static_cast<uint64_t*>(std::calloc(HR_PC_KEYS, sizeof(uint64_t)));
  if (!hr_pc_fetches) hr_pc_fetches = static_cast<uint32_t*>(std::calloc(HR_PC_KEYS, sizeof(uint32_t)));
  hr_pc_active = hr_pc_cycles && hr_pc_fetches;
  g_have_fetch = false;
  return hr_pc_active;
}

bool hr_pchist_write(const char* path) {
  if (!path || !*path || !hr_pc_cycles || !hr_pc_fetches) return false;
  FILE* f = zeltra_output_open(path, "w");
  if (!f) return false;
  std::fprintf(f, "HR_pchist keys=%u\n", unsigned(HR_PC_KEYS));
  for (uint32_t k = 0; k < HR_PC_KEYS; ++k)
    if (hr_pc_fetches[k] || hr_pc_cycles[k])
      std::fprintf(f, "%05x %llu %u\n", unsigned(k), (unsigned long long)hr_pc_cycles[k], unsigned(hr_pc_fetches[k]));
  // The error flag must be read before fclose ends the stream; fclose stands first in the return
  // so that the file is closed even after a failed write.
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

void hr_start() {
  // The exit handler and the environment lookup happen on the first call only. Later calls reset
  // the context and the baseline but keep the counters.
  if (!g_started) {
    g_started = true;
    std::atexit(hr_dump);
    const char* path = std::getenv("HR_PCHIST");
    if (path && *path && hr_pchist_begin()) g_pchist_path = path;
  }
  g_ctx = 0;
  g_depth = 0;
  g_cut = false;
  g_have_fetch = false;
  take_sync_point();
}

// Books the stretch since the last sync point to g_ctx, so callers must run it before they change
// g_ctx. If 1000 cycles passed and 700 were in intervals, 300 count as full. The baseline moves
// even when nothing could be booked.
void hr_context_sync() {
  if (g_cut) return;
  const uint64_t c = now_cycles(), iv = now_interval();
  // A loaded state may move the clock back: book nothing for that stretch.
  const uint64_t f = now_fetches();
  if (c >= g_sync_cycles && iv >= g_sync_interval) {
    hr_context_counts& k = hr_count.ctx[g_ctx];
    const uint64_t dc = c - g_sync_cycles, di = iv - g_sync_interval;
    k.cycles += dc;
    k.interval += di;
    k.full += dc > di ? dc - di : 0;
    if (f >= g_sync_fetches) k.instructions += f - g_sync_fetches;
  }
  g_sync_cycles = c;
  g_sync_interval = iv;
  g_sync_fetches = f;
}

void hr_int_enter(int16_t vector) {
  hr_context_sync();
  if (g_depth < 16) g_stack[g_depth++] = g_ctx;
  // The interrupt vector as a signed 16-bit address: $FFFA is -6 (NMI) and $FFFE is -2 (IRQ). Any
  // other value counts as main.
  if (vector == -6) {
    ++hr_count.nmi;
    g_ctx = 1;
  } else if (vector == -2) {
    ++hr_count.irq;
    g_ctx = 2;
  } else {
    g_ctx = 0;
  }
}

void hr_int_leave() {
  hr_context_sync();
  // A return with no recorded entry falls back to the main context.
  g_ctx = g_depth > 0 ? g_stack[--g_depth] : 0;
}

void hr_fetch_pc(uint16_t pc) {
  if (!hr_pc_cycles || !hr_pc_fetches || g_cut) return;
  const uint64_t c = now_cycles();
  // An instruction's cost is known only at the next fetch: fetches at cycles 100 and 104 charge 4
  // to the first key. A clock that moved back or a gap above 4095 cycles is charged to no key, but
  // the new fetch still counts.
  if (g_have_fetch && c >= g_last_fetch && c - g_last_fetch <= 4095) hr_pc_cycles[g_last_key] += c - g_last_fetch;
  const uint32_t key = hr_pc_key(pc);
  ++hr_pc_fetches[key];
  g_last_key = key;
  g_last_fetch = c;
  g_have_fetch = true;
}

void hr_clock_cut() {
  // Must come before g_cut is set, or the sync would return at once and the cycles up to the cut
  // would be lost.
  hr_context_sync();
  g_cut = true;
}

void hr_clock_resume() {
  g_cut = false;
  g_have_fetch = false;
  // A fresh baseline keeps the clock's movement during the cut out of every context; the cleared
  // fetch flag does the same for the histogram.
  take_sync_point();
}

namespace {

void print_report() {
  // Brings the context totals up to this moment. The report can be taken in the middle of a run,
  // and its figures are cumulative.
  hr_context_sync();
  hr_count_fold();
  const hr_counts& c = hr_count;
  const hr_raw_counts& r = hr_raw;
  const hr_context_counts* k = c.ctx;
  hr_print("HR_frames frames=%llu nmi=%llu irq=%llu\n", (unsigned long long)hr_frames, (unsigned long long)c.nmi,
           (unsigned long long)c.irq);
  hr_print("HR_guest instructions=%llu main=%llu nmi=%llu irq=%llu cycles_main=%llu cycles_nmi=%llu cycles_irq=%llu\n",
           (unsigned long long)(k[0].instructions + k[1].instructions + k[2].instructions),
           (unsigned long long)k[0].instructions, (unsigned long long)k[1].instructions,
           (unsigned long long)k[2].instructions, (unsigned long long)k[0].cycles, (unsigned long long)k[1].cycles,
           (unsigned long long)k[2].cycles);
  hr_print("HR_full cycles=%llu ctx_main=%llu ctx_nmi=%llu ctx_irq=%llu dma=%llu dma_oam=%llu\n",
           (unsigned long long)(k[0].full + k[1].full + k[2].full), (unsigned long long)k[0].full,
           (unsigned long long)k[1].full, (unsigned long long)k[2].full, (unsigned long long)c.dma,
           (unsigned long long)c.dma_oam);
  hr_print("HR_oam_dma native_cycles=%llu native_spans=%llu full_cycles=%llu", (unsigned long long)r.oam_native_cycles,
           (unsigned long long)r.oam_native_spans, (unsigned long long)c.dma_oam);
  for (int i = 0; i < HR_OAM_CAUSES; ++i)
    hr_print(" full_%s=%llu full_refused_%s=%llu", hr_oam_names[i], (unsigned long long)r.oam_full[i], hr_oam_names[i],
             (unsigned long long)r.oam_refused[i]);
  hr_print("\n");
  const char* decline = hw_cart_native_decline();
  hr_print("HR_board mapper=%u name=%s intervals=%s decline=%s region=%s extra_lines=%u\n", unsigned(hw_cart.mapper),
           hw_cart_mapper_name(int(hw_cart.mapper)), hw_native_interval_block_reason() ? "off" : "on",
           decline ? decline : "none", hw_region_timing.pal ? "pal_no_ppu_dot_schedule" : "ntsc",
           unsigned(cyc_extra_scanlines()));
  hr_print("HR_full_site");
  for (int i = 0; i < HR_SITES; ++i) hr_print(" %s=%llu", hr_s_names[i], (unsigned long long)c.site[i]);
  hr_print("\nHR_full_reason");
  for (int i = 0; i < HW_NATIVE_REFUSAL_CODES; ++i)
    hr_print(" %s=%llu", hw_native_refusal_names[i], (unsigned long long)c.reason[i]);
  hr_print("\nHR_io_read");
  for (int i = 0; i < HR_IO_READS; ++i) hr_print(" %s=%llu", hr_ior_names[i], (unsigned long long)c.io_read[i]);
  hr_print("\nHR_io_write");
  for (int i = 0; i < HR_IO_WRITES; ++i) hr_print(" w%s=%llu", hr_iow_names[i], (unsigned long long)c.io_write[i]);
  hr_print(
      "\nHR_interval cycles=%llu ctx_main=%llu ctx_nmi=%llu ctx_irq=%llu end_limit=%llu end_io_read=%llu "
      "end_io_write=%llu end_cs_other=%llu end_other=%llu\n",
      (unsigned long long)(k[0].interval + k[1].interval + k[2].interval), (unsigned long long)k[0].interval,
      (unsigned long long)k[1].interval, (unsigned long long)k[2].interval, (unsigned long long)c.end[HR_END_LIMIT],
      (unsigned long long)c.end[HR_END_IO_READ], (unsigned long long)c.end[HR_END_IO_WRITE],
      (unsigned long long)c.end[HR_END_CS_OTHER], (unsigned long long)c.end[HR_END_OTHER]);
  hr_print("HR_interval_len_log2");
  for (int b = 0; b < HR_LEN_BUCKETS; ++b) hr_print(" b%u=%llu", unsigned(b), (unsigned long long)c.len_log2[b]);
  hr_print("\n");
  // Each row: the reason's cycles of sites 1-5, then by the picture unit's reason at the refusal
  // (a reason taken without a refusal, such as intervals disabled, asks the picture unit nothing).
  hr_print(
      "HR_reason_x_ppu (rows: primary reason; cols: ppu blank general unknown idle_end mmc3_a12 line_249 "
      "limit_nonzero)\n");
  for (int row = 0; row < HW_NATIVE_REFUSAL_CODES; ++row) {
    hr_print("HR_x %s %llu", hw_native_refusal_names[row], (unsigned long long)c.reason[row]);
    // Stops before the "not asked" column, so the columns can add up to less than the row's total:
    // 500 cycles with 120 not asked leave 380 here.
    for (int col = 0; col < HR_PPU_NONE; ++col) hr_print(" %llu", (unsigned long long)c.x[row][col]);
    hr_print("\n");
  }
  hr_ppu_print();
  hr_apu_print();
  hr_wait_print();
  hr_print(
      "HR_fds interval_quiet=%llu interval_events=%llu deadline0_asserted=%llu deadline0_timer=%llu "
      "deadline0_drive=%llu\n",
      (unsigned long long)r.fds_quiet, (unsigned long long)r.fds_events, (unsigned long long)r.fds_deadline0_asserted,
      (unsigned long long)r.fds_deadline0_timer, (unsigned long long)r.fds_deadline0_drive);
}

}  // namespace

// Returns the text length without the terminator, at most size - 1. g_buffer redirects hr_print
// for the duration and must be null again afterwards, or later prints would go into the caller's
// memory.
uint64_t hr_report(char* buffer, uint64_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  g_buffer = buffer;
  g_size = size;
  g_len = 0;
  print_report();
  g_buffer = nullptr;
  return g_len;
}

bool hr_pchist_finish() {
  const char* path = g_pchist_path;
  // Cleared before the write, so a second call finds no path and returns true, even after a
  // failure.
  g_pchist_path = nullptr;
  if (!path || hr_pchist_write(path)) return true;
  std::fprintf(stderr, "[hr] cannot write the PC histogram to %s\n", path);
  return false;
}

void hr_dump() {
  std::fflush(stdout);
  print_report();
  std::fflush(stdout);
  // The result is dropped; a failure at this point shows only as the message on stderr.
  hr_pchist_finish();
}

void hr_clock_reasons(cyc_clock_reasons* out) {
  // Leaves name null and cycles 0 in the slots past count.
  std::memset(out, 0, sizeof *out);
  hr_context_sync();
  hr_count_fold();
  const hr_counts& c = hr_count;
  out->full_clock = c.ctx[0].full + c.ctx[1].full + c.ctx[2].full;
  out->dma = c.dma;
  // Every fully clocked cycle of any site, and every DMA cycle, by its reason.
  uint64_t by[HR_REASONS] = {};
  for (int cell = 0; cell < HR_CELLS; ++cell) {
    // DMA cycles are kept in a separate array, so they are added to the cell's row here.
    uint64_t n = hr_raw.dma[cell];
    for (int kind = 0; kind < HR_KINDS; ++kind) n += hr_raw.cycle[cell][kind];
    by[cell / HR_PPU_COLS] += n;
  }
  // The six largest reasons, largest first; ties keep table order.
  bool taken[HR_REASONS] = {};
  for (int n = 0; n < 6; ++n) {
    int best = -1;
    // Reasons with no cycles are passed over, so count may stay below six. The strict comparison
    // settles ties: totals 5, 9, 9 come out as reasons 1, 2, 0.
    for (int r = 0; r < HR_REASONS; ++r)
      if (!taken[r] && by[r] && (best < 0 || by[r] > by[best])) best = r;
    if (best < 0) break;
    taken[best] = true;
    out->name[n] = hw_native_refusal_names[best];
    out->cycles[n] = by[best];
    out->count = n + 1;
  }
}
