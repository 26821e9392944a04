// Feeds arbitrary bytes to the cartridge normaliser and the loader; both must refuse or accept
// without reading or writing outside the input and the buffers they allocate.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hardware/hw_mapper.h"
#include "machine/cyc_load.h"
#include "machine/nes_cart_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nes_cart_description d;
  const bool parsed = nes_cart_image(data, size, &d);
  if (parsed && (d.data_offset + d.prg_rom + d.chr_rom > size || d.prg_rom < 4096)) __builtin_trap();

  // A table with one row keyed on this input exercises the lookup and repair paths.
  nes_known_dump row;
  std::memset(&row, 0, sizeof row);
  if (size > 16) {
    row.crc32 = nes_crc32(data + 16, size - 16);
    row.mapper = row.header_mapper = static_cast<uint16_t>((data[7] & 0xF0) | (data[6] >> 4));
    row.prg_rom = (size > 4 ? data[4] : 0) * 16384u;
    row.chr_rom = static_cast<uint32_t>(size - 16 > row.prg_rom ? size - 16 - row.prg_rom : 0);
    row.ram_given = size > 9 ? data[9] & 1 : 0;
    row.prg_ram = 0x2000;
    row.prg_nvram = 0x2000;
    row.mirroring = size > 10 ? data[10] % 3 : 0;
  }
  nes_known_dump_table table{};
  table.rows = &row;
  table.count = 1;
  nes_cart_image_with(data, size, &d, table);

  if (cyc_load_ines_with(data, size, table)) {
    // Touch the whole of both buffers so a short allocation shows up.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < hw_cart.prg_len; ++i) sum += hw_cart.prg_rom[i];
    for (uint32_t i = 0; i < hw_cart.chr_len; ++i) sum += hw_cart.chr_mem[i];
    uint64_t len = 0;
    const uint8_t* ref = hw_prg_guard_reference(&len);
    if (!ref || len != hw_cart.prg_len) __builtin_trap();
    (void)sum;
  }
  return 0;
}
