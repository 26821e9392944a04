// The launcher's whole state for one run, its console profiles, and the model operations that the
// launcher's pages call: identification of the chosen file, remembered paths, media status and views,
// settings operations with their labels, players, tabs and memory cards.
#ifndef LAUNCHER_MODEL_H
#define LAUNCHER_MODEL_H

#include <stdarg.h>
#include <stdio.h>

#include "launcher/lobby/np_state.h"
#include "launcher/model/launcher_records.h"

struct LauncherModel;

struct LauncherPadButton {
  const char* name;
  int32_t id;
};

struct LauncherPadMode {
  int32_t id;
  const char* name;
  int32_t button_count;
};

struct LauncherSystemProfile {
  const char* id;
  const char* platform;
  const char* binds_id;
  const char* media_noun;
  const LauncherPadButton* pad_buttons;
  int32_t pad_button_count;
  const char* pad_picture;
  const char* pad_picture_analog;
  const char* pad_picture_digital;
  int32_t max_players;
  // Capabilities read by the dashboard and card pages of consoles with memory cards.
  int32_t dashboard_tabs;
  int32_t card_kind;   // 2 card files kept by the launcher, 3 host cards of the game's service
  int32_t card_slots;  // card-file slots, 1 or 2 (else 2)
  int32_t (*card_probe)(LauncherModel* model, int32_t slot, uint16_t* mask);
  const LauncherPadMode* pad_modes;
  int32_t pad_mode_count;
  int32_t ws_cells_offered;
  int32_t controller_paks;  // controller ports carry paks (transfer paks)
  int32_t disc_based;
  int32_t (*disc_verifier)(LauncherModel* model);
  int32_t verdict_block;  // the disc verdict's checklist: bit 0 by disc image digest, bit 1 multi-track
  int32_t settings_mask;
  const char* const* dashboard_panels;
  const char* const* settings_panels;
  const char* const* controller_panels;
  const char* const* screen_kind_names;
  int32_t screen_kind_count;
  const char* const* patterns;
  int32_t pattern_count;
  const char* file_type_label;
  const char* renderer_labels[2];
  int32_t fixed_sample_rate;
  const char* brand_picture;
  const char* wordmark_picture;
  int32_t requires_verification;  // Play waits for a verified medium
  // The controller page: the PlayStation tables on "ps2" too, and no binding tables at all.
  uint8_t bindings_table;
  uint8_t bindings_hidden;
  // Keyboard binding slots per action in the console's own store (0 counts as 1).
  int32_t binding_slots;
  // Bit i: hotkey i (of the 21) is on the Hotkeys panel.
  uint32_t hotkey_mask;
};

// A start-from entry: kind 1 a numbered slot, kind 2 a path.
struct LauncherStartEntry {
  int32_t kind;
  int32_t slot;
  int32_t disc_number;  // slot entries: the disc in use when the slot was saved
  char path[512];
};

struct LauncherDiscVerification {
  char serial[16];
  char region[8];
  int32_t verified;
  int32_t state;
  char hash[65];
  char note[160];
  int32_t numbers[2];
};

struct LauncherMemcardSlot {
  uint16_t block_mask;
  uint8_t created;
  uint8_t formatted;
  uint8_t inspected;
  LauncherHostCardInfo host_info;
  uint8_t host_inspected;
  char status[256];
};

