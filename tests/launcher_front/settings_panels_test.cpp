// The video, shader, audio and controller panels drawn headless over the NES hand-off.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "front_harness.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;
namespace fs = std::filesystem;

const char* const kShortcuts[] = {"Menu", "Pause"};

// The game's hand-off as the menu builds it: the video rows it offers and host bindings.
LauncherGameInfo nes_handoff() {
  LauncherGameInfo g = fronttest::game_info(nullptr);
  g.integer_scale_offered = 1;
  g.sharp_filter_offered = 1;
  g.rewind_offered = 1;
  g.vsync_offered = 1;
  g.shader_offered = 1;
  g.host_bindings = 1;
  g.assist_labels = kShortcuts;
  g.assist_count = 2;
  return g;
}

struct Panels : ::testing::Test {
  Headless h;
  LauncherGameInfo g = nes_handoff();
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  void SetUp() override { open(); }
  void TearDown() override {
    lng_set_shader_folder(nullptr);
    lng_set_connected_pads(nullptr, 0);
  }
  void open() {
    model.reset(new lmtest::Model(&g));
    m = model->get();
    m->settings.vsync = 1;
    m->settings.volume = 50;
  }
  void video() {
    h.frame([&] { panel_video_draw(m, &h.theme); });
  }
};

TEST_F(Panels, NesVideoRowsInOrder) {
  lng_set_shader_folder("/nonexistent-shaders");
  video();
  const char* rows[] = {"DISPLAY", "Window scale", "Integer scaling", "Fullscreen",    "Scaling filter",
                        "Shader",  "VSync",        "Rewind",          "Rewind buffer", "Rewind interval"};
  float last_y = -1;
  for (const char* r : rows) {
    ASSERT_TRUE(has_label(r)) << r;
    EXPECT_GT(label_pos(r).y, last_y) << r;
    last_y = label_pos(r).y;
  }
  for (const char* absent : {"Run-ahead", "Renderer", "Aspect ratio", "Frame blending", "Window size", "HD textures"})
    EXPECT_FALSE(has_label(absent)) << absent;
}

TEST_F(Panels, SkipMoviesRowFollowsItsOwnOfferAndPs2ShowsFullscreenOnly) {
  g = fronttest::game_info(nullptr);
  g.fmv_filter_offered = 1;
  open();
  video();
  EXPECT_TRUE(has_label("FMV filtering"));
  EXPECT_FALSE(has_label("Skip FMVs"));
  g = fronttest::game_info(nullptr);
  g.skip_fmv_offered = 1;  // alone it makes the layout the extended one, with the row
  open();
  video();
  EXPECT_TRUE(has_label("Skip FMVs"));
  EXPECT_FALSE(has_label("FMV filtering"));
  g = nes_handoff();
  open();
  m->profile = launcher_profile_by_id("ps2");
  video();
  EXPECT_TRUE(has_label("DISPLAY"));
  EXPECT_TRUE(has_label("Fullscreen"));
  for (const char* absent : {"Window scale", "Integer scaling", "Scaling filter", "VSync", "Rewind"})
    EXPECT_FALSE(has_label(absent)) << absent;
}

TEST_F(Panels, WindowScaleLabelsAndStores) {
  struct Case {
    int32_t stored;
    const char* label;
    int32_t after;
  };
  // 0 reads "1x" and is stored as 1; 7 names no choice and the model keeps the scale in range.
  const Case cases[] = {{0, "1x", 1}, {-3, "1x", 1}, {1, "1x", 1}, {4, "4x", 4}, {7, "", 6}};
  for (const Case& c : cases) {
    EXPECT_STREQ(video_scale_label(c.stored), c.label) << c.stored;
    m->settings.window_scale = c.stored;
    video();
    EXPECT_EQ(m->settings.window_scale, c.after) << c.stored;
  }
  // In fullscreen the row is disabled and the stored scale stays.
  m->settings.window_scale = 0;
  m->settings.fullscreen = 1;
  video();
  EXPECT_EQ(m->settings.window_scale, 0);
}

