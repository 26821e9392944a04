// Save states: the round trip, every refusal of a damaged or foreign state (with the machine left
// exactly as it was), the light gun and region rules, mod sections and the state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_input.h"
#include "host/cyc_state.h"
#include "host/mod_savestate.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tests/util/scratch_dir.h"

namespace {

using Blob = std::vector<uint8_t>;

// Packs four characters with the first in the lowest byte, so "CART" becomes 0x54524143. That
// equals the chunk's tag bytes read back by memcpy on a little-endian host. The last character is
// widened before its shift, because a value of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t tag(const char* t) {
  return uint32_t(uint8_t(t[0])) | uint8_t(t[1]) << 8 | uint8_t(t[2]) << 16 | uint32_t(uint8_t(t[3])) << 24;
}

// Offset of the first chunk's payload with the tag, or 0.
size_t find_chunk(const Blob& b, const char* t, uint32_t* length = nullptr) {
  // The chunks start after a 32-byte header, so a payload offset is at least 40 and 0 can stand
  // for "not found".
  size_t at = 32;
  // A tag and a length must both still fit, which keeps the two reads below inside the blob and
  // ends the walk on a cut one.
  while (at + 8 <= b.size()) {
    uint32_t tg, n;
    std::memcpy(&tg, &b[at], 4);
    std::memcpy(&n, &b[at + 4], 4);
    if (tg == tag(t)) {
      // Callers subtract from the returned offset to reach the chunk's header: the length field is
      // at payload - 4 and the tag at payload - 8.
      if (length) *length = n;
      return at + 8;
    }
    // Payloads are not padded, so a 65-byte payload puts the next header 73 bytes on. Headers may
    // therefore lie at odd offsets, which is why they are read with memcpy.
    at += 8 + n;
  }
  return 0;
}

// A chunk placed right before "END ".
Blob with_chunk(Blob b, const char* t, const Blob& payload) {
  // The chunk is a 4-byte tag, a 4-byte payload length and the payload. The blob is taken by
  // value, so the caller's stays unchanged.
  Blob c(8 + payload.size());
  const uint32_t tg = tag(t), n = uint32_t(payload.size());
  std::memcpy(&c[0], &tg, 4);
  std::memcpy(&c[4], &n, 4);
  // With an empty payload the vector holds just the 8 header bytes, and indexing element 8 would
  // be out of range.
  if (!payload.empty()) std::memcpy(&c[8], payload.data(), payload.size());
  // The last 8 bytes are taken to be the END chunk, a header without payload, so the blob must be
  // complete. Offsets of the chunks already in it stay valid, and a second chunk with the same tag
  // comes after the first.
  b.insert(b.end() - 8, c.begin(), c.end());
  return b;
}

// Copies the bytes because a field inside a chunk need not be aligned for a 64-bit read. The
// caller keeps the offset in range.
uint64_t read_u64(const Blob& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, &b[at], 8);
  return v;
}

// The type argument sets how many bytes are overwritten. Callers name it, because a plain literal
// would deduce int and write 4 bytes, spilling over the neighbour of a 16-bit field.
template <class T>
void poke_at(Blob& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

// What the tests compare to tell whether a load changed something: two hashes, plus copies of the
// processor and light gun records.
struct Machine {
  uint64_t mem, hw_hash;
  cpu_record cpu_copy;
  hw_zapper_record zapper;
};
Machine machine() { return Machine{cyc_mem_state_hash(), cyc_hw_state_hash(), cpu, hw_zapper}; }
// The processor record is compared byte for byte. Of the light gun only port and trigger count, so
// a difference in its position or stamps must be checked separately.
bool same(const Machine& a, const Machine& b) {
  return a.mem == b.mem && a.hw_hash == b.hw_hash && std::memcmp(&a.cpu_copy, &b.cpu_copy, sizeof a.cpu_copy) == 0 &&
         a.zapper.port == b.zapper.port && a.zapper.trigger == b.zapper.trigger;
}

class State : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = read_test_image(CYC_STANDIN_NES);
    ASSERT_FALSE(image_.empty()) << CYC_STANDIN_NES;
    // Sections or a host table left by an earlier test would add chunks to each save and change
    // which states are accepted.
    nes_mod_savestate_reset_for_tests();
    cyc_state_set_host(nullptr);
    power(0);
  }
  // Detaches the gun and returns to region 0, since a test that attached a gun or switched to PAL
  // would otherwise change the version of the states saved by the next one.
  void TearDown() override {
    nes_mod_savestate_reset_for_tests();
    cyc_state_set_host(nullptr);
    cyc_zapper_attach(0);
    cyc_set_region(0);
  }
  // Region 0 is NTSC and 1 is PAL. The region is set before the image is loaded and powered on,
  // and the frames then move the machine away from its power-on state. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void power(uint32_t region, int frames = 20) {
    ASSERT_TRUE(cyc_set_region(region));
    ASSERT_EQ(cyc_load_ines(image_.data(), image_.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    for (int i = 0; i < frames; ++i) cyc_run_frame();
  }
  // The saved buffer belongs to the caller and is released with std::free once copied. It uses
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  Blob save() {
    uint8_t* data = nullptr;
    size_t n = 0;
    char message[256] = "";
    EXPECT_TRUE(cyc_state_save(&data, &n, message, sizeof message)) << message;
    Blob b(data, data + n);
    std::free(data);
    return b;
  }
  // Returns an empty string for a successful load and the refusal's message otherwise, so one
  // comparison checks both the result and the wording.
  std::string load(const Blob& b) {
    char message[256] = "";
    return cyc_state_load(b.data(), b.size(), message, sizeof message) ? "" : message;
  }
  std::vector<uint8_t> image_;
};

