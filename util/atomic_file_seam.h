// Fault-injection seam of the crash-safe file replacement, for tests only. Before each
// operating-system step the hook (when set) is asked; a nonzero answer is taken as the errno
// of that step failing, and the step is not performed. The hook is process-wide and unlocked.
#ifndef ZELTRA_ATOMIC_FILE_SEAM_H
#define ZELTRA_ATOMIC_FILE_SEAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum zeltra_atomic_step : uint32_t {
  ZELTRA_STEP_OPEN = 0,        // create-new open of the temporary file (exclusive mode: the target)
  ZELTRA_STEP_FDOPEN = 1,      // wrapping the descriptor in a stream
  ZELTRA_STEP_WRITE = 2,       // fwrite, or write() in exclusive mode
  ZELTRA_STEP_FLUSH = 3,       // fflush
  ZELTRA_STEP_FSYNC = 4,       // fsync of the file
  ZELTRA_STEP_CLOSE = 5,       // fclose
  ZELTRA_STEP_RENAME = 6,      // rename (replace) or renameat2 RENAME_NOREPLACE (create)
  ZELTRA_STEP_LINK = 7,        // create mode's fallback when renameat2 is unsupported
  ZELTRA_STEP_UNLINK = 8,      // removing the temporary name after the link fallback
  ZELTRA_STEP_OPEN_DIR = 9,    // opening the target's folder
  ZELTRA_STEP_FSYNC_DIR = 10,  // fsync of the folder
  ZELTRA_STEP_COUNT = 11
};

// `path` is the file the step works on (the folder for the folder steps).
typedef int (*zeltra_atomic_fault_hook)(void* user, enum zeltra_atomic_step step, const char* path);

void zeltra_atomic_file_set_fault_hook(zeltra_atomic_fault_hook hook, void* user);

#ifdef __cplusplus
}
#endif

#endif
