// Owner-ROM checks: normalise the chosen file by its format, SHA-1 it and compare with the
// manifest's list; results are cached while path, size and write time stay the same.
#include <sys/stat.h>

#include <cstring>

#include "mods/nes_runtime.h"
#include "util/zeltra_digest.h"

namespace NESZeltra {

namespace {

#define EM_DASH "\xe2\x80\x94"

// An empty stored path counts as not chosen. The pointer leads into the selection, so the caller
// copies the text before going on.
const std::string* chosen_path(Runtime& rt, const Package& package, const std::string& resource_id) {
  const PackageSelection& s = package_selection(rt, package);
  const auto it = s.paths.find(resource_id);
  return (it == s.paths.end() || it->second.empty()) ? nullptr : &it->second;
}

CheckResult status(const std::string& text, bool verified = false) { return CheckResult{verified, text}; }

// Steps after the cache: the file's bytes brought to their normalised layout, then the digest.
CheckResult check_file(const std::string& path, uint64_t size, const ExternalRom& rom) {
  const std::string expected = std::to_string(rom.size);
  // A "nes" file may carry a 16-byte header, so its size is judged after reading; other formats
  // are refused by size before their bytes are loaded.
  if (rom.format != "nes" && size != static_cast<uint64_t>(rom.size))
    return status("Wrong size " EM_DASH " expected " + expected + " bytes");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_file(path, bytes, error)) return status("Cannot read selected file");
  const uint8_t* data = bytes.data();
  size_t length = bytes.size();
  if (rom.format == "n64") {
    if (length <= 3) return status("Cannot read selected file");
    static const uint8_t big[4] = {0x80, 0x37, 0x12, 0x40}, swap16[4] = {0x37, 0x80, 0x40, 0x12},
                         little[4] = {0x40, 0x12, 0x37, 0x80};
    // Three byte orders are brought to one layout, so a single digest serves them. Here pairs are
    // swapped: 37 80 40 12 becomes 80 37 12 40. The swap is done in place, so data still points at
    // the right bytes.
    if (std::memcmp(data, swap16, 4) == 0) {
      for (size_t i = 0; i + 1 < length; i += 2) std::swap(bytes[i], bytes[i + 1]);
    } else if (std::memcmp(data, little, 4) == 0) {
      // Two swaps reverse a group of four: 40 12 37 80 turns into 80 12 37 40, then into 80 37 12
      // 40.
      for (size_t i = 0; i + 3 < length; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
      }
    } else if (std::memcmp(data, big, 4) != 0) {
      return status("Unrecognized N64 ROM byte order");
    }
  } else if (rom.format == "nes") {
    const std::string wrong = "Wrong normalized NES size " EM_DASH " expected " + expected + " bytes";
    if (length > 15 && std::memcmp(data, "NES\x1a", 4) == 0) {
      // A trainer sits between the header and the program data, so stepping over 16 bytes would
      // not reach the data to be hashed.
      if (data[6] & 0x04) return status("Trainer-bearing NES ROMs are unsupported");
      uint64_t prg = data[4], chr = data[5];
      if ((data[7] & 0x0C) == 0x08) {
        // A nibble of 15 selects exponent notation for that size, which the plain bank arithmetic
        // below cannot express.
        if ((data[9] & 0x0F) == 0x0F || (data[9] & 0xF0) == 0xF0)
          return status("NES 2.0 exponent-sized ROMs are unsupported");
        prg |= uint64_t(data[9] & 0x0F) << 8;
        chr |= uint64_t(data[9] >> 4) << 8;
      }
      // Banks are 16384 and 8192 bytes: with prg 2 and chr 1 the header declares 40960, which must
      // equal the manifest's size, and the file must then be 40976 bytes long. Extra bytes at the
      // end are refused as well.
      if (prg * 16384 + chr * 8192 != static_cast<uint64_t>(rom.size)) return status(wrong);
      if (length != 16 + static_cast<uint64_t>(rom.size)) return status("Malformed or truncated NES ROM image");
      data += 16;
      length -= 16;
    } else if (length != static_cast<uint64_t>(rom.size)) {
      return status(wrong);
    }
  }
  // A header has been stepped over by now, so a headered file and a bare dump of the same data
  // yield the same digest.
  const std::string digest = sha1_hex(data, length);
  for (const std::string& d : rom.normalized_sha1)
    if (d == digest) return status("Verified " EM_DASH " " + rom.identity, true);
  return status("Checksum mismatch " EM_DASH " unsupported ROM revision");
}

}  // namespace

