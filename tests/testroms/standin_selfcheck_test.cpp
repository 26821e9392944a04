// The stand-in cartridge's self-checks must notice a fault: each row damages one byte of the
// image that a check depends on and expects that check's failure code and text at $6000.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

constexpr size_t kHeader = 16;
constexpr size_t kBank16 = 16 * 1024;

// ld65 label file: "al 00C37B .check"
std::map<std::string, uint32_t> read_labels(const std::string& path) {
  std::map<std::string, uint32_t> labels;
  std::ifstream in(path);
  std::string al, addr, name;
  while (in >> al >> addr >> name) labels[name.substr(1)] = uint32_t(std::stoul(addr, nullptr, 16));
  return labels;
}

// file offset of a CPU address in the fixed bank
size_t fixed_offset(uint32_t addr) { return kHeader + 7 * kBank16 + (addr - 0xC000); }

size_t find(const std::vector<uint8_t>& image, const std::vector<uint8_t>& pattern, size_t from) {
  for (size_t i = from; i + pattern.size() <= image.size(); ++i)
    if (std::equal(pattern.begin(), pattern.end(), image.begin() + long(i))) return i;
  return 0;
}

struct damage_case {
  const char* name;
  int code;             // failure code the cartridge must report
  const char* text;     // part of its text
  uint8_t flip = 0x01;  // bits of the damaged byte to invert
};

const damage_case damage_cases[] = {
    {"vector_expected_a", 2, "opcode $69"},
    {"top_block_probe_table", 9, "bank $03"},
    {"call_web_trail", 16, "call web"},
    {"code_at_6000", 8, "code at $6000"},
    {"hook_routine_bank5", 14, "bank $05"},
    {"mapper_reset_byte", 17, "read-modify-write", 0x80},  // INC of $7F no longer resets
};

class StandInDamage : public ::testing::TestWithParam<damage_case> {};

TEST_P(StandInDamage, ReportsTheFailedCheck) {
  const damage_case& c = GetParam();
  std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  ASSERT_EQ(image.size(), kHeader + 8 * kBank16) << "stand-in cartridge not built: " << CYC_STANDIN_NES;
  auto labels = read_labels(std::string(CYC_BINARY_DIR) + "/cart/standin.lbl");
  for (const char* label : {"check", "ptab", "trail_expect", "rmw_ff"})
    ASSERT_TRUE(labels.count(label)) << "label missing: " << label;

  const std::string name = c.name;
  size_t at = 0;
  if (name == "vector_expected_a") {
    // JSR check / opcode $69 / expected A ...
    const uint32_t check = labels["check"];
    at = find(image, {0x20, uint8_t(check), uint8_t(check >> 8), 0x69}, kHeader);
    ASSERT_NE(at, 0u);
    at += 4;
  } else if (name == "top_block_probe_table") {
    at = kHeader + 3 * kBank16 + 0x3C00 + (labels["ptab"] - 0xFC00);
  } else if (name == "call_web_trail") {
    at = fixed_offset(labels["trail_expect"]) + 9;
  } else if (name == "code_at_6000") {
    // LDX #10 / STX tmp: the loop count of the sum copied to $6000
    at = find(image, {0xA2, 0x0A, 0x86, 0x07}, fixed_offset(0xC000));
    ASSERT_NE(at, 0u);
    at += 1;
  } else if (name == "hook_routine_bank5") {
    at = kHeader + 5 * kBank16 + 0x02EF + 4;  // ADC #k of the cull16 routine
  } else if (name == "mapper_reset_byte") {
    at = fixed_offset(labels["rmw_ff"]);
  }
  ASSERT_NE(at, 0u);
  image[at] ^= c.flip;

  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  uint64_t size = 0;
  uint8_t* ram = cyc_cart_ram(&size);
  ASSERT_NE(ram, nullptr);
  ASSERT_GE(size, 64u);
  int frame = 0;
  for (; frame < 300; ++frame) {
    cyc_run_frame();
    if (ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61 && ram[0] != 0x80) break;
  }
  ASSERT_LT(frame, 300) << "no result";
  std::string text;
  for (uint64_t i = 4; i < size && ram[i]; ++i) text.push_back(char(ram[i]));
  EXPECT_EQ(ram[0], c.code) << text;
  EXPECT_NE(text.find(c.text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Bytes, StandInDamage, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<damage_case>& info) {
                           return std::string(info.param.name);
                         });

// After its report the cartridge shows moving sprites over a scrolling background and
// plays a pulse tone, so that a window has something to show.
TEST(StandInShow, PictureMovesAndToneSounds) {
  std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  apu_audio_enable(true, 48000);
  static int16_t samples[8192];
  int lo = 0, hi = 0;
  std::vector<uint16_t> first, later;
  for (int f = 0; f < 140; ++f) {
    cyc_run_frame();
    const uint32_t n = apu_audio_read(samples, 8192);
    if (f < 60) continue;
    for (uint32_t i = 0; i < n; ++i) {
      lo = std::min<int>(lo, samples[i]);
      hi = std::max<int>(hi, samples[i]);
    }
    if (f == 100) first.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
    if (f == 130) later.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
  }
  apu_audio_enable(false, 48000);
  std::set<uint16_t> colours(first.begin(), first.end());
  EXPECT_GE(colours.size(), 4u) << "the picture has too few colours";
  EXPECT_NE(first, later) << "the picture does not move";
  EXPECT_GT(hi - lo, 2000) << "no tone";
}

}  // namespace
