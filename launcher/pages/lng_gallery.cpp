// Cover pictures for the game page: the one downloaded cover, and the gallery of every picture in
// the folder named after the disc's serial.
#include <ctype.h>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_cover.h"
#include "launcher/shell/launcher_services.h"

namespace fs = std::filesystem;

namespace {
// Finds the cover pictures for a disc serial, loads them as textures and draws them with arrows
// and an enlarged popup. Drawing compares the serial with the loaded one each frame and rescans
// only when it changed, so the folder is not read while the serial stays the same. Scanning
// filters and orders the files, then a pixel budget decides which textures stay loaded. Without
// gallery pictures the single downloaded cover is drawn. The state is global and owns its
// textures, which have to be released explicitly.
constexpr int64_t kPixelBudget = 33554432;
constexpr uintmax_t kMaxFileBytes = 33554432;

std::string g_cover_path;

// entries holds all files found and textures only those loaded within the budget, so the two can
// differ in length and an index into one does not fit the other.
struct Artwork {
  std::string key;
  std::vector<std::string> entries;
  std::vector<LauncherTexture> textures;
  uint32_t shown = 0;
  bool open = false;
};
Artwork g_artwork;

std::string lowered(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Adds a picture of w by h to the running total when the budget still holds it.
bool budget_take(int64_t& total, int64_t w, int64_t h) {
  // Computed in 64 bits so large sizes do not overflow. Two pictures of 4096 by 4096 fill the
  // budget exactly, and after them even one pixel is refused.
  const int64_t px = w * h;
  if (px < 0 || total + px > kPixelBudget) return false;
  total += px;
  return true;
}

// The key becomes one folder name below the artwork folder, so separators are refused, and so is a
// leading dot, which rules out "..".
bool key_ok(const std::string& key) {
  if (key.empty() || key.size() > 64 || key[0] == '.') return false;
  for (char c : key)
    if (!(isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.') || (unsigned char)c >= 0x80) return false;
  return true;
}

void free_gallery() {
  for (LauncherTexture& t : g_artwork.textures) launcher_texture_free(&t);
  g_artwork.textures.clear();
  g_artwork.entries.clear();
}

void rebuild(const LauncherModel* m, const std::string& key) {
  free_gallery();
  // Stored even if no picture is found, so an empty folder is not scanned again every frame.
  g_artwork.key = key;
  g_artwork.shown = 0;
  g_artwork.open = false;
  // The game's own folder when the game names one, else the assets folder.
  const char* game = m ? m->game_dir : nullptr;
  fs::path base = fs::path(game && *game ? std::string(game) : asset("")).lexically_normal();
  // A path ending in a slash has an empty last part; the parent step removes the slash.
  if (base.filename().empty()) base = base.parent_path();
  g_artwork.entries = launcher_artwork::scan((base / "artwork").string(), key);
  int64_t total = 0;
  for (const std::string& e : g_artwork.entries) {
    LauncherTexture t{};
    launcher_texture_load(&t, e.c_str());
    if (!t.id) continue;
    // A picture over the budget is freed at once and skipped, while a smaller one after it may
    // still fit.
    if (!budget_take(total, t.width, t.height)) {
      launcher_texture_free(&t);
      continue;
    }
    g_artwork.textures.push_back(t);
  }
}

// Fits a picture into w by h keeping its aspect.
ImVec2 fitted(const LauncherTexture& t, float w, float h) {
  if (t.width <= 0 || t.height <= 0) return ImVec2(0, 0);
  // The smaller ratio wins: 600 by 800 in a 300 by 300 box scales by 0.375 to 225 by 300. Small
  // pictures are enlarged too.
  float s = std::min(w / t.width, h / t.height);
  return ImVec2(std::max(1.0f, t.width * s), std::max(1.0f, t.height * s));
}

void draw_fitted(const LauncherTexture& t, float w, float h, const char* button_id) {
  ImVec2 size = fitted(t, w, h);
  float x = ImGui::GetCursorPosX() + (w - size.x) / 2;
  ImGui::SetCursorPosX(x);
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddImage((ImTextureID)(intptr_t)t.id, p, ImVec2(p.x + size.x, p.y + size.y));
  // The image itself takes no input; this button over it lets the caller ask for clicks and
  // hovering right after the call.
  ImGui::InvisibleButton(button_id, size);
}
}  // namespace

// Sort key by file name only, ignoring case; the first match decides, so a name with both "front"
// and "back" ranks 0.
int launcher_artwork::rank(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  name = lowered(name);
  if (name.find("front") != std::string::npos) return 0;
  if (name.find("back") != std::string::npos) return 1;
  if (name.find("disc") != std::string::npos) return 2;
  return 3;
}

std::vector<std::string> launcher_artwork::scan(const std::string& base, const std::string& key) {
  std::vector<std::string> out;
  if (!key_ok(key)) return out;
  try {
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(base) / key, ec);
    if (ec) return {};
    folder = folder.lexically_normal();
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return {};
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& e = *it;
      std::error_code sec;
      // Asked of the entry itself, not its target, because the status call below follows links.
      if (fs::is_symlink(e.symlink_status(sec)) || sec) continue;
      if (!fs::is_regular_file(e.status(sec)) || sec) continue;
      std::string ext = lowered(e.path().extension().string());
      if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tga") continue;
      uintmax_t size = fs::file_size(e.path(), sec);
      if (sec || size > kMaxFileBytes) continue;
      out.push_back(e.path().string());
    }
    // An error in the middle of the listing ends it, but the files found so far are kept.
    if (ec) ec.clear();
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      int ra = rank(a), rb = rank(b);
      if (ra != rb) return ra < rb;
      return a < b;
    });
  } catch (...) {
    return {};
  }
  return out;
}

