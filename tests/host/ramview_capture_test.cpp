// The RAM-code capture log: what the stand-in's RAM routines leave in it, the merge across
// writes, the snapshot limit and the merge reader's refusals of out-of-range records.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"
#include "util/atomic_file_seam.h"

namespace {

// An unset or empty TMPDIR falls back to /tmp. The process id keeps test programs running side by
// side from sharing a log.
std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/cyc_capture_" + std::to_string(getpid()) + "_" + name;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// 32-bit FNV-1a: the byte is XORed in before the multiplication, which wraps modulo 2^32. Swapping
// the two steps would give the FNV-1 hash, which does not match the log.
uint32_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// Reads digits in pairs, so "A912" gives A9 and 12. A lone last digit is ignored, and stoul throws
// when a pair does not start with a hex digit.
std::vector<uint8_t> hex_bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// ASSERT macros need a void function, and a failure here returns from this helper, not from the
// test that called it.
void power_on_standin(const std::vector<uint8_t>& image) {
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
}

// The stand-in runs code copied to $0300 and $6000: the log holds its instructions, and each
// snapshot's hash is the FNV-1a of its data and holds the bytes of every instruction logged.
TEST(CaptureLog, StandInRamCodeIsLogged) {
  power_on_standin(read_test_image(CYC_STANDIN_NES));
  cyc_ramview_capture_start();
  for (int f = 0; f < 60; ++f) cyc_run_frame();
  const std::string path = temp_path("standin.log");
  // A write merges whatever log already stands at the path, so a leftover file would add its
  // counts to this run's.
  std::remove(path.c_str());
  const uint32_t variants = cyc_ramview_capture_write(path.c_str(), "prog");
  const auto lines = read_lines(path);
  std::remove(path.c_str());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "# Written by prog --capture-log (merged across runs); game.toml [game] cycle_capture_file.");
  const auto insns = starting(lines, "insn ");
  // The return value counts distinct pairs of address and bytes, which is one "insn" line each,
  // not the number of executions.
  EXPECT_EQ(variants, insns.size());
  EXPECT_FALSE(starting(insns, "insn 03").empty()) << "no instruction at $0300";
  EXPECT_FALSE(starting(insns, "insn 60").empty()) << "no instruction at $6000";

  std::map<uint16_t, std::vector<std::vector<uint8_t>>> snapshots;  // block -> data
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, 5, "code ") != 0) continue;
    ASSERT_LT(i + 1, lines.size());
    ASSERT_EQ(lines[i + 1].compare(0, 5, "data "), 0);
    // A "code" line holds the block address and hash in hex and the count in decimal, followed by
    // the list of instruction addresses, which is not read here. Its "data" line must come
    // directly after it.
    unsigned block = 0, hash = 0, count = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "code %x %x %u", &block, &hash, &count), 3);
    const auto data = hex_bytes(lines[i + 1].substr(5));
    // A snapshot is the 1 KiB block and two bytes more, so a three-byte instruction at the block's
    // last address is still held whole: offset 0x3FF + 3 = 1026.
    ASSERT_EQ(data.size(), 1026u);
    EXPECT_EQ(hash, fnv1a(data));
    EXPECT_GT(count, 0u);
    snapshots[uint16_t(block)].push_back(data);
  }
  EXPECT_TRUE(snapshots.count(0x0000)) << "no snapshot of $0000-$03FF";
  EXPECT_TRUE(snapshots.count(0x6000)) << "no snapshot of $6000-$63FF";
  for (const auto& l : insns) {
    unsigned address = 0, count = 0;
    char bytes[16] = {};
    ASSERT_EQ(std::sscanf(l.c_str(), "insn %x %15s %u", &address, bytes, &count), 3) << l;
    const auto want = hex_bytes(bytes);
    // Clearing the low ten bits gives the block: $0302 belongs to $0000 at offset 0x302.
    const uint16_t block = uint16_t(address & ~0x3FFu);
    bool found = false;
    // RAM code can change while it runs, so a block may have several snapshots and one match is
    // enough. A block without snapshots yields an empty list here, and the check below then fails.
    for (const auto& data : snapshots[block])
      found = found || std::equal(want.begin(), want.end(), data.begin() + (address - block));
    EXPECT_TRUE(found) << l << ": no snapshot of its block holds these bytes";
  }
}

