// Cheats: one-line commands that write console RAM once (POKE) or keep a byte or range at a
// value, at most a value or at least a value every frame (HOLD, HOLD_MAX, HOLD_MIN), optionally
// only while a test on another byte holds (IF); UNHOLD removes holds.
#pragma once

#include <cstddef>
#include <cstdint>

struct cyc_cheat {
  int32_t kind;  // 0 poke, 1 hold, 2 hold_max, 3 hold_min, 4 unhold, 5 unhold all
  uint16_t first, last;
  uint8_t value;
  uint8_t has_if;
  uint8_t reserved[2];
  int32_t op;  // 0 == 1 != 2 < 3 <= 4 > 5 >= 6 & 7 !&
  uint16_t if_address;
  uint8_t if_value;
  uint8_t reserved2;
};

constexpr int cyc_cheat_hold_capacity = 256;

bool cyc_cheat_parse(const char* text, cyc_cheat* out, char* error, size_t error_size);
bool cyc_cheat_schedule(int32_t frame, const cyc_cheat& cheat);
bool cyc_cheat_apply_now(const cyc_cheat& cheat);
void cyc_cheat_frame(long frame);
size_t cyc_cheat_seek(long frame);
int cyc_cheat_hold_count();
void cyc_cheat_describe(char* buffer, size_t size);
void cyc_cheat_reset();

// Called after every successful cheat write; null when nobody listens.
extern void (*cyc_cheat_change_hook)(uint16_t address, uint8_t value);
