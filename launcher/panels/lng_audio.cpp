// The "audio" settings panel: volume, sample rate, MSU-1 music, language, and a mod's audio buffer.
#include <SDL.h>
#include <imgui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_mod_text_paths.h"
#include "launcher/shell/launcher_services.h"

namespace {
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The percentage sits in a cell of fixed width, so the plus button doesn't move when the number
// gains or loses a digit.
void draw_volume(LauncherModel* m, const LauncherTheme* t) {
  row_label_right("Volume", t, 150);
  if (ImGui::Button("-", ImVec2(32, 30))) launcher_model_volume_delta(m, -5);
  ImGui::SameLine(0, 6);
  char text[16];
  snprintf(text, sizeof text, "%d%%", m->settings.volume);
  float tw = ImGui::CalcTextSize(text).x;
  ImVec2 p = ImGui::GetCursorPos();
  // Centres the text in the 74 pixel cell: a text 30 pixels wide starts 22 pixels in, and one
  // wider than the cell starts at its left edge.
  ImGui::SetCursorPosX(p.x + std::max(0.0f, (74 - tw) / 2));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(p.x + 74 + 6);
  if (ImGui::Button("+", ImVec2(32, 30))) launcher_model_volume_delta(m, 5);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Adjust the game's output volume."));
}

// The output devices: the system's list, read once SDL's audio is up (or what a test set).
std::vector<std::string> g_audio_devices;
// Tells a list that was read and came out empty from one not read yet, so a machine without
// devices isn't queried again on each frame.
bool g_audio_devices_set = false;

const std::vector<std::string>& audio_devices() {
  // Until SDL's audio is up nothing is remembered, so a later call tries again. Once read, the
  // list stays as it is until lng_set_audio_devices replaces it.
  if (!g_audio_devices_set && SDL_WasInit(SDL_INIT_AUDIO)) {
    g_audio_devices_set = true;
    int n = SDL_GetNumAudioDevices(0);
    // Devices without a name are skipped, so a position in this list can differ from SDL's device
    // index. The rows below therefore pass on names, not positions.
    for (int i = 0; i < n; i++)
      if (const char* name = SDL_GetAudioDeviceName(i, 0))
        if (name[0]) g_audio_devices.push_back(name);
  }
  return g_audio_devices;
}

void draw_output_device(LauncherModel* m, const LauncherTheme* t) {
  const std::vector<std::string>& devices = audio_devices();
  if (devices.empty()) return;
  row_label("Output device", t);
  ImGui::SetNextItemWidth(-1);
  if (!ImGui::BeginCombo("##audiodev", launcher_model_audio_device_label(m))) return;
  // An empty stored name marks this row as selected, and choosing it hands the model null instead
  // of a name.
  if (ImGui::Selectable(tr("(system default)"), m->settings.audio_device[0] == 0))
    launcher_model_set_audio_device(m, nullptr);
  for (size_t i = 0; i < devices.size(); i++) {
    // The position serves as the ID, so two devices with the same name remain separate rows for
    // ImGui.
    ImGui::PushID((int)i);
    if (ImGui::Selectable(devices[i].c_str(), devices[i] == m->settings.audio_device))
      launcher_model_set_audio_device(m, devices[i].c_str());
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void draw_spu_hq(LauncherModel* m) {
  if (!m->spu_hq_offered) return;
  // The checkbox changes only this local copy. The setting itself changes through the model's
  // toggle, and the next frame reads it afresh.
  bool on = m->settings.spu_hq != 0;
  std::string label = std::string(tr("High-quality SPU")) + "##spuhq";
  if (ImGui::Checkbox(label.c_str(), &on)) launcher_model_toggle_spu_hq(m);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", tr("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses "
                               "the full original mix; other unsupported mixes fall back after verification. No "
                               "extra delay is added."));
}

void draw_msu1(LauncherModel* m, const LauncherTheme* t) {
  if (!m->msu1_offered) return;
  bool on = m->settings.msu1_enabled != 0;
  if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
  if (m->msu1_tooltip && m->msu1_tooltip[0]) {
    ImGui::SameLine(0, 6);
    ImGui::TextColored(vec(t->accent), "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(tr(m->msu1_tooltip));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0, 14);
  // Browse is 78 pixels wide and ends at the right edge of the content. The folder text gets what
  // lies between the checkbox and the button, but is never given less than 50 pixels.
  float right = ImGui::GetWindowContentRegionMax().x - 78;
  float room = std::max(50.0f, right - ImGui::GetCursorPosX() - t->space_sm);
  char shown[600];
  elide_left(m->settings.msu1_dir[0] ? m->settings.msu1_dir : tr("(not set)"), room, shown, sizeof shown);
  ImGui::TextColored(vec(t->text_muted), "%s", shown);
  ImGui::SameLine(right);
  // The callback keeps the model pointer, so the model must still exist when it runs. A null
  // folder leaves the setting as it was.
  if (ImGui::Button(tr("Browse"), ImVec2(78, 30)))
    ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* folder) {
      if (folder) launcher_model_set_msu1_dir(m, folder);
    });
}
}  // namespace