TEST_F(State, RoundTripRestoresTheMachineAndContinuesAlike) {
  const Blob b = save();
  EXPECT_EQ(std::memcmp(b.data(), "CYCSTATE", 8), 0);
  uint32_t version;
  std::memcpy(&version, &b[8], 4);
  // The version follows from what the state holds: 2 for plain NTSC, 3 with a light gun attached
  // and 4 for PAL.
  EXPECT_EQ(version, 2u);
  // Chunks that depend on a disk program or a host table must be absent here, as the loader
  // refuses them on a machine without one.
  EXPECT_EQ(find_chunk(b, "FDSM"), 0u);
  EXPECT_EQ(find_chunk(b, "FDSH"), 0u);
  EXPECT_EQ(find_chunk(b, "HOST"), 0u);
  EXPECT_NE(find_chunk(b, "CHRR"), 0u);
  const Machine at_save = machine();
  const uint32_t frame = cyc_ring_frame;
  // Ten frames further on, the machine differs from the state, and its new condition is the
  // reference for the replay below.
  for (int i = 0; i < 10; ++i) cyc_run_frame();
  const Machine later = machine();
  const uint32_t loads = cyc_state_load_count;
  ASSERT_EQ(load(b), "");
  EXPECT_EQ(cyc_state_load_count, loads + 1);
  EXPECT_EQ(cyc_ring_frame, frame);
  EXPECT_TRUE(same(machine(), at_save));
  // Equal hashes right after the load could miss something that the hashes leave out. Replaying
  // the same ten frames shows such a difference once it affects the run.
  for (int i = 0; i < 10; ++i) cyc_run_frame();
  EXPECT_TRUE(same(machine(), later));
}