struct LauncherModel {
  // 1. What the game offered, copied field by field (flags as 0/1 bytes).
  const char* title;
  const char* region;
  const char* media_noun;
  uint32_t expected_crc32;
  uint8_t has_expected_crc32;
  const uint8_t (*expected_sha256)[32];
  uint64_t expected_sha256_count;
  const char* const* accepted_sha1;
  uint64_t accepted_sha1_count;
  const LauncherKnownDump* known_dumps;
  int32_t known_dump_count;
  const char* requirement_note;
  int32_t (*describe_unknown)(void* user, const uint8_t* bytes, size_t size, char* out, int32_t out_size);
  void* describe_unknown_user;
  int32_t (*media_read)(void* user, const char* path, uint8_t** out_data, size_t* out_size, char* message,
                        int32_t message_size);
  void (*media_release)(void* user, uint8_t* data);
  void* media_user;
  int32_t (*media_changed)(const char* path);
  int32_t (*sbi_pair)(const char* disc_path, const char* sbi_path, char* out_path, int32_t out_size, char* error,
                      int32_t error_size);
  int32_t (*disc_verify)(const char* media_path, LauncherDiscVerifyResult* result);
  uint8_t msu1_offered;
  const char* game_dir;  // the game's own folder, where the cover gallery looks first
  const char* cover_url_template;
  const char* msu1_patch_path;
  uint8_t bios_offered;
  int32_t (*bios_verify)(void* user, const char* bios_path, const char* media_path, LauncherBiosCheck* check);
  int32_t (*bios_verify_plain)(const char* bios_path, LauncherBiosCheck* check);
  void* bios_user;
  const char* bios_name;
  const char* const* bios_patterns;  // the BIOS picker's patterns and label, from the game info
  int32_t bios_pattern_count;
  const char* bios_label;
  const char* bios_prepare_title;
  const char* bios_prepare_note;
  const char* bios_prepare_button;
  const char* bios_prepare_busy_text;
  const char* bios_ready_text;
  // Background jobs (kept only when the game offers its prepare pipeline).
  LauncherPrepareFn disc_prepare;
  LauncherPrepareProgressFn disc_prepare_progress;
  LauncherPrepareProgressFn rebuild;
  LauncherPrepareProgressFn pgo_optimize;
  LauncherPrepareProgressFn fmv_timing_optimize;
  int32_t (*toolchain_ensure)(int32_t mode, const char* archive, char* error, int32_t error_size,
                              LauncherProgressFn progress, void* job);
  int32_t (*toolchain_present)(void);
  int32_t (*bios_prepare)(const char* bios_path, char* error, int32_t error_size, LauncherProgressFn progress,
                          void* job);
  const char* disc_prepare_busy_text;
  const char* disc_ready_text;
  const char* rebuild_busy_text;
  const char* build_complete_text;
  const char* pgo_busy_text;
  const char* pgo_complete_text;
  const char* fmv_busy_text;
  const char* fmv_complete_text;
  uint8_t rebuild_after_disc_prepare;
  uint8_t restart_after_build;
  uint8_t toolchain_offered;
  uint8_t setup_required;
  uint8_t rom_patch_offered;
  uint8_t window_size_offered;
  uint8_t texture_filter_offered;
  uint8_t interp_fps_offered;
  uint8_t skip_fmv_offered;
  uint8_t mouse_offered;
  uint8_t gyro_offered;
  uint8_t negcon_offered;
  uint8_t pad_modes_offered;
  uint8_t netplay_autostart;
  int32_t deadzone_steps;
  int32_t pak_port_limit;
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t fast_forward_scale;
  const char* const* netplay_modes;
  int32_t netplay_mode_count;
  const char* netplay_welcome;
  void (*netplay_started)(int32_t started);
  int32_t (*tpak_inspect)(const char* rom_path, const char* save_path, LauncherTpakInfo* out);
  uint8_t tpak_file_checks;
  const char* native_save_path;
  const char* (*native_save_path_for)(void* user, const char* media_path);
  void* native_save_user;
  size_t native_save_size;
  uint8_t solar_offered;
  uint8_t integer_scale_offered;
  uint8_t hdpack_offered;
  const char* password_text_path;
  const char* password_record_path;
  int32_t password_record_size;
  int32_t password_record_offset;
  const char* rom_patch_cache_dir;
  const char* rom_patch_expected_sha1;
  uint8_t guncon_offered;
  int32_t assist_default_keys[16];
  int32_t assist_default_pads[16];
  uint8_t widescreen_offered;
  uint8_t adaptive_view_offered;
  int32_t aspect_modes;
  const char* const* aspect_labels;
  int32_t aspect_count;
  uint8_t custom_aspect_offered;  // the game's own aspect row (display_option_a)
  const char* aspect_notes[2];    // that row's label and tooltip
  const char* const* display_layouts;
  int32_t display_layout_count;
  uint8_t renderer_offered;
  const char* const* renderer_labels;
  const char* const* renderer_ids;
  int32_t renderer_count;
  const char* renderer_note;
  uint8_t internal_resolution_offered;
  const int32_t* internal_resolution_values;
  const char* const* internal_resolution_labels;
  int32_t internal_resolution_count;
  const char* internal_resolution_note;
  uint8_t render_pipeline_offered;
  uint8_t automatic_quality_offered;
  uint8_t sharp_filter_offered;
  uint8_t affine_filter_offered;
  uint8_t frame_blend_offered;
  uint8_t run_ahead_offered;
  const int32_t* texture_filter_values;
  const char* const* texture_filter_labels;
  int32_t texture_filter_count;
  uint8_t screen_kind_offered;
  uint8_t scanlines_offered;
  uint8_t fmv_filter_offered;
  uint8_t shader_offered;
  uint8_t rewind_offered;
  uint8_t vsync_offered;
  uint8_t vsync_vrr_offered;
  const char* const* language_labels;
  int32_t language_count;
  const ZeltraLauncherCModProvider* mod_provider;
  int32_t players;        // 1..8, and at most the profile's maximum
  int32_t refresh_class;  // 1..7 from the display refresh, 6 when unknown
  uint8_t player_tab_kind;
  uint8_t player_tabs_hidden;
  const LauncherFixedController* fixed_controller;
  int32_t memcard_slots;
  int32_t (*memcard_inspect)(const char* path, LauncherMemcardInspect* out);
  uint8_t multitap_analog_offered;
  int32_t default_pad_mode;
  uint8_t virtual_stylus_offered;
  uint8_t ps1_mouse_offered;
  uint8_t netplay_on;  // a netplay service is available
  uint8_t host_owns_settings;
  const LauncherHostCardService* host_cards;
  const CardServiceApi* card_service;
  uint8_t start_sync_offered;
  const char* start_sync_tooltip;
  uint8_t host_keeps_media;
  uint8_t prepare_offered;
  const char* rom_cache_path;
  int32_t (*setup_done)(void* user, const char* rom, const char* bios);
  int32_t (*setup_discs_done)(void* user, const char* const* paths, int32_t count, const char* bios,
                              const char* disc_text);
  uint8_t native_save_offered;
  int32_t assist_count;
  int32_t assist_pad_index;  // assist action whose pad binding is a chord mask, -1 none
  const char* const* assist_labels;
  uint8_t resume_mode;
  const char* credits_text;
  uint8_t setup_wizard_offered;
  const LauncherCartLibrary* cart_library;
  // The game's platform text and its own file patterns (the game page's PS2 facts and pickers).
  const char* platform;
  const char* const* game_patterns;
  int32_t game_pattern_count;
  const char* game_file_label;

