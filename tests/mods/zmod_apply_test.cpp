// Plan application against a fake engine with in-memory regions: every read, write and claim can
// be made to fail at its k-th call; after a failure every region must hold its original bytes
// and the calls must follow the transaction's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;

// Runs zmod_apply through an engine record whose callbacks land in FakeEngine, which logs every
// call as text and can refuse a chosen read, write or claim. The fixture creates and binds a
// context before each test; random_set fills the regions and builds patches that match them, and
// expected_calls spells out the log a run must leave. Tests then compare the log, the region
// bytes, the error text and the digest, the last against a Python script. Patches, hooks and the
// engine record hold borrowed pointers, so their sources must outlive each call.
const std::string kRom(64, 'b');
const std::string kIdentity = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The callbacks are static because the record takes plain function pointers; each gets its object
// back through the user pointer. The counters run on through a rollback, so a restoring write has
// a call number too and can be made to fail.
struct FakeEngine {
  std::map<std::string, std::vector<uint8_t>> regions;
  std::vector<std::string> calls;
  int fail_read = 0, fail_write = 0, fail_claim = 0;  // 1-based call number to refuse; 0 never
  int reads = 0, writes = 0, claims = 0;
  int begin_result = 1;
  bool virtual_zero = false;  // reads give zeros and writes vanish: no storage for huge patches

  // The cast is valid only because record() stores this, a FakeEngine pointer, as the user value.
  static FakeEngine& of(void* user) { return *static_cast<FakeEngine*>(user); }
  static int begin(void* user) {
    of(user).calls.push_back("begin");
    return of(user).begin_result;
  }
  static int read(void* user, const char* region, uint64_t offset, uint8_t* out, uint64_t length) {
    FakeEngine& e = of(user);
    e.calls.push_back("read " + std::string(region) + " " + std::to_string(offset));
    // The counter rises before the comparison, so 1 refuses the first read, and 0 never matches.
    // The call is already logged by then, so a refused read still appears in the log.
    if (++e.reads == e.fail_read) return 0;
    if (e.virtual_zero) {
      std::memset(out, 0, length);
      return 1;
    }
    // at() throws for an unknown region, where operator[] would quietly create an empty one.
    auto& r = e.regions.at(region);
    if (offset + length > r.size()) return 0;
    std::memcpy(out, r.data() + offset, length);
    return 1;
  }
  static int write(void* user, const char* region, uint64_t offset, const uint8_t* in, uint64_t length) {
    FakeEngine& e = of(user);
    e.calls.push_back("write " + std::string(region) + " " + std::to_string(offset));
    // This return comes before the region lookup and the counter, so in this mode no region needs
    // to exist and fail_write has no effect.
    if (e.virtual_zero) return 1;
    auto& r = e.regions.at(region);
    if (offset + length > r.size()) return 0;
    // Half of the range, rounded up, is changed before the refusal: 3 bytes of 5, or the single
    // byte of a length of 1. A rollback that skipped the patch whose write failed would therefore
    // leave wrong bytes behind.
    if (++e.writes == e.fail_write) {
      // A failing write may still have changed part of its range.
      std::memcpy(r.data() + offset, in, (length + 1) / 2);
      return 0;
    }
    std::memcpy(r.data() + offset, in, length);
    return 1;
  }
  static int claim(void* user, const char* hook) {
    FakeEngine& e = of(user);
    e.calls.push_back("claim " + std::string(hook));
    return ++e.claims == e.fail_claim ? 0 : 1;
  }
  static void end(void* user, int commit) { of(user).calls.push_back("end " + std::to_string(commit)); }

  // The record points to this object and to the caller's strings, so the engine must stay in place
  // while the record is used. Changing a field such as begin_result afterwards still takes effect,
  // because the callbacks read the live object.
  zmod_engine record(const char* game = "test-game", const char* rom = kRom.c_str()) {
    return {this, game, rom, &begin, &read, &write, &claim, &end};
  }
};

