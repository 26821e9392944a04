// IPS, IPS32 and BPS patches applied to a cartridge image. Results are malloc'd buffers the caller
// frees with free(); on failure nothing is written to the out-parameters and nothing stays allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Largest output a patch may produce (the archive expansion limit); a patch asking for more is refused
// rather than allocated. A source larger than this may still be patched within its own length.
#define ROM_PATCH_MAX_OUTPUT ((size_t)268435456)

// 1 "PATCH", 2 "IPS32" (both need more than 4 bytes), 3 "BPS1", 0 otherwise.
int ips_detect_format(const uint8_t* patch, size_t patch_length);

int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length, uint8_t** out,
              size_t* out_length);
int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length, uint8_t** out,
              size_t* out_length);
// Dispatches on the magic; anything unknown is refused.
int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                    uint8_t** out, size_t* out_length);

#ifdef __cplusplus
}
#endif
