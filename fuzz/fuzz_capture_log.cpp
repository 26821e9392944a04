// The capture-log merge reader takes any file a user names.
#include <cstddef>
#include <cstdint>

#include "run/cyc_ramview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cyc_ramview_capture_start();
  cyc_ramview_capture_merge(reinterpret_cast<const char*>(data), size);
  return 0;
}
