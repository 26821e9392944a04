// The memory side of the mod call interface: ROM read overrides, cartridge payloads, CHR and
// nametable uploads, RAM and sound hooks, and the background capture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_mod.h"
#include "host/mod_savestate.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_native.h"

namespace {

constexpr uint32_t kOverrides = 64;
cyc_rom_read_override read_overrides[kOverrides];
uint32_t read_override_count = 0;

// Must follow each change to the table. The published pointer is null while the table is empty.
void overrides_changed() {
  cyc_mod_rom_read_overrides = read_override_count ? read_overrides : nullptr;
  hw_rom_reads_refresh();
}

bool payload_refused() { return hw_cart.mapper == 20 || !hw_cart.prg_rom || !hw_cart.prg_len; }

uint64_t chr_rom_bytes() { return hw_cart.chr_is_ram ? 0 : hw_cart.chr_len; }

// The size must match exactly: 32,768 bytes of PRG and 8,192 of CHR ROM need 40,960, while a
// cartridge with CHR RAM needs the PRG bytes alone. An open isolated scope refuses too.
bool writable_payload(uint64_t size) {
  return !payload_refused() && !cyc_mod_isolated() && size == uint64_t(hw_cart.prg_len) + chr_rom_bytes();
}

// CHR bytes follow the PRG bytes in a payload. With CHR RAM there is nothing to copy.
void apply_chr(const uint8_t* payload) {
  const uint64_t chr = chr_rom_bytes();
  if (!chr) return;
  std::memcpy(hw_cart.chr_mem, payload + hw_cart.prg_len, chr);
  ppu_state_reloaded();
}

// One 9-bit palette index per pixel of a 256 by 240 picture: colour in bits 0-5, emphasis in bits
// 6-8.
uint16_t background_frame[61440];
bool background_valid = false;
bool background_registered = false;

// The layout is "BG01", four pipeline colours below 64, then 61,440 little-endian words of at most
// 511: 8 + 2 * 61,440 = 122,888 bytes.
bool section_ok(const uint8_t* data, uint64_t size) {
  if (size != cyc_background_section_bytes || !data || std::memcmp(data, "BG01", 4) != 0) return false;
  for (int i = 0; i < 4; ++i)
    if (data[4 + i] >= 64) return false;
  for (uint32_t i = 0; i < 61440; ++i) {
    const uint16_t e = uint16_t(data[8 + 2 * i] | data[9 + 2 * i] << 8);
    if (e > 511) return false;
  }
  return true;
}

// These three adapt the section functions to the signatures the save-state registry takes.
int section_save(uint8_t* out, size_t capacity) { return int(cyc_background_section_write(out, capacity)); }
int section_load(const uint8_t* data, size_t size) { return cyc_background_section_read(data, size) ? 1 : 0; }
int section_check(const uint8_t* data, size_t size) { return cyc_background_section_check(data, size) ? 1 : 0; }

}  // namespace

const cyc_rom_read_override* cyc_mod_rom_read_overrides = nullptr;
uint32_t cyc_mod_rom_read_override_count() { return read_override_count; }

int64_t cyc_mod_prg_offset(uint16_t address) {
  if (address < 0x8000 || hw_cart.mapper == 20) return -1;
  // One entry per 4 KB of $8000-$FFFF. $C123 uses entry 4, and if that holds 0x4000 the result is
  // 0x4123. Negative entries and those with bit 30 set give -1.
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  if (e < 0 || (e & (1 << 30))) return -1;
  const uint64_t off = uint64_t(uint32_t(e)) + (address & 0xFFFu);
  return off < hw_cart.prg_len ? int64_t(off) : -1;
}

bool cyc_mod_chr_poke(uint16_t address, uint8_t value) {
  if (address > 0x1FFF || cyc_mod_isolated()) return false;
  hw_cart_record& c = hw_cart;
  // Eight 1 KB slots: $1455 falls in slot 5.
  const int slot = (address >> 10) & 7;
  if (!c.chr_writable[slot] || !c.chr_mem) return false;
  uint64_t off;
  if (c.mapper == 5) {
    off = hw_cart_mmc5_chr_index(address);
  } else {
    // The OR equals an addition only while the slot's offset has its low ten bits clear: 0x2C00
    // with $1455 gives 0x2C55.
    off = c.chr_off[slot] | (address & 0x3FFu);
    if (c.chr_is_ram && c.chr_ram_size) off %= c.chr_ram_size;
  }
  if (off >= c.chr_len) return false;
  c.chr_mem[off] = value;
  ppu_state_reloaded();
  return true;
}

// Refused inside an isolated scope. An empty upload succeeds if the offset is within or just at
// the end of the memory, and leaves the PPU state alone.
bool cyc_mod_ciram_upload(uint32_t offset, const uint8_t* bytes, uint64_t length) {
  if (!bytes || cyc_mod_isolated()) return false;
  uint64_t size = 0;
  uint8_t* ciram = cyc_ppu_ciram(&size);
  // Checked without a sum that could wrap for a huge length.
  if (offset > size || length > size - offset) return false;
  if (!length) return true;
  std::memcpy(ciram + offset, bytes, length);
  ppu_state_reloaded();
  return true;
}