// Replaces the whole list. Null names also clear the flag, so the next call to audio_devices()
// reads SDL again; a non-null array with a count of 0 pins an empty list, which hides the device
// row.
void lng_set_audio_devices(const char* const* names, int32_t count) {
  g_audio_devices.clear();
  g_audio_devices_set = names != nullptr;
  for (int32_t i = 0; names && i < count; i++)
    if (names[i] && names[i][0]) g_audio_devices.push_back(names[i]);
}

// Turns milliseconds into one of the slider's 33 positions: 20 gives 0, 70 gives 10 and 180 gives
// 32. Values between two steps round down, so 73 also gives 10, and values outside the range go to
// the nearest end.
int32_t audio_buffer_step(int32_t ms) {
  if (ms < 20) return 0;
  if (ms > 180) return 32;
  return ms / 5 - 4;
}

const char* audio_buffer_word(int32_t ms) {
  if (ms == 20) return "Experimental / Unstable";
  if (ms < 70) return "Experimental";
  if (ms == 70) return "Recommended";
  return "More reserve";
}

// The slider moves over step numbers, not milliseconds, so a drag can only land on a multiple of
// 5. Returns true when the caller has a new value to store. Until the user changes something *ms
// is left alone, so a stored 73 still reads as 73 in the caption.
bool draw_audio_buffer_slider(const char* id, int32_t* ms) {
  int32_t step = audio_buffer_step(*ms);
  char caption[96];
  snprintf(caption, sizeof caption, "%d ms - %s", *ms, tr(audio_buffer_word(*ms)));
  // The caption stands in for the number format, so the user sees milliseconds instead of the
  // step. NoInput turns off typing, since a typed number would be taken as a step.
  bool changed = ImGui::SliderInt(id, &step, 0, 32, caption, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", tr("20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. "
                               "Below 70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. This is "
                               "not measured speaker latency."));
  // The inverse of audio_buffer_step: step 10 gives 20 + 50 = 70 ms.
  if (changed) *ms = 20 + 5 * step;
  // Comes after the slider, so a reset wins over a drag in the same frame. It reports a change
  // even when the value was 70 already.
  if (ImGui::SmallButton(tr("Reset to Defaults"))) {
    *ms = 70;
    changed = true;
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", tr("Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
                               "unchanged."));
  return changed;
}

