// The cartridge identity check of a game build: the translated program runs only on the exact
// image it was translated from.
#pragma once

#include <cstdint>

struct nes_cart_description;

// FNV-1a 32 over the fifteen little-endian words of the description, with the variant flag and
// timing value of one candidate.
uint32_t cyc_cart_description_digest(const nes_cart_description& d, uint32_t variant, uint32_t timing);

// A game may accept a program ROM other than the translated one; the default answers false.
bool cyc_game_image_accepted(uint32_t prg_hash);

// Returns 0 when the run may go on, else 2 after printing the reason (and showing it in a
// window run). Does nothing without a program name in the game descriptor.
int cyc_identity_check(const nes_cart_description& d, bool pal_asked, bool window);
