// The "--virtual-pad" script reader: any bytes give steps or a refusal, never a fault; a
// refusal leaves no steps and a success gives one step per numbered line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "window/cyc_window_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cyc_vpad_step* steps = nullptr;
  int32_t count = -1;
  std::string error;
  const bool ok = cyc_vpad_read(reinterpret_cast<const char*>(data), size, "pad", &error, &steps, &count);
  if (!ok && steps) __builtin_trap();
  if (ok && (count < 0 || (count > 0) != (steps != nullptr))) __builtin_trap();
  for (int32_t i = 0; ok && i < count; ++i)
    if (steps[i].buttons >> 21) __builtin_trap();
  std::free(steps);
  return 0;
}
