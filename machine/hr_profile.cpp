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

uint8_t hr_pc_active = 0;
hr_counts hr_count;
uint64_t* hr_pc_cycles = nullptr;
uint32_t* hr_pc_fetches = nullptr;

const char* const hr_s_names[HR_SITES] = {"none",     "ram_r", "ram_w", "rom_fold", "fetch_rom",
                                          "code_ram", "io_r",  "io_w",  "watch_w",  "fetch_interp"};
const char* const hr_ior_names[HR_IO_READS] = {"2002", "2004", "2007", "4015", "4016", "4017", "other"};
const char* const hr_iow_names[HR_IO_WRITES] = {"2000", "2001", "2003", "2004", "2005", "2006",
                                                "2007", "4014", "4015", "4016", "apu",  "other"};

void hr_wait_print();

namespace {

bool g_started = false;
int g_ctx = 0;
int g_depth = 0;
int g_stack[16];
bool g_cut = false;
uint64_t g_sync_cycles = 0;
uint64_t g_sync_interval = 0;

bool g_have_fetch = false;
uint32_t g_last_key = 0;
uint64_t g_last_fetch = 0;

char* g_buffer = nullptr;  // during hr_report
uint64_t g_size = 0;
uint64_t g_len = 0;

const char* g_pchist_path = nullptr;

// Cycles so far, the open interval's included.
inline uint64_t now_cycles() { return hw.cycles + hw_native_interval.used; }
inline uint64_t now_interval() { return hw_native_interval_cycles + hw_native_interval.used; }

void take_sync_point() {
  g_sync_cycles = now_cycles();
  g_sync_interval = now_interval();
}

int io_read_row(uint16_t a) {
  if (a >= 0x2000 && a < 0x4000) {
    switch (a & 7) {
      case 2:
        return 0;
      case 4:
        return 1;
      case 7:
        return 2;
    }
    return 6;
  }
  if (a >= 0x4015 && a <= 0x4017) return 3 + (a - 0x4015);
  return 6;
}

int io_write_row(uint16_t a) {
  if (a >= 0x2000 && a < 0x4000) {
    static const int rows[8] = {0, 1, 11, 2, 3, 4, 5, 6};
    return rows[a & 7];
  }
  if (a == 0x4014) return 7;
  if (a == 0x4015) return 8;
  if (a == 0x4016) return 9;
  if (a >= 0x4000 && a <= 0x4017) return 10;
  return 11;
}

}  // namespace

void hr_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (g_buffer) {
    // Truncate at the caller's size; the text stays terminated.
    if (g_len + 1 < g_size) {
      const int n = std::vsnprintf(g_buffer + g_len, size_t(g_size - g_len), fmt, ap);
      if (n > 0) g_len += uint64_t(n) < g_size - g_len ? uint64_t(n) : g_size - g_len - 1;
    }
  } else {
    std::vprintf(fmt, ap);
  }
  va_end(ap);
}

uint32_t hr_pc_key(uint16_t pc) {
  if (pc < 0x8000) return pc;
  const uint32_t e = uint32_t(hw_cart.prg_off[(pc >> 12) & 7]);
  return ((e & 0x3F000u) | (pc & 0xFFFu)) + 0x8000u;
}

bool hr_pchist_begin() {
  if (!hr_pc_cycles) hr_pc_cycles = static_cast<uint64_t*>(std::calloc(HR_PC_KEYS, sizeof(uint64_t)));
  if (!hr_pc_fetches) hr_pc_fetches = static_cast<uint32_t*>(std::calloc(HR_PC_KEYS, sizeof(uint32_t)));
  hr_pc_active = hr_pc_cycles && hr_pc_fetches;
  g_have_fetch = false;
  return hr_pc_active;
}

