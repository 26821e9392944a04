// The generic mod runtime's records and its internal operations. One Runtime per C handle; the
// operations reach it through the calling thread's active runtime (state()).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mods/zmod.h"

namespace ZeltraMod {

namespace fs = std::filesystem;
using Callback = zmod_callback;

inline constexpr std::uint64_t kContentLimit = 268435456;  // 256 MiB, equal allowed
inline constexpr std::size_t kFolderEntryLimit = 4096;
inline constexpr int kFolderDepthLimit = 16;

// validate() treats an entry with a null callback the same as a plugin id that was not registered
// at all.
struct RegisteredPlugin {
  Callback callback = nullptr;
  // When this is not empty it replaces the plugin id in the claim key of validate(), so two
  // different plugins that carry the same text conflict with each other.
  std::string exclusive;
};

// Both fields have to equal the runtime's values for the target to match. The right game id with
// another ROM hash does not count.
struct Target {
  std::string game_id;
  std::string rom_sha256;
};

struct Feature {
  std::string id;
  std::string name;
  std::string description;
  std::string group = "General";
  // Applies as long as the selection has no explicit choice for the feature; see
  // feature_enabled().
  bool default_enabled = false;
  std::string channel = "stable";
  std::vector<std::string> plugins;
  // The text is split at the first slash. The trailing underscore keeps the name clear of the
  // C++20 keyword.
  std::vector<std::string> requires_;  // "package/feature"
};

enum class OptionType : std::int32_t { boolean = 0, choice = 1, integer = 2 };

struct Choice {
  std::string value;
  std::string label;
};

// Options lie in one flat list per package and name their feature by id, so a lookup has to
// compare both `feature` and `id`; two features may use the same option id.
struct Option {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string group;
  OptionType type = OptionType::boolean;
  std::string default_value = "false";
  std::int64_t min = 0;
  std::int64_t max = 1;
  std::int64_t step = 1;
  std::vector<Choice> choices;
};

struct Resource {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string format;
  // Empty means no content check. Otherwise it is compared as text with the lowercase output of
  // hex_digest(), so uppercase digits would not match.
  std::string sha256;
  std::string file_patterns;
  std::string file_description;
  // Zero means that the file may have any size.
  std::int64_t size = 0;
  bool required = true;
};

struct Package {
  std::int32_t format_version = 0;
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
  std::vector<Resource> resources;
};

// What was chosen for one feature. An option without an entry in `values` takes its default when
// validate() resolves the plugin, so defaults need not be stored here.
struct FeatureSelection {
  bool enabled = false;
  // Tells an explicit choice from a default. While it is false, feature_enabled() overwrites
  // `enabled` with the manifest's default.
  bool enabled_set = false;
  std::map<std::string, std::string> values;
  // Resource id to path, as UTF-8 text. A missing entry and an empty text both mean that nothing
  // is selected.
  std::map<std::string, std::string> resources;
};

struct PackageSelection {
  std::string version;
  std::map<std::string, FeatureSelection> features;
};

// The two other_ fields are filled for a conflict between two features and stay empty for the
// rest. `code` is a kind, a colon and the subject, such as "resource:" followed by the resource
// id.
struct Diagnostic {
  std::string package;
  std::string feature;
  std::string other_package;
  std::string other_feature;
  std::string code;
  std::string message;
};

// A plugin bound to the feature that claimed it. Ids, options and paths are copies, so the record
// does not point into the package or the selection.
struct ResolvedPlugin {
  std::string plugin_id;
  std::string package_id;
  std::string feature_id;
  Callback callback = nullptr;
  std::map<std::string, std::string> options;
  fs::path directory;
  std::map<std::string, std::string> resources;
};

// `ok` is true exactly when validate() found no diagnostics. `plugins` can hold entries even when
// `ok` is false, so test `ok` before using them.
struct Validation {
  bool ok = true;
  std::vector<Diagnostic> diagnostics;
  std::vector<ResolvedPlugin> plugins;
};

struct Runtime {
  std::map<std::string, RegisteredPlugin> registered_plugins;
  std::vector<Callback> reset_callbacks;
  std::vector<Callback> frame_callbacks;
  fs::path root;
  std::string game_id;
  std::string rom_sha256;
  // Package id, then version. Several versions of a package can be present; selected_package()
  // names the one in use.
  std::map<std::string, std::map<std::string, Package>> packages;
  std::map<std::string, PackageSelection> selection;
  // Result for the current selection, replaced as a whole after each successful edit.
  Validation validation;
  Validation plan;
  std::string last_error;
  bool loaded = false;
  bool plan_bound = false;
  std::array<std::uint8_t, 32> identity{};
  // Borrowed pointer: it is usable only while the record it points to is neither moved nor
  // destroyed.
  const ResolvedPlugin* active_plugin = nullptr;
};

// The thread's active runtime (null when none) and the lookup that requires one.
Runtime*& active_runtime();
Runtime& state();

// Makes a runtime active for a scope and restores the previous one on every way out.
class ActiveScope {
 public:
  // The initializer reads the old pointer before the body overwrites it, so scopes can nest: with
  // A active, a scope for B ends by making A active again. The slot belongs to the thread, so a
  // scope must end on the thread that began it.
  explicit ActiveScope(Runtime* runtime) : saved_(active_runtime()) { active_runtime() = runtime; }
  ~ActiveScope() { active_runtime() = saved_; }
  // A copy would restore the saved pointer a second time, at the end of its own life.
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Runtime* saved_;
};

// A plugin-side entry on the active runtime: with none active the result is `refused` and
// nothing is stored; an exception becomes the runtime's error text and `refused`.
template <class T, class F>
T on_active(T refused, F&& body) {
  Runtime* rt = active_runtime();
  if (!rt) return refused;
  try {
    // A body that returns the refused value itself has to set last_error itself; the handlers
    // below write it only for exceptions.
    return body(*rt);
  } catch (const std::exception& e) {
    rt->last_error = e.what();
  } catch (...) {
    rt->last_error = "Mod core operation failed";
  }
  return refused;
}

// A host-side entry: the handle is the active runtime for the call; exceptions as above.
template <class T, class F>
T on_handle(zmod_context context, T refused, F&& body) {
  // The handle is the Runtime's own address. Null is the one value refused here, so the caller
  // must pass a handle made from a live Runtime.
  Runtime* rt = reinterpret_cast<Runtime*>(context);
  if (!rt) return refused;
  // Stands outside the try block, so the runtime is still active while a handler runs. Code that
  // the body calls can use on_active() and reaches this same runtime.
  ActiveScope scope(rt);
  try {
    return body(*rt);
  } catch (const std::exception& e) {
    rt->last_error = e.what();
  } catch (...) {
    rt->last_error = "Mod core operation failed";
  }
  return refused;
}

// Model and manifest dialect.
bool valid_id(std::string_view text);
bool lower_hex64(std::string_view text);
const Feature* find_feature(const Package& package, const std::string& id);
const Package* selected_package(const Runtime& runtime, const std::string& package_id);
bool resource_is_directory(const Resource& resource);
bool validate_option_value(const Option& option, const std::string& value, std::string* error);
bool read_manifest(const fs::path& path, Package& package, std::string* error);
bool read_manifest_stream(std::istream& in, Package& package, std::string* error);

// Paths: UTF-8 texts; text that is not UTF-8 raises std::runtime_error.
fs::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const fs::path& path);
bool is_link(const fs::path& path);

