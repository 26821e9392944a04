/*
 * Keeps a session log on disk and records crashes. Enabling opens a uniquely named log, points
 * suitable standard streams at it, then starts a worker thread and installs signal handlers;
 * disabling undoes this before the log is closed. On a crash the handler writes one line, stores
 * the thread's state in shared statics and wakes the worker through a pipe; the worker writes the
 * dump beside the log and answers through a second pipe. Launcher calls pass through a wrapped
 * provider table, so that mod changes are logged and can switch the log on or off.
 */
#include "host/cyc_process_log.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "host/cyc_session_links.h"
#include "mods/zeltra_launcher_cmod.h"
#include "util/zip_archive.h"

extern "C" char __executable_start;

namespace {

FILE* s_log = nullptr;
// The descriptor beneath s_log, for the crash path, which writes without stdio. s_log owns it; -1
// while there is no log.
int s_log_handle = -1;
// Counts attempts to open a log and is part of the file name, so two sessions of one process get
// different names even within the same millisecond.
unsigned s_session = 0;
// Once set it stays set, and cyc_diagnostics_sync then keeps the log open whatever features are
// selected.
bool s_startup = false;
uint64_t s_frame = 0;
uint64_t s_cycles = 0;
uint32_t s_pc = 0;
bool s_exiting = false;
bool s_exit_registered = false;
bool s_failure_told = false;  // the user hears of a missing log once per process
int s_saved_out = -1;
int s_saved_err = -1;
// True while stderr already ends up in the log, so that cyc_diagnostics_error does not write its
// text there twice.
bool s_err_redirected = false;

// Crash handling.
std::atomic<int> s_crashing{0};
// Tells the worker what the byte it receives means: nonzero to stop, zero to write a dump.
std::atomic<int> s_shutdown{0};
// Pipe pairs, index 0 to read and 1 to write. s_request wakes the worker and s_done carries its
// answer; -1 marks a closed end.
int s_request[2] = {-1, -1};
int s_done[2] = {-1, -1};
std::thread s_worker;
bool s_worker_running = false;
// Filled in when the log is opened, so that no path has to be built during a crash.
char s_dump_path[4096];
siginfo_t s_info;
ucontext_t s_context;
int s_signal = 0;
long s_thread = 0;
void* s_trace[64];
int s_trace_count = 0;
void* s_alt_stack = nullptr;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
struct sigaction s_old_actions[6];

ZeltraLauncherCModProvider s_provider;  // the provider's own table
ZeltraLauncherCModProvider s_wrapped;   // the table handed on, with the logging slots

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vnote(const char* format, va_list ap) {
  if (!s_log) return;
  std::fputs("[diagnostics] ", s_log);
  std::vfprintf(s_log, format, ap);
  std::fputc('\n', s_log);
  // Flushed line by line, so that a crash soon afterwards loses no earlier note.
  std::fflush(s_log);
}
void note(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vnote(format, ap);
  va_end(ap);
}

// ---- async-signal-safe formatting for the crash line ----

struct Line {
  char text[256];
  size_t n = 0;
  void put(const char* s) {
    while (*s && n < sizeof text - 1) text[n++] = *s++;
  }
  void dec(uint64_t v) {
    // The digits come out lowest first and are copied back in reverse. The largest 64-bit value
    // has 20 digits, so 24 are enough.
    char d[24];
    int i = 0;
    do d[i++] = char('0' + v % 10), v /= 10;
    while (v);
    while (i && n < sizeof text - 1) text[n++] = d[--i];
  }
  void hex(uint64_t v, int digits) {
    // Writes exactly the given number of digits while there is room, with leading zeros; higher
    // digits of a larger value are dropped.
    for (int i = digits - 1; i >= 0 && n < sizeof text - 1; --i) text[n++] = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
  }
};

// 0, or the error code of the write that failed.
int write_all(int fd, const char* p, size_t n) {
  // write may take only part of the data, so the loop goes on from where it stopped.
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    // Without this a write that accepts nothing would repeat forever.
    if (w == 0) return EIO;
    p += w;
    n -= size_t(w);
  }
  return 0;
}

