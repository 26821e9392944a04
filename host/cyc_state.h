// The "CYCSTATE" save state: the whole machine at a frame boundary as one blob of tagged chunks
// behind a header that ties it to this program, this cartridge and this build's record layout.
#pragma once

#include <cstddef>
#include <cstdint>

// The host's own section ("HOST"): save (buffer or null, capacity) -> bytes, with a null buffer
// and capacity 0 the size it needs; load (data, length, apply) -> whether it takes the data
// (apply 0 only checks).
struct cyc_state_host_ops {
  uint64_t (*save)(uint8_t* buffer, uint64_t capacity);
  bool (*load)(const uint8_t* data, uint64_t length, int apply);
};

// Successful loads since start.
extern uint32_t cyc_state_load_count;

// On success the caller owns *data (free with std::free).
bool cyc_state_save(uint8_t** data, size_t* length, char* message, size_t message_size);
// Either the whole state is taken or nothing changes.
bool cyc_state_load(const uint8_t* data, size_t length, char* message, size_t message_size);
bool cyc_state_save_file(const char* path, char* message, size_t message_size);
bool cyc_state_load_file(const char* path, char* message, size_t message_size);
void cyc_state_set_host(const cyc_state_host_ops* ops);
uint32_t layout_signature();

// The largest state this build can write: the machine chunks, a host section of up to 1 MiB and
// every mod section at its 1 MiB limit. A larger file is refused before it is read.
uint64_t cyc_state_max_size();
