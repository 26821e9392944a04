// The game page under other consoles: the gallery of a disc profile, the PS2 layout's drawn disc,
// facts and "Change Game...", and the PS2 start-up background.
#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include "front_harness.h"
#include "launcher/pages/lng_game_page.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/shell/launcher_cover.h"

namespace {

// The three texts by which the cases differ; console_info puts them over the harness's defaults.
struct Console {
  const char* platform;
  const char* theme;
  const char* noun;
};

LauncherGameInfo console_info(const Console& c, const char* config) {
  LauncherGameInfo g = fronttest::game_info(config);
  g.title = "Gravenhall";
  g.platform = c.platform;
  g.theme_id = c.theme;
  g.media_noun = c.noun;
  return g;
}

// A folder of pictures named after the serial, in the "artwork" folder beside the assets.
struct ArtworkFolder {
  testutil::ScratchDir dir;
  // Builds the folder, then points the launcher at it. The assets directory and the artwork list
  // are global, so the list is released to keep an earlier test's scan out of this one.
  ArtworkFolder() {
    std::filesystem::create_directories(dir.file("assets"));
    std::filesystem::create_directories(dir.file("artwork/SLUS-01234"));
    // Not an image at all: the scan goes by file names, and no picture is decoded into a texture
    // here.
    testutil::write_file(dir.file("artwork/SLUS-01234/front.png"), "not drawn headless");
    testutil::write_file(dir.file("artwork/SLUS-01234/back.jpg"), "not drawn headless");
    testutil::write_file(dir.file("disc.cue"), "FILE \"disc.bin\" BINARY\n");
    launcher_backend_set_assets_directory(dir.path().c_str());
    launcher_artwork_release();
  }
  // Undoes the global state while the folder still exists, as the members are destroyed only after
  // this body.
  ~ArtworkFolder() {
    launcher_artwork_release();
    launcher_backend_set_assets_directory(nullptr);
  }
};

// Draws the page once per console with the same disc and pictures. Only the PSX case may scan the
// folder and show the gallery.
TEST(LauncherGamePage, DiscProfilesDrawTheGalleryOfTheIdentifiedSerial) {
  struct Case {
    Console console;
    bool gallery;
  };
  const Case cases[] = {
      {{"PLAYSTATION", "psx", "Disc"}, true},
      {{"NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"}, false},
      // The PS2 layout without a loaded cover draws its disc instead.
      {{"PLAYSTATION 2", "ps2", "Disc"}, false},
  };
  for (const Case& c : cases) {
    ArtworkFolder art;
    std::string config = art.dir.file("settings.ini");
    LauncherGameInfo info = console_info(c.console, config.c_str());
    // Set before the model is opened, so that selecting the disc below identifies it as
    // SLUS-01234, the name of the artwork folder.
    info.disc_verify = identify_as_slus;
    lmtest::Opened m(&info);
    launcher_model_set_rom(m.get(), art.dir.file("disc.cue").c_str());
    fronttest::Headless h;
    // The page takes its visible height from this global, so each test sets it before drawing.
    g_game_visible_h = 880;
    h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
    // Headless, no picture can become a texture: the gallery says so under the scanned folder.
    EXPECT_EQ(fronttest::has_label("No readable cover images in this folder."), c.gallery) << c.console.theme;
    // The two entries are front.png and back.jpg. For the other consoles zero shows that the
    // folder was not even scanned.
    EXPECT_EQ(launcher_artwork_entry_count(), c.gallery ? 2u : 0u) << c.console.theme;
    EXPECT_EQ(launcher_artwork_key(), c.gallery ? "SLUS-01234" : "") << c.console.theme;
  }
}

// Compares the whole list of rows, so an extra row or a different order fails as well as a wrong
// value.
TEST(LauncherGamePage, Ps2FactsTable) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  // The Game ID row shows this file's name with its extension; the content is not a real image.
  testutil::write_file(dir.file("SLUS_200.62.iso"), "image");
  struct Case {
    const char* platform;
    const char* region;
    bool media;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  // A null and an empty region both leave the Region row out, and without a disc there is no Game
  // ID row. The platform keeps the spelling the game gave.
  const Case cases[] = {
      {"PLAYSTATION 2", nullptr, false, {{"Platform", "PLAYSTATION 2"}}},
      {"PlayStation 2",
       "NTSC-U",
       true,
       {{"Platform", "PlayStation 2"}, {"Region", "NTSC-U"}, {"Game ID", "SLUS_200.62.iso"}}},
      {"PLAYSTATION 2", "", true, {{"Platform", "PLAYSTATION 2"}, {"Game ID", "SLUS_200.62.iso"}}},
  };
  for (const Case& c : cases) {
    LauncherGameInfo info = console_info({c.platform, "ps2", "Disc"}, config.c_str());
    info.region = c.region;
    lmtest::Opened m(&info);
    // Both spellings of the platform have to lead to the PS2 profile before the rows mean
    // anything.
    ASSERT_STREQ(m->profile->id, "ps2");
    if (c.media) launcher_model_set_rom(m.get(), dir.file("SLUS_200.62.iso").c_str());
    std::vector<std::pair<std::string, std::string>> got;
    for (const LngFactRow& r : lng_ps2_facts(m.get())) got.push_back({r.key, r.value});
    EXPECT_EQ(got, c.rows) << c.platform << " " << (c.region ? c.region : "(none)");
  }
  // A game info without a platform text still names the console.
  LauncherGameInfo bare = console_info({"PLAYSTATION 2", "ps2", "Disc"}, config.c_str());
  lmtest::Opened m(&bare);
  // Cleared on the opened model, so the name has to come from the fallback in lng_ps2_facts.
  m->platform = nullptr;
  EXPECT_EQ(lng_ps2_facts(m.get()).at(0).value, "PLAYSTATION 2");
}

// Records what the picker was asked for. The members are static because the operations table holds
// plain function pointers with no place for an object.
struct Picks {
  static int calls;
  static std::string title;
  static std::vector<std::string> patterns;
  static std::string label;
  static int32_t available() { return 1; }
  // Copies the arguments into strings, so the checks do not depend on the caller's buffers after
  // the call. Returning 0 with the output untouched means nothing was picked, so the model keeps
  // its disc.
  static int32_t pick(const char* t, const char* const* p, int32_t n, const char* l, char*, size_t) {
    calls++;
    title = t ? t : "";
    patterns.assign(p, p + n);
    label = l ? l : "";
    return 0;
  }
  static int32_t folder(const char*, const char*, char*, size_t) { return 0; }
};
int Picks::calls;
std::string Picks::title, Picks::label;
std::vector<std::string> Picks::patterns;
// One recorder serves both pick entries, so a call through either is counted.
const LngNativePickOps kPicks = {Picks::available, Picks::pick, Picks::pick, Picks::folder};

// The button needs file patterns and an unlocked disc. The three cases are both met, no patterns,
// and locked.
TEST(LauncherGamePage, Ps2LayoutOffersChangeGameThroughThePicker) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  // The picker is global: it is installed once for all the cases and taken out at the end.
  lng_set_native_pick_ops(&kPicks);
  // An earlier picker failure would stay in this global and could change what the page offers.
  g_native_picker_failed = false;
  struct Case {
    bool patterns;
    bool locked;
    bool offered;
  };
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    LauncherGameInfo info = console_info({"PLAYSTATION 2", "ps2", "Disc"}, config.c_str());
    if (c.patterns) {
      info.disk_patterns = kPs2Patterns;
      info.disk_pattern_count = 2;
      info.disk_type_label = "PlayStation 2 disc (.iso/.bin)";
    }
    info.rom_fixed = c.locked;
    lmtest::Opened m(&info);
    fronttest::Headless h;
    g_game_visible_h = 880;
    auto body = [&] { draw_game_panel(m.get(), &h.theme, true); };
    h.frame(body);
    EXPECT_TRUE(fronttest::has_label("Platform"));
    // The facts replace the verdict and the browse rows.
    EXPECT_FALSE(fronttest::has_label("Browse For"));
    EXPECT_FALSE(fronttest::has_label("Copy details"));
    // Stops the test on a mismatch, because the click below needs the button's position.
    ASSERT_EQ(fronttest::has_label("Change Game..."), c.offered) << c.patterns << c.locked;
    if (!c.offered) continue;
    // The count is static and carries over between cases, so it starts from zero before the click
    // that must add exactly one.
    Picks::calls = 0;
    h.click_at(fronttest::label_pos("Change Game..."), body);
    EXPECT_EQ(Picks::calls, 1);
    EXPECT_EQ(Picks::title, "Select game image");
    EXPECT_EQ(Picks::patterns, (std::vector<std::string>{"*.iso", "*.bin"}));
    EXPECT_EQ(Picks::label, "PlayStation 2 disc (.iso/.bin)");
  }
  lng_set_native_pick_ops(nullptr);
}

