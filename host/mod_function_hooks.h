// Function-entry plugins: native callbacks at routine entries of the game's program, held by
// id and CPU address (the query side is declared in machine/cyc_services.h).
#pragma once

#include <cstdint>

#include "machine/cyc_services.h"

constexpr int nes_mod_function_hook_capacity = 128;

// 1 when registered (or already registered with the same address and callback), else 0.
// The id is kept by reference and must outlive the program's use of the registry.
int nes_mod_register_function_entry_plugin(const char* id, uint16_t address, nes_mod_function_hook_fn callback);
int nes_mod_set_function_hook_enabled(const char* id, int enabled);
void nes_mod_disable_all_function_hooks();
int nes_mod_function_hook_enabled(const char* id);
// Calls the enabled plugins at the address in registration order; 1 when one handled it.
int nes_mod_function_entry(uint16_t address);
uint64_t nes_mod_function_hook_hits();
