/*
 * Replaces a state file by writing a temporary file, flushing it and committing it over the old
 * one, with each failing step turned into a message for the caller.
 */
#include "mods/state_file.h"

#include <cerrno>
#include <cstring>

#include "util/atomic_file.h"

namespace zeltra::mods {

bool write_state_file(const std::string& path, const std::string& text, std::string& error) {
  zeltra_atomic_file* f = zeltra_atomic_file_begin_output_as(path.c_str(), ".tmp", text.size(), 0);
  if (!f) {
    error = "cannot write mod state";
    return false;
  }
  if (!zeltra_atomic_file_write(f, text.data(), text.size()) || !zeltra_atomic_file_flush(f)) {
    zeltra_atomic_file_abort(f);
    error = "cannot finish writing mod state";
    return false;
  }
  // Cleared so that an older error is not reported as the cause; if commit sets none, EIO is used.
  errno = 0;
  int writing_failed = 0;
  if (!zeltra_atomic_file_commit_report(f, &writing_failed)) {
    const int e = errno;
    if (writing_failed) {
      error = "cannot finish writing mod state";
      return false;
    }
    error = std::string("cannot publish mod state: ") + std::strerror(e ? e : EIO);
    return false;
  }
  return true;
}

}  // namespace zeltra::mods
