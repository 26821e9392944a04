// The launcher's own file, save and folder browser, drawn inside the launcher window.
#include <dirent.h>
#include <imgui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

// Runs a file, save or folder chooser inside the launcher window, with this one global holding the
// request between frames. open_builtin_picker fills it and picks a starting folder, the draw
// function edits it and rereads the folder each frame, and builtin_picker_confirm checks the
// choice. Confirm and cancel both end in builtin_picker_finish, which clears the state before it
// runs the stored callback. Kind 0 picks an existing file, 1 a save name and 2 a folder. One
// request can be held at a time, so opening another replaces it.
BuiltinPicker g_picker;

namespace {
namespace fs = std::filesystem;

// Bounded copy into a fixed buffer; null text stores an empty string. Size must be at least 1,
// because size - 1 is the limit that leaves room for the terminator. Text must not overlap the
// destination, as memcpy does the copying.
void set_text(char* out, size_t size, const char* text) {
  size_t n = lng_utf8_cut(text ? text : "", size - 1);
  memcpy(out, text ? text : "", n);
  out[n] = 0;
}

// Folds ASCII letters alone, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// through unchanged, so accented names stay valid but compare case-sensitively.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

// The error_code overload turns a missing or unreachable path into false instead of an exception.
bool exists_dir(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(fs::path(p), ec);
}
bool exists_file(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(fs::path(p), ec);
}

// Builds the text shown to the user, not the matching rule. Patterns "*.sfc", "*.SFC" and "*" with
// label "SNES" give "SNES (.sfc (other filenames also shown))".
std::string build_filter_text(const std::vector<std::string>& patterns, const std::string& label) {
  if (patterns.empty()) return "Any file";
  std::vector<std::string> items, seen;
  bool any = false;
  for (const std::string& p : patterns) {
    if (p.empty()) continue;
    if (p == "*" || p == "*.*") {
      any = true;
      continue;
    }
    std::string low = lower(p);
    // Duplicates are found without regard to case, while the first spelling is the one shown.
    if (std::find(seen.begin(), seen.end(), low) != seen.end()) continue;
    seen.push_back(low);
    // Drops the star of "*.ext". The length test keeps a bare "*." as it is.
    items.push_back(p.size() > 2 && p[0] == '*' && p[1] == '.' ? p.substr(1) : p);
  }
  std::string list;
  for (size_t i = 0; i < items.size(); i++) list += (i ? ", " : "") + items[i];
  if (list.empty())
    list = "Any file";
  else if (any)
    list += " (other filenames also shown)";
  std::string text = label.empty() ? list : label + " (" + list + ")";
  if (text.size() > 767) text.resize(lng_utf8_cut(text.c_str(), 767));
  return text;
}

// Back to the idle state. The pending callback is dropped without being called, so whoever still
// needs it must move it out first, as builtin_picker_finish does.
void reset_closed() {
  g_picker.open = 0;
  g_picker.embedded = 0;
  g_picker.focus_name = 0;
  g_picker.kind = 0;
  set_text(g_picker.title, sizeof g_picker.title, "Select file");
  g_picker.folder[0] = 0;
  g_picker.selected[0] = 0;
  g_picker.message[0] = 0;
  g_picker.confirm_overwrite = 0;
  g_picker.patterns.clear();
  g_picker.filter_text.clear();
  g_picker.on_pick = nullptr;
}

// "/a/b/" is the folder "/a/b": its parent is "/a", not "/a/b".
std::string parent_of(const std::string& folder) {
  // The length test keeps "/" itself, whose parent is again "/", so going up from the root stays
  // there. A bare relative name has an empty parent.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return fs::path(f).parent_path().string();
}
}  // namespace

