// Writing the translation: one source file per 4 KiB bank with its chunks, and game_cyc.cpp with
// the view tables, the cross-page records, the code-byte map, the guard hashes and the game
// descriptor. Output depends only on the inputs, so a rebuild from the same image and description
// gives the same bytes.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "run/cyc_native.h"
#include "tools/cyc_gen/cyc_gen.h"
#include "util/zeltra_digest.h"

namespace cyc_gen {

namespace {

std::string hex(uint32_t v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

bool is_store(uint8_t op) {
  switch (op) {
    case 0x81:
    case 0x85:
    case 0x8D:
    case 0x91:
    case 0x95:
    case 0x99:
    case 0x9D:  // STA
    case 0x86:
    case 0x8E:
    case 0x96:  // STX
    case 0x84:
    case 0x8C:
    case 0x94:  // STY
    case 0x83:
    case 0x87:
    case 0x8F:
    case 0x97:  // SAX
    case 0x93:
    case 0x9F:
    case 0x9B:
    case 0x9C:
    case 0x9E:  // SHA TAS SHY SHX
      return true;
    default:
      return false;
  }
}

// Read-modify-write instructions write their operand twice.
bool is_rmw(uint8_t op) {
  const uint8_t lo = op & 0x1F;
  const uint8_t hi = op >> 5;
  const bool column = lo == 0x06 || lo == 0x0E || lo == 0x16 || lo == 0x1E;
  const bool unofficial = (op & 3) == 3 && lo != 0x0B && hi != 4 && hi != 5;
  return (column && hi != 4 && hi != 5) || unofficial;
}

bool unstable_store(uint8_t op) { return op == 0x93 || op == 0x9F || op == 0x9B || op == 0x9C || op == 0x9E; }

// May this instruction write to $4020-$FFFF (where a board register may switch the running bank)?
bool may_write_board(uint8_t op, uint8_t b1, uint8_t b2) {
  if (!is_store(op) && !is_rmw(op)) return false;
  if (unstable_store(op)) return true;
  const uint32_t a = uint32_t(b2) << 8 | b1;
  switch (mode_of(op)) {
    case op_mode::zp:
    case op_mode::zpx:
    case op_mode::zpy:
      return false;
    case op_mode::abs:
      return a >= 0x4020;
    case op_mode::abx:
    case op_mode::aby:
      return a + 0xFF >= 0x4020;
    default:
      return true;  // through a pointer
  }
}

bool write_if_changed(const std::string& path, const std::string& text, std::string* error) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

struct page_code {
  uint32_t bank, slot;
  std::vector<uint16_t> blocks;  // translated blocks (CPU addresses)
};

std::string chunk_name(const char* variant, uint32_t slot, uint16_t block) {
  return std::string("chunk_") + variant + "s" + std::to_string(slot) + "_" + hex(block, 4);
}

class bank_writer {
 public:
  bank_writer(const description& d, const image& img, const translation& t) : d_(d), img_(img), t_(t) {}

  // The chunk of one block: a template over the checked and profile variants.
  void chunk(std::ostringstream& o, uint32_t bank, uint32_t slot, uint16_t block) {
    const std::set<uint16_t>& starts = t_.starts.at({bank, slot});
    const uint32_t page = 0x8000 + slot * 0x1000;
    std::vector<uint16_t> here;
    for (uint16_t off : starts)
      if (page + off >= block && page + off < block + 0x400u) here.push_back(uint16_t(page + off));
    const std::set<uint16_t> inside(here.begin(), here.end());
    const std::string base = "s" + std::to_string(slot) + "_" + hex(block, 4);
    o << "template <bool C, bool P>\n"
      << "void " << base << "() {\n"
      << "  using ops = cyc_chunk::ops<C>;\n"
      << "  switch (cpu.pc) {\n"
      << "    default:\n"
      << "      return;\n";
    for (size_t i = 0; i < here.size(); ++i) {
      const uint16_t pc = here[i];
      uint8_t op = byte(bank, slot, pc), b1 = 0, b2 = 0;
      const uint32_t len = length_of(op), span = span_of(op);
      if (span > 1) b1 = byte(bank, slot, pc + 1u);
      if (span > 2) b2 = byte(bank, slot, pc + 2u);
      const std::string a = "0x" + hex(pc, 4);
      o << "    case " << a << ":\n"
        << "    L" << hex(pc, 4) << ": {\n"
        << "      if (hw_frame_done) return;\n";
      if (hook_at(pc))
        o << "      if (cyc_hooks_armed && !cyc_chunk::interrupt_pending()) {\n"
          << "        if (cyc_hook_passed != " << a << ") {\n"
          << "          cyc_hook_hit = 1;\n"
          << "          return;\n"
          << "        }\n"
          << "        cyc_hook_passed = -1;\n"
          << "      }\n";
      // A wait loop: the turns the open interval allows are run at once (the profile variants
      // count each fetch, the checked ones read the live bytes, so they take every turn).
      if (op == 0x4C && (uint32_t(b2) << 8 | b1) == pc && !hook_at(pc))
        o << "      if constexpr (!C && !P) cyc_chunk::spin_jump_self(" << a << ", 0x" << hex(b2, 2) << ");\n";
      o << "      if constexpr (P) hr_fetch_pc(" << a << ");\n"
        << "      if (cyc_chunk::cpu_fetch_rom_path(" << a << ", 0x" << hex(op, 2) << ")) {\n"
        << "        cpu_interrupt(0);\n"
        << "        return;\n"
        << "      }\n"
        << "      cpu_exec::execute_op<0x" << hex(op, 2) << ">(ops{" << a << ", 0x" << hex(b1, 2) << ", 0x"
        << hex(b2, 2) << "});\n";
      const uint32_t next = pc + len;
      const bool next_inside = next <= 0xFFFF && inside.count(uint16_t(next));
      const bool next_follows = next_inside && i + 1 < here.size() && here[i + 1] == next;
      auto go = [&](uint32_t target) {
        if (target <= 0xFFFF && inside.count(uint16_t(target)))
          o << "      goto L" << hex(target, 4) << ";\n";
        else
          o << "      return;\n";
      };
      bool falls = false;
      const op_mode m = mode_of(op);
      if (op == 0x4C || op == 0x20) {
        go(uint32_t(b2) << 8 | b1);
      } else if (op == 0x60 || op == 0x40 || op == 0x6C || op == 0x00 || m == op_mode::jam ||
                 may_write_board(op, b1, b2)) {
        o << "      return;\n";
      } else {
        if (m == op_mode::rel) {
          const uint16_t target = uint16_t(next + int8_t(b1));
          if (inside.count(target))
            o << "      if (cpu.pc == 0x" << hex(target, 4) << ") goto L" << hex(target, 4) << ";\n";
          else
            o << "      if (cpu.pc != 0x" << hex(next & 0xFFFF, 4) << ") return;\n";
        }
        if (next_follows)
          falls = true;
        else
          go(next);
      }
      o << "    }\n";
      if (falls) o << "      [[fallthrough]];\n";
    }
    o << "  }\n"
      << "}\n"
      << "void " << chunk_name("", slot, block) << "() { " << base << "<false, false>(); }\n"
      << "void " << chunk_name("checked_", slot, block) << "() { " << base << "<true, false>(); }\n"
      << "void " << chunk_name("profile_", slot, block) << "() { " << base << "<false, true>(); }\n"
      << "void " << chunk_name("checked_profile_", slot, block) << "() { " << base << "<true, true>(); }\n\n";
  }

 private:
  uint8_t byte(uint32_t bank, uint32_t slot, uint32_t address) const {
    const uint32_t page = 0x8000 + slot * 0x1000;
    const uint32_t b = address >= page + 0x1000 ? bank + 1 : bank;
    return img_.prg[b * 0x1000 + (address & 0xFFF)];
  }
  // Chunks stop at a hook address in any bank: the run loop's hook test decides by the code bytes.
  bool hook_at(uint16_t pc) const {
    for (const hook_row& h : d_.hooks)
      if (h.address == pc) return true;
    return false;
  }
  const description& d_;
  const image& img_;
  const translation& t_;
};

void bytes_table(std::ostringstream& o, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (i % 24 == 0) o << "    ";
    o << "0x" << hex(p[i], 2) << (i + 1 < n ? "," : "");
    o << ((i % 24 == 23 || i + 1 == n) ? "\n" : " ");
  }
}

}  // namespace

bool emit(const description& d, const image& img, const translation& t, const std::string& folder, std::string* report,
          std::string* error) {
  const std::string ns = d.name_space.empty() ? "cyc_game" : d.name_space;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint16_t>> pages;  // (bank, slot) -> blocks
  for (const translate_row& r : d.rows) {
    std::vector<uint16_t> kept;
    for (uint16_t b : r.blocks)
      if (!t.dropped.count({r.bank, b})) kept.push_back(b);
    if (!kept.empty()) pages[{r.bank, r.slot}] = kept;
  }
  bank_writer w(d, img, t);
  uint32_t chunks = 0;
  for (uint32_t bank = 0; bank < 32; ++bank) {
    std::ostringstream o;
    o << "// Generated by cyc_gen: translated code of 4 KiB program bank $" << hex(bank, 2) << ". Do not edit.\n";
    bool any = false;
    for (const auto& [key, blocks] : pages) {
      if (key.first != bank) continue;
      if (!any) o << "#include \"run/cyc_chunk.h\"\n\nnamespace " << ns << "::bank_" << hex(bank, 2) << " {\n\n";
      any = true;
      for (uint16_t block : blocks) {
        w.chunk(o, bank, key.second, block);
        ++chunks;
      }
    }
    if (any) o << "}  // namespace " << ns << "::bank_" << hex(bank, 2) << "\n";
    if (!write_if_changed(folder + "/game_cyc_b" + hex(bank, 2) + ".cpp", o.str(), error)) return false;
  }

  std::ostringstream o;
  o << "// Generated by cyc_gen: the tables and descriptor of one translation. Do not edit.\n"
    << "#include <cstdint>\n\n"
    << "#include \"run/cyc_native.h\"\n";
  if (d.name_space.empty()) o << "#include \"host/cyc_descriptor.h\"\n";
  o << "\nnamespace " << ns << " {\n\n";
  for (const auto& [key, blocks] : pages) {
    const std::string b = hex(key.first, 2);
    o << "namespace bank_" << b << " {\n";
    for (uint16_t block : blocks)
      for (const char* v : {"", "checked_", "profile_", "checked_profile_"})
        o << "void " << chunk_name(v, key.second, block) << "();\n";
    o << "}  // namespace bank_" << b << "\n";
  }
  o << "\nnamespace {\n\n";
  // Bitmaps: every translated start of a block that has a chunk.
  for (const auto& [key, blocks] : pages) {
    uint8_t bits[512] = {};
    const std::set<uint16_t>& starts = t.starts.at(key);
    for (uint16_t block : blocks)
      for (uint16_t off : starts) {
        const uint32_t a = 0x8000 + key.second * 0x1000 + off;
        if (a >= block && a < block + 0x400u) bits[off >> 3] |= uint8_t(1u << (off & 7));
      }
    o << "const uint8_t bitmap_" << hex(key.first, 2) << "_" << key.second << "[512] = {\n";
    bytes_table(o, bits, 512);
    o << "};\n";
  }
  const char* variants[4] = {"", "checked_", "profile_", "checked_profile_"};
  const char* table_names[4] = {"VIEWS", "CHECKED_VIEWS", "PROFILE_VIEWS", "CHECKED_PROFILE_VIEWS"};
  for (int v = 0; v < 4; ++v) {
    for (const auto& [key, blocks] : pages) {
      o << "const cyc_native_chunk chunks" << v << "_" << hex(key.first, 2) << "_" << key.second << "[4] = {";
      for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t block = uint16_t(0x8000 + key.second * 0x1000 + k * 0x400);
        bool listed = false;
        for (uint16_t b : blocks) listed |= b == block;
        o << (k ? ", " : "");
        if (listed)
          o << "bank_" << hex(key.first, 2) << "::" << chunk_name(variants[v], key.second, block);
        else
          o << "nullptr";
      }
      o << "};\n";
    }
  }
  for (int v = 0; v < 4; ++v) {
    o << "const cyc_native_view " << table_names[v] << "[256] = {\n";
    for (uint32_t index = 0; index < 256; ++index) {
      const auto key = std::make_pair(index / 8, index % 8);
      if (pages.count(key))
        o << "    {bitmap_" << hex(key.first, 2) << "_" << key.second << ", chunks" << v << "_" << hex(key.first, 2)
          << "_" << key.second << "},\n";
      else
        o << "    {nullptr, nullptr},\n";
    }
    o << "};\n";
  }
  // Cross-page records: a translated start at $FFE/$FFF whose operands are in the next page.
  std::vector<std::string> cross_lines;
  o << "const cyc_native_cross CROSS[512] = {\n";
  for (uint32_t index = 0; index < 256; ++index)
    for (uint32_t k = 0; k < 2; ++k) {
      const auto key = std::make_pair(index / 8, index % 8);
      const uint16_t off = uint16_t(0xFFE + k);
      const uint32_t pc = 0x8000 + key.second * 0x1000 + off;
      bool rec = false;
      if (pages.count(key) && t.starts.at(key).count(off)) {
        const std::vector<uint16_t>& blocks = pages.at(key);
        bool listed = false;
        for (uint16_t b : blocks) listed |= pc >= b && pc < b + 0x400u;
        const uint8_t op = img.prg[key.first * 0x1000 + off];
        const uint32_t span = span_of(op);
        if (listed && off + span > 0x1000) {
          const uint32_t count = off + span - 0x1000;
          const uint32_t position = (key.first + 1) * 0x1000;
          const uint8_t e0 = img.prg[position], e1 = count > 1 ? img.prg[position + 1] : 0;
          o << "    {" << position << ", " << count << ", 1, {0x" << hex(e0, 2) << ", 0x" << hex(e1, 2) << "}},\n";
          cross_lines.push_back("bank $" + hex(key.first, 2) + " slot " + std::to_string(key.second) + " offset $" +
                                hex(off, 3) + ": " + std::to_string(count) + " byte(s) at PRG $" + hex(position, 5));
          rec = true;
        }
      }
      if (!rec) o << "    {0, 0, 0, {0, 0}},\n";
    }
  o << "};\n";
  o << "const uint8_t PRG_CODE_BYTES[16384] = {\n";
  bytes_table(o, t.code_bytes.data(), t.code_bytes.size());
  o << "};\n";
  o << "const uint64_t PRG_GUARD_HASH[128] = {\n";
  for (uint32_t block = 0; block < 128; ++block) {
    const uint64_t h = cyc_native_block_hash(img.prg.data(), uint32_t(img.prg.size()), t.code_bytes.data(), block);
    o << "    0x" << hex(uint32_t(h >> 32), 8) << hex(uint32_t(h), 8) << "ull,\n";
  }
  o << "};\n\n}  // namespace\n\n";
  o << "extern const cyc_native_tables tables = {VIEWS, CHECKED_VIEWS, PROFILE_VIEWS, CHECKED_PROFILE_VIEWS,\n"
    << "                                      CROSS, PRG_CODE_BYTES, PRG_GUARD_HASH};\n\n"
    << "}  // namespace " << ns << "\n";

