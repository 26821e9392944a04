// The memory side of the mod call interface on real cartridges: pokes, ROM read overrides seen
// by real CPU reads, payloads, uploads and the background capture with its state section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_mod.h"
#include "host/cyc_state.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

void load(const std::vector<uint8_t>& image) {
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_run_frame();
}

class ModMemory : public ::testing::Test {
 protected:
  void SetUp() override { load(read_test_image(CYC_MOD_FIXTURE_NES)); }
  void TearDown() override {
    cyc_mod_isolate_end();
    cyc_mod_clear_rom_read_overrides();
  }
};

// A real CPU read of `address` inside a scope: LDA abs / STA $0400 / RTS placed in RAM.
uint8_t cpu_read(uint16_t address) {
  EXPECT_TRUE(cyc_mod_isolate_begin());
  const uint8_t code[7] = {0xAD, uint8_t(address), uint8_t(address >> 8), 0x8D, 0x00, 0x04, 0x60};
  std::memcpy(hw.ram + 0x500, code, sizeof code);
  cyc_mod_registers r{};
  r.s = 0xFD;
  EXPECT_TRUE(cyc_mod_call(0x0500, &r));
  const uint8_t v = hw.ram[0x400];
  cyc_mod_isolate_end();
  return v;
}

TEST_F(ModMemory, Pokes) {
  EXPECT_TRUE(cyc_mod_poke(0x0800, 0x5A));
  EXPECT_EQ(hw.ram[0], 0x5A);
  for (uint16_t a : {0x2000, 0x4016, 0x5FFF, 0x8000, 0xFFFF}) EXPECT_FALSE(cyc_mod_poke(a, 1)) << a;
  EXPECT_TRUE(cyc_mod_poke(0x7FFF, 0x77));
  EXPECT_EQ(cyc_mod_peek(0x7FFF), 0x77);
}

TEST_F(ModMemory, AddressOverridesAndTheirLimit) {
  const uint8_t plain = cyc_mod_peek(0xC000);
  EXPECT_FALSE(cyc_mod_set_rom_read_override(0x7FFF, 1));
  ASSERT_TRUE(cyc_mod_set_rom_read_override(0xC000, 0xEA));
  EXPECT_EQ(cpu_read(0xC000), 0xEA);
  EXPECT_EQ(cyc_mod_peek(0xC000), plain);  // peeks see the ROM itself
  for (int i = 1; i < 64; ++i) ASSERT_TRUE(cyc_mod_set_rom_read_override(uint16_t(0xE000 + i), 0));
  EXPECT_EQ(cyc_mod_rom_read_override_count(), 64u);
  EXPECT_FALSE(cyc_mod_set_rom_read_override(0xF000, 0));
  EXPECT_FALSE(cyc_mod_set_prg_read_override(0x10, cyc_mod_peek(0xC010), 0));
  EXPECT_TRUE(cyc_mod_set_rom_read_override(0xC000, 0xEB));  // an existing entry
  EXPECT_EQ(cpu_read(0xC000), 0xEB);
  cyc_mod_clear_rom_read_overrides();
  EXPECT_EQ(cpu_read(0xC000), plain);
}

TEST_F(ModMemory, PrgOverrideNeedsItsCompareByte) {
  const uint32_t off = 0x0C;  // INC $0300 at $C00C
  ASSERT_EQ(cyc_mod_prg_offset(0xC00C), int64_t(off));
  EXPECT_EQ(cyc_mod_prg_offset(0x7FFF), -1);
  EXPECT_FALSE(cyc_mod_set_prg_read_override(off, 0x00, 0x42));  // wrong compare byte
  ASSERT_TRUE(cyc_mod_set_prg_read_override(off, 0xEE, 0x42));
  EXPECT_EQ(cpu_read(0xC00C), 0x42);
  // Once the byte is patched the compare byte no longer matches and the read is the patch.
  uint64_t size = 0;
  uint8_t* prg = cyc_mod_prg_data_rw(&size);
  ASSERT_NE(prg, nullptr);
  prg[off] = 0xCE;
  EXPECT_EQ(cpu_read(0xC00C), 0xCE);
  EXPECT_TRUE(cyc_mod_remove_prg_read_override(off));
  EXPECT_FALSE(cyc_mod_remove_prg_read_override(off));
}

