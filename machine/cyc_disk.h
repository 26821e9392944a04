// The disk-system provider of this build: no disk program is ever loaded, no disk exists, the
// drive is empty and every change is refused. The machine, the host and the state file call it
// through these entry points (the machine-side ones are declared in machine/cyc_services.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/cyc_services.h"

// Disk options as the host hands them over.
struct cyc_fds_options {
  int32_t profile;
  int32_t crc_kind;
  int32_t write_at;
  uint8_t crc_check;
  uint8_t write_protect;
  uint8_t reserved[2];
  int32_t boot_side;  // -1: the provider's default
};

struct cyc_fds_hle_status_record {
  uint32_t words[16];
};

struct cyc_fds_bios_result {
  int32_t found_valid;  // 1: the launcher takes the BIOS as found and valid
  uint32_t crc32;
  char path[512];
};

struct cyc_disk_toast {
  int32_t action;  // index into the action names: none, peek, swap, next side, insert
  int32_t side;
  int32_t target;
  uint32_t until_ms;
};

// The drive callbacks the host hands to the disk-action provider.
struct cyc_disk_drive {
  int (*side)();
  int (*side_count)();
  int (*eject)();
  int (*insert)(int side);
  int (*writing)();
  int (*motor_on)();
  const char* (*save_status)();
};

// The disk-action record: 32 words. The host's "HOST" section keeps value_a, value_b, value_c
// and flag as they are.
struct cyc_disk_action {
  int32_t words0[21];
  int32_t value_a;  // word 22, -1 after init
  uint32_t value_b;
  uint32_t value_c;
  int32_t value_d;  // word 25, -1 after init
  uint8_t flag;
  uint8_t reserved[3];
  int32_t words1[6];
};
static_assert(sizeof(cyc_disk_action) == 32 * 4);
static_assert(offsetof(cyc_disk_action, value_a) == 21 * 4);
static_assert(offsetof(cyc_disk_action, value_d) == 24 * 4);

struct cyc_fds_hle_plan {
  uint32_t words[8];
};
struct cyc_fds_hle_request {
  uint32_t words[8];
};

// The slot through which a disk-system provider reports each drive change: kind 'E' for an eject,
// 'I' for an insert of `side`. The provider of this build never calls it.
extern void (*cyc_fds_change_hook)(int kind, int side);

int cyc_fds_side_count();
int cyc_fds_side();
int cyc_fds_eject();
int cyc_fds_insert(int side);
int cyc_fds_set_side_stream(int side, const uint8_t* data, uint32_t size);
int cyc_fds_side_stream(int side, uint32_t* out);
int cyc_fds_side_base(int side, uint32_t* out);
uint32_t cyc_fds_disk_writes();
uint32_t cyc_fds_disk_generation();
int cyc_fds_motor_on();
int cyc_fds_writing();
int cyc_fds_hle_loading();
uint32_t cyc_fds_audio_state(uint8_t* out, uint32_t size);
int cyc_fds_load_media(const uint8_t* data, uint64_t size);
uint32_t fds_audio_read(int16_t* out, uint32_t count);
int fds_drive_eject();
int fds_drive_insert(int side);
uint64_t fds_hle_state_hash(uint64_t seed);
uint64_t fds_media_snapshot_size();
uint64_t fds_media_serialize(uint8_t* out, uint64_t size);
bool fds_media_deserialize(const uint8_t* data, uint64_t size, bool apply);
void fds_media_snapshot(uint8_t* out);
void fds_media_restore(const uint8_t* in);
int cyc_fds_bios_expected();
const char* cyc_fds_image_file();
void cyc_fds_hle_configure(const cyc_fds_options* options);
void fds_power_on();
void fds_cpu_write(uint16_t address, uint8_t value);
void fds_audio_set_profile(int profile);
void fds_audio_power_on();
void fds_audio_write(uint16_t address, uint8_t value);
void fds_audio_clock();
void fds_hle_power_on();
void fds_hle_snoop(uint16_t address, uint8_t value);
uint8_t fds_hle_status_read();
void fds_hle_data(uint8_t value);
void fds_hle_transfer();
void fds_hle_rewind();
void fds_hle_ready();
void fds_hle_host_disk_change();
void* fds_hle_state_ptr(uint64_t* size);
void cyc_fds_default_options(cyc_fds_options* options);
void cyc_fds_hle_status(cyc_fds_hle_status_record* status);
int cyc_fds_bios_check(const char* path, const void* expected, const void* options, cyc_fds_bios_result* result);
int cyc_fds_bios_locate(const void* search, const void* options, cyc_fds_bios_result* result);

void cyc_disk_action_init(cyc_disk_action* action, const cyc_disk_drive* drive);
int cyc_disk_action_press(cyc_disk_action* action, uint64_t milliseconds);
int cyc_disk_action_frame(cyc_disk_action* action, uint64_t milliseconds);
int cyc_disk_action_choose(cyc_disk_action* action, uint64_t milliseconds, int side);
void cyc_disk_action_cancel(cyc_disk_action* action);
int cyc_disk_action_toast(const cyc_disk_action* action, uint64_t milliseconds, cyc_disk_toast* toast);
void cyc_disk_toast_text(const cyc_disk_action* action, const cyc_disk_toast* toast, char* title, size_t title_size,
                         char* body, size_t body_size);
void cyc_disk_side_name(char* buffer, size_t size, int side);
