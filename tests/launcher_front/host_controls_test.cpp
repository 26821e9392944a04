// Controls a host game hands over (player 1's source, its systems, its sound switch) and the card of
// a controller port the game fixes, drawn headless over a fake host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_harness.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;

// Two different GUID texts of 32 characters each, so that a pad can match by GUID and still fail
// by path, or the other way round.
const char kGuidA[] = "030000005e0400008e02000010010000";
const char kGuidB[] = "03000000c82d00000160000000000000";

// The host side: one source record, an answer for every offer, the systems it can run.
struct FakeHost {
  LauncherHostSource src{};
  // A refusal still lands in offers but leaves src as it was, so a test can tell "asked and
  // refused" from "never asked".
  bool accept = true;
  // When false, get_input answers 0 and does not write to its out record.
  bool get_ok = true;
  std::vector<LauncherHostSource> offers;
  int32_t sound = 1;
  std::vector<const char*> systems;
  std::string image;  // what choosing a system's image answers ("" = cancelled)
  std::vector<int32_t> asked;
  LauncherHostControls record{};

  // The lambdas capture nothing, so that they convert to plain function pointers, and find their
  // object through record.user. That pointer is this, so a FakeHost must stay where it was built:
  // in a copy, the callbacks would still work on the first object.
  FakeHost() {
    record.players = 1;
    record.user = this;
    record.get_input = [](void* u, LauncherHostSource* out) {
      FakeHost& h = *static_cast<FakeHost*>(u);
      if (!h.get_ok) return 0;
      *out = h.src;
      return 1;
    };
    record.set_input = [](void* u, const LauncherHostSource* in) {
      FakeHost& h = *static_cast<FakeHost*>(u);
      h.offers.push_back(*in);
      if (h.accept) h.src = *in;
      return h.accept ? 1 : 0;
    };
    // Answers 1 even when image is empty. A cancelled choice therefore shows only as an empty
    // path, and the caller has to check the text as well as the return value.
    record.choose_system_image = [](void* u, int32_t system, char* out, int32_t size) {
      FakeHost& h = *static_cast<FakeHost*>(u);
      h.asked.push_back(system);
      snprintf(out, size, "%s", h.image.c_str());
      return 1;
    };
  }
  // Starts from an empty record, so arguments left out clear what an earlier call had set. Each
  // snprintf cuts its text to the field and terminates it.
  void set(int32_t kind, const char* guid = "", const char* path = "", const char* name = "") {
    src = LauncherHostSource{};
    src.kind = kind;
    snprintf(src.pad_guid, sizeof src.pad_guid, "%s", guid);
    snprintf(src.device_path, sizeof src.device_path, "%s", path);
    snprintf(src.display_name, sizeof src.display_name, "%s", name);
  }
  // The record borrows the vector's storage. Adding to systems afterwards could move it and leave
  // system_names dangling, and system_count has to be kept in step by hand.
  void list_systems() {
    systems = {"Handheld", "Console"};
    record.system_count = 2;
    record.system_names = systems.data();
  }
};

LauncherPadInfo pad(int32_t instance, const char* name, const char* guid) {
  LauncherPadInfo p{};
  p.instance_id = instance;
  snprintf(p.name, sizeof p.name, "%s", name);
  snprintf(p.guid, sizeof p.guid, "%s", guid);
  return p;
}

// Instance 1 and 2 have SDL paths, instance 3 has none.
const char* fake_path(int32_t instance) {
  switch (instance) {
    case 1:
      return "/dev/input/event11";
    case 2:
      return "/dev/input/event12";
    default:
      return nullptr;
  }
}

