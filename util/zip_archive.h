// ZIP archives from outside (mod packages, artwork downloads): listing from the central directory with
// the refusals that keep extraction inside its folder, and extraction with checksum verification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeltra::mods {

inline constexpr std::size_t kZipMaxEntries = 4096;
inline constexpr std::uint64_t kZipMaxExpandedSize = 268435456;  // 256 MiB, equal allowed
inline constexpr std::size_t kZipMaxNameLength = 512;

struct ZipEntry {
  std::string name;          // backslashes turned into '/', a directory keeps its trailing '/'
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc32 = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t local_header_offset = 0;
  bool directory = false;
};

// Appends the archive's entries to `entries` (pass it empty). On failure the list may hold the
// entries accepted so far and must be discarded; `error` (may be null) gets one message.
bool parse_zip(std::span<const std::uint8_t> archive, std::vector<ZipEntry>& entries, std::string* error);

// Writes the entries listed by parse_zip over the same bytes into `folder`, creating it with its
// parents. The first failure stops the walk; files written before it stay for the caller to remove.
bool extract_zip(std::span<const std::uint8_t> archive, const std::vector<ZipEntry>& entries,
                 const std::filesystem::path& folder, std::string* error);

// One file entry's data, checked against its declared size and CRC-32, without touching the disk.
bool read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, std::vector<std::uint8_t>& data,
                    std::string* error);

// The archive path rule: relative, no drive letter, no reserved characters or device names, no empty,
// "." or ".." components. Used for entry names and for asset names asked of an archive.
bool safe_archive_name(std::string_view name);

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace zeltra::mods
