// Save states. The chunks hold the machine records byte for byte, so a loaded state is checked
// against the live machine (cartridge geometry and every offset and index the file supplies)
// before anything is copied.
#include "host/cyc_state.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hardware/exp_audio.h"
#include "hardware/fm_opll.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_state_clocks.h"
#include "host/mod_savestate.h"
#include "machine/cpu6502.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"
#include "util/atomic_file.h"
#include "util/zeltra_digest.h"

// Rises once per completed load and stays put when a load is refused, so a change in it tells that
// the machine was replaced.
uint32_t cyc_state_load_count = 0;

namespace {

// The array reference of length 5 admits exactly four characters plus the terminator, checked at
// compile time. The first letter lands in the low byte: "CPU " becomes 0x20555043, which a
// little-endian host writes to the file in reading order.
constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

constexpr uint32_t kCpu = tag("CPU "), kHw = tag("HW  "), kTime = tag("TIME"), kRegn = tag("REGN"), kZapp = tag("ZAPP"),
                   kCart = tag("CART"), kChrr = tag("CHRR"), kPpu = tag("PPU "), kPici = tag("PICI"),
                   kPicl = tag("PICL"), kPicb = tag("PICB"), kPicr = tag("PICR"), kApu = tag("APU "),
                   kAout = tag("AOUT"), kTrac = tag("TRAC"), kFdsm = tag("FDSM"), kFdsh = tag("FDSH"),
                   kHost = tag("HOST"), kMod = tag("MOD "), kMout = tag("MOUT"), kOpll = tag("OPLL"),
                   kEnd = tag("END ");

// Eight bytes of magic plus six 32-bit words: 8 + 6 * 4 = 32. The first chunk starts here.
constexpr size_t kHeader = 32;
constexpr int kMaxChunks = 256;
constexpr uint32_t kModLimit = 1u << 20;
constexpr uint64_t kHostLimit = 1u << 20;

// Null functions mean that no host section exists: save then writes none and load refuses a state
// that carries one.
cyc_state_host_ops s_state_host{nullptr, nullptr};

void say(char* message, size_t size, const char* text) {
  if (message && size) std::snprintf(message, size, "%s", text);
}

uint32_t game_id_checksum() {
  const char* name = cyc_native_program_name;
  if (!name || !*name) return 0;
  return crc32_compute(name, std::strlen(name));
}

uint64_t apu_state_size() {
  uint64_t n = 0;
  apu_state_ptr(&n);
  return n;
}

uint64_t hle_state_size() {
  uint64_t n = 0;
  fds_hle_state_ptr(&n);
  return n;
}

// The output of a save: once failed, every further append does nothing.
struct Out {
  // There is no destructor, so the buffer must be freed by hand on each failing path of
  // cyc_state_save. On success it passes to the caller, who releases it with free.
  uint8_t* data = nullptr;
  size_t length = 0, capacity = 0;
  bool failed = false;