uint64_t context_ip(const ucontext_t* uc) {
#if defined(__x86_64__)
  return uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uint64_t(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void crash_handler(int sig, siginfo_t* info, void* context) {
  int expected = 0;
  // The first thread to change 0 to 1 reports the crash, so a second one cannot overwrite the
  // saved state or the dump request.
  if (!s_crashing.compare_exchange_strong(expected, 1)) {
    // Another thread is writing the crash; wait here until it ends the process.
    for (;;) ::pause();
  }
  int saved_errno = errno;
  s_signal = sig;
  if (info) std::memcpy(&s_info, info, sizeof s_info);
  if (context) std::memcpy(&s_context, context, sizeof s_context);
  s_thread = long(::syscall(SYS_gettid));
  // Taken here because the worker has a stack of its own and could not see this one.
  s_trace_count = ::backtrace(s_trace, 64);
  Line line;
  line.put("[diagnostics] CRASH exception=0x");
  // The field holds the signal number in hexadecimal: SIGSEGV, 11 on Linux, appears as 0000000B.
  line.hex(uint64_t(sig), 8);
  line.put(" address=0x");
  line.hex(context ? context_ip(static_cast<ucontext_t*>(context)) : 0, 16);
  line.put(" thread=");
  line.dec(uint64_t(s_thread));
  line.put(" frame=");
  line.dec(s_frame);
  line.put(" cycles=");
  line.dec(s_cycles);
  line.put(" pc=");
  line.hex(s_pc, 4);
  line.put("\n");
  // Written and synced before the worker is asked, so this line remains even if the dump fails or
  // hangs.
  if (s_log_handle >= 0) {
    write_all(s_log_handle, line.text, line.n);
    ::fsync(s_log_handle);
  }
  if (s_request[1] >= 0) {
    char b = 1;
    write_all(s_request[1], &b, 1);
    // Waits at most ten seconds for the answer, so that a stuck worker cannot keep the crashed
    // process alive.
    pollfd p = {s_done[0], POLLIN, 0};
    ::poll(&p, 1, 10000);
  }
  // Die by the signal itself, so shells and CI see it and a core dump still happens when enabled.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its own handler runs, so the raise below stays pending and ends
  // the process with the default action once the handler returns.
  errno = saved_errno;
  ::raise(sig);
}

// 0, or the error code of the first write that failed.
int write_dump(int fd) {
  int err = 0;
  auto put = [&](const char* p, size_t n) {
    // After the first error the later calls do nothing, so the callers need no checks and the
    // first error code is the one returned.
    if (!err) err = write_all(fd, p, n);
  };
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "signal=%d code=%d address=%p thread=%ld\n", s_signal, s_info.si_code,
                        s_info.si_addr, s_thread);
  put(buf, size_t(n));
#if defined(__x86_64__)
  // In the order of the gregs indexes on x86-64 Linux; moving a name would label another
  // register's value.
  static const char* const names[] = {"r8",  "r9",  "r10",    "r11", "r12",    "r13",     "r14", "r15",
                                      "rdi", "rsi", "rbp",    "rbx", "rdx",    "rax",     "rcx", "rsp",
                                      "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
  put("registers:\n", 11);
  for (int i = 0; i < NGREG && i < int(sizeof names / sizeof names[0]); ++i) {
    n = std::snprintf(buf, sizeof buf, "  %-7s 0x%016llx\n", names[i],
                      static_cast<unsigned long long>(s_context.uc_mcontext.gregs[i]));
    put(buf, size_t(n));
  }
#endif
  put("backtrace:\n", 11);
  // This one reports nothing; a file cut inside it shows in the writes after it.
  if (!err) ::backtrace_symbols_fd(s_trace, s_trace_count, fd);
  // The backtrace holds run-time addresses. The base and the memory map let a reader turn them
  // into offsets within the executable or a library.
  n = std::snprintf(buf, sizeof buf, "module_base=%p\nmaps:\n", static_cast<void*>(&__executable_start));
  put(buf, size_t(n));
  int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    ssize_t r;
    while (!err && (r = ::read(maps, buf, sizeof buf)) > 0) put(buf, size_t(r));
    ::close(maps);
  }
  return err;
}

// Blocks until a single byte arrives, serves that one request and ends. As an ordinary thread it
// can use calls such as snprintf, which a signal handler should avoid.
void dump_worker() {
  char b;
  while (::read(s_request[0], &b, 1) < 0 && errno == EINTR) {}
  if (s_shutdown.load()) {
    write_all(s_done[1], &b, 1);
    return;
  }
  // The process is ending anyway: past a file-size limit the write is to fail with its error, not
  // to end the process by the limit's signal with the dump cut and nothing logged.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  int err = 0;
  const char* result = "failed";
  // O_EXCL and O_NOFOLLOW refuse a name that already exists, links included, and mode 0600 keeps
  // the dump readable by its owner alone.
  int fd = ::open(s_dump_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    err = errno;
  } else {
    err = write_dump(fd);
    // Some write errors show up only at fsync or close. They count as failures too, but do not
    // replace an earlier error, and a failed dump is deleted.
    if (::fsync(fd) != 0 && !err) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
      ::unlink(s_dump_path);
    } else {
      result = "written";
    }
  }
  char line[128];
  int n = std::snprintf(line, sizeof line, "[diagnostics] minidump=%s errno=%d\n", result, err);
  // Logged before the answer is sent, because the handler ends the process as soon as it gets that
  // answer.
  write_all(s_log_handle, line, size_t(n));
  ::fsync(s_log_handle);
  write_all(s_done[1], &b, 1);
}

