/*
 * Reads single fields out of a one-line JSON request by text search instead of parsing, and builds
 * the reply lines. Each typed reader first asks zeltra_json_value where the value starts and then
 * interprets the characters there, so nothing is kept between calls. The command table lives in
 * storage supplied by the caller: registering appends to it, and finding scans it from the front.
 */
#include "window/json_command.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Base 0 (decimal, "0x" hexadecimal, leading 0 octal), clamped to the 32-bit range.
bool read_number(const char* p, int32_t* out) {
  // A number in quotes is accepted too. Text after the digits is ignored, 3000000000 is stored as
  // 2147483647, and *out stays untouched when no digits are found.
  if (*p == '"') ++p;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 0);
  if (end == p) return false;
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

}  // namespace

// A match needs the closing quote right after the key and then a colon, so in {"cmd":"id","id":7}
// the search for id passes over the first "id", which is followed by a comma, and returns the 7.
const char* zeltra_json_value(const char* text, const char* key) {
  if (!text || !key) return nullptr;
  const size_t n = std::strlen(key);
  for (const char* q = std::strchr(text, '"'); q; q = std::strchr(q + 1, '"')) {
    if (std::strncmp(q + 1, key, n) != 0 || q[1 + n] != '"') continue;
    const char* p = skip_blanks(q + 2 + n);
    if (*p != ':') continue;
    return skip_blanks(p + 1);
  }
  return nullptr;
}

// A value too long for out is cut but still returns 1. When the key is missing or its value is not
// a string, out is left as it was.
int zeltra_json_str(const char* text, const char* key, char* out, size_t size) {
  if (!out || !size) return 0;
  const char* p = zeltra_json_value(text, key);
  if (!p || *p != '"') return 0;
  size_t n = 0;
  for (++p; *p && *p != '"'; ++p) {
    char c = *p;
    // Checking p[1] keeps a backslash at the very end from carrying the loop past the terminator.
    // Apart from \n, an escape just yields the character after the backslash.
    if (c == '\\' && p[1]) {
      ++p;
      c = *p == 'n' ? '\n' : *p;
    }
    if (n + 1 < size) out[n++] = c;
  }
  out[n] = '\0';
  return 1;
}

int zeltra_json_long(const char* text, const char* key, int32_t* out) {
  const char* p = zeltra_json_value(text, key);
  if (!p || !out) return 0;
  return read_number(p, out) ? 1 : 0;
}

// Only the start of the value is compared, and a quoted "true" is not accepted. *out changes only
// when 1 is returned.
int zeltra_json_bool(const char* text, const char* key, int32_t* out) {
  const char* p = zeltra_json_value(text, key);
  if (!p || !out) return 0;
  if (std::strncmp(p, "true", 4) == 0 || *p == '1') {
    *out = 1;
    return 1;
  }
  if (std::strncmp(p, "false", 5) == 0 || *p == '0') {
    *out = 0;
    return 1;
  }
  return 0;
}

// Text that does not fit is dropped at a character boundary, so from 3 bytes up the result is
// still a closed string. With a size of 8 even the first character finds no room and the result is
// an empty pair of quotes.
void zeltra_json_quote(const char* text, char* out, size_t size) {
  if (!out || !size) return;
  if (size <= 2) {
    out[0] = '\0';
    return;
  }
  size_t n = 0;
  out[n++] = '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (n + 8 > size) break;  // room for the longest escape, the closing quote and the terminator
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out[n++] = '\\';
      out[n++] = static_cast<char>(c);
    } else if (c == '\n') {
      out[n++] = '\\';
      out[n++] = 'n';
    } else if (c < 32) {
      n += static_cast<size_t>(std::snprintf(out + n, size - n, "\\u%04x", c));
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  out[n++] = '"';
  out[n] = '\0';
}

int zeltra_json_request(char* line, char* name, size_t name_size, int32_t* id) {
  if (!line) return 0;
  size_t len = std::strlen(line);
  while (len && (line[len - 1] == '\r' || line[len - 1] == ' ')) line[--len] = '\0';
  if (!len) return 0;
  if (name && name_size) {
    // Without a string "cmd" the whole trimmed line becomes the name, which is how a bare command
    // word works.
    if (!zeltra_json_str(line, "cmd", name, name_size)) std::snprintf(name, name_size, "%s", line);
  }
  if (id) {
    *id = 0;
    if (const char* p = zeltra_json_value(line, "id")) {
      int32_t v;
      if (read_number(p, &v)) *id = v;
    }
  }
  return 1;
}

// The fields go in verbatim, so they must already be valid members without outer braces. The extra
// 64 bytes cover the fixed text and the longest id.
char* zeltra_json_ok(int32_t id, const char* fields) {
  const bool any = fields && *fields;
  const size_t size = (any ? std::strlen(fields) : 0) + 64;
  char* text = static_cast<char*>(std::malloc(size));
  if (!text) return nullptr;
  std::snprintf(text, size, "{\"id\":%ld,\"ok\":true%s%s}", static_cast<long>(id), any ? "," : "", any ? fields : "");
  return text;
}

char* zeltra_json_err(int32_t id, const char* message) {
  char quoted[512];
  zeltra_json_quote(message, quoted, sizeof quoted);
  // The quoted message takes at most 511 characters and the rest under 40, so 600 bytes hold any
  // reply.
  char* text = static_cast<char*>(std::malloc(600));
  if (!text) return nullptr;
  std::snprintf(text, 600, "{\"id\":%ld,\"ok\":false,\"err\":%s}", static_cast<long>(id), quoted);
  return text;
}

char* zeltra_json_help_fields(const zeltra_json_table* table) {
  // Sized from the quoted summaries themselves: control characters grow sixfold when escaped.
  std::string text = "\"commands\":[";
  const int32_t count = table && table->items ? table->count : 0;
  for (int32_t i = 0; i < count; ++i) {
    char quoted[512];
    zeltra_json_quote(table->items[i].summary, quoted, sizeof quoted);
    text += i ? ",{\"name\":\"" : "{\"name\":\"";
    text += table->items[i].name;
    text += "\",\"summary\":";
    text += quoted;
    text += "}";
  }
  text += "]";
  // Copied out of the std::string because the caller releases the result with free().
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Duplicate names are not rejected; zeltra_json_find returns the entry registered first.
bool zeltra_json_register(zeltra_json_table* table, const char* name, const char* summary,
                          zeltra_json_handler handler) {
  if (!table || !name || !handler || !table->items || table->count >= table->capacity) return false;
  table->items[table->count++] = {name, summary ? summary : "", handler};
  return true;
}

const zeltra_json_command* zeltra_json_find(const zeltra_json_table* table, const char* name) {
  if (!table || !table->items || !name) return nullptr;
  for (int32_t i = 0; i < table->count; ++i)
    if (std::strcmp(table->items[i].name, name) == 0) return &table->items[i];
  return nullptr;
}
