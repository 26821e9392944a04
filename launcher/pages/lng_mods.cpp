// The Mods page's packages view and the routines every mod page shares: the search match, the author
// line with its links, and the link opener.
#include <SDL.h>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_mod_text_paths.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Draws the package list beside the selected package's details and hands changes to the provider's
// function table. Packages and options are fetched again on each frame, so the page keeps no copy
// to bring up to date after a change. The two panes share mod_selected: the list repairs it first,
// then the detail pane reads it. Provider slots may be null and are tested before use, and a
// refused change goes to mod_note_error. The link and option helpers hold no package state of
// their own.
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return launcher_i18n_text(s); }

// SDL_OpenURL returns 0 on success, while an opener reports success as nonzero, so the result is
// turned round here.
int sdl_open(const char* url) { return SDL_OpenURL(url) == 0 ? 1 : 0; }
// Never null: the setter puts sdl_open back when given null, so callers invoke it without a test.
LngUrlOpener s_opener = sdl_open;

bool is_ps2(const LauncherModel* m) { return m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0; }

bool settings_group(const char* id) { return launcher_settings_group(id) != nullptr; }

// Whether package index i fetches into out and is shown by the mods pages.
bool fetch_listed(const ZeltraLauncherCModProvider* p, int i, ZeltraLauncherCModPackage* out) {
  // Clearing first means that any field the provider leaves unset reads as zero or empty.
  memset(out, 0, sizeof *out);
  if (!p->package_get(p->user_data, i, out)) return false;
  // The id is used as a C string from here on, so its last byte is forced to a terminator before
  // the first such use.
  out->id[sizeof out->id - 1] = 0;
  return launcher_mod_package_listed(p, out->id) && !settings_group(out->id);
}

// Called after a package is switched or an option is set, so that the BIOS status shown follows
// the change; it does nothing unless the profile offers a BIOS and has one of the two verify
// fields set.
void refresh_bios(LauncherModel* m) {
  if (m->bios_offered && (m->bios_verify || m->bios_verify_plain)) launcher_model_refresh_bios_status(m);
}

void set_status(LauncherModel* m, const char* text) { lng_set_text(m->mods_status, sizeof m->mods_status, text); }

void draw_option(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModProvider* p,
                 const ZeltraLauncherCModPackage& pkg, const ZeltraLauncherCModOption& o) {
  // The control edits this copy. If the provider refuses the new value, the next frame fetches the
  // option again and shows what the provider holds.
  char value[128];
  lng_set_text(value, sizeof value, o.value);
  // A provider without choice_get yields no choices, and the combo then shows the raw value.
  auto choice = [&](int i, ZeltraLauncherCModChoice* c) {
    return p->choice_get && p->choice_get(p->user_data, pkg.id, o.id, i, c) != 0;
  };
  if (!draw_mod_option(m, t, o, choice, pkg.id, nullptr, value)) return;
  if (!p->set_option || !p->set_option(p->user_data, pkg.id, o.id, value)) mod_note_error(m, p);
  refresh_bios(m);
}