  // Hooks of the game's netplay service (null without one) and the card service's start flag.
  void* netplay_user;
  int32_t (*netplay_view_changed)(void* user, int32_t view);
  void (*netplay_view_activity)(int32_t active);
  int32_t (*netplay_room_size)(void* user, int32_t hosting);
  int32_t (*netplay_session_active)(void* user, LauncherModel* model);
  void* card_service_user;
  int32_t (*card_service_ready)(void* user, LauncherModel* model);
  uint8_t card_service_start;
  // The netplay screens' state (its service pointer is set only with netplay on).
  LauncherNetplayState np;

  // 2. Setup.
  uint8_t setup_persisted;
  uint8_t keep_verify;
  char relaunch_exe[512];
  uint8_t quit_requested;

  // 3. The user folder, with a trailing separator.
  char base_dir[512];

  // 4. Memory-card slots.
  LauncherMemcardSlot memcard[2];

  // 5. The console profile (never null once opened).
  const LauncherSystemProfile* profile;

  // 6. Media.
  uint8_t media_chosen;
  char media_path[513];

  // 7. Identification.
  char sha1_hex[41];
  char media_file_name[128];
  char media_size_text[48];
  uint8_t crc_matched;
  uint8_t sha256_matched;
  uint8_t sha1_matched;
  int32_t verification;
  char sha256_hex[65];
  char crc32_hex[9];
  char matched_dump_name[128];
  char verification_text[1024];
  uint8_t msu1_patch_pending;
  uint8_t msu1_patch_done;

  // 8. Discs.
  const LauncherDiscRecord* discs;
  int32_t disc_count;
  int32_t selected_disc;
  char disc_override[8][512];
  char disc_label[8][32];
  char disc_serial[16];
  char disc_serial_needed[16];
  int32_t disc_serial_state;  // 2: the disc's serial is not the one the build needs
  int32_t disc_id_state;      // 3: wrong disc
  char disc_note[256];
  uint8_t disc_note_suppressed;
  uint8_t disc_note_revealed_flag;
  char disc_note_revealed[256];
  int32_t disc_note_reveal_count;

  // 9. Disc verification.
  LauncherDiscVerification disc_verification;

  // 10. A host-fixed image.
  uint8_t rom_fixed;
  const char* rom_fixed_label;
  uint8_t rom_fixed_flag;

  // 11-12. Settings working copy and the game's defaults.
  LauncherSettings settings;
  LauncherSettings defaults;
  uint8_t has_defaults;
  uint8_t snes_settings;
  uint8_t restore_pending;

  // 13. View and the main loop's answer (0 closed, 1 play, 2 quit game, 3 restart after a job).
  int32_t view;
  int32_t pending_action;
  int32_t controller_player;
  int32_t player_tab;
  int32_t card_tab;
  uint8_t netplay_view_active;
  uint8_t netplay_page_state;
  int32_t pending_lobby_request[2];

  // 14. Start entries.
  uint8_t start_list_offered;
  LauncherStartEntry start_entries[48];
  int32_t start_count;
  int32_t start_selected;
  uint64_t start_context[2];

