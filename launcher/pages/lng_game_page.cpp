// The game page: the cartridge's verdict, its cover, and the buttons that pick the image.
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_game_page.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/pages/lng_pick.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_cover.h"
#include "launcher/shell/launcher_pickers.h"
#include "launcher/shell/launcher_services.h"

namespace {
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The game's own noun wins, then the profile's, then "ROM". An empty string counts as unset, so
// the result is never null or empty and can go straight into a format string.
const char* noun_of(const LauncherModel* m) {
  if (m->media_noun && *m->media_noun) return m->media_noun;
  if (m->profile && m->profile->media_noun && *m->profile->media_noun) return m->profile->media_noun;
  return "ROM";
}

// The patterns the pickers use: the game's own, else the profile's.
void pick_patterns(const LauncherModel* m, const char* const** patterns, int32_t* count, const char** label) {
  *patterns = nullptr;
  *count = 0;
  *label = nullptr;
  // Patterns, count and label are taken together from one source, so a game with its own patterns
  // never gets the profile's label. With neither source the outputs stay at the null, 0 and null
  // set above, and callers pass those on as they are.
  if (m->game_patterns && m->game_pattern_count > 0) {
    *patterns = m->game_patterns;
    *count = m->game_pattern_count;
    *label = m->game_file_label;
  } else if (m->profile && m->profile->patterns && m->profile->pattern_count > 0) {
    *patterns = m->profile->patterns;
    *count = m->profile->pattern_count;
    *label = m->profile->file_type_label;
  }
}

// The row vanishes when the message is empty. lng_game_cover_height reserves room for it under the
// same test, so the two conditions have to change together.
void draw_setup_error(const LauncherModel* m, const LauncherTheme* t) {
  if (!m->setup_error[0]) return;
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
  // The message goes through "%s" so that a percent sign in it is printed and not read as a
  // format.
  ImGui::TextWrapped("%s", m->setup_error);
  ImGui::PopStyleColor();
}

// Closes what draw_game_panel opened: a plain ImGui child when filling, the content-sized
// container otherwise. The flag must be the one used to open, and the call is needed even when the
// opening call returned false.
void end_game_panel(bool fill) {
  if (fill)
    ImGui::EndChild();
  else
    end_container();
}

// Selects the disc page: the verdict checklist in place of the cartridge line, the larger reserve
// in the cover height, and the artwork gallery.
bool disc_layout(const LauncherModel* m) { return m->profile && m->profile->disc_based == 1; }
bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }

// The drawn disc that stands in for a PS2 cover: body, rings and hub.
void draw_disc(const LauncherTheme* t, float cover_h, float width) {
  // The disc is sized by the tighter of 80% of the width and the cover height. With width 300 and
  // cover height 200, side is min(240, 200) = 200, so the body radius is 96, the inner ring 80 and
  // the hub 14.
  const float side = std::min(0.8f * width, cover_h);
  const float r = 0.48f * side;
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImVec2 c(p.x + width / 2, p.y + side / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(c, r, lng_col(t->control), 80);
  dl->AddCircle(c, r, lng_col(t->border), 80, 1.5f);
  dl->AddCircle(c, 0.4f * side, lng_col(t->accent_dim), 80, 1.5f);
  dl->AddCircleFilled(c, 0.07f * side, lng_col(t->panel), 32);
  dl->AddCircle(c, 0.07f * side, lng_col(t->border), 32, 1.5f);
  // Draw list shapes take no layout space, so this reserves the full width and the disc's height;
  // without it the title would be drawn over the disc.
  ImGui::Dummy(ImVec2(width, side));
}

// The PS2 layout's title, facts table and "Change Game...".
void draw_ps2_facts(LauncherModel* m, const LauncherTheme* t) {
  // A wrap position of 0 wraps at the right edge of the window, which keeps a long title inside
  // the panel.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(m->title ? m->title : "");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  if (ImGui::BeginTable("ps2_game_facts", 3)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 84);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 1);
    for (const LngFactRow& row : lng_ps2_facts(m)) kv_row(row.key, row.value.c_str(), t, false, false, nullptr);
    ImGui::EndTable();
  }
  // Stricter than pick_patterns: only the game's own patterns bring up this button, with no
  // fallback to the profile's. A fixed image hides it as well.
  if (!m->rom_fixed && m->game_patterns && m->game_pattern_count > 0) {
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button(launcher_i18n_text("Change Game..."), ImVec2(-1, 0)))
      request_rom_picker(m, "Select game image", m->game_patterns, m->game_pattern_count, m->game_file_label, false);
  }
}