// Each damaged or foreign state gets its message and changes nothing.
TEST_F(State, DamagedStatesAreRefusedWithTheirMessage) {
  const Blob good = save();
  // The offsets are found once in the unharmed state and stay valid for the copies, because the
  // cases that use them overwrite bytes in place.
  const size_t cart = find_chunk(good, "CART"), hw_at = find_chunk(good, "HW  "), ppu_at = find_chunk(good, "PPU "),
               apu_at = find_chunk(good, "APU "), time_at = find_chunk(good, "TIME");
  // An offset of 0 would send the edits into the file header and test another refusal than the one
  // named.
  ASSERT_TRUE(cart && hw_at && ppu_at && apu_at && time_at);
  const std::string mismatch = "save state sections do not match this machine";
  struct Case {
    const char* name;
    std::function<void(Blob&)> damage;
    std::string message;
  };
  // The header cases show its layout: magic at 0, version at 8, program digest at 12, cartridge
  // digest at 16, layout at 20 and game id at 24, with the CPU chunk's tag at 32. A chunk goes
  // missing by renaming its tag to XXXX, which keeps the lengths valid. A negative page entry
  // means cart RAM: INT32_MIN | 0x1F800 starts 2,048 bytes before the end of the 131,072-byte
  // area, too near it for a whole page. Limits are mostly tested one step over, such as dot 341
  // where 340 is the last.
  const Case cases[] = {
      {"31 bytes", [](Blob& b) { b.resize(31); }, "not a save state"},
      {"magic", [](Blob& b) { b[7] = 'F'; }, "not a save state"},
      {"version 0", [](Blob& b) { poke_at<uint32_t>(b, 8, 0); }, "save state of another version"},
      {"version 5", [](Blob& b) { poke_at<uint32_t>(b, 8, 5); }, "save state of another version"},
      {"program digest", [](Blob& b) { b[12] ^= 1; }, "save state of another program"},
      {"cartridge digest", [](Blob& b) { b[16] ^= 1; }, "save state of another program"},
      {"game id", [](Blob& b) { b[24] ^= 1; }, "save state of another program"},
      {"layout", [](Blob& b) { b[20] ^= 1; }, "save state of another build"},
      {"trailing byte", [](Blob& b) { b.push_back(0); }, "trailing bytes after the save state"},
      {"cut inside a chunk", [](Blob& b) { b.erase(b.end() - 20, b.end()); }, "truncated save state"},
      {"no END", [](Blob& b) { b.erase(b.end() - 8, b.end()); }, "truncated save state"},
      {"chunk longer than the file", [&](Blob& b) { poke_at<uint32_t>(b, cart - 4, 0x7FFFFFFF); },
       "truncated save state"},
      {"CPU missing", [](Blob& b) { poke_at<uint32_t>(b, 32, tag("XXXX")); }, mismatch},
      {"CHRR missing", [](Blob& b) { poke_at<uint32_t>(b, find_chunk(b, "CHRR") - 8, tag("XXXX")); }, mismatch},
      {"PICR missing", [](Blob& b) { poke_at<uint32_t>(b, find_chunk(b, "PICR") - 8, tag("XXXX")); }, mismatch},
      {"PRG length", [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, prg_len), 0x40000); },
       mismatch},
      {"CHR size", [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, chr_len), 0x40000); }, mismatch},
      {"CHR-RAM flag", [&](Blob& b) { b[cart + offsetof(hw_cart_record, chr_is_ram)] ^= 1; }, mismatch},
      {"CHR-RAM offset",
       [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, chr_ram_offset), 0x100000); }, mismatch},
      {"CHR-RAM size", [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, chr_ram_size), 0x100000); },
       mismatch},
      {"cart-RAM size", [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, prg_ram_size), 0x20000); },
       mismatch},
      {"board", [&](Blob& b) { poke_at<uint16_t>(b, cart + offsetof(hw_cart_record, mapper), 4); }, mismatch},
      {"four-screen", [&](Blob& b) { b[cart + offsetof(hw_cart_record, header.four_screen)] ^= 1; }, mismatch},
      {"page beyond PRG", [&](Blob& b) { poke_at<int32_t>(b, cart + offsetof(hw_cart_record, prg_off) + 4, 0x1F001); },
       mismatch},
      {"page beyond cart RAM",
       [&](Blob& b) { poke_at<int32_t>(b, cart + offsetof(hw_cart_record, prg_off), INT32_MIN | 0x1F800); }, mismatch},
      {"CHR bank beyond CHR",
       [&](Blob& b) { poke_at<uint32_t>(b, cart + offsetof(hw_cart_record, chr_off) + 8, 0x2000); }, mismatch},
      {"hw tick", [&](Blob& b) { b[hw_at + offsetof(hw_record, tick)] = 13; }, mismatch},
      {"hw align", [&](Blob& b) { b[hw_at + offsetof(hw_record, align)] = 4; }, mismatch},
      {"scanline", [&](Blob& b) { poke_at<uint16_t>(b, ppu_at + offsetof(ppu_record, scanline), 262); }, mismatch},
      {"dot", [&](Blob& b) { poke_at<uint16_t>(b, ppu_at + offsetof(ppu_record, dot), 341); }, mismatch},
      {"fine x", [&](Blob& b) { b[ppu_at + offsetof(ppu_record, fine_x)] = 8; }, mismatch},
      {"secondary OAM index", [&](Blob& b) { b[ppu_at + offsetof(ppu_record, oam2_addr)] = 33; }, mismatch},
      {"triangle step", [&](Blob& b) { b[apu_at + offsetof(apu_record, triangle.step)] = 32; }, mismatch},
      {"pulse step", [&](Blob& b) { b[apu_at + offsetof(apu_record, pulse[1].step)] = 8; }, mismatch},
      {"extra scanlines", [&](Blob& b) { poke_at<uint16_t>(b, time_at, 263); }, "invalid CPU budget enhancement state"},
      {"extra line without active", [&](Blob& b) { poke_at<uint16_t>(b, time_at + 2, 1); },
       "invalid CPU budget enhancement state"},
      {"TIME in version 1", [](Blob& b) { poke_at<uint32_t>(b, 8, 1); }, "invalid CPU budget enhancement state"},
      {"version 3 without a gun", [](Blob& b) { poke_at<uint32_t>(b, 8, 3); }, "invalid Zapper state"},
      {"gun in version 2", [](Blob& b) { b = with_chunk(b, "ZAPP", Blob(24, 0)); }, "invalid Zapper state"},
      {"version 4 without REGN", [](Blob& b) { poke_at<uint32_t>(b, 8, 4); },
       "save state has incompatible region or invalid clock phase"},
      {"REGN in version 2", [](Blob& b) { b = with_chunk(b, "REGN", Blob(8, 0)); },
       "save state has incompatible region or invalid clock phase"},
      {"FM core without a VRC7", [](Blob& b) { b = with_chunk(b, "OPLL", Blob(3640, 0)); }, mismatch},
      {"disk image chunk", [](Blob& b) { b = with_chunk(b, "FDSM", Blob(4, 0)); }, "save state of a disk program"},
      {"disk fast-load chunk", [](Blob& b) { b = with_chunk(b, "FDSH", Blob()); }, "save state of a disk program"},
      {"HOST without a host table", [](Blob& b) { b = with_chunk(b, "HOST", Blob(40, 0)); },
       "save state's host section does not match this host"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so damages do not add up and the message belongs to one
    // cause.
    Blob b = good;
    c.damage(b);
    const Machine before = machine();
    EXPECT_EQ(load(b), c.message) << c.name;
    EXPECT_TRUE(same(machine(), before)) << c.name << ": the machine changed";
  }
  // A chunk of an unknown tag is passed over.
  EXPECT_EQ(load(with_chunk(good, "ZZZZ", Blob(5, 1))), "");
}