TEST_F(Panels, VrrListedOnlyWhenOffered) {
  lng_set_shader_folder("/nonexistent-shaders");
  for (int offered = 0; offered <= 1; offered++) {
    g.vsync_vrr_offered = offered;
    open();
    video();
    ImVec2 at = label_pos("VSync");
    ASSERT_GE(at.y, 0);
    // The combo sits at the row's right edge.
    h.click_at(ImVec2(ImGui::GetIO().DisplaySize.x - 30, at.y), [&] { panel_video_draw(m, &h.theme); });
    h.frame([&] { panel_video_draw(m, &h.theme); });
    EXPECT_TRUE(has_label("Adaptive")) << offered;
    EXPECT_EQ(has_label("VRR"), offered == 1);
  }
}

// The Hotkeys panel shows the profile's hotkeys: none for the NES, the first eleven for the PlayStation
// (and without a profile), the solar ones too where the game offers the sensor.
TEST_F(Panels, HotkeysFollowTheProfile) {
  struct Case {
    const char* profile;  // null: no profile
    bool solar;
    bool panel, solar_rows;
  } cases[] = {{"nes", false, false, false},
               {"psx", false, true, false},
               {nullptr, false, true, false},
               {"psx", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile ? c.profile : "none");
    m->profile = c.profile ? launcher_profile_by_id(c.profile) : nullptr;
    m->solar_offered = c.solar;
    h.frame([&] { panel_hotkeys_draw(m, &h.theme); });
    EXPECT_EQ(has_label("HOTKEYS"), c.panel);
    EXPECT_EQ(has_label(launcher_hotkey_name(0)), c.panel);
    EXPECT_EQ(has_label(launcher_hotkey_name(10)), c.panel);
    EXPECT_FALSE(has_label(launcher_hotkey_name(14)));
    EXPECT_EQ(has_label(launcher_hotkey_name(11)), c.solar_rows);
  }
}

// The audio panel's optional rows: the output devices, the high-quality sound switch and the MSU-1 help.
TEST_F(Panels, AudioOutputDeviceSpuAndMsuHelp) {
  auto audio = [&] { panel_audio_draw(m, &h.theme); };
  lng_set_audio_devices(nullptr, 0);
  h.frame(audio);
  EXPECT_FALSE(has_label("Output device"));
  EXPECT_FALSE(has_label("High-quality SPU"));
  const char* const devices[] = {"Speakers", "", "Headphones"};
  lng_set_audio_devices(devices, 3);
  h.frame(audio);
  ASSERT_TRUE(has_label("Output device"));
  // The combo follows its label on the row; its list opens with "(system default)" selected.
  ImVec2 row = label_pos("Output device");
  h.click_at(ImVec2(row.x + ImGui::CalcTextSize("Output device").x + h.theme.space_md + 20, row.y), audio);
  h.frame(audio);
  ASSERT_TRUE(has_label("(system default)"));
  ImVec2 dflt = label_pos("(system default)");
  float line = ImGui::GetTextLineHeightWithSpacing();
  h.click_at(ImVec2(dflt.x + 4, dflt.y + 2 * line), audio);  // the second named device
  EXPECT_STREQ(m->settings.audio_device, "Headphones");
  lng_set_audio_devices(nullptr, 0);
  // Offered switch and help text.
  g.spu_hq_offered = 1;
  g.msu1_offered = 1;
  g.msu1_tooltip = "Put the .pcm tracks beside the ROM.";
  open();
  h.frame(audio);
  ASSERT_TRUE(has_label("High-quality SPU"));
  EXPECT_EQ(m->settings.spu_hq, 0);
  h.click_at(label_pos("High-quality SPU"), audio);
  EXPECT_EQ(m->settings.spu_hq, 1);
  ASSERT_TRUE(has_label("Enable MSU-1 music"));
  // "(?)" stands 6 after the checkbox; hovering it shows the help.
  ImVec2 msu = label_pos("Enable MSU-1 music");
  float box =
      ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize("Enable MSU-1 music").x;
  ImGui::GetIO().MousePos = ImVec2(msu.x + box + 6 + 4, msu.y + 4);
  h.frame(audio);
  h.frame(audio);
  EXPECT_TRUE(has_label("Put the .pcm tracks beside the ROM."));
}

// The settings frame: 240-high columns for panels without optional rows, and the PlayStation tab bar.
ImGuiWindow* child_named(const char* part) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (strstr(w->Name, part) && strstr(w->Name, "/") && !strstr(strstr(w->Name, part), "/")) return w;
  return nullptr;
}

