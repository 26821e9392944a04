/*
 * Changes or records the game's CPU RAM around each frame, as the command-line options ask. The
 * option handlers set up static state; gh_assist_frame_begin then applies the pokes due, and
 * gh_assist_frame_end refills life, writes the log record and advances the frame count, in that
 * order. The guardian assist works apart from this, through a function hook that must be
 * registered before the option can enable it. Power-on restarts the count but keeps options and
 * pokes.
 */
#include "game/gh_assist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cyc_mod_access.h"
#include "host/cyc_output_status.h"
#include "host/mod_function_hooks.h"
#include "util/atomic_file.h"
#include "util/hex_digit.h"

namespace {

constexpr const char* kGuardianHook = "gravenhall.assist.guardian-hit";
constexpr uint16_t kObjectIndex = 0x0038, kGuardianHits = 0x0360, kLife = 0x009E;
constexpr uint8_t kFullLife = 12;
constexpr int kMaxPokes = 64;

struct Poke {
  uint32_t frame;
  uint16_t address;
  uint8_t value;
};

bool s_life = false, s_guardians = false;
FILE* s_ram_log = nullptr;
char s_ram_log_path[4096] = "";
bool s_ram_log_failed = false;
// Frames completed since power-on; a poke is due when its own frame equals this.
uint32_t s_frame = 0;
uint64_t s_guardian_hits = 0;
Poke s_pokes[kMaxPokes];
unsigned s_poke_count = 0;

void print_change(const char* what, uint16_t address, uint8_t before, uint8_t after) {
  std::printf("gh-assist: frame +%u %s $%04X %02X -> %02X\n", s_frame, what, address, before, after);
}

// Cuts a counter above 1 down to 1, so 5 at index 2 ($0362) becomes 1; 0 and 1 stay as they are.
// When the cheat's hook at the same address has run first, the counter is already 1 and nothing is
// counted or printed here.
int guardian_hit(uint16_t) {
  const uint8_t index = cyc_mod_peek(kObjectIndex);
  if (index >= 12) return 0;
  const uint16_t at = uint16_t(kGuardianHits + index);
  const uint8_t hits = cyc_mod_peek(at);
  if (hits > 1) {
    ++s_guardian_hits;
    cyc_mod_poke(at, 1);
    print_change("guardian-hit", at, hits, 1);
  }
  return 0;  // the game's routine runs on, so the next hit finishes the guardian
}

void enable_guardian_hook() {
  if (nes_mod_set_function_hook_enabled(kGuardianHook, 1)) return;
  std::fprintf(stderr, "gh-assist: hook %s is not declared by this program\n", kGuardianHook);
  std::exit(2);
}

// Hexadecimal digits only, the whole text, at most 0xFFFF.
bool hex_value(const char* text, size_t length, unsigned* out) {
  if (length == 0 || length > 4) return false;
  unsigned v = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const int d = util_hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + unsigned(d);
  }
  *out = v;
  return true;
}

// Takes ADDR=VAL or ADDR=VAL@+FRAMES: 07A0=1F@+120 stores 0x1F for $07A0 at frame 120, and without
// a suffix the frame is 0. Nothing is stored until every part has passed, and the 65th poke is
// refused.
bool poke_option(const char* value) {
  if (s_poke_count >= kMaxPokes || !value) return false;
  const char* eq = std::strchr(value, '=');
  if (!eq) return false;
  const char* at = std::strchr(eq + 1, '@');
  const size_t value_length = at ? size_t(at - (eq + 1)) : std::strlen(eq + 1);
  unsigned address, byte;
  if (!hex_value(value, size_t(eq - value), &address) || address > 0x07FF) return false;
  if (!hex_value(eq + 1, value_length, &byte) || byte > 0xFF) return false;
  uint32_t frame = 0;
  if (at) {
    const char* suffix = at;
    const size_t n = std::strlen(suffix);
    // The suffix is '@+' and 1 to 13 digits, so f stays far below the 64-bit limit and the range
    // test after the loop sees the true number.
    if (n > 15 || n < 3 || suffix[1] != '+') return false;
    uint64_t f = 0;
    for (size_t i = 2; i < n; ++i) {
      if (suffix[i] < '0' || suffix[i] > '9') return false;
      f = f * 10 + uint64_t(suffix[i] - '0');
    }
    if (f > 0xFFFFFFFFu) return false;
    frame = uint32_t(f);
  }
  s_pokes[s_poke_count++] = {frame, uint16_t(address), uint8_t(byte)};
  return true;
}

