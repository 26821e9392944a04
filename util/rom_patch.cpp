#include "util/rom_patch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/zeltra_digest.h"

namespace {

std::uint32_t be(const std::uint8_t* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Growing output of an IPS patch; zero-filled up to its length.
struct IpsOutput {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::size_t limit = 0;

  bool reach(std::uint64_t end) {
    if (end > limit) return false;
    if (end > capacity) {
      std::size_t grown = capacity;
      while (grown < end) grown = grown > limit / 2 ? limit : grown * 2;
      auto* moved = static_cast<std::uint8_t*>(std::realloc(data, grown));
      if (!moved) return false;
      data = moved;
      capacity = grown;
    }
    if (end > length) {
      std::memset(data + length, 0, static_cast<std::size_t>(end) - length);
      length = static_cast<std::size_t>(end);
    }
    return true;
  }
};

// BPS variable-length number: at most 10 bytes, refused on 64-bit overflow.
bool read_number(const std::uint8_t* patch, std::size_t end, std::size_t& at, std::uint64_t& value) {
  std::uint64_t v = 0, shift = 1;
  for (int i = 1;; ++i) {
    if (at >= end) return false;
    const std::uint8_t b = patch[at++];
    std::uint64_t part = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(b & 0x7F), shift, &part) ||
        __builtin_add_overflow(v, part, &v))
      return false;
    if (b & 0x80) break;
    if (i == 10) return false;
    if (__builtin_mul_overflow(shift, std::uint64_t{128}, &shift) || __builtin_add_overflow(v, shift, &v)) return false;
  }
  value = v;
  return true;
}

}  // namespace

extern "C" int ips_detect_format(const uint8_t* patch, size_t patch_length) {
  if (!patch || patch_length < 4) return 0;
  if (patch_length > 4 && std::memcmp(patch, "PATCH", 5) == 0) return 1;
  if (patch_length > 4 && std::memcmp(patch, "IPS32", 5) == 0) return 2;
  if (std::memcmp(patch, "BPS1", 4) == 0) return 3;
  return 0;
}

extern "C" int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                         uint8_t** out, size_t* out_length) {
  if (!out || !out_length || (!source && source_length != 0) || !patch || patch_length < 5) return 0;
  std::size_t width = 0;
  if (std::memcmp(patch, "PATCH", 5) == 0)
    width = 3;
  else if (std::memcmp(patch, "IPS32", 5) == 0)
    width = 4;
  else
    return 0;
  if (patch_length < (width == 3 ? 8u : 9u)) return 0;
  const char* marker = width == 3 ? "EOF" : "EEOF";

  IpsOutput output;
  // An IPS32 offset reaches 4 GiB: cap the output instead of allocating whatever a record names.
  output.limit = source_length > ROM_PATCH_MAX_OUTPUT ? source_length : ROM_PATCH_MAX_OUTPUT;
  output.capacity = source_length != 0 ? source_length : 4096;
  output.data = static_cast<std::uint8_t*>(std::malloc(output.capacity));
  if (!output.data) return 0;
  if (source_length != 0) std::memcpy(output.data, source, source_length);
  output.length = source_length;

  std::size_t at = 5;
  for (;;) {
    if (patch_length - at < width) break;  // a short tail counts as the end
    if (std::memcmp(patch + at, marker, width) == 0) break;
    const std::uint64_t offset = be(patch + at, width);
    at += width;
    bool ok = false;
    if (patch_length - at >= 2) {
      const std::size_t size = be(patch + at, 2);
      at += 2;
      if (size != 0) {
        if (patch_length - at >= size && output.reach(offset + size)) {
          std::memcpy(output.data + offset, patch + at, size);
          at += size;
          ok = true;
        }
      } else if (patch_length - at >= 3) {
        const std::size_t count = be(patch + at, 2);
        const std::uint8_t fill = patch[at + 2];
        at += 3;
        if (output.reach(offset + count)) {
          std::memset(output.data + offset, fill, count);
          ok = true;
        }
      }
    }
    if (!ok) {
      std::free(output.data);
      return 0;
    }
  }
  *out = output.data;
  *out_length = output.length;
  return 1;
}

extern "C" int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                         uint8_t** out, size_t* out_length) {
  if (!out || !out_length || (!source && source_length != 0) || !patch || patch_length <= 18) return 0;
  if (std::memcmp(patch, "BPS1", 4) != 0) return 0;
  const std::size_t footer = patch_length - 12;
  if (zeltraui_crc32_compute(patch, patch_length - 4) != le32(patch + patch_length - 4)) return 0;
  if (zeltraui_crc32_compute(source, source_length) != le32(patch + footer)) return 0;

  std::size_t at = 4;
  std::uint64_t source_size = 0, target_size = 0, metadata_size = 0;
  if (!read_number(patch, footer, at, source_size) || !read_number(patch, footer, at, target_size) ||
      !read_number(patch, footer, at, metadata_size))
    return 0;
  if (source_size != source_length || metadata_size > footer - at) return 0;
  at += static_cast<std::size_t>(metadata_size);
  if (target_size > ROM_PATCH_MAX_OUTPUT) return 0;  // the size comes from the file: never allocate unbounded

  const std::size_t size = static_cast<std::size_t>(target_size);
  auto* target = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
  if (!target) return 0;
  std::size_t written = 0;
  std::uint64_t source_cursor = 0, target_cursor = 0;
  while (written < size) {
    std::uint64_t action = 0;
    if (!read_number(patch, footer, at, action)) break;
    const std::uint64_t length = (action >> 2) + 1;
    if (length > size - written) break;
    const std::size_t n = static_cast<std::size_t>(length);
    const unsigned kind = action & 3;
    if (kind == 0) {
      if (written >= source_length || n > source_length - written) break;
      std::memcpy(target + written, source + written, n);
    } else if (kind == 1) {
      if (n > footer - at) break;
      std::memcpy(target + written, patch + at, n);
      at += n;
    } else {
      std::uint64_t move = 0;
      if (!read_number(patch, footer, at, move)) break;
      std::uint64_t& cursor = kind == 2 ? source_cursor : target_cursor;
      const std::uint64_t delta = move >> 1;
      if (move & 1) {
        if (delta > cursor) break;
        cursor -= delta;
      } else if (__builtin_add_overflow(cursor, delta, &cursor)) {
        break;
      }
      if (kind == 2) {
        if (cursor >= source_length || length > source_length - cursor) break;
        std::memcpy(target + written, source + cursor, n);
      } else {
        if (cursor >= written) break;
        // Byte by byte: the copy may read what it has just written.
        for (std::size_t i = 0; i < n; ++i) target[written + i] = target[cursor + i];
      }
      cursor += length;
    }
    written += n;
  }
  if (written < size || at != footer || zeltraui_crc32_compute(target, size) != le32(patch + footer + 4)) {
    std::free(target);
    return 0;
  }
  *out = target;
  *out_length = size;
  return 1;
}

extern "C" int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                               uint8_t** out, size_t* out_length) {
  if (ips_detect_format(patch, patch_length) == 3)
    return bps_apply(source, source_length, patch, patch_length, out, out_length);
  return ips_apply(source, source_length, patch, patch_length, out, out_length);
}