void close_pipes() {
  for (int* p : {s_request, s_done}) {
    for (int i = 0; i < 2; ++i) {
      // Entries that were never opened are -1 and are skipped, so this also cleans up after only
      // one of the two pipes was created.
      if (p[i] >= 0) ::close(p[i]);
      p[i] = -1;
    }
  }
}

void start_crash_handling() {
  // Both flags may be left over from an earlier session; a set s_shutdown would make the new
  // worker stop instead of writing a dump.
  s_crashing.store(0);
  s_shutdown.store(0);
  if (::pipe2(s_request, O_CLOEXEC) != 0 || ::pipe2(s_done, O_CLOEXEC) != 0) {
    close_pipes();
    return;
  }
  // If the thread cannot start, no handlers are installed and the session goes on with the log
  // alone.
  try {
    s_worker = std::thread(dump_worker);
  } catch (...) {
    close_pipes();
    return;
  }
  s_worker_running = true;
  void* warm[4];
  ::backtrace(warm, 4);  // loads the unwinder now, not inside the handler
  // A stack overflow leaves no room for the handler on the normal stack. The alternate stack
  // belongs to the calling thread only and is kept for later sessions, so it is allocated once.
  if (!s_alt_stack) {
    stack_t alt{};
    alt.ss_size = 65536;
    alt.ss_sp = std::malloc(alt.ss_size);
    if (alt.ss_sp && ::sigaltstack(&alt, nullptr) == 0) {
      s_alt_stack = alt.ss_sp;
    } else {
      std::free(alt.ss_sp);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = crash_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&sa.sa_mask);
  // Done last, because the handler relies on the pipes and the worker. The previous actions are
  // saved at matching indexes for stop_crash_handling.
  for (int i = 0; i < 6; ++i) ::sigaction(kSignals[i], &sa, &s_old_actions[i]);
}

void stop_crash_handling() {
  if (!s_worker_running) return;
  // The handlers go first, so that a crash during the steps below no longer uses pipes that are
  // being closed.
  for (int i = 0; i < 6; ++i) ::sigaction(kSignals[i], &s_old_actions[i], nullptr);
  // Must be set before the byte is sent, or the worker would take the wake-up for a crash and
  // write a dump.
  s_shutdown.exchange(1);
  char b = 0;
  write_all(s_request[1], &b, 1);
  // The worker still writes its answer to s_done, so the pipes may be closed only after it has
  // ended.
  s_worker.join();
  s_worker_running = false;
  close_pipes();
}

// A file or a pipe keeps what the user sent there, and so does a terminal (so that refusals
// stay visible); anything else is pointed at the log.
bool redirect_stream(FILE* stream, int* saved) {
  int fd = ::fileno(stream);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    // A stream without a usable descriptor is opened on /dev/null first, which gives it a
    // descriptor that can then be pointed at the log.
    if (!std::freopen("/dev/null", "w", stream)) return false;
    fd = ::fileno(stream);
    if (fd < 0) return false;
  } else if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || ::isatty(fd)) {
    return false;
  }
  // Text still in the buffer belongs to the old target and must leave before the switch.
  std::fflush(stream);
  *saved = ::dup(fd);
  if (*saved < 0) return false;
  // The duplicate shares the log's file position, so printed text and notes follow one another
  // instead of overwriting each other.
  if (::dup2(s_log_handle, fd) < 0) {
    ::close(*saved);
    *saved = -1;
    return false;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return true;
}

