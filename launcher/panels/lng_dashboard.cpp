// The dashboard and Settings page bodies, and the window background.
#include <imgui.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_mod_text_paths.h"
#include "launcher/shell/launcher_services.h"

// Height of the window the dashboard is drawn in, sampled before any column child opens, so it is
// the enclosing window's height and not a column's.
float g_game_visible_h = 0;
bool g_game_fill_h = false;
// True just while the save panel of the three-or-more-player layout is being drawn; draw_dashboard
// clears it again right after that call.
bool g_save_fill_h = false;
bool g_settings_two_col = false;

// Accepts a null panel or a panel without a draw function, so callers can pass a find_composed
// result straight in, as the split layout does with the controller panel.
static void draw_panel(const LauncherPanel* p, LauncherModel* m, const LauncherTheme* t) {
  if (p && p->draw) p->draw(m, t);
}

// Picks one of three layouts: a single stack below 820 units, two equal-height columns when no
// save panel is composed, or a game column beside a right column that ends with the save panel.
// The fill flags are set before the panels they concern are drawn.
void draw_dashboard(LauncherModel* m, const LauncherTheme* t, float width) {
  const char* const* list = m->profile ? m->profile->dashboard_panels : nullptr;
  const LauncherPanel* game = find_composed(list, "game", m);
  const LauncherPanel* ctrl = find_composed(list, "controller", m);
  const LauncherPanel* save = find_composed(list, "save", m);
  const LauncherPanel* tpak = find_composed(list, "tpak", m);
  const LauncherPanel* ident = find_composed(list, "identity", m);
  float g = t->space_md;
  g_game_visible_h = ImGui::GetWindowHeight();
  if (width < 820) {
    g_game_fill_h = false;
    bool first = true;
    for (const LauncherPanel* p : {game, ctrl, tpak, ident, save}) {
      if (!p) continue;
      if (!first) ImGui::Spacing();
      first = false;
      draw_panel(p, m, t);
    }
    return;
  }
  if (!save) {
    g_game_fill_h = true;
    if (!game && !ctrl) return;
    // Measured once, before the first child takes its space, so both columns get the same height.
    float h = ImGui::GetContentRegionAvail().y;
    if (game) {
      ImGui::BeginChild("dash_l", ImVec2(400, h), false, ImGuiWindowFlags_NavFlattened);
      draw_panel(game, m, t);
      ImGui::EndChild();
    }
    if (ctrl || tpak || ident) {
      // Without a game column there is nothing to sit beside, and the right column starts at the
      // left edge. Its width of 0 takes whatever remains of the row.
      if (game) ImGui::SameLine(0, g);
      ImGui::BeginChild("dash_r", ImVec2(0, h), false, ImGuiWindowFlags_NavFlattened);
      bool first = true;
      for (const LauncherPanel* p : {ctrl, tpak, ident}) {
        if (!p) continue;
        if (!first) ImGui::Dummy(ImVec2(0, g));
        first = false;
        draw_panel(p, m, t);
      }
      // ImGui wants EndChild after every BeginChild, whatever BeginChild returned, which is why
      // the results are not tested here.
      ImGui::EndChild();
    }
    return;
  }
  g_game_fill_h = false;
  if (game) {
    begin_container("dash_l", ImVec2(400, 0));
    draw_panel(game, m, t);
    end_container();
    ImGui::SameLine(0, g);
  }
  bool tabbed = launcher_model_dashboard_tabbed(m);
  int players = launcher_model_visible_player_count(m);
  if (tabbed || players < 3) {
    // With tabs the column stops at 608 units: 900 free gives 608, 500 free gives 500.
    float w = tabbed ? std::min(608.0f, ImGui::GetContentRegionAvail().x) : 0.0f;
    begin_container("dash_r", ImVec2(w, 0));
    bool first = true;
    // Hidden player tabs turn the controller entry into null. The loop skips it before touching
    // the first flag, so no gap is left above the next panel.
    for (const LauncherPanel* p : {(tabbed && m->player_tabs_hidden) ? nullptr : ctrl, tpak, ident, save}) {
      if (!p) continue;
      if (!first) ImGui::Dummy(ImVec2(0, g));
      first = false;
      draw_panel(p, m, t);
    }
    end_container();
    return;
  }
  float h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
  ImGui::BeginChild("dash_r", ImVec2(0, h), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NavFlattened);
  // Keeps 300 units and one gap back from the controller area, which scrolls by itself. With 700
  // available and a gap of 12 it gets 388; with 380 available the result of 68 is raised to 100.
  float ch = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300 - g);
  ImGui::BeginChild("dash_ctrl", ImVec2(0, ch), false, ImGuiWindowFlags_NavFlattened);
  draw_panel(ctrl, m, t);
  ImGui::EndChild();
  for (const LauncherPanel* p : {tpak, ident}) {
    if (!p) continue;
    ImGui::Dummy(ImVec2(0, g));
    draw_panel(p, m, t);
  }
  g_save_fill_h = true;
  ImGui::Dummy(ImVec2(0, g));
  draw_panel(save, m, t);
  g_save_fill_h = false;
  ImGui::EndChild();
}

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

