// The hires.txt reader over arbitrary text: it never crashes, and what it accepts holds only
// well-formed digests and a package-relative patch name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/nes_runtime.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    char tmpl[] = "/tmp/fuzz_mod_hires.XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    // An IPS header followed directly by its end marker: a patch with no records, so that
    // hires.txt can name a patch file that exists.
    std::ofstream(std::string(made) + "/a.ips") << "PATCHEOF";
    return std::filesystem::path(made);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    // The enclosing block closes the stream, which flushes the bytes before mesen_metadata is
    // given the folder; trunc drops the tail of a longer earlier input.
    std::ofstream out(folder() / "hires.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  NESZeltra::ImportedHdPack pack;
  std::string error;
  if (!NESZeltra::mesen_metadata(folder(), pack, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const std::string& rom : pack.supported_roms)
    if (!NESZeltra::lower_hex(rom, 40)) std::abort();
  // The digest is checked only when a patch is named: 40 hex digits, the length of a SHA-1.
  if (!pack.patch_file.empty() &&
      (!NESZeltra::package_relative_path(pack.patch_file) || !NESZeltra::lower_hex(pack.patch_sha1, 40)))
    std::abort();
  return 0;
}
