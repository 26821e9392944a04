// The console profiles, the rule that picks one for a game, and the copy of the game's offers into
// the model.
#include <string.h>
#include <unistd.h>

#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/model/launcher_model.h"

namespace {

// The second value in an entry is the action's number in the binding store, so the order here has
// to match the order in which bindings are kept. Moving a name without its number would label one
// binding with another's action.
const LauncherPadButton kNesButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                         {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
// The panel lists carry no count; the closing null entry is what marks their end, so a new panel
// goes before it.
const char* const kNesDashboard[] = {"game", "controller", nullptr};
const char* const kNesSettings[] = {"video", "audio", "system", nullptr};
const char* const kNesController[] = {"controller_config", nullptr};
// Unlike the panel lists this one has no null at its end, so its length travels separately in
// pattern_count.
const char* const kNesPatterns[] = {"*.nes"};

// The consoles' action tables, in the order of their binding stores.
const LauncherPadButton kSnesButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},   {"Right", 3},
                                          {"A", 4},  {"B", 5},    {"X", 6},      {"Y", 7},
                                          {"L", 8},  {"R", 9},    {"Start", 10}, {"Select", 11}};
// The Daduzuv store's twelve buttons, in its order; its two pad modes use the first 8 or all 12.
const LauncherPadButton kDaduzuvButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                             {"A", 4},  {"B", 5},    {"C", 6},    {"Start", 7},
                                             {"X", 8},  {"Y", 9},    {"Z", 10},   {"Mode", 11}};
// The third value is how many leading entries of kDaduzuvButtons the mode uses. Eight ends exactly
// at Start, which is why X, Y, Z and Mode stand after Start in that table: placing one of them
// earlier would bring it into the 3-button mode and push Start out.
const LauncherPadMode kDaduzuvModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
// Sixteen buttons come first, then eight stick directions, numbered 0 to 23 without a gap. The
// profile passes the count 24 by hand, so a changed table needs that number changed too.
const LauncherPadButton kPsxButtons[] = {{"Up", 0},
                                         {"Down", 1},
                                         {"Left", 2},
                                         {"Right", 3},
                                         {"Triangle", 4},
                                         {"Circle", 5},
                                         {"Cross", 6},
                                         {"Square", 7},
                                         {"L1", 8},
                                         {"L2", 9},
                                         {"R1", 10},
                                         {"R2", 11},
                                         {"L3", 12},
                                         {"R3", 13},
                                         {"Start", 14},
                                         {"Select", 15},
                                         {"Left stick up", 16},
                                         {"Left stick down", 17},
                                         {"Left stick left", 18},
                                         {"Left stick right", 19},
                                         {"Right stick up", 20},
                                         {"Right stick down", 21},
                                         {"Right stick left", 22},
                                         {"Right stick right", 23}};

// The with_ helpers take a profile by value, change a few fields and return the copy, so they can
// be nested around other() in the table below. The count is not derived from the array: a number
// larger than the table would let readers run past its end.
constexpr LauncherSystemProfile with_buttons(LauncherSystemProfile p, const LauncherPadButton* buttons, int32_t count) {
  p.pad_buttons = buttons;
  p.pad_button_count = count;
  return p;
}

// Builds the base of the plain profiles. The id doubles as the key for stored bindings, so
// renaming an id also changes binds_id.
constexpr LauncherSystemProfile other(const char* id, const char* platform, const char* noun, int32_t max_players,
                                      int32_t disc, const char* label) {
  // The empty braces initialise the fields that nothing below sets, so a console without pad
  // buttons, modes or panels has defined values there rather than leftovers.
  LauncherSystemProfile p{};
  p.id = id;
  p.platform = platform;
  p.binds_id = id;
  p.media_noun = noun;
  p.max_players = max_players;
  p.disc_based = disc;
  p.file_type_label = label;
  return p;
}

// Modes only say how many leading buttons they use, so a profile given modes also needs
// with_buttons with a table at least as long as its largest mode.
constexpr LauncherSystemProfile with_pad_modes(LauncherSystemProfile p, const LauncherPadMode* modes, int32_t count) {
  p.pad_modes = modes;
  p.pad_mode_count = count;
  return p;
}

