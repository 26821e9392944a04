// Headless runs: a fixed number of frames back to back (or paced with --realtime), writing the
// requested outputs. A requested output that cannot be written is an error: the run goes on, the
// message names the file and the status becomes 2.
#include "host/cyc_headless.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_acccoin.h"
#include "host/cyc_cheat.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_host_outputs.h"
#include "host/cyc_input.h"
#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_saves.h"
#include "host/cyc_session.h"
#include "host/cyc_state.h"
#include "host/cyc_video.h"
#include "host/pending_session.h"
#include "host/zp_png.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/cyc_trace.h"
#include "machine/hw_native.h"
#include "machine/nes_cart_image.h"
#include "run/cyc_hooks.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"
#include "util/atomic_file.h"

namespace {

// The monotonic clock is unaffected by changes to the system time, which would otherwise upset the
// pacing of --realtime.
double wall_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Time is derived from the frame number, not the clock, so a repeated run gets the same values:
// frame 601 gives 10000 ms.
uint64_t frame_milliseconds(long f) { return uint64_t(double(f) * 1000.0 / 60.0988); }

double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Frame log: "CYCFRAME", version 2, then one record per logged frame, field by field.
struct FrameLog {
  // Borrowed from frame_log_file in cyc_headless_run, which must stay open while this pointer is
  // set.
  FILE* file = nullptr;
  // Both ends are included; a negative last means no upper limit.
  int32_t first = 0, last = -1;
  long frame = 0;
  // Stays set after the first short write and is reported once the run is over.
  bool failed = false;

  bool in_range() const { return first <= frame && (last < 0 || frame <= last); }

  template <class T>
  void put(const T& v) {
    if (std::fwrite(&v, sizeof v, 1, file) != 1) failed = true;
  }
  void put_bytes(const void* p, uint64_t n) {
    // A size of zero is skipped, so a memory that does not exist needs no valid pointer.
    if (n && std::fwrite(p, 1, size_t(n), file) != size_t(n)) failed = true;
  }

  // The sizes come before the data so that a reader can step over a record whose length varies: 36
  // bytes of numbers, 125216 bytes of fixed parts, then the three sizes asked for above. Each size
  // written must match its put_bytes call below; the palette and the sprite memory have no size
  // field, so their 32 and 256 bytes are part of the format.
  void record() {
    uint64_t ciram_size = 0, wram_size = 0, chr_size = 0;
    const uint8_t* ciram = cyc_ppu_ciram(&ciram_size);
    const uint8_t* wram = cyc_cart_ram(&wram_size);
    const uint8_t* chr = cyc_chr_ram(&chr_size);
    put(uint32_t(frame));
    put(uint64_t(cyc_cycle_count()));
    put(uint32_t(2048));
    put(uint32_t(ciram_size));
    put(uint32_t(wram_size));
    put(uint32_t(chr_size));
    put(uint32_t(0x1E000));
    put(uint32_t(0));  // no disk-system audio state in this build
    put_bytes(cyc_ppu_palette(), 32);
    put_bytes(cyc_ppu_oam(), 256);
    put_bytes(cyc_cpu_ram(), 2048);
    put_bytes(ciram, ciram_size);
    put_bytes(wram, wram_size);
    put_bytes(chr, chr_size);
    put_bytes(cyc_frame_index(), 0x1E000);
  }
};
// Global because the observer is a plain function without arguments and has no other way to reach
// the log.
FrameLog g_frame_log;

void observe_frame_log() {
  // The observer is installed before the log file is opened, so a null file must be tolerated.
  if (g_frame_log.file && g_frame_log.in_range()) g_frame_log.record();
}

File open_output(const std::string& path, const char* mode, int* status) {
  // Failure sets the status and returns null; the caller decides whether to go on, and
  // close_output accepts the null file.
  File f(zeltra_output_open(path.c_str(), mode));
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    *status = 2;
  }
  return f;
}

// Closes an output and reports a write that did not reach the file.
void close_output(File& f, const std::string& path, int* status) {
  if (!f) return;
  // The error flag has to be read before fclose destroys the stream. fclose itself can fail when
  // it flushes the last buffer, so both results count.
  const bool bad = std::ferror(f.get()) != 0;
  if (std::fclose(f.release()) != 0 || bad) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    *status = 2;
  }
}

