// CRC-32 (zlib/ZIP), SHA-1 and SHA-256 digests. Plain C entry points so that every
// library of the program can call them; aliases share one implementation.
#ifndef ZELTRA_DIGEST_H
#define ZELTRA_DIGEST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Streaming SHA-256 context, owned by the caller.
typedef struct zmod_sha256_ctx {
  uint32_t state[8];  // hash words H0..H7
  uint64_t total;     // bytes fed so far
  uint64_t buffered;  // bytes waiting in block, 0..63
  uint8_t block[64];  // the incomplete block
} zmod_sha256_ctx;

// CRC-32 of the bytes; 0 for length 0.
uint32_t crc32_compute(const void* data, size_t length);
void crc32_begin(uint32_t* value);
void crc32_update(uint32_t* value, const void* data, size_t length);
uint32_t crc32_end(const uint32_t* value);
uint32_t zeltraui_crc32_compute(const void* data, size_t length);
uint32_t zmod_crc32_compute(const void* data, size_t length);

// SHA-1 into a 20-byte output.
void zeltraui_sha1_compute(const void* data, size_t length, uint8_t out[20]);
void znet_sha1(const void* data, size_t length, uint8_t out[20]);
// 40 lower-case hexadecimal characters and a NUL into a 41-byte output.
void zeltraui_sha1_hex(const uint8_t digest[20], char out[41]);

// SHA-256 into a 32-byte output.
void zmod_sha256_init(zmod_sha256_ctx* ctx);
void zmod_sha256_update(zmod_sha256_ctx* ctx, const void* data, size_t length);
// Pads and writes the digest; the context must be initialised again before reuse.
void zmod_sha256_final(zmod_sha256_ctx* ctx, uint8_t out[32]);
void zmod_sha256_compute(const void* data, size_t length, uint8_t out[32]);
void zeltraui_sha256_compute(const void* data, size_t length, uint8_t out[32]);

#ifdef __cplusplus
}
#endif

#endif
