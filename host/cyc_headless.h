// The headless frame loop and its outputs.
#pragma once

#include "host/cyc_host.h"

int cyc_headless_run(cyc_host_settings& settings, const char* program);
