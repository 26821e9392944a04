/*
 * Lists a ZIP archive from its central directory and refuses entries that could not be extracted
 * safely by name, type or size. Parsing finds the end record by searching backwards, then walks
 * the directory, and appends an entry only after its name, attributes, uniqueness and running size
 * total have been accepted. The name and UTF-8 checks are also public, so other code can apply the
 * same rules. File data and local headers are not read here.
 */
#include "util/zip_archive.h"
#include "util/zip_bytes.h"

#include <unordered_set>

namespace zeltra::mods {
namespace {

using zip_detail::fail;
using zip_detail::le16;
using zip_detail::le32;

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kMaxCommentLength = 65535;

// Folds ASCII letters only and ignores the locale; bytes of multi-byte UTF-8 characters pass
// unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool reserved_component(std::string_view part) {
  // Only the text before the first dot counts, as Windows treats device names that way:
  // "NUL.tar.gz" is refused, while "console" and "com10" pass.
  std::string stem(part.substr(0, part.find('.')));
  for (char& c : stem) c = ascii_lower(c);
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9')
    return true;
  return false;
}

}  // namespace

bool safe_archive_name(std::string_view name) {
  if (name.empty() || name.size() > kZipMaxNameLength) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
    return false;
  for (char ch : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control character
    // test below, which would refuse non-ASCII names.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
      case '\\':
        return false;
      default:
        break;
    }
  }
  // Drops a single slash, so "docs/" is judged as "docs", while "docs//" still ends in an empty
  // component and is refused.
  if (name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    // Windows strips trailing dots and spaces, so "a." and "a" would name the same file there.
    if (part.back() == ' ' || part.back() == '.') return false;
    if (reserved_component(part)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
      // The smallest code point that needs this many bytes. The pair C0 AF decodes to 0x2F, below
      // 0x80, and is refused as overlong.
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else
      return false;
    // The sequence takes extra + 1 bytes, so having only extra left means it is cut short.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool parse_zip(std::span<const std::uint8_t> archive, std::vector<ZipEntry>& entries, std::string* error) {
  const std::size_t size = archive.size();
  const std::uint8_t* data = archive.data();
  if (size < kEndRecordSize) return fail(error, "not a ZIP archive");

  // The end record sits before a comment of at most 65,535 bytes; the one nearest the end wins.
  const std::size_t last = size - kEndRecordSize;
  // Limits the backward search, and stops at 0 for archives too short to hold the longest comment.
  const std::size_t lowest = last > kMaxCommentLength ? last - kMaxCommentLength : 0;
  std::size_t end = last;
  for (;;) {
    if (le32(data + end) == kEndSignature) break;
    if (end == lowest) return fail(error, "ZIP end record is missing");
    --end;
  }

  const std::uint32_t count = le16(data + end + 10);
  const std::uint64_t dir_size = le32(data + end + 12);
  const std::uint64_t dir_offset = le32(data + end + 16);
  // Both values come from 32-bit fields, so their 64-bit sum cannot wrap before it is compared
  // with the size.
  if (count > kZipMaxEntries || dir_offset + dir_size > size) return fail(error, "ZIP central directory is invalid");
  if (count == 0) return true;

  std::unordered_set<std::string> seen;
  seen.reserve(count);
  std::uint64_t total = 0;
  std::size_t at = static_cast<std::size_t>(dir_offset);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The order matters: once at is known not to exceed size, the subtraction cannot wrap, and the
    // signature is read only when a whole header fits.
    if (at > size || size - at < kCentralHeaderSize || le32(data + at) != kCentralSignature)
      return fail(error, "ZIP entry record is invalid");
    const std::uint8_t* h = data + at;
    const std::uint16_t flags = le16(h + 8);
    const std::uint16_t method = le16(h + 10);
    if (flags & 1) return fail(error, "encrypted ZIP entries are not supported");
    if (method != 0 && method != 8) return fail(error, "ZIP compression method is not supported");
    const std::size_t name_len = le16(h + 28);
    // The name, extra field and comment follow the fixed header; together they also give the
    // distance to the next record.
    const std::size_t tail = name_len + le16(h + 30) + le16(h + 32);
    if (size - at - kCentralHeaderSize < tail) return fail(error, "ZIP entry name is truncated");

    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);
    // Must come before the directory test and the name check: "..\x" turns into "../x" and is
    // refused for its component, and "dir\" is recognised as a directory.
    for (char& c : entry.name) {
      if (c == '\\') c = '/';
    }
    entry.directory = !entry.name.empty() && entry.name.back() == '/';
    const std::string clean = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;

    const std::uint32_t attributes = le32(h + 38);
    // In archives made on Unix the top four bits hold the file type, with 0xA for a symbolic link;
    // 0x400 is the Windows reparse point flag. Either could redirect later writes.
    if (!safe_archive_name(clean) || (attributes >> 28) == 0xA || (attributes & 0x400) != 0)
      return fail(error, "unsafe ZIP path: " + entry.name);
    // Names become file-system paths; only UTF-8 can.
    if (!valid_utf8(entry.name)) return fail(error, "ZIP entry name is not valid UTF-8");

    // "Readme.txt" and "README.TXT" would overwrite each other on a case-insensitive file system.
    // Using the name without its slash also makes a file "docs" clash with a directory "docs/".
    std::string folded = clean;
    for (char& c : folded) c = ascii_lower(c);
    if (!seen.insert(std::move(folded)).second) return fail(error, "duplicate ZIP path: " + clean);

    entry.method = method;
    entry.crc32 = le32(h + 16);
    entry.compressed_size = le32(h + 20);
    entry.uncompressed_size = le32(h + 24);
    entry.local_header_offset = le32(h + 42);
    // Sums the declared sizes in 64 bits; 4096 entries of under 4 GiB each cannot overflow it.
    total += entry.uncompressed_size;
    if (total > kZipMaxExpandedSize) return fail(error, "expanded archive exceeds the size limit");

    entries.push_back(std::move(entry));
    at += kCentralHeaderSize + tail;
  }
  return true;
}

}  // namespace zeltra::mods
