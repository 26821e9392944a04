// The runtime menu drawn as one centred Dear ImGui window in the game's launcher theme. Keys and
// pads reach the model through the window; here only clicks and hovering become model operations.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/shell/launcher_theme.h"
#include "menu/zeltra_runtime_ui.h"

namespace {

// Draws the menu anew on each call from a ZeltraRuntimeUi model and turns the mouse into changes
// of that model. zeltra_runtime_ui_render_imgui fills a Frame with theme, scale and touch mode,
// opens the window and hands the Frame to draw_sections and draw_items. These read the model's
// section, folder, in_page, selected and editing state and call its operations while drawing.
// Scrolling to a newly selected row happens one frame later, because the change test runs before
// the lists are drawn. Toasts are a separate window, shown with the menu open or closed.
ImVec4 col(const LngColor& c, float alpha_mul = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_mul); }
ImU32 col32(const LngColor& c, float alpha_mul = 1.0f) { return ImGui::ColorConvertFloat4ToU32(col(c, alpha_mul)); }

// Filled from zero on each render call with a fresh copy of the theme, which is why the theme's
// lengths can be multiplied in place without growing from frame to frame.
struct Frame {
  LauncherTheme theme;
  // Already contained in the theme's lengths by the time the lists are drawn; only plain pixel
  // constants, such as the 38 of a range button, still have to be multiplied by it.
  float scale;
  bool touch;
  bool changed;  // selection or page changed this frame: reveal the selected row
};

// Hovering follows the pointer only when it moves: a pointer resting on a row would otherwise take the
// selection back every frame after the arrow keys or the pad moved it away.
bool mouse_moved() {
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  return d.x != 0 || d.y != 0;
}

// Call this right after the row's Selectable, since it reads the rectangle of the last submitted
// item. With a window at y 100, height 400 and padding 10, the visible band is 110 to 490; a row
// ending at 520 lies below it, so window position 420 is scrolled to the bottom edge. A row
// already inside the band causes no scrolling.
void reveal_changed_row(bool changed) {
  if (!changed) return;
  const float pad = ImGui::GetStyle().WindowPadding.y;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const ImVec2 wpos = ImGui::GetWindowPos();
  const float top = wpos.y + pad, bottom = wpos.y + ImGui::GetWindowHeight() - pad;
  if (min.y < top)
    ImGui::SetScrollFromPosY(min.y - wpos.y, 0.0f);
  else if (max.y > bottom)
    ImGui::SetScrollFromPosY(max.y - wpos.y, 1.0f);
}

// Two columns: the pointed-at section's own page shows on the right; only the in-page flag stays.
void point_at_section(ZeltraRuntimeUi* ui, int32_t s) {
  // Saved before the call and written back after it, so pointing at a section neither enters nor
  // leaves its page, whatever the call does to the flag.
  const int32_t in_page = ui->in_page;
  zeltra_runtime_ui_enter_section(ui, s);
  ui->in_page = in_page;
}

// With one column a click opens the section's page in place of this list, while hovering only
// moves the highlight. With two columns both show the page beside the list and keep the in-page
// flag.
void draw_sections(ZeltraRuntimeUi* ui, const Frame& f, bool single_column) {
  for (size_t s = 0; s < ui->section_count; ++s) {
    // The index serves as ID, so two sections with the same name remain separate widgets.
    ImGui::PushID(int(s));
    const bool current = ui->section == int32_t(s);
    if (ImGui::Selectable(ui->sections[s], current, 0, ImVec2(0, f.theme.row_height))) {
      if (single_column)
        zeltra_runtime_ui_enter_section(ui, int32_t(s));
      else if (!current)
        point_at_section(ui, int32_t(s));
    } else if (ImGui::IsItemHovered() && !current && mouse_moved()) {
      // Entering the section here would replace the list under the pointer, so only the index
      // changes.
      if (single_column)
        ui->section = int32_t(s);
      else
        point_at_section(ui, int32_t(s));
    }
    ImGui::PopID();
  }
}

