// Asset names relative to the program, resolved against the assets folder the shell sets.
#include <SDL.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

namespace {
// While this is empty, asset() falls back to the program's own base folder.
std::string s_assets_directory;
}

void launcher_backend_set_assets_directory(const char* folder) { s_assets_directory = folder ? folder : ""; }

// Expects backslashes to have been turned into slashes already. "C:/x" counts as absolute, "C:x"
// as relative.
static bool is_absolute_name(const std::string& n) {
  if (!n.empty() && n[0] == '/') return true;
  if (n.size() >= 3 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z')) && n[1] == ':' && n[2] == '/')
    return true;
  return false;
}

std::string asset(const char* name) {
  std::string n = name ? name : "";
  for (char& c : n)
    if (c == '\\') c = '/';
  if (is_absolute_name(n)) return n;
  if (!s_assets_directory.empty()) {
    char resolved[4097];
    // If the folder can't be resolved, the name goes back as it came, with only its slashes
    // changed.
    if (launcher_assets_dir_resolve(s_assets_directory.c_str(), resolved, sizeof resolved) == 0) return n;
    namespace fs = std::filesystem;
    fs::path folder = fs::path(resolved);
    std::string rest;
    fs::path joined;
    if (n.compare(0, 7, "assets/") == 0) {
      joined = folder / fs::path(n.substr(7));
    } else {
      // Other names are taken as siblings of the assets folder. With the folder "/g/assets",
      // "assets/a.png" gives "/g/assets/a.png" and "fonts/b.ttf" gives "/g/fonts/b.ttf".
      fs::path parent = folder.parent_path();
      std::string f = folder.string();
      // A resolved folder given with a trailing slash has itself as the path's parent.
      if (!f.empty() && f.back() == '/') parent = fs::path(f.substr(0, f.size() - 1)).parent_path();
      joined = parent / fs::path(n);
    }
    return joined.string();
  }
  std::string base;
  if (char* b = SDL_GetBasePath()) {
    base = b;
    // SDL leaves the string to the caller to free, so it is copied first.
    SDL_free(b);
  }
  for (char& c : base)
    if (c == '\\') c = '/';
  if (base.empty()) return n;
  if (base.back() != '/') base += '/';
  return base + n;
}
