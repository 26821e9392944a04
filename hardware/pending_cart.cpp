#include "hardware/pending_cart.h"

// No expansion sound: nothing mixed in, NES filter chain.
__attribute__((weak)) double hw_cart_audio_level() { return 0.0; }
__attribute__((weak)) bool hw_cart_famicom_only() { return false; }

uint8_t apu_board_cycle_clocked() { return hw_cart.cycle_clocked; }
uint32_t apu_board_mapper() { return hw_cart.mapper; }
