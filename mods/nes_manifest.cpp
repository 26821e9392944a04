// The package manifest reader: one manifest.toml into a Package, or one refusal text.
#include "mods/nes_runtime.h"
#include "mods/toml_subset.h"

namespace NESZeltra {

using zeltra::mods::parse_bool;
using zeltra::mods::parse_int;
using zeltra::mods::parse_string;
using zeltra::mods::parse_string_array;

namespace {

// The parser's state: it selects the key list in read_key and the element that receives the
// values. Parsing starts in top, and no header leads back to it, so package keys must precede the
// first section.
enum class Section { top, target, feature, option, choice, plugin, external_rom, hd_pack };

// Gathers the keys of one [[plugin]] section, because the feature that will own the plugin is
// known only once its keys are read. An entry with all four texts empty counts as nothing pending.
struct PluginEntry {
  std::string feature, id, when_option, when_value;
  bool empty() const { return feature.empty() && id.empty() && when_option.empty() && when_value.empty(); }
};

// Keys, section names and labels come from the file: odd bytes are shown escaped.
bool fail(std::string* error, const std::string& text) {
  // A null error is allowed; the refusal is then reported by the return value alone.
  if (error) *error = zeltra::mods::shown_text(text);
  return false;
}

// Moves the pending entry into the feature it names. That feature must already have been parsed,
// so a [[plugin]] section has to come after its [[feature]] id. A section without any keys is
// dropped silently.
bool finish_plugin(Package& package, PluginEntry& entry, std::string* error) {
  if (entry.empty()) return true;
  Feature* target = nullptr;
  for (Feature& f : package.features)
    if (f.id == entry.feature) {
      target = &f;
      break;
    }
  if (!target || !valid_id(entry.id)) return fail(error, "plugin has an invalid feature or id");
  // A condition is an option and a value together: both set or both empty. Whether that option
  // exists is checked at the end of read_manifest_text, since options may follow the plugin.
  if (entry.when_option.empty() != entry.when_value.empty())
    return fail(error, "plugin condition requires both when_option and when_value");
  target->plugins.push_back({entry.id, entry.when_option, entry.when_value});
  // Clears the entry so the next [[plugin]] section does not inherit keys such as a condition from
  // this one.
  entry = PluginEntry{};
  return true;
}

// An option default may be written as a string, a boolean or an integer; it is kept as text.
bool parse_default(const std::string& value, std::string& out) {
  // Both 5 and "5" end up as the text 5. A bare boolean becomes exactly "true" or "false", the two
  // spellings validate_option_value accepts.
  if (parse_string(value, out)) return true;
  bool b = false;
  if (parse_bool(value, b)) {
    out = b ? "true" : "false";
    return true;
  }
  long long n = 0;
  if (parse_int(value, n)) {
    out = std::to_string(n);
    return true;
  }
  return false;
}

// Parses into a temporary, so a refused value leaves the field as it was. set_array and set_int
// keep the same rule.
bool set_string(const std::string& value, std::string& field) {
  std::string s;
  if (!parse_string(value, s)) return false;
  field = std::move(s);
  return true;
}

bool set_bool(const std::string& value, bool& field) { return parse_bool(value, field); }

bool set_array(const std::string& value, std::vector<std::string>& field) {
  std::vector<std::string> list;
  if (!parse_string_array(value, list)) return false;
  field = std::move(list);
  return true;
}

bool set_int(const std::string& value, int64_t& field) {
  long long n = 0;
  if (!parse_int(value, n)) return false;
  field = n;
  return true;
}

// One key of the current section; false when the key is unknown or its value is wrong.
bool read_key(Section section, Package& p, PluginEntry& plugin, const std::string& key, const std::string& value) {
  // The cases use back() without a test because read_manifest_text appends the new element as soon
  // as it sees the section header, before any of its keys.
  switch (section) {
    case Section::top: {
      if (key == "format_version") {
        long long n = 0;
        // Only format 1 is accepted. A manifest that omits this key is left to the required-fields
        // check after parsing.
        if (!parse_int(value, n) || n != 1) return false;
        p.format_version = 1;
        return true;
      }
      if (key == "id") return set_string(value, p.id);
      if (key == "version") return set_string(value, p.version);
      if (key == "name") return set_string(value, p.name);
      if (key == "author") return set_string(value, p.author);
      if (key == "description") return set_string(value, p.description);
      if (key == "license") return set_string(value, p.license);
      std::string s;
      // These two values are checked but not stored: resolver must be "declarative", while
      // save_compatibility may be any string.
      if (key == "resolver") return parse_string(value, s) && s == "declarative";
      if (key == "save_compatibility") return parse_string(value, s);
      return false;
    }
    case Section::target: {
      Target& t = p.targets.back();
      if (key == "game_id") return set_string(value, t.game_id);
      if (key == "rom_crc32") return set_string(value, t.rom_crc32);
      return false;
    }
    case Section::feature: {
      Feature& f = p.features.back();
      if (key == "id") return set_string(value, f.id);
      if (key == "name") return set_string(value, f.name);
      if (key == "description") return set_string(value, f.description);
      if (key == "group") return set_string(value, f.group);
      if (key == "exclusive_group") return set_string(value, f.exclusive_group);
      if (key == "exclusive_groups") return set_array(value, f.exclusive_groups);
      if (key == "requires") return set_array(value, f.requires_);
      if (key == "migrate_from_option") return set_string(value, f.migrate_from_option);
      if (key == "default_enabled") return set_bool(value, f.default_enabled);
      if (key == "experimental") return set_bool(value, f.experimental);
      if (key == "camera_controls") return set_bool(value, f.camera_controls);
      return false;
    }
    case Section::option: {
      Option& o = p.options.back();
      if (key == "feature") return set_string(value, o.feature);
      if (key == "id") return set_string(value, o.id);
      if (key == "label") return set_string(value, o.label);
      if (key == "description") return set_string(value, o.description);
      if (key == "group") return set_string(value, o.group);
      if (key == "type") {
        int type = 0;
        if (!zeltra::mods::parse_option_type(value, type)) return false;
        // The number is cast directly, so the values parse_option_type yields must stay in step
        // with the OptionType enumerators.
        o.type = OptionType(type);
        return true;
      }
      // Only the form is parsed here. The type, range and choices may come on later lines, so the
      // default is validated once the whole file is read.
      if (key == "default") return parse_default(value, o.default_);
      if (key == "min") return set_int(value, o.min);
      if (key == "max") return set_int(value, o.max);
      if (key == "step") return set_int(value, o.step);
      return false;
    }
    case Section::choice: {
      // The option exists here because an option.choice header is refused while p.options is
      // empty. The choice belongs to the latest option.
      Choice& c = p.options.back().choices.back();
      if (key == "value") return set_string(value, c.value);
      if (key == "label") return set_string(value, c.label);
      return false;
    }
    case Section::plugin:
      if (key == "feature") return set_string(value, plugin.feature);
      if (key == "id") return set_string(value, plugin.id);
      if (key == "when_option") return set_string(value, plugin.when_option);
      if (key == "when_value") return set_string(value, plugin.when_value);
      return false;
    case Section::external_rom: {
      ExternalRom& r = p.external_roms.back();
      if (key == "feature") return set_string(value, r.feature);
      if (key == "id") return set_string(value, r.id);
      if (key == "label") return set_string(value, r.label);
      if (key == "description") return set_string(value, r.description);
      if (key == "format") return set_string(value, r.format);
      if (key == "identity") return set_string(value, r.identity);
      // One digest may be written as a plain string and is stored as a list of one; digests are
      // checked for form later in check_external_roms.
      if (key == "normalized_sha1") {
        std::string one;
        if (parse_string(value, one)) {
          r.normalized_sha1 = {one};
          return true;
        }
        return set_array(value, r.normalized_sha1);
      }
      if (key == "size") {
        int64_t n = 0;
        // Zero and negative sizes are refused at the key, which leaves the later size == 0 test
        // for entries where the key is missing.
        if (!set_int(value, n) || n <= 0) return false;
        r.size = n;
        return true;
      }
      if (key == "required") return set_bool(value, r.required);
      if (key == "shared") return set_bool(value, r.shared);
      return false;
    }
    case Section::hd_pack: {
      HdPack& h = p.hd_packs.back();
      if (key == "feature") return set_string(value, h.feature);
      if (key == "directory") return set_string(value, h.directory);
      if (key == "patch") return set_string(value, h.patch);
      if (key == "patched_rom_crc32") return set_string(value, h.patched_rom_crc32);
      if (key == "source") return set_string(value, h.source);
      if (key == "resource_id") return set_string(value, h.resource_id);
      if (key == "label") return set_string(value, h.label);
      if (key == "description") return set_string(value, h.description);
      if (key == "artwork_provider") return set_string(value, h.artwork_provider);
      if (key == "require_patch") return set_bool(value, h.require_patch);
      return false;
    }
  }
  return false;
}

// Only the form matters, so the split parts are thrown away: two parts for requires, three for
// migrate_from_option.
bool valid_reference(const std::string& text, size_t count) {
  std::vector<std::string> parts;
  return reference_parts(text, count, parts);
}

// Decides whether two entries with one id describe the same file. The feature is left out of the
// comparison, since sharing between features is the purpose; the digests must match in order too.
bool same_shared_rom(const ExternalRom& a, const ExternalRom& b) {
  return a.shared && b.shared && a.label == b.label && a.description == b.description && a.format == b.format &&
         a.identity == b.identity && a.size == b.size && a.normalized_sha1 == b.normalized_sha1 &&
         a.required == b.required;
}

// An id may repeat only when each entry is marked shared and all agree. Comparing with the first
// entry is enough, because equality with it makes the later ones equal to each other. The stored
// pointers stay valid as the list does not change here.
bool check_external_roms(const Package& p) {
  std::map<std::string, const ExternalRom*> first;
  for (const ExternalRom& r : p.external_roms) {
    if (r.normalized_sha1.empty()) return false;
    std::set<std::string> seen;
    for (const std::string& d : r.normalized_sha1)
      if (!lower_hex(d, 40) || !seen.insert(d).second) return false;
    if (!find_feature(p, r.feature) || !valid_id(r.id) || r.label.empty() || r.identity.empty() || r.size == 0)
      return false;
    if (r.format != "raw" && r.format != "n64" && r.format != "nes") return false;
    const auto f = first.find(r.id);
    if (f == first.end())
      first.emplace(r.id, &r);
    else if (!same_shared_rom(*f->second, r))
      return false;
  }
  return true;
}

// Takes a non-const Package because it also adds the HD plugin to each owning feature. It runs
// after feature ids are known to be unique, so the first match is the only one.
bool check_hd_packs(Package& p) {
  for (size_t i = 0; i < p.hd_packs.size(); ++i) {
    const HdPack& h = p.hd_packs[i];
    if (h.source == "mesen") {
      // A "mesen" pack takes its folder and patch name from the imported record, so the manifest
      // may not give either. Its resource_id is the lookup key and must differ from every external
      // ROM id and every earlier pack's.
      if (!h.directory.empty() || !h.patch.empty() || !valid_id(h.resource_id) || h.label.empty()) return false;
      for (const ExternalRom& r : p.external_roms)
        if (r.id == h.resource_id) return false;
      for (size_t j = 0; j < i; ++j)
        if (p.hd_packs[j].resource_id == h.resource_id) return false;
    } else {
      if (!h.source.empty() || !h.resource_id.empty() || h.require_patch || !package_relative_path(h.directory))
        return false;
      // A bundled pack gives either no patch and no CRC, or both. A patch without the CRC of its
      // result is refused, as is a CRC without a patch.
      const bool no_patch = h.patch.empty() && h.patched_rom_crc32.empty();
      const bool patch = package_relative_path(h.patch) && !h.patched_rom_crc32.empty();
      if (!no_patch && !patch) return false;
    }
    if (!h.patched_rom_crc32.empty() && !lower_hex(h.patched_rom_crc32, 8)) return false;
    if (!find_feature(p, h.feature)) return false;
    if (!h.artwork_provider.empty()) {
      // A provider goes only with an imported pack that uses no patch. snapshot_hd_pack relies on
      // this: with a provider it reads the patch name from the descriptor, which must be empty.
      if (h.source != "mesen" || h.require_patch || !h.patch.empty() || !h.patched_rom_crc32.empty() ||
          !valid_id(h.artwork_provider))
        return false;
    }
    // One pack per feature, because snapshot_hd_pack finds the descriptor by feature id alone.
    for (size_t j = 0; j < i; ++j)
      if (p.hd_packs[j].feature == h.feature) return false;
    for (Feature& f : p.features)
      if (f.id == h.feature) {
        // snapshot_hd_pack looks for this plugin id in the resolved plan. The empty condition
        // makes the final condition check skip it.
        f.plugins.push_back({kHdPackPlugin, "", ""});
        break;
      }
  }
  return true;
}

}  // namespace

// message may be null. A type outside the three cases returns false without setting it, which is
// why callers have a fallback text for an empty message.
bool validate_option_value(const Option& option, const std::string& value, std::string* message) {
  switch (option.type) {
    case OptionType::boolean:
      if (value == "true" || value == "false") return true;
      if (message) *message = option.label + " must be true or false";
      return false;
    case OptionType::choice:
      for (const Choice& c : option.choices)
        if (c.value == value) return true;
      if (message) *message = option.label + " has an unknown choice";
      return false;
    case OptionType::integer: {
      long long n = 0;
      // The step test comes before the remainder below, so a zero step is refused instead of
      // causing a division by zero.
      if (zeltra::mods::parse_int(value, n) && n >= option.min && n <= option.max && option.step > 0) {
        // Unsigned, so that a range wider than the signed type cannot overflow.
        const uint64_t offset = static_cast<uint64_t>(n) - static_cast<uint64_t>(option.min);
        // Steps count from min, not from zero: with min 1 and step 2, value 3 gives offset 2 and
        // passes, while 4 gives offset 3 and is refused.
        if (offset % static_cast<uint64_t>(option.step) == 0) return true;
      }
      if (message) *message = option.label + " is outside its allowed range";
      return false;
    }
  }
  return false;
}

bool read_manifest(const fs::path& path, Package& p, std::string* error) {
  std::string text;
  switch (read_text_file(path, kTextFileLimit, text)) {
    case ReadStatus::ok:
      return read_manifest_text(text, p, error);
    case ReadStatus::cannot_open:
      return fail(error, "cannot open manifest: " + path.string());
    case ReadStatus::too_large:
      return fail(error, "manifest is larger than 16 MiB: " + path.string());
    case ReadStatus::cannot_read:
      break;
  }
  return fail(error, "cannot read manifest: " + path.string());
}

// Works in two passes: lines are read into p first, then the whole package is checked, because
// keys may refer to things defined later. Sections are appended, so p should start fresh, and
// after a refusal it holds a partial package.
bool read_manifest_text(const std::string& file, Package& p, std::string* error) {
  Section section = Section::top;
  PluginEntry plugin;
  std::string key, value;
  size_t number = 0;
  for (size_t pos = 0; pos < file.size();) {
    size_t end = file.find('\n', pos);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(pos, end - pos);
    // For a last line without a newline this moves pos past file.size(), which ends the loop.
    pos = end + 1;
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // file.
    ++number;
    const std::string text = zeltra::mods::toml_line_text(line);
    if (text.empty()) continue;
    // The length test comes first because size() - 2 would wrap on a one-character line and make
    // compare throw.
    if (text.size() >= 4 && text.compare(0, 2, "[[") == 0 && text.compare(text.size() - 2, 2, "]]") == 0) {
      // Any new header closes a pending plugin, including another [[plugin]], so consecutive
      // entries stay separate.
      if (section == Section::plugin && !finish_plugin(p, plugin, error)) return false;
      const std::string name = zeltra::mods::trim(text.substr(2, text.size() - 4));
      if (name == "target") {
        section = Section::target;
        p.targets.emplace_back();
      } else if (name == "feature") {
        section = Section::feature;
        p.features.emplace_back();
      } else if (name == "option") {
        section = Section::option;
        p.options.emplace_back();
      } else if (name == "option.choice") {
        if (p.options.empty()) return fail(error, "option.choice appears before option");
        section = Section::choice;
        p.options.back().choices.emplace_back();
      } else if (name == "plugin") {
        section = Section::plugin;
      } else if (name == "external_rom") {
        section = Section::external_rom;
        p.external_roms.emplace_back();
      } else if (name == "hd_pack") {
        section = Section::hd_pack;
        p.hd_packs.emplace_back();
      } else {
        return fail(error, "unsupported manifest section [[" + name + "]]");
      }
      continue;
    }
    if (!zeltra::mods::toml_key_line(text, key, value))
      return fail(error, "invalid manifest line " + std::to_string(number));
    if (!read_key(section, p, plugin, key, value))
      return fail(error, "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(number));
  }
  // A plugin in the last section has no following header to close it, so it is attached here,
  // before the checks that walk the features.
  if (section == Section::plugin && !finish_plugin(p, plugin, error)) return false;

  if (p.format_version != 1 || !valid_id(p.id) || p.version.empty() || p.name.empty() || p.targets.empty() ||
      p.features.empty())
    return fail(error, "manifest is missing required package fields");
  for (const Target& t : p.targets)
    if (t.game_id.empty() || !lower_hex(t.rom_crc32, 8)) return fail(error, "manifest has an invalid target");
  {
    std::set<std::string> ids;
    for (const Feature& f : p.features) {
      // Group names are optional but must be valid ids when given. The id enters the set only if
      // the whole feature passes, and a failed insert means a duplicate.
      bool ok = valid_id(f.id) && !f.name.empty() && (f.exclusive_group.empty() || valid_id(f.exclusive_group));
      for (const std::string& g : f.exclusive_groups) ok = ok && valid_id(g);
      for (const std::string& r : f.requires_) ok = ok && valid_reference(r, 2);
      ok = ok && (f.migrate_from_option.empty() || valid_reference(f.migrate_from_option, 3));
      if (!ok || !ids.insert(f.id).second) return fail(error, "manifest has an invalid or duplicate feature");
    }
  }
  if (!check_external_roms(p)) return fail(error, "manifest has an invalid external ROM resource");
  // Must precede the plugin loop at the end and follow the feature checks, since it looks features
  // up and adds plugins to them.
  if (!check_hd_packs(p)) return fail(error, "manifest has an invalid HD pack descriptor");
  {
    // Option ids are unique within a feature, not across the package: two features may each have
    // an option "mode".
    std::set<std::pair<std::string, std::string>> seen;
    for (const Option& o : p.options) {
      if (!find_feature(p, o.feature) || !valid_id(o.id) || o.label.empty() || !seen.insert({o.feature, o.id}).second)
        return fail(error, "manifest has an invalid option");
      std::string message;
      if (!validate_option_value(o, o.default_, &message))
        return fail(error, message.empty() ? "manifest has an invalid option" : message);
      if (o.type == OptionType::choice) {
        bool ok = !o.choices.empty();
        for (const Choice& c : o.choices) ok = ok && !c.value.empty() && !c.label.empty();
        if (!ok) return fail(error, "choice option has no valid choices");
      }
    }
  }
  // Runs last, when every option has been validated. A condition can name only an option of the
  // plugin's own feature, and its value must be one that option could hold, so a misspelled choice
  // is refused here.
  for (const Feature& f : p.features)
    for (const PluginRef& r : f.plugins) {
      if (r.when_option.empty()) continue;
      const Option* o = find_option(p, f.id, r.when_option);
      if (!o) return fail(error, "plugin condition references unknown option '" + r.when_option + "'");
      std::string message;
      if (!validate_option_value(*o, r.when_value, &message))
        return fail(error, message.empty() ? "plugin condition has an invalid option value" : message);
    }
  return true;
}

}  // namespace NESZeltra
