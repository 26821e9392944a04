// Save states on every board: a program that writes random values to random board, RAM and
// picture addresses while the picture renders through the board's CHR banks is saved mid-run,
// loaded back later and must then continue exactly as it did the first time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/fm_opll.h"
#include "hardware/hw_mapper.h"
#include "host/cyc_snapshot.h"
#include "host/cyc_state.h"
#include "host/mod_savestate.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"

namespace {

// 4 KiB of program at $F000, the same in every 4 KiB PRG page, so no bank switch moves the code
// under the processor. Interrupts stay off; zero page $00/$01 is the random generator's state,
// $10/$11 the pointer of the random write, $12/$13 the count of writes.
std::vector<uint8_t> program_page(uint16_t seed) {
  std::vector<uint8_t> p(4096, 0xEA);
  const uint8_t code[] = {
      0x78, 0xD8,
      0xA2, 0xFF,
      0x9A,  // F000 SEI CLD LDX #$FF TXS
      0xA9, 0x40,
      0x8D, 0x17,
      0x40,  // F005 LDA #$40 STA $4017
      0xA9, uint8_t(seed),
      0x85, 0x00,  // F00A LDA #seed STA $00
      0xA9, uint8_t(seed >> 8 | 1),
      0x85, 0x01,  // F00E LDA #seed STA $01
      0xA9, 0x00,
      0x85, 0x12,
      0x85, 0x13,  // F012 LDA #0 STA $12 STA $13
      0xA2, 0x00,  // F018 LDX #0
      0x20, 0x80,
      0xF0, 0x9D,
      0x00, 0x02,  // F01A fill: JSR rand STA $0200,X
      0xE8, 0xD0,
      0xF7,  // F020 INX BNE fill
      0x20, 0x80,
      0xF0, 0x29,
      0x38, 0x8D,
      0x00, 0x20,  // F023 loop: JSR rand AND #$38 STA $2000
      0xA9, 0x1E,
      0x8D, 0x01,
      0x20,  // F02B LDA #$1E STA $2001
      0xA5, 0x12,
      0x29, 0x0F,
      0xD0, 0x05,  // F030 LDA $12 AND #$0F BNE +5
      0xA9, 0x02,
      0x8D, 0x14,
      0x40,  // F036 LDA #$02 STA $4014 (every 16th)
      0x20, 0x80,
      0xF0, 0x85,
      0x10,  // F03B JSR rand STA $10
      0x20, 0x80,
      0xF0, 0xC9,
      0x41,  // F040 JSR rand CMP #$41
      0xB0, 0x02,
      0x09, 0x80,  // F045 BCS +2 ORA #$80
      0x85, 0x11,  // F049 STA $11
      0x20, 0x80,
      0xF0, 0xA0,
      0x00, 0x91,
      0x10,  // F04B JSR rand LDY #0 STA ($10),Y
      0x20, 0x80,
      0xF0, 0x29,
      0x3F, 0x8D,
      0x06, 0x20,  // F052 JSR rand AND #$3F STA $2006
      0x20, 0x80,
      0xF0, 0x8D,
      0x06, 0x20,  // F05A JSR rand STA $2006
      0x20, 0x80,
      0xF0, 0x8D,
      0x07, 0x20,  // F060 JSR rand STA $2007
      0xE6, 0x12,
      0xD0, 0x02,
      0xE6, 0x13,  // F066 INC $12 BNE +2 INC $13
      0x4C, 0x23,
      0xF0,  // F06C JMP loop
  };
  // Three steps of a 16-bit shift register, its two halves added.
  const uint8_t rand[] = {
      0xA0, 0x03, 0xA5, 0x00,  // F080 LDY #3 LDA $00
      0x0A, 0x26, 0x01,        // F084 ASL A ROL $01
      0x90, 0x02, 0x49, 0x39,  // F087 BCC +2 EOR #$39
      0x88, 0xD0, 0xF6,        // F08B DEY BNE F084
      0x85, 0x00, 0x65, 0x01,  // F08E STA $00 ADC $01
      0x60,                    // F092 RTS
  };
  std::memcpy(p.data(), code, sizeof code);
  std::memcpy(p.data() + 0x80, rand, sizeof rand);
  const uint8_t vectors[6] = {0xFF, 0xF0, 0x00, 0xF0, 0xFF, 0xF0};
  p[0xFFF] = 0x40;  // RTI, should an interrupt come after all
  std::memcpy(p.data() + 0xFFA, vectors, 6);
  return p;
}

struct Snapshot {
  uint64_t mem, hw_hash, picture, audio;
  cpu_record cpu_copy;
  std::string hw_text;
};

uint64_t picture_hash() {
  const uint32_t* p = cyc_frame_argb();
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 256 * 240; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

uint64_t drain_audio() {
  uint64_t h = 0xCBF29CE484222325ull;
  int16_t buffer[1024];
  for (;;) {
    const uint32_t got = cyc_audio_read(buffer, 1024);
    for (uint32_t i = 0; i < got; ++i) h = (h ^ uint16_t(buffer[i])) * 0x100000001B3ull;
    if (got < 1024) return h;
  }
}

// The hardware records by name, so a difference names its field.
std::string hw_text() {
  char* text = nullptr;
  size_t n = 0;
  FILE* f = open_memstream(&text, &n);
  if (!f) return "";
  cyc_hw_state_dump(f);
  std::fclose(f);
  std::string s(text, n);
  std::free(text);
  return s;
}

Snapshot snapshot(uint64_t audio) {
  return Snapshot{cyc_mem_state_hash(), cyc_hw_state_hash(), picture_hash(), audio, cpu, hw_text()};
}

// The first line where two dumps part.
std::string first_line_apart(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t start = from == std::string::npos ? 0 : from + 1;
  return a.substr(start, a.find('\n', at) - start) + " / " + b.substr(start, b.find('\n', at) - start);
}

struct Row {
  int mapper;
  int submapper;
  bool chr_ram;  // CHR RAM (32 KiB) instead of CHR ROM
};

void expect_same(const Snapshot& a, const Snapshot& b, const std::string& what) {
  EXPECT_EQ(a.mem, b.mem) << what << ": memories";
  EXPECT_EQ(a.hw_text, b.hw_text) << what << ": " << first_line_apart(a.hw_text, b.hw_text);
  // The VRC7's FM core included: the state carries its operators.
  EXPECT_EQ(a.hw_hash, b.hw_hash) << what << ": hardware";
  EXPECT_EQ(a.audio, b.audio) << what << ": sound";
  EXPECT_EQ(a.picture, b.picture) << what << ": picture";
  EXPECT_EQ(std::memcmp(&a.cpu_copy, &b.cpu_copy, sizeof a.cpu_copy), 0) << what << ": processor";
}

std::vector<Row> rows() {
  std::vector<Row> v;
  for (const hw_cart_board_row& b : MAPPERS) {
    if (!b.built) continue;
    v.push_back({b.mapper, 0, false});
    v.push_back({b.mapper, 0, true});
  }
  // The VRC2/VRC4 wirings, Namco 175 and 340, the Bandai chips and BNROM / NINA-001 by submapper.
  for (const Row r : {Row{21, 1, false}, Row{21, 2, false}, Row{23, 1, false}, Row{23, 2, false}, Row{23, 3, false},
                      Row{25, 1, false}, Row{25, 2, false}, Row{25, 3, false}, Row{210, 1, false}, Row{210, 2, false},
                      Row{16, 4, false}, Row{16, 5, false}, Row{34, 1, false}, Row{34, 2, true}})
    v.push_back(r);
  return v;
}

// NES 2.0: 8 KiB PRG RAM, ROM sizes within what the board's bank registers reach.
std::vector<uint8_t> board_image(const Row& r) {
  uint32_t prg = 128 * 1024, chr = 128 * 1024;
  if (const cyc_board_limit* l = cyc_board_limit_of(uint32_t(r.mapper))) {
    if (l->max_prg && prg > l->max_prg) prg = l->max_prg;
    if (l->max_chr && chr > l->max_chr) chr = l->max_chr;
  }
  if (r.chr_ram) chr = 0;
  const uint8_t header[16] = {'N',
                              'E',
                              'S',
                              0x1A,
                              uint8_t(prg / 16384),
                              uint8_t(chr / 8192),
                              uint8_t((r.mapper & 15) << 4),
                              uint8_t((r.mapper & 0xF0) | 0x08),
                              uint8_t(r.submapper << 4 | (r.mapper >> 8)),
                              0,
                              0x07,
                              uint8_t(r.chr_ram ? 0x09 : 0),
                              0,
                              0,
                              0,
                              0};
  std::vector<uint8_t> image(header, header + 16);
  const std::vector<uint8_t> page = program_page(uint16_t(r.mapper * 131 + r.submapper * 7 + (r.chr_ram ? 3 : 0)));
  for (uint32_t at = 0; at < prg; at += 4096) image.insert(image.end(), page.begin(), page.end());
  // Every 16-byte tile of the CHR ROM differs, so a wrong bank shows in the picture.
  for (uint32_t i = 0; i < chr; ++i) image.push_back(uint8_t((i >> 4) * 37 + (i & 15) * 11 + (i >> 10)));
  return image;
}

// The board's image loaded and powered on, with no state host.
void start_board(const Row& r) {
  nes_mod_savestate_reset_for_tests();
  cyc_state_set_host(nullptr);
  const std::vector<uint8_t> image = board_image(r);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
}

class BoardStates : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    nes_mod_savestate_reset_for_tests();
    cyc_state_set_host(nullptr);
    cyc_audio_enable(44100);
  }
  void TearDown() override { cyc_audio_enable(0); }
};

