// What the game's hand-off gives the launcher for the NES stand-in, before a test adds its own fields.
#pragma once

#include <stdio.h>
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

// Disc profiles in tests: a verifier that identifies any disc as one known serial, and PS2 image patterns.
inline int32_t identify_as_slus(const char*, LauncherDiscVerifyResult* result) {
  snprintf(result->serial, sizeof result->serial, "SLUS-01234");
  snprintf(result->region, sizeof result->region, "NTSC-U");
  result->verified = 1;
  result->state = 1;
  return 1;
}

inline const char* const kPs2Patterns[] = {"*.iso", "*.bin"};
