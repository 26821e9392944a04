// Stand-ins for the chat libraries until they are built: an in-memory moderation list (nothing is saved)
// and an emoji path that passes text through. Delete this file when the real libraries arrive.
#include <string.h>

#include <string>
#include <vector>

#include "launcher/lobby/np_chat_links.h"
#include "launcher/lobby/np_core.h"

namespace {
struct Entry {
  std::string key, label;
  int level;
};
std::vector<Entry>& table() {
  static std::vector<Entry> t;
  return t;
}
}  // namespace

int zeltra_moderation_level(const char* key) {
  if (!key || !*key) return 0;
  for (const Entry& e : table())
    if (e.key == key) return e.level;
  return 0;
}
int zeltra_moderation_is_ignored(const char* key) { return zeltra_moderation_level(key) != 0; }
int zeltra_moderation_is_blocked(const char* key) { return zeltra_moderation_level(key) == 2; }

void zeltra_moderation_set(const char* key, const char* label, int level) {
  if (!key || !*key) return;
  std::vector<Entry>& t = table();
  for (size_t i = 0; i < t.size(); i++)
    if (t[i].key == key) {
      if (level == 0) {
        t[i] = t.back();
        t.pop_back();
      } else {
        t[i].level = level;
        if (label && *label) t[i].label = label;
      }
      return;
    }
  if (level != 0 && t.size() < 512) t.push_back({std::string(key).substr(0, 39), label ? label : "", level});
}

int zeltra_moderation_blocked_list(char* out, int size) {
  std::string all;
  bool full = false;  // the first key that does not fit ends the list: it holds whole keys only
  if (out && size > 0) out[0] = 0;
  for (const Entry& e : table()) {
    if (e.level != 2) continue;
    std::string piece = (all.empty() ? "" : ";") + e.key;
    if (out && size > 0 && !full) {
      if (strlen(out) + piece.size() + 1 <= static_cast<size_t>(size))
        strcat(out, piece.c_str());
      else
        full = true;
    }
    all += piece;
  }
  return static_cast<int>(all.size());
}

char* emoji_display(const char* text, char* out, size_t size) {
  np_copy_whole(out, size, text);
  return out;
}

void emoji_restore(const char* text, char out[1024]) { np_copy_whole(out, 1024, text); }

int emoji_input_callback(ImGuiInputTextCallbackData*) { return 0; }
