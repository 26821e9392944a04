// The save-state browser and the rewind history over a fake host whose save_state hands out
// counter blobs of a chosen size: slot files and their sidecars (sha1sum is the digest's oracle),
// thumbnails, dates, key moves, refused loads, and the history's limits on the real ring.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "menu/cyc_ui.h"

namespace {

// Host state behind the callbacks below. Their signatures carry no user pointer, so they reach it
// through g_fake.
struct Fake {
  size_t blob_size = 16;
  uint32_t counter = 0;
  bool refuse_load = false;
  // Copies of the accepted blobs in load order; a refused load adds nothing.
  std::vector<std::vector<uint8_t>> loaded;
  long frame = 0;
};
Fake* g_fake = nullptr;

// The malloc'ed buffer passes to the caller, as nothing here frees it. The counter goes up before
// it is copied, so the first blob of a test holds 1.
bool fake_save(uint8_t** buffer, size_t* size, char*, size_t) {
  *buffer = static_cast<uint8_t*>(std::malloc(g_fake->blob_size));
  *size = g_fake->blob_size;
  ++g_fake->counter;
  // Stamps the counter at each 4096-byte step and leaves the other bytes unset: a 16-byte blob
  // gets one stamp, a 40 MiB blob 10240. The min keeps a tail shorter than four bytes from being
  // overrun.
  for (size_t i = 0; i < *size; i += 4096) std::memcpy(*buffer + i, &g_fake->counter, std::min<size_t>(4, *size - i));
  return true;
}
bool fake_load(const uint8_t* bytes, size_t size, char* error, size_t error_size) {
  if (g_fake->refuse_load) {
    std::snprintf(error, error_size, "state: wrong cartridge");
    return false;
  }
  g_fake->loaded.emplace_back(bytes, bytes + size);
  return true;
}
long fake_frames() { return g_fake->frame; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a wrong
// size or text in the caller's check.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

SDL_Event key(SDL_Scancode sc, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

struct States : ::testing::Test {
  Fake fake;
  // host.quick_slot_path points into `quick`, so the string must stay unchanged for as long as the
  // host is in use.
  std::string dir, quick;
  cyc_ui_host host{};
  void SetUp() override {
    g_fake = &fake;
    // mkdtemp rewrites the X's in place, so the template has to be a writable array. The saves
    // folder under it is not made here; a first save has to succeed without it.
    char tmpl[] = "/tmp/cyc_states_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    quick = dir + "/saves/game.cycstate";
    host.quick_slot_path = quick.c_str();
    host.save_state = fake_save;
    host.load_state = fake_load;
    host.frames_done = fake_frames;
    host.frame_seconds = 1.0 / 60.0;
    // History on, at most 100 snapshots, one every 4 frames. The frame numbers in the rewind tests
    // follow from these values.
    cyc_state_ui_configure(1, 100, 4);
    cyc_state_ui_init(nullptr, &host);
  }
  // Shutdown comes first, while g_fake still points at a live Fake and the folder still exists.
  void TearDown() override {
    cyc_state_ui_shutdown();
    std::system(("rm -rf '" + dir + "'").c_str());
    g_fake = nullptr;
  }
  // Takes the zero-based index; the file names count from one, so index 11 gives slot12.
  std::string slot(int i) {
    char p[1200];
    cyc_state_ui_slot_path(i, p, sizeof p);
    return p;
  }
  void press(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e = key(sc, repeat);
    cyc_state_ui_event(&e);
  }
};

TEST_F(States, SlotPathsBesideTheQuickSlot) {
  EXPECT_EQ(slot(0), dir + "/saves/game.slot01.cycstate");
  EXPECT_EQ(slot(11), dir + "/saves/game.slot12.cycstate");
  // A second init with another host replaces the quick-slot path. Without an extension to keep,
  // the slot number simply ends the name.
  cyc_ui_host bare = host;
  const std::string no_ext = dir + "/game";
  bare.quick_slot_path = no_ext.c_str();
  cyc_state_ui_init(nullptr, &bare);
  EXPECT_EQ(slot(0), dir + "/game.slot01");
}

TEST_F(States, SaveWritesTheBlobAndASidecarBoundBySha1) {
  std::vector<uint32_t> picture(256 * 240);
  // The top byte stays zero in all of these pixels, so the 0xFF alpha checked below must have been
  // set on the way to the thumbnail.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x00102030u + uint32_t(i);
  cyc_state_ui_picture(picture.data(), 256, 240);
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_S);
  EXPECT_STREQ(cyc_state_ui_message(), "State saved");
  EXPECT_TRUE(cyc_state_ui_is_open());  // saving keeps the panel open
  const std::string bytes = slurp(slot(0));
  ASSERT_EQ(bytes.size(), fake.blob_size);
  EXPECT_EQ(std::memcmp(bytes.data(), &fake.counter, 4), 0);
  const std::string sidecar = slurp(slot(0) + ".thumb");
  // 20 digest bytes plus 192 x 108 pixels of 4 bytes: 20 + 82944 = 82964.
  ASSERT_EQ(sidecar.size(), 82964u);
  FILE* p = popen(("sha1sum '" + slot(0) + "'").c_str(), "r");
  char hex[41] = "";
  ASSERT_EQ(std::fscanf(p, "%40s", hex), 1);
  pclose(p);
  std::string digest;
  for (int i = 0; i < 20; ++i) {
    char two[3];
    // The cast matters where char is signed: a byte of 0x9A would otherwise widen to ffffff9a and
    // be cut to "ff".
    std::snprintf(two, sizeof two, "%02x", uint8_t(sidecar[size_t(i)]));
    digest += two;
  }
  EXPECT_EQ(digest, hex);
  // Pixels little-endian with opaque alpha; the thumbnail shows after a rescan.
  bool valid = false;
  const uint32_t* live = cyc_state_ui_live(&valid);
  uint32_t first;
  // Pixel 38 is the first one past the left letterbox, at byte 20 + 152 = 172. memcpy avoids
  // assuming that the string's bytes are aligned for a uint32_t.
  std::memcpy(&first, sidecar.data() + 20 + 4 * 38, 4);
  EXPECT_EQ(first, live[38]);
  EXPECT_EQ(first >> 24, 0xFFu);
  bool exists = false, thumb = false;
  const char* date = nullptr;
  cyc_state_ui_slot_info(0, &exists, &date, &thumb);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(thumb);
}

// Saved before any picture arrived: the slot file is written and no sidecar; an older sidecar of
// that slot stays on disk and its digest hides it.
TEST_F(States, SavingWithoutAPictureWritesNoSidecar) {
  // The out-values start as the opposite of what is expected, so a call that left them untouched
  // would fail the check.
  bool valid = true;
  cyc_state_ui_live(&valid);
  ASSERT_FALSE(valid) << "no picture has arrived yet";
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_S);
  EXPECT_STREQ(cyc_state_ui_message(), "State saved");
  EXPECT_EQ(slurp(slot(0)).size(), fake.blob_size);
  struct stat st;
  EXPECT_NE(::stat((slot(0) + ".thumb").c_str(), &st), 0) << "no sidecar without a picture";
  bool exists = false, thumb = true;
  const char* date = nullptr;
  cyc_state_ui_slot_info(0, &exists, &date, &thumb);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(thumb);

  std::vector<uint32_t> picture(256 * 240, 0x00405060u);
  cyc_state_ui_picture(picture.data(), 256, 240);
  press(SDL_SCANCODE_S);
  const std::string old_sidecar = slurp(slot(0) + ".thumb");
  ASSERT_EQ(old_sidecar.size(), 82964u);
  // Shutdown and init drop the picture held in memory, while the slot and its sidecar stay on
  // disk.
  cyc_state_ui_shutdown();
  cyc_state_ui_init(nullptr, &host);
  cyc_state_ui_live(&valid);
  ASSERT_FALSE(valid);
  ++fake.counter;  // the next state differs from the one the sidecar was made for
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_S);
  EXPECT_EQ(slurp(slot(0) + ".thumb"), old_sidecar) << "the older sidecar is left as it was";
  cyc_state_ui_slot_info(0, &exists, &date, &thumb);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(thumb) << "its digest no longer matches the slot";
}

