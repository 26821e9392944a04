/*
 * Keeps caller-made blobs in a fixed slot array that is searched linearly by tick. A tick occupies
 * at most one slot: storing it again swaps the blob in place, a new tick takes a free slot from
 * the cursor onwards, and a full ring gives up its smallest tick. The save and load calls pass
 * blobs between the callbacks and the slots. Nothing here locks, so threads sharing a ring must
 * serialise their calls.
 */
#include "util/snapshot_ring.h"

#include <stddef.h>
#include <stdlib.h>

#include <type_traits>

namespace {

constexpr uint32_t kDefaultCapacity = 40;
constexpr uint32_t kMaxCapacity = 512;

}  // namespace

struct zbe_snap_slot {
  uint32_t used;  // nonzero when the slot holds a blob
  uint32_t tick;
  void* blob;     // malloc'd by the caller, owned by the ring
  uint64_t size;  // never 0 for a used slot
};

struct zbe_snap_ring {
  zbe_snap_slot* slots;
  uint32_t capacity;  // 1..512
  uint32_t count;     // slots in use
  uint32_t cursor;    // where the next search for a free slot starts
  uint32_t reserved;
};

static_assert(sizeof(zbe_snap_slot) == 24 && offsetof(zbe_snap_slot, blob) == 8 && offsetof(zbe_snap_slot, size) == 16);
// The 24 bytes include an 8-byte slots pointer, so a build with 4-byte pointers stops here.
static_assert(sizeof(zbe_snap_ring) == 24 && offsetof(zbe_snap_ring, capacity) == 8);
static_assert(std::is_standard_layout_v<zbe_snap_ring> && std::is_trivially_copyable_v<zbe_snap_slot>);

namespace {

// The used flag must be tested along with the tick, because a released slot has tick 0 and 0 is
// also a valid tick.
zbe_snap_slot* find(const zbe_snap_ring* r, uint32_t tick) {
  for (uint32_t i = 0; i < r->capacity; ++i)
    if (r->slots[i].used && r->slots[i].tick == tick) return &r->slots[i];
  return nullptr;
}

// Leaves the cursor alone, so drops can open holes anywhere in the array; the probe in store copes
// with that.
void release(zbe_snap_ring* r, zbe_snap_slot* s) {
  free(s->blob);
  s->used = 0;
  s->tick = 0;
  s->blob = nullptr;
  s->size = 0;
  if (r->count > 0) --r->count;
}

// Overwrites the old blob pointer without freeing it and does not touch count; both are the
// caller's job.
void fill(zbe_snap_slot* s, uint32_t tick, void* blob, uint64_t size) {
  s->used = 1;
  s->tick = tick;
  s->blob = blob;
  s->size = size;
}

}  // namespace

