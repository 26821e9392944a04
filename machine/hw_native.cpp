#include "machine/hw_native.h"

#include <cstdio>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"

hw_native_interval_record hw_native_interval;
uint64_t hw_native_interval_cycles;
uint64_t hw_native_interval_spans;
uint8_t native_masked_irq_enabled = 1;
uint8_t hr_refusal;
uint8_t hr_disabled;
uint8_t hr_refusal_cell = HR_PPU_NONE;
uint8_t hr_disabled_cell = HR_PPU_NONE;

const char* const hw_native_refusal_names[HW_NATIVE_REFUSAL_CODES] = {
    "disabled",    "int_pending", "observer",     "tick_not_1",   "board",        "irq_line",          "board_deadline",
    "nmi_edge",    "nmi_input",   "apu_oamdma",   "apu_dmc",      "apu_frameirq", "apu_other",         "ppu_blank",
    "ppu_general", "ppu_unknown", "ppu_idle_end", "ppu_mmc3_a12", "ppu_line_249", "ppu_limit_nonzero", "region",
};

namespace {

constexpr uint32_t kDiskSystemMapper = 20;

inline bool foreign_rts_observer() {
  return cyc_cpu_rts_observer != nullptr && cyc_cpu_rts_observer != cyc_mod_return_observer;
}

inline bool board_declines() { return hw_cart_native_decline() != nullptr; }

// One sound-unit cycle as the clock's tick 0 makes it.
void sound_cycle() {
  if (hw_extra_timing.active) return;
  if (apu_operation_active)
    ++apu_operation_pending;
  else
    apu_cycle();
}

void clear_open() {
  hw_native_interval_record& iv = hw_native_interval;
  iv.budget = 0;
  iv.used = 0;
  iv.fetches = 0;
  iv.gate = nullptr;
}

// The picture unit's column for a refusal: its own reason when it refused, else what it would
// say now. The query is skipped while the native renderer owes a deadline refresh, so that
// counting never moves the renderer's work.
uint8_t ppu_column(uint8_t code) {
  if (code >= HW_NATIVE_PPU_BLANK && code <= HW_NATIVE_PPU_LIMIT_NONZERO) return uint8_t(code - HW_NATIVE_PPU_BLANK);
  if (ppu_native_on && ppu_native_deadline == 0) return HR_PPU_NONE;
  const int r = hr_ppu_reason();
  return r >= 0 && r < HR_PPU_NONE ? uint8_t(r) : uint8_t(HR_PPU_NONE);
}

// Points the profile's row at the reason that applies now.
inline void row_update() { hr_row = hr_raw.cycle[hw_native_interval.enabled ? hr_refusal_cell : hr_disabled_cell]; }

void set_refusal(uint8_t code) {
  hr_refusal = code;
  hr_refusal_cell = uint8_t(code * HR_PPU_COLS + ppu_column(code));
  row_update();
}

void set_disabled(uint8_t code) {
  hr_disabled = code;
  hr_disabled_cell = uint8_t(code * HR_PPU_COLS + HR_PPU_NONE);
}

// The profile's column for an interval that ends other than at a bus cycle.
inline uint8_t end_column() { return hw_native_interval.budget <= 0 ? HR_END_LIMIT : HR_END_OTHER; }

// Catches the units up by the deferred cycles and writes the last deferred access back
// into the bus latches, as if every cycle had been clocked. `column` says for the profile
// what ended the interval.
void settle(uint8_t column) {
  hw_native_interval_record& iv = hw_native_interval;
  if (iv.used != 0) {
    const uint16_t used = iv.used;
    hw_native_interval_run(used);
    hw.cpu_addr = iv.last_addr;
    cpu_opcode_fetch = uint8_t(iv.last_kind == 3);
    hw.cpu_reading = uint8_t(iv.last_kind != 2);
    hw.data_bus = hw.internal_bus = iv.last_data;
    hw.data_driven = iv.last_driven;
    if (!hw_isolated) {
      hw_native_interval_cycles += used;
      hw_native_interval_spans += 1;
      hr_raw.interval[31 - __builtin_clz(uint32_t(used))][column] += 1;
      hr_raw.fetch_native += iv.fetches;
    }
  }
  clear_open();
}

bool refuse(uint8_t code) {
  hw_native_interval_record& iv = hw_native_interval;
  set_refusal(code);
  iv.budget = 0;
  iv.gate = nullptr;
  iv.last_driven = hw.data_driven;
  return false;
}

// The tests shared by prepare and the limit query, from the clock position on. Returns
// the budget (0 = refused, with *code set) and whether the masked-IRQ mode applies.
uint32_t grantable(uint8_t* code, bool* masked) {
  *masked = false;
  if (hw.tick != 1) return *code = HW_NATIVE_TICK_NOT_1, 0;
  if (hw_isolated || cyc_trace_enabled) return *code = HW_NATIVE_DISABLED, 0;
  if (hw_region_timing.pal) return *code = HW_NATIVE_REGION, 0;
  if (board_declines()) return *code = HW_NATIVE_BOARD, 0;
  if (hw.irq_line) {
    // With I = 1 nothing can be taken from the line; the gate ends the interval at CLI.
    if (native_masked_irq_enabled && cpu.i && hw_cart.mapper != 4 && apu_native_masked_irq_ready())
      *masked = true;
    else
      return *code = HW_NATIVE_IRQ_LINE, 0;
  }
  const uint32_t d = hw_cart_native_deadline();
  if (d == 0) return *code = HW_NATIVE_BOARD_DEADLINE, 0;
  if (cpu.nmi_edge) return *code = HW_NATIVE_NMI_EDGE, 0;
  if (cpu.nmi_level != ppu_nmi_output()) return *code = HW_NATIVE_NMI_INPUT, 0;
  if (!*masked && !apu_native_interval_ready()) return *code = uint8_t(HW_NATIVE_NMI_INPUT + hr_apu_block_reason()), 0;
  const uint32_t m = hw_cart.mapper;
  // MMC1 with two different 4 KiB CHR banks: the picture unit's fetches pick the bank.
  if ((m == 1 || m == 155) && (hw_cart.ctrl & 0x10) && ((hw_cart.chr0 ^ hw_cart.chr1) & 0x1C))
    return *code = HW_NATIVE_BOARD, 0;
  const uint32_t q = ppu_native_interval_limit();
  const uint32_t a = apu_native_interval_limit(q);
  const uint32_t n = a < d ? a : d;
  if (n == 0) {
    *code = q != 0 ? uint8_t(HW_NATIVE_APU_DMC) : uint8_t(HW_NATIVE_PPU_BLANK + hr_ppu_reason());
    return 0;
  }
  return n;
}

// The page table's byte at a ROM address, as the bus decode reads it.
uint8_t paged_byte(uint16_t address, int32_t e) {
  if (e & 0x40000000) return hw.data_bus;
  const int32_t p = e | int32_t(address & 0xFFF);
  if (p < 0) return hw_cart.prg_ram[uint32_t(p) & 0x1FFFFu];
  if (hw_cart.prg_rom == nullptr || uint32_t(p) >= hw_cart.prg_len) return hw.data_bus;
  return hw_cart.prg_rom[p];
}

}  // namespace