bool write_screenshot(const std::string& path) {
  return zp_png_write_argb(path.c_str(), cyc_frame_argb(), 256, 240, 256) == 0;
}

// A presentation picture: the game's own picture when it offers one, else the composed one.
bool write_presentation(const std::string& path, long frame, bool numbered, int* status) {
  // Kept between calls and only ever grown, so periodic pictures do not allocate each time.
  static std::vector<uint32_t> buffer;
  int32_t w = 0, h = 0;
  const uint32_t* pixels = nullptr;
  const cyc_extras* x = cyc_session_extras();
  if (x && x->picture) {
    pixels = x->picture(x->user_data, &w, &h);
    // A picture with a missing pointer or a side outside 1 to 8192 is dropped, and the composed
    // one is used instead.
    if (!pixels || w < 1 || h < 1 || w > 8192 || h > 8192) pixels = nullptr;
  }
  if (!pixels) {
    int cw = 0, ch = 0;
    pixels = cyc_render_present(&cw, &ch);
    w = cw;
    h = ch;
  }
  const size_t n = size_t(w) * size_t(h);
  try {
    if (buffer.size() < n) buffer.resize(n);
  } catch (const std::bad_alloc&) {
    std::fputs("cannot allocate presentation screenshot\n", stderr);
    *status = 2;
    return false;
  }
  std::memcpy(buffer.data(), pixels, n * sizeof(uint32_t));
  const std::string name = numbered ? cyc_numbered_path(path, frame) : path;
  if (zp_png_write_argb(name.c_str(), buffer.data(), w, h, w) != 0) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    *status = 2;
    return false;
  }
  return true;
}

