/*
 * Loads and stores the nonvolatile bytes of a region as a raw file, and works out where such files
 * live. Loading and storing both ask the machine for the region's size first and treat it as the
 * exact file length. Among the path helpers, resolve gives two paths a comparable form, while the
 * folder helpers find or create a place for the default save file. Failures come back as false or
 * an empty string.
 */
#include "host/cyc_saves.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/pending_machine.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "util/atomic_file.h"

namespace {

// Only a stored switch: save_load and save_write do not test it, so a caller has to ask before
// using them.
bool g_saves = true;

// Lexical resolution: absolute, with "." and ".." folded; the longest existing leading folder is
// resolved through the file system so that links and mount points compare as the system sees them.
bool resolve(const char* path, std::string* out) {
  if (!path || !*path) return false;
  std::string full = path;
  if (full[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    const size_t j = full.find('/', i);
    const std::string part = full.substr(i, j == std::string::npos ? std::string::npos : j - i);
    // Folding is done on the text: "/a/./b/../c" leaves the parts a and c, and ".." at the root
    // stays at the root.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // Resolve the longest prefix that exists.
  size_t known = parts.size();
  std::string resolved;
  // Tries the whole path first and drops one part at a time, so the first hit is the longest. If
  // /mnt/s links to /data and new.sav does not exist yet, /mnt/s/new.sav becomes /data/new.sav.
  for (; known > 0; --known) {
    std::string prefix;
    for (size_t k = 0; k < known; ++k) prefix += "/" + parts[k];
    char real[PATH_MAX];
    if (realpath(prefix.c_str(), real)) {
      resolved = real;
      break;
    }
  }
  // A bare root would give "//name" once the remaining parts are appended.
  if (resolved == "/") resolved.clear();
  for (size_t k = known; k < parts.size(); ++k) resolved += "/" + parts[k];
  *out = resolved.empty() ? "/" : resolved;
  return true;
}

std::string after_last_separator(const std::string& path) {
  const size_t cut = path.find_last_of('/');  // a backslash is an ordinary file-name character here
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool make_folders(const std::string& path) {
  // Starts at 1 to skip the leading slash. For "/a/b/c" the loop makes /a and /a/b, and the last
  // call makes /a/b/c; folders that exist already pass through EEXIST.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/' && !make_folder(path.substr(0, i))) return false;
  return make_folder(path);
}

// make_folder also succeeds when the name already exists, so this tells whether it is a folder
// that new files can be created in, which takes both write and search permission.
bool writable_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool cyc_host_saves_enabled() { return g_saves; }
void cyc_host_set_saves_enabled(bool on) { g_saves = on; }

bool save_paths_distinct(const char* first, const char* second) {
  std::string a, b;
  if (!resolve(first, &a) || !resolve(second, &b)) return false;
  return strcasecmp(a.c_str(), b.c_str()) != 0;
}

bool save_load(const char* path, uint32_t region) {
  if (!path || !*path) return true;
  const uint64_t size = cyc_nvram_size(region);
  if (size == 0) {
    std::fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
    return false;
  }
  // Only a regular file (or a link to one) holds a save; a pipe is never waited on.
  FILE* f = zeltra_input_open_regular(path, "rb");
  if (!f) {
    if (errno == ENOENT) return true;  // first run: the region keeps its power-on contents
    std::fprintf(stderr, "cannot read save %s: %s\n", path,
                 errno == EINVAL ? "not a regular file" : std::strerror(errno));
    return false;
  }
  std::vector<uint8_t> bytes(size);
  // The extra fgetc catches a file that is too long. For a region of 8192 bytes, 8191 fails the
  // fread count and 8193 leaves a byte to read; ferror keeps a read error from passing as the end.
  const bool exact = std::fread(bytes.data(), 1, size, f) == size && std::fgetc(f) == EOF && !std::ferror(f);
  std::fclose(f);
  if (!exact || !cyc_nvram_import(region, bytes.data(), size)) {
    std::fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size_t(size));
    return false;
  }
  return true;
}

bool save_write(const char* path, uint32_t region) {
  const uint64_t size = cyc_nvram_size(region);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size);
  // The export fills a private buffer first; if it fails, the store is not reached and the file is
  // not touched.
  if (!cyc_nvram_export(region, bytes.data(), size) ||
      zeltra_atomic_file_store_output(path, bytes.data(), size, 0) != 1) {
    std::fprintf(stderr, "cannot write save %s; previous file retained\n", path);
    return false;
  }
  return true;
}

std::string cyc_default_save_path(const std::string& image_path) {
  char exe[900];
  // readlink adds no terminator, so one byte is held back for the one written below. On failure
  // the folder stays "." and the program name keeps its default.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = ".";
  std::string program = "cyc_interp";
  if (n > 0) {
    exe[n] = '\0';
    const std::string full = exe;
    const size_t cut = full.find_last_of('/');
    if (cut != std::string::npos) dir = full.substr(0, cut);
    program = after_last_separator(full);
  }
  std::string saves = dir + "/saves";
  if (!make_folder(saves) || !writable_folder(saves)) {
    // An installed program's folder may be read-only: keep saves in the user's data folder.
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute values are used; an unset, empty or relative one falls through to the next
    // choice.
    if (data && *data == '/')
      saves = std::string(data) + "/" + program + "/saves";
    else if (home && *home == '/')
      saves = std::string(home) + "/.local/share/" + program + "/saves";
    else
      return {};
    if (!make_folders(saves)) return {};
  }
  const std::string name = after_last_separator(image_path);
  // Only the last extension goes: "game.v1.nes" gives "game.v1.sav".
  const size_t dot = name.find_last_of('.');
  const std::string path = saves + "/" + (dot == std::string::npos ? name : name.substr(0, dot)) + ".sav";
  // Keeps the path and its terminator within 1024 bytes; a longer one is refused rather than cut.
  if (saves.size() > 999 || path.size() >= 1024) return {};
  return path;
}
