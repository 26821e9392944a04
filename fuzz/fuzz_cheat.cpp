// The cheat parser on arbitrary text: a parse either fails with a message or gives a command
// inside the RAM ranges, which then applies without fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_cheat.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint8_t> image(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  if (cyc_load_ines(image.data(), image.size()) == 1) cyc_power_on(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cyc_cheat c;
  char error[96];
  if (!cyc_cheat_parse(text.c_str(), &c, error, sizeof error)) {
    if (!error[0]) __builtin_trap();
    return 0;
  }
  if (c.kind < 0 || c.kind > 5 || c.first > c.last) __builtin_trap();
  if (c.kind < 4 && c.last > 0x1FFF && (c.first < 0x6000 || c.last > 0xDFFF)) __builtin_trap();
  if (c.has_if && (c.op < 0 || c.op > 7)) __builtin_trap();
  cyc_cheat_apply_now(c);
  cyc_cheat_frame(0);
  char described[512];
  cyc_cheat_describe(described, sizeof described);
  if (std::strlen(described) >= sizeof described) __builtin_trap();
  if (cyc_cheat_hold_count() > 16) cyc_cheat_reset();
  return 0;
}
