// The controller page's blocks for other consoles' profiles. The NES profile of this program shows
// none of them: its hand-off offers no pak, mouse, motion or fast-forward divisor, and host-bindings
// mode has no keyboard profiles.
#include "launcher/pages/lng_controller_extra.h"

#include <imgui.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/kb_adapter.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

// Draws the controller page's optional blocks with ImGui and passes most edits to the
// launcher_model and launcher_binds calls; fast forward writes its settings into the model
// directly. Every draw function runs once per frame, takes a zero-based player index and returns
// early where its block does not apply. What must outlive a frame (open dialogs, edit buffers,
// note deadlines and the cached keyboard profile list) sits in file-level variables shared by all
// players, and kb_profiles_forget resets it. The keyboard profile code follows a fixed cycle: act
// on a profile, record a note, invalidate, then read the list again.
const int32_t kPsxGamepadBindOrder[24] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                          20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// False when the model has no profile or the profile has no id, so callers need no null checks of
// their own.
bool is(const LauncherModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
double now() { return ImGui::GetTime(); }

const char* const kMouseRows[3] = {"Left click", "Right click", "Middle click"};

// Saved-profile notes of the pad tables (ImGui time until which they show).
double s_profile_saved_until = 0;
double s_n64_saved_until = 0;

// The three rename dialogs.
char s_rename_buf[64], s_snes_rename_buf[64], s_n64_rename_buf[64];
bool s_rename_open = false, s_snes_rename_open = false, s_n64_rename_open = false;

// Source 2 alone is not enough: with an empty GUID the player counts as having no pad, which
// disables the pad profile buttons and makes draw_psx_binds_block show the keyboard table.
bool pad_chosen(const LauncherModel* m, int32_t p) {
  return m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0] != 0;
}

void tooltip(const char* text) {
  // ImGui reports a disabled item as not hovered by default; the flag lets a greyed-out button
  // still explain itself.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// A centred modal kept open by its flag; the close box clears the flag.
bool begin_modal(const char* title_text, bool* open) {
  // False means no popup was begun, so callers must return without calling EndPopup.
  if (!*open) return false;
  const char* title = tr(title_text);
  // The flag is what asks for the dialog; ImGui's own popup state is brought into line here. The
  // popup is identified by its translated title within the current ID stack.
  if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize);
}