  // 15. Launch, setup, BIOS, jobs and messages.
  int32_t launch_state;  // 0 idle, 1 requested, 2 announced, 3 launching
  uint8_t setup_open;
  int32_t setup_step;  // 0 build tools, 1 BIOS and media
  uint8_t toolchain_ok;
  uint8_t toolchain_auto_download;
  uint8_t toolchain_use_system;
  uint8_t toolchain_update_available;
  uint8_t toolchain_update_skipped;
  char toolchain_zip_path[512];
  uint8_t pgo_confirm_open;
  uint8_t fmv_confirm_open;
  uint8_t bios_ok;
  uint8_t bios_recognised;
  uint8_t bios_needs_regen;
  uint8_t substitute_bios_ok;
  uint8_t bios_not_needed;
  uint8_t bios_refused;
  uint8_t bios_confirm_open;
  uint8_t reopen_setup_after_job;
  uint8_t bios_change_pending;
  uint8_t bios_play_prompt;
  char bios_status[256];
  char bios_pending_path[512];
  char bios_previous_path[512];
  uint8_t prep_running;
  float prep_spinner;
  float prep_progress;  // -1: indeterminate
  char prep_title[128];
  char status_message[256];
  char setup_error_seen[640];
  int32_t setup_error_reveals;
  char mods_status[256];
  uint8_t settings_note;  // the Settings page says when changes are saved
  // The mod pages: the search text, the selected package and feature, the Mods page's tab (0 features,
  // 1 packages) and the game's note under the ROM patch row.
  char mod_search[96];
  int32_t mod_selected;
  int32_t mod_feature_selected;
  uint8_t mods_tab;
  const char* rom_patch_note;
  char message[256];
  char setup_error[640];
  // Lobby texts of the netplay pages.
  char lobby_name[96];
  char lobby_ports[16];
  char public_address[64];
  char local_address[64];
  // Transfer paks.
  LauncherTpakInfo tpak_info[4];
  uint8_t tpak_info_valid[4];
  char tpak_refusal[4][192];
  uint8_t tpak_rom_readable[4];
  uint8_t tpak_save_readable[4];
  // Native save, password, ROM patch, skip confirmation.
  char save_status[256];
  char password_text[128];
  char rom_patch_status[256];
  char rom_patch_cache_path[512];
  char rom_patch_result_sha1[41];
  uint8_t skip_confirm_open;
  char pad_display_name[8][64];
  // Binding label rows: keys and pad inputs of the first two players per button slot, and the assist rows.
  char bind_labels[24][4][32];
  char assist_bind_labels[7][3][32];
  // Bindings: offers, pads, Zapper switches, the capture state and the controller page's label texts.
  uint8_t host_bindings;
  uint8_t mouse_capture_offered;  // the game info's capture_option: a mouse click may become a binding
  uint8_t zapper_offered;
  uint8_t assist_all_fixed;
  uint32_t assist_fixed_mask;
  int32_t pad_instance[8];
  uint8_t zapper_mouse_on;
  uint8_t zapper_crosshair_on;
  uint8_t capturing;
  int32_t capture_index;
  int32_t capture_alt_slot;
  uint8_t capture_pad;
  uint8_t map_all;
  uint8_t map_all_pad;
  int32_t map_all_step;
  uint8_t capture_mouse_ok;
  uint8_t camera_capturing;
  int32_t camera_capture_index;
  uint8_t capture_assist;
  uint8_t hotkey_capturing;
  int32_t hotkey_capture_index;
  char key_labels[8][24][32];
  char alt_key_labels[8][24][32];
  char pad_labels[8][24][32];
  char alt_pad_labels[8][24][32];
  char camera_labels[12][32];
  char hotkey_key_labels[21][32];
  uint8_t setup_wizard_requested;  // Play was pressed while the game offers the setup wizard
  // Assist tools: what the game offers, the page's texts, and the switch the page sets (0 or 1).
  uint8_t assist_tools_offered;
  uint8_t assist_bindings_offered;
  uint8_t shortcuts_controller_only;
  uint32_t shortcut_hotkey_mask;
  const char* assist_description;
  const char* shortcut_note;
  int32_t fast_forward_kind;
  uint8_t fast_forward_toggle;  // the fast-forward shortcut's mode: 0 hold, 1 toggle (kept for this run)
  int32_t assist_enabled;
  // The identity panel's offer and label.
  uint8_t identity_offered;
  const char* identity_label;
  // The running capture waits for the chosen pad to be released first (cleared by every begin and cancel).
  uint8_t capture_wait_release;
  // The audio panel's other rows: the high-quality sound switch and the MSU-1 help text.
  uint8_t spu_hq_offered;
  const char* msu1_tooltip;
};

// Profiles.
const LauncherSystemProfile* launcher_profile_for(const LauncherGameInfo* info);
const LauncherSystemProfile* launcher_profile_by_id(const char* id);

// Copies what the game offers into the model and chooses its profile and user folder (the first steps
// of opening a model).
void lm_copy_game_info(LauncherModel* model, const LauncherGameInfo* info);
int32_t lm_refresh_class(int32_t refresh_hz);

// Opening and committing.
void launcher_model_init(LauncherModel* model, const LauncherSettings* settings, const LauncherGameInfo* info,
                         const char* image_path);
void launcher_model_commit(LauncherModel* model, LauncherSettings* out);

// Background jobs.
void prep_progress_cb(void* job, float fraction, const char* text);
void launcher_model_poll_prepare_disc(LauncherModel* model);
void launcher_model_import_mod_resource(LauncherModel* model, const char* package_id, const char* feature_id,
                                        const char* resource_id, const char* source_path);
void launcher_model_start_pending_mod_import(LauncherModel* model);
void launcher_model_start_prepare_disc(LauncherModel* model, const char* path);
void launcher_model_start_rebuild(LauncherModel* model);
void launcher_model_request_pgo_optimize(LauncherModel* model);
void launcher_model_pgo_confirm_cancel(LauncherModel* model);
void launcher_model_pgo_confirm_accept(LauncherModel* model);
void launcher_model_request_fmv_timing_optimize(LauncherModel* model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* model);
bool launcher_model_can_advance_toolchain(const LauncherModel* model);
void launcher_model_skip_toolchain_update(LauncherModel* model);
void launcher_model_start_ensure_toolchain(LauncherModel* model);
void launcher_model_begin_bios_prepare(LauncherModel* model);
// Test seam: makes the next thread start fail, as when the system refuses a thread.
void lm_jobs_fail_next_thread_for_test();