// Members are destroyed in reverse order, so the model goes while the ImGui context in h still
// exists. Tests change host.record after SetUp and expect the next frame to follow, so they rely
// on the launcher reading the record through the pointer it was given.
struct Host : ::testing::Test {
  Headless h;
  LauncherGameInfo g = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  FakeHost host;
  void SetUp() override {
    // Set before the model is built from g, so that there is a second player whom the one-player
    // host record does not cover.
    g.players = 2;
    model.reset(new lmtest::Model(&g));
    m = model->get();
    lng_set_pad_path_lookup(fake_path);
    zeltra_launcher_set_host_controls(&host.record);
  }
  // These registrations are global and outlive the fixture. Clearing them here, before host is
  // destroyed, keeps the next test from reaching a dead record.
  void TearDown() override {
    zeltra_launcher_set_host_controls(nullptr);
    lng_set_pad_path_lookup(nullptr);
    lng_set_connected_pads(nullptr, 0);
  }
  void pads(std::vector<LauncherPadInfo> list) { lng_set_connected_pads(list.data(), (int32_t)list.size()); }
};

// The list carries no count; the closing nullptr marks its end.
const char* const kSettingsList[] = {"video", "audio", "system", nullptr};

TEST_F(Host, RecordCountsOnlyWithPlayersAndNullClears) {
  // The BIOS does not apply to this game, so "system" rests on the record alone.
  struct Case {
    const char* what;
    const void* record;
    int32_t players;
    bool present, input;
  };
  // Has a player but neither input callback: the record counts and still brings the "system"
  // section, while lng_host_input_controls() has to return null.
  LauncherHostControls no_callbacks{};
  no_callbacks.players = 1;
  const Case cases[] = {
      {"null", nullptr, 1, false, false},
      {"no players", &host.record, 0, false, false},
      {"negative players", &host.record, -1, false, false},
      {"one player", &host.record, 1, true, true},
      {"callbacks missing", &no_callbacks, 1, true, false},
  };
  for (const Case& c : cases) {
    // Written before the record is handed over, so the count is in place whether it is looked at
    // on registration or on a later query.
    host.record.players = c.players;
    zeltra_launcher_set_host_controls(c.record);
    EXPECT_EQ(lng_host_controls() != nullptr, c.present) << c.what;
    EXPECT_EQ(lng_host_input_controls() != nullptr, c.input) << c.what;
    EXPECT_EQ(find_composed(kSettingsList, "system", m) != nullptr, c.present) << c.what;
  }
}

TEST_F(Host, SourceRecordReadsAndRewritesOldKinds) {
  struct Case {
    int32_t kind;
    const char* name;
    bool accept;
    const char* label;
    int32_t returned;
    size_t offers;
  };
  const Case cases[] = {
      {3, "", true, "None", 3, 0},
      {1, "", true, "Keyboard", 1, 0},
      {4, "Arcade Stick", true, "Arcade Stick", 4, 0},
      {4, "", true, "Selected controller", 4, 0},
      // Kinds 0 and 2 are offered back as the keyboard, returned as such only when the host takes it.
      {0, "", true, "Keyboard", 1, 1},
      {2, "", true, "Keyboard", 1, 1},
      {2, "", false, "Keyboard", 2, 1},
  };
  for (const Case& c : cases) {
    host.set(c.kind, "", "", c.name);
    host.accept = c.accept;
    host.offers.clear();
    EXPECT_EQ(host_input().kind, c.returned) << c.kind << c.name;
    ASSERT_EQ(host.offers.size(), c.offers) << c.kind;
    if (c.offers) EXPECT_EQ(host.offers[0].kind, 1);
    host.offers.clear();
    // An accepted offer has turned src into the keyboard by now: for the row {2, accepted},
    // src.kind is 1 after host_input(). The old kind is put back so that host_source_label() has
    // to deal with it by itself.
    host.src.kind = c.kind;
    EXPECT_STREQ(host_source_label(), c.label) << c.kind << c.name;
  }
  // A host that cannot answer offers nothing back.
  host.get_ok = false;
  host.offers.clear();
  // A failed read also yields kind 0, which must not be mistaken for an old kind 0 record and
  // offered back as the keyboard.
  EXPECT_EQ(host_input().kind, 0);
  EXPECT_TRUE(host.offers.empty());
}

