// The "Memory Card Manager" window: the backup folders, two card panes with their save lists (drag a
// save onto the other pane to copy it), the notice line and the details, confirmation and
// unsaved-changes windows.
#include <float.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"

namespace card_manager_ui {
namespace {

// Redraws the whole manager from the current card views on every frame; draw() is the entry point
// and the helpers run inside its modal. Clicks, menu picks and drops do not edit a card here: they
// call flows such as ask_save, press_copy or drop_save, and the result shows up through card(),
// notice() and the prompt records. The two panes share one function and differ by a zero-based
// card index. The guard, save, delete and details modals are submitted inside the manager's popup,
// before its EndPopup. Two static flags remember which popups still need closing after their state
// went away.
constexpr const char* kPayload = "PS1_CARD_SAVE";

// What a dragged save carries: the source card, the save and the card's revision when the drag began.
struct SavePayload {
  // Zero-based card index; the labels add one, so 0 is Memory Card 1. The fields are plain values
  // because ImGui keeps the payload as a byte copy of this struct.
  int32_t card;
  int32_t save;
  uint64_t revision;
};

const char* T(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec4(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 u32(const LngColor& c) { return ImGui::GetColorU32(vec4(c)); }
float measure(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

// Text after the last '/', or the whole string when there is none: "/cards/a.mcr" gives "a.mcr". A
// path that ends in '/' gives an empty name.
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A selection of -1 means none. The sign test has to come first, because -1 cast to size_t would
// become a huge index.
bool valid_save(const cardview::View& v, int save) { return save >= 0 && static_cast<size_t>(save) < v.saves.size(); }

// A row of buttons that moves to a new line when the next one does not fit.
struct ButtonRow {
  // True until the first button is drawn. Until then the last item's rectangle belongs to
  // something outside the row and must not be measured against.
  bool first = true;
  bool operator()(const char* label, bool enabled) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
    if (!first) {
      // Right edge the next button would reach, in screen coordinates. With the previous button
      // ending at 300, a spacing of 8 and a width of 90 it is 398, which stays on the line if the
      // content edge is at 400 and wraps if it is at 390.
      float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
      // GetWindowContentRegionMax is relative to the window, so the window position is added
      // before comparing it with the screen coordinate.
      if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
    }
    first = false;
    if (!enabled) ImGui::BeginDisabled();
    bool pressed = ImGui::Button(T(label));
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
  }
};

// The circular arrow in front of "   Refresh".
void refresh_glyph(ImVec2 at, float size, ImU32 colour) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 c(at.x + size * 0.5f, at.y + size * 0.5f);
  float r = size * 0.4f;
  // The arc runs from 0.4 to 5.6 radians and leaves a gap of about 1.1 radians on the right. The
  // arrow head below sits at the 0.4 end, so both angles have to change together.
  dl->PathArcTo(c, r, 0.4f, 5.6f, 16);
  dl->PathStroke(colour, 0, 1.6f);
  ImVec2 tip(c.x + r * cosf(0.4f), c.y + r * sinf(0.4f));
  float a = size * 0.2f;
  dl->AddTriangleFilled(ImVec2(tip.x - a, tip.y - a * 0.3f), ImVec2(tip.x + a, tip.y - a * 0.3f),
                        ImVec2(tip.x, tip.y + a), colour);
}

// The first icon frame, 16 x 16 RGBA, drawn pixel by pixel (no texture needed for 256 cells).
void icon(const cardview::Save& s, float size) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the square before the pixel check, so a save without a usable icon takes the same
  // room as one with it.
  ImGui::Dummy(ImVec2(size, size));
  // 16 x 16 pixels of 4 bytes make 1024 bytes; a shorter frame would be read past its end by the
  // loop below.
  if (s.icon_frames.empty() || s.icon_frames[0].size() < 1024) return;
  const uint8_t* px = s.icon_frames[0].data();
  float cell = size / 16;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      // Row-major offset: x = 3, y = 2 gives (2 * 16 + 3) * 4 = 140. At size 32 that pixel becomes
      // a 2 x 2 rectangle starting 6 right and 4 down.
      const uint8_t* p = px + (y * 16 + x) * 4;
      if (p[3] == 0) continue;
      ImVec2 a(at.x + x * cell, at.y + y * cell);
      dl->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), IM_COL32(p[0], p[1], p[2], p[3]));
    }
}

