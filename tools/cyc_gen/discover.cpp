// Finding instruction starts: recursive descent over the translated pages from the vectors, the
// seeds and the hook sites. Decodes may overlap; a start that turns out to be data only costs code
// that never runs. A transfer inside one CPU slot stays in its bank; one into another slot may find
// any bank that the table translates there.
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <tuple>

#include "hardware/hw_mapper.h"
#include "host/cyc_identity.h"
#include "host/cyc_session.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/nes_cart_image.h"
#include "tools/cyc_gen/cyc_gen.h"
#include "util/zeltra_digest.h"

namespace cyc_gen {

op_mode mode_of(uint8_t op) {
  const uint8_t lo = op & 0x1F;  // the matrix repeats every 32 opcodes but for a few columns
  const uint8_t hi = op >> 5;
  switch (op) {
    case 0x00:
    case 0x40:
    case 0x60:
      return op_mode::imp;
    case 0x20:
      return op_mode::abs;
    case 0x6C:
      return op_mode::ind;
    case 0x96:
    case 0x97:
    case 0xB6:
    case 0xB7:
      return op_mode::zpy;
    case 0x9E:
    case 0x9F:
    case 0xBE:
    case 0xBF:
      return op_mode::aby;
    default:
      break;
  }
  switch (lo) {
    case 0x00:
      return hi >= 4 ? op_mode::imm : op_mode::imp;  // $80, $A0, $C0, $E0 immediate
    case 0x01:
    case 0x03:
      return op_mode::izx;
    case 0x02:
      return hi >= 4 ? op_mode::imm : op_mode::jam;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
      return op_mode::zp;
    case 0x08:
    case 0x0A:
    case 0x18:
    case 0x1A:
      return op_mode::imp;
    case 0x09:
    case 0x0B:
      return op_mode::imm;
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
      return op_mode::abs;
    case 0x10:
      return op_mode::rel;
    case 0x11:
    case 0x13:
      return op_mode::izy;
    case 0x12:
      return op_mode::jam;
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
      return op_mode::zpx;
    case 0x19:
    case 0x1B:
      return op_mode::aby;
    default:
      return op_mode::abx;  // $1C-$1F
  }
}

uint32_t length_of(uint8_t op) {
  switch (mode_of(op)) {
    case op_mode::imp:
    case op_mode::jam:
      return 1;
    case op_mode::abs:
    case op_mode::abx:
    case op_mode::aby:
    case op_mode::ind:
      return 3;
    default:
      return 2;
  }
}

uint32_t span_of(uint8_t op) {
  const uint32_t len = length_of(op);
  if (mode_of(op) == op_mode::rel) return 3;  // a taken branch reads the next opcode as a dummy
  if (len > 1 || op == 0x00 || mode_of(op) == op_mode::jam) return len;
  return 2;
}

bool read_image(const std::string& path, image* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the cartridge image";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  nes_cart_description d{};
  if (!nes_cart_image(bytes.data(), bytes.size(), &d) || !cyc_load_ines(bytes.data(), bytes.size())) {
    *error = path + ": not a cartridge image this program can load";
    return false;
  }
  out->prg.assign(hw_cart.prg_rom, hw_cart.prg_rom + hw_cart.prg_len);
  out->prg_hash = cyc_prg_hash();
  out->cart_hash = cyc_cart_description_digest(d, d.nes2, d.timing);
  out->mapper = hw_cart.mapper;
  uint8_t digest[32];
  zmod_sha256_compute(bytes.data() + 16, bytes.size() - 16, digest);
  static const char kHex[] = "0123456789abcdef";
  out->sha256.clear();
  for (uint8_t b : digest) {
    out->sha256 += kHex[b >> 4];
    out->sha256 += kHex[b & 15];
  }
  out->image_crc32 = cyc_session_image_crc32(bytes.data(), bytes.size());
  return true;
}

namespace {

struct walker {
  const description& d;
  const image& img;
  translation& t;
  std::map<std::pair<uint32_t, uint32_t>, bool> pages;  // translated (bank, slot) pages
  std::vector<uint32_t> candidates[8];                  // banks translated in each slot
  std::deque<std::tuple<uint32_t, uint32_t, uint16_t>> queue;
  std::set<std::tuple<uint32_t, uint32_t, uint16_t>> undecodable;

  uint32_t banks() const { return uint32_t(img.prg.size() / 0x1000); }

