// The diagnostics session for plain C callers (the replay recorder): an opaque handle, three
// records and functions that never let a failure cross the boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// Read once by create. The strings are borrowed, so they must stay valid until that call returns.
typedef struct ZeltraDiagSessionConfig {
  const char* folder;     // UTF-8; null: empty path
  const char* name;       // null: empty
  const char* extension;  // null: ".replay"
  uint32_t digits;
  uint32_t first_segment;
  uint32_t segment_frames;
  uint32_t max_segments;
  uint64_t queue_bytes;
  uint64_t history_bytes;
  uint64_t segment_bytes;
  uint32_t stop_when_full;  // exactly 1: a full queue stops the session; else a gap
} ZeltraDiagSessionConfig;

// Opaque because the real struct holds C++ members; C code can only pass the pointer around.
typedef struct ZeltraDiagSession ZeltraDiagSession;

// One record serves both arrays of the begin call, and the array it is in decides how source_path
// is read. A null array is accepted only with a count of 0.
typedef struct ZeltraReplaySidecar {
  const char* source_path;  // copied file (first array) or the text itself (second array)
  const char* suffix;       // appended to the segment path
} ZeltraReplaySidecar;

// Describes one piece of a frame by its index in the array. Any non-zero unchanged value counts as
// true.
typedef struct ZeltraReplayPart {
  const void* data;
  uint64_t size;
  uint8_t unchanged;
} ZeltraReplayPart;

void zeltra_diag_session_streaming_profile(ZeltraDiagSessionConfig* config, const char* folder, const char* name);
// Null on failure, with no reason given. A null config selects the built-in profile with an empty
// folder and name.
ZeltraDiagSession* zeltra_diag_session_create(const ZeltraDiagSessionConfig* config);
// Releases the handle in all cases; null means there was nothing to report. Do not free the
// returned text, and copy it if another session is destroyed later on the same thread.
const char* zeltra_diag_session_destroy(ZeltraDiagSession* session);
bool zeltra_diag_session_begin(ZeltraDiagSession* session, const char* header, const ZeltraReplaySidecar* copies,
                               uint32_t copy_count, const ZeltraReplaySidecar* texts, uint32_t text_count);
bool zeltra_diag_session_snapshot(ZeltraDiagSession* session, const void* data, uint64_t size, char kind);
bool zeltra_diag_session_snapshot_raw(ZeltraDiagSession* session, const void* data, uint64_t size);
bool zeltra_diag_session_line(ZeltraDiagSession* session, const char* text);
// Takes at most 12 parts; parts may be null only when count is 0.
bool zeltra_diag_session_frame(ZeltraDiagSession* session, uint64_t frame, const ZeltraReplayPart* parts,
                               uint32_t count);
bool zeltra_diag_session_end(ZeltraDiagSession* session);
bool zeltra_diag_session_ready(ZeltraDiagSession* session);
void zeltra_diag_session_completed_frame(ZeltraDiagSession* session);
bool zeltra_diag_session_needs_segment(ZeltraDiagSession* session, uint64_t epoch, uint64_t pending_bytes);
void zeltra_diag_session_accept_epoch(ZeltraDiagSession* session, uint64_t epoch);
bool zeltra_diag_session_recording(ZeltraDiagSession* session);
bool zeltra_diag_session_segment_open(ZeltraDiagSession* session);
uint32_t zeltra_diag_session_segment(ZeltraDiagSession* session);
// The current number plus one: 8 while the segment query gives 7. A null handle gives 0 from both.
uint32_t zeltra_diag_session_next_segment(ZeltraDiagSession* session);
uint32_t zeltra_diag_session_oldest_segment(ZeltraDiagSession* session);
uint64_t zeltra_diag_session_gaps(ZeltraDiagSession* session);
bool zeltra_diag_session_segment_path(ZeltraDiagSession* session, char* buffer, size_t size);
// Null means recording goes on. Otherwise the text belongs to the handle, so copy it before
// destroying the session.
const char* zeltra_diag_session_error(ZeltraDiagSession* session);
void zeltra_diag_session_stop(ZeltraDiagSession* session, const char* reason);
bool zeltra_diag_session_report(ZeltraDiagSession* session, const void* state, uint64_t state_size,
                                const uint32_t* pixels, uint32_t width, uint32_t height, const char* note, char* buffer,
                                size_t size);
bool zeltra_diag_getenv(const char* name, char* buffer, size_t size);
// Unlike the report call, this one needs a buffer: with null it returns false, though the folder
// may have been created.
bool zeltra_diag_prepare_folder(const char* folder, char* buffer, size_t size);

#ifdef __cplusplus
}
#endif