TEST_F(ModMemory, PayloadsAndUploads) {
  const uint64_t size = cyc_mod_copy_cart_payload(nullptr, 0);
  ASSERT_EQ(size, 16384u + 8192u);
  std::vector<uint8_t> payload(size, 0xCC);
  payload[5] = 0;
  EXPECT_EQ(cyc_mod_copy_cart_payload(payload.data(), size - 1), size);
  EXPECT_EQ(payload[5], 0);  // too small: nothing copied
  EXPECT_EQ(cyc_mod_copy_cart_payload(payload.data(), size), size);
  EXPECT_EQ(payload[0], 0x60);
  const std::vector<uint8_t> original = payload;
  payload[0x20] ^= 0xFF;
  payload[16384 + 3] ^= 0xFF;
  EXPECT_FALSE(cyc_mod_apply_cart_payload(payload.data(), size - 1));
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_FALSE(cyc_mod_apply_cart_data_payload(payload.data(), size));
  EXPECT_FALSE(cyc_mod_chr_poke(0, 1));
  EXPECT_FALSE(cyc_mod_prg_data_rw(nullptr));
  cyc_mod_isolate_end();
  std::vector<uint8_t> wrong = original;
  wrong[1] ^= 1;
  EXPECT_FALSE(cyc_mod_apply_cart_payload_guarded(wrong.data(), payload.data(), size));
  ASSERT_TRUE(cyc_mod_apply_cart_payload_guarded(original.data(), payload.data(), size));
  EXPECT_EQ(hw_cart.prg_rom[0x20], payload[0x20]);
  EXPECT_EQ(hw_cart.chr_mem[3], payload[16384 + 3]);
  EXPECT_EQ(hw_prg_data_modified, 1);  // nothing is translated in this program: the data form applies
  // CHR ROM is not writable; the nametable RAM takes an upload that fits.
  EXPECT_FALSE(cyc_mod_chr_poke(0x0010, 1));
  EXPECT_FALSE(cyc_mod_chr_poke(0x2000, 1));
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_TRUE(cyc_mod_ciram_upload(2044, bytes, 4));
  EXPECT_FALSE(cyc_mod_ciram_upload(2045, bytes, 4));
  EXPECT_FALSE(cyc_mod_ciram_upload(0, nullptr, 0));
  EXPECT_FALSE(cyc_mod_ciram_upload(16, bytes, ~uint64_t{0} - 8));  // a length whose sum with the offset wraps
  EXPECT_FALSE(cyc_mod_ciram_upload(0xFFFFFFFFu, bytes, 1));
  EXPECT_TRUE(cyc_mod_ciram_upload(2048, bytes, 0));
  EXPECT_EQ(cyc_ppu_ciram(nullptr)[2047], 4);
}

// With translated code covering a byte, the data form refuses a payload that changes it, even
// when the other changed bytes are pure data; the full form still applies.
TEST_F(ModMemory, DataPayloadRefusesATranslatedByte) {
  static uint8_t code_bytes[16384];
  code_bytes[0x0C / 8] = uint8_t(1 << (0x0C % 8));
  cyc_native_tables tables{};
  tables.code_bytes = code_bytes;
  const uint64_t size = cyc_mod_copy_cart_payload(nullptr, 0);
  std::vector<uint8_t> payload(size);
  cyc_mod_copy_cart_payload(payload.data(), size);
  const std::vector<uint8_t> original = payload;
  payload[0x0C] = 0xCE;  // INC becomes DEC: translated code
  payload[0x30] ^= 0xFF;
  const cyc_native_tables* was = cyc_native_active;
  cyc_native_active = &tables;
  const bool data_form = cyc_mod_apply_cart_data_payload(payload.data(), size);
  const bool unchanged = std::memcmp(hw_cart.prg_rom, original.data(), hw_cart.prg_len) == 0;
  payload[0x0C] = original[0x0C];
  const bool data_only = cyc_mod_apply_cart_data_payload(payload.data(), size);
  payload[0x0C] = 0xCE;
  const bool full = cyc_mod_apply_cart_payload(payload.data(), size);
  cyc_native_active = was;
  EXPECT_FALSE(data_form);
  EXPECT_TRUE(unchanged);
  EXPECT_TRUE(data_only);
  EXPECT_TRUE(full);
  EXPECT_EQ(hw_cart.prg_rom[0x0C], 0xCE);
  EXPECT_EQ(hw_prg_modified, 1);
}

TEST(ModMemoryStandIn, ChrPokeThroughTheBanking) {
  load(read_test_image(CYC_STANDIN_NES));
  ASSERT_TRUE(hw_cart.chr_is_ram);
  ASSERT_TRUE(cyc_mod_chr_poke(0x1405, 0x9C));
  const uint32_t off = (hw_cart.chr_off[5] | 0x005u) % hw_cart.chr_ram_size;
  EXPECT_EQ(hw_cart.chr_mem[off], 0x9C);
}