// Entries in patches and hooks point into the other vectors of the same set. Moving a set keeps
// the pointers valid, since the vectors hand over their buffers, but a copy would still point into
// the original.
struct PatchSet {
  std::vector<std::string> regions;
  std::vector<std::vector<uint8_t>> expected, replacement;
  std::vector<zmod_patch> patches;
  std::vector<std::string> hook_names;
  std::vector<const char*> hooks;
};

class ZmodApply : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = zmod_create();
    // A context that is not bound refuses every plan, so this is a precondition for each test that
    // uses ctx.
    ASSERT_EQ(zmod_bind_plan(ctx, "test-game", kRom.c_str(), kIdentity.c_str()), 1);
  }
  void TearDown() override { zmod_destroy(ctx); }

  // Random non-overlapping patches over three 256-byte regions, whose expected bytes are the
  // regions' current contents, and a few hook claims.
  PatchSet random_set(std::mt19937& rng, FakeEngine& engine) {
    PatchSet s;
    const std::vector<std::string> names = {"prg", "chr", "wram"};
    for (const std::string& name : names) {
      auto& r = engine.regions[name];
      r.resize(256);
      // All three regions are filled, also those that get no patch, so a stray write into an
      // untouched region would show in the comparisons.
      for (auto& b : r) b = static_cast<uint8_t>(rng());
    }
    struct Extent {
      std::string region;
      uint64_t offset, length;
    };
    std::vector<Extent> extents;
    std::map<std::string, uint64_t> next;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      const std::string& region = names[rng() % names.size()];
      // next starts at 0 for each region and moves to the end of the last patch, which rules out
      // overlap. After offset 5 and length 10 the next patch there starts between 15 and 22; a gap
      // of 0 gives adjacent patches.
      const uint64_t offset = next[region] + rng() % 8;
      const uint64_t length = 1 + rng() % 24;
      // Six patches of at most 7 bytes of gap and 24 of length end at 186 or earlier, so nothing
      // is skipped with these ranges and a set has at least one patch. The check starts to matter
      // if the ranges grow.
      if (offset + length > 256) continue;
      next[region] = offset + length;
      extents.push_back({region, offset, length});
    }
    std::shuffle(extents.begin(), extents.end(), rng);  // input order is not address order
    for (const Extent& x : extents) {
      const auto& r = engine.regions[x.region];
      s.regions.push_back(x.region);
      // The expected bytes are copies of the current contents, so the guard passes on any engine
      // that starts from the same regions.
      s.expected.emplace_back(r.begin() + x.offset, r.begin() + x.offset + x.length);
      std::vector<uint8_t> rep(x.length);
      for (auto& b : rep) b = static_cast<uint8_t>(rng());
      s.replacement.push_back(rep);
    }
    // Addresses are taken once the vectors stop growing.
    for (std::size_t i = 0; i < extents.size(); ++i)
      s.patches.push_back(
          {s.regions[i].c_str(), extents[i].offset, s.expected[i].data(), s.replacement[i].data(), extents[i].length});
    const int hooks = static_cast<int>(rng() % 4);
    for (int i = 0; i < hooks; ++i) s.hook_names.push_back("hook." + std::to_string(i));
    // A separate loop, because adding names can move the strings and leave earlier c_str()
    // pointers dangling.
    for (const auto& h : s.hook_names) s.hooks.push_back(h.c_str());
    return s;
  }

  int apply(FakeEngine& engine, const PatchSet& s, uint8_t* digest = nullptr) {
    const zmod_engine e = engine.record();
    return zmod_apply(ctx, s.patches.data(), s.patches.size(), s.hooks.data(), s.hooks.size(), &e, digest);
  }

  zmod_context ctx = nullptr;
};