// A red outside the theme, shared by the failed verdict, the crosses of the checklist and the
// warning note.
const ImVec4 kFixedRed(0.945f, 0.322f, 0.322f, 1.0f);

// The SBI file of the chosen disc: beside it, with the same name.
bool ends_with_sbi(const LauncherModel* m) {
  // The extension is cut only when the last dot comes after the last slash, so a dot in a folder
  // name is left alone. "/games/v1.0/disc" keeps its whole path, while "/games/disc.cue" becomes
  // "/games/disc" and is looked up as "/games/disc.sbi".
  std::string path = m->media_path;
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  std::error_code ec;
  // An empty media path gives false before any lookup. The error_code overload reports a failed
  // lookup as false where the other overload would throw in the middle of a frame.
  return !path.empty() && std::filesystem::is_regular_file(path + ".sbi", ec);
}

bool several_discs(LauncherModel* m) { return launcher_model_disc_count(m) > 1; }

// The disc number shown in the browse label and title; 0 when there is only one disc.
int32_t shown_disc_number(LauncherModel* m) {
  if (!several_discs(m)) return 0;
  int32_t sel = launcher_model_disc_selected(m);
  // A negative selection means no disc is chosen and gives 0, as does a disc whose number is not
  // positive. Callers therefore need only test for a value above 0.
  int32_t n = sel >= 0 ? launcher_model_disc_number(m, sel) : 0;
  return n > 0 ? n : 0;
}

// Only the presence of the pointer matters here: it adds " / SBI" to the browse texts and turns
// the checklist's "N/A" into "OK" or "Missing".
bool sbi_flag(const LauncherModel* m) { return m->sbi_pair != nullptr; }

// Asked both by draw_lower_rows, which draws the block, and by lng_game_cover_height, which makes
// room for it; one shared test keeps the layout in step with what is drawn.
bool msu1_block_shown(const LauncherModel* m) {
  return m->msu1_offered && m->msu1_patch_pending && !m->msu1_patch_done;
}

bool bios_rows_shown(const LauncherModel* m) { return m->bios_name && *m->bios_name && launcher_model_bios_missing(m); }

// The condition under which draw_browse_rows adds its explanation and the built-in browser's
// button. The cover height reserves 84 for them, so a change to one needs the same change in the
// other.
bool picker_line_shown(const LauncherModel* m) {
  return !m->rom_fixed && (g_native_picker_failed || !launcher_native_file_picker_available());
}

void wrapped(const ImVec4& colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

// Adds one row to the open three-column table: key, value, and a mark. Both texts pass through
// translation here, so callers hand over the untranslated words. With mark false the third cell
// stays empty and ok has no effect.
void checklist_row(const char* key, const char* value, bool mark, bool ok, const LauncherTheme* t,
                   const ImVec4* colour = nullptr) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextColored(vec(t->text_muted), "%s", launcher_i18n_text(key));
  ImGui::TableSetColumnIndex(1);
  if (colour)
    ImGui::TextColored(*colour, "%s", launcher_i18n_text(value));
  else
    ImGui::TextUnformatted(launcher_i18n_text(value));
  ImGui::TableSetColumnIndex(2);
  if (mark) {
    // state_mark takes a pointer to an LngColor, so the ImVec4 constant is copied field by field.
    // The override is passed only for a failing row; a passing one leaves the colour to
    // state_mark.
    LngColor red{kFixedRed.x, kFixedRed.y, kFixedRed.z, kFixedRed.w};
    state_mark(ok, t, ok ? nullptr : &red);
  }
}

