// The cheats' ROM read overrides under the game's translation of the stand-in: translated code
// reading the compare bytes sees the overriding values, exactly as the interpreter does.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/cyc_mod.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/translated/translations.h"

namespace {

struct Override {
  uint32_t offset;
  uint8_t compare, value;
};
// Every compare byte of the seven cheats, each with a value of its own; the stand-in copies the
// bytes the program reads to $0580-$0587 in this order every frame.
const Override kOverrides[] = {{0x102B8, 0x01, 0x04}, {0x102CE, 0xFF, 0xFC}, {0x10555, 0x04, 0x20},
                               {0x10556, 0x04, 0x10}, {0x10557, 0x04, 0x08}, {0x114C6, 0x0C, 0x2C},
                               {0x11532, 0x0C, 0x18}, {0x1154A, 0x00, 0x05}};

void set_overrides() {
  for (const Override& o : kOverrides) ASSERT_TRUE(cyc_mod_set_prg_read_override(o.offset, o.compare, o.value));
}

const cyc_native_tables* standin_tables() {
  for (size_t i = 0; i < kTranslatedImageCount; ++i)
    if (std::strcmp(kTranslatedImages[i].name, "standin") == 0) return kTranslatedImages[i].tables;
  return nullptr;
}

// The stand-in's cheat routine, from the linker's labels beside the image.
uint16_t cheat_frame_address() {
  std::string labels = CYC_STANDIN_NES;
  labels.replace(labels.size() - 3, 3, "lbl");
  std::ifstream in(labels);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 10 && line.compare(line.size() - 12, 12, ".cheat_frame") == 0)
      return uint16_t(std::stoul(line.substr(3, 6), nullptr, 16));
  return 0;
}

TEST(TranslatedCheats, OverridesReachTranslatedReadsAsInterpretedOnes) {
  const cyc_native_tables* t = standin_tables();
  ASSERT_NE(t, nullptr);
  run_compare::options o;
  o.image = run_compare::read_image(CYC_STANDIN_NES, false);
  ASSERT_FALSE(o.image.empty());
  o.frames = 40;
  const auto off = [] { cyc_mod_clear_rom_read_overrides(); };
  const run_compare::setting interpreted{"interpreter overrides",
                                         [t] {
                                           cyc_native_active = t;
                                           cyc_run_native = 0;
                                           set_overrides();
                                         },
                                         [off] {
                                           off();
                                           cyc_run_native = 1;
                                           cyc_native_active = nullptr;
                                         }};
  const run_compare::setting translated{"translated overrides",
                                        [t] {
                                          cyc_native_active = t;
                                          cyc_run_native = 1;
                                          set_overrides();
                                        },
                                        [off] {
                                          off();
                                          cyc_native_active = nullptr;
                                        }};
  const run_compare::outcome r = run_compare::compare(o, interpreted, translated);
  EXPECT_TRUE(r.same) << r.difference;

  // And what the program read: the overriding values, by translated code.
  ASSERT_EQ(cyc_load_ines(o.image.data(), o.image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_native_active = t;
  set_overrides();
  const uint64_t native = cyc_run_native_cycles;
  for (int f = 0; f < 40; ++f) cyc_run_frame();
  EXPECT_GT(cyc_run_native_cycles, native);
  const uint16_t routine = cheat_frame_address();
  ASSERT_NE(routine, 0) << "no cheat_frame label";
  EXPECT_TRUE(cyc_native_has(routine)) << "the stand-in's cheat routine is not translated";
  std::vector<int> read, want;
  for (uint16_t i = 0; i < 8; ++i) {
    read.push_back(cyc_mod_peek(uint16_t(0x0580 + i)));
    want.push_back(kOverrides[i].value);
  }
  EXPECT_EQ(read, want);
  cyc_mod_clear_rom_read_overrides();
  cyc_native_active = nullptr;
}

}  // namespace