TEST_P(BoardStates, ContinueAlikeAfterALoad) {
  constexpr int kFrames = 4;
  const Row& r = GetParam();
  const std::vector<uint8_t> image = board_image(r);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << (cyc_load_refusal() ? cyc_load_refusal() : "");
  cyc_power_on(0);
  cyc_run_power_on();
  for (int i = 0; i < kFrames; ++i) cyc_run_frame();
  EXPECT_FALSE(cpu.jammed);
  EXPECT_GT(hw.ram[0x12] | hw.ram[0x13] << 8, 50) << "the program did not run";

  drain_audio();
  uint8_t* data = nullptr;
  size_t n = 0;
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save(&data, &n, message, sizeof message)) << message;
  const std::vector<uint8_t> blob(data, data + n);
  std::free(data);
  const Snapshot at_save = snapshot(0);
  for (int i = 0; i < kFrames; ++i) cyc_run_frame();
  const Snapshot later = snapshot(drain_audio());

  ASSERT_TRUE(cyc_state_load(blob.data(), blob.size(), message, sizeof message)) << message;
  drain_audio();
  expect_same(snapshot(0), at_save, "after the load");
  for (int i = 0; i < kFrames; ++i) cyc_run_frame();
  expect_same(snapshot(drain_audio()), later, "frames after the load");
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardStates, ::testing::ValuesIn(rows()), [](const ::testing::TestParamInfo<Row>& i) {
  return "board" + std::to_string(i.param.mapper) + "_" + std::to_string(i.param.submapper) +
         (i.param.chr_ram ? "_chr_ram" : "");
});