// The choice of disc for a multi-disc set: the disc in use and, per slot, a pick of its file.
void draw_disc_selector(LauncherModel* m, const LauncherTheme* t, float width, bool compact) {
  // A single disc needs no choice, so nothing is drawn for fewer than two and callers need not
  // check first.
  int32_t count = launcher_model_disc_count(m);
  if (count < 2) return;
  int32_t sel = launcher_model_disc_selected(m);
  ImGui::PushID("disc_selector");
  if (!compact) ImGui::TextColored(vec(t->text_muted), "%s", launcher_i18n_text("Disc"));
  ImGui::SetNextItemWidth(width);
  // With no disc selected the closed combo shows an empty preview, and the label lookup is never
  // given a negative index.
  const char* current = sel >= 0 ? launcher_model_disc_label(m, sel) : "";
  if (ImGui::BeginCombo("##disc", current)) {
    for (int32_t i = 0; i < count; i++) {
      // The index goes on the ID stack because two discs may carry the same label, and ImGui would
      // otherwise treat their entries as one widget.
      ImGui::PushID(i);
      if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel)) launcher_model_select_disc(m, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // The per-slot rows appear only in the full form and only while the image may be changed. The
  // compact form, used in the tabbed layout, stops at the combo.
  if (!compact && !m->rom_fixed) {
    for (int32_t i = 0; i < count; i++) {
      ImGui::PushID(i);
      const char* path = launcher_model_disc_path(m, i);
      bool ready = launcher_model_disc_ready(m, i);
      state_mark(ready, t, nullptr);
      ImGui::SameLine(0, 6);
      ImGui::TextUnformatted(launcher_model_disc_label(m, i));
      ImGui::SameLine();
      // The muted text is the slot's suggested name when it has a path, and a dash when the path
      // is null or empty.
      ImGui::TextColored(vec(t->text_muted), "%s", path && *path ? launcher_model_disc_suggested_name(m, i) : "—");
      ImGui::SameLine();
      if (ImGui::SmallButton(launcher_i18n_text("Browse..."))) {
        const char* const* pats;
        int32_t n;
        const char* label;
        pick_patterns(m, &pats, &n, &label);
        char title[96];
        snprintf(title, sizeof title, "Select %s %d", noun_of(m), launcher_model_disc_number(m, i));
        PickRequest r = rom_pick_request(m, title, pats, n, label, false);
        // Replaces the request's callback with the one for slot i, so the picked file goes to the
        // row whose button was pressed and not to whichever disc is selected.
        r.on_pick = disc_slot_pick_callback(m, i);
        ui_pick(m, std::move(r));
      }
      ImGui::PopID();
    }
  }
  ImGui::PopID();
}

// Draws the centred verdict line, the optional disc selector, the checklist and the note, in that
// order. The caller sets selector to false when the selector is drawn further down the page, and
// reveal to true when a new note may scroll the page to itself.
void draw_verdict_block(LauncherModel* m, const LauncherTheme* t, float width, bool selector, bool reveal) {
  const LauncherDiscVerification& v = m->disc_verification;
  const bool media = m->media_chosen != 0;
  const char* headline = !media         ? "No disc selected"
                         : v.state == 1 ? "Disc verified"
                         : v.state == 2 ? "Disc verified (warnings)"
                         : v.state == 3 ? "Disc verification failed"
                                        : "Disc not recognized";
  // No disc is muted, state 1 is good and state 3 is the fixed red. State 2 and any value outside
  // 1 to 3 take the warning colour.
  ImVec4 colour = !media ? vec(t->text_muted) : v.state == 1 ? vec(t->good) : v.state == 3 ? kFixedRed : vec(t->warn);
  const char* shown = launcher_i18n_text(headline);
  // Each state's own icon, 1.35 lines high and aspect-fitted: verified, with warnings, failed, and the
  // "none" icon for a disc not recognized or not selected. Without it a mark stands in.
  const LauncherTexture& icon = *lng_verdict_icon(!media || v.state < 1 || v.state > 3 ? 3 : v.state - 1);
  const bool has_icon = icon.id != 0 && icon.width > 0 && icon.height > 0;
  const float icon_h = 1.35f * ImGui::GetTextLineHeight();
  // The width follows the texture's aspect: with a text line of 20 the icon is 27 high, and a 64
  // by 32 texture becomes 54 wide. Without a texture, one text line is the width of the mark or
  // box drawn instead.
  const float icon_w = has_icon ? icon_h * icon.width / icon.height : ImGui::GetTextLineHeight();
  float line = icon_w + 6 + ImGui::CalcTextSize(shown).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - line) / 2));
  if (has_icon) {
    ImGui::Image((ImTextureID)(intptr_t)icon.id, ImVec2(icon_w, icon_h));
  } else if (media) {
    state_mark(v.state == 1 || v.state == 2, t, nullptr);
  } else {
    float h = ImGui::GetTextLineHeight();
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + h, p.y + h), lng_col(t->border));
    // The outlined box was only painted, so this dummy gives it a size. SameLine below then places
    // the headline beside it.
    ImGui::Dummy(ImVec2(h, h));
  }
  ImGui::SameLine(0, 6);
  ImGui::TextColored(colour, "%s", shown);
  ImGui::Dummy(ImVec2(0, 8));
  if (selector) draw_disc_selector(m, t, width, false);
  // The key column is at least 96 wide and grows when the translated "ISO header" needs more.
  float key_w = std::max(96.0f, ImGui::CalcTextSize(launcher_i18n_text("ISO header")).x + 18);
  // A bit set from the profile. Bit 0 picks the short list of region and image match over the
  // longer list with serial, header and SBI; bit 1 adds the track count to either. A value of 3
  // gives the short list plus tracks, and no profile gives the long list alone.
  const int32_t kind = m->profile ? m->profile->verdict_block : 0;
  if (ImGui::BeginTable("verdict_checklist", 3)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
    // The region read from the disc wins over the one in the model. If both are empty the row
    // shows a dash.
    const char* region = v.region[0] ? v.region : (m->region && *m->region ? m->region : "");
    if (kind & 1) {
      checklist_row("Region", media && region[0] ? region : "—", media && region[0], true, t);
      checklist_row("Disc image", !media ? "—" : v.verified ? "Matches" : "Mismatch", media, v.verified != 0, t);
    } else {
      // The serial row carries a mark only when the serial is refused, and then always a cross. An
      // accepted serial shows just its text.
      bool refused = launcher_model_disc_serial_refused(m);
      checklist_row("Serial", media && v.serial[0] ? v.serial : "—", media && refused, false, t);
      checklist_row("Region", media && region[0] ? region : "—", false, true, t);
      checklist_row("ISO header", !media ? "—" : v.state == 1 || v.state == 2 ? "OK" : "Mismatch", false, true, t);
      if (launcher_model_disc_refused_by_setup(m))
        checklist_row("Disc image", "Not the image this build was made from", true, false, t, &kFixedRed);
      bool sbi_present = media && ends_with_sbi(m);
      // "N/A" means this disc has no SBI pair to look for. "Missing" appears only when a pair is
      // set and no .sbi file lies beside the chosen image.
      checklist_row("SBI File", !media ? "—" : !sbi_flag(m) ? "N/A" : sbi_present ? "OK" : "Missing", false, true, t);
    }
    if (media && (kind & 2)) {
      char tracks[16];
      // The count is turned into text because checklist_row takes strings. Zero or a negative
      // number is shown as a dash.
      snprintf(tracks, sizeof tracks, "%d", v.numbers[0]);
      checklist_row("Tracks", v.numbers[0] > 0 ? tracks : "—", false, true, t);
    }
    ImGui::EndTable();
  }
  char note[256];
  bool warning = false;
  // The model writes the note into the buffer and sets warning, which picks the red. An empty note
  // draws nothing and leaves the scroll globals untouched.
  launcher_model_disc_note(m, note, sizeof note, &warning);
  if (note[0]) {
    ImGui::Dummy(ImVec2(0, 4));
    // Red when the note itself explains a serial mismatch.
    wrapped(warning ? kFixedRed : vec(t->warn), note);
    if (reveal && launcher_model_disc_note_reveal(m)) {
      // The page router scrolls its body to the note once the page is drawn.
      g_disc_note_reveal = 1;
      // The rectangle belongs to the last item, so it must be read while the note's text is still
      // that item. Any widget drawn in between would put its own edges into the globals.
      g_disc_note_top = ImGui::GetItemRectMin().y;
      g_disc_note_bottom = ImGui::GetItemRectMax().y;
      // A full-height game column scrolls on its own; the body around it does not.
      if (g_game_fill_h) ImGui::SetScrollHereY(1.0f);
    }
  }
}

