// The Mods page's features view: the list grouped and ordered, switching one feature or all of them,
// the detail of the selected feature with its options and resources, and the quick mods list.
#include <imgui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_mod_text_paths.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Lists the features of a mod provider, lets the user switch and configure them, and sends each
// change back through the provider's callbacks. The records are fetched again every frame, so a
// control edits a local copy and a refused change disappears on the next frame. Switches from the
// list, the detail and the quick list go through one function, which also asks for missing
// resource files. File picks answer later, so their callbacks own copies of the ids they need.
// Refusals are reported through the model's status text, and accepted changes refresh the BIOS
// status where it depends on mods.
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return launcher_i18n_text(s); }

// A model with no profile, or a profile without an id, counts as not PS2, so callers need no null
// check of their own below the model.
bool is_ps2(const LauncherModel* m) { return m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0; }

// Packages for which this is true are left out of the feature list, the quick list and the
// disabling of all features.
bool settings_group(const char* id) { return launcher_settings_group(id) != nullptr; }

// The status is recomputed only when the BIOS choice is offered and one of the two verify hooks
// exists; otherwise this does nothing, so it can be called after any change.
void refresh_bios(LauncherModel* m) {
  if (m->bios_offered && (m->bios_verify || m->bios_verify_plain)) launcher_model_refresh_bios_status(m);
}

// Reads one record into zeroed memory, so a field the provider leaves alone reads as empty or 0.
// The two ids are terminated by force because they are compared and passed back as C strings. On
// false the contents of out must not be used.
bool fetch(const ZeltraLauncherCModProvider* p, int i, ZeltraLauncherCModFeature* out) {
  memset(out, 0, sizeof *out);
  if (!p->feature_get(p->user_data, i, out)) return false;
  out->id[sizeof out->id - 1] = 0;
  out->package_id[sizeof out->package_id - 1] = 0;
  return true;
}

// The file patterns of a resource ("*.zip,hires.txt") as a list.
std::vector<std::string> split_patterns(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* c = text;; c++) {
    // The terminating zero takes the same branch as a separator, which is what pushes the last
    // pattern. Empty pieces are skipped: "*.zip;,a.txt" gives two entries, and an empty text gives
    // none.
    if (!*c || *c == ',' || *c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*c) break;
    } else if (*c != ' ') {
      cur += *c;
    }
  }
  return out;
}

void set_resource_path(LauncherModel* m, const std::string& package_id, const std::string& feature_id,
                       const std::string& resource_id, const char* path) {
  // A null path is a pick without an answer, so the stored path stays and no error is noted.
  if (!path) return;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_resource_set_path ||
      !p->feature_resource_set_path(p->user_data, package_id.c_str(), feature_id.c_str(), resource_id.c_str(), path))
    mod_note_error(m, p);
  // Runs after a refusal too, so the BIOS status follows whatever the provider holds now.
  refresh_bios(m);
}

// `then` runs once the pick answered, whatever the answer.
void pick_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                   const ZeltraLauncherCModResource& r, std::function<void()> then = nullptr) {
  // The ids are copied because the answer can come after the caller's record is gone; in the
  // detail view the resource is a local of the drawing loop. The model is captured as a bare
  // pointer and must outlive the request.
  std::string pkg = package_id, feat = feature_id, id = r.id;
  ui_pick_file(m, r.label[0] ? r.label : "Select resource", split_patterns(r.file_patterns), r.file_type_label,
               [m, pkg, feat, id, then](const char* path) {
                 set_resource_path(m, pkg, feat, id, path);
                 if (then) then();
               });
}

