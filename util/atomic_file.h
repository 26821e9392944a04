// Crash-safe file replacement. Whoever opens the target afterwards finds the complete
// previous file or the complete new one: the bytes go to a fresh temporary file beside the
// target, are forced to disk, and one rename publishes them.
//
// Modes: replace (the target may exist), create (publishes only if no file of that name
// exists), exclusive (the target itself is created new and written in place; no rename, so a
// failure leaves whatever was written).
//
// Results: 1 success, 0 failure (or a null handle). No reason is reported and nothing is printed.
// After any failure or abort in replace or create mode the target is unchanged and the
// temporary file is gone. The target's folder is never created here.
#ifndef ZELTRA_ATOMIC_FILE_H
#define ZELTRA_ATOMIC_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zeltra_atomic_file zeltra_atomic_file;

// Paths are UTF-8; a relative path is resolved against the current folder at begin.
// `limit` is the total number of bytes the caller will write.
zeltra_atomic_file* zeltra_atomic_file_begin(const char* path, uint64_t limit);
zeltra_atomic_file* zeltra_atomic_file_begin_create(const char* path, uint64_t limit);
int zeltra_atomic_file_write(zeltra_atomic_file* file, const void* data, uint64_t size);
// Empties the stream buffer into the file; does not force it to disk.
int zeltra_atomic_file_flush(zeltra_atomic_file* file);
// Forces the contents to disk and publishes them; consumes the handle either way.
int zeltra_atomic_file_commit(zeltra_atomic_file* file);
// Discards the write and the temporary file; consumes the handle.
void zeltra_atomic_file_abort(zeltra_atomic_file* file);

int zeltra_atomic_file_store(const char* path, const void* data, uint64_t size);
int zeltra_atomic_file_create(const char* path, const void* data, uint64_t size);
// Replace mode for a file a user may have set up: a symbolic link is followed to the file it names
// (that file is replaced, the link stays), and an existing file keeps its permission bits and, where
// the process may give them, its owner and group.
int zeltra_atomic_file_store_keep(const char* path, const void* data, uint64_t size);
// Create mode for a file only its owner may read and write (0600).
int zeltra_atomic_file_create_private(const char* path, const void* data, uint64_t size);
int zeltra_file_create_exclusive(const char* path, const void* data, uint64_t size);

#ifdef __cplusplus
}
#endif

#endif
