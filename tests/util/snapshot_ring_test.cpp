/*
 * Drives the zbe_snap_ring functions through fresh rings and checks which ticks stay held, which
 * blob sits under a tick and who frees it. A stored blob belongs to the ring from then on, while a
 * refused one stays with the caller, and the store helper follows that split. Blobs carry their
 * tick and a generation in their first eight bytes, so the held helper can tell a replaced blob
 * from its successor. The tests that store blobs destroy the ring first and then ask the leak
 * checker, because a blob the ring lost track of shows up only as leaked memory. The last test
 * replays thousands of mixed operations against a std::map that follows the same rules.
 */
#include "util/snapshot_ring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only in builds with AddressSanitizer, whose runtime provides the leak check function;
// elsewhere expect_no_leaks compiles to an empty body.
#define RING_LEAK_CHECK 1
#endif

namespace {

// A malloc blob whose contents name its tick and a generation, so a peek shows which one it is.
void* make_blob(uint32_t tick, uint32_t generation, uint64_t* size) {
  *size = 16 + (tick % 7);
  // The length varies from 16 to 22 bytes with the tick, so a size kept under the wrong tick is
  // likely to show: tick 5 gives 21 bytes, tick 7 gives 16.
  auto* p = static_cast<unsigned char*>(std::malloc(*size));
  std::memset(p, 0xEE, *size);
  std::memcpy(p, &tick, 4);
  std::memcpy(p + 4, &generation, 4);
  return p;
}

// Stores a fresh blob; when the ring refuses, the blob is still ours and is freed here.
int store(zbe_snap_ring* ring, uint32_t tick, uint32_t generation = 0) {
  uint64_t size;
  void* blob = make_blob(tick, generation, &size);
  int r = zbe_snap_ring_store(ring, tick, blob, size);
  if (!r) std::free(blob);
  return r;
}

// Generation of the blob held under the tick, or -1.
long long held(const zbe_snap_ring* ring, uint32_t tick) {
  // Starts at a value no blob has, so the check for 0 on an absent tick proves that peek wrote the
  // size and did not merely leave it alone.
  uint64_t size = 99;
  const void* p = zbe_snap_ring_peek(ring, tick, &size);
  if (!p) {
    EXPECT_EQ(size, 0u);
    return -1;
  }
  uint32_t t, g;
  std::memcpy(&t, p, 4);
  // The return type is wider than the generation, so -1 for an absent tick cannot be mistaken for
  // a stored uint32_t value.
  std::memcpy(&g, static_cast<const char*>(p) + 4, 4);
  EXPECT_EQ(t, tick);
  EXPECT_EQ(size, 16u + tick % 7);
  return g;
}

// Call it after the ring is destroyed. The recoverable form of the check reports leaks and lets
// the process go on, so several tests in one run can use it. Without AddressSanitizer it checks
// nothing, and a lost blob passes unnoticed.
void expect_no_leaks() {
#ifdef RING_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blobs leaked";
#endif
}

TEST(SnapshotRing, CapacityRules) {
  // A request of 0 means the default of 40, and anything above 512 is cut to 512. The pairs 512
  // and 513 sit on both sides of that limit, and 0xFFFFFFFF would expose a size calculation that
  // wraps.
  const struct {
    uint32_t asked, depth;
  } cases[] = {{0, 40}, {1, 1}, {40, 40}, {512, 512}, {513, 512}, {0xFFFFFFFFu, 512}};
  for (const auto& c : cases) {
    zbe_snap_ring* ring = zbe_snap_ring_create(c.asked);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(zbe_snap_ring_depth(ring), c.depth) << c.asked;
    EXPECT_EQ(zbe_snap_ring_count(ring), 0u);
    // Filling it to the depth evicts nothing; one more evicts exactly one.
    for (uint32_t t = 1; t <= c.depth; ++t) ASSERT_EQ(store(ring, t), 1);
    EXPECT_EQ(zbe_snap_ring_count(ring), c.depth);
    EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 1u);
    // With a depth of 1 this stores tick 2 and pushes out tick 1; with 512 it stores 513 and again
    // only tick 1 goes.
    ASSERT_EQ(store(ring, c.depth + 1), 1);
    EXPECT_EQ(zbe_snap_ring_count(ring), c.depth);
    EXPECT_FALSE(zbe_snap_ring_has(ring, 1));
    zbe_snap_ring_destroy(ring);
  }
  expect_no_leaks();
}

