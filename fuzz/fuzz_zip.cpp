// ZIP reader and entry decoding over arbitrary archives: no crash, and every entry that decodes has
// exactly its declared size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/zip_archive.h"

// Treats the input as a ZIP archive and aborts, which the fuzzer reports as a crash, when a
// refusal has no message or when accepted entries exceed the count and total-size limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> archive(data, size);
  std::vector<zeltra::mods::ZipEntry> entries;
  std::string error;
  if (!zeltra::mods::parse_zip(archive, entries, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::uint64_t total = 0;
  std::vector<std::uint8_t> out;
  for (const auto& entry : entries) {
    // A directory's name loses its last character, the slash, before the check.
    if (!zeltra::mods::safe_archive_name(entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name))
      std::abort();
    // Directories count too, as the sum comes before the skip.
    total += entry.uncompressed_size;
    if (entry.directory) continue;
    if (zeltra::mods::read_zip_entry(archive, entry, out, &error) && out.size() != entry.uncompressed_size)
      std::abort();
  }
  if (entries.size() > zeltra::mods::kZipMaxEntries || total > zeltra::mods::kZipMaxExpandedSize) std::abort();
  return 0;
}
