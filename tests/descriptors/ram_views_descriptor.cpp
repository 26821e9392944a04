// A test build of the generic host whose descriptor declares two RAM views (no view is compiled, so none
// is usable): the headless summary's RAM-view lines show.
#include "host/cyc_descriptor.h"

const char* const cyc_native_program_name = nullptr;
const char* const cyc_native_display_name = nullptr;
const uint8_t cyc_native_console = 0;
const uint32_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_cart_hash = 0;
const uint32_t cyc_native_image_crc32 = 0;
const uint32_t cyc_native_fds_bios_crc32 = 0;
const char* const cyc_native_fds_image_path = "";
const char* const cyc_native_image_sha256 = nullptr;
const uint32_t cyc_native_hook_site_count = 0;
const cyc_native_hook_site* const cyc_native_hook_sites = nullptr;
const uint32_t cyc_native_ram_view_count = 2;
const uint32_t cyc_native_observed_read_count = 0;
const cyc_native_tables* const cyc_native_game_tables = nullptr;
