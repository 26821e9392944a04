// The "video" settings panel: window scale, fullscreen, filters, vsync, rewind, the shader row and
// the renderer rows of other consoles, each shown only when the game offers it.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

namespace {

// Draws the video panel from small row helpers, each tied to one setting of the model. A game that
// offers any of the flags in video_optional_rows gets the extended set of rows, others the basic
// set, and several rows are shared by both. The widgets work on copies or report a click, and the
// row then calls the model's setter, toggle or cycle function; the render pipeline switches are
// the exception and are written directly. Rows for features the game does not offer are left out,
// while those ruled out by another setting are mostly greyed.
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct Choice {
  int32_t value;
  const char* label;
};
// The values are what the setting stores, not positions: 2 is Off. VRR stands last so that a count
// of 3 leaves it out of the list.
const Choice kVsyncChoices[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};
const Choice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
const Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};

// An unknown value gives an empty text, so a combo shows a blank preview and no caller has to
// handle null.
template <size_t N>
const char* choice_label(const Choice (&table)[N], int32_t v) {
  for (const Choice& c : table)
    if (c.value == v) return c.label;
  return "";
}

// Measures the translated labels, as these are what is drawn. The count can leave out entries at
// the end of the table and is held within its size.
template <size_t N>
float choices_width(const Choice (&table)[N], size_t count) {
  float w = 0;
  for (size_t i = 0; i < count && i < N; i++) w = std::max(w, ImGui::CalcTextSize(tr(table[i].label)).x);
  return w;
}

// A combo over a choice table; returns the chosen value (the current one when nothing was picked).
template <size_t N>
int32_t choice_combo(const char* id, const Choice (&table)[N], size_t count, int32_t current, float width) {
  int32_t out = current;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(id, tr(choice_label(table, current)))) {
    // Lists the first count entries, while the preview above searches the whole table: a stored
    // VRR still shows its name when it is not on the list.
    for (size_t i = 0; i < count && i < N; i++)
      if (ImGui::Selectable(tr(table[i].label), table[i].value == current)) out = table[i].value;
    ImGui::EndCombo();
  }
  return out;
}

// Speaks of the item drawn last, so it must directly follow its widget. It also answers over
// disabled items, where an explanation is needed most.
void tip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tr(text));
}

// Returns true on the frame of a click. The checkbox flips a copy, so nothing changes unless the
// caller acts on the result, and the tick follows the model's value on the next frame.
bool check_row(const char* label, const char* id, bool on, const LauncherTheme* t) {
  row_label_right(label, t, ImGui::GetFrameHeight());
  bool v = on;
  return ImGui::Checkbox(id, &v);
}

bool cycle_row(LauncherModel* m, const LauncherTheme* t, const char* label, LauncherCycleOp cycle,
               LauncherLabelOp label_of, const char* tooltip = nullptr) {
  float w = settings_cycle_w(m, label, t, cycle, label_of);
  row_label_right(label, t, w);
  char id[160];
  // Two rows may show the same value, such as "Off"; the setting's name after "##" keeps their IDs
  // apart without being displayed.
  snprintf(id, sizeof id, "%s##%s", tr(label_of(m)), label);
  bool pressed = ImGui::Button(id, ImVec2(w, 30));
  if (tooltip) tip(tooltip);
  // Runs after the button and its tooltip, so this frame still shows the old value and the next
  // one the new.
  if (pressed) cycle(m);
  return pressed;
}

const char* kScaleTip = "Window scale applies to windowed mode only.";
const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts "
    "one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\nwhere a peer's "
    "input cannot be predicted.";
const char* kVsyncCheckTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may tear.\n\nThe "
    "runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";
const char* kVsyncModeTip =
    "VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel — no "
    "tearing.\nOff: swap immediately — lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, "
    "immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the console's own rate "
    "either way, so Off does not run the game fast.";

