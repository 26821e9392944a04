/*
 * Turns listed ZIP entries into verified bytes and writes them below a target folder. Each file
 * entry is located through its local header, copied or inflated into memory, checked against its
 * CRC-32 and only then written, so data that fails the check never reaches the disk. Extraction
 * handles entries in list order and reuses one buffer for their contents.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/deflate_inflate.h"
#include "util/zeltra_digest.h"
#include "util/zip_archive.h"
#include "util/zip_bytes.h"

namespace zeltra::mods {
namespace {

using zip_detail::fail;
using zip_detail::le16;
using zip_detail::le32;

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kLocalHeaderSize = 30;

// The final component is opened without following a link, so a link left in the folder cannot send
// the data elsewhere.
bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  // An existing file is truncated and overwritten; the process umask narrows the 0666 mode of a
  // new one. Empty data skips the loop and still leaves an empty file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A signal arrived before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    // A write may accept fewer bytes than asked, so the loop continues from the new position.
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only on close, so its result decides success.
  return ::close(fd) == 0;
}

}  // namespace

bool read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, std::vector<std::uint8_t>& data,
                    std::string* error) {
  const std::size_t size = archive.size();
  const std::uint64_t local = entry.local_header_offset;
  if (local > size || size - local < kLocalHeaderSize || le32(archive.data() + local) != kLocalSignature)
    return fail(error, "ZIP local entry is invalid");
  const std::uint8_t* h = archive.data() + local;
  // The lengths are taken from the local header, because its extra field may differ from the
  // central one. With local at 100, a name of 8 and an extra field of 4, the data starts at 142.
  const std::uint64_t start = local + kLocalHeaderSize + le16(h + 26) + le16(h + 28);
  if (start > size || size - start < entry.compressed_size) return fail(error, "ZIP entry payload is invalid");
  const std::span<const std::uint8_t> payload = archive.subspan(static_cast<std::size_t>(start), entry.compressed_size);

  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) return fail(error, "stored ZIP entry has inconsistent size");
    data.assign(payload.begin(), payload.end());
  } else if (entry.method == 8) {
    if (!inflate_deflate(payload, entry.uncompressed_size, data))
      return fail(error, "cannot inflate ZIP entry: " + entry.name);
  } else {
    return fail(error, "ZIP compression method is not supported");
  }
  // On a mismatch the vector still holds the rejected bytes, so callers must go by the return
  // value.
  if (zmod_crc32_compute(data.data(), data.size()) != entry.crc32)
    return fail(error, "ZIP entry checksum failed: " + entry.name);
  return true;
}

bool extract_zip(std::span<const std::uint8_t> archive, const std::vector<ZipEntry>& entries,
                 const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(error, "cannot create staging directory: " + ec.message());

  std::vector<std::uint8_t> data;
  for (const ZipEntry& entry : entries) {
    // The list normally comes from parse_zip; the name rule is checked again so a hand-made list
    // cannot write outside the folder either.
    const std::string_view clean = entry.directory && !entry.name.empty()
                                       ? std::string_view(entry.name).substr(0, entry.name.size() - 1)
                                       : std::string_view(entry.name);
    // Has to precede the path join below, since joining an absolute path would discard the folder
    // altogether.
    if (!safe_archive_name(clean)) return fail(error, "unsafe ZIP path: " + entry.name);
    if (!valid_utf8(entry.name)) return fail(error, "ZIP entry name is not valid UTF-8");
    const std::filesystem::path target = folder / std::filesystem::path(entry.name);

    if (entry.directory) {
      std::filesystem::create_directories(target, ec);
      if (ec) return fail(error, "cannot create archive directory: " + ec.message());
      continue;
    }
    if (!read_zip_entry(archive, entry, data, error)) return false;
    // Archives may list "a/b.txt" with no entry for "a/", so the parent is created on demand; one
    // that already exists is not an error.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
    if (!write_file(target, data)) return fail(error, "cannot extract archive entry: " + entry.name);
  }
  return true;
}

}  // namespace zeltra::mods