// With its own patterns the game decides what the picker filters; without them the profile's
// single *.nes pattern is used.
TEST(LauncherGamePage, BrowseUsesTheGamesOwnPatternsBeforeTheProfiles) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  lng_set_native_pick_ops(&kPicks);
  g_native_picker_failed = false;
  static const char* const kDisk[] = {"*.fds", "*.qd"};
  struct Case {
    bool own;
    std::vector<std::string> patterns;
    std::string label;
  };
  for (const Case& c : {Case{true, {"*.fds", "*.qd"}, "Famicom Disk System image (.fds, .qd)"},
                        Case{false, {"*.nes"}, "NES ROM (.nes)"}}) {
    LauncherGameInfo info = fronttest::game_info(config.c_str());
    if (c.own) {
      info.platform = "FAMICOM DISK SYSTEM";
      info.disk_patterns = kDisk;
      info.disk_pattern_count = 2;
      info.disk_type_label = "Famicom Disk System image (.fds, .qd)";
    }
    lmtest::Opened m(&info);
    // Even the Famicom Disk System game runs under the nes profile, so the different patterns come
    // from the game info and not from another profile.
    ASSERT_STREQ(m->profile->id, "nes");
    fronttest::Headless h;
    auto body = [&] { draw_game_panel(m.get(), &h.theme, true); };
    h.frame(body);
    Picks::calls = 0;
    h.click_at(fronttest::label_pos("Browse For"), body);
    EXPECT_EQ(Picks::calls, 1);
    EXPECT_EQ(Picks::patterns, c.patterns);
    EXPECT_EQ(Picks::label, c.label);
  }
  lng_set_native_pick_ops(nullptr);
}

