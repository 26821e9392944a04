// The save panel's 15-block usage strip of one memory card.
#pragma once

#include <stdint.h>

struct LauncherTheme;

void memcard_block_strip(const LauncherTheme* theme, uint16_t used_mask);