void row_window_scale(LauncherModel* m, const LauncherTheme* t) {
  float w = settings_fit_w("Window scale", t, choices_width(kScaleChoices, 6), true);
  row_label_right("Window scale", t, w);
  int32_t scale = m->settings.window_scale;
  // The scale has no effect in fullscreen, so the combo is greyed there. The row stays visible,
  // and its tooltip gives the reason.
  ImGui::BeginDisabled(m->settings.fullscreen != 0);
  ImGui::SetNextItemWidth(w);
  int32_t chosen = scale;
  if (ImGui::BeginCombo("##window_scale", tr(video_scale_label(scale)))) {
    for (const Choice& c : kScaleChoices)
      if (ImGui::Selectable(tr(c.label), c.value == scale)) chosen = c.value;
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  tip(kScaleTip);
  // Called every frame, picked or not, so a stored 0 is passed back as 1. That agrees with
  // video_scale_label, which shows "1x" for anything below 2.
  launcher_model_set_scale(m, std::max(1, chosen));
}

void row_fullscreen(LauncherModel* m, const LauncherTheme* t) {
  float w = settings_fit_w("Fullscreen", t, choices_width(kFullscreenChoices, 3), true);
  row_label_right("Fullscreen", t, w);
  int32_t cur = m->settings.fullscreen;
  ImGui::SetNextItemWidth(w);
  // The preview comes from the model's own label, while the entries below come from the table.
  if (ImGui::BeginCombo("##fullscreen", tr(launcher_model_fullscreen_label(m)))) {
    for (const Choice& c : kFullscreenChoices)
      if (ImGui::Selectable(tr(c.label), c.value == cur)) launcher_model_set_fullscreen(m, c.value);
    ImGui::EndCombo();
  }
}

void row_render_pipeline(LauncherModel* m, const LauncherTheme* t) {
  if (!launcher_model_render_pipeline_offered(m)) return;
  // Three switches in a fixed order: render thread, present thread, smooth motion. They are
  // flipped in the settings directly, and as ! yields 0 or 1, any non-zero value becomes 0.
  int32_t* sw = m->settings.render_pipeline;
  if (check_row("Render thread", "##render_thread", sw[0] != 0, t)) sw[0] = !sw[0];
  tip("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
      "glitches. Applies at next launch.");
  // Covers the two switches that need the render thread. It is asked after the first checkbox was
  // handled, so it works with the value just set.
  ImGui::BeginDisabled(!launcher_model_render_pipeline_children_enabled(m));
  if (check_row("Present thread", "##present_thread", sw[1] != 0, t)) sw[1] = !sw[1];
  tip("Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
      "thread. Applies at next launch.");
  if (check_row("Smooth motion", "##frame_generation", sw[2] != 0, t)) sw[2] = !sw[2];
  tip("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame "
      "of delay. Needs Render thread. Applies at next launch.");
  ImGui::EndDisabled();
}

void row_aspect(LauncherModel* m, const LauncherTheme* t) {
  if (!m->aspect_count && !m->aspect_modes && !m->custom_aspect_offered) return;
  // A game can supply its own label in the first note and a tooltip in the second. A null or empty
  // label falls back to "Aspect ratio", and an absent tooltip leaves the row without one.
  const char* label = m->aspect_notes[0] && *m->aspect_notes[0] ? m->aspect_notes[0] : "Aspect ratio";
  const char* tooltip = m->aspect_notes[1] && *m->aspect_notes[1] ? m->aspect_notes[1] : nullptr;
  cycle_row(m, t, label, launcher_model_cycle_aspect, launcher_model_aspect_label, tooltip);
}

void row_filters(LauncherModel* m, const LauncherTheme* t) {
  // A game with the sharp filter has more than on and off to choose from, so it gets a cycling
  // button in place of the checkbox; the two are not shown together.
  if (m->sharp_filter_offered) {
    cycle_row(m, t, "Scaling filter", launcher_model_cycle_scaling_filter, launcher_model_scaling_filter_label);
  } else if (check_row("Linear filtering", "##filter", m->settings.linear_filtering != 0, t)) {
    launcher_model_toggle_filter(m);
  }
}

void row_run_ahead(LauncherModel* m, const LauncherTheme* t) {
  if (!m->run_ahead_offered) return;
  float w = settings_fit_w("Run-ahead", t, choices_width(kRunAheadChoices, 5), true);
  row_label_right("Run-ahead", t, w);
  int32_t v = choice_combo("##run_ahead", kRunAheadChoices, 5, m->settings.run_ahead, w);
  tip(kRunAheadTip);
  // Passes the value on every frame; without a pick this is the stored one again.
  launcher_model_set_run_ahead(m, v);
}

// Returns true when it has drawn the row, which tells the caller to leave out its own VSync
// control. The stored setting is not touched, so the player's choice is there again once the mod
// is off.
bool vsync_overridden_row(LauncherModel* m, const LauncherTheme* t) {
  const char* by = launcher_model_vsync_forced_off_by(m);
  if (!by) return false;
  float w = settings_fit_w("VSync", t, choices_width(kVsyncChoices, 3), true);
  row_label_right("VSync", t, w);
  ImGui::BeginDisabled();
  ImGui::SetNextItemWidth(w);
  // A disabled combo does not open, but ImGui demands EndCombo whenever BeginCombo returns true,
  // hence the pair. The preview is "Off" whatever is stored.
  if (ImGui::BeginCombo("##vsync_overridden", tr("Off"))) ImGui::EndCombo();
  ImGui::EndDisabled();
  ImGui::TextWrapped("%s", tr("Off while this mod is on:"));
  ImGui::TextColored(vec(t->text_muted), "%s", by);
  return true;
}

void row_vsync_mode(LauncherModel* m, const LauncherTheme* t) {
  // The order matters: vsync_overridden_row draws as it tests, so it must not run for a game that
  // does not offer VSync.
  if (!m->vsync_offered || vsync_overridden_row(m, t)) return;
  size_t n = m->vsync_vrr_offered ? 4 : 3;
  float w = settings_fit_w("VSync", t, choices_width(kVsyncChoices, n), true);
  row_label_right("VSync", t, w);
  int32_t cur = m->settings.vsync;
  int32_t v = choice_combo("##vsync_mode", kVsyncChoices, n, cur, w);
  tip(kVsyncModeTip);
  // Calls the setter only for a real change, unlike the run-ahead row.
  if (v != cur) launcher_model_set_vsync(m, v);
}

void row_rewind(LauncherModel* m, const LauncherTheme* t) {
  if (!m->rewind_offered) return;
  if (check_row("Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0, t))
    launcher_model_toggle_rewind_enabled(m);
  tip("Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the stored "
      "history.");
  // Depth and interval mean nothing without rewind, so they are greyed but keep their place.
  ImGui::BeginDisabled(!m->settings.rewind_enabled);
  cycle_row(m, t, "Rewind buffer", launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label,
            "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more "
            "memory.\nTakes effect on the next launch.");
  cycle_row(m, t, "Rewind interval", launcher_model_cycle_rewind_interval, launcher_model_rewind_interval_label,
            "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer control when "
            "choosing a moment.\nTakes effect on the next launch.");
  ImGui::EndDisabled();
}

void row_shader(LauncherModel* m, const LauncherTheme* t) {
  if (!m->shader_offered) return;
  // What is left after the label, the gap and the three 64 pixel buttons of draw_shader_row: 600
  // available, a label of 50, a gap of 12 and spacing of 8 leave 322. A change to those buttons
  // has to be made here too. Below 120 the combo stops shrinking.
  float w = std::max(120.0f, ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(tr("Shader")).x - t->space_md -
                                 3 * (64 + ImGui::GetStyle().ItemSpacing.x));
  draw_shader_row(m, t, w);
}

void row_hdpack_basic(LauncherModel* m, const LauncherTheme* t) {
  if (!m->hdpack_offered) return;
  bool on = m->settings.hdpack_enabled != 0;
  if (ImGui::Checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, 14);
  // Leaves 78 pixels for the Browse button at the right edge, and gives the folder at least 50.
  float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - t->space_sm);
  char shown[600];
  elide_left(m->settings.hdpack_dir[0] ? m->settings.hdpack_dir : tr("(not set)"), room, shown, sizeof shown);
  ImGui::TextColored(vec(t->text_muted), "%s", shown);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78);
  if (ImGui::Button(tr("Browse"), ImVec2(78, 30)))
    ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* folder) {
      if (folder) launcher_model_set_hdpack_dir(m, folder);
    });
}

}  // namespace