void hw_native_begin() {
  // Intervals move the units without full cycles: the interpreter's quiet window is void.
  hw_quiet_forget();
  hw_native_interval_record& iv = hw_native_interval;
  iv.checked_rom = 0;
  iv.ram = hw.ram;
  iv.prg_ram = hw_cart.prg_ram;
  iv.code_watch = hw_code_watch + 0x800;
  iv.window_size = hw_cart.mapper == kDiskSystemMapper ? 0x8000 : 0;
  if (hw_isolated) {
    iv.enabled = 0;
    set_disabled(HW_NATIVE_DISABLED);
  } else if (cyc_trace_enabled) {
    iv.enabled = 0;
    set_disabled(hw_region_timing.pal ? HW_NATIVE_REGION : board_declines() ? HW_NATIVE_BOARD : HW_NATIVE_DISABLED);
  } else if (hw_region_timing.pal) {
    iv.enabled = 0;
    set_disabled(HW_NATIVE_REGION);
  } else {
    const bool declines = board_declines();
    iv.enabled = uint8_t(!declines && !foreign_rts_observer());
    set_disabled(declines ? HW_NATIVE_BOARD : HW_NATIVE_DISABLED);
  }
  row_update();
}

void hw_native_begin_checked_rom() {
  hw_native_begin();
  if (!hw_prg_modified && !hw_prg_data_modified) return;
  hw_native_interval_record& iv = hw_native_interval;
  iv.checked_rom = 1;
  if (hw_isolated || cyc_trace_enabled || hw_region_timing.pal || board_declines() || foreign_rts_observer()) {
    iv.enabled = 0;
    row_update();
    return;
  }
  iv.enabled = 1;
  row_update();
  hw_cart_sync_native_pages();
}

