// The two records that cross from a host game into the launcher: the settings block (plain values,
// copied, compared and zeroed whole) and the game's description with its offers and callbacks
// (borrowed pointers, read only).
#ifndef LAUNCHER_RECORDS_H
#define LAUNCHER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

struct ZeltraLauncherCModProvider;
struct ZeltraLauncherCNetplayCallbacks;
struct CardServiceApi;

// clang-format off
struct LauncherSettings {
  int32_t output_method;
  int32_t window_scale;
  int32_t fullscreen;
  int32_t ignore_aspect_ratio;
  int32_t linear_filtering;
  int32_t widescreen;
  int32_t audio_enabled;
  int32_t audio_freq;
  int32_t volume;
  int32_t player_source[8];
  int32_t player_deadzone[8];
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_dir[512];
  int32_t player_pad_mode[8];
  int32_t display_aspect;
  int32_t window_size;
  int32_t renderer;
  int32_t supersampling;
  int32_t antialiasing;
  int32_t texture_filter;
  int32_t screen_kind;
  int32_t frame_interp;
  int32_t interp_fps;
  int32_t spu_hq;
  int32_t skip_fmv;
  int32_t turbo_loads;
  int32_t language;
  char bios_path[512];
  char memcard_path[2][512];
  int32_t memcard_enabled[2];
  char audio_device[128];
  char tpak_rom[4][512];
  char tpak_save[4][512];
  int32_t n64_pak_kind[4];
  int32_t mouse_enabled;
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_binds[3];
  int32_t integer_scale;
  int32_t hdpack_enabled;
  char hdpack_dir[512];
  int32_t ws_cells;
  int32_t adaptive_view;
  char player_name[64];
  uint8_t reserved0[4];  // the alignment gap before the 64-bit words, named so copies never meet stray bytes
  uint64_t netplay_launch[31];
  char player_pad_guid[8][40];
  float gyro_sensitivity;
  int32_t sharp_filter;
  int32_t affine_filter;
  char solar_zip[16];
  char solar_country[8];
  int32_t solar_source;
  int32_t solar_manual_step;
  int32_t solar_full_sun;
  int32_t display_layout;
  int32_t multitap;
  int32_t multitap_analog;
  int32_t controller_config_view;
  int32_t player_key_codes[8][24];
  int32_t player_pad_codes[8][24];
  int32_t fast_forward_speed;
  int32_t assist_key_codes[16];
  int32_t assist_pad_codes[16];
  int32_t rewind_depth;
  int32_t rewind_interval;
  char identity_text[64];
  char shader_path[512];
  int32_t fmv_filter;
  int32_t vsync;
  int32_t rom_patch_enabled;
  char rom_patch_path[512];
  char rom_patch_source[512];
  char rom_patch_sha1[41];
  char rom_patch_crc32[9];
  uint8_t reserved1[2];  // alignment gap before the next 32-bit field
  int32_t rewind_enabled;
  int32_t disc_number;
  int32_t virtual_stylus;
  int32_t frame_blend;
  int32_t run_ahead;
  char renderer_id[64];
  int32_t player_pad_id[8];
  int32_t scanlines;
  int32_t scanline_strength_pct;
  int32_t netplay_mode;
  int32_t internal_resolution;
  int32_t zapper_mouse;
  int32_t zapper_crosshair;
  int32_t render_pipeline[3];
  int32_t controller_hint;
  int32_t automatic_quality;
  int32_t start_sync;
  // The listed fields end at 11,248; the block is 11,256 bytes, so the last 8 stay reserved (zero).
  uint8_t reserved_tail[8];
};
// clang-format on

static_assert(sizeof(LauncherSettings) == 11256);
static_assert(alignof(LauncherSettings) == 8);
static_assert(std::is_standard_layout_v<LauncherSettings> && std::is_trivially_copyable_v<LauncherSettings>);
static_assert(offsetof(LauncherSettings, player_source) == 36 && offsetof(LauncherSettings, msu1_dir) == 108);
static_assert(offsetof(LauncherSettings, bios_path) == 704 && offsetof(LauncherSettings, audio_device) == 2248);
static_assert(offsetof(LauncherSettings, hdpack_dir) == 6524 && offsetof(LauncherSettings, player_name) == 7044);
static_assert(offsetof(LauncherSettings, reserved0) == 7108 && offsetof(LauncherSettings, netplay_launch) == 7112);
static_assert(offsetof(LauncherSettings, player_key_codes) == 7744 &&
              offsetof(LauncherSettings, assist_key_codes) == 9284);
