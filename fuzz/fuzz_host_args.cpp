// Feeds arbitrary argument vectors (the input split at NUL bytes) to the command-line parser.
// Every result must be a run setting (-1, with values inside their ranges), a refusal with
// status 2 and a line saying why, or the usage (0, for --help); nothing may crash, hang or read
// past an argument.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_disk_events.h"
#include "host/cyc_host.h"
#include "machine/cyc_load.h"
#include "run/cyc_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"cyc_interp"};
  std::string arg;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (args.size() < 64) args.push_back(arg);
  // Each argument in its own allocation, so reading past one shows up.
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (const std::string& a : args) {
    storage.emplace_back(a.begin(), a.end());
    storage.back().push_back('\0');
  }
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  cyc_run_native = 1;
  cyc_ram_init = 0;
  cyc_host_replay_exact = 0;
  cyc_disk_events_clear();
  char* text = nullptr;
  size_t text_size = 0;
  FILE* err = open_memstream(&text, &text_size);
  if (!err) return 0;
  cyc_host_settings s;
  const int rc = cyc_host_parse(int(argv.size() - 1), argv.data(), &s, err);
  std::fclose(err);
  const std::string message(text ? text : "", text_size);
  std::free(text);

  if (rc == 2) {
    // A line that says why (an argument quoted in it may itself hold line ends).
    if (message.size() < 2 || message.back() != '\n') __builtin_trap();
  } else if (rc == -1) {
    if (!message.empty()) __builtin_trap();
    const bool ranges_hold =
        s.frames >= 0 && s.trace_frame >= -1 && s.state_frame >= -1 && s.mem_frame >= -1 && s.shot_every >= 0 &&
        s.present_every >= 0 && s.scale >= 0 && s.barcode_frame >= 0 && s.align >= 0 && s.align <= 4 &&
        s.spam_page >= -1 && s.spam_row >= -1 && s.zapper_port >= -1 && s.zapper_port <= 2 && s.extra_scanlines >= -1 &&
        s.extra_scanlines <= 262 && s.present_width >= 0 && s.present_height >= 0 && s.replay_view >= -1 &&
        s.replay_video_mode >= -1 && s.frame_log_first >= 0 && s.ring_first >= 0;
    if (!ranges_hold) __builtin_trap();
    for (const cyc_host_state_save& save : s.save_states)
      if (save.frame < 0 || save.path.empty()) __builtin_trap();
  } else if (rc == 0) {
    // Only the usage request ends the parse with success, and it says nothing on the error stream.
    bool help = false;
    for (const std::string& a : args) help = help || a == "--help";
    if (!help || !message.empty()) __builtin_trap();
  } else {
    __builtin_trap();
  }
  return 0;
}