void draw_detail(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModProvider* p, bool features) {
  ZeltraLauncherCModPackage pkg;
  // The selection may be -1, past the end or an unlisted package; a failed fetch covers these
  // cases and shows the hint instead.
  if (!fetch_listed(p, m->mod_selected, &pkg)) {
    ImGui::TextColored(vec(t->text_muted), "%s", tr("Install or select a package to configure it."));
    return;
  }
  ImGui::TextColored(vec(t->accent2), "%s", pkg.name);
  ImGui::SameLine();
  ImGui::TextColored(vec(t->text_muted), "%s", pkg.version);
  if (pkg.author[0]) draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, t);
  if (pkg.description[0]) ImGui::TextWrapped("%s", pkg.description);
  if (pkg.source_url[0]) {
    ImGui::TextColored(vec(t->text_muted), "%s", tr("Source: "));
    ImGui::SameLine(0, 0);
    draw_mod_link(pkg.source_label[0] ? pkg.source_label : tr("Project page"), pkg.source_url, t);
  }
  if (pkg.license[0]) ImGui::TextColored(vec(t->text_muted), tr("License: %s"), pkg.license);
  ImGui::Spacing();
  // Tracks whether a control already stands on this row. In feature mode the checkbox is left out,
  // and a SameLine before the first control would pull it up beside the text above.
  bool line_started = false;
  if (!features) {
    bool on = pkg.enabled != 0;
    if (ImGui::Checkbox(tr("Enabled"), &on)) {
      if (!p->enable || !p->enable(p->user_data, pkg.id, on ? 1 : 0)) mod_note_error(m, p);
      refresh_bios(m);
    }
    line_started = true;
  }
  // The combo appears only with at least two versions, as one version leaves nothing to choose.
  if (p->version_count && p->version_get && p->select && p->version_count(p->user_data, pkg.id) > 1) {
    if (line_started) ImGui::SameLine();
    line_started = true;
    ImGui::SetNextItemWidth(170);
    if (ImGui::BeginCombo("##mod_version", pkg.version)) {
      int n = p->version_count(p->user_data, pkg.id);
      for (int i = 0; i < n; i++) {
        ZeltraLauncherCModVersion v;
        memset(&v, 0, sizeof v);
        if (!p->version_get(p->user_data, pkg.id, i, &v)) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(v.version, v.selected != 0)) {
          if (!p->select(p->user_data, pkg.id, v.version)) mod_note_error(m, p);
        }
        if (v.selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
  }
  if (pkg.removable) {
    if (line_started) ImGui::SameLine();
    if (ImGui::Button(tr("Remove"))) ImGui::OpenPopup("Remove mod package?");
  }
  // Runs on each frame, whether or not Remove was pressed, because ImGui draws a popup only while
  // its Begin call is made. The name is left untranslated and must equal the OpenPopup string, as
  // it is the popup's ID.
  if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    ImGui::Text(tr("Remove %s %s from this installation?"), pkg.name, pkg.version);
    ImGui::PopTextWrapPos();
    if ((ImGui::Button(tr("Cancel"), ImVec2(110, 0)) || lng_dialog_escape())) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(tr("Remove"), ImVec2(110, 0))) {
      // The selection moves only when the provider confirms the removal.
      if (p->remove && p->remove(p->user_data, pkg.id, pkg.version))
        m->mod_selected = mod_selection_after_remove(m->mod_selected);
      else
        mod_note_error(m, p);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // In feature mode this pane stops here and lists no package options.
  if (features || pkg.option_count < 1) return;
  ImGui::Separator();
  bool first = true;
  std::string last_group;
  for (int i = 0; i < pkg.option_count && p->option_get; i++) {
    ZeltraLauncherCModOption o;
    memset(&o, 0, sizeof o);
    if (!p->option_get(p->user_data, pkg.id, i, &o)) continue;
    if (m->mod_search[0]) {
      // Reuses the package matcher for one option by swapping in its label, description and group.
      // The package's id and author stay in the copy, so a search for either one keeps all its
      // options visible, while the package's name no longer counts.
      ZeltraLauncherCModPackage copy = pkg;
      lng_set_text(copy.name, sizeof copy.name, o.label);
      std::string d = std::string(o.description) + " " + o.group;
      lng_set_text(copy.description, sizeof copy.description, d.c_str());
      if (!mod_text_matches(m->mod_search, copy)) continue;
    }
    // A heading is drawn when the group differs from the previous visible option's, so a group
    // with no match gets none, and groups ordered A, B, A show A twice. The first flag is needed
    // because an empty group equals the initial last_group and would otherwise lose its "General"
    // heading.
    if (first || last_group != o.group) {
      ImGui::Spacing();
      ImGui::TextColored(vec(t->accent), "%s", o.group[0] ? o.group : tr("General"));
      ImGui::Separator();
    }
    first = false;
    last_group = o.group;
    draw_option(m, t, p, pkg, o);
  }
}
}  // namespace

void lng_set_url_opener(LngUrlOpener opener) { s_opener = opener ? opener : sdl_open; }

// False covers both a refused scheme and an opener that failed.
bool lng_open_url(const char* url) { return lng_url_openable(url) && s_opener(url) != 0; }

bool lng_open_own_url(const char* url) { return url && *url && s_opener(url) != 0; }