void restore_stream(FILE* stream, int* saved) {
  if (*saved < 0) return;
  std::fflush(stream);
  ::dup2(*saved, ::fileno(stream));
  ::close(*saved);
  *saved = -1;
}

void at_exit() {
  // cyc_diagnostics_exit sets the flag, so this note marks an exit that did not pass through it.
  if (!s_exiting) note("process exit without recorded return code");
  if (s_log) cyc_diagnostics_disable();
}

std::string executable_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator, so the length is passed on. A failure or a path over 3999 bytes
  // gives an empty string.
  if (n <= 0 || n > 3999) return {};
  return std::string(buf, size_t(n));
}

// Opens "<base>.log" in `folder`, creating the folder (not its parent).
int open_log(const std::string& folder, const std::string& stamp) {
  // A folder that already exists is fine; any other failure leaves errno for the caller to report.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  std::string base = folder + "/neszeltra-" + stamp;
  std::string log = base + ".log";
  // The five bytes are ".dmp" and its terminator, so the dump name formed below cannot be cut.
  if (base.size() + 5 > sizeof s_dump_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) std::snprintf(s_dump_path, sizeof s_dump_path, "%s.dmp", base.c_str());
  return fd;
}

std::string cpu_model() {
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return {};
  char line[512];
  std::string model;
  while (std::fgets(line, sizeof line, f)) {
    // The first processor's entry is enough. A line "model name : X" gives "X"; without such a
    // line the result is empty.
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) {
        model = colon + 1;
        while (!model.empty() && (model.front() == ' ' || model.front() == '\t')) model.erase(0, 1);
        while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
      }
      break;
    }
  }
  std::fclose(f);
  return model;
}

// The first line of a small sysfs file, without its line break; empty when it cannot be read.
std::string first_line(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return {};
  char line[256] = "";
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  std::fclose(f);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool diagnostics_selected() { return nes_mod_feature_selected("neszeltra.developer.diagnostics", "diagnostics"); }

// ---- mod provider wrapping ----

void log_selection() {
  if (!s_log || !s_provider.feature_count || !s_provider.feature_get) return;
  int count = s_provider.feature_count(s_provider.user_data);
  for (int i = 0; i < count; ++i) {
    ZeltraLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    if (!s_provider.feature_get(s_provider.user_data, i, &f) || !f.enabled) continue;
    // The strings come from the provider, so their last bytes are set to zero before they are
    // printed as text.
    f.id[sizeof f.id - 1] = f.package_id[sizeof f.package_id - 1] = f.package_version[sizeof f.package_version - 1] = 0;
    note("enabled mod package=%s version=%s feature=%s", f.package_id, f.package_version, f.id);
  }
}

int enable_feature(void* user, const char* package, const char* feature, int enabled) {
  // The provider handles the change before the sync looks at the selection. If the sync closes the
  // log, the note after it is dropped.
  int result = s_provider.feature_enable(user, package, feature, enabled);
  cyc_diagnostics_sync();
  note("launcher feature package=%s feature=%s enabled=%d result=%d", package ? package : "", feature ? feature : "",
       enabled, result);
  return result;
}

int commit(void* user, const char* path) {
  // Brings the log in line with the selection first, so that the notes about this commit have
  // somewhere to go.
  cyc_diagnostics_sync();
  note("PLAY: committing selected mods and verifying ROM");
  log_selection();
  int result = s_provider.commit(user, path);
  if (result) {
    note("PLAY commit result=%d%s%s", result, "", "");
  } else {
    // The error slot is optional and is asked only after a zero result, which counts as failure
    // here.
    const char* error = s_provider.error ? s_provider.error(user) : nullptr;
    note("PLAY commit result=%d%s%s", result, " error=", error ? error : "");
  }
  return result;
}

void activate() { cyc_diagnostics_enable(); }

struct Registration {
  // Runs during static initialisation, so the plugin is registered without a call from elsewhere.
  Registration() { nes_mod_register_activation_plugin("neszeltra.diagnostics", activate); }
} s_registration;

}  // namespace

