// The generic runtime's records, the active runtime, the id rule, option values, the version
// choice and the manifest dialect.
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include "mods/toml_subset.h"
#include "mods/zmod_runtime.h"
#include "util/zip_archive.h"

namespace ZeltraMod {

using zeltra::mods::parse_bool;
using zeltra::mods::parse_int;
using zeltra::mods::parse_string;
using zeltra::mods::toml_key_line;
using zeltra::mods::toml_line_text;
using zeltra::mods::trim;

// Holds the per-thread pointer to the active runtime, the shared checks for ids, hashes and option
// values, and the manifest reader. The pointer starts as null and is returned by reference, so
// callers switch runtimes by assigning to it; state() is the form that insists on one. A manifest
// is read line by line: a double-bracket header appends a record and selects the section, and each
// key line then fills the newest record. Plugins wait in a pair until the next header or the end
// of input. Checks that span several records run once everything has been read.
Runtime*& active_runtime() {
  thread_local Runtime* active = nullptr;
  return active;
}

Runtime& state() {
  Runtime* runtime = active_runtime();
  if (!runtime) throw std::logic_error("no active mod context");
  return *runtime;
}

// Used for package, feature, option, resource and plugin ids and also for package versions, so
// "1.2.0" passes while "1.0+b" and anything with capitals are refused.
bool valid_id(std::string_view text) {
  if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  // Windows reserves these device names even when an extension follows, so only the part before
  // the first dot is compared: "con.extra" is refused and "config" passes.
  const std::string_view stem = text.substr(0, text.find('.'));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return false;
  // Covers com1 to com9 and lpt1 to lpt9. "com0" fails the digit test and "com10" the length test,
  // so both remain usable.
  if (stem.size() == 4 && (stem.substr(0, 3) == "com" || stem.substr(0, 3) == "lpt") && stem[3] >= '1' &&
      stem[3] <= '9')
    return false;
  return true;
}

// Capitals are refused, which lets hex_value handle lower-case digits only.
bool lower_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The result points into the package's own list and must not be kept across a change to that list.
const Feature* find_feature(const Package& package, const std::string& id) {
  for (const Feature& f : package.features)
    if (f.id == id) return &f;
  return nullptr;
}

// A chosen version that is not present does not fail; it falls through to the last version in the
// map's order, as does a package without a choice. Null means that the package is unknown or has
// no versions.
const Package* selected_package(const Runtime& runtime, const std::string& package_id) {
  const auto found = runtime.packages.find(package_id);
  if (found == runtime.packages.end() || found->second.empty()) return nullptr;
  const auto sel = runtime.selection.find(package_id);
  if (sel != runtime.selection.end() && !sel->second.version.empty()) {
    const auto version = found->second.find(sel->second.version);
    if (version != found->second.end()) return &version->second;
  }
  return &found->second.rbegin()->second;
}

bool resource_is_directory(const Resource& resource) {
  return resource.format == "directory" || resource.format == "folder";
}

bool validate_option_value(const Option& option, const std::string& value, std::string* error) {
  // Error text is optional, so a caller that only needs the verdict can pass null.
  auto refuse = [&](const char* tail) {
    if (error) *error = option.label + tail;
    return false;
  };
  switch (option.type) {
    case OptionType::boolean:
      if (value == "true" || value == "false") return true;
      return refuse(" must be true or false");
    case OptionType::choice:
      for (const Choice& c : option.choices)
        if (c.value == value) return true;
      return refuse(" has an unknown choice");
    case OptionType::integer: {
      long long n = 0;
      // The step test also protects the remainder below from a division by zero.
      if (!parse_int(value, n) || n < option.min || n > option.max || option.step <= 0)
        return refuse(" is outside its allowed range");
      // Unsigned difference: no overflow for any pair of signed 64-bit bounds.
      const std::uint64_t offset = static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(option.min);
      // Valid values are counted from min, not from zero. With min 10 and step 5, 20 has offset 10
      // and passes, while 22 has offset 12, leaves 2 and is refused.
      if (offset % static_cast<std::uint64_t>(option.step) != 0) return refuse(" is outside its allowed range");
      return true;
    }
  }
  // Reached only when the type holds a number outside the enum, which then counts as a refusal.
  return refuse(" is outside its allowed range");
}

// Throws on invalid UTF-8 instead of returning an empty path, so callers must be ready for the
// exception.
fs::path path_from_utf8(std::string_view text) {
  if (!zeltra::mods::valid_utf8(text)) throw std::runtime_error("Mod path text is not valid UTF-8");
  return fs::path(std::string(text));
}

std::string path_to_utf8(const fs::path& path) { return path.string(); }

// Looks at the entry itself and not at what it points to. A failed query counts as not being a
// link.
bool is_link(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && fs::is_symlink(st);
}

namespace {

enum class Section { package, target, feature, option, choice, plugin, resource };

// Always returns false, so a caller can report and leave in one return statement.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::string trim_blanks(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return text.substr(a, b - a);
}

// Takes a comma-separated list such as "a/b, c/d" and gives "a/b" and "c/d". An empty text or a
// trailing comma yields an empty piece and fails, and out is replaced only when the whole list is
// good.
bool parse_requires(const std::string& value, std::vector<std::string>& out) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const std::string piece =
        trim_blanks(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const size_t slash = piece.find('/');
    // Each piece needs exactly one slash with text on both sides, so "a", "/b", "a/" and "a/b/c"
    // are all refused.
    if (piece.empty() || slash == std::string::npos || slash == 0 || slash + 1 == piece.size() ||
        piece.find('/', slash + 1) != std::string::npos)
      return false;
    items.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out = std::move(items);
  return !out.empty();
}

// One key of the current section; false when the key is unknown or its value does not convert.
bool apply_key(Package& p, Section section, const std::string& key, const std::string& value,
               std::pair<std::string, std::string>& plugin) {
  std::string s;
  bool b = false;
  long long n = 0;
  // The field is written only after the value parses, so a bad value leaves the old content in
  // place.
  auto str = [&](std::string& field) {
    if (!parse_string(value, s)) return false;
    field = s;
    return true;
  };
  switch (section) {
    case Section::package:
      if (key == "format_version") {
        if (!parse_int(value, n) || n != 1) return false;
        p.format_version = 1;
        return true;
      }
      if (key == "id") return str(p.id);
      if (key == "version") return str(p.version);
      if (key == "name") return str(p.name);
      if (key == "author") return str(p.author);
      if (key == "description") return str(p.description);
      if (key == "license") return str(p.license);
      // This key and the next are checked but not stored. The resolver must be "declarative",
      // while save_compatibility may be any string.
      if (key == "resolver") return parse_string(value, s) && s == "declarative";
      if (key == "save_compatibility") return parse_string(value, s);
      return false;
    case Section::target: {
      // back() has an element here because read_manifest_stream appends the record before it
      // selects the section. The other record sections rely on the same order.
      Target& t = p.targets.back();
      if (key == "game_id") return str(t.game_id);
      if (key == "rom_sha256") return str(t.rom_sha256);
      return false;
    }
    case Section::feature: {
      Feature& f = p.features.back();
      if (key == "id") return str(f.id);
      if (key == "name") return str(f.name);
      if (key == "description") return str(f.description);
      if (key == "group") return str(f.group);
      if (key == "requires") return parse_string(value, s) && parse_requires(s, f.requires_);
      if (key == "channel") {
        if (!parse_string(value, s) || (s != "stable" && s != "experimental" && s != "developer")) return false;
        f.channel = s;
        return true;
      }
      if (key == "default_enabled") {
        if (!parse_bool(value, b)) return false;
        f.default_enabled = b;
        return true;
      }
      return false;
    }
    case Section::option: {
      Option& o = p.options.back();
      if (key == "feature") return str(o.feature);
      if (key == "id") return str(o.id);
      if (key == "label") return str(o.label);
      if (key == "description") return str(o.description);
      if (key == "group") return str(o.group);
      if (key == "type") {
        int type = 0;
        if (!zeltra::mods::parse_option_type(value, type)) return false;
        o.type = OptionType(type);
        return true;
      }
      if (key == "default") {
        // All three forms are kept as text, so true and "true" become the same default and 5
        // becomes "5". The value is not compared with the type here, because the type key may come
        // later; check_package does that.
        if (parse_string(value, s))
          o.default_value = s;
        else if (parse_bool(value, b))
          o.default_value = b ? "true" : "false";
        else if (parse_int(value, n))
          o.default_value = std::to_string(n);
        else
          return false;
        return true;
      }
      // Picks the field to write by key name. Any other key leaves the pointer null and is refused
      // as unknown.
      std::int64_t* bound = key == "min" ? &o.min : key == "max" ? &o.max : key == "step" ? &o.step : nullptr;
      if (!bound || !parse_int(value, n)) return false;
      *bound = n;
      return true;
    }
    case Section::choice: {
      Choice& c = p.options.back().choices.back();
      if (key == "value") return str(c.value);
      if (key == "label") return str(c.label);
      return false;
    }
    case Section::plugin:
      // The two keys may come in either order, so they are held in the pair until flush_plugin can
      // attach the id to its feature.
      if (key == "feature") return str(plugin.first);
      if (key == "id") return str(plugin.second);
      return false;
    case Section::resource: {
      Resource& r = p.resources.back();
      if (key == "feature") return str(r.feature);
      if (key == "id") return str(r.id);
      if (key == "label") return str(r.label);
      if (key == "description") return str(r.description);
      if (key == "format") return str(r.format);
      if (key == "sha256") return str(r.sha256);
      if (key == "file_patterns") return str(r.file_patterns);
      if (key == "file_description") return str(r.file_description);
      if (key == "size") {
        if (!parse_int(value, n) || n <= 0) return false;
        r.size = n;
        return true;
      }
      if (key == "required") {
        if (!parse_bool(value, b)) return false;
        r.required = b;
        return true;
      }
      return false;
    }
  }
  return false;
}

// Attaches the pending plugin to its feature; two empty strings mean that nothing is pending. Only
// features read so far are searched, so a plugin section must come after the feature it names.
bool flush_plugin(Package& p, std::pair<std::string, std::string>& plugin, std::string* error) {
  if (plugin.first.empty() && plugin.second.empty()) return true;
  for (Feature& f : p.features) {
    if (f.id != plugin.first) continue;
    if (!valid_id(plugin.second)) break;
    f.plugins.push_back(plugin.second);
    // Emptied so that the next header does not attach the same plugin a second time.
    plugin = {};
    return true;
  }
  return fail(error, "plugin has an invalid feature or id");
}

// Runs after the last line, so the order of keys within a section does not matter. Besides
// checking, it fills in defaults for file resources, which is why the package is not const.
bool check_package(Package& p, std::string* error) {
  if (p.format_version != 1 || !valid_id(p.id) || !valid_id(p.version) || p.name.empty() || p.targets.empty() ||
      p.features.empty())
    return fail(error, "manifest is missing required package fields");
  for (const Target& t : p.targets)
    if (t.game_id.empty() || !lower_hex64(t.rom_sha256)) return fail(error, "manifest has an invalid target");
  std::set<std::string> ids;
  for (const Feature& f : p.features)
    if (!valid_id(f.id) || f.name.empty() || !ids.insert(f.id).second)
      return fail(error, "manifest has an invalid or duplicate feature");
  std::set<std::pair<std::string, std::string>> pairs;
  // Option ids need to be unique only within their feature: two features may each have an option
  // "speed", but one feature may not have it twice.
  for (const Option& o : p.options) {
    if (!find_feature(p, o.feature) || !valid_id(o.id) || o.label.empty() || !pairs.insert({o.feature, o.id}).second)
      return fail(error, "manifest has an invalid option");
    // The default must satisfy the same rule as a value set later, including the bounds and the
    // step.
    if (!validate_option_value(o, o.default_value, error)) return false;
    if (o.type == OptionType::choice) {
      bool valid = !o.choices.empty();
      for (const Choice& c : o.choices) valid = valid && !c.value.empty() && !c.label.empty();
      if (!valid) return fail(error, "choice option has no valid choices");
    }
  }
  // The set is reused, and clearing it lets a resource share its id with an option of the same
  // feature.
  pairs.clear();
  for (Resource& r : p.resources) {
    if (!find_feature(p, r.feature) || !valid_id(r.id) || r.label.empty() || !pairs.insert({r.feature, r.id}).second)
      return fail(error, "manifest has an invalid resource");
    if (!r.sha256.empty() && !lower_hex64(r.sha256)) return fail(error, "manifest has an invalid resource sha256");
    // An empty format is accepted and handled as a single file, and "folder" is taken as another
    // word for "directory".
    if (!r.format.empty() && r.format != "file" && !resource_is_directory(r))
      return fail(error, "resource format must be file or directory");
    if (resource_is_directory(r)) {
      if (!r.sha256.empty()) return fail(error, "directory resources cannot declare a file hash");
    } else {
      if (r.file_patterns.empty()) r.file_patterns = "*";
      if (r.file_description.empty()) r.file_description = "Owner resource";
    }
  }
  return true;
}

}  // namespace

