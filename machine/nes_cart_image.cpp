/*
 * Decodes a cartridge image's 16-byte header into a description of its ROM and RAM sizes, mapper
 * and mirroring. Old iNES headers leave RAM sizes mostly unstated, so per-mapper defaults and
 * board rules fill them in, while NES 2.0 headers supply their own. The sizes are then checked
 * against the bytes present, and a CRC lookup in a table of known dumps may override header
 * fields; images without a matching row get a few fixed corrections instead. Steps run in that
 * order because later ones test fields that earlier ones set.
 */
#include "machine/nes_cart_image.h"

#include <cstdio>
#include <cstring>

namespace {

// Refusal texts that carry figures; a refusal's reason points here until the next call.
thread_local char refusal_text[200];

// A size as a person reads it: whole KiB, else bytes.
void size_text(char* out, size_t cap, uint64_t n) {
  // Zero fails the first test and prints as "0 bytes"; 24576 prints as "24 KiB" and 1000 as "1000
  // bytes".
  if (n && n % 1024 == 0)
    std::snprintf(out, cap, "%llu KiB", static_cast<unsigned long long>(n / 1024));
  else
    std::snprintf(out, cap, "%llu bytes", static_cast<unsigned long long>(n));
}

// "the header claims ... but the file holds ..." for an image shorter than its header says.
const char* short_text(const nes_cart_description& d, uint64_t data_len) {
  // 32 bytes hold the longest case, a 20-digit number followed by " bytes" and the terminator.
  char prg[32], chr[32], held[32];
  size_text(prg, sizeof prg, d.prg_rom);
  size_text(chr, sizeof chr, d.chr_rom);
  size_text(held, sizeof held, data_len);
  if (d.chr_rom)
    std::snprintf(refusal_text, sizeof refusal_text,
                  "the header claims %s of program and %s of character ROM but the file holds %s", prg, chr, held);
  else
    std::snprintf(refusal_text, sizeof refusal_text, "the header claims %s of program but the file holds %s", prg,
                  held);
  return refusal_text;
}

// Generated at build time from the shared data file (tools/known_dumps.py); the leading sentinel
// keeps the array non-empty whatever the file holds.
const nes_known_dump known_rows[] = {
    {},
#include "machine/nes_known_dumps.inc"
};

// Lookup table for the reflected CRC-32, filled at compile time: each entry is its index after
// eight shift-and-xor steps, so nes_crc32 can consume a whole byte per lookup.
struct crc_table_t {
  uint32_t v[256];
  constexpr crc_table_t() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[i] = c;
    }
  }
};
constexpr crc_table_t crc_table;

constexpr uint64_t k64MiB = 0x4000000;

// NES 2.0 ROM size from the size byte and its nibble of byte 9; 0 with ok = false when refused.
uint64_t nes2_rom_size(uint8_t size_byte, uint8_t nibble, uint32_t unit, bool* ok) {
  if (nibble == 0x0F) {
    // 107 >> 2 is 26, and 1 << 26 is exactly 64 MiB. From 108 on the exponent alone exceeds the
    // limit, so the shift below never gets near 64 bits.
    if (size_byte > 107) {
      *ok = false;
      return 0;
    }
    const uint64_t e = size_byte >> 2;
    const uint64_t m = size_byte & 3;
    // Exponent form: size byte 69 gives e = 17 and m = 1, so 3 << 17 = 384 KiB. The multiplier can
    // still pass the limit: 107 gives 7 << 26, which is refused.
    const uint64_t size = (2 * m + 1) << e;
    if (size > k64MiB) *ok = false;
    // A refused size is returned too, so callers must look at ok. It is only ever cleared here,
    // which lets one flag cover several calls.
    return size;
  }
  // A plain 12-bit count of units: nibble 1 with size byte 0 is 256 units, or 4 MiB of program
  // ROM. The largest count, 0xEFF, stays below 64 MiB in 16 KiB units.
  return (static_cast<uint64_t>(nibble) << 8 | size_byte) * unit;
}

// Nibble 7 gives 64 << 7 = 8192 bytes. Zero means no RAM, not 64 bytes.
uint32_t nes2_ram_size(uint8_t nibble) { return nibble ? 64u << nibble : 0; }