  // Hook sites with the CRC-32 of their code bytes.
  std::vector<std::string> hook_rows;
  for (const hook_row& h : d.hooks) {
    const uint32_t slot = (h.address - 0x8000u) >> 12;
    std::vector<uint8_t> code;
    for (uint32_t k = 0; k < h.count; ++k) {
      const uint32_t a = h.address + k;
      const uint32_t b = a >= 0x8000 + slot * 0x1000 + 0x1000 ? h.bank + 1 : h.bank;
      if (a > 0xFFFF || (b + 1) * 0x1000 > img.prg.size()) {
        *error = "hook site " + h.id + ": its code bytes run past the image";
        return false;
      }
      code.push_back(img.prg[b * 0x1000 + (a & 0xFFF)]);
    }
    char row[256];
    std::snprintf(row, sizeof row, "    {\"%s\", 0x%04X, %u, 0, 0x%08Xu},\n", h.id.c_str(), h.address, h.count,
                  crc32_compute(code.data(), code.size()));
    hook_rows.push_back(row);
  }
  if (d.name_space.empty()) {
    const uint32_t prg = d.pinned_prg ? d.prg_hash : img.prg_hash;
    const uint32_t cart = d.pinned_cart ? d.cart_hash : img.cart_hash;
    o << "\nconst char* const cyc_native_program_name = \"" << d.program << "\";\n"
      << "const char* const cyc_native_display_name = \"" << d.display << "\";\n"
      << "const uint8_t cyc_native_console = " << (d.console == "famicom" ? 2 : 1) << ";\n"
      << "const uint32_t cyc_native_prg_hash = 0x" << hex(prg, 8) << "u;\n"
      << "const uint32_t cyc_native_cart_hash = 0x" << hex(cart, 8) << "u;\n"
      << "const uint32_t cyc_native_image_crc32 = 0x" << hex(img.image_crc32, 8) << "u;\n"
      << "const uint32_t cyc_native_fds_bios_crc32 = 0;\n"
      << "const char* const cyc_native_fds_image_path = \"\";\n"
      << "const char* const cyc_native_image_sha256 = \"" << img.sha256 << "\";\n"
      << "const uint32_t cyc_native_hook_site_count = " << hook_rows.size() << ";\n";
    if (hook_rows.empty()) {
      o << "const cyc_native_hook_site* const cyc_native_hook_sites = nullptr;\n";
    } else {
      o << "static const cyc_native_hook_site hook_sites[" << hook_rows.size() << "] = {\n";
      for (const std::string& r : hook_rows) o << r;
      o << "};\nconst cyc_native_hook_site* const cyc_native_hook_sites = hook_sites;\n";
    }
    o << "const uint32_t cyc_native_ram_view_count = 0;\n"
      << "const uint32_t cyc_native_observed_read_count = 0;\n"
      << "const cyc_native_tables* const cyc_native_game_tables = &cyc_game::tables;\n";
  }
  if (!write_if_changed(folder + "/game_cyc.cpp", o.str(), error)) return false;