// The cartridge verdict line, the identification note with "Copy details", and the Region / File rows.
void draw_cartridge_verdict(LauncherModel* m, const LauncherTheme* t, float w) {
  bool ok = launcher_model_rom_verified(m);
  char headline[64];
  launcher_model_rom_headline(m, headline, sizeof headline);
  const char* shown = launcher_i18n_text(headline);
  float line = ImGui::GetTextLineHeight() + 6 + ImGui::CalcTextSize(shown).x;
  // Centres the mark and headline as one unit, with one text line's height standing for the width
  // of the mark.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - line) / 2));
  state_mark(ok, t, nullptr);
  ImGui::SameLine(0, 6);
  ImGui::TextColored(vec(ok ? t->good : t->warn), "%s", shown);
  if (m->verification_text[0]) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    // ImGui takes the wrap position as an x inside the window, not as a width, so the width is
    // added to the current cursor x.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(m->verification_text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::SmallButton(launcher_i18n_text("Copy details"))) {
      // The report is built only on the click, and the clipboard receives this buffer's text, at
      // most what fits in 2048 bytes.
      char report[2048];
      launcher_model_rom_report(m, report, sizeof report);
      ImGui::SetClipboardText(report);
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", launcher_i18n_text("Copy this file's checksums and the required ROM"));
  }
  ImGui::Dummy(ImVec2(0, 10));
  if (ImGui::BeginTable("meta", 3)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 1);
    if (m->region && *m->region) kv_row("Region", m->region, t, false, false, nullptr);
    kv_row("File", m->media_file_name, t, false, false, nullptr);
    ImGui::EndTable();
  }
}

