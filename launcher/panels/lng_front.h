// The launcher's drawn front end: frame loop, router, footer, panel registry, asset paths, shared
// widgets, tab rows, dashboard, game page, Play step, pick service and built-in browser.
#ifndef LNG_FRONT_H
#define LNG_FRONT_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/shell/launcher_textures.h"
#include "launcher/shell/launcher_theme.h"
#include "mods/zeltra_launcher_cmod.h"

struct LauncherModel;
struct LauncherPlatform;
struct ImVec2;

// Frame loop entries.
int32_t launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
void launcher_backend_set_assets_directory(const char* folder);
const char* launcher_backend_name();
typedef void (*LauncherHostFrameHook)(void* context, LauncherModel* model, LauncherPlatform* platform, int32_t phase);
void zeltra_launcher_set_host_frame_hook(LauncherHostFrameHook hook, void* context);
void zeltra_launcher_set_host_controls(const void* record);

extern const LauncherTheme* g_th;
extern LauncherTexture g_boxart, g_brand, g_wordmark, g_pad, g_fixed_controller;
// The disc verdict icons: 0 verified, 1 verified with warnings, 2 failed, 3 none (id 0 when not loaded).
LauncherTexture* lng_verdict_icon(int32_t kind);

// Asset paths: a name relative to the program to the path to open.
std::string asset(const char* name);

// Fonts for one UI scale: Lato with the kana, symbol and emoji fonts merged in. Missing files are
// left out; without Lato ImGui's own font stands in.
void apply_scale(const LauncherTheme* theme, float scale, const char* const fonts[4]);
// The four font paths the loop resolves once.
void lng_font_paths(std::string out[4]);

// Pad picture probe: true when the file is a PNG or a 32-bit TGA (loaded plainly), false for the
// colour-keyed load.
bool lng_pad_picture_plain(const char* path);

// Pixel ratio of the platform: window coordinates per logical unit.
float lng_pixel_ratio(const LauncherPlatform* platform);
// Scales the coordinates of a mouse event by 1 / ratio.
union SDL_Event;
void lng_scale_mouse_event(SDL_Event* event, float ratio);

// Logical display: ImGui's display size and framebuffer scale from the platform.
void apply_logical_display(const LauncherPlatform* platform);
// The frame loop applies it only for a window whose pixel ratio is not 1 and whose logical size is known.
bool lng_logical_display_due(const LauncherPlatform* platform);

// Backgrounds.
void draw_crt_background(const ImVec2& top_left, const ImVec2& size);
struct ImDrawList;
// The PS2 profile's start-up scene (background kind 1) over the rectangle at a time in seconds.
void draw_ps2_startup_background(ImDrawList* draw_list, const ImVec2& top_left, const ImVec2& size, float time);
// The PS2 host's header mark and its three blues (front face, top bevel, side bevel).
void draw_ps2_header_mark();
constexpr uint32_t kPs2MarkFront = 0xFFE8731Fu, kPs2MarkTop = 0xFFFFC27Au, kPs2MarkSide = 0xFF9A420Eu;
// The background's clock: ImGui's, unless LNG_BACKGROUND_TIME pins it (for pictures taken by tests).
float lng_background_time();

// Router, footer and dialogs.
void draw_ui(LauncherModel* model, const LauncherTheme* theme, float width, float height);
void draw_footer(LauncherModel* model, const LauncherTheme* theme);
// The view "< Back" leads to from a view.
int32_t lng_back_target(int32_t view);
// The disabled Play button's tooltip (first that applies).
void lng_play_tooltip(const LauncherModel* model, char* out, size_t size);
// The room header's mods summary, cut on whole characters at 191 bytes.
void lng_mods_summary(const LauncherModel* model, char* out, size_t size);
// Whether the Join Direct button may be pressed for a host and port text.
bool lng_join_direct_ok(const char* host, const char* port);

