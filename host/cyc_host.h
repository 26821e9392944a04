// The command-line host: one entry for every run of the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct cyc_host_state_save {
  int32_t frame;
  std::string path;
};

struct cyc_host_disk_options {
  int32_t profile = 0, crc_kind = 0, write_at = 0;
  uint8_t crc_check = 0, write_protect = 0;
  int32_t boot_side = -1;
};

// Everything the command line can set, with its defaults.
struct cyc_host_settings {
  std::string image_path;
  bool headless = false;
  int32_t frames = 600;
  bool frames_given = false;
  bool acccoin = false;
  int32_t spam_page = -1, spam_row = -1;
  uint32_t spam_seed = 1;
  bool spam_dpad = true;
  std::string input_path, window_input_path;
  std::string datach_save_path, save_path;
  bool no_save = false;
  std::string barcode;
  int32_t barcode_frame = 0;
  uint32_t barcode_module_cycles = 1000;
  int32_t align = 0;
  int32_t scale = 0;
  int32_t zapper_port = -1;
  std::string zapper_input_path;
  int32_t region = -1;
  int32_t console = 0;
  bool console_given = false;
  int32_t extra_scanlines = -1;
  std::string hash_out;
  int32_t trace_frame = -1;
  std::string trace_out;
  std::string screenshot;
  int32_t shot_every = 0;
  int32_t state_frame = -1;
  std::string state_out;
  int32_t mem_frame = -1;
  std::string mem_out;
  std::string wav_out;
  std::string frame_log;
  bool frame_log_mesen = false;
  int32_t frame_log_first = 0, frame_log_last = -1;
  int32_t ring_first = 0, ring_last = -1;
  std::string fds_bios;
  cyc_host_disk_options disk;
  std::string present_out;
  int32_t present_every = 0;
  int32_t present_width = 0, present_height = 0;
  int32_t replay_video_mode = -1, replay_video_width = -1, replay_drawable_width = -1, replay_drawable_height = -1;
  int32_t replay_view = -1;
  bool replay_exact = false;
  std::string load_state;
  std::vector<cyc_host_state_save> save_states;
  std::string mods_root;
  std::string miss_log, capture_log, ram_view_list;
  bool realtime = false;
  int32_t shortcut = 0;  // 1 desktop, 2 other
  bool saves = true;
};

// Reads the command line into settings. Returns -1 to go on, else the exit status: 2 after
// printing the error line to `err`, 0 after `--help` printed the usage on standard output.
int cyc_host_parse(int argc, char** argv, cyc_host_settings* settings, FILE* err);

// Writes the usage text with the program's name, then the game's options.
void cyc_host_usage(const char* program, FILE* err);

// The host's replay-exact flag, read by the frame loop and the input script.
extern uint8_t cyc_host_replay_exact;

int host_main(int argc, char** argv);

// The image as read and its normalised description, kept for the whole run.
const std::vector<uint8_t>& cyc_host_image();
const struct nes_cart_description& cyc_host_cart();
