// Mesen high-definition packs chosen by the user: discovery in a download (nested ZIPs within one
// budget), a private copy under "imports" named by a digest, the hires.txt subset, and the check
// against a native artwork provider.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "mods/nes_runtime.h"
#include "util/zip_archive.h"

namespace NESZeltra {

namespace {

// Applies to one folder scan, where directories count too, and to the sum of entries over all ZIPs
// opened for one import.
constexpr size_t kMesenEntries = 4096;
// Limits the total size of a scanned folder, the total unpacked size of all ZIPs in one import,
// and the size of hires.txt.
constexpr uint64_t kMesenBytes = 268435456;
// The iterator gives direct children depth 0, so an entry may have at most eight folders between
// it and the scanned one.
constexpr int kMesenDepth = 8;
// Counts ZIP levels. A chosen ZIP starts discovery at 1 and a chosen folder at 0, so both allow
// three ZIPs inside each other.
constexpr int kNestedLevels = 3;

CheckResult status(const std::string& text, bool verified = false) { return CheckResult{verified, text}; }

std::string trim_blank(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Accepts hex digits in either case; the caller lowercases the text first.
bool hex40(const std::string& s) {
  if (s.size() != 40) return false;
  for (const char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Uses lstat, so a link to a regular file does not count as one.
bool regular_file(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Does nothing unless p itself is a real directory, so a link in its place is never followed.
// Errors during removal are ignored.
void remove_real_tree(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  fs::remove_all(p, ec);
}

// The pack folder treated as a package folder, so the asset path rule applies inside it.
Package folder_package(const fs::path& folder) {
  Package p;
  p.directory = folder;
  return p;
}

std::string import_key(const Package& package, const HdPack& pack) {
  return external_rom_key(package.id, pack.feature, pack.resource_id);
}

// An existing target is an error, because copy_options::none does not overwrite. Missing parent
// folders are created first.
bool copy_file_new(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!ec) fs::copy_file(from, to, fs::copy_options::none, ec);
  if (ec) error = ec.message();
  return !ec;
}

}  // namespace

// Reads the few hires.txt tags the runtime needs and ignores all other lines. The path, patch and
// ROM fields are reset at the start, but digest and provider are left to the callers. After a
// failure the pack may be partly filled and must not be used.
bool mesen_metadata(const fs::path& folder, ImportedHdPack& pack, std::string* error) {
  const auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  pack.folder = folder;
  pack.patch_file.clear();
  pack.patch_sha1.clear();
  pack.supported_roms.clear();
  // Only a regular file is read: a pipe in a damaged import must not stall the catalog.
  std::string text;
  if (read_text_file(folder / "hires.txt", kMesenBytes, text) != ReadStatus::ok)
    return fail("The Mesen pack has no hires.txt");
  bool version = false, patch = false;
  std::string line;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    // The last line may lack a newline; pos then becomes one more than the text size, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    line.assign(text, pos, end - pos);
    pos = end + 1;
    std::string t = trim_blank(line);
    // A UTF-8 byte order mark would hide the tag on the first line, so it is removed before the
    // tags are compared.
    if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
    if (t.compare(0, 5, "<ver>") == 0) {
      version = true;
    } else if (t.compare(0, 14, "<supportedRom>") == 0) {
      const std::string v = lower_ascii(trim_blank(t.substr(14)));
      // Values that are not a 40-digit hash are skipped without failing the pack.
      if (hex40(v)) pack.supported_roms.push_back(v);
    } else if (t.compare(0, 7, "<patch>") == 0) {
      const std::string rest = t.substr(7);
      const size_t comma = rest.find(',');
      // The expected form is "<patch>file.ips,hash". A second patch line or a missing comma fails
      // the whole pack.
      if (patch || comma == std::string::npos) return fail("The Mesen pack must declare one valid IPS patch");
      patch = true;
      pack.patch_file = trim_blank(rest.substr(0, comma));
      pack.patch_sha1 = lower_ascii(trim_blank(rest.substr(comma + 1)));
      fs::path resolved;
      std::string ignored;
      // The patch must be a regular file inside the pack, reached without links. Only the form of
      // its hash is checked here; the file's contents are not compared with it.
      if (!package_relative_path(pack.patch_file) || !lower_hex(pack.patch_sha1, 40) ||
          !hd_asset_path(folder_package(folder), pack.patch_file, resolved, ignored) || !regular_file(resolved))
        return fail("The Mesen pack has an invalid or missing IPS patch");
    }
  }
  // Without a <ver> line the file is not accepted as a Mesen pack, whatever other tags it has.
  if (!version) return fail("Selected download is not a Mesen HD pack");
  return true;
}

// Loads an earlier import by its digest and fails if the folder is missing or its metadata no
// longer passes. It does not set pack.provider; verify_mesen_artwork does that.
bool cached_mesen(Runtime& rt, const std::string& digest, ImportedHdPack& pack, std::string* error) {
  // The digest becomes part of a path, so anything but 40 lowercase hex digits is refused before
  // the path is built. This refusal sets no message.
  if (!lower_hex(digest, 40)) return false;
  fs::path hires;
  std::string message;
  // rt.root stands in for a package folder, so links at "imports", the digest folder or "pack" are
  // refused by the usual path rule.
  if (!hd_asset_path(folder_package(rt.root), "imports/" + digest + "/pack/hires.txt", hires, message)) {
    if (error) *error = message;
    return false;
  }
  if (!mesen_metadata(hires.parent_path(), pack, error)) return false;
  pack.digest = digest;
  return true;
}

// A descriptor that names no artwork provider passes at once. Otherwise the provider must be
// registered for this game and ROM, and hires.txt must match its hash.
bool verify_mesen_artwork(Runtime& rt, const HdPack& descriptor, ImportedHdPack& pack, std::string& error) {
  if (descriptor.artwork_provider.empty()) return true;
  const auto& reg = registered_hd_artwork_providers();
  const auto it = reg.find(descriptor.artwork_provider);
  if (it == reg.end() || rt.game_id != it->second->game_id || rt.rom_crc32 != it->second->rom_crc32) {
    error = "No native artwork provider is available for this ROM revision";
    return false;
  }
  fs::path hires;
  if (!hd_asset_path(folder_package(pack.folder), "hires.txt", hires, error)) return false;
  std::vector<uint8_t> bytes;
  if (!read_file(hires, bytes, error)) return false;
  // The hash covers the exact bytes, so even changed line endings make the rules count as another
  // revision.
  if (sha1_hex(bytes.data(), bytes.size()) != it->second->hires_sha1) {
    error = "The artwork rules do not match the supported pack revision";
    return false;
  }
  pack.provider = it->second;
  return true;
}

// Lists the regular files below a folder and fails on the first entry that breaks a rule instead
// of skipping it. files may be partly filled after a failure.
bool mesen_files(const fs::path& folder, std::vector<fs::path>& files, std::string& error) {
  files.clear();
  std::error_code ec;
  if (hd_path_is_link(folder, ec)) {
    error = "Mesen input directory must not be a link";
    return false;
  }
  size_t entries = 0;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    // symlink_status does not follow links, so a link is seen as one and refused. The 4096th entry
    // still passes and the next one fails.
    if (++entries > kMesenEntries || fs::is_symlink(st) || !(fs::is_regular_file(st) || fs::is_directory(st)) ||
        it.depth() > kMesenDepth) {
      error = "Mesen pack has links, unsupported files or too many directory entries";
      return false;
    }
    // Files in a plain folder must meet the same name rules as those in an archive, so "con.txt"
    // or a name ending in a dot fails the pack.
    if (!safe_archive_name(it->path().lexically_relative(folder).generic_string())) {
      error = "Mesen pack contains an unsafe asset path";
      return false;
    }
    if (fs::is_regular_file(st)) {
      std::error_code size_ec;
      const uint64_t size = it->file_size(size_ec);
      total += size;
      // When the size cannot be read, the total is meaningless, so the error is tested before the
      // total is compared.
      if (size_ec || total > kMesenBytes) {
        error = "Mesen pack exceeds the size limit";
        return false;
      }
      files.push_back(it->path());
    }
  }
  if (ec) {
    error = "Cannot inspect Mesen pack: " + ec.message();
    return false;
  }
  // Directory order is unspecified. Sorting gives the same folder the same digest each time, since
  // import_choice hashes the files in this order.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return true;
}

// Adds the archive's entries and declared sizes to the shared budget before unpacking anything. A
// ZIP of 200 MiB followed by a nested one of 100 MiB reaches 300 MiB, so the second is refused.
bool extract_mesen_zip(const std::vector<uint8_t>& archive, const fs::path& target, MesenBudget& budget,
                       std::string& error) {
  std::vector<zeltra::mods::ZipEntry> entries;
  if (!zeltra::mods::parse_zip(archive, entries, &error)) return false;
  budget.files += entries.size();
  for (const zeltra::mods::ZipEntry& e : entries) budget.bytes += e.uncompressed_size;
  if (budget.files > kMesenEntries || budget.bytes > kMesenBytes) {
    error = "Nested Mesen download exceeds the total size/file limit";
    return false;
  }
  return zeltra::mods::extract_zip(archive, entries, target, &error);
}

// Looks for pack folders, meaning those with a hires.txt, and opens nested ZIPs only when the
// folder tree has none. Results are added to packs and notices across the recursion, so a LICENSE
// beside an inner ZIP is kept too.
bool discover_mesen(const fs::path& folder, const fs::path& staging, MesenBudget& budget, int depth,
                    std::vector<fs::path>& packs, std::vector<fs::path>& notices, std::string& error) {
  std::vector<fs::path> files;
  if (!mesen_files(folder, files, error)) return false;
  const size_t known = packs.size();
  for (const fs::path& f : files) {
    const std::string name = f.filename().string(), ext = f.extension().string();
    if (name == "hires.txt")
      packs.push_back(f.parent_path());
    else if (ext == ".txt" || ext == ".md" || name == "LICENSE" || name == "COPYING")
      notices.push_back(f);
  }
  // A hires.txt at the top makes the whole folder one pack. Packs found deeper in this folder are
  // dropped, while those found before this call stay.
  if (regular_file(folder / "hires.txt")) {
    packs.resize(known);
    packs.push_back(folder);
    return true;
  }
  // Packs in subfolders are enough, so ZIPs lying beside them are not opened.
  if (packs.size() != known) return true;
  for (const fs::path& f : files) {
    if (lower_ascii(f.extension().string()) != ".zip") continue;
    // The level is tested only when a ZIP would have to be opened, so a pack already unpacked at
    // the deepest level is still found.
    if (depth >= kNestedLevels) {
      error = "Mesen download has too many nested ZIP levels";
      return false;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(f, bytes, error)) return false;
    const fs::path target = staging / ("nested-" + std::to_string(budget.files));
    if (!extract_mesen_zip(bytes, target, budget, error)) return false;
    if (!discover_mesen(target, staging, budget, depth + 1, packs, notices, error)) return false;
  }
  return true;
}

namespace {

// Steps 5 to 9: finds or makes the import of the chosen path; the staging folder never outlives it.
bool import_choice(Runtime& rt, const HdPack& descriptor, const std::string& chosen, ImportedHdPack& pack,
                   std::string& error) {
  fs::path source = fs::u8path(chosen);
  // Picking hires.txt itself means the folder around it.
  if (source.filename() == "hires.txt") source = source.parent_path();
  std::error_code ec;
  source = fs::absolute(source, ec);
  // A root folder is refused, as it would turn the import into a scan of the whole file system.
  if (ec || source.empty() || source == source.root_path()) {
    error = "Select one Mesen pack download";
    return false;
  }
  const fs::path imports = rt.root / "imports";
  fs::create_directories(imports, ec);
  std::error_code link_ec;
  if (ec || hd_path_is_link(imports, link_ec)) {
    error = "Cannot create private Mesen imports directory";
    return false;
  }
  uint64_t number = clock_number();
  fs::path staging;
  if (!make_fresh_folder(imports, ".importing-", number, staging)) {
    error = "Cannot create Mesen import staging";
    return false;
  }
  // Return paths below go through this, so the staging folder is removed on success as well as on
  // failure.
  const auto done = [&](bool ok) {
    remove_real_tree(staging);
    return ok;
  };
  MesenBudget budget;
  std::vector<fs::path> packs, notices;
  std::string digest;
  struct stat st;
  if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::vector<fs::path> files;
    if (!mesen_files(source, files, error)) return done(false);
    std::string listing;
    for (const fs::path& f : files) {
      std::vector<uint8_t> bytes;
      if (!read_file(f, bytes, error)) return done(false);
      // Each record is the relative path, a colon, the file's hash and a zero byte. Renaming a
      // file therefore changes the digest just as editing it does.
      listing += f.lexically_relative(source).generic_string() + ":" + sha1_hex(bytes.data(), bytes.size());
      listing.push_back('\0');
    }
    digest = sha1_hex(reinterpret_cast<const uint8_t*>(listing.data()), listing.size());
    // The same contents were imported before, so nothing has to be copied. A damaged import fails
    // here and is built again below.
    if (cached_mesen(rt, digest, pack, nullptr)) return done(true);
    if (!discover_mesen(source, staging, budget, 0, packs, notices, error)) return done(false);
  } else {
    std::vector<uint8_t> bytes;
    if (!read_file(source, bytes, error)) return done(false);
    // A ZIP is identified by its own bytes, so the same pack chosen as a folder and as a ZIP gets
    // two separate imports.
    digest = sha1_hex(bytes.data(), bytes.size());
    if (cached_mesen(rt, digest, pack, nullptr)) return done(true);
    if (!extract_mesen_zip(bytes, staging / "input", budget, error)) return done(false);
    // Starts at depth 1, because the chosen archive is already the first ZIP level.
    if (!discover_mesen(staging / "input", staging, budget, 1, packs, notices, error)) return done(false);
  }
  if (packs.empty()) {
    error = "No Mesen HD pack found in this download";
    return done(false);
  }
  if (packs.size() > 1) {
    error = "Download contains multiple HD packs; select the desired inner pack ZIP";
    return done(false);
  }
  ImportedHdPack found;
  // The pack is checked before any file is copied, so an unsuitable one never reaches the
  // published folder.
  if (!mesen_metadata(packs[0], found, &error) || !verify_mesen_artwork(rt, descriptor, found, error))
    return done(false);
  // The copy is built inside staging, which lies under "imports", so that one rename can put the
  // finished folder in place.
  const fs::path ready = staging / "ready";
  fs::create_directories(ready / "pack", ec);
  if (ec) {
    error = "Cannot prepare imported Mesen assets";
    return done(false);
  }
  std::vector<fs::path> files;
  // Lists the pack folder alone, so other files of the download are not copied with it. Paths are
  // taken relative to the pack, which puts hires.txt directly under "pack".
  if (!mesen_files(packs[0], files, error)) return done(false);
  std::string message;
  for (const fs::path& f : files)
    if (!copy_file_new(f, ready / "pack" / f.lexically_relative(packs[0]), message)) {
      error = "Cannot copy imported Mesen assets: " + message;
      return done(false);
    }
  fs::create_directories(ready / "notices", ec);
  // The index keeps equal names apart: two LICENSE files become "0-LICENSE" and "1-LICENSE".
  for (size_t i = 0; !ec && i < notices.size(); ++i)
    if (!copy_file_new(notices[i], ready / "notices" / (std::to_string(i) + "-" + notices[i].filename().string()),
                       message)) {
      error = "Cannot preserve Mesen creator notices: " + message;
      return done(false);
    }
  if (ec) {
    error = "Cannot preserve Mesen creator notices: " + ec.message();
    return done(false);
  }
  // A digest folder that cached_mesen could not use is damaged: it is set aside so the fresh copy
  // can take its name, and put back when publishing fails.
  const fs::path published = imports / digest;
  fs::path aside;
  struct stat existing;
  if (::lstat(published.c_str(), &existing) == 0) {
    aside = staging / "damaged";
    if (::rename(published.c_str(), aside.c_str()) != 0) {
      error = std::string("Cannot publish private Mesen import: ") + std::strerror(errno);
      return done(false);
    }
  }
  // Forced to disk first: a power loss must never publish an import with empty files.
  if (!sync_tree(ready) || ::rename(ready.c_str(), published.c_str()) != 0) {
    error = std::string("Cannot publish private Mesen import: ") + std::strerror(errno);
    // Puts the earlier folder back. After a successful publish it stays in staging instead and is
    // removed with it.
    if (!aside.empty()) ::rename(aside.c_str(), published.c_str());
    return done(false);
  }
  // Loads the result from its final place, so pack.folder points at the published copy and not at
  // staging, which is about to be removed.
  if (!cached_mesen(rt, digest, pack, &error)) return done(false);
  return done(true);
}

}  // namespace

// Checks the user's chosen pack, imports it if needed and records the outcome in the selection,
// rt.imported_hd_packs and the resource cache. Without force, a stored result is returned as long
// as the chosen path is the same.
CheckResult verify_hd_source(Runtime& rt, const Package& package, const HdPack& descriptor, bool force) {
  PackageSelection& selection = package_selection(rt, package);
  const std::string key = import_key(package, descriptor);
  const auto chosen_it = selection.paths.find(descriptor.resource_id);
  if (chosen_it == selection.paths.end() || chosen_it->second.empty())
    return status("Choose your original Mesen pack download");
  const std::string chosen = chosen_it->second;
  ResourceCache& entry = rt.resource_cache["hd-source:" + package.version + ":" + key];
  if (!force && entry.valid && entry.path == chosen) return status(entry.status, entry.verified);
  CheckResult result;
  try {
    ImportedHdPack pack;
    std::string error;
    bool ok = false;
    const auto recorded = selection.imported.find(descriptor.resource_id);
    // A recorded import is used without looking at the chosen path, so it still works after the
    // download has been deleted. Code that changes the path must therefore also drop the recorded
    // digest, or the old import stays in use.
    if (recorded != selection.imported.end() && cached_mesen(rt, recorded->second, pack, nullptr))
      ok = true;
    else
      ok = import_choice(rt, descriptor, chosen, pack, error);
    // Needed for both routes, because pack was filled by cached_mesen, which leaves the provider
    // unset.
    if (ok && !verify_mesen_artwork(rt, descriptor, pack, error)) ok = false;
    if (ok && descriptor.require_patch && pack.patch_file.empty()) {
      error = "The selected Mesen pack is missing its required IPS patch";
      ok = false;
    }
    if (ok) {
      // The digest and provider are read before pack is moved into the map below; after the move
      // they could no longer be relied on.
      selection.imported[descriptor.resource_id] = pack.digest;
      result = status(pack.provider ? "Imported artwork for the original game" : "Imported and ready", true);
      rt.imported_hd_packs[key] = std::move(pack);
    } else {
      result = status(error);
      // Removes the pack of an earlier success, so that nothing finds it under this key after a
      // failed check.
      rt.imported_hd_packs.erase(key);
    }
  } catch (const std::exception& e) {
    result = status(std::string("Cannot import selected Mesen download: ") + e.what());
    rt.imported_hd_packs.erase(key);
  }
  // Failures are stored too, so repeated validation does not retry a costly import. A new attempt
  // needs force, another path or a cleared cache, which each commit provides.
  entry.path = chosen;
  entry.verified = result.verified;
  entry.status = result.status;
  entry.valid = true;
  return result;
}

}  // namespace NESZeltra
