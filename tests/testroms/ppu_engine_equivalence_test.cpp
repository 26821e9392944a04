// The two picture engines against each other: the same image runs once on the dot-exact
// reference engine (kept on by the test switch) and once on the native catch-up renderer,
// and at every frame end the bus trace hash (every CPU read of a picture register, every
// NMI and IRQ on its cycle), the frame buffers, the board state and an engine-neutral
// projection of the picture unit must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/testroms/ppu_random_image.h"

namespace {

struct frame_digest {
  std::vector<uint16_t> pixels;  // kept to name the first pixel that differs
  std::vector<hw_frame_line> lines;
  uint64_t trace = 0;
  uint64_t picture = 0;
  uint64_t board = 0;
  std::string unit;
  std::string memories;
  uint8_t in_flight = 0;  // a register write's effect is still on its way
  uint64_t memory = 0;
  uint64_t unmatched = 0;          // the reference engine's count of mechanisms the native renderer lacks
  uint64_t unmatched_picture = 0;  // the same for mechanisms that change only the picture
};

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// What both engines keep the same way: the dot clock and the registers as the CPU sees
// them. Latches only one engine drives (strobe chains, evaluation state, the rest of `nat`)
// are out.
std::string unit_projection() {
  std::string text;
  auto field = [&](const char* name, unsigned value) { text += std::string(name) + "=" + std::to_string(value) + " "; };
  const struct {
    const char* name;
    unsigned value;
  } fields[] = {
      {"clock", static_cast<unsigned>(ppu.nat.clock)},
      {"odd_frame", ppu.odd_frame},
      {"nmi_enable", ppu.nmi_enable},
      {"inc32", ppu.inc32},
      {"sprite16", ppu.sprite16},
      {"sprite_table", ppu.sprite_table},
      {"bg_table", ppu.bg_table},
      {"greyscale", ppu.greyscale},
      {"emphasis", ppu.emphasis},
      {"show_bg8", ppu.show_bg8},
      {"show_spr8", ppu.show_spr8},
      {"show_bg", ppu.show_bg},
      {"show_spr", ppu.show_spr},
      {"eval_bg", ppu.eval_bg},
      {"eval_spr", ppu.eval_spr},
      {"v", ppu.v},
      {"t", ppu.t},
      {"fine_x", ppu.fine_x},
      {"addr_latch", ppu.addr_latch},
      {"vblank", ppu.vblank},
      {"read_buffer", ppu.read_buffer},
      {"oam_addr", ppu.oam_addr},
  };
  for (const auto& f : fields) field(f.name, f.value);
  // The native engine lets open-bus bits decay when a read looks at them.
  uint8_t io = ppu.io_bus;
  if (ppu_native_on)
    for (int b = 0; b < 8; ++b)
      if (ppu.io_decay_deadline[b] <= ppu.nat.clock) io = static_cast<uint8_t>(io & ~(1u << b));
  field("io_bus", io);
  return text;
}

std::string memory_projection() {
  auto field = [](const char* name, const void* data, size_t n) {
    return std::string(name) + "=" + std::to_string(fnv(0xCBF29CE484222325ull, data, n)) + " ";
  };
  return field("oam", ppu.oam, sizeof ppu.oam) + field("palette", ppu.palette, sizeof ppu.palette) +
         field("ciram", ppu.ciram, sizeof ppu.ciram);
}

frame_digest take_digest() {
  ppu_native_observe();
  frame_digest d;
  d.trace = cyc_trace_hash;
  d.lines.assign(hw_frame_lines, hw_frame_lines + 240);
  d.pixels.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
  d.picture = fnv(fnv(0xCBF29CE484222325ull, hw_frame_index, sizeof hw_frame_index), hw_frame_bg, sizeof hw_frame_bg);
  d.board = hw_cart_state_hash(0);
  d.unit = unit_projection();
  d.memories = memory_projection();
  if (ppu_native_on) {
    for (uint64_t due : ppu.nat.due)
      if (due != ppu_none) d.in_flight = 1;
  } else {
    d.in_flight = (ppu.w2001_delay | ppu.w2001_emph_delay | ppu.w2001_oam_delay | ppu.w2005_delay | ppu.w2006_delay |
                   ppu.rd_sr) != 0;
  }
  d.memory = cyc_mem_state_hash();
  d.unmatched = reference_ppu_unmatched;
  d.unmatched_picture = reference_ppu_unmatched_picture;
  return d;
}

// The fields of two projections that differ.
std::string field_difference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string x, y, out;
  while (sa >> x && sb >> y)
    if (x != y) out += " " + x + " (native " + y.substr(y.find('=') + 1) + ")";
  return out;
}

