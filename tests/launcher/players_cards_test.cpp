// Players, tabs and ports, the multitap, memory-card slots, host cards, and the empty card image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher_fixture.h"
#include "util/atomic_file_seam.h"

using lmtest::Model;

namespace {

// Drives the launcher model through its C functions: a test fills a LauncherGameInfo, wraps it in
// a Model and checks what the model reports or has stored. The player tests change the info
// between models and build a new Model after each change. The card tests feed the model through
// callbacks, either a lone inspector or a host card service, and the last two write real card
// images into a scratch folder.
TEST(LauncherPlayers, NesAndPortMasks) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model nes(&info);
  EXPECT_EQ(launcher_model_visible_player_count(nes.get()), 1);
  EXPECT_EQ(launcher_model_player_tabs(nes.get()), 0);
  EXPECT_EQ(launcher_model_controller_port(nes.get(), 0), 0);
  EXPECT_EQ(launcher_model_controller_port(nes.get(), 1), -1);
  EXPECT_EQ(launcher_model_card_tabs(nes.get()), 0);
  // The netplay room size is separate from the local player count: one visible player here, but
  // room for two.
  EXPECT_EQ(launcher_model_netplay_room_max_players(nes.get(), true), 2);
  EXPECT_FALSE(launcher_model_multitap_available(nes.get()));

  // Each set bit is a controller port, and tabs number the set bits from the lowest. Bits 1 and 3
  // give two tabs: tab 0 is port 1 and tab 1 is port 3. Tab 2 and tab -1 have no port and give -1.
  info.player_tab_kind = (1 << 1) | (1 << 3);
  info.players = 4;
  Model mask(&info);
  EXPECT_EQ(launcher_model_player_tabs(mask.get()), 2);
  EXPECT_EQ(launcher_model_controller_port(mask.get(), 0), 1);
  EXPECT_EQ(launcher_model_controller_port(mask.get(), 1), 3);
  EXPECT_EQ(launcher_model_controller_port(mask.get(), 2), -1);
  EXPECT_EQ(launcher_model_controller_port(mask.get(), -1), -1);
}

TEST(LauncherPlayers, PsxMultitap) {
  LauncherGameInfo info = lmtest::blank_info();
  info.platform = "PLAYSTATION";
  // A game for twelve players still gets a netplay room of at most eight.
  info.players = 12;
  Model m(&info);
  EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), false), 8);
  info.players = 4;
  Model psx(&info);
  EXPECT_EQ(launcher_model_visible_player_count(psx.get()), 2);
  launcher_model_toggle_multitap(psx.get());
  EXPECT_EQ(launcher_model_visible_player_count(psx.get()), 4);
  // Index 3 is valid only while four players are shown. Switching the multitap off leaves indexes
  // 0 and 1, so the selection has to drop to 1.
  psx->controller_player = 3;
  launcher_model_toggle_multitap(psx.get());
  EXPECT_EQ(psx->controller_player, 1);
  EXPECT_EQ(launcher_model_visible_player_count(psx.get()), 2);
}

TEST(LauncherCards, CardFileInspectionAndPaths) {
  LauncherGameInfo info = lmtest::blank_info();
  info.platform = "PLAYSTATION";
  info.memcard_inspect = [](const char*, LauncherMemcardInspect* out) -> int32_t {
    out->formatted = 1;
    // Block n becomes bit n of the mask: 1 + 2 + 0x4000 = 0x4003.
    out->blocks[0] = out->blocks[1] = out->blocks[14] = 1;
    return 1;
  };
  Model m(&info);
  launcher_model_set_memcard_path(m.get(), 0, "/cards/a.mcr");
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0x4003);
  EXPECT_EQ(m->memcard[0].formatted, 1);
  // Without any inspection nothing is known of a card: no blocks.
  info.memcard_inspect = nullptr;
  Model bare(&info);
  EXPECT_EQ(launcher_model_memcard_blocks_used(bare.get(), 0), 0);
  EXPECT_EQ(launcher_model_memcard_blocks_used(bare.get(), 1), 0);
  EXPECT_EQ(launcher_model_memcard_blocks_used(bare.get(), 2), 0);
  launcher_model_toggle_memcard(bare.get(), 1);
  EXPECT_EQ(bare->settings.memcard_enabled[1], 1);
}

