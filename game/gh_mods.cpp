/*
 * Turns the selected cheats into function hooks and program ROM read overrides, and ties save
 * states to that choice. gh_mods_reset clears the previous choice; an activation callback then has
 * gh_cheats_plan work out a plan from the selection and gh_cheats_apply put it in force. The
 * plan's policy number, a bit pattern for the set of cheats, is kept in s_policy and becomes the
 * save-state section, so it must be in place before a state is written or checked. Prototype
 * restoration is only noted on activation and carried out at power-on.
 */
#include "game/gh_mods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/gh_patch.h"
#include "host/cyc_mod.h"
#include "host/cyc_mod_access.h"
#include "host/cyc_session_links.h"
#include "host/mod_function_hooks.h"
#include "host/mod_savestate.h"

// The order is shared: index 0 to 3 must mean the same hook here, in callbacks and sites, and in
// the on array of gh_cheats_apply.
const char* const gh_cheat_hook_ids[4] = {"gravenhall.cheat.invincible", "gravenhall.cheat.enemies",
                                          "gravenhall.cheat.guardians", "gravenhall.cheat.tobble"};

namespace {

constexpr uint16_t kObjectIndex = 0x0038, kEnemyHits = 0x03A8, kGuardianHits = 0x0360;
constexpr uint16_t kTobbleState = 0x005E, kTobbleTimer = 0x0054;

constexpr const char* kCheatPackage = "gravenhall.cheats.game-genie";
constexpr const char* kRestorePackage = "gravenhall.content.prototype-restoration";
constexpr const char* kSection = "gravenhall.cheats";

uint32_t s_policy = 0;
bool s_restore_requested = false;
bool s_state_registered = false;

// The selection as the mod runtime answers it.
bool runtime_selected(void*, const char* feature) { return nes_mod_feature_selected(kCheatPackage, feature) != 0; }
bool runtime_option(void*, const char* feature, const char* option, char* buffer, size_t size) {
  return nes_mod_option_value(kCheatPackage, feature, option, buffer, size) != 0;
}
int runtime_option_int(void*, const char* feature, const char* option, int fallback) {
  return nes_mod_get_option_int(kCheatPackage, feature, option, fallback);
}

void set_hook(int index, bool on) {
  if (!nes_mod_set_function_hook_enabled(gh_cheat_hook_ids[index], on ? 1 : 0)) gh_mods_fail("Missing cheat hook.");
}

int section_write(uint8_t* buffer, size_t capacity) { return gh_cheats_section_write(buffer, capacity); }
int section_read(const uint8_t* data, size_t length) { return gh_cheats_section_read(data, length); }
int section_validate(const uint8_t* data, size_t length) { return gh_cheats_section_validate(data, length); }

// A missing callback or an unanswered option counts as no match, so callers fall to their default.
bool option_is(const gh_cheat_selection& s, const char* feature, const char* option, const char* value) {
  char buffer[32] = "";
  return s.option && s.option(s.user, feature, option, buffer, sizeof buffer) && std::strcmp(buffer, value) == 0;
}

bool selected(const gh_cheat_selection& s, const char* feature) { return s.selected && s.selected(s.user, feature); }

void add(gh_cheat_plan& p, uint32_t offset, uint8_t compare, uint8_t value) {
  // The override cheats add at most 2 + 1 + 2 + 3 = 8 entries together; one that finds the array
  // full is dropped.
  if (p.override_count < int(sizeof p.overrides / sizeof p.overrides[0]))
    p.overrides[p.override_count++] = {offset, compare, value};
}

// Writes 1 into the object's hit counter when it is not 0 already.
void finish_on_hit(uint16_t table) {
  const uint8_t index = cyc_mod_peek(kObjectIndex);
  // Only indexes 0 to 11 are touched, so index 3 of the guardian table writes $0363 and index 12
  // writes nothing.
  if (index >= 12) return;
  const uint16_t at = uint16_t(table + index);
  if (cyc_mod_peek(at) != 0) cyc_mod_poke(at, 1);
}

}  // namespace