// One true flag switches the panel to draw_extended and to a height that follows its content.
// Features that draw_basic can show as well, such as the shader, VSync or run-ahead, are not
// listed, so a game with just those keeps the basic set. A row added to draw_extended alone needs
// its flag here, or it may not appear.
bool video_optional_rows(const LauncherModel* m) {
  return m->window_size_offered || m->renderer_offered || m->automatic_quality_offered || m->texture_filter_offered ||
         m->screen_kind_offered || m->scanlines_offered || m->fmv_filter_offered || m->interp_fps_offered ||
         m->skip_fmv_offered || m->rewind_offered || launcher_model_internal_resolution_offered(m);
}

namespace {

void draw_basic(LauncherModel* m, const LauncherTheme* t) {
  row_window_scale(m, t);
  row_render_pipeline(m, t);
  row_fullscreen(m, t);
  if (m->display_layout_count > 0)
    cycle_row(m, t, "Screen layout", launcher_model_cycle_display_layout, launcher_model_display_layout_label);
  row_aspect(m, t);
  // The flag comes first in the condition: check_row draws the row as it is evaluated, so a game
  // without the feature shows nothing.
  if (m->integer_scale_offered && check_row("Integer scaling", "##intscale", m->settings.integer_scale != 0, t))
    launcher_model_toggle_integer_scale(m);
  row_filters(m, t);
  if (m->affine_filter_offered &&
      check_row("Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0, t))
    launcher_model_toggle_affine_filter(m);
  if (m->frame_blend_offered) {
    if (check_row("Frame blending", "##frame_blend", m->settings.frame_blend != 0, t))
      launcher_model_toggle_frame_blend(m);
    tip(kFrameBlendTip);
  }
  row_run_ahead(m, t);
  // Here VSync is a plain checkbox. Everything except 2 counts as on, so a stored 3, Adaptive,
  // appears ticked. The mod's row replaces the checkbox when it applies.
  if (m->vsync_offered && !vsync_overridden_row(m, t)) {
    if (check_row("VSync", "##vsync", m->settings.vsync != 2, t)) launcher_model_toggle_vsync(m);
    tip(kVsyncCheckTip);
  }
  row_shader(m, t);
  row_hdpack_basic(m, t);
}

void draw_extended(LauncherModel* m, const LauncherTheme* t) {
  // A game with its own window sizes gets those in place of the scale; the two rows exclude each
  // other.
  if (m->window_size_offered)
    cycle_row(m, t, "Window size", launcher_model_cycle_window_size, launcher_model_window_size_label);
  else
    row_window_scale(m, t);
  if (m->integer_scale_offered && check_row("Integer scaling", "##intscale", m->settings.integer_scale != 0, t))
    launcher_model_toggle_integer_scale(m);
  if (launcher_model_renderer_offered(m)) {
    float w = 0;
    int32_t n = launcher_model_renderer_count(m);
    for (int32_t i = 0; i < n; i++) w = std::max(w, ImGui::CalcTextSize(launcher_model_renderer_label_at(m, i)).x);
    w = settings_fit_w("Renderer", t, w, true);
    row_label_right("Renderer", t, w);
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##renderer", launcher_model_renderer_label(m))) {
      for (int32_t i = 0; i < n; i++) {
        const char* l = launcher_model_renderer_label_at(m, i);
        // Skips entries without a name but keeps counting, so i remains the renderer's own index,
        // which is what gets compared and stored.
        if (!l || !l[0]) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(l, m->settings.renderer == i)) launcher_model_set_renderer(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    // Repeats the name in full, as the combo may be too narrow for it.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_model_renderer_label(m));
    const char* note = launcher_model_renderer_note(m);
    if (note && note[0]) ImGui::TextColored(vec(t->text_muted), "%s", note);
  }
  row_render_pipeline(m, t);
  if (m->automatic_quality_offered) {
    if (check_row("Automatic quality", "##auto_quality", m->settings.automatic_quality != 0, t))
      launcher_model_toggle_automatic_quality(m);
    ImGui::TextWrapped("%s", tr("When enabled, resolution and SSAA are targets. The game may lower them to keep up. "
                                "Gameplay Graphics settings show the current quality."));
  }
  // The internal resolution takes the place of supersampling: the latter appears only when no
  // resolution is offered and renderer_offered is set, so the player is not given both.
  if (launcher_model_internal_resolution_offered(m)) {
    int32_t n = launcher_model_internal_resolution_count(m);
    float w = 0;
    for (int32_t i = 0; i < n; i++)
      w = std::max(w, ImGui::CalcTextSize(launcher_model_internal_resolution_label_at(m, i)).x);
    w = settings_fit_w("Internal resolution", t, w, true);
    row_label_right("Internal resolution", t, w);
    ImGui::SetNextItemWidth(w);
    int32_t cur = launcher_model_internal_resolution_index(m);
    if (ImGui::BeginCombo("##internal_resolution", launcher_model_internal_resolution_label(m))) {
      for (int32_t i = 0; i < n; i++) {
        // Labels could repeat, so the ID is the index, and the same index goes to the setter.
        ImGui::PushID(i);
        if (ImGui::Selectable(launcher_model_internal_resolution_label_at(m, i), i == cur))
          launcher_model_set_internal_resolution(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    tip("Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch display "
        "uses your monitor's full resolution.\nApplies when the game starts.\nAuto renders at your monitor's "
        "resolution and steps down\nwhen the game would miss frames, then back up.\nNetplay: your view only; other "
        "players are unaffected.");
    const char* note = launcher_model_internal_resolution_note(m);
    if (note && note[0]) ImGui::TextColored(vec(t->text_muted), "%s", note);
  } else if (m->renderer_offered) {
    cycle_row(m, t, "Supersampling", launcher_model_cycle_supersampling, launcher_model_supersampling_label,
              "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality "
              "via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  }
  row_fullscreen(m, t);
  if (m->display_layout_count > 0)
    cycle_row(m, t, "Screen layout", launcher_model_cycle_display_layout, launcher_model_display_layout_label);
  row_aspect(m, t);
  // Exactly one filter row is drawn: the sharp filter's choice comes first, then texture
  // filtering, and the plain linear checkbox is left for games with neither.
  if (m->sharp_filter_offered)
    cycle_row(m, t, "Scaling filter", launcher_model_cycle_scaling_filter, launcher_model_scaling_filter_label);
  else if (m->texture_filter_offered)
    cycle_row(
        m, t, "Texture filtering", [](LauncherModel* mm) { launcher_model_toggle_texture_filter(mm); },
        launcher_model_texture_filter_label);
  else if (check_row("Linear filtering", "##filter", m->settings.linear_filtering != 0, t))
    launcher_model_toggle_filter(m);
  if (m->frame_blend_offered) {
    if (check_row("Frame blending", "##frame_blend", m->settings.frame_blend != 0, t))
      launcher_model_toggle_frame_blend(m);
    tip(kFrameBlendTip);
  }
  if (m->renderer_offered) cycle_row(m, t, "Antialiasing", launcher_model_cycle_aa, launcher_model_aa_label);
  if (m->fmv_filter_offered) {
    // With antialiasing at 0 the choice has no effect, so a greyed "Nearest" stands in for it. The
    // stored FMV filter is left alone and shows again when antialiasing is turned on.
    if (m->renderer_offered && m->settings.antialiasing == 0) {
      float w = settings_fit_w("FMV filtering", t, ImGui::CalcTextSize(tr("Nearest")).x, false);
      row_label_right("FMV filtering", t, w);
      ImGui::BeginDisabled();
      ImGui::Button(tr("Nearest"), ImVec2(w, 30));
      ImGui::EndDisabled();
      tip("Antialiasing is off, so video is presented with hard pixels.");
    } else {
      cycle_row(m, t, "FMV filtering", launcher_model_cycle_fmv_filter, launcher_model_fmv_filter_label);
    }
  }
  if (m->affine_filter_offered &&
      check_row("Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0, t))
    launcher_model_toggle_affine_filter(m);
  row_shader(m, t);
  if (m->screen_kind_offered)
    cycle_row(m, t, "Screen model", launcher_model_cycle_screen_kind, launcher_model_screen_kind_label);
  if (m->scanlines_offered) {
    if (check_row("Scanlines", "##scanlines", m->settings.scanlines != 0, t)) launcher_model_toggle_scanlines(m);
    tip("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
        "cleanest when the\nwindow is at least twice the console's line count tall.");
    // The strength has a meaning only with scanlines on, so its row appears and goes with the
    // switch.
    if (m->settings.scanlines) {
      row_label_right("Scanline strength", t, 150);
      int32_t v = launcher_model_scanline_strength_pct(m);
      ImGui::SetNextItemWidth(150);
      // The range starts at 1 percent, as turning the effect off is the checkbox's task. The
      // slider moves a copy, and the setter runs only when it changed.
      if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, v);
    }
  }
  if (m->interp_fps_offered) {
    if (check_row("Frame interpolation", "##fi", m->settings.frame_interp != 0, t))
      launcher_model_toggle_frame_interp(m);
    // The target rate is for interpolated frames, so the row is hidden while interpolation is off.
    if (m->settings.frame_interp)
      cycle_row(m, t, "Presentation target", launcher_model_cycle_interp_fps, launcher_model_interp_fps_label);
  }
  // Offers the full list of modes where draw_basic has a checkbox; both work on the same stored
  // value, and both give way to a mod that forces VSync off.
  row_vsync_mode(m, t);
  if (m->skip_fmv_offered && check_row("Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0, t))
    launcher_model_toggle_skip_fmv(m);
  row_rewind(m, t);
  row_run_ahead(m, t);
  if (m->hdpack_offered) {
    const char* dir = m->settings.hdpack_dir;
    const char* last = strrchr(dir, '/');
    // Shows just the folder's own name: "packs/forest" gives "forest". With a trailing slash
    // nothing follows the last one, so "packs/forest/" is shown whole.
    const char* shown_name = dir[0] ? (last && last[1] ? last + 1 : dir) : tr("(none selected)");
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine();
    char shown[600];
    elide_left(shown_name, std::max(50.0f, ImGui::GetContentRegionAvail().x), shown, sizeof shown);
    ImGui::TextColored(vec(t->text_muted), "%s", shown);
    // The shortened name can hide where the pack lies, so the tooltip gives the full path; with no
    // folder chosen there is none to give.
    if (dir[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dir);
  }
}

}  // namespace

float settings_cycle_w(LauncherModel* m, const char* label, const LauncherTheme* t, LauncherCycleOp cycle,
                       LauncherLabelOp label_of) {
  float w = 0;
  // Passes the row's cycle and label functions on, with w as the place where the measuring
  // callback puts its result. The width thus comes from the labels the setting can take, and the
  // button does not change size as it is pressed.
  launcher_model_each_cycle_label(m, cycle, label_of, settings_measure_label, &w);
  return settings_fit_w(label, t, w, false);
}

// Anything below 2, including 0 and negative values, reads "1x"; a value above the table, such as
// 8, gives an empty text.
const char* video_scale_label(int32_t scale) { return scale < 2 ? "1x" : choice_label(kScaleChoices, scale); }

void draw_display_controls(LauncherModel* m, const LauncherTheme* t) {
  eyebrow_tracked("DISPLAY");
  // Tested before the optional rows, so flags set for this profile add nothing to its panel.
  if (m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0)
    row_fullscreen(m, t);  // the PS2 host keeps its other display settings itself
  else if (video_optional_rows(m))
    draw_extended(m, t);
  else
    draw_basic(m, t);
}

// Basic rows beside the audio panel fill the frame's fixed-height column; otherwise the panel takes its rows' height.
void panel_video_draw(LauncherModel* m, const LauncherTheme* t) {
  // Uses the same test as draw_display_controls, so the frame and the set of rows agree. The fixed
  // column hides its scrollbar and ignores the wheel, so it suits only the short basic set; with
  // one column even that takes its natural height.
  if (video_optional_rows(m) || !g_settings_two_col)
    begin_container("disp", ImVec2(0, 0));
  else
    begin_container("disp", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  draw_display_controls(m, t);
  end_container();
}
