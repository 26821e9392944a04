// The committed HD pack: the pack folder checked and fingerprinted, the game image checked against
// the pack, its IPS patch applied to a copy under strict rules, and the record the drawing code reads.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/nes_runtime.h"
#include "util/zeltra_digest.h"

namespace NESZeltra {

namespace {

// Directories count as well as files, so entry 4097 of either kind refuses the pack.
constexpr size_t kPackEntries = 4096;
// The iterator gives depth 0 to direct children of the pack folder, so entries nested up to depth
// 8 pass and depth 9 is refused.
constexpr int kPackDepth = 8;
constexpr uint64_t kPackBytes = 268435456;
constexpr size_t kDirectoryLimit = 511;

// The NUL after each text keeps the boundaries in the hashed list: without it "ab","c" and
// "a","bc" would give the same fingerprint.
void item(std::string& list, const std::string& text) {
  list += text;
  list.push_back('\0');
}

bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// Reads big-endian, so bytes 01 02 03 give 0x010203. There is no bounds check here: callers must
// first make sure that at + bytes lies within p.
uint32_t be(const std::vector<uint8_t>& p, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[at + static_cast<size_t>(i)];
  return v;
}

bool pack_files(const fs::path& folder, std::vector<fs::path>& files, std::string& error) {
  constexpr const char* kOrdinary = "HD pack assets must be ordinary files and directories";
  std::error_code ec;
  size_t entries = 0;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  // An iteration error ends the loop just as the last entry does, so ec has to be tested again
  // below before the list counts as complete.
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code st_ec, link_ec;
    const fs::file_status st = it->symlink_status(st_ec);
    // symlink_status describes the link itself rather than its target, so a link cannot pass as
    // the file or directory it points to.
    if (st_ec || hd_path_is_link(it->path(), link_ec) || it.depth() > kPackDepth || ++entries > kPackEntries ||
        !(fs::is_regular_file(st) || fs::is_directory(st)))
      return fail(error, kOrdinary);
    if (fs::is_regular_file(st)) {
      std::error_code size_ec;
      total += it->file_size(size_ec);
      if (size_ec || total > kPackBytes) return fail(error, "HD pack exceeds package asset limits");
      files.push_back(it->path());
    }
  }
  if (ec) return fail(error, "Cannot inspect HD pack assets: " + ec.message());
  // Directory order is not specified, so the list is sorted to give the same files the same
  // fingerprint on every run.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return true;
}

}  // namespace

// Patches image in place and never changes its size. A refusal can come after earlier records were
// written, so the caller must discard the image on false.
bool strict_ips_apply(std::vector<uint8_t>& image, size_t data_start, const std::vector<uint8_t>& patch) {
  if (patch.size() < 8 || std::memcmp(patch.data(), "PATCH", 5) != 0) return false;
  size_t pos = 5;
  for (;;) {
    // pos never passes patch.size(), so this subtraction cannot wrap; the checks before each
    // advance below keep that true.
    if (patch.size() - pos < 3) return false;
    if (std::memcmp(&patch[pos], "EOF", 3) == 0) {
      const size_t rest = patch.size() - pos - 3;
      if (rest == 0) return true;
      // Three bytes after the marker are a final size. It must equal the whole image size, header
      // included, so a patch that truncates or extends is refused.
      return rest == 3 && be(patch, pos + 3, 3) == image.size();
    }
    if (patch.size() - pos < 5) return false;
    const size_t offset = be(patch, pos, 3), size = be(patch, pos + 3, 2);
    pos += 5;
    size_t length = size;
    uint8_t fill = 0;
    // Size zero marks a run: a two-byte length and one fill byte follow. For example 00 40 10, 00
    // 00, 00 05, FF writes five FF bytes at offset 0x4010.
    if (size == 0) {
      if (patch.size() - pos < 3) return false;
      length = be(patch, pos, 2);
      fill = patch[pos + 2];
      pos += 3;
      if (length == 0) return false;
    } else if (patch.size() - pos < size) {
      return false;
    }
    // offset is compared with the image size before the subtraction, which would otherwise wrap.
    // The data_start bound keeps records out of the header and trainer.
    if (offset < data_start || offset > image.size() || length > image.size() - offset) return false;
    if (size)
      std::memcpy(&image[offset], &patch[pos], size);
    else
      std::memset(&image[offset], fill, length);
    pos += size;
  }
}