TEST_F(Panels, SettingsColumnsAndPlayStationTabs) {
  lng_set_audio_devices(nullptr, 0);
  auto settings = [&] { draw_settings(m, &h.theme); };
  h.frame(settings);
  h.frame(settings);
  ImGuiWindow* right = child_named("set_r_");
  ASSERT_NE(right, nullptr);
  EXPECT_FLOAT_EQ(right->Size.y, 240.0f);
  ImGuiWindow* left = child_named("set_l_");
  ASSERT_NE(left, nullptr);
  EXPECT_NE(left->Size.y, 240.0f);  // the NES video panel has optional rows
  const char* const devices[] = {"Speakers"};
  lng_set_audio_devices(devices, 1);
  h.frame(settings);
  h.frame(settings);
  EXPECT_NE(child_named("set_r_")->Size.y, 240.0f);
  lng_set_audio_devices(nullptr, 0);
  // The PlayStation profile: a tab bar that opens on General whenever the page comes back.
  m->profile = launcher_profile_by_id("psx");
  h.frame(settings);
  EXPECT_TRUE(has_label("General"));
  EXPECT_TRUE(has_label("Display"));
  EXPECT_TRUE(has_label("Hotkeys"));
  EXPECT_FALSE(has_label("PGXP"));
  EXPECT_TRUE(has_label("AUDIO"));
  h.frame(settings);  // the bar lays its tabs out as it begins a frame
  // The Hotkeys tab, where the bar laid it out.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.TabBars.GetAliveCount(), 1);
  ImGuiTabBar* bar = g.TabBars.TryGetMapData(0);
  ASSERT_NE(bar, nullptr);
  ImVec2 at(-1, -1);
  for (ImGuiTabItem& tab : bar->Tabs)
    if (strcmp(bar->GetTabName(&tab), "Hotkeys") == 0)
      at = ImVec2(bar->BarRect.Min.x + tab.Offset + tab.Width / 2 - 4, bar->BarRect.Min.y);
  ASSERT_GE(at.x, 0);
  h.click_at(at, settings);
  h.frame(settings);
  EXPECT_TRUE(has_label("HOTKEYS"));
  EXPECT_FALSE(has_label("AUDIO"));
  h.frame(settings);
  EXPECT_TRUE(has_label("HOTKEYS"));  // the choice sticks while the page stays open
  h.frame([] {});                     // a frame without the page
  h.frame(settings);
  h.frame(settings);
  EXPECT_TRUE(has_label("AUDIO"));
  EXPECT_FALSE(has_label("HOTKEYS"));
}

TEST_F(Panels, BasicVideoRowsFillTheFixedColumnBesideAudio) {
  lng_set_audio_devices(nullptr, 0);
  auto settings = [&] { draw_settings(m, &h.theme); };
  struct Case {
    bool rewind;  // an optional row: the panel takes its rows' height
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    g = fronttest::game_info(nullptr);
    g.integer_scale_offered = 1;
    g.vsync_offered = 1;
    g.rewind_offered = c.rewind;
    open();
    h.frame(settings);
    h.frame(settings);
    ImGuiWindow* col = child_named("set_l_");
    ImGuiWindow* disp = child_named("disp_");
    ASSERT_NE(col, nullptr);
    ASSERT_NE(disp, nullptr);
    const float col_bottom = col->Pos.y + col->Size.y, disp_bottom = disp->Pos.y + disp->Size.y;
    if (c.rewind) {
      EXPECT_NE(col->Size.y, 240.0f);
    } else {
      EXPECT_FLOAT_EQ(col->Size.y, 240.0f);
      EXPECT_NEAR(disp_bottom, col_bottom, 1.0f);  // fills the column, not just its rows
      EXPECT_TRUE(disp->Flags & ImGuiWindowFlags_NoScrollbar);
      EXPECT_TRUE(disp->Flags & ImGuiWindowFlags_NoScrollWithMouse);
    }
  }
}

