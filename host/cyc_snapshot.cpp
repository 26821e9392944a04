/*
 * Copies the machine's global records into buffers owned by one cyc_snapshot and writes them back.
 * cyc_snapshot_new asks each subsystem for its size with the current cartridge and allocates once;
 * take and restore then reuse those sizes without checking them again. A snapshot therefore
 * belongs to the cartridge that was loaded when it was created, and needs a take before its first
 * restore. Both takes share one routine and differ in how much PRG-RAM they copy, which
 * prg_ram_bytes records so that restore and the RAM accessors handle the same extent.
 */
#include "host/cyc_snapshot.h"

#include <cstdlib>
#include <cstring>

#include "hardware/exp_audio.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_disk.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"

struct cyc_snapshot {
  // The records are held by value, while the byte buffers below are separate allocations that
  // cyc_snapshot_free releases. Each buffer has a matching size field except cart, which is one
  // whole hw_cart_record.
  cpu_record cpu;
  hw_record hw;
  hw_extra_timing_record extra_timing;
  hw_zapper_record zapper;
  hw_region_timing_record region_timing;
  hw_cart_record* cart;
  uint8_t* chr_ram;
  uint8_t* apu_state;
  uint8_t* audio_output;
  uint8_t* disk_image;
  uint8_t* disk_hle;
  uint8_t* exp_sound;
  uint8_t* ramview_validity;
  uint64_t chr_ram_size, apu_state_size, audio_output_size, disk_image_size, disk_hle_size, exp_sound_size,
      ramview_validity_size;
  uint64_t prg_ram_bytes;
  ppu_record ppu;
  hw_ppu_raster_record raster;
  uint64_t ramview_stats[7];
  uint8_t ram_code_dirty, frame_done, observe_hit, frame_end_hit;
  uint32_t dma_stalls;
};

