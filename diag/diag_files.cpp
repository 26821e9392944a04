#include "diag/diag_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/zip_archive.h"

namespace zeltra::diagnostics {

std::FILE* file_open(const std::string& path, const char* mode) {
  if (!zeltra::mods::valid_utf8(path) || std::memchr(path.data(), 0, path.size())) {
    errno = EINVAL;
    return nullptr;
  }
  int flags = O_CLOEXEC;
  if (mode[0] == 'r') {
    flags |= O_RDONLY;
  } else if (mode[0] == 'w') {
    flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  } else if (mode[0] == 'a') {
    flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int file_remove(const std::string& path) {
  if (!zeltra::mods::valid_utf8(path) || std::memchr(path.data(), 0, path.size())) {
    errno = EINVAL;
    return -1;
  }
  return std::remove(path.c_str());
}

}  // namespace zeltra::diagnostics