// The Controller page's shortcut block: its own table titled by the assist offer, or the whole editor
// when the shortcuts are controller-only or partly on the Hotkeys panel.
TEST_F(Panels, ShortcutBlockTitlesAndHandOver) {
  struct Case {
    const char* name;
    int32_t assist, controller_only;
    uint32_t mask;
    const char* title;
    const char* note;
  } cases[] = {
      {"host", 0, 0, 0, "HOST SHORTCUTS", "(keyboard and controller)"},
      {"assist", 1, 0, 0, "ASSIST SHORTCUTS", "(global; requires Assist Tools)"},
      {"controller only", 0, 1, 0, "CONTROLLER SHORTCUTS", "Press a controller button or chord."},
      {"hotkey rows", 0, 0, 1u << 1, "HOST SHORTCUTS", "Press a controller button or chord."},
      {"assist hotkey rows", 1, 0, 1u << 1, "ASSIST CONTROLS",
       "Global controls; they only operate while Assist Tools is enabled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.assist_mode_offered = c.assist;
    g.shortcuts_controller_only = c.controller_only;
    g.shortcut_hotkey_mask = c.mask;
    open();
    h.frame([&] { draw_controller_config_view(m, &h.theme); });
    EXPECT_TRUE(has_label(c.title));
    EXPECT_TRUE(has_label(c.note));
    EXPECT_EQ(has_label("See Hotkeys"), c.mask != 0);
  }
}

// The identity panel is offered by the game's identity flag, and shows the game's note under the name.
TEST_F(Panels, IdentityPanelFollowsTheOfferWithItsNote) {
  const LauncherPanel* identity = launcher_panel_find("identity");
  ASSERT_NE(identity, nullptr);
  EXPECT_FALSE(launcher_panel_available(identity, m));
  g.identity_offered = 1;
  g.identity_label = "Shown to the other players in a netplay room.";
  open();
  EXPECT_TRUE(launcher_panel_available(identity, m));
  h.frame([&] { panel_identity_draw(m, &h.theme); });
  EXPECT_TRUE(has_label("Player name"));
  EXPECT_TRUE(has_label("Shown to the other players in a netplay room."));
}

TEST_F(Panels, ShaderPresetScan) {
  testutil::ScratchDir dir;
  fs::path root = fs::path(dir.path()) / "shaders";
  auto touch = [&](const char* rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
  };
  for (const char* f : {"Shader.GLSLP", "crt/royale-fast.glslp", "plain.glsl", "notes.txt", "_x/hidden.glsl",
                        ".y/hidden.glslp", "crt/_old.glsl", "crt/.tmp.glsl", "a_b/scan-lines_2.GLSL"})
    touch(f);
  fs::create_directories(root / "folder.glsl");  // a folder is no preset
  lng_set_shader_folder(root.c_str());
  refresh_shader_presets();
  std::vector<std::string> names;
  for (const ShaderPresetEntry& e : g_shader_presets) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A B Scan Lines 2", "Crt Royale Fast", "Plain", "Shader"}));
  // Without the folder only "None" is left to choose.
  lng_set_shader_folder((root / "missing").c_str());
  refresh_shader_presets();
  EXPECT_TRUE(g_shader_presets.empty());
}

TEST_F(Panels, ShaderPathFormsMatch) {
  testutil::ScratchDir dir;
  fs::path assets = fs::path(dir.path()) / "assets";
  fs::path root = assets / "shaders";
  fs::create_directories(root / "crt");
  std::ofstream(root / "crt" / "royale-fast.glslp") << "x";
  std::ofstream(root / "other.glsl") << "x";
  lng_set_shader_folder(root.c_str());
  launcher_backend_set_assets_directory(assets.c_str());
  refresh_shader_presets();
  ASSERT_EQ(g_shader_presets.size(), 2u);
  const ShaderPresetEntry& crt = g_shader_presets[0];
  ASSERT_EQ(crt.name, "Crt Royale Fast");
  std::string abs = (root / "crt" / "royale-fast.glslp").string();
  std::string rel = fs::relative(abs).string();
  struct Case {
    std::string stored;
    bool matches;
  };
  const Case cases[] = {
      {abs, true},
      {rel, true},
      {(root / "crt" / ".." / "crt" / "royale-fast.glslp").string(), true},
      {root.string() + "//crt///royale-fast.glslp", true},
      {"assets/shaders/crt/royale-fast.glslp", true},  // through the asset folder
      {"", false},
      {(root / "other.glsl").string(), false},
      {(root / "crt" / "missing.glslp").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(shader_path_matches(crt.path, c.stored.c_str()), c.matches) << c.stored;
  // The NES profile stores the preset under assets/shaders, and the row then shows its name.
  EXPECT_EQ(shader_stored_path(m, crt), "assets/shaders/crt/royale-fast.glslp");
  launcher_model_set_shader_path(m, shader_stored_path(m, crt).c_str());
  h.frame([&] { draw_shader_row(m, &h.theme, 200); });
  ImGuiWindow* w = ImGui::FindWindowByName("harness");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(has_label("Custom"));
  // A stored file that is no preset reads "Custom".
  launcher_model_set_shader_path(m, "/elsewhere/mine.glsl");
  h.frame([&] { draw_shader_row(m, &h.theme, 200); });
  EXPECT_TRUE(has_label("Custom"));
  launcher_backend_set_assets_directory(nullptr);
}

TEST_F(Panels, FolderButtonOpensTheShaderFolderAsAFileUrl) {
  // The folder as the asset rules may give it: relative to the working folder. A file URL of a
  // relative path would name a folder under the root instead.
  testutil::ScratchDir dir;
  fs::path root = fs::path(dir.path()) / "new shaders";
  fs::path relative = fs::relative(root.parent_path()) / root.filename();
  ASSERT_TRUE(relative.is_relative());
  lng_set_shader_folder(relative.c_str());
  static std::vector<std::string> opened;
  opened.clear();
  lng_set_url_opener([](const char* url) {
    opened.push_back(url);
    return 0;
  });
  h.frame([&] { draw_shader_row(m, &h.theme, 200); });
  ImVec2 at = label_pos("Folder");
  ASSERT_GE(at.x, 0);
  h.click_at(at, [&] { draw_shader_row(m, &h.theme, 200); });
  lng_set_url_opener(nullptr);
  EXPECT_TRUE(fs::is_directory(root));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], launcher_directory_path_url(root.string()));
  EXPECT_EQ(opened[0].compare(0, 8, "file:///"), 0);
}

TEST_F(Panels, AudioBufferSteps) {
  struct Case {
    int32_t ms;
    int32_t step;
    const char* word;
  };
  const Case cases[] = {{19, 0, "Experimental"},
                        {20, 0, "Experimental / Unstable"},
                        {70, 10, "Recommended"},
                        {73, 10, "More reserve"},
                        {181, 32, "More reserve"}};
  for (const Case& c : cases) {
    EXPECT_EQ(audio_buffer_step(c.ms), c.step) << c.ms;
    EXPECT_STREQ(audio_buffer_word(c.ms), c.word) << c.ms;
    // The caption keeps the stored value, not the step's.
    int32_t v = c.ms;
    h.frame([&] { draw_audio_buffer_slider("##ab", &v); });
    EXPECT_EQ(v, c.ms);
    EXPECT_TRUE(has_label(c.word)) << c.ms;
  }
  // "Reset to Defaults" stores 70 and counts as a change.
  int32_t v = 73;
  bool changed = false;
  h.frame([&] { draw_audio_buffer_slider("##ab", &v); });
  ImVec2 at = label_pos("Reset to Defaults");
  h.click_at(at, [&] { changed = draw_audio_buffer_slider("##ab", &v) || changed; });
  EXPECT_TRUE(changed);
  EXPECT_EQ(v, 70);
}

TEST_F(Panels, VolumeButtonsStepByFiveWithinRange) {
  struct Case {
    int32_t start;
    const char* button;
    int32_t after;
  };
  const Case cases[] = {{50, "+", 55}, {50, "-", 45}, {0, "-", 0}, {100, "+", 100}, {98, "+", 100}};
  for (const Case& c : cases) {
    m->settings.volume = c.start;
    h.frame([&] { panel_audio_draw(m, &h.theme); });
    ImVec2 vol = label_pos("Volume");
    ASSERT_GE(vol.y, 0);
    // The two buttons are 32 wide with the 74-wide value between them, at the row's right end.
    float right = ImGui::GetIO().DisplaySize.x - 8;
    float x = strcmp(c.button, "+") == 0 ? right - 150 + 32 + 6 + 74 + 6 + 10 : right - 150 + 10;
    h.click_at(ImVec2(x, vol.y), [&] { panel_audio_draw(m, &h.theme); });
    EXPECT_EQ(m->settings.volume, c.after) << c.start << c.button;
  }
  EXPECT_FALSE(has_label("Sample rate"));  // the NES profile's rate is fixed
}

// The deadzone slider: its far right end is the range's top.
TEST_F(Panels, DeadzoneRangeFollowsTheStoredValue) {
  struct Case {
    int32_t stored;
    int32_t at_right_end;
  };
  const Case cases[] = {{75, 100}, {40, 50}, {50, 50}, {51, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(deadzone_slider_max(c.stored), c.at_right_end);
    m->settings.player_deadzone[0] = c.stored;
    auto body = [&] { draw_controller_config_view(m, &h.theme); };
    h.frame(body);
    ImVec2 at = label_pos("Deadzone");
    ASSERT_GE(at.y, 0);
    float x = at.x + ImGui::CalcTextSize("Deadzone").x + h.theme.space_md + 238;
    h.click_at(ImVec2(x - 4, at.y), body);
    EXPECT_EQ(m->settings.player_deadzone[0], c.at_right_end) << c.stored;
  }
}

TEST_F(Panels, ControllerPageForNes) {
  m->settings.player_source[0] = 1;
  m->settings.player_key_codes[0][0] = SDL_SCANCODE_UP;
  m->settings.player_key_codes[0][6] = 0;
  h.frame([&] { draw_controller_config_view(m, &h.theme); });
  for (const char* t : {"CONTROLLER - PLAYER", "Input source", "Deadzone", "INPUT BINDINGS - PLAYER %d", "Up", "Select",
                        "Auto Map All", "Reset to Defaults", "HOST SHORTCUTS", "Menu", "Pause"})
    EXPECT_TRUE(has_label(t)) << t;
  for (const char* t : {"ZAPPER (LIGHT GUN)", "3D CAMERA", "MOUSE", "KEYBOARD BINDINGS - PLAYER %d"})
    EXPECT_FALSE(has_label(t)) << t;
  // A cleared code reads "(unbound)"; the others are SDL's scancode names.
  char text[64];
  settings_key_label(m->settings.player_key_codes[0][6], text, sizeof text);
  EXPECT_STREQ(text, "(unbound)");
  settings_key_label(m->settings.player_key_codes[0][0], text, sizeof text);
  EXPECT_STREQ(text, "Up");
}

// Escape ends the capture before ImGui sees the key; the auto-map walk must stop with it instead of
// starting the next action.
TEST_F(Panels, AutoMapWalksTheActionsAndStopsOnEscape) {
  m->settings.player_source[0] = 1;
  auto body = [&] { draw_controller_config_view(m, &h.theme); };
  h.frame(body);
  h.frame(body);  // content-sized regions take their height from the frame before
  h.click_at(label_pos("Auto Map All"), body);
  h.frame(body);
  ASSERT_EQ(m->capturing, 1);
  const SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(m->capture_index, i);
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = keys[i];
    EXPECT_TRUE(try_capture(m, e));
    h.frame(body);
    EXPECT_EQ(m->settings.player_key_codes[0][i], keys[i]);
  }
  EXPECT_TRUE(has_label("Auto Map %d/%d - press %s%s"));
  SDL_Event esc;
  memset(&esc, 0, sizeof esc);
  esc.type = SDL_KEYDOWN;
  esc.key.keysym.sym = SDLK_ESCAPE;
  esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  try_capture(m, esc);
  h.frame(body);
  h.frame(body);
  EXPECT_EQ(m->capturing, 0);
  EXPECT_TRUE(has_label("Auto Map All"));
  EXPECT_EQ(m->settings.player_key_codes[0][3], 0);
}

TEST_F(Panels, AutoMapWaitsForThePadToRest) {
  // A stored pad that is not open reads as at rest, so the walk starts a pad capture at once.
  LauncherPadInfo pad = {};
  pad.instance_id = 7;
  snprintf(pad.name, sizeof pad.name, "%s", "Test Pad");
  snprintf(pad.guid, sizeof pad.guid, "%s", "0300aa");
  lng_set_connected_pads(&pad, 1);
  launcher_model_set_source(m, 0, 2, 7, "Test Pad", "0300aa");
  auto body = [&] { draw_controller_config_view(m, &h.theme); };
  h.frame(body);
  h.frame(body);  // content-sized regions take their height from the frame before
  h.click_at(label_pos("Auto Map All"), body);
  h.frame(body);
  EXPECT_EQ(m->capturing, 1);
  EXPECT_EQ(m->capture_pad, 1);
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = 7;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
  try_capture(m, e);
  EXPECT_EQ(m->settings.player_pad_codes[0][0], SDL_CONTROLLER_BUTTON_DPAD_UP + 1);
}

TEST_F(Panels, UnpluggedPadKeepsGamepadSourceWithNoneSelected) {
  LauncherPadInfo pads[2] = {};
  pads[0].instance_id = 1;
  snprintf(pads[0].name, sizeof pads[0].name, "%s", "First Pad");
  snprintf(pads[0].guid, sizeof pads[0].guid, "%s", "g1");
  pads[1].instance_id = 2;
  snprintf(pads[1].name, sizeof pads[1].name, "%s", "Second Pad");
  snprintf(pads[1].guid, sizeof pads[1].guid, "%s", "g2");
  lng_set_connected_pads(pads, 2);
  launcher_model_set_source(m, 0, 2, 1, "First Pad", "g1");
  lng_set_connected_pads(pads + 1, 1);
  h.frame([&] { draw_source_selectables(m, 0); });
  // The list holds None, Keyboard and the remaining pad; the source stays Gamepad with the unplugged
  // pad's record, so no listed pad reads as chosen and no pad is taken for captures.
  EXPECT_TRUE(has_label("None"));
  EXPECT_TRUE(has_label("Keyboard"));
  const LauncherSettings& s = m->settings;
  EXPECT_EQ(s.player_source[0], 2);
  EXPECT_EQ(s.player_pad_id[0], pads[0].instance_id + 1);
  EXPECT_NE(s.player_pad_id[0], pads[1].instance_id + 1);
  EXPECT_EQ(selected_capture_pad_instance(m), 0);
  EXPECT_STREQ(launcher_model_player_src_label(m, 0), "First Pad");
}

TEST(LauncherHotkeys, DuplicatesNameEachOther) {
  char labels[21][32] = {};
  bool visible[21] = {};
  for (int i = 0; i < 11; i++) {
    visible[i] = true;
    snprintf(labels[i], sizeof labels[i], "F%d", i + 1);
  }
  snprintf(labels[2], sizeof labels[2], "%s", "F5");  // F5 twice: hotkeys 2 and 4
  snprintf(labels[6], sizeof labels[6], "%s", "(unbound)");
  snprintf(labels[7], sizeof labels[7], "%s", "(unbound)");
  snprintf(labels[15], sizeof labels[15], "%s", "F1");  // hidden, so no clash with hotkey 0
  int32_t dup[21];
  hotkey_duplicates(labels, visible, 21, dup);
  EXPECT_EQ(dup[2], 4);
  EXPECT_EQ(dup[4], 2);
  for (int i : {0, 1, 3, 5, 6, 7, 8, 9, 10, 15}) EXPECT_EQ(dup[i], -1) << i;
}

TEST(LauncherPlayerCard, TypeRowOnlyWithAModeList) {
  struct Case {
    const char* profile;
    bool shown;
  };
  const Case cases[] = {{"nes", false}, {"snes", false}, {"psx", true}};
  for (const Case& c : cases) {
    LauncherGameInfo g = fronttest::game_info(nullptr);
    lmtest::Model mm(&g);
    mm->profile = launcher_profile_by_id(c.profile);
    EXPECT_EQ(pad_mode_row_shown(mm.get()), c.shown) << c.profile;
    PadModeOpt modes[8];
    ASSERT_GE(pad_mode_options(mm.get(), modes), 2);
    EXPECT_STREQ(modes[0].label, "Analog");
    EXPECT_STREQ(modes[1].label, "D-Pad");
  }
}

}  // namespace