// "Browse For <noun>" with its disc-number and SBI forms, and the built-in browser's button when the
// desktop picker cannot run.
void draw_browse_rows(LauncherModel* m, const LauncherTheme* t, float) {
  ImGui::Dummy(ImVec2(0, 12));
  const char* noun = noun_of(m);
  const char* const* pats;
  int32_t count;
  const char* label;
  pick_patterns(m, &pats, &count, &label);
  // A fixed image ends the rows here: the sentence explains why, and no browse button, picker
  // message or built-in button follows. BeginDisabled only greys the text.
  if (m->rom_fixed) {
    ImGui::BeginDisabled();
    ImGui::TextWrapped(
        "%s", launcher_i18n_text("This disc was chosen before the game started. To change it, quit and start again."));
    ImGui::EndDisabled();
    return;
  }
  // The 48 bytes match the 47-byte limit plus terminator in lng_game_browse_texts.
  char text[48], title[96];
  lng_game_browse_texts(m, text, sizeof text, title, sizeof title);
  if (ImGui::Button(text, ImVec2(-1, 34))) request_rom_picker(m, title, pats, count, label, false);
  // A failed run is kept apart from a missing picker and takes precedence in the message when both
  // hold. With neither, the page needs no second button.
  bool failed = g_native_picker_failed;
  bool missing = !launcher_native_file_picker_available();
  if (!failed && !missing) return;
  ImGui::TextColored(vec(t->text_muted), "%s",
                     launcher_i18n_text(failed ? "The desktop file picker could not run."
                                               : "No desktop file picker (zenity/kdialog) found."));
  char builtin[64];
  lng_game_builtin_browse_text(m, builtin, sizeof builtin);
  if (ImGui::Button(builtin, ImVec2(-1, 28))) {
    char plain[96];
    snprintf(plain, sizeof plain, "Select %s", noun);
    PickRequest r = rom_pick_request(m, plain, pats, count, label, false);
    // A null path leaves the current image alone. The callback holds the plain model pointer, so
    // the model must outlive the open picker.
    r.on_pick = [m](const char* path) {
      if (path) launcher_model_set_rom(m, path);
    };
    open_builtin_picker(m, std::move(r));
  }
}

// The compact disc selector, the BIOS rows, the setup error, the MSU-1 block and the save row.
void draw_lower_rows(LauncherModel* m, const LauncherTheme* t, float w) {
  // The compact selector is drawn only in the tabbed dashboard. draw_game_panel gives
  // draw_verdict_block the opposite flag, so a disc page shows one selector and not two.
  if (disc_layout(m) && launcher_model_dashboard_tabbed(m)) draw_disc_selector(m, t, w, true);
  if (bios_rows_shown(m)) {
    ImGui::Dummy(ImVec2(0, 10));
    char required[160];
    snprintf(required, sizeof required, "%s %s", m->bios_name, launcher_i18n_text("required"));
    wrapped(vec(t->warn), required);
    if (m->bios_status[0]) wrapped(vec(t->text_muted), m->bios_status);
    wrapped(vec(t->text_muted), launcher_i18n_text("Select it in Settings > System."));
  }
  draw_setup_error(m, t);
  // The two pushed colours are popped together after EndChild. Both the EndChild and the pop sit
  // outside the inner test because they are due even when BeginChild returns false.
  if (msu1_block_shown(m)) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, vec(t->panel));
    ImGui::PushStyleColor(ImGuiCol_Border, vec(t->warn));
    if (ImGui::BeginChild("msu1_patch_block", ImVec2(0, 178), true)) {
      ImGui::TextColored(vec(t->warn), "%s", launcher_i18n_text("MSU-1 patch available"));
      wrapped(vec(t->text_muted),
              m->msu1_tooltip && *m->msu1_tooltip
                  ? m->msu1_tooltip
                  : launcher_i18n_text("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                       "original is never modified)?"));
      if (ImGui::Button(launcher_i18n_text("Patch ROM"), ImVec2(-1, 32))) launcher_model_apply_msu1_patch(m);
      if (ImGui::Button(launcher_i18n_text("Skip (Play Unpatched)"), ImVec2(-1, 32))) launcher_model_skip_msu1_patch(m);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
  }
  // Any one of the three save features brings up the separator and row. The cover height reserves
  // 96 for the first and another 96 for the other two together.
  if (m->native_save_offered || m->host_cards || m->card_service) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushStyleColor(ImGuiCol_Separator, vec(t->border));
    ImGui::Separator();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 6));
    draw_save_row(m, t);
  }
}