bool hw_native_prepare() {
  settle(end_column());
  hw_native_interval_record& iv = hw_native_interval;
  const bool pending = cpu.nmi_taken || cpu.irq_taken || cpu.reset_pending;
  uint8_t code;
  if (iv.enabled) {
    if (pending) return refuse(HW_NATIVE_INT_PENDING);
    code = HW_NATIVE_OBSERVER;
  } else {
    code = HW_NATIVE_DISABLED;
    if (pending) return refuse(code);
  }
  if (foreign_rts_observer()) return refuse(code);
  bool masked = false;
  const uint32_t n = grantable(&code, &masked);
  if (n == 0) return refuse(code);
  iv.budget = int32_t(n);
  iv.gate = hw.irq_line ? &cpu.i : nullptr;
  iv.last_driven = hw.data_driven;
  return true;
}

uint32_t hw_native_interval_limit() {
  uint8_t code = HW_NATIVE_DISABLED;
  bool masked = false;
  const uint32_t n = grantable(&code, &masked);
  if (n == 0) set_refusal(code);
  return n;
}

void hw_native_flush() { settle(end_column()); }

void hw_native_settle_at(uint8_t kind) {
  // By the site of the access that ended it; only a cycle of no site asks the budget.
  const uint8_t site = uint8_t(kind >> 2);
  uint8_t column = HR_END_CS_OTHER;
  if (site == 6)
    column = HR_END_IO_READ;
  else if (site == 7)
    column = HR_END_IO_WRITE;
  else if (site == 0 && hw_native_interval.budget <= 0)
    column = HR_END_LIMIT;
  settle(column);
}

void hw_native_end() {
  settle(end_column());
  hw_native_interval.enabled = 0;
  row_update();
}

void hw_native_set_masked_irq(uint8_t flag) {
  settle(end_column());
  native_masked_irq_enabled = flag ? 1 : 0;
}

void hw_native_interval_run(uint32_t n) {
  ppu_native_interval_run(n, hw.align);
  if (hw_cart.cycle_clocked) {
    // The board counts CPU cycles: clock it on each one, at the cycle count it would see.
    const uint64_t start = hw.cycles;
    for (uint32_t k = 0; k < n; ++k) {
      hw.cycles += 1;
      hw_cart_cpu_clock();
      sound_cycle();
    }
    hw.cycles = start;
  } else if (hw_cart.disk_system) {
    fds_native_run(n, hw_extra_timing.active ? nullptr : sound_cycle);
  } else if (!hw_extra_timing.active) {
    apu_native_interval_run(n);
  }
  cpu_nmi_input(ppu_nmi_output());
  apu_sample_irq();
  hw.cycles += n;
  hw_dma_stalls = 0;
}

void hw_native_format_decline(char* out, size_t size, uint32_t mapper, const char* why) {
  // A board's reason has no length limit: cut it to the buffer, never write past it.
  if (out == nullptr || size == 0) return;
  std::snprintf(out, size, "mapper %u declines: %s", unsigned(mapper), why ? why : "");
}

const char* hw_native_interval_block_reason() {
  static char text[96];
  if (cyc_trace_enabled) return "trace mode (a traced session or netplay trace)";
  if (hw_region_timing.pal) return "PAL timing";
  if (const char* why = hw_cart_native_decline()) {
    hw_native_format_decline(text, sizeof text, hw_cart.mapper, why);
    return text;
  }
  if (foreign_rts_observer()) return "unwrapped RTS observer";
  return nullptr;
}

uint8_t hw_native_rom_value(uint16_t address, uint8_t compiled) {
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  uint8_t value = compiled;
  if (hw_prg_data_modified) value = paged_byte(address, e);
  return hw_apply_rom_overrides(address, e, value);
}