// Measures the drawn disc from its vertices and compares it with the size worked out from the
// panel's width and the cover height.
TEST(LauncherGamePage, Ps2DiscRadiusFollowsWidthAndCoverHeight) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = console_info({"PLAYSTATION 2", "ps2", "Disc"}, config.c_str());
  lmtest::Opened m(&info);
  // A narrow panel limits the disc by its width, a wide one by the cover height.
  for (float width : {300.0f, 1100.0f}) {
    fronttest::Headless h(width, 880);
    g_game_visible_h = 880;
    // Both start at an impossible size, so the comparison cannot pass by reading a real one left
    // from the other width.
    float extent = -1, expected = -1;
    h.frame([&] {
      draw_game_panel(m.get(), &h.theme, true);
      // Asked for inside the frame, with the same visible height and window padding as the page
      // that was just drawn.
      float cover = lng_game_cover_height(m.get(), 880, ImGui::GetStyle().WindowPadding.y, 0, 0);
      // The body's solid vertices (the control colour at full alpha) span the diameter.
      const uint32_t body = lng_col(h.theme.control);
      // The bounds start inverted, so the first matching vertex sets both. With no match the
      // extent is hugely negative and the check fails.
      float lo = 1e9f, hi = -1e9f;
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // ImGui names a child window after its parent, a slash and its own name, so this finds the
        // page's child without its generated number.
        if (!strstr(w->Name, "/game_")) continue;
        // The diameter is twice 0.48 of the smaller limit. A content width of 250 gives 0.8 * 250
        // = 200; under a cover height of 300 that is the smaller, so the disc is 192 wide.
        expected = 2 * 0.48f * std::min(0.8f * w->ContentRegionRect.GetWidth(), cover);
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
          if (v.col == body) {
            lo = std::min(lo, v.pos.x);
            hi = std::max(hi, v.pos.x);
          }
      }
      extent = hi - lo;
    });
    // The 2 pixels leave room for the circle being drawn as a polygon, whose corners need not lie
    // exactly at the left and right ends.
    EXPECT_NEAR(extent, expected, 2.0f) << width;
  }
}

// Looks for the mark by its three face colours in all windows, and expects every face for the PS2
// and none for the other two.
TEST(LauncherHeader, ThreeBarMarkOnlyForThePs2Host) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  for (const Console& c : {Console{"PLAYSTATION 2", "ps2", "Disc"}, Console{"PLAYSTATION", "psx", "Disc"},
                           Console{"NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"}}) {
    LauncherGameInfo info = console_info(c, config.c_str());
    lmtest::Opened m(&info);
    fronttest::Headless h;
    // Vertices seen in the front, top and side colours, in that order.
    int faces[3] = {0, 0, 0};
    float right = 0;
    h.frame(
        [&] {
          draw_ui(m.get(), &h.theme, 1100, 880);
          for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
              // Any other colour gives -1 and is skipped, so right below follows the mark alone.
              int k = v.col == kPs2MarkFront ? 0 : v.col == kPs2MarkTop ? 1 : v.col == kPs2MarkSide ? 2 : -1;
              if (k < 0) continue;
              faces[k]++;
              // The rightmost mark vertex; it may reach the window padding plus the 44-wide box,
              // with one pixel to spare.
              right = std::max(right, v.pos.x);
            }
        },
        true);
    const bool ps2 = strcmp(c.theme, "ps2") == 0;
    for (int k = 0; k < 3; k++) EXPECT_EQ(faces[k] > 0, ps2) << c.theme << " face " << k;
    // The bars keep to their 44-wide box, left of the title.
    if (ps2) EXPECT_LE(right, ImGui::GetStyle().WindowPadding.x + 44 + 1);
  }
}

// Every vertex of a draw list, for comparing two drawings.
std::vector<std::tuple<float, float, uint32_t>> vertices(const ImDrawList& dl) {
  // Tuples bring their own equality, which ImDrawVert lacks. Order counts too, so equal results
  // mean the same vertices drawn in the same sequence.
  std::vector<std::tuple<float, float, uint32_t>> out;
  // Texture coordinates are left out: position and colour are what is compared.
  for (const ImDrawVert& v : dl.VtxBuffer) out.emplace_back(v.pos.x, v.pos.y, v.col);
  return out;
}

// Draws the background into a list of its own, apart from any window, so a test can look at
// nothing but the scene.
struct Scene {
  // Uses the shared data of the current ImGui context, so a Headless must exist before a Scene is
  // made.
  ImDrawList list{ImGui::GetDrawListSharedData()};
  Scene(const ImVec2& tl, const ImVec2& size, float time) {
    // A list made by hand has no draw command or clip rectangle yet. The reset provides the first
    // and the push the second, and both must come before any drawing.
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    draw_ps2_startup_background(&list, tl, size, time);
  }
};