// Whether the PlayStation runtime package offers its PGXP page (a listed feature of that id).
bool pgxp_offered(const LauncherModel* m) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_count || !p->feature_get) return false;
  int32_t n = p->feature_count(p->user_data);
  for (int32_t i = 0; i < n; i++) {
    ZeltraLauncherCModFeature f;
    // Cleared on each pass so that fields the provider leaves unset read as zero and not as the
    // previous feature's data.
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f)) continue;
    // Ends the id inside its array before strcmp reads it, even if the provider filled every byte.
    f.id[sizeof f.id - 1] = 0;
    if (strcmp(f.id, "psx.enhancement.pgxp") == 0 && launcher_mod_feature_listed(p, &f)) return true;
  }
  return false;
}

// The PlayStation settings: one tab bar, opened on "General" whenever the page was not shown a frame ago.
void draw_psx_settings(LauncherModel* m, const LauncherTheme* t) {
  // Starts at -2 so the first call counts as a reopening even at frame 0, where the previous frame
  // would be -1. Drawn at frames 10 and 11 the page counts as still open; drawn next at frame 40
  // it is reopened, since 39 is not 11.
  static int last_settings_frame = -2;
  int frame = ImGui::GetFrameCount();
  bool reopened = last_settings_frame != frame - 1;
  last_settings_frame = frame;
  if (!ImGui::BeginTabBar("Settings tabs")) return;
  // The selection is forced for the reopening frame alone. Passing the flag on every frame would
  // pull the user back to this tab after each click on another.
  if (ImGui::BeginTabItem(tr("General"), nullptr, reopened ? ImGuiTabItemFlags_SetSelected : 0)) {
    panel_audio_draw(m, t);
    ImGui::EndTabItem();
  }
  if (ImGui::BeginTabItem(tr("Display"))) {
    panel_video_draw(m, t);
    ImGui::EndTabItem();
  }
  // The PGXP page itself belongs to the PlayStation runtime's own settings pages.
  if (pgxp_offered(m) && ImGui::BeginTabItem(tr("PGXP"))) ImGui::EndTabItem();
  if (ImGui::BeginTabItem(tr("Hotkeys"))) {
    panel_hotkeys_draw(m, t);
    ImGui::EndTabItem();
  }
  ImGui::EndTabBar();
}

}  // namespace

