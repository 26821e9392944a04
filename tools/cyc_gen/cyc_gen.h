// The translator: reads a game description and a cartridge image, finds the instruction starts
// of the translated blocks, and writes the chunk sources and tables of one translation.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cyc_gen {

// One [[translate]] row: a 4 KiB bank as it runs in one CPU slot, and the 1 KiB blocks that get
// chunks (block addresses $8000 + slot x $1000 + k x $400).
struct translate_row {
  uint32_t bank = 0;
  uint32_t slot = 0;
  std::vector<uint16_t> blocks;
};

struct hook_row {
  std::string id;
  uint16_t address = 0;
  uint32_t count = 0;  // code bytes the CRC covers, at most 16
  uint32_t bank = 0;
};

struct description {
  std::string program;  // program name; empty = no identity check
  std::string display;
  std::string console = "nes";
  std::string name_space;  // C++ namespace of the generated code; empty = the game build's own
  std::string seed_file;   // a miss log whose entries seed the descent; relative to the description
  std::vector<translate_row> rows;
  std::vector<uint16_t> entries;                          // [[entry]] seeds, any bank in their slot
  std::vector<std::pair<uint32_t, uint16_t>> bank_seeds;  // (bank, address) seeds
  std::vector<hook_row> hooks;
  // Whole-image rows (test images): every block of every row, blocks without code dropped, and
  // the starts are exactly the seeds (a miss log of a real run), without descent: under rows that
  // let any bank run in most slots, descent decodes an image's data and filler as code.
  bool whole = false;
  bool pinned_prg = false, pinned_cart = false;
  uint32_t prg_hash = 0, cart_hash = 0;
};

// Reads a description file. False with *error set ("file:line: what").
bool read_description(const std::string& path, description* out, std::string* error);
// The same from text (the path names it in messages and anchors the seed file).
bool parse_description(const std::string& text, const std::string& path, description* out, std::string* error);

// Adds the seeds of a miss-log file ("4k:BANK:ADDR COUNT" and the older forms).
bool read_seed_file(const std::string& path, description* d, std::string* error);

// The image as the machine's loader sees it.
struct image {
  std::vector<uint8_t> prg;
  uint32_t prg_hash = 0;     // as the host computes it
  uint32_t cart_hash = 0;    // digest of the normalised description
  uint32_t image_crc32 = 0;  // CRC-32 of the file after its 16-byte header, the mod catalog's target
  uint32_t mapper = 0;
  std::string sha256;  // of the file after its 16-byte header, lower-case hex
};
bool read_image(const std::string& path, image* out, std::string* error);

// The rows that translate a whole program image under the banking of its board (NROM, MMC1,
// MMC3), for test images. False for other boards.
bool whole_image_rows(const image& img, description* d, std::string* error);

// What discovery found.
struct translation {
  // Instruction starts per (bank, slot) page: page offsets.
  std::map<std::pair<uint32_t, uint32_t>, std::set<uint16_t>> starts;
  std::vector<uint8_t> code_bytes;  // 16,384 bytes, bit p = PRG byte p compiled in
  uint32_t unresolved_indirect = 0;
  std::vector<std::string> unresolved;              // where
  uint32_t instructions = 0;                        // translated instruction starts
  uint32_t borrowed = 0;                            // starts seeded from the same bank in another slot
  std::set<std::pair<uint32_t, uint16_t>> dropped;  // (bank, block) without code, whole-image rows only
};

// Recursive descent from the vectors, the seeds and the hook sites. False when the image does not
// yield the description's table (a listed block without code, a bank the image lacks, ...).
bool discover(const description& d, const image& img, translation* out, std::string* error);

// Writes game_cyc.cpp, game_cyc_b00.cpp .. game_cyc_b1F.cpp and the report into a folder; files
// whose content is unchanged are left alone so a build does not recompile them.
bool emit(const description& d, const image& img, const translation& t, const std::string& folder, std::string* report,
          std::string* error);

// 6502 facts the translator needs.
enum class op_mode : uint8_t { imp, imm, zp, zpx, zpy, abs, abx, aby, izx, izy, rel, ind, jam };
op_mode mode_of(uint8_t op);
uint32_t length_of(uint8_t op);
// Bytes from the opcode on that the instruction reads as its own: one-byte instructions also make
// a dummy read of the next byte (BRK and the jams read it through the bus themselves), and a taken
// branch reads the opcode after it.
uint32_t span_of(uint8_t op);

}  // namespace cyc_gen