// Launch gate and setup completion.
void launcher_model_launch_request(LauncherModel* model);
bool launcher_model_launch_announced(const LauncherModel* model);
bool launcher_model_launch_due(LauncherModel* model);
void launcher_model_launch_finish(LauncherModel* model, bool ok);
bool launcher_model_can_launch(const LauncherModel* model);
bool launcher_model_can_finish_setup(const LauncherModel* model);
void launcher_model_finish_setup(LauncherModel* model);
bool launcher_model_can_open_mods(const LauncherModel* model);
bool launcher_model_netplay_disc_ok(const LauncherModel* model);
bool launcher_model_setup_error_reveal(LauncherModel* model);
int32_t launcher_model_tpak_blocking_port(const LauncherModel* model);

// BIOS status and confirmation.
void launcher_model_set_bios_path(LauncherModel* model, const char* path);
void launcher_model_request_bios_path(LauncherModel* model, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* model);
void launcher_model_bios_confirm_cancel(LauncherModel* model);
void launcher_model_bios_restore(LauncherModel* model);
void launcher_model_bios_play_prompt(LauncherModel* model);
void launcher_model_bios_play_cancel(LauncherModel* model);
void launcher_model_bios_play_use_openbios(LauncherModel* model);
void launcher_model_bios_play_generate(LauncherModel* model);
void launcher_model_setup_start_bios_regen(LauncherModel* model);
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* model);
bool launcher_model_can_start_bios_regen(const LauncherModel* model);
bool launcher_model_bios_applies(const LauncherModel* model);
bool launcher_model_bundled_bios_offered(const LauncherModel* model);
bool launcher_model_setup_bios_blocks_generate(const LauncherModel* model);
bool launcher_model_bios_missing(const LauncherModel* model);
bool launcher_model_bios_blocks_play(const LauncherModel* model);
bool launcher_model_setup_media_confirm_only(const LauncherModel* model);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* model);
bool launcher_model_bios_prepare_available(const LauncherModel* model);
const char* launcher_model_bios_prepare_title(const LauncherModel* model);
const char* launcher_model_bios_prepare_note(const LauncherModel* model);
const char* launcher_model_bios_prepare_button(const LauncherModel* model);

// Disc sets.
void launcher_model_select_disc(LauncherModel* model, int32_t index);
int32_t launcher_model_select_start(LauncherModel* model, int32_t index);
void launcher_model_set_disc_path(LauncherModel* model, int32_t index, const char* path);
int32_t launcher_model_autofill_sibling_discs(LauncherModel* model);
bool launcher_model_disc_refused_by_setup(const LauncherModel* model);

// Transfer paks.
extern "C" int32_t zeltra_launcher_set_n64_pak_options(int32_t count, int32_t* kinds);
int32_t launcher_model_n64_pak_options();
int32_t launcher_model_pak_ports(const LauncherModel* model);
bool launcher_model_tpak_enabled(const LauncherModel* model, int32_t port);
int32_t launcher_model_n64_pak_kind(const LauncherModel* model, int32_t port);
void launcher_model_set_n64_pak_kind(LauncherModel* model, int32_t port, int32_t kind);
void launcher_model_toggle_tpak(LauncherModel* model, int32_t port);
void launcher_model_set_tpak_rom(LauncherModel* model, int32_t port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* model, int32_t port, const char* path);
void launcher_model_clear_tpak(LauncherModel* model, int32_t port);
void launcher_model_refresh_tpak_files(LauncherModel* model);
bool launcher_model_tpak_file_readable(const char* path);
void launcher_model_inspect_tpak_ports(LauncherModel* model);

// Native saves and small extras.
long launcher_native_save_size(const char* path);
const char* launcher_model_native_save_path(const LauncherModel* model);
void launcher_model_import_sram(LauncherModel* model, const char* source);
void launcher_model_clear_sram(LauncherModel* model);
bool lm_import_file_atomic(const char* source, const char* target);
void launcher_model_toggle_msu1(LauncherModel* model);
void launcher_model_set_msu1_dir(LauncherModel* model, const char* folder);
void launcher_model_set_solar_zip(LauncherModel* model, const char* text);
void launcher_model_set_solar_country(LauncherModel* model, const char* text);
void launcher_model_set_solar_source(LauncherModel* model, int32_t v);
void launcher_model_set_solar_manual_step(LauncherModel* model, int32_t v);
void launcher_model_set_solar_full_sun(LauncherModel* model, int32_t v);
void launcher_model_toggle_integer_scale(LauncherModel* model);
void launcher_model_toggle_hdpack(LauncherModel* model);
void launcher_model_set_hdpack_dir(LauncherModel* model, const char* folder);
void launcher_model_set_audio_device(LauncherModel* model, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* model);
void launcher_model_password_reload(LauncherModel* model);
void launcher_model_password_commit(LauncherModel* model, const char* text);