// Only computes; nothing is switched on here. Policy bits: 1, 2, 4 and 8 for the hooks, 16 or 32
// for energy, bits 6 to 8 for round minus 1, 1024 or 2048 for speed, 4096 or 8192 for jump.
// Invincibility with round 5 and speed 2 gives 1 + 256 + 1024 = 1281. A new cheat needs bits of
// its own, or states made with different cheats would pass as equal.
gh_cheat_plan gh_cheats_plan(const gh_cheat_selection& s) {
  gh_cheat_plan p;
  if (selected(s, "invincibility")) {
    p.invincible = true;
    p.policy |= 1;
  }
  if (selected(s, "one-hit")) {
    // Any answer other than these two words, or none, means both targets.
    const bool only_guardians = option_is(s, "one-hit", "targets", "guardians");
    const bool only_enemies = option_is(s, "one-hit", "targets", "enemies");
    p.enemies = !only_guardians;
    p.guardians = !only_enemies;
    if (p.enemies) p.policy |= 2;
    if (p.guardians) p.policy |= 4;
  }
  if (selected(s, "endless-tobble")) {
    p.tobble = true;
    p.policy |= 8;
  }
  if (selected(s, "energy")) {
    const bool super = option_is(s, "energy", "amount", "super");
    // An amount that is neither word adds no override and no policy bit, as if the cheat were off;
    // speed and jump work alike.
    if (super || option_is(s, "energy", "amount", "boosted")) {
      const uint8_t value = super ? 0x2C : 0x18;
      add(p, 0x11532, 0x0C, value);
      add(p, 0x114C6, 0x0C, value);
      p.policy |= super ? 32 : 16;
    }
  }
  if (selected(s, "round")) {
    const int round = s.option_int ? s.option_int(s.user, "round", "number", 1) : 1;
    if (round < 1 || round > 8) {
      p.error = "Invalid starting round.";
      return p;
    }
    // The stored byte counts from 0, so round 5 writes 4; round 1 needs no override and leaves the
    // policy as without the cheat.
    if (round > 1) {
      add(p, 0x1154A, 0x00, uint8_t(round - 1));
      p.policy |= uint32_t(round - 1) << 6;
    }
  }
  if (selected(s, "speed")) {
    const bool four = option_is(s, "speed", "amount", "4");
    if (four || option_is(s, "speed", "amount", "2")) {
      // As signed bytes the pair goes from -1 and 1 to -4 and 4, or to -2 and 2, so the two stay
      // opposite.
      add(p, 0x102CE, 0xFF, four ? 0xFC : 0xFE);
      add(p, 0x102B8, 0x01, four ? 0x04 : 0x02);
      p.policy |= four ? 2048 : 1024;
    }
  }
  if (selected(s, "jump")) {
    const bool extra = option_is(s, "jump", "height", "extra");
    if (extra || option_is(s, "jump", "height", "high")) {
      add(p, 0x10555, 0x04, extra ? 0x20 : 0x10);
      add(p, 0x10556, 0x04, 0x10);
      add(p, 0x10557, 0x04, 0x08);
      p.policy |= extra ? 8192 : 4096;
    }
  }
  return p;
}

int gh_cheats_register_hooks() {
  const nes_mod_function_hook_fn callbacks[4] = {gh_cheat_invincible, gh_cheat_enemy_hit, gh_cheat_guardian_hit,
                                                 gh_cheat_tobble_timer};
  const uint16_t sites[4] = {0x879A, 0x8502, 0x8D22, 0x804A};
  int ok = 1;
  for (int i = 0; i < 4; ++i) {
    if (!nes_mod_register_function_entry_plugin(gh_cheat_hook_ids[i], sites[i], callbacks[i])) ok = 0;
  }
  return ok;
}

// Returns 1, where the other three callbacks return 0 to let the game's routine run on.
int gh_cheat_invincible(uint16_t) { return 1; }

int gh_cheat_enemy_hit(uint16_t) {
  finish_on_hit(kEnemyHits);
  return 0;
}

int gh_cheat_guardian_hit(uint16_t) {
  finish_on_hit(kGuardianHits);
  return 0;
}

int gh_cheat_tobble_timer(uint16_t) {
  if (cyc_mod_peek(kTobbleState) & 0x80) cyc_mod_poke(kTobbleTimer, 0);
  return 0;
}

void gh_cheats_set_policy(uint32_t policy) { s_policy = policy; }
uint32_t gh_cheats_policy() { return s_policy; }

