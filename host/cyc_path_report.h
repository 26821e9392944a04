// The path report: which execution paths a run used, printed before the first frame and at exit.
#pragma once

#include <cstddef>
#include <cstdio>

using cyc_path_report_provider = bool (*)(void* user, int final, char* line, size_t size);

bool cyc_path_report_register(const char* name, cyc_path_report_provider callback, void* user);
void cyc_path_report_fallback(const char* format, ...) __attribute__((format(printf, 1, 2)));
size_t cyc_path_report_text(char* buffer, size_t capacity, int final);
void cyc_path_report_print(FILE* stream, const char* tag);

// Clock use of the run profile: full-clock and DMA cycle totals and up to six reasons.
struct cyc_clock_reasons {
  unsigned long long full_clock;
  unsigned long long dma;
  int count;
  const char* name[6];
  unsigned long long cycles[6];
};
void hr_clock_reasons(cyc_clock_reasons* out);

// Idle-loop native waits, as the run profile counts them.
struct cyc_native_wait_info {
  unsigned char built;
  unsigned char active;
  unsigned char reserved[6];
  unsigned long long cycles, iterations, spans, candidates, entries;
};
static_assert(sizeof(cyc_native_wait_info) == 48);
void cyc_native_wait_stats(cyc_native_wait_info* out);
