// Board entry points of the expansion sound that the sound unit and the output path call
// (defined with the expansion sound, hardware/exp_audio.cpp).
#pragma once

#include <cstdint>

#include "hardware/hw_mapper.h"

double hw_cart_audio_level();
bool hw_cart_famicom_only();

// The sound unit's view of two board-record fields: the cycle-clocked flag and the mapper.
uint8_t apu_board_cycle_clocked();
uint32_t apu_board_mapper();