// Catalog opening and state.
bool mod_runtime_initialize(const fs::path& root, const std::string& game_id, const std::string& rom_sha256,
                            std::string* error);
bool scan(Runtime& runtime, std::string& error);
void read_state_stream(Runtime& runtime, std::istream& in);
bool inside(const fs::path& folder, const fs::path& path);

// Validation, enabling and options.
Validation validate(Runtime& runtime);
void store_validation(Runtime& runtime, Validation result);
PackageSelection& package_selection(Runtime& runtime, const Package& package);
FeatureSelection& feature_selection(Runtime& runtime, const Package& package, const Feature& feature);
bool feature_enabled(Runtime& runtime, const Package& package, const Feature& feature);
std::string resource_path(Runtime& runtime, const Package& package, const Feature& feature, const Resource& resource);
bool sha256_file(const fs::path& path, std::string& out, std::string* error);
std::string hex_digest(const std::uint8_t* digest, std::size_t size);

// Install, identity and commit.
bool install_archive(Runtime& runtime, const fs::path& archive, std::string& id, std::string& version,
                     std::string& error);
void identity_text(std::vector<std::uint8_t>& data, std::string_view text);
bool identity_content(const fs::path& path, std::vector<std::uint8_t>& data, std::string* error);
bool identity_data(Runtime& runtime, std::vector<std::uint8_t>& data, std::string& error);
std::string state_text(const Runtime& runtime);
bool write_state_file(const fs::path& root, const std::string& text, std::string& error);
bool mod_runtime_commit(const fs::path& image, std::string* error);

// Activation.
void mod_runtime_activate_plugins();
void mod_runtime_deactivate();

}  // namespace ZeltraMod
