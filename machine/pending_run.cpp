/*
 * Defines a weak, zero-initialised frame counter that a strong definition overrides.
 */
#include "machine/pending_run.h"

__attribute__((weak)) uint32_t cyc_ring_frame;