// Wrapped around the consoles that keep two bindings for an action; the other profiles keep the
// value the base profile starts with.
constexpr LauncherSystemProfile with_slots(LauncherSystemProfile p, int32_t slots) {
  p.binding_slots = slots;
  return p;
}

// The PlayStation runtimes read the [KeyMap] hotkeys 0 to 10 (Fullscreen to Toggle renderer).
constexpr LauncherSystemProfile with_keymap(LauncherSystemProfile p) {
  // One bit stands for one hotkey number: 0x7FF has bits 0 to 10 set, eleven hotkeys. Offering
  // hotkey 11 as well would take 0xFFF.
  p.hotkey_mask = 0x7FF;
  return p;
}

// Sets a plain yes or no for the console; how many ports may hold a pak is a matter of the single
// game, kept in the model as pak_port_limit.
constexpr LauncherSystemProfile with_paks(LauncherSystemProfile p) {
  p.controller_paks = 1;
  return p;
}

// The disc consoles whose game page this program draws (gallery, PS2 disc and facts) compose it.
const char* const kDiscDashboard[] = {"game", nullptr};
// Only the dashboard list is set here. The settings and controller lists keep their starting
// values, unlike the NES profile, which fills all three.
constexpr LauncherSystemProfile with_game_page(LauncherSystemProfile p) {
  p.dashboard_panels = kDiscDashboard;
  return p;
}

// Written out in full instead of going through other(), because it also sets pictures, three panel
// lists, file patterns and renderer labels that the helpers do not cover.
constexpr LauncherSystemProfile nes_profile() {
  LauncherSystemProfile p{};
  p.id = "nes";
  p.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  p.binds_id = "nes";
  p.media_noun = "ROM";
  p.pad_buttons = kNesButtons;
  // Has to equal the number of entries in kNesButtons, just as pattern_count below has to equal
  // that of kNesPatterns.
  p.pad_button_count = 8;
  p.pad_picture = "pad_nes.tga";
  p.max_players = 4;
  p.dashboard_panels = kNesDashboard;
  p.settings_panels = kNesSettings;
  p.controller_panels = kNesController;
  p.patterns = kNesPatterns;
  p.pattern_count = 1;
  p.file_type_label = "NES ROM (.nes)";
  p.renderer_labels[0] = "Accelerated";
  p.renderer_labels[1] = "Software";
  p.fixed_sample_rate = 1;
  p.brand_picture = "brand_nes.tga";
  return p;
}