  // The report.
  std::ostringstream r;
  uint32_t views = 0, covered = 0;
  for (const auto& kv : pages) views += kv.second.empty() ? 0 : 1;
  for (uint8_t b : t.code_bytes) covered += uint32_t(__builtin_popcount(b));
  r << "cyc_gen report\n"
    << "view entries: " << views << "\n"
    << "chunks: " << chunks << "\n"
    << "translated instruction starts: " << t.instructions << "\n"
    << "code bytes compiled in: " << covered << "\n"
    << "starts seeded from another slot of the same bank: " << t.borrowed << "\n";
  for (const auto& [key, blocks] : pages) {
    const std::set<uint16_t>& starts = t.starts.at(key);
    r << "bank $" << hex(key.first, 2) << " slot " << key.second << ": " << starts.size()
      << " starts in the page, blocks";
    for (uint16_t b : blocks) {
      uint32_t n = 0;
      for (uint16_t off : starts) {
        const uint32_t a = 0x8000 + key.second * 0x1000 + off;
        n += a >= b && a < b + 0x400u;
      }
      r << " $" << hex(b, 4) << "(" << n << ")";
    }
    r << "\n";
  }
  r << "cross-page records: " << cross_lines.size() << "\n";
  for (const std::string& c : cross_lines) r << "  " << c << "\n";
  r << "unresolved indirect jumps: " << t.unresolved_indirect << "\n";
  for (const std::string& u : t.unresolved) r << "  " << u << "\n";
  r << "hook sites: " << d.hooks.size() << "\n";
  for (const std::string& h : hook_rows) r << h;
  *report = r.str();
  return write_if_changed(folder + "/game_cyc_report.txt", *report, error);
}

}  // namespace cyc_gen