// A clock or time stamp that no run reaches is refused, naming its chunk, and changes nothing;
// the first row is the state that once hung the run (the dot clock 10^12 dots ahead).
TEST_F(State, ClocksNoRunReachesAreRefusedNamingTheirChunk) {
  const Blob good = save();
  const size_t hw_at = find_chunk(good, "HW  "), ppu_at = find_chunk(good, "PPU "), apu_at = find_chunk(good, "APU "),
               cart = find_chunk(good, "CART"), picr = find_chunk(good, "PICR");
  ASSERT_TRUE(hw_at && ppu_at && apu_at && cart && picr);
  // The native renderer's block is nested in the picture record, so its fields lie at the chunk
  // offset plus two offsetof values.
  const size_t nat = ppu_at + offsetof(ppu_record, nat);
  // The edits are relative to the saved clocks. A fixed number could happen to be plausible for
  // the state at hand.
  const uint64_t clock = read_u64(good, nat + offsetof(ppu_native_block, clock));
  const uint64_t cycles = read_u64(good, hw_at + offsetof(hw_record, cycles));
  // The cases below edit the native block's clocks, which presumes that this renderer was the
  // active one when the state was saved.
  ASSERT_EQ(good[nat + offsetof(ppu_native_block, active)], 1) << "the stand-in runs the native renderer";
  // The tag is quoted with its padding blanks, as in "PPU " and "HW  ".
  auto refusal = [](const char* chunk) {
    return std::string("save state's \"") + chunk + "\" chunk holds a clock that no run reaches";
  };
  // The chunk is the one the message names, which need not be the one edited. A cycle count 1,000
  // ahead is written to "HW  " but shows as a disagreement with the picture's clock, so "PPU " is
  // named.
  struct Case {
    const char* name;
    std::function<void(Blob&)> damage;
    const char* chunk;
  };
  // These values fit their fields and fail only against a clock, a table or a hardware limit. Dot
  // 100 is a legal position but not the one that belongs to the saved clock. The frame origin is
  // moved back by 3 * 89,342 dots, three NTSC frames of 262 lines with 341 dots each. Pulse timer
  // 0x800 is 2,048, one more than 11 bits hold.
  const Case cases[] = {
      {"dot clock 10^12 ahead",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, clock), clock + 1000000000000ull); },
       "PPU "},
      {"dot clock behind", [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, clock), clock - 100); },
       "PPU "},
      {"cycle count ahead of the picture",
       [&](Blob& b) { poke_at<uint64_t>(b, hw_at + offsetof(hw_record, cycles), cycles + 1000); }, "PPU "},
      {"cycle count past any run",
       [&](Blob& b) { poke_at<uint64_t>(b, hw_at + offsetof(hw_record, cycles), uint64_t{1} << 60); }, "HW  "},
      {"frame origin after the clock",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, frame_origin), clock + 1); }, "PPU "},
      {"frame origin frames behind",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, frame_origin), clock - 3 * 89342); },
       "PPU "},
      {"position off the clock", [&](Blob& b) { poke_at<uint16_t>(b, ppu_at + offsetof(ppu_record, dot), 100); },
       "PPU "},
      {"native extra lines", [&](Blob& b) { poke_at<uint16_t>(b, nat + offsetof(ppu_native_block, extra_lines), 263); },
       "PPU "},
      {"register effect far ahead",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, due) + 16, clock + 100000); }, "PPU "},
      {"sprite-0 prediction frames ahead",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, s0_dot), clock + 1000000); }, "PPU "},
      {"$2000 write after the clock",
       [&](Blob& b) { poke_at<uint64_t>(b, nat + offsetof(ppu_native_block, w2000_dot), clock + 1); }, "PPU "},
      {"open-bus decay far ahead",
       [&](Blob& b) {
         // The bus value is made nonzero along with its deadline, so there is something left to
         // decay whatever the saved bus held.
         b[ppu_at + offsetof(ppu_record, io_bus)] = 1;
         poke_at<uint64_t>(b, ppu_at + offsetof(ppu_record, io_decay_deadline), clock + 10 * ppu_io_decay_dots);
       },
       "PPU "},
      {"extra line outside the extra lines",
       [&](Blob& b) {
         // Line number and active flag are set together. The line alone would be refused earlier
         // as an invalid CPU budget state; with both set, the TIME chunk is consistent in itself
         // and contradicts only the picture's position.
         const size_t t = find_chunk(b, "TIME");
         poke_at<uint16_t>(b, t + 2, 1);
         b[t + 4] = 1;
       },
       "PPU "},
      {"raster clock ahead", [&](Blob& b) { poke_at<uint64_t>(b, picr, clock + 1); }, "PICR"},
      {"frame counter past its period",
       [&](Blob& b) { poke_at<uint16_t>(b, apu_at + offsetof(apu_record, counter), 40000); }, "APU "},
      {"odd sample timer", [&](Blob& b) { poke_at<uint16_t>(b, apu_at + offsetof(apu_record, dmc_timer), 301); },
       "APU "},
      {"sample rate off the table",
       [&](Blob& b) { poke_at<uint16_t>(b, apu_at + offsetof(apu_record, dmc_rate), 1000); }, "APU "},
      {"reset delay", [&](Blob& b) { b[apu_at + offsetof(apu_record, reset_delay)] = 100; }, "APU "},
      {"noise period off the table",
       [&](Blob& b) { poke_at<uint16_t>(b, apu_at + offsetof(apu_record, noise.period), 5); }, "APU "},
      {"pulse timer past 11 bits",
       [&](Blob& b) { poke_at<uint16_t>(b, apu_at + offsetof(apu_record, pulse[0].timer), 0x800); }, "APU "},
      {"board write after the cycle count",
       [&](Blob& b) { poke_at<uint64_t>(b, cart + offsetof(hw_cart_record, last_write_cycle), cycles + 1000000); },
       "CART"},
      {"A12 stamp after the cycle count",
       [&](Blob& b) { poke_at<uint64_t>(b, cart + offsetof(hw_cart_record, a12_low_stamp), cycles + 1000000); },
       "CART"},
      {"prescaler past 341",
       [&](Blob& b) { poke_at<int16_t>(b, cart + offsetof(hw_cart_record, irq_prescaler), 1000); }, "CART"},
  };
  for (const Case& c : cases) {
    Blob b = good;
    c.damage(b);
    // Taken anew for each case, so a change is blamed on the case that made it.
    const Machine before = machine();
    EXPECT_EQ(load(b), refusal(c.chunk)) << c.name;
    EXPECT_TRUE(same(machine(), before)) << c.name << ": the machine changed";
  }
  // The light gun's stamps: its time stamp is the dot clock's, its light at most 6,820 dots on.
  cyc_zapper_attach(1);
  // Saved anew because the first state was taken without a gun and has no ZAPP chunk to damage.
  const Blob gun = save();
  const size_t zapp = find_chunk(gun, "ZAPP");
  ASSERT_NE(zapp, 0u);
  // Reads the first eight bytes of the native block, so this relies on the clock being its first
  // member.
  const uint64_t gun_clock = read_u64(gun, find_chunk(gun, "PPU ") + offsetof(ppu_record, nat));
  Blob b = gun;
  poke_at<uint64_t>(b, zapp + offsetof(hw_zapper_record, time_stamp), gun_clock + 5000);
  EXPECT_EQ(load(b), refusal("ZAPP"));
  // The same state without the edit loads, so the refusal above came from the stamp alone.
  EXPECT_EQ(load(gun), "");
  // The unharmed state loads, and its next frame ends as a frame does.
  ASSERT_EQ(load(good), "");
  const uint64_t start = hw.cycles;
  cyc_run_frame();
  // An NTSC frame takes about 29,781 cycles (89,342 dots, three to a cycle). A clock left wrong by
  // one of the loads would stretch the frame past this bound.
  EXPECT_LT(hw.cycles - start, 30000u);
}

