// The input-script and light-gun readers on arbitrary file contents: each reads its file, keeps
// what it understood or refuses with a message, and the steps it keeps apply without fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/cyc_cheat.h"
#include "host/cyc_disk_events.h"
#include "host/cyc_input.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"

namespace {
int g_fd = -1;
char g_path[64];
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint8_t> image(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) image[i] = header[i];
  if (cyc_load_ines(image.data(), image.size()) != 1) return 0;
  cyc_power_on(0);
  cyc_zapper_attach(1);
  g_fd = memfd_create("script", 0);
  std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_fd < 0 || ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != ssize_t(size)) return 0;
  if (load_input(g_path)) {
    uint8_t seats[4], pads[4];
    uint32_t words[4];
    for (long f = 0; f < 4; ++f) cyc_host_input_apply(f * 1000, seats, words, pads);
    cyc_cheat_frame(1L << 30);
  }
  cyc_host_input_clear();
  cyc_cheat_reset();
  cyc_disk_events_clear();
  if (cyc_host_zapper_load(g_path)) cyc_host_zapper_tick(1L << 30);
  cyc_host_zapper_clear();
  return 0;
}