TEST_F(Host, HostTextsWithoutTerminatorAreCut) {
  host.set(4);
  // Fills the whole array and leaves no terminating zero, so a plain strlen on the host's field
  // would run past its end. The label has to give up the last character to make room for one.
  memset(host.src.display_name, 'x', sizeof host.src.display_name);
  memset(host.src.pad_guid, '1', sizeof host.src.pad_guid);
  EXPECT_EQ(strlen(host_source_label()), sizeof host.src.display_name - 1);
  EXPECT_EQ(strlen(host_input().pad_guid), 32u);
}

TEST_F(Host, SelectedPadLiveNeedsItsPathAndGuid) {
  pads({pad(1, "Pad A", kGuidA), pad(2, "Pad B", kGuidB)});
  struct Case {
    int32_t kind;
    const char* guid;
    const char* path;
    bool live;
  };
  const Case cases[] = {
      {1, "", "", true},
      {3, "", "", false},
      {4, kGuidA, "/dev/input/event11", true},
      {4, kGuidB, "/dev/input/event12", true},
      {4, kGuidA, "/dev/input/event12", false},  // the path of another pad
      {4, kGuidB, "/dev/input/event99", false},  // unplugged
  };
  // The keyboard is live without a pad and None is not. A pad needs both halves to agree on one
  // device: event12 belongs to instance 2, whose GUID is kGuidB, so pairing that path with kGuidA
  // fails although both values are present among the connected pads.
  for (const Case& c : cases) {
    host.set(c.kind, c.guid, c.path);
    EXPECT_EQ(host_selected_pad_live(), c.live) << c.kind << " " << c.path;
  }
}

TEST_F(Host, ChoosingAPadFillsTheRecordAndTheModelOnlyWhenAccepted) {
  // Instance 3 has no path and instance 2 a short GUID: neither can be named to the host.
  pads({pad(3, "No Path", kGuidA), pad(1, "Pad A", kGuidA), pad(2, "Short", "0300")});
  // Starting on the keyboard gives the refusal below a known kind, 1, that has to survive.
  host.set(1);
  auto body = [&] {
    if (ImGui::BeginCombo("##c", "open", ImGuiComboFlags_None)) {
      draw_source_selectables(m, 0);
      ImGui::EndCombo();
    }
  };
  // Opens the combo and lets its popup settle where it stays.
  auto open_combo = [&] {
    // click_at adds 4 to each coordinate, so the press lands at (14, 14), inside the combo that is
    // the window's first item.
    h.click_at(ImVec2(10, 10), body);
    h.frame(body);
  };
  h.frame(body);
  open_combo();
  ASSERT_TRUE(has_label("None"));
  EXPECT_FALSE(has_label("(no gamepad connected)"));
  // The first item after "Keyboard" is the only nameable pad.
  ImVec2 kb = label_pos("Keyboard");
  // The row height is measured between the two fixed rows and added once more. With "None" at y 40
  // and "Keyboard" at y 60, the first pad is at y 80. A change in the order of the rows breaks
  // this.
  ImVec2 first_pad(kb.x, kb.y + (kb.y - label_pos("None").y));

  // A refusal changes neither side.
  host.accept = false;
  int32_t before = m->settings.player_source[0];
  h.click_at(first_pad, body);
  ASSERT_EQ(host.offers.size(), 1u);
  EXPECT_EQ(host.offers[0].kind, 4);
  EXPECT_EQ(host.src.kind, 1);
  EXPECT_EQ(m->settings.player_source[0], before);
  // Makes sure the later check for 2 proves a change and not a value that was there from the
  // start.
  EXPECT_NE(before, 2);

  host.accept = true;
  // Choosing an entry closed the popup, so it has to be opened again before each further choice.
  open_combo();
  h.click_at(first_pad, body);
  ASSERT_EQ(host.src.kind, 4);
  EXPECT_STREQ(host.src.pad_guid, kGuidA);
  EXPECT_STREQ(host.src.device_path, "/dev/input/event11");
  EXPECT_STREQ(host.src.display_name, "Pad A");
  // Host and model number their sources differently: the host's kind 4 becomes source 2 in the
  // model, with the pad's instance beside it, and the host's kind 3, None, becomes source 0.
  EXPECT_EQ(m->settings.player_source[0], 2);
  EXPECT_EQ(m->pad_instance[0], 1);

  // "None" goes through the host too.
  open_combo();
  h.click_at(label_pos("None"), body);
  EXPECT_EQ(host.src.kind, 3);
  EXPECT_EQ(m->settings.player_source[0], 0);
}

