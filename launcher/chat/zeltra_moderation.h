// The lobby moderation list: players the user ignores (chat hidden) or blocks (hidden everywhere),
// kept across runs in "moderation.ini". Keys are the lobby server's account ids; labels are only
// the names the players last had. All calls come from the launcher's UI thread.
#ifndef ZELTRA_MODERATION_H
#define ZELTRA_MODERATION_H

#include <stddef.h>
#include <stdint.h>

// Folder that holds moderation.ini; null or empty is ".". When the folder cannot be written the file
// lives in the user's data folder instead (read from there once it exists, else from `folder`).
void zeltra_moderation_load(const char* folder);
// The whole file rewritten crash-safely; 0, or -1 before any load or when it cannot be written.
int zeltra_moderation_save();
int zeltra_moderation_level(const char* key);
int zeltra_moderation_is_ignored(const char* key);
int zeltra_moderation_is_blocked(const char* key);
// Adds, changes (level above 0) or removes (level 0) an entry and saves. Keys holding "=" or control
// characters, starting with "[", "#" or ";", or starting or ending with a blank are refused; labels
// lose their control characters.
void zeltra_moderation_set(const char* key, const char* label, int32_t level);
int32_t zeltra_moderation_count();
int zeltra_moderation_get(int32_t index, char* key, size_t key_size, char* label, size_t label_size, int32_t* level);
// Blocked keys joined by ";" (whole keys only); the result is the length of the whole joined text.
size_t zeltra_moderation_blocked_list(char* out, size_t size);
// The file the list is saved to (empty before any load).
const char* zeltra_moderation_path();
// Empties the table and reads the file's bytes into it as the loader does.
void zeltra_moderation_read(const char* bytes, size_t size);

#endif
