/*
 * Reads and writes single lines and values of a small TOML subset. A line is first cut at its
 * comment, then split into key and value, and the value goes to the parser for its type. The
 * parsers trim their input themselves and report bad input by returning false.
 */
#include "mods/toml_subset.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace zeltra::mods {

namespace {
// The cast is needed because isspace is undefined for negative char values, which bytes above 0x7F
// can be.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && space(text[a])) ++a;
  while (b > a && space(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// Takes one double-quoted string with the five escapes listed below; any other escape fails. out
// may hold part of the text after a false result.
bool parse_string(const std::string& value, std::string& out) {
  const std::string v = trim(value);
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return false;
  out.clear();
  const size_t end = v.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    const char c = v[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= end) return false;  // would swallow the closing quote
    switch (v[++i]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        return false;
    }
  }
  return true;
}

bool parse_bool(const std::string& value, bool& out) {
  const std::string v = trim(value);
  if (v == "true") {
    out = true;
    return true;
  }
  if (v == "false") {
    out = false;
    return true;
  }
  return false;
}

bool parse_int(const std::string& value, long long& out) {
  const std::string v = trim(value);
  if (v.empty()) return false;
  // The C conversion also skips leading white space and takes "0x"-less text only in base 10;
  // a digit must follow the optional sign.
  size_t i = (v[0] == '+' || v[0] == '-') ? 1 : 0;
  if (i >= v.size() || !std::isdigit(static_cast<unsigned char>(v[i]))) return false;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  // The whole text must be used up, so "12x" fails, and a number outside the long long range is
  // refused instead of clamped. out is written only on success.
  if (errno == ERANGE || end != v.c_str() + v.size()) return false;
  out = n;
  return true;
}

bool parse_option_type(const std::string& value, int& out) {
  static const char* const kNames[] = {"boolean", "choice", "integer"};
  std::string s;
  if (!parse_string(value, s)) return false;
  for (int i = 0; i < 3; ++i)
    if (s == kNames[i]) {
      out = i;
      return true;
    }
  return false;
}

// Splits at commas outside quotes: ["a,b", "c"] gives "a,b" and "c".
bool parse_string_array(const std::string& value, std::vector<std::string>& out) {
  const std::string v = trim(value);
  out.clear();
  if (v.size() < 2 || v.front() != '[' || v.back() != ']') return false;
  const std::string inner = v.substr(1, v.size() - 2);
  bool quoted = false;
  size_t start = 0;
  std::string item;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // Steps over the escaped character so that \" does not end the quoted part.
    if (quoted && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      if (!parse_string(inner.substr(start, i - start), item)) return false;
      out.push_back(item);
      start = i + 1;
    }
  }
  if (quoted) return false;
  // The last item has no comma after it. As each item must be a quoted string, "[]" and a trailing
  // comma both fail here.
  if (!parse_string(inner.substr(start), item)) return false;
  out.push_back(item);
  return true;
}

// Escapes exactly what parse_string can undo, so a quoted text reads back unchanged.
std::string quote_toml(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

namespace {

// Length of the valid UTF-8 sequence at text[i] (overlong forms, surrogates and code points past
// U+10FFFF are not valid), or 0.
size_t utf8_length(const std::string& text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  // Bounds for the second byte, narrowed below for four lead bytes: E0 and F0 to shut out overlong
  // forms, ED for surrogates, F4 for values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before the following bytes are read, so a sequence cut off by the end of the text
  // counts as invalid.
  if (i + n > text.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string shown_text(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t n = c >= 0x80 ? utf8_length(text, i) : 0;
    if (n) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    // Only this one byte is replaced and the scan resumes at the next. Byte 0x07 becomes "\x07".
    // Backslashes already in the text are not doubled, so the result cannot be turned back
    // reliably.
    out += "\\x";
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
    ++i;
  }
  return out;
}

std::string toml_line_text(const std::string& line) {
  bool quoted = false;
  size_t cut = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // An escaped quote must not close the string, or a "#" after it would be taken for a comment.
    if (quoted && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == '#' && !quoted) {
      cut = i;
      break;
    }
  }
  return trim(line.substr(0, cut));
}

// Later "=" signs stay in the value: "a = b=c" gives the key "a" and the value "b=c". The key may
// come out empty.
bool toml_key_line(const std::string& text, std::string& key, std::string& value) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  key = trim(text.substr(0, eq));
  value = trim(text.substr(eq + 1));
  return true;
}

}  // namespace zeltra::mods