// The engine calls of a failed application, in the transaction's order.
std::vector<std::string> expected_calls(const PatchSet& s, int reads, int writes, int claims, int restores) {
  std::vector<std::string> out = {"begin"};
  auto name = [&](std::size_t i) {
    return std::string(s.patches[i].region) + " " + std::to_string(s.patches[i].offset);
  };
  for (int i = 0; i < reads; ++i) out.push_back("read " + name(i));
  for (int i = 0; i < writes; ++i) out.push_back("write " + name(i));
  for (int i = 0; i < claims; ++i) out.push_back("claim " + s.hook_names[i]);
  // Restorations run backwards from the last write attempted. With 3 patches and the second write
  // failing, the log has writes 0 and 1, then restorations 1 and 0.
  for (int i = restores; i-- > 0;) out.push_back("write " + name(i));
  return out;
}

TEST_F(ZmodApply, FailureAtEveryCallRollsBack) {
  int restoration_sets = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    FakeEngine probe;
    PatchSet s = random_set(rng, probe);
    // Each run below starts from a copy of these contents. The patches own their bytes through s
    // and hold no pointer into an engine, so one set serves many engines.
    const auto original = probe.regions;
    const int n = static_cast<int>(s.patches.size());
    const int h = static_cast<int>(s.hooks.size());
    struct Fault {
      int read, write, claim;
    };
    std::vector<Fault> faults;
    // One fault per run: every read, every write and every claim fails once. Three patches and two
    // hooks make 3 + 3 + 2 = 8 runs.
    for (int k = 1; k <= n; ++k) faults.push_back({k, 0, 0});
    for (int k = 1; k <= n; ++k) faults.push_back({0, k, 0});
    for (int k = 1; k <= h; ++k) faults.push_back({0, 0, k});
    for (const Fault& f : faults) {
      FakeEngine engine;
      engine.regions = original;
      engine.fail_read = f.read;
      engine.fail_write = f.write;
      engine.fail_claim = f.claim;
      uint8_t digest[32] = {7};
      ASSERT_EQ(apply(engine, s, digest), 0);
      EXPECT_EQ(digest[0], 7) << "the digest output is untouched on failure";
      const std::string trace = "seed " + std::to_string(seed) + " read " + std::to_string(f.read) + " write " +
                                std::to_string(f.write) + " claim " + std::to_string(f.claim);
      std::vector<std::string> calls;
      std::string message;
      if (f.read) {
        message = "Expected-byte guard failed";
        // All guards are read before the first write, so a failed read leaves nothing to restore
        // and no write appears in the log.
        calls = expected_calls(s, f.read, 0, 0, 0);
      } else if (f.write) {
        message = "Activation rolled back";
        // The number of restorations equals the number of the failing write, because that patch
        // may be half written and is restored with the others.
        calls = expected_calls(s, n, f.write, 0, f.write);
      } else {
        message = "Activation rolled back";
        // Claims come after all writes, so a refused claim undoes all n patches, whichever claim
        // it was.
        calls = expected_calls(s, n, n, f.claim, n);
      }
      calls.push_back("end 0");
      EXPECT_EQ(zmod_error(ctx), message) << trace;
      EXPECT_EQ(engine.calls, calls) << trace;
      EXPECT_EQ(engine.regions, original) << trace;
    }
    // A restoration that fails after a refused claim: the other restorations still run.
    if (h > 0 && n > 1) {
      ++restoration_sets;
      for (int r = 1; r <= n; ++r) {
        FakeEngine engine;
        engine.regions = original;
        engine.fail_claim = 1;
        // Writes 1 to n apply the patches, so write n + r is restoration r. With n = 3, r = 1 is
        // write 4 and hits the last patch, and r = 3 hits the first.
        engine.fail_write = n + r;
        ASSERT_EQ(apply(engine, s), 0);
        EXPECT_STREQ(zmod_error(ctx), "Byte restoration failed; stop guest execution");
        auto calls = expected_calls(s, n, n, 1, n);
        calls.push_back("end 0");
        EXPECT_EQ(engine.calls, calls) << "seed " << seed << " restoration " << r;
        std::size_t wrong = 0;
        for (const auto& [name, bytes] : engine.regions) wrong += bytes != original.at(name);
        // Only the patch whose restoration failed can differ, and it lies in one region. None may
        // differ, for example when that patch is one byte long, as the failing write still stores
        // that byte.
        EXPECT_LE(wrong, 1u);
      }
    }
    // Without faults everything is applied and committed.
    FakeEngine engine;
    engine.regions = original;
    ASSERT_EQ(apply(engine, s), 1) << zmod_error(ctx);
    auto calls = expected_calls(s, n, n, h, 0);
    calls.push_back("end 1");
    EXPECT_EQ(engine.calls, calls);
    // The patches do not overlap, so each replacement must stand complete in its region, whatever
    // the order of writing.
    for (std::size_t i = 0; i < s.patches.size(); ++i) {
      const auto& r = engine.regions.at(s.patches[i].region);
      EXPECT_TRUE(std::equal(s.replacement[i].begin(), s.replacement[i].end(), r.begin() + s.patches[i].offset));
    }
  }
  // Sets with a single patch or no hook skip the restoration block; this makes sure that enough
  // seeds reached it.
  EXPECT_GT(restoration_sets, 5);
}