// The value text of a row as this renderer shows it.
void value_text(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, char* out, size_t size) {
  // The kinds without a number are handled first; the numeric read further down applies to
  // toggles, choices and ranges.
  if (item->kind == ZRUI_ACTION) {
    std::snprintf(out, size, "OPEN");
    return;
  }
  if (item->kind == ZRUI_TEXT) {
    zeltra_runtime_ui_current_text(ui, item, out, size);
    if (!out[0]) std::snprintf(out, size, "(not set)");
    return;
  }
  int32_t v = 0;
  if (!zeltra_runtime_ui_current_value(ui, item, &v)) {
    std::snprintf(out, size, "Unavailable");
    return;
  }
  if (item->kind == ZRUI_TOGGLE) {
    std::snprintf(out, size, "%s", v ? "On" : "Off");
  } else if (item->kind == ZRUI_CHOICE) {
    // Stays -1 when no listed value matches, which ends up as "Unavailable" instead of an index
    // outside the labels.
    int64_t index = -1;
    // With a value list the label is found by search: values 0 and 2 with v = 2 give index 1.
    // Without one, the labels count up from min: min 0 and v = 2 give the third label.
    if (item->choice_values) {
      for (uint64_t i = 0; i < item->choice_count && index < 0; ++i)
        if (item->choice_values[i] == v) index = int64_t(i);
    } else {
      // Widened to 64 bits before subtracting, so extreme values and minimums cannot overflow.
      index = int64_t(v) - item->min;
    }
    if (item->choices && index >= 0 && uint64_t(index) < item->choice_count && item->choices[index])
      std::snprintf(out, size, "%s", item->choices[index]);
    else
      std::snprintf(out, size, "Unavailable");
  } else if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0) {
    // The value is kept in hundredths, so 150 is shown as "1.50x".
    std::snprintf(out, size, "%.2fx", double(v) / 100.0);
  } else {
    std::snprintf(out, size, "%d", v);
  }
}