// Writing twice to one path merges the file into the tables: counts double, no line repeats.
TEST(CaptureLog, SecondWriteDoublesCounts) {
  power_on_standin(read_test_image(CYC_STANDIN_NES));
  cyc_ramview_capture_start();
  hw.ram[0x300] = 0xA9;  // LDA #$12
  hw.ram[0x301] = 0x12;
  hw.ram[0x302] = 0xEA;
  // Each call records one execution of the instruction at that address, with the bytes that are in
  // RAM at that moment.
  for (int i = 0; i < 3; ++i) cyc_ramview_interp(0x0300);
  cyc_ramview_interp(0x0302);
  // The new operand makes a second variant of the instruction at $0300 and, as the block's
  // contents differ, a second snapshot too.
  hw.ram[0x301] = 0x13;
  cyc_ramview_interp(0x0300);
  const std::string path = temp_path("twice.log");
  std::remove(path.c_str());
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 3u);
  const auto first = read_lines(path);
  EXPECT_EQ(first[1].find("# Written by cyc_interp "), 0u);
  // The counts stay in the tables after a write, so this one adds the file's 3 to the 3 still held
  // and writes 6.
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 3u);
  const auto second = read_lines(path);
  std::remove(path.c_str());
  EXPECT_EQ(starting(first, "insn "),
            (std::vector<std::string>{"insn 0300 A912 3", "insn 0300 A913 1", "insn 0302 EA 1"}));
  EXPECT_EQ(starting(second, "insn "),
            (std::vector<std::string>{"insn 0300 A912 6", "insn 0300 A913 2", "insn 0302 EA 2"}));
  const auto codes = starting(second, "code ");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].substr(0, 9), "code 0000");
  // The first snapshot served three runs of $0300 and one of $0302, so 4 before the merge and 8
  // after. The second, with the changed operand, served one run and now shows 2.
  EXPECT_NE(codes[0].find(" 8 0300,0302"), std::string::npos) << codes[0];
  EXPECT_NE(codes[1].find(" 2 0300"), std::string::npos) << codes[1];
  EXPECT_EQ(second.size(), first.size());
}

// A block holds 256 distinct snapshots; the next is dropped, counted, and capture goes on.
// The merged log replaces the old one whole or not at all: a write that fails at any step of
// the replacement reports failure and leaves the accumulated log byte for byte as it was, and
// this run's counts as they were.
TEST(CaptureLog, FailedWriteKeepsTheOldLog) {
  power_on_standin(read_test_image(CYC_STANDIN_NES));
  cyc_ramview_capture_start();
  hw.ram[0x300] = 0xA9;  // LDA #$12
  hw.ram[0x301] = 0x12;
  cyc_ramview_interp(0x0300);
  const std::string path = temp_path("kept.log");
  std::remove(path.c_str());
  ASSERT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 1u);
  std::ifstream in(path, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_NE(before.find("insn 0300 A912 1\n"), std::string::npos) << before;
  struct fault {
    zeltra_atomic_step step;
    int error;
  };
  for (const fault f : {fault{ZELTRA_STEP_OPEN, EACCES}, fault{ZELTRA_STEP_WRITE, ENOSPC},
                        fault{ZELTRA_STEP_FSYNC, EIO}, fault{ZELTRA_STEP_RENAME, EIO}}) {
    // The hook is a plain function pointer, so the lambda can capture nothing. A static local can
    // be used without capture, which is how the current fault reaches it.
    static fault g_fault;
    g_fault = f;
    zeltra_atomic_file_set_fault_hook(
        [](void*, zeltra_atomic_step step, const char*) { return step == g_fault.step ? g_fault.error : 0; }, nullptr);
    // All ones marks failure, since 0 is a valid result for a log without instructions.
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 0xFFFFFFFFu) << "step " << f.step;
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    std::ifstream again(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before) << "step " << f.step;
  }
  // The failed writes merged nothing into the run's own counts: the next write adds the log once.
  ASSERT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 1u);
  // One count from the file and one from this run make 2. If a failed write had kept what it
  // merged, the number would be higher.
  EXPECT_EQ(starting(read_lines(path), "insn "), std::vector<std::string>{"insn 0300 A912 2"});
  std::remove(path.c_str());
}

TEST(CaptureLog, SnapshotPast256IsDropped) {
  power_on_standin(read_test_image(CYC_STANDIN_NES));
  cyc_ramview_capture_start();
  hw.ram[0x300] = 0xEA;
  for (int i = 0; i < 257; ++i) {
    // One byte has just 256 values, so the counter is spread over two: the last pass, i = 256,
    // stores 00 01 and differs from the first pass, which stores 00 00.
    hw.ram[0x200] = uint8_t(i);
    hw.ram[0x201] = uint8_t(i >> 8);
    cyc_ramview_interp(0x0300);
  }
  EXPECT_EQ(cyc_ramview_capture_dropped(), 1u);
  const std::string path = temp_path("full.log");
  std::remove(path.c_str());
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 1u);
  const auto lines = read_lines(path);
  std::remove(path.c_str());
  EXPECT_EQ(starting(lines, "code 0000").size(), 256u);
  // Only the snapshot is dropped; the instruction is still counted on all 257 passes.
  EXPECT_EQ(starting(lines, "insn "), std::vector<std::string>{"insn 0300 EA 257"});
  EXPECT_EQ(lines.back(), "# 1 captures dropped (too many snapshots of one chunk)");
}