// Callbacks for a host card service. Paths holding "bad" are refused, and inspect reports
// out-of-range values so the test can see the model correct them.
struct FakeHostCards {
  static int selects;
  static int32_t select(void*, int32_t, const char* path, char* status, int32_t cap) {
    ++selects;
    if (strstr(path, "bad")) {
      snprintf(status, cap, "%s", "");
      return 1;
    }
    return 0;
  }
  static int32_t inspect(void*, int32_t, const char*, LauncherHostCardInfo* info) {
    info->present = 7;
    info->capacity = 15;
    info->used = 40;
    // Fills the whole array and leaves no terminating zero; the model must end the text itself.
    memset(info->data, 'x', sizeof info->data);
    return 0;
  }
};
int FakeHostCards::selects = 0;

// Works on a copy, so the shared "psx" profile stays as it is for other tests. The copy is static
// because the model keeps the pointer after this returns.
const LauncherSystemProfile* host_card_profile() {
  static LauncherSystemProfile p = *launcher_profile_by_id("psx");
  p.card_kind = 3;
  p.dashboard_tabs = 1;
  return &p;
}

TEST(LauncherCards, HostCardsThroughTheService) {
  LauncherGameInfo info = lmtest::blank_info();
  int handle = 0;
  LauncherHostCardService service = {&handle, 2, nullptr, FakeHostCards::select, nullptr, 0, FakeHostCards::inspect};
  info.host_cards = &service;
  Model m(&info);
  m->profile = host_card_profile();
  // A path of 600 characters must be refused with a message, not cut to fit and then selected.
  std::string long_path(600, 'c');
  EXPECT_FALSE(launcher_model_select_card_path(m.get(), 0, long_path.c_str(), false));
  EXPECT_STREQ(m->memcard[0].status, "The memory-card path is too long.");
  EXPECT_STREQ(m->settings.memcard_path[0], "");
  EXPECT_FALSE(launcher_model_select_card_path(m.get(), 0, "bad.card", false));
  EXPECT_STREQ(m->memcard[0].status, "The host rejected this memory card.");
  launcher_model_new_memcard(m.get(), 1, "new.card");
  EXPECT_STREQ(m->memcard[1].status, "Creating memory cards is unavailable.");
  ASSERT_TRUE(launcher_model_select_card_path(m.get(), 0, "good.card", false));
  EXPECT_STREQ(m->settings.memcard_path[0], "good.card");
  // inspect gave present 7, used 40 and unterminated data. The model stores 1 for present, caps
  // used at the capacity of 15 and puts a zero in the last data byte.
  EXPECT_EQ(m->memcard[0].host_info.present, 1);
  EXPECT_EQ(m->memcard[0].host_info.used, 15);
  EXPECT_EQ(m->memcard[0].host_info.data[159], 0);
  EXPECT_EQ(launcher_model_card_tabs(m.get()), 2);
  EXPECT_EQ(launcher_model_host_card_blocking_slot(m.get()), -1);
  m->host_owns_settings = 1;
  EXPECT_FALSE(launcher_model_select_card_path(m.get(), 1, "good.card", false));
  EXPECT_STREQ(m->memcard[1].status, "Close the game before changing memory cards.");
  // The model reads the service through its pointer, so the new count takes effect without a new
  // Model. With three slots even slot 0, which worked above, is refused.
  service.slot_count = 3;
  // Cleared so that the refusal checked next can't be the one about closing the game.
  m->host_owns_settings = 0;
  EXPECT_FALSE(launcher_model_select_card_path(m.get(), 0, "good.card", false));
  EXPECT_STREQ(m->memcard[0].status, "Host memory-card paths are unavailable.");
}