// Work RAM of an iNES image whose header byte 8 is 0.
uint32_t ines_default_work_ram(uint32_t mapper, bool battery, uint32_t prg_rom, uint32_t chr_rom) {
  switch (mapper) {
    case 1:
    case 155:
      // 512 KiB boards (SXROM) carry 32 KiB; the smaller ones 8 KiB, which CHR bit 4
      // can switch off (SNROM). 32 KiB there would take that switch away from SNROM
      // programs that count on it (the MMC1_A12 cartridge draws no band then) and change
      // the size of every battery save already written for them.
      return prg_rom > 0x40000 ? 32768 : 8192;
    case 5:
      return 65536;
    case 4:
    case 68:
    case 69:
    case 118:
      return 8192;
    case 18:
    case 19:
    case 210:
      return battery ? 8192 : 0;
    case 10:
    case 21:
    case 23:
    case 24:
    case 25:
    case 26:
    case 73:
    case 85:
      return 8192;
    case 34:
      return chr_rom > 8192 ? 8192 : 0;
    case 206:
      return battery ? 8192 : 0;
    default:
      return 0;
  }
}

// Runs after the work RAM has been assigned, so the sizes set here replace even one stated in
// header byte 8.
void ines_board_rules(nes_cart_description* d) {
  const bool battery = d->battery != 0;
  const bool no_chr_rom = d->chr_rom == 0;
  // Set once a case has chosen the CHR RAM itself, so that the shared default at the end leaves it
  // alone.
  bool chr_set = false;
  switch (d->mapper) {
    case 157:
      d->prg_ram = 0;
      d->prg_nvram = battery ? 128 : 0;
      break;
    case 153:
      d->prg_ram = 0;
      d->prg_nvram = 8192;
      break;
    case 159:
      d->prg_ram = 0;
      d->prg_nvram = 128;
      if (no_chr_rom) d->chr_ram = 8192, chr_set = true;
      break;
    case 16:
      d->prg_ram = 0;
      d->prg_nvram = battery ? 256 : 0;
      if (no_chr_rom) d->chr_ram = 8192, chr_set = true;
      break;
    case 80:
    case 207:
    case 82: {
      // The board's RAM goes to exactly one of the two fields: prg_nvram with a battery, prg_ram
      // without.
      const uint32_t bytes = d->mapper == 82 ? 5120 : 128;
      d->prg_ram = battery ? 0 : bytes;
      d->prg_nvram = battery ? bytes : 0;
      if (no_chr_rom) d->chr_ram = 8192, chr_set = true;
      break;
    }
    case 210:
      if (!battery) d->prg_ram = d->prg_nvram = 0;
      break;
    case 119:
      // Given even when the image has CHR ROM, unlike the default below, which applies only
      // without it.
      d->chr_ram = 8192, chr_set = true;
      break;
    case 77:
      d->chr_ram = 8192, chr_set = true;
      d->four_screen = 1;
      break;
    default:
      break;
  }
  if (no_chr_rom && !chr_set) {
    d->chr_ram = d->mapper == 13 ? 16384 : d->mapper == 96 ? 32768 : 8192;
  }
}

// The known mislabelled board-257 dump that really is a plain MMC1 cartridge.
bool is_mislabelled_257(const nes_cart_description& d, const uint8_t* data, size_t data_len,
                        const nes_known_dump_table& table) {
  // The CRC comes last, so it is computed only when every header field fits, and the data_len test
  // before it guarantees the 131072 bytes it reads.
  return table.has_257_fix && d.mapper == 257 && d.prg_rom == 131072 && data_len == 131072 && d.chr_rom == 0 &&
         d.prg_ram == 0 && d.prg_nvram == 8192 && d.battery && d.chr_ram == 32768 && d.chr_nvram == 0 &&
         d.timing == 0 && d.console_type == 0 && d.submapper == 0 && !d.trainer && !d.vertical && !d.four_screen &&
         nes_crc32(data, 131072) == table.crc_257;
}

// Applied only when no known-dump row was used, to old and NES 2.0 headers alike.
void unmatched_fixups(nes_cart_description* d) {
  const uint32_t m = d->mapper;
  // ines_board_rules has already sized 80, 82 and 207 for old headers, so this fills in NES 2.0
  // headers that state no RAM. Mapper 552 needs more than the eight mapper bits of an old header.
  if ((m == 80 || m == 82 || m == 207 || m == 552) && d->prg_ram == 0 && d->prg_nvram == 0) {
    d->prg_ram = (m == 82 || m == 552) ? 5120 : 128;
  }
  if (m == 210 && d->submapper == 0) d->submapper = d->battery ? 1 : 2;
  // For this mapper the old four-screen bit selects submapper 3, so it is cleared to stop it also
  // being read as a mirroring layout.
  if (!d->nes2 && m == 78 && d->submapper == 0 && d->four_screen) {
    d->submapper = 3;
    d->four_screen = 0;
  }
}

}  // namespace