void open_builtin_picker(LauncherModel* model, PickRequest request) {
  reset_closed();
  g_picker.kind = request.kind;
  g_picker.patterns = request.patterns;
  g_picker.embedded = request.embedded;
  g_picker.filter_text = build_filter_text(request.patterns, request.filter_label);
  g_picker.on_pick = std::move(request.on_pick);
  const char* title = !request.title.empty() ? request.title.c_str()
                      : request.kind == 2    ? "Select folder"
                      : request.kind == 1    ? "Save file"
                                             : "Select file";
  set_text(g_picker.title, sizeof g_picker.title, title);
  std::string start;
  const char* media = model ? launcher_model_rom_path(model) : nullptr;
  const char* appimage = getenv("ZELTRA_APPIMAGE_PATH");
  const char* home = getenv("HOME");
  std::error_code ec;
  // Starting point in order of preference: the requested path, the model's media file, the folder
  // of the AppImage, the home folder, the working directory. A requested path that does not exist
  // is passed over.
  if (exists_file(request.start_path) || exists_dir(request.start_path))
    start = request.start_path;
  else if (media && exists_file(media))
    start = media;
  else if (appimage && exists_dir(parent_of(appimage)))
    start = parent_of(appimage);
  else if (home)
    start = home;
  else
    start = fs::current_path(ec).string();
  if (exists_file(start)) {
    // Absolute, so the file's row (listed by its full path) shows selected.
    fs::path whole = fs::absolute(fs::path(start), ec);
    if (!ec) start = whole.lexically_normal().string();
    // A starting file is preselected for kinds 0 and 1. For a folder request it merely supplies
    // its parent: "/games/a.sfc" opens "/games" with no selection.
    if (g_picker.kind == 0 || g_picker.kind == 1) set_text(g_picker.selected, sizeof g_picker.selected, start.c_str());
    start = parent_of(start);
  }
  // Second net for a start that is no folder, such as a HOME that names a missing directory.
  if (!exists_dir(start)) start = fs::current_path(ec).string();
  set_text(g_picker.folder, sizeof g_picker.folder, start.c_str());
  g_picker.open = 1;
  // Used up by the first drawn frame, which puts the keyboard focus in the name field.
  g_picker.focus_name = 1;
}

// A null path means cancelled and reaches the callback as null. The callback and the path are
// taken out before the reset, since the path may point into g_picker. The callback runs last, so a
// request it opens is not wiped by this reset.
void builtin_picker_finish(const char* path) {
  std::function<void(const char*)> cb = std::move(g_picker.on_pick);
  std::string copy = path ? path : "";
  reset_closed();
  if (cb) cb(path ? copy.c_str() : nullptr);
}

// Compares the file name without its folder, ignoring ASCII case. A leading star means "ends
// with": "*.sfc" accepts "GAME.SFC". Other patterns must equal the whole name, and stars further
// in are plain characters.
bool builtin_picker_matches(const char* path) {
  if (g_picker.patterns.empty()) return true;
  const char* full = path ? path : "";
  const char* slash = strrchr(full, '/');
  std::string name = lower(slash ? slash + 1 : full);
  for (const std::string& raw : g_picker.patterns) {
    std::string p = lower(raw);
    // One catch-all pattern, or an empty one, makes the whole list accept everything, whatever the
    // other patterns say.
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      std::string suffix = p.substr(1);
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    } else if (p == name) {
      return true;
    }
  }
  return false;
}

// Reads one folder level. Opened must not be null; it tells an empty folder (true) from one that
// could not be opened (false), as both return no entries.
std::vector<PickerEntry> builtin_picker_list(const char* folder, int32_t kind, bool* opened) {
  struct Keyed {
    std::string key;
    PickerEntry entry;
  };
  std::vector<Keyed> found;
  *opened = false;
  // A null or empty folder is replaced by a path meant to fail, so the function returns before
  // folder is used to build a string.
  DIR* d = opendir(folder && *folder ? folder : "/nonexistent-folder-");
  if (!d) return {};
  *opened = true;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    std::string full = base + e->d_name;
    bool is_dir;
    if (e->d_type == DT_DIR) {
      is_dir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      // stat follows links, so a link to a folder can be entered and a broken link is left out. It
      // also settles entries whose type the file system does not report.
      if (stat(full.c_str(), &st) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
    } else {
      is_dir = false;
    }
    // Folders skip the pattern test, otherwise the user could not walk into them. Kind 2 lists
    // folders alone.
    if (!is_dir && (kind == 2 || !builtin_picker_matches(full.c_str()))) continue;
    // The lowered name is kept beside the entry so that the sort does not have to lower it again
    // at each comparison.
    found.push_back({lower(e->d_name), {std::move(full), is_dir}});
  }
  closedir(d);
  std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.folder != b.entry.folder) return a.entry.folder;
    return a.key < b.key;
  });
  std::vector<PickerEntry> out;
  out.reserve(found.size());
  for (Keyed& k : found) out.push_back(std::move(k.entry));
  return out;
}

