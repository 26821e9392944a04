/*
 * Weak empty definition that yields to a strong one at link time.
 */
#include "run/pending_machine.h"

__attribute__((weak)) void hw_native_begin_checked_rom() {}
