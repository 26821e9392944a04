// Without the game plugins there is no extension table.
#include "host/cyc_session.h"

__attribute__((weak)) const cyc_extras* cyc_host_extras() { return nullptr; }
