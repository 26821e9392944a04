// Whole-file reads with their size limits, this runtime's archive-name and package-path rules,
// and package-file resolution that refuses links at every level.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "mods/nes_runtime.h"

namespace NESZeltra {

namespace {

constexpr uint64_t kReadLimit = 268435456;        // 256 MiB
constexpr uint64_t kPackageFileLimit = 67108864;  // 64 MiB

// Empty parts are kept, so "a//b" gives "a", "", "b" and "a/" ends with an empty part. The callers
// rely on this: one refuses empty parts, another skips them.
std::vector<std::string> split_components(const std::string& text, bool backslash_too) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == '/' || (backslash_too && c == '\\')) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

// Changes ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Recognizes Windows device names. Only the text before the first dot counts, in either case, so
// "NUL.tar.gz" and "com1.txt" are reserved while "com0" and "console" are not.
bool reserved_stem(const std::string& component) {
  std::string stem = component.substr(0, component.find('.'));
  for (char& c : stem) c = lower(c);
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

// Returns an open descriptor that the caller must close, or -1. A link in the path is followed, so
// callers that refuse links have to test the path first.
int open_regular_file(const fs::path& path, struct stat& st) {
  // Non-blocking, so a named pipe or a device is looked at, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // The check uses the open descriptor, not the path, so the type and size in st belong to the
  // very file that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

// Reads into a string or a byte vector. The buffer is cleared first and filled only on success, so
// a failed read never hands back part of a file.
template <class Buffer>
ReadStatus read_whole(const fs::path& path, uint64_t limit, Buffer& out) {
  out.clear();
  struct stat st;
  const int fd = open_regular_file(path, st);
  if (fd < 0) return ReadStatus::cannot_open;
  // A file of exactly the limit is still accepted.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return ReadStatus::too_large;
  }
  // A failed allocation throws, and the descriptor would leak if it were not closed before the
  // exception goes on.
  try {
    out.resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    ::close(fd);
    throw;
  }
  size_t done = 0;
  // One read may return fewer bytes than asked for, and a signal may interrupt it, so the loop
  // goes on until the buffer is full. A result of 0 means the file became shorter after its size
  // was taken, which ends as cannot_read.
  while (done < out.size()) {
    const ssize_t n = ::read(fd, &out[done], out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != out.size()) {
    out.clear();
    return ReadStatus::cannot_read;
  }
  return ReadStatus::ok;
}

}  // namespace

ReadStatus read_text_file(const fs::path& path, uint64_t limit, std::string& out) {
  return read_whole(path, limit, out);
}

// Wraps read_whole with the 256 MiB limit and turns its status into a message. error is written
// only on failure.
bool read_file(const fs::path& path, std::vector<uint8_t>& out, std::string& error) {
  switch (read_whole(path, kReadLimit, out)) {
    case ReadStatus::ok:
      return true;
    case ReadStatus::cannot_open:
      error = "cannot open " + path.string();
      return false;
    case ReadStatus::too_large:
      error = "archive is too large";
      return false;
    case ReadStatus::cannot_read:
      break;
  }
  error = "cannot read " + path.string();
  return false;
}

// Applies the strict rules for names from archives, which also keep them usable on Windows. Both
// slashes separate parts, and an absolute name or a drive prefix such as "C:" is refused.
bool safe_archive_name(const std::string& name) {
  if (name.empty() || name.size() > 512 || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':')
    return false;
  for (const std::string& c : split_components(name, true)) {
    // An empty part refuses "a//b" and a trailing slash. Windows drops spaces and dots at the end
    // of a name, so "a." and "a" could become the same file there.
    if (c.empty() || c == "." || c == ".." || c == ".git" || c.back() == ' ' || c.back() == '.') return false;
    for (const char ch : c)
      if (static_cast<unsigned char>(ch) < 0x20 || std::string("<>:\"|?*").find(ch) != std::string::npos) return false;
    if (reserved_stem(c)) return false;
  }
  return true;
}

// Looser than safe_archive_name: empty parts pass, because package_file_path skips them.
// Backslashes and colons are refused anywhere, and so are "." and ".." as whole parts.
bool package_relative_path(const std::string& text) {
  if (text.empty() || text.find(':') != std::string::npos || text.find('\\') != std::string::npos || text[0] == '/')
    return false;
  for (const std::string& c : split_components(text, false))
    if (c == "." || c == "..") return false;
  return true;
}

// Also returns true when the path cannot be examined, so a missing file is refused in the same way
// as a link. error is set only in that case and is not cleared otherwise.
bool hd_path_is_link(const fs::path& path, std::error_code& error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    error = std::error_code(errno, std::generic_category());
    return true;
  }
  return S_ISLNK(st.st_mode);
}

// Tests every step from the package folder down. For "gfx/a.png" it looks at the folder, then
// "gfx", then "gfx/a.png", because lstat alone would follow a link in an earlier part of the path.
// out is written only on success.
bool package_file_path(const Package& package, const std::string& relative, fs::path& out, std::string& error,
                       const std::string& label) {
  if (!package_relative_path(relative)) {
    error = label + " path must be relative to its package";
    return false;
  }
  std::error_code ec;
  if (hd_path_is_link(package.directory, ec)) {
    error = label + " root is missing or is a link";
    return false;
  }
  fs::path path = package.directory;
  for (const std::string& c : split_components(relative, false)) {
    if (c.empty()) continue;  // "a//b" names a/b; an empty step must not make lstat follow a link
    path /= c;
    if (hd_path_is_link(path, ec)) {
      error = label + " is missing or is a link: " + relative;
      return false;
    }
  }
  out = path;
  return true;
}

bool hd_asset_path(const Package& package, const std::string& relative, fs::path& out, std::string& error) {
  return package_file_path(package, relative, out, error, "HD pack asset");
}

}  // namespace NESZeltra

