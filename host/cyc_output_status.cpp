/*
 * Holds one process-wide atomic flag that is raised and never lowered.
 */
#include "host/cyc_output_status.h"

#include <atomic>

namespace {
std::atomic<bool> s_failed{false};
}

void cyc_host_output_failed() { s_failed = true; }
bool cyc_host_output_failures() { return s_failed; }
