/*
 * Each call reads hw_cart afresh, so no copy here can go stale.
 */
#include "hardware/pending_cart.h"

uint8_t apu_board_cycle_clocked() { return hw_cart.cycle_clocked; }
uint32_t apu_board_mapper() { return hw_cart.mapper; }
