// The deadlines must miss nothing: a run that services the native renderer on every
// master tick and the normal deadline-driven run leave the same machine at every frame end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// One snapshot of the machine, taken by run() after each frame. Entry f of two runs is the same
// frame, so the test can compare them index by index. The cycle count and the text dump are kept
// beside the hashes because they show what differs, while a hash only shows that something does.
struct frame_state {
  uint64_t cycles;
  uint64_t ppu_hash;
  uint64_t memory_hash;
  cpu_record cpu_copy;
  std::string dump;
};

// FNV-1a step that continues from h, so several memory areas chain into one hash. The result
// depends on the order of the areas, and a size of 0 returns h unchanged.
uint64_t fold(uint64_t h, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

std::vector<frame_state> run(const std::vector<uint8_t>& image, int frames, bool eager) {
  std::vector<frame_state> out;
  // Set before the load and power-on, so that the first frame already runs in the chosen mode. It
  // is a global, which is why it goes back to 0 at the end: later tests in the same process would
  // otherwise run eagerly too.
  pn_test_eager_sync = eager ? 1 : 0;
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    ppu_native_observe();
    frame_state s;
    s.cycles = hw.cycles;
    s.ppu_hash = ppu_state_hash(0);
    uint64_t h = 0xCBF29CE484222325ull;
    h = fold(h, hw.ram, sizeof hw.ram);
    h = fold(h, hw_frame_index, sizeof hw_frame_index);
    h = fold(h, hw_frame_bg, sizeof hw_frame_bg);
    // A single fold that starts at oam and runs on through palette and ciram, so it counts on the
    // three members lying next to each other in this order. Moving one of them in the struct
    // changes what is hashed.
    h = fold(h, ppu.oam, sizeof ppu.oam + sizeof ppu.palette + sizeof ppu.ciram);
    uint64_t size = 0;
    // A board for which this gives a null pointer adds nothing to the hash; otherwise the whole
    // cartridge RAM counts.
    if (const uint8_t* ram = cyc_cart_ram(&size)) h = fold(h, ram, size);
    s.memory_hash = h;
    std::memcpy(&s.cpu_copy, &cpu, sizeof cpu);
    char* text = nullptr;
    size_t text_size = 0;
    // The stream owns a growing heap buffer. text and text_size are final only after fclose, so
    // the string is built after it, and the buffer must then be released with free.
    FILE* stream = open_memstream(&text, &text_size);
    ppu_state_dump(stream);
    std::fclose(stream);
    s.dump.assign(text, text_size);
    std::free(text);
    out.push_back(s);
  }
  pn_test_eager_sync = 0;
  return out;
}

struct equivalence_case {
  const char* name;
  const char* path;
  int frames;
};

class EagerSync : public ::testing::TestWithParam<equivalence_case> {};

TEST_P(EagerSync, SameMachineAtEveryFrameEnd) {
  const equivalence_case& c = GetParam();
  const std::string path = std::string(CYC_TESTROMS) + "/" + c.path;
  std::vector<uint8_t> image = read_test_image(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  declare_prg_ram(image);
  // Both runs load and power on from the same image bytes, so the servicing mode is the only input
  // that differs. The comparison below stops at the first unequal frame, which makes the printed
  // frame number the place where the two runs part.
  const std::vector<frame_state> lazy = run(image, c.frames, false);
  const std::vector<frame_state> eager = run(image, c.frames, true);
  for (int f = 0; f < c.frames; ++f) {
    ASSERT_EQ(lazy[f].cycles, eager[f].cycles) << "frame " << f;
    ASSERT_EQ(lazy[f].dump, eager[f].dump) << "frame " << f;
    ASSERT_EQ(lazy[f].ppu_hash, eager[f].ppu_hash) << "frame " << f;
    ASSERT_EQ(lazy[f].memory_hash, eager[f].memory_hash) << "frame " << f;
    ASSERT_EQ(std::memcmp(&lazy[f].cpu_copy, &eager[f].cpu_copy, sizeof(cpu_record)), 0) << "frame " << f;
  }
}

// The first field becomes the end of the test name, as in
// Cartridges/EagerSync.SameMachineAtEveryFrameEnd/nmi_timing, so it must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cartridges, EagerSync,
    ::testing::Values(equivalence_case{"nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 40},
                      equivalence_case{"suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 40},
                      equivalence_case{"even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 40},
                      equivalence_case{"sprite_hit_timing", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", 40},
                      equivalence_case{"overflow_timing", "sprite_overflow_tests/3.Timing.nes", 110},
                      equivalence_case{"overflow_obscure", "sprite_overflow_tests/4.Obscure.nes", 120},
                      equivalence_case{"oam_read", "oam_read/oam_read.nes", 60},
                      equivalence_case{"sprite_hit_double_height", "sprite_hit_tests_2005.10.05/08.double_height.nes",
                                       40},
                      equivalence_case{"read_buffer", "ppu_read_buffer/test_ppu_read_buffer.nes", 400},
                      equivalence_case{"dummy_writes_ppumem", "cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", 120},
                      equivalence_case{"vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", 60},
                      equivalence_case{"sprite_ram", "blargg_ppu_tests_2005.09.15b/sprite_ram.nes", 60},
                      equivalence_case{"mmc1_vbl_nmi", "ppu_vbl_nmi/ppu_vbl_nmi.nes", 200},
                      // Scanline IRQs with the background at $0000 and at $1000, through to the result.
                      equivalence_case{"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 230}),
    [](const ::testing::TestParamInfo<equivalence_case>& info) { return std::string(info.param.name); });

}  // namespace
