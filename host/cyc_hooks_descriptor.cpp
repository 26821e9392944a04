// The hook sites come from the game descriptor linked into the program.
#include "host/cyc_descriptor.h"
#include "run/cyc_hooks.h"

bool cyc_hooks_validate() { return cyc_hooks_validate_sites(cyc_native_hook_sites, cyc_native_hook_site_count); }