  bool reserve(size_t more) {
    if (failed) return false;
    if (length + more <= capacity) return true;
    // Capacity starts at 1 MiB and doubles until the data fits, so a request for 3 MiB in an empty
    // buffer yields 4 MiB.
    size_t cap = capacity ? capacity : size_t(1) << 20;
    while (cap < length + more) cap *= 2;
    auto* grown = static_cast<uint8_t*>(std::realloc(data, cap));
    // A failed realloc leaves the old block alive and still in data, so the caller's free covers
    // it.
    if (!grown) {
      failed = true;
      return false;
    }
    data = grown;
    capacity = cap;
    return true;
  }
  void put(const void* p, size_t n) {
    if (!reserve(n)) return;
    if (n) std::memcpy(data + length, p, n);
    length += n;
  }
  void u32(uint32_t v) { put(&v, 4); }
  void chunk(uint32_t t, const void* p, size_t n) {
    // Room for the 8 header bytes and the payload is reserved in one go, so a chunk is either
    // appended whole or not at all.
    if (!reserve(8 + n)) return;
    u32(t);
    u32(uint32_t(n));
    put(p, n);
  }
};

// A view into the caller's file bytes, valid only while that buffer lives. The data pointer has no
// guaranteed alignment, which is why records are read with memcpy.
struct Ref {
  uint32_t tag;
  uint32_t length;
  const uint8_t* data;
};

// The first chunk of a tag, or null.
const Ref* first(const Ref* refs, int count, uint32_t t) {
  // Later duplicates of a tag are ignored here, while mod_chunk lets the last match win.
  for (int i = 0; i < count; ++i)
    if (refs[i].tag == t) return &refs[i];
  return nullptr;
}

// A mod section's chunk: the last one of its kind whose id field equals the id.
const Ref* mod_chunk(const Ref* refs, int count, const char* id, bool presentation) {
  const uint32_t t = presentation ? kMout : kMod;
  const Ref* found = nullptr;
  for (int i = 0; i < count; ++i) {
    // Skipping chunks shorter than the id field keeps the comparison inside the chunk, and lets
    // callers subtract the id size from the length without wrapping.
    if (refs[i].tag != t || refs[i].length < nes_mod_savestate_id_size) continue;
    if (std::strncmp(reinterpret_cast<const char*>(refs[i].data), id, nes_mod_savestate_id_size) == 0) found = &refs[i];
  }
  return found;
}

template <class T>
T read_record(const Ref* r) {
  // The copy takes sizeof(T) bytes unconditionally, so the chunk's length must have been checked
  // before the call.
  T v;
  std::memcpy(&v, r->data, sizeof v);
  return v;
}

// The saved cartridge has the live cartridge's shape, and every offset it supplies lies inside
// the memory it points into.
bool cart_matches(const hw_cart_record& saved) {
  const hw_cart_record& live = hw_cart;
  if (saved.prg_len != live.prg_len || saved.prg_pages != live.prg_pages || saved.chr_len != live.chr_len ||
      saved.chr_pages != live.chr_pages || saved.chr_is_ram != live.chr_is_ram ||
      saved.chr_ram_offset != live.chr_ram_offset || saved.chr_ram_size != live.chr_ram_size ||
      saved.prg_ram_size != live.prg_ram_size || saved.mapper != live.mapper ||
      saved.header.four_screen != live.header.four_screen)
    return false;
  // Each entry maps a window of 0x1000 bytes. A negative entry points into PRG-RAM through its low
  // 17 bits: with a 131072-byte area offset 0x1F000 just fits and 0x1F001 is refused. Other
  // entries are widened to 64 bits before the addition, so the sum cannot wrap past prg_len.
  for (int32_t e : saved.prg_off) {
    if (e & HW_PRG_OPEN_BUS) continue;
    if (e < 0) {
      if ((uint32_t(e) & 0x1FFFF) + 0x1000 > sizeof saved.prg_ram) return false;
    } else if (uint64_t(uint32_t(e)) + 0x1000 > saved.prg_len) {
      return false;
    }
  }
  for (uint32_t off : saved.chr_off)
    if (saved.chr_len ? off >= saved.chr_len : off != 0) return false;
  return true;
}

// Bus, picture and sound fields that serve as indices or clock positions are in range.
bool units_in_range(const hw_record& h, const ppu_record& p, const apu_record& a) {
  // The limits come from the live region, so this is called after cyc_state_load has established
  // that the saved region equals it.
  const bool pal = hw_region_timing.pal != 0;
  if (h.tick > (pal ? 16 : 12) || h.align > 3) return false;
  if (p.scanline > (pal ? 311 : 261) || p.dot > 340) return false;
  // The bounds are those of the units: v and t are 15-bit registers, fine_x has three bits, and
  // oam2_addr may be 32 because it can stand one past the 32-byte secondary OAM.
  if (p.fine_x > 7 || p.emphasis > 7 || p.v > 0x7FFF || p.t > 0x7FFF || p.oam2_addr > 32 || p.oamc_index > 31 ||
      p.nat.pal_phase > 4)
    return false;
  // The pulse sequencers have 8 steps and the triangle 32, so a larger step would index beyond its
  // waveform.
  if (a.pulse[0].step > 7 || a.pulse[1].step > 7 || a.triangle.step > 31) return false;
  return true;
}

void close_native_interval() {
  hw_native_interval_record& iv = hw_native_interval;
  iv.budget = 0;
  iv.used = 0;
  iv.fetches = 0;
  iv.gate = nullptr;
}

}  // namespace