TEST_F(Host, NoNameablePadSaysSo) {
  pads({pad(3, "No Path", kGuidA)});
  auto body = [&] { draw_host_sources(m); };
  h.frame(body);
  EXPECT_TRUE(has_label("(no gamepad connected)"));
}

TEST_F(Host, OtherPlayersKeepTheLaunchersOwnSources) {
  auto body = [&] { draw_source_selectables(m, 1); };
  h.frame(body);
  // Cleared after the first draw, so that only an offer caused by the click would be counted. The
  // host's record covers one player, and index 1 is the second.
  host.offers.clear();
  h.click_at(label_pos("Keyboard"), body);
  EXPECT_TRUE(host.offers.empty());
  EXPECT_EQ(m->settings.player_source[1], 1);
}

TEST_F(Host, ControllerPageShowsOnlyTheHostBlock) {
  pads({pad(1, "Pad A", kGuidA)});
  auto body = [&] { draw_controller_config_view(m, &h.theme); };
  // Only pad A is connected, so this choice is a pad that has gone. The page still has to show its
  // stored name beside the warning.
  host.set(4, kGuidB, "/dev/input/event12", "Old Pad");
  h.frame(body);
  EXPECT_TRUE(has_label("Gameplay controller"));
  EXPECT_TRUE(has_label("Old Pad"));
  EXPECT_TRUE(has_label("Selected controller is disconnected. Another controller will not replace it."));
  EXPECT_TRUE(
      has_label("Choose None, Keyboard, or a connected controller by name. Only the selected device controls "
                "gameplay."));
  EXPECT_FALSE(has_label("CONTROLLER - PLAYER"));
  EXPECT_FALSE(has_label("Deadzone"));

  host.set(4, kGuidA, "/dev/input/event11", "Pad A");
  h.frame(body);
  EXPECT_FALSE(has_label("Selected controller is disconnected. Another controller will not replace it."));

  // Without the callbacks the page is the launcher's own, and the card's preview is the host's label.
  LauncherHostControls bare{};
  bare.players = 1;
  zeltra_launcher_set_host_controls(&bare);
  h.frame(body);
  EXPECT_TRUE(has_label("CONTROLLER - PLAYER"));
  EXPECT_FALSE(has_label("Gameplay controller"));
}

TEST_F(Host, PlayerCardPreviewIsTheHostsLabel) {
  // No pad is connected in this test, so the name on the card can come only from the host's
  // record.
  host.set(4, kGuidA, "/dev/input/event11", "Arcade Stick");
  h.frame([&] { panel_controller_draw(m, &h.theme); });
  EXPECT_TRUE(has_label("Arcade Stick"));
}

TEST_F(Host, PlayerStripHoldsItsTabUntilAnArrowKey) {
  auto body = [&] { panel_controller_draw(m, &h.theme); };
  // Several idle frames in a row, because a tab bar that reselects its tab on its own would show
  // it only after the first one.
  for (int i = 0; i < 3; i++) h.frame(body);
  EXPECT_EQ(launcher_model_player_tab(m), 0);
  ImGuiIO& io = ImGui::GetIO();
  // Headless maps each ImGui key to slot 300 + k, so the key is pressed through KeyMap and not by
  // its enum value. The frames after the release give the new tab time to reach the model.
  io.KeysDown[io.KeyMap[ImGuiKey_RightArrow]] = true;
  h.frame(body);
  io.KeysDown[io.KeyMap[ImGuiKey_RightArrow]] = false;
  h.frame(body);
  h.frame(body);
  EXPECT_EQ(launcher_model_player_tab(m), 1);
}