TEST_F(State, HostSectionIsRequiredWhileTheHostTableIsSet) {
  // Saved before the host table is set, so this state has no HOST chunk, while the one saved after
  // the registration does.
  const Blob without = save();
  cyc_host_state_register();
  const Blob with = save();
  uint32_t n = 0;
  const size_t host = find_chunk(with, "HOST", &n);
  ASSERT_NE(host, 0u);
  EXPECT_EQ(n, 40u);
  EXPECT_EQ(load(without), "save state's host section does not match this host");
  Blob bad = with;
  // The section starts with a 32-bit version, and its frame number is a signed 64-bit value at
  // offset 8. Each is damaged in its own copy.
  poke_at<uint32_t>(bad, host, 2);  // version
  EXPECT_EQ(load(bad), "save state's host section does not match this host");
  bad = with;
  poke_at<int64_t>(bad, host + 8, -1);  // frame
  EXPECT_EQ(load(bad), "save state's host section does not match this host");
  ASSERT_EQ(load(with), "");
  // The host's frame count has to agree with the machine's after the load, or the two would drift
  // apart.
  EXPECT_EQ(cyc_host_state_frame(), long(cyc_ring_frame));
}

TEST_F(State, LightGunOfAVersionThreeStateIsRestoredAndAVersionTwoStateDetachesIt) {
  cyc_zapper_attach(2);
  cyc_set_zapper(100, 50, 1);
  const Blob gun = save();
  uint32_t version;
  std::memcpy(&version, &gun[8], 4);
  EXPECT_EQ(version, 3u);
  // The second state comes from the same run with the gun detached, which brings its version back
  // to 2.
  cyc_zapper_attach(0);
  const Blob no_gun = save();
  // The gun is detached at this point, so port, trigger and position can only come from the state.
  ASSERT_EQ(load(gun), "");
  EXPECT_EQ(hw_zapper.port, 2);
  EXPECT_EQ(hw_zapper.trigger, 1);
  EXPECT_EQ(hw_zapper.x, 100);
  // A state without a gun chunk detaches the gun that the previous load attached, instead of
  // leaving it in place.
  ASSERT_EQ(load(no_gun), "");
  EXPECT_EQ(hw_zapper.port, 0);

  Blob bad = gun;
  const size_t z = find_chunk(bad, "ZAPP");
  // The gun can be in port 1 or 2, so 3 is the first value past the range.
  bad[z + offsetof(hw_zapper_record, port)] = 3;
  EXPECT_EQ(load(bad), "invalid Zapper state");
  bad = gun;
  // The light may last 6,820 dots, 20 lines of 341, and 6,821 is one too many. The time stamp is
  // read from the start of the payload, so it must stay the record's first member.
  poke_at<uint64_t>(bad, z + offsetof(hw_zapper_record, light_until),
                    read_u64(bad, z) + 6821);  // light too long after the time stamp
  EXPECT_EQ(load(bad), "invalid Zapper state");
}

