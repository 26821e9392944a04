// State and entry points shared by the game window's files: options and start-up (cyc_sdl.cpp),
// the frame loop and pacing (cyc_sdl_loop.cpp), presentation (cyc_sdl_present.cpp), the control
// commands (cyc_sdl_commands.cpp), the menu host record and quick slot (cyc_sdl_host.cpp), and
// controllers, light gun and audio glue (cyc_sdl_glue.cpp). Everything here belongs to the main
// thread unless its comment says otherwise.
#pragma once

#include <SDL.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_cheat.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_input.h"
#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_replay.h"
#include "host/cyc_session.h"
#include "host/cyc_state.h"
#include "host/cyc_video.h"
#include "host/pending_machine.h"
#include "host/pending_session.h"
#include "host/zp_png.h"
#include "machine/cyc_disk.h"
#include "machine/cyc_machine.h"
#include "machine/hr_profile.h"
#include "machine/hw_native.h"
#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"
#include "window/cyc_affinity.h"
#include "window/cyc_chat.h"
#include "window/cyc_input.h"
#include "window/cyc_settings.h"
#include "window/cyc_shader.h"
#include "window/cyc_tcp.h"
#include "window/cyc_window_rules.h"
#include "window/game/cyc_sdl_pending.h"
#include "window/json_command.h"
#include "window/zeltra_audio.h"
#include "window/zp_sdl2.h"

// The open CYC_PACING_LOG file (none when not asked for): others may append to its current line.
extern FILE* cyc_pacing_log_file;

