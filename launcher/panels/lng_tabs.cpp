// Rows of up to eight tabs with status dots or icons, wrapping into rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

// Turns theme colours into a tab look and draws tabs of equal width in a wrapping grid. The widest
// label sets the least width, from which the number of columns follows; each tab is then an
// invisible button with its background, mark and text painted over it. No selection is kept here:
// the caller passes the current tab and an optional step, and must store the returned index for
// the next frame.
ZuiPlayerTabsLook dash_tabs_look(const LauncherTheme* t) {
  ZuiPlayerTabsLook l;
  l.idle_fill = lng_col(t->control);
  l.hovered_fill = lng_col(t->control_hovered);
  l.selected_fill = lng_col(t->panel);
  l.selected_border = lng_col(t->border);
  l.idle_text = lng_col(t->text_muted);
  l.selected_text = lng_col(t->text);
  l.accent_bar = lng_col(t->accent);
  l.dot_filled = lng_col(t->good);
  l.dot_empty = lng_col(t->text_muted);
  l.tab_height = 34;
  l.gap = 4;
  l.rounding = t->radius_sm;
  return l;
}

// Tries all the columns allowed, then two, then one, with nothing in between. For 8 tabs, at most
// 4 columns, width 400, gap 4 and a least width of 110: four give 97, which is too narrow, two
// give 198, so the result is 2.
int zui_tab_columns(int n, int max_columns, float width, float gap, float min_tab_width) {
  int c = std::min(max_columns, n);
  if (c <= 1) return 1;
  if ((width - (c - 1) * gap) / c >= min_tab_width) return c;
  if ((width - gap) / 2 >= min_tab_width) return 2;
  return 1;
}

// Width kept for the mark before the label: none for kind 1, 22 pixels for the pad glyph, 16 for a
// dot.
static float icon_room(ZuiTabIcon kind) { return kind == 1 ? 0.0f : kind == 2 ? 22.0f : 16.0f; }

static void pad_glyph(ImDrawList* dl, ImVec2 c, uint32_t col) {
  // Offsets in pixels from the centre c, so the glyph has a fixed size and does not scale with the
  // tab height.
  ImVec2 pts[8] = {{-5, -4}, {5, -4}, {8, 3}, {6, 5}, {2, 2}, {-2, 2}, {-6, 5}, {-8, 3}};
  for (auto& p : pts) p = ImVec2(c.x + p.x, c.y + p.y);
  dl->AddPolyline(pts, 8, col, ImDrawFlags_Closed, 1.5f);
  dl->AddLine(ImVec2(c.x - 5.5f, c.y), ImVec2(c.x - 1.5f, c.y), col, 1.3f);
  dl->AddLine(ImVec2(c.x - 3.5f, c.y - 2), ImVec2(c.x - 3.5f, c.y + 2), col, 1.3f);
  dl->AddCircleFilled(ImVec2(c.x + 3, c.y - 1), 1.1f, col);
  dl->AddCircleFilled(ImVec2(c.x + 5, c.y + 1), 1.1f, col);
}

int zui_tab_rows(const char* id, int count, int selected, const char* const* labels, const bool* status, float width,
                 const ZuiPlayerTabsLook& look, int max_columns, int step, const ZuiTabIcon* icons) {
  if (count <= 0) return 0;
  int n = std::min(count, 8);
  int sel = std::clamp(selected, 0, n - 1);
  // Wraps in both directions. With 4 tabs and tab 0 selected, step -1 gives 3. C++ keeps the sign
  // in %, so step -6 first gives -2, and the second + n turns it into 2.
  if (step != 0) sel = ((n + sel + step) % n + n) % n;
  float min_w = 0;
  for (int i = 0; i < n; i++) {
    float lw = ImGui::CalcTextSize(launcher_i18n_text(labels[i])).x;
    // Both forms leave 16 pixels of padding; without icons the other 16 are for the status dot.
    float w = icons ? lw + 16 + icon_room(icons[i]) : lw + 32;
    min_w = std::max(min_w, w);
  }
  int cols = zui_tab_columns(n, max_columns, width, look.gap, min_w);
  float tab_w = cols > 1 ? (width - (cols - 1) * look.gap) / cols : width;
  // ImGui refuses an item of width 0 (its assertion ends the program): a row too narrow for anything
  // still gets tabs of one pixel.
  tab_w = std::max(tab_w, 1.0f);
  int result = sel;
  ImGui::PushID(id);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float row_x = ImGui::GetCursorPosX();
  for (int i = 0; i < n; i++) {
    if (i % cols == 0) {
      if (i > 0) {
        ImGui::SetCursorPosX(row_x);
      }
    } else {
      ImGui::SameLine(0, look.gap);
    }
    if (i > 0 && i % cols == 0) {
      // Rows advance by the tab height and the gap, not ImGui's item spacing.
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + look.gap);
    }
    ImGui::PushID(i);
    // Taken before the button, which moves the cursor; all the painting below starts from this
    // corner.
    ImVec2 p = ImGui::GetCursorScreenPos();
    // A click changes the result but not sel, so the clicked tab is painted as selected once the
    // caller passes the index back.
    if (ImGui::InvisibleButton("##tab", ImVec2(tab_w, look.tab_height))) result = i;
    bool hovered = ImGui::IsItemHovered();
    // A step moves the keyboard focus to the new tab on any frame, not only as the window appears.
    if (i == sel && step != 0) {
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      ImGui::GetCurrentContext()->NavDisableHighlight = false;
    }
    ImGui::PopID();
    ImVec2 q(p.x + tab_w, p.y + look.tab_height);
    if (i == sel) {
      dl->AddRectFilled(p, q, look.selected_fill, look.rounding);
      dl->AddRect(p, q, look.selected_border, look.rounding, 0, 1.0f);
      dl->AddRectFilled(ImVec2(p.x + look.rounding, q.y - 3), ImVec2(q.x - look.rounding, q.y), look.accent_bar, 1.5f);
    } else {
      dl->AddRectFilled(p, q, hovered ? look.hovered_fill : look.idle_fill, look.rounding);
    }
    const char* label = launcher_i18n_text(labels[i]);
    float lw = ImGui::CalcTextSize(label).x;
    ZuiTabIcon kind = icons ? icons[i] : 0;
    float room = icons ? icon_room(kind) : 16.0f;
    // Centres mark and label as one block: a tab of 100 with a 40 pixel label and 16 of room
    // starts them 22 pixels in.
    float bx = p.x + (tab_w - (room + lw)) / 2;
    float cy = p.y + look.tab_height / 2;
    // A null status array means that all tabs show the empty state.
    bool on = status && status[i];
    if (!icons || kind == 0) {
      if (on)
        dl->AddCircleFilled(ImVec2(bx + 5, cy), 5.0f, look.dot_filled);
      else
        dl->AddCircle(ImVec2(bx + 5, cy), 5.0f, look.dot_empty, 0, 1.5f);
    } else if (kind == 2) {
      pad_glyph(dl, ImVec2(bx + 8, cy), on ? look.dot_filled : look.dot_empty);
    }
    float ty = p.y + (look.tab_height - ImGui::GetTextLineHeight()) / 2;
    dl->AddText(ImVec2(bx + room, ty), i == sel ? look.selected_text : look.idle_text, label);
  }
  ImGui::PopID();
  return result;
}