// Fills p in place and appends to its lists, so pass a fresh package and discard it when the
// result is false, as it may be partly filled. Keys before the first header belong to the package
// itself.
bool read_manifest_stream(std::istream& in, Package& p, std::string* error) {
  Section section = Section::package;
  std::pair<std::string, std::string> plugin;
  std::string raw;
  std::size_t line = 0;
  while (std::getline(in, raw)) {
    // Blank lines are counted too, so the number in an error message matches the line in the file.
    ++line;
    const std::string text = toml_line_text(raw);
    if (text.empty()) continue;
    // The minimum of 4 keeps the opening and closing brackets from overlapping, as they would in
    // "[[]". For "[[target]]", 10 characters long, the name is the 6 characters from position 2.
    if (text.size() >= 4 && text.compare(0, 2, "[[") == 0 && text.compare(text.size() - 2, 2, "]]") == 0) {
      if (!flush_plugin(p, plugin, error)) return false;
      const std::string name = trim(text.substr(2, text.size() - 4));
      if (name == "target") {
        p.targets.emplace_back();
        section = Section::target;
      } else if (name == "feature") {
        p.features.emplace_back();
        section = Section::feature;
      } else if (name == "option") {
        p.options.emplace_back();
        section = Section::option;
      } else if (name == "option.choice") {
        // A choice is stored in the newest option, and calling back() on an empty list would be
        // undefined.
        if (p.options.empty()) return fail(error, "option.choice appears before option");
        p.options.back().choices.emplace_back();
        section = Section::choice;
      } else if (name == "plugin") {
        plugin = {};
        section = Section::plugin;
      } else if (name == "resource" || name == "external_rom") {
        p.resources.emplace_back();
        section = Section::resource;
      } else {
        return fail(error, "unsupported manifest section [[" + name + "]]");
      }
      continue;
    }
    std::string key, value;
    if (!toml_key_line(text, key, value)) return fail(error, "invalid manifest line " + std::to_string(line));
    if (!apply_key(p, section, key, value, plugin))
      return fail(error, "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line));
  }
  // The last plugin has no header after it to trigger the flush, so it is attached here, before
  // the final checks.
  if (!flush_plugin(p, plugin, error)) return false;
  return check_package(p, error);
}

bool read_manifest(const fs::path& path, Package& package, std::string* error) {
  std::ifstream in(path);
  if (!in) return fail(error, "cannot open manifest: " + path_to_utf8(path));
  return read_manifest_stream(in, package, error);
}

}  // namespace ZeltraMod
