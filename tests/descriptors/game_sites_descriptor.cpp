// A test build of the generic host with the game's plugins: its descriptor declares the game's hook
// sites (no code check) but no program, so any image runs on the interpreter without an identity
// check. The widescreen split test runs its fixture cartridge on it.
#include "host/cyc_descriptor.h"

namespace {

const cyc_native_hook_site kSites[] = {
    {"gravenhall.cheat.guardians", 0x8D22, 0, 0, 0},   {"gravenhall.assist.guardian-hit", 0x8D22, 0, 0, 0},
    {"gravenhall.widescreen.draw", 0xC699, 0, 0, 0},   {"gravenhall.widescreen.oam-build", 0xC728, 0, 0, 0},
    {"gravenhall.widescreen.dma", 0xC20D, 0, 0, 0},    {"gravenhall.widescreen.spawn", 0xDB4B, 0, 0, 0},
    {"gravenhall.widescreen.cull16", 0x82EF, 0, 0, 0}, {"gravenhall.widescreen.cull64", 0x8306, 0, 0, 0},
    {"gravenhall.cheat.invincible", 0x879A, 0, 0, 0},  {"gravenhall.cheat.enemies", 0x8502, 0, 0, 0},
    {"gravenhall.cheat.tobble", 0x804A, 0, 0, 0},
};

}  // namespace

const char* const cyc_native_program_name = nullptr;
const char* const cyc_native_display_name = nullptr;
const uint8_t cyc_native_console = 0;
const uint32_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_cart_hash = 0;
const uint32_t cyc_native_image_crc32 = 0;
const uint32_t cyc_native_fds_bios_crc32 = 0;
const char* const cyc_native_fds_image_path = "";
const char* const cyc_native_image_sha256 = nullptr;
const uint32_t cyc_native_hook_site_count = sizeof kSites / sizeof kSites[0];
const cyc_native_hook_site* const cyc_native_hook_sites = kSites;
const uint32_t cyc_native_ram_view_count = 0;
const uint32_t cyc_native_observed_read_count = 0;
const cyc_native_tables* const cyc_native_game_tables = nullptr;
