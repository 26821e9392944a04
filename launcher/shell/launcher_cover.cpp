/*
 * Turns disc serials into HTTPS addresses, downloads a box picture with an external tool and keeps
 * it only after checking its header. launcher_cover_fetch_sync does the work: it normalises each
 * serial, fills the template, fetches into a .part file and renames that over the destination. The
 * job functions run it on a detached thread and pass the result through g_job. Tool settings and
 * job state each have their own mutex, and neither is held during a download.
 */
#include "launcher/shell/launcher_cover.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kMaxBytes = 8388608;
constexpr int32_t kTimeoutMs = 30000;
// Equals 8 characters of scheme plus the 439 that launcher_cover_fetch_curl accepts after it. A
// long template with many placeholders can outgrow this and is then refused by launcher_cover_url.
constexpr size_t kUrlMax = 447;

std::mutex g_tool_lock;
std::string g_tool = "/usr/bin/curl";
int64_t g_max_bytes = kMaxBytes;
int32_t g_timeout_ms = kTimeoutMs;

// Holds the request by value because the caller's strings may be gone before the worker thread
// reads them. The data behind user is only borrowed, so it must live until the job is done.
struct CoverJob {
  char url_template[400];
  char serials[4][16];
  int32_t serial_count;
  char destination[1025];
  LauncherCoverFetch fetch;
  void* user;
  char result_serial[16];
  int32_t result;
  int32_t state;  // 0 idle, 1 running, 2 done
  int32_t finished;
};
std::mutex g_job_lock;
CoverJob g_job;

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool url_char(char c) { return alnum(c) || c == '-' || c == '.' || c == '/' || c == '_'; }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

int64_t file_size(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (int64_t)st.st_size : -1;
}

uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Walks the JPEG segments from just behind the two-byte start marker to the first frame header. A
// segment's big-endian length counts its own two bytes but not the marker, so the next one starts
// at pos + 2 + len. The step cap bounds the work on files full of padding or tiny segments.
bool jpeg_size(const std::vector<uint8_t>& d, uint32_t* w, uint32_t* h) {
  size_t pos = 2, n = d.size();
  for (int step = 0; step < 4096; step++) {
    if (pos + 1 >= n || d[pos] != 0xFF) return false;
    uint8_t m = d[pos + 1];
    if (m == 0xFF) {
      pos++;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0x00 || m == 0xD8 || m == 0xD9 || m == 0xDA) return false;
    if (pos + 4 > n) return false;
    uint32_t len = be16(&d[pos + 2]);
    if (len < 2 || pos + 2 + len > n) return false;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      if (len < 8) return false;
      // In range because len >= 8 and the earlier bound give pos + 10 <= n. A picture with 3
      // components must have len 8 + 3 * 3 = 17.
      uint32_t comps = d[pos + 9];
      if (comps < 1 || comps > 4 || len != 8 + 3 * comps) return false;
      *h = be16(&d[pos + 5]);
      *w = be16(&d[pos + 7]);
      return true;
    }
    // The other frame types are refused. C4, C8 and CC share the range but are no frame headers,
    // so they are skipped by length.
    if (m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF)) return false;
    pos += 2 + len;
  }
  return false;
}