// Draws the page background and the bare scene at the same time and size, then requires the same
// vertices.
TEST(LauncherPs2Background, KindOneDrawsTheSceneAlone) {
  fronttest::Headless h;
  LauncherTheme ps2;
  launcher_theme_for_game(&ps2, "ps2");
  ASSERT_EQ(ps2.background_style, 1);
  ps2.scanlines = 1;  // even with the overlay asked for, nothing else is drawn
  // The background reads its theme through this global. It is pointed back at the harness's theme
  // at the end, before the local one goes out of scope.
  g_th = &ps2;
  h.frame(
      [&] {
        // Taken in the same frame as the drawing; the moving scene matches only when both use one
        // time.
        float time = lng_background_time();
        draw_crt_background(ImVec2(0, 0), ImVec2(1100, 880));
        Scene alone(ImVec2(0, 0), ImVec2(1100, 880), time);
        EXPECT_EQ(vertices(*ImGui::GetBackgroundDrawList()), vertices(alone.list));
        // Two empty lists would also be equal, so the scene must hold a good number of vertices.
        EXPECT_GT(alone.list.VtxBuffer.Size, 1000);
        // An overlay over the page would leave vertices in the foreground list.
        EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
      },
      true);
  g_th = &h.theme;
}

// The scene must depend on nothing but its arguments, and must stay inside the rectangle it was
// given.
TEST(LauncherPs2Background, SameTimeSameSceneInsideTheRectangle) {
  fronttest::Headless h;
  h.frame(
      [&] {
        const ImVec2 tl(30, 40), size(1100, 880);
        // a and b share a time and must match. The later one must differ, which shows that the
        // time is used at all.
        Scene a(tl, size, 12.5f), b(tl, size, 12.5f), later(tl, size, 40.0f);
        EXPECT_EQ(vertices(a.list), vertices(b.list));
        EXPECT_NE(vertices(a.list), vertices(later.list));
        struct Rect {
          ImVec2 tl, size;
        };
        // Besides the full size: a small offset area, a tall narrow one, and a single pixel
        // starting left of zero, whose vertices must lie between -50 and -49 across and 10 and 11
        // down.
        for (const Rect& r : {Rect{{0, 0}, {1100, 880}}, Rect{{30, 40}, {300, 200}}, Rect{{5, 5}, {90, 700}},
                              Rect{{-50, 10}, {1, 1}}}) {
          // The large times catch a position that grows with the time instead of wrapping round.
          for (float t : {0.0f, 7.3f, 600.0f, 86400.0f}) {
            Scene s(r.tl, r.size, t);
            // Without vertices the loop below would check nothing and pass.
            ASSERT_GT(s.list.VtxBuffer.Size, 0);
            for (const ImDrawVert& v : s.list.VtxBuffer) {
              // The small margin allows for float rounding at the edges.
              ASSERT_GE(v.pos.x, r.tl.x - 1e-3f) << t;
              ASSERT_LE(v.pos.x, r.tl.x + r.size.x + 1e-3f) << t;
              ASSERT_GE(v.pos.y, r.tl.y - 1e-3f) << t;
              ASSERT_LE(v.pos.y, r.tl.y + r.size.y + 1e-3f) << t;
              ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
            }
          }
        }
        // An empty rectangle draws nothing.
        Scene none(tl, ImVec2(0, 100), 1.0f);
        // The width is zero although the height is 100, so one empty side is enough.
        EXPECT_EQ(none.list.VtxBuffer.Size, 0);
      },
      true);
}

// Reports the failure through state 3 while returning 1, and names a serial of its own, which the
// page still shows.
int32_t identify_failed(const char*, LauncherDiscVerifyResult* result) {
  snprintf(result->serial, sizeof result->serial, "SLUS-09999");
  result->state = 3;
  return 1;
}
// Answers with the disc path itself. For the page it matters that the callback is set, because
// that is how a game says it pairs SBI files.
int32_t pair_sbi(const char* disc, const char*, char* out, int32_t size, char*, int32_t) {
  snprintf(out, (size_t)size, "%s", disc);
  return 1;
}