// Ends the request when the choice is valid; otherwise it leaves a message and the picker stays
// open. The path is passed on as a string of its own, because finishing clears the buffers it came
// from.
void builtin_picker_confirm(const std::function<void()>& before_finish) {
  BuiltinPicker& g = g_picker;
  // The popup closes before the callback runs: a callback may open the next request.
  auto finish = [&](const std::string& path) {
    if (before_finish) before_finish();
    builtin_picker_finish(path.c_str());
  };
  if (g.kind == 2) {
    if (exists_dir(g.folder)) {
      finish(g.folder);
    } else {
      set_text(g.message, sizeof g.message, "Open an existing folder first.");
    }
    return;
  }
  if (g.kind == 1) {
    fs::path target = fs::path(g.selected);
    // Also catches text that ends in a slash, such as "saves/", which names a folder and no file.
    if (!g.selected[0] || target.filename().empty()) {
      set_text(g.message, sizeof g.message, "Type a file name to save as.");
      return;
    }
    if (!(target.has_root_name() && target.has_root_directory()) && !target.is_absolute())
      target = fs::path(g.folder) / target;
    fs::path parent = target.parent_path();
    if (parent.empty()) parent = fs::path(g.folder);
    if (!exists_dir(parent.string())) {
      set_text(g.message, sizeof g.message, "That folder does not exist.");
      return;
    }
    std::error_code ec;
    // An existing target takes two presses: the first sets confirm_overwrite and the message, the
    // second passes this test. Edits to the folder or name clear the flag, so the agreement holds
    // for one target.
    if (!fs::exists(target, ec) || g.confirm_overwrite) {
      finish(target.string());
      return;
    }
    g.confirm_overwrite = 1;
    set_text(g.message, sizeof g.message, "That file already exists. Press Overwrite to replace it.");
    return;
  }
  // The patterns are checked again here because the name can be typed as well as clicked.
  if (exists_file(g.selected) && builtin_picker_matches(g.selected)) {
    finish(g.selected);
    return;
  }
  char msg[1024];
  if (!g.filter_text.empty())
    snprintf(msg, sizeof msg, "Select an existing file matching: %s", g.filter_text.c_str());
  else
    snprintf(msg, sizeof msg, "Select an existing file of the right type.");
  set_text(g.message, sizeof g.message, msg);
}

