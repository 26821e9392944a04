// Hook sites: binding of function-entry plugins to declared sites, the due test, firing with
// the code check, the emulated return and the statistics.
#include "run/cyc_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cyc_descriptor.h"
#include "machine/cpu6502.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "util/zeltra_digest.h"

namespace {

// One record per site, at the same index as in s_sites. Memory comes from calloc, so all-zero
// bytes must remain a valid start state for each field.
struct site_record {
  // Registration indexes, not callbacks: the callback and its enabled flag are looked up at each
  // firing.
  int32_t plugin[cyc_hooks_max_plugins];
  int32_t plugin_count;
  int32_t runs_this_frame;
  int32_t handled_this_frame;
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

constexpr uint32_t kMaxCheckedBytes = 16;

// Borrowed from the caller, so the table has to outlive its use here.
const cyc_native_hook_site* s_sites;
uint32_t s_site_count;
site_record* s_records;
// One bit per CPU address, which spares the due test a walk over the sites. $C123 is byte 0x1824,
// bit 3.
uint8_t s_bitmap[65536 / 8];
cyc_hook_stats s_totals;
uint8_t s_validated;
uint8_t s_suspended;

// Has to run after a change to any of the three conditions; it also serves as the listener for
// changes on the plugin side.
void update_armed() {
  cyc_hooks_armed = s_validated && !s_suspended && nes_mod_function_hooks_active() > 0;
  // -1 equals no 16-bit address, so after rearming no site is held back as already passed.
  if (!cyc_hooks_armed) cyc_hook_passed = -1;
}

const char* site_name(const cyc_native_hook_site& site) { return site.id ? site.id : ""; }

// The site's code bytes still hash to the declared CRC-32 (no check for a count of 0).
bool code_intact(const cyc_native_hook_site& site) {
  // Keeps the loop below inside its buffer. A site that declares more bytes counts as mismatched
  // and does not fire.
  if (site.count > kMaxCheckedBytes) return false;
  if (site.count == 0) return true;
  uint8_t bytes[kMaxCheckedBytes];
  for (uint32_t i = 0; i < site.count; ++i)
    if (!cyc_debug_peek(static_cast<uint16_t>(site.address + i), &bytes[i])) return false;
  return crc32_compute(bytes, site.count) == site.crc32;
}

// What an RTS at the site would do: pull the return address and continue after it.
void emulate_return() {
  // S moves first, and both bytes are read relative to the new value. From S = $FB it becomes $FD,
  // with the low byte at $01FC and the high byte at $01FD; a stored $8012 continues at $8013. The
  // 8-bit casts wrap within the stack page.
  cpu.s = static_cast<uint8_t>(cpu.s + 2);
  const uint8_t low = hw.ram[0x100 | static_cast<uint8_t>(cpu.s - 1)];
  const uint8_t high = hw.ram[0x100 | cpu.s];
  cpu.pc = static_cast<uint16_t>((high << 8 | low) + 1);
  if (cyc_cpu_rts_observer) cyc_cpu_rts_observer(&cpu.pc, low, static_cast<uint16_t>(0x100 | cpu.s), &hw);
}

}  // namespace

// Starts over on each call: old bindings and statistics are dropped. A conflict does not stop the
// loop, so one run prints all of them.
bool cyc_hooks_validate_sites(const cyc_native_hook_site* sites, uint32_t count) {
  std::free(s_records);
  s_records = nullptr;
  s_sites = sites;
  s_site_count = sites ? count : 0;
  if (s_site_count) {
    s_records = static_cast<site_record*>(std::calloc(s_site_count, sizeof(site_record)));
    // With no sites left, each registered plugin is then reported as unbound and the result is
    // false.
    if (!s_records) s_site_count = 0;
  }
  std::memset(s_bitmap, 0, sizeof s_bitmap);
  s_totals = {};
  for (uint32_t i = 0; i < s_site_count; ++i)
    s_bitmap[s_sites[i].address >> 3] |= static_cast<uint8_t>(1u << (s_sites[i].address & 7));

  bool result = true;
  const int plugins = nes_mod_function_hook_count();
  for (int j = 0; j < plugins; ++j) {
    const char* id = nullptr;
    uint16_t address = 0;
    if (!nes_mod_function_hook_at(j, &id, &address, nullptr, nullptr)) continue;
    bool bound = false;
    for (uint32_t i = 0; i < s_site_count; ++i) {
      const cyc_native_hook_site& site = s_sites[i];
      // A site with an id is matched by id, and its address must then agree. A site without one is
      // matched by address alone.
      if (site.id) {
        if (!id || std::strcmp(id, site.id) != 0) continue;
        if (address != site.address) {
          std::fprintf(stderr, "[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n",
                       id, address, site.address);
          result = false;
          bound = true;  // the site exists; its address is the fault
          continue;
        }
      } else if (address != site.address) {
        continue;
      }
      bound = true;
      site_record& r = s_records[i];
      if (r.plugin_count >= cyc_hooks_max_plugins) {
        std::fprintf(stderr, "[cyc hooks] more than %d plugins at site %s $%04X\n", cyc_hooks_max_plugins,
                     site_name(site), site.address);
        result = false;
      } else {
        // Plugins are bound in registration order, which is also the order in which they run at
        // the site.
        r.plugin[r.plugin_count++] = j;
      }
    }
    if (!bound) {
      std::fprintf(stderr,
                   "[cyc hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] "
                   "site (game.toml)\n",
                   id ? id : "?", address);
      result = false;
    }
  }
  s_validated = result;
  nes_mod_function_hooks_set_listener(update_armed);
  update_armed();
  return result;
}

bool cyc_hooks_site_at(uint16_t pc) { return (s_bitmap[pc >> 3] >> (pc & 7) & 1) != 0; }

bool cyc_hooks_due(uint16_t pc) {
  // The address in cyc_hook_passed does not fire again, so the routine itself can run after its
  // hook. A pending interrupt or reset goes first.
  return (s_bitmap[pc >> 3] >> (pc & 7) & 1) && int32_t{pc} != cyc_hook_passed && !cpu.nmi_taken && !cpu.irq_taken &&
         !cpu.reset_pending;
}

void cyc_hooks_fire(uint16_t pc) {
  for (uint32_t i = 0; i < s_site_count; ++i) {
    const cyc_native_hook_site& site = s_sites[i];
    site_record& r = s_records[i];
    // The scan goes on past a match, because several sites may share one address.
    if (site.address != pc || r.plugin_count == 0) continue;
    if (!code_intact(site)) {
      ++r.mismatched;
      ++s_totals.mismatched;
      continue;
    }
    for (int k = 0; k < r.plugin_count; ++k) {
      uint32_t enabled = 0;
      nes_mod_function_hook_fn callback = nullptr;
      if (!nes_mod_function_hook_at(r.plugin[k], nullptr, nullptr, &enabled, &callback)) continue;
      if (!enabled || !callback) continue;
      ++r.fired;
      ++s_totals.fired;
      ++r.runs_this_frame;
      // A nonzero result means that the plugin did the routine's work: the routine is left as if
      // by RTS, and later plugins do not run.
      if (callback(pc)) {
        ++r.handled;
        ++s_totals.handled;
        ++r.handled_this_frame;
        emulate_return();
        return;
      }
      // The callback declined but moved the program counter, so the remaining plugins would run at
      // the wrong place.
      if (cpu.pc != pc) return;
    }
  }
}

// Bindings and counts stay as they are, so ending the suspension needs no new validation.
void cyc_hooks_suspend(bool suspended) {
  s_suspended = suspended;
  update_armed();
}

void cyc_hooks_frame_end() {
  for (uint32_t i = 0; i < s_site_count; ++i)
    if (s_records[i].runs_this_frame) {
      // Testing this counter is enough for both, since cyc_hooks_fire() raises it before it can
      // count a handled run.
      s_records[i].runs_this_frame = 0;
      s_records[i].handled_this_frame = 0;
    }
}

void cyc_hooks_stats(int index, cyc_hook_stats* out) {
  if (!out) return;
  if (index < 0) {
    *out = s_totals;
  } else if (static_cast<uint32_t>(index) < s_site_count && s_records) {
    *out = {s_records[index].fired, s_records[index].handled, s_records[index].mismatched};
  } else {
    *out = {};
  }
}