// The rename dialog of a pad profile: true once with a non-empty name to store.
bool rename_modal(const char* title, const char* prompt, const char* id, char (&buf)[64], bool* open) {
  if (!begin_modal(title, open)) return false;
  bool done = false;
  ImGui::TextUnformatted(tr(prompt));
  // Focus goes to the next widget, so this must stay ahead of the InputText, and it runs only on
  // the first frame so that it does not keep pulling focus back.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText(id, buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
  if ((ImGui::Button(tr("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) *open = false;
  ImGui::SameLine();
  bool ok = ImGui::Button(tr("OK"), ImVec2(120, 0));
  // An empty name is ignored, by OK and by Enter alike, and the dialog stays open.
  if ((ok || enter) && buf[0]) {
    done = true;
    *open = false;
  }
  // Clearing the flag does not close ImGui's popup by itself, and CloseCurrentPopup works only
  // between the begin and EndPopup.
  if (!*open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return done;
}

// A keyboard-profile dialog's confirm and Cancel buttons, then the popup's end: the confirm runs
// `confirm` and closes, Cancel closes.
template <typename Confirm>
void end_profile_dialog(const char* label, bool enabled, bool* open, Confirm confirm) {
  // Only the confirm button is disabled; Cancel and Escape keep working while the name is not
  // usable.
  ImGui::BeginDisabled(!enabled);
  if (ImGui::Button(tr(label), ImVec2(120, 0))) {
    // The dialog closes whatever the outcome of confirm, so a failure has to be reported
    // elsewhere; the callers do that through kb_profile_note.
    confirm();
    *open = false;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if ((ImGui::Button(tr("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) *open = false;
  if (!*open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void open_rename(char (&buf)[64], bool* open, const LauncherModel* m, int32_t p) {
  // Starts the edit from the name now shown for the pad, cut to 63 bytes plus the terminator.
  snprintf(buf, sizeof buf, "%s", m->pad_display_name[p]);
  *open = true;
}

// A button at the right edge of the row.
bool right_button(const char* label, float width) {
  // SameLine comes first so that the cursor position read next is the end of the previous item.
  // The button then moves right only if there is room: with a right limit of 600 and a width of
  // 130 it goes to 470, but after an item ending at 500 it stays at 500.
  ImGui::SameLine();
  float x = ImGui::GetCursorPosX();
  float right = ImGui::GetWindowContentRegionMax().x - width;
  if (right > x) ImGui::SetCursorPosX(right);
  return ImGui::Button(tr(label), ImVec2(width, 0));
}

}  // namespace

// The psx profile qualifies by id alone, while ps2 also needs its bindings_table set.
bool psx_tables_apply(const LauncherModel* m) {
  return m && (is(m, "psx") || (is(m, "ps2") && m->profile->bindings_table));
}

// Returns the name untranslated, so callers pass it through tr. An action outside 0 to 23, or past
// the end of the profile's own list, gives "?".
const char* psx_action_label(const LauncherModel* m, int32_t action) {
  if (action < 0 || action > 23) return "?";
  if (m->profile && m->profile->pad_buttons && action < m->profile->pad_button_count)
    return m->profile->pad_buttons[action].name;
  return "?";
}

// ---- Named pad profiles

void draw_pad_profile_rows(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  // The three profiles share this row but not its buttons: psx has no Save here because its pad
  // table draws one, and only n64 shows a saved note from this function.
  bool snes = is(m, "snes"), n64 = is(m, "n64"), psx = is(m, "psx");
  if (!snes && !n64 && !psx) return;
  bool ok = pad_chosen(m, p);
  ImGui::PushID("pad_profile");
  ImGui::BeginDisabled(!ok);
  if (snes || n64) {
    if (ImGui::Button(tr("Save Profile"))) {
      if (snes) {
        // The page counts players from 0 and the launcher_binds calls count from 1, hence the p +
        // 1 throughout this code.
        launcher_binds_save_snes_gamepad(m, p + 1);
      } else {
        launcher_binds_save_n64_gamepad(m, p + 1);
        // A deadline rather than a countdown: the note is drawn each frame until ImGui's clock
        // passes it, here for 2.5 seconds.
        s_n64_saved_until = now() + 2.5;
      }
    }
    tooltip(tr("Store this controller's mapping, name and deadzone so it comes back next time it is selected"));
    ImGui::SameLine();
  }
  if (snes) {
    if (ImGui::Button(tr("Rename"))) open_rename(s_snes_rename_buf, &s_snes_rename_open, m, p);
    if (right_button("Delete Profile", 130)) launcher_binds_delete_snes_gamepad(m, p + 1);
    tooltip(tr("Forget this controller's saved profile. The mapping in use is not changed."));
  } else {
    if (ImGui::Button(tr("Rename Gamepad")))
      open_rename(n64 ? s_n64_rename_buf : s_rename_buf, n64 ? &s_n64_rename_open : &s_rename_open, m, p);
    ImGui::SameLine();
    if (ImGui::Button(tr("Delete Gamepad"))) {
      if (n64)
        launcher_binds_delete_n64_gamepad(m, p + 1);
      else
        launcher_binds_delete_psx_gamepad(m, p + 1);
    }
    if (n64) tooltip(tr("Forget this controller's saved mapping, name and deadzone."));
  }
  // The block ends before the dialogs, so an open rename dialog is not greyed out when the pad
  // stops being chosen.
  ImGui::EndDisabled();
  if (n64 && now() < s_n64_saved_until) ImGui::TextColored(vec(t->accent2), "%s", tr("Input Profile Saved!"));
  // Called every frame while its flag is set, since the dialog is drawn here too; the name is
  // stored only on the one frame where it returns true.
  if (snes && rename_modal("Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                           s_snes_rename_buf, &s_snes_rename_open))
    launcher_binds_rename_snes_gamepad(m, p + 1, s_snes_rename_buf);
  if (n64 && rename_modal("Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", s_n64_rename_buf,
                          &s_n64_rename_open))
    launcher_binds_rename_n64_gamepad(m, p + 1, s_n64_rename_buf);
  if (psx &&
      rename_modal("Rename Gamepad", "Display name for this gamepad:", "##rename_pad", s_rename_buf, &s_rename_open))
    launcher_binds_rename_psx_gamepad(m, p + 1, s_rename_buf);
  ImGui::PopID();
}

// ---- Pak, mouse and motion

void draw_pak_block(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  // Players at or beyond the number of pak ports get no block.
  if (p >= launcher_model_pak_ports(m)) return;
  begin_container("cfg_pak", ImVec2(0, 0));
  eyebrow_tracked("CONTROLLER PAK");
  static const char* const kKinds[2] = {"None", "Transfer Pak"};
  int32_t kind = launcher_model_n64_pak_kind(m, p);
  row_label("Pak", t);
  ImGui::SetNextItemWidth(200);
  // Any kind other than 1 is previewed as "None", which also keeps the index inside the two-entry
  // table.
  if (ImGui::BeginCombo("##pak_kind", tr(kKinds[kind == 1 ? 1 : 0]))) {
    for (int32_t k = 0; k < 2; k++)
      if (ImGui::Selectable(tr(kKinds[k]), kind == k)) launcher_model_set_n64_pak_kind(m, p, k);
    ImGui::EndCombo();
  }
  end_container();
}

void draw_mouse_block(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  // Drawn only for a player whose source is 1, so a player on a pad (source 2) never sees it.
  if (!m->mouse_offered || m->settings.player_source[p] != 1) return;
  begin_container("cfg_mouse", ImVec2(0, 0));
  eyebrow_tracked("MOUSE");
  LauncherSettings& s = m->settings;
  row_label("Sensitivity", t);
  float sens = s.mouse_sensitivity;
  ImGui::SetNextItemWidth(240);
  // The slider edits a local copy, and the model changes only through its setter, on frames where
  // the value moved.
  if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
  bool ix = s.mouse_invert_x != 0, iy = s.mouse_invert_y != 0;
  // The checkbox flips only the local copy; the model does its own toggle, and the copy is taken
  // again from the settings next frame.
  if (ImGui::Checkbox(tr("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
  ImGui::SameLine(0, t->space_md);
  if (ImGui::Checkbox(tr("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
  // Held to 0 to 24 whatever the model reports: -1 becomes 0 and leaves only "None" in the lists,
  // and 30 becomes 24.
  int32_t count = std::min(24, std::max(0, launcher_model_active_button_count(m, p)));
  // The profile's action labels, else the generic ones.
  auto action = [m](int32_t i) {
    // The choice is made per index: with 10 profile names and 12 buttons, actions 10 and 11 take
    // the generic names.
    return m->profile && m->profile->pad_buttons && i < m->profile->pad_button_count ? m->profile->pad_buttons[i].name
                                                                                     : launcher_button_name(i);
  };
  for (int32_t r = 0; r < 3; r++) {
    ImGui::PushID(r);
    row_label(kMouseRows[r], t);
    int32_t bound = s.mouse_binds[r];
    // A stored bind outside the current range reads as "None" without being changed. With 10
    // actions, a stored 12 shows "None" and stays 12 until something is picked.
    const char* preview = bound >= 0 && bound < count ? tr(action(bound)) : tr("None");
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##mbtn", preview)) {
      if (ImGui::Selectable(tr("None"), bound < 0 || bound >= count)) launcher_model_set_mouse_bind(m, r, -1);
      for (int32_t i = 0; i < count; i++) {
        // ImGui derives an item's ID from its label, so two actions with the same name would clash
        // without the index.
        ImGui::PushID(i);
        if (ImGui::Selectable(tr(action(i)), bound == i)) launcher_model_set_mouse_bind(m, r, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
  end_container();
}

// Turns a rate in rad/s into the meter's output, with the sign reversed and the result limited to
// 1536 either way. A rate of 2 at sensitivity 1.5 gives -384; a rate of -15 at sensitivity 1 gives
// 1920, which is cut to 1536.
float gyro_output(float rate, float sensitivity) {
  float v = -128.0f * rate * sensitivity;
  return v < -1536.0f ? -1536.0f : v > 1536.0f ? 1536.0f : v;
}

void draw_motion_block(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  // Motion is offered to player 1 only.
  if (!m->gyro_offered || p != 0) return;
  begin_container("cfg_motion", ImVec2(0, 0));
  eyebrow_tracked("MOTION");
  const LauncherSettings& s = m->settings;
  row_label("Gyro sensitivity", t);
  float sens = s.gyro_sensitivity;
  ImGui::SetNextItemWidth(240);
  if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sens);
  // Player 1's pad among the connected ones: by instance when stored, else by GUID.
  const LauncherPadInfo* pad = nullptr;
  int32_t n = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&n);
  if (s.player_source[0] == 2)
    for (int32_t k = 0; k < n && !pad; k++) {
      // Stored pad ids are the instance id plus one, so that 0 can mean none stored: instance 0 is
      // kept as 1. Once an id is stored the GUID is not consulted, so a stored id that matches no
      // connected pad finds nothing.
      if (s.player_pad_id[0] > 0 ? pads[k].instance_id + 1 == s.player_pad_id[0]
                                 : s.player_pad_guid[0][0] && strcmp(pads[k].guid, s.player_pad_guid[0]) == 0)
        pad = &pads[k];
    }
  // Without a valid sensor the rate below is 0, so the meter is still drawn, with its marker in
  // the centre and in the warning colour.
  bool sensor = pad && pad->gyro_valid;
  if (!pad)
    ImGui::TextColored(vec(t->text_muted), "%s", tr("No gyro controller detected"));
  else if (!sensor)
    ImGui::TextColored(vec(t->warn), "%s", tr("Selected controller has no gyro sensor"));
  else
    ImGui::TextUnformatted(pad->name);
  float rate = sensor ? pad->gyro_rate : 0.0f;
  float out = gyro_output(rate, s.gyro_sensitivity);
  float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26;
  ImVec2 a = ImGui::GetCursorScreenPos();
  // Drawing through the draw list does not advance the layout, so this invisible item reserves the
  // meter's space. Its width is kept at 1 or more because ImGui does not accept an item of zero
  // size.
  ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float cx = a.x + w * 0.5f;
  // Five ticks split the width into quarters; the middle one, at i == 2, marks zero output and is
  // drawn brighter and thicker.
  for (int32_t i = 0; i < 5; i++) {
    float x = a.x + w * i / 4.0f;
    dl->AddLine(ImVec2(x, a.y), ImVec2(x, a.y + h), lng_col(t->text_muted, i == 2 ? 1.0f : 0.5f), i == 2 ? 2.0f : 1.0f);
  }
  // Maps -1536 to the left edge, 0 to the centre and 1536 to the right edge. An output of -384 is
  // a quarter of the half width, so on a 360-pixel meter the marker stands 45 pixels left of
  // centre.
  float x_out = cx + (w * 0.5f) * (out / 1536.0f);
  // The bar runs from the centre to the marker on either side, so min and max put its corners in
  // left-to-right order.
  dl->AddRectFilled(ImVec2(std::min(cx, x_out), a.y + 6), ImVec2(std::max(cx, x_out), a.y + h - 6),
                    lng_col(t->accent, 0.6f));
  dl->AddLine(ImVec2(x_out, a.y), ImVec2(x_out, a.y + h), lng_col(sensor ? t->good : t->warn), 3.0f);
  char line[96];
  snprintf(line, sizeof line, tr("Output %+.0f / 1536   Sensor %+.2f rad/s"), out, rate);
  ImGui::TextUnformatted(line);
  ImGui::TextColored(
      vec(t->text_muted), "%s",
      tr("A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback."));
  end_container();
}

// ---- PlayStation tables

bool psx_key_also_bound(const LauncherModel* m, int32_t p, int32_t action, int32_t slot, char* out, size_t size) {
  // Cleared before any check, so every return of false leaves the caller an empty string.
  if (out && size) out[0] = 0;
  if (!m || p < 0 || p > 7 || action < 0 || action > 23) return false;
  auto label = [&](int32_t a, int32_t s) -> const char* { return s ? m->alt_key_labels[p][a] : m->key_labels[p][a]; };
  const char* mine = label(action, slot);
  // Unbound slots all carry the same text and would otherwise count as duplicates of each other.
  if (!mine[0] || strcmp(mine, "(unbound)") == 0) return false;
  bool dup = false;
  std::string joined;
  for (int32_t a = 0; a < 24; a++)
    for (int32_t s = 0; s < 2; s++) {
      // Bindings are compared by label text, and only the asking slot itself is skipped. A key
      // that is both the primary and the alternate of one action therefore counts as a duplicate
      // and lists that same action.
      if ((a == action && s == slot) || strcmp(label(a, s), mine) != 0) continue;
      dup = true;
      const char* name = tr(psx_action_label(m, a));
      bool listed = false;
      // Splits the joined list and compares whole names, because a plain substring search would
      // take "Left" as already present in "Left Stick".
      for (size_t at = 0; at < joined.size();) {
        size_t end = joined.find(", ", at);
        std::string item = joined.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item == name) listed = true;
        at = end == std::string::npos ? joined.size() : end + 2;
      }
      // An action that matches in both slots is named once; dup has already been set by then.
      if (listed) continue;
      if (!joined.empty()) joined += ", ";
      joined += name;
    }
  // 159 bytes and the terminator fill exactly the 160-byte buffer that draw_psx_key_table passes
  // in.
  if (joined.size() > 159) joined.resize(159);
  if (out && size) snprintf(out, size, "%s", joined.c_str());
  return dup;
}

namespace {

const char* map_all_suffix(const LauncherModel* m) { return m->map_all ? tr(" \xE2\x80\x94 Map All") : ""; }

// A stored id wins and is turned back into an instance by subtracting one, so 3 means instance 2;
// with none stored, the model's own instance for the player is used.
int32_t pad_instance_of(const LauncherModel* m, int32_t p) {
  return m->settings.player_pad_id[p] > 0 ? m->settings.player_pad_id[p] - 1 : m->pad_instance[p];
}

void draw_psx_pad_table(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  char title[96];
  // The translated text is itself the format string, here and in the other formatted messages, so
  // a translation must keep the same conversions in the same order.
  snprintf(title, sizeof title, tr("GAMEPAD BINDINGS - PLAYER %d"), p + 1);
  ImGui::TextColored(vec(t->accent2), "%s", title);
  float label_w = 90;
  // Measured on the translated labels, with 90 as the minimum, so the buttons line up in every
  // column whatever the language.
  for (int32_t i = 0; i < 24; i++) label_w = std::max(label_w, ImGui::CalcTextSize(tr(psx_action_label(m, i))).x);
  bool waiting = capture_waiting_for_release(m);
  if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    for (int32_t c = 0; c < 3; c++)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 140 + label_w + 16);
    for (int32_t cell = 0; cell < 24; cell++) {
      if (cell % 3 == 0) ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The cells fill row by row, three to a row, and the table turns a cell into an action: cell
      // 4, the second in the second row, holds action 16. Everything after this line uses the
      // action, not the cell.
      int32_t a = kPsxGamepadBindOrder[cell];
      // Many buttons can read "(unbound)" at once, so the action number is what tells them apart
      // for ImGui.
      ImGui::PushID(a);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(vec(t->text_muted), "%s", tr(psx_action_label(m, a)));
      ImGui::SameLine(label_w + 8);
      // Only a pad capture lights a cell here; a keyboard capture or an assist capture of the same
      // index does not. The value is taken before the button is drawn, so the style push and pop
      // stay paired even when the click starts a capture in between.
      bool captured = m->capturing && !m->capture_assist && m->capture_pad && m->capture_index == a;
      const char* text = captured ? tr(waiting ? "[ release button... ]" : "[ press a button... ]")
                                  : (m->pad_labels[p][a][0] ? m->pad_labels[p][a] : tr("(unbound)"));
      if (captured) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
      if (ImGui::Button(text, ImVec2(140, 0))) {
        // Cleared before the capture starts, so a click on one cell binds that cell alone and does
        // not carry on a Map All run.
        m->map_all = 0;
        launcher_model_begin_pad_capture(m, a);
        // When the pad is not at rest, the capture is told to wait for release first, so an input
        // already held down is not taken as the new binding.
        if (!launcher_input_gamepad_at_rest(pad_instance_of(m, p))) capture_wait_for_release(m, true);
      }
      if (captured) ImGui::PopStyleColor();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(tr("Map All Bindings"))) launcher_model_begin_map_all(m);
  ImGui::SameLine(0, t->space_md);
  if (ImGui::Button(tr("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  ImGui::SameLine(0, t->space_md);
  if (ImGui::Button(tr("Save Profile"), ImVec2(120, 0))) {
    launcher_binds_save_psx_gamepad(m, p + 1);
    s_profile_saved_until = now() + 2.5;
  }
  if (now() < s_profile_saved_until) ImGui::TextColored(vec(t->accent2), "%s", tr("Input Profile Saved!"));
  if (m->capturing && !m->capture_assist && m->capture_pad) {
    char line[192];
    if (capture_waiting_for_release(m))
      snprintf(line, sizeof line, tr("Release Button (Esc cancels, Backspace unbinds)%s"), map_all_suffix(m));
    else
      snprintf(line, sizeof line, tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"),
               tr(psx_action_label(m, m->capture_index)), map_all_suffix(m));
    ImGui::TextColored(vec(t->warn), "%s", line);
  }
}

void draw_psx_key_table(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  char title[96];
  snprintf(title, sizeof title, tr("KEYBOARD BINDINGS - PLAYER %d"), p + 1);
  ImGui::TextColored(vec(t->accent2), "%s", title);
  // No spacing, because the hint text brings its own leading blanks.
  ImGui::SameLine(0, 0);
  ImGui::TextColored(vec(t->text_muted), "%s",
                     tr("  (click to rebind, right-click to clear; yellow = bound more than once)"));
  float label_w = 90;
  for (int32_t i = 0; i < 24; i++) label_w = std::max(label_w, ImGui::CalcTextSize(tr(psx_action_label(m, i))).x);
  if (ImGui::BeginTable("psx_key_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    // Two 112-pixel buttons make 224, with 6 between them, then the label and 16 of spacing.
    for (int32_t c = 0; c < 3; c++)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 224 + label_w + 6 + 16);
    for (int32_t cell = 0; cell < 24; cell++) {
      if (cell % 3 == 0) ImGui::TableNextRow();
      ImGui::TableNextColumn();
      int32_t a = kPsxGamepadBindOrder[cell];
      ImGui::PushID(a);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(vec(t->text_muted), "%s", tr(psx_action_label(m, a)));
      ImGui::SameLine(label_w + 8);
      for (int32_t slot = 0; slot < 2; slot++) {
        if (slot) ImGui::SameLine(0, 6);
        ImGui::PushID(slot);
        const char* label = slot ? m->alt_key_labels[p][a] : m->key_labels[p][a];
        // An empty label and the text "(unbound)" both mean that the slot holds no key.
        bool bound = label[0] && strcmp(label, "(unbound)") != 0;
        bool captured = m->capturing && !m->capture_assist && !m->capture_pad && m->capture_index == a &&
                        m->capture_alt_slot == slot;
        char others[160];
        bool dup = psx_key_also_bound(m, p, a, slot, others, sizeof others);
        // An empty alternate shows a plain dash so that the table stays readable, while an empty
        // primary is spelled out as unbound.
        const char* text = captured ? tr("[ press... ]") : (!bound && slot ? "-" : label[0] ? label : tr("(unbound)"));
        bool coloured = captured || dup || (!bound && slot);
        // One colour has to cover three cases, so the order matters: a running capture wins over a
        // duplicate, and a duplicate wins over the muted dash.
        if (coloured) ImGui::PushStyleColor(ImGuiCol_Text, vec(captured ? t->accent : dup ? t->warn : t->text_muted));
        if (ImGui::Button(text, ImVec2(112, 0))) {
          m->map_all = 0;
          launcher_model_begin_capture_slot(m, a, slot);
        }
        if (coloured) ImGui::PopStyleColor();
        // An ImGui button answers only to the left mouse button, so the right click is tested by
        // hand. It is ignored during a capture, since mouse buttons can be bound too and the click
        // may be meant as the new binding. Key 0 clears the slot.
        if (bound && !m->capturing && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
          launcher_binds_set_button_slot(m, p + 1, a, slot, 0);
        if (ImGui::IsItemHovered()) {
          const char* which = tr(slot ? "Alternate" : "Primary");
          if (dup)
            ImGui::SetTooltip(tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click "
                                 "to clear"),
                              which, label, others);
          else
            ImGui::SetTooltip(tr("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear"), which,
                              bound ? label : tr("(unbound)"));
        }
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(tr("Map All Bindings"))) launcher_model_begin_map_all(m);
  ImGui::SameLine(0, t->space_md);
  if (ImGui::Button(tr("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  // The file button places itself on the line of the item before it, so it has to follow the
  // profile row.
  if (launcher_binds_kb_profiles_supported(m, p + 1)) {
    draw_kb_profile_row(m, t, p);
    draw_kb_load_file_button(m, p);
  }
  if (m->capturing && !m->capture_assist && !m->capture_pad) {
    char line[192];
    snprintf(line, sizeof line, tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
             tr(m->capture_alt_slot == 1 ? "an alternate key / mouse button" : "a key"),
             tr(psx_action_label(m, m->capture_index)), map_all_suffix(m));
    ImGui::TextColored(vec(t->warn), "%s", line);
  }
  draw_kb_profile_notes(t);
}

}  // namespace

// The refresh comes first because both tables, and the duplicate search, read the labels held in
// the model. A player without a chosen pad gets the keyboard table.
void draw_psx_binds_block(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  launcher_binds_refresh(m);
  if (pad_chosen(m, p))
    draw_psx_pad_table(m, t, p);
  else
    draw_psx_key_table(m, t, p);
}

// ---- Keyboard profiles

namespace {

// A cached profile list, valid for one player and one stamp of that player's keys. Names hold 32
// characters and a terminator. Player -1 matches no real index, so a fresh object is always read
// before its first use.
struct KbProfiles {
  char names[64][33];
  int32_t count = 0;
  char selected[33] = "Default";
  uint32_t stamp = 0;
  int32_t player = -1;
};
KbProfiles g_kb_profiles;

// Keeps the result code and the untranslated parts beside the finished text, so that the note can
// be formatted again in another language. It shows until the given ImGui time; 0 shows nothing.
struct KbNote {
  int32_t result = 0;
  char done[32] = "";
  char name[33] = "";
  char text[200] = "";
  bool ok = false;
  double until = 0;
};
KbNote s_kb_note;
// The outcome of loading from a file has its own flag and deadline, apart from s_kb_note, so both
// notes can be on screen together.
bool s_kb_profile_load_ok = false;
double s_kb_profile_loaded_until = 0;

// s_kb_target holds the profile name as it was when the rename or delete dialog opened, so the
// dialog keeps acting on that profile if the selection changes meanwhile.
char s_kb_save_buf[33], s_kb_rename_buf[33], s_kb_target[33];
bool s_kb_save_open = false, s_kb_rename_open = false, s_kb_delete_open = false;

// Ignores case, so a profile called "default" is treated as the built-in one as well.
bool is_default(const char* name) { return strcasecmp(name, "Default") == 0; }

// Ignores case, but lets one name through: with except set to "wasd", the name "WASD" does not
// count as taken, so a profile can be renamed to change only its capitals. A null except lets
// nothing through.
bool listed(const char* name, const char* except) {
  for (int32_t i = 0; i < g_kb_profiles.count; i++)
    if (strcasecmp(g_kb_profiles.names[i], name) == 0 && !(except && strcasecmp(except, name) == 0)) return true;
  return false;
}

// The name input; true when the name may be used. exists is set for a listed name.
bool kb_profile_name_box(const LauncherTheme* t, const char* id, char* buf, size_t size, const char* exists_text,
                         const char* except, bool* exists) {
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(320);
  ImGui::InputTextWithHint(id, tr("Use letters, digits, spaces and - _ . ( ) +  (32 at most)."), buf, size);
  *exists = buf[0] && listed(buf, except);
  if (*exists) ImGui::TextColored(vec(t->warn), "%s", tr(exists_text));
  // A taken name is still a usable one here. The save dialog offers to replace it, and the rename
  // dialog adds its own test of exists.
  return zui_kbp_check_name(buf) == 0;
}

// The invalidation must come first so that the read which follows does not rely on what was held
// before the change.
void after_change(LauncherModel* m, int32_t p) {
  zui_kbp_invalidate();
  kb_profile_read(m, p);
}

}  // namespace

// The default-built list has player -1, so the next profile row reads everything again. The pad
// rename dialogs and saved notes are reset too. The text buffers can stay as they are, because
// opening a dialog fills the ones it uses.
void kb_profiles_forget() {
  g_kb_profiles = KbProfiles();
  s_kb_note = KbNote();
  s_kb_profile_load_ok = false;
  s_kb_profile_loaded_until = 0;
  s_kb_save_open = s_kb_rename_open = s_kb_delete_open = false;
  s_rename_open = s_snes_rename_open = s_n64_rename_open = false;
  s_profile_saved_until = s_n64_saved_until = 0;
}

void kb_profile_read(LauncherModel* m, int32_t p) {
  KbProfiles& k = g_kb_profiles;
  // At most 64 names are taken, the size of the array.
  k.count = launcher_binds_kb_profile_list(m, k.names, 64);
  bool found = false;
  // The selection is kept by name, not by position, so it survives reordering. It must match
  // exactly, and a name that has gone falls back to "Default".
  for (int32_t i = 0; i < k.count; i++)
    if (strcmp(k.names[i], k.selected) == 0) found = true;
  if (!found) snprintf(k.selected, sizeof k.selected, "%s", "Default");
  // Recorded together with the list so that draw_kb_profile_row can tell when either the player or
  // the keys have changed.
  k.stamp = launcher_binds_kb_keys_stamp(m, p + 1);
  k.player = p;
}

namespace {

// The note of each failing result code, by code; other codes read as a failed read or write.
const char* const kKbFailureNotes[] = {
    nullptr,
    "Not a profile name.",
    "Default is built in. It cannot be replaced, renamed or deleted.",
    "A profile of that name exists.",
    "That profile is no longer in the folder.",
    "That file holds no keys; keys unchanged.",
};
// The result code is used directly as the index into the notes, so a renumbered code would show
// the wrong sentence; this stops the build instead.
static_assert(KBP_BAD_NAME == 1 && KBP_DEFAULT == 2 && KBP_EXISTS == 3 && KBP_MISSING == 4 && KBP_UNREADABLE == 5,
              "the notes follow the result codes");

// Success gives the action and the name, as in "Profile saved: Arcade". A failure gives its own
// sentence and leaves the name out.
void note_text(int32_t result, const char* done_text, const char* name, char* out, size_t size) {
  if (result == KBP_OK) {
    snprintf(out, size, tr("%s: %s"), tr(done_text), name ? name : "");
    return;
  }
  const int32_t known = static_cast<int32_t>(sizeof kKbFailureNotes / sizeof kKbFailureNotes[0]);
  // The lower bound keeps the null entry at index 0 out of reach. With six entries, codes 1 to 5
  // have their own text, and a negative code or one from 6 up gets the general sentence.
  const char* note =
      result > 0 && result < known ? kKbFailureNotes[result] : "The profile could not be read or written.";
  snprintf(out, size, "%s", tr(note));
}

}  // namespace

// Replaces the current note and shows it for 3 seconds. The returned text lives in the shared
// note, so the next call overwrites it. Without an ImGui context there is no clock to read, so the
// text is still made but the deadline is 0.
const char* kb_profile_note(int32_t result, const char* done_text, const char* name) {
  KbNote& n = s_kb_note;
  n.result = result;
  snprintf(n.done, sizeof n.done, "%s", done_text ? done_text : "");
  snprintf(n.name, sizeof n.name, "%s", name ? name : "");
  note_text(result, n.done, n.name, n.text, sizeof n.text);
  n.ok = result == KBP_OK;
  n.until = ImGui::GetCurrentContext() ? now() + 3.0 : 0;
  return n.text;
}

void draw_kb_profile_row(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  KbProfiles& k = g_kb_profiles;
  // Reads again only when the player or the stamp of the keys differs from the cached list, not on
  // every frame.
  if (k.player != p || k.stamp != launcher_binds_kb_keys_stamp(m, p + 1)) kb_profile_read(m, p);
  ImGui::PushID("kb_profiles");
  row_label("Profile", t);
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("##kb_profile", is_default(k.selected) ? tr("Default") : k.selected)) {
    // Runs on the frame the list drops down, so profiles added or removed since the last read show
    // up before one is picked.
    if (ImGui::IsWindowAppearing()) after_change(m, p);
    for (int32_t i = 0; i < k.count; i++) {
      ImGui::PushID(i);
      const char* shown = is_default(k.names[i]) ? tr("Default") : k.names[i];
      // Picking a name only moves the selection; the player's keys change when Load is pressed.
      if (ImGui::Selectable(shown, strcmp(k.names[i], k.selected) == 0))
        snprintf(k.selected, sizeof k.selected, "%s", k.names[i]);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  bool builtin = is_default(k.selected);
  char tip[1200];
  ImGui::SameLine();
  if (ImGui::Button(tr("Load"))) {
    // Works on a copy because k.selected is shared and the read in after_change may reset it.
    std::string name = k.selected;
    kb_profile_note(launcher_binds_kb_profile_load(m, p + 1, name.c_str()), "Profile loaded", name.c_str());
    after_change(m, p);
  }
  snprintf(tip, sizeof tip, tr("Put the keys of \"%s\" on Player %d."), k.selected, p + 1);
  tooltip(tip);
  ImGui::SameLine();
  if (ImGui::Button(tr("Save as..."))) {
    // Default cannot be replaced, so its name is not suggested and the box starts empty.
    snprintf(s_kb_save_buf, sizeof s_kb_save_buf, "%s", builtin ? "" : k.selected);
    s_kb_save_open = true;
  }
  snprintf(tip, sizeof tip, tr("Save Player %d's keys under a name. Every game lists it.\n%s"), p + 1,
           launcher_binds_kb_profiles_dir(m));
  tooltip(tip);
  // Covers Rename and Delete only; Load and Save as stay available for the built-in profile.
  ImGui::BeginDisabled(builtin);
  ImGui::SameLine();
  if (ImGui::Button(tr("Rename"))) {
    snprintf(s_kb_target, sizeof s_kb_target, "%s", k.selected);
    snprintf(s_kb_rename_buf, sizeof s_kb_rename_buf, "%s", k.selected);
    s_kb_rename_open = true;
  }
  if (builtin) tooltip(tr("Default is built in. It cannot be renamed or deleted."));
  ImGui::SameLine();
  if (ImGui::Button(tr("Delete"))) {
    snprintf(s_kb_target, sizeof s_kb_target, "%s", k.selected);
    s_kb_delete_open = true;
  }
  if (builtin) tooltip(tr("Default is built in. It cannot be renamed or deleted."));
  ImGui::EndDisabled();
  char in_use[33];
  char line[96];
  if (launcher_binds_kb_profile_in_use(m, p + 1, in_use, sizeof in_use))
    snprintf(line, sizeof line, tr("Keys in use: %s"), is_default(in_use) ? tr("Default") : in_use);
  else
    snprintf(line, sizeof line, "%s", tr("Keys in use: not saved as a profile"));
  ImGui::TextColored(vec(t->text_muted), "%s", line);

  // Save.
  if (begin_modal("Save keyboard profile", &s_kb_save_open)) {
    char text[96];
    snprintf(text, sizeof text, tr("Save Player %d's keys as a profile. Every game lists it."), p + 1);
    ImGui::TextUnformatted(text);
    bool exists = false;
    bool valid = kb_profile_name_box(t, "##kb_profile_save", s_kb_save_buf, sizeof s_kb_save_buf,
                                     "A profile of that name exists. Saving replaces its keys.", nullptr, &exists);
    // The button label and the overwrite flag both come from the same exists value, so an existing
    // profile is replaced only when the button said "Replace".
    end_profile_dialog(exists ? "Replace" : "Save", valid, &s_kb_save_open, [&] {
      std::string name = s_kb_save_buf;
      int32_t r = launcher_binds_kb_profile_save_as(m, p + 1, name.c_str(), exists ? 1 : 0);
      kb_profile_note(r, "Profile saved", name.c_str());
      // Done before after_change, whose read keeps the selection only if it is in the new list.
      // After a failed save the old selection stays.
      if (r == KBP_OK) snprintf(k.selected, sizeof k.selected, "%s", name.c_str());
      after_change(m, p);
    });
  }
  // Rename.
  if (begin_modal("Rename keyboard profile", &s_kb_rename_open)) {
    char text[96];
    snprintf(text, sizeof text, tr("New name for the profile \"%s\":"), s_kb_target);
    ImGui::TextUnformatted(text);
    bool exists = false;
    bool valid = kb_profile_name_box(t, "##kb_profile_rename", s_kb_rename_buf, sizeof s_kb_rename_buf,
                                     "A profile of that name exists.", s_kb_target, &exists);
    // Renaming never replaces another profile: a taken name disables the button, except for the
    // profile's own name in other capitals.
    end_profile_dialog("Rename", valid && !exists, &s_kb_rename_open, [&] {
      std::string from = s_kb_target, to = s_kb_rename_buf;
      int32_t r = launcher_binds_kb_profile_rename(m, from.c_str(), to.c_str());
      kb_profile_note(r, "Profile renamed", to.c_str());
      if (r == KBP_OK) snprintf(k.selected, sizeof k.selected, "%s", to.c_str());
      after_change(m, p);
    });
  }
  // Delete.
  if (begin_modal("Delete keyboard profile?", &s_kb_delete_open)) {
    char text[96];
    snprintf(text, sizeof text, tr("Delete the profile \"%s\"? Every game loses it."), s_kb_target);
    ImGui::TextUnformatted(text);
    ImGui::TextColored(vec(t->text_muted), "%s", tr("The keys in use do not change."));
    // If the deleted profile was the selected one, the read in after_change no longer finds it and
    // selects "Default".
    end_profile_dialog("Delete", true, &s_kb_delete_open, [&] {
      std::string name = s_kb_target;
      kb_profile_note(launcher_binds_kb_profile_delete(m, name.c_str()), "Profile deleted", name.c_str());
      after_change(m, p);
    });
  }
  ImGui::PopID();
}

void draw_kb_load_file_button(LauncherModel* m, int32_t p) {
  const float w = 140;
  ImGui::SameLine();
  float right = ImGui::GetWindowContentRegionMax().x - w;
  // When too little of the line is left, the button drops to a new line and the right edge is
  // worked out again there.
  if (right < ImGui::GetCursorPosX()) {
    ImGui::NewLine();
    right = ImGui::GetWindowContentRegionMax().x - w;
  }
  // In a window narrower than the button this leaves it at the start of the line instead of moving
  // it left.
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  if (ImGui::Button(tr("Load from file"), ImVec2(w, 0))) {
    // The callback holds the model pointer and the player index by value, so it needs none of this
    // function's locals; the model must still exist when it runs. A null path changes nothing and
    // shows no note.
    ui_pick_file(m, "Load keyboard profile", {"*.ini"}, "Keybinds profile (*.ini)", [m, p](const char* path) {
      if (!path) return;
      s_kb_profile_load_ok = launcher_binds_load_keyboard_file(m, p + 1, path) != 0;
      s_kb_profile_loaded_until = now() + 3.0;
      zui_kbp_invalidate();
    });
  }
}

void draw_kb_profile_notes(const LauncherTheme* t) {
  double at = now();
  if (at < s_kb_profile_loaded_until)
    ImGui::TextColored(vec(s_kb_profile_load_ok ? t->good : t->warn), "%s",
                       tr(s_kb_profile_load_ok ? "Input Profile Loaded!" : "Not a keybinds profile; keys unchanged."));
  if (at < s_kb_note.until) {
    // Formatted again each frame so a change of language shows at once.
    note_text(s_kb_note.result, s_kb_note.done, s_kb_note.name, s_kb_note.text, sizeof s_kb_note.text);
    ImGui::TextColored(vec(s_kb_note.ok ? t->good : t->warn), "%s", s_kb_note.text);
  }
}

// ---- Fast forward

int32_t ff_speed_for(const LauncherModel* m, double value) {
  // The stored speed is a whole number of steps of 1/scale, and a scale of 1 or less counts as 1.
  // With a scale of 10 and limits of 10 and 50, the value 2.34 is stored as 23, and 7 is first cut
  // to 5 and stored as 50.
  double div = m->fast_forward_scale > 1 ? m->fast_forward_scale : 1;
  double lo = m->fast_forward_min / div, hi = m->fast_forward_max / div;
  value = value < lo ? lo : value > hi ? hi : value;
  // Rounding, not truncating, matters because a fraction such as 2.3 is not exact in binary and
  // its product could land just under 23.
  return (int32_t)llround(div * value);
}

void draw_fast_forward_rows(LauncherModel* m, const LauncherTheme* t) {
  // A scale of 1 or less leaves no fractional steps, and the whole block is hidden.
  if (m->fast_forward_scale <= 1) return;
  double div = m->fast_forward_scale;
  float lo = (float)(m->fast_forward_min / div), hi = (float)(m->fast_forward_max / div);
  // A reference into the settings, so the slider, the number box and the presets all write the
  // model directly, and each goes through ff_speed_for for limits and rounding.
  int32_t& stored = m->settings.fast_forward_speed;
  ImGui::Spacing();
  ImGui::TextColored(vec(t->text_muted), "%s", tr("FAST FORWARD"));
  ImGui::Separator();
  ImGui::PushID("ff");
  float v = (float)(stored / div);
  ImGui::SetNextItemWidth(220);
  if (ImGui::SliderFloat("##ff_slider", &v, lo, hi, "%.1fx")) stored = ff_speed_for(m, v);
  tooltip(
      tr("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at the "
         "original speed."));
  ImGui::SameLine(0, t->space_md);
  row_label("Speed", t);
  // Read from the stored value again, so a change made with the slider this frame already shows in
  // the box.
  double typed = stored / div;
  ImGui::SetNextItemWidth(120);
  if (ImGui::InputDouble("##ff_speed", &typed, 0.1, 1.0, "%.1f")) stored = ff_speed_for(m, typed);
  tooltip(tr("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC."));
  for (int32_t n = 2; n <= 5; n++) {
    char label[8];
    snprintf(label, sizeof label, "%dx", n);
    if (n > 2) ImGui::SameLine();
    // The presets are limited too: with a scale of 10 and a maximum of 40, the "5x" button stores
    // 40.
    if (ImGui::Button(tr(label))) stored = ff_speed_for(m, n);
    tooltip(tr("Select this fast-forward speed preset."));
  }
  static const char* const kModes[] = {"Hold", "Toggle"};
  // Any non-zero flag reads as "Toggle"; a pick from the list writes back exactly 0 or 1.
  int32_t mode = m->fast_forward_toggle ? 1 : 0;
  row_label("Shortcut mode", t);
  ImGui::SetNextItemWidth(120);
  if (ImGui::BeginCombo("##ff_mode", tr(kModes[mode]))) {
    for (int32_t i = 0; i < 2; i++)
      if (ImGui::Selectable(tr(kModes[i]), i == mode)) m->fast_forward_toggle = (uint8_t)i;
    ImGui::EndCombo();
  }
  tooltip(tr("Hold: fast-forward while pressed. Toggle: press once to start and again to stop."));
  ImGui::TextColored(vec(t->text_muted), "%s",
                     tr("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. Fast-forward "
                        "Toggle always switches on/off independently."));
  ImGui::PopID();
}