namespace {

TEST_F(Panels, SystemPanelRows) {
  m->bios_name = "FDS BIOS";
  auto body = [&] { panel_system_draw(m, &h.theme); };
  h.frame(body);
  EXPECT_TRUE(has_label("SYSTEM"));
  EXPECT_TRUE(has_label("Not selected"));
  EXPECT_TRUE(has_label("required"));
  EXPECT_FALSE(has_label("Clear"));
  snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/roms/disksys.rom");
  h.frame(body);
  EXPECT_TRUE(has_label("Clear"));
  // With host controls that list systems, only the host's rows are drawn, even with a BIOS named.
  static const char* const kSystems[] = {"Console"};
  LauncherHostControls host{};
  host.players = 1;
  host.system_count = 1;
  host.system_names = kSystems;
  host.choose_system_image = [](void*, int32_t, char*, int32_t) { return 0; };
  zeltra_launcher_set_host_controls(&host);
  h.frame(body);
  zeltra_launcher_set_host_controls(nullptr);
  EXPECT_TRUE(has_label("Choose folder"));
  EXPECT_FALSE(has_label("SYSTEM"));
  EXPECT_FALSE(has_label("BIOS"));
  EXPECT_FALSE(has_label("Clear"));
}

std::vector<std::string> g_bios_seen;
int32_t bios_native_available() { return 1; }
int32_t bios_native_pick(const char* title, const char* const* patterns, int32_t count, const char* label, char*,
                         size_t) {
  std::string seen = std::string(title ? title : "") + "|" + (label ? label : "");
  for (int32_t i = 0; i < count; i++) seen += std::string("|") + patterns[i];
  g_bios_seen.push_back(seen);
  return 0;
}
int32_t bios_native_folder(const char*, const char*, char*, size_t) { return 0; }

// The panel's BIOS button asks through the BIOS request: the game's BIOS patterns, else .bin / .rom.
TEST_F(Panels, SystemPanelPicksWithTheBiosPatterns) {
  const LngNativePickOps ops = {bios_native_available, bios_native_pick, bios_native_pick, bios_native_folder};
  lng_set_native_pick_ops(&ops);
  g_bios_seen.clear();
  m->bios_name = "FDS BIOS";
  auto body = [&] { panel_system_draw(m, &h.theme); };
  h.frame(body);
  h.click_at(label_pos("Select BIOS..."), body);
  static const char* const kPats[] = {"*.rom", "*.bin", "*.*"};
  m->bios_patterns = kPats;
  m->bios_pattern_count = 3;
  m->bios_label = "Famicom Disk System BIOS";
  h.click_at(label_pos("Select BIOS..."), body);
  lng_set_native_pick_ops(nullptr);
  m->bios_patterns = nullptr;
  m->bios_pattern_count = 0;
  m->bios_label = nullptr;
  EXPECT_EQ(g_bios_seen, (std::vector<std::string>{
                             "Select FDS BIOS|BIOS image (.bin .rom)|*.bin|*.rom",
                             "Select FDS BIOS|Famicom Disk System BIOS|*.rom|*.bin|*.*",
                         }));
}

TEST_F(Panels, IdentityNameRefusesA64thCharacter) {
  auto body = [&] { panel_identity_draw(m, &h.theme); };
  h.frame(body);
  ImVec2 at = label_pos("Player name");
  ASSERT_GE(at.y, 0);
  h.click_at(ImVec2(at.x + 20, at.y + ImGui::GetTextLineHeightWithSpacing() + 2), body);
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < 70; i++) io.AddInputCharacter('a' + i % 26);
  h.frame(body);
  h.frame(body);
  EXPECT_EQ(strlen(m->settings.player_name), 63u);
}

}  // namespace