// Skips the sentinel row, as the count below does; with no generated rows the count is 0 and the
// pointer is never read through.
const nes_known_dump* const nes_known_dumps = known_rows + 1;
const uint32_t nes_known_dump_count = sizeof(known_rows) / sizeof(known_rows[0]) - 1;

nes_known_dump_table nes_known_dumps_table() {
  nes_known_dump_table t{};
  t.rows = nes_known_dumps;
  t.count = nes_known_dump_count;
  // The mislabelled dump's CRC is not known here, so its repair stays off.
  t.has_257_fix = 0;
  return t;
}

// Inverting on entry and exit lets a previous result be passed as crc to continue over the next
// block. A length of 0 returns crc unchanged.
uint32_t nes_crc32(const uint8_t* data, size_t length, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = crc_table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The first row matching both CRC and key wins. A row with the right CRC but the wrong key is
// passed over and the search goes on.
const nes_known_dump* nes_known_dump_find(const nes_known_dump_table& table, uint32_t crc, uint32_t key,
                                          nes_dump_match rule) {
  for (uint32_t i = 0; i < table.count; ++i) {
    const nes_known_dump& r = table.rows[i];
    if (r.crc32 != crc) continue;
    if (rule == nes_dump_match::prg_size ? r.prg_rom == key : (r.mapper == key || r.header_mapper == key)) return &r;
  }
  return nullptr;
}

bool nes_cart_image(const uint8_t* image, size_t size, nes_cart_description* out) {
  return nes_cart_image_with(image, size, out, nes_known_dumps_table());
}

bool nes_cart_image_with(const uint8_t* image, size_t size, nes_cart_description* out,
                         const nes_known_dump_table& table, const char** reason, nes_dump_match rule) {
  const char* unused;
  // Lets each refusal assign its text without testing for a null reason. Nothing is written to it
  // on success.
  const char*& why = reason ? *reason : unused;
  if (!image || !out || size <= 15) {
    why = "shorter than a cartridge header";
    return false;
  }
  if (image[0] != 'N' || image[1] != 'E' || image[2] != 'S' || image[3] != 0x1A) {
    why = "no iNES signature";
    return false;
  }

  // Built locally and copied to *out only on success, so a refused image leaves the caller's
  // description as it was.
  nes_cart_description d;
  std::memset(&d, 0, sizeof d);
  const uint8_t* h = image;
  d.nes2 = (h[7] & 0x0C) == 0x08;
  // Byte 6 holds the low mapper nibble and byte 7 the high one: 0x10 and 0x40 give 0x41, mapper
  // 65.
  d.mapper = static_cast<uint16_t>((h[7] & 0xF0) | (h[6] >> 4));
  d.four_screen = (h[6] >> 3) & 1;
  d.trainer = (h[6] >> 2) & 1;
  d.battery = (h[6] >> 1) & 1;
  d.vertical = h[6] & 1;
  d.console_type = h[7] & 3;
  d.data_offset = d.trainer ? 528 : 16;

  if (d.nes2) {
    d.mapper = static_cast<uint16_t>(d.mapper | (h[8] & 0x0F) << 8);
    d.submapper = h[8] >> 4;
    bool ok = true;
    const uint64_t prg = nes2_rom_size(h[4], h[9] & 0x0F, 16384, &ok);
    const uint64_t chr = nes2_rom_size(h[5], h[9] >> 4, 8192, &ok);
    if (!ok) {
      why = "ROM size above 64 MiB";
      return false;
    }
    // The narrowing loses nothing, since both sizes are at most 64 MiB once ok has held.
    d.prg_rom = static_cast<uint32_t>(prg);
    d.chr_rom = static_cast<uint32_t>(chr);
    d.prg_ram = nes2_ram_size(h[10] & 0x0F);
    d.prg_nvram = nes2_ram_size(h[10] >> 4);
    d.chr_ram = nes2_ram_size(h[11] & 0x0F);
    d.chr_nvram = nes2_ram_size(h[11] >> 4);
    d.timing = h[12] & 3;
  } else {
    d.prg_rom = h[4] * 16384u;
    d.chr_rom = h[5] * 8192u;
    // Byte 8 counts 8 KiB units; 0 means unstated and takes the mapper's default.
    const uint32_t work = h[8] ? h[8] * 8192u : ines_default_work_ram(d.mapper, d.battery, d.prg_rom, d.chr_rom);
    if (d.battery)
      d.prg_nvram = work;
    else
      d.prg_ram = work;
    ines_board_rules(&d);
  }

  if (d.prg_rom < 4096) {
    why = "less than 4 KiB of program ROM";
    return false;
  }
  // Only a trainer can make this true, because at least 16 bytes are known to be present; size -
  // 16 therefore cannot wrap.
  if (size < d.data_offset) {
    char held[32];
    size_text(held, sizeof held, size - 16);
    std::snprintf(refusal_text, sizeof refusal_text,
                  "the header claims a 512-byte trainer but the file holds %s after the header", held);
    why = refusal_text;
    return false;
  }
  const uint8_t* data = image + d.data_offset;
  const uint64_t data_len = size - d.data_offset;

  // A wrong CHR bank count in an old header, repaired only from a dump we know.
  if (!d.nes2 && !d.trainer && static_cast<uint64_t>(d.prg_rom) + d.chr_rom != data_len) {
    const uint32_t crc = nes_crc32(data, data_len);
    for (uint32_t i = 0; i < table.count; ++i) {
      const nes_known_dump& r = table.rows[i];
      // With 128 KiB of program and a header claiming 64 KiB of CHR, 256 KiB of data can match a
      // 128 + 128 KiB row. A header claiming no CHR ROM is left alone, as ines_board_rules may
      // already have given it CHR RAM.
      if (r.crc32 == crc && r.prg_rom == d.prg_rom && r.chr_rom != 0 && d.chr_rom != 0 &&
          (r.mapper == d.mapper || r.header_mapper == d.mapper) &&
          static_cast<uint64_t>(r.prg_rom) + r.chr_rom == data_len) {
        d.prg_rom = r.prg_rom;
        d.chr_rom = r.chr_rom;
        break;
      }
    }
  }

  const uint64_t rom_len = static_cast<uint64_t>(d.prg_rom) + d.chr_rom;
  // Only a short image is refused; extra bytes after the ROMs are accepted and stay out of the
  // lookup's CRC.
  if (data_len < rom_len) {
    why = short_text(d, data_len);
    return false;
  }

  bool lookup = true;
  if (d.nes2) {
    // A NES 2.0 header for this mapper is taken as it stands, with neither lookup nor fixups.
    if (d.mapper == 78) {
      *out = d;
      return true;
    }
    if ((d.mapper == 185 || d.mapper == 210) && d.submapper == 0) {
      lookup = true;
    } else {
      if (is_mislabelled_257(d, data, data_len, table)) d.mapper = 1;
      lookup = false;
    }
  }

  const nes_known_dump* r = nullptr;
  if (lookup)
    r = nes_known_dump_find(table, nes_crc32(data, rom_len), rule == nes_dump_match::prg_size ? d.prg_rom : d.mapper,
                            rule);
  if (r) {
    // Saved before the row can overwrite them, for the old-header exception below.
    const uint32_t keep_ram = d.prg_ram, keep_nvram = d.prg_nvram;
    const uint8_t keep_battery = d.battery;
    d.mapper = r->mapper;
    d.submapper = r->submapper;
    // Other mirroring values keep the header's bit.
    if (r->mirroring == 2) d.vertical = 1;
    if (r->mirroring == 1) d.vertical = 0;
    d.four_screen = r->four_screen ? 1 : 0;
    if (r->ram_given) {
      d.prg_ram = r->prg_ram;
      d.prg_nvram = r->prg_nvram;
      d.battery = r->prg_nvram != 0;
    }
    // An old header that states its work RAM is believed for these common boards.
    if (!d.nes2 && h[8] != 0 && (d.mapper == 1 || d.mapper == 2 || d.mapper == 4 || d.mapper == 155)) {
      // The mapper tested here is already the row's, not the header's. With byte 8 = 1 and a
      // battery, the header's 8192 bytes of prg_nvram survive whatever the row gave.
      d.prg_ram = keep_ram;
      d.prg_nvram = keep_nvram;
      d.battery = keep_battery;
    }
  } else {
    unmatched_fixups(&d);
  }
  *out = d;
  return true;
}