// The disc verdict block of a disc profile: headline by the verifier's state, the checklist rows, and the
// SBI row by whether the game pairs SBI files and one lies beside the disc.
TEST(LauncherGamePage, DiscVerdictBlockAndChecklist) {
  // Each case lists texts that must appear and texts that must not, since a wrong row often shows
  // as an extra word.
  struct Case {
    int32_t (*verify)(const char*, LauncherDiscVerifyResult*);
    bool media, sbi_offered, sbi_file;
    const char* headline;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
  } const kCases[] = {
      {identify_as_slus,
       true,
       false,
       false,
       "Disc verified",
       {"Serial", "SLUS-01234", "Region", "NTSC-U", "ISO header", "OK", "SBI File", "N/A"},
       {"Missing", "Tracks"}},
      {identify_failed, true, true, false, "Disc verification failed", {"SLUS-09999", "Mismatch", "Missing"}, {"N/A"}},
      {identify_as_slus, true, true, true, "Disc verified", {"SBI File", "OK"}, {"Missing"}},
      {identify_as_slus, false, false, false, "No disc selected", {"Serial", "—"}, {"SLUS-01234", "OK"}},
  };
  for (const Case& c : kCases) {
    ArtworkFolder art;
    std::string config = art.dir.file("settings.ini");
    LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
    info.disc_verify = c.verify;
    if (c.sbi_offered) info.sbi_pair = pair_sbi;
    // Has the disc's name with another extension and is written before the disc is selected. With
    // pairing on offer the row reads OK with this file and Missing without it; with no pairing it
    // reads N/A.
    if (c.sbi_file) testutil::write_file(art.dir.file("disc.sbi"), "SBI");
    lmtest::Opened m(&info);
    // In the last case no disc is set, so the verifier has nothing to judge and the headline says
    // so, although a verifier is there.
    if (c.media) launcher_model_set_rom(m.get(), art.dir.file("disc.cue").c_str());
    fronttest::Headless h;
    g_game_visible_h = 880;
    h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
    EXPECT_TRUE(fronttest::has_label(c.headline)) << c.headline;
    for (const char* text : c.shown) EXPECT_TRUE(fronttest::has_label(text)) << c.headline << ": " << text;
    for (const char* text : c.absent) EXPECT_FALSE(fronttest::has_label(text)) << c.headline << ": " << text;
    // The File heading stays in every state, with or without a disc.
    EXPECT_TRUE(fronttest::has_label("File"));
  }
}

// Whether any vertex of the last frame was drawn in the colour.
bool drawn_in(const ImVec4& colour) {
  // Compares packed colours exactly, so a colour drawn with reduced alpha does not count.
  ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
  ImDrawData* d = ImGui::GetDrawData();
  // There may be no draw data before a frame is rendered; the loop is then skipped and the answer
  // is false.
  for (int i = 0; d && i < d->CmdListsCount; i++)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer)
      if (v.col == packed) return true;
  return false;
}

// The width of the first picture drawn with the texture in the last frame; 0 when none was.
float image_width(uint32_t texture) {
  // Finds the first draw command that uses the texture and measures how far its vertices reach
  // from left to right.
  ImDrawData* d = ImGui::GetDrawData();
  for (int i = 0; d && i < d->CmdListsCount; i++) {
    const ImDrawList* l = d->CmdLists[i];
    for (const ImDrawCmd& c : l->CmdBuffer) {
      // A picture is two triangles, hence at least 6 indices; anything shorter holds no whole
      // picture.
      if ((intptr_t)c.TextureId != (intptr_t)texture || c.ElemCount < 6) continue;
      float lo = 1e9f, hi = -1e9f;
      for (unsigned k = 0; k < c.ElemCount; k++) {
        // Indices count from the command's own vertex offset, so both offsets are needed to reach
        // the right vertex.
        const ImDrawVert& v = l->VtxBuffer[l->IdxBuffer[c.IdxOffset + k] + c.VtxOffset];
        lo = std::min(lo, v.pos.x);
        hi = std::max(hi, v.pos.x);
      }
      return hi - lo;
    }
  }
  return 0;
}

// The verdict headline's icon: each state's own texture, 1.35 lines high and aspect-fitted; the mark when
// the icon is not loaded. The disc note is red when it explains a serial mismatch, by its own flag.
TEST(LauncherGamePage, VerdictIconsAndTheSerialNoteColour) {
  // First checks which icon each verdict draws and how wide, then whether the note under the
  // verdict is red.
  ArtworkFolder art;
  std::string config = art.dir.file("settings.ini");
  LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
  struct Case {
    int32_t (*verify)(const char*, LauncherDiscVerifyResult*);
    bool media;
    // Index of the icon expected: 0 verified, 2 failed, 3 no disc.
    int icon;
  } const kCases[] = {{identify_as_slus, true, 0}, {identify_failed, true, 2}, {identify_as_slus, false, 3}};
  // Made-up texture numbers, told apart only by value; nothing is loaded for them.
  const uint32_t kIds[4] = {9001, 9002, 9003, 9004};
  // Fills the launcher's own icon slots. At 64 by 32 the picture is twice as wide as high, so with
  // a text line of 13 pixels the icon is 1.35 * 13 = 17.55 high and 35.1 wide.
  for (int i = 0; i < 4; i++) *lng_verdict_icon(i) = LauncherTexture{kIds[i], 64, 32};
  for (const Case& c : kCases) {
    info.disc_verify = c.verify;
    lmtest::Opened m(&info);
    if (c.media) launcher_model_set_rom(m.get(), art.dir.file("disc.cue").c_str());
    fronttest::Headless h;
    g_game_visible_h = 880;
    h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
    for (int k = 0; k < 4; k++) {
      float w = image_width(kIds[k]);
      // The other three icons must have no width at all, so exactly one icon is drawn for a
      // verdict.
      if (k == c.icon)
        EXPECT_NEAR(w, 2 * 1.35f * ImGui::GetTextLineHeight(), 0.5f) << c.icon;
      else
        EXPECT_EQ(w, 0) << c.icon << " drew " << k;
    }
  }
  // The slots outlive this test; emptied, they bring back the drawn mark for whatever runs next.
  for (int i = 0; i < 4; i++) *lng_verdict_icon(i) = LauncherTexture{0, 0, 0};

  // Packed to bytes this is 241, 82, 82 at full alpha, the value drawn_in looks for.
  const ImVec4 kRed(0.945f, 0.322f, 0.322f, 1.0f);
  info.disc_verify = identify_as_slus;
  // Both rounds show a note: the first about the serial, the second from a netplay host, which
  // must not be red.
  for (bool mismatch : {true, false}) {
    lmtest::Opened m(&info);
    launcher_model_set_rom(m.get(), art.dir.file("disc.cue").c_str());
    if (mismatch) {
      // The serial is not the one the build needs, though the disc is not refused as a wrong disc.
      snprintf(m->disc_serial_needed, sizeof m->disc_serial_needed, "%s", "SLES-00001");
      m->disc_serial_state = 2;
      m->disc_id_state = 1;
      // A refused disc would be another state with its own display, so the test makes sure this is
      // only a mismatch.
      ASSERT_FALSE(launcher_model_disc_serial_refused(m.get()));
    } else {
      m->netplay_on = 1;
      snprintf(m->disc_note, sizeof m->disc_note, "%s", "The host uses another disc.");
    }
    char note[256];
    // Starts as the opposite of what is expected, so the check passes only if the call really
    // writes it.
    bool flag = !mismatch;
    launcher_model_disc_note(m.get(), note, sizeof note, &flag);
    ASSERT_TRUE(note[0]);
    ASSERT_EQ(flag, mismatch);
    fronttest::Headless h;
    g_game_visible_h = 880;
    h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
    EXPECT_EQ(drawn_in(kRed), mismatch) << note;
  }
}

