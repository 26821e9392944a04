// The content patch at power-on: the live cartridge's payload, checked against the two known
// images, patched in a copy and handed back only when every check passed.
#include <cstdio>
#include <memory>
#include <new>

#include "game/gh_patch.h"
#include "host/cyc_mod.h"
#include "host/cyc_session_links.h"

namespace {

constexpr const char* kPackage = "gravenhall.content.prototype-restoration";
constexpr const char* kSafety = "Prototype Restoration failed its cartridge/code safety check.";

// Owns the buffer the runtime hands out, so each return after the read gives it back to the
// runtime.
struct Blob {
  uint8_t* data = nullptr;
  ~Blob() {
    if (data) nes_mod_runtime_free_blob_c(data);
  }
};

}  // namespace

const char* gh_restoration_power_on(uint32_t unpatched_crc, uint32_t restored_crc, bool crcs_known) {
  // A null buffer of length 0 asks for the payload's size alone; the copy below checks the size
  // again.
  if (cyc_mod_copy_cart_payload(nullptr, 0) != gh_patch_payload_size)
    return "Prototype Restoration requires the original USA cartridge.";
  std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[gh_patch_payload_size]);
  if (!payload) return "Not enough memory for Prototype Restoration.";
  if (cyc_mod_copy_cart_payload(payload.get(), gh_patch_payload_size) != gh_patch_payload_size)
    return "Prototype Restoration requires the original USA cartridge.";
  // A cartridge that already holds the restored image needs no package file, so this returns
  // before the file is looked for.
  if (crcs_known && gh_patch_crc(payload.get(), gh_patch_payload_size) == restored_crc) return nullptr;

  Blob ips;
  uint32_t size = 0;
  if (!nes_mod_read_package_file(kPackage, "restoration.ips", &ips.data, &size) || !ips.data) {
    const char* why = nes_mod_runtime_last_error_c();
    std::fprintf(stderr, "[Gravenhall mods] %s\n", why && *why ? why : "restoration.ips is not installed");
    return "Prototype Restoration's patch file is missing from its package.";
  }
  // The already_restored answer was dealt with above when the CRCs are known, and the gate answers
  // unsafe when they are not, so patched is the one good result here.
  if (gh_restoration_gate(payload.get(), ips.data, size, unpatched_crc, restored_crc, crcs_known) !=
      gh_restore::patched)
    return kSafety;
  if (!cyc_mod_apply_cart_data_payload(payload.get(), gh_patch_payload_size)) return kSafety;
  return nullptr;
}