// The interpreter miss log: merged with what an earlier run left in the same file.
bool write_miss_log(const std::string& path, const char* program) {
  const uint64_t slots = cyc_run_miss_slots();
  // Starts from this run's counts, and the file's counts are added on top. cyc_run_miss itself
  // stays untouched, so it can still tell which addresses this run hit.
  std::vector<uint64_t> counts(cyc_run_miss, cyc_run_miss + slots);
  // Only a regular file holds earlier counts; a pipe or device is written without a merge.
  FILE* old = zeltra_input_open_regular(path.c_str(), "r");
  if (!old && errno != ENOENT && errno != EINVAL) return false;  // there but unreadable: kept, not replaced
  if (old) {
    char line[256];
    while (std::fgets(line, sizeof line, old)) {
      if (line[0] == '#') continue;
      unsigned bank = 0, addr = 0, count = 1;
      int n;
      // Out of range by default, so a line that matches no format is ignored at the check below.
      uint64_t slot = ~0ull;
      // The formats go from most to least specific: the last one would accept just the leading
      // number of the other two and take the bank for an address.
      if ((n = std::sscanf(line, "4k:%x:%x %u", &bank, &addr, &count)) >= 2) {
        if (addr < 0x8000 || addr > 0xFFFF) continue;
        if (n == 2) count = 1;
        // "4k:03:9234 7" gives 3 << 15 | $1234 = $19234 and adds 7.
        slot = uint64_t(bank) << 15 | (addr & 0x7FFF);
      } else if ((n = std::sscanf(line, "%x:%x %u", &bank, &addr, &count)) >= 2) {
        if (addr < 0x8000 || addr > 0xFFFF) continue;
        if (n == 2) count = 1;
        // Address bit 12 picks the half: "03:9234" is 4 KiB bank 3 * 2 + 1 = 7, slot $39234.
        slot = (uint64_t(bank) * 2 + ((addr >> 12) & 1)) << 15 | (addr & 0x7FFF);  // an 8 KiB bank
      } else if ((n = std::sscanf(line, "%x %u", &addr, &count)) >= 1) {
        if (addr < 0x8000 || addr > 0xFFFF) continue;
        if (n == 1) count = 1;
        slot = cyc_run_miss_index(uint16_t(addr));
      }
      // Counts stop at the largest 32-bit value, since they are written back as unsigned. A slot
      // beyond this image's range is ignored.
      if (slot < slots) counts[slot] = std::min<uint64_t>(counts[slot] + count, 4294967295ull);
    }
    // After a read error the merge is incomplete, and storing it would replace the file with
    // smaller counts.
    const bool read_ok = !std::ferror(old);
    std::fclose(old);
    if (!read_ok) return false;
  }
  // The file holds the counts of every earlier run: it is built in memory and replaces the old one
  // whole, so a failed write loses nothing.
  char* text = nullptr;
  size_t text_size = 0;
  // text and text_size can be relied on only after the stream is closed, and the buffer then has
  // to be freed here.
  FILE* f = open_memstream(&text, &text_size);
  if (!f) return false;
  std::fprintf(f,
               "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
               "# Written by %s --miss-log (merged across runs).\n",
               program && *program ? program : "cyc_interp");
  unsigned rom = 0;
  for (uint64_t i = 0; i < slots; ++i) {
    if (!counts[i]) continue;
    uint32_t bank;
    uint16_t addr;
    cyc_run_miss_decode(uint32_t(i), &bank, &addr);
    std::fprintf(f, "4k:%02X:%04X %u\n", bank, addr, unsigned(counts[i]));
    // All merged counts are written, but only addresses this run hit are counted for the final
    // message.
    if (cyc_run_miss[i]) ++rom;
  }
  unsigned ram = 0, one = 0, several = 0;
  for (int a = 0; a < 65536; ++a) ram += cyc_run_ram_miss[a] != 0;
  if (ram) {
    std::fprintf(f,
                 "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
                 "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
                 "# there; 1 means only operands change at that address.\n# address count opcodes\n",
                 ram);
    for (int a = 0; a < 65536; ++a) {
      if (!cyc_run_ram_miss[a]) continue;
      unsigned ops = 0;
      // Each RAM address has 32 bytes, that is 256 bits, one per opcode value; the set bits are
      // counted over all of them.
      for (int b = 0; b < 32; ++b) ops += unsigned(__builtin_popcount(cyc_run_ram_opcodes[a * 32 + b]));
      (ops == 1 ? one : several)++;
      // These lines begin with #, so a later merge skips them and the RAM counts cover one run
      // only.
      std::fprintf(f, "# %04X %u %u\n", a, cyc_run_ram_miss[a], ops);
    }
    std::fprintf(f, "# %u addresses with one opcode, %u with several\n", one, several);
  }
  const bool ok = !std::ferror(f);
  // fclose comes first because it completes text; the file is replaced only if no earlier write
  // failed.
  const bool stored = std::fclose(f) == 0 && ok && zeltra_atomic_file_store_output(path.c_str(), text, text_size, 1);
  std::free(text);
  if (!stored) return false;
  std::printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", rom,
              path.c_str());
  return true;
}

// Outputs tied to a frame that this run did not play (frames first..end-1) are reported, not dropped.
void report_frames_not_run(const cyc_host_settings& s, long first, long end, int* status) {
  // An empty path means the option was not used. The played range excludes end: frames 0 to 599
  // arrive as first 0, end 600.
  auto check = [&](const char* option, const std::string& path, long frame) {
    if (path.empty() || (frame >= first && frame < end)) return;
    if (frame < 0)
      std::fprintf(stderr, "%s %s: no frame was given for it; nothing written\n", option, path.c_str());
    else if (first >= end)
      std::fprintf(stderr, "%s %s: frame %ld did not run (no frame ran); nothing written\n", option, path.c_str(),
                   frame);
    else
      std::fprintf(stderr, "%s %s: frame %ld did not run (this run played frames %ld to %ld); nothing written\n",
                   option, path.c_str(), frame, first, end - 1);
    *status = 2;
  };
  check("--trace-out", s.trace_out, s.trace_frame);
  check("--state-out", s.state_out, s.state_frame);
  check("--mem-out", s.mem_out, s.mem_frame);
  for (const cyc_host_state_save& save : s.save_states) check("--save-state", save.path, save.frame);
}

}  // namespace