  // The byte at a CPU address as bank `bank` in the address's own slot sees it; an address in the
  // next slot is read from bank + 1.
  bool byte_at(uint32_t bank, uint32_t slot, uint32_t address, uint8_t* out, uint32_t* position) const {
    const uint32_t page_start = 0x8000 + slot * 0x1000;
    if (address > 0xFFFF) return false;
    uint32_t b = bank;
    if (address >= page_start + 0x1000) b = bank + 1;
    if (b >= banks()) return false;
    *position = b * 0x1000 + (address & 0xFFF);
    *out = img.prg[*position];
    return true;
  }

  // A start in a page the table does not translate is still followed: its code can reach
  // translated pages, and its offsets can seed the bank's other slots.
  void add(uint32_t bank, uint32_t slot, uint32_t address) {
    if (address < 0x8000 || address > 0xFFFF) return;
    if (((address - 0x8000) >> 12) != slot) return;
    if (bank >= banks()) return;
    auto& set = t.starts[{bank, slot}];
    if (!set.insert(uint16_t(address & 0xFFF)).second) return;
    queue.emplace_back(bank, slot, uint16_t(address));
  }

  // A transfer to `target` from code of `bank` in `slot`.
  void transfer(uint32_t bank, uint32_t slot, uint32_t target) {
    if (target < 0x8000 || target > 0xFFFF) return;
    const uint32_t to = (target - 0x8000) >> 12;
    if (to == slot) {
      add(bank, slot, target);
      return;
    }
    for (uint32_t b : candidates[to]) add(b, to, target);
  }

  void seed(uint32_t address) {
    if (address < 0x8000 || address > 0xFFFF) return;
    for (uint32_t b : candidates[(address - 0x8000) >> 12]) add(b, (address - 0x8000) >> 12, address);
  }