// An offset override applies only while its bank is mapped: after a bank switch the same CPU
// address reads the other bank's byte.
TEST(ModMemoryStandIn, OffsetOverrideFollowsTheBanking) {
  const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  load(image);
  const int64_t off = cyc_mod_prg_offset(0x8000);
  ASSERT_GE(off, 0);
  const uint8_t* prg = image.data() + 16;
  ASSERT_TRUE(cyc_mod_set_prg_read_override(uint32_t(off), prg[off], uint8_t(prg[off] ^ 0xFF)));
  EXPECT_EQ(cpu_read(0x8000), uint8_t(prg[off] ^ 0xFF));
  // Five serial writes to $E000 select another 16 KiB bank, then LDA $8000 / STA $0400.
  const uint8_t bank = uint8_t(((off >> 14) + 1) & 7);
  std::vector<uint8_t> code = {0xA9, bank};
  for (int i = 0; i < 5; ++i) {
    code.insert(code.end(), {0x8D, 0x00, 0xE0});
    if (i < 4) code.push_back(0x4A);
  }
  code.insert(code.end(), {0xAD, 0x00, 0x80, 0x8D, 0x00, 0x04, 0x60});
  ASSERT_TRUE(cyc_mod_isolate_begin());
  std::memcpy(hw.ram + 0x500, code.data(), code.size());
  cyc_mod_registers r{};
  r.s = 0xFD;
  ASSERT_TRUE(cyc_mod_call(0x0500, &r));
  const int64_t now = cyc_mod_prg_offset(0x8000);
  const uint8_t read = hw.ram[0x400];
  cyc_mod_isolate_end();
  ASSERT_GE(now, 0);
  ASSERT_NE(now, off);
  EXPECT_EQ(read, prg[now]);
  cyc_mod_clear_rom_read_overrides();
}

TEST(ModMemoryHooks, ApuHookOnlyInsideAScopeAndRamViewsInPairs) {
  auto hook = [](uint16_t, uint8_t, uint64_t) {};
  EXPECT_FALSE(cyc_mod_set_apu_write_hook(hook));
  EXPECT_TRUE(cyc_mod_set_apu_write_hook(nullptr));
  auto rd = [](uint16_t, uint16_t, uint8_t v) -> uint8_t { return v; };
  EXPECT_FALSE(cyc_mod_set_ram_view(rd, nullptr));
  EXPECT_TRUE(cyc_mod_set_ram_view(rd, rd));
  cyc_mod_set_ram_read_hook(rd);
  EXPECT_EQ(cyc_cpu_ram_write_policy, nullptr);
  EXPECT_TRUE(cyc_mod_set_ram_view(nullptr, nullptr));
}

// With sprites off and no left clip, the background layer is the whole picture.
TEST_F(ModMemory, CapturedBackgroundIsTheFrameAndSurvivesAState) {
  cyc_render_capture_background(true);
  std::vector<uint32_t> bg(61440);
  EXPECT_FALSE(cyc_render_background(bg.data()));
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  ASSERT_TRUE(cyc_render_background(bg.data()));
  EXPECT_EQ(0, std::memcmp(bg.data(), cyc_frame_argb(), 61440 * 4));

  uint8_t* state = nullptr;
  size_t length = 0;
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save(&state, &length, message, sizeof message)) << message;
  std::vector<uint32_t> saved = bg;
  cyc_run_frame();  // the background scrolls
  ASSERT_TRUE(cyc_render_background(bg.data()));
  ASSERT_NE(bg, saved);
  ASSERT_TRUE(cyc_state_load(state, length, message, sizeof message)) << message;
  std::free(state);
  ASSERT_TRUE(cyc_render_background(bg.data()));
  EXPECT_EQ(bg, saved);

  std::vector<uint8_t> section(cyc_background_section_bytes);
  EXPECT_EQ(cyc_background_section_write(section.data(), section.size() - 1), -1);
  ASSERT_EQ(cyc_background_section_write(section.data(), section.size()), int64_t(section.size()));
  EXPECT_TRUE(cyc_background_section_check(section.data(), section.size()));
  section[8 + 2 * 1000] = 0x00;
  section[8 + 2 * 1000 + 1] = 0x02;  // 512
  EXPECT_FALSE(cyc_background_section_check(section.data(), section.size()));
  EXPECT_FALSE(cyc_background_section_read(section.data(), section.size()));
  ASSERT_TRUE(cyc_render_background(bg.data()));
  EXPECT_EQ(bg, saved);  // the refused section changed nothing
  EXPECT_TRUE(cyc_background_section_read(nullptr, 0));
  EXPECT_FALSE(cyc_render_background(bg.data()));
  cyc_render_capture_background(false);
  EXPECT_EQ(cyc_background_section_write(section.data(), section.size()), 0);
}

}  // namespace
