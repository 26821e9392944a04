// Developer assists of the game: scripted RAM writes before chosen frames, a log of CPU RAM after
// every frame, a full life bar and guardians that fall to the next hit.
#pragma once

#include <cstdint>

// Registers the guardian-hit hook (disabled); 1 when taken.
int gh_assist_register();
bool gh_assist_option(const char* name, const char* value);
void gh_assist_frame_begin();
void gh_assist_frame_end();
void gh_assist_power_on();

// Tests only: back to no assists, no pokes and no log.
void gh_assist_reset_for_tests();