std::vector<cyc_trace_cycle_record>* g_cycles;
void keep_cycle(const cyc_trace_cycle_record* r) { g_cycles->push_back(*r); }

std::string describe_cycle(const cyc_trace_cycle_record& r) {
  char text[96];
  std::snprintf(text, sizeof text, "cycle %u %c $%04X = $%02X bus $%02X%s", r.cycle, r.letter, r.address, r.value,
                r.data_bus, r.dma ? " dma" : "");
  return text;
}

std::vector<frame_digest> run_engine(const std::vector<uint8_t>& image, bool reference, int frames, uint32_t align) {
  std::vector<frame_digest> out;
  ppu_test_force_reference = reference ? 1 : 0;
  const bool loaded = cyc_load_ines(image.data(), image.size()) == 1;
  EXPECT_TRUE(loaded) << "image refused";
  if (!loaded) return out;
  cyc_power_on(align);
  cyc_run_power_on();
  ppu_test_force_reference = 0;
  EXPECT_EQ(ppu_native_on, reference ? 0 : 1);
  cyc_trace_enabled = 1;
  cyc_trace_file = nullptr;
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
  cyc_trace_cycle_hook = g_cycles ? keep_cycle : nullptr;
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    out.push_back(take_digest());
  }
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  return out;
}

// Empty when both runs agree, else the first frame and digest that differ.
// `known`: one projection field left out of the comparison (see the case's reason).
// `compared`, when given, takes the number of frames compared: the comparison ends before
// the first frame in which the reference engine used a mechanism that the native renderer
// does not model (from there the engines differ on purpose); without it every frame must
// agree. Either way a frame whose picture alone such a mechanism changed (when greyscale and
// emphasis reach the pixels) is compared without its picture.
std::string compare_engines(const std::vector<uint8_t>& image, int frames, uint32_t align = 0,
                            const char* known = nullptr, int* compared = nullptr) {
  const uint64_t unmatched_before = reference_ppu_unmatched;
  const uint64_t picture_before = reference_ppu_unmatched_picture;
  std::vector<cyc_trace_cycle_record> ref_cycles, nat_cycles;
  g_cycles = &ref_cycles;
  const std::vector<frame_digest> ref = run_engine(image, true, frames, align);
  g_cycles = &nat_cycles;
  const std::vector<frame_digest> nat = run_engine(image, false, frames, align);
  g_cycles = nullptr;
  if (ref.size() != nat.size()) return "runs of different length";
  if (compared) *compared = 0;
  for (size_t f = 0; f < ref.size(); ++f) {
    const frame_digest& a = ref[f];
    const frame_digest& b = nat[f];
    if (compared && a.unmatched != (f ? ref[f - 1].unmatched : unmatched_before)) return "";
    if (compared) ++*compared;
    // A frame whose picture the reference engine drew with such a mechanism is compared
    // without its picture.
    const bool picture = a.unmatched_picture == (f ? ref[f - 1].unmatched_picture : picture_before);
    std::string what;
    if (a.trace != b.trace) {
      what += " bus-trace";
      for (size_t i = 0; i < ref_cycles.size() && i < nat_cycles.size(); ++i) {
        if (std::memcmp(&ref_cycles[i], &nat_cycles[i], sizeof ref_cycles[i]) == 0) continue;
        for (size_t k = i > 4 ? i - 4 : 0; k < i; ++k) what += "\n  both " + describe_cycle(ref_cycles[k]);
        what += "\n  reference " + describe_cycle(ref_cycles[i]) + "\n  native    " + describe_cycle(nat_cycles[i]);
        break;
      }
    }
    if (picture && a.picture != b.picture) {
      what += " frame-buffers";
      for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) {
          what += " (first at line " + std::to_string(i / 256) + " x " + std::to_string(i % 256) + ": " +
                  std::to_string(a.pixels[i]) + ", native " + std::to_string(b.pixels[i]) + ")";
          break;
        }
      for (int l = 0; l < 240; ++l)
        if (std::memcmp(&a.lines[l], &b.lines[l], sizeof a.lines[l])) {
          char t[160];
          std::snprintf(t, sizeof t,
                        " (line record %d: v %04X fx %d ctrl %02X mask %02X; native v %04X fx %d ctrl %02X mask %02X)",
                        l, a.lines[l].v, a.lines[l].fine_x, a.lines[l].ctrl, a.lines[l].mask, b.lines[l].v,
                        b.lines[l].fine_x, b.lines[l].ctrl, b.lines[l].mask);
          what += t;
          break;
        }
    }
    if (a.board != b.board) what += " board";
    // A stop that falls between a write and its effect finds the engines holding it
    // differently (the native renderer as a pending effect, the reference engine as a delay
    // count): the registers are compared at the next stop, the memories always.
    std::string unit = field_difference(a.memories, b.memories);
    if (!a.in_flight && !b.in_flight) unit += field_difference(a.unit, b.unit);
    if (known) {
      const std::string key = std::string(" ") + known + "=";
      const size_t at = unit.find(key);
      if (at != std::string::npos) unit.erase(at, unit.find(')', at) + 1 - at);
    }
    if (!unit.empty()) what += " picture-unit:" + unit;
    if (picture && a.memory != b.memory) what += " memory";
    if (!what.empty()) return "frame " + std::to_string(f) + " differs in" + what;
  }
  return "";
}

