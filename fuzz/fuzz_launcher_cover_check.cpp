// The cover picture check: any bytes as a downloaded file (PNG header or a JPEG marker walk).
#include <stddef.h>
#include <stdint.h>

#include "launcher/shell/launcher_cover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t w = 0, h = 0;
  launcher_cover_check_bytes(data, size, &w, &h);
  return 0;
}