void close_ram_log() {
  if (!s_ram_log) return;
  // fclose writes out what is still buffered, so it can fail too; a failure already reported by
  // gh_assist_frame_end is not reported twice.
  if (std::fclose(s_ram_log) != 0 && !s_ram_log_failed) {
    std::fprintf(stderr, "cannot write %s\n", s_ram_log_path);
    cyc_host_output_failed();
  }
  s_ram_log = nullptr;
}

bool ram_log_option(const char* path) {
  if (!path || !*path || std::strlen(path) >= sizeof s_ram_log_path) return false;
  FILE* f = zeltra_output_open(path, "wb");  // a pipe nobody reads is refused, not waited on
  if (!f) return false;
  // The old log closes only after the new file has opened, so a refused path leaves it running,
  // and before the path is overwritten, as the error message of close_ram_log names it.
  close_ram_log();
  static bool registered = false;
  if (!registered) registered = std::atexit(close_ram_log) == 0;
  s_ram_log = f;
  s_ram_log_failed = false;
  std::snprintf(s_ram_log_path, sizeof s_ram_log_path, "%s", path);
  return true;
}

bool assist_option(const char* value) {
  if (!value) return false;
  char words[128];
  std::snprintf(words, sizeof words, "%s", value);
  // Collected in locals first, so that an unknown word refuses the whole list without switching
  // anything on.
  bool life = false, guardians = false;
  for (char* save = nullptr; char* w = strtok_r(save ? nullptr : words, ",", &save);) {
    if (std::strcmp(w, "life") == 0)
      life = true;
    else if (std::strcmp(w, "guardians") == 0)
      guardians = true;
    else
      return false;
  }
  s_life = s_life || life;
  if (guardians) {
    s_guardians = true;
    enable_guardian_hook();
  }
  return true;
}

}  // namespace

int gh_assist_register() { return nes_mod_register_function_entry_plugin(kGuardianHook, 0x8D22, guardian_hit); }

bool gh_assist_option(const char* name, const char* value) {
  if (!name) return false;
  if (std::strcmp(name, "--gh-poke") == 0) return poke_option(value);
  if (std::strcmp(name, "--gh-ram-log") == 0) return ram_log_option(value);
  if (std::strcmp(name, "--gh-assist") == 0) return assist_option(value);
  return false;
}

void gh_assist_frame_begin() {
  // Pokes run in the order given, so the last one wins when two share a frame and address.
  for (unsigned i = 0; i < s_poke_count; ++i) {
    const Poke& p = s_pokes[i];
    if (p.frame != s_frame) continue;
    const uint8_t before = cyc_mod_peek(p.address);
    if (before == p.value) continue;
    cyc_mod_poke(p.address, p.value);
    print_change("poke", p.address, before, p.value);
  }
}

void gh_assist_frame_end() {
  // Done before the log, so the record shows the refilled life.
  if (s_life && cyc_mod_peek(kLife) != kFullLife) cyc_mod_poke(kLife, kFullLife);
  if (s_ram_log && !s_ram_log_failed) {
    uint8_t ram[2048];
    for (unsigned a = 0; a < sizeof ram; ++a) ram[a] = cyc_mod_peek(uint16_t(a));
    // Flushed per record, so that a full disk shows at the frame it happens.
    if (std::fwrite(ram, 1, sizeof ram, s_ram_log) != sizeof ram || std::fflush(s_ram_log) != 0) {
      s_ram_log_failed = true;
      std::fprintf(stderr, "cannot write %s\n", s_ram_log_path);
      cyc_host_output_failed();
    }
  }
  ++s_frame;
}

void gh_assist_power_on() {
  s_frame = 0;
  s_guardian_hits = 0;
  if (s_guardians) enable_guardian_hook();
  if (s_life || s_guardians || s_poke_count)
    std::printf("gh-assist: life=%d guardians=%d pokes=%u (developer coverage assistance)\n", s_life ? 1 : 0,
                s_guardians ? 1 : 0, s_poke_count);
}

void gh_assist_reset_for_tests() {
  close_ram_log();
  s_life = s_guardians = false;
  s_poke_count = 0;
  s_frame = 0;
  s_guardian_hits = 0;
}
