/*
 * Reads a test list out of a cartridge's program ROM and plays its menu by watching CPU RAM and
 * returning one controller byte per frame. Both tick functions are small state machines: each call
 * advances phase_frames, looks at RAM, and either stays or moves on through set_phase. The
 * matching init must run first, and a tick is due once per frame, since the time limits are
 * counted in calls. Lookup and report share Rom and each_row, which know the list's layout.
 */
#include "host/cyc_acccoin.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t kStart = 0x10, kRight = 0x01, kDown = 0x04, kUp = 0x08, kA = 0x80;
constexpr uint16_t kMenu = 0xEC, kBusy = 0x35, kPage = 0x14, kRow = 0x16;

// The counter must restart with the phase: the ticks add one before they test it, so a new phase
// first sees 1.
void set_phase(uint32_t* phase, uint32_t* frames, uint32_t to) {
  *phase = to;
  *frames = 0;
}

// The program ROM seen from the CPU: $8000 is the first byte, wrapping with the (power of two) size.
struct Rom {
  const uint8_t* prg;
  uint32_t size;
  // The mask works only for a power-of-two size: with $4000 bytes, $C100 - $8000 = $4100 masks to
  // offset $0100. An empty ROM reads as $FF, which ends each text and row list at once.
  uint8_t at(uint32_t addr) const { return size ? prg[(addr - 0x8000u) & (size - 1)] : 0xFF; }
  uint16_t word(uint32_t addr) const { return uint16_t(at(addr) | at(addr + 1) << 8); }
  int pages() const {
    // The table has no count of its own; it ends where the first page starts. A first word of
    // $812C gives $2C / 2 = 22 pages, and one below $8102 leaves no room for an entry.
    const uint16_t first = word(0x8100);
    return first < 0x8102 ? 0 : (first - 0x8100) / 2;
  }
  uint32_t skip_text(uint32_t addr) const {
    for (uint32_t n = 0; n < 0x10000 && at(addr) != 0xFF; ++n) ++addr;
    return addr + 1;
  }
  std::string text(uint32_t addr) const {
    std::string s;
    for (uint32_t n = 0; at(addr) != 0xFF && n < 0x10000; ++n, ++addr) {
      if (s.size() >= 95) continue;
      const uint8_t c = at(addr);
      s += (c >= 32 && c <= 126) ? char(c) : '?';
    }
    return s;
  }
};

struct Row {
  std::string name;
  uint16_t addr;
};

// Walks one page; calls f(row) for each row. Bounded so a damaged list cannot loop forever.
template <class F>
void each_row(const Rom& rom, int page, std::string* title, F f) {
  uint32_t p = rom.word(0x8100 + 2u * uint32_t(page));
  if (title) *title = rom.text(p);
  p = rom.skip_text(p);
  for (int guard = 0; guard < 4096 && rom.at(p) != 0xFF; ++guard) {
    Row r{rom.text(p), 0};
    p = rom.skip_text(p);
    r.addr = rom.word(p);
    // Two bytes of result address and two more that are not read here; the next name starts after
    // all four.
    p += 4;
    f(r);
  }
}

uint32_t xorshift(uint32_t* s) {
  uint32_t x = *s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return *s = x;
}

// The code sits above the two status bits: $06 >> 2 = 1 gives '1', $2A >> 2 = 10 gives 'A'.
char code_letter(uint8_t value) {
  const int code = value >> 2;
  return char(code < 10 ? '0' + code : ('A' + code - 10) & 0x7F);
}

}  // namespace

void acccoin_driver_init(acccoin_driver_state* s) { std::memset(s, 0, sizeof *s); }

