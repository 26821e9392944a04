/*
 * Applies an IPS file to the cartridge payload and decides whether the result may replace it. One
 * walker parses the file both for the check and for the writing, so the two cannot disagree about
 * a record. The gate compares CRCs before and after and works on a scratch copy, so the caller's
 * payload changes in one final copy or not at all.
 */
#include "game/gh_patch.h"

#include <cstring>
#include <memory>
#include <new>

#include "util/zeltra_digest.h"

namespace {

// IPS offsets count from the start of the cartridge file, whose 16-byte header the payload leaves
// out: file offset 16 is payload byte 0.
constexpr size_t kHeader = 16;
constexpr size_t kEnd = kHeader + gh_patch_payload_size;

struct Record {
  size_t offset, size;
  const uint8_t* data;  // null for a run
  uint8_t fill;
};

// Walks the records; calls visit for each one outside the header. False for any malformed record.
template <class Visit>
bool walk(const uint8_t* ips, size_t n, Visit visit) {
  if (!ips || n < 8 || std::memcmp(ips, "PATCH", 5) != 0) return false;
  size_t p = 5;
  for (;;) {
    if (n - p < 3) return false;
    // The marker is tested ahead of the record fields and must be the file's last three bytes.
    // Read as an offset it would be 0x454F46, far beyond kEnd, so no valid record is mistaken for
    // it.
    if (std::memcmp(ips + p, "EOF", 3) == 0) return p + 3 == n;
    if (n - p < 5) return false;
    Record r{size_t(ips[p]) << 16 | size_t(ips[p + 1]) << 8 | ips[p + 2], size_t(ips[p + 3]) << 8 | ips[p + 4], nullptr,
             0};
    p += 5;
    if (r.size) {
      if (n - p < r.size) return false;
      r.data = ips + p;
      p += r.size;
    } else {
      if (n - p < 3) return false;
      r.size = size_t(ips[p]) << 8 | ips[p + 1];
      r.fill = ips[p + 2];
      p += 3;
    }
    if (r.offset < kHeader) {
      // Only the record that clears header bytes 7 to 15 may stand here; it changes nothing.
      if (r.offset != 7 || r.size != 9) return false;
      for (size_t i = 0; i < 9; ++i)
        if ((r.data ? r.data[i] : r.fill) != 0) return false;
      continue;
    }
    if (r.size == 0 || r.offset + r.size > kEnd) return false;
    visit(r);
  }
}

}  // namespace

bool gh_restoration_crcs(uint32_t* unpatched, uint32_t* restored) {
#if defined(GH_RESTORATION_UNPATCHED) && defined(GH_RESTORATION_RESTORED)
  *unpatched = GH_RESTORATION_UNPATCHED;
  *restored = GH_RESTORATION_RESTORED;
  return true;
#else
  *unpatched = *restored = 0;
  return false;
#endif
}

uint32_t gh_patch_crc(const uint8_t* data, size_t length) { return crc32_compute(data, length) ^ 0xFFFFFFFFu; }

bool gh_ips_apply(uint8_t* payload, const uint8_t* ips, size_t length) {
  // An empty visitor walks the whole file first, so a bad record near the end is found before the
  // first byte is written.
  if (!payload || !walk(ips, length, [](const Record&) {})) return false;
  walk(ips, length, [payload](const Record& r) {
    uint8_t* at = payload + (r.offset - kHeader);
    if (r.data)
      std::memcpy(at, r.data, r.size);
    else
      std::memset(at, r.fill, r.size);
  });
  return true;
}

gh_restore gh_restoration_gate(uint8_t* payload, const uint8_t* ips, size_t ips_length, uint32_t unpatched_crc,
                               uint32_t restored_crc, bool crcs_known) {
  if (!crcs_known || !payload) return gh_restore::unsafe;
  const uint32_t crc = gh_patch_crc(payload, gh_patch_payload_size);
  if (crc == restored_crc) return gh_restore::already_restored;
  if (crc != unpatched_crc) return gh_restore::unsafe;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[gh_patch_payload_size]);
  if (!work) return gh_restore::unsafe;
  std::memcpy(work.get(), payload, gh_patch_payload_size);
  if (!gh_ips_apply(work.get(), ips, ips_length)) return gh_restore::unsafe;
  // A well-formed file can still be the wrong patch; the result's CRC tells.
  if (gh_patch_crc(work.get(), gh_patch_payload_size) != restored_crc) return gh_restore::unsafe;
  std::memcpy(payload, work.get(), gh_patch_payload_size);
  return gh_restore::patched;
}
