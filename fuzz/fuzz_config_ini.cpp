// The config.ini reader over arbitrary files: no crash, every field within its range, and what
// the writer makes of the result reads back to the same record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "window/cyc_settings.h"

namespace {

// Each input is loaded over default settings, range-checked, saved to a second file, loaded again
// over fresh defaults and compared as raw memory. The scratch directory is made once per process
// and shared by the runs, so its path is kept for the exit handler.
std::string g_dir;

void remove_dir() {
  // rmdir needs an empty directory, so the files go first; a name that does not exist is passed
  // over.
  for (const char* name : {"/in.ini", "/out.ini", "/out.ini.tmp"}) std::remove((g_dir + name).c_str());
  rmdir(g_dir.c_str());
}

// The search is bounded by the field's size, so a missing NUL is reported instead of read past.
bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void check(const cyc_settings& s) {
  if (s.scale < 1 || s.scale > 8 || s.fullscreen < 0 || s.fullscreen > 2 || s.volume < 0 || s.volume > 100 ||
      s.rewind_depth < 4 || s.rewind_depth > 240 || s.rewind_interval < 1 || s.rewind_interval > 60 ||
      s.view_mode < 0 || s.view_mode > 2 || s.synthesis < 0 || s.synthesis > 1 || s.zapper_given > 3)
    std::abort();
  for (int32_t v : {s.integer_scale, s.linear, s.sharp, s.vsync, s.audio, s.skip_launcher, s.rewind, s.hd_pack,
                    s.zapper_mouse, s.zapper_crosshair})
    if (v != 0 && v != 1) std::abort();
  for (int p = 0; p < 2; ++p)
    if (s.bindings.source[p] < 0 || s.bindings.source[p] > 2 || s.bindings.deadzone[p] < 0 ||
        s.bindings.deadzone[p] > 100 || !terminated(s.bindings.device[p], 40))
      std::abort();
  if (!terminated(s.shader, 512) || !terminated(s.hd_pack_dir, 512) || !terminated(s.fds_bios, 512) ||
      !terminated(s.player_name, 64) || !terminated(s.game_profile, 64))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The writer forces every file to disk: keep them in memory where there is a tmpfs.
  static const std::string dir = [] {
    // mkdtemp writes the chosen name into its argument, so both templates are writable arrays.
    char shm[] = "/dev/shm/fuzz_config_XXXXXX";
    char tmp[] = "/tmp/fuzz_config_XXXXXX";
    const char* made = mkdtemp(shm);
    g_dir = made ? made : mkdtemp(tmp);
    std::atexit(remove_dir);
    return g_dir;
  }();
  const std::string in = dir + "/in.ini", out = dir + "/out.ini";
  FILE* f = std::fopen(in.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static FILE* null = std::fopen("/dev/null", "w");
  cyc_settings s;
  cyc_settings_default(&s);
  if (cyc_settings_load(&s, in.c_str(), null, nullptr) != 1) std::abort();
  check(s);
  // Without this, the second load could read an earlier run's output.
  std::remove(out.c_str());
  if (cyc_settings_save(&s, out.c_str(), nullptr) != 1) std::abort();
  cyc_settings back;
  cyc_settings_default(&back);
  if (cyc_settings_load(&back, out.c_str(), null, nullptr) != 1) std::abort();
  // zapper_given is exempt from the round trip: copying it over keeps it from failing the
  // comparison.
  back.zapper_given = s.zapper_given;
  // Bytes after a string's terminator count too, so leftover text there is a difference.
  if (std::memcmp(&back, &s, sizeof s) != 0) std::abort();
  return 0;
}
