// Self-contained PNG writer: 8-bit RGB, stored deflate blocks, no compression library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Updates a CRC-32 (reflected 0xEDB88320) without pre- or post-inversion.
uint32_t zp_png_crc(uint32_t crc, const uint8_t* bytes, size_t length);

// Answers whether all bytes were written.
bool zp_png_file_sink(FILE* file, const void* bytes, size_t length);

// Writes one chunk: length, type, data and the CRC over type and data.
bool zp_png_chunk(FILE* file, const char type[4], const uint8_t* bytes, uint32_t length);

// Pixels are 0xAARRGGBB rows with a stride in pixels; alpha is dropped. 0 on success, -1 on failure.
int zp_png_write_argb_sink(FILE* file, const uint32_t* pixels, int width, int height, int stride);
int zp_png_write_argb(const char* path, const uint32_t* pixels, int width, int height, int stride);