// Setting the same address again replaces its value without using another entry. A full table
// refuses new addresses.
bool cyc_mod_set_rom_read_override(uint16_t address, uint8_t value) {
  if (address < 0x8000) return false;
  for (uint32_t i = 0; i < read_override_count; ++i)
    if (!read_overrides[i].by_prg && read_overrides[i].address == address) {
      read_overrides[i].value = value;
      overrides_changed();
      return true;
    }
  if (read_override_count == kOverrides) return false;
  cyc_rom_read_override& r = read_overrides[read_override_count++];
  // Clearing leaves by_prg at 0, which marks the entry as matched by CPU address.
  std::memset(&r, 0, sizeof r);
  r.address = address;
  r.value = value;
  overrides_changed();
  return true;
}

// Keyed by PRG offset instead of CPU address. With a cartridge loaded, the byte there must equal
// compare. Without one, the entry is taken unchecked.
bool cyc_mod_set_prg_read_override(uint32_t offset, uint8_t compare, uint8_t value) {
  if (hw_cart.prg_rom && hw_cart.prg_len) {
    if (offset >= hw_cart.prg_len || hw_cart.prg_rom[offset] != compare) return false;
  }
  for (uint32_t i = 0; i < read_override_count; ++i)
    if (read_overrides[i].by_prg && read_overrides[i].prg_pos == offset) {
      read_overrides[i].expected = compare;
      read_overrides[i].value = value;
      overrides_changed();
      return true;
    }
  if (read_override_count == kOverrides) return false;
  cyc_rom_read_override& r = read_overrides[read_override_count++];
  std::memset(&r, 0, sizeof r);
  r.by_prg = 1;
  r.prg_pos = offset;
  r.expected = compare;
  r.value = value;
  overrides_changed();
  return true;
}

bool cyc_mod_remove_prg_read_override(uint32_t offset) {
  for (uint32_t i = 0; i < read_override_count; ++i)
    if (read_overrides[i].by_prg && read_overrides[i].prg_pos == offset) {
      // Closes the gap and keeps the order: removing entry 1 of 5 moves three entries down.
      std::memmove(&read_overrides[i], &read_overrides[i + 1],
                   (read_override_count - i - 1) * sizeof read_overrides[0]);
      --read_override_count;
      overrides_changed();
      return true;
    }
  return false;
}

void cyc_mod_clear_rom_read_overrides() {
  read_override_count = 0;
  overrides_changed();
}

// Returns the size needed whether or not it copied, so a null buffer serves to ask for it. Zero
// means the cartridge has no payload to offer.
uint64_t cyc_mod_copy_cart_payload(uint8_t* buffer, uint64_t capacity) {
  if (payload_refused()) return 0;
  const uint64_t size = uint64_t(hw_cart.prg_len) + chr_rom_bytes();
  if (buffer && capacity >= size) {
    std::memcpy(buffer, hw_cart.prg_rom, hw_cart.prg_len);
    if (chr_rom_bytes()) std::memcpy(buffer + hw_cart.prg_len, hw_cart.chr_mem, chr_rom_bytes());
  }
  return size;
}

bool cyc_mod_apply_cart_payload(const uint8_t* payload, uint64_t size) {
  if (!payload || !writable_payload(size)) return false;
  // Identical PRG is not rewritten, so a payload that changes CHR alone does not mark the program
  // as modified.
  if (std::memcmp(hw_cart.prg_rom, payload, hw_cart.prg_len) != 0) {
    std::memcpy(hw_cart.prg_rom, payload, hw_cart.prg_len);
    hw_prg_modified = 1;
    hw_prg_guard_write(0);
  }
  apply_chr(payload);
  return true;
}

// Takes PRG changes in data bytes only. One changed byte that cyc_native_prg_code_byte reports as
// code refuses the payload, and as nothing is written until the loop has finished, the cartridge
// is then untouched.
bool cyc_mod_apply_cart_data_payload(const uint8_t* payload, uint64_t size) {
  if (!payload || !writable_payload(size)) return false;
  bool changed = false;
  for (uint32_t i = 0; i < hw_cart.prg_len; ++i) {
    if (payload[i] == hw_cart.prg_rom[i]) continue;
    if (cyc_native_prg_code_byte(i)) return false;
    changed = true;
  }
  if (changed) {
    std::memcpy(hw_cart.prg_rom, payload, hw_cart.prg_len);
    hw_prg_data_modified = 1;
    hw_rom_reads_refresh();
    hw_prg_guard_write(0);
  }
  apply_chr(payload);
  return true;
}

// Applies the payload only if PRG and CHR ROM still hold the expected bytes, so a patch built
// against other contents is refused.
bool cyc_mod_apply_cart_payload_guarded(const uint8_t* expected, const uint8_t* payload, uint64_t size) {
  if (!expected || !payload || !writable_payload(size)) return false;
  if (std::memcmp(hw_cart.prg_rom, expected, hw_cart.prg_len) != 0) return false;
  if (chr_rom_bytes() && std::memcmp(hw_cart.chr_mem, expected + hw_cart.prg_len, chr_rom_bytes()) != 0) return false;
  // The data-only path is tried first. If it refuses because code changed, it has written nothing,
  // and the full path starts from the same contents.
  return cyc_mod_apply_cart_data_payload(payload, size) || cyc_mod_apply_cart_payload(payload, size);
}