uint32_t tag_of(const char* t) {
  return uint32_t(uint8_t(t[0])) | uint8_t(t[1]) << 8 | uint8_t(t[2]) << 16 | uint32_t(uint8_t(t[3])) << 24;
}

// Offset of the payload of the chunk with the tag, or 0.
size_t chunk_at(const std::vector<uint8_t>& b, const char* t, uint32_t* length) {
  for (size_t at = 32; at + 8 <= b.size();) {
    uint32_t tg, n;
    std::memcpy(&tg, &b[at], 4);
    std::memcpy(&n, &b[at + 4], 4);
    if (tg == tag_of(t)) {
      *length = n;
      return at + 8;
    }
    at += 8 + n;
  }
  return 0;
}

// The VRC7's FM core travels in the "OPLL" chunk: a state without it (from before) still loads
// and primes the core from its registers; a damaged or misplaced core is refused.
TEST(BoardStatesFixture, FmCoreChunk) {
  ASSERT_NO_FATAL_FAILURE(start_board(Row{85, 0, false}));
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  uint8_t* data = nullptr;
  size_t n = 0;
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save(&data, &n, message, sizeof message)) << message;
  const std::vector<uint8_t> good(data, data + n);
  std::free(data);
  uint32_t length = 0;
  const size_t core = chunk_at(good, "OPLL", &length);
  ASSERT_NE(core, 0u);
  EXPECT_EQ(length, uint32_t(OPLL_OBJECT_SIZE));
  auto load = [&](const std::vector<uint8_t>& b) {
    message[0] = 0;
    return cyc_state_load(b.data(), b.size(), message, sizeof message) ? std::string() : std::string(message);
  };
  std::vector<uint8_t> older = good;
  std::memcpy(&older[core - 8], "XXXX", 4);
  EXPECT_EQ(load(older), "");
  const std::string refused = "save state's \"OPLL\" chunk holds a clock that no run reaches";
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
  };
  for (const Case& c :
       {Case{"vibrato step", offsetof(OPLL_BODY, pm_step), 8}, Case{"tremolo step", offsetof(OPLL_BODY, am_step), 210},
        Case{"chip clock", offsetof(OPLL_BODY, clk), 1},
        Case{"phase", offsetof(OPLL_BODY, slot) + offsetof(OPLL_SLOT, phase), 0x80000}}) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[core + c.offset], &c.value, 4);
    const uint64_t hw_hash = cyc_hw_state_hash();
    EXPECT_EQ(load(b), refused) << c.name;
    EXPECT_EQ(cyc_hw_state_hash(), hw_hash) << c.name << ": the machine changed";
  }
  std::vector<uint8_t> shorter = good;
  shorter.erase(shorter.begin() + long(core + length - 1));
  uint32_t cut = length - 1;
  std::memcpy(&shorter[core - 4], &cut, 4);
  EXPECT_EQ(load(shorter), "save state sections do not match this machine");
  EXPECT_EQ(load(good), "");
}