// Asks for the resources from the index on, one after the other: the built-in browser holds one request
// at a time, so the next opens only when the previous one answered.
void pick_resources_from(LauncherModel* m, std::shared_ptr<const std::vector<ZeltraLauncherCModResource>> list,
                         std::string pkg, std::string feat, size_t index) {
  // Ends the chain, and also covers an empty list, for which no dialog opens at all.
  if (index >= list->size()) return;
  // The shared list is captured by value, so it lives until the last answer. A cancelled pick
  // moves on as well: with three missing files, cancelling the first still asks for the second and
  // third.
  pick_resource(m, pkg.c_str(), feat.c_str(), (*list)[index],
                [m, list, pkg, feat, index] { pick_resources_from(m, list, pkg, feat, index + 1); });
}

// Asks for each required resource the newly enabled feature still lacks.
void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_resource_count || !p->feature_resource_get) return;
  // Both callbacks were checked above, as a provider may leave them out; a count of 0 or less
  // simply leaves the list empty.
  int n = p->feature_resource_count(p->user_data, package_id, feature_id);
  auto missing = std::make_shared<std::vector<ZeltraLauncherCModResource>>();
  for (int i = 0; i < n; i++) {
    ZeltraLauncherCModResource r;
    memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user_data, package_id, feature_id, i, &r)) continue;
    // Only required resources that are not yet ok are collected. The list is fixed here, before
    // the first dialog, and is not checked again between picks.
    if (r.required && !r.ok) missing->push_back(r);
  }
  pick_resources_from(m, missing, package_id, feature_id, 0);
}

// Draws one option and stores an edit at once. The result tells that the user changed the value,
// and stays true when the provider refused it; the refusal shows only as the noted error.
bool feature_option(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModProvider* p,
                    const ZeltraLauncherCModFeature& f, const ZeltraLauncherCModOption& o) {
  // The widgets edit this copy, never the provider's record, so o.value keeps the stored text
  // until the provider is asked to change it.
  char value[128];
  lng_set_text(value, sizeof value, o.value);
  // Hands the choices of this option to the widget by index. False means there is no such choice
  // or the provider has no choice callback.
  auto choice = [&](int i, ZeltraLauncherCModChoice* c) {
    return p->feature_choice_get && p->feature_choice_get(p->user_data, f.package_id, f.id, o.id, i, c) != 0;
  };
  if (!draw_mod_option(m, t, o, choice, f.package_id, f.id, value)) return false;
  if (!p->feature_set_option || !p->feature_set_option(p->user_data, f.package_id, f.id, o.id, value))
    mod_note_error(m, p);
  refresh_bios(m);
  return true;
}