// The browse button names the disc in use and the SBI pairing; the picker's title follows.
TEST(LauncherGamePage, BrowseLabelFormsOfDiscProfiles) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  // The paths name no real files; only the records' numbers and labels matter for the texts.
  LauncherDiscRecord discs[] = {{1, "Disc 1", "/g/d1.cue"}, {2, "Disc 2", "/g/d2.cue"}};
  struct Case {
    int discs;
    // Position in the set, counted from zero, so 1 is Disc 2; -1 leaves the selection alone.
    int32_t select;
    bool sbi;
    // The two texts differ in one case: with a set of discs and SBI pairing, the label carries the
    // SBI part and the title does not.
    const char *label, *title;
  } const kCases[] = {
      {0, -1, false, "Browse For Disc", "Select Disc"},
      {0, -1, true, "Browse For Disc / SBI", "Select Disc / SBI"},
      {2, 1, false, "Browse For Disc 2", "Select Disc 2"},
      {2, 0, true, "Browse For Disc 1 / SBI", "Select Disc 1"},
  };
  for (const Case& c : kCases) {
    LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
    if (c.discs) {
      info.discs = discs;
      info.disc_count = c.discs;
    }
    if (c.sbi) info.sbi_pair = pair_sbi;
    lmtest::Opened m(&info);
    if (c.select >= 0) launcher_model_select_disc(m.get(), c.select);
    // The label buffer holds 47 characters and the final zero, which is the limit tested below.
    char label[48], title[96];
    lng_game_browse_texts(m.get(), label, sizeof label, title, sizeof title);
    EXPECT_STREQ(label, c.label);
    EXPECT_STREQ(title, c.title);
  }
  // A long noun is cut to 47 characters at a whole character.
  LauncherGameInfo info = console_info({"PLAYSTATION", "psx", std::string(60, 'e').c_str()}, config.c_str());
  // Together 46 bytes: 40 letters and three two-byte characters. After the 11 of "Browse For " it
  // is too long for the label.
  std::string noun(40, 'n');
  noun += "\xC3\xA9\xC3\xA9\xC3\xA9";
  info.media_noun = noun.c_str();
  lmtest::Opened m(&info);
  char label[48], title[96];
  lng_game_browse_texts(m.get(), label, sizeof label, title, sizeof title);
  EXPECT_LE(strlen(label), 47u);
  // 47 - 11 leaves room for 36 letters, so this cut falls among the single-byte ones.
  EXPECT_EQ(std::string(label), std::string("Browse For ") + std::string(36, 'n'));
  // The built-in browser's button: at most 63 characters, never a cut character. 51 bytes of "n" put a
  // two-byte character across the 63rd byte.
  std::string noun2 = std::string(51, 'n') + "\xC3\xA9\xC3\xA9";
  info.media_noun = noun2.c_str();
  lmtest::Opened m2(&info);
  char builtin[64];
  // 11 + 51 = 62 bytes, so the next character would take bytes 63 and 64. Only 63 fit, so it is
  // dropped whole and the text ends at 62.
  lng_game_builtin_browse_text(m2.get(), builtin, sizeof builtin);
  EXPECT_EQ(std::string(builtin), std::string("Browse For ") + std::string(51, 'n'));
  info.media_noun = "Disc";
  lmtest::Opened m3(&info);
  lng_game_builtin_browse_text(m3.get(), builtin, sizeof builtin);
  // A short noun leaves room for the ending that the long one pushed out.
  EXPECT_STREQ(builtin, "Browse For Disc (built-in)");
}

