// The four confirmations before a build job: switching to a BIOS that must be built in first, Play with
// such a BIOS still chosen, and the two movie-playback optimisers.
#include <imgui.h>
#include <string.h>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// PushTextWrapPos takes a window-local x, not a width, so the width is added to the cursor: from x
// 20 with width 420, lines break at x 440. TextUnformatted prints a percent sign in a translated
// text or a file name as it stands.
void wrapped(const char* text, float width) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
}

// The colour is pushed and popped around this one text, so the widgets after it keep the normal
// text colour.
void wrapped_in(const LngColor& c, const char* text, float width) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec(c));
  wrapped(text, width);
  ImGui::PopStyleColor();
}

// Returns a pointer into path, so the result lives only as long as path does. Both separators
// count: "roms\bios/a.bin" gives "a.bin". A path with no separator comes back whole, and an empty
// one, or one ending in a separator, gives an empty string.
const char* file_name(const char* path) {
  const char* base = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  return base;
}

// "Selected:" / "Current selection:" and the BIOS file, or the one-line form for the built-in BIOS.
void selection_line(const char* label, const char* whole, const char* path, const LauncherTheme* t, float width) {
  const char* name = file_name(path);
  // An empty name stands for the built-in BIOS, the same meaning the "Use OpenBIOS" button relies
  // on when it requests an empty path.
  if (!*name) {
    ImGui::TextUnformatted(tr(whole));
    return;
  }
  ImGui::TextColored(vec(t->text_muted), "%s", tr(label));
  ImGui::SameLine();
  wrapped(name, width - ImGui::CalcTextSize(label).x - ImGui::GetStyle().ItemSpacing.x);
}

void status_line(const LauncherModel* m, const LauncherTheme* t, float width) {
  // Returning before the spacer keeps a dialog with no status message from showing an empty gap.
  if (!m->bios_status[0]) return;
  ImGui::Dummy(ImVec2(0, 6));
  wrapped_in(t->warn, m->bios_status, width);
}

// The project counts as located when the game hands over a disc prepare step; the disc must be chosen
// and, for a disc profile, accepted by the disc check.
bool project_located(const LauncherModel* m) { return m->disc_prepare || m->disc_prepare_progress; }

// A path alone is not enough: a size text of "--" also counts as no disc. The verification state
// matters only for a disc-based profile, where 0 and 3 block and other values pass; with another
// profile, or none, it is ignored.
bool disc_ready(const LauncherModel* m) {
  if (!m->media_chosen || !m->media_path[0] || strcmp(m->media_size_text, "--") == 0) return false;
  return !(m->profile && m->profile->disc_based &&
           (m->disc_verification.state == 0 || m->disc_verification.state == 3));
}

bool generate_button(const LauncherModel* m) {
  // When the model offers its own prepare step, its button replaces the generate one and stays
  // enabled, without the project and disc checks below.
  if (launcher_model_bios_prepare_available(m))
    return ImGui::Button(tr(launcher_model_bios_prepare_button(m)), ImVec2(200, 32));
  bool enabled = project_located(m) && disc_ready(m);
  // A disabled button returns false, so the callers can act on the result without repeating the
  // checks. EndDisabled is needed even when the button is enabled, because BeginDisabled pushes
  // state either way.
  ImGui::BeginDisabled(!enabled);
  bool pressed = ImGui::Button(tr("Generate & rebuild\xE2\x80\xA6"), ImVec2(200, 32));
  ImGui::EndDisabled();
  // ImGui reports no hover on a disabled item unless this flag is given, and the test refers to
  // the last item submitted, so no widget may come between the button and this line.
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    // The project is tested first: with neither project nor disc, the tooltip names the project,
    // and the disc hint appears only once the project is located.
    const char* tip = !project_located(m) ? "Generate is unavailable (project/SDK not found).\nLaunch from Ombrel "
                                            "Launcher, or run the game from its source tree (src/current)."
                      : !disc_ready(m)    ? "Select a disc image first"
                                          : "Generate is unavailable.";
    ImGui::SetTooltip("%s", tr(tip));
  }
  return pressed;
}