uint8_t acccoin_driver_tick(acccoin_driver_state* s, const uint8_t* ram) {
  ++s->phase_frames;
  switch (s->phase) {
    case 0:
      if (ram[kMenu] > 9 && s->phase_frames > 30) {
        set_phase(&s->phase, &s->phase_frames, 1);
      } else if (ram[kMenu] <= 9 && s->phase_frames > 3600) {
        s->done = 1;
        s->timed_out = 1;
      }
      return 0;
    case 1:
      // The fourth call switches the phase yet still returns START, so the button is down for four
      // frames.
      if (s->phase_frames > 3) set_phase(&s->phase, &s->phase_frames, 2);
      return kStart;
    case 2:
      if (ram[kBusy] == 1) {
        set_phase(&s->phase, &s->phase_frames, 3);
      } else if (s->phase_frames > 120) {
        // Bounded, so that an image that is not the test cartridge cannot keep the run going.
        if (++s->start_tries >= kAcccoinStartTries) {
          s->done = 1;
          s->no_answer = 1;
        }
        set_phase(&s->phase, &s->phase_frames, 1);
      }
      return 0;
    case 3:
      // The count restarts on a frame that breaks the condition, so only 60 frames in a row end
      // the phase; a shorter idle gap does not.
      if (ram[kBusy] == 0 && ram[kMenu] > 9)
        ++s->stable_frames;
      else
        s->stable_frames = 0;
      if (s->stable_frames >= 60) {
        set_phase(&s->phase, &s->phase_frames, 4);
      } else if (s->phase_frames > 72000) {
        // A run that hits the limit is marked here but still passes through the last phase, so
        // done is set 121 calls later.
        s->timed_out = 1;
        set_phase(&s->phase, &s->phase_frames, 4);
      }
      return 0;
    default:
      if (s->phase_frames > 120) s->done = 1;
      return 0;
  }
}

bool acccoin_test_list_present(const uint8_t* prg, uint32_t prg_size) {
  if (!prg || prg_size == 0 || (prg_size & (prg_size - 1))) return false;
  const Rom rom{prg, prg_size};
  // A title or a row name: the bytes up to the $FF that ends it, no longer than a menu line could be.
  auto skip_name = [&rom](uint32_t* addr) {
    for (uint32_t n = 0; n < 256; ++n, ++*addr) {
      if (rom.at(*addr) == 0xFF) {
        ++*addr;
        return true;
      }
    }
    return false;
  };
  const int pages = rom.pages();
  const uint16_t table_end = rom.word(0x8100);
  // The first page begins right after the pointer table, and every page lies after it.
  if (pages < 1 || (table_end - 0x8100u) % 2 != 0) return false;
  uint32_t tests = 0;
  for (int page = 0; page < pages; ++page) {
    uint32_t p = rom.word(0x8100 + 2u * uint32_t(page));
    if (p < table_end || !skip_name(&p)) return false;
    for (int guard = 0; rom.at(p) != 0xFF; ++guard) {
      if (guard >= 4096 || !skip_name(&p)) return false;
      const uint16_t result = rom.word(p);
      if (result >= 0x800) return false;  // results live in CPU RAM
      p += 4;
      if (result < 0x300 || result > 0x3FF) ++tests;
    }
  }
  return tests > 0;
}

uint16_t entry_result(const uint8_t* prg, uint32_t prg_size, int page, int row) {
  const Rom rom{prg, prg_size};
  if (page < 0 || page >= rom.pages() || row < 0) return 0;
  uint16_t found = 0;
  int i = 0;
  each_row(rom, page, nullptr, [&](const Row& r) {
    if (i++ == row) found = r.addr;
  });
  return found;
}

void acccoin_spam_init(acccoin_spam_state* s, const uint8_t* prg, uint32_t prg_size, int page, int row, uint32_t seed,
                       bool directions) {
  std::memset(s, 0, sizeof *s);
  s->page = page;
  s->row = row;
  // xorshift never leaves zero, so seed 0 is replaced by 1.
  s->random = seed ? seed : 1;
  s->result_addr = entry_result(prg, prg_size, page, row);
  s->next_result_addr = entry_result(prg, prg_size, page, row + 1);
  s->directions = directions ? 1 : 0;
}