TEST_F(State, NoCrossLoadBetweenPalAndNtsc) {
  const Blob ntsc = save();
  // Loads the same image again, so the program digests match and the region is what the refusals
  // below depend on.
  power(1);
  const Blob pal = save();
  uint32_t version;
  std::memcpy(&version, &pal[8], 4);
  EXPECT_EQ(version, 4u);
  EXPECT_NE(find_chunk(pal, "REGN"), 0u);
  EXPECT_EQ(load(ntsc), "save state has incompatible region or invalid clock phase");
  EXPECT_EQ(load(pal), "");
  // Back on an NTSC machine the roles are swapped: the PAL state is refused and the NTSC one
  // loads.
  power(0);
  EXPECT_EQ(load(pal), "save state has incompatible region or invalid clock phase");
  EXPECT_EQ(load(ntsc), "");
}

// Mod sections: one scratch payload per id; the test's functions record what they were given.
std::string g_loaded;
// The fixture does not reset this counter, so a test sets it to 0 before the loads it wants to
// count.
int g_load_calls = 0;
// A save function returns the number of bytes it wrote, here one.
int save_a(uint8_t* buffer, size_t) {
  buffer[0] = 'A';
  return 1;
}
// A negative length reports that the section could not be saved.
int save_minus_one(uint8_t*, size_t) { return -1; }
// Claims one byte more than the buffer holds without writing any, so the caller has to check the
// returned length.
int save_too_big(uint8_t*, size_t capacity) { return int(capacity + 1); }
int load_record(const uint8_t* data, size_t length) {
  ++g_load_calls;
  g_loaded = data ? std::string(reinterpret_cast<const char*>(data), length) : "<none>";
  return 1;
}
int validate_no(const uint8_t*, size_t) { return 0; }
std::string g_validated;
// Records separately from the load function, so a test can see that both were given the same
// payload.
int validate_record(const uint8_t* data, size_t length) {
  g_validated = data ? std::string(reinterpret_cast<const char*>(data), length) : "<none>";
  return 1;
}