void draw_mod_link(const char* label, const char* url, const LauncherTheme* t) {
  if (!lng_url_openable(url)) {
    ImGui::TextColored(vec(t->text_muted), "%s", label);
    return;
  }
  // Giving Selectable the text's own size limits the click area to the words; a zero width would
  // stretch it across the row and swallow the runs that follow. The true argument leaves out any
  // "##" suffix, as the drawn label does.
  ImVec2 size = ImGui::CalcTextSize(label, nullptr, true);
  // The URL is the ID scope, so two links with the same label but different targets stay separate.
  ImGui::PushID(url);
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
  bool clicked = ImGui::Selectable(label, false, 0, size);
  ImGui::PopStyleColor();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, b.y), lng_col(t->accent));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
  ImGui::PopID();
  if (clicked) lng_open_url(url);
}

void draw_linkified_mod_author(const char* author, const ZeltraLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* t) {
  if (!author || !*author) return;
  ImGui::TextColored(vec(t->text_muted), "%s", tr("by: "));
  // Zero spacing joins the runs as one line of text; spaces between names come from the author
  // string itself.
  for (const ModAuthorRun& r : mod_author_runs(author, links, count)) {
    ImGui::SameLine(0, 0);
    if (r.url.empty())
      ImGui::TextColored(vec(t->text_muted), "%s", r.text.c_str());
    else
      draw_mod_link(r.text.c_str(), r.url.c_str(), t);
  }
}

const char* mod_package_extension(const ZeltraLauncherCModProvider* p) {
  if (p && p->package_extension && p->package_extension[0]) return p->package_extension;
  return ".zmod";
}

const char* mod_package_filter_label(const ZeltraLauncherCModProvider* p) {
  if (p && p->package_filter_label && p->package_filter_label[0]) return p->package_filter_label;
  return "Zeltra mod package (.zmod)";
}

// All three slots are required; a provider with only some of them is treated as a plain package
// provider.
bool mod_feature_mode(const ZeltraLauncherCModProvider* p) {
  return p && p->feature_count && p->feature_get && p->feature_enable;
}

// Steps to the previous index: 3 becomes 2, while 0 and -1 stay. The result may be an unlisted
// package, which the list in draw_mod_packages corrects when it next runs.
int32_t mod_selection_after_remove(int32_t selected) { return selected > 0 ? selected - 1 : selected; }

void mod_install_package(LauncherModel* m, const char* path) {
  // A null path means the picker was cancelled, so the status text stays as it was.
  if (!path) return;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (p && p->install && p->install(p->user_data, path))
    set_status(m, "Package installed. Changes apply when you press PLAY.");
  else
    mod_note_error(m, p);
}

