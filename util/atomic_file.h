// Crash-safe file replacement. Whoever opens the target afterwards finds the complete
// previous file or the complete new one: the bytes go to a fresh temporary file beside the
// target, are forced to disk, and one rename publishes them.
//
// Modes: replace (the target may exist), create (publishes only if no file of that name
// exists), exclusive (the target itself is created new and written in place; no rename, so a
// failure leaves whatever was written).
//
// Results: 1 success, 0 failure (or a null handle). No reason is reported and nothing is printed.
// Replace mode never renames over an existing path that is not a regular file (or a link).
// After any failure or abort in replace or create mode the target is unchanged and the
// temporary file is gone. The target's folder is never created here.
#ifndef ZELTRA_ATOMIC_FILE_H
#define ZELTRA_ATOMIC_FILE_H

#include <stdint.h>
#include <stdio.h>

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
// The same, telling a failure to get the bytes out (a write, the flush or the close: `*writing_failed`
// set to 1) from a failure to force them to disk or publish them (0).
int zeltra_atomic_file_commit_report(zeltra_atomic_file* file, int* writing_failed);
// Discards the write and the temporary file; consumes the handle.
void zeltra_atomic_file_abort(zeltra_atomic_file* file);

int zeltra_atomic_file_store(const char* path, const void* data, uint64_t size);
int zeltra_atomic_file_create(const char* path, const void* data, uint64_t size);
// Replace mode for a file a user may have set up: a symbolic link is followed to the file it names
// (that file is replaced, the link stays), and an existing file keeps its permission bits and, where
// the process may give them, its owner and group. The output rule below with `stream` zero.
int zeltra_atomic_file_store_keep(const char* path, const void* data, uint64_t size);

// Outputs a user names (logs, pictures, states, saves, settings). One rule for all of them: a symbolic
// link is followed to the file it names (that file is written, the link stays, its permission bits are
// kept); an existing path that is not a regular file is never renamed over. With `stream` nonzero such a
// path (a device, a pipe) is written in place, without a temporary file (commit flushes and closes);
// with `stream` zero it is refused. A folder is always refused, and so is a pipe that nobody reads
// (ENXIO: the write would wait for a reader for ever). A regular file is replaced crash-safely.
zeltra_atomic_file* zeltra_atomic_file_begin_output(const char* path, uint64_t limit, int stream);
int zeltra_atomic_file_store_output(const char* path, const void* data, uint64_t size, int stream);
// The same with a temporary file of a fixed name, the target followed by `temp_suffix` (for example
// ".tmp"), where a user should recognise what a killed run left; a leftover of that name is reused.
zeltra_atomic_file* zeltra_atomic_file_begin_output_as(const char* path, const char* temp_suffix, uint64_t limit,
                                                       int stream);
// The same rule for an output written as it goes (traces, logs, sound): a regular file is truncated and
// written in place (a link is written through), another file is written in place, a folder or a pipe
// without a reader is refused. Null with errno on failure. `mode` is "w" or "wb".
FILE* zeltra_output_open(const char* path, const char* mode);
// Reading back a file a user names (an earlier log to merge, a save): only a regular file (or a link
// to one) is opened, never waiting on a pipe or a device. Null with errno: ENOENT when nothing is
// there, EINVAL when the path is not a regular file. `mode` is "r" or "rb".
FILE* zeltra_input_open_regular(const char* path, const char* mode);
// The same terms for a file the program keeps for itself and writes in place (a log it appends to): "w"
// truncates, "a" appends, both create a missing file; a pipe, a device or a folder is refused (EINVAL,
// or ENXIO for a pipe without a reader on "w" and "a") without waiting. `no_follow` nonzero also refuses
// a symbolic link at the final name (ELOOP). `mode` is "r", "w" or "a", "b" allowed.
FILE* zeltra_regular_open(const char* path, const char* mode, int no_follow);
// Create mode for a file only its owner may read and write (0600).
int zeltra_atomic_file_create_private(const char* path, const void* data, uint64_t size);
int zeltra_file_create_exclusive(const char* path, const void* data, uint64_t size);

#ifdef __cplusplus
}
#endif

#endif