// Labels, name tables, skip confirmation, relay texts.
const char* launcher_model_scale_label(const LauncherModel* model);
const char* launcher_model_freq_label(const LauncherModel* model);
const char* launcher_model_player_src_label(const LauncherModel* model, int32_t player);
const char* launcher_button_name(int32_t index);
const char* launcher_hotkey_name(int32_t index);
const char* launcher_view_name(int32_t index);
const char* launcher_model_relay_error_text(const char* code, int32_t no_endpoint_issue);
void launcher_model_request_skip_toggle(LauncherModel* model);
void launcher_model_skip_confirm(LauncherModel* model);
void launcher_model_skip_cancel(LauncherModel* model);

// ROM patch cache and the MSU-1 patch.
void launcher_model_set_rom_patch(LauncherModel* model, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* model);
void launcher_model_toggle_rom_patch(LauncherModel* model);
int32_t launcher_model_prepare_rom_patch(LauncherModel* model);
void launcher_model_apply_msu1_patch(LauncherModel* model);
void launcher_model_skip_msu1_patch(LauncherModel* model);

// The netplay hand-off of a match negotiated elsewhere ("ZELTRA_NETPLAY_LAUNCH"): 0 handed over, 1 failed.
int32_t launcher_netplay_launch_handoff(const LauncherGameInfo* info, LauncherSettings* settings,
                                        const char* image_path, char* out_path, size_t out_size);

// Media choice and identification.
void launcher_model_set_rom(LauncherModel* model, const char* path);
void lm_identify_rom(LauncherModel* model, const uint8_t* bytes, size_t size);
void lm_rom_requirement(const LauncherModel* model, char buffer[640]);
void run_verify(LauncherModel* model);
void launcher_model_refresh_bios_status(LauncherModel* model);

// Remembered paths and path helpers.
int lm_try_cached_rom_name(const char* file_name, char out[1024]);
void lm_persist_cart_rom(LauncherModel* model);
int32_t lm_persist_setup_sidecars(LauncherModel* model);
int lm_same_cache_name(const char* a, const char* b);
int lm_cache_candidate_path(const char* folder, const char* name, char* buffer, size_t size);
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* text);
int lps_streq_ci(const char* a, const char* b);
int lm_appendf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void safe_copy(char* destination, size_t size, const char* source);
int lm_read_whole_file(const char* path, uint8_t** out_bytes, size_t* out_size);
char16_t* lm_native_save_path_wide(const char* path);
FILE* lm_fopen_utf8(const char* path, const char* mode);
int lm_remove_utf8(const char* path);
int lm_copy_open_files(FILE* source, FILE* destination);
size_t lm_path_stem(const char* path, char buffer[128]);
size_t lm_path_key(const char* path, char buffer[512]);
// True when the path names a regular file that opens for reading (a folder, a pipe or a device does not).
bool lm_opens_for_reading(const char* path);
// The regular file at the path opened for binary reading, or null. Opened without blocking, so a named
// pipe never stalls the caller.
FILE* lm_open_regular_utf8(const char* path);
// The folder of this executable with a trailing "/", or empty when it cannot be found.
const char* lm_executable_folder();

// Media status, discs, views, start entries.
int launcher_model_rom_headline(const LauncherModel* model, char* buffer, size_t size);
int launcher_model_rom_report(const LauncherModel* model, char* buffer, size_t size);
bool launcher_model_rom_has_fingerprint(const LauncherModel* model);
const char* launcher_model_rom_path(const LauncherModel* model);
const char* launcher_model_effective_rom_path(const LauncherModel* model);
bool launcher_model_rom_verified(const LauncherModel* model);
int32_t launcher_model_disc_count(const LauncherModel* model);
int32_t launcher_model_disc_selected(const LauncherModel* model);
int32_t launcher_model_disc_number(const LauncherModel* model, int32_t i);
const char* launcher_model_disc_label(LauncherModel* model, int32_t i);
const char* launcher_model_disc_path(const LauncherModel* model, int32_t i);
const char* launcher_model_disc_suggested_name(const LauncherModel* model, int32_t i);
bool launcher_model_disc_ready(const LauncherModel* model, int32_t i);
int32_t launcher_model_discs_ready_count(const LauncherModel* model);
bool launcher_model_disc_serial_ok(const LauncherModel* model);
bool launcher_model_disc_serial_refused(const LauncherModel* model);
const char* launcher_model_disc_note(const LauncherModel* model, char* buffer, size_t size, bool* warning);
bool launcher_model_disc_note_reveal(LauncherModel* model);
void launcher_model_set_view(LauncherModel* model, int32_t view);
void launcher_model_open_config(LauncherModel* model, int32_t player);
float launcher_model_scroll_into_view(float item_top, float item_bottom, float view_top, float view_bottom,
                                      float margin);
bool launcher_model_start_from_available(const LauncherModel* model);
void launcher_model_set_start_entries(LauncherModel* model, const LauncherStartEntry* entries, int32_t count,
                                      const uint64_t* context);
