// Small fixture cartridges for the fast-path switch tests: one program on several boards. It runs
// long RAM-only loops with every interrupt source live (the board's IRQ counter, the DMC and
// frame IRQs, the NMI), reads $4015 and $4016 and polls $2002 (sprite 0 hit) inside them, turns
// the NMI off and on with $2000 writes, and spins on a `JMP *` that only the NMI leaves (the NMI
// handler returns to the main loop). The background lies in the lower pattern table and the
// sprites in the upper one (or 8x16), so a watching board sees A12 rise only in the sprite fetches.
#pragma once

#include <cstdint>
#include <vector>

namespace board_fixture {

struct board {
  const char* name;
  uint8_t mapper;
  uint8_t ctrl;                                         // the $2000 value with the NMI on
  std::vector<std::pair<uint16_t, uint8_t>> init;       // register writes at reset
  std::vector<std::pair<uint16_t, uint8_t>> irq_ack;    // register writes in the IRQ handler
  std::vector<std::pair<uint16_t, uint8_t>> per_frame;  // register writes in the NMI handler
};

inline const std::vector<board>& boards() {
  static const std::vector<board> b = {
      {"cnrom", 3, 0x88, {}, {}, {}},
      // MMC3: A12 rises in the sprite fetches only (8x8 from $1000), or in both (8x16).
      {"mmc3_sprites_upper",
       4,
       0x88,
       {{0x8000, 0},
        {0x8001, 0},
        {0x8000, 1},
        {0x8001, 2},
        {0x8000, 2},
        {0x8001, 4},
        {0x8000, 3},
        {0x8001, 5},
        {0x8000, 4},
        {0x8001, 6},
        {0x8000, 5},
        {0x8001, 7},
        {0xA000, 0},
        {0xC000, 20},
        {0xC001, 0},
        {0xE001, 0}},
       {{0xE000, 0}, {0xE001, 0}},
       {{0xC000, 37}, {0xC001, 0}}},
      {"mmc3_sprites_8x16",
       4,
       0xA8,
       {{0xA000, 1}, {0xC000, 9}, {0xC001, 0}, {0xE001, 0}},
       {{0xE000, 0}, {0xE001, 0}},
       {{0xC001, 0}}},
      {"mmc3_background_upper", 4, 0x90, {{0xC000, 50}, {0xC001, 0}, {0xE001, 0}}, {{0xE000, 0}, {0xE001, 0}}, {}},
      // Boards that count CPU cycles: VRC6 in cycle mode, FME-7, Namco 163, RAMBO-1 in cycle mode.
      {"vrc6_cycle_irq",
       24,
       0x88,
       {{0x8000, 0}, {0xC000, 2}, {0xF000, 0x40}, {0xF001, 0x07}, {0x9000, 0x3F}, {0x9001, 0x80}, {0x9002, 0x81}},
       {{0xF002, 0}},
       {}},
      {"fme7_irq",
       69,
       0x88,
       {{0x8000, 0x09},
        {0xA000, 0},
        {0x8000, 0x0E},
        {0xA000, 0x00},
        {0x8000, 0x0F},
        {0xA000, 0x0C},
        {0x8000, 0x0D},
        {0xA000, 0x81}},
       {{0x8000, 0x0D}, {0xA000, 0x81}},
       {}},
      {"namco163_irq", 19, 0x88, {{0x5000, 0x00}, {0x5800, 0xF4}}, {{0x5000, 0x00}, {0x5800, 0xF4}}, {}},
      {"rambo1_cycle_irq",
       64,
       0x88,
       {{0xC000, 0x60}, {0xC001, 0x01}, {0xE001, 0}},
       {{0xE000, 0}, {0xE001, 0}, {0xC001, 0x01}},
       {}},
      // Taito X1-017: clocked per cycle only while its counter runs (switched by a register write).
      {"x1017_irq", 82, 0x88, {{0x7EFD, 0x30}, {0x7EFE, 0x01}}, {{0x7EFF, 0}, {0x7EFE, 0x01}}, {}},
      // Latch boards: the pattern fetches of tiles $FD and $FE switch the banks.
      {"mmc2_latch", 9, 0x88, {{0xA000, 0}, {0xB000, 0}, {0xC000, 1}, {0xD000, 2}, {0xE000, 3}, {0xF000, 0}}, {}, {}},
      {"mmc4_latch", 10, 0x90, {{0xA000, 0}, {0xB000, 1}, {0xC000, 2}, {0xD000, 3}, {0xE000, 0}, {0xF000, 1}}, {}, {}},
  };
  return b;
}

class code {
 public:
  uint16_t here() const { return uint16_t(0xE000 + bytes_.size()); }
  void op(std::initializer_list<uint8_t> b) { bytes_.insert(bytes_.end(), b); }
  void lda_sta(uint16_t address, uint8_t value) { op({0xA9, value, 0x8D, uint8_t(address), uint8_t(address >> 8)}); }
  void writes(const std::vector<std::pair<uint16_t, uint8_t>>& w) {
    for (const auto& [a, v] : w) lda_sta(a, v);
  }
  // A relative branch to `target` (backwards or already known).
  void branch(uint8_t opcode, uint16_t target) { op({opcode, uint8_t(target - (here() + 2))}); }
  void jmp(uint16_t target) { op({0x4C, uint8_t(target), uint8_t(target >> 8)}); }
  std::vector<uint8_t> bytes_;
};

// 32 KiB of PRG (four copies of one 8 KiB bank, so any mapping runs it) and 32 KiB of CHR ROM.
inline std::vector<uint8_t> image(uint32_t which) {
  const board& b = boards().at(which);
  code c;
  const uint8_t ctrl_off = uint8_t(b.ctrl & 0x7F);
  c.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  c.lda_sta(0x2000, 0);
  c.lda_sta(0x2001, 0);
  for (int i = 0; i < 2; ++i) {
    const uint16_t wait = c.here();
    c.op({0x2C, 0x02, 0x20});  // BIT $2002
    c.branch(0x10, wait);      // BPL
  }
  c.writes(b.init);
  // OAM page $0200: every byte its own index (sprite i at y 4i, tile 4i+1).
  c.op({0xA2, 0x00});  // LDX #0
  const uint16_t fill = c.here();
  c.op({0x8A, 0x9D, 0x00, 0x02, 0xE8});  // TXA STA $0200,X INX
  c.branch(0xD0, fill);                  // BNE
  // The nametables: tile n at cell n (every tile, $FD and $FE among them), attributes too.
  c.lda_sta(0x2006, 0x20);
  c.lda_sta(0x2006, 0x00);
  c.op({0xA0, 0x08});  // LDY #8
  const uint16_t nt = c.here();
  c.op({0x8E, 0x07, 0x20, 0xE8});  // STX $2007 INX
  c.branch(0xD0, nt);
  c.op({0x88});  // DEY
  c.branch(0xD0, nt);
  c.lda_sta(0x4014, 0x02);
  // The DMC: IRQ on, fastest rate, a 17-byte sample at $F000; the frame IRQ on.
  c.writes({{0x4010, 0x8F}, {0x4012, 0xC0}, {0x4013, 0x01}, {0x4015, 0x10}, {0x4017, 0x00}});
  c.lda_sta(0x2005, 0);
  c.lda_sta(0x2005, 0);
  c.lda_sta(0x2000, b.ctrl);
  c.lda_sta(0x2001, 0x1E);
  c.op({0x58});  // CLI
  const uint16_t main = c.here();
  c.op({0xA2, 0x30});  // LDX #$30
  const uint16_t ram = c.here();
  c.op({0xE6, 0x00, 0xA5, 0x00, 0x85, 0x01, 0xCA});  // INC $00 LDA $00 STA $01 DEX
  c.branch(0xD0, ram);
  c.op({0xA5, 0x00, 0x29, 0x03});  // LDA $00 AND #3
  const uint16_t skip_at = c.here();
  c.op({0xD0, 0x00});           // BNE skip
  c.op({0xAD, 0x15, 0x40});     // LDA $4015
  c.op({0xAD, 0x16, 0x40});     // LDA $4016
  c.lda_sta(0x2000, ctrl_off);  // the NMI off and on again
  c.lda_sta(0x2000, b.ctrl);
  c.bytes_[skip_at + 1 - 0xE000] = uint8_t(c.here() - (skip_at + 2));
  c.op({0x2C, 0x02, 0x20});        // BIT $2002: sprite 0 hit
  c.op({0x50, 0x02, 0xE6, 0x02});  // BVC +2, INC $02
  c.op({0xA5, 0x10, 0x29, 0x01});  // LDA $10 AND #1
  c.op({0xD0, 0x03});              // BNE spin
  c.jmp(main);
  const uint16_t spin = c.here();
  c.jmp(spin);  // JMP *: the NMI returns to the main loop
  // NMI: count, sprite DMA, the board's writes, then return to the main loop.
  const uint16_t nmi = c.here();
  c.op({0x48, 0x8A, 0x48, 0xE6, 0x10});  // PHA TXA PHA INC $10
  c.lda_sta(0x4014, 0x02);
  c.writes(b.per_frame);
  c.op({0xBA});  // TSX
  c.op({0xA9, uint8_t(main), 0x9D, 0x04, 0x01, 0xA9, uint8_t(main >> 8), 0x9D, 0x05, 0x01});
  c.op({0x68, 0xAA, 0x68, 0x40});  // PLA TAX PLA RTI
  // IRQ: acknowledge the board, the frame IRQ (a $4015 read) and the DMC (restarted).
  const uint16_t irq = c.here();
  c.op({0x48, 0xE6, 0x12});
  c.writes(b.irq_ack);
  c.op({0xAD, 0x15, 0x40});
  c.lda_sta(0x4015, 0x10);
  c.op({0x68, 0x40});

  std::vector<uint8_t> bank(0x2000, 0x55);  // the DMC sample at $F000 reads $55
  std::copy(c.bytes_.begin(), c.bytes_.end(), bank.begin());
  const uint16_t vectors[3] = {nmi, 0xE000, irq};
  for (int i = 0; i < 3; ++i) {
    bank[0x1FFA + 2 * i] = uint8_t(vectors[i]);
    bank[0x1FFB + 2 * i] = uint8_t(vectors[i] >> 8);
  }
  std::vector<uint8_t> out = {'N', 'E', 'S', 0x1A, 2, 4, uint8_t((b.mapper & 0x0F) << 4 | 1), uint8_t(b.mapper & 0xF0)};
  out.resize(16, 0);
  for (int i = 0; i < 4; ++i) out.insert(out.end(), bank.begin(), bank.end());
  for (uint32_t i = 0; i < 0x8000; ++i) out.push_back(uint8_t((i * 0x9E37u) >> 7 ^ i));
  return out;
}

}  // namespace board_fixture
