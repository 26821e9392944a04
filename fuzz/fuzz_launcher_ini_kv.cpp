// The INI key writer: any file bytes and any section, key and value texts. The edit must not crash,
// must end in a line feed with no CR LF pair, and a second identical edit changes nothing
// (write, read, write gives the same bytes).
#include <stdlib.h>

#include <string>

#include "launcher/bindings/ini_kv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: three NUL-ended texts (section, key, value), then the file bytes.
  std::string parts[3];
  size_t at = 0;
  for (std::string& p : parts) {
    while (at < size && data[at] != 0) p.push_back(static_cast<char>(data[at++]));
    if (at < size) ++at;
  }
  std::string text(reinterpret_cast<const char*>(data) + at, size - at);
  std::string once = lb_ini_kv_apply(text, true, parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
  if (once.empty() || once.back() != '\n' || once.find("\r\n") != std::string::npos) __builtin_trap();
  // Keys the callers use: no leading blank, "#" or "[" (such a key cannot be found again), and
  // section names without "]" that fit the header line (a cut name is another section).
  std::string key = lb_clean_text(parts[1].c_str());
  std::string section = lb_clean_text(parts[0].c_str());
  if (section.find(']') != std::string::npos || section.size() > 93 || key.size() + 4 > 767) return 0;
  if (!key.empty() && (key[0] == ' ' || key[0] == '\t' || key[0] == '#' || key[0] == '[')) return 0;
  std::string twice = lb_ini_kv_apply(once, true, parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
  if (twice != once) __builtin_trap();
  return 0;
}