std::vector<std::string> cyc_diagnostics_display_adapters(const std::string& drm_folder) {
  std::vector<std::string> out;
  for (int card = 0; card < 8; ++card) {
    const std::string name = "card" + std::to_string(card);
    const std::string path = drm_folder + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) break;
    std::string driver, pci;
    if (FILE* f = std::fopen((path + "/device/uevent").c_str(), "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.rfind("DRIVER=", 0) == 0) driver = text.substr(7);
        if (text.rfind("PCI_ID=", 0) == 0) pci = text.substr(7);
      }
      std::fclose(f);
    }
    // "DRIVER=abc" with "PCI_ID=1234:5678" gives "abc 1234:5678"; with no driver line the card's
    // own name stands in.
    std::string description = driver.empty() ? name : driver;
    if (!pci.empty()) description += " " + pci;
    unsigned long flags = 0;
    if (first_line(path + "/device/boot_vga") == "1") flags |= 4;
    // The card's connectors are its siblings "cardN-<connector>".
    if (DIR* d = ::opendir(drm_folder.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        // The dash is part of the comparison, so that card1 does not pick up the connectors of
        // card10.
        if (std::strncmp(e->d_name, (name + "-").c_str(), name.size() + 1) != 0) continue;
        // Bit 0 means that at least one connector is in use and bit 2 marks the boot display, so a
        // card with both shows flags=5.
        if (first_line(drm_folder + "/" + e->d_name + "/status") == "connected") flags |= 1;
      }
      ::closedir(d);
    }
    char text[400];
    std::snprintf(text, sizeof text, "display adapter=%s flags=%lu", description.substr(0, 300).c_str(), flags);
    out.push_back(text);
  }
  return out;
}

void cyc_diagnostics_startup() {
  // Set before anything can fail, so a later sync tries again if the log could not be opened here.
  s_startup = true;
  cyc_diagnostics_enable();
  cyc_diagnostics_note("startup: entered main; initializing host");
}

bool cyc_diagnostics_enable() {
  // Calling this again during a session changes nothing. False means that no log is open, and the
  // program can go on without one.
  if (s_log) return true;
  ++s_session;
  int fd = -1;
  int err = 0;
  std::string exe = executable_path();
  size_t slash = exe.rfind('/');
  if (exe.empty() || slash == std::string::npos) {
    err = errno ? errno : ENOENT;
  } else {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    ::gmtime_r(&now.tv_sec, &tm);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u-%03u-%lu-%u", unsigned(tm.tm_year + 1900),
                  unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday), unsigned(tm.tm_hour), unsigned(tm.tm_min),
                  unsigned(tm.tm_sec), unsigned(now.tv_nsec / 1000000), static_cast<unsigned long>(::getpid()),
                  s_session);
    const char* env = std::getenv("NESZELTRA_DIAGNOSTICS_DIR");
    bool from_env = env && *env;
    if (from_env && !zeltra::mods::valid_utf8(env)) {
      err = EINVAL;
    } else {
      std::string folder = from_env ? std::string(env) : exe.substr(0, slash) + "/diagnostics";
      fd = open_log(folder, stamp);
      err = errno;
      // A folder named by the environment gets no second try; its failure is reported as it is.
      if (fd < 0 && !from_env) {
        // Beside the executable is often not writable here: the user's data folder, once.
        std::string data;
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg) {
          data = xdg;
        } else if (home && *home) {
          data = std::string(home) + "/.local/share";
        }
        if (!data.empty() && data.size() <= 3949) {
          // open_log creates just the last folder, so its parent has to be made first. An error
          // here shows up when open_log fails.
          std::string mine = data + "/NESZeltra";
          ::mkdir(mine.c_str(), 0777);
          fd = open_log(mine + "/diagnostics", stamp);
          err = errno;
        }
      }
    }
  }
  if (fd < 0) {
    if (!s_failure_told) std::fprintf(stderr, "[diagnostics] Cannot create a session log (errno=%d)\n", err);
    s_failure_told = true;
    return false;
  }
  // From here on the stream owns the descriptor, and fclose in cyc_diagnostics_disable closes
  // both.
  s_log = ::fdopen(fd, "wb");
  if (!s_log) {
    ::close(fd);
    return false;
  }
  // Without a buffer, the crash handler's direct writes land after everything logged before them.
  std::setvbuf(s_log, nullptr, _IONBF, 0);
  s_log_handle = fd;
  s_frame = s_cycles = 0;
  s_pc = 0;
  s_exiting = false;
  // The log can be opened several times in one process, but the exit function must be registered
  // once.
  if (!s_exit_registered) {
    std::atexit(at_exit);
    s_exit_registered = true;
  }
  redirect_stream(stdout, &s_saved_out);
  s_err_redirected = redirect_stream(stderr, &s_saved_err);
  note("session version=%s revision=%s pointer_bits=%u time=UTC backend=cycle", "0.2.0", "unknown",
       unsigned(sizeof(void*) * 8));
  // Needs the log descriptor and the dump path, both of which are set by now.
  start_crash_handling();
  note("Linux pid=%d crash_handler=%s backtrace=%s processors=%ld", int(::getpid()),
       s_worker_running ? "ready" : "unavailable", s_worker_running ? "ready" : "unavailable",
       ::sysconf(_SC_NPROCESSORS_ONLN));
  std::string cpu = cpu_model();
  if (!cpu.empty() && cpu.size() < 512) note("CPU=%s SSE2=%d", cpu.c_str(), __builtin_cpu_supports("sse2") ? 1 : 0);
  std::string name = exe.substr(slash + 1).substr(0, 511);
  note("executable=%s module_base=%p", name.c_str(), static_cast<void*>(&__executable_start));
  utsname u;
  if (::uname(&u) == 0) note("Linux version=%s release=%s machine=%s", u.version, u.release, u.machine);
  for (const std::string& adapter : cyc_diagnostics_display_adapters("/sys/class/drm")) note("%s", adapter.c_str());
  return true;
}

