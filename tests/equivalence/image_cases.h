// The images the equivalence suites run: a test cartridge, an absolute path, a seeded random
// MMC1 image or a fixture cartridge.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/equivalence/board_fixture.h"
#include "tests/harness/run_compare.h"

struct image_case {
  const char* name;
  const char* path;  // under the test-cartridge folder, or absolute; null = a random MMC1 image
  uint32_t seed;
  int frames;
  bool board = false;  // a fixture cartridge: board_fixture::image(seed)
};

inline void PrintTo(const image_case& c, std::ostream* os) { *os << c.name; }

inline std::vector<uint8_t> image_of(const image_case& c) {
  if (c.board) return board_fixture::image(c.seed);
  if (c.path == nullptr) return run_compare::random_mmc1_image(c.seed);
  if (c.path[0] == '/') return run_compare::read_image(c.path, false);
  return run_compare::read_image(std::string(CYC_TESTROMS) + "/" + c.path, true);
}

// One case for each fixture board (named "board_" and the board's name), run for `frames` frames.
inline std::vector<image_case> board_cases(int frames) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const board_fixture::board& b : board_fixture::boards()) n.push_back(std::string("board_") + b.name);
    return n;
  }();
  std::vector<image_case> out;
  for (uint32_t i = 0; i < names.size(); ++i) out.push_back({names[i].c_str(), nullptr, i, frames, true});
  return out;
}
