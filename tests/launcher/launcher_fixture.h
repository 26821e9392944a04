// A launcher model opened over a game description, and the game description this program hands over.
#pragma once

#include <string.h>

#include <memory>
#include <string>
#include <thread>

#include "../util/scratch_dir.h"
#include "launcher/model/launcher_model.h"

namespace lmtest {

inline LauncherGameInfo blank_info() {
  LauncherGameInfo g;
  memset(&g, 0, sizeof g);
  return g;
}

// What the game's hand-off offers: the NES profile, one expected SHA-256, host-kept media.
inline LauncherGameInfo nes_info(const uint8_t (*sha256)[32]) {
  LauncherGameInfo g = blank_info();
  g.title = "Gravenhall";
  g.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  g.media_noun = "ROM";
  g.theme_id = "nes";
  g.expected_sha256 = sha256;
  g.expected_sha256_count = 1;
  g.players = 1;
  g.bios_offered = 1;
  g.bios_name = "FDS BIOS";
  g.bios_label = "Famicom Disk System BIOS";
  g.integer_scale_offered = 1;
  g.sharp_filter_offered = 1;
  g.rewind_offered = 1;
  g.vsync_offered = 1;
  g.shader_offered = 1;
  g.host_bindings = 1;
  g.host_keeps_media = 1;
  g.rom_cache_path = "rom.cfg";
  return g;
}

struct Model {
  std::unique_ptr<LauncherModel> m{new LauncherModel};
  explicit Model(const LauncherGameInfo* info) {
    memset(m.get(), 0, sizeof *m);
    lm_copy_game_info(m.get(), info);
  }
  LauncherModel* operator->() { return m.get(); }
  LauncherModel* get() { return m.get(); }
};

// A model opened the way the launcher entry opens it.
struct Opened {
  std::unique_ptr<LauncherModel> m{new LauncherModel};
  Opened(const LauncherSettings* s, const LauncherGameInfo* g, const char* path) {
    launcher_model_init(m.get(), s, g, path);
  }
  explicit Opened(const LauncherGameInfo* g, const char* path = nullptr) : Opened(nullptr, g, path) {}
  LauncherModel* operator->() { return m.get(); }
  LauncherModel* get() { return m.get(); }
};

// Polls until the model's background job has been collected (about two seconds at most).
inline void wait_for_job(LauncherModel* m) {
  for (int i = 0; i < 2000 && m->prep_running; ++i) {
    launcher_model_poll_prepare_disc(m);
    if (m->prep_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The 32 digest bytes of a 64-digit hex text.
inline void unhex(const std::string& text, uint8_t out[32]) {
  for (size_t i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
}

// The first field of a digest tool's output for a file.
inline std::string tool_digest(const std::string& tool, const std::string& path) {
  std::string out = testutil::run_capture(tool + " < '" + path + "'");
  return out.substr(0, out.find(' '));
}

}  // namespace lmtest