// The Sunsoft-4 dual cartridge keeps its licence's remaining cycles where other boards stamp their
// last write: a state saved early in a run, the licence running, is one a run reaches and loads.
// A licence longer than a write starts is refused.
TEST(BoardStatesFixture, SunsoftLicenceEarlyInARun) {
  ASSERT_NO_FATAL_FAILURE(start_board(Row{68, 1, false}));
  for (int i = 0; i < 60 && hw_cart.last_write_cycle <= hw.cycles + 1; ++i) cyc_run_frame();
  ASSERT_GT(hw_cart.last_write_cycle, hw.cycles + 1) << "no licence ran past the cycle count";
  uint8_t* data = nullptr;
  size_t n = 0;
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save(&data, &n, message, sizeof message)) << message;
  const std::vector<uint8_t> good(data, data + n);
  std::free(data);
  EXPECT_TRUE(cyc_state_load(good.data(), good.size(), message, sizeof message)) << message;
  uint32_t length = 0;
  const size_t cart = chunk_at(good, "CART", &length);
  ASSERT_NE(cart, 0u);
  std::vector<uint8_t> longer = good;
  const uint64_t licence = 1024 * 105 + 1;
  std::memcpy(&longer[cart + offsetof(hw_cart_record, last_write_cycle)], &licence, 8);
  EXPECT_FALSE(cyc_state_load(longer.data(), longer.size(), message, sizeof message));
  EXPECT_STREQ(message, "save state's \"CART\" chunk holds a clock that no run reaches");
}

