// Translated code against the interpreter: the same image run both ways gives, with the trace on,
// the same bus records cycle by cycle, and with it off (native intervals live) the same state
// hashes, processor record, cycle count and audio at every frame end and observe line. Images: the
// stand-in under the game's own table, seeded random MMC1 images and public test cartridges
// translated whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "host/cyc_acccoin.h"
#include "host/cyc_mod.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/translated/translations.h"

namespace {

using run_compare::options;
using run_compare::outcome;
using run_compare::setting;

uint64_t g_native_before = 0;
uint64_t g_native_used = 0;  // translated cycles of the last translated run

setting interpreted(const cyc_native_tables* t) {
  return {"interpreter",
          [t] {
            cyc_native_active = t;
            cyc_run_native = 0;
          },
          [] {
            cyc_run_native = 1;
            cyc_native_active = nullptr;
          }};
}

setting translated(const cyc_native_tables* t) {
  return {"translated",
          [t] {
            cyc_native_active = t;
            cyc_run_native = 1;
            g_native_before = cyc_run_native_cycles;
          },
          [] {
            g_native_used = cyc_run_native_cycles - g_native_before;
            cyc_native_active = nullptr;
          }};
}

// Wraps a setting with a change made after power-on and undone after the run.
setting with(setting s, const std::string& name, std::function<void()> on, std::function<void()> off) {
  auto c = s.configure;
  auto u = s.unconfigure;
  s.name += " " + name;
  s.configure = [c, on] {
    c();
    on();
  };
  s.unconfigure = [u, off] {
    off();
    u();
  };
  return s;
}

const translated_image& image_named(const char* name) {
  for (size_t i = 0; i < kTranslatedImageCount; ++i)
    if (std::strcmp(kTranslatedImages[i].name, name) == 0) return kTranslatedImages[i];
  static const translated_image none{"", "", nullptr};
  return none;
}

std::vector<uint8_t> read_file(const char* path) { return run_compare::read_image(path, false); }

// Loads and powers on a translated image with its translation in force.
bool start(const translated_image& t) {
  const std::vector<uint8_t> image = read_file(t.path);
  if (t.tables == nullptr || cyc_load_ines(image.data(), image.size()) != 1) return false;
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_native_active = t.tables;
  return true;
}

class Translated : public ::testing::TestWithParam<size_t> {};

std::string image_name(const ::testing::TestParamInfo<size_t>& info) { return kTranslatedImages[info.param].name; }

// Cycle by cycle with the trace on, at an alignment that differs from image to image.
TEST_P(Translated, SameBusRecordsWithTheTraceOn) {
  const translated_image& t = kTranslatedImages[GetParam()];
  options o;
  o.image = read_file(t.path);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << t.path;
  o.frames = 12;
  o.alignment = uint32_t(GetParam() % 4);
  o.trace = true;
  const outcome r = run_compare::compare(o, interpreted(t.tables), translated(t.tables));
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_GT(g_native_used, 0u) << "no translated code ran";
}

// At every frame end and observe line with native intervals live, at another alignment.
TEST_P(Translated, SameStateWithIntervalsLive) {
  const translated_image& t = kTranslatedImages[GetParam()];
  options o;
  o.image = read_file(t.path);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << t.path;
  o.frames = 90;
  o.alignment = uint32_t((GetParam() + 1) % 4);
  const outcome r = run_compare::compare(o, interpreted(t.tables), translated(t.tables));
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_GT(g_native_used, 0u) << "no translated code ran";
  EXPECT_GT(r.b.native_cycles, r.a.native_cycles) << "no native interval opened";
}

INSTANTIATE_TEST_SUITE_P(Images, Translated, ::testing::Range(size_t(0), kTranslatedImageCount), image_name);

// The profile tables (PC histogram on) and every alignment of the stand-in.
TEST(TranslatedStandIn, ProfileTablesAndAllAlignments) {
  const translated_image& t = image_named("standin");
  ASSERT_NE(t.tables, nullptr);
  options o;
  o.image = read_file(t.path);
  o.frames = 40;
  for (uint32_t align = 0; align < 4; ++align) {
    o.alignment = align;
    auto on = [] { hr_pc_active = 1; };
    auto off = [] { hr_pc_active = 0; };
    const outcome r = run_compare::compare(o, with(interpreted(t.tables), "profiled", on, off),
                                           with(translated(t.tables), "profiled", on, off));
    EXPECT_TRUE(r.same) << "alignment " << align << ": " << r.difference;
    EXPECT_GT(g_native_used, 0u);
  }
}

// A profile run of the stand-in in translated code (the profile tables): with the trace on, the
// fetch-site counters, the profile's instruction count and the trace's instruction lines agree;
// with intervals live, full-clock fetches and deferred fetches together still make the count.
TEST(TranslatedStandIn, ProfileSiteCountersSumToTheInstructionsRun) {
  const translated_image& t = image_named("standin");
  ASSERT_NE(t.tables, nullptr);
  const std::vector<uint8_t> image = read_file(t.path);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
  cyc_native_active = t.tables;
  cyc_run_native = 1;
  ASSERT_TRUE(hr_pchist_begin());
  for (int f = 0; f < 60; ++f) cyc_run_frame();  // into the translated game loop
  auto instructions = [] {
    hr_context_sync();
    return hr_count.ctx[0].instructions + hr_count.ctx[1].instructions + hr_count.ctx[2].instructions;
  };
  auto fetch_sites = [] {
    hr_count_fold();
    return hr_count.site[4] + hr_count.site[5] + hr_count.site[9];
  };

  FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  cyc_trace_file = trace;
  cyc_trace_enabled = 1;
  const uint64_t sites0 = fetch_sites(), rom0 = hr_count.site[4], insn0 = instructions();
  const uint64_t native0 = cyc_run_native_cycles;
  for (int f = 0; f < 4; ++f) cyc_run_frame();
  cyc_trace_enabled = 0;
  cyc_trace_file = nullptr;
  std::rewind(trace);
  uint64_t traced = 0;
  char line[256];
  while (std::fgets(line, sizeof line, trace))
    if (std::strstr(line, " INSN ")) ++traced;
  std::fclose(trace);
  EXPECT_GT(cyc_run_native_cycles, native0);
  const uint64_t sites_after = fetch_sites();
  EXPECT_GT(hr_count.site[4], rom0) << "translated fetches count at their own site";
  EXPECT_EQ(instructions() - insn0, traced);
  EXPECT_EQ(sites_after - sites0, traced);

  // Intervals live: every instruction's fetch is either fully clocked or deferred.
  uint64_t fetched = 0;
  std::memset(hr_pc_fetches, 0, HR_PC_KEYS * sizeof *hr_pc_fetches);
  const uint64_t insn1 = instructions(), sites1 = fetch_sites();
  for (int f = 0; f < 4; ++f) cyc_run_frame();
  for (uint32_t k = 0; k < HR_PC_KEYS; ++k) fetched += hr_pc_fetches[k];
  EXPECT_EQ(fetched, instructions() - insn1) << "the histogram counts every fetch";
  EXPECT_LT(fetch_sites() - sites1, instructions() - insn1) << "some fetches were deferred";

  // The profile off, as in any plain run: the counters still run. Each settled interval is
  // counted once, in one ending column and one length bucket.
  hr_pc_active = 0;
  hr_count_fold();
  const hr_counts c0 = hr_count;
  const uint64_t spans0 = hw_native_interval_spans, insn2 = instructions();
  for (int f = 0; f < 4; ++f) cyc_run_frame();
  hw_native_flush();
  hr_count_fold();
  uint64_t ends = 0, lengths = 0;
  for (int e = 0; e < HR_END_COLUMNS; ++e) ends += hr_count.end[e] - c0.end[e];
  for (int b = 0; b < HR_LEN_BUCKETS; ++b) lengths += hr_count.len_log2[b] - c0.len_log2[b];
  EXPECT_GT(hw_native_interval_spans, spans0);
  EXPECT_EQ(ends, hw_native_interval_spans - spans0);
  EXPECT_EQ(lengths, hw_native_interval_spans - spans0);
  EXPECT_EQ((hr_count.fetch_full - c0.fetch_full) + (hr_count.fetch_native - c0.fetch_native), instructions() - insn2);
  cyc_native_active = nullptr;
}

// A wait loop (`JMP *`) run a budget's whole turns at once against turn by turn, at every
// alignment: the same state at every frame end and observe line, the same intervals, and the
// same run-profile counts. The game's loop, and AccuracyCoin's, which its NMI must leave on the
// exact cycle (branch_delays_irq has one too, but its IRQ keeps the interval shut there).
struct wait_loop_case {
  const char* name;
  int frames;
};

class TranslatedWaitLoop : public ::testing::TestWithParam<wait_loop_case> {};

TEST_P(TranslatedWaitLoop, AtOnceEqualsTurnByTurn) {
  const translated_image& t = image_named(GetParam().name);
  ASSERT_NE(t.tables, nullptr);
  options o;
  o.image = read_file(t.path);
  o.frames = GetParam().frames;
  constexpr size_t kWords = sizeof(hr_counts) / sizeof(uint64_t);
  static_assert(sizeof(hr_counts) == kWords * sizeof(uint64_t));
  uint64_t before[kWords], counted[2][kWords];
  auto words = [](uint64_t* to) {
    hr_context_sync();
    hr_count_fold();
    std::memcpy(to, &hr_count, sizeof hr_count);
  };
  auto spin = [&](int on) {
    return with(
        translated(t.tables), on ? "at once" : "turn by turn",
        [&, on] {
          hw_native_spin_enabled = uint8_t(on);
          words(before);
        },
        [&, on] {
          hw_native_flush();
          words(counted[on]);
          for (size_t k = 0; k < kWords; ++k) counted[on][k] -= before[k];
          hw_native_spin_enabled = 1;
        });
  };
  for (uint32_t align = 0; align < 4; ++align) {
    SCOPED_TRACE(align);
    o.alignment = align;
    const uint64_t spun0 = hw_native_spin_cycles;
    const outcome r = run_compare::compare(o, spin(0), spin(1));
    EXPECT_TRUE(r.same) << r.difference;
    EXPECT_GT(hw_native_spin_cycles, spun0) << "the wait loop never ran at once";
    EXPECT_EQ(r.a.native_cycles, r.b.native_cycles);
    EXPECT_EQ(r.a.native_spans, r.b.native_spans);
    EXPECT_GT(r.b.native_spans, 0u);
    for (size_t k = 0; k < kWords; ++k) EXPECT_EQ(counted[0][k], counted[1][k]) << "profile word " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, TranslatedWaitLoop,
                         ::testing::Values(wait_loop_case{"standin", 60}, wait_loop_case{"accuracycoin", 60}),
                         [](const ::testing::TestParamInfo<wait_loop_case>& i) { return std::string(i.param.name); });

// A patch of the program image as the mod layer will apply it: the live byte changes, the
// patch is sorted into code or data by the translation's code-byte map, and the guard epoch moves.
struct patch {
  uint32_t position;
  uint8_t value;
};

void apply(const patch& p, bool* code) {
  *code = cyc_native_prg_code_byte(p.position);
  hw_cart.prg_rom[p.position] = p.value;
  if (*code)
    hw_prg_modified = 1;
  else
    hw_prg_data_modified = 1;
  hw_rom_reads_refresh();
  hw_prg_guard_load();
}

void clear_patches() {
  hw_prg_modified = 0;
  hw_prg_data_modified = 0;
  hw_rom_reads_refresh();
}

// The first position in [from, to) of bank `bank` whose code bit is `want`.
int32_t find_byte(const cyc_native_tables* t, uint32_t from, uint32_t to, bool want) {
  const cyc_native_tables* saved = cyc_native_active;
  cyc_native_active = t;
  int32_t found = -1;
  for (uint32_t p = from; p < to && found < 0; ++p)
    if (cyc_native_prg_code_byte(p) == want) found = int32_t(p);
  cyc_native_active = saved;
  return found;
}

// The guard: a patched code byte takes its 1 KiB block off translated code (the interpreter runs
// there, counted as overlay instructions) and a patched data byte keeps translated code running
// through the checked tables; either way the run equals the interpreted run of the patched image.
TEST(TranslatedStandIn, GuardOverPatchedBytes) {
  const translated_image& t = image_named("standin");
  ASSERT_NE(t.tables, nullptr);
  const uint32_t nmi_block = 0x1D * 0x1000 + 0xC00;  // the NMI handler's block ($DC00 of bank $1D)
  const int32_t code = find_byte(t.tables, nmi_block, nmi_block + 0x400, true);
  const int32_t data = find_byte(t.tables, 0x1C * 0x1000, 0x1E * 0x1000, false);
  ASSERT_GE(code, 0);
  ASSERT_GE(data, 0);
  struct row {
    const char* name;
    uint32_t position;
    bool expect_code;
  } rows[] = {{"code byte", uint32_t(code), true}, {"data byte", uint32_t(data), false}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    options o;
    o.image = read_file(t.path);
    o.frames = 40;
    const uint8_t patched = uint8_t(o.image[16 + c.position] ^ 0x01);
    bool was_code = false;
    auto on = [&] { apply({c.position, patched}, &was_code); };
    const uint64_t overlay_before = cyc_run_overlay_interp_instructions;
    const outcome r = run_compare::compare(o, with(interpreted(t.tables), "patched", on, clear_patches),
                                           with(translated(t.tables), "patched", on, clear_patches));
    EXPECT_EQ(was_code, c.expect_code);
    EXPECT_TRUE(r.same) << r.difference;
    EXPECT_GT(g_native_used, 0u) << "translated code stopped everywhere";
    if (c.expect_code)
      EXPECT_GT(cyc_run_overlay_interp_instructions, overlay_before) << "the patched block still ran translated";
    else
      EXPECT_EQ(cyc_run_overlay_interp_instructions, overlay_before) << "a data patch invalidated code";
  }
}

// ROM-read overrides as the mod layer installs them: one on a byte the translation compiled
// (by CPU address or by PRG position) takes that block to the interpreter, one on a data byte
// keeps translated code running; either way the run equals the interpreted run, frame by frame.
TEST(TranslatedStandIn, RomReadOverridesOnCodeBytes) {
  const translated_image& t = image_named("standin");
  ASSERT_NE(t.tables, nullptr);
  const uint32_t nmi_block = 0x1D * 0x1000 + 0xC00;  // $DC00 of bank $1D, in slot 5
  const std::vector<uint8_t> image = read_file(t.path);
  // The NMI handler's first opcode (the vector at the end of the fixed bank): it runs every frame.
  const uint16_t nmi = uint16_t(image[16 + 0x1FFFA] | image[16 + 0x1FFFB] << 8);
  ASSERT_GE(nmi, 0xDC00);
  ASSERT_LT(nmi, 0xE000);
  const int32_t code = int32_t(0x1D * 0x1000 + (nmi & 0xFFF));
  ASSERT_EQ(find_byte(t.tables, uint32_t(code), uint32_t(code) + 1, true), code) << "not a compiled byte";
  const int32_t data = find_byte(t.tables, 0x1D * 0x1000, 0x1E * 0x1000, false);
  ASSERT_GE(data, 0);
  auto cpu_address = [](int32_t position) { return uint16_t(0xD000 + (uint32_t(position) & 0xFFF)); };
  struct row {
    const char* name;
    int32_t position;
    bool by_prg;
    uint8_t value;  // a NOP where the handler's first instruction was
  } rows[] = {{"code byte by address", code, false, 0xEA},
              {"code byte by PRG position", code, true, 0xEA},
              {"data byte by address", data, false, uint8_t(image[16 + size_t(data)] ^ 1)}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    options o;
    o.image = image;
    o.frames = 40;
    const uint8_t original = image[16 + size_t(c.position)];
    auto on = [&] {
      const bool ok = c.by_prg ? cyc_mod_set_prg_read_override(uint32_t(c.position), original, c.value)
                               : cyc_mod_set_rom_read_override(cpu_address(c.position), c.value);
      EXPECT_TRUE(ok);
    };
    const outcome r =
        run_compare::compare(o, with(interpreted(t.tables), "override", on, cyc_mod_clear_rom_read_overrides),
                             with(translated(t.tables), "override", on, cyc_mod_clear_rom_read_overrides));
    EXPECT_TRUE(r.same) << r.difference;
    EXPECT_GT(g_native_used, 0u) << "translated code stopped everywhere";
  }

  // The block is taken off only while the override is there, and only for a code byte.
  ASSERT_TRUE(start(t)) << t.path;
  for (int f = 0; f < 30; ++f) cyc_run_frame();
  const uint16_t entry = nmi;
  ASSERT_TRUE(cyc_native_has(entry));
  ASSERT_TRUE(cyc_mod_set_rom_read_override(cpu_address(code), 0xEA));
  EXPECT_FALSE(cyc_native_has(entry));
  cyc_mod_clear_rom_read_overrides();
  EXPECT_TRUE(cyc_native_has(entry));
  ASSERT_TRUE(cyc_mod_set_rom_read_override(uint16_t(0xDC00 + 0x400 + 0x10), 0xEA));  // outside the block
  EXPECT_TRUE(cyc_native_has(entry));
  const int32_t block_data = find_byte(t.tables, nmi_block, nmi_block + 0x400, false);
  if (block_data >= 0) {
    ASSERT_TRUE(cyc_mod_set_rom_read_override(cpu_address(block_data), 0xEA));
    EXPECT_TRUE(cyc_native_has(entry)) << "a data byte in the block took it off";
  }
  cyc_mod_clear_rom_read_overrides();
  cyc_native_active = nullptr;
}

// Restoring the patched byte brings translated code back to its block.
TEST(TranslatedStandIn, RestoredByteBringsTranslatedCodeBack) {
  const translated_image& t = image_named("standin");
  ASSERT_TRUE(start(t)) << t.path;
  for (int f = 0; f < 30; ++f) cyc_run_frame();
  const uint32_t block = 0x1D * 0x1000 + 0xC00;
  const int32_t code = find_byte(t.tables, block, block + 0x400, true);
  ASSERT_GE(code, 0);
  const uint8_t original = hw_cart.prg_rom[code];
  auto frames = [](int n) {
    const uint64_t native = cyc_run_native_cycles, overlay = cyc_run_overlay_interp_cycles;
    for (int f = 0; f < n; ++f) cyc_run_frame();
    return std::make_pair(cyc_run_native_cycles - native, cyc_run_overlay_interp_cycles - overlay);
  };
  bool was_code;
  apply({uint32_t(code), uint8_t(original ^ 0x01)}, &was_code);
  const auto patched = frames(10);
  apply({uint32_t(code), original}, &was_code);
  const auto restored = frames(10);
  clear_patches();
  cyc_native_active = nullptr;
  EXPECT_GT(patched.second, 0u) << "the patched block ran translated";
  EXPECT_EQ(restored.second, 0u) << "the restored block still ran on the interpreter";
  EXPECT_GT(restored.first, patched.first);
}

// The run loop enters a chunk only at one of its instruction starts, and a chunk entered anywhere
// else returns without a bus cycle.
TEST(TranslatedStandIn, ChunkEnteredOffItsStartsRunsNothing) {
  const translated_image& t = image_named("standin");
  ASSERT_TRUE(start(t)) << t.path;
  for (int f = 0; f < 5; ++f) cyc_run_frame();
  // $C000-$CFFF is bank $1C under the fixed mapping; find a byte that is no instruction start.
  const cyc_native_view& v = t.tables->views[0x1C * 8 + 4];
  ASSERT_NE(v.bitmap, nullptr);
  uint16_t off = 0;
  while (off < 0x400 && ((v.bitmap[off >> 3] >> (off & 7)) & 1)) ++off;
  ASSERT_LT(off, 0x400);
  const uint16_t pc_before = cpu.pc;
  cpu.pc = uint16_t(0xC000 + off);
  EXPECT_FALSE(cyc_native_has(cpu.pc));
  const uint64_t cycles = cyc_cycle_count();
  v.chunks[0]();
  EXPECT_EQ(cyc_cycle_count(), cycles);
  EXPECT_EQ(cpu.pc, 0xC000 + off);
  cpu.pc = pc_before;
  cyc_native_active = nullptr;
}

// The stand-in's translation has exactly the game table's view entries and chunks.
TEST(TranslatedStandIn, TablesHoldTheGameTable) {
  const translated_image& t = image_named("standin");
  ASSERT_NE(t.tables, nullptr);
  int views = 0, chunks = 0;
  for (int i = 0; i < 256; ++i) {
    const cyc_native_view* tables[4] = {&t.tables->views[i], &t.tables->checked_views[i], &t.tables->profile_views[i],
                                        &t.tables->checked_profile_views[i]};
    for (const cyc_native_view* v : tables) EXPECT_EQ(v->bitmap, tables[0]->bitmap) << "view " << i;
    if (!tables[0]->bitmap) continue;
    ++views;
    for (int k = 0; k < 4; ++k) {
      const bool have = tables[0]->chunks[k] != nullptr;
      chunks += have;
      for (const cyc_native_view* v : tables) EXPECT_EQ(v->chunks[k] != nullptr, have);
      if (have) {
        EXPECT_NE(tables[0]->chunks[k], tables[1]->chunks[k]) << "view " << i << " block " << k;
      }
    }
  }
  EXPECT_EQ(views, 20);
  EXPECT_EQ(chunks, 41);
  // The three cross-page instructions the stand-in places at $FFF.
  for (const auto& [bank, slot] : {std::pair{0x10, 0}, {0x12, 2}, {0x15, 1}}) {
    const cyc_native_cross& c = t.tables->cross[(bank * 8 + slot) * 2 + 1];
    EXPECT_GT(c.count, 0) << "bank " << bank;
    EXPECT_EQ(c.next_page, 1);
    EXPECT_EQ(c.position, (bank + 1) * 0x1000);
  }
}

// AccuracyCoin driven through its whole menu scores the same translated as interpreted.
TEST(TranslatedAccuracyCoin, ScoresTheSameAsInterpreted) {
  const translated_image& t = image_named("accuracycoin");
  ASSERT_NE(t.tables, nullptr);
  const std::vector<uint8_t> image = read_file(t.path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << t.path;
  struct score {
    acccoin_results r;
    uint64_t mem, native;
  };
  auto run = [&](bool native) {
    EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_native_active = t.tables;
    cyc_run_native = native ? 1 : 0;
    const uint64_t before = cyc_run_native_cycles;
    acccoin_driver_state d;
    acccoin_driver_init(&d);
    for (int f = 0; f < 200000 && !d.done; ++f) {
      cyc_set_controller(0, acccoin_driver_tick(&d, cyc_cpu_ram()));
      cyc_run_frame();
    }
    score s{};
    acccoin_report(&s.r, hw_cart.prg_rom, hw_cart.prg_len, cyc_cpu_ram(), nullptr, false);
    s.mem = cyc_mem_state_hash();
    s.native = cyc_run_native_cycles - before;
    cyc_run_native = 1;
    cyc_native_active = nullptr;
    return s;
  };
  const score a = run(false), b = run(true);
  EXPECT_GT(a.r.tests, 100u);
  EXPECT_EQ(b.r.passed, a.r.passed);
  EXPECT_EQ(b.r.failed, a.r.failed);
  EXPECT_EQ(b.r.not_run, a.r.not_run);
  EXPECT_EQ(b.mem, a.mem);
  EXPECT_GT(b.native, 0u);
}

}  // namespace

namespace {

// The front door's mapping rules, on the stand-in with its pages set by hand.
TEST(TranslatedFrontDoor, MappingDecidesWhereTranslatedCodeMayRun) {
  const translated_image& t = image_named("standin");
  ASSERT_TRUE(start(t)) << t.path;
  auto map = [](int slot, uint32_t bank) { hw_cart.prg_off[slot] = int32_t(bank << 12); };
  map(0, 0x10);
  map(1, 0x11);
  // The instruction at $8FFF of bank $10 takes its operands from the next page.
  EXPECT_TRUE(cyc_native_has(0x8FFF));
  map(1, 0x15);
  EXPECT_FALSE(cyc_native_has(0x8FFF)) << "entered with another bank after it";
  EXPECT_TRUE(cyc_native_has(0x8000));  // the rest of the page does not care
  // Banks from 32 on never have translated code, whatever the tables say of bank & 31.
  map(0, 0x10 + 32);
  EXPECT_FALSE(cyc_native_has(0x8000));
  // A bank without a translation in this slot.
  map(0, 0x11);
  EXPECT_FALSE(cyc_native_has(0x8000));
  cyc_native_active = nullptr;
}

// A program of any size but 128 KiB has no guard: once it is patched, no translated code runs.
TEST(TranslatedFrontDoor, NoGuardNoTranslatedCodeOverAPatch) {
  const translated_image& t = image_named("accuracycoin");
  ASSERT_TRUE(start(t)) << t.path;
  for (int f = 0; f < 10; ++f) cyc_run_frame();
  EXPECT_FALSE(cyc_native_prg_guard_available());
  const uint64_t before = cyc_run_native_cycles;
  hw_prg_modified = 1;
  for (int f = 0; f < 10; ++f) cyc_run_frame();
  EXPECT_EQ(cyc_run_native_cycles, before);
  hw_prg_modified = 0;
  for (int f = 0; f < 10; ++f) cyc_run_frame();
  EXPECT_GT(cyc_run_native_cycles, before);
  cyc_native_active = nullptr;
}

}  // namespace