// Position matters here: kPlatformNames points at these entries by number, from saturn at 0 to vb
// at 19. Inserting or moving a profile shifts the numbers after it, so new ones are easiest to add
// at the end; otherwise the indexes in the name table must be changed along with it.
const LauncherSystemProfile kProfiles[] = {
    other("saturn", "SEGA SATURN", "Disc", 2, 1, "Sega Saturn disc image (.cue)"),
    other("cdi", "PHILIPS CD-I", "Disc", 1, 1, "CD-i disc (.cue .bin)"),
    other("psvita", "PLAYSTATION VITA", "Backup", 1, 1, "Vita original backup or firmware (.vpk .zip .rar .pup)"),
    other("psp", "PSP", "Game / VSH", 1, 1, "PSP ISO / VSH module"),
    with_keymap(
        with_slots(with_game_page(other("ps2", "PLAYSTATION 2", "Disc", 2, 0, "PlayStation 2 disc (.iso/.bin)")), 2)),
    other("dreamcast-bios", "DREAMCAST BIOS", "BIOS", 4, 0, "Dreamcast BIOS (.bin)"),
    with_buttons(with_keymap(with_slots(with_game_page(other("psx", "PLAYSTATION", "Disc", 8, 1,
                                                             "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)")),
                                        2)),
                 kPsxButtons, 24),
    with_buttons(other("snes", "SUPER NINTENDO", "ROM", 8, 0, "SNES ROM (.sfc .smc .fig .swc)"), kSnesButtons, 12),
    with_slots(with_paks(other("n64", "NINTENDO 64", "ROM", 4, 0, "N64 ROM (.z64 .n64 .v64)")), 2),
    with_pad_modes(with_buttons(other("daduzuv", "SEGA DADUZUV", "ROM", 6, 0, "Sega Daduzuv ROM (.bin/.md/.gen/.smd)"),
                                kDaduzuvButtons, 12),
                   kDaduzuvModes, 2),
    other("gba", "GAME BOY ADVANCE", "ROM", 1, 0, "Game Boy Advance ROM (.gba)"),
    nes_profile(),
    with_slots(other("gbc", "GAME BOY COLOR", "ROM", 1, 0, "Game Boy Color ROM (.gbc/.gb)"), 2),
    with_slots(other("gb", "GAME BOY", "ROM", 1, 0, "Game Boy ROM (.gb/.gbc)"), 2),
    other("nds", "NINTENDO DS", "ROM", 1, 0, "Nintendo DS ROM (.nds .srl)"),
    other("3ds", "NINTENDO 3DS", "Cartridge", 1, 0, "Nintendo 3DS cartridge (.3ds .cci)"),
    other("3do", "3DO", "Disc", 1, 0, "3DO disc image (.chd)"),
    other("smsgg", "MASTER SYSTEM", "ROM", 1, 0, "Master System / Game Gear ROM"),
    other("dreamcast", "SEGA DREAMCAST", "Disc", 4, 1, "Dreamcast disc (.gdi, .chd, .cdi)"),
    other("vb", "VIRTUAL BOY", "ROM", 4, 0, "Virtual Boy ROM (.vb .vboy .bin)"),
};

// Platform names in matching order; the first match wins (so "PLAYSTATION 2" comes before "PLAYSTATION").
struct PlatformName {
  // Several names may lead to one profile, as NINTENDO and FAMICOM both do to entry 11.
  const char* name;
  // Position in kProfiles, used without a range check, so it must stay below the number of
  // profiles there.
  int index;
};
const PlatformName kPlatformNames[] = {
    {"saturn", 0},
    {"sega saturn", 0},
    {"PHILIPS CD-I", 1},
    {"PLAYSTATION VITA", 2},
    {"PSP", 3},
    {"PLAYSTATION 2", 4},
    {"DREAMCAST BIOS", 5},
    {"PLAYSTATION", 6},
    {"SUPER NINTENDO", 7},
    {"NINTENDO 64", 8},
    {"SEGA DADUZUV", 9},
    {"DADUZUV", 9},
    {"SEGA 32X", 9},
    {"GAME BOY ADVANCE", 10},
    {"NINTENDO ENTERTAINMENT SYSTEM", 11},
    {"NINTENDO", 11},
    {"FAMICOM", 11},
    {"FAMICOM DISK SYSTEM", 11},
    {"GAME BOY COLOR", 12},
    {"GAME BOY", 13},
    {"NINTENDO DS", 14},
    {"NINTENDO 3DS", 15},
    {"3DO", 16},
    {"MASTER SYSTEM", 17},
    {"GAME GEAR", 17},
    {"SEGA DREAMCAST", 18},
    {"VIRTUAL BOY", 19},
};

// Turns any non-zero value into 1. A bare cast to uint8_t would keep only the low byte, so 256
// would become 0 and an offer would be lost.
uint8_t flag(int32_t v) { return v ? 1 : 0; }

}  // namespace

// The id must match exactly, capitals included. The result points into the constant table, so it
// stays valid for the whole run and is never freed; an unknown or null id gives null.
const LauncherSystemProfile* launcher_profile_by_id(const char* id) {
  if (!id) return nullptr;
  // The loop variable is a reference so that the address returned is that of the table entry. With
  // a copy it would point at a local that is gone after the return.
  for (const LauncherSystemProfile& p : kProfiles)
    if (strcmp(p.id, id) == 0) return &p;
  return nullptr;
}