// Panel registry.
struct LauncherPanel {
  const char* id;
  int32_t group;
  int32_t column;
  int32_t (*available)(const LauncherModel* model);
  void (*draw)(LauncherModel* model, const LauncherTheme* theme);
};
extern const LauncherPanel kPanelRegistry[13];
const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* model);
const LauncherPanel* launcher_panels_all();
const LauncherPanel* launcher_panel_find(const char* id);
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model);

// Panels drawn by other parts of the front end.
void panel_game_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_controller_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_save_draw(LauncherModel* model, const LauncherTheme* theme);
// The battery-save row (path, size, import and clear) and the memory-card manager's button.
void draw_save_row(LauncherModel* model, const LauncherTheme* theme);
void panel_tpak_draw(LauncherModel* model, const LauncherTheme* theme);
// One port's Transfer Pak card (the player panel's neighbour); width 0 takes the row.
void draw_tpak_card(LauncherModel* model, const LauncherTheme* theme, int32_t port, float width);
void panel_video_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_audio_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_mod_packages(LauncherModel* model, const LauncherTheme* theme);
void draw_mod_features(LauncherModel* model, const LauncherTheme* theme);
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme* theme);
// The BIOS switch, BIOS-at-Play and the two optimiser confirmations, in the router's order.
void draw_prep_dialogs(LauncherModel* model, const LauncherTheme* theme);

// Shared widgets.
extern bool g_psx_compact_settings;
uint32_t lng_col(const LngColor& c, float alpha_scale = 1.0f);
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool arrow);
// A modal that shows while its flag is set: opened each frame, centred when it first shows; true
// while its contents are to be drawn (then EndPopup).
bool lng_flag_modal(const char* name, bool flag, float width = 0);
void state_mark(bool ok, const LauncherTheme* theme, const LngColor* colour);
void kv_row(const char* key, const char* value, const LauncherTheme* theme, bool show_mark, bool ok,
            const LngColor* colour);
void eyebrow_tracked(const char* text);
void row_label(const char* label, const LauncherTheme* theme);
void row_label_right(const char* label, const LauncherTheme* theme, float control_width);
const char* settings_label_tooltip(const char* label);
void settings_measure_label(void* max_width, const char* text);
float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool has_arrow);
bool begin_container(const char* id, const ImVec2& size, bool auto_height = true, int32_t window_flags = 0);
void end_container();
int elide_left(const char* text, float max_width, char* out, size_t out_size);
void image_fit(const LauncherTexture& texture, float max_width, float max_height);
void image_fit_centered(const LauncherTexture& texture, float max_width, float max_height, float region_width);
void hero_boxart_centered(const LauncherTexture& texture, float height, float width);
void draw_dot(bool filled, uint32_t fill_colour, uint32_t ring_colour);

// Player tab rows.
struct ZuiPlayerTabsLook {
  uint32_t idle_fill, hovered_fill, selected_fill, selected_border, idle_text, selected_text, accent_bar, dot_filled,
      dot_empty;
  float tab_height, gap, rounding;
};
typedef int32_t ZuiTabIcon;
ZuiPlayerTabsLook dash_tabs_look(const LauncherTheme* theme);
int zui_tab_rows(const char* id, int count, int selected, const char* const* labels, const bool* status, float width,
                 const ZuiPlayerTabsLook& look, int max_columns, int step, const ZuiTabIcon* icons);
// The columns the row uses for a tab width minimum (the layout rule alone).
int zui_tab_columns(int n, int max_columns, float width, float gap, float min_tab_width);

// Dashboard and Settings.
extern float g_game_visible_h;
extern bool g_game_fill_h;
extern bool g_save_fill_h;
extern bool g_settings_two_col;
// The game page's request to show its disc note: set with the note's screen top and bottom, taken by the router.
extern uint8_t g_disc_note_reveal;
extern float g_disc_note_top, g_disc_note_bottom;
void draw_dashboard(LauncherModel* model, const LauncherTheme* theme, float width);
void draw_settings(LauncherModel* model, const LauncherTheme* theme);
const char* launcher_settings_group(const char* feature_id);

