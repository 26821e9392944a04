// Helpers of the diagnostics tests: file contents, environment settings, children.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/util/scratch_dir.h"

namespace diagtest {

inline std::string slurp(const std::string& path) {
  auto bytes = testutil::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Sets an environment variable for the lifetime of the object (the writer reads it at thread start).
class EnvSetting {
 public:
  EnvSetting(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvSetting() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Polls `done` for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Runs `body` in a forked child whose standard error goes to `err_path`; the child's exit status
// (or 128 + signal) is returned.
inline int run_child(const std::function<int()>& body, const std::string& err_path = "/dev/null") {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    FILE* e = std::freopen(err_path.c_str(), "w", stderr);
    (void)e;
    int code = body();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return WEXITSTATUS(st);
}

}  // namespace diagtest
