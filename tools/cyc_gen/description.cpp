// The game description: [game], [[translate]], [[entry]] and [[mod_function_hook]] sections in
// the project's TOML subset. Numbers are written as integers or as hexadecimal texts ("$8D22").
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mods/toml_subset.h"
#include "tools/cyc_gen/cyc_gen.h"
#include "util/hex_digit.h"

namespace cyc_gen {

namespace {

using zeltra::mods::parse_int;
using zeltra::mods::parse_string;
using zeltra::mods::parse_string_array;

// Accepts a $ or 0x prefix followed by at least one digit; a bare "$" or "0x" and text without a
// prefix fail. On failure *out is left unwritten.
bool hex_text(const std::string& s, uint64_t* out) {
  size_t i = 0;
  if (s.size() > 1 && s[0] == '$')
    i = 1;
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    i = 2;
  else
    return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    const int d = util_hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + uint64_t(d);
    // Checking after each digit keeps v within 32 bits, so the next multiplication by 16 cannot
    // overflow the 64-bit value however long the text is. "$8D22" grows through 8, $8D and $8D2 to
    // $8D22.
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = v;
  return true;
}

// An integer value or a quoted hexadecimal text.
bool number(const std::string& value, uint64_t max, uint64_t* out) {
  long long n;
  if (parse_int(value, n)) {
    // A value that parses as an integer is settled here: out of range is a failure, not a reason
    // to try the text form.
    if (n < 0 || uint64_t(n) > max) return false;
    *out = uint64_t(n);
    return true;
  }
  std::string text;
  uint64_t v;
  // The quoted form needs its prefix, so "10" in quotes is refused while a plain 10 is taken as
  // decimal.
  if (!parse_string(value, text) || !hex_text(text, &v) || v > max) return false;
  *out = v;
  return true;
}

// The slash is kept so that a file name can be appended directly. A path without one gives an
// empty folder, which leaves the name relative to the working directory.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Goes line by line: a header opens a section and appends its row, and the keys below it fill the
// last row of that kind. Everything collects in a local description, so *out changes only when the
// whole text is accepted. The seed file's path is stored but the file is not opened here.
bool parse_description(const std::string& text, const std::string& path, description* out, std::string* error) {
  description d;
  enum class section { none, game, translate, entry, hook } sec = section::none;
  std::istringstream in(text);
  std::string line;
  int number_of_line = 0;
  // Shared by all section kinds and valid only for the section being read. An id or a block list
  // needs no flag, because being empty already shows that it is missing.
  bool have_slot = false, have_bank = false, have_address = false, have_bytes = false;
  auto fail = [&](const std::string& what) {
    *error = path + ":" + std::to_string(number_of_line) + ": " + what;
    return false;
  };
  // A section is complete when the next one starts or the file ends.
  auto close = [&]() -> bool {
    if (sec == section::translate) {
      if (!have_bank || !have_slot || d.rows.back().blocks.empty())
        return fail("a [[translate]] row needs bank, slot and blocks");
    } else if (sec == section::entry) {
      if (!have_address) return fail("an [[entry]] needs an address");
    } else if (sec == section::hook) {
      const hook_row& h = d.hooks.back();
      if (h.id.empty() || !have_address || !have_bytes || !have_bank)
        return fail("a [[mod_function_hook]] needs id, address, bytes and bank");
    }
    return true;
  };
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so messages give the line's place in the file.
    ++number_of_line;
    const std::string t = zeltra::mods::toml_line_text(line);
    if (t.empty()) continue;
    if (t.front() == '[') {
      // Must run before the flags are cleared and a new row is appended, since it checks the flags
      // and the last row of the section that is ending. Its message therefore carries the line of
      // the new header.
      if (!close()) return false;
      // Without the reset, a second [[translate]] row that lacks a slot would pass on the first
      // row's flag.
      have_slot = have_bank = have_address = have_bytes = false;
      if (t == "[game]") {
        sec = section::game;
      } else if (t == "[[translate]]") {
        sec = section::translate;
        d.rows.emplace_back();
      } else if (t == "[[entry]]") {
        sec = section::entry;
        // UINT32_MAX stands for "no bank given". It cannot clash with a real one, as the bank key
        // stops at 255.
        d.bank_seeds.emplace_back(UINT32_MAX, 0);
      } else if (t == "[[mod_function_hook]]") {
        sec = section::hook;
        d.hooks.emplace_back();
      } else {
        return fail("unknown section " + t);
      }
      continue;
    }
    std::string key, value;
    if (!zeltra::mods::toml_key_line(t, key, value)) return fail("expected key = value");
    uint64_t n = 0;
    std::string s;
    switch (sec) {
      case section::none:
        return fail("key outside a section");
      case section::game:
        if (key == "program" || key == "display" || key == "console" || key == "namespace" || key == "seeds") {
          if (!parse_string(value, s)) return fail(key + " must be a string");
          if (key == "program") d.program = s;
          if (key == "display") d.display = s;
          if (key == "console") d.console = s;
          if (key == "namespace") d.name_space = s;
          // An empty or absolute path is kept as it is; others are joined to the description's
          // folder, so "seeds.txt" in "games/a.toml" becomes "games/seeds.txt".
          if (key == "seeds") d.seed_file = s.empty() || s[0] == '/' ? s : folder_of(path) + s;
        } else if (key == "prg_hash" || key == "cart_hash") {
          // The pinned flag is set beside the value because 0 is itself an accepted hash and could
          // not mean "not given".
          if (!number(value, 0xFFFFFFFFull, &n)) return fail(key + " must be a 32-bit number");
          (key == "prg_hash" ? d.pinned_prg : d.pinned_cart) = true;
          (key == "prg_hash" ? d.prg_hash : d.cart_hash) = uint32_t(n);
        } else {
          return fail("unknown key " + key);
        }
        break;
      case section::translate: {
        translate_row& r = d.rows.back();
        if (key == "bank") {
          if (!number(value, 0xFF, &n)) return fail("bank must be 0-255");
          r.bank = uint32_t(n);
          have_bank = true;
        } else if (key == "slot") {
          if (!number(value, 7, &n)) return fail("slot must be 0-7");
          r.slot = uint32_t(n);
          have_slot = true;
        } else if (key == "blocks") {
          std::vector<std::string> items;
          if (!parse_string_array(value, items)) return fail("blocks must be a list of addresses");
          for (const std::string& item : items) {
            // Both "all" and the range check below compute with r.slot, which would still be the
            // default 0 here.
            if (!have_slot) return fail("slot must come before blocks");
            if (item == "all") {
              // Slot 3 gives $B000, $B400, $B800 and $BC00.
              for (uint32_t k = 0; k < 4; ++k) r.blocks.push_back(uint16_t(0x8000 + r.slot * 0x1000 + k * 0x400));
              continue;
            }
            uint64_t a;
            // The low ten bits must be clear, and the address must fall in the row's slot: $B400 -
            // $8000 = $3400, shifted right by 12, is slot 3.
            if (!hex_text(item, &a) || a < 0x8000 || a > 0xFFFF || (a & 0x3FF) || ((a - 0x8000) >> 12) != r.slot)
              return fail("block " + item + " is not a 1 KiB block of slot " + std::to_string(r.slot));
            r.blocks.push_back(uint16_t(a));
          }
        } else {
          return fail("unknown key " + key);
        }
        break;
      }
      case section::entry:
        if (key == "address") {
          if (!number(value, 0xFFFF, &n) || n < 0x8000) return fail("address must be in $8000-$FFFF");
          d.bank_seeds.back().second = uint16_t(n);
          have_address = true;
        } else if (key == "bank") {
          if (!number(value, 0xFF, &n)) return fail("bank must be 0-255");
          // Sets no flag, because an entry may leave its bank out.
          d.bank_seeds.back().first = uint32_t(n);
        } else {
          return fail("unknown key " + key);
        }
        break;
      case section::hook: {
        hook_row& h = d.hooks.back();
        if (key == "id") {
          if (!parse_string(value, h.id) || h.id.empty()) return fail("id must be a non-empty string");
        } else if (key == "address") {
          if (!number(value, 0xFFFF, &n) || n < 0x8000) return fail("address must be in $8000-$FFFF");
          h.address = uint16_t(n);
          have_address = true;
        } else if (key == "bytes") {
          if (!number(value, 16, &n) || n == 0) return fail("bytes must be 1-16");
          h.count = uint32_t(n);
          have_bytes = true;
        } else if (key == "bank") {
          if (!number(value, 0xFF, &n)) return fail("bank must be 0-255");
          h.bank = uint32_t(n);
          have_bank = true;
        } else {
          return fail("unknown key " + key);
        }
        break;
      }
    }
  }
  // The last section has no header after it, so it is closed here, and an error in it is reported
  // one line past the end.
  ++number_of_line;
  if (!close()) return false;
  // [[entry]] rows without a bank seed every bank translated in their slot.
  std::vector<std::pair<uint32_t, uint16_t>> banked;
  // Splits the seeds by the marker: $F000 without a bank goes to entries, while with bank 5 it
  // stays as the pair (5, $F000).
  for (const auto& e : d.bank_seeds) {
    if (e.first == UINT32_MAX)
      d.entries.push_back(e.second);
    else
      banked.push_back(e);
  }
  d.bank_seeds = banked;
  // The same bank may appear in several slots, but each (bank, slot) pair only once, as discover
  // keeps its pages and starts under that pair.
  for (size_t i = 0; i < d.rows.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (d.rows[i].bank == d.rows[j].bank && d.rows[i].slot == d.rows[j].slot) {
        *error = path + ": bank " + std::to_string(d.rows[i].bank) + " slot " + std::to_string(d.rows[i].slot) +
                 " is listed twice";
        return false;
      }
  *out = std::move(d);
  return true;
}

bool read_description(const std::string& path, description* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the game description";
    return false;
  }
  std::ostringstream text;
  // An empty file inserts nothing and sets the failbit of text, but str() still returns an empty
  // string, which parses to a default description.
  text << in.rdbuf();
  return parse_description(text.str(), path, out, error);
}

// Appends to the seeds already in d. Lines that match no form or are out of range are skipped
// silently, so only an unreadable file fails.
bool read_seed_file(const std::string& path, description* d, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot read the seed file";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned bank = 0, addr = 0, count = 0;
    // The forms are tried from most to least specific; the last would read the bank of "1F:C000"
    // as an address. The count is optional and unused. An 8 KiB bank 5 at $B123 becomes 4 KiB bank
    // 11, since bit 12 of the address picks the upper half.
    if (std::sscanf(line.c_str(), "4k:%x:%x %u", &bank, &addr, &count) >= 2) {
      if (addr >= 0x8000 && addr <= 0xFFFF && bank < 256) d->bank_seeds.emplace_back(bank, uint16_t(addr));
    } else if (std::sscanf(line.c_str(), "%x:%x %u", &bank, &addr, &count) >= 2) {
      // 8 KiB banks: the 4 KiB half follows from the address.
      if (addr >= 0x8000 && addr <= 0xFFFF && bank < 128)
        d->bank_seeds.emplace_back(bank * 2 + ((addr >> 12) & 1), uint16_t(addr));
    } else if (std::sscanf(line.c_str(), "%x %u", &addr, &count) >= 1) {
      // With no bank in the line, discover tries the address in each bank translated in its slot.
      if (addr >= 0x8000 && addr <= 0xFFFF) d->entries.push_back(uint16_t(addr));
    }
  }
  return true;
}

}  // namespace cyc_gen