struct image_case {
  const char* name;
  const char* path;
  int frames;
  bool prg_ram;                 // the $6000 protocol images get their PRG RAM declared
  const char* known = nullptr;  // projection field where the native renderer approximates, and why
};

void PrintTo(const image_case& c, std::ostream* os) { *os << c.path; }

class EngineEquivalence : public ::testing::TestWithParam<image_case> {};

TEST_P(EngineEquivalence, SameRecordOnBothEngines) {
  const image_case& c = GetParam();
  const std::string path = std::string(CYC_TESTROMS) + "/" + c.path;
  std::vector<uint8_t> image = read_test_image(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  if (c.prg_ram) declare_prg_ram(image);
  EXPECT_EQ(compare_engines(image, c.frames, 0, c.known), "") << c.path;
}

// Known divergence: the native renderer scans OAM for a line in one step and leaves OAMADDR
// where it was during dots 65-256, so rendering switched off in the middle of the scan leaves
// the scan's address only in the reference engine (mmc3_scanline_timing does that).
const image_case image_cases[] = {
    {"vbl_basics", "ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 60, true},
    {"vbl_set_time", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 60, true},
    {"nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 60, true},
    {"suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 60, true},
    {"even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 60, true},
    {"palette_ram", "blargg_ppu_tests_2005.09.15b/palette_ram.nes", 40, false},
    {"vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", 40, false},
    {"sprite_hit_basics", "sprite_hit_tests_2005.10.05/01.basics.nes", 40, false},
    {"sprite_hit_timing", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", 60, false},
    {"sprite_hit_edge_timing", "sprite_hit_tests_2005.10.05/11.edge_timing.nes", 60, false},
    {"sprite_overflow_details", "sprite_overflow_tests/2.Details.nes", 40, false},
    {"sprite_overflow_timing", "sprite_overflow_tests/3.Timing.nes", 60, false},
    {"sprite_overflow_obscure", "sprite_overflow_tests/4.Obscure.nes", 60, false},
    {"oam_read", "oam_read/oam_read.nes", 60, true},
    {"ppu_read_buffer", "ppu_read_buffer/test_ppu_read_buffer.nes", 60, true},
    {"mmc3_clocking", "mmc3_test_2/rom_singles/1-clocking.nes", 60, true},
    {"mmc3_a12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", 60, true},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 60, true, "oam_addr"},
};

INSTANTIATE_TEST_SUITE_P(Cartridges, EngineEquivalence, ::testing::ValuesIn(image_cases),
                         [](const ::testing::TestParamInfo<image_case>& info) { return std::string(info.param.name); });

// Seeded images with randomly timed register writes and reads, at all four alignments.
struct random_case {
  const char* name;
  bool mmc3;
  uint32_t first_seed;
};

void PrintTo(const random_case& c, std::ostream* os) { *os << c.name; }

class RandomImageEquivalence : public ::testing::TestWithParam<random_case> {};

TEST_P(RandomImageEquivalence, SameRecordOnBothEngines) {
  const random_case& c = GetParam();
  // At least twelve seeds, and more while the frames compared stay below twelve seeds' worth
  // (a run is compared up to the first mechanism that only the reference engine models).
  int total = 0;
  const int wanted = 12 * 10 * 3 / 4;
  for (uint32_t seed = c.first_seed; seed < c.first_seed + 12 || (total < wanted && seed < c.first_seed + 60); ++seed) {
    const std::vector<uint8_t> image = ppu_random::image(seed, c.mmc3);
    int compared = 0;
    EXPECT_EQ(compare_engines(image, 10, seed & 3, nullptr, &compared), "") << c.name << " seed " << seed;
    total += compared;
  }
  EXPECT_GE(total, wanted) << c.name;
}

const random_case random_cases[] = {
    {"nrom_a", false, 1},   {"nrom_b", false, 101}, {"nrom_c", false, 201},
    {"mmc3_a", true, 1001}, {"mmc3_b", true, 1101}, {"mmc3_c", true, 1201},
};

INSTANTIATE_TEST_SUITE_P(Seeds, RandomImageEquivalence, ::testing::ValuesIn(random_cases),
                         [](const ::testing::TestParamInfo<random_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