namespace {

TEST_F(Panels, ShortcutHandledByHotkeysCannotBeCapturedFromTheKeyboard) {
  m->shortcut_hotkey_mask = 1u << 1;
  auto body = [&] { draw_assist_binding_editor(m, &h.theme, "controller_shortcuts"); };
  h.frame(body);
  EXPECT_TRUE(has_label("See Hotkeys"));
  h.click_at(label_pos("See Hotkeys"), body);
  EXPECT_EQ(m->capturing, 0);
  // The other row's key button still starts a capture; the controller-only editor has no key column.
  h.click_at(ImVec2(label_pos("See Hotkeys").x + 20, label_pos("See Hotkeys").y - ImGui::GetFrameHeightWithSpacing()),
             body);
  EXPECT_EQ(m->capturing, 1);
  EXPECT_EQ(m->capture_index, 0);
  EXPECT_EQ(m->capture_pad, 0);
  launcher_model_cancel_capture(m);
  m->shortcut_hotkey_mask = 0;
  m->shortcuts_controller_only = 1;
  h.frame([&] { draw_assist_binding_editor(m, &h.theme, "controller_shortcuts"); });
  EXPECT_TRUE(has_label("CONTROLLER SHORTCUTS"));
  EXPECT_FALSE(has_label("Keyboard"));
  EXPECT_TRUE(has_label("Controller"));
}

}  // namespace
