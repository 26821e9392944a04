// The NES mod runtime's records and its internal operations. The C entry points of
// mods/nes_mod.h are the outside view; tests and the runtime's own files use this one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mods/nes_mod.h"
#include "mods/zeltra_launcher_cmod.h"

namespace NESZeltra {

namespace fs = std::filesystem;

struct Target {
  std::string game_id;
  std::string rom_crc32;
};

struct PluginRef {
  std::string id;
  std::string when_option;
  std::string when_value;
};

struct Feature {
  std::string id;
  std::string name;
  std::string description;
  std::string group = "General";
  std::string exclusive_group;
  std::vector<std::string> exclusive_groups;
  std::vector<std::string> requires_;
  std::string migrate_from_option;
  bool default_enabled = false;
  bool experimental = false;
  bool camera_controls = false;
  std::vector<PluginRef> plugins;
};

struct Choice {
  std::string value;
  std::string label;
};

enum class OptionType : int32_t { boolean = 0, choice = 1, integer = 2 };

struct Option {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string group;
  OptionType type = OptionType::boolean;
  std::string default_ = "false";
  int64_t min = 0;
  int64_t max = 1;
  int64_t step = 1;
  std::vector<Choice> choices;
};

struct ExternalRom {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string format;
  std::string identity;
  std::vector<std::string> normalized_sha1;
  int64_t size = 0;
  bool required = true;
  bool shared = false;
};

struct HdPack {
  std::string feature;
  std::string directory;
  std::string patch;
  std::string patched_rom_crc32;
  std::string source;
  std::string resource_id;
  std::string label;
  std::string description;
  std::string artwork_provider;
  bool require_patch = false;
};

struct Package {
  int32_t format_version = 0;
  std::string id;
  std::string version;
  std::string name;
  std::string author;
  std::string description;
  std::string license;
  fs::path directory;
  std::vector<Target> targets;
  std::vector<Feature> features;
  std::vector<Option> options;
  std::vector<ExternalRom> external_roms;
  std::vector<HdPack> hd_packs;
};

struct FeatureSelection {
  bool enabled = false;
  bool enabled_set = false;
  std::map<std::string, std::string> values;
};

struct PackageSelection {
  std::string version;
  std::map<std::string, FeatureSelection> features;
  std::map<std::string, std::string> paths;
  std::map<std::string, std::string> imported;
};

struct Diagnostic {
  std::string package;
  std::string feature;
  std::string other_package;
  std::string other_feature;
  std::string code;
  std::string message;
};

struct ResolvedPlugin {
  std::string plugin_id;
  std::string package_id;
  std::string feature_id;
  nes_mod_callback callback = nullptr;
};

struct Validation {
  bool ok = true;
  std::vector<Diagnostic> diagnostics;
  std::vector<ResolvedPlugin> plugins;
};

struct ResourceCache {
  std::string path;
  uint64_t size = 0;
  int64_t write_time = 0;
  bool verified = false;
  std::string status = "Not selected";
  bool valid = false;
};

using Selection = std::map<std::string, PackageSelection>;

struct ImportedHdPack {
  fs::path folder;
  std::string patch_file;
  std::string patch_sha1;
  std::vector<std::string> supported_roms;
  std::string digest;
  const NESModHdArtworkProvider* provider = nullptr;
};

struct Runtime {
  fs::path root;
  std::string game_id;
  std::string rom_crc32;
  std::map<std::string, std::map<std::string, Package>> packages;
  Selection selection;
  Validation validation;
  Validation plan;
  std::map<std::string, std::string> committed_rom_paths;
  std::map<std::string, std::string> netplay_rom_paths;
  std::string hd_pack_directory;
  std::vector<uint8_t> hd_pack_patch;
  std::vector<uint8_t> hd_pack_extra;
  NESModHdPack hd_pack{};
  std::string hd_pack_source;
  bool hd_pack_locked = false;
  std::set<std::pair<std::string, std::string>> locked_features;
  std::map<std::string, ResourceCache> resource_cache;
  // Imported Mesen packs by external_rom_key(package, feature, resource).
  std::map<std::string, ImportedHdPack> imported_hd_packs;
  std::string last_error;
  bool loaded = false;
  bool committed = false;
  std::string committed_set;
  std::string left_out;
  std::map<std::string, std::string> digest_cache;
  bool temporary = false;
  Selection saved_selection;
  // Features an online commit left out: requirements do not switch them back on while the
  // session's selection stands.
  std::set<std::pair<std::string, std::string>> left_out_features;
};

inline constexpr const char* kHdPackPlugin = "neszeltra.hd-pack";

// --- model and lookups
Runtime& state();
bool valid_id(const std::string& text);
bool lower_hex(const std::string& text, size_t length);
const Feature* find_feature(const Package& package, const std::string& feature_id);
const Option* find_option(const Package& package, const std::string& feature_id, const std::string& option_id);
bool target_matches(const Package& package, const Runtime& runtime);
const Package* selected_package(const Runtime& runtime, const std::string& package_id);
std::vector<const Package*> catalog_packages(const Runtime& runtime);
std::vector<const Package*> selected_packages(const Runtime& runtime);
std::vector<std::pair<const Package*, const Feature*>> selected_features(const Runtime& runtime);
bool catalog_has_requirements(const Runtime& runtime);
// Drops every stored option value the selected versions no longer allow (the option's default stands in),
// as opening the catalog does; run again whenever a version changes.
void catalog_drop_refused_values(Runtime& runtime);
PackageSelection& package_selection(Runtime& runtime, const Package& package);
bool feature_enabled(Runtime& runtime, const Package& package, const Feature& feature);
std::string option_value(Runtime& runtime, const Package& package, const Feature& feature, const Option& option);
// Splits a reference of valid ids joined by "/" into exactly `count` parts.
bool reference_parts(const std::string& text, size_t count, std::vector<std::string>& parts);

// --- manifest
bool read_manifest(const fs::path& path, Package& package, std::string* error);
// The same over the file's bytes.
bool read_manifest_text(const std::string& text, Package& package, std::string* error);
bool validate_option_value(const Option& option, const std::string& value, std::string* message);

// --- package files
// manifest.toml and state.toml are read whole only up to this size; the writer keeps to it too.
inline constexpr uint64_t kTextFileLimit = 16u << 20;
enum class ReadStatus : int32_t { ok, cannot_open, too_large, cannot_read };
// Only a regular file is opened, and never in a way that waits: a named pipe, a device, a socket
// or a folder gives cannot_open. Returns the open descriptor and fills st, or -1.
int open_regular_file(const fs::path& path, struct stat& st);
ReadStatus read_text_file(const fs::path& path, uint64_t limit, std::string& out);
bool read_file(const fs::path& path, std::vector<uint8_t>& out, std::string& error);
bool safe_archive_name(const std::string& name);
bool package_relative_path(const std::string& text);
bool package_file_path(const Package& package, const std::string& relative, fs::path& out, std::string& error,
                       const std::string& label);
bool hd_asset_path(const Package& package, const std::string& relative, fs::path& out, std::string& error);
bool hd_path_is_link(const fs::path& path, std::error_code& error);

// --- registries
struct RegisteredPlugin {
  nes_mod_callback callback = nullptr;
};
std::map<std::string, RegisteredPlugin>& registered_plugins();
std::vector<nes_mod_callback>& reset_callbacks();
std::set<std::string>& local_only_features();
std::map<std::string, std::string>& local_only_plugins();
std::map<std::string, const NESModHdArtworkProvider*>& registered_hd_artwork_providers();
void mod_runtime_activate_plugins();

// --- owner ROMs
struct CheckResult {
  bool verified = false;
  std::string status;
};
std::string external_rom_key(const std::string& a, const std::string& b, const std::string& c);
std::string sha1_hex(const uint8_t* data, size_t size);
CheckResult verify_external_rom(Runtime& runtime, const Package& package, const ExternalRom& rom, bool force);
// Imports or finds the chosen Mesen download and checks it.
CheckResult verify_hd_source(Runtime& runtime, const Package& package, const HdPack& pack, bool force);

// --- Mesen HD packs
struct MesenBudget {
  uint64_t bytes = 0;
  uint64_t files = 0;
};
bool mesen_metadata(const fs::path& folder, ImportedHdPack& pack, std::string* error);
bool cached_mesen(Runtime& runtime, const std::string& digest, ImportedHdPack& pack, std::string* error);
bool verify_mesen_artwork(Runtime& runtime, const HdPack& descriptor, ImportedHdPack& pack, std::string& error);
bool mesen_files(const fs::path& folder, std::vector<fs::path>& files, std::string& error);
bool extract_mesen_zip(const std::vector<uint8_t>& archive, const fs::path& target, MesenBudget& budget,
                       std::string& error);
bool discover_mesen(const fs::path& folder, const fs::path& staging, MesenBudget& budget, int depth,
                    std::vector<fs::path>& packs, std::vector<fs::path>& notices, std::string& error);

// --- committed HD pack
// Applies an IPS patch in place; false for any record outside [data_start, size) or a malformed patch.
bool strict_ips_apply(std::vector<uint8_t>& image, size_t data_start, const std::vector<uint8_t>& patch);
bool snapshot_hd_pack(Runtime& runtime, const Validation& validation, const fs::path& image, std::string& error);

// --- resource checks and validation
bool feature_resources_valid(Runtime& runtime, const Package& package, const Feature& feature, bool force,
                             std::vector<Diagnostic>* diagnostics);
bool snapshot_committed_external_rom_paths(Runtime& runtime, const Validation& plan, std::string& error);
Validation validate(Runtime& runtime);
// The feature with its requirements, each requirement before the features that need it.
bool requirement_walk(Runtime& runtime, const std::pair<std::string, std::string>& node,
                      std::vector<std::pair<std::string, std::string>>& order, std::vector<Diagnostic>& findings);
void refresh_validation();

// --- catalog
// Called inside a catch block at a C entry: file errors give file_text, anything else the action,
// ": " and what failed.
std::string caught_text(const char* file_text, const char* action);
bool mod_runtime_initialize(const fs::path& root, const std::string& game_id, const std::string& rom_crc32,
                            std::string* error);
bool scan(Runtime& runtime, std::string& error);
// Reads committed-selection text into the selection; never fails on content.
void read_state_text(const std::string& text, Selection& selection);

// --- launcher provider
// The table, whether or not the catalog is loaded.
const ZeltraLauncherCModProvider* mod_runtime_launcher_provider();
// Always true; retargeting to another image is not done here.
bool mod_runtime_retarget_image(const fs::path& image, std::string* error);

// --- package archives
uint64_t clock_number();
// A fresh folder named prefix + number under root; another number when the name is taken.
bool make_fresh_folder(const fs::path& root, const char* prefix, uint64_t& number, fs::path& out);
// Moves `from` under root as prefix + number, never over anything there (another number when the
// name is taken); false with errno when it cannot.
bool move_aside(const fs::path& from, const fs::path& root, const char* prefix, uint64_t& number, fs::path& out);
// Forces every file and folder of the tree to disk before a rename publishes it.
bool sync_tree(const fs::path& folder);
bool install_archive(Runtime& runtime, const fs::path& archive, std::string& id, std::string& version,
                     std::string& error, bool replace);

// --- commit
bool mod_runtime_commit_plan(const fs::path& image, std::string* error, bool local);
bool mod_runtime_commit(const fs::path& image, std::string* error);
std::string state_text(const Selection& selection);
std::string effective_set_text(Runtime& runtime);

// --- set texts for online play
struct SetLine {
  std::string package_id;
  std::string version;
  std::string feature_id;
  std::vector<std::pair<std::string, std::string>> values;
};
// Appends every line; false at the first unreadable one.
bool parse_set(const std::string& text, std::vector<SetLine>& out);
// 0 when the catalog can reproduce every line; 1 missing package, 2 missing version, 3 otherwise.
int honourable(Runtime& runtime, const std::vector<SetLine>& lines, std::string& reason);
// False (no identity) when an installed version named by the set cannot be read whole.
bool set_identity(Runtime& runtime, const std::string& set_text, std::string& identity);
void end_temporary(Runtime& runtime);
std::string hex32(const uint8_t digest[32]);

}  // namespace NESZeltra