// Draws from a record fetched earlier in the same frame. A switch made here therefore does not
// alter f, and the texts below the checkbox show the old state until the next frame.
void draw_feature_detail(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModProvider* p,
                         const ZeltraLauncherCModFeature& f) {
  ImGui::TextColored(vec(t->accent2), "%s", f.name);
  if (f.package_name[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t->text_muted), "%s %s", f.package_name, f.package_version);
  }
  if (f.author[0]) draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, t);
  if (f.description[0]) ImGui::TextWrapped("%s", f.description);
  if (f.source_url[0]) {
    ImGui::TextColored(vec(t->text_muted), "%s", tr("Source: "));
    ImGui::SameLine(0, 0);
    draw_mod_link(f.source_label[0] ? f.source_label : tr("Project page"), f.source_url, t);
  }
  if (f.status[0]) ImGui::TextColored(vec(f.needs_attention ? t->warn : t->text_muted), "%s", f.status);
  ImGui::Spacing();
  bool on = f.enabled != 0;
  if (ImGui::Checkbox(tr("Enabled"), &on)) change_mod_feature(m, f, on);
  // The quick list checkbox appears only for providers that can store the mark. The write sits
  // behind the checkbox in the condition, so the provider is called only on a click, and an error
  // is noted only when it refuses.
  if (p->feature_set_quick) {
    ImGui::SameLine();
    bool quick = f.quick != 0;
    if (ImGui::Checkbox(tr("Show in Quick Mods"), &quick) &&
        !p->feature_set_quick(p->user_data, f.package_id, f.id, quick ? 1 : 0))
      mod_note_error(m, p);
  }
  // Diagnostics the runtime found for this feature.
  int findings = p->diagnostic_count && p->diagnostic_get ? p->diagnostic_count(p->user_data, f.package_id, f.id) : 0;
  // With no diagnostic callbacks the count is 0. An entry that cannot be read is skipped without
  // ending the loop, so later findings still appear.
  for (int i = 0; i < findings; i++) {
    ZeltraLauncherCModDiagnostic d;
    memset(&d, 0, sizeof d);
    if (!p->diagnostic_get(p->user_data, f.package_id, f.id, i, &d)) continue;
    // A severity above 0 takes the warning colour, and 0 or less is shown as a muted remark.
    ImGui::PushStyleColor(ImGuiCol_Text, vec(d.severity > 0 ? t->warn : t->text_muted));
    ImGui::TextWrapped("%s", d.message);
    ImGui::PopStyleColor();
  }
  // Resources.
  int resources = p->feature_resource_count && p->feature_resource_get
                      ? p->feature_resource_count(p->user_data, f.package_id, f.id)
                      : 0;
  if (resources > 0) {
    ImGui::Spacing();
    ImGui::TextColored(vec(t->accent), "%s", tr("Resources"));
    ImGui::Separator();
  }
  for (int i = 0; i < resources; i++) {
    ZeltraLauncherCModResource r;
    memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user_data, f.package_id, f.id, i, &r)) continue;
    // Each row has a button with the same caption, so the row index goes on the id stack to keep
    // their ids apart.
    ImGui::PushID(i);
    ImGui::TextUnformatted(r.label);
    ImGui::SameLine();
    if (ImGui::SmallButton(tr("Browse..."))) pick_resource(m, f.package_id, f.id, r);
    char shown[384];
    elide_left(r.path[0] ? r.path : tr("No file selected"), ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    ImGui::TextColored(vec(t->text_muted), "%s", shown);
    if (r.status[0]) ImGui::TextColored(vec(r.ok ? t->good : t->warn), "%s", r.status);
    ImGui::PopID();
  }
  // Options.
  if (f.option_count > 0 && p->feature_option_get) {
    // Needed beside last_group, which starts empty: a first option without a group would compare
    // equal and get no heading. Groups "", "", "Video" give the headings "Options" and "Video".
    bool first = true;
    std::string last_group;
    for (int i = 0; i < f.option_count; i++) {
      ZeltraLauncherCModOption o;
      memset(&o, 0, sizeof o);
      if (!p->feature_option_get(p->user_data, f.package_id, f.id, i, &o)) continue;
      // A heading is drawn whenever the group differs from that of the option before it. The
      // provider's order is kept, so options of one group need to be adjacent to share a single
      // heading.
      if (first || last_group != o.group) {
        ImGui::Spacing();
        ImGui::TextColored(vec(t->accent), "%s", o.group[0] ? o.group : tr("Options"));
        ImGui::Separator();
      }
      first = false;
      last_group = o.group;
      feature_option(m, t, p, f, o);
    }
  }
}

