/*
 * Plays an image on the one global machine, recording its state at each stop, then finds the first
 * place where two such records part. compare() calls run() for one setting after the other and
 * hands both records to first_difference(). run() shares the current record, frame and audio rate
 * with its callbacks through file globals, so two runs must not overlap. Taking a stop also
 * empties the audio queue, so the stops are part of what a run does.
 */
#include "tests/harness/run_compare.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace run_compare {

namespace {

// The run being recorded; the run loop's observer and the trace hook are plain functions.
run_record* g_run = nullptr;
int g_frame = 0;
int g_audio_rate = 0;

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// The audio hash starts afresh here and covers just the samples queued since the previous stop,
// while the trace hash keeps running from the start of the run.
point take(int line) {
  point p;
  p.frame = g_frame;
  p.line = line;
  p.mem_hash = cyc_mem_state_hash();
  p.hw_hash = cyc_hw_state_hash();
  p.cycles = cyc_cycle_count();
  // The copy below takes sizeof cpu bytes, so a processor record that changes size must stop the
  // build until point::cpu follows.
  static_assert(sizeof p.cpu == sizeof cpu);
  std::memcpy(p.cpu, &cpu, sizeof cpu);
  p.trace_hash = cyc_trace_hash;
  uint64_t h = 0xCBF29CE484222325ull;
  if (g_audio_rate > 0) {
    int16_t buffer[1024];
    // Reads until a block comes back short: 1500 queued samples arrive as 1024 and 476, while
    // exactly 1024 need a second read that returns 0.
    for (;;) {
      const uint32_t got = cyc_audio_read(buffer, 1024);
      if (got == 0) break;
      h = fnv(h, buffer, got * sizeof(int16_t));
      p.audio_samples += got;
      if (got < 1024) break;
    }
  }
  p.audio_hash = h;
  return p;
}

void on_observe() { g_run->points.push_back(take(hw_observe_line)); }

void on_cycle(const cyc_trace_cycle_record* r) { g_run->cycles.push_back(*r); }

// A different stop line each frame, visiting the whole picture over the run.
int observe_line_of(int frame) { return (frame * 67 + 13) % 240; }

}  // namespace

std::string describe(const point& p) {
  char text[320];
  int n = std::snprintf(text, sizeof text,
                        "frame %d %s: mem %016" PRIx64 " hw %016" PRIx64 " cycles %" PRIu64 " audio %u/%016" PRIx64
                        " trace %016" PRIx64 " cpu",
                        p.frame, p.line < 0 ? "end" : ("line " + std::to_string(p.line)).c_str(), p.mem_hash, p.hw_hash,
                        p.cycles, p.audio_samples, p.audio_hash, p.trace_hash);
  // snprintf returns the length it wanted, not what fitted, so n can pass the buffer's size; the
  // test then stops the appending before the remaining size would wrap around.
  for (uint8_t b : p.cpu)
    if (n > 0 && size_t(n) < sizeof text) n += std::snprintf(text + n, sizeof text - size_t(n), " %02X", b);
  return text;
}

std::string describe(const cyc_trace_cycle_record& r) {
  char text[96];
  std::snprintf(text, sizeof text, "cycle %u %c $%04X=%02X bus %02X%s%s%s", r.cycle, r.letter ? r.letter : '?',
                r.address, r.value, r.data_bus, r.dma ? " dma" : "", r.halt ? " halt" : "", r.end ? " end" : "");
  return text;
}

bool run(const options& o, const setting& s, run_record* out, std::string* error) {
  *out = run_record{};
  if (cyc_load_ines(o.image.data(), o.image.size()) != 1) {
    const char* why = cyc_load_refusal();
    *error = std::string("image refused: ") + (why ? why : "?");
    return false;
  }
  cyc_power_on(o.alignment);
  cyc_run_power_on();
  g_audio_rate = o.audio_rate;
  cyc_audio_enable(o.audio_rate);
  cyc_trace_enabled = o.trace ? 1 : 0;
  cyc_trace_file = nullptr;
  // Zeroed for each run, or the second run's stops would carry on from the first run's hash and
  // differ.
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
  cyc_trace_cycle_hook = o.trace ? on_cycle : nullptr;
  g_run = out;
  if (s.configure) s.configure();

  cyc_run_observer = on_observe;
  for (g_frame = 0; g_frame < o.frames; ++g_frame) {
    hw_observe_line = o.observe ? observe_line_of(g_frame) : -1;
    cyc_run_frame();
    out->points.push_back(take(-1));
  }
  hw_observe_line = -1;
  // The callbacks write through g_run, so they are unhooked before it goes back to null.
  cyc_run_observer = nullptr;
  if (s.unconfigure) s.unconfigure();
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  // first_difference() does not look at these two, so runs that differ here can still count as the
  // same.
  out->native_cycles = hw_native_interval_cycles;
  out->native_spans = hw_native_interval_spans;
  g_run = nullptr;
  cyc_audio_enable(0);
  return true;
}

