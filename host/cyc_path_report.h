// The path report: which execution paths a run used, printed before the first frame and at exit.
#pragma once

#include <cstddef>
#include <cstdio>

#include "machine/cpu_native_wait.h"
#include "machine/hr_profile.h"

using cyc_path_report_provider = bool (*)(void* user, int final, char* line, size_t size);

bool cyc_path_report_register(const char* name, cyc_path_report_provider callback, void* user);
void cyc_path_report_fallback(const char* format, ...) __attribute__((format(printf, 1, 2)));
size_t cyc_path_report_text(char* buffer, size_t capacity, int final);
void cyc_path_report_print(FILE* stream, const char* tag);