// Without the HD plugin in the plan this succeeds and leaves the hd_pack fields alone. Otherwise
// those fields are assigned only after the last check, so a refusal does not leave a half-built
// record.
bool snapshot_hd_pack(Runtime& rt, const Validation& v, const fs::path& image_path, std::string& error) {
  const ResolvedPlugin* plugin = nullptr;
  for (const ResolvedPlugin& r : v.plugins)
    if (r.plugin_id == kHdPackPlugin) {
      plugin = &r;
      break;
    }
  if (!plugin) return true;
  const Package* p = selected_package(rt, plugin->package_id);
  const HdPack* descriptor = nullptr;
  if (p)
    for (const HdPack& h : p->hd_packs)
      if (h.feature == plugin->feature_id) descriptor = &h;
  if (!descriptor) return fail(error, "HD pack feature has no asset descriptor");

  fs::path folder;
  std::string patch_name, patch_sha1;
  std::vector<std::string> supported;
  const NESModHdArtworkProvider* provider = nullptr;
  Package patch_root;  // the folder the patch name is resolved in
  if (descriptor->source == "mesen") {
    const CheckResult c = verify_hd_source(rt, *p, *descriptor, true);
    const auto it = rt.imported_hd_packs.find(external_rom_key(p->id, descriptor->feature, descriptor->resource_id));
    if (!c.verified || it == rt.imported_hd_packs.end()) return fail(error, descriptor->label + ": " + c.status);
    folder = it->second.folder;
    // check_hd_packs refuses a provider descriptor that names a patch, so with a provider this
    // name is empty and the no-patch branch below runs.
    patch_name = descriptor->artwork_provider.empty() ? it->second.patch_file : descriptor->patch;
    patch_sha1 = it->second.patch_sha1;
    supported = it->second.supported_roms;
    provider = it->second.provider;
    patch_root.directory = folder;
  } else {
    if (!hd_asset_path(*p, descriptor->directory, folder, error)) return false;
    patch_name = descriptor->patch;
    patch_root = *p;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::stat((folder / "hires.txt").c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return fail(error, "HD pack directory must contain hires.txt");
  std::vector<fs::path> files;
  if (!pack_files(folder, files, error)) return false;

  std::string list;
  for (const std::string& t : {p->id, p->version, plugin->feature_id, rt.game_id, rt.rom_crc32, descriptor->directory,
                               descriptor->patched_rom_crc32})
    item(list, t);
  if (provider) item(list, provider->id);
  for (const fs::path& f : files) {
    std::vector<uint8_t> bytes;
    if (!read_file(f, bytes, error)) return false;
    // The name is relative to the pack folder, so moving the pack keeps its identity while
    // renaming or editing a file changes it.
    item(list, f.lexically_relative(folder).generic_string());
    item(list, sha1_hex(bytes.data(), bytes.size()));
  }

  std::vector<uint8_t> patched, unpatched;
  if (patch_name.empty()) {
    if (descriptor->require_patch || !descriptor->patched_rom_crc32.empty())
      return fail(error, "The selected Mesen pack is missing its required IPS patch");
    // The SHA-1 covers the whole image file, header included. With an empty list the image is not
    // read at all.
    if (!supported.empty()) {
      std::vector<uint8_t> image;
      std::string ignored;
      if (image_path.empty() || !read_file(image_path, image, ignored) ||
          std::find(supported.begin(), supported.end(), sha1_hex(image.data(), image.size())) == supported.end())
        return fail(error, "The selected Mesen pack does not support this original ROM revision");
    }
  } else {
    fs::path patch_path;
    if (!hd_asset_path(patch_root, patch_name, patch_path, error)) return false;
    std::vector<uint8_t> patch;
    if (!read_file(patch_path, patch, error)) return false;
    item(list, patch_name);
    item(list, sha1_hex(patch.data(), patch.size()));
    std::vector<uint8_t> image;
    std::string ignored;
    // The size test guarantees the 16 header bytes before the magic and the flag byte image[6] are
    // read.
    if (image_path.empty() || !read_file(image_path, image, ignored) || image.size() <= 15 ||
        std::memcmp(image.data(), "NES\x1A", 4) != 0)
      return fail(error, "HD overlay requires the verified original iNES image");
    if (!patch_sha1.empty() && sha1_hex(image.data(), image.size()) != patch_sha1)
      return fail(error, "The selected Mesen pack requires a different original ROM revision");
    size_t start = 16;
    // This flag marks a 512-byte trainer after the 16-byte header, so patchable data begins at 16
    // + 512 = 528.
    if (image[6] & 0x04) {
      if (image.size() <= 527) return fail(error, "The original image has a truncated trainer");
      start = 528;
    }
    // This copy must be taken before strict_ips_apply overwrites image.
    unpatched.assign(image.begin() + static_cast<std::ptrdiff_t>(start), image.end());
    if (!strict_ips_apply(image, start, patch)) return fail(error, "Invalid or incompatible HD pack IPS patch");
    char crc[9];
    // The CRC starts right after the header and so includes a trainer, while the patched copy
    // below begins after it.
    std::snprintf(crc, sizeof crc, "%08x", crc32_compute(image.data() + 16, image.size() - 16));
    if (!descriptor->patched_rom_crc32.empty() && descriptor->patched_rom_crc32 != crc)
      return fail(error, "HD overlay does not match its declared CRC32");
    patched.assign(image.begin() + static_cast<std::ptrdiff_t>(start), image.end());
  }

  const std::string identity = sha1_hex(reinterpret_cast<const uint8_t*>(list.data()), list.size());
  const std::string directory = folder.string();  // paths are UTF-8 bytes on this system
  if (directory.size() > kDirectoryLimit) return fail(error, "HD pack directory path is too long for the renderer");
  // The record stores raw pointers into these rt members, so they must be filled first; changing
  // one later would leave the record pointing at old memory.
  rt.hd_pack_directory = directory;
  rt.hd_pack_source = p->id + ":" + p->version + ":" + plugin->feature_id;
  rt.hd_pack_patch = std::move(patched);
  rt.hd_pack_extra = std::move(unpatched);
  NESModHdPack record{};
  record.directory = rt.hd_pack_directory.c_str();
  // Turns 40 hexadecimal digits into 20 bytes, two at a time: "a1" becomes 161.
  for (size_t i = 0; i < 20; ++i)
    record.identity[i] = static_cast<uint8_t>(std::stoul(identity.substr(i * 2, 2), nullptr, 16));
  record.provider = provider;
  record.patched_image = rt.hd_pack_patch.empty() ? nullptr : rt.hd_pack_patch.data();
  record.unpatched_image = rt.hd_pack_extra.empty() ? nullptr : rt.hd_pack_extra.data();
  // Both copies have this length because the patch cannot resize the image; without a patch the
  // size is 0 and both pointers are null.
  record.image_size = static_cast<uint32_t>(rt.hd_pack_patch.size());
  rt.hd_pack = record;
  return true;
}

}  // namespace NESZeltra