void cyc_diagnostics_disable() {
  if (!s_log) return;
  note("diagnostics stopped frame=%llu cycles=%llu pc=%04X", static_cast<unsigned long long>(s_frame),
       static_cast<unsigned long long>(s_cycles), s_pc);
  // The worker and the handlers write to s_log_handle, so they must be gone before the log is
  // closed; the streams get their old targets back for the same reason.
  stop_crash_handling();
  restore_stream(stdout, &s_saved_out);
  restore_stream(stderr, &s_saved_err);
  s_err_redirected = false;
  std::fclose(s_log);
  s_log = nullptr;
  s_log_handle = -1;
}

void cyc_diagnostics_sync() {
  if (s_startup || diagnostics_selected()) {
    cyc_diagnostics_enable();
  } else if (s_log) {
    cyc_diagnostics_disable();
  }
}

bool cyc_diagnostics_active() { return s_log != nullptr; }

void cyc_diagnostics_note(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vnote(format, ap);
  va_end(ap);
}

void cyc_diagnostics_error(const char* format, ...) {
  va_list ap;
  if (s_log && !s_err_redirected) {
    // vfprintf uses up the argument list, so it is started afresh for each of the two outputs.
    va_start(ap, format);
    std::vfprintf(s_log, format, ap);
    va_end(ap);
    std::fflush(s_log);
  }
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fflush(stderr);
}

void cyc_diagnostics_frame(uint64_t frame, uint64_t cycles, uint32_t pc) {
  if (!s_log) return;
  // Remembered on each call, so that the crash line and the closing notes can tell how far the run
  // got.
  s_frame = frame;
  s_cycles = cycles;
  s_pc = pc;
  // Notes frames 0, 1, 300, 600 and so on, which keeps the log short in a long run.
  if (frame == 1 || frame % 300 == 0) {
    note("heartbeat frame=%llu cycles=%llu pc=%04X", static_cast<unsigned long long>(frame),
         static_cast<unsigned long long>(cycles), pc);
  }
}

void cyc_diagnostics_exit(int code) {
  // Set even without a log. It only records the code; the log itself is closed later, by at_exit
  // or cyc_diagnostics_disable.
  s_exiting = true;
  note("exit code=%d frame=%llu cycles=%llu pc=%04X", code, static_cast<unsigned long long>(s_frame),
       static_cast<unsigned long long>(s_cycles), s_pc);
}

ZeltraLauncherCModProvider* cyc_diagnostics_provider(ZeltraLauncherCModProvider* provider) {
  if (!provider) return nullptr;
  s_provider = *provider;
  s_wrapped = s_provider;
  log_selection();
  // Slots are replaced only where the provider has a function, so empty ones stay empty and the
  // wrappers can call through without a check.
  if (s_provider.feature_enable) s_wrapped.feature_enable = enable_feature;
  if (s_provider.commit) s_wrapped.commit = commit;
  // Points to static storage, so a later call replaces the table that earlier callers hold.
  return &s_wrapped;
}