// Each row is a Selectable covering its full height, with the label, value and help painted over
// it through the draw list. Text fields and range buttons are then placed on top of the row, and
// the layout cursor is put back afterwards.
void draw_items(ZeltraRuntimeUi* ui, const Frame& f) {
  const LauncherTheme& t = f.theme;
  const size_t count = zeltra_runtime_ui_page_entry_count(ui);
  const float s = f.scale;
  for (size_t i = 0; i < count; ++i) {
    char folder[192];
    const ZeltraRuntimeUiItem* item = zeltra_runtime_ui_page_entry(ui, i, folder, sizeof folder);
    ImGui::PushID(int(i));
    // No row is highlighted while the section list has the focus, even though selected keeps its
    // index.
    const bool selected = ui->in_page && ui->selected == int32_t(i);
    // A null item means that the entry is a folder, whose name was written to the buffer passed in
    // above.
    if (!item) {
      char label[220];
      std::snprintf(label, sizeof label, "%s  >", folder);
      if (ImGui::Selectable(label, selected, 0, ImVec2(0, t.row_height))) {
        // Page and index are set before entering, so the model's state agrees with the row that
        // was clicked.
        ui->in_page = 1;
        ui->selected = int32_t(i);
        // After a successful entry, count and the remaining indexes belong to the page just left,
        // so drawing stops for this frame. The ID is popped first to keep the stack balanced.
        if (zeltra_runtime_ui_enter_folder(ui, int32_t(i))) {
          ImGui::PopID();
          return;
        }
      } else if (ImGui::IsItemHovered() && mouse_moved()) {
        ui->in_page = 1;
        ui->selected = int32_t(i);
      }
      if (selected) reveal_changed_row(f.changed);
      ImGui::PopID();
      continue;
    }
    const bool enabled = zeltra_runtime_ui_item_enabled(ui, item) != 0;
    // Computed once before the widgets run, so a field closed further down still counts as editing
    // for the rest of this row, and the value text returns on the next frame.
    const bool editing = selected && ui->editing && item->kind == ZRUI_TEXT;
    const bool has_help = item->help && item->help[0];
    const float avail = ImGui::GetContentRegionAvail().x;
    float row_h = t.row_height;
    if (has_help) {
      // The width is kept at 1 or more below because ImGui takes zero or less as no wrapping. The
      // same width is used for drawing the help, so the measured height fits the painted text.
      const float wrap = avail - 2 * t.space_md;
      const float help_h = ImGui::CalcTextSize(item->help, nullptr, false, wrap > 1 ? wrap : 1).y;
      // The theme's row height already holds one line of help, so only further lines are added:
      // with 20-pixel lines, help of three lines adds 40 plus space_sm.
      row_h += t.space_sm + std::max(0.0f, help_h - ImGui::GetTextLineHeight());
    }
    // Touch sizes follow this row's own height, help text included.
    const float bw = f.touch ? std::max(0.9f * row_h, 76.0f) : 38 * s;
    const float gap = f.touch ? 12.0f : 6 * s;
    const bool is_range = item->kind == ZRUI_RANGE;
    // Disabled rows take no clicks and do not report hovering, so the mouse cannot select them.
    // The matching EndDisabled comes after the overlaid widgets.
    if (!enabled) ImGui::BeginDisabled();
    // The row is submitted before the widgets lying on it; without this flag it would keep the
    // mouse from the buttons and the text field.
    const ImGuiSelectableFlags flags =
        (is_range || item->kind == ZRUI_TEXT) ? ImGuiSelectableFlags_AllowItemOverlap : 0;
    if (ImGui::Selectable("##setting", selected, flags, ImVec2(0, row_h))) {
      ui->in_page = 1;
      ui->selected = int32_t(i);
      // Clicking a range row only selects it, since its value has separate minus and plus buttons.
      // For other kinds the click is one step forward.
      if (!is_range) zeltra_runtime_ui_adjust_current(ui, 1, 1, 0);
    } else if (ImGui::IsItemHovered() && mouse_moved()) {
      ui->in_page = 1;
      ui->selected = int32_t(i);
    }
    if (selected) reveal_changed_row(f.changed);
    // Read these before another widget is submitted, because they describe the last item and
    // everything else in the row is placed from them.
    const ImVec2 rmin = ImGui::GetItemRectMin(), rmax = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    dl->AddText(ImVec2(rmin.x + t.space_md, rmin.y + t.space_sm), enabled ? col32(t.text) : col32(t.text_muted, 0.65f),
                item->label ? item->label : "");
    if (!editing) {
      char value[128];
      value_text(ui, item, value, sizeof value);
      // Leaves room on the right for both buttons and their gap. With 38-pixel buttons and a gap
      // of 6, that is 82 plus space_sm.
      const float inset = is_range ? 2 * bw + gap + t.space_sm : 0.0f;
      const float vw = ImGui::CalcTextSize(value).x;
      dl->AddText(ImVec2(rmax.x - t.space_md - vw - inset, rmin.y + t.space_sm),
                  selected && enabled ? col32(t.accent2) : col32(t.text_muted), value);
    }
    if (has_help) {
      const float wrap = avail - 2 * t.space_md;
      // A null font and size 0 select the current font and size, so the help follows the window's
      // font scale.
      dl->AddText(nullptr, 0.0f, ImVec2(rmin.x + t.space_md, rmin.y + t.space_sm + line + 2 * s), col32(t.text_muted),
                  item->help, nullptr, wrap > 1 ? wrap : 1);
    }
    // The overlaid widgets move the cursor, so the start of the next row is remembered here.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    if (editing) {
      const float w = f.touch ? std::clamp(0.42f * (rmax.x - rmin.x), 240.0f, 520.0f) : 200 * s;
      const float h = f.touch ? std::max(0.72f * row_h, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
      ImGui::SetCursorScreenPos(ImVec2(rmax.x - t.space_md - w, rmin.y + (row_h - h) * 0.5f));
      ImGui::SetNextItemWidth(w);
      // Gives the field the keyboard when nothing is active. Asking on each frame regardless would
      // take the focus back from an item the user has just clicked.
      if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      const bool enter = ImGui::InputText("##edit", ui->text, sizeof ui->text,
                                          ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
      // Tested first because Enter also deactivates the field, and the branch for leaving without
      // a commit must not win then.
      if (enter) {
        zeltra_runtime_ui_commit_text(ui, item, ui->text);
        ui->editing = 0;
      } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || ImGui::IsItemDeactivated()) {
        ui->editing = 0;  // Escape, or another item took the focus: nothing is committed
      }
    }
    // Disabled ranges get no buttons, though the inset above still applies, so their values line
    // up with those of enabled rows.
    if (is_range && enabled) {
      const float h = f.touch ? std::max(0.72f * row_h, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
      const float y = rmin.y + (row_h - h) * 0.5f;
      const float plus_x = rmax.x - t.space_sm - bw;
      const float minus_x = plus_x - gap - bw;
      ImGui::SetCursorScreenPos(ImVec2(minus_x, y));
      if (ImGui::Button("-", ImVec2(bw, h))) {
        ui->in_page = 1;
        ui->selected = int32_t(i);
        zeltra_runtime_ui_adjust_current(ui, -1, 1, 0);
      }
      ImGui::SetCursorScreenPos(ImVec2(plus_x, y));
      if (ImGui::Button("+", ImVec2(bw, h))) {
        ui->in_page = 1;
        ui->selected = int32_t(i);
        zeltra_runtime_ui_adjust_current(ui, 1, 1, 0);
      }
    }
    // Returns to the position after the row. The empty Dummy submits an item there, so that ImGui
    // accounts for the moved cursor in the window's layout.
    if (editing || (is_range && enabled)) {
      ImGui::SetCursorScreenPos(after);
      ImGui::Dummy(ImVec2(0, 0));
    }
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Sits centred near the top edge. It takes neither mouse nor navigation input nor focus, so it
// cannot disturb the menu or the game beneath it.
void draw_toast(ZeltraRuntimeUi* ui, const LauncherTheme& t) {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  if (d.x <= 0 || d.y <= 0) return;
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, t.space_lg), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowBgAlpha(0.92f * ui->opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.radius_lg);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.space_lg, t.space_md));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(t.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, col(t.accent2, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, col(t.text));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
  if (ImGui::Begin("##zeltra-runtime-ui-toast", nullptr, flags)) {
    if (ui->toast_title[0]) ImGui::TextColored(col(t.accent2), "%s", ui->toast_title);
    if (ui->toast_title[0] && ui->toast_body[0]) ImGui::Separator();
    if (ui->toast_body[0]) ImGui::TextUnformatted(ui->toast_body);
  }
  // Needed even when Begin returned false, as ImGui requires for windows; the pops below must
  // match the three pushes of each kind.
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

}  // namespace

// Must run between ImGui's NewFrame and Render. The early returns all come before the first style
// push, so nothing is left on ImGui's stacks.
void zeltra_runtime_ui_render_imgui(ZeltraRuntimeUi* ui) {
  if (!ui || !ImGui::GetCurrentContext()) return;
  Frame f{};
  launcher_theme_for_game(&f.theme, ui->desc.theme_game_id);
  if (!ui->open) {
    if (zeltra_runtime_ui_toast_visible(ui)) draw_toast(ui, f.theme);
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 D = io.DisplaySize;
  if (D.x <= 0 || D.y <= 0) return;
  // The background list lies behind all windows, so only the game is darkened. The 0.5 rounds to
  // nearest: a dim of 0.5 gives alpha 128.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), D, IM_COL32(0, 0, 0, int(255 * ui->dim + 0.5f)));

  LauncherTheme& t = f.theme;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float S = std::min(D.x, D.y);
  f.touch = (ui->desc.touch_controls & 1) != 0;
  float margin, threshold, scroll_size, grab_size;
  ImVec2 size, frame_padding;
  // At 1920 by 1080 the scale is 1.5, the margin 36 and the window 1170 by 1008, above the
  // threshold of 960, so two columns appear. At 640 by 480 the scale stays 1 and the width of 592
  // is below 640, giving one column.
  if (!f.touch) {
    f.scale = std::clamp(S / 720.0f, 1.0f, 3.0f);
    margin = 24 * f.scale;
    size = ImVec2(std::min(D.x - 2 * margin, 780 * f.scale), std::min(D.y - 2 * margin, 680 * f.scale));
    threshold = 640 * f.scale;
    frame_padding = ImVec2(style.FramePadding.x * f.scale, style.FramePadding.y * f.scale);
    scroll_size = style.ScrollbarSize * f.scale;
    grab_size = style.GrabMinSize * f.scale;
  } else {
    // Chosen so that the scaled row height is between 92 and 124 pixels: a short side of 1080
    // gives 91.8, raised to 92, and a theme row of 46 then has scale 2. This needs the row height
    // before scaling, so it must precede the loop below.
    f.scale = std::clamp(0.085f * S, 92.0f, 124.0f) / (t.row_height > 0 ? t.row_height : 1.0f);
    margin = std::max(0.025f * S, 20.0f);
    size = ImVec2(D.x - 2 * margin, D.y - 2 * margin);
    threshold = 900;
    frame_padding = style.FramePadding;
    // The theme's lengths are not scaled yet at this point, hence the explicit factor.
    scroll_size = grab_size = std::max(30.0f, 1.5f * t.space_lg * f.scale);
  }
  if (!f.touch || f.scale != 1.0f) {
    for (float* v : {&t.space_xs, &t.space_sm, &t.space_md, &t.space_lg, &t.radius_sm, &t.radius_lg, &t.row_height})
      *v *= f.scale;
  }
  const float s = f.scale;

  ImGui::SetNextWindowPos(ImVec2(D.x * 0.5f, D.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.radius_lg);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, t.radius_sm);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, t.radius_sm);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.space_lg, t.space_lg));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(t.space_sm, t.space_sm));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, scroll_size);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab_size);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, frame_padding);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(t.background, 0.98f * ui->opacity));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(t.panel, 0.96f * ui->opacity));
  ImGui::PushStyleColor(ImGuiCol_Border, col(t.border));
  ImGui::PushStyleColor(ImGuiCol_Text, col(t.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(t.text_muted));
  ImGui::PushStyleColor(ImGuiCol_Header, col(t.control_hovered));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(t.panel_hovered));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(t.accent_dim));
  ImGui::PushStyleColor(ImGuiCol_Button, col(t.control));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(t.control_hovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(t.accent_dim));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  // Navigation is left to the model, so ImGui's own must not move a second focus at the same time.
  // It is let in only while a text field is being edited.
  if (!ui->editing) flags |= ImGuiWindowFlags_NoNavInputs;
  ImGui::Begin("##zeltra-runtime-ui", nullptr, flags);
  {
    const float global = io.FontGlobalScale;
    if (!f.touch) {
      // ImGui multiplies the window scale by the global one, so that is divided out: s = 3 with a
      // global scale of 1.5 sets 2. The result never shrinks text below the global size.
      ImGui::SetWindowFontScale(global > 0 ? std::max(1.0f, s / global) : s);
    } else {
      ImFont* font = ImGui::GetFont();
      const float target = std::clamp(0.036f * S, 34.0f, 48.0f);
      const float base = font->FontSize * font->Scale * (global > 0 ? global : 1.0f);
      // Touch aims at a text height in pixels: a short side of 1080 asks for 38.88, and a 13-pixel
      // font is then scaled by about 2.99.
      ImGui::SetWindowFontScale(std::clamp(target / (base > 0 ? base : 1.0f), 1.0f, 4.0f));
    }
    // Reveal the selected row on the frame the selection or the page changes.
    ImGui::PushID(ui);
    // This storage belongs to the current window, so it must be fetched before a child window
    // begins. It keeps the previous frame's row and page.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID row_key = ImGui::GetID("last-selected-row");
    const ImGuiID page_key = ImGui::GetID("last-selected-page");
    const int row_now = ui->in_page ? ui->selected : -1;
    ImGui::PushID(ui->section);
    // Hashes the folder name under the section's ID, so one number changes when either of them
    // does.
    const int page_now = int(ImGui::GetID(ui->folder));
    ImGui::PopID();
    // The default of -2 matches no real state, as -1 means the section list, so the first frame
    // counts as a change.
    const int row_was = store->GetInt(row_key, -2), page_was = store->GetInt(page_key, 0);
    f.changed = row_now != row_was || page_now != page_was;
    store->SetInt(row_key, row_now);
    store->SetInt(page_key, page_now);
    ImGui::PopID();

    ImGui::TextColored(col(t.accent2), "%s", ui->desc.title && ui->desc.title[0] ? ui->desc.title : "Settings");
    if (ui->desc.subtitle && ui->desc.subtitle[0]) {
      const float w = ImGui::CalcTextSize(ui->desc.subtitle).x;
      ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
      ImGui::TextDisabled("%s", ui->desc.subtitle);
    }
    ImGui::Separator();

    // Footer sizes.
    const float avail_w = ImGui::GetContentRegionAvail().x;
    float button_w = 2 * t.space_lg + ImGui::CalcTextSize("Resume").x;
    if (f.touch) button_w = std::max(button_w, 320.0f);
    // The 40 percent cap comes last and beats the touch minimum: with 700 pixels available, 320
    // becomes 280.
    button_w = std::min(0.4f * avail_w, button_w);
    const float button_h = f.touch ? std::max(0.82f * t.row_height, ImGui::GetFrameHeight()) : 0.0f;
    char footer[256];
    if (f.touch)
      std::snprintf(footer, sizeof footer, "Tap a section or setting");
    else
      std::snprintf(footer, sizeof footer, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                    ui->desc.accept_hint && ui->desc.accept_hint[0] ? ui->desc.accept_hint : "Select",
                    ui->desc.back_hint && ui->desc.back_hint[0] ? ui->desc.back_hint : "Back");
    const float text_w = std::max(1.0f, avail_w - button_w - t.space_sm);
    // Measured with the width the footer child gets below, so wrapped hints fit, and the lists get
    // the height that remains.
    float footer_h = ImGui::CalcTextSize(footer, nullptr, false, text_w).y;
    if (ui->status_ttl > 0 && ui->status[0]) footer_h += ImGui::GetTextLineHeight() + t.space_sm;
    footer_h = std::max(footer_h, f.touch ? button_h : ImGui::GetFrameHeight());
    const float content_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - (t.space_lg + footer_h + 2));

    char title[256];
    if (size.x >= threshold) {
      const float sections_w = f.touch ? std::clamp(0.2f * size.x, 280.0f, 520.0f) : 190 * s;
      ImGui::BeginChild("##sections", ImVec2(sections_w, content_h), true);
      draw_sections(ui, f, false);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("##items", ImVec2(0, content_h), true);
      // Leaving the folder comes before the title and rows are read, so both already show the
      // parent page in this frame.
      if (ui->folder[0] && ImGui::SmallButton("< Back")) zeltra_runtime_ui_leave_folder(ui);
      zeltra_runtime_ui_page_title(ui, title, sizeof title);
      ImGui::TextColored(col(t.accent2), "%s", title);
      ImGui::Separator();
      draw_items(ui, f);
      ImGui::EndChild();
    } else {
      ImGui::BeginChild("##content", ImVec2(0, content_h), true);
      if (ui->in_page) {
        if (ImGui::SmallButton("< Back")) {
          if (ui->folder[0])
            zeltra_runtime_ui_leave_folder(ui);
          else
            zeltra_runtime_ui_leave_section(ui);
        }
        zeltra_runtime_ui_page_title(ui, title, sizeof title);
        ImGui::TextColored(col(t.accent2), "%s", title);
        ImGui::Separator();
        // Checked again because the back button above may just have left the page.
        if (ui->in_page) draw_items(ui, f);
      } else {
        draw_sections(ui, f, true);
      }
      ImGui::EndChild();
    }

    ImGui::Separator();
    ImGui::BeginChild("##footer", ImVec2(avail_w - button_w - t.space_sm, footer_h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", footer);
    ImGui::PopTextWrapPos();
    if (ui->status_ttl > 0 && ui->status[0]) ImGui::TextColored(col(t.accent2), "%s", ui->status);
    ImGui::EndChild();
    // The lifetime counts sixtieths of a second, whatever the frame rate. At 144 frames per second
    // each frame adds about 0.417; the third reaches 1.25, so one unit is taken off and 0.25 is
    // carried over. As elapsed is below the lifetime in the else branch, the unsigned subtraction
    // cannot wrap.
    if (ui->status_ttl > 0) {
      const double elapsed = 60.0 * double(io.DeltaTime) + double(ui->status_carry);
      if (elapsed >= double(ui->status_ttl)) {
        ui->status_ttl = 0;
        ui->status_carry = 0;
      } else {
        const uint32_t whole = uint32_t(elapsed);
        ui->status_ttl -= whole;
        ui->status_carry = float(elapsed - whole);
      }
    }
    ImGui::SameLine();
    if (ImGui::Button("Resume", ImVec2(button_w, button_h))) zeltra_runtime_ui_close(ui);
  }
  ImGui::End();
  // These counts must equal the pushes above. They are popped before the toast, which sets its own
  // style.
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(8);
  if (zeltra_runtime_ui_toast_visible(ui)) draw_toast(ui, f.theme);
}
