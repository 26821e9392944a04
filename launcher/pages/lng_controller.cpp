// The Controller view: input source and deadzone, the binding table with auto mapping, the Zapper
// options and the shortcut table; the dashboard's player card; the shortcut editor and hotkeys.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/kb_adapter.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_controller_extra.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// Tests the active profile's id. A missing profile or id matches nothing, so a true result also
// proves that m->profile is not null.
bool is(const LauncherModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
// Keeps a player index within the eight entries the per-player arrays are used with here.
int32_t clamp_player(int32_t p) { return p < 0 ? 0 : p > 7 ? 7 : p; }

// State of the single auto-map walk: whose bindings it fills and which button it asks for next.
// Both are -1 when no walk runs, and they are set and cleared together.
int32_t s_automap_player = -1;
int32_t s_automap_i = -1;

// Row order of the camera table. kPadDefaults, m->camera_labels and the index passed to
// launcher_model_begin_camera_capture all use the same order.
const char* const kActionLabels[12] = {"Look up",         "Look down",      "Look left",  "Look right",
                                       "Roll left",       "Roll right",     "Zoom in",    "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Display text alone; the camera table offers no pad capture.
const char* const kPadDefaults[12] = {"Right stick up",
                                      "Right stick down",
                                      "Right stick left",
                                      "Right stick right",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-",
                                      "-"};

const char* action_label(const LauncherModel* m, int32_t i) {
  // The profile's own button names come first. An index past its list, or a profile without one,
  // falls back to the launcher's general names.
  if (m->profile && m->profile->pad_buttons && i >= 0 && i < m->profile->pad_button_count)
    return m->profile->pad_buttons[i].name;
  return launcher_button_name(i);
}

// Stored pad ids are the instance id plus one, so 0 can mean "no instance known". A stored 3 looks
// for instance 2 and ignores the GUID; a stored 0 looks for the GUID, and an empty GUID matches
// nothing.
bool pad_connected(int32_t instance_plus_one, const char* guid) {
  int32_t n = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&n);
  for (int32_t k = 0; k < n; k++) {
    if (instance_plus_one > 0 && pads[k].instance_id + 1 == instance_plus_one) return true;
    if (instance_plus_one <= 0 && guid && guid[0] && strcmp(pads[k].guid, guid) == 0) return true;
  }
  return false;
}

void choose_source(LauncherModel* m, int32_t player, int32_t source, int32_t instance, const char* name,
                   const char* guid) {
  // Where a mouse pair is available, the first player's choice goes through the primary-source
  // call; other cases set the source for that player alone.
  if (player == 0 && launcher_model_mouse_pair_available(m))
    launcher_model_set_primary_source(m, source, instance, name, guid);
  else
    launcher_model_set_source(m, player, source, instance, name, guid);
}

const char* source_preview(const LauncherModel* m, int32_t p) {
  // The first player's label comes from the host while the host controls the input.
  return p == 0 && lng_host_controls() ? tr(host_source_label()) : tr(launcher_model_player_src_label(m, p));
}

void text_accent2(const LauncherTheme* t, const char* text) { ImGui::TextColored(vec(t->accent2), "%s", text); }

// Camera block: the first enabled feature that declares camera controls opens it.
void draw_camera_block(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCModProvider* prov = m->mod_provider;
  if (!prov || !prov->feature_count || !prov->feature_get) return;
  bool found = false;
  int32_t n = prov->feature_count(prov->user_data);
  for (int32_t i = 0; i < n && !found; i++) {
    ZeltraLauncherCModFeature f;
    // Zeroed before the provider fills it, so a field the provider leaves alone reads as off.
    memset(&f, 0, sizeof f);
    if (prov->feature_get(prov->user_data, i, &f) && f.enabled && f.camera_controls) found = true;
  }
  if (!found) return;
  begin_container("cfg_camera", ImVec2(0, 0));
  // Before the table, because the rows print m->camera_labels.
  launcher_binds_refresh_camera(m);
  eyebrow_tracked("3D CAMERA");
  ImGui::TextColored(vec(t->text_muted), "%s",
                     tr("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                        "keyboard actions use the numpad."));
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(tr("Action"), 0, 1.2f);
    ImGui::TableSetupColumn(tr("Keyboard"), 0, 1.0f);
    ImGui::TableSetupColumn(tr("Gamepad default"), 0, 1.0f);
    ImGui::TableHeadersRow();
    for (int32_t r = 0; r < 12; r++) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr(kActionLabels[r]));
      ImGui::TableNextColumn();
      // Two rows can show the same button text, and ImGui derives the ID from it. The row number
      // keeps their clicks apart.
      ImGui::PushID(r);
      // Held in a local because the click below can start a capture. Testing the model again for
      // the pop could then unbalance the style stack.
      bool listening = m->camera_capturing && m->camera_capture_index == r;
      if (listening) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
      if (ImGui::Button(listening ? tr("[ press a key... ]") : m->camera_labels[r], ImVec2(-1, 0)))
        launcher_model_begin_camera_capture(m, r);
      if (listening) ImGui::PopStyleColor();
      ImGui::PopID();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr(kPadDefaults[r]));
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(tr("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
  if (m->camera_capturing) ImGui::TextColored(vec(t->warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
  end_container();
}

// One auto-map step per frame; true while the pad has to be released first.
bool automap_step(LauncherModel* m, int32_t p, int32_t count, bool pad_source) {
  if (s_automap_player != p || s_automap_i < 0) return false;
  // Escape ends the walk from either source: the key as ImGui sees it this frame, or one noted on
  // the capture side.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || capture_escape_seen()) {
    s_automap_player = s_automap_i = -1;
    return false;
  }
  if (m->capturing) return false;
  int32_t stored = m->settings.player_pad_id[p];
  // A button still held from the last capture would bind itself to the next action. The test
  // stands before the end-of-list test, so the walk also waits for the last button to be let go.
  // The stored id is the instance plus one, hence the minus one.
  if (stored > 0 && pad_source && !launcher_input_gamepad_at_rest(stored - 1)) return true;
  if (s_automap_i >= count) {
    s_automap_player = s_automap_i = -1;
    return false;
  }
  if (pad_source)
    launcher_model_begin_pad_capture(m, s_automap_i);
  else
    launcher_model_begin_capture(m, s_automap_i);
  // Advanced as soon as the capture starts, so this index names the next button while
  // m->capture_index names the one being asked for.
  s_automap_i++;
  return false;
}

// Draws one player's binding table and its buttons. In host mode the codes come from the settings
// and there is one slot per action; otherwise the labels come from the model and an action may
// have two slots.
void draw_binds_block(LauncherModel* m, const LauncherTheme* t, int32_t p) {
  begin_container("cfg_binds", ImVec2(0, 0));
  bool host = m->host_bindings != 0;
  // Outside host mode only a profile with the table flag binds pads here; the others show keys.
  bool table = host || (m->profile && m->profile->bindings_table);
  // A gamepad player of a profile without the table still edits keyboard bindings here, and the
  // title says so.
  bool pad_source = m->settings.player_source[p] == 2 && table;
  if (!host) launcher_binds_refresh(m);
  char title[96];
  // The translated text serves as the format, so a translation has to keep the %d.
  snprintf(title, sizeof title, tr(table ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"), p + 1);
  text_accent2(t, title);
  // Holds the model's count to 0 to 24 before it is used as an index limit for the label and code
  // arrays.
  int32_t count = std::min(24, std::max(0, launcher_model_active_button_count(m, p)));
  const bool two = !host && launcher_binds_slots_per_action(m) >= 2;
  float label_w = 70;
  // The widest translated name sets the label width for all cells, so the buttons line up.
  for (int32_t i = 0; i < count; i++) label_w = std::max(label_w, ImGui::CalcTextSize(tr(action_label(m, i))).x);
  float buttons_w = two ? 118 * 2 + 6 : 160;
  float col_w = label_w + buttons_w + 16;
  // As many columns as fit, from 1 to 4. A label width of 84 with two slots needs 84 + 242 + 16 =
  // 342, so 1100 units of room give 3 columns.
  int32_t cols = (int32_t)(ImGui::GetContentRegionAvail().x / col_w);
  cols = std::max(1, std::min(4, cols));
  // Runs before the table, so a capture it starts is already highlighted in this frame.
  bool waiting = automap_step(m, p, count, pad_source);
  if (count > 0 && ImGui::BeginTable("binds", cols, ImGuiTableFlags_SizingFixedFit)) {
    int32_t rows = (count + cols - 1) / cols;
    for (int32_t r = 0; r < rows; r++) {
      ImGui::TableNextRow();
      for (int32_t c = 0; c < cols; c++) {
        ImGui::TableNextColumn();
        // Actions run down the columns while ImGui fills along the rows. With 12 actions in 3
        // columns there are 4 rows, and row 1 of column 2 holds action 9. Where the last column is
        // short, the index passes count and the cell stays empty.
        int32_t i = c * rows + r;
        if (i >= count) continue;
        ImGui::PushID(i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(vec(t->text_muted), "%s", tr(action_label(m, i)));
        ImGui::SameLine(label_w + 8);
        // The shortcut table shares capture_index, so its captures have to be excluded or a
        // binding row with the same number would light up too.
        bool captured = m->capturing && !m->capture_assist && m->capture_index == i;
        char text[96];
        if (host) {
          if (pad_source) {
            settings_pad_label(m->settings.player_pad_codes[p][i], text, sizeof text);
            if (captured && m->capture_pad) snprintf(text, sizeof text, "%s", tr("[ press a button... ]"));
          } else {
            settings_key_label(m->settings.player_key_codes[p][i], text, sizeof text);
            if (captured && !m->capture_pad)
              snprintf(text, sizeof text, "%s",
                       tr(lng_capture_click_binds(m) ? "Press key or click" : "[ press a key... ]"));
          }
          if (captured) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
          if (ImGui::Button(text, ImVec2(160, 0))) {
            if (pad_source) {
              launcher_model_begin_pad_capture(m, i);
              // Set after the call, so this slot stands whatever the call itself did with the
              // field.
              m->capture_alt_slot = 0;
            } else {
              launcher_model_begin_capture(m, i);
            }
          }
          if (captured) ImGui::PopStyleColor();
        } else {
          int32_t slots = two ? 2 : 1;
          for (int32_t s = 0; s < slots; s++) {
            if (s) ImGui::SameLine(0, 6);
            ImGui::PushID(s);
            const char* label = pad_source ? (s ? m->alt_pad_labels[p][i] : m->pad_labels[p][i])
                                           : (s ? m->alt_key_labels[p][i] : m->key_labels[p][i]);
            // With two slots, just the one being captured changes its text and colour.
            bool this_slot = captured && m->capture_alt_slot == s;
            if (this_slot) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
            const char* shown = this_slot ? tr(pad_source ? "[ press a button... ]" : "[ press a key... ]")
                                          : (label[0] ? label : tr("(unbound)"));
            if (ImGui::Button(shown, ImVec2(slots == 2 ? 118 : 160, 0))) {
              if (pad_source) {
                launcher_model_begin_pad_capture(m, i);
                m->capture_alt_slot = s;
              } else {
                launcher_model_begin_capture_slot(m, i, s);
              }
            }
            if (this_slot) ImGui::PopStyleColor();
            if (slots == 2 && pad_source && ImGui::IsItemHovered())
              ImGui::SetTooltip(tr("%s binding. Both inputs can be used independently."),
                                tr(s ? "Alternate" : "Primary"));
            ImGui::PopID();
          }
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  // Read after automap_step, which may have ended the walk in this same frame.
  bool mapping = s_automap_player == p && s_automap_i >= 0;
  if (!mapping) {
    if (ImGui::Button(tr("Auto Map All"))) {
      s_automap_i = 0;
      s_automap_player = p;
      capture_escape_seen();  // an old Escape must not end the new walk
    }
  } else if (ImGui::Button(tr("Cancel Auto Map"))) {
    // The walk is cleared as well as the capture; otherwise automap_step would see no capture
    // running and ask for the next button.
    s_automap_player = s_automap_i = -1;
    launcher_model_cancel_capture(m);
    mapping = false;
  }
  ImGui::SameLine(0, t->space_md);
  if (ImGui::Button(tr("Reset to Defaults"))) {
    // The two resets count players differently: the model call takes p from 0, the binds call
    // takes p + 1.
    if (host)
      launcher_model_reset_player_bindings(m, p);
    else
      launcher_binds_reset_player(m, p + 1);
  }
  if (mapping) {
    if (waiting) {
      ImGui::TextColored(vec(t->warn), "%s", tr("Auto Map - release the controller to continue"));
    } else if (m->capturing) {
      char line[160];
      // With capture_index 2 of 12 the line reads 3/12. The translation is the format here as well
      // and must keep both numbers and both strings.
      snprintf(line, sizeof line, tr("Auto Map %d/%d - press %s%s"), m->capture_index + 1, count,
               tr(action_label(m, m->capture_index)), pad_source ? tr(" on the controller") : "");
      ImGui::TextColored(vec(t->accent), "%s", line);
    }
  }
  // Keyboard profiles are offered to a keyboard player outside host mode, where the binds layer
  // supports them for that player.
  bool profiles = !host && m->settings.player_source[p] == 1 && launcher_binds_kb_profiles_supported(m, p + 1);
  if (profiles) {
    draw_kb_profile_row(m, t, p);
    draw_kb_load_file_button(m, p);
  }
  // The general hint is left out during a walk, which has its own line, and during shortcut
  // captures, which show it beside their own table.
  if (!mapping && m->capturing && !m->capture_assist)
    ImGui::TextColored(vec(t->warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
  if (profiles) draw_kb_profile_notes(t);
  end_container();
}

void draw_zapper_block(LauncherModel* m, const LauncherTheme* t) {
  if (!m->zapper_offered) return;
  begin_container("cfg_zapper", ImVec2(0, 0));
  ImGui::TextColored(vec(t->accent), "%s", tr("ZAPPER (LIGHT GUN)"));
  ImGui::TextColored(vec(t->text_muted), "%s", tr("The mouse is the Zapper: move to aim, left-click to fire."));
  // The checkboxes work on copies. A click calls the model's toggle, and the next frame reads the
  // new state back.
  bool mouse = m->zapper_mouse_on != 0, cross = m->zapper_crosshair_on != 0;
  if (ImGui::Checkbox(tr("Mouse acts as the Zapper"), &mouse)) launcher_model_toggle_zapper_mouse(m);
  if (ImGui::Checkbox(tr("Show crosshair (hides the OS cursor)"), &cross)) launcher_model_toggle_zapper_crosshair(m);
  end_container();
}

// The shortcut rows' cells; short forms for the page's own table, long ones for the editor.
void shortcut_cells(LauncherModel* m, const LauncherTheme* t, int32_t i, bool keyboard, bool pad, bool long_texts,
                    uint32_t hotkey_mask) {
  char text[112];
  if (keyboard) {
    ImGui::TableNextColumn();
    // A set bit means the key is edited under Hotkeys, so the cell points there: mask 5 covers
    // rows 0 and 2. The i < 32 test keeps the shift within the mask's width.
    if (i < 32 && (hotkey_mask >> i & 1u)) {
      ImGui::TextColored(vec(t->text_muted), "%s", tr("See Hotkeys"));
    } else {
      bool cap = m->capturing && m->capture_assist && !m->capture_pad && m->capture_index == i;
      settings_key_label(m->settings.assist_key_codes[i], text, sizeof text);
      if (cap) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
      if (ImGui::Button(cap ? tr(long_texts ? "[ press a key... ]" : "[ key... ]") : text, ImVec2(-1, 0)))
        launcher_model_begin_assist_capture(m, i, 0);
      if (cap) ImGui::PopStyleColor();
    }
  }
  if (pad) {
    ImGui::TableNextColumn();
    bool cap = m->capturing && m->capture_assist && m->capture_pad && m->capture_index == i;
    int32_t code = m->settings.assist_pad_codes[i];
    char label[96];
    settings_pad_label(code, label, sizeof label);
    // On "psx", codes 1 to 999 are single buttons that fire with Select held, and the prefix shows
    // that.
    snprintf(text, sizeof text, "%s%s", is(m, "psx") && code >= 1 && code <= 999 ? "select + " : "", label);
    if (cap) ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
    // Both buttons of a row can carry the same text under the same row ID. The extra ID keeps the
    // pad button distinct from the keyboard one.
    ImGui::PushID(1000);
    if (ImGui::Button(cap ? tr(long_texts ? "[ press a button... ]" : "[ button... ]") : text, ImVec2(-1, 0)))
      launcher_model_begin_assist_capture(m, i, 1);
    ImGui::PopID();
    if (cap) ImGui::PopStyleColor();
  }
}

// With the pad column on show this explains chords; without it, it says why the column is hidden.
void pad_column_hint(LauncherModel* m, const LauncherTheme* t, bool pad) {
  if (pad) {
    draw_assist_pad_chord_hint(m, t);
    return;
  }
  ImGui::TextColored(
      vec(t->text_muted), "%s",
      tr(m->settings.player_source[0] == 2 ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                           : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
}

void draw_shortcut_block(LauncherModel* m, const LauncherTheme* t) {
  if (m->assist_count <= 0 || !m->assist_labels) return;
  begin_container("cfg_assist_binds", ImVec2(0, 0));
  // The editor form is used here because it can drop the keyboard column and honours the hotkey
  // mask. The short table below has a fixed keyboard column and passes a mask of 0.
  if (m->shortcuts_controller_only || m->shortcut_hotkey_mask) {
    draw_assist_binding_editor(m, t, "controller_shortcuts");
    end_container();
    return;
  }
  bool assist = m->assist_tools_offered != 0;
  text_accent2(t, tr(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
  ImGui::SameLine(0, t->space_sm);
  ImGui::TextColored(vec(t->text_muted), "%s",
                     tr(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
  draw_fast_forward_rows(m, t);
  bool pad = assist_pad_column_available(m);
  if (ImGui::BeginTable("controller_assist_binds", pad ? 3 : 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(tr("Action"), 0, 1.1f);
    ImGui::TableSetupColumn(tr("Keyboard"), 0, 1.0f);
    if (pad) ImGui::TableSetupColumn(tr("Controller"), 0, 1.0f);
    ImGui::TableHeadersRow();
    for (int32_t i = 0; i < m->assist_count; i++) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(m->assist_labels[i] ? tr(m->assist_labels[i]) : "");
      shortcut_cells(m, t, i, true, pad, false, 0);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  pad_column_hint(m, t, pad);
  if (m->capturing && m->capture_assist)
    ImGui::TextColored(vec(t->warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
  end_container();
}

}  // namespace

// Stays true between two captures of a walk, when m->capturing is off for a moment.
bool lng_controller_walk_active() { return s_automap_player >= 0 && s_automap_i >= 0; }

// A stored 30 gets a range of 0 to 50, a stored 70 one of 0 to 100. Without the wider range the
// clamped slider could not show a value above 50.
int32_t deadzone_slider_max(int32_t stored) { return stored > 50 ? 100 : 50; }

// Draws the rows of the source list inside a combo the caller has opened. None and the keyboard
// rows come first, then pointer devices where available, then gamepads. The "nes" and "ps2"
// profiles list the connected pads directly and return early; the others build a merged list.
void draw_source_selectables(LauncherModel* m, int32_t player) {
  int32_t p = clamp_player(player);
  if (p == 0 && lng_host_controls()) {
    draw_host_sources(m);
    return;
  }
  // A reference to the live settings, so a choice made by one row is already seen by the rows
  // drawn after it.
  const LauncherSettings& s = m->settings;
  if (ImGui::Selectable(tr("None"), s.player_source[p] == 0)) {
    choose_source(m, p, 0, 0, nullptr, nullptr);
    if (is(m, "psx")) launcher_binds_refresh(m);
  }
  // The mouse is offered to the first player alone; the others see a plain keyboard row.
  if (!m->mouse_offered || p != 0) {
    if (ImGui::Selectable(tr("Keyboard"), s.player_source[p] == 1)) {
      choose_source(m, p, 1, 0, nullptr, nullptr);
      if (is(m, "psx")) launcher_binds_refresh(m);
    }
  } else {
    if (ImGui::Selectable(tr("Keyboard + Mouse"), s.player_source[p] == 1 && s.mouse_enabled))
      launcher_model_set_mouse_source(m, 1);
    if (ImGui::Selectable(tr("Keyboard"), s.player_source[p] == 1 && !s.mouse_enabled))
      launcher_model_set_mouse_source(m, 0);
  }
  int32_t n = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&n);
  // These two list the connected pads as they come, without names from saved profiles and without
  // rows for unplugged pads.
  if (is(m, "nes") || is(m, "ps2")) {
    for (int32_t k = 0; k < n; k++) {
      const LauncherPadInfo& pad = pads[k];
      bool selected;
      // "nes" matches by instance when one is stored and by GUID otherwise. "ps2" accepts the
      // instance alone.
      if (is(m, "nes"))
        selected = s.player_source[p] == 2 && (s.player_pad_id[p] > 0 ? s.player_pad_id[p] == pad.instance_id + 1
                                                                      : strcmp(s.player_pad_guid[p], pad.guid) == 0);
      else
        selected = s.player_source[p] == 2 && s.player_pad_id[p] == pad.instance_id + 1;
      // On "ps2" a pad held by the other of the first two players is shown but cannot be chosen.
      bool taken = false;
      if (is(m, "ps2"))
        for (int32_t o = 0; o < 2; o++)
          if (o != p && s.player_source[o] == 2 && s.player_pad_id[o] == pad.instance_id + 1) taken = true;
      // Two pads of one model have the same name, so the list index supplies the ID.
      ImGui::PushID(k);
      if (ImGui::Selectable(pad.name, selected, taken ? ImGuiSelectableFlags_Disabled : 0)) {
        choose_source(m, p, 2, pad.instance_id, pad.name, pad.guid);
        if (is(m, "ps2")) launcher_binds_refresh(m);
      }
      ImGui::PopID();
    }
    if (n == 0) ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
    return;
  }
  // One pointer device among the visible players: while another one has a pointer source, neither is offered.
  bool pointer_taken = false;
  // Counts visible players alone, so a pointer source left in the settings of a hidden player does
  // not block the rows.
  for (int32_t o = 0; o < launcher_model_visible_player_count(m) && o < 8; o++)
    if (o != p && launcher_model_source_is_pointer(s.player_source[o])) pointer_taken = true;
  const ImGuiSelectableFlags pointer_flags = pointer_taken ? ImGuiSelectableFlags_Disabled : 0;
  if (launcher_model_mouse_source_available(m)) {
    if (ImGui::Selectable(tr("PS1 Mouse"), s.player_source[p] == 3, pointer_flags)) {
      choose_source(m, p, 3, 0, nullptr, nullptr);
      launcher_binds_refresh(m);
    }
  }
  if (launcher_model_guncon_source_available(m)) {
    if (ImGui::Selectable(tr("GunCon"), s.player_source[p] == 4, pointer_flags)) {
      choose_source(m, p, 4, 0, nullptr, nullptr);
      launcher_binds_refresh(m);
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Native pointer device. GunCon buttons use keybinds.ini [guncon]; W defaults to an "
                                 "off-screen shot."));
  }
  // The pad list: on "psx" the saved pad profiles, the player's own stored pad and then the connected pads
  // (so a saved or chosen pad stays listed while unplugged); elsewhere the connected pads, a name several
  // pads share with a count. A GUID is listed once.
  struct Entry {
    char guid[40];
    char label[96];
    int32_t instance;  // -1 while not connected
    bool saved;
  };
  // Fixed room for 32 rows; add() drops what comes after that.
  Entry list[32];
  int32_t listed = 0;
  // Tells whether a GUID already has a row. An empty GUID never counts as known, so pads that
  // report none still get rows of their own.
  auto known = [&](const char* guid) {
    for (int32_t j = 0; j < listed; j++)
      if (guid[0] && strcmp(list[j].guid, guid) == 0) return true;
    return false;
  };
  // First connected pad with this GUID, or null; an empty GUID finds nothing.
  auto pad_with = [&](const char* guid) -> const LauncherPadInfo* {
    for (int32_t k = 0; guid[0] && k < n; k++)
      if (strcmp(pads[k].guid, guid) == 0) return &pads[k];
    return nullptr;
  };
  auto add = [&](const char* guid, const char* label, int32_t instance, bool saved) {
    if (listed >= 32) return;
    Entry& e = list[listed++];
    snprintf(e.guid, sizeof e.guid, "%s", guid);
    snprintf(e.label, sizeof e.label, "%s", label && label[0] ? label : tr("Controller"));
    e.instance = instance;
    e.saved = saved;
  };
  if (is(m, "psx")) {
    int32_t saved = launcher_binds_psx_known_count();
    for (int32_t i = 0; i < saved; i++) {
      char guid[40] = "", name[64] = "";
      if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name) || !guid[0] || known(guid)) continue;
      const LauncherPadInfo* pad = pad_with(guid);
      // Decides between the saved name and the one the pad reports. The saved one is used when the
      // user chose it, when the pad is unplugged, or when the pad reports nothing better than
      // "Gamepad".
      bool own_name =
          launcher_binds_psx_name_is_custom(guid) || !pad || !pad->name[0] || strcmp(pad->name, "Gamepad") == 0;
      add(guid, own_name ? name : pad->name, pad ? pad->instance_id : -1, true);
    }
    const char* mine = s.player_pad_guid[p];
    // Keeps the player's present pad in the list even if it has no saved profile. It is marked as
    // saved so that it is matched by GUID while unplugged.
    if (mine[0] && !known(mine)) {
      const LauncherPadInfo* pad = pad_with(mine);
      add(mine, pad && pad->name[0] && strcmp(pad->name, "Gamepad") != 0 ? pad->name : m->pad_display_name[p],
          pad ? pad->instance_id : -1, true);
    }
  }
  for (int32_t k = 0; k < n; k++) {
    const LauncherPadInfo& pad = pads[k];
    if (known(pad.guid)) continue;
    const char* base = pad.name[0] && strcmp(pad.name, "Gamepad") != 0 ? pad.name : tr("Controller");
    // Same counts the connected pads of this name and index is this pad's place among them. The
    // second of three gives same 3 and index 2.
    int32_t same = 0, index = 0;
    for (int32_t j = 0; j < n; j++)
      if (strcmp(pads[j].name, pad.name) == 0) {
        same++;
        if (j <= k) index = same;
      }
    char label[96];
    if (same > 1 && index > 1)  // the first keeps the bare name, the second reads "Name (2)"
      snprintf(label, sizeof label, "%s (%d)", base, index);
    else
      snprintf(label, sizeof label, "%s", base);
    add(pad.guid, label, pad.instance_id, false);
  }
  for (int32_t i = 0; i < listed; i++) {
    const Entry& e = list[i];
    bool connected = e.instance >= 0;
    char shown[128];
    if (connected)
      snprintf(shown, sizeof shown, "%s", e.label);
    else
      snprintf(shown, sizeof shown, "%s %s", e.label, tr("(disconnected)"));
    // A connected pad is matched by its instance, a saved one also by GUID. The connected test
    // matters because an unplugged entry has instance -1, and -1 + 1 would equal a stored 0.
    bool selected = s.player_source[p] == 2 && (connected && s.player_pad_id[p] == e.instance + 1 ||
                                                (e.saved && strcmp(s.player_pad_guid[p], e.guid) == 0));
    bool taken = false;
    // Looks at all eight players, shown or not, with the same two ways of matching as the
    // selection.
    for (int32_t o = 0; o < 8; o++)
      if (o != p && s.player_source[o] == 2 &&
          ((connected && s.player_pad_id[o] == e.instance + 1) ||
           (e.saved && strcmp(s.player_pad_guid[o], e.guid) == 0)))
        taken = true;
    ImGui::PushID(i);
    // On "snes" a pad in use stays clickable, and the tooltip says that choosing it moves it here.
    // Elsewhere the row is disabled.
    bool disabled = taken && !is(m, "snes");
    if (ImGui::Selectable(shown, selected, disabled ? ImGuiSelectableFlags_Disabled : 0)) {
      choose_source(m, p, 2, e.instance, e.label, e.guid);
      // Runs after the source is set. The "psx" call takes the player from 0 and the other one
      // from 1; "n64" applies no pad profile.
      if (is(m, "psx"))
        launcher_binds_apply_psx_pad_profile(m, p);
      else if (!is(m, "n64"))
        launcher_binds_apply_snes_pad_profile(m, p + 1);
      // Last, so the labels are rebuilt from the new source and the profile just applied.
      launcher_binds_refresh(m);
    }
    if (taken && is(m, "snes") && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Move this controller to this player. Its current player will be unassigned."));
    ImGui::PopID();
  }
  if (listed == 0) ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

// On "psx" the column needs the first player to use a gamepad that is plugged in at present. Other
// profiles show it regardless.
bool assist_pad_column_available(const LauncherModel* m) {
  if (!m) return false;
  if (!is(m, "psx")) return true;
  return m->settings.player_source[0] == 2 &&
         pad_connected(m->settings.player_pad_id[0], m->settings.player_pad_guid[0]);
}

void draw_assist_pad_chord_hint(LauncherModel* m, const LauncherTheme* t) {
  if (!is(m, "psx")) return;
  // One single-button shortcut is enough to show the hint, and it is shown once. When all codes
  // lie outside 1 to 999 there is nothing to explain.
  for (int32_t i = 0; i < m->assist_count; i++) {
    int32_t c = m->settings.assist_pad_codes[i];
    if (c >= 1 && c <= 999) {
      ImGui::TextColored(vec(t->text_muted), "%s",
                         tr("Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                            "without Select."));
      return;
    }
  }
}

void draw_assist_binding_editor(LauncherModel* m, const LauncherTheme* t, const char* table_id) {
  bool assist = m->assist_tools_offered != 0, controller_only = m->shortcuts_controller_only != 0;
  text_accent2(t, tr(assist ? "ASSIST CONTROLS" : controller_only ? "CONTROLLER SHORTCUTS" : "HOST SHORTCUTS"));
  const char* note = assist ? "Global controls; they only operate while Assist Tools is enabled."
                     : m->shortcut_note && m->shortcut_note[0] ? m->shortcut_note
                                                               : "Press a controller button or chord.";
  ImGui::TextColored(vec(t->text_muted), "%s", tr(note));
  bool pad = assist_pad_column_available(m);
  // Must equal the number of columns set up below and of cells drawn by shortcut_cells.
  // Controller-only without a usable pad leaves the action names alone.
  int32_t cols = 1 + (controller_only ? 0 : 1) + (pad ? 1 : 0);
  if (ImGui::BeginTable(table_id, cols, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
    if (!controller_only) ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
    if (pad) ImGui::TableSetupColumn(tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
    ImGui::TableHeadersRow();
    for (int32_t i = 0; i < m->assist_count; i++) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(m->assist_labels && m->assist_labels[i] ? tr(m->assist_labels[i]) : "");
      shortcut_cells(m, t, i, !controller_only, pad, true, m->shortcut_hotkey_mask);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  pad_column_hint(m, t, pad);
  if (ImGui::Button(tr(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))) {
    launcher_model_reset_assist_bindings(m);
    // The reset changes the codes in the settings; the loop then hands each new key to the binds
    // layer. Controller-only shortcuts have no keys to pass on.
    if (!controller_only)
      for (int32_t i = 0; i < m->assist_count; i++)
        launcher_binds_set_assist_key(m, i, m->settings.assist_key_codes[i]);
  }
  if (m->capturing && m->capture_assist)
    ImGui::TextColored(vec(t->warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
}

void draw_assist_page(LauncherModel* m, const LauncherTheme* t) {
  begin_container("assist_tools_page", ImVec2(0, 0));
  eyebrow_tracked("ASSIST TOOLS / CHEATS");
  bool on = m->assist_enabled != 0;
  if (ImGui::Checkbox(tr("Enable Assist Tools / Cheats"), &on)) m->assist_enabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0, 6));
  const char* text = m->assist_description && m->assist_description[0]
                         ? m->assist_description
                         : "This optional host mode enables game-specific convenience features. The game window "
                           "should disclose when it is active.";
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
  ImGui::TextWrapped("%s", tr(text));
  ImGui::PopStyleColor();
  // An empty range, where the minimum is not below the maximum, hides the slider.
  if (m->fast_forward_kind < 2 && m->fast_forward_min < m->fast_forward_max) {
    ImGui::Dummy(ImVec2(0, 8));
    text_accent2(t, tr("FAST-FORWARD SPEED"));
    ImGui::TextColored(vec(t->text_muted), "%s", tr("Target emulation speed while Fast-forward is held or latched."));
    // A copy clamped for display. With limits 2 and 8 a stored 12 shows as 8, and the setting
    // keeps 12 until the user moves the slider.
    int32_t speed = std::max(m->fast_forward_min, std::min(m->fast_forward_max, m->settings.fast_forward_speed));
    ImGui::SetNextItemWidth(360);
    if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx",
                         ImGuiSliderFlags_AlwaysClamp))
      m->settings.fast_forward_speed = speed;
  }
  if (m->assist_bindings_offered) {
    ImGui::Dummy(ImVec2(0, 8));
    if (m->assist_count > 0 && m->assist_labels) draw_assist_binding_editor(m, t, "assist_binds");
  }
  end_container();
}

// Lays out the page for one player from top to bottom. Host-controlled input replaces the whole
// page, and some profiles end it early, before the binding tables.
void draw_controller_config_view(LauncherModel* m, const LauncherTheme* t) {
  int32_t p = clamp_player(m->controller_player);
  const LauncherSettings& s = m->settings;
  if (lng_host_input_controls()) {
    draw_host_controller_block(m, t);
    return;
  }
  // Source and deadzone.
  begin_container("cfg_src", ImVec2(0, 0));
  char title[64];
  snprintf(title, sizeof title, "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
  text_accent2(t, title);
  // Fills in missing pad names before the list below is drawn, as that list falls back on
  // pad_display_name for a pad that is unplugged.
  if (is(m, "psx") && s.player_source[p] == 2 && s.player_pad_guid[p][0] && !m->pad_display_name[p][0])
    launcher_binds_hydrate_psx_pad_names(m);
  row_label("Input source", t);
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("##csrc", source_preview(m, p))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  draw_pad_profile_rows(m, t, p);
  row_label("Deadzone", t);
  // Copied because the slider needs an int it can write to; a change goes through the model's
  // setter.
  int32_t dz = s.player_deadzone[p];
  int32_t dz_max = deadzone_slider_max(dz);
  ImGui::SetNextItemWidth(240);
  if (ImGui::SliderInt("##dz", &dz, 0, dz_max, "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, p, dz);
  end_container();
  draw_pak_block(m, t, p);
  draw_mouse_block(m, t, p);
  draw_motion_block(m, t, p);
  // Camera controls of an enabled mod (player 1).
  if (p == 0) draw_camera_block(m, t);
  // Ends the page here, so the Zapper and shortcut blocks are left out along with the binding
  // table.
  if (m->profile && m->profile->bindings_hidden) return;
  bool ps2 = is(m, "ps2");
  // The profile can be read without a check of its own, because is() was true for it.
  if (ps2 && !m->profile->bindings_table && s.player_source[p] == 2) return;
  if (ps2)
    ImGui::TextColored(vec(t->text_muted), "%s",
                       tr("Escape opens settings. While rebinding, Escape cancels and Backspace clears the binding."));
  // This block opens no container itself, so it is wrapped here; draw_binds_block opens its own.
  if (psx_tables_apply(m)) {
    begin_container("cfg_binds", ImVec2(0, 0));
    draw_psx_binds_block(m, t, p);
    end_container();
  } else {
    draw_binds_block(m, t, p);
  }
  draw_zapper_block(m, t);
  draw_shortcut_block(m, t);
}

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t) { draw_controller_config_view(m, t); }

// Player card.
int32_t pad_mode_options(const LauncherModel* m, PadModeOpt out[8]) {
  int32_t n = 0;
  if (m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0) {
    for (int32_t i = 0; i < m->profile->pad_mode_count && n < 8; i++)
      out[n++] = {m->profile->pad_modes[i].id, m->profile->pad_modes[i].name};
    return n;
  }
  out[n++] = {1, "Analog"};
  out[n++] = {2, "D-Pad"};
  if (launcher_model_negcon_mode_available(m)) out[n++] = {3, "NeGcon"};
  return n;
}

// Uses the same test for a profile's list as pad_mode_options; beyond that, "psx" alone gets the
// built-in modes.
bool pad_mode_row_shown(const LauncherModel* m) {
  return (m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0) || is(m, "psx");
}

// Draws the player tabs and returns the controller port of the selected one. Tab number and port
// are separate things, and the model maps one to the other.
static int32_t draw_player_strip(LauncherModel* m, const LauncherTheme* t) {
  int32_t tabs = launcher_model_player_tabs(m);
  // With no tabs to draw, the port of the first tab is used.
  if (tabs <= 0) return launcher_model_controller_port(m, 0);
  // The name, label and status arrays below hold eight entries.
  tabs = std::min(tabs, 8);
  char names[8][48];
  const char* labels[8];
  bool status[8];
  for (int32_t i = 0; i < tabs; i++) {
    int32_t port = launcher_model_controller_port(m, i);
    snprintf(names[i], sizeof names[i], "%s %d", tr("Player"), port + 1);
    // Points into names, which therefore has to live until the tab row has been drawn.
    labels[i] = names[i];
    // A port with a fixed controller counts as in use even if no source is chosen for it.
    status[i] = launcher_model_fixed_controller(m, port) || m->settings.player_source[clamp_player(port)] != 0;
  }
  int32_t sel = launcher_model_player_tab(m);
  // The row steps the selection itself; a step on a frame without an arrow key would walk the tabs.
  int32_t step = 0;
  ImGuiIO& io = ImGui::GetIO();
  // Arrow keys move the tabs only when nothing else could want them: no text entry, active widget,
  // open popup or modifier key. Left and right pressed together cancel out to 0.
  if (!io.WantTextInput && !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) &&
      !io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow), false)) step--;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow), false)) step++;
  }
  int32_t got = zui_tab_rows("player_tabs", tabs, sel, labels, status, ImGui::GetContentRegionAvail().x,
                             dash_tabs_look(t), 4, step, nullptr);
  if (got != launcher_model_player_tab(m)) launcher_model_set_player_tab(m, got);
  // Asks the model again instead of using got, so the port agrees with the tab the model now
  // holds.
  return launcher_model_controller_port(m, launcher_model_player_tab(m));
}

static void draw_player_body(LauncherModel* m, const LauncherTheme* t, int32_t port) {
  int32_t p = clamp_player(port);
  const LauncherSettings& s = m->settings;
  char title[48];
  snprintf(title, sizeof title, "%s %d", tr("PLAYER"), p + 1);
  ImGui::PushID(p);
  text_accent2(t, title);
  int32_t src = s.player_source[p];
  // The keyboard and other non-pad sources count as connected once chosen. A gamepad has to be
  // among the pads present now.
  bool connected = src != 0 && (src != 2 || pad_connected(s.player_pad_id[p], s.player_pad_guid[p]));
  draw_dot(connected, lng_col(t->good), lng_col(t->text_muted));
  ImGui::TextColored(vec(connected ? t->good : t->text_muted), "%s",
                     tr(src == 0    ? "not assigned"
                        : connected ? "connected"
                                    : "disconnected"));
  row_label("Input", t);
  ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x));
  if (ImGui::BeginCombo("##src", source_preview(m, p))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  if (launcher_model_mouse_pair_available(m)) {
    static const char* const kPorts[2] = {"Mouse in port 1", "Mouse in port 2"};
    // A value other than 2 is shown as port 1.
    int32_t port_now = launcher_model_mouse_pair_port(m);
    ImGui::SetNextItemWidth(std::min(260.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::BeginCombo("##mouse_port", port_now == 2 ? tr(kPorts[1]) : tr(kPorts[0]))) {
      for (int32_t i = 0; i < 2; i++)
        if (ImGui::Selectable(tr(kPorts[i]), port_now == i + 1)) launcher_model_set_mouse_pair_port(m, i + 1);
      ImGui::EndCombo();
    }
  }
  if (pad_mode_row_shown(m)) {
    PadModeOpt modes[8];
    int32_t n = pad_mode_options(m, modes);
    // Stays empty when the stored mode is not among the options on offer, so the combo then shows
    // no name.
    const char* current = "";
    for (int32_t i = 0; i < n; i++)
      if (modes[i].id == s.player_pad_mode[p]) current = modes[i].label;
    row_label("Type", t);
    ImGui::SetNextItemWidth(std::min(200.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::BeginCombo("##padtype", tr(current))) {
      for (int32_t i = 0; i < n; i++) {
        if (ImGui::Selectable(tr(modes[i].label), modes[i].id == s.player_pad_mode[p]))
          launcher_model_set_pad_mode(m, p, modes[i].id);
        if (modes[i].id == 3 && ImGui::IsItemHovered())
          ImGui::SetTooltip("%s", tr("Namco neGcon for racing games. Twist: left stick. I / II: right / left trigger "
                                     "(or Cross / Square). A: Circle. B: Triangle. R: R1. L: L1."));
      }
      ImGui::EndCombo();
    }
  }
  if (np_in_match(m)) {
    // The seat the lobby gave this machine, as the match will use it.
    char name[64];
    text_accent2(t, tr("NETPLAY"));
    ImGui::Text(tr("%s %d / %s"), tr("Seat"), np_local_seat(m) + 1, np_display_name(m, name, sizeof name));
  }
  // Opens the controller view for this player through the model, which stores both the view and
  // the player.
  if (ImGui::Button(tr("Configure"))) launcher_model_open_config(m, p);
  ImGui::PopID();
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* t) {
  int32_t port = draw_player_strip(m, t);
  // A fixed controller has nothing to configure, so its picture replaces the player card, and the
  // pak card is not drawn on this path.
  if (const LauncherFixedController* fixed = launcher_model_fixed_controller(m, port)) {
    float gap = t->space_md, w = ImGui::GetContentRegionAvail().x;
    // Half width is used on an untabbed dashboard when the port takes a pak and there is room for
    // 600 plus the gap.
    bool beside_pak = !launcher_model_dashboard_tabbed(m) && port < launcher_model_pak_ports(m) && w >= 600 + gap;
    ImGui::Dummy(ImVec2(0, gap));
    draw_fixed_controller(fixed, t, beside_pak ? (w - gap) / 2 : w);
    return;
  }
  if (launcher_model_dashboard_tabbed(m)) {
    begin_container("pc_tab", ImVec2(0, 0));
    draw_player_body(m, t, port);
    end_container();
    return;
  }
  // Beside a pak port the panel takes half the width (when there is room) and its pak card the other half.
  float gap = t->space_md, w = ImGui::GetContentRegionAvail().x;
  bool pak_port = port < launcher_model_pak_ports(m);
  // With a gap of 12 the row has to be at least 612 wide. At 800 each half is (800 - 12) / 2 =
  // 394.
  bool wide = pak_port && w >= 600 + gap;
  begin_container("pc", ImVec2(wide ? (w - gap) / 2 : 0, 0));
  draw_player_body(m, t, port);
  end_container();
  // The card is drawn for pak kind 1. It goes on the same line when the row is wide, and otherwise
  // below with a width of 0.
  if (pak_port && launcher_model_n64_pak_kind(m, port) == 1) {
    if (wide) ImGui::SameLine(0, gap);
    draw_tpak_card(m, t, port, wide ? (w - gap) / 2 : 0);
  }
}

// Hotkeys.
void hotkey_duplicates(const char (*labels)[32], const bool* visible, int32_t count, int32_t* first_other) {
  for (int32_t i = 0; i < count; i++) {
    first_other[i] = -1;
    if (!visible[i] || !labels[i][0] || strcmp(labels[i], "(unbound)") == 0) continue;
    for (int32_t j = 0; j < count; j++)
      if (j != i && visible[j] && strcmp(labels[i], labels[j]) == 0) {
        first_other[i] = j;
        break;
      }
  }
}

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) {
  // Without a profile the first eleven hotkeys show; the solar hotkeys join them where the game offers
  // the solar sensor.
  uint32_t mask = (m->profile ? m->profile->hotkey_mask : 0x7FFu) & 0x1FFFFFu;
  // Adds hotkeys 11, 12 and 13. A profile whose mask is 0 keeps the panel hidden even with the
  // sensor offered.
  if (mask && m->solar_offered) mask |= 0x7u << 11;
  if (!mask) return;
  bool visible[21];
  for (int32_t i = 0; i < 21; i++) visible[i] = (mask >> i & 1u) != 0;
  int32_t dup[21];
  hotkey_duplicates(m->hotkey_key_labels, visible, 21, dup);
  begin_container("hotkeys", ImVec2(0, 0));
  eyebrow_tracked("HOTKEYS");
  float name_w = 0;
  for (int32_t i = 0; i < 21; i++)
    if (visible[i]) name_w = std::max(name_w, ImGui::CalcTextSize(tr(launcher_hotkey_name(i))).x);
  // One column per 280 units of width, from 1 to 3: 700 units give 2.
  int32_t cols = std::max(1, std::min(3, (int32_t)(ImGui::GetContentRegionAvail().x / 280)));
  if (ImGui::BeginTable("hk", cols)) {
    for (int32_t i = 0; i < 21; i++) {
      if (!visible[i]) continue;
      ImGui::TableNextColumn();
      ImGui::PushID(i);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(vec(t->text_muted), "%s", tr(launcher_hotkey_name(i)));
      ImGui::SameLine(name_w + 16);
      bool cap = m->hotkey_capturing && m->hotkey_capture_index == i;
      const char* label = m->hotkey_key_labels[i][0] ? m->hotkey_key_labels[i] : tr("(unbound)");
      // Listening takes precedence over the duplicate colour, so one colour at most is pushed. The
      // pop below tests the same two conditions.
      if (cap)
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
      else if (dup[i] >= 0)
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
      if (ImGui::Button(cap ? tr("[ press... ]") : label, ImVec2(130, 0))) launcher_model_begin_hk_capture(m, i);
      if (cap || dup[i] >= 0) ImGui::PopStyleColor();
      // Names just the first of the other hotkeys on this key; further ones show up in their own
      // rows.
      if (dup[i] >= 0 && ImGui::IsItemHovered())
        ImGui::SetTooltip(tr("Also assigned to %s"), tr(launcher_hotkey_name(dup[i])));
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  end_container();
}

void draw_input_controls(LauncherModel* m, const LauncherTheme*) {
  eyebrow_tracked("INPUT");
  struct Row {
    bool available;
    bool on;
    const char* label;
    const char* tip;
    void (*toggle)(LauncherModel*);
  };
  // The table is rebuilt each frame from the model, so on holds the state as it was before this
  // frame's clicks.
  const Row rows[] = {
      {launcher_model_multitap_available(m), launcher_model_multitap_enabled(m), "Multitap",
       "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
       "Netplay lobbies with 3 or more players always use multitap.",
       launcher_model_toggle_multitap},
      {launcher_model_multitap_analog_available(m), launcher_model_multitap_analog_enabled(m), "Multitap analog (hack)",
       "Allow DualShock sticks on multitap tap seats (not faithful — many titles expect digital taps). Saved to "
       "game.toml / settings. Netplay hosts can enforce this for the lobby.",
       launcher_model_toggle_multitap_analog},
      {launcher_model_virtual_stylus_available(m), launcher_model_virtual_stylus_enabled(m), "Virtual Stylus", nullptr,
       launcher_model_toggle_virtual_stylus},
  };
  for (const Row& r : rows) {
    if (!r.available) continue;
    bool v = r.on;
    ImGui::Checkbox(tr(r.label), &v);
    if (r.tip && ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(320);
      ImGui::TextUnformatted(tr(r.tip));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
    // The checkbox flips the local copy, and a difference from on means a click. The toggle then
    // changes the model, and the row shows the result on the next frame.
    if (v != r.on) r.toggle(m);
  }
}

void panel_input_draw(LauncherModel* m, const LauncherTheme* t) {
  begin_container("input", ImVec2(0, 0));
  draw_input_controls(m, t);
  end_container();
}