// The reader takes the file a user names: records out of range are refused, good ones merge,
// counts saturate.
TEST(CaptureLog, MergeRefusesOutOfRangeRecords) {
  // Two digits make a byte, so 2052 digits are the 1026 bytes a snapshot needs and 2050 are one
  // byte short.
  const std::string data1026(2052, 'E');
  const std::string data1025(2050, 'E');
  struct row {
    const char* name;
    std::string text;
  };
  // The limits are tested right at their edge where there is one: 4294967296 is one past the
  // 32-bit maximum, $E000 is one past $DFFF, and $0400 is the first address after block
  // $0000-$03FF.
  const row bad[] = {
      {"address between RAM and $6000", "insn 0800 EA 1\n"},
      {"address past $DFFF", "insn E000 EA 1\n"},
      {"address past 16 bits", "insn 10300 EA 1\n"},
      {"four bytes", "insn 0300 EAEAEAEA 1\n"},
      {"odd digits", "insn 0300 EAE 1\n"},
      {"no bytes", "insn 0300  1\n"},
      {"count past 32 bits", "insn 0300 EA 4294967296\n"},
      {"not hex", "insn 03G0 EA 1\n"},
      {"block not at 1 KiB", "code 0100 00000000 1 0100\ndata " + data1026 + "\n"},
      {"block past the tables", "code E000 00000000 1 E000\ndata " + data1026 + "\n"},
      {"pc outside its block", "code 0000 00000000 1 0400\ndata " + data1026 + "\n"},
      {"short data", "code 0000 00000000 1 0000\ndata " + data1025 + "\n"},
      {"long data", "code 0000 00000000 1 0000\ndata " + data1026 + "EE\n"},
      {"volatile value past a byte", "volatile 0300 100 00000000 1\n"},
      {"volatile address", "volatile 1000 EA 00000000 1\n"},
  };
  const std::string path = temp_path("merge.log");
  for (const row& r : bad) {
    // Starting a capture empties the tables, so a record wrongly accepted from one row cannot show
    // up under the next row's name.
    cyc_ramview_capture_start();
    cyc_ramview_capture_merge(r.text.data(), r.text.size());
    std::remove(path.c_str());
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 0u) << r.name;
    // The three lines are the header that every log starts with; a fourth would be an accepted
    // record.
    const auto lines = read_lines(path);
    EXPECT_EQ(lines.size(), 3u) << r.name << ": " << (lines.size() > 3 ? lines[3] : "");
  }

  cyc_ramview_capture_start();
  const std::string good =
      "# comment\r\ninsn 6000 4C0060 4294967295\r\ninsn 6000 4C0060 7\n"
      "code 6000 12345678 5 6000,6003\ndata " +
      data1026 + "\nvolatile 6001 00 DEADBEEF 2\nvolatile 6001 00 DEADBEEF 3\n";
  // The text mixes CRLF and LF line ends, and both must parse. The instruction counts 4294967295 +
  // 7 stay at the maximum instead of wrapping to 6, and the two volatile records with the same
  // address, value and hash join as 2 + 3 = 5.
  cyc_ramview_capture_merge(good.data(), good.size());
  std::remove(path.c_str());
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 1u);
  const auto lines = read_lines(path);
  std::remove(path.c_str());
  EXPECT_EQ(starting(lines, "insn "), std::vector<std::string>{"insn 6000 4C0060 4294967295"});
  const auto code = starting(lines, "code ");
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].substr(0, 9), "code 6000");
  EXPECT_NE(code[0].find(" 5 6000,6003"), std::string::npos) << code[0];
  EXPECT_EQ(starting(lines, "volatile "), std::vector<std::string>{"volatile 6001 00 DEADBEEF 5"});
}

// This program compiles no views: every lookup fails and nothing is saved for them.
TEST(CaptureLog, NoViews) {
  EXPECT_EQ(cyc_ramview_find(0x0300), -1);
  EXPECT_EQ(cyc_ramview_validity_size(), 0u);
}

}  // namespace
