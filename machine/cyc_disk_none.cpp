// The disk-system provider of a build without the disk system: nothing keeps state, every query
// answers "no disk", and the checks the launcher needs to pass pass.
#include <cstring>

#include "machine/cyc_disk.h"
#include "machine/hw_machine.h"

// Links the machine, the host and the state file against a drive that is always empty: nearly
// every entry point is a constant answer or an empty body. Functions with an output parameter put
// it in a defined state before they return, so a caller that ignores the return value does not
// read leftovers. The exception is fds_native_run at the end, which does real work on the shared
// cycle count and calls back into its caller.
void (*cyc_fds_change_hook)(int kind, int side) = nullptr;

bool cyc_is_fds() { return false; }
int cyc_fds_side_count() { return 0; }
// -1 rather than 0, so the answer cannot be taken for a side numbered 0.
int cyc_fds_side() { return -1; }
int cyc_fds_eject() { return 0; }
int cyc_fds_insert(int) { return 0; }
int cyc_fds_set_side_stream(int, const uint8_t*, uint32_t) { return 0; }
int cyc_fds_side_stream(int, uint32_t* out) {
  if (out) *out = 0;
  return 0;
}
int cyc_fds_side_base(int, uint32_t* out) {
  if (out) *out = 0;
  return 0;
}
uint32_t cyc_fds_disk_writes() { return 0; }
uint32_t cyc_fds_disk_generation() { return 0; }
int cyc_fds_motor_on() { return 0; }
int cyc_fds_writing() { return 0; }
int cyc_fds_hle_loading() { return 0; }
uint32_t cyc_fds_audio_state(uint8_t*, uint32_t) { return 0; }
int cyc_fds_load_media(const uint8_t*, uint64_t) { return 0; }
uint8_t fds_cpu_read(uint16_t) { return 0; }
uint8_t fds_irq() { return 0; }
uint32_t fds_native_deadline() { return 0; }
uint64_t fds_state_hash(uint64_t) { return 0; }
uint32_t fds_audio_read(int16_t*, uint32_t) { return 0; }
uint64_t fds_media_hash(uint64_t) { return 0; }
int fds_drive_eject() { return 0; }
int fds_drive_insert(int) { return 0; }
uint64_t fds_hle_state_hash(uint64_t) { return 0; }
uint64_t fds_media_snapshot_size() { return 0; }
uint64_t fds_media_serialize(uint8_t*, uint64_t) { return 0; }
// False for every input, even a block of the zero length that fds_media_snapshot_size reports.
bool fds_media_deserialize(const uint8_t*, uint64_t, bool) { return false; }
int cyc_fds_bios_expected() { return 0; }
const char* cyc_fds_image_file() { return nullptr; }
int cyc_disk_action_press(cyc_disk_action*, uint64_t) { return 0; }
int cyc_disk_action_frame(cyc_disk_action*, uint64_t) { return 0; }
int cyc_disk_action_choose(cyc_disk_action*, uint64_t, int) { return 0; }

void cyc_fds_hle_configure(const cyc_fds_options*) {}
void fds_power_on() {}
void fds_cpu_write(uint16_t, uint8_t) {}
void fds_cpu_clock() {}
void fds_audio_set_profile(int) {}
void fds_audio_power_on() {}
void fds_audio_write(uint16_t, uint8_t) {}
void fds_audio_clock() {}
void fds_audio_frame_end() {}
void fds_audio_state_dump(FILE*) {}
void fds_state_dump(FILE*) {}
void fds_hle_power_on() {}
void fds_hle_snoop(uint16_t, uint8_t) {}
uint8_t fds_hle_status_read() { return 0; }
void fds_hle_data(uint8_t) {}
void fds_hle_transfer() {}
void fds_hle_rewind() {}
void fds_hle_ready() {}
void fds_hle_host_disk_change() {}
void fds_hle_frame_end() {}
void fds_media_snapshot(uint8_t*) {}
void fds_media_restore(const uint8_t*) {}
void cyc_disk_action_cancel(cyc_disk_action*) {}

double fds_audio_level() { return 0.0; }
const char* fds_native_decline() { return "no_disk_system_provider_in_this_build"; }

void* fds_hle_state_ptr(uint64_t* size) {
  // One byte because C++ has no zero-length arrays; static, so the pointer stays valid after the
  // return. With the size given as 0, no byte of it may be used.
  static uint8_t empty[1];
  if (size) *size = 0;
  return empty;
}

void cyc_fds_default_options(cyc_fds_options* options) {
  if (!options) return;
  // Clears the 16 bytes before boot_side, reserved ones included. This relies on boot_side staying
  // the last field: one added after it would be left unset.
  std::memset(options, 0, offsetof(cyc_fds_options, boot_side));
  options->boot_side = -1;
}

void cyc_fds_hle_status(cyc_fds_hle_status_record* status) {
  if (status) std::memset(status, 0, sizeof *status);
}

int cyc_fds_bios_check(const char*, const void*, const void*, cyc_fds_bios_result* result) {
  if (!result) return 1;
  // Clear first, then set the flag, or the memset would wipe it. The CRC stays 0 and the path an
  // empty string.
  std::memset(result, 0, sizeof *result);
  result->found_valid = 1;
  return 1;
}

int cyc_fds_bios_locate(const void*, const void* options, cyc_fds_bios_result* result) {
  // Nothing is searched; the null path is fine because the check ignores it.
  return cyc_fds_bios_check(nullptr, nullptr, options, result);
}

void cyc_disk_action_init(cyc_disk_action* action, const cyc_disk_drive*) {
  if (!action) return;
  std::memset(action, 0, sizeof *action);
  action->value_a = -1;
  action->value_d = -1;
}

int cyc_disk_action_toast(const cyc_disk_action*, uint64_t, cyc_disk_toast* toast) {
  // Action 0 is "none" in the action names.
  if (toast) std::memset(toast, 0, sizeof *toast);
  return 0;
}

void cyc_disk_toast_text(const cyc_disk_action*, const cyc_disk_toast*, char* title, size_t title_size, char* body,
                         size_t body_size) {
  // The size test matters: with a size of 0 even the terminator would land outside the buffer.
  if (title && title_size) title[0] = 0;
  if (body && body_size) body[0] = 0;
}

void cyc_disk_side_name(char* buffer, size_t size, int) {
  if (buffer && size) buffer[0] = 0;
}

// Steps the machine's cycle count from its value + 1 upward, one per call, then puts it back.
void fds_native_run(uint32_t cycles, fds_cycle_fn per_cycle) {
  if (cycles == 0 || per_cycle == nullptr) return;
  // A reference, so the callback sees each step in hw.cycles itself. From 100 with cycles = 3 it
  // sees 101, 102 and 103, and afterwards the count is 100 again.
  uint64_t& count = hw.cycles;
  const uint64_t saved = count;
  for (uint32_t k = 0; k < cycles; ++k) {
    ++count;
    per_cycle();
  }
  // Also discards any change the callback itself made to the count.
  count = saved;
}
