// A $2002 read leaves the native renderer behind when nothing it would run up to the read can
// change a status flag or what the clock sees. A program that polls $2002 all frame long, at a
// phase that moves every frame, must leave the same machine at every frame end as the same run
// with the renderer serviced on every master tick (the eager test switch, which never lags),
// for each condition that sends the read back to a sync: a sprite-0 hit on the line, the
// line's sprite evaluation and overflow search, object 0 on the next line or held over into
// line 0 by the pre-render line, vertical-blank edges and suppression, the A12 IRQ prediction
// of MMC3 (enabled and not), MMC1's A12 watch, and the light gun.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// $C000: objects k at Y = 4k (two per line), a crowded band of 13 at Y = 150, sprite 0 at
// X = 20, objects from the $1000 patterns; NMI and rendering on, MMC3 IRQ every 20 lines (ROM
// writes on other boards), frame IRQ off. Then each $2002 value goes into a ring at $0300 and a
// running sum at $10. The NMI ($C05C) moves sprite 0 between Y 100 and 235 (held over into
// line 0) on alternate frames, copies OAM by DMA and waits 0-7 loops, so the poll phase moves.
// The IRQ ($C08E) acknowledges.
const std::vector<uint8_t> kPoll = {
    0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA2, 0x00, 0x8A, 0x9D,
    0x00, 0x02, 0xE8, 0xD0, 0xF9, 0xA9, 0x96, 0xA2, 0xA0, 0x9D, 0x00, 0x02, 0xE8, 0xE8, 0xE8, 0xE8, 0xE0, 0xD4, 0xD0,
    0xF5, 0xA9, 0x14, 0x8D, 0x00, 0x02, 0x8D, 0x03, 0x02, 0xA9, 0x88, 0x8D, 0x00, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20,
    0xA9, 0x14, 0x8D, 0x00, 0xC0, 0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0, 0xA9, 0x40, 0x8D, 0x17, 0x40, 0x58, 0xA2, 0x00,
    0xAD, 0x02, 0x20, 0x9D, 0x00, 0x03, 0x65, 0x10, 0x85, 0x10, 0xE8, 0xD0, 0xF3, 0x4C, 0x4A, 0xC0, 0x48, 0x8A, 0x48,
    0xE6, 0x11, 0xA5, 0x11, 0x29, 0x01, 0xF0, 0x04, 0xA9, 0xEB, 0xD0, 0x02, 0xA9, 0x64, 0x8D, 0x00, 0x02, 0xA9, 0x00,
    0x8D, 0x03, 0x20, 0xA9, 0x02, 0x8D, 0x14, 0x40, 0xA5, 0x11, 0x29, 0x07, 0xAA, 0xCA, 0x10, 0xFD, 0xA9, 0x00, 0x8D,
    0x05, 0x20, 0x8D, 0x05, 0x20, 0x68, 0xAA, 0x68, 0x40, 0x48, 0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x68, 0x40,
};
constexpr size_t kIrqEnableLow = 0x42;  // low address byte of the STA $E001 that enables the MMC3 IRQ

struct lag_case {
  const char* name;
  uint8_t mapper;
  bool irq;     // MMC3 IRQ enabled
  bool zapper;  // a light gun in port 2
};

std::vector<uint8_t> image_for(const lag_case& c) {
  std::vector<uint8_t> program = kPoll;
  if (!c.irq) program[kIrqEnableLow] = 0x00;  // STA $E000: the IRQ stays off
  std::vector<uint8_t> image = nrom128_image(program);
  image[6] = static_cast<uint8_t>(c.mapper << 4);
  uint8_t* prg = image.data() + 16;
  const uint8_t vectors[6] = {0x5C, 0xC0, 0x00, 0xC0, 0x8E, 0xC0};
  std::memcpy(prg + 0x3FFA, vectors, 6);
  uint32_t s = 5;
  for (uint32_t i = 0; i < 8192; ++i) prg[16384 + i] = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  return image;
}

struct frame_state {
  uint64_t cycles;
  uint64_t machine_hash;
  std::string dump;
  uint8_t ring[256];
  uint8_t sum;
};

std::vector<frame_state> run(const lag_case& c, int frames, bool eager) {
  const std::vector<uint8_t> image = image_for(c);
  std::vector<frame_state> out;
  pn_test_eager_sync = eager ? 1 : 0;
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = static_cast<uint8_t>(i * 37 + 1);
  if (c.zapper) {
    hw_zapper.port = 2;
    hw_zapper.x = hw_zapper.y = -1;
  }
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    frame_state st;
    st.cycles = hw.cycles;
    st.machine_hash = cyc_hw_state_hash();
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    ppu_state_dump(stream);
    std::fclose(stream);
    st.dump.assign(text, size);
    std::free(text);
    std::memcpy(st.ring, &hw.ram[0x300], sizeof st.ring);
    st.sum = hw.ram[0x10];
    out.push_back(st);
  }
  hw_zapper.port = 0;
  pn_test_eager_sync = 0;
  return out;
}

class StatusLag : public ::testing::TestWithParam<lag_case> {};

TEST_P(StatusLag, SameMachineAsWithSyncOnEveryTick) {
  constexpr int kFrames = 12;
  const std::vector<frame_state> lazy = run(GetParam(), kFrames, false);
  const std::vector<frame_state> eager = run(GetParam(), kFrames, true);
  ASSERT_EQ(lazy.size(), eager.size());
  bool hit = false, overflow = false;
  for (size_t f = 0; f < lazy.size(); ++f) {
    ASSERT_EQ(lazy[f].cycles, eager[f].cycles) << "frame " << f;
    ASSERT_EQ(std::memcmp(lazy[f].ring, eager[f].ring, sizeof lazy[f].ring), 0) << "frame " << f;
    ASSERT_EQ(lazy[f].sum, eager[f].sum) << "frame " << f;
    ASSERT_EQ(lazy[f].dump, eager[f].dump) << "frame " << f;
    ASSERT_EQ(lazy[f].machine_hash, eager[f].machine_hash) << "frame " << f;
    for (uint8_t v : lazy[f].ring) {
      hit |= (v & 0x40) != 0;
      overflow |= (v & 0x20) != 0;
    }
  }
  // The polls must have seen the flags the renderer raises, or the run shows nothing.
  EXPECT_TRUE(hit);
  EXPECT_TRUE(overflow);
}

INSTANTIATE_TEST_SUITE_P(Boards, StatusLag,
                         ::testing::Values(lag_case{"nrom", 0, false, false}, lag_case{"nrom_zapper", 0, false, true},
                                           lag_case{"mmc1", 1, false, false}, lag_case{"mmc3_irq", 4, true, false},
                                           lag_case{"mmc3_quiet", 4, false, false}),
                         [](const ::testing::TestParamInfo<lag_case>& info) { return std::string(info.param.name); });

}  // namespace