// Chooses in three steps: the platform name, then the kind of options the game offers, then
// "snes". Both fallback ids are in kProfiles, so the result is never null, and lm_copy_game_info
// relies on that when it reads the profile's player limit.
const LauncherSystemProfile* launcher_profile_for(const LauncherGameInfo* info) {
  if (!info) return launcher_profile_by_id("snes");
  if (info->platform) {
    for (const PlatformName& n : kPlatformNames)
      if (lps_streq_ci(info->platform, n.name)) return &kProfiles[n.index];
  }
  // Reached when the game names no platform or one that is not in the table. One of these five
  // offers is enough to take the game for a PlayStation one; a game with none of them gets the
  // SNES profile.
  bool psx_offers = info->pad_modes_offered || info->window_size_offered || info->renderer_offered ||
                    info->bios_offered || info->internal_resolution_offered;
  return launcher_profile_by_id(psx_offers ? "psx" : "snes");
}

// Sorts a refresh rate into classes 1 to 7. Each limit belongs to the class above it: 60 gives 1,
// 90 gives 2, 120 gives 3, 144 gives 4, 165 gives 5, 240 gives 6 and 360 gives 7. A rate of zero
// or less gives 6, the same class as 240.
int32_t lm_refresh_class(int32_t hz) {
  if (hz <= 0) return 6;
  if (hz < 90) return 1;
  if (hz < 120) return 2;
  if (hz < 144) return 3;
  if (hz < 165) return 4;
  if (hz < 240) return 5;
  if (hz < 360) return 6;
  return 7;
}

namespace {

// The folder of the settings file with its separator, else the working folder.
void derive_base_dir(LauncherModel* m, const char* config_path) {
  // Cleared first, so every early return below leaves an empty folder and never a partial path.
  m->base_dir[0] = 0;
  if (!config_path || !*config_path) return;
  const char* slash = strrchr(config_path, '/');
  const char* back = strrchr(config_path, '\\');
  // Takes whichever separator stands later, since a path may mix both kinds. In "C:\games/cfg.ini"
  // the backslash is at 2 and the slash at 8, so the slash wins and the folder is the first 9
  // characters, "C:\games/".
  const char* sep = back && (!slash || back > slash) ? back : slash;
  if (sep) {
    size_t n = static_cast<size_t>(sep - config_path) + 1;
    // A folder that does not fit with its closing zero is dropped, not cut short: a shortened path
    // would name a different folder.
    if (n >= sizeof m->base_dir) return;
    memcpy(m->base_dir, config_path, n);
    m->base_dir[n] = 0;
    return;
  }
  char cwd[sizeof m->base_dir];
  if (!getcwd(cwd, sizeof cwd)) return;
  size_t n = strlen(cwd);
  // Two extra bytes are reserved, one for a separator that may have to be added and one for the
  // closing zero.
  if (n + 2 > sizeof m->base_dir) return;
  memcpy(m->base_dir, cwd, n);
  // The root folder already ends in a slash and gets no second one, while "/home" becomes
  // "/home/". File names can therefore be appended directly in either case.
  if (n == 0 || cwd[n - 1] != '/') m->base_dir[n++] = '/';
  m->base_dir[n] = 0;
}

}  // namespace

