#include "hardware/pending_cart.h"

#include "hardware/hw_mapper.h"

// No board: no IRQ, no expansion sound, NES filter chain.
__attribute__((weak)) uint8_t hw_cart_irq() { return 0; }
__attribute__((weak)) double hw_cart_audio_level() { return 0.0; }
__attribute__((weak)) bool hw_cart_famicom_only() { return false; }

uint8_t apu_board_cycle_clocked() { return hw_cart.cycle_clocked; }
uint32_t apu_board_mapper() { return hw_cart.mapper; }
