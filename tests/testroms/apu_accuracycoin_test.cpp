// AccuracyCoin's sound-unit, DMA, controller and interrupt pages, driven through its menu
// the way the headless host drives it; results are bytes in CPU RAM named by the
// cartridge's own test list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

struct row_result {
  std::string page, name;
  uint16_t address;
  uint8_t value;
};

// Menu driver: wait for the menu, press START to run everything, wait until it settles.
struct driver {
  int phase = 0, frames = 0, stable = 0;
  bool done = false, timed_out = false;
  void set(int p) {
    phase = p;
    frames = 0;
  }
  uint8_t tick(const uint8_t* ram) {
    ++frames;
    switch (phase) {
      case 0:
        if (ram[0xEC] > 9 && frames > 30)
          set(1);
        else if (frames > 3600)
          done = timed_out = true;
        return 0;
      case 1:
        if (frames > 3) set(2);
        return 0x10;
      case 2:
        if (ram[0x35] == 1)
          set(3);
        else if (frames > 120)
          set(1);
        return 0;
      case 3:
        stable = (ram[0x35] == 0 && ram[0xEC] > 9) ? stable + 1 : 0;
        if (stable >= 60)
          set(4);
        else if (frames > 72000) {
          timed_out = true;
          set(4);
        }
        return 0;
      default:
        if (frames > 120) done = true;
        return 0;
    }
  }
};

std::vector<row_result> read_results(const std::vector<uint8_t>& prg, const uint8_t* ram) {
  std::vector<row_result> out;
  auto at = [&](uint32_t cpu) { return prg[(cpu - 0x8000) & (prg.size() - 1)]; };
  auto word = [&](uint32_t cpu) { return static_cast<uint16_t>(at(cpu) | (at(cpu + 1) << 8)); };
  auto text = [&](uint32_t& cpu) {
    std::string s;
    while (at(cpu) != 0xFF && s.size() < 200) {
      const uint8_t c = at(cpu++);
      if (s.size() < 95) s.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
    }
    ++cpu;
    return s;
  };
  const uint16_t first = word(0x8100);
  if (first < 0x8102) return out;
  const int pages = (first - 0x8100) / 2;
  for (int p = 0; p < pages; ++p) {
    uint32_t cpu = word(0x8100 + 2 * p);
    const std::string title = text(cpu);
    for (int guard = 0; guard < 64 && at(cpu) != 0xFF; ++guard) {
      const std::string name = text(cpu);
      const uint16_t address = word(cpu);
      cpu += 4;
      if (address >= 0x300 && address <= 0x3FF) continue;
      out.push_back({title, name, address, ram[address & 0x7FF]});
    }
  }
  return out;
}

// Runs the whole battery once per process; the tests below read its results.
const std::vector<row_result>& battery() {
  static std::vector<row_result> rows;
  static bool ran = false;
  if (ran) return rows;
  ran = true;
  const std::string path = std::string(CYC_TESTROMS) + "/AccuracyCoin/AccuracyCoin.nes";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.size() < 16 || cyc_load_ines(image.data(), image.size()) != 1) {
    ADD_FAILURE() << "test cartridge not found or refused: " << path;
    return rows;
  }
  const size_t prg_size = image[4] * 16384u;
  const size_t prg_at = 16 + ((image[6] & 4) ? 512 : 0);
  if (image.size() < prg_at + prg_size) {
    ADD_FAILURE() << "short image: " << path;
    return rows;
  }
  const std::vector<uint8_t> prg(image.begin() + prg_at, image.begin() + prg_at + prg_size);
  cyc_power_on(0);
  cyc_run_power_on();
  driver d;
  for (int frame = 0; !d.done && frame < 80000; ++frame) {
    cyc_set_controller(0, d.tick(cyc_cpu_ram()));
    cyc_run_frame();
  }
  EXPECT_FALSE(d.timed_out) << "the battery did not finish";
  rows = read_results(prg, cyc_cpu_ram());
  return rows;
}

bool passed(const row_result& r) { return r.value != 0xFF && (r.value & 1); }

bool sound_page(const row_result& r) {
  return r.page == "APU Registers and DMA tests" || r.page == "APU Tests" || r.page == "CPU Interrupts";
}

}  // namespace

TEST(ApuAccuracyCoin, SoundDmaAndControllerPages) {
  const std::vector<row_result>& rows = battery();
  ASSERT_GT(rows.size(), 100u);
  int checked = 0;
  for (const row_result& r : rows) {
    if (!sound_page(r)) continue;
    ++checked;
    EXPECT_TRUE(passed(r)) << r.page << " / " << r.name << ": $" << std::hex << r.address << " = " << int(r.value);
  }
  EXPECT_GE(checked, 20);
}

// A DMC fetch that the chip also decodes as a register read ($xx15-$xx17 while the processor
// reads $4000), and DMC fetches landing at every point of a sprite DMA.
TEST(ApuAccuracyCoin, DmcBusConflictsAndDmcInsideSpriteDma) {
  int found = 0;
  for (const row_result& r : battery()) {
    if (r.name == "DMC DMA Bus Conflicts" || r.name == "DMC DMA + OAM DMA") {
      ++found;
      EXPECT_TRUE(passed(r)) << r.name << " = " << int(r.value);
    }
  }
  EXPECT_EQ(found, 2);
}