// Fills the model from the game's description, first with defaults and then with the game's own
// values. Order counts: the profile is chosen before the player count is limited by it,
// fast_forward_min before the maximum is compared with it, and netplay_on before the service and
// its modes are taken. Fields set only under a condition are not cleared otherwise; they keep what
// the model held before the call.
void lm_copy_game_info(LauncherModel* m, const LauncherGameInfo* g) {
  if (!m) return;
  m->profile = launcher_profile_for(g);
  m->selected_disc = -1;
  m->start_selected = -1;
  m->assist_pad_index = -1;
  m->title = "Unknown Game";
  m->region = "";
  m->media_noun = "ROM";
  m->players = 2;
  // Equals the class lm_refresh_class gives for an unknown rate, so a missing description and a
  // description without a rate agree.
  m->refresh_class = 6;
  // Without a description the model keeps the defaults above, the "snes" profile among them, and
  // the base folder is not worked out.
  if (!g) return;
  if (g->title) m->title = g->title;
  if (g->region) m->region = g->region;
  if (g->media_noun) m->media_noun = g->media_noun;
  m->expected_crc32 = g->expected_crc32;
  m->has_expected_crc32 = flag(g->has_expected_crc32);
  m->expected_sha256 = g->expected_sha256;
  // The count falls to 0 when the list is missing, so a loop over it never touches a null pointer.
  // The other optional lists below follow the same pattern.
  m->expected_sha256_count = g->expected_sha256 ? g->expected_sha256_count : 0;
  m->accepted_sha1 = g->accepted_sha1;
  m->accepted_sha1_count = g->accepted_sha1 ? g->accepted_sha1_count : 0;
  m->known_dumps = g->known_dumps;
  // A negative count is turned into 0 as well, so readers can use the number directly as a loop
  // limit.
  m->known_dump_count = g->known_dumps && g->known_dump_count > 0 ? g->known_dump_count : 0;
  m->requirement_note = g->requirement_note;
  m->describe_unknown = g->describe_unknown;
  m->describe_unknown_user = g->describe_unknown_user;
  // With one half missing, media_user is not taken either; a reader without its release function
  // would leave nobody to give the data back.
  if (g->media_read && g->media_release) {  // the reader pair only together
    m->media_read = g->media_read;
    m->media_release = g->media_release;
    m->media_user = g->media_user;
  }
  m->media_changed = g->media_changed;
  m->sbi_pair = g->sbi_pair;
  m->disc_verify = g->disc_verify;
  m->msu1_offered = flag(g->msu1_offered);
  m->msu1_patch_path = g->msu1_patch_path;
  m->msu1_tooltip = g->msu1_tooltip;
  m->spu_hq_offered = flag(g->spu_hq_offered);
  m->game_dir = g->game_dir;
  m->cover_url_template = g->cover_url_template;
  m->bios_offered = flag(g->bios_offered);
  m->bios_verify = g->bios_verify;
  m->bios_verify_plain = g->bios_verify_plain;
  m->bios_user = g->bios_user;
  m->bios_name = g->bios_name;
  // List and count are settled together: either there is a list with at least one pattern, or the
  // pointer is null and the count 0. Patterns given with a count of 0 are dropped.
  m->bios_patterns = g->bios_patterns && g->bios_pattern_count > 0 ? g->bios_patterns : nullptr;
  m->bios_pattern_count = m->bios_patterns ? g->bios_pattern_count : 0;
  m->bios_label = g->bios_label;
  m->bios_prepare_note = g->bios_prepare_note;
  m->bios_prepare_button = g->bios_prepare_button;
  // The two optimisers stand apart from the prepare pipeline: they are kept without it.
  m->pgo_optimize = g->pgo_optimize;
  m->fmv_timing_optimize = g->fmv_timing_optimize;
  m->pgo_busy_text = g->pgo_busy_text;
  m->pgo_complete_text = g->pgo_complete_text;
  m->fmv_busy_text = g->fmv_busy_text;
  m->fmv_complete_text = g->fmv_complete_text;
  // Callbacks and the texts that go with them are taken as one group, so a game that does not
  // offer preparation leaves none of these steps in the model even if it filled some in.
  if (g->prepare_offered) {
    m->disc_prepare = g->disc_prepare;
    m->disc_prepare_progress = g->disc_prepare_progress;
    m->rebuild = g->rebuild;
    m->bios_prepare = g->bios_prepare;
    m->bios_prepare_title = g->bios_prepare_title;
    m->bios_prepare_busy_text = g->bios_prepare_busy_text;
    m->bios_ready_text = g->bios_ready_text;
    m->disc_prepare_busy_text = g->disc_prepare_busy_text;
    m->disc_ready_text = g->disc_ready_text;
    m->rebuild_busy_text = g->rebuild_busy_text;
    m->build_complete_text = g->build_complete_text;
    m->rebuild_after_disc_prepare = flag(g->rebuild_after_disc_prepare);
    m->restart_after_build = flag(g->restart_after_build);
  }
  m->toolchain_offered = flag(g->toolchain_offered);
  // The build tools' callbacks belong to the prepare pipeline too.
  if (m->toolchain_offered && g->prepare_offered) {
    m->toolchain_ensure = g->toolchain_ensure;
    m->toolchain_present = g->toolchain_present;
  }
  m->setup_required = flag(g->setup_required);
  m->rom_patch_offered = flag(g->rom_patch_offered);
  m->rom_patch_note = g->rom_patch_label;
  m->window_size_offered = flag(g->window_size_offered);
  m->texture_filter_offered = flag(g->texture_filter_offered);
  m->interp_fps_offered = flag(g->interp_fps_offered);
  m->skip_fmv_offered = flag(g->skip_fmv_offered);
  m->mouse_offered = flag(g->mouse_offered);
  // Some sources bear another name than the model's field: capture_option here, display_option_a
  // for custom_aspect_offered and assist_mode_offered for assist_tools_offered. A search for the
  // model's name alone misses where the value comes from.
  m->mouse_capture_offered = flag(g->capture_option);
  m->gyro_offered = flag(g->gyro_offered);
  m->negcon_offered = flag(g->negcon_offered);
  m->pad_modes_offered = flag(g->pad_modes_offered);
  m->netplay_autostart = flag(g->netplay_autostart);
  m->deadzone_steps = g->deadzone_steps;
  // Limited to 0 to 4: -1 becomes 0 and 6 becomes 4.
  m->pak_port_limit = g->pak_port_limit < 0 ? 0 : g->pak_port_limit > 4 ? 4 : g->pak_port_limit;
  // Anything below 1 becomes 2, so a game that leaves the fields at zero gets 2 as its minimum.
  m->fast_forward_min = g->fast_forward_min < 1 ? 2 : g->fast_forward_min;
  // Compared with the minimum just stored, not the one the game gave. With both given as 0 the
  // minimum becomes 2 and the maximum follows to 2, so the range is never upside down.
  m->fast_forward_max = g->fast_forward_max < m->fast_forward_min ? m->fast_forward_min : g->fast_forward_max;
  // A scale outside 1 to 1000 is replaced by 1 and not moved to the nearest limit: 0 and 5000 both
  // give 1.
  m->fast_forward_scale = g->fast_forward_scale >= 1 && g->fast_forward_scale <= 1000 ? g->fast_forward_scale : 1;
  m->tpak_inspect = g->tpak_inspect;
  m->tpak_file_checks = flag(g->tpak_file_checks);
  m->native_save_path = g->native_save_path;
  m->native_save_path_for = g->native_save_path_for;
  m->native_save_user = g->native_save_user;
  m->native_save_size = g->native_save_size;
  m->solar_offered = flag(g->solar_offered);
  m->integer_scale_offered = flag(g->integer_scale_offered);
  m->hdpack_offered = flag(g->hdpack_offered);
  m->password_text_path = g->password_text_path;
  m->password_record_path = g->password_record_path;
  m->password_record_size = g->password_record_size;
  m->password_record_offset = g->password_record_offset;
  m->rom_patch_cache_dir = g->rom_patch_cache_dir;
  m->rom_patch_expected_sha1 = g->rom_patch_expected_sha1;
  m->guncon_offered = flag(g->guncon_offered);
  m->netplay_welcome = g->netplay_welcome;
  m->netplay_started = g->netplay_started;
  // The game hears through the same callback whether a netplay view is showing.
  m->netplay_view_activity = g->netplay_started;
  m->widescreen_offered = flag(g->widescreen_offered);
  m->adaptive_view_offered = flag(g->adaptive_view_offered);
  m->aspect_modes = g->aspect_modes;
  m->aspect_labels = g->aspect_labels;
  m->aspect_count = g->aspect_labels ? g->aspect_count : 0;
  m->custom_aspect_offered = flag(g->display_option_a);
  m->aspect_notes[0] = g->aspect_notes[0];
  m->aspect_notes[1] = g->aspect_notes[1];
  m->display_layouts = g->display_layouts;
  m->display_layout_count = g->display_layouts ? g->display_layout_count : 0;
  m->renderer_offered = flag(g->renderer_offered);
  m->renderer_labels = g->renderer_labels;
  m->renderer_ids = g->renderer_ids;
  m->renderer_count = g->renderer_count;
  m->renderer_note = g->renderer_note;
  m->internal_resolution_offered = flag(g->internal_resolution_offered);
  m->internal_resolution_values = g->internal_resolution_values;
  m->internal_resolution_labels = g->internal_resolution_labels;
  m->internal_resolution_count = g->internal_resolution_count;
  m->internal_resolution_note = g->internal_resolution_note;
  m->render_pipeline_offered = flag(g->render_pipeline_offered);
  m->automatic_quality_offered = flag(g->automatic_quality_offered);
  m->sharp_filter_offered = flag(g->sharp_filter_offered);
  m->affine_filter_offered = flag(g->affine_filter_offered);
  m->frame_blend_offered = flag(g->frame_blend_offered);
  m->run_ahead_offered = flag(g->run_ahead_offered);
  // The texture-filter list only with both of its pointers and a count.
  if (g->texture_filter_values && g->texture_filter_labels && g->texture_filter_count > 0) {
    m->texture_filter_values = g->texture_filter_values;
    m->texture_filter_labels = g->texture_filter_labels;
    m->texture_filter_count = g->texture_filter_count;
  }
  m->screen_kind_offered = flag(g->screen_kind_offered);
  m->scanlines_offered = flag(g->scanlines_offered);
  m->fmv_filter_offered = flag(g->fmv_filter_offered);
  m->shader_offered = flag(g->shader_offered);
  m->rewind_offered = flag(g->rewind_offered);
  m->vsync_offered = flag(g->vsync_offered);
  m->vsync_vrr_offered = flag(g->vsync_vrr_offered);
  m->language_labels = g->language_labels;
  m->language_count = g->language_labels && g->language_count > 0 ? g->language_count : 0;
  m->mod_provider = g->mod_provider;
  // 0 means two players; at most 8, then the profile's own limit.
  int32_t players = g->players == 0 ? 2 : g->players;
  if (players < 1) players = 1;
  if (players > 8) players = 8;
  // A profile limit of 0 would mean that the console sets none; the test keeps such a profile from
  // bringing the count down to 0.
  if (m->profile->max_players > 0 && players > m->profile->max_players) players = m->profile->max_players;
  m->players = players;
  m->refresh_class = lm_refresh_class(g->refresh_hz);
  m->player_tab_kind = g->player_tab_kind;
  m->player_tabs_hidden = flag(g->player_tabs_hidden);
  m->fixed_controller = g->fixed_controller;
  m->memcard_slots = g->memcard_slots;
  m->memcard_inspect = g->memcard_inspect;
  m->multitap_analog_offered = flag(g->multitap_analog_offered);
  m->default_pad_mode = g->default_pad_mode < 0 ? 0 : g->default_pad_mode > 2 ? 2 : g->default_pad_mode;
  m->virtual_stylus_offered = flag(g->virtual_stylus_offered);
  m->ps1_mouse_offered = flag(g->ps1_mouse_offered);
  // True only when the offer is made and a service is given. The block below and the mode list
  // depend on this, since they read through g->netplay.
  m->netplay_on = flag(g->netplay_offered && g->netplay);
  m->np.selected_lobby = -1;
  if (m->netplay_on) {
    m->netplay_user = g->netplay->user_data;
    m->netplay_room_size = g->netplay->room_max_players;
    m->np.svc = g->netplay;
    // The address callback is optional. Without it lobby_server keeps the value it had.
    if (g->netplay->server_url)
      safe_copy(m->np.lobby_server, sizeof m->np.lobby_server, g->netplay->server_url(g->netplay->user_data));
  }
  // A negative count becomes 0 and 20 becomes 16. The result is used only if there is a list and
  // netplay is on.
  int32_t modes = g->netplay_mode_count < 0 ? 0 : g->netplay_mode_count > 16 ? 16 : g->netplay_mode_count;
  if (g->netplay_modes && m->netplay_on) {
    m->netplay_modes = g->netplay_modes;
    m->netplay_mode_count = modes;
  }
  m->host_owns_settings = flag(g->host_owns_settings);
  m->host_cards = g->host_cards;
  m->card_service = g->card_service;
  // The card service's start flag is the word the opening tests before it opens the Netplay view.
  m->card_service_start = flag(g->card_service && g->netplay_autostart);
  m->start_sync_offered = flag(g->start_sync_offered);
  m->start_sync_tooltip = g->start_sync_tooltip;
  m->host_keeps_media = flag(g->host_keeps_media);
  m->prepare_offered = flag(g->prepare_offered);
  m->rom_cache_path = g->rom_cache_path;
  m->setup_done = g->setup_done;
  m->setup_discs_done = g->setup_discs_done;
  // Either a fixed path or a callback that works one out for the loaded game is enough, the same
  // two sources launcher_model_native_save_path chooses between.
  m->native_save_offered = flag(g->native_save_path || g->native_save_path_for);
  m->assist_count = g->assist_count < 0 ? 0 : g->assist_count > 16 ? 16 : g->assist_count;
  m->assist_labels = g->assist_labels;
  // The game counts slots from 1, the model from 0, with -1 for none. Slot 3 of 4 becomes index 2,
  // while slot 0 or slot 5 of 4 gives -1.
  m->assist_pad_index = g->assist_pad_slot >= 1 && g->assist_pad_slot <= g->assist_count ? g->assist_pad_slot - 1 : -1;
  // Counting stops at the first gap: if the second of three entries has an empty path, the count
  // is 1 and the third is not reached. The limits are tested before an entry is read, so the scan
  // stays within the list.
  int32_t discs = 0;
  // Only the leading entries with a path count, at most 8; none drops the list.
  while (g->discs && discs < g->disc_count && discs < 8 && g->discs[discs].path && g->discs[discs].path[0]) ++discs;
  m->disc_count = discs;
  m->discs = discs ? g->discs : nullptr;
  m->rom_fixed = flag(g->rom_fixed);
  m->rom_fixed_label = g->rom_fixed_label;
  m->rom_fixed_flag = flag(g->rom_fixed_flag);
  m->resume_mode = flag(g->resume_mode);
  m->credits_text = g->credits_text;
  m->setup_wizard_offered = flag(g->setup_wizard_offered);
  m->assist_tools_offered = flag(g->assist_mode_offered);
  m->assist_bindings_offered = flag(g->assist_bindings_offered);
  m->shortcuts_controller_only = flag(g->shortcuts_controller_only);
  m->shortcut_hotkey_mask = g->shortcut_hotkey_mask;
  m->assist_description = g->assist_description;
  m->shortcut_note = g->shortcut_note;
  m->fast_forward_kind = g->fast_forward_kind;
  m->identity_offered = flag(g->identity_offered);
  m->identity_label = g->identity_label;
  m->cart_library = g->cart_library;
  m->platform = g->platform;
  m->game_patterns = g->disk_patterns && g->disk_pattern_count > 0 ? g->disk_patterns : nullptr;
  m->game_pattern_count = m->game_patterns ? g->disk_pattern_count : 0;
  m->game_file_label = g->disk_type_label;
  // The whole structure is copied by assignment, and has_defaults tells readers that the copy was
  // filled in.
  if (g->defaults) {
    m->defaults = *g->defaults;
    m->has_defaults = 1;
  }
  // Tests the platform name the game gave, not the chosen profile. A game without a name can fall
  // back to the "snes" profile while this stays 0.
  m->snes_settings = flag(g->platform && lps_streq_ci(g->platform, "SUPER NINTENDO"));
  m->host_bindings = flag(g->host_bindings);
  m->zapper_offered = flag(g->zapper_offered);
  m->assist_all_fixed = flag(g->assist_all_fixed);
  m->assist_fixed_mask = static_cast<uint32_t>(g->assist_fixed_mask);
  derive_base_dir(m, g->config_path);
}