TEST_F(Host, SystemListHandsAChosenImageToTheModel) {
  auto body = [&] { panel_system_draw(m, &h.theme); };
  host.list_systems();
  host.image = "";
  h.frame(body);
  EXPECT_FALSE(has_label("SYSTEM"));
  EXPECT_FALSE(has_label("BIOS"));
  // Every system row carries the same button text and label_pos() returns only the first match, so
  // the positions are collected by hand in drawing order.
  std::vector<ImVec2> buttons;
  for (const auto& l : fronttest::labels())
    if (l.text == "Choose folder") buttons.push_back(l.pos);
  ASSERT_EQ(buttons.size(), 2u);
  h.click_at(buttons[1], body);
  // The host is asked by the system's index: the second button stands for index 1, "Console".
  EXPECT_EQ(host.asked, std::vector<int32_t>{1});
  EXPECT_STREQ(m->media_path, "");  // cancelled: nothing handed on
  host.image = "/games/console.iso";
  h.click_at(buttons[1], body);
  EXPECT_STREQ(m->media_path, "/games/console.iso");

  // A record without a list falls back to the launcher's own rows.
  host.record.system_count = 0;
  // The record itself stays registered; a count of 0 is enough to bring the launcher's rows back.
  h.frame(body);
  EXPECT_TRUE(has_label("SYSTEM"));
}

TEST_F(Host, EnableSoundWritesTheHostsSwitch) {
  auto body = [&] { panel_audio_draw(m, &h.theme); };
  h.frame(body);
  EXPECT_FALSE(has_label("Enable sound"));  // not offered
  // The switch is offered by a non-null pointer, and the page writes through it straight into
  // host.sound.
  host.record.sound_enabled = &host.sound;
  h.frame(body);
  ASSERT_TRUE(has_label("Enable sound"));
  ImVec2 at = label_pos("Enable sound");
  EXPECT_LT(at.y, label_pos("Volume").y);
  // The box sits to the right of its text, so the click has to skip the label: with the text at x
  // 20, 90 wide and a spacing of 8, box_x is 118, and click_at adds 4 more.
  float box_x = at.x + ImGui::CalcTextSize("Enable sound").x + ImGui::GetStyle().ItemSpacing.x;
  h.click_at(ImVec2(box_x, at.y), body);
  EXPECT_EQ(host.sound, 0);
  h.click_at(ImVec2(box_x, at.y), body);
  EXPECT_EQ(host.sound, 1);
  zeltra_launcher_set_host_controls(nullptr);
  h.frame(body);
  EXPECT_FALSE(has_label("Enable sound"));
}

// The fixed-controller card over a test game-info's record.
struct FixedHost {
  struct Call {
    int32_t what, value;
    // Whether the state buffer arrived with all its bytes zero, noted during the call because the
    // buffer belongs to the caller.
    bool zeroed;
  };
  std::vector<Call> calls;
  int32_t current = 1;
  const char* devices[3] = {"Built-in microphone", "USB headset", "Line in"};
  LauncherFixedController record{};
  // record points into this object through devices, current and user, so a FixedHost must not be
  // copied or moved once built.
  FixedHost() {
    record.port = 0;
    record.title = "MICROPHONE";
    record.name = "Controller II microphone";
    record.description = "This port is wired to a microphone.";
    record.devices = devices;
    record.device_count = 3;
    record.current = &current;
    record.gain_offered = 1;
    record.gain_db = 12;
    record.mic_test_offered = 1;
    record.user = this;
    record.state = [](void* u, int32_t what, int32_t value, uint8_t* state) {
      bool zeroed = true;
      // Reads all kFixedStateBytes bytes, so the caller has to pass a buffer of at least that
      // size.
      for (int32_t i = 0; i < kFixedStateBytes; i++) zeroed = zeroed && state[i] == 0;
      static_cast<FixedHost*>(u)->calls.push_back({what, value, zeroed});
    };
  }
};

struct Fixed : ::testing::Test {
  Headless h;
  FixedHost fixed;
  LauncherGameInfo g = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  void SetUp() override {
    // The card keeps state outside the model, such as a running microphone test. It is reset
    // before and after each test so that none starts with another's leftovers.
    lng_fixed_controller_reset();
    g.fixed_controller = &fixed.record;
    model.reset(new lmtest::Model(&g));
    m = model->get();
  }
  void TearDown() override { lng_fixed_controller_reset(); }
};

