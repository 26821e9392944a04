// Runs one cartridge image twice under two settings and compares the runs: at every
// frame end and at a moving observe line the memory and hardware state hashes, the
// processor record, the cycle count and the audio drained; with the per-cycle trace on,
// also the bus records cycle by cycle. The first difference is described with context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/cyc_trace.h"

namespace run_compare {

struct setting {
  std::string name;
  std::function<void()> configure;    // after power-on, before the first frame
  std::function<void()> unconfigure;  // after the last frame
};

struct options {
  std::vector<uint8_t> image;
  uint32_t alignment = 0;
  int frames = 30;
  bool observe = true;     // stop at a different scanline every frame
  int audio_rate = 44100;  // 0 = audio off
  bool trace = false;      // compare the per-cycle bus records as well
  uint32_t context = 6;    // records shown before a trace difference
};

// One comparison stop.
struct point {
  int frame = 0;
  int line = -1;  // observe line, -1 = frame end
  uint64_t mem_hash = 0;
  uint64_t hw_hash = 0;
  uint64_t cycles = 0;
  uint8_t cpu[20] = {};
  uint64_t audio_hash = 0;
  uint32_t audio_samples = 0;
  uint64_t trace_hash = 0;
};

struct run_record {
  std::vector<point> points;
  std::vector<cyc_trace_cycle_record> cycles;  // with the trace on
  uint64_t native_cycles = 0;                  // hw_native_interval_cycles at the end
  uint64_t native_spans = 0;
};

struct outcome {
  bool same = true;
  std::string difference;  // empty when the runs agree
  run_record a;
  run_record b;
};

// One run of the image under a setting. False (with *error set) when the image is refused.
bool run(const options& o, const setting& s, run_record* out, std::string* error);

// Both runs, then the comparison.
outcome compare(const options& o, const setting& a, const setting& b);

// The first difference between two records, or an empty text.
std::string first_difference(const options& o, const std::string& name_a, const run_record& a,
                             const std::string& name_b, const run_record& b);

std::string describe(const point& p);
std::string describe(const cyc_trace_cycle_record& r);

// A test cartridge from the shared folder; the $6000-protocol NROM/CNROM images get a header
// that declares their 8 KiB of PRG RAM. Empty when the file is missing.
std::vector<uint8_t> read_image(const std::string& path, bool declare_prg_ram);

// A seeded random MMC1 image: 128 KiB PRG, CHR RAM, 8 KiB PRG RAM. Its program writes
// random bytes into RAM, the picture and sound registers and the board, under a reset
// routine that enables NMI and the frame IRQ.
std::vector<uint8_t> random_mmc1_image(uint32_t seed);

}  // namespace run_compare
