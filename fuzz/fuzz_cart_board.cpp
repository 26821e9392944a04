// Drives a built board with arbitrary register traffic, PPU addresses and clocks; no access may
// leave the image, the PRG RAM or the CHR buffer, and every page must stay inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/board_common.h"
#include "hardware/hw_mapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes 0 to 3 choose the board and its memory, and each following group of four is one
  // operation. Inputs of 6 or 7 bytes therefore only power the board on and check its pages.
  if (size < 6) return 0;
  std::vector<int> built;
  for (const hw_cart_board_row& r : MAPPERS)
    if (r.built) built.push_back(r.mapper);
  static const uint32_t prg_kib[] = {16, 32, 128, 512};
  static const uint32_t chr_kib[] = {0, 8, 64, 256};
  static const uint32_t ram[] = {0, 0x2000, 0x8000, 0x20000};
  const int mapper = built[data[0] % built.size()];
  std::vector<uint8_t> prg(prg_kib[data[1] & 3] * 1024, 0x5A);
  const uint32_t chr_rom = chr_kib[(data[1] >> 2) & 3] * 1024;
  // A board without CHR ROM gets 8 KiB of RAM, so the buffer is not empty. With data[1] = 0x14
  // there are 16 KiB of PRG, 8 KiB of CHR ROM and 8 KiB of RAM.
  const uint32_t chr_ram = (data[1] & 0x10) || chr_rom == 0 ? 0x2000 : 0;
  std::vector<uint8_t> chr(chr_rom + chr_ram, 0xA5);

  hw_cart_attach(prg.data(), static_cast<uint32_t>(prg.size()), chr.data(), static_cast<uint32_t>(chr.size()), chr_rom,
                 chr_ram);
  hw_cart.header.ram_sizes_given = data[2] & 1;
  hw_cart.header.prg_ram_size = ram[(data[2] >> 1) & 3];
  hw_cart.header.submapper = data[3] & 15;
  hw_cart.header.mapper = hw_cart.mapper = static_cast<uint16_t>(mapper);
  cart::cpu_cycles() = 100;
  hw_cart_power_on();

  for (size_t i = 4; i + 4 <= size; i += 4) {
    const uint16_t a = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    const uint8_t v = data[i + 2];
    const uint8_t op = data[i + 3];
    // The low two bits of op advance the clock by 1 to 4 cycles, and the next three pick the
    // operation.
    cart::cpu_cycles() += 1 + (op & 3);
    uint8_t out = 0;
    switch ((op >> 2) & 7) {
      case 0:
        // Low addresses are folded upward, so 0x0012 becomes 0x8012.
        hw_cart_cpu_write(a < 0x4020 ? static_cast<uint16_t>(a | 0x8000) : a, v);
        break;
      case 1:
        // The remainder keeps reads within 0x4020 to 0x7FFF.
        hw_cart_cpu_read(static_cast<uint16_t>(0x4020 + a % 0x3FE0), &out);
        break;
      case 2:
        hw_cart_picture_addr(a & 0x3FFF, cart::cpu_cycles());
        break;
      case 3:
        hw_cart_chr_read(a & 0x1FFF);
        hw_cart_ppu_rd(v & 1);
        break;
      case 4:
        hw_cart_nt_read(static_cast<uint16_t>(0x2000 | (a & 0xFFF)), v & 1, &out);
        break;
      case 5:
        hw_cart_nt_write(static_cast<uint16_t>(0x2000 | (a & 0xFFF)), v);
        break;
      case 6:
        hw_cart_cpu_clock();
        hw_cart_cpu_read_snoop(a, v);
        break;
      default:
        hw_cart_ppu_addr_watched(a & 0x3FFF);
        break;
    }
  }
  for (int p = 0; p < 8; ++p) {
    const int32_t e = hw_cart.prg_off[p];
    if (e & HW_PRG_OPEN_BUS) continue;
    // A negative entry is measured against PRG RAM by its low 17 bits; any other must leave room
    // for a whole 4 KiB page, so 0x3000 is the last start in a 16 KiB image.
    if (e < 0 ? (static_cast<uint32_t>(e) & 0x1FFFFu) >= hw_cart.prg_ram_size
              : static_cast<uint32_t>(e) + 0x1000 > hw_cart.prg_len)
      __builtin_trap();
    if (hw_cart.chr_off[p] + 0x400 > hw_cart.chr_len) __builtin_trap();
  }
  // The global cartridge outlives the vectors, so its pointers are cleared before their memory
  // goes.
  hw_cart.prg_rom = nullptr;
  hw_cart.chr_mem = nullptr;
  return 0;
}
