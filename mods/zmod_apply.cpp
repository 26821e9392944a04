// Plan application: byte patches and hook claims put into a host engine in one transaction, with
// the expected bytes checked first and every written byte put back on failure.
#include <cstring>
#include <set>

#include "mods/zmod_runtime.h"
#include "util/zeltra_digest.h"

using namespace ZeltraMod;

namespace {

// Applies to patches and hooks separately. It also bounds the pairwise overlap check, which at
// 4096 patches makes at most 4096 * 4095 / 2 = 8,386,560 comparisons.
constexpr uint64_t kMaxClaims = 4096;

// An owned copy of one request, so the bytes that were checked and hashed are the ones written
// even if the engine changes the caller's arrays.
struct Patch {
  std::string region;
  uint64_t offset = 0;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> replacement;
  std::vector<uint8_t> saved;
};

// Works in two halves: everything up to the digest only checks and copies, so a refusal there has
// not touched the engine. From begin onward each exit has to go through end.
int apply(Runtime& rt, const zmod_patch* patches, uint64_t patch_count, const char* const* hooks, uint64_t hook_count,
          const zmod_engine* engine, uint8_t* digest_out) {
  auto refuse = [&](const char* message) {
    rt.last_error = message;
    return 0;
  };
  if (!rt.plan_bound || !engine || !engine->game_id || !engine->rom_sha256 || rt.game_id != engine->game_id ||
      rt.rom_sha256 != engine->rom_sha256 || !engine->begin || !engine->read || !engine->write || !engine->end ||
      (patch_count != 0 && !patches) || (hook_count != 0 && (!hooks || !engine->claim_hook)) ||
      patch_count > kMaxClaims || hook_count > kMaxClaims)
    return refuse("Invalid or uncommitted activation plan");

  // The digest is streamed: the same bytes as one length-prefixed string, without a second copy
  // of every patch.
  zmod_sha256_ctx sha;
  zmod_sha256_init(&sha);
  // Each field is preceded by its size as 8 little-endian bytes; 300 becomes 2C 01 and six zero
  // bytes. Without the prefix, neighbouring fields could trade bytes and still give the same
  // digest.
  auto field = [&](const void* bytes, uint64_t size) {
    uint8_t prefix[8];
    for (int i = 0; i < 8; ++i) prefix[i] = static_cast<uint8_t>(size >> (8 * i));
    zmod_sha256_update(&sha, prefix, 8);
    zmod_sha256_update(&sha, bytes, static_cast<std::size_t>(size));
  };
  auto text = [&](const std::string& t) { field(t.data(), t.size()); };
  // Goes in without a prefix because its length is fixed at 32 bytes.
  zmod_sha256_update(&sha, rt.identity.data(), rt.identity.size());
  text(rt.game_id);
  text(rt.rom_sha256);
  std::vector<Patch> accepted;
  accepted.reserve(static_cast<std::size_t>(patch_count));
  uint64_t total = 0;
  for (uint64_t i = 0; i < patch_count; ++i) {
    const zmod_patch& in = patches[i];
    // Compares against the room left instead of adding to total, which could wrap. The last test
    // refuses an offset near the 64-bit limit whose end would wrap to a small number.
    if (!in.region || !valid_id(in.region) || in.length == 0 || !in.expected || !in.replacement ||
        in.length > kContentLimit - total || in.offset + in.length < in.offset)
      return refuse("Invalid patch extent");
    // Extents are half open: with [10, 14) accepted, [14, 16) in the same region passes and [13,
    // 16) is refused. Overlap would make the result depend on patch order.
    for (const Patch& p : accepted)
      if (p.region == in.region && p.offset < in.offset + in.length && in.offset < p.offset + p.expected.size())
        return refuse("Overlapping patch claims");
    Patch p;
    p.region = in.region;
    p.offset = in.offset;
    p.expected.assign(in.expected, in.expected + in.length);
    p.replacement.assign(in.replacement, in.replacement + in.length);
    p.saved.assign(static_cast<std::size_t>(in.length), 0);
    total += in.length;
    text(p.region);
    text(std::to_string(p.offset));
    field(p.expected.data(), in.length);
    field(p.replacement.data(), in.length);
    accepted.push_back(std::move(p));
  }
  std::set<std::string> seen;
  for (uint64_t i = 0; i < hook_count; ++i) {
    if (!hooks[i] || !valid_id(hooks[i]) || !seen.insert(hooks[i]).second)
      return refuse("Invalid or duplicate hook claim");
    text(hooks[i]);
  }
  uint8_t digest[32];
  zmod_sha256_final(&sha, digest);

  void* user = engine->user;
  if (!engine->begin(user)) return refuse("Engine transaction unavailable");
  // All extents are read and compared before the first write, so a mismatch in the last patch
  // still leaves every byte as it was.
  for (Patch& p : accepted) {
    if (!engine->read(user, p.region.c_str(), p.offset, p.saved.data(), p.saved.size()) || p.saved != p.expected) {
      engine->end(user, 0);
      return refuse("Expected-byte guard failed");
    }
  }
  auto roll_back = [&](std::size_t count) {
    bool restored = true;
    // Undoes the writes from last to first and carries on after a failed one, so that as many
    // bytes as possible are put back. A count of 2 visits index 1, then 0.
    for (std::size_t i = count; i-- > 0;) {
      const Patch& p = accepted[i];
      if (!engine->write(user, p.region.c_str(), p.offset, p.saved.data(), p.saved.size())) restored = false;
    }
    engine->end(user, 0);
    return refuse(restored ? "Activation rolled back" : "Byte restoration failed; stop guest execution");
  };
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const Patch& p = accepted[i];
    if (!engine->write(user, p.region.c_str(), p.offset, p.replacement.data(), p.replacement.size()))
      return roll_back(i + 1);
  }
  for (uint64_t i = 0; i < hook_count; ++i)
    if (!engine->claim_hook(user, hooks[i])) return roll_back(accepted.size());
  engine->end(user, 1);
  // Reached only after the commit, so a refused call leaves the caller's buffer unchanged.
  if (digest_out) std::memcpy(digest_out, digest, 32);
  rt.last_error.clear();
  return 1;
}

}  // namespace

extern "C" int zmod_apply(zmod_context context, const zmod_patch* patches, uint64_t patch_count,
                          const char* const* hooks, uint64_t hook_count, const zmod_engine* engine,
                          uint8_t digest[32]) {
  return on_handle(context, 0,
                   [&](Runtime& rt) { return apply(rt, patches, patch_count, hooks, hook_count, engine, digest); });
}
