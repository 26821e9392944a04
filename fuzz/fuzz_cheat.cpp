// The cheat parser and the hold list on arbitrary text: a parse either fails with a message or
// gives a command inside the RAM ranges, which then applies without fault. The first byte can fill
// the hold list close to or up to its 256 records first, so that splits and additions meet a full
// list; the rest is one command per line (in text, or in binary past the parser), applied in turn.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  // The full-list refusals would flood the log: the C stream goes to /dev/null, while descriptor 2,
  // where the sanitizers and libFuzzer report, stays as it is.
  if (FILE* null = std::fopen("/dev/null", "w")) stderr = null;
  return 0;
}

namespace {

void check_list() {
  if (cyc_cheat_hold_count() < 0 || cyc_cheat_hold_count() > cyc_cheat_hold_capacity) __builtin_trap();
  char described[512];
  cyc_cheat_describe(described, sizeof described);
  if (std::strlen(described) >= sizeof described) __builtin_trap();
}

// A line starting with a byte below 6 is a command in binary, past the parser: kind, first address
// (two bytes, kept in console RAM), range length, value.
bool run_binary(const std::string& text) {
  if (text.size() < 5 || static_cast<uint8_t>(text[0]) >= 6) return false;
  cyc_cheat c{};
  c.kind = text[0];
  c.first = uint16_t((static_cast<uint8_t>(text[1]) << 8 | static_cast<uint8_t>(text[2])) & 0x1FFF);
  const unsigned last = c.first + static_cast<uint8_t>(text[3]);
  c.last = uint16_t(last > 0x1FFF ? 0x1FFF : last);
  c.value = static_cast<uint8_t>(text[4]);
  if (c.kind == 5) {
    c.first = 0;
    c.last = 0xFFFF;
  }
  cyc_cheat_apply_now(c);
  check_list();
  return true;
}

void run_command(const std::string& text) {
  if (run_binary(text)) return;
  cyc_cheat c;
  char error[96];
  if (!cyc_cheat_parse(text.c_str(), &c, error, sizeof error)) {
    if (!error[0]) __builtin_trap();
    return;
  }
  if (c.kind < 0 || c.kind > 5 || c.first > c.last) __builtin_trap();
  if (c.kind < 4 && c.last > 0x1FFF && (c.first < 0x6000 || c.last > 0xDFFF)) __builtin_trap();
  if (c.has_if && (c.op < 0 || c.op > 7)) __builtin_trap();
  cyc_cheat_apply_now(c);
  check_list();
  cyc_cheat_frame(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cyc_cheat_reset();
  if (size == 0) return 0;
  // Holds of 16 bytes each from $0000, then single bytes from $1000: 0 to 127 records, or (with
  // bit 7 set) a list within 8 of full, where every split meets the bound.
  const int fill = data[0] & 0x80 ? 256 - (data[0] & 7) : data[0];
  for (int i = 0; i < fill; ++i) {
    cyc_cheat h{};
    h.kind = 1 + i % 3;
    h.first = uint16_t(i < 128 ? i * 16 : 0x1000 + (i - 128) * 2);
    h.last = uint16_t(i < 128 ? h.first + 15 : h.first);
    h.value = uint8_t(i);
    cyc_cheat_apply_now(h);
  }
  check_list();
  const char* p = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = nl ? nl : end;
    run_command(std::string(p, stop));
    p = nl ? nl + 1 : end;
  }
  check_list();
  return 0;
}
