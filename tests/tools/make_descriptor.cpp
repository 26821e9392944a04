// Writes a game descriptor for one image, as a translation of that image would record it, so the
// identity check can be tested in a game build without a translated program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/cyc_identity.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/nes_cart_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE OUT.cpp\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  nes_cart_description d{};
  if (!nes_cart_image(image.data(), image.size(), &d) || !cyc_load_ines(image.data(), image.size())) {
    std::fprintf(stderr, "%s: not a usable image\n", argv[1]);
    return 2;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 2;
  std::fprintf(out,
               "#include \"host/cyc_descriptor.h\"\n"
               "const char* const cyc_native_program_name = \"game\";\n"
               "const char* const cyc_native_display_name = \"Probe\";\n"
               "const uint32_t cyc_native_prg_hash = 0x%08Xu;\n"
               "const uint32_t cyc_native_cart_hash = 0x%08Xu;\n",
               cyc_prg_hash(), cyc_cart_description_digest(d, d.nes2, d.timing));
  return std::fclose(out) == 0 ? 0 : 2;
}