TEST_F(States, ThumbnailsAreTheNearestReduction) {
  std::vector<uint32_t> picture(256 * 240);
  // Each pixel carries its own source position, y in the green byte and x in the blue, so a
  // thumbnail pixel tells which source pixel was sampled.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x) picture[size_t(y) * 256 + size_t(x)] = uint32_t(y) << 8 | uint32_t(x);
  cyc_state_ui_picture(picture.data(), 256, 240);
  bool valid = false;
  const uint32_t* live = cyc_state_ui_live(&valid);
  ASSERT_TRUE(valid);
  // Height 108 gives a width of 256 * 108 / 240 = 115, and the left margin is (192 - 115) / 2 =
  // 38. The picture fills columns 38 to 152.
  EXPECT_EQ(live[37], 0xFF111722u);  // letterbox column
  EXPECT_EQ(live[38], 0xFF000000u);
  // Sampling rounds down: the last column reads x = 114 * 256 / 115 = 253 and the last row y = 107
  // * 240 / 108 = 237, not the source's edge.
  EXPECT_EQ(live[38 + 114], 0xFF000000u | (114 * 256 / 115));
  EXPECT_EQ(live[38 + 115], 0xFF111722u);
  EXPECT_EQ(live[size_t(107) * 192 + 38], 0xFF000000u | (107 * 240 / 108) << 8);
  const uint32_t one = 0x00ABCDEFu;
  // A square source becomes 108 x 108 with a margin of (192 - 108) / 2 = 42. The `live` pointer
  // taken earlier must show the new picture without being fetched again.
  cyc_state_ui_picture(&one, 1, 1);
  EXPECT_EQ(live[41], 0xFF111722u);
  EXPECT_EQ(live[42], 0xFFABCDEFu);
  EXPECT_EQ(live[size_t(107) * 192 + 42 + 107], 0xFFABCDEFu);
  EXPECT_EQ(live[42 + 108], 0xFF111722u);
  cyc_state_ui_picture(nullptr, 1, 1);  // ignored
  EXPECT_EQ(live[42], 0xFFABCDEFu);
}

