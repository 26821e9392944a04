// The video panel's "Shader" row: presets found under assets/shaders, a picked file, or none.
#include <SDL.h>
#include <imgui.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

namespace fs = std::filesystem;

// Scans a folder tree for shader presets and draws the row that picks one. A refresh empties the
// shared list g_shader_presets and fills it again, giving each file a display name made from its
// relative path. The row then compares every entry with the stored path on disk to find the
// selected one, and hands a new choice to the model in the form shader_stored_path gives it. The
// folder is resolved on the first request and kept, unless a caller has set another one. As each
// refresh rebuilds the list, pointers into it do not outlive the next refresh.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {
const char* tr(const char* s) { return launcher_i18n_text(s); }

std::string& folder_slot() {
  static std::string folder;
  return folder;
}
bool& folder_resolved() {
  static bool resolved = false;
  return resolved;
}

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Compares the files on disk, not the texts, so "a/../b.glsl" and "b.glsl" match when they lead to
// one file. A path that cannot be looked up counts as no match.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
  return !ec && same;
}
}  // namespace

const std::string& shader_folder() {
  if (!folder_resolved()) {
    folder_slot() = asset("assets/shaders");
    folder_resolved() = true;
  }
  return folder_slot();
}

// Null drops the folder and the flag, so the next shader_folder() call resolves the asset folder
// again. An empty string counts as resolved, and refresh_shader_presets then leaves the list
// empty.
void lng_set_shader_folder(const char* folder) {
  folder_slot() = folder ? folder : "";
  folder_resolved() = folder != nullptr;
}

std::string shader_display_name(const std::string& relative) {
  std::string s = slashes(relative);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  // A dot is an extension only after the last slash: "crt.v2/royale" keeps its whole name, while
  // "crt/royale.glslp" loses ".glslp".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  for (char& c : s)
    if (c == '-' || c == '/' || c == '_') c = ' ';
  bool start = true;
  for (char& c : s) {
    if (c == ' ' || c == '\t') {
      start = true;
    } else {
      // Raises just the first letter of a word and leaves the rest alone, so "crt/CRT-geom"
      // becomes "Crt CRT Geom".
      if (start && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
      start = false;
    }
  }
  return s;
}

void refresh_shader_presets() {
  g_shader_presets.clear();
  const std::string& root = shader_folder();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  // An error while walking ends the scan without an exception; the presets found up to then stay
  // and are still sorted.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2) || e2) continue;
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = (char)tolower((unsigned char)c);
    if (ext != ".glsl" && ext != ".glslp") continue;
    fs::path rel = it->path().lexically_relative(root);
    if (rel.empty()) continue;
    bool hidden = false;
    // One part starting with '.' or '_' hides the file, so a folder "_include" hides all below it.
    // Only parts below the root are tested; the root's own path may contain such names.
    for (const fs::path& part : rel) {
      std::string p = part.string();
      if (p.empty() || p[0] == '.' || p[0] == '_') hidden = true;
    }
    if (hidden) continue;
    g_shader_presets.push_back({shader_display_name(rel.generic_string()), slashes(it->path().string())});
  }
  std::sort(g_shader_presets.begin(), g_shader_presets.end(),
            [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

// Tries the stored path as it stands, then through asset(), so that a stored "assets/shaders/..."
// can match a preset listed under the resolved folder.
bool shader_path_matches(const std::string& preset, const char* stored) {
  if (!stored || !stored[0]) return false;
  if (same_file(preset, stored)) return true;
  return same_file(preset, asset(stored));
}

std::string shader_stored_path(const LauncherModel* m, const ShaderPresetEntry& preset) {
  bool nes_like = (m->profile && m->profile->id && strcmp(m->profile->id, "nes") == 0) || m->snes_settings;
  std::error_code ec;
  fs::path rel;
  // Relative to the shader folder here, so <folder>/crt/a.glslp is stored as
  // "assets/shaders/crt/a.glslp"; other profiles store the path relative to the working directory.
  if (nes_like)
    rel = fs::path(preset.path).lexically_relative(shader_folder());
  else
    rel = fs::path(preset.path).lexically_relative(fs::current_path(ec));
  // lexically_relative gives an empty path when the two have no common base, such as different
  // drives; the preset's full path is stored then.
  if (ec || rel.empty()) return preset.path;
  if (nes_like) return "assets/shaders/" + rel.generic_string();
  return rel.generic_string();
}

void draw_shader_row(LauncherModel* m, const LauncherTheme* t, float width) {
  refresh_shader_presets();
  const char* stored = m->settings.shader_path;
  const ShaderPresetEntry* current = nullptr;
  for (const ShaderPresetEntry& e : g_shader_presets)
    if (shader_path_matches(e.path, stored)) {
      current = &e;
      break;
    }
  row_label("Shader", t);
  const char* preview = current ? current->name.c_str() : stored[0] ? tr("Custom") : tr("None");
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##shader_preset", preview)) {
    // Rebuilding the list frees the strings behind current and preview, so neither may be read
    // from here on.
    refresh_shader_presets();
    if (ImGui::Selectable(tr("None"), !stored[0])) launcher_model_clear_shader_path(m);
    bool matched = false;
    for (size_t i = 0; i < g_shader_presets.size(); i++) {
      const ShaderPresetEntry& e = g_shader_presets[i];
      bool sel = shader_path_matches(e.path, stored);
      matched = matched || sel;
      // Two presets can have the same display name ("a-b" and "a_b"), so the index keeps their
      // ImGui IDs apart.
      ImGui::PushID((int)i);
      if (ImGui::Selectable(e.name.c_str(), sel)) launcher_model_set_shader_path(m, shader_stored_path(m, e).c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.path.c_str());
      ImGui::PopID();
    }
    if (stored[0] && !matched) ImGui::Selectable(tr("Custom"), true, ImGuiSelectableFlags_Disabled);
    ImGui::EndCombo();
  }
  if (stored[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", stored);
  ImGui::SameLine();
  if (ImGui::Button(tr("Browse"), ImVec2(64, 30)))
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)", [m](const char* path) {
      if (path) launcher_model_set_shader_path(m, path);
    });
  ImGui::SameLine();
  if (ImGui::Button(tr("Folder"), ImVec2(64, 30))) {
    std::error_code ec;
    // Creates the folder first, so that the button has something to open before any preset was
    // added.
    fs::create_directories(shader_folder(), ec);
    fs::path abs = fs::absolute(shader_folder(), ec);
    if (!ec) lng_open_own_url(launcher_directory_path_url(abs.lexically_normal().string()).c_str());
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Open assets/shaders to add presets."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!stored[0]);
  if (ImGui::Button(tr("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
  ImGui::EndDisabled();
}
