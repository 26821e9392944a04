// The save-state loader against damaged real states: the first run makes a state of a small MMC1
// cartridge (CHR RAM, PRG RAM, the host section, a mod section and the background capture), and every input either is a
// state of its own (it begins with "CYCSTATE") or a list of edits to that real state. A refusal
// must leave the machine untouched; an accepted state must leave it runnable, and its next frame
// ends within a fixed number of CPU cycles (a watchdog traps a frame that runs past them).
#include <signal.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/cyc_input.h"
#include "host/cyc_mod.h"
#include "host/cyc_state.h"
#include "host/mod_savestate.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

namespace {

std::vector<uint8_t> g_state;

// The longest frame: PAL's 312 lines and 262 extra ones at 3.2 dots a cycle are 61,200 cycles,
// and a state may start just after a frame's end.
constexpr uint64_t kFrameCycleBound = 2 * 61200 + 1000;
// Set while a frame after an accepted load runs: the cycle count it started at.
volatile sig_atomic_t g_watching = 0;
volatile uint64_t g_frame_start = 0;

void watchdog(int) {
  if (g_watching && hw.cycles - g_frame_start > kFrameCycleBound) __builtin_trap();
}

void start_watchdog() {
  struct sigaction sa {};
  sa.sa_handler = watchdog;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGPROF, &sa, nullptr);
  const itimerval every{{0, 20000}, {0, 20000}};
  setitimer(ITIMER_PROF, &every, nullptr);
}

// One frame after an accepted load, bounded in CPU cycles.
void run_bounded_frame() {
  g_frame_start = hw.cycles;
  g_watching = 1;
  cyc_run_frame();
  g_watching = 0;
  if (hw.cycles - g_frame_start > kFrameCycleBound) __builtin_trap();
}

int section_save(uint8_t* buffer, size_t) {
  std::memcpy(buffer, "payload", 7);
  return 7;
}
int section_load(const uint8_t*, size_t) { return 1; }
int section_validate(const uint8_t* data, size_t length) { return !data || (length == 7 && data[0] == 'p'); }

void power() {
  // MMC1, 32 KiB PRG, CHR RAM, 8 KiB PRG RAM; the program stores a counter in both RAMs.
  std::vector<uint8_t> image(16 + 32768, 0xEA);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 0, 0x12, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  const uint8_t program[] = {0xE6, 0x10, 0xA5, 0x10, 0x8D, 0x00, 0x60, 0x4C, 0x00, 0x80};
  std::memcpy(prg, program, sizeof program);
  const uint8_t vectors[6] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
  std::memcpy(prg + 0x7FFA, vectors, 6);
  if (cyc_load_ines(image.data(), image.size()) != 1) std::abort();
  cyc_power_on(0);
  cyc_run_power_on();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  power();
  cyc_host_state_register();
  nes_mod_register_savestate_hook("fuzz.section", section_save, section_load);
  nes_mod_register_savestate_validator("fuzz.section", section_validate);
  // With the background captured the state also carries the "cyc.background" section.
  cyc_render_capture_background(true);
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  uint8_t* data = nullptr;
  size_t n = 0;
  if (!cyc_state_save(&data, &n, nullptr, 0)) std::abort();
  g_state.assign(data, data + n);
  std::free(data);
  start_watchdog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> blob;
  if (size >= 8 && std::memcmp(data, "CYCSTATE", 8) == 0) {
    blob.assign(data, data + size);
  } else {
    // Edits: u8 kind, u24 offset, u8 byte. Kind 0 writes the byte, 1 cuts the state there,
    // 2 inserts the byte there.
    blob = g_state;
    for (size_t i = 0; i + 5 <= size; i += 5) {
      const size_t at =
          (size_t(data[i + 1]) | size_t(data[i + 2]) << 8 | size_t(data[i + 3]) << 16) % (blob.size() + 1);
      switch (data[i] % 3) {
        case 0:
          if (at < blob.size()) blob[at] = data[i + 4];
          break;
        case 1:
          blob.resize(at);
          break;
        default:
          blob.insert(blob.begin() + long(at), data[i + 4]);
          break;
      }
    }
  }
  const uint64_t mem = cyc_mem_state_hash(), hw = cyc_hw_state_hash();
  char message[256];
  if (!cyc_state_load(blob.data(), blob.size(), message, sizeof message)) {
    if (cyc_mem_state_hash() != mem || cyc_hw_state_hash() != hw) __builtin_trap();
    return 0;
  }
  run_bounded_frame();
  // Back to the real state for the next input.
  if (!cyc_state_load(g_state.data(), g_state.size(), nullptr, 0)) __builtin_trap();
  return 0;
}