// Fingerprint of the binary layout, an FNV-1a hash over twelve 64-bit values taken low byte first.
// If a record's size changes, the signature changes and older files are refused. The order of the
// values counts as well, so reordering the list invalidates existing states.
uint32_t layout_signature() {
  uint64_t apu_size = apu_state_size();
  const uint64_t values[12] = {sizeof(cpu_record),
                               sizeof(hw_record),
                               sizeof(hw_cart_record),
                               sizeof(ppu_record),
                               apu_size,
                               hle_state_size(),
                               6,
                               cyc_native_ram_view_count,
                               apu_output_save(nullptr, 0),
                               0x505055484C450001ull,
                               0x4E41544956450001ull,
                               sizeof(hw_ppu_raster_record)};
  uint32_t h = 0x811C9DC5u;
  for (uint64_t v : values)
    for (int i = 0; i < 8; ++i) h = (h ^ uint8_t(v >> (8 * i))) * 0x01000193u;
  return h;
}

// cyc_state_load_file compares the file size with this before allocating. The 16 chunk headers run
// from CPU to OPLL; 8 + 8 + 24 are the TIME, REGN and ZAPP payloads, and 12 is TRAC. Host and mod
// sections are counted at their full 1 MiB limits, for as many mods as there can be hooks.
uint64_t cyc_state_max_size() {
  const uint64_t machine = kHeader + 8 * 16 + sizeof(cpu_record) + sizeof(hw_record) + 8 + 8 + 24 +
                           sizeof(hw_cart_record) + hw_cart.chr_ram_size + sizeof(ppu_record) + sizeof hw_frame_index +
                           sizeof hw_frame_lines + sizeof hw_frame_bg + sizeof(hw_ppu_raster_record) +
                           apu_state_size() + apu_output_save(nullptr, 0) + 12 + 8 + uint64_t(OPLL_OBJECT_SIZE);
  return machine + 8 + kHostLimit + uint64_t(nes_mod_savestate_capacity) * (8 + 64 + kModLimit);
}

void cyc_state_set_host(const cyc_state_host_ops* ops) {
  // The pair is copied, so the caller's struct need not outlive the call. Null removes the host
  // section again.
  if (ops)
    s_state_host = *ops;
  else
    s_state_host = cyc_state_host_ops{nullptr, nullptr};
}