std::string reference(const std::vector<std::string>& fields) {
  std::string cmd = "python3 '" + std::string(CYC_TEST_SOURCE_DIR) + "/mods/tools/zmod_identity.py'";
  // Each field is wrapped in single quotes, so a field must not contain one itself.
  for (const std::string& f : fields) cmd += " '" + f + "'";
  return testutil::run_capture(cmd);
}

std::string hex_of(const uint8_t* p, std::size_t n) { return ZeltraMod::hex_digest(p, n); }

TEST_F(ZmodApply, DigestMatchesTheReference) {
  FakeEngine engine;
  const zmod_engine e = engine.record();
  uint8_t digest[32];
  // An empty plan is still a transaction: it begins, commits and produces a digest, which covers
  // the plan identity, the game and the ROM text.
  ASSERT_EQ(zmod_apply(ctx, nullptr, 0, nullptr, 0, &e, digest), 1) << zmod_error(ctx);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"begin", "end 1"}));
  EXPECT_EQ(hex_of(digest, 32), reference({"r:" + kIdentity, "t:test-game", "t:" + kRom}));

  engine.regions["prg"] = {1, 2, 3, 4, 5, 6, 7, 8};
  engine.regions["chr"] = {9, 9};
  const uint8_t exp_a[] = {2, 3}, rep_a[] = {0x20, 0x00};
  const uint8_t exp_b[] = {9}, rep_b[] = {0xff};
  const zmod_patch patches[] = {{"prg", 1, exp_a, rep_a, 2}, {"chr", 1, exp_b, rep_b, 1}};
  const char* hooks[] = {"nmi.hook", "irq"};
  engine.calls.clear();
  ASSERT_EQ(zmod_apply(ctx, patches, 2, hooks, 2, &e, digest), 1) << zmod_error(ctx);
  EXPECT_EQ(engine.regions["prg"], (std::vector<uint8_t>{1, 0x20, 0, 4, 5, 6, 7, 8}));
  EXPECT_EQ(engine.regions["chr"], (std::vector<uint8_t>{9, 0xff}));
  // The fields follow the input: identity, game and ROM, then region, decimal offset, expected and
  // replacement bytes for each patch, then the hooks. prg stays ahead of chr because it was passed
  // first, so the order of the patches is part of the digest.
  const std::string golden = reference({"r:" + kIdentity, "t:test-game", "t:" + kRom, "t:prg", "t:1", "h:0203",
                                        "h:2000", "t:chr", "t:1", "h:09", "h:ff", "t:nmi.hook", "t:irq"});
  EXPECT_EQ(hex_of(digest, 32), golden);

  // Another handle bound to the same plan gives the same digest; one replacement byte changes it.
  zmod_context other = zmod_create();
  ASSERT_EQ(zmod_bind_plan(other, "test-game", kRom.c_str(), kIdentity.c_str()), 1);
  FakeEngine fresh;
  fresh.regions["prg"] = {1, 2, 3, 4, 5, 6, 7, 8};
  fresh.regions["chr"] = {9, 9};
  const zmod_engine fe = fresh.record();
  ASSERT_EQ(zmod_apply(other, patches, 2, hooks, 2, &fe, digest), 1);
  EXPECT_EQ(hex_of(digest, 32), golden);
  // The application before this one left the replacements in the regions. Without the reset the
  // guard would refuse the next plan.
  fresh.regions["prg"] = {1, 2, 3, 4, 5, 6, 7, 8};
  fresh.regions["chr"] = {9, 9};
  const uint8_t rep_c[] = {0xfe};
  const zmod_patch changed[] = {patches[0], {"chr", 1, exp_b, rep_c, 1}};
  ASSERT_EQ(zmod_apply(other, changed, 2, hooks, 2, &fe, nullptr), 1) << "a null digest output is allowed";
  // One binding serves several applications; an empty plan may come between two full ones on the
  // same handle.
  ASSERT_EQ(zmod_apply(other, nullptr, 0, nullptr, 0, &fe, digest), 1);
  fresh.regions["chr"] = {9, 9};
  fresh.regions["prg"] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(zmod_apply(other, changed, 2, hooks, 2, &fe, digest), 1);
  EXPECT_NE(hex_of(digest, 32), golden);
  zmod_destroy(other);

  // Applying again: the guard now finds the replacements and refuses; the engine keeps them.
  engine.calls.clear();
  EXPECT_EQ(zmod_apply(ctx, patches, 2, hooks, 2, &e, digest), 0);
  EXPECT_STREQ(zmod_error(ctx), "Expected-byte guard failed");
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"begin", "read prg 1", "end 0"}));
  EXPECT_EQ(engine.regions["prg"], (std::vector<uint8_t>{1, 0x20, 0, 4, 5, 6, 7, 8}));
}

