#include "diag/diag_files.h"

#include <cerrno>
#include <cstring>

#include "util/atomic_file.h"
#include "util/zip_archive.h"

namespace zeltra::diagnostics {

std::FILE* file_open(const std::string& path, const char* mode) {
  if (!zeltra::mods::valid_utf8(path) || std::memchr(path.data(), 0, path.size())) {
    errno = EINVAL;
    return nullptr;
  }
  // The folder's files are regular files only: a pipe or a device planted at one of their names is
  // refused at once instead of holding the writer thread.
  return zeltra_regular_open(path.c_str(), mode, mode[0] != 'r');
}

int file_remove(const std::string& path) {
  if (!zeltra::mods::valid_utf8(path) || std::memchr(path.data(), 0, path.size())) {
    errno = EINVAL;
    return -1;
  }
  return std::remove(path.c_str());
}

}  // namespace zeltra::diagnostics