void draw_feature_row(LauncherModel* m, const LauncherTheme* t, const ModFeatureListItem& item) {
  const ZeltraLauncherCModFeature& f = item.feature;
  // Both ids are pushed because a feature id alone can repeat: several packages may each have an
  // "osd", and every row uses the label "##enabled".
  ImGui::PushID(f.package_id);
  ImGui::PushID(f.id);
  bool on = f.enabled != 0;
  if (ImGui::Checkbox("##enabled", &on)) change_mod_feature(m, f, on);
  if (ImGui::IsItemHovered()) {
    std::string tip = std::string(tr(f.enabled ? "Disable" : "Enable")) + " " + f.name + "\n" + f.description;
    if (f.status[0]) tip += std::string("\n") + f.status;
    // The text comes from the package, so it is passed as an argument and not as the format, where
    // a percent sign would be interpreted.
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (f.needs_attention) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t->warn), "!");
    if (f.status[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.status);
  }
  if (f.maturity == 1) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t->warn), "EXP");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "EXPERIMENTAL\nWorks, but has not been validated on this game. Expect rough edges, and turn "
          "it off if something looks wrong.");
  } else if (f.maturity == 2) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t->accent2), "DEV");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "DEVELOPER\nA work-in-progress instrument rather than a player feature. Released builds do "
          "not include it -- you are seeing it because this is a local build.");
  }
  ImGui::SameLine();
  char text[320];
  // The package name becomes a second line unless it is empty or the same as the feature name,
  // which would only show the name twice.
  if (f.package_name[0] && strcmp(f.package_name, f.name) != 0)
    snprintf(text, sizeof text, "%s\n%s", f.name, f.package_name);
  else
    snprintf(text, sizeof text, "%s", f.name);
  // The selection stores the provider's index, not the row's position, so sorting and searching do
  // not change which feature it means. The height of 44 is given explicitly, so rows with one and
  // two lines are equally tall.
  if (ImGui::Selectable(text, item.index == m->mod_feature_selected, 0, ImVec2(0, 44)))
    m->mod_feature_selected = item.index;
  ImGui::PopID();
  ImGui::PopID();
}
}  // namespace

// The "Advanced" group sorts after all others, and "debug-server" comes last within its group; the
// rest goes by group, name, package and id. Group is compared before name so that equal groups end
// up adjacent, which the list relies on for its headers. The comparison is by bytes, so "Zoom"
// comes before "audio".
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
  const ZeltraLauncherCModFeature &x = a.feature, &y = b.feature;
  bool xa = strcmp(x.group, "Advanced") == 0, ya = strcmp(y.group, "Advanced") == 0;
  if (xa != ya) return ya;
  int c = strcmp(x.group, y.group);
  if (c != 0) return c < 0;
  bool xd = strcmp(x.id, "debug-server") == 0, yd = strcmp(y.id, "debug-server") == 0;
  if (xd != yd) return yd;
  if ((c = strcmp(x.name, y.name)) != 0) return c < 0;
  if ((c = strcmp(x.package_id, y.package_id)) != 0) return c < 0;
  return strcmp(x.id, y.id) < 0;
}

// Looks for a feature of the same package by id, going through the records in order and stopping
// at the first match. out may be null for a plain existence test, and it is left untouched when
// nothing matches.
bool diagnostic_sibling(const ZeltraLauncherCModProvider* p, const ZeltraLauncherCModFeature& f, const char* sibling_id,
                        ZeltraLauncherCModFeature* out) {
  if (!p || !p->feature_count || !p->feature_get || !sibling_id) return false;
  int n = p->feature_count(p->user_data);
  ZeltraLauncherCModFeature s;
  for (int i = 0; i < n; i++) {
    if (!fetch(p, i, &s)) continue;
    if (strcmp(s.package_id, f.package_id) == 0 && strcmp(s.id, sibling_id) == 0) {
      if (out) *out = s;
      return true;
    }
  }
  return false;
}

// Joins the searchable fields with spaces, so the end of one and the start of the next do not run
// together into a word.
std::string mod_feature_haystack(const ZeltraLauncherCModFeature& f) {
  std::string h;
  h.reserve(1200);
  for (const char* part : {f.name, f.id, f.group, f.author, f.description, f.package_name, f.package_id}) {
    if (!h.empty()) h += ' ';
    h += part;
  }
  // The row shows only the badges EXP and DEV; the full words are added here so that the maturity
  // is part of the searched text.
  if (f.maturity == 1) h += " EXPERIMENTAL";
  if (f.maturity == 2) h += " DEVELOPER";
  return h;
}

