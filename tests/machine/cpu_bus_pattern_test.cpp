// Bus patterns of the interpreter, cycle by cycle: address, read or write,
// value, the last-cycle flag and the cycles on which interrupts are polled.
//
// Poll points are found without looking inside the processor: a first run
// keeps an NMI edge latched and clears `nmi_taken` after every cycle, so each
// cycle that samples shows up as a fresh `nmi_taken`; a second run sets
// `irq_taken` (with I = 1) after every cycle, so a full poll clears it and a
// poll that keeps an IRQ already recognised leaves it set. (The second run
// can only tell the two apart from the second cycle after the fetch on,
// because a recognised IRQ at the fetch would start the interrupt sequence.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"

namespace {

using cpu_test::mem;

// The defaults leave S at $FD, so a first push lands on $01FD, and P at 0, so Z is clear and the
// BNE cases branch without setting a flag; the untaken branch has to pass P = $02.
struct regs {
  uint8_t a = 0, x = 0, y = 0, s = 0xFD, p = 0x00;
};

// Entries are written as aggregates, so the member order is part of the table's format. A new
// member belongs at the end with a default, or the existing entries shift.
struct pattern_case {
  const char* name;
  uint16_t pc;
  std::vector<uint8_t> code;
  regs r;
  // Stored after `code`, so an entry for the same address replaces the code byte. RAM is named by
  // its base address even when the instruction uses a mirror: JMP ($10FF) lists $00FF and $0000
  // while its trace shows $10FF and $1000.
  std::vector<std::pair<uint16_t, uint8_t>> memory;
  std::vector<std::string> cycles;  // "R 8001 05", then " p" / " k" for a poll, "!" on the last cycle
  // -1 means not checked. The type is int so that the whole uint16_t range, and for S the value
  // $00, stay usable as expectations.
  int pc_after = -1;
  int s_after = -1;
};

// `poll` is raw evidence from a single probe run: the NMI run marks keeping polls as 'p' too, and
// the IRQ run can mark a cycle that did not poll at all as 'k'. describe() needs both runs to
// decide.
struct cycle_rec {
  char rw;
  uint16_t address;
  uint8_t value;
  uint8_t end;
  uint8_t poll;  // 0 none, 'p' full, 'k' keeping
};

enum class probe : uint8_t { none, nmi, irq };
// The hook receives just the cycle record, so run_case hands it the mode and the destination
// through these two globals.
probe g_probe = probe::none;
// Points at a local vector of run_case and is valid only while that call traces; record_cycle
// dereferences it without a null check.
std::vector<cycle_rec>* g_out = nullptr;

// Reads what the finished cycle did to the probe's flag, then sets the flag up again for the next
// cycle. Arming before reading would hide the cycle's own result.
void record_cycle(const cyc_trace_cycle_record* r) {
  cycle_rec c{char(r->letter), r->address, r->value, r->end, 0};
  const size_t index = g_out->size();
  if (g_probe == probe::nmi) {
    // Clearing right after the read ties a mark to one cycle; left set, the flag would also mark
    // later cycles that never sampled.
    c.poll = cpu.nmi_taken ? 'p' : 0;
    cpu.nmi_taken = 0;
  } else if (g_probe == probe::irq) {
    // The flag is first planted after cycle 1 (the fetch is cycle 0), so cycle 2 is the earliest
    // whose effect on it can be seen. A flag still set means the cycle either kept it or did not
    // poll. A poll on cycle 1 therefore appears as a full one, as in LDA immediate.
    c.poll = (index >= 2 && cpu.irq_taken) ? 'k' : 0;
    if (index >= 1) {
      cpu.irq_taken = 1;
      cpu.i = 1;
    }
  }
  g_out->push_back(c);
}

// The reset comes first so that it cannot undo the memory and registers set below, and so that a
// run does not start from flags planted by the probe before it.
void load_case(const pattern_case& c) {
  cpu_test::reset_machine();
  for (size_t k = 0; k < c.code.size(); ++k) mem(uint16_t(c.pc + k)) = c.code[k];
  for (const auto& [address, value] : c.memory) mem(address) = value;
  cpu.a = c.r.a;
  cpu.x = c.r.x;
  cpu.y = c.r.y;
  cpu.s = c.r.s;
  cpu_set_status(c.r.p);
  cpu.pc = c.pc;
}

// Runs one instruction under one probe and returns its cycles in order. It reloads the case
// itself, so the three runs of describe() start alike, and it leaves the processor in its final
// state, which the test reads for PC and S.
std::vector<cycle_rec> run_case(const pattern_case& c, probe p) {
  load_case(c);
  std::vector<cycle_rec> out;
  g_out = &out;
  g_probe = p;
  // Has to follow load_case, which resets the machine. The edge is latched once; record_cycle
  // clears just `nmi_taken`, so a later sample can raise it again.
  if (p == probe::nmi) cpu.nmi_edge = 1;
  // Installed after g_out and g_probe are set, because record_cycle uses both from its first call.
  cyc_trace_cycle_hook = record_cycle;
  cyc_trace_enabled = 1;
  cpu_interp_step();
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  g_out = nullptr;
  return out;
}

// Runs the case undisturbed, with the NMI probe and with the IRQ probe, then joins the results by
// cycle number into the table's text form. This works as long as the probes change flags and not
// the number of cycles.
std::vector<std::string> describe(const pattern_case& c) {
  std::vector<cycle_rec> plain = run_case(c, probe::none);
  const std::vector<cycle_rec> polls = run_case(c, probe::nmi);
  const std::vector<cycle_rec> keeps = run_case(c, probe::irq);
  std::vector<std::string> out;
  // Guards the indexing below, where `k` is bounded by the plain run alone. A probe that changed
  // the instruction's length yields this one message, which matches no table entry, so the case
  // fails with a readable reason.
  if (polls.size() != plain.size() || keeps.size() != plain.size()) {
    out.push_back("cycle count differs between probe runs");
    return out;
  }
  for (size_t k = 0; k < plain.size(); ++k) {
    const cycle_rec& r = plain[k];
    char buf[32];
    // The NMI run decides whether the cycle polled, the IRQ run only which kind of poll it was. A
    // leftover flag on a cycle without a poll is thus ignored: in the same-page taken branch,
    // cycle 2 still has `irq_taken` set but no NMI sample, so the text is "R 8002 66!". Across a
    // page, cycle 3 has both, which gives " k".
    const char* poll = !polls[k].poll ? "" : keeps[k].poll ? " k" : " p";
    std::snprintf(buf, sizeof buf, "%c %04X %02X%s%s", r.rw, unsigned(r.address), unsigned(r.value), poll,
                  r.end ? "!" : "");
    out.emplace_back(buf);
  }
  return out;
}

const regs R{};
// The builders from here on change the named registers and keep the other defaults, so S stays $FD
// and the flags clear unless a case says otherwise.
regs with_a(uint8_t a) {
  regs r;
  r.a = a;
  return r;
}
// As an index, X = $20 added to the zero page operand $F0 gives $110, which wraps to $10. Added to
// $03F0 it crosses to $0410, and the uncarried address $0310 is read first.
regs with_x(uint8_t x) {
  regs r;
  r.x = x;
  return r;
}
regs with_y(uint8_t y) {
  regs r;
  r.y = y;
  return r;
}
// Pull cases start with S below the pulled bytes, since S is raised before each pull: PLA with S =
// $FC reads $01FC as a dummy, then takes its value from $01FD.
regs with_s(uint8_t s) {
  regs r;
  r.s = s;
  return r;
}
// PHP and BRK push this byte with bits 4 and 5 set, so $C3 becomes $F3 on the bus.
regs with_p(uint8_t p) {
  regs r;
  r.p = p;
  return r;
}
// X can be index and data at once: SAX (zp,X) with A = $F0 and X = 4 stores $F0 & $04 = $00.
regs with_ax(uint8_t a, uint8_t x) {
  regs r;
  r.a = a;
  r.x = x;
  return r;
}
regs with_ay(uint8_t a, uint8_t y) {
  regs r;
  r.a = a;
  r.y = y;
  return r;
}
// Also serves the unstable stores, which combine registers with the base's high byte plus one. SHX
// with base $12F0, Y = $20 and X = $03 stores $03 & $13 = $03; as the page is crossed, that value
// also replaces the high byte, so the write goes to $0310 and not to $1310.
regs with_axy(uint8_t a, uint8_t x, uint8_t y) {
  regs r;
  r.a = a;
  r.x = x;
  r.y = y;
  return r;
}

const std::vector<pattern_case>& cases() {
  // An entry's strings are consecutive cycles, starting with the opcode fetch. Many cases give the
  // dummy address and the real one different bytes, so that a read at the wrong place changes the
  // text: LDA abs,X at $03F0 + $20 expects $AA from $0310, then $BB from $0410. An entry that
  // omits the last two values leaves PC and S unchecked, but its trace is still compared in full.
  static const std::vector<pattern_case> table = {
      {"LDA immediate", 0x8000, {0xA9, 0x42}, R, {}, {"R 8000 A9", "R 8001 42 p!"}, 0x8002},
      {"NOP implied reads the next byte", 0x8000, {0xEA, 0x11}, R, {}, {"R 8000 EA", "R 8001 11 p!"}, 0x8001},
      {"ASL accumulator", 0x8000, {0x0A, 0x11}, with_a(0x81), {}, {"R 8000 0A", "R 8001 11 p!"}, 0x8001},
      {"LDA zero page", 0x8000, {0xA5, 0x10}, R, {{0x10, 0x77}}, {"R 8000 A5", "R 8001 10", "R 0010 77 p!"}},
      {"LDA zp,X wraps in page 0",
       0x8000,
       {0xB5, 0xF0},
       with_x(0x20),
       {{0xF0, 0x11}, {0x10, 0x22}},
       {"R 8000 B5", "R 8001 F0", "R 00F0 11", "R 0010 22 p!"}},
      {"LDX zp,Y wraps in page 0",
       0x8000,
       {0xB6, 0xF0},
       with_y(0x20),
       {{0xF0, 0x11}, {0x10, 0x22}},
       {"R 8000 B6", "R 8001 F0", "R 00F0 11", "R 0010 22 p!"}},
      {"LDA absolute",
       0x8000,
       {0xAD, 0x34, 0x02},
       R,
       {{0x234, 0x56}},
       {"R 8000 AD", "R 8001 34", "R 8002 02", "R 0234 56 p!"},
       0x8003},
      {"LDA abs,X same page: no dummy read",
       0x8000,
       {0xBD, 0x10, 0x03},
       with_x(5),
       {{0x315, 0x99}},
       {"R 8000 BD", "R 8001 10", "R 8002 03", "R 0315 99 p!"}},
      {"LDA abs,X page cross: dummy at the uncarried address",
       0x8000,
       {0xBD, 0xF0, 0x03},
       with_x(0x20),
       {{0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 BD", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 BB p!"}},
      {"LDA abs,Y page cross",
       0x8000,
       {0xB9, 0xF0, 0x03},
       with_y(0x20),
       {{0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 B9", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 BB p!"}},
      {"LDY abs,X page cross",
       0x8000,
       {0xBC, 0xF0, 0x03},
       with_x(0x20),
       {{0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 BC", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 BB p!"}},
      {"STA abs,X same page: dummy read always",
       0x8000,
       {0x9D, 0x10, 0x03},
       with_ax(0x42, 5),
       {{0x315, 0x99}},
       {"R 8000 9D", "R 8001 10", "R 8002 03", "R 0315 99", "W 0315 42 p!"}},
      {"STA abs,Y page cross",
       0x8000,
       {0x99, 0xF0, 0x03},
       with_ay(0x42, 0x20),
       {{0x310, 0xAA}},
       {"R 8000 99", "R 8001 F0", "R 8002 03", "R 0310 AA", "W 0410 42 p!"}},
      {"STA zp,X",
       0x8000,
       {0x95, 0xF0},
       with_ax(0x42, 0x20),
       {{0xF0, 0x11}},
       {"R 8000 95", "R 8001 F0", "R 00F0 11", "W 0010 42 p!"}},
      {"STX zp,Y",
       0x8000,
       {0x96, 0xF0},
       with_axy(0, 0x42, 0x20),
       {{0xF0, 0x11}},
       {"R 8000 96", "R 8001 F0", "R 00F0 11", "W 0010 42 p!"}},
      {"STY absolute",
       0x8000,
       {0x8C, 0x34, 0x02},
       with_axy(0, 0, 0x42),
       {},
       {"R 8000 8C", "R 8001 34", "R 8002 02", "W 0234 42 p!"}},
      {"INC zero page writes the old value, then the new",
       0x8000,
       {0xE6, 0x10},
       R,
       {{0x10, 0x7F}},
       {"R 8000 E6", "R 8001 10", "R 0010 7F", "W 0010 7F", "W 0010 80 p!"}},
      {"INC zp,X",
       0x8000,
       {0xF6, 0xF0},
       with_x(0x20),
       {{0xF0, 0x01}, {0x10, 0x05}},
       {"R 8000 F6", "R 8001 F0", "R 00F0 01", "R 0010 05", "W 0010 05", "W 0010 06 p!"}},
      {"INC absolute",
       0x8000,
       {0xEE, 0x34, 0x02},
       R,
       {{0x234, 0x41}},
       {"R 8000 EE", "R 8001 34", "R 8002 02", "R 0234 41", "W 0234 41", "W 0234 42 p!"}},
      {"INC abs,X same page: dummy read always",
       0x8000,
       {0xFE, 0x10, 0x03},
       with_x(5),
       {{0x315, 0x41}},
       {"R 8000 FE", "R 8001 10", "R 8002 03", "R 0315 41", "R 0315 41", "W 0315 41", "W 0315 42 p!"}},
      {"ASL abs,X page cross",
       0x8000,
       {0x1E, 0xF0, 0x03},
       with_x(0x20),
       {{0x310, 0xAA}, {0x410, 0x40}},
       {"R 8000 1E", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 40", "W 0410 40", "W 0410 80 p!"}},
      {"INC of an I/O address: both writes are on the bus",
       0x8000,
       {0xEE, 0x18, 0x40},
       R,
       {},
       {"R 8000 EE", "R 8001 18", "R 8002 40", "R 4018 40", "W 4018 40", "W 4018 41 p!"}},
      {"LDA (zp,X)",
       0x8000,
       {0xA1, 0x20},
       with_x(4),
       {{0x20, 0xEE}, {0x24, 0x34}, {0x25, 0x02}, {0x234, 0x56}},
       {"R 8000 A1", "R 8001 20", "R 0020 EE", "R 0024 34", "R 0025 02", "R 0234 56 p!"}},
      {"LDA (zp,X) pointer wraps in page 0",
       0x8000,
       {0xA1, 0xFE},
       with_x(1),
       {{0xFE, 0xEE}, {0xFF, 0x34}, {0x00, 0x02}, {0x234, 0x56}},
       {"R 8000 A1", "R 8001 FE", "R 00FE EE", "R 00FF 34", "R 0000 02", "R 0234 56 p!"}},
      {"STA (zp,X)",
       0x8000,
       {0x81, 0x20},
       with_ax(0x42, 4),
       {{0x20, 0xEE}, {0x24, 0x34}, {0x25, 0x02}},
       {"R 8000 81", "R 8001 20", "R 0020 EE", "R 0024 34", "R 0025 02", "W 0234 42 p!"}},
      {"LDA (zp),Y same page",
       0x8000,
       {0xB1, 0x20},
       with_y(5),
       {{0x20, 0x10}, {0x21, 0x03}, {0x315, 0x99}},
       {"R 8000 B1", "R 8001 20", "R 0020 10", "R 0021 03", "R 0315 99 p!"}},
      {"LDA (zp),Y page cross",
       0x8000,
       {0xB1, 0x20},
       with_y(0x20),
       {{0x20, 0xF0}, {0x21, 0x03}, {0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 B1", "R 8001 20", "R 0020 F0", "R 0021 03", "R 0310 AA", "R 0410 BB p!"}},
      {"LDA (zp),Y pointer wraps in page 0",
       0x8000,
       {0xB1, 0xFF},
       R,
       {{0xFF, 0x34}, {0x00, 0x02}, {0x234, 0x56}},
       {"R 8000 B1", "R 8001 FF", "R 00FF 34", "R 0000 02", "R 0234 56 p!"}},
      {"STA (zp),Y same page: dummy read always",
       0x8000,
       {0x91, 0x20},
       with_ay(0x42, 5),
       {{0x20, 0x10}, {0x21, 0x03}, {0x315, 0x99}},
       {"R 8000 91", "R 8001 20", "R 0020 10", "R 0021 03", "R 0315 99", "W 0315 42 p!"}},
      {"PHA", 0x8000, {0x48, 0x11}, with_a(0x42), {}, {"R 8000 48", "R 8001 11", "W 01FD 42 p!"}, 0x8001, 0xFC},
      {"PHA wraps the stack in page 1",
       0x8000,
       {0x48, 0x11},
       [] {
         // No builder sets A and S together, so this state is made in place while the table is
         // initialised.
         regs r;
         r.a = 0x42;
         // A push at S = 0 writes $0100, and S then wraps to $FF instead of leaving page 1.
         r.s = 0;
         return r;
       }(),
       {},
       {"R 8000 48", "R 8001 11", "W 0100 42 p!"},
       0x8001,
       0xFF},
      {"PHP pushes B and bit 5",
       0x8000,
       {0x08, 0x11},
       with_p(0xC3),
       {},
       {"R 8000 08", "R 8001 11", "W 01FD F3 p!"},
       0x8001,
       0xFC},
      {"PLA",
       0x8000,
       {0x68, 0x11},
       with_s(0xFC),
       {{0x1FC, 0x55}, {0x1FD, 0x80}},
       {"R 8000 68", "R 8001 11", "R 01FC 55", "R 01FD 80 p!"},
       0x8001,
       0xFD},
      {"PLA wraps the stack in page 1",
       0x8000,
       {0x68, 0x11},
       with_s(0xFF),
       {{0x1FF, 0x55}, {0x100, 0x80}},
       {"R 8000 68", "R 8001 11", "R 01FF 55", "R 0100 80 p!"},
       0x8001,
       0x00},
      {"PLP",
       0x8000,
       {0x28, 0x11},
       with_s(0xFC),
       {{0x1FC, 0x55}, {0x1FD, 0xFF}},
       {"R 8000 28", "R 8001 11", "R 01FC 55", "R 01FD FF p!"},
       0x8001,
       0xFD},
      {"JSR",
       0x8000,
       {0x20, 0x34, 0x92},
       R,
       {{0x1FD, 0x55}},
       {"R 8000 20", "R 8001 34", "R 01FD 55", "W 01FD 80", "W 01FC 02", "R 8002 92 p!"},
       0x9234,
       0xFB},
      {"RTS",
       0x8000,
       {0x60, 0x11},
       with_s(0xFB),
       {{0x1FB, 0x55}, {0x1FC, 0x02}, {0x1FD, 0x90}, {0x9002, 0x66}},
       {"R 8000 60", "R 8001 11", "R 01FB 55", "R 01FC 02", "R 01FD 90", "R 9002 66 p!"},
       0x9003,
       0xFD},
      {"RTS wraps the stack in page 1",
       0x8000,
       {0x60, 0x11},
       with_s(0xFE),
       {{0x1FE, 0x55}, {0x1FF, 0x02}, {0x100, 0x90}, {0x9002, 0x66}},
       {"R 8000 60", "R 8001 11", "R 01FE 55", "R 01FF 02", "R 0100 90", "R 9002 66 p!"},
       0x9003,
       0x00},
      {"RTI",
       0x8000,
       {0x40, 0x11},
       with_s(0xFA),
       {{0x1FA, 0x55}, {0x1FB, 0xC3}, {0x1FC, 0x34}, {0x1FD, 0x92}},
       {"R 8000 40", "R 8001 11", "R 01FA 55", "R 01FB C3", "R 01FC 34", "R 01FD 92 p!"},
       0x9234,
       0xFD},
      {"JMP absolute", 0x8000, {0x4C, 0x00, 0x90}, R, {}, {"R 8000 4C", "R 8001 00", "R 8002 90 p!"}, 0x9000},
      {"JMP indirect takes the high byte from the same page",
       0x8000,
       {0x6C, 0xFF, 0x02},
       R,
       {{0x2FF, 0x34}, {0x200, 0x92}, {0x300, 0x77}},
       {"R 8000 6C", "R 8001 FF", "R 8002 02", "R 02FF 34", "R 0200 92 p!"},
       0x9234},
      {"JMP ($10FF) reads $10FF and $1000",
       0x8000,
       {0x6C, 0xFF, 0x10},
       R,
       {{0xFF, 0x34}, {0x000, 0x92}},
       {"R 8000 6C", "R 8001 FF", "R 8002 10", "R 10FF 34", "R 1000 92 p!"},
       0x9234},
      {"branch not taken", 0x8000, {0xD0, 0x05}, with_p(0x02), {}, {"R 8000 D0", "R 8001 05 p!"}, 0x8002},
      {"branch taken, same page: last cycle does not poll",
       0x8000,
       {0xD0, 0x05, 0x66},
       R,
       {},
       {"R 8000 D0", "R 8001 05 p", "R 8002 66!"},
       0x8007},
      {"branch taken forward across a page",
       0x80F0,
       {0xD0, 0x20, 0x66},
       R,
       {{0x8012, 0x77}},
       {"R 80F0 D0", "R 80F1 20 p", "R 80F2 66", "R 8012 77 k!"},
       0x8112},
      {"branch taken backward across a page",
       0x8100,
       {0xD0, 0xF0, 0x66},
       R,
       {{0x81F2, 0x77}},
       {"R 8100 D0", "R 8101 F0 p", "R 8102 66", "R 81F2 77 k!"},
       0x80F2},
      {"BRK pushes pc+2 and P with B, polls on the P push",
       0x8000,
       {0x00, 0x11},
       with_p(0xC3),
       {{0xFFFE, 0x34}, {0xFFFF, 0x92}},
       {"R 8000 00", "R 8001 11", "W 01FD 80", "W 01FC 02", "W 01FB F3 p", "R FFFE 34", "R FFFF 92!"},
       0x9234,
       0xFA},
      {"KIL jams without a poll",
       0x8000,
       {0x02, 0x11},
       R,
       {{0xFFFF, 0x92}, {0xFFFE, 0x34}},
       {"R 8000 02", "R 8001 11", "R FFFF 92", "R FFFE 34", "R FFFE 34!"},
       0x8000},
      // Unofficial opcodes.
      {"SLO abs,Y: dummy read always",
       0x8000,
       {0x1B, 0x10, 0x03},
       with_y(5),
       {{0x315, 0x41}},
       {"R 8000 1B", "R 8001 10", "R 8002 03", "R 0315 41", "R 0315 41", "W 0315 41", "W 0315 82 p!"}},
      {"ISC (zp),Y: dummy read always",
       0x8000,
       {0xF3, 0x20},
       with_y(5),
       {{0x20, 0x10}, {0x21, 0x03}, {0x315, 0x41}},
       {"R 8000 F3", "R 8001 20", "R 0020 10", "R 0021 03", "R 0315 41", "R 0315 41", "W 0315 41", "W 0315 42 p!"}},
      {"DCP (zp,X)",
       0x8000,
       {0xC3, 0x20},
       with_x(4),
       {{0x20, 0xEE}, {0x24, 0x34}, {0x25, 0x02}, {0x234, 0x41}},
       {"R 8000 C3", "R 8001 20", "R 0020 EE", "R 0024 34", "R 0025 02", "R 0234 41", "W 0234 41", "W 0234 40 p!"}},
      {"RRA zp,X",
       0x8000,
       {0x77, 0xF0},
       with_x(0x20),
       {{0xF0, 0x01}, {0x10, 0x05}},
       {"R 8000 77", "R 8001 F0", "R 00F0 01", "R 0010 05", "W 0010 05", "W 0010 02 p!"}},
      {"LAX zp,Y",
       0x8000,
       {0xB7, 0xF0},
       with_y(0x20),
       {{0xF0, 0x11}, {0x10, 0x22}},
       {"R 8000 B7", "R 8001 F0", "R 00F0 11", "R 0010 22 p!"}},
      {"LAX abs,Y page cross",
       0x8000,
       {0xBF, 0xF0, 0x03},
       with_y(0x20),
       {{0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 BF", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 BB p!"}},
      {"SAX zp,Y",
       0x8000,
       {0x97, 0xF0},
       with_axy(0xF0, 0x3C, 0x20),
       {{0xF0, 0x11}},
       {"R 8000 97", "R 8001 F0", "R 00F0 11", "W 0010 30 p!"}},
      {"SAX (zp,X)",
       0x8000,
       {0x83, 0x20},
       with_ax(0xF0, 4),
       {{0x20, 0xEE}, {0x24, 0x34}, {0x25, 0x02}},
       {"R 8000 83", "R 8001 20", "R 0020 EE", "R 0024 34", "R 0025 02", "W 0234 00 p!"}},
      {"LAS abs,Y same page: read timing",
       0x8000,
       {0xBB, 0x10, 0x03},
       with_y(5),
       {{0x315, 0xF3}},
       {"R 8000 BB", "R 8001 10", "R 8002 03", "R 0315 F3 p!"},
       0x8003,
       0xF1},
      {"LAS abs,Y page cross",
       0x8000,
       {0xBB, 0xF0, 0x03},
       with_y(0x20),
       {{0x310, 0xAA}, {0x410, 0xF3}},
       {"R 8000 BB", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 F3 p!"},
       0x8003,
       0xF1},
      {"NOP immediate", 0x8000, {0x80, 0x11}, R, {}, {"R 8000 80", "R 8001 11 p!"}, 0x8002},
      {"NOP zero page reads",
       0x8000,
       {0x04, 0x10},
       R,
       {{0x10, 0x77}},
       {"R 8000 04", "R 8001 10", "R 0010 77 p!"},
       0x8002},
      {"NOP zp,X reads",
       0x8000,
       {0x14, 0xF0},
       with_x(0x20),
       {{0xF0, 0x11}, {0x10, 0x22}},
       {"R 8000 14", "R 8001 F0", "R 00F0 11", "R 0010 22 p!"},
       0x8002},
      {"NOP absolute reads",
       0x8000,
       {0x0C, 0x34, 0x02},
       R,
       {{0x234, 0x56}},
       {"R 8000 0C", "R 8001 34", "R 8002 02", "R 0234 56 p!"},
       0x8003},
      {"NOP abs,X page cross reads",
       0x8000,
       {0x1C, 0xF0, 0x03},
       with_x(0x20),
       {{0x310, 0xAA}, {0x410, 0xBB}},
       {"R 8000 1C", "R 8001 F0", "R 8002 03", "R 0310 AA", "R 0410 BB p!"},
       0x8003},
      {"NOP abs,X same page reads",
       0x8000,
       {0x3C, 0x10, 0x03},
       with_x(5),
       {{0x315, 0x99}},
       {"R 8000 3C", "R 8001 10", "R 8002 03", "R 0315 99 p!"},
       0x8003},
      {"SHX abs,Y across a page: high byte becomes X & H+1",
       0x8000,
       {0x9E, 0xF0, 0x12},
       with_axy(0, 0x03, 0x20),
       {{0x210, 0x5A}},
       {"R 8000 9E", "R 8001 F0", "R 8002 12", "R 1210 5A", "W 0310 03 p!"},
       0x8003},
      {"SHY abs,X same page stores Y & H+1",
       0x8000,
       {0x9C, 0x10, 0x03},
       with_axy(0, 5, 0xFF),
       {{0x315, 0x99}},
       {"R 8000 9C", "R 8001 10", "R 8002 03", "R 0315 99", "W 0315 04 p!"},
       0x8003},
      {"SHA (zp),Y across a page",
       0x8000,
       {0x93, 0x20},
       with_axy(0xFF, 0x03, 0x20),
       {{0x20, 0xF0}, {0x21, 0x03}, {0x310, 0xAA}},
       {"R 8000 93", "R 8001 20", "R 0020 F0", "R 0021 03", "R 0310 AA", "W 0010 04 p!"},
       0x8002},
      {"SHA abs,Y same page",
       0x8000,
       {0x9F, 0x00, 0x03},
       with_axy(0xFF, 0x0F, 0x10),
       {{0x310, 0xAA}},
       {"R 8000 9F", "R 8001 00", "R 8002 03", "R 0310 AA", "W 0310 04 p!"},
       0x8003},
      {"TAS abs,Y sets S = A & X",
       0x8000,
       {0x9B, 0x00, 0x03},
       with_axy(0xFF, 0x0F, 0x10),
       {{0x310, 0xAA}},
       {"R 8000 9B", "R 8001 00", "R 8002 03", "R 0310 AA", "W 0310 04 p!"},
       0x8003,
       0x0F},
  };
  return table;
}

// Checks the trace through describe(), then the final registers after one more run. The
// expectations are non-fatal, so a failing case does not stop the ones after it.
TEST(CpuBusPattern, EveryModeCycleByCycle) {
  for (const pattern_case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Compares the whole vector, so an extra, absent or reordered cycle fails just as a wrong
    // value or poll mark does.
    EXPECT_EQ(describe(c), c.cycles);
    run_case(c, probe::none);
    if (c.pc_after >= 0) {
      EXPECT_EQ(cpu.pc, c.pc_after);
    }
    // $00 is a real expectation, as after the RTS that starts at S = $FE and wraps, so the check
    // must be for >= 0 and not for nonzero.
    if (c.s_after >= 0) {
      EXPECT_EQ(cpu.s, c.s_after);
    }
  }
}

}  // namespace