TEST(SnapshotRing, EvictsTheOldestTickWhenFull) {
  zbe_snap_ring* ring = zbe_snap_ring_create(0);
  for (uint32_t t = 1; t <= 40; ++t) ASSERT_EQ(store(ring, t), 1);
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 1u);
  ASSERT_EQ(store(ring, 41), 1);
  EXPECT_EQ(zbe_snap_ring_count(ring), 40u);
  EXPECT_FALSE(zbe_snap_ring_has(ring, 1));
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 2u);
  EXPECT_EQ(zbe_snap_ring_newest_tick(ring), 41u);
  // Eviction goes by tick value, not by the order of storing.
  ASSERT_EQ(store(ring, 0), 1);
  // The victim is picked among the ticks already held, before the new one joins. The ring held 2
  // to 41, so storing 0 removes 2, although 0 itself is smaller.
  EXPECT_FALSE(zbe_snap_ring_has(ring, 2));
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 0u);
  ASSERT_EQ(store(ring, 100), 1);
  EXPECT_FALSE(zbe_snap_ring_has(ring, 0));
  EXPECT_TRUE(zbe_snap_ring_has(ring, 3));
  // Ticks compare unsigned: 0xFFFFFFFF is the newest, never the oldest.
  ASSERT_EQ(store(ring, 0xFFFFFFFFu), 1);
  EXPECT_EQ(zbe_snap_ring_newest_tick(ring), 0xFFFFFFFFu);
  // Tick 3 made room for 0xFFFFFFFF. A signed comparison would have read the new tick as -1 and
  // reported it as the oldest.
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 4u);
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

