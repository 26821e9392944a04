// Shared pieces of the mod runtime tests: a mods root in a scratch folder, manifest texts, and
// an in-memory catalog builder that fills the runtime record directly.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "mods/nes_runtime.h"

namespace modtest {

inline constexpr const char* kGame = "gravenhall-usa";
inline constexpr const char* kCrc = "0123abcd";

inline void nop_plugin() {}

// A manifest with the package fields and one target; `sections` follow it.
inline std::string manifest(const std::string& id, const std::string& version, const std::string& sections,
                            const std::string& crc = kCrc) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id +
         " package\"\n\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_crc32 = \"" + crc + "\"\n\n" + sections;
}

inline std::string feature(const std::string& id, const std::string& extra = "") {
  return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + " name\"\n" + extra + "\n";
}

class ModsRoot {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string package_dir(const std::string& id, const std::string& version) const {
    return path() + "/packages/" + id + "/" + version;
  }
  void add(const std::string& id, const std::string& version, const std::string& text) const {
    std::filesystem::create_directories(package_dir(id, version));
    testutil::write_file(package_dir(id, version) + "/manifest.toml", text);
  }
  std::string state_text() const {
    const std::vector<unsigned char> v = testutil::read_file(file("state.toml"));
    return std::string(v.begin(), v.end());
  }
  bool has_state() const {
    struct stat st;
    return ::lstat(file("state.toml").c_str(), &st) == 0;
  }
  std::vector<std::string> entries() const { return dir_.entries(); }
  int initialize(const char* crc = kCrc) const { return nes_mod_runtime_initialize_c(path().c_str(), kGame, crc); }

 private:
  testutil::ScratchDir dir_;
};

// Fills the runtime record directly: packages that target the catalog's game, their features.
class CatalogBuilder {
 public:
  CatalogBuilder() : rt(NESZeltra::state()) {
    rt = NESZeltra::Runtime{};
    rt.game_id = kGame;
    rt.rom_crc32 = kCrc;
    rt.loaded = true;
  }
  NESZeltra::Package& package(const std::string& id, const std::string& version = "1.0") {
    NESZeltra::Package& p = rt.packages[id][version];
    p.format_version = 1;
    p.id = id;
    p.version = version;
    p.name = id;
    if (p.targets.empty()) p.targets.push_back({kGame, kCrc});
    return p;
  }
  NESZeltra::Feature& feature(const std::string& pkg, const std::string& id, std::vector<std::string> requires_ = {}) {
    NESZeltra::Package& p = package(pkg);
    p.features.emplace_back();
    NESZeltra::Feature& f = p.features.back();
    f.id = id;
    f.name = id;
    f.requires_ = std::move(requires_);
    return f;
  }
  void enable(const std::string& pkg, const std::string& id, bool on = true) {
    NESZeltra::FeatureSelection& s = rt.selection[pkg].features[id];
    s.enabled = on;
    s.enabled_set = true;
  }
  NESZeltra::Runtime& rt;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CYC_UNDER_SANITIZER 1
#else
#define CYC_UNDER_SANITIZER 0
#endif

// One call of the runtime in a child process whose address space may grow by only a few MiB
// more, so that a large allocation really fails; its result and the runtime's last error come back.
struct ChildResult {
  int result = -1;
  std::string error;
};
inline ChildResult run_capped(const std::function<int()>& call) {
  ChildResult r;
  int out[2];
  if (::pipe(out) != 0) return r;
  const pid_t child = ::fork();
  if (child < 0) return r;
  if (child == 0) {
    ::close(out[0]);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlimit cap{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (6u << 20), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &cap);
    const int result = call();
    const char* text = nes_mod_runtime_last_error_c();
    if (::write(out[1], text, std::strlen(text)) < 0) ::_exit(100);
    ::_exit(result);
  }
  ::close(out[1]);
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) r.error.append(buffer, size_t(n));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) r.result = WEXITSTATUS(status);
  return r;
}

}  // namespace modtest