// Fills out for one frame. out.rows holds pointers into out.listed, so the rows are valid only
// while that vector is neither changed nor destroyed. first_listed and selected_listed ignore the
// search, which lets the caller keep its selection while the user types.
void mod_feature_rows(const ZeltraLauncherCModProvider* p, const char* search, int32_t selected, ModFeatureRows& out) {
  out.listed.clear();
  out.rows.clear();
  out.first_listed = -1;
  out.selected_listed = false;
  // Tested after the clearing, so a provider without features leaves an empty result and not the
  // rows of the previous call.
  if (!mod_feature_mode(p)) return;
  int n = p->feature_count(p->user_data);
  out.listed.reserve(n > 0 ? n : 0);
  // Packages that have an "inputs" feature, listed or not: their "osd" gives way to it. One pass
  // instead of a sibling search per "osd" row.
  std::vector<std::string> with_inputs;
  bool has_osd = false;
  ModFeatureListItem item;
  for (int i = 0; i < n; i++) {
    item.index = i;
    if (!fetch(p, i, &item.feature)) continue;
    if (strcmp(item.feature.id, "inputs") == 0) with_inputs.push_back(item.feature.package_id);
    if (!launcher_mod_feature_listed(p, &item.feature) || settings_group(item.feature.package_id)) continue;
    has_osd = has_osd || strcmp(item.feature.id, "osd") == 0;
    out.listed.push_back(item);
  }
  // The names are sorted because the test below is a binary search. If package "a" has "osd" and
  // "inputs" while "b" has only "osd", the first "osd" is dropped and the second stays.
  if (has_osd && !with_inputs.empty()) {
    std::sort(with_inputs.begin(), with_inputs.end());
    auto gives_way = [&](const ModFeatureListItem& it) {
      return strcmp(it.feature.id, "osd") == 0 &&
             std::binary_search(with_inputs.begin(), with_inputs.end(), std::string(it.feature.package_id));
    };
    // Must come before the row pointers are taken, since erasing moves the records that follow.
    out.listed.erase(std::remove_if(out.listed.begin(), out.listed.end(), gives_way), out.listed.end());
  }
  out.rows.reserve(out.listed.size());
  for (const ModFeatureListItem& it : out.listed) {
    if (out.first_listed < 0) out.first_listed = it.index;
    if (it.index == selected) out.selected_listed = true;
    if (search && *search && !mod_search_contains(mod_feature_haystack(it.feature).c_str(), search)) continue;
    out.rows.push_back(&it);
  }
  // The records are large: sort pointers to them.
  std::stable_sort(out.rows.begin(), out.rows.end(),
                   [](const ModFeatureListItem* x, const ModFeatureListItem* y) { return mod_feature_less(*x, *y); });
}

// The one path for switching a feature from the page and the quick list. True means that the
// provider accepted the switch, not that the feature has all its files: the picks started here may
// still be open.
bool change_mod_feature(LauncherModel* m, const ZeltraLauncherCModFeature& f, bool enable) {
  if (!m) return false;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  // The checks run left to right, so the provider is called only if mods may be opened now and the
  // feature is a listed one. A failure of any of them is handled like a refusal by the provider.
  bool ok = p && p->feature_enable && launcher_model_can_open_mods(m) && launcher_mod_feature_listed(p, &f) &&
            p->feature_enable(p->user_data, f.package_id, f.id, enable ? 1 : 0);
  if (!ok) {
    mod_note_error(m, p);
    refresh_bios(m);  // in every case, a refused switch too
    return false;
  }
  // Follows the accepted switch, so a refused feature never opens a file dialog. Each picked file
  // refreshes the BIOS status again when its answer arrives.
  if (enable) prompt_missing_mod_resources(m, f.package_id, f.id);
  refresh_bios(m);
  return true;
}

