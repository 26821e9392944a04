// Driver for the AccuracyCoin test cartridge: walks its menu with synthetic input, then reads the
// results from CPU RAM and the test list from the program ROM.
#pragma once

#include <cstdint>
#include <cstdio>

struct acccoin_driver_state {
  uint32_t phase;
  uint32_t phase_frames;
  uint32_t stable_frames;
  uint8_t done;
  uint8_t timed_out;
  uint8_t no_answer;    // START never made the test run begin: not the test cartridge
  uint8_t start_tries;  // START presses without an answer so far
};
static_assert(sizeof(acccoin_driver_state) == 16);

// START presses (about 125 frames each) after which an image that has not begun its test run is
// taken for some other cartridge.
constexpr uint8_t kAcccoinStartTries = 30;

struct acccoin_spam_state {
  uint32_t phase;
  uint32_t phase_frames;
  int32_t page;
  int32_t row;
  uint32_t random;
  uint16_t result_addr;
  uint16_t next_result_addr;
  uint8_t last_value[2];
  uint8_t reserved0[2];
  int32_t results;
  int32_t passed;
  uint32_t total_frames;
  uint8_t directions;
  uint8_t reserved1[3];
};
static_assert(sizeof(acccoin_spam_state) == 44);

struct acccoin_results {
  uint32_t passed, failed, skipped, not_run, tests;
};

void acccoin_driver_init(acccoin_driver_state* s);
uint8_t acccoin_driver_tick(acccoin_driver_state* s, const uint8_t* ram);

void acccoin_spam_init(acccoin_spam_state* s, const uint8_t* prg, uint32_t prg_size, int page, int row, uint32_t seed,
                       bool directions);
uint8_t acccoin_spam_tick(acccoin_spam_state* s, const uint8_t* ram, FILE* stream);

void acccoin_report(acccoin_results* out, const uint8_t* prg, uint32_t prg_size, const uint8_t* ram, FILE* stream,
                    bool verbose);

// Whether the program ROM holds the test cartridge's test list at $8100: a pointer table that ends
// where its pages begin, every title and row name ended by $FF, every result address in CPU RAM,
// and at least one test. Another cartridge's bytes would only read as a garbled list.
bool acccoin_test_list_present(const uint8_t* prg, uint32_t prg_size);

// The result address of a row of the test list, or 0 when the page has fewer rows.
uint16_t entry_result(const uint8_t* prg, uint32_t prg_size, int page, int row);