static_assert(offsetof(LauncherSettings, shader_path) == 9484 && offsetof(LauncherSettings, rom_patch_crc32) == 11073);
static_assert(offsetof(LauncherSettings, reserved1) == 11082 && offsetof(LauncherSettings, rewind_enabled) == 11084);
static_assert(offsetof(LauncherSettings, renderer_id) == 11104 && offsetof(LauncherSettings, start_sync) == 11244);
static_assert(offsetof(LauncherSettings, reserved_tail) == 11248);

// One entry of the game's known-dump list.
struct LauncherKnownDump {
  const char* name;
  const char* sha256;  // 64 hex digits or empty
  const char* sha1;    // 40 hex digits or empty
  const char* crc32;   // 8 hex digits or empty
  int32_t supported;   // 1 when this game accepts the dump
  const char* note;    // appended to the wrong-dump message
};

struct LauncherDiscRecord {
  int32_t number;  // 1-based; 0 means "index + 1"
  const char* label;
  const char* path;
};

// What the host's disc verifier fills (zeroed before the call).
struct LauncherDiscVerifyResult {
  char serial[16];
  char region[8];
  int32_t verified;
  int32_t state;  // 3: stays valid while the same file stays chosen
  int32_t extra;
  char hash[65];
  char note[160];
  int32_t numbers[2];
  char short_text[32];
  int32_t quit;  // asks the launcher to close without play
};

// What `memcard_inspect` fills for a card file.
struct LauncherMemcardInspect {
  int32_t formatted;
  uint8_t blocks[15];  // nonzero: block 0..14 in use
};

// What a host-card service's inspect callback fills.
struct LauncherHostCardInfo {
  int32_t present;
  int32_t capacity;
  int32_t used;
  uint8_t data[160];  // the service's own; the launcher forces the last byte to 0
};

struct LauncherHostCardService {
  void* handle;
  int32_t slot_count;  // usable only when 1 or 2
  void* user;
  int32_t (*select)(void* user, int32_t slot, const char* path, char* status, int32_t capacity);
  int32_t (*create)(void* user, int32_t slot, const char* path, char* status, int32_t capacity);
  int32_t switches;
  int32_t (*inspect)(void* user, int32_t slot, const char* path, LauncherHostCardInfo* out);
};

struct LauncherFixedController {
  int32_t port;
  const char* name;
  const char* title;
  const char* description;
  const char* picture;  // under the assets folder
  const char* const* devices;
  int32_t device_count;
  const int32_t* current;  // the host's chosen device, may be null
  uint8_t gain_offered;
  int32_t gain_db;  // starting microphone boost, 0..30
  uint8_t mic_test_offered;
  void* user;
  // what is one of the card's events (lng_host.h); state is 648 bytes, zeroed by the caller.
  void (*state)(void* user, int32_t what, int32_t value, uint8_t* state);
};

// What a transfer-pak inspector fills (zeroed before each call).
struct LauncherTpakInfo {
  uint8_t info[152];
  int32_t rom_refused;
  int32_t save_refused;
  char message[192];
};

// A callback whose arguments are defined by the launcher page that calls it.
typedef void (*LauncherCallback)(void);

// What a BIOS verifier fills (zeroed before every call).
struct LauncherBiosCheck {
  int32_t usable;
  int32_t recognised;
  char message[160];
  int32_t needs_regen;  // usable only after a BIOS prepare job
  int32_t not_needed;   // the chosen medium needs no BIOS at all
};

// Background jobs report progress through this (job is the pointer the job was handed).
typedef void (*LauncherProgressFn)(void* job, float fraction, const char* text);
typedef int32_t (*LauncherPrepareFn)(const char* path, char* result, int32_t result_size, char* error,
                                     int32_t error_size);
typedef int32_t (*LauncherPrepareProgressFn)(const char* path, char* result, int32_t result_size, char* error,
                                             int32_t error_size, LauncherProgressFn progress, void* job);

// The cartridge library of a lobby room: files dropped on the room's window are added to it.
struct LauncherCartLibrary {
  void* user_data;
  int32_t (*refuses_drops)(void* user_data);  // nonzero: take no dropped file now
  int32_t (*add_file)(void* user_data, const char* path);
};

