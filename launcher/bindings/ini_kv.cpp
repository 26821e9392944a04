// Key-by-key INI edits and the shared store writer.
#include "launcher/bindings/ini_kv.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "util/atomic_file.h"

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string& s, size_t i) {
  while (i < s.size() && is_blank_char(s[i])) ++i;
  return i;
}

bool is_header(const std::string& line) {
  size_t i = skip_blanks(line, 0);
  return i < line.size() && line[i] == '[';
}

// The name of a header line: after "[" up to the first "]", or to the end of the line.
std::string header_name(const std::string& line) {
  size_t i = skip_blanks(line, 0) + 1;
  size_t end = line.find(']', i);
  return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

bool same_ci(const std::string& a, const char* b) {
  size_t n = strlen(b);
  return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// After position i: the key (any case), then blanks, then "=".
bool key_at(const std::string& line, size_t i, const char* key) {
  size_t n = strlen(key);
  if (line.size() - i < n || strncasecmp(line.data() + i, key, n) != 0) return false;
  size_t j = skip_blanks(line, i + n);
  return j < line.size() && line[j] == '=';
}

bool live_key_line(const std::string& line, const char* key) {
  size_t i = skip_blanks(line, 0);
  if (i < line.size() && line[i] == '#') return false;
  return key_at(line, i, key);
}

bool commented_key_line(const std::string& line, const char* key) {
  size_t i = skip_blanks(line, 0);
  if (i >= line.size() || line[i] != '#') return false;
  return key_at(line, skip_blanks(line, i + 1), key);
}

bool blank_line(const std::string& line) { return skip_blanks(line, 0) == line.size(); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    size_t cut = end;
    // Every CR before the line end goes, so a written file never holds a CR LF pair.
    while (cut > start && text[cut - 1] == '\r') --cut;
    // The text after the last line feed is a line unless it is empty (a lone CR counts as empty).
    if (lf != std::string::npos || cut > start) lines.push_back(text.substr(start, cut - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::string bounded(const char* format, const char* a, const char* b, size_t limit) {
  std::vector<char> buffer(limit + 1);
  if (b)
    snprintf(buffer.data(), buffer.size(), format, a, b);
  else
    snprintf(buffer.data(), buffer.size(), format, a);
  return std::string(buffer.data());
}

}  // namespace

std::string lb_clean_text(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7f) out.push_back(*p);
  return out;
}

std::string lb_ini_kv_apply(const std::string& text, bool exists, const char* section, const char* key,
                            const char* value, LbSectionMatch same_section) {
  std::string clean_section = lb_clean_text(section);
  std::string clean_key = lb_clean_text(key);
  std::string clean_value = lb_clean_text(value);
  std::string entry = bounded("%s = %s", clean_key.c_str(), clean_value.c_str(), 767);
  std::string header = bounded("[%s]", clean_section.c_str(), nullptr, 95);
  std::vector<std::string> lines = exists ? split_lines(text) : std::vector<std::string>();
  // The section is the one the file's reader finds: some readers ignore the case of a name, others not.
  auto names_section = [&](const std::string& line) {
    if (!is_header(line)) return false;
    std::string name = header_name(line);
    return same_section ? same_section(name, clean_section) : same_ci(name, clean_section.c_str());
  };
  if (lines.empty()) {
    lines = {header, entry};
  } else {
    size_t body = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (names_section(lines[i])) {
        body = i + 1;
        found = true;
        break;
      }
    }
    if (!found) {
      if (!lines.back().empty()) lines.push_back("");
      lines.push_back(header);
      lines.push_back(entry);
    } else {
      size_t end = body;
      while (end < lines.size() && !is_header(lines[end])) ++end;
      const char* k = clean_key.c_str();
      size_t at = end;
      for (size_t i = body; i < end && at == end; ++i)
        if (live_key_line(lines[i], k)) at = i;
      for (size_t i = body; i < end && at == end; ++i)
        if (commented_key_line(lines[i], k)) at = i;
      if (at != end) {
        lines[at] = entry;
      } else {
        size_t insert = body;
        for (size_t i = body; i < end; ++i)
          if (!blank_line(lines[i])) insert = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), entry);
        at = insert;
      }
      // Readers take the last of repeated keys (also across repeated sections): the other live lines
      // of this key in sections of this name go, so reading back gives the value just written.
      std::vector<std::string> kept;
      kept.reserve(lines.size());
      bool inside = false;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (is_header(lines[i])) inside = names_section(lines[i]);
        if (inside && i != at && live_key_line(lines[i], k)) continue;
        kept.push_back(lines[i]);
      }
      lines.swap(kept);
    }
  }
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

namespace {
int s_read_fault = 0;
}

void lb_set_read_fault(int err) { s_read_fault = err; }

bool lb_section_exact(const std::string& name, const std::string& wanted) { return name == wanted; }

int32_t lb_read_file(const char* path, std::string* out) {
  out->clear();
  // Only a regular file holds bindings; a pipe or device is refused, never waited on.
  FILE* f = zeltra_input_open_regular(path, "rb");
  if (!f) return errno == ENOENT ? 0 : -1;
  if (s_read_fault) {
    fclose(f);
    return -1;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  bool bad = ferror(f) != 0;
  fclose(f);
  if (bad) {
    out->clear();
    return -1;
  }
  return 1;
}

int32_t lb_store_file(const char* path, const std::string& bytes) {
  return zeltra_atomic_file_store_output(path, bytes.data(), bytes.size(), 0) ? 1 : 0;
}

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value,
                           LbSectionMatch same_section) {
  if (!path || !section || !key) return;
  std::string text;
  int32_t state = lb_read_file(path, &text);
  if (state < 0) return;
  lb_store_file(path, lb_ini_kv_apply(text, state == 1, section, key, value, same_section));
}

int32_t lb_key_alias(const std::string& n) {
  struct Alias {
    const char* name;
    int32_t code;
  };
  static const Alias kAliases[] = {{"enter", 40},     {"return", 40},  {"tab", 43},    {"space", 44},
                                   {"lshift", 225},   {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},
                                   {"backslash", 49}, {"escape", 41},  {"esc", 41},    {"backspace", 42}};
  for (const Alias& a : kAliases)
    if (n == a.name) return a.code;
  return 0;
}
