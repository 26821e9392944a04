// The moderation file reader and the list's edits: any file bytes, then one edit with any key, label
// and level. The table keeps its limits, and writing it out as the save does and reading that back
// gives the same entries: no name or key can add a line, an entry or a section.
#include <string.h>

#include <string>
#include <vector>

#include "launcher/chat/zeltra_moderation.h"

namespace {

struct Entry {
  std::string key, label;
  int32_t level;
};

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos || e == std::string::npos || e < b ? "" : s.substr(b, e - b + 1);
}

std::vector<Entry> table() {
  std::vector<Entry> out;
  for (int32_t i = 0; i < zeltra_moderation_count(); i++) {
    char key[40], label[64];
    int32_t level = 0;
    if (!zeltra_moderation_get(i, key, sizeof key, label, sizeof label, &level)) __builtin_trap();
    if (!key[0] || strlen(key) > 39 || strlen(label) > 63 || level == 0) __builtin_trap();
    out.push_back({key, label, level});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: the level byte, two NUL-ended texts (key, label), then the file bytes.
  if (size < 1) return 0;
  const int32_t level = data[0] % 3;
  std::string parts[2];
  size_t at = 1;
  for (std::string& p : parts) {
    while (at < size && data[at] != 0) p.push_back(static_cast<char>(data[at++]));
    if (at < size) ++at;
  }
  zeltra_moderation_read(reinterpret_cast<const char*>(data) + at, size - at);
  if (zeltra_moderation_count() > 512) __builtin_trap();
  // Never loaded, so the edit stays in memory and nothing is written.
  zeltra_moderation_set(parts[0].c_str(), parts[1].c_str(), level);
  const std::vector<Entry> before = table();
  if (before.size() > 512) __builtin_trap();
  std::string text;
  for (int32_t lv = 1; lv <= 2; lv++) {
    text += lv == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
    for (const Entry& e : before)
      if (e.level == lv) text += e.key + " = " + e.label + "\n";
  }
  zeltra_moderation_read(text.data(), text.size());
  const std::vector<Entry> after = table();
  if (after.size() != before.size()) __builtin_trap();
  // The saved file groups the entries by level: compare within each level, in table order.
  for (int32_t lv = 1; lv <= 2; lv++) {
    std::vector<const Entry*> a, b;
    for (const Entry& e : before)
      if (e.level == lv) a.push_back(&e);
    for (const Entry& e : after)
      if (e.level == lv) b.push_back(&e);
    if (a.size() != b.size()) __builtin_trap();
    for (size_t i = 0; i < a.size(); i++)
      if (trimmed(a[i]->key) != b[i]->key || trimmed(a[i]->label) != trimmed(b[i]->label)) __builtin_trap();
  }
  return 0;
}