// A mod chunk starts with the id in a 64-byte field filled up with zeros, and the section's own
// bytes follow.
Blob mod_payload(const char* id, const char* payload) {
  Blob p(64, 0);
  std::memcpy(p.data(), id, std::strlen(id));
  p.insert(p.end(), payload, payload + std::strlen(payload));
  return p;
}

TEST_F(State, ModSectionsAreSavedAndTheLaterDuplicateWins) {
  ASSERT_EQ(nes_mod_register_savestate_hook("test.section", save_a, load_record), 1);
  ASSERT_EQ(nes_mod_register_savestate_validator("test.section", validate_record), 1);
  const Blob b = save();
  uint32_t n = 0;
  const size_t at = find_chunk(b, "MOD ", &n);
  ASSERT_NE(at, 0u);
  // 64 bytes of id field and the single byte from save_a.
  EXPECT_EQ(n, 65u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[at]), "test.section");
  ASSERT_EQ(load(b), "");
  EXPECT_EQ(g_loaded, "A");
  // The added chunk lands behind the saved one with the same id. The validator must see the later
  // payload too, or it would approve data other than what gets loaded.
  ASSERT_EQ(load(with_chunk(b, "MOD ", mod_payload("test.section", "later"))), "");
  EXPECT_EQ(g_validated, "later");
  EXPECT_EQ(g_loaded, "later");

  // A section the file has no chunk for receives none, at validation and at load.
  ASSERT_EQ(nes_mod_register_savestate_hook("test.other", save_a, load_record), 1);
  ASSERT_EQ(nes_mod_register_savestate_validator("test.other", validate_record), 1);
  g_load_calls = 0;
  ASSERT_EQ(load(b), "");
  EXPECT_EQ(g_validated, "<none>");
  EXPECT_EQ(g_loaded, "<none>");
  EXPECT_EQ(g_load_calls, 2);

  // Registered again as a presentation section: its chunk becomes "MOUT".
  ASSERT_EQ(nes_mod_register_presentation_savestate_hook("test.section", save_a, load_record), 1);
  const Blob p = save();
  EXPECT_NE(find_chunk(p, "MOUT"), 0u);
  // Registering an id again replaces its entry and the kind of chunk with it, so the next save has
  // no "MOUT" left.
  ASSERT_EQ(nes_mod_register_savestate_hook("test.section", save_a, load_record), 1);
  EXPECT_EQ(find_chunk(save(), "MOUT"), 0u);
}

TEST_F(State, ModValidatorRefusalLoadsNothing) {
  ASSERT_EQ(nes_mod_register_savestate_hook("picky", save_a, load_record), 1);
  ASSERT_EQ(nes_mod_register_savestate_validator("picky", validate_no), 1);
  const Blob b = save();
  // Moves the machine away from the saved state. Without these frames a load that wrongly went
  // ahead would leave it looking unchanged.
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  const Machine before = machine();
  g_load_calls = 0;
  EXPECT_EQ(load(b), "mod state 'picky' is incompatible; nothing loaded");
  EXPECT_EQ(g_load_calls, 0);
  EXPECT_TRUE(same(machine(), before));
}