TEST_F(Fixed, CardReplacesThePlayerPanelAndReportsItsChanges) {
  auto body = [&] { panel_controller_draw(m, &h.theme); };
  h.frame(body);
  for (const char* text : {"Microphone boost", "Test microphone"}) EXPECT_TRUE(has_label(text)) << text;
  EXPECT_FALSE(has_label("Configure"));
  // Drawing the card is not a change, so the host must not have been called yet.
  EXPECT_TRUE(fixed.calls.empty());

  h.click_at(label_pos("Test microphone"), body);
  ASSERT_EQ(fixed.calls.size(), 1u);
  EXPECT_EQ(fixed.calls[0].what, kFixedMicTest);
  EXPECT_EQ(fixed.calls[0].value, 1);
  // The button's text depends on whether the test runs, so a fresh frame is drawn before looking
  // for the new label.
  h.frame(body);
  EXPECT_TRUE(has_label("Stop microphone test"));
  h.click_at(label_pos("Stop microphone test"), body);
  ASSERT_EQ(fixed.calls.size(), 2u);
  EXPECT_EQ(fixed.calls[1].value, 0);

  // Without the record the player's own panel is back.
  g.fixed_controller = nullptr;
  // The record reaches the model through the game info at construction, so a new model is built.
  // This deletes the old one, and m has to be set again before body draws, since body reads the
  // member m on each call.
  model.reset(new lmtest::Model(&g));
  m = model->get();
  h.frame(body);
  EXPECT_TRUE(has_label("Configure"));
  EXPECT_FALSE(has_label("Test microphone"));
}

TEST_F(Fixed, FrameStepTellsTheHostOnlyWhileTheCardIsOffScreen) {
  struct Case {
    int32_t view;
    const int32_t* current;
    bool called;
    int32_t value;
  };
  const int32_t two = 2;
  const Case cases[] = {
      {0, &two, false, 0},  // the dashboard shows the card
      {1, &two, true, 2},
      {4, nullptr, true, 0},
  };
  // The value passed on is the current device, or 0 when the record has no current pointer: view 1
  // with two gives 2, and view 4 with null gives 0. The record is edited in place, without a new
  // model.
  for (const Case& c : cases) {
    fixed.calls.clear();
    fixed.record.current = c.current;
    m->view = c.view;
    lng_fixed_controller_frame(m);
    ASSERT_EQ(fixed.calls.size(), c.called ? 1u : 0u) << c.view;
    if (!c.called) continue;
    EXPECT_EQ(fixed.calls[0].what, kFixedHidden);
    EXPECT_EQ(fixed.calls[0].value, c.value);
    EXPECT_TRUE(fixed.calls[0].zeroed);
  }
  // Another port's tab on the dashboard hides the card as well.
  fixed.calls.clear();
  // The selected tab is still player 0, so a card on port 1 is not on screen even in the dashboard
  // view.
  fixed.record.port = 1;
  m->view = 0;
  lng_fixed_controller_frame(m);
  EXPECT_EQ(fixed.calls.size(), 1u);
  // A record without a callback is left alone; so is a model without a record.
  fixed.record.state = nullptr;
  fixed.calls.clear();
  m->view = 1;
  lng_fixed_controller_frame(m);
  lng_fixed_controller_frame(nullptr);
  EXPECT_TRUE(fixed.calls.empty());
}

TEST_F(Fixed, LeavingTheCardEndsAMicrophoneTest) {
  auto body = [&] { panel_controller_draw(m, &h.theme); };
  h.frame(body);
  h.click_at(label_pos("Test microphone"), body);
  h.frame(body);
  ASSERT_TRUE(has_label("Stop microphone test"));
  m->view = 1;
  // The step has to run while the view is away from the dashboard, since this is where the running
  // test ends. Back on view 0, the button offers to start one again.
  lng_fixed_controller_frame(m);
  m->view = 0;
  h.frame(body);
  EXPECT_TRUE(has_label("Test microphone"));
}

}  // namespace
