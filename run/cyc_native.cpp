#include "run/cyc_native.h"

#include "hardware/hw_mapper.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_services.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

const cyc_native_tables* cyc_native_active;

namespace {

constexpr uint32_t kGuardedPrg = 0x20000;  // the guard covers a 128 KiB program exactly
constexpr uint32_t kBlocks = kGuardedPrg >> 10;

int64_t prg_guard_epoch[kBlocks];
uint8_t prg_guard_valid[kBlocks];
uint64_t prg_guard_load[kBlocks];  // load count + 1 at which the block was checked

inline bool code_bit(const uint8_t* bits, uint32_t p) { return (bits[p >> 3] >> (p & 7)) & 1; }

bool guard_images(const uint8_t** reference, const uint8_t** image) {
  uint64_t ref_len = 0, img_len = 0;
  *reference = hw_prg_guard_reference(&ref_len);
  *image = hw_prg_guard_image(&img_len);
  return *reference && *image && ref_len == kGuardedPrg && img_len == kGuardedPrg;
}

const cyc_native_view* view_at(const cyc_native_tables& t, uint16_t address, uint32_t* offset) {
  const uint32_t bank = hw_prg_bank4(address);
  if (bank >= 32) return nullptr;
  const bool patched = hw_prg_modified || hw_prg_data_modified;
  const cyc_native_view* table =
      patched ? (hr_pc_active ? t.checked_profile_views : t.checked_views) : (hr_pc_active ? t.profile_views : t.views);
  const uint32_t index = bank * 8 + ((address >> 12) & 7);
  const cyc_native_view* entry = &table[index];
  *offset = address & 0xFFFu;
  if (*offset >= 0xFFE) {
    const cyc_native_cross& c = t.cross[index * 2 + (*offset - 0xFFE)];
    if (c.count) {
      if (c.next_page && hw_prg_bank4(uint16_t(address + 0x1000)) != bank + 1) return nullptr;
      if (hw_prg_modified) {
        uint64_t len = 0;
        const uint8_t* image = hw_prg_guard_image(&len);
        if (!image || c.position < 0 || len < uint64_t(c.position) + c.count) return nullptr;
        if (image[c.position] != c.expected[0]) return nullptr;
        if (c.count == 2 && image[c.position + 1] != c.expected[1]) return nullptr;
      }
    }
  }
  return entry->bitmap ? entry : nullptr;
}

bool guarded_chunk_matches(const cyc_native_tables& t, uint32_t bank, uint32_t offset) {
  const uint8_t* reference;
  const uint8_t* image;
  if (!guard_images(&reference, &image)) return false;
  const uint32_t start = bank * 0x1000 + (offset & ~0x3FFu);
  if (start >= kGuardedPrg) return false;
  const uint32_t block = start >> 10;
  if (prg_guard_load[block] == cyc_load_count + 1 && prg_guard_epoch[block] == hw_prg_guard_epoch)
    return prg_guard_valid[block];
  bool equal = true;
  uint32_t end = bank * 0x1000 + 0x1000;
  if (end > kGuardedPrg) end = kGuardedPrg;
  if (end > start + 1026) end = start + 1026;
  for (uint32_t p = start; p < end; ++p)
    if (code_bit(t.code_bytes, p) && image[p] != reference[p]) equal = false;
  const bool valid = equal && cyc_native_block_hash(reference, kGuardedPrg, t.code_bytes, block) == t.guard_hash[block];
  prg_guard_load[block] = cyc_load_count + 1;
  prg_guard_epoch[block] = hw_prg_guard_epoch;
  prg_guard_valid[block] = valid ? 1 : 0;
  return valid;
}

// A ROM-read override that can change a byte which the block at `pc` compiled in: translated
// code would run the compiled byte where the interpreter honours the override, so the block
// stays with the interpreter while such an override is installed. The block is its 1 KiB of
// code plus the two bytes after it (an instruction that straddles its end), as the guard sees it.
bool override_hits_code(const cyc_native_tables& t, uint16_t pc) {
  const uint32_t n = cyc_mod_rom_read_overrides ? cyc_mod_rom_read_override_count() : 0;
  if (n == 0) return false;
  const uint32_t first = pc & ~0x3FFu;
  const uint32_t last = first + 1026 < 0x10000 ? first + 1026 : 0x10000;  // CPU addresses [first, last)
  // The PRG position a CPU address of the block reads now; -1 when it is not program ROM.
  auto position = [](uint32_t address) -> int64_t {
    const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
    if (e < 0 || (e & 0x40000000)) return -1;
    const uint64_t p = uint64_t(uint32_t(e)) + (address & 0xFFFu);
    return p < hw_cart.prg_len ? int64_t(p) : -1;
  };
  for (uint32_t k = 0; k < n; ++k) {
    const cyc_rom_read_override& r = cyc_mod_rom_read_overrides[k];
    if (r.by_prg) {
      // It fires only while the byte read equals its expected value.
      if (r.prg_pos >= kGuardedPrg || r.prg_pos >= hw_cart.prg_len || !code_bit(t.code_bytes, r.prg_pos)) continue;
      if (hw_cart.prg_rom[r.prg_pos] != r.expected) continue;
      for (uint32_t a = first; a < last; a = (a | 0xFFFu) + 1) {
        const int64_t p = position(a);
        const uint32_t span = ((a | 0xFFFu) + 1 < last ? (a | 0xFFFu) + 1 : last) - a;
        if (p >= 0 && r.prg_pos >= uint64_t(p) && r.prg_pos < uint64_t(p) + span) return true;
      }
    } else if (r.address >= first && r.address < last) {
      const int64_t p = position(r.address);
      if (p >= 0 && p < int64_t(kGuardedPrg) && code_bit(t.code_bytes, uint32_t(p))) return true;
    }
  }
  return false;
}

inline bool bitmap_bit(const cyc_native_view* v, uint32_t offset) {
  return (v->bitmap[offset >> 3] >> (offset & 7)) & 1;
}

}  // namespace