using namespace NESZeltra;

// Gives C callers a copy of a file from a package in the committed plan. On success it returns 1,
// and the caller must release the buffer with nes_mod_runtime_free_blob_c. Once both output
// pointers are known to be non-null, every failure leaves null and 0 in them.
extern "C" int nes_mod_read_package_file(const char* package_id, const char* relative_path, uint8_t** out_data,
                                         uint32_t* out_size) {
  if (!out_data) return 0;
  *out_data = nullptr;
  if (!out_size) return 0;
  *out_size = 0;
  if (!package_id || !relative_path) return 0;
  try {
    Runtime& rt = state();
    if (!rt.loaded || !rt.committed) return 0;
    bool in_plan = false;
    // Being selected is not enough: the package must also supply a plugin to the committed plan.
    for (const ResolvedPlugin& r : rt.plan.plugins) in_plan = in_plan || r.package_id == package_id;
    if (!in_plan) return 0;
    const Package* p = selected_package(rt, package_id);
    if (!p || !target_matches(*p, rt)) return 0;
    fs::path path;
    std::string error;
    if (!package_file_path(*p, relative_path, path, error, "Package file")) {
      rt.last_error = std::string(package_id) + ": " + error;
      return 0;
    }
    struct stat st;
    const int fd = open_regular_file(path, st);
    // The descriptor is tested first, because st may not be filled in when opening fails.
    if (fd < 0 || static_cast<uint64_t>(st.st_size) > kPackageFileLimit) {
      if (fd >= 0) ::close(fd);
      rt.last_error = std::string(package_id) + ": cannot read " + relative_path;
      return 0;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // An empty file still gets one byte, since malloc(0) may return null and would look like a
    // failed allocation.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data) {
      ::close(fd);
      return 0;
    }
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    const bool ok = done == size;
    if (!ok) {
      std::free(data);
      return 0;
    }
    *out_data = data;
    *out_size = static_cast<uint32_t>(size);
    return 1;
  } catch (...) {
    return 0;
  }
}

// The buffer came from malloc, so it must be released with free and not with delete. Null is
// accepted and does nothing.
extern "C" void nes_mod_runtime_free_blob_c(uint8_t* data) { std::free(data); }
