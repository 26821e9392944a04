// The chat libraries the netplay screens use: the moderation list and the emoji text path.
#ifndef LAUNCHER_NP_CHAT_LINKS_H
#define LAUNCHER_NP_CHAT_LINKS_H

#include <stddef.h>

struct ImGuiInputTextCallbackData;

int zeltra_moderation_level(const char* key);
int zeltra_moderation_is_ignored(const char* key);
int zeltra_moderation_is_blocked(const char* key);
void zeltra_moderation_set(const char* key, const char* label, int level);
int zeltra_moderation_blocked_list(char* out, int size);

char* emoji_display(const char* text, char* out, size_t size);
void emoji_restore(const char* text, char out[1024]);
int emoji_input_callback(ImGuiInputTextCallbackData* data);

#endif