namespace {

// These split the cartridge record into three parts: the bytes before prg_ram, the area itself,
// and the tail that starts at prg_ram_present. A field placed between prg_ram and prg_ram_present
// would be missed by copy_cart.
constexpr size_t kArea = sizeof(hw_cart_record::prg_ram);
constexpr size_t kAreaAt = offsetof(hw_cart_record, prg_ram);
constexpr size_t kTailAt = offsetof(hw_cart_record, prg_ram_present);

// A zero size still allocates one byte, so in cyc_snapshot_new a null pointer means a failed
// allocation and not an absent section.
uint8_t* alloc(uint64_t n) { return static_cast<uint8_t*>(std::calloc(n ? n : 1, 1)); }

// The cartridge record without its PRG-RAM area, plus the first `ram` bytes of the area.
void copy_cart(hw_cart_record* to, const hw_cart_record* from, size_t ram) {
  auto* d = reinterpret_cast<uint8_t*>(to);
  auto* s = reinterpret_cast<const uint8_t*>(from);
  std::memcpy(d, s, kAreaAt);
  // Area bytes from `ram` upwards keep whatever the destination held. After a partial restore the
  // live area above that point is therefore unchanged.
  if (ram) std::memcpy(d + kAreaAt, s + kAreaAt, ram);
  std::memcpy(d + kTailAt, s + kTailAt, sizeof(hw_cart_record) - kTailAt);
}

void take(cyc_snapshot* s, bool isolated) {
  // The flush runs before the first record is read, so whatever state it settles is part of the
  // copy.
  hw_native_flush();
  s->cpu = cpu;
  s->hw = hw;
  s->extra_timing = hw_extra_timing;
  s->zapper = hw_zapper;
  s->region_timing = hw_region_timing;
  s->prg_ram_bytes = kArea;
  const uint16_t board = hw_cart.mapper;
  const bool small_ram_board = board == 0 || board == 1 || board == 4 || board == 66;
  // The shortened copy needs an isolated take, one of four boards and a size that fits the area.
  // Board 4 with 8192 bytes present copies those 8192 and skips the other 122880; with no PRG-RAM
  // present the area is skipped whole. A present RAM of size 0 falls back to the full copy.
  if (isolated && small_ram_board && hw_cart.prg_ram_size <= kArea) {
    if (!hw_cart.prg_ram_present) {
      s->prg_ram_bytes = 0;
      copy_cart(s->cart, &hw_cart, 0);
    } else if (hw_cart.prg_ram_size == 0 || hw_cart.prg_ram_size == kArea) {
      std::memcpy(s->cart, &hw_cart, sizeof hw_cart);
    } else {
      s->prg_ram_bytes = hw_cart.prg_ram_size;
      copy_cart(s->cart, &hw_cart, hw_cart.prg_ram_size);
    }
  } else {
    std::memcpy(s->cart, &hw_cart, sizeof hw_cart);
  }
  // The cartridge record holds just a pointer to CHR memory, so the writable CHR part needs its
  // own copy.
  if (s->chr_ram_size) std::memcpy(s->chr_ram, hw_cart.chr_mem + hw_cart.chr_ram_offset, s->chr_ram_size);
  s->ppu = ppu;
  s->raster = hw_ppu_raster;
  std::memcpy(s->apu_state, apu_state_ptr(nullptr), s->apu_state_size);
  apu_output_save(s->audio_output, s->audio_output_size);
  fds_media_snapshot(s->disk_image);
  if (s->disk_hle_size) std::memcpy(s->disk_hle, fds_hle_state_ptr(nullptr), s->disk_hle_size);
  if (s->exp_sound_size) hw_cart_sound_snapshot(s->exp_sound);
  if (s->ramview_validity_size) cyc_ramview_validity_get(s->ramview_validity);
  static_assert(sizeof s->ramview_stats == 56 && sizeof s->ramview_stats == sizeof cyc_ramview_stats);
  std::memcpy(s->ramview_stats, cyc_ramview_stats, sizeof s->ramview_stats);
  s->ram_code_dirty = cyc_ram_code_dirty;
  s->frame_done = hw_frame_done;
  s->observe_hit = hw_observe_hit;
  s->frame_end_hit = hw_frame_end_hit;
  s->dma_stalls = hw_dma_stalls;
}

}  // namespace

cyc_snapshot* cyc_snapshot_new() {
  auto* s = static_cast<cyc_snapshot*>(std::calloc(1, sizeof(cyc_snapshot)));
  if (!s) return nullptr;
  s->chr_ram_size = hw_cart.chr_ram_size;
  apu_state_ptr(&s->apu_state_size);
  s->audio_output_size = apu_output_save(nullptr, 0);
  s->disk_image_size = fds_media_snapshot_size();
  fds_hle_state_ptr(&s->disk_hle_size);
  const int exp = hw_cart_sound_snapshot_size();
  // A zero or negative size becomes 0, which makes take and restore skip expansion sound.
  s->exp_sound_size = exp > 0 ? uint64_t(exp) : 0;
  s->ramview_validity_size = cyc_ramview_validity_size();
  s->cart = static_cast<hw_cart_record*>(std::calloc(1, sizeof(hw_cart_record)));
  s->chr_ram = alloc(s->chr_ram_size);
  s->apu_state = alloc(s->apu_state_size);
  s->audio_output = alloc(s->audio_output_size);
  s->disk_image = alloc(s->disk_image_size);
  s->disk_hle = alloc(s->disk_hle_size);
  s->exp_sound = alloc(s->exp_sound_size);
  s->ramview_validity = alloc(s->ramview_validity_size);
  // The struct came zeroed from calloc, so cyc_snapshot_free can release a half-built snapshot:
  // the pointers that failed are null and free ignores them.
  if (!s->cart || !s->chr_ram || !s->apu_state || !s->audio_output || !s->disk_image || !s->disk_hle || !s->exp_sound ||
      !s->ramview_validity) {
    cyc_snapshot_free(s);
    return nullptr;
  }
  return s;
}