void draw_switch_bios(LauncherModel* m, const LauncherTheme* t) {
  // The model's flag decides whether the dialog shows. EndPopup belongs only to the path where
  // this returned true, so nothing between here and the end of the function may return early.
  if (!lng_flag_modal("Switch BIOS?", m->bios_confirm_open != 0)) return;
  const float w = 420;
  const bool bundled = launcher_model_bundled_bios_offered(m);
  if (launcher_model_bios_prepare_available(m))
    wrapped(tr(launcher_model_bios_prepare_note(m)), w);
  else if (bundled)
    wrapped(tr("This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
               "and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need "
               "this \xE2\x80\x94 use Use OpenBIOS instead."),
            w);
  else
    wrapped(tr("This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
               "and rebuild the game binary with your current disc and toolchain."),
            w);
  ImGui::Dummy(ImVec2(0, 8));
  selection_line("Selected:", "Selected: OpenBIOS", m->bios_pending_path, t, w);
  status_line(m, t, w);
  ImGui::Dummy(ImVec2(0, 12));
  // The press is handled in the middle of the frame and the remaining buttons are still drawn,
  // which keeps the path to EndPopup intact.
  if (generate_button(m)) launcher_model_bios_confirm_accept(m);
  if (bundled) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130, 32))) {
      // The pending choice is withdrawn before the empty path is requested, so the two calls are
      // not interchangeable with a single cancel.
      launcher_model_bios_confirm_cancel(m);
      launcher_model_request_bios_path(m, "");
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_bios_confirm_cancel(m);
  ImGui::EndPopup();
}

// Unlike the switch dialog, this one concerns the BIOS already stored in the settings, so it shows
// settings.bios_path rather than the pending path, and its buttons go to the model's separate play
// calls.
void draw_bios_play(LauncherModel* m, const LauncherTheme* t) {
  if (!lng_flag_modal("BIOS not ready to Play", m->bios_play_prompt != 0)) return;
  const float w = 440;
  const bool bundled = launcher_model_bundled_bios_offered(m);
  if (launcher_model_bios_prepare_available(m))
    wrapped(tr(launcher_model_bios_prepare_note(m)), w);
  else if (bundled)
    wrapped(tr("The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
               "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection."),
            w);
  else
    wrapped(tr("The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
               "toolchain), or cancel and keep the current selection."),
            w);
  ImGui::Dummy(ImVec2(0, 8));
  selection_line("Current selection:", "Current selection: OpenBIOS", m->settings.bios_path, t, w);
  status_line(m, t, w);
  ImGui::Dummy(ImVec2(0, 12));
  if (generate_button(m)) launcher_model_bios_play_generate(m);
  if (bundled) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130, 32))) launcher_model_bios_play_use_openbios(m);
  }
  ImGui::SameLine();
  if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_bios_play_cancel(m);
  ImGui::EndPopup();
}

// No readiness check is made here: "Start training" is enabled whenever the dialog shows, and the
// model's accept call takes over from there.
void draw_pgo_confirm(LauncherModel* m, const LauncherTheme* t) {
  if (!lng_flag_modal("Optimize FMV Playback?", m->pgo_confirm_open != 0)) return;
  const float w = 460;
  wrapped(tr("This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
             "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
             "generated C is reused; the setup wizard is not run."),
          w);
  ImGui::Dummy(ImVec2(0, 8));
  wrapped_in(t->warn,
             tr("Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
                "relaunches."),
             w);
  ImGui::Dummy(ImVec2(0, 6));
  wrapped_in(t->text_muted, tr("Each peer may run this independently for rollback netplay. Digests must still match."),
             w);
  ImGui::Dummy(ImVec2(0, 12));
  if (ImGui::Button(tr("Start training"), ImVec2(160, 32))) launcher_model_pgo_confirm_accept(m);
  ImGui::SameLine();
  if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_pgo_confirm_cancel(m);
  ImGui::EndPopup();
}

void draw_fmv_timing_confirm(LauncherModel* m, const LauncherTheme* t) {
  if (!lng_flag_modal("Apply FMV Timing Opt?", m->fmv_confirm_open != 0)) return;
  const float w = 460;
  wrapped(tr("This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It "
             "does not disable load-delay and does not run PGO training."),
          w);
  wrapped_in(t->warn,
             tr("Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done."),
             w);
  wrapped_in(t->text_muted, tr("Both peers need the same load_charge_batch setting for matching rollback digests."), w);
  ImGui::Dummy(ImVec2(0, 12));
  if (ImGui::Button(tr("Generate & rebuild"), ImVec2(180, 32))) launcher_model_fmv_timing_confirm_accept(m);
  ImGui::SameLine();
  // ImGui derives a button's ID from its label and the enclosing window, so the "Cancel" buttons
  // of the four dialogs do not clash.
  if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_fmv_timing_confirm_cancel(m);
  ImGui::EndPopup();
}
}  // namespace

// Each function tests its own flag and returns at once when it is clear, so this can be called
// every frame with no dialog open.
void draw_prep_dialogs(LauncherModel* m, const LauncherTheme* t) {
  draw_switch_bios(m, t);
  draw_bios_play(m, t);
  draw_pgo_confirm(m, t);
  draw_fmv_timing_confirm(m, t);
}
