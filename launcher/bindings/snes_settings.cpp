// One table of keys, read and written through the INI key writer.
#include "launcher/bindings/snes_settings.h"

#include <ctype.h>
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "launcher/bindings/ini_kv.h"
#include "launcher/model/launcher_records.h"

namespace {

// Loads and saves the launcher's settings for one platform by walking a table that ties an INI
// section and key to a byte offset in LauncherSettings. Loading goes through the file line by
// line, finds the row for a key, converts the text and stores it at that offset; saving compares
// the settings with a backup and writes the rows that differ. Gated rows are passed over in both
// directions when the game info does not offer the feature. A value that fails conversion or its
// range leaves the field as it was, so defaults have to be in place before loading.
enum Kind { kInt, kBool, kOutput, kVsync, kAspect, kText };

// For a non-text row the field at offset must be an int32_t, because load and save copy exactly
// four bytes there. lo and hi are inclusive and apply to the stored number, not to the word in the
// file; text rows ignore them and use size, which counts the terminator.
struct Row {
  const char* section;
  const char* key;
  size_t offset;
  size_t size;  // texts
  int32_t LauncherGameInfo::*gate;
  Kind kind;
  int32_t lo, hi;
};

#define F(f) offsetof(LauncherSettings, f)
// Expands to two initialisers, offset and size, so a T row has no size entry of its own while an F
// row needs its explicit 0.
#define T(f) offsetof(LauncherSettings, f), sizeof(LauncherSettings::f)

const Row kSettings[] = {
    {"Graphics", "WindowScale", F(window_scale), 0, nullptr, kInt, 1, 8},
    {"Graphics", "Fullscreen", F(fullscreen), 0, nullptr, kInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", F(ignore_aspect_ratio), 0, nullptr, kBool, 0, 1},
    {"Graphics", "LinearFiltering", F(linear_filtering), 0, nullptr, kBool, 0, 1},
    {"Graphics", "OutputMethod", F(output_method), 0, nullptr, kOutput, 0, 2},
    {"Graphics", "Shader", T(shader_path), &LauncherGameInfo::shader_offered, kText, 0, 0},
    {"Graphics", "DisplayAspect", F(display_aspect), 0, &LauncherGameInfo::display_aspect_offered, kAspect, 0, 2},
    {"Graphics", "FrameBlend", F(frame_blend), 0, &LauncherGameInfo::frame_blend_offered, kBool, 0, 1},
    {"Graphics", "VSync", F(vsync), 0, &LauncherGameInfo::vsync_offered, kVsync, 1, 3},
    {"Graphics", "Renderer", T(renderer_id), &LauncherGameInfo::renderer_offered, kText, 0, 0},
    {"Sound", "EnableAudio", F(audio_enabled), 0, nullptr, kBool, 0, 1},
    {"Sound", "AudioFreq", F(audio_freq), 0, nullptr, kInt, 8000, 96000},
    {"Sound", "Volume", F(volume), 0, nullptr, kInt, 0, 100},
    {"Sound", "Msu1Enabled", F(msu1_enabled), 0, &LauncherGameInfo::msu1_offered, kBool, 0, 1},
    {"Sound", "Msu1Dir", T(msu1_dir), &LauncherGameInfo::msu1_offered, kText, 0, 0},
    {"General", "SkipLauncher", F(skip_launcher), 0, nullptr, kBool, 0, 1},
    {"General", "RunAhead", F(run_ahead), 0, &LauncherGameInfo::run_ahead_offered, kInt, 0, 4},
    {"Rewind", "Enabled", F(rewind_enabled), 0, &LauncherGameInfo::rewind_offered, kBool, 0, 1},
    {"Rewind", "Depth", F(rewind_depth), 0, &LauncherGameInfo::rewind_offered, kInt, 1, 600},
    {"Rewind", "Interval", F(rewind_interval), 0, &LauncherGameInfo::rewind_offered, kInt, 1, 60},
    {"Controller", "SourceP1", F(player_source[0]), 0, nullptr, kInt, 0, 2},
    {"Controller", "SourceP2", F(player_source[1]), 0, nullptr, kInt, 0, 2},
    {"GamepadMap", "Deadzone", F(player_deadzone[0]), 0, nullptr, kInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", F(player_deadzone[1]), 0, nullptr, kInt, 0, 100},
    {"Controller", "GuidP1", F(player_pad_guid[0]), 40, nullptr, kText, 0, 0},
    {"Controller", "GuidP2", F(player_pad_guid[1]), 40, nullptr, kText, 0, 0},
};

bool equal(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The bytes go to isspace as unsigned char because negative values are undefined there. This also
// drops the '\r' of a CRLF line.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The result points into info or at a literal, so it must not outlive info's own string. The
// fallback is relative to the working directory.
const char* config_of(const LauncherGameInfo* info) {
  return info->config_path && *info->config_path ? info->config_path : "config.ini";
}

bool gated_in(const Row& r, const LauncherGameInfo* info) { return !r.gate || info->*r.gate; }

// Accepts a whole decimal number with nothing after it: "12" passes, "12px" stops at 'p' and
// fails. errno is cleared first because strtol sets it on overflow but does not reset it on
// success.
bool parse_int(const std::string& v, int32_t* out) {
  if (v.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  if (errno || *end || n < INT32_MIN || n > INT32_MAX) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

bool convert(const Row& r, const std::string& v, int32_t* out) {
  int32_t n = 0;
  switch (r.kind) {
    case kBool:
      if (equal(v, "true"))
        n = 1;
      else if (equal(v, "false"))
        n = 0;
      else if (!parse_int(v, &n))
        return false;
      break;
    case kInt:
      if (!parse_int(v, &n)) return false;
      break;
    case kOutput:
      if (equal(v, "SDL"))
        n = 0;
      else if (equal(v, "SDL-Software"))
        n = 1;
      else if (equal(v, "OpenGL"))
        n = 2;
      else
        return false;
      break;
    // The stored numbers differ from the file's words: "0" is stored as 2 and "1" as 1, which is
    // why the row's range is 1 to 3. word() must stay the inverse of this mapping.
    case kVsync:
      if (equal(v, "adaptive"))
        n = 3;
      else if (equal(v, "0") || equal(v, "false"))
        n = 2;
      else if (equal(v, "1") || equal(v, "true"))
        n = 1;
      else
        return false;
      break;
    case kAspect:
      if (equal(v, "4:3") || equal(v, "CRT") || equal(v, "0"))
        n = 0;
      else if (equal(v, "8:7") || equal(v, "SquarePixels") || equal(v, "1"))
        n = 1;
      else if (equal(v, "1:1") || equal(v, "SquareFrame") || equal(v, "2"))
        n = 2;
      else
        return false;
      break;
    case kText:
      return false;
  }
  // Shared by all the numeric kinds. It also rejects a boolean written as another number: "2"
  // parses, but exceeds the row's upper bound of 1.
  if (n < r.lo || n > r.hi) return false;
  *out = n;
  return true;
}

std::string word(const Row& r, int32_t n) {
  switch (r.kind) {
    case kOutput:
      return n == 0 ? "SDL" : n == 1 ? "SDL-Software" : "OpenGL";
    case kVsync:
      return n == 2 ? "0" : n == 3 ? "adaptive" : "1";
    case kAspect:
      return n == 0 ? "4:3" : n == 1 ? "8:7" : "1:1";
    default:
      // Booleans end up here too and are saved as 1 or 0, which convert reads back through
      // parse_int.
      return std::to_string(n);
  }
}

}  // namespace

int32_t launcher_settings_supported(const LauncherGameInfo* info) {
  return info && info->platform && strcasecmp(info->platform, "SUPER NINTENDO") == 0 ? 1 : 0;
}

void launcher_settings_load(LauncherSettings* settings, const LauncherGameInfo* info) {
  if (!settings || !launcher_settings_supported(info)) return;
  std::string text;
  if (lb_read_file(config_of(info), &text) != 1) return;
  char* base = reinterpret_cast<char*>(settings);
  std::string section;
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string raw = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    if (raw.size() > 2047) continue;  // an over-long line is skipped whole
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t end = line.find(']');
      // A header without ']' gives an empty section name, which matches no row, so the keys below
      // it are ignored instead of being credited to the previous section.
      section = end == std::string::npos ? std::string() : trim(line.substr(1, end - 1)).substr(0, 63);
      in_section = true;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || !in_section) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    // A key that appears twice is stored twice, so the last valid value in the file wins.
    for (const Row& r : kSettings) {
      if (!equal(section, r.section) || !equal(key, r.key) || !gated_in(r, info)) continue;
      if (r.kind == kText) {
        // The size test leaves room for the terminator, and a text that is too long is dropped,
        // not cut. An empty value copies just the terminator and so clears the field.
        if (value.size() < r.size) memcpy(base + r.offset, value.c_str(), value.size() + 1);
      } else {
        // Trailing comments are cut for numbers and words only: "2 ; note" becomes "2". Texts keep
        // '#' and ';', since a path may contain them.
        std::string v = trim(value.substr(0, value.find_first_of("#;")));
        int32_t n;
        if (convert(r, v, &n)) memcpy(base + r.offset, &n, sizeof n);
      }
      break;
    }
  }
}

int32_t launcher_settings_save(const LauncherSettings* settings, const LauncherSettings* backup,
                               const LauncherGameInfo* info) {
  if (!settings || !backup || !launcher_settings_supported(info)) return 0;
  const char* path = config_of(info);
  const char* now = reinterpret_cast<const char*>(settings);
  const char* old = reinterpret_cast<const char*>(backup);
  for (const Row& r : kSettings) {
    if (!gated_in(r, info)) continue;
    if (r.kind == kText) {
      const char* a = now + r.offset;
      const char* b = old + r.offset;
      // The memchr tests come first because strcmp and strpbrk need a terminator inside the field.
      // A text with a line break is not written, as it would spill into a second line of the file.
      if (!memchr(a, 0, r.size) || !memchr(b, 0, r.size) || strcmp(a, b) == 0 || strpbrk(a, "\r\n")) continue;
      launcher_ini_kv_write(path, r.section, r.key, a);
    } else {
      int32_t a, b;
      memcpy(&a, now + r.offset, sizeof a);
      memcpy(&b, old + r.offset, sizeof b);
      // An out-of-range number is left out, so the file keeps its earlier value for that key.
      if (a == b || a < r.lo || a > r.hi) continue;
      launcher_ini_kv_write(path, r.section, r.key, word(r, a).c_str());
    }
  }
  // These two keys have no row in the table and are never loaded; they follow from the player
  // source. Changing player 2 from 1 to 2 writes SourceP2 = 2 in the loop above and EnableGamepad2
  // = true here.
  for (int p = 0; p < 2; ++p)
    if (settings->player_source[p] != backup->player_source[p])
      launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                            settings->player_source[p] == 2 ? "true" : "false");
  return 1;
}