// The tool check runs once, when the download button is first offered, and its answer is kept for
// the rest of the run. A tool installed meanwhile is noticed only after a restart.
int g_cover_tool = -1;  // -1 not asked yet, 0 no, 1 yes
char g_cover_line[200];
double g_cover_line_until = 0;

// Copies the text for a state into the line buffer and shows it for 8 seconds of ImGui time. A new
// status replaces the old one and restarts the time; a null text empties the line.
void cover_status(int32_t state) {
  const char* text = launcher_cover_state_text(state);
  snprintf(g_cover_line, sizeof g_cover_line, "%s", text ? text : "");
  g_cover_line_until = ImGui::GetTime() + 8.0;
}

// The PSX page's cover download: a status line at the cover's bottom for a while after a download, and a
// download button at its top right while no cover is shown.
void draw_cover_download(LauncherModel* m, const LauncherTheme* t, ImVec2 origin, float width, float height) {
  // The finished result is taken before anything is drawn, so the status line and, for state 2,
  // the new cover are already in place for the checks below in this same frame.
  if (launcher_cover_job_take_finished()) {
    char serial[16];
    int32_t state = launcher_cover_job_poll(serial);
    cover_status(state);
    if (state == 2) cover_show(m);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (g_cover_line[0] && ImGui::GetTime() < g_cover_line_until) {
    ImVec2 size = ImGui::CalcTextSize(g_cover_line, nullptr, false, width - 16);
    // The box sits 4 inside the cover's edges and 4 around the text. For text 20 high on a cover
    // 300 high it runs from 268 to 296 below the origin, with the text starting at 272.
    ImVec2 a(origin.x + 4, origin.y + height - size.y - 12), b(origin.x + width - 4, origin.y + height - 4);
    dl->AddRectFilled(a, b, lng_col(t->panel), 4);
    ImGui::SetCursorScreenPos(ImVec2(a.x + 4, a.y + 4));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 16);
    ImGui::TextUnformatted(g_cover_line);
    ImGui::PopTextWrapPos();
  }
  const bool shown = g_boxart.id != 0 || launcher_artwork_entry_count() > 0;
  // This return comes after the status line on purpose: once a cover is shown the button may go,
  // but the result of the download can still be read.
  if (!launcher_cover_fetch_offered(m->cover_url_template, shown ? 1 : 0)) return;
  if (g_cover_tool < 0) g_cover_tool = launcher_cover_tool_available() ? 1 : 0;
  const char* dir = launcher_model_user_dir(m);
  const bool folder = dir && *dir;
  char serial[16];
  // State 1 counts as a running job, and the button stays disabled until it ends, so a second
  // download cannot be started from here.
  const bool idle = launcher_cover_job_poll(serial) != 1;
  const bool enabled = g_cover_tool == 1 && folder && idle;
  ImGui::SetCursorScreenPos(ImVec2(origin.x + width - 34, origin.y + 4));
  // The tip names the first obstacle: no tool, then no folder. A running job disables the button
  // too but keeps the ordinary tip.
  const char* tip =
      !g_cover_tool ? launcher_cover_state_text(7)
      : !folder
          ? launcher_i18n_text("The game folder is not known, so a cover cannot be saved.")
          : launcher_i18n_text("Downloads this game's cover and saves it in the\ngame folder (launcher-cover.jpg).");
  // enabled is a constant for the frame, so the matching EndDisabled below runs exactly when this
  // call did, even if the button is pressed.
  if (!enabled) ImGui::BeginDisabled();
  bool pressed = ImGui::Button("##cover_fetch", ImVec2(30, 30));
  {
    // A download mark: an arrow over a bar.
    ImVec2 a = ImGui::GetItemRectMin();
    ImU32 c = ImGui::GetColorU32(ImGuiCol_Text);
    dl->AddLine(ImVec2(a.x + 15, a.y + 7), ImVec2(a.x + 15, a.y + 18), c, 2.0f);
    dl->AddTriangleFilled(ImVec2(a.x + 9, a.y + 15), ImVec2(a.x + 21, a.y + 15), ImVec2(a.x + 15, a.y + 22), c);
    dl->AddLine(ImVec2(a.x + 8, a.y + 24), ImVec2(a.x + 22, a.y + 24), c, 2.0f);
  }
  if (!enabled) ImGui::EndDisabled();
  // Without this flag a disabled button would not count as hovered, and the tip giving the reason
  // would never appear.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
  if (!pressed) return;
  // The keys: the disc's game id (this build's game info hands no disc-title callback for more).
  const char* id = m->disc_verification.serial[0] ? m->disc_verification.serial : m->disc_serial;
  char keys[47][16];
  const char* key_ptrs[47];
  int32_t count = 0;
  if (id && *id) {
    snprintf(keys[0], sizeof keys[0], "%s", id);
    key_ptrs[count++] = keys[0];
  }
  // Without a serial from the verification or the model there is nothing to look the cover up by,
  // so the user gets a status line and no job starts.
  if (count == 0) {
    cover_status(6);
    return;
  }
  std::string target = cover_download_path(m);
  launcher_cover_job_start(m->cover_url_template, key_ptrs, count, target.c_str(), nullptr, nullptr);
}
}  // namespace