int gh_cheats_section_write(uint8_t* buffer, size_t capacity) {
  if (s_policy == 0) return 0;
  if (!buffer || capacity < 4) return -1;
  for (int i = 0; i < 4; ++i) buffer[i] = uint8_t(s_policy >> (8 * i));
  return 4;
}

// A run without cheats accepts only an empty section, which is what gh_cheats_section_write leaves
// then; with cheats the four bytes, lowest first, must equal the policy, so 1281 is 01 05 00 00.
int gh_cheats_section_validate(const uint8_t* data, size_t length) {
  if (s_policy == 0) return length == 0;
  if (length != 4 || !data) return 0;
  const uint32_t saved = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  return saved == s_policy;
}

// Loading only checks; a state never switches cheats on or off.
int gh_cheats_section_read(const uint8_t* data, size_t length) { return gh_cheats_section_validate(data, length); }

void gh_mods_fail(const char* message) {
  std::fprintf(stderr, "[Gravenhall mods] %s\n", message);
  std::fflush(stderr);
  std::exit(1);
}

// The save-state registration stays, since register_policy_section does its work once.
void gh_mods_reset() {
  s_policy = 0;
  s_restore_requested = false;
  for (int i = 0; i < 4; ++i) set_hook(i, false);
  cyc_mod_clear_rom_read_overrides();
}

// The policy section takes part in every state of this game once the machine is on, cheats or none:
// a state made with cheats refuses to load into a run without them, and the other way round.
static void register_policy_section() {
  if (s_state_registered) return;
  if (!nes_mod_register_savestate_hook(kSection, section_write, section_read) ||
      !nes_mod_register_savestate_validator(kSection, section_validate))
    gh_mods_fail("Cannot register cheat save-state policy.");
  s_state_registered = true;
}

void gh_cheats_apply(const gh_cheat_plan& p) {
  if (p.error) gh_mods_fail(p.error);
  const bool on[4] = {p.invincible, p.enemies, p.guardians, p.tobble};
  // All four are set, so a cheat no longer selected goes off.
  for (int i = 0; i < 4; ++i) set_hook(i, on[i]);
  for (int i = 0; i < p.override_count; ++i) {
    const gh_cheat_override& o = p.overrides[i];
    if (!cyc_mod_set_prg_read_override(o.prg_offset, o.compare, o.value))
      gh_mods_fail("Cheat does not match this cartridge.");
  }
  s_policy = p.policy;
  if (!s_policy) return;
  register_policy_section();
  nes_mod_set_local_only("Gravenhall cheats", 1);
}

// Registered for all seven cheat ids, so it may run several times; each run plans the whole
// selection, not one cheat.
void gh_mods_activate_cheats() {
  gh_cheats_apply(gh_cheats_plan({nullptr, runtime_selected, runtime_option, runtime_option_int}));
}

void gh_mods_activate_restoration() {
  s_restore_requested = true;
  nes_mod_set_local_only("Prototype Restoration", 1);
}

bool gh_mods_restoration_requested() { return s_restore_requested; }

void gh_mods_power_on() {
  register_policy_section();
  if (s_restore_requested) {
    uint32_t unpatched = 0, restored = 0;
    const bool known = gh_restoration_crcs(&unpatched, &restored);
    if (const char* failure = gh_restoration_power_on(unpatched, restored, known)) gh_mods_fail(failure);
  }
  // Happens at every power-on, restoration requested or not.
  nes_mod_lock_feature(kRestorePackage, "restoration");
}

void gh_mods_register() {
  static const char* const kCheatIds[] = {
      "gravenhall.cheats.invincibility", "gravenhall.cheats.one-hit", "gravenhall.cheats.endless-tobble",
      "gravenhall.cheats.energy",        "gravenhall.cheats.round",   "gravenhall.cheats.speed",
      "gravenhall.cheats.jump"};
  nes_mod_register_reset_callback(gh_mods_reset);
  for (const char* id : kCheatIds) nes_mod_register_activation_plugin(id, gh_mods_activate_cheats);
  nes_mod_register_activation_plugin("gravenhall.prototype-restoration", gh_mods_activate_restoration);
  gh_cheats_register_hooks();
}