uint8_t acccoin_spam_tick(acccoin_spam_state* s, const uint8_t* ram, FILE* stream) {
  ++s->total_frames;
  ++s->phase_frames;
  auto bit = [s] { return xorshift(&s->random) & 1; };
  switch (s->phase) {
    case 0:
      if (ram[kMenu] > 9 && s->phase_frames > 30) set_phase(&s->phase, &s->phase_frames, 1);
      return 0;
    case 1:
      if (ram[kPage] == s->page) {
        set_phase(&s->phase, &s->phase_frames, 2);
        return 0;
      }
      // Drawing a fresh bit each frame mixes presses with releases; only RIGHT is used, until the
      // page in RAM matches.
      return bit() ? kRight : 0;
    case 2:
      if (ram[kRow] == 0xFF) return bit() ? kDown : 0;
      set_phase(&s->phase, &s->phase_frames, 3);
      return 0;
    case 3:
      if (ram[kRow] < s->row) return bit() ? kDown : 0;
      set_phase(&s->phase, &s->phase_frames, 4);
      if (stream)
        std::fprintf(stream, "spam: page %d row %d, results $%03X and $%03X\n", s->page + 1, s->row, s->result_addr,
                     s->next_result_addr);
      return 0;
    default: {
      const uint16_t addrs[2] = {s->result_addr, s->next_result_addr};
      for (int k = 0; k < 2; ++k) {
        const uint8_t v = ram[addrs[k] & 0x7FF];
        // One result is counted when a byte leaves 3 for another nonzero value: 3 then $05 adds
        // one pass, 3 then 0 adds nothing. last_value starts at zero, so the first call in this
        // phase cannot count.
        if (s->last_value[k] == 3 && v != 0 && v != 3) {
          ++s->results;
          if (v & 1) {
            ++s->passed;
          } else if (stream) {
            std::fprintf(stream, "frame %ld: row %d FAIL error %u ($%03X=%02X) after %d results\n",
                         long(s->total_frames), s->row + k, unsigned(v >> 2), addrs[k], v, s->results);
          }
        }
        s->last_value[k] = v;
      }
      uint8_t pad = (xorshift(&s->random) & 1) ? kA : 0;
      // On the chosen row the pad goes down, elsewhere up, which steers the cursor between that
      // row and the next, the two whose results are watched. The second draw happens only with
      // directions set, so the same seed then gives another A pattern.
      if (s->directions && (xorshift(&s->random) & 1)) pad |= ram[kRow] == s->row ? kDown : kUp;
      return pad;
    }
  }
}

void acccoin_report(acccoin_results* out, const uint8_t* prg, uint32_t prg_size, const uint8_t* ram, FILE* stream,
                    bool verbose) {
  acccoin_results r{};
  const Rom rom{prg, prg_size};
  const int pages = rom.pages();
  for (int page = 0; page < pages; ++page) {
    std::string title;
    bool titled = false;
    each_row(rom, page, &title, [&](const Row& row) {
      if (row.addr >= 0x300 && row.addr <= 0x3FF) return;  // not a test
      ++r.tests;
      const uint8_t v = ram[row.addr & 0x7FF];
      const char* verdict;
      char note[16] = "";
      // $FF must be tested first: its low bit is set, and it would otherwise count as a pass.
      if (v == 0xFF) {
        verdict = "SKIP";
        ++r.skipped;
      } else if (v & 1) {
        verdict = "PASS";
        ++r.passed;
        // Bits 2 and up carry a code: $05 is a pass with code 1, $01 a pass without one.
        if (v >= 4) std::snprintf(note, sizeof note, " (code %c)", code_letter(v));
      } else if (v & 2) {
        verdict = "FAIL";
        ++r.failed;
        std::snprintf(note, sizeof note, " (error %c)", code_letter(v));
      } else {
        verdict = "----";
        ++r.not_run;
      }
      const bool show = verbose || verdict[0] == 'F' || verdict[0] == '-';
      if (!stream || !show) return;
      // The title waits for the first shown row; a page without tests gets it after the loop
      // instead, so verbose output names each page once.
      if (verbose && !titled) {
        std::fprintf(stream, "Page %d: %s\n", page + 1, title.c_str());
        titled = true;
      }
      std::fprintf(stream, "  [%s] %-28s $%03X=%02X%s\n", verdict, row.name.c_str(), row.addr, v, note);
    });
    if (verbose && !titled && stream) std::fprintf(stream, "Page %d: %s\n", page + 1, title.c_str());
  }
  if (stream)
    std::fprintf(stream, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run\n", r.passed, r.tests, r.failed,
                 r.skipped, r.not_run);
  if (out) *out = r;
}