uint64_t cyc_native_block_hash(const uint8_t* prg, uint32_t prg_len, const uint8_t* code_bytes, uint32_t block) {
  const uint32_t start = block << 10;
  const uint32_t bank = start >> 12;
  uint32_t end = bank * 0x1000 + 0x1000;
  if (end > prg_len) end = prg_len;
  if (end > kGuardedPrg) end = kGuardedPrg;
  if (end > start + 1026) end = start + 1026;
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint32_t p = start; p < end; ++p)
    if (code_bit(code_bytes, p)) hash = (hash ^ prg[p]) * 0x100000001B3ull;
  return hash;
}

bool cyc_native_prg_guard_available() {
  const uint8_t* reference;
  const uint8_t* image;
  return guard_images(&reference, &image);
}

bool cyc_native_prg_code_byte(uint32_t prg_offset) {
  if (!cyc_native_active || prg_offset >= kGuardedPrg) return false;
  return code_bit(cyc_native_active->code_bytes, prg_offset);
}

namespace {

[[gnu::noinline]] bool native_has_in(const cyc_native_tables& t, uint16_t address) {
  if (!hw_prg_is_rom(address) || !hw_prg_is_stable()) return false;
  uint32_t offset;
  const cyc_native_view* v = view_at(t, address, &offset);
  if (!v) return false;
  if (hw_prg_modified && !guarded_chunk_matches(t, hw_prg_bank4(address), offset)) return false;
  if (!bitmap_bit(v, offset)) return false;
  return !override_hits_code(t, address);
}

}  // namespace

// Weak: the run-equivalence driver and its benchmark replace the pair to run any ROM code the
// way translated code runs it.
__attribute__((weak)) bool cyc_native_has(uint16_t address) {
  // Asked before every interpreted instruction: without translated banks (the generic host)
  // the answer comes before any stack frame is set up.
  const cyc_native_tables* t = cyc_native_active;
  if (!t) return false;
  return native_has_in(*t, address);
}

__attribute__((weak)) void cyc_native_run() {
  const cyc_native_tables* t = cyc_native_active;
  if (!t) return;
  while (!hw_frame_done && !cyc_hook_hit && !cpu.jammed) {
    const uint16_t pc = cpu.pc;
    if (!hw_prg_is_rom(pc) || !hw_prg_is_stable()) return;
    uint32_t offset;
    const cyc_native_view* v = view_at(*t, pc, &offset);
    if (!v || !bitmap_bit(v, offset)) return;
    if (hw_prg_modified && !guarded_chunk_matches(*t, hw_prg_bank4(pc), offset)) return;
    if (override_hits_code(*t, pc)) return;
    const cyc_native_chunk chunk = v->chunks[offset >> 10];
    if (!chunk) return;
    chunk();
  }
}