uint8_t* cyc_mod_prg_data_rw(uint64_t* size) {
  if (size) *size = 0;
  if (cyc_mod_isolated() || payload_refused()) return nullptr;
  // Marked as modified at once, because later writes through the returned pointer do not pass
  // through this function.
  hw_prg_modified = 1;
  hw_prg_guard_write(1);
  if (size) *size = hw_cart.prg_len;
  return hw_cart.prg_rom;
}

bool cyc_mod_set_apu_write_hook(cyc_apu_write_hook_fn hook) {
  // A hook can be set only inside a scope, and the scope's start and end both clear it. Null is
  // accepted at any time.
  if (hook && !cyc_mod_isolated()) return false;
  cyc_mod_apu_write_hook = hook;
  return true;
}

void cyc_mod_set_apu_audio_mute(uint32_t mask) { apu_set_audio_mute(mask); }

void cyc_mod_set_ram_read_hook(cyc_ram_read_policy_fn hook) {
  cyc_cpu_ram_read_policy = hook;
  // Drops any write policy left by cyc_mod_set_ram_view, which would otherwise stay paired with
  // the wrong reader.
  cyc_cpu_ram_write_policy = nullptr;
}

bool cyc_mod_set_ram_view(cyc_ram_read_policy_fn read, cyc_ram_write_policy_fn write) {
  // Both or neither: two nulls remove the view, a single one is refused.
  if (!read != !write) return false;
  cyc_cpu_ram_read_policy = read;
  cyc_cpu_ram_write_policy = write;
  return true;
}

// Background capture.
uint8_t cyc_background_enabled = 0;
uint8_t cyc_background_pipe[8];

// The state section is registered on first use and stays registered after capture is turned off,
// when it saves no bytes. Each call discards the captured frame, even if capture was already on.
void cyc_render_capture_background(bool on) {
  if (on && !background_registered) {
    if (!nes_mod_register_savestate_hook("cyc.background", section_save, section_load) ||
        !nes_mod_register_savestate_validator("cyc.background", section_check)) {
      std::fputs("[cyc presentation] cannot register background state\n", stderr);
      std::abort();
    }
    background_registered = true;
  }
  cyc_background_enabled = on ? 1 : 0;
  background_valid = false;
  std::memset(cyc_background_pipe, 0, sizeof cyc_background_pipe);
  std::memset(background_frame, 0, sizeof background_frame);
}

void cyc_render_background_output(uint32_t pixel_index, uint8_t emphasis, uint8_t greyscale) {
  if (pixel_index >= 61440) return;
  // For example, colour 0x16 in greyscale becomes 0x10, and emphasis 5 adds 0x140, so 0x150 is
  // stored.
  uint16_t colour = cyc_background_pipe[3] & 0x3F;
  if (greyscale) colour &= 0x30;
  background_frame[pixel_index] = uint16_t(colour | (emphasis & 7) << 6);
  // A frame counts as captured once its last pixel has been output.
  if (pixel_index == 61439) background_valid = true;
}

bool cyc_render_background(uint32_t* out) {
  if (!out || !cyc_background_enabled || !background_valid) return false;
  for (uint32_t i = 0; i < 61440; ++i) out[i] = hw_palette_argb[background_frame[i] & 511];
  return true;
}

// Returns 0 when capture is off, -1 when the buffer is missing or too small, otherwise the section
// size.
int64_t cyc_background_section_write(uint8_t* out, uint64_t capacity) {
  if (!cyc_background_enabled) return 0;
  if (!out || capacity < cyc_background_section_bytes) return -1;
  std::memcpy(out, "BG01", 4);
  std::memcpy(out + 4, cyc_background_pipe, 4);
  for (uint32_t i = 0; i < 61440; ++i) {
    out[8 + 2 * i] = uint8_t(background_frame[i]);
    out[9 + 2 * i] = uint8_t(background_frame[i] >> 8);
  }
  return int64_t(cyc_background_section_bytes);
}

bool cyc_background_section_read(const uint8_t* data, uint64_t size) {
  if (!cyc_background_enabled) return true;
  // An empty section comes from a state saved with capture off, so there is no frame to show.
  if (size == 0) {
    background_valid = false;
    return true;
  }
  // The whole section is checked before anything is copied, so bad data leaves the current frame
  // in place.
  if (!section_ok(data, size)) return false;
  std::memcpy(cyc_background_pipe, data + 4, 4);
  for (uint32_t i = 0; i < 61440; ++i) background_frame[i] = uint16_t(data[8 + 2 * i] | data[9 + 2 * i] << 8);
  background_valid = true;
  return true;
}

// Accepts exactly what cyc_background_section_read would, without changing any state.
bool cyc_background_section_check(const uint8_t* data, uint64_t size) {
  return !cyc_background_enabled || size == 0 || section_ok(data, size);
}