void save_list(int k, const LauncherTheme* t, float height) {
  const cardview::View& v = card(k);
  // Dragging out needs an editable source card as well, the same condition the copy buttons use.
  bool source = v.loaded && v.editable;
  if (v.saves.empty()) {
    // The same room as a list, so the buttons below stay in place.
    float top = ImGui::GetCursorPosY();
    ImGui::TextUnformatted(T("No saves. Drop a save from the other card here."));
    float used = ImGui::GetCursorPosY() - top;
    if (height > used) ImGui::Dummy(ImVec2(1, height - used));
    return;
  }
  // EndTable may be called only when BeginTable returned true, hence the plain return here.
  if (!ImGui::BeginTable("saves", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, height))) return;
  // Room for two text lines, the title and the file name, and at least 36: the 32 high icon with 2
  // above and 2 below.
  float row = std::max(36.0f, ImGui::GetTextLineHeight() * 2 + 4);
  ImGui::TableSetupColumn(T("Icon"), ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(T("Save / PS1 file"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(T("Blocks"), ImGuiTableColumnFlags_WidthFixed, 50);
  ImGui::TableHeadersRow();
  for (size_t i = 0; i < v.saves.size(); i++) {
    const cardview::Save& s = v.saves[i];
    int index = static_cast<int>(i);
    // The selectable and the context popup use the same label in each row; the pushed index keeps
    // their ImGui IDs apart.
    ImGui::PushID(index);
    ImGui::TableNextRow(0, row);
    ImGui::TableSetColumnIndex(0);
    // Kept because the selectable moves the cursor on; the icon is later drawn back over this
    // position.
    ImVec2 cell = ImGui::GetCursorScreenPos();
    // Spans all columns so that a click anywhere in the row selects it, and allows overlap because
    // the icon and texts are placed on top of it.
    if (ImGui::Selectable(T("##save"), v.selected == index,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, row)))
      select(k, index);
    // Attaches to the last submitted item, so it has to follow the selectable before another item
    // is drawn. The context popup below depends on the same item.
    if (source && ImGui::BeginDragDropSource()) {
      SavePayload payload{k, index, v.revision};
      // Once: the revision is the one the save was picked at, not the card's revision at the drop.
      ImGui::SetDragDropPayload(kPayload, &payload, sizeof payload, ImGuiCond_Once);
      ImGui::TextUnformatted(s.title.c_str());
      ImGui::Text(T("Copy %zu block(s)"), s.blocks.size());
      ImGui::EndDragDropSource();
    }
    if (ImGui::BeginPopupContextItem("save_actions")) {
      // The menu's flows take only the card and act on its selected save, so the row that was
      // right-clicked has to become the selection before one of them runs.
      if (v.selected != index) select(k, index);
      if (ImGui::MenuItem(T(k == 0 ? "Copy to Card 2" : "Copy to Card 1"), nullptr, false, v.editable)) press_copy(k);
      if (ImGui::MenuItem(T("Export"))) press_export(k);
      if (ImGui::MenuItem(T("Delete from draft"), nullptr, false, v.editable)) ask_delete(k);
      if (ImGui::MenuItem(T("Details"))) show_details(k);
      ImGui::EndPopup();
    }
    // Back to the start of the icon cell, 2 lower, which centres the 32 high icon in a 36 high
    // row.
    ImGui::SetCursorScreenPos(ImVec2(cell.x, cell.y + 2));
    icon(s, 32);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(s.title.c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(t->text_muted));
    ImGui::TextUnformatted(s.file_name.c_str());
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(2);
    ImGui::Text("%zu", s.blocks.size());
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void pane(int k, const LauncherTheme* t, float width, float height) {
  const cardview::View& v = card(k);
  char id[16];
  snprintf(id, sizeof id, "card_pane_%d", k);
  ImGui::BeginChild(id, ImVec2(width, std::max(60.0f, height)), true);
  ImGui::Text(T("Memory Card %d%s"), k + 1, v.dirty ? T("  * Unsaved changes") : "");
  std::string name = v.path.empty() ? T("No card selected") : base_name(v.path);
  // Shortened to the pane's width; the tooltip on the next line shows the full path.
  ImGui::TextUnformatted(fit(name, ImGui::GetContentRegionAvail().x, measure).c_str());
  if (!v.path.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.path.c_str());
  ButtonRow files;
  if (files("Open Card", true)) press_open(k);
  if (files("   Refresh", true)) request_refresh(k);
  {
    // In the room the label's leading blanks leave.
    float room = ImGui::CalcTextSize("   ").x;
    // The last item is still the Refresh button. The glyph goes straight to the draw list and adds
    // no item, so the tooltip check after this block also refers to that button.
    ImVec2 at = ImGui::GetItemRectMin();
    // The smaller of the two limits: with blanks 21 wide and a frame 24 high, min(18, 20) gives a
    // glyph of 18.
    float size = std::min(room - 3, ImGui::GetFrameHeight() - 4);
    refresh_glyph(ImVec2(at.x + ImGui::GetStyle().FramePadding.x - 1, at.y + (ImGui::GetFrameHeight() - size) / 2),
                  size, u32(t->text));
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Read the card again. No backup is created."));
  // Offered only for a changed draft whose own file can be written; the empty target stands for
  // that file. Save Card As needs neither a change nor a writable file.
  if (files("Save Card", v.loaded && v.dirty && v.editable && v.writable)) ask_save(k, "");
  if (files("Save Card As", v.loaded && v.editable)) press_save_as(k);
  // The reason for being unavailable takes the place of the validity line, so the two are never
  // shown together.
  if (!v.unavailable.empty()) {
    ImGui::Text(T("Unavailable: %s"), v.unavailable.c_str());
  } else if (v.loaded) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(v.valid ? t->good : t->warn));
    ImGui::Text(T("%s | %d / 15 blocks free"), T(v.valid ? "Valid card" : "Damaged card"), v.free_blocks);
    ImGui::PopStyleColor();
  }
  if (v.loaded && v.read_only) ImGui::TextUnformatted(T("Disk file is read-only: use Save Card As."));
  // Card messages go through "%s", so a percent sign in one is printed and not read as a format.
  for (const std::string& e : v.errors) ImGui::TextWrapped("%s", e.c_str());
  for (const std::string& w : v.warnings) ImGui::TextWrapped("%s", w.c_str());
  // Leaves two button rows below the list, since the five actions may wrap. With 400 left and rows
  // of 27 the list gets 346; it never drops under 40, even if the buttons then run past the pane.
  float list_h = std::max(40.0f, ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing() * 2);
  save_list(k, t, list_h);
  bool selected = valid_save(v, v.selected);
  ButtonRow actions;
  if (actions("Export", selected)) press_export(k);
  if (actions("Import", v.loaded && v.editable)) press_import(k);
  if (actions(k == 0 ? "Copy to Card 2" : "Copy to Card 1", selected && v.editable)) press_copy(k);
  if (actions("Delete", selected && v.editable)) ask_delete(k);
  if (actions("Details", selected)) show_details(k);
  // The whole pane takes a save dragged from the other card.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (v.loaded && v.editable && ImGui::BeginDragDropTargetCustom(w->Rect(), w->ID)) {
    const ImGuiPayload* peek = ImGui::GetDragDropPayload();
    // Looks at the payload without accepting it. Type and size are both checked before the cast,
    // because another drag source could carry different data.
    const SavePayload* from = peek && peek->IsDataType(kPayload) && peek->DataSize == sizeof(SavePayload)
                                  ? static_cast<const SavePayload*>(peek->Data)
                                  : nullptr;
    // A drag over its own pane stops here, before AcceptDragDropPayload, so the pane is not
    // highlighted and a drop there does nothing.
    if (from && from->card != k) {
      // Returns the payload only on the frame the mouse button is released; while hovering it
      // returns null and just draws the highlight.
      if (const ImGuiPayload* dropped = ImGui::AcceptDragDropPayload(kPayload)) {
        SavePayload p;
        memcpy(&p, dropped->Data, sizeof p);
        // Passes on the revision from the start of the drag, which lets the flow tell whether the
        // source card has changed since.
        drop_save(p.card, p.save, p.revision, k);
      }
    }
    ImGui::EndDragDropTarget();
  }
  ImGui::EndChild();
}

void backup_section(LauncherModel* m) {
  if (!ImGui::CollapsingHeader(T("Backup locations (required before Save)"))) return;
  ImGui::TextWrapped("%s", T("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                             "Existing backup versions are verified and reused."));
  for (int which = 0; which < 2; which++) {
    // Both rows have a button with the same label; the pushed index keeps their IDs apart.
    ImGui::PushID(which);
    std::string folder = backup_folder(which);
    ImGui::Text(T("%s: %s"), T(which == 0 ? "Primary" : "Secondary"),
                folder.empty() ? T("Not configured") : folder.c_str());
    ImGui::SameLine();
    if (ImGui::Button(T("Choose backup folder")))
      ui_pick_folder(m, "Memory card backup folder", [which](const char* folder) {
        // The index is captured by value because the callback can run after this loop has ended. A
        // null or empty folder leaves the setting as it was.
        if (folder && *folder) set_backup_folder(which, folder);
      });
    ImGui::PopID();
  }
}

// Whether the manager's and the details' popups are open: a popup closes only inside its own scope.
bool s_manager_popup = false, s_details_popup = false;

// A modal over the manager's modal: a plain window there could not be used.
void details_window() {
  const bool wanted = details_open();
  // Continues while either the state or the popup is still open; a popup whose state has gone
  // needs one more pass to be closed.
  if (!wanted && !s_details_popup) return;
  const char* name = T("Save details");
  if (wanted && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  s_details_popup = true;
  int k = details_slot();
  const cardview::View& v = card(k);
  bool keep = true;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(
          name, &keep,
          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    // The title bar's close button makes BeginPopupModal return false with keep cleared, so the
    // flag is taken from ImGui again and the details state is closed here. EndPopup must not be
    // called on this path.
    s_details_popup = ImGui::IsPopupOpen(name);
    if (!keep) close_details();
    return;
  }
  // The details were closed elsewhere while the popup was still up. CloseCurrentPopup works only
  // between Begin and End, so it is done here without drawing the contents.
  if (!wanted) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    s_details_popup = false;
    return;
  }
  {
    // The selection is checked on each frame, as it can disappear while the window is open; then
    // only the Close button remains.
    if (valid_save(v, v.selected)) {
      const cardview::Save& s = v.saves[static_cast<size_t>(v.selected)];
      ImGui::TextUnformatted(s.title.c_str());
      ImGui::Separator();
      ImGui::Text(T("Memory Card: %d"), k + 1);
      ImGui::Text(T("Path: %s"), v.path.c_str());
      ImGui::Text(T("PS1 file: %s"), s.file_name.c_str());
      ImGui::Text(T("Game ID: %s"), s.game_id.c_str());
      ImGui::Text(T("Region: %s"), s.region.c_str());
      ImGui::Text(T("Size: %zu bytes | %zu blocks | %zu icon frames"), static_cast<size_t>(s.size_bytes),
                  s.blocks.size(), s.icon_frames.size());
      ImGui::Text(T("Structure: %s"),
                  T(v.valid ? "Valid chain and directory" : "Card has errors / unsupported features"));
      ImGui::TextUnformatted(T("PS1 cards do not store per-save modification dates."));
      if (ImGui::CollapsingHeader(T("Raw Shift-JIS title (unchanged)")))
        ImGui::TextUnformatted(s.raw_title.data(), s.raw_title.data() + s.raw_title.size());
    }
    if (ImGui::Button(T("Close"))) keep = false;
  }
  if (!keep) {
    close_details();
    ImGui::CloseCurrentPopup();
    s_details_popup = false;
  }
  ImGui::EndPopup();
}

// A modal that follows a prompt record: opened while the record is open, closed when it is not.
bool prompt_modal(const char* name, bool wanted) {
  // Opened only when it is not open yet; calling OpenPopup on each frame would keep restarting the
  // popup.
  if (wanted && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  // The caller must call EndPopup after a true result and must not after a false one; the closing
  // branch below has already done so.
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  if (!wanted) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

void delete_window() {
  const Prompt& p = delete_prompt();
  if (!prompt_modal(T("Delete save from draft"), p.open)) return;
  ImGui::Text(T("Delete from Memory Card %d draft?"), p.card + 1);
  ImGui::Text(T("%s\n%s"), p.title.c_str(), p.file_name.c_str());
  ImGui::TextUnformatted(T("The disk file stays unchanged until Save Card."));
  if ((ImGui::Button(T("Cancel")) || lng_dialog_escape())) cancel_delete();
  ImGui::SameLine();
  if (ImGui::Button(T("Delete"))) confirm_delete();
  // Reads the record again after the buttons: if one of them ended the prompt, the popup closes on
  // this frame instead of the next.
  if (!delete_prompt().open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void save_window() {
  const Prompt& p = save_prompt();
  if (!prompt_modal(T("Save Card confirmation"), p.open)) return;
  ImGui::Text(T("Save Memory Card %d?"), p.card + 1);
  if (!p.target.empty()) ImGui::TextUnformatted(p.target.c_str());
  ImGui::TextUnformatted(
      T("Write this complete card draft after validation and verified backups? Existing Save As "
        "targets are never overwritten."));
  if ((ImGui::Button(T("Cancel")) || lng_dialog_escape())) cancel_save();
  ImGui::SameLine();
  if (ImGui::Button(T("Save"))) confirm_save();
  // As in the delete window, the popup closes on this frame once a button has ended the prompt.
  if (!save_prompt().open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// "Unsaved card changes": shown while a guard waits on a dirty card.
void guard_window() {
  int kind = guard_kind();
  const cardview::View& v = card(guard_card());
  // Needs both a waiting guard and unsaved changes, so the window also goes away when the card
  // becomes clean by another route.
  if (!prompt_modal(T("Unsaved card changes"), kind != 0 && v.dirty)) return;
  int k = guard_card();
  ImGui::Text(T("Memory Card %d has unsaved changes."), k + 1);
  ImGui::TextUnformatted(v.path.c_str());
  ImGui::TextUnformatted(T("Save the draft before closing or opening another card?"));
  if (ImGui::Button(T("Keep Editing"))) keep_editing();
  ImGui::SameLine();
  if (ImGui::Button(T("Discard Changes"))) discard_and_continue();
  ImGui::SameLine();
  // This button saves to the card's own file, so it needs a path and a writable file; Save As
  // below needs only a loaded, editable draft.
  bool can_save = v.loaded && v.editable && v.writable && !v.path.empty();
  if (!can_save) ImGui::BeginDisabled();
  // The waiting action goes on only after save_now reports success. After a failed save the guard
  // stays, and the draft is not dropped.
  if (ImGui::Button(T("Save and Continue")) && can_save && save_now(k, "")) continue_guard();
  if (!can_save) ImGui::EndDisabled();
  ImGui::SameLine();
  bool can_save_as = v.loaded && v.editable;
  if (!can_save_as) ImGui::BeginDisabled();
  if (ImGui::Button(T("Save As and Continue")) && can_save_as) press_save_as_and_continue();
  if (!can_save_as) ImGui::EndDisabled();
  // Guard and card are read again because a button above may have changed both; kind and v.dirty
  // from before must not decide this.
  if (guard_kind() == 0 || !card(guard_card()).dirty) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

void draw(LauncherModel* m, const LauncherTheme* t) {
  if (!t) return;
  // A modal: nothing behind it (Play in the footer) is reachable while it is open.
  const bool shown = is_open();
  // After the manager is closed, this still runs until the popup has been closed from inside its
  // own scope.
  if (!shown && !s_manager_popup) return;
  const char* name = T("Memory Card Manager");
  if (shown && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  s_manager_popup = true;
  ImGuiIO& io = ImGui::GetIO();
  // Scale relative to a 16 pixel font, so the window sizes grow with the text.
  float s = ImGui::GetFontSize() / 16.0f;
  ImVec2 room(io.DisplaySize.x - 24, io.DisplaySize.y - 24);
  // The minimum size is itself limited to the display less 24, or a small screen would be forced
  // to hold a window larger than itself.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(room.x, 620 * s), std::min(room.y, 330 * s)),
                                      ImVec2(FLT_MAX, FLT_MAX));
  // On a 1920 x 1080 display a 16 pixel font gives 1280 x 840; a 24 pixel font asks for 1920 x
  // 1260 and is cut to 1896 x 1056. It applies only on appearing, so later resizing by the user is
  // kept.
  ImGui::SetNextWindowSize(ImVec2(std::min(room.x, 1280 * s), std::min(room.y, 840 * s)), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool keep = true;
  // The window's own opaque background, not the popups' see-through one.
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
  const bool began = ImGui::BeginPopupModal(
      name, &keep, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleColor();
  if (!began) {
    // The close button closed the popup at once; with unsaved drafts the next frame opens it again with
    // the guard's prompt.
    s_manager_popup = ImGui::IsPopupOpen(name);
    if (!keep) request_close();
    return;
  }
  if (!shown) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    s_manager_popup = false;
    return;
  }
  ImGui::TextUnformatted(
      T("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
  backup_section(m);
  float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Holds back one text line and its spacing for the notice under the panes, with a floor of 70.
  float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() -
                                       ImGui::GetStyle().ItemSpacing.y);
  ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar);
  // Below this width the panes stop shrinking and the canvas scrolls sideways. At scale 1 with
  // spacing 8, a room of 400 gives 568, so each pane is 276 wide and the pair takes 560.
  float content = std::max(ImGui::GetContentRegionAvail().x, 560 * s + spacing);
  float half = content / 2 - spacing;
  float pane_h = ImGui::GetContentRegionAvail().y;
  pane(0, t, half, pane_h);
  ImGui::SameLine();
  pane(1, t, half, pane_h);
  ImGui::EndChild();
  std::string line = fit(notice(), ImGui::GetContentRegionAvail().x, measure);
  ImGui::TextUnformatted(line.c_str());
  // The line may have been shortened to fit, so hovering shows the full notice.
  if (!notice().empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", notice().c_str());
  guard_window();
  save_window();
  delete_window();
  // Inside the modal, so that it can be used.
  details_window();
  ImGui::EndPopup();
  if (!keep) request_close();
}

}  // namespace card_manager_ui