TEST_F(States, ReplacedSlotBytesHideTheThumbnailButKeepTheDate) {
  const uint32_t one = 0x123456u;
  cyc_state_ui_picture(&one, 1, 1);
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_S);
  // Opening the same panel while it is open would close it, so it is closed here; the later open
  // then rescans the changed file.
  cyc_state_ui_close();
  { std::ofstream(slot(0), std::ios::binary) << "other bytes"; }
  // Fixes the process's time zone, so the expected date text does not depend on the machine. touch
  // runs after the write, which would otherwise set the time to now.
  setenv("TZ", "UTC", 1);
  tzset();
  ASSERT_EQ(std::system(("touch -d '2026-05-04 03:02:09 UTC' '" + slot(0) + "'").c_str()), 0);
  ASSERT_TRUE(cyc_state_ui_open(false));
  bool exists = false, thumb = true;
  const char* date = nullptr;
  cyc_state_ui_slot_info(0, &exists, &date, &thumb);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(thumb);
  EXPECT_STREQ(date, "2026-05-04 03:02");
  cyc_state_ui_slot_info(1, &exists, &date, &thumb);
  EXPECT_FALSE(exists);
}

TEST_F(States, UnreadableSlotsAndRefusedLoads) {
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_RETURN);  // no file
  EXPECT_STREQ(cyc_state_ui_message(), "No readable state in this slot");
  // No save has run yet in this test, so the folder has to be made before a stream can create the
  // slot file.
  mkdir((dir + "/saves").c_str(), 0777);
  { std::ofstream(slot(0), std::ios::binary); }  // empty
  press(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(cyc_state_ui_message(), "No readable state in this slot");
  // truncate extends the empty file to 67108865 bytes, one past the limit, without writing any
  // data.
  ASSERT_EQ(truncate(slot(0).c_str(), (64 << 20) + 1), 0);  // over 64 MiB
  press(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(cyc_state_ui_message(), "No readable state in this slot");
  EXPECT_TRUE(fake.loaded.empty());
  // A refused load leaves the panel open and the history whole.
  cyc_state_ui_close();
  for (int f = 0; f < 3; ++f) cyc_state_ui_frame(f * 4);
  ASSERT_TRUE(cyc_state_ui_open(false));
  // Replaces the oversized file with a good one, so that the next refusal comes from the host and
  // its own text is shown.
  press(SDL_SCANCODE_S);
  fake.refuse_load = true;
  press(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(cyc_state_ui_message(), "state: wrong cartridge");
  EXPECT_TRUE(cyc_state_ui_is_open());
  EXPECT_EQ(cyc_state_ui_history_size(), 3u);
  fake.refuse_load = false;
  press(SDL_SCANCODE_RETURN, true);  // a held Return does not load
  EXPECT_TRUE(fake.loaded.empty());
  press(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(cyc_state_ui_message(), "State loaded");
  EXPECT_FALSE(cyc_state_ui_is_open());
  // An accepted load empties the history, whose snapshots belong to the run that was left.
  EXPECT_EQ(cyc_state_ui_history_size(), 0u);
  ASSERT_EQ(fake.loaded.size(), 1u);
}

TEST_F(States, GridMovesAndPanelSwitches) {
  ASSERT_TRUE(cyc_state_ui_open(false));
  press(SDL_SCANCODE_UP);
  EXPECT_EQ(cyc_state_ui_selected(), 0);
  press(SDL_SCANCODE_RIGHT, true);  // arrows repeat
  EXPECT_EQ(cyc_state_ui_selected(), 1);
  // The grid is four columns wide: Down goes from 1 to 5. Right runs on across row ends, so five
  // presses lead from 5 to 10, and Down from there stops at the last slot, 11, instead of 14.
  press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(cyc_state_ui_selected(), 5);
  for (int i = 0; i < 5; ++i) press(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(cyc_state_ui_selected(), 10);
  press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(cyc_state_ui_selected(), 11);
  press(SDL_SCANCODE_S, true);  // a held S does not save
  EXPECT_EQ(fake.counter, 0u);
  // Asking for the other panel switches to it, and asking for the one already shown closes it. The
  // closing call still returns true.
  ASSERT_TRUE(cyc_state_ui_open(true));  // switches to rewind
  char status[320];
  cyc_state_ui_status(status, sizeof status);
  EXPECT_NE(std::strstr(status, "\"state_panel\":\"rewind\",\"state_slot\":12"), nullptr);
  ASSERT_TRUE(cyc_state_ui_open(false));
  ASSERT_TRUE(cyc_state_ui_open(false));
  EXPECT_FALSE(cyc_state_ui_is_open());
  EXPECT_STREQ(cyc_state_ui_message(), "Closed without loading a state");
  cyc_ui_host none = host;
  none.load_state = nullptr;
  cyc_state_ui_init(nullptr, &none);
  EXPECT_FALSE(cyc_state_ui_open(false));
  EXPECT_STREQ(cyc_state_ui_message(), "Save states and rewind are unavailable during online play");
}

TEST_F(States, RewindCapturesEveryIntervalAndDropsTheOldest) {
  // Not a multiple of 4, which shows that intervals count from the first capture and not from
  // frame 0.
  const int f = 17;
  int captures = 0;
  for (int frame = f; captures < 101; ++frame) {
    // Must be asked before the frame is handed over, because a capture moves the next due frame.
    // 101 captures cover frames 17 to 417; at depth 100 the first is dropped, leaving 21 to 417.
    const bool due = cyc_state_ui_capture_due(frame);
    EXPECT_EQ(due, (frame - f) % 4 == 0) << frame;
    cyc_state_ui_frame(frame);
    if (due) ++captures;
  }
  EXPECT_EQ(cyc_state_ui_history_size(), 100u);
  EXPECT_EQ(cyc_state_ui_history_frame(0), f + 4);
  EXPECT_EQ(cyc_state_ui_history_frame(99), f + 400);
  char status[320];
  cyc_state_ui_status(status, sizeof status);
  EXPECT_EQ(std::strncmp(status, "\"state_panel\":\"closed\",\"state_slot\":", 35), 0) << status;
  EXPECT_NE(std::strstr(status, ",\"rewind_count\":100,\"rewind_frame\":-1,\"rewind_enabled\":true"), nullptr);
  // While a panel is open the history is frozen.
  ASSERT_TRUE(cyc_state_ui_open(true));
  EXPECT_FALSE(cyc_state_ui_capture_due(f + 1000));
  cyc_state_ui_status(status, sizeof status);
  // Opening puts the cursor on the newest snapshot, 17 + 400; with the panel closed the same field
  // reads -1.
  EXPECT_NE(std::strstr(status, "\"rewind_frame\":417"), nullptr);
}

TEST_F(States, ConfigureClampsAndKeepsTheHistoryWhenUnchanged) {
  cyc_state_ui_configure(1, 1000, 0);
  EXPECT_EQ(cyc_state_ui_depth(), 240);
  EXPECT_EQ(cyc_state_ui_interval(), 1);
  for (int frame = 0; frame < 5; ++frame) cyc_state_ui_frame(frame);
  EXPECT_EQ(cyc_state_ui_history_size(), 5u);
  // The same request clamps to the same settings, so the history survives; the changed depth and
  // interval below empty it.
  cyc_state_ui_configure(1, 1000, 0);
  EXPECT_EQ(cyc_state_ui_history_size(), 5u);
  cyc_state_ui_configure(1, 4, 61);
  EXPECT_EQ(cyc_state_ui_interval(), 60);
  EXPECT_EQ(cyc_state_ui_history_size(), 0u);
  for (int frame = 0; frame < 5 * 60; frame += 60) cyc_state_ui_frame(frame);
  EXPECT_EQ(cyc_state_ui_history_size(), 4u);  // depth 4: the fifth drops the oldest
  EXPECT_EQ(cyc_state_ui_history_frame(0), 60);
}

TEST_F(States, LargeSnapshotsKeepTheTotalUnder128MiB) {
  // Three snapshots take 120 MiB. A fourth would make 160, so the oldest goes and frames 4, 8 and
  // 12 remain.
  fake.blob_size = 40u << 20;
  for (int i = 0; i < 4; ++i) cyc_state_ui_frame(i * 4);
  EXPECT_EQ(cyc_state_ui_history_size(), 3u);
  EXPECT_EQ(cyc_state_ui_history_frame(0), 4);
  // 65 MiB is below the total limit, yet such a snapshot is refused by itself, and the refusal
  // must not push out the older ones.
  fake.blob_size = 65u << 20;
  cyc_state_ui_frame(16);
  EXPECT_STREQ(cyc_state_ui_message(), "Rewind snapshot exceeds the memory limit");
  EXPECT_EQ(cyc_state_ui_history_size(), 3u);
  EXPECT_EQ(cyc_state_ui_history_frame(2), 12);
}

TEST_F(States, ResumingTheOldestFreesTheNewerAndCapturesFollowIt) {
  for (int i = 0; i < 10; ++i) cyc_state_ui_frame(100 + i * 4);
  ASSERT_EQ(cyc_state_ui_history_size(), 10u);
  ASSERT_TRUE(cyc_state_ui_open(true));
  cyc_state_ui_set_cursor(0);
  press(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(cyc_state_ui_message(), "Resumed from rewind");
  EXPECT_FALSE(cyc_state_ui_is_open());
  // The resumed snapshot stays as the newest entry, at frame 100, so the next capture is due at
  // 104.
  EXPECT_EQ(cyc_state_ui_history_size(), 1u);
  ASSERT_EQ(fake.loaded.size(), 1u);
  uint32_t counter;
  std::memcpy(&counter, fake.loaded[0].data(), 4);
  EXPECT_EQ(counter, 1u);  // the first blob
  EXPECT_FALSE(cyc_state_ui_capture_due(103));
  EXPECT_TRUE(cyc_state_ui_capture_due(104));
  // A frame counter that went back clears the history and captures at once.
  cyc_state_ui_frame(104);
  ASSERT_EQ(cyc_state_ui_history_size(), 2u);
  EXPECT_TRUE(cyc_state_ui_capture_due(50));
  cyc_state_ui_frame(50);
  EXPECT_EQ(cyc_state_ui_history_size(), 1u);
  EXPECT_EQ(cyc_state_ui_history_frame(0), 50);
}

TEST_F(States, RewindLeftRightAndDisabledHistory) {
  for (int i = 0; i < 3; ++i) cyc_state_ui_frame(i * 4);
  ASSERT_TRUE(cyc_state_ui_open(true));
  char status[320];
  press(SDL_SCANCODE_RIGHT);  // already the newest
  cyc_state_ui_status(status, sizeof status);
  EXPECT_NE(std::strstr(status, "\"rewind_frame\":8"), nullptr);
  press(SDL_SCANCODE_LEFT);
  // Three moves towards the older end over three snapshots stop at frame 0 and do not wrap to the
  // newest.
  press(SDL_SCANCODE_UP);
  press(SDL_SCANCODE_UP);
  cyc_state_ui_status(status, sizeof status);
  EXPECT_NE(std::strstr(status, "\"rewind_frame\":0"), nullptr);
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(cyc_state_ui_is_open());
  // Switching the history off also empties it.
  cyc_state_ui_configure(0, 100, 4);
  EXPECT_FALSE(cyc_state_ui_capture_due(100));
  cyc_state_ui_status(status, sizeof status);
  EXPECT_NE(std::strstr(status, "\"rewind_count\":0,\"rewind_frame\":-1,\"rewind_enabled\":false"), nullptr);
}

}  // namespace