void lng_game_builtin_browse_text(LauncherModel* m, char* text, size_t text_size) {
  if (!text || !text_size) return;
  // Built whole first: a cut by bytes could split a character that the cut by characters then keeps.
  std::string full =
      std::string(launcher_i18n_text("Browse For")) + " " + noun_of(m) + launcher_i18n_text(" (built-in)");
  // At most 63 bytes are kept, or text_size - 1 if that is smaller, which leaves room for the
  // terminator written below.
  size_t keep = lng_utf8_cut(full.c_str(), text_size - 1 < 63 ? text_size - 1 : 63);
  memcpy(text, full.data(), keep);
  text[keep] = 0;
}

// Fills the button text and the picker's title. For disc 2 of a set with an SBI pair and the noun
// "ROM", the English button reads "Browse For ROM 2 / SBI" and the title "Select ROM 2"; with a
// single disc both carry " / SBI" and no number.
void lng_game_browse_texts(LauncherModel* m, char* text, size_t text_size, char* title, size_t title_size) {
  const char* noun = noun_of(m);
  const int32_t disc = shown_disc_number(m);
  const char* sbi = sbi_flag(m) ? " / SBI" : "";
  char full[160];
  if (disc > 0)
    snprintf(full, sizeof full, "%s %s %d%s", launcher_i18n_text("Browse For"), noun, disc, sbi);
  else
    snprintf(full, sizeof full, "%s %s%s", launcher_i18n_text("Browse For"), noun, sbi);
  // The button text is cut to at most 47 bytes, as lng_game_builtin_browse_text does with 63,
  // while the title is limited by snprintf alone.
  size_t keep = lng_utf8_cut(full, text_size - 1 < 47 ? text_size - 1 : 47);
  memcpy(text, full, keep);
  text[keep] = 0;
  if (disc > 0)
    snprintf(title, title_size, "Select %s %d", noun, disc);
  else
    snprintf(title, title_size, "Select %s%s", noun, sbi);
}

std::vector<LngFactRow> lng_ps2_facts(const LauncherModel* m) {
  std::vector<LngFactRow> rows;
  // The platform row is always present, with a fixed name when the model has none. The other rows
  // are left out when there is nothing to show.
  rows.push_back({"Platform", m->platform && *m->platform ? m->platform : "PLAYSTATION 2"});
  if (m->region && *m->region) rows.push_back({"Region", m->region});
  if (m->media_chosen) rows.push_back({"Game ID", m->media_file_name});
  return rows;
}