// Switches off every enabled feature outside the settings groups, listed or not. At the first
// refusal it stops and tries to turn the ones already switched off back on.
void mod_disable_all(LauncherModel* m) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  if (!mod_feature_mode(p)) return;
  int n = p->feature_count(p->user_data);
  // All records are read before the first switch, so the loop works on one snapshot of ids and
  // states. It must not grow after this, because switched keeps pointers into it.
  std::vector<ZeltraLauncherCModFeature> all;
  all.reserve(n > 0 ? n : 0);
  ZeltraLauncherCModFeature f;
  for (int i = 0; i < n; i++)
    if (fetch(p, i, &f)) all.push_back(f);
  std::vector<const ZeltraLauncherCModFeature*> switched;
  bool failed = false;
  for (const ZeltraLauncherCModFeature& g : all) {
    if (settings_group(g.package_id) || !g.enabled) continue;
    if (!p->feature_enable(p->user_data, g.package_id, g.id, 0)) {
      failed = true;
      break;
    }
    switched.push_back(&g);
  }
  if (failed) {
    // The reason is copied before the rollback, as the provider calls there could replace the
    // error text that belongs to the refusal.
    char reason[256] = "";
    const char* e = p->error ? p->error(p->user_data) : nullptr;
    if (e) lng_set_text(reason, sizeof reason, e);
    // Undone in reverse order: if A and B went off and C refused, B is turned on again first and
    // then A. The results are not checked, and the message shown stays that of the first refusal.
    for (auto it = switched.rbegin(); it != switched.rend(); ++it)
      p->feature_enable(p->user_data, (*it)->package_id, (*it)->id, (*it)->enabled ? 1 : 0);
    if (reason[0])
      lng_set_text(m->mods_status, sizeof m->mods_status, reason);
    else
      mod_note_error(m, p);
    return;
  }
  refresh_bios(m);
  lng_set_text(m->mods_status, sizeof m->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

void draw_mod_features(LauncherModel* m, const LauncherTheme* t) {
  if (!m || m->setup_open || !mod_feature_mode(m->mod_provider)) return;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  draw_mod_install_button(m);
  // Handled before the records are fetched below, so the list drawn in this same frame already
  // shows the features as off.
  if (ImGui::Button(tr("Disable all"))) mod_disable_all(m);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", is_ps2(m) ? "Disable every mod feature" : "Disable every installed mod feature");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", tr(is_ps2(m) ? "Search mods..." : "Search features, groups, packages..."),
                           m->mod_search, sizeof m->mod_search);
  if (m->mods_status[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
    ImGui::TextWrapped("%s", m->mods_status);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));

  int n = p->feature_count(p->user_data);
  // The provider may have fewer features than in the last frame, so the stored index is brought
  // back into range: 7 with 5 features becomes 4.
  if (n < 1)
    m->mod_feature_selected = 0;
  else if (m->mod_feature_selected >= n)
    m->mod_feature_selected = n - 1;
  static ModFeatureRows rows;  // kept between frames for its storage
  mod_feature_rows(p, m->mod_search, m->mod_feature_selected, rows);
  // A selection that is no longer listed moves to the listed feature with the lowest provider
  // index, which need not be the top row after sorting. A row hidden only by the search keeps its
  // selection.
  if (!rows.selected_listed && rows.first_listed >= 0) m->mod_feature_selected = rows.first_listed;

  // The list takes 42 percent of the width but at least 300: 1000 gives 420, while 600 would give
  // 252 and is raised to 300.
  float list_w = std::max(300.0f, ImGui::GetContentRegionAvail().x * 0.42f);
  ImGui::BeginChild("##mod_feature_list", ImVec2(list_w, 0), true);
  const ModFeatureListItem* shown = nullptr;
  // Walks over runs of equal groups, one header per run. The rows are sorted by group, so a group
  // forms a single run and its header id occurs once.
  for (size_t i = 0; i < rows.rows.size();) {
    const char* group = rows.rows[i]->feature.group;
    size_t end = i;
    while (end < rows.rows.size() && strcmp(rows.rows[end]->feature.group, group) == 0) end++;
    // While a search is active each header is forced open, so a match cannot hide in a collapsed
    // group.
    if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
    // The part after the three # marks alone makes the id, so the header keeps its open state
    // whatever caption stands before it. A nameless group gets a fixed id of its own.
    std::string header = std::string(group[0] ? group : tr("General")) + "###" + (group[0] ? group : "##general");
    if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (size_t k = i; k < end; k++) draw_feature_row(m, t, *rows.rows[k]);
    }
    i = end;
  }
  // Looked up after the rows were drawn, so a click shows its detail in the same frame. If the
  // search hides the selected feature, nothing is found and the hint is drawn in its place.
  for (const ModFeatureListItem* item : rows.rows)
    if (item->index == m->mod_feature_selected) shown = item;
  if (rows.rows.empty())
    ImGui::TextColored(vec(t->text_muted), "%s",
                       tr(rows.first_listed >= 0 ? "No matching features." : "No mod features installed."));
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
  if (shown)
    draw_feature_detail(m, t, p, shown->feature);
  else
    ImGui::TextColored(vec(t->text_muted), "%s", tr("Install or select a feature to configure it."));
  ImGui::EndChild();
}