TEST_F(ZmodApply, EdgeTable) {
  // Zeros like the regions; no accepted patch here is longer than the buffer.
  static const uint8_t zeros[8] = {};
  std::vector<uint8_t> big_region(8192, 0);
  // Expected and replacement bytes share one buffer of zeros, so an applied patch leaves the
  // region as it was and only the verdict matters.
  auto one = [&](const char* region, uint64_t offset, uint64_t length) {
    return zmod_patch{region, offset, zeros, zeros, length};
  };
  std::vector<zmod_patch> many;
  // One-byte patches side by side at offsets 0 to 4096, all within the 8192-byte region. The limit
  // rows use the first 4096 of them and then all 4097, so only the count differs.
  for (uint64_t i = 0; i < 4097; ++i) many.push_back(one("prg", i, 1));
  std::vector<std::string> hook_names;
  for (int i = 0; i < 4097; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "h%d", i);
    hook_names.emplace_back(name);
  }
  std::vector<const char*> hooks;
  for (const auto& h : hook_names) hooks.push_back(h.c_str());
  const char* twice[] = {"same", "same"};
  const char* bad_hook[] = {"Bad"};
  const std::vector<zmod_patch> adjacent = {one("prg", 0, 4), one("prg", 4, 4)};
  // The first patch covers bytes 0 to 3 and the second 3 to 4, so they share byte 3. The adjacent
  // pair above ends at 3 and starts at 4, which is allowed.
  const std::vector<zmod_patch> overlap = {one("prg", 0, 4), one("prg", 3, 2)};
  // The ranges would collide within one region; the claim is made per region, so these two are
  // accepted.
  const std::vector<zmod_patch> two_regions = {one("prg", 0, 4), one("chr", 3, 2)};
  // The end of this patch wraps around to 0 in 64 bits, so a check on the plain sum alone would
  // take it for a small extent.
  const std::vector<zmod_patch> wrap = {one("prg", UINT64_MAX, 1)};
  const std::vector<zmod_patch> over_total = {one("prg", 0, 268435457)};
  // Each length is within the limit, but 3 + 268435454 = 268435457 is one byte over it, so the
  // limit applies to the sum over all patches.
  const std::vector<zmod_patch> split_over = {one("prg", 0, 3), one("chr", 0, 268435454)};
  const std::vector<zmod_patch> empty = {one("prg", 0, 0)};
  const std::vector<zmod_patch> bad_region = {one("PRG", 0, 1)};
  const std::vector<zmod_patch> null_bytes = {{"prg", 0, nullptr, zeros, 1}};
  struct Case {
    const char* name;
    const zmod_patch* patches;
    uint64_t patch_count;
    const char* const* hooks;
    uint64_t hook_count;
    const char* message;  // null: applied
  };
  const Case cases[] = {
      {"4096 patches", many.data(), 4096, nullptr, 0, nullptr},
      {"4097 patches", many.data(), 4097, nullptr, 0, "Invalid or uncommitted activation plan"},
      {"4096 hooks", nullptr, 0, hooks.data(), 4096, nullptr},
      {"4097 hooks", nullptr, 0, hooks.data(), 4097, "Invalid or uncommitted activation plan"},
      {"adjacent", adjacent.data(), 2, nullptr, 0, nullptr},
      {"overlap", overlap.data(), 2, nullptr, 0, "Overlapping patch claims"},
      {"two regions", two_regions.data(), 2, nullptr, 0, nullptr},
      {"length 0", empty.data(), 1, nullptr, 0, "Invalid patch extent"},
      {"wrap", wrap.data(), 1, nullptr, 0, "Invalid patch extent"},
      {"over 256 MiB", over_total.data(), 1, nullptr, 0, "Invalid patch extent"},
      {"over 256 MiB in two", split_over.data(), 2, nullptr, 0, "Invalid patch extent"},
      {"region id", bad_region.data(), 1, nullptr, 0, "Invalid patch extent"},
      {"null bytes", null_bytes.data(), 1, nullptr, 0, "Invalid patch extent"},
      {"duplicate hook", nullptr, 0, twice, 2, "Invalid or duplicate hook claim"},
      {"hook id", nullptr, 0, bad_hook, 1, "Invalid or duplicate hook claim"},
      {"null patch array", nullptr, 1, nullptr, 0, "Invalid or uncommitted activation plan"},
      {"null hook array", nullptr, 0, nullptr, 1, "Invalid or uncommitted activation plan"},
  };
  for (const Case& c : cases) {
    // A new engine for each row gives an empty log, which the check for refusals without callbacks
    // relies on.
    FakeEngine engine;
    engine.regions["prg"] = big_region;
    engine.regions["chr"] = big_region;
    const zmod_engine e = engine.record();
    const int result = zmod_apply(ctx, c.patches, c.patch_count, c.hooks, c.hook_count, &e, nullptr);
    EXPECT_EQ(result, c.message ? 0 : 1) << c.name << ": " << zmod_error(ctx);
    if (c.message) {
      EXPECT_STREQ(zmod_error(ctx), c.message) << c.name;
      EXPECT_TRUE(engine.calls.empty()) << c.name << ": refusals come before any callback";
    } else {
      EXPECT_STREQ(zmod_error(ctx), "") << c.name;
      EXPECT_EQ(engine.calls.back(), "end 1") << c.name;
    }
  }
}