// The value is both input and result, and nothing is stored here: the caller must pass it to the
// provider when this returns true. The package and feature ids are used only by the text control.
bool draw_mod_option(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModOption& o,
                     const std::function<bool(int, ZeltraLauncherCModChoice*)>& choice_get, const char* package_id,
                     const char* feature_id, char (&value)[128]) {
  bool changed = false;
  ImGui::PushID(o.id);
  ImGui::BeginDisabled(o.read_only != 0);
  if (o.type == 0) {
    // Only the exact text "true" counts as on; "1" or an empty value shows as off until the user
    // clicks.
    bool on = strcmp(value, "true") == 0;
    if (ImGui::Checkbox(o.label, &on)) {
      lng_set_text(value, 128, on ? "true" : "false");
      changed = true;
    }
  } else if (o.type == 1) {
    mod_option_control(o.label, t);
    // Choices are loaded even while the combo is closed, because the preview needs the label of
    // the current value. A value that matches no choice is shown as it is.
    std::vector<ZeltraLauncherCModChoice> choices;
    for (int i = 0; i < o.choice_count; i++) {
      ZeltraLauncherCModChoice c;
      memset(&c, 0, sizeof c);
      if (choice_get(i, &c)) choices.push_back(c);
    }
    const char* preview = value;
    for (const auto& c : choices)
      if (strcmp(c.value, value) == 0) preview = c.label[0] ? c.label : c.value;
    if (ImGui::BeginCombo("##choice", preview)) {
      for (size_t i = 0; i < choices.size(); i++) {
        const ZeltraLauncherCModChoice& c = choices[i];
        bool sel = strcmp(c.value, value) == 0;
        // Index IDs keep choices with equal labels apart.
        ImGui::PushID((int)i);
        if (ImGui::Selectable(c.label[0] ? c.label : c.value, sel)) {
          lng_set_text(value, 128, c.value);
          changed = true;
        }
        if (sel) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  } else if (o.type == 4) {
    changed = draw_mod_binding_option(o, value);
  } else if (o.type == 3) {
    changed = draw_mod_text_option(m, package_id, feature_id, o, value);
  } else {
    changed = draw_mod_integer_option(o, value, false);
  }
  ImGui::EndDisabled();
  // The tooltip must still appear on a read-only option, hence the flag; the test refers to the
  // last item drawn by the control above.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && o.description[0]) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  ImGui::PopID();
  return changed;
}

bool mod_option_control(const char* label, const LauncherTheme* t) {
  if (g_psx_compact_settings) {
    float w = settings_fit_w(label, t, ImGui::GetContentRegionAvail().x, false);
    row_label_right(label, t, w);
    ImGui::SetNextItemWidth(w);
    return true;
  }
  // Taken before the label is drawn, as the label moves the cursor.
  float row_x = ImGui::GetCursorPosX();
  float avail = ImGui::GetContentRegionAvail().x;
  ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);
  ImGui::TextWrapped("%s", label);
  // 490 is the 260 label column plus the widest control, 230. A label over 240 wide, or a narrower
  // row, leaves the control on the line below.
  if (avail >= 490 && label_size.x <= 240) ImGui::SameLine(row_x + 260);
  // The lower bound of 1 matters because ImGui reads a zero or negative item width as a different
  // sizing mode.
  float w = std::max(1.0f, std::min(230.0f, ImGui::GetContentRegionAvail().x));
  ImGui::SetNextItemWidth(w);
  return true;
}

void draw_mod_install_button(LauncherModel* m) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (is_ps2(m) || !p || !p->install) return;
  const char* ext = mod_package_extension(p);
  char label[96];
  snprintf(label, sizeof label, "%s %s", tr("Install"), ext);
  if (ImGui::Button(label)) {
    char pattern[64];
    snprintf(pattern, sizeof pattern, "*%s", ext);
    // The callback may run on a later frame when the built-in browser is used, so the model must
    // outlive the pick. The pattern is copied into a string, so the local buffer may go.
    ui_pick_file(m, "Install Mod Package", {pattern}, mod_package_filter_label(p),
                 [m](const char* path) { mod_install_package(m, path); });
  }
  ImGui::SameLine();
}

void draw_mod_packages(LauncherModel* m, const LauncherTheme* t) {
  if (!m || m->setup_open || !m->mod_provider) return;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p->package_count || !p->package_get) return;
  const bool features = mod_feature_mode(p);
  draw_mod_install_button(m);
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
  if (m->mods_status[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t->warn), "%s", m->mods_status);
  }

  ImGui::BeginChild("##mod_list", ImVec2(300, 0), true);
  int count = p->package_count(p->user_data);
  if (count < 1) {
    ImGui::TextColored(vec(t->text_muted), "%s", tr("No matching packages."));
  } else {
    // Both values are gathered before the search filter, so typing a search that hides the
    // selected package does not change the selection.
    int first = -1, rows = 0;
    bool selected_listed = false;
    ZeltraLauncherCModPackage pkg;
    for (int i = 0; i < count; i++) {
      if (!fetch_listed(p, i, &pkg)) continue;
      if (first < 0) first = i;
      if (i == m->mod_selected) selected_listed = true;
      if (!mod_text_matches(m->mod_search, pkg)) continue;
      rows++;
      char text[200];
      if (features)
        snprintf(text, sizeof text, "%s\n%s", pkg.name, pkg.version);
      else
        snprintf(text, sizeof text, "%s\n%s  %s", pkg.name, pkg.version, pkg.enabled ? "[enabled]" : "[disabled]");
      // The provider's index is the ID, since two packages may share the same text; it is also
      // what mod_selected stores, not the visible row number.
      ImGui::PushID(i);
      if (ImGui::Selectable(text, i == m->mod_selected, 0, ImVec2(0, 52))) m->mod_selected = i;
      ImGui::PopID();
      if (pkg.needs_attention) ImGui::TextColored(vec(t->warn), "%s", pkg.status);
    }
    if (rows == 0) ImGui::TextColored(vec(t->text_muted), "%s", tr("No matching packages."));
    // With packages 2 and 5 listed and 0 selected, the selection becomes 2. This must happen
    // before draw_detail, which reads it in the same frame.
    if (!selected_listed && first >= 0) m->mod_selected = first;
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
  draw_detail(m, t, p, features);
  ImGui::EndChild();
}
