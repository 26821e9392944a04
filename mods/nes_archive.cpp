// ".nesmod" archives: install from a file or from received bytes, and a deterministic stored-ZIP
// export of one installed version. Every transient name is created new, staged files reach the
// disk before the one rename that publishes them, and no link is followed or packed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/nes_runtime.h"
#include "util/zeltra_digest.h"
#include "util/zip_archive.h"

namespace NESZeltra {

namespace {

constexpr uint64_t kExportLimit = 268435456;
constexpr size_t kExportFiles = 4096;
constexpr int kNameAttempts = 1000;
constexpr const char* kEscapes = "package destination escapes the catalog";

std::string system_text() { return std::strerror(errno); }

bool real_folder(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_no_follow(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes a folder tree; a link in its place is left alone, and remove_all never follows links inside.
void remove_tree(const fs::path& path) {
  if (!real_folder(path)) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

bool rename_no_replace(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool sync_path(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// A version becomes one folder name under packages/<id>: exactly one safe component.
bool safe_component(const std::string& text) {
  return text.find('/') == std::string::npos && text.find('\\') == std::string::npos && safe_archive_name(text);
}

// The parent folders of a package's versions, made when missing. A link in their place escapes
// the catalog (`escapes`); any other failure leaves the system's reason in errno.
bool package_parent(const fs::path& root, const std::string& id, fs::path& out, bool& escapes) {
  escapes = false;
  const auto folder = [&escapes](const fs::path& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    escapes = S_ISLNK(st.st_mode);
    errno = ENOTDIR;
    return false;
  };
  out = root / "packages" / id;
  return folder(root / "packages") && folder(out);
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void copy_out(char* buffer, uint32_t size, const std::string& text) {
  if (!buffer || !size) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

std::string sha256_text(const uint8_t* data, size_t size) {
  uint8_t digest[32];
  zmod_sha256_compute(data, size, digest);
  return hex32(digest);
}

struct PackedFile {
  std::string name;
  uint32_t crc = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// Component by component, so "a/x.bin" sorts before "a.txt".
bool path_less(const fs::path& a, const fs::path& b) { return a.compare(b) < 0; }

bool pack_version(const fs::path& folder, std::vector<uint8_t>& archive, std::string& error) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    const fs::path relative = it->path().lexically_relative(folder);
    // A link would send a file from outside the package to the peer.
    if (fs::is_symlink(st)) {
      error = "Package file is missing or is a link: " + relative.generic_string();
      return false;
    }
    if (fs::is_regular_file(st)) files.push_back(it->path());
  }
  if (ec) {
    error = "cannot walk the package: " + ec.message();
    return false;
  }
  if (files.empty()) {
    error = "package directory is empty";
    return false;
  }
  if (files.size() > kExportFiles) {
    error = "package has too many files";
    return false;
  }
  std::sort(files.begin(), files.end(), path_less);
  std::vector<PackedFile> packed;
  for (const fs::path& file : files) {
    const fs::path relative = file.lexically_relative(folder);
    const std::string name = relative.generic_string();
    if (relative.empty() || !safe_archive_name(name)) {
      error = "unsafe path in package: " + name;
      return false;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, error)) return false;
    if (archive.size() + bytes.size() > kExportLimit) {
      error = "package exceeds the archive size limit";
      return false;
    }
    PackedFile p{name, crc32_compute(bytes.data(), bytes.size()), static_cast<uint32_t>(bytes.size()),
                 static_cast<uint32_t>(archive.size())};
    put32(archive, 0x04034B50);
    put16(archive, 20);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, 0);
    put32(archive, p.crc);
    put32(archive, p.size);
    put32(archive, p.size);
    put16(archive, static_cast<uint32_t>(name.size()));
    put16(archive, 0);
    archive.insert(archive.end(), name.begin(), name.end());
    archive.insert(archive.end(), bytes.begin(), bytes.end());
    packed.push_back(std::move(p));
  }
  const uint32_t directory_offset = static_cast<uint32_t>(archive.size());
  for (const PackedFile& p : packed) {
    put32(archive, 0x02014B50);
    put16(archive, 20);
    put16(archive, 20);
    for (int i = 0; i < 4; ++i) put16(archive, 0);  // flags, method, time, date
    put32(archive, p.crc);
    put32(archive, p.size);
    put32(archive, p.size);
    put16(archive, static_cast<uint32_t>(p.name.size()));
    for (int i = 0; i < 4; ++i) put16(archive, 0);  // extra, comment, disk, internal attributes
    put32(archive, 0);
    put32(archive, p.offset);
    archive.insert(archive.end(), p.name.begin(), p.name.end());
  }
  const uint32_t directory_size = static_cast<uint32_t>(archive.size()) - directory_offset;
  put32(archive, 0x06054B50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<uint32_t>(packed.size()));
  put16(archive, static_cast<uint32_t>(packed.size()));
  put32(archive, directory_size);
  put32(archive, directory_offset);
  put16(archive, 0);
  return true;
}

}  // namespace

uint64_t clock_number() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// A fresh folder named prefix + number under root; another number when the name is taken.
bool make_fresh_folder(const fs::path& root, const char* prefix, uint64_t& number, fs::path& out) {
  for (int i = 0; i < kNameAttempts; ++i, ++number) {
    out = root / (prefix + std::to_string(number));
    if (::mkdir(out.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool move_aside(const fs::path& from, const fs::path& root, const char* prefix, uint64_t& number, fs::path& out) {
  for (int i = 0; i < kNameAttempts; ++i, ++number) {
    out = root / (prefix + std::to_string(number));
    if (rename_no_replace(from, out)) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Every staged file and folder is forced to disk, so a power loss after the publishing rename
// never leaves an empty manifest behind.
bool sync_tree(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    if ((fs::is_regular_file(st) || fs::is_directory(st)) && !sync_path(it->path(), fs::is_directory(st))) return false;
  }
  return !ec && sync_path(folder, true);
}

bool install_archive(Runtime& rt, const fs::path& archive, std::string& id, std::string& version, std::string& error,
                     bool replace) {
  if (archive.extension().string() != ".nesmod") {
    error = "NES mod archives must use the .nesmod extension";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!read_file(archive, bytes, error)) return false;
  std::vector<zeltra::mods::ZipEntry> entries;
  if (!zeltra::mods::parse_zip(bytes, entries, &error)) return false;
  bool manifest = false;
  for (const zeltra::mods::ZipEntry& e : entries) manifest = manifest || (e.name == "manifest.toml" && !e.directory);
  if (!manifest) {
    error = "archive has no root manifest.toml";
    return false;
  }
  std::error_code ec;
  fs::create_directories(rt.root, ec);
  uint64_t number = clock_number();
  fs::path staging;
  if (!make_fresh_folder(rt.root, ".staging-", number, staging)) {
    error = "cannot create a staging folder: " + system_text();
    return false;
  }
  const auto refuse = [&](const std::string& text) {
    remove_tree(staging);
    error = text;
    return false;
  };
  std::string message;
  if (!zeltra::mods::extract_zip(bytes, entries, staging, &message)) return refuse(message);
  Package package;
  if (!read_manifest(staging / "manifest.toml", package, &message)) return refuse(message);
  if (!valid_id(package.id) || !safe_component(package.version)) return refuse(kEscapes);
  fs::path parent;
  bool escapes = false;
  if (!package_parent(rt.root, package.id, parent, escapes))
    return refuse(escapes ? std::string(kEscapes) : "cannot publish installed package: " + system_text());
  const fs::path target = parent / package.version;
  fs::path replaced;
  if (exists_no_follow(target)) {
    if (!replace) return refuse(package.id + " " + package.version + " is already installed");
    if (!real_folder(target)) return refuse(kEscapes);
    // The replaced copy keeps the staging number when it is free; another one otherwise.
    if (!move_aside(target, rt.root, ".replaced-", number, replaced)) {
      replaced.clear();
      return refuse("cannot replace the installed package: " + system_text());
    }
  }
  if (!sync_tree(staging) || !rename_no_replace(staging, target)) {
    const std::string text = "cannot publish installed package: " + system_text();
    remove_tree(staging);
    if (!replaced.empty()) rename_no_replace(replaced, target);
    error = text;
    return false;
  }
  sync_path(parent, true);
  if (!replaced.empty()) remove_tree(replaced);
  id = package.id;
  version = package.version;
  return true;
}

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

int nes_mod_runtime_install_blob_c(const uint8_t* data, uint32_t size, const char* expected_sha256, char* id,
                                   uint32_t id_size, char* version, uint32_t version_size, char* error,
                                   uint32_t error_size) {
  for (auto [buffer, n] : {std::pair{id, id_size}, {version, version_size}, {error, error_size}})
    if (buffer && n) buffer[0] = 0;
  const auto refuse = [&](const std::string& text) {
    copy_out(error, error_size, text);
    return 0;
  };
  try {
    if (!data || size == 0) return refuse("nothing was received");
    if (!expected_sha256 || !*expected_sha256) return refuse("refusing to install without a digest to check against");
    Runtime& rt = state();
    if (!rt.loaded) return refuse("the mod catalog is not loaded");
    std::string expected = expected_sha256;
    for (char& c : expected)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (sha256_text(data, size) != expected)
      return refuse("the package that arrived is not the one the host sent (digest mismatch); nothing was installed");
    std::error_code ec;
    fs::create_directories(rt.root, ec);
    // The incoming file is created new: a leftover or a planted link of that name is never reused.
    fs::path incoming;
    int fd = -1;
    uint64_t number = clock_number();
    for (int i = 0; i < kNameAttempts && fd < 0; ++i, ++number) {
      incoming = rt.root / (".incoming-" + std::to_string(number) + ".nesmod");
      fd = ::open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return refuse("cannot write the incoming package");
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const bool written = done == size && ::close(fd) == 0;
    if (done != size) ::close(fd);
    if (!written) {
      ::unlink(incoming.c_str());
      return refuse("cannot write the incoming package");
    }
    std::string pkg, ver, message;
    const bool installed = install_archive(rt, incoming, pkg, ver, message, true);
    ::unlink(incoming.c_str());
    if (!installed) return refuse(message.empty() ? "the package could not be installed" : message);
    message.clear();
    if (!scan(rt, message))
      return refuse(message.empty() ? "installed, but the catalog could not be re-read" : message);
    rt.selection[pkg].version = ver;
    refresh_validation();
    copy_out(id, id_size, pkg);
    copy_out(version, version_size, ver);
    return 1;
  } catch (...) {
    return refuse("the package could not be installed");
  }
}

int nes_mod_runtime_export_package_c(const char* package_id, const char* version, void** out_data, uint32_t* out_size,
                                     char* digest, uint32_t digest_size, char* error, uint32_t error_size) {
  if (out_data) *out_data = nullptr;
  if (out_size) *out_size = 0;
  for (auto [buffer, n] : {std::pair{digest, digest_size}, {error, error_size}})
    if (buffer && n) buffer[0] = 0;
  const auto refuse = [&](const std::string& text) {
    copy_out(error, error_size, text);
    return 0;
  };
  try {
    if (!package_id || !version || !out_data || !out_size) return refuse("bad arguments");
    Runtime& rt = state();
    if (!rt.loaded) return refuse("the mod catalog is not loaded");
    const auto pkg = rt.packages.find(package_id);
    if (pkg == rt.packages.end()) return refuse(std::string("not installed: ") + package_id);
    const auto v = pkg->second.find(version);
    if (v == pkg->second.end()) return refuse(std::string(package_id) + " is not installed at version " + version);
    if (!real_folder(v->second.directory)) return refuse("Package file root is missing or is a link");
    std::vector<uint8_t> archive;
    std::string message;
    if (!pack_version(v->second.directory, archive, message))
      return refuse(message.empty() ? "could not pack the package" : message);
    const std::string hex = sha256_text(archive.data(), archive.size());
    if (digest && digest_size) {
      if (digest_size < 65) return refuse("digest buffer too small");
      copy_out(digest, digest_size, hex);
    }
    void* copy = std::malloc(archive.empty() ? 1 : archive.size());
    if (!copy) return refuse("out of memory packing the package");
    if (!archive.empty()) std::memcpy(copy, archive.data(), archive.size());
    *out_data = copy;
    *out_size = static_cast<uint32_t>(archive.size());
    return 1;
  } catch (...) {
    return refuse("could not pack the package");
  }
}

}  // extern "C"