int32_t launcher_model_start_count(const LauncherModel* model);
const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* model, int32_t i);
int32_t launcher_model_start_selected(const LauncherModel* model);
void launcher_model_start_sync(LauncherModel* model);
int32_t launcher_model_start_handover(const LauncherModel* model, int32_t* out_slot, const char** out_path);
bool launcher_model_record_replay_available(const LauncherModel* model);
const char* launcher_model_record_replay_tooltip(const LauncherModel* model);
void launcher_model_toggle_record_replay(LauncherModel* model);
const char* launcher_model_user_dir(const LauncherModel* model);

// Settings operations and labels.
void launcher_model_cycle_scale(LauncherModel* model);
void launcher_model_set_scale(LauncherModel* model, int32_t v);
void launcher_model_cycle_window_size(LauncherModel* model);
const char* launcher_model_window_size_label(const LauncherModel* model);
void launcher_model_toggle_filter(LauncherModel* model);
void launcher_model_cycle_scaling_filter(LauncherModel* model);
const char* launcher_model_scaling_filter_label(const LauncherModel* model);
void launcher_model_toggle_affine_filter(LauncherModel* model);
void launcher_model_toggle_frame_blend(LauncherModel* model);
void launcher_model_set_run_ahead(LauncherModel* model, int32_t v);
void launcher_model_toggle_widescreen(LauncherModel* model);
void launcher_model_toggle_adaptive_view(LauncherModel* model);
void launcher_model_cycle_view_mode(LauncherModel* model);
const char* launcher_model_view_mode_label(const LauncherModel* model);
bool launcher_model_aspect_offered(const LauncherModel* model, int32_t kind);
void launcher_model_cycle_aspect(LauncherModel* model);
const char* launcher_model_aspect_label(const LauncherModel* model);
void launcher_model_cycle_display_layout(LauncherModel* model);
const char* launcher_model_display_layout_label(const LauncherModel* model);
int32_t launcher_model_ws_cells_delta(LauncherModel* model, int32_t d);
const char* launcher_model_ws_cells_label(const LauncherModel* model);
bool launcher_model_renderer_offered(const LauncherModel* model);
int32_t launcher_model_renderer_count(const LauncherModel* model);
const char* launcher_model_renderer_label_at(const LauncherModel* model, int32_t i);
const char* launcher_model_renderer_label(const LauncherModel* model);
const char* launcher_model_renderer_id(const LauncherModel* model);
const char* launcher_model_renderer_note(const LauncherModel* model);
void launcher_model_toggle_renderer(LauncherModel* model);
void launcher_model_set_renderer(LauncherModel* model, int32_t i);
void launcher_model_set_renderer_id(LauncherModel* model, const char* id);
void launcher_model_apply_renderer_settings(LauncherModel* model);
void launcher_model_cycle_supersampling(LauncherModel* model);
const char* launcher_model_supersampling_label(const LauncherModel* model);
void launcher_model_cycle_aa(LauncherModel* model);
const char* launcher_model_aa_label(const LauncherModel* model);
void launcher_model_toggle_automatic_quality(LauncherModel* model);
bool launcher_model_render_pipeline_offered(const LauncherModel* model);
bool launcher_model_render_pipeline_children_enabled(const LauncherModel* model);
bool launcher_model_internal_resolution_offered(const LauncherModel* model);
int32_t launcher_model_internal_resolution_count(const LauncherModel* model);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* model, int32_t i);
int32_t launcher_model_internal_resolution_index(const LauncherModel* model);
const char* launcher_model_internal_resolution_label(const LauncherModel* model);
void launcher_model_set_internal_resolution(LauncherModel* model, int32_t i);
const char* launcher_model_internal_resolution_note(const LauncherModel* model);
void launcher_model_apply_internal_resolution_settings(LauncherModel* model);
int32_t launcher_model_normalize_texture_filter(const LauncherModel* model, int32_t value);
int32_t launcher_model_toggle_texture_filter(LauncherModel* model);
const char* launcher_model_texture_filter_label(const LauncherModel* model);
void launcher_model_cycle_fmv_filter(LauncherModel* model);
const char* launcher_model_fmv_filter_label(const LauncherModel* model);
void launcher_model_set_shader_path(LauncherModel* model, const char* text);
void launcher_model_clear_shader_path(LauncherModel* model);
void launcher_model_cycle_screen_kind(LauncherModel* model);
int32_t launcher_model_screen_kind_count(const LauncherModel* model);
const char* launcher_model_screen_kind_name(const LauncherModel* model, int32_t i);
void launcher_model_set_screen_kind(LauncherModel* model, int32_t v);
const char* launcher_model_screen_kind_label(const LauncherModel* model);
void launcher_model_toggle_scanlines(LauncherModel* model);
void launcher_model_set_scanline_strength_pct(LauncherModel* model, int32_t v);
int32_t launcher_model_scanline_strength_pct(const LauncherModel* model);
void launcher_model_toggle_frame_interp(LauncherModel* model);
void launcher_model_cycle_interp_fps(LauncherModel* model);
const char* launcher_model_interp_fps_label(const LauncherModel* model);
void launcher_model_toggle_spu_hq(LauncherModel* model);
void launcher_model_toggle_skip_fmv(LauncherModel* model);
int32_t launcher_model_toggle_turbo_loads(LauncherModel* model);
int32_t launcher_model_cycle_freq(LauncherModel* model);
void launcher_model_volume_delta(LauncherModel* model, int32_t d);
void launcher_model_toggle_rewind_enabled(LauncherModel* model);
void launcher_model_cycle_rewind_depth(LauncherModel* model);
const char* launcher_model_rewind_depth_label(const LauncherModel* model);
void launcher_model_cycle_rewind_interval(LauncherModel* model);
const char* launcher_model_rewind_interval_label(const LauncherModel* model);
void launcher_model_set_vsync(LauncherModel* model, int32_t v);
void launcher_model_cycle_vsync(LauncherModel* model);
const char* launcher_model_vsync_label(const LauncherModel* model);
void launcher_model_toggle_vsync(LauncherModel* model);
const char* launcher_model_vsync_forced_off_by(const LauncherModel* model);
int32_t launcher_model_cycle_fullscreen(LauncherModel* model);
void launcher_model_set_fullscreen(LauncherModel* model, int32_t v);
int32_t launcher_model_toggle_fullscreen(LauncherModel* model);
const char* launcher_model_fullscreen_label(const LauncherModel* model);
void launcher_model_cycle_language(LauncherModel* model);
const char* launcher_model_language_label(const LauncherModel* model);
int32_t launcher_model_cycle_deadzone_pct(LauncherModel* model);
const char* launcher_model_deadzone_pct_label(const LauncherModel* model);
bool launcher_model_can_restore_defaults(const LauncherModel* model);
void launcher_model_request_restore_defaults(LauncherModel* model);
void launcher_model_cancel_restore_defaults(LauncherModel* model);
void launcher_model_restore_defaults(LauncherModel* model);
typedef void (*LauncherCycleOp)(LauncherModel* model);
typedef const char* (*LauncherLabelOp)(const LauncherModel* model);
typedef void (*LauncherLabelVisitor)(void* user, const char* label);
int32_t launcher_model_each_cycle_label(const LauncherModel* model, LauncherCycleOp cycle, LauncherLabelOp label,
                                        LauncherLabelVisitor visitor, void* user);

