#include "host/zp_png.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "util/atomic_file.h"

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

namespace {

// Where the bytes of a picture go: an open stream, or a crash-safe replacement of the target.
using Sink = bool (*)(void* user, const void* bytes, size_t length);

bool file_sink(void* user, const void* bytes, size_t length) {
  return zp_png_file_sink(static_cast<FILE*>(user), bytes, length);
}

bool atomic_sink(void* user, const void* bytes, size_t length) {
  return length == 0 || zeltra_atomic_file_write(static_cast<zeltra_atomic_file*>(user), bytes, length) != 0;
}

bool chunk_to(Sink sink, void* user, const char type[4], const uint8_t* bytes, uint32_t length) {
  uint8_t head[8];
  put_be32(head, length);
  std::memcpy(head + 4, type, 4);
  uint32_t crc = zp_png_crc(0xFFFFFFFFu, head + 4, 4);
  crc = zp_png_crc(crc, bytes, length) ^ 0xFFFFFFFFu;
  uint8_t tail[4];
  put_be32(tail, crc);
  return sink(user, head, 8) && sink(user, bytes, length) && sink(user, tail, 4);
}

// A picture checked and turned into its zlib stream, ready to be written anywhere.
struct Encoded {
  Buffer stream;
  uint32_t stream_size = 0;
  uint8_t ihdr[13] = {};
  // Signature, IHDR, IDAT and IEND with their length, type and CRC fields.
  uint64_t file_size() const { return 8 + (12 + 13) + (12 + uint64_t(stream_size)) + 12; }
};

bool encode(const uint32_t* pixels, int width, int height, int stride, Encoded* out) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
  const uint64_t row_bytes = 3ull * uint64_t(width) + 1;
  const uint64_t raw_size = uint64_t(height) * row_bytes;
  if (raw_size > kMaxStream) return false;
  const uint64_t blocks = (raw_size + kStoredBlock - 1) / kStoredBlock;
  const uint64_t stream_size = raw_size + 5 * blocks + 6;
  if (stream_size > kMaxStream) return false;

  Buffer raw(static_cast<uint8_t*>(std::malloc(size_t(raw_size))));
  Buffer stream(static_cast<uint8_t*>(std::malloc(size_t(stream_size))));
  if (!raw || !stream) return false;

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

  put_be32(out->ihdr, uint32_t(width));
  put_be32(out->ihdr + 4, uint32_t(height));
  out->ihdr[8] = 8;   // bit depth
  out->ihdr[9] = 2;   // colour type: RGB
  out->ihdr[10] = 0;  // compression
  out->ihdr[11] = 0;  // filter
  out->ihdr[12] = 0;  // interlace
  out->stream = std::move(stream);
  out->stream_size = uint32_t(stream_size);
  return true;
}

bool emit(Sink sink, void* user, const Encoded& e) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return sink(user, signature, 8) && chunk_to(sink, user, "IHDR", e.ihdr, 13) &&
         chunk_to(sink, user, "IDAT", e.stream.get(), e.stream_size) && chunk_to(sink, user, "IEND", nullptr, 0);
}

}  // namespace

bool zp_png_chunk(FILE* file, const char type[4], const uint8_t* bytes, uint32_t length) {
  return chunk_to(file_sink, file, type, bytes, length);
}

int zp_png_write_argb_sink(FILE* file, const uint32_t* pixels, int width, int height, int stride) {
  if (!file) return -1;
  Encoded e;
  if (!encode(pixels, width, height, stride, &e)) return -1;
  return emit(file_sink, file, e) ? 0 : -1;
}

// The picture is checked and encoded before the target is touched; a regular file (or a new
// name) is replaced crash-safely, so a failed write leaves the previous picture whole. A device
// or pipe is written as it stands (the output rule of the crash-safe writer).
int zp_png_write_argb(const char* path, const uint32_t* pixels, int width, int height, int stride) {
  if (!path || !*path) return -1;
  Encoded e;
  if (!encode(pixels, width, height, stride, &e)) return -1;
  zeltra_atomic_file* out = zeltra_atomic_file_begin_output(path, e.file_size(), 1);
  if (!out) return -1;
  if (!emit(atomic_sink, out, e)) {
    zeltra_atomic_file_abort(out);
    return -1;
  }
  return zeltra_atomic_file_commit(out) ? 0 : -1;
}
