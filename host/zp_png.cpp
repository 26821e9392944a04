#include "host/zp_png.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint64_t kMaxStream = 0xFFFFFFF9ull;  // largest chunk length a u32 can carry, less the CRC slack
constexpr uint32_t kStoredBlock = 65535;

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

}  // namespace

uint32_t zp_png_crc(uint32_t crc, const uint8_t* bytes, size_t length) {
  // The table is built per call on purpose: the writer keeps no state between pictures.
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool zp_png_file_sink(FILE* file, const void* bytes, size_t length) {
  return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

bool zp_png_chunk(FILE* file, const char type[4], const uint8_t* bytes, uint32_t length) {
  uint8_t head[8];
  put_be32(head, length);
  std::memcpy(head + 4, type, 4);
  uint32_t crc = zp_png_crc(0xFFFFFFFFu, head + 4, 4);
  crc = zp_png_crc(crc, bytes, length) ^ 0xFFFFFFFFu;
  uint8_t tail[4];
  put_be32(tail, crc);
  return zp_png_file_sink(file, head, 8) && zp_png_file_sink(file, bytes, length) && zp_png_file_sink(file, tail, 4);
}

int zp_png_write_argb_sink(FILE* file, const uint32_t* pixels, int width, int height, int stride) {
  if (!file || !pixels || width <= 0 || height <= 0 || stride < width) return -1;
  const uint64_t row_bytes = 3ull * uint64_t(width) + 1;
  const uint64_t raw_size = uint64_t(height) * row_bytes;
  if (raw_size > kMaxStream) return -1;
  const uint64_t blocks = (raw_size + kStoredBlock - 1) / kStoredBlock;
  const uint64_t stream_size = raw_size + 5 * blocks + 6;
  if (stream_size > kMaxStream) return -1;

  Buffer raw(static_cast<uint8_t*>(std::malloc(size_t(raw_size))));
  Buffer stream(static_cast<uint8_t*>(std::malloc(size_t(stream_size))));
  if (!raw || !stream) return -1;

  uint8_t* r = raw.get();
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + size_t(y) * size_t(stride);
    *r++ = 0;  // filter: none
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      *r++ = uint8_t(p >> 16);
      *r++ = uint8_t(p >> 8);
      *r++ = uint8_t(p);
    }
  }

  uint8_t* s = stream.get();
  *s++ = 0x78;
  *s++ = 0x01;
  uint32_t a = 1, b = 0;
  uint64_t done = 0;
  while (done < raw_size) {
    const uint32_t n = uint32_t(raw_size - done < kStoredBlock ? raw_size - done : kStoredBlock);
    const bool last = done + n == raw_size;
    *s++ = last ? 1 : 0;
    *s++ = uint8_t(n);
    *s++ = uint8_t(n >> 8);
    *s++ = uint8_t(~n);
    *s++ = uint8_t(~n >> 8);
    const uint8_t* src = raw.get() + done;
    std::memcpy(s, src, n);
    s += n;
    for (uint32_t i = 0; i < n; ++i) {
      a = (a + src[i]) % 65521;
      b = (b + a) % 65521;
    }
    done += n;
  }
  put_be32(s, (b << 16) | a);

  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t ihdr[13];
  put_be32(ihdr, uint32_t(width));
  put_be32(ihdr + 4, uint32_t(height));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // colour type: RGB
  ihdr[10] = 0;  // compression
  ihdr[11] = 0;  // filter
  ihdr[12] = 0;  // interlace
  if (!zp_png_file_sink(file, signature, 8)) return -1;
  if (!zp_png_chunk(file, "IHDR", ihdr, 13)) return -1;
  if (!zp_png_chunk(file, "IDAT", stream.get(), uint32_t(stream_size))) return -1;
  if (!zp_png_chunk(file, "IEND", nullptr, 0)) return -1;
  return 0;
}

int zp_png_write_argb(const char* path, const uint32_t* pixels, int width, int height, int stride) {
  if (!path) return -1;
  FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  const int rc = zp_png_write_argb_sink(f, pixels, width, height, stride);
  const bool closed = std::fclose(f) == 0;
  return rc == 0 && closed ? 0 : -1;
}
