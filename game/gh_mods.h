// The game's mod features: what a selection of "gravenhall.cheats.game-genie" turns on (hooks,
// ROM read overrides, policy bits), the hooks' effects on game RAM, the policy save-state section,
// and the content patch's activation and power-on step.
#pragma once

#include <cstddef>
#include <cstdint>

// The mod runtime's view of the selection, behind a table so that the planner can be driven by any.
struct gh_cheat_selection {
  void* user;
  bool (*selected)(void* user, const char* feature);
  // The option's text (whole) into the buffer; false when the option has no value.
  bool (*option)(void* user, const char* feature, const char* option, char* buffer, size_t size);
  int (*option_int)(void* user, const char* feature, const char* option, int fallback);
};

struct gh_cheat_override {
  uint32_t prg_offset;
  uint8_t compare, value;
};

struct gh_cheat_plan {
  uint32_t policy = 0;
  bool invincible = false, enemies = false, guardians = false, tobble = false;  // hooks on
  gh_cheat_override overrides[8] = {};
  int override_count = 0;
  const char* error = nullptr;  // the message the program ends with, or null
};

gh_cheat_plan gh_cheats_plan(const gh_cheat_selection& selection);

// Hook ids in the order invincible, enemies, guardians, Tobble.
extern const char* const gh_cheat_hook_ids[4];
// Registers the four hooks, disabled; 1 when all were taken.
int gh_cheats_register_hooks();

// Hook callbacks (answer 1 to skip the game's routine).
int gh_cheat_invincible(uint16_t site);
int gh_cheat_enemy_hit(uint16_t site);
int gh_cheat_guardian_hit(uint16_t site);
int gh_cheat_tobble_timer(uint16_t site);

// The section "gravenhall.cheats": the active policy, so a state made with other cheats is refused.
void gh_cheats_set_policy(uint32_t policy);
uint32_t gh_cheats_policy();
int gh_cheats_section_write(uint8_t* buffer, size_t capacity);
int gh_cheats_section_validate(const uint8_t* data, size_t length);
int gh_cheats_section_read(const uint8_t* data, size_t length);

// Registers the reset callback, the activation plugins and the four hooks, in that order.
void gh_mods_register();

// Run by the mod runtime: the reset before every activation, the activation of any cheat id and
// of the content patch.
void gh_mods_reset();
void gh_mods_activate_cheats();
void gh_mods_activate_restoration();
bool gh_mods_restoration_requested();

// Turns a plan into hooks, ROM read overrides, policy and the policy section; ends the program
// when the plan or the cartridge refuses.
void gh_cheats_apply(const gh_cheat_plan& plan);

// From the extension table's power-on: applies the content patch when it is selected, then locks it.
void gh_mods_power_on();

// "[Gravenhall mods] <message>" on the error stream, then exit status 1.
[[noreturn]] void gh_mods_fail(const char* message);