std::string first_difference(const options& o, const std::string& name_a, const run_record& a,
                             const std::string& name_b, const run_record& b) {
  // The bus records first: they pin the cycle where the runs part.
  const size_t nc = a.cycles.size() < b.cycles.size() ? a.cycles.size() : b.cycles.size();
  for (size_t i = 0; i < nc; ++i) {
    if (std::memcmp(&a.cycles[i], &b.cycles[i], sizeof a.cycles[i]) == 0) continue;
    std::string text = "bus records differ at traced cycle " + std::to_string(i) + "\n";
    // At i = 10 with a context of 6, records 4 to 9 are shown; at i = 3 the start is 0, as the
    // unsigned subtraction would wrap.
    const size_t from = i > o.context ? i - o.context : 0;
    for (size_t k = from; k < i; ++k) text += "  both   " + describe(a.cycles[k]) + "\n";
    text += "  " + name_a + ": " + describe(a.cycles[i]) + "\n";
    text += "  " + name_b + ": " + describe(b.cycles[i]) + "\n";
    return text;
  }
  if (a.cycles.size() != b.cycles.size())
    return "bus record counts differ: " + name_a + " " + std::to_string(a.cycles.size()) + ", " + name_b + " " +
           std::to_string(b.cycles.size()) + "\n";

  const size_t np = a.points.size() < b.points.size() ? a.points.size() : b.points.size();
  // The checks run in a fixed order and the first that fails names the difference, even if later
  // fields differ too. Position comes first, since values from different stops cannot be compared.
  for (size_t i = 0; i < np; ++i) {
    const point& x = a.points[i];
    const point& y = b.points[i];
    std::string what;
    if (x.frame != y.frame || x.line != y.line)
      what = "stop position";
    else if (x.cycles != y.cycles)
      what = "cycle count";
    else if (std::memcmp(x.cpu, y.cpu, sizeof x.cpu) != 0)
      what = "cpu record";
    else if (x.mem_hash != y.mem_hash)
      what = "cyc_mem_state_hash";
    else if (x.hw_hash != y.hw_hash)
      what = "cyc_hw_state_hash";
    else if (x.audio_samples != y.audio_samples || x.audio_hash != y.audio_hash)
      what = "audio drained";
    else if (x.trace_hash != y.trace_hash)
      what = "trace hash";
    if (what.empty()) continue;
    std::string text = what + " differs at stop " + std::to_string(i) + "\n";
    if (i > 0) text += "  before " + describe(a.points[i - 1]) + "\n";
    text += "  " + name_a + ": " + describe(x) + "\n";
    text += "  " + name_b + ": " + describe(y) + "\n";
    return text;
  }
  if (a.points.size() != b.points.size())
    return "stop counts differ: " + name_a + " " + std::to_string(a.points.size()) + ", " + name_b + " " +
           std::to_string(b.points.size()) + "\n";
  return "";
}

outcome compare(const options& o, const setting& a, const setting& b) {
  outcome r;
  std::string error;
  // A refused image ends the comparison early, with the reason in place of the difference; if the
  // first run is refused, the second never starts.
  if (!run(o, a, &r.a, &error) || !run(o, b, &r.b, &error)) {
    r.same = false;
    r.difference = error;
    return r;
  }
  r.difference = first_difference(o, a.name, r.a, b.name, r.b);
  r.same = r.difference.empty();
  return r;
}

std::vector<uint8_t> read_image(const std::string& path, bool declare_prg_ram) {
  std::vector<uint8_t> image = read_test_image(path);
  // The parameter hides the function of the same name, so the call needs the leading ::.
  if (declare_prg_ram) ::declare_prg_ram(image);
  return image;
}

}  // namespace run_compare