bool cyc_state_save(uint8_t** data, size_t* length, char* message, size_t message_size) {
  *data = nullptr;
  *length = 0;
  // Both calls must precede the first chunk: the records below are copied as they stand, and the
  // chunks have to describe one and the same moment.
  hw_native_flush();
  ppu_native_observe();

  const bool pal = hw_region_timing.pal == 1;
  const bool gun = hw_zapper.port != 0;
  // The version follows the optional sections. PAL gives 4 with or without a gun, a gun on a
  // non-PAL machine gives 3, and anything else gives 2. The last word is the ring frame number,
  // which load puts back.
  uint32_t header[6] = {pal ? 4u : gun ? 3u : 2u, cyc_prg_hash(),     cyc_native_cart_hash,
                        layout_signature(),       game_id_checksum(), cyc_ring_frame};
  Out out;
  out.put("CYCSTATE", 8);
  out.put(header, sizeof header);

  out.chunk(kCpu, &cpu, sizeof cpu);
  out.chunk(kHw, &hw, sizeof hw);
  out.chunk(kTime, &hw_extra_timing, sizeof hw_extra_timing);
  if (pal) out.chunk(kRegn, &hw_region_timing, sizeof hw_region_timing);
  if (gun) out.chunk(kZapp, &hw_zapper, sizeof hw_zapper);
  // The record goes through a heap copy so that its two memory pointers can be nulled without
  // touching the live cartridge. Addresses of this process would mean nothing in a file; load
  // fills in the live ones.
  std::unique_ptr<hw_cart_record> cart(new (std::nothrow) hw_cart_record);
  const uint64_t aout_size = apu_output_save(nullptr, 0);
  std::unique_ptr<uint8_t[]> aout(new (std::nothrow) uint8_t[aout_size ? aout_size : 1]);
  if (!cart || !aout) {
    std::free(out.data);
    say(message, message_size, "out of memory");
    return false;
  }
  std::memcpy(cart.get(), &hw_cart, sizeof hw_cart);
  cart->prg_rom = nullptr;
  cart->chr_mem = nullptr;
  out.chunk(kCart, cart.get(), sizeof *cart);
  if (hw_cart.chr_ram_size) out.chunk(kChrr, hw_cart.chr_mem + hw_cart.chr_ram_offset, hw_cart.chr_ram_size);
  out.chunk(kPpu, &ppu, sizeof ppu);
  out.chunk(kPici, hw_frame_index, sizeof hw_frame_index);
  out.chunk(kPicl, hw_frame_lines, sizeof hw_frame_lines);
  out.chunk(kPicb, hw_frame_bg, sizeof hw_frame_bg);
  out.chunk(kPicr, &hw_ppu_raster, sizeof hw_ppu_raster);
  uint64_t apu_size = 0;
  void* apu_state = apu_state_ptr(&apu_size);
  out.chunk(kApu, apu_state, size_t(apu_size));
  apu_output_save(aout.get(), aout_size);
  out.chunk(kAout, aout.get(), size_t(aout_size));
  // Packed by hand as 8 bytes of hash and 4 bytes of cycle, so no struct padding enters the file.
  // Load checks for exactly 12 bytes.
  uint8_t trac[12];
  std::memcpy(trac, &cyc_trace_hash, 8);
  std::memcpy(trac + 8, &cyc_trace_cycle, 4);
  out.chunk(kTrac, trac, sizeof trac);
  // The VRC7's FM core, so a load resumes its operators where they were.
  if (const int n = hw_cart_sound_snapshot_size()) {
    std::unique_ptr<uint8_t[]> core(new (std::nothrow) uint8_t[size_t(n)]);
    if (!core) {
      std::free(out.data);
      say(message, message_size, "out of memory");
      return false;
    }
    hw_cart_sound_snapshot(core.get());
    out.chunk(kOpll, core.get(), size_t(n));
  }

  if (s_state_host.save) {
    // The host is asked twice, first for the size and then for the bytes. A size above 1 MiB
    // leaves host null, and a second answer that differs from the first also fails the save, since
    // the section could be incomplete.
    const uint64_t n = s_state_host.save(nullptr, 0);
    std::unique_ptr<uint8_t[]> host(n <= kHostLimit ? new (std::nothrow) uint8_t[n ? n : 1] : nullptr);
    if (!host || s_state_host.save(host.get(), n) != n) {
      std::free(out.data);
      say(message, message_size, "host section failed");
      return false;
    }
    out.chunk(kHost, host.get(), size_t(n));
  }

  const int sections = nes_mod_savestate_hook_count();
  if (sections > 0) {
    // One buffer serves each mod in turn: the fixed-size id field, followed by up to 1 MiB of
    // payload.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[nes_mod_savestate_id_size + kModLimit]);
    if (!scratch) {
      std::free(out.data);
      say(message, message_size, "out of memory");
      return false;
    }
    for (int i = 0; i < sections; ++i) {
      const char* id = nes_mod_savestate_hook_id_at(i);
      nes_mod_savestate_save_fn save = nes_mod_savestate_hook_get_at(i);
      if (!id || !save) continue;
      // Clearing the id field removes the previous mod's name, so a shorter id leaves no stray
      // bytes in the file. An overlong id is cut to fit with its terminator.
      std::memset(scratch.get(), 0, nes_mod_savestate_id_size);
      std::snprintf(reinterpret_cast<char*>(scratch.get()), nes_mod_savestate_id_size, "%s", id);
      const uint32_t n = uint32_t(save(scratch.get() + nes_mod_savestate_id_size, kModLimit));
      // A result above the limit means the mod's state did not fit. The whole save is dropped,
      // because a file lacking one mod's state would look complete.
      if (n > kModLimit) {
        std::free(out.data);
        char text[160];
        std::snprintf(text, sizeof text, "mod state '%s' does not fit; nothing saved", id);
        say(message, message_size, text);
        return false;
      }
      out.chunk(nes_mod_savestate_hook_presentation_at(i) ? kMout : kMod, scratch.get(), nes_mod_savestate_id_size + n);
    }
  }
  out.chunk(kEnd, nullptr, 0);
  // Appends do not report errors one by one; a failure sticks in the flag and is picked up here,
  // before the buffer is handed out.
  if (out.failed) {
    std::free(out.data);
    say(message, message_size, "out of memory");
    return false;
  }
  *data = out.data;
  *length = out.length;
  return true;
}