// Starts from the visible height and subtracts the padding and an estimate for each row that will
// be drawn below the cover. The rows test the same model fields, so a new row on the page needs
// its own reserve here or the panel will overflow.
float lng_game_cover_height(const LauncherModel* m, float visible_h, float pad_y, float note_h, float error_h) {
  const bool several = launcher_model_disc_count(m) > 1;
  float reserve = several ? 260.0f : 198.0f;
  // Disc pages replace the base figure instead of adding to it: 372 for one disc, and for several
  // 464 in the tabbed dashboard or 434 with the selector in the verdict block.
  if (disc_layout(m)) reserve = !several ? 372.0f : launcher_model_dashboard_tabbed(m) ? 464.0f : 434.0f;
  if (m->native_save_offered) reserve += 96;
  if (m->host_cards || m->card_service) reserve += 96;
  if (bios_rows_shown(m)) reserve += 110;
  if (msu1_block_shown(m)) reserve += 198;
  if (picker_line_shown(m)) reserve += 84;
  if (m->setup_error[0]) reserve += error_h + ImGui::GetStyle().ItemSpacing.y;
  if (m->verification_text[0] && !disc_layout(m)) reserve += note_h + 40;
  // Capped at 368 with no lower limit. A visible height of 500 with padding 8 and the plain
  // reserve of 198 gives 286, while 800 would give 586 and is cut to 368. In a small window the
  // result can be negative; draw_game_panel skips a cover under 96.
  return std::min(visible_h - 2 * pad_y - reserve, 368.0f);
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* t) { draw_game_panel(m, t, g_game_fill_h); }

// Draws the page from top to bottom: cover, then either the PS2 facts or the verdict, browse and
// lower rows. With fill the panel is a bordered child that takes the remaining height and scrolls
// on its own; otherwise it grows with its content.
void draw_game_panel(LauncherModel* m, const LauncherTheme* t, bool fill) {
  ImVec2 size(0, fill ? 0.0f : 0.0f);
  bool open = fill ? ImGui::BeginChild("game", size, true, ImGuiWindowFlags_NavFlattened)
                   : begin_container("game", ImVec2(0, 0));
  if (!fill) {
    // The bordered look of the content-sized child.
    ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + s.x, p.y + s.y), lng_col(t->border), t->radius_sm);
  }
  if (open) {
    float w = ImGui::GetContentRegionAvail().x;
    const char* noun = noun_of(m);
    // Both texts are measured wrapped to the panel's width, since the cover height needs the real
    // number of lines. An empty text counts as 0.
    float note_h = m->verification_text[0] ? ImGui::CalcTextSize(m->verification_text, nullptr, false, w).y : 0;
    float err_h = m->setup_error[0] ? ImGui::CalcTextSize(m->setup_error, nullptr, false, w).y : 0;
    float cover = lng_game_cover_height(m, g_game_visible_h, ImGui::GetStyle().WindowPadding.y, note_h, err_h);
    const bool ps2 = m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0;
    if (cover >= 96) {
      // PS2 without a cover shows a drawn disc; disc profiles, and PS2 with a cover, the gallery.
      if (ps2 && !g_boxart.id)
        draw_disc(t, cover, w);
      else if (ps2 || disc_layout(m)) {
        // The cover download draws on top of the gallery and moves the cursor to do so. The
        // position after the gallery is saved and restored, so the rows below start under the
        // cover and not under the button or status line.
        ImVec2 origin = ImGui::GetCursorScreenPos();
        draw_artwork_gallery(m, t, cover, w);
        ImVec2 after = ImGui::GetCursorScreenPos();
        if (is_psx(m) && disc_layout(m)) {
          draw_cover_download(m, t, origin, w, cover);
          ImGui::SetCursorScreenPos(after);
        }
      } else
        hero_boxart_centered(g_boxart, cover, w);
      ImGui::Dummy(ImVec2(0, 10));
    }
    // The PS2 page ends here, without verdict or browse rows, so it has to close the panel itself
    // before returning.
    if (ps2) {
      draw_ps2_facts(m, t);
      draw_setup_error(m, t);
      end_game_panel(fill);
      return;
    }
    if (disc_layout(m)) {
      draw_verdict_block(m, t, w, !launcher_model_dashboard_tabbed(m), true);
      ImGui::Dummy(ImVec2(0, 10));
      if (ImGui::BeginTable("meta", 3)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 1);
        kv_row("File", m->media_file_name, t, false, false, nullptr);
        ImGui::EndTable();
      }
    } else {
      draw_cartridge_verdict(m, t, w);
    }
    draw_browse_rows(m, t, w);
    draw_lower_rows(m, t, w);
  }
  end_game_panel(fill);
}
