// Box-art download for disc-based consoles: serials, the address template, a picture check, the curl
// fetcher and one background job at a time.
#ifndef LAUNCHER_COVER_H
#define LAUNCHER_COVER_H

#include <stddef.h>
#include <stdint.h>

// (user data, URL, temporary path) → 0 downloaded, 1 not found at the source, 2 failed, 3 no download
// tool, 4 the download passed the size limit (nothing is kept).
typedef int32_t (*LauncherCoverFetch)(void* user, const char* url, const char* temp_path);

int32_t launcher_cover_template_ok(const char* url_template);
int32_t launcher_cover_fetch_offered(const char* url_template, int32_t withheld);
int32_t launcher_cover_tool_available();
int32_t launcher_cover_serial(const char* text, char out[16]);
int32_t launcher_cover_url(const char* url_template, const char* serial, char* out, size_t size);
int32_t launcher_cover_check_file(const char* path, int32_t* width, int32_t* height);
// The same check over bytes in memory.
int32_t launcher_cover_check_bytes(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
int32_t launcher_cover_fetch_curl(void* user, const char* url, const char* temp_path);
int32_t launcher_cover_fetch_sync(const char* url_template, const char* const* serials, int32_t count,
                                  const char* destination, LauncherCoverFetch fetch, void* user,
                                  char result_serial[16]);
int32_t launcher_cover_job_start(const char* url_template, const char* const* serials, int32_t count,
                                 const char* destination, LauncherCoverFetch fetch, void* user);
int32_t launcher_cover_job_poll(char serial_out[16]);
int32_t launcher_cover_job_take_finished();
const char* launcher_cover_state_text(int32_t code);

// The download tool and its bounds: null or 0 values restore /usr/bin/curl, 8,388,608 bytes, 30,000 ms.
void launcher_cover_set_tool(const char* tool_path, int64_t max_bytes, int32_t timeout_ms);
// The bounds in force.
void launcher_cover_tool_limits(int64_t* max_bytes, int32_t* timeout_ms);

#endif