// The BIOS rows and the MSU-1 block show only when their conditions hold, and the cover height reserves
// room only for what is drawn.
TEST(LauncherGamePage, BiosRowsMsu1BlockAndTheirReserve) {
  // Changes the model's fields between frames and compares, each time, the labels drawn with the
  // cover height the page would give.
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  info.bios_offered = 1;
  info.bios_name = "FDS BIOS";
  lmtest::Opened m(&info);
  fronttest::Headless h;
  g_game_visible_h = 880;
  g_native_picker_failed = false;
  // Set after opening, so the state does not depend on what the launcher found out about a BIOS
  // itself.
  m->bios_ok = 0;  // no BIOS chosen yet
  snprintf(m->bios_status, sizeof m->bios_status, "%s", "No BIOS selected.");
  ASSERT_TRUE(launcher_model_bios_missing(m.get()));
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_TRUE(fronttest::has_label("required"));
  EXPECT_TRUE(fronttest::has_label("Select it in Settings > System."));
  EXPECT_FALSE(fronttest::has_label("MSU-1 patch available"));
  // A height of 560 keeps the result under the cap; at the cap two different reserves would give
  // the same height and the differences below would vanish.
  auto cover = [&] { return lng_game_cover_height(m.get(), 560, 8, 0, 0); };  // below the 368 cap
  float with_bios = cover();
  // Without a name the BIOS rows go, which gives the height that the later steps compare with.
  m->bios_name = nullptr;
  float plain = cover();
  // The BIOS rows reserve 110, so the cover is that much taller without them.
  EXPECT_FLOAT_EQ(plain - with_bios, 110);

  m->msu1_offered = 1;
  m->msu1_patch_pending = 1;
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_TRUE(fronttest::has_label("MSU-1 patch available"));
  EXPECT_TRUE(fronttest::has_label("Patch ROM"));
  EXPECT_TRUE(fronttest::has_label("Skip (Play Unpatched)"));
  // The MSU-1 block takes 198 from the same plain height, as the BIOS rows are already gone.
  EXPECT_FLOAT_EQ(plain - cover(), 198);
  m->msu1_patch_pending = 0;  // skipped: the block and its room go
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_FALSE(fronttest::has_label("MSU-1 patch available"));
  EXPECT_FLOAT_EQ(cover(), plain);

  // The picker-failure line is not drawn under a locked disc, so it takes no room then.
  g_native_picker_failed = true;
  // Measured while the failure line still takes its room; locking the disc must give those 84
  // back.
  float failed = cover();
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_TRUE(fronttest::has_label("The desktop file picker could not run."));
  m->rom_fixed = 1;
  h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
  EXPECT_FALSE(fronttest::has_label("The desktop file picker could not run."));
  EXPECT_FLOAT_EQ(cover() - failed, 84);
  // A global, put back so that later tests do not start with a failed picker.
  g_native_picker_failed = false;
}

// The path slot_pick will answer with. A plain function cannot capture it, so the test stores it
// here before the click.
std::string g_slot_answer;
int32_t slot_available() { return 1; }
// Stands for a user who chose a file: it copies the answer, cut to the buffer if need be, and
// returns 1.
int32_t slot_pick(const char*, const char* const*, int32_t, const char*, char* out, size_t size) {
  snprintf(out, size, "%s", g_slot_answer.c_str());
  return 1;
}
int32_t slot_folder(const char*, const char*, char*, size_t) { return 0; }

// A multi-disc set draws the selector in the verdict block; each slot's Browse sets that slot's file.
TEST(LauncherGamePage, DiscSelectorPicksIntoItsSlot) {
  ArtworkFolder art;
  std::string config = art.dir.file("settings.ini");
  LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
  LauncherDiscRecord discs[] = {{1, "Disc 1", "/g/d1.cue"}, {2, "Disc 2", "/g/d2.cue"}};
  info.discs = discs;
  info.disc_count = 2;
  lmtest::Opened m(&info);
  // A local table whose address is given to the launcher, so it is taken out again before this
  // test ends.
  const LngNativePickOps ops = {slot_available, slot_pick, slot_pick, slot_folder};
  lng_set_native_pick_ops(&ops);
  fronttest::Headless h;
  g_game_visible_h = 880;
  auto body = [&] { draw_game_panel(m.get(), &h.theme, true); };
  h.frame(body);
  EXPECT_TRUE(fronttest::has_label("Disc"));
  std::vector<ImVec2> browse;
  // Labels come in drawing order, so the second Browse... belongs to the second disc.
  for (const fronttest::Label& l : fronttest::labels())
    if (l.text == "Browse...") browse.push_back(l.pos);
  // Must hold before the second position is used below.
  ASSERT_EQ(browse.size(), 2u);
  g_slot_answer = art.dir.file("disc.cue");
  h.click_at(browse[1], body);
  lng_set_native_pick_ops(nullptr);
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), art.dir.file("disc.cue").c_str());
  // The other slot keeps its path, so the pick went by slot and not to the whole set.
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 0), "/g/d1.cue");
}

