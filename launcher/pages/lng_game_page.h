// The game page's browse button texts, for its tests.
#ifndef LAUNCHER_PAGES_LNG_GAME_PAGE_H
#define LAUNCHER_PAGES_LNG_GAME_PAGE_H

#include <stddef.h>

struct LauncherModel;

// "Browse For <noun>[ <disc>][ / SBI]" (at most 47 characters) and the picker's title.
void lng_game_browse_texts(LauncherModel* model, char* label, size_t label_size, char* title, size_t title_size);
// "Browse For <noun> (built-in)", at most 63 characters, cut at a whole character.
void lng_game_builtin_browse_text(LauncherModel* model, char* label, size_t label_size);

#endif