// Works in two phases. Everything up to the restore step only checks, with private copies of the
// records it must inspect, and each refusal returns from there. The restore step then overwrites
// the machine and has no failing return, so a new check belongs before it.
bool cyc_state_load(const uint8_t* data, size_t length, char* message, size_t message_size) {
  std::unique_ptr<Ref[]> refs(new (std::nothrow) Ref[kMaxChunks]);
  if (!refs) return say(message, message_size, "out of memory"), false;
  // The length test also guards the chunk walk, which starts at offset 32 and subtracts that
  // offset from length.
  if (!data || length < kHeader || std::memcmp(data, "CYCSTATE", 8) != 0)
    return say(message, message_size, "not a save state"), false;
  uint32_t header[6];
  std::memcpy(header, data + 8, sizeof header);
  const uint32_t version = header[0];
  if (version < 1 || version > 4) return say(message, message_size, "save state of another version"), false;
  if (header[1] != cyc_prg_hash() || header[2] != cyc_native_cart_hash || header[4] != game_id_checksum())
    return say(message, message_size, "save state of another program"), false;
  if (header[3] != layout_signature()) return say(message, message_size, "save state of another build"), false;

  // The chunk walk.
  int count = 0;
  size_t at = kHeader;
  bool ended = false;
  // `at` never passes length, so the unsigned difference cannot wrap. Fewer than 8 remaining bytes
  // cannot hold a chunk header and end the walk.
  while (length - at >= 8) {
    uint32_t t, n;
    std::memcpy(&t, data + at, 4);
    std::memcpy(&n, data + at + 4, 4);
    // The payload is compared with the space left instead of adding n to the offset, which a huge
    // n could overflow. With length 100 and at 32, n may be at most 60. The last of the 256 slots
    // is kept for the end chunk, so a file with too many chunks is reported as truncated too.
    if (n > length - at - 8 || (count == kMaxChunks - 1 && t != kEnd)) break;
    refs[count++] = Ref{t, n, data + at + 8};
    at += 8 + size_t(n);
    if (t == kEnd) {
      ended = true;
      break;
    }
  }
  if (!ended) return say(message, message_size, "truncated save state"), false;
  if (at != length) return say(message, message_size, "trailing bytes after the save state"), false;
  const int body = count - 1;  // chunks before "END "
  const Ref* R = refs.get();

  // Machine sections.
  const uint64_t apu_size = apu_state_size();
  // Chunks are looked up by tag, so their order in the file does not matter and an unknown tag is
  // passed over.
  const Ref *c_cpu = first(R, body, kCpu), *c_hw = first(R, body, kHw), *c_cart = first(R, body, kCart),
            *c_ppu = first(R, body, kPpu), *c_pici = first(R, body, kPici), *c_picl = first(R, body, kPicl),
            *c_picb = first(R, body, kPicb), *c_apu = first(R, body, kApu), *c_trac = first(R, body, kTrac),
            *c_aout = first(R, body, kAout), *c_chrr = first(R, body, kChrr), *c_picr = first(R, body, kPicr),
            *c_opll = first(R, body, kOpll);
  auto sized = [](const Ref* r, uint64_t n) { return r && r->length == n; };
  const char* mismatch = "save state sections do not match this machine";
  // Each length must equal the live record's size, because the restore copies fixed sizes. CHRR
  // must be present exactly when the cartridge has CHR-RAM. Passing false to apu_output_load asks
  // for a check without applying the data; the same call with true follows in the restore.
  if (body < 1 || !sized(c_cpu, sizeof(cpu_record)) || !sized(c_hw, sizeof(hw_record)) ||
      !sized(c_cart, sizeof(hw_cart_record)) || !sized(c_ppu, sizeof(ppu_record)) ||
      !sized(c_pici, sizeof hw_frame_index) || !sized(c_picl, sizeof hw_frame_lines) ||
      !sized(c_picb, sizeof hw_frame_bg) || !sized(c_apu, apu_size) || !sized(c_trac, 12) || !c_aout ||
      !apu_output_load(c_aout->data, c_aout->length, false) ||
      (hw_cart.chr_ram_size ? !sized(c_chrr, hw_cart.chr_ram_size) : c_chrr != nullptr) ||
      !sized(c_picr, sizeof(hw_ppu_raster_record)))
    return say(message, message_size, mismatch), false;
  std::unique_ptr<hw_cart_record> saved_cart(new (std::nothrow) hw_cart_record);
  if (!saved_cart) return say(message, message_size, "out of memory"), false;
  std::memcpy(saved_cart.get(), c_cart->data, sizeof *saved_cart);
  if (!cart_matches(*saved_cart)) return say(message, message_size, mismatch), false;

  // Extra scanlines.
  const Ref* c_time = first(R, body, kTime);
  // Version 1 has no TIME chunk and keeps this zeroed record, so loading it switches extra
  // scanlines off.
  hw_extra_timing_record timing{};
  if (version == 1) {
    if (c_time) return say(message, message_size, "invalid CPU budget enhancement state"), false;
  } else {
    if (!sized(c_time, 8)) return say(message, message_size, "invalid CPU budget enhancement state"), false;
    timing = read_record<hw_extra_timing_record>(c_time);
    if (timing.scanlines > 262 || timing.line > 262 || timing.active > 1 ||
        (timing.scanlines && !cyc_extra_scanlines_supported()) || ((timing.line != 0) != (timing.active == 1)) ||
        timing.reserved[0] || timing.reserved[1] || timing.reserved[2])
      return say(message, message_size, "invalid CPU budget enhancement state"), false;
  }

  // Light gun.
  const Ref* c_zapp = first(R, body, kZapp);
  // Without a ZAPP chunk the zeroed record, with port 0, is what gets restored, so a gun connected
  // before the load is gone afterwards.
  hw_zapper_record zapper{};
  {
    const char* bad = "invalid Zapper state";
    // Version 3 requires the chunk, versions 1 and 2 forbid it, and version 4 may have it or not.
    if ((version == 3 && !c_zapp) || (version <= 2 && c_zapp)) return say(message, message_size, bad), false;
    if (c_zapp) {
      if (c_zapp->length != sizeof(hw_zapper_record)) return say(message, message_size, bad), false;
      zapper = read_record<hw_zapper_record>(c_zapp);
      // The aim is either off screen, with both coordinates 0xFFFF, or inside the 256 by 240
      // picture. One coordinate off and the other on is refused.
      const bool off = uint16_t(zapper.x) == 0xFFFF && uint16_t(zapper.y) == 0xFFFF;
      const bool on = zapper.x >= 0 && zapper.x <= 255 && zapper.y >= 0 && zapper.y <= 239;
      // light_until may lie at most 6820 ahead of time_stamp: with a stamp of 1000, 7820 passes
      // and 7821 does not. The difference is taken only after the comparison shows it to be
      // positive.
      if ((zapper.port != 1 && zapper.port != 2) || zapper.trigger > 1 || !(off || on) || zapper.reserved[0] ||
          zapper.reserved[1] ||
          (zapper.light_until > zapper.time_stamp && zapper.light_until - zapper.time_stamp > 6820))
        return say(message, message_size, bad), false;
    }
  }

  // Region and clock phase.
  const Ref* c_regn = first(R, body, kRegn);
  hw_region_timing_record region{};
  const hw_record saved_hw = read_record<hw_record>(c_hw);
  {
    const char* bad = "save state has incompatible region or invalid clock phase";
    if (version == 4 ? !sized(c_regn, 8) : c_regn != nullptr) return say(message, message_size, bad), false;
    if (c_regn) region = read_record<hw_region_timing_record>(c_regn);
    // Without a REGN chunk region.pal is 0, so a PAL machine refuses versions 1 to 3 here. The
    // phase may reach 4 on PAL and must be 0 otherwise.
    bool ok = region.pal == hw_region_timing.pal && region.phase <= (region.pal == 1 ? 4 : 0);
    for (uint8_t b : region.reserved) ok = ok && b == 0;
    if (version == 4) {
      uint16_t scanline, dot;
      // The two fields are copied out by offset, because the chunk may be unaligned and must not
      // be read through a ppu_record pointer.
      std::memcpy(&scanline, c_ppu->data + offsetof(ppu_record, scanline), 2);
      std::memcpy(&dot, c_ppu->data + offsetof(ppu_record, dot), 2);
      ok = ok && region.pal == 1 && saved_hw.tick <= 16 && saved_hw.align <= 3 && scanline <= 311 && dot <= 340;
    }
    if (!ok) return say(message, message_size, bad), false;
  }
  {
    std::unique_ptr<ppu_record> p(new (std::nothrow) ppu_record);
    if (!p) return say(message, message_size, "out of memory"), false;
    std::memcpy(p.get(), c_ppu->data, sizeof *p);
    apu_record a{};
    // The smaller of the two sizes is copied, so neither the chunk nor the local record is
    // overrun; whatever is not filled stays zero.
    std::memcpy(&a, c_apu->data, sizeof a < apu_size ? sizeof a : size_t(apu_size));
    if (!units_in_range(saved_hw, *p, a)) return say(message, message_size, mismatch), false;
    // The FM core: states from before it travelled have none and re-prime it.
    if (c_opll && (!hw_cart_sound_snapshot_size() || c_opll->length != uint32_t(hw_cart_sound_snapshot_size())))
      return say(message, message_size, mismatch), false;
    // Every clock and time stamp against the cycle count and each other.
    std::unique_ptr<hw_ppu_raster_record> raster(new (std::nothrow) hw_ppu_raster_record);
    if (!raster) return say(message, message_size, "out of memory"), false;
    std::memcpy(raster.get(), c_picr->data, sizeof *raster);
    // The view borrows the local copies and the chunk bytes for this one call. A null zapper or a
    // null FM pointer tells the checker that the section is absent.
    const cyc_state_clock_view view{
        &saved_hw, &region,      &timing, c_zapp ? &zapper : nullptr,      saved_cart.get(),
        p.get(),   raster.get(), &a,      c_opll ? c_opll->data : nullptr, c_opll ? c_opll->length : 0u};
    // A null result accepts the clocks; otherwise the returned text names the offending chunk for
    // the message.
    if (const char* chunk = cyc_state_clocks_refusal(view)) {
      char text[96];
      std::snprintf(text, sizeof text, "save state's \"%s\" chunk holds a clock that no run reaches", chunk);
      return say(message, message_size, text), false;
    }
  }

  // Disk system.
  const Ref *c_fdsm = first(R, body, kFdsm), *c_fdsh = first(R, body, kFdsh);
  if (cyc_is_fds()) {
    if (!c_fdsm || !sized(c_fdsh, hle_state_size()) || !fds_media_deserialize(c_fdsm->data, c_fdsm->length, false))
      return say(message, message_size, "save state of another disk image or FDS options"), false;
  } else if (c_fdsm || c_fdsh) {
    return say(message, message_size, "save state of a disk program"), false;
  }

  // Host section.
  const Ref* c_host = first(R, body, kHost);
  // A host with a loader must find its chunk, and one without must find none. The last argument 0
  // is used for this check and 1 for the final call that applies the section.
  if (s_state_host.load ? !c_host || !s_state_host.load(c_host->data, c_host->length, 0) : c_host != nullptr)
    return say(message, message_size, "save state's host section does not match this host"), false;

  // Mod validators.
  const int sections = nes_mod_savestate_hook_count();
  for (int i = 0; i < sections; ++i) {
    nes_mod_savestate_validate_fn validate = nes_mod_savestate_hook_validate_at(i);
    const char* id = nes_mod_savestate_hook_id_at(i);
    if (!validate || !id) continue;
    const Ref* r = mod_chunk(R, body, id, nes_mod_savestate_hook_presentation_at(i) != 0);
    // A mod without a chunk is asked with null and 0, so it decides for itself whether a missing
    // section is acceptable. The validators finish before any load function runs, so one refusal
    // leaves the other mods untouched as well.
    const int ok =
        r ? validate(r->data + nes_mod_savestate_id_size, r->length - nes_mod_savestate_id_size) : validate(nullptr, 0);
    if (!ok) {
      char text[160];
      std::snprintf(text, sizeof text, "mod state '%s' is incompatible; nothing loaded", id);
      return say(message, message_size, text), false;
    }
  }

  // Restore.
  hr_clock_cut();
  close_native_interval();
  std::memcpy(&cpu, c_cpu->data, sizeof cpu);
  std::memcpy(&hw, c_hw->data, sizeof hw);
  hw_quiet_forget();  // the clock and the units are replaced
  hw_extra_timing = timing;
  hw_zapper = zapper;
  hw_region_timing = region;
  // The live pointers are put into the checked copy before it replaces hw_cart, so pointer values
  // from the file never reach the machine.
  saved_cart->prg_rom = hw_cart.prg_rom;
  saved_cart->chr_mem = hw_cart.chr_mem;
  std::memcpy(&hw_cart, saved_cart.get(), sizeof hw_cart);
  // Offset and size are the live cartridge's own, since cart_matches demanded equality, so the
  // copy stays inside CHR memory.
  if (c_chrr) std::memcpy(hw_cart.chr_mem + hw_cart.chr_ram_offset, c_chrr->data, c_chrr->length);
  std::memcpy(&ppu, c_ppu->data, sizeof ppu);
  std::memcpy(hw_frame_index, c_pici->data, sizeof hw_frame_index);
  std::memcpy(hw_frame_lines, c_picl->data, sizeof hw_frame_lines);
  std::memcpy(hw_frame_bg, c_picb->data, sizeof hw_frame_bg);
  std::memcpy(&hw_ppu_raster, c_picr->data, sizeof hw_ppu_raster);
  std::memcpy(apu_state_ptr(nullptr), c_apu->data, size_t(apu_size));
  apu_output_load(c_aout->data, c_aout->length, true);
  std::memcpy(&cyc_trace_hash, c_trac->data, 8);
  std::memcpy(&cyc_trace_cycle, c_trac->data + 8, 4);
  if (cyc_is_fds()) {
    fds_media_deserialize(c_fdsm->data, c_fdsm->length, true);
    uint64_t n = 0;
    auto* hle = static_cast<uint8_t*>(fds_hle_state_ptr(&n));
    if (n > 6) std::memcpy(hle + 6, c_fdsh->data + 6, size_t(n - 6));
  }
  ppu_state_reloaded();
  hr_clock_resume();
  // The open interval's page pointers follow the loaded banks (the idle-loop wait reads them).
  hw_cart_sync_native_pages();
  if (c_opll)
    hw_cart_sound_restore(c_opll->data);
  else
    hw_cart_sound_reloaded();
  cyc_ramview_revalidate();
  // These run-loop flags are not in the file. They are reset so that a stop or hook hit from
  // before the load is not taken for one in the loaded state.
  hw_frame_end_hit = 0;
  hw_observe_hit = 0;
  hw_frame_done = 0;
  cyc_hook_hit = 0;
  cyc_hook_passed = -1;
  cyc_ring_frame = header[5];
  // The host applies its section after the machine is in place. The result is not looked at, as
  // the same bytes passed the check above.
  if (s_state_host.load) s_state_host.load(c_host->data, c_host->length, 1);
  for (int i = 0; i < sections; ++i) {
    const char* id = nes_mod_savestate_hook_id_at(i);
    nes_mod_savestate_load_fn load = nes_mod_savestate_hook_find_set(id);
    if (!load) continue;
    const Ref* r = mod_chunk(R, body, id, nes_mod_savestate_hook_presentation_at(i) != 0);
    // The load function is also called without a chunk, with null and 0, so the mod learns of the
    // load either way. A refusal at this stage is merely logged, because the machine has already
    // been replaced.
    const int ok =
        r ? load(r->data + nes_mod_savestate_id_size, r->length - nes_mod_savestate_id_size) : load(nullptr, 0);
    if (!ok) std::fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", id);
  }
  ++cyc_state_load_count;
  return true;
}

