// The translator: its description reader, its 6502 tables against the interpreter, discovery on
// small images, and the command line on the stand-in (the same inputs give the same bytes; an
// image without the table's layout is refused with a message naming what differs).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "tools/cyc_gen/cyc_gen.h"

namespace {

using namespace cyc_gen;

// Banks and addresses are read both as "$" hex strings and as bare decimals. An [[entry]] with no
// bank lands in entries as an address alone, while one with a bank becomes a (bank, address) pair
// in bank_seeds.
TEST(CycGenDescription, ReadsRowsHooksAndSeeds) {
  const char* text =
      "[game]\nprogram = \"game\"\ndisplay = \"Gravenhall\"\nprg_hash = \"$12345678\"\n"
      "[[translate]]\nbank = \"$1C\"\nslot = 4\nblocks = [\"all\"]\n"
      "[[translate]]\nbank = 3  # decimal works too\nslot = 7\nblocks = [\"$FC00\"]\n"
      "[[entry]]\naddress = \"$C010\"\n"
      "[[entry]]\naddress = \"$FC20\"\nbank = \"$03\"\n"
      "[[mod_function_hook]]\nid = \"x.y\"\naddress = \"$C699\"\nbytes = 8\nbank = \"$1C\"\n";
  description d;
  std::string error;
  ASSERT_TRUE(parse_description(text, "g.toml", &d, &error)) << error;
  EXPECT_EQ(d.program, "game");
  EXPECT_EQ(d.display, "Gravenhall");
  EXPECT_TRUE(d.pinned_prg);
  EXPECT_EQ(d.prg_hash, 0x12345678u);
  ASSERT_EQ(d.rows.size(), 2u);
  // "all" expands to the four 1 KiB blocks of the row's slot. Slot n starts at $8000 + n * $1000,
  // so slot 4 gives $C000, $C400, $C800 and $CC00.
  EXPECT_EQ(d.rows[0].blocks, (std::vector<uint16_t>{0xC000, 0xC400, 0xC800, 0xCC00}));
  EXPECT_EQ(d.rows[1].bank, 3u);
  EXPECT_EQ(d.rows[1].blocks, (std::vector<uint16_t>{0xFC00}));
  EXPECT_EQ(d.entries, (std::vector<uint16_t>{0xC010}));
  ASSERT_EQ(d.bank_seeds.size(), 1u);
  EXPECT_EQ(d.bank_seeds[0], std::make_pair(3u, uint16_t(0xFC20)));
  ASSERT_EQ(d.hooks.size(), 1u);
  EXPECT_EQ(d.hooks[0].count, 8u);
}

TEST(CycGenDescription, RefusesWithFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[game]\nprogram = game\n", "g.toml:2: program must be a string"},
      {"[[translate]]\nbank = 3\nslot = 8\n", "g.toml:3: slot must be 0-7"},
      {"[[translate]]\nbank = 3\nslot = 7\nblocks = [\"$F800\", \"$FA00\"]\n",
       "g.toml:4: block $FA00 is not a 1 KiB block of slot 7"},
      {"[[translate]]\nbank = 3\nblocks = [\"$F800\"]\n", "g.toml:3: slot must come before blocks"},
      {"[[translate]]\nbank = 3\nslot = 7\n[game]\n", "g.toml:4: a [[translate]] row needs bank, slot and blocks"},
      {"[[translate]]\nbank = 300\n", "g.toml:2: bank must be 0-255"},
      {"[[mod_function_hook]]\nid = \"a\"\naddress = \"$8000\"\nbytes = 17\n", "g.toml:4: bytes must be 1-16"},
      {"[[mod_function_hook]]\nid = \"a\"\naddress = \"$8000\"\n",
       "g.toml:4: a [[mod_function_hook]] needs id, address, bytes and bank"},
      {"[[entry]]\naddress = \"$7FFF\"\n", "g.toml:2: address must be in $8000-$FFFF"},
      {"[settings]\n", "g.toml:1: unknown section [settings]"},
      {"key = 1\n", "g.toml:1: key outside a section"},
      {"[game]\nwhat\n", "g.toml:2: expected key = value"},
      {"[[translate]]\nbank = 1\nslot = 0\nblocks = [\"all\"]\n[[translate]]\nbank = 1\nslot = 0\nblocks = [\"all\"]\n",
       "g.toml: bank 1 slot 0 is listed twice"},
  };
  for (const auto& c : cases) {
    // A fresh description for each case keeps rows from a refused text out of the next one.
    description d;
    std::string error;
    EXPECT_FALSE(parse_description(c.text, "g.toml", &d, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CycGenSeeds, ReadsEveryMissLogForm) {
  const std::string path = testing::TempDir() + "/seeds.txt";
  // The count after an address is optional. The stream is a temporary, so it is flushed and closed
  // at the end of this statement, before read_seed_file opens the path.
  std::ofstream(path) << "# comment\n4k:1C:C123 5\n4k:03:FC00\n0E:C010 2\nE123 1\n4k:10:0123 1\n";
  description d;
  std::string error;
  ASSERT_TRUE(read_seed_file(path, &d, &error)) << error;
  const std::vector<std::pair<uint32_t, uint16_t>> banked = {{0x1C, 0xC123}, {0x03, 0xFC00}, {0x1C, 0xC010}};
  // An 8 KiB bank holds two 4 KiB banks and address bit 12 picks the half: $0E * 2 + 0 for $C010
  // gives $1C.
  EXPECT_EQ(d.bank_seeds, banked);  // 8 KiB bank $0E at $C010 is 4 KiB bank $1C; $0123 is ignored
  // A line with an address and no bank is kept as a plain entry, not as a bank seed.
  EXPECT_EQ(d.entries, (std::vector<uint16_t>{0xE123}));
  EXPECT_FALSE(read_seed_file(testing::TempDir() + "/missing.txt", &d, &error));
}

// Every instruction that neither jumps nor jams moves the PC by the translator's length.
TEST(CycGenOpcodes, LengthsMatchTheInterpreter) {
  for (int op = 0; op < 256; ++op) {
    const op_mode m = mode_of(uint8_t(op));
    // These modes are left out because the PC does not simply advance by the length: a jam stops,
    // a branch may be taken, and an indirect jump loads a new PC.
    if (m == op_mode::jam || m == op_mode::rel || m == op_mode::ind) continue;
    // BRK, JSR, RTI, JMP absolute and RTS set the PC themselves, so their length cannot be read
    // from where it ends up.
    if (op == 0x00 || op == 0x20 || op == 0x40 || op == 0x4C || op == 0x60) continue;
    // As an absolute operand the two bytes form $0210, and as a zero page operand the first is
    // $10, so stores hit RAM and not the code being stepped.
    std::vector<uint8_t> program = {uint8_t(op), 0x10, 0x02};  // operands point at RAM
    const std::vector<uint8_t> image = nrom128_image(program);
    // Loading and powering on again for each opcode keeps the effects of one instruction out of
    // the next.
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    // The CPU state is set by hand so that the single step below runs the opcode under test at
    // $C000, not whatever power-on left to be done.
    cpu.pc = 0xC000;
    cpu.s = 0xFD;
    cpu.jammed = 0;
    cpu.power_on_pending = 0;
    cpu_interp_step();
    EXPECT_EQ(cpu.pc, 0xC000 + length_of(uint8_t(op))) << "opcode " << op;
    // The span covers the bytes an instruction may fetch, not just its own. It is at least 2
    // because even a one-byte instruction such as NOP reads the byte after it.
    EXPECT_GE(span_of(uint8_t(op)), std::max<uint32_t>(2, length_of(uint8_t(op)))) << "opcode " << op;
  }
  EXPECT_EQ(span_of(0x00), 1u);
  EXPECT_EQ(span_of(0x02), 1u);
  EXPECT_EQ(span_of(0xD0), 3u);  // a taken branch reads the next opcode
}

// A 16 KiB NROM image runs at $C000 (banks 0-3 in slots 4-7); discovery follows calls, branches
// and returns, counts an indirect jump it cannot follow, and refuses a listed block nothing reaches.
TEST(CycGenDiscovery, FollowsControlFlowAndRefusesEmptyBlocks) {
  // The filler is NOP, so discovery that ran on past the RTS at $C012 or the JMP at $C008 would
  // add starts and break the exact set expected below.
  std::vector<uint8_t> code(0x3F00, 0xEA);
  const uint8_t main_code[] = {
      0x20, 0x10, 0xC0,  // C000 JSR $C010
      0xD0, 0x03,        // C003 BNE $C008
      0x6C, 0x00, 0x02,  // C005 JMP ($0200)
      0x4C, 0x00, 0xC0,  // C008 JMP $C000
  };
  const uint8_t sub[] = {0xA9, 0x01, 0x60};  // C010 LDA #1; RTS
  std::copy(std::begin(main_code), std::end(main_code), code.begin());
  std::copy(std::begin(sub), std::end(sub), code.begin() + 0x10);
  const std::string path = testing::TempDir() + "/disc.nes";
  {
    const std::vector<uint8_t> image = nrom128_image(code);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // read_image opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  image img;
  std::string error;
  ASSERT_TRUE(read_image(path, &img, &error)) << error;
  description d;
  const std::string entry = "[[entry]]\naddress = \"$C000\"\n";
  ASSERT_TRUE(parse_description(entry + "[[translate]]\nbank = 0\nslot = 4\nblocks = [\"$C000\"]\n", "d", &d, &error));
  translation t;
  ASSERT_TRUE(discover(d, img, &t, &error)) << error;
  // Starts are offsets within the 4 KiB slot, kept per (bank, slot) pair: $C010 in slot 4 is
  // 0x010. The indirect jump at 0x005 is itself a start even though its target is unknown.
  const std::set<uint16_t> expected = {0x000, 0x003, 0x005, 0x008, 0x010, 0x012};
  EXPECT_EQ(t.starts[std::make_pair(0u, 4u)], expected);
  EXPECT_EQ(t.unresolved_indirect, 1u);
  // Code bytes: every byte of those instructions, and the byte after RTS that its dummy read takes.
  auto bit = [&](uint32_t p) { return (t.code_bytes[p >> 3] >> (p & 7)) & 1; };
  // code_bytes holds one bit per PRG byte, lowest bit first, so 0x13 is bit 3 of byte 2. Bank 0
  // begins the PRG, which makes these PRG offsets equal to the slot offsets above.
  for (uint32_t p : {0u, 2u, 3u, 4u, 7u, 10u, 0x10u, 0x11u, 0x12u, 0x13u}) EXPECT_TRUE(bit(p)) << p;
  // 0x0B follows the JMP at $C008, which reads only its own three bytes, so unlike the byte after
  // RTS it stays unmarked.
  EXPECT_FALSE(bit(0x0B));
  EXPECT_FALSE(bit(0x14));

  description far;
  // $C400 holds only NOP filler that no path enters, so listing it must make discovery fail.
  ASSERT_TRUE(parse_description(entry + "[[translate]]\nbank = 0\nslot = 4\nblocks = [\"$C000\", \"$C400\"]\n", "d",
                                &far, &error));
  EXPECT_FALSE(discover(far, img, &t, &error));
  EXPECT_NE(error.find("block $C400 of bank $00 (slot 4)"), std::string::npos) << error;

  description big;
  // Bank 9 is within 0-255, so parsing accepts it. Only discover, which has the image, can see
  // that 16 KiB holds just banks 0-3.
  ASSERT_TRUE(parse_description("[[translate]]\nbank = 9\nslot = 4\nblocks = [\"$C000\"]\n", "d", &big, &error));
  EXPECT_FALSE(discover(big, img, &t, &error));
  EXPECT_EQ(error, "the table translates bank $09, but the image has 4 banks of 4 KiB");
}

// A file that cannot be opened yields an empty string, the same as an empty file, so callers that
// need the file to exist must check for that.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command with its output discarded, replaces *err with what it wrote to stderr, and
// returns its exit status, or -1 if it could not be started or did not exit normally.
int run(const std::string& cmd, std::string* err) {
  // One file per process: ctest runs these cases side by side.
  const std::string e = testing::TempDir() + "/gen." + std::to_string(getpid()) + ".err";
  const int raw = std::system((cmd + " >/dev/null 2>" + e).c_str());
  *err = slurp(e);
  std::remove(e.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The directory macros must expand to string literals, since they are joined to the path by
// literal concatenation.
const std::string kGen = CYC_BINARY_DIR "/cyc_gen";
const std::string kTable = CYC_SOURCE_DIR "/game/gravenhall.toml";
const std::string kSeeds = CYC_BINARY_DIR "/cart/standin.seeds";

TEST(CycGenCommandLine, SameInputsGiveTheSameBytes) {
  const std::string a = testing::TempDir() + "/gen_a", b = testing::TempDir() + "/gen_b";
  std::string err;
  for (const std::string& dir : {a, b}) {
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(run(kGen + " --seeds " + kSeeds + " " + kTable + " " + CYC_STANDIN_NES + " " + dir, &err), 0) << err;
  }
  std::vector<std::string> files = {"game_cyc.cpp", "game_cyc_report.txt"};
  // One source file per 4 KiB bank of the 128 KiB program, b00 to b1F in upper-case hex.
  for (int bank = 0; bank < 32; ++bank) {
    char name[32];
    std::snprintf(name, sizeof name, "game_cyc_b%02X.cpp", bank);
    files.push_back(name);
  }
  for (const std::string& f : files) {
    const std::string x = slurp(a + "/" + f);
    // Without this check a file missing from both directories would compare equal as two empty
    // strings. Only bank 0's file may be empty.
    EXPECT_FALSE(x.empty() && f != "game_cyc_b00.cpp") << f;
    EXPECT_EQ(x, slurp(b + "/" + f)) << f;
  }
  const std::string report = slurp(a + "/game_cyc_report.txt");
  EXPECT_NE(report.find("view entries: 20\nchunks: 41\n"), std::string::npos) << report;
  // The descriptor names the image's CRC-32 after its 16-byte header: the mod catalog's target.
  const std::string image = slurp(CYC_STANDIN_NES);
  // The size is unsigned, so subtracting the header from a shorter file would wrap to a huge
  // length.
  ASSERT_GT(image.size(), 16u);
  char line[80];
  std::snprintf(line, sizeof line, "const uint32_t cyc_native_image_crc32 = 0x%08lXu;\n",
                crc32(0L, reinterpret_cast<const Bytef*>(image.data()) + 16, uInt(image.size() - 16)));
  EXPECT_NE(slurp(a + "/game_cyc.cpp").find(line), std::string::npos) << line;
}

// The digest the launcher accepts: the file after its 16-byte header, as sha256sum reads it.
std::string sha256sum_after_header(const std::string& path) {
  // tail counts from 1, so +17 starts at the byte after the 16-byte header. Using outside tools
  // keeps the expected digest independent of the translator's own hashing.
  FILE* p = popen(("tail -c +17 '" + path + "' | sha256sum").c_str(), "r");
  char line[128] = "";
  if (!p) return "";
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  // sha256sum prints 64 hex digits and then a file name; only the digits are kept. A failed pipe
  // gives an empty string, which the caller's length check catches.
  return got ? std::string(line).substr(0, 64) : "";
}

TEST(CycGenCommandLine, TheDescriptorNamesTheImageDigestAfterItsHeader) {
  for (const std::string& path : {std::string(CYC_STANDIN_NES), std::string(CYC_TESTROMS "/other/nestest.nes")}) {
    image img;
    std::string error;
    ASSERT_TRUE(read_image(path, &img, &error)) << error;
    const std::string want = sha256sum_after_header(path);
    ASSERT_EQ(want.size(), 64u) << path;
    EXPECT_EQ(img.sha256, want) << path;
  }
  const std::string dir = testing::TempDir() + "/gen_digest";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  std::string err;
  ASSERT_EQ(run(kGen + " --seeds " + kSeeds + " " + kTable + " " + CYC_STANDIN_NES + " " + dir, &err), 0) << err;
  const std::string line =
      "const char* const cyc_native_image_sha256 = \"" + sha256sum_after_header(CYC_STANDIN_NES) + "\";\n";
  EXPECT_NE(slurp(dir + "/game_cyc.cpp").find(line), std::string::npos) << line;
}

TEST(CycGenCommandLine, RefusesAnImageWithoutTheTablesLayout) {
  const std::string dir = testing::TempDir() + "/gen_refused";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  std::string err;
  // nestest has four 4 KiB banks; without seeds the stand-in's far-called blocks are unreachable.
  EXPECT_EQ(run(kGen + " " + kTable + " " + CYC_TESTROMS + "/other/nestest.nes " + dir, &err), 2);
  EXPECT_NE(err.find("the table translates bank $07, but the image has 4 banks of 4 KiB"), std::string::npos) << err;
  // This image has enough banks, so it gets past the bank check and fails on reachability instead.
  // The expected text stops before the block's name, leaving open which block is reported first.
  EXPECT_EQ(run(kGen + " " + kTable + " " + CYC_STANDIN_NES + " " + dir, &err), 2);
  EXPECT_NE(err.find("no code reachable from the vectors, seeds or hook sites in block "), std::string::npos) << err;
  EXPECT_NE(err.find("this image does not have the layout the table was made for"), std::string::npos) << err;
  EXPECT_EQ(run(kGen + " " + kTable + " /nonexistent.nes " + dir, &err), 2);
  EXPECT_EQ(err, "cyc_gen: /nonexistent.nes: cannot read the cartridge image\n");
}

}  // namespace

namespace {

// Entries of a miss log: (4 KiB bank, address).
std::vector<std::pair<uint32_t, uint16_t>> misses(const std::string& path) {
  // Keeps only lines with the 4k: prefix, a bank, an address and a count. Other forms that
  // read_seed_file accepts are passed over.
  std::vector<std::pair<uint32_t, uint16_t>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    unsigned bank, addr, count;
    if (std::sscanf(line.c_str(), "4k:%x:%x %u", &bank, &addr, &count) == 3) out.emplace_back(bank, uint16_t(addr));
  }
  return out;
}

bool in_table(const description& d, uint32_t bank, uint16_t address) {
  // The slot is the address's 4 KiB page above $8000, so $C123 gives 4. Below $8000 the unsigned
  // subtraction wraps to a value that matches no slot of 0-7, so RAM addresses are never in the
  // table.
  for (const translate_row& r : d.rows)
    if (r.bank == bank && ((address - 0x8000u) >> 12) == r.slot)
      for (uint16_t b : r.blocks)
        if (address >= b && address < b + 0x400u) return true;
  return false;
}

const std::string kGame = CYC_BINARY_DIR "/gravenhall";

// The game build runs the stand-in translated, and no instruction inside a translated block is
// left to the interpreter after the start-up checks.
TEST(GameBuild, RunsTheStandInTranslated) {
  const std::string log = testing::TempDir() + "/game.miss", out = testing::TempDir() + "/game.out";
  // A log left by an earlier run must not be mistaken for this one's.
  std::remove(log.c_str());
  ASSERT_EQ(
      std::system((kGame + " " + CYC_STANDIN_NES + " --frames 300 --miss-log " + log + " >" + out + " 2>&1").c_str()),
      0);
  const std::string text = slurp(out);
  long frames = 0;
  unsigned long long cycles = 0, native = 0;
  double share = 0;
  // The output file also holds stderr, so the summary is searched for and not assumed to come
  // first.
  const size_t at = text.find("mode=native ");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + at, "mode=native frames=%ld cycles=%llu native_cycles=%llu (%lf%%)", &frames,
                        &cycles, &native, &share),
            4)
      << text;
  EXPECT_EQ(frames, 300);
  EXPECT_GT(share, 95.0) << text;
  description d;
  std::string error;
  ASSERT_TRUE(read_description(kTable, &d, &error)) << error;
  // Misses outside the table's blocks are expected, since that code is not translated; only those
  // inside count as failures.
  for (const auto& [bank, address] : misses(log))
    EXPECT_FALSE(in_table(d, bank, address))
        << "interpreted inside a translated block: bank " << bank << " $" << std::hex << address;

  ASSERT_EQ(std::system((kGame + " " + CYC_STANDIN_NES + " --frames 30 --interp-only >" + out + " 2>&1").c_str()), 0);
  EXPECT_NE(slurp(out).find("mode=interp-only frames=30 cycles="), std::string::npos) << slurp(out);
  EXPECT_NE(slurp(out).find("native_cycles=0 (0.0%)"), std::string::npos) << slurp(out);
}

// A miss log of an interpreted run, fed back as seeds, makes every instruction start it names in a
// translated block a start of the translation (no layout seeds needed).
TEST(GameBuild, MissLogSeedsCloseTheGapsTheyName) {
  const std::string log = testing::TempDir() + "/interp.miss";
  std::remove(log.c_str());
  ASSERT_EQ(
      std::system((kGame + " " + CYC_STANDIN_NES + " --frames 200 --interp-only --miss-log " + log + " >/dev/null 2>&1")
                      .c_str()),
      0);
  description d;
  std::string error;
  ASSERT_TRUE(read_description(kTable, &d, &error)) << error;
  // The seeds are added to the description already holding the table's rows, and discover needs
  // both.
  ASSERT_TRUE(read_seed_file(log, &d, &error)) << error;
  image img;
  ASSERT_TRUE(read_image(CYC_STANDIN_NES, &img, &error)) << error;
  translation t;
  ASSERT_TRUE(discover(d, img, &t, &error)) << error;
  size_t named = 0;
  for (const auto& [bank, address] : misses(log)) {
    // No translation is made outside the listed blocks, so there is no start to look for.
    if (!in_table(d, bank, address)) continue;
    ++named;
    const uint32_t slot = (address - 0x8000u) >> 12;
    // The low 12 bits are the offset within the slot, so $C123 is looked up as 0x123 in slot 4. A
    // pair with no starts gives an empty set and fails here.
    EXPECT_TRUE(t.starts[std::make_pair(bank, slot)].count(address & 0xFFF))
        << "bank " << bank << " $" << std::hex << address;
  }
  // An empty or unreadable log would let the loop pass without checking anything, so a large
  // number of named starts is required.
  EXPECT_GT(named, 1000u);
}

}  // namespace
