#include "util/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>

#include "util/atomic_file_seam.h"

// In-place mode writes an existing device or pipe as it stands: no temporary file, no rename.
enum : uint32_t { kModeReplace = 0, kModeCreate = 1, kModeExclusive = 2, kModeInPlace = 3 };

struct zeltra_atomic_file {
  FILE* stream;                // write stream over the file being written; null once closed
  char* target_path;           // the target as an absolute path
  char* temp_path;             // the file actually created; in exclusive mode the target itself
  uint64_t limit;              // bytes declared at begin
  uint64_t written;            // bytes accepted so far
  uint32_t failed;             // sticky: write and flush refuse, commit fails
  uint32_t remove_on_failure;  // the temporary file is ours and goes if we do not publish it
  uint32_t mode;
  unsigned perm;  // permission bits of the new file (before the umask)
  uint32_t reserved;
};

namespace {

zeltra_atomic_fault_hook g_hook = nullptr;
void* g_hook_user = nullptr;

// Nonzero when the test seam wants this step to fail; errno is then set to its answer.
inline int injected(zeltra_atomic_step step, const char* path) {
  if (!g_hook) return 0;
  int e = g_hook(g_hook_user, step, path);
  if (e) errno = e;
  return e;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const unsigned char* s) {
  while (*s) {
    unsigned c = *s;
    int extra;
    unsigned min;
    if (c < 0x80) {
      ++s;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, c &= 0x07;
    } else {
      return false;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) return false;  // also stops at the terminator
      c = (c << 6) | (*s & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

// The path as an absolute path, fixed against the current folder now. Not normalised:
// folding ".." lexically could name a different file than the caller's path does.
char* absolute_path(const char* path) {
  size_t len = strlen(path);
  if (path[0] == '/') {
    char* out = static_cast<char*>(malloc(len + 1));
    if (out) memcpy(out, path, len + 1);
    return out;
  }
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return nullptr;
  size_t clen = strlen(cwd);
  bool slash = clen > 0 && cwd[clen - 1] == '/';
  char* out = static_cast<char*>(malloc(clen + (slash ? 0 : 1) + len + 1));
  if (out) {
    memcpy(out, cwd, clen);
    size_t at = clen;
    if (!slash) out[at++] = '/';
    memcpy(out + at, path, len + 1);
  }
  free(cwd);
  return out;
}

void free_handle(zeltra_atomic_file* f) {
  free(f->target_path);
  free(f->temp_path);
  free(f);
}

// Ends an unsuccessful operation: the stream is closed, our temporary file removed.
int fail_and_free(zeltra_atomic_file* f) {
  if (f->stream) fclose(f->stream);
  if (f->remove_on_failure) unlink(f->temp_path);
  free_handle(f);
  return 0;
}

// Creates temp_path new and wraps it in a stream. On failure errno tells why; EEXIST
// means the name is taken.
bool open_exclusive(zeltra_atomic_file* f) {
  if (injected(ZELTRA_STEP_OPEN, f->temp_path)) return false;
  int fd;
  do {
    fd = open(f->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, f->perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  f->remove_on_failure = f->mode != kModeExclusive;
  if (injected(ZELTRA_STEP_FDOPEN, f->temp_path)) {
    close(fd);
    return false;
  }
  f->stream = fdopen(fd, "wb");
  if (!f->stream) {
    int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  return true;
}

// A rename may replace a regular file or a link (the link itself, never what it names), or publish a
// new name; renaming over a device, pipe or folder would replace that node itself.
bool replaceable(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

// A temporary file of a fixed name (the target followed by `suffix`), for files whose leftovers a user
// should recognise. A leftover of a killed run (a file or a link of that name) is removed and the name
// created new, never opened through a link; anything else of that name is refused.
bool open_named(zeltra_atomic_file* f) {
  struct stat st;
  if (lstat(f->temp_path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) unlink(f->temp_path);
  return open_exclusive(f);
}

zeltra_atomic_file* atomic_begin(const char* path, uint64_t limit, uint32_t mode, unsigned perm = 0666,
                                 const char* suffix = nullptr) {
  if (!path || !*path) return nullptr;
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(path))) return nullptr;
  zeltra_atomic_file* f = static_cast<zeltra_atomic_file*>(calloc(1, sizeof(zeltra_atomic_file)));
  if (!f) return nullptr;
  f->limit = limit;
  f->mode = mode;
  f->perm = perm;
  f->target_path = absolute_path(path);
  if (!f->target_path) return fail_and_free(f), nullptr;
  size_t temp_size = strlen(f->target_path) + 64 + (suffix ? strlen(suffix) : 0);
  f->temp_path = static_cast<char*>(malloc(temp_size));
  if (!f->temp_path) return fail_and_free(f), nullptr;

  if (mode == kModeExclusive) {
    memcpy(f->temp_path, f->target_path, strlen(f->target_path) + 1);
    if (open_exclusive(f)) return f;
    return fail_and_free(f), nullptr;
  }
  if (mode == kModeReplace && !replaceable(f->target_path)) return fail_and_free(f), nullptr;
  if (suffix) {
    snprintf(f->temp_path, temp_size, "%s%s", f->target_path, suffix);
    if (open_named(f)) return f;
    return fail_and_free(f), nullptr;
  }
  for (unsigned counter = 0; counter < 16; ++counter) {
    int n = snprintf(f->temp_path, temp_size, "%s.tmp-%lu-%p-%u", f->target_path,
                     static_cast<unsigned long>(static_cast<uint32_t>(getpid())), static_cast<void*>(f), counter);
    if (n < 0 || static_cast<size_t>(n) >= temp_size) break;
    if (open_exclusive(f)) return f;
    // The file exists but has no stream: this attempt is over.
    if (f->remove_on_failure || errno != EEXIST) break;
  }
  return fail_and_free(f), nullptr;
}

// Makes the folder entry of a new or renamed file durable. The file itself is already
// published, so a folder that cannot be synced (some file systems refuse) is not a failure
// of the replacement: reporting one would tell the caller the previous file was kept.
void sync_folder(const char* file_path) {
  const char* slash = strrchr(file_path, '/');
  size_t len = slash ? static_cast<size_t>(slash - file_path) : 0;
  char* dir = static_cast<char*>(malloc(len + 2));
  if (!dir) return;
  if (len == 0) {
    dir[0] = '/';
    dir[1] = '\0';
  } else {
    memcpy(dir, file_path, len);
    dir[len] = '\0';
  }
  if (!injected(ZELTRA_STEP_OPEN_DIR, dir)) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (!injected(ZELTRA_STEP_FSYNC_DIR, dir)) fsync(fd);
      close(fd);
    }
  }
  free(dir);
}

// Publishes the closed temporary file at the target without replacing an existing one.
bool publish_no_replace(zeltra_atomic_file* f) {
  if (!injected(ZELTRA_STEP_RENAME, f->temp_path)) {
    if (renameat2(AT_FDCWD, f->temp_path, AT_FDCWD, f->target_path, RENAME_NOREPLACE) == 0) return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // The file system cannot rename without replacing: a hard link refuses an existing name.
  if (injected(ZELTRA_STEP_LINK, f->target_path) || link(f->temp_path, f->target_path) != 0) return false;
  // The new file is published now; a temporary name that will not go is only a leftover.
  if (!injected(ZELTRA_STEP_UNLINK, f->temp_path)) unlink(f->temp_path);
  return true;
}

}  // namespace

extern "C" {

void zeltra_atomic_file_set_fault_hook(zeltra_atomic_fault_hook hook, void* user) {
  g_hook = hook;
  g_hook_user = user;
}

zeltra_atomic_file* zeltra_atomic_file_begin(const char* path, uint64_t limit) {
  return atomic_begin(path, limit, kModeReplace);
}

zeltra_atomic_file* zeltra_atomic_file_begin_create(const char* path, uint64_t limit) {
  return atomic_begin(path, limit, kModeCreate);
}

int zeltra_atomic_file_write(zeltra_atomic_file* f, const void* data, uint64_t size) {
  if (!f || f->failed) return 0;
  if ((!data && size != 0) || size > f->limit - f->written) {
    f->failed = 1;
    return 0;
  }
  if (size == 0) return 1;
  if (f->mode != kModeExclusive) {
    if (injected(ZELTRA_STEP_WRITE, f->temp_path) || fwrite(data, 1, size, f->stream) != size) {
      f->failed = 1;
      return 0;
    }
    f->written += size;
    return 1;
  }
  // Exclusive mode writes past the stream's buffer, straight to the file.
  int fd = fileno(f->stream);
  const char* p = static_cast<const char*>(data);
  uint64_t left = size;
  while (left > 0) {
    size_t chunk = left > SSIZE_MAX ? static_cast<size_t>(SSIZE_MAX) : static_cast<size_t>(left);
    ssize_t n = injected(ZELTRA_STEP_WRITE, f->temp_path) ? -1 : write(fd, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->failed = 1;
      return 0;
    }
    p += n;
    left -= static_cast<uint64_t>(n);
  }
  f->written += size;
  return 1;
}

int zeltra_atomic_file_flush(zeltra_atomic_file* f) {
  if (!f || f->failed) return 0;
  if (injected(ZELTRA_STEP_FLUSH, f->temp_path) || fflush(f->stream) != 0 || ferror(f->stream)) {
    f->failed = 1;
    return 0;
  }
  return 1;
}

int zeltra_atomic_file_commit(zeltra_atomic_file* f) { return zeltra_atomic_file_commit_report(f, nullptr); }

int zeltra_atomic_file_commit_report(zeltra_atomic_file* f, int* writing_failed) {
  int unused = 0;
  int& writing = writing_failed ? *writing_failed : unused;
  writing = 0;
  if (!f) return 0;
  if (f->failed) {
    writing = 1;
    return fail_and_free(f);
  }
  if (injected(ZELTRA_STEP_FLUSH, f->temp_path) || fflush(f->stream) != 0 || ferror(f->stream)) {
    f->failed = 1;
    writing = 1;
    return fail_and_free(f);
  }
  // A device or pipe has nothing to force to disk (fsync refuses most of them).
  if (f->mode != kModeInPlace && (injected(ZELTRA_STEP_FSYNC, f->temp_path) || fsync(fileno(f->stream)) != 0))
    return fail_and_free(f);
  if (injected(ZELTRA_STEP_CLOSE, f->temp_path)) {
    writing = 1;
    return fail_and_free(f);
  }
  FILE* stream = f->stream;
  f->stream = nullptr;
  if (fclose(stream) != 0) {
    writing = 1;
    return fail_and_free(f);
  }

  if (f->mode == kModeReplace) {
    if (injected(ZELTRA_STEP_RENAME, f->temp_path) || rename(f->temp_path, f->target_path) != 0)
      return fail_and_free(f);
  } else if (f->mode == kModeCreate) {
    if (!publish_no_replace(f)) return fail_and_free(f);
  }
  f->remove_on_failure = 0;
  if (f->mode != kModeInPlace) sync_folder(f->target_path);
  free_handle(f);
  return 1;
}

void zeltra_atomic_file_abort(zeltra_atomic_file* f) {
  if (f) fail_and_free(f);
}

}  // extern "C"

namespace {

// The file that `path` names once its symbolic links are followed (at most 40 of them); a relative link
// is read against the folder of the link. False when a link cannot be read or the chain is too long.
bool follow_links(const char* path, std::string* out) {
  std::string at = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = at;
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(at.c_str(), &link[0], link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return false;
    if (link[0] != '/') {
      size_t slash = at.rfind('/');
      link = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + link;
    }
    at = link;
  }
  errno = ELOOP;
  return false;
}

// Clears O_NONBLOCK: it was there only so that the open itself could not wait.
bool blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opens an output without waiting: a pipe with no reader fails with ENXIO instead of blocking until
// one comes, a folder with EISDIR. `extra` adds O_CREAT and O_TRUNC for outputs written as they go.
int open_for_output(const char* path, int extra) {
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(path))) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (!blocking(fd)) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// A handle over an existing device or pipe, written where it stands.
zeltra_atomic_file* in_place_begin(const char* target, uint64_t limit) {
  zeltra_atomic_file* f = static_cast<zeltra_atomic_file*>(calloc(1, sizeof(zeltra_atomic_file)));
  if (!f) return nullptr;
  f->limit = limit;
  f->mode = kModeInPlace;
  f->target_path = absolute_path(target);
  f->temp_path = f->target_path ? strdup(f->target_path) : nullptr;
  if (!f->temp_path) return fail_and_free(f), nullptr;
  if (injected(ZELTRA_STEP_OPEN, f->temp_path)) return fail_and_free(f), nullptr;
  int fd = open_for_output(f->temp_path, 0);
  if (fd < 0) return fail_and_free(f), nullptr;
  struct stat st;
  // The node was swapped for a regular file since it was looked at: writing it in place, untruncated,
  // would mix old and new bytes.
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
    close(fd);
    errno = EAGAIN;
    return fail_and_free(f), nullptr;
  }
  f->stream = fdopen(fd, "wb");
  if (!f->stream) {
    int e = errno;
    close(fd);
    errno = e;
    return fail_and_free(f), nullptr;
  }
  return f;
}

int one_shot(const char* path, const void* data, uint64_t size, uint32_t mode, unsigned perm = 0666) {
  if (!data && size != 0) return 0;
  zeltra_atomic_file* f = atomic_begin(path, size, mode, perm);
  if (!f) return 0;
  if (!zeltra_atomic_file_write(f, data, size)) return fail_and_free(f);
  return zeltra_atomic_file_commit(f);
}

}  // namespace

extern "C" {

int zeltra_atomic_file_store(const char* path, const void* data, uint64_t size) {
  return one_shot(path, data, size, kModeReplace);
}

int zeltra_atomic_file_create(const char* path, const void* data, uint64_t size) {
  return one_shot(path, data, size, kModeCreate);
}

int zeltra_atomic_file_store_keep(const char* path, const void* data, uint64_t size) {
  return zeltra_atomic_file_store_output(path, data, size, 0);
}

zeltra_atomic_file* zeltra_atomic_file_begin_output(const char* path, uint64_t limit, int stream) {
  return zeltra_atomic_file_begin_output_as(path, nullptr, limit, stream);
}

zeltra_atomic_file* zeltra_atomic_file_begin_output_as(const char* path, const char* temp_suffix, uint64_t limit,
                                                       int stream) {
  if (!path || !*path || (temp_suffix && !*temp_suffix)) return nullptr;
  std::string target;
  if (!follow_links(path, &target)) return nullptr;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (!stream || S_ISDIR(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return nullptr;
    }
    return in_place_begin(target.c_str(), limit);
  }
  unsigned perm = exists ? static_cast<unsigned>(st.st_mode & 07777) : 0666;
  zeltra_atomic_file* f = atomic_begin(target.c_str(), limit, kModeReplace, perm, temp_suffix);
  if (!f || !exists) return f;
  int fd = fileno(f->stream);
  // The owner first: a change of owner may clear the set-id bits that fchmod then puts back. A process
  // that may not give the file away still writes it, as its own.
  if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
  // The open call left the umask's bits out.
  if (fchmod(fd, perm) != 0) return fail_and_free(f), nullptr;
  return f;
}

int zeltra_atomic_file_store_output(const char* path, const void* data, uint64_t size, int stream) {
  if (!data && size != 0) return 0;
  zeltra_atomic_file* f = zeltra_atomic_file_begin_output(path, size, stream);
  if (!f) return 0;
  if (!zeltra_atomic_file_write(f, data, size)) return fail_and_free(f);
  return zeltra_atomic_file_commit(f);
}

FILE* zeltra_output_open(const char* path, const char* mode) {
  if (!path || !*path || !mode || mode[0] != 'w') {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open_for_output(path, O_CREAT | O_TRUNC);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

FILE* zeltra_input_open_regular(const char* path, const char* mode) {
  if (!mode || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  return zeltra_regular_open(path, mode, 0);
}

FILE* zeltra_regular_open(const char* path, const char* mode, int no_follow) {
  int flags;
  if (!path || !*path || !mode) {
    flags = -1;
  } else if (mode[0] == 'r') {
    flags = O_RDONLY;
  } else if (mode[0] == 'w') {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else if (mode[0] == 'a') {
    flags = O_WRONLY | O_CREAT | O_APPEND;
  } else {
    flags = -1;
  }
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (no_follow) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  int e;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else if (!S_ISREG(st.st_mode)) {
    e = EINVAL;
  } else if (!blocking(fd)) {
    e = errno;
  } else if (FILE* f = fdopen(fd, mode)) {
    return f;
  } else {
    e = errno;
  }
  close(fd);
  errno = e;
  return nullptr;
}

int zeltra_atomic_file_create_private(const char* path, const void* data, uint64_t size) {
  return one_shot(path, data, size, kModeCreate, 0600);
}

int zeltra_file_create_exclusive(const char* path, const void* data, uint64_t size) {
  return one_shot(path, data, size, kModeExclusive);
}

}  // extern "C"