TEST(SnapshotRing, SameTickReplacesItsBlob) {
  zbe_snap_ring* ring = zbe_snap_ring_create(4);
  ASSERT_EQ(store(ring, 7, 1), 1);
  ASSERT_EQ(store(ring, 8, 1), 1);
  ASSERT_EQ(store(ring, 7, 2), 1);
  // The ring has four slots, so a second entry for tick 7 would fit without evicting anything; the
  // count of 2 is what shows that the old entry was replaced.
  EXPECT_EQ(zbe_snap_ring_count(ring), 2u);
  EXPECT_EQ(held(ring, 7), 2);
  EXPECT_EQ(held(ring, 8), 1);
  // Handing back the very blob the ring holds must not free it under itself.
  uint64_t size;
  // Peek returns a const view of memory the ring owns, while store takes a plain pointer, hence
  // the cast. The caller gains no ownership by this and must not free the blob.
  void* same = const_cast<void*>(zbe_snap_ring_peek(ring, 8, &size));
  ASSERT_EQ(zbe_snap_ring_store(ring, 8, same, size), 1);
  EXPECT_EQ(held(ring, 8), 1);
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

TEST(SnapshotRing, DroppedSlotIsReusedInsteadOfEvicting) {
  zbe_snap_ring* ring = zbe_snap_ring_create(40);
  // Holds 10, 20 and so on up to 400. Dropping 100 leaves a hole in the middle, and the later
  // store of 1000 must fill it while 10, the next eviction victim, stays.
  for (uint32_t t = 1; t <= 40; ++t) ASSERT_EQ(store(ring, t * 10), 1);
  EXPECT_EQ(zbe_snap_ring_drop_tick(ring, 100), 1);
  EXPECT_EQ(zbe_snap_ring_drop_tick(ring, 100), 0);
  EXPECT_EQ(zbe_snap_ring_count(ring), 39u);
  ASSERT_EQ(store(ring, 1000), 1);
  EXPECT_EQ(zbe_snap_ring_count(ring), 40u);
  EXPECT_TRUE(zbe_snap_ring_has(ring, 10)) << "evicted although a slot was free";
  EXPECT_TRUE(zbe_snap_ring_has(ring, 1000));
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

TEST(SnapshotRing, DropAfterAndTickBounds) {
  zbe_snap_ring* ring = zbe_snap_ring_create(8);
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 0u);
  EXPECT_EQ(zbe_snap_ring_newest_tick(ring), 0u);
  for (uint32_t t : {10u, 20u, 30u, 40u}) ASSERT_EQ(store(ring, t), 1);
  // The bound itself is kept: only ticks strictly above 20 go, here 30 and 40. For the same reason
  // a later call with 0 removes 10 and 20 but would spare a tick 0.
  EXPECT_EQ(zbe_snap_ring_drop_after(ring, 20), 2u);
  EXPECT_EQ(zbe_snap_ring_count(ring), 2u);
  EXPECT_TRUE(zbe_snap_ring_has(ring, 10));
  EXPECT_TRUE(zbe_snap_ring_has(ring, 20));
  EXPECT_FALSE(zbe_snap_ring_has(ring, 30));
  EXPECT_EQ(zbe_snap_ring_newest_tick(ring), 20u);
  EXPECT_EQ(zbe_snap_ring_drop_after(ring, 20), 0u);
  EXPECT_EQ(zbe_snap_ring_drop_after(ring, 0), 2u);
  EXPECT_EQ(zbe_snap_ring_count(ring), 0u);
  // A ring holding only tick 0 answers like an empty one.
  ASSERT_EQ(store(ring, 0), 1);
  EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), 0u);
  EXPECT_EQ(zbe_snap_ring_newest_tick(ring), 0u);
  // Oldest and newest both return 0 for an empty ring and for one holding just tick 0, so only the
  // count or has can tell the two apart.
  EXPECT_EQ(zbe_snap_ring_count(ring), 1u);
  zbe_snap_ring_clear(ring);
  EXPECT_EQ(zbe_snap_ring_count(ring), 0u);
  EXPECT_EQ(zbe_snap_ring_depth(ring), 8u);
  EXPECT_FALSE(zbe_snap_ring_has(ring, 0));
  // Eight stores fit again after the clear, so the slots were emptied and the depth was kept.
  for (uint32_t t = 0; t < 8; ++t) ASSERT_EQ(store(ring, t), 1);
  EXPECT_EQ(zbe_snap_ring_count(ring), 8u);
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