// Gives code outside this file the same drawing and storing of an option, as the function it calls
// is local to the file.
bool draw_mod_feature_option(LauncherModel* m, const LauncherTheme* t, const ZeltraLauncherCModProvider* p,
                             const ZeltraLauncherCModFeature& f, const ZeltraLauncherCModOption& o) {
  return feature_option(m, t, p, f, o);
}

void draw_quick_mods(LauncherModel* m) {
  eyebrow_tracked("Quick Mods");
  if (!m || !mod_feature_mode(m->mod_provider)) return;
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  std::vector<ModFeatureListItem> rows;
  int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; i++) {
    ModFeatureListItem item;
    item.index = i;
    if (!fetch(p, i, &item.feature) || !item.feature.quick || settings_group(item.feature.package_id) ||
        !launcher_mod_feature_listed(p, &item.feature))
      continue;
    rows.push_back(item);
  }
  // Same order as on the Mods page. The records themselves are moved here, because this list has
  // no separate pointer list.
  std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
  ImGui::BeginChild("##quick_mod_list", ImVec2(0, 0), false);
  bool allowed = launcher_model_can_open_mods(m);
  ImGui::BeginDisabled(!allowed);
  for (const ModFeatureListItem& item : rows) {
    const ZeltraLauncherCModFeature& f = item.feature;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    bool changed = ImGui::Checkbox("##enabled", &on);
    bool hovered = ImGui::IsItemHovered();
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(f.name);
    ImGui::PopTextWrapPos();
    hovered = hovered || ImGui::IsItemHovered();
    // The name is plain text and works as an extension of the checkbox. It needs its own test of
    // allowed, and it takes the new state from the record.
    if (allowed && ImGui::IsItemClicked()) {
      on = !(f.enabled != 0);
      changed = true;
    }
    if (changed) change_mod_feature(m, f, on);
    // A feature that needs attention shows its own status; any other row shows the page's last
    // message, if there is one.
    if (hovered) {
      if (f.needs_attention)
        ImGui::SetTooltip("%s", f.status);
      else if (m->mods_status[0])
        ImGui::SetTooltip("%s", m->mods_status);
    }
    ImGui::PopID();
    ImGui::PopID();
  }
  ImGui::EndDisabled();
  ImGui::EndChild();
}