bool hr_pchist_write(const char* path) {
  if (!path || !*path || !hr_pc_cycles || !hr_pc_fetches) return false;
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  std::fprintf(f, "HR_pchist keys=%u\n", unsigned(HR_PC_KEYS));
  for (uint32_t k = 0; k < HR_PC_KEYS; ++k)
    if (hr_pc_fetches[k] || hr_pc_cycles[k])
      std::fprintf(f, "%05x %llu %u\n", unsigned(k), (unsigned long long)hr_pc_cycles[k], unsigned(hr_pc_fetches[k]));
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

void hr_start() {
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

void hr_context_sync() {
  if (g_cut) return;
  const uint64_t c = now_cycles(), iv = now_interval();
  // A loaded state may move the clock back: book nothing for that stretch.
  if (c >= g_sync_cycles && iv >= g_sync_interval) {
    hr_context_counts& k = hr_count.ctx[g_ctx];
    const uint64_t dc = c - g_sync_cycles, di = iv - g_sync_interval;
    k.cycles += dc;
    k.interval += di;
    k.full += dc > di ? dc - di : 0;
  }
  g_sync_cycles = c;
  g_sync_interval = iv;
}

void hr_int_enter(int16_t vector) {
  hr_context_sync();
  if (g_depth < 16) g_stack[g_depth++] = g_ctx;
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
  g_ctx = g_depth > 0 ? g_stack[--g_depth] : 0;
}

void hr_fetch_pc(uint16_t pc) {
  ++hr_count.ctx[g_ctx].instructions;
  if (!hr_pc_cycles || !hr_pc_fetches || g_cut) return;
  const uint64_t c = now_cycles();
  if (g_have_fetch && c >= g_last_fetch && c - g_last_fetch <= 4095) hr_pc_cycles[g_last_key] += c - g_last_fetch;
  const uint32_t key = hr_pc_key(pc);
  ++hr_pc_fetches[key];
  g_last_key = key;
  g_last_fetch = c;
  g_have_fetch = true;
}

void hr_clock_cut() {
  hr_context_sync();
  g_cut = true;
}

void hr_clock_resume() {
  g_cut = false;
  g_have_fetch = false;
  take_sync_point();
}

void hr_full_cycle(uint8_t kind, uint16_t address) {
  const uint8_t site = uint8_t(kind >> 2);
  if (site < HR_SITES) ++hr_count.site[site];
  const uint8_t why = hw_native_interval.enabled ? hr_refusal : hr_disabled;
  if (why < HW_NATIVE_REFUSAL_CODES) ++hr_count.reason[why];
  if (kind == HW_KIND_IO_READ) ++hr_count.io_read[io_read_row(address)];
  if (kind == HW_KIND_IO_WRITE) ++hr_count.io_write[io_write_row(address)];
}

void hr_dma_cycle() {
  ++hr_count.dma;
  if (apu.oam_dma) ++hr_count.dma_oam;
}

void hr_interval_end(uint8_t kind) {
  if (kind == HW_KIND_IO_READ)
    ++hr_count.end_io_read;
  else if (kind == HW_KIND_IO_WRITE)
    ++hr_count.end_io_write;
  else
    ++hr_count.end_other;
}

void hr_interval_settled(uint32_t used, bool spent) {
  int b = 0;
  while (b + 1 < HR_LEN_BUCKETS && (used >> (b + 1)) != 0) ++b;
  ++hr_count.len_log2[b];
  if (spent) ++hr_count.end_limit;
}

namespace {

void print_report() {
  hr_context_sync();
  const hr_counts& c = hr_count;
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
  // Sprite DMA never runs inside an interval: its one cause is the $4014 write.
  hr_print(
      "HR_oam_dma native_cycles=0 native_spans=0 full_cycles=%llu full_write_4014=%llu full_refused_write_4014=0\n",
      (unsigned long long)c.dma_oam, (unsigned long long)c.dma_oam);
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
      (unsigned long long)k[1].interval, (unsigned long long)k[2].interval, (unsigned long long)c.end_limit,
      (unsigned long long)c.end_io_read, (unsigned long long)c.end_io_write, 0ull, (unsigned long long)c.end_other);
  hr_print("HR_interval_len_log2");
  for (int b = 0; b < HR_LEN_BUCKETS; ++b) hr_print(" b%u=%llu", unsigned(b), (unsigned long long)c.len_log2[b]);
  hr_print("\n");
  // Columns are the picture unit's refusals; a row's own picture reason lands in its column.
  hr_print(
      "HR_reason_x_ppu (rows: primary reason; cols: ppu blank general unknown idle_end mmc3_a12 line_249 "
      "limit_nonzero)\n");
  for (int r = 0; r < HW_NATIVE_REFUSAL_CODES; ++r) {
    const bool ppu_row = r >= HW_NATIVE_PPU_BLANK && r <= HW_NATIVE_PPU_LIMIT_NONZERO;
    hr_print("HR_x %s %llu", hw_native_refusal_names[r], (unsigned long long)(ppu_row ? c.reason[r] : 0));
    for (int col = HW_NATIVE_PPU_BLANK; col <= HW_NATIVE_PPU_LIMIT_NONZERO; ++col)
      hr_print(" %llu", (unsigned long long)(col == r ? c.reason[r] : 0));
    hr_print("\n");
  }
  hr_ppu_print();
  hr_apu_print();
  hr_wait_print();
  hr_print("HR_fds interval_quiet=0 interval_events=0 deadline0_asserted=0 deadline0_timer=0 deadline0_drive=0\n");
}

}  // namespace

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

void hr_dump() {
  std::fflush(stdout);
  print_report();
  std::fflush(stdout);
  if (g_pchist_path && !hr_pchist_write(g_pchist_path))
    std::fprintf(stderr, "[hr] cannot write the PC histogram to %s\n", g_pchist_path);
}

void hr_clock_reasons(cyc_clock_reasons* out) {
  std::memset(out, 0, sizeof *out);
  hr_context_sync();
  const hr_counts& c = hr_count;
  out->full_clock = c.ctx[0].full + c.ctx[1].full + c.ctx[2].full;
  out->dma = c.dma;
  // The six largest reasons, largest first; ties keep table order.
  bool taken[HW_NATIVE_REFUSAL_CODES] = {};
  for (int n = 0; n < 6; ++n) {
    int best = -1;
    for (int r = 0; r < HW_NATIVE_REFUSAL_CODES; ++r)
      if (!taken[r] && c.reason[r] && (best < 0 || c.reason[r] > c.reason[best])) best = r;
    if (best < 0) break;
    taken[best] = true;
    out->name[n] = hw_native_refusal_names[best];
    out->cycles[n] = c.reason[best];
    out->count = n + 1;
  }
}