// Players, tabs, memory cards.
int32_t launcher_model_visible_player_count(const LauncherModel* model);
int32_t launcher_model_player_tabs(const LauncherModel* model);
int32_t launcher_model_player_tab(const LauncherModel* model);
void launcher_model_set_player_tab(LauncherModel* model, int32_t v);
int32_t launcher_model_controller_port(const LauncherModel* model, int32_t tab);
const LauncherFixedController* launcher_model_fixed_controller(const LauncherModel* model, int32_t port);
int32_t launcher_model_netplay_room_max_players(const LauncherModel* model, bool hosting);
bool launcher_model_multitap_available(const LauncherModel* model);
bool launcher_model_multitap_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap(LauncherModel* model);
bool launcher_model_multitap_analog_available(const LauncherModel* model);
bool launcher_model_multitap_analog_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap_analog(LauncherModel* model);
bool launcher_model_virtual_stylus_available(const LauncherModel* model);
bool launcher_model_virtual_stylus_enabled(const LauncherModel* model);
void launcher_model_toggle_virtual_stylus(LauncherModel* model);
bool launcher_model_dashboard_tabbed(const LauncherModel* model);
int32_t launcher_model_card_tabs(const LauncherModel* model);
int32_t launcher_model_card_tab(const LauncherModel* model);
void launcher_model_set_card_tab(LauncherModel* model, int32_t v);
int32_t launcher_model_memcard_slot_count(const LauncherModel* model, int32_t n);
void launcher_model_toggle_memcard(LauncherModel* model, int32_t slot);
void launcher_model_set_memcard_path(LauncherModel* model, int32_t slot, const char* path);
void launcher_model_new_memcard(LauncherModel* model, int32_t slot, const char* path);
uint16_t launcher_model_memcard_blocks_used(LauncherModel* model, int32_t slot);
int32_t launcher_model_host_card_slot_count(const LauncherModel* model);
bool launcher_model_host_card_has_switch(const LauncherModel* model);
bool launcher_model_host_card_enabled(const LauncherModel* model, int32_t slot);
void launcher_model_toggle_host_card(LauncherModel* model, int32_t slot);
bool launcher_model_select_card_path(LauncherModel* model, int32_t slot, const char* path, bool creating);
int32_t launcher_model_host_card_blocking_slot(const LauncherModel* model);
void launcher_model_refresh_host_cards(LauncherModel* model);
void lm_inspect_host_card(LauncherModel* model, int32_t slot);

// The empty PlayStation memory-card image (other consoles' media support).
extern "C" int32_t zeltraui_memcard_format_file(const char* path);

#endif