// A refused store leaves the blob with the caller: the caller frees it afterwards, which
// would be a double free under ASan had the ring freed it.
TEST(SnapshotRing, RefusedStoreLeavesTheBlobWithTheCaller) {
  zbe_snap_ring* ring = zbe_snap_ring_create(2);
  void* blob = std::malloc(8);
  std::memset(blob, 1, 8);
  EXPECT_EQ(zbe_snap_ring_store(ring, 5, blob, 0), 0);
  EXPECT_EQ(zbe_snap_ring_store(nullptr, 5, blob, 8), 0);
  EXPECT_EQ(zbe_snap_ring_store(ring, 5, nullptr, 8), 0);
  EXPECT_EQ(zbe_snap_ring_count(ring), 0u);
  EXPECT_EQ(static_cast<unsigned char*>(blob)[7], 1);
  std::free(blob);
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

TEST(SnapshotRing, NullRingDoesNothing) {
  // Preset to a nonzero value so that the later check shows peek clearing the size even when there
  // is no ring.
  uint64_t size = 5;
  zbe_snap_ring_destroy(nullptr);
  zbe_snap_ring_clear(nullptr);
  EXPECT_EQ(zbe_snap_ring_depth(nullptr), 0u);
  EXPECT_EQ(zbe_snap_ring_count(nullptr), 0u);
  EXPECT_EQ(zbe_snap_ring_has(nullptr, 0), 0);
  EXPECT_EQ(zbe_snap_ring_peek(nullptr, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(zbe_snap_ring_drop_tick(nullptr, 0), 0);
  EXPECT_EQ(zbe_snap_ring_drop_after(nullptr, 0), 0u);
  EXPECT_EQ(zbe_snap_ring_oldest_tick(nullptr), 0u);
  EXPECT_EQ(zbe_snap_ring_newest_tick(nullptr), 0u);
  zbe_snap_ring_callbacks cb = {};
  EXPECT_EQ(zbe_snap_ring_save(nullptr, 0, &cb), 0);
  EXPECT_EQ(zbe_snap_ring_load(nullptr, 0, &cb), 0);
  zbe_snap_ring* ring = zbe_snap_ring_create(1);
  EXPECT_EQ(zbe_snap_ring_peek(ring, 3, nullptr), nullptr);
  zbe_snap_ring_destroy(ring);
}

// Stands in for the emulated machine behind the callbacks. The first four fields steer what the
// callbacks return, and the loaded fields record what the ring passed to load.
struct Machine {
  int save_result = 1;
  uint64_t save_size = 12;
  bool give_blob = true;
  int load_result = 77;
  uint32_t loaded_tick = 0;
  uint64_t loaded_size = 0;
  uint32_t loaded_generation = 0;

  static int save(void* user, uint32_t tick, void** blob, uint64_t* size) {
    auto* m = static_cast<Machine*>(user);
    if (m->give_blob) {
      // The true length is dropped and save_size is reported instead. For tick 5 the blob has 21
      // bytes but the ring is told 12, which keeps the reported size under the test's control,
      // including 0.
      uint64_t ignored;
      *blob = make_blob(tick, 9, &ignored);
    }
    *size = m->save_size;
    return m->save_result;
  }
  static int load(void* user, uint32_t tick, const void* blob, uint64_t size) {
    auto* m = static_cast<Machine*>(user);
    m->loaded_tick = tick;
    m->loaded_size = size;
    // Reads bytes 4 to 7, so the blob must be at least eight bytes long; the ones from make_blob
    // are.
    std::memcpy(&m->loaded_generation, static_cast<const char*>(blob) + 4, 4);
    return m->load_result;
  }
};

TEST(SnapshotRing, SaveAndLoadThroughCallbacks) {
  zbe_snap_ring* ring = zbe_snap_ring_create(3);
  Machine m;
  zbe_snap_ring_callbacks cb = {&m, &Machine::save, &Machine::load};
  EXPECT_EQ(zbe_snap_ring_save(ring, 5, &cb), 1);
  EXPECT_EQ(zbe_snap_ring_count(ring), 1u);
  // The load callback's own result comes back unchanged, 77 here and 0 below, and is not reduced
  // to 1 or 0.
  EXPECT_EQ(zbe_snap_ring_load(ring, 5, &cb), 77);
  EXPECT_EQ(m.loaded_tick, 5u);
  EXPECT_EQ(m.loaded_size, 12u);
  EXPECT_EQ(m.loaded_generation, 9u);
  m.load_result = 0;
  EXPECT_EQ(zbe_snap_ring_load(ring, 5, &cb), 0);
  // Cleared so that a load call for tick 6 would leave a 6 behind.
  m.loaded_tick = 0;
  EXPECT_EQ(zbe_snap_ring_load(ring, 6, &cb), 0) << "absent tick";
  EXPECT_EQ(m.loaded_tick, 0u) << "load called for an absent tick";

  // Refusals: a failed save, no blob, a size of 0 (the blob made for the ring is freed), no callbacks.
  m.save_result = 0;
  m.give_blob = false;
  EXPECT_EQ(zbe_snap_ring_save(ring, 6, &cb), 0);
  m.save_result = 1;
  EXPECT_EQ(zbe_snap_ring_save(ring, 6, &cb), 0);
  m.give_blob = true;
  // Here the callback does hand over a blob. The test keeps no pointer to it, so if the ring did
  // not free it on refusal, the leak check at the end would report it.
  m.save_size = 0;
  EXPECT_EQ(zbe_snap_ring_save(ring, 6, &cb), 0);
  EXPECT_EQ(zbe_snap_ring_save(ring, 6, nullptr), 0);
  zbe_snap_ring_callbacks no_save = {&m, nullptr, &Machine::load};
  zbe_snap_ring_callbacks no_load = {&m, &Machine::save, nullptr};
  EXPECT_EQ(zbe_snap_ring_save(ring, 6, &no_save), 0);
  EXPECT_EQ(zbe_snap_ring_load(ring, 5, &no_load), 0);
  EXPECT_EQ(zbe_snap_ring_load(ring, 5, nullptr), 0);
  // Still the entry for tick 5 from the first save; none of the refusals added or removed
  // anything.
  EXPECT_EQ(zbe_snap_ring_count(ring), 1u);
  zbe_snap_ring_destroy(ring);
  expect_no_leaks();
}

// Random operations against a plain map with the same rules: a new tick in a full ring
// evicts the smallest tick held.
TEST(SnapshotRing, AgreesWithAReferenceModel) {
  for (uint32_t capacity : {1u, 3u, 40u}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    zbe_snap_ring* ring = zbe_snap_ring_create(capacity);
    std::map<uint32_t, uint32_t> model;  // tick -> generation
    // A fixed seed per capacity makes a failure repeatable at the same step.
    unsigned long long x = 0x1234567 + capacity;
    for (uint32_t step = 1; step <= 4000; ++step) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // Uses the upper bits because the low bits of a generator modulo a power of two repeat after
      // short cycles.
      uint32_t r = uint32_t(x >> 33);
      // About three times as many ticks as slots, 0 to 121 for capacity 40 and 0 to 4 for capacity
      // 1, so replacements, evictions and misses all come up often.
      uint32_t tick = r % (capacity * 3 + 2);
      switch ((r >> 16) % 10) {
        case 0:
          EXPECT_EQ(zbe_snap_ring_drop_tick(ring, tick), model.erase(tick) ? 1 : 0);
          break;
        case 1: {
          uint32_t dropped = 0;
          // upper_bound gives the first key strictly greater than the tick, matching drop_after,
          // which keeps the bound.
          for (auto it = model.upper_bound(tick); it != model.end();) it = model.erase(it), ++dropped;
          EXPECT_EQ(zbe_snap_ring_drop_after(ring, tick), dropped);
          break;
        }
        case 2:
          // A second draw makes clearing rare, roughly one step in 200, so the ring has time to
          // fill up between clears.
          if ((r >> 8) % 20 == 0) {
            zbe_snap_ring_clear(ring);
            model.clear();
          }
          break;
        default:
          ASSERT_EQ(store(ring, tick, step), 1);
          // Evicts before inserting, and only for a tick not yet held. Inserting first could make
          // a small new tick its own victim.
          if (!model.count(tick) && model.size() == capacity) model.erase(model.begin());
          // The step number serves as the generation and never repeats within a run, so an
          // outdated blob under the right tick fails the comparison below.
          model[tick] = step;
      }
      ASSERT_EQ(zbe_snap_ring_count(ring), model.size()) << "step " << step;
      EXPECT_EQ(zbe_snap_ring_oldest_tick(ring), model.empty() ? 0 : model.begin()->first);
      EXPECT_EQ(zbe_snap_ring_newest_tick(ring), model.empty() ? 0 : model.rbegin()->first);
      for (uint32_t t = 0; t < capacity * 3 + 2; ++t) {
        auto it = model.find(t);
        ASSERT_EQ(held(ring, t), it == model.end() ? -1 : (long long)it->second) << "tick " << t << " step " << step;
      }
    }
    zbe_snap_ring_destroy(ring);
  }
  expect_no_leaks();
}

}  // namespace
