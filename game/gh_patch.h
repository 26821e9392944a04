// The content patch "Prototype Restoration": an IPS file applied to the cartridge's 128 KiB of
// program and 128 KiB of character data, accepted only between two known images.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t gh_patch_payload_size = 262144;

// The CRC-32 register after the bytes, without the final inversion.
uint32_t gh_patch_crc(const uint8_t* data, size_t length);

// Applies the IPS file to the payload (gh_patch_payload_size bytes) in place; false, with the
// payload untouched, for a malformed file or a record outside what a patch may change.
bool gh_ips_apply(uint8_t* payload, const uint8_t* ips, size_t length);

enum class gh_restore {
  already_restored,  // the payload is the restored image: nothing to apply
  patched,           // the payload now holds the restored image
  unsafe,            // unknown cartridge, malformed patch or wrong result: payload untouched
};

// The build's two known images; false when the build names none.
bool gh_restoration_crcs(uint32_t* unpatched, uint32_t* restored);

// The gate of the content patch over a copy of the cart payload.
gh_restore gh_restoration_gate(uint8_t* payload, const uint8_t* ips, size_t ips_length, uint32_t unpatched_crc,
                               uint32_t restored_crc, bool crcs_known);

// The content patch at power-on over the live cartridge: null when it was applied or was not
// needed, else the message the program ends with.
const char* gh_restoration_power_on(uint32_t unpatched_crc, uint32_t restored_crc, bool crcs_known);