// Game page.
extern bool g_native_picker_failed;
void draw_game_panel(LauncherModel* model, const LauncherTheme* theme, bool fill);
// Cover height for a visible height and the page's reserve (below 96: no cover).
// The PS2 layout's facts: "Platform", then "Region" and "Game ID" when known.
struct LngFactRow {
  const char* key;
  std::string value;
};
std::vector<LngFactRow> lng_ps2_facts(const LauncherModel* model);
float lng_game_cover_height(const LauncherModel* model, float visible_h, float window_padding_y, float note_h,
                            float error_h);

// Play step and mod commit jobs.
struct LauncherModCommitJob {
  std::atomic<bool> done{false};
  std::atomic<bool> cancel_requested{false};
  std::mutex progress_lock;
  float progress = -1.0f;
  char progress_text[1024] = {};
  std::atomic<bool> running{false};
  std::atomic<bool> start_requested{false};
  bool result_ok = false;
  int (*commit)(void*, const char*) = nullptr;
  int (*commit_with_progress)(void*, const char*, ZeltraLauncherCModProgress, void*) = nullptr;
  const char* (*error_text)(void*) = nullptr;
  void* user_data = nullptr;
  std::string rom_path;
  char error[1024] = {};
  std::thread worker;

  bool queue(int (*commit)(void*, const char*), const char* (*error_text)(void*), void* user, const char* rom_path,
             int (*with_progress)(void*, const char*, ZeltraLauncherCModProgress, void*));
  static int report(void* context, float fraction, const char* text);
  void run_body();
  void start_thread();
  bool offers_cancel() const { return commit_with_progress != nullptr; }
};

struct LauncherModPreparation : LauncherModCommitJob {
  const ZeltraLauncherCModProvider* observed_provider = nullptr;
  std::string observed_rom_path;
  uint64_t observed_revision = 0;
  bool observed = false;
  bool launch_after_commit = false;
  bool preparation_failed = false;
  char preparation_error[1024] = {};

  ~LauncherModPreparation();
  bool read_revision(void* user, uint64_t (*revision)(void*), uint64_t* out);
  bool observe(const ZeltraLauncherCModProvider* provider, const char* rom_path, uint64_t revision);
  int request(const ZeltraLauncherCModProvider* provider, const char* rom_path, bool launch);
};

extern LauncherModPreparation* s_launch_commit;
bool launch_play_now(LauncherModel* model);
bool mod_commit_launch(LauncherModel* model);
// The mods page's error note: the provider's last error or the default text.
void mod_note_error(LauncherModel* model, const ZeltraLauncherCModProvider* provider);

// Pick service.
struct PickRequest {
  int32_t kind = 0;  // 0 open, 1 save, 2 folder
  std::string title;
  std::vector<std::string> patterns;
  std::string filter_label;
  std::string start_path;
  uint8_t embedded = 0;
  std::function<void(const char*)> on_pick;
};
// The desktop dialogs the service calls; tests swap in their own.
struct LngNativePickOps {
  int32_t (*available)();
  int32_t (*pick_file)(const char*, const char* const*, int32_t, const char*, char*, size_t);
  int32_t (*pick_save)(const char*, const char* const*, int32_t, const char*, char*, size_t);
  int32_t (*pick_folder)(const char*, const char*, char*, size_t);
};
void lng_set_native_pick_ops(const LngNativePickOps* ops);  // null restores the desktop's
const LngNativePickOps* lng_native_pick_ops();
void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* filter_label,
                  std::function<void(const char*)> on_pick);
void ui_pick_save_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                       const char* filter_label, std::function<void(const char*)> on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_pick);
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                             const char* filter_label, bool embedded);
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                        const char* filter_label, bool embedded);