namespace cyc_win {

// Paths are kept whole; one longer than the system's own limit is refused.
constexpr size_t kMaxPath = 4095;

// Options.
inline const char* s_vpad_path = nullptr;
inline const char* s_mods_root = nullptr;
inline int32_t s_exit_after = -1;
inline std::string s_set_path;
inline int32_t s_tcp_port = 0;
inline bool s_hidden = false;
inline bool s_uncapped = false;
inline bool s_pause_unfocused = false;
inline bool s_review_paused = false;
inline std::string s_image;
inline const char* s_present_out = nullptr;
inline int32_t s_present_every = 0;
inline bool s_fds = false;
inline cyc_settings s_set;
inline bool s_set_ready = false;

// Window state.
inline bool s_running = true;
inline SDL_Window* s_win = nullptr;
inline SDL_Renderer* s_ren = nullptr;
inline zp_sdl2_presenter* s_pres = nullptr;
inline bool s_tex_ok = false;
inline int32_t s_tex_w = 256, s_tex_h = 240;
inline int32_t s_window_w = 0, s_window_h = 0;
inline bool s_vsync_supported = false, s_vsync_active = false;
inline long s_frames_done = 0;
inline char s_title[256] = "";

inline SDL_AudioDeviceID s_audio_dev = 0;
inline int32_t s_audio_rate = 0, s_audio_device_rate = 0;
inline zab_bridge* s_audio_bridge = nullptr;
inline bool s_audio_fed = false;
inline uint64_t s_audio_produced = 0, s_audio_queued = 0;  // samples read from the sound unit / pushed to the bridge
inline uint64_t s_audio_last_push = 0;
inline uint64_t s_audio_stall_silences = 0;
inline uint64_t s_audio_past[6] = {};

inline SDL_GameController* s_pads[CYC_MAX_PADS] = {};
inline char s_pad_guid[CYC_MAX_PADS][40] = {};
inline int32_t s_pad_count = 0;
inline cyc_vpad_step* s_vpad = nullptr;
inline int32_t s_vpad_count = 0, s_vpad_next = 0;
inline SDL_Joystick* s_vpad_joy = nullptr;
inline int s_vpad_index = -1;

inline int32_t s_key_hold[512] = {};
inline int32_t s_pad_hold[21] = {};
inline int32_t s_sc_hold[CYC_SHORTCUTS] = {};
inline int32_t s_act_hold[16] = {};
inline int32_t s_game_hold[4] = {};

inline int32_t s_review_steps = 0;
inline int32_t s_review_step_id = -1;
inline bool s_zapper_override = false;
inline bool s_zapper_release = false;
inline int32_t s_aim_x = -1, s_aim_y = -1;
inline std::string s_ui_shot;
inline int32_t s_ui_shot_id = -1;
inline bool s_fullscreen_chord = false;
inline uint8_t s_keys[512] = {};

// The allocation behind "headroom"'s report; a test makes it fail.
inline void* (*s_report_calloc)(size_t count, size_t size) = std::calloc;

inline char s_note_title[64] = "";
inline char s_note_body[128] = "";
inline uint64_t s_note_until = 0;
inline std::string s_quick_slot;
inline bool s_pointer_hidden = false;
inline cyc_shader* s_shader = nullptr;
inline bool s_shader_tried = false;
inline bool s_have_menu = false;
inline cyc_ui_host s_ui_host{};
// The last picture came from the render composition, not the game's picture callback.
inline bool s_picture_rendered = false;
// The committed mod set last (re)applied, to tell whether a reapply changed anything.
inline std::string s_applied_mods;

// The emulation thread: it runs cyc_run_frame between a post of s_emu_go and its post of
// s_emu_done, while the main thread only presents in-between pictures.
inline SDL_Thread* s_emu_thread = nullptr;
inline SDL_sem* s_emu_go = nullptr;
inline SDL_sem* s_emu_done = nullptr;
inline SDL_atomic_t s_emu_quit{};
inline bool s_emu_failed = false;  // creating it failed once: frames stay on the main thread
inline bool s_emu_frame_active = false;
inline cyc_zapper_info s_present_zapper{};  // the light gun as it was when the thread took the frame
// In-between pictures of the current period.
struct InBetween {
  bool active;
  uint64_t start, step, period, index, cost;
};
inline InBetween s_ib{};
inline uint64_t s_pic_due = 0;  // the next regular picture is not shown before this counter; 0 none

inline const cyc_extras* s_extras = nullptr;  // the game's extension table, or none

inline uint64_t counter() { return SDL_GetPerformanceCounter(); }

// Start-up and shutdown.
bool boxes_allowed();
bool show_box(const char* title, const char* text);
int start_error(const char* format, const char* what);

// Menu host record, settings, quick slot and notes.
void game_load(void*, const char* key, const char* value);
void game_save(void*, FILE* out);
extern const cyc_settings_game_hooks GAME_KEYS;
std::string beside_settings(const char* name);
void save_settings();
void note(const char* title, const char* text);
std::string quick_slot_path();
void state_loaded();
bool save_state_slot();
bool load_state_slot();
void request_quit();
long frames_done();
uint64_t now_ms();
bool states_available();
std::string committed_mods();
bool state_mods_changed();
bool restore_state_blob(const uint8_t* bytes, size_t size, char* error, size_t error_size);

// Audio glue and controllers.
void audio_reset_locked();
void audio_reset_if_fed();
void audio_callback(void*, Uint8* stream, int bytes);
void audio_totals(zab_stats* st);
void audio_start();
void open_pads();
bool vpad_attach();
void vpad_load(const char* path);
void read_frame(cyc_input_sample* sample);

// Presentation.
// x of the console picture in a picture of width w: the composition's origin, else centred.
int picture_origin(int w);
const uint32_t* current_picture(int* w, int* h);
void apply_picture_scale();
bool ensure_texture(int w, int h);
void window_size(int display, int* w, int* h);
void apply_settings();
bool read_back_buffer(std::vector<uint32_t>* pixels, int* w, int* h);
bool write_png(const char* path, const uint32_t* pixels, int w, int h);
void show();
void present_dump();

// Control commands.
void register_commands();
void reply_frame_paused(int32_t id);
void cancel_step();

// The frame loop.
struct Loop {
  cyc_pacer pacer;
  uint64_t last_present = 0;
  uint64_t iteration = 0;
  uint32_t shot_counter = 0;
  uint8_t prev_shortcuts[CYC_SHORTCUTS] = {};
  bool menu_was_open = false;
  bool suppress = false;
  FILE* pacing_log = nullptr;  // CYC_PACING_LOG: one text line per presented frame
  FILE* pacing_csv = nullptr;  // NESZELTRA_PACING_LOG: frame, counter, last present
  uint64_t frame_start = 0, emu_done = 0, extras_done = 0;
};
// Presents the in-between pictures of the current run up to deadline (all ones: no deadline).
void ib_present(uint64_t deadline);
// Ends the emulation thread, when there is one, before anything it uses is released.
void stop_emulation_thread();
void run_iteration(Loop& L);

}  // namespace cyc_win
