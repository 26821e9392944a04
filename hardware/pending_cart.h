// Board entry points the sound unit and the output path call, until the board
// framework lands; its definitions replace the weak placeholders.
#pragma once

#include <cstdint>

uint8_t hw_cart_irq();
double hw_cart_audio_level();
bool hw_cart_famicom_only();

// The sound unit's view of two board-record fields: the cycle-clocked flag and
// the mapper number (0 until the board record is present).
uint8_t apu_board_cycle_clocked();
uint32_t apu_board_mapper();
