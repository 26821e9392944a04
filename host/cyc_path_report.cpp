/*
 * Builds a text report of the execution paths in use and prints it to a stream.
 * cyc_path_report_text gathers settings and counters from the machine modules, adds the recorded
 * fallbacks and then asks the registered providers for a line each. Providers and fallbacks wait
 * in fixed tables until a report is made, but a fallback is also printed at once.
 */
#include "host/cyc_path_report.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"

namespace {

struct Provider {
  std::string name;  // whole, so that a long name registered again is found again
  cyc_path_report_provider callback;
  void* user;
};
Provider g_providers[32];
int g_provider_count = 0;

// Holds the first 16 fallbacks. g_fallback_count goes on counting past that, so a loop over the
// table must also stop at 16.
char g_fallbacks[16][160];
unsigned g_fallback_count = 0;
bool g_printed = false;

char g_report[16384];

// Formats into what is left of the buffer; never past its end, always terminated.
struct Appender {
  char* buf;
  size_t cap;
  size_t len = 0;
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (len + 1 >= cap) return;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf + len, cap - len, format, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what fitted. With 10 bytes left and 25 wanted,
    // len grows by 9 and stays on the terminator; the guard above then drops later calls.
    if (n > 0) len += size_t(n) < cap - len ? size_t(n) : cap - len - 1;
  }
};

double pct(unsigned long long part, unsigned long long whole) {
  // A run with no cycles shows 0 instead of dividing by zero.
  return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

}  // namespace

// A name already present gets the new callback and user but keeps its place in the report, even
// when the table is full. Returns false for a missing name or callback, or for a new name once 32
// are taken.
bool cyc_path_report_register(const char* name, cyc_path_report_provider callback, void* user) {
  if (!name || !*name || !callback) return false;
  for (int i = 0; i < g_provider_count; ++i)
    if (g_providers[i].name == name) {
      g_providers[i].callback = callback;
      g_providers[i].user = user;
      return true;
    }
  if (g_provider_count == 32) return false;
  Provider& p = g_providers[g_provider_count++];
  p.name = name;
  p.callback = callback;
  p.user = user;
  return true;
}

void cyc_path_report_fallback(const char* format, ...) {
  char line[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // The line was cut to 159 characters and its buffer is as large as a table row, so the copy
  // brings the terminator along.
  if (g_fallback_count < 16) std::memcpy(g_fallbacks[g_fallback_count], line, sizeof line);
  ++g_fallback_count;
  std::printf("[path] fallback %s\n", line);
  std::fflush(stdout);
}

// Returns the length without the terminator; text that does not fit is cut. The cycle statistics
// are added only when final is nonzero.
size_t cyc_path_report_text(char* buffer, size_t capacity, int final) {
  if (!buffer || !capacity) return 0;
  buffer[0] = '\0';
  Appender out{buffer, capacity};
  // Null means that native intervals are in use; otherwise the text is shown as the reason for the
  // full clock.
  const char* reason = hw_native_interval_block_reason();
  cyc_native_wait_info wait;
  cyc_native_wait_stats(&wait);
  const char* wait_name = wait.built && wait.active ? "native-wait" : "cpu-loop";
  const char* wait_why = wait.built && !wait.active ? "built, deselected by the session profile" : "engine default";
  out("[path] providers picture=%s (%s) audio=%s (%s) synthesis=%s clock=%s (%s) wait=%s (%s)\n",
      cyc_ppu_implementation(), "engine default", cyc_apu_operation_available() ? "apu-operation" : "apu-cycle",
      "engine default", cyc_audio_synthesis() == 1 ? "band-limited" : "legacy",
      reason ? "full-clock" : "native-intervals", reason ? reason : "engine default", wait_name, wait_why);
  const char* cart = hw_prg_modified        ? (hw_prg_data_modified ? "code-overlay+data-overlay" : "code-overlay")
                     : hw_prg_data_modified ? "data-overlay"
                                            : "stock";
  out("[path] image mapper=%u region=%s cpu=%s cartridge=%s%s%s cheats=%u\n", unsigned(hw_cart.mapper),
      cyc_region() == 1 ? "pal" : "ntsc", cyc_run_native ? "recompiled+interpreter" : "interpreter-only", cart,
      cyc_extra_scanlines() ? " extra-scanlines" : "", "", cyc_mod_rom_read_override_count());
  if (final) {
    const unsigned long long cycles = cyc_cycle_count();
    const unsigned long long interp = cyc_run_interp_rom_cycles + cyc_run_interp_ram_cycles +
                                      cyc_run_interp_prg_ram_cycles + cyc_run_interp_other_cycles;
    out("[path] cpu cycles=%llu recompiled=%.1f%% interpreted=%.1f%% (rom %.2f%% in %llu dispatch misses, ram %.2f%% "
        "in %llu instructions, $6000+ %.2f%%, $2000-$5FFF %.2f%%)\n",
        cycles, pct(cyc_run_native_cycles, cycles), pct(interp, cycles), pct(cyc_run_interp_rom_cycles, cycles),
        (unsigned long long)cyc_run_interp_rom_instructions, pct(cyc_run_interp_ram_cycles, cycles),
        (unsigned long long)cyc_run_interp_ram_instructions, pct(cyc_run_interp_prg_ram_cycles, cycles),
        pct(cyc_run_interp_other_cycles, cycles));
    cyc_clock_reasons clock;
    hr_clock_reasons(&clock);
    out("[path] clock frames=%llu native_interval=%.1f%% full_clock=%.1f%% dma=%.1f%% full-clock reasons:",
        (unsigned long long)hr_frames, pct(hw_native_interval_cycles, cycles), pct(clock.full_clock, cycles),
        pct(clock.dma, cycles));
    if (clock.count <= 0) {
      out(" none\n");
    } else {
      for (int i = 0; i < clock.count && i < 6; ++i) out(" %s=%.1f%%", clock.name[i], pct(clock.cycles[i], cycles));
      out("\n");
    }
    if (wait.built)
      out("[path] wait native=%.1f%% of cycles, %llu loop entries of %llu candidates (%llu declined)%s\n",
          pct(wait.cycles, cycles), wait.entries, wait.candidates, wait.candidates - wait.entries,
          wait.active ? "" : ", deselected");
    else
      out("[path] wait native waits not built: idle loops run as CPU instructions\n");
  }
  if (g_fallback_count) {
    out("[path] fallbacks %u\n", g_fallback_count);
    for (unsigned i = 0; i < g_fallback_count && i < 16; ++i) out("[path] fallback %s\n", g_fallbacks[i]);
  } else {
    out("[path] fallbacks none\n");
  }
  for (int i = 0; i < g_provider_count; ++i) {
    // Starts empty, so a provider that returns true without writing anything adds no line.
    char line[512] = "";
    if (g_providers[i].callback(g_providers[i].user, final, line, sizeof line) && line[0])
      out("[path] %s %s\n", g_providers[i].name.c_str(), line);
  }
  return out.len;
}

void cyc_path_report_print(FILE* stream, const char* tag) {
  if (!tag) tag = "";
  const bool exit_report = !std::strcmp(tag, "exit");
  // The exit report needs an earlier report with another tag, so a run that ended before its first
  // one prints nothing here.
  if (exit_report && !g_printed) return;
  if (!exit_report) g_printed = true;
  // Each call overwrites the shared static buffer.
  cyc_path_report_text(g_report, sizeof g_report, exit_report);
  std::fprintf(stream, "[path] report %s\n%s", tag, g_report);
  std::fflush(stream);
}