// Built-in browser.
struct BuiltinPicker {
  uint8_t open = 0;
  uint8_t embedded = 0;
  uint8_t focus_name = 0;
  int32_t kind = 0;
  char title[96] = "Select file";
  char folder[1024] = {};
  char selected[1024] = {};
  char message[256] = {};
  uint8_t confirm_overwrite = 0;
  std::vector<std::string> patterns;
  std::string filter_text;
  std::function<void(const char*)> on_pick;
};
struct PickerEntry {
  std::string path;
  bool folder;
};
extern BuiltinPicker g_picker;
void open_builtin_picker(LauncherModel* model, PickRequest request);
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme* theme, bool close_popup);
void builtin_picker_finish(const char* path);
bool builtin_picker_matches(const char* path);
// The folder's entries as the browser lists them (sorted, filtered by kind and patterns).
std::vector<PickerEntry> builtin_picker_list(const char* folder, int32_t kind, bool* opened);
// The confirm button's press (kind rules, messages, finish).
void builtin_picker_confirm(const std::function<void()>& before_finish = nullptr);

// Folder links.
bool launcher_directory_url(const char* folder, std::string* link, std::string* error);
std::string launcher_directory_path_url(const std::string& path);

// Frame loop rules.
struct LauncherPadInfo;
// The run's result at exit (close request, resume mode's direct commit, the open setup wizard).
int32_t lng_settle_result(LauncherModel* model, bool close_requested);
// Gamepad navigation: only with no job, no capture of any kind and no auto-map walk, once a pad button was pressed.
bool lng_pad_nav_allowed(const LauncherModel* model, bool job_running, bool armed);
// Every way out of the launcher (a close request, or a pending action such as Play) waits while the
// memory-card manager holds unsaved drafts: it is withdrawn and the manager's exit guard asks the user.
// Once the drafts are resolved the held action (else the close) comes back; "Keep Editing" drops it.
void lng_guard_card_exit(LauncherModel* model, uint8_t* close_requested, int32_t* held_action, bool job_idle);
// Saturn profile: each gamepad player's chosen pad among the polled ones, or "Gamepad disconnected".
void lng_match_saturn_pads(LauncherModel* model, const LauncherPadInfo* pads, int32_t count);
// A dropped file for the lobby room's cartridge library; true when it was added.
bool lng_drop_to_library(LauncherModel* model, const char* path);
// A dropped-file event: the SDL text is taken and freed; offered to the library with the job idle and
// no mod-binding capture running.
void lng_drop_event(LauncherModel* model, SDL_Event* event, bool job_idle);
// The mod option widgets' binding capture: started by them, filled by the loop's events.
void lng_mod_binding_capture_start(bool wheel);
void lng_mod_binding_capture_cancel();
bool lng_mod_binding_capture_active();
// The keyboard road (ImGui 1.86 presses with Space only, and only once its cursor shows): called before
// ImGui::NewFrame so Enter and Space press the item with the focus ring.
void lng_keyboard_before_frame();
// Escape on a page with a Back button, with no dialog open, nothing edited and nothing captured.
bool lng_escape_backs(const LauncherModel* m);
// Escape inside the topmost dialog: its Cancel or Close.
bool lng_dialog_escape();
// True while the Controller page walks through every button (Escape ends the walk).
bool lng_controller_walk_active();
// A click binds during a key capture only when the game takes mouse buttons as keys.
bool lng_capture_click_binds(const LauncherModel* model);
const char* lng_mod_binding_capture_token();
// The loading window of other host games: one "Starting game…" frame in the open platform window.
int32_t zeltra_launcher_run_loading(LauncherPlatform* platform, const LauncherTheme* theme);

// Whole-character cut of a UTF-8 text to at most limit bytes.
size_t lng_utf8_cut(const char* text, size_t limit);
// Copies text into a buffer of size bytes, cut on a whole character.
void lng_set_text(char* out, size_t size, const char* text);

#endif