// Frame checksums recomputed by Python from the file itself.
TEST(LauncherCards, EmptyCardImage) {
  testutil::ScratchDir dir;
  std::string card = dir.file("new.mcr");
  ASSERT_EQ(zeltraui_memcard_format_file(card.c_str()), 0);
  auto bytes = testutil::read_file(card);
  ASSERT_EQ(bytes.size(), 131072u);
  // Frames are 128 bytes. Offset 8064 is frame 63, the last of the first 8192-byte block, and it
  // repeats frame 0.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, bytes.begin() + 8064));
  EXPECT_EQ(bytes[0], 'M');
  // The frame's last byte is the XOR of the 127 before it: 'M' 0x4D ^ 'C' 0x43 = 0x0E.
  EXPECT_EQ(bytes[127], 0x0E);
  EXPECT_TRUE(std::all_of(bytes.begin() + 8192, bytes.end(), [](unsigned char b) { return b == 0xFF; }));
  // Checks the first 36 frames, then prints the first byte of frame 1 (0xA0 is 160) and the first
  // four bytes of frame 16.
  std::string py = testutil::run_capture(
      "python3 -c \"import sys,functools; d=open(sys.argv[1],'rb').read(); "
      "print(all(functools.reduce(lambda a,b:a^b, d[n*128:n*128+127]) == d[n*128+127] for n in range(36)), "
      "d[128], d[16*128:16*128+4].hex())\" '" +
      card + "'");
  EXPECT_EQ(py, "True 160 ffffffff");
  struct stat st;
  ASSERT_EQ(stat(card.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second call leaves the first card whole.
  EXPECT_EQ(zeltraui_memcard_format_file(card.c_str()), -1);
  EXPECT_EQ(testutil::read_file(card), bytes);
  EXPECT_EQ(zeltraui_memcard_format_file(""), -1);
  EXPECT_EQ(zeltraui_memcard_format_file(nullptr), -1);
}

TEST(LauncherCards, FailedCardWriteLeavesNoFile) {
  testutil::ScratchDir dir;
  std::string card = dir.file("broken.mcr");
  for (zeltra_atomic_step step : {ZELTRA_STEP_WRITE, ZELTRA_STEP_FSYNC, ZELTRA_STEP_RENAME}) {
    // Static because a lambda that captures nothing can still name it, and only such a lambda
    // converts to the plain function pointer the hook takes.
    static zeltra_atomic_step failing;
    failing = step;
    zeltra_atomic_file_set_fault_hook([](void*, zeltra_atomic_step s, const char*) { return s == failing ? EIO : 0; },
                                      nullptr);
    EXPECT_EQ(zeltraui_memcard_format_file(card.c_str()), -1);
    // The hook outlives the loop body, so leaving it set would also fail the write after the loop.
    zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
    // Looks at the whole folder, so a leftover temporary file fails the test as well as a partial
    // card.
    EXPECT_TRUE(dir.entries().empty()) << step;
  }
  // And the next attempt succeeds.
  EXPECT_EQ(zeltraui_memcard_format_file(card.c_str()), 0);

  LauncherGameInfo info = lmtest::blank_info();
  info.platform = "PLAYSTATION";
  Model m(&info);
  // A nonzero mask planted beforehand shows that making a new card clears it, since the last check
  // expects 0.
  m->memcard[0].block_mask = 0x1234;
  launcher_model_new_memcard(m.get(), 0, card.c_str());  // exists: nothing changes
  EXPECT_STREQ(m->settings.memcard_path[0], "");
  launcher_model_new_memcard(m.get(), 0, dir.file("second.mcr").c_str());
  EXPECT_EQ(std::string(m->settings.memcard_path[0]), dir.file("second.mcr"));
  EXPECT_EQ(m->memcard[0].created, 1);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);
}

}  // namespace