bool draw_mod_integer_option(const ZeltraLauncherCModOption& o, char (&value)[128], bool compact) {
  (void)compact;
  // Text that is not a number reads as 0. In a ranged option that is then clamped, so with a range
  // of 5 to 50 the slider starts at 5.
  long long v = strtoll(value, nullptr, 10);
  long long lo = o.min, hi = o.max;
  // A range counts only when min is below max; equal or reversed limits select the unbounded input
  // field below.
  bool ranged = lo < hi;
  bool changed = false;
  mod_option_control(o.label, g_th);
  if (ranged) {
    // Clamping alone does not count as a change, so an out-of-range value is shown at the limit
    // but stays as stored until the slider is moved.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    int64_t val = v;
    int64_t vmin = lo, vmax = hi;
    changed = ImGui::SliderScalar("##int", ImGuiDataType_S64, &val, &vmin, &vmax, "%lld");
    // Snaps down to a step counted from the minimum, by integer division: with minimum 5 and step
    // 10, 27 becomes 5 + 22 / 10 * 10 = 25.
    if (changed && o.step > 1) val = vmin + (val - vmin) / o.step * o.step;
    v = val;
  } else {
    int64_t val = v, step = o.step > 0 ? o.step : 1;
    changed = ImGui::InputScalar("##int", ImGuiDataType_S64, &val, &step, &step, "%lld");
    v = val;
  }
  if (changed) snprintf(value, sizeof value, "%lld", v);
  return changed;
}

bool draw_mod_text_option(LauncherModel* m, const char* package_id, const char* feature_id,
                          const ZeltraLauncherCModOption& o, char (&value)[128]) {
  (void)m;
  (void)package_id;
  (void)feature_id;
  mod_option_control(o.label, g_th);
  // Reports a change on Enter or when the field loses focus after an edit, so the provider is not
  // written on each key press.
  return ImGui::InputText("##text", value, sizeof value, ImGuiInputTextFlags_EnterReturnsTrue) ||
         ImGui::IsItemDeactivatedAfterEdit();
}

// The option whose binding is being captured (its ImGui id; 0 for none), so that only it takes the token.
static ImGuiID s_binding_option = 0;

bool draw_mod_binding_option(const ZeltraLauncherCModOption& o, char (&value)[128]) {
  mod_option_control(o.label, g_th);
  // Taken from the fixed text alone, because the button's label, and with it the button's own id,
  // changes with the binding shown.
  ImGuiID id = ImGui::GetID("##binding");
  bool mine = s_binding_option == id;
  bool changed = false;
  if (mine && !lng_mod_binding_capture_active()) {
    // The capture ended: a token is the new binding, none means it was cancelled.
    const char* token = lng_mod_binding_capture_token();
    // The same token again is not a change, so it causes no write to the provider.
    if (token && *token && strcmp(token, value) != 0) {
      lng_set_text(value, sizeof value, token);
      changed = true;
    }
    lng_mod_binding_capture_cancel();
    // Releases the capture after the token was copied; without this the option would take the same
    // token again in the next frame.
    s_binding_option = 0;
    mine = false;
  }
  const char* shown = mine       ? launcher_i18n_text("Press a key or mouse button (Esc cancels)")
                      : value[0] ? value
                                 : launcher_i18n_text("(unbound)");
  char label[192];
  snprintf(label, sizeof label, "%s##binding", shown);
  const float kClearWidth = 64;
  // The Clear button exists only for a bound option that is not being captured, and its width with
  // the spacing is taken off the main button so that both fit the control width.
  float clear_w = value[0] && !mine ? kClearWidth + ImGui::GetStyle().ItemSpacing.x : 0;
  float width = ImGui::CalcItemWidth() - clear_w;  // the control width the option row set
  if (ImGui::Button(label, ImVec2(width > 60 ? width : 60, 0)) && !mine) {
    // The option record carries no wheel mark here, so the wheel counts as a binding like a button.
    lng_mod_binding_capture_start(true);
    s_binding_option = id;
  }
  if (clear_w > 0) {
    ImGui::SameLine();
    bool pressed = ImGui::Button(launcher_i18n_text("Clear"), ImVec2(kClearWidth, 0));
    if (pressed) {
      value[0] = 0;
      changed = true;
    }
  }
  return changed;
}