TEST_F(ZmodApply, EngineRecordAndPlanChecks) {
  FakeEngine engine;
  engine.regions["prg"] = {1, 2, 3};
  const uint8_t exp[] = {2}, rep[] = {5}, wrong[] = {7};
  const zmod_patch patch = {"prg", 1, exp, rep, 1};
  const zmod_patch stale = {"prg", 1, wrong, rep, 1};
  const char* hook[] = {"h"};
  // Returns a copy of the log, so each caller can see how far the transaction got: an empty log
  // means that not even begin was called.
  auto refused = [&](const zmod_engine* e, const char* message, const zmod_patch* p = nullptr,
                     const char* const* hooks = nullptr) {
    engine.calls.clear();
    EXPECT_EQ(zmod_apply(ctx, p, p ? 1 : 0, hooks, hooks ? 1 : 0, e, nullptr), 0) << message;
    EXPECT_STREQ(zmod_error(ctx), message);
    return engine.calls;
  };
  zmod_engine e = engine.record("Test-Game");
  EXPECT_TRUE(refused(&e, "Invalid or uncommitted activation plan").empty()) << "game ids compare byte for byte";
  EXPECT_TRUE(refused(nullptr, "Invalid or uncommitted activation plan").empty());
  // The record is rebuilt before each case, so just one field is missing at a time and the refusal
  // can be put down to that field.
  e = engine.record();
  e.read = nullptr;
  EXPECT_TRUE(refused(&e, "Invalid or uncommitted activation plan").empty());
  e = engine.record();
  e.claim_hook = nullptr;
  EXPECT_TRUE(refused(&e, "Invalid or uncommitted activation plan", nullptr, hook).empty());
  e = engine.record();
  e.rom_sha256 = nullptr;
  EXPECT_TRUE(refused(&e, "Invalid or uncommitted activation plan").empty());
  e = engine.record();
  // The existing record sees this change through its user pointer. When begin is refused no
  // transaction was opened, so the log has no end call after it.
  engine.begin_result = 0;
  EXPECT_EQ(refused(&e, "Engine transaction unavailable", &patch), (std::vector<std::string>{"begin"}));
  engine.begin_result = 1;
  // The region holds 2 at offset 1 and the patch expects 7. The transaction is open by then, so it
  // must be closed with end 0.
  EXPECT_EQ(refused(&e, "Expected-byte guard failed", &stale),
            (std::vector<std::string>{"begin", "read prg 1", "end 0"}));
  EXPECT_EQ(engine.regions["prg"], (std::vector<uint8_t>{1, 2, 3}));

  zmod_context unbound = zmod_create();
  EXPECT_EQ(zmod_apply(unbound, &patch, 1, nullptr, 0, &e, nullptr), 0);
  EXPECT_STREQ(zmod_error(unbound), "Invalid or uncommitted activation plan");
  zmod_destroy(unbound);
  // A null handle is refused through the return value alone; there is no context from which to
  // read a message.
  EXPECT_EQ(zmod_apply(nullptr, &patch, 1, nullptr, 0, &e, nullptr), 0);
}

TEST_F(ZmodApply, TotalLengthOfExactly256MiB) {
  // One patch of 256 MiB against an engine without storage; the next byte is refused above.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "copies and hashes 512 MiB: seconds in the release build, minutes under the sanitizers";
#endif
  // 268435456 is 256 * 1024 * 1024, exactly the limit. The same zeros serve as expected and
  // replacement bytes.
  std::vector<uint8_t> zeros(268435456, 0);
  FakeEngine engine;
  // Reads give zeros, which match the expected bytes, so the guard passes although the engine has
  // no region named prg.
  engine.virtual_zero = true;
  const zmod_engine e = engine.record();
  const zmod_patch patch = {"prg", 0, zeros.data(), zeros.data(), zeros.size()};
  EXPECT_EQ(zmod_apply(ctx, &patch, 1, nullptr, 0, &e, nullptr), 1) << zmod_error(ctx);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"begin", "read prg 0", "write prg 0", "end 1"}));
}

}  // namespace