// The page pointer the native interval should hold for a page-table entry.
const uint8_t* page_of(int32_t e) {
  if (e & HW_PRG_OPEN_BUS) return nullptr;
  if (e < 0) return hw_cart.prg_ram + (uint32_t(e) & 0x1FFFFu);
  return hw_cart.prg_rom + e;
}

bool pages_follow_the_banks() {
  for (int p = 0; p < 8; ++p)
    if (hw_native_interval.pages[p] != page_of(hw_cart.prg_off[p])) return false;
  return true;
}

// After a state load and after a snapshot restore the native interval's page pointers follow the
// loaded banks, not the ones mapped before (the idle-loop wait reads code through them).
TEST(BoardStatesFixture, NativePagesFollowTheLoadedBanks) {
  for (const int mapper : {23, 24, 85}) {
    SCOPED_TRACE(mapper);
    ASSERT_NO_FATAL_FAILURE(start_board(Row{mapper, 0, false}));
    for (int i = 0; i < 2; ++i) cyc_run_frame();
    uint8_t* data = nullptr;
    size_t n = 0;
    char message[256] = "";
    ASSERT_TRUE(cyc_state_save(&data, &n, message, sizeof message)) << message;
    const std::vector<uint8_t> blob(data, data + n);
    std::free(data);
    cyc_snapshot* snap = cyc_snapshot_new();
    ASSERT_NE(snap, nullptr);
    cyc_snapshot_take(snap);
    int32_t saved[8];
    std::memcpy(saved, hw_cart.prg_off, sizeof saved);
    // Run on until the program has moved the PRG banks.
    for (int i = 0; i < 60 && std::memcmp(saved, hw_cart.prg_off, sizeof saved) == 0; ++i) cyc_run_frame();
    ASSERT_NE(std::memcmp(saved, hw_cart.prg_off, sizeof saved), 0) << "the banks never moved";
    ASSERT_TRUE(pages_follow_the_banks());

    ASSERT_TRUE(cyc_state_load(blob.data(), blob.size(), message, sizeof message)) << message;
    EXPECT_EQ(std::memcmp(saved, hw_cart.prg_off, sizeof saved), 0);
    EXPECT_TRUE(pages_follow_the_banks()) << "after the state load";

    for (int i = 0; i < 60 && std::memcmp(saved, hw_cart.prg_off, sizeof saved) == 0; ++i) cyc_run_frame();
    ASSERT_NE(std::memcmp(saved, hw_cart.prg_off, sizeof saved), 0) << "the banks never moved";
    cyc_snapshot_restore(snap);
    EXPECT_EQ(std::memcmp(saved, hw_cart.prg_off, sizeof saved), 0);
    EXPECT_TRUE(pages_follow_the_banks()) << "after the snapshot restore";
    cyc_snapshot_free(snap);
  }
}

// The program moves the CHR banks of the boards that have them, so the rows above load states
// with banks all over CHR memory.
TEST(BoardStatesFixture, MovesTheChrBanks) {
  for (const Row r : {Row{21, 0, false}, Row{22, 0, false}, Row{23, 0, false}, Row{25, 0, false}, Row{24, 0, false},
                      Row{26, 0, false}, Row{85, 0, false}, Row{19, 0, false}, Row{210, 0, false}, Row{4, 0, false},
                      Row{9, 0, false}, Row{69, 0, false}}) {
    SCOPED_TRACE(r.mapper);
    const std::vector<uint8_t> image = board_image(r);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    std::vector<uint32_t> banks;
    uint32_t highest = 0;
    for (int f = 0; f < 4; ++f) {
      cyc_run_frame();
      for (uint32_t off : hw_cart.chr_off) {
        if (std::find(banks.begin(), banks.end(), off) == banks.end()) banks.push_back(off);
        if (off > highest) highest = off;
      }
    }
    EXPECT_GE(banks.size(), 8u);
    EXPECT_GE(highest, 0x10000u) << "no bank beyond the first 64 KiB of CHR";
  }
}

}  // namespace