// The gallery looks in the "artwork" folder of the game folder the game info names, before the assets'.
TEST(LauncherGamePage, GalleryLooksInTheGameFolderFirst) {
  ArtworkFolder art;  // two pictures under the assets base
  testutil::ScratchDir game;
  std::filesystem::create_directories(game.file("artwork/SLUS-01234"));
  testutil::write_file(game.file("artwork/SLUS-01234/only.png"), "not drawn headless");
  std::string config = art.dir.file("settings.ini");
  struct Case {
    // With and without a closing slash the game folder's single picture is found; an empty folder
    // name falls back to the two under the assets.
    std::string folder;
    size_t entries;
  } const kCases[] = {{game.path(), 1u}, {game.path() + "/", 1u}, {"", 2u}};
  for (const Case& c : kCases) {
    // Each case identifies the same serial, so the entries of the case before are dropped to force
    // a new scan.
    launcher_artwork_release();
    LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
    info.disc_verify = identify_as_slus;
    info.game_dir = c.folder.c_str();
    lmtest::Opened m(&info);
    launcher_model_set_rom(m.get(), art.dir.file("disc.cue").c_str());
    fronttest::Headless h;
    g_game_visible_h = 880;
    h.frame([&] { draw_game_panel(m.get(), &h.theme, true); });
    EXPECT_EQ(launcher_artwork_entry_count(), c.entries) << c.folder;
  }
}

// A download tool standing in for curl: it logs the address and writes a small PNG where it is told.
const char kCoverTool[] = R"(#!/usr/bin/python3
import os, sys
a = sys.argv
with open(os.environ["COVER_TOOL_LOG"], "a") as log:
    log.write(a[-1] + "\n")
out = a[a.index("-o") + 1]
with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x00\x00\x00\x01\x00" + bytes(2000))
sys.stdout.write("200")
)";

// The PSX page offers a cover download while no cover is shown and the game names a source; the button
// fetches the identified serial's cover into the user folder.
TEST(LauncherGamePage, PsxCoverDownloadFetchesTheSerialsCover) {
  // Runs the real download path with a local script in place of the tool, so nothing goes over the
  // network.
  testutil::ScratchDir dir;
  std::string tool = dir.file("curl"), log = dir.file("tool.log");
  testutil::write_file(tool, kCoverTool);
  // The script is started as a program and so needs the execute permission.
  chmod(tool.c_str(), 0755);
  // The script learns where to log from its environment, which it inherits, so this must be set
  // before the download starts.
  setenv("COVER_TOOL_LOG", log.c_str(), 1);
  launcher_cover_set_tool(tool.c_str(), 0, 0);
  std::filesystem::create_directories(dir.file("assets"));
  testutil::write_file(dir.file("disc.cue"), "FILE \"disc.bin\" BINARY\n");
  launcher_backend_set_assets_directory(dir.path().c_str());
  launcher_artwork_release();
  std::string config = dir.file("settings.ini");
  const char* kTip = "Downloads this game's cover and saves it in the\ngame folder (launcher-cover.jpg).";
  // Without a source the button must be missing; with one it is pressed. The cast gives both list
  // entries one type, which the loop needs.
  for (const char* source : {(const char*)nullptr, "https://covers.example/{serial}.jpg"}) {
    LauncherGameInfo info = console_info({"PLAYSTATION", "psx", "Disc"}, config.c_str());
    info.disc_verify = identify_as_slus;
    info.cover_url_template = source;
    lmtest::Opened m(&info);
    launcher_model_set_rom(m.get(), dir.file("disc.cue").c_str());
    fronttest::Headless h;
    g_game_visible_h = 880;
    auto body = [&] { draw_game_panel(m.get(), &h.theme, true); };
    h.frame(body);
    // The button is found by its tooltip text, which the harness records among the labels.
    EXPECT_EQ(fronttest::has_label(kTip), source != nullptr);
    if (!source) continue;
    h.click_at(fronttest::label_pos(kTip), body);
    // The folder is joined without a slash, so it has to end in one.
    std::string cover = std::string(launcher_model_user_dir(m.get())) + "launcher-cover.jpg";
    // The download runs beside the page, so this waits up to 400 times 5 milliseconds, about 2
    // seconds, and keeps drawing meanwhile. It stops as soon as the file exists.
    for (int i = 0; i < 400 && !std::filesystem::exists(cover); i++) {
      usleep(5000);
      h.frame(body);
    }
    for (int i = 0; i < 20; i++) h.frame(body);  // the page takes the finished job
    EXPECT_TRUE(std::filesystem::exists(cover)) << cover;
    std::vector<unsigned char> seen = testutil::read_file(log);
    // The log is appended to, so one line proves a single request, with the identified serial in
    // place of {serial}.
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "https://covers.example/SLUS-01234.jpg\n");
  }
  // The tool, the artwork list, the assets directory and the variable are all shared by the
  // process, so each is put back for the tests that follow.
  launcher_cover_set_tool(nullptr, 0, 0);
  launcher_artwork_release();
  launcher_backend_set_assets_directory(nullptr);
  unsetenv("COVER_TOOL_LOG");
}

}  // namespace
