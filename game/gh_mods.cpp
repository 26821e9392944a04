#include "game/gh_mods.h"

#include <cstring>

#include "host/cyc_mod_access.h"
#include "host/mod_function_hooks.h"

const char* const gh_cheat_hook_ids[4] = {"gravenhall.cheat.invincible", "gravenhall.cheat.enemies",
                                          "gravenhall.cheat.guardians", "gravenhall.cheat.tobble"};

namespace {

constexpr uint16_t kObjectIndex = 0x0038, kEnemyHits = 0x03A8, kGuardianHits = 0x0360;
constexpr uint16_t kTobbleState = 0x005E, kTobbleTimer = 0x0054;

uint32_t s_policy = 0;

bool option_is(const gh_cheat_selection& s, const char* feature, const char* option, const char* value) {
  char buffer[32] = "";
  return s.option && s.option(s.user, feature, option, buffer, sizeof buffer) && std::strcmp(buffer, value) == 0;
}

bool selected(const gh_cheat_selection& s, const char* feature) { return s.selected && s.selected(s.user, feature); }

void add(gh_cheat_plan& p, uint32_t offset, uint8_t compare, uint8_t value) {
  if (p.override_count < int(sizeof p.overrides / sizeof p.overrides[0]))
    p.overrides[p.override_count++] = {offset, compare, value};
}

// Writes 1 into the object's hit counter when it is not 0 already.
void finish_on_hit(uint16_t table) {
  const uint8_t index = cyc_mod_peek(kObjectIndex);
  if (index >= 12) return;
  const uint16_t at = uint16_t(table + index);
  if (cyc_mod_peek(at) != 0) cyc_mod_poke(at, 1);
}

}  // namespace

gh_cheat_plan gh_cheats_plan(const gh_cheat_selection& s) {
  gh_cheat_plan p;
  if (selected(s, "invincibility")) {
    p.invincible = true;
    p.policy |= 1;
  }
  if (selected(s, "one-hit")) {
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
    if (round > 1) {
      add(p, 0x1154A, 0x00, uint8_t(round - 1));
      p.policy |= uint32_t(round - 1) << 6;
    }
  }
  if (selected(s, "speed")) {
    const bool four = option_is(s, "speed", "amount", "4");
    if (four || option_is(s, "speed", "amount", "2")) {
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

int gh_cheats_section_validate(const uint8_t* data, size_t length) {
  if (s_policy == 0) return length == 0;
  if (length != 4 || !data) return 0;
  const uint32_t saved = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  return saved == s_policy;
}

int gh_cheats_section_read(const uint8_t* data, size_t length) { return gh_cheats_section_validate(data, length); }
