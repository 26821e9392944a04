// The shared input library: reconnection, assignment, labels, sampling and capture.
#include <gtest/gtest.h>

#include <cstring>

#include "window/zeltra_input.h"

namespace {

// Zeroing the whole record first leaves buttons and axes at rest, so a test sets just the inputs
// it needs. snprintf cuts a text that is too long and still terminates it.
zi_device pad(int32_t id, const char* name, const char* guid, const char* path = "") {
  zi_device d;
  std::memset(&d, 0, sizeof d);
  d.id = id;
  std::snprintf(d.name, sizeof d.name, "%s", name);
  std::snprintf(d.guid, sizeof d.guid, "%s", guid);
  std::snprintf(d.path, sizeof d.path, "%s", path);
  return d;
}

// Two players with eight buttons each and no hook. GoogleTest builds a new fixture for each test,
// so no assignment or capture state carries over.
struct InputLibrary : ::testing::Test {
  zi_input* zi = zi_create(2, 8, nullptr, nullptr);
  void TearDown() override { zi_destroy(zi); }
  // Mode is a set of bits: 1 for the keyboard, 2 for a controller, 3 for both. Codes stay zero,
  // meaning unbound, until a test fills them in.
  zi_player record(uint32_t mode, const char* guid = "", const char* path = "") {
    zi_player p;
    std::memset(&p, 0, sizeof p);
    p.mode = mode;
    p.dead_zone = 25;
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    std::snprintf(p.path, sizeof p.path, "%s", path);
    return p;
  }
};

// Accepted are 1 to 8 players and 1 to 24 buttons, so 0, 9 and 25 lie just outside. Player indexes
// start at 0: with eight players 7 is the last and 8 is refused.
TEST(InputLibraryCreate, RefusesCountsOutOfRange) {
  EXPECT_EQ(zi_create(0, 8, nullptr, nullptr), nullptr);
  EXPECT_EQ(zi_create(9, 8, nullptr, nullptr), nullptr);
  EXPECT_EQ(zi_create(1, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(zi_create(1, 25, nullptr, nullptr), nullptr);
  zi_input* zi = zi_create(8, 24, nullptr, nullptr);
  ASSERT_NE(zi, nullptr);
  zi_player p;
  ASSERT_EQ(zi_get_player(zi, 7, &p), 1);
  EXPECT_EQ(p.dead_zone, 25u);
  EXPECT_EQ(zi_get_player(zi, 8, &p), 0);
  zi_destroy(zi);
}

// Codes 1 to 32 are single buttons counted from one, so 3 tests bit 2. Axis codes are 100 + 2 *
// axis, plus 1 for the positive direction: 101 is axis 0 positive, 102 is axis 1 negative. From
// 1000 up the rest is a button mask: 1005 needs bits 0 and 2, 1007 also needs bit 1 and fails, and
// the empty mask 1000 is not held.
TEST(InputLibraryHeld, CodeTable) {
  zi_device d = pad(1, "Pad", "g");
  d.buttons = (1u << 0) | (1u << 2);
  // Both axes lie one step beyond the threshold of 16383, in opposite directions, so 101 and 102
  // are held while their counterparts 100 and 103 are not.
  d.axes[0] = 16384;
  d.axes[1] = -16384;
  const struct {
    uint32_t code;
    int held;
  } cases[] = {
      {0, 0},   {1, 1},   {2, 0},   {3, 1},   {32, 0},   {33, 0},   {99, 0},   {100, 0},  {101, 1},
      {102, 1}, {103, 0}, {111, 0}, {112, 0}, {1000, 0}, {1005, 1}, {1001, 1}, {1007, 0}, {1004, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(zi_binding_held(&d, c.code, 16383), c.held) << c.code;
  // A chord of buttons 0 and 2 needs both.
  d.buttons = 1u;
  EXPECT_EQ(zi_binding_held(&d, 1005, 16383), 0);
  // The threshold is exclusive.
  d.axes[0] = 16383;
  EXPECT_EQ(zi_binding_held(&d, 101, 16383), 0);
}

// A guid names a model rather than one unit, so it reconnects a player only when a single free
// controller carries it. With two the player stays disconnected instead of getting an arbitrary
// one.
TEST_F(InputLibrary, TwoIdenticalFreeControllersDoNotReconnect) {
  zi_player p = record(2, "same-guid");
  ASSERT_EQ(zi_configure(zi, 0, &p), 1);
  zi_device both[2] = {pad(10, "Pad", "same-guid"), pad(11, "Pad", "same-guid")};
  zi_update(zi, both, 2, nullptr, 0);
  EXPECT_EQ(zi_connected(zi, 0), 0);
  EXPECT_STREQ(zi_player_label(zi, 0), "Disconnected gamepad");
  // With one of them gone the match is unique.
  zi_update(zi, both, 1, nullptr, 0);
  EXPECT_EQ(zi_connected(zi, 0), 1);
  EXPECT_STREQ(zi_player_label(zi, 0), "Pad");
}

// Both controllers share the guid and the wrong one comes first, so only the path can lead to "B".
TEST_F(InputLibrary, PathWinsOverGuidAndUnplugDisconnects) {
  zi_player p = record(2, "g", "usb-2");
  ASSERT_EQ(zi_configure(zi, 0, &p), 1);
  zi_device devs[2] = {pad(1, "A", "g", "usb-1"), pad(2, "B", "g", "usb-2")};
  zi_update(zi, devs, 2, nullptr, 0);
  ASSERT_EQ(zi_connected(zi, 0), 1);
  devs[1].buttons = 1;
  zi_player got;
  zi_get_player(zi, 0, &got);
  EXPECT_STREQ(got.name, "B");
  // Controller 1 still has the recorded guid, yet the player is not moved over to it when its own
  // controller goes.
  zi_update(zi, devs, 1, nullptr, 0);
  EXPECT_EQ(zi_connected(zi, 0), 0);
}

// A controller belongs to one player at a time. The former holder loses mode bit 2 as well as guid
// and path, which leaves nothing to reconnect it by.
TEST_F(InputLibrary, AssigningAHeldControllerTakesItAway) {
  zi_device d = pad(5, "", "g", "p");
  zi_update(zi, &d, 1, nullptr, 0);
  ASSERT_EQ(zi_assign(zi, 0, 2, 5), 1);
  EXPECT_STREQ(zi_player_label(zi, 0), "Gamepad");  // a nameless controller
  ASSERT_EQ(zi_assign(zi, 1, 2, 5), 1);
  zi_player first;
  zi_get_player(zi, 0, &first);
  EXPECT_EQ(first.mode & 2, 0u);
  EXPECT_STREQ(first.guid, "");
  EXPECT_STREQ(first.path, "");
  EXPECT_EQ(zi_connected(zi, 0), 0);
  EXPECT_EQ(zi_connected(zi, 1), 1);
  EXPECT_EQ(zi_assign(zi, 1, 2, 99), 0);  // no such device
}

// The number in a label counts equal names, not guids, and the first holder keeps the bare name.
// Devices are looked up by id, and an unknown id also empties the buffer.
TEST_F(InputLibrary, DeviceLabels) {
  zi_device devs[3] = {pad(1, "Pad", "g1"), pad(2, "Pad", "g2"), pad(3, "", "g3")};
  zi_update(zi, devs, 3, nullptr, 0);
  char buf[64];
  ASSERT_EQ(zi_device_label(zi, 2, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Pad (2)");
  ASSERT_EQ(zi_device_label(zi, 3, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Gamepad");
  EXPECT_EQ(zi_device_label(zi, 4, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Four bytes are just enough for "Pad" and its terminator.
  ASSERT_EQ(zi_device_label(zi, 1, buf, 4), 1);
  EXPECT_STREQ(buf, "Pad");
}

// The first record with an id wins. The third record has an id of its own and is dropped only
// because its name has no terminator.
TEST_F(InputLibrary, UpdateDropsDuplicateIdsAndUnterminatedRecords) {
  zi_device devs[3] = {pad(1, "A", "g"), pad(1, "B", "g"), pad(2, "C", "g")};
  std::memset(devs[2].name, 'x', sizeof devs[2].name);
  zi_update(zi, devs, 3, nullptr, 0);
  zi_device out[8];
  ASSERT_EQ(zi_devices(zi, out, 8), 1u);
  EXPECT_STREQ(out[0].name, "A");
}

// Each button comes from another source: bit 0 from key 29, bit 1 from pad button 1, bit 2 from
// the axis. Together they make 0x7.
TEST_F(InputLibrary, SampleAddsKeyboardAndController) {
  zi_player p = record(3, "g");
  p.key_codes[0] = 29;
  p.pad_codes[1] = 1;
  p.pad_codes[2] = 101;  // leftx+ beyond the dead zone: 25 % of 32767 = 8191
  ASSERT_EQ(zi_configure(zi, 0, &p), 1);
  zi_device d = pad(1, "Pad", "g");
  d.buttons = 1;
  d.axes[0] = 8192;
  uint8_t keys[512] = {};
  keys[29] = 1;
  zi_update(zi, &d, 1, keys, sizeof keys);
  EXPECT_EQ(zi_sample(zi, 0), 0x7u);
  // Blocking hides input that is still held; it does not wait for a release.
  zi_gameplay_blocked(zi, 1);
  EXPECT_EQ(zi_sample(zi, 0), 0u);
  zi_gameplay_blocked(zi, 0);
  // 8191 equals the dead zone limit and no longer counts, so bit 2 drops and 0x3 remains.
  d.axes[0] = 8191;
  // A key array of 30 entries ends exactly at index 29, so key 29 must still be read.
  zi_update(zi, &d, 1, keys, 30);
  EXPECT_EQ(zi_sample(zi, 0), 0x3u);
}

// Rest means every axis stays below 8000 in either direction. Capture goes from idle to waiting
// for release, then to listening, and back to idle once it reports a code. Updates supply the
// input and polls move the capture on, so their order matters here.
TEST_F(InputLibrary, AtRestAndCapture) {
  zi_player p = record(2, "g");
  ASSERT_EQ(zi_configure(zi, 0, &p), 1);
  zi_device d = pad(1, "Pad", "g");
  d.axes[3] = 7999;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_at_rest(zi, 0), 1);
  d.axes[3] = -8000;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_at_rest(zi, 0), 0);

  d.axes[3] = 0;
  d.buttons = 1;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);  // idle
  ASSERT_EQ(zi_capture_begin(zi, 0), 1);
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);  // still held: waits for release
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);
  d.buttons = 0;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);  // released: now listening
  d.axes[2] = 20000;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);  // an axis must pass 20000
  d.axes[2] = 0;
  // Bit 3 gives code 4, as button codes count from one.
  d.buttons = 1u << 3;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_capture_poll(zi, 0), 4u);
  EXPECT_EQ(zi_capture_poll(zi, 0), 0u);  // back to idle

  ASSERT_EQ(zi_capture_begin(zi, 0), 1);
  d.buttons = 0;
  zi_update(zi, &d, 1, nullptr, 0);
  // This poll sees the release and starts the listening; without it the axis below would meet a
  // capture that still waits.
  zi_capture_poll(zi, 0);
  // One step past 20000 on axis 1, negative: 100 + 2 * 1 = 102.
  d.axes[1] = -20001;
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_capture_poll(zi, 0), 102u);
}

// 50 and 500 fall in the gaps between the button, axis and chord codes, key 600 is above 511, mode
// 4 is no known bit and 101 exceeds a full dead zone. Code 1000 is accepted although such an empty
// chord is never held.
TEST_F(InputLibrary, ConfigureRefusesBadRecords) {
  const struct {
    int32_t pad;
    uint16_t key;
    uint32_t mode;
    uint32_t dead;
    int ok;
  } cases[] = {{50, 0, 2, 25, 0}, {500, 0, 2, 25, 0},     {0, 600, 1, 25, 0}, {0, 0, 4, 25, 0},
               {0, 0, 1, 101, 0}, {1005, 511, 3, 100, 1}, {111, 0, 2, 0, 1},  {1000, 0, 2, 0, 1}};
  for (const auto& c : cases) {
    zi_player p = record(c.mode);
    p.dead_zone = c.dead;
    // Index 7 is the last of the eight buttons, so the check has to cover the whole range.
    p.pad_codes[7] = c.pad;
    p.key_codes[7] = c.key;
    EXPECT_EQ(zi_configure(zi, 0, &p), c.ok) << c.pad << " " << c.key << " " << c.mode;
  }
  zi_player p = record(1);
  std::memset(p.name, 'n', sizeof p.name);
  EXPECT_EQ(zi_configure(zi, 0, &p), 0);
  // Entries beyond the button count are not checked.
  p = record(1);
  p.pad_codes[20] = 50;
  EXPECT_EQ(zi_configure(zi, 0, &p), 1);
}

// Returning 0 refuses the change. The counter shows that the hook was really asked.
int veto(void* user, const zi_player*, uint32_t) {
  ++*static_cast<int*>(user);
  return 0;
}

// Assign and configure each ask the hook once, which makes two calls, and the player keeps mode 0.
// Restore then succeeds with the same record that configure refused.
TEST(InputLibraryHook, VetoKeepsThePreviousConfiguration) {
  int calls = 0;
  zi_input* zi = zi_create(1, 8, veto, &calls);
  zi_device d = pad(1, "Pad", "g");
  zi_update(zi, &d, 1, nullptr, 0);
  EXPECT_EQ(zi_assign(zi, 0, 2, 1), 0);
  zi_player p;
  zi_get_player(zi, 0, &p);
  EXPECT_EQ(p.mode, 0u);
  EXPECT_STREQ(zi_player_label(zi, 0), "None");
  p.mode = 1;
  EXPECT_EQ(zi_configure(zi, 0, &p), 0);
  EXPECT_EQ(calls, 2);
  // Restore has no hook.
  EXPECT_EQ(zi_restore(zi, &p, 1), 1);
  EXPECT_STREQ(zi_player_label(zi, 0), "Keyboard");
  // Two records do not fit a library created for one player.
  EXPECT_EQ(zi_restore(zi, &p, 2), 0);
  zi_destroy(zi);
}

}  // namespace