// The psx profile gets its tab bar and returns early. Other profiles get video and audio side by
// side or stacked, then the remaining group 1 panels, then hotkeys below.
void draw_settings(LauncherModel* m, const LauncherTheme* t) {
  if (m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0) {
    draw_psx_settings(m, t);
    return;
  }
  if (m->settings_note) {
    ImGui::TextDisabled("%s", launcher_i18n_text("Changes are saved when you press Play or close the launcher."));
    ImGui::Spacing();
  }
  const char* const* list = m->profile ? m->profile->settings_panels : nullptr;
  const LauncherPanel* video = find_composed(list, "video", m);
  const LauncherPanel* audio = find_composed(list, "audio", m);
  const LauncherPanel* hotkeys = find_composed(list, "hotkeys", m);
  float md = t->space_md;
  float half = (ImGui::GetContentRegionAvail().x - md) / 2;
  // Two columns need room in each half for a long label, a 150-wide control and three gaps. With
  // 812 available and a gap of 12 each half is 400; a label measuring 180 needs 366, so two
  // columns fit.
  bool two = half >= ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * md;
  g_settings_two_col = two;
  float col_w = two ? half : ImGui::GetContentRegionAvail().x;
  float left_x = ImGui::GetCursorPosX();
  float top_y = ImGui::GetCursorPosY();
  // Starts at the top so the later placement sums also work when no video panel is drawn.
  float video_bottom = top_y;
  if (video) {
    // Beside the audio panel, a video panel without optional rows keeps a 240-high column (and scrolls).
    bool fixed = two && !video_optional_rows(m);
    begin_container("set_l", ImVec2(col_w, fixed ? 240 : 0), !fixed);
    draw_panel(video, m, t);
    end_container();
    // Turns the container's bottom from screen coordinates into the window-local ones SetCursorPos
    // takes, scroll included: bottom 500, window at 100 and scroll 50 give 450. It reads the last
    // item, so it has to follow end_container directly.
    video_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  float audio_x = left_x, last_bottom = video_bottom;
  if (audio) {
    if (two && video) {
      ImGui::SameLine(0, md);
      // Remembers where the right column begins so that further panels can be stacked under audio.
      // In one column audio_x stays at the left margin.
      audio_x = ImGui::GetCursorPosX();
    } else if (video) {
      ImGui::SetCursorPos(ImVec2(left_x, video_bottom + md));
    }
    bool fixed = !audio_optional_rows(m);
    begin_container("set_r", ImVec2(col_w, fixed ? 240 : 0), !fixed);
    draw_panel(audio, m, t);
    end_container();
    last_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  bool drew_more = false;
  if (list) {
    for (const char* const* e = list; *e; e++) {
      // These three have their own places on the page; without the skip they would be drawn twice
      // if they belong to group 1.
      if (!strcmp(*e, "video") || !strcmp(*e, "audio") || !strcmp(*e, "hotkeys")) continue;
      const LauncherPanel* p = find_composed(list, *e, m);
      if (!p || p->group != 1) continue;
      if (audio) {
        char id[96];
        snprintf(id, sizeof id, "set_r_%s", *e);
        // Placed by hand because the normal cursor would return to the left margin. Each panel
        // goes one gap below the previous bottom, so an audio bottom of 300 and a gap of 12 give
        // 312.
        ImGui::SetCursorPos(ImVec2(audio_x, last_bottom + md));
        begin_container(id, ImVec2(col_w, 0));
        draw_panel(p, m, t);
        end_container();
        last_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
        drew_more = true;
      } else {
        draw_panel(p, m, t);
      }
    }
  }
  // Continues at the left margin below the taller column: video ending at 450 and the right column
  // at 380 give 450 plus the gap. Without this, hotkeys could be drawn over the video column.
  if (audio && drew_more) ImGui::SetCursorPos(ImVec2(left_x, std::max(video_bottom, last_bottom) + md));
  if (hotkeys) draw_panel(hotkeys, m, t);
}

// Exact, case-sensitive lookup of a feature id's settings tab. Null and unlisted ids give null, so
// callers have to handle that; the returned text is static and untranslated.
const char* launcher_settings_group(const char* id) {
  if (!id) return nullptr;
  static const char* const kRows[][2] = {
      {"psx.enhancement.crt-filter", "Display"},
      {"psx.enhancement.image-filtering", "Display"},
      {"psx.enhancement.internal-resolution", "Display"},
      {"psx.enhancement.pgxp", "Display"},
      {"psx.enhancement.enhanced-audio", "General"},
      {"psx.feature.rewind", "General"},
      {"psx.runtime.settings", "Runtime"},
  };
  for (auto& r : kRows)
    if (strcmp(r[0], id) == 0) return r[1];
  return nullptr;
}

float lng_background_time() {
  // Read from the environment on the first call and kept for the process, so a later change to the
  // variable has no effect.
  static const char* pinned = getenv("LNG_BACKGROUND_TIME");
  if (pinned && *pinned) return (float)atof(pinned);
  return (float)ImGui::GetTime();
}

void draw_crt_background(const ImVec2& tl, const ImVec2& size) {
  const LauncherTheme* t = g_th;
  if (!t) return;
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  // Style 1 paints the whole scene itself and returns, so the gradients and scanlines below do not
  // apply to it.
  if (t->background_style == 1) {
    draw_ps2_startup_background(dl, tl, size, lng_background_time());
    return;
  }
  ImVec2 br(tl.x + size.x, tl.y + size.y);
  float split = tl.y + size.y * 0.42f;
  uint32_t b1 = lng_col(t->background), b2 = lng_col(t->background2);
  // ImGui takes the corner colours clockwise from the upper left. The two rectangles meet in the
  // second colour 42% of the way down, so the seam does not show.
  dl->AddRectFilledMultiColor(tl, ImVec2(br.x, split), b1, b1, b2, b2);
  dl->AddRectFilledMultiColor(ImVec2(tl.x, split), br, b2, b2, b1, b1);
  // A 90-high strip along the top, with the accent at 0.1 alpha scale on the left fading to
  // nothing on the right.
  dl->AddRectFilledMultiColor(tl, ImVec2(br.x, tl.y + 90), lng_col(t->accent, 0.1f), lng_col(t->accent, 0.0f),
                              lng_col(t->accent, 0.0f), lng_col(t->accent, 0.1f));
  float time = lng_background_time();
  if (t->background_style == 2) {
    // Four overlapping waves of 96 segments, each lower, thinner and fainter than the last: widths
    // 14, 12, 10, 8 and alphas 48, 40, 32, 24. The phase moves 0.16 radians a second, about 39
    // seconds per cycle.
    for (int i = 0; i < 4; i++) {
      ImVec2 pts[97];
      for (int j = 0; j <= 96; j++)
        pts[j] =
            ImVec2(tl.x + size.x * j / 96.0f,
                   tl.y + size.y * (0.48f + 0.028f * i + 0.085f * sinf(5.4f * j / 96.0f + 0.16f * time + 0.35f * i)));
      dl->AddPolyline(pts, 97, IM_COL32(155, 210, 242, 48 - 8 * i), 0, 14.0f - 2 * i);
    }
  } else if (t->background_style == 3) {
    ImVec2 c(tl.x + size.x * 0.81f, tl.y + size.y * 0.47f);
    float R = 0.43f * std::min(size.x, size.y);
    for (int g = 0; g < 3; g++) {
      ImVec2 pts[161];
      for (int i = 0; i <= 160; i++) {
        // The angle runs through 13.4 radians, a little over two turns, while the distance grows
        // from 5% to 100% of R. Each of the three copies is turned 0.12 radians further, and the
        // whole spiral rotates slowly with time.
        float a = 13.4f * i / 160.0f + 0.035f * time + 0.12f * g;
        float d = (0.05f + 0.95f * i / 160.0f) * R;
        pts[i] = ImVec2(c.x + cosf(a) * d, c.y + sinf(a) * d);
      }
      dl->AddPolyline(pts, 161, lng_col(t->accent, 0.045f - 0.011f * g), 0, 10.0f - 2 * g);
    }
  }
  if (t->scanlines) {
    // The foreground list is drawn over the windows, so the lines cross the panels too. At one
    // line per 3 units a 720-high area gets 240.
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    uint32_t col = lng_col(t->scanline_color);
    for (float y = tl.y; y < br.y; y += 3) fg->AddLine(ImVec2(tl.x, y), ImVec2(br.x, y), col, 1.0f);
  }
}