extern "C" {

zbe_snap_ring* zbe_snap_ring_create(uint32_t capacity) {
  if (capacity == 0) capacity = kDefaultCapacity;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  zbe_snap_ring* r = static_cast<zbe_snap_ring*>(calloc(1, sizeof(zbe_snap_ring)));
  if (!r) return nullptr;
  // Zeroed memory makes each slot start out unused.
  r->slots = static_cast<zbe_snap_slot*>(calloc(capacity, sizeof(zbe_snap_slot)));
  if (!r->slots) {
    free(r);
    return nullptr;
  }
  r->capacity = capacity;
  return r;
}

void zbe_snap_ring_destroy(zbe_snap_ring* r) {
  if (!r) return;
  zbe_snap_ring_clear(r);
  free(r->slots);
  free(r);
}

void zbe_snap_ring_clear(zbe_snap_ring* r) {
  if (!r) return;
  for (uint32_t i = 0; i < r->capacity; ++i)
    if (r->slots[i].used) release(r, &r->slots[i]);
  r->count = 0;
  r->cursor = 0;
}

uint32_t zbe_snap_ring_depth(const zbe_snap_ring* r) { return r ? r->capacity : 0; }
uint32_t zbe_snap_ring_count(const zbe_snap_ring* r) { return r ? r->count : 0; }
int zbe_snap_ring_has(const zbe_snap_ring* r, uint32_t tick) { return r && find(r, tick) ? 1 : 0; }

int zbe_snap_ring_store(zbe_snap_ring* r, uint32_t tick, void* blob, uint64_t size) {
  if (!r || !blob || size == 0) return 0;
  if (zbe_snap_slot* s = find(r, tick)) {
    // Storing the same pointer again, perhaps with a new size, must not free it, or the slot would
    // keep a dangling blob.
    if (s->blob != blob) free(s->blob);
    s->blob = blob;
    s->size = size;
    return 1;
  }
  if (r->count < r->capacity) {
    for (uint32_t n = 0; n < r->capacity; ++n) {
      // The probe wraps round: with capacity 4, cursor 3, slot 3 used and slot 0 free, it tries 3,
      // then 0, and leaves the cursor at 1.
      uint32_t i = (r->cursor + n) % r->capacity;
      if (!r->slots[i].used) {
        fill(&r->slots[i], tick, blob, size);
        ++r->count;
        r->cursor = (i + 1) % r->capacity;
        return 1;
      }
    }
  }
  // The incoming tick is not compared with those held: storing 5 into a full ring of 10, 20 and 30
  // evicts 10. Count stays as it is, since the slot remains in use.
  zbe_snap_slot* oldest = nullptr;
  for (uint32_t i = 0; i < r->capacity; ++i)
    if (r->slots[i].used && (!oldest || r->slots[i].tick < oldest->tick)) oldest = &r->slots[i];
  if (!oldest) return 0;  // cannot happen in a consistent ring; the blob stays the caller's
  free(oldest->blob);
  fill(oldest, tick, blob, size);
  r->cursor = uint32_t(oldest - r->slots + 1) % r->capacity;
  return 1;
}

// The pointer is valid only until that tick is replaced, evicted, dropped or cleared.
const void* zbe_snap_ring_peek(const zbe_snap_ring* r, uint32_t tick, uint64_t* size) {
  const zbe_snap_slot* s = r ? find(r, tick) : nullptr;
  if (size) *size = s ? s->size : 0;
  return s ? s->blob : nullptr;
}

int zbe_snap_ring_save(zbe_snap_ring* r, uint32_t tick, const zbe_snap_ring_callbacks* cb) {
  if (!r || !cb || !cb->save) return 0;
  void* blob = nullptr;
  uint64_t size = 0;
  // On a zero result the blob variable is ignored, so a failing callback has to release whatever
  // it allocated.
  if (!cb->save(cb->user, tick, &blob, &size)) return 0;
  if (!blob) return 0;
  // The blob was made for the ring and nobody else holds it: an unusable one is freed here.
  if (size == 0 || !zbe_snap_ring_store(r, tick, blob, size)) {
    free(blob);
    return 0;
  }
  return 1;
}

int zbe_snap_ring_load(const zbe_snap_ring* r, uint32_t tick, const zbe_snap_ring_callbacks* cb) {
  if (!r || !cb || !cb->load) return 0;
  const zbe_snap_slot* s = find(r, tick);
  if (!s) return 0;
  // The callback reads the ring's own memory, not a copy, so it must not remove this tick while
  // reading.
  return cb->load(cb->user, tick, s->blob, s->size);
}

int zbe_snap_ring_drop_tick(zbe_snap_ring* r, uint32_t tick) {
  if (!r) return 0;
  zbe_snap_slot* s = find(r, tick);
  if (!s) return 0;
  release(r, s);
  return 1;
}

// The given tick itself survives: with 10, 20 and 30 held, passing 20 frees only 30.
uint32_t zbe_snap_ring_drop_after(zbe_snap_ring* r, uint32_t tick) {
  if (!r) return 0;
  uint32_t dropped = 0;
  for (uint32_t i = 0; i < r->capacity; ++i) {
    if (r->slots[i].used && r->slots[i].tick > tick) {
      release(r, &r->slots[i]);
      ++dropped;
    }
  }
  return dropped;
}

// A result of 0 can mean an empty ring or a held tick 0; the count tells them apart.
uint32_t zbe_snap_ring_oldest_tick(const zbe_snap_ring* r) {
  if (!r) return 0;
  uint32_t best = 0;
  // Without this flag the initial 0 would win each comparison, as no unsigned tick is smaller. The
  // newest search needs none, because 0 is already the lowest possible tick.
  bool any = false;
  for (uint32_t i = 0; i < r->capacity; ++i)
    if (r->slots[i].used && (!any || r->slots[i].tick < best)) best = r->slots[i].tick, any = true;
  return best;
}

uint32_t zbe_snap_ring_newest_tick(const zbe_snap_ring* r) {
  if (!r) return 0;
  uint32_t best = 0;
  for (uint32_t i = 0; i < r->capacity; ++i)
    if (r->slots[i].used && r->slots[i].tick > best) best = r->slots[i].tick;
  return best;
}

}  // extern "C"
