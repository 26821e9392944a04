// The mod pages (packages, features, quick mods), the artwork gallery and the ROM patch row, with
// the pure rules they draw from.
#ifndef LNG_MODS_H
#define LNG_MODS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/shell/launcher_textures.h"
#include "launcher/shell/launcher_theme.h"
#include "mods/zeltra_launcher_cmod.h"

struct LauncherModel;

// Search: the search text, lowered, occurs in the haystack, lowered (ASCII letters only).
bool mod_search_contains(const char* haystack, const char* search);
bool mod_text_matches(const char* search, const ZeltraLauncherCModPackage& package);

// The author line split into runs: plain text, or a link name with its URL.
struct ModAuthorRun {
  std::string text;
  std::string url;  // empty: plain text
};
std::vector<ModAuthorRun> mod_author_runs(const char* author, const ZeltraLauncherCModAuthorLink* links, int count);
void draw_linkified_mod_author(const char* author, const ZeltraLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* theme);

// Links from installed packages: only http and https are opened, through the opener (SDL_OpenURL
// unless a test swaps in its own); anything else is drawn as plain text.
bool lng_url_openable(const char* url);
typedef int (*LngUrlOpener)(const char* url);
void lng_set_url_opener(LngUrlOpener opener);  // null restores SDL_OpenURL
bool lng_open_url(const char* url);
// A URL the launcher made itself (a folder's file:// URL): through the same opener, no scheme check.
bool lng_open_own_url(const char* url);
// A link labelled with text; plain muted text when the URL may not be opened.
void draw_mod_link(const char* label, const char* url, const LauncherTheme* theme);

// The package page's pieces.
const char* mod_package_extension(const ZeltraLauncherCModProvider* provider);
const char* mod_package_filter_label(const ZeltraLauncherCModProvider* provider);
bool mod_feature_mode(const ZeltraLauncherCModProvider* provider);
int32_t mod_selection_after_remove(int32_t selected);
void mod_install_package(LauncherModel* model, const char* path);
// "Install .ext" with its picker, then the same line; nothing on "ps2" or without the install slot.
void draw_mod_install_button(LauncherModel* model);
bool mod_option_control(const char* label, const LauncherTheme* theme);
// One option's control by its type, editing the 128-byte value; true when it changed.
bool draw_mod_option(LauncherModel* model, const LauncherTheme* theme, const ZeltraLauncherCModOption& option,
                     const std::function<bool(int, ZeltraLauncherCModChoice*)>& choice_get, const char* package_id,
                     const char* feature_id, char (&value)[128]);
bool draw_mod_integer_option(const ZeltraLauncherCModOption& option, char (&value)[128], bool compact);
bool draw_mod_text_option(LauncherModel* model, const char* package_id, const char* feature_id,
                          const ZeltraLauncherCModOption& option, char (&value)[128]);
bool draw_mod_binding_option(const ZeltraLauncherCModOption& option, char (&value)[128]);

// The features page.
struct ModFeatureListItem {
  int32_t index;
  ZeltraLauncherCModFeature feature;
};
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
bool diagnostic_sibling(const ZeltraLauncherCModProvider* provider, const ZeltraLauncherCModFeature& feature,
                        const char* sibling_id, ZeltraLauncherCModFeature* out);
// The haystack a feature is searched in.
std::string mod_feature_haystack(const ZeltraLauncherCModFeature& feature);
// The features list as drawn: the listed features in provider order, and the rows (those matching the
// search) sorted, pointing into them. first_listed is -1 with none listed.
struct ModFeatureRows {
  std::vector<ModFeatureListItem> listed;
  std::vector<const ModFeatureListItem*> rows;
  int32_t first_listed = -1;
  bool selected_listed = false;
};
void mod_feature_rows(const ZeltraLauncherCModProvider* provider, const char* search, int32_t selected,
                      ModFeatureRows& out);
bool change_mod_feature(LauncherModel* model, const ZeltraLauncherCModFeature& feature, bool enable);
void mod_disable_all(LauncherModel* model);
void draw_quick_mods(LauncherModel* model);
// One option of a feature by its type; a change goes to the provider (a refusal to the mod note).
bool draw_mod_feature_option(LauncherModel* model, const LauncherTheme* theme,
                             const ZeltraLauncherCModProvider* provider, const ZeltraLauncherCModFeature& feature,
                             const ZeltraLauncherCModOption& option);
void draw_rom_patch(LauncherModel* model, const LauncherTheme* theme);

// Artwork.
namespace launcher_artwork {
int rank(const std::string& path);
std::vector<std::string> scan(const std::string& base, const std::string& key);
}  // namespace launcher_artwork
// Of pictures of the given sizes, in order, which the gallery keeps within its pixel budget.
std::vector<bool> launcher_artwork_fit(const std::vector<std::pair<int32_t, int32_t>>& sizes);
void cover_show(const LauncherModel* model);
// Where a downloaded cover goes: the user folder followed by "launcher-cover.jpg"; empty without one.
std::string cover_download_path(const LauncherModel* model);
void draw_artwork_gallery(LauncherModel* model, const LauncherTheme* theme, float cover_height, float width);
void launcher_artwork_release();
// The gallery's pictures as loaded for the serial last drawn (tests).
size_t launcher_artwork_texture_count();
// The gallery's key and the pictures its scan found for it (tests).
const std::string& launcher_artwork_key();
size_t launcher_artwork_entry_count();

#endif