void cyc_snapshot_free(cyc_snapshot* s) {
  if (!s) return;
  std::free(s->cart);
  std::free(s->chr_ram);
  std::free(s->apu_state);
  std::free(s->audio_output);
  std::free(s->disk_image);
  std::free(s->disk_hle);
  std::free(s->exp_sound);
  std::free(s->ramview_validity);
  std::free(s);
}

void cyc_snapshot_take(cyc_snapshot* s) { take(s, false); }
void cyc_snapshot_take_isolated(cyc_snapshot* s) { take(s, true); }

void cyc_snapshot_restore(cyc_snapshot* s) {
  // The clock is cut before the first record changes and resumed after the last, so the
  // replacement lies wholly between the two calls.
  hr_clock_cut();
  hw_native_interval_record& iv = hw_native_interval;
  // The open native interval was counted against the state being replaced, so its budget, use and
  // gate are cleared instead of being carried over.
  iv.budget = 0;
  iv.used = 0;
  iv.fetches = 0;
  iv.gate = nullptr;
  cpu = s->cpu;
  hw = s->hw;
  hw_extra_timing = s->extra_timing;
  hw_zapper = s->zapper;
  hw_region_timing = s->region_timing;
  if (s->prg_ram_bytes == kArea)
    std::memcpy(&hw_cart, s->cart, sizeof hw_cart);
  else
    copy_cart(&hw_cart, s->cart, size_t(s->prg_ram_bytes));
  // This has to follow the cartridge record, because chr_mem and chr_ram_offset are read from the
  // record just restored.
  if (s->chr_ram_size) std::memcpy(hw_cart.chr_mem + hw_cart.chr_ram_offset, s->chr_ram, s->chr_ram_size);
  // The open interval's page pointers follow the restored banks (the idle-loop wait reads them).
  hw_cart_sync_native_pages();
  ppu = s->ppu;
  hw_ppu_raster = s->raster;
  std::memcpy(apu_state_ptr(nullptr), s->apu_state, s->apu_state_size);
  apu_output_load(s->audio_output, s->audio_output_size, true);
  fds_media_restore(s->disk_image);
  if (s->disk_hle_size) std::memcpy(fds_hle_state_ptr(nullptr), s->disk_hle, s->disk_hle_size);
  if (s->exp_sound_size) hw_cart_sound_restore(s->exp_sound);
  if (s->ramview_validity_size) cyc_ramview_validity_set(s->ramview_validity);
  std::memcpy(cyc_ramview_stats, s->ramview_stats, sizeof s->ramview_stats);
  cyc_ram_code_dirty = s->ram_code_dirty;
  hw_frame_done = s->frame_done;
  hw_observe_hit = s->observe_hit;
  hw_frame_end_hit = s->frame_end_hit;
  hw_dma_stalls = s->dma_stalls;
  ppu_state_reloaded();
  hr_clock_resume();
}

// The pointer leads into the snapshot, not the live machine: writes through it take effect at the
// next restore, and it dies with the snapshot.
uint8_t* cyc_snapshot_cpu_ram(cyc_snapshot* s) { return s->hw.ram; }

uint8_t* cyc_snapshot_cart_ram(cyc_snapshot* s, uint64_t* length) {
  uint64_t n;
  if (s->cart->mapper == 20)
    n = 32768;
  else
    n = s->cart->prg_ram_present ? s->cart->prg_ram_size : 0;
  // The length never exceeds what was captured. Before any take prg_ram_bytes is still 0, so the
  // length is 0 although the returned pointer is not null. Mapper 20 is not a shortened board, so
  // its 32768 bytes survive the clamp after either take.
  if (n > s->prg_ram_bytes) n = s->prg_ram_bytes;
  if (length) *length = n;
  return s->cart->prg_ram;
}

uint64_t cyc_snapshot_prg_ram_bytes(const cyc_snapshot* s) { return s->prg_ram_bytes; }