// Applies the gallery's budget rule to bare sizes, with one flag per size in the same order.
std::vector<bool> launcher_artwork_fit(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
  std::vector<bool> kept;
  int64_t total = 0;
  for (const auto& [w, h] : sizes) kept.push_back(budget_take(total, w, h));
  return kept;
}

std::string cover_download_path(const LauncherModel* m) {
  const char* dir = launcher_model_user_dir(m);
  return dir && *dir ? std::string(dir) + "launcher-cover.jpg" : std::string();
}

void cover_show(const LauncherModel* m) {
  const char* dir = launcher_model_user_dir(m);
  g_cover_path = dir && *dir ? std::string(dir) + "launcher-cover.jpg" : std::string();
  if (g_cover_path.empty() || !launcher_cover_check_file(g_cover_path.c_str(), nullptr, nullptr)) return;
  LauncherTexture t{};
  launcher_texture_load(&t, g_cover_path.c_str());
  // The old cover is freed only once the new one has loaded, so a bad file leaves it on screen.
  if (!t.id) return;
  launcher_texture_free(&g_boxart);
  g_boxart = t;
}

void draw_artwork_gallery(LauncherModel* m, const LauncherTheme* th, float cover_h, float width) {
  (void)th;
  // The serial the chosen disc was identified with; the serial field alone is never filled by the model.
  std::string key;
  if (m) key = m->disc_verification.serial[0] ? m->disc_verification.serial : m->disc_serial;
  if (key != g_artwork.key) rebuild(m, key);
  const size_t count = g_artwork.textures.size();
  if (count == 0 && !g_boxart.id) {
    hero_boxart_centered(LauncherTexture{}, cover_h, width);
    ImGui::TextDisabled("%s", launcher_i18n_text("No readable cover images in this folder."));
    return;
  }
  // Also covers an empty gallery, where the downloaded cover is used and the index stays 0.
  if (g_artwork.shown >= count) g_artwork.shown = 0;
  const LauncherTexture& pic = count ? g_artwork.textures[g_artwork.shown] : g_boxart;
  // Room for the arrows is reserved on both sides only when there is something to page through.
  const float margin = count > 1 ? ImGui::GetFrameHeight() + 4 : 0;
  const float start_x = ImGui::GetCursorPosX();
  const float start_y = ImGui::GetCursorPosY();
  ImGui::SetCursorPosX(start_x + margin);
  draw_fitted(pic, std::max(1.0f, width - 2 * margin), cover_h, "##enlarge_cover");
  if (ImGui::IsItemClicked()) {
    g_artwork.open = true;
    ImGui::OpenPopup("Cover gallery");
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Click to enlarge"));
  const float after_y = ImGui::GetCursorPosY();
  if (count > 1) {
    float arrow_y = start_y + (cover_h - ImGui::GetFrameHeight()) / 2;
    ImGui::SetCursorPos(ImVec2(start_x, arrow_y));
    // Adding count before subtracting keeps the unsigned index from wrapping: from 0 of 3 it goes
    // to (0 + 3 - 1) % 3 = 2.
    if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left))
      g_artwork.shown = (uint32_t)((g_artwork.shown + count - 1) % count);
    ImGui::SetCursorPos(ImVec2(start_x + width - ImGui::GetFrameHeight(), arrow_y));
    if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g_artwork.shown = (uint32_t)((g_artwork.shown + 1) % count);
    // The arrows were placed beside the picture, so the cursor returns below it for the counter.
    ImGui::SetCursorPos(ImVec2(start_x, after_y));
    ImGui::TextDisabled("%u / %u", g_artwork.shown + 1, (unsigned)count);
  }
  ImVec2 display = ImGui::GetIO().DisplaySize;
  if (ImGui::IsPopupOpen("Cover gallery"))
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
  // The modal's close button clears the flag, which is why the click above sets it before opening.
  if (ImGui::BeginPopupModal("Cover gallery", &g_artwork.open, ImGuiWindowFlags_NoSavedSettings)) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImVec2 avail = ImGui::GetContentRegionAvail();
    float h = std::max(1.0f, avail.y - 2 * (ImGui::GetFrameHeight() + spacing));
    draw_fitted(pic, avail.x, h, "##large_cover");
    if ((ImGui::Button(launcher_i18n_text("Close")) || lng_dialog_escape())) {
      g_artwork.open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// Resetting the key as well makes the next draw with a serial load the gallery again. The
// downloaded cover is not touched.
void launcher_artwork_release() {
  free_gallery();
  g_artwork = Artwork();
}

size_t launcher_artwork_texture_count() { return g_artwork.textures.size(); }

const std::string& launcher_artwork_key() { return g_artwork.key; }

size_t launcher_artwork_entry_count() { return g_artwork.entries.size(); }
