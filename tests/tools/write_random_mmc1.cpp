// Writes the seeded random MMC1 image of the run comparisons to a file, so the build can
// translate it like any other cartridge.
#include <cstdio>
#include <cstdlib>

#include "tests/harness/run_compare.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SEED OUT.nes\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> image = run_compare::random_mmc1_image(uint32_t(std::strtoul(argv[1], nullptr, 10)));
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