class StateFile : public State {
 protected:
  // The base runs first to power the machine; the scratch folder is then checked, since an empty
  // path would place the test files at the root.
  void SetUp() override {
    State::SetUp();
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
  }
  // A file that cannot be opened reads as an empty string, which the comparison with "OLD" reports
  // as a failure.
  std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testutil::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(StateFile, ASectionThatCannotSaveFailsTheSaveAndKeepsTheOldFile) {
  const std::string path = dir_ + "/s.state";
  { std::ofstream(path) << "OLD"; }
  // Both ways to fail, a negative length and one past the capacity, must give the same message.
  for (auto save_fn : {save_minus_one, save_too_big}) {
    nes_mod_savestate_reset_for_tests();
    // A section that saves well goes first, so the save has already collected data when the second
    // one fails.
    ASSERT_EQ(nes_mod_register_savestate_hook("ok.section", save_a, load_record), 1);
    ASSERT_EQ(nes_mod_register_savestate_hook("bad.section", save_fn, load_record), 1);
    char message[256] = "";
    EXPECT_FALSE(cyc_state_save_file(path.c_str(), message, sizeof message));
    EXPECT_STREQ(message, "mod state 'bad.section' does not fit; nothing saved");
    // The existing file must survive, so the target may not be emptied or replaced before every
    // section has been saved.
    EXPECT_EQ(slurp(path), "OLD");
  }
}

TEST_F(StateFile, FileRoundTripAndRefusals) {
  const std::string path = dir_ + "/s.state";
  char message[256] = "";
  ASSERT_TRUE(cyc_state_save_file(path.c_str(), message, sizeof message)) << message;
  const Machine at_save = machine();
  // Gives the load something to undo; directly after the save the comparison would hold even if
  // nothing was loaded.
  cyc_run_frame();
  ASSERT_TRUE(cyc_state_load_file(path.c_str(), message, sizeof message)) << message;
  EXPECT_TRUE(same(machine(), at_save));

  EXPECT_FALSE(cyc_state_load_file((dir_ + "/none").c_str(), message, sizeof message));
  EXPECT_STREQ(message, "no save state there");
  { std::ofstream(dir_ + "/empty"); }
  EXPECT_FALSE(cyc_state_load_file((dir_ + "/empty").c_str(), message, sizeof message));
  EXPECT_STREQ(message, "cannot read the save state file");
  // Larger than anything this build writes: refused before it is read (a sparse file).
  const std::string huge = dir_ + "/huge";
  // truncate does not create files, so -1 shows that nothing has this name yet.
  ASSERT_EQ(truncate(huge.c_str(), 0), -1);
  { std::ofstream(huge).put('C'); }
  // Extends the one-byte file to a single byte over the limit.
  ASSERT_EQ(truncate(huge.c_str(), off_t(cyc_state_max_size() + 1)), 0);
  EXPECT_FALSE(cyc_state_load_file(huge.c_str(), message, sizeof message));
  EXPECT_STREQ(message, "larger than any save state of this build");
  // A folder that does not exist cannot take the file.
  EXPECT_FALSE(cyc_state_save_file((dir_ + "/no/such/s.state").c_str(), message, sizeof message));
  EXPECT_STREQ(message, "cannot write the save state file");
}

TEST(StateSections, RegistryBoundaries) {
  nes_mod_savestate_reset_for_tests();
  // The id field has 64 bytes including the closing zero, so 63 characters fit and 64 do not.
  const std::string id63(63, 'x'), id64(64, 'x');
  EXPECT_EQ(nes_mod_register_savestate_hook(id63.c_str(), save_a, load_record), 1);
  EXPECT_EQ(nes_mod_register_savestate_hook(id64.c_str(), save_a, load_record), 0);
  EXPECT_EQ(nes_mod_register_savestate_hook("", save_a, load_record), 0);
  EXPECT_EQ(nes_mod_register_savestate_hook("id", nullptr, load_record), 0);
  EXPECT_EQ(nes_mod_register_savestate_validator("unknown", validate_no), 0);
  EXPECT_EQ(nes_mod_register_savestate_hook("unknown", save_a, load_record), 1);
  // Index 1 is "unknown", registered after the 63-character id at index 0. Refused registrations
  // take no slot.
  EXPECT_EQ(nes_mod_savestate_hook_validate_at(1), nullptr);  // the refused validator was not kept
  // Two sections exist here, so the loop adds id2 to id31 and fills all 32 slots.
  for (int i = nes_mod_savestate_hook_count(); i < 32; ++i)
    EXPECT_EQ(nes_mod_register_savestate_hook(("id" + std::to_string(i)).c_str(), save_a, load_record), 1);
  EXPECT_EQ(nes_mod_register_savestate_hook("id33", save_a, load_record), 0);
  // A full registry refuses new ids but still lets a known one be replaced. It keeps its index,
  // and the count stays at 32.
  EXPECT_EQ(nes_mod_register_savestate_hook("unknown", save_minus_one, load_record), 1);
  EXPECT_EQ(nes_mod_savestate_hook_get_at(1), save_minus_one);
  EXPECT_EQ(nes_mod_savestate_hook_count(), 32);
  // 32 is the first index past the end; it and -1 give null rather than an entry.
  EXPECT_EQ(nes_mod_savestate_hook_id_at(32), nullptr);
  EXPECT_EQ(nes_mod_savestate_hook_id_at(-1), nullptr);
  EXPECT_EQ(nes_mod_savestate_hook_find_set(nullptr), nullptr);
  // This test has no fixture to clean up after it, and a full registry would stay behind for
  // whatever runs next.
  nes_mod_savestate_reset_for_tests();
}

}  // namespace