// valid_id does not accept ':', so two different triples of valid ids cannot give the same key.
std::string external_rom_key(const std::string& a, const std::string& b, const std::string& c) {
  return a + ":" + b + ":" + c;
}

std::string sha1_hex(const uint8_t* data, size_t size) {
  uint8_t digest[20];
  char hex[41];
  zeltraui_sha1_compute(data, size, digest);
  zeltraui_sha1_hex(digest, hex);
  return hex;
}

CheckResult verify_external_rom(Runtime& rt, const Package& package, const ExternalRom& rom, bool force) {
  const std::string* chosen = chosen_path(rt, package, rom.id);
  if (!chosen)
    return status(rom.required ? "Not selected " EM_DASH " required before enabling"
                               : "Not selected " EM_DASH " optional");
  const std::string path = *chosen;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return status("Cannot read selected file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const int64_t write_time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // The key carries the accepted digests, so a changed list gets its own entry even under the same
  // package version.
  std::string key = package.id + ":" + package.version + ":" + rom.id;
  for (const std::string& d : rom.normalized_sha1) key += ":" + d;
  ResourceCache& entry = rt.resource_cache[key];
  // With force this shortcut is skipped, but the new result is still stored. Failures are reused
  // too, until path, size or write time differ.
  if (!force && entry.valid && entry.path == path && entry.size == size && entry.write_time == write_time)
    return status(entry.status, entry.verified);
  const CheckResult result = check_file(path, size, rom);
  entry.path = path;
  entry.size = size;
  entry.write_time = write_time;
  entry.verified = result.verified;
  entry.status = result.status;
  entry.valid = true;
  return result;
}

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

const char* nes_mod_external_rom_path(const char* package_id, const char* feature_id, const char* resource_id) {
  if (!package_id || !feature_id || !resource_id) return nullptr;
  try {
    const Runtime& rt = state();
    // The answer comes from the table of committed paths, so editing selection.paths alone does
    // not change it. The returned pointer belongs to that table's entry.
    if (!rt.loaded || !rt.committed) return nullptr;
    const auto it = rt.committed_rom_paths.find(external_rom_key(package_id, feature_id, resource_id));
    return it == rt.committed_rom_paths.end() ? nullptr : it->second.c_str();
  } catch (...) {
    return nullptr;
  }
}

const char* nes_mod_netplay_external_rom_path(const char* package_id, const char* feature_id, const char* resource_id) {
  if (!package_id || !feature_id || !resource_id) return nullptr;
  try {
    Runtime& rt = state();
    if (!rt.loaded) return nullptr;
    const Package* p = selected_package(rt, package_id);
    if (!p || !target_matches(*p, rt) || !find_feature(*p, feature_id)) return nullptr;
    const ExternalRom* rom = nullptr;
    for (const ExternalRom& r : p->external_roms)
      if (r.feature == feature_id && r.id == resource_id) {
        rom = &r;
        break;
      }
    if (!rom) return nullptr;
    const CheckResult result = verify_external_rom(rt, *p, *rom, true);
    if (!result.verified) {
      rt.last_error = rom->label + ": " + result.status;
      return nullptr;
    }
    const PackageSelection& s = package_selection(rt, *p);
    const auto path = s.paths.find(resource_id);
    if (path == s.paths.end()) return nullptr;
    // The path is copied into the runtime so that the returned pointer does not depend on the
    // selection's string; another successful call for the same key overwrites it.
    std::string& stored = rt.netplay_rom_paths[external_rom_key(package_id, feature_id, resource_id)];
    stored = path->second;
    return stored.c_str();
  } catch (...) {
    return nullptr;
  }
}

int32_t nes_mod_runtime_missing_files_c(const char* package_id, char* buffer, uint32_t capacity) {
  const bool usable = buffer && capacity != 0;
  if (usable) buffer[0] = '\0';
  if (!package_id) return 0;
  try {
    Runtime& rt = state();
    if (!rt.loaded) return 0;
    const Package* p = selected_package(rt, package_id);
    if (!p) return 0;
    std::string list;
    int32_t count = 0;
    for (const Feature& f : p->features)
      for (const ExternalRom& r : p->external_roms) {
        if (r.feature != f.id || !r.required) continue;
        // Features are counted, not files: the first required ROM that fails settles its feature.
        if (!verify_external_rom(rt, *p, r, false).verified) {
          if (count) list += ",";
          list += f.id;
          ++count;
          break;
        }
      }
    // A list that does not fit leaves an empty string while the count still stands: "a,b" needs
    // capacity 4, and with 3 the caller gets "" and 2.
    if (usable && list.size() < capacity) std::memcpy(buffer, list.c_str(), list.size() + 1);
    return count;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