// Runs the whole session and returns its status: 0 for success, 1 when the test cartridge reports
// failed or unrun tests, 2 for a refused run or an output that could not be written. The order
// matters: prepare, open the outputs, run the frames, then write the summary while the counters
// and buffers are still in place. prg points into the loaded image, which must therefore stay in
// memory, unmoved, until the final report.
int cyc_headless_run(cyc_host_settings& s, const char* program) {
  int status = 0;
  // The test-ROM driver reads the test list from the image's own program ROM bytes. Another
  // cartridge is refused before any output file is touched.
  const std::vector<uint8_t>& image = cyc_host_image();
  const nes_cart_description& cart = cyc_host_cart();
  const uint8_t* prg = image.data() + cart.data_offset;
  const uint32_t prg_size = cart.prg_rom;
  if (s.acccoin && !acccoin_test_list_present(prg, prg_size)) {
    std::fputs("--acccoin: the image is not the AccuracyCoin test cartridge (no test list in its program ROM)\n",
               stderr);
    return 2;
  }
  // Preparation. The output files themselves are opened only once nothing before the first frame can
  // refuse the run (script, state, light-gun schedule, scanlines), so a refusal leaves them as they were.
  File hash_file, trace_file, frame_log_file, wav_file;
  const bool trace_out = !s.trace_out.empty() && s.trace_frame >= 0;
  // The hash file prints cyc_trace_hash on each line, so it needs tracing as much as the trace
  // file does.
  if (!s.hash_out.empty() || trace_out) cyc_trace_enabled = 1;
  if (!s.capture_log.empty()) cyc_ramview_capture_start();
  std::vector<uint32_t> miss, ram_miss;
  std::vector<uint8_t> ram_opcodes;
  // The run loop's counters and observer point into this run's locals and files: whichever way
  // the run ends, none of them may outlive it.
  struct RunHooks {
    // hooks is declared after the files and vectors, so it is destroyed before them and clears
    // these pointers while their targets still exist. Keep that order.
    ~RunHooks() {
      cyc_run_miss = nullptr;
      cyc_run_ram_miss = nullptr;
      cyc_run_ram_opcodes = nullptr;
      if (cyc_run_observer == observe_frame_log) {
        cyc_run_observer = nullptr;
        hw_observe_line = -1;
      }
      g_frame_log = FrameLog{};
      cyc_trace_file = nullptr;
    }
  } hooks;
  if (!s.miss_log.empty()) {
    miss.assign(size_t(cyc_run_miss_slots()), 0);
    ram_miss.assign(65536, 0);
    // 32 bytes for each of the 65536 addresses, the layout write_miss_log reads as a * 32 + b.
    ram_opcodes.assign(65536 * 32, 0);
    cyc_run_miss = miss.data();
    cyc_run_ram_miss = ram_miss.data();
    cyc_run_ram_opcodes = ram_opcodes.data();
  }
  if (!s.frame_log.empty() && s.frame_log_mesen) {
    // In this mode the record is taken by the observer during the frame; otherwise the loop below
    // takes it after cyc_run_frame returns.
    hw_observe_line = 240;
    cyc_run_observer = observe_frame_log;
  }
  const int rate = cyc_session_audio_rate(48000);
  uint32_t samples = 0;
  bool wav_wanted = false;
  if (!s.wav_out.empty()) {
    if (!cyc_audio_enable(rate)) {
      std::fprintf(stderr, "%s has no audio output\n", cyc_hw_name());
      status = 2;
    } else {
      wav_wanted = true;
      std::printf("audio: %d Hz, %s output stage%s\n", rate, cyc_console_name(cyc_console()),
                  s.console_given ? "" : " (the board's default)");
    }
  }
  // A spam run takes precedence: driver_runs below is false when both are asked for.
  const bool spam = s.spam_page >= 0;
  acccoin_driver_state driver;
  acccoin_driver_init(&driver);
  acccoin_spam_state spam_state;
  if (spam) acccoin_spam_init(&spam_state, prg, prg_size, s.spam_page, s.spam_row, s.spam_seed, s.spam_dpad);
  if (!s.input_path.empty() && !load_input(s.input_path.c_str())) return 2;
  long f = 0;
  if (!s.load_state.empty()) {
    char message[256] = "";
    if (!cyc_state_load_file(s.load_state.c_str(), message, sizeof message)) {
      std::fprintf(stderr, "--load-state %s: %s\n", s.load_state.c_str(), message);
      return 2;
    }
    cyc_session_state_loaded();
    // The state holds the machine after the frame before this one.
    f = cyc_host_state_frame();
    disk_skip(f);
    // Rebuilds the holds that events before frame f would have set up. Their pokes are not
    // repeated, so this step does not write to the memory just loaded.
    cyc_cheat_seek(f);
    if (s.replay_exact && cyc_is_fds()) cyc_disk_action_cancel(cyc_host_disk_action());
    // --frames counts from power-on, not from the state: a count at or before the state's frame runs nothing.
    if (f >= s.frames && !(s.acccoin && !spam && !s.frames_given)) {
      std::fprintf(stderr,
                   "--load-state %s: --frames %ld ends the run before frame %ld (it counts from power-on, not "
                   "from the state), and the state continues at frame %ld; nothing ran\n",
                   s.load_state.c_str(), long(s.frames), long(s.frames), f);
      return 2;
    }
    std::printf("state: loaded %s, continuing at frame %ld\n", s.load_state.c_str(), f);
  }
  // Kept so that report_frames_not_run can tell a frame before the state from one that was played.
  const long first_frame = f;
  if (!s.zapper_input_path.empty()) {
    if (!cyc_host_zapper_load(s.zapper_input_path.c_str())) return 2;
    cyc_host_zapper_skip(f);
  }
  if (s.extra_scanlines >= 0 && !cyc_set_extra_scanlines(uint32_t(s.extra_scanlines))) {
    std::fputs("--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n", stderr);
    return 2;
  }
  if (!s.hash_out.empty()) hash_file = open_output(s.hash_out, "w", &status);
  if (trace_out) trace_file = open_output(s.trace_out, "w", &status);
  if (!s.frame_log.empty()) {
    frame_log_file = open_output(s.frame_log, "wb", &status);
    // Unlike the other outputs, a frame log that cannot be opened ends the run.
    if (!frame_log_file) return 2;
    // Filled before the first frame because the observer reads it during cyc_run_frame.
    g_frame_log = FrameLog{frame_log_file.get(), s.frame_log_first, s.frame_log_last, 0, false};
    // Eight bytes of name and four of version: records start at offset 12.
    std::fwrite("CYCFRAME", 1, 8, frame_log_file.get());
    const uint32_t version = 2;
    std::fwrite(&version, 4, 1, frame_log_file.get());
  }
  if (wav_wanted) {
    wav_file = open_output(s.wav_out, "wb", &status);
    // The header is written again with the final count: a pipe, which cannot go back, is refused.
    if (wav_file && !wav_header(wav_file.get(), uint32_t(rate), 0)) {
      std::fprintf(stderr, "cannot write %s\n", s.wav_out.c_str());
      status = 2;
      // release leaves wav_file null, so the later writes, the final header and close_output all
      // pass over it.
      std::fclose(wav_file.release());
    }
  }
  const double start = wall_seconds();
  double deadline = start;
  const bool driver_runs = s.acccoin && !spam;
  std::vector<int16_t> audio(4096);

  // Frames.
  for (;; ++f) {
    // Without --frames the test driver decides the length; with it, the frame limit holds for the
    // driver too.
    if (f >= s.frames && !(driver_runs && !s.frames_given)) break;
    // done is set by a tick before its frame runs, so that frame is still played and the loop ends
    // here on the next pass.
    if (driver_runs && driver.done) break;
    if (!s.barcode.empty() && f == s.barcode_frame) cyc_scan_barcode(s.barcode.c_str(), s.barcode_module_cycles);
    if (spam) {
      // The tick sees CPU RAM as the previous frame left it and chooses the input for this one.
      // One call per frame keeps its time limits right.
      cyc_set_controller(0, acccoin_spam_tick(&spam_state, cyc_cpu_ram(), stdout));
    } else if (driver_runs) {
      cyc_set_controller(0, acccoin_driver_tick(&driver, cyc_cpu_ram()));
    } else {
      uint8_t seats[4] = {}, pads[4] = {};
      uint32_t words[4] = {};
      cyc_host_input_apply(f, seats, words, pads);
      cyc_session_logical_input(seats, 4);
      cyc_session_game_input(words, 4);
      cyc_session_input(pads);
      cyc_set_controller(0, pads[0]);
      cyc_set_controller(1, pads[1]);
    }
    // Set on each pass, so the trace covers exactly one frame and is off again on the next.
    cyc_trace_file = (trace_file && f == s.trace_frame) ? trace_file.get() : nullptr;
    cyc_host_zapper_tick(f);
    if (disk_events_pending()) disk_tick(f);
    if (!s.replay_exact) cyc_host_disk_frame(frame_milliseconds(f), f);
    // Must be set before cyc_run_frame, in which the observer may record under this number.
    g_frame_log.frame = f;
    // Cheats are written before the frame runs, so the program already works with the changed
    // bytes.
    if (cyc_host_input_cheat_count()) cyc_cheat_frame(f);
    cyc_session_frame_begin();
    cyc_run_frame();
    cyc_session_frame_end();
    if (s.realtime) {
      // The deadline moves by one frame length from the previous deadline, not from the end of the
      // last sleep, so errors do not add up and a late frame is caught up by the following ones.
      deadline += cyc_frame_seconds();
      for (;;) {
        const double left = deadline - wall_seconds();
        if (left <= 0) break;
        // Sleeps to about 1 ms before the deadline, then polls the clock: with 10.5 ms left it
        // sleeps 9 ms. The remaining time is computed afresh, so a sleep cut short does no harm.
        if (left > 0.002) {
          const long ms = long((left - 0.001) * 1000.0);
          const timespec t{ms / 1000, (ms % 1000) * 1000000L};
          nanosleep(&t, nullptr);
        }
      }
    }
    // With frame_log_mesen the observer does the recording; a second record here would duplicate
    // the frame.
    if (frame_log_file && !s.frame_log_mesen && g_frame_log.in_range()) g_frame_log.record();
    if (hash_file) {
      cyc_cpu_state_record c;
      cyc_cpu_state(&c);
      std::fprintf(hash_file.get(),
                   "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
                   "hw=%016llX\n",
                   f, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_mem_state_hash(), c.pc, c.a, c.x, c.y,
                   c.s, c.p, c.nmi, c.irq, (unsigned long long)cyc_cycle_count(),
                   (unsigned long long)cyc_hw_state_hash());
    }
    // The audio is drained and mixed each frame even without a WAV file; 4096 samples are only the
    // size of one read.
    for (;;) {
      const uint32_t n = cyc_audio_read(audio.data(), uint32_t(audio.size()));
      if (!n) break;
      cyc_session_audio_mix(audio.data(), n, rate);
      if (wav_file) {
        if (std::fwrite(audio.data(), 2, n, wav_file.get()) != n) status = 2;
        samples += n;
      }
    }
    if (f == s.state_frame && !s.state_out.empty()) {
      File dump = open_output(s.state_out, "w", &status);
      if (dump) {
        cyc_hw_state_dump(dump.get());
        close_output(dump, s.state_out, &status);
      }
    }
    // The check for a positive interval comes before the remainder, which would otherwise divide
    // by zero. Frame 0 matches whatever the interval.
    if (!s.screenshot.empty() && s.shot_every > 0 && f % s.shot_every == 0) {
      const std::string name = cyc_numbered_path(s.screenshot, f);
      if (!write_screenshot(name)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        status = 2;
      }
    }
    if (!s.present_out.empty() && s.present_every > 0 && f % s.present_every == 0)
      write_presentation(s.present_out, f, true, &status);
    if (f == s.mem_frame && !s.mem_out.empty()) {
      File dump = open_output(s.mem_out, "w", &status);
      if (dump) {
        cyc_mem_state_dump(dump.get());
        close_output(dump, s.mem_out, &status);
      }
    }
    for (const cyc_host_state_save& save : s.save_states) {
      // The loop does not stop at the first match, since several saves may name the same frame.
      if (save.frame != f) continue;
      char message[256] = "";
      if (!cyc_state_save_file(save.path.c_str(), message, sizeof message)) {
        std::fprintf(stderr, "--save-state %s: %s\n", save.path.c_str(), message);
        status = 2;
      } else {
        std::printf("state: saved %s after frame %ld\n", save.path.c_str(), f);
      }
    }
  }

  // Summary.
  cyc_trace_file = nullptr;
  // Both ways out of the loop come before frame f is run, so first_frame to f - 1 is the range
  // played.
  report_frames_not_run(s, first_frame, f, &status);
  if (spam)
    std::printf("spam: %d results, %d passed, %d failed\n", spam_state.results, spam_state.passed,
                spam_state.results - spam_state.passed);
  const uint64_t cycles = cyc_cycle_count();
  // frames= is counted from power-on, so after --load-state it includes the frames before the
  // state.
  std::printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n",
              cyc_run_native ? "native" : "interp-only", f, (unsigned long long)cycles,
              (unsigned long long)cyc_run_native_cycles, percent(cyc_run_native_cycles, cycles),
              driver_runs && driver.timed_out ? " TIMEOUT" : "");
  std::printf("native_intervals: cycles=%llu spans=%llu\n", (unsigned long long)hw_native_interval_cycles,
              (unsigned long long)hw_native_interval_spans);
  std::printf("sprite_output_spans: spans=%llu dots=%llu\n", (unsigned long long)ppu_native_sprite_spans,
              (unsigned long long)ppu_native_sprite_dots);
  std::printf("raster_output_tiles: tiles=%llu\n", (unsigned long long)ppu_native_raster_tiles);
  std::printf("apu_event_spans: spans=%llu cycles=%llu\n", (unsigned long long)apu_native_event_spans,
              (unsigned long long)apu_native_event_cycles);
  const uint64_t view_cycles = cyc_ramview_stats[0];
  if (cycles && (cyc_native_ram_view_count || cyc_ramview_count() || view_cycles)) {
    // The native total includes the cycles of RAM views, so they are taken out to leave the ROM
    // share.
    const uint64_t rom_native = cyc_run_native_cycles - view_cycles;
    std::printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n", (unsigned long long)rom_native,
                percent(rom_native, cycles), (unsigned long long)view_cycles, percent(view_cycles, cycles));
  }
  if (cycles && cyc_run_native && cyc_run_native_cycles < cycles) {
    std::printf(
        "  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no view "
        "covers: --capture-log)",
        (unsigned long long)cyc_run_interp_rom_cycles, percent(cyc_run_interp_rom_cycles, cycles),
        (unsigned long long)cyc_run_interp_ram_cycles, percent(cyc_run_interp_ram_cycles, cycles));
    if (cyc_run_interp_prg_ram_cycles)
      std::printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)",
                  (unsigned long long)cyc_run_interp_prg_ram_cycles, percent(cyc_run_interp_prg_ram_cycles, cycles));
    if (cyc_run_interp_other_cycles)
      std::printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)cyc_run_interp_other_cycles,
                  percent(cyc_run_interp_other_cycles, cycles));
    std::printf("\n");
  }
  if (cyc_run_overlay_interp_instructions)
    std::printf(
        "  overlay fallback: %llu instructions (%llu cycles) of the modified cartridge image ran on the "
        "interpreter (no validated native view)\n",
        (unsigned long long)cyc_run_overlay_interp_instructions, (unsigned long long)cyc_run_overlay_interp_cycles);
  if (cyc_native_ram_view_count) {
    // The view counters follow the cycles run in views; the RAM instructions the interpreter ran
    // are the run loop's own count.
    const uint64_t* v = cyc_ramview_stats;
    std::printf(
        "  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu invalidated by "
        "stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
        unsigned(cyc_native_ram_view_count), unsigned(cyc_ramview_count()), (unsigned long long)v[1],
        (unsigned long long)v[2], (unsigned long long)v[3], (unsigned long long)v[4], (unsigned long long)v[5],
        (unsigned long long)cyc_run_interp_ram_instructions);
  }
  if (cyc_native_hook_site_count) {
    cyc_hook_stats h{};
    cyc_hooks_stats(-1, &h);
    cyc_mod_call_stats m{};
    cyc_mod_stats(&m);
    std::printf(
        "mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu in %llu "
        "scopes, %llu cycles, %llu failed\n",
        unsigned(cyc_native_hook_site_count), (unsigned long long)h.fired, (unsigned long long)h.handled,
        (unsigned long long)h.mismatched, (unsigned long long)m.calls, (unsigned long long)m.scopes,
        (unsigned long long)m.cycles, (unsigned long long)m.failed);
  }
  if (!s.present_out.empty()) {
    cyc_render_counters r{};
    cyc_render_stats(&r);
    std::printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_video_width(),
                cyc_video_mode_name(cyc_video_mode()), (unsigned long long)r.composed,
                (unsigned long long)r.pillarboxed, (unsigned long long)r.native);
  }
  if (frame_log_file) {
    if (g_frame_log.failed) {
      std::fprintf(stderr, "cannot write %s\n", s.frame_log.c_str());
      status = 2;
    }
    // The observer is taken off before the file closes, so it cannot write to a closed stream.
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    g_frame_log = FrameLog{};
    close_output(frame_log_file, s.frame_log, &status);
  }
  if (!s.miss_log.empty()) {
    // The miss counters must still be attached here, because write_miss_log reads them; they are
    // detached right after.
    if (!write_miss_log(s.miss_log, program)) {
      std::fprintf(stderr, "cannot write %s\n", s.miss_log.c_str());
      status = 2;
    }
    cyc_run_miss = nullptr;
    cyc_run_ram_miss = nullptr;
    cyc_run_ram_opcodes = nullptr;
  }
  if (!s.capture_log.empty()) {
    const uint32_t variants = cyc_ramview_capture_write(s.capture_log.c_str(), program);
    if (variants == 0xFFFFFFFF) {
      std::fprintf(stderr, "cannot write %s\n", s.capture_log.c_str());
      status = 2;
    } else {
      std::printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
                  (unsigned long long)cyc_run_interp_ram_instructions, long(variants), s.capture_log.c_str());
    }
  }
  if (!s.ram_view_list.empty()) {
    File list = open_output(s.ram_view_list, "w", &status);
    if (list) {
      cyc_ramview_list(list.get());
      close_output(list, s.ram_view_list, &status);
    }
  }
  // samples is known only now, so the header written with 0 at the start is replaced before
  // closing.
  if (wav_file && !wav_header(wav_file.get(), uint32_t(rate), samples)) status = 2;
  close_output(wav_file, s.wav_out, &status);
  close_output(hash_file, s.hash_out, &status);
  close_output(trace_file, s.trace_out, &status);
  // The plain path gets the last picture, in addition to the numbered ones from the loop.
  if (!s.screenshot.empty() && !write_screenshot(s.screenshot)) {
    std::fprintf(stderr, "cannot write %s\n", s.screenshot.c_str());
    status = 2;
  }
  // f - 1 is the last frame played; with numbering off it does not enter the file name.
  if (!s.present_out.empty()) write_presentation(s.present_out, f - 1, false, &status);
  cyc_host_zapper_clear();
  if (cyc_host_saves_enabled()) {
    if (!s.save_path.empty() && !save_write(s.save_path.c_str(), 0)) status = 2;
    if (!s.datach_save_path.empty() && !save_write(s.datach_save_path.c_str(), 1)) status = 2;
  }
  // Without an answer from the cartridge RAM holds no results worth a report, so this message
  // takes the place of acccoin_report.
  if (driver_runs && driver.no_answer) {
    std::fputs("--acccoin: the image does not answer as the AccuracyCoin test cartridge\n", stderr);
    status = 2;
  } else if (s.acccoin) {
    acccoin_results r{};
    acccoin_report(&r, prg, prg_size, cyc_cpu_ram(), stdout, false);
    // Only a status of 0 becomes 1, so an output error keeps its 2. Skipped tests do not fail the
    // run.
    if (status == 0 && (r.failed || r.not_run)) status = 1;
  }
  std::fflush(stdout);
  return status;
}