// Close_popup tells whether a confirmed or cancelled request also closes the current ImGui popup;
// finished keeps that to one call per frame.
void draw_builtin_rom_picker_contents(LauncherModel*, const LauncherTheme* t, bool close_popup) {
  BuiltinPicker& g = g_picker;
  auto vec = [](const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); };
  bool finished = false;
  auto finish_popup = [&] {
    if (close_popup && !finished) ImGui::CloseCurrentPopup();
    finished = true;
  };
  ImGui::TextColored(vec(t->accent), "%s", launcher_i18n_text(g.title));
  ImGui::TextColored(vec(t->text_muted), "%s",
                     launcher_i18n_text("Built-in browser (no desktop file-picker service required)"));
  if (!g.filter_text.empty())
    ImGui::TextColored(vec(t->text_muted), launcher_i18n_text("Showing: %s"), g.filter_text.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(launcher_i18n_text("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500);
  bool entered =
      ImGui::InputText("##builtin_picker_directory", g.folder, sizeof g.folder, ImGuiInputTextFlags_EnterReturnsTrue);
  // A typed save name is joined to the folder: a new folder is a new target.
  if (ImGui::IsItemEdited()) g.confirm_overwrite = 0;
  // The field edits g.folder in place, so the list below follows the typing. Enter adds the check
  // and its message.
  if (entered) {
    if (exists_dir(g.folder))
      g.message[0] = 0;
    else
      set_text(g.message, sizeof g.message, "That folder does not exist or cannot be opened.");
  }
  if (ImGui::Button(launcher_i18n_text("Up"), ImVec2(82, 30))) {
    std::string p = parent_of(g.folder);
    // The selection is cleared along with the move because it named something in the folder being
    // left.
    if (!p.empty()) {
      set_text(g.folder, sizeof g.folder, p.c_str());
      g.selected[0] = 0;
      g.message[0] = 0;
      g.confirm_overwrite = 0;
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(launcher_i18n_text("Home"), ImVec2(82, 30))) {
    if (const char* home = getenv("HOME")) {
      set_text(g.folder, sizeof g.folder, home);
      g.selected[0] = 0;
      g.message[0] = 0;
      g.confirm_overwrite = 0;
    }
  }
  bool opened = false;
  // Read from disk on each frame, so files that appear or vanish show up without a refresh step.
  std::vector<PickerEntry> entries = builtin_picker_list(g.folder, g.kind, &opened);
  // A message already on display is kept, as it may say more than this general one.
  if (!opened && !g.message[0]) set_text(g.message, sizeof g.message, "Unable to open this folder.");
  ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
  std::string enter;
  // Only the rows in view are submitted; the rest take their height.
  ImGuiListClipper clipper;
  // A relative selection (a media path kept relative) marks the same file as its full path does.
  std::error_code same_ec;
  const fs::path chosen = g.selected[0] ? fs::absolute(fs::path(g.selected), same_ec).lexically_normal() : fs::path();
  clipper.Begin((int)entries.size());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
      const PickerEntry& e = entries[(size_t)i];
      std::string name = e.path.substr(e.path.rfind('/') + 1);
      // ImGui hides what follows "##" but uses it in the widget's ID, so the full path keeps rows
      // apart.
      std::string label = (e.folder ? std::string(launcher_i18n_text("[Folder] ")) + name : name) + "##" + e.path;
      bool sel =
          !e.folder && (e.path == g.selected ||
                        (!chosen.empty() && fs::absolute(fs::path(e.path), same_ec).lexically_normal() == chosen));
      if (ImGui::Selectable(label.c_str(), sel)) {
        if (e.folder) {
          // Just noted here and applied after the list has ended, so the remaining rows of this
          // frame still match the folder they were read from.
          enter = e.path;
        } else {
          // Clicking another file withdraws an agreement given to overwrite the previous one;
          // clicking the same file keeps it.
          if (e.path != g.selected) g.confirm_overwrite = 0;
          set_text(g.selected, sizeof g.selected, e.path.c_str());
          g.message[0] = 0;
        }
      }
    }
  }
  ImGui::EndChild();
  if (!enter.empty()) {
    set_text(g.folder, sizeof g.folder, enter.c_str());
    g.selected[0] = 0;
    g.message[0] = 0;
    g.confirm_overwrite = 0;
  }
  if (g.kind == 0 || g.kind == 1) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(launcher_i18n_text(g.kind == 0 ? "File" : "Save as"));
    ImGui::SameLine();
    // Cleared after one use, since focusing the field on each frame would take the keyboard from
    // the other widgets.
    if (g.focus_name) {
      ImGui::SetKeyboardFocusHere();
      g.focus_name = 0;
    }
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##builtin_picker_selected", g.selected, sizeof g.selected)) g.confirm_overwrite = 0;
  }
  if (g.message[0]) ImGui::TextColored(vec(t->warn), "%s", launcher_i18n_text(g.message));
  ImGui::Dummy(ImVec2(0, 6));
  // The label follows the state builtin_picker_confirm left behind, so the second press on an
  // existing file reads "Overwrite".
  const char* confirm = g.kind == 2                            ? "Use this folder"
                        : (g.kind == 1 && g.confirm_overwrite) ? "Overwrite"
                        : g.kind == 1                          ? "Save here"
                                                               : "Use selected file";
  if (ImGui::Button(launcher_i18n_text(confirm), ImVec2(180, 34))) {
    builtin_picker_confirm(finish_popup);
  }
  ImGui::SameLine();
  if ((ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110, 34)) || lng_dialog_escape())) {
    finish_popup();
    // Reports the cancel with a null path, unless the request has already been closed.
    if (g.open) builtin_picker_finish(nullptr);
  }
}