// Searches the mod provider's features for the one low-latency audio feature and draws its options
// here, then stops at the first listed match. Without a provider, or when the feature isn't found,
// nothing is drawn.
void draw_audio_buffer_setting(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  // All four callbacks are used further down without another check, so the row needs every one of
  // them.
  if (!p || !p->feature_count || !p->feature_get || !p->feature_option_get || !p->feature_set_option) return;
  int32_t n = p->feature_count(p->user_data);
  for (int32_t i = 0; i < n; i++) {
    ZeltraLauncherCModFeature f;
    // Cleared first, so a field the provider doesn't fill in reads as zero or an empty string.
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f)) continue;
    // The provider may fill these arrays to the last byte; strcmp needs the terminator.
    f.package_id[sizeof f.package_id - 1] = f.id[sizeof f.id - 1] = 0;
    if (strcmp(f.package_id, "psx.audio.low-latency") != 0 || strcmp(f.id, "low-latency-audio") != 0) continue;
    if (!launcher_mod_feature_listed(p, &f)) continue;
    ImGui::PushID("audio_buffer_settings");
    ImGui::BeginGroup();
    // Greys out the whole group while mods can't be opened or the feature is off. The read-only
    // state of a single option is nested inside it, and each BeginDisabled needs its own
    // EndDisabled.
    ImGui::BeginDisabled(!launcher_model_can_open_mods(m) || !f.enabled);
    for (int32_t k = 0; k < f.option_count; k++) {
      ZeltraLauncherCModOption o;
      memset(&o, 0, sizeof o);
      if (!p->feature_option_get(p->user_data, f.package_id, f.id, k, &o)) continue;
      o.id[sizeof o.id - 1] = o.value[sizeof o.value - 1] = 0;
      if (strcmp(o.id, "diagnostics") == 0) {
        draw_mod_feature_option(m, t, p, f, o);
        continue;
      }
      // The slider has 20, 180 and 5 built into its arithmetic, so an option with another range or
      // step can't be shown by it and is passed over.
      if (strcmp(o.id, "target_ms") != 0 || o.min != 20 || o.max != 180 || o.step != 5) continue;
      row_label_right("Audio Buffer", t, 150);
      int32_t v = atoi(o.value);
      ImGui::BeginDisabled(o.read_only != 0);
      ImGui::SetNextItemWidth(150);
      if (draw_audio_buffer_slider("##audio_buffer", &v)) {
        char text[16];
        snprintf(text, sizeof text, "%d", v);
        // The provider takes the value as text, and a zero result is reported through
        // mod_note_error. The new value isn't kept here: the next frame asks the provider again,
        // so the slider shows what the provider holds.
        if (!p->feature_set_option(p->user_data, f.package_id, f.id, o.id, text)) mod_note_error(m, p);
      }
      ImGui::EndDisabled();
    }
    ImGui::EndDisabled();
    ImGui::TextDisabled("%s", tr("Applies at next game start."));
    ImGui::EndGroup();
    ImGui::PopID();
    return;
  }
}

void draw_audio_controls(LauncherModel* m, const LauncherTheme* t) {
  eyebrow_tracked("AUDIO");
  draw_host_sound_row(t);
  // A profile with a fixed sample rate gets no row for it.
  if (!(m->profile && m->profile->fixed_sample_rate)) {
    float w = settings_cycle_w(
        m, "Sample rate", t, [](LauncherModel* mm) { launcher_model_cycle_freq(mm); }, launcher_model_freq_label);
    row_label_right("Sample rate", t, w);
    char id[64];
    // ImGui doesn't show what follows "##" but counts it in the ID, which keeps this button apart
    // from another with the same visible text.
    snprintf(id, sizeof id, "%s##freq", launcher_model_freq_label(m));
    if (ImGui::Button(id, ImVec2(w, 30))) launcher_model_cycle_freq(m);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Choose the host audio output sample rate. Game and music speed stay unchanged."));
  }
  draw_volume(m, t);
  draw_output_device(m, t);
  draw_spu_hq(m);
  draw_msu1(m, t);
  if (m->language_count > 0) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked("LOCALIZATION");
    float w = settings_cycle_w(m, "Language", t, launcher_model_cycle_language, launcher_model_language_label);
    row_label_right("Language", t, w);
    char id[96];
    snprintf(id, sizeof id, "%s##language", launcher_model_language_label(m));
    if (ImGui::Button(id, ImVec2(w, 30))) launcher_model_cycle_language(m);
  }
  draw_audio_buffer_setting(m, t);
}

// Asking for the devices may read the list from SDL, so this can fill it before the device row is
// drawn.
bool audio_optional_rows(const LauncherModel* m) {
  return !audio_devices().empty() || m->language_count > 0 || m->spu_hq_offered;
}

// Beside the video panel in a fixed-height column the panel fills it; else it sizes itself to its rows.
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t) {
  // Scroll bar and mouse wheel are switched off only in the two-column layout with none of the
  // optional rows. With such rows the content may be taller than the column and has to stay
  // reachable.
  if (audio_optional_rows(m) || !g_settings_two_col) {
    begin_container("audio", ImVec2(0, 0));
  } else {
    begin_container("audio", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  }
  draw_audio_controls(m, t);
  end_container();
}
