// Interpreted instructions per second, through the full bus and clock (units
// not built yet are the placeholders, so this measures the processor side).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "machine/cpu6502_interp.h"
#include "tests/machine/cpu_test_machine.h"

namespace {

// nestest from $C000: every official and most unofficial opcodes, 8,991 instructions.
void BM_InterpNestest(benchmark::State& state) {
  std::ifstream rom(std::string(CYC_TESTROMS) + "/other/nestest.nes", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(rom)), std::istreambuf_iterator<char>());
  if (file.size() < 16 + 0x4000) {
    state.SkipWithError("nestest.nes not found");
    return;
  }
  const std::vector<uint8_t> image(file.begin() + 16, file.begin() + 16 + 0x4000);
  constexpr int kSteps = 8991;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cpu_test::reset_machine(image);
    cpu_power_on();
    cpu_power_on_sequence();
    cpu.pc = 0xC000;
    state.ResumeTiming();
    for (int k = 0; k < kSteps; ++k) cpu_interp_step();
    steps += kSteps;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_InterpNestest)->Unit(benchmark::kMillisecond);

// A copy loop in RAM, the typical shape of interpreted RAM code.
void BM_InterpRamLoop(benchmark::State& state) {
  cpu_test::reset_machine();
  const uint8_t code[] = {
      0xA2, 0x00,        // $0200 LDX #0
      0xBD, 0x00, 0x03,  // $0202 LDA $0300,X
      0x18,              //       CLC
      0x69, 0x01,        //       ADC #1
      0x9D, 0x00, 0x04,  //       STA $0400,X
      0xE8,              //       INX
      0xD0, 0xF4,        //       BNE $0202
      0x4C, 0x00, 0x02,  //       JMP $0200
  };
  for (size_t k = 0; k < sizeof code; ++k) hw.ram[0x200 + k] = code[k];
  cpu.pc = 0x0200;
  cpu.s = 0xFD;
  cpu.i = 1;  // the sound unit's frame IRQ must not divert the loop
  int64_t steps = 0;
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) cpu_interp_step();
    steps += 1000;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_InterpRamLoop);

}  // namespace
