// What the game's hand-off gives the launcher for the NES stand-in, before a test adds its own fields.
#pragma once

#include <string.h>

#include "launcher/model/launcher_records.h"

inline LauncherGameInfo standin_game_info() {
  LauncherGameInfo g;
  memset(&g, 0, sizeof g);
  g.title = "Gravenhall";
  g.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  g.media_noun = "ROM";
  g.theme_id = "nes";
  g.players = 1;
  return g;
}