  void step(uint32_t bank, uint32_t slot, uint16_t pc) {
    uint8_t op = 0, b1 = 0, b2 = 0;
    uint32_t pos = 0;
    if (!byte_at(bank, slot, pc, &op, &pos)) return;
    const uint32_t len = length_of(op);
    const uint32_t span = span_of(op);
    if ((span > 1 && !byte_at(bank, slot, pc + 1u, &b1, &pos)) ||
        (span > 2 && !byte_at(bank, slot, pc + 2u, &b2, &pos))) {
      // Operands past $FFFF or past the image: left to the interpreter.
      t.starts[{bank, slot}].erase(uint16_t(pc & 0xFFF));
      undecodable.emplace(bank, slot, pc);
      return;
    }
    const uint32_t next = pc + len;
    const uint16_t abs = uint16_t(b2 << 8 | b1);
    switch (op) {
      case 0x40:  // RTI
      case 0x60:  // RTS
        return;
      case 0x00:  // BRK returns past its padding byte
        transfer(bank, slot, pc + 2u);
        return;
      case 0x4C:
        transfer(bank, slot, abs);
        return;
      case 0x6C:
        ++t.unresolved_indirect;
        {
          char where[64];
          std::snprintf(where, sizeof where, "JMP ($%04X) at $%04X in bank $%02X", abs, pc, bank);
          t.unresolved.push_back(where);
        }
        return;
      case 0x20:
        transfer(bank, slot, abs);
        transfer(bank, slot, next);
        return;
      default:
        break;
    }
    const op_mode m = mode_of(op);
    if (m == op_mode::jam) return;
    if (m == op_mode::rel) transfer(bank, slot, uint16_t(next + int8_t(b1)));
    transfer(bank, slot, next);
  }
};

void mark(std::vector<uint8_t>& bits, uint32_t p) { bits[p >> 3] |= uint8_t(1u << (p & 7)); }

}  // namespace

bool discover(const description& d, const image& img, translation* out, std::string* error) {
  translation t;
  t.code_bytes.assign(16384, 0);
  walker w{d, img, t, {}, {}, {}, {}};
  const uint32_t banks = w.banks();
  for (const translate_row& r : d.rows) {
    if (r.bank >= banks) {
      char msg[160];
      std::snprintf(msg, sizeof msg, "the table translates bank $%02X, but the image has %u banks of 4 KiB", r.bank,
                    banks);
      *error = msg;
      return false;
    }
    w.pages[{r.bank, r.slot}] = true;
    w.candidates[r.slot].push_back(r.bank);
    t.starts[{r.bank, r.slot}];
  }
  // Vectors of every bank that can sit at $F000.
  for (uint32_t b : w.candidates[7])
    for (uint32_t v = 0xFFFA; v < 0x10000; v += 2) {
      const uint32_t target = img.prg[b * 0x1000 + (v & 0xFFF)] | img.prg[b * 0x1000 + ((v + 1) & 0xFFF)] << 8;
      w.transfer(b, 7, target);
    }
  for (uint16_t a : d.entries) w.seed(a);
  for (const auto& [bank, a] : d.bank_seeds) w.add(bank, (a - 0x8000u) >> 12, a);
  for (const hook_row& h : d.hooks) {
    const uint32_t slot = (h.address - 0x8000u) >> 12;
    if (!w.pages.count({h.bank, slot})) {
      char msg[200];
      std::snprintf(msg, sizeof msg,
                    "hook site %s at $%04X lies in bank $%02X, which the table does not translate in slot %u",
                    h.id.c_str(), h.address, h.bank, slot);
      *error = msg;
      return false;
    }
    w.add(h.bank, slot, h.address);
  }
  auto drain = [&] {
    while (!w.queue.empty()) {
      const auto [bank, slot, pc] = w.queue.front();
      w.queue.pop_front();
      if (!d.whole) w.step(bank, slot, pc);
    }
  };
  drain();
  // A listed block that nothing reaches in its own slot (a bank the board cannot map there, or
  // code only ever entered through another slot) takes the starts its bank has in other slots, at
  // the same page offsets: position-independent code decodes the same anywhere, and other code
  // is still translated exactly as its bytes run at this slot.
  for (const translate_row& r : d.rows)
    for (uint16_t block : d.whole ? std::vector<uint16_t>() : r.blocks) {
      const uint16_t lo = block & 0xFFF;
      const std::set<uint16_t>& own = t.starts[{r.bank, r.slot}];
      auto it = own.lower_bound(lo);
      if (it != own.end() && *it < lo + 0x400) continue;
      for (uint32_t other = 0; other < 8; ++other) {
        if (other == r.slot || !t.starts.count({r.bank, other})) continue;
        const std::set<uint16_t> theirs = t.starts[{r.bank, other}];
        for (auto o = theirs.lower_bound(lo); o != theirs.end() && *o < lo + 0x400; ++o) {
          w.add(r.bank, r.slot, 0x8000 + r.slot * 0x1000 + *o);
          ++t.borrowed;
        }
      }
      drain();
    }
  // Every listed block must hold code; the code bytes of translated starts are marked.
  std::string missing;
  for (const translate_row& r : d.rows) {
    const std::set<uint16_t>& starts = t.starts[{r.bank, r.slot}];
    for (uint16_t block : r.blocks) {
      const uint16_t lo = block & 0xFFF;
      auto it = starts.lower_bound(lo);
      if (it == starts.end() || *it >= lo + 0x400) {
        if (d.whole) {
          t.dropped.emplace(r.bank, block);
        } else {
          char where[64];
          std::snprintf(where, sizeof where, "%s$%04X of bank $%02X (slot %u)", missing.empty() ? "" : ", ", block,
                        r.bank, r.slot);
          missing += where;
        }
        continue;
      }
      for (; it != starts.end() && *it < lo + 0x400; ++it) {
        const uint32_t pc = 0x8000 + r.slot * 0x1000 + *it;
        uint8_t op = 0, v = 0;
        uint32_t pos = 0;
        w.byte_at(r.bank, r.slot, pc, &op, &pos);
        mark(t.code_bytes, pos);
        for (uint32_t k = 1; k < span_of(op); ++k) {
          w.byte_at(r.bank, r.slot, pc + k, &v, &pos);
          mark(t.code_bytes, pos);
        }
        ++t.instructions;
      }
    }
  }
  if (!missing.empty()) {
    *error = "no code reachable from the vectors, seeds or hook sites in block " + missing +
             ": this image does not have the layout the table was made for";
    return false;
  }
  *out = std::move(t);
  return true;
}

bool whole_image_rows(const image& img, description* d, std::string* error) {
  const uint32_t banks = uint32_t(img.prg.size() / 0x1000);
  for (uint32_t b = 0; b < banks && b < 32; ++b) {
    std::vector<uint32_t> slots;
    if (img.mapper == 0) {
      for (uint32_t s = b % banks; s < 8; s += banks) slots.push_back(s);
    } else if (img.mapper == 1) {
      slots = {b % 4, b % 4 + 4};
    } else if (img.mapper == 4) {
      for (uint32_t s = b % 2; s < 8; s += 2) slots.push_back(s);
    } else {
      *error = "whole-image translation knows the banking of NROM, MMC1 and MMC3 only (board " +
               std::to_string(img.mapper) + ")";
      return false;
    }
    for (uint32_t s : slots) {
      translate_row r;
      r.bank = b;
      r.slot = s;
      for (uint32_t k = 0; k < 4; ++k) r.blocks.push_back(uint16_t(0x8000 + s * 0x1000 + k * 0x400));
      d->rows.push_back(r);
    }
  }
  d->whole = true;
  return true;
}

}  // namespace cyc_gen