bool cyc_state_save_file(const char* path, char* message, size_t message_size) {
  uint8_t* data = nullptr;
  size_t length = 0;
  if (!cyc_state_save(&data, &length, message, message_size)) return false;
  // The buffer is freed whether or not the file was stored. When cyc_state_save fails, data is
  // still null and there is nothing to release.
  const int ok = zeltra_atomic_file_store_output(path, data, length, 1);
  std::free(data);
  if (!ok) return say(message, message_size, "cannot write the save state file"), false;
  return true;
}

bool cyc_state_load_file(const char* path, char* message, size_t message_size) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return say(message, message_size, "no save state there"), false;
  // Closes the file on each return below, including the one that hands over to cyc_state_load.
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  // A folder opens for reading here, and seeks to a size no file has.
  struct stat st;
  if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    return say(message, message_size, "cannot read the save state file"), false;
  // Starting at -1 makes a failed seek, a failed ftell and an empty file all end in the same
  // refusal.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0)
    return say(message, message_size, "cannot read the save state file"), false;
  // Tested before the allocation, so an oversized file is not read into memory.
  if (uint64_t(size) > cyc_state_max_size())
    return say(message, message_size, "larger than any save state of this build"), false;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data || std::fread(data.get(), 1, size_t(size), f) != size_t(size))
    return say(message, message_size, "cannot read the save state file"), false;
  return cyc_state_load(data.get(), size_t(size), message, message_size);
}