struct LauncherGameInfo {
  const char* title;
  const char* region;
  uint32_t expected_crc32;
  int32_t has_expected_crc32;
  const uint8_t (*expected_sha256)[32];
  uint64_t expected_sha256_count;
  const char* const* accepted_sha1;
  uint64_t accepted_sha1_count;
  int32_t widescreen_offered;
  int32_t players;
  int32_t msu1_offered;
  const char* msu1_tooltip;
  const char* msu1_patch_path;
  const char* native_save_path;
  const char* platform;
  const char* theme_id;
  const char* config_path;
  const char* keybinds_path;
  int32_t pad_modes_offered;
  int32_t multitap_analog_offered;
  int32_t default_pad_mode;
  int32_t player_tabs_hidden;
  int32_t aspect_modes;
  int32_t window_size_offered;
  int32_t renderer_offered;
  int32_t internal_resolution_offered;
  int32_t display_option_a;
  int32_t texture_filter_offered;
  int32_t screen_kind_offered;
  int32_t interp_fps_offered;
  int32_t spu_hq_offered;
  int32_t skip_fmv_offered;
  int32_t display_option_c;
  int32_t bios_offered;
  int32_t deadzone_steps;
  const char* media_noun;
  const char* const* language_labels;
  int32_t language_count;
  int32_t (*disc_verify)(const char* media_path, LauncherDiscVerifyResult* result);
  int32_t (*memcard_inspect)(const char* path, LauncherMemcardInspect* out);
  const void* backend_hint;
  const char* const* aspect_labels;
  int32_t aspect_count;
  int32_t aspect_labels_fixed;
  const void* audio_choices;
  int32_t audio_choice_count;
  const char* const* renderer_labels;
  int32_t renderer_count;
  const char* const* renderer_ids;
  const char* renderer_note;
  int32_t pak_port_limit;
  int32_t (*tpak_inspect)(const char* rom_path, const char* save_path, LauncherTpakInfo* out);
  int32_t controller_option_a;
  int32_t mouse_offered;
  int32_t integer_scale_offered;
  int32_t hdpack_offered;
  const char* password_text_path;
  const char* password_label;
  const char* password_record_path;
  const char* password_hint;
  int32_t password_record_size;
  int32_t password_record_offset;
  int32_t zapper_offered;
  int32_t solar_offered;
  int32_t adaptive_view_offered;
  int32_t netplay_offered;
  const ZeltraLauncherCNetplayCallbacks* netplay;
  int32_t netplay_autostart;
  const char* netplay_welcome;
  int32_t netplay_require_settle;
  int32_t (*bios_verify_plain)(const char* bios_path, LauncherBiosCheck* check);
  LauncherPrepareFn disc_prepare;
  const char* setup_wizard_texts[2];
  const char* rom_cache_path;
  int32_t (*setup_done)(void* user, const char* rom, const char* bios);
  void* setup_extra;
  const ZeltraLauncherCModProvider* mod_provider;
  int32_t gyro_offered;
  int32_t sharp_filter_offered;
  int32_t affine_filter_offered;
  const char* const* display_layouts;
  int32_t display_layout_count;
  int32_t setup_wizard_flag;
  const char* setup_wizard_text;
  const char* disc_prepare_busy_text;
  const char* disc_ready_text;
  LauncherPrepareProgressFn disc_prepare_progress;
  LauncherPrepareProgressFn rebuild;
  int32_t rebuild_after_disc_prepare;
  int32_t restart_after_build;
  const char* rebuild_busy_text;
  const char* build_complete_text;
  LauncherPrepareProgressFn pgo_optimize;
  const char* pgo_busy_text;
  const char* pgo_complete_text;
  LauncherPrepareProgressFn fmv_timing_optimize;
  const char* fmv_busy_text;
  const char* fmv_complete_text;
  int32_t setup_required;
  int32_t toolchain_offered;
  int32_t (*toolchain_present)(void);
  int32_t (*toolchain_ensure)(int32_t mode, const char* archive, char* error, int32_t error_size,
                              LauncherProgressFn progress, void* job);
  int32_t rewind_offered;
  int32_t vsync_offered;
  int32_t prepare_offered;
  LauncherCallback toolchain_versions;
  const char* (*setup_status_text)(void);
  const char* aspect_notes[2];
  const LauncherSettings* defaults;
  int32_t assist_mode_offered;
  const char* assist_mode_label;
  const char* assist_mode_title;
  int32_t host_bindings;
  const char* const* assist_labels;
  int32_t assist_count;
  int32_t identity_offered;
  const char* identity_label;
  int32_t shader_offered;
  int32_t fmv_filter_offered;
  const int32_t* assist_default_keys;
  const int32_t* assist_default_pads;
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t rom_patch_offered;
  const char* rom_patch_label;
  const char* rom_patch_cache_dir;
  LauncherCallback rom_patch_apply;
  const LauncherDiscRecord* discs;
  int32_t disc_count;
  const char* icon;  // picture file of the window icon (PNG, JPEG or TGA)
  int32_t (*setup_discs_done)(void* user, const char* const* paths, int32_t count, const char* bios,
                              const char* disc_text);
  int32_t virtual_stylus_offered;
  int32_t (*sbi_pair)(const char* disc_path, const char* sbi_path, char* out_path, int32_t out_size, char* error,
                      int32_t error_size);
  int32_t frame_blend_offered;
  int32_t run_ahead_offered;
  int32_t display_aspect_offered;
  int32_t host_owns_settings;
  int32_t host_flag_b;
  int32_t scanlines_offered;
  const char* const* netplay_modes;
  int32_t netplay_mode_count;
  const char* const* disk_patterns;
  int32_t disk_pattern_count;
  const char* disk_type_label;
  const char* bios_name;
  const char* const* bios_patterns;
  int32_t bios_pattern_count;
  const char* bios_label;
  int32_t (*bios_verify)(void* user, const char* bios_path, const char* media_path, LauncherBiosCheck* check);
  void* bios_user;
  int32_t host_keeps_media;
  const int32_t* internal_resolution_values;
  const char* const* internal_resolution_labels;
  int32_t internal_resolution_count;
  const char* internal_resolution_note;
  int32_t render_pipeline_offered;
  void (*netplay_started)(int32_t started);
  int32_t (*bios_prepare)(const char* bios_path, char* error, int32_t error_size, LauncherProgressFn progress,
                          void* job);
  const char* bios_prepare_title;
  const char* bios_prepare_note;
  const char* bios_prepare_button;
  const char* bios_prepare_busy_text;
  const char* bios_ready_text;
  int32_t assist_pad_slot;
  const int32_t* texture_filter_values;
  const char* const* texture_filter_labels;
  int32_t texture_filter_count;
  const LauncherKnownDump* known_dumps;
  int32_t known_dump_count;
  const char* requirement_note;
  int32_t (*describe_unknown)(void* user, const uint8_t* bytes, size_t size, char* out, int32_t out_size);
  void* describe_unknown_user;
  int32_t fast_forward_scale;
  int32_t rom_fixed;
  const char* rom_fixed_label;
  int32_t rom_fixed_flag;
  int32_t display_option_d;
  const void* card_note;
  int32_t vsync_vrr_offered;
  int32_t render_option_a;
  int32_t memcard_slots;
  const char* (*native_save_path_for)(void* user, const char* media_path);
  void* native_save_user;
  int32_t (*media_read)(void* user, const char* path, uint8_t** out_data, size_t* out_size, char* message,
                        int32_t message_size);
  void (*media_release)(void* user, uint8_t* data);
  void* media_user;
  int32_t ps1_mouse_offered;
  int32_t guncon_offered;
  int32_t negcon_offered;
  int32_t automatic_quality_offered;
  int32_t start_sync_offered;
  const char* start_sync_tooltip;
  const char* game_panel_extra;
  int32_t assist_all_fixed;
  int32_t mod_sort_option;
  int32_t (*media_changed)(const char* path);
  int32_t capture_option;
  int32_t refresh_hz;
  int32_t tpak_file_checks;
  uint8_t player_tab_kind;
  const LauncherFixedController* fixed_controller;
  int32_t assist_fixed_mask;
  const CardServiceApi* card_service;
  size_t native_save_size;
  const LauncherHostCardService* host_cards;
  // Read by the launcher's front end; all off or empty in this program.
  int32_t resume_mode;  // the launcher was opened over a running game: "RESUME" and "QUIT GAME"
  // SHA-1 (40 hexadecimal digits) a patched image must have; null or empty: any. Read by the model.
  const char* rom_patch_expected_sha1;
  const char* credits_text;
  int32_t setup_wizard_offered;
  const LauncherCartLibrary* cart_library;
  // The Assist Tools page (shown with `assist_mode_offered`) and the shortcut editor's options.
  const char* assist_description;  // the page's paragraph; null or empty for the launcher's own
  int32_t fast_forward_kind;       // below 2: the page offers the whole-number speed slider
  int32_t assist_bindings_offered;
  int32_t shortcuts_controller_only;  // the shortcuts have no keyboard column
  uint32_t shortcut_hotkey_mask;      // bit i: shortcut i is bound on the Hotkeys panel
  const char* shortcut_note;          // the editor's line under its title
  const char* game_dir;               // the game's own folder (UTF-8), where its "artwork" folder may live; may be null
  const char* cover_url_template;     // where the PSX page fetches covers ("https://...{serial}..."); may be null
};

static_assert(std::is_standard_layout_v<LauncherGameInfo> && std::is_trivially_copyable_v<LauncherGameInfo>);

#endif