// Runs the tool with stdout on the status file, stdin and stderr on /dev/null and `download` as its
// descriptor 3, bounded in time and in the size of every file it writes. The status file is created new,
// never through a link planted at its name. Answers the exit status as waitpid gives it, or -1.
int run_tool(const std::string& tool, const std::vector<std::string>& args, const char* status_path, int64_t max_bytes,
             int32_t timeout_ms, int download) {
  // The pointers lead into args, which must stay unchanged until exec. The list is built before
  // fork because allocating in the child of a threaded process could hang on a lock another thread
  // held.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  unlink(status_path);
  int out = open(status_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(out);
    return -1;
  }
  // One byte over the limit is allowed, so a download that passes the limit is always seen as such.
  rlimit limit = {(rlim_t)(max_bytes + 1), (rlim_t)(max_bytes + 1)};
  // Signals are blocked across fork so that none of the launcher's handlers can run in the child
  // before the dispositions are reset. Both sides then restore the old mask.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored through exec. SIGXFSZ in particular needs its default
    // action, which ends the tool when it passes the file-size limit.
    for (int s = 1; s < NSIG; s++) sigaction(s, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (dup2(null_fd, 0) < 0 || dup2(out, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
    // dup2 clears close-on-exec on the copy but does nothing when both numbers are equal, so a
    // descriptor that is already 3 has its flag cleared by hand.
    if (download == 3 ? fcntl(3, F_SETFD, 0) < 0 : dup2(download, 3) < 0) _exit(127);
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(out);
  close(null_fd);
  if (pid < 0) return -1;
  int status = 0;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s gives 1000
    // - 800 = 200 ms.
    int64_t ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (ms >= timeout_ms) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      return -1;
    }
    timespec nap = {0, 10 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

}  // namespace

void launcher_cover_set_tool(const char* tool_path, int64_t max_bytes, int32_t timeout_ms) {
  std::lock_guard<std::mutex> lock(g_tool_lock);
  g_tool = tool_path && *tool_path ? tool_path : "/usr/bin/curl";
  g_max_bytes = max_bytes > 0 ? max_bytes : kMaxBytes;
  g_timeout_ms = timeout_ms > 0 ? timeout_ms : kTimeoutMs;
}

void launcher_cover_tool_limits(int64_t* max_bytes, int32_t* timeout_ms) {
  std::lock_guard<std::mutex> lock(g_tool_lock);
  if (max_bytes) *max_bytes = g_max_bytes;
  if (timeout_ms) *timeout_ms = g_timeout_ms;
}

// The limit of 399 characters plus terminator matches CoverJob::url_template. A brace is accepted
// only as part of a whole {serial}, so a misspelt placeholder fails instead of being sent as text,
// and at least one placeholder is required.
int32_t launcher_cover_template_ok(const char* t) {
  if (!t || strncmp(t, "https://", 8) != 0 || strnlen(t, 400) >= 400) return 0;
  const char* p = t + 8;
  if (!alnum(*p)) return 0;
  bool placeholder = false;
  for (p++; *p;) {
    if (strncmp(p, "{serial}", 8) == 0) {
      placeholder = true;
      p += 8;
    } else if (url_char(*p)) {
      p++;
    } else {
      return 0;
    }
  }
  return placeholder ? 1 : 0;
}

int32_t launcher_cover_fetch_offered(const char* t, int32_t withheld) {
  return t && !withheld ? launcher_cover_template_ok(t) : 0;
}

int32_t launcher_cover_tool_available() {
  std::lock_guard<std::mutex> lock(g_tool_lock);
  return file_size(g_tool.c_str()) >= 0 ? 1 : 0;
}

// Brings a serial to 4 capitals, a hyphen and 5 digits. For SLUS_012.34 the separator is skipped
// and one dot is accepted after exactly 3 digits, giving SLUS-01234. Text that ends early fails at
// its terminator, so nothing beyond it is read.
int32_t launcher_cover_serial(const char* text, char out[16]) {
  if (out) out[0] = 0;
  if (!text || !out) return 0;
  char r[11];
  for (int i = 0; i < 4; i++) {
    if (!alpha(text[i])) return 0;
    r[i] = (char)(text[i] >= 'a' ? text[i] - 32 : text[i]);
  }
  r[4] = '-';
  const char* p = text + 4;
  if (*p == '-' || *p == '_') p++;
  int digits = 0;
  bool dot = false;
  while (digits < 5) {
    if (digit(*p)) {
      r[5 + digits++] = *p++;
    } else if (*p == '.' && digits == 3 && !dot) {
      dot = true;
      p++;
    } else {
      return 0;
    }
  }
  if (*p) return 0;
  r[10] = 0;
  memcpy(out, r, 11);
  return 1;
}

// Each placeholder grows from 8 to 10 characters. An address that does not fit with its terminator
// is refused, not cut, since a shortened one would name something else.
int32_t launcher_cover_url(const char* t, const char* serial, char* out, size_t size) {
  if (out && size) out[0] = 0;
  char s[16];
  if (!out || !size || !launcher_cover_template_ok(t) || !launcher_cover_serial(serial, s)) return 0;
  std::string url;
  for (const char* p = t; *p;) {
    if (strncmp(p, "{serial}", 8) == 0) {
      url += s;
      p += 8;
    } else {
      url += *p++;
    }
  }
  if (url.size() + 1 > size) return 0;
  memcpy(out, url.c_str(), url.size() + 1);
  return 1;
}

int32_t launcher_cover_check_file(const char* path, int32_t* width, int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!path) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1024 || st.st_size > kMaxBytes) {
    fclose(f);
    return 0;
  }
  std::vector<uint8_t> d((size_t)st.st_size);
  bool read_all = fread(d.data(), 1, d.size(), f) == d.size();
  fclose(f);
  if (!read_all) return 0;
  return launcher_cover_check_bytes(d.data(), d.size(), width, height);
}

int32_t launcher_cover_check_bytes(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  // The fixed kMaxBytes applies here, not the limit given to launcher_cover_set_tool, so a higher
  // download limit does not admit larger pictures. The lower bound also keeps the fixed header
  // offsets below in range.
  if (!data || size < 1024 || size > (size_t)kMaxBytes) return 0;
  std::vector<uint8_t> d(data, data + size);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint32_t w = 0, h = 0;
  if (memcmp(d.data(), kPng, 8) == 0) {
    if (be32(&d[8]) != 13 || memcmp(&d[12], "IHDR", 4) != 0) return 0;
    w = be32(&d[16]);
    h = be32(&d[20]);
  } else if (d[0] == 0xFF && d[1] == 0xD8) {
    if (!jpeg_size(d, &w, &h)) return 0;
  } else {
    return 0;
  }
  if (w < 64 || w > 4096 || h < 64 || h > 4096) return 0;
  if (width) *width = (int32_t)w;
  if (height) *height = (int32_t)h;
  return 1;
}

// The tool writes the body through descriptor 3 and prints the HTTP code to stdout, which run_tool
// sends to a .code file. That file is removed on every path after the run; temp_path is kept only
// when the answer is 0.
int32_t launcher_cover_fetch_curl(void*, const char* url, const char* temp_path) {
  std::string tool;
  int64_t max_bytes;
  int32_t timeout_ms;
  {
    std::lock_guard<std::mutex> lock(g_tool_lock);
    tool = g_tool;
    max_bytes = g_max_bytes;
    timeout_ms = g_timeout_ms;
  }
  if (file_size(tool.c_str()) < 0) return 3;
  if (!url || strncmp(url, "https://", 8) != 0) return 2;
  size_t n = strlen(url + 8);
  if (n < 1 || n > 439) return 2;
  for (const char* p = url + 8; *p; p++)
    if (!url_char(*p)) return 2;
  if (!temp_path || !*temp_path || strlen(temp_path) >= 1040) return 2;
  std::string status_path = std::string(temp_path) + ".code";
  // The download is created new as well (a planted link is never followed) and written through the
  // descriptor the tool inherits.
  unlink(temp_path);
  int download = open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (download < 0) return 2;
  // Redirects are followed but held to HTTPS by --proto-redir. The 20 s limit lets curl give up by
  // itself before the default 30 s of run_tool are over.
  std::vector<std::string> args = {tool,
                                   "-s",
                                   "-S",
                                   "-L",
                                   "--max-time",
                                   "20",
                                   "--proto",
                                   "=https",
                                   "--proto-redir",
                                   "=https",
                                   "--max-filesize",
                                   std::to_string(max_bytes),
                                   "-o",
                                   "/dev/fd/3",
                                   "-w",
                                   "%{http_code}",
                                   url};
  int status = run_tool(tool, args, status_path.c_str(), max_bytes, timeout_ms, download);
  close(download);
  // Past the size limit: curl refuses an announced size (63), the file-size limit stops the rest.
  bool too_large = file_size(temp_path) > max_bytes ||
                   (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ||
                   (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 63);
  if (too_large) {
    unlink(status_path.c_str());
    unlink(temp_path);
    return 4;
  }
  char code[9] = {};
  size_t got = 0;
  if (FILE* f = fopen(status_path.c_str(), "rb")) {
    got = fread(code, 1, 8, f);
    fclose(f);
  }
  if (got < 3 || (got > 3 && digit(code[3]))) {
    unlink(status_path.c_str());
    unlink(temp_path);
    return 2;
  }
  int http = digit(code[0]) && digit(code[1]) && digit(code[2])
                 ? (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0')
                 : -1;
  unlink(status_path.c_str());
  // With these arguments curl also exits with 0 for an HTTP error page, so the code decides: 200
  // keeps the file, 404 gives 1, and 500 or a broken transfer gives 2.
  bool ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok && http == 200) return 0;
  unlink(temp_path);
  return ok && http == 404 ? 1 : 2;
}

// Tries the serials in order and stops at the first picture that passes. If none does, rejected
// (5) outranks failed (4), which outranks not found (3): one 404 and one network failure give 4.
// Code 6 means that no serial led to an address.
int32_t launcher_cover_fetch_sync(const char* t, const char* const* serials, int32_t count, const char* destination,
                                  LauncherCoverFetch fetch, void* user, char result_serial[16]) {
  if (result_serial) result_serial[0] = 0;
  if (!destination || !*destination || strlen(destination) > 1024) return 8;
  if (!launcher_cover_template_ok(t)) return 9;
  // Lies in the destination's folder so that rename need not cross file systems; an existing cover
  // stays until the new file has passed its check.
  std::string temp = std::string(destination) + ".part";
  if (!serials || count <= 0) return 6;
  if (!fetch) fetch = launcher_cover_fetch_curl;
  bool tried = false, rejected = false, failed = false;
  std::vector<std::string> seen;
  for (int32_t i = 0; i < count; i++) {
    char s[16];
    char url[kUrlMax + 1];
    if (!serials[i] || !launcher_cover_serial(serials[i], s)) continue;
    bool dup = false;
    // Compared after normalising, so slus-01234 and SLUS_012.34 cause one download.
    for (const std::string& e : seen) dup = dup || e == s;
    if (dup) continue;
    seen.push_back(s);
    if (!launcher_cover_url(t, s, url, sizeof url)) continue;
    tried = true;
    unlink(temp.c_str());
    int32_t r = fetch(user, url, temp.c_str());
    if (r == 0) {
      if (launcher_cover_check_file(temp.c_str(), nullptr, nullptr)) {
        if (rename(temp.c_str(), destination) != 0) {
          unlink(destination);
          if (rename(temp.c_str(), destination) != 0) {
            unlink(temp.c_str());
            return 8;
          }
        }
        if (result_serial) memcpy(result_serial, s, 11);
        return 2;
      }
      unlink(temp.c_str());
      rejected = true;
    } else if (r == 3) {
      // A missing tool would fail for the other serials too, so the loop ends here. Outcomes of
      // earlier serials still take precedence over 7.
      unlink(temp.c_str());
      return rejected ? 5 : failed ? 4 : 7;
    } else if (r == 4) {
      unlink(temp.c_str());
      rejected = true;
    } else {
      if (r != 1) failed = true;
      unlink(temp.c_str());
    }
  }
  if (!tried) return 6;
  return rejected ? 5 : failed ? 4 : 3;
}

// Answers 0 while a job runs; a finished job is overwritten, its result included. A bad template
// or unusable serials do not stop the start but come back later as result 9 or 6.
int32_t launcher_cover_job_start(const char* t, const char* const* serials, int32_t count, const char* destination,
                                 LauncherCoverFetch fetch, void* user) {
  if (!destination || !*destination || strlen(destination) > 1024) return 0;
  {
    std::lock_guard<std::mutex> lock(g_job_lock);
    if (g_job.state == 1) return 0;
    CoverJob& j = g_job;
    j.serial_count = 0;
    for (int32_t i = 0; serials && i < count && j.serial_count < 4; i++) {
      char s[16];
      if (!serials[i] || !launcher_cover_serial(serials[i], s)) continue;
      bool dup = false;
      for (int32_t k = 0; k < j.serial_count; k++) dup = dup || strcmp(j.serials[k], s) == 0;
      if (!dup) memcpy(j.serials[j.serial_count++], s, 11);
    }
    j.url_template[0] = 0;
    if (t && strnlen(t, 400) < 400) strcpy(j.url_template, t);
    strcpy(j.destination, destination);
    j.fetch = fetch ? fetch : launcher_cover_fetch_curl;
    j.user = user;
    j.result_serial[0] = 0;
    j.finished = 0;
    j.state = 1;
  }
  try {
    std::thread([] {
      CoverJob copy;
      {
        std::lock_guard<std::mutex> lock(g_job_lock);
        // The download works on a copy so that the lock stays free for polling. The request cannot
        // change meanwhile, since starts are refused while state is 1.
        copy = g_job;
      }
      const char* list[4];
      for (int32_t i = 0; i < copy.serial_count; i++) list[i] = copy.serials[i];
      char serial[16];
      int32_t r = launcher_cover_fetch_sync(copy.url_template, list, copy.serial_count, copy.destination, copy.fetch,
                                            copy.user, serial);
      std::lock_guard<std::mutex> lock(g_job_lock);
      g_job.result = r;
      memcpy(g_job.result_serial, serial, sizeof serial);
      g_job.state = 2;
      g_job.finished = 1;
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(g_job_lock);
    g_job.state = 0;
    return 0;
  }
  return 1;
}

// State and result share one number: 0 idle, 1 running, otherwise the final code. This works
// because launcher_cover_fetch_sync answers only 2 to 9. The final code repeats on each call until
// a new job starts.
int32_t launcher_cover_job_poll(char serial_out[16]) {
  if (serial_out) serial_out[0] = 0;
  std::lock_guard<std::mutex> lock(g_job_lock);
  if (g_job.state != 2) return g_job.state;
  if (serial_out) memcpy(serial_out, g_job.result_serial, 16);
  return g_job.result;
}

// Reads and clears the flag in one locked step, so a completed job is announced once, while
// launcher_cover_job_poll keeps its result.
int32_t launcher_cover_job_take_finished() {
  std::lock_guard<std::mutex> lock(g_job_lock);
  int32_t f = g_job.finished;
  g_job.finished = 0;
  return f;
}

const char* launcher_cover_state_text(int32_t code) {
  switch (code) {
    case 1:
      return "Fetching the cover...";
    case 2:
      return "Cover saved.";
    case 3:
      return "No cover for this disc at the source.";
    case 4:
      return "The cover could not be fetched (no network?).";
    case 5:
      return "The file that came back is not a picture.";
    case 6:
      return "This disc has no serial to look up.";
    case 7:
      return "This system has no curl to fetch the cover with.";
    case 8:
      return "The cover could not be saved in the game folder.";
    case 9:
      return "This game does not name a place to fetch covers from.";
    default:
      return "";
  }
}
