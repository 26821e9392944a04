// A fixed number of slots holding caller-made snapshot blobs under 32-bit ticks, for rewind.
// When full, a new tick evicts the smallest tick held. The ring never looks inside a blob.
//
// Ownership: a blob handed to zbe_snap_ring_store belongs to the ring when the store returns
// 1 and is freed by the ring (on replacement, eviction, drop, clear or destroy). When the store
// returns 0 the blob is still the caller's. Blobs must come from malloc.
#ifndef ZBE_SNAPSHOT_RING_H
#define ZBE_SNAPSHOT_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zbe_snap_ring zbe_snap_ring;

typedef struct zbe_snap_ring_callbacks {
  void* user;
  // Produces a malloc blob of nonzero size for the tick; nonzero on success.
  int (*save)(void* user, uint32_t tick, void** blob, uint64_t* size);
  // Restores from the blob held under the tick; its result is load's result.
  int (*load)(void* user, uint32_t tick, const void* blob, uint64_t size);
} zbe_snap_ring_callbacks;

// 0 slots means the default of 40; more than 512 means 512. Null when memory runs out.
zbe_snap_ring* zbe_snap_ring_create(uint32_t capacity);
void zbe_snap_ring_destroy(zbe_snap_ring* ring);
void zbe_snap_ring_clear(zbe_snap_ring* ring);
uint32_t zbe_snap_ring_depth(const zbe_snap_ring* ring);
uint32_t zbe_snap_ring_count(const zbe_snap_ring* ring);
int zbe_snap_ring_has(const zbe_snap_ring* ring, uint32_t tick);
int zbe_snap_ring_store(zbe_snap_ring* ring, uint32_t tick, void* blob, uint64_t size);
// The blob under the tick, still owned by the ring; null and size 0 when absent.
const void* zbe_snap_ring_peek(const zbe_snap_ring* ring, uint32_t tick, uint64_t* size);
int zbe_snap_ring_save(zbe_snap_ring* ring, uint32_t tick, const zbe_snap_ring_callbacks* callbacks);
int zbe_snap_ring_load(const zbe_snap_ring* ring, uint32_t tick, const zbe_snap_ring_callbacks* callbacks);
int zbe_snap_ring_drop_tick(zbe_snap_ring* ring, uint32_t tick);
// Frees every blob whose tick is greater than the given one; returns how many.
uint32_t zbe_snap_ring_drop_after(zbe_snap_ring* ring, uint32_t tick);
// Smallest / greatest tick held, 0 when empty.
uint32_t zbe_snap_ring_oldest_tick(const zbe_snap_ring* ring);
uint32_t zbe_snap_ring_newest_tick(const zbe_snap_ring* ring);

#ifdef __cplusplus
}
#endif

#endif
