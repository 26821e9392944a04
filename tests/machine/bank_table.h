// Rows of a board's banking table: register writes, then the PRG and CHR pages and the
// mirroring they must leave visible; and the page runs that spell larger banks.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/machine/cart_fixture.h"

namespace bank_table {

struct Write {
  uint16_t address;
  uint8_t value;
};
struct Case {
  const char* what;
  cart_test::Board board;
  std::vector<Write> writes;
  std::vector<int> prg;  // 4 KiB page numbers at $8000..$F000
  std::vector<int> chr;  // 1 KiB page numbers at $0000..$1C00
  int mirroring;         // -1: not checked
};

// 16 and 32 KiB PRG banks as 4 KiB pages; 4 and 8 KiB CHR banks as 1 KiB pages.
inline std::vector<int> prg16(int lo, int hi) {
  return {lo * 4, lo * 4 + 1, lo * 4 + 2, lo * 4 + 3, hi * 4, hi * 4 + 1, hi * 4 + 2, hi * 4 + 3};
}
inline std::vector<int> prg32(int b) { return prg16(b * 2, b * 2 + 1); }
inline std::vector<int> chr4(int lo, int hi) { return prg16(lo, hi); }
inline std::vector<int> chr8(int b) { return chr4(b * 2, b * 2 + 1); }

}  // namespace bank_table
